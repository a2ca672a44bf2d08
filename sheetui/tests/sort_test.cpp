// Sort and sorted insert on a live table: the orders, formulas moving with their rows, the place
// an item goes, and a failure while inserting.
#include "sheetui/sort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/command.h"
#include "formula/formulatext.h"
#include "core/subheap.h"
#include "platform/user/msgbox.h"
#include "platform/user/script.h"
#include "sheetui/entry.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// Entries go in through the entry line's commit, so numbers, texts and formulas are stored as a
// user's typing would store them. Cells are read back as text, formulas as their source, which
// lets one list comparison check both the order of the rows and the rewritten references.
class SortTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    // The sort state outlives a single sort, so it is cleared once the base fixture has a table
    // up; a key cell from an earlier test cannot carry over.
    ResetSortState();
  }
  // Stores entries as typed, from row 1 of the column ("" leaves the cell empty).
  void Type(int column, const Texts& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // An empty entry skips the cell and does not clear it, so a test that refills a column has
      // to empty it first.
      if (entries[i].empty()) continue;
      SetWindowText(table->entryLine, entries[i].c_str());
      WORD editing = 1;
      // The vector index is zero-based and rows start at 1, so entries[0] lands in row 1. A failed
      // assertion here leaves this helper but not the calling test.
      ASSERT_EQ(CommitEntry(table->entryLine, static_cast<std::int16_t>(column), static_cast<std::int16_t>(i + 1),
                            &editing),
                1)
          << entries[i];
    }
  }
  static std::string Shown(int column, int row) {
    const auto c = static_cast<std::int16_t>(column), r = static_cast<std::int16_t>(row);
    const CellValueView v = GetCellValueView(c, r);
    // The stored kind decides, not the result: a cell holding =A2 shows "=A2", whatever number it
    // evaluates to.
    if (v.stored == VALUE_FORMULA) {
      char text[300];
      RenderFormulaSource(c, r, text, sizeof text);
      return text;
    }
    if (v.stored == VALUE_TEXT) return v.text;
    if (v.stored == VALUE_NUMBER) {
      char text[32];
      // %g prints a whole number without decimals, so a stored 3 compares equal to the typed "3".
      std::snprintf(text, sizeof text, "%g", v.number);
      return text;
    }
    return "";
  }
  static Texts Column(int column, int rows) {
    Texts shown;
    for (int r = 1; r <= rows; ++r) shown.push_back(Shown(column, r));
    return shown;
  }
  // Fields not set here keep the defaults of SortParams; a test that needs another value changes
  // it afterwards.
  static SortParams Params(const char* key, int descending = 0) {
    SortParams p;
    lstrcpyn(p.keyCell, key, sizeof p.keyCell);
    p.descending = static_cast<std::int16_t>(descending);
    return p;
  }
};

TEST_F(SortTest, EmptyThenTextsThenNumbersAndTheReverse) {
  Type(1, {"3", "b", "", "A", "1"});
  const CellRange range{1, 1, 1, 5};
  SortParams up = Params("A1");
  ASSERT_EQ(SortRange(tableWindow, &range, &up), 1);
  EXPECT_EQ(Column(1, 5), (Texts{"", "A", "b", "1", "3"}));
  SortParams down = Params("A1", 1);
  // This sorts the result of the first sort, and the empty cell moves to the end with the rest of
  // the reversal.
  ASSERT_EQ(SortRange(tableWindow, &range, &down), 1);
  EXPECT_EQ(Column(1, 5), (Texts{"3", "1", "b", "A", ""}));
}

TEST_F(SortTest, AMovedFormulaKeepsPointingAtTheSameRelativeCell) {
  Type(1, {"3", "1", "2", "4"});
  Type(2, {"x", "y", "=A2", "z"});
  const CellRange range{1, 1, 2, 4};
  SortParams p = Params("A1");
  ASSERT_EQ(SortRange(tableWindow, &range, &p), 1);
  EXPECT_EQ(Column(1, 4), (Texts{"1", "2", "3", "4"}));
  // The row with key 2 moves from row 3 to row 2. Its formula pointed one row up and still does,
  // so =A2 becomes =A1.
  EXPECT_EQ(Column(2, 4), (Texts{"y", "=A1", "x", "z"}));
}

TEST_F(SortTest, WithoutAdjustingAFormulaKeepsItsReferences) {
  Type(1, {"3", "1", "2"});
  Type(2, {"", "", "=A1"});
  const CellRange range{1, 1, 2, 3};
  SortParams p = Params("A1");
  p.adjustReferences = 0;
  ASSERT_EQ(SortRange(tableWindow, &range, &p), 1);
  // The formula again moves from row 3 to row 2, but its text stays =A1.
  EXPECT_EQ(Column(2, 3), (Texts{"", "=A1", ""}));
}

TEST_F(SortTest, AbsoluteReferencesMoveWithTheirFormula) {
  Type(1, {"2", "3", "1"});
  Type(2, {"", "", "=$A$3*2"});
  const CellRange range{1, 1, 2, 3};
  SortParams p = Params("A1");
  ASSERT_EQ(SortRange(tableWindow, &range, &p), 1);
  // Key 1 takes the formula from row 3 to row 1. The dollar signs do not pin the row: the
  // reference shifts by the same two rows, from $A$3 to $A$1.
  EXPECT_EQ(Column(2, 3), (Texts{"=$A$1*2", "", ""}));
}

TEST_F(SortTest, ABadKeyCellIsRefused) {
  Type(1, {"2", "1"});
  const CellRange range{1, 1, 1, 2};
  const std::size_t boxes = GetMessageBoxRecords().size();
  // C1 is a well-formed reference outside the sorted range, while 1A is no reference at all; each
  // is answered with 0 and one message box.
  SortParams outside = Params("C1");
  EXPECT_EQ(SortRange(tableWindow, &range, &outside), 0);
  SortParams bad = Params("1A");
  EXPECT_EQ(SortRange(tableWindow, &range, &bad), 0);
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes + 2);
  EXPECT_EQ(Column(1, 2), (Texts{"2", "1"}));
}

TEST_F(SortTest, InsertItemKeepsTheOrderAndEqualKeysGoFirst) {
  struct Case {
    Texts given;
    const char* item;
    int place;
    Texts after;
  };
  // Every case passes ascending parameters, yet 9, 7, 3, 1 takes the 5 between 7 and 3: the
  // existing items set the direction. A new 3 goes after the two already there, at place 4.
  const Case cases[] = {
      {{"1", "3", "7", "9"}, "5", 3, {"1", "3", "5", "7", "9"}},
      {{"9", "7", "3", "1"}, "5", 3, {"9", "7", "5", "3", "1"}},
      {{"1", "3", "3", "7"}, "3", 4, {"1", "3", "3", "3", "7"}},
      {{"1", "3"}, "9", 3, {"1", "3", "9"}},
      {{"b", "d"}, "c", 2, {"b", "c", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Six rows cover the longest result, five items, so nothing from the previous case remains
    // below a shorter list.
    for (int r = 1; r <= 6; ++r) SetCellValue(1, static_cast<std::int16_t>(r), VALUE_EMPTY, nullptr);
    Type(1, c.given);
    const CellRange range{1, 1, 1, static_cast<std::int16_t>(c.given.size())};
    SortParams p = Params("A1");
    EXPECT_EQ(InsertSortedItem(&range, &p, c.item), c.place);
    EXPECT_EQ(Column(1, static_cast<int>(c.after.size())), c.after);
  }
}

TEST_F(SortTest, InsertItemOfAFormulaThatDoesNotCompileInsertsNothing) {
  Type(1, {"1", "3"});
  Type(2, {"", "", "=A2"});
  const CellRange range{1, 1, 1, 2};
  SortParams p = Params("A1");
  // Queued before the call because the message box opens inside it and waits for an answer.
  ScriptPressButton(nullptr, IDOK);  // the compiler's message
  EXPECT_EQ(InsertSortedItem(&range, &p, "=1+"), 0);
  Pump();
  EXPECT_EQ(Column(1, 3), (Texts{"1", "3", ""}));
  EXPECT_EQ(Shown(2, 3), "=A2");
  SortParams outside = Params("B1");
  EXPECT_EQ(InsertSortedItem(&range, &outside, "2"), 0);
}

TEST_F(SortTest, InsertItemMovesTheReferencesBelow) {
  Type(1, {"1", "3", "", "=A2"});
  const CellRange range{1, 1, 1, 2};
  SortParams p = Params("A1");
  EXPECT_EQ(InsertSortedItem(&range, &p, "2"), 2);
  // The formula pointed at the 3 in A2. The new row pushes the 3 to A3 and the formula itself to
  // A5, so it now reads =A3.
  EXPECT_EQ(Column(1, 5), (Texts{"1", "2", "3", "", "=A3"}));
}

TEST_F(SortTest, AFailedAllocationWhileInsertingLeavesTheTableAsItWas) {
  int failures = 0;
  // Each round lets a later allocation fail, until an insertion gets through.
  for (int n = 1; n <= 60; ++n) {
    SCOPED_TRACE(n);
    for (int r = 1; r <= 6; ++r) SetCellValue(1, static_cast<std::int16_t>(r), VALUE_EMPTY, nullptr);
    Type(1, {"1", "3", "7"});
    const CellRange range{1, 1, 1, 3};
    SortParams p = Params("A1");
    SetHeapFailureCountdown(n);
    // Starting from 0 makes an insertion that is cut short before the assignment count as failed.
    int place = 0;
    RunCommand([&] { place = InsertSortedItem(&range, &p, "a longer text item that needs a block of its own"); });
    // Disarmed before the checks, so that their own allocations cannot fail.
    SetHeapFailureCountdown(0);
    Pump();
    EXPECT_EQ(table->undoState.undoKind, 0);
    EXPECT_EQ(CheckCellStore(), nullptr);
    if (place == 0) {
      ++failures;
      EXPECT_EQ(Column(1, 4), (Texts{"1", "3", "7", ""}));
    } else {
      // Texts sort before numbers, so the item goes ahead of the 1.
      EXPECT_EQ(place, 1);
      EXPECT_EQ(Column(1, 4), (Texts{"a longer text item that needs a block of its own", "1", "3", "7"}));
      break;
    }
  }
  // Without a single failure the loop would have proved nothing about recovery.
  EXPECT_GT(failures, 0);
}

TEST_F(SortTest, SortCommandBeepsOnOneCellAndSortsTheSelection) {
  Type(1, {"2", "1"});
  const std::size_t beeps = GetMessageBeepRecords().size();
  // The menu item is grayed for one cell; the command strip's button still sends the command.
  SendMessage(tableWindow, WM_COMMAND, IDM_SORT, 0);
  EXPECT_EQ(GetMessageBeepRecords().size(), beeps + 1);
  table->selection = CellRange{1, 1, 1, 2};
  // Both steps are queued before the pump, since the dialog opened by the command needs its button
  // pressed while it is still up.
  ScriptChooseCommand("Chart", IDM_SORT);
  ScriptPressButton("Sort", IDOK);
  Pump();
  EXPECT_EQ(Column(1, 2), (Texts{"1", "2"}));
  EXPECT_EQ(std::string(sorting.sortParams.keyCell), "A1");
}

TEST_F(SortTest, UsedRangeOfSelections) {
  Type(1, {"1", "2", "3"});
  Type(3, {"x"});
  CellRange out{};
  const CellRange one{2, 2, 2, 2};
  SelectionToUsedRange(&out, &one, SEL_CELLS);
  EXPECT_EQ(out.right, 3);   // the last used column
  EXPECT_EQ(out.bottom, 3);  // the row directory's last key + 1
  // Rows 2 to 100 across 256 columns shrink to the used part, columns 1 to 3 and rows 2 to 3; the
  // top stays where the selection put it.
  const CellRange rows{1, 2, 256, 100};
  SelectionToUsedRange(&out, &rows, SEL_ROWS);
  EXPECT_EQ(out.left, 1);
  EXPECT_EQ(out.top, 2);
  EXPECT_EQ(out.right, 3);
  EXPECT_EQ(out.bottom, 3);
}

}  // namespace

namespace {

TEST_F(SortTest, InsertItemCommandGrowsTheSelectionAndMovesTheCursorToTheNewRow) {
  Type(1, {"1", "3", "7", "9"});
  Type(2, {"a", "b", "c", "d"});
  table->selection = CellRange{1, 1, 2, 4};
  table->selectionKind = SEL_CELLS;
  // Posted, not sent: a send would not return while the dialog is open, and the steps below would
  // never be queued in time.
  PostMessage(tableWindow, WM_COMMAND, IDM_INSERT_ITEM, 0);
  ScriptCall([](void*) { SetDlgItemText(GetActiveWindow(), 103, "1A"); }, nullptr);  // no reference
  ScriptTypeKeys("5");  // the item field has the focus
  ScriptPressButton("Insert Item", IDOK);
  ScriptPressButton("Spreadsheet", IDOK);  // 4012: the dialog stays
  // Just the key field is corrected; the 5 typed earlier is still in the item field for the second
  // OK.
  ScriptCall([](void*) { SetDlgItemText(GetActiveWindow(), 103, "A1"); }, nullptr);
  ScriptPressButton("Insert Item", IDOK);
  Pump();
  EXPECT_EQ(Column(1, 5), (Texts{"1", "3", "5", "7", "9"}));
  // The new row opens across the whole selection, so column 2 gets an empty cell at row 3 and its
  // c and d stay beside 7 and 9.
  EXPECT_EQ(Column(2, 5), (Texts{"a", "b", "", "c", "d"}));
  EXPECT_EQ(table->selection.bottom, 5);
  EXPECT_EQ(table->cursorRow, 3);
  EXPECT_EQ(table->undoState.undoKind, 0);
}

}  // namespace
