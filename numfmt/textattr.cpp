// Attribute codes of format codes: reading onto the attribute stack, conditions, writing back, and
// the colours of the language.
#include "numfmt/textattr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "numfmt/numfmtInt.h"
#include "core/mapping.h"  // pixelHeight of the output target
#include "platform/user/text.h"

// Reads bracketed attribute codes from the format text at the interpreter's shared code position,
// decides conditional ones against a value, and turns a record back into a bracket.
// ApplyAttributeCode is the way in for rendering: it goes through ReadCondition and
// ParseAttributeCodes to ReadOneCode, which changes the caller's record, or only checks syntax
// when the record is null. IsAttributeCode looks at a plain pointer instead and moves nothing.
// WriteAttributeCodes mirrors the reader, expressing a record as the difference from a base. The
// stack is separate storage that neither reader nor writer touches; callers push and pop records
// themselves.
AttributeState attributes;

namespace {

struct ColourName {
  const char* read;
  const char* written;
};
// The position in this table is the colour index, so its order must match the first eight rows of
// COLOUR_RGB and the numbers in INDEX_OF_BITS.
const ColourName COLOUR_NAMES[8] = {
    {"black", "BLACK"}, {"white", "WHITE"},   {"red", "RED"},         {"green", "GREEN"},
    {"blue", "BLUE"},   {"yellow", "YELLOW"}, {"magenda", "MAGENDA"}, {"cyan", "CYAN"},
};
const BYTE COLOUR_RGB[16][3] = {
    {0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
    {255, 0, 255}, {0, 255, 255},   {192, 0, 0},   {0, 192, 0},   {0, 0, 192},   {192, 192, 0},
    {192, 0, 192}, {0, 192, 192},   {192, 192, 192}, {128, 128, 128},
};

// The cast to unsigned char keeps bytes above 127 from reaching the conversion as negative values.
char Upper(char c) { return static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks() {
  while (CodeAt() == ' ') ++interp.codePosition;
}

// The letters of `word` (lower case) at the position, any case; advances over them when present.
bool TakeWord(const char* word) {
  // The position moves only after the whole word has matched, so a caller can try another word at
  // the same place. The end of the text differs from any letter and stops the comparison.
  int n = 0;
  while (word[n] != '\0') {
    if (Upper(CodeAt(n)) != Upper(word[n])) return false;
    ++n;
  }
  interp.codePosition += n;
  return true;
}

// strchr also finds the terminating NUL of `set`, so without the first test the end of the code
// would count as a member.
bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// A code name: the short letters, and when they are not followed by one of `enders`, the rest of
// the long form. Advances over what it read.
bool TakeCodeName(const char* shortForm, const char* rest, const char* enders) {
  // For "/b]" the "b" is followed by an ender and is complete; for "/bold" the "o" is not an
  // ender, so "old" must follow. On failure the position goes back, which lets ReadOneCode try the
  // next name. What follows a long form is not checked here: ParseAttributeCodes or TakeValueColon
  // refuses "/boldx" or "/sizes".
  const int start = interp.codePosition;
  if (!TakeWord(shortForm)) return false;
  if (IsOneOf(CodeAt(), enders)) return true;
  if (TakeWord(rest)) return true;
  interp.codePosition = start;
  return false;
}

// Blanks, ":", blanks before a value.
bool TakeValueColon() {
  SkipBlanks();
  if (CodeAt() != ':') return false;
  ++interp.codePosition;
  SkipBlanks();
  return true;
}

// Up to `maxDigits` decimal digits (at least one) of a value not above `limit`.
bool ReadNumber(int maxDigits, long limit, long* value) {
  long n = 0;
  int digits = 0;
  while (IsDigit(CodeAt())) {
    // Leading zeros count as digits, so "0012" fails with a maximum of 3. Stopping here also
    // bounds `n` before it is multiplied again. On failure the position stays where reading
    // stopped.
    if (digits == maxDigits) return false;
    n = n * 10 + (CodeAt() - '0');
    ++digits;
    ++interp.codePosition;
  }
  if (digits == 0 || n > limit) return false;
  *value = n;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char u = Upper(c);
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

bool ReadColour(COLORREF* colour) {
  const char c = CodeAt();
  if (c == '#') {
    ++interp.codePosition;
    // The digits form the COLORREF itself, with red in the low byte: "#FF" gives 0x0000FF, which
    // is red, and blue needs "#FF0000".
    DWORD value = 0;
    int digits = 0;
    while (HexValue(CodeAt()) >= 0) {
      if (digits == 8) return false;
      value = (value << 4) | static_cast<DWORD>(HexValue(CodeAt()));
      ++digits;
      ++interp.codePosition;
    }
    if (digits == 0) return false;
    *colour = value;
    return true;
  }
  if (IsDigit(c)) {
    long n = 0;
    // Numbers in the language start at 1 while indexes start at 0: "3" becomes index 2, red.
    if (!ReadNumber(3, 255, &n) || n < 1 || n > 8) return false;
    *colour = ColorIndexToRgb(static_cast<int>(n - 1));
    return true;
  }
  for (int i = 0; i < 8; ++i) {
    // "black" and "blue" share their first letters; a failed TakeWord leaves the position alone,
    // so the loop can go on to the later name.
    if (Upper(c) == Upper(COLOUR_NAMES[i].read[0]) && TakeWord(COLOUR_NAMES[i].read)) {
      *colour = ColorIndexToRgb(i);
      return true;
    }
  }
  return false;
}

bool ReadFaceName(TextAttributes* target) {
  const int start = interp.codePosition;
  // Blanks inside and after the name belong to it; those before it were already skipped by
  // TakeValueColon.
  int end = start;
  while (interp.codeText[end] != '\0' && interp.codeText[end] != '/' && interp.codeText[end] != ']') ++end;
  const int length = end - start;
  if (length <= 0 || length >= 255) return false;
  // With a null target the name is still measured and passed over, so the branch of a conditional
  // that does not apply is read to its end.
  if (target != nullptr) {
    char name[256];
    std::memcpy(name, interp.codeText + start, static_cast<std::size_t>(length));
    name[length] = '\0';
    const FontCallbackTable* callbacks = interp.currentFontCallbacks;
    const std::int16_t index =
        callbacks != nullptr && callbacks->faceNameToFaceIndex != nullptr ? callbacks->faceNameToFaceIndex(name) : 0;
    target->faceIndex = static_cast<BYTE>(index);
  }
  interp.codePosition = end;
  return true;
}

// "/sup" or "/sub" after its name: an optional ":" and n.
bool ReadScript(TextAttributes* target, bool superscript) {
  const int start = interp.codePosition;
  SkipBlanks();
  // -1 marks a code without a number, which is different from an explicit 0: "/sup:0" leaves the
  // offset as it is, while "/sup" replaces it.
  long n = -1;
  if (CodeAt() == ':') {
    ++interp.codePosition;
    SkipBlanks();
    if (!ReadNumber(5, 65535, &n)) return false;
  } else {
    interp.codePosition = start;
  }
  if (target == nullptr) return true;
  const int size = target->pointSize;
  long offset;
  if (n < 0) {
    // With size 12 and pixelHeight 3, "/sup" gives -36 / 2 = -18 and "/sub" gives 108 / 10 = 10.
    // The size is the one in force at this point, so "/s:20/sup" and "/sup/s:20" can differ.
    const long pixelHeight = mapping.pixelHeight;
    offset = superscript ? -(static_cast<long>(size) * pixelHeight) / 2 : (pixelHeight * 3 * size) / 10;
  } else {
    // A given number moves the offset already in the record, so repeated codes add up:
    // "/sub:3/sub:4" moves it by 7.
    offset = superscript ? target->scriptOffset - n : target->scriptOffset + n;
  }
  // Only the low 16 bits are kept: 32767 with "/sub:1" becomes -32768. WriteAttributeCodes relies
  // on this range when it writes a difference.
  target->scriptOffset = static_cast<std::int16_t>(static_cast<std::uint16_t>(offset & 0xFFFF));
  target->scriptSize = static_cast<std::int16_t>(size / 2);
  return true;
}

// One code after its "/".
bool ReadOneCode(TextAttributes* target) {
  // A name is complete only before a character that can follow that kind of code: flags end at a
  // blank or the next code, valued codes need a colon, and script codes allow both because their
  // number is optional.
  const char* const flagEnders = " /]";
  const char* const valueEnders = " :";
  const char* const scriptEnders = " /:]";
  BYTE bit = 0;
  if (TakeCodeName("sup", "erscript", scriptEnders)) return ReadScript(target, true);
  if (TakeCodeName("sub", "script", scriptEnders)) return ReadScript(target, false);
  if (TakeCodeName("sp", "acing", valueEnders)) {
    if (!TakeValueColon()) return false;
    const bool negative = CodeAt() == '-';
    if (negative) ++interp.codePosition;
    long n = 0;
    // The limit is one higher for negative numbers because a 16-bit value reaches -32768 but only
    // 32767.
    if (!ReadNumber(5, negative ? 32768 : 32767, &n)) return false;
    if (target != nullptr) target->charSpacing = static_cast<std::int16_t>(negative ? -n : n);
    return true;
  }
  if (TakeCodeName("st", "rike", flagEnders)) {
    bit = STYLE_STRIKEOUT;
  } else if (TakeCodeName("s", "ize", valueEnders)) {
    if (!TakeValueColon()) return false;
    long n = 0;
    if (!ReadNumber(3, 255, &n)) return false;
    if (target != nullptr) target->pointSize = static_cast<BYTE>(n);
    return true;
  } else if (TakeCodeName("b", "old", flagEnders)) {
    bit = STYLE_BOLD;
  } else if (TakeCodeName("i", "talic", flagEnders)) {
    bit = STYLE_ITALIC;
  } else if (TakeCodeName("u", "nderline", flagEnders)) {
    bit = STYLE_UNDERLINE;
  } else if (TakeCodeName("r", "egular", flagEnders) || TakeCodeName("d", "efault", flagEnders)) {
    // Clears whatever was set before it, including by the same bracket: "[/b/r]" ends plain,
    // "[/r/b]" ends bold.
    if (target != nullptr) target->styleBits = 0;
    return true;
  } else if (TakeCodeName("c", "olor", valueEnders)) {
    if (!TakeValueColon()) return false;
    COLORREF colour = 0;
    if (!ReadColour(&colour)) return false;
    if (target != nullptr) target->colour = colour;
    return true;
  } else if (TakeCodeName("f", "ont", valueEnders)) {
    if (!TakeValueColon()) return false;
    return ReadFaceName(target);
  } else {
    return false;
  }
  if (target != nullptr) target->styleBits = static_cast<BYTE>(target->styleBits | bit);
  return true;
}

// The outline of a bracket at p: "[", blanks, "/", up to "]". The index after the "]", or -1.
int BracketEnd(const char* p, int i) {
  if (p[i] != '[') return -1;
  ++i;
  while (p[i] == ' ') ++i;
  // A condition such as "[>0]" has no slash here and gives -1, which is how it is told apart from
  // an attribute bracket. For "[/b]" starting at 0 the result is 4.
  if (p[i] != '/') return -1;
  while (p[i] != '\0' && p[i] != ']') ++i;
  return p[i] == ']' ? i + 1 : -1;
}

int SkipBlanksAt(const char* p, int i) {
  while (p[i] == ' ') ++i;
  return i;
}

// A piece of a bracket being written.
struct BracketWriter {
  char* buffer;
  int size;
  int length = 0;
  bool failed = false;
  // Appends the piece when it and the closing "]" still fit.
  void Put(const char* piece) {
    if (failed) return;
    const int n = static_cast<int>(std::strlen(piece));
    // The extra 1 reserves room for the closing "]". With size 4, "[" and "/b" fit (1 + 2 + 1 = 4)
    // and the bracket fills the buffer exactly.
    if (length + n + 1 > size) {
      // Once set, later pieces are dropped even if they are short enough, so a bracket never
      // continues after a gap.
      failed = true;
      return;
    }
    std::memcpy(buffer + length, piece, static_cast<std::size_t>(n));
    length += n;
  }
  void PutNumber(const char* prefix, long n) {
    char text[24];
    char digits[16];
    int k = 0;
    const bool negative = n < 0;
    unsigned long u = negative ? static_cast<unsigned long>(-n) : static_cast<unsigned long>(n);
    // Digits come out lowest first and are copied back in reverse: 120 is stored as "021". The
    // loop runs at least once, so 0 gives "0", as "/s:0" needs.
    do {
      digits[k++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    int t = 0;
    for (const char* q = prefix; *q != '\0';) text[t++] = *q++;
    if (negative) text[t++] = '-';
    while (k > 0) text[t++] = digits[--k];
    text[t] = '\0';
    Put(text);
  }
};

}  // namespace

COLORREF ColorIndexToRgb(int index) {
  if (index < 0 || index > 15) index = 1;
  const BYTE* c = COLOUR_RGB[index];
  return static_cast<COLORREF>(c[0]) | (static_cast<COLORREF>(c[1]) << 8) | (static_cast<COLORREF>(c[2]) << 16);
}

int RgbToColorIndex(COLORREF rgb) {
  int bits = 0;
  for (int i = 0; i < 3; ++i) {
    // Bit i is set when component i is high: red and green high give bits 3, which maps to 5,
    // yellow. Darker shades fall on the same index as the full colour, so the result does not
    // prove an exact match.
    const unsigned component = (rgb >> (8 * i)) & 0xFF;
    if (component == 127) return 8;
    if (component >= 128) bits |= 1 << i;
  }
  // bits: 1 red, 2 green, 4 blue
  static const int INDEX_OF_BITS[8] = {0, 2, 3, 5, 4, 6, 7, 1};
  return INDEX_OF_BITS[bits];
}

int SameAttributes(const TextAttributes* a, const TextAttributes* b) {
  return a->faceIndex == b->faceIndex && a->pointSize == b->pointSize && a->colour == b->colour &&
                 a->styleBits == b->styleBits && a->scriptOffset == b->scriptOffset &&
                 a->charSpacing == b->charSpacing
             ? 1
             : 0;
}

void ResetAttributeState() { attributes = AttributeState{}; }

// Only the depth changes; the old records stay in their slots until they are pushed over.
void ResetAttributeStack() { attributes.depth = 0; }

int PushAttributes(const TextAttributes* record) {
  // A null record is refused, so PushAttributes(TopAttributes()) duplicates the top group and
  // simply returns 0 on an empty stack.
  if (record == nullptr || attributes.depth >= ATTRIBUTE_STACK_DEPTH) return 0;
  attributes.stack[attributes.depth++] = *record;
  return 1;
}

TextAttributes* PopAttributes() {
  if (attributes.depth == 0) return nullptr;
  return &attributes.stack[--attributes.depth];
}

TextAttributes* TopAttributes() { return attributes.depth == 0 ? nullptr : &attributes.stack[attributes.depth - 1]; }

int IsAttributeCode(const char* p) {
  if (p == nullptr) return 0;
  if (p[0] == '[') return BracketEnd(p, 0) >= 0 ? 1 : 0;
  if (p[0] != '(') return 0;
  // Follows the shape "([>0][/b];[/i])": any first bracket, two attribute brackets with ";"
  // between them, then ")". Neither the condition nor the codes are checked, so ApplyAttributeCode
  // can still refuse text accepted here.
  int i = SkipBlanksAt(p, 1);
  if (p[i] != '[') return 0;
  while (p[i] != '\0' && p[i] != ']') ++i;
  if (p[i] != ']') return 0;
  i = SkipBlanksAt(p, i + 1);
  i = BracketEnd(p, i);
  if (i < 0) return 0;
  i = SkipBlanksAt(p, i);
  if (p[i] != ';') return 0;
  i = BracketEnd(p, SkipBlanksAt(p, i + 1));
  if (i < 0) return 0;
  i = SkipBlanksAt(p, i);
  return p[i] == ')' ? 1 : 0;
}

int ParseAttributeCodes(TextAttributes* target) {
  if (CodeAt() != '[') return 0;
  ++interp.codePosition;
  bool any = false;
  for (;;) {
    SkipBlanks();
    const char c = CodeAt();
    // `any` makes the empty bracket "[]" malformed.
    if (c == ']' && any) {
      ++interp.codePosition;
      return 1;
    }
    if (c != '/') return 0;
    ++interp.codePosition;
    // Codes take effect as they are read, so after a 0 the target may already hold the earlier
    // ones: "[/b/x]" leaves bold set.
    if (!ReadOneCode(target)) return 0;
    any = true;
  }
}

int ReadCondition(double value, bool* holds) {
  if (CodeAt() != '[') return 0;
  ++interp.codePosition;
  SkipBlanks();
  enum { LT, LE, EQ, GT, GE, NE } op;
  const char c = CodeAt();
  const char next = c != '\0' ? CodeAt(1) : '\0';  // never past the end of the code
  // The two-character operators are tested first; otherwise "<=" would be taken as "<" and the "="
  // left in front of the number.
  if (c == '<' && next == '=') {
    op = LE;
  } else if (c == '<' && next == '>') {
    op = NE;
  } else if (c == '>' && next == '=') {
    op = GE;
  } else if (c == '<') {
    op = LT;
  } else if (c == '>') {
    op = GT;
  } else if (c == '=') {
    op = EQ;
  } else {
    return 0;
  }
  interp.codePosition += (op == LE || op == NE || op == GE) ? 2 : 1;
  SkipBlanks();
  char text[256];
  int n = 0;
  const auto take = [&text, &n]() {
    // Leaves the last place of `text` for the terminator.
    if (n >= 255) return false;
    text[n++] = CodeAt();
    ++interp.codePosition;
    return true;
  };
  if (CodeAt() == '+' || CodeAt() == '-') {
    if (!take()) return 0;
  }
  bool digits = false;
  while (IsDigit(CodeAt()) || CodeAt() == '.') {
    digits = digits || IsDigit(CodeAt());
    if (!take()) return 0;
  }
  if (!digits) return 0;
  if (CodeAt() == 'E' || CodeAt() == 'e') {
    if (!take()) return 0;
    if (CodeAt() == '\0' || !take()) return 0;
    if (!IsDigit(CodeAt())) return 0;
    while (IsDigit(CodeAt())) {
      if (!take()) return 0;
    }
  }
  text[n] = '\0';
  char* end = nullptr;
  const double limit = std::strtod(text, &end);
  // The scan above accepts several dots, so "1.2.3" is caught here, where strtod stops before the
  // end. A limit that overflows to infinity is refused too.
  if (end != text + n || !std::isfinite(limit)) return 0;
  SkipBlanks();
  if (CodeAt() != ']') return 0;
  ++interp.codePosition;
  switch (op) {
    case LT: *holds = value < limit; break;
    case LE: *holds = value <= limit; break;
    case EQ: *holds = value == limit; break;
    case GT: *holds = value > limit; break;
    case GE: *holds = value >= limit; break;
    case NE: *holds = value != limit; break;
  }
  return 1;
}

int ApplyAttributeCode(double value, TextAttributes* target) {
  if (CodeAt() == '[') {
    if (ParseAttributeCodes(target) == 0) return 0;
    interp.attributesUsed = true;
    return 1;
  }
  if (CodeAt() != '(') return 0;
  ++interp.codePosition;
  SkipBlanks();
  bool holds = false;
  if (ReadCondition(value, &holds) == 0) return 0;
  SkipBlanks();
  // Exactly one of the two brackets gets the target and the other is parsed with null, so both
  // must be well formed whichever applies. For value 5, "([>0][/b];[/i])" sets bold and only
  // checks the italic bracket.
  if (ParseAttributeCodes(holds ? target : nullptr) == 0) return 0;
  SkipBlanks();
  if (CodeAt() != ';') return 0;
  ++interp.codePosition;
  SkipBlanks();
  if (ParseAttributeCodes(holds ? nullptr : target) == 0) return 0;
  SkipBlanks();
  if (CodeAt() != ')') return 0;
  ++interp.codePosition;
  interp.attributesUsed = true;
  return 1;
}

int WriteAttributeCodes(const TextAttributes* r, const TextAttributes* b, const FontCallbackTable* callbacks,
                        char* buffer, int size) {
  // From here at least one compared field differs, and each has its own branch below, so the
  // result is never the "[]" that ParseAttributeCodes refuses.
  if (SameAttributes(r, b)) return 0;
  BracketWriter out{buffer, size};
  out.Put("[");
  if (r->faceIndex != b->faceIndex) {
    char name[256] = {};
    if (callbacks == nullptr || callbacks->faceIndexToName == nullptr) return -1;
    callbacks->faceIndexToName(r->faceIndex, name);
    name[255] = '\0';
    // A name that the reader would cut or refuse cannot be written.
    if (name[0] == '\0' || name[0] == ' ' || std::strpbrk(name, "/]") != nullptr) return -1;
    out.Put("/f:");
    out.Put(name);
  }
  if (r->pointSize != b->pointSize) out.PutNumber("/s:", r->pointSize);
  if (r->colour != b->colour) {
    const int index = RgbToColorIndex(r->colour);
    // The colour is turned back from its index to see whether the name is exact. 0x0000C0 maps to
    // index 2, but that is 0x0000FF, so it is written "/c:#000000C0". Index 8 has no name and also
    // takes the hex form.
    if (index < 8 && ColorIndexToRgb(index) == r->colour) {
      out.Put("/c:");
      out.Put(COLOUR_NAMES[index].written);
    } else {
      static const char HEX[] = "0123456789ABCDEF";
      char full[13] = "/c:#";
      for (int i = 0; i < 8; ++i) full[4 + i] = HEX[(r->colour >> (28 - 4 * i)) & 0xF];
      full[12] = '\0';
      out.Put(full);
    }
  }
  if (r->styleBits != b->styleBits) {
    // Codes can only add bits or clear them all. From bold and italic to bold, italic must go, so
    // "/r/b" is written; from bold to both, "/b/i" is enough, and repeating the bold does no harm.
    const bool clear = (b->styleBits & ~r->styleBits) != 0;
    const int low = r->styleBits & 0x0F;
    // Bits above the four have no code: what reading gives must be the record's own bits.
    if ((clear ? low : (b->styleBits | low)) != r->styleBits) return -1;
    if (clear) out.Put("/r");
    if (r->styleBits & STYLE_BOLD) out.Put("/b");
    if (r->styleBits & STYLE_ITALIC) out.Put("/i");
    if (r->styleBits & STYLE_UNDERLINE) out.Put("/u");
    if (r->styleBits & STYLE_STRIKEOUT) out.Put("/st");
  }
  if (r->scriptOffset != b->scriptOffset) {
    // Two 16-bit offsets differ by at most 65535, the largest number ReadScript accepts. From 0 to
    // -6 the difference is -6, written "/sup:6". Coming after the size, the code makes the reader
    // derive scriptSize from the new pointSize.
    const long delta = static_cast<long>(r->scriptOffset) - b->scriptOffset;
    if (delta > 0) {
      out.PutNumber("/sub:", delta);
    } else {
      out.PutNumber("/sup:", -delta);
    }
  }
  if (r->charSpacing != b->charSpacing) out.PutNumber("/sp:", r->charSpacing);
  // On -1 the buffer may already hold the start of a bracket, so callers must go by the result and
  // not by the contents.
  if (out.failed || out.length + 1 > size) return -1;
  buffer[out.length++] = ']';
  return out.length;
}
