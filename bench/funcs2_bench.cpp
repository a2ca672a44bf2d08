// The financial functions and the order statistics evaluated as formulas in standalone mode: NPV
// and IRR over 1,000 flows in a range, PRICE of a bond with 100 coupons, MEDIAN, PERCENTILE and
// LARGE over 10,000 shuffled values in a range.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "bench/bench_table.h"
#include "core/cells.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/code.h"
#include "formula/compiler.h"
#include "formula/evaluator.h"
#include "formula/finance.h"
#include "formula/keywords.h"
#include "formula/orderstats.h"

namespace {

// Test data for all six formulas. The constructor also registers the financial and order
// functions, so a Sheet has to exist before any of these formulas is compiled.
struct Sheet : BenchTable {
  Sheet() : BenchTable(true) {
    InstallFinancialFunctions();
    InstallOrderFunctions();
    // A1:A1000: -100,000 then 999 flows of 150 (IRR about 0.15 %)
    for (int row = 1; row <= 1000; ++row) {
      // One outflow followed by inflows gives a single sign change, so IRR has one positive root:
      // 999 x 150 = 149,850 comes back for 100,000 paid.
      double v = row == 1 ? -100000.0 : 150.0;
      SetCellValue(1, static_cast<std::int16_t>(row), VALUE_NUMBER, &v);
    }
    // B1:B10000: 0..9,999 shuffled
    std::vector<double> values(10000);
    std::iota(values.begin(), values.end(), 0.0);
    // The fixed seed repeats the same order on every run, so timings stay comparable.
    std::shuffle(values.begin(), values.end(), std::mt19937(3));
    for (int row = 1; row <= 10000; ++row)
      SetCellValue(2, static_cast<std::int16_t>(row), VALUE_NUMBER, &values[static_cast<std::size_t>(row - 1)]);
  }
};

void RunFormula(benchmark::State& state, const char* formula) {
  // Built on the first call and shared by later benchmarks; the fill happens before the timed
  // loop.
  static Sheet sheet;
  std::uint8_t record[MAX_FORMULA_RECORD] = {};
  // Compiled once outside the loop, so only evaluation is timed. Without a valid record there is
  // nothing to evaluate, hence the early return.
  if (CompileFormulaCode(formula, record, MAX_FORMULA_RECORD) != CE_NONE) {
    state.SkipWithError("does not compile");
    return;
  }
  char buffer[400];
  int status = 0;
  for (auto _ : state) {
    status = EvaluateFormulaAt(buffer, sizeof buffer, record, 30, 300);
    benchmark::DoNotOptimize(buffer);
  }
  // Each pass overwrites the status, so this checks the last evaluation.
  if (status != 0) state.SkipWithError("evaluation failed");
}

void BM_Npv1000(benchmark::State& s) { RunFormula(s, "NPV(0.01,A1:A1000)"); }
void BM_Irr1000(benchmark::State& s) { RunFormula(s, "IRR(A1:A1000)"); }
// Maturity lies 9,131 days after settlement, about 25 years; at 4 coupons a year that makes 100.
void BM_Price100Coupons(benchmark::State& s) { RunFormula(s, "PRICE(36526,45657,0.06,0.05,100,4,0)"); }
void BM_Median10000(benchmark::State& s) { RunFormula(s, "MEDIAN(B1:B10000)"); }
void BM_Percentile10000(benchmark::State& s) { RunFormula(s, "PERCENTILE(B1:B10000,0.3)"); }
// The 17th largest of 0..9,999 is 9,983.
void BM_Large10000(benchmark::State& s) { RunFormula(s, "LARGE(B1:B10000,17)"); }

BENCHMARK(BM_Npv1000);
BENCHMARK(BM_Irr1000);
BENCHMARK(BM_Price100Coupons);
BENCHMARK(BM_Median10000);
BENCHMARK(BM_Percentile10000);
BENCHMARK(BM_Large10000);

}  // namespace

BENCHMARK_MAIN();
