// Formula text rendering (formula/formulatext.h).
#include "formula/formulatext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cells.h"
#include "core/helpers.h"
#include "core/table.h"
#include "exchange/ddelinks.h"
#include "formula/keywords.h"
#include "numfmt/intl.h"
#include "platform/kernel/memory.h"

// Walks a formula's postfix code once from left to right and builds the infix text in the caller's
// buffer. At an operand it looks ahead through the following tokens for the names, signs and
// separators that belong in front of it; a function token then only adds its closing parenthesis,
// and an operator token adds nothing. Token text goes through Put, which stops at the buffer's end
// and sets the flag that ends the walk. Position and flag live in one shared state, so a link-name
// hook must not start another rendering. Separators are localized last, over the finished text.
RenderState formulaRender;

// Also drops an installed link-name hook, which a normal rendering leaves in place.
void ResetRenderState() { formulaRender = RenderState{}; }

void SetFormulaLinkNameHook(FormulaLinkNameHook hook) { formulaRender.linkNames = hook; }

namespace {

constexpr std::uint16_t DELETED_WORD = 0xFFFF;
constexpr int KEYWORD_EXTERNAL = 62;

enum class TokenClass { Operand, Closer, Operator };

// The class decides what RenderTokens writes and how PutPrefixPieces counts. Opcodes in neither
// list, such as 171, are Operators; a function misfiled there would lose its ")".
TokenClass ClassOf(Opcode op) {
  if ((op >= 165 && op <= 167) || (op >= 181 && op <= 184) || (op >= 187 && op <= 190) ||
      (op >= 384 && op <= 386) || op == 540 || op == 541 || op > 911)
    return TokenClass::Operand;
  if (op <= 164 || op == 185 || op == 186 || (op >= 387 && op <= 539) || (op >= 542 && op <= 831))
    return TokenClass::Closer;
  return TokenClass::Operator;
}

// 1 - the argument slots of a non-operand token; 0 for opcodes without a signature.
int StackEffect(const std::uint8_t* token) {
  const Opcode op = ReadOpcode(token);
  switch (op) {
    case OP_LE: case OP_GE: case OP_NE: case OP_EQ: case OP_LT: case OP_GT:
    case OP_DIV: case OP_MUL: case OP_ADD: case OP_SUB: case OP_POWER:
      return -1;
    case OP_NEGATE:
      return 0;
    default:
      break;
  }
  if (op >= OP_UNIT_PREFIX && op <= OP_UNIT_PREFIX_LAST) return 0;
  const int slots = CountArgumentSlots(op, IsListOpcode(op) ? token[2] : 0);
  // A three-argument function gives -2: it takes three values and leaves one. An opcode without a
  // signature counts as taking one value and leaving one.
  return slots < 0 ? 0 : 1 - slots;
}

const char* OperatorText(Opcode op) {
  switch (op) {
    case OP_ADD: return "+";
    case OP_SUB: return "-";
    case OP_MUL: return "*";
    case OP_DIV: return "/";
    case OP_POWER: return "^";
    case OP_EQ: return "=";
    case OP_LT: return "<";
    case OP_GT: return ">";
    case OP_LE: return "<=";
    case OP_GE: return ">=";
    case OP_NE: return "<>";
    default: return nullptr;
  }
}

// The keyword text of a token's opcode: 171 "-", operators and non-keywords "".
const char* KeywordTextOf(Opcode op) {
  if (op == OP_NEGATE) return "-";
  // Operator signs go out through SeparatorOf, between the two sides; returning them here too
  // would put them before the left side.
  if (op >= OP_LE && op <= OP_POWER) return "";
  const int k = KeywordIndexOfOpcode(op);
  return k < 0 ? "" : GetFormulaKeyword(k);
}

const char* AtPrefixOf(const std::uint8_t* token) {
  const Opcode op = ReadOpcode(token);
  return (ReadCodeWord(token) & OP_AT_BIT) != 0 && KeywordIndexOfOpcode(op) >= 0 ? "@" : "";
}

// The text between the first and second argument of a token: the sign of a binary operator, a
// comma for a function, nothing when there is no second argument.
const char* SeparatorOf(const std::uint8_t* token) {
  const Opcode op = ReadOpcode(token);
  if (const char* text = OperatorText(op)) return text;
  if (op == OP_NEGATE || (op >= OP_UNIT_PREFIX && op <= OP_UNIT_PREFIX_LAST)) return "";
  const int slots = CountArgumentSlots(op, IsListOpcode(op) ? token[2] : 0);
  return slots >= 2 ? "," : "";
}

void Put(const char* text) {
  RenderState& s = formulaRender;
  while (*text != '\0') {
    // The text is cut at the last character that fits. The flag stays set until the next rendering
    // starts, so a cut text is never reported as complete.
    if (s.output >= s.outputEnd) {
      s.truncated = true;
      return;
    }
    *s.output++ = *text++;
  }
}

// 14 significant digits as FormatDoubleText writes them, without a trailing "."; a value that
// those digits do not give back exactly (0.30000000000000004, -0) is written in the shortest
// form that does, so that compiling the text gives the same code.
void PutNumber(double value) {
  char text[DOUBLE_TEXT_SIZE];
  FormatDoubleText(value, 14, text);
  std::size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '.') text[--length] = '\0';
  double back = 0.0;
  const auto [end, error] = std::from_chars(text, text + length, back, std::chars_format::general);
  // The bytes are compared because == would accept 0 for -0. One third fails the test with 14
  // digits and is rewritten with 16.
  if (std::isfinite(value) &&
      (error != std::errc() || end != text + length || std::memcmp(&back, &value, sizeof value) != 0)) {
    const auto written = std::to_chars(text, text + sizeof text - 1, value);
    *written.ptr = '\0';
  }
  Put(text);
}

void PutQuoted(const std::uint8_t* token) {
  const char quote[2] = {ReadOpcode(token) == OP_TEXT_SQ ? '\'' : '"', '\0'};
  Put(quote);
  Put(reinterpret_cast<const char*>(token + 2));
  Put(quote);
}

void PutCell(const std::uint8_t* operand) {
  char text[12];
  FormatCellOperand(ReadCodeWord(operand), ReadCodeWord(operand + 2), text);
  Put(text);
}

// Gives the slot at `index`, or null when the index is out of range, the block is absent or the
// slot's name is empty.
template <typename T>
T* LockedSlot(const LinkArray& array, int index) {
  if (index < 0 || index >= array.slotCount || array.block == 0) return nullptr;
  auto* base = static_cast<std::uint8_t*>(GlobalLock(array.block));
  if (base == nullptr) return nullptr;
  GlobalUnlock(array.block);  // the block stays where it is while the renderer reads it
  T* slot = reinterpret_cast<T*>(base + static_cast<std::size_t>(index) * array.slotSize);
  return slot->name[0] != '\0' ? slot : nullptr;
}

// The names are set only once server, topic and item have all been found, so a broken link never
// shows a partial name. They point into the link table and are not copies.
void TableLinkNames(const LinkIndex& index, FormulaLinkNames* names) {
  if (tables.currentTable == nullptr) return;
  const LinkServer* server = LockedSlot<LinkServer>(tables.currentTable->ddeLinks, index.server);
  if (server == nullptr) return;
  const LinkTopic* topic = LockedSlot<LinkTopic>(server->topics, index.topic);
  if (topic == nullptr) return;
  const LinkItem* item = LockedSlot<LinkItem>(topic->items, index.item);
  if (item == nullptr) return;
  names->server = server->name;
  names->topic = topic->name;
  names->item = item->name;
}

void PutExternal(const std::uint8_t* token) {
  FormulaLinkNames names;
  const LinkIndex index = ReadLinkIndex(token + EXTERNAL_LINK_OFFSET);
  (formulaRender.linkNames != nullptr ? formulaRender.linkNames : TableLinkNames)(index, &names);
  Put(GetFormulaKeyword(KEYWORD_EXTERNAL));
  char text[3 * LINK_NAME_SIZE + 32];
  // The precisions cap each name so the whole text fits the local buffer. A link that is gone
  // still renders, as "|||[2][3]" after the keyword.
  std::snprintf(text, sizeof text, "%.39s|%.39s|%.39s|[%u][%u]", names.server, names.topic, names.item,
                static_cast<unsigned>(ReadCodeWord(token + 4)), static_cast<unsigned>(ReadCodeWord(token + 6)));
  Put(text);
}

void PutArray(const std::uint8_t* token) {
  const int columns = token[2];
  const int rows = ReadCodeWord(token + 3);
  const std::uint8_t* element = token + OP_ARRAY_HEADER_LENGTH;
  // Only several rows get an outer pair of braces: one row gives {1,2}, two rows give
  // {{1,2},{3,4}}.
  if (rows != 1) Put("{");
  for (int r = 0; r < rows; ++r) {
    if (r > 0) Put(",");
    Put("{");
    for (int c = 0; c < columns; ++c) {
      if (c > 0) Put(",");
      if (ReadOpcode(element) == OP_NUMBER) {
        PutNumber(ReadCodeDouble(element + 2));
      } else {
        PutQuoted(element);
      }
      element += GetTokenLength(element);
    }
    if (rows != 1) Put("}");
  }
  Put("}");
}

void PutOperand(const std::uint8_t* token) {
  const Opcode op = ReadOpcode(token);
  switch (op) {
    case OP_NUMBER: PutNumber(ReadCodeDouble(token + 2)); return;
    case OP_CELL: PutCell(token + 2); return;
    case OP_RANGE:
    case OP_RANGE_DOTS:
      PutCell(token + 2);
      Put(op == OP_RANGE ? ":" : "..");
      PutCell(token + 6);
      return;
    case OP_TEXT:
    case OP_TEXT_SQ: PutQuoted(token); return;
    case OP_EXTERNAL: PutExternal(token); return;
    case OP_ARRAY: PutArray(token); return;
    case OP_MISSING:
    // Nothing is written for the operand itself, but its prefix pieces already were, which is how
    // an omitted middle argument keeps its comma.
    case OP_CONTROL_D: return;
    default:
      Put(AtPrefixOf(token));
      Put(KeywordTextOf(op));
      return;
  }
}

// The pieces that open before the operand at `token`, written outermost first.
void PutPrefixPieces(const std::uint8_t* token) {
  // At most one piece per following token: a code of 238 bytes has at most 119 tokens, and each
  // keyword piece comes with its "@" piece.
  constexpr int MAX_PIECES = 2 * (MAX_FORMULA_CODE_BYTES / 2) + 2;
  const char* pieces[MAX_PIECES];
  int count = 0;
  int s = 0;
  for (const std::uint8_t* t = token + GetTokenLength(token); *t != 0 && s >= 0 && count + 2 <= MAX_PIECES;
       t += GetTokenLength(t)) {
    const Opcode op = ReadOpcode(t);
    // s counts the values stacked above the one this operand begins. For F(A1,B1,C1), F brings s
    // to 0 seen from A1 (first argument, so the name), to -1 from B1 (the separator) and to -2
    // from C1 (a comma). Below 0 the scan ends, because enclosing functions opened before an
    // earlier operand.
    s += ClassOf(op) == TokenClass::Operand ? 1 : StackEffect(t);
    if (s == 0) {
      // Pieces are collected innermost first and written in reverse, so the "@" is stored after
      // its keyword to come out before it.
      pieces[count++] = KeywordTextOf(op);
      pieces[count++] = AtPrefixOf(t);
    } else if (s == -1) {
      pieces[count++] = SeparatorOf(t);
    } else if (s < -1) {
      pieces[count++] = ",";
    }
  }
  while (count > 0) Put(pieces[--count]);
}

void RenderTokens() {
  RenderState& s = formulaRender;
  while (*s.code != 0 && !s.truncated) {
    const Opcode op = ReadOpcode(s.code);
    const TokenClass kind = ClassOf(op);
    if (kind == TokenClass::Operand) {
      PutPrefixPieces(s.code);
      PutOperand(s.code);
    } else if (kind == TokenClass::Closer) {
      while (s.output > s.outputStart && s.output[-1] == ',') --s.output;
      // A text argument that ends in a comma keeps it, since its closing quote is the last
      // character written.
      Put(")");
    }
    // Operators arrive here with nothing to write: their sign already went out before the
    // right-hand operand, or before the only one for a negation.
    s.code += GetTokenLength(s.code);
  }
}

}  // namespace

int RenderFormulaCode(const std::uint8_t* code, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  RenderState& s = formulaRender;
  // The fields are set one by one, not by a fresh RenderState, so that the installed link-name
  // hook survives.
  s.code = code;
  s.outputStart = buffer;
  s.output = buffer;
  s.outputEnd = buffer + size - 1;
  s.truncated = false;
  RenderTokens();
  *s.output = '\0';
  return s.truncated ? 0 : 1;
}

int RenderFormulaSource(std::int16_t column, std::int16_t row, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  buffer[0] = '\0';
  const BYTE* block = GetValueBlock(column, row);
  if (block == nullptr || block[0] != VALUE_FORMULA || size < 2) return 0;
  buffer[0] = '=';
  // Localizing must wait until the walk is done, because the walk recognizes omitted trailing
  // arguments by a literal ",".
  const int result = RenderFormulaCode(block + 1 + FORMULA_CODE_START, buffer + 1, size - 1);
  LocalizeFormulaText(buffer);
  return result;
}

void LocalizeFormulaText(char* buffer) {
  const char list = intl.settings.listSep;
  const char decimal = intl.settings.decimalSep;
  char quote = 0;
  // One pass looks at each character once, so exchanged separators do not collide: with ";" and
  // "," the text 1.5,2 becomes 1,5;2.
  for (char* p = buffer; *p != '\0'; ++p) {
    if (quote != 0) {
      if (*p == quote) quote = 0;
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == ',') {
      *p = list;
    } else if (*p == '.') {
      *p = decimal;
    }
  }
}

int FormatColumnLetters(int column, char* text) {
  int n = 0;
  if (column > 702) {
    text[n++] = static_cast<char>('A' + (column - 703) / 676);
    // The remainder is moved into 27..702 so that the next step always gives a second letter: 703
    // becomes A and 27, then A and 1, hence "AAA".
    column = (column - 703) % 676 + 27;
  }
  if (column > 26) {
    text[n++] = static_cast<char>('A' + (column - 27) / 26);
    column = (column - 27) % 26 + 1;
  }
  text[n++] = static_cast<char>('A' + (column - 1));
  text[n] = '\0';
  return n;
}

int FormatCellOperand(std::uint16_t rowWord, std::uint16_t columnWord, char* text) {
  // This test comes before the flag bits are read, or 0xFFFF would pass for an absolute reference
  // to 32767.
  if (rowWord == DELETED_WORD || columnWord == DELETED_WORD) {
    std::memcpy(text, "?????", 6);
    return 5;
  }
  int n = 0;
  // The top bit marks an absolute part and the low 15 bits hold the number: row word 0x8005 with
  // column word 3 gives "C$5".
  if ((columnWord & 0x8000) != 0) text[n++] = '$';
  int column = columnWord & 0x7FFF;
  if (column < 1) column = 1;
  // The largest three-letter column, "ZZZ". With both "$" signs, a five-digit row and the NUL, the
  // text takes at most 11 bytes.
  if (column > 18278) column = 18278;
  n += FormatColumnLetters(column, text + n);
  if ((rowWord & 0x8000) != 0) text[n++] = '$';
  n += std::snprintf(text + n, 7, "%u", static_cast<unsigned>(rowWord & 0x7FFF));
  return n;
}
