// Find, replace and go to.
#include "sheetui/find.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/cells.h"
#include "core/guards.h"
#include "core/helpers.h"
#include "core/lifecycle.h"
#include "core/limits.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "formula/evaluator.h"
#include "formula/formulatext.h"
#include "platform/host/dialogs.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "sheetui/clipcmds.h"
#include "sheetui/entry.h"
#include "sheetui/keys.h"
#include "sheetui/undo.h"

// Searches the current table cell by cell for a text, replaces matches with or without
// confirmation, and moves the cursor to a cell given by reference. The commands at the end take
// their input from modal dialogs and hand it to FindNextMatch, ReplaceInCell and GoToCell. A
// replace run waits for its modeless confirmation dialog by pumping messages, so its table can be
// closed meanwhile. findState carries the run's window, the button pressed and the cancel flag
// between that loop, the dialog procedure and CloseReplaceConfirm, and after each such wait the
// run must look its table up again.
FindState findState;

void ResetFindState() {
  // The dialog is destroyed before the state is overwritten, since the handle kept there is what
  // later code would need to close it.
  if (findState.replaceConfirmDialog != 0 && IsWindow(findState.replaceConfirmDialog)) {
    DestroyWindow(findState.replaceConfirmDialog);
  }
  findState = FindState{};
}

namespace {

constexpr char kHelpProperty[] = "QMXHelpID";

TableRecord* T() { return tables.currentTable; }

// A bounded copy: at most size - 1 characters and the NUL.
void CopyText(char* destination, const char* source, std::size_t size) {
  // The size must be at least 1: size - 1 is unsigned and would wrap at 0.
  const std::size_t n = std::min(std::strlen(source), size - 1);
  std::memcpy(destination, source, n);
  destination[n] = '\0';
}

void Lower(std::string* text) {
  // The cast to unsigned char keeps characters from 128 up from reaching the conversion as
  // negative numbers. The text keeps its length, which ReplaceInCell relies on.
  for (char& c : *text) c = static_cast<char>(AnsiLowerChar(static_cast<unsigned char>(c)));
}

// The view's first line (row or column) for a cell at `cell`, given the view's first and last
// visible lines: unchanged while first <= cell < last (a cell on the last, partly shown line is
// not in view); else the cell's own line, held back so that the view does not run past the
// sheet's last line `end` (16384 or 256): while the line before it still leaves every line to
// the end wholly in the `area` (the extent of `size` over lines from..end) the view starts one
// earlier. A view that already reaches past the end does not move on.
int FirstLineFor(int cell, int first, int last, int end, std::int32_t area,
                 std::int32_t (*size)(std::int16_t, std::int16_t)) {
  if (first <= cell && cell < last) return first;
  // Near the sheet's end the view is filled from behind. With end 256, columns 10 wide and an area
  // of 55, a cell in column 256 gives 252: columns 252 to 256 take 50, and one more would take 60.
  int top = std::max(cell, 1);
  if (last > end && top > first) return first;
  while (top > 1 && size(static_cast<std::int16_t>(top - 1), static_cast<std::int16_t>(end)) <= area) --top;
  return top;
}

// The cursor goes to a found (or named) cell: one out of view becomes the view's first row and
// first column. 0 when an edited entry could not be committed (nothing moved).
int GoToCell(std::int16_t column, std::int16_t row) {
  // Taken before the cursor moves, so that "in view" is judged by what the user saw, whatever the
  // move does to the view.
  const CellRange before = T()->visibleRange;
  if (MoveCursorToCell(column, row) == 0) return 0;
  // The table is read again after the move, and the headings are taken off the cell area because
  // they cover part of it.
  const TableRecord* t = T();
  const int top = FirstLineFor(row, before.top, before.bottom, MAX_ROWS, t->cellAreaBottom - HeadingHeight(),
                               SumRowHeights);
  const int left = FirstLineFor(column, before.left, before.right, MAX_COLUMNS, t->cellAreaRight - HeadingWidth(),
                                SumColumnWidths);
  ScrollViewTo(static_cast<std::int16_t>(left), static_cast<std::int16_t>(top));
  return 1;
}

// Where the find text occurs in the search text (by the settings' case rule), or npos.
std::size_t FindOccurrence(const char* searchText, const SearchSettings& settings) {
  // Both texts are lowered as copies, so the position found also holds in the caller's original
  // text. An empty find text would be found at 0; MatchSearchText turns it away beforehand.
  std::string text = searchText, find = settings.findText;
  if (settings.matchCase == 0) {
    Lower(&text);
    Lower(&find);
  }
  return text.find(find);
}

}  // namespace

// ---- search texts and the scan -----------------------------------------------------------------

void GetSearchText(std::int16_t column, std::int16_t row, BYTE lookIn, char* buffer) {
  // The buffer must hold SEARCH_BUFFER_SIZE bytes, and an empty result means the cell is no
  // candidate. A formula cell showing 2 gives its source for lookIn 0, "2" for lookIn 1 and
  // nothing for lookIn 2, which takes only typed texts and numbers.
  buffer[0] = '\0';
  CellView view{};
  if (GetCellView(column, row, &view) == 0 || view.value == nullptr) return;
  const BYTE kind = view.value[0];
  if (kind == VALUE_FORMULA && lookIn == 0) {
    char source[FORMULA_SOURCE_SIZE];
    RenderFormulaSource(column, row, source, sizeof source);
    CopyText(buffer, source, SEARCH_BUFFER_SIZE);
    return;
  }
  const bool wanted = (kind == VALUE_FORMULA && lookIn == 1) || ((kind == VALUE_TEXT || kind == VALUE_NUMBER) && lookIn == 2);
  if (!wanted) return;
  char shown[DISPLAY_TEXT_SIZE];
  BYTE isText = 0;
  CopyText(buffer, FormatCellDisplayText(&view, shown, sizeof shown, &isText, false), SEARCH_BUFFER_SIZE);
}

bool MatchSearchText(const char* searchText, const SearchSettings& settings) {
  // An empty cell or an empty find text never matches, not even as a whole-cell comparison of two
  // empty strings.
  if (searchText[0] == '\0' || settings.findText[0] == '\0') return false;
  // With "cat" to find, "concat" matches as a part but not as a whole cell.
  if (settings.wholeCell != 0) {
    std::string text = searchText, find = settings.findText;
    if (settings.matchCase == 0) {
      Lower(&text);
      Lower(&find);
    }
    return text == find;
  }
  return FindOccurrence(searchText, settings) != std::string::npos;
}

// Scans from the cell after the given position to the end of the range, or back to cell 1,1,
// without wrapping round. The given cell itself is not tested, and column and row change only when
// a match is found.
int FindNextMatch(std::int16_t* column, std::int16_t* row, std::int16_t lastColumn, std::int16_t lastRow,
                  const SearchSettings& settings, bool forward) {
  const bool byRows = settings.byRows != 0;
  // The outer loop runs over rows when searching by rows, else over columns; the inner loop runs
  // along each of them.
  const int outerBound = byRows ? lastRow : lastColumn, innerBound = byRows ? lastColumn : lastRow;
  int outer = byRows ? *row : *column, inner = byRows ? *column : *row;
  char text[SEARCH_BUFFER_SIZE];
  auto test = [&](int o, int i) {
    const auto c = static_cast<std::int16_t>(byRows ? i : o), r = static_cast<std::int16_t>(byRows ? o : i);
    GetSearchText(c, r, settings.lookIn, text);
    if (!MatchSearchText(text, settings)) return false;
    *column = c;
    *row = r;
    return true;
  };
  if (forward) {
    // Only the first line starts next to the given position. By rows from column 3 of row 2 with 5
    // columns, columns 4 and 5 are tested, then inner becomes 0 and row 3 starts at column 1.
    for (int o = outer; o <= outerBound; ++o, inner = 0) {
      for (int i = inner + 1; i <= innerBound; ++i) {
        if (test(o, i)) return 1;
      }
    }
  } else {
    // The mirror case: after the first line inner is set one past the bound, so each further line
    // starts at its last cell.
    for (int o = outer; o >= 1; --o, inner = innerBound + 1) {
      for (int i = inner - 1; i >= 1; --i) {
        if (test(o, i)) return 1;
      }
    }
  }
  return 0;
}

// ---- replacing ---------------------------------------------------------------------------------

int ReplaceInCell(std::int16_t column, std::int16_t row, const SearchSettings& settings, BYTE undoKind) {
  // Gives 1 when the cell was changed or holds no match, and 0 when the new content was refused.
  // The text is read with the same lookIn as the scan, so the position found belongs to the text
  // the match was made on.
  TableRecord* t = T();
  char text[SEARCH_BUFFER_SIZE];
  GetSearchText(column, row, settings.lookIn, text);
  const std::size_t at = FindOccurrence(text, settings);
  if (at == std::string::npos) return 1;
  std::string rebuilt;
  if (settings.replaceWholeCell != 0) {
    rebuilt = settings.replaceText;
  } else {
    // Only the first occurrence is exchanged: "cat scatter" with "dog" for "cat" becomes "dog
    // scatter".
    rebuilt.assign(text, at);
    rebuilt += settings.replaceText;
    rebuilt += text + at + std::strlen(settings.findText);
  }
  if (rebuilt.size() > REPLACED_TEXT_LIMIT) rebuilt.resize(REPLACED_TEXT_LIMIT);
  std::int16_t length = 0;
  BYTE value[MAX_FORMULA_RECORD + 16];
  BYTE formatId = 0;
  // The rebuilt text is parsed anew like an entry, so a replacement can turn a text into a number
  // or a formula.
  const BYTE kind = MakeEntryValue(rebuilt.c_str(), &length, value, &formatId);
  if (kind == VALUE_EMPTY) return 0;
  const CellRange cell{column, row, column, row};
  // The undo step comes after the parsing, so a text refused there leaves none behind.
  SaveUndoSnapshot(&cell, undoKind, SEL_CELLS);
  // The cell keeps its format: the typed form's number format is not applied.
  if (SetCellValue(column, row, kind, kind == VALUE_TEXT ? static_cast<const void*>(rebuilt.c_str()) : value) == 0) {
    return 0;
  }
  // Only this cell is evaluated here; ReplaceCommand recalculates the table once, after the whole
  // run.
  if (kind == VALUE_FORMULA) EvaluateFormulaCell(column, row);
  t->dataChanged = 1;
  if (t->gridWindow != 0) InvalidateRect(t->gridWindow, nullptr, FALSE);
  return 1;
}

namespace {

// The position before the cell in the scan order, so that the cell is the first candidate.
void StepBack(std::int16_t* column, std::int16_t* row, const SearchSettings& s, bool forward) {
  // Going forward by rows from column 3 the position becomes column 2, and the scan begins at 3.
  // In column 1 it becomes 0, which the scan accepts as a start.
  std::int16_t* inner = s.byRows != 0 ? column : row;
  *inner = static_cast<std::int16_t>(*inner + (forward ? -1 : 1));
}

// One column beyond lastUsedColumn, held to the sheet's 256 columns: 12 gives 13 and 256 stays
// 256.
std::int16_t LastColumn() { return static_cast<std::int16_t>(std::min(T()->lastUsedColumn + 1, 256)); }

// The run's table again after a wait: false when it was closed or left meanwhile.
bool RunTableAlive() {
  // Pumping messages can make another table current or destroy the run's own, so T() may be used
  // after a wait only when this has returned true.
  if (findState.runCancelled || findState.runTableWindow == 0 || !IsWindow(findState.runTableWindow)) return false;
  RestoreCurrentTable(findState.runTableWindow);
  return T() != nullptr;
}

void EndConfirm() {
  const HWND dialog = findState.replaceConfirmDialog;
  // The handle is cleared before the window is destroyed, so code that runs during the destruction
  // finds no dialog to close a second time.
  findState.replaceConfirmDialog = 0;
  if (dialog != 0 && IsWindow(dialog)) {
    RemoveProp(dialog, kHelpProperty);
    DestroyWindow(dialog);
  }
}

// The run's state for its duration: however the run ends, its dialog goes and no run is left.
class ReplaceRun {
 public:
  // A nonzero runTableWindow marks a run in progress, which CloseReplaceConfirm tests. The
  // destructor clears it on each way out of RunReplace, the early returns included.
  explicit ReplaceRun(HWND tableWindow) {
    findState.runTableWindow = tableWindow;
    findState.runCancelled = false;
  }
  ~ReplaceRun() {
    EndConfirm();
    findState.runTableWindow = 0;
  }
  // A copy would end the run a second time from its own destructor.
  ReplaceRun(const ReplaceRun&) = delete;
  ReplaceRun& operator=(const ReplaceRun&) = delete;
};

// Leaves the table in editing state with the focus in the entry line. The flag also stops the
// closing cursor move of RunReplace.
void FailReplacement(TableRecord* t) {
  if (t->entryLine != 0) SetFocus(t->entryLine);
  t->editing = 1;
}

}  // namespace

// Finds a match, obtains a choice for it, acts and goes on from that cell. Without a dialog the
// choice is always Replace: IDOK then ends after one replacement, while IDC_REPLACE_ALL goes on to
// the last match. Gives 0 when a replacement was refused or the table went away, else 1.
int RunReplace(const SearchSettings& settings, int dialogResult) {
  TableRecord* t = T();
  if (t == nullptr) return 0;
  const bool forward = settings.forward != 0;
  std::int16_t column = t->cursorColumn, row = t->cursorRow;
  StepBack(&column, &row, settings, forward);
  ReplaceRun run(t->tableWindow);
  int replaced = 0, result = 1;
  bool replaceAll = false;
  // The last match goes into the cursor at the end. While nobody looks at each match (Replace
  // All, or no confirmation dialog) the cursor does not follow every one: it would repaint the
  // selection once per match.
  std::int16_t lastColumn = 0, lastRow = 0;
  for (bool running = true; running;) {
    if (!RunTableAlive()) return 0;  // the table went away during a wait: its record is gone
    t = T();
    int found = 0;
    {
      if (!replaceAll) ShowStatusText(IDS_STATUS_FIND);
      WaitCursor wait;
      found = FindNextMatch(&column, &row, LastColumn(), GetLastUsedRow(), settings, forward);
    }
    if (found == 0) {
      // A run that has replaced something ends without a message when the matches run out.
      if (replaced == 0) ShowMessage(t->tableWindow, IDS_NOT_FOUND);
      break;
    }
    lastColumn = column;
    lastRow = row;
    if (replaceAll) {
      if (ReplaceInCell(column, row, settings, UNDO_REPLACE_ALL) == 0) {
        FailReplacement(t);
        result = 0;
        break;
      }
      ++replaced;
      continue;
    }
    // Created at the first match, so a search without one never shows the dialog, and kept for the
    // matches that follow.
    if (settings.confirmEach != 0 && findState.replaceConfirmDialog == 0) {
      findState.replaceConfirmDialog = CreateReplaceConfirm(t->gridWindow);
    }
    ShowStatusText(134);
    if (findState.replaceConfirmDialog != 0 && GoToCell(column, row) == 0) break;
    for (bool waiting = true; waiting;) {
      const int choice = WaitForConfirmButton(findState.replaceConfirmDialog);
      // The wait may have ended because the table was closed or the program is quitting. Nothing
      // of the old record may be touched then, and the ReplaceRun destructor does the tidying.
      if (!RunTableAlive()) return 0;
      t = T();
      // Undoes the disabling that follows a replacement, so the button works for the next match.
      if (findState.replaceConfirmDialog != 0) EnableWindow(GetDlgItem(findState.replaceConfirmDialog, IDC_CONFIRM_REPLACE), TRUE);
      waiting = false;
      if (choice == 1) break;  // Find Next
      if (choice == IDC_CONFIRM_REPLACE) {
        if (ReplaceInCell(column, row, settings, UNDO_REPLACE) == 0) {
          FailReplacement(t);
          result = 0;
          running = false;
          break;
        }
        ++replaced;
        // When the run was started with Replace All, Replace goes straight to the next match;
        // otherwise the dialog waits again on the same cell.
        if (dialogResult == IDC_REPLACE_ALL) break;
        if (findState.replaceConfirmDialog == 0) {
          running = false;
          break;
        }
        // The match has just been replaced, so Replace stays disabled until another button is
        // chosen.
        EnableWindow(GetDlgItem(findState.replaceConfirmDialog, IDC_CONFIRM_REPLACE), FALSE);
        waiting = true;
      } else if (choice == IDC_REPLACE_ALL) {
        // Must come before ReplaceInCell, whose own undo step would otherwise be thrown away with
        // the older ones.
        DiscardUndo();
        if (ReplaceInCell(column, row, settings, UNDO_REPLACE_ALL) == 0) {
          FailReplacement(t);
          result = 0;
          running = false;
          break;
        }
        ++replaced;
        // From here the outer loop no longer waits: each further match is replaced as soon as it
        // is found.
        replaceAll = true;
      } else {
        running = false;
      }
    }
  }
  ShowStatusText(134);
  // Columns count from 1, so 0 means no match was met. After a refused replacement editing is 1
  // and the cursor stays where it is.
  if (lastColumn != 0 && RunTableAlive() && T()->editing == 0) MoveCursorToCell(lastColumn, lastRow);
  return result;
}

// ---- the confirmation dialog -------------------------------------------------------------------

BOOL QUESTREPLACEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  // Does not close the dialog: it only notes the button in confirmChoice, where
  // WaitForConfirmButton picks it up. The value -1 stands for no choice yet.
  switch (message) {
    case WM_INITDIALOG: {
      findState.confirmChoice = -1;
      // At the top edge of the host frame, centred across it.
      RECT frame{}, own{};
      GetWindowRect(lifecycle.hostFrameWindow, &frame);
      GetWindowRect(dialog, &own);
      const int width = own.right - own.left, height = own.bottom - own.top;
      // With a frame from 100 to 900 and a dialog 300 wide, the left edge is 100 + (800 - 300) / 2
      // = 350.
      MoveWindow(dialog, frame.left + (frame.right - frame.left - width) / 2, frame.top, width, height, TRUE);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      if (id == IDOK || id == IDCANCEL || id == IDC_CONFIRM_REPLACE || id == IDC_REPLACE_ALL) findState.confirmChoice = id;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The dialog is modeless, so this returns at once with the window open; EndConfirm takes it down.
// Gives 0 when the window cannot be created.
HWND CreateReplaceConfirm(HWND owner) {
  const HWND dialog = CreateDialogParam(GetSuiteDialogInstance(), IDD_REPLACE_CONFIRM, owner, QUESTREPLACEDLGPROC, 0);
  if (dialog == 0) return 0;
  ShowWindow(dialog, SW_SHOW);
  SetProp(dialog, kHelpProperty, static_cast<HANDLE>(HID_REPLACE_CONFIRM));
  return dialog;
}

int WaitForConfirmButton(HWND dialog) {
  // Without a dialog the answer is Replace at once, which lets unconfirmed runs share the loop in
  // RunReplace.
  if (dialog == 0) return IDC_CONFIRM_REPLACE;
  // Clears the previous answer, which would otherwise end this wait immediately.
  findState.confirmChoice = -1;
  KeepCurrentTable keep;
  MSG msg;
  // GetMessage waits for the next message: the loop never spins.
  while (findState.confirmChoice == -1 && !findState.runCancelled && IsWindow(dialog)) {
    if (GetMessage(&msg, 0, 0, 0) == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop must see it too
      findState.runCancelled = true;
      break;
    }
    // IsDialogMessage gives the dialog its keyboard handling, such as Tab and Enter; messages it
    // does not take go to their windows as usual.
    if (IsDialogMessage(dialog, &msg) == FALSE) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // A cancelled run or a vanished dialog counts for more than a button noted just before.
  if (findState.runCancelled || !IsWindow(dialog)) return -1;
  return findState.confirmChoice;
}

// Ends the run from outside. A tableWindow of 0 ends whichever run is active, another value only
// the run on that table; with no run nothing happens.
void CloseReplaceConfirm(HWND tableWindow) {
  if (findState.runTableWindow == 0 || (tableWindow != 0 && tableWindow != findState.runTableWindow)) return;
  findState.runCancelled = true;
  if (findState.replaceConfirmDialog != 0) {
    findState.confirmChoice = IDCANCEL;
    EndConfirm();
  }
  // The run's wait sleeps until a message comes: this one wakes it to see the run is over.
  PostMessage(lifecycle.hostFrameWindow, WM_NULL, 0, 0);
}

// ---- the Find and Replace dialog ---------------------------------------------------------------

namespace {

void EnableReplaceControls(HWND dialog) {
  const SearchSettings& w = findState.working;
  // Results (lookIn 1) are computed, so there is nothing to replace in them. Replace All also
  // needs both texts, as ReplaceCommand takes an empty replacement for a plain search.
  const bool enabled = w.lookIn != 1;
  EnableWindow(GetDlgItem(dialog, IDC_REPLACE_TEXT), enabled ? TRUE : FALSE);
  EnableWindow(GetDlgItem(dialog, IDC_REPLACE_WHOLE), enabled ? TRUE : FALSE);
  const bool both = GetWindowTextLength(GetDlgItem(dialog, IDC_FIND_TEXT)) > 0 &&
                    GetWindowTextLength(GetDlgItem(dialog, IDC_REPLACE_TEXT)) > 0;
  EnableWindow(GetDlgItem(dialog, IDC_REPLACE_ALL), enabled && both ? TRUE : FALSE);
}

void InitReplaceDialog(HWND dialog) {
  const SearchSettings& w = findState.working;
  SetProp(dialog, kHelpProperty, static_cast<HANDLE>(HID_REPLACE_DIALOG));
  SendDlgItemMessage(dialog, IDC_FIND_TEXT, EM_LIMITTEXT, SEARCH_TEXT_SIZE - 1, 0);
  SendDlgItemMessage(dialog, IDC_REPLACE_TEXT, EM_LIMITTEXT, SEARCH_TEXT_SIZE - 1, 0);
  SetDlgItemText(dialog, IDC_FIND_TEXT, w.findText);
  SetDlgItemText(dialog, IDC_REPLACE_TEXT, w.replaceText);
  CheckRadioButton(dialog, IDC_FIND_BACKWARD, IDC_FIND_FORWARD, w.forward != 0 ? IDC_FIND_FORWARD : IDC_FIND_BACKWARD);
  CheckRadioButton(dialog, IDC_BY_COLUMNS, IDC_BY_ROWS, w.byRows != 0 ? IDC_BY_ROWS : IDC_BY_COLUMNS);
  // Adding lookIn to the first id requires the three ids to be consecutive, in the order formulas,
  // results, constants. REPLACEDLGPROC subtracts the same base to get lookIn back.
  CheckRadioButton(dialog, IDC_LOOK_FORMULAS, IDC_LOOK_CONSTANTS, IDC_LOOK_FORMULAS + w.lookIn);
  CheckDlgButton(dialog, IDC_MATCH_CASE, w.matchCase != 0 ? 1 : 0);
  CheckDlgButton(dialog, IDC_WHOLE_CELL, w.wholeCell != 0 ? 1 : 0);
  CheckDlgButton(dialog, IDC_REPLACE_WHOLE, w.replaceWholeCell != 0 ? 1 : 0);
  CheckDlgButton(dialog, IDC_CONFIRM_EACH, w.confirmEach != 0 ? 1 : 0);
  EnableWindow(GetDlgItem(dialog, IDOK), w.findText[0] != '\0' ? TRUE : FALSE);
  EnableReplaceControls(dialog);
}

// The box is set from the field after the change, so the two cannot drift apart.
void Toggle(HWND dialog, int id, std::int16_t* field) {
  *field = *field != 0 ? 0 : 1;
  CheckDlgButton(dialog, id, *field != 0 ? 1 : 0);
}

}  // namespace

// Buttons and boxes write to findState.working at once, while the two texts are read only on OK or
// Replace All. Cancel needs no undoing, since RunReplaceDialog then drops the working copy.
BOOL REPLACEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SearchSettings& w = findState.working;
  switch (message) {
    case WM_INITDIALOG:
      InitReplaceDialog(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      switch (id) {
        case IDC_FIND_TEXT:
        case IDC_REPLACE_TEXT:
          if (HIWORD(lParam) == EN_CHANGE) {
            EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLength(GetDlgItem(dialog, IDC_FIND_TEXT)) > 0 ? TRUE : FALSE);
            EnableReplaceControls(dialog);
          }
          return TRUE;
        case IDC_FIND_BACKWARD:
        case IDC_FIND_FORWARD:
          w.forward = id == IDC_FIND_FORWARD ? 1 : 0;
          CheckRadioButton(dialog, IDC_FIND_BACKWARD, IDC_FIND_FORWARD, id);
          return TRUE;
        case IDC_BY_COLUMNS:
        case IDC_BY_ROWS:
          w.byRows = id == IDC_BY_ROWS ? 1 : 0;
          CheckRadioButton(dialog, IDC_BY_COLUMNS, IDC_BY_ROWS, id);
          return TRUE;
        case IDC_LOOK_FORMULAS:
        case IDC_LOOK_RESULTS:
        case IDC_LOOK_CONSTANTS:
          w.lookIn = static_cast<BYTE>(id - IDC_LOOK_FORMULAS);
          CheckRadioButton(dialog, IDC_LOOK_FORMULAS, IDC_LOOK_CONSTANTS, id);
          EnableReplaceControls(dialog);
          return TRUE;
        case IDC_MATCH_CASE: Toggle(dialog, id, &w.matchCase); return TRUE;
        case IDC_WHOLE_CELL: Toggle(dialog, id, &w.wholeCell); return TRUE;
        case IDC_REPLACE_WHOLE: Toggle(dialog, id, &w.replaceWholeCell); return TRUE;
        case IDC_CONFIRM_EACH: Toggle(dialog, id, &w.confirmEach); return TRUE;
        case IDOK:
        case IDC_REPLACE_ALL:
          GetDlgItemText(dialog, IDC_FIND_TEXT, w.findText, SEARCH_TEXT_SIZE);
          GetDlgItemText(dialog, IDC_REPLACE_TEXT, w.replaceText, SEARCH_TEXT_SIZE);
          // A text left in the disabled replace field must not count: emptied, it makes
          // ReplaceCommand search only.
          if (w.lookIn == 1) w.replaceText[0] = '\0';
          RemoveProp(dialog, kHelpProperty);
          EndDialog(dialog, id);
          return TRUE;
        case IDCANCEL:
          RemoveProp(dialog, kHelpProperty);
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return TRUE;
      }
    }
    default:
      return FALSE;
  }
}

int RunReplaceDialog(HWND owner, SearchSettings* settings) {
  findState.working = *settings;
  int result = 0;
  {
    KeepCurrentTable keep;
    result = DUNZADIALOGBOX(GetSuiteDialogInstance(), IDD_REPLACE, owner, REPLACEDLGPROC);
  }
  // Any other result, a dialog that failed to open included, leaves the caller's settings as they
  // were.
  if (result != IDOK && result != IDC_REPLACE_ALL) return 0;
  *settings = findState.working;
  return result;
}

// ---- go to -------------------------------------------------------------------------------------

int ParseGoToReference(const char* text, std::int16_t* column, std::int16_t* row) {
  // The whole text is the reference: "$", one or two letters, "$", digits, nothing after.
  const char* p = text;
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (*p == '$') ++p;
  int letters = 0;
  for (; isLetter(*p); ++p) ++letters;
  if (*p == '$') ++p;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) ++digits;
  // Checks the shape before the conversion: "$B$12" has one letter and two digits and passes,
  // "ABC1" has three letters and "B12x" has a rest, so both fail.
  if (letters < 1 || letters > 2 || digits < 1 || *p != '\0') return 0;
  std::int16_t c = 0, r = 0;
  if (text[0] == '\0' || ParseCellRef(text, &c, &r) == 0) return 0;
  // A well-shaped reference can still lie off the sheet: "B0" has row 0 and "IW1" has column 257.
  // The outputs are written only after this test.
  if (c < 1 || c > MAX_COLUMNS || r < 1 || r > MAX_ROWS) return 0;
  *column = c;
  *row = r;
  return 1;
}

BOOL GOTODLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetProp(dialog, kHelpProperty, static_cast<HANDLE>(HID_GOTO_DIALOG));
      SendDlgItemMessage(dialog, IDC_GOTO_TEXT, EM_LIMITTEXT, 10, 0);
      EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      EnableWindow(GetDlgItem(dialog, 1005), FALSE);
      return TRUE;
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      if (id == IDC_GOTO_TEXT && HIWORD(lParam) == EN_CHANGE) {
        EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLength(GetDlgItem(dialog, IDC_GOTO_TEXT)) > 0 ? TRUE : FALSE);
      } else if (id == IDOK) {
        char text[10] = "";
        GetDlgItemText(dialog, IDC_GOTO_TEXT, text, sizeof text);
        // The cell passes to RunGoToDialog through findState, because EndDialog returns only a
        // number. On a bad reference the dialog stays open.
        if (ParseGoToReference(text, &findState.goToColumn, &findState.goToRow) != 0) {
          RemoveProp(dialog, kHelpProperty);
          EndDialog(dialog, 1);
        } else {
          ShowMessage(dialog, IDS_BAD_REFERENCE);
          // The text stays, selected, for the next try.
          SetFocus(GetDlgItem(dialog, IDC_GOTO_TEXT));
          // The low word is the start and the high word the end, so 0 to 0xFFFF covers the whole
          // text.
          SendDlgItemMessage(dialog, IDC_GOTO_TEXT, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
        }
      } else if (id == IDCANCEL) {
        RemoveProp(dialog, kHelpProperty);
        EndDialog(dialog, 0);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

int RunGoToDialog(HWND owner, std::int16_t* column, std::int16_t* row) {
  int result = 0;
  {
    KeepCurrentTable keep;
    result = DUNZADIALOGBOX(GetSuiteDialogInstance(), IDD_GOTO, owner, GOTODLGPROC);
  }
  // The caller's column and row are written only after a valid reference and OK.
  if (result != 1) return 0;
  *column = findState.goToColumn;
  *row = findState.goToRow;
  return 1;
}

// ---- the commands ------------------------------------------------------------------------------

namespace {

// The scan starts after the cursor cell, so repeating the command moves from match to match. It
// stops at the end of the used cells and then leaves the cursor in place.
void FindStep(const SearchSettings& settings) {
  TableRecord* t = T();
  if (t == nullptr) return;
  ShowStatusText(IDS_STATUS_FIND);
  std::int16_t column = t->cursorColumn, row = t->cursorRow;
  int found = 0;
  {
    WaitCursor wait;
    found = FindNextMatch(&column, &row, LastColumn(), GetLastUsedRow(), settings, settings.forward != 0);
  }
  if (found == 0) {
    ShowMessage(t->tableWindow, IDS_NOT_FOUND);
    return;
  }
  ShowStatusText(IDS_STATUS_GOTO);
  GoToCell(column, row);
}

}  // namespace

void ReplaceCommand() {
  TableRecord* t = T();
  if (t == nullptr) return;
  const int result = RunReplaceDialog(t->tableWindow, &findState.searchSettings);
  if (result == 0 || T() == nullptr) return;
  // A copy, since the run handles messages while it waits and findState.searchSettings could
  // change under it.
  const SearchSettings settings = findState.searchSettings;
  // An empty replacement means find only: matches are never replaced by nothing.
  if (settings.replaceText[0] == '\0') {
    FindStep(settings);
    return;
  }
  // The window handle is kept because the record may be gone after the run; IsWindow and
  // RestoreCurrentTable lead back to it.
  const HWND window = t->tableWindow;
  // After a result of 0 no recalculation follows: either the refused entry is still open or the
  // table has gone.
  if (RunReplace(settings, result) != 0 && IsWindow(window)) {
    RestoreCurrentTable(window);
    t = T();
    if (t != nullptr) RecalcAndRedraw(t->gridWindow, t->cursorColumn, t->cursorRow, &t->visibleRange, &t->selection);
  }
}

// Repeats the search with the settings last confirmed in the dialog, direction included.
void FindNextCommand() { FindStep(findState.searchSettings); }

void GoToCommand() {
  TableRecord* t = T();
  if (t == nullptr) return;
  std::int16_t column = 0, row = 0;
  // The table is checked again, as it may no longer be there once the dialog has closed.
  if (RunGoToDialog(t->tableWindow, &column, &row) == 0 || T() == nullptr) return;
  ShowStatusText(IDS_STATUS_GOTO);
  GoToCell(column, row);
}
