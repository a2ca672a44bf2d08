// A fixture for the tests of the function families: a current table with a cell store, the formula
// keywords loaded, the families installed, and helpers that fill cells (numbers, texts, formula
// cells with a cached number, text or error, formulas not yet computed in the current pass) and
// evaluate formula texts in standalone mode or in a cell.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/aggregates.h"
#include "formula/code.h"
#include "formula/compiler.h"
#include "formula/constants.h"
#include "formula/datetime.h"
#include "formula/evalstack.h"
#include "formula/evaluator.h"
#include "formula/keywords.h"
#include "formula/lookup.h"
#include "formula/finance.h"
#include "formula/orderstats.h"
#include "formula/pairstats.h"
#include "formula/textfuncs.h"
#include "formula/units.h"
#include "module/testreset.h"

// What a formula gives: status 0 with a number, -1 with a text, or its FormulaError.
struct Outcome {
  int status = 0;
  double number = 0.0;
  std::string text;
};

inline std::string Describe(const Outcome& o) {
  if (o.status == 0) return "number " + std::to_string(o.number);
  if (o.status == -1) return "text \"" + o.text + "\"";
  return "error " + std::to_string(o.status);
}

class FunctionLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleForTests();
    ResetEvalState();  // the evaluator's scratch heap went with the heaps
    ASSERT_EQ(CreateDefaultHeap(), 1);
    table = AllocTableRecord();
    ASSERT_NE(table, nullptr);
    tables.currentTable = table;
    ASSERT_EQ(CreateCellStore(), 1);
    ASSERT_EQ(LoadFormulaKeywords(), 1);
    InstallListFunctions();
    InstallDateTimeFunctions();
    InstallLookupFunctions();
    InstallNumericFunctions();
    InstallTextFunctions();
    InstallPairedFunctions();
    InstallFinancialFunctions();
    InstallUnitFunctions();
    InstallOrderFunctions();
  }
  void TearDown() override {
    if (evaluator.scratchHeap != 0) {
      const char* problem = CheckSubHeap(evaluator.scratchHeap);
      EXPECT_EQ(problem, nullptr) << problem;
    }
    DestroyCellStore();
    FreeTableRecord(table);
    ResetModuleForTests();
  }

  static std::int16_t S16(int v) { return static_cast<std::int16_t>(v); }

  void Number(int column, int row, double v) { ASSERT_EQ(SetCellValue(S16(column), S16(row), VALUE_NUMBER, &v), 1); }
  void Text(int column, int row, const char* t) { ASSERT_EQ(SetCellValue(S16(column), S16(row), VALUE_TEXT, t), 1); }

  // The flags of a formula computed in the current pass (stale: not yet computed in it).
  std::uint8_t FormulaFlags(bool stale) const {
    const std::uint8_t parity = static_cast<std::uint8_t>(table->recalcParity & 1u);
    return static_cast<std::uint8_t>(FORMULA_UNCHANGED | FORMULA_HAS_REFS | (stale ? parity ^ 1u : parity));
  }

  // A formula cell (its code is "1") whose cached result is `error`, the number `v` or the text `t`.
  void FormulaCell(int column, int row, FormulaError error, double v = 0.0, const char* t = nullptr,
                   bool stale = false) {
    std::vector<std::uint8_t> record(MAX_FORMULA_RECORD + 320, 0);
    ASSERT_EQ(CompileFormulaCode("1", record.data(), MAX_FORMULA_RECORD), CE_NONE);
    record[0] = FormulaFlags(stale);
    const int valueOffset = record[1];
    if (t != nullptr) {
      record[valueOffset - 1] = FORMULA_RESULT_TEXT;
      std::memcpy(record.data() + valueOffset, t, std::strlen(t) + 1);
    } else {
      record[valueOffset - 1] = error;
      const double value = error != 0 ? 0.0 : v;
      std::memcpy(record.data() + valueOffset, &value, sizeof value);
    }
    ASSERT_EQ(SetCellValue(S16(column), S16(row), VALUE_FORMULA, record.data()), 1);
    GetValueBlock(S16(column), S16(row))[1] = record[0];  // the store registers it for the pass
  }
  void StaleFormulaCell(int column, int row) { FormulaCell(column, row, 0, 5.0, nullptr, true); }

  // Evaluates `formula` in standalone mode at (column, row).
  Outcome Eval(const std::string& formula, int column = 30, int row = 300) {
    Outcome o;
    std::uint8_t record[MAX_FORMULA_RECORD] = {};
    const CompileError ce = CompileFormulaCode(formula.c_str(), record, MAX_FORMULA_RECORD);
    EXPECT_EQ(ce, CE_NONE) << formula;
    if (ce != CE_NONE) {
      o.status = 1000 + ce;
      return o;
    }
    char buffer[400] = {};
    o.status = EvaluateFormulaAt(buffer, sizeof buffer, record, S16(column), S16(row));
    if (o.status == 0) std::memcpy(&o.number, buffer, sizeof o.number);
    if (o.status == -1) o.text = buffer;
    EXPECT_EQ(CheckEvalStack(), nullptr) << formula;
    return o;
  }

  // Stores `formula` in the cell and evaluates it there: null for a deferral.
  std::uint8_t* EvalInCell(const std::string& formula, int column, int row) {
    std::uint8_t record[MAX_FORMULA_RECORD] = {};
    EXPECT_EQ(CompileFormulaCode(formula.c_str(), record, MAX_FORMULA_RECORD), CE_NONE) << formula;
    record[0] = FormulaFlags(true);
    EXPECT_EQ(SetCellValue(S16(column), S16(row), VALUE_FORMULA, record), 1);
    GetValueBlock(S16(column), S16(row))[1] = record[0];
    return EvaluateFormulaCell(S16(column), S16(row));
  }

  // The bytes of live blocks in the evaluator's scratch heap (its buffers fit its first segment).
  static int ScratchLiveBytes() {
    const SubHeapSegment& s = GetSubHeap(GetEvalScratchHeap())->firstSegment;
    return s.top - s.freeBytes;
  }

  TableRecord* table = nullptr;
};

// A formula and what it must give: a number (within `tolerance`, relative above 1), a text, or an
// error status.
struct FormulaCase {
  const char* formula;
  int status;
  double number;
  const char* text = "";
  double tolerance = 0.0;
};

inline void ExpectOutcome(const FormulaCase& c, const Outcome& o) {
  ASSERT_EQ(o.status, c.status) << c.formula << " gave " << Describe(o);
  if (c.status == 0) {
    const double scale = std::fmax(1.0, std::fabs(c.number));
    EXPECT_LE(std::fabs(o.number - c.number), c.tolerance * scale) << c.formula << " gave " << Describe(o);
  } else if (c.status == -1) {
    EXPECT_EQ(o.text, c.text) << c.formula;
  }
}
