// The Roman-numeral writer; see roman.h.
#include "numfmt/roman.h"

int FormatRomanText(int value, char* buffer) {
  buffer[0] = '\0';
  if (value < 1 || value > 3999) return 0;
  static const char LETTERS[] = "IVXLCDM";
  // The digit patterns: 'o' one-letter, 'f' five-letter, 't' the next place's one-letter.
  static const char* const PATTERNS[10] = {"", "o", "oo", "ooo", "of", "f", "fo", "foo", "fooo", "ot"};
  int length = 0;
  int divisor = 1000;
  for (int place = 3; place >= 0; --place, divisor /= 10) {
    const int digit = (value / divisor) % 10;
    for (const char* p = PATTERNS[digit]; *p != '\0'; ++p) {
      const int letter = 2 * place + (*p == 'o' ? 0 : *p == 'f' ? 1 : 2);
      buffer[length++] = LETTERS[letter];
    }
  }
  buffer[length] = '\0';
  return length;
}

// ---- Numerals of series fill -----------------------------------------------------------------

namespace {

constexpr char kRomanCapitals[] = "IVXLCDM";
constexpr char kRomanSmall[] = "ivxlcdm";
constexpr short kRomanLetterValue[7] = {1, 5, 10, 50, 100, 500, 1000};

bool IsRomanFiveLetter(short index) { return index == 1 || index == 3 || index == 5; }  // V L D
bool IsAsciiCapital(char c) { return c >= 'A' && c <= 'Z'; }
char AsciiLower(char c) { return IsAsciiCapital(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

short RomanLetterValue(char letter) {
  for (short i = 0; i < 7; ++i) {
    if (letter == kRomanCapitals[i] || letter == kRomanSmall[i]) return i;
  }
  return -1;
}

void FormatRoman(short value, char* buffer, short size, short capitals) {
  if (buffer == nullptr || size <= 0) return;
  buffer[0] = '\0';
  if (value < 1 || value > 4999 || size < ROMAN_BUFFER_SIZE) return;
  // Every whole thousand is one M (up to four); the rest is the shared writer's.
  int length = 0;
  for (int m = value / 1000; m > 0; --m) buffer[length++] = 'M';
  FormatRomanText(value % 1000, buffer + length);
  if (capitals == 0) {
    for (char* p = buffer; *p != '\0'; ++p) *p = AsciiLower(*p);
  }
}

short ParseRoman(const char* text) {
  if (text == nullptr || text[0] == '\0') return -1;
  const bool capitals = IsAsciiCapital(text[0]);
  int total = 0;
  short limit = 6;  // the highest letter index still allowed
  int repeat = 0;   // how often the letter at `limit` came in a row: 0 at the start, so that "MMMM" reads
  for (const char* p = text; *p != '\0'; ++p) {
    if (IsAsciiCapital(*p) != capitals) return -1;
    const short letter = RomanLetterValue(*p);
    if (letter < 0) return -1;
    if (letter == limit) {
      if (IsRomanFiveLetter(letter) && repeat > 0) return -1;
      if (++repeat > 4) return -1;
      total += kRomanLetterValue[letter];
      continue;
    }
    if (letter > limit) return -1;
    const short next = p[1] != '\0' ? RomanLetterValue(p[1]) : -1;
    if (next > letter) {
      // A subtractive pair such as "CM": only ones subtract, and not from beyond what is allowed.
      if (IsRomanFiveLetter(letter) || limit < next - letter - 1) return -1;
      if (IsAsciiCapital(p[1]) != capitals) return -1;
      total += kRomanLetterValue[next] - kRomanLetterValue[letter];
      ++p;
      limit = static_cast<short>(letter - 1);
      repeat = 0;  // the pair's lower letter may follow once more as the limit ("XCV", "CDL")
      continue;
    }
    total += kRomanLetterValue[letter];
    limit = letter;
    repeat = 1;
  }
  return static_cast<short>(total);
}
