// The in-cell editor: its word moves and selection, the character formats given to parts of the
// text and written back by a commit (dropped by a cancel), and the read-only display of a number
// under Edit in Cell.
#include <string>

#include "core/cellformat.h"
#include "core/tablemessages.h"
#include "sheetui/celledit.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

class CellEditTest : public SheetTest {
 protected:
  const CellEditState* State() const { return GetCellEditState(table->cellEditor); }
  std::string Selection() const {
    const LRESULT s = SendMessage(table->cellEditor, EM_GETSEL, 0, 0);
    return std::to_string(LOWORD(s)) + "-" + std::to_string(HIWORD(s));
  }
  std::string EntrySelection() const {
    const LRESULT s = SendMessage(table->entryLine, EM_GETSEL, 0, 0);
    return std::to_string(LOWORD(s)) + "-" + std::to_string(HIWORD(s));
  }
  // Bold set on the editor's selection, as the table passes on the tool bar's pressed button.
  void Bold() {
    SendMessage(tableWindow, TWM_APPLY_FONT_STYLE, 0, MAKELONG(1, 1));
    Pump();
  }
  // The style bits of character `index` of the cell's text.
  static BYTE StyleAt(int column, int row, int index) {
    CellView view{};
    GetCellView(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), &view);
    for (const FontRun* run = view.format.runList; run != nullptr; run = run->nextRun) {
      const int end = run->runLength == 255 ? 256 : run->firstChar + run->runLength;
      if (index >= run->firstChar && index < end) return run->attributes.styleBits;
    }
    return 0;
  }
};

// The separators are the module's default list, read at start-up.
TEST_F(CellEditTest, WordMovesStopAtTheSeparators) {
  const char* text = "sum(a1, b2)";
  // Ctrl+Right from the start stops before a1, then before b2, then at the end.
  EXPECT_EQ(NextWordStartOf(text, 0), 4);
  EXPECT_EQ(NextWordStartOf(text, 4), 8);
  EXPECT_EQ(NextWordStartOf(text, 8), 11);
  EXPECT_EQ(PrevWordStartOf(text, 11), 8);
  EXPECT_EQ(PrevWordStartOf(text, 8), 4);
  EXPECT_EQ(PrevWordStartOf(text, 4), 0);
  struct Case {
    int position;
    WORD start, end;
  };
  const Case cases[] = {{5, 4, 6},   // inside a1
                        {7, 7, 7},   // the blank: nothing
                        {6, 6, 7},   // the comma alone
                        {0, 0, 3}};  // sum
  for (const Case& c : cases) {
    const LPARAM bounds = WordBoundsOf(text, c.position);
    EXPECT_EQ(LOWORD(bounds), c.start) << c.position;
    EXPECT_EQ(HIWORD(bounds), c.end) << c.position;
  }
}

TEST_F(CellEditTest, ShiftArrowsSelectAndTheEntryLineFollows) {
  Play("abc{F2}");
  ASSERT_EQ(GetFocus(), table->cellEditor);
  EXPECT_EQ(State()->caretPos, 3);
  Play("{SHIFT+LEFT}{SHIFT+LEFT}");
  EXPECT_EQ(Selection(), "1-3");
  Play("{SHIFT+RIGHT}");
  EXPECT_EQ(Selection(), "2-3");
  EXPECT_EQ(EntrySelection(), "2-3");
  // Typing replaces the selection, as it does in the entry line.
  Play("Z");
  EXPECT_EQ(EntryText(), "abZ");
  Play("{HOME}{CTRL+RIGHT}");
  EXPECT_EQ(State()->caretPos, 3) << "the end of the text counts as a separator";
  Play("{ESC}");
}

TEST_F(CellEditTest, CharacterFormatsOnPartOfTheTextGoWithACommit) {
  Play("{RIGHT}hello{F2}{HOME}{SHIFT+RIGHT}{SHIFT+RIGHT}");
  EXPECT_TRUE(FindCell(2, 1, false) != nullptr) << "the edited cell exists from the start";
  Bold();
  EXPECT_EQ(State()->formatChanged, 1);
  Play("{ENTER}");
  EXPECT_EQ(Text(2, 1), "hello");
  EXPECT_NE(StyleAt(2, 1, 0) & 1, 0);
  EXPECT_NE(StyleAt(2, 1, 1) & 1, 0);
  EXPECT_EQ(StyleAt(2, 1, 2) & 1, 0);
  EXPECT_EQ(State()->editFormatId, 0) << "the editor holds no format between edits";
  // A cancel drops them.
  Play("{UP}{F2}{F2}{HOME}{SHIFT+END}");
  EXPECT_EQ(Selection(), "0-5");
  SendMessage(tableWindow, TWM_APPLY_FONT_STYLE, 0, MAKELONG(2, 1));  // italic
  Play("{ESC}");
  EXPECT_EQ(StyleAt(2, 1, 3) & 2, 0);
  EXPECT_NE(StyleAt(2, 1, 0) & 1, 0);
}

TEST_F(CellEditTest, DeleteRemovesTheSelectionOrTheNextCharacter) {
  Play("abcdef{F2}{HOME}{DEL}");
  EXPECT_EQ(EntryText(), "bcdef");
  Play("{SHIFT+RIGHT}{SHIFT+RIGHT}{DEL}");
  EXPECT_EQ(EntryText(), "def");
  Play("{END}{DEL}");
  EXPECT_EQ(EntryText(), "def") << "nothing after the caret";
  Play("{ENTER}");
  EXPECT_EQ(Text(1, 1), "def");
}

TEST_F(CellEditTest, EditInCellShowsANumberThatTakesNoTyping) {
  Play("1234{ENTER}{UP}");
  Choose(IDM_EDIT_IN_CELL);
  ASSERT_EQ(table->editInCell, 1);
  Play("{F2}{F2}");
  ASSERT_EQ(GetFocus(), table->cellEditor);
  EXPECT_EQ(State()->numericCell, 1);
  Play("9{DEL}");
  EXPECT_EQ(EntryText(), "1234") << "typing into a number's display does nothing";
  Play("{ESC}");
  EXPECT_DOUBLE_EQ(Number(1, 1), 1234);
}

}  // namespace
