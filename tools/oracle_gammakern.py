#!/usr/bin/python3
"""Oracle tables for the special-function and distribution kernels, computed with mpmath at 30 digits.

Run once with /usr/bin/python3 (python3-mpmath); writes formula/tests/data/gammakern_*.csv and
distrib_*.csv. Every value is printed with 17 significant digits, so it reads back as the double
nearest to the 30-digit value. The build never runs this script.
"""
import os
import mpmath as mp

mp.mp.dps = 30
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "formula", "tests", "data")


def fmt(v):
    v = mp.mpf(v)
    if v == 0:
        return "0"
    if abs(v) < mp.mpf("2.2250738585072014e-308") or abs(v) > mp.mpf("1.7e308"):
        return "nan"  # outside the normal double range: the tests skip the row
    return mp.nstr(v, 17, min_fixed=1, max_fixed=0)


def write(name, header, rows):
    with open(os.path.join(OUT, name), "w") as f:
        f.write(",".join(header) + "\n")
        for r in rows:
            f.write(",".join(fmt(v) if not isinstance(v, str) else v for v in r) + "\n")


def dbl(s):
    """The argument exactly as the double the C++ test will read from the text."""
    return mp.mpf(float(s))


def gamma_rows():
    xs = ["1e-10", "1e-9", "2e-9", "0.001", "0.1", "0.5", "0.999", "1", "1.5", "1.9999", "2", "2.5", "2.999",
          "3", "5", "7.25", "10", "12.9", "13", "20.5", "33", "33.5", "40", "100.25", "143", "143.5", "170.5",
          "171.6", "-0.5", "-1.5", "-2.5", "-10.3", "-20.7", "-32.9", "-33.5", "-40.25", "-100.5", "-150.75"]
    return [(dbl(s), mp.gamma(dbl(s))) for s in xs]


def lgamma_rows():
    xs = ["1e-300", "1e-10", "0.001", "0.5", "0.9", "1", "1.1", "1.5", "1.9", "2", "2.1", "2.5", "3", "4.5", "12.99",
          "13", "13.5", "50", "999", "1000", "1500", "1e6", "1e8", "1.5e8", "1e15", "1e300", "-0.5", "-2.5",
          "-10.3", "-33.9", "-34.5", "-100.25", "-1000.5"]
    return [(dbl(s), mp.log(abs(mp.gamma(dbl(s))))) for s in xs]


def erf_rows():
    xs = ["1e-20", "1e-8", "0.01", "0.1", "0.5", "0.9", "1", "1.5", "2", "3", "5", "7.9", "8", "10", "15", "20",
          "25", "26.5", "-0.3", "-1", "-2.5", "-6", "-30"]
    return [(dbl(s), mp.erf(dbl(s)), mp.erfc(dbl(s))) for s in xs]


def normal_rows():
    xs = ["-37.5", "-30", "-20", "-10", "-5", "-3", "-2", "-1.5", "-1", "-0.5", "-1e-5", "0", "0.3", "1", "1.2",
          "2", "3", "5", "8"]
    cdf = [(dbl(s), mp.ncdf(dbl(s))) for s in xs]
    ps = ["1e-300", "1e-100", "1e-20", "1e-14", "1e-10", "1e-5", "0.001", "0.01", "0.05", "0.1", "0.1353",
          "0.1354", "0.25", "0.5", "0.6", "0.75", "0.8646", "0.8647", "0.9", "0.99", "0.999999"]
    inv = []
    for s in ps:
        p = dbl(s)
        with mp.workdps(700):  # 1 - 2p keeps every digit of p
            inv.append((p, -mp.sqrt(2) * mp.erfinv(1 - 2 * p)))
    return cdf, inv


def gamma_pq(a, x):
    """P(a, x) and Q(a, x), the larger one as 1 - the smaller, at twice the working precision."""
    with mp.workdps(60):
        if x < a:
            p = mp.gammainc(a, 0, x, regularized=True)
            return p, 1 - p
        q = mp.gammainc(a, x, mp.inf, regularized=True)
        return 1 - q, q


def igamma_rows():
    rows = []
    for a in ["0.001", "0.1", "0.5", "1", "1.5", "2", "5", "10", "50", "170.5", "1000", "20000"]:
        A = dbl(a)
        for f in ["1e-4", "0.01", "0.3", "0.9", "1", "1.1", "2", "5", "20"]:
            x = dbl(repr(float(A * mp.mpf(f)))) if float(a) >= 1 else dbl(f)
            rows.append((A, x) + gamma_pq(A, x))
        for s in ["0.5", "3", "100", "700"]:
            x = dbl(s)
            rows.append((A, x) + gamma_pq(A, x))
    return rows


def igamma_inverse_rows():
    """x with Q(a, x) = q, including the cases where Newton from the usual start leaves the domain."""
    rows = []
    for a in ["0.05", "0.5", "1", "2.5", "10", "100", "5000"]:
        A = dbl(a)
        for s in ["1e-300", "1e-30", "1e-10", "0.001", "0.01", "0.1", "0.5", "0.9", "0.99", "0.999999", "0.9999999999"]:
            q = dbl(s)
            # Q falls from 1 to 0: bisect in log x on a wide bracket, then polish.
            lo, hi = mp.mpf("1e-320"), mp.mpf("1e4") * (A + 10)
            f = lambda t: gamma_pq(A, t)[1] - q
            for _ in range(400):
                mid = mp.sqrt(lo * hi)
                if f(mid) > 0:
                    lo = mid
                else:
                    hi = mid
                if hi / lo - 1 < mp.mpf("1e-25"):
                    break
            rows.append((A, q, mp.sqrt(lo * hi)))
    return rows


def ibeta_rows():
    rows = []
    for a, b in [("0.1", "0.1"), ("0.5", "0.5"), ("0.5", "5"), ("1", "1"), ("1", "3"), ("2", "0.5"), ("2", "3"),
                 ("5", "0.5"), ("10", "10"), ("100", "0.1"), ("0.1", "100"), ("50", "60"), ("1000", "2"),
                 ("16383.5", "0.5"), ("500", "500")]:
        A, B = dbl(a), dbl(b)
        for s in ["1e-10", "0.001", "0.05", "0.2", "0.5", "0.7", "0.9", "0.99", "0.9985", "0.999999"]:
            x = dbl(s)
            rows.append((A, B, x, mp.betainc(A, B, 0, x, regularized=True)))
    return rows


def t_rows():
    rows = []
    for k in [1, 2, 3, 4, 5, 9, 10, 30, 101, 1000, 32767]:
        for s in ["-50", "-10", "-3", "-1.5", "-1", "-0.5", "0.25", "1", "1.5", "2.5", "10", "100"]:
            t = dbl(s)
            K = mp.mpf(k)
            # cdf by the incomplete beta integral: P(T <= t) for t < 0 is I_{k/(k+t^2)}(k/2, 1/2) / 2
            lower = mp.betainc(K / 2, mp.mpf(1) / 2, 0, K / (K + t * t), regularized=True) / 2
            # each tail from the integral itself, never as 1 - the other
            rows.append((k, t, lower, 1 - lower) if t < 0 else (k, t, 1 - lower, lower))
    return rows


def bessel_rows():
    rows = []
    for n in [0, 1, 2, 3, 5, 10, 50, 170]:
        for s in ["0.0001", "0.0003", "0.1", "1", "1.999", "2", "2.001", "3.7", "3.75", "3.8", "10", "50", "100", "300",
                  "700", "709.7"]:
            x = dbl(s)
            rows.append((n, x, mp.besseli(n, x), mp.besselk(n, x)))
    return rows


def main():
    write("gammakern_gamma.csv", ["x", "gamma"], gamma_rows())
    write("gammakern_lgamma.csv", ["x", "lngamma"], lgamma_rows())
    write("gammakern_erf.csv", ["x", "erf", "erfc"], erf_rows())
    cdf, inv = normal_rows()
    write("gammakern_normal.csv", ["x", "cdf"], cdf)
    write("gammakern_normal_inverse.csv", ["p", "z"], inv)
    write("gammakern_igamma.csv", ["a", "x", "P", "Q"], igamma_rows())
    write("gammakern_igamma_inverse.csv", ["a", "q", "x"], igamma_inverse_rows())
    write("gammakern_ibeta.csv", ["a", "b", "x", "I"], ibeta_rows())
    write("distrib_t.csv", ["k", "t", "cdf", "upper"], t_rows())
    write("distrib_bessel.csv", ["n", "x", "I", "K"], bessel_rows())


if __name__ == "__main__":
    main()
