// Formula records: block lengths, token lengths, flags, copying bare code, range ordering, and the
// check of records from outside, cut at every length and with every byte flipped.
#include "formula/code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "formula/tests/keyword_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutWord(Bytes& b, unsigned word) {
  b.push_back(static_cast<std::uint8_t>(word & 0xFF));
  b.push_back(static_cast<std::uint8_t>(word >> 8));
}
void PutNumber(Bytes& b, double value) {
  PutWord(b, OP_NUMBER);
  const std::size_t at = b.size();
  b.resize(at + 8);
  WriteCodeDouble(b.data() + at, value);
}
void PutText(Bytes& b, const std::string& text, unsigned op = OP_TEXT) {
  PutWord(b, op);
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
}

// A record from bare code (without its end byte), with a number result or a text result.
Bytes MakeRecord(const Bytes& code, const char* textResult = nullptr) {
  Bytes r(code.size() + 3, 0);
  r[1] = static_cast<std::uint8_t>(code.size() + 4);
  if (!code.empty()) std::memcpy(r.data() + 2, code.data(), code.size());
  if (textResult == nullptr) {
    r.push_back(0);
    r.resize(r.size() + 8, 0);
  } else {
    r.push_back(FORMULA_RESULT_TEXT);
    const std::string text = textResult;
    r.insert(r.end(), text.begin(), text.end());
    r.resize(r[1] + (text.size() + 8) / 8 * 8, 0);
  }
  return r;
}

TEST(FormulaCode, BlockLengths) {
  const Bytes empty = MakeRecord({});
  EXPECT_EQ(empty[1], EMPTY_FORMULA_VALUE_OFFSET);
  EXPECT_EQ(FormulaBlockLength(empty.data()), 12);
  Bytes longest;
  for (int i = 0; i < 119; ++i) PutWord(longest, OP_PI);
  ASSERT_EQ(longest.size(), 238u);
  const Bytes full = MakeRecord(longest);
  EXPECT_EQ(full[1], 242);
  EXPECT_EQ(FormulaBlockLength(full.data()), 250);
  for (const auto& [text, slot] : {std::pair{"", 8}, {"1234567", 8}, {"12345678", 16}, {"123456789012345", 16}, {"1234567890123456", 24}}) {
    const Bytes r = MakeRecord(longest, text);
    EXPECT_EQ(FormulaBlockLength(r.data()), 242 + slot) << text;
    EXPECT_EQ(static_cast<int>(r.size()), 242 + slot);
  }
}

TEST(FormulaCode, TokenLengths) {
  Bytes b;
  PutText(b, "");
  EXPECT_EQ(GetTokenLength(b.data()), 3);
  b.clear();
  PutText(b, "abc", OP_TEXT_SQ);
  EXPECT_EQ(GetTokenLength(b.data()), 6);
  // A 2 x 3 array of numbers: 5 + 6 x 10.
  b.clear();
  PutWord(b, OP_ARRAY);
  b.push_back(2);
  PutWord(b, 3);
  for (int i = 0; i < 6; ++i) PutNumber(b, i);
  EXPECT_EQ(GetTokenLength(b.data()), 65);
  EXPECT_EQ(MeasureToken(b.data(), b.data() + b.size()), 65);
  EXPECT_EQ(MeasureToken(b.data(), b.data() + b.size() - 1), 0);
  // Mixed elements.
  b.clear();
  PutWord(b, OP_ARRAY);
  b.push_back(2);
  PutWord(b, 1);
  PutText(b, "ab");
  PutNumber(b, 1);
  EXPECT_EQ(GetTokenLength(b.data()), 5 + 5 + 10);
  const struct {
    unsigned op;
    int length;
  } fixed[] = {{OP_NUMBER, 10}, {OP_CELL, 6}, {OP_RANGE, 10}, {OP_RANGE_DOTS, 10}, {OP_EXTERNAL, 14},
               {OP_SUM, 3},     {OP_PICK_BY_INDEX, 3}, {OP_COUNT_ALL, 3}, {OP_STDEV_POPULATION, 3},
               {OP_IF, 2},      {OP_MISSING, 2}, {OP_CONTROL_D, 2}, {OP_ADD, 2}, {OP_UNIT_PREFIX, 2}, {524, 2}};
  for (const auto& f : fixed) {
    Bytes t(16, 1);
    WriteCodeWord(t.data(), static_cast<std::uint16_t>(f.op));
    EXPECT_EQ(GetTokenLength(t.data()), f.length) << f.op;
    // With "@" the same length.
    WriteCodeWord(t.data(), static_cast<std::uint16_t>(f.op | (KeywordIndexOfOpcode(static_cast<Opcode>(f.op)) >= 0 ? OP_AT_BIT : 0)));
    EXPECT_EQ(GetTokenLength(t.data()), f.length) << f.op;
    EXPECT_EQ(MeasureToken(t.data(), t.data() + f.length), f.length) << f.op;
    EXPECT_EQ(MeasureToken(t.data(), t.data() + f.length - 1), 0) << f.op;
  }
}

TEST(FormulaCode, FlagsCopyAndRangeOrder) {
  Bytes code;
  PutWord(code, OP_RANDOM);
  PutWord(code, OP_CELL);
  PutWord(code, 1);
  PutWord(code, 1);
  PutWord(code, OP_NOW);  // after the first reference: the walk has ended
  PutWord(code, OP_ADD);
  PutWord(code, OP_ADD);
  Bytes record = MakeRecord(code);
  record[0] = 0xFF;
  ComputeFormulaFlags(record.data());
  EXPECT_EQ(record[0], FORMULA_VOLATILE | FORMULA_HAS_REFS);
  Bytes control;
  PutWord(control, OP_CONTROL_D);
  Bytes controlRecord = MakeRecord(control);
  ComputeFormulaFlags(controlRecord.data());
  EXPECT_EQ(controlRecord[0], FORMULA_VOLATILE);

  Bytes bare = code;
  bare.push_back(0);
  std::uint8_t copy[MAX_FORMULA_RECORD] = {};
  ASSERT_EQ(CopyFormulaCode(copy, bare.data()), 1);
  EXPECT_EQ(copy[0], FORMULA_HAS_REFS);
  EXPECT_EQ(copy[1], code.size() + 4);
  EXPECT_EQ(0, std::memcmp(copy + 2, code.data(), code.size()));
  EXPECT_EQ(copy[2 + code.size()], 0);
  Bytes tooLong;
  for (int i = 0; i < 120; ++i) PutWord(tooLong, OP_PI);
  tooLong.push_back(0);
  EXPECT_EQ(CopyFormulaCode(copy, tooLong.data()), 0);

  // Range order: numbers swap, absolute bits stay with their words; deleted ranges stay.
  Bytes range;
  for (unsigned w : {5u | 0x8000, 3u, 2u, 7u | 0x8000}) PutWord(range, w);
  NormalizeRangeRef(range.data());
  EXPECT_EQ(ReadCodeWord(range.data()), 2u | 0x8000);
  EXPECT_EQ(ReadCodeWord(range.data() + 2), 3u);
  EXPECT_EQ(ReadCodeWord(range.data() + 4), 5u);
  EXPECT_EQ(ReadCodeWord(range.data() + 6), 7u | 0x8000);
  Bytes deleted;
  for (unsigned w : {5u, 0xFFFFu, 2u, 1u}) PutWord(deleted, w);
  NormalizeRangeRef(deleted.data());
  EXPECT_EQ(ReadCodeWord(deleted.data()), 5u);
}

class ValidateTest : public KeywordsLoadedTest {
 protected:
  Bytes Compiled(const char* text) {
    Bytes r(MAX_FORMULA_RECORD);
    EXPECT_EQ(CompileFormulaCode(text, r.data(), MAX_FORMULA_RECORD), CE_NONE) << text;
    r.resize(static_cast<std::size_t>(FormulaBlockLength(r.data())));
    return r;
  }
};

const char* const VALID_FORMULAS[] = {
    "1+2*3^2", "SUM(A1:B2,3,$C$4)", "IF(A1>0,\"yes\",'no')", "{{1,\"a\"},{2,'b'}}", "ROUND(1)",
    "RATE(1,2,3,,5)", "CHOOSE(0,1,2)", "LINK:a|b|c[2][3]+1", "KILOMETER(1,\"mile\")", "-PI()", "COLUMNS({1,2})",
    "SUMPRODUCT(A1:A3,B1:B3)", "TYPE(B7)", "NOW()-TODAY()",
};

// Every compiled record passes; so does a text result.
TEST_F(ValidateTest, CompiledRecordsPass) {
  for (const char* text : VALID_FORMULAS) {
    const Bytes r = Compiled(text);
    EXPECT_EQ(ValidateFormulaCode(r.data(), static_cast<int>(r.size())), 1) << text;
  }
  Bytes code;
  PutText(code, "x");
  const Bytes textResult = MakeRecord(code, "a text result");
  EXPECT_EQ(ValidateFormulaCode(textResult.data(), static_cast<int>(textResult.size())), 1);
  EXPECT_EQ(ValidateFormulaCode(textResult.data(), static_cast<int>(textResult.size()) - 1), 0);
}

// A record cut off at any length is refused, never read past the cut (run under ASan: the copy
// has exactly the cut length).
TEST_F(ValidateTest, EveryCutIsRefused) {
  for (const char* text : VALID_FORMULAS) {
    const Bytes r = Compiled(text);
    for (std::size_t n = 0; n < r.size(); ++n) {
      const std::unique_ptr<std::uint8_t[]> cut(new std::uint8_t[n == 0 ? 1 : n]);
      std::memcpy(cut.get(), r.data(), n);
      EXPECT_EQ(ValidateFormulaCode(cut.get(), static_cast<int>(n)), 0) << text << " cut at " << n;
    }
  }
  EXPECT_EQ(ValidateFormulaCode(nullptr, 100), 0);
}

// Flipping any one byte of the code area either keeps a record that walks cleanly or refuses it;
// whatever passes can be walked by the trusting walkers inside the block.
TEST_F(ValidateTest, FlippedBytesAreRefusedOrStillWalkable) {
  for (const char* text : VALID_FORMULAS) {
    const Bytes r = Compiled(text);
    for (std::size_t i = 1; i < static_cast<std::size_t>(r[1]); ++i) {
      for (std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x40}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
        Bytes bad = r;
        bad[i] ^= flip;
        const int n = static_cast<int>(bad.size());
        if (ValidateFormulaCode(bad.data(), n) == 0) continue;
        int walked = FORMULA_CODE_START;
        for (const std::uint8_t* p = bad.data() + FORMULA_CODE_START; *p != 0; p += GetTokenLength(p)) {
          walked += GetTokenLength(p);
          ASSERT_LT(walked, n) << text << " byte " << i;
        }
        EXPECT_EQ(walked, bad[1] - 2) << text << " byte " << i;
        EXPECT_LE(FormulaBlockLength(bad.data()), n);
      }
    }
  }
}

// Records that only a file could hold.
TEST_F(ValidateTest, BadRecordsAreRefused) {
  auto valid = [](const Bytes& code) {
    const Bytes r = MakeRecord(code);
    return ValidateFormulaCode(r.data(), static_cast<int>(r.size()));
  };
  auto cell = [](unsigned row, unsigned column) {
    Bytes b;
    PutWord(b, OP_CELL);
    PutWord(b, row);
    PutWord(b, column);
    return b;
  };
  EXPECT_EQ(valid(cell(1, 1)), 1);
  EXPECT_EQ(valid(cell(16384 | 0x8000, 256 | 0x8000)), 1);
  EXPECT_EQ(valid(cell(0xFFFF, 3)), 1);      // deleted: the evaluator gives a reference error
  EXPECT_EQ(valid(cell(0, 1)), 0);           // row 0
  EXPECT_EQ(valid(cell(16385, 1)), 0);
  EXPECT_EQ(valid(cell(0x7FFF, 1)), 0);
  EXPECT_EQ(valid(cell(1, 257)), 0);
  EXPECT_EQ(valid({}), 0);                   // an empty code leaves no result
  Bytes twoValues;
  PutNumber(twoValues, 1);
  PutNumber(twoValues, 2);
  EXPECT_EQ(valid(twoValues), 0);            // two values left
  Bytes underflow;
  PutNumber(underflow, 1);
  PutWord(underflow, OP_ADD);
  EXPECT_EQ(valid(underflow), 0);            // an operator with one operand
  Bytes listTooLong;
  PutNumber(listTooLong, 1);
  PutWord(listTooLong, OP_SUM);
  listTooLong.push_back(2);
  EXPECT_EQ(valid(listTooLong), 0);          // a count byte above the values
  Bytes emptyList;
  PutNumber(emptyList, 1);
  PutWord(emptyList, OP_SUM);
  emptyList.push_back(0);
  EXPECT_EQ(valid(emptyList), 0);
  Bytes control;
  PutWord(control, OP_CONTROL_D);            // walked; the evaluation ends at it
  EXPECT_EQ(valid(control), 1);
  Bytes unknownThenAnything;
  PutWord(unknownThenAnything, 524);
  PutWord(unknownThenAnything, OP_ADD);
  EXPECT_EQ(valid(unknownThenAnything), 1);
  Bytes badArray;
  PutWord(badArray, OP_ARRAY);
  badArray.push_back(1);
  PutWord(badArray, 1);
  PutWord(badArray, OP_CELL);                // an element that is no number or text
  PutWord(badArray, 1);
  PutWord(badArray, 1);
  EXPECT_EQ(valid(badArray), 0);
  Bytes noElements;
  PutWord(noElements, OP_ARRAY);
  noElements.push_back(0);
  PutWord(noElements, 1);
  EXPECT_EQ(valid(noElements), 0);
  Bytes hugeArray;                           // 255 x 65535 elements claimed in a few bytes
  PutWord(hugeArray, OP_ARRAY);
  hugeArray.push_back(255);
  PutWord(hugeArray, 0xFFFF);
  PutNumber(hugeArray, 1);
  EXPECT_EQ(valid(hugeArray), 0);
  // An unterminated text running into the end byte and the result.
  Bytes r(14, 0);
  r[1] = 6;
  WriteCodeWord(r.data() + 2, OP_TEXT);
  EXPECT_EQ(ValidateFormulaCode(r.data(), static_cast<int>(r.size())), 0);
  // valueOffset out of bounds, or an end byte that is not 0.
  Bytes one;
  PutNumber(one, 1);
  Bytes rec = MakeRecord(one);
  rec[1] = 3;
  EXPECT_EQ(ValidateFormulaCode(rec.data(), static_cast<int>(rec.size())), 0);
  rec[1] = 250;
  EXPECT_EQ(ValidateFormulaCode(rec.data(), static_cast<int>(rec.size())), 0);
  rec = MakeRecord(one);
  rec[12] = 7;
  EXPECT_EQ(ValidateFormulaCode(rec.data(), static_cast<int>(rec.size())), 0);
}

}  // namespace
