// Text functions over Windows-1252: case tables, character classes, the collation of lstrcmp
// and lstrcmpi, and wsprintf.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/user/text.h"

namespace {

using ByteTable = std::array<unsigned char, 256>;

constexpr bool IsUpperByte(int c) {
  // The accented capitals fill 0xC0 to 0xDE except 0xD7, the multiplication sign; the single
  // values are the Windows-1252 capitals that lie outside that run.
  return (c >= 'A' && c <= 'Z') || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9F ||
         (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

constexpr bool IsLowerByte(int c) {
  // 0x83, 0xB5 and 0xDF count as lower case although ToUpperByte has no capital for them and
  // returns them unchanged.
  return (c >= 'a' && c <= 'z') || c == 0x83 || c == 0x9A || c == 0x9C || c == 0x9E || c == 0xB5 ||
         (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

// 0xAA and 0xBA, the ordinal indicators, are letters without case: IsCharAlpha accepts them,
// IsCharUpper and IsCharLower both refuse them.
constexpr bool IsAlphaByte(int c) { return IsUpperByte(c) || IsLowerByte(c) || c == 0xAA || c == 0xBA; }

constexpr int ToUpperByte(int c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 0x10;
  // This pair breaks the distance of 32 used below: 0xFF - 32 would be 0xDF, the sharp s, while
  // the capital is at 0x9F. ToLowerByte has the matching exception, so the pair converts both
  // ways.
  if (c == 0xFF) return 0x9F;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

constexpr int ToLowerByte(int c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 0x10;
  if (c == 0x9F) return 0xFF;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

constexpr ByteTable MakeTable(int (*convert)(int)) {
  ByteTable table{};
  // Runs at compile time for both tables, so converting a byte later is a single lookup.
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(convert(c));
  return table;
}

constexpr ByteTable kUpper = MakeTable(ToUpperByte);
constexpr ByteTable kLower = MakeTable(ToLowerByte);

// The letters in collation order, upper case, each accented form after its base letter.
constexpr const char* kLetterOrder =
    "A\xAA\xC0\xC1\xC2\xC3\xC4\xC5\xC6" "B" "C\xC7" "D\xD0" "E\xC8\xC9\xCA\xCB" "F\x83" "G" "H"
    "I\xCC\xCD\xCE\xCF" "J" "K" "L" "M" "N\xD1" "O\xBA\xD2\xD3\xD4\xD5\xD6\xD8\x8C" "P" "Q" "R"
    "S\x8A\xDF" "T\xDE" "U\xD9\xDA\xDB\xDC" "V" "W" "X" "Y\xDD\x9F" "Z\x8E\xB5";

// Rank of each byte (upper and lower case of a letter share one): NUL, controls, other
// non-alphanumeric characters, digits, letters.
std::array<std::uint16_t, 256> MakeRanks() {
  std::array<std::uint16_t, 256> ranks{};
  // Ranks start at 1, which leaves 0 to NUL alone. CompareRanks depends on this: a text that ends
  // first ranks below a longer one with the same beginning, and equal ranks at a NUL mean that
  // both texts end there.
  std::uint16_t next = 1;
  for (int c = 1; c < 256; ++c) {
    // The controls 0x01 to 0x1F take ranks 1 to 31 and 0x7F takes 32, so the space that opens the
    // next loop gets 33.
    if (c < 0x20 || c == 0x7F) ranks[static_cast<std::size_t>(c)] = next++;
  }
  for (int c = 0x20; c < 256; ++c) {
    if (c != 0x7F && !IsAlphaByte(c) && !(c >= '0' && c <= '9')) ranks[static_cast<std::size_t>(c)] = next++;
  }
  for (int c = '0'; c <= '9'; ++c) ranks[static_cast<std::size_t>(c)] = next++;
  for (const char* letter = kLetterOrder; *letter != '\0'; ++letter) {
    auto upper = static_cast<unsigned char>(*letter);
    // Both cases get the same rank before `next` moves on. A letter without a lower-case partner
    // maps to itself in kLower, so the second store just repeats the first. A letter class byte
    // absent from kLetterOrder would keep rank 0 and compare like the end of a text.
    ranks[upper] = next;
    ranks[kLower[upper]] = next;
    ++next;
  }
  return ranks;
}

const std::array<std::uint16_t, 256> kRanks = MakeRanks();

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Rank by rank; 0 when the texts differ at most in case.
int CompareRanks(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The first difference decides, and an accent is a full difference, not a tie-break: an A with
    // diaeresis ranks above plain A, so "Az" comes before a text that starts with the accented
    // letter, whatever follows it.
    int difference = kRanks[Byte(*a)] - kRanks[Byte(*b)];
    if (difference != 0) return difference < 0 ? -1 : 1;
    if (*a == '\0') return 0;
  }
}

// ---- wsprintf ---------------------------------------------------------------------------------

constexpr std::size_t kMaxOutput = 1024;

struct Output {
  char* buffer;
  std::size_t length = 0;
  void Put(char c) {
    // One place stays free for the NUL that FormatWith writes at buffer[length]. At most 1023
    // characters are stored and further ones are dropped silently, so a caller's buffer of 1024
    // bytes is enough for any result.
    if (length + 1 < kMaxOutput) buffer[length++] = c;
  }
  void Pad(int count, char c) {
    for (int i = 0; i < count; ++i) Put(c);
  }
};

// Writes `digits` with the sign or prefix, the precision's zeros and the width's padding.
void PutField(Output& out, const char* prefix, const std::string& digits, int width, int precision,
              bool leftAlign, bool zeroPad) {
  // The precision is a minimum count of digits, and the prefix does not count towards it. For -42
  // with "%8.5d" there are 3 zeros, the length is 1 + 2 + 3 = 6 and the padding is 2 blanks,
  // giving "  -00042".
  int zeros = precision > static_cast<int>(digits.size()) ? precision - static_cast<int>(digits.size()) : 0;
  int length = static_cast<int>(std::strlen(prefix) + digits.size()) + zeros;
  int padding = width > length ? width - length : 0;
  if (!leftAlign && !zeroPad) out.Pad(padding, ' ');
  for (const char* c = prefix; *c != '\0'; ++c) out.Put(*c);
  // Zero padding goes between the prefix and the digits, blanks go before the prefix: -42 with
  // "%06d" becomes "-00042". Left alignment overrides zero padding.
  if (!leftAlign && zeroPad) out.Pad(padding, '0');
  out.Pad(zeros, '0');
  for (char c : digits) out.Put(c);
  if (leftAlign) out.Pad(padding, ' ');
}

std::string ToDigits(std::uint32_t value, unsigned radix, bool upperCase) {
  const char* digitSet = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  // The body runs once even for 0, so the result is "0" and never empty. Remainders come lowest
  // digit first, hence the insertion at the front: 26 in radix 16 yields "a", then "1a".
  do {
    digits.insert(digits.begin(), digitSet[value % radix]);
    value /= radix;
  } while (value != 0);
  return digits;
}

}  // namespace

char* AnsiUpper(char* text) {
  if (text != nullptr) {
    for (char* c = text; *c != '\0'; ++c) *c = static_cast<char>(kUpper[Byte(*c)]);
  }
  return text;
}

char* AnsiLower(char* text) {
  if (text != nullptr) {
    for (char* c = text; *c != '\0'; ++c) *c = static_cast<char>(kLower[Byte(*c)]);
  }
  return text;
}

int AnsiUpperChar(int c) { return kUpper[static_cast<unsigned char>(c)]; }

int AnsiLowerChar(int c) { return kLower[static_cast<unsigned char>(c)]; }

UINT AnsiUpperBuff(char* text, UINT length) {
  // Works by count and does not stop at a NUL, unlike AnsiUpper. The length is returned even when
  // a null text leaves nothing to convert.
  for (UINT i = 0; text != nullptr && i < length; ++i) text[i] = static_cast<char>(kUpper[Byte(text[i])]);
  return length;
}

UINT AnsiLowerBuff(char* text, UINT length) {
  for (UINT i = 0; text != nullptr && i < length; ++i) text[i] = static_cast<char>(kLower[Byte(text[i])]);
  return length;
}

char* AnsiNext(const char* current) {
  if (current == nullptr) return nullptr;
  // One byte is one character here. At the terminating NUL the pointer stays put, so a loop cannot
  // step past the end of the text.
  return const_cast<char*>(*current != '\0' ? current + 1 : current);
}

char* AnsiPrev(const char* start, const char* current) {
  if (current == nullptr) return nullptr;
  return const_cast<char*>(current > start ? current - 1 : start);
}

BOOL IsCharAlpha(char c) { return IsAlphaByte(Byte(c)) ? TRUE : FALSE; }

BOOL IsCharAlphaNumeric(char c) { return (IsAlphaByte(Byte(c)) || (c >= '0' && c <= '9')) ? TRUE : FALSE; }

BOOL IsCharUpper(char c) { return IsUpperByte(Byte(c)) ? TRUE : FALSE; }

BOOL IsCharLower(char c) { return IsLowerByte(Byte(c)) ? TRUE : FALSE; }

int lstrlen(const char* text) { return text != nullptr ? static_cast<int>(std::strlen(text)) : 0; }

char* lstrcpy(char* destination, const char* source) {
  if (destination == nullptr) return nullptr;
  // A null source copies as an empty text. memmove allows source and destination to overlap.
  std::memmove(destination, OrEmpty(source), std::strlen(OrEmpty(source)) + 1);
  return destination;
}

char* lstrcat(char* destination, const char* source) {
  if (destination == nullptr) return nullptr;
  lstrcpy(destination + std::strlen(destination), source);
  return destination;
}

char* lstrcpyn(char* destination, const char* source, int max) {
  if (destination == nullptr || max < 1) return destination;
  const char* text = OrEmpty(source);
  std::size_t length = std::strlen(text);
  // `max` counts the NUL too: "HELLO" with max 5 becomes "HELL". With max below 1 the destination
  // is left untouched, without even a terminator.
  if (length > static_cast<std::size_t>(max - 1)) length = static_cast<std::size_t>(max - 1);
  std::memmove(destination, text, length);
  destination[length] = '\0';
  return destination;
}

int lstrcmpi(const char* a, const char* b) { return CompareRanks(OrEmpty(a), OrEmpty(b)); }

int lstrcmp(const char* a, const char* b) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  int primary = CompareRanks(a, b);
  if (primary != 0) return primary;
  // Equal ranks guarantee the same length, so testing `a` for the end covers `b` as well. Texts
  // that differ only in case are ordered by their first differing byte: "aB" comes before "Ab".
  for (; *a != '\0'; ++a, ++b) {
    if (*a == *b) continue;
    return IsLowerByte(Byte(*a)) ? -1 : 1;  // lower case first
  }
  return 0;
}

namespace {

int wsprintfMismatches = 0;  // GetWsprintfMismatchCount

// One conversion as the format gives it.
struct Conversion {
  char character;
  bool isLong;
};

// The kinds a conversion accepts.
bool Accepts(Conversion conversion, WsprintfKind kind) {
  switch (conversion.character) {
    case 's': return kind == WSK_TEXT;
    case 'c': return kind == WSK_INT16 || kind == WSK_UINT16 || kind == WSK_CHAR || kind == WSK_INT;
    default:
      // "%ld" refuses the 16-bit kinds, while a plain "%d" takes WSK_INT and FormatWith then keeps
      // its low 16 bits.
      if (conversion.isLong) return kind == WSK_INT || kind == WSK_UINT32;
      return kind == WSK_INT16 || kind == WSK_UINT16 || kind == WSK_CHAR || kind == WSK_INT;
  }
}

bool TakesArgument(char conversion) {
  // strchr also finds the string's own terminator, so a NUL would count as a match; FormatWith
  // leaves its loop on NUL before it asks.
  return std::strchr("diuxXcs", conversion) != nullptr;
}

// The formatter over a source of arguments: `next(conversion, argument)` gives the argument of
// each conversion, or false when there is none that fits (the conversion then writes nothing).
template <class Next>
int FormatWith(char* buffer, const char* format, Next&& next) {
  if (buffer == nullptr) return 0;
  Output out{buffer};
  const char* p = OrEmpty(format);
  while (*p != '\0') {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    ++p;
    bool leftAlign = false;
    bool zeroPad = false;
    bool alternate = false;
    // Flags may come in any order and repeat. A leading 0 is taken as a flag here, so "%08d" gives
    // zero padding and a width of 8.
    for (;; ++p) {
      if (*p == '-') leftAlign = true;
      else if (*p == '0') zeroPad = true;
      else if (*p == '#') alternate = true;
      else break;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = std::min(width * 10 + (*p++ - '0'), 1024);
    // -1 means that no precision was given, which differs from a bare "." meaning 0. Numeric
    // conversions need the difference because any precision turns zero padding off.
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      while (*p >= '0' && *p <= '9') precision = std::min(precision * 10 + (*p++ - '0'), 1024);
    }
    bool isLong = false;
    if (*p == 'l' || *p == 'L') {
      isLong = true;
      ++p;
    }
    const Conversion conversion{*p, isLong};
    // A format that ends inside a conversion stops here; its unfinished part writes nothing.
    if (conversion.character == '\0') break;
    ++p;
    if (!TakesArgument(conversion.character)) {
      out.Put(conversion.character);  // "%%" and unknown conversions
      continue;
    }
    WsprintfArg argument;
    // `next` runs once for each conversion that takes an argument and keeps its own place in the
    // list, so refusing one does not disturb the conversions after it.
    if (!next(conversion, argument)) continue;
    switch (conversion.character) {
      case 'd':
      case 'i': {
        // Without "l" only the low 16 bits count, and they are sign-extended: 40000 prints as
        // -25536 with "%d" and as 40000 with "%ld".
        const std::int32_t value = isLong ? argument.number : static_cast<std::int16_t>(argument.number & 0xFFFF);
        // Negated as unsigned, since the most negative value has no positive counterpart in 32
        // bits; this way it yields 2147483648 without signed overflow.
        const std::uint32_t magnitude =
            value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        PutField(out, value < 0 ? "-" : "", ToDigits(magnitude, 10, false), width, precision, leftAlign,
                 zeroPad && precision < 0);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const auto bits = static_cast<std::uint32_t>(argument.number);
        // The same 16-bit cut as for "%d", but without a sign: 70000 prints as 4464 with "%u".
        const std::uint32_t value = isLong ? bits : (bits & 0xFFFFu);
        const unsigned radix = conversion.character == 'u' ? 10 : 16;
        const char* prefix = "";
        // Zero gets no prefix: "%#x" writes 255 as "0xff" and 0 as "0".
        if (alternate && radix == 16 && value != 0) prefix = conversion.character == 'x' ? "0x" : "0X";
        PutField(out, prefix, ToDigits(value, radix, conversion.character == 'X'), width, precision, leftAlign,
                 zeroPad && precision < 0);
        break;
      }
      case 'c': {
        std::string text(1, static_cast<char>(argument.number & 0xFF));
        PutField(out, "", text, width, -1, leftAlign, false);
        break;
      }
      default: {  // 's'
        const char* text = argument.text != nullptr ? argument.text : "(null)";
        std::size_t length = std::strlen(text);
        // For text the precision is an upper limit: "%.3s" of "HELLO" writes "HEL". It is passed
        // on to PutField as -1, which would otherwise pad with zeros.
        if (precision >= 0 && length > static_cast<std::size_t>(precision)) length = static_cast<std::size_t>(precision);
        PutField(out, "", std::string(text, length), width, -1, leftAlign, false);
        break;
      }
    }
  }
  buffer[out.length] = '\0';
  return static_cast<int>(out.length);
}

}  // namespace

int FormatWsprintf(char* buffer, const char* format, const WsprintfArg* arguments, int count) {
  int used = 0;
  return FormatWith(buffer, format, [&](Conversion conversion, WsprintfArg& argument) {
    // The count is tested first so that `arguments` is not read past its end. With "%s %d" and the
    // WSK_INT values 5 and 7, "%s" uses up the 5, writes nothing and counts one mismatch, and "%d"
    // still prints 7.
    if (used >= count || !Accepts(conversion, arguments[used].kind)) {
      ++wsprintfMismatches;
      if (used < count) ++used;  // the argument belonged to this conversion all the same
      return false;
    }
    argument = arguments[used++];
    return true;
  });
}

int wvsprintf(char* buffer, const char* format, va_list arguments) {
  va_list list;
  // Reading from a copy leaves the caller's list where it was.
  va_copy(list, arguments);
  int count = FormatWith(buffer, format, [&](Conversion conversion, WsprintfArg& argument) {
    if (conversion.character == 's') {
      argument = {WSK_TEXT, 0, va_arg(list, const char*)};
    } else if (conversion.isLong && conversion.character != 'c') {
      argument = {WSK_UINT32, static_cast<std::int32_t>(va_arg(list, DWORD)), nullptr};
    } else {
      argument = {WSK_INT, va_arg(list, int), nullptr};
    }
    return true;
  });
  va_end(list);
  return count;
}

bool CheckWsprintfFormat(const char* format, const WsprintfKind* kinds, int count) {
  char scratch[kMaxOutput];
  int used = 0;
  bool fits = true;
  // The real formatter parses the format, so the check splits it into conversions just as
  // formatting does; the text in `scratch` is thrown away.
  FormatWith(scratch, format, [&](Conversion conversion, WsprintfArg& argument) {
    if (used >= count || !Accepts(conversion, kinds[used])) fits = false;
    argument = {WSK_TEXT, 0, ""};  // any value: only the kinds are checked
    // Counts past `count` too, so the final comparison fails for surplus conversions as well as
    // for kinds left over. The mismatch counter is not touched.
    ++used;
    return true;
  });
  return fits && used == count;
}

int GetWsprintfMismatchCount() { return wsprintfMismatches; }
