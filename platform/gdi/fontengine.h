// The font engine of the GDI stand-in: faces from fontconfig, realised fonts from FreeType.
//
// A device offers a list of faces (ListFaces): on the display the raster face "System", then the
// TrueType stand-ins "Arial", "Courier New" and "Times New Roman", then every scalable family that
// fontconfig lists; on a printer its device faces first, then the same TrueType faces. A
// realised font (RealizeFont) is one face at one pixel size on one kind of device, with its
// metrics, advances and glyph images in device pixels; realisations are cached by everything
// that decides them, and a file is opened once per realisation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

QMX_PLATFORM_API_BEGIN
struct FaceEntry {
  std::string name;    // the face name GDI shows (EnumFonts, GetTextFace)
  std::string family;  // the fontconfig family that draws it
  bool bold = false;   // the face is bold in itself (System)
  BYTE pitchAndFamily = 0;
  int fontType = TRUETYPE_FONTTYPE;
  std::vector<int> emHeights;  // raster faces: the em heights it has, device pixels; empty: scalable
};

// What of a device decides which faces and sizes exist.
struct FontDevice {
  int logPixelsX = 96;
  int logPixelsY = 96;
  const std::vector<PrinterFace>* printerFaces = nullptr;  // null: the display
};

struct GlyphImage {
  bool made = false;
  int left = 0;  // from the pen position to the image's left edge
  int top = 0;   // from the baseline up to the image's top edge
  int width = 0, height = 0;
  std::vector<std::uint8_t> coverage;  // width x height, 0 to 255
};

struct RealizedFont {
  FaceEntry face;
  int emHeight = 0;      // pixels per em
  TEXTMETRIC metrics{};  // device pixels
  bool underline = false;
  bool strikeOut = false;
  int underlineTop = 0, underlineHeight = 1;  // below the baseline (positive down), pixels
  int strikeTop = 0, strikeHeight = 1;        // strike-out line, from the baseline (negative up)

  // The advance of a Windows-1252 character, device pixels.
  int Advance(BYTE character);
  const GlyphImage& Glyph(BYTE character);

  struct Impl;
  std::shared_ptr<Impl> impl;
  std::array<int, 256> advances{};  // -1 until measured
  std::array<GlyphImage, 256> glyphs{};
};

// The font file that draws a realised font, for devices that embed it (the PDF printer).
struct FontFile {
  std::string path;
  int index = 0;
  bool syntheticBold = false;    // drawn emboldened: the file has no bold style
  bool syntheticItalic = false;  // drawn slanted: the file has no italic style
};
// False for a fixed-metric font (no file).
bool FontFileOf(const RealizedFont& font, FontFile* out);

std::vector<FaceEntry> ListFaces(const FontDevice& device);
// The entry of the face of that name (without regard to case) on the device, through the
// substitutes (Helvetica, Times, Courier, MS Sans Serif, MS Serif); null when the device has none.
const FaceEntry* FindFace(const std::vector<FaceEntry>& faces, const char* name);
// The font for `font` with its height already in device pixels (the sign as lfHeight's). Null only
// when no font file can be opened at all.
std::shared_ptr<RealizedFont> RealizeFont(const LOGFONT& font, int deviceHeight, const FontDevice& device);
// The Unicode code point of a Windows-1252 byte (the five undefined bytes map to themselves).
std::uint32_t UnicodeOfAnsi(BYTE character);
// Equal names without regard to ASCII letter case (face and driver names).
bool SameNameNoCase(const char* a, const char* b);
// Forgets the realised fonts (fontconfig's and FreeType's own state stays).
void ResetFontEngineForTests();

QMX_PLATFORM_API_END
