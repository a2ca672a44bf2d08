// Reference adjustment: rewriting the cell references of compiled formulas in place when formulas
// are copied, when rows or columns are inserted or deleted, and when sorting moves formula cells.
//
// A cell operand is a row word then a column word, each with the 1-based number in bits 0-14 and
// the absolute flag in bit 15; a range operand is its first corner then its second. A reference
// with either word 0xFFFF is deleted (it evaluates to FE_BAD_REF and renders as "?????"): offsetting
// and shifting write 0xFFFF into the column word, row and column insertion and deletion into the
// word of the dimension that changed. A deleted reference stays deleted. Codes keep their length;
// flags, cached results and parity bits are left to the next recalculation.
//
// The recalculation list: AdjustFormulaRefs renumbers and prunes the nodes of currentTable's
// recalcList together with the cells. The node layout is RecalcNodeLayout below (a far pointer to
// the next node, the signed column, the signed row, from the recalculation code's slabs); that code
// owns the list and must keep that layout.
#pragma once

#include <cstdint>

#include "core/limits.h"

inline constexpr std::uint16_t DELETED_REF_WORD = 0xFFFF;
inline constexpr int REF_MAX_ROWS = MAX_ROWS;
inline constexpr int REF_MAX_COLUMNS = MAX_COLUMNS;

// One node of the recalculation list as this module walks it.
struct RecalcNodeLayout {
  RecalcNodeLayout* next;
  std::int16_t column;  // 1-based
  std::int16_t row;     // 1-based
};

// Offsets the relative words of every OP_CELL, OP_RANGE and OP_RANGE_DOTS reference of the
// FormulaRecord `record` (a range's second corner first, then the range is put in order). With
// `transpose`, a corner whose two words are both relative gets row = rowOffset + old column and
// column = columnOffset + old row. A corner that leaves rows 1..16384 or columns 1..256 becomes
// deleted (column word 0xFFFF). Returns 1, or 0 when some reference left the table (series fill
// stops there).
int OffsetFormulaRefs(std::uint8_t* record, int columnOffset, int rowOffset, bool transpose);

// Fixes the references of one FormulaRecord after `count` rows (rows != 0) or columns (rows = 0)
// were inserted (count > 0) or deleted (count < 0) at `line` (1-based). Absolute references are
// adjusted like relative ones. A reference into the deleted lines becomes deleted; a range keeps
// what it still covers. On insertion a single reference pushed past the last row or column, or a
// range whose first corner is pushed past it, becomes deleted, while a range whose second corner
// alone passes it keeps its end at the limit (=SUM(A1:A16384) survives every insertion).
void AdjustCodeRefs(std::uint8_t* record, int line, int rows, int count);

// After the cell store has inserted or deleted rows or columns (core/rowcol.h): renumbers the
// nodes of currentTable's recalculation list (a node inside the deleted lines is unlinked and
// given back, ReleaseRecalcNode), gives back nodes whose cell holds no formula, and
// AdjustCodeRefs every listed formula once (a cell that two nodes name is not adjusted twice).
void AdjustFormulaRefs(int line, int rows, int count);

// When the cell at (column, row) holds a formula and count != 0: adds count to the row words
// (rows != 0) or column words (rows = 0) of every reference, absolute ones included; a word that
// would leave the table makes the reference deleted (column word 0xFFFF). Used when sorting moves
// whole rows or columns of cells.
void ShiftCellFormulaRefs(std::int16_t column, std::int16_t row, int rows, int count);
// The same on a record.
void ShiftFormulaRefs(std::uint8_t* record, int rows, int count);
