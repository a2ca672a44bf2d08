// A test fixture with a current table that has a fresh cell store, the formula keywords loaded
// and the compiler reset; helpers to store numbers, texts and compiled formulas and to read back
// a cell as text ("=..." for a formula, rendered from its code).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cellformat.h"
#include "core/cells.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/compiler.h"
#include "formula/keywords.h"
#include "formula/refadjust.h"
#include "formula/render.h"
#include "numfmt/intl.h"
#include "platform/kernel/memory.h"
#include "platform/suite/suite.h"

// Allocates a table record with the default row height and column width (their display sizes as
// given), makes it the current table and creates its cell store. Call under ASSERT_NO_FATAL_FAILURE.
inline void StartCurrentTable(TableRecord*& table, WORD rowDisplayHeight, WORD columnDisplayWidth) {
  table = AllocTableRecord();
  ASSERT_NE(table, nullptr);
  tables.currentTable = table;
  table->defaultRowHeight = DEFAULT_ROW_HEIGHT;
  table->defaultRowDisplayHeight = rowDisplayHeight;
  table->defaultColumnWidth = DEFAULT_COLUMN_WIDTH;
  table->defaultColumnDisplayWidth = columnDisplayWidth;
  ASSERT_EQ(CreateCellStore(), 1);
}

// The reference count of an entry of the table's format pool (the entries are packed: read by copy).
inline std::int32_t PoolRefCount(const TableRecord* table, CellFormatId id) {
  const auto* pool = static_cast<const BYTE*>(GlobalLock(table->formatPoolEntries));
  std::int32_t count = 0;
  std::memcpy(&count, pool + (id - 1) * sizeof(CellFormatPoolEntry) + offsetof(CellFormatPoolEntry, refCount),
              sizeof count);
  GlobalUnlock(table->formatPoolEntries);
  return count;
}

class TableStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSubHeapState();
    ResetMemoryForTests();
    ResetSuiteForTests();
    ResetMessagesState();
    SetQuietMode(1);
    ResetTableState();
    ResetCellStoreState();
    ResetCellFormatState();
    ResetFormulaKeywordState();
    ResetCompilerState();
    ResetRenderState();
    ResetIntlState();
    ASSERT_EQ(LoadFormulaKeywords(), 1);
    ASSERT_EQ(CreateDefaultHeap(), 1);
    ASSERT_NO_FATAL_FAILURE(StartCurrentTable(table, 21, 77));
  }
  void TearDown() override {
    DestroyCellStore();
    FreeTableRecord(table);
    tables.currentTable = nullptr;
    ResetSubHeapState();
    ResetCompilerState();
    ResetSuiteForTests();
  }

  static std::int16_t S16(int v) { return static_cast<std::int16_t>(v); }

  std::int32_t RefCount(CellFormatId id) const { return PoolRefCount(table, id); }

  static void PutNumber(int column, int row, double value) {
    ASSERT_EQ(SetCellValue(S16(column), S16(row), VALUE_NUMBER, &value), 1);
  }
  static void PutText(int column, int row, const char* text) {
    ASSERT_EQ(SetCellValue(S16(column), S16(row), VALUE_TEXT, text), 1);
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
  static std::string StoreProblem() {
    const char* problem = CheckCellStore();
    return problem != nullptr ? problem : "";
  }

  TableRecord* table = nullptr;
};
