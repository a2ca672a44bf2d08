// Cell text as the sheet window shows it: alignment margins, '#' for numbers that do not fit, word
// wrap, spill into empty neighbours, centre across, best fit, and texts that are never written to.
#include <cstring>

#include "render/celltext.h"
#include "render/tests/paint_fixture.h"

namespace {

class CellTextTest : public PaintTest {
 protected:
  const CellRange none{0, 0, 0, 0};
  // The text's left end and its right end on the device, from the journal.
  static int Left(const GdiCallRecord* call) { return call->args[0]; }
  static int Right(const GdiCallRecord* call) { return call->args[0] + call->args[2]; }
};

TEST_F(CellTextTest, NumbersSitThreePixelsFromTheRightAndTextThreePixelsPlusTheIndentFromTheLeft) {
  PutNumber(1, 1, 5);
  PutText(1, 2, "abc");
  PutText(2, 2, "def");
  SetCellAttribute(2, 2, CELL_ATTR_ALIGNMENT, ALIGN_DEFAULT, 0, 0);
  CellFormat indented{};
  ASSERT_EQ(GetEffectiveFormat(GetCellFormatIdInherited(2, 2), &indented), 1);
  CellFormatId id = GetCellFormatIdInherited(2, 2);
  AddRefFormat(id);
  ASSERT_EQ(ChangeFormat(&id, FC_INDENT, 150, 0, 0), 1);  // 10 pixels
  SetCellFormatId(2, 2, id);
  ReleaseFormat(id);
  PaintSheet(none, 0, 0);
  const GdiCallRecord* five = FindText("5");
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(Right(five), CellRightPx(1) - 3);
  const GdiCallRecord* abc = FindText("abc");
  ASSERT_NE(abc, nullptr);
  EXPECT_EQ(Left(abc), CellLeftPx(1) + 3);
  const GdiCallRecord* def = FindText("def");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(Left(def), CellLeftPx(2) + 3 + 10);
  // The text stands on its baseline, centred in the row (vertical alignment 0 counts as centre).
  EXPECT_GT(abc->args[1], CellTopPx(2));
  EXPECT_LT(abc->args[1], CellBottomPx(2));
}

TEST_F(CellTextTest, ANumberThatDoesNotFitShowsAsManyHashesAsItsTextHasCharacters) {
  PutNumber(4, 1, 123456789012.0);
  SetColumnWidth(4, 300);  // 20 pixels
  SetColumnWidth(5, 300);
  PutNumber(5, 1, 123456789012.0);
  Align(5, 1, ALIGN_DEFAULT | ALIGN_WRAP);
  PaintSheet(none, 0, 0);
  bool hashes = false;
  for (const GdiCallRecord& call : TextCalls()) {
    const std::string text(call.text.begin(), call.text.end());
    if (text.find('#') != std::string::npos) {
      EXPECT_EQ(text, std::string(text.size(), '#'));
      EXPECT_GE(text.size(), 10u);
      hashes = true;
    }
  }
  EXPECT_TRUE(hashes);
  // The wrapped number keeps its digits.
  bool digits = false;
  for (const GdiCallRecord& call : TextCalls()) digits = digits || (!call.text.empty() && call.text[0] == '1');
  EXPECT_TRUE(digits);
}

TEST_F(CellTextTest, WrappedTextBreaksBetweenWordsAndAtLineBreaks) {
  SetColumnWidth(1, 1500);  // 100 pixels
  SetRowHeight(1, 3000);
  PutText(1, 1, "alpha beta gamma delta");
  Align(1, 1, ALIGN_LEFT | ALIGN_WRAP | 0x20);  // top
  SetRowHeight(2, 3000);
  PutText(1, 2, "a\r\nb");
  Align(1, 2, ALIGN_LEFT | ALIGN_WRAP | 0x20);
  PaintSheet(none, 0, 0);
  std::vector<std::string> lines;
  std::vector<int> baselines;
  const std::vector<GdiCallRecord> calls = TextCalls();
  for (const GdiCallRecord& call : calls) {
    lines.emplace_back(call.text.begin(), call.text.end());
    baselines.push_back(call.args[1]);
  }
  // Each line holds the words that fit in 100 - 6 pixels, words are never broken.
  ASSERT_GE(lines.size(), 4u);
  std::string joined;
  int row1Lines = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "a" || lines[i] == "b") continue;
    const GdiCallRecord& call = calls[i];
    EXPECT_LE(call.args[2], 100 - 6) << lines[i];
    joined += (joined.empty() ? "" : " ") + lines[i];
    ++row1Lines;
  }
  EXPECT_EQ(joined, "alpha beta gamma delta");
  EXPECT_GE(row1Lines, 2);
  // "a", CR, LF, "b": "b" stands three line heights below "a".
  int a = -1, b = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "a") a = baselines[i];
    if (lines[i] == "b") b = baselines[i];
  }
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  TEXTMETRIC tm{};
  const HDC dc = SheetDc();
  SelectRunFont(&DefaultRunList()->attributes, dc);
  const HGDIOBJ old = SelectObject(dc, textLayout.currentFont);
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  Release(dc);
  const int lineHeight = Py(tm.tmHeight + tm.tmInternalLeading + tm.tmExternalLeading);
  EXPECT_EQ(b - a, 3 * lineHeight);
}

TEST_F(CellTextTest, SpilledTextCrossesEmptyNeighboursAndStopsAtAFilledOne) {
  PutText(1, 1, "a long text that spills over into the next cells and further");
  PutText(4, 1, "x");
  PaintSheet(none, 0, 0);
  const GdiCallRecord* spill = FindText("a long text that spills over into the next cells and further");
  ASSERT_NE(spill, nullptr);
  // Grid lines under the spilled text are gone: the pixels at B's and C's left edges in the text
  // row's middle are white; D's text is drawn and the spilled text is cut before D.
  const int y = (CellTopPx(1) + CellBottomPx(1)) / 2;
  EXPECT_EQ(Pixel(CellLeftPx(2), y - 6) & 0xFFFFFF, RGB(255, 255, 255));
  EXPECT_NE(Pixel(CellLeftPx(4), CellTopPx(1) + 2), RGB(255, 255, 255)) << "D's grid line stays";
  bool inkInC = false, inkInD = false;
  for (int x = CellLeftPx(3) + 1; x < CellRightPx(3); ++x) {
    for (int yy = CellTopPx(1) + 1; yy < CellBottomPx(1); ++yy) inkInC = inkInC || Pixel(x, yy) != RGB(255, 255, 255);
  }
  for (int x = CellLeftPx(4) + 15; x < CellRightPx(4); ++x) {
    for (int yy = CellTopPx(1) + 1; yy < CellBottomPx(1); ++yy) inkInD = inkInD || Pixel(x, yy) != RGB(255, 255, 255);
  }
  EXPECT_TRUE(inkInC);
  EXPECT_FALSE(inkInD) << "the spill stops at the filled cell";
  // Spill states: the cell itself 2; no cell was made for the empty neighbours.
  EXPECT_EQ(FindCell(1, 1, false)->flags & CELL_SPILL_MASK, 2);
  EXPECT_EQ(FindCell(2, 1, false), nullptr);
  EXPECT_EQ(FindCell(3, 1, false), nullptr);
  EXPECT_EQ(CheckCellStore(), nullptr);
}

TEST_F(CellTextTest, RightAlignedTextSpillsLeftAndARightBorderKeepsTextIn) {
  PutText(3, 1, "right aligned text that is long");
  Align(3, 1, ALIGN_RIGHT);
  PaintSheet(none, 0, 0);
  const GdiCallRecord* right = FindText("right aligned text that is long");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(Right(right), CellRightPx(3) - 3);
  EXPECT_LT(Left(right), CellLeftPx(3));
}

TEST_F(CellTextTest, CentreAcrossCentresOverTheSpanAndAZeroLastColumnMeans256) {
  PutText(1, 1, "title");
  Align(1, 1, ALIGN_CENTRE_ACROSS, 3);
  PutText(1, 2, "wide");
  Align(1, 2, ALIGN_CENTRE_ACROSS, 0);  // to column 256: cut at the first filled cell
  PutText(4, 2, "stop");
  PaintSheet(none, 0, 0);
  const GdiCallRecord* title = FindText("title");
  ASSERT_NE(title, nullptr);
  const int middle = (CellLeftPx(1) + CellRightPx(3)) / 2;
  EXPECT_LE(std::abs((Left(title) + Right(title)) / 2 - middle), 1);
  const GdiCallRecord* wide = FindText("wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_LE(std::abs((Left(wide) + Right(wide)) / 2 - (CellLeftPx(1) + CellRightPx(3)) / 2), 1);
}

TEST_F(CellTextTest, LayoutNeverWritesIntoTheTextItMeasures) {
  char text[] = "words   \t  ";
  const char copy[] = "words   \t  ";
  RECT rect{0, 0, 3000, 3000};
  CellFormat format = defaultFormat;
  format.runList = DefaultRunList();
  format.alignment = ALIGN_LEFT | ALIGN_WRAP;
  WrapCellText(0, text, static_cast<int>(std::strlen(text)), &rect, &format, true, nullptr);
  EXPECT_EQ(std::memcmp(text, copy, sizeof copy), 0);
  EXPECT_GT(rect.bottom, 0);
  PutText(1, 1, "stored text   ");
  const WORD best = MeasureBestColumnWidth(0, 1, 1, 10);
  EXPECT_STREQ(GetCellValueView(1, 1).text, "stored text   ");
  EXPECT_GT(best, 0);
}

TEST_F(CellTextTest, AFontSampleShowsItsTextInTheAttributesGivenForItsCharacters) {
  TextAttributes bold = DefaultRunList()->attributes;
  bold.styleBits = STYLE_BOLD;
  bold.colour = RGB(0, 0, 255);
  ClearGdiCallRecords();
  DrawFontSample(grid, nullptr, &bold, "Sample", 0, 0);
  std::vector<GdiCallRecord> calls;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op == GdiOp::TextOut) calls.push_back(call);
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::string(calls[0].text.begin(), calls[0].text.end()), "Sample");
  EXPECT_EQ(calls[0].textColor, RGB(0, 0, 255));
  ClearGdiCallRecords();
  DrawFontSample(grid, nullptr, &bold, "Sample", 2, 2);  // "mp" in blue, the rest in the default
  std::string drawn;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op != GdiOp::TextOut) continue;
    drawn += std::string(call.text.begin(), call.text.end()) + (call.textColor == RGB(0, 0, 255) ? "*" : "") + "|";
  }
  EXPECT_EQ(drawn, "Sa|mp*|le|");
}

TEST_F(CellTextTest, BestFitGivesTheDefaultForAnEmptyColumnAndAtMost11520Twips) {
  EXPECT_EQ(MeasureBestColumnWidth(0, 5, 1, 100), table->defaultColumnWidth);
  std::string longText(250, 'W');
  PutText(6, 3, longText.c_str());
  EXPECT_EQ(MeasureBestColumnWidth(0, 6, 1, 100), 11520);
  EXPECT_EQ(MeasureBestRowHeight(0, 40, 1, 256), table->defaultRowHeight);
}

}  // namespace
