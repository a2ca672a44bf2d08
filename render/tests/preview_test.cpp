// The print preview over the host's frame: opening and closing, the pages it shows against the
// printed PDF, zoom, scrolling, the page buttons and the margin lines, driven by the scripted user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/tablemessages.h"
#include "platform/host/dialogs.h"
#include "platform/host/host.h"
#include "platform/user/msgbox.h"
#include "platform/user/script.h"
#include "render/preview.h"
#include "render/printranges.h"
#include "render/tests/print_fixture.h"

namespace {

void Pump() {
  MSG msg;
  for (;;) {
    if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      if (CountScriptedActions() == 0) break;
      if (!GetMessage(&msg, 0, 0, 0)) break;
    }
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

class PreviewTest : public PrintLoopTest {
 protected:
  void SetUp() override {
    PrintLoopTest::SetUp();
    SetQuietMode(0);
    ResetPreviewState();
    MoveWindow(frame, 0, 0, 900, 700, TRUE);
  }
  void TearDown() override {
    if (lifecycle.previewWindow != 0) ClosePreviewWindow(frame);
    ResetScriptedUser();
    PrintLoopTest::TearDown();
  }
  HWND Open() {
    SendMessage(frame, WM_COMMAND, IDM_PRINT_PREVIEW, 0);
    Pump();
    return lifecycle.previewWindow;
  }
  static void Repaint() {
    InvalidateRect(previewState.window, nullptr, TRUE);
    UpdateWindow(previewState.window);
  }
  static bool Enabled(int id) {
    const HWND control = id >= IDM_PREVIEW_ZOOM ? previewState.commandButtons[id - IDM_PREVIEW_ZOOM]
                                                : GetDlgItem(previewState.window, id);
    return IsWindowEnabled(control) != 0;
  }
  // A point of the preview window on the screen.
  static POINT Screen(int x, int y) {
    POINT point{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    ClientToScreen(previewState.window, &point);
    return point;
  }
};

TEST_F(PreviewTest, OpensOverTheFrameAndPutsItBackOnClosing) {
  const HMENU menu = GetMenu(frame);
  const HWND window = Open();
  ASSERT_NE(window, 0);
  EXPECT_EQ(lifecycle.previewActive, 1);
  EXPECT_FALSE(IsWindowVisible(lifecycle.hostMdiClient));
  EXPECT_EQ(GetMenu(frame), 0);
  EXPECT_EQ(GetChartToolbarShown(), 0);
  EXPECT_EQ(previewState.pageCount, CountPrintPages());
  EXPECT_EQ(previewState.pageCount, 12);
  EXPECT_EQ(previewState.page, 0);  // the cursor is on A1
  EXPECT_FALSE(Enabled(IDM_PREVIEW_PREV));
  EXPECT_TRUE(Enabled(IDM_PREVIEW_NEXT));
  SendMessage(window, WM_COMMAND, IDM_PREVIEW_NEXT, 0);
  SendMessage(window, WM_COMMAND, IDM_PREVIEW_NEXT, 0);
  EXPECT_EQ(previewState.page, 2);
  EXPECT_TRUE(Enabled(IDM_PREVIEW_PREV));
  SendMessage(window, WM_COMMAND, IDM_PREVIEW_PREV, 0);
  EXPECT_EQ(previewState.page, 1);
  // The table refuses its commands while the preview is open.
  EXPECT_EQ(SendMessage(tableWindow, WM_COMMAND, IDM_GRID_LINES, 0), 1);

  ScriptTypeKeys("c");  // C closes, without Alt
  Pump();
  EXPECT_EQ(lifecycle.previewWindow, 0);
  EXPECT_EQ(lifecycle.previewActive, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(lifecycle.hostMdiClient));
  EXPECT_EQ(GetMenu(frame), menu);
  EXPECT_EQ(GetChartToolbarShown(), 1);
}

TEST_F(PreviewTest, TheFirstPageIsTheCursorsAsThePrintLoopWalks) {
  // Stale automatic breaks (none computed) would put H50 on the second page; the print loop's walk
  // puts it on the seventh: the third row band (from row 40 under these texts), columns A..H.
  table->cursorColumn = 8;
  table->cursorRow = 50;
  table->selection = CellRange{8, 50, 8, 50};
  ASSERT_NE(Open(), 0);
  EXPECT_EQ(GetPageNumberAt(8, 50), 2);
  EXPECT_EQ(previewState.page, 6);
  ClosePreviewWindow(frame);
  // Beyond the used area: the last page.
  table->cursorColumn = 200;
  table->cursorRow = 9000;
  table->selection = CellRange{200, 9000, 200, 9000};
  ASSERT_NE(Open(), 0);
  EXPECT_EQ(previewState.page, 11);
  EXPECT_FALSE(Enabled(IDM_PREVIEW_NEXT));
}

TEST_F(PreviewTest, AFullPageShowsThePrintedWordsWhereThePdfHasThem) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed";
  ASSERT_EQ(PrintPages(1, 0, 0, PARITY_ALL), 12);
  const std::string pdf = drive.File("OUT/Job.pdf");
  ASSERT_NE(Open(), 0);
  EXPECT_EQ(previewState.pageCount, 12);
  previewState.page = 6;
  ClearGdiCallRecords();
  Repaint();
  std::vector<std::string> shown;
  std::vector<POINT> at;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op != GdiOp::TextOut) continue;
    shown.emplace_back(call.text.begin(), call.text.end());
    at.push_back(POINT{static_cast<std::int16_t>(call.args[0]), static_cast<std::int16_t>(call.args[1])});
  }
  // The words of the PDF's page 7, in its order, each at its place scaled to the preview page.
  const std::string html = RunTool("pdftotext -bbox -f 7 -l 7 '" + pdf + "' -");
  std::vector<std::string> printed;
  std::vector<double> xs;
  for (std::size_t p = html.find("<word "); p != std::string::npos; p = html.find("<word ", p + 1)) {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::sscanf(html.c_str() + p, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &xMin, &yMin, &xMax, &yMax);
    const std::size_t open = html.find('>', p) + 1;
    printed.push_back(html.substr(open, html.find("</word>", open) - open));
    xs.push_back(xMin);
  }
  // Every printed word is shown (the header and footer lines are one text each on the screen).
  std::vector<std::string> shownWords, printedWords = printed;
  for (const std::string& text : shown) {
    for (std::size_t p = 0; p < text.size();) {
      const std::size_t end = std::min(text.find(' ', p), text.size());
      if (end > p) shownWords.push_back(text.substr(p, end - p));
      p = end + 1;
    }
  }
  std::sort(shownWords.begin(), shownWords.end());
  std::sort(printedWords.begin(), printedWords.end());
  EXPECT_EQ(shownWords, printedWords);
  // The cells in the same order, each starting where the PDF's word starts: 18 pt of printable
  // offset, then the page scaled to the preview.
  const auto isCell = [](const std::string& w) { return w.size() >= 2 && w[0] >= 'A' && w[0] <= 'H' && w[1] >= '0' && w[1] <= '9'; };
  std::vector<std::pair<std::string, double>> shownCells, printedCells;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (isCell(shown[i])) shownCells.emplace_back(shown[i], at[i].x);
  }
  const double scale = static_cast<double>(previewState.pageRect.right - previewState.pageRect.left) / 576.0;
  for (std::size_t j = 0; j < printed.size(); ++j) {
    if (isCell(printed[j])) printedCells.emplace_back(printed[j], previewState.pageOrigin.x + (xs[j] - 18.0) * scale);
  }
  ASSERT_EQ(shownCells.size(), printedCells.size());
  EXPECT_EQ(shownCells.size(), 280u);  // 8 columns of 35 rows
  for (std::size_t i = 0; i < shownCells.size(); ++i) {
    EXPECT_EQ(shownCells[i].first, printedCells[i].first);
    EXPECT_NEAR(shownCells[i].second, printedCells[i].second, 1.0) << shownCells[i].first;
  }
}

// A grey image of PGM ("P5") form.
struct GreyImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

GreyImage ReadPgm(const std::string& path) {
  GreyImage image;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return image;
  int maximum = 0;
  if (std::fscanf(file, "P5 %d %d %d", &image.width, &image.height, &maximum) == 3 && std::fgetc(file) != EOF) {
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    if (std::fread(image.pixels.data(), 1, image.pixels.size(), file) != image.pixels.size()) image.pixels.clear();
  }
  std::fclose(file);
  if (image.pixels.empty()) image.width = image.height = 0;
  return image;
}

// The centres of the runs of positions where `dark` holds.
template <class Dark>
std::vector<double> RunCentres(int from, int to, Dark dark) {
  std::vector<double> centres;
  for (int i = from; i < to;) {
    if (!dark(i)) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < to && dark(i)) ++i;
    centres.push_back((start + i - 1) / 2.0);
  }
  return centres;
}

TEST_F(PreviewTest, AtActualSizeTheGridLinesLieWhereThePdfDrawsThem) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftoppm) is not installed";
  ASSERT_EQ(PrintPages(1, 0, 0, PARITY_ALL), 12);
  const std::string base = drive.File("OUT/page");
  RunTool("pdftoppm -r 96 -gray -f 7 -l 7 '" + drive.File("OUT/Job.pdf") + "' '" + base + "'");
  GreyImage paper;
  for (const auto& entry : std::filesystem::directory_iterator(drive.File("OUT"))) {
    if (entry.path().extension() == ".pgm") paper = ReadPgm(entry.path().string());
  }
  ASSERT_EQ(paper.width, 816);  // 8.5 inches at 96 dpi
  const HWND window = Open();
  ASSERT_NE(window, 0);
  previewState.scrollX = previewState.scrollY = 0;
  previewState.page = 6;
  SendMessage(window, WM_COMMAND, IDM_PREVIEW_ZOOM, 0);
  UpdateWindow(window);
  ASSERT_EQ(previewState.zoomed, 1);
  // The paper's printable area starts 18 points (24 pixels) in; the preview's page is that area.
  const int offset = 24;
  const POINT origin = Screen(previewState.pageOrigin.x, previewState.pageOrigin.y);
  const auto screenDark = [&](int x, int y) {
    const COLORREF c = GetScreenPixel(origin.x + x, origin.y + y);
    return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 160;
  };
  const auto paperDark = [&](int x, int y) { return paper.at(x + offset, y + offset) < 160; };
  const int visibleHeight = std::min<int>(previewState.pageRect.bottom - previewState.pageOrigin.y, 700) - 2;
  // Vertical lines: dark on 30 rows running (text strokes are shorter); horizontal: on 60 columns.
  const int y0 = 180;
  ASSERT_LT(y0 + 30, visibleHeight);
  const auto columnDark = [&](auto dark) {
    return [=](int x) {
      for (int y = y0; y < y0 + 30; ++y) {
        if (!dark(x, y)) return false;
      }
      return true;
    };
  };
  const std::vector<double> shownColumns = RunCentres(0, 760, columnDark(screenDark));
  const std::vector<double> paperColumns = RunCentres(0, 760, columnDark(paperDark));
  ASSERT_EQ(shownColumns.size(), 9u);  // the 9 lines of 8 columns
  ASSERT_EQ(shownColumns.size(), paperColumns.size());
  for (std::size_t i = 0; i < shownColumns.size(); ++i) EXPECT_NEAR(shownColumns[i], paperColumns[i], 1.0) << i;
  const int x0 = static_cast<int>(shownColumns[0]) + 5;
  const auto rowDark = [&](auto dark) {
    return [=](int y) {
      for (int x = x0; x < x0 + 60; ++x) {
        if (!dark(x, y)) return false;
      }
      return true;
    };
  };
  const std::vector<double> shownRows = RunCentres(0, visibleHeight, rowDark(screenDark));
  const std::vector<double> paperRows = RunCentres(0, visibleHeight, rowDark(paperDark));
  ASSERT_GE(shownRows.size(), 10u);
  ASSERT_EQ(shownRows.size(), paperRows.size());
  for (std::size_t i = 0; i < shownRows.size(); ++i) EXPECT_NEAR(shownRows[i], paperRows[i], 1.0) << i;
}

TEST_F(PreviewTest, ZoomByKeyAndByAClickOnThePage) {
  const HWND window = Open();
  ASSERT_NE(window, 0);
  ScriptTypeKeys("z");
  Pump();
  EXPECT_EQ(previewState.zoomed, 1);
  EXPECT_TRUE(IsWindowVisible(previewState.hScroll));
  ScriptTypeKeys("{ALT+z}");
  Pump();
  EXPECT_EQ(previewState.zoomed, 0);
  Repaint();
  // A click at the centre of the full page: actual size with that point under the mouse.
  const RECT page = previewState.pageRect;
  const int x = (page.left + page.right) / 2, y = (page.top + page.bottom) / 2;
  const POINT screen = Screen(x, y);
  ScriptClick(screen.x, screen.y);
  Pump();
  EXPECT_EQ(previewState.zoomed, 1);
  EXPECT_EQ(previewState.scrollX % 8, 0);
  EXPECT_EQ(previewState.scrollY % 8, 0);
  UpdateWindow(window);
  // The page's centre is within 8 pixels of the click.
  const int centreX = previewState.pageOrigin.x + previewState.pagePixelWidth / 2;
  const int centreY = previewState.pageOrigin.y + previewState.pagePixelHeight / 2;
  EXPECT_LE(std::abs(centreX - x), 8 + 1);
  EXPECT_LE(std::abs(centreY - y), 8 + 1);
  // Scrolling right by a line moves the page left by a line step; Home goes back to the left.
  const std::int32_t before = previewState.scrollX;
  SendMessage(window, WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(previewState.scrollX, before + previewState.lineStepX);
  ScriptTypeKeys("{HOME}");
  Pump();
  EXPECT_EQ(previewState.scrollX, -previewState.slackX);
}

TEST_F(PreviewTest, MarginLinesDragWithinTheirLimits) {
  const HWND window = Open();
  ASSERT_NE(window, 0);
  Repaint();
  SendMessage(window, WM_COMMAND, IDM_PREVIEW_MARGINS, 0);
  ASSERT_EQ(previewState.marginsShown, 1);
  const RECT leftBand = previewState.bands[0], rightBand = previewState.bands[2];
  ASSERT_GT(leftBand.right, leftBand.left);
  const int y = (previewState.pageRect.top + previewState.pageRect.bottom) / 2;
  // Dragged far past the right line, the left one stops before the right line's band; dropped
  // there, the margins keep one inch between them.
  const POINT from = Screen((leftBand.left + leftBand.right) / 2, y);
  const POINT to = Screen(rightBand.right + 50, y);
  ScriptDrag(from.x, from.y, to.x, to.y);
  Pump();
  const std::int16_t* margins = table->pageSetup.margins;
  EXPECT_EQ(previewState.pageTwipsWidth - margins[0] - margins[2], MIN_PRINTABLE_SIZE);
  EXPECT_EQ(margins[2], DEFAULT_MARGIN);
  // The bottom line dragged up to the top stops with 1440 twips of printable height.
  Repaint();
  SendMessage(window, WM_COMMAND, IDM_PREVIEW_MARGINS, 0);
  if (previewState.marginsShown == 0) SendMessage(window, WM_COMMAND, IDM_PREVIEW_MARGINS, 0);
  const RECT bottom = previewState.bands[3], top = previewState.bands[1];
  const int x = (previewState.pageRect.left + previewState.pageRect.right) / 2;
  const POINT down = Screen(x, (bottom.top + bottom.bottom) / 2), up = Screen(x, top.top - 30);
  ScriptDrag(down.x, down.y, up.x, up.y);
  Pump();
  EXPECT_EQ(previewState.pageTwipsHeight - margins[1] - margins[3], MIN_PRINTABLE_SIZE);
  EXPECT_EQ(previewState.pageCount, CountPrintPages());
}

TEST_F(PreviewTest, AWindowWithNoRoomForAPageDrawsNone) {
  const HWND window = Open();
  ASSERT_NE(window, 0);
  const int objects = CountGdiObjectsForTests(), dcs = CountOpenDcsForTests();
  MoveWindow(window, 0, 0, previewState.vScrollWidth, previewState.barHeight + 40, TRUE);  // a page area 0 wide
  ClearGdiCallRecords();
  Repaint();
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    // The buttons draw their captions; no page text is drawn.
    if (call.op != GdiOp::TextOut) continue;
    const std::string text(call.text.begin(), call.text.end());
    EXPECT_EQ(text.find("Sheet"), std::string::npos) << text;
    EXPECT_NE(text, "A1");
  }
  EXPECT_EQ(CountGdiObjectsForTests(), objects);
  EXPECT_EQ(CountOpenDcsForTests(), dcs);
}

TEST_F(PreviewTest, AFailedOpeningLeavesTheFrameAndThePrintAreaAsTheyWere) {
  UnregisterPreviewClass();  // the window cannot be made
  table->pageSetup.printArea = CellRange{2, 3, 4, 5};
  table->selection = CellRange{1, 1, 20, 100};
  const int objects = CountGdiObjectsForTests();
  EXPECT_EQ(BRAXELOPENPREVIEWWINDOW(frame), 0);
  EXPECT_EQ(lifecycle.previewActive, 0);
  EXPECT_TRUE(IsWindowVisible(lifecycle.hostMdiClient));
  EXPECT_NE(GetMenu(frame), 0);
  EXPECT_EQ(table->pageSetup.printArea, (CellRange{2, 3, 4, 5}));
  EXPECT_EQ(CountGdiObjectsForTests(), objects);  // the page buttons' bitmaps went again
  EXPECT_TRUE(RegisterPreviewClass());
}

TEST_F(PreviewTest, OnePageDisablesThePageButtonsAndGoToPage) {
  table->pageSetup.printArea = CellRange{1, 1, 2, 2};
  table->selection = CellRange{1, 1, 2, 2};
  const HWND window = Open();
  ASSERT_NE(window, 0);
  EXPECT_EQ(previewState.pageCount, 1);
  EXPECT_FALSE(Enabled(IDM_PREVIEW_PREV));
  EXPECT_FALSE(Enabled(IDM_PREVIEW_NEXT));
  EXPECT_FALSE(Enabled(IDM_PREVIEW_GOTO));
  const int dialogs = GetHostDialogCount();
  SendMessage(window, WM_COMMAND, IDM_PREVIEW_GOTO, 0);
  EXPECT_EQ(GetHostDialogCount(), dialogs);  // no dialog: only the focus comes back
  EXPECT_EQ(GetFocus(), window);
}

TEST_F(PreviewTest, GoToPageRefusesPagesOutsideAndMovesToOneInside) {
  const HWND window = Open();
  ASSERT_NE(window, 0);
  ScriptCall([](void*) { SetFocus(GetDlgItem(GetActiveWindow(), IDC_GOTO_PAGE_NUMBER)); }, nullptr);
  ScriptTypeKeys("{HOME}{SHIFT+END}13");
  ScriptPressButton(nullptr, IDOK);  // 13 of 12: a beep, the dialog stays
  ScriptTypeKeys("9");               // the number stays selected: typing replaces it
  ScriptPressButton(nullptr, IDOK);
  const std::size_t beeps = GetMessageBeepRecords().size();
  SendMessage(window, WM_COMMAND, IDM_PREVIEW_GOTO, 0);
  EXPECT_EQ(previewState.page, 8);
  EXPECT_GE(GetMessageBeepRecords().size(), beeps + 1);
}

TEST_F(PreviewTest, PrintingFromThePreviewKeepsGdiObjectsAndDcsFlat) {
  const HWND window = Open();
  ASSERT_NE(window, 0);
  Repaint();
  struct Counts {
    int objects[2] = {};
    int dcs[2] = {};
  };
  static Counts counts;
  counts = Counts{};
  // In the print dialog the preview repaints 20 times.
  ScriptCall([](void*) {
    counts.objects[0] = CountGdiObjectsForTests();
    counts.dcs[0] = CountOpenDcsForTests();
    for (int i = 0; i < 20; ++i) {
      InvalidateRect(previewState.window, nullptr, TRUE);
      UpdateWindow(previewState.window);
    }
    counts.objects[1] = CountGdiObjectsForTests();
    counts.dcs[1] = CountOpenDcsForTests();
  }, nullptr);
  ScriptPressButton(nullptr, IDCANCEL);
  SendMessage(window, WM_COMMAND, IDM_PREVIEW_PRINT, 0);
  EXPECT_EQ(counts.objects[1], counts.objects[0]);
  EXPECT_EQ(counts.dcs[1], counts.dcs[0]);
  EXPECT_EQ(previewState.printing, 0);
  // Painting normally makes and frees its measuring DC each time.
  const int objects = CountGdiObjectsForTests(), dcs = CountOpenDcsForTests();
  for (int i = 0; i < 20; ++i) Repaint();
  EXPECT_EQ(CountGdiObjectsForTests(), objects);
  EXPECT_EQ(CountOpenDcsForTests(), dcs);
}

}  // namespace
