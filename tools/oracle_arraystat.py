#!/usr/bin/python3
"""Oracle tables for the array statistics kernels (formula/arraystat.cpp).

Writes, under formula/tests/data/:
  arraystat_order.csv  count,p,fraction,rank_x,rank_digits,median,percentile,trimmed_mean,mode,
                       mode_repeats,rank_ok,rank,values...      (numpy for median and percentile; the
                       trimmed mean, mode and percent rank from their definitions, the rank in exact
                       rational arithmetic and truncated exactly)
  arraystat_det.csv    n,determinant,matrix row by row        (numpy.linalg.det)
  arraystat_ttest.csv  tails,type,na,nb,probability,sample 1...,sample 2...   (the statistic and
                       degrees of freedom in exact rational arithmetic, the tail from mpmath's
                       incomplete beta integral at 30 digits; every row checked against scipy.stats)

Run with /usr/bin/python3 (numpy, scipy); the build never runs it.
"""

import math
import os
import random
from fractions import Fraction

import mpmath
import numpy as np
from scipy import stats

mpmath.mp.dps = 30

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "formula", "tests", "data")


def fmt(x):
    return repr(float(x))


def percent_rank(values, x, digits):
    """(ok, rank) by the definition: the interpolated position of x over count - 1, truncated."""
    a = sorted(values)
    n = len(a)
    if n <= 1:
        return (1, 1.0) if x == a[0] else (0, 0.0)
    if x < a[0] or x > a[-1]:
        return (0, 0.0)
    i = next(k for k, v in enumerate(a) if v >= x)
    # The decimals as written (the shortest text of each double), so that 1.89 is 189/100.
    dec = lambda v: Fraction(repr(float(v)))
    if a[i] == x:
        e = Fraction(i)
    else:
        e = Fraction(i - 1) + (dec(x) - dec(a[i - 1])) / (dec(a[i]) - dec(a[i - 1]))
    m = 10 ** digits
    return (1, float(Fraction(math.floor(e / (n - 1) * m), m)))


def mode(values):
    counts = {}
    for v in values:
        counts[v] = counts.get(v, 0) + 1
    best = max(counts.items(), key=lambda kv: (kv[1], kv[0]))
    return best[0], 1 if best[1] > 1 else 0


def trimmed_mean(values, fraction):
    a = sorted(values)
    t = math.trunc(len(a) * fraction / 2)
    kept = a[t:len(a) - t]
    return float(np.mean(np.array(kept, dtype=np.float64)))


def t_test(tails, kind, x, y):
    """The probability of Student's t test, from the exact statistic of the doubles given."""
    fx, fy = [Fraction(v) for v in x], [Fraction(v) for v in y]
    if kind == 1:
        fx, fy = [a - b for a, b in zip(fx, fy)], None
    def moments(v):
        mean = sum(v) / len(v)
        return mean, sum((w - mean) ** 2 for w in v)
    if kind == 1:
        n = len(fx)
        mean, ss = moments(fx)
        t2 = mean * mean / (ss / (n - 1) / n)
        df = mpmath.mpf(n - 1)
    else:
        na, nb = len(fx), len(fy)
        m1, s1 = moments(fx)
        m2, s2 = moments(fy)
        if kind == 2:
            t2 = (m1 - m2) ** 2 / ((Fraction(1, na) + Fraction(1, nb)) * (s1 + s2) / (na + nb - 2))
            df = mpmath.mpf(na + nb - 2)
        else:
            g1, g2 = s1 / (na - 1) / na, s2 / (nb - 1) / nb
            t2 = (m1 - m2) ** 2 / (g1 + g2)
            dfq = (g1 + g2) ** 2 / (g1 * g1 / (na - 1) + g2 * g2 / (nb - 1))
            df = mpmath.mpf(dfq.numerator) / dfq.denominator
    t2 = mpmath.mpf(t2.numerator) / t2.denominator
    two_tailed = mpmath.betainc(df / 2, mpmath.mpf(1) / 2, 0, df / (df + t2), regularized=True)
    return two_tailed * tails / 2


def main():
    rng = random.Random(20240612)
    os.makedirs(OUT, exist_ok=True)

    # --- order statistics --------------------------------------------------------------------
    arrays = [[3, 1, 2], [4, 1, 3, 2], [1, 2, 2, 3, 3], [1, 2, 3], [1, 2, 3, 4], [1, 2, 3, 4, 100], [7.5],
              [5, 5, 5, 5], [-1e300, 1e300, 0.5, -0.5]]
    for n in (2, 7, 8, 9, 15, 16, 17, 100, 101, 257, 1000):
        arrays.append([round(rng.gauss(0, 100), rng.choice((0, 1, 3, 12))) for _ in range(n)])
        arrays.append([float(rng.randint(-5, 5)) for _ in range(n)])  # many ties
        if n > 101:
            continue
        arrays.append(sorted(rng.uniform(-1, 1) for _ in range(n)))  # sorted already
        arrays.append(sorted((rng.uniform(-1, 1) for _ in range(n)), reverse=True))
    arrays.append([float(i) for i in range(101)])  # ranks such as 29/100 * 100
    with open(os.path.join(OUT, "arraystat_order.csv"), "w") as out:
        out.write("# count,p,fraction,rank_x,rank_digits,median,percentile,trimmed_mean,mode,mode_repeats,"
                  "rank_ok,rank,values...\n")
        for a in arrays:
            n = len(a)
            for _ in range(3):
                p = rng.choice((0.0, 1.0, 0.5, 0.25, round(rng.random(), 3), rng.random()))
                fraction = rng.choice((0.0, 0.1, 0.4, rng.random() * 0.99))
                rank_x = rng.choice((a[rng.randrange(n)], round(rng.uniform(min(a), max(a)), 2), max(a) + 1, a[0]))
                if n == 101 and a[0] == 0.0:
                    rank_x = float(rng.choice((29, 57, 58, 13, 70)))
                digits = rng.choice((1, 2, 3, 6))
                arr = np.array(a, dtype=np.float64)
                med = np.median(arr)
                pct = np.quantile(arr, p)
                md, rep = mode(a)
                ok, rank = percent_rank(a, rank_x, digits)
                fields = [n, p, fraction, rank_x, digits, med, pct, trimmed_mean(a, fraction), md, rep, ok, rank]
                out.write(",".join(fmt(v) for v in fields) + "," + ",".join(fmt(v) for v in a) + "\n")

    # --- determinants --------------------------------------------------------------------------
    with open(os.path.join(OUT, "arraystat_det.csv"), "w") as out:
        out.write("# n,determinant,matrix row by row\n")
        for n in (1, 2, 3, 4, 4, 5, 6, 8, 10, 16, 25, 30):
            for scale in (1.0, 1e-3, 1e5) if n <= 16 else (1.0,):
                m = np.array([[rng.uniform(-1, 1) * scale for _ in range(n)] for _ in range(n)])
                m += np.eye(n) * scale * rng.choice((0.0, 2.0))
                m = np.array([[float(fmt(v)) for v in row] for row in m])
                out.write(f"{n},{fmt(np.linalg.det(m))}," + ",".join(fmt(v) for v in m.flatten()) + "\n")

    # --- t tests -------------------------------------------------------------------------------
    cases = []
    offset = [1e8 + v for v in (1, 2, 3, 4, 5)], [1e8 + v for v in (2, 4, 6, 8, 11)]
    for kind in (1, 2, 3):
        for tails in (1, 2):
            cases.append((tails, kind, offset[0], offset[1]))
            cases.append((tails, kind, [1, 2, 3, 4, 5], [2, 4, 6, 8, 11]))
    for _ in range(120):
        kind = rng.choice((1, 2, 3))
        na = rng.randint(2, 60)
        nb = na if kind == 1 else rng.randint(2, 60)
        loc, spread = rng.choice(((0, 1), (1e6, 3), (-50, 20), (1e8, 0.5)))
        shift = rng.choice((0, 0.3, 2, 10)) * spread
        x = [round(rng.gauss(loc, spread), 4) for _ in range(na)]
        y = [round(rng.gauss(loc + shift, spread * rng.choice((1, 2, 0.2))), 4) for _ in range(nb)]
        cases.append((rng.choice((1, 2)), kind, x, y))
    with open(os.path.join(OUT, "arraystat_ttest.csv"), "w") as out:
        out.write("# tails,type,na,nb,probability,sample 1...,sample 2...\n")
        for tails, kind, x, y in cases:
            xa, ya = np.array(x, dtype=np.float64), np.array(y, dtype=np.float64)
            if kind == 1:
                r = stats.ttest_rel(xa, ya)
            else:
                r = stats.ttest_ind(xa, ya, equal_var=(kind == 2))
            p = t_test(tails, kind, x, y)
            check = r.pvalue if tails == 2 else r.pvalue / 2
            assert abs(p - check) <= 1e-5 * p, (tails, kind, p, check)
            out.write(f"{tails},{kind},{len(x)},{len(y)},{fmt(p)}," + ",".join(fmt(v) for v in x + y) + "\n")


if __name__ == "__main__":
    main()
