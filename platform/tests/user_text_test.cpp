// The Windows-1252 text functions: case tables, classes, collation, wsprintf.
#include <gtest/gtest.h>

#include <string>

#include "platform/user/text.h"

namespace {

TEST(AnsiCaseTest, PairsAndCharactersWithoutAPartner) {
  struct Pair {
    int lower;
    int upper;
  };
  const Pair pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xFE, 0xDE}, {0xFF, 0x9F},
                        {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xE9, 0xC9}};
  for (const Pair& p : pairs) {
    EXPECT_EQ(AnsiUpperChar(p.lower), p.upper) << p.lower;
    EXPECT_EQ(AnsiLowerChar(p.upper), p.lower) << p.upper;
    EXPECT_TRUE(IsCharLower(static_cast<char>(p.lower)));
    EXPECT_TRUE(IsCharUpper(static_cast<char>(p.upper)));
  }
  for (int same : std::initializer_list<int>{0xDF /* ß */, 0xB5 /* µ */, 0x83 /* ƒ */, 0xF7 /* ÷ */, 0xD7 /* × */, '1', '@'}) {
    EXPECT_EQ(AnsiUpperChar(same), same) << same;
    EXPECT_EQ(AnsiLowerChar(same), same) << same;
  }
  char text[] = "stra\xDF" "e \xE0 \xFF!";
  EXPECT_STREQ(AnsiUpper(text), "STRA\xDF" "E \xC0 \x9F!");
  EXPECT_STREQ(AnsiLower(text), "stra\xDF" "e \xE0 \xFF!");
  EXPECT_EQ(AnsiUpper(nullptr), nullptr);
}

TEST(AnsiCaseTest, CharacterClasses) {
  EXPECT_TRUE(IsCharAlpha('\xAA'));  // ª: a letter without case
  EXPECT_FALSE(IsCharUpper('\xAA'));
  EXPECT_FALSE(IsCharLower('\xAA'));
  EXPECT_FALSE(IsCharAlpha('\xD7'));
  EXPECT_FALSE(IsCharAlpha('5'));
  EXPECT_TRUE(IsCharAlphaNumeric('5'));
  EXPECT_FALSE(IsCharAlphaNumeric('\xB2'));  // ² is no digit here
  EXPECT_FALSE(IsCharAlpha('_'));
}

TEST(AnsiTextTest, StepsAndCopies) {
  const char* text = "ab";
  EXPECT_EQ(AnsiNext(text), text + 1);
  EXPECT_EQ(AnsiNext(text + 2), text + 2);
  EXPECT_EQ(AnsiPrev(text, text + 1), text);
  EXPECT_EQ(AnsiPrev(text, text), text);
  char buffer[16];
  lstrcpy(buffer, "abc");
  lstrcat(buffer, nullptr);
  lstrcat(buffer, "de");
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(lstrlen(buffer), 5);
  EXPECT_EQ(lstrlen(nullptr), 0);
  lstrcpyn(buffer, "123456", 4);
  EXPECT_STREQ(buffer, "123");
}

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(CollationTest, OrderOfTheTable) {
  struct Case {
    const char* a;
    const char* b;
    int cmp;   // lstrcmp
    int cmpi;  // lstrcmpi
  };
  const Case cases[] = {
      {"abc", "ABC", -1, 0},        // lower case first, equal without case
      {"aBc", "ABC", -1, 0},
      {"abc", "aBc", -1, 0},
      {"abc", "abd", -1, -1},
      {"ab", "abc", -1, -1},        // a prefix sorts first
      {"", "a", -1, -1},
      {"Zebra", "apple", 1, 1},     // letters by alphabet, not by code
      {"9", "a", -1, -1},           // digits before letters
      {"-", "0", -1, -1},           // punctuation before digits
      {" ", "!", -1, -1},
      {"\xE0", "a", 1, 1},          // à right after a
      {"\xE0", "b", -1, -1},
      {"\xC0", "\xE0", 1, 0},       // À and à differ only in case
      {"\xDF", "s", 1, 1},          // ß after s, before t
      {"\xDF", "t", -1, -1},
      {"\xFF", "\x9F", -1, 0},      // ÿ and Ÿ
      {"\x9F", "z", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(lstrcmp(c.a, c.b)), c.cmp) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(lstrcmp(c.b, c.a)), -c.cmp) << c.b << " / " << c.a;
    EXPECT_EQ(Sign(lstrcmpi(c.a, c.b)), c.cmpi) << c.a << " / " << c.b;
  }
  EXPECT_EQ(lstrcmp(nullptr, ""), 0);
}

TEST(CollationTest, EveryLetterSortsAfterTheDigitsAndIsTotal) {
  for (int c = 1; c < 256; ++c) {
    char letter[2] = {static_cast<char>(c), 0};
    if (IsCharAlpha(letter[0])) {
      EXPECT_GT(lstrcmpi(letter, "9"), 0) << c;
    }
    for (int d = 1; d < 256; ++d) {
      char other[2] = {static_cast<char>(d), 0};
      if (c != d) {
        EXPECT_NE(lstrcmp(letter, other), 0) << c << " " << d;  // distinct bytes never tie
      }
    }
  }
}

std::string Format(const char* format, ...) {
  char buffer[1100];
  va_list arguments;
  va_start(arguments, format);
  int count = wvsprintf(buffer, format, arguments);
  va_end(arguments);
  EXPECT_EQ(count, lstrlen(buffer));
  return buffer;
}

TEST(WsprintfTest, TableOfFormats) {
  EXPECT_EQ(Format("%d|%i|%u", -5, 7, 65535), "-5|7|65535");
  EXPECT_EQ(Format("%d", 40000), "-25536");  // 16-bit %d
  EXPECT_EQ(Format("%u", -1), "65535");
  EXPECT_EQ(Format("%ld|%lu", static_cast<LONG>(-70000), static_cast<DWORD>(4000000000u)), "-70000|4000000000");
  EXPECT_EQ(Format("%x|%X|%#x|%#X|%#x", 255, 255, 255, 171, 0), "ff|FF|0xff|0XAB|0");
  EXPECT_EQ(Format("%lx", static_cast<DWORD>(0xDEADBEEF)), "deadbeef");
  EXPECT_EQ(Format("[%5d][%-5d][%05d][%-05d]", 42, 42, -42, 7), "[   42][42   ][-0042][7    ]");
  EXPECT_EQ(Format("[%.3d][%04x]", 5, 10), "[005][000a]");
  EXPECT_EQ(Format("[%s][%6s][%-6s][%.2s][%5.1s]", "abc", "abc", "abc", "abc", "abc"),
            "[abc][   abc][abc   ][ab][    a]");
  EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(Format("%c%c|%3c", 'o', 'k', 'x'), "ok|  x");
  EXPECT_EQ(Format("100%%|%q"), "100%|q");
  EXPECT_EQ(Format("%02d:%02d:%02d", 9, 5, 30), "09:05:30");
  EXPECT_EQ(Format("%s, %2d %s, %4d", "Mon", 3, "Jan", 2000), "Mon,  3 Jan, 2000");
}

TEST(WsprintfTest, OutputStopsAt1024Bytes) {
  std::string longText(2000, 'x');
  char buffer[1100];
  EXPECT_EQ(wsprintf(buffer, "%s%s", longText.c_str(), "tail"), 1023);
  EXPECT_EQ(lstrlen(buffer), 1023);
}

}  // namespace
