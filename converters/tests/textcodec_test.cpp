// The text codec: delimited text as RFC 4180 describes it, the Windows-1252 tables, numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "converters/textcodec.h"

namespace {

using Field = std::tuple<std::size_t, std::size_t, std::string>;

std::vector<Field> Read(std::string_view bytes, char delimiter = ',') {
  std::vector<Field> fields;
  textcodec::ReadDelimited(bytes, delimiter, [&](std::size_t column, std::size_t row, std::string_view text) {
    fields.emplace_back(column, row, std::string(text));
    return true;
  });
  return fields;
}

TEST(TextCodec, ReadsRfc4180Records) {
  struct Case {
    const char* input;
    std::vector<Field> fields;
  };
  const Case cases[] = {
      {"a,b\r\nc,d\r\n", {{0, 0, "a"}, {1, 0, "b"}, {0, 1, "c"}, {1, 1, "d"}}},
      {"a,b\nc", {{0, 0, "a"}, {1, 0, "b"}, {0, 1, "c"}}},
      {"\"x,y\",\"say \"\"hi\"\"\"", {{0, 0, "x,y"}, {1, 0, "say \"hi\""}}},
      {"\"two\r\nlines\",z\r\n", {{0, 0, "two\r\nlines"}, {1, 0, "z"}}},
      {",,c\n\n,e", {{2, 0, "c"}, {1, 2, "e"}}},                 // gaps: empty fields and an empty line
      {"\"\",b", {{1, 0, "b"}}},                                  // an empty quoted field is no cell
      {"\"open,end", {{0, 0, "open,end"}}},                       // an unclosed quote runs to the end
      {"\"ab\"cd,e", {{0, 0, "abcd"}, {1, 0, "e"}}},              // text after the closing quote is kept
      {"\xEF\xBB\xBFx,y", {{0, 0, "x"}, {1, 0, "y"}}},            // byte order mark
      {"a\rb", {{0, 0, "a"}, {0, 1, "b"}}},                       // a lone CR ends a record
      {"a,", {{0, 0, "a"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.input), c.fields) << c.input;
  EXPECT_EQ(Read("a\tb,c\t\"d\te\"", '\t'), (std::vector<Field>{{0, 0, "a"}, {1, 0, "b,c"}, {2, 0, "d\te"}}));
}

TEST(TextCodec, WritesWhatReadsBack) {
  const std::vector<std::string> texts = {"plain", "a,b", "say \"hi\"", "two\r\nlines", " padded ", "x\ty", ""};
  for (char delimiter : {',', '\t'}) {
    std::string line;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i != 0) line += delimiter;
      textcodec::AppendField(line, texts[i], delimiter);
    }
    const std::vector<Field> fields = Read(line, delimiter);
    ASSERT_EQ(fields.size(), texts.size() - 1) << line;
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) EXPECT_EQ(std::get<2>(fields[i]), texts[i]) << line;
  }
  std::string quoted;
  textcodec::AppendField(quoted, "a\"b", ',');
  EXPECT_EQ(quoted, "\"a\"\"b\"");
}

TEST(TextCodec, Windows1252BothWays) {
  std::size_t unmapped = 99;
  // é, €, Œ, ß, the right single quote; then a Greek alpha, a CJK character and an emoji.
  EXPECT_EQ(textcodec::Utf8ToCp1252("\xC3\xA9\xE2\x82\xAC\xC5\x92\xC3\x9F\xE2\x80\x99", &unmapped),
            "\xE9\x80\x8C\xDF\x92");
  EXPECT_EQ(unmapped, 0u);
  EXPECT_EQ(textcodec::Utf8ToCp1252("a\xCE\xB1" "b\xE4\xB8\xAD\xF0\x9F\x98\x80", &unmapped), "a?b??");
  EXPECT_EQ(unmapped, 3u);
  // Malformed: a lone continuation byte, a cut sequence, an overlong form, a NUL.
  EXPECT_EQ(textcodec::Utf8ToCp1252(std::string("\x80x\xC3", 3), &unmapped), "?x?");
  EXPECT_EQ(unmapped, 2u);
  EXPECT_EQ(textcodec::Utf8ToCp1252("\xC0\xAF", &unmapped), "??");
  EXPECT_EQ(textcodec::Utf8ToCp1252(std::string("a\0b", 3), &unmapped), "a?b");
  EXPECT_EQ(unmapped, 1u);
  // Every byte goes to UTF-8 and back unchanged (the unassigned five as C1 controls).
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(textcodec::Utf8ToCp1252(textcodec::Cp1252ToUtf8(all), &unmapped), all);
  EXPECT_EQ(unmapped, 0u);
}

TEST(TextCodec, NumbersReadBackExactly) {
  const double values[] = {0.1, 1.0 / 3, 1e300, -2.5e-308, 123456789012345678.0,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), -0.0, 42};
  for (double v : values) {
    const std::string text = textcodec::NumberText(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(textcodec::NumberText(0.1), "0.1");
  EXPECT_EQ(textcodec::NumberText(1e300), "1E+300");
  EXPECT_EQ(textcodec::NumberText(42), "42");
}

}  // namespace
