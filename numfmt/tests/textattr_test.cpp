// Attribute codes: reading brackets and conditional attributes, the stack, colours, and the writer
// whose every bracket reads back to the record it was written from.
#include "numfmt/textattr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "numfmt/numfmtInt.h"
#include "numfmt/tests/numfmt_fixture.h"
#include "core/mapping.h"

namespace {

using TextAttrTest = NumFmtTest;

const char* const FACES[] = {"Arial", "Times New Roman", "Courier"};

std::int16_t FaceIndexOf(const char* name) {
  for (std::int16_t i = 0; i < 3; ++i) {
    if (std::strcmp(name, FACES[i]) == 0) return i;
  }
  return 0;
}
std::int16_t FaceNameOf(std::int16_t index, char* name) {
  std::strcpy(name, FACES[index >= 0 && index < 3 ? index : 0]);
  return 18;
}
const FontCallbackTable CALLBACKS = {FaceIndexOf, FaceNameOf, nullptr, nullptr, nullptr};

TextAttributes Base() {
  TextAttributes a{};
  a.pointSize = 10;
  return a;
}

// Reads `code` as one bracket (or conditional attribute) onto `target`.
int Apply(const char* code, TextAttributes* target, double value = 0) {
  interp.codeText = code;
  interp.codePosition = 0;
  interp.currentFontCallbacks = &CALLBACKS;
  return ApplyAttributeCode(value, target);
}

TEST_F(TextAttrTest, BracketsChangeTheTarget) {
  struct {
    const char* code;
    int ok;
    BYTE style;
    COLORREF colour;
    BYTE size;
  } const cases[] = {
      {"[/b]", 1, STYLE_BOLD, 0, 10},
      {"[/b /i]", 1, STYLE_BOLD | STYLE_ITALIC, 0, 10},
      {"[/Bold/ITALIC]", 1, STYLE_BOLD | STYLE_ITALIC, 0, 10},
      {"[ /u/st]", 1, STYLE_UNDERLINE | STYLE_STRIKEOUT, 0, 10},
      {"[/bx]", 0, 0, 0, 10},
      {"[/b/r]", 1, 0, 0, 10},
      {"[/c:magenda]", 1, 0, 0xFF00FF, 10},
      {"[/c:cyan]", 1, 0, 0xFFFF00, 10},
      {"[/c:magenta]", 0, 0, 0, 10},
      {"[/c:8]", 1, 0, 0xFFFF00, 10},
      {"[/c:1]", 1, 0, 0, 10},
      {"[/c:0]", 0, 0, 0, 10},
      {"[/c:9]", 0, 0, 0, 10},
      {"[/color : RED]", 1, 0, 0x0000FF, 10},
      {"[/c:#00123456]", 1, 0, 0x123456, 10},
      {"[/s:12]", 1, 0, 0, 12},
      {"[/size:255]", 1, 0, 0, 255},
      {"[/s:256]", 0, 0, 0, 10},
      {"[/s:0012]", 0, 0, 0, 10},
      {"[/s:1", 0, 0, 0, 10},
      {"[/x]", 0, 0, 0, 10},
      {"[/b", 0, 0, 0, 10},
  };
  for (const auto& c : cases) {
    TextAttributes a = Base();
    EXPECT_EQ(Apply(c.code, &a), c.ok) << c.code;
    if (c.ok == 0) continue;
    EXPECT_EQ(a.styleBits, c.style) << c.code;
    EXPECT_EQ(a.colour, c.colour) << c.code;
    EXPECT_EQ(a.pointSize, c.size) << c.code;
  }
}

TEST_F(TextAttrTest, FaceAndSpacing) {
  TextAttributes a = Base();
  ASSERT_EQ(Apply("[/f: Times New Roman/sp:3]", &a), 1);
  EXPECT_EQ(a.faceIndex, 1);
  EXPECT_EQ(a.charSpacing, 3);
  ASSERT_EQ(Apply("[/spacing:-12]", &a), 1);
  EXPECT_EQ(a.charSpacing, -12);
  EXPECT_EQ(Apply("[/f:]", &a), 0);
  const std::string longName = "[/f:" + std::string(255, 'x') + "]";
  EXPECT_EQ(Apply(longName.c_str(), &a), 0);
}

TEST_F(TextAttrTest, ScriptOffsets) {
  mapping.pixelHeight = 15;  // twips of a display pixel at 96 dots per inch
  TextAttributes a = Base();
  a.pointSize = 12;
  ASSERT_EQ(Apply("[/sup]", &a), 1);
  EXPECT_EQ(a.scriptOffset, -90);
  EXPECT_EQ(a.scriptSize, 6);
  a = Base();
  ASSERT_EQ(Apply("[/subscript]", &a), 1);
  EXPECT_EQ(a.scriptOffset, 45);  // 15 * 3 * 10 / 10
  ASSERT_EQ(Apply("[/sup:50]", &a), 1);
  EXPECT_EQ(a.scriptOffset, -5);
  ASSERT_EQ(Apply("[/sub : 7]", &a), 1);
  EXPECT_EQ(a.scriptOffset, 2);
}

TEST_F(TextAttrTest, ConditionalAttribute) {
  TextAttributes a = Base();
  ASSERT_EQ(Apply("([<0][/c:red];[/b])", &a, -1), 1);
  EXPECT_EQ(a.colour, 0x0000FFu);
  EXPECT_EQ(a.styleBits, 0);
  a = Base();
  ASSERT_EQ(Apply("( [<0] [/c:red] ; [/b] )", &a, 1), 1);
  EXPECT_EQ(a.colour, 0u);
  EXPECT_EQ(a.styleBits, STYLE_BOLD);
  a = Base();
  EXPECT_EQ(Apply("([<0][/q];[/b])", &a, 1), 0);  // a malformed first bracket fails even when unused
  EXPECT_EQ(Apply("([<>0][/b];[/i]", &a, 1), 0);
}

TEST_F(TextAttrTest, RecognisesOnlyBracketsWithASlash) {
  EXPECT_EQ(IsAttributeCode("[/b]"), 1);
  EXPECT_EQ(IsAttributeCode("[  /b]"), 1);
  EXPECT_EQ(IsAttributeCode("[>5]"), 0);
  EXPECT_EQ(IsAttributeCode("[/b"), 0);
  EXPECT_EQ(IsAttributeCode("([>5][/b];[/i])"), 1);
  EXPECT_EQ(IsAttributeCode("([>5][/b];[/i]"), 0);
  EXPECT_EQ(IsAttributeCode("(5)"), 0);
}

TEST_F(TextAttrTest, StackHoldsFive) {
  const TextAttributes a = Base();
  for (int i = 0; i < ATTRIBUTE_STACK_DEPTH; ++i) EXPECT_EQ(PushAttributes(&a), 1);
  EXPECT_EQ(PushAttributes(&a), 0);
  EXPECT_EQ(PushAttributes(nullptr), 0);
  for (int i = 0; i < ATTRIBUTE_STACK_DEPTH; ++i) EXPECT_NE(PopAttributes(), nullptr);
  EXPECT_EQ(PopAttributes(), nullptr);
  EXPECT_EQ(TopAttributes(), nullptr);
}

TEST_F(TextAttrTest, Colours) {
  EXPECT_EQ(ColorIndexToRgb(6), 0xFF00FFu);
  EXPECT_EQ(ColorIndexToRgb(15), 0x808080u);
  EXPECT_EQ(ColorIndexToRgb(16), 0xFFFFFFu);
  EXPECT_EQ(ColorIndexToRgb(-1), 0xFFFFFFu);
  struct {
    COLORREF rgb;
    int index;
  } const cases[] = {{0x000000, 0}, {0xFFFFFF, 1}, {0x0000FF, 2}, {0x00FF00, 3}, {0xFF0000, 4}, {0x00FFFF, 5},
                     {0xFF00FF, 6}, {0xFFFF00, 7}, {0x00007F, 8}, {0x808080, 1}, {0x7E7E7E, 0}};
  for (const auto& c : cases) EXPECT_EQ(RgbToColorIndex(c.rgb), c.index) << std::hex << c.rgb;
}

TEST_F(TextAttrTest, FileBytesRoundTrip) {
  TextAttributes a = Base();
  a.faceIndex = 3;
  a.colour = 0x0F000000;
  a.styleBits = 5;
  a.scriptOffset = -90;
  a.scriptSize = 6;
  a.charSpacing = -2;
  a.reserved[13] = 0x77;
  BYTE bytes[TEXT_ATTRIBUTES_SIZE];
  WriteTextAttributes(a, bytes);
  EXPECT_EQ(bytes[5], 0x0F);
  EXPECT_EQ(bytes[7], 0xA6);
  EXPECT_EQ(bytes[8], 0xFF);
  EXPECT_EQ(bytes[26], 0x77);
  TextAttributes b{};
  ReadTextAttributes(bytes, &b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

std::string Write(const TextAttributes& r, const TextAttributes& b, int size = 256) {
  char buffer[256];
  const int n = WriteAttributeCodes(&r, &b, &CALLBACKS, buffer, size);
  if (n < 0) return "<" + std::to_string(n) + ">";
  return std::string(buffer, static_cast<std::size_t>(n));
}

TEST_F(TextAttrTest, WriterExamples) {
  const TextAttributes b = Base();
  TextAttributes r = b;
  EXPECT_EQ(Write(r, b), "");
  r.styleBits = STYLE_BOLD | STYLE_STRIKEOUT;
  r.colour = 0x0000FF;
  r.pointSize = 14;
  r.faceIndex = 2;
  EXPECT_EQ(Write(r, b), "[/f:Courier/s:14/c:RED/b/st]");
  EXPECT_EQ(Write(r, b, 10), "<-1>");
  TextAttributes bold = b;
  bold.styleBits = STYLE_BOLD;
  EXPECT_EQ(Write(b, bold), "[/r]");  // a cleared bit is written, not lost as "[]"
  r = b;
  r.pointSize = 0;
  EXPECT_EQ(Write(r, b), "[/s:0]");
  r = b;
  r.charSpacing = -300;
  EXPECT_EQ(Write(r, b), "[/sp:-300]");
  r = b;
  r.colour = 0x808080;
  EXPECT_EQ(Write(r, b), "[/c:#00808080]");
}

// Whatever the writer writes reads back onto its base as the record it was written from.
TEST_F(TextAttrTest, WriterOutputReadsBack) {
  std::mt19937 random(7);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const COLORREF colours[] = {0, 0xFFFFFF, 0x0000FF, 0x00FF00, 0x808080, 0x0F000000, 0x00007F, 0x123456};
  const std::int16_t offsets[] = {0, -90, 45, 32767, -32768, 1};
  const std::int16_t spacings[] = {0, 1, 255, 256, -1, -32768, 32767};
  for (int round = 0; round < 3000; ++round) {
    TextAttributes r{}, b{};
    for (TextAttributes* a : {&r, &b}) {
      a->faceIndex = static_cast<BYTE>(pick(3));
      a->pointSize = static_cast<BYTE>(pick(3) == 0 ? 0 : pick(256));
      a->colour = colours[pick(8)];
      a->styleBits = static_cast<BYTE>(pick(16));
      a->scriptOffset = offsets[pick(6)];
      a->scriptSize = static_cast<std::int16_t>(pick(20));
      a->charSpacing = spacings[pick(7)];
    }
    char buffer[256];
    const int n = WriteAttributeCodes(&r, &b, &CALLBACKS, buffer, sizeof buffer - 1);
    ASSERT_GE(n, 0);
    buffer[n] = '\0';
    TextAttributes back = b;
    if (n > 0) {
      ASSERT_EQ(IsAttributeCode(buffer), 1) << buffer;
      ASSERT_EQ(Apply(buffer, &back), 1) << buffer;
      ASSERT_EQ(interp.codePosition, n) << buffer;
    }
    ASSERT_EQ(SameAttributes(&back, &r), 1) << buffer;
  }
}

}  // namespace
