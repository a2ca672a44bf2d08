// Sort and sorted insert (sort.h).
#include "sheetui/sort.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/formularecord.h"
#include "core/guards.h"
#include "core/helpers.h"
#include "core/lifecycle.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "core/view.h"
#include "formula/refadjust.h"
#include "platform/host/dialogs.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"
#include "render/geometry.h"
#include "sheetui/entry.h"
#include "sheetui/undo.h"

// Both commands take the same path: seed the key cell from the cursor, run a modal dialog on a
// working copy of the choices, narrow the selection to the used cells, change the table, then
// recalculate and repaint. The choices live in one shared record, so the rows-or-columns choice
// confirmed in one command is the starting choice of the other. A small line abstraction lets the
// same code serve rows and columns. Sorting works out the whole order from copied keys before it
// moves a cell; inserting parses the item and finds its place before it opens a line, and a guard
// object removes that line again if the store fails.
SortState sorting;

void ResetSortState() { sorting = SortState{}; }

namespace {

constexpr std::int16_t kLastColumn = 256, kLastRow = 16384;

// Reads the current table anew at each call, and does not check for null: a table must be current
// before anything here runs.
TableRecord* T() { return tables.currentTable; }

void ShowBadKey(HWND owner) { MessageBox(owner, GetSuiteString(IDS_BAD_KEY_CELL), GetSuiteString(4000), MB_OK | MB_ICONSTOP); }

// A key as the comparison sees it.
struct Key {
  // The defaults form the empty text key, which ranks below other texts and below numbers.
  bool isText = true;
  double number = 0;
  std::string text;
};

// A result of 0 from GetCellResult means the pointer leads to a double; otherwise it leads to
// text, or is null for a cell without value. Text is copied into the key, so the key stays valid
// while cells are exchanged later.
Key ReadKey(std::int16_t column, std::int16_t row) {
  const void* result = nullptr;
  Key key;
  if (GetCellResult(column, row, &result) == 0) {
    key.isText = false;
    key.number = *static_cast<const double*>(result);
  } else {
    key.text = result != nullptr ? static_cast<const char*>(result) : "";
  }
  return key;
}

// Returns exactly -1, 0 or 1, so callers can reverse the order by multiplying with -1. Case is
// ignored between texts: "Apple" and "APPLE" are equal keys. The mixed case must be settled before
// the numeric comparison, since a text key's number is only its default 0.
int CompareKeys(const Key& a, const Key& b) {
  if (a.isText && b.isText) {
    const int c = lstrcmpi(a.text.c_str(), b.text.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (a.isText != b.isText) return a.isText ? -1 : 1;
  return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

// The key cell of line `line`: (keyColumn, line) for rows, (line, keyRow) for columns.
struct Lines {
  bool byColumns;
  std::int16_t key;          // the key column (rows) or key row (columns)
  std::int16_t first, last;  // the lines
  std::int16_t across0, across1;  // the cells of each line
  std::int16_t Column(int line, int across) const { return static_cast<std::int16_t>(byColumns ? line : across); }
  std::int16_t Row(int line, int across) const { return static_cast<std::int16_t>(byColumns ? across : line); }
  Key KeyOf(int line) const { return byColumns ? ReadKey(static_cast<std::int16_t>(line), key) : ReadKey(key, static_cast<std::int16_t>(line)); }
};

// The lines of a range for the key cell; false when the key cell is no reference or is not inside
// the range across the lines.
bool MakeLines(const CellRange& range, const SortParams& params, Lines* lines) {
  // Only the coordinate that picks the key is checked. For rows of B2:D10 the key cell C50 is
  // accepted, because column 3 lies within 2 to 4 and its row is not looked at.
  std::int16_t column = 0, row = 0;
  if (ParseCellRef(params.keyCell, &column, &row) == 0) return false;
  lines->byColumns = params.byColumns != 0;
  if (lines->byColumns) {
    if (row < range.top || row > range.bottom) return false;
    *lines = Lines{true, row, range.left, range.right, range.top, range.bottom};
  } else {
    if (column < range.left || column > range.right) return false;
    *lines = Lines{false, column, range.top, range.bottom, range.left, range.right};
  }
  return true;
}

// Exchanges only the cells from across0 to across1; the parts of the two lines outside the range
// stay where they are. A cell that fails does not stop the remaining ones.
bool SwapLines(const Lines& lines, int a, int b, bool withFormats) {
  bool ok = true;
  for (int across = lines.across0; across <= lines.across1; ++across) {
    if (SwapCells(lines.Column(a, across), lines.Row(a, across), lines.Column(b, across), lines.Row(b, across),
                  withFormats) == 0) {
      ok = false;
    }
  }
  return ok;
}

// The sum is made as int and clamped to 1..256: last used column 0 gives 1, 4 gives 5, and 256
// stays 256.
std::int16_t LastUsedColumnPlusOne() {
  return static_cast<std::int16_t>(std::clamp(T()->lastUsedColumn + 1, 1, static_cast<int>(kLastColumn)));
}

// Matters for selection kinds that SelectionToUsedRange leaves alone, where the range is still the
// raw selection; the kinds it handles are already capped. Left and top are not moved, so a
// selection beyond the used area comes out with bottom above top.
void CapToUsed(CellRange* range) {
  range->right = std::min(range->right, LastUsedColumnPlusOne());
  range->bottom = std::min(range->bottom, GetLastUsedRow());
}

// ---- Dialogs --------------------------------------------------------------------------------------

constexpr int IDC_ROWS = 101, IDC_COLUMNS = 102, IDC_KEY = 103, IDC_ASCENDING = 104, IDC_DESCENDING = 105,
              IDC_FORMATS = 106, IDC_REFERENCES = 109, IDC_ITEM = 201;

// The property set in WM_INITDIALOG has to be removed while the window still exists, so both ways
// of closing a dialog go through here.
void EndWithHelp(HWND dialog, int result) {
  RemoveProp(dialog, "QMXHelpID");
  EndDialog(dialog, result);
}

// Reads the key cell (19 characters): true when it is a reference; else message 4012 and the
// field selected again.
bool ReadKeyCell(HWND dialog) {
  GetDlgItemText(dialog, IDC_KEY, sorting.working.keyCell, KEY_CELL_SIZE);
  std::int16_t column = 0, row = 0;
  if (ParseCellRef(sorting.working.keyCell, &column, &row) != 0) return true;
  ShowBadKey(dialog);
  HWND edit = GetDlgItem(dialog, IDC_KEY);
  SetFocus(edit);
  // Start 0 and end 20 are packed into lParam, the 16-bit form of this message. The field holds at
  // most 19 characters, so 20 covers all of it.
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 20));
  return false;
}

bool FieldEmpty(HWND dialog, int id) { return GetWindowTextLength(GetDlgItem(dialog, id)) == 0; }

// An inserted row or column that is deleted again unless kept.
struct InsertedLine {
  // Construct it only after the line has been inserted and the references shifted by +1, since the
  // destructor undoes both.
  bool byColumns;
  std::int16_t line;
  bool kept = false;
  InsertedLine(bool columns, std::int16_t at) : byColumns(columns), line(at) {}
  InsertedLine(const InsertedLine&) = delete;
  InsertedLine& operator=(const InsertedLine&) = delete;
  ~InsertedLine() {
    if (kept) return;
    if (byColumns) {
      DeleteColumns(line, line);
    } else {
      DeleteRows(line, line);
    }
    // Takes back the +1 shift made after the insertion, along the same axis (0 columns, 1 rows).
    AdjustFormulaRefs(line, byColumns ? 0 : 1, -1);
  }
};

}  // namespace

void SortTableCommand(TableRecord* t) {
  const CellRange& s = t->selection;
  // Only a cell selection is refused for its size; a single selected row or column goes on to the
  // dialog.
  if (t->selectionKind == SEL_CELLS && s.left == s.right && s.top == s.bottom) {
    MessageBeep(0);
    return;
  }
  SortSelection(t->tableWindow, t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, &t->selection,
                t->selectionKind);
}

void InsertItemTableCommand(TableRecord* t) {
  InsertItemCommand(t->tableWindow, t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, &t->selection,
                    t->selectionKind);
}

// Choices are written to the working record as they are clicked. Cancel needs no undoing, because
// RunSortDialog copies that record back only after OK.
BOOL SORTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SortParams& p = sorting.working;
  if (message == WM_INITDIALOG) {
    SetProp(dialog, "QMXHelpID", HID_SORT_DIALOG);
    SendDlgItemMessage(dialog, IDC_KEY, EM_LIMITTEXT, KEY_CELL_SIZE - 1, 0);
    SetDlgItemText(dialog, IDC_KEY, p.keyCell);
    CheckRadioButton(dialog, IDC_ROWS, IDC_COLUMNS, p.byColumns != 0 ? IDC_COLUMNS : IDC_ROWS);
    CheckRadioButton(dialog, IDC_ASCENDING, IDC_DESCENDING, p.descending != 0 ? IDC_DESCENDING : IDC_ASCENDING);
    CheckDlgButton(dialog, IDC_REFERENCES, p.adjustReferences != 0 ? 1 : 0);
    CheckDlgButton(dialog, IDC_FORMATS, p.withFormats != 0 ? 1 : 0);
    EnableWindow(GetDlgItem(dialog, IDOK), p.keyCell[0] != 0);
    SetFocus(GetDlgItem(dialog, IDC_KEY));
    // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move the
    // focus to its own default control.
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  // The whole wParam is compared with control ids because in the 16-bit message layout the
  // notification code travels in the high word of lParam.
  switch (wParam) {
    case IDC_ROWS:
    case IDC_COLUMNS: p.byColumns = wParam == IDC_COLUMNS ? 1 : 0; return TRUE;
    case IDC_ASCENDING:
    case IDC_DESCENDING: p.descending = wParam == IDC_DESCENDING ? 1 : 0; return TRUE;
    case IDC_REFERENCES: p.adjustReferences = IsDlgButtonChecked(dialog, IDC_REFERENCES) != 0 ? 1 : 0; return TRUE;
    case IDC_FORMATS: p.withFormats = IsDlgButtonChecked(dialog, IDC_FORMATS) != 0 ? 1 : 0; return TRUE;
    case IDC_KEY:
      if (HIWORD(lParam) == EN_CHANGE) EnableWindow(GetDlgItem(dialog, IDOK), !FieldEmpty(dialog, IDC_KEY));
      return TRUE;
    case IDOK:
      // With an unreadable key cell the dialog stays open and the user can correct the field.
      if (ReadKeyCell(dialog)) EndWithHelp(dialog, 1);
      return TRUE;
    case IDCANCEL: EndWithHelp(dialog, 0); return TRUE;
    default: return FALSE;
  }
}

BOOL INSERTITEMDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SortParams& p = sorting.working;
  if (message == WM_INITDIALOG) {
    SetProp(dialog, "QMXHelpID", HID_INSERT_ITEM_DIALOG);
    SendDlgItemMessage(dialog, IDC_KEY, EM_LIMITTEXT, KEY_CELL_SIZE - 1, 0);
    SendDlgItemMessage(dialog, IDC_ITEM, EM_LIMITTEXT, ITEM_TEXT_MAX, 0);
    SetDlgItemText(dialog, IDC_KEY, p.keyCell);
    CheckRadioButton(dialog, IDC_ROWS, IDC_COLUMNS, p.byColumns != 0 ? IDC_COLUMNS : IDC_ROWS);
    // OK starts disabled since the item field opens empty; the EN_CHANGE branch enables it once
    // both fields hold at least one character.
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    SetFocus(GetDlgItem(dialog, IDC_ITEM));
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (wParam) {
    case IDC_ROWS:
    case IDC_COLUMNS: p.byColumns = wParam == IDC_COLUMNS ? 1 : 0; return TRUE;
    case IDC_KEY:
    case IDC_ITEM:
      if (HIWORD(lParam) == EN_CHANGE) {
        EnableWindow(GetDlgItem(dialog, IDOK), !FieldEmpty(dialog, IDC_KEY) && !FieldEmpty(dialog, IDC_ITEM));
      }
      return TRUE;
    case IDOK:
      if (ReadKeyCell(dialog)) {
        // Reached only after the key cell has been accepted. The size counts the NUL, so the full
        // 250 characters fit.
        GetDlgItemText(dialog, IDC_ITEM, sorting.itemText, ITEM_TEXT_MAX + 1);
        EndWithHelp(dialog, 1);
      }
      return TRUE;
    case IDCANCEL: EndWithHelp(dialog, 0); return TRUE;
    default: return FALSE;
  }
}

int RunSortDialog(HWND owner, SortParams* params) {
  sorting.working = *params;
  // Anything but 1, a dialog that could not be opened included, leaves the caller's record
  // untouched.
  if (DUNZADIALOGBOX(GetSuiteDialogInstance(), 56, owner, SORTDLGPROC) != 1) return 0;
  *params = sorting.working;
  return 1;
}

// The caller's buffer must hold ITEM_TEXT_MAX + 1 characters; it is written only after OK.
int RunInsertItemDialog(HWND owner, SortParams* params, char* itemText) {
  sorting.working = *params;
  sorting.itemText[0] = 0;
  if (DUNZADIALOGBOX(GetSuiteDialogInstance(), 59, owner, INSERTITEMDLGPROC) != 1) return 0;
  *params = sorting.working;
  lstrcpyn(itemText, sorting.itemText, ITEM_TEXT_MAX + 1);
  return 1;
}

// Example with last used column 4 and last used row 6: selected rows 3 to 8 become columns 1 to 5,
// rows 3 to 6. The one extra column is kept in each case, up to the sheet's limit.
void SelectionToUsedRange(CellRange* range, const CellRange* s, std::int16_t kind) {
  const std::int16_t right = LastUsedColumnPlusOne(), bottom = GetLastUsedRow();
  switch (kind) {
    case SEL_ROWS: *range = CellRange{1, s->top, right, std::min(s->bottom, bottom)}; break;
    case SEL_COLUMNS: *range = CellRange{s->left, 1, std::min(s->right, right), bottom}; break;
    case SEL_CELLS:
      if (s->left == s->right && s->top == s->bottom) {
        *range = CellRange{1, 1, right, bottom};
      } else {
        *range = CellRange{s->left, s->top, std::min(s->right, right), std::min(s->bottom, bottom)};
      }
      break;
    default: break;
  }
}

int SortRange(HWND owner, const CellRange* range, const SortParams* params) {
  Lines lines{};
  if (!MakeLines(*range, *params, &lines)) {
    ShowBadKey(owner);
    return 0;
  }
  const int sign = params->descending != 0 ? -1 : 1;
  const int n = lines.last - lines.first + 1;
  // Also covers a range whose end was capped to before its start, which would otherwise give a
  // negative size for the vectors below.
  if (n <= 1) return 1;
  // The order is found on the keys once, then applied by moving each line to its place: at most
  // n - 1 exchanges, whatever the keys.
  std::vector<Key> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (int line = lines.first; line <= lines.last; ++line) keys.push_back(lines.KeyOf(line));
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  // The sign is applied to the comparison instead of reversing the finished order, so equal keys
  // keep their order in a descending sort too.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return CompareKeys(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]) * sign < 0;
  });
  // at[p] is the original line now standing at position p, and where[i] is the position of
  // original line i. Each is the inverse of the other and both must be updated with every
  // exchange.
  std::vector<int> at(static_cast<std::size_t>(n)), where(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) at[static_cast<std::size_t>(i)] = where[static_cast<std::size_t>(i)] = i;
  const bool withFormats = params->withFormats != 0;
  for (int p = 0; p < n; ++p) {
    const int wanted = order[static_cast<std::size_t>(p)];
    const int q = where[static_cast<std::size_t>(wanted)];
    if (q == p) continue;
    SwapLines(lines, lines.first + p, lines.first + q, withFormats);
    const int displaced = at[static_cast<std::size_t>(p)];
    at[static_cast<std::size_t>(q)] = displaced;
    where[static_cast<std::size_t>(displaced)] = q;
    at[static_cast<std::size_t>(p)] = wanted;
    where[static_cast<std::size_t>(wanted)] = p;
  }
  if (params->adjustReferences != 0) {
    for (int p = 0; p < n; ++p) {
      // The net move, counted after all exchanges because a line may have been displaced several
      // times on its way. In the order 2, 0, 1 the moves are -2, +1 and +1.
      const int moved = p - order[static_cast<std::size_t>(p)];
      if (moved == 0) continue;
      for (int across = lines.across0; across <= lines.across1; ++across) {
        ShiftCellFormulaRefs(lines.Column(lines.first + p, across), lines.Row(lines.first + p, across),
                             lines.byColumns ? 0 : 1, moved);
      }
    }
  }
  return 1;
}

void SortSelection(HWND owner, HWND gridWindow, std::int16_t cursorColumn, std::int16_t cursorRow,
                   CellRange* visibleRange, CellRange* selection, std::int16_t selectionKind) {
  SortParams& params = sorting.sortParams;
  // Overwrites the key cell of the previous command, so the dialog proposes the cursor's row or
  // column.
  FormatCellRef(params.keyCell, cursorColumn, cursorRow);
  if (RunSortDialog(owner, &params) != 1) return;
  // Starts as a copy because SelectionToUsedRange writes nothing for kinds it does not know.
  CellRange range = *selection;
  SelectionToUsedRange(&range, selection, selectionKind);
  CapToUsed(&range);
  // A single line in the sorting direction has nothing to exchange, so the undo step and the
  // screen are left alone.
  if ((range.left == range.right && params.byColumns != 0) || (range.top == range.bottom && params.byColumns == 0)) {
    return;
  }
  WaitCursor wait;
  ShowStatusText(IDS_SORTING);
  DiscardUndo();
  if (SortRange(tables.activeTableWindow != 0 ? tables.activeTableWindow : owner, &range, &params) != 0) {
    if (gridWindow != 0) InvalidateRect(gridWindow, nullptr, TRUE);
    RecalcAndRedraw(gridWindow, cursorColumn, cursorRow, visibleRange, selection);
    T()->dataChanged = 1;
  }
  ShowStatusText(134);
}

int InsertSortedItem(const CellRange* range, const SortParams* params, const char* itemText) {
  Lines lines{};
  if (!MakeLines(*range, *params, &lines)) {
    ShowBadKey(tables.activeTableWindow);
    return 0;
  }
  // The value first: an item that gives nothing to store inserts nothing.
  std::uint8_t record[MAX_FORMULA_RECORD] = {};
  double number = 0;
  // Parsing comes before any change to the table, so refused input leaves the undo step and the
  // cells as they were.
  const LONG parsed = ParseCellEntry(itemText, record, &number, 1);
  Key item;
  BYTE kind = VALUE_TEXT;
  switch (LOWORD(parsed)) {
    case PARSED_NUMBER: kind = VALUE_NUMBER; item.isText = false; item.number = number; break;
    // The text stays empty, so the formula ranks as an empty key whatever its result will be: in
    // an ascending range it lands after the empty keys and before the first other one.
    case PARSED_FORMULA: kind = VALUE_FORMULA; item.isText = true; break;  // below every number
    case PARSED_TEXT: item.text = itemText; break;
    default: return 0;  // a formula that does not compile
  }
  // The existing order: the first pair of neighbours that differ.
  int order = 1;
  // Keys 9, 9, 7 skip the equal pair and find 9 above 7, so the range counts as descending. With
  // one line, or all keys equal, it counts as ascending.
  for (int line = lines.first; line < lines.last; ++line) {
    const int c = CompareKeys(lines.KeyOf(line), lines.KeyOf(line + 1));
    if (c != 0) {
      order = c < 0 ? 1 : -1;
      break;
    }
  }
  int place = lines.last + 1;
  // Stops at the first line that must come after the item, so the item follows keys equal to it.
  // With 10, 20, 30 in rows 2 to 4, item 20 gets row 4; item 40 finds none and gets row 5, just
  // below the range.
  for (int line = lines.first; line <= lines.last; ++line) {
    if (CompareKeys(item, lines.KeyOf(line)) * order < 0) {
      place = line;
      break;
    }
  }
  const int limit = lines.byColumns ? kLastColumn : kLastRow;
  // The place may be one past the sheet's last line, 257 or 16385. This is tested before
  // DiscardUndo, so a full table keeps its undo step.
  if (place > limit) return 0;
  DiscardUndo();
  const auto at = static_cast<std::int16_t>(place);
  if ((lines.byColumns ? InsertColumns(at, 1) : InsertRows(at, 1)) == 0) return 0;
  AdjustFormulaRefs(place, lines.byColumns ? 0 : 1, 1);
  // From here a store that fails, or a Throw on the way to its recovery point, takes the line out
  // again so that the table is as it was.
  InsertedLine inserted{lines.byColumns, at};
  // Formats come from the line before the new one. At the front of the range the old first line is
  // used instead, which the insertion has pushed to place + 1.
  const auto neighbour = static_cast<std::int16_t>(place == lines.first ? place + 1 : place - 1);
  if (lines.byColumns) {
    CopyColumnFormats(neighbour, at);
  } else {
    CopyRowFormats(neighbour, at);
  }
  // The key coordinate is still valid after the insertion, because lines shift only along the
  // other axis.
  const std::int16_t column = lines.byColumns ? at : lines.key, row = lines.byColumns ? lines.key : at;
  const void* data = kind == VALUE_NUMBER ? static_cast<const void*>(&number)
                                          : (kind == VALUE_FORMULA ? static_cast<const void*>(record) : itemText);
  // Returning here runs the destructor of `inserted`, which takes the line out again.
  if (SetCellValue(column, row, kind, data) == 0) return 0;
  inserted.kept = true;
  return place;
}

void InsertItemCommand(HWND owner, HWND gridWindow, std::int16_t cursorColumn, std::int16_t cursorRow,
                       CellRange* visibleRange, CellRange* selection, std::int16_t selectionKind) {
  TableRecord* t = T();
  SortParams& params = sorting.sortParams;
  FormatCellRef(params.keyCell, cursorColumn, cursorRow);
  char item[ITEM_TEXT_MAX + 1] = "";
  // On cancel nothing has changed except the remembered key cell.
  if (RunInsertItemDialog(owner, &params, item) != 1) return;
  WaitCursor wait;
  ShowStatusText(IDS_INSERTING_ITEM);
  CellRange range = *selection;
  SelectionToUsedRange(&range, selection, selectionKind);
  const int place = InsertSortedItem(&range, &params, item);
  if (place != 0) {
    // The screen follows the table from the insertion point.
    if (gridWindow != 0) {
      if (params.byColumns != 0) {
        InvalidateAllColumns(gridWindow);
      } else {
        InvalidateRowsFrom(gridWindow, static_cast<std::int16_t>(place), visibleRange->top);
      }
    }
    // Posted rather than sent, so the links are updated only after this command has returned to
    // the message loop.
    if (t->linksNeedUpdate != 0) PostMessage(t->tableWindow, TWM_UPDATE_LINKS, 0, 0);
    // A larger selection grows by one line to keep covering the lines it had: rows 2 to 5 become 2
    // to 6. A single cell is not stretched.
    const bool single = selection->left == selection->right && selection->top == selection->bottom;
    if (!single) {
      if (params.byColumns != 0 && selection->right < kLastColumn) ++selection->right;
      if (params.byColumns == 0 && selection->bottom < kLastRow) ++selection->bottom;
    }
    if (params.byColumns != 0) {
      GotoCell(static_cast<std::int16_t>(place), cursorRow);
    } else {
      GotoCell(cursorColumn, static_cast<std::int16_t>(place));
    }
    // Takes the cursor from the table, because GotoCell has just moved it and the arguments still
    // hold the old position.
    RecalcAndRedraw(gridWindow, t->cursorColumn, t->cursorRow, visibleRange, selection);
    t->dataChanged = 1;
  }
  ShowStatusText(134);
}
