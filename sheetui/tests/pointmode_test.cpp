// Formula point mode played by the scripted user: clicks, drags and arrow keys on the sheet while a
// formula is typed, and the text the entry line holds after each.
#include "sheetui/pointmode.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/user/script.h"
#include "platform/user/user.h"
#include "render/geometry.h"
#include "sheetui/keys.h"
#include "sheetui/sheetdc.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

// Types the start of a formula through Play, points at cells with scripted mouse or key input, and
// compares the entry line's text with the expected reference. The helpers turn a column and row
// into a screen point by way of the sheet's logical coordinates and the current visibleRange, so a
// point holds only until the view scrolls. Mouse input is followed by Pump before the result is
// read. FormatPointReference is also tested directly, without a sheet.
class PointModeTest : public SheetTest {
 protected:
  // The screen point of a logical point of the sheet.
  POINT Screen(std::int32_t x, std::int32_t y) const {
    POINT p{static_cast<decltype(POINT::x)>(x), static_cast<decltype(POINT::y)>(y)};
    {
      // The inner block ends the SheetDc's life before the client point becomes a screen point.
      SheetDc dc(table->gridWindow);
      LPtoDP(dc.dc, &p, 1);
    }
    ClientToScreen(table->gridWindow, &p);
    return p;
  }
  POINT CellCentre(int column, int row) const {
    const CellRange cell{static_cast<std::int16_t>(column), static_cast<std::int16_t>(row),
                         static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)};
    LogicalRect r{};
    RangeToLogicalRect(&r, &cell, table->visibleRange.left, table->visibleRange.top);
    return Screen((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  POINT ColumnHeading(int column) const {
    const POINT cell = CellCentre(column, table->visibleRange.top);
    // Only y is used from this point; x comes from a cell of the same column in the top visible
    // row.
    const POINT top = Screen(0, HeadingHeight() / 2);
    return POINT{cell.x, top.y};
  }
  void Click(int column, int row) {
    const POINT p = CellCentre(column, row);
    ScriptClick(p.x, p.y);
    Pump();
  }
  void StartAtB2() {
    MoveCursorToCell(2, 2);
    Pump();
  }
};

// C3 replaces B2 because nothing was typed between the clicks; after "+", C3 stays and B2 is
// appended.
TEST_F(PointModeTest, ClicksReplaceTheLastReferenceUntilAnOperatorIsTyped) {
  Play("=1+");
  Click(2, 2);
  EXPECT_EQ(EntryText(), "=1+B2");
  Click(3, 3);
  EXPECT_EQ(EntryText(), "=1+C3");
  Play("+");
  Click(2, 2);
  EXPECT_EQ(EntryText(), "=1+C3+B2");
  EXPECT_EQ(Cursor(), "1:1");  // pointing moves no cursor
}

TEST_F(PointModeTest, DragWritesTheRangeAndLeavesTheCaretAfterIt) {
  Play("=");
  const POINT from = CellCentre(2, 2), to = CellCentre(4, 4);
  ScriptDrag(from.x, from.y, to.x, to.y);
  Pump();
  EXPECT_EQ(EntryText(), "=B2:D4");
  const auto selection = static_cast<DWORD>(SendMessage(table->entryLine, EM_GETSEL, 0, 0));
  // "=B2:D4" has six characters, so start and end both at 6 mean a bare caret behind the text.
  EXPECT_EQ(LOWORD(selection), 6);
  EXPECT_EQ(HIWORD(selection), 6);
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(PointModeTest, ColumnHeadingPointsAtTheWholeColumn) {
  Play("=");
  const POINT p = ColumnHeading(3);
  ScriptClick(p.x, p.y);
  Pump();
  EXPECT_EQ(EntryText(), "=C1:C16384");
}

TEST_F(PointModeTest, ArrowsMoveThenShiftExtendsAndAnOperatorEndsPointing) {
  StartAtB2();
  Play("={DOWN}");
  EXPECT_EQ(EntryText(), "=B3");
  Play("{DOWN}{SHIFT+RIGHT}*");
  EXPECT_EQ(EntryText(), "=B4:C4*");
  EXPECT_EQ(LoadPointMode(table).pointKeysActive, 0);
  EXPECT_EQ(Cursor(), "2:2");
}

// After the full stop a plain arrow moves the range's far corner, B3 to C3, without Shift.
TEST_F(PointModeTest, FullStopWritesTheRangeFormAndTheNextArrowsExtend) {
  StartAtB2();
  Play("={DOWN}.");
  EXPECT_EQ(EntryText(), "=B3:B3");
  Play("{RIGHT}");
  EXPECT_EQ(EntryText(), "=B3:C3");
}

TEST_F(PointModeTest, PageDownWhilePointingChangesNothing) {
  StartAtB2();
  Play("={DOWN}{PGDN}");
  EXPECT_EQ(EntryText(), "=B3");
  EXPECT_EQ(LoadPointMode(table).pointKeysActive, 1);
  Play("{DOWN}");
  EXPECT_EQ(EntryText(), "=B4");
}

TEST_F(PointModeTest, AClickOnTheHeadingCrossingBeeps) {
  Play("=");
  const POINT p = Screen(HeadingWidth() / 2, HeadingHeight() / 2);
  ScriptClick(p.x, p.y);
  Pump();
  EXPECT_EQ(EntryText(), "=");
}

// Column 256 is IV, since 9 * 26 + 22 = 256. The flag forces the two-part form even for one cell.
TEST(PointReferenceTest, Forms) {
  char text[32];
  const CellRange one{2, 3, 2, 3}, rows{1, 5, 256, 5};
  FormatPointReference(&one, false, text);
  EXPECT_STREQ(text, "B3");
  FormatPointReference(&one, true, text);
  EXPECT_STREQ(text, "B3:B3");
  FormatPointReference(&rows, false, text);
  EXPECT_STREQ(text, "A5:IV5");
}

}  // namespace
