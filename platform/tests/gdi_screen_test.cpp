// GDI's screen DCs made from an origin and visible rectangles, the damage a display backend
// reads, and USER's window DCs built on them (GetWindowDC's origin and area).
#include <gtest/gtest.h>

#include "platform/gdi/screen.h"
#include "platform/windows.h"

namespace {

constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kWhite = 0x00FFFFFF;

class ScreenDcTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlatformForTests(); }
  void TearDown() override {
    if (const char* broken = CheckGdiState(); broken != nullptr) ADD_FAILURE() << broken;
    EXPECT_EQ(CountOpenDcsForTests(), 0);
    ResetPlatformForTests();
  }
  static void FillRed(HDC dc, int left, int top, int right, int bottom) {
    RECT rect{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::int16_t>(right),
              static_cast<std::int16_t>(bottom)};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &rect, red);
    DeleteObject(red);
  }
};

TEST_F(ScreenDcTest, DrawsAtItsOriginOnlyInsideItsVisibleRectangles) {
  RectList visible(DevRect{0, 0, 40, 40});
  visible.Subtract(DevRect{10, 10, 20, 20});  // a hole, as a window above would leave
  HDC dc = CreateScreenDc(0x1234, 100, 50, visible);
  ASSERT_NE(dc, 0);
  EXPECT_EQ(WindowFromScreenDc(dc), 0x1234);
  FillRed(dc, -10, -10, 100, 100);
  EXPECT_EQ(GetScreenPixel(100, 50), kRed);
  EXPECT_EQ(GetScreenPixel(139, 89), kRed);
  EXPECT_EQ(GetScreenPixel(140, 50), kWhite);
  EXPECT_EQ(GetScreenPixel(99, 50), kWhite);
  EXPECT_EQ(GetScreenPixel(115, 65), kWhite);  // the hole
  EXPECT_FALSE(FreeScreenDc(0x9999, dc));      // not made for that window
  EXPECT_FALSE(DeleteDC(dc));                  // a screen DC is freed, not deleted
  EXPECT_TRUE(FreeScreenDc(0x1234, dc));
}

TEST_F(ScreenDcTest, DamageCoversWhatWasDrawnAndIsTakenOnce) {
  RECT box{};
  TakeScreenDamage(&box);  // the new screen itself
  EXPECT_FALSE(TakeScreenDamage(&box));
  HDC dc = CreateScreenDc(0, 200, 100, RectList(DevRect{0, 0, 30, 20}));
  FillRed(dc, 5, 5, 10, 10);
  ASSERT_TRUE(TakeScreenDamage(&box));
  // At least the pixels drawn, at most the DC's visible area.
  EXPECT_LE(box.left, 205);
  EXPECT_LE(box.top, 105);
  EXPECT_GE(box.right, 210);
  EXPECT_GE(box.bottom, 110);
  EXPECT_GE(box.left, 200);
  EXPECT_GE(box.top, 100);
  EXPECT_LE(box.right, 230);
  EXPECT_LE(box.bottom, 120);
  EXPECT_FALSE(TakeScreenDamage(&box));
  FreeScreenDc(0, dc);
  RECT area{0, 0, 50, 50};
  ScrollScreenPixels(&area, 0, 5);
  ASSERT_TRUE(TakeScreenDamage(&box));
  EXPECT_EQ(box.right, 50);
  EXPECT_EQ(box.bottom, 50);
  int width = 0, height = 0;
  const std::uint32_t* pixels = ScreenPixels(&width, &height);
  EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(height, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(pixels[static_cast<std::size_t>(107 * width + 207)], kRed);
}

LRESULT Plain(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(ScreenDcTest, GetWindowDcCoversTheFrameAndGetDcOnlyTheClientArea) {
  WNDCLASS info{};
  info.lpfnWndProc = Plain;
  info.hInstance = 1;
  info.lpszClassName = "Framed";
  RegisterClass(&info);
  HWND hwnd = CreateWindow("Framed", "", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 150, 0, 0, 1, nullptr);
  ValidateRect(hwnd, nullptr);
  RECT window{};
  GetWindowRect(hwnd, &window);
  POINT client{0, 0};
  ClientToScreen(hwnd, &client);
  ASSERT_GT(client.y, window.top);  // the caption lies above the client area

  HDC whole = GetWindowDC(hwnd);
  ASSERT_NE(whole, 0);
  EXPECT_EQ(WindowFromDC(whole), hwnd);
  FillRed(whole, 0, 0, 1000, 1000);
  EXPECT_EQ(GetScreenPixel(window.left, window.top), kRed);
  EXPECT_EQ(GetScreenPixel(window.right - 1, window.bottom - 1), kRed);
  EXPECT_EQ(GetScreenPixel(window.right, window.bottom), kWhite);
  EXPECT_EQ(ReleaseDC(hwnd, whole), 1);

  RECT all{0, 0, 1000, 1000};
  HDC dc = GetDC(hwnd);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetScreenPixel(window.left, window.top), kRed);  // the caption is not the client's
  EXPECT_EQ(GetScreenPixel(client.x, client.y), kWhite);
  EXPECT_EQ(ReleaseDC(0, dc), 0);
  EXPECT_EQ(ReleaseDC(hwnd, dc), 1);

  // The visible area follows the window: hidden, nothing shows.
  EXPECT_FALSE(GetWindowVisibleArea(hwnd, true).Empty());
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_TRUE(GetWindowVisibleArea(hwnd, true).Empty());
  EXPECT_TRUE(GetWindowVisibleArea(hwnd, false).Empty());
}

}  // namespace
