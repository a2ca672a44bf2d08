#!/usr/bin/python3
"""Exact oracle tables for the integer kernels, from Python's big integers.

Writes formula/tests/data/intkern_factorials.csv (n, n!, n!!) and intkern_combinations.csv
(n, k, C(n, k)), each value the exact whole number rounded once to the nearest double (Python's
int-to-float conversion rounds correctly) and printed with 17 significant digits; "inf" where the
number lies beyond the double range. Run with /usr/bin/python3 from the repository root.
"""
import math
import random
import sys
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "formula" / "tests" / "data"


def as_double(value):
    try:
        return repr(float(value))
    except OverflowError:
        return "inf"


def double_factorial(n):
    product = 1
    while n >= 2:
        product *= n
        n -= 2
    return product


def main():
    with open(OUT / "intkern_factorials.csv", "w") as out:
        out.write("n,factorial,double_factorial\n")
        for n in range(0, 302):
            out.write(f"{n},{as_double(math.factorial(n))},{as_double(double_factorial(n))}\n")

    cases = set()
    for n in range(0, 41):
        for k in range(0, n + 1):
            cases.add((n, k))
    # Counts whose numerator or denominator factorials overflow, those near the top of the double
    # range (on both sides of it), and wide counts with small k.
    for n, k in [(340, 170), (400, 200), (500, 250), (1000, 500), (1020, 510), (1028, 514),
                 (1029, 514), (1030, 515), (1100, 550), (170000, 2), (170000, 3), (170000, 60),
                 (170000, 85000), (100000, 99990), (65536, 32768), (171, 85), (200, 100),
                 (1000, 3), (2**40, 2), (2**26, 3), (10**15, 1)]:
        cases.add((n, k))
    rng = random.Random(20240611)
    while len(cases) < 1400:
        n = rng.randint(41, 3000)
        k = rng.randint(0, n)
        cases.add((n, k))
    # Near the overflow edge C(n, k) is within a factor k of the largest double: the running
    # product i * C(base + i, i) overflows there first.
    for n in range(1020, 1060):
        for k in range(1, n // 2 + 1):
            if math.comb(n, k) > 2**1020:
                cases.add((n, k))
                cases.add((n, n - k))
                break
    with open(OUT / "intkern_combinations.csv", "w") as out:
        out.write("n,k,combinations\n")
        for n, k in sorted(cases):
            out.write(f"{n},{k},{as_double(math.comb(n, k))}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
