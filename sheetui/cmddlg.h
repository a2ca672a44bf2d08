// The command dialogs: the Paste Special options (template 57), the Cell Edit Separators
// (template 9978) and the Formula builder (template 40). Each carries its help context id in the
// window property "QMXHelpID" while open. None of them checks what is typed: the formula text is
// compiled later by its user.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "sheetui/pasteoptions.h"

inline constexpr WORD HID_PASTE_OPTIONS_DIALOG = 2510, HID_SEPARATORS_DIALOG = 2538, HID_FORMULA_BUILDER = 2523;

inline constexpr int FORMULA_BUILDER_SIZE = 300;  // the builder's text with its leading character
inline constexpr int FORMULA_BUILDER_MAX = 299;   // characters the builder's edit holds

struct CommandDialogsState {
  PasteSpecialOptions pasteSpecialOptions;  // the last choices, for the module's life
  PasteSpecialOptions pasteWorking;         // while the dialog runs
  char* separatorsText = nullptr;           // the caller's text while the separators dialog runs
  char formulaBuilderText[FORMULA_BUILDER_SIZE] = "";
  int builderLimit = FORMULA_BUILDER_MAX;   // the most characters the caller can take back
  bool categoryChanged = false;             // the next WM_SETFOCUS focuses the function list
};
extern CommandDialogsState commandDialogs;
void ResetCommandDialogsState();  // tests only

// Paste Special options: 1 OK (the options copied back), 0 cancel.
int RunPasteOptionsDialog(HWND owner, PasteSpecialOptions* options);
// Cell Edit Separators on `text` (at most 254 characters): 1 OK (the text read back), else 0.
int RunSeparatorsDialog(HWND owner, char* text);
// The builder on the entry line's text: a text that is neither empty nor starts with "=" or "@"
// beeps and gives 0. After OK with a non-empty text the entry line holds "=" and it, cut to the
// 249 characters after "=" that the entry line keeps. 1 OK, else 0.
int RunFormulaBuilderForEntry(HWND owner, HWND entryLine);
// The builder on `text` (the formula without "="): after OK the text, cut to size - 1, is copied
// back. 0 for size 0 or cancel, else 1.
int RunFormulaBuilderForText(HWND owner, char* text, int size);

// The Formula builder command: the cursor cell into the entry line, the focus there, and the
// builder opened as F12 opens it.
struct TableRecord;
void OpenFormulaBuilder(TableRecord* table);
// F12 released in the entry line: the builder runs on it; then Enter (OK) or Esc goes to the
// control strip, which commits or cancels the entry.
void FormulaBuilderKey(HWND entryLine);

// The function template of a builder list text ("IF(a,b,c)" gives "IF(,,)") and its number of
// argument slots (the caret goes back by that many; 0 when the text has no ")"): see cmddlg.cpp.
int MakeFunctionTemplate(const char* text, char* out, int outSize);
// The help context of a function: its position in the category's full list (placeholders counted)
// plus the category's first help id; HID_FORMULA_BUILDER for a category or position out of range.
WORD FunctionHelpId(int category, int position);

BOOL PASTESPCDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL EDITSEPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL FORMULADLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
