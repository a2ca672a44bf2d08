// The resource library's images (bitmaps, cursors and icons read from PNG files) and its dialog
// kinds: combo boxes, scroll bars, three-state boxes and templates found by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/test_folder.h"
#include "platform/tests/user_controls_test.h"
#include "platform/windows.h"

namespace {

// Checks the resource library through small scripts written to a temporary folder and loaded with
// LoadSuiteScript. The image tests paint a known picture, save it as a PNG and compare what the
// library gives back pixel by pixel. The dialog test queues keys before it opens a modal dialog,
// whose procedure records the controls in the global `seen` and ends with 7. The platform is reset
// around each test, so scripts and images of one do not reach the next.
class SuiteImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlatformForTests(); }
  void TearDown() override { ResetPlatformForTests(); }
};

// Paints a 5 x 3 picture on the screen's top left corner and writes it as a PNG with the GDI's own
// screenshot writer; returns the colours, rows from the top.
std::vector<COLORREF> WritePicture(const std::string& path) {
  // Pixel (x, y) takes colour (x + y) % 5, so each row is the one above shifted by one: (4, 2)
  // gives 6 % 5 = 1, the green. A flipped or transposed image would therefore not match.
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(12, 34, 56), RGB(255, 255, 255)};
  HDC screen = GetDC(0);
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 3; ++y) SetPixel(screen, x, y, colours[(x + y) % 5]);
  }
  ReleaseDC(0, screen);
  // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
  // void.
  EXPECT_TRUE(SaveScreenPng(path.c_str(), 0, 0, 5, 3));
  std::vector<COLORREF> pixels;
  // Rows are the outer loop here, unlike in the painting above, so pixel (x, y) lands at index y *
  // 5 + x, the order in which the tests read pixels back.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) pixels.push_back(colours[(x + y) % 5]);
  }
  return pixels;
}

TEST_F(SuiteImagesTest, ABitmapNamingAPngLoadsWithItsPixelsAsANewBitmapEachTime) {
  TestFolder folder;
  const std::vector<COLORREF> expected = WritePicture(folder.File("picture.png"));
  // The picture's name has no folder because the script is written beside it. The cursor line has
  // two more numbers than the icon line: its hot spot, 2 across and 1 down.
  folder.Write("images.qrc",
               "bitmap 5 \"picture.png\" 5 3\n"
               "bitmap 6 \"placeholder\" 4 2\n"
               "cursor 7 \"picture.png\" 5 3 2 1\n"
               "icon 8 \"picture.png\" 5 3\n");
  ASSERT_EQ(LoadSuiteScript(folder.File("images.qrc").c_str()), TRUE) << GetSuiteScriptError();
  const HINSTANCE library = GetSuiteDialogInstance();
  HBITMAP bitmap = LoadBitmap(library, MAKEINTRESOURCE(5));
  ASSERT_NE(bitmap, 0);
  BITMAP info{};
  ASSERT_NE(GetObject(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 5);
  EXPECT_EQ(info.bmHeight, 3);
  EXPECT_EQ(info.bmBitsPixel, 32);
  HDC memory = CreateCompatibleDC(0);
  // GetPixel reads through a device context, so the bitmap has to be selected into one first.
  HGDIOBJ old = SelectObject(memory, bitmap);
  std::vector<COLORREF> read;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) read.push_back(GetPixel(memory, x, y));
  }
  EXPECT_EQ(read, expected);
  // Selected out again before the deletes below, since GDI does not delete a bitmap that a device
  // context still holds.
  SelectObject(memory, old);
  HBITMAP again = LoadBitmap(library, MAKEINTRESOURCE(5));
  EXPECT_NE(again, bitmap);  // the caller's own object each time
  DeleteObject(again);
  DeleteObject(bitmap);

  // A name that is no PNG: a white bitmap of the size. Other instances and names have none.
  HBITMAP placeholder = LoadBitmap(library, MAKEINTRESOURCE(6));
  ASSERT_NE(placeholder, 0);
  old = SelectObject(memory, placeholder);
  // (3, 1) is the last pixel of the 4 x 2 bitmap, so the white reaches the far corner.
  EXPECT_EQ(GetPixel(memory, 3, 1), RGB(255, 255, 255));
  SelectObject(memory, old);
  DeleteObject(placeholder);
  DeleteDC(memory);
  // The image lookup tells the two cases apart: LoadBitmap made a bitmap for 6, but no picture
  // stands behind it.
  EXPECT_EQ(FindSuiteBitmapImage(6), nullptr);
  // Three ways to miss: a number the script does not define, a known number with instance 0, and a
  // text name where the script has only numbers.
  EXPECT_EQ(LoadBitmap(library, MAKEINTRESOURCE(9)), 0);
  EXPECT_EQ(LoadBitmap(0, MAKEINTRESOURCE(5)), 0);
  EXPECT_EQ(LoadBitmap(library, "picture"), 0);

  // Cursors and icons keep the image for whoever shows them.
  const SuiteImage* cursor = FindSuiteCursorImage(7);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->pixels, expected);
  // One alpha byte for each of the 5 x 3 = 15 pixels, all opaque.
  EXPECT_EQ(cursor->alpha, std::vector<BYTE>(15, 255));
  ASSERT_NE(FindSuiteIconImage(8), nullptr);
  EXPECT_EQ(FindSuiteIconImage(8)->width, 5);
  CursorShape shape{};
  ASSERT_TRUE(GetCursorShape(LoadSuiteCursor(7), &shape));
  // The hot spot comes from the script line, as the PNG was written without one.
  EXPECT_EQ(shape.hotX, 2);
  EXPECT_EQ(shape.width, 5);
}

TEST_F(SuiteImagesTest, AnImageThatDoesNotFitItsLineIsAScriptError) {
  TestFolder folder;
  WritePicture(folder.File("picture.png"));
  folder.Write("text.png", "not a picture");
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"bitmap 5 \"picture.png\" 4 3\n", "line 1: \"picture.png\" is 5 x 3 pixels, not 4 x 3"},
      {"string 1 \"a\"\ncursor 5 \"missing.png\" 32 32 0 0\n", "line 2: "},
      {"icon 5 \"text.png\" 32 32\n", "no PNG image"},
      {"bitmap 5 \"../picture.png\" 5 3\n", "an image names a file in the script's folder"},
  };
  for (const Case& c : cases) {
    folder.Write("bad.qrc", c.script);
    // Standard error is captured around the load so that an expected failure does not clutter the
    // test's output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSuiteScript(folder.File("bad.qrc").c_str()), FALSE) << c.script;
    testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string(GetSuiteScriptError()).find(c.message), std::string::npos) << GetSuiteScriptError();
  }
}

// No script is loaded here, so the numbers are looked up among the images the library has after a
// reset.
TEST_F(SuiteImagesTest, TheLibrarysImagesAllHavePixels) {
  for (WORD id : std::vector<WORD>{1001, 1002, 2500, 2501, 2502, 2510, 2511, 2512, 7110, 7111}) {
    const SuiteImage* image = FindSuiteBitmapImage(id);
    ASSERT_NE(image, nullptr) << id;
    const SuiteBitmapInfo* info = FindSuiteBitmap(id);
    EXPECT_EQ(image->width, info->width) << id;
  }
  // The strips hold the 16 x 15 cells the strips cut from them (the last at x 96, y 31).
  EXPECT_GE(FindSuiteBitmap(7110)->width, 112);
  // The last cell needs 96 + 16 = 112 pixels across and 31 + 15 = 46 down; a smaller strip would
  // cut it off.
  EXPECT_GE(FindSuiteBitmap(7110)->height, 46);
  for (WORD id : std::vector<WORD>{4300, 4301, 4302, 4303}) {
    const SuiteImage* image = FindSuiteCursorImage(id);
    ASSERT_NE(image, nullptr) << id;
    CursorShape shape{};
    ASSERT_TRUE(GetCursorShape(LoadSuiteCursor(id), &shape));
    EXPECT_EQ(image->width, shape.width) << id;
    int opaque = 0;
    // Only fully opaque pixels count; a half-transparent edge pixel does not.
    for (BYTE alpha : image->alpha) opaque += alpha == 255 ? 1 : 0;
    EXPECT_GT(opaque, 0) << id;
    EXPECT_LT(opaque, 32 * 32) << id;  // a shape, not a block
  }
  ASSERT_NE(FindSuiteIconImage(1201), nullptr);
}

// Ends the dialog on OK or Cancel with 7, which is neither IDOK (1) nor IDCANCEL (2), so a caller
// that gets 7 knows that this procedure closed it. Other messages return FALSE and are left to the
// dialog manager.
BOOL CloseAtOnce(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
    EndDialog(dialog, 7);
    return TRUE;
  }
  return FALSE;
}

// What the dialog held when it ran: the class and style of each control.
struct Seen {
  std::vector<std::pair<std::string, DWORD>> controls;
};
// Global because DialogBox hands its procedure no pointer of the caller's; a test has to empty it
// before the dialog runs.
Seen seen;

// Walks the children at WM_INITDIALOG, when the controls exist but the user has not acted yet. The
// order is that of the template, which the test's list relies on. Closing is left to CloseAtOnce.
BOOL RecordControls(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
      char name[32];
      GetClassName(child, name, sizeof name);
      // Upper case makes the comparison independent of how the class name was registered.
      AnsiUpper(name);
      // The low 16 bits hold the styles of the control's own class; the mask drops the general WS_
      // bits such as WS_CHILD and WS_VISIBLE.
      seen.controls.emplace_back(name, static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)) & 0xFFFF);
    }
    return TRUE;
  }
  return CloseAtOnce(dialog, message, wParam, lParam);
}

TEST_F(SuiteImagesTest, DialogsHoldComboBoxesScrollBarsAndThreeStateBoxesAndGoByName) {
  TestFolder folder;
  folder.Write("dialogs.qrc",
               "dialog 30 \"Kinds\" -1 0 200 120\n"
               "  combobox 10 \"\" 4 4 80 60 sort\n"
               "  dropdownlist 11 \"\" 4 20 80 60 ownerdrawitems hasstrings\n"
               "  simplecombo 12 \"\" 4 36 80 40\n"
               "  hscrollbar 13 \"\" 4 80 80 8\n"
               "  vscrollbar 14 \"\" 90 4 8 60\n"
               "  threestate 15 \"&Underline\" 100 4 60 10\n"
               "  defpushbutton 1 \"OK\" 100 80 40 14\n"
               "end\n"
               "dialog FileOpen \"Open\" -1 0 100 60\n"
               "  defpushbutton 1 \"OK\" 10 10 40 14\n"
               "end\n");
  ASSERT_EQ(LoadSuiteScript(folder.File("dialogs.qrc").c_str()), TRUE) << GetSuiteScriptError();
  const HINSTANCE library = GetSuiteDialogInstance();
  seen = Seen{};
  // Queued first, since DialogBox does not return until the dialog ends; Escape arrives as
  // IDCANCEL.
  ScriptTypeKeys("{ESC}");
  EXPECT_EQ(DialogBox(library, 30, 0, RecordControls), 7);
  // Script words become style bits: `sort` adds CBS_SORT and `ownerdrawitems` adds
  // CBS_OWNERDRAWFIXED. The two kinds with an edit field also get CBS_AUTOHSCROLL, which the
  // drop-down list lacks.
  const std::vector<std::pair<std::string, DWORD>> expected = {
      {"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT},
      {"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS},
      {"COMBOBOX", CBS_SIMPLE | CBS_AUTOHSCROLL},
      {"SCROLLBAR", SBS_HORZ},
      {"SCROLLBAR", SBS_VERT},
      {"BUTTON", BS_AUTO3STATE},
      {"BUTTON", BS_DEFPUSHBUTTON}};
  EXPECT_EQ(seen.controls, expected);
  // The script wrote FileOpen, so the lookup must ignore case.
  const DialogTemplate* named = FindSuiteDialogByName("FILEOPEN");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->caption, "Open");
  // A number packed as a name must find the very same template as the lookup by number.
  EXPECT_EQ(FindSuiteDialogByName(MAKEINTRESOURCE(30)), FindSuiteDialog(30));
  EXPECT_EQ(FindSuiteDialogByName("nothing"), nullptr);
  ScriptTypeKeys("{ENTER}");
  EXPECT_EQ(DialogBoxParamByName(library, "fileopen", 0, CloseAtOnce, 0), 7);
  // No key is queued for this call: without a template no dialog opens, and -1 comes back at once.
  EXPECT_EQ(DialogBoxParamByName(library, "nothing", 0, CloseAtOnce, 0), -1);
  // A flag another kind has is no flag of a scroll bar; names are unique.
  const char* bad[] = {"dialog 31 \"x\" 0 0 10 10\n  hscrollbar 1 \"\" 0 0 10 10 sort\nend\n",
                       "dialog A \"x\" 0 0 10 10\nend\ndialog a \"y\" 0 0 10 10\nend\n"};
  // `sort` is accepted for the combo box above but not here, and A and a count as one name because
  // lookups ignore case.
  for (const char* script : bad) {
    folder.Write("bad.qrc", script);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSuiteScript(folder.File("bad.qrc").c_str()), FALSE) << script;
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace
