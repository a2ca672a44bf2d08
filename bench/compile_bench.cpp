// The formula compiler: 100,000 compilations of a short formula, of a function call with a range,
// of a 30-character formula with two function calls and of a mixed set of typical formulas, into one record buffer. The time per formula is the
// inverse of items_per_second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "formula/compiler.h"
#include "formula/keywords.h"

namespace {

constexpr int FORMULAS = 100000;

void LoadKeywordsOnce() {
  static const bool loaded = LoadFormulaKeywords() == 1;
  if (!loaded) std::abort();
}

void CompileRepeatedly(benchmark::State& state, const char* const* texts, int count) {
  LoadKeywordsOnce();
  std::uint8_t record[MAX_FORMULA_RECORD];
  for (auto _ : state) {
    for (int i = 0; i < FORMULAS; ++i) {
      const CompileError error = CompileFormulaCode(texts[i % count], record, MAX_FORMULA_RECORD);
      benchmark::DoNotOptimize(error);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetItemsProcessed(state.iterations() * FORMULAS);
}

const char* const SHORT[] = {"A1*2+1"};
const char* const CALL[] = {"SUM(A1:B20,C5)"};
const char* const TWO_CALLS[] = {"IF(A1>B2,ROUND(C3*1.5,2),D4-7)"};
const char* const MIXED[] = {
    "A1*2+1", "SUM(A1:A100)", "IF(B2>0,B2/C2,0)", "VLOOKUP(D4,$F$1:$G$50,2)", "ROUND(AVERAGE(A1:A10),2)",
    "(A1+B1)*C1-D1/2", "NPV(0.08,B2:B12)+B1", "\"Total: \"+FIXED(E9)", "MAX(A1:A9)-MIN(A1:A9)", "PMT(0.05/12,360,200000)",
};

void BM_CompileShortFormula(benchmark::State& state) { CompileRepeatedly(state, SHORT, 1); }
void BM_CompileSumOfRange(benchmark::State& state) { CompileRepeatedly(state, CALL, 1); }
void BM_CompileTwoCalls(benchmark::State& state) { CompileRepeatedly(state, TWO_CALLS, 1); }
void BM_CompileMixedFormulas(benchmark::State& state) { CompileRepeatedly(state, MIXED, 10); }

BENCHMARK(BM_CompileShortFormula)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileSumOfRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileTwoCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMixedFormulas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
