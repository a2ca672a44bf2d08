// FreeType and fontconfig behind the GDI's fonts.
#include "platform/gdi/fontengine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H

// Turns a logical font request into a font that can be measured and drawn. RealizeFont picks a
// face from ListFaces through FindFace, has fontconfig name its file through FindFile, opens it
// with FreeType, sizes it and lets FillMetrics derive the text metrics. Advances and glyph images
// are then made one character at a time on first use and kept in the font. The global engine holds
// the FreeType library, the family list and two caches, one by request and one by finished
// realisation, so EnsureEngine has to succeed before either library is used. In fixed-metric mode
// MakeFixedMetricFont replaces the file lookup, and a null FT_Face marks such fonts from then on.
struct RealizedFont::Impl {
  FT_Face face = nullptr;  // null for a fixed-metric font
  std::string file;        // the font file and the face's index in it
  int index = 0;
  // Set when the style was asked for but the matched file lacks it. Advance and Glyph then
  // embolden each loaded glyph themselves.
  bool syntheticBold = false;
  // Slanting needs no work per glyph: RealizeFont sets a shear on the face once, and FreeType
  // applies it to each glyph it loads.
  bool syntheticItalic = false;
  bool bold = false;  // fixed-metric fonts
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
  }
};

namespace {

// Caches share ownership of their fonts with the callers, so clearing them leaves a font that is
// still held elsewhere usable.
struct Engine {
  FT_Library library = nullptr;
  bool fontconfigReady = false;
  bool familiesListed = false;
  std::vector<FaceEntry> families;  // fontconfig's scalable families, by name
  // Realisations by face name, file, pixel size, style and device resolution.
  std::map<std::tuple<std::string, std::string, int, int, int, int, int>, std::shared_ptr<RealizedFont>> realized;
  // The same by request (RequestKey), so that a repeated request needs no matching at all.
  std::map<std::string, std::shared_ptr<RealizedFont>> requests;
  // Not part of either cache key, so a change of this flag has to empty both maps, or fonts of the
  // other kind would still be returned.
  bool fixedMetric = false;  // SetFixedMetricFontsForTests
};

Engine engine;

// Starts each library at most once with success; a failed start is tried again on the next call. A
// false result means that no font can be realised, fixed-metric ones included, since RealizeFont
// asks here first.
bool EnsureEngine() {
  if (engine.library == nullptr && FT_Init_FreeType(&engine.library) != 0) {
    engine.library = nullptr;
    return false;
  }
  if (!engine.fontconfigReady) {
    engine.fontconfigReady = FcInit() == FcTrue;
    // fontconfig keeps its configuration until FcFini; give it back at exit.
    if (engine.fontconfigReady) std::atexit(FcFini);
  }
  return engine.fontconfigReady;
}

// A fixed or character-cell spacing decides alone. Otherwise the name is the only hint:
// "Liberation Serif" gives roman, while a name holding both "Sans" and "Serif" counts as swiss.
BYTE GuessPitchAndFamily(const std::string& family, int spacing) {
  if (spacing == FC_MONO || spacing == FC_CHARCELL) return static_cast<BYTE>(FIXED_PITCH | FF_MODERN);
  const bool serif = family.find("Serif") != std::string::npos && family.find("Sans") == std::string::npos;
  return static_cast<BYTE>(VARIABLE_PITCH | (serif ? FF_ROMAN : FF_SWISS));
}

// Lists the families once and returns the same vector afterwards. If the engine cannot start, the
// flag stays false and the empty list is returned, so a later call tries again.
const std::vector<FaceEntry>& FontconfigFamilies() {
  if (engine.familiesListed || !EnsureEngine()) return engine.families;
  engine.familiesListed = true;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      // Index 0 takes the first family name only; further names of the same font, such as
      // translated ones, are ignored.
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
      std::string name(reinterpret_cast<const char*>(family));
      // A face name has to fit lfFaceName with its NUL, so 31 characters is the longest name that
      // could be requested.
      if (name.empty() || name.size() >= LF_FACESIZE) continue;
      // The default stands when the font states no spacing, because a failed FcPatternGetInteger
      // leaves the variable alone.
      int spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
      // fontconfig reports a family once for each distinct spacing, so the same name can come up
      // again. One monospaced report is enough to turn the whole entry into fixed pitch, whichever
      // report came first.
      auto same = std::find_if(engine.families.begin(), engine.families.end(),
                               [&](const FaceEntry& e) { return e.name == name; });
      if (same != engine.families.end()) {
        if (spacing == FC_MONO) same->pitchAndFamily = GuessPitchAndFamily(name, spacing);
        continue;
      }
      FaceEntry entry;
      entry.name = name;
      entry.family = name;
      entry.pitchAndFamily = GuessPitchAndFamily(name, spacing);
      entry.fontType = TRUETYPE_FONTTYPE;
      engine.families.push_back(entry);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // The order in which fontconfig lists fonts is not defined; sorting makes the enumeration order
  // stable.
  std::sort(engine.families.begin(), engine.families.end(),
            [](const FaceEntry& a, const FaceEntry& b) { return a.name < b.name; });
  return engine.families;
}

// The common faces and the families that stand in for them, metric for metric.
struct StandIn {
  const char* name;
  const char* family;
  BYTE pitchAndFamily;
};
constexpr StandIn kStandIns[] = {
    {"Arial", "Liberation Sans", VARIABLE_PITCH | FF_SWISS},
    {"Courier New", "Liberation Mono", FIXED_PITCH | FF_MODERN},
    {"Times New Roman", "Liberation Serif", VARIABLE_PITCH | FF_ROMAN},
};

// Names that realise as another face (not enumerated).
struct Substitute {
  const char* name;
  const char* face;
};
// FindFace follows one step only, so the right-hand name has to be a face that ListFaces adds
// itself, not another substitute.
constexpr Substitute kSubstitutes[] = {
    {"Helvetica", "Arial"},         {"Helv", "Arial"},     {"MS Sans Serif", "Arial"},
    {"Times", "Times New Roman"},   {"Tms Rmn", "Times New Roman"}, {"MS Serif", "Times New Roman"},
    {"Courier", "Courier New"},
};

// The display's System font: a 16-pixel cell.
constexpr int kSystemEmHeight = 14;

// Reads one value of the OS/2 table, in font design units except for the weight class. 0 stands
// for a missing table, which FreeType also signals with version 0xFFFF, and callers treat 0 as
// "not stated".
FT_Long TableValue(FT_Face face, int which) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 == nullptr || os2->version == 0xFFFF) return 0;
  switch (which) {
    case 0: return os2->xAvgCharWidth;
    case 1: return os2->usWeightClass;
    case 2: return os2->yStrikeoutPosition;
    default: return os2->yStrikeoutSize;
  }
}

// Rounds FreeType's 26.6 fixed-point values to the nearest pixel: 100 (1.56 pixels) gives (100 +
// 32) >> 6 = 2, and 95 (1.48 pixels) gives 1.
int Pixels(FT_Pos value26_6) { return static_cast<int>((value26_6 + 32) >> 6); }

// The file of the family in the style; false when fontconfig has no font of that family.
bool FindFile(const std::string& family, bool bold, bool italic, std::string* file, int* index, bool* isBold,
              bool* isItalic) {
  if (!EnsureEngine()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitution steps have to come before FcFontMatch, which expects a pattern completed by
  // the configuration and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  bool found = false;
  FcChar8* matchedFamily = nullptr;
  FcChar8* path = nullptr;
  // FcFontMatch returns its closest font even when the family is not installed, so the result
  // counts only if its family name is the one asked for. The output parameters are written only in
  // that case.
  if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
      SameNameNoCase(family.c_str(), reinterpret_cast<const char*>(matchedFamily)) &&
      FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
    found = true;
    *file = reinterpret_cast<const char*>(path);
    *index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, index);
    // Bold and italic report what the file really offers, which may be less than was asked; the
    // caller makes up the difference synthetically. Demibold already counts as bold.
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    *isBold = weight >= FC_WEIGHT_DEMIBOLD;
    *isItalic = slant != FC_SLANT_ROMAN;
  }
  // The path and family strings belong to the match, so they must be copied before it is
  // destroyed.
  FcPatternDestroy(match);
  return found;
}

// Everything of a request that decides its realisation, as bytes.
std::string RequestKey(const LOGFONT& font, int deviceHeight, const FontDevice& device) {
  // Works on a copy whose name is zeroed after its end. Leftover bytes behind the NUL would
  // otherwise give equal requests different keys.
  LOGFONT copy = font;
  const std::size_t length = strnlen(copy.lfFaceName, LF_FACESIZE);
  std::memset(copy.lfFaceName + length, 0, LF_FACESIZE - length);
  std::string key(reinterpret_cast<const char*>(&copy), sizeof copy);
  key += std::to_string(deviceHeight) + "/" + std::to_string(device.logPixelsX) + "/" +
         std::to_string(device.logPixelsY);
  // The printer's face list goes into the key because the same name can resolve to different faces
  // on printers of equal resolution.
  if (device.printerFaces != nullptr) {
    for (const PrinterFace& face : *device.printerFaces) {
      key += std::string("|") + face.name + "," + face.family + "," + std::to_string(face.pitchAndFamily);
      for (int size : face.pointSizes) key += "," + std::to_string(size);
    }
  }
  return key;
}

const FaceEntry& FallbackFace(const std::vector<FaceEntry>& faces, BYTE pitchAndFamily) {
  const char* name = "Arial";
  if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) {
    name = "Courier New";
  } else if ((pitchAndFamily & 0xF0) == FF_ROMAN) {
    name = "Times New Roman";
  }
  const FaceEntry* face = FindFace(faces, name);
  return face != nullptr ? *face : faces.front();
}

// Needs the face already set to its pixel size, and font.impl, font.face, font.emHeight and the
// advances filled with -1, because it reads the scaled metrics and may call Advance.
void FillMetrics(RealizedFont& font, const LOGFONT& logFont, const FontDevice& device, bool italic) {
  FT_Face face = font.impl->face;
  const FT_Size_Metrics& size = face->size->metrics;
  TEXTMETRIC& tm = font.metrics;
  tm = TEXTMETRIC{};
  const int ascent = Pixels(size.ascender);
  // FreeType gives the descender as a negative distance below the baseline, while tmDescent is
  // positive.
  const int descent = -Pixels(size.descender);
  tm.tmAscent = static_cast<std::int16_t>(ascent);
  tm.tmDescent = static_cast<std::int16_t>(descent);
  tm.tmHeight = static_cast<std::int16_t>(ascent + descent);
  // Internal leading is the part of the cell beyond the em: ascent 15 and descent 4 with an em of
  // 16 give 3. Fonts whose cell is smaller than the em get 0.
  tm.tmInternalLeading = static_cast<std::int16_t>(std::max(0, ascent + descent - font.emHeight));
  tm.tmExternalLeading = static_cast<std::int16_t>(std::max(0, Pixels(size.height) - (ascent + descent)));
  FT_Long average = TableValue(face, 0);
  // The table's average is in design units, so x_scale brings it to 26.6 pixels first. Without a
  // usable average the advance of 'x' serves instead.
  tm.tmAveCharWidth = static_cast<std::int16_t>(average > 0 ? Pixels(FT_MulFix(average, size.x_scale))
                                                            : font.Advance('x'));
  tm.tmMaxCharWidth = static_cast<std::int16_t>(Pixels(FT_MulFix(face->max_advance_width, size.x_scale)));
  FT_Long weight = TableValue(face, 1);
  // The file's own weight class describes the unemboldened outlines, so a synthetic bold has to
  // override it.
  if (font.impl->syntheticBold) weight = FW_BOLD;
  tm.tmWeight = static_cast<std::int16_t>(weight > 0 ? weight : (font.face.bold ? FW_BOLD : FW_NORMAL));
  tm.tmItalic = italic ? 1 : 0;
  tm.tmUnderlined = logFont.lfUnderline != 0 ? 1 : 0;
  tm.tmStruckOut = logFont.lfStrikeOut != 0 ? 1 : 0;
  tm.tmFirstChar = 0x1E;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  BYTE pitch = static_cast<BYTE>(font.face.pitchAndFamily & 0xF0);
  if ((font.face.pitchAndFamily & 0x03) != FIXED_PITCH) pitch |= TMPF_FIXED_PITCH;  // set means variable
  if (font.face.fontType & TRUETYPE_FONTTYPE) pitch |= TMPF_TRUETYPE | TMPF_VECTOR;
  if (font.face.fontType & DEVICE_FONTTYPE) pitch |= TMPF_DEVICE;
  tm.tmPitchAndFamily = pitch;
  tm.tmCharSet = ANSI_CHARSET;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = static_cast<std::int16_t>(device.logPixelsX);
  tm.tmDigitizedAspectY = static_cast<std::int16_t>(device.logPixelsY);

  const int thickness = std::max(1, Pixels(FT_MulFix(face->underline_thickness, size.y_scale)));
  font.underlineHeight = thickness;
  // Offsets count downwards from the baseline. FreeType's position is the middle of the line and
  // negative below the baseline, so half the thickness is taken off to reach its top edge:
  // position -4 and thickness 3 give 4 - 1 = 3.
  font.underlineTop = std::max(1, -Pixels(FT_MulFix(face->underline_position, size.y_scale)) - thickness / 2);
  font.strikeHeight = std::max(1, Pixels(FT_MulFix(TableValue(face, 3), size.y_scale)));
  const FT_Long strike = TableValue(face, 2);
  // Negative means above the baseline; a font that states no strikeout position gets a third of
  // its ascent.
  font.strikeTop = strike > 0 ? -Pixels(FT_MulFix(strike, size.y_scale)) : -(ascent / 3);
}

// The em of a request in pixels for a face: a raster face's nearest size, else the height asked
// for (cell heights of fixed-metric fonts count 4/5 as em), else 12 points.
int FixedEm(const FaceEntry& face, int deviceHeight, const FontDevice& device) {
  if (!face.emHeights.empty()) {
    const int wanted = deviceHeight < 0 ? -deviceHeight : deviceHeight;
    int em = -1;
    for (int height : face.emHeights) {
      if (height <= wanted && height > em) em = height;
    }
    return em >= 0 ? em : *std::min_element(face.emHeights.begin(), face.emHeights.end());
  }
  if (deviceHeight < 0) return -deviceHeight;
  if (deviceHeight > 0) return std::max(1, deviceHeight * 4 / 5);
  return MulDiv(12, device.logPixelsY, 72);
}

std::shared_ptr<RealizedFont> MakeFixedMetricFont(const FaceEntry& face, const LOGFONT& logFont, int deviceHeight,
                                                  const FontDevice& device, bool bold, bool italic) {
  auto font = std::make_shared<RealizedFont>();
  font->face = face;
  font->emHeight = std::clamp(FixedEm(face, deviceHeight, device), 1, 4096);
  font->underline = logFont.lfUnderline != 0;
  font->strikeOut = logFont.lfStrikeOut != 0;
  font->impl = std::make_shared<RealizedFont::Impl>();
  font->impl->bold = bold;
  // Advance takes any value of 0 or more as already measured, so this fill and the bold flag have
  // to precede the call for 'x' below.
  font->advances.fill(-1);
  const int em = font->emHeight;
  TEXTMETRIC& tm = font->metrics;
  tm.tmAscent = static_cast<std::int16_t>(em);
  tm.tmDescent = static_cast<std::int16_t>(em / 4);
  tm.tmHeight = static_cast<std::int16_t>(em + em / 4);
  tm.tmInternalLeading = static_cast<std::int16_t>(em / 4);
  tm.tmAveCharWidth = static_cast<std::int16_t>(font->Advance('x'));
  tm.tmMaxCharWidth = tm.tmAveCharWidth;
  tm.tmWeight = static_cast<std::int16_t>(bold ? FW_BOLD : FW_NORMAL);
  tm.tmItalic = italic ? 1 : 0;
  tm.tmUnderlined = font->underline ? 1 : 0;
  tm.tmStruckOut = font->strikeOut ? 1 : 0;
  tm.tmFirstChar = 0x1E;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  BYTE pitch = static_cast<BYTE>(face.pitchAndFamily & 0xF0);
  if ((face.pitchAndFamily & 0x03) != FIXED_PITCH) pitch |= TMPF_FIXED_PITCH;
  if (face.fontType & TRUETYPE_FONTTYPE) pitch |= TMPF_TRUETYPE | TMPF_VECTOR;
  if (face.fontType & DEVICE_FONTTYPE) pitch |= TMPF_DEVICE;
  tm.tmPitchAndFamily = pitch;
  tm.tmDigitizedAspectX = static_cast<std::int16_t>(device.logPixelsX);
  tm.tmDigitizedAspectY = static_cast<std::int16_t>(device.logPixelsY);
  font->underlineTop = 1;
  font->underlineHeight = 1;
  font->strikeTop = -(em / 3);
  font->strikeHeight = 1;
  return font;
}

}  // namespace

// Folds only the letters a to z; other bytes, accented Windows-1252 letters included, must match
// exactly. Neither pointer may be null.
bool SameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    auto ca = static_cast<unsigned char>(*a);
    auto cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// Windows-1252 differs from the first 256 Unicode code points only in 0x80 to 0x9F, so just those
// go through the table: 0x80 gives 0x20AC, the euro sign. Bytes without an assigned character,
// such as 0x81, map to themselves.
std::uint32_t UnicodeOfAnsi(BYTE character) {
  static constexpr std::uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (character >= 0x80 && character < 0xA0) return kHigh[character - 0x80];
  return character;
}

// The order carries meaning: FindFace returns the first match, and RealizeFont takes the front
// entry as a printer's default face. Device faces therefore have to come first.
std::vector<FaceEntry> ListFaces(const FontDevice& device) {
  std::vector<FaceEntry> faces;
  if (device.printerFaces != nullptr) {
    for (const PrinterFace& printerFace : *device.printerFaces) {
      FaceEntry entry;
      entry.name = printerFace.name;
      entry.family = printerFace.family;
      entry.pitchAndFamily = printerFace.pitchAndFamily;
      entry.fontType = DEVICE_FONTTYPE | (printerFace.pointSizes.empty() ? 0 : RASTER_FONTTYPE);
      // Point sizes become pixels at the device's resolution: 10 points at 300 per inch give 42.
      for (int points : printerFace.pointSizes) entry.emHeights.push_back(MulDiv(points, device.logPixelsY, 72));
      faces.push_back(entry);
    }
  } else {
    FaceEntry system;
    system.name = "System";
    system.family = "Liberation Sans";
    system.bold = true;
    system.pitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    system.fontType = RASTER_FONTTYPE;
    system.emHeights = {kSystemEmHeight};
    faces.push_back(system);
  }
  for (const StandIn& standIn : kStandIns) {
    FaceEntry entry;
    entry.name = standIn.name;
    entry.family = standIn.family;
    entry.pitchAndFamily = standIn.pitchAndFamily;
    faces.push_back(entry);
  }
  if (engine.fixedMetric) return faces;
  for (const FaceEntry& family : FontconfigFamilies()) {
    // FindFace also resolves substitutes, so an installed family called "Helvetica" is left out
    // and that name keeps leading to Arial.
    if (FindFace(faces, family.name.c_str()) == nullptr) faces.push_back(family);
  }
  return faces;
}

// Tries every real name before any substitute, so a printer's own "Courier" wins over the
// substitution by Courier New. The result points into the vector passed in and is valid only as
// long as that vector is unchanged.
const FaceEntry* FindFace(const std::vector<FaceEntry>& faces, const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  for (const FaceEntry& face : faces) {
    if (SameNameNoCase(face.name.c_str(), name)) return &face;
  }
  for (const Substitute& substitute : kSubstitutes) {
    if (SameNameNoCase(substitute.name, name)) {
      for (const FaceEntry& face : faces) {
        if (SameNameNoCase(face.name.c_str(), substitute.face)) return &face;
      }
    }
  }
  return nullptr;
}

// Returns null when the libraries cannot start or no usable font file is found; failures are not
// cached, so the next request tries again.
std::shared_ptr<RealizedFont> RealizeFont(const LOGFONT& logFont, int deviceHeight, const FontDevice& device) {
  if (!EnsureEngine()) return nullptr;
  const std::string requestKey = RequestKey(logFont, deviceHeight, device);
  if (auto known = engine.requests.find(requestKey); known != engine.requests.end()) return known->second;
  const std::vector<FaceEntry> faces = ListFaces(device);
  // One byte longer than the field, so the name ends in a NUL even when lfFaceName fills all 32
  // bytes.
  char name[LF_FACESIZE + 1] = {};
  std::memcpy(name, logFont.lfFaceName, LF_FACESIZE);
  const FaceEntry* found = FindFace(faces, name);
  // A face the device lacks: a printer's default device font (its first device face), else a
  // face of the same pitch and family.
  const bool printerDefault = found == nullptr && device.printerFaces != nullptr && !device.printerFaces->empty();
  const FaceEntry face =
      found != nullptr ? *found : printerDefault ? faces.front() : FallbackFace(faces, logFont.lfPitchAndFamily);
  // A face that is bold by nature, such as System, stays bold whatever weight is asked for.
  const bool wantBold = face.bold || logFont.lfWeight >= 600;
  const bool wantItalic = logFont.lfItalic != 0;
  if (engine.fixedMetric) {
    auto font = MakeFixedMetricFont(face, logFont, deviceHeight, device, wantBold, wantItalic);
    engine.requests[requestKey] = font;
    return font;
  }

  std::string file;
  int index = 0;
  bool isBold = false;
  bool isItalic = false;
  // The second lookup covers a family that is not installed: Liberation Sans supplies the glyphs
  // while the face keeps its own name.
  if (!FindFile(face.family, wantBold, wantItalic, &file, &index, &isBold, &isItalic) &&
      !FindFile("Liberation Sans", wantBold, wantItalic, &file, &index, &isBold, &isItalic)) {
    return nullptr;
  }

  auto impl = std::make_shared<RealizedFont::Impl>();
  impl->file = file;
  impl->index = index;
  // On failure the pointer is reset to null, so the destructor of Impl does not close a face that
  // was never opened.
  if (FT_New_Face(engine.library, file.c_str(), index, &impl->face) != 0) {
    impl->face = nullptr;
    return nullptr;
  }
  FT_Face ftFace = impl->face;
  // The em height in pixels.
  int em = 0;
  if (!face.emHeights.empty()) {
    // A raster face has its sizes only: the largest not above the request, else the smallest.
    const int wanted = deviceHeight < 0 ? -deviceHeight : deviceHeight;
    em = -1;
    for (int height : face.emHeights) {
      if (height <= wanted && height > em) em = height;
    }
    if (em < 0) em = *std::min_element(face.emHeights.begin(), face.emHeights.end());
  } else if (deviceHeight < 0) {
    em = -deviceHeight;
  } else if (deviceHeight > 0) {
    // The descender is negative, so subtracting it adds up the full cell. With 1000 units per em,
    // ascender 900 and descender -300 the cell is 1200, and a requested height of 24 gives (24000
    // + 600) / 1200 = 20. The wider type keeps the product from overflowing.
    const long long cell = static_cast<long long>(ftFace->ascender) - ftFace->descender;
    em = cell > 0 ? static_cast<int>((static_cast<long long>(deviceHeight) * ftFace->units_per_EM + cell / 2) / cell)
                  : deviceHeight;
  } else {
    em = MulDiv(12, device.logPixelsY, 72);
  }
  // An em of 0 would be no usable size, and the upper limit bounds what goes into the 16-bit
  // metrics.
  em = std::clamp(em, 1, 4096);

  // Different requests can end in the same realisation, for example a cell height and an em height
  // that give equal pixels. The em of a cell height depends on the file's metrics, so the face has
  // to be opened before this lookup; on a hit the newly opened one is closed again with impl.
  const auto key = std::make_tuple(face.name, file, em,
                                   (wantBold ? 1 : 0) | (wantItalic ? 2 : 0) | (logFont.lfUnderline ? 4 : 0) |
                                       (logFont.lfStrikeOut ? 8 : 0),
                                   device.logPixelsX, device.logPixelsY, index);
  auto cached = engine.realized.find(key);
  if (cached != engine.realized.end()) {
    engine.requests[requestKey] = cached->second;
    return cached->second;
  }

  // A width of 0 means the same as the height. This has to precede FillMetrics, which reads the
  // scaled size.
  if (FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(em)) != 0) return nullptr;
  impl->syntheticBold = wantBold && !isBold;
  impl->syntheticItalic = wantItalic && !isItalic;
  if (wantItalic && !isItalic) {
    // The shear leaves advances alone, since a horizontal advance has no y part: a point 10 pixels
    // up moves 2 pixels right.
    FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
    FT_Set_Transform(ftFace, &shear, nullptr);
  }
  auto font = std::make_shared<RealizedFont>();
  font->face = face;
  font->emHeight = em;
  font->underline = logFont.lfUnderline != 0;
  font->strikeOut = logFont.lfStrikeOut != 0;
  font->impl = impl;
  font->advances.fill(-1);
  FillMetrics(*font, logFont, device, wantItalic);
  engine.realized[key] = font;
  engine.requests[requestKey] = font;
  return font;
}

// Gives false and leaves `out` untouched for a fixed-metric font, which has no file behind it.
bool FontFileOf(const RealizedFont& font, FontFile* out) {
  if (font.impl == nullptr || font.impl->face == nullptr) return false;
  out->path = font.impl->file;
  out->index = font.impl->index;
  out->syntheticBold = font.impl->syntheticBold;
  out->syntheticItalic = font.impl->syntheticItalic;
  return true;
}

int RealizedFont::Advance(BYTE character) {
  int& advance = advances[character];
  if (advance >= 0) return advance;
  // Stored before loading, so a character that cannot be loaded keeps width 0 and is not tried
  // again.
  advance = 0;
  FT_Face ftFace = impl->face;
  if (ftFace == nullptr) return advance = (emHeight + 1) / 2 + (impl->bold ? 1 : 0);
  if (FT_Load_Char(ftFace, UnicodeOfAnsi(character), FT_LOAD_DEFAULT) == 0) {
    // Emboldening widens the advance too, so it has to happen here just as in Glyph, or text would
    // be spaced for the thinner shapes.
    if (impl->syntheticBold) FT_GlyphSlot_Embolden(ftFace->glyph);
    advance = Pixels(ftFace->glyph->advance.x);
  }
  return advance;
}

// The returned reference is to the font's own cache entry. `made` is set before any work, so a
// glyph that fails to load or render stays an empty image and is not retried.
const GlyphImage& RealizedFont::Glyph(BYTE character) {
  GlyphImage& image = glyphs[character];
  if (image.made) return image;
  image.made = true;
  FT_Face ftFace = impl->face;
  if (ftFace == nullptr) {
    if (character == ' ') return image;
    image.left = 0;
    // For a regular font with an em of 10 the advance is 5, so the box is 4 wide and 5 high and
    // starts 5 pixels above the baseline.
    image.top = emHeight / 2;
    image.width = std::max(0, Advance(character) - 1);
    image.height = emHeight / 2;
    image.coverage.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);
    return image;
  }
  if (FT_Load_Char(ftFace, UnicodeOfAnsi(character), FT_LOAD_DEFAULT) != 0) return image;
  if (impl->syntheticBold) FT_GlyphSlot_Embolden(ftFace->glyph);
  if (FT_Render_Glyph(ftFace->glyph, FT_RENDER_MODE_NORMAL) != 0) return image;
  const FT_Bitmap& bitmap = ftFace->glyph->bitmap;
  image.left = ftFace->glyph->bitmap_left;
  image.top = ftFace->glyph->bitmap_top;
  image.width = static_cast<int>(bitmap.width);
  image.height = static_cast<int>(bitmap.rows);
  image.coverage.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
  for (int row = 0; row < image.height; ++row) {
    // The pitch is the byte distance between rows and may exceed the width because of padding, so
    // rows are copied singly into the tightly packed coverage.
    const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    for (int column = 0; column < image.width; ++column) {
      std::uint8_t value = 0;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        value = source[column];
      } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Monochrome bitmaps hold eight pixels a byte, the leftmost in the highest bit: column 10
        // is byte 1, mask 0x20. Any other pixel mode leaves the coverage at 0.
        value = (source[column / 8] & (0x80 >> (column % 8))) != 0 ? 255 : 0;
      }
      image.coverage[static_cast<std::size_t>(row * image.width + column)] = value;
    }
  }
  return image;
}

void SetFixedMetricFontsForTests(bool on) {
  engine.fixedMetric = on;
  ResetFontEngineForTests();
}

// Drops the realisations only; the libraries and the family list stay, so fonts installed later in
// the run are still not listed.
void ResetFontEngineForTests() {
  engine.realized.clear();
  engine.requests.clear();
}
