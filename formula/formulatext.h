// Formula text rendering: the postfix code of a FormulaRecord (formula/code.h) back to the infix
// text the user typed.
//
// No precedence is needed: grouping parentheses are OP_IDENTITY tokens, so the order of the text
// and its parentheses follow from the code alone. Each operand is written when the walk reaches
// it, preceded by the names of the functions whose first argument it begins (outermost first)
// or by the separator that leads to it; a closing ")" is written when a function token is
// reached, after dropping any "," that ends the output (omitted trailing arguments vanish).
//
// The text is in the compiler's syntax ("," between arguments, "." as decimal point);
// RenderFormulaSource then localizes it with the list and decimal separators of the
// international settings. Compiling the rendered text (separators translated back) gives the
// same code: numbers are written with 14 significant digits, or in the shortest exact form when
// 14 digits would not give the same double back.
//
// Bounds: every write is checked against the caller's buffer size, so a too-small buffer gives a
// truncated text (always NUL-terminated) and a 0 result, never a write past it.
// FORMULA_SOURCE_SIZE holds the rendering of every code of at most 238 bytes: a 2-byte token
// writes at most its 59-character keyword, "@", ")" and one separator of 2 characters; every
// other token writes fewer characters per code byte.
//
// The render state is module-wide (one rendering at a time); the walk trusts its code (code from
// outside passes ValidateFormulaCode first).
#pragma once

#include <cstdint>

#include "formula/code.h"

inline constexpr int FORMULA_SOURCE_SIZE = 2 + (MAX_FORMULA_CODE_BYTES / 2) * 64;  // "=", text, NUL

// The names of a link of the table's DDE link table, as the renderer asks for them.
struct FormulaLinkNames {
  const char* server = "";
  const char* topic = "";
  const char* item = "";
};
// Fills `names` for `index`; names of a link that is gone stay "". The default reads the
// current table's ddeLinks (exchange/ddelinks.h).
using FormulaLinkNameHook = void (*)(const LinkIndex& index, FormulaLinkNames* names);

struct RenderState {
  const std::uint8_t* code = nullptr;  // the token being rendered
  char* outputStart = nullptr;         // the first character of the caller's buffer
  char* output = nullptr;              // the next character of the caller's buffer
  char* outputEnd = nullptr;           // the last byte of the buffer (kept for the NUL)
  bool truncated = false;              // a write did not fit
  FormulaLinkNameHook linkNames = nullptr;  // SetFormulaLinkNameHook; null = the table's link table
};
extern RenderState formulaRender;
void ResetRenderState();  // tests only

void SetFormulaLinkNameHook(FormulaLinkNameHook hook);

// Writes "=" and the infix text of the formula of the cell at (column, row), a NUL, then
// localizes the text; the buffer holds `size` bytes (FORMULA_SOURCE_SIZE holds every formula).
// 1; 0 when the cell holds no formula ("" written) or the text did not fit (truncated).
int RenderFormulaSource(std::int16_t column, std::int16_t row, char* buffer, int size);

// Writes the infix text of the code at `code` (tokens up to the end byte) into buffer (`size`
// bytes, NUL-terminated), without "=" and without localizing. 1, or 0 when truncated.
int RenderFormulaCode(const std::uint8_t* code, char* buffer, int size);

// Outside quoted texts, replaces every "," with the list separator and every "." with the decimal
// separator of the international settings. A quoted text runs from a double or single quote to
// the next equal quote (or the end).
void LocalizeFormulaText(char* buffer);

// Helpers, exposed for the sheet commands and tests.
// The column letters of column 1..256 ("A".."Z", "AA".."IV"; three letters above 702) into
// `text` (at least 4 bytes); returns the number of letters.
int FormatColumnLetters(int column, char* text);
// The text of one cell operand (row word, column word) into `text` (at least 12 bytes):
// "?????" when either word is 0xFFFF, else "$" for an absolute column, letters, "$" for an
// absolute row, the row number.
int FormatCellOperand(std::uint16_t rowWord, std::uint16_t columnWord, char* text);
