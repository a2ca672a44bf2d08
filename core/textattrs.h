// Text attributes of characters and runs: the TextAttributes record that cell formats, faces,
// styles and format codes share, its 27-byte form in files, the FontRun list of a text's fonts,
// and the table of font callbacks a table gives the number formats. The attribute codes of format
// codes that change a record ("[/b/c:red]") are the number formats' (numfmt/textattr.h).
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr BYTE STYLE_BOLD = 1;
inline constexpr BYTE STYLE_ITALIC = 2;
inline constexpr BYTE STYLE_UNDERLINE = 4;
inline constexpr BYTE STYLE_STRIKEOUT = 8;

inline constexpr COLORREF MIXED_COLOUR = 0x0F000000;  // no colour in attributes
inline constexpr int TEXT_ATTRIBUTES_SIZE = 27;       // bytes of a record in files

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
