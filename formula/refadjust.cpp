// Reference adjustment (formula/refadjust.h).
#include "formula/refadjust.h"

#include <utility>

#include "core/cells.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/code.h"
#include "formula/recalc.h"

namespace {

// Rewrites the row and column words inside compiled formula records in place, without changing
// token lengths. Each entry point walks a record's code through one shared token visitor and hands
// each corner or word to a helper for its kind of change: copy offset, line insertion or deletion,
// or sort shift. The table-wide adjustment also renumbers the current table's recalculation nodes,
// and it must run after the cells have moved because it looks blocks up by the new coordinates. It
// marks formulas already adjusted with a temporary flag bit, then rebuilds the recalculation
// index.
constexpr std::uint16_t ABSOLUTE_BIT = 0x8000;
// A flags bit that stored formulas never have (core/formularecord.h), set by AdjustFormulaRefs on
// the formulas it has adjusted and cleared again before it returns.
constexpr std::uint8_t FORMULA_ADJUSTED = 0x40;
constexpr std::uint16_t NUMBER_MASK = 0x7FFF;

// Either word marks the whole reference as deleted, since insertion and deletion write the marker
// into the word of the changed dimension and the other operations into the column word.
bool IsDeleted(const std::uint8_t* corner) {
  return ReadCodeWord(corner) == DELETED_REF_WORD || ReadCodeWord(corner + 2) == DELETED_REF_WORD;
}

// Takes the absolute flag from the old word and the low 15 bits from number, so callers
// range-check number first.
std::uint16_t WithNumber(std::uint16_t word, int number) {
  return static_cast<std::uint16_t>((word & ABSOLUTE_BIT) | (number & NUMBER_MASK));
}

// Calls visit(token) for every OP_CELL, OP_RANGE and OP_RANGE_DOTS token of the record.
template <typename Visit>
void ForEachReference(std::uint8_t* record, Visit visit) {
  // A zero byte ends the code. The token length is read after the visit, so a visitor may change
  // operand words but not the opcode or the length.
  for (std::uint8_t* token = record + FORMULA_CODE_START; *token != 0; token += GetTokenLength(token)) {
    const Opcode op = ReadOpcode(token);
    if (op == OP_CELL || op == OP_RANGE || op == OP_RANGE_DOTS) visit(token, op != OP_CELL);
  }
}

// One corner (row word, column word) offset; false when it left the table just now.
bool OffsetCorner(std::uint8_t* corner, int dc, int dr, bool transpose) {
  // An already deleted corner counts as inside, so only a corner that leaves the table during this
  // call makes the result false.
  if (IsDeleted(corner)) return true;
  const std::uint16_t rowWord = ReadCodeWord(corner);
  const std::uint16_t columnWord = ReadCodeWord(corner + 2);
  const bool rowAbsolute = (rowWord & ABSOLUTE_BIT) != 0;
  const bool columnAbsolute = (columnWord & ABSOLUTE_BIT) != 0;
  int row = rowWord & NUMBER_MASK;
  int column = columnWord & NUMBER_MASK;
  // Swapping needs both words relative; a corner with an absolute word takes the plain offset
  // below. Example: row 5, column 3 with dr = 10 and dc = 20 becomes row 13, column 25.
  if (transpose && !rowAbsolute && !columnAbsolute) {
    std::swap(row, column);
    row += dr;
    column += dc;
  } else {
    if (!rowAbsolute) row += dr;
    if (!columnAbsolute) column += dc;
  }
  if (row < 1 || row > REF_MAX_ROWS || column < 1 || column > REF_MAX_COLUMNS) {
    // The row word keeps its old value; the marker in the column word is enough for IsDeleted.
    WriteCodeWord(corner + 2, DELETED_REF_WORD);
    return false;
  }
  WriteCodeWord(corner, WithNumber(rowWord, row));
  WriteCodeWord(corner + 2, WithNumber(columnWord, column));
  return true;
}

// One word of a single reference after an insertion (count > 0) or a deletion at line.
void AdjustSingleWord(std::uint8_t* word, int line, int count, int limit) {
  const std::uint16_t value = ReadCodeWord(word);
  if (value == DELETED_REF_WORD) return;
  int v = value & NUMBER_MASK;
  if (count > 0) {
    if (v < line) return;
    v += count;
    if (v > limit) {
      WriteCodeWord(word, DELETED_REF_WORD);
      return;
    }
  } else {
    const int c = -count;
    if (v < line) return;
    if (v < line + c) {
      WriteCodeWord(word, DELETED_REF_WORD);
      return;
    }
    v -= c;
  }
  WriteCodeWord(word, WithNumber(value, v));
}

// The same word of both corners of a range (first and second), kept in their order.
void AdjustRangeWords(std::uint8_t* first, std::uint8_t* second, int line, int count, int limit) {
  std::uint16_t low = ReadCodeWord(first);
  std::uint16_t high = ReadCodeWord(second);
  if (low == DELETED_REF_WORD || high == DELETED_REF_WORD) return;
  if ((low & NUMBER_MASK) > (high & NUMBER_MASK)) {  // reversed: adjusted in order, stored back reversed
    // Pointers and values swap together, so each result goes back to the corner it came from with
    // its own absolute flag.
    std::swap(first, second);
    std::swap(low, high);
  }
  int u = low & NUMBER_MASK;
  int w = high & NUMBER_MASK;
  // A range that ends before the line is untouched by both insertion and deletion.
  if (w < line) return;
  if (count > 0) {
    // When the line falls inside the range only the end moves, so the range grows: 2 to 8 with 3
    // lines inserted at 5 becomes 2 to 11.
    if (u >= line) u += count;
    w += count;
    if (u > limit) {
      WriteCodeWord(first, DELETED_REF_WORD);
      WriteCodeWord(second, DELETED_REF_WORD);
      return;
    }
    if (w > limit) w = limit;  // the range still covers what it covered
  } else {
    const int c = -count;
    if (u >= line + c) {
      u -= c;
      w -= c;
    } else if (u >= line) {
      if (w < line + c) {  // the whole range was deleted
        WriteCodeWord(first, DELETED_REF_WORD);
        WriteCodeWord(second, DELETED_REF_WORD);
        return;
      }
      // The start was deleted but the end survives, so the range now starts at the first line
      // after the gap, which has moved up to line. Deleting 5 to 7 turns 6 to 10 into 5 to 7.
      u = line;
      w -= c;
    } else if (w >= line + c) {
      w -= c;
    } else {
      // The tail was deleted and the start lies before line, so the end falls back to the last
      // line kept: 2 to 6 becomes 2 to 4 when 5 to 7 go.
      w = line - 1;
    }
  }
  WriteCodeWord(first, WithNumber(low, u));
  WriteCodeWord(second, WithNumber(high, w));
}

// One corner shifted for sorting.
void ShiftCorner(std::uint8_t* corner, int rows, int count) {
  if (IsDeleted(corner)) return;
  // Only one dimension shifts, but a result outside the table is still marked in the column word,
  // even for a row shift.
  std::uint8_t* word = rows != 0 ? corner : corner + 2;
  const int limit = rows != 0 ? REF_MAX_ROWS : REF_MAX_COLUMNS;
  const std::uint16_t value = ReadCodeWord(word);
  const int v = (value & NUMBER_MASK) + count;
  if (v < 1 || v > limit) {
    WriteCodeWord(corner + 2, DELETED_REF_WORD);
    return;
  }
  WriteCodeWord(word, WithNumber(value, v));
}

}  // namespace

int OffsetFormulaRefs(std::uint8_t* record, int columnOffset, int rowOffset, bool transpose) {
  bool inside = true;
  ForEachReference(record, [&](std::uint8_t* token, bool range) {
    if (range) {
      // The call stands left of && so that it runs even when inside is already false; otherwise
      // the remaining corners would stay unadjusted.
      inside = OffsetCorner(token + 6, columnOffset, rowOffset, transpose) && inside;
      inside = OffsetCorner(token + 2, columnOffset, rowOffset, transpose) && inside;
      NormalizeRangeRef(token + 2);
    } else {
      inside = OffsetCorner(token + 2, columnOffset, rowOffset, transpose) && inside;
    }
  });
  return inside ? 1 : 0;
}

void AdjustCodeRefs(std::uint8_t* record, int line, int rows, int count) {
  if (count == 0) return;
  const int at = rows != 0 ? 0 : 2;  // the word of the changed dimension within a corner
  const int limit = rows != 0 ? REF_MAX_ROWS : REF_MAX_COLUMNS;
  ForEachReference(record, [&](std::uint8_t* token, bool range) {
    if (range) {
      // One deleted corner freezes the whole range, including a marker in the dimension that is
      // not changing, which AdjustRangeWords would not see.
      if (IsDeleted(token + 2) || IsDeleted(token + 6)) return;
      AdjustRangeWords(token + 2 + at, token + 6 + at, line, count, limit);
    } else {
      if (IsDeleted(token + 2)) return;
      AdjustSingleWord(token + 2 + at, line, count, limit);
    }
  });
}

void AdjustFormulaRefs(int line, int rows, int count) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || count == 0) return;
  const int c = count > 0 ? count : -count;
  // Holding the address of the link rather than the node lets the head of the list be unlinked
  // like any other node.
  auto** link = reinterpret_cast<RecalcNodeLayout**>(&table->recalcList);
  while (*link != nullptr) {
    RecalcNodeLayout* node = *link;
    // A reference into the node, so the assignments below renumber it in place.
    std::int16_t& value = rows != 0 ? node->row : node->column;
    bool drop = false;
    if (count > 0) {
      if (value >= line) value = static_cast<std::int16_t>(value + c);
    } else if (value >= line + c) {
      value = static_cast<std::int16_t>(value - c);
    } else if (value >= line) {
      drop = true;  // the formula cell itself was deleted
    }
    if (!drop) {
      // Uses the renumbered coordinates, where the cell store has already put the cell.
      BYTE* block = GetValueBlock(node->column, node->row);
      if (block != nullptr && block[0] == VALUE_FORMULA) {
        // A cell named by a second node is adjusted once.
        if ((block[1] & FORMULA_ADJUSTED) == 0) AdjustCodeRefs(block + 1, line, rows, count);
        // block[0] is the value type and the record starts at block + 1, so block[1] is the
        // record's flags byte.
        block[1] = static_cast<BYTE>(block[1] | FORMULA_ADJUSTED);
      } else {
        drop = true;
      }
    }
    if (drop) {
      *link = node->next;
      // The link has already been moved past the node, so nothing reads it after release, and link
      // stays put to examine the successor next.
      ReleaseRecalcNode(node);
    } else {
      link = &node->next;
    }
  }
  // The flags are cleared in a second pass because a duplicate node may come anywhere later in the
  // list. Nodes still listed were found to hold a formula above, so the block is not tested for
  // null.
  for (auto* node = static_cast<RecalcNodeLayout*>(table->recalcList); node != nullptr; node = node->next) {
    BYTE* block = GetValueBlock(node->column, node->row);
    block[1] = static_cast<BYTE>(block[1] & ~FORMULA_ADJUSTED);
  }
  RebuildRecalcIndex();
}

void ShiftFormulaRefs(std::uint8_t* record, int rows, int count) {
  if (count == 0) return;
  ForEachReference(record, [&](std::uint8_t* token, bool range) {
    // Corners shift independently and are not put back in order afterwards, unlike in
    // OffsetFormulaRefs.
    if (range) ShiftCorner(token + 6, rows, count);
    ShiftCorner(token + 2, rows, count);
  });
}

void ShiftCellFormulaRefs(std::int16_t column, std::int16_t row, int rows, int count) {
  BYTE* block = GetValueBlock(column, row);
  if (block != nullptr && block[0] == VALUE_FORMULA) ShiftFormulaRefs(block + 1, rows, count);
}
