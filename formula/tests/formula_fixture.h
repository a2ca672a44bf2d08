// The table fixture with the formula keywords loaded and the compiler reset; helpers to store
// compiled formulas and to read back a cell as text ("=..." for a formula, rendered from its code).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/tests/table_fixture.h"
#include "formula/compiler.h"
#include "formula/keywords.h"
#include "formula/refadjust.h"
#include "formula/formulatext.h"
#include "numfmt/intl.h"

class FormulaTableTest : public TableStoreTest {
 protected:
  void SetUp() override {
    TableStoreTest::SetUp();
    ResetFormulaKeywordState();
    ResetCompilerState();
    ResetRenderState();
    ResetIntlState();
    ASSERT_EQ(LoadFormulaKeywords(), 1);
  }
  void TearDown() override {
    TableStoreTest::TearDown();
    ResetCompilerState();
  }

  // Compiles and stores the formula; the cell store's registration puts it on the recalculation
  // list (head first).
  void PutFormula(int column, int row, const char* text) {
    std::uint8_t record[MAX_FORMULA_RECORD];
    ASSERT_EQ(CompileFormulaCode(text, record, MAX_FORMULA_RECORD), CE_NONE) << text;
    ASSERT_EQ(SetCellValue(S16(column), S16(row), VALUE_FORMULA, record), 1);
  }
  // "" without value, the number with %.17g, the text, or "=" and the rendered formula.
  static std::string CellText(int column, int row) {
    const BYTE* block = GetValueBlock(S16(column), S16(row));
    if (block == nullptr) return "";
    char buffer[FORMULA_SOURCE_SIZE];
    switch (block[0]) {
      case VALUE_NUMBER: {
        double value;
        std::memcpy(&value, block + 1, sizeof value);
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return buffer;
      }
      case VALUE_TEXT: return reinterpret_cast<const char*>(block + 1);
      case VALUE_FORMULA:
        RenderFormulaSource(S16(column), S16(row), buffer, sizeof buffer);
        return buffer;
      default: return "?";
    }
  }
  // The cells named by the recalculation list, in list order, as "C:R" separated by blanks.
  std::string ListText() const {
    std::string s;
    for (auto* n = static_cast<const RecalcNodeLayout*>(table->recalcList); n != nullptr; n = n->next)
      s += (s.empty() ? "" : " ") + std::to_string(n->column) + ":" + std::to_string(n->row);
    return s;
  }
};
