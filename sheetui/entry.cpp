// Cell entry: starting, committing and cancelling the entry of the cursor cell.
#include "sheetui/entry.h"

#include <cstring>
#include <string>

#include "core/cells.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "formula/compiler.h"
#include "formula/formulatext.h"
#include "formula/recalc.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/typedentry.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "render/painter.h"
#include "render/selection.h"
#include "sheetui/sheetdc.h"
#include "sheetui/undo.h"

namespace {

// Takes one entry of the current table from the entry line into the cursor cell and back.
// EN_SETFOCUS sets the caller's editing flag; a commit reads the window text, classifies it
// through ParseCellEntry and stores the value, and after a successful one FinishCellEdit repaints
// and recalculates. A refused commit leaves the flag set, and TryCommitEntry returns the focus to
// the entry line so that the user can correct the text. The flag comes by pointer while other
// table state is read from tables.currentTable, so the caller's table must be the current one.
TableRecord* Table() { return tables.currentTable; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The whole text of a window.
std::string WindowText(HWND window) {
  const int length = GetWindowTextLength(window);
  // One place more than the length, for the NUL that GetWindowText writes; the string is cut
  // afterwards to the count really copied.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = GetWindowText(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
  return text;
}

void RepaintCursorCell(HWND sheet, std::int16_t column, std::int16_t row, const CellRange* visible,
                       const CellRange* selection) {
  if (sheet == 0) return;
  SheetDc sheetDc(sheet);
  DrawActiveCellFrame(sheetDc.dc, visible, column, row, false);
  RepaintCell(sheetDc.dc, column, row, visible, false, selection);
  DrawActiveCellFrame(sheetDc.dc, visible, column, row, false);
}

}  // namespace

// Copies only when the trimmed text and its NUL fit: "  12 " trims to 2 characters and needs a
// size of 3. An empty or all-blank text gives 0 too, but leaves an empty string in the
// destination, while a text that does not fit leaves the destination unwritten.
int TrimEntryText(char* destination, int size, const char* text) {
  const char* begin = text;
  while (IsBlank(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && IsBlank(end[-1])) --end;
  const auto length = static_cast<int>(end - begin);
  if (length + 1 > size) return 0;
  std::memcpy(destination, begin, static_cast<std::size_t>(length));
  destination[length] = '\0';
  return length;
}

// The separators come from the international settings. With ";" for lists and "," for decimals,
// "SUM(1,5;A1)" becomes "SUM(1.5,A1)".
int LocaliseAndCompileFormula(const char* text, std::uint8_t* record) {
  std::string formula(text);
  const char list = intl.settings.listSep, decimal = intl.settings.decimalSep;
  char quote = 0;
  // Each character is rewritten at most once, so a "," just made from a list separator is not
  // taken for a decimal separator in turn.
  for (char& c : formula) {
    // Only the quote character that opened a string closes it, so an apostrophe inside double
    // quotes changes nothing.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == list) {
      c = ',';
    } else if (c == decimal) {
      c = '.';
    }
  }
  return CompileFormula(formula.c_str(), record) == 0 ? 1 : 0;
}

LONG ParseCellEntry(const char* text, std::uint8_t* record, double* value, int compile) {
  char trimmed[ENTRY_PARSE_SIZE + 1];
  if (TrimEntryText(trimmed, sizeof trimmed, text) == 0 && text[0] != '\0' && !IsBlank(text[0])) {
    return MAKELONG(PARSED_TEXT, FMT_GENERAL);  // longer than the parser's copy: a text
  }
  // A lone "=" or "@" is a text. With more after it the compiler gets the rest without that first
  // character.
  if (trimmed[0] == '=' || trimmed[0] == '@') {
    if (trimmed[1] == '\0' || compile == 0) return MAKELONG(PARSED_TEXT, FMT_GENERAL);
    return MAKELONG(LocaliseAndCompileFormula(trimmed + 1, record) != 0 ? PARSED_FORMULA : PARSED_BAD_FORMULA,
                    FMT_GENERAL);
  }
  const BYTE id = GetFormatIdFromEntry(text, nullptr, nullptr, value);
  if (id == FMT_NONE) return MAKELONG(PARSED_TEXT, FMT_GENERAL);
  return MAKELONG(PARSED_NUMBER, id);
}

// Bytes are compared as unsigned, so characters from 128 up sort after the ASCII ones. A text that
// ends first is the smaller: "ab" against "abc" gives 0 - 99 = -99.
int CompareEntryText(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  if (*a != *b) return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
  return 0;
}

// Control codes such as Enter (13) and Esc (27) lie below 32 and do not count as typing.
int IsTypingChar(unsigned code) { return code >= 32 && code <= 255 ? 1 : 0; }

namespace {

// The window's text becomes `text`; nothing (no repaint, no EN_CHANGE) when it is that already.
void ShowText(HWND window, const char* text) {
  if (WindowText(window) != text) SetWindowText(window, text);
}

}  // namespace

void ShowCellInEntryLine(HWND window, std::int16_t column, std::int16_t row) {
  if (window == 0) return;
  const CellValueView view = GetCellValueView(column, row);
  if (view.stored == VALUE_TEXT) {
    ShowText(window, view.text);
  } else if (view.stored == VALUE_FORMULA) {
    std::string source(FORMULA_SOURCE_SIZE, '\0');
    RenderFormulaSource(column, row, source.data(), FORMULA_SOURCE_SIZE);
    ShowText(window, source.c_str());
  } else if (view.stored == VALUE_NUMBER) {
    const BYTE format = GetCellNumberFormat(column, row);
    const FormatCategory category = GetFormatCategory(format);
    // Only these categories are edited in the cell's own format; a currency amount, for example,
    // appears in General.
    const bool own = category == FMTCAT_DATE || category == FMTCAT_TIME || category == FMTCAT_SCIENTIFIC ||
                     category == FMTCAT_OTHER;
    char buffer[300];
    WORD length = sizeof buffer;
    BXFORMATNUMERICDATA(view.number, own ? format : FMT_GENERAL, buffer, &length, nullptr, 12);
    ShowText(window, buffer);
  } else {
    ShowText(window, "");
  }
}

int CommitEntry(HWND entryLine, std::int16_t column, std::int16_t row, WORD* editing) {
  // With no entry open there is nothing to store, and the caller goes on as after a commit.
  if (*editing == 0) return 1;
  // The step is recorded before anything is read, and stays even when the entry is refused.
  const CellRange cell{column, row, column, row};
  SaveUndoSnapshot(&cell, UNDO_ENTRY, SEL_CELLS);
  TableRecord* table = Table();
  const std::string text = WindowText(entryLine);
  if (text.empty()) {
    const int stored = SetCellValue(column, row, VALUE_EMPTY, nullptr);
    if (stored != 0) {
      table->arrowKeysCommit = 0;
      table->dataChanged = 1;
    }
    return stored;
  }
  char trimmed[ENTRY_PARSE_SIZE + 1];
  if (TrimEntryText(trimmed, sizeof trimmed, text.c_str()) == 0) {
    // Nothing is cut: the whole entry or none of it.
    ShowMessage(table->tableWindow, IDS_ENTRY_TOO_LONG);
    return 0;
  }
  std::uint8_t record[MAX_FORMULA_RECORD] = {};
  double value = 0.0;
  const LONG parsed = ParseCellEntry(text.c_str(), record, &value, 1);
  int result = 1;
  switch (LOWORD(parsed)) {
    case PARSED_TEXT: {
      table->dataChanged = 1;
      const CellValueView view = GetCellValueView(column, row);
      // The text is compared and stored as typed, with its outer blanks; the trimmed copy serves
      // only the length check and the formula comparison.
      if (view.stored != VALUE_TEXT || CompareEntryText(view.text, text.c_str()) != 0) {
        result = SetCellValue(column, row, VALUE_TEXT, text.c_str());
      }
      break;
    }
    case PARSED_NUMBER: {
      table->dataChanged = 1;
      const BYTE current = GetCellNumberFormat(column, row);
      const CellValueView view = GetCellValueView(column, row);
      if (view.stored != VALUE_NUMBER || view.number != value) {
        result = SetCellValue(column, row, VALUE_NUMBER, &value);
        // A refused value leaves the cell's number format alone.
        if (result == 0) break;
      }
      const auto typed = static_cast<BYTE>(HIWORD(parsed));
      const FormatCategory category = GetFormatCategory(typed);
      // A General cell takes the typed format from FMTCAT_NUMBER up. A cell with a format of its
      // own gives it up only to another category: a date typed into a date cell in a different
      // form keeps the cell's form.
      const bool fromGeneral = current == FMT_GENERAL && category >= FMTCAT_NUMBER;
      const bool other = typed != current && category >= FMTCAT_CURRENCY && GetFormatCategory(current) != category &&
                         typed != FMT_GENERAL;
      if (fromGeneral || other) result = SetCellNumberFormat(column, row, typed);
      break;
    }
    case PARSED_FORMULA: {
      std::string source(FORMULA_SOURCE_SIZE, '\0');
      RenderFormulaSource(column, row, source.data(), FORMULA_SOURCE_SIZE);
      // An unchanged formula is not stored again and does not mark the table changed. The typed
      // text has been compiled all the same, so the links of that record must be discarded.
      if (CompareEntryText(source.c_str(), trimmed) == 0) {
        DiscardFormulaLinks(record);
        ShowCellInEntryLine(entryLine, column, row);
        break;
      }
      table->dataChanged = 1;
      result = StoreFormulaEntry(column, row, record);
      if (result != 0) ShowCellInEntryLine(entryLine, column, row);
      // Posted, not sent: the links are updated from the message queue, after this commit has
      // returned.
      if (result != 0 && table->linksNeedUpdate != 0 && tables.activeTableWindow != 0) {
        PostMessage(tables.activeTableWindow, TWM_UPDATE_LINKS, 1, 0);
      }
      break;
    }
    default:
      // Only PARSED_BAD_FORMULA comes here. The 0 keeps the entry open with the typed text still
      // in the line.
      table->arrowKeysCommit = 0;
      return 0;
  }
  table->arrowKeysCommit = 0;
  return result;
}

void RecalcAndRedraw(HWND sheet, std::int16_t column, std::int16_t row, const CellRange* visible,
                     const CellRange* selection) {
  // The recalculation runs even without a sheet window; only the drawing is skipped.
  if (RecalcTable() == 0 || sheet == 0) return;
  SheetDc sheetDc(sheet);
  RepaintChangedCells(sheetDc.dc, column, row, visible, selection);
}

void FinishCellEdit(HWND sheet, std::int16_t column, std::int16_t row, const CellRange* visible,
                    const CellRange* selection, WORD* editing) {
  TableRecord* table = Table();
  // The cell editor is deactivated even when no entry is open; the repaint and recalculation below
  // need one.
  if (table->cellEditor != 0) SendMessage(table->cellEditor, TWM_CELLEDIT_ACTIVATE, 0, CellLParam(column, row));
  if (*editing == 0) return;
  *editing = 0;
  RepaintCursorCell(sheet, column, row, visible, selection);
  RecalcAndRedraw(sheet, column, row, visible, selection);
}

// The row comes before the column here, unlike in CommitEntry and FinishCellEdit. Both have the
// same type, so the compiler does not notice swapped arguments.
int TryCommitEntry(HWND sheet, HWND entryLine, std::int16_t row, std::int16_t column, const CellRange* visible,
                   const CellRange* selection, WORD* editing) {
  if (CommitEntry(entryLine, column, row, editing) == 0) {
    // The flag is still set from the refused entry, so an EN_SETFOCUS caused by this call does not
    // activate the cell editor again.
    SetFocus(entryLine);
    *editing = 1;
    return 0;
  }
  FinishCellEdit(sheet, column, row, visible, selection, editing);
  SetFocus(sheet);
  *editing = 0;
  return 1;
}

void CancelEntry() {
  TableRecord* table = Table();
  // Only a commit writes to the cell, so refilling the line from it is enough to drop what was
  // typed.
  ShowCellInEntryLine(table->entryLine, table->cursorColumn, table->cursorRow);
  RepaintCursorCell(table->gridWindow, table->cursorColumn, table->cursorRow, &table->visibleRange,
                    &table->selection);
  table->arrowKeysCommit = 0;
  if (table->cellEditor != 0) SendMessage(table->cellEditor, TWM_CELLEDIT_ACTIVATE, 0, 0);
  table->editing = 0;
  if (table->gridWindow != 0) SetFocus(table->gridWindow);
}

void HandleEntryLineNotify(HWND sheet, HWND entryLine, LPARAM lParam, CellRange* visible, std::int16_t column,
                           std::int16_t row, WORD* editing) {
  TableRecord* table = Table();
  if (static_cast<HWND>(LOWORD(lParam)) != entryLine) return;
  const WORD code = HIWORD(lParam);
  if (code == EN_SETFOCUS) {
    if (*editing == 0) {
      if (table->cellEditor != 0) SendMessage(table->cellEditor, TWM_CELLEDIT_ACTIVATE, 1, CellLParam(column, row));
      *editing = 1;
    }
  } else if (code == EN_CHANGE) {
    const HWND focus = GetFocus();
    // Text set while the focus is elsewhere must not scroll the sheet. The test for 0 is needed
    // because without a cell editor its handle is 0 too, and "no focus" would pass for it.
    if (focus != entryLine && (focus == 0 || focus != table->cellEditor)) return;
    bool moved = false;
    // Typing brings the entry's cell back into view: with rows 10 to 30 visible and the entry in
    // row 5, the view starts at row 5 and its last row is worked out anew. Columns are treated
    // separately in the same way.
    if (row < visible->top || row > visible->bottom) {
      visible->top = row;
      visible->bottom = FindLastVisibleRow(row);
      moved = true;
    }
    if (column < visible->left || column > visible->right) {
      visible->left = column;
      visible->right = FindLastVisibleColumn(column);
      moved = true;
    }
    if (moved) {
      InvalidateRect(sheet, nullptr, TRUE);
    } else if (table->cellEditor != 0) {
      SendMessage(table->cellEditor, WM_COMMAND, EN_CHANGE, 0);
    }
  }
}
