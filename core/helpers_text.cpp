// Shared helpers, the pure part: number-to-text, decimal text to numbers, A1 references, text
// comparison and search, word ends, byte moves and the small arithmetic helpers. See helpers.h.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/helpers.h"
#include "core/limits.h"
#include "platform/convert.h"
#include "platform/kernel/memory.h"
#include "platform/user/user.h"

namespace {

// ---- local-heap copies --------------------------------------------------------------------------

// A working copy in the local heap: the text conversions never work on the caller's memory. The
// copy is released when the record goes out of scope.
struct LocalCopy {
  HLOCAL block = 0;
  char* text = nullptr;

  LocalCopy(const char* source, std::size_t length) {
    if (length >= 0xFFFF) return;  // a local block holds at most 65,535 bytes
    block = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, static_cast<UINT>(length + 1));
    if (block == 0) return;
    text = static_cast<char*>(LocalLock(block));
    if (text == nullptr) {
      LocalFree(block);
      block = 0;
      return;
    }
    std::memcpy(text, source, length);
    text[length] = '\0';
  }
  ~LocalCopy() { FreeLocalBlock(block); }
  LocalCopy(const LocalCopy&) = delete;
  LocalCopy& operator=(const LocalCopy&) = delete;
};

// The most significant digits of an integer text copied for conversion (leading zeros are not
// copied); more digits saturate anyway.
constexpr std::size_t MAX_NUMBER_TEXT = 400;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the leading white space of a text.
std::size_t SkipWhiteSpace(const char* text) {
  std::size_t i = 0;
  while (IsWhiteSpace(text[i])) ++i;
  return i;
}

// ---- digits of a double -------------------------------------------------------------------------

// A value as 0.d1d2...dcount x 10^point, trailing zeros dropped (zero has no digits and point 1).
struct DecimalDigits {
  char digits[MAX_DOUBLE_DIGITS + 1];
  int count;
  int point;
  bool negative;
};

int ClampDigits(std::int16_t digits) {
  if (digits < 1) return 1;
  return digits > MAX_DOUBLE_DIGITS ? MAX_DOUBLE_DIGITS : digits;
}

// Rounds the value to n significant digits (round half to even on the exact binary value).
DecimalDigits ConvertToDigits(double value, int n) {
  DecimalDigits d{};
  d.point = 1;
  if (value == 0.0) return d;  // also -0.0, which shows as 0
  d.negative = std::signbit(value);
  char text[40];
  const auto written =
      std::to_chars(text, text + sizeof text - 1, std::fabs(value), std::chars_format::scientific, n - 1);
  *written.ptr = '\0';
  // text is "d.ddde+XX" (no point when n == 1)
  const char* p = text;
  while (*p != 'e') {
    if (IsDigit(*p)) d.digits[d.count++] = *p;
    ++p;
  }
  d.point = std::atoi(p + 1) + 1;
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  d.digits[d.count] = '\0';
  return d;
}

// Writes "inf", "-inf" or "nan" for a value that is not finite; false for a finite value.
bool WriteSpecialValue(double value, char* buffer) {
  if (std::isfinite(value)) return false;
  std::strcpy(buffer, std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf"));
  return true;
}

void WriteExpForm(const DecimalDigits& d, char* buffer) {
  char* out = buffer;
  if (d.negative) *out++ = '-';
  *out++ = d.count > 0 ? d.digits[0] : '0';
  *out++ = '.';
  if (d.count > 1) {
    for (int i = 1; i < d.count; ++i) *out++ = d.digits[i];
  } else {
    *out++ = '0';
  }
  *out++ = 'e';
  *out++ = d.point <= 0 ? '-' : '+';
  const int exponent = std::abs(d.point - 1);  // at most 324 for a double
  *out++ = static_cast<char>('0' + exponent / 100 % 10);
  *out++ = static_cast<char>('0' + exponent / 10 % 10);
  *out++ = static_cast<char>('0' + exponent % 10);
  *out = '\0';
}

// The fixed form of the digits; never more digits than were converted, so 100.1 stays "100.1".
void WriteFixedForm(const DecimalDigits& d, char* buffer) {
  char* out = buffer;
  if (d.negative) *out++ = '-';
  if (d.point <= 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -d.point; ++i) *out++ = '0';
    for (int i = 0; i < d.count; ++i) *out++ = d.digits[i];
  } else {
    for (int i = 0; i < d.point; ++i) *out++ = i < d.count ? d.digits[i] : '0';
    *out++ = '.';
    for (int i = d.point; i < d.count; ++i) *out++ = d.digits[i];
  }
  *out = '\0';
}

// ---- integers to text ---------------------------------------------------------------------------

// Writes the magnitude in the radix, with a leading "-" when asked, through a scratch block of the
// local heap; an empty text when the radix is bad or no scratch can be had.
char* WriteRadixText(std::uint32_t magnitude, bool minus, int radix, char* buffer) {
  buffer[0] = '\0';
  if (radix < 2 || radix > 36) return buffer;
  const HLOCAL block = LocalAlloc(LMEM_MOVEABLE, INT_TEXT_SIZE);
  if (block == 0) return buffer;
  char* scratch = static_cast<char*>(LocalLock(block));
  if (scratch != nullptr) {
    char reversed[INT_TEXT_SIZE];
    int count = 0;
    do {
      const unsigned digit = magnitude % static_cast<unsigned>(radix);
      reversed[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
      magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    int length = 0;
    if (minus) scratch[length++] = '-';
    while (count > 0) scratch[length++] = reversed[--count];
    scratch[length] = '\0';
    std::memcpy(buffer, scratch, static_cast<std::size_t>(length) + 1);
  }
  FreeLocalBlock(block);
  return buffer;
}

// ---- text to integers ---------------------------------------------------------------------------

// Reads [sign]digits, saturated to [low, high]; 0 without digits. Needs no memory.
std::int64_t ScanSaturatedInteger(const char* p, std::int64_t low, std::int64_t high) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::int64_t magnitude = 0;
  const std::int64_t limit = negative ? -low : high;
  for (; IsDigit(*p); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude >= limit) {  // saturate; the further digits cannot bring it back
      magnitude = limit;
      break;
    }
  }
  return negative ? -magnitude : magnitude;
}

// Reads [sign]digits as the low 32 bits of the value (so an unsigned 32-bit text such as
// "4294967295" reads back as the same bit pattern); 0 without digits. Needs no memory.
LONG ScanWrappedLong(const char* p) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::uint32_t value = 0;
  for (; IsDigit(*p); ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  return static_cast<LONG>(negative ? 0u - value : value);
}

// Copies [sign]digits after the leading white space of the text into the local heap: the sign and
// at most MAX_NUMBER_TEXT digits from the first significant one, so that any number of leading
// zeros reads as none. The copy's text is null when no memory can be had.
struct IntegerTextCopy : LocalCopy {
  explicit IntegerTextCopy(const char* source) : IntegerTextCopy(Find(source)) {}

 private:
  struct Span {
    const char* start;
    std::size_t length;
    char sign;  // 0 without one
  };
  // The copy starts at the last leading zero (or the sign, or the first digit); with a sign that
  // zero's place takes the sign.
  explicit IntegerTextCopy(const Span& span) : LocalCopy(span.start, span.length) {
    if (text != nullptr && span.sign != 0) text[0] = span.sign;
  }
  static Span Find(const char* source) {
    const char* p = source + SkipWhiteSpace(source);
    char sign = 0;
    if (*p == '+' || *p == '-') sign = *p++;
    const char* start = sign != 0 ? p - 1 : p;
    if (*p == '0') {
      while (p[1] == '0') ++p;
      start = p++;
    }
    std::size_t digits = 0;
    while (digits < MAX_NUMBER_TEXT && IsDigit(p[digits])) ++digits;
    return {start, static_cast<std::size_t>(p - start) + digits, sign};
  }
};

// Reads [white space][sign]digits from a local copy, saturated to [low, high]; 0 without digits
// or without the copy.
std::int64_t ParseSaturatedInteger(const char* text, std::int64_t low, std::int64_t high) {
  const IntegerTextCopy copy(text);
  return copy.text != nullptr ? ScanSaturatedInteger(copy.text, low, high) : 0;
}

// Letter number of an ASCII letter of either case (A = 1), or 0.
int LetterNumber(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  return 0;
}

char* WriteCellRef(char* buffer, std::int16_t column, std::int16_t row, bool absolute) {
  char letters[COLUMN_LETTERS_SIZE];
  FormatColumnLetters(column, letters);
  std::snprintf(buffer, CELL_REF_TEXT_SIZE, absolute ? "$%s$%d" : "%s%d", letters, static_cast<int>(row));
  return buffer;
}

}  // namespace

// ---- number to text -----------------------------------------------------------------------------

char* FormatDoubleText(double value, std::int16_t digits, char* buffer) {
  buffer[0] = '\0';
  if (WriteSpecialValue(value, buffer)) return buffer;
  const int n = ClampDigits(digits);
  const DecimalDigits d = ConvertToDigits(value, n);
  const bool expForm = (d.point < 0 && d.count - d.point > n) || std::abs(d.point) > n;
  if (expForm) {
    WriteExpForm(d, buffer);
  } else {
    WriteFixedForm(d, buffer);
  }
  return buffer;
}

char* FormatExpDoubleText(double value, std::int16_t digits, char* buffer) {
  if (!WriteSpecialValue(value, buffer)) WriteExpForm(ConvertToDigits(value, ClampDigits(digits)), buffer);
  return buffer;
}

char* FormatFixedDoubleText(double value, std::int16_t digits, char* buffer) {
  if (!WriteSpecialValue(value, buffer)) WriteFixedForm(ConvertToDigits(value, ClampDigits(digits)), buffer);
  return buffer;
}

char* FormatIntText(std::int16_t value, char* buffer, std::int16_t radix) {
  if (radix == 10 && value < 0) {
    return WriteRadixText(static_cast<std::uint32_t>(-static_cast<std::int32_t>(value)), true, radix, buffer);
  }
  return WriteRadixText(static_cast<std::uint16_t>(value), false, radix, buffer);
}

char* FormatLongText(LONG value, char* buffer, std::int16_t radix) {
  if (radix == 10 && value < 0) {
    return WriteRadixText(0u - static_cast<std::uint32_t>(value), true, radix, buffer);
  }
  return WriteRadixText(static_cast<std::uint32_t>(value), false, radix, buffer);
}

char* FormatULongText(DWORD value, char* buffer, std::int16_t radix) {
  return WriteRadixText(value, false, radix, buffer);
}

// ---- text to number -----------------------------------------------------------------------------

void ParseDoubleText(const char* text, double* value) {
  *value = 0.0;
  // The extent of the decimal syntax: [white space][sign]digits[.digits][(e|E)[sign]digits].
  const std::size_t start = SkipWhiteSpace(text);
  std::size_t end = start;
  if (text[end] == '+' || text[end] == '-') ++end;
  const std::size_t mantissaStart = end;
  std::size_t digitCount = 0;
  while (IsDigit(text[end])) ++end, ++digitCount;
  if (text[end] == '.') {
    ++end;
    while (IsDigit(text[end])) ++end, ++digitCount;
  }
  if (digitCount == 0) return;
  const std::size_t mantissaEnd = end;
  if (text[end] == 'e' || text[end] == 'E') {
    std::size_t e = end + 1;
    if (text[e] == '+' || text[e] == '-') ++e;
    if (IsDigit(text[e])) {
      while (IsDigit(text[e])) ++e;
      end = e;
    }
  }
  const LocalCopy copy(text + start, end - start);
  if (copy.text == nullptr) return;
  const char* first = copy.text;
  const bool negative = *first == '-';
  if (*first == '+' || *first == '-') ++first;
  const char* last = copy.text + (end - start);
  double result = 0.0;
  const auto [stop, error] = std::from_chars(first, last, result, std::chars_format::general);
  (void)stop;
  if (error == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from the decimal magnitude: the position of the first
    // non-zero digit relative to the point, plus the exponent.
    std::int64_t magnitude = 0;
    bool seenPoint = false;
    bool seenDigit = false;
    for (std::size_t i = mantissaStart - start; i < mantissaEnd - start; ++i) {
      const char c = copy.text[i];
      if (c == '.') {
        seenPoint = true;
      } else if (!seenDigit && c == '0') {
        if (seenPoint) --magnitude;
      } else {
        if (!seenDigit) seenDigit = true;
        if (!seenPoint) ++magnitude;
      }
    }
    const char* exponent = std::strpbrk(copy.text, "eE");
    const std::int64_t exponentValue =
        exponent != nullptr ? ScanSaturatedInteger(exponent + 1, -100000, 100000) : 0;
    result = magnitude + exponentValue > 0 ? HUGE_VAL : 0.0;
  } else if (error != std::errc()) {
    result = 0.0;
  }
  *value = negative ? -result : result;
}

double ConvertTextToDouble(const char* text) {
  double value = 0.0;
  ParseDoubleText(text, &value);
  return value;
}

LONG ParseLongText(const char* text) {
  const IntegerTextCopy copy(text);
  return copy.text != nullptr ? ScanWrappedLong(copy.text) : 0;
}

std::int16_t ParseIntText(const char* text) {
  return static_cast<std::int16_t>(ParseSaturatedInteger(text, std::numeric_limits<std::int16_t>::min(),
                                                         std::numeric_limits<std::int16_t>::max()));
}

// ---- A1 references ------------------------------------------------------------------------------

int FormatColumnLetters(std::int16_t column, char* buffer) {
  if (column < 1 || column > MAX_COLUMNS) {
    buffer[0] = '\0';
    return -1;
  }
  if (column <= 26) {
    buffer[0] = static_cast<char>('A' + column - 1);
    buffer[1] = '\0';
    return 1;
  }
  buffer[0] = static_cast<char>('A' + (column - 1) / 26 - 1);
  buffer[1] = static_cast<char>('A' + (column - 1) % 26);
  buffer[2] = '\0';
  return 2;
}

char* FormatCellRef(char* buffer, std::int16_t column, std::int16_t row) {
  return WriteCellRef(buffer, column, row, false);
}

char* FormatAbsCellRef(char* buffer, std::int16_t column, std::int16_t row) {
  return WriteCellRef(buffer, column, row, true);
}

int ParseCellRef(const char* text, std::int16_t* column, std::int16_t* row) {
  *column = 0;
  *row = 0;
  const char* p = text;
  if (*p == '$') ++p;
  int number = LetterNumber(*p);
  if (number == 0) return 0;
  ++p;
  if (LetterNumber(*p) != 0) number = 26 * number + LetterNumber(*p++);
  *column = static_cast<std::int16_t>(number);  // at most 26 * 26 + 26
  if (number > MAX_COLUMNS) return 0;
  if (*p == '$') ++p;
  // The row is read without wrapping: a 16-bit reading would turn "A65537" into row 1. A row that
  // fits 16 bits is stored even when it lies outside the table; one that does not is stored as 0.
  constexpr std::int64_t ROW_LOW = std::numeric_limits<std::int16_t>::min();
  constexpr std::int64_t ROW_HIGH = std::numeric_limits<std::int16_t>::max();
  const std::int64_t value = ParseSaturatedInteger(p, ROW_LOW - 1, ROW_HIGH + 1);
  if (value >= ROW_LOW && value <= ROW_HIGH) *row = static_cast<std::int16_t>(value);
  return value >= 1 && value <= MAX_ROWS ? 1 : 0;
}

// ---- texts and bytes ----------------------------------------------------------------------------

namespace {

// Compares at most n characters as signed bytes, upper-cased first when asked.
int CompareTextAsSignedBytes(const char* a, const char* b, int n, bool upperCase) {
  for (int i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(a[i]);
    int cb = static_cast<unsigned char>(b[i]);
    if (upperCase) {
      ca = AnsiUpperChar(ca);
      cb = AnsiUpperChar(cb);
    }
    const int difference = static_cast<signed char>(ca) - static_cast<signed char>(cb);
    if (difference != 0) return difference;
    if (a[i] == '\0') break;
  }
  return 0;
}

}  // namespace

int CompareTextNoCase(const char* a, const char* b, int n) { return CompareTextAsSignedBytes(a, b, n, true); }

int CompareTextBounded(const char* a, const char* b, int n) { return CompareTextAsSignedBytes(a, b, n, false); }

int CompareBytes(const void* a, const void* b, int n) {
  return n > 0 ? std::memcmp(a, b, static_cast<std::size_t>(n)) : 0;
}

const char* FindChar(const char* text, int character) {
  const char wanted = static_cast<char>(character);
  if (wanted == '\0') return nullptr;
  for (const char* p = text; *p != '\0'; p = AnsiNext(p)) {
    if (*p == wanted) return p;
  }
  return nullptr;
}

const char* FindLastChar(const char* text, int character) {
  const char wanted = static_cast<char>(character);
  if (wanted == '\0') return nullptr;
  const char* p = text + std::strlen(text);
  while (p != text) {
    p = AnsiPrev(text, p);
    if (*p == wanted) return p;
  }
  return nullptr;
}

int FindWordEnd(const char* text, std::int16_t* lineEnd) {
  int i = 0;
  while (text[i] == ' ' || text[i] == '\t') ++i;
  while (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n' && text[i] != '\0') ++i;
  *lineEnd = (text[i] == ' ' || text[i] == '\t') ? 0 : 1;
  return i;
}

char* NextToken(char* text, const char* delimiters) {
  char* p = text != nullptr ? text : helpers.tokenNext;
  if (p == nullptr) return nullptr;
  p += std::strspn(p, delimiters);
  if (*p == '\0') {
    helpers.tokenNext = nullptr;
    return nullptr;
  }
  char* end = p + std::strcspn(p, delimiters);
  if (*end != '\0') {
    *end = '\0';
    helpers.tokenNext = end + 1;
  } else {
    helpers.tokenNext = nullptr;
  }
  return p;
}

void MoveBytes(void* destination, const void* source, int count) {
  if (count > 0) std::memmove(destination, source, static_cast<std::size_t>(count));
}

void FillBytes(void* destination, int value, int count) {
  if (count > 0) std::memset(destination, value, static_cast<std::size_t>(count));
}

char* CopyTextBounded(char* destination, const char* source, int count) {
  if (count <= 0) return destination;
  int i = 0;
  for (; i < count - 1 && source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

void FreeLocalBlock(HLOCAL block) {
  if (block == 0) return;
  LocalUnlock(block);
  LocalFree(block);
}

// ---- times of day -------------------------------------------------------------------------------

LONG SplitTimeOfDay(double serial, std::int16_t* hours, std::int16_t* minutes, std::int16_t* seconds) {
  double whole = 0.0;
  // The fraction lies in (-1, 1), so the seconds fit 32 bits; a NaN or infinity counts as 0.
  const double fraction = std::isfinite(serial) ? std::modf(serial, &whole) : 0.0;
  const LONG s = static_cast<LONG>(fraction * 3600.0 * 24.0 + 0.5);
  *hours = static_cast<std::int16_t>(s / 3600);
  *minutes = static_cast<std::int16_t>((s % 3600) / 60);
  *seconds = static_cast<std::int16_t>(s % 60);
  return s;
}

int IsValidTime(int hours, int minutes, int seconds) {
  return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 && seconds <= 59 ? 1 : 0;
}

// ---- arithmetic ---------------------------------------------------------------------------------

void SplitFraction(double value, double* integerPart, double* fraction) {
  *fraction = std::modf(value, integerPart);
}

double ComputeRatio(WORD a, WORD b) { return static_cast<double>(a) / static_cast<double>(b); }

double CentimetreRatio(WORD a, WORD b) { return static_cast<double>(a) * 2.54 / static_cast<double>(b); }

LONG ScaleToLong(double x, WORD n) { return SaturateToInt32(static_cast<double>(n) * x); }

LONG ScaleFromCentimetres(double x, WORD n) { return SaturateToInt32(x / 2.54 * static_cast<double>(n)); }

double AbsDouble(double x) { return std::fabs(x); }
