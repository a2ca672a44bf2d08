// Timings of the financial kernels (Boost has no counterparts): the annuity formulas, declining
// balance depreciation, and the internal rate of return of periodic and dated flows, both on
// flows where Newton's method converges and on flows where the bracketed search takes over.
#include "formula/finkern.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct AnnuityArguments {
  double rate, periods, a, b;
  std::int16_t atStart;
};

std::vector<AnnuityArguments> Annuities() {
  std::mt19937 rng(45);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<AnnuityArguments> cases(1024);
  for (auto& c : cases) {
    c = {std::pow(10.0, -6 * unit(rng)), std::floor(1 + 480 * unit(rng)), 1e5 * unit(rng), -1e4 * unit(rng),
         static_cast<std::int16_t>(rng() % 2)};
  }
  return cases;
}

void BM_AnnuityFutureValue(benchmark::State& state) {
  const auto cases = Annuities();
  for (auto _ : state) {
    for (const auto& c : cases) benchmark::DoNotOptimize(AnnuityFutureValue(c.rate, c.periods, c.a, c.b, c.atStart));
  }
  state.SetItemsProcessed(state.iterations() * cases.size());
}
BENCHMARK(BM_AnnuityFutureValue);

void BM_AnnuityPayment(benchmark::State& state) {
  const auto cases = Annuities();
  for (auto _ : state) {
    for (const auto& c : cases) benchmark::DoNotOptimize(AnnuityPayment(c.rate, c.periods, c.a, c.b, c.atStart));
  }
  state.SetItemsProcessed(state.iterations() * cases.size());
}
BENCHMARK(BM_AnnuityPayment);

void BM_DoubleDecliningDepreciation(benchmark::State& state) {
  for (auto _ : state) {
    for (double period = 1; period <= 10; period += 0.5) {
      double result = 0;
      benchmark::DoNotOptimize(DoubleDecliningDepreciation(24000, 3000, 10, period, result));
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * 19);
}
BENCHMARK(BM_DoubleDecliningDepreciation);

// Level payments over range(0) periods at range(1) percent, solved from a guess of 10 %. At 30 %
// and more periods Newton's method ends below -100 % and the bracketed search runs.
void BM_SolveCashFlowPolynomial(benchmark::State& state) {
  const auto periods = static_cast<int>(state.range(0));
  const double target = static_cast<double>(state.range(1)) / 100;
  std::vector<double> flows(periods + 1, 100.0);
  double present = 0;
  for (int i = 1; i <= periods; ++i) present += 100 / std::pow(1 + target, i);
  flows[0] = -present;
  std::vector<double> work;
  for (auto _ : state) {
    work = flows;
    benchmark::DoNotOptimize(SolveCashFlowPolynomial(work.data(), static_cast<std::int16_t>(periods), 1.1));
  }
}
BENCHMARK(BM_SolveCashFlowPolynomial)->Args({10, 10})->Args({10, 30})->Args({60, 5})->Args({60, 30});

// range(0) dated flows over about range(0) / 3 years at range(1) percent (negative: below 0).
void BM_DatedIrr(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const double target = static_cast<double>(state.range(1)) / 100;
  std::vector<double> flows(2 * n);
  for (int i = 0; i < n; ++i) flows[i] = 36000 + 120.0 * i;
  flows[n] = -1000;
  for (int i = 1; i < n; ++i) flows[n + i] = 1000.0 / (n - 1) * std::pow(1 + target, 120.0 * i / 365);
  std::vector<double> work;
  for (auto _ : state) {
    work = flows;
    double rate = 0.1;
    benchmark::DoNotOptimize(DatedIrr(work.data(), static_cast<std::int16_t>(n), rate));
    benchmark::DoNotOptimize(rate);
  }
}
BENCHMARK(BM_DatedIrr)->Args({12, 8})->Args({12, -40})->Args({100, 8});

void BM_DatedNpv(benchmark::State& state) {
  const int n = 100;
  std::vector<double> flows(2 * n);
  for (int i = 0; i < n; ++i) flows[i] = 36000 + 30.0 * i, flows[n + i] = 100.0 - i;
  std::vector<double> work;
  for (auto _ : state) {
    work = flows;
    benchmark::DoNotOptimize(DatedNpv(work.data(), static_cast<std::int16_t>(n), 0.07));
  }
}
BENCHMARK(BM_DatedNpv);

}  // namespace

BENCHMARK_MAIN();
