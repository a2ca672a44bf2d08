#!/usr/bin/python3
"""Oracle tables for the coupon and bond kernels (formula/coupon.cpp).

Writes formula/tests/data/coupon_schedule.csv, coupon_days360.csv and coupon_bond.csv.

The calendar is written out here from its rule, independently of the C++ code: serial day 1 is
1 January 1900 and every year divisible by 4 is a leap year (1900 included). Coupon dates are found
by walking back from the maturity one period at a time, each on the maturity's day of the month
lowered to the month's last day. Bond prices are the discounted sum of every coupon and the
redemption, summed term by term with mpmath at 30 digits; yields are roots of that price equation
found with mpmath.

Run with /usr/bin/python3 (mpmath); the build never runs it.
"""

import os
import random

import mpmath

mpmath.mp.dps = 30

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "formula", "tests", "data")


def is_leap(y):
    return y % 4 == 0


def days_in_month(m, y):
    if m == 2:
        return 29 if is_leap(y) else 28
    return 30 if m in (4, 6, 9, 11) else 31


def serial_of(d, m, y):
    """Serial day of a date from 1 January 1900 on (may be <= 0 for dates before it)."""
    n = 0
    if y >= 1900:
        for yy in range(1900, y):
            n += 366 if is_leap(yy) else 365
    else:
        for yy in range(y, 1900):
            n -= 366 if is_leap(yy) else 365
    for mm in range(1, m):
        n += days_in_month(mm, y)
    return n + d


def date_of(serial):
    if serial == 0:
        return (31, 12, 1899)
    y = 1900
    n = serial
    while n > (366 if is_leap(y) else 365):
        n -= 366 if is_leap(y) else 365
        y += 1
    m = 1
    while n > days_in_month(m, y):
        n -= days_in_month(m, y)
        m += 1
    return (n, m, y)


def days360(later, earlier):
    d1, m1, y1 = date_of(later)
    d2, m2, y2 = date_of(earlier)
    d1 = 30 if d1 == 31 else d1
    d2 = 30 if d2 == 31 else d2
    return (y1 - y2) * 360 + (m1 - m2) * 30 + (d1 - d2)


def coupon_date(maturity, k, period):
    """The k-th coupon date before the maturity (k = 0 is the maturity's own month)."""
    md, mm, my = date_of(maturity)
    index = my * 12 + (mm - 1) - k * period
    y, m = divmod(index, 12)
    m += 1
    return serial_of(min(md, days_in_month(m, y)), m, y)


def schedule(settlement, maturity, frequency, basis):
    """(pcd, ncd, days before, period days, days to next, coupons) or None when pcd is before 1900."""
    period = 12 // frequency
    k = 0
    while coupon_date(maturity, k, period) > settlement:
        k += 1
    pcd = coupon_date(maturity, k, period)
    ncd = coupon_date(maturity, k - 1, period)
    if pcd < 1:
        return None
    if basis == 0:
        count = days360
    else:
        def count(a, b):
            return a - b
    return pcd, ncd, count(settlement, pcd), count(ncd, pcd), count(ncd, settlement), k


def price(rate, yld, redemption, frequency, sched):
    """The bond price per 100 at the yield, as the sum of the discounted cash flows."""
    _, _, a, e, dsc, n = sched
    f = mpmath.mpf(frequency)
    rate, yld, redemption = mpmath.mpf(rate), mpmath.mpf(yld), mpmath.mpf(redemption)
    a, e, dsc = mpmath.mpf(a), mpmath.mpf(e), mpmath.mpf(dsc)
    coupon = 100 * rate / f
    accrued = a * coupon / e
    if n == 1:
        # One flow left: discounted by simple interest over the part of the period.
        return (coupon + redemption) / (1 + yld * dsc / (f * e)) - accrued
    x = 1 + yld / f
    frac = dsc / e
    total = redemption / x ** (n - 1 + frac)
    for k in range(1, n + 1):
        total += coupon / x ** (k - 1 + frac)
    return total - accrued


def main():
    rng = random.Random(20240611)
    os.makedirs(OUT, exist_ok=True)

    # --- schedules ---------------------------------------------------------------------------
    cases = []
    for _ in range(400):
        m = rng.randint(400, 65400)
        s = rng.randint(2, m - 1)
        cases.append((s, m, rng.choice((1, 2, 4)), rng.randint(0, 3)))
    # Maturities on days that do not exist in every month, settlements on (clamped) coupon dates.
    for md, mm in ((31, 12), (31, 8), (31, 5), (30, 6), (29, 2), (28, 2), (31, 3), (30, 11), (31, 1)):
        for my in (1903, 1904, 2000, 2001, 2041):
            m = serial_of(md if md <= days_in_month(mm, my) else days_in_month(mm, my), mm, my)
            for f in (1, 2, 4):
                for k in (1, 3, 8):
                    c = coupon_date(m, k, 12 // f)
                    for s in (c - 1, c, c + 1):
                        if 2 <= s < m:
                            cases.append((s, m, f, rng.randint(0, 3)))
    # February of 1900 and 2000, and settlements so early that the previous coupon is before 1900.
    for s, m, f in ((2, 200, 2), (30, 365 * 5, 4), (59, 60 + 365 * 3, 1), (60, 60 + 366 * 2, 2),
                    (36585, 36585 + 1000, 2), (36586, 36586 + 730, 4), (36500, 36585, 1),
                    (10, serial_of(15, 7, 1905), 2), (3, serial_of(31, 12, 1910), 1)):
        for basis in (0, 1):
            cases.append((s, m, f, basis))

    with open(os.path.join(OUT, "coupon_schedule.csv"), "w") as out:
        out.write("# settlement,maturity,frequency,basis,ok,pcd,ncd,days_before,period_days,days_to_next,coupons\n")
        for s, m, f, b in cases:
            r = schedule(s, m, f, b)
            if r is None:
                out.write(f"{s},{m},{f},{b},0,0,0,0,0,0,0\n")
            else:
                out.write(f"{s},{m},{f},{b},1," + ",".join(str(v) for v in r) + "\n")

    # --- 30/360 --------------------------------------------------------------------------------
    with open(os.path.join(OUT, "coupon_days360.csv"), "w") as out:
        out.write("# later,earlier,days\n")
        pairs = [(0, 1), (1, 1), (60, 59), (61, 59), (65000, 1), (1, 65000), (36616, 36585)]
        for _ in range(300):
            pairs.append((rng.randint(0, 65000), rng.randint(1, 65000)))
        for later, earlier in pairs:
            out.write(f"{later},{earlier},{days360(later, earlier)}\n")

    # --- bond price and yield ------------------------------------------------------------------
    with open(os.path.join(OUT, "coupon_bond.csv"), "w") as out:
        out.write("# settlement,maturity,rate,yield,redemption,frequency,basis,price,price_yield\n")
        out.write("# price = price at the yield; price_yield = the root of the price equation at the\n")
        out.write("# price as written (the same as yield to the digits shown when the price is exact)\n")
        rows = 0
        while rows < 300:
            m = rng.randint(2000, 65400)
            short = rng.random() < 0.2
            s = rng.randint(max(2, m - 200), m - 1) if short else rng.randint(max(2, m - 365 * 40), m - 1)
            f = rng.choice((1, 2, 4))
            b = rng.randint(0, 3)
            sched = schedule(s, m, f, b)
            if sched is None:
                continue
            rate = rng.choice((0.0, round(rng.uniform(0, 0.15), 4)))
            yld = rng.choice((round(rng.uniform(0, 0.2), 5), rate, 1e-9, round(rng.uniform(0.2, 0.6), 3)))
            redemption = rng.choice((100.0, round(rng.uniform(80, 120), 2)))
            p = price(rate, yld, redemption, f, sched)
            p_text = mpmath.nstr(p, 17, min_fixed=-1, max_fixed=1)
            p_double = mpmath.mpf(float(p_text))
            root = mpmath.findroot(lambda y: price(rate, y, redemption, f, sched) - p_double, mpmath.mpf(yld))
            out.write(f"{s},{m},{rate!r},{yld!r},{redemption!r},{f},{b},{p_text},"
                      f"{mpmath.nstr(root, 17, min_fixed=-1, max_fixed=1)}\n")
            rows += 1


if __name__ == "__main__":
    main()
