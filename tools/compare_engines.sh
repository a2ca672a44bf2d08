#!/bin/sh
# Runs the sheet driver and tools/hyperformula_time.js on the same CSV files, one after the other,
# and prints for each file both programs' compute time (ours: numbers, compile, formulas stored,
# evaluation on entry and the first recalculation; theirs: buildFromArray) and whole process time.
#
#   tools/compare_engines.sh DRIVER HF_NODE_MODULES FILE.csv...
driver=$1
modules=$2
shift 2
here=$(dirname "$0")
for file in "$@"; do
  start=$(date +%s%N)
  ours=$("$driver" "$file" | tail -n 1)
  oursProcess=$(( ($(date +%s%N) - start) / 1000000 ))
  start=$(date +%s%N)
  theirs=$(NODE_PATH="$modules" node "$here/hyperformula_time.js" "$file")
  theirsProcess=$(( ($(date +%s%N) - start) / 1000000 ))
  python3 - "$file" "$ours" "$oursProcess" "$theirs" "$theirsProcess" <<'PY'
import json, sys
name, ours, oursProcess, theirs, theirsProcess = sys.argv[1], json.loads(sys.argv[2]), int(sys.argv[3]), json.loads(sys.argv[4]), int(sys.argv[5])
compute = ours["store_compile_ms"] + ours.get("first_recalc_ms", ours.get("recalc_ms", 0.0))
print("%s: ours %.1f ms compute, %d ms process; hyperformula %.1f ms compute, %d ms process; %.1fx compute, %.1fx process; sums %s"
      % (name, compute, oursProcess, theirs["build_ms"], theirsProcess, theirs["build_ms"] / compute, theirsProcess / max(oursProcess, 1),
         "equal" if ours["sum"] == theirs["sum"] else "differ"))
PY
done
