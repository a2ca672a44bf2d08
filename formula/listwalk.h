// Walking the elements of the list items on the evaluator's stack without moving them: the cells of
// a range (read with ReadCellValue, so the walk needs no room on the stack whatever the cells hold)
// and the elements of an array constant. The aggregates, SUMPRODUCT, MULTINOMIAL, the determinant
// and SERIESSUM share these walks.
//
// A visitor is called as visit(tag, number, text) for each element: tag EV_NUMBER with its number,
// EV_TEXT with its text, and for range cells also EV_BLANK or an error tag (number 0.0, text null).
// It returns FE_NONE to go on or a FormulaError that ends the walk. A walk returns EVAL_OK, that
// error, or EVAL_DEFER when a cell holds a formula not yet computed in the current pass.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/cells.h"
#include "core/table.h"
#include "formula/evalstack.h"

// The ordered bounds of an EV_RANGE entry, as PopRangeBounds leaves them (the entry stays).
RangeBounds RangeBoundsOfEntry(const std::uint8_t* entry);

// One cell of a walk: blanks and numbers straight from the value block, other cells as
// ReadCellValue reads them. EVAL_DEFER (with the deferred cell noted) for a formula not yet
// computed in the current pass, else the visitor's answer.
template <typename Visit>
inline int VisitRangeCell(const CellRecord* record, std::int16_t column, std::int16_t row, Visit& visit) {
  const std::uint8_t* block = record != nullptr ? record->value : nullptr;
  if (block == nullptr) return visit(EV_BLANK, 0.0, static_cast<const char*>(nullptr));
  if (block[0] == VALUE_NUMBER) {
    double number;
    std::memcpy(&number, block + 1, sizeof number);
    return visit(EV_NUMBER, number, static_cast<const char*>(nullptr));
  }
  CellEvalValue cell;
  if (ReadValueBlock(block, &cell) != 0) {
    evaluator.deferColumn = column;
    evaluator.deferRow = row;
    return EVAL_DEFER;
  }
  return visit(cell.tag, cell.number, cell.text);
}

// The row slots of a row key in a table's direct index, null for none (or a key outside it).
inline const CellIndexRow* IndexedRowAt(const void* cellIndex, int rowKey) {
  if (cellIndex == nullptr || static_cast<unsigned>(rowKey) >= static_cast<unsigned>(MAX_ROWS)) return nullptr;
  CellIndexRow* const* page = static_cast<CellIndexRow* const* const*>(cellIndex)[rowKey / CELL_INDEX_PAGE_ROWS];
  return page != nullptr ? page[rowKey % CELL_INDEX_PAGE_ROWS] : nullptr;
}

// The cells of a range: column by column (each from the top) or row by row (each from the left),
// each found with one step through its row's slots.
template <typename Visit>
int WalkRangeCells(const RangeBounds& b, bool byColumns, Visit&& visit) {
  const void* index = tables.currentTable != nullptr ? tables.currentTable->cellIndex : nullptr;
  const auto cellOf = [](const CellIndexRow* slots, int columnKey) -> const CellRecord* {
    if (slots == nullptr || static_cast<unsigned>(columnKey) >= slots->capacity) return nullptr;
    return reinterpret_cast<CellRecord* const*>(slots + 1)[columnKey];
  };
  if (byColumns) {
    // Down a column a page of rows at a time: one page pointer for its rows.
    const int lastRow = std::min<int>(b.lastRow, MAX_ROWS);
    for (int column = b.firstColumn; column <= b.lastColumn; ++column) {
      for (int row = b.firstRow; row <= lastRow;) {
        const int rowKey = row - 1;
        if (rowKey < 0) {  // a row before the table
          const int e = VisitRangeCell(nullptr, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row++), visit);
          if (e != FE_NONE) return e;
          continue;
        }
        CellIndexRow* const* page =
            index != nullptr ? static_cast<CellIndexRow* const* const*>(index)[rowKey / CELL_INDEX_PAGE_ROWS] : nullptr;
        const int pageEnd = std::min(lastRow, (rowKey / CELL_INDEX_PAGE_ROWS + 1) * CELL_INDEX_PAGE_ROWS);
        for (; row <= pageEnd; ++row) {
          const CellRecord* record = page != nullptr ? cellOf(page[(row - 1) % CELL_INDEX_PAGE_ROWS], column - 1) : nullptr;
          const int e = VisitRangeCell(record, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), visit);
          if (e != FE_NONE) return e;
        }
      }
      for (int row = std::max<int>(b.firstRow, lastRow + 1); row <= b.lastRow; ++row) {  // rows past the table
        const int e = VisitRangeCell(nullptr, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), visit);
        if (e != FE_NONE) return e;
      }
    }
    return EVAL_OK;
  }
  for (int row = b.firstRow; row <= b.lastRow; ++row) {
    const CellIndexRow* slots = IndexedRowAt(index, row - 1);
    for (int column = b.firstColumn; column <= b.lastColumn; ++column) {
      const int e = VisitRangeCell(cellOf(slots, column - 1), static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), visit);
      if (e != FE_NONE) return e;
    }
  }
  return EVAL_OK;
}

// The elements of an EV_ARRAY entry in stored order.
template <typename Visit>
int WalkArrayElements(const std::uint8_t* entry, Visit&& visit) {
  const std::uint8_t* p = ArrayFirstElement(entry);
  const int count = ArrayColumns(entry) * ArrayRows(entry);
  for (int i = 0; i < count; ++i) {
    FormulaError e;
    if (p[0] == EV_TEXT) {
      e = visit(EV_TEXT, 0.0, EntryText(p));
      p += std::strlen(EntryText(p)) + 2;
    } else {
      e = visit(EV_NUMBER, EntryNumber(p), static_cast<const char*>(nullptr));
      p += EV_NUMBER_SIZE;
    }
    if (e != FE_NONE) return e;
  }
  return EVAL_OK;
}

// The number of elements of a range or array entry.
int ListItemSize(const std::uint8_t* entry);

// A block of `bytes` bytes from the evaluator's scratch heap, freed by the destructor on every path;
// get() is null when the heap or the block cannot be had (or `bytes` is beyond one block).
class ScratchBlock {
 public:
  explicit ScratchBlock(long bytes);
  ~ScratchBlock();
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  void* get() const { return block_; }

 private:
  std::uint16_t heap_;
  void* block_ = nullptr;
};
