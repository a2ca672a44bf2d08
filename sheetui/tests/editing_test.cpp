// The editing commands of a table in a started module: the undo step, the range commands, the
// clipboard commands and find, replace and go to, driven through the menu by the scripted user
// where a person would, and through the operations where a table of shapes is clearer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/command.h"
#include "core/subheap.h"
#include "core/formularecord.h"
#include "core/limits.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/settings.h"
#include "core/tablemessages.h"
#include "exchange/files/reader.h"
#include "formula/evaluator.h"
#include "formula/formulatext.h"
#include "platform/windows.h"
#include "sheetui/clipcmds.h"
#include "sheetui/find.h"
#include "sheetui/rangecmds.h"
#include "sheetui/rangeformat.h"
#include "sheetui/tests/sheet_fixture.h"
#include "sheetui/undo.h"

namespace {

std::int16_t S16(int v) { return static_cast<std::int16_t>(v); }

class EditingTest : public SheetTest {
 protected:
  // The tests count and read message boxes, so quiet mode is switched off here. A test that turns
  // it on for one call turns it off again.
  void SetUp() override {
    SheetTest::SetUp();
    SetQuietMode(0);
  }
  // Every test ends with a consistency check of the undo step and the cell store, where null means
  // no complaint. It must come before the base class takes the table down, and it is left out when
  // the test closed the table or another one is current.
  void TearDown() override {
    if (table != nullptr && tables.currentTable == table) {
      EXPECT_EQ(CheckUndoStep(), nullptr);
      EXPECT_EQ(CheckCellStore(), nullptr);
    }
    SheetTest::TearDown();
  }

  // Enters a value as if typed but straight into the store, without an undo step, so a test can
  // call it between a command and its undo. Text is stored from `typed` itself, other kinds from
  // the converted value. A formula is evaluated once with its operands as they stand, so put the
  // operands in first when its result matters.
  void Put(int column, int row, const char* typed) {
    std::int16_t length = 0;
    BYTE value[300];
    BYTE format = 0;
    const BYTE kind = MakeEntryValue(typed, &length, value, &format);
    ASSERT_NE(kind, VALUE_EMPTY) << typed;
    ASSERT_EQ(SetCellValue(S16(column), S16(row), kind, kind == VALUE_TEXT ? static_cast<const void*>(typed) : value), 1);
    if (kind == VALUE_FORMULA) EvaluateFormulaCell(S16(column), S16(row));
  }
  // Writes the selection into the table record without going through the window. Whole rows are
  // given as columns 1 to 256 and whole columns as rows 1 to 16384; the cursor goes to the top
  // left corner.
  void Select(std::int16_t kind, CellRange range) {
    table->selectionKind = kind;
    table->selection = range;
    table->cursorColumn = range.left;
    table->cursorRow = range.top;
  }
  static std::string Source(int column, int row) {
    char buffer[FORMULA_SOURCE_SIZE] = "";
    RenderFormulaSource(S16(column), S16(row), buffer, sizeof buffer);
    return buffer;
  }
  // The number or text of a cell as "n" or "'t", "" when empty.
  static std::string Value(int column, int row) {
    // A formula cell is stored as VALUE_FORMULA but judged by its result, so =D1*2 with 11 in D1
    // gives "22", and a formula with a text result gets the leading apostrophe like typed text.
    const CellValueView v = GetCellValueView(S16(column), S16(row));
    if (v.stored == VALUE_EMPTY) return "";
    if (v.result == RESULT_NUMBER) {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%g", v.number);
      return buffer;
    }
    return std::string("'") + v.text;
  }
  static std::size_t Boxes() { return GetMessageBoxRecords().size(); }
  static std::string LastBox() { return GetMessageBoxRecords().empty() ? "" : GetMessageBoxRecords().back().text; }
  static std::string Text(WORD id) { return LoadUiString(id); }
  // WM_INITMENU is what a window gets when its menu is about to open; the table brings the Undo
  // item's text and gray state up to date then. Without it the menu would be read as the last
  // opening left it.
  std::string UndoItem() {
    SendMessage(tableWindow, WM_INITMENU, GetMenu(frame), 0);
    char text[100] = "";
    GetMenuString(GetMenu(frame), IDM_UNDO, text, sizeof text, MF_BYCOMMAND);
    return text;
  }
  bool UndoGrayed() {
    SendMessage(tableWindow, WM_INITMENU, GetMenu(frame), 0);
    return (GetMenuState(GetMenu(frame), IDM_UNDO, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }
  // Copies the range to the clipboard as the Copy command does.
  void Copy(std::int16_t kind, CellRange range) {
    Select(kind, range);
    ASSERT_EQ(CopyRangeToClipboard(&range, kind), 1);
  }
  // Passes 0 as the block, so the paste takes what Copy put on the clipboard. The answer is
  // PasteRange's own: 1 pasted, 0 refused.
  int Paste(std::int16_t kind, CellRange target, const PasteSpecialOptions* options = nullptr) {
    Select(kind, target);
    CellRange redraw{};
    return PasteRange(&target, kind, options, options != nullptr && options->transpose != 0, 0, true, &redraw);
  }
};

// ---- the undo step -----------------------------------------------------------------------------

TEST_F(EditingTest, NothingToUndoIsGrayedAndChangesNothing) {
  EXPECT_EQ(UndoItem(), Text(IDS_UNDO_NOTHING));
  EXPECT_TRUE(UndoGrayed());
  EXPECT_EQ(UndoLastStep(table->gridWindow), 0);
  // Kinds that keep nothing record nothing and show nothing.
  const std::size_t boxes = Boxes();
  const CellRange a1{1, 1, 1, 1};
  EXPECT_EQ(SaveUndoSnapshot(&a1, UNDO_UNUSED_9, SEL_CELLS), 0);
  EXPECT_EQ(SaveUndoSnapshot(&a1, 20, SEL_CELLS), 0);
  EXPECT_EQ(Boxes(), boxes);
  EXPECT_EQ(table->undoState.undoKind, UNDO_NONE);
}

TEST_F(EditingTest, RowHeightsOfThreeRowsComeBackAndOnlyTheLastStepUndoes) {
  // Row 4 gets a height of its own, so the undo has to bring back a mix of default, 400 and
  // default instead of one height for all three rows.
  SetRowHeight(4, 400);
  Select(SEL_ROWS, CellRange{1, 3, 256, 5});
  // Sizes are given to the command in units of 20 twips: 30 * 20 = 600.
  ChangeRowHeights(30);
  for (int row : {3, 4, 5}) EXPECT_EQ(SumRowHeightsTwips(S16(row), S16(row)), 600) << row;
  EXPECT_EQ(UndoItem(), Text(4107));
  EXPECT_FALSE(UndoGrayed());
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(SumRowHeightsTwips(3, 3), table->defaultRowHeight);
  EXPECT_EQ(SumRowHeightsTwips(4, 4), 400);
  EXPECT_EQ(SumRowHeightsTwips(5, 5), table->defaultRowHeight);
  EXPECT_EQ(SumRowHeightsTwips(6, 6), table->defaultRowHeight);
  EXPECT_TRUE(UndoGrayed()) << "undo is not itself undoable";
  // Two commands: the second's step replaces the first's.
  Select(SEL_COLUMNS, CellRange{2, 1, 2, 16384});
  ChangeColumnWidths(100);
  ChangeColumnWidths(50);
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  // The width before the second command was 100 * 20 = 2000. The default width here would mean
  // that both steps had been undone.
  EXPECT_EQ(SumColumnWidthsTwips(2, 2), 2000);
}

TEST_F(EditingTest, SizesAtTheLimitsAndUnchangedSizes) {
  Select(SEL_ROWS, CellRange{1, 2, 256, 2});
  ChangeRowHeights(288);
  EXPECT_EQ(SumRowHeightsTwips(2, 2), 5760);
  // The button press is queued before the call that opens the dialog, because that call does not
  // return until the dialog is closed. The same order holds for all scripted dialogs in these
  // tests.
  ScriptPressButton("Row Height", IDCANCEL);
  ChangeRowHeights(289);  // asks the Row Height dialog, cancelled: nothing changes
  EXPECT_EQ(SumRowHeightsTwips(2, 2), 5760);
  Select(SEL_COLUMNS, CellRange{3, 1, 3, 16384});
  ChangeColumnWidths(576);
  EXPECT_EQ(SumColumnWidthsTwips(3, 3), 11520);
  // The change to 576 just made has left a step. It is dropped so that UNDO_NONE below can only
  // mean that the second, equal width recorded nothing.
  DiscardUndo();
  ChangeColumnWidths(576);  // the same width: no step
  EXPECT_EQ(table->undoState.undoKind, UNDO_NONE);
}

TEST_F(EditingTest, UndoOfAColumnDeleteBringsColumnsWidthsAndReferencesBack) {
  Put(2, 1, "7");
  Put(3, 1, "hello");
  Put(4, 1, "11");
  Put(1, 1, "=D1*2");
  SetColumnWidth(3, 1500);
  // Deleting B:C moves D1 with its 11 to B1 and turns =D1*2 into =B1*2. The undo must put back the
  // two columns' values, the 1500 twips of column C, the old reference and the column selection.
  Select(SEL_COLUMNS, CellRange{2, 1, 3, 16384});
  Choose(IDM_DELETE);
  EXPECT_EQ(Value(2, 1), "11");
  EXPECT_EQ(Source(1, 1), "=B1*2");
  EXPECT_EQ(UndoItem(), Text(4110));
  ScriptChooseCommand("Chart", IDM_UNDO);
  Pump();
  EXPECT_EQ(Value(2, 1), "7");
  EXPECT_EQ(Value(3, 1), "'hello");
  EXPECT_EQ(Value(4, 1), "11");
  EXPECT_EQ(Source(1, 1), "=D1*2");
  EXPECT_EQ(Value(1, 1), "22");
  EXPECT_EQ(SumColumnWidthsTwips(3, 3), 1500);
  EXPECT_EQ(table->selectionKind, SEL_COLUMNS);
}

TEST_F(EditingTest, UndoOfAFormatChangeKeepsTodaysValuesAndDropsTheCellsItMade) {
  Put(1, 1, "5");
  Select(SEL_COLUMNS, CellRange{2, 1, 2, 16384});
  // Column B gets format 12 as a whole, and its step is dropped, so the only step left to undo is
  // the cell format applied next.
  ASSERT_EQ(ApplyAttributeToRange(0, &table->selection, SEL_COLUMNS, 12, FC_NUMBER_FORMAT, 0, 0), 1);
  DiscardUndo();
  const CellRange cells{1, 1, 3, 3};
  Select(SEL_CELLS, cells);
  ASSERT_EQ(ApplyAttributeToRange(0, &cells, SEL_CELLS, 10, FC_NUMBER_FORMAT, 0, 0), 1);
  EXPECT_EQ(GetCellNumberFormat(2, 2), 10);
  // Giving A1:C3 a format creates cell records for places without a value, such as C3, because the
  // format has to be kept somewhere.
  EXPECT_NE(FindCell(3, 3, false), nullptr);
  Put(1, 1, "6");  // a value typed after the change
  // The step gives back formats, not values: the 6 typed later stays while A1 returns to the
  // general format. With the valueless record of B2 gone, the format 12 of its column is seen
  // there again.
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(Value(1, 1), "6");
  EXPECT_EQ(GetCellNumberFormat(1, 1), FMT_GENERAL);
  EXPECT_EQ(FindCell(3, 3, false), nullptr) << "the valueless cell the change made";
  EXPECT_EQ(GetCellNumberFormat(2, 2), 12) << "the column's format shows through again";
}

TEST_F(EditingTest, ARecordingThatFailsShowsOneMessageAndLeavesUndoGrayed) {
  const RangeStreamHooks saved = rangeStreamHooks;
  // Stands in for a snapshot that could not be written, by answering 0. The hooks are global, so
  // the saved set goes back right after the command and before the checks.
  rangeStreamHooks.writeRangeSnapshot = [](HGLOBAL, const CellRange*, std::int16_t, int, DWORD*) -> HGLOBAL { return 0; };
  const std::size_t boxes = Boxes();
  Put(1, 1, "1");
  Select(SEL_CELLS, CellRange{1, 1, 1, 1});
  ClearSelection();
  rangeStreamHooks = saved;
  EXPECT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(LastBox(), Text(IDS_UNDO_FAILED));
  EXPECT_TRUE(UndoGrayed());
  EXPECT_EQ(Value(1, 1), "") << "the command goes on without its step";
}

TEST_F(EditingTest, AThrowDuringTheRestoreLeavesNoLockAndNoRestoringFlag) {
  Put(1, 1, "1");
  Select(SEL_CELLS, CellRange{1, 1, 1, 1});
  ClearSelection();
  // The handle is kept to look at its lock count after the failed restore. It stays valid only
  // because the step, and with it the block, survives.
  const HGLOBAL block = table->undoState.undoBlock;
  ASSERT_NE(block, 0);
  const RangeStreamHooks saved = rangeStreamHooks;
  rangeStreamHooks.readRangeSnapshot = [](HGLOBAL, const CellRange*, std::int16_t, bool) {
    ReportHeapError(4218);  // out of memory deep inside the reader: Throws to the command
    return 0;
  };
  SetQuietMode(1);
  // RunCommand catches the Throw from the reader and answers non-zero. The code after the reader's
  // call in UndoLastStep is skipped on this way out, so the lock and the undoRestoring flag need
  // clearing on the error path as well.
  EXPECT_NE(RunCommand([&] { UndoLastStep(table->gridWindow); }), 0);
  SetQuietMode(0);
  rangeStreamHooks = saved;
  EXPECT_EQ(undo.undoRestoring, 0);
  // The low byte of GlobalFlags is the block's lock count.
  EXPECT_EQ(GlobalFlags(block) & 0xFF, 0u) << "the snapshot is unlocked";
  EXPECT_EQ(table->undoState.undoKind, UNDO_CLEAR) << "the step stays";
  // With the real reader back, the same step is undone a second time, now with success: the failed
  // attempt has not used it up.
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(Value(1, 1), "1");
}

TEST_F(EditingTest, TheHostsFormatEntriesFormatWholeLinesAndTheTableWithAnUndoStep) {
  Put(1, 2, "1");
  Put(3, 9, "2");
  // For whole rows only top and bottom count. The column edges of 0 lie outside the table, and the
  // format still reaches column 200.
  const CellRange rows{0, 2, 0, 3};
  ASSERT_EQ(BRAXELSETNUMERICFORMAT(tableWindow, 10, &rows, SEL_ROWS), 1);
  EXPECT_EQ(GetCellNumberFormat(1, 2), 10);
  EXPECT_EQ(GetCellNumberFormat(200, 3), 10) << "the whole row";
  EXPECT_EQ(GetCellNumberFormat(1, 4), FMT_GENERAL);
  EXPECT_EQ(table->undoState.undoKind, UNDO_FORMAT);
  // The other way round for columns: the row edges -5 and 0 are ignored, and the format reaches
  // row 7000.
  const CellRange columns{3, -5, 3, 0};
  ASSERT_EQ(BRAXELSETNUMERICFORMAT(tableWindow, 12, &columns, SEL_COLUMNS), 1);
  EXPECT_EQ(GetCellNumberFormat(3, 9), 12);
  EXPECT_EQ(GetCellNumberFormat(3, 7000), 12);
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(GetCellNumberFormat(3, 9), FMT_GENERAL);
  EXPECT_EQ(GetCellNumberFormat(1, 2), 10) << "only the last step undoes";
  // For the whole table no edge is read from the range, so an empty one will do.
  const CellRange any{};
  ASSERT_EQ(BRAXELSETNUMERICFORMAT(tableWindow, 11, &any, SEL_TABLE), 1);
  EXPECT_EQ(GetCellNumberFormat(250, 16000), 11);
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(GetCellNumberFormat(250, 16000), FMT_GENERAL);
  // Undoing the table's format must return to row 3's own format 10, not to the general format
  // everywhere.
  EXPECT_EQ(GetCellNumberFormat(200, 3), 10);
  EXPECT_EQ(Value(3, 9), "2");
}

// ---- range commands ----------------------------------------------------------------------------

TEST_F(EditingTest, InsertWithRowsFiveAndSixSelected) {
  Put(1, 5, "55");
  Put(2, 1, "=A5+1");
  // Two selected rows insert two rows above row 5. The 55 moves from A5 to A7, and the formula in
  // B1 follows it to =A7+1, which still gives 56.
  Select(SEL_ROWS, CellRange{1, 5, 256, 6});
  ScriptChooseCommand("Chart", IDM_INSERT);
  Pump();
  EXPECT_EQ(Value(1, 5), "");
  EXPECT_EQ(Value(1, 7), "55");
  EXPECT_EQ(Source(2, 1), "=A7+1");
  EXPECT_EQ(Value(2, 1), "56");
  EXPECT_TRUE(UndoGrayed()) << "inserting cannot be undone";
  // A cell range: the menu grays Insert; the operation discards the step and changes nothing.
  Select(SEL_CELLS, CellRange{1, 1, 2, 2});
  // Clearing records a step first, so the grayed Undo after the insert shows that the insert
  // itself dropped it.
  ClearSelection();
  EXPECT_FALSE(UndoGrayed());
  InsertRowsOrColumns();
  EXPECT_TRUE(UndoGrayed());
  EXPECT_EQ(Value(1, 7), "55");
  SendMessage(tableWindow, WM_INITMENU, GetMenu(frame), 0);
  EXPECT_NE(GetMenuState(GetMenu(frame), IDM_INSERT, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(EditingTest, TheClearAndCutOptionsDialogKeepsItsMasterBoxInStep) {
  BYTE options[CC_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1};
  // The script looks at the master box three times, and each look fills the first free slot. The
  // state is stored plus 10, which keeps an unchecked box (10) apart from a slot not yet used (0);
  // a checked box gives 11.
  struct Seen {
    UINT master[3];
  } seen{};
  auto look = [](void* context) {
    auto* s = static_cast<Seen*>(context);
    const HWND dialog = GetActiveWindow();
    for (UINT& slot : s->master) {
      if (slot == 0) {
        slot = IsDlgButtonChecked(dialog, IDC_CC_FORMATS) + 10;
        break;
      }
    }
  };
  // Each look waits a moment: a click's release, which sends the command, comes first.
  ScriptCall(look, &seen);  // all five set: master checked
  ScriptPressButton("Clear and Cut Options", IDC_CC_FONT);
  ScriptWait(1);
  ScriptCall(look, &seen);  // Font off: master off
  ScriptPressButton("Clear and Cut Options", IDC_CC_FORMATS);
  ScriptWait(1);
  ScriptCall(look, &seen);  // master on: all five again
  // The master box has just switched Font on again, so Values is the one option off at OK. That is
  // the single 0 in `expected`.
  ScriptPressButton("Clear and Cut Options", IDC_CC_VALUES);
  ScriptPressButton("Clear and Cut Options", IDOK);
  EXPECT_EQ(RunClearCutOptionsDialog(tableWindow, options), 1);
  EXPECT_EQ(seen.master[0], 11u);
  EXPECT_EQ(seen.master[1], 10u);
  EXPECT_EQ(seen.master[2], 11u);
  const BYTE expected[CC_COUNT] = {1, 0, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(options, expected, CC_COUNT), 0);
  // Cancel leaves the record; OK with everything off answers 0.
  ScriptPressButton("Clear and Cut Options", IDC_CC_FORMULAS);
  ScriptPressButton("Clear and Cut Options", IDCANCEL);
  EXPECT_EQ(RunClearCutOptionsDialog(tableWindow, options), 0);
  EXPECT_EQ(options[CC_FORMULAS], 1);
  // Just the last option is set, and one click on its box switches it off. OK then has nothing
  // left to clear and answers 0, as a cancel does.
  BYTE one[CC_COUNT] = {0, 0, 0, 0, 0, 0, 0, 1};
  ScriptPressButton("Clear and Cut Options", IDC_CC_SHADOW);
  ScriptPressButton("Clear and Cut Options", IDOK);
  EXPECT_EQ(RunClearCutOptionsDialog(tableWindow, one), 0);
}

// ---- clipboard commands ------------------------------------------------------------------------

struct PasteShape {
  CellRange target;
  int result;     // PasteRange's answer
  bool message;   // message 4022
  CellRange step; // the undo step's range when pasted
};

TEST_F(EditingTest, PasteShapesIntoRangesAndSingleCells) {
  // The copied block is two by two. A target of four by four holds it twice each way, while three
  // columns are no multiple of two. At the table's last cell only the block's first cell fits, so
  // the step covers that cell alone.
  const PasteShape cases[] = {
      {{4, 1, 7, 4}, 1, false, {4, 1, 7, 4}},               // D1:G4: four copies
      {{4, 1, 6, 4}, 0, true, {}},                          // D1:F4: not a whole multiple
      {{256, 16384, 256, 16384}, 1, false, {256, 16384, 256, 16384}},  // IV16384 alone
      {{5, 10, 5, 10}, 1, false, {5, 10, 6, 11}},           // one cell: the data's extent
  };
  for (const PasteShape& c : cases) {
    SCOPED_TRACE(std::to_string(c.target.left) + ":" + std::to_string(c.target.top));
    // Each case starts from an emptied table, so that values pasted by one case cannot pass for
    // those of the next.
    ResetTable(tableWindow);
    Put(1, 1, "1");
    Put(2, 1, "2");
    Put(1, 2, "3");
    Put(2, 2, "=A2+1");
    Copy(SEL_CELLS, CellRange{1, 1, 2, 2});
    DiscardUndo();
    const std::size_t boxes = Boxes();
    EXPECT_EQ(Paste(SEL_CELLS, c.target), c.result);
    EXPECT_EQ(Boxes(), boxes + (c.message ? 1 : 0));
    if (c.message) {
      EXPECT_EQ(LastBox(), Text(IDS_PASTE_SHAPE));
      EXPECT_EQ(table->undoState.undoKind, UNDO_NONE);
      EXPECT_EQ(Value(4, 1), "");
      continue;
    }
    EXPECT_EQ(table->undoState.undoKind, UNDO_PASTE);
    EXPECT_EQ(table->undoState.undoRange, c.step);
    EXPECT_EQ(Value(c.target.left, c.target.top), "1");
  }
  // The four copies of D1:G4, each with its formula moved.
  ResetTable(tableWindow);
  Put(1, 1, "1");
  Put(2, 2, "=A2+1");
  Put(1, 2, "3");
  Copy(SEL_CELLS, CellRange{1, 1, 2, 2});
  ASSERT_EQ(Paste(SEL_CELLS, CellRange{4, 1, 7, 4}), 1);
  // The loops visit the upper left corners of the four copies: D1, F1, D3 and F3. The formula lies
  // one column right and one row down of each and adds 1 to the 3 on its left.
  for (int column : {4, 6}) {
    for (int row : {1, 3}) {
      EXPECT_EQ(Value(column, row), "1");
      EXPECT_EQ(Value(column + 1, row + 1), "4");
    }
  }
  // B2 came to G4, five columns and two rows on, so its A2 became F4.
  EXPECT_EQ(Source(7, 4), "=F4+1");
  EXPECT_EQ(Value(8, 1), "") << "nothing beyond the target";
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(Value(4, 1), "");
  EXPECT_EQ(Value(7, 4), "");
  EXPECT_EQ(Value(1, 1), "1");
}

TEST_F(EditingTest, TransposedPasteAndTheShapesPasteSpecialRefuses) {
  // A 2 x 3 block (two columns, three rows).
  Put(1, 1, "1");
  Put(2, 1, "2");
  Put(1, 2, "3");
  Put(2, 2, "4");
  Put(1, 3, "5");
  Put(2, 3, "6");
  Copy(SEL_CELLS, CellRange{1, 1, 2, 3});
  PasteSpecialOptions options;
  options.transpose = 1;
  // The value in data column c and row r lands in column 5 + r - 1 and row 5 + c - 1. The 6 in
  // column 2, row 3 thus goes to column 7, row 6, and the step covers E5:G6.
  ASSERT_EQ(Paste(SEL_CELLS, CellRange{5, 5, 5, 5}, &options), 1);
  // Three columns by two rows: the data's rows became columns.
  EXPECT_EQ(Value(5, 5), "1");
  EXPECT_EQ(Value(6, 5), "3");
  EXPECT_EQ(Value(7, 5), "5");
  EXPECT_EQ(Value(5, 6), "2");
  EXPECT_EQ(Value(7, 6), "6");
  EXPECT_EQ(Value(5, 7), "");
  EXPECT_EQ(table->undoState.undoRange, (CellRange{5, 5, 7, 6}));
  // Transposed into a range: 4022. Options into a larger range: 5153.
  std::size_t boxes = Boxes();
  // J1:L2 has exactly the transposed shape, three columns by two rows, and is refused all the
  // same: a transposed paste needs a single target cell.
  EXPECT_EQ(Paste(SEL_CELLS, CellRange{10, 1, 12, 2}, &options), 0);
  EXPECT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(LastBox(), Text(IDS_PASTE_SHAPE));
  options.transpose = 0;
  boxes = Boxes();
  // Four columns by six rows would hold the block four times. A paste without options repeats the
  // data in such a range; with options it is refused with a message of its own.
  EXPECT_EQ(Paste(SEL_CELLS, CellRange{10, 1, 13, 6}, &options), 0);
  EXPECT_EQ(LastBox(), Text(IDS_PASTE_OPTIONS_LARGER));
  EXPECT_EQ(Value(10, 1), "");
  // Transposed at the table's corner: the extent stops at the edge.
  options.transpose = 1;
  ASSERT_EQ(Paste(SEL_CELLS, CellRange{255, 16384, 255, 16384}, &options), 1);
  // Of the three columns and two rows, columns 255 and 256 and row 16384 fit. The last cell gets
  // the first value of the data's second row, the 3.
  EXPECT_EQ(table->undoState.undoRange, (CellRange{255, 16384, 256, 16384}));
  EXPECT_EQ(Value(256, 16384), "3");
}

TEST_F(EditingTest, WholeRowsIntoWholeColumnsAreRefused) {
  Put(1, 2, "1");
  Copy(SEL_ROWS, CellRange{1, 2, 256, 3});
  const std::size_t boxes = Boxes();
  EXPECT_EQ(Paste(SEL_COLUMNS, CellRange{4, 1, 5, 16384}), 0);
  EXPECT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(LastBox(), Text(IDS_PASTE_SHAPE));
  // Into rows 10:13: two copies.
  ASSERT_EQ(Paste(SEL_ROWS, CellRange{1, 10, 256, 13}), 1);
  // The copied rows 2:3 are a filled and an empty one, so the 1 turns up in every other row and
  // row 11 stays empty.
  EXPECT_EQ(Value(1, 10), "1");
  EXPECT_EQ(Value(1, 12), "1");
  EXPECT_EQ(Value(1, 11), "");
}

// A native block whose REC_RANGE is the given one, made from a real copy.
HGLOBAL BlockWithRange(const CellRange& range, std::int16_t kind) {
  const CellRange a1{1, 1, 1, 1};
  HGLOBAL block = rangeStreamHooks.writeTransferBlock(tables.currentTableWindow, SEL_CELLS, &a1);
  BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
  const DWORD size = static_cast<DWORD>(GlobalSize(block));
  // Records: code u16, length u16, payload. REC_RANGE's payload: kind, then the four edges.
  for (DWORD at = 0; at + 4 <= size;) {
    const WORD code = static_cast<WORD>(bytes[at] | bytes[at + 1] << 8);
    const WORD length = static_cast<WORD>(bytes[at + 2] | bytes[at + 3] << 8);
    if (code == 0x0002 && length >= 10) {
      const std::int16_t words[5] = {range.left, range.top, range.right, range.bottom, kind};
      std::memcpy(bytes + at + 4, words, sizeof words);
      break;
    }
    at += 4u + length;
  }
  GlobalUnlock(block);
  return block;
}

TEST_F(EditingTest, PastedDataWithAnImpossibleRangeIsRefused) {
  Put(1, 1, "1");
  CellRange probe{};
  HGLOBAL good = BlockWithRange(CellRange{1, 1, 1, 1}, SEL_CELLS);
  // A block with a good range must be read back first. If the record were not found, the refusals
  // below would prove nothing about the range.
  ASSERT_EQ(rangeStreamHooks.readTransferRange(good, &probe), SEL_CELLS) << "the range record was found";
  GlobalFree(good);
  // Each case breaks one rule: an edge below 1, right before left, bottom before top, a column
  // past 256, a row past 16384, or, with a good range, a kind that cannot be pasted.
  const struct {
    CellRange range;
    std::int16_t kind;
  } cases[] = {
      {{0, 1, 1, 1}, SEL_CELLS},     {{2, 1, 1, 1}, SEL_CELLS},       {{1, 1, 257, 1}, SEL_CELLS},
      {{1, 0, 1, 1}, SEL_CELLS},     {{1, 5, 1, 4}, SEL_CELLS},       {{1, 1, 1, 16385}, SEL_CELLS},
      {{1, 1, 1, 1}, 4},             {{1, 1, 1, 1}, 7},               {{1, 1, 1, 1}, 0},
  };
  for (const auto& c : cases) {
    HGLOBAL block = BlockWithRange(c.range, c.kind);
    CellRange read{};
    if (rangeStreamHooks.readTransferRange(block, &read) != c.kind || !(read == c.range)) {
      GlobalFree(block);
      continue;  // the reader itself did not take this range
    }
    const std::size_t boxes = Boxes();
    Select(SEL_CELLS, CellRange{3, 3, 3, 3});
    CellRange target{3, 3, 3, 3}, redraw{};
    // The block is handed over directly, without the clipboard. The refusal has to come before a
    // step is recorded and before C3 is touched.
    EXPECT_EQ(PasteRange(&target, SEL_CELLS, nullptr, false, block, true, &redraw), 0);
    EXPECT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(LastBox(), Text(IDS_PASTE_SHAPE));
    EXPECT_EQ(table->undoState.undoKind, UNDO_NONE);
    EXPECT_EQ(Value(3, 3), "");
    GlobalFree(block);
  }
}

TEST_F(EditingTest, CopyPutsTabSeparatedTextAndTextPastesAsTypedEntries) {
  Put(1, 1, "1.5");
  Put(2, 1, "two");
  Put(1, 2, "=A1*2");
  Copy(SEL_CELLS, CellRange{1, 1, 2, 2});
  ASSERT_TRUE(OpenClipboard(tableWindow));
  const HANDLE text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, 0);
  // The formula travels as its result 3 and the empty B2 as nothing after the tab. Each row ends
  // with CR LF, the last one too.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "1.5\ttwo\r\n3\t\r\n");
  GlobalUnlock(text);
  // Another program's text: fields become typed entries.
  const char typed[] = "7\tabc\r\n=A1+1\t2.5\n";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof typed);
  std::memcpy(GlobalLock(block), typed, sizeof typed);
  GlobalUnlock(block);
  // Emptying the clipboard removes the table's native data as well, so the paste below has nothing
  // but the text to go by. The new block belongs to the clipboard once it is set, and the test
  // does not free it.
  EmptyClipboard();
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  SetCellNumberFormat(5, 5, 10);
  Select(SEL_CELLS, CellRange{5, 5, 5, 5});
  ASSERT_EQ(PasteSelection(), 1);
  EXPECT_EQ(Value(5, 5), "7");
  EXPECT_EQ(Value(6, 5), "'abc");
  // The text's A1 stands for the paste's corner: one row below E5 the formula becomes =E5+1, which
  // is 7 + 1 = 8.
  EXPECT_EQ(Source(5, 6), "=E5+1");
  EXPECT_EQ(Value(5, 6), "8");
  EXPECT_EQ(Value(6, 6), "2.5");
  EXPECT_EQ(GetCellNumberFormat(5, 5), 10) << "foreign data keeps the target's format";
}

TEST_F(EditingTest, CutClearsByTheOptionsAndUndoBringsItBack) {
  Put(1, 1, "4");
  Put(1, 2, "x");
  Select(SEL_CELLS, CellRange{1, 1, 1, 2});
  ScriptChooseCommand("Chart", IDM_CUT);
  ScriptPressButton("Clear and Cut Options", IDOK);
  Pump();
  EXPECT_EQ(Value(1, 1), "");
  EXPECT_EQ(UndoItem(), Text(4111));
  ASSERT_TRUE(IsClipboardFormatAvailable(lifecycle.cfBraxel));
  // One cell is selected, so the paste takes the extent of the cut data, one column by two rows,
  // and fills C1 and C2.
  Select(SEL_CELLS, CellRange{3, 1, 3, 1});
  ScriptChooseCommand("Chart", IDM_PASTE);
  Pump();
  EXPECT_EQ(Value(3, 1), "4");
  EXPECT_EQ(Value(3, 2), "'x");
  // Nothing pasteable: a beep and no change.
  ASSERT_TRUE(OpenClipboard(tableWindow));
  EmptyClipboard();
  CloseClipboard();
  const std::size_t beeps = GetMessageBeepRecords().size();
  EXPECT_EQ(PasteSelection(), 0);
  EXPECT_EQ(GetMessageBeepRecords().size(), beeps + 1);
}

TEST_F(EditingTest, FillDownMovesReferencesAndFillRightCopiesAcross) {
  Put(1, 1, "=B1");
  Put(2, 1, "9");
  Put(3, 1, "t");
  Put(2, 5, "5");
  Select(SEL_CELLS, CellRange{1, 1, 3, 5});
  ScriptChooseCommand("Chart", IDM_FILL_DOWN);
  Pump();
  // The first row is copied to rows 2 to 5. A5 gets =B5, and as B5 is itself filled with 9, the
  // formula shows 9. The 5 that stood in B5 is overwritten and must come back with the undo.
  EXPECT_EQ(Source(1, 5), "=B5");
  EXPECT_EQ(Value(1, 5), "9");
  EXPECT_EQ(Value(3, 4), "'t");
  EXPECT_EQ(UndoItem(), Text(4115));
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(Value(1, 5), "");
  EXPECT_EQ(Value(2, 5), "5");
  // One row: Fill Down is grayed; Fill Right copies A1 across.
  Select(SEL_CELLS, CellRange{1, 1, 3, 1});
  SendMessage(tableWindow, WM_INITMENU, GetMenu(frame), 0);
  EXPECT_NE(GetMenuState(GetMenu(frame), IDM_FILL_DOWN, MF_BYCOMMAND) & MF_GRAYED, 0u);
  CellRange redraw{};
  ASSERT_EQ(FillRight(&redraw), 1);
  // C1 lies two columns right of A1, so =B1 becomes =D1 and the text that stood in C1 is replaced.
  EXPECT_EQ(Source(3, 1), "=D1");
  // An empty source empties the targets.
  Put(5, 1, "1");
  Select(SEL_CELLS, CellRange{4, 1, 5, 1});
  ASSERT_EQ(FillRight(&redraw), 1);
  EXPECT_EQ(Value(5, 1), "");
}

TEST_F(EditingTest, ADragMoveOntoAnOverlappingPlaceIsUndoneInOneStep) {
  Put(1, 1, "1");
  Put(1, 2, "2");
  Put(1, 3, "3");
  Put(1, 4, "4");
  // The drop target records first, then the dragged range is appended.
  Select(SEL_CELLS, CellRange{1, 1, 1, 3});
  const CellRange drop{1, 2, 1, 4};
  // A1:A3 moves one row down, so A2 and A3 are both source and target. Both snapshots are taken
  // before the paste, while the old values are still there; the second joins the first one's step,
  // whose kind stays UNDO_MOVE_TARGET.
  ASSERT_EQ(SaveUndoSnapshot(&drop, UNDO_MOVE_TARGET, SEL_CELLS), 1);
  ASSERT_EQ(SaveUndoSnapshot(&table->selection, UNDO_MOVE_SOURCE, SEL_CELLS), 1);
  EXPECT_EQ(table->undoState.undoKind, UNDO_MOVE_TARGET);
  const CellRange dragged = table->selection;
  // The dragged data is written to a block before the paste overwrites the overlapping cells.
  // FinishMoveRange then empties the part of the source outside the drop, which is A1 alone, and
  // selects the drop.
  HGLOBAL block = rangeStreamHooks.writeTransferBlock(tableWindow, SEL_CELLS, &dragged);
  ASSERT_EQ(PasteStreamAtCell(block, 1, 2, true), 1);
  GlobalFree(block);
  ASSERT_EQ(FinishMoveRange(true, 1, 2), 1);
  EXPECT_EQ(Value(1, 1), "");
  EXPECT_EQ(Value(1, 2), "1");
  EXPECT_EQ(Value(1, 4), "3");
  EXPECT_EQ(table->selection, drop);
  EXPECT_EQ(UndoItem(), Text(4212));
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(Value(1, row), std::to_string(row)) << row;
  EXPECT_EQ(table->selection, dragged);
}

TEST_F(EditingTest, PasteLinkBuildsOneReferencePerCellAndRefusesBadLinkData) {
  char text[LINK_FORMULA_SIZE];
  ASSERT_EQ(BuildLinkFormula(text, "A", "T", "I", 2, 1), 1);
  EXPECT_STREQ(text, "LINK:A|T|I[2][1]");
  // Puts link data alone on the clipboard. Emptying it first removes the native block, and the
  // exact size of `bytes` matters to the case whose last string has no NUL.
  auto offer = [&](const std::vector<char>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(frame));
    EmptyClipboard();
    SetClipboardData(lifecycle.cfLink, block);
    CloseClipboard();
  };
  // The table's own 3 x 2 block with its link data: one link formula a cell, [row][column] of the
  // data.
  Put(1, 1, "1");
  Copy(SEL_CELLS, CellRange{1, 1, 3, 2});
  {
    // Three strings, each closed by a NUL: the application, the topic and the item.
    const char link[] = "Spreadsheet\0SHEET1\0R1C1:R2C3\0";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof link);
    std::memcpy(GlobalLock(block), link, sizeof link);
    GlobalUnlock(block);
    // The clipboard is not emptied here, so the link data joins the native block that Copy wrote.
    ASSERT_TRUE(OpenClipboard(tableWindow));
    SetClipboardData(lifecycle.cfLink, block);
    CloseClipboard();
  }
  Select(SEL_CELLS, CellRange{5, 5, 5, 5});
  CellRange linked{};
  ASSERT_EQ(PasteLink(&linked), 1);
  EXPECT_EQ(linked, (CellRange{5, 5, 7, 6}));
  EXPECT_EQ(GetCellValueView(7, 6).stored, VALUE_FORMULA);
  const std::string last = Source(7, 6);
  // G6 is the third column and second row of the linked block, so its formula ends in row 2 and
  // column 3.
  EXPECT_NE(last.find("[2][3]"), std::string::npos) << last;
  EXPECT_NE(Source(6, 5).find("[1][2]"), std::string::npos) << Source(6, 5);
  EXPECT_EQ(Value(8, 5), "");
  EXPECT_EQ(UndoItem(), Text(4147));
  // No NUL after the item: the strings run off the block.
  offer({'a', 'p', 'p', 0, 't', 0, 'i', 't', 'e', 'm'});
  Select(SEL_CELLS, CellRange{2, 2, 2, 2});
  CellRange range{};
  EXPECT_EQ(PasteLink(&range), 0);
  EXPECT_EQ(Value(2, 2), "");
  // A name of 40 characters is too long.
  std::vector<char> longName(40, 'x');
  longName.push_back(0);
  for (char c : {'t', '\0', 'i', '\0'}) longName.push_back(c);
  offer(longName);
  EXPECT_EQ(PasteLink(&range), 0);
  EXPECT_EQ(Value(2, 2), "");
}

// ---- find, replace and go to -------------------------------------------------------------------

TEST_F(EditingTest, MatchingByCaseAndWholeCell) {
  struct Case {
    const char* find;
    const char* cell;
    std::int16_t matchCase, wholeCell;
    bool match;
  };
  // An empty search text matches nothing, and neither does an empty cell. The last case is an
  // upper and a lower case letter beyond ASCII, so ignoring case has to cover accented letters
  // too.
  const Case cases[] = {
      {"abc", "xABCx", 0, 0, true},  {"abc", "xABCx", 1, 0, false}, {"abc", "abcd", 0, 1, false},
      {"abc", "ABC", 0, 1, true},    {"abc", "ABC", 1, 1, false},   {"", "abc", 0, 0, false},
      {"a", "", 0, 0, false},        {"\xC4", "x\xE4y", 0, 0, true},
  };
  for (const Case& c : cases) {
    SearchSettings s;
    std::strcpy(s.findText, c.find);
    s.matchCase = c.matchCase;
    s.wholeCell = c.wholeCell;
    EXPECT_EQ(MatchSearchText(c.cell, s), c.match) << c.find << " in " << c.cell;
  }
}

TEST_F(EditingTest, LookInChoosesWhatIsSearched) {
  Put(1, 1, "apple");
  Put(2, 1, "=A1");
  Put(3, 1, "42");
  char text[SEARCH_BUFFER_SIZE];
  // The table shows the three choices: 0 gives the source of formula cells, 1 their result, and 2
  // what was typed into cells without a formula. A cell that the choice does not cover gives an
  // empty text, which matches nothing.
  const struct {
    int column;
    BYTE lookIn;
    const char* text;
  } cases[] = {
      {1, 0, ""}, {1, 1, ""}, {1, 2, "apple"}, {2, 0, "=A1"}, {2, 1, "apple"}, {2, 2, ""},
      {3, 0, ""}, {3, 1, ""}, {3, 2, "42"},
  };
  for (const auto& c : cases) {
    GetSearchText(S16(c.column), 1, c.lookIn, text);
    EXPECT_STREQ(text, c.text) << c.column << " lookIn " << int(c.lookIn);
  }
  // The scan: forward by rows from the last used cell finds nothing; backward finds A1.
  SearchSettings s;
  std::strcpy(s.findText, "apple");
  // The scan starts from C1; the limits 4 and 2 are one past the last used column and row. Going
  // back it passes B1, whose result is also "apple", because with the default settings results are
  // not searched.
  std::int16_t column = 3, row = 1;
  EXPECT_EQ(FindNextMatch(&column, &row, 4, 2, s, true), 0);
  EXPECT_EQ(FindNextMatch(&column, &row, 4, 2, s, false), 1);
  EXPECT_EQ(column, 1);
}

TEST_F(EditingTest, ReplaceKeepsTheCaseOfTheRestAndCutsAt250) {
  Put(1, 1, "xABCx");
  SearchSettings s;
  std::strcpy(s.findText, "abc");
  std::strcpy(s.replaceText, "z");
  s.matchCase = 0;
  ASSERT_EQ(ReplaceInCell(1, 1, s, UNDO_REPLACE), 1);
  EXPECT_EQ(Value(1, 1), "'xzx");
  // The cell holds 3 + 200 characters. Replacing "abc" by 100 letters would make 300, and the cut
  // at 250 leaves all 100 of the replacement and 150 of the rest.
  std::string longText(200, 'q');
  Put(1, 2, ("abc" + longText).c_str());
  std::memset(s.replaceText, 'r', 100);
  s.replaceText[100] = '\0';
  ASSERT_EQ(ReplaceInCell(1, 2, s, UNDO_REPLACE), 1);
  EXPECT_EQ(GetCellValueView(1, 2).text, std::string(100, 'r') + std::string(150, 'q'));
  // A replacement that makes a formula that does not compile is refused.
  Put(1, 3, "abc");
  std::strcpy(s.replaceText, "=(");
  s.replaceWholeCell = 1;
  SetQuietMode(1);
  EXPECT_EQ(ReplaceInCell(1, 3, s, UNDO_REPLACE), 0);
  SetQuietMode(0);
  EXPECT_EQ(Value(1, 3), "'abc");
}

TEST_F(EditingTest, ReplaceAllIsUndoneByOneStep) {
  Put(1, 1, "cat");
  Put(2, 1, "dog");
  Put(1, 3, "a cat");
  Put(4, 7, "cats");
  SearchSettings s;
  std::strcpy(s.findText, "cat");
  std::strcpy(s.replaceText, "cow");
  s.confirmEach = 0;
  Select(SEL_CELLS, CellRange{1, 1, 1, 1});
  // Without confirmation a run closed with Replace All replaces every match, each its own step;
  // the confirmation dialog's Replace All extends one step.
  s.confirmEach = 1;
  // Pressed in the confirmation dialog that the first match opens. The other matches, A3 and D7,
  // are then replaced without asking and join the same step, so a single undo brings all three
  // back.
  ScriptPressButton("Replace", IDC_REPLACE_ALL);
  ASSERT_EQ(RunReplace(s, 1), 1);
  EXPECT_EQ(Value(1, 1), "'cow");
  EXPECT_EQ(Value(1, 3), "'a cow");
  EXPECT_EQ(Value(4, 7), "'cows");
  EXPECT_EQ(UndoItem(), Text(4118));
  Put(2, 1, "bird");  // not replaced: keeps today's value
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(Value(1, 1), "'cat");
  EXPECT_EQ(Value(1, 3), "'a cat");
  EXPECT_EQ(Value(4, 7), "'cats");
  EXPECT_EQ(Value(2, 1), "'bird");
  EXPECT_EQ(findState.replaceConfirmDialog, 0);
}

TEST_F(EditingTest, ARunStartsAtTheCursorCellAndFindNextAfterIt) {
  Put(1, 1, "hit");
  Put(3, 1, "hit");
  SearchSettings s;
  std::strcpy(s.findText, "hit");
  std::strcpy(s.replaceText, "x");
  s.confirmEach = 0;
  Select(SEL_CELLS, CellRange{1, 1, 1, 1});
  ASSERT_EQ(RunReplace(s, 1), 1);  // button 1 without confirmation: the first match only
  EXPECT_EQ(Value(1, 1), "'x");
  EXPECT_EQ(Value(3, 1), "'hit");
  findState.searchSettings = s;
  Select(SEL_CELLS, CellRange{1, 1, 1, 1});
  // The cursor cell matches again, so reaching C1 shows that Find Next starts behind the cursor.
  Put(1, 1, "hit");
  FindNextCommand();
  EXPECT_EQ(Cursor(), "3:1");
  // Backward: the cursor cell is tested first.
  s.forward = 0;
  Select(SEL_CELLS, CellRange{3, 1, 3, 1});
  ASSERT_EQ(RunReplace(s, 1), 1);
  EXPECT_EQ(Value(3, 1), "'x");
}

TEST_F(EditingTest, ClosingTheTableDuringTheConfirmationEndsTheRun) {
  Put(1, 1, "hit");
  SearchSettings s;
  std::strcpy(s.findText, "hit");
  std::strcpy(s.replaceText, "x");
  Select(SEL_CELLS, CellRange{1, 1, 1, 1});
  // Runs while the confirmation dialog is up and takes the table away under the waiting run. The
  // run must notice this when the dialog ends and may not go on to use the table's record.
  ScriptCall([](void* window) { DestroyWindow(*static_cast<HWND*>(window)); }, &tableWindow);
  EXPECT_EQ(RunReplace(s, 1), 0);
  EXPECT_FALSE(IsWindow(tableWindow));
  EXPECT_EQ(findState.replaceConfirmDialog, 0);
  EXPECT_EQ(findState.runTableWindow, 0);
  // A null table also makes TearDown leave out its checks.
  table = nullptr;  // the record went with the window
  tableWindow = 0;
}

TEST_F(EditingTest, AQuitDuringTheConfirmationEndsTheRunAndStaysForTheOuterLoop) {
  Put(1, 1, "hit");
  SearchSettings s;
  std::strcpy(s.findText, "hit");
  std::strcpy(s.replaceText, "x");
  Select(SEL_CELLS, CellRange{1, 1, 1, 1});
  // The quit arrives in the confirmation's own message loop. That loop has to end without
  // replacing anything and leave the quit, with its exit code 3, for the loop outside. The
  // PeekMessage below takes it from the queue again.
  ScriptCall([](void*) { PostQuitMessage(3); }, nullptr);
  EXPECT_EQ(RunReplace(s, 1), 0);
  EXPECT_EQ(Value(1, 1), "'hit");
  EXPECT_EQ(findState.replaceConfirmDialog, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(EditingTest, PasteSpecialAnswersThePastesOwnResult) {
  Put(1, 1, "1");
  Put(2, 1, "2");
  Copy(SEL_CELLS, CellRange{1, 1, 2, 1});
  CellRange pasted{};
  Select(SEL_CELLS, CellRange{4, 4, 4, 4});
  ScriptPressButton("Paste Special", IDOK);
  EXPECT_EQ(PasteSpecialNative(&pasted), 1);
  EXPECT_EQ(Value(5, 4), "2");
  // Confirmed, but the paste is refused (options into a larger range): 0, not 1.
  Select(SEL_CELLS, CellRange{4, 6, 9, 6});
  ScriptPressButton("Paste Special", IDOK);
  ScriptPressButton(nullptr, IDOK);  // message 5153
  EXPECT_EQ(PasteSpecialNative(&pasted), 0);
  EXPECT_EQ(LastBox(), Text(IDS_PASTE_OPTIONS_LARGER));
  // Transposed through the dialog's check box into one cell.
  Select(SEL_CELLS, CellRange{4, 8, 4, 8});
  ScriptPressButton("Paste Special", 1226);
  ScriptPressButton("Paste Special", IDOK);
  EXPECT_EQ(PasteSpecialNative(&pasted), 1);
  // The copied row becomes a column: 1 in D8, 2 in D9, and nothing in E8.
  EXPECT_EQ(Value(4, 9), "2");
  EXPECT_EQ(Value(5, 8), "");
  // Cancelled: nothing.
  Select(SEL_CELLS, CellRange{7, 8, 7, 8});
  ScriptPressButton("Paste Special", IDCANCEL);
  EXPECT_EQ(PasteSpecialNative(&pasted), 0);
  EXPECT_EQ(Value(7, 8), "");
}

TEST_F(EditingTest, GoToReferences) {
  const struct {
    const char* text;
    int ok, column, row;
  } cases[] = {
      {"iv16384", 1, 256, 16384}, {"$B$7", 1, 2, 7}, {"a1", 1, 1, 1}, {"IW1", 0, 0, 0},
      {"A0", 0, 0, 0},            {"A16385", 0, 0, 0}, {"", 0, 0, 0}, {"A1 x", 0, 0, 0}, {"A1B", 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::int16_t column = 0, row = 0;
    EXPECT_EQ(ParseGoToReference(c.text, &column, &row), c.ok) << c.text;
    if (c.ok != 0) {
      EXPECT_EQ(column, c.column) << c.text;
      EXPECT_EQ(row, c.row) << c.text;
    }
  }
  // Through the dialog: an invalid text shows 4012 and the dialog stays for the next one.
  const std::size_t boxes = Boxes();
  ScriptChooseCommand("Chart", IDM_GOTO);
  ScriptTypeKeys("IW1");
  ScriptPressButton("Go To", IDOK);
  ScriptPressButton(nullptr, IDOK);  // the message
  // Typed into the dialog that is still open. It has to replace the refused text, since
  // "IW1iv16384" would be refused again.
  ScriptTypeKeys("iv16384");
  ScriptPressButton("Go To", IDOK);
  Pump();
  EXPECT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(LastBox(), Text(IDS_BAD_REFERENCE));
  EXPECT_EQ(Cursor(), "256:16384");
}

// A found or named cell out of view becomes the view's first row and column; one in view leaves
// the view alone; at the sheet's end the view stops at its last row and column.
TEST_F(EditingTest, AFoundCellOutOfViewBecomesTheViewsFirstRowAndColumn) {
  const auto goTo = [&](const char* reference) {
    ScriptChooseCommand("Chart", IDM_GOTO);
    ScriptTypeKeys(reference);
    ScriptPressButton("Go To", IDOK);
    Pump();
  };
  ASSERT_EQ(table->visibleRange.top, 1);
  // Row 200 must start out of view, or the find below would have no reason to scroll.
  ASSERT_LT(table->visibleRange.bottom, 200);
  Put(3, 200, "hit");
  Put(4, 202, "hit");
  SearchSettings s;
  std::strcpy(s.findText, "hit");
  findState.searchSettings = s;
  Select(SEL_CELLS, CellRange{1, 1, 1, 1});
  FindNextCommand();
  EXPECT_EQ(Cursor(), "3:200");
  EXPECT_EQ(table->visibleRange.top, 200);
  EXPECT_EQ(table->visibleRange.left, 1) << "column C was in view";
  FindNextCommand();
  EXPECT_EQ(Cursor(), "4:202");
  EXPECT_EQ(table->visibleRange.top, 200) << "row 202 was in view";
  const int last = table->visibleRange.bottom;
  goTo(("A" + std::to_string(last)).c_str());
  EXPECT_EQ(table->visibleRange.top, last) << "the partly shown last row counts as out of view";
  goTo("iv16384");
  EXPECT_EQ(Cursor(), "256:16384");
  const CellRange v = table->visibleRange;
  // How many rows and columns fit depends on the window and the fonts, so bounds are checked
  // instead of exact numbers. The bottom and right edges may lie one past the table's last row and
  // column.
  const struct {
    const char* line;
    int value, low, high;
  } bounds[] = {{"top", v.top, 2, 16383}, {"bottom", v.bottom, 16384, 16385}, {"left", v.left, 2, 255},
                {"right", v.right, 256, 257}};
  for (const auto& b : bounds) {
    EXPECT_GE(b.value, b.low) << b.line;
    EXPECT_LE(b.value, b.high) << b.line;
  }
  goTo("a1");
  EXPECT_EQ(table->visibleRange.top, 1);
  EXPECT_EQ(table->visibleRange.left, 1);
}

}  // namespace

namespace {

// Writes the seeds of the pasted-data fuzz target (fuzz/pasted_data_fuzz.cpp) into the folder
// named by QMX_SEED_DIR: a choices byte, then native data as Copy puts it on the clipboard.
TEST_F(EditingTest, DISABLED_SeedPastedDataCorpus) {
  // The DISABLED_ prefix keeps this out of normal runs; it has to be asked for with the test
  // library's option for disabled tests. Without the folder variable it fails instead of writing
  // somewhere else.
  const char* seedFolder = std::getenv("QMX_SEED_DIR");
  ASSERT_NE(seedFolder, nullptr);
  Put(1, 1, "1");
  Put(2, 1, "two");
  Put(1, 2, "=A1+B2");
  Put(2, 2, "4");
  ApplyAttributeToRange(0, &table->selection, SEL_CELLS, 10, FC_NUMBER_FORMAT, 0, 0);
  const struct {
    const char* name;
    std::uint8_t choices;
    CellRange range;
    std::int16_t kind;
  } seeds[] = {
      {"cells_at_cell", 0x00, {1, 1, 2, 2}, SEL_CELLS},    {"cells_repeated", 0x01, {1, 1, 2, 2}, SEL_CELLS},
      {"cells_transposed", 0x48, {1, 1, 2, 2}, SEL_CELLS}, {"rows", 0x02, {1, 1, 256, 2}, SEL_ROWS},
      {"columns", 0x03, {1, 1, 2, 16384}, SEL_COLUMNS},    {"foreign_corner", 0x84, {1, 1, 2, 2}, SEL_CELLS},
  };
  for (const auto& seed : seeds) {
    HGLOBAL block = rangeStreamHooks.writeTransferBlock(tableWindow, seed.kind, &seed.range);
    ASSERT_NE(block, 0);
    const std::string path = std::string(seedFolder) + "/" + seed.name;
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputc(seed.choices, file);
    // Writes the block at its full GlobalSize, straight from memory. The block belongs to the
    // caller and is freed after each seed.
    std::fwrite(GlobalLock(block), 1, GlobalSize(block), file);
    GlobalUnlock(block);
    std::fclose(file);
    GlobalFree(block);
  }
}

}  // namespace
