#!/usr/bin/env python3
"""Writes the sheet driver's timing workloads as CSV files of cell texts (from A1):

  grid.csv   16,384 rows: a number in A, then ten formulas =A{r}*k+<previous column>{r}
  chain.csv  A1 = 1, then A{r} = A{r-1}+1 down to row 16,384 (16,383 chained formulas)
  sums.csv   1,000 numbers in A1:A1000 and 1,000 formulas =SUM(A1:A1000) in column B
  mixed.csv  10,000 rows: numbers and texts, a SUM over the row, IF, ROUND, VLOOKUP into a
             100-row table, a running total and text functions

  make_sheets.py [FOLDER]   (the current folder by default)
"""
import os
import sys


def columns(n):
    return [chr(ord("A") + i) for i in range(n)]


def grid():
    cols = columns(11)
    for r in range(1, 16385):
        row = [str(r)]
        for k in range(1, 11):
            row.append("=A%d*%d+%s%d" % (r, k, cols[k - 1], r) if k > 1 else "=A%d*1+1" % r)
        yield row


def chain():
    yield ["1"]
    for r in range(2, 16385):
        yield ["=A%d+1" % (r - 1)]


def sums():
    for r in range(1, 1001):
        yield [str(r), "=SUM(A1:A1000)"]


def mixed():
    # A: number, B: number, C: name text, D: SUM(A:B), E: IF, F: ROUND, G: VLOOKUP into K1:L100,
    # H: running total, I: text functions; K1:L100 the lookup table.
    for r in range(1, 10001):
        row = [
            str(r % 97 + 0.25 * (r % 4)),
            str((r * 7) % 101),
            "item%d" % (r % 53),
            "=SUM(A%d:B%d)" % (r, r),
            '=IF(A%d>B%d,"up","down")' % (r, r),
            "=ROUND(A%d/3,2)" % r,
            "=VLOOKUP(MOD(B%d,100)+1,K$1:L$100,2)" % r,
            "=D%d" % r if r == 1 else "=H%d+D%d" % (r - 1, r),
            '=UPPER(LEFT(C%d,3))+LOWER(C%d)' % (r, r),
            "",
        ]
        if r <= 100:
            row += [str(r), "v%d" % (r * 3)]
        yield row


def write(folder, name, rows):
    with open(os.path.join(folder, name), "w", newline="") as out:
        for row in rows:
            out.write(",".join('"%s"' % f.replace('"', '""') if ("," in f or '"' in f) else f for f in row))
            out.write("\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    for name, rows in (("grid.csv", grid()), ("chain.csv", chain()), ("sums.csv", sums()), ("mixed.csv", mixed())):
        write(folder, name, rows)


if __name__ == "__main__":
    main()
