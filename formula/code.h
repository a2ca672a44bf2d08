// Formula code: the tokens of a FormulaRecord (layout and result accessors in
// core/formularecord.h), their operands, lengths and validation.
//
// Token walk: from record + 2, while the byte there is not 0, handle the token and advance by its
// GetTokenLength; opcodes are compared masked with OP_MASK. The walkers here trust their code:
// code that comes from outside (files, the clipboard, undo) must pass ValidateFormulaCode first.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/bytes.h"
#include "core/formularecord.h"
#include "core/tableparts.h"
#include "formula/opcodes.h"

// ---- little-endian operands ---------------------------------------------------------------------

// Operands are little-endian (core/bytes.h).
inline std::uint16_t ReadCodeWord(const std::uint8_t* p) { return ReadLE16(p); }
inline void WriteCodeWord(std::uint8_t* p, std::uint16_t value) { WriteLE16(p, value); }
inline double ReadCodeDouble(const std::uint8_t* p) { return ReadLEDouble(p); }
inline void WriteCodeDouble(std::uint8_t* p, double value) { WriteLEDouble(p, value); }
// The opcode of the token at p with OP_AT_BIT removed.
inline Opcode ReadOpcode(const std::uint8_t* p) { return static_cast<Opcode>(ReadCodeWord(p) & OP_MASK); }

// ---- external references ------------------------------------------------------------------------

// LinkIndex (core/tableparts.h), a link of the table's DDE link table, is stored as the last 6
// operand bytes of OP_EXTERNAL (offset 8 of the token), little-endian.
inline constexpr int EXTERNAL_LINK_OFFSET = 8;  // of the LinkIndex within an OP_EXTERNAL token
inline LinkIndex ReadLinkIndex(const std::uint8_t* p) {
  return {static_cast<std::int16_t>(ReadCodeWord(p)), static_cast<std::int16_t>(ReadCodeWord(p + 2)),
          static_cast<std::int16_t>(ReadCodeWord(p + 4))};
}
inline void WriteLinkIndex(std::uint8_t* p, const LinkIndex& index) {
  WriteCodeWord(p, static_cast<std::uint16_t>(index.server));
  WriteCodeWord(p + 2, static_cast<std::uint16_t>(index.topic));
  WriteCodeWord(p + 4, static_cast<std::uint16_t>(index.item));
}

// ---- records ------------------------------------------------------------------------------------

// The length in bytes of the token at `token` (the opcode masked with OP_MASK): 10 for numbers,
// 6 for cells, 10 for ranges, 14 for external references, text length + 3 for texts, 3 for list
// functions, 5 + the elements for arrays (an OP_NUMBER element 10 bytes, any other element its
// bytes up to and including its first 0 byte), 2 for every other opcode. Texts and arrays are
// measured out of line (GetVariableTokenLength), every other token here.
std::uint16_t GetVariableTokenLength(const std::uint8_t* token);
inline std::uint16_t GetTokenLength(const std::uint8_t* token) {
  const Opcode op = ReadOpcode(token);
  switch (op) {
    case OP_NUMBER: return OP_NUMBER_LENGTH;
    case OP_CELL: return OP_CELL_LENGTH;
    case OP_RANGE:
    case OP_RANGE_DOTS: return OP_RANGE_LENGTH;
    case OP_EXTERNAL: return OP_EXTERNAL_LENGTH;
    case OP_TEXT:
    case OP_TEXT_SQ:
    case OP_ARRAY: return GetVariableTokenLength(token);
    default: return IsListOpcode(op) ? OP_LIST_LENGTH : 2;
  }
}

// As GetTokenLength, but 0 when the token does not lie whole before `end` (for arrays also when
// an element is neither a number nor a text, or the array has no element).
int MeasureToken(const std::uint8_t* token, const std::uint8_t* end);

// Clears the flags and walks the code: opcodes 166, 167, 190, 386, 698 and 1214 set
// FORMULA_VOLATILE; the first of 182, 183, 184, 540 and 541 sets FORMULA_HAS_REFS and ends the
// walk. Used when a formula is put on the recalculation list.
void ComputeFormulaFlags(std::uint8_t* record);

// Builds a record in `destination` (at least MAX_FORMULA_RECORD bytes) from bare code ending in a
// 0 byte: flags cleared, the tokens copied one by one (opcodes 182-184 set FORMULA_HAS_REFS, 190
// sets FORMULA_VOLATILE), the end byte written and valueOffset set; resultTag and cachedValue are
// left to the caller. 1, or 0 (nothing meaningful written) when the code is longer than 238 bytes.
int CopyFormulaCode(std::uint8_t* destination, const std::uint8_t* code);

// Puts the corners of a range operand (four words: row, column, row, column) in order: when the
// first row is greater than the second the row numbers swap, each word keeping its own absolute
// bit; the same for the columns. Left alone when its first or second column word has all 15 low
// bits set (a deleted reference).
void NormalizeRangeRef(std::uint8_t* operand);

// Checks a record that comes from outside before anything walks it; `blockLength` is the length
// of the block that holds it. 1 when all of this holds, else 0:
//  - valueOffset is 4 to 242 and the record with its cached value lies inside the block (a text
//    result ends with its NUL inside the block, and FormulaBlockLength <= blockLength);
//  - the tokens, walked from record + 2, each lie whole before the end byte at valueOffset - 2,
//    and the walk ends exactly there;
//  - cell and range words are deleted (high byte 0xFF) or name a row 1..16384 and a column 1..256;
//    arrays have at least one element, every element a number or a text;
//  - the values the tokens take and leave balance as the compiler makes them: no operator or
//    function finds fewer values than it takes, and exactly one value is left.
// Never reads outside [record, record + blockLength).
int ValidateFormulaCode(const std::uint8_t* record, int blockLength);
