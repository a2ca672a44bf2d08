// Pagination and printing on a 72-dpi PDF printer of 8.5 x 11 inches (printable 8 x 10.5):
// CountPrintPages over 20 columns x 100 rows of 1160 x 320 twips (12 pages with a manual break at
// row 5) and over the whole sheet with its last cell used (256 x 16,384), and printing 100 PDF
// pages of cell references; a page change of the preview at actual size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/pagesetup.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "module/startup.h"
#include "module/testreset.h"
#include "platform/windows.h"
#include "render/brushes.h"
#include "render/headings.h"
#include "render/painter.h"
#include "render/pagination.h"
#include "render/preview.h"
#include "render/printing.h"

namespace {

// A started module with a configured PDF printer and one table with a manual page break, shared by
// the benchmarks below, which each choose their own print area. The printer is set up before the
// module starts, and the destructor takes everything down in reverse and removes the output.
struct PrintSheet {
  HWND frame = 0, tableWindow = 0;
  TableRecord* table = nullptr;
  std::string folder;

  PrintSheet() {
    ResetModuleForTests();
    ResetRenderingForTests();
    SetQuietMode(1);
    folder = (std::filesystem::temp_directory_path() / "qmx-print-bench").string();
    // Output left by an interrupted run is deleted before the folders are made again.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/OUT");
    SetSettingsFolder(folder.c_str());
    // Drive C is mapped to the temporary folder, so the printer's C:\OUT is the OUT folder made
    // above.
    SetDriveRoot('C', folder.c_str());
    PrinterConfig config;
    // At 72 dpi one unit is 1/72 inch: 612 / 72 = 8.5 and 576 / 72 = 8. The offset of 18 centers
    // the printable area, as (612 - 576) / 2 = 18 and (792 - 756) / 2 = 18.
    config.dpiX = config.dpiY = 72;
    config.pageWidth = 612;
    config.pageHeight = 792;
    config.offsetX = config.offsetY = 18;
    config.printableWidth = 576;
    config.printableHeight = 756;
    config.bitsPixel = 32;
    config.faces = {};
    config.pdfFolder = "C:\\OUT";
    ConfigurePrinter("Paper", config);
    // This entry names the default printer, and its first part must match the name given to
    // ConfigurePrinter.
    WriteProfileString("windows", "device", "Paper,PDF,FILE:");
    const HINSTANCE host = CreateModuleInstance("PLEXGRPH", nullptr);
    frame = CreateHostFrame(host, "Chart");
    ShowWindow(frame, SW_SHOW);
    LIBMAIN(CreateModuleInstance("QMXSPS50", nullptr), 0, 0, "");
    HostParameterBlock block{};
    FillHostParameterBlock(&block, host);
    BRAXELINITIALIZEDLL(&block);
    tableWindow = BRAXELLOADFILE(0, 0, 1);
    SelectTable(tableWindow);
    table = tables.currentTable;
    for (std::int16_t c = 1; c <= 20; ++c) SetColumnWidth(c, 1160);
    for (std::int16_t r = 1; r <= 400; ++r) SetRowHeight(r, 320);
    for (std::int16_t r = 1; r <= 400; ++r) {
      for (std::int16_t c = 1; c <= 8; ++c) {
        char text[8];
        // The longest text is H400, five characters with its terminator, so it fits the buffer.
        std::snprintf(text, sizeof text, "%c%d", 'A' + c - 1, r);
        SetCellValue(c, r, VALUE_TEXT, text);
      }
    }
    // The first page ends before row 5 and holds only rows 1 to 4; the page counts below depend on
    // it.
    AccessPageBreak(5, BREAK_SET, 0, 0);
    std::strcpy(table->pageSetup.header, "h");
    std::strcpy(table->pageSetup.footer, "f");
  }
  ~PrintSheet() {
    FreePaintResources();
    DestroyWindow(tableWindow);
    BRAXELFREEDLL();
    DestroyHostFrame();
    ResetModuleForTests();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void BM_CountPrintPagesOfTwelvePages(benchmark::State& state) {
  PrintSheet sheet;
  sheet.table->pageSetup.printArea = CellRange{1, 1, 20, 100};
  std::int16_t pages = 0;
  // The assignment inside the call keeps the last result for the counter.
  for (auto _ : state) benchmark::DoNotOptimize(pages = CountPrintPages());
  state.counters["pages"] = pages;
}
BENCHMARK(BM_CountPrintPagesOfTwelvePages)->Unit(benchmark::kMillisecond);

void BM_CountPrintPagesOfTheWholeSheet(benchmark::State& state) {
  PrintSheet sheet;
  const char last[] = "end";
  // The constructor fills cells only down to H400; this one extends the used area to the sheet's
  // last cell.
  SetCellValue(256, 16384, VALUE_TEXT, last);
  sheet.table->pageSetup.printArea = CellRange{1, 1, 256, 16384};
  std::int16_t pages = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pages = CountPrintPages());
  state.counters["pages"] = pages;
}
BENCHMARK(BM_CountPrintPagesOfTheWholeSheet)->Unit(benchmark::kMillisecond);

void BM_PrintHundredPdfPages(benchmark::State& state) {
  PrintSheet sheet;
  // The break leaves 4 rows on the first page, and 4 + 99 * 40 = 3964.
  sheet.table->pageSetup.printArea = CellRange{1, 1, 8, 3964};  // 1 + 99 pages of 40 rows
  // The constructor sets heights only up to row 400. Without the same height further down, a page
  // would not hold 40 rows and the total would not be 100.
  for (std::int16_t r = 401; r <= 3964; ++r) SetRowHeight(r, 320);
  std::int16_t pages = 0;
  for (auto _ : state) {
    pages = PrintPages(1, 0, 0, PARITY_ALL);
    state.PauseTiming();
    // Each round writes into an empty folder, and the deletion stays outside the measured time.
    std::filesystem::remove_all(sheet.folder + "/OUT");
    std::filesystem::create_directories(sheet.folder + "/OUT");
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_PrintHundredPdfPages)->Unit(benchmark::kMillisecond);

// The preview at actual size going to the next page and back, each change painted at once: the
// page laid out by the print loop into the page cache and copied to the window.
void BM_PreviewActualSizePageChange(benchmark::State& state) {
  PrintSheet sheet;
  MoveWindow(sheet.frame, 0, 0, 900, 700, TRUE);
  // Rows 1 to 4 and then 396 rows at 40 a page make several pages, so there is a next page to go
  // to.
  sheet.table->pageSetup.printArea = CellRange{1, 1, 8, 400};
  if (BRAXELOPENPREVIEWWINDOW(sheet.frame) == 0) {
    state.SkipWithError("the preview did not open");
    return;
  }
  const HWND preview = lifecycle.previewWindow;
  // The zoom is switched once and painted before the loop, so the rounds time page changes alone.
  SendMessage(preview, WM_COMMAND, IDM_PREVIEW_ZOOM, 0);
  UpdateWindow(preview);
  bool forward = true;
  for (auto _ : state) {
    // Next and previous alternate, starting with next, so the preview swings between two pages and
    // never runs past the last one.
    SendMessage(preview, WM_COMMAND, forward ? IDM_PREVIEW_NEXT : IDM_PREVIEW_PREV, 0);
    UpdateWindow(preview);
    forward = !forward;
  }
  // The page count is read while the preview is still open, and the preview is closed before the
  // destructor removes its frame.
  state.counters["pages"] = previewState.pageCount;
  ClosePreviewWindow(sheet.frame);
}
BENCHMARK(BM_PreviewActualSizePageChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
