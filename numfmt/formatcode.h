// The format-code interpreter: one number and one canonical format code give up to 256 characters
// of display text, each with its TextAttributes.
//
// The language, outermost first: a code in "{" ... "}" whose closing brace is its last character is
// a group around the whole code (an attribute code right after the "{" sets the base attributes);
// up to three sections separated by ";" (positive or all, negative, zero); a section may start
// with a condition "[<100]" that chooses between two alternatives separated by ";". Elements:
// digit placeholders "#" "0" "?", "." decimal point, "," thousands separator (a trailing one
// divides by 1000 each), "E+"/"E-" exponent, "%" (times 100), "$" currency symbol, "/" ":" date
// and time separators, d dd ddd dddd, m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh,
// s ss, "am/pm" "a/p", quoted text, a backslash escape, attribute codes and "{" "}" groups
// (textattr.h), anything else literal.
//
// Dates count day 0 as 30 December 1899 (Gregorian throughout: 1 January 1900 is day 2, 1 March
// 1900 day 61); day 65535, 4 June 2079, is the last that can be shown. The fraction is the time.
//
// The state is module-wide (numfmtInt.h) and reset by every call: the interpreter is not
// re-entrant, and no callback it calls may start another rendering. Nothing is allocated.
#pragma once

#include <cstdint>

#include "numfmt/intl.h"
#include "numfmt/textattr.h"
#include "platform/types.h"

inline constexpr int GENERAL_CODE_SIZE = 14;  // MakeGeneralCode: the longest code has 13 characters

// Renders `value` through `code` under `locale` (null: the current settings), starting from the
// attributes `defaults` (never null). Copies min(*length, characters produced) characters into
// `buffer` without a NUL and stores that count in *length (a null length means a 256-character
// buffer). When `runList` is given it receives, on success, the list that the callbacks'
// MAKEATTRIBLIST links from the per-character attributes when an attribute code was applied, and
// null otherwise (the list lives in the interpreter's state until the next rendering).
// Returns -1 on success; 0 when the code or the buffer is null; else the code position where
// interpretation stopped (0 in some failures).
std::int16_t FormatNumber(double value, const char* code, const LocaleRecord* locale, const TextAttributes* defaults,
                          const FontCallbackTable* callbacks, FontRun** runList, char* buffer, WORD* length);

// Writes into `buffer` (GENERAL_CODE_SIZE bytes) a code that shows `value` in about width - 1
// characters (every caller passes 12; widths below 4 count as 4).
void MakeGeneralCode(double value, char* buffer, std::int16_t width);

// The date of a serial: day 1..31, month 0..11, year; returns the weekday 0..6 (0 Sunday), or -1
// (outputs untouched) when the whole part of the serial lies outside 0..65535.
std::int16_t SerialToDate(double serial, std::int16_t* day, std::int16_t* month, std::int16_t* year);

// The time of day of a serial, rounded to the second (a fraction just below 1 gives hour 24);
// returns the seconds of the day. A serial that is not finite counts as 0.
std::int32_t SerialToTime(double serial, std::int16_t* hours, std::int16_t* minutes, std::int16_t* seconds);

// The 16 significant decimal digits of |value| (the rest reads as "0") and its decimal exponent
// (the number of digits before the point; 0 for zero). 0 when the value is not finite.
struct DecimalDigits {
  char digits[17];
  int exponent;
  char At(int index) const { return index >= 0 && index < 16 ? digits[index] : '0'; }
};
int ToDecimalDigits(double value, DecimalDigits* out);
