// Formula records: the compiled postfix code of a formula with its last result, as a cell's value
// block holds it and as native files, the clipboard and undo snapshots carry it unchanged. This
// header is the record's layout and the one set of accessors of its flags, its result tag and its
// cached result, for every layer that reads a stored formula; its tokens are the formula engine's
// (formula/code.h, formula/opcodes.h).
//
// Layout of a FormulaRecord (all multi-byte values little-endian):
//
//   OFFSET            SIZE        DESCRIPTION
//   0                 1           flags: the FORMULA_ bits below
//   1                 1           valueOffset = 2 + code bytes + 1 + 1
//   2                 0..238      code: tokens, each an opcode word and its operands
//   valueOffset - 2   1           end byte 0 (OP_END)
//   valueOffset - 1   1           resultTag: FORMULA_RESULT_TEXT, or the FormulaError (0 = none)
//   valueOffset       8 or 8*n    cachedValue: a double (numbers and errors, 0.0 with an error),
//                                 or a NUL-terminated text padded to a multiple of 8 bytes
//
// flags, valueOffset and the code together are at most MAX_FORMULA_CODE (240) bytes, so a record
// with a number result is at most 250 bytes (MAX_FORMULA_RECORD).

#pragma once

#include <cstdint>
#include <cstring>

#include "core/bytes.h"

// Formula flags: the first byte of a FormulaRecord. Bits 0x10 and 0x40 are always 0.
inline constexpr std::uint8_t FORMULA_PARITY = 0x01;     // last computed in the pass of this parity
inline constexpr std::uint8_t FORMULA_UNCHANGED = 0x02;  // cleared by the evaluator on a changed result
inline constexpr std::uint8_t FORMULA_VOLATILE = 0x04;   // computed in every pass
inline constexpr std::uint8_t FORMULA_CHANGED = 0x08;    // to be repainted; the painter clears it
inline constexpr std::uint8_t FORMULA_HAS_REFS = 0x20;   // reads cells, ranges, or its own row or column
inline constexpr std::uint8_t FORMULA_RESTORING = 0x80;  // stored again for a longer text result

// resultTag: bit 0x40 = the cached result is text; the other bits the FormulaError of the result.
inline constexpr std::uint8_t FORMULA_RESULT_TEXT = 0x40;
inline constexpr std::uint8_t FORMULA_RESULT_ERROR_MASK = 0xBF;

// Flags byte, valueOffset byte and the code together: at most 240 bytes (code at most 238).
inline constexpr int MAX_FORMULA_CODE = 240;

// FormulaError: one byte, in resultTag and in the evaluator's error tags. 6 and 7 are not made
// by the formula engine.
using FormulaError = std::uint8_t;
inline constexpr FormulaError FE_NONE = 0;
inline constexpr FormulaError FE_MEMORY = 1;    // value stack, memory or deferral budget exhausted
inline constexpr FormulaError FE_BAD_REF = 2;   // reference to a deleted row, column or cell
inline constexpr FormulaError FE_DIV_ZERO = 3;  // division by zero
inline constexpr FormulaError FE_VALUE = 4;     // out of domain, wrong kind, no evaluator case
inline constexpr FormulaError FE_INDEX = 5;     // index out of range (OP_PICK_BY_INDEX)
inline constexpr FormulaError FE_LINK = 8;      // the value of an external reference is not available
inline constexpr FormulaError FE_CIRCULAR = 9;  // circular reference
inline constexpr int FORMULA_ERROR_COUNT = 10;  // codes 0..9 have texts (strings 6501 + code)

inline constexpr int FORMULA_CODE_START = 2;
inline constexpr int MAX_FORMULA_CODE_BYTES = MAX_FORMULA_CODE - FORMULA_CODE_START;  // 238
inline constexpr int FORMULA_TRAILER_BYTES = 10;  // end byte, resultTag, 8-byte number
inline constexpr int MAX_FORMULA_RECORD = MAX_FORMULA_CODE + FORMULA_TRAILER_BYTES;  // 250
inline constexpr int EMPTY_FORMULA_VALUE_OFFSET = 4;  // a record whose code is only the end byte

// ---- accessors ----------------------------------------------------------------------------------

inline std::uint8_t FormulaValueOffset(const std::uint8_t* record) { return record[1]; }
inline std::uint8_t FormulaResultTag(const std::uint8_t* record) { return record[record[1] - 1]; }
inline bool FormulaResultIsText(const std::uint8_t* record) { return (FormulaResultTag(record) & FORMULA_RESULT_TEXT) != 0; }
// The FormulaError of the cached result (FE_NONE for a good one).
inline FormulaError FormulaResultError(const std::uint8_t* record) {
  return static_cast<FormulaError>(FormulaResultTag(record) & FORMULA_RESULT_ERROR_MASK);
}
// The cached number (0.0 with an error); only while the result is not text.
inline double FormulaCachedNumber(const std::uint8_t* record) { return ReadLEDouble(record + record[1]); }
// The cached text, NUL-terminated; only while the result is text.
inline const char* FormulaCachedText(const std::uint8_t* record) {
  return reinterpret_cast<const char*>(record + record[1]);
}

// The length of the record with its cached result, as a cell's value block stores it:
// valueOffset + 8, or for a text result valueOffset + ((text length + 8) div 8) * 8.
inline int FormulaBlockLength(const std::uint8_t* record) {
  const int valueOffset = record[1];
  if (!FormulaResultIsText(record)) return valueOffset + 8;
  const int length = static_cast<int>(std::strlen(FormulaCachedText(record)));
  return valueOffset + (length + 8) / 8 * 8;
}
