// Tests of the special-function kernels against 30-digit tables made by tools/oracle_gammakern.py and
// against Boost.Math, with each kernel's tolerance stated beside its test; and of the special values,
// the sign state and the loop bounds (NaN and infinite arguments must return).
#include "formula/gammakern.h"

#include <gtest/gtest.h>

#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formula/tests/oracle_table.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;

double RelativeError(double value, double expected) {
  return expected == 0.0 ? std::fabs(value) : std::fabs(value - expected) / std::fabs(expected);
}

// The incomplete integrals carry the factor e^(a ln x - x - ln Gamma(a)) (and its beta analogue):
// the exponent is formed with an absolute error of a few ulps of its largest term, which becomes
// the relative error of the result. The tolerances below are that, not a fixed number of digits.
double LogFactorScale(std::initializer_list<double> terms) {
  double s = 1.0;
  for (double t : terms) s += std::fabs(t);
  return s;
}

TEST(SpecFunPolynomial, HornerWithAndWithoutLeadingOne) {
  const double table[] = {2.0, -3.0, 5.0};
  EXPECT_EQ(EvaluatePolynomial(2.0, table, 2), 2.0 * 4 - 3.0 * 2 + 5.0);
  EXPECT_EQ(EvaluateMonicPolynomial(2.0, table, 3), 8.0 + 2.0 * 4 - 3.0 * 2 + 5.0);
  EXPECT_EQ(EvaluatePolynomial(7.0, table, 0), 2.0);
}

// Gamma: 2e-15 relative over (-151, 171.6) (the rational form on [2, 3] and Stirling's formula
// are each good to about 5e-16; the recurrence and the reflection add a few ulps).
TEST(SpecFunGamma, MatchesOracle) {
  const auto rows = ReadKernelTable("gammakern_gamma.csv");
  ASSERT_GT(rows.size(), 30u);
  for (const auto& row : rows) {
    if (std::isnan(row[1])) continue;
    EXPECT_LE(RelativeError(GammaFunction(row[0]), row[1]), 2e-15) << row[0];
    EXPECT_EQ(specFun.gammaSign, row[1] < 0 ? -1 : 1) << row[0];
  }
}

TEST(SpecFunGamma, SpecialValuesAndPoles) {
  EXPECT_EQ(GammaFunction(5.0), 24.0);  // the recurrence down to 2 is exact
  EXPECT_EQ(GammaFunction(2.0), 1.0);
  EXPECT_NEAR(GammaFunction(0.5), std::sqrt(M_PI), 4e-16);
  EXPECT_NEAR(GammaFunction(-0.5), -2.0 * std::sqrt(M_PI), 8e-16);
  EXPECT_EQ(GammaFunction(0.0), SF_LARGEST_VALUE);
  EXPECT_EQ(std::fabs(GammaFunction(-2.0)), SF_LARGEST_VALUE);
  EXPECT_EQ(std::fabs(GammaFunction(-40.0)), SF_LARGEST_VALUE);
  EXPECT_EQ(GammaFunction(172.0), SF_LARGEST_VALUE);  // overflow stands for infinity, never inf
  EXPECT_EQ(GammaFunction(kInf), SF_LARGEST_VALUE);
  EXPECT_TRUE(std::isnan(GammaFunction(kNaN)));
}

TEST(SpecFunGamma, SignStateFollowsLastCall) {
  ResetSpecFunState();
  EXPECT_EQ(specFun.gammaSign, 0);
  LogGamma(-2.5);
  EXPECT_EQ(specFun.gammaSign, -1);
  LogGamma(-3.5);
  EXPECT_EQ(specFun.gammaSign, 1);
  LogGamma(-40.5);  // reflection branch: Gamma(-40.5) < 0
  EXPECT_EQ(specFun.gammaSign, -1);
  GammaFunction(-0.5);
  EXPECT_EQ(specFun.gammaSign, -1);
  GammaFunction(3.0);
  EXPECT_EQ(specFun.gammaSign, 1);
}

// ln |Gamma|: 1e-15 of max(1, |value|): near the zeros at 1 and 2 only the absolute error is small.
TEST(SpecFunLogGamma, MatchesOracle) {
  const auto rows = ReadKernelTable("gammakern_lgamma.csv");
  ASSERT_GT(rows.size(), 30u);
  for (const auto& row : rows) {
    EXPECT_LE(std::fabs(LogGamma(row[0]) - row[1]), 1e-15 * std::fmax(1.0, std::fabs(row[1]))) << row[0];
  }
  EXPECT_EQ(LogGamma(1.0), 0.0);
  EXPECT_EQ(LogGamma(2.0), 0.0);
  EXPECT_EQ(LogGamma(3e305), SF_LARGEST_VALUE);
  EXPECT_EQ(LogGamma(-5.0), SF_LARGEST_VALUE);
  EXPECT_EQ(LogGamma(-50.0), SF_LARGEST_VALUE);
  EXPECT_EQ(LogGamma(-kInf), SF_LARGEST_VALUE);
  EXPECT_TRUE(std::isnan(LogGamma(kNaN)));
}

// erf 5e-16 and erfc 1.5e-15 relative (erfc below 1 is 1 - erf and loses a bit there). Far in the
// tail e^(-x^2) is formed without rounding x^2 first; a plain exp(-x*x) is off by x^2 ulps (7e-14
// at 26).
TEST(SpecFunErf, MatchesOracle) {
  const auto rows = ReadKernelTable("gammakern_erf.csv");
  ASSERT_GT(rows.size(), 20u);
  for (const auto& row : rows) {
    EXPECT_LE(RelativeError(ErrorFunction(row[0]), row[1]), 5e-16) << row[0];
    if (std::isnan(row[2])) continue;
    EXPECT_LE(RelativeError(ComplementaryErrorFunction(row[0]), row[2]), 1.5e-15) << row[0];
  }
  EXPECT_EQ(ComplementaryErrorFunction(-30.0), 2.0);
  EXPECT_EQ(ComplementaryErrorFunction(30.0), 0.0);
  EXPECT_EQ(ComplementaryErrorFunction(kInf), 0.0);
  EXPECT_EQ(ComplementaryErrorFunction(-kInf), 2.0);
  EXPECT_EQ(ErrorFunction(kInf), 1.0);
  EXPECT_TRUE(std::isnan(ErrorFunction(kNaN)));
}

// Phi: 1e-15 relative down to -37.5. The argument is scaled by sqrt(1/2) carried to more than
// double precision: with a 15-digit constant the error grows as x^2 (1e-12 at -37, 7e-15 at -3).
TEST(SpecFunNormal, CdfMatchesOracle) {
  const auto rows = ReadKernelTable("gammakern_normal.csv");
  ASSERT_GT(rows.size(), 15u);
  for (const auto& row : rows) EXPECT_LE(RelativeError(NormalCdf(row[0]), row[1]), 1e-15) << row[0];
  EXPECT_EQ(NormalCdf(0.0), 0.5);
  EXPECT_EQ(NormalCdf(-kInf), 0.0);
  EXPECT_EQ(NormalCdf(kInf), 1.0);
}

// Phi^-1: 1e-15 relative over 1e-300 to 1 - 1e-6, across the three regions and their boundaries
// e^-2 and 1 - e^-2.
TEST(SpecFunNormal, InverseMatchesOracle) {
  const auto rows = ReadKernelTable("gammakern_normal_inverse.csv");
  ASSERT_GT(rows.size(), 15u);
  for (const auto& row : rows) {
    EXPECT_LE(std::fabs(NormalInverse(row[0]) - row[1]), 1e-15 * std::fmax(std::fabs(row[1]), 1e-3)) << row[0];
  }
  EXPECT_EQ(NormalInverse(0.5), 0.0);
  EXPECT_EQ(NormalInverse(0.0), -SF_LARGEST_VALUE);
  EXPECT_EQ(NormalInverse(-1.0), -SF_LARGEST_VALUE);
  EXPECT_EQ(NormalInverse(1.0), SF_LARGEST_VALUE);
  EXPECT_TRUE(std::isnan(NormalInverse(kNaN)));
}

// P and Q: 16 ulps of the log factor (see LogFactorScale; the continued fraction near x = 1
// takes most of them), times P/Q where Q is formed as 1 - P (only for a < 1 and a < x < 1, where Q(a, 1) is about a / 4).
TEST(SpecFunIncompleteGamma, MatchesOracle) {
  const auto rows = ReadKernelTable("gammakern_igamma.csv");
  ASSERT_GT(rows.size(), 150u);
  for (const auto& row : rows) {
    const double a = row[0], x = row[1], p = row[2], q = row[3];
    const double scale = 16 * kEps * LogFactorScale({a * std::log(x), x, std::lgamma(a)});
    if (!std::isnan(p)) {
      const double cancel = (x > 1 && x > a) ? std::fmax(1.0, q / p) : 1.0;
      EXPECT_LE(RelativeError(LowerIncompleteGamma(a, x), p), scale * cancel) << a << ' ' << x;
    }
    if (!std::isnan(q)) {
      const double cancel = (x < 1 || x < a) ? std::fmax(1.0, p / q) : 1.0;
      EXPECT_LE(RelativeError(UpperIncompleteGamma(a, x), q), scale * cancel) << a << ' ' << x;
    }
  }
}

TEST(SpecFunIncompleteGamma, EdgesAndNonFiniteArgumentsReturn) {
  for (double x : {0.1, 1.0, 3.0, 40.0}) EXPECT_NEAR(UpperIncompleteGamma(1.0, x), std::exp(-x), 2e-16);
  EXPECT_EQ(LowerIncompleteGamma(3.0, 0.0), 0.0);
  EXPECT_EQ(UpperIncompleteGamma(3.0, 0.0), 1.0);
  EXPECT_EQ(LowerIncompleteGamma(-1.0, 2.0), 0.0);
  EXPECT_EQ(UpperIncompleteGamma(0.0, 2.0), 1.0);
  // Each of these ran its series or continued fraction without end before the loops were bounded.
  EXPECT_EQ(UpperIncompleteGamma(2.0, kInf), 0.0);
  EXPECT_EQ(LowerIncompleteGamma(2.0, kInf), 1.0);
  EXPECT_TRUE(std::isnan(UpperIncompleteGamma(kNaN, 2.0)));
  EXPECT_TRUE(std::isnan(UpperIncompleteGamma(2.0, kNaN)));
  EXPECT_TRUE(std::isnan(LowerIncompleteGamma(kNaN, 0.5)));
  EXPECT_TRUE(std::isnan(InverseUpperIncompleteGamma(2.0, kNaN)));
  EXPECT_TRUE(std::isnan(InverseLowerIncompleteGamma(kNaN, 0.5)));
  // P(a, 2) falls to 0 as a grows: Q(inf, 2) is 1.
  EXPECT_EQ(UpperIncompleteGamma(kInf, 2.0), 1.0);
  EXPECT_EQ(LowerIncompleteGamma(kInf, 2.0), 0.0);
  // Large shapes (chi-square with up to 1e10 degrees of freedom) end in bounded time and keep
  // their digits: the log factor written as a deviance does not cancel (mpmath, 40 digits).
  EXPECT_LE(RelativeError(UpperIncompleteGamma(5e9, 5e9), 0.49999811936805483872), 1e-13);
  // (the series runs some 1e5 terms there, each rounding once)
  EXPECT_LE(RelativeError(LowerIncompleteGamma(5e9, 5e9), 0.50000188063194516128), 4e-12);
}

// Shapes of 1e10 and more near x = a: Temme's expansion takes over where the series ran out of
// terms (P(1e12, 1e12) came out 0.477). At the centre P(a, a) = 1/2 + 1/(3 sqrt(2 pi a)) + O(a^-3/2).
TEST(SpecFunIncompleteGamma, HugeShapesNearTheirMean) {
  for (double a : {1e10, 1e12, 1e14, 1e16, 1e300}) {
    const double centre = 0.5 + 1.0 / (3.0 * std::sqrt(2.0 * M_PI * a));
    EXPECT_LE(RelativeError(LowerIncompleteGamma(a, a), centre), 4 * kEps) << a;
    EXPECT_LE(RelativeError(UpperIncompleteGamma(a, a), 1.0 - centre), 4 * kEps) << a;
    if (a > 1e16) continue;  // a + d sqrt(a) would round to a
    for (double d : {-5.0, -1.0, 0.5, 3.0, 30.0}) {
      const double x = a + d * std::sqrt(a);
      const double p = LowerIncompleteGamma(a, x), q = UpperIncompleteGamma(a, x);
      EXPECT_NEAR(p + q, 1.0, 4 * kEps) << a << ' ' << d;
      // Edgeworth: the normal law with its skewness term 2 / sqrt(a), good to O(1/a) here.
      const double normal = 0.5 * std::erfc(-d / std::sqrt(2.0)) +
                            std::exp(-d * d / 2) / std::sqrt(2 * M_PI) * (1 - d * d) / (3 * std::sqrt(a));
      EXPECT_NEAR(p, normal, 1e-9) << a << ' ' << d;
    }
  }
  // Just below the shapes of the expansion the series still holds (it agrees to its own rounding).
  const double a = 9.99e9, x = a - 3 * std::sqrt(a);
  EXPECT_LE(RelativeError(LowerIncompleteGamma(a, x), LowerIncompleteGamma(1e10, 1e10 - 3e5)), 3e-4);
}

// The pieces of the saddle-point form: StirlingError against ln Gamma where that is exact enough,
// and the deviance series against the plain formula where both keep their digits.
TEST(SpecFunStirlingError, MatchesLogGammaAndTheDevianceItsFormula) {
  for (double z : {0.5, 1.0, 3.0, 7.5, 15.0, 15.5, 20.0, 36.0, 81.0, 501.0, 1e4}) {
    const double direct = std::lgamma(z + 1) - (z + 0.5) * std::log(z) + z - 0.5 * std::log(2 * M_PI);
    EXPECT_NEAR(StirlingError(z), direct, 2e-14 * (1 + z)) << z;
  }
  EXPECT_LE(RelativeError(StirlingError(1e10), 1.0 / 12e10), 1e-15);
  for (double x : {1.0, 9.5, 11.0, 1e3}) {
    const double m = 10.0;
    EXPECT_LE(RelativeError(BinomialDeviance(x, m), x * std::log(x / m) + m - x), 1e-12) << x;
  }
  EXPECT_EQ(BinomialDeviance(0.0, 3.0), 3.0);
  EXPECT_EQ(BinomialDeviance(5.0, 5.0), 0.0);
  // Near the mean the plain formula loses everything; the series gives (x - m)^2 / (2m) to first order.
  EXPECT_LE(RelativeError(BinomialDeviance(1e12 + 1e3, 1e12), 1e6 / 2e12), 1e-8);
}

// The inverses end on the root: the x error is the error of the integral (as above) divided by
// the slope, that is times q / (x * density), at least 4 ulps.
TEST(SpecFunIncompleteGamma, InverseMatchesOracle) {
  const auto rows = ReadKernelTable("gammakern_igamma_inverse.csv");
  ASSERT_GT(rows.size(), 70u);
  for (const auto& row : rows) {
    const double a = row[0], q = row[1], x = row[2];
    // x error = (error of the smaller tail) / slope, the slope being the density.
    auto tolerance = [a](double level, double root) {
      const double density = std::exp((a - 1) * std::log(root) - root - std::lgamma(a));
      const double scale = 16 * kEps * LogFactorScale({a * std::log(root), root, std::lgamma(a)});
      return std::fmax(4 * kEps, scale * std::fmin(level, 1.0 - level) / (root * density));
    };
    EXPECT_LE(RelativeError(InverseUpperIncompleteGamma(a, q), x), tolerance(q, x)) << a << ' ' << q;
    const double lowerRoot = boost::math::gamma_p_inv(a, q);
    EXPECT_LE(RelativeError(InverseLowerIncompleteGamma(a, q), lowerRoot), tolerance(q, lowerRoot)) << a << ' ' << q;
  }
}

// Newton from the usual start lands below 0 when most of the mass sits near 0; it used to return
// 0 there as if it were the root.
TEST(SpecFunIncompleteGamma, InverseWhereNewtonLeavesTheDomain) {
  const double x = InverseUpperIncompleteGamma(0.5, 0.99);
  EXPECT_LE(RelativeError(x, 7.8543928954851128e-5), 2e-15);  // mpmath; dx/x = 2 dP/P here
  EXPECT_NEAR(UpperIncompleteGamma(0.5, x), 0.99, 2e-16);
  const double tiny = InverseUpperIncompleteGamma(0.05, 1.0 - 1e-12);
  EXPECT_GT(tiny, 0.0);
  EXPECT_NEAR(LowerIncompleteGamma(0.05, tiny) / 1e-12, 1.0, 1e-3);
  EXPECT_EQ(InverseUpperIncompleteGamma(2.0, 1.0), 0.0);
  EXPECT_EQ(InverseUpperIncompleteGamma(2.0, 0.0), SF_LARGEST_VALUE);
  EXPECT_EQ(InverseLowerIncompleteGamma(2.0, 0.0), 0.0);
  EXPECT_EQ(InverseLowerIncompleteGamma(2.0, 1.0), SF_LARGEST_VALUE);
}

// I_x(a, b): a few ulps of the log factor (ln Gamma of a + b, a and b, a ln x, b ln(1 - x)),
// times I/(1 - I) where the result is formed as 1 - t. With the continued fractions cut at 100
// terms the error reached 1e-9 near x = a/(a + b) for a = 100, b = 0.1.
TEST(SpecFunIncompleteBeta, MatchesOracle) {
  const auto rows = ReadKernelTable("gammakern_ibeta.csv");
  ASSERT_GT(rows.size(), 140u);
  for (const auto& row : rows) {
    const double a = row[0], b = row[1], x = row[2], expected = row[3];
    if (std::isnan(expected)) continue;
    const double scale = 8 * kEps *
                         LogFactorScale({std::lgamma(a + b), std::lgamma(a), std::lgamma(b), a * std::log(x),
                                         b * std::log1p(-x)});
    const double cancel = std::fmax(1.0, (1.0 - expected) / expected);
    EXPECT_LE(RelativeError(IncompleteBeta(a, b, x), expected), scale * cancel) << a << ' ' << b << ' ' << x;
  }
}

TEST(SpecFunIncompleteBeta, EdgesAndSymmetry) {
  EXPECT_EQ(IncompleteBeta(2.0, 3.0, 0.0), 0.0);
  EXPECT_EQ(IncompleteBeta(2.0, 3.0, 1.0), 1.0);
  EXPECT_EQ(IncompleteBeta(2.0, 3.0, 1.5), 0.0);
  EXPECT_EQ(IncompleteBeta(2.0, 3.0, -0.5), 0.0);
  EXPECT_NEAR(IncompleteBeta(0.5, 0.5, 0.5), 0.5, 4e-16);
  EXPECT_NEAR(IncompleteBeta(1.0, 1.0, 0.3), 0.3, 4e-16);
  EXPECT_NEAR(IncompleteBeta(3.5, 2.0, 0.7) + IncompleteBeta(2.0, 3.5, 0.3), 1.0, 1e-15);
  EXPECT_TRUE(std::isnan(IncompleteBeta(kNaN, 1.0, 0.5)));
  EXPECT_TRUE(std::isnan(IncompleteBeta(1.0, 1.0, kNaN)));
  EXPECT_EQ(IncompleteBeta(-1.0, 1.0, 0.5), 0.0);
}

// Near x = a / (a + b) with a large and b small the continued fraction needs hundreds to thousands
// of terms; cut at 100 or 300 the result was off by up to 4e-8. Tolerance as for the table above.
TEST(SpecFunIncompleteBeta, LongContinuedFractionsConverge) {
  struct Case {
    double a, b, x;
  };
  for (const Case& c : {Case{443.3280083272723, 0.0040820661033136871, 0.99991130846731202},
                        Case{9975.18, 1.75067, 0.999825}, Case{998.418, 0.000911882, 0.999999},
                        Case{99742.8, 0.644036, 0.999993}}) {
    const double expected = boost::math::ibeta(c.a, c.b, c.x);
    const double scale = 8 * kEps *
                         LogFactorScale({std::lgamma(c.a + c.b), std::lgamma(c.a), std::lgamma(c.b),
                                         c.a * std::log(c.x), c.b * std::log1p(-c.x)});
    EXPECT_LE(RelativeError(IncompleteBeta(c.a, c.b, c.x), expected), scale * std::fmax(1.0, (1 - expected) / expected))
        << c.a << ' ' << c.b << ' ' << c.x;
  }
}

// Round trips over a grid of shapes and levels: I_x(a, b) at the returned x is the level to within
// the integral's own error and the rounding of x.
TEST(SpecFunIncompleteBeta, InverseRoundTrips) {
  const double shapes[] = {0.1, 0.5, 1.0, 2.0, 5.0, 30.0, 400.0};
  const double levels[] = {1e-300, 1e-20, 1e-6, 0.01, 0.3, 0.5, 0.77, 0.999, 1.0 - 1e-9};
  for (double a : shapes) {
    for (double b : shapes) {
      for (double y : levels) {
        const double x = InverseIncompleteBeta(a, b, y);
        ASSERT_TRUE(x >= 0.0 && x <= 1.0) << a << ' ' << b << ' ' << y;
        // the root underflows, or rounds to 1
        if ((x == 0.0 && boost::math::ibeta_inv(a, b, y) < 1e-300) || (x == 1.0 && IncompleteBeta(b, a, 1e-16) > 1 - y)) continue;
        ASSERT_TRUE(x > 0.0 && x < 1.0) << a << ' ' << b << ' ' << y;
        // The integral's own error, plus what a few ulps of x move it by (the slope is the density,
        // steep where b < 1 and x is next to 1).
        const double logBeta = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
        const double slope = std::exp((a - 1) * std::log(x) + (b - 1) * std::log1p(-x) - logBeta);
        const double scale = 16 * kEps *
                             LogFactorScale({std::lgamma(a + b), std::lgamma(a), std::lgamma(b), a * std::log(x),
                                             b * std::log1p(-x)});
        EXPECT_LE(std::fabs(IncompleteBeta(a, b, x) - y), scale * y + slope * 4 * kEps * x)
            << a << ' ' << b << ' ' << y << " x " << x;
      }
    }
  }
  EXPECT_EQ(InverseIncompleteBeta(2.0, 3.0, 0.0), 0.0);
  EXPECT_EQ(InverseIncompleteBeta(2.0, 3.0, 1.0), 1.0);
  // Above 0.5 the solve runs on the other tail with the shapes swapped.
  const double high = InverseIncompleteBeta(2.0, 3.0, 0.999);
  EXPECT_NEAR(high, boost::math::ibeta_inv(2.0, 3.0, 0.999), 1e-15);
  EXPECT_NEAR(IncompleteBeta(2.0, 3.0, high), 0.999, 1e-15);
}

// Newton steps out of (0, 1), or stops where the density underflows, for small first shapes and
// small levels; the result used to be 0 as if it were the root.
TEST(SpecFunIncompleteBeta, InverseWhereNewtonLeavesTheDomain) {
  struct Case {
    double a, b, y, x;  // x by mpmath at 40 digits
  };
  for (const Case& c : {Case{0.5, 2.0, 1e-6, 4.4444444444457609e-13}, Case{0.1, 0.5, 0.01, 3.4645627560743116e-20},
                        Case{0.05, 30.0, 1e-6, 1.9794592572248419e-122}, Case{0.1, 400.0, 1e-3, 1.5199716664180317e-33},
                        Case{2.0, 5.0, 1e-300, 2.5819888974716113e-151}, Case{5.0, 0.5, 1e-300, 1.3236704790129712e-60}}) {
    // x error = the integral's error (a few ulps of a ln x, up to 700) times dx/x = dI/I / a
    EXPECT_LE(RelativeError(InverseIncompleteBeta(c.a, c.b, c.y), c.x), 4e-13 / c.a) << c.a << ' ' << c.b << ' ' << c.y;
  }
}

}  // namespace
