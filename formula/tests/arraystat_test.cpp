// Tests of the array statistics kernels and the numeric sort: the sort against std::sort as a model,
// the order statistics, determinants and t tests against tables made by tools/oracle_arraystat.py
// (numpy and scipy; percent ranks in exact rational arithmetic).
#include "formula/arraystat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formula/tests/oracle_table.h"

namespace {

std::uint16_t Count(const std::vector<double>& v) { return static_cast<std::uint16_t>(v.size()); }
std::uint16_t UCount(const std::vector<double>& v) { return Count(v); }

// ---- sort ---------------------------------------------------------------------------------------

std::vector<double> RandomArray(std::mt19937& gen, std::size_t n, int shape) {
  std::vector<double> v(n);
  std::uniform_real_distribution<double> real(-1e3, 1e3);
  std::uniform_int_distribution<int> small(-3, 3);
  for (std::size_t i = 0; i < n; ++i) v[i] = shape == 0 ? real(gen) : small(gen);
  if (shape == 2) std::sort(v.begin(), v.end());
  if (shape == 3) std::sort(v.rbegin(), v.rend());
  return v;
}

TEST(SortDoubles, AgreesWithStdSort) {
  std::mt19937 gen(7);
  for (std::size_t n : {0, 1, 2, 3, 6, 7, 8, 9, 15, 16, 17, 31, 64, 100, 257, 1000, 4095}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<double> v = RandomArray(gen, n, shape), model = v;
      SortDoubles(v.data(), Count(v));
      std::sort(model.begin(), model.end());
      EXPECT_EQ(v, model) << n << " shape " << shape;
    }
  }
}

TEST(SortDoubles, OrganPipeAndShortCounts) {
  std::vector<double> v;
  for (int i = 0; i < 500; ++i) v.push_back(i < 250 ? i : 500 - i);
  std::vector<double> model = v;
  SortDoubles(v.data(), Count(v));
  std::sort(model.begin(), model.end());
  EXPECT_EQ(v, model);
  double two[] = {2, 1};
  SortDoubles(two, 1);
  EXPECT_EQ(two[0], 2);
  SortDoubles(two, 0);
  EXPECT_EQ(two[0], 2);
}

// Bit patterns, so that -0 and +0 and the NaNs count as different values.
std::vector<std::uint64_t> Bits(const std::vector<double>& v) {
  std::vector<std::uint64_t> bits(v.size());
  std::memcpy(bits.data(), v.data(), v.size() * sizeof(double));
  return bits;
}

// The result of the numeric sort is fully determined, the places of NaN and of -0 beside +0
// included: the fast path must give the quicksort's array bit for bit.
TEST(SortDoubles, GivesExactlyTheQuicksortsArray) {
  std::mt19937 gen(23);
  std::uniform_int_distribution<int> pick(0, 9);
  for (std::size_t n : {2, 7, 8, 9, 30, 100, 1000, 5000}) {
    for (int mix = 0; mix < 4; ++mix) {
      for (int round = 0; round < 8; ++round) {
        std::vector<double> v(n);
        for (double& x : v) {
          const int k = pick(gen);
          x = k < 5 ? static_cast<double>(pick(gen)) - 4 : k < 8 ? std::ldexp(static_cast<double>(gen()), -20) : 0.0;
          if (k == 9 && mix >= 1) x = -0.0;  // mix 1: both zeros
          if (k == 8 && mix >= 2 && pick(gen) < 3) x = kNaN;
          if (mix == 3 && k == 0) x = -kNaN;
        }
        std::vector<double> model = v;
        SortDoubles(v.data(), Count(v));
        SortDoublesByQuicksort(model.data(), Count(model));
        EXPECT_EQ(Bits(v), Bits(model)) << n << " mix " << mix;
      }
    }
  }
}

// The patterns that break naive quicksorts, up to the largest count: equal runs, two values,
// sorted, reversed, sawtooth and organ pipe; each against std::sort, bit for bit.
TEST(SortDoubles, PatternsUpToTheLargestCount) {
  std::mt19937 gen(31);
  for (std::size_t n : {16u, 25u, 129u, 1000u, 65535u}) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      std::vector<double> v(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        v[i] = pattern == 0 ? 1.5 : pattern == 1 ? static_cast<double>(gen() % 2) : pattern == 2 ? x
             : pattern == 3 ? -x : pattern == 4 ? static_cast<double>(i % 17) : std::fmin(x, static_cast<double>(n) - x);
      }
      std::vector<double> model = v;
      SortDoubles(v.data(), Count(v));
      std::sort(model.begin(), model.end());
      EXPECT_EQ(Bits(v), Bits(model)) << n << " pattern " << pattern;
    }
  }
}

// From 32,768 values on the count was read as negative and the sort skipped.
TEST(OrderStatistics, CountsAbove32767) {
  std::mt19937 gen(5);
  for (std::size_t n : {40000u, 65535u}) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i);
    std::shuffle(values.begin(), values.end(), gen);
    const double last = static_cast<double>(n - 1);
    std::vector<double> v = values;
    EXPECT_EQ(MedianOfArray(v.data(), UCount(v)), last / 2) << n;
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
    v = values;
    EXPECT_EQ(PercentileOfArray(v.data(), 0.25, UCount(v)), last * 0.25) << n;
    v = values;
    EXPECT_EQ(TrimmedMeanOfArray(v.data(), 0.5, UCount(v)), last / 2) << n;
    v = values;
    v[0] = v[1];  // one value twice: the mode
    const double twice = v[1];
    EXPECT_EQ(ModeOfArray(v.data(), UCount(v)), 1) << n;
    EXPECT_EQ(v[0], twice) << n;
    v = values;
    ASSERT_EQ(PercentRankOfArray(v.data(), last / 2, UCount(v), 3), 1) << n;
    EXPECT_EQ(v[0], 0.5) << n;
  }
}

// Elements of odd and even widths: a 16-bit key followed by a tag that must travel with it.
template <int Width>
struct Record {
  unsigned char bytes[Width];
};

template <int Width>
int CompareRecordKeys(const void* a, const void* b) {
  std::int16_t x, y;
  std::memcpy(&x, a, 2);
  std::memcpy(&y, b, 2);
  return x < y ? -1 : x > y ? 1 : 0;
}

template <int Width>
void CheckRecordSort(std::mt19937& gen, std::size_t n) {
  std::vector<Record<Width>> records(n);
  std::uniform_int_distribution<int> key(-50, 50);
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::int16_t>(key(gen));
    std::memcpy(records[i].bytes, &k, 2);
    for (int b = 2; b < Width; ++b) records[i].bytes[b] = static_cast<unsigned char>(k * 7 + b);
  }
  QuickSortElements(records.data(), static_cast<std::uint16_t>(n), Width, CompareRecordKeys<Width>);
  for (std::size_t i = 0; i < n; ++i) {
    std::int16_t k;
    std::memcpy(&k, records[i].bytes, 2);
    if (i > 0) {
      EXPECT_LE(CompareRecordKeys<Width>(records[i - 1].bytes, records[i].bytes), 0) << Width;
    }
    for (int b = 2; b < Width; ++b) EXPECT_EQ(records[i].bytes[b], static_cast<unsigned char>(k * 7 + b)) << Width;
  }
}

TEST(QuickSortElements, SortsOddAndEvenWidths) {
  std::mt19937 gen(11);
  for (std::size_t n : {0, 5, 8, 40, 333}) {
    CheckRecordSort<2>(gen, n);
    CheckRecordSort<3>(gen, n);
    CheckRecordSort<6>(gen, n);
    CheckRecordSort<7>(gen, n);
  }
}

// Counts comparisons and notes whether any compared two elements that are not neighbours.
struct CompareLog {
  int calls;
  bool farApart;
  const double* base;
};
CompareLog compareLog;

int LoggedCompare(const void* a, const void* b) {
  ++compareLog.calls;
  const auto i = static_cast<const double*>(a) - compareLog.base, j = static_cast<const double*>(b) - compareLog.base;
  if (std::abs(i - j) > 1) compareLog.farApart = true;
  return CompareDoubles(static_cast<const double*>(a), static_cast<const double*>(b));
}

TEST(QuickSortElements, ShortRangesUseInsertionOnly) {
  // Seven sorted elements: insertion compares each neighbour pair once.
  double seven[] = {1, 2, 3, 4, 5, 6, 7};
  compareLog = {0, false, seven};
  QuickSortElements(seven, 7, 8, LoggedCompare);
  EXPECT_EQ(compareLog.calls, 6);
  EXPECT_FALSE(compareLog.farApart);
  // Eight: one partition (median of three over the ends) before insertion.
  double eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  compareLog = {0, false, eight};
  QuickSortElements(eight, 8, 8, LoggedCompare);
  EXPECT_TRUE(compareLog.farApart);
  EXPECT_TRUE(std::is_sorted(std::begin(eight), std::end(eight)));
}

TEST(SortDoubles, NaNDoesNotBreakTheSort) {
  // NaN compares equal to everything; the sort must stay in bounds and keep every value.
  // The partitions carry the three NaNs to the front here; the numbers follow in order.
  std::vector<double> v = {3, kNaN, 1, 2, kNaN, 9, 8, 7, 6, 5, 4, kNaN, 0};
  SortDoubles(v.data(), Count(v));
  ASSERT_EQ(v.size(), 13u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(v[i])) << i;
  for (std::size_t i = 3; i < 13; ++i) EXPECT_EQ(v[i], static_cast<double>(i - 3)) << i;
}

// ---- order statistics ---------------------------------------------------------------------------

// Columns of arraystat_order.csv.
enum OrderColumn : std::size_t {
  O_COUNT, O_P, O_FRACTION, O_RANK_X, O_RANK_DIGITS, O_MEDIAN, O_PERCENTILE, O_TRIMMED, O_MODE, O_MODE_REPEATS,
  O_RANK_OK, O_RANK, O_VALUES
};

// Median and percentile match numpy to a few ulps of the largest value (numpy interpolates in a
// different order); the trimmed mean to the summation error of up to a thousand values.
TEST(OrderStatistics, MatchOracleTable) {
  const auto rows = ReadKernelTable("arraystat_order.csv");
  ASSERT_GT(rows.size(), 100u);
  for (const auto& r : rows) {
    const std::vector<double> data(r.begin() + O_VALUES, r.end());
    ASSERT_EQ(data.size(), static_cast<std::size_t>(r[O_COUNT]));
    std::vector<double> sorted = data;
    std::sort(sorted.begin(), sorted.end());
    double scale = 0;
    for (double x : data) scale = std::max(scale, std::fabs(x));
    const std::string what = "n " + std::to_string(data.size()) + " first " + std::to_string(data[0]);

    std::vector<double> v = data;
    EXPECT_EQ(MedianOfArray(v.data(), UCount(v)), r[O_MEDIAN]) << what;
    EXPECT_EQ(v, sorted) << what;
    v = data;
    EXPECT_NEAR(PercentileOfArray(v.data(), r[O_P], UCount(v)), r[O_PERCENTILE], 4e-16 * scale) << what << " p " << r[O_P];
    v = data;
    EXPECT_NEAR(TrimmedMeanOfArray(v.data(), r[O_FRACTION], UCount(v)), r[O_TRIMMED], 2e-15 * scale) << what;
    v = data;
    EXPECT_EQ(ModeOfArray(v.data(), UCount(v)), r[O_MODE_REPEATS]) << what;
    EXPECT_EQ(v[0], r[O_MODE]) << what;
    v = data;
    EXPECT_EQ(PercentRankOfArray(v.data(), r[O_RANK_X], UCount(v), r[O_RANK_DIGITS]), r[O_RANK_OK])
        << what << " x " << r[O_RANK_X];
    if (r[O_RANK_OK] != 0) {
      EXPECT_EQ(v[0], r[O_RANK]) << what << " x " << r[O_RANK_X] << " digits " << r[O_RANK_DIGITS];
    }
  }
}

TEST(OrderStatistics, WorkedCases) {
  std::vector<double> v = {3, 1, 2};
  EXPECT_EQ(MedianOfArray(v.data(), 3), 2);
  v = {4, 1, 3, 2};
  EXPECT_EQ(MedianOfArray(v.data(), 4), 2.5);
  v = {1e308, 1.5e308};
  EXPECT_EQ(MedianOfArray(v.data(), 2), 1.25e308);  // no overflow to infinity
  v = {1, 2, 2, 3, 3};
  EXPECT_EQ(ModeOfArray(v.data(), 5), 1);
  EXPECT_EQ(v[0], 3);
  v = {1, 2, 3};
  EXPECT_EQ(ModeOfArray(v.data(), 3), 0);
  EXPECT_EQ(v[0], 3);
  for (const auto& [p, expected] : {std::pair{0.5, 2.5}, {0.0, 1.0}, {1.0, 4.0}, {-0.5, 1.0}, {1.5, 4.0}, {kNaN, 1.0}}) {
    v = {4, 2, 3, 1};
    EXPECT_EQ(PercentileOfArray(v.data(), p, 4), expected) << p;
  }
  v = {1, 2, 3, 4, 100};
  EXPECT_EQ(TrimmedMeanOfArray(v.data(), 0.4, 5), 3);
  for (const double fraction : {1.0, 0.9999999999999999, 2.0}) {  // keeps at least the middle
    v = {1, 2, 3, 4};
    EXPECT_EQ(TrimmedMeanOfArray(v.data(), fraction, 4), 2.5) << fraction;
  }
  double nothing = 5;
  EXPECT_EQ(MedianOfArray(&nothing, 0), 0);
  EXPECT_EQ(ModeOfArray(&nothing, 0), 0);
  EXPECT_EQ(PercentRankOfArray(&nothing, 5, 0, 3), 0);
}

TEST(PercentRankOfArray, TruncatesToDigits) {
  struct Case {
    double x, digits;
    int ok;
    double rank;
  };
  for (const Case& c : {Case{2.5, 3, 1, 0.5}, {4, 2, 1, 1}, {2, 3, 1, 0.333}, {2, 1, 1, 0.3}, {1, 3, 1, 0},
                        {0, 3, 0, 0}, {4.5, 3, 0, 0}, {kNaN, 3, 0, 0}, {2, 309, 0, 0}, {2, kNaN, 0, 0},
                        {2, 308, 1, 1.0 / 3}, {2, 2.9, 1, 0.33}}) {
    std::vector<double> v = {4, 3, 2, 1};
    EXPECT_EQ(PercentRankOfArray(v.data(), c.x, 4, c.digits), c.ok) << c.x << " " << c.digits;
    if (c.ok != 0) {
      EXPECT_NEAR(v[0], c.rank, 1e-16) << c.x << " " << c.digits;
    }
  }
  // One value: its own rank is 1, any other value has none.
  double one = 7;
  EXPECT_EQ(PercentRankOfArray(&one, 7, 1, 3), 1);
  EXPECT_EQ(one, 1);
  one = 7;
  EXPECT_EQ(PercentRankOfArray(&one, 6, 1, 3), 0);
}

TEST(PercentRankOfArray, WholeRanksAreNotLostToRounding) {
  // 29 among 0..100 has the rank 29/100, and 29/100 * 100 is 28.999999999999996 in doubles.
  std::vector<double> v(101);
  for (int i = 0; i < 101; ++i) v[static_cast<std::size_t>(i)] = 100 - i;
  for (const int k : {29, 57, 58, 7, 100}) {
    std::vector<double> w = v;
    ASSERT_EQ(PercentRankOfArray(w.data(), k, 101, 2), 1);
    EXPECT_EQ(w[0], k / 100.0) << k;
  }
}

// ---- determinant and sum of products ------------------------------------------------------------

// The oracle's matrices are well conditioned (random, some with a strong diagonal, sizes up to 30):
// elimination with partial pivoting and numpy's LU agree to about 6e-14 relative.
TEST(Determinant, MatchesOracleTable) {
  const auto rows = ReadKernelTable("arraystat_det.csv");
  ASSERT_GT(rows.size(), 20u);
  for (const auto& r : rows) {
    const auto n = static_cast<std::size_t>(r[0]);
    std::vector<double> m(r.begin() + 2, r.end());
    ASSERT_EQ(m.size(), n * n);
    EXPECT_NEAR(Determinant(m.data(), static_cast<std::int16_t>(n)), r[1], 5e-13 * std::fabs(r[1])) << "n " << n;
  }
}

TEST(Determinant, StructuredMatrices) {
  std::vector<double> identity(16, 0);
  for (int i = 0; i < 4; ++i) identity[static_cast<std::size_t>(i * 5)] = 1;
  std::vector<double> m = identity;
  EXPECT_EQ(Determinant(m.data(), 4), 1);
  // A zero column, and the sign change of one exchange of rows.
  std::vector<double> a = {2, 0, 1, 3, 1, 0, 4, 1, 5, 0, 2, 2, 1, 0, 7, 1};
  m = a;
  EXPECT_EQ(Determinant(m.data(), 4), 0);
  std::vector<double> b = {2, 1, 1, 3, 1, 3, 4, 1, 5, 2, 2, 2, 1, 1, 7, 1};
  std::vector<double> swapped = b;
  std::swap_ranges(swapped.begin(), swapped.begin() + 4, swapped.begin() + 8);
  m = b;
  const double det = Determinant(m.data(), 4);
  m = swapped;
  EXPECT_DOUBLE_EQ(Determinant(m.data(), 4), -det);
  EXPECT_NEAR(det, 162, 1e-12);
  // 90 x 90 (the largest the evaluator passes): a lower triangular matrix with the rows reversed.
  const std::size_t n = 90;
  std::vector<double> big(n * n, 0);
  double expected = 1;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) big[(n - 1 - i) * n + j] = j == i ? 1 + 0.01 * static_cast<double>(i) : 0.5;
    expected *= 1 + 0.01 * static_cast<double>(i);
  }
  expected = -expected;  // reversing 90 rows is 45 exchanges
  EXPECT_NEAR(Determinant(big.data(), static_cast<std::int16_t>(n)), expected, 1e-12 * std::fabs(expected));
  double small[] = {5};
  EXPECT_EQ(Determinant(small, 1), 5);
  EXPECT_EQ(Determinant(small, 0), 0);
  EXPECT_EQ(Determinant(small, -3), 0);
}

TEST(SumOfProducts, ListsOfPairsAndTriples) {
  const double pairs[] = {1, 2, 3, 4, 5, 6};  // lists (1, 2, 3) and (4, 5, 6)
  EXPECT_EQ(SumOfProducts(pairs, 3, 2), 32);
  EXPECT_EQ(SumOfProducts(pairs, 2, 3), 1 * 3 * 5 + 2 * 4 * 6);
  EXPECT_EQ(SumOfProducts(pairs, 6, 1), 21);
  EXPECT_EQ(SumOfProducts(pairs, 0, 2), 0);
}

// ---- t test -------------------------------------------------------------------------------------

// Probabilities agree with the exact statistic's tail to 6.1e-14 relative (measured) for all
// three types, down to tails of 1e-60: the tail is taken directly, never as 1 - cdf, and the moments
// are formed from differences to a shift inside the data.
TEST(StudentTTest, MatchesOracleTable) {
  const auto rows = ReadKernelTable("arraystat_ttest.csv");
  ASSERT_GT(rows.size(), 100u);
  for (const auto& r : rows) {
    const auto na = static_cast<std::uint16_t>(r[2]), nb = static_cast<std::uint16_t>(r[3]);
    std::vector<double> v(r.begin() + 5, r.end());
    ASSERT_EQ(v.size(), static_cast<std::size_t>(na + nb));
    ASSERT_EQ(StudentTTest(v.data(), na, nb, r[0], r[1]), 0);
    EXPECT_NEAR(v[0], r[4], 1e-13 * r[4])
        << "tails " << r[0] << " type " << r[1] << " na " << na << " nb " << nb;
  }
}

TEST(StudentTTest, KeepsDigitsFarFromZero) {
  // Shifting both samples by 1e8 must not change the probability: the differences to a shift
  // inside the data are exact, so the result is the same to the last bit or two.
  for (const double type : {1.0, 2.0, 3.0}) {
    std::vector<double> near = {1, 2, 3, 4, 5, 2, 4, 6, 8, 11}, far = near;
    for (double& x : far) x += 1e8;
    ASSERT_EQ(StudentTTest(near.data(), 5, 5, 2, type), 0);
    ASSERT_EQ(StudentTTest(far.data(), 5, 5, 2, type), 0);
    EXPECT_NEAR(far[0], near[0], 4.4e-16 * near[0]) << type;
  }
}

TEST(StudentTTest, Statuses) {
  struct Case {
    std::vector<double> values;
    std::uint16_t na, nb;
    double tails, type;
    int status;
  };
  const std::vector<double> ab = {1, 2, 3, 4, 2, 4, 6, 9};
  const Case cases[] = {
      {{1, 2, 3, 1, 2, 3}, 3, 3, 2, 1, 3},     // identical pairs: the differences do not vary
      {{0.7, 0.7, 0.7, 0.6, 0.6, 0.6}, 3, 3, 2, 1, 3},  // constant differences of 0.1 (rounded)
      {ab, 4, 4, 0, 2, 4},                     {ab, 4, 4, 3, 2, 4},
      {ab, 4, 4, kNaN, 2, 4},                   {ab, 4, 4, 2, 4, 4},
      {ab, 4, 4, 2, 0, 4},                     {ab, 4, 4, 2, kNaN, 4},
      {ab, 4, 4, 2, 1e9, 4},                   {ab, 3, 5, 2, 1, 4},  // paired, unequal sizes
      {ab, 1, 7, 2, 2, 3},                     {ab, 6, 1, 2, 3, 3},
      {{5, 5, 5, 1, 2, 3}, 3, 3, 2, 2, 3},     {{1, 2, 3, 7, 7, 7}, 3, 3, 1, 3, 3},
      {ab, 4, 4, 2.9, 2.5, 0},                 {ab, 4, 4, 1, 3.99, 0},
  };
  for (const Case& c : cases) {
    std::vector<double> v = c.values;
    EXPECT_EQ(StudentTTest(v.data(), c.na, c.nb, c.tails, c.type), c.status)
        << c.na << " " << c.nb << " tails " << c.tails << " type " << c.type;
  }
  // Equal means: the probability is a half per tail.
  std::vector<double> v = {1, 2, 3, 3, 2, 1};
  ASSERT_EQ(StudentTTest(v.data(), 3, 3, 2, 2), 0);
  EXPECT_DOUBLE_EQ(v[0], 1);
}

}  // namespace
