// The sheet window and the control strip: typing into the entry line (insert, or overtype after
// the Insert key), the corner button, and the background beyond the table's last row.
#include <string>

#include "core/tablemessages.h"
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

}  // namespace
