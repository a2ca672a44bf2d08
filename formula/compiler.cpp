// The formula compiler: tokenizer, the precedence levels, primaries with their argument
// signatures, and the readers of cells, numbers, texts, array constants and external references.
#include "formula/compiler.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/helpers.h"
#include "core/messages.h"
#include "formula/keywords.h"

CompilerState formulaCompiler;

void ResetCompilerState() { formulaCompiler = CompilerState{}; }

void SetFormulaLinkHooks(const FormulaLinkHooks& hooks) { formulaCompiler.linkHooks = hooks; }

namespace {

constexpr int MAX_ROW = 16384;
constexpr int MAX_COLUMN = 256;
constexpr int NUMBER_BUFFER_SIZE = 32;  // at most 31 characters of a number
constexpr double PI_VALUE = 3.141592653589793;
constexpr int MAX_NESTING = MAX_FORMULA_CODE_BYTES / 2;
constexpr int POWER_LEVEL = 3;  // the binary levels: 0 comparison, 1 additive, 2 multiplicative, 3 power

// Tokens: 0 for the end of the text, an opcode word (with OP_AT_BIT when "@" came before a
// keyword), or CHAR_TOKEN + a byte for any other character, so that a byte 0x80..0xFF is never
// mistaken for an opcode.
constexpr int CHAR_TOKEN = 0x10000;
constexpr int TOKEN_END = 0;
constexpr int CharToken(char c) { return CHAR_TOKEN + static_cast<unsigned char>(c); }
constexpr Opcode Masked(int token) { return static_cast<Opcode>(token & OP_MASK); }

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int LetterValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

// The opcodes a unit prefix may stand before: the conversions whose target takes prefixes.
bool IsPrefixableConversion(Opcode op) {
  switch (op) {
    case OP_CONVERT_SECOND: case OP_CONVERT_GRAM: case OP_CONVERT_NEWTON: case OP_CONVERT_DYNE:
    case OP_CONVERT_LITRE: case OP_CONVERT_METRE: case OP_CONVERT_WATT:
      return true;
    default:
      return false;
  }
}

// One compilation. Every reader returns false once `error` is set; the first error stops all.
struct Compilation {
  std::uint8_t* record;
  std::uint8_t* out;          // the next code byte
  std::uint8_t* codeLimit;    // the code may not reach past this
  const char* pos;            // the text position
  CompileError error = CE_NONE;
  std::uint8_t flags = 0;
  double number = 0.0;  // the last number read
  // The last cell reference read: row and column (1-based), "$" before letters and digits.
  long row = 0;
  int column = 0;
  bool absColumn = false;
  bool absRow = false;
  int depth = 0;  // primaries being read, one inside the other
  // The cell reference just read (row, column and their "$") is the next primary: an argument
  // that began with a cell and turned out not to be a range goes on from it without reading it again.
  bool pendingCell = false;

  bool Fail(CompileError code) {
    if (error == CE_NONE) error = code;
    return false;
  }

  // Reserves n code bytes; CE_TOO_LONG when they would pass the limit.
  std::uint8_t* Reserve(int n) {
    if (codeLimit - out < n) {
      Fail(CE_TOO_LONG);
      return nullptr;
    }
    std::uint8_t* p = out;
    out += n;
    return p;
  }
  bool EmitWord(int word) {
    std::uint8_t* p = Reserve(2);
    if (p == nullptr) return false;
    WriteCodeWord(p, static_cast<std::uint16_t>(word));
    return true;
  }
  bool EmitByte(int value) {
    std::uint8_t* p = Reserve(1);
    if (p == nullptr) return false;
    *p = static_cast<std::uint8_t>(value);
    return true;
  }
  bool EmitNumber(double value) {
    std::uint8_t* p = Reserve(OP_NUMBER_LENGTH);
    if (p == nullptr) return false;
    WriteCodeWord(p, OP_NUMBER);
    WriteCodeDouble(p + 2, value);
    return true;
  }

  void SkipWhiteSpace() {
    while (IsWhiteSpace(*pos)) ++pos;
  }

  // ---- tokenizer ----

  // Reads a cell reference at pos into row/column; true (pos moved past it) when at least one
  // letter and one digit were read. Rows are read saturating, so that no row wraps onto a small one.
  bool ReadCellRef() {
    const char* p = pos;
    bool dollarColumn = false;
    if (*p == '$') {
      dollarColumn = true;
      ++p;
    }
    int letters = 0;
    int value = 0;
    while (letters < 3 && LetterValue(*p) >= 0) {
      value = letters == 0 ? LetterValue(*p) : (value + 1) * 26 + LetterValue(*p);
      ++letters;
      ++p;
    }
    if (letters == 0) return false;
    bool dollarRow = false;
    if (*p == '$') {
      dollarRow = true;
      ++p;
    }
    if (!IsDigit(*p)) return false;
    long rowNumber = 0;
    while (IsDigit(*p)) {
      if (rowNumber <= MAX_ROW) rowNumber = rowNumber * 10 + (*p - '0');
      ++p;
    }
    row = rowNumber;
    column = value + 1;
    absColumn = dollarColumn;
    absRow = dollarRow;
    pos = p;
    return true;
  }

  int NextToken() {
    bool at = false;
    for (;;) {
      SkipWhiteSpace();
      const char c = *pos;
      if (c == '\0') return TOKEN_END;
      if (c == '\x04') {
        ++pos;
        return OP_CONTROL_D;
      }
      if (c == '@') {
        ++pos;
        at = true;
        continue;
      }
      if (c == '.' && pos[1] == '.') {
        pos += 2;
        return OP_RANGE_DOTS;
      }
      if (IsDigit(c) || c == '.') return OP_NUMBER;
      if (c == '"') return OP_TEXT;
      if (c == '\'') return OP_TEXT_SQ;
      if (c == '-') return OP_NEGATE;
      if (c == '{') {
        ++pos;
        return OP_ARRAY;
      }
      if (c == '}') {
        ++pos;
        return OP_ARRAY_END;
      }
      int length = 0;
      const int k = MatchFormulaKeyword(pos, &length);
      if (k >= 0) {
        pos += length;
        return KeywordOpcode(k) | (at ? OP_AT_BIT : 0);
      }
      if (ReadCellRef()) {
        flags |= FORMULA_HAS_REFS;
        return OP_CELL;
      }
      ++pos;
      return CharToken(c);
    }
  }

  // ---- operands ----

  // Writes the two words of the last cell read.
  bool EmitCellOperand() {
    if (row < 1 || row > MAX_ROW || column < 1 || column > MAX_COLUMN) return Fail(CE_BAD_REF);
    std::uint8_t* p = Reserve(4);
    if (p == nullptr) return false;
    WriteCodeWord(p, static_cast<std::uint16_t>(row | (absRow ? 0x8000 : 0)));
    WriteCodeWord(p + 2, static_cast<std::uint16_t>(column | (absColumn ? 0x8000 : 0)));
    return true;
  }
  bool EmitCell() {
    if (row < 1 || row > MAX_ROW || column < 1 || column > MAX_COLUMN) return Fail(CE_BAD_REF);
    return EmitWord(OP_CELL) && EmitCellOperand();
  }

  // Reads a number at pos: digits, "." and one exponent with its sign; a leading "-" only in array
  // constants. CE_BAD_NUMBER for a second "." or exponent, a "." in the exponent, no digits, more
  // than 31 characters, or a value that overflows.
  bool ReadNumber(bool allowMinus) {
    char buffer[NUMBER_BUFFER_SIZE];
    int n = 0;
    const char* p = pos;
    if (allowMinus && *p == '-') buffer[n++] = *p++;
    bool seenPoint = false;
    bool seenExponent = false;
    int mantissaDigits = 0;
    int exponentDigits = 0;
    for (;; ++p) {
      const char c = *p;
      if (IsDigit(c)) {
        ++(seenExponent ? exponentDigits : mantissaDigits);
      } else if (c == '.') {
        if (seenPoint || seenExponent) return Fail(CE_BAD_NUMBER);
        seenPoint = true;
      } else if (c == 'e' || c == 'E') {
        if (seenExponent) return Fail(CE_BAD_NUMBER);
        seenExponent = true;
        if (p[1] == '+' || p[1] == '-') {
          if (n >= NUMBER_BUFFER_SIZE - 2) return Fail(CE_BAD_NUMBER);
          buffer[n++] = c;
          ++p;
          buffer[n++] = *p;
          continue;
        }
      } else {
        break;
      }
      if (n >= NUMBER_BUFFER_SIZE - 1) return Fail(CE_BAD_NUMBER);
      buffer[n++] = c;
    }
    if (mantissaDigits == 0 || (seenExponent && exponentDigits == 0)) return Fail(CE_BAD_NUMBER);
    buffer[n] = '\0';
    // The buffer holds the decimal syntax that ParseDoubleText reads, which converts it with
    // from_chars; only a value out of range takes its way, which tells overflow from underflow.
    double value = 0.0;
    if (!seenPoint && !seenExponent && mantissaDigits <= 15) {
      // A whole number below 10^15 is exact as a double: the value every conversion gives.
      std::int64_t whole = 0;
      for (int i = buffer[0] == '-' ? 1 : 0; i < n; ++i) whole = whole * 10 + (buffer[i] - '0');
      value = static_cast<double>(whole);
      if (buffer[0] == '-') value = -value;
    } else if (const auto [stop, status] = std::from_chars(buffer, buffer + n, value, std::chars_format::general);
               status != std::errc()) {
      ParseDoubleText(buffer, &value);
      if (!std::isfinite(value)) return Fail(CE_BAD_NUMBER);
    }
    number = value;
    pos = p;
    return true;
  }

  // Reads a quoted text at pos (the quote not yet consumed) and writes its token, text and NUL.
  // `unterminated` is the error for a text without its closing quote.
  bool ReadText(Opcode opcode, CompileError unterminated) {
    const char quote = *pos;
    const char* start = pos + 1;
    const char* q = start;
    while (*q != '\0' && *q != quote) ++q;
    if (*q == '\0') return Fail(unterminated);
    const int length = static_cast<int>(q - start);
    std::uint8_t* p = Reserve(2 + length + 1);
    if (p == nullptr) return false;
    WriteCodeWord(p, opcode);
    std::memcpy(p + 2, start, static_cast<std::size_t>(length));
    p[2 + length] = 0;
    pos = q + 1;
    return true;
  }

  // One element of an array constant: a number (optionally negative), PI, TRUE or FALSE as
  // OP_NUMBER, or a text.
  bool ReadArrayElement() {
    const int token = NextToken();
    switch (Masked(token)) {
      case TOKEN_END: return Fail(CE_UNEXPECTED_END);
      case OP_NUMBER: return ReadNumber(false) && EmitNumber(number);
      case OP_NEGATE: return ReadNumber(true) && EmitNumber(number);
      case OP_PI: return EmitNumber(PI_VALUE);
      case OP_TRUE: return EmitNumber(1.0);
      case OP_FALSE: return EmitNumber(0.0);
      case OP_TEXT:
      case OP_TEXT_SQ: return ReadText(Masked(token), CE_UNEXPECTED_END);
      default: return Fail(CE_BAD_NUMBER);
    }
  }

  // The elements of one row up to its "}"; their count in *count.
  bool ReadArrayRow(int* count) {
    *count = 0;
    for (;;) {
      if (!ReadArrayElement()) return false;
      ++*count;
      const int token = NextToken();
      if (token == CharToken(',')) continue;
      if (token == OP_ARRAY_END) return true;
      return Fail(token == TOKEN_END ? CE_UNEXPECTED_END : CE_BAD_NUMBER);
    }
  }

  // An array constant after its "{" (OP_ARRAY already written): {1,2,3} is one row of three
  // columns, {{1,2},{3,4}} two rows of two; every row as long as the first.
  bool ReadArrayConstant() {
    std::uint8_t* header = Reserve(3);
    if (header == nullptr) return false;
    int columns = 0;
    int rows = 0;
    const char* save = pos;
    if (NextToken() == OP_ARRAY) {
      for (;;) {
        int count = 0;
        if (!ReadArrayRow(&count)) return false;
        if (rows == 0) {
          columns = count;
        } else if (count != columns) {
          return Fail(CE_BAD_NUMBER);
        }
        ++rows;
        const int token = NextToken();
        if (token == OP_ARRAY_END) break;
        if (token == TOKEN_END) return Fail(CE_UNEXPECTED_END);
        if (token != CharToken(',')) return Fail(CE_BAD_NUMBER);
        const int next = NextToken();
        if (next == TOKEN_END) return Fail(CE_UNEXPECTED_END);
        if (next != OP_ARRAY) return Fail(CE_BAD_NUMBER);
      }
    } else {
      pos = save;
      if (!ReadArrayRow(&columns)) return false;
      rows = 1;
    }
    if (columns > 255) return Fail(CE_TOO_LONG);
    header[0] = static_cast<std::uint8_t>(columns);
    WriteCodeWord(header + 1, static_cast<std::uint16_t>(rows));
    return true;
  }

  // One name part of an external reference at pos: the characters up to one of `stops` or the
  // end, copied into `name`; the position of the character that ended it, or null (with the
  // error) when the part is empty or longer than MAX_LINK_NAME. `needsBar`: the part must end in
  // "|" (else CE_BAD_RANGE, reported before the length).
  const char* ReadLinkName(char* name, const char* stops, bool needsBar, CompileError badLength) {
    const char* q = pos;
    while (*q != '\0' && std::strchr(stops, *q) == nullptr) ++q;
    if (needsBar && *q != '|') {
      Fail(CE_BAD_RANGE);
      return nullptr;
    }
    const long length = q - pos;
    if (length < 1 || length > MAX_LINK_NAME) {
      Fail(badLength);
      return nullptr;
    }
    std::memcpy(name, pos, static_cast<std::size_t>(length));
    name[length] = '\0';
    return q;
  }

  // An index in brackets at pos ("[" not yet consumed); CE_BAD_RANGE without its "]".
  bool ReadLinkPosition(std::int16_t* value) {
    const char* close = std::strchr(pos + 1, ']');
    if (close == nullptr) return Fail(CE_BAD_RANGE);
    *value = ParseIntText(pos + 1);
    pos = close + 1;
    return true;
  }

  // An external reference server|topic|item[row][column] after its keyword.
  bool ReadExternalRef(int token) {
    char server[MAX_LINK_NAME + 1];
    char topic[MAX_LINK_NAME + 1];
    char item[MAX_LINK_NAME + 1];
    const char* q = ReadLinkName(server, "|", true, CE_LINK_SERVER);
    if (q == nullptr) return false;
    pos = q + 1;
    q = ReadLinkName(topic, "|", true, CE_LINK_TOPIC);
    if (q == nullptr) return false;
    pos = q + 1;
    q = ReadLinkName(item, "|[", false, CE_LINK_ITEM);
    if (q == nullptr) return false;
    pos = *q == '|' ? q + 1 : q;
    std::int16_t itemRow = 1;
    std::int16_t itemColumn = 1;
    if (*pos == '[') {
      if (!ReadLinkPosition(&itemRow)) return false;
      if (*pos == '[' && !ReadLinkPosition(&itemColumn)) return false;
    }
    std::uint8_t* p = Reserve(OP_EXTERNAL_LENGTH);
    if (p == nullptr) return false;
    WriteCodeWord(p, static_cast<std::uint16_t>(token));
    WriteCodeWord(p + 2, 0);
    WriteCodeWord(p + 4, static_cast<std::uint16_t>(itemRow));
    WriteCodeWord(p + 6, static_cast<std::uint16_t>(itemColumn));
    LinkIndex index;
    CompilerState& state = formulaCompiler;
    if (state.linkHooks.findOrAddLink != nullptr) {
      state.linkHooks.findOrAddLink(server, topic, item, &index);
      NoteEnteredLink(index);
    }
    WriteLinkIndex(p + EXTERNAL_LINK_OFFSET, index);
    flags |= FORMULA_VOLATILE;
    return true;
  }

  static void NoteEnteredLink(const LinkIndex& index) {
    CompilerState& state = formulaCompiler;
    for (int i = 0; i < state.enteredLinkCount; ++i) {
      const LinkIndex& seen = state.enteredLinks[i];
      if (seen.server == index.server && seen.topic == index.topic && seen.item == index.item) return;
    }
    if (state.enteredLinkCount < MAX_COMPILE_LINKS) state.enteredLinks[state.enteredLinkCount++] = index;
  }

  // ---- arguments ----

  // Letter a: a range (corners as typed) or an array constant.
  bool ReadRangeArgument() {
    const int token = NextToken();
    if (token == OP_ARRAY) return EmitWord(OP_ARRAY) && ReadArrayConstant();
    if (token != OP_CELL) return Fail(CE_BAD_RANGE);
    std::uint8_t* opcode = Reserve(2);
    if (opcode == nullptr || !EmitCellOperand()) return false;
    const int separator = NextToken();
    Opcode rangeOp;
    if (separator == CharToken(':')) {
      rangeOp = OP_RANGE;
    } else if (separator == OP_RANGE_DOTS) {
      rangeOp = OP_RANGE_DOTS;
    } else {
      return Fail(CE_BAD_RANGE);
    }
    WriteCodeWord(opcode, rangeOp);
    if (NextToken() != OP_CELL) return Fail(CE_BAD_RANGE);
    return EmitCellOperand();
  }

  // Letters c and d: a range with its corners in order, or else any expression.
  bool ReadRangeOrExpression() {
    const char* save = pos;
    if (NextToken() == OP_CELL) {
      const char* afterCell = pos;
      const long firstRow = row;
      const int firstColumn = column;
      const bool firstAbsRow = absRow;
      const bool firstAbsColumn = absColumn;
      const int separator = NextToken();
      if (separator == CharToken(':') || separator == OP_RANGE_DOTS) {
        if (NextToken() != OP_CELL) return Fail(CE_SYNTAX);
        std::uint8_t* p = out;
        if (!EmitWord(separator == OP_RANGE_DOTS ? OP_RANGE_DOTS : OP_RANGE)) return false;
        const long secondRow = row;
        const int secondColumn = column;
        const bool secondAbsRow = absRow;
        const bool secondAbsColumn = absColumn;
        row = firstRow;
        column = firstColumn;
        absRow = firstAbsRow;
        absColumn = firstAbsColumn;
        if (!EmitCellOperand()) return false;
        row = secondRow;
        column = secondColumn;
        absRow = secondAbsRow;
        absColumn = secondAbsColumn;
        if (!EmitCellOperand()) return false;
        NormalizeRangeRef(p + 2);
        return true;
      }
      // An expression that begins with the cell read.
      row = firstRow;
      column = firstColumn;
      absRow = firstAbsRow;
      absColumn = firstAbsColumn;
      pos = afterCell;
      pendingCell = true;
      return ParseExpression();
    }
    pos = save;
    return ParseExpression();
  }

  bool ReadArgument(char letter) {
    switch (letter) {
      case 'a': return ReadRangeArgument();
      case 'b': return NextToken() == OP_CELL ? EmitCell() : Fail(CE_BAD_REF);
      case 'c':
      case 'd': return ReadRangeOrExpression();
      default: return ParseExpression();
    }
  }

  bool EmitMissing(int n) {
    for (int i = 0; i < n; ++i) {
      if (!EmitWord(OP_MISSING)) return false;
    }
    return true;
  }

  // Up to n optional expressions after the fixed ones, then ")"; omitted ones are OP_MISSING.
  bool ReadOptionalArguments(int n) {
    for (;;) {
      SkipWhiteSpace();
      if (*pos == ')') {
        ++pos;
        return EmitMissing(n);
      }
      if (*pos != ',') return Fail(CE_ARG_COUNT);
      ++pos;
      SkipWhiteSpace();
      if (*pos == ')') {
        ++pos;
        return EmitMissing(n);
      }
      if (*pos == ',') {
        if (--n == 0) return Fail(CE_SYNTAX);
        if (!EmitMissing(1)) return false;
        continue;
      }
      --n;
      if (!ParseExpression()) return false;
      if (n == 0) return NextToken() == CharToken(')') ? true : Fail(CE_NO_CLOSE_PAREN);
    }
  }

  // A keyword function with its argument list, its opcode as read and a list's count byte.
  bool ReadFunctionCall(int token, const char* signature) {
    int listCount = -1;
    bool endsInFixedLetter = false;
    for (const char* s = signature; *s != '\0'; ++s) {
      if (*s == 'f') {
        ++s;
        listCount = 1;
        if (!ReadArgument(*s)) return false;
        int next;
        while ((next = NextToken()) == CharToken(',')) {
          ++listCount;
          if (!ReadArgument(*s)) return false;
        }
        if (next != CharToken(')')) return Fail(CE_NO_CLOSE_PAREN);
        endsInFixedLetter = false;
      } else if (IsDigit(*s)) {
        if (!ReadOptionalArguments(*s - '0')) return false;
        endsInFixedLetter = false;
      } else {
        if (!ReadArgument(*s)) return false;
        endsInFixedLetter = true;
        if (s[1] >= 'a' && s[1] <= 'f' && NextToken() != CharToken(',')) return Fail(CE_ARG_COUNT);
      }
    }
    if (endsInFixedLetter && NextToken() != CharToken(')')) return Fail(CE_SYNTAX);
    if (!EmitWord(token)) return false;
    if (listCount >= 0) {
      const Opcode op = Masked(token);
      if ((op == OP_PICK_BY_INDEX || op == OP_SUM_OF_PRODUCTS) && listCount < 2) return Fail(CE_ARG_COUNT);
      if (listCount > 255) return Fail(CE_TOO_LONG);
      if (!EmitByte(listCount)) return false;
    }
    return true;
  }

  // A unit prefix written directly before a conversion whose target takes prefixes; its opcode
  // follows the code of the conversion call.
  bool ReadUnitPrefix(int token) {
    if (IsWhiteSpace(*pos)) return Fail(CE_SYNTAX);
    const char* save = pos;
    if (!IsPrefixableConversion(Masked(NextToken()))) return Fail(CE_SYNTAX);
    pos = save;
    return ParsePrimary() && EmitWord(token);
  }

  // ---- expressions ----

  // Every nesting level (a parenthesis, a unary minus, a function call) writes at least its own
  // 2-byte opcode after its inner code, so a primary nested deeper than MAX_NESTING cannot fit
  // the code: refusing it there keeps the recursion shallow for any length of text.
  bool ParsePrimary() {
    if (depth >= MAX_NESTING) return Fail(CE_TOO_LONG);
    ++depth;
    const bool ok = ParsePrimaryToken();
    --depth;
    return ok;
  }

  bool ParsePrimaryToken() {
    if (pendingCell) {
      pendingCell = false;
      return EmitCell();
    }
    const int token = NextToken();
    if (token >= CHAR_TOKEN) return Fail(CE_SYNTAX);
    const Opcode op = Masked(token);
    switch (op) {
      case TOKEN_END: return Fail(CE_UNEXPECTED_END);
      case OP_NUMBER: return ReadNumber(false) && EmitNumber(number);
      case OP_CELL: return EmitCell();
      case OP_NEGATE:
        ++pos;  // the "-"
        return ParsePrimary() && EmitWord(OP_NEGATE);
      case OP_TEXT:
      case OP_TEXT_SQ: return ReadText(op, CE_UNTERMINATED_TEXT);
      case OP_ARRAY: return EmitWord(OP_ARRAY) && ReadArrayConstant();
      case OP_EXTERNAL: return ReadExternalRef(token);
      default: break;
    }
    if (op >= OP_UNIT_PREFIX && op <= OP_UNIT_PREFIX_LAST) return ReadUnitPrefix(token);
    const char* signature = GetArgumentSignature(op);
    if (signature == nullptr) return Fail(CE_SYNTAX);
    if (signature[0] == '\0') return EmitWord(token);
    return ReadFunctionCall(token, signature);
  }

  // The binary operator at pos and its precedence level, lowest first: comparison (0), additive
  // (1), multiplicative (2), power (3); 0 when none. Its length in *length.
  Opcode PeekOperator(int* level, int* length) const {
    const char c = *pos;
    *length = 1;
    switch (c) {
      case '<':
        *level = 0;
        if (pos[1] == '=' || pos[1] == '>') {
          *length = 2;
          return pos[1] == '=' ? OP_LE : OP_NE;
        }
        return OP_LT;
      case '>':
        *level = 0;
        if (pos[1] == '=') {
          *length = 2;
          return OP_GE;
        }
        return OP_GT;
      case '=': *level = 0; return OP_EQ;
      case '+': *level = 1; return OP_ADD;
      case '-': *level = 1; return OP_SUB;
      case '*': *level = 2; return OP_MUL;
      case '/': *level = 2; return OP_DIV;
      case '^': *level = POWER_LEVEL; return OP_POWER;
      default: return 0;
    }
  }

  // The operators of level `lowest` and above, left-associative within a level: a primary, then
  // each operator with the operand of the levels above it, written after that operand. The
  // operator after a primary is read once, whatever its level.
  bool ParseLevel(int lowest) {
    if (!ParsePrimary()) return false;
    for (;;) {
      SkipWhiteSpace();
      int level = 0, length = 0;
      const Opcode op = PeekOperator(&level, &length);
      if (op == 0 || level < lowest) return true;
      pos += length;
      if (!ParseLevel(level + 1) || !EmitWord(op)) return false;
    }
  }

  // The comparison level: the whole expression of an argument or a formula.
  bool ParseExpression() { return ParseLevel(0); }
};

void DropEnteredLinks() {
  CompilerState& state = formulaCompiler;
  if (state.linkHooks.dropUnreferencedLink != nullptr) {
    for (int i = 0; i < state.enteredLinkCount; ++i) state.linkHooks.dropUnreferencedLink(state.enteredLinks[i]);
  }
  state.enteredLinkCount = 0;
}

}  // namespace

CompileError CompileFormulaCode(const char* text, std::uint8_t* record, int capacity) {
  if (capacity < EMPTY_FORMULA_VALUE_OFFSET + 8) return CE_TOO_LONG;
  formulaCompiler.enteredLinkCount = 0;
  Compilation c;
  c.record = record;
  c.out = record + FORMULA_CODE_START;
  const int codeEnd = capacity - FORMULA_TRAILER_BYTES < MAX_FORMULA_CODE ? capacity - FORMULA_TRAILER_BYTES
                                                                           : MAX_FORMULA_CODE;
  c.codeLimit = record + codeEnd;
  c.pos = text;
  if (c.ParseExpression()) {
    c.SkipWhiteSpace();
    if (*c.pos != '\0') c.Fail(CE_SYNTAX);  // text after a complete expression
  }
  std::uint8_t* end = c.out;
  end[0] = OP_END;
  end[1] = 0;  // resultTag
  WriteCodeDouble(end + 2, 0.0);
  record[0] = c.flags;
  record[1] = static_cast<std::uint8_t>(end - record + 2);
  if (c.error != CE_NONE) DropEnteredLinks();
  formulaCompiler.enteredLinkCount = 0;
  return c.error;
}

CompileError CompileFormula(const char* text, std::uint8_t* record) {
  const CompileError error = CompileFormulaCode(text, record, MAX_FORMULA_RECORD);
  if (error != CE_NONE) ShowCompileError(error);
  return error;
}

int CompileFormulaChecked(const char* text, std::uint8_t* record, int size) {
  if (size < MAX_FORMULA_CODE) return MAX_FORMULA_CODE;
  const CompileError error = CompileFormulaCode(text, record, size < MAX_FORMULA_RECORD ? size : MAX_FORMULA_RECORD);
  if (error != CE_NONE) ShowCompileError(error);
  return error;
}

void DiscardFormulaLinks(const std::uint8_t* record) {
  const CompilerState& state = formulaCompiler;
  if (state.linkHooks.dropUnreferencedLink == nullptr) return;
  for (const std::uint8_t* p = record + FORMULA_CODE_START; *p != 0; p += GetTokenLength(p)) {
    if (ReadOpcode(p) == OP_EXTERNAL) state.linkHooks.dropUnreferencedLink(ReadLinkIndex(p + EXTERNAL_LINK_OFFSET));
  }
}
