// Fonts: the stand-in faces measure as the faces they stand in for, metrics are FreeType's at the
// realised size and map to logical units, faces fall back by family, and enumeration lists the
// TrueType, raster and device faces of each device.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/tests/gdi_test.h"
#include "platform/user/user.h"

namespace {

// Checks font realisation, measuring, enumeration and DrawText layout by comparing what the GDI
// calls report with three kinds of reference: known face widths, FreeType's own figures for the
// same font file, and fixed numbers from a test-only metric mode. FontTest works on the
// information context dc that its base fixture supplies: Use puts a font into it, and Face and
// Width read back what was realised. Enumeration tests pass a list or counter to plain callbacks
// through the LPARAM. DrawTextTest draws on the screen DC instead and reads the recorded calls, so
// its records must be cleared between drawings.
class FontTest : public InformationContextTest {
 protected:
  // Selects a new font (the previous one is deleted) and returns it.
  HFONT Use(int height, const char* face, int weight = FW_NORMAL, BYTE pitchAndFamily = 0, BYTE italic = 0) {
    // A negative height asks for that em height and a positive one for the cell height. The new
    // font is selected before the old one is deleted, because an object still selected in a DC
    // cannot be deleted.
    HFONT font = CreateFont(height, 0, 0, 0, weight, italic, 0, 0, ANSI_CHARSET, 0, 0, 0, pitchAndFamily, face);
    HGDIOBJ old = SelectObject(dc, font);
    if (old != 0) DeleteObject(old);
    return font;
  }
  std::string Face() {
    char name[LF_FACESIZE] = {};
    GetTextFace(dc, sizeof name, name);
    return name;
  }
  // GetTextExtent packs the width in the low word and the height in the high word, so a width is
  // read as 16 bits.
  int Width(const char* text) { return LOWORD(static_cast<LPARAM>(GetTextExtent(dc, text, static_cast<int>(strlen(text))))); }
};

// At a 2048-pixel em the hinted advances are the font units of the face: the published widths of
// the faces stood in for (Helvetica, Times and Courier metrics at 1000 units, times 2.048).
TEST_F(FontTest, StandInFacesHaveTheWidthsOfTheFacesTheyStandFor) {
  struct Case {
    const char* face;
    int weight;
    const char* text;
    int width;
  };
  // Widths add up advances that are already whole pixels: a digit is 556 * 2.048 = 1138.7, so
  // 1139, and ten digits are 11390, not the 11387 that rounding the total would give. The last two
  // rows show that names match in any case and that helvetica measures as Arial.
  const Case cases[] = {
      {"Arial", FW_NORMAL, " ", 569},        {"Arial", FW_NORMAL, "a", 1139},     {"Arial", FW_NORMAL, "A", 1366},
      {"Arial", FW_NORMAL, "W", 1933},       {"Arial", FW_NORMAL, "0123456789", 11390},
      {"Arial", FW_NORMAL, "i", 455},        {"Arial", FW_BOLD, "i", 569},        {"Arial", FW_BOLD, "a", 1139},
      {"Times New Roman", FW_NORMAL, " ", 512}, {"Times New Roman", FW_NORMAL, "a", 909},
      {"Times New Roman", FW_NORMAL, "A", 1479}, {"Courier New", FW_NORMAL, "iW ", 3 * 1229},
      {"helvetica", FW_NORMAL, "a", 1139},   {"COURIER NEW", FW_BOLD, "m", 1229},
  };
  for (const Case& c : cases) {
    Use(-2048, c.face, c.weight);
    EXPECT_EQ(Width(c.text), c.width) << c.face << " " << c.weight << " '" << c.text << "'";
  }
}

// The file fontconfig gives for a family and style, opened with FreeType at an em height.
struct FreeTypeFace {
  // The struct owns both handles and its destructor releases them, so an instance must not be
  // copied.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FreeTypeFace(const char* family, bool bold, int em) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    // Both substitutions have to run before FcFontMatch: they apply the configured aliases and
    // fill in the defaults that matching relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    // The file name belongs to the match pattern, so the face is opened before that pattern is
    // destroyed.
    FcPatternGetString(match, FC_FILE, 0, &file);
    FT_Init_FreeType(&library);
    FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  ~FreeTypeFace() {
    // The face goes first, as FT_Done_FreeType also destroys faces still open in the library.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // FreeType gives sizes in 1/64 pixel; adding 32 and shifting by 6 rounds to the nearest pixel,
  // so 800 (12.5 pixels) becomes 13. The descender is negative below the baseline and is negated
  // before it is rounded.
  int Ascent() const { return static_cast<int>((face->size->metrics.ascender + 32) >> 6); }
  int Descent() const { return static_cast<int>((-face->size->metrics.descender + 32) >> 6); }
  int LineHeight() const { return static_cast<int>((face->size->metrics.height + 32) >> 6); }
  // Loads the hinted glyph into the face's single glyph slot. The cast through unsigned char keeps
  // bytes above 127 from turning into huge character codes.
  int Advance(char c) {
    FT_Load_Char(face, static_cast<FT_ULong>(static_cast<unsigned char>(c)), FT_LOAD_DEFAULT);
    return static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
};

TEST_F(FontTest, MetricsAreFreeTypesAtTheRealisedSizeInLogicalUnits) {
  // 10 points under the sheet mapping: -200 twips is a 13-pixel em on the display.
  SetMapMode(dc, MM_ANISOTROPIC);
  // The extents can be set only after the mode has left MM_TEXT. 200 * 96 / 1440 = 13.3 gives the
  // 13-pixel em, and going back one pixel is 1440 / 96 = 15 logical units, the factor in the
  // expectations below.
  SetWindowExt(dc, 1440, 1440);
  SetViewportExt(dc, 96, 96);
  // The first name is what the caller asks for and Face must report; the second is the family
  // whose file supplies the reference figures.
  const char* const families[][2] = {{"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"},
                                     {"Courier New", "Liberation Mono"}};
  for (const auto& names : families) {
    for (bool bold : {false, true}) {
      Use(-200, names[0], bold ? FW_BOLD : FW_NORMAL);
      FreeTypeFace reference(names[1], bold, 13);
      TEXTMETRIC tm{};
      ASSERT_TRUE(GetTextMetrics(dc, &tm));
      EXPECT_EQ(Face(), names[0]);
      EXPECT_EQ(tm.tmAscent, reference.Ascent() * 15) << names[0];
      EXPECT_EQ(tm.tmDescent, reference.Descent() * 15) << names[0];
      EXPECT_EQ(tm.tmHeight, (reference.Ascent() + reference.Descent()) * 15) << names[0];
      // Internal leading is what the cell height has beyond the 13-pixel em.
      EXPECT_EQ(tm.tmInternalLeading, (reference.Ascent() + reference.Descent() - 13) * 15) << names[0];
      // Ascent, descent and line height are rounded separately, so the difference can fall below
      // zero and is clamped.
      EXPECT_EQ(tm.tmExternalLeading,
                std::max(0, reference.LineHeight() - reference.Ascent() - reference.Descent()) * 15);
      EXPECT_EQ(tm.tmWeight, bold ? FW_BOLD : FW_NORMAL);
      EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, TMPF_TRUETYPE);
      // The TMPF_FIXED_PITCH bit works backwards: set means variable pitch, so only Courier New
      // has it clear.
      EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, std::string(names[0]) == "Courier New");
      EXPECT_EQ(tm.tmDigitizedAspectY, 96);
      const char* text = "Total 1,234.50";
      int pixels = 0;
      // The advances are summed in pixels and converted once, with no kerning between pairs. The
      // text has 14 characters, the count passed to GetTextExtent.
      for (const char* p = text; *p != '\0'; ++p) pixels += reference.Advance(*p);
      const DWORD extent = GetTextExtent(dc, text, 14);
      EXPECT_EQ(LOWORD(static_cast<LPARAM>(extent)), pixels * 15) << names[0];
      EXPECT_EQ(HIWORD(static_cast<LPARAM>(extent)), tm.tmHeight);
      // The range includes both ends, so T to V needs three entries.
      int widths[3] = {};
      ASSERT_TRUE(GetCharWidth(dc, 'T', 'V', widths));
      EXPECT_EQ(widths[0], reference.Advance('T') * 15);
    }
  }
  // A positive height asks for the cell height; the character extra widens every character.
  SetMapMode(dc, MM_TEXT);
  Use(20, "Arial");
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  EXPECT_NEAR(tm.tmHeight, 20, 1);
  const int plain = Width("abc");
  EXPECT_EQ(SetTextCharacterExtra(dc, 2), 0);
  // Three characters get 2 extra pixels each, the last one included. The setter above returned the
  // previous extra, 0.
  EXPECT_EQ(Width("abc"), plain + 6);
  // A negative count measures no characters but still reports the line height.
  EXPECT_EQ(GetTextExtent(dc, "abc", -1), static_cast<DWORD>(MAKELONG(0, static_cast<WORD>(tm.tmHeight))));
}

TEST_F(FontTest, UnknownFacesFallBackByPitchAndFamily) {
  struct Case {
    const char* face;
    BYTE pitchAndFamily;
    const char* realised;
  };
  // Family or pitch alone decides for an unknown name: FF_ROMAN leads to Times New Roman,
  // FIXED_PITCH or FF_MODERN to Courier New. Tms Rmn is reported under the face that replaces it,
  // while liberation serif is a face of its own and comes back in its proper spelling.
  const Case cases[] = {
      {"No Such Face", FF_ROMAN | VARIABLE_PITCH, "Times New Roman"}, {"No Such Face", FIXED_PITCH, "Courier New"},
      {"No Such Face", FF_MODERN, "Courier New"},    {"", 0, "Arial"},
      {"Tms Rmn", 0, "Times New Roman"},             {"liberation serif", 0, "Liberation Serif"},
  };
  for (const Case& c : cases) {
    Use(-13, c.face, FW_NORMAL, c.pitchAndFamily);
    EXPECT_EQ(Face(), c.realised) << c.face;
  }
  // The stock fonts: the system font is a bold 16-pixel cell.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(Face(), "System");
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  LOGFONT logFont{};
  EXPECT_EQ(GetObject(GetStockObject(DEVICE_DEFAULT_FONT), sizeof logFont, &logFont), 50);
  EXPECT_STREQ(logFont.lfFaceName, "System");
  // With a null buffer GetObject only reports the size it would need, the same 50 bytes it
  // returned after copying.
  EXPECT_EQ(GetObject(GetStockObject(DEVICE_DEFAULT_FONT), 0, nullptr), 50);
  EXPECT_EQ(CreateFontIndirect(nullptr), 0);
}

TEST_F(FontTest, FixedMetricFontsGiveExactLayoutNumbers) {
  // From here metrics are computed from the em alone, so the numbers do not depend on font files:
  // a 13-pixel em gives ascent 13, descent 3 and 7 pixels for any character, or 8 in bold.
  SetFixedMetricFontsForTests(true);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 1440, 1440);
  SetViewportExt(dc, 96, 96);
  Use(-200, "Arial");  // a 13-pixel em
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.tmAscent, 13 * 15);
  EXPECT_EQ(tm.tmDescent, 3 * 15);
  EXPECT_EQ(tm.tmHeight, 16 * 15);
  EXPECT_EQ(tm.tmInternalLeading, 3 * 15);
  EXPECT_EQ(tm.tmExternalLeading, 0);
  EXPECT_EQ(Width("abc"), 3 * 7 * 15);
  EXPECT_EQ(Width("W i"), 3 * 7 * 15);
  EXPECT_EQ(Face(), "Arial");
  Use(-200, "Arial", FW_BOLD);
  EXPECT_EQ(Width("abc"), 3 * 8 * 15);
  Use(-200, "No Such Face", FW_NORMAL, FF_ROMAN);
  EXPECT_EQ(Face(), "Times New Roman");
  std::vector<std::string> faces;
  // The lambda captures nothing, so it converts to a plain callback pointer; the list travels in
  // the LPARAM. Returning 1 keeps the enumeration going.
  EnumFonts(
      dc, nullptr,
      [](const LOGFONT* font, const TEXTMETRIC*, int, LPARAM data) {
        reinterpret_cast<std::vector<std::string>*>(data)->push_back(font->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&faces));
  EXPECT_EQ(faces, (std::vector<std::string>{"System", "Arial", "Courier New", "Times New Roman"}));
  // Drawn: solid boxes on the baseline.
  HDC screen = GetDC(0);
  HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(screen, font);
  SetTextAlign(screen, TA_BASELINE);
  SetBkMode(screen, TRANSPARENT);
  // The 20-pixel em advances 10 pixels a character: a inks columns 10 to 18, the space covers 20
  // to 29 and b starts at 30. With the baseline at 50 the boxes fill rows 40 to 49.
  TextOut(screen, 10, 50, "a b", 3);
  EXPECT_EQ(GetScreenPixel(10, 49), RGB(0, 0, 0));
  EXPECT_EQ(GetScreenPixel(18, 40), RGB(0, 0, 0));
  EXPECT_EQ(GetScreenPixel(19, 49), RGB(255, 255, 255));  // one pixel narrower than the advance
  EXPECT_EQ(GetScreenPixel(10, 39), RGB(255, 255, 255));  // e / 2 high
  EXPECT_EQ(GetScreenPixel(25, 45), RGB(255, 255, 255));  // the space
  EXPECT_EQ(GetScreenPixel(31, 45), RGB(0, 0, 0));
  SelectObject(screen, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  ReleaseDC(0, screen);
  ResetGdiForTests();  // back to the font files
  // The fixture's dc is replaced with a context made after the reset, so that Use and Width
  // measure from the font files again.
  dc = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  Use(-2048, "Arial");
  EXPECT_EQ(Width("a"), 1139);
}

struct Enumerated {
  std::string face;
  int type;
  LOGFONT logFont;
  TEXTMETRIC metrics;
};

// Copies the structures, so the entries stay usable after the callback has returned. The 1000th
// entry returns 0, which ends an enumeration that would otherwise run on.
int Collect(const LOGFONT* font, const TEXTMETRIC* metrics, int type, LPARAM data) {
  auto* list = reinterpret_cast<std::vector<Enumerated>*>(data);
  list->push_back(Enumerated{font->lfFaceName, type, *font, *metrics});
  return list->size() < 1000 ? 1 : 0;
}

int StopAtOnce(const LOGFONT*, const TEXTMETRIC*, int, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return 0;
}

// Compares names exactly, case included, and gives the first match or null. The pointer leads into
// the list and is good only while the list is unchanged.
const Enumerated* FindEnumerated(const std::vector<Enumerated>& list, const char* face) {
  for (const Enumerated& e : list) {
    if (e.face == face) return &e;
  }
  return nullptr;
}

TEST_F(FontTest, TheDisplayEnumeratesTrueTypeAndItsRasterSystemFace) {
  std::vector<Enumerated> all;
  // EnumFonts returns the last callback's result, so 1 here also means that Collect never hit its
  // limit.
  EXPECT_EQ(EnumFonts(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&all)), 1);
  for (const char* face : {"Arial", "Courier New", "Times New Roman", "Liberation Sans"}) {
    const Enumerated* e = FindEnumerated(all, face);
    ASSERT_NE(e, nullptr) << face;
    EXPECT_EQ(e->type, TRUETYPE_FONTTYPE) << face;
  }
  ASSERT_NE(FindEnumerated(all, "System"), nullptr);
  EXPECT_EQ(FindEnumerated(all, "System")->type, RASTER_FONTTYPE);
  EXPECT_EQ(FindEnumerated(all, "Helvetica"), nullptr);  // a substitute, not a face
  EXPECT_EQ(FindEnumerated(all, "Courier"), nullptr);    // the printer's, not the display's
  EXPECT_EQ(FindEnumerated(all, "Arial")->logFont.lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
  EXPECT_EQ(FindEnumerated(all, "Courier New")->logFont.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i].face, all[j].face);
  }
  // One face: its four styles.
  std::vector<Enumerated> times;
  // The name matches in any case, and the styles come in a fixed order: regular, bold, italic,
  // bold italic.
  EnumFonts(dc, "times new roman", Collect, reinterpret_cast<LPARAM>(&times));
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[1].metrics.tmWeight, FW_BOLD);
  EXPECT_EQ(times[2].logFont.lfItalic, 1);
  EXPECT_EQ(times[3].logFont.lfWeight, FW_BOLD);
  std::vector<Enumerated> none;
  // With no matching face the callback is not called and the result stays 1, unlike the 0 of a
  // stopped enumeration or a bad handle.
  EXPECT_EQ(EnumFonts(dc, "No Such Face", Collect, reinterpret_cast<LPARAM>(&none)), 1);
  EXPECT_TRUE(none.empty());
  int calls = 0;
  EXPECT_EQ(EnumFonts(dc, nullptr, StopAtOnce, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(EnumFonts(0x7777, nullptr, StopAtOnce, reinterpret_cast<LPARAM>(&calls)), 0);
}

TEST_F(FontTest, APrinterOffersItsDeviceFacesAndFallsBackToItsDefaultDeviceFont) {
  PrinterConfig config;
  config.dpiX = config.dpiY = 300;
  // The printer has to be configured before a context is created for it, as CreateIC fails for one
  // that is not present.
  ConfigurePrinter("Test Printer", config);
  HDC printer = CreateIC("PSCRIPT", "Test Printer", "LPT1:", nullptr);
  ASSERT_NE(printer, 0);
  EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 300);
  EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
  std::vector<Enumerated> all;
  EnumFonts(printer, nullptr, Collect, reinterpret_cast<LPARAM>(&all));
  ASSERT_NE(FindEnumerated(all, "Courier"), nullptr);
  EXPECT_EQ(FindEnumerated(all, "Courier")->type, DEVICE_FONTTYPE | RASTER_FONTTYPE);
  ASSERT_NE(FindEnumerated(all, "Arial"), nullptr);
  EXPECT_EQ(FindEnumerated(all, "Arial")->type, TRUETYPE_FONTTYPE);
  EXPECT_EQ(FindEnumerated(all, "System"), nullptr);
  // The raster device face has its sizes: 10 and 12 points are 42 and 50 pixels at 300 dpi.
  std::vector<Enumerated> sizes;
  EnumFonts(printer, "Courier", Collect, reinterpret_cast<LPARAM>(&sizes));
  ASSERT_EQ(sizes.size(), 2u);
  // Height less internal leading is the em: 10 * 300 / 72 = 41.7, so 42, and 12 * 300 / 72 = 50.
  EXPECT_EQ(sizes[0].metrics.tmHeight - sizes[0].metrics.tmInternalLeading, 42);
  EXPECT_EQ(sizes[1].metrics.tmHeight - sizes[1].metrics.tmInternalLeading, 50);
  EXPECT_EQ(sizes[0].metrics.tmPitchAndFamily & TMPF_DEVICE, TMPF_DEVICE);
  // A face the printer lacks is its default device font, in the size asked for when it has it.
  HFONT missing = CreateFont(-50, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "No Such Face");
  SelectObject(printer, missing);
  char name[LF_FACESIZE] = {};
  GetTextFace(printer, sizeof name, name);
  EXPECT_STREQ(name, "Courier");
  TEXTMETRIC tm{};
  GetTextMetrics(printer, &tm);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 50);
  SelectObject(printer, GetStockObject(SYSTEM_FONT));
  DeleteObject(missing);
  DeleteDC(printer);
  PrinterConfig absent;
  absent.present = false;
  ConfigurePrinter("Gone", absent);
  EXPECT_EQ(CreateIC("PSCRIPT", "Gone", "LPT1:", nullptr), 0);
  EXPECT_EQ(CreateIC("PSCRIPT", "", "LPT1:", nullptr), 0);
  EXPECT_EQ(CreateDC(nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace

namespace {

class DrawTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUserForTests();
    dc = GetDC(0);
    font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    GetTextMetrics(dc, &tm);
    // Cleared last, so that a test sees only the calls it makes itself.
    ClearGdiCallRecords();
  }
  void TearDown() override {
    if (const char* broken = CheckGdiState(); broken != nullptr) ADD_FAILURE() << broken;
    // The stock font takes the place of the test's font, which could not be deleted while
    // selected.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    ReleaseDC(0, dc);
    ResetUserForTests();
  }
  int Width(const char* text) {
    return LOWORD(static_cast<LPARAM>(GetTextExtent(dc, text, static_cast<int>(std::strlen(text)))));
  }
  // Keeps the TextOut calls in drawing order and skips other operations, giving one string per
  // drawn line.
  std::vector<std::string> DrawnTexts() {
    std::vector<std::string> texts;
    for (const GdiCallRecord& call : GetGdiCallRecords()) {
      if (call.op == GdiOp::TextOut) texts.emplace_back(call.text.begin(), call.text.end());
    }
    return texts;
  }
  HDC dc = 0;
  HFONT font = 0;
  TEXTMETRIC tm{};
};

TEST_F(DrawTextTest, LinesBreakAtNewlinesAndWordsAndAlignInTheRectangle) {
  // Starts with no width or height: DT_CALCRECT moves only the right and bottom edges and draws
  // nothing. The carriage return and newline count as one break, so there are two lines.
  RECT measure{10, 20, 10, 20};
  EXPECT_EQ(DrawText(dc, "Hello\r\nWide World", -1, &measure, DT_CALCRECT), 2 * tm.tmHeight);
  EXPECT_EQ(measure.right, 10 + Width("Wide World"));
  EXPECT_EQ(measure.bottom, 20 + 2 * tm.tmHeight);
  EXPECT_TRUE(GetGdiCallRecords().empty());

  RECT box{0, 0, 200, 100};
  EXPECT_EQ(DrawText(dc, "&File", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER), tm.tmHeight);
  ASSERT_EQ(GetGdiCallRecords().size(), 1u);
  // Refers into the recorded calls, so it must not be used after they are cleared below.
  const GdiCallRecord& centred = GetGdiCallRecords()[0];
  EXPECT_EQ(std::string(centred.text.begin(), centred.text.end()), "File");
  EXPECT_EQ(centred.args[0], (200 - Width("File")) / 2);
  // The recorded y is the baseline: the top of the centred line plus the ascent. The ampersand
  // prefix is neither drawn nor measured.
  EXPECT_EQ(centred.args[1], (100 - tm.tmHeight) / 2 + tm.tmAscent);
  ClearGdiCallRecords();
  DrawText(dc, "a && b", -1, &box, DT_RIGHT | DT_SINGLELINE | DT_BOTTOM);
  EXPECT_EQ(DrawnTexts(), (std::vector<std::string>{"a & b"}));
  EXPECT_EQ(GetGdiCallRecords()[0].args[0], 200 - Width("a & b"));
  EXPECT_EQ(GetGdiCallRecords()[0].args[1], 100 - tm.tmHeight + tm.tmAscent);
  ClearGdiCallRecords();
  // Word breaks: each line as long as fits; a word wider than the line stays whole.
  RECT narrow{0, 0, static_cast<std::int16_t>(Width("alpha beta") + 1), 300};
  const int height = DrawText(dc, "alpha beta gamma Supercalifragilistic", -1, &narrow, DT_WORDBREAK);
  EXPECT_EQ(DrawnTexts(), (std::vector<std::string>{"alpha beta", "gamma", "Supercalifragilistic"}));
  EXPECT_EQ(height, 3 * tm.tmHeight);
  EXPECT_EQ(GetGdiCallRecords()[2].args[1], 2 * tm.tmHeight + tm.tmAscent);
  // Clipped to the rectangle unless DT_NOCLIP; the text alignment is given back.
  SetTextAlign(dc, TA_BASELINE);
  RECT cell{300, 300, 310, 330};
  // At a 16-pixel em a W is about 15 pixels wide, so even the first one would run past the
  // 10-pixel cell if the output were not clipped.
  DrawText(dc, "WWWW", -1, &cell, DT_SINGLELINE);
  for (int y = 290; y < 340; ++y) {
    for (int x = 310; x < 360; ++x) ASSERT_EQ(GetScreenPixel(x, y), RGB(255, 255, 255)) << x << "," << y;
  }
  EXPECT_EQ(GetTextAlign(dc), TA_BASELINE);
  EXPECT_EQ(DrawText(0x7777, "x", 1, &cell, 0), 0);
}

}  // namespace
