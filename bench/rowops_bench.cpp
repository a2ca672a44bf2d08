// Row insertion and deletion with reference adjustment on a full table: 26 columns of cells in
// each of 16,284 rows (the most that still lets 100 rows be inserted), columns A..Y numbers and
// column Z a formula over its row and the row above, every formula on the recalculation list
// (the cell store lists each formula it stores).
// Each operation is InsertRows or DeleteRows of 100 rows at row 2 followed by AdjustFormulaRefs,
// as the row commands run them; the opposite operation restores the table untimed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "bench/bench_table.h"
#include "core/cells.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/compiler.h"
#include "formula/keywords.h"
#include "formula/refadjust.h"
#include "platform/suite/suite.h"

namespace {

constexpr int ROWS = MAX_ROWS - 100;
constexpr int COLUMNS = 26;
constexpr int MOVED = 100;

class FullTable : public BenchTable {
 public:
  FullTable() : BenchTable(true) {
    std::uint8_t record[MAX_FORMULA_RECORD];
    char text[64];
    for (int row = 1; row <= ROWS; ++row) {
      for (int column = 1; column < COLUMNS; ++column) {
        const double value = row * 100.0 + column;
        SetCellValue(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), VALUE_NUMBER, &value);
      }
      std::snprintf(text, sizeof text, "SUM(A%d:Y%d)+Z%d", row, row, row > 1 ? row - 1 : 1);
      CompileFormulaCode(text, record, MAX_FORMULA_RECORD);
      SetCellValue(COLUMNS, static_cast<std::int16_t>(row), VALUE_FORMULA, record);  // listed by the store
    }
  }
  static void Insert() {
    InsertRows(2, MOVED);
    AdjustFormulaRefs(2, 1, MOVED);
  }
  static void Delete() {
    DeleteRows(2, 1 + MOVED);
    AdjustFormulaRefs(2, 1, -MOVED);
  }
};

FullTable& Table() {
  static FullTable table;
  return table;
}

void BM_InsertRows(benchmark::State& state) {
  Table();
  for (auto _ : state) {
    FullTable::Insert();
    state.PauseTiming();
    FullTable::Delete();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertRows)->Unit(benchmark::kMicrosecond);

void BM_DeleteRows(benchmark::State& state) {
  Table();
  for (auto _ : state) {
    state.PauseTiming();
    FullTable::Insert();
    state.ResumeTiming();
    FullTable::Delete();
  }
}
BENCHMARK(BM_DeleteRows)->Unit(benchmark::kMicrosecond);

// The store alone, without the references.
void BM_InsertThenDeleteRowsStoreOnly(benchmark::State& state) {
  Table();
  for (auto _ : state) {
    InsertRows(2, MOVED);
    DeleteRows(2, 1 + MOVED);
  }
}
BENCHMARK(BM_InsertThenDeleteRowsStoreOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
