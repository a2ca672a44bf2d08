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

#include <cstdint>
#include <cstring>

#include "core/cells.h"
#include "core/table.h"
#include "formula/evalstack.h"

// The ordered bounds of an EV_RANGE entry, as PopRangeBounds leaves them (the entry stays).
RangeBounds RangeBoundsOfEntry(const std::uint8_t* entry);

// The cells of a range: column by column (each from the top) or row by row (each from the left).
template <typename Visit>
int WalkRangeCells(const RangeBounds& b, bool byColumns, Visit&& visit) {
  const int outerFirst = byColumns ? b.firstColumn : b.firstRow, outerLast = byColumns ? b.lastColumn : b.lastRow;
  const int innerFirst = byColumns ? b.firstRow : b.firstColumn, innerLast = byColumns ? b.lastRow : b.lastColumn;
  const void* index = tables.currentTable != nullptr ? tables.currentTable->cellIndex : nullptr;
  for (int outer = outerFirst; outer <= outerLast; ++outer) {
    for (int inner = innerFirst; inner <= innerLast; ++inner) {
      const auto column = static_cast<std::int16_t>(byColumns ? outer : inner);
      const auto row = static_cast<std::int16_t>(byColumns ? inner : outer);
      // Blanks and numbers straight from the direct index; other cells as ReadCellValue reads them.
      const CellRecord* record = IndexedCellAt(index, column - 1, row - 1);
      const std::uint8_t* block = record != nullptr ? record->value : nullptr;
      FormulaError e;
      if (block == nullptr) {
        e = visit(EV_BLANK, 0.0, static_cast<const char*>(nullptr));
      } else if (block[0] == VALUE_NUMBER) {
        double number;
        std::memcpy(&number, block + 1, sizeof number);
        e = visit(EV_NUMBER, number, static_cast<const char*>(nullptr));
      } else {
        CellEvalValue cell;
        if (ReadValueBlock(block, &cell) != 0) {
          evaluator.deferColumn = column;
          evaluator.deferRow = row;
          return EVAL_DEFER;
        }
        e = visit(cell.tag, cell.number, cell.text);
      }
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
