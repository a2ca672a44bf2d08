// Timings of the coupon and bond kernels (Boost has no counterpart): one coupon-schedule value, a
// bond price, and a bond yield (the Newton search) for short and long bonds.
#include <benchmark/benchmark.h>

#include "formula/coupon.h"

namespace {

constexpr double SETTLEMENT = 34773;  // 15 March 1995
constexpr double SHORT_MATURITY = 36845, LONG_MATURITY = 47070;  // 15 November 2000, 2028

void BM_CouponSchedule(benchmark::State& state) {
  std::uint16_t r = 0;
  for (auto _ : state) {
    CouponSchedule(CPN_DAYS_TO_NEXT, SETTLEMENT, SHORT_MATURITY, 2, 0, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CouponSchedule);

void BM_BondPrice(benchmark::State& state) {
  const double maturity = state.range(0) == 0 ? SHORT_MATURITY : LONG_MATURITY;
  double r = 0;
  for (auto _ : state) {
    BondPriceOrYield(SETTLEMENT, maturity, 0.06, 0.05, 100, 2, 0, CPN_BOND_PRICE, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BondPrice)->Arg(0)->Arg(1);

void BM_BondYield(benchmark::State& state) {
  const double maturity = state.range(0) == 0 ? SHORT_MATURITY : LONG_MATURITY;
  double price = 0, r = 0;
  BondPriceOrYield(SETTLEMENT, maturity, 0.06, 0.01, 100, 2, 0, CPN_BOND_PRICE, &price);
  for (auto _ : state) {
    BondPriceOrYield(SETTLEMENT, maturity, 0.06, price, 100, 2, 0, CPN_BOND_YIELD, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BondYield)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
