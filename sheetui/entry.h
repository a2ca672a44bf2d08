// Cell entry: the life of one entry typed into the entry line of the current table: the entry
// line's notifications start the editing, a commit stores the text into the cursor cell as nothing,
// text, number (with the number format the typing implies) or compiled formula, a cancel restores
// the cell's text; and the parser that turns typed text into a value.
//
// Invariants: `editing` is 1 exactly between the entry line's EN_SETFOCUS and a successful commit
// or a cancel; `arrowKeysCommit` is set only by typing on the sheet and cleared by every commit
// and cancel. A commit reads the whole entry: an entry longer than ENTRY_PARSE_SIZE characters is
// refused with message IDS_ENTRY_TOO_LONG, never cut.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/formularecord.h"
#include "platform/types.h"

inline constexpr int ENTRY_LINE_LIMIT = 250;  // EM_LIMITTEXT of the entry line
inline constexpr int ENTRY_PARSE_SIZE = 255;  // characters of the parser's trimmed copy
inline constexpr WORD IDS_ENTRY_TOO_LONG = 4230;

// Entry parse classes (low word of ParseCellEntry's result; the high word is the FormatId).
inline constexpr WORD PARSED_TEXT = 0, PARSED_NUMBER = 1, PARSED_FORMULA = 4, PARSED_BAD_FORMULA = 5;

// MAKELONG of a cell's column and row, as the messages carry it.
inline LPARAM CellLParam(std::int16_t column, std::int16_t row) {
  return MAKELONG(static_cast<WORD>(column), static_cast<WORD>(row));
}

// The text without leading and trailing blanks and tabs into `destination` (size bytes with the
// NUL); 0 when it does not fit (nothing is cut), else its length.
int TrimEntryText(char* destination, int size, const char* text);
// The formula text after its "=" with the list separator turned into "," and the decimal
// separator into "." outside quotes, compiled into `record` (MAX_FORMULA_RECORD bytes): 1 compiled,
// 0 an error (the compiler showed its message).
int LocaliseAndCompileFormula(const char* text, std::uint8_t* record);
// MAKELONG(class, FormatId). With compile 0 a formula is text.
LONG ParseCellEntry(const char* text, std::uint8_t* record, double* value, int compile);
int CompareEntryText(const char* a, const char* b);
int IsTypingChar(unsigned code);

// The cell's editable text into the window: its text, its formula source, or its number in the
// cell's format for dates, times, scientific and other formats and in General otherwise.
void ShowCellInEntryLine(HWND window, std::int16_t column, std::int16_t row);
// 1 stored or nothing to do, 0 refused (the entry stays).
int CommitEntry(HWND entryLine, std::int16_t column, std::int16_t row, WORD* editing);
void FinishCellEdit(HWND sheet, std::int16_t column, std::int16_t row, const CellRange* visible,
                    const CellRange* selection, WORD* editing);
// 1 committed (the focus on the sheet), 0 still editing (the focus in the entry line).
int TryCommitEntry(HWND sheet, HWND entryLine, std::int16_t row, std::int16_t column, const CellRange* visible,
                   const CellRange* selection, WORD* editing);
// Esc while editing: the cell's text back, nothing stored.
void CancelEntry();
// The entry line's notifications (WM_COMMAND lParam) that the table window passes on.
void HandleEntryLineNotify(HWND sheet, HWND entryLine, LPARAM lParam, CellRange* visible, std::int16_t column,
                           std::int16_t row, WORD* editing);
// Recalculates currentTable and repaints the changed cells inside the visible range.
void RecalcAndRedraw(HWND sheet, std::int16_t column, std::int16_t row, const CellRange* visible,
                     const CellRange* selection);
