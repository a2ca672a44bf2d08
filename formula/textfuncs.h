// The text functions and rounding: LEN, VALUE, CLEAN, TRIM, UPPER, LOWER, PROPER, CHAR, CODE,
// ROUND, FIXED, DOLLAR, ROMAN, LEFT, RIGHT, MID, FIND, SEARCH, SUBSTITUTE and REPLACE.
//
// Texts are taken with PopText (at most 300 characters) and every text result is cut to 300. Case
// and the letter test are the platform's ANSI ones; the space class (9..13 and 32) and the
// printable class (32..126) are the classic ASCII table's, in which no code from 128 up has a class.
//
// Positions are 1-based. Counts and positions are truncated toward zero and saturate far beyond
// any text length (COUNT_LIMIT), so LEFT("abc", 40000) is "abc", never a wrapped negative count.
// MID and REPLACE with a negative count take the characters ending at the start; where that run
// would begin before the first character it is cut there, and nothing outside the text is read.
//
// FIND tries every position from the start on, so overlapping candidates are found (FIND("aab",
// "aaab") is 2). SEARCH's "*" backtracks: it matches any run, the shortest that lets the rest of
// the pattern match (SEARCH("a*bc", "abxbc") is 1). SUBSTITUTE with an empty old text gives the new
// text repeated up to 300 characters, and the text unchanged when the new text is empty too.
#pragma once

#include <cstdint>

#include "formula/opcodes.h"

inline constexpr int COUNT_LIMIT = 1 << 20;  // where counts and positions saturate

// Truncates toward zero and saturates to -COUNT_LIMIT..COUNT_LIMIT (NaN gives 0).
int TruncateCount(double x);

// ROUND: x rounded to d decimals (d split into integer part and fraction, a fraction of at least
// one half adding one; negative decimals round to tens, hundreds...); halves round away from zero,
// as do values within 1e-10 below a half. A value with no digits at that scale is returned as it
// is, so a large x or d never overflows.
double RoundToDecimals(double x, double d);

// The 0-based position of the first match of `pattern` in `text` at or after `from`, or -1. FIND
// compares exactly; SEARCH compares ANSI upper-cased with the wildcards "?", "*" and "~".
int FindTextFrom(const char* pattern, int patternLength, const char* text, int textLength, int from);
int SearchTextFrom(const char* pattern, int patternLength, const char* text, int textLength, int from);

// SUBSTITUTE into `out` (MAX_STACK_TEXT + 1 bytes); returns the result's length.
int SubstituteText(const char* text, const char* oldText, const char* newText, char* out);

// The hook of the text family (EVAL_FAMILY_TEXT).
int EvalTextFunction(Opcode opcode, const std::uint8_t* token);
// Installs EvalTextFunction as the evaluator's text family.
void InstallTextFunctions();
