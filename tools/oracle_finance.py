#!/usr/bin/python3
"""Oracle tables for the financial kernels, computed from first principles with mpmath at 50 digits.

Every input is a double written with 17 significant digits, and mpmath reads it back exactly, so
the oracle is the exact answer for the very inputs the tests pass. Outputs are rounded to 17
significant digits. Run with /usr/bin/python3 from the repository root; writes
formula/tests/data/finkern_{annuity,ddb,irr,dated}.csv.
"""
import random
import sys
from pathlib import Path

import mpmath as mp

mp.mp.dps = 50
OUT = Path(__file__).resolve().parent.parent / "formula" / "tests" / "data"
rng = random.Random(19931)


def d(x):
    """A double as the text that reads back to it."""
    return repr(float(x))


def f17(x):
    return mp.nstr(x, 17, min_fixed=-mp.inf, max_fixed=mp.inf) if x != 0 else "0"


# Annuities: the balance after n periods of a present value pv and a level payment pmt, each
# payment growing from its own date to the end. For whole n the payments are summed one by one;
# for fractional n the geometric sum is the only meaning there is.
def future_value(r, n, pmt, pv, at_start):
    r, n, pmt, pv = mp.mpf(r), mp.mpf(n), mp.mpf(pmt), mp.mpf(pv)
    if r == 0:
        return -pv - pmt * n
    growth = (1 + r) ** n
    if n == int(n) and 0 < n <= 2000:
        paid = mp.mpf(0)
        for j in range(1, int(n) + 1):
            exponent = int(n) - j + (1 if at_start else 0)
            paid += pmt * (1 + r) ** exponent
    else:
        paid = pmt * (1 + r * at_start) * (growth - 1) / r
    return -pv * growth - paid


def payment(r, n, pv, fv, at_start):
    # The balance is linear in the payment: solve future_value(pmt) = fv (the future value the
    # payments leave, in the sign convention of future_value).
    f0 = future_value(r, n, 0, pv, at_start)
    f1 = future_value(r, n, 1, pv, at_start)
    return (mp.mpf(fv) - f0) / (f1 - f0)


def bisect(f, lo, hi):
    """The root of f between lo and hi (f changes sign there), to 45 digits by bisection."""
    flo = f(lo)
    for _ in range(400):
        mid = (lo + hi) / 2
        fmid = f(mid)
        if fmid == 0 or (hi - lo) < abs(mid) * mp.mpf("1e-45"):
            return mid
        if mp.sign(fmid) == mp.sign(flo):
            lo, flo = mid, fmid
        else:
            hi = mid
    return (lo + hi) / 2


def annuity_rows():
    rows = []
    fixed = [
        (0.01, 12, 1000, 0, 0), (0.01, 12, 1000, 0, 1), (0.01, 12, -100, 0, 0),
        (0.08 / 12, 360, 250000, 0, 0), (0.08 / 12, 360, -500, 1000, 1),
        # Small rates, where 1 + r rounds away most of r.
        (1e-9, 360, 100000, 0, 0), (1e-9, 360, -100, 0, 1), (1e-12, 1000, 5000, 100, 0),
        (-1e-10, 240, 1000, 0, 0), (3e-7, 12, 1000, -50, 1), (2e-16, 100, 1, 0, 0),
        (1e-6, 0.5, 100, 0, 0),
        # Fractional periods, large and negative rates, long terms.
        (0.05, 7.5, 1000, 200, 0), (0.05, 7.5, -100, 0, 1), (-0.5, 10, 100, 0, 0),
        (2.0, 30, 10, 1, 1), (0.1, 700, 1, 0, 0), (0.25, 2.5, 100, -300, 1),
        (0.003, 1200, -75, 1000, 0), (-0.9, 3, 100, 0, 0),
    ]
    for case in fixed:
        rows.append(case)
    while len(rows) < 220:
        exponent = rng.uniform(-12, 0)
        r = rng.choice([1, 1, 1, -1]) * 10 ** exponent
        if r <= -1:
            continue
        n = rng.choice([rng.randint(1, 480), round(rng.uniform(0.1, 100), 3)])
        a = round(rng.uniform(-1e5, 1e5), 2)
        b = rng.choice([0, round(rng.uniform(-1e5, 1e5), 2)])
        rows.append((float(r), float(n), a, b, rng.randint(0, 1)))
    with open(OUT / "finkern_annuity.csv", "w") as out:
        out.write("rate,periods,a,b,at_start,future_value,fv_scale,payment,pmt_scale\n")
        for r, n, a, b, t in rows:
            r, n, a, b = float(r), float(n), float(a), float(b)
            fv = future_value(r, n, a, b, t)
            growth = (1 + mp.mpf(r)) ** mp.mpf(n)
            excess = (growth - 1) / mp.mpf(r)
            fv_scale = abs(b * growth) + abs(a * (1 + mp.mpf(r) * t) * excess)
            pmt = payment(r, n, a, b, t)
            pmt_scale = (abs(a * growth) + abs(b)) / abs(excess * (1 + mp.mpf(r) * t))
            out.write(",".join([d(r), d(n), d(a), d(b), str(t), f17(fv), f17(fv_scale), f17(pmt),
                                f17(pmt_scale)]) + "\n")


def ddb_rows():
    # Book value after p periods: cost * (1 - 2/life)^p, never below salvage.
    rows = [(1000, 100, 5, 1), (1000, 100, 5, 5), (1000, 100, 5, 2.5), (1000, 100, 5, 0.5),
            (2400, 300, 10, 1), (2400, 300, 10, 10), (2400, 300, 10, 7), (10000, 0, 3, 3),
            (10000, 0, 2.5, 1.2), (5000, 4999, 40, 1), (1e6, 1e3, 120, 60.25), (100, 0, 200, 200)]
    while len(rows) < 60:
        life = rng.choice([rng.randint(3, 50), round(rng.uniform(2.01, 30), 2)])
        cost = round(rng.uniform(100, 1e6), 2)
        salvage = round(cost * rng.uniform(0, 0.5), 2)
        period = rng.choice([rng.randint(1, int(life)), round(rng.uniform(0.01, life), 3)])
        rows.append((cost, salvage, life, period))
    with open(OUT / "finkern_ddb.csv", "w") as out:
        out.write("cost,salvage,life,period,depreciation\n")
        for cost, salvage, life, period in rows:
            c, s, L, p = (mp.mpf(float(v)) for v in (cost, salvage, life, period))
            keep = 1 - 2 / L
            opening = max(c * keep ** max(p - 1, 0), s)
            closing = max(c * keep ** p, s)
            out.write(",".join([d(cost), d(salvage), d(life), d(period), f17(opening - closing)]) + "\n")


def irr_rows():
    # One outflow first and inflows after (or the reverse): one sign change, so exactly one
    # positive root x = 1 + rate of sum c_i x^(m - i).
    rows = [([-100, 110], 1.1), ([-100, 60, 60], 1.1), ([-1000, 100, 100, 100, 1100], 1.1),
            ([-1e-8, 0, 2e-8], 1.1), ([-3e-6, 1e-6, 1e-6, 1e-6, 1e-6], 1.1),
            ([-5e7, 1e7, 2e7, 3e7], 1.1), ([0, 0, -100, 110], 1.1), ([100, -30, -30, -30, -30], 1.05),
            ([-1, 0, 0, 0, 0, 0, 0, 0, 0, 10], 1.1)]
    # Random flows built around a target rate: inflows first, then the outlay that makes them
    # worth nothing at that rate, so the root lies where Newton's method from a usual guess finds it.
    while len(rows) < 80:
        m = rng.randint(1, 40)
        target = rng.uniform(-0.2, 0.4)
        inflows = [round(rng.uniform(0, 2e4), 2) for _ in range(m)]
        outlay = -float(sum(mp.mpf(c) / (1 + mp.mpf(target)) ** (i + 1) for i, c in enumerate(inflows)))
        flows = [outlay] + inflows
        if rng.random() < 0.2:
            flows = [v * 1e-9 for v in flows]
        rows.append((flows, rng.choice([1.1, 1.0, 1.2, 0.95])))
    with open(OUT / "finkern_irr.csv", "w") as out:
        out.write("start,root,flows...\n")
        for flows, start in rows:
            values = [mp.mpf(float(v)) for v in flows]
            while values and values[0] == 0:
                values = values[1:]
            m = len(values) - 1
            poly = lambda x: sum(c * x ** (m - i) for i, c in enumerate(values))
            # The unique positive root, bracketed then polished.
            lo, hi = mp.mpf("1e-6"), mp.mpf(1)
            while mp.sign(poly(hi)) == mp.sign(poly(lo)):
                hi *= 2
            root = bisect(poly, lo, hi)
            out.write(",".join([d(start), f17(root)] + [d(v) for v in flows]) + "\n")


def dated_rows():
    rows = [([30000, 30365], [-100, 110], 0.1, 0.05), ([30000.75, 30100, 30400, 31000], [-1000, 300, 400, 500], 0.1, 0.08),
            ([36526, 36892, 37257, 37622, 37987], [-10000, 2750, 4250, 3250, 2750], 0.1, 0.09),
            ([40000, 40000, 40200], [-500, -500, 1100], 0.1, -0.2), ([35000], [123.45], 0.1, 0.3)]
    # Random dated flows around a target rate, as for the periodic ones.
    while len(rows) < 60:
        n = rng.randint(2, 30)
        start = rng.randint(2, 60000)
        dates = sorted([start] + [start + rng.randint(1, 5000) for _ in range(n - 1)])
        dates = [v + rng.choice([0, 0, 0.5]) for v in dates]
        target = mp.mpf(rng.uniform(-0.3, 0.6))
        inflows = [round(rng.uniform(0, 4e4), 2) for _ in range(n - 1)]
        years = [(mp.floor(mp.mpf(t)) - mp.mpf(dates[0])) / 365 for t in dates]
        outlay = -float(sum(c / (1 + target) ** (t - years[0]) for c, t in zip(inflows, years[1:])))
        rows.append((dates, [outlay] + inflows, 0.1, round(rng.uniform(-0.5, 1.5), 4)))
    with open(OUT / "finkern_dated.csv", "w") as out:
        out.write("n,guess,npv_rate,irr,npv,dates...,values...\n")
        for dates, values, guess, npv_rate in rows:
            base = dates[0]
            years = [(mp.floor(mp.mpf(float(t))) - mp.mpf(float(base))) / 365 for t in dates]
            years_npv = [(mp.floor(mp.mpf(float(t))) - mp.floor(mp.mpf(float(base)))) / 365 for t in dates]
            cs = [mp.mpf(float(v)) for v in values]
            npv = sum(c / (1 + mp.mpf(npv_rate)) ** t for c, t in zip(cs, years_npv))
            if len(values) > 1:
                f = lambda r: sum(c / (1 + r) ** t for c, t in zip(cs, years))
                lo, hi = mp.mpf("-0.999"), mp.mpf(1)
                while mp.sign(f(hi)) == mp.sign(f(lo)):
                    hi *= 2
                irr = f17(bisect(f, lo, hi))
            else:
                irr = "nan"
            out.write(",".join([str(len(dates)), d(guess), d(npv_rate), irr, f17(npv)] +
                               [d(t) for t in dates] + [d(v) for v in values]) + "\n")


def main():
    annuity_rows()
    ddb_rows()
    irr_rows()
    dated_rows()
    return 0


if __name__ == "__main__":
    sys.exit(main())
