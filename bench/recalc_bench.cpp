// Recalculation: full passes over (a) the chain A1 = 1, A(k) = A(k-1) + 1 down to A16384, (b)
// 16,384 rows x 10 columns of arithmetic formulas over the row's cells, (c) 1,000 SUMs over
// 1,000-cell ranges; (b) also over 1,024 rows, whose
// cells stay in the processor's caches. The chain also after a change of
// A1 alone, which costs a full pass: a table keeps no dependency graph. The time per formula is
// the inverse of items_per_second. Also: clearing 1,000, 4,000 and 16,000 formula cells stored
// top-down, first row first (each leaves the list from its far end), and the first pass of a SUM
// over 8,000 formula cells stored bottom-up with the SUM above them (a formula over many cells
// still to be computed).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/cells.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/compiler.h"
#include "formula/evaluator.h"
#include "formula/funclib.h"
#include "formula/keywords.h"
#include "formula/recalc.h"

namespace {

// One table with a cell store, current for the life of the object.
class BenchTable {
 public:
  BenchTable() {
    static const bool loaded = LoadFormulaKeywords() == 1;
    if (!loaded) std::abort();
    SetQuietMode(1);
    CreateDefaultHeap();
    table_ = AllocTableRecord();
    tables.currentTable = table_;
    table_->defaultColumnWidth = DEFAULT_COLUMN_WIDTH;
    table_->defaultRowHeight = DEFAULT_ROW_HEIGHT;
    table_->autoRecalc = 1;
    CreateCellStore();
    InstallFormulaFunctions();
  }
  ~BenchTable() {
    DestroyCellStore();
    FreeTableRecord(table_);
    tables.currentTable = nullptr;
  }
  BenchTable(const BenchTable&) = delete;
  BenchTable& operator=(const BenchTable&) = delete;

  static void Number(std::int16_t column, std::int16_t row, double value) {
    if (SetCellValue(column, row, VALUE_NUMBER, &value) == 0) std::abort();
  }
  static void Formula(std::int16_t column, std::int16_t row, const std::string& text) {
    std::uint8_t record[MAX_FORMULA_RECORD];
    if (CompileFormulaCode(text.c_str(), record, sizeof record) != CE_NONE) std::abort();
    if (SetCellValue(column, row, VALUE_FORMULA, record) == 0) std::abort();
  }
  static std::string Ref(int column, int row) {
    std::string ref(1, static_cast<char>('A' + column - 1));
    return ref + std::to_string(row);
  }

 private:
  TableRecord* table_ = nullptr;
};

constexpr int ROWS = 16384;

void StoreChain() {
  BenchTable::Number(1, 1, 1);
  // Top-down, as a load stores it: the first pass puts the list into computation order.
  for (int row = 2; row <= ROWS; ++row) BenchTable::Formula(1, static_cast<std::int16_t>(row), "A" + std::to_string(row - 1) + "+1");
}

void BM_RecalcChain(benchmark::State& state) {
  BenchTable table;
  StoreChain();
  RecalcTable();
  for (auto _ : state) benchmark::DoNotOptimize(RecalcTable());
  state.SetItemsProcessed(state.iterations() * (ROWS - 1));
  state.counters["deferrals"] = static_cast<double>(recalcStats.deferrals);
}

void BM_RecalcChainAfterChangeOfA1(benchmark::State& state) {
  BenchTable table;
  StoreChain();
  RecalcTable();
  double a1 = 1;
  for (auto _ : state) {
    a1 += 1;
    BenchTable::Number(1, 1, a1);
    benchmark::DoNotOptimize(RecalcTable());
  }
  state.SetItemsProcessed(state.iterations() * (ROWS - 1));
}

void BM_RecalcFirstPassOfChainStoredTopDown(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      BenchTable table;
      StoreChain();
      state.ResumeTiming();
      benchmark::DoNotOptimize(RecalcTable());
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (ROWS - 1));
}

// state.range(0) rows: all 16,384, and 1,024 (whose cells stay in the caches) for comparison.
void BM_RecalcRowArithmetic(benchmark::State& state) {
  BenchTable table;
  constexpr int FORMULA_COLUMNS = 10;
  const auto rows = static_cast<int>(state.range(0));
  for (int row = 1; row <= rows; ++row) {
    const auto r = static_cast<std::int16_t>(row);
    BenchTable::Number(1, r, row);
    BenchTable::Number(2, r, 0.5 * row);
    const std::string a = BenchTable::Ref(1, row), b = BenchTable::Ref(2, row);
    for (int k = 0; k < FORMULA_COLUMNS; ++k) {
      const int column = 3 + k;
      const std::string previous = BenchTable::Ref(column - 1, row);
      BenchTable::Formula(static_cast<std::int16_t>(column), r, previous + "*1.5+" + a + "-" + b + "/4");
    }
  }
  RecalcTable();
  for (auto _ : state) benchmark::DoNotOptimize(RecalcTable());
  state.SetItemsProcessed(state.iterations() * rows * FORMULA_COLUMNS);
}

void BM_RecalcSumsOfRanges(benchmark::State& state) {
  BenchTable table;
  constexpr int SUMS = 1000;
  for (int row = 1; row <= 1000; ++row) BenchTable::Number(1, static_cast<std::int16_t>(row), row);
  for (int i = 0; i < SUMS; ++i) BenchTable::Formula(2, static_cast<std::int16_t>(i + 1), "SUM(A1:A1000)");
  RecalcTable();
  for (auto _ : state) benchmark::DoNotOptimize(RecalcTable());
  state.SetItemsProcessed(state.iterations() * SUMS);
  state.counters["cells_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * SUMS * 1000, benchmark::Counter::kIsRate);
}

// state.range(0) formula cells B1.. = A1+1, stored top-down, then cleared top-down.
void BM_ClearFormulaCells(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    {
      BenchTable table;
      BenchTable::Number(1, 1, 1);
      for (int row = 1; row <= n; ++row) BenchTable::Formula(2, static_cast<std::int16_t>(row), "A1+1");
      state.ResumeTiming();
      for (int row = 1; row <= n; ++row) {
        if (SetCellValue(2, static_cast<std::int16_t>(row), VALUE_EMPTY, nullptr) == 0) std::abort();
      }
      state.PauseTiming();
      if (CountRecalcList() != 0) std::abort();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_RecalcSumOverFormulasStoredBottomUp(benchmark::State& state) {
  constexpr int CELLS = 8000;
  for (auto _ : state) {
    state.PauseTiming();
    {
      BenchTable table;
      BenchTable::Number(3, 1, 1);
      for (int row = CELLS; row >= 1; --row) BenchTable::Formula(1, static_cast<std::int16_t>(row), "C1+1");
      BenchTable::Formula(2, 1, "SUM(A1:A" + std::to_string(CELLS) + ")");
      state.ResumeTiming();
      benchmark::DoNotOptimize(RecalcTable());
      state.PauseTiming();
      state.counters["deferrals"] = static_cast<double>(recalcStats.deferrals);
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * CELLS);
}

BENCHMARK(BM_RecalcChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalcChainAfterChangeOfA1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalcFirstPassOfChainStoredTopDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalcRowArithmetic)->Arg(ROWS)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalcSumsOfRanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearFormulaCells)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalcSumOverFormulasStoredBottomUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
