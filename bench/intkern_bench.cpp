// Timings of the integer and combinatorial kernels beside their Boost counterparts on the same
// inputs: factorial, double factorial, binomial coefficient, gcd. The generator has none.
#include "formula/intkern.h"

#include <benchmark/benchmark.h>
#include <boost/integer/common_factor_rt.hpp>
#include <boost/math/special_functions/binomial.hpp>
#include <boost/math/special_functions/factorials.hpp>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

// Draws 1,024 values from 0 to limit inclusive. The fixed seed gives a kernel and its Boost
// counterpart identical inputs as long as both pass the same limit. The limit must be below the
// largest unsigned, or limit + 1 wraps to 0 and the remainder divides by zero.
std::vector<unsigned> WholeNumbers(unsigned limit) {
  std::mt19937 rng(42);
  std::vector<unsigned> values(1024);
  for (unsigned& v : values) v = rng() % (limit + 1);
  return values;
}

// Pairs n, k with the count below the double range: n up to 1000, k up to n / 2 but small enough.
std::vector<std::pair<unsigned, unsigned>> CombinationArguments(unsigned maxN) {
  std::mt19937 rng(43);
  std::vector<std::pair<unsigned, unsigned>> pairs;
  // Rejected pairs are drawn again, so exactly 1,024 come back.
  while (pairs.size() < 1024) {
    // n runs from 2 to maxN + 1: for 60, from 2 to 61.
    const unsigned n = rng() % maxN + 2;
    // By symmetry C(n, k) = C(n, n - k), so the lower half is enough. n = 7 allows k from 0 to 3.
    const unsigned k = rng() % (n / 2 + 1);
    // Leaves a margin below the double maximum of about 1.8e308. C(1001, 500), about 5.4e299,
    // still passes.
    if (boost::math::binomial_coefficient<double>(n, k) < 1e300) pairs.emplace_back(n, k);
  }
  return pairs;
}

void BM_Factorial(benchmark::State& state) {
  // 170! is the largest factorial a double can hold; 171! overflows.
  const auto values = WholeNumbers(170);
  for (auto _ : state) {
    for (unsigned n : values) benchmark::DoNotOptimize(Factorial(n));
  }
  // Counts single calls, 1,024 per iteration, so the item rate compares directly with the Boost
  // case.
  state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_Factorial);

void BM_BoostFactorial(benchmark::State& state) {
  const auto values = WholeNumbers(170);
  for (auto _ : state) {
    for (unsigned n : values) benchmark::DoNotOptimize(boost::math::factorial<double>(n));
  }
  state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_BoostFactorial);

void BM_DoubleFactorial(benchmark::State& state) {
  // 300!! is about 8.2e307 and still fits a double, while 301!! does not.
  const auto values = WholeNumbers(300);
  for (auto _ : state) {
    for (unsigned n : values) benchmark::DoNotOptimize(DoubleFactorial(n));
  }
  state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_DoubleFactorial);

void BM_BoostDoubleFactorial(benchmark::State& state) {
  const auto values = WholeNumbers(300);
  for (auto _ : state) {
    for (unsigned n : values) benchmark::DoNotOptimize(boost::math::double_factorial<double>(n));
  }
  state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_BoostDoubleFactorial);

void BM_CountCombinations(benchmark::State& state) {
  const auto pairs = CombinationArguments(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    for (const auto& [n, k] : pairs) benchmark::DoNotOptimize(CountCombinations(n, k));
  }
  state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_CountCombinations)->Arg(60)->Arg(1000);

void BM_BoostBinomialCoefficient(benchmark::State& state) {
  const auto pairs = CombinationArguments(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    for (const auto& [n, k] : pairs) benchmark::DoNotOptimize(boost::math::binomial_coefficient<double>(n, k));
  }
  state.SetItemsProcessed(state.iterations() * pairs.size());
}
// Keep these sizes equal to those of BM_CountCombinations, because the size determines the pairs
// drawn.
BENCHMARK(BM_BoostBinomialCoefficient)->Arg(60)->Arg(1000);

std::vector<std::pair<std::uint64_t, std::uint64_t>> GcdArguments() {
  std::mt19937_64 rng(44);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs(1024);
  for (auto& [a, b] : pairs) {
    // Operands below 2^32 convert to double exactly, a double being exact up to 2^53, so both gcd
    // benchmarks solve the same problems.
    a = rng() % (std::uint64_t{1} << 32);
    b = rng() % (std::uint64_t{1} << 32);
  }
  return pairs;
}

void BM_GreatestCommonDivisor(benchmark::State& state) {
  const auto pairs = GcdArguments();
  for (auto _ : state) {
    for (const auto& [a, b] : pairs) {
      // The kernel works on doubles, so the two conversions are part of its measured time; the
      // Boost case uses the integers directly.
      benchmark::DoNotOptimize(GreatestCommonDivisor(static_cast<double>(a), static_cast<double>(b)));
    }
  }
  state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_GreatestCommonDivisor);

void BM_BoostGcd(benchmark::State& state) {
  const auto pairs = GcdArguments();
  for (auto _ : state) {
    for (const auto& [a, b] : pairs) benchmark::DoNotOptimize(boost::integer::gcd(a, b));
  }
  state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_BoostGcd);

void BM_UniformRandom(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(UniformRandom());
  // One call per iteration here, so items equal iterations.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UniformRandom);

}  // namespace

BENCHMARK_MAIN();
