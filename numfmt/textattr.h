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
//                                    the renderer's (core/mapping.h); n: 1..5 digits,
//          sub[script]   [":" n]     below 65536, subtracted (sup) or added (sub), 16-bit wrap
// The writer emits only codes of this grammar, and reading what it writes onto its base gives back
// the written record (SameAttributes): it uses "/r" before the bits when a bit of the base is to be
// cleared, a relative "/sup:n" or "/sub:n" for the script offset, a signed "/sp:", "/s:0" for size
// 0, and the "#" form for colours that have no name.
#pragma once

#include <cstdint>

#include "core/textattrs.h"
#include "platform/types.h"

inline constexpr int ATTRIBUTE_STACK_DEPTH = 5;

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
