// Cell ranges and selection kinds: the 1-based rectangles of cells that selections, visible
// ranges, print areas, the host interface and every range operation pass around.
#pragma once

#include <cstdint>

#include "core/limits.h"

// First column, first row, last column, last row; 1-based. A range is empty when right < left
// or bottom < top.
struct CellRange {
  std::int16_t left;
  std::int16_t top;
  std::int16_t right;
  std::int16_t bottom;
};

inline bool operator==(const CellRange& a, const CellRange& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// SelectionKind (s16). SEL_TABLE only as the kind of a range in range operations and files.
inline constexpr std::int16_t SEL_ROWS = 1;     // whole rows top .. bottom
inline constexpr std::int16_t SEL_COLUMNS = 2;  // whole columns left .. right
inline constexpr std::int16_t SEL_CELLS = 3;    // a cell range (the default)
inline constexpr std::int16_t SEL_TABLE = 5;    // the whole table
inline constexpr std::int16_t SEL_OBJECT = 6;   // an embedded object is selected

