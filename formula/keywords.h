// The formula keyword table, the formula error texts and the argument signatures of the keyword
// opcodes.
//
// FormulaKeywordTable holds 331 texts, indexed by keyword index k (string 6001 + k of the resource
// library, at most 59 characters each), loaded once at module start and shared by all tables. The
// opcode of k is KeywordOpcode(k) (formula/opcodes.h). The compiler matches keywords against the
// formula text case-insensitively over each keyword's own length, in the order k 57-62, 63-124,
// 125-330, 0-39 (40-56, the operators and operands, are never matched); the first match wins. The
// texts are chosen so that no keyword begins one matched after it, nor a cell reference (checked
// by CheckFormulaKeywords). Functions with arguments carry their opening parenthesis; k 33 is the
// grouping parenthesis "(".
//
// The error text of FormulaError c (0 to 9) is string 6501 + c; a text that cannot be loaded is a
// single blank.
#pragma once

#include <cstdint>
#include <string>

#include "formula/opcodes.h"

inline constexpr int IDS_FORMULA_KEYWORDS = 6001;  // + keyword index 0..330
inline constexpr int IDS_FORMULA_ERRORS = 6501;    // + FormulaError 0..9
inline constexpr int FORMULA_KEYWORD_SIZE = 60;    // a keyword text with its NUL
inline constexpr int FORMULA_ERROR_TEXT_SIZE = 60;

// The first and last keyword indices that the compiler never matches (opcodes 168 to 184).
inline constexpr int FIRST_UNMATCHED_KEYWORD = 40;
inline constexpr int LAST_UNMATCHED_KEYWORD = 56;

struct FormulaKeywordState {
  // LoadFormulaKeywords writes all of these; nothing else does.
  const char* keywordTable[KEYWORD_COUNT] = {};  // FormulaKeywordTable; null until loaded
  char keywordTexts[KEYWORD_COUNT][FORMULA_KEYWORD_SIZE] = {};
  char errorTexts[FORMULA_ERROR_COUNT][FORMULA_ERROR_TEXT_SIZE] = {};
  // The matching index: for every pair of upper-cased first and second bytes that begins a
  // matchable keyword, one slot of a hash table (linear probing over PAIR_SLOTS slots, key
  // first << 8 | second, 0 free) naming the run pairCandidates[pairStart .. pairStart + pairCount)
  // of the keywords that can match a text beginning so: those of that pair and those of one byte
  // with that first byte, in matching order. A text whose pair has no slot can match only the
  // one-byte keywords of its first byte: singleCandidates[singleStart[c] .. singleStart[c + 1]).
  static constexpr int PAIR_SLOTS = 1024;
  std::uint16_t pairKey[PAIR_SLOTS] = {};
  short pairStart[PAIR_SLOTS] = {};
  unsigned char pairCount[PAIR_SLOTS] = {};
  short pairCandidates[2 * KEYWORD_COUNT] = {};
  short singleCandidates[KEYWORD_COUNT] = {};
  short singleStart[257] = {};
  unsigned char keywordLength[KEYWORD_COUNT] = {};
  unsigned char upperCase[256] = {};  // the platform's ANSI upper case of every byte
  bool loaded = false;
};
extern FormulaKeywordState formulaKeywords;
void ResetFormulaKeywordState();  // tests only

// At module start: loads the 331 keyword texts and the 10 error texts. 0 at once when a keyword
// text is missing (length 0) or the texts overflow the matching index, else 1; a missing error text becomes " ". The texts are kept in
// formulaKeywords itself, so loading takes no heap memory and cannot fail for want of it.
int LoadFormulaKeywords();
// At module release: nothing to free.
void FreeFormulaKeywords();

// The keyword text of k, or "" for k outside 0..330 or before loading.
const char* GetFormulaKeyword(int k);
// The text of FormulaError code 0..9, or "" for any other code.
const char* GetFormulaErrorText(int code);

// The keyword matched at the start of `text` (k), or -1; *length gets the keyword's length. The
// first keyword in matching order whose whole text equals the start of `text`, compared with the
// platform's ANSI upper case. Costs one comparison per keyword of the same first letter.
int MatchFormulaKeyword(const char* text, int* length);

// The argument signature of a keyword opcode (OP_AT_BIT masked off): letters a (range or array),
// b (single cell), c and d (range or any expression), e (any expression), f followed by a letter
// (a list of one or more such items, with a count byte after the opcode), a final digit n (up to
// n further optional expressions). "" for the keywords without arguments; null for opcodes without
// a parser case.
const char* GetArgumentSignature(Opcode op);

// The number of values a call of `op` takes from the evaluator's stack (it leaves one), by its
// signature; `listCount` is the count byte of a list function. -1 for opcodes without a signature.
int CountArgumentSlots(Opcode op, int listCount);

// Checks the loaded table against the matching rules: every text is non-empty; the texts of
// functions with arguments end in "(" and the others do not; k 33 is "("; no matchable keyword
// begins a keyword matched after it; none begins a cell reference A1..IV16384; a unit keyword
// (without its "(") and a prefix keyword followed by a prefixable unit name begin no later unit name
// of the same group. "" when all hold, else a description of the first violation.
std::string CheckFormulaKeywords();
