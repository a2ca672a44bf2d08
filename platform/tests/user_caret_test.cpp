// The caret: its shapes inverted on the screen, the hide count, blinking on the virtual clock (by
// itself and inside the loop while the scripted user waits), taken away while its window paints or
// scrolls, and gone with its window.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/catch.h"
#include "platform/kernel/kernel.h"
#include "platform/tests/user_logwindow_test.h"
#include "platform/windows.h"

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;
constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kCyan = 0x00FFFF00;  // red inverted

class CaretTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    SetVirtualClock(SystemDateTime{2024, 1, 2, 0, 10, 0, 0}, 1000);
    window = MakeTopWindow("caret", WS_POPUP | WS_VISIBLE);
    ValidateRect(window, nullptr);
  }
  void TearDown() override {
    LoggingWindowTest::TearDown();
    UseRealClock();
  }
  COLORREF At(int x, int y) const {
    POINT p{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    ClientToScreen(window, &p);
    return GetScreenPixel(p.x, p.y);
  }
  static bool Drawn() {
    CaretState state;
    GetCaretState(&state);
    return state.drawn;
  }
  // One look at the queue, as a loop makes between waits.
  static void Look() {
    MSG msg;
    PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE | PM_NOYIELD);
  }
  HWND window = 0;
};

TEST_F(CaretTest, EachShapeInvertsItsPixelsAndErasingGivesThemBack) {
  BYTE white[4 * 5] = {};
  for (BYTE& row : white) row = 0xFF;
  HBITMAP bitmap = CreateBitmap(3, 5, 1, 1, white);
  struct Case {
    const char* name;
    HBITMAP shape;
    int width, height;
    int seenWidth, seenHeight;  // the caret's size
    COLORREF inside;            // a pixel of the white window under the drawn caret
  };
  const Case cases[] = {
      {"solid", 0, 2, 10, 2, 10, kBlack},
      {"gray", CARET_GRAY_BITMAP, 4, 6, 4, 6, 0x007F7F7F},
      {"bitmap: its own size", bitmap, 20, 20, 3, 5, kBlack},
      {"no size: the border's", 0, 0, 0, 1, 1, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CreateCaret(window, c.shape, c.width, c.height));
    ASSERT_TRUE(SetCaretPos(30, 40));
    EXPECT_EQ(At(30, 40), kWhite);  // made hidden
    ASSERT_TRUE(ShowCaret(window));
    EXPECT_EQ(At(30, 40), c.inside);
    EXPECT_EQ(At(30 + c.seenWidth - 1, 40 + c.seenHeight - 1), c.inside);
    EXPECT_EQ(At(30 + c.seenWidth, 40), kWhite);
    EXPECT_EQ(At(30, 40 + c.seenHeight), kWhite);
    CaretState state;
    ASSERT_TRUE(GetCaretState(&state));
    EXPECT_EQ(state.width, c.seenWidth);
    EXPECT_EQ(state.height, c.seenHeight);
    ASSERT_TRUE(DestroyCaret());
    EXPECT_EQ(At(30, 40), kWhite);
    EXPECT_EQ(At(30 + c.seenWidth - 1, 40 + c.seenHeight - 1), kWhite);
  }
  EXPECT_FALSE(DestroyCaret());
  EXPECT_FALSE(CreateCaret(0x7777, 0, 2, 2));
  DeleteObject(bitmap);
}

TEST_F(CaretTest, HidesAndShowsAreCountedAndBelongToTheCaretsWindow) {
  HWND other = MakeTopWindow("other", WS_POPUP | WS_VISIBLE);
  MoveWindow(other, 600, 500, 50, 50, FALSE);
  ValidateRect(other, nullptr);
  EXPECT_FALSE(ShowCaret(window));  // no caret yet
  ASSERT_TRUE(CreateCaret(window, 0, 2, 8));
  EXPECT_FALSE(ShowCaret(other));
  EXPECT_TRUE(ShowCaret(0));  // 0: whichever window has it
  EXPECT_TRUE(Drawn());
  EXPECT_FALSE(ShowCaret(window));  // the count is 0 already: it stays 0
  EXPECT_FALSE(HideCaret(other));
  EXPECT_TRUE(HideCaret(window));
  EXPECT_TRUE(HideCaret(window));
  EXPECT_FALSE(Drawn());
  EXPECT_EQ(At(0, 0), kWhite);
  EXPECT_TRUE(ShowCaret(window));
  EXPECT_FALSE(Drawn());  // hidden twice, shown once
  EXPECT_TRUE(ShowCaret(window));
  EXPECT_TRUE(Drawn());
  EXPECT_EQ(At(0, 0), kBlack);
  // Moving a seen caret erases it at the old place and draws it at the new one.
  EXPECT_TRUE(SetCaretPos(50, 20));
  EXPECT_EQ(At(0, 0), kWhite);
  EXPECT_EQ(At(51, 27), kBlack);
  POINT where;
  EXPECT_TRUE(GetCaretPos(&where));
  EXPECT_EQ(where.x, 50);
  EXPECT_EQ(where.y, 20);
  // A new caret replaces the old one, which is taken away first.
  ASSERT_TRUE(CreateCaret(other, 0, 3, 3));
  EXPECT_EQ(At(51, 27), kWhite);
  EXPECT_FALSE(HideCaret(window));
  // The caret goes with its window.
  DestroyWindow(other);
  CaretState state;
  EXPECT_FALSE(GetCaretState(&state));
  EXPECT_EQ(state.hwnd, 0);
  EXPECT_FALSE(GetCaretPos(&where));
}

TEST_F(CaretTest, ASeenCaretBlinksAtTheBlinkTimeOfTheClock) {
  EXPECT_EQ(GetCaretBlinkTime(), 530u);
  ASSERT_TRUE(CreateCaret(window, 0, 2, 8));
  ShowCaret(window);
  struct Step {
    DWORD advance;
    bool drawn;
  };
  const Step steps[] = {{529, true}, {1, false}, {529, false}, {1, true}, {530, false}, {2000, true}};
  for (const Step& step : steps) {
    AdvanceVirtualClock(step.advance);
    Look();
    EXPECT_EQ(Drawn(), step.drawn) << "after " << step.advance;
    EXPECT_EQ(At(0, 0), step.drawn ? kBlack : kWhite);
  }
  // Several elapsed intervals give one toggle, and the next comes a whole interval later.
  SetCaretBlinkTime(100);
  AdvanceVirtualClock(530);
  Look();
  EXPECT_FALSE(Drawn());
  AdvanceVirtualClock(99);
  Look();
  EXPECT_FALSE(Drawn());
  AdvanceVirtualClock(1);
  Look();
  EXPECT_TRUE(Drawn());
  // A hidden caret does not blink; shown again it is drawn at once.
  HideCaret(window);
  AdvanceVirtualClock(1000);
  Look();
  EXPECT_FALSE(Drawn());
  ShowCaret(window);
  EXPECT_TRUE(Drawn());
  SetCaretBlinkTime(0);  // ignored
  EXPECT_EQ(GetCaretBlinkTime(), 100u);
}

std::vector<bool>& SeenByTheUser() {
  static std::vector<bool> seen;
  return seen;
}

void LookAtTheCaret(void*) {
  CaretState state;
  GetCaretState(&state);
  SeenByTheUser().push_back(state.drawn);
}

// The blinking needs no timer: the loop's wait wakes for it while the user waits between actions.
TEST_F(CaretTest, TheLoopBlinksTheCaretWhileTheUserWaits) {
  HWND child = MakeChildWindow(window, 4);
  ValidateRect(child, nullptr);
  SetFocus(child);
  ASSERT_TRUE(CreateCaret(child, 0, 2, 8));
  ShowCaret(child);
  SeenByTheUser().clear();
  const DWORD waits[] = {600, 530, 100, 430, 530};
  for (DWORD wait : waits) {
    ScriptWait(wait);
    ScriptCall(LookAtTheCaret, nullptr);
  }
  ScriptTypeKeys("x");
  MSG msg;
  do {
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    DispatchMessage(&msg);
  } while (msg.message != WM_KEYDOWN);
  // At 600, 1130, 1230, 1660, 2190 ms after showing: toggles at 530, 1060, 1590, 2120.
  EXPECT_EQ(SeenByTheUser(), (std::vector<bool>{false, true, true, false, true}));
  EXPECT_EQ(msg.time, 1000u + 2190u);
}

TEST_F(CaretTest, ACaretAloneDoesNotKeepTheLoopWaiting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(CreateCaret(window, 0, 2, 8));
  ShowCaret(window);
  MSG msg;
  EXPECT_DEATH(GetMessage(&msg, 0, 0, 0), "no message can ever arrive");
}

struct PaintProbe {
  COLORREF underCaretInPaint = 0;
  bool drawnInPaint = true;
  bool throwInPaint = false;
  CATCHBUF* point = nullptr;
};

PaintProbe& Probe() {
  static PaintProbe probe;
  return probe;
}

LRESULT PaintRed(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  POINT p{10, 10};
  ClientToScreen(hwnd, &p);
  Probe().underCaretInPaint = GetScreenPixel(p.x, p.y);
  CaretState state;
  GetCaretState(&state);
  Probe().drawnInPaint = state.drawn;
  if (Probe().throwInPaint) Throw(Probe().point, 7);
  RECT all{0, 0, 400, 400};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &all, red);
  DeleteObject(red);
  EndPaint(hwnd, &paint);
  return 0;
}

TEST_F(CaretTest, ThePaintOfItsWindowDrawsWithoutTheCaret) {
  RegisterTestClass("RedCaretPainter", PaintRed);
  HWND painter = CreateWindow("RedCaretPainter", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, 0, 0, 1, nullptr);
  ValidateRect(painter, nullptr);
  ASSERT_TRUE(CreateCaret(painter, 0, 2, 8));
  SetCaretPos(10, 10);
  ShowCaret(painter);
  POINT p{10, 10};
  ClientToScreen(painter, &p);
  ASSERT_EQ(GetScreenPixel(p.x, p.y), kBlack);
  Probe() = PaintProbe{};
  InvalidateRect(painter, nullptr, FALSE);  // no erasing: only the caret's hiding whitens its place
  UpdateWindow(painter);
  EXPECT_EQ(Probe().underCaretInPaint, kWhite);
  EXPECT_FALSE(Probe().drawnInPaint);
  EXPECT_EQ(GetScreenPixel(p.x, p.y), kCyan);  // back over the new pixels
  CaretState state;
  GetCaretState(&state);
  EXPECT_EQ(state.hideCount, 0);
  EXPECT_TRUE(state.drawn);

  // A Throw out of the paint shows the caret again as the paint session ends.
  CATCHBUF point{};
  Probe().throwInPaint = true;
  Probe().point = &point;
  InvalidateRect(painter, nullptr, FALSE);
  EXPECT_EQ(Catch(point, [&] { UpdateWindow(painter); }), 7);
  GetCaretState(&state);
  EXPECT_EQ(state.hideCount, 0);
  EXPECT_TRUE(state.drawn);

  // The paint of another window leaves the caret alone.
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  GetCaretState(&state);
  EXPECT_TRUE(state.drawn);
}

TEST_F(CaretTest, ScrollingMovesTheContentButNotTheCaret) {
  ASSERT_TRUE(CreateCaret(window, 0, 2, 8));
  SetCaretPos(10, 10);
  ShowCaret(window);
  ScrollWindowEx(window, 20, 0, nullptr, nullptr, 0, nullptr, 0);
  EXPECT_EQ(At(10, 10), kBlack);
  EXPECT_EQ(At(30, 10), kWhite);  // no copy of the caret went along with the pixels
  HideCaret(window);
  EXPECT_EQ(At(10, 10), kWhite);
}

}  // namespace
