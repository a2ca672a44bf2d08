// Timings of the array statistics kernels beside Boost on the same inputs: the sort beside
// boost::sort::pdqsort (and std::sort), the median beside boost::math::statistics::median, the
// Welch t test beside the same test built from Boost's moments and Student's t distribution.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/statistics/univariate_statistics.hpp>
#include <boost/sort/pdqsort/pdqsort.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "formula/arraystat.h"

namespace {

// The seed is fixed, so equal arguments give equal values: both benchmarks of a pair can build
// their input apart and still time the same numbers.
std::vector<double> Sample(std::size_t n, double shift, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal(shift, 1);
  std::vector<double> v(n);
  for (double& x : v) x = normal(gen);
  return v;
}

// The sorts run over 64 different samples in turn: on one sample copied again each time the branch
// predictor learns the comparisons and flatters the sorts that branch on them.
constexpr std::size_t kSortSamples = 64;

std::vector<std::vector<double>> SortSamples(std::size_t n) {
  std::vector<std::vector<double>> samples;
  // Seeds 100 to 163, one per sample, so no two samples share a generator state.
  for (std::size_t k = 0; k < kSortSamples; ++k) samples.push_back(Sample(n, 0, static_cast<unsigned>(100 + k)));
  return samples;
}

// The kernels and the library sorts work in place, so each pass first copies an unsorted sample
// into v. That copy is timed too and adds the same cost to every sort compared. After the first
// pass v has its capacity, and the copies allocate nothing.
template <class Sort>
void RunSort(benchmark::State& state, Sort sort) {
  const auto samples = SortSamples(static_cast<std::size_t>(state.range(0)));
  std::vector<double> v;
  std::size_t k = 0;
  for (auto _ : state) {
    // The index wraps: pass 64 takes sample 0 again.
    v = samples[k++ % kSortSamples];
    sort(v);
    benchmark::DoNotOptimize(v.data());
  }
}

void BM_SortDoubles(benchmark::State& state) {
  // The count is passed in 16 bits, so an Arg above 65535 would wrap and sort only part of the
  // vector; the largest one used, 40000, fits.
  RunSort(state, [](std::vector<double>& v) { SortDoubles(v.data(), static_cast<std::uint16_t>(v.size())); });
}
void BM_QuickSortDoubles(benchmark::State& state) {  // the quicksort that SortDoubles falls back on
  RunSort(state, [](std::vector<double>& v) { SortDoublesByQuicksort(v.data(), static_cast<std::uint16_t>(v.size())); });
}
void BM_BoostPdqsort(benchmark::State& state) {
  RunSort(state, [](std::vector<double>& v) { boost::sort::pdqsort(v.begin(), v.end()); });
}
void BM_StdSort(benchmark::State& state) {
  RunSort(state, [](std::vector<double>& v) { std::sort(v.begin(), v.end()); });
}
BENCHMARK(BM_SortDoubles)->Arg(8)->Arg(16)->Arg(100)->Arg(4000)->Arg(40000);
BENCHMARK(BM_QuickSortDoubles)->Arg(8)->Arg(16)->Arg(100)->Arg(4000)->Arg(40000);
BENCHMARK(BM_BoostPdqsort)->Arg(8)->Arg(16)->Arg(100)->Arg(4000)->Arg(40000);
BENCHMARK(BM_StdSort)->Arg(8)->Arg(16)->Arg(100)->Arg(4000)->Arg(40000);

void BM_Median(benchmark::State& state) {
  const auto data = Sample(static_cast<std::size_t>(state.range(0)), 0, 2);
  std::vector<double> v;
  for (auto _ : state) {
    // Boost's median reorders its range and MedianOfArray gets a writable pointer, so both
    // benchmarks restore the drawn order before each call.
    v = data;
    benchmark::DoNotOptimize(MedianOfArray(v.data(), static_cast<std::uint16_t>(v.size())));
  }
}
void BM_BoostMedian(benchmark::State& state) {
  const auto data = Sample(static_cast<std::size_t>(state.range(0)), 0, 2);
  std::vector<double> v;
  for (auto _ : state) {
    v = data;
    benchmark::DoNotOptimize(boost::math::statistics::median(v));
  }
}
BENCHMARK(BM_Median)->Arg(100)->Arg(4000);
BENCHMARK(BM_BoostMedian)->Arg(100)->Arg(4000);

void BM_WelchTTest(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto data = Sample(n, 0, 3);
  const auto second = Sample(n, 0.3, 4);
  // StudentTTest takes one array with the two samples back to back: the first n values, then the
  // second n.
  data.insert(data.end(), second.begin(), second.end());
  std::vector<double> v;
  for (auto _ : state) {
    v = data;
    StudentTTest(v.data(), static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(n), 2, 3);
    // The result is read from v[0], over the input, which is why v is filled again on each pass.
    benchmark::DoNotOptimize(v[0]);
  }
}
void BM_BoostWelchTTest(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto a = Sample(n, 0, 3), b = Sample(n, 0.3, 4);
  for (auto _ : state) {
    const auto [ma, va] = boost::math::statistics::mean_and_sample_variance(a);
    const auto [mb, vb] = boost::math::statistics::mean_and_sample_variance(b);
    const double g1 = va / static_cast<double>(n), g2 = vb / static_cast<double>(n);
    const double t = std::fabs(ma - mb) / std::sqrt(g1 + g2);
    // The Welch-Satterthwaite degrees of freedom, in general not a whole number. With n = 30 and
    // g1 = g2 = g it is 4g² / (2g² / 29) = 58, the 2(n - 1) of the pooled test. n must be at least
    // 2.
    const double df = (g1 + g2) * (g1 + g2) / (g1 * g1 / static_cast<double>(n - 1) + g2 * g2 / static_cast<double>(n - 1));
    // The complement computes the upper tail directly, without the digits that 1 - cdf loses when
    // the tail is small. As t is not negative, twice that tail is the two-sided probability.
    benchmark::DoNotOptimize(2 * boost::math::cdf(boost::math::complement(boost::math::students_t(df), t)));
  }
}
BENCHMARK(BM_WelchTTest)->Arg(30)->Arg(1000);
BENCHMARK(BM_BoostWelchTTest)->Arg(30)->Arg(1000);

void BM_Determinant(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto data = Sample(n * n, 0, 5);
  std::vector<double> m;
  for (auto _ : state) {
    // Determinant gets a writable pointer, so each pass starts from a fresh copy of the n x n
    // values.
    m = data;
    benchmark::DoNotOptimize(Determinant(m.data(), static_cast<std::int16_t>(n)));
  }
}
BENCHMARK(BM_Determinant)->Arg(4)->Arg(30)->Arg(90);

}  // namespace

BENCHMARK_MAIN();
