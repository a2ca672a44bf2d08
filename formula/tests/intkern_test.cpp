// Tests of the integer and combinatorial kernels against exact whole numbers (tables made from big
// integers by tools/oracle_intkern.py, each rounded once to the nearest double) and of the 15-bit
// uniform generator.
#include "formula/intkern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formula/tests/oracle_table.h"

namespace {

// Every factorial the kernel gives is the exact value rounded once (a plain running product is
// off by up to 8 ulps near 170!), for whole and fractional arguments alike.
TEST(IntKernFactorial, MatchesExactValuesRoundedOnce) {
  const auto rows = ReadKernelTable("intkern_factorials.csv");
  ASSERT_EQ(rows.size(), 302u);
  for (const auto& row : rows) {
    const double n = row[0];
    if (n > 170) continue;
    EXPECT_EQ(Factorial(n), row[1]) << n;
    EXPECT_EQ(Factorial(n + 0.99), row[1]) << n;
  }
}

TEST(IntKernFactorial, OutsideTheDomainGivesMinusOne) {
  for (double x : {171.0, 170.99999 + 1, -0.5, -1.0, kInf, -kInf, kNaN}) EXPECT_EQ(Factorial(x), -1.0) << x;
  EXPECT_EQ(Factorial(0.99), 1.0);
  EXPECT_EQ(Factorial(0.0), 1.0);
  EXPECT_EQ(Factorial(170.9), Factorial(170.0));
  EXPECT_TRUE(std::isfinite(Factorial(170.0)));
}

TEST(IntKernDoubleFactorial, MatchesExactValuesRoundedOnce) {
  const auto rows = ReadKernelTable("intkern_factorials.csv");
  for (const auto& row : rows) {
    const double n = row[0];
    if (n > 300) continue;
    EXPECT_EQ(DoubleFactorial(n), row[2]) << n;
  }
  EXPECT_EQ(DoubleFactorial(7), 105.0);
  EXPECT_EQ(DoubleFactorial(8), 384.0);
  EXPECT_EQ(DoubleFactorial(300.5), DoubleFactorial(300));
  EXPECT_TRUE(std::isfinite(DoubleFactorial(300)));
}

TEST(IntKernDoubleFactorial, OutsideTheDomainGivesMinusOne) {
  for (double x : {301.0, -0.1, -2.0, kInf, kNaN}) EXPECT_EQ(DoubleFactorial(x), -1.0) << x;
  EXPECT_EQ(DoubleFactorial(1.5), 1.0);
}

// The table holds counts whose factorial numerator overflows (C(340, 170), C(400, 200)), counts
// within a factor k of the largest double, and counts beyond it (inf).
TEST(IntKernCombinations, MatchesExactValuesRoundedOnce) {
  const auto rows = ReadKernelTable("intkern_combinations.csv");
  ASSERT_GT(rows.size(), 1400u);
  int finite = 0;
  for (const auto& row : rows) {
    const double expected = row[2];
    EXPECT_EQ(CountCombinations(row[0], row[1]), expected) << "C(" << row[0] << ", " << row[1] << ")";
    if (std::isfinite(expected)) ++finite;
  }
  EXPECT_GT(finite, 1000);
}

TEST(IntKernCombinations, SmallCasesAndDegenerateArguments) {
  EXPECT_EQ(CountCombinations(10, 7), 120.0);
  EXPECT_EQ(CountCombinations(170000, 2), 14449915000.0);
  EXPECT_EQ(CountCombinations(5, 0), 1.0);
  EXPECT_EQ(CountCombinations(5, 5), 1.0);
  EXPECT_EQ(CountCombinations(0, 0), 1.0);
  EXPECT_EQ(CountCombinations(7, 1), 7.0);
  EXPECT_EQ(CountCombinations(7, 6), 7.0);
  EXPECT_EQ(CountCombinations(5, -1), 0.0);
  EXPECT_EQ(CountCombinations(5, 6), 0.0);
  EXPECT_TRUE(std::isnan(CountCombinations(kNaN, 2)));
  EXPECT_TRUE(std::isnan(CountCombinations(10, kNaN)));
  EXPECT_EQ(CountCombinations(kInf, 3), kInf);
  EXPECT_EQ(CountCombinations(kInf, 0), 1.0);
  // Huge whole arguments end at once on overflow instead of counting to k.
  EXPECT_EQ(CountCombinations(1e300, 1e299), kInf);
  EXPECT_EQ(CountCombinations(170000, 85000), kInf);
}

TEST(IntKernGcd, SmallCases) {
  struct Case {
    double a, b, expected;
  };
  const Case cases[] = {
      {12, 18, 6},         {0, 7, 7},          {7, 0, 7},           {0, 0, 0},
      {12.9, 18.2, 6},     {1, 1, 1},          {17, 5, 1},          {18, 12, 6},
      {-12, 18, 6},        {12, -18, 6},       {-0.5, 4, 4},        {4294967295.0, 65535, 65535},
      // Beyond 32 bits: 2^31 and past 2^32, where truncating to 32 bits would be undefined.
      {2147483648.0, 6, 2}, {4294967296.0 * 3, 6, 6}, {1e15, 6e14, 2e14},
      // Beyond 2^53 every double is a whole number; the remainders stay exact.
      {std::ldexp(3.0, 100), std::ldexp(9.0, 90), std::ldexp(3.0, 90)},
      {std::ldexp(1.0, 1000), 12, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GreatestCommonDivisor(c.a, c.b), c.expected) << c.a << ", " << c.b;
  }
  EXPECT_TRUE(std::isnan(GreatestCommonDivisor(kInf, 6)));
  EXPECT_TRUE(std::isnan(GreatestCommonDivisor(6, kNaN)));
}

// Random whole numbers up to 2^53 against the integer gcd, including pairs with a large common
// factor and consecutive Fibonacci numbers (Euclid's slowest case).
TEST(IntKernGcd, MatchesIntegerGcdUpTo2To53) {
  std::mt19937_64 rng(7);
  const std::uint64_t limit = std::uint64_t{1} << 53;
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t a = rng() % limit;
    std::uint64_t b = rng() % limit;
    if (i % 2 == 0) {
      const std::uint64_t common = 1 + rng() % (std::uint64_t{1} << 20);
      a = a / common % (limit / common) * common;
      b = b / common % (limit / common) * common;
    }
    ASSERT_EQ(GreatestCommonDivisor(static_cast<double>(a), static_cast<double>(b)),
              static_cast<double>(std::gcd(a, b)))
        << a << ", " << b;
  }
  std::uint64_t f0 = 1, f1 = 1;
  while (f0 + f1 < limit) {
    const std::uint64_t next = f0 + f1;
    f0 = f1;
    f1 = next;
  }
  EXPECT_EQ(GreatestCommonDivisor(static_cast<double>(f1), static_cast<double>(f0)), 1.0);
}

class IntKernRandom : public ::testing::Test {
 protected:
  void SetUp() override { ResetIntKernState(); }
  void TearDown() override { ResetIntKernState(); }
};

// Every value is r / 32768 for a 15-bit r, all 32768 values come up, and the values spread evenly.
TEST_F(IntKernRandom, FifteenBitValuesInHalfOpenUnitInterval) {
  std::vector<int> seen(32768, 0);
  const int draws = 1 << 20;
  for (int i = 0; i < draws; ++i) {
    const double u = UniformRandom();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const double scaled = u * 32768.0;
    ASSERT_EQ(scaled, std::floor(scaled));
    ++seen[static_cast<int>(scaled)];
  }
  int missing = 0;
  for (int count : seen) missing += count == 0;
  EXPECT_EQ(missing, 0);
  // 16 bins of 2048 values: each should hold 65536 draws, give or take a few standard deviations.
  for (int bin = 0; bin < 16; ++bin) {
    int total = 0;
    for (int v = bin * 2048; v < (bin + 1) * 2048; ++v) total += seen[v];
    EXPECT_NEAR(total, draws / 16, 1500) << bin;
  }
}

TEST_F(IntKernRandom, ResetRepeatsTheSequenceAndSeedsChangeIt) {
  std::vector<double> first;
  for (int i = 0; i < 50; ++i) first.push_back(UniformRandom());
  ResetIntKernState();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(UniformRandom(), first[i]) << i;
  SeedUniformRandom(12345);
  int same = 0;
  for (int i = 0; i < 50; ++i) same += UniformRandom() == first[i];
  EXPECT_LT(same, 5);
  // Successive values are not stuck in a short cycle.
  ResetIntKernState();
  std::vector<double> values;
  for (int i = 0; i < 1000; ++i) values.push_back(UniformRandom());
  int repeats = 0;
  for (int i = 1; i < 1000; ++i) repeats += values[i] == values[i - 1];
  EXPECT_LT(repeats, 5);
}

}  // namespace
