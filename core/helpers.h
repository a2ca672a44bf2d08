// Shared helpers of the sheet core: date names and the clock, A1 reference texts, number-to-text
// with at most 14 significant digits, decimal text to numbers, case-insensitive comparison,
// character search, word ends, byte moves, fractions, tool-bar control sizes, the framed sample
// field and the floating-point set-up. Message pumping lives in core/pump.h.
//
// Serial day numbers live in core/dateserial.h. Every function that writes a text into a caller's
// buffer names the buffer size it needs (the constants below count the NUL). The text conversions
// work on a copy in the local heap and give an empty text or 0 when that copy cannot be had. Nothing
// here shows a message (except ShowHelperError) or Throws.
#pragma once

#include <cstdint>

#include "platform/types.h"

// ---- buffer sizes -------------------------------------------------------------------------------

inline constexpr int DATE_NAME_SIZE = 4;             // a month or day abbreviation: 3 characters
inline constexpr int CURRENT_DATE_TEXT_SIZE = 32;    // FormatCurrentDate
inline constexpr int CURRENT_TIME_TEXT_SIZE = 20;    // FormatCurrentTime
inline constexpr int COLUMN_LETTERS_SIZE = 3;        // FormatColumnLetters
inline constexpr int CELL_REF_TEXT_SIZE = 12;        // FormatCellRef, FormatAbsCellRef: "$IV$-32768"
inline constexpr int DOUBLE_TEXT_SIZE = 32;          // FormatDoubleText, FormatExpDoubleText
inline constexpr int FIXED_DOUBLE_TEXT_SIZE = 344;   // FormatFixedDoubleText of any finite double
inline constexpr int INT_TEXT_SIZE = 34;             // FormatIntText, FormatLongText, FormatULongText
inline constexpr int MAX_DOUBLE_DIGITS = 14;         // significant digits of number-to-text

inline constexpr WORD IDS_MONTH_NAMES = 5101;  // 5101..5112, January first
inline constexpr WORD IDS_DAY_NAMES = 5121;    // 5121..5127, Sunday first
inline constexpr WORD IDS_HELPER_ERROR = 4203;

// ---- module-wide state --------------------------------------------------------------------------

struct HelpersState {
  char monthNames[12][DATE_NAME_SIZE] = {};  // written by LoadDateNames
  char dayNames[7][DATE_NAME_SIZE] = {};     // written by LoadDateNames
  char* tokenNext = nullptr;                 // NextToken: the rest of the remembered text, or null
};
extern HelpersState helpers;
void ResetHelpersState();  // tests only

// ---- dates and the clock ------------------------------------------------------------------------

// Loads the 12 month and 7 day abbreviations (strings 5101..5112, 5121..5127, at most 3 characters
// each). Non-zero when one of them is missing; the others are loaded regardless.
int LoadDateNames();

// The system date (day 1..31, month 1..12, year).
void GetCurrentDate(std::int16_t* day, std::int16_t* month, std::int16_t* year);

// A read of the system date that fills nothing and returns 0.
int ReadSystemDate();

// Writes the system date as "Sun,  5 Jan, 2025" ("%s, %2d %s, %4d"); the buffer holds
// CURRENT_DATE_TEXT_SIZE bytes. Returns the buffer.
char* FormatCurrentDate(char* buffer);

// The system time as hours * 3600 + minutes * 60 + seconds.
LONG GetSecondsOfDay();

// Writes the system time as "hh:mm:ss"; the buffer holds CURRENT_TIME_TEXT_SIZE bytes.
char* FormatCurrentTime(char* buffer);

// Splits the fraction of `serial` (the time of day) into hours, minutes and seconds, rounded to the
// nearest second; returns the seconds of the day. A serial that is not finite gives 0.
LONG SplitTimeOfDay(double serial, std::int16_t* hours, std::int16_t* minutes, std::int16_t* seconds);

// 1 when 0 <= hours <= 23, 0 <= minutes <= 59 and 0 <= seconds <= 59, else 0.
int IsValidTime(int hours, int minutes, int seconds);

// ---- A1 references ------------------------------------------------------------------------------

// Writes the letters of columns 1..256 ("A".."IV") with a NUL into a buffer of COLUMN_LETTERS_SIZE
// bytes and returns their count (1 or 2); any other column gives an empty text and -1.
int FormatColumnLetters(std::int16_t column, char* buffer);

// Writes the relative A1 text of a cell ("AB5"); the buffer holds CELL_REF_TEXT_SIZE bytes. A column
// outside 1..256 writes no letters. Returns the buffer.
char* FormatCellRef(char* buffer, std::int16_t column, std::int16_t row);

// The same with "$" before the letters and before the row ("$AB$5").
char* FormatAbsCellRef(char* buffer, std::int16_t column, std::int16_t row);

// 1 when the text starts with an A1 reference (an optional "$", one or two letters of either case,
// an optional "$", the row) of a cell inside the table (columns 1..256, rows 1..16384); the rest of
// the text is ignored. Else 0. The outputs get the column and row read so far (0 when none, or when
// the row does not fit 16 bits).
int ParseCellRef(const char* text, std::int16_t* column, std::int16_t* row);

// ---- number to text -----------------------------------------------------------------------------

// Writes the value with at most `digits` significant digits (clamped to 1..14), in the fixed form
// ("12.", "0.25", "0.00000000000015") or, when that would need more digits or a point further than
// `digits` places away, in the exponent form ("1.5e+020"). The fixed form keeps its point even when
// nothing follows it. Zero gives "0."; infinities "inf" and "-inf", NaN "nan". The buffer holds
// DOUBLE_TEXT_SIZE bytes. Returns the buffer.
char* FormatDoubleText(double value, std::int16_t digits, char* buffer);

// The exponent form of FormatDoubleText: "-", the first digit, ".", the further digits (or "0"),
// "e", the sign and three exponent digits. The buffer holds DOUBLE_TEXT_SIZE bytes.
char* FormatExpDoubleText(double value, std::int16_t digits, char* buffer);

// The fixed form of FormatDoubleText for any value, with at most `digits` significant digits and
// zeros up to the point ("100000000000000000000."); the buffer holds FIXED_DOUBLE_TEXT_SIZE bytes.
char* FormatFixedDoubleText(double value, std::int16_t digits, char* buffer);

// Writes the value in `radix` (2..36; lower-case letters above 9) into a buffer of INT_TEXT_SIZE
// bytes. A negative value gets a minus sign in radix 10 and is written as its unsigned 16- (or 32-)
// bit pattern in other radices. Empty text when no working memory can be had or the radix is out of
// range. Returns the buffer.
char* FormatIntText(std::int16_t value, char* buffer, std::int16_t radix);
char* FormatLongText(LONG value, char* buffer, std::int16_t radix);
char* FormatULongText(DWORD value, char* buffer, std::int16_t radix);

// ---- text to number -----------------------------------------------------------------------------

// The decimal number at the start of the text: leading white space, a sign, digits, a decimal
// point ".", an exponent ("e" or "E", a sign, digits). A text without digits reads as 0; overflow
// gives a signed infinity and underflow a signed zero. 0.0 when the text cannot be copied.
void ParseDoubleText(const char* text, double* value);
double ConvertTextToDouble(const char* text);

// The decimal integer at the start of the text (leading white space and one sign allowed; reading
// stops at the first non-digit). ParseLongText keeps the low 32 bits of the value, so that an
// unsigned 32-bit text (a colour written with "%lu") reads back as the same bits; ParseIntText
// saturates to the 16-bit range, so a large number never wraps onto a small one. 0 when there are
// no digits or the text cannot be copied.
LONG ParseLongText(const char* text);
std::int16_t ParseIntText(const char* text);

// ---- texts and bytes ----------------------------------------------------------------------------

// Compares at most n characters, upper-cased with the platform's ANSI rules, stopping at the first
// difference or at the end of either text (the NUL counts as character 0). The difference of the
// first unequal pair as signed bytes (a's - b's), or 0.
int CompareTextNoCase(const char* a, const char* b, int n);

// Compares at most n characters exactly, the same way; and n bytes as unsigned bytes (memcmp).
int CompareTextBounded(const char* a, const char* b, int n);
int CompareBytes(const void* a, const void* b, int n);

// The first (last) occurrence of the character, stepping by ANSI characters; null when absent.
// The terminating NUL is never an occurrence.
const char* FindChar(const char* text, int character);
const char* FindLastChar(const char* text, int character);
inline char* FindChar(char* text, int character) {
  return const_cast<char*>(FindChar(static_cast<const char*>(text), character));
}
inline char* FindLastChar(char* text, int character) {
  return const_cast<char*>(FindLastChar(static_cast<const char*>(text), character));
}

// Skips leading blanks and tabs and returns the index of the next blank, tab, CR, LF or NUL.
// *lineEnd becomes 0 when that character is a blank or tab, else 1.
int FindWordEnd(const char* text, std::int16_t* lineEnd);

// The next token of the text between the delimiters; a null text continues the last one. The text
// is changed (a NUL ends each token) and must outlive the calls. Null when no token is left.
char* NextToken(char* text, const char* delimiters);

// Copies `count` bytes; the ranges may overlap. A count <= 0 copies nothing.
void MoveBytes(void* destination, const void* source, int count);

// Sets `count` bytes to `value`. A count <= 0 sets nothing.
void FillBytes(void* destination, int value, int count);

// Copies at most count - 1 characters of `source` and a NUL into a buffer of `count` bytes
// (count > 0). Returns the destination.
char* CopyTextBounded(char* destination, const char* source, int count);

// Unlocks and frees a local-memory block (nothing for 0).
void FreeLocalBlock(HLOCAL block);

// ---- arithmetic ---------------------------------------------------------------------------------

// The integer part and the fraction of the value, both with the sign of the value.
void SplitFraction(double value, double* integerPart, double* fraction);

// a / b (an infinity or NaN when b is 0).
double ComputeRatio(WORD a, WORD b);

// a * 2.54 / b.
double CentimetreRatio(WORD a, WORD b);

// The integer part of n * x, and of x / 2.54 * n, saturated to 32 bits (NaN gives 0).
LONG ScaleToLong(double x, WORD n);
LONG ScaleFromCentimetres(double x, WORD n);

// |x|.
double AbsDouble(double x);

// ---- windows and the platform -------------------------------------------------------------------

struct ControlSize {
  std::int16_t width;
  std::int16_t height;
};

// The pixel size of a 14 x 14 dialog-unit tool-bar control: the utility library's dialog base
// units, width * 14 / 4 and height * 14 / 8.
ControlSize GetStripControlSize();

// Draws a black one-pixel rectangle through (left + 1, top + 1) and (right - 2, bottom - 2) of the
// window's client rectangle, with a pen made and deleted for the call.
void DrawInnerFrame(HWND window);

// Moves the window, keeping its size, so that it is centred on the screen.
void CenterWindow(HWND window);

// Writes the module's file path up to and including its last "\", "/" or ":" into a buffer of
// `size` bytes (an empty text when there is none). Returns the buffer.
char* GetModuleDirectory(char* buffer, int size);

// Beeps and shows string 4203 in an error box owned by the host frame.
void ShowHelperError();

// Masks the invalid-operation, division-by-zero, overflow and underflow exceptions (they give IEEE
// special values, never a trap) of the SSE unit and of the x87 unit, whose precision becomes the
// 64-bit mantissa; the denormal and inexact masks stay as they are.
void InitFpuControl();
