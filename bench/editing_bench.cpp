// The editing commands on a started module's table: copy and paste of 10,000 cells through the
// clipboard's native data and the undo of that paste, Replace All over 100,000 cells (one undo
// step for the whole run), and deleting 1,000 rows of a full 16,384 x 26 table with its undo step.
// Each figure includes the redraw requests but not the painting (the sheet is not shown).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_module.h"
#include "core/cells.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "platform/windows.h"
#include "sheetui/clipcmds.h"
#include "sheetui/find.h"
#include "sheetui/keys.h"
#include "sheetui/rangecmds.h"
#include "sheetui/undo.h"

namespace {

TableRecord* Select(const BenchModule& module, std::int16_t kind, CellRange range) {
  SelectTable(module.window());
  TableRecord* t = tables.currentTable;
  t->selectionKind = kind;
  t->selection = range;
  t->cursorColumn = range.left;
  t->cursorRow = range.top;
  return t;
}

// 100 x 100 numbers at A1:CV100.
void FillBlock(std::int16_t rows, std::int16_t columns, double base) {
  for (std::int16_t row = 1; row <= rows; ++row) {
    for (std::int16_t column = 1; column <= columns; ++column) {
      const double value = base + row * 1000 + column;
      SetCellValue(column, row, VALUE_NUMBER, &value);
    }
  }
}

void BM_CopyPaste10000Cells(benchmark::State& state) {
  BenchModule module;
  SelectTable(module.window());
  FillBlock(100, 100, 0);
  const CellRange source{1, 1, 100, 100}, target{120, 200, 120, 200};
  for (auto _ : state) {
    Select(module, SEL_CELLS, source);
    CopyRangeToClipboard(&source, SEL_CELLS);
    CompleteCutCopy(&source, SEL_CELLS, false);
    Select(module, SEL_CELLS, target);
    CellRange redraw{};
    if (PasteRange(&target, SEL_CELLS, nullptr, false, 0, true, &redraw) == 0) state.SkipWithError("paste failed");
  }
}
BENCHMARK(BM_CopyPaste10000Cells)->Unit(benchmark::kMillisecond);

void BM_UndoPaste10000Cells(benchmark::State& state) {
  BenchModule module;
  SelectTable(module.window());
  FillBlock(100, 100, 0);
  const CellRange source{1, 1, 100, 100}, target{120, 200, 120, 200};
  Select(module, SEL_CELLS, source);
  CopyRangeToClipboard(&source, SEL_CELLS);
  for (auto _ : state) {
    state.PauseTiming();
    TableRecord* t = Select(module, SEL_CELLS, target);
    CellRange redraw{};
    PasteRange(&target, SEL_CELLS, nullptr, false, 0, true, &redraw);
    state.ResumeTiming();
    if (UndoLastStep(t->gridWindow) == 0) state.SkipWithError("undo failed");
  }
}
BENCHMARK(BM_UndoPaste10000Cells)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll100000Cells(benchmark::State& state) {
  BenchModule module;
  SelectTable(module.window());
  // 100,000 texts (26 columns x 3,847 rows, the last row partly), every tenth one a match.
  auto fill = [] {
    int n = 0;
    for (std::int16_t row = 1; n < 100000; ++row) {
      for (std::int16_t column = 1; column <= 26 && n < 100000; ++column, ++n) {
        SetCellValue(column, row, VALUE_TEXT, n % 10 == 0 ? "red apple" : "green pear");
      }
    }
  };
  SearchSettings settings;
  std::strcpy(settings.findText, "apple");
  std::strcpy(settings.replaceText, "plum");
  settings.confirmEach = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill();
    Select(module, SEL_CELLS, CellRange{1, 1, 1, 1});
    DiscardUndo();
    state.ResumeTiming();
    // The run as the confirmation's Replace All makes it: one step, extended by each replacement.
    std::int16_t column = 0, row = 1;
    ReplaceInCell(1, 1, settings, UNDO_REPLACE_ALL);
    while (FindNextMatch(&column, &row, 27, 3848, settings, true) != 0) {
      ReplaceInCell(column, row, settings, UNDO_REPLACE_ALL);
    }
    MoveCursorToCell(column, row);
  }
}
BENCHMARK(BM_ReplaceAll100000Cells)->Unit(benchmark::kMillisecond);

// The run of the Find and Replace dialog's Replace All without confirmation: every match replaced
// as its own undo step (only the last one stays undoable), from the cursor.
void BM_ReplaceRun100000Cells(benchmark::State& state) {
  BenchModule module;
  SelectTable(module.window());
  SearchSettings settings;
  std::strcpy(settings.findText, "apple");
  std::strcpy(settings.replaceText, "plum");
  settings.confirmEach = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int n = 0;
    for (std::int16_t row = 1; n < 100000; ++row) {
      for (std::int16_t column = 1; column <= 26 && n < 100000; ++column, ++n) {
        SetCellValue(column, row, VALUE_TEXT, n % 10 == 0 ? "red apple" : "green pear");
      }
    }
    Select(module, SEL_CELLS, CellRange{1, 1, 1, 1});
    state.ResumeTiming();
    if (RunReplace(settings, IDC_REPLACE_ALL) == 0) state.SkipWithError("replace failed");
  }
}
BENCHMARK(BM_ReplaceRun100000Cells)->Unit(benchmark::kMillisecond);

void BM_Delete1000RowsOfAFullTable(benchmark::State& state) {
  BenchModule module;
  for (auto _ : state) {
    state.PauseTiming();
    module.FillNumbers();
    Select(module, SEL_ROWS, CellRange{1, 5000, 256, 5999});
    state.ResumeTiming();
    DeleteRowsOrColumns();
  }
}
BENCHMARK(BM_Delete1000RowsOfAFullTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
