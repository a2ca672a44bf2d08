// Format samples: DRAWSTRINGINWINDOW paints the window's client area white and draws each run of
// the text in its own font and colour, from the left, one after the other.
#include "render/sample.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fonts.h"
#include "core/tests/test_window.h"
#include "module/testreset.h"

namespace {

TEST(FormatSampleTest, EachRunIsDrawnInItsFontAndColour) {
  ResetModuleForTests();
  const HWND window = MakeTestWindow("sampleWindow", DefWindowProc, WS_OVERLAPPED | WS_VISIBLE);
  ASSERT_NE(window, 0);
  FontRun runs[3]{};
  MAKEATTRIBLIST(runs, 3);
  runs[0].runLength = 2;  // "12": bold and red
  runs[0].attributes.pointSize = 10;
  runs[0].attributes.styleBits = STYLE_BOLD;
  runs[0].attributes.colour = RGB(255, 0, 0);
  runs[1].firstChar = 2;  // ".5": plain
  runs[1].runLength = 2;
  runs[1].attributes.pointSize = 10;
  runs[2].firstChar = 4;  // " kg": italic, larger, to the end
  runs[2].runLength = 255;
  runs[2].attributes.pointSize = 14;
  runs[2].attributes.styleBits = STYLE_ITALIC;
  ClearGdiCallRecords();
  EXPECT_NE(DRAWSTRINGINWINDOW(window, "12.5 kg", runs), 0);
  std::vector<GdiCallRecord> texts;
  bool paintedWhite = false;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op == GdiOp::TextOut) texts.push_back(call);
    if (call.op == GdiOp::FillRect && texts.empty() && call.brushColor == RGB(255, 255, 255)) paintedWhite = true;
  }
  EXPECT_TRUE(paintedWhite);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(std::string(texts[0].text.begin(), texts[0].text.end()), "12");
  EXPECT_EQ(std::string(texts[1].text.begin(), texts[1].text.end()), ".5");
  EXPECT_EQ(std::string(texts[2].text.begin(), texts[2].text.end()), " kg");
  EXPECT_EQ(texts[0].textColor, RGB(255, 0, 0));
  EXPECT_EQ(texts[1].textColor, RGB(0, 0, 0));
  // One after the other from the left, on one line.
  EXPECT_LT(texts[0].args[0], texts[1].args[0]);
  EXPECT_LT(texts[1].args[0], texts[2].args[0]);
  EXPECT_EQ(texts[0].args[0] + texts[0].args[2], texts[1].args[0]);
  // The 14-point run is wider than the same text in 10 points.
  FontRun ten[1]{};
  MAKEATTRIBLIST(ten, 1);
  ten[0].runLength = 255;
  ten[0].attributes.pointSize = 10;
  ClearGdiCallRecords();
  EXPECT_NE(DRAWSTRINGINWINDOW(window, " kg", ten), 0);
  int smaller = 0;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op == GdiOp::TextOut) smaller = call.args[2];
  }
  EXPECT_GT(texts[2].args[2], smaller);
  EXPECT_EQ(CheckGdiState(), nullptr) << "no font or DC left behind";
  DestroyWindow(window);
  ResetModuleForTests();
}

}  // namespace
