// A test fixture with a current table that has a fresh cell store; helpers to store numbers and
// texts and to check the store. The formula engine's tests extend it with compiled formulas
// (formula/tests/formula_fixture.h).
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
    ASSERT_EQ(CreateDefaultHeap(), 1);
    ASSERT_NO_FATAL_FAILURE(StartCurrentTable(table, 21, 77));
  }
  void TearDown() override {
    DestroyCellStore();
    FreeTableRecord(table);
    tables.currentTable = nullptr;
    ResetSubHeapState();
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
  static std::string StoreProblem() {
    const char* problem = CheckCellStore();
    return problem != nullptr ? problem : "";
  }

  TableRecord* table = nullptr;
};
