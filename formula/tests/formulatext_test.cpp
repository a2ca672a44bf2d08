// The renderer against exact texts, and the round trip text -> code -> text -> code over a corpus
// of formulas and one call of every keyword; localization; bounded writes into small buffers.
#include "formula/formulatext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formula/code.h"
#include "formula/compiler.h"
#include "formula/keywords.h"
#include "formula/tests/keyword_fixture.h"
#include "numfmt/intl.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A link table for both hooks: names by index.
struct Links {
  std::vector<std::string> names;  // "server|topic|item"
};
// Shared by both directions: FindOrAdd fills it while a formula compiles, and Names reads it while
// the code is rendered.
Links links;

// Gives a name that is already known its old index. The round trip depends on this: compiling the
// rendered text must produce the same index, or the two codes would differ in their bytes.
void FindOrAdd(const char* server, const char* topic, const char* item, LinkIndex* index) {
  const std::string name = std::string(server) + "|" + topic + "|" + item;
  for (std::size_t i = 0; i < links.names.size(); ++i) {
    if (links.names[i] == name) {
      *index = {0, 0, static_cast<std::int16_t>(i)};
      return;
    }
  }
  links.names.push_back(name);
  *index = {0, 0, static_cast<std::int16_t>(links.names.size() - 1)};
}
// Entries stay in the table even when unreferenced, so an index held in compiled code still names
// the same link when it is rendered later.
void Drop(const LinkIndex&) {}

// These outlive the call to Names because it hands out pointers into them. The next successful
// call overwrites them, so the pointers are good only until then.
std::string server, topic, item;
// Splits the stored name at its first two bars. For "app|topic|item" they are at 3 and 9, so the
// topic is the 9 - 3 - 1 = 5 characters from position 4 and the item starts at 10. An index
// outside the table leaves the caller's names as they were.
void Names(const LinkIndex& index, FormulaLinkNames* names) {
  if (index.item < 0 || static_cast<std::size_t>(index.item) >= links.names.size()) return;
  const std::string& name = links.names[static_cast<std::size_t>(index.item)];
  const std::size_t a = name.find('|');
  const std::size_t b = name.find('|', a + 1);
  server = name.substr(0, a);
  topic = name.substr(a + 1, b - a - 1);
  item = name.substr(b + 1);
  names->server = server.c_str();
  names->topic = topic.c_str();
  names->item = item.c_str();
}

// Adds link hooks and clean render and separator state to the keyword fixture, and supplies the
// compile and render steps the tests are built from.
class FormulaTextTest : public KeywordsLoadedTest {
 protected:
  void SetUp() override {
    KeywordsLoadedTest::SetUp();
    ResetRenderState();
    ResetIntlState();
    // Starts link numbering at 0 again, so no test sees the links of an earlier one.
    links = {};
    FormulaLinkHooks hooks;
    hooks.findOrAddLink = FindOrAdd;
    hooks.dropUnreferencedLink = Drop;
    SetFormulaLinkHooks(hooks);
    SetFormulaLinkNameHook(Names);
  }
  void TearDown() override {
    ResetRenderState();
    ResetIntlState();
    KeywordsLoadedTest::TearDown();
  }

  // An empty result means that the text did not compile; callers test for that instead of an error
  // code.
  static Bytes CodeOf(const std::string& text) {
    std::uint8_t record[MAX_FORMULA_RECORD];
    const CompileError error = CompileFormulaCode(text.c_str(), record, MAX_FORMULA_RECORD);
    if (error != CE_NONE) return {};
    // The second byte of the record is used as its length, and the copy stops one byte short of
    // it.
    return Bytes(record + FORMULA_CODE_START, record + record[1] - 1);  // with the end byte
  }
  static std::string Render(const Bytes& code) {
    std::vector<char> buffer(FORMULA_SOURCE_SIZE);
    EXPECT_EQ(RenderFormulaCode(code.data(), buffer.data(), FORMULA_SOURCE_SIZE), 1);
    return buffer.data();
  }
  // Compiles, renders, compiles the rendering again: the two codes must be the same bytes.
  static std::string RoundTrip(const std::string& text) {
    const Bytes code = CodeOf(text);
    EXPECT_FALSE(code.empty()) << "does not compile: " << text;
    // Without this return the renderer would be given an empty code with no end byte to stop at.
    if (code.empty()) return "";
    const std::string rendered = Render(code);
    // Compares codes, not texts, since a correct rendering may be spelled differently: "2.0" comes
    // back as "2".
    EXPECT_EQ(CodeOf(rendered), code) << text << " rendered as " << rendered;
    return rendered;
  }
};

// Besides texts that come back unchanged, the table pins the normal forms. Blanks vanish, a range
// given as B2:A1 is put in order, a trailing empty argument is dropped while one in the middle
// keeps its comma, and a link without a position gains [1][1].
TEST_F(FormulaTextTest, TextsRenderAsTyped) {
  const struct {
    const char* text;
    const char* rendered;
  } cases[] = {
      {"SUM(A1:B2,$C$3)", "SUM(A1:B2,$C$3)"},
      {"1+2*3", "1+2*3"},
      {"(1+2)*3", "(1+2)*3"},
      {"-A1^2", "-A1^2"},
      {"ROUND(1)", "ROUND(1)"},
      {"ROUND(1,)", "ROUND(1)"},
      {"RATE(1,2,3,,5)", "RATE(1,2,3,,5)"},
      {"RATE(1,2,3,,,6)", "RATE(1,2,3,,,6)"},
      {"RATE(1,2,3)", "RATE(1,2,3)"},
      {"2.0", "2"},
      {"0.1", "0.1"},
      {"1e20", "1.0e+020"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"999999999999999", "999999999999999"},
      {"{-0,1}", "{-0,1}"},
      {"  1 +  2 ", "1+2"},
      {"@PI()+@SUM(1)+@ROUND(1)", "@PI()+@SUM(1)+@ROUND(1)"},
      {"TRUE+FALSE", "TRUE+FALSE"},
      {"IF(A1>0,1,\"no\")", "IF(A1>0,1,\"no\")"},
      {"{1,2,3}", "{1,2,3}"},
      {"{{1,2},{3,4}}", "{{1,2},{3,4}}"},
      {"{-1,\"a\",'b'}", "{-1,\"a\",'b'}"},
      {"SUM(B2:A1)", "SUM(A1:B2)"},
      {"SUM(A1..B2)", "SUM(A1..B2)"},
      {"$IV$16384+AA1+Z1", "$IV$16384+AA1+Z1"},
      {"1-(2-3)", "1-(2-3)"},
      {"--1", "--1"},
      {"2*-3", "2*-3"},
      {"1<=2", "1<=2"},
      {"1<>2", "1<>2"},
      {"LINK:app|topic|item|+1", "LINK:app|topic|item|[1][1]+1"},
      {"LINK:app|topic|item[3][4]", "LINK:app|topic|item|[3][4]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundTrip(c.text), c.rendered) << c.text;
  }
}

TEST_F(FormulaTextTest, CorpusRoundTrips) {
  const char* corpus[] = {
      "1+2*3^2", "2^3^2", "-2^2", "1-2-3", "8/4/2", "1*2/3", "1+2-3", "1<2+3*4^5", "1=2=3", "1<2", "1>2",
      "1<=2", "1>=2", "1<>2", "--1", "2*-3", "(1+2)*3", "((1))", "1.5", ".5", "5.", "1e3", "1E+3", "25e-1",
      "1e-400", "999999999999999", "0.1", "{-0,-2.5}", "A1", "a1<=$B$2", "$C5+D$6", "IV16384", "Z1+AA1",
      "-A1", "\"abc\"", "'abc'", "\"\"", "\"a'b\"", "'a\"b'", "\"a,b.c\"", "SUM(A1:B2,3)", "sum(1)",
      "SUM(A1..B2)", "SUM(B2:A1)", "SUM($B2:A$1)", "SUM(A1+1)", "CHOOSE(0,1,2)", "SUMPRODUCT(A1:A2,B1:B2)",
      "COLUMNS(B2:A1)", "COLUMNS({1,2})", "IF(A1>0,1,\"no\")", "VLOOKUP(2,A1:B9,2)", "NPV(0.1,A1:A3)",
      "TYPE(A1)", "ROUND(1)", "ROUND(1,)", "ROUND(1,2)", "RATE(1,2,3,,5)", "RATE(1,2,3)",
      "RATE(1,2,3,4,5,6)", "RATE(1,2,3,,,6)", "PI()", "TRUE+FALSE", "ROW()*COLUMN()", "@PI()", "@SUM(1)",
      "@ROUND(1)", "@1", "@A1", "{1,2,3}", "{{1,2},{3,4}}", "{-1,\"a\",'b',PI(),TRUE,FALSE}",
      "LINK:app|topic|item", "LINK:app|topic|item[3][4]", "LINK:app|topic|item|[2]", "LINK:app|topic|item|+1",
      "LINK:app|topic|a+1", "IF(SUM(A1:A3,ROUND(B1),-C1)>0,MAX(1,2,3),MIN(A1..B2))",
      "((A1+B1)*(C1-D1))/(E1^2)", "-(-(1))", "IF(1,IF(2,3,4),IF(5,6,7))",
      "SUM(SUM(SUM(1,2),3),4)", "ROUND(ROUND(1),ROUND(2))", "0.30000000000000004", "123456.789",
      "1.5e-10", "1e100", "{{\"x\",1},{'y',2},{3,4}}",
  };
  // The returned text is ignored because RoundTrip does the checking itself, and its expectations
  // let the loop go on after a failure.
  for (const char* text : corpus) RoundTrip(text);
}

// A call of every keyword with its arguments written by its signature; a unit prefix is tried
// before each unit keyword until one takes it.
TEST_F(FormulaTextTest, EveryKeywordRoundTrips) {
  // Builds a call from the letters of the signature, one sample argument per letter. The keyword
  // text already ends in its opening parenthesis, so only the closing one is added; a keyword
  // without a signature is returned as it stands.
  auto callOf = [](int k, bool omitOptional) {
    const char* signature = GetArgumentSignature(KeywordOpcode(k));
    std::string text = GetFormulaKeyword(k);
    if (signature == nullptr || signature[0] == '\0') return text;
    std::vector<std::string> args;
    for (const char* p = signature; *p != '\0'; ++p) {
      switch (*p) {
        case 'a': args.push_back("A1:B3"); break;
        case 'b': args.push_back("$C$4"); break;
        case 'c': case 'd': args.push_back("B2:C5"); break;
        case 'e': args.push_back("1.5"); break;
        // This letter takes the next one with it and yields two arguments: two numbers if an 'e'
        // follows, otherwise two ranges, one written with ':' and one with '..'.
        case 'f':
          ++p;
          args.push_back(*p == 'e' ? "2" : "A1:A4");
          args.push_back(*p == 'e' ? "3" : "B1..B4");
          break;
        default:
          // A digit stands for that many optional arguments. With omitOptional the first is left
          // empty, so "e2" gives the arguments 1.5,,4 instead of 1.5,4,4.
          for (int i = 0; i < *p - '0'; ++i) args.push_back(omitOptional && i == 0 ? "" : "4");
          break;
      }
    }
    for (std::size_t i = 0; i < args.size(); ++i) text += (i > 0 ? "," : "") + args[i];
    return text + ")";
  };
  int compiled = 0;
  for (int k = 0; k < KEYWORD_COUNT; ++k) {
    if (k >= FIRST_UNMATCHED_KEYWORD && k <= LAST_UNMATCHED_KEYWORD) continue;
    if (k == 62 || k == 33) continue;  // LINK: and "(" are in the corpus
    // From 315 on the keywords are unit prefixes, which mean nothing alone; each is joined to the
    // unit keywords 271 to 314 in turn.
    if (k >= 315) {
      for (int unit = 271; unit <= 314; ++unit) {
        const std::string text = std::string(GetFormulaKeyword(k)) + callOf(unit, false);
        if (!CodeOf(text).empty()) {
          RoundTrip(text);
          ++compiled;
          break;
        }
      }
      continue;
    }
    for (bool omit : {false, true}) {
      const std::string text = callOf(k, omit);
      if (CodeOf(text).empty()) continue;  // functions without a parser case
      RoundTrip(text);
      // Places the call between operators, so its code must also combine correctly with operands
      // before and after it.
      RoundTrip("1+" + text + "*2");
      ++compiled;
    }
  }
  // Texts that fail to compile are skipped silently, so this floor keeps the test from passing on
  // next to nothing. Most keywords can count twice, once for each value of omit.
  EXPECT_GT(compiled, 300);
}

TEST_F(FormulaTextTest, DeletedReferencesRenderAsQuestionMarks) {
  // The code starts with A1 as an opcode word, a row word at byte 2 and a column word at 4. The
  // range opcode follows at 6 and the row of B2 at 8. Spoiling either coordinate must blank that
  // whole reference, while C3 at the other end of the range survives.
  Bytes code = CodeOf("A1+SUM(B2:C3)");
  WriteCodeWord(code.data() + 4, 0xFFFF);  // the column word of A1
  WriteCodeWord(code.data() + 8, 0xFFFF);  // the row word of B2
  EXPECT_EQ(Render(code), "?????+SUM(?????:C3)");
  char text[12];
  // The row comes before the column, and the high bit of each asks for the dollar sign. Column 256
  // is IV, since 9*26 + 22 = 256.
  EXPECT_EQ(FormatCellOperand(0x8000 | 5, 0x8000 | 256, text), 5);
  EXPECT_STREQ(text, "$IV$5");
  // Column letters have no zero digit: 702 = 26*26 + 26 is ZZ, and 703 carries into a third
  // letter. Writing the shorter name second also shows that it is terminated, because the buffer
  // still holds AAA.
  FormatColumnLetters(703, text);
  EXPECT_STREQ(text, "AAA");
  FormatColumnLetters(702, text);
  EXPECT_STREQ(text, "ZZ");
}

// The text is changed in place. The decimal point becomes a comma, the very character that is also
// being replaced, so 1.5 must end as 1,5 and not go on to 1;5.
TEST_F(FormulaTextTest, LocalizesOutsideQuotes) {
  intl.settings.listSep = ';';
  intl.settings.decimalSep = ',';
  char buffer[64] = "IF(1,\"a,b.c\",1.5)+'x.y'";
  LocalizeFormulaText(buffer);
  EXPECT_STREQ(buffer, "IF(1;\"a,b.c\";1,5)+'x.y'");
  // A quote that is never closed protects everything up to the end of the text.
  std::strcpy(buffer, "\"open,");
  LocalizeFormulaText(buffer);
  EXPECT_STREQ(buffer, "\"open,");
}

// Tries each size from 1 up to an exact fit. The full text has 29 characters, so size 29 must
// report 0 and hold the first 28, and size 30, with room for the terminator, is the first to
// report 1.
TEST_F(FormulaTextTest, WritesStayInsideTheBuffer) {
  const Bytes code = CodeOf("SUM(A1:B2,$C$3)+ROUND(1.25,1)");
  const std::string full = Render(code);
  for (int size = 1; size <= static_cast<int>(full.size()) + 1; ++size) {
    // Eight extra bytes past the size given to the renderer act as a guard; any that is no longer
    // '#' was written out of bounds.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 8, '#');
    const int result = RenderFormulaCode(code.data(), buffer.data(), size);
    EXPECT_EQ(result, size > static_cast<int>(full.size()) ? 1 : 0) << size;
    EXPECT_EQ(std::string(buffer.data()), full.substr(0, static_cast<std::size_t>(size - 1)));
    for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#');
  }
}

// The longest rendering per code byte: nested calls of the longest keyword with one argument each
// fill 238 bytes and still fit FORMULA_SOURCE_SIZE.
TEST_F(FormulaTextTest, LongestKeywordsFitTheSourceSize) {
  int longest = -1;
  std::size_t length = 0;
  for (int k = 63; k < 315; ++k) {
    const char* signature = GetArgumentSignature(KeywordOpcode(k));
    if (signature != nullptr && std::strcmp(signature, "e") == 0 && std::strlen(GetFormulaKeyword(k)) > length) {
      longest = k;
      length = std::strlen(GetFormulaKeyword(k));
    }
  }
  // Stops here if no keyword takes exactly one plain argument, as -1 must not reach KeywordOpcode
  // below.
  ASSERT_GE(longest, 0);
  Bytes code;
  // The code is in postfix order: the missing argument comes first, and each function word after
  // it wraps everything before it. Words are stored low byte first.
  code.push_back(static_cast<std::uint8_t>(OP_MISSING & 0xFF));
  code.push_back(static_cast<std::uint8_t>(OP_MISSING >> 8));
  while (code.size() + 2 <= static_cast<std::size_t>(MAX_FORMULA_CODE_BYTES)) {
    // The at bit makes every call one character longer, which is needed for the worst case.
    code.push_back(static_cast<std::uint8_t>((KeywordOpcode(longest) | OP_AT_BIT) & 0xFF));
    code.push_back(static_cast<std::uint8_t>((KeywordOpcode(longest) | OP_AT_BIT) >> 8));
  }
  code.push_back(0);
  const std::string rendered = Render(code);
  // Each call adds its keyword, an '@' and a ')', hence length + 2, and the missing argument adds
  // nothing. With 238 bytes of words and the end byte, 239 / 2 - 1 = 118 calls: the division drops
  // the end byte and the subtraction removes the missing argument.
  EXPECT_EQ(rendered.size(), (code.size() / 2 - 1) * (length + 2));
  EXPECT_LT(rendered.size() + 2, static_cast<std::size_t>(FORMULA_SOURCE_SIZE));
}

}  // namespace
