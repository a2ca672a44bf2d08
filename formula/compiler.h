// The formula compiler: formula text to a FormulaRecord (formula/code.h).
//
// A hand-written tokenizer and a recursive-descent parser write postfix code directly, without a
// syntax tree. Precedence, lowest first, every binary level left-associative: comparison (<= >= <>
// < > =), additive (+ -), multiplicative (* /), power (^, whose operands are primaries), primary
// (operands, functions, unary minus, which binds tighter than ^: -2^2 is 4). The text uses "," as
// the argument separator and "." as the decimal point (the entry commands translate the local
// separators before they call the compiler). Keywords are matched as formula/keywords.h says,
// before cell references.
//
// Guarantees beyond the record format:
//  - nothing is written past the caller's buffer: every write is checked against the 240-byte
//    limit of flags, valueOffset and code, and against the buffer's size less the 10 bytes of end
//    byte, resultTag and cached number, before it is made;
//  - text after a complete expression is a syntax error ("1+2)", "A1:B2" where one value stands);
//  - a number with a second "." or a second exponent, without digits, or that overflows ("1e999")
//    is CE_BAD_NUMBER; a row outside 1..16384 ("A0", "A65537") or a column above 256 is CE_BAD_REF;
//  - a byte 0x80..0xFF that starts no keyword is a syntax error (never taken for an opcode);
//  - links entered into the DDE link table by a compile that fails are released again.
//
// The compile state is module-wide: compilations must not overlap (one thread).
#pragma once

#include <cstdint>

#include "formula/code.h"
#include "formula/opcodes.h"

// The current table's DDE link table as the compiler uses it; installed by data exchange. Without
// hooks an external reference compiles with a LinkIndex that names nothing ({-1, -1, -1}).
struct FormulaLinkHooks {
  // Finds or enters server|topic|item (each 1 to 39 characters) without a reference, writes its
  // index, and stores in the table's linksNeedUpdate whether the item still has to be advised.
  void (*findOrAddLink)(const char* server, const char* topic, const char* item, LinkIndex* index) = nullptr;
  // Frees an item that has no reference (and a topic or server that became empty); an index
  // that names nothing, or an item with references, is left alone.
  void (*dropUnreferencedLink)(const LinkIndex& index) = nullptr;
};

inline constexpr int MAX_LINK_NAME = 39;  // characters of a server, topic or item name
inline constexpr int MAX_COMPILE_LINKS = MAX_FORMULA_CODE_BYTES / OP_EXTERNAL_LENGTH;

struct CompilerState {
  FormulaLinkHooks linkHooks;  // SetFormulaLinkHooks
  // The links entered by the compile in progress; written by the compiler only.
  LinkIndex enteredLinks[MAX_COMPILE_LINKS];
  int enteredLinkCount = 0;
};
extern CompilerState formulaCompiler;
void ResetCompilerState();  // tests only

// Installs the link hooks (a copy is kept).
void SetFormulaLinkHooks(const FormulaLinkHooks& hooks);

// Compiles `text` into `record`, which holds `capacity` bytes (at least 12; MAX_FORMULA_RECORD
// holds every formula). Returns the CompileError, 0 on success. The record always gets its end
// byte, resultTag 0, the flags (FORMULA_HAS_REFS when a cell was read, FORMULA_VOLATILE for an
// external reference), valueOffset and cachedValue 0.0; after an error it holds a partial code
// and must not be stored. Shows nothing; never Throws (a hook may).
CompileError CompileFormulaCode(const char* text, std::uint8_t* record, int capacity);

// CompileFormulaCode into a record of MAX_FORMULA_RECORD (250) bytes; on error shows the
// message of the code (string 5000 + code) and returns it.
CompileError CompileFormula(const char* text, std::uint8_t* record);

// 240 (the least size a caller must provide) when `size` is below 240; otherwise as
// CompileFormula into a record of `size` bytes: a formula whose record would not fit is
// CE_TOO_LONG (with size 240, codes of 229 to 238 bytes).
int CompileFormulaChecked(const char* text, std::uint8_t* record, int size);

// For a compiled record that will not be stored: frees the links its external references entered
// that have gained no reference.
void DiscardFormulaLinks(const std::uint8_t* record);
