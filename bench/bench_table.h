// The table every benchmark works on: the default heap, a table record with the default sizes
// made current, and its cell store, for the life of the object; quiet mode, so that nothing waits
// for a box. With keywords, the formula keywords are loaded for benchmarks that compile.
#pragma once

#include "core/cells.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/keywords.h"

class BenchTable {
 public:
  explicit BenchTable(bool keywords = false) {
    SetQuietMode(1);
    CreateDefaultHeap();
    if (keywords) LoadFormulaKeywords();
    table_ = AllocTableRecord();
    tables.currentTable = table_;
    table_->defaultColumnWidth = DEFAULT_COLUMN_WIDTH;
    table_->defaultRowHeight = DEFAULT_ROW_HEIGHT;
    CreateCellStore();
  }
  ~BenchTable() {
    DestroyCellStore();
    FreeTableRecord(table_);
    tables.currentTable = nullptr;
  }
  BenchTable(const BenchTable&) = delete;
  BenchTable& operator=(const BenchTable&) = delete;

  // An empty store in place of the one there is.
  static void Renew() {
    DestroyCellStore();
    CreateCellStore();
  }

  TableRecord* table() const { return table_; }

 private:
  TableRecord* table_ = nullptr;
};
