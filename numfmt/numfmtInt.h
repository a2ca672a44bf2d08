// Private to the number formats: the reading position of the format-code interpreter, which the
// attribute codes (textattr.cpp) and the interpreter (formatcode.cpp) share, and the condition
// reader of sections and conditional attributes.
#pragma once

#include <cstdint>

#include "numfmt/intl.h"
#include "numfmt/textattr.h"

inline constexpr int OUTPUT_SIZE = 256;      // characters of one rendering
inline constexpr int MAX_PLACEHOLDERS = 32;  // integer, fraction and exponent placeholders each
inline constexpr int MAX_SEPARATORS = 8;

enum DigitState : std::uint8_t {
  DIGITS_NONE = 0,
  DIGITS_INTEGER = 1,
  DIGITS_FRACTION = 2,
  DIGITS_EXPONENT_SIGN = 3,
  DIGITS_EXPONENT = 4,
  DIGITS_GROUP_ENDED = 5,
};

// One recorded digit or separator position; its attributes are those in force where it stood.
struct Placeholder {
  char character;  // '#', '0', '?' or ','
  std::uint16_t outputPosition;
  TextAttributes attributes;
};

// A decimal point or exponent sign with where it stood.
struct MarkPlaceholder {
  char character;  // '.', '+', '-', or ' ' when there is none
  std::uint16_t outputPosition;
  TextAttributes attributes;
};

// The interpreter's module-wide state; every FormatNumber starts by resetting it.
struct InterpreterState {
  const char* codeText = nullptr;  // the code being read
  int codePosition = 0;            // index of the next character
  const LocaleRecord* currentLocale = nullptr;              // null: the current settings
  const FontCallbackTable* currentFontCallbacks = nullptr;  // of the table being rendered
  char outputText[OUTPUT_SIZE];     // not NUL-terminated
  FontRun outputRuns[OUTPUT_SIZE];  // one per output character; only the attributes are written
  int outputLength = 0;
  bool attributesUsed = false;  // an attribute code was applied: a run list is built
  bool afterHour = false;       // an hour code came last of the hour and minutes codes
  bool negativeSection = false;
  DigitState digitState = DIGITS_NONE;
  Placeholder integerPlaceholders[MAX_PLACEHOLDERS];
  Placeholder fractionPlaceholders[MAX_PLACEHOLDERS];
  Placeholder exponentPlaceholders[MAX_PLACEHOLDERS];
  Placeholder separatorPlaceholders[MAX_SEPARATORS];
  int integerCount = 0;
  int fractionCount = 0;
  int exponentCount = 0;
  int separatorCount = 0;
  bool trailingSeparator = false;
  MarkPlaceholder decimalPlaceholder;
  MarkPlaceholder exponentSign;
  std::uint8_t percentCount = 0;
  TextAttributes base;  // the default attributes, after the bracket of a whole-code group
  int codeEnd = 0;      // index of the NUL, or of the closing brace of a whole-code group
};
extern InterpreterState interp;

// The character at the code position (NUL at the end of the text).
inline char CodeAt(int offset = 0) { return interp.codeText[interp.codePosition + offset]; }
// The interpreter stands at the end of the code (its NUL or the closing brace of a whole group).
inline bool AtCodeEnd() { return interp.codePosition >= interp.codeEnd; }

// Reads a condition "[" operator number "]" at the code position (blanks allowed around operator
// and number) and sets *holds to whether `value` satisfies it. 1, or 0 when malformed.
int ReadCondition(double value, bool* holds);

// The typed-entry scanner's short way for a plain decimal number without font runs: an optional
// sign before a digit, digits and at most one decimal separator, at least one digit, at most
// PLAIN_NUMBER_LENGTH characters. Writes the same format code (of `size` characters at most) and
// value as the full scanner and returns the code's length; -1 when the text is not such a number
// (nothing is then promised of code and value).
inline constexpr int PLAIN_NUMBER_LENGTH = 15;
int ScanPlainNumber(const char* text, char* code, int size, double* value);
