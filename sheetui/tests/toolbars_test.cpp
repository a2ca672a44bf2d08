// The tool bars in the host's frame: the combos' fields, the remembered button states, the
// button images and docking.
#include "sheetui/toolbars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fonts.h"
#include "core/tablemessages.h"
#include "platform/gdi/gdi.h"
#include "platform/suite/strips.h"
#include "platform/suite/suite.h"
#include "platform/user/script.h"
#include "platform/user/user.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

// Drives the strips as a user would, with scripted keys, clicks and drags, and reads the outcome
// from the combos, the button states, the screen and the dock rectangle. SetUp replaces the
// module's strips with a fresh, visible format strip on the host frame, and the tests reach its
// combos through Sizes, Field and Entries. The strips must be destroyed before the state is reset,
// because the reset forgets their handles. The docking test swaps in a frame of its own, and the
// last test adds a command strip.
class ToolbarsTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    DestroyFormatStrip();  // the module's own, made at its start
    DestroyCommandStrip();
    ResetToolbarsState();
    ASSERT_NE(CreateFormatStrip(frame, &dock), 0);
    AttachStripToFrame(GetFormatStripWindow(), frame);
    ShowFormatStrip(1);
  }
  void TearDown() override {
    DestroyFormatStrip();
    DestroyCommandStrip();
    SheetTest::TearDown();
  }
  static HWND Sizes() { return GetDlgItem(GetFormatStripWindow(), IDC_FONT_SIZE_COMBO); }
  // Reads the list in its stored order. CB_GETLBTEXT takes no buffer size, so entries must stay
  // under 64 characters.
  static std::vector<std::string> Entries(HWND combo) {
    std::vector<std::string> entries;
    const auto count = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[64] = "";
      SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      entries.emplace_back(text);
    }
    return entries;
  }
  // The first child of an editable combo is its edit field, the window that EDITSUBCLASSPROC
  // handles and that must have the focus for typed keys.
  static HWND Field(HWND combo) { return GetWindow(combo, GW_CHILD); }
  RECT dock{};
};

TEST_F(ToolbarsTest, ATypedSizeJoinsTheListInNumericOrder) {
  HWND sizes = Sizes();
  SendMessage(sizes, CB_RESETCONTENT, 0, 0);
  for (const char* size : {"8", "9", "10", "12", "16"}) SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
  SetFocus(Field(sizes));
  // The first two keys select the old text so that 14 replaces it. Enter then adds 14 and sorts by
  // value; as text, 10 would come before 8.
  Play("{CTRL+HOME}{SHIFT+END}14{ENTER}");
  EXPECT_EQ(Entries(sizes), (std::vector<std::string>{"8", "9", "10", "12", "14", "16"}));
  BYTE size = 0;
  EXPECT_EQ(GetStripSize(&size), 14);
  EXPECT_NE(GetFocus(), Field(sizes));  // the focus went to the frame
}

TEST_F(ToolbarsTest, SizesOutsideTheByteAreRefused) {
  HWND sizes = Sizes();
  SendMessage(sizes, CB_RESETCONTENT, 0, 0);
  SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("10"));
  // Both 300 and 0 fall outside 1 to 254, and the null face leaves the face list alone, so neither
  // call changes anything.
  SetStripFaceAndSize(nullptr, 300);
  SetStripFaceAndSize(nullptr, 0);
  EXPECT_EQ(Entries(sizes), (std::vector<std::string>{"10"}));
}

TEST_F(ToolbarsTest, EscapeRestoresTheSelectionTheFieldHadWhenFocused) {
  HWND sizes = Sizes();
  SendMessage(sizes, CB_RESETCONTENT, 0, 0);
  for (const char* size : {"8", "10", "12"}) SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
  SendMessage(sizes, CB_SETCURSEL, 2, 0);
  SetFocus(Field(sizes));
  // Moves the selection after the focus arrived, so index 2 is the one remembered and index 0 the
  // one Escape has to undo.
  SendMessage(sizes, CB_SETCURSEL, 0, 0);
  Play("{ESC}");
  EXPECT_EQ(SendMessage(sizes, CB_GETCURSEL, 0, 0), 2);
}

TEST_F(ToolbarsTest, ALongFaceIsCutToTheFaceEntry) {
  const std::string longName(59, 'Q');
  SetStripFaceAndSize(longName.c_str(), 0);
  char face[FACE_NAME_SIZE] = "";
  ASSERT_EQ(GetStripFaceText(face), 1);
  // The buffer counts the terminator, so 27 of the 59 characters remain.
  EXPECT_EQ(std::string(face), std::string(27, 'Q'));
}

TEST_F(ToolbarsTest, EditingDisablesTheAlignmentGroupButNotTheStyles) {
  // A bold, centred cell: the strip shows both.
  SendMessage(tableWindow, TWM_APPLY_ALIGNMENT, 0, 0x92);
  SendMessage(tableWindow, TWM_APPLY_FONT_STYLE, 0, MAKELONG(1, 1));
  HWND strip = GetFormatStripWindow();
  Play("1");
  ASSERT_NE(table->editing, 0);
  for (WORD id : {IDM_ALIGN_LEFT, IDM_ALIGN_CENTER, IDM_ALIGN_RIGHT, IDM_ALIGN_JUSTIFY, IDM_CENTER_ACROSS,
                  HOST_COMMAND_BUTTON}) {
    EXPECT_EQ(GetStripButtonState(strip, id), STRIP_BUTTON_DISABLED) << id;
  }
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(strip, IDC_STYLE_COMBO)));
  // SetFormatStripDisabled covers the alignment buttons, the host command button and the style
  // combo, so bold keeps its state.
  EXPECT_EQ(GetStripButtonState(strip, IDM_BOLD), STRIP_BUTTON_PRESSED);
  Play("{ESC}");
  EXPECT_EQ(GetStripButtonState(strip, IDM_ALIGN_CENTER), STRIP_BUTTON_PRESSED);  // the remembered one
  EXPECT_EQ(GetStripButtonState(strip, IDM_ALIGN_LEFT), STRIP_BUTTON_RELEASED);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(strip, IDC_STYLE_COMBO)));
  EXPECT_EQ(IsStripButtonSet(IDM_BOLD), 0);  // pressed: a click turns bold off
}

TEST_F(ToolbarsTest, TheBoldButtonShowsItsCellOfTheBitmap) {
  HWND strip = GetFormatStripWindow();
  // Paints the strip now, since the loop below reads pixels from the screen.
  UpdateWindow(strip);
  RECT image{};
  ASSERT_TRUE(GetStripButtonImageRect(strip, IDM_BOLD, &image));
  const SuiteImage* bitmap = FindSuiteBitmapImage(7110);
  ASSERT_NE(bitmap, nullptr);
  int compared = 0, differing = 0;
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Bold's cell starts at column 0, row 31 of bitmap 7110 and is 16 by 15, so the pixel at x
      // 2, y 1 is read from row 32, column 2.
      const std::size_t at = static_cast<std::size_t>((31 + y) * bitmap->width + x);
      // Pixels that are not fully opaque may show the button face behind them and cannot be
      // compared.
      if (bitmap->alpha[at] != 255) continue;
      ++compared;
      if (GetScreenPixel(image.left + x, image.top + y) != bitmap->pixels[at]) ++differing;
    }
  }
  // Without this, a cell with no opaque pixel would pass with nothing compared.
  EXPECT_GT(compared, 0);
  EXPECT_EQ(differing, 0);
}

// A frame of the test's own whose WM_COMMAND from the strip runs the docking protocol.
LRESULT DockingFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && wParam == 4001 && lParam != 0) {  // the strip's own id: a notification
    // The null rectangle is allowed: the new dock is still stored in the module, and the test
    // reads it with GetFormatStripRect.
    return OnFormatStripDock(hwnd, reinterpret_cast<StripNotifyRecord*>(lParam), nullptr);
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(ToolbarsTest, DockingAtTheBottomAndTheRefusedSides) {
  // The module keeps one format strip handle, so the fixture's strip has to go before another is
  // created.
  DestroyFormatStrip();
  WNDCLASS c{};
  c.lpfnWndProc = DockingFrameProc;
  c.lpszClassName = "DockingFrame";
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClass(&c);
  HWND owner = CreateWindow("DockingFrame", "Docking", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 300, 0, 0, 0, nullptr);
  RECT rect{};
  HWND strip = CreateFormatStrip(owner, &rect);
  ASSERT_NE(strip, 0);
  ShowFormatStrip(1);
  // Docked at the top, the strip's height is in the bottom field; docked at the bottom it moves to
  // the top field.
  const int h = rect.bottom;
  EXPECT_GT(h, 0);
  // A refused side changes nothing.
  StripNotifyRecord refused{STRIP_DOCKED, 3, RECT{}, strip};
  // Side 3 is turned down before the record, the stored dock or the caller's rectangle is written.
  EXPECT_EQ(OnFormatStripDock(owner, &refused, &rect), 0);
  GetFormatStripRect(&rect);
  EXPECT_EQ(rect.bottom, h);
  // Dragged by its empty right end (past the items) to the frame's bottom edge.
  RECT window{}, client{};
  GetWindowRect(strip, &window);
  GetClientRect(owner, &client);
  POINT bottom{0, client.bottom};
  ClientToScreen(owner, &bottom);
  const int x = window.right - 5, y = window.top + 3;
  // Drops five pixels above the frame's lower client edge, inside the range where the strip docks.
  ScriptDrag(x, y, x, bottom.y - 5);
  Pump();
  EXPECT_EQ(GetStripSide(strip), STRIP_SIDE_BOTTOM);
  GetFormatStripRect(&rect);
  EXPECT_EQ(rect.top, h);
  EXPECT_EQ(rect.bottom, 0);
  // The strip goes before its owner, and the class after its last window. TearDown then finds a
  // zero handle and has nothing left to destroy.
  DestroyFormatStrip();
  DestroyWindow(owner);
  UnregisterClass("DockingFrame", 0);
}

TEST_F(ToolbarsTest, CommandStripTogglesAndTheFaceGlyphs) {
  ASSERT_NE(CreateCommandStrip(frame, nullptr), 0);
  SetGridLinesButton(1);
  EXPECT_EQ(GetStripButtonState(GetCommandStripWindow(), 1021), STRIP_BUTTON_PRESSED);
  SetAutoRecalcButton(0);
  EXPECT_EQ(GetStripButtonState(GetCommandStripWindow(), 1046), STRIP_BUTTON_RELEASED);
  EXPECT_EQ(ChooseFaceGlyph("Arial"), 2);  // TrueType, whatever else it is
}

}  // namespace
