// Formula records: lengths, the token walk, flags, copying bare code, and the check of records
// that come from outside.
#include "formula/code.h"

#include "formula/keywords.h"

namespace {

// Two header bytes, up to 238 code bytes, the end byte and the result tag come before the value: 2
// + 238 + 2 = 242, which still fits the single offset byte record[1].
constexpr int MAX_VALUE_OFFSET = MAX_FORMULA_CODE + 2;  // a 238-byte code: 242
constexpr int MAX_ROW = 16384;
constexpr int MAX_COLUMN = 256;

// The length of the NUL-terminated text at p with its NUL, or 0 when no NUL comes before `end`.
int MeasureText(const std::uint8_t* p, const std::uint8_t* end) {
  for (const std::uint8_t* q = p; q < end; ++q) {
    // The NUL is counted, so "ab" gives 3 and an empty text gives 1; that leaves 0 free to mean
    // failure.
    if (*q == 0) return static_cast<int>(q - p) + 1;
  }
  return 0;
}

}  // namespace

// Fixed lengths are collected in `length` and held against `end` once, at the bottom; texts and
// arrays are bounded while they are scanned, because their length is only known from their bytes.
int MeasureToken(const std::uint8_t* token, const std::uint8_t* end) {
  if (end - token < 2) return 0;
  const Opcode op = ReadOpcode(token);
  int length = 2;
  switch (op) {
    case OP_NUMBER: length = OP_NUMBER_LENGTH; break;
    case OP_CELL: length = OP_CELL_LENGTH; break;
    case OP_RANGE:
    case OP_RANGE_DOTS: length = OP_RANGE_LENGTH; break;
    case OP_EXTERNAL: length = OP_EXTERNAL_LENGTH; break;
    case OP_TEXT:
    case OP_TEXT_SQ: {
      const int text = MeasureText(token + 2, end);
      if (text == 0) return 0;
      length = 2 + text;
      break;
    }
    case OP_ARRAY: {
      if (end - token < OP_ARRAY_HEADER_LENGTH) return 0;
      // One byte of columns times a word of rows: 3 columns and 2 rows give 6 elements. The
      // product is at most 255 * 65535, which fits a long.
      const long count = static_cast<long>(token[2]) * ReadCodeWord(token + 3);
      if (count == 0) return 0;
      const std::uint8_t* p = token + OP_ARRAY_HEADER_LENGTH;
      for (long i = 0; i < count; ++i) {
        // The count comes from the record and may be far larger than the data, so each element is
        // held against `end` before its opcode is read.
        if (end - p < 2) return 0;
        const Opcode element = ReadOpcode(p);
        int elementLength;
        if (element == OP_NUMBER) {
          elementLength = OP_NUMBER_LENGTH;
        } else if (element == OP_TEXT || element == OP_TEXT_SQ) {
          const int text = MeasureText(p + 2, end);
          if (text == 0) return 0;
          elementLength = 2 + text;
        } else {
          return 0;
        }
        if (end - p < elementLength) return 0;
        p += elementLength;
      }
      return static_cast<int>(p - token);
    }
    default:
      if (IsListOpcode(op)) length = OP_LIST_LENGTH;
      break;
  }
  return end - token < length ? 0 : length;
}

std::uint16_t GetVariableTokenLength(const std::uint8_t* token) {
  const Opcode op = ReadOpcode(token);
  switch (op) {
    case OP_TEXT:
    // The 3 is the two opcode bytes plus the NUL, so "abc" measures 6.
    case OP_TEXT_SQ: return static_cast<std::uint16_t>(3 + std::strlen(reinterpret_cast<const char*>(token + 2)));
    case OP_ARRAY: {
      // Trusted code: an element that is not a number counts up to its first 0 byte.
      const long count = static_cast<long>(token[2]) * ReadCodeWord(token + 3);
      const std::uint8_t* p = token + OP_ARRAY_HEADER_LENGTH;
      for (long i = 0; i < count; ++i) {
        if (ReadOpcode(p) == OP_NUMBER) {
          p += OP_NUMBER_LENGTH;
        } else {
          // The scan starts at the element's opcode, not at its text, so it reaches the closing
          // NUL only when neither opcode byte is 0.
          p += std::strlen(reinterpret_cast<const char*>(p)) + 1;
        }
      }
      return static_cast<std::uint16_t>(p - token);
    }
    default: return IsListOpcode(op) ? OP_LIST_LENGTH : 2;
  }
}

void ComputeFormulaFlags(std::uint8_t* record) {
  record[0] = 0;
  for (const std::uint8_t* p = record + FORMULA_CODE_START; *p != 0; p += GetTokenLength(p)) {
    switch (ReadOpcode(p)) {
      case OP_RANDOM:
      case OP_TODAY:
      case OP_EXTERNAL:
      case OP_NOW:
      case OP_RANDOM_BETWEEN:
      case OP_CONTROL_D: record[0] |= FORMULA_VOLATILE; break;
      case OP_CELL:
      case OP_RANGE:
      case OP_RANGE_DOTS:
      case OP_COLUMN:
      // The walk stops here, so both flags are set only when a volatile token comes before the
      // first reference token.
      case OP_ROW: record[0] |= FORMULA_HAS_REFS; return;
      default: break;
    }
  }
}

int CopyFormulaCode(std::uint8_t* destination, const std::uint8_t* code) {
  std::uint8_t flags = 0;
  int length = 0;
  for (const std::uint8_t* p = code; *p != 0;) {
    const int n = GetTokenLength(p);
    // Checked before the copy, so no more than 238 code bytes reach the destination. On refusal
    // the tokens already copied stay there, but the flags and the value offset are not written.
    if (length + n > MAX_FORMULA_CODE_BYTES) return 0;
    const Opcode op = ReadOpcode(p);
    // Unlike ComputeFormulaFlags, this walk goes on after a reference, so the order of the tokens
    // does not affect the flags.
    if (op == OP_CELL || op == OP_RANGE || op == OP_RANGE_DOTS) flags |= FORMULA_HAS_REFS;
    if (op == OP_EXTERNAL) flags |= FORMULA_VOLATILE;
    std::memcpy(destination + FORMULA_CODE_START + length, p, static_cast<std::size_t>(n));
    length += n;
    p += n;
  }
  destination[0] = flags;
  destination[FORMULA_CODE_START + length] = OP_END;
  // A single 10-byte number token gives 2 + 10 + 2 = 14.
  destination[1] = static_cast<std::uint8_t>(FORMULA_CODE_START + length + 2);
  return 1;
}

void NormalizeRangeRef(std::uint8_t* operand) {
  if ((ReadCodeWord(operand + 2) & 0x7FFF) == 0x7FFF || (ReadCodeWord(operand + 6) & 0x7FFF) == 0x7FFF) return;
  // Offset 0 compares the rows and offset 2 the columns, each on its own: B5:A9 keeps its rows,
  // swaps its columns and becomes A5:B9.
  for (int offset = 0; offset <= 2; offset += 2) {
    const std::uint16_t first = ReadCodeWord(operand + offset);
    const std::uint16_t second = ReadCodeWord(operand + 4 + offset);
    // The absolute bit is masked out; otherwise $A (0x8001) would count as greater than B
    // (0x0002).
    if ((first & 0x7FFF) > (second & 0x7FFF)) {
      // Only the low 15 bits change places: $C1:A1 has the column words 0x8003 and 0x0001, which
      // become 0x8001 and 0x0003, that is $A1:C1.
      WriteCodeWord(operand + offset, static_cast<std::uint16_t>((first & 0x8000) | (second & 0x7FFF)));
      WriteCodeWord(operand + 4 + offset, static_cast<std::uint16_t>((second & 0x8000) | (first & 0x7FFF)));
    }
  }
}

namespace {

// A cell word as the compiler or reference adjustment writes it: deleted (high byte 0xFF, which the
// evaluator refuses before looking further), or a number 1..limit with the absolute bit.
bool IsValidCellWord(std::uint16_t word, int limit) {
  // No valid number is caught here: with the top bit removed, such a word is at least 0x7F00
  // (32512), above both limits.
  if ((word >> 8) == 0xFF) return true;
  const int number = word & 0x7FFF;
  return number >= 1 && number <= limit;
}

bool AreValidCellWords(const std::uint8_t* p) {
  return IsValidCellWord(ReadCodeWord(p), MAX_ROW) && IsValidCellWord(ReadCodeWord(p + 2), MAX_COLUMN);
}

// The values a token takes from the evaluator's stack and whether it leaves one; false for a token
// the evaluator has no case for, which ends the evaluation whatever the stack holds.
bool GetStackEffect(const std::uint8_t* token, int* takes) {
  const Opcode op = ReadOpcode(token);
  switch (op) {
    case OP_NUMBER:
    case OP_CELL:
    case OP_RANGE:
    case OP_RANGE_DOTS:
    case OP_EXTERNAL:
    case OP_TEXT:
    case OP_TEXT_SQ:
    case OP_ARRAY:
    // The compiler writes this token for an omitted optional argument, so it fills a slot like any
    // other value.
    case OP_MISSING: *takes = 0; return true;
    case OP_NEGATE: *takes = 1; return true;
    case OP_LE: case OP_GE: case OP_NE: case OP_EQ: case OP_LT: case OP_GT:
    case OP_DIV: case OP_MUL: case OP_ADD: case OP_SUB: case OP_POWER: *takes = 2; return true;
    default: break;
  }
  // A unit prefix follows the code of its conversion call and works on that one result.
  if (op >= OP_UNIT_PREFIX && op <= OP_UNIT_PREFIX_LAST) {
    *takes = 1;
    return true;
  }
  // Only a list token has a count byte at offset 2; for others that byte may belong to the next
  // token, so 0 is passed.
  const int slots = CountArgumentSlots(op, IsListOpcode(op) ? token[2] : 0);
  if (slots < 0) return false;
  *takes = slots;
  return true;
}

}  // namespace

int ValidateFormulaCode(const std::uint8_t* record, int blockLength) {
  // This also makes sure that record[1] can be read.
  if (record == nullptr || blockLength < EMPTY_FORMULA_VALUE_OFFSET + 8) return 0;
  const int valueOffset = record[1];
  if (valueOffset < EMPTY_FORMULA_VALUE_OFFSET || valueOffset > MAX_VALUE_OFFSET) return 0;
  if (blockLength < valueOffset + 8) return 0;
  if (record[valueOffset - 2] != OP_END) return 0;
  if (record[valueOffset - 1] & FORMULA_RESULT_TEXT) {
    const int text = MeasureText(record + valueOffset, record + blockLength);
    // The text with its NUL takes whole 8-byte steps: 7 characters need 8 bytes, 8 characters need
    // 16.
    if (text == 0 || valueOffset + (text - 1 + 8) / 8 * 8 > blockLength) return 0;
  }
  // Leaving the end byte out of the range keeps a text or operand from running over it.
  const std::uint8_t* end = record + valueOffset - 2;  // the end byte
  const std::uint8_t* p = record + FORMULA_CODE_START;
  int depth = 0;
  bool balanced = true;  // false once a token without an evaluator case ends the evaluation
  while (p < end) {
    if (*p == 0) return 0;  // the code would end before its end byte
    const int length = MeasureToken(p, end);
    // Refusing 0 also guarantees that the walk moves forward.
    if (length == 0) return 0;
    const Opcode op = ReadOpcode(p);
    if (op == OP_CELL && !AreValidCellWords(p + 2)) return 0;
    if ((op == OP_RANGE || op == OP_RANGE_DOTS) && (!AreValidCellWords(p + 2) || !AreValidCellWords(p + 6))) return 0;
    if (IsListOpcode(op)) {
      const int count = p[2];
      // The compiler sets the same minimum of two arguments for these two functions.
      if (count == 0 || ((op == OP_PICK_BY_INDEX || op == OP_SUM_OF_PRODUCTS) && count < 2)) return 0;
    }
    // Once an evaluator case is lacking, depth is no longer tracked, but the length and operand
    // checks go on for the remaining tokens.
    if (balanced) {
      int takes = 0;
      if (!GetStackEffect(p, &takes)) {
        balanced = false;
      } else {
        if (depth < takes) return 0;
        // Every token counted here leaves one value. For 1+2 the depth goes 1, 2, then 2 - 2 + 1 =
        // 1.
        depth = depth - takes + 1;
      }
    }
    p += length;
  }
  if (p != end) return 0;
  // A record without tokens passes the offset checks but ends at depth 0, so it is refused.
  return !balanced || depth == 1 ? 1 : 0;
}
