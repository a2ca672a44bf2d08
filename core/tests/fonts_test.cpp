// Face tables, the two font rings and the printer fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fonts.h"
#include "core/lifecycle.h"
#include "core/settings.h"
#include "core/corereset.h"
#include "core/services.h"
#include "core/tests/test_window.h"
#include "platform/windows.h"

namespace {

// These tests run the face table, the screen ring and the printer fonts against display and
// printer information contexts. Each test starts from a reset core with live caches and a
// one-entry face table; tear-down destroys the table, frees the caches and checks that no device
// context stays open. A face name becomes an index in the table, the index with a size and style
// goes to a font getter, and the test reads the resulting handle back through FontOf. The object
// counts show whether fonts leave the rings when they should.
class FontsTest : public ::testing::Test {
 protected:
  // The default face is set before the table is created, since the tests expect "Arial" at index
  // 0. A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    ResetSheetCoreForTests();
    lstrcpyn(engineSettings.defaultFontFace, "Arial", FONT_FACE_SIZE);
    lifecycle.displayIC = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    lifecycle.printerIC = CreateIC("PSCRIPT", "Printer", "LPT1:", nullptr);
    ASSERT_NE(lifecycle.printerIC, 0);
    lifecycle.printerPresent = 1;
    ASSERT_EQ(InitFontCaches(), 1);
    faces = CreateFaceTable(&count);
    ASSERT_NE(faces, 0);
  }
  // FreeFontCaches is expected to close both contexts and zero displayIC. The checks come before
  // the last reset so that they see what it left behind.
  void TearDown() override {
    DestroyFaceTable(faces);
    FreeFontCaches();
    EXPECT_EQ(lifecycle.displayIC, 0);
    EXPECT_EQ(CountOpenDcsForTests(), 0);
    ResetSheetCoreForTests();
  }
  // The record starts zeroed, so bytes that GetObject does not write stay equal between two
  // results and memcmp can compare them whole.
  static LOGFONT FontOf(HFONT font) {
    LOGFONT result{};
    GetObject(font, sizeof result, &result);
    return result;
  }
  WORD faces = 0, count = 0;
};

TEST_F(FontsTest, FaceTableKeepsIndexesAndNamesWithLetterCase) {
  char name[FACE_NAME_SIZE];
  EXPECT_EQ(count, 1);
  EXPECT_EQ(GetFaceName(faces, count, 0, name), DEFAULT_FACE_FAMILY);
  EXPECT_STREQ(name, "Arial");
  EXPECT_EQ(AddFaceName(&faces, &count, "Courier New", 0x31), 1);
  // Letter case matters: this spelling gets its own index 2, while the next line finds index 1
  // again although its family byte differs. The name alone is the key.
  EXPECT_EQ(AddFaceName(&faces, &count, "courier new", 0x31), 2);
  EXPECT_EQ(AddFaceName(&faces, &count, "Courier New", 0), 1);
  // A name that is not found gives the count, one past the last valid index.
  EXPECT_EQ(FindFaceName(faces, count, "Times"), count);
  const std::string longName(40, 'L');  // cut at 27 characters, found again by its cut name
  const BYTE index = AddFaceName(&faces, &count, longName.c_str(), 0);
  GetFaceName(faces, count, index, name);
  EXPECT_EQ(std::strlen(name), 27u);
  EXPECT_EQ(AddFaceName(&faces, &count, longName.c_str(), 0), index);
  while (count < MAX_FACES) AddFaceName(&faces, &count, ("F" + std::to_string(count)).c_str(), 0);
  // A full table refuses a new name and leaves its count alone.
  EXPECT_EQ(AddFaceName(&faces, &count, "One too many", 0), FACE_FAILED);
  EXPECT_EQ(count, MAX_FACES);
  // A block that cannot grow leaves the table as it was.
  WORD small = 0, smallCount = 0;
  small = CreateFaceTable(&smallCount);
  // A countdown of 1 makes the next local allocation fail, and 0 switches the failure off again.
  SetLocalFailureCountdown(1);
  EXPECT_EQ(AddFaceName(&small, &smallCount, "Times New Roman", 0), FACE_FAILED);
  SetLocalFailureCountdown(0);
  EXPECT_EQ(smallCount, 1);
  DestroyFaceTable(small);
}

TEST_F(FontsTest, TheScreenRingKeepsTenFontsNewestFirst) {
  const int before = CountGdiObjectsForTests();
  const HFONT first = GetScreenFont(faces, count, 0, 200, 0);
  ASSERT_NE(first, 0);
  EXPECT_EQ(GetScreenFont(faces, count, 0, 200, 0), first);  // a hit
  EXPECT_NE(GetScreenFont(faces, count, 0, 200, STYLE_BOLD), first);
  // The nine heights 220 to 380, after plain and bold at 200, make eleven different requests, one
  // more than the ring holds.
  for (std::int16_t height = 220; height < 220 + 9 * 20; height += 20) GetScreenFont(faces, count, 0, height, 0);
  EXPECT_EQ(GetScreenCacheCount(), FONT_CACHE_SLOTS);
  EXPECT_EQ(CountGdiObjectsForTests() - before, FONT_CACHE_SLOTS);  // the oldest was deleted
  EXPECT_EQ(CheckFontCaches(), nullptr);
  // The request at height 240 differs in style from the cached one, so it makes a new font. FontOf
  // copies its fields before the flush below deletes it.
  const LOGFONT font = FontOf(GetScreenFont(faces, count, 0, 240, STYLE_ITALIC | STYLE_UNDERLINE));
  EXPECT_EQ(font.lfHeight, -240);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 1);
  EXPECT_EQ(font.lfWeight, 400);
  FlushScreenFontCache();
  EXPECT_EQ(GetScreenCacheCount(), 0);
  EXPECT_EQ(CountGdiObjectsForTests(), before);
}

// A face the printer lacks gives the printer's default device face; the next request for a face it
// has must not inherit that font's fields.
TEST_F(FontsTest, PrinterFontsSetEveryFieldEachTime) {
  const BYTE arial = AddFaceName(&faces, &count, "Arial", DEFAULT_FACE_FAMILY);
  const BYTE missing = AddFaceName(&faces, &count, "No Such Face", 0);
  TextAttributes wanted{};
  wanted.faceIndex = arial;
  wanted.pointSize = 12;
  wanted.styleBits = STYLE_BOLD;
  // This reference comes from an empty cache. The flush after it forces the later request for the
  // same attributes to build the font again instead of returning this one.
  const LOGFONT fresh = FontOf(GetPrinterFont(faces, count, lifecycle.printerIC, &wanted));
  FlushPrinterFontCache();

  TextAttributes other = wanted;
  other.faceIndex = missing;
  other.styleBits = STYLE_ITALIC;
  const LOGFONT fallback = FontOf(GetPrinterFont(faces, count, lifecycle.printerIC, &other));
  LOGFONT deviceDefault{};
  GetObject(GetStockObject(DEVICE_DEFAULT_FONT), sizeof deviceDefault, &deviceDefault);
  EXPECT_STREQ(fallback.lfFaceName, deviceDefault.lfFaceName);
  // Twelve points become 240, twenty units to the point; the minus sign asks GDI for character
  // height, not cell height.
  EXPECT_EQ(fallback.lfHeight, -240);
  EXPECT_EQ(fallback.lfItalic, 1);

  const LOGFONT after = FontOf(GetPrinterFont(faces, count, lifecycle.printerIC, &wanted));
  EXPECT_EQ(std::memcmp(&after, &fresh, sizeof after), 0);
  EXPECT_STREQ(after.lfFaceName, "Arial");
  EXPECT_EQ(after.lfWeight, 700);
  EXPECT_EQ(after.lfItalic, 0);
  // The precision fields are also checked as numbers, because the comparison with the first font
  // would pass if both were wrong alike.
  EXPECT_EQ(after.lfOutPrecision, 1);
  EXPECT_EQ(after.lfClipPrecision, 2);
  // The flush dropped the first font, so the fallback and the rebuilt Arial remain.
  EXPECT_EQ(GetPrinterCacheCount(), 2);
}

TEST_F(FontsTest, FaceQueriesOfTheDevices) {
  BYTE family = 0;
  EXPECT_EQ(GetFaceFamily(lifecycle.displayIC, "Arial", &family), 1);
  EXPECT_NE(family, 0);
  EXPECT_EQ(GetFaceFamily(lifecycle.displayIC, "No Such Face", &family), 0);
  EXPECT_EQ(IsScreenFace("Arial"), 1);
  EXPECT_EQ(IsTrueTypeFace("Arial"), 1);
  EXPECT_EQ(IsDeviceFace("Arial"), 0);
  std::int16_t flags[5];
  // Each style bit becomes a 0 or 1 in its own place: bold in the first, strikeout in the fourth
  // and 0x10 in the fifth.
  SplitFontStyleBits(STYLE_BOLD | STYLE_STRIKEOUT | 0x10, flags);
  const std::int16_t expected[5] = {1, 0, 0, 1, 1};
  EXPECT_EQ(std::memcmp(flags, expected, sizeof flags), 0);
  EXPECT_EQ(GetFontContext(0), lifecycle.displayIC);
  EXPECT_EQ(GetFontContext(1), lifecycle.printerIC);
}

// The face list offers TrueType faces and the faces the font manager accepts, each name once in a
// row of the enumeration.
std::vector<std::string> listedFaces;
// Acts as the list control: it copies each added text and answers with its index, as a combo box
// would.
LRESULT FaceListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 3) {  // CB_ADDSTRING
    listedFaces.emplace_back(reinterpret_cast<const char*>(lParam));
    return static_cast<LRESULT>(listedFaces.size() - 1);
  }
  return DefWindowProc(window, message, wParam, lParam);
}
int ManagedFace(const char* face) { return lstrcmp(face, "Managed Roman") == 0 ? 1 : 0; }

TEST_F(FontsTest, TheFaceListTakesTrueTypeAndFontManagerFaces) {
  const HWND list = MakeTestWindow("faceListTest", FaceListProc);
  ASSERT_NE(list, 0);
  coreServices.isFontManagerFace = ManagedFace;
  FontEnumRecord record{};
  record.listWindow = list;
  record.enumMode = FONT_ENUM_FACES;
  struct Face {
    const char* name;
    int type;
  };
  // Arial passes by type and Managed Roman by the callback, once for its two rows. The last two
  // faces pass neither test.
  const Face offered[] = {{"Arial", TRUETYPE_FONTTYPE}, {"Managed Roman", RASTER_FONTTYPE}, {"Managed Roman", RASTER_FONTTYPE},
                        {"Plain Roman", RASTER_FONTTYPE}, {"Courier", DEVICE_FONTTYPE}};
  listedFaces.clear();
  for (const Face& face : offered) {
    LOGFONT font{};
    lstrcpyn(font.lfFaceName, face.name, LF_FACESIZE);
    const TEXTMETRIC metrics{};
    // The callback returns 1 for refused faces too, since 0 would end a GDI enumeration early.
    EXPECT_EQ(ENUMFONTSCALLBACK(&font, &metrics, face.type, reinterpret_cast<LPARAM>(&record)), 1);
  }
  EXPECT_EQ(listedFaces, (std::vector<std::string>{"Arial", "Managed Roman"}));
  DestroyWindow(list);
}

}  // namespace
