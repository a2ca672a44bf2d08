// Rich-text attributes of format codes: the TextAttributes record of a character or run, the
// attribute codes that change it inside a format code ("[/b/c:red]", "([>0][/b];[/i])"), the
// five-level stack that keeps changes local to a group, the colour numbers and names of the
// language, and the writer that turns a record back into a bracket.
//
// Attribute bracket grammar (letters in any case; blanks may stand between codes):
//   "[" { "/" code } "]"
//   code:  b[old] i[talic] u[nderline] st[rike] r[egular] d[efault]      style bits
//          c[olor] ":" colour        colour name (black white red green blue yellow magenda cyan),
//                                    1..8, or "#" and 1..8 hex digits (the ColourValue itself)
//          f[ont] ":" face name      up to the next "/" or "]"
//          s[ize] ":" n              n: 1..3 digits below 256
//          sp[acing] ":" [-]n        n: 1..5 digits, -32768..32767
//          sup[erscript] [":" n]     without n: offset -(size * pixelHeight) / 2, pixelHeight being
//                                    the renderer's (render/mapping.h); n: 1..5 digits,
//          sub[script]   [":" n]     below 65536, subtracted (sup) or added (sub), 16-bit wrap
// The writer emits only codes of this grammar, and reading what it writes onto its base gives back
// the written record (SameAttributes): it uses "/r" before the bits when a bit of the base is to be
// cleared, a relative "/sup:n" or "/sub:n" for the script offset, a signed "/sp:", "/s:0" for size
// 0, and the "#" form for colours that have no name.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr BYTE STYLE_BOLD = 1;
inline constexpr BYTE STYLE_ITALIC = 2;
inline constexpr BYTE STYLE_UNDERLINE = 4;
inline constexpr BYTE STYLE_STRIKEOUT = 8;

inline constexpr COLORREF MIXED_COLOUR = 0x0F000000;  // no colour in attributes
inline constexpr int TEXT_ATTRIBUTES_SIZE = 27;       // bytes of a record in files
inline constexpr int ATTRIBUTE_STACK_DEPTH = 5;

// The attributes of a character or run. In files 27 bytes, little-endian:
//   offset size field
//   0      1    faceIndex      index into the table's face table; 0 the default face
//   1      1    pointSize
//   2      4    colour         ColourValue, red in the lowest byte; MIXED_COLOUR = no colour
//   6      1    styleBits      STYLE_...
//   7      2    scriptOffset   > 0 subscript (down), < 0 superscript (up)
//   9      2    scriptSize     size used while scriptOffset is not 0
//   11     2    charSpacing
//   13     14   reserved       copied, never interpreted
struct TextAttributes {
  BYTE faceIndex;
  BYTE pointSize;
  COLORREF colour;
  BYTE styleBits;
  std::int16_t scriptOffset;
  std::int16_t scriptSize;
  std::int16_t charSpacing;
  BYTE reserved[14];
};

void WriteTextAttributes(const TextAttributes& attributes, BYTE* bytes);  // 27 bytes
void ReadTextAttributes(const BYTE* bytes, TextAttributes* attributes);

// One run of a text's fonts: `runLength` characters from `firstChar` (255 = to the end).
struct FontRun {
  FontRun* prevRun;
  FontRun* nextRun;
  TextAttributes attributes;
  BYTE firstChar;
  BYTE runLength;
};

// The font services a table gives the number formats (every table the same table of callbacks, the
// last entry the module's default attributes).
struct FontCallbackTable {
  std::int16_t (*faceNameToFaceIndex)(const char* faceName);       // FACENAMETOFACEINDEX
  std::int16_t (*faceIndexToName)(std::int16_t index, char* name);  // FACEINDEXTONAME (28 bytes)
  FontRun* (*makeAttribList)(FontRun* runs, std::int16_t count);    // MAKEATTRIBLIST
  std::int16_t (*drawStringInWindow)(HWND window, const char* text, FontRun* runs);  // DRAWSTRINGINWINDOW
  const TextAttributes* defaultAttributes;
};

// ColorIndex: 0 black, 1 white, 2 red, 3 green, 4 blue, 5 yellow, 6 magenta, 7 cyan, 8..15 the
// darker ones and two greys. Any other index gives white.
COLORREF ColorIndexToRgb(int index);
// 0..7 by the high (>= 128) and low (< 127) components; 8 when a component is 127 exactly.
int RgbToColorIndex(COLORREF rgb);

// Same face, size, colour, style bits, script offset and spacing (scriptSize and reserved aside).
int SameAttributes(const TextAttributes* a, const TextAttributes* b);

struct AttributeState {
  TextAttributes stack[ATTRIBUTE_STACK_DEPTH];  // the interpreter's groups; Push/Pop only
  int depth = 0;
};
extern AttributeState attributes;
void ResetAttributeState();  // tests only

void ResetAttributeStack();
// 1, copying the record to the new top; 0 when the stack is full or the pointer null.
int PushAttributes(const TextAttributes* record);
// The record just removed (readable until the next push), null when empty.
TextAttributes* PopAttributes();
TextAttributes* TopAttributes();

// 1 when an attribute bracket or a conditional attribute starts at `p` (syntax of the outline only).
int IsAttributeCode(const char* p);

// Read at the interpreter's code position (see formatcode.h), advancing it. ApplyAttributeCode
// reads a bracket or a conditional attribute onto `target`, evaluating the condition on `value`,
// and marks the rendering as using attributes; ParseAttributeCodes reads one bracket (a null
// target only checks its syntax). 1, or 0 when malformed (the position then stands where reading
// stopped).
int ApplyAttributeCode(double value, TextAttributes* target);
int ParseAttributeCodes(TextAttributes* target);

// Writes one bracket that turns `base` into `record` (not NUL-terminated); the characters written,
// 0 when they are the same attributes, -1 when the bracket does not fit in `size` characters or
// cannot be written (a face without a usable name).
int WriteAttributeCodes(const TextAttributes* record, const TextAttributes* base, const FontCallbackTable* callbacks,
                        char* buffer, int size);
