// Scroll bars: the range and position calls on bar controls and window bars, and the mouse and
// keys on a bar control through the scripted user (the thumb dragged, arrows repeating while held).
#include <gtest/gtest.h>

#include <vector>

#include "platform/tests/user_controls_test.h"

namespace {

constexpr int kBar = 30;

// One WM_VSCROLL or WM_HSCROLL the parent received.
struct Scroll {
  UINT message;
  WORD code;
  WORD position;
  HWND bar;
  bool operator==(const Scroll&) const = default;
};

std::vector<Scroll> ScrollsTo(HWND parent) {
  std::vector<Scroll> scrolls;
  for (const LoggedMessage& entry : MessageLog()) {
    if (entry.hwnd == parent && (entry.message == WM_VSCROLL || entry.message == WM_HSCROLL))
      scrolls.push_back(Scroll{entry.message, entry.wParam, LOWORD(entry.lParam), HIWORD(entry.lParam)});
  }
  return scrolls;
}

std::vector<WORD> Codes(const std::vector<Scroll>& scrolls) {
  std::vector<WORD> codes;
  for (const Scroll& scroll : scrolls) codes.push_back(scroll.code);
  return codes;
}

class ScrollBarTest : public ControlTest {
 protected:
  // A vertical bar 17 x 200 (arrows and thumb 17 pixels, 149 pixels for the thumb to travel), range 0..100.
  HWND MakeBar(DWORD style = SBS_VERT) {
    HWND bar = Make("ScrollBar", "", style, kBar, 20, 10, style == SBS_VERT ? 17 : 200, style == SBS_VERT ? 200 : 17);
    SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    MessageLog().clear();
    return bar;
  }
};

TEST_F(ScrollBarTest, RangesAndPositionsOfBarControlsAndWindowBars) {
  HWND bar = Make("ScrollBar", "", SBS_HORZ, kBar, 0, 0, 100, 17);
  int low = -1;
  int high = -1;
  GetScrollRange(bar, SB_CTL, &low, &high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 0));  // a control starts empty
  SetScrollRange(bar, SB_CTL, 1, 16384, TRUE);
  struct Case {
    int set;
    int previous;
    int now;
  };
  const Case cases[] = {{10, 1, 10}, {0, 10, 1}, {20000, 1, 16384}, {500, 16384, 500}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, c.set, TRUE), c.previous) << c.set;
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.now) << c.set;
  }
  SetScrollRange(bar, SB_CTL, 0, 100, FALSE);  // the position comes into the new range
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
  SetScrollRange(bar, SB_CTL, 50, 10, FALSE);  // a maximum below the minimum is the minimum
  GetScrollRange(bar, SB_CTL, &low, &high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(50, 50));
  EXPECT_EQ(SetScrollPos(parent, SB_CTL, 5, TRUE), 0);  // the parent is no bar control
  EXPECT_EQ(GetScrollPos(0xBEEF, SB_VERT), 0);
  ShowScrollBar(bar, SB_CTL, FALSE);
  EXPECT_FALSE(IsWindowVisible(bar));

  // A window's own bar: 0..100 until set; an empty range hides it and gives its room back.
  HWND window = Make("LogWindow", "", WS_VSCROLL, 31, 0, 50, 200, 100);
  GetScrollRange(window, SB_VERT, &low, &high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 100));
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
  MessageLog().clear();
  SetScrollRange(window, SB_VERT, 0, 0, TRUE);
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(LoggedKinds(window, {WM_SIZE}), (std::vector<UINT>{WM_SIZE}));
  SetScrollRange(window, SB_HORZ, 0, 10, TRUE);  // shows the horizontal bar
  EXPECT_NE(GetWindowLong(window, GWL_STYLE) & static_cast<LONG>(WS_HSCROLL), 0);
  EXPECT_EQ(SetScrollPos(window, SB_HORZ, 7, TRUE), 0);
  EXPECT_EQ(GetScrollPos(window, SB_HORZ), 7);
  ShowScrollBar(window, SB_BOTH, FALSE);
  EXPECT_EQ(GetWindowLong(window, GWL_STYLE) & static_cast<LONG>(WS_HSCROLL | WS_VSCROLL), 0);
  EXPECT_EQ(GetScrollPos(window, SB_HORZ), 7);  // hidden, the state stays
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksAndEndsAtThePositionReached) {
  struct Case {
    int to;  // the client y the thumb's middle is dragged to
    std::vector<WORD> tracked;
  };
  // The thumb's middle starts at 17 + 8; each pixel of travel is 100 / 149 of the range.
  const Case cases[] = {{100, {50}}, {1000, {100}}, {-50, {}}, {26, {1}}};
  for (const Case& c : cases) {
    HWND bar = MakeBar();
    POINT from = ScreenPoint(bar, 8, 25);
    POINT to = ScreenPoint(bar, 8, c.to);
    ScriptDrag(from.x, from.y, to.x, to.y);
    PumpScript();
    std::vector<Scroll> expected;
    for (WORD position : c.tracked) expected.push_back(Scroll{WM_VSCROLL, SB_THUMBTRACK, position, bar});
    WORD last = c.tracked.empty() ? 0 : c.tracked.back();
    expected.push_back(Scroll{WM_VSCROLL, SB_THUMBPOSITION, last, bar});
    expected.push_back(Scroll{WM_VSCROLL, SB_ENDSCROLL, 0, bar});
    EXPECT_EQ(ScrollsTo(parent), expected) << c.to;
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0) << c.to;  // the parent sets the position, nobody else
    EXPECT_EQ(GetCapture(), 0);
    DestroyWindow(bar);
  }
}

TEST_F(ScrollBarTest, AHeldArrowRepeatsOnTheClockAndTheTrackPages) {
  struct Case {
    const char* name;
    int y;          // where the button goes down
    DWORD held;     // ms
    UINT disabled;  // EnableScrollBar
    std::vector<WORD> codes;
  };
  const WORD down = SB_LINEDOWN;
  const std::vector<Case> cases = {
      {"a click", 195, 0, ESB_ENABLE_BOTH, {down, SB_ENDSCROLL}},
      {"held shorter than the first delay", 195, 300, ESB_ENABLE_BOTH, {down, SB_ENDSCROLL}},
      {"held for a second: again at 400 ms and every 100 ms after", 195, 1000, ESB_ENABLE_BOTH,
       {down, down, down, down, down, down, down, SB_ENDSCROLL}},
      {"the up arrow", 3, 450, ESB_ENABLE_BOTH, {SB_LINEUP, SB_LINEUP, SB_ENDSCROLL}},
      {"a disabled arrow", 195, 450, ESB_DISABLE_RTDN, {}},
      {"the track below the thumb pages", 150, 0, ESB_ENABLE_BOTH, {SB_PAGEDOWN, SB_ENDSCROLL}},
  };
  for (const Case& c : cases) {
    HWND bar = MakeBar();
    EnableScrollBar(bar, SB_CTL, c.disabled);
    POINT at = ScreenPoint(bar, 8, c.y);
    ScriptButtonDown(at.x, at.y, VK_LBUTTON, 0);
    if (c.held > 0) ScriptWait(c.held);
    ScriptButtonUp(at.x, at.y, VK_LBUTTON, 0);
    PumpScript();
    EXPECT_EQ(Codes(ScrollsTo(parent)), c.codes) << c.name;
    DestroyWindow(bar);
  }
}

TEST_F(ScrollBarTest, AWindowsOwnBarTracksTheMouseAndTellsTheWindow) {
  HWND window = Make("LogWindow", "", WS_VSCROLL | WS_HSCROLL, 31, 0, 50, 217, 117);  // a 200 x 100 client area
  SetScrollRange(window, SB_VERT, 0, 100, FALSE);
  SetScrollRange(window, SB_HORZ, 0, 10, FALSE);
  MessageLog().clear();
  // The vertical bar lies right of the client area, 17 wide and 100 long: arrows and thumb of 17.
  POINT downArrow = ScreenPoint(window, 208, 95);
  ScriptButtonDown(downArrow.x, downArrow.y, VK_LBUTTON, 0);
  ScriptWait(450);
  ScriptButtonUp(downArrow.x, downArrow.y, VK_LBUTTON, 0);
  POINT thumb = ScreenPoint(window, 208, 25);
  POINT dragged = ScreenPoint(window, 208, 58);  // the thumb's start 33 pixels on, of 49: position 67
  ScriptWait(GetDoubleClickTime() + 1);
  ScriptDrag(thumb.x, thumb.y, dragged.x, dragged.y);
  POINT leftArrow = ScreenPoint(window, 5, 108);  // the horizontal bar below the client area
  ScriptWait(GetDoubleClickTime() + 1);
  ScriptClick(leftArrow.x, leftArrow.y);
  PumpScript();
  std::vector<Scroll> scrolls;
  for (const LoggedMessage& entry : MessageLog()) {
    if (entry.hwnd == window && (entry.message == WM_VSCROLL || entry.message == WM_HSCROLL))
      scrolls.push_back(Scroll{entry.message, entry.wParam, LOWORD(entry.lParam), HIWORD(entry.lParam)});
  }
  const std::vector<Scroll> expected = {{WM_VSCROLL, SB_LINEDOWN, 0, 0},      {WM_VSCROLL, SB_LINEDOWN, 0, 0},
                                        {WM_VSCROLL, SB_ENDSCROLL, 0, 0},     {WM_VSCROLL, SB_THUMBTRACK, 67, 0},
                                        {WM_VSCROLL, SB_THUMBPOSITION, 67, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0, 0},
                                        {WM_HSCROLL, SB_LINEUP, 0, 0},        {WM_HSCROLL, SB_ENDSCROLL, 0, 0}};
  EXPECT_EQ(scrolls, expected);
  EXPECT_EQ(GetCapture(), 0);
  EXPECT_TRUE(LoggedKinds(window, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());  // the bar had the mouse
}

TEST_F(ScrollBarTest, KeysOnAFocusedBarScrollAndMessagesNameTheBar) {
  HWND bar = MakeBar(SBS_HORZ | WS_TABSTOP);
  SetFocus(bar);
  EXPECT_EQ(SendMessage(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  ScriptTypeKeys("{RIGHT}{PGUP}{HOME}{END}");
  PumpScript();
  std::vector<Scroll> scrolls = ScrollsTo(parent);
  EXPECT_EQ(Codes(scrolls), (std::vector<WORD>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL, SB_TOP, SB_ENDSCROLL,
                                               SB_BOTTOM, SB_ENDSCROLL}));
  for (const Scroll& scroll : scrolls) {
    EXPECT_EQ(scroll.message, WM_HSCROLL);
    EXPECT_EQ(scroll.bar, bar);
  }
  EnableWindow(bar, FALSE);
  MessageLog().clear();
  POINT at = ScreenPoint(bar, 5, 8);
  ScriptClick(at.x, at.y);
  PumpScript();
  EXPECT_TRUE(ScrollsTo(parent).empty());  // a disabled bar takes no input
}

}  // namespace
