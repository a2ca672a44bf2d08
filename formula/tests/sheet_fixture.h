// The table fixture with automatic recalculation on, the host's records and the evaluator reset,
// and helpers that fill cells by reference and read formula results.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/helpers.h"
#include "formula/tests/formula_fixture.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "platform/host/host.h"

class SheetTest : public FormulaTableTest {
 protected:
  void SetUp() override {
    FormulaTableTest::SetUp();
    ResetHostForTests();
    ResetEvalState();
    table->autoRecalc = 1;
  }
  void TearDown() override {
    ResetEvalState();
    FormulaTableTest::TearDown();
  }

  static void At(const char* ref, std::int16_t* column, std::int16_t* row) {
    ASSERT_NE(ParseCellRef(ref, column, row), 0) << ref;
  }
  void Number(const char* ref, double value) {
    std::int16_t c, r;
    At(ref, &c, &r);
    ASSERT_EQ(SetCellValue(c, r, VALUE_NUMBER, &value), 1);
  }
  void Text(const char* ref, const std::string& text) {
    std::int16_t c, r;
    At(ref, &c, &r);
    ASSERT_EQ(SetCellValue(c, r, VALUE_TEXT, text.c_str()), 1);
  }
  // Compiles `formula` (without "=") and stores it as a typed entry does (computed once); with
  // evaluate false only stores it, as a file load or a paste does.
  void Enter(const char* ref, const char* formula, bool evaluate = true) {
    std::int16_t c, r;
    At(ref, &c, &r);
    std::uint8_t record[MAX_FORMULA_RECORD];
    ASSERT_EQ(CompileFormulaCode(formula, record, sizeof record), CE_NONE) << formula;
    if (evaluate) {
      ASSERT_EQ(StoreFormulaEntry(c, r, record), 1);
    } else {
      ASSERT_EQ(SetCellValue(c, r, VALUE_FORMULA, record), 1);
    }
  }
  static std::uint8_t* Record(const char* ref) {
    std::int16_t c = 0, r = 0;
    ParseCellRef(ref, &c, &r);
    return GetFormulaRecordOf(c, r);
  }
  // A formula cell's result: "#e" for error e, "'text" for a text, else the number (%.17g).
  static std::string Result(const char* ref) {
    const std::uint8_t* record = Record(ref);
    if (record == nullptr) return "(no formula)";
    const std::uint8_t tag = record[record[1] - 1];
    if ((tag & FORMULA_RESULT_ERROR_MASK) != 0) return "#" + std::to_string(tag & FORMULA_RESULT_ERROR_MASK);
    if ((tag & FORMULA_RESULT_TEXT) != 0) return "'" + std::string(reinterpret_cast<const char*>(record + record[1]));
    return NumberText(ReadCodeDouble(record + record[1]));
  }
  static std::string NumberText(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
  }
  static std::uint8_t Flags(const char* ref) { return Record(ref)[0]; }
};
