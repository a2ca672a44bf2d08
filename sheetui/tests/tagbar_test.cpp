// The tag bar in a table window with the host's tag manager, and the picture window.
#include "sheetui/tagbar.h"

#include <gtest/gtest.h>

#include "core/lifecycle.h"
#include "core/tablemessages.h"
#include "platform/gdi/gdi.h"
#include "platform/host/host.h"
#include "platform/user/script.h"
#include "platform/user/user.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

// Exercises the tag bar through real windows: each fixture test makes a bar on the table window,
// then reads sizes, focus and scan counts back through messages and window queries. MakeBar stores
// the handle in bar, which ControlRect reads and TearDown destroys, so a test calls MakeBar before
// anything else that needs the bar. The injected control failure is global state, so TearDown
// switches it off for the next test. One plain test checks the row height arithmetic without a
// window.
class TagBarTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    ResetTagBarState();
    RegisterTagBarClass();  // registered by the module's start already: the second is refused
  }
  void TearDown() override {
    // Goes before the base TearDown, while the table window the bar was made on still exists; a
    // failed MakeBar leaves 0 here.
    if (bar != 0) DestroyWindow(bar);
    SetTagControlsFailure(false);
    SheetTest::TearDown();
  }
  HWND MakeBar(int width) {
    bar = CreateTagBar(tableWindow);
    if (bar != 0) {
      MoveWindow(bar, 0, 0, width, 40, TRUE);
      ShowWindow(bar, SW_SHOW);
    }
    return bar;
  }
  RECT ControlRect(int id) const {
    RECT r{};
    GetWindowRect(GetDlgItem(bar, id), &r);
    return r;
  }
  HWND bar = 0;
};

TEST_F(TagBarTest, TheComboBoxTakesTheWidthButNotLessThanSevenScrollBars) {
  ASSERT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  ASSERT_NE(MakeBar(300), 0);
  // 300 leaves 176 for the combo, so 124 go elsewhere; at 200 that would leave 76, and the floor
  // of 7 * 17 = 119 applies.
  EXPECT_EQ(ControlRect(IDC_TAGBAR_COMBO).right - ControlRect(IDC_TAGBAR_COMBO).left, 176);
  MoveWindow(bar, 0, 0, 200, 40, TRUE);
  EXPECT_EQ(ControlRect(IDC_TAGBAR_COMBO).right - ControlRect(IDC_TAGBAR_COMBO).left, 119);
  EXPECT_EQ(SendMessage(bar, TWM_TAGBAR_MIN_WIDTH, 0, 0), 249);
  const RECT scan = ControlRect(IDC_TAGBAR_SCAN);
  EXPECT_EQ(scan.right - scan.left, 111);
  EXPECT_EQ(GetProp(bar, "QMXHelpID"), HID_TAG_BAR);
}

TEST_F(TagBarTest, HeightFromTheUiFont) {
  ASSERT_NE(MakeBar(300), 0);
  HDC dc = GetDC(bar);
  HGDIOBJ old = SelectObject(dc, lifecycle.uiFont);
  TEXTMETRIC m{};
  GetTextMetrics(dc, &m);
  SelectObject(dc, old);
  ReleaseDC(bar, dc);
  const int row = m.tmHeight + m.tmInternalLeading + m.tmExternalLeading + 6 * GetSystemMetrics(SM_CYBORDER);
  EXPECT_EQ(tagBars.tagRowHeight, row);
  EXPECT_EQ(SendMessage(bar, TWM_TAGBAR_HEIGHT, 0, 0), row + 6);
}

TEST(TagRowHeightTest, MetricsSixteenThreeNothing) {
  // 16 + 3 + 0 + 6 * 1 = 25; the next case is 16 + 3 + 2 + 6 * 2 = 33.
  EXPECT_EQ(TagRowHeight(16, 3, 0, 1), 25);  // the bar: 25 + 6 = 31
  EXPECT_EQ(TagRowHeight(16, 3, 2, 2), 33);
}

TEST_F(TagBarTest, NoControlsNoBar) {
  SetTagControlsFailure(true);
  EXPECT_EQ(MakeBar(300), 0);
}

TEST_F(TagBarTest, TheScanButtonScansAndTheFocusGoesBack) {
  ASSERT_NE(MakeBar(300), 0);
  const RECT scan = ControlRect(IDC_TAGBAR_SCAN);
  ScriptClick((scan.left + scan.right) / 2, (scan.top + scan.bottom) / 2);
  Pump();
  EXPECT_EQ(GetTagManagerScans(static_cast<TagManager*>(table->tagManager)), 1);
  EXPECT_EQ(GetFocus(), table->gridWindow);  // the table window hands it on to its sheet
  SetFocus(bar);
  EXPECT_EQ(GetFocus(), table->gridWindow);  // the table window hands it on to its sheet
}

TEST_F(TagBarTest, ANotificationTheTagManagerLeavesGoesToTheDefault) {
  ASSERT_NE(MakeBar(300), 0);
  HWND combo = GetDlgItem(bar, IDC_TAGBAR_COMBO);
  SetFocus(combo);
  // The notification is packed with the window in the low word of lParam and the code in the high
  // word.
  SendMessage(bar, WM_COMMAND, IDC_TAGBAR_COMBO, MAKELONG(combo, CBN_SETFOCUS));
  EXPECT_EQ(GetFocus(), combo);
  SendMessage(bar, WM_COMMAND, IDC_TAGBAR_COMBO, MAKELONG(combo, CBN_SELCHANGE));
  EXPECT_EQ(GetFocus(), table->gridWindow);  // the table window hands it on to its sheet
}

TEST_F(TagBarTest, PictureSizeAndASecondRegistrationKeepsOneBitmap) {
  ASSERT_EQ(RegisterPictureClass(), 1);
  // Counted after the first registration, so the class's bitmap is already included and
  // unregistering must end one lower.
  const int objects = CountGdiObjectsForTests();
  ASSERT_EQ(RegisterPictureClass(), 1);
  EXPECT_EQ(CountGdiObjectsForTests(), objects);
  HWND picture = CreatePictureWindow(tableWindow);
  ASSERT_NE(picture, 0);
  const auto size = static_cast<DWORD>(SendMessage(picture, TWM_PICTURE_SIZE, 0, 0));
  EXPECT_EQ(LOWORD(size), 16);
  EXPECT_EQ(HIWORD(size), 15);
  // A window class cannot be unregistered while one of its windows exists.
  DestroyWindow(picture);
  UnregisterPictureClass();
  EXPECT_EQ(CountGdiObjectsForTests(), objects - 1);
}

}  // namespace
