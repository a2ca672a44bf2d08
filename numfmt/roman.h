// Roman numerals: the one writer of the module, shared by the ROMAN function of the formula engine
// and the format-code interpreter.
//
// The decimal digits are written from the most significant place down, each with the letter pair
// of its place from "IVXLCDM" (units I and V, tens X and L, hundreds C and D, thousands M) and the
// one-letter of the next place as its ten: 1-3 repeat the one-letter, 4 is one-letter and
// five-letter, 5 the five-letter, 6-8 the five-letter and one to three one-letters, 9 the
// one-letter and the ten-letter, 0 nothing. 1994 is "MCMXCIV", 3999 "MMMCMXCIX".
#pragma once

inline constexpr int ROMAN_TEXT_SIZE = 16;  // "MMMDCCCLXXXVIII" (3888) and its NUL

// Writes `value` (1..3999) as a Roman numeral into `buffer` (ROMAN_TEXT_SIZE bytes) and returns its
// length; a value outside 1..3999 gives the empty text and 0.
int FormatRomanText(int value, char* buffer);

// ---- Numerals of series fill: writing 1 to 4999 in either case, and reading them back ----------
//
// Letters, in value order one, five, ten, fifty, hundred, five hundred, thousand: "IVXLCDM" or
// "ivxlcdm"; the letter index 0-6 stands for 1, 5, 10, 50, 100, 500, 1000. 4000 is "MMMM"; the
// longest numeral, 4888, has 16 letters.

inline constexpr int ROMAN_BUFFER_SIZE = 17;  // "MMMMDCCCLXXXVIII" and its NUL

// Writes the numeral of `value` into `buffer` (`size` bytes), in capitals when `capitals` is
// non-zero. A value outside 1-4999 or a buffer smaller than ROMAN_BUFFER_SIZE gives an empty text
// (nothing is written when the buffer is null or `size` is not positive).
void FormatRoman(short value, char* buffer, short size, short capitals);

// The value of the NUL-terminated numeral, or -1 when it is not one (mixed letter case, another
// character, an increasing run such as "IIX", a fifth equal letter in a row, V L or D twice in a
// row, an empty text). Some loose forms are accepted: "IC" is 99, "VIX" 14.
short ParseRoman(const char* text);

// The letter index 0-6 of a Roman letter of either case, -1 for any other character.
short RomanLetterValue(char letter);
