// The formula evaluator: runs the postfix code of a FormulaRecord (formula/code.h) on the value
// stack (formula/evalstack.h) and stores the result in the record.
//
// Two modes. Cell mode evaluates the formula of a cell and updates its record: the result kind,
// the cached value and FORMULA_UNCHANGED (cleared whenever the result or its kind changed). A cell
// read that meets a formula not yet computed in the current recalculation pass ends the evaluation
// with the deferral and leaves the record untouched. Standalone mode evaluates code as if it stood
// at a given position, without a cell; it never defers (a formula cell gives its cached result).
//
// Result rule: a number result must be 0, or finite with a magnitude of at least the smallest
// normal double; anything else is FE_VALUE. The rule holds for every number a function family
// leaves on the stack as well. Blank, error and missing results are the number 0.
//
// Guarantees beyond the record format: no read outside the stack (an empty code, or an operator
// that finds fewer entries than it takes, is FE_VALUE); repeating an empty text gives the empty
// text in constant time; an opcode no family handles is FE_VALUE, never a crash.
#pragma once

#include <cstdint>

#include "formula/code.h"
#include "formula/evalstack.h"

// External references: the current table's DDE link data as the evaluator reads it; installed by
// data exchange. Without a hook every external reference is FE_LINK.
struct EvalLinkHooks {
  // The value of cell (itemRow - 1, itemColumn - 1) of the item's data: 1 with `value` filled
  // (EV_NUMBER or EV_TEXT; an empty cell is the text " "), 0 when the item holds no data or the
  // cell is neither. `dataWord` is the token's first operand word, which the answer may update.
  int (*getLinkValue)(const LinkIndex& index, std::uint8_t* dataWord, int itemRow, int itemColumn,
                      CellEvalValue* value) = nullptr;
};
void SetEvalLinkHooks(const EvalLinkHooks& hooks);

// Runs `record`'s code. column 0 selects standalone mode (the position is evaluator.column/row,
// set by EvaluateFormulaAt). Cell mode: the record of the cell at (column, row) after storing,
// which may have moved when a longer text result had to be stored; null for a deferral (record
// unchanged). Standalone mode: the result entry, whose first byte is EV_NUMBER (a double
// follows) or EV_TEXT (its text follows), or else the FormulaError of a failed evaluation.
// Never Throws: a full heap while a longer text is stored gives FE_MEMORY.
std::uint8_t* ExecuteFormulaCode(std::int16_t column, std::int16_t row, std::uint8_t* record);

// ExecuteFormulaCode in cell mode on the formula of the cell at (column, row); null when the
// cell holds no formula (or for a deferral).
std::uint8_t* EvaluateFormulaCell(std::int16_t column, std::int16_t row);

// Evaluates `record` in standalone mode at (column, row). Returns 1 at once when `size` is below
// 300. A number result: its 8 bytes copied into `buffer`, 0 returned (a blank, error or missing
// result is the number 0). A text result: copied, cut to fit with its NUL, and -1 returned. A
// failed evaluation returns its FormulaError (1..255).
int EvaluateFormulaAt(void* buffer, int size, std::uint8_t* record, std::int16_t column, std::int16_t row);

// During a recalculation pass only: the value block of the cell computed last, which the next
// formula often reads (a chain, a row computed left to right). Nothing but the evaluator's own
// storing of a longer text stores a value during a pass, so the block stays valid until the next
// SetRecentCell; ClearRecentCell ends the pass's use of it.
void SetRecentCell(std::int16_t column, std::int16_t row, std::uint8_t* valueBlock);
void ClearRecentCell();

// The cell's formula record (value block + 1) or null when it holds no formula.
std::uint8_t* GetFormulaRecordOf(std::int16_t column, std::int16_t row);
