// Tests of the distribution and Bessel kernels against 30-digit tables made by
// tools/oracle_gammakern.py and against Boost.Math: tails computed directly, inverses that end on the
// root, the Student's t sums staying within [0, 1], and the Bessel functions over the whole range
// the dispatchers allow.
#include "formula/distrib.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/binomial.hpp>
#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formula/gammakern.h"
#include "formula/tests/oracle_table.h"

namespace {

double RelativeError(double value, double expected) {
  return expected == 0.0 ? std::fabs(value) : std::fabs(value - expected) / std::fabs(expected);
}

std::int16_t Df(int k) { return static_cast<std::int16_t>(k); }

// The chi-square upper tail of 100 with 1 degree of freedom is erfc(sqrt 50) = 1.5e-23: through
// 1 - GammaCdf it came out as 0.
TEST(DistribGamma, TailsKeepTheirDigits) {
  EXPECT_LE(RelativeError(GammaUpperTail(100.0, 0.5, 2.0), 1.5239706048321052e-23), 1e-14);
  // P(5, 0.001) = 8.3e-18 (mpmath), which 1 - Q(5, 0.001) rounds to 0.
  EXPECT_LE(RelativeError(GammaCdf(0.001, 5.0, 1.0), 8.3263918642115033e-18), 1e-14);
  EXPECT_NEAR(GammaCdf(3.0, 2.0, 1.5) + GammaUpperTail(3.0, 2.0, 1.5), 1.0, 4e-16);
  EXPECT_EQ(GammaCdf(0.0, 2.0, 1.0), 0.0);
  EXPECT_EQ(GammaUpperTail(0.0, 2.0, 1.0), 1.0);
}

// CHIINV(0.99; 1) and GAMMAINV(0.01; 0.5; 1): Newton from the usual start leaves the domain and
// used to give 0; the roots are 1.5709e-4 and 7.854e-5 (mpmath).
TEST(DistribGamma, InversesEndOnTheRoot) {
  EXPECT_LE(RelativeError(GammaUpperInverse(0.99, 0.5, 2.0), 2 * 7.8543928954851128e-5), 2e-15);
  double p = 0.01;
  EXPECT_EQ(GammaInverseInPlace(p, 0.5, 1.0), 1);
  EXPECT_LE(RelativeError(p, 7.8543928954851128e-5), 2e-15);
  // Small probabilities keep their digits on both sides.
  for (double level : {1e-20, 1e-8, 0.3, 0.5, 0.9, 1 - 1e-12}) {
    for (double shape : {0.5, 3.0, 40.0}) {
      double x = level;
      GammaInverseInPlace(x, shape, 2.0);
      EXPECT_LE(RelativeError(GammaCdf(x, shape, 2.0), level), 1e-12) << level << ' ' << shape;
      const double y = GammaUpperInverse(level, shape, 2.0);
      EXPECT_LE(RelativeError(GammaUpperTail(y, shape, 2.0), level), 1e-12) << level << ' ' << shape;
    }
  }
  p = 0.0;
  GammaInverseInPlace(p, 2.0, 1.0);
  EXPECT_EQ(p, 0.0);
  p = 1.0;
  EXPECT_EQ(GammaInverseInPlace(p, 2.0, 1.0), 1);
  EXPECT_EQ(p, SF_LARGEST_VALUE);
  EXPECT_EQ(GammaUpperInverse(1.0, 2.0, 1.0), 0.0);
  EXPECT_EQ(GammaUpperInverse(0.0, 2.0, 1.0), SF_LARGEST_VALUE);
}

// F: the incomplete beta integral's accuracy, a few ulps of ln Gamma((m + n) / 2) (1e-12 at m = 1000).
TEST(DistribF, UpperTailAndInverseMatchBoost) {
  for (int m : {1, 2, 5, 30, 1000}) {
    for (int n : {1, 3, 10, 200}) {
      const boost::math::fisher_f law(m, n);
      for (double x : {0.01, 0.5, 1.0, 2.5, 40.0}) {
        const double expected = boost::math::cdf(boost::math::complement(law, x));
        const double tolerance = 16 * 2.2e-16 * (4 + std::lgamma(0.5 * (m + n)));
        EXPECT_LE(RelativeError(FUpperTail(Df(m), Df(n), x), expected), tolerance) << m << ' ' << n << ' ' << x;
      }
      for (double p : {1e-10, 0.05, 0.5, 0.95}) {
        const double x = FInverse(Df(m), Df(n), p);
        EXPECT_LE(RelativeError(FUpperTail(Df(m), Df(n), x), p), 1e-11) << m << ' ' << n << ' ' << p;
      }
    }
  }
  EXPECT_EQ(FUpperTail(4, 6, 0.0), 1.0);
  EXPECT_EQ(FInverse(4, 6, 1.0), 0.0);
  EXPECT_EQ(FUpperTail(0, 6, 1.0), 0.0);
  EXPECT_EQ(FUpperTail(4, -1, 1.0), 0.0);
  EXPECT_EQ(FUpperTail(4, 6, -1.0), 0.0);
  EXPECT_EQ(FInverse(4, 6, 0.0), 0.0);
  EXPECT_EQ(FInverse(4, 6, 1.5), 0.0);
}

// Student's t: the finite sums are good to a few ulps; the beta branch (t < -1) to the beta
// integral's log-factor error, which grows with ln Gamma(k/2) (1e-11 at k = 32767).
TEST(DistribStudentT, MatchesOracle) {
  const auto rows = ReadKernelTable("distrib_t.csv");
  ASSERT_GT(rows.size(), 130u);
  for (const auto& row : rows) {
    const auto k = Df(static_cast<int>(row[0]));
    const double t = row[1];
    const double tolerance = 8 * 2.2e-16 * (4 + std::lgamma(0.5 * k + 0.5));
    if (std::isnan(row[2]) || std::isnan(row[3])) continue;
    EXPECT_LE(RelativeError(StudentTCdf(k, t), row[2]), tolerance) << k << ' ' << t;
    EXPECT_LE(RelativeError(StudentTUpperTail(k, t), row[3]), tolerance) << k << ' ' << t;
  }
  EXPECT_EQ(StudentTCdf(1, 1.0), 0.75);
  EXPECT_EQ(StudentTCdf(7, 0.0), 0.5);
  EXPECT_EQ(StudentTCdf(0, 1.0), 0.0);
  EXPECT_EQ(StudentTCdf(-3, 1.0), 0.0);
  EXPECT_EQ(StudentTCdf(3, kInf), 1.0);
  EXPECT_TRUE(std::isnan(StudentTCdf(3, kNaN)));
}

// The sums for large t are 1 plus rounding: the cdf must not pass 1, or 1 - cdf (the t test's
// tail) turns negative.
TEST(DistribStudentT, StaysWithinZeroAndOne) {
  for (int k : {1, 2, 3, 4, 5, 6, 7, 11, 12, 29, 30, 999, 1000}) {
    for (double t = 1.0; t < 1e9; t *= 1.37) {
      const double c = StudentTCdf(Df(k), t);
      ASSERT_LE(c, 1.0) << k << ' ' << t;
      ASSERT_GE(StudentTUpperTail(Df(k), t), 0.0) << k << ' ' << t;
      ASSERT_GE(StudentTCdf(Df(k), -t), 0.0) << k << ' ' << t;
    }
  }
}

TEST(DistribBinomialPoisson, MatchBoost) {
  for (int n : {1, 4, 10, 50, 1000}) {
    for (double p : {0.001, 0.1, 0.5, 0.93}) {
      const boost::math::binomial law(n, p);
      for (int k : {0, 1, n / 3, n / 2, n - 1}) {
        if (k < 0 || k > n) continue;
        const double expected = boost::math::cdf(law, k);
        if (expected < 1e-300) continue;
        EXPECT_LE(RelativeError(BinomialCdf(Df(k), Df(n), p), expected), 1e-12) << k << ' ' << n << ' ' << p;
      }
    }
  }
  EXPECT_EQ(BinomialCdf(3, 3, 0.4), 1.0);
  EXPECT_EQ(BinomialCdf(0, 4, 0.5), 0.0625);
  EXPECT_EQ(BinomialCdf(-1, 4, 0.5), 0.0);
  EXPECT_EQ(BinomialCdf(5, 4, 0.5), 0.0);
  EXPECT_EQ(BinomialCdf(2, 4, 1.5), 0.0);
  for (double mean : {0.01, 1.0, 7.5, 300.0}) {
    const boost::math::poisson law(mean);
    for (int k : {0, 1, 5, 20, 170}) {
      const double expected = boost::math::cdf(law, k);
      if (expected < 1e-300) continue;
      EXPECT_LE(RelativeError(PoissonCdf(Df(k), mean), expected), 1e-13) << k << ' ' << mean;
    }
    EXPECT_NEAR(PoissonCdf(0, mean), std::exp(-mean), 2.2e-16 * (2 + mean) * std::exp(-mean));  // ulps of ln term
  }
  EXPECT_EQ(PoissonCdf(-1, 2.0), 0.0);
  EXPECT_EQ(PoissonCdf(3, 0.0), 0.0);
}

// I and K: orders 0 and 1 are the 8-digit polynomials (5.5e-7 relative; the recurrence carries
// that to K_n); I_n for n >= 2 is the power series, good to a few ulps of its first term's
// logarithm n ln(x/2) up to x = 709.7. Near the top K_0 and K_1 underflow while K_170 does not:
// the recurrence runs on values scaled by e^x.
TEST(DistribBessel, MatchesOracle) {
  const auto rows = ReadKernelTable("distrib_bessel.csv");
  ASSERT_GT(rows.size(), 120u);
  for (const auto& row : rows) {
    const double n = row[0], x = row[1];
    if (!std::isnan(row[2])) {
      // The series sums about x/2 terms, each carrying the rounding of the steps before it.
      const double seriesTolerance = 2.2e-16 * (4 + x / 2);
      EXPECT_LE(RelativeError(BesselI(x, n), row[2]), n < 2 ? 5.5e-7 : seriesTolerance) << n << ' ' << x;
    }
    if (!std::isnan(row[3])) {
      EXPECT_LE(RelativeError(BesselK(x, n), row[3]), 5e-7) << n << ' ' << x;
    }
  }
}

TEST(DistribBessel, SpecialArguments) {
  // I_0(0) = 1 (it was 0); I_n(0) = 0 for n >= 1; I_n(-x) = (-1)^n I_n(x).
  EXPECT_EQ(BesselI(0.0, 0.0), 1.0);
  EXPECT_EQ(BesselI(0.0, 3.0), 0.0);
  EXPECT_EQ(BesselI(-1.0, 0.0), BesselI(1.0, 0.0));
  EXPECT_EQ(BesselI(-1.0, 3.0), -BesselI(1.0, 3.0));
  EXPECT_EQ(BesselI(1e-10, 100.0), 0.0);  // the leading power underflows
  EXPECT_EQ(BesselI(2.0, -1.0), 0.0);
  EXPECT_TRUE(std::isnan(BesselI(kNaN, 2.0)));
  EXPECT_TRUE(std::isnan(BesselK(2.0, kNaN)));
  // Top of the range: the series term no longer overflows before its division (from x = 706 on it
  // did), and a first term beyond the double range is formed through logarithms.
  EXPECT_LE(RelativeError(BesselI(709.78, 2.0), 2.6775493477075125e+306), 1e-13);
  // 350^170 overflows: the power is taken in two halves around 170! (through logarithms of the
  // first term the error was 1.6e-13, a few ulps of 170 ln 350).
  EXPECT_LE(RelativeError(BesselI(700.0, 170.0), 1.8053825420415109e+293), 2e-14);
  for (double n : {0.0, 1.0, 2.0}) EXPECT_EQ(BesselI(1000.0, n), SF_LARGEST_VALUE) << n;
  EXPECT_EQ(BesselK(1e-5, 170.0), SF_LARGEST_VALUE);
  EXPECT_EQ(BesselK(0.0, 1.0), SF_LARGEST_VALUE);
  // The recurrence runs n levels: an infinite order or argument must return, not loop.
  const double inf = kInf;
  EXPECT_EQ(BesselK(1e300, inf), SF_LARGEST_VALUE);
  EXPECT_EQ(BesselK(inf, inf), 0.0);
  EXPECT_EQ(BesselK(inf, 3.0), 0.0);
}

TEST(DistribBessel, KRecurrenceAndSmallArguments) {
  const double k1 = BesselK(1.0, 1.0), k2 = BesselK(1.0, 2.0);
  EXPECT_EQ(distrib.besselKPrevious, k1);
  EXPECT_DOUBLE_EQ(BesselK(1.0, 3.0), k1 + 4.0 * k2);
  EXPECT_EQ(distrib.besselKPrevious, k2);
  ResetDistribState();
  EXPECT_EQ(distrib.besselKPrevious, 0.0);
  // Below x = 0.0002 the leading term (n - 1)! / 2 (2 / x)^n continues the values from above.
  for (double n : {1.0, 2.0, 5.0}) {
    const double below = BesselK(0.00019999, n), above = BesselK(0.0002, n);
    EXPECT_GT(below, 0.0);
    EXPECT_LE(RelativeError(below * std::pow(0.00019999 / 0.0002, n), above), 1e-6) << n;
  }
}

}  // namespace

namespace {

// Above order 500 the expansion in the order takes over from the recurrence: within a few 1e-13 of
// Boost there (the recurrence's orders 0 and 1 carry 5e-7), and the work no longer grows with n.
TEST(DistribBesselK, LargeOrdersByTheUniformExpansion) {
  const double cases[][2] = {{500, 600}, {300, 501}, {700, 501}, {1000, 2000}, {709, 700}, {2000, 3000}};
  for (const auto& c : cases) {
    const double x = c[0], n = c[1];
    const double expected = boost::math::cyl_bessel_k(n, x);
    EXPECT_LE(std::fabs(BesselK(x, n) - expected) / expected, 5e-13) << x << ' ' << n;
    // K_(n-1) as the same call gives it (order 500 itself by the recurrence, to its 5e-7)
    const double previous = distrib.besselKPrevious;
    EXPECT_LE(std::fabs(previous / BesselK(x, n - 1) - 1), n - 1 > 500 ? 1e-15 : 5e-7) << x << ' ' << n;
  }
  // These ran 1e8 levels (1.2 s) and, from 2^53 on, never ended.
  EXPECT_EQ(BesselK(1e300, 1e8), 0.0);
  EXPECT_EQ(BesselK(5e7, 1e8), SF_LARGEST_VALUE);
  EXPECT_EQ(BesselK(1.0, 9007199254740994.0), SF_LARGEST_VALUE);
  EXPECT_EQ(BesselK(1.0, 1e300), SF_LARGEST_VALUE);
  EXPECT_EQ(BesselK(1e300, 1e300), 0.0);  // K_n(n) falls like e^(-0.53 n)
}

TEST(DistribBinomialPoisson, ProbabilitiesOfSingleCountsMatchBoost) {
  for (double k : {0.0, 1.0, 3.0, 50.0, 171.0, 1000.0}) {
    for (double mean : {0.5, 3.0, 100.0, 1000.0}) {
      const double expected = boost::math::pdf(boost::math::poisson_distribution<double>(mean), k);
      if (expected < 1e-290) continue;
      EXPECT_LE(std::fabs(PoissonProbability(k, mean) - expected) / expected, 1e-13) << k << ' ' << mean;
    }
  }
  for (double n : {1.0, 10.0, 1000.0, 1e6}) {
    for (double p : {1e-3, 0.3, 0.5, 0.97}) {
      for (double k : {0.0, 1.0, std::floor(n * p), std::floor(n * 0.5), n}) {
        const double expected = boost::math::pdf(boost::math::binomial_distribution<double>(n, p), k);
        if (expected < 1e-290) continue;
        EXPECT_LE(std::fabs(BinomialProbability(k, n, p) - expected) / expected, 5e-12) << k << ' ' << n << ' ' << p;
      }
    }
  }
  EXPECT_EQ(BinomialProbability(3, 2, 0.5), 0.0);
  EXPECT_EQ(BinomialProbability(0, 5, 0.0), 1.0);
  EXPECT_EQ(PoissonProbability(-1, 2), 0.0);
  // The quantile: the smallest k whose distribution function reaches the criterion.
  EXPECT_EQ(BinomialQuantile(10, 0.5, 0.5), 5.0);
  EXPECT_EQ(BinomialQuantile(0, 0.5, 0.5), 0.0);
  // Against a plain walk over the distribution function, also where the normal approximation that
  // starts the search is far off (p near 0 or 1, criteria in the far tails).
  for (std::int16_t n : {1, 5, 50, 1000, 30000}) {
    for (double p : {1e-6, 0.01, 0.3, 0.5, 0.97, 1 - 1e-6}) {
      for (double c : {1e-12, 0.01, 0.5, 0.99, 1 - 1e-9}) {
        std::int16_t lo = -1, hi = n;  // BinomialCdf(lo) < c <= BinomialCdf(hi)
        while (hi - lo > 1) {
          const auto mid = static_cast<std::int16_t>((lo + hi) / 2);
          (BinomialCdf(mid, n, p) >= c ? hi : lo) = mid;
        }
        EXPECT_EQ(BinomialQuantile(n, p, c), hi) << n << ' ' << p << ' ' << c;
      }
    }
  }
}

}  // namespace
