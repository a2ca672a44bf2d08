// Tests of the shared helpers that use the platform: date names and the clock, tool-bar control
// sizes, the framed sample field, window centring, the module folder, the helper error box and the
// floating-point set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/helpers.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/corereset.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"
#include "platform/tests/test_folder.h"

namespace {

// These tests check the helpers that depend on platform state: string resources, a virtual clock,
// recorded drawing calls, windows and message boxes. The fixture resets the core before and after
// each test because the helpers keep their results in shared globals such as the date names. Most
// tests first put the platform into a known state, call one helper, then compare its result or the
// recorded calls. The floating-point test stands outside the fixture and saves and restores the
// processor's control registers itself.
class HelpersPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSheetCoreForTests(); }
  void TearDown() override { ResetSheetCoreForTests(); }
};

// ---- dates and the clock ------------------------------------------------------------------------

TEST_F(HelpersPlatformTest, LoadsThreeLetterDateNames) {
  // A result of 0 means that every name was loaded.
  EXPECT_EQ(LoadDateNames(), 0);
  for (const char* name : helpers.monthNames) {
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_LE(std::strlen(name), 3u);
  }
  for (const char* name : helpers.dayNames) {
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_LE(std::strlen(name), 3u);
  }
  char expected[DATE_NAME_SIZE];
  // The last month and the last day are compared with their own resource strings, so a shifted
  // index would show. The expected buffer has the size of a stored name and cuts the text at the
  // same length.
  LoadSuiteString(IDS_MONTH_NAMES + 11, expected, sizeof expected);
  EXPECT_STREQ(helpers.monthNames[11], expected);
  LoadSuiteString(IDS_DAY_NAMES + 6, expected, sizeof expected);
  EXPECT_STREQ(helpers.dayNames[6], expected);
}

// A name that is missing is reported, the others still load, and a longer text is cut to three
// characters.
TEST_F(HelpersPlatformTest, DateNamesMissingOrTooLong) {
  std::string script = "strings\n";
  for (int i = 0; i < 12; ++i) {
    // The script numbers the months from 5101 and leaves out index 6, which is 5107. Names below
    // ten get a zero, so they run from M01 to M12.
    if (i != 6) script += "  " + std::to_string(5101 + i) + " \"M" + (i < 9 ? "0" : "") + std::to_string(i + 1) + "\"\n";
  }
  script += "  5121 \"Sunday\"\n";
  for (int i = 1; i < 7; ++i) script += "  " + std::to_string(5121 + i) + " \"D" + std::to_string(i) + "\"\n";
  script += "end\n";
  const std::string path = WriteTestFile("helpers_dates.qrc", script);
  ASSERT_EQ(LoadSuiteScript(path.c_str()), 1) << GetSuiteScriptError();
  // An old name is planted in the gap, so the empty text expected below proves that a failed load
  // clears the entry.
  std::strcpy(helpers.monthNames[6], "old");
  EXPECT_NE(LoadDateNames(), 0);
  EXPECT_STREQ(helpers.monthNames[0], "M01");
  EXPECT_STREQ(helpers.monthNames[6], "");
  EXPECT_STREQ(helpers.monthNames[11], "M12");
  EXPECT_STREQ(helpers.dayNames[0], "Sun");
  EXPECT_STREQ(helpers.dayNames[6], "D6");
  std::remove(path.c_str());
}

TEST_F(HelpersPlatformTest, FormatsTheVirtualDateAndTime) {
  LoadDateNames();
  // The fourth value is 0 here and in the later clock, yet the expected day names are number 0 and
  // number 3. The weekday therefore has to follow from the date.
  SetVirtualClock(SystemDateTime{2025, 1, 5, 0, 9, 5, 3});  // a Sunday
  char date[CURRENT_DATE_TEXT_SIZE];
  // A one-digit day is padded with a blank, which gives two blanks after the comma; 31 below has
  // only one.
  const std::string expected =
      std::string(helpers.dayNames[0]) + ",  5 " + helpers.monthNames[0] + ", 2025";
  EXPECT_EQ(std::string(FormatCurrentDate(date)), expected);
  char time[CURRENT_TIME_TEXT_SIZE];
  EXPECT_STREQ(FormatCurrentTime(time), "09:05:03");
  EXPECT_EQ(GetSecondsOfDay(), 9 * 3600 + 5 * 60 + 3);
  std::int16_t day = 0;
  std::int16_t month = 0;
  std::int16_t year = 0;
  GetCurrentDate(&day, &month, &year);
  EXPECT_EQ(day, 5);
  EXPECT_EQ(month, 1);
  EXPECT_EQ(year, 2025);

  SetVirtualClock(SystemDateTime{2070, 12, 31, 0, 23, 59, 59});  // a Wednesday
  const std::string last =
      std::string(helpers.dayNames[3]) + ", 31 " + helpers.monthNames[11] + ", 2070";
  EXPECT_EQ(std::string(FormatCurrentDate(date)), last);
  EXPECT_STREQ(FormatCurrentTime(time), "23:59:59");
  // The last second of the day is 86399, too large for a 16-bit result.
  EXPECT_EQ(GetSecondsOfDay(), 86399);
  EXPECT_EQ(ReadSystemDate(), 0);
}

// ---- windows and the platform -------------------------------------------------------------------

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct Delivered {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
};
std::vector<Delivered> delivered;

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER || message == WM_KEYDOWN || message == WM_CHAR || message == WM_SETCURSOR) {
    delivered.push_back({hwnd, message, wParam});
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The class has to be registered before the window can be created. The result of the registration
// is not looked at, so callers check the returned handle instead. A popup without an owner takes x
// and y as screen coordinates.
HWND MakeWindow(int x, int y, int width, int height) {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = TestWindowProc;
  windowClass.lpszClassName = "helpersTestClass";
  RegisterClass(&windowClass);
  return CreateWindow("helpersTestClass", "", WS_POPUP, x, y, width, height, 0, 0, 0, nullptr);
}

TEST_F(HelpersPlatformTest, StripControlSizeFromDialogBaseUnits) {
  // The utility library's base units are 8 x 16 pixels: 14 dialog units are 28 pixels each way.
  ASSERT_EQ(GetSuiteDialogBaseUnits(), static_cast<DWORD>(MAKELONG(8, 16)));
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height: 14 * 8 / 4 and 14 * 16 / 8 both give 28.
  const ControlSize size = GetStripControlSize();
  EXPECT_EQ(size.width, 28);
  EXPECT_EQ(size.height, 28);
}

TEST_F(HelpersPlatformTest, DrawInnerFrameDrawsOneClosedRectangleAndFreesItsPen) {
  const HWND window = MakeWindow(10, 20, 40, 30);
  ASSERT_NE(window, 0);
  RECT client{};
  GetClientRect(window, &client);
  // The object count and the cleared call records are taken after the window exists, so only the
  // work of DrawInnerFrame is measured.
  const int objects = CountGdiObjectsForTests();
  ClearGdiCallRecords();
  DrawInnerFrame(window);
  const std::vector<GdiCallRecord>& calls = GetGdiCallRecords();
  ASSERT_EQ(calls.size(), 5u);
  // The frame lies one pixel inside the client area. Right and bottom are exclusive, so the
  // outermost pixel is at right - 1 and the frame at right - 2; a client area of 40 by 30 gives
  // corners (1, 1) and (38, 28).
  const int l = client.left + 1;
  const int t = client.top + 1;
  const int r = client.right - 2;
  const int b = client.bottom - 2;
  // One move and four lines return to the starting corner. LineTo leaves out its end point, so
  // each corner is drawn by the line that starts there.
  const int points[5][2] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(calls[i].op, i == 0 ? GdiOp::MoveTo : GdiOp::LineTo) << i;
    EXPECT_EQ(calls[i].args[0], points[i][0]) << i;
    EXPECT_EQ(calls[i].args[1], points[i][1]) << i;
    EXPECT_EQ(calls[i].hwnd, window);
    // The move draws nothing, so the pen colour is checked for the lines only.
    if (i > 0) {
      EXPECT_EQ(calls[i].penColor, RGB(0, 0, 0)) << i;
    }
  }
  // Equal counts show that the pen was deleted, and the next check that the device context was
  // released.
  EXPECT_EQ(CountGdiObjectsForTests(), objects);
  EXPECT_EQ(CountOpenDcsForTests(), 0);
}

TEST_F(HelpersPlatformTest, CenterWindowKeepsTheSize) {
  const HWND window = MakeWindow(3, 4, 200, 100);
  ASSERT_NE(window, 0);
  CenterWindow(window);
  RECT frame{};
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.right - frame.left, 200);
  EXPECT_EQ(frame.bottom - frame.top, 100);
  // The position depends on the screen and the window size alone; the starting point (3, 4) must
  // leave no trace.
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - 100) / 2);
}

TEST_F(HelpersPlatformTest, ModuleDirectoryEndsAtTheLastSeparator) {
  CreateModuleInstance("QMXSPS50", "/opt/chart/lib/qmxsps50.so");
  char buffer[64];
  EXPECT_STREQ(GetModuleDirectory(buffer, sizeof buffer), "/opt/chart/lib/");
  char small[8];
  // Eight bytes hold "/opt/ch" and its terminator, and the cut back to the last separator then
  // leaves "/opt/".
  EXPECT_STREQ(GetModuleDirectory(small, sizeof small), "/opt/");  // the path is cut to the buffer
  // The kernel state is cleared so that the second module instance takes the place of the first.
  ResetKernelForTests();
  CreateModuleInstance("QMXSPS50", "C:\\CHART\\QMXSPS50.DLL");
  GetModuleDirectory(buffer, sizeof buffer);
  EXPECT_EQ(buffer[std::strlen(buffer) - 1] == '\\' || buffer[std::strlen(buffer) - 1] == '/', true) << buffer;
}

TEST_F(HelpersPlatformTest, HelperErrorBeepsAndShowsItsStringOverTheHostFrame) {
  // The strings are loaded first because the expected text below is built with
  // messages.errorFormat.
  LoadUiStrings();
  lifecycle.hostFrameWindow = MakeWindow(0, 0, 100, 100);
  ShowHelperError();
  ASSERT_FALSE(GetMessageBeepRecords().empty());
  const std::vector<MessageBoxRecord>& boxes = GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, lifecycle.hostFrameWindow);
  // Only the icon bits are compared, which leaves the button bits of the type open.
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONSTOP);
  // The resource library's text of 4203, through the error format.
  char text[UI_STRING_SIZE];
  ASSERT_GT(LoadSuiteString(IDS_HELPER_ERROR, text, sizeof text), 0);
  char expected[1024];
  wsprintf(expected, messages.errorFormat, text);
  EXPECT_EQ(boxes[0].text, expected);
}

// ---- floating point -----------------------------------------------------------------------------

#if defined(__x86_64__) || defined(__i386__)
std::uint16_t ReadX87Control() {
  std::uint16_t control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  return control;
}
// Pending exception flags are cleared before the new word is loaded. A flag left set would trap at
// a later floating-point instruction once its exception is unmasked.
void WriteX87Control(std::uint16_t control) {
  __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(control));
}
std::uint32_t ReadMxcsr() {
  std::uint32_t value = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(value));
  return value;
}
void WriteMxcsr(std::uint32_t value) { __asm__ __volatile__("ldmxcsr %0" : : "m"(value)); }

TEST(InitFpuControl, MasksTheFourExceptionsAndSetsExtendedPrecision) {
  const std::uint16_t savedX87 = ReadX87Control();
  const std::uint32_t savedMxcsr = ReadMxcsr();
  // Start from every exception unmasked and 53-bit precision (flags clear, so nothing traps while
  // no floating-point instruction runs before the call).
  WriteX87Control(0x0240);
  // Bits 0 to 5 of MXCSR are the sticky flags and bits 7 to 12 the masks; both groups are cleared,
  // so every exception starts unmasked.
  WriteMxcsr(savedMxcsr & ~0x003Fu & ~0x1F80u);
  InitFpuControl();
  const std::uint16_t x87 = ReadX87Control();
  const std::uint32_t mxcsr = ReadMxcsr();
  // Both registers are restored before the first EXPECT, so the test library never runs with
  // exceptions unmasked.
  WriteX87Control(savedX87);
  WriteMxcsr(savedMxcsr);

  EXPECT_EQ(x87 & 0x003F, 0x001D);  // IM ZM OM UM masked; DM and PM as they were (unmasked)
  EXPECT_EQ(x87 & 0x0300, 0x0300);  // 64-bit mantissa
  // The SSE masks are in the x87 order, seven bits higher: 0x1D shifted left by 7 is 0x0E80.
  EXPECT_EQ(mxcsr & 0x1F80u, 0x0E80u);  // IM ZM OM UM masked; DM and PM as they were

  // From the usual start-up state nothing is unmasked and the arithmetic gives special values.
  InitFpuControl();
  // The volatile variable keeps the compiler from working out the divisions itself, so they run
  // under the control words just set.
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
  EXPECT_TRUE(std::isnan(zero / zero));
  WriteX87Control(savedX87);
  WriteMxcsr(savedMxcsr);
}
#endif

}  // namespace
