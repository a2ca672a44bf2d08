// The evaluator's value stack and the primitives every built-in function uses on it.
//
// EvalStack: EVAL_STACK_SIZE (600) bytes, module-wide, filled from the top down: `top` is the
// offset of the newest entry (600 = empty). Each entry is a tag byte followed by its data:
//
//   TAG        NAME         DATA
//   0          EV_NUMBER    8-byte double (native byte order, read and written with memcpy)
//   1          EV_BLANK     8-byte 0.0: the value of an empty cell
//   2..251     error e+2    8-byte 0.0: a formula cell whose cached result is FormulaError e
//   252        EV_MISSING   8-byte 0.0: an omitted optional argument
//   253        EV_TEXT      NUL-terminated text of at most MAX_STACK_TEXT (300) characters
//   254        EV_ARRAY     unsigned byte columns, 16-bit rows (native), then columns x rows
//                           element entries row after row, each an EV_NUMBER or EV_TEXT entry
//                           (array texts are not cut)
//   255        EV_RANGE     four 16-bit words as in the code: first row, first column, second
//                           row, second column (absolute bits still set)
//
// Number-like: a tag below EV_TEXT, or an EV_ARRAY whose first element is a number. Text-like:
// an EV_TEXT, or an EV_ARRAY whose first element is a text. Operators and the Pop primitives look
// only at the first element of an array; an array is always removed whole.
//
// Invariants (CheckEvalStack): top lies in 0..600 and the entries from top to 600 are well formed
// and end exactly at 600.
//
// Every primitive that fails sets evaluator.error (FE_MEMORY when the stack is full, FE_VALUE for
// a wrong kind) and reports the failure; a failure ends the evaluation of the whole formula, so a
// function returns at once with evaluator.error (see EvalFunctionHook). Nothing here Throws.
//
// The function families plug into the evaluator through EvalFunctionHooks (below): the evaluator
// handles the operands, the operators, the grouping parenthesis (OP_IDENTITY), IF, the choice by
// index, TRUE, FALSE and DDB itself and hands every other opcode to the installed families in
// EvalFamily order. The module's start-up installs them (each family's Install...Functions).
#pragma once

#include <cstdint>
#include <cstring>

#include "formula/opcodes.h"

inline constexpr int EVAL_STACK_SIZE = 600;
inline constexpr int MAX_STACK_TEXT = 300;        // characters of an EV_TEXT entry
inline constexpr int STACK_TEXT_BUFFER = MAX_STACK_TEXT + 1;  // what PopText needs

inline constexpr std::uint8_t EV_NUMBER = 0;
inline constexpr std::uint8_t EV_BLANK = 1;
inline constexpr std::uint8_t EV_ERROR_FIRST = 2;   // FormulaError e has tag e + 2
inline constexpr std::uint8_t EV_ERROR_LAST = 251;
inline constexpr std::uint8_t EV_MISSING = 252;
inline constexpr std::uint8_t EV_TEXT = 253;
inline constexpr std::uint8_t EV_ARRAY = 254;
inline constexpr std::uint8_t EV_RANGE = 255;

inline constexpr int EV_NUMBER_SIZE = 9;   // tag and double: every tag below EV_TEXT
inline constexpr int EV_RANGE_SIZE = 9;    // tag and four words
inline constexpr int EV_ARRAY_HEADER = 4;  // tag, columns byte, rows word

inline constexpr std::uint8_t ErrorTagOf(FormulaError e) { return static_cast<std::uint8_t>(e + EV_ERROR_FIRST); }
inline constexpr bool IsErrorTag(std::uint8_t tag) { return tag >= EV_ERROR_FIRST && tag <= EV_ERROR_LAST; }

// What a function hook returns: EVAL_OK after it removed its arguments and pushed its one result;
// a FormulaError (1..255) when the evaluation fails (usually `return evaluator.error;` after a
// failed primitive); EVAL_DEFER when a cell it read holds a formula not yet computed in the
// current pass (PushCellValue or ReadCellValue answered 1): the evaluation ends at once and is
// tried again later; EVAL_UNHANDLED when the opcode is not one of the family's (nothing touched).
inline constexpr int EVAL_OK = 0;
inline constexpr int EVAL_DEFER = 256;
inline constexpr int EVAL_UNHANDLED = 257;

// `opcode` is masked with OP_MASK; `token` points at the token's opcode word in the code (a list
// function's count byte is token[2]). The arguments lie on the stack, the last on top.
using EvalFunctionHook = int (*)(Opcode opcode, const std::uint8_t* token);

// The function families, asked in this order.
enum EvalFamily : int {
  EVAL_FAMILY_LIST = 0,      // list aggregates (SUM, AVERAGE, ... with a count byte)
  EVAL_FAMILY_TEXT,          // text functions and rounding
  EVAL_FAMILY_DATE_TIME,     // date and time functions
  EVAL_FAMILY_LOOKUP,        // lookup, information and logical functions
  EVAL_FAMILY_NUMERIC,       // constants, determinant and the dispatched numeric functions
  EVAL_FAMILY_PAIRED,        // paired-list statistics
  EVAL_FAMILY_FINANCIAL,     // financial functions
  EVAL_FAMILY_UNITS,         // unit conversions and metric prefixes
  EVAL_FAMILY_ORDER,         // order statistics and distributions
  EVAL_FAMILY_COUNT
};

struct EvalFunctionHooks {
  EvalFunctionHook family[EVAL_FAMILY_COUNT] = {};
};

// Range bounds left by PopRangeBounds: 1-based, absolute bits cleared, corners in order.
struct RangeBounds {
  std::int16_t firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
};

struct EvalState {
  std::uint8_t stack[EVAL_STACK_SIZE] = {};  // the entries lie in stack[top .. 600)
  int top = EVAL_STACK_SIZE;                 // written by the primitives and the evaluator
  FormulaError error = 0;                    // of the evaluation in progress; primitives set it
  // The position the formula is evaluated at (ROW(), COLUMN()): the cell in cell mode, the
  // position given to EvaluateFormulaAt in standalone mode. Written by the evaluator.
  std::int16_t column = 0, row = 0;
  RangeBounds bounds;                        // PopRangeBounds
  // Set at the start of each recalculation pass (TODAY(), NOW()); negative until the first pass
  // has read the clock, and the date functions then read it themselves.
  double todaySerial = -1.0;
  double nowSerial = -1.0;                   // today + seconds of the day / 86400
  // The cell whose stale formula made ReadCellValue answer 1 last, 0 and 0 when none
  // (recalculation retries the deferred formula right after that one is computed). Written by
  // ReadCellValue; cleared by recalculation before each evaluation.
  std::int16_t deferColumn = 0, deferRow = 0;
  std::uint16_t scratchHeap = 0;             // GetEvalScratchHeap; made on first use
  EvalFunctionHooks hooks;                   // SetEvalFunctionHook
};
extern EvalState evaluator;

// Sets the formula's error and returns it: the failure of the evaluator loop and of a function
// family's hook.
inline int FailEval(FormulaError e) {
  evaluator.error = e;
  return e;
}
void ResetEvalState();  // tests only (keeps the installed hooks)

// Installs (or with null removes) the evaluator of a function family. A family's hook is asked
// for every opcode the evaluator does not handle itself, until one does not answer EVAL_UNHANDLED;
// an opcode that no family handles is the value error.
void SetEvalFunctionHook(EvalFamily family, EvalFunctionHook hook);

// The evaluator's scratch SubHeap for functions that need buffers (made on first use; 0 when it
// cannot be made). Blocks taken from it are freed by whoever took them, on every path.
std::uint16_t GetEvalScratchHeap();

// ---- entries ------------------------------------------------------------------------------------

// The entry at the top (undefined on an empty stack: check StackDepth or StackBytesUsed first).
inline std::uint8_t* TopEntry() { return evaluator.stack + evaluator.top; }
inline std::uint8_t TopTag() { return evaluator.stack[evaluator.top]; }
inline int StackFreeBytes() { return evaluator.top; }
inline bool StackIsEmpty() { return evaluator.top >= EVAL_STACK_SIZE; }
inline double EntryNumber(const std::uint8_t* entry) {
  double value;
  std::memcpy(&value, entry + 1, sizeof value);
  return value;
}
inline const char* EntryText(const std::uint8_t* entry) { return reinterpret_cast<const char*>(entry + 1); }
inline int ArrayColumns(const std::uint8_t* entry) { return entry[1]; }
inline int ArrayRows(const std::uint8_t* entry) {
  std::uint16_t rows;
  std::memcpy(&rows, entry + 2, sizeof rows);
  return rows;
}
inline const std::uint8_t* ArrayFirstElement(const std::uint8_t* entry) { return entry + EV_ARRAY_HEADER; }

// The bytes of the entry at `entry` (an array with all its elements); 0 when it runs past `end`.
int EntryLength(const std::uint8_t* entry, const std::uint8_t* end = evaluator.stack + EVAL_STACK_SIZE);
// The entry `depth` entries below the top (0 = the top), or null when the stack holds fewer.
std::uint8_t* StackEntry(int depth);
// The number of entries on the stack.
int StackDepth();
// Number-like / text-like as described at the top (an array by its first element).
bool IsNumberLike(const std::uint8_t* entry);
bool IsTextLike(const std::uint8_t* entry);
// The entry of the value an operator sees: an array's first element, else the entry itself.
const std::uint8_t* ScalarOf(const std::uint8_t* entry);

// ---- pushing ------------------------------------------------------------------------------------
// Each returns 1, or 0 with evaluator.error = FE_MEMORY when the entry does not fit.

int PushNumber(double value);
// A 9-byte entry with any tag below EV_TEXT (EV_BLANK, an error tag, EV_MISSING) and its value.
int PushTagged(std::uint8_t tag, double value);
// Keeps at most MAX_STACK_TEXT characters.
int PushText(const char* text);
int PushTextLength(const char* text, int length);  // the first `length` characters (cut to 300)
int PushRange(std::uint16_t firstRow, std::uint16_t firstColumn, std::uint16_t secondRow, std::uint16_t secondColumn);
// A function's numeric result under the result rule: 0, or finite with a magnitude of at least
// the smallest normal double; anything else (infinite, NaN, denormal) sets FE_VALUE and gives 0.
// The evaluator checks every number a family leaves on the stack the same way.
int PushResult(double value);
// The result rule alone: true when `value` may be a result.
bool IsResultNumber(double value);

// ---- popping ------------------------------------------------------------------------------------

// Removes the top entry (an array with all its elements); nothing on an empty stack.
void DropValue();
// A number-like entry gives its value (blank, error and missing 0.0, an array its first element)
// and 1; any other entry (text, range) is removed and gives FE_VALUE, 0.0 and 0. An empty stack
// gives FE_VALUE and 0.
int PopNumber(double& value);
// A text-like entry copies its first 300 characters into `buffer` (STACK_TEXT_BUFFER bytes) and
// gives 1; any other entry is removed and gives FE_VALUE, "" and 0.
int PopText(char* buffer);
// Removes an EV_RANGE entry into evaluator.bounds (absolute bits cleared, corners in order; a
// second row or column above 32765, a deleted corner, is replaced by the first) and gives 1; any
// other entry is removed and gives FE_VALUE and 0.
int PopRangeBounds();

// ---- cells --------------------------------------------------------------------------------------

// A cell's value as the evaluator reads it.
struct CellEvalValue {
  std::uint8_t tag = EV_BLANK;   // EV_BLANK, EV_NUMBER, EV_TEXT or an error tag (e + 2)
  double number = 0.0;           // EV_NUMBER; 0.0 otherwise
  const char* text = nullptr;    // EV_TEXT: the cell's text or a formula's cached text (not cut)
};
// Reads a cell's value block (null = no value). 0 with `value` filled; 1 when the block holds a
// formula not yet computed in the current pass (its flags byte is not 0 and its FORMULA_PARITY
// differs from the current table's recalcParity): the caller ends its evaluation with EVAL_DEFER.
int ReadValueBlock(const std::uint8_t* valueBlock, CellEvalValue* value);
// ReadValueBlock of the cell at (column, row), 1-based; a 1 also names the cell in
// evaluator.deferColumn and deferRow.
int ReadCellValue(std::int16_t column, std::int16_t row, CellEvalValue* value);
// Pushes the cell's value: EV_BLANK, EV_TEXT (cut to 300), EV_NUMBER or the error tag with 0.0.
// 0 when pushed (or when the push failed: evaluator.error tells), 1 for a deferral (nothing
// pushed).
int PushCellValue(std::int16_t column, std::int16_t row);

// Null when the stack's invariants hold, else a static text naming the broken one.
const char* CheckEvalStack();
