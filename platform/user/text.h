// Text functions of the USER stand-in over single-byte Windows-1252 texts, with fixed tables
// (the C locale is never consulted).
//
// Letters: A to Z, a to z, and in 0x80 to 0xFF: Š Œ Ž Ÿ (upper), ƒ š œ ž µ ß à to ö ø to ÿ
// (lower), À to Ö Ø to Þ (upper), ª º (letters without case). Case pairs: A-Z/a-z, Š/š, Œ/œ,
// Ž/ž, Ÿ/ÿ, À..Þ/à..þ except ×/÷; ƒ, µ, ß have no upper-case form and stay.
//
// Collation of lstrcmp and lstrcmpi. Each character has a rank:
//   NUL < control characters (in code order) < blank and the other non-alphanumeric characters
//   (in code order) < digits 0 to 9 < letters in alphabetical order, each accented form right
//   after its base letter (A ª À Á Â Ã Ä Å Æ B C Ç D Ð E È É Ê Ë F ƒ G H I Ì Í Î Ï J K L M N Ñ
//   O º Ò Ó Ô Õ Ö Ø Œ P Q R S Š ß T Þ U Ù Ú Û Ü V W X Y Ý Ÿ Z Ž µ), upper and lower case of one
//   letter having the same rank.
// lstrcmpi compares rank by rank; the first difference decides (a shorter text that is a prefix
// sorts first). lstrcmp does the same and, when the texts differ only in case, the first position
// whose case differs decides: lower case before upper case ("abc" < "aBc" < "ABC").
#pragma once

#include <cstdarg>

#include "platform/types.h"

// Upper- or lower-cases the NUL-terminated text in place; returns it (null stays null).
char* AnsiUpper(char* text);
char* AnsiLower(char* text);
// The single-character forms (Win16 passed the character in the pointer): the converted
// character of `c` (its low byte).
int AnsiUpperChar(int c);
int AnsiLowerChar(int c);
// Converts `length` bytes in place (NULs included); returns length.
UINT AnsiUpperBuff(char* text, UINT length);
UINT AnsiLowerBuff(char* text, UINT length);
// The next character (stays at the NUL) and the previous one (stays at `start`).
char* AnsiNext(const char* current);
char* AnsiPrev(const char* start, const char* current);

BOOL IsCharAlpha(char c);
BOOL IsCharAlphaNumeric(char c);  // the letters and the digits 0 to 9
BOOL IsCharUpper(char c);
BOOL IsCharLower(char c);

// Length of the text (0 for null).
int lstrlen(const char* text);
// Copies or appends `source` (null counts as empty); returns `destination`.
char* lstrcpy(char* destination, const char* source);
char* lstrcat(char* destination, const char* source);
// Copies at most max − 1 bytes and a NUL (max ≥ 1); returns `destination`.
char* lstrcpyn(char* destination, const char* source, int max);
// Compare in the collation above: negative, 0 or positive. Null counts as empty.
int lstrcmp(const char* a, const char* b);
int lstrcmpi(const char* a, const char* b);

// Formats into `buffer`, which receives at most 1024 bytes with the NUL (longer output is cut);
// returns the number of bytes written without the NUL. Conversions: %d %i (a 16-bit signed value
// taken from an int argument), %u %x %X (16-bit unsigned from an int), with "l" (%ld %li %lu %lx
// %lX) a 32-bit value from a LONG or DWORD argument; %c (an int); %s (a const char*; null prints
// "(null)"); %% . Flags: '-' left-aligns, '0' pads numbers with zeros, '#' puts 0x or 0X before
// hexadecimal. A width pads; a precision gives the most characters of %s and the fewest digits
// of numbers. An unknown conversion character is copied as it is.
int wsprintf(char* buffer, const char* format, ...);
int wvsprintf(char* buffer, const char* format, va_list arguments);
