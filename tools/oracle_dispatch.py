#!/usr/bin/python3
"""Case tables of the numeric dispatchers, with expected values from mpmath at 40 digits.

Writes formula/tests/data/dispatch_unary.txt, dispatch_binary.txt and dispatch_ternary.txt: one row
per call, "opcode,a,b,c,omitted,status,expected,tolerance,name". `omitted` is 1 when the second
argument was left out of the formula; `status` is the expected NumericStatus (the value columns are
then 0); `tolerance` is the relative error allowed (0 = the exact double, "exact" cases such as the
listed multiples of pi). Values are printed with 17 significant digits, so they read back as the
double nearest to the 40-digit value. Run once with /usr/bin/python3 (python3-mpmath) from the
repository root; the build never runs it.

The tolerances are those of the kernels behind each function: a few ulps for the library functions
and the special functions, 5e-7 for the Bessel I and K of orders 0 and 1 (8-digit polynomials).
"""
import datetime
import math
import os
from fractions import Fraction

import mpmath as mp

mp.mp.dps = 40
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "formula", "tests", "data")

OP = {
    # unary
    "OP_FLOOR": 147, "OP_ABS": 148, "OP_PERCENT": 149, "OP_SIGN": 150, "OP_SQRT": 151, "OP_LOG10": 152,
    "OP_LN": 153, "OP_COS": 154, "OP_SIN": 155, "OP_TAN": 156, "OP_ASIN": 157, "OP_ACOS": 158,
    "OP_ATAN": 159, "OP_EXP": 160, "OP_NEGATE": 171, "OP_IS_EVEN": 406, "OP_IS_ODD": 407,
    "OP_TRUNCATE": 408, "OP_ROUND_UP_ODD": 409, "OP_ROUND_UP_EVEN": 410, "OP_NORMAL_STD_DIST": 647,
    "OP_NORMAL_STD_INVERSE": 648, "OP_GAMMA": 651, "OP_FACTORIAL": 652, "OP_DOUBLE_FACTORIAL": 653,
    "OP_ACOSH": 654, "OP_ASINH": 655, "OP_ATANH": 656, "OP_COSH": 657, "OP_SINH": 658, "OP_TANH": 659,
    "OP_ERFC": 660, "OP_SQRT_PI": 661, "OP_FISHER": 663, "OP_FISHER_INVERSE": 664, "OP_GAMMA_LN": 665,
    "OP_RADIANS": 666, "OP_DEGREES": 667,
    # binary
    "OP_MOD": 163, "OP_DIV": 176, "OP_SUB": 179, "OP_POWER": 180, "OP_CEILING_MULTIPLE": 419,
    "OP_FLOOR_MULTIPLE": 420, "OP_ROUND_MULTIPLE": 421, "OP_CHI_DIST": 680, "OP_CHI_INVERSE": 681,
    "OP_LOG": 684, "OP_GE_STEP": 685, "OP_ERF": 686, "OP_DELTA": 687, "OP_DOLLAR_DECIMAL": 688,
    "OP_DOLLAR_FRACTION": 689, "OP_BESSEL_I": 690, "OP_BESSEL_J": 691, "OP_BESSEL_K": 692,
    "OP_BESSEL_Y": 693, "OP_EFFECTIVE_RATE": 694, "OP_NOMINAL_RATE": 696, "OP_QUOTIENT": 697,
    "OP_RANDOM_BETWEEN": 698, "OP_COMBINATIONS": 699, "OP_PERMUTATIONS": 780,
    # ternary
    "OP_DATE": 136, "OP_LOAN_PAYMENT": 138, "OP_PAYMENTS_FUTURE_VALUE": 139,
    "OP_PAYMENTS_PRESENT_VALUE": 140, "OP_PERIODS_TO_REPAY": 141, "OP_STRAIGHT_LINE_DEPRECIATION": 185,
    "OP_TIME": 430, "OP_CRITICAL_BINOMIAL": 556, "OP_F_DIST": 557, "OP_F_INVERSE": 558,
    "OP_NEGATIVE_BINOMIAL_DIST": 560, "OP_NORMAL_INVERSE": 561, "OP_POISSON_DIST": 563,
    "OP_STANDARDIZE": 565, "OP_CONFIDENCE": 567, "OP_EXPONENTIAL_DIST": 568, "OP_GAMMA_INVERSE": 569,
    "OP_LOGNORMAL_INVERSE": 570, "OP_LOGNORMAL_DIST": 571, "OP_TBILL_PRICE": 573, "OP_TBILL_YIELD": 574,
}

ULP = 2.3e-16      # one ulp, relative
LIB = 4.5e-16      # the library's elementary functions: within an ulp of the rounded value
SPECIAL = 2e-15    # the special-function kernels on ordinary arguments
POLY = 5e-7        # Bessel I and K of orders 0 and 1
F = float


def fmt(v):
    if isinstance(v, str):
        return v
    v = mp.mpf(v)
    if v == 0:
        return "0"
    return repr(float(v))


def nearest_pi(k2):
    """The double nearest to k2 * pi / 2."""
    return float(mp.pi * k2 / 2)


def Q(a, x):
    return mp.gammainc(a, x, mp.inf, regularized=True)


def P(a, x):
    return mp.gammainc(a, 0, x, regularized=True)


def serial(d, m, y):
    """The engine's day serial: 1 January 1900 is day 1, with 29 February 1900 as day 60."""
    if (d, m, y) == (29, 2, 1900):
        return 60
    day = datetime.date(y, m, d)
    base = datetime.date(1899, 12, 30) if day >= datetime.date(1900, 3, 1) else datetime.date(1899, 12, 31)
    return (day - base).days


def binom_cdf_exact(n, p, k):
    p = Fraction(p)
    return sum(Fraction(math.comb(n, i)) * p ** i * (1 - p) ** (n - i) for i in range(k + 1))


def critbinom(n, p, c):
    p = Fraction(p)
    c = Fraction(c)
    total = Fraction(0)
    for k in range(n + 1):
        total += Fraction(math.comb(n, k)) * p ** k * (1 - p) ** (n - k)
        if total >= c:
            # the criterion must not sit within rounding of the sum, or the case tests nothing
            assert abs(total - c) > Fraction(1, 10 ** 9) or total == c
            return k
    return n + 1


def bessel_i(n, x):
    return mp.besseli(n, x)


# Each case: (name, a, b, c, omitted, status, value, tolerance). status 0 needs a value.
rows = {"unary": [], "binary": [], "ternary": []}


def U(name, a, value=None, tol=0.0, status=0):
    rows["unary"].append((name, a, 0, 0, 0, status, value, tol))


def B(name, a, b, value=None, tol=0.0, status=0, omitted=False):
    rows["binary"].append((name, a, b, 0, 1 if omitted else 0, status, value, tol))


def T(name, a, b, c, value=None, tol=0.0, status=0):
    rows["ternary"].append((name, a, b, c, 0, status, value, tol))


def unary_cases():
    U("OP_FLOOR", 2.5, 2); U("OP_FLOOR", -2.5, -3)
    U("OP_ABS", -3, 3)
    U("OP_PERCENT", 50, 0.5)
    U("OP_SIGN", 3, 1); U("OP_SIGN", -0.1, -1); U("OP_SIGN", 0, 0)
    U("OP_SQRT", 2, mp.sqrt(2), ULP); U("OP_SQRT", 0, 0); U("OP_SQRT", -1, status=4)
    U("OP_LOG10", 1000, 3, ULP); U("OP_LOG10", 0, status=4); U("OP_LOG10", -1, status=4)
    U("OP_LN", 2, mp.log(2), ULP); U("OP_LN", 0, status=4)
    # The listed multiples of pi/2 are exact; an angle beside them goes to the library.
    U("OP_COS", nearest_pi(6), -1); U("OP_COS", nearest_pi(1), 0); U("OP_COS", -nearest_pi(3), 0)
    U("OP_COS", nearest_pi(24), 1); U("OP_COS", -nearest_pi(2), -1)
    U("OP_COS", 1, mp.cos(1), LIB); U("OP_COS", 134217727, mp.cos(134217727), LIB)
    U("OP_COS", 134217728, status=4); U("OP_COS", -134217728, status=4)
    U("OP_SIN", nearest_pi(2), 0); U("OP_SIN", -nearest_pi(1), -1); U("OP_SIN", nearest_pi(3), -1)
    U("OP_SIN", -nearest_pi(3), 1); U("OP_SIN", nearest_pi(21), 1); U("OP_SIN", nearest_pi(8), 0)
    U("OP_SIN", 0.5, mp.sin(0.5), LIB); U("OP_SIN", 134217727, mp.sin(134217727), LIB)
    U("OP_SIN", 134217728, status=4)
    U("OP_TAN", nearest_pi(1), status=4); U("OP_TAN", -nearest_pi(7), status=4)
    U("OP_TAN", nearest_pi(2), 0); U("OP_TAN", -nearest_pi(22), 0); U("OP_TAN", nearest_pi(4), 0)
    x = nearest_pi(25)  # not in the list: the library's tangent of that double
    U("OP_TAN", x, mp.tan(mp.mpf(x)), 1e-15); U("OP_TAN", 0.5, mp.tan(0.5), LIB)
    U("OP_TAN", 134217728, status=4)
    U("OP_ASIN", 0.5, mp.asin(0.5), LIB); U("OP_ASIN", -1, -mp.pi / 2, ULP); U("OP_ASIN", 1.5, status=4)
    U("OP_ASIN", -1.5, status=4)
    U("OP_ACOS", 0.5, mp.acos(0.5), LIB); U("OP_ACOS", -1.01, status=4); U("OP_ACOS", 1.01, status=4)
    U("OP_ATAN", 1, mp.pi / 4, ULP)
    U("OP_EXP", 1, mp.e, LIB); U("OP_EXP", 709.78, mp.exp(709.78), LIB)
    U("OP_EXP", 709.7828, status=4); U("OP_EXP", -708.4, status=4)
    U("OP_EXP", -708.39, mp.exp(-708.39), LIB)
    U("OP_NEGATE", 3, -3); U("OP_NEGATE", -2.5, 2.5)
    U("OP_IS_EVEN", -3.7, 0); U("OP_IS_EVEN", 4.2, 1); U("OP_IS_EVEN", 0, 1)
    U("OP_IS_ODD", -3.7, 1); U("OP_IS_ODD", 2, 0); U("OP_IS_ODD", 1e300, 0)
    U("OP_TRUNCATE", -3.7, -3); U("OP_TRUNCATE", 3.7, 3)
    for a, v in [(2, 3), (2.5, 3), (-2, -3), (0, 1), (3, 3), (1.2, 3), (-0.5, -1)]:
        U("OP_ROUND_UP_ODD", a, v)
    for a, v in [(1.5, 2), (3, 4), (-1, -2), (0, 0), (2, 2), (-2.5, -4)]:
        U("OP_ROUND_UP_EVEN", a, v)
    U("OP_NORMAL_STD_DIST", 1.5, mp.ncdf(1.5), SPECIAL); U("OP_NORMAL_STD_DIST", -10, mp.ncdf(-10), 1e-14)
    U("OP_NORMAL_STD_INVERSE", 0, -5000000); U("OP_NORMAL_STD_INVERSE", 1, 5000000)
    U("OP_NORMAL_STD_INVERSE", 0.975, mp.sqrt(2) * mp.erfinv(2 * mp.mpf(0.975) - 1), SPECIAL)
    U("OP_NORMAL_STD_INVERSE", 1e-300, mp.findroot(lambda z: mp.log(mp.ncdf(z)) - mp.log(1e-300), -37), 1e-14)
    U("OP_NORMAL_STD_INVERSE", -0.1, status=4); U("OP_NORMAL_STD_INVERSE", 1.1, status=4)
    U("OP_GAMMA", 5, 24, ULP); U("OP_GAMMA", 0.5, mp.sqrt(mp.pi), SPECIAL)
    U("OP_GAMMA", -2.5, mp.gamma(-2.5), SPECIAL); U("OP_GAMMA", 170.5, mp.gamma(170.5), 1e-14)
    U("OP_GAMMA", -2, status=4); U("OP_GAMMA", 0, status=4); U("OP_GAMMA", 171.7, status=4)
    U("OP_FACTORIAL", 5, 120); U("OP_FACTORIAL", 5.9, 120); U("OP_FACTORIAL", 170, F(math.factorial(170)))
    U("OP_FACTORIAL", 171, status=4); U("OP_FACTORIAL", -1, status=4); U("OP_FACTORIAL", -0.5, status=4)
    U("OP_DOUBLE_FACTORIAL", 7, 105); U("OP_DOUBLE_FACTORIAL", 300, F(math.prod(range(300, 0, -2))))
    U("OP_DOUBLE_FACTORIAL", 301, status=4); U("OP_DOUBLE_FACTORIAL", -0.5, status=4)
    U("OP_ACOSH", 1, 0); U("OP_ACOSH", 2, mp.acosh(2), LIB); U("OP_ACOSH", 1e200, mp.acosh(1e200), LIB)
    U("OP_ACOSH", 0.5, status=4)
    # ln(a + sqrt(a a + 1)) gave ln 0 for these
    U("OP_ASINH", -1e200, mp.asinh(-1e200), LIB); U("OP_ASINH", -3e8, mp.asinh(-3e8), LIB)
    U("OP_ASINH", -3, mp.asinh(-3), LIB); U("OP_ASINH", 0.5, mp.asinh(0.5), LIB)
    U("OP_ATANH", 0.5, mp.atanh(0.5), LIB); U("OP_ATANH", 1e-8, mp.atanh(1e-8), LIB)
    U("OP_ATANH", 1, status=4); U("OP_ATANH", -1, status=4)
    U("OP_COSH", 1, mp.cosh(1), LIB); U("OP_COSH", 134217728, status=4)
    U("OP_COSH", 711, status=4)  # beyond the doubles: never pushed as infinity
    U("OP_SINH", -2, mp.sinh(-2), LIB); U("OP_SINH", -134217728, status=4)
    U("OP_TANH", 0.5, mp.tanh(0.5), LIB); U("OP_TANH", 30, mp.tanh(30), LIB)
    U("OP_TANH", 134217728, status=4)
    U("OP_ERFC", 0.5, mp.erfc(0.5), SPECIAL); U("OP_ERFC", 10, mp.erfc(10), 1e-14)
    U("OP_ERFC", 0, 1); U("OP_ERFC", -0.1, status=4)
    U("OP_SQRT_PI", 2, mp.sqrt(2 * mp.pi), LIB); U("OP_SQRT_PI", -1, status=4)
    U("OP_FISHER", 0.5, mp.atanh(0.5), LIB); U("OP_FISHER", 1e-9, mp.atanh(1e-9), LIB)
    U("OP_FISHER", 1, status=4); U("OP_FISHER", -1, status=4)
    U("OP_FISHER_INVERSE", 0.5, mp.tanh(0.5), LIB); U("OP_FISHER_INVERSE", 1e-9, mp.tanh(1e-9), LIB)
    U("OP_FISHER_INVERSE", 354.8, 1); U("OP_FISHER_INVERSE", 355, status=4)
    U("OP_GAMMA_LN", 10, mp.loggamma(10), SPECIAL); U("OP_GAMMA_LN", 1e300, mp.loggamma(1e300), SPECIAL)
    U("OP_GAMMA_LN", 0, status=4); U("OP_GAMMA_LN", 2.556348e+305, status=4)
    U("OP_RADIANS", 180, mp.pi, ULP); U("OP_DEGREES", float(mp.pi), 180, ULP)


def binary_cases():
    B("OP_MOD", -7, 3, -1); B("OP_MOD", 7, -3, 1); B("OP_MOD", 5.5, 2, 1.5)
    B("OP_MOD", 1e20, 7, math.fmod(1e20, 7)); B("OP_MOD", 7, 0, status=3)
    B("OP_DIV", 1, 4, 0.25); B("OP_DIV", 1, 0, status=3)
    B("OP_SUB", 5, 7, -2)
    B("OP_POWER", -8, 1 / 3, status=4); B("OP_POWER", 0, 0, status=4); B("OP_POWER", -2, 3, -8)
    B("OP_POWER", 2, 0.5, mp.sqrt(2), ULP); B("OP_POWER", 0, -1, status=4)  # infinite
    B("OP_CEILING_MULTIPLE", 7, 2, 8); B("OP_CEILING_MULTIPLE", 6, 2, 6)
    B("OP_CEILING_MULTIPLE", -7, -2, -8); B("OP_CEILING_MULTIPLE", -7, 2, status=4)
    B("OP_CEILING_MULTIPLE", -7, 0, status=3)  # b = 0 is tested before the sign
    B("OP_FLOOR_MULTIPLE", 7, 2, 6); B("OP_FLOOR_MULTIPLE", -7, 2, status=4); B("OP_FLOOR_MULTIPLE", 1, 0, status=3)
    B("OP_ROUND_MULTIPLE", 7, 2, 8); B("OP_ROUND_MULTIPLE", 6.9, 2, 6); B("OP_ROUND_MULTIPLE", -7, 2, status=4)
    B("OP_ROUND_MULTIPLE", 1, 0, status=3)
    B("OP_CHI_DIST", 3.84, 1, Q(0.5, 1.92), SPECIAL); B("OP_CHI_DIST", 3.84, 1.9, Q(0.5, 1.92), SPECIAL)
    B("OP_CHI_DIST", 200, 3, Q(1.5, 100), 1e-13)  # a tail that 1 - cdf would lose
    B("OP_CHI_DIST", -1, 2, status=4); B("OP_CHI_DIST", 1, 0.5, status=4); B("OP_CHI_DIST", 1, 2e10, status=4)
    root = mp.findroot(lambda x: Q(0.5, x / 2) - mp.mpf(0.05), 3.84)
    B("OP_CHI_INVERSE", 0.05, 1, root, 1e-13)
    root = mp.findroot(lambda x: Q(2.5, x / 2) - mp.mpf(1e-10), 50)
    B("OP_CHI_INVERSE", 1e-10, 5, root, 1e-13)
    B("OP_CHI_INVERSE", 1, 5, 0); B("OP_CHI_INVERSE", 0, 5, status=4)  # infinite
    B("OP_CHI_INVERSE", 1.1, 2, status=4); B("OP_CHI_INVERSE", -0.1, 2, status=4)
    B("OP_CHI_INVERSE", 0.5, 0.9, status=4)
    B("OP_LOG", 8, 0, mp.log10(8), ULP, omitted=True); B("OP_LOG", 8, 2, 3, LIB); B("OP_LOG", 100, 10, 2)
    B("OP_LOG", 8, 1, status=3); B("OP_LOG", -1, 1, status=4)  # a <= 0 comes before b = 1
    B("OP_LOG", 0, 2, status=4); B("OP_LOG", 8, -2, status=4); B("OP_LOG", 8, 0, status=4)
    B("OP_GE_STEP", 3, 2, 1); B("OP_GE_STEP", 2, 3, 0); B("OP_GE_STEP", -1, 0, 0, omitted=True)
    B("OP_GE_STEP", 0, 0, 1, omitted=True)
    B("OP_ERF", 0.5, 0, mp.erf(0.5), SPECIAL, omitted=True); B("OP_ERF", -0.5, 0, status=4, omitted=True)
    B("OP_ERF", -0.5, 0.5, 2 * mp.erf(0.5), SPECIAL)
    # an explicit upper limit 0 is erf(a), as an omitted one
    B("OP_ERF", -0.5, 0, status=4); B("OP_ERF", 0.5, 0, mp.erf(0.5), SPECIAL)
    B("OP_ERF", 1, 0.5, status=4)
    B("OP_ERF", 1e-10, 2e-10, mp.erf(2e-10) - mp.erf(1e-10), 1e-15)
    B("OP_ERF", 0.2, 3, mp.erf(3) - mp.erf(0.2), SPECIAL)
    B("OP_ERF", 5, 6, mp.erfc(5) - mp.erfc(6), 1e-14); B("OP_ERF", -6, -5, mp.erfc(5) - mp.erfc(6), 1e-14)
    B("OP_DELTA", 2, 2, 1); B("OP_DELTA", 2, 3, 0); B("OP_DELTA", 0, 0, 1, omitted=True)
    B("OP_DOLLAR_DECIMAL", 1.02, 16, 1.125, 4 * ULP); B("OP_DOLLAR_DECIMAL", 1.1, 32, 1.3125, 4 * ULP)
    B("OP_DOLLAR_DECIMAL", 1.5, 10, 1.5, 4 * ULP); B("OP_DOLLAR_DECIMAL", -1.02, 16, -1.125, 4 * ULP)
    B("OP_DOLLAR_DECIMAL", 1.02, 0.5, status=4)
    B("OP_DOLLAR_FRACTION", 1.125, 16, 1.02, 4 * ULP); B("OP_DOLLAR_FRACTION", -1.125, 16, -1.02, 4 * ULP)
    B("OP_DOLLAR_FRACTION", 1, 0, status=4)
    B("OP_BESSEL_I", 1.5, 1, bessel_i(1, 1.5), POLY); B("OP_BESSEL_I", 2, 3, bessel_i(3, 2), 1e-13)
    B("OP_BESSEL_I", -2, 3, -bessel_i(3, 2), 1e-13); B("OP_BESSEL_I", 1.5, -1, status=4)
    B("OP_BESSEL_I", 710, 0, status=4); B("OP_BESSEL_I", 1, 171, status=4)
    B("OP_BESSEL_J", 1.9, 2, mp.besselj(2, 1.9), 1e-13); B("OP_BESSEL_J", -1.9, 1, mp.besselj(1, -1.9), 1e-13)
    B("OP_BESSEL_J", 5, 0, mp.besselj(0, 5), 1e-13); B("OP_BESSEL_J", 1.9, -1, status=4)
    B("OP_BESSEL_K", 1.5, 1, mp.besselk(1, 1.5), POLY); B("OP_BESSEL_K", 2, 3, mp.besselk(3, 2), POLY)
    B("OP_BESSEL_K", 1.5, -1, status=4); B("OP_BESSEL_K", 1, 172, status=4); B("OP_BESSEL_K", 710, 1, status=4)
    B("OP_BESSEL_K", 0, 1, status=4); B("OP_BESSEL_K", -1, 1, status=4)
    B("OP_BESSEL_Y", 2.5, 1, mp.bessely(1, 2.5), 1e-13); B("OP_BESSEL_Y", 2.5, 3, mp.bessely(3, 2.5), 1e-13)
    B("OP_BESSEL_Y", 2.5, -0.5, status=4); B("OP_BESSEL_Y", 0, 1, status=4)  # -infinity
    B("OP_EFFECTIVE_RATE", 0.0525, 4, (1 + mp.mpf(0.0525) / 4) ** 4 - 1, 1e-14)
    B("OP_EFFECTIVE_RATE", 0.05, 1e20, mp.expm1(0.05), 1e-14)  # continuous compounding, 1 + a/n = 1
    B("OP_EFFECTIVE_RATE", 0, 4, status=4); B("OP_EFFECTIVE_RATE", 0.05, 0.5, status=4)
    B("OP_NOMINAL_RATE", 0.053543, 4, ((1 + mp.mpf(0.053543)) ** (mp.mpf(1) / 4) - 1) * 4, 1e-14)
    B("OP_NOMINAL_RATE", 0.05, 1e20, mp.log1p(0.05), 1e-14)
    B("OP_NOMINAL_RATE", -0.1, 4, status=4); B("OP_NOMINAL_RATE", 0.05, 0, status=4)
    B("OP_QUOTIENT", -7, 2, -3); B("OP_QUOTIENT", -4, 2, -2); B("OP_QUOTIENT", 7, 0, status=3)
    B("OP_RANDOM_BETWEEN", 2, 2, 2); B("OP_RANDOM_BETWEEN", 3, 2, status=4)
    B("OP_COMBINATIONS", 5.9, 2.2, 10); B("OP_COMBINATIONS", 4, 4, 1); B("OP_COMBINATIONS", 4, 3, 4)
    B("OP_COMBINATIONS", 170000, 2, F(math.comb(170000, 2)))
    B("OP_COMBINATIONS", 1000, 500, F(math.comb(1000, 500)))
    B("OP_COMBINATIONS", 5, 6, status=4); B("OP_COMBINATIONS", 5, -1, status=4)
    B("OP_COMBINATIONS", 170001, 2, status=4); B("OP_COMBINATIONS", 1030, 515, status=4)  # overflows
    B("OP_PERMUTATIONS", 5, 0, 1); B("OP_PERMUTATIONS", 5, 2, 20); B("OP_PERMUTATIONS", 2, 3, status=4)
    B("OP_PERMUTATIONS", 5, -1, status=4)
    B("OP_PERMUTATIONS", 170, 170, F(math.factorial(170)), 4e-14)
    B("OP_PERMUTATIONS", 1e15, 2, F(10 ** 15 * (10 ** 15 - 1)), ULP)
    B("OP_PERMUTATIONS", 171, 171, status=4); B("OP_PERMUTATIONS", 1e300, 5, status=4)


def ternary_cases():
    T("OP_DATE", 29, 2, 2000, serial(29, 2, 2000)); T("OP_DATE", 29, 2, 1900, 60)
    T("OP_DATE", 1, 1, 99, serial(1, 1, 1999)); T("OP_DATE", 1, 3, 1900, 61); T("OP_DATE", 1, 1, 1900, 2)
    T("OP_DATE", 28, 2, 1900, 60)  # before 1 March 1900: the serial the number formats show as that date
    T("OP_DATE", 31, 12, 2070, serial(31, 12, 2070))
    T("OP_DATE", 1, 1, 2071, status=4); T("OP_DATE", 0, 1, 2000, status=4); T("OP_DATE", 1, 13, 2000, status=4)
    T("OP_DATE", 31, 4, 2000, status=4); T("OP_DATE", 1, 1, 20001, status=4); T("OP_DATE", 1, 1, 1899, status=4)
    r = mp.mpf(0.01)
    T("OP_LOAN_PAYMENT", 1000, 0.01, 12, 1000 * r / (1 - (1 + r) ** -12), 1e-14)
    T("OP_LOAN_PAYMENT", 1200, 0, 12, 100, 1e-15)
    T("OP_LOAN_PAYMENT", 1000, 0.01, 0, status=3); T("OP_LOAN_PAYMENT", 1000, -1, 0, status=3)
    T("OP_LOAN_PAYMENT", 1000, -1, 12, status=4)
    T("OP_PAYMENTS_FUTURE_VALUE", 100, 0.01, 12, 100 * ((1 + r) ** 12 - 1) / r, 1e-14)
    T("OP_PAYMENTS_FUTURE_VALUE", 100, 0, 12, 1200, 1e-15); T("OP_PAYMENTS_FUTURE_VALUE", 100, -1, 12, status=4)
    T("OP_PAYMENTS_PRESENT_VALUE", 100, 0.01, 12, 100 * (1 - (1 + r) ** -12) / r, 1e-14)
    T("OP_PAYMENTS_PRESENT_VALUE", 100, 1e-12, 12, 100 * (1 - (1 + mp.mpf(1e-12)) ** -12) / mp.mpf(1e-12), 1e-14)
    T("OP_PAYMENTS_PRESENT_VALUE", 100, 0, 12, 1200); T("OP_PAYMENTS_PRESENT_VALUE", 100, -1.5, 3, status=4)
    T("OP_PERIODS_TO_REPAY", 100, 0.01, 1000, -mp.log(1 - 1000 * r / 100) / mp.log(1 + r), 1e-14)
    T("OP_PERIODS_TO_REPAY", 100, 0, 1000, 10)
    T("OP_PERIODS_TO_REPAY", 0, -1, 1000, status=3)  # a = 0 is tested first
    T("OP_PERIODS_TO_REPAY", 100, -1, 1000, status=4); T("OP_PERIODS_TO_REPAY", 100, 0.2, 1000, status=4)
    T("OP_STRAIGHT_LINE_DEPRECIATION", 1000, 100, 9, 100)
    T("OP_STRAIGHT_LINE_DEPRECIATION", 100, 1000, 0, status=4)  # salvage above cost before life 0
    T("OP_STRAIGHT_LINE_DEPRECIATION", 1000, 100, 0, status=3)
    T("OP_TIME", 25, 0, 0, mp.mpf(25) / 24, ULP); T("OP_TIME", 12, 30, 30, (12 + (30 + mp.mpf(30) / 60) / 60) / 24, ULP)
    for n, p, c in [(10, 0.5, 0.5), (6, 0.5, 0.75), (0, 0.3, 0.5), (2000, 0.3, 0.975), (2000, 0.3, 0.025),
                    (1500, 0.001, 0.999), (40, 0.9, 1e-6)]:
        T("OP_CRITICAL_BINOMIAL", n, p, c, critbinom(n, p, c))
    T("OP_CRITICAL_BINOMIAL", 10.7, 0.5, 0.5, critbinom(10, 0.5, 0.5))
    T("OP_CRITICAL_BINOMIAL", -1, 0.5, 0.5, status=4); T("OP_CRITICAL_BINOMIAL", 10, 0.5, 0, status=4)
    T("OP_CRITICAL_BINOMIAL", 10, 0.5, 1, status=4); T("OP_CRITICAL_BINOMIAL", 10, 0, 0.5, status=4)
    T("OP_CRITICAL_BINOMIAL", 10, 1, 0.5, status=4)

    def f_upper(m, n, x):
        return mp.betainc(mp.mpf(n) / 2, mp.mpf(m) / 2, 0, n / (n + m * mp.mpf(x)), regularized=True)

    T("OP_F_DIST", 2.5, 3, 10, f_upper(3, 10, 2.5), 1e-13); T("OP_F_DIST", 0, 3, 10, 1)
    T("OP_F_DIST", 1, 40000, 40000.5, 0.5, 1e-12)  # both capped at 32767: I_1/2(a, a) = 1/2
    T("OP_F_DIST", -1, 3, 10, status=4); T("OP_F_DIST", 1, 0.5, 10, status=4); T("OP_F_DIST", 1, 3, 0, status=4)
    root = mp.findroot(lambda x: f_upper(3, 10, x) - mp.mpf(0.05), 3.7)
    T("OP_F_INVERSE", 0.05, 3, 10, root, 1e-12); T("OP_F_INVERSE", 0, 3, 10, 5000000)
    T("OP_F_INVERSE", 1, 3, 10, 0); T("OP_F_INVERSE", 1.5, 3, 10, status=4)
    T("OP_F_INVERSE", -0.1, 3, 10, status=4); T("OP_F_INVERSE", 0.5, 0, 10, status=4)
    T("OP_F_INVERSE", 1.5, 0, 10, status=4)

    def negbinom(f, s, p):
        p = mp.mpf(p)
        return mp.binomial(f + s - 1, s - 1) * p ** s * (1 - p) ** f

    T("OP_NEGATIVE_BINOMIAL_DIST", 10, 5, 0.25, negbinom(10, 5, 0.25), 1e-14)
    T("OP_NEGATIVE_BINOMIAL_DIST", 10.5, 5.5, 0.25, negbinom(10, 5, 0.25), 1e-14)
    T("OP_NEGATIVE_BINOMIAL_DIST", 0, 1, 0.5, status=4)
    # counts whose combinations overflow while the probability is ordinary
    T("OP_NEGATIVE_BINOMIAL_DIST", 2000, 3000, 0.6, negbinom(2000, 3000, 0.6), 1e-12)
    T("OP_NEGATIVE_BINOMIAL_DIST", 1e7, 1e7, 0.5, negbinom(10 ** 7, 10 ** 7, 0.5), 1e-11)
    T("OP_NEGATIVE_BINOMIAL_DIST", 10, 5, 0, status=4); T("OP_NEGATIVE_BINOMIAL_DIST", 10, 5, 1, status=4)
    T("OP_NEGATIVE_BINOMIAL_DIST", 5, 0, 0.5, status=4)
    z975 = mp.sqrt(2) * mp.erfinv(2 * mp.mpf(0.975) - 1)
    T("OP_NORMAL_INVERSE", 0.975, 10, 2, 10 + 2 * z975, SPECIAL); T("OP_NORMAL_INVERSE", 0.5, 3, 1, 3)
    T("OP_NORMAL_INVERSE", 1, 10, 2, 5000000); T("OP_NORMAL_INVERSE", 0, 10, 2, -5000000)
    T("OP_NORMAL_INVERSE", 1.1, 0, 1, status=4); T("OP_NORMAL_INVERSE", 0.5, 0, 0, status=4)

    def pois(k, m):
        m = mp.mpf(m)
        return mp.exp(-m) * m ** k / mp.factorial(k)

    def pois_cdf(k, m):
        return mp.fsum(pois(i, m) for i in range(k + 1))

    T("OP_POISSON_DIST", 3, 2, 0, pois(3, 2), 1e-14); T("OP_POISSON_DIST", 3, 2, 1, pois_cdf(3, 2), 1e-14)
    T("OP_POISSON_DIST", 0, 5, 0, pois(0, 5), 1e-15)
    T("OP_POISSON_DIST", 171, 100, 0, pois(171, 100), 1e-13)  # 171! is no double
    T("OP_POISSON_DIST", 171, 100, 1, pois_cdf(171, 100), 1e-15)
    T("OP_POISSON_DIST", 170, 700, 0, pois(170, 700), 1e-12)
    T("OP_POISSON_DIST", 172, 100, 0, status=4); T("OP_POISSON_DIST", -1, 2, 0, status=4)
    T("OP_POISSON_DIST", 3, 0, 0, status=4)
    T("OP_STANDARDIZE", 42, 40, 1.5, mp.mpf(2) / 1.5, ULP); T("OP_STANDARDIZE", 1, 0, 0, status=4)
    T("OP_CONFIDENCE", 0.05, 2.5, 50, z975 * 2.5 / mp.sqrt(50), SPECIAL)
    T("OP_CONFIDENCE", 0, 1, 1, status=4); T("OP_CONFIDENCE", 1, 1, 1, status=4)
    T("OP_CONFIDENCE", 0.05, 1, 0.5, status=4); T("OP_CONFIDENCE", 0.05, 0, 10, status=4)
    T("OP_EXPONENTIAL_DIST", 0.2, 10, 1, 1 - mp.exp(-2), LIB); T("OP_EXPONENTIAL_DIST", 0.2, 10, 0, 10 * mp.exp(-2), LIB)
    T("OP_EXPONENTIAL_DIST", -1, 1, 1, status=4); T("OP_EXPONENTIAL_DIST", 1, 0, 1, status=4)
    root = mp.findroot(lambda x: P(3, x / 2) - mp.mpf(0.5), 5.3)
    T("OP_GAMMA_INVERSE", 0.5, 3, 2, root, 1e-13); T("OP_GAMMA_INVERSE", 0, 3, 2, 0)
    T("OP_GAMMA_INVERSE", 1.1, 3, 2, status=4); T("OP_GAMMA_INVERSE", 0.5, 0, 2, status=4)
    T("OP_GAMMA_INVERSE", 0.5, 3, 0, status=4)
    T("OP_LOGNORMAL_INVERSE", 0.5, 1, 2, mp.e, LIB); T("OP_LOGNORMAL_INVERSE", 0, 1, 2, status=4)
    T("OP_LOGNORMAL_INVERSE", 1, 1, 2, status=4); T("OP_LOGNORMAL_INVERSE", 0.5, 1, 0, status=4)
    T("OP_LOGNORMAL_INVERSE", 0.999, 700, 10, status=4)
    T("OP_LOGNORMAL_DIST", 4, 3.5, 1.2, mp.ncdf((mp.log(4) - 3.5) / 1.2), 1e-14)
    T("OP_LOGNORMAL_DIST", 0, 1, 1, status=4); T("OP_LOGNORMAL_DIST", 1, 1, 0, status=4)
    T("OP_TBILL_PRICE", 39538, 39600, 0.09, (1 - mp.mpf(0.09) * 62 / 360) * 100, 1e-15)
    T("OP_TBILL_PRICE", 39538, 39600, 0, status=4); T("OP_TBILL_PRICE", 39600, 39538, 0.09, status=4)
    T("OP_TBILL_YIELD", 39538, 39600, 98.45, ((100 - mp.mpf(98.45)) / mp.mpf(98.45)) / (mp.mpf(62) / 360), 1e-14)
    T("OP_TBILL_YIELD", 39538, 39600, 0, status=4); T("OP_TBILL_YIELD", 39600, 39600, 98, status=4)


def main():
    unary_cases()
    binary_cases()
    ternary_cases()
    for kind, cases in rows.items():
        with open(os.path.join(OUT, f"dispatch_{kind}.txt"), "w") as out:
            out.write(f"# {kind} dispatcher cases, made by tools/oracle_dispatch.py\n")
            out.write("opcode,a,b,c,omitted,status,expected,tolerance,name\n")
            for name, a, b, c, omitted, status, value, tol in cases:
                if status == 0:
                    assert value is not None, name
                    expected = fmt(value)
                else:
                    expected = "0"
                out.write(f"{OP[name]},{fmt(a)},{fmt(b)},{fmt(c)},{omitted},{status},{expected},{tol!r},{name}\n")


if __name__ == "__main__":
    main()
