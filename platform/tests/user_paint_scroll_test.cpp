// BeginPaint's clip to the update area, and ScrollWindowEx moving the screen's pixels.
#include <gtest/gtest.h>

#include "platform/tests/user_logwindow_test.h"
#include "platform/windows.h"

namespace {

// Judges painting and scrolling by reading single screen pixels back. MakePainter supplies a
// window whose procedure paints red, with its first paint already cancelled, so red shows only
// where a test causes it. At turns client coordinates into screen coordinates before reading,
// because the window stands at 100, 100.
constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kWhite = 0x00FFFFFF;

LRESULT FillRedOnPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT all{0, 0, 400, 400};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &all, red);  // the whole client area: the clip keeps it inside the update area
  DeleteObject(red);
  EndPaint(hwnd, &paint);
  return 0;
}

class PaintScrollTest : public LoggingWindowTest {
 protected:
  HWND MakePainter() {
    WNDCLASS info{};
    info.lpfnWndProc = FillRedOnPaint;
    info.hInstance = 1;
    info.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    info.lpszClassName = "RedPainter";
    RegisterClass(&info);
    HWND hwnd = CreateWindow("RedPainter", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, 0, 0, 1, nullptr);
    // Drops the paint pending from creation; otherwise UpdateWindow would redden the whole client
    // area and the clip could not be seen.
    ValidateRect(hwnd, nullptr);
    return hwnd;
  }
  static COLORREF At(HWND hwnd, int x, int y) {
    POINT p{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    ClientToScreen(hwnd, &p);
    return GetScreenPixel(p.x, p.y);
  }
};

TEST_F(PaintScrollTest, BeginPaintDrawsOnlyInsideTheUpdateArea) {
  HWND hwnd = MakePainter();
  RECT part{10, 10, 20, 20};
  InvalidateRect(hwnd, &part, FALSE);
  UpdateWindow(hwnd);
  EXPECT_EQ(At(hwnd, 15, 15), kRed);
  EXPECT_EQ(At(hwnd, 5, 5), kWhite);
  // The right and bottom edges are exclusive, so x = 20 lies just outside the area 10 to 20.
  EXPECT_EQ(At(hwnd, 20, 15), kWhite);
}

TEST_F(PaintScrollTest, ScrollWindowExMovesPixelsAndInvalidatesWhatItUncovers) {
  HWND hwnd = MakePainter();
  HDC dc = GetDC(hwnd);
  RECT block{0, 0, 10, 10};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &block, red);
  DeleteObject(red);
  ReleaseDC(hwnd, dc);
  RECT updated;
  // The block 0..10 moves by 30, 5 to x 30..40 and y 5..15. The uncovered strips are x 0..30 and y
  // 0..5, whose bounding rectangle is the whole 200 x 100 client area.
  EXPECT_EQ(ScrollWindowEx(hwnd, 30, 5, nullptr, nullptr, 0, &updated, SW_INVALIDATE), 2);
  EXPECT_EQ(At(hwnd, 35, 10), kRed);  // moved with the content
  EXPECT_EQ(At(hwnd, 45, 10), kWhite);
  EXPECT_EQ(updated.left, 0);
  EXPECT_EQ(updated.top, 0);
  EXPECT_EQ(updated.right, 200);
  EXPECT_EQ(updated.bottom, 100);  // the strips at the left and the top together
  RECT pending;
  EXPECT_TRUE(GetUpdateRect(hwnd, &pending, FALSE));
  // A scroll by nothing uncovers nothing, which gives 1, the empty region; 0 is kept for errors
  // such as the bad handle below.
  EXPECT_EQ(ScrollWindowEx(hwnd, 0, 0, nullptr, nullptr, 0, &updated, SW_INVALIDATE), 1);
  RECT outside{300, 300, 400, 400};
  EXPECT_EQ(ScrollWindowEx(hwnd, 5, 0, &outside, nullptr, 0, nullptr, 0), 1);  // nothing inside the client area
  EXPECT_EQ(ScrollWindowEx(0x7777, 5, 0, nullptr, nullptr, 0, nullptr, 0), 0);
}

}  // namespace
