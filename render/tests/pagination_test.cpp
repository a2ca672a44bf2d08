// Pagination, page rendering and the print loop on a 72-dpi printer of 8.5 x 11 inches whose
// printable area is 8 x 10.5 inches, with margins of 1080 twips and cells of 1160 x 320 twips
// (58 x 16 printer pixels): the page holds 8 columns and 40 rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/tablemessages.h"
#include "core/pagesetup.h"
#include "core/subheap.h"
#include "platform/kernel/catch.h"
#include "platform/kernel/memory.h"
#include "platform/gdi/pdfdevice.h"
#include "platform/host/paintcalls.h"
#include "render/pagination.h"
#include "render/printing.h"
#include "render/tests/print_fixture.h"

namespace {
// The margins leave 11520 - 2160 = 9360 twips across and 15120 - 2160 = 12960 down, so 8 columns
// of 1160 and 40 rows of 320 fit. Twenty columns and 100 rows thus make 3 x 3 = 9 pages.
TEST_F(PaginationTest, AutomaticBreaksAndPageCountsFollowThePrinterPage) {
  ComputePageBreaks(0);
  EXPECT_EQ(Breaks(true, 20), (std::vector<int>{9, 17}));
  EXPECT_EQ(Breaks(false, 100), (std::vector<int>{41, 81}));
  EXPECT_EQ(CountPrintPages(), 9);
  EXPECT_EQ(lifecycle.printRendering, 0);
  // The print area and the first page number are as they were.
  EXPECT_EQ(table->pageSetup.printArea, (CellRange{1, 1, 20, 100}));

  // A manual break at row 5 starts a page there and moves the later ones.
  AccessPageBreak(5, BREAK_SET, 0, 0);
  // Rows 1..4 now fill a short page and the count of 40 starts again at row 5, giving 45 and 85.
  // Breaks lists the automatic breaks alone, while CountPageBreaks includes the manual one and
  // gives 3. Four row bands times three column bands are 12 pages.
  ComputePageBreaks(0);
  EXPECT_EQ(Breaks(false, 100), (std::vector<int>{45, 85}));
  EXPECT_EQ(CountPageBreaks(100, 0), 3);
  EXPECT_EQ(CountPrintPages(), 12);
  // Across, then down: row band 3 (45..84), column band 2 (9..16) is page 2 x 3 + 2 = 8.
  SetCellValue(20, 100, VALUE_TEXT, "last");
  EXPECT_EQ(GetPageNumberAt(10, 50), 8);
}

TEST_F(PaginationTest, AColumnWiderThanThePagePrintsAloneOnItsPage) {
  // 11520 twips exceed the 9360 between the margins. The page must still take the column, or the
  // next page would start at column A again and the job would not advance.
  SetColumnWidth(1, 11520);
  table->pageSetup.printArea = CellRange{1, 1, 3, 40};
  const RECT page{0, 0, 576 * 20, 756 * 20};
  std::int16_t nextColumn = 0, nextRow = 0;
  RenderPrintPage(lifecycle.printerIC, 1, 3, 1, 40, &page, 1, &nextColumn, &nextRow, 0, 0);
  // The next column and row say where the following page begins, and -1 says that nothing is left
  // in that direction. All 40 rows fit here, so the row is already -1 while columns B and C still
  // wait.
  EXPECT_EQ(nextColumn, 2);
  EXPECT_EQ(nextRow, -1);
  RenderPrintPage(lifecycle.printerIC, 2, 3, 1, 40, &page, 2, &nextColumn, &nextRow, 0, 0);
  EXPECT_EQ(nextColumn, -1);
  EXPECT_EQ(CountPrintPages(), 2);
  // Drawn, the page holds column A.
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, 0);
  SetCellValue(1, 1, VALUE_TEXT, "wide");
  ClearGdiCallRecords();
  RenderPrintPage(dc, 1, 3, 1, 40, &page, 1, &nextColumn, &nextRow, 1, 0);
  bool printed = false;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op == GdiOp::TextOut && std::string(call.text.begin(), call.text.end()) == "wide") printed = true;
  }
  EXPECT_TRUE(printed);
  DeleteDC(dc);
  // A row higher than the page likewise.
  SetRowHeight(1, 16000);
  // 16000 twips exceed the 12960 between the margins, so row 1 takes the page alone and row 2
  // follows.
  RenderPrintPage(lifecycle.printerIC, 2, 3, 1, 40, &page, 1, &nextColumn, &nextRow, 0, 0);
  EXPECT_EQ(nextRow, 2);
}

TEST_F(PaginationTest, WidePagesAtHighResolutionsDoNotWrap) {
  // A2 landscape at 600 dpi: 23.4 inches across, 33,696 twips, more than 16 bits hold.
  for (std::int16_t column = 21; column <= 40; ++column) SetColumnWidth(column, 1160);
  // 14040 pixels at 600 dpi are 23.4 inches. Unlimited, the page would have 33,696 - 2160 = 31,536
  // twips and hold 27 columns, with the break at 28; a break at 27 shows that the width was
  // limited to 32,767.
  UsePrinter(600, 14040, 9920, 150);
  ComputePageBreaks(0);
  // 32,767 - 2 x 1080 twips hold 26 columns of 1160.
  EXPECT_EQ(Breaks(true, 40), (std::vector<int>{27}));
}

TEST_F(PaginationTest, HeaderAndFooterCodes) {
  // The codes print the name without its folder, so &f becomes REPORT.DAT.
  SetCurrentFileNameForTests(nullptr, "C:\\DATA\\REPORT.DAT");
  struct Case {
    const char* text;
    std::int16_t page;
    const char* line;
    int alignment;
  };
  // The last alignment code decides for the whole line, and without one the line is centred. Codes
  // work in either case. An unknown code goes together with its character, "&&" yields no
  // ampersand, and a single & at the end is dropped.
  const Case cases[] = {
      {"&lLeft &rRight", 1, "Left Right", PAGE_ALIGN_RIGHT},
      {"Total: 50&%", 1, "Total: 50", PAGE_ALIGN_CENTRE},
      {"&p of pages", 3, "3 of pages", PAGE_ALIGN_CENTRE},
      {"&cSheet: &f", 1, "Sheet: REPORT.DAT", PAGE_ALIGN_CENTRE},
      {"&LPage &P&", 12, "Page 12", PAGE_ALIGN_LEFT},
      {"a&&b&Jc", 1, "abc", PAGE_ALIGN_CENTRE},
  };
  for (const Case& c : cases) {
    char line[PAGE_LINE_SIZE];
    EXPECT_EQ(ExpandHeaderFooter(line, c.text, c.page), c.alignment) << c.text;
    EXPECT_STREQ(line, c.line) << c.text;
  }
  // Many file names are cut at the line's end.
  std::string many;
  // Sixty names of 10 characters make 600, more than the line holds. The expected length leaves
  // the last byte for the terminating zero.
  for (int i = 0; i < 60; ++i) many += "&f";
  char line[PAGE_LINE_SIZE];
  ExpandHeaderFooter(line, many.c_str(), 1);
  EXPECT_EQ(std::strlen(line), static_cast<std::size_t>(PAGE_LINE_SIZE - 1));
  // One character reserves nothing; two reserve twice the line height.
  EXPECT_EQ(DrawHeaderFooter(lifecycle.printerIC, 9000, 0, "x", 1, 1, 0), 0);
  EXPECT_GT(DrawHeaderFooter(lifecycle.printerIC, 9000, 0, "xy", 1, 1, 0), 0);
}

TEST_F(PaginationTest, TheDeviceStringSplitsAndAPortOfNoneIsNoPrinter) {
  char buffer[DEVICE_STRING_SIZE];
  char *device = nullptr, *driver = nullptr, *port = nullptr;
  // The printer name keeps its spaces because it ends at the first comma. Driver and port may be
  // parted by a space, as here, or by a comma, as in the strings below.
  WriteProfileString("windows", "device", "My Laser Printer,HPPCL LPT1:");
  ASSERT_TRUE(SplitDeviceString(buffer, &device, &driver, &port));
  EXPECT_STREQ(device, "My Laser Printer");
  EXPECT_STREQ(driver, "HPPCL");
  EXPECT_STREQ(port, "LPT1:");
  EXPECT_EQ(ReadDefaultPrinter(), 1);
  EXPECT_STREQ(printJob.printerCaption, "My Laser Printer on HPPCL (LPT1:)");
  WriteProfileString("windows", "device", "Printer,PSCRIPT,None");
  EXPECT_EQ(ReadDefaultPrinter(), 0);
  WriteProfileString("windows", "device", "Printer,PSCRIPT");
  EXPECT_EQ(ReadDefaultPrinter(), 0);
  WriteProfileString("windows", "device", "");
  EXPECT_EQ(ReadDefaultPrinter(), 0);
  // Without a printer the page count is -1, which callers can tell from a job of 0 pages.
  EXPECT_EQ(CreatePrinterDC(), 0);
  EXPECT_EQ(CountPrintPages(), -1);

  // Drivers load from the system folder only, ".DRV" appended to a name without an extension.
  char file[128];
  ASSERT_TRUE(DriverFileName("PDF", file, sizeof file));
  EXPECT_STREQ(file, "C:\\WINDOWS\\SYSTEM\\PDF.DRV");
  ASSERT_TRUE(DriverFileName("hppcl.dll", file, sizeof file));
  EXPECT_STREQ(file, "C:\\WINDOWS\\SYSTEM\\hppcl.dll");
  // A folder, a drive or an empty name is refused before a file name is built.
  // CallDriverDeviceMode returns false for such a name and also for a well-formed one whose
  // library does not exist.
  for (const char* bad : {"..\\EVIL", "/tmp/x", "C:X", ""}) EXPECT_FALSE(DriverFileName(bad, file, sizeof file)) << bad;
  EXPECT_FALSE(CallDriverDeviceMode(0, "Printer", "..\\EVIL", "LPT1:"));
  EXPECT_FALSE(CallDriverDeviceMode(0, "Printer", "MISSING", "LPT1:"));  // no such library
}

TEST_F(PrintLoopTest, PrintingWritesOnePdfOfEveryPage) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed";
  // One-character texts reserve no height, so the full 40 rows fit on a page and the cell
  // positions below can be worked out exactly.
  std::strcpy(table->pageSetup.header, "h");
  std::strcpy(table->pageSetup.footer, "f");
  EXPECT_EQ(CountPrintPages(), 12);
  EXPECT_EQ(PrintPages(1, 0, 0, PARITY_ALL), 12);
  EXPECT_EQ(Files(), std::vector<std::string>{"Job.pdf"});
  const std::string pdf = drive.File("OUT/Job.pdf");
  const std::string info = RunTool("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           12"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << info;
  // Page 7 (row band 45..84, column band A..H) holds exactly those cells, each in its cell:
  // 1080 twips of margin (54 pt) after the printable offset (18 pt), cells of 58 x 16 pt.
  std::vector<std::string> expected, found;
  // Pages run across first: row bands 1 and 2 take pages 1..6, so page 7 is the first column band
  // of the third row band. It holds 8 x 40 = 320 cells, each filled with its own name.
  for (int row = 45; row <= 84; ++row) {
    for (char column = 'A'; column <= 'H'; ++column) expected.push_back(column + std::to_string(row));
  }
  const std::string html = RunTool("pdftotext -bbox -f 7 -l 7 '" + pdf + "' -");
  // Each word element carries its box in points from the page's top left corner, and its text is
  // the cell's name.
  for (std::size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &xMin, &yMin, &xMax, &yMax);
    const std::size_t open = html.find('>', at) + 1;
    const std::string word = html.substr(open, html.find("</word>", open) - open);
    found.push_back(word);
    // The name gives the expected place. For C47 the column is 2 and the row 47 - 45 = 2, so left
    // is 72 + 116 = 188 and top is 72 + 32 = 104. Half a point is allowed for rounding.
    const int column = word[0] - 'A', row = std::atoi(word.c_str() + 1) - 45;
    const double left = 72 + 58.0 * column, top = 72 + 16.0 * row;
    EXPECT_GE(xMin, left - 0.5) << word;
    EXPECT_LE(xMax, left + 58 + 0.5) << word;
    EXPECT_GE(yMin, top - 0.5) << word;
    EXPECT_LE(yMax, top + 16 + 0.5) << word;
  }
  // The tool's reading order need not be row by row, so both lists are sorted before they are
  // compared.
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  EXPECT_EQ(lifecycle.printRendering, 0);
  EXPECT_TRUE(IsWindowEnabled(frame));
  for (const GdiCallRecord& call : GetGdiCallRecords()) EXPECT_NE(call.op, GdiOp::Unsupported);

  // With the default texts the header and footer are printed on every page.
  std::filesystem::remove(pdf);
  std::strcpy(table->pageSetup.header, "&cSheet: &f");
  std::strcpy(table->pageSetup.footer, "&cPage &p");
  // Longer texts reserve height and may change how many rows fit, so the expected number comes
  // from CountPrintPages instead of a fixed 12.
  const std::int16_t pages = PrintPages(1, 0, 0, PARITY_ALL);
  EXPECT_EQ(pages, CountPrintPages());
  EXPECT_NE(RunTool("pdfinfo '" + pdf + "'").find("Pages:           " + std::to_string(pages)), std::string::npos);
  const std::string seventh = PageText(pdf, 7);
  EXPECT_NE(seventh.find("Sheet: REPORT.DAT"), std::string::npos) << seventh;
  EXPECT_NE(seventh.find("Page 7"), std::string::npos) << seventh;
}

TEST_F(PrintLoopTest, RangesParityAndCopies) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed";
  PageSetup& setup = table->pageSetup;
  // The 12 pages are numbered 5..16, and the range refers to these numbers: 6..7 selects the
  // second and third page. The result stays 12 because skipped pages are counted too.
  setup.firstPageNumber = 5;
  setup.allPages = 0;
  setup.firstPageToPrint = 6;
  setup.lastPageToPrint = 7;
  EXPECT_EQ(PrintPages(1, 0, 0, PARITY_ALL), 12);
  const std::string pdf = drive.File("OUT/Job.pdf");
  EXPECT_NE(RunTool("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos);
  EXPECT_NE(PageText(pdf, 1).find("Page 6"), std::string::npos);
  EXPECT_NE(PageText(pdf, 2).find("Page 7"), std::string::npos);
  // A job whose file name is taken gets a numbered name, as the copies below do. The old file must
  // go, or pdf would still name the previous job.
  std::filesystem::remove(pdf);
  // Of pages 6 and 7 only 7 is odd, so one page is written.
  EXPECT_EQ(PrintPages(1, 0, 0, PARITY_ODD), 12);
  EXPECT_NE(RunTool("pdfinfo '" + pdf + "'").find("Pages:           1"), std::string::npos);
  EXPECT_NE(PageText(pdf, 1).find("Page 7"), std::string::npos);
  std::filesystem::remove(pdf);
  setup.copies = 3;
  PrintPages(1, 0, 0, PARITY_ALL);
  // Each copy is a job with its own file. "Job (2).pdf" comes before "Job.pdf" because a space
  // sorts before a dot.
  EXPECT_EQ(Files(), (std::vector<std::string>{"Job (2).pdf", "Job (3).pdf", "Job.pdf"}));
}

// The page and the band within it at which the hook presses Cancel.
struct CancelAt {
  int page;
  int band;
};
CancelAt cancelAt{0, 0};

TEST_F(PrintLoopTest, CancelFailuresAndTheirFiles) {
  // Cancel while page 2 spools: NEWFRAME fails, neither ENDDOC nor ABORTDOC.
  cancelAt = CancelAt{2, 1};
  // SendMessage returns only after the dialog has handled the button, so the cancel is known while
  // the band is still being spooled. The lambda captures nothing and takes its target from
  // cancelAt.
  SetPrinterBandHookForTests([](HDC, int page, int band, void*) {
    if (page == cancelAt.page && band == cancelAt.band && printJob.printingDialog != 0) {
      SendMessage(printJob.printingDialog, WM_COMMAND, IDCANCEL, 0);
    }
  }, nullptr);
  ClearGdiCallRecords();
  PrintPages(1, 0, 0, PARITY_ALL);
  // Collects the escape codes in call order. SETABORTPROC is left out because the order of the
  // document's own escapes is what counts.
  auto escapes = [] {
    std::vector<int> seen;
    for (const GdiCallRecord& call : GetGdiCallRecords()) {
      if (call.op == GdiOp::Escape && call.args[0] != SETABORTPROC) seen.push_back(call.args[0]);
    }
    return seen;
  };
  // The first NEWFRAME ends page 1, the second is the one that fails on page 2, and nothing
  // follows it.
  EXPECT_EQ(escapes(), (std::vector<int>{STARTDOC, NEWFRAME, NEWFRAME}));
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(IsWindowEnabled(frame));
  EXPECT_EQ(printJob.printingDialog, 0);

  // The hook is global and would act on the jobs below and in later tests.
  SetPrinterBandHookForTests(nullptr, nullptr);

  // A write that fails at any point of a one-page job leaves no file (at the page, or at the end,
  // where the failed ENDDOC is a failed job).
  table->pageSetup.printArea = CellRange{1, 1, 2, 2};
  // The n-th write fails. Once n is greater than the number of writes in the job, nothing fails
  // any more, Job.pdf appears and the loop ends. Until then the folder has to stay empty, so the
  // first file found is that of the complete job.
  for (int n = 1; n < 1000; ++n) {
    SetFileWriteFailureCountdown(n);
    PrintPages(1, 0, 0, PARITY_ALL);
    // Disarms a countdown that the job did not use up, so it cannot fail a later write.
    SetFileWriteFailureCountdown(0);
    if (!Files().empty()) {
      EXPECT_EQ(Files(), std::vector<std::string>{"Job.pdf"}) << n;
      EXPECT_GT(n, 2);
      break;
    }
  }
  std::filesystem::remove(drive.File("OUT/Job.pdf"));
  table->pageSetup.printArea = CellRange{1, 1, 20, 100};

  // STARTDOC fails: 0 pages.
  SetStartDocFailureCountdown(1);
  EXPECT_EQ(PrintPages(1, 0, 0, PARITY_ALL), 0);
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(IsWindowEnabled(frame));
}

}  // namespace

namespace {

// Bands left until the throw: 1 throws at the next band. The hook counts on below zero afterwards,
// so it throws once for each value set.
int throwAtBand = 0;

// An out-of-memory Throw at the n-th band that the printer spools, aimed at the command's catch.
void ThrowAtBand(HDC, int, int, void*) {
  // Returns for bands before the chosen one and for those after it.
  if (--throwAtBand != 0) return;
  // The catch can be read only by replacing it. It is put back at once, so it is still in place
  // when Throw jumps there; control does not return here, and RunCommand hands back 4021.
  CATCHBUF* point = SetHeapErrorCatch(nullptr);
  SetHeapErrorCatch(point);
  Throw(point, 4021);
}

TEST_F(PrintLoopTest, AThrowWhilePrintingEndsTheJobCleanly) {
  table->pageSetup.printArea = CellRange{1, 1, 8, 100};  // 3 pages, 12 bands
  const int dcs = CountOpenDcsForTests();
  // Printing changes these values for the printer's resolution. They are taken once before the
  // first job, so a change left by any round shows in all later ones too.
  const std::int16_t pixelWidth = mapping.pixelWidth, pixelHeight = mapping.pixelHeight;
  const PaintTarget target = *SwapPaintTarget(nullptr);
  const WORD headingWidth = table->rowHeaderWidth, headingHeight = table->columnHeaderHeight;
  SetPrinterBandHookForTests(ThrowAtBand, nullptr);
  // Every n has to give 4021, so the job must spool at least 12 bands.
  for (int n = 1; n <= 12; ++n) {
    throwAtBand = n;
    EXPECT_EQ(RunCommand([] { PrintPages(1, 0, 0, PARITY_ALL); }), 4021) << n;
    EXPECT_EQ(CountOpenDcsForTests(), dcs) << n;
    EXPECT_EQ(lifecycle.printRendering, 0) << n;
    EXPECT_EQ(mapping.pixelWidth, pixelWidth) << n;
    EXPECT_EQ(mapping.pixelHeight, pixelHeight) << n;
    EXPECT_EQ(SwapPaintTarget(nullptr)->drawDC, target.drawDC) << n;
    EXPECT_EQ(table->rowHeaderWidth, headingWidth) << n;
    EXPECT_EQ(table->columnHeaderHeight, headingHeight) << n;
    EXPECT_EQ(printJob.printingDialog, 0) << n;
    EXPECT_TRUE(IsWindowEnabled(frame)) << n;
    EXPECT_EQ(GetCapture(), 0) << n;
    EXPECT_TRUE(Files().empty()) << n;
  }
  SetPrinterBandHookForTests(nullptr, nullptr);
  throwAtBand = 0;
  // After twelve broken jobs a normal one must still work, and its name without a number shows
  // that none of them left a file.
  EXPECT_EQ(RunCommand([] { PrintPages(1, 0, 0, PARITY_ALL); }), 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"Job.pdf"});
}

// Each allocation of a 4-page job failing in turn: whatever fails, the job ends with the DCs, the
// memory, the frame, the capture and the layout's values as they were, and leaves a whole PDF or
// none.
TEST_F(PrintLoopTest, AnAllocationFailureAnywhereInAJobLeavesTheStateAsItWas) {
  table->pageSetup.printArea = CellRange{1, 1, 8, 100};
  std::strcpy(table->pageSetup.header, "h");
  std::strcpy(table->pageSetup.footer, "f");
  // The counts are taken before the first job, so a block or DC lost in one round also fails the
  // rounds after it.
  const int dcs = CountOpenDcsForTests(), globals = GetGlobalBlockCount(), locals = GetLocalBlockCount();
  const std::int16_t pixelWidth = mapping.pixelWidth;
  // Counted while nothing fails, this is what a whole file must show. The spaces match the column
  // layout of pdfinfo.
  const std::string pages = "Pages:           " + std::to_string(CountPrintPages());
  int whole = 0;
  for (int n = 1; n <= 40; ++n) {
    // Global and local memory have separate countdowns, so each n runs one job with a global
    // failure and one with a local failure.
    for (int kind = 0; kind < 2; ++kind) {
      if (kind == 0) SetGlobalFailureCountdown(n);
      if (kind == 1) SetLocalFailureCountdown(n);
      // The result is ignored because either outcome is allowed: the job may stop, or it may
      // finish when it makes fewer than n allocations or can do without the one that failed.
      RunCommand([] { PrintPages(1, 0, 0, PARITY_ALL); });
      SetGlobalFailureCountdown(0);
      SetLocalFailureCountdown(0);
      EXPECT_EQ(CountOpenDcsForTests(), dcs) << n << " " << kind;
      EXPECT_EQ(GetGlobalBlockCount(), globals) << n << " " << kind;
      EXPECT_EQ(GetLocalBlockCount(), locals) << n << " " << kind;
      EXPECT_EQ(lifecycle.printRendering, 0) << n;
      EXPECT_EQ(mapping.pixelWidth, pixelWidth) << n;
      EXPECT_EQ(printJob.printingDialog, 0) << n;
      EXPECT_TRUE(IsWindowEnabled(frame)) << n;
      EXPECT_EQ(GetCapture(), 0) << n;
      const std::vector<std::string> files = Files();
      ASSERT_LE(files.size(), 1u) << n;
      // No file is a valid end for a failed job. A file that exists must have all its pages.
      if (files.empty()) continue;
      if (HavePoppler()) {
        const std::string info = RunTool("pdfinfo '" + drive.File("OUT/" + files[0]) + "' 2>&1");
        EXPECT_NE(info.find(pages), std::string::npos) << n << " " << kind << info;
      }
      ++whole;
      // The next job needs the plain name free, and the limit of one file counts the whole folder.
      std::filesystem::remove(drive.File("OUT/" + files[0]));
    }
  }
  // At least one job must have finished, or the page check above would not have run at all.
  EXPECT_GT(whole, 0);
}

}  // namespace

#include "render/printersetup.h"

namespace {

TEST_F(PaginationTest, PrinterSetupListsEveryPortAndMakesTheChoiceTheDefault) {
  std::filesystem::create_directories(drive.File("WINDOWS/SYSTEM"));
  drive.Write("WINDOWS/SYSTEM/PDF.DRV", "");
  // An entry names the driver and then its ports, and the list shows one line for each port: two
  // for My Laser and one each for Paper and Gone, 4 in all.
  WriteProfileString("devices", "My Laser", "HPPCL,LPT1:,LPT2:");
  WriteProfileString("devices", "Paper", "PDF,FILE:");
  WriteProfileString("devices", "Gone", "..\\EVIL,LPT3:");
  WriteProfileString("windows", "device", "Paper,PDF,FILE:");
  // The steps are queued before RunPrinterSetup because that call returns only when the dialog
  // closes; they run in order while it is open.
  ScriptCall([](void*) {
    const HWND dialog = GetActiveWindow();
    const HWND list = GetDlgItem(dialog, IDC_PRINTER_LIST);
    // The selection starts on the default printer, so Paper is marked although it is not the first
    // entry written.
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 4);
    char text[PRINTER_ENTRY_SIZE];
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(SendMessage(list, LB_GETCURSEL, 0, 0)), reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Paper on FILE:");
    // A driver outside the system folder cannot be chosen: OK beeps and the dialog stays.
    const LRESULT gone = SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Gone"));
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(gone), 0);
  }, nullptr);
  ScriptPressButton("Printer Setup", IDOK);
  ScriptCall([](void*) {
    const HWND dialog = GetActiveWindow();
    // The first OK was refused, so the dialog must still be open for a second choice.
    EXPECT_NE(FindWindow(nullptr, "Printer Setup"), 0);
    const HWND list = GetDlgItem(dialog, IDC_PRINTER_LIST);
    SendMessage(list, LB_SETCURSEL,
                static_cast<WPARAM>(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Paper"))), 0);
  }, nullptr);
  ScriptPressButton("Printer Setup", IDOK);
  EXPECT_TRUE(RunPrinterSetup(frame));
  char device[DEVICE_STRING_SIZE];
  GetProfileString("windows", "device", "", device, sizeof device);
  // This equals the string set at the start, so the refused choice did not reach the profile
  // either.
  EXPECT_STREQ(device, "Paper,PDF,FILE:");
}

}  // namespace

namespace {

TEST_F(PrintLoopTest, PrintNowPrintsTheUsedAreaWithoutTheDialog) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed";
  std::strcpy(table->pageSetup.header, "h");
  std::strcpy(table->pageSetup.footer, "f");
  // With no last column and row the command has to find the used cells itself. They are the same
  // 20 x 100 cells, hence 12 pages again.
  table->pageSetup.printArea = CellRange{1, 1, 0, 0};
  SendMessage(tableWindow, WM_COMMAND, IDM_PRINT_NOW, 0);
  ASSERT_EQ(Files(), std::vector<std::string>{"Job.pdf"});
  const std::string info = RunTool("pdfinfo '" + drive.File("OUT/Job.pdf") + "'");
  EXPECT_NE(info.find("Pages:           12"), std::string::npos) << info;
}

}  // namespace

namespace {

TEST_F(PaginationTest, APreviewPageBreaksWhereThePaperDoes) {
  // The default texts reserve height by the font's line height, so with real font metrics the
  // screen and the printer could disagree about the room left.
  SetFixedMetricFontsForTests(false);
  std::strcpy(table->pageSetup.header, "&cSheet: &f");
  std::strcpy(table->pageSetup.footer, "&cPage &p");
  const RECT page{0, 0, 576 * 20, 756 * 20};
  std::int16_t paperColumn = 0, paperRow = 0, previewColumn = 0, previewRow = 0;
  // Measures the page on the printer without drawing, as the reference for the preview.
  RenderPrintPage(lifecycle.printerIC, 1, 20, 1, 100, &page, 1, &paperColumn, &paperRow, 0, 0);
  // The preview draws on a screen DC and measures on another, at 96 dpi.
  HDC screen = GetDC(grid);
  HDC measure = CreateCompatibleDC(screen);
  SetPreviewDC(measure);
  ResetPrintMapping(screen);
  // Screen rounding must not decide the breaks: 320 twips become 21 pixels or 315 twips at 96 dpi,
  // and 12960 twips would then hold 41 rows instead of 40.
  RenderPrintPage(screen, 1, 20, 1, 100, &page, 1, &previewColumn, &previewRow, 1, 1);
  // The measuring DC is unset before it is deleted, so pagination does not keep a dead handle.
  SetPreviewDC(0);
  DeleteDC(measure);
  ReleaseDC(grid, screen);
  EXPECT_EQ(previewColumn, paperColumn);
  EXPECT_EQ(previewRow, paperRow);
  EXPECT_EQ(pagination.previewMeasureDC, 0);
}

}  // namespace
