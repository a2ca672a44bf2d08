// The range commands of the current table.
#include "sheetui/rangecmds.h"

#include <algorithm>
#include <cstring>

#include "core/cells.h"
#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/limits.h"
#include "core/mapping.h"
#include "core/rowcol.h"
#include "core/settings.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "formula/refadjust.h"
#include "platform/host/dialogs.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"
#include "render/celltext.h"
#include "render/geometry.h"
#include "render/pagination.h"
#include "sheetui/entry.h"
#include "sheetui/formatdlg.h"
#include "sheetui/tablecommands.h"
#include "sheetui/undo.h"

namespace {

// Carries out the commands on the current table's selection: inserting, deleting and clearing,
// sizing rows and columns, fitting them to their contents, and choosing the parts to clear. The
// command functions at the end check the selection or ask through a dialog, then hand over to the
// workers above them. A worker deals with undo before it touches the cells, then makes the change,
// marks the data as changed and repaints. The current table is fetched again after a dialog,
// because it may be gone by then.
TableRecord* T() { return tables.currentTable; }

void RecalcSelection(TableRecord* t) {
  RecalcAndRedraw(t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, &t->selection);
}

void Repaginate() {
  if (engineSettings.showPageBreaks != 0) ComputePageBreaks(0);
}

// The whole sheet window again, erased: sizes move every cell after them.
void InvalidateSheet(TableRecord* t) {
  if (t->gridWindow != 0) InvalidateRect(t->gridWindow, nullptr, TRUE);
}

void UpdateBars(TableRecord* t) {
  UpdateScrollBars(t->vScrollBar, t->hScrollBar, &t->visibleRange, &t->hScrollMax, &t->vScrollMax);
}

// The size of the first line, or -1 when a further line differs (twips).
std::int32_t CommonSize(const CellRange& s, bool columns) {
  const int first = columns ? s.left : s.top, last = columns ? s.right : s.bottom;
  auto size = [&](int line) {
    const auto i = static_cast<std::int16_t>(line);
    return columns ? SumColumnWidthsTwips(i, i) : SumRowHeightsTwips(i, i);
  };
  const std::int32_t h = size(first);
  for (int line = first + 1; line <= last; ++line) {
    if (size(line) != h) return -1;
  }
  return h;
}

// A size from 0 to the limit is applied directly, 15 points becoming 300 twips. Anything else,
// such as the -1 the menu commands pass, opens the dialog.
void ChangeLineSizes(bool columns, int points) {
  TableRecord* t = T();
  if (t == nullptr) return;
  const int limit = columns ? MAX_WIDTH_POINTS_CMD : MAX_HEIGHT_POINTS;
  const std::int32_t current = CommonSize(t->selection, columns);
  std::int32_t wanted = current;
  if (points >= 0 && points <= limit) {
    wanted = points * 20;
  } else {
    auto* dialog = columns ? RunColumnWidthDialog : RunRowHeightDialog;
    // Differing sizes arrive as -1 and are shown to the dialog as 0; its last argument tells it
    // that they differ.
    std::int16_t asked = static_cast<std::int16_t>(std::clamp<std::int32_t>(current, 0, limit * 20));
    const HWND window = t->tableWindow;
    int chosen = 0;
    {
      KeepCurrentTable keep;
      chosen = dialog(window, &asked, current < 0 ? 1 : 0);
    }
    // The pointer from before the dialog must not be used any further; a cancelled dialog or a
    // missing table ends the command with nothing changed.
    t = T();
    if (chosen == 0 || t == nullptr) return;
    wanted = std::clamp<std::int32_t>(asked, 0, limit * 20);
  }
  // Choosing the size all lines already have saves no undo step and repaints nothing. Differing
  // sizes count as -1, so any choice is applied to them.
  if (wanted == current || wanted < 0) return;
  SetLineSizes(t->selection, columns, static_cast<WORD>(wanted));
}

}  // namespace

// Works on the range it is given, not on the selection, and clips it to the table, so a range that
// reaches beyond the last line is accepted.
void SetLineSizes(const CellRange& range, bool columns, WORD twips) {
  TableRecord* t = T();
  if (t == nullptr) return;
  t->dataChanged = 1;
  // The snapshot has to come before the loop, while the old sizes are still in place.
  SaveUndoSnapshot(&range, UNDO_SIZE, columns ? SEL_COLUMNS : SEL_ROWS);
  const int first = std::max<int>(1, columns ? range.left : range.top);
  const int last = std::min<int>(columns ? MAX_COLUMNS : MAX_ROWS, columns ? range.right : range.bottom);
  for (int line = first; line <= last; ++line) {
    if (columns) {
      SetColumnWidth(static_cast<std::int16_t>(line), twips);
    } else {
      SetRowHeight(static_cast<std::int16_t>(line), twips);
    }
  }
  UpdateBars(t);
  Repaginate();
  InvalidateSheet(t);
}

void InsertRowsOrColumns() {
  TableRecord* t = T();
  if (t == nullptr) return;
  // An insertion takes no snapshot and drops the earlier undo step, even when the insertion then
  // fails.
  DiscardUndo();
  const CellRange& s = t->selection;
  if (t->selectionKind == SEL_ROWS) {
    const auto n = static_cast<std::int16_t>(s.bottom - s.top + 1);
    // A failed insertion leaves before the formulas are adjusted, as shifting references for cells
    // that did not move would corrupt them.
    if (InsertRows(s.top, n) == 0) return;
    t->dataChanged = 1;
    // The second argument is 1 for rows and 0 for columns, the third the signed shift: a selection
    // of rows 5 to 7 inserts three rows at row 5 and passes 3.
    AdjustFormulaRefs(s.top, 1, n);
    if (t->gridWindow != 0) InvalidateRowsFrom(t->gridWindow, s.top, t->visibleRange.top);
  } else if (t->selectionKind == SEL_COLUMNS) {
    const auto n = static_cast<std::int16_t>(s.right - s.left + 1);
    if (InsertColumns(s.left, n) == 0) return;
    t->dataChanged = 1;
    AdjustFormulaRefs(s.left, 0, n);
    if (t->gridWindow != 0) InvalidateAllColumns(t->gridWindow);
  } else {
    return;
  }
  // The cell at the cursor may now hold other contents, so the entry line is filled again.
  ShowCellInEntryLine(t->entryLine, t->cursorColumn, t->cursorRow);
  RecalcSelection(t);
}

void DeleteRowsOrColumns() {
  TableRecord* t = T();
  if (t == nullptr) return;
  t->dataChanged = 1;
  // A copy, so the bounds used for the snapshot, the deletion and the reference shift stay the
  // same throughout.
  const CellRange s = t->selection;
  if (t->selectionKind == SEL_ROWS) {
    SaveUndoSnapshot(&s, UNDO_DELETE, SEL_ROWS);
    ShowStatusText(IDS_STATUS_DELETING_ROWS);
    WaitCursor wait;
    DeleteRows(s.top, s.bottom);
    // A deletion passes a negative count: rows 5 to 7 give -3.
    AdjustFormulaRefs(s.top, 1, -(s.bottom - s.top + 1));
    if (t->gridWindow != 0) InvalidateRowsFrom(t->gridWindow, s.top, t->visibleRange.top);
  } else if (t->selectionKind == SEL_COLUMNS) {
    SaveUndoSnapshot(&s, UNDO_DELETE, SEL_COLUMNS);
    ShowStatusText(IDS_STATUS_DELETING_COLUMNS);
    WaitCursor wait;
    DeleteColumns(s.left, s.right);
    AdjustFormulaRefs(s.left, 0, -(s.right - s.left + 1));
    if (t->gridWindow != 0) InvalidateAllColumns(t->gridWindow);
  } else {
    return;
  }
  ShowCellInEntryLine(t->entryLine, t->cursorColumn, t->cursorRow);
  RecalcSelection(t);
}

void ClearSelection() {
  TableRecord* t = T();
  if (t == nullptr) return;
  t->dataChanged = 1;
  const CellRange s = t->selection;
  // Taken before the switch, since the contents are lost after it.
  SaveUndoSnapshot(&s, UNDO_CLEAR, t->selectionKind);
  switch (t->selectionKind) {
    case SEL_ROWS: ClearRows(s.top, s.bottom, 1); break;
    case SEL_COLUMNS: ClearColumns(s.left, s.right, 1); break;
    case SEL_CELLS: ClearRange(&s, 1); break;
    default: break;
  }
  if (t->entryLine != 0) SetWindowText(t->entryLine, "");
  InvalidateSheet(t);
  RecalcSelection(t);
  // Comes after the entry line was emptied, because setting the text of an edit control can itself
  // report a change.
  t->editing = 0;
}

void ChangeRowHeights(int points) { ChangeLineSizes(false, points); }
void ChangeColumnWidths(int points) { ChangeLineSizes(true, points); }

// Like an insertion, a best fit cannot be undone: the earlier step is dropped and no snapshot is
// taken.
void BestFitSelection() {
  TableRecord* t = T();
  if (t == nullptr) return;
  WaitCursor wait;
  DiscardUndo();
  WindowDC sheet(t->gridWindow);
  SetSheetMapping(sheet.dc());
  // Text is measured for the printer when a printer context exists, otherwise for the screen, so
  // the fitted sizes depend on which one is available.
  const HDC dc = lifecycle.printerIC != 0 ? lifecycle.printerIC : sheet.dc();
  CellRange& s = t->selection;
  const auto lastRow = GetLastUsedRow();
  // Reaches one column past the last used one, up to the table's end: 10 gives 11, and 256 stays
  // 256.
  const auto lastColumn = static_cast<std::int16_t>(std::min(t->lastUsedColumn + 1, 256));
  auto fitColumns = [&](std::int16_t firstRow, std::int16_t toRow) {
    for (int c = s.left; c <= s.right; ++c) {
      SetColumnWidth(static_cast<std::int16_t>(c), MeasureBestColumnWidth(dc, static_cast<std::int16_t>(c), firstRow, toRow));
    }
  };
  auto fitRows = [&](std::int16_t firstColumn, std::int16_t toColumn) {
    for (int r = s.top; r <= s.bottom; ++r) {
      SetRowHeight(static_cast<std::int16_t>(r), MeasureBestRowHeight(dc, static_cast<std::int16_t>(r), firstColumn, toColumn));
    }
  };
  switch (t->selectionKind) {
    case SEL_COLUMNS:
      s.top = 1;
      s.bottom = lastRow;
      fitColumns(1, lastRow);
      break;
    case SEL_ROWS:
      s.left = 1;
      s.right = lastColumn;
      fitRows(1, lastColumn);
      break;
    case SEL_CELLS:
      // Only the selected cells are measured here, not the whole lines. Columns go first, so the
      // rows are measured with the new widths in place.
      fitColumns(s.top, s.bottom);
      fitRows(s.left, s.right);
      break;
    default:
      break;
  }
  Repaginate();
  InvalidateSheet(t);
  UpdateBars(t);
  t->dataChanged = 1;
}

// ---- the Clear and Cut Options dialog ----------------------------------------------------------

namespace {

constexpr char kHelpProperty[] = "QMXHelpID";

// The dialog edits this copy, and the caller's options are overwritten only on OK.
struct ClearCutDialogState {
  BYTE working[CC_COUNT] = {};
};
// The dialog procedure reaches its state through this one object, so only one such dialog can run
// at a time.
ClearCutDialogState clearCutDialog;

struct OptionBox {
  int control;
  ClearCutPart part;
};
// Ties each check box to its option byte. The master box for formats is not listed, as it has no
// byte of its own.
constexpr OptionBox kBoxes[] = {
    {IDC_CC_FORMULAS, CC_FORMULAS}, {IDC_CC_VALUES, CC_VALUES},       {IDC_CC_TEXT, CC_TEXT},
    {IDC_CC_FONT, CC_FONT},         {IDC_CC_NUMERIC, CC_NUMERIC},     {IDC_CC_ALIGNMENT, CC_ALIGNMENT},
    {IDC_CC_BORDERS, CC_BORDERS},   {IDC_CC_SHADOW, CC_SHADOW},
};
constexpr ClearCutPart kFormatParts[] = {CC_FONT, CC_NUMERIC, CC_ALIGNMENT, CC_SHADOW, CC_BORDERS};

const OptionBox* BoxOf(int control) {
  for (const OptionBox& box : kBoxes) {
    if (box.control == control) return &box;
  }
  return nullptr;
}

int ControlOf(ClearCutPart part) {
  for (const OptionBox& box : kBoxes) {
    if (box.part == part) return box.control;
  }
  return 0;
}

bool AllFormatOptions() {
  bool all = true;
  for (ClearCutPart part : kFormatParts) all = all && clearCutDialog.working[part] != 0;
  return all;
}

// With master action every format option takes the opposite of what the master box showed
// (which is whether all five were set: the box checks itself on a click, so its state now is not
// read); without, the master box shows whether all five are set.
void SyncFormatsCheckBox(HWND dialog, bool master) {
  BYTE* w = clearCutDialog.working;
  if (master) {
    // With only the font set, the answer is no and a click sets all five; the next click finds all
    // five set and clears them.
    const BYTE state = AllFormatOptions() ? 0 : 1;
    CheckDlgButton(dialog, IDC_CC_FORMATS, state);
    for (ClearCutPart part : kFormatParts) {
      w[part] = state;
      CheckDlgButton(dialog, ControlOf(part), state);
    }
    return;
  }
  CheckDlgButton(dialog, IDC_CC_FORMATS, AllFormatOptions() ? 1 : 0);
}

}  // namespace

// The option bytes are the truth and the boxes only show them: a click flips the byte and then
// sets the box from it.
BOOL PREFERENCESDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      SetProp(dialog, kHelpProperty, static_cast<HANDLE>(HID_CLEAR_CUT_OPTIONS));
      for (const OptionBox& box : kBoxes) CheckDlgButton(dialog, box.control, clearCutDialog.working[box.part] != 0 ? 1 : 0);
      SyncFormatsCheckBox(dialog, false);
      return TRUE;
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      if (id == IDOK || id == IDCANCEL) {
        // A window property has to be removed before its window is destroyed, so this precedes
        // EndDialog for both buttons.
        RemoveProp(dialog, kHelpProperty);
        EndDialog(dialog, id == IDOK ? 1 : 0);
      } else if (id == IDC_CC_FORMATS) {
        SyncFormatsCheckBox(dialog, true);
      } else if (const OptionBox* box = BoxOf(id); box != nullptr) {
        BYTE& option = clearCutDialog.working[box->part];
        option = option != 0 ? 0 : 1;
        CheckDlgButton(dialog, id, option);
        // Relies on the enumeration placing the format parts from CC_FONT on, after formulas,
        // values and text. A new part that is not a format belongs before CC_FONT.
        if (box->part >= CC_FONT) SyncFormatsCheckBox(dialog, false);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Returns 1 only when the dialog was confirmed with at least one part chosen. Cancelling, or a
// dialog that could not open, leaves the options as they were.
int RunClearCutOptionsDialog(HWND parent, BYTE* options) {
  if (options == nullptr) return 0;
  std::memcpy(clearCutDialog.working, options, CC_COUNT);
  KeepCurrentTable keep;
  const HWND focus = GetFocus();
  const int result = DUNZADIALOGBOX(GetSuiteDialogInstance(), IDD_CLEAR_CUT_OPTIONS, parent, PREFERENCESDLGPROC);
  if (focus != 0 && IsWindow(focus)) SetFocus(focus);  // the sheet keeps the keyboard
  if (result != 1) return 0;
  // The choices are kept even when every box is off; the result is then 0, as there is nothing to
  // clear.
  std::memcpy(options, clearCutDialog.working, CC_COUNT);
  for (int i = 0; i < CC_COUNT; ++i) {
    if (options[i] != 0) return 1;
  }
  return 0;
}

// ---- the commands ------------------------------------------------------------------------------

void UndoCommand() {
  TableRecord* t = T();
  if (t != nullptr) UndoLastStep(t->gridWindow);
}

void InsertCommand() {
  ShowStatusText(IDS_STATUS_INSERTING);
  WaitCursor wait;
  InsertRowsOrColumns();
}

void DeleteCommand() { DeleteRowsOrColumns(); }

void ClearCommand() {
  TableRecord* t = T();
  if (t == nullptr) return;
  if (NothingToCopy(t)) {
    MessageBeep(0);
    return;
  }
  // The settings array is passed itself, so the confirmed choices come up again the next time.
  if (RunClearCutOptionsDialog(t->tableWindow, engineSettings.clearCutOptions.remove) == 0) return;
  if (T() != nullptr) ClearSelection();
}

// Refuses only a selection of whole columns; with a cell selection the heights of the rows it
// spans are changed.
void RowHeightCommand() {
  const TableRecord* t = T();
  if (t == nullptr) return;
  if (t->selectionKind == SEL_COLUMNS) {
    MessageBeep(0);
    return;
  }
  ChangeRowHeights(-1);
}

// The counterpart of RowHeightCommand: whole rows are refused, while cells stand for the columns
// they span.
void ColumnWidthCommand() {
  const TableRecord* t = T();
  if (t == nullptr) return;
  if (t->selectionKind == SEL_ROWS) {
    MessageBeep(0);
    return;
  }
  ChangeColumnWidths(-1);
}

void BestFitCommand() {
  ShowStatusText(IDS_STATUS_BEST_FIT);
  BestFitSelection();
}
