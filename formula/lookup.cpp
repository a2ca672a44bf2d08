// The lookup, information and logical family; see lookup.h.
#include "formula/lookup.h"

#include <cmath>

#include "formula/evalstack.h"
#include "platform/user/text.h"

// Evaluates the lookup and information opcodes on the evaluator's shared stack, reached through
// the hook that InstallLookupFunctions sets. EvalLookupFunction sends the two table lookups to
// EvalTableLookup, which walks cells with LookupStops as its stop test and pushes the cell found.
// The information opcodes replace the top entry with the number InformationOf gives for it, while
// COLUMN and ROW push the evaluator's own position. Failures go back as an error code, and an
// opcode of another family as EVAL_UNHANDLED.
bool LookupStops(std::uint8_t cellTag, double cellNumber, const char* cellText, std::uint8_t soughtTag,
                 double soughtNumber, const char* soughtText) {
  // A sought text stops at the first entry that is not text; a sought number passes over entries
  // of other kinds. Seeking 3 in 1, "x", 5 stops at 5, and the match is the place of "x".
  if (cellTag != soughtTag) return soughtTag == EV_TEXT;
  if (cellTag == EV_TEXT) return lstrcmp(cellText, soughtText) > 0;
  return cellNumber > soughtNumber;  // two blanks or two errors of one code both read 0
}

namespace {

// HLOOKUP (across) and VLOOKUP (down): (value, range, row or column number).
int EvalTableLookup(bool across) {
  if (StackDepth() < 3) return FailEval(FE_VALUE);
  // Arguments come off last first: the number, then the range. The value sought stays on the stack
  // during the walk because `sought` is taken from its entry.
  double number = 0.0;
  if (!PopNumber(number)) return evaluator.error;
  if (!PopRangeBounds()) return evaluator.error;
  const RangeBounds b = evaluator.bounds;
  const int height = across ? b.lastRow - b.firstRow + 1 : b.lastColumn - b.firstColumn + 1;
  const double k = std::trunc(number);
  if (!(k >= 1.0 && k <= height)) return FailEval(FE_VALUE);  // NaN too
  if (TopTag() == EV_RANGE) return FailEval(FE_VALUE);
  const std::uint8_t* sought = ScalarOf(TopEntry());
  const std::uint8_t soughtTag = sought[0];
  const double soughtNumber = soughtTag == EV_TEXT ? 0.0 : EntryNumber(sought);
  const char* soughtText = soughtTag == EV_TEXT ? EntryText(sought) : "";
  const int first = across ? b.firstColumn : b.firstRow, last = across ? b.lastColumn : b.lastRow;
  // One before the start means no match, so a stop at the very first entry leaves match < first.
  int match = first - 1;
  for (int i = first; i <= last; ++i) {
    CellEvalValue cell;
    const auto column = static_cast<std::int16_t>(across ? i : b.firstColumn);
    const auto row = static_cast<std::int16_t>(across ? b.firstRow : i);
    if (ReadCellValue(column, row, &cell) != 0) return EVAL_DEFER;
    if (LookupStops(cell.tag, cell.number, cell.text, soughtTag, soughtNumber, soughtText)) break;
    match = i;
  }
  if (match < first) return FailEval(FE_VALUE);
  // 2.9 was cut to 2 and gives offset 1, the second row or column; the range check above keeps
  // this cast within int.
  const int offset = static_cast<int>(k) - 1;
  const auto column = static_cast<std::int16_t>(across ? match : b.firstColumn + offset);
  const auto row = static_cast<std::int16_t>(across ? b.firstRow + offset : match);
  DropValue();
  if (PushCellValue(column, row) != 0) return EVAL_DEFER;
  // A push that returns 0 may still have left an error in the evaluator.
  return evaluator.error != FE_NONE ? evaluator.error : EVAL_OK;
}

// The information functions: their number for the argument's kind (an array by its first element,
// except for ISBLANK and ISERR, which see the array itself).
double InformationOf(Opcode opcode, const std::uint8_t* entry) {
  const std::uint8_t tag = entry[0];
  const std::uint8_t scalar = ScalarOf(entry)[0];
  switch (opcode) {
    case OP_TYPE_CODE:
      if (scalar == EV_NUMBER) return 1.0;
      if (scalar == EV_BLANK) return 0.0;
      if (scalar == EV_TEXT) return 2.0;
      return scalar + 13.0;
    case OP_IS_BLANK: return tag == EV_BLANK ? 1.0 : 0.0;
    // The upper bound is inclusive, so an EV_MISSING entry also gives 1.
    case OP_IS_ERROR: return tag >= EV_ERROR_FIRST && tag <= EV_MISSING ? 1.0 : 0.0;
    case OP_IS_NON_TEXT: return scalar == EV_TEXT ? 0.0 : 1.0;
    case OP_IS_NUMBER: return scalar == EV_NUMBER ? 1.0 : 0.0;
    case OP_IS_TEXT: return scalar == EV_TEXT ? 1.0 : 0.0;
    default:  // OP_NOT: a number 0 (blank and error results read 0) and anything not a number give 1
      return IsNumberLike(entry) && EntryNumber(ScalarOf(entry)) != 0.0 ? 0.0 : 1.0;
  }
}

}  // namespace

int EvalLookupFunction(Opcode opcode, const std::uint8_t*) {
  switch (opcode) {
    case OP_TABLE_LOOKUP_ACROSS: return EvalTableLookup(true);
    case OP_TABLE_LOOKUP_DOWN: return EvalTableLookup(false);
    case OP_COLUMN: return PushNumber(evaluator.column) ? EVAL_OK : evaluator.error;
    case OP_ROW: return PushNumber(evaluator.row) ? EVAL_OK : evaluator.error;
    case OP_TYPE_CODE: case OP_IS_BLANK: case OP_IS_ERROR: case OP_IS_NON_TEXT: case OP_IS_NUMBER:
    case OP_IS_TEXT: case OP_NOT: {
      if (StackIsEmpty()) return FailEval(FE_VALUE);
      // Computed before DropValue, since the entry is read in place on the stack.
      const double value = InformationOf(opcode, TopEntry());
      DropValue();
      return PushNumber(value) ? EVAL_OK : evaluator.error;
    }
    default:
      return EVAL_UNHANDLED;
  }
}

void InstallLookupFunctions() { SetEvalFunctionHook(EVAL_FAMILY_LOOKUP, EvalLookupFunction); }
