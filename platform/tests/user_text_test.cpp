// The Windows-1252 text functions: case tables, classes, collation, wsprintf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/suite/suite.h"
#include "platform/user/text.h"

namespace {

// Pins the behaviour of the text functions with tables whose rows hold an input and its exact
// result. Characters are single Windows-1252 bytes, hence the hexadecimal escapes. Formatting is
// reached in two ways: through a va_list, where the format alone decides how an argument is read,
// and through a typed call that compares each argument with its conversion and counts mismatches.
// The same comparison is then applied to the suite's resource strings, so that a changed string
// shows up against the arguments listed for its callers.
TEST(AnsiCaseTest, PairsAndCharactersWithoutAPartner) {
  struct Pair {
    int lower;
    int upper;
  };
  // One offset does not cover all pairs: a to z and 0xE0 to 0xFE lie 0x20 above their capitals,
  // 0x9A, 0x9C and 0x9E lie 0x10 above, and 0xFF lies 0x60 above 0x9F.
  const Pair pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xFE, 0xDE}, {0xFF, 0x9F},
                        {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xE9, 0xC9}};
  for (const Pair& p : pairs) {
    EXPECT_EQ(AnsiUpperChar(p.lower), p.upper) << p.lower;
    EXPECT_EQ(AnsiLowerChar(p.upper), p.lower) << p.upper;
    EXPECT_TRUE(IsCharLower(static_cast<char>(p.lower)));
    EXPECT_TRUE(IsCharUpper(static_cast<char>(p.upper)));
  }
  // 0xF7 and 0xD7 are 0x20 apart in the middle of the letters, so a rule by offset alone would
  // turn the division sign into the multiplication sign.
  for (int same : std::initializer_list<int>{0xDF /* ß */, 0xB5 /* µ */, 0x83 /* ƒ */, 0xF7 /* ÷ */, 0xD7 /* × */, '1', '@'}) {
    EXPECT_EQ(AnsiUpperChar(same), same) << same;
    EXPECT_EQ(AnsiLowerChar(same), same) << same;
  }
  // The literal is split because a hexadecimal escape takes every hex digit that follows: the "e"
  // would become part of it. The conversion works in place, so AnsiLower starts from the text
  // AnsiUpper left.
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
  // Stepping forward stops at the terminator and stepping back stops at the start, so a loop
  // cannot walk out of the string.
  EXPECT_EQ(AnsiNext(text + 2), text + 2);
  EXPECT_EQ(AnsiPrev(text, text + 1), text);
  EXPECT_EQ(AnsiPrev(text, text), text);
  char buffer[16];
  lstrcpy(buffer, "abc");
  // A null source appends nothing and leaves the buffer as it was.
  lstrcat(buffer, nullptr);
  lstrcat(buffer, "de");
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(lstrlen(buffer), 5);
  EXPECT_EQ(lstrlen(nullptr), 0);
  // The count includes the terminator: 4 leaves room for "123".
  lstrcpyn(buffer, "123456", 4);
  EXPECT_STREQ(buffer, "123");
}

// Only the sign of a comparison has a meaning, so results are reduced to -1, 0 or 1 before they
// are compared with the table.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(CollationTest, OrderOfTheTable) {
  struct Case {
    const char* a;
    const char* b;
    int cmp;   // lstrcmp
    int cmpi;  // lstrcmpi
  };
  // Rows with 0 in the last column differ in nothing but case, and lstrcmp still has to order
  // them. The accented rows are pairs around a neighbour: à must come after a and before b.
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
    // Swapping the arguments must reverse the sign; a sort needs that as much as the order itself.
    EXPECT_EQ(Sign(lstrcmp(c.b, c.a)), -c.cmp) << c.b << " / " << c.a;
    EXPECT_EQ(Sign(lstrcmpi(c.a, c.b)), c.cmpi) << c.a << " / " << c.b;
  }
  EXPECT_EQ(lstrcmp(nullptr, ""), 0);
}

TEST(CollationTest, EveryLetterSortsAfterTheDigitsAndIsTotal) {
  // Starts at 1, because a zero byte would make an empty string.
  for (int c = 1; c < 256; ++c) {
    char letter[2] = {static_cast<char>(c), 0};
    if (IsCharAlpha(letter[0])) {
      EXPECT_GT(lstrcmpi(letter, "9"), 0) << c;
    }
    for (int d = 1; d < 256; ++d) {
      char other[2] = {static_cast<char>(d), 0};
      if (c != d) {
        // This holds for lstrcmp alone: lstrcmpi has to treat the two cases of a letter as equal.
        EXPECT_NE(lstrcmp(letter, other), 0) << c << " " << d;  // distinct bytes never tie
      }
    }
  }
}

// Passes its arguments on as a va_list, so their types are lost and must fit the format. The
// returned count must equal the length written. It is checked with EXPECT, since ASSERT returns
// without a value and cannot stand in a function that returns one.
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
  // 40000 does not fit 16 signed bits: 40000 - 65536 = -25536.
  EXPECT_EQ(Format("%d", 40000), "-25536");  // 16-bit %d
  EXPECT_EQ(Format("%u", -1), "65535");
  EXPECT_EQ(Format("%ld|%lu", static_cast<LONG>(-70000), static_cast<DWORD>(4000000000u)), "-70000|4000000000");
  // With # a zero stays "0" and gets no prefix, and %#X writes the prefix in capitals too.
  EXPECT_EQ(Format("%x|%X|%#x|%#X|%#x", 255, 255, 255, 171, 0), "ff|FF|0xff|0XAB|0");
  EXPECT_EQ(Format("%lx", static_cast<DWORD>(0xDEADBEEF)), "deadbeef");
  // The sign counts towards the width, so -42 in %05d is "-0042". Left alignment overrides the
  // zero flag: 7 is filled up with blanks.
  EXPECT_EQ(Format("[%5d][%-5d][%05d][%-05d]", 42, 42, -42, 7), "[   42][42   ][-0042][7    ]");
  EXPECT_EQ(Format("[%.3d][%04x]", 5, 10), "[005][000a]");
  // Precision cuts the text before width pads it: %5.1s takes "a" and puts four blanks in front.
  EXPECT_EQ(Format("[%s][%6s][%-6s][%.2s][%5.1s]", "abc", "abc", "abc", "abc", "abc"),
            "[abc][   abc][abc   ][ab][    a]");
  EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(Format("%c%c|%3c", 'o', 'k', 'x'), "ok|  x");
  // An unknown conversion loses its percent sign, keeps its letter and takes no argument.
  EXPECT_EQ(Format("100%%|%q"), "100%|q");
  EXPECT_EQ(Format("%02d:%02d:%02d", 9, 5, 30), "09:05:30");
  EXPECT_EQ(Format("%s, %2d %s, %4d", "Mon", 3, "Jan", 2000), "Mon,  3 Jan, 2000");
}

template <class... Args>
std::string Tagged(const char* format, const Args&... arguments) {
  char buffer[1100];
  int count = wsprintf(buffer, format, arguments...);
  EXPECT_EQ(count, lstrlen(buffer));
  return buffer;
}

// What wsprintf takes is decided at compile time; the rest of this file's calls show what it takes.
static_assert(WsprintfArgument<WORD> && WsprintfArgument<std::int16_t> && WsprintfArgument<LONG> &&
              WsprintfArgument<DWORD> && WsprintfArgument<char> && WsprintfArgument<BYTE> &&
              WsprintfArgument<const char*> && WsprintfArgument<char*> && WsprintfArgument<char[4]>);
// DWORD is accepted and unsigned long is refused, so the two must be different types; the 64-bit
// kinds have no conversion here.
static_assert(!WsprintfArgument<long long> && !WsprintfArgument<std::size_t> && !WsprintfArgument<std::int64_t> &&
              !WsprintfArgument<unsigned long>);
// A std::string has to be passed through c_str().
static_assert(!WsprintfArgument<double> && !WsprintfArgument<float> && !WsprintfArgument<std::string>);
static_assert(!WsprintfArgument<bool> && !WsprintfArgument<const void*>);

TEST(WsprintfTest, TaggedArgumentsFormatAsTheirConversionsSay) {
  EXPECT_EQ(Tagged("%d|%i|%u", -5, std::int16_t{7}, WORD{65535}), "-5|7|65535");
  EXPECT_EQ(Tagged("%d|%u", 40000, -1), "-25536|65535");  // an int fills the 16-bit slot
  EXPECT_EQ(Tagged("%ld|%lu|%lX", LONG{-70000}, DWORD{4000000000u}, COLORREF{0xC0C0C0}), "-70000|4000000000|C0C0C0");
  // One character argument serves two conversions: %c writes it, and %d writes its code, 65 for
  // 'A'.
  EXPECT_EQ(Tagged("%c%c|%3c|%d", 'o', BYTE{'k'}, 'x', 'A'), "ok|  x|65");
  // The temporary string lives until the end of the full expression, so its c_str() is still valid
  // while the call formats it.
  EXPECT_EQ(Tagged("[%-6s][%.2s][%s]", "abc", std::string("xyz").c_str(), nullptr), "[abc   ][xy][(null)]");
  EXPECT_EQ(Tagged("100%%|%q"), "100%|q");
}

// A conversion whose argument is of another kind, or missing, writes nothing and is counted; the
// other conversions keep their own arguments.
TEST(WsprintfTest, MismatchedConversionsWriteNothing) {
  struct Case {
    std::string output;
    const char* expected;
    int mismatches;
  };
  // The counter runs on over the whole process, so only the difference counts. It must be read
  // before the table is built: the formatting happens in the initialisers, not in the loop.
  const int before = GetWsprintfMismatchCount();
  int expectedCount = 0;
  // A mismatched conversion still uses up its argument: in "[%s|%d]" with 5 and 6, %s takes the 5
  // and writes nothing, and %d gets the 6.
  const Case cases[] = {
      {Tagged("[%u]", DWORD{70000}), "[]", 1},          // a DWORD in a 16-bit slot: the old %lu fault
      {Tagged("[%ld]", WORD{5}), "[]", 1},              // a 16-bit value where 32 bits are read
      {Tagged("[%s|%d]", 5, 6), "[|6]", 1},              // a number is no text
      {Tagged("[%d|%s]", "a", "b"), "[|b]", 1},          // nor a text a number
      {Tagged("[%d %d]", 1), "[1 ]", 1},                 // one argument short
      {Tagged("[%d]", 1, 2, 3), "[1]", 0},               // arguments left over are ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.output, c.expected);
    expectedCount += c.mismatches;
  }
  EXPECT_EQ(GetWsprintfMismatchCount() - before, expectedCount);
}

TEST(WsprintfTest, CheckFormatAgainstKinds) {
  const WsprintfKind two[] = {WSK_INT, WSK_INT};
  EXPECT_TRUE(CheckWsprintfFormat("Item %d of %d", two, 2));
  // Stricter than formatting, which ignores arguments left over: here the counts must agree
  // exactly.
  EXPECT_FALSE(CheckWsprintfFormat("Item %d", two, 2));  // one left over
  EXPECT_FALSE(CheckWsprintfFormat("Item %d of %d of %d", two, 2));  // one short
  const WsprintfKind text[] = {WSK_TEXT};
  EXPECT_TRUE(CheckWsprintfFormat("Error: %s", text, 1));
  EXPECT_FALSE(CheckWsprintfFormat("Error: %d", text, 1));
  const WsprintfKind dword[] = {WSK_UINT32};
  EXPECT_TRUE(CheckWsprintfFormat("%lu", dword, 1));
  // The kind must match in width: %u reads 16 bits, and a 32-bit value needs %lu.
  EXPECT_FALSE(CheckWsprintfFormat("%u", dword, 1));
  EXPECT_TRUE(CheckWsprintfFormat("100%% done", nullptr, 0));
  EXPECT_FALSE(CheckWsprintfFormat("%d%%", nullptr, 0));
}

// Every resource string with conversions, against the kinds of the arguments its callers pass.
// A string that gains a conversion, or a caller that changes what it passes, changes this table.
struct ResourceFormat {
  WORD id;
  std::vector<WsprintfKind> kinds;
  // Only printed when a check fails, to say where the arguments come from; no code compares it
  // with that caller.
  const char* caller;
};

// The order of the entries does not matter, but an id should occur once: the search below runs to
// the end, and the last match wins.
const ResourceFormat RESOURCE_FORMATS[] = {
    {4006, {WSK_INT, WSK_INT}, "AskQuestion (core/messages.cpp): two ints"},
    {4130, {WSK_TEXT}, "ShowErrorBox (core/messages.cpp): the error text"},
    {4037, {WSK_INT}, "PrintPages (render/printing.cpp): the page number"},
    {4304, {WSK_TEXT, WSK_TEXT, WSK_TEXT}, "BuildPrinterCaption (render/printing.cpp): device, driver, port"},
    {4312, {WSK_TEXT}, "the Paste Special dialog's link entry (exchange/ole/commands.cpp): the source's type"},
    {4313, {WSK_TEXT}, "the Paste Special dialog's object entry (exchange/ole/commands.cpp): the source's type"},
    {5130, {WSK_TEXT, WSK_TEXT}, "the server question (exchange/ole/objects.cpp): user type, library"},
    {9958, {WSK_TEXT}, "UpdateEmbeddingMenuItems (exchange/ole/sheetobject.cpp): the container's name"},
    {9959, {WSK_TEXT}, "the sheet object's user type in a container (exchange/ole/sheetobject.cpp): its name"},
    {4153, {WSK_TEXT, WSK_TEXT}, "StartServer (exchange/ddelinks.cpp): program, topic"},
    {4193, {WSK_TEXT, WSK_TEXT, WSK_TEXT}, "ReleaseLinkItem (exchange/ddelinks.cpp): server, topic, item"},
    {229, {WSK_INT, WSK_INT}, "ShowPreviewPageText (render/preview.cpp): page and page count"},
    {230, {WSK_TEXT}, "ShowDragPosition (render/preview.cpp): the top margin in inches"},
    {231, {WSK_TEXT}, "ShowDragPosition (render/preview.cpp): the left margin in inches"},
    {232, {WSK_TEXT}, "ShowDragPosition (render/preview.cpp): the bottom margin in inches"},
    {233, {WSK_TEXT}, "ShowDragPosition (render/preview.cpp): the right margin in inches"},
};

TEST(WsprintfTest, ResourceStringsTakeWhatTheirCallersPass) {
  ResetSuiteForTests();
  // Probes that the strings were loaded at all. If all of them were empty, the loop below would
  // skip each one and find nothing wrong.
  ASSERT_NE(GetSuiteString(4000)[0], '\0') << GetSuiteScriptError();
  // The counter is an int because a WORD would wrap from 65535 to 0 and the loop would not end.
  for (int id = 0; id <= 0xFFFF; ++id) {
    const char* text = GetSuiteString(static_cast<WORD>(id));
    // A string that passes with no arguments has no conversions; "%%" needs none either.
    if (text[0] == '\0' || CheckWsprintfFormat(text, nullptr, 0)) continue;  // no conversions
    const ResourceFormat* entry = nullptr;
    for (const ResourceFormat& format : RESOURCE_FORMATS)
      if (format.id == id) entry = &format;
    // Must stop the test, since the next check dereferences the entry.
    ASSERT_NE(entry, nullptr) << "string " << id << " \"" << text << "\" has conversions but no entry";
    EXPECT_TRUE(CheckWsprintfFormat(text, entry->kinds.data(), static_cast<int>(entry->kinds.size())))
        << "string " << id << " \"" << text << "\" for " << entry->caller;
  }
  // The other direction: an entry whose string has disappeared.
  for (const ResourceFormat& format : RESOURCE_FORMATS)
    EXPECT_NE(GetSuiteString(format.id)[0], '\0') << "string " << format.id << " is gone";
  ResetSuiteForTests();
}

TEST(WsprintfTest, OutputStopsAt1024Bytes) {
  std::string longText(2000, 'x');
  char buffer[1100];
  // The limit of 1024 includes the terminator, so 1023 characters remain; the first text uses them
  // up and nothing of "tail" is written.
  EXPECT_EQ(wsprintf(buffer, "%s%s", longText.c_str(), "tail"), 1023);
  EXPECT_EQ(lstrlen(buffer), 1023);
}

}  // namespace
