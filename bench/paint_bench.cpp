// The sheet painter on the screen device: a full repaint of a 40 x 20 visible range of numbers and
// texts, and a scroll by one row with the repaint of the row it uncovers. The counter
// gdi_objects_left is the number of GDI objects the timed loop left behind (0: none made in the
// steady state).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "module/startup.h"
#include "module/testreset.h"
#include "platform/windows.h"
#include "render/brushes.h"
#include "render/geometry.h"
#include "render/headings.h"
#include "render/painter.h"

namespace {

// A started module with one table of known content, shared by both painting benchmarks. The
// constructor brings up the host frame, the module and the table in that order, and the destructor
// takes them down in reverse. Paint draws through a DC of its own, so a benchmark decides when and
// how much is painted, without waiting for WM_PAINT.
struct Sheet {
  HWND frame = 0, tableWindow = 0, grid = 0;
  TableRecord* table = nullptr;
  std::string folder;

  Sheet() {
    ResetModuleForTests();
    ResetRenderingForTests();
    SetQuietMode(1);
    // The settings go to a folder of the benchmark's own under the temporary directory, which the
    // destructor removes.
    folder = (std::filesystem::temp_directory_path() / "qmx-paint-bench").string();
    std::filesystem::create_directories(folder);
    SetSettingsFolder(folder.c_str());
    const HINSTANCE host = CreateModuleInstance("PLEXGRPH", nullptr);
    frame = CreateHostFrame(host, "Chart");
    MoveWindow(frame, 0, 0, 1024, 600, TRUE);
    ShowWindow(frame, SW_SHOW);
    LIBMAIN(CreateModuleInstance("QMXSPS50", nullptr), 0, 0, "");
    HostParameterBlock block{};
    FillHostParameterBlock(&block, host);
    BRAXELINITIALIZEDLL(&block);
    tableWindow = BRAXELLOADFILE(0, 0, 1);
    MoveWindow(tableWindow, 0, 0, 1020, 560, TRUE);
    SelectTable(tableWindow);
    table = tables.currentTable;
    grid = table->gridWindow;
    MoveWindow(grid, 0, 0, 1000, 470, TRUE);
    MeasureHeadingStrips(0);
    // Column 41 gets the width too, so the first column beyond the 40 visible ones does not differ
    // from them.
    for (int c = 1; c <= 41; ++c) SetColumnWidth(static_cast<std::int16_t>(c), 345);  // 23 pixels
    for (int r = 1; r <= 40; ++r) {
      for (int c = 1; c <= 40; ++c) {
        // Columns 1, 5, 9 and so on up to 37 hold texts, which makes 10 texts and 30 numbers in
        // each row.
        if (c % 4 == 1) {
          char text[16];
          std::snprintf(text, sizeof text, "t%d.%d", r, c);
          SetCellValue(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), VALUE_TEXT, text);
        } else {
          const double value = r * 1.5 + c;
          SetCellValue(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), VALUE_NUMBER, &value);
        }
      }
    }
    // The cell area is set from the headings and cell sizes, not from the window: 40 columns of
    // 345 are 13800 logical units to the right of the row headings.
    table->cellAreaRight = static_cast<WORD>(table->rowHeaderWidth + 40 * ColumnWidth(1));
    table->cellAreaBottom = static_cast<WORD>(table->columnHeaderHeight + 20 * RowHeight(1));
    // The range starts as the single cell A1 and is handed over by pointer; the benchmarks read
    // the visible rows and columns from it afterwards.
    table->visibleRange = CellRange{1, 1, 1, 1};
    UpdateScrollBars(0, 0, &table->visibleRange, &table->hScrollMax, &table->vScrollMax);
  }
  ~Sheet() {
    // Paint resources go first, while the window and the module that used them still exist.
    FreePaintResources();
    DestroyWindow(tableWindow);
    BRAXELFREEDLL();
    DestroyHostFrame();
    ResetModuleForTests();
    // With an error code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // Paints as WM_PAINT does; with `band` (logical top and bottom) the DC is clipped to the band
  // across the window, as the update region of a scroll clips it.
  void Paint(const CellRange& clip, std::int32_t bandTop = -1, std::int32_t bandBottom = -1) const {
    const HDC dc = GetDC(grid);
    // The mapping must be set before the clipping, since IntersectClipRect reads the band in
    // logical units. A negative bandTop, the default, means no band.
    SetSheetMapping(dc);
    if (bandTop >= 0) IntersectClipRect(dc, 0, static_cast<int>(bandTop), table->cellAreaRight, static_cast<int>(bandBottom));
    const CellRange visible = table->visibleRange;
    const CellRange selection{2, 2, 2, 2};
    PaintRange(dc, &visible, &selection, 2, 2, SEL_CELLS, 0, &clip);
    ReleaseDC(grid, dc);
  }
};

void BM_FullRepaint40x20(benchmark::State& state) {
  Sheet sheet;
  // The clip covers the whole sheet, so the visible range alone limits what is painted.
  const CellRange all{1, 1, 256, 16384};
  sheet.Paint(all);  // fonts and cached brushes are made on the first paint
  ClearGdiCallRecords();
  // This second paint is the one counted, because the first also does work that later paints do
  // not repeat.
  sheet.Paint(all);
  double patPixels = 0, patCalls = 0, texts = 0, lines = 0;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op == GdiOp::PatBlt) {
      ++patCalls;
      // The arguments are used as edges, not as sizes: from 10, 20 to 33, 40 gives 23 * 20 = 460
      // pixels.
      patPixels += static_cast<double>(call.args[2] - call.args[0]) * (call.args[3] - call.args[1]);
    }
    texts += call.op == GdiOp::TextOut ? 1 : 0;
    lines += call.op == GdiOp::LineTo ? 1 : 0;
  }
  state.counters["patblt_calls"] = patCalls;
  state.counters["patblt_pixels"] = patPixels;
  state.counters["texts"] = texts;
  state.counters["lines"] = lines;
  ClearGdiCallRecords();
  // Taken after the first paints, so the cached fonts and brushes do not count as objects left
  // behind.
  const int before = CountGdiObjectsForTests();
  for (auto _ : state) {
    sheet.Paint(all);
    state.PauseTiming();
    // The record list grows with each paint, so it is emptied every round, with the clock stopped.
    ClearGdiCallRecords();
    state.ResumeTiming();
  }
  state.counters["visible_columns"] = sheet.table->visibleRange.right - sheet.table->visibleRange.left + 1;
  state.counters["visible_rows"] = sheet.table->visibleRange.bottom - sheet.table->visibleRange.top + 1;
  state.counters["gdi_objects_left"] = CountGdiObjectsForTests() - before;
}
BENCHMARK(BM_FullRepaint40x20)->Unit(benchmark::kMicrosecond);

// One row down and back up: the content moves by ScrollRows and the uncovered row is painted.
void BM_ScrollOneRow(benchmark::State& state) {
  Sheet sheet;
  TableRecord* table = sheet.table;
  const CellRange all{1, 1, 256, 16384};
  sheet.Paint(all);
  const int before = CountGdiObjectsForTests();
  bool down = true;
  for (auto _ : state) {
    const HDC dc = GetDC(sheet.grid);
    SetSheetMapping(dc);
    const std::int32_t rowHeight = RowHeight(table->visibleRange.top);
    const std::int32_t top = table->columnHeaderHeight;
    if (down) {
      // Going down, the content below the top row moves up by one row height; the other branch
      // moves it back by the same distance.
      ScrollRows(dc, sheet.grid, table->cellAreaRight, table->cellAreaBottom, top + rowHeight, top, 0);
      ++table->visibleRange.top;
    } else {
      ScrollRows(dc, sheet.grid, table->cellAreaRight, table->cellAreaBottom, top, top + rowHeight, 0);
      --table->visibleRange.top;
    }
    ReleaseDC(sheet.grid, dc);
    UpdateScrollBars(0, 0, &table->visibleRange, &table->hScrollMax, &table->vScrollMax);
    // Read only after top has changed and UpdateScrollBars has run: down uncovers the bottom row,
    // up the top row. When top goes from 2 back to 1, row 1 is painted.
    const std::int16_t uncovered = down ? table->visibleRange.bottom : table->visibleRange.top;
    const std::int32_t bandTop = RowTop(uncovered, table->visibleRange.top);
    sheet.Paint(CellRange{1, uncovered, 256, uncovered}, bandTop, bandTop + RowHeight(uncovered));
    down = !down;
    state.PauseTiming();
    // Drawing through GetDC does not clear an update region, so whatever the scroll left is
    // dropped here before the next round.
    ValidateRect(sheet.grid, nullptr);
    ClearGdiCallRecords();
    state.ResumeTiming();
  }
  state.counters["gdi_objects_left"] = CountGdiObjectsForTests() - before;
}
BENCHMARK(BM_ScrollOneRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
