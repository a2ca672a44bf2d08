// The compiler against one table of formula texts and their exact code bytes or compile errors,
// the 240-byte limit with guard bytes around the caller's buffer, link names at their limits, and
// the release of links entered by a compile that fails.
#include "formula/compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/messages.h"
#include "formula/code.h"
#include "formula/keywords.h"
#include "formula/tests/keyword_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- expected code --------------------------------------------------------------------------------

void PutWord(Bytes& b, unsigned word) {
  // Low byte first, as the code stores its words; both halves are masked, so a wider value is cut
  // to 16 bits. 0x8002 becomes the bytes 02 80.
  b.push_back(static_cast<std::uint8_t>(word & 0xFF));
  b.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
}
// A token that is nothing but its opcode, 2 bytes: operators, keywords without arguments and
// functions with a fixed argument count.
Bytes Op(unsigned op) {
  Bytes b;
  PutWord(b, op);
  return b;
}
// A list function's token is 3 bytes: the opcode, then one byte that tells how many values it
// takes from those before it. The items are placed ahead of it, so "SUM(A1:B2,3)" ends in
// List(OP_SUM, 2).
Bytes List(unsigned op, int count) {
  Bytes b = Op(op);
  b.push_back(static_cast<std::uint8_t>(count));
  return b;
}
Bytes Num(double value) {
  Bytes b = Op(OP_NUMBER);
  // 2 opcode bytes and 8 for the double. The resize has to come first, since WriteCodeDouble
  // writes through a bare pointer and cannot grow the vector.
  b.resize(10);
  WriteCodeDouble(b.data() + 2, value);
  return b;
}
// The top bit of a row or column word marks it as absolute; the number sits in the bits below. Row
// 2 of "$B$2" is 0x8002.
constexpr unsigned ABS = 0x8000;
// An opcode followed by 16-bit operands, so the token takes 2 bytes plus 2 for each word.
Bytes Words(unsigned op, std::initializer_list<unsigned> words) {
  Bytes b = Op(op);
  for (unsigned w : words) PutWord(b, w);
  return b;
}
// Row and column words as stored (add ABS for "$").
Bytes Cell(unsigned row, unsigned column) { return Words(OP_CELL, {row, column}); }
// Corners go in as given, row before column, with no reordering here. Expectations therefore spell
// out what the compiler does: SUM(B2:A1) expects the sorted 1,1,2,2, while COLUMNS(B2:A1) expects
// 2,2,1,1 as typed.
Bytes Range(unsigned r1, unsigned c1, unsigned r2, unsigned c2) { return Words(OP_RANGE, {r1, c1, r2, c2}); }
// Same operands as Range under another opcode, so the code still tells "A1..B2" from "A1:B2".
Bytes Dots(unsigned r1, unsigned c1, unsigned r2, unsigned c2) { return Words(OP_RANGE_DOTS, {r1, c1, r2, c2}); }
// Takes the text's length + 3 bytes: opcode, characters, closing 0. The opcode records which quote
// was typed, OP_TEXT for double and OP_TEXT_SQ for single.
Bytes Text(const std::string& text, unsigned op = OP_TEXT) {
  Bytes b = Op(op);
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  return b;
}
// 5 bytes: opcode, a column count of one byte, a row count of two. The elements follow row by row
// as complete tokens, so {{1,2},{3,4}} is ArrayHeader(2, 2) and then 1, 2, 3, 4.
Bytes ArrayHeader(int columns, int rows) {
  Bytes b = Op(OP_ARRAY);
  b.push_back(static_cast<std::uint8_t>(columns));
  PutWord(b, static_cast<unsigned>(rows));
  return b;
}
// 14 bytes: opcode, a zero word, row, column and the three link indices. Going through uint16_t
// keeps the 16-bit pattern of a negative index instead of widening it.
Bytes External(int row, int column, LinkIndex link) {
  return Words(OP_EXTERNAL, {0, static_cast<unsigned>(row), static_cast<unsigned>(column), static_cast<std::uint16_t>(link.server),
                             static_cast<std::uint16_t>(link.topic), static_cast<std::uint16_t>(link.item)});
}
// Joins tokens in the order they are evaluated: operands first, then the operator that uses them.
Bytes Code(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& part : parts) b.insert(b.end(), part.begin(), part.end());
  return b;
}

// Code is compared as text, so a failed expectation prints both byte strings in readable form.
std::string Hex(const Bytes& bytes) {
  std::string s;
  // Exactly two digits, the space and the terminating 0.
  char buffer[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", byte);
    s += buffer;
  }
  return s;
}

// ---- a DDE link table for the hooks -------------------------------------------------------------

// Items by name, each with its index and reference count; indices are never reused.
struct FakeLinkTable {
  struct Item {
    LinkIndex index;
    // The compiler has no part in this count. A test sets it to 1 to play a stored record that
    // holds the link.
    int references = 0;
  };
  // The key is "server|topic|item".
  std::map<std::string, Item> items;
  // Supplies the next index and only grows within one table. Assigning a fresh FakeLinkTable
  // starts it at 0 again.
  int entered = 0;
  // Names in the order they were released. This tells a link that was entered and dropped from one
  // that was never entered.
  std::vector<std::string> dropped;
};
// The hooks are plain functions without a context argument, so they reach the running test's table
// through this pointer. SetUp sets it and TearDown clears it; a hook called outside that span
// would dereference null.
FakeLinkTable* links = nullptr;

void FakeFindOrAddLink(const char* server, const char* topic, const char* item, LinkIndex* index) {
  const std::string name = std::string(server) + "|" + topic + "|" + item;
  // A name already in the table gives back its old index, so two references to the same link share
  // one entry.
  auto found = links->items.find(name);
  if (found == links->items.end()) {
    const std::int16_t n = static_cast<std::int16_t>(links->entered++);
    // The offsets keep the three parts distinct, so swapped fields show up in the code bytes. The
    // first link is {0, 100, 200}, the second {1, 101, 201}. The new entry starts without
    // references.
    found = links->items.emplace(name, FakeLinkTable::Item{{n, static_cast<std::int16_t>(n + 100), static_cast<std::int16_t>(n + 200)}}).first;
  }
  *index = found->second.index;
}

void FakeDropUnreferencedLink(const LinkIndex& index) {
  for (auto it = links->items.begin(); it != links->items.end(); ++it) {
    // The item index alone identifies an entry, because each one gets its own n + 200. A link that
    // still has references is left in place.
    if (it->second.index.item == index.item && it->second.references == 0) {
      // The name is copied before the erase destroys it, and the return follows at once because
      // the erase also invalidates the iterator.
      links->dropped.push_back(it->first);
      links->items.erase(it);
      return;
    }
  }
}

// Each test compiles against the fake link table. Compile() does the checks that hold for any
// outcome, leaving the tests to compare error, code and flags.
class CompilerTest : public KeywordsLoadedTest {
 protected:
  void SetUp() override {
    KeywordsLoadedTest::SetUp();
    // Tests reset the table by assigning to linkTable, not by replacing the object, so this
    // pointer stays valid throughout.
    links = &linkTable;
    FormulaLinkHooks hooks;
    hooks.findOrAddLink = FakeFindOrAddLink;
    hooks.dropUnreferencedLink = FakeDropUnreferencedLink;
    SetFormulaLinkHooks(hooks);
  }
  void TearDown() override {
    links = nullptr;
    KeywordsLoadedTest::TearDown();
  }

  // Compiles into a buffer of `capacity` bytes followed by guard bytes; checks the guards, the
  // record's trailer and, after a success, that the record passes ValidateFormulaCode.
  CompileError Compile(const std::string& text, Bytes* code, int capacity = MAX_FORMULA_RECORD) {
    constexpr int GUARD = 64;
    // The filler value marks bytes not yet written. An overrun of up to 64 bytes lands in the
    // guard area, where it can be seen instead of corrupting other memory.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(capacity + GUARD), 0xA5);
    const CompileError error = CompileFormulaCode(text.c_str(), buffer.data(), capacity);
    for (int i = capacity; i < capacity + GUARD; ++i) {
      EXPECT_EQ(buffer[static_cast<std::size_t>(i)], 0xA5) << "written past the buffer at " << i << " for " << text;
    }
    // Read after failures too: a refused text must still leave a well-formed record. The offset is
    // the code length + 4, for two header bytes, the end byte and the result tag. For "1" it is 10
    // + 4 = 14.
    const int valueOffset = buffer[1];
    EXPECT_LE(valueOffset + 8, capacity) << text;
    EXPECT_LE(valueOffset - 2, MAX_FORMULA_CODE) << text;
    EXPECT_EQ(buffer[static_cast<std::size_t>(valueOffset - 2)], 0) << text;  // end byte
    EXPECT_EQ(buffer[static_cast<std::size_t>(valueOffset - 1)], 0) << text;  // resultTag
    EXPECT_EQ(ReadCodeDouble(buffer.data() + valueOffset), 0.0) << text;
    // Kept in the fixture because the code handed to the caller leaves out the header.
    flags = buffer[0];
    // The bare code, without header and end byte. For "1", with valueOffset 14, these are bytes 2
    // to 11.
    code->assign(buffer.begin() + FORMULA_CODE_START, buffer.begin() + valueOffset - 2);
    // After an error the code may be only part of an expression, so the full check applies to
    // successes alone.
    if (error == CE_NONE) {
      EXPECT_EQ(ValidateFormulaCode(buffer.data(), FormulaBlockLength(buffer.data())), 1) << text;
      // A fresh record holds a number result, which takes 8 bytes.
      EXPECT_EQ(FormulaBlockLength(buffer.data()), valueOffset + 8);
    }
    return error;
  }

  // Starts empty for each test; the loops over many texts also clear it between texts.
  FakeLinkTable linkTable;
  std::uint8_t flags = 0;
};

struct Case {
  std::string text;
  Bytes code;               // expected code when error is 0
  // Rows that leave this out expect success.
  CompileError error = 0;
};

// The main table: every operator and precedence level, every token kind, every signature letter.
TEST_F(CompilerTest, FormulaTextsCompileToTheirCodeOrError) {
  // The indices of the first link entered into an empty table. The LINK rows below rely on the
  // table being cleared before each of them.
  const LinkIndex link0{0, 100, 200};
  // Expected code is postfix. In "1+2*3^2" the four numbers come first, then power, multiply and
  // add, tightest first. Equal levels group from the left, so "2^3^2" is (2^3)^2, and negation
  // binds tighter than power, so "-2^2" is (-2)^2. Parentheses leave an OP_IDENTITY behind. A
  // minus inside an array constant becomes part of the number, while elsewhere it is an OP_NEGATE
  // after its operand.
  const Case cases[] = {
      // Operators and precedence.
      {"1+2*3^2", Code({Num(1), Num(2), Num(3), Num(2), Op(OP_POWER), Op(OP_MUL), Op(OP_ADD)})},
      {"2^3^2", Code({Num(2), Num(3), Op(OP_POWER), Num(2), Op(OP_POWER)})},
      {"-2^2", Code({Num(2), Op(OP_NEGATE), Num(2), Op(OP_POWER)})},
      {"1-2-3", Code({Num(1), Num(2), Op(OP_SUB), Num(3), Op(OP_SUB)})},
      {"8/4/2", Code({Num(8), Num(4), Op(OP_DIV), Num(2), Op(OP_DIV)})},
      {"1*2/3", Code({Num(1), Num(2), Op(OP_MUL), Num(3), Op(OP_DIV)})},
      {"1+2-3", Code({Num(1), Num(2), Op(OP_ADD), Num(3), Op(OP_SUB)})},
      {"1<2+3*4^5", Code({Num(1), Num(2), Num(3), Num(4), Num(5), Op(OP_POWER), Op(OP_MUL), Op(OP_ADD), Op(OP_LT)})},
      {"1=2=3", Code({Num(1), Num(2), Op(OP_EQ), Num(3), Op(OP_EQ)})},
      {"1<2", Code({Num(1), Num(2), Op(OP_LT)})},
      {"1>2", Code({Num(1), Num(2), Op(OP_GT)})},
      {"1<=2", Code({Num(1), Num(2), Op(OP_LE)})},
      {"1>=2", Code({Num(1), Num(2), Op(OP_GE)})},
      {"1<>2", Code({Num(1), Num(2), Op(OP_NE)})},
      {" 1 + 2 ", Code({Num(1), Num(2), Op(OP_ADD)})},
      {"--1", Code({Num(1), Op(OP_NEGATE), Op(OP_NEGATE)})},
      {"2*-3", Code({Num(2), Num(3), Op(OP_NEGATE), Op(OP_MUL)})},
      {"(1+2)*3", Code({Num(1), Num(2), Op(OP_ADD), Op(OP_IDENTITY), Num(3), Op(OP_MUL)})},
      {"((1))", Code({Num(1), Op(OP_IDENTITY), Op(OP_IDENTITY)})},
      {"1+*2", {}, CE_SYNTAX},
      {"1+", {}, CE_UNEXPECTED_END},
      {"", {}, CE_UNEXPECTED_END},
      {"(1", {}, CE_SYNTAX},
      {"=1", {}, CE_SYNTAX},
      {"1=<2", {}, CE_SYNTAX},
      // Text after a complete expression.
      {"1+2)", {}, CE_SYNTAX},
      {"A1:B2", {}, CE_SYNTAX},
      {"1 2", {}, CE_SYNTAX},
      {"'it''s'", {}, CE_SYNTAX},
      // Numbers.
      {"1.5", Code({Num(1.5)})},
      {".5", Code({Num(0.5)})},
      {"5.", Code({Num(5)})},
      {"1e3", Code({Num(1000)})},
      {"1E+3", Code({Num(1000)})},
      {"25e-1", Code({Num(2.5)})},
      {"1e-400", Code({Num(0)})},
      {"999999999999999", Code({Num(999999999999999.0)})},
      {"1234567890123456789", Code({Num(1234567890123456789.0)})},
      {"0.1", Code({Num(0.1)})},
      {"{-0,-2.5}", Code({ArrayHeader(2, 1), Num(-0.0), Num(-2.5)})},
      {"1.2.3", {}, CE_BAD_NUMBER},
      {"1e5e2", {}, CE_BAD_NUMBER},
      {"1e5.2", {}, CE_BAD_NUMBER},
      {"1e999", {}, CE_BAD_NUMBER},
      {".", {}, CE_BAD_NUMBER},
      {"1e", {}, CE_BAD_NUMBER},
      {std::string(31, '1'), Code({Num(1111111111111111111111111111111.0)})},
      {std::string(32, '1'), {}, CE_BAD_NUMBER},
      // Cells.
      {"A1", Code({Cell(1, 1)})},
      {"a1<=$B$2", Code({Cell(1, 1), Cell(2 | ABS, 2 | ABS), Op(OP_LE)})},
      {"$C5+D$6", Code({Cell(5, 3 | ABS), Cell(6 | ABS, 4), Op(OP_ADD)})},
      {"IV16384", Code({Cell(16384, 256)})},
      {"Z1+AA1", Code({Cell(1, 26), Cell(1, 27), Op(OP_ADD)})},
      {"A0001", Code({Cell(1, 1)})},
      {"A16385", {}, CE_BAD_REF},
      {"A65537", {}, CE_BAD_REF},
      {"A0", {}, CE_BAD_REF},
      {"IW1", {}, CE_BAD_REF},
      {"AAA1", {}, CE_BAD_REF},
      {"-A1", Code({Cell(1, 1), Op(OP_NEGATE)})},
      // Texts.
      {"\"abc\"", Code({Text("abc")})},
      {"'abc'", Code({Text("abc", OP_TEXT_SQ)})},
      {"\"\"", Code({Text("")})},
      {"\"a'b\"", Code({Text("a'b")})},
      {"\"abc", {}, CE_UNTERMINATED_TEXT},
      {"'abc", {}, CE_UNTERMINATED_TEXT},
      // Lists (fd, fe, fa) and their count byte.
      {"SUM(A1:B2,3)", Code({Range(1, 1, 2, 2), Num(3), List(OP_SUM, 2)})},
      {"sum(1)", Code({Num(1), List(OP_SUM, 1)})},
      {"SUM(A1..B2)", Code({Dots(1, 1, 2, 2), List(OP_SUM, 1)})},
      {"SUM(B2:A1)", Code({Range(1, 1, 2, 2), List(OP_SUM, 1)})},
      {"SUM($B2:A$1)", Code({Range(1, 1 | ABS, 2 | ABS, 2), List(OP_SUM, 1)})},
      {"SUM(A1+1)", Code({Cell(1, 1), Num(1), Op(OP_ADD), List(OP_SUM, 1)})},
      // An item that begins with a cell and is no range: the expression from that cell on.
      {"SUM($B$3^2,C4)", Code({Cell(3 | ABS, 2 | ABS), Num(2), Op(OP_POWER), Cell(4, 3), List(OP_SUM, 2)})},
      {"SUM( A1 <B2)", Code({Cell(1, 1), Cell(2, 2), Op(OP_LT), List(OP_SUM, 1)})},
      {"SUM(A1 B2)", {}, CE_NO_CLOSE_PAREN},
      {"SUM(A1:5)", {}, CE_SYNTAX},
      {"SUM(1", {}, CE_NO_CLOSE_PAREN},
      {"SUM(1 2)", {}, CE_NO_CLOSE_PAREN},
      {"SUM(", {}, CE_UNEXPECTED_END},
      {"SUM()", {}, CE_SYNTAX},
      {"CHOOSE(0,1,2)", Code({Num(0), Num(1), Num(2), List(OP_PICK_BY_INDEX, 3)})},
      {"CHOOSE(1)", {}, CE_ARG_COUNT},
      {"SUMPRODUCT(A1:A2,B1:B2)", Code({Range(1, 1, 2, 1), Range(1, 2, 2, 2), List(OP_SUM_OF_PRODUCTS, 2)})},
      {"SUMPRODUCT(A1:A2)", {}, CE_ARG_COUNT},
      {"COLUMNS(B2:A1)", Code({Range(2, 2, 1, 1), List(OP_COLUMN_COUNT, 1)})},
      {"COLUMNS({1,2})", Code({ArrayHeader(2, 1), Num(1), Num(2), List(OP_COLUMN_COUNT, 1)})},
      {"COLUMNS(1)", {}, CE_BAD_RANGE},
      {"COLUMNS(A1)", {}, CE_BAD_RANGE},
      {"COLUMNS(A1:5)", {}, CE_BAD_RANGE},
      // Fixed arguments.
      {"IF(A1>0,1,\"no\")", Code({Cell(1, 1), Num(0), Op(OP_GT), Num(1), Text("no"), Op(OP_IF)})},
      {"VLOOKUP(2,A1:B9,2)", Code({Num(2), Range(1, 1, 9, 2), Num(2), Op(OP_TABLE_LOOKUP_DOWN)})},
      {"VLOOKUP(2,A1,2)", {}, CE_BAD_RANGE},
      {"NPV(0.1,A1:A3)", Code({Num(0.1), Range(1, 1, 3, 1), Op(OP_NET_PRESENT_VALUE)})},
      {"IF(1,2)", {}, CE_ARG_COUNT},
      {"MOD(1;2)", {}, CE_ARG_COUNT},
      {"IF(1,2,3", {}, CE_SYNTAX},
      {"ABS(1,2)", {}, CE_SYNTAX},
      {"TYPE(A1)", Code({Cell(1, 1), Op(OP_TYPE_CODE)})},
      {"TYPE(1)", {}, CE_BAD_REF},
      {"TYPE(A99999)", {}, CE_BAD_REF},
      // Optional arguments.
      {"ROUND(1)", Code({Num(1), Op(OP_MISSING), Op(OP_ROUND)})},
      {"ROUND(1,)", Code({Num(1), Op(OP_MISSING), Op(OP_ROUND)})},
      {"ROUND(1,2)", Code({Num(1), Num(2), Op(OP_ROUND)})},
      {"ROUND(1,2,3)", {}, CE_NO_CLOSE_PAREN},
      {"ROUND(1,,)", {}, CE_SYNTAX},
      {"ROUND(1 2)", {}, CE_ARG_COUNT},
      {"RATE(1,2,3,,5)", Code({Num(1), Num(2), Num(3), Op(OP_MISSING), Num(5), Op(OP_MISSING), Op(OP_RATE)})},
      {"RATE(1,2,3)", Code({Num(1), Num(2), Num(3), Op(OP_MISSING), Op(OP_MISSING), Op(OP_MISSING), Op(OP_RATE)})},
      {"RATE(1,2,3,4,5,6)", Code({Num(1), Num(2), Num(3), Num(4), Num(5), Num(6), Op(OP_RATE)})},
      {"RATE(1,2,3,,,6)", Code({Num(1), Num(2), Num(3), Op(OP_MISSING), Op(OP_MISSING), Num(6), Op(OP_RATE)})},
      {"RATE(1,2,3,,,,)", {}, CE_SYNTAX},
      // Keywords without arguments, "@".
      {"PI()", Code({Op(OP_PI)})},
      {"TRUE+FALSE", Code({Op(OP_TRUE), Op(OP_FALSE), Op(OP_ADD)})},
      {"ROW()*COLUMN()", Code({Op(OP_ROW), Op(OP_COLUMN), Op(OP_MUL)})},
      {"@PI()", Code({Op(OP_PI | OP_AT_BIT)})},
      {"@SUM(1)", Code({Num(1), List(OP_SUM | OP_AT_BIT, 1)})},
      {"@ROUND(1)", Code({Num(1), Op(OP_MISSING), Op(OP_ROUND | OP_AT_BIT)})},
      {"@1", Code({Num(1)})},
      {"@A1", Code({Cell(1, 1)})},
      {"PI", {}, CE_SYNTAX},
      // Opcodes without a parser case, byte 0x04, bytes above 0x7F.
      {"_RESERVED524(1)", {}, CE_SYNTAX},
      {"\x04", {}, CE_SYNTAX},
      {"1+\x04", {}, CE_SYNTAX},
      {"\xB6", {}, CE_SYNTAX},
      {"\x80" "1)", {}, CE_SYNTAX},
      {"}", {}, CE_SYNTAX},
      // Array constants.
      {"{1,2,3}", Code({ArrayHeader(3, 1), Num(1), Num(2), Num(3)})},
      {"{{1,2},{3,4}}", Code({ArrayHeader(2, 2), Num(1), Num(2), Num(3), Num(4)})},
      {"{-1,\"a\",'b',PI(),TRUE,FALSE}",
       Code({ArrayHeader(6, 1), Num(-1), Text("a"), Text("b", OP_TEXT_SQ), Num(3.141592653589793), Num(1), Num(0)})},
      {"{1,2;3}", {}, CE_BAD_NUMBER},
      {"{{1,2},{3}}", {}, CE_BAD_NUMBER},
      {"{{1},2}", {}, CE_BAD_NUMBER},
      {"{1,{2}}", {}, CE_BAD_NUMBER},
      {"{1,A1}", {}, CE_BAD_NUMBER},
      {"{}", {}, CE_BAD_NUMBER},
      {"{- 1}", {}, CE_BAD_NUMBER},
      {"{1e999}", {}, CE_BAD_NUMBER},
      {"{1,", {}, CE_UNEXPECTED_END},
      {"{1", {}, CE_UNEXPECTED_END},
      {"{\"a}", {}, CE_UNEXPECTED_END},
      {"{{1},", {}, CE_UNEXPECTED_END},
      // External references.
      {"LINK:app|topic|item", Code({External(1, 1, link0)})},
      {"LINK:app|topic|item[3][4]", Code({External(3, 4, link0)})},
      {"LINK:app|topic|item|[2]", Code({External(2, 1, link0)})},
      {"LINK:app|topic|item|+1", Code({External(1, 1, link0), Num(1), Op(OP_ADD)})},
      {"LINK:app|topic|a+1", Code({External(1, 1, link0)})},  // the item runs to "|", "[" or the end
      {"LINK:|t|i", {}, CE_LINK_SERVER},
      {"LINK:a||i", {}, CE_LINK_TOPIC},
      {"LINK:a|t|", {}, CE_LINK_ITEM},
      {"LINK:a", {}, CE_BAD_RANGE},
      {"LINK:a|t", {}, CE_BAD_RANGE},
      {"LINK:a|t|i[3", {}, CE_BAD_RANGE},
      {"LINK:a|t|i[3][4", {}, CE_BAD_RANGE},
      // Unit prefixes before a conversion whose target takes them.
      {"KILOMETER(1,\"mile\")", Code({Num(1), Text("mile"), Op(OP_CONVERT_LENGTH), Op(OP_UNIT_PREFIX + 5)})},
      {"MILLISECONDS(A1,\"hours\")", Code({Cell(1, 1), Text("hours"), Op(OP_CONVERT_TIME + 4), Op(OP_UNIT_PREFIX + 10)})},
      {"KILO METER(1,\"m\")", {}, CE_SYNTAX},
      {"KILOMILE(1,\"m\")", {}, CE_SYNTAX},
      {"KILO", {}, CE_SYNTAX},
  };
  for (const Case& c : cases) {
    // Without this, "LINK:app|topic|a+1" would be the second name in the table and get {1, 101,
    // 201} instead of link0.
    linkTable = FakeLinkTable{};
    Bytes code;
    const CompileError error = Compile(c.text, &code);
    EXPECT_EQ(error, c.error) << c.text;
    // Code is compared only where success was both expected and reached; a wrong error has already
    // been reported above.
    if (c.error == CE_NONE && error == CE_NONE) {
      EXPECT_EQ(Hex(code), Hex(c.code)) << c.text;
    }
  }
}

// The two flags are independent: cells and ranges set FORMULA_HAS_REFS, an external reference sets
// FORMULA_VOLATILE, and a formula with both carries both.
TEST_F(CompilerTest, FlagsTellReferencesAndExternalReferences) {
  Bytes code;
  ASSERT_EQ(Compile("1+2", &code), CE_NONE);
  EXPECT_EQ(flags, 0);
  ASSERT_EQ(Compile("SUM(A1:B2)", &code), CE_NONE);
  EXPECT_EQ(flags, FORMULA_HAS_REFS);
  ASSERT_EQ(Compile("LINK:a|b|c", &code), CE_NONE);
  EXPECT_EQ(flags, FORMULA_VOLATILE);
  ASSERT_EQ(Compile("LINK:a|b|c+A1", &code), CE_NONE);  // the item is "c+A1"
  EXPECT_EQ(flags, FORMULA_VOLATILE);
  // The extra "|" ends the item, so "+A1" is now parsed as an addition with a real cell reference.
  ASSERT_EQ(Compile("LINK:a|b|c|+A1", &code), CE_NONE);
  EXPECT_EQ(flags, FORMULA_VOLATILE | FORMULA_HAS_REFS);
}

// Texts whose code is 238 bytes fit; 239 is too long. Every write stays inside the buffer, also
// when the buffer is smaller than a full record.
TEST_F(CompilerTest, TheCodeLimitIsKeptWithoutWritingPastTheBuffer) {
  Bytes code;
  // A text token is its length + 3 bytes.
  EXPECT_EQ(Compile("\"" + std::string(235, 'x') + "\"", &code), CE_NONE);
  // The largest code: with 2 header bytes, end byte, tag and 8 value bytes it fills a 250-byte
  // record.
  EXPECT_EQ(code.size(), 238u);
  EXPECT_EQ(Compile("\"" + std::string(236, 'x') + "\"", &code), CE_TOO_LONG);
  // 20 numbers and 19 additions: 238 bytes; one more "+1" passes the limit.
  std::string sum = "1";
  for (int i = 1; i < 20; ++i) sum += "+1";
  EXPECT_EQ(Compile(sum, &code), CE_NONE);
  EXPECT_EQ(code.size(), 238u);
  // Another number and addition bring 12 bytes, 250 in all.
  EXPECT_EQ(Compile(sum + "+1", &code), CE_TOO_LONG);
  // Every kind of long formula, into buffers of 250, 240 and 12 bytes.
  const std::vector<std::string> longTexts = {
      "\"" + std::string(300, 'y') + "\"",
      "SUM(" + std::string(200, '(') + "1" + std::string(200, ')') + ")",
      "{" + [] { std::string s = "1"; for (int i = 0; i < 40; ++i) s += ",\"abc\""; return s; }() + "}",
      [] { std::string s = "LINK:a|b|c|"; for (int i = 0; i < 30; ++i) s += "+LINK:a|b|c|"; return s; }(),
      [] { std::string s = "RATE(1,2,3"; for (int i = 0; i < 3; ++i) s += ",A1"; return s + ")+" + std::string(200, '-') + "1"; }(),
      [] { std::string s = "SUM(A1:B2"; for (int i = 0; i < 40; ++i) s += ",$A$1:IV16384"; return s + ")"; }(),
  };
  // At 12 bytes the header, end byte, tag and value take up the whole buffer, so not even one
  // token fits.
  for (int capacity : {MAX_FORMULA_RECORD, MAX_FORMULA_CODE, 12}) {
    for (const std::string& text : longTexts) {
      linkTable = FakeLinkTable{};
      EXPECT_EQ(Compile(text, &code, capacity), CE_TOO_LONG) << capacity << " " << text.substr(0, 40);
      // Holds for the partial code left by a failure, which must leave room for the trailer.
      EXPECT_LE(static_cast<int>(code.size()), capacity - FORMULA_TRAILER_BYTES - FORMULA_CODE_START);
    }
  }
  // With a 240-byte buffer the record must fit whole: a 228-byte code does, 229 does not.
  EXPECT_EQ(Compile("\"" + std::string(225, 'x') + "\"", &code, MAX_FORMULA_CODE), CE_NONE);
  // 226 + 3 = 229 bytes of code and 12 around it make 241, one more than the buffer.
  EXPECT_EQ(Compile("\"" + std::string(226, 'x') + "\"", &code, MAX_FORMULA_CODE), CE_TOO_LONG);
  // Nesting deeper than the code could hold fails before it runs deep.
  for (const std::string& open : {std::string("("), std::string("-"), std::string("ABS("), std::string("KILOMETER(")}) {
    std::string deep;
    // An operator is written after its operand, so these openings produce no code on the way in
    // and the code limit alone would not stop them. Without a bound on depth, 200000 nested levels
    // could exhaust the stack.
    for (int i = 0; i < 200000; ++i) deep += open;
    EXPECT_EQ(Compile(deep + "1", &code), CE_TOO_LONG) << open;
  }
  std::string nested = "1";
  for (int i = 0; i < 118; ++i) nested = "-" + nested;  // 10 + 118 x 2 = 246 bytes: too long, not too deep
  EXPECT_EQ(Compile(nested, &code), CE_TOO_LONG);
  nested = "1";
  // The counterpart: 10 + 114 x 2 bytes just fit, so the bound on depth must not refuse 114
  // levels.
  for (int i = 0; i < 114; ++i) nested = "-" + nested;  // 238 bytes
  EXPECT_EQ(Compile(nested, &code), CE_NONE);
  // Called directly because Compile() expects a complete trailer, and 8 bytes cannot hold even the
  // 12 of an empty record.
  std::uint8_t tiny[8];
  EXPECT_EQ(CompileFormulaCode("1", tiny, sizeof tiny), CE_TOO_LONG);
}

TEST_F(CompilerTest, CheckedCompileAsksForAtLeast240Bytes) {
  // This setting outlives the test's own variables, so it is switched back at the end.
  SetQuietMode(1);
  std::vector<std::uint8_t> buffer(300, 0xA5);
  // The refusal returns the size asked for, 240, in place of a compile error.
  EXPECT_EQ(CompileFormulaChecked("1+1", buffer.data(), 239), MAX_FORMULA_CODE);
  EXPECT_EQ(buffer[0], 0xA5);  // nothing written
  EXPECT_EQ(CompileFormulaChecked("1+1", buffer.data(), 240), CE_NONE);
  // 240 bytes pass the size check, yet this 238-byte code needs a 250-byte record, so the compile
  // itself refuses it.
  EXPECT_EQ(CompileFormulaChecked(("\"" + std::string(235, 'x') + "\"").c_str(), buffer.data(), 240), CE_TOO_LONG);
  // Has to run before the next call, which is given 250 bytes and may write beyond byte 240.
  for (std::size_t i = 240; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << i;
  EXPECT_EQ(CompileFormulaChecked(("\"" + std::string(235, 'x') + "\"").c_str(), buffer.data(), 250), CE_NONE);
  // This variant takes no size, so the caller must supply room for a full record; the 300 bytes
  // here are enough.
  EXPECT_EQ(CompileFormula("1+", buffer.data()), CE_UNEXPECTED_END);
  SetQuietMode(0);
}

// Names of 39 characters are accepted, 40 refused, in each part.
TEST_F(CompilerTest, LinkNamesOf39CharactersFitAnd40DoNot) {
  const std::string n39(39, 'n');
  const std::string n40(40, 'n');
  // One part at a time is at the limit while the others stay short, so the error shows which part
  // was measured. A "[row][column]" suffix does not count towards the item's length.
  const std::tuple<std::string, CompileError> cases[] = {
      {"LINK:" + n39 + "|t|i", CE_NONE},       {"LINK:" + n40 + "|t|i", CE_LINK_SERVER},
      {"LINK:s|" + n39 + "|i", CE_NONE},       {"LINK:s|" + n40 + "|i", CE_LINK_TOPIC},
      {"LINK:s|t|" + n39, CE_NONE},            {"LINK:s|t|" + n40, CE_LINK_ITEM},
      {"LINK:s|t|" + n39 + "[2][3]", CE_NONE}, {"LINK:s|t|" + n40 + "|[2]", CE_LINK_ITEM},
      {"LINK:" + std::string(300, 's') + "|t|i", CE_LINK_SERVER},
  };
  for (const auto& [text, expected] : cases) {
    // Makes the count below depend on this text alone: one link after a success, none after a
    // refusal.
    linkTable = FakeLinkTable{};
    Bytes code;
    EXPECT_EQ(Compile(text, &code), expected) << text;
    EXPECT_EQ(linkTable.items.size(), expected == CE_NONE ? 1u : 0u) << text;
  }
  Bytes code;
  linkTable = FakeLinkTable{};
  ASSERT_EQ(Compile("LINK:s|t|" + n39, &code), CE_NONE);
  // The longest item reaches the hook whole, not cut short.
  EXPECT_EQ(linkTable.items.begin()->first, "s|t|" + n39);
}

// Links entered by a compile that fails are released; links of a stored record are not; a record
// that is compiled but never stored releases its links through DiscardFormulaLinks.
TEST_F(CompilerTest, LinksOfAFailedOrDiscardedCompileAreReleased) {
  Bytes code;
  // Both links are entered before "1/)" fails, so the error comes when there is something to
  // release.
  EXPECT_EQ(Compile("SUM(LINK:a|b|c|[1][1],LINK:a|b|d|[1][1],1/)", &code), CE_SYNTAX);
  EXPECT_TRUE(linkTable.items.empty());
  // An empty table alone would also fit links that were never entered; two drops prove they were
  // entered and then released.
  EXPECT_EQ(linkTable.dropped.size(), 2u);

  // A link already referenced by a stored formula survives a failing compile that uses it too.
  ASSERT_EQ(Compile("LINK:a|b|c", &code), CE_NONE);
  ASSERT_EQ(linkTable.items.size(), 1u);
  linkTable.items.begin()->second.references = 1;  // the record was stored
  // The failing code names both links. Only "x|y|z" has no references and goes; "a|b|c" is held by
  // the stored record.
  EXPECT_EQ(Compile("LINK:a|b|c|+LINK:x|y|z|*", &code), CE_UNEXPECTED_END);
  ASSERT_EQ(linkTable.items.size(), 1u);
  EXPECT_EQ(linkTable.items.begin()->first, "a|b|c");

  // Compiled, never stored.
  std::uint8_t record[MAX_FORMULA_RECORD];
  // Not through Compile(), which hands back the bare code: DiscardFormulaLinks needs the record
  // itself.
  ASSERT_EQ(CompileFormulaCode("LINK:p|q|r|+LINK:p|q|s", record, sizeof record), CE_NONE);
  // "a|b|c" from before plus the two new names.
  EXPECT_EQ(linkTable.items.size(), 3u);
  DiscardFormulaLinks(record);
  // Discarding follows the same rule as a failure: links without references go, the referenced one
  // stays.
  ASSERT_EQ(linkTable.items.size(), 1u);
  EXPECT_EQ(linkTable.items.begin()->first, "a|b|c");

  // Without hooks the reference names no link.
  ResetCompilerState();
  ASSERT_EQ(Compile("LINK:a|b|c", &code), CE_NONE);
  // The compile still succeeds, with row and column 1 and a default LinkIndex in the link words.
  EXPECT_EQ(Hex(code), Hex(External(1, 1, LinkIndex{})));
}

}  // namespace
