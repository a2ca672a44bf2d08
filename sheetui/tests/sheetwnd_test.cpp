// The sheet window and the control strip: typing into the entry line (insert, or overtype after
// the Insert key), the corner button, and the background beyond the table's last row.
#include <string>

#include "core/mapping.h"
#include "core/tablemessages.h"
#include "sheetui/sheetwnd.h"
#include "render/geometry.h"
#include "render/painter.h"
#include <vector>
#include "sheetui/tests/sheet_fixture.h"

namespace {

class SheetWindowTest : public SheetTest {
 protected:
  // A click at the centre of the corner button, in screen coordinates.
  void ClickCorner() {
    RECT corner{};
    GetWindowRect(table->cornerButton, &corner);
    ScriptClick((corner.left + corner.right) / 2, (corner.top + corner.bottom) / 2);
    Pump();
  }
};

TEST_F(SheetWindowTest, TheInsertKeySwitchesTheEntryLineToOvertype) {
  struct Case {
    const char* keys;
    const char* text;
  };
  const Case cases[] = {
      {"abc{F2}{HOME}X", "Xabc"},                 // typing inserts
      {"abc{F2}{HOME}{INS}XY{INS}", "XYc"},       // overtype replaces the characters right of the caret
      {"abc{F2}{END}{INS}XY{INS}", "abcXY"},      // nothing to replace at the end
      {"abc{F2}{SHIFT+HOME}{INS}X{INS}", "X"},    // a selection is replaced either way
  };
  for (const Case& c : cases) {
    Play(c.keys);
    EXPECT_EQ(EntryText(), c.text) << c.keys;
    Play("{ESC}");
  }
}

TEST_F(SheetWindowTest, TheCornerButtonReturnsToA1UnlessAnEntryIsEdited) {
  Play("{DOWN}{DOWN}{RIGHT}");
  ASSERT_EQ(Cursor(), "2:3");
  Play("7");
  ASSERT_EQ(table->editing, 1);
  ClickCorner();
  EXPECT_EQ(Cursor(), "2:3") << "while editing the corner only gives the entry line the keys";
  EXPECT_EQ(GetFocus(), table->entryLine);
  Play("{ENTER}");
  ClickCorner();
  EXPECT_EQ(Cursor(), "1:1");
  EXPECT_EQ(table->selection, (CellRange{1, 1, 1, 1}));
  EXPECT_EQ(table->visibleRange.left, 1);
  EXPECT_EQ(table->visibleRange.top, 1);
  EXPECT_DOUBLE_EQ(Number(2, 3), 7);
}

// A press on the confirm button released outside it commits nothing; the entry line has the keys.
TEST_F(SheetWindowTest, AReleaseOutsideAPressedButtonAbandonsIt) {
  Play("42");
  ASSERT_EQ(table->editing, 1);
  RECT button{};
  GetWindowRect(table->confirmButton, &button);
  const int x = (button.left + button.right) / 2, y = (button.top + button.bottom) / 2;
  ScriptButtonDown(x, y, VK_LBUTTON, 0);
  ScriptMouseMove(x, y + 200);
  ScriptButtonUp(x, y + 200, VK_LBUTTON, 0);
  Pump();
  EXPECT_EQ(table->editing, 1);
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY);
  EXPECT_EQ(GetFocus(), table->entryLine);
  EXPECT_EQ(EntryText(), "42");
  EXPECT_EQ(GetProp(table->confirmButton, HELP_CONTEXT_PROPERTY), HELP_CONFIRM_BUTTON);
  EXPECT_EQ(GetProp(table->cornerButton, HELP_CONTEXT_PROPERTY), HELP_CORNER_BUTTON);
  // A click released on it commits (later than a double click would be).
  ScriptWait(1000);
  ScriptClick(x, y);
  Pump();
  EXPECT_EQ(table->editing, 0);
  EXPECT_DOUBLE_EQ(Number(1, 1), 42);
}

// Beside the host's picture the strip sits in a band of the face colour, margins included.
TEST_F(SheetWindowTest, TheStripsMarginsHaveTheFaceColour) {
  InvalidateRect(tableWindow, nullptr, TRUE);
  UpdateWindow(tableWindow);
  Pump();
  RECT strip{};
  GetWindowRect(table->controlStrip, &strip);
  const COLORREF face = GetScreenPixel(strip.left + 1, strip.top + 1);
  EXPECT_NE(face, RGB(255, 255, 255));
  EXPECT_EQ(GetScreenPixel(strip.left - 2, strip.top - 2), face) << "the margin above and left of the strip";
  EXPECT_EQ(GetScreenPixel(strip.right + 1, strip.bottom + 1), face) << "the margin below and right of it";
}

// A double click on a cell moves the cursor there (its first press) and starts no editing.
TEST_F(SheetWindowTest, ADoubleClickOnACellStartsNoEditing) {
  const CellRange cell{2, 3, 2, 3};
  RECT rect{};
  ASSERT_TRUE(GetVisibleRangeRect(&cell, &rect, false));
  const HDC dc = GetDC(table->gridWindow);
  SetSheetMapping(dc);
  LPtoDP(dc, reinterpret_cast<POINT*>(&rect), 2);
  ReleaseDC(table->gridWindow, dc);
  POINT centre{static_cast<std::int16_t>((rect.left + rect.right) / 2), static_cast<std::int16_t>((rect.top + rect.bottom) / 2)};
  ClientToScreen(table->gridWindow, &centre);
  ScriptDoubleClick(centre.x, centre.y);
  Pump();
  EXPECT_EQ(Cursor(), "2:3");
  EXPECT_EQ(table->editing, 0);
  EXPECT_EQ(GetFocus(), table->gridWindow);
  EXPECT_FALSE(IsWindowVisible(table->cellEditor));
}

// A number repainted alone (as a commit repaints its cell) lands on the pixels where a paint of the
// whole sheet puts it, in every column: right-aligned 3 pixels inside the cell's right edge.
TEST_F(SheetWindowTest, ACellRepaintedAloneMatchesTheWholePaint) {
  for (std::int16_t column : {std::int16_t{1}, std::int16_t{2}, std::int16_t{3}}) {
    const double number = 3;
    ASSERT_EQ(SetCellValue(column, 2, VALUE_NUMBER, &number), 1);
    InvalidateRect(table->gridWindow, nullptr, TRUE);
    UpdateWindow(table->gridWindow);
    const CellRange cell{column, 2, column, 2};
    RECT rect{};
    ASSERT_TRUE(GetVisibleRangeRect(&cell, &rect, false));
    HDC dc = GetDC(table->gridWindow);
    SetSheetMapping(dc);
    LPtoDP(dc, reinterpret_cast<POINT*>(&rect), 2);
    auto pixels = [&] {
      POINT origin{0, 0};
      ClientToScreen(table->gridWindow, &origin);
      std::vector<COLORREF> out;
      for (int y = rect.top; y <= rect.bottom; ++y) {
        for (int x = rect.left; x <= rect.right; ++x) out.push_back(GetScreenPixel(origin.x + x, origin.y + y));
      }
      return out;
    };
    const std::vector<COLORREF> whole = pixels();
    RepaintCell(dc, column, 2, &table->visibleRange, false, &table->selection);
    ReleaseDC(table->gridWindow, dc);
    const std::vector<COLORREF> alone = pixels();
    std::string where;
    const int across = rect.right - rect.left + 1;
    for (std::size_t i = 0; i < alone.size(); ++i) {
      if (alone[i] != whole[i] && where.size() < 300) {
        where += " " + std::to_string(static_cast<int>(i) % across) + "," + std::to_string(static_cast<int>(i) / across) +
                 ":" + std::to_string(whole[i]) + ">" + std::to_string(alone[i]);
      }
    }
    EXPECT_TRUE(where.empty()) << "column " << column << " (" << across << " wide)" << where;
  }
}

}  // namespace
