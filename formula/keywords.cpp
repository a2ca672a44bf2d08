// The formula keyword table and error texts, the keyword matcher and the argument signatures.
#include "formula/keywords.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/windows.h"

FormulaKeywordState formulaKeywords;

void ResetFormulaKeywordState() { formulaKeywords = FormulaKeywordState{}; }

namespace {

// Argument signatures by keyword index (ORDER OP: the keyword numbering of formula/opcodes.h).
// null: no parser case; "": a keyword without arguments.
constexpr const char* SIGNATURES[KEYWORD_COUNT] = {
    "fd", "fd", "fd", "fd", "fd", "fd", "fd", "fe", "eee", "eee",  // k 0
    "eee", "eee", "eee", "eee", "eae", "eae", "e", "e", "e", "e",  // k 10
    "e", "e", "e", "e", "e", "e", "e", "e", "e", "e",  // k 20
    "e", "e", "e", "e", "e1", "ee", "ea", "", "", "",  // k 30
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // k 40
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "eee", "eeee", "",  // k 50
    "", nullptr, nullptr, "", "e", "e", "e", "e", "e", "e",  // k 60
    "e", "e", "b", "e", "e", "e", "e", "e", "e", "b",  // k 70
    "e", "e", "e", "e", "e", "e", "e", "e", "e", "e1",  // k 80
    "e1", "a1", "aa", "aa", "aa", "ee", "ee", "ee", "ee", "e1",  // k 90
    "e1", "eee", "ee1", "ee1", "eee", "aee", "aa1", "eee", "eeee", "eeee",  // k 100
    "eeee", "eeee", "eeee", "eeeee", "eeeee", "fd", "fa", "fa", "fd", "fd",  // k 110
    "fd", "fa", "fd", "fd", "fd", "fd", "fd", "fd", "fd", "fd",  // k 120
    "fd", "fd", "fd", "fd", "fd", "fd", nullptr, nullptr, nullptr, nullptr,  // k 130
    "eee3", "eeee2", "eeee2", "eeeeee", "eeeeee", "eee3", "eeeee1", "eeeee1", "eeeee1", "eeeee1",  // k 140
    nullptr, nullptr, "", "", nullptr, nullptr, "eee1", "eee1", "eee1", "eee1",  // k 150
    "eee1", "eee1", "eeed", "eeee", "aae1", "aaee", "eeee", "ae1", "eee", "eee",  // k 160
    "eee", "eaa", "eee", "eee", "ae1", "eee", "ed1", "eee", "eee", "eee",  // k 170
    "eee", "eee", "eee", "eee", "eee", "eee", "eee", "eaa", "eeeeee1", "eeeeee1",  // k 180
    "eeeeeeee1", "eeeeeeee1", "eeeeeee1", "eeeeeee1", nullptr, "e", "e", "e", "e", "e",  // k 190
    "e", "e", "e", "e", "e", "e", "e", "e", "e", "e",  // k 200
    "a", "e", "e", "e", "e", "e", "e", nullptr, "eee2", "eee2",  // k 210
    "eee2", "eeee1", "eeee1", "eeee1", "eeee1", "eeee1", "eee2", "eee2", "ee", "ee",  // k 220
    "aa", "ee", "e1", "e1", "e1", "e1", "ee", "ee", "ee", "ee",  // k 230
    "ee", "ee", "ee", "ea", "ee", "ee", "ee", "ee", "aa", "aa",  // k 240
    "aa", "aa", "aa", "aa", "aa", "aa", "aa", "ae", "ae", "ae",  // k 250
    "ae", "ae", nullptr, "ee", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // k 260
    nullptr, "ee", "ee", "ee", "ee", "ee", "ee", "ee", "ee", nullptr,  // k 270
    nullptr, nullptr, nullptr, "ee", "ee", "ee", "ee", "ee", "ee", "ee",  // k 280
    "ee", "ee", "ee", "ee", "ee", "ee", "ee", "ee", "ee", "ee",  // k 290
    nullptr, "ee", "ee", "ee", "ee", "ee", "ee", "ee", nullptr, nullptr,  // k 300
    nullptr, "ee", "ee", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // k 310
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // k 320
    nullptr,  // k 330
};
static_assert(std::size(SIGNATURES) == KEYWORD_COUNT);

// The order in which the compiler tries the keywords: 57-62, 63-124, 125-330, then 0-39.
template <typename Visit>
void ForEachKeywordInMatchOrder(Visit visit) {
  for (int k = LAST_UNMATCHED_KEYWORD + 1; k < KEYWORD_COUNT; ++k) visit(k);
  for (int k = 0; k < FIRST_UNMATCHED_KEYWORD; ++k) visit(k);
}

std::uint16_t PairKey(int first, int second) { return static_cast<std::uint16_t>(first << 8 | second); }
int PairHome(std::uint16_t key) {
  return static_cast<int>((key * 0x9E3779B1u) >> 22) & (FormulaKeywordState::PAIR_SLOTS - 1);
}

// The slot of a pair's run, or -1 when no keyword begins with the pair.
int FindPairSlot(const FormulaKeywordState& s, std::uint16_t key) {
  for (int i = PairHome(key);; i = (i + 1) & (FormulaKeywordState::PAIR_SLOTS - 1)) {
    if (s.pairKey[i] == key) return i;
    if (s.pairKey[i] == 0) return -1;
  }
}

// False when the runs do not fit the index (more one-byte keywords than a table of texts has).
bool BuildMatchIndex() {
  FormulaKeywordState& s = formulaKeywords;
  bool fits = true;
  for (int c = 0; c < 256; ++c) s.upperCase[c] = static_cast<unsigned char>(AnsiUpperChar(c));
  const auto byteOf = [](int k, int i) {
    return formulaKeywords.upperCase[static_cast<unsigned char>(formulaKeywords.keywordTexts[k][i])];
  };
  const auto first = [&byteOf](int k) { return byteOf(k, 0); };
  const auto second = [&byteOf](int k) { return byteOf(k, 1); };
  // The one-byte keywords by first byte, in matching order.
  int singles[256] = {};
  ForEachKeywordInMatchOrder([&](int k) {
    if (s.keywordLength[k] == 1) ++singles[first(k)];
  });
  int start = 0;
  for (int c = 0; c < 256; ++c) {
    s.singleStart[c] = static_cast<short>(start);
    start += singles[c];
  }
  s.singleStart[256] = static_cast<short>(start);
  int fill[256];
  for (int c = 0; c < 256; ++c) fill[c] = s.singleStart[c];
  ForEachKeywordInMatchOrder([&](int k) {
    if (s.keywordLength[k] == 1) s.singleCandidates[fill[first(k)]++] = static_cast<short>(k);
  });
  // The pairs, each with its run.
  std::fill(std::begin(s.pairKey), std::end(s.pairKey), std::uint16_t{0});
  int used = 0;
  ForEachKeywordInMatchOrder([&](int k) {
    if (s.keywordLength[k] < 2) return;
    const std::uint16_t key = PairKey(first(k), second(k));
    if (FindPairSlot(s, key) >= 0) return;
    int slot = PairHome(key);
    while (s.pairKey[slot] != 0) slot = (slot + 1) & (FormulaKeywordState::PAIR_SLOTS - 1);
    s.pairKey[slot] = key;
    s.pairStart[slot] = static_cast<short>(used);
    int count = 0;
    ForEachKeywordInMatchOrder([&](int m) {
      if (first(m) != first(k) || (s.keywordLength[m] >= 2 && second(m) != second(k))) return;
      if (used + count < static_cast<int>(std::size(s.pairCandidates))) s.pairCandidates[used + count] = static_cast<short>(m);
      ++count;
    });
    if (used + count > static_cast<int>(std::size(s.pairCandidates)) || count > 255) fits = false;
    s.pairCount[slot] = static_cast<unsigned char>(std::min(count, 255));
    used += count;
  });
  return fits;
}

}  // namespace

int LoadFormulaKeywords() {
  FormulaKeywordState& s = formulaKeywords;
  s.loaded = false;
  for (int k = 0; k < KEYWORD_COUNT; ++k) {
    s.keywordTable[k] = nullptr;
    const int length = LoadSuiteString(static_cast<WORD>(IDS_FORMULA_KEYWORDS + k), s.keywordTexts[k],
                                       FORMULA_KEYWORD_SIZE);
    if (length <= 0) return 0;
    s.keywordLength[k] = static_cast<unsigned char>(length);
    s.keywordTable[k] = s.keywordTexts[k];
  }
  for (int code = 0; code < FORMULA_ERROR_COUNT; ++code) {
    if (LoadSuiteString(static_cast<WORD>(IDS_FORMULA_ERRORS + code), s.errorTexts[code], FORMULA_ERROR_TEXT_SIZE) <= 0) {
      std::strcpy(s.errorTexts[code], " ");
    }
  }
  if (!BuildMatchIndex()) return 0;
  s.loaded = true;
  return 1;
}

void FreeFormulaKeywords() {}

const char* GetFormulaKeyword(int k) {
  if (k < 0 || k >= KEYWORD_COUNT || formulaKeywords.keywordTable[k] == nullptr) return "";
  return formulaKeywords.keywordTable[k];
}

const char* GetFormulaErrorText(int code) {
  if (code < 0 || code >= FORMULA_ERROR_COUNT) return "";
  return formulaKeywords.errorTexts[code];
}

int MatchFormulaKeyword(const char* text, int* length) {
  const FormulaKeywordState& s = formulaKeywords;
  if (!s.loaded) return -1;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  if (t[0] == 0) return -1;
  const int c = s.upperCase[t[0]];
  const int slot = FindPairSlot(s, PairKey(c, s.upperCase[t[1]]));
  const short* candidate = slot >= 0 ? s.pairCandidates + s.pairStart[slot] : s.singleCandidates + s.singleStart[c];
  const short* end = slot >= 0 ? candidate + s.pairCount[slot] : s.singleCandidates + s.singleStart[c + 1];
  for (; candidate < end; ++candidate) {
    const int k = *candidate;
    const int n = s.keywordLength[k];
    const unsigned char* w = reinterpret_cast<const unsigned char*>(s.keywordTexts[k]);
    int j = 1;
    // A NUL in the text never equals a keyword byte, so the comparison stops at the text's end.
    while (j < n && s.upperCase[t[j]] == s.upperCase[w[j]]) ++j;
    if (j == n) {
      if (length != nullptr) *length = n;
      return k;
    }
  }
  return -1;
}

const char* GetArgumentSignature(Opcode op) {
  const int k = KeywordIndexOfOpcode(op);
  return k < 0 ? nullptr : SIGNATURES[k];
}

int CountArgumentSlots(Opcode op, int listCount) {
  const char* signature = GetArgumentSignature(op);
  if (signature == nullptr) return -1;
  int slots = 0;
  for (const char* p = signature; *p != '\0'; ++p) {
    if (*p == 'f') {
      slots += listCount;
      ++p;  // the item letter
    } else if (*p >= '0' && *p <= '9') {
      slots += *p - '0';
    } else {
      ++slots;
    }
  }
  return slots;
}

// ---- the checks of the table --------------------------------------------------------------------

namespace {

// Unit groups: keyword indices first..last, with the units that accept metric prefixes.
struct UnitGroup {
  int first;
  int last;
  unsigned prefixable;  // bit i: unit first + i takes prefixes
};
constexpr UnitGroup UNIT_GROUPS[] = {
    {271, 275, 1u << 4},                           // time: the second
    {276, 278, 0},                                 // temperature
    {283, 292, (1u << 0) | (1u << 8) | (1u << 9)},  // mass and force: gram, newton, dyne
    {293, 299, 1u << 6},                           // volume: litre
    {301, 307, 1u << 0},                           // length: metre
    {311, 312, 1u << 1},                           // power: watt
};
constexpr int FIRST_PREFIX_KEYWORD = 315;

bool BeginsWithNoCase(const std::string& text, const std::string& start) {
  if (start.size() > text.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (AnsiUpperChar(static_cast<unsigned char>(text[i])) != AnsiUpperChar(static_cast<unsigned char>(start[i]))) {
      return false;
    }
  }
  return true;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when a formula text that begins with a cell reference A1..IV16384 (with or without "$")
// could begin with `keyword`: the keyword is a beginning of such a reference, or a whole reference
// followed by more characters.
bool ShadowsCellReference(const char* keyword) {
  const char* p = keyword;
  if (*p == '$') ++p;
  int letters = 0;
  int column = 0;
  while (IsAsciiLetter(*p) && letters < 3) {
    column = letters == 0 ? 0 : (column + 1) * 26;
    column += AnsiUpperChar(static_cast<unsigned char>(*p)) - 'A';
    ++letters;
    ++p;
  }
  if (letters == 0) return false;
  // The letters alone: a beginning of a column's letters (any single letter is a column; two
  // letters must be a column up to IV).
  if (*p == '\0') return letters == 1 || (letters == 2 && column + 1 <= 256);
  if (letters == 3 || column + 1 > 256) return false;
  if (*p == '$') ++p;
  if (*p == '\0') return true;
  long row = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    if (row <= 100000) row = row * 10 + (*p - '0');
    ++digits;
    ++p;
  }
  if (digits == 0) return false;
  if (*p == '\0') return row <= 16384;  // a beginning of a row number (zeros lead to "01")
  return row >= 1 && row <= 16384;      // a whole reference with more after it
}

}  // namespace

std::string CheckFormulaKeywords() {
  const FormulaKeywordState& s = formulaKeywords;
  if (!s.loaded) return "the keywords are not loaded";
  for (int k = 0; k < KEYWORD_COUNT; ++k) {
    const std::string text = s.keywordTexts[k];
    if (text.empty()) return "keyword " + std::to_string(k) + " is empty";
    if (k >= FIRST_UNMATCHED_KEYWORD && k <= LAST_UNMATCHED_KEYWORD) continue;
    const char* signature = SIGNATURES[k];
    const bool takesArguments = signature != nullptr && signature[0] != '\0';
    const bool endsInParenthesis = text.back() == '(';
    if (takesArguments && !endsInParenthesis) return "keyword " + std::to_string(k) + " \"" + text + "\" lacks its \"(\"";
    const bool isPrefix = k >= FIRST_PREFIX_KEYWORD;
    if (signature != nullptr && !takesArguments && k != 33 && endsInParenthesis) {
      return "keyword " + std::to_string(k) + " \"" + text + "\" takes no arguments but ends in \"(\"";
    }
    if (isPrefix && endsInParenthesis) return "prefix keyword " + std::to_string(k) + " ends in \"(\"";
    if (ShadowsCellReference(text.c_str())) return "keyword " + std::to_string(k) + " \"" + text + "\" shadows a cell reference";
  }
  if (std::strcmp(s.keywordTexts[33], "(") != 0) return "keyword 33 is not \"(\"";
  // No keyword begins a keyword matched after it.
  int order[KEYWORD_COUNT];
  int n = 0;
  ForEachKeywordInMatchOrder([&](int k) { order[n++] = k; });
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (BeginsWithNoCase(s.keywordTexts[order[j]], s.keywordTexts[order[i]])) {
        return "keyword " + std::to_string(order[i]) + " \"" + s.keywordTexts[order[i]] + "\" begins keyword " +
               std::to_string(order[j]) + " \"" + s.keywordTexts[order[j]] + "\"";
      }
    }
  }
  // Unit names: no earlier unit's name, alone or behind a prefix, begins a later unit's name or a
  // later unit's prefixed name; and a prefix written before a prefixable unit keyword is matched
  // as that prefix.
  auto unitName = [&](int k) {
    std::string name = s.keywordTexts[k];
    if (!name.empty() && name.back() == '(') name.pop_back();
    return name;
  };
  for (const UnitGroup& group : UNIT_GROUPS) {
    for (int i = group.first; i <= group.last; ++i) {
      std::vector<std::string> earlierForms = {unitName(i)};
      if (group.prefixable & (1u << (i - group.first))) {
        for (int p = FIRST_PREFIX_KEYWORD; p < KEYWORD_COUNT; ++p) {
          earlierForms.push_back(std::string(s.keywordTexts[p]) + unitName(i));
          const std::string typed = std::string(s.keywordTexts[p]) + s.keywordTexts[i];
          int length = 0;
          if (MatchFormulaKeyword(typed.c_str(), &length) != p) return "\"" + typed + "\" does not read as its prefix";
        }
      }
      for (int j = i + 1; j <= group.last; ++j) {
        std::vector<std::string> laterForms = {unitName(j)};
        if (group.prefixable & (1u << (j - group.first))) {
          for (int p = FIRST_PREFIX_KEYWORD; p < KEYWORD_COUNT; ++p) laterForms.push_back(std::string(s.keywordTexts[p]) + unitName(j));
        }
        for (const std::string& earlier : earlierForms) {
          for (const std::string& later : laterForms) {
            if (BeginsWithNoCase(later, earlier)) return "unit text \"" + earlier + "\" begins \"" + later + "\"";
          }
        }
      }
    }
  }
  return "";
}
