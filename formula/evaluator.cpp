// The value stack primitives (formula/evalstack.h) and the evaluator loop (formula/evaluator.h).
#include "formula/evaluator.h"

#include <cmath>
#include <cstring>

#include "core/cells.h"
#include "core/helpers.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/dispatch.h"
#include "formula/finkern.h"
#include "platform/windows.h"

// Evaluates a formula's postfix code on a byte stack that grows downward from the end of
// evaluator.stack, with tagged entries for numbers, texts, ranges and arrays. ExecuteFormulaCode
// resets the stack and tries a pass on plain doubles; if that declines, RunCode interprets the
// tokens and FinishResult reduces the top entry to a number or a text. In cell mode the result is
// written into the formula record's cached value, and reading a formula not yet computed in this
// pass ends the run with EVAL_DEFER. In standalone mode the result goes to a static buffer. State
// is global, so one evaluation runs at a time.
EvalState evaluator;

namespace {

EvalLinkHooks linkHooks;
// SetRecentCell: the cell computed last in the pass in progress (column 0 = none).
struct RecentCell {
  std::int16_t column = 0, row = 0;
  std::uint8_t* block = nullptr;
} recent;
bool cellMode = false;  // deferral is possible only in cell mode
// The result entry of standalone mode: tag and a double, or tag and a text.
std::uint8_t standaloneResult[2 + MAX_STACK_TEXT + 8];

// The smallest normal double: IsResultNumber refuses nonzero magnitudes below it, so a result of
// 1e-310 is an error and not a tiny number.
constexpr double SMALLEST_NORMAL = 2.2250738585072014e-308;

// Sets the formula's error and gives a primitive's failure result, 0.
int FailPrimitive(FormulaError e) {
  evaluator.error = e;
  return 0;
}

std::uint8_t* StackEnd() { return evaluator.stack + EVAL_STACK_SIZE; }

void WriteNumberEntry(std::uint8_t* p, std::uint8_t tag, double value) {
  p[0] = tag;
  std::memcpy(p + 1, &value, sizeof value);
}

// The length of a well-formed entry, without a walk for the 9-byte kinds.
inline int EntrySize(const std::uint8_t* p) {
  // A range is a tag and four 16-bit words, the same 9 bytes as a tag and a double, so both kinds
  // share one size here.
  return p[0] < EV_TEXT || p[0] == EV_RANGE ? EV_NUMBER_SIZE : EntryLength(p);
}

// True when the stack holds at least n entries.
bool HasEntries(int n) {
  // Walks entry by entry because sizes vary. A malformed or cut-off entry ends the walk with
  // false, so callers may step over n entries without checking bounds again.
  const std::uint8_t* p = TopEntry();
  const std::uint8_t* end = StackEnd();
  for (int i = 0; i < n; ++i) {
    if (p >= end) return false;
    const int length = p[0] < EV_TEXT && p + EV_NUMBER_SIZE <= end ? EV_NUMBER_SIZE : EntryLength(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// Replaces the entries from the top down to and including `deepest` by a copy of `chosen` (an
// entry among them, `length` bytes).
void ReplaceEntries(const std::uint8_t* deepest, const std::uint8_t* chosen, int length) {
  // The copy is placed so that it ends where the deepest entry ended, which drops everything else
  // in one move. With a 9-byte condition, a 9-byte number and a chosen 4-byte text on top, the 22
  // bytes shrink to the last 4 and top rises by 18. Source and target can overlap, hence memmove.
  std::uint8_t* end = const_cast<std::uint8_t*>(deepest) + EntryLength(deepest);
  std::memmove(end - length, chosen, static_cast<std::size_t>(length));
  evaluator.top = static_cast<int>(end - length - evaluator.stack);
}

// Copies the text of a scalar text entry (at most `limit` characters) into buffer; its length.
int CopyEntryText(const std::uint8_t* scalar, char* buffer, int limit) {
  const char* text = EntryText(scalar);
  int n = 0;
  while (n < limit && text[n] != 0) {
    buffer[n] = text[n];
    ++n;
  }
  // The terminator comes after up to `limit` characters, so the buffer needs limit + 1 bytes.
  buffer[n] = 0;
  return n;
}

}  // namespace

void ResetEvalState() {
  // The installed function hooks outlive a reset, while the stack, the error and the other
  // evaluator fields return to their defaults. The link hooks live outside EvalState and are not
  // touched.
  const EvalFunctionHooks hooks = evaluator.hooks;
  evaluator = EvalState{};
  evaluator.hooks = hooks;
  cellMode = false;
  recent = RecentCell{};
}

void SetEvalFunctionHook(EvalFamily family, EvalFunctionHook hook) {
  // A family outside the table is ignored. Passing null uninstalls a hook, since EvalFunction
  // skips null slots.
  if (family >= 0 && family < EVAL_FAMILY_COUNT) evaluator.hooks.family[family] = hook;
}

void SetEvalLinkHooks(const EvalLinkHooks& hooks) { linkHooks = hooks; }

std::uint16_t GetEvalScratchHeap() {
  // Created on first use. Zero stands for no heap yet, so a creation that gave 0 is tried again at
  // the next call.
  if (evaluator.scratchHeap == 0) evaluator.scratchHeap = CreateSubHeap(0, 0);
  return evaluator.scratchHeap;
}

// ---- entries ------------------------------------------------------------------------------------

int EntryLength(const std::uint8_t* entry, const std::uint8_t* end) {
  // A length of 0 reports a malformed entry or one that runs past `end`. No valid entry is that
  // short, so callers can test for it.
  if (entry >= end) return 0;
  const std::uint8_t tag = entry[0];
  if (tag < EV_TEXT || tag == EV_RANGE) return entry + EV_NUMBER_SIZE <= end ? EV_NUMBER_SIZE : 0;
  if (tag == EV_TEXT) {
    // The search for the terminator is bounded by the stack's end, so an unterminated text gives 0
    // and no read beyond it. For "abc" the terminator is at offset 4 and the length is 5.
    const void* nul = std::memchr(entry + 1, 0, static_cast<std::size_t>(end - entry - 1));
    return nul != nullptr ? static_cast<int>(static_cast<const std::uint8_t*>(nul) - entry) + 1 : 0;
  }
  // EV_ARRAY
  if (entry + EV_ARRAY_HEADER > end) return 0;
  // An array's size is known only by walking its elements. They must be numbers or texts, so
  // arrays do not nest and the recursion goes one level deep. An array with no elements is just
  // its header.
  const int count = ArrayColumns(entry) * ArrayRows(entry);
  const std::uint8_t* p = entry + EV_ARRAY_HEADER;
  for (int i = 0; i < count; ++i) {
    if (p >= end || (p[0] != EV_NUMBER && p[0] != EV_TEXT)) return 0;
    const int n = EntryLength(p, end);
    if (n == 0) return 0;
    p += n;
  }
  return static_cast<int>(p - entry);
}

// Depth 0 is the top entry, and larger depths were pushed earlier. Gives null when the walk
// reaches the stack's end or meets a malformed entry.
std::uint8_t* StackEntry(int depth) {
  std::uint8_t* p = TopEntry();
  const std::uint8_t* end = StackEnd();
  for (int i = 0; i < depth; ++i) {
    if (p >= end) return nullptr;
    const int n = EntryLength(p, end);
    if (n == 0) return nullptr;
    p += n;
  }
  return p < end ? p : nullptr;
}

// Counts up to the first malformed entry, so the answer can be less than what was pushed if the
// stack is damaged; CheckEvalStack tells the two cases apart.
int StackDepth() {
  int count = 0;
  const std::uint8_t* p = TopEntry();
  const std::uint8_t* end = StackEnd();
  while (p < end) {
    const int n = EntryLength(p, end);
    if (n == 0) break;
    p += n;
    ++count;
  }
  return count;
}

// An array stands for its first element wherever a single value is wanted. An empty array is
// returned itself, and its tag then counts neither as number nor as text.
const std::uint8_t* ScalarOf(const std::uint8_t* entry) {
  if (entry[0] == EV_ARRAY && ArrayColumns(entry) * ArrayRows(entry) > 0) return ArrayFirstElement(entry);
  return entry;
}

// Tags below EV_TEXT other than EV_NUMBER, such as a blank or a missing argument, also count as
// numbers; PopNumber and ScalarNumber give 0 for them.
bool IsNumberLike(const std::uint8_t* entry) { return ScalarOf(entry)[0] < EV_TEXT; }
bool IsTextLike(const std::uint8_t* entry) { return ScalarOf(entry)[0] == EV_TEXT; }

// ---- pushing ------------------------------------------------------------------------------------

int PushTagged(std::uint8_t tag, double value) {
  // Since the stack grows down, top is also the count of free bytes. It is tested before anything
  // moves, so a failed push leaves the stack unchanged.
  if (evaluator.top < EV_NUMBER_SIZE) return FailPrimitive(FE_MEMORY);
  evaluator.top -= EV_NUMBER_SIZE;
  WriteNumberEntry(TopEntry(), tag, value);
  return 1;
}

int PushNumber(double value) { return PushTagged(EV_NUMBER, value); }

int PushTextLength(const char* text, int length) {
  // Longer texts are cut without an error. The entry takes two bytes more than the text, one for
  // the tag and one for the terminator.
  if (length > MAX_STACK_TEXT) length = MAX_STACK_TEXT;
  if (length < 0) length = 0;
  if (evaluator.top < length + 2) return FailPrimitive(FE_MEMORY);
  std::uint8_t* p = evaluator.stack + evaluator.top - (length + 2);
  // The source may lie in the stack's free part (a text just dropped): memmove.
  std::memmove(p + 1, text, static_cast<std::size_t>(length));
  // The tag is written after the move because the source may overlap the new entry, and writing it
  // first could overwrite a character not yet copied.
  p[0] = EV_TEXT;
  p[length + 1] = 0;
  evaluator.top -= length + 2;
  return 1;
}

int PushText(const char* text) {
  // Counting stops at the limit, so a source longer than that is not scanned to its end.
  int n = 0;
  while (n < MAX_STACK_TEXT && text[n] != 0) ++n;
  return PushTextLength(text, n);
}

int PushRange(std::uint16_t firstRow, std::uint16_t firstColumn, std::uint16_t secondRow, std::uint16_t secondColumn) {
  if (evaluator.top < EV_RANGE_SIZE) return FailPrimitive(FE_MEMORY);
  evaluator.top -= EV_RANGE_SIZE;
  std::uint8_t* p = TopEntry();
  p[0] = EV_RANGE;
  // The words are stored as they stand in the code, with their high bits and in either order.
  // PopRangeBounds does the clearing and sorting.
  const std::uint16_t words[4] = {firstRow, firstColumn, secondRow, secondColumn};
  std::memcpy(p + 1, words, sizeof words);
  return 1;
}

bool IsResultNumber(double value) {
  // Zero is accepted apart because it lies below the normal range. NaN fails both comparisons
  // below and infinity fails the upper one, so neither passes.
  if (value == 0.0) return true;
  const double magnitude = std::fabs(value);
  return magnitude >= SMALLEST_NORMAL && magnitude <= 1.7976931348623157e+308;
}

int PushResult(double value) {
  // The check comes before the push, so a refused value leaves nothing on the stack and only the
  // error is set.
  if (!IsResultNumber(value)) return FailPrimitive(FE_VALUE);
  return PushNumber(value);
}

// ---- popping ------------------------------------------------------------------------------------

void DropValue() {
  if (StackIsEmpty()) return;
  const int n = EntrySize(TopEntry());
  // With a malformed top entry the next one cannot be found, so the whole stack is emptied instead
  // of moving top by an unknown amount.
  evaluator.top = n == 0 ? EVAL_STACK_SIZE : evaluator.top + n;
}

int PopNumber(double& value) {
  // The value is 0 unless a real number is found, which is how a blank or missing operand succeeds
  // as 0. The entry is dropped on failure too, so a caller must not pop it again.
  value = 0.0;
  if (StackIsEmpty()) return FailPrimitive(FE_VALUE);
  const std::uint8_t* scalar = ScalarOf(TopEntry());
  const bool ok = scalar[0] < EV_TEXT;
  if (ok && scalar[0] == EV_NUMBER) value = EntryNumber(scalar);
  DropValue();
  return ok ? 1 : FailPrimitive(FE_VALUE);
}

int PopText(char* buffer) {
  // The buffer must hold MAX_STACK_TEXT + 1 bytes. It is made an empty string first, so it is
  // terminated on the failure paths as well.
  buffer[0] = 0;
  if (StackIsEmpty()) return FailPrimitive(FE_VALUE);
  const std::uint8_t* scalar = ScalarOf(TopEntry());
  const bool ok = scalar[0] == EV_TEXT;
  if (ok) CopyEntryText(scalar, buffer, MAX_STACK_TEXT);
  DropValue();
  return ok ? 1 : FailPrimitive(FE_VALUE);
}

int PopRangeBounds() {
  if (StackIsEmpty()) return FailPrimitive(FE_VALUE);
  const std::uint8_t* p = TopEntry();
  // An entry of another kind is still consumed before the failure is reported, as in PopNumber and
  // PopText.
  if (p[0] != EV_RANGE) {
    DropValue();
    return FailPrimitive(FE_VALUE);
  }
  std::uint16_t words[4];
  std::memcpy(words, p + 1, sizeof words);
  DropValue();
  // The top bit of each word is not part of the coordinate: 0x8005 becomes 5. The remaining 15
  // bits fit a signed 16-bit value without turning negative.
  auto clear = [](std::uint16_t w) { return static_cast<std::int16_t>(w & 0x7FFF); };
  std::int16_t r1 = clear(words[0]), c1 = clear(words[1]), r2 = clear(words[2]), c2 = clear(words[3]);
  // A second coordinate of 32766 or 32767 is replaced by the first one. Rows 7 and 32767 therefore
  // give the single row 7.
  if (r2 > 32765) r2 = r1;
  if (c2 > 32765) c2 = c1;
  // The corners may come in any order. After sorting, first is not above last, so a loop over the
  // bounds can count upward.
  RangeBounds& b = evaluator.bounds;
  b.firstRow = r1 < r2 ? r1 : r2;
  b.lastRow = r1 < r2 ? r2 : r1;
  b.firstColumn = c1 < c2 ? c1 : c2;
  b.lastColumn = c1 < c2 ? c2 : c1;
  return 1;
}

// ---- cells --------------------------------------------------------------------------------------

int ReadValueBlock(const std::uint8_t* valueBlock, CellEvalValue* value) {
  // Returns 1 only for a formula that must be computed first, with the tag left unset; callers
  // must test the answer before using the value. A text is not copied: value->text points into the
  // block and is valid only as long as the block is.
  value->number = 0.0;
  value->text = nullptr;
  if (valueBlock == nullptr) {
    value->tag = EV_BLANK;
    return 0;
  }
  switch (valueBlock[0]) {
    case VALUE_TEXT:
      value->tag = EV_TEXT;
      value->text = reinterpret_cast<const char*>(valueBlock + 1);
      return 0;
    case VALUE_NUMBER:
      value->tag = EV_NUMBER;
      std::memcpy(&value->number, valueBlock + 1, sizeof(double));
      return 0;
    case VALUE_FORMULA: {
      const std::uint8_t* record = valueBlock + 1;
      const std::uint8_t flags = record[0];
      // In cell mode a formula whose parity bit differs from the table's has not been computed in
      // this pass, so its cache is stale. Flags of 0 are exempt from the test, and outside cell
      // mode the cache is read as it is.
      if (cellMode && flags != 0 && tables.currentTable != nullptr &&
          (flags & FORMULA_PARITY) != (tables.currentTable->recalcParity & FORMULA_PARITY)) {
        return 1;
      }
      // record[1] is the offset of the cached value, and the byte just before that value tells
      // whether it is an error, a text or a number.
      const std::uint8_t tag = record[record[1] - 1];
      const std::uint8_t* cached = record + record[1];
      if ((tag & FORMULA_RESULT_ERROR_MASK) != 0) {
        value->tag = ErrorTagOf(static_cast<FormulaError>(tag & FORMULA_RESULT_ERROR_MASK));
      } else if ((tag & FORMULA_RESULT_TEXT) != 0) {
        value->tag = EV_TEXT;
        value->text = reinterpret_cast<const char*>(cached);
      } else {
        value->tag = EV_NUMBER;
        std::memcpy(&value->number, cached, sizeof(double));
      }
      return 0;
    }
    default:
      value->tag = EV_BLANK;
      return 0;
  }
}

// The value block of (column, row) straight from the table's direct index; null without value.
inline const std::uint8_t* CellValueBlockAt(std::int16_t column, std::int16_t row) {
  // Answers for the recent cell without consulting the index or the table. The remembered block
  // must therefore be replaced or cleared through SetRecentCell or ClearRecentCell when that
  // cell's block moves or another table becomes current.
  if (column == recent.column && row == recent.row) return recent.block;
  const TableRecord* table = tables.currentTable;
  // Columns and rows count from 1 and the index from 0.
  const CellRecord* cell = table != nullptr ? IndexedCellAt(table->cellIndex, column - 1, row - 1) : nullptr;
  return cell != nullptr ? cell->value : nullptr;
}

int ReadCellValue(std::int16_t column, std::int16_t row, CellEvalValue* value) {
  const std::uint8_t* block = CellValueBlockAt(column, row);
  if (ReadValueBlock(block, value) == 0) return 0;
  // Records which cell blocked the evaluation, so that whoever receives the deferral can compute
  // that one first and then run this formula again.
  evaluator.deferColumn = column;
  evaluator.deferRow = row;
  return 1;
}

void SetRecentCell(std::int16_t column, std::int16_t row, std::uint8_t* valueBlock) {
  recent = RecentCell{column, row, valueBlock};
}
void ClearRecentCell() { recent = RecentCell{}; }

int PushCellValue(std::int16_t column, std::int16_t row) {
  CellEvalValue value;
  // The return value reports only a deferral. A full stack shows in evaluator.error alone, which
  // is why RunCode checks it after this call.
  if (ReadCellValue(column, row, &value) != 0) return 1;
  if (value.tag == EV_TEXT) {
    PushText(value.text);
  } else {
    PushTagged(value.tag, value.number);
  }
  return 0;
}

const char* CheckEvalStack() {
  // Gives null for a sound stack, else a description of the first fault found from the top down.
  if (evaluator.top < 0 || evaluator.top > EVAL_STACK_SIZE) return "top outside the stack";
  const std::uint8_t* p = TopEntry();
  const std::uint8_t* end = StackEnd();
  while (p < end) {
    const int n = EntryLength(p, end);
    if (n == 0) return "malformed entry";
    if (p[0] == EV_TEXT && n - 2 > MAX_STACK_TEXT) return "text entry longer than 300 characters";
    p += n;
  }
  return nullptr;
}

// ---- the evaluator ------------------------------------------------------------------------------

namespace {

// The outcome of the loop is EVAL_OK with the result on top, a FormulaError (FailEval), or
// EVAL_DEFER.

// Kinds of an operand for addition and comparison.
enum class Kind { Blank, Number, Text, Other };
// Only an entry that is itself blank is Blank. Other tags below EV_TEXT, a missing argument
// included, are Number and add as 0; ranges and empty arrays are Other.
Kind KindOf(const std::uint8_t* entry) {
  if (entry[0] == EV_BLANK) return Kind::Blank;
  const std::uint8_t* scalar = ScalarOf(entry);
  if (scalar[0] < EV_TEXT) return Kind::Number;
  if (scalar[0] == EV_TEXT) return Kind::Text;
  return Kind::Other;
}

double ScalarNumber(const std::uint8_t* entry) {
  const std::uint8_t* scalar = ScalarOf(entry);
  return scalar[0] == EV_NUMBER ? EntryNumber(scalar) : 0.0;
}

// Drops the two operands of a binary operator (right on top).
void DropTwo() {
  DropValue();
  DropValue();
}

int PushStatusResult(NumericStatus status, double value) {
  // A failed numeric status is turned into a formula error and nothing is pushed. The operands are
  // already gone by then.
  if (status != NS_OK) return FailEval(FormulaErrorOfStatus(status));
  return PushNumber(value) != 0 ? EVAL_OK : evaluator.error;
}

int EvalAdd() {
  std::uint8_t* right = TopEntry();
  // Finding the left operand relies on two well-formed entries being present, which EvalBinary has
  // checked before calling.
  std::uint8_t* left = right + EntrySize(right);
  if (left[0] == EV_NUMBER && right[0] == EV_NUMBER) {  // the common case
    const double sum = EntryNumber(left) + EntryNumber(right);
    if (!std::isfinite(sum)) return FailEval(FE_VALUE);
    // The result overwrites the left operand. Two 9-byte entries become one, so this cannot run
    // out of room.
    evaluator.top += EV_NUMBER_SIZE;
    WriteNumberEntry(TopEntry(), EV_NUMBER, sum);
    return EVAL_OK;
  }
  const Kind l = KindOf(left), r = KindOf(right);
  if (r == Kind::Other || l == Kind::Other) return FailEval(FE_VALUE);
  // What remains here is addition with a blank on the right, or a number on the right and no text
  // on the left. Blank plus blank is 0. Blank plus text falls through to the join, where the left
  // side adds no characters.
  if (r == Kind::Blank || (r == Kind::Number && l != Kind::Text)) {
    if (l == Kind::Text) {
      // text + blank: the left text itself (an array does not pass)
      if (left[0] != EV_TEXT) return FailEval(FE_VALUE);
      DropValue();
      return EVAL_OK;
    }
    const double sum = ScalarNumber(left) + ScalarNumber(right);
    if (!std::isfinite(sum)) return FailEval(FE_VALUE);
    DropTwo();
    return PushNumber(sum) != 0 ? EVAL_OK : evaluator.error;
  }
  if (r == Kind::Number || l == Kind::Number) return FailEval(FE_VALUE);  // text with a number
  // The join is built outside the stack because dropping the operands releases the bytes it is
  // read from. The right text gets only the room the left one leaves: 200 and 150 characters give
  // 300, with the last 50 cut.
  char joined[STACK_TEXT_BUFFER];
  int n = 0;
  if (l == Kind::Text) n = CopyEntryText(ScalarOf(left), joined, MAX_STACK_TEXT);
  n += CopyEntryText(ScalarOf(right), joined + n, MAX_STACK_TEXT - n);
  // Both texts and the result must fit, as when the join is built on the stack.
  if (evaluator.top < n + 2) return FailEval(FE_MEMORY);
  DropTwo();
  return PushTextLength(joined, n) != 0 ? EVAL_OK : evaluator.error;
}

// The right text repeated `left` times.
int EvalRepeatText() {
  char text[STACK_TEXT_BUFFER];
  // The text is copied out before it is dropped, because the count lies beneath it and the result
  // will be written over both.
  const int length = CopyEntryText(ScalarOf(TopEntry()), text, MAX_STACK_TEXT);
  DropValue();
  double count;
  if (PopNumber(count) == 0) return evaluator.error;
  if (count < 0.0 || std::isnan(count)) return FailEval(FE_VALUE);
  char result[STACK_TEXT_BUFFER];
  int n = 0;
  if (length > 0) {  // an empty text repeated is empty, however large the count
    // Small products are counted copy by copy. "ab" with 2.5 gives 5, and the loop runs at 2.5,
    // 1.5 and 0.5 for six characters. Rounding up can pass the limit: 7 characters with 42.5 give
    // 297.5, but 43 copies would be 301, so the inner test stops at 300.
    if (count * length < MAX_STACK_TEXT) {
      // Whole copies while the count is above 0 (2.5 copies write 3); count < 300 here.
      while (count > 0.0 && n < MAX_STACK_TEXT) {
        for (int i = 0; i < length && n < MAX_STACK_TEXT; ++i) result[n++] = text[i];
        count -= 1.0;
      }
    } else {
      // The result is full here, so the count is not used again and may be huge or infinite. With
      // 7 characters, 42 whole copies make 294 and the first 6 characters fill the rest.
      while (n + length <= MAX_STACK_TEXT) {
        std::memcpy(result + n, text, static_cast<std::size_t>(length));
        n += length;
      }
      std::memcpy(result + n, text, static_cast<std::size_t>(MAX_STACK_TEXT - n));
      n = MAX_STACK_TEXT;
    }
  }
  if (evaluator.top < n + 2) return FailEval(FE_MEMORY);
  return PushTextLength(result, n) != 0 ? EVAL_OK : evaluator.error;
}

int EvalMul() {
  std::uint8_t* right = TopEntry();
  std::uint8_t* left = right + EntrySize(right);
  if (left[0] == EV_NUMBER && right[0] == EV_NUMBER) {
    const double product = EntryNumber(left) * EntryNumber(right);
    if (!std::isfinite(product)) return FailEval(FE_VALUE);
    evaluator.top += EV_NUMBER_SIZE;
    WriteNumberEntry(TopEntry(), EV_NUMBER, product);
    return EVAL_OK;
  }
  // The right operand decides the meaning. 3 * "ab" repeats the text, while "ab" * 3 goes on to
  // the numeric path and fails with FE_VALUE when the left operand is popped.
  if (IsTextLike(right)) return EvalRepeatText();
  if (!IsNumberLike(right)) return FailEval(FE_VALUE);
  double b, a;
  // The right operand is on top, so it comes off first. This pop cannot fail after the
  // IsNumberLike test above.
  PopNumber(b);
  if (PopNumber(a) == 0) return evaluator.error;
  const double product = a * b;
  if (!std::isfinite(product)) return FailEval(FE_VALUE);
  return PushNumber(product) != 0 ? EVAL_OK : evaluator.error;
}

int EvalArithmetic(Opcode op) {
  std::uint8_t* right = TopEntry();
  // This position is right only if the top entry is 9 bytes long. The condition below tests
  // right[0] first, so left is not read when the top is anything but a number.
  std::uint8_t* left = right + EV_NUMBER_SIZE;
  if (right[0] == EV_NUMBER && left[0] == EV_NUMBER && op != OP_POWER) {
    // Two plain numbers: subtraction and division as the numeric dispatch computes them.
    const double a = EntryNumber(left), b = EntryNumber(right);
    if (op == OP_DIV && b == 0) return FailEval(FE_DIV_ZERO);
    const double result = op == OP_SUB ? a - b : a / b;
    if (!std::isfinite(result)) return FailEval(FE_VALUE);
    evaluator.top += EV_NUMBER_SIZE;
    WriteNumberEntry(TopEntry(), EV_NUMBER, result);
    return EVAL_OK;
  }
  double b, a;
  if (PopNumber(b) == 0 || PopNumber(a) == 0) return evaluator.error;
  // `result` carries the right operand into the call and the computed value out of it; the left
  // operand is passed separately.
  double result = b;
  const NumericStatus status = EvalBinaryFunction(result, a, op, false);
  return PushStatusResult(status, result);
}

int EvalCompare(Opcode op) {
  const std::uint8_t* right = TopEntry();
  const std::uint8_t* left = right + EntrySize(right);
  int c;
  // A number-like right side needs a number-like left side, so a text against a number is FE_VALUE
  // whichever side it is on. Blanks compare as 0.
  if (IsNumberLike(right)) {
    double b, a;
    PopNumber(b);
    if (PopNumber(a) == 0) return evaluator.error;
    c = a > b ? 1 : (a < b ? -1 : 0);
  } else {
    if (!IsTextLike(right) || !IsTextLike(left)) return FailEval(FE_VALUE);
    // lstrcmp is the Windows string comparison and follows the user's locale, so the order need
    // not be that of the byte values. The comparison must precede the drop because both texts are
    // read from the stack.
    c = lstrcmp(EntryText(ScalarOf(left)), EntryText(ScalarOf(right)));
    DropTwo();
  }
  bool truth = false;
  switch (op) {
    case OP_EQ: truth = c == 0; break;
    case OP_NE: truth = c != 0; break;
    case OP_LT: truth = c < 0; break;
    case OP_LE: truth = c <= 0; break;
    case OP_GT: truth = c > 0; break;
    default: truth = c >= 0; break;  // OP_GE
  }
  return PushNumber(truth ? 1.0 : 0.0) != 0 ? EVAL_OK : evaluator.error;
}

bool IsTrue(const std::uint8_t* entry) {
  const std::uint8_t* scalar = ScalarOf(entry);
  if (scalar[0] == EV_NUMBER) return EntryNumber(scalar) != 0.0;
  // A text is true when it has at least one character, so "0" is true and an empty text is false.
  if (scalar[0] == EV_TEXT) return scalar[1] != 0;
  return false;  // blank, error, missing, range
}

int EvalIf() {
  if (!HasEntries(3)) return FailEval(FE_VALUE);
  // Both branches have already been evaluated and pushed after the condition, so the otherwise
  // value is on top. The chosen entry is kept whole, which lets a range or an array pass through
  // to an enclosing function.
  const std::uint8_t* otherwise = TopEntry();
  const std::uint8_t* then = otherwise + EntryLength(otherwise);
  const std::uint8_t* condition = then + EntryLength(then);
  const std::uint8_t* chosen = IsTrue(condition) ? then : otherwise;
  ReplaceEntries(condition, chosen, EntryLength(chosen));
  return EVAL_OK;
}

int EvalPick(int count) {
  if (count < 1 || !HasEntries(count)) return FailEval(FE_VALUE);
  // `count` includes the index, which was pushed first and so lies deepest.
  const std::uint8_t* index = StackEntry(count - 1);
  if (!IsNumberLike(index)) return FailEval(FE_VALUE);
  // The fraction is cut toward zero, so 1.9 picks like 1 and -0.5 like 0. The negated comparison
  // below also refuses a NaN.
  const double i = std::trunc(ScalarNumber(index));
  if (!(i >= 0.0) || i >= count - 1) return FailEval(FE_INDEX);
  // Choices count from 0 in the order pushed, the reverse of stack depth. With a count of 4 and i
  // = 1 the depth is 4 - 2 - 1 = 1, the middle one of three choices.
  const std::uint8_t* chosen = StackEntry(count - 2 - static_cast<int>(i));
  ReplaceEntries(index, chosen, EntryLength(chosen));
  return EVAL_OK;
}

int EvalDecliningDepreciation() {
  double period, life, salvage, cost;
  // Arguments come off in reverse order, so the formula gives cost, salvage, life and period from
  // left to right. The first one that is not a number stops the chain.
  if (PopNumber(period) == 0 || PopNumber(life) == 0 || PopNumber(salvage) == 0 || PopNumber(cost) == 0) {
    return evaluator.error;
  }
  double result = 0.0;
  const NumericStatus status = DoubleDecliningDepreciation(cost, salvage, life, period, result);
  return PushStatusResult(status, result);
}

// A high byte of 0xFF marks a reference whose target is gone. Test the raw word: after masking
// with 0x7FFF the mark would look like an ordinary large coordinate.
bool IsDeletedWord(std::uint16_t w) { return (w >> 8) == 0xFF; }

int EvalArray(const std::uint8_t* token) {
  const int columns = token[2];
  const int rows = ReadCodeWord(token + 3);
  const int count = columns * rows;
  // The first pass validates the elements and adds up their size, and the second writes them. An
  // unsuitable element or a lack of room is thus found before the stack is touched.
  int size = EV_ARRAY_HEADER;
  const std::uint8_t* p = token + OP_ARRAY_HEADER_LENGTH;
  for (int i = 0; i < count; ++i) {
    const Opcode op = ReadOpcode(p);
    if (op == OP_NUMBER) {
      size += EV_NUMBER_SIZE;
      p += OP_NUMBER_LENGTH;
    } else if (op == OP_TEXT || op == OP_TEXT_SQ) {
      const int n = static_cast<int>(std::strlen(reinterpret_cast<const char*>(p + 2)));
      size += n + 2;
      // A text token is a 2-byte opcode, the characters and a terminator, n + 3 bytes; its stack
      // entry has a 1-byte tag and takes n + 2.
      p += n + 3;
    } else {
      return FailEval(FE_VALUE);
    }
  }
  if (size > evaluator.top) return FailEval(FE_MEMORY);
  std::uint8_t* entry = evaluator.stack + evaluator.top - size;
  entry[0] = EV_ARRAY;
  entry[1] = static_cast<std::uint8_t>(columns);
  const std::uint16_t rowWord = static_cast<std::uint16_t>(rows);
  std::memcpy(entry + 2, &rowWord, sizeof rowWord);
  std::uint8_t* q = entry + EV_ARRAY_HEADER;
  p = token + OP_ARRAY_HEADER_LENGTH;
  for (int i = 0; i < count; ++i) {
    if (ReadOpcode(p) == OP_NUMBER) {
      WriteNumberEntry(q, EV_NUMBER, ReadCodeDouble(p + 2));
      q += EV_NUMBER_SIZE;
      p += OP_NUMBER_LENGTH;
    } else {
      const std::size_t n = std::strlen(reinterpret_cast<const char*>(p + 2));
      q[0] = EV_TEXT;
      std::memcpy(q + 1, p + 2, n + 1);
      q += n + 2;
      p += n + 3;
    }
  }
  // top moves only once the entry is complete, so the stack stays well-formed up to this point.
  evaluator.top -= size;
  return EVAL_OK;
}

int EvalExternal(std::uint8_t* token) {
  const auto itemRow = static_cast<std::int16_t>(ReadCodeWord(token + 4));
  const auto itemColumn = static_cast<std::int16_t>(ReadCodeWord(token + 6));
  // The words were read as signed, so 0x8000 and above are negative and fail here together with 0;
  // coordinates count from 1.
  if (itemRow < 1 || itemColumn < 1 || linkHooks.getLinkValue == nullptr) return FailEval(FE_LINK);
  CellEvalValue value;
  if (linkHooks.getLinkValue(ReadLinkIndex(token + EXTERNAL_LINK_OFFSET), token + 2, itemRow, itemColumn,
                             &value) == 0) {
    return FailEval(FE_LINK);
  }
  // A null text from the hook is taken as empty. A tag other than text or number, such as a blank,
  // ends as a link error below.
  if (value.tag == EV_TEXT) return PushText(value.text != nullptr ? value.text : "") != 0 ? EVAL_OK : evaluator.error;
  if (value.tag == EV_NUMBER) return PushNumber(value.number) != 0 ? EVAL_OK : evaluator.error;
  return FailEval(FE_LINK);
}

// A function of the installed families: each hook in turn until one handles the opcode; a number
// it leaves must keep the result rule, and an opcode no family handles is FE_VALUE.
int EvalFunction(Opcode op, const std::uint8_t* token) {
  // Families are asked in table order, so the lowest one that handles an opcode wins. The stack is
  // not restored between calls, so a hook answering EVAL_UNHANDLED must leave the operands as it
  // found them.
  for (EvalFunctionHook hook : evaluator.hooks.family) {
    if (hook == nullptr) continue;
    const int status = hook(op, token);
    if (status == EVAL_UNHANDLED) continue;
    if (status == EVAL_OK) {
      if (StackIsEmpty()) return FailEval(FE_VALUE);
      const std::uint8_t* scalar = ScalarOf(TopEntry());
      // This is stricter than the operators' own test, which refuses only values that are not
      // finite: a function's subnormal result fails at once, even inside a larger expression.
      if (scalar[0] == EV_NUMBER && !IsResultNumber(EntryNumber(scalar))) return FailEval(FE_VALUE);
      return EVAL_OK;
    }
    if (status == EVAL_DEFER) return EVAL_DEFER;
    // Error codes must fit the one-byte result tag, so a status outside 1 to 255 becomes FE_VALUE.
    return FailEval(static_cast<FormulaError>(status > 0 && status < 256 ? status : FE_VALUE));
  }
  return FailEval(FE_VALUE);
}

// The operands of a binary operator when both are plain numbers (the right one on top): their
// values, else false and nothing read. A number on top with anything below it is two entries.
inline bool TopNumberPair(double* left, double* right) {
  // With one number alone, top + 9 equals the stack size and the test fails, which keeps the read
  // of the second tag inside the stack.
  if (evaluator.top + EV_NUMBER_SIZE >= EVAL_STACK_SIZE) return false;
  const std::uint8_t* r = TopEntry();
  const std::uint8_t* l = r + EV_NUMBER_SIZE;
  // One comparison checks both tags. It is exact only while no other tag consists of bits
  // contained in EV_NUMBER, so keep that in mind when tag values change.
  if ((r[0] | l[0]) != EV_NUMBER) return false;
  *left = EntryNumber(l);
  *right = EntryNumber(r);
  return true;
}

// Replaces the two number operands by the result: a value that is not finite is FE_VALUE.
inline int ReplacePairWith(double result) {
  if (!std::isfinite(result)) return FailEval(FE_VALUE);
  evaluator.top += EV_NUMBER_SIZE;
  WriteNumberEntry(TopEntry(), EV_NUMBER, result);
  return EVAL_OK;
}

// A binary operator: two plain numbers in place, any other operands by `general`.
template <typename Numbers, typename General>
inline int EvalBinary(Numbers numbers, General general) {
  double a, b;
  if (TopNumberPair(&a, &b)) return numbers(a, b);
  // The general paths step from the top entry to the one below without bounds checks, so the
  // presence of two entries is established here.
  if (!HasEntries(2)) return FailEval(FE_VALUE);
  return general();
}

// The comparison of two numbers as EvalCompare orders them (a NaN compares equal to anything).
inline int CompareOrder(double a, double b) { return a > b ? 1 : (a < b ? -1 : 0); }
inline int Compared(bool truth) { return ReplacePairWith(truth ? 1.0 : 0.0); }

// Runs the code from record + 2 to its end byte. EVAL_OK leaves the result on top.
int RunCode(std::uint8_t* record) {
  std::uint8_t* code = record + FORMULA_CODE_START;
  // A zero byte where a token would start ends the code. Zero bytes inside operands do no harm,
  // since each step moves over a whole token.
  while (*code != 0) {
    const Opcode op = ReadOpcode(code);
    int status = EVAL_OK;
    // Right for tokens that are an opcode alone; those with operands set their own length.
    std::uint8_t* next = code + 2;
    switch (op) {
      case OP_NUMBER:
        if (PushNumber(ReadCodeDouble(code + 2)) == 0) return evaluator.error;
        next = code + OP_NUMBER_LENGTH;
        break;
      case OP_TEXT:
      case OP_TEXT_SQ: {
        const char* text = reinterpret_cast<const char*>(code + 2);
        const std::size_t n = std::strlen(text);
        if (PushText(text) == 0) return evaluator.error;
        // Two bytes of opcode, n characters and the terminator.
        next = code + n + 3;
        break;
      }
      case OP_CELL: {
        const std::uint16_t rowWord = ReadCodeWord(code + 2), columnWord = ReadCodeWord(code + 4);
        // Both words are tested before the mask below removes the high bit that is part of the
        // deleted mark.
        if (IsDeletedWord(rowWord) || IsDeletedWord(columnWord)) return FailEval(FE_BAD_REF);
        if (PushCellValue(static_cast<std::int16_t>(columnWord & 0x7FFF), static_cast<std::int16_t>(rowWord & 0x7FFF)) != 0) {
          return EVAL_DEFER;
        }
        if (evaluator.error != 0) return evaluator.error;
        next = code + OP_CELL_LENGTH;
        break;
      }
      case OP_RANGE:
      case OP_RANGE_DOTS: {
        std::uint16_t w[4];
        for (int i = 0; i < 4; ++i) {
          w[i] = ReadCodeWord(code + 2 + 2 * i);
          if (IsDeletedWord(w[i])) return FailEval(FE_BAD_REF);
        }
        if (PushRange(w[0], w[1], w[2], w[3]) == 0) return evaluator.error;
        next = code + OP_RANGE_LENGTH;
        break;
      }
      case OP_ARRAY:
        status = EvalArray(code);
        next = code + GetTokenLength(code);
        break;
      case OP_MISSING:
        if (PushTagged(EV_MISSING, 0.0) == 0) return evaluator.error;
        break;
      case OP_TRUE:
      case OP_FALSE:
        if (PushNumber(op == OP_TRUE ? 1.0 : 0.0) == 0) return evaluator.error;
        break;
      case OP_EXTERNAL:
        status = EvalExternal(code);
        next = code + OP_EXTERNAL_LENGTH;
        break;
      // The operators: two plain numbers are computed in place (as the general paths compute
      // them), anything else takes the general path with its coercions.
      case OP_ADD:
        status = EvalBinary([](double a, double b) { return ReplacePairWith(a + b); }, [] { return EvalAdd(); });
        break;
      case OP_SUB:
        status = EvalBinary([](double a, double b) { return ReplacePairWith(a - b); }, [] { return EvalArithmetic(OP_SUB); });
        break;
      case OP_MUL:
        status = EvalBinary([](double a, double b) { return ReplacePairWith(a * b); }, [] { return EvalMul(); });
        break;
      case OP_DIV:
        // Zero is tested first; otherwise the quotient would be infinite or NaN and be reported as
        // FE_VALUE instead of FE_DIV_ZERO. The test holds for negative zero too.
        status = EvalBinary([](double a, double b) { return b == 0 ? FailEval(FE_DIV_ZERO) : ReplacePairWith(a / b); },
                            [] { return EvalArithmetic(OP_DIV); });
        break;
      case OP_POWER:
        // Power has no in-place path, so the check that EvalBinary makes for the other operators
        // is made here.
        if (!HasEntries(2)) return FailEval(FE_VALUE);
        status = EvalArithmetic(OP_POWER);
        break;
      case OP_LT:
        status = EvalBinary([](double a, double b) { return Compared(CompareOrder(a, b) < 0); }, [] { return EvalCompare(OP_LT); });
        break;
      case OP_LE:
        status = EvalBinary([](double a, double b) { return Compared(CompareOrder(a, b) <= 0); }, [] { return EvalCompare(OP_LE); });
        break;
      case OP_GT:
        status = EvalBinary([](double a, double b) { return Compared(CompareOrder(a, b) > 0); }, [] { return EvalCompare(OP_GT); });
        break;
      case OP_GE:
        status = EvalBinary([](double a, double b) { return Compared(CompareOrder(a, b) >= 0); }, [] { return EvalCompare(OP_GE); });
        break;
      case OP_EQ:
        status = EvalBinary([](double a, double b) { return Compared(CompareOrder(a, b) == 0); }, [] { return EvalCompare(OP_EQ); });
        break;
      case OP_NE:
        status = EvalBinary([](double a, double b) { return Compared(CompareOrder(a, b) != 0); }, [] { return EvalCompare(OP_NE); });
        break;
      case OP_NEGATE: {
        double value;
        if (PopNumber(value) == 0) return evaluator.error;
        const NumericStatus negated = EvalUnaryFunction(value, OP_NEGATE);
        status = PushStatusResult(negated, value);
        break;
      }
      case OP_IDENTITY:  // the grouping parenthesis: the value unchanged, of whatever kind
        if (!HasEntries(1)) return FailEval(FE_VALUE);
        break;
      case OP_IF:
        status = EvalIf();
        break;
      case OP_PICK_BY_INDEX:
        // The byte after the opcode is the number of entries involved, index included.
        status = EvalPick(code[2]);
        next = code + OP_LIST_LENGTH;
        break;
      case OP_DOUBLE_DECLINING_DEPRECIATION:
        status = EvalDecliningDepreciation();
        break;
      default:
        status = EvalFunction(op, code);
        next = code + GetTokenLength(code);
        break;
    }
    // An error or a deferral leaves partial operands on the stack. They need no cleanup, because
    // ExecuteFormulaCode resets top before each run.
    if (status != EVAL_OK) return status;
    code = next;
  }
  return EVAL_OK;
}

// RunNumberCode's answer for a result on top that FinishResult would leave as it is.
constexpr int EVAL_FINISHED = EVAL_UNHANDLED + 1;

// The code of a formula of numbers, cells holding numbers and the arithmetic and comparison
// operators, run on a stack of plain doubles: every step computes what RunCode's step for two
// plain numbers computes, in the same order, and the result is pushed as RunCode leaves it.
// Anything else (another token, a cell that is blank, a text, an error or a formula not yet
// computed, an operation RunCode would fail, a deep stack) gives EVAL_UNHANDLED before anything
// was changed, and RunCode runs the code instead.
int RunNumberCode(const std::uint8_t* record) {
  constexpr int DEPTH = 32;  // well inside the evaluator's stack
  const TableRecord* table = tables.currentTable;
  // Without a table there is no parity to judge cached values by and no cell to look up.
  if (table == nullptr) return EVAL_UNHANDLED;
  const std::uint8_t parity = static_cast<std::uint8_t>(table->recalcParity & FORMULA_PARITY);
  double stack[DEPTH];
  int depth = 0;
  const std::uint8_t* code = record + FORMULA_CODE_START;
  while (*code != 0) {
    const Opcode op = ReadOpcode(code);
    if (op == OP_CELL || op == OP_NUMBER) {
      if (depth == DEPTH) return EVAL_UNHANDLED;
      if (op == OP_NUMBER) {
        stack[depth++] = ReadCodeDouble(code + 2);
        code += OP_NUMBER_LENGTH;
        continue;
      }
      const std::uint16_t rowWord = ReadCodeWord(code + 2), columnWord = ReadCodeWord(code + 4);
      if (IsDeletedWord(rowWord) || IsDeletedWord(columnWord)) return EVAL_UNHANDLED;
      // A number, or a formula's cached number as ReadValueBlock reads it in cell mode.
      const std::uint8_t* block =
          CellValueBlockAt(static_cast<std::int16_t>(columnWord & 0x7FFF), static_cast<std::int16_t>(rowWord & 0x7FFF));
      if (block == nullptr) return EVAL_UNHANDLED;
      if (block[0] == VALUE_NUMBER) {
        std::memcpy(&stack[depth++], block + 1, sizeof(double));
      } else {
        const std::uint8_t* cellRecord = block + 1;
        // The same freshness rule as in ReadValueBlock; the two must stay in step. A stale cell is
        // left to RunCode, which records it as the one to compute first.
        if (block[0] != VALUE_FORMULA || (cellRecord[0] != 0 && (cellRecord[0] & FORMULA_PARITY) != parity)) return EVAL_UNHANDLED;
        // A single mask rules out both error and text results, leaving a cached double at offset
        // record[1].
        if ((cellRecord[cellRecord[1] - 1] & (FORMULA_RESULT_ERROR_MASK | FORMULA_RESULT_TEXT)) != 0) return EVAL_UNHANDLED;
        std::memcpy(&stack[depth++], cellRecord + cellRecord[1], sizeof(double));
      }
      code += OP_CELL_LENGTH;
      continue;
    }
    if (op == OP_IDENTITY) {
      if (depth < 1) return EVAL_UNHANDLED;
      code += 2;
      continue;
    }
    // The operators accepted below all take two operands. Anything else, a negation for instance,
    // ends in the default case and is handed over.
    if (depth < 2) return EVAL_UNHANDLED;
    const double a = stack[depth - 2], b = stack[depth - 1];
    double r;
    switch (op) {
      case OP_ADD: r = a + b; break;
      case OP_SUB: r = a - b; break;
      case OP_MUL: r = a * b; break;
      case OP_DIV:
        if (b == 0) return EVAL_UNHANDLED;
        r = a / b;
        break;
      case OP_LT: r = CompareOrder(a, b) < 0 ? 1.0 : 0.0; break;
      case OP_LE: r = CompareOrder(a, b) <= 0 ? 1.0 : 0.0; break;
      case OP_GT: r = CompareOrder(a, b) > 0 ? 1.0 : 0.0; break;
      case OP_GE: r = CompareOrder(a, b) >= 0 ? 1.0 : 0.0; break;
      case OP_EQ: r = CompareOrder(a, b) == 0 ? 1.0 : 0.0; break;
      case OP_NE: r = CompareOrder(a, b) != 0 ? 1.0 : 0.0; break;
      default: return EVAL_UNHANDLED;
    }
    // RunCode repeats the work and reports the error, so this path needs no error handling of its
    // own.
    if (!std::isfinite(r)) return EVAL_UNHANDLED;
    // The result replaces the left operand. For 7 - 2 the stack holds 7 and 2 at depth 2; depth
    // becomes 1 and slot 0 becomes 5.
    stack[--depth - 1] = r;
    code += 2;
  }
  // The result rule of FinishResult for a number, which then has nothing left to do.
  if (depth != 1 || !IsResultNumber(stack[0])) return EVAL_UNHANDLED;
  // ExecuteFormulaCode has just emptied the stack, and this is the first entry pushed.
  PushNumber(stack[0]);
  return EVAL_FINISHED;
}

// The result rules: leaves a scalar result (EV_NUMBER with a valid number, or EV_TEXT) on top.
int FinishResult() {
  if (StackIsEmpty()) return FailEval(FE_VALUE);
  std::uint8_t* top = TopEntry();
  const std::uint8_t* scalar = ScalarOf(top);
  // A blank or missing value as the whole result becomes 0, so a formula that only refers to a
  // blank cell shows 0. An array gives its first element.
  if (scalar[0] < EV_TEXT) {
    const double value = scalar[0] == EV_NUMBER ? EntryNumber(scalar) : 0.0;
    // Operators let subnormal values pass between steps; here they are refused as a final result.
    if (!IsResultNumber(value)) return FailEval(FE_VALUE);
    if (top[0] != EV_NUMBER) {
      DropValue();
      if (PushNumber(value) == 0) return evaluator.error;
    }
    return EVAL_OK;
  }
  if (scalar[0] != EV_TEXT) return FailEval(FE_VALUE);  // a range
  if (top[0] == EV_ARRAY) {
    char text[STACK_TEXT_BUFFER];
    // The element lies inside the array entry, so it is copied out before that entry is dropped
    // and its space reused.
    const int n = CopyEntryText(scalar, text, MAX_STACK_TEXT);
    DropValue();
    if (PushTextLength(text, n) == 0) return evaluator.error;
  }
  return EVAL_OK;
}

// A record has its flags at 0 and the offset of the cached value at 1, with the result tag in the
// byte before that value. For an offset of 20 the tag is at 19 and a number fills 20 to 27.
std::uint8_t& ResultTag(std::uint8_t* record) { return record[record[1] - 1]; }
std::uint8_t* CachedValue(std::uint8_t* record) { return record + record[1]; }

void StoreError(std::uint8_t* record, FormulaError e) {
  // FORMULA_UNCHANGED is cleared only when the outcome differs, so a repeat of the same error
  // leaves the flag as it was.
  if (ResultTag(record) != e) {
    record[0] = static_cast<std::uint8_t>(record[0] & ~FORMULA_UNCHANGED);
    ResultTag(record) = e;
    WriteCodeDouble(CachedValue(record), 0.0);
  }
}

void StoreNumber(std::uint8_t* record, double value) {
  std::uint8_t bytes[8];
  WriteCodeDouble(bytes, value);
  // Numbers are compared by their bytes, so 0.0 and -0.0 count as a change, although == would call
  // them equal.
  if (ResultTag(record) != 0 || std::memcmp(bytes, CachedValue(record), 8) != 0) {
    record[0] = static_cast<std::uint8_t>(record[0] & ~FORMULA_UNCHANGED);
    ResultTag(record) = 0;
    std::memcpy(CachedValue(record), bytes, 8);
  }
}

constexpr int MAX_RESULT_TEXT = MAX_STACK_TEXT - 1;  // a cell keeps 299 characters

std::uint8_t* StoreText(std::int16_t column, std::int16_t row, std::uint8_t* record, const char* source) {
  // Returns the record the cell now holds, which may lie elsewhere than the one passed in, so
  // callers must go on with the returned pointer.
  char text[STACK_TEXT_BUFFER];
  int n = 0;
  while (n < MAX_RESULT_TEXT && source[n] != 0) {
    text[n] = source[n];
    ++n;
  }
  text[n] = 0;
  const bool wasText = ResultTag(record) == FORMULA_RESULT_TEXT;
  char* cached = reinterpret_cast<char*>(CachedValue(record));
  if (wasText && std::strcmp(cached, text) == 0) return record;
  record[0] = static_cast<std::uint8_t>(record[0] & ~FORMULA_UNCHANGED);
  // A text's slot is its length plus terminator, rounded up to a multiple of 8: 7 characters take
  // 8 bytes, 8 take 16. A number or an error has 8. The room is judged by the present text, so
  // after a long text was replaced by a short one only the short one's slot counts.
  const int oldSlot = wasText ? (static_cast<int>(std::strlen(cached)) + 8) / 8 * 8 : 8;
  if (n + 1 <= 8 || (wasText && n + 1 <= oldSlot)) {
    std::memcpy(cached, text, static_cast<std::size_t>(n + 1));
    ResultTag(record) = FORMULA_RESULT_TEXT;
    return record;
  }
  // The record grows: a new one with the text is stored in the cell; its registration (and the
  // old record's) is skipped once because of FORMULA_RESTORING.
  std::uint8_t grown[MAX_FORMULA_CODE + 2 + STACK_TEXT_BUFFER + 8] = {};
  // The flags, the code and the tag byte are copied as they are; only what starts at this offset
  // is new. The buffer begins zeroed, so the bytes after the text are 0.
  const int valueOffset = record[1];
  std::memcpy(grown, record, static_cast<std::size_t>(valueOffset));
  std::memcpy(grown + valueOffset, text, static_cast<std::size_t>(n + 1));
  // The flag is set on both records before the store and must be cleared on whichever one
  // survives: the old one if the store fails, the new one if it succeeds.
  grown[0] = static_cast<std::uint8_t>(grown[0] | FORMULA_RESTORING);
  grown[valueOffset - 1] = FORMULA_RESULT_TEXT;
  ResultTag(record) = FORMULA_RESULT_TEXT;
  cached[0] = 0;
  record[0] = static_cast<std::uint8_t>(record[0] | FORMULA_RESTORING);
  if (SetCellValue(column, row, VALUE_FORMULA, grown) == 0) {
    // No room: the old record stays, with the memory error.
    record[0] = static_cast<std::uint8_t>(record[0] & ~FORMULA_RESTORING);
    ResultTag(record) = FE_MEMORY;
    WriteCodeDouble(CachedValue(record), 0.0);
    return record;
  }
  // `grown` is a local buffer and the old record has been replaced, so the record is looked up
  // again in the cell. The result can be null if no formula is found there.
  std::uint8_t* stored = GetFormulaRecordOf(column, row);
  if (stored != nullptr) stored[0] = static_cast<std::uint8_t>(stored[0] & ~FORMULA_RESTORING);
  return stored;
}

}  // namespace

std::uint8_t* GetFormulaRecordOf(std::int16_t column, std::int16_t row) {
  const TableRecord* table = tables.currentTable;
  // Goes through the index and not through the recent cell, so it finds the block the cell holds
  // at this moment. The returned pointer is past the kind byte, at the record's flags.
  const CellRecord* cell = table != nullptr ? IndexedCellAt(table->cellIndex, column - 1, row - 1) : nullptr;
  std::uint8_t* block = cell != nullptr ? cell->value : nullptr;
  return block != nullptr && block[0] == VALUE_FORMULA ? block + 1 : nullptr;
}

std::uint8_t* ExecuteFormulaCode(std::int16_t column, std::int16_t row, std::uint8_t* record) {
  if (evaluator.scratchHeap == 0) GetEvalScratchHeap();
  evaluator.error = 0;
  evaluator.top = EVAL_STACK_SIZE;
  // Column 0 selects standalone mode. evaluator.column and evaluator.row are then left alone, and
  // EvaluateFormulaAt relies on that when it sets them beforehand.
  cellMode = column != 0;
  if (cellMode) {
    evaluator.column = column;
    evaluator.row = row;
  }
  int status = cellMode ? RunNumberCode(record) : EVAL_UNHANDLED;
  // The quick pass declines before changing the stack or the error, so RunCode can start from the
  // same state.
  if (status == EVAL_UNHANDLED) {
    status = RunCode(record);
    if (status == EVAL_OK) status = FinishResult();
  } else if (status == EVAL_FINISHED) {
    status = EVAL_OK;
  }
  if (!cellMode) {
    if (status == EVAL_DEFER) status = FE_CIRCULAR;  // cannot happen: standalone mode reads caches
    if (status != EVAL_OK) {
      standaloneResult[0] = static_cast<std::uint8_t>(status);
      return standaloneResult;
    }
    const std::uint8_t* top = TopEntry();
    // FinishResult has left a single number or text, which the static buffer is sized for. The
    // next standalone run overwrites it, so callers must use it at once.
    std::memcpy(standaloneResult, top, static_cast<std::size_t>(EntryLength(top)));
    return standaloneResult;
  }
  // Switched off before any return from here on; left on, later reads of cell values outside an
  // evaluation could ask for a deferral.
  cellMode = false;
  // Nothing is stored on a deferral, so the record keeps its previous result. The blocking cell is
  // in evaluator.deferColumn and evaluator.deferRow, and the formula is run again from its start.
  if (status == EVAL_DEFER) return nullptr;
  if (status != EVAL_OK) {
    StoreError(record, static_cast<FormulaError>(status));
    return record;
  }
  const std::uint8_t* top = TopEntry();
  if (top[0] == EV_NUMBER) {
    StoreNumber(record, EntryNumber(top));
    return record;
  }
  return StoreText(column, row, record, EntryText(top));
}

std::uint8_t* EvaluateFormulaCell(std::int16_t column, std::int16_t row) {
  std::uint8_t* record = GetFormulaRecordOf(column, row);
  // Null can mean that the cell holds no formula or that the evaluation was deferred; a caller
  // that must know which can ask GetFormulaRecordOf.
  return record != nullptr ? ExecuteFormulaCode(column, row, record) : nullptr;
}

int EvaluateFormulaAt(void* buffer, int size, std::uint8_t* record, std::int16_t column, std::int16_t row) {
  // The size is checked before the kind of the result is known, so even a number needs a buffer of
  // at least MAX_STACK_TEXT bytes.
  if (size < MAX_STACK_TEXT) return 1;
  if (evaluator.scratchHeap == 0) GetEvalScratchHeap();
  // These give the formula a position although it belongs to no cell, since the call below passes
  // 0, 0 to select standalone mode.
  evaluator.column = column;
  evaluator.row = row;
  const std::uint8_t* result = ExecuteFormulaCode(0, 0, record);
  // The answer is 0 for a number, -1 for a text and otherwise the error code, in which case the
  // buffer is not written.
  if (result[0] == EV_NUMBER) {
    std::memcpy(buffer, result + 1, sizeof(double));
    return 0;
  }
  if (result[0] == EV_TEXT) {
    CopyTextBounded(static_cast<char*>(buffer), EntryText(result), size);
    return -1;
  }
  return result[0];
}
