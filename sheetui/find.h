// Find, Find Next, Replace (with a modeless confirmation dialog) and Go To for the current table.
// One SearchSettings record serves every table and lives from one command to the next.
//
// The search text of a cell depends on lookIn: 0 the source of a formula ("=" and its text),
// 1 a formula's displayed result, 2 a constant as displayed (a text, a number through its format);
// every other combination is empty, and an empty text never matches.
//
// A replacement run waits for the confirmation dialog's buttons in a message loop of its own.
// Everything may happen meanwhile: the run keeps its table by the window handle and selects it
// again after each wait; a table that was closed or left (CloseReplaceConfirm, called by the table
// window on WM_DESTROY and WM_MDIACTIVATE) ends the run without touching its record, and a
// WM_QUIT taken by the loop is posted again for the outer loop.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"
#include "core/export.h"

inline constexpr int SEARCH_TEXT_SIZE = 128;      // 127 characters and the NUL
inline constexpr int SEARCH_BUFFER_SIZE = 256;    // a cell's search text
inline constexpr int REPLACED_TEXT_LIMIT = 250;   // characters of a rebuilt cell text
inline constexpr WORD IDD_REPLACE = 52, IDD_REPLACE_CONFIRM = 53, IDD_GOTO = 28;
inline constexpr WORD HID_REPLACE_DIALOG = 2518, HID_GOTO_DIALOG = 2519, HID_REPLACE_CONFIRM = 2522;
inline constexpr WORD IDS_BAD_REFERENCE = 4012, IDS_NOT_FOUND = 4013, IDS_NO_WORK_MEMORY = 4021;
inline constexpr WORD IDS_STATUS_FIND = 209, IDS_STATUS_GOTO = 210;
// Controls of the Find and Replace dialog.
inline constexpr int IDC_FIND_BACKWARD = 1001, IDC_FIND_FORWARD = 1002, IDC_MATCH_CASE = 1003, IDC_FIND_TEXT = 1004,
                     IDC_REPLACE_TEXT = 1005, IDC_BY_COLUMNS = 1006, IDC_BY_ROWS = 1007, IDC_LOOK_FORMULAS = 1008,
                     IDC_LOOK_RESULTS = 1009, IDC_LOOK_CONSTANTS = 1010, IDC_CONFIRM_EACH = 1011,
                     IDC_REPLACE_ALL = 1012, IDC_REPLACE_WHOLE = 1013, IDC_WHOLE_CELL = 2000;
// Buttons of the confirmation dialog: 1 Find Next, 2 Close, 1005 Replace, 1012 Replace All.
inline constexpr int IDC_CONFIRM_REPLACE = 1005;
// The Go To dialog's edit.
inline constexpr int IDC_GOTO_TEXT = 1011;

struct SearchSettings {
  BYTE forward = 1;            // 1 forward, 0 backward
  BYTE lookIn = 2;             // 0 formula source, 1 formula results, 2 constants
  BYTE byRows = 1;             // 1 along each row, 0 down each column
  std::int16_t matchCase = 1;
  std::int16_t wholeCell = 0;
  std::int16_t replaceWholeCell = 0;
  std::int16_t confirmEach = 1;
  char findText[SEARCH_TEXT_SIZE] = {};
  char replaceText[SEARCH_TEXT_SIZE] = {};
};

struct FindState {
  SearchSettings searchSettings;  // the commands' settings (written by the dialog on OK)
  SearchSettings working;         // the dialog's copy while it runs
  HWND replaceConfirmDialog = 0;  // the confirmation dialog of the run, or 0
  int confirmChoice = -1;         // the button pressed in it; -1 while waiting
  HWND runTableWindow = 0;        // the table window of the run in progress
  bool runCancelled = false;      // the run's table was closed or left
  std::int16_t goToColumn = 0, goToRow = 0;  // the Go To dialog's result
};
extern FindState findState;
void ResetFindState();  // tests only

// The cell's search text by lookIn into `buffer` (SEARCH_BUFFER_SIZE bytes, always terminated).
void GetSearchText(std::int16_t column, std::int16_t row, BYTE lookIn, char* buffer);
// False when either text is empty; lower-cased by the ANSI rules without matchCase; whole cell:
// equal, else the find text occurs in the search text.
bool MatchSearchText(const char* searchText, const SearchSettings& settings);

// Scans from (column, row) (exclusive) in the settings' order over the rows 1..lastRow and columns
// 1..lastColumn; 1 with the first match in *column, *row, 0 when none.
int FindNextMatch(std::int16_t* column, std::int16_t* row, std::int16_t lastColumn, std::int16_t lastRow,
                  const SearchSettings& settings, bool forward);

// The replacement of one cell: the first occurrence of the find text in its search text (or the
// whole text with replaceWholeCell) replaced, cut at 250 characters, stored as if typed after the
// step `undoKind` was recorded. 1 (also when nothing occurs), 0 when the new text does not give a
// value (a formula that does not compile).
int ReplaceInCell(std::int16_t column, std::int16_t row, const SearchSettings& settings, BYTE undoKind);

// The dialogs. RunReplaceDialog: 0 cancelled, 1 Find, 1012 Replace (the settings are the
// dialog's unless cancelled). RunGoToDialog: 1 with the cell, 0 cancelled.
int RunReplaceDialog(HWND owner, SearchSettings* settings);
int RunGoToDialog(HWND owner, std::int16_t* column, std::int16_t* row);
// "A1" or "$A$1" (either case) within columns 1..256 and rows 1..16384; 1 or 0.
int ParseGoToReference(const char* text, std::int16_t* column, std::int16_t* row);

// A replacement run from the cursor cell (which is the first candidate). dialogResult: the button
// that closed the dialog (1 or 1012). 1 done, 0 a replacement failed (the entry line then has the
// focus and the table is editing).
int RunReplace(const SearchSettings& settings, int dialogResult);

HWND CreateReplaceConfirm(HWND owner);
// Waits for a button of the dialog (1005 at once without one); -1 when the run's table was closed
// or left, or the application is quitting.
int WaitForConfirmButton(HWND dialog);
// Ends the replacement run of table window `tableWindow` (0: any run) and its confirmation
// dialog; the table window calls it when it is destroyed or deactivated.
void CloseReplaceConfirm(HWND tableWindow);

// The commands: IDM_REPLACE, IDM_FIND_NEXT, IDM_GOTO.
void ReplaceCommand();
void FindNextCommand();
void GoToCommand();

QMX_EXPORT BOOL REPLACEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
QMX_EXPORT BOOL QUESTREPLACEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
QMX_EXPORT BOOL GOTODLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
