// The table window a person types into: typed entries through the entry line, the keys that move
// and extend the selection, the table's commands chosen from the menu, and the table window's
// private messages, all played by the scripted user through the host's message loop.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/rowcol.h"
#include "core/tablemessages.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "platform/host/host.h"
#include "sheetui/entry.h"
#include "sheetui/sheetwnd.h"
#include "sheetui/tests/sheet_fixture.h"
#include "sheetui/undo.h"

namespace {

class TableWindowTest : public SheetTest {
 protected:
  // A fresh table with the cursor at A1 and the focus on the sheet.
  void Fresh() {
    ASSERT_EQ(ResetTable(tableWindow), 1);
    SelectTable(tableWindow);
    table->editing = 0;
    SetFocus(table->gridWindow);
    InvalidateRect(table->gridWindow, nullptr, TRUE);  // the reset leaves the window's pixels
    Pump();
  }
  // The host's TWM_SELECT_RANGE record: word 14 the flag, the range at bytes 16-23.
  LRESULT SelectRange(WORD flag, std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
    BYTE record[24] = {};
    std::memcpy(record + 14, &flag, 2);
    const std::int16_t edges[4] = {left, top, right, bottom};
    std::memcpy(record + 16, edges, sizeof edges);
    return SendMessage(tableWindow, TWM_SELECT_RANGE, 0, reinterpret_cast<LPARAM>(record));
  }
};

TEST_F(TableWindowTest, TypedEntriesAreStoredAndTheCursorMovesOn) {
  struct Case {
    const char* keys;
    BYTE stored;
    double number;
    const char* text;
    int category;  // the cell's number-format category, -1 not checked
    const char* cursor;
    const char* shown;  // the entry line afterwards
  };
  const Case cases[] = {
      {"12%{ENTER}", VALUE_NUMBER, 0.12, "", FMTCAT_PERCENT, "1:2", "0.12"},
      {"42{TAB}", VALUE_NUMBER, 42, "", -1, "2:1", ""},
      {"hello{ENTER}", VALUE_TEXT, 0, "hello", -1, "1:2", ""},
      {"={ENTER}", VALUE_TEXT, 0, "=", -1, "1:2", ""},
      {"@sum(1,2){ENTER}", VALUE_FORMULA, 3, "", -1, "1:2", ""},
      {"@2*21{DOWN}", VALUE_FORMULA, 42, "", -1, "1:2", ""},  // typed on the sheet: the arrows commit (an "=" formula points)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Fresh();
    Play(c.keys);
    const CellValueView view = GetCellValueView(1, 1);
    EXPECT_EQ(view.stored, c.stored);
    if (c.stored != VALUE_TEXT) {
      EXPECT_DOUBLE_EQ(view.number, c.number);
    } else {
      EXPECT_STREQ(view.text, c.text);
    }
    if (c.category >= 0) {
      EXPECT_EQ(GetFormatCategory(GetCellNumberFormat(1, 1)), c.category);
    }
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_EQ(table->editing, 0);
    EXPECT_EQ(table->dataChanged, 1);
    if (c.category == FMTCAT_PERCENT) {
      Play("{UP}");
      EXPECT_EQ(EntryText(), c.shown) << "a percent cell shows its plain number for editing";
    }
  }
}

TEST_F(TableWindowTest, FormulasTypedUnderOtherSeparatorsCompileAsTheirMeaning) {
  intl.settings.listSep = ';';
  intl.settings.decimalSep = ',';
  intl.settings.thousandSep = '.';
  Fresh();
  Play("=sum(1,5;2){ENTER}");
  const CellValueView view = GetCellValueView(1, 1);
  ASSERT_EQ(view.stored, VALUE_FORMULA);
  EXPECT_DOUBLE_EQ(view.number, 3.5);
  // Inside quotes the separators stay: one text argument of three characters.
  Play("=len(\"a;b\"){ENTER}");
  EXPECT_DOUBLE_EQ(Number(1, 2), 3);
}

TEST_F(TableWindowTest, F2AndEscRestoreTheCellAndEnterKeepsTheEdit) {
  Fresh();
  Play("abc{ENTER}{UP}");
  Play("{F2}xyz{ESC}");
  EXPECT_EQ(Text(1, 1), "abc");
  EXPECT_EQ(EntryText(), "abc");
  EXPECT_EQ(table->editing, 0);
  EXPECT_EQ(Cursor(), "1:1");
  EXPECT_EQ(GetFocus(), table->gridWindow);
  Play("{F2}xyz{ENTER}");
  EXPECT_EQ(Text(1, 1), "abcxyz") << "F2 puts the caret after the text";
  // Esc on the sheet does nothing.
  Play("{UP}{ESC}");
  EXPECT_EQ(Text(1, 1), "abcxyz");
  EXPECT_EQ(Cursor(), "1:1");
}

// Each commit is one undo step of its cell, recorded before the store (so even a refused formula
// leaves one); a cancelled edit records none.
TEST_F(TableWindowTest, ACommittedEntryIsUndoneAsOneStep) {
  Fresh();
  Play("5{ENTER}");
  EXPECT_EQ(table->undoState.undoKind, UNDO_ENTRY);
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY) << "an entry into an empty cell is taken away";
  Play("abc{ENTER}{UP}");
  const BYTE general = GetCellNumberFormat(1, 1);
  Play("12%{ENTER}{UP}");
  ASSERT_EQ(GetValueKind(1, 1), VALUE_NUMBER);
  ASSERT_NE(GetCellNumberFormat(1, 1), general);
  const CellRange a1{1, 1, 1, 1};
  EXPECT_EQ(table->undoState.undoKind, UNDO_ENTRY);
  EXPECT_EQ(std::memcmp(&table->undoState.undoRange, &a1, sizeof a1), 0);
  EXPECT_EQ(table->undoState.undoRangeKind, SEL_CELLS);
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(Text(1, 1), "abc");
  EXPECT_EQ(GetCellNumberFormat(1, 1), general);
  EXPECT_EQ(UndoLastStep(table->gridWindow), 0) << "only the last entry";
  Play("=sum(1,{ENTER}");
  EXPECT_EQ(table->editing, 1);
  EXPECT_EQ(table->undoState.undoKind, UNDO_ENTRY) << "recorded before the formula was refused";
  Play("{ESC}");
  DiscardUndo();
  Play("{F2}xyz{ESC}");
  EXPECT_EQ(table->undoState.undoKind, UNDO_NONE);
  EXPECT_EQ(Text(1, 1), "abc");
}

TEST_F(TableWindowTest, AFormulaThatDoesNotCompileKeepsTheEntry) {
  Fresh();
  Play("=sum(1,{ENTER}");
  EXPECT_EQ(table->editing, 1);
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY);
  EXPECT_EQ(Cursor(), "1:1");
  EXPECT_EQ(GetFocus(), table->entryLine);
  EXPECT_FALSE(GetMessageBoxRecords().empty()) << "the compiler's message";
  Play("{ESC}");
  EXPECT_EQ(table->editing, 0);
}

// The in-cell editor lies over the cell while an entry is edited; what is typed into it goes into
// the entry line, so that a formula typed there gives the cell the entry line would.
TEST_F(TableWindowTest, AFormulaTypedInTheInCellEditorGivesTheSameCell) {
  Fresh();
  Play("=2*a3{ENTER}");
  Play("=");
  EXPECT_TRUE(IsWindowVisible(table->cellEditor)) << "shown over the cell while editing";
  Play("{F2}");
  EXPECT_EQ(GetFocus(), table->cellEditor);
  Play("2*a3{ENTER}");
  EXPECT_FALSE(IsWindowVisible(table->cellEditor));
  EXPECT_EQ(table->editing, 0);
  EXPECT_EQ(Cursor(), "1:3");
  Play("21{ENTER}");
  for (int row : {1, 2}) {
    const CellValueView view = GetCellValueView(1, static_cast<std::int16_t>(row));
    EXPECT_EQ(view.stored, VALUE_FORMULA) << row;
    EXPECT_DOUBLE_EQ(view.number, 42) << row;
  }
  Play("{UP}{UP}{UP}");
  const std::string typedInLine = EntryText();
  Play("{DOWN}");
  EXPECT_EQ(EntryText(), typedInLine);
  EXPECT_EQ(typedInLine, "=2*A3");
}

// In the in-cell editor Home, Delete and End work on the whole text, however long it is.
TEST_F(TableWindowTest, TheInCellEditorsKeysReachTheWholeText) {
  Fresh();
  const std::string keys = "x" + std::string(40, 'y') + "{F2}{HOME}{DELETE}{END}z{ENTER}";
  Play(keys.c_str());
  EXPECT_EQ(Text(1, 1), std::string(40, 'y') + "z");
}

// The clipboard's tag manager is forgotten with the table whose manager it was.
TEST_F(TableWindowTest, ClosingATableForgetsItsTagManagerOnTheClipboard) {
  const HWND second = BRAXELLOADFILE(0, 0, 1);
  ASSERT_NE(second, 0);
  SelectTable(second);
  tables.clipboardTagManager = tables.currentTable->tagManager;
  ASSERT_NE(tables.clipboardTagManager, nullptr);
  DestroyWindow(second);
  EXPECT_EQ(tables.clipboardTagManager, nullptr);
  SelectTable(tableWindow);
}

TEST_F(TableWindowTest, EnterAndTabWalkASelectionAndWrap) {
  struct Case {
    const char* key;
    std::vector<const char*> cursors;
  };
  const Case cases[] = {
      {"{ENTER}", {"2:3", "2:4", "3:2", "3:3", "3:4", "4:2", "4:3", "4:4", "2:2"}},
      {"{TAB}", {"3:2", "4:2", "2:3", "3:3"}},
  };
  for (const Case& c : cases) {
    Fresh();
    SelectRange(1, 2, 2, 4, 4);
    ASSERT_EQ(Cursor(), "2:2");
    for (const char* expected : c.cursors) {
      Play(c.key);
      EXPECT_EQ(Cursor(), expected) << c.key;
      EXPECT_EQ(table->selection, (CellRange{2, 2, 4, 4})) << "the selection stays";
    }
  }
}

TEST_F(TableWindowTest, NavigationKeys) {
  Fresh();
  // Ctrl+Down to the last row, and again: it stays there, in view.
  Play("{CTRL+DOWN}");
  EXPECT_EQ(Cursor(), "1:16384");
  Play("{CTRL+DOWN}{DOWN}{ENTER}");
  EXPECT_EQ(Cursor(), "1:16384");
  EXPECT_LE(table->visibleRange.top, 16384);
  EXPECT_GE(table->visibleRange.bottom, 16384);
  Play("{CTRL+HOME}");
  EXPECT_EQ(Cursor(), "1:1");
  EXPECT_EQ(table->visibleRange.top, 1);

  // Shift+End from right of the last used column selects back to it.
  ASSERT_EQ(SetCellValue(3, 5, VALUE_TEXT, "x"), 1);
  Play("{RIGHT}{RIGHT}{RIGHT}{RIGHT}");
  EXPECT_EQ(Cursor(), "5:1");
  Play("{SHIFT+END}");
  EXPECT_EQ(table->selection, (CellRange{3, 1, 5, 1}));
  EXPECT_EQ(Cursor(), "5:1") << "extending never moves the cursor";
  // Ctrl+End: the last used column of the last used row.
  Play("{CTRL+END}");
  EXPECT_EQ(Cursor(), "3:5");

  // Shift+Space makes a cell range whole rows; on whole rows it does nothing more.
  Play("{HOME}{SHIFT+DOWN}");
  EXPECT_EQ(table->selection, (CellRange{1, 5, 1, 6}));
  Play("{SHIFT+SPACE}");
  EXPECT_EQ(table->selectionKind, SEL_ROWS);
  EXPECT_EQ(table->selection, (CellRange{1, 5, 3, 6}));
  Play("{SHIFT+SPACE}");
  EXPECT_EQ(table->selectionKind, SEL_ROWS);
  Play("{CTRL+HOME}");
  EXPECT_EQ(table->selectionKind, SEL_CELLS);

  // Scroll Lock: the arrows scroll the view and the cursor stays.
  ScriptKey(VK_SCROLL, 0);
  Play("{DOWN}{DOWN}{RIGHT}");
  EXPECT_EQ(Cursor(), "1:1");
  EXPECT_EQ(table->visibleRange.top, 3);
  EXPECT_EQ(table->visibleRange.left, 2);
  ScriptKey(VK_SCROLL, 0);
  Play("{CTRL+HOME}");
  EXPECT_EQ(table->visibleRange.top, 1);

  // Shift with the arrows does nothing while an entry is edited.
  Play("7{SHIFT+DOWN}");
  EXPECT_EQ(table->editing, 1);
  EXPECT_EQ(table->selection, (CellRange{1, 1, 1, 1}));
  Play("{ESC}");
}

// A row taller than the view: the cursor stops with it as the top row rather than scrolling past.
TEST_F(TableWindowTest, TheCursorStaysInViewOnARowTallerThanTheView) {
  Fresh();
  ASSERT_NE(SetRowHeight(5, 30000), 0);
  Play("{DOWN}{DOWN}{DOWN}{DOWN}");
  EXPECT_EQ(Cursor(), "1:5");
  EXPECT_EQ(table->visibleRange.top, 5);
  Play("{DOWN}");
  EXPECT_EQ(Cursor(), "1:6");
  EXPECT_EQ(table->visibleRange.top, 6);
  Play("{UP}");
  EXPECT_EQ(table->visibleRange.top, 5);
}

// A downward jump of the selection's edge out of the view shows the row above the new edge as the
// view's top row.
TEST_F(TableWindowTest, AnExtensionThatJumpsDownShowsTheRowAboveTheNewEdgeFirst) {
  Fresh();
  const std::int16_t bottom = table->visibleRange.bottom;
  Play("{SHIFT+PGDN}");
  EXPECT_EQ(table->selection, (CellRange{1, 1, 1, bottom}));
  EXPECT_EQ(Cursor(), "1:1");
  EXPECT_EQ(table->visibleRange.top, bottom - 1);
  Play("{SHIFT+CTRL+DOWN}");
  EXPECT_EQ(table->selection, (CellRange{1, 1, 1, 16384}));
  EXPECT_GE(table->visibleRange.bottom, 16384);
}

TEST_F(TableWindowTest, TheTablesCommandsFromTheMenu) {
  Fresh();
  struct Toggle {
    UINT command;
    WORD TableRecord::*field;
  };
  const Toggle toggles[] = {{IDM_GRID_LINES, &TableRecord::gridLines},
                            {IDM_AUTO_RECALC, &TableRecord::autoRecalc},
                            {IDM_EDIT_IN_CELL, &TableRecord::editInCell},
                            {IDM_SHOW_TAGS, &TableRecord::showTagHighlights}};
  for (const Toggle& t : toggles) {
    const WORD before = table->*t.field;
    Choose(t.command);
    EXPECT_EQ(table->*t.field, before != 0 ? 0 : 1) << t.command;
    Choose(t.command);
    EXPECT_EQ(table->*t.field, before) << t.command;
  }
  // Recalculate Now with automatic recalculation off computes once and leaves it off.
  Play("2{ENTER}=A1*3{ENTER}");
  Choose(IDM_AUTO_RECALC);
  ASSERT_EQ(table->autoRecalc, 0);
  Play("{UP}{UP}5{ENTER}");
  EXPECT_DOUBLE_EQ(Number(1, 2), 6) << "not recalculated";
  Choose(IDM_RECALC_NOW);
  EXPECT_DOUBLE_EQ(Number(1, 2), 15);
  EXPECT_EQ(table->autoRecalc, 0);
  Choose(IDM_AUTO_RECALC);
  // Home Cell.
  Play("{DOWN}{DOWN}{RIGHT}");
  Choose(IDM_HOME_CELL);
  EXPECT_EQ(Cursor(), "1:1");
  EXPECT_EQ(table->selection, (CellRange{1, 1, 1, 1}));
  // Clear empties the selection's values (after the Clear and Cut Options); on an empty single
  // cell the item is grayed.
  Play("{SHIFT+DOWN}");
  ScriptChooseCommand("Chart", IDM_CLEAR);
  ScriptPressButton("Clear and Cut Options", IDOK);
  Pump();
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY);
  EXPECT_EQ(GetValueKind(1, 2), VALUE_EMPTY);
  Play("{CTRL+HOME}");
  SendMessage(tableWindow, WM_INITMENU, GetMenu(frame), 0);
  EXPECT_NE(GetMenuState(GetMenu(frame), IDM_CLEAR, MF_BYCOMMAND) & MF_GRAYED, 0u);
  Play("9{ENTER}{UP}");  // a cell with a value
  SendMessage(tableWindow, WM_INITMENU, GetMenu(frame), 0);
  EXPECT_EQ(GetMenuState(GetMenu(frame), IDM_CLEAR, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // The chart commands reach the host's tag manager.
  const int changes = GetSpreadsheetChangeCount();
  Choose(IDM_UPDATE_CHART);
  EXPECT_EQ(GetSpreadsheetChangeCount(), changes + 1);
  Choose(IDM_DATA_ORIENTATION);
  EXPECT_EQ(GetTagNotificationCount("TMONDATAORIENTATIONCMD"), 1);
  EXPECT_EQ(GetLastTagNotificationManager("TMONDATAORIENTATIONCMD"), table->tagManager);
}

TEST_F(TableWindowTest, WhileEditingTheClipboardCommandsActOnTheEntryLine) {
  Fresh();
  Play("abc{ENTER}{UP}{F2}{SHIFT+LEFT}{SHIFT+LEFT}");  // F2: the arrows stay in the entry line
  ASSERT_EQ(table->editing, 1);
  Choose(IDM_CUT);
  EXPECT_EQ(EntryText(), "a");
  Choose(IDM_PASTE);
  EXPECT_EQ(EntryText(), "abc");
  Choose(IDM_UNDO);
  EXPECT_EQ(EntryText(), "a");
  Play("{ENTER}");
  EXPECT_EQ(Text(1, 1), "a");
}

// The host's range is clamped to the table and ordered; a flag other than 1 or 2 selects nothing.
TEST_F(TableWindowTest, TheHostsRangeIsClampedAndOrdered) {
  Fresh();
  SelectRange(1, 5, 9, 2, 3);
  EXPECT_EQ(table->selection, (CellRange{2, 3, 5, 9}));
  EXPECT_EQ(Cursor(), "2:3");
  EXPECT_EQ(table->visibleRange.left, 2);
  SelectRange(2, 300, 20000, -4, 0);
  EXPECT_EQ(table->selection, (CellRange{1, 1, 256, 16384}));
  SelectRange(3, 7, 7, 7, 7);
  EXPECT_EQ(table->selection, (CellRange{1, 1, 256, 16384}));
}

TEST_F(TableWindowTest, AnInvalidationOutsideTheViewDoesNothing) {
  Fresh();
  UpdateWindow(table->gridWindow);
  CellRange outside{200, 10000, 201, 10001};
  EXPECT_EQ(SendMessage(tableWindow, TWM_INVALIDATE_RANGE, 0, reinterpret_cast<LPARAM>(&outside)), 0);
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(table->gridWindow, &update, FALSE));
  CellRange all{0, 0, 0, 0};
  EXPECT_EQ(SendMessage(tableWindow, TWM_INVALIDATE_RANGE, 0, reinterpret_cast<LPARAM>(&all)), 1);
  EXPECT_EQ(all, table->visibleRange) << "the zero fields became the visible edges";
  EXPECT_TRUE(GetUpdateRect(table->gridWindow, &update, FALSE));
}

TEST_F(TableWindowTest, AThirteenthTableIsRefusedWithAMessage) {
  std::vector<HWND> more;
  for (int i = 2; i <= 12; ++i) {
    const HWND window = BRAXELLOADFILE(0, 0, 0);
    ASSERT_NE(window, 0) << i;
    EXPECT_EQ(GetTableNumber(window), i);
    more.push_back(window);
  }
  const std::size_t boxes = GetMessageBoxRecords().size();
  EXPECT_EQ(BRAXELLOADFILE(0, 0, 0), 0);
  ASSERT_EQ(GetMessageBoxRecords().size(), boxes + 1);
  EXPECT_NE(GetMessageBoxRecords().back().text.find("12 tables"), std::string::npos);
  EXPECT_EQ(CheckTableWindows(), nullptr);
  DestroyWindow(more.back());
  more.pop_back();
  const HWND again = BRAXELLOADFILE(0, 0, 0);
  ASSERT_NE(again, 0) << "a freed number serves again";
  EXPECT_EQ(GetTableNumber(again), 12);
  more.push_back(again);
  for (HWND window : more) DestroyWindow(window);
  SelectTable(tableWindow);
}

// The focus goes back to the editing window that had it only while that is one of this table's.
TEST_F(TableWindowTest, TheFocusReturnsOnlyToAnEditingWindowOfTheTable) {
  Fresh();
  Play("1");
  ASSERT_EQ(table->editing, 1);
  const HWND stranger = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame, 0, hostInstance, nullptr);
  sheetWindows.editFocusWindow = stranger;
  SetFocus(frame);
  SendMessage(tableWindow, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(GetFocus(), table->entryLine);
  DestroyWindow(stranger);
  Play("{ESC}");
}

// A commit takes the whole entry: 250 characters arrive whole, and a text that the parser's copy
// cannot hold is refused with a message instead of being cut.
TEST_F(TableWindowTest, ACommitTakesTheWholeEntryOrRefusesIt) {
  Fresh();
  Play("x");
  const std::string full(ENTRY_LINE_LIMIT, 'y');
  SetWindowText(table->entryLine, full.c_str());
  Play("{ENTER}");
  EXPECT_EQ(Text(1, 1), full);
  const std::string tooLong(300, 'z');
  const HWND source = CreateWindow("static", tooLong.c_str(), WS_CHILD, 0, 0, 10, 10, frame, 0, hostInstance, nullptr);
  WORD editing = 1;
  const std::size_t boxes = GetMessageBoxRecords().size();
  EXPECT_EQ(CommitEntry(source, 1, 3, &editing), 0);
  EXPECT_EQ(GetValueKind(1, 3), VALUE_EMPTY);
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes + 1);
  DestroyWindow(source);
}

// The pixels of the sheet window after a played sequence are those of a fresh paint: every
// inversion of the selection feedback was taken back by its pair.
class FeedbackTest : public TableWindowTest {
 protected:
  std::vector<COLORREF> SheetPixels() const {
    RECT client{};
    GetClientRect(table->gridWindow, &client);
    POINT origin{0, 0};
    ClientToScreen(table->gridWindow, &origin);
    RECT corner{};
    GetWindowRect(table->cornerButton, &corner);  // a window of its own, painted by itself
    std::vector<COLORREF> pixels;
    for (int y = 0; y < client.bottom; y += 2) {
      for (int x = 0; x < client.right; x += 2) {
        const int sx = origin.x + x, sy = origin.y + y;
        const bool onCorner = sx >= corner.left && sx < corner.right && sy >= corner.top && sy < corner.bottom;
        pixels.push_back(onCorner ? 0 : GetScreenPixel(sx, sy));
      }
    }
    return pixels;
  }
  void ExpectAsFreshlyPainted(const char* what) {
    Pump();
    UpdateWindow(table->gridWindow);
    const std::vector<COLORREF> played = SheetPixels();
    InvalidateRect(table->gridWindow, nullptr, TRUE);
    UpdateWindow(table->gridWindow);
    const std::vector<COLORREF> fresh = SheetPixels();
    std::size_t different = 0, first = 0;
    RECT client{};
    GetClientRect(table->gridWindow, &client);
    const std::size_t across = static_cast<std::size_t>((client.right + 1) / 2);
    for (std::size_t i = 0; i < played.size(); ++i) {
      if (played[i] != fresh[i] && different++ == 0) first = i;
    }
    EXPECT_EQ(different, 0u) << what << ": first at " << 2 * (first % across) << "," << 2 * (first / across);
  }
};

TEST_F(FeedbackTest, TheScreenAfterKeysIsAFreshPaint) {
  const char* sequences[] = {"{DOWN}{UP}",
                             "{DOWN}{RIGHT}{RIGHT}{UP}",
                             "3{ENTER}",
                             "{RIGHT}3{ENTER}",
                             "{RIGHT}{RIGHT}12345{ENTER}",
                             "{RIGHT}-4.5{TAB}",
                             "abc{ENTER}",
                             "1{ENTER}2{ENTER}{UP}{UP}",
                             "{SHIFT+DOWN}{SHIFT+DOWN}{SHIFT+RIGHT}{LEFT}",
                             "{SHIFT+DOWN}{SHIFT+DOWN}{ENTER}{ENTER}{ENTER}{TAB}",
                             "{SHIFT+SPACE}{DOWN}{CTRL+SPACE}{RIGHT}",
                             "{PGDN}{PGDN}{PGUP}{CTRL+HOME}"};
  for (const char* keys : sequences) {
    Fresh();
    Play(keys);
    ExpectAsFreshlyPainted(keys);
  }
  // Through the Number Format dialog.
  Fresh();
  Play("5{ENTER}6{ENTER}{UP}{SHIFT+UP}");
  ScriptChooseCommand("Chart", IDM_NUMBER_FORMAT);
  ScriptTypeKeys("{DOWN}{DOWN}{DOWN}{ENTER}");
  Play("{RIGHT}{DOWN}{LEFT}{UP}");
  EXPECT_EQ(GetFormatCategory(GetCellNumberFormat(1, 1)), FMTCAT_NUMBER);
  ExpectAsFreshlyPainted("after the dialog");
  // A manual page break set and cleared at the cursor repaints its lines.
  for (int pass = 0; pass < 2; ++pass) {
    Fresh();
    Play("{DOWN}{DOWN}{RIGHT}");
    Choose(IDM_PAGE_BREAK);
    if (pass == 1) Choose(IDM_PAGE_BREAK);
    ExpectAsFreshlyPainted(pass == 0 ? "a page break set" : "a page break cleared");
  }
}

TEST_F(TableWindowTest, TheParserSortsTypedTexts) {
  struct Case {
    const char* text;
    WORD kind;
  };
  const Case cases[] = {{"", PARSED_TEXT}, {"=", PARSED_TEXT}, {"@", PARSED_TEXT}, {"  =  ", PARSED_TEXT},
                        {"abc", PARSED_TEXT}, {"12", PARSED_NUMBER}, {"7%", PARSED_NUMBER}};
  for (const Case& c : cases) {
    std::uint8_t record[MAX_FORMULA_RECORD] = {};
    double value = 0;
    EXPECT_EQ(LOWORD(ParseCellEntry(c.text, record, &value, 1)), c.kind) << c.text;
  }
  std::uint8_t record[MAX_FORMULA_RECORD] = {};
  double value = 0;
  EXPECT_EQ(LOWORD(ParseCellEntry("=1+1", record, &value, 0)), PARSED_TEXT) << "no compiling asked";
  char trimmed[8];
  EXPECT_EQ(TrimEntryText(trimmed, sizeof trimmed, " \tab c\t "), 4);
  EXPECT_STREQ(trimmed, "ab c");
  EXPECT_EQ(TrimEntryText(trimmed, sizeof trimmed, "longer than eight"), 0) << "nothing is cut";
  EXPECT_EQ(CompareEntryText("abc", "abc"), 0);
  EXPECT_LT(CompareEntryText("ab", "abc"), 0);
}

}  // namespace
