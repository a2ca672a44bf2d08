// Timings of the numeric dispatchers: a few ordinary calls, and the calls whose work used to grow
// with their arguments (CRITBINOM with n^2 terms, NEGBINOMDIST and POISSON through factorials,
// Bessel K through n levels of its recurrence), which now take a bounded time.
#include <benchmark/benchmark.h>

#include "formula/dispatch.h"
#include "formula/distrib.h"

namespace {

void BM_Unary(benchmark::State& state, Opcode opcode, double a) {
  for (auto _ : state) {
    double v = a;
    benchmark::DoNotOptimize(EvalUnaryFunction(v, opcode));
    benchmark::DoNotOptimize(v);
  }
}
void BM_Binary(benchmark::State& state, Opcode opcode, double a, double b) {
  for (auto _ : state) {
    double v = b;
    benchmark::DoNotOptimize(EvalBinaryFunction(v, a, opcode, false));
    benchmark::DoNotOptimize(v);
  }
}
void BM_Ternary(benchmark::State& state, Opcode opcode, double a, double b, double c) {
  for (auto _ : state) {
    double v = a;
    benchmark::DoNotOptimize(EvalTernaryFunction(v, b, c, opcode));
    benchmark::DoNotOptimize(v);
  }
}
void BM_BesselKKernel(benchmark::State& state, double x, double n) {
  for (auto _ : state) benchmark::DoNotOptimize(BesselK(x, n));
}

BENCHMARK_CAPTURE(BM_Unary, Sin, OP_SIN, 0.7);
BENCHMARK_CAPTURE(BM_Unary, Asinh, OP_ASINH, -1e200);
BENCHMARK_CAPTURE(BM_Unary, NormSInv, OP_NORMAL_STD_INVERSE, 0.975);
BENCHMARK_CAPTURE(BM_Binary, Power, OP_POWER, 1.5, 2.5);
BENCHMARK_CAPTURE(BM_Binary, ChiDist, OP_CHI_DIST, 30.0, 20.0);
BENCHMARK_CAPTURE(BM_Binary, ChiInv, OP_CHI_INVERSE, 0.05, 20.0);
BENCHMARK_CAPTURE(BM_Binary, Combin, OP_COMBINATIONS, 1000.0, 500.0);
BENCHMARK_CAPTURE(BM_Binary, BesselK170, OP_BESSEL_K, 3.0, 170.0);
BENCHMARK_CAPTURE(BM_Ternary, Poisson171, OP_POISSON_DIST, 171.0, 100.0, 0.0);
BENCHMARK_CAPTURE(BM_Ternary, CritBinom1e3, OP_CRITICAL_BINOMIAL, 1e3, 0.3, 0.975);
BENCHMARK_CAPTURE(BM_Ternary, CritBinom1e15, OP_CRITICAL_BINOMIAL, 1e15, 0.3, 0.975);
BENCHMARK_CAPTURE(BM_Ternary, NegBinom1e7, OP_NEGATIVE_BINOMIAL_DIST, 1e7, 1e7, 0.5);
BENCHMARK_CAPTURE(BM_Ternary, FInv, OP_F_INVERSE, 0.05, 3.0, 10.0);
BENCHMARK_CAPTURE(BM_BesselKKernel, Order1e8, 1e300, 1e8);
BENCHMARK_CAPTURE(BM_BesselKKernel, Order500, 300.0, 500.0);

}  // namespace

BENCHMARK_MAIN();
