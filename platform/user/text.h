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
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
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

// ---- wsprintf ------------------------------------------------------------------------------------
//
// Formats into `buffer`, which receives at most 1024 bytes with the NUL (longer output is cut);
// returns the number of bytes written without the NUL. Conversions: %d %i (a 16-bit signed value),
// %u %x %X (16-bit unsigned), with "l" (%ld %li %lu %lx %lX) a 32-bit value; %c (a character);
// %s (a text; null prints "(null)"); %% . Flags: '-' left-aligns, '0' pads numbers with zeros, '#'
// puts 0x or 0X before hexadecimal. A width pads; a precision gives the most characters of %s and
// the fewest digits of numbers. An unknown conversion character is copied as it is.
//
// Formats are often resource texts, so wsprintf is a template that tags each argument with its
// kind and checks each conversion against it:
//   kind                  C++ types                                  conversions that take it
//   WSK_INT16/UINT16      std::int16_t (BOOL), std::uint16_t (WORD,  %d %i %u %x %X %c
//                         UINT, handles)
//   WSK_CHAR              char, signed char, unsigned char (BYTE)    %d %i %u %x %X %c
//   WSK_INT               int (= LONG, std::int32_t)                 every number and %c: an int
//                                                                    fills the 16-bit slot as it
//                                                                    did, and is a LONG for "l"
//   WSK_UINT32            unsigned (= DWORD, COLORREF)               %ld %li %lu %lx %lX only
//   WSK_TEXT              const char*, char*, nullptr                %s only
// 64-bit integers (long, std::size_t, ...), floating-point values and std::string do not compile.
// A conversion whose argument has another kind, or has none, writes nothing and counts in
// GetWsprintfMismatchCount; arguments left over are ignored.

enum WsprintfKind : BYTE { WSK_NONE, WSK_INT16, WSK_UINT16, WSK_CHAR, WSK_INT, WSK_UINT32, WSK_TEXT };

struct WsprintfArg {
  WsprintfKind kind = WSK_NONE;
  std::int32_t number = 0;        // the value of the number kinds (WSK_UINT32 as its bits)
  const char* text = nullptr;     // WSK_TEXT
};

constexpr WsprintfArg TagWsprintfArg(std::int16_t v) { return {WSK_INT16, v, nullptr}; }
constexpr WsprintfArg TagWsprintfArg(std::uint16_t v) { return {WSK_UINT16, v, nullptr}; }
constexpr WsprintfArg TagWsprintfArg(char v) { return {WSK_CHAR, static_cast<unsigned char>(v), nullptr}; }
constexpr WsprintfArg TagWsprintfArg(signed char v) { return {WSK_CHAR, static_cast<unsigned char>(v), nullptr}; }
constexpr WsprintfArg TagWsprintfArg(unsigned char v) { return {WSK_CHAR, v, nullptr}; }
constexpr WsprintfArg TagWsprintfArg(int v) { return {WSK_INT, v, nullptr}; }
constexpr WsprintfArg TagWsprintfArg(unsigned v) { return {WSK_UINT32, static_cast<std::int32_t>(v), nullptr}; }
constexpr WsprintfArg TagWsprintfArg(const char* v) { return {WSK_TEXT, 0, v}; }
constexpr WsprintfArg TagWsprintfArg(char* v) { return {WSK_TEXT, 0, v}; }
constexpr WsprintfArg TagWsprintfArg(std::nullptr_t) { return {WSK_TEXT, 0, nullptr}; }

// Every other type lands here: deleted, so that wsprintf below can name what it rejects.
template <class T>
WsprintfArg TagWsprintfArg(const T&) = delete;

// A type that wsprintf takes.
template <class T>
concept WsprintfArgument = requires(const T& value) { TagWsprintfArg(value); };

// The formatter under wsprintf: `count` tagged arguments.
int FormatWsprintf(char* buffer, const char* format, const WsprintfArg* arguments, int count);

template <class... Args>
int wsprintf(char* buffer, const char* format, const Args&... arguments) {
  static_assert(!((std::is_integral_v<Args> && sizeof(Args) > 4) || ...),
                "wsprintf takes no 64-bit integers: convert to LONG or DWORD");
  static_assert(!(std::is_floating_point_v<Args> || ...), "wsprintf takes no floating-point values");
  static_assert(!(std::is_same_v<Args, std::string> || ...), "wsprintf takes no std::string: pass c_str()");
  static_assert((WsprintfArgument<Args> && ...), "wsprintf takes 16- and 32-bit integers, characters and texts only");
  const WsprintfArg tagged[sizeof...(Args) + 1] = {TagWsprintfArg(arguments)..., WsprintfArg{}};
  return FormatWsprintf(buffer, format, tagged, static_cast<int>(sizeof...(Args)));
}

// Untagged form for callers that hold a va_list: the arguments are read as the conversions say
// (an int for the 16-bit ones and %c, a LONG or DWORD for "l", a const char* for %s), unchecked.
int wvsprintf(char* buffer, const char* format, va_list arguments);

// Returns true when `format` takes exactly the arguments of `kinds`, in order (every conversion
// accepts its argument's kind and no argument is left over).
bool CheckWsprintfFormat(const char* format, const WsprintfKind* kinds, int count);

// Tests: conversions that met an argument of another kind, or none, since the start.
int GetWsprintfMismatchCount();

QMX_PLATFORM_API_END
