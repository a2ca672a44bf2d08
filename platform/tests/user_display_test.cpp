// The X11 display backend under an Xvfb of the test's own: the pixels an X client reads back from
// the windows (XGetImage) against the screen device's, and input synthesised with XTest arriving
// as the stand-in's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/tests/xvfb.h"
#include "platform/user/display.h"
#include "platform/windows.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// One message as the window procedure got it. For WM_GETMINMAXINFO lParam is a pointer that is
// good only during the call, so tests may count such entries but must not follow it.
struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The log is shared by all pattern windows and keeps arrival order across them, so tests filter by
// hwnd where the window matters.
std::vector<Logged>& Log() {
  static std::vector<Logged> log;
  return log;
}

// Painting, focus and activation messages stay out of the log, so the tests can compare exact
// counts. The first range runs from WM_KEYDOWN to WM_SYSCHAR and so takes in key releases and
// characters too.
bool IsInput(UINT message) {
  return message == WM_DROPFILES || (message >= WM_KEYDOWN && message <= WM_SYSCHAR) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         message == WM_VSCROLL || message == WM_HSCROLL || message == WM_CLOSE || message == WM_MOVE ||
         message == WM_SIZE || message == WM_GETMINMAXINFO;
}

// The names of the files dropped on pattern windows (DragQueryFile), in drop order.
std::vector<std::string>& DroppedFiles() {
  static std::vector<std::string> files;
  return files;
}

// The smallest window size the pattern windows ask for in WM_GETMINMAXINFO ({0, 0}: the default).
POINT minimumTrackSize{0, 0};

// Paints a pattern that no two pixels of a row share by accident: bands of colour, a line, text.
LRESULT PatternProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Logging comes before every early return below, so messages that are answered here are recorded
  // as well.
  if (IsInput(message)) Log().push_back(Logged{hwnd, message, wParam, lParam});
  // DefWindowProc would destroy the window on WM_CLOSE; returning 0 keeps it, and its handle stays
  // valid for the checks.
  if (message == WM_CLOSE) return 0;  // the test decides
  if (message == WM_DROPFILES) {
    const auto drop = static_cast<HDROP>(wParam);
    // The index 0xFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFile(drop, 0xFFFF, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
      char name[260] = "";
      DragQueryFile(drop, index, name, sizeof name);
      DroppedFiles().push_back(name);
    }
    // DragFinish releases the drop's memory, so the names are copied out first.
    DragFinish(drop);
    return 0;
  }
  // A minimum of 0 falls through to DefWindowProc, which leaves the default sizes in place.
  if (message == WM_GETMINMAXINFO && minimumTrackSize.x != 0) {
    reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = minimumTrackSize;
    return 0;
  }
  if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client{};
  GetClientRect(hwnd, &client);
  // Each band starts where the one before ended, so rounding leaves no gap: a client width of 210
  // gives the edges 0, 26, 52, 78, 105 and so on, and the last edge is exactly 210.
  for (int band = 0; band < 8; ++band) {
    RECT rect{static_cast<std::int16_t>(band * client.right / 8), 0, static_cast<std::int16_t>((band + 1) * client.right / 8),
              client.bottom};
    // The three components stay within a byte: band 7 gives red 210, green 80 and blue 679 % 256 =
    // 167.
    HBRUSH brush = CreateSolidBrush(RGB(band * 30, 255 - band * 25, (band * 97) % 256));
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
  }
  MoveTo(dc, 0, 0);
  LineTo(dc, client.right, client.bottom);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 5, 5, "Xvfb", 4);
  EndPaint(hwnd, &paint);
  return 0;
}

class DisplayTest : public ::testing::Test {
 protected:
  static constexpr int kScreenWidth = 1024;
  static constexpr int kScreenHeight = 768;

  void SetUp() override {
    ResetPlatformForTests();
    Log().clear();
    DroppedFiles().clear();
    minimumTrackSize = POINT{0, 0};
    std::string failure;
    // GTEST_SKIP leaves SetUp at once, but TearDown still runs, so what it touches must cope with
    // a display that was never opened.
    if (!server_.Start(kScreenWidth, kScreenHeight, &failure)) GTEST_SKIP() << failure << ": display test skipped";
    ASSERT_TRUE(ConnectDisplay(server_.Name()));
    peer_ = XOpenDisplay(server_.Name());  // another client: the reader of pixels, the typist
    ASSERT_NE(peer_, nullptr);
    // The two classes differ only in CS_DBLCLKS, so a difference in double-click behaviour can
    // come only from that style.
    for (UINT style : {static_cast<UINT>(0), static_cast<UINT>(CS_DBLCLKS)}) {
      WNDCLASS info{};
      info.style = style;
      info.lpfnWndProc = PatternProc;
      info.hInstance = 1;
      info.hCursor = LoadCursor(0, IDC_ARROW);
      // A system colour is passed as its index plus one, so that colour 0 is not taken for "no
      // brush".
      info.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
      info.lpszClassName = style != 0 ? "PatternDbl" : "Pattern";
      RegisterClass(&info);
    }
  }
  // Both connections are closed before the server stops, because Xlib by default ends the whole
  // process when it loses its server.
  void TearDown() override {
    if (peer_ != nullptr) XCloseDisplay(peer_);
    DisconnectDisplay();
    EXPECT_EQ(CheckUserState(), nullptr);
    ResetPlatformForTests();
    server_.Stop();
  }

  // Runs the stand-in's loop (real clock) until `done` or `ms` have passed.
  bool PumpUntil(const std::function<bool()>& done, DWORD ms = 3000) {
    // Xlib keeps requests in a buffer on the client's side; without the flush the loop could wait
    // for the effect of something the server was never sent.
    if (peer_ != nullptr) XFlush(peer_);
    const DWORD until = GetTickCount() + ms;
    for (;;) {
      MSG message;
      while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
      }
      // The condition is tested only when the queue is empty, and at least once even if `ms` is 0.
      if (done()) return true;
      if (IsTickDue(GetTickCount(), until)) return false;
      // The wait is cut into slices of about 10 ms because a condition may depend on things that
      // wake no message loop, such as another process exiting or an event for the peer.
      WaitForEvent(GetTickCount() + 10);
    }
  }

  // Lets what was sent settle: the peer's requests reach the server, the backend reads the events.
  void Settle(DWORD ms = 150) {
    // XSync returns only when the server has handled the peer's requests. The pump then runs for
    // the full time, since its condition is never true; tests use this where they must show that
    // no message comes.
    XSync(peer_, False);
    PumpUntil([] { return false; }, ms);
  }

  HWND MakeWindow(const char* className, DWORD style, int left, int top, int width, int height) {
    HWND hwnd = CreateWindow(className, "Shown", style, left, top, width, height, 0, 0, 1, nullptr);
    // An EXPECT is used because ASSERT macros need a function returning void, and this one returns
    // the handle.
    EXPECT_NE(hwnd, 0);
    // The window is ready when its X window exists, is viewable and has no update region left.
    // Reading pixels earlier could catch a window not yet mapped or not yet painted.
    EXPECT_TRUE(PumpUntil([&] {
      XWindowAttributes attributes{};
      const Window xid = GetDisplayWindow(hwnd);
      return xid != 0 && XGetWindowAttributes(peer_, xid, &attributes) && attributes.map_state == IsViewable &&
             !GetUpdateRect(hwnd, nullptr, FALSE);
    }));
    Settle();
    return hwnd;
  }

  // Focus on the window's X window, as a window manager would give it.
  void Focus(HWND hwnd) {
    XSetInputFocus(peer_, GetDisplayWindow(hwnd), RevertToParent, CurrentTime);
    Settle();
    SetFocus(hwnd);
  }

  // The pixels of the X window against the screen device's pixels of its area: the count of
  // those that differ (and the first one, in `where`).
  int CountDifferentPixels(HWND hwnd, std::string* where) {
    RECT area{};
    // The result -1 means that no comparison was possible, which also fails a test expecting 0,
    // and `where` is then left as it was.
    if (!GetDisplayArea(hwnd, &area)) return -1;
    // X reads only what lies on the screen.
    const int width = std::min<int>(area.right, kScreenWidth) - area.left;
    // The window at 900, 700 of size 300 by 200 is compared over 124 by 68 pixels only; XGetImage
    // reports an error for a rectangle that leaves the screen.
    const int height = std::min<int>(area.bottom, kScreenHeight) - area.top;
    XImage* image = XGetImage(peer_, GetDisplayWindow(hwnd), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    int different = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        // The fixed shifts expect eight bits per colour with red at the top and blue at the
        // bottom. A visual with another layout would need shifts derived from the masks.
        const COLORREF shown = RGB((pixel & image->red_mask) >> 16, (pixel & image->green_mask) >> 8,
                                   pixel & image->blue_mask);
        const COLORREF drawn = GetScreenPixel(area.left + x, area.top + y);
        // The count goes up only for a pixel that differs, and the old value 0 lets just the first
        // one be described.
        if (shown != drawn && different++ == 0) {
          *where = "(" + std::to_string(x) + ", " + std::to_string(y) + "): X " + std::to_string(shown) +
                   ", screen " + std::to_string(drawn);
        }
      }
    }
    XDestroyImage(image);
    return different;
  }

  std::vector<Logged> Messages(std::initializer_list<UINT> kinds) {
    // The outer loop runs over the log, so the result keeps the order of arrival whatever the
    // order of `kinds`.
    std::vector<Logged> result;
    for (const Logged& entry : Log()) {
      for (UINT kind : kinds) {
        if (entry.message == kind) result.push_back(entry);
      }
    }
    return result;
  }

  void Key(KeySym keysym, bool down) {
    // Only the physical key is looked up, not the modifiers a symbol may need, so a test presses
    // Shift itself. A failed ASSERT here leaves Key but not the calling test.
    const KeyCode code = XKeysymToKeycode(peer_, keysym);
    ASSERT_NE(code, 0) << "no key for keysym " << keysym;
    XTestFakeKeyEvent(peer_, code, down ? True : False, CurrentTime);
  }

  XvfbServer server_;
  Display* peer_ = nullptr;
};

TEST_F(DisplayTest, WindowsShowTheScreenDevicesPixels) {
  struct Case {
    const char* name;
    DWORD style;
    int left, top, width, height;
  };
  const Case cases[] = {
      {"a pop-up, its whole rectangle", WS_POPUP | WS_VISIBLE, 40, 30, 210, 130},
      {"a captioned frame, without its frame and caption", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200, 320, 240},
      {"a window reaching past the screen's edge", WS_POPUP | WS_VISIBLE, 900, 700, 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = MakeWindow("Pattern", c.style, c.left, c.top, c.width, c.height);
    RECT area{};
    ASSERT_TRUE(GetDisplayArea(hwnd, &area));
    POINT client{0, 0};
    ClientToScreen(hwnd, &client);
    // WS_CAPTION consists of two bits, one of which is WS_BORDER alone, so the full mask is
    // compared.
    if ((c.style & WS_CAPTION) == WS_CAPTION) {
      EXPECT_EQ(area.top, client.y);  // no menu bar here
    }
    std::string where;
    EXPECT_EQ(CountDifferentPixels(hwnd, &where), 0) << where;
    // A paint that changes pixels reaches the X window too.
    InvalidateRect(hwnd, nullptr, TRUE);
    HDC dc = GetDC(hwnd);
    RECT spot{10, 10, 60, 40};
    FillRect(dc, &spot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(hwnd, dc);
    // The InvalidateRect above would bring a WM_PAINT during Settle, and the pattern would cover
    // the black spot; validating keeps the direct drawing as the last change to the pixels.
    ValidateRect(hwnd, nullptr);
    Settle();
    EXPECT_EQ(CountDifferentPixels(hwnd, &where), 0) << where;
    DestroyWindow(hwnd);
    Settle();
  }
}

TEST_F(DisplayTest, ExposePutsThePixelsAgain) {
  HWND hwnd = MakeWindow("Pattern", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
  const Window xid = GetDisplayWindow(hwnd);
  // Another client scribbles on the window, then the server asks for its content again.
  GC gc = XCreateGC(peer_, xid, 0, nullptr);
  XSetForeground(peer_, gc, 0x123456);
  XFillRectangle(peer_, xid, gc, 0, 0, 200, 150);
  XFreeGC(peer_, gc);
  // Zero width and height reach to the window's edges, and the final True asks for Expose events;
  // without it the area would be cleared silently.
  XClearArea(peer_, xid, 0, 0, 0, 0, True);  // the whole window
  Settle(300);
  std::string where;
  EXPECT_EQ(CountDifferentPixels(hwnd, &where), 0) << where;
}

TEST_F(DisplayTest, MovedAndSizedFromOutsideTheWindowFollows) {
  HWND hwnd = MakeWindow("Pattern", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  RECT before{};
  GetDisplayArea(hwnd, &before);
  Log().clear();
  XMoveResizeWindow(peer_, GetDisplayWindow(hwnd), 150, 120, 400, 250);
  Settle(300);
  RECT area{};
  GetDisplayArea(hwnd, &area);
  EXPECT_EQ(area.left, 150);
  EXPECT_EQ(area.top, 120);
  EXPECT_EQ(area.right - area.left, 400);
  EXPECT_EQ(area.bottom - area.top, 250);
  POINT client{0, 0};
  ClientToScreen(hwnd, &client);
  // The client area lies at the top of the X window, so after the move both are at y = 120, with
  // the caption above.
  EXPECT_EQ(client.y, 120);
  EXPECT_FALSE(Messages({WM_GETMINMAXINFO}).empty());
  EXPECT_FALSE(Messages({WM_MOVE}).empty());
  EXPECT_FALSE(Messages({WM_SIZE}).empty());
  // Smaller than the smallest tracking size the window asks for: the window stays at that size
  // and the X window is sized back to it.
  minimumTrackSize = POINT{250, 150};
  // The requested 20 by 5 is below the minimum of 250 by 150 that PatternProc now reports.
  XResizeWindow(peer_, GetDisplayWindow(hwnd), 20, 5);
  Settle(300);
  RECT window{};
  GetWindowRect(hwnd, &window);
  // The minimum applies to the outer rectangle, frame and caption included, while the X window
  // covers only the display area; that is why its size is compared with GetDisplayArea below.
  EXPECT_EQ(window.right - window.left, 250);
  EXPECT_EQ(window.bottom - window.top, 150);
  XWindowAttributes attributes{};
  XGetWindowAttributes(peer_, GetDisplayWindow(hwnd), &attributes);
  GetDisplayArea(hwnd, &area);
  EXPECT_EQ(attributes.width, area.right - area.left);
  EXPECT_EQ(attributes.height, area.bottom - area.top);
}

TEST_F(DisplayTest, CloseFromTheWindowManagerIsWmClose) {
  HWND hwnd = MakeWindow("Pattern", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  // The ICCCM form of a close request: a WM_PROTOCOLS message of format 32 whose first value is
  // the WM_DELETE_WINDOW atom.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GetDisplayWindow(hwnd);
  event.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(peer_, GetDisplayWindow(hwnd), False, NoEventMask, &event);
  EXPECT_TRUE(PumpUntil([&] { return !Messages({WM_CLOSE}).empty(); }));
}

TEST_F(DisplayTest, MinimisedWithTheWindowManagersIcon) {
  HWND hwnd = MakeWindow("Pattern", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  const Window xid = GetDisplayWindow(hwnd);
  const Atom wmState = XInternAtom(peer_, "WM_STATE", False);
  auto setState = [&](long state) {
    // WM_STATE holds the state and an icon window, here none. Xlib takes format 32 data as an
    // array of long, even where a long has 64 bits.
    const long value[2] = {state, 0};
    XChangeProperty(peer_, xid, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(value), 2);
  };
  // The window manager iconifies the window, then restores it.
  setState(IconicState);
  EXPECT_TRUE(PumpUntil([&] { return IsIconic(hwnd) != FALSE; }));
  setState(NormalState);
  EXPECT_TRUE(PumpUntil([&] { return IsIconic(hwnd) == FALSE; }));
  // The program minimises it: the window manager is asked to iconify (ICCCM's WM_CHANGE_STATE).
  XSelectInput(peer_, DefaultRootWindow(peer_), SubstructureNotifyMask);
  // The selection of root window events must be in force before ShowWindow sends its request, or
  // the peer would miss it.
  XSync(peer_, False);
  ShowWindow(hwnd, SW_MINIMIZE);
  const Atom changeState = XInternAtom(peer_, "WM_CHANGE_STATE", False);
  bool asked = false;
  EXPECT_TRUE(PumpUntil([&] {
    XEvent event;
    // All waiting client messages are taken out, and unrelated ones are dropped; `asked` lives
    // outside the lambda, so a match is kept across calls.
    while (XCheckTypedEvent(peer_, ClientMessage, &event)) {
      if (event.xclient.message_type == changeState && event.xclient.window == xid &&
          event.xclient.data.l[0] == IconicState)
        asked = true;
    }
    return asked;
  }));
}

TEST_F(DisplayTest, TheCaptureHasTheMouseOutsideTheWindowsToo) {
  HWND hwnd = MakeWindow("Pattern", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
  const int screen = DefaultScreen(peer_);
  SetCapture(hwnd);
  // The click must not be made before the capture has reached the server, since otherwise it would
  // go to the desktop and be lost.
  Settle();
  Log().clear();
  // A click on the desktop, far from every window: the capture window gets it.
  XTestFakeMotionEvent(peer_, screen, 700, 500, CurrentTime);
  XTestFakeButtonEvent(peer_, 1, True, CurrentTime);
  XTestFakeButtonEvent(peer_, 1, False, CurrentTime);
  EXPECT_TRUE(PumpUntil([&] { return !Messages({WM_LBUTTONUP}).empty(); }));
  const std::vector<Logged> downs = Messages({WM_LBUTTONDOWN});
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, hwnd);
  // Client coordinates are counted from the window at 100, 100 and are not cut to its size, so the
  // click at 700, 500 becomes 600, 400.
  EXPECT_EQ(LOWORD(downs[0].lParam), 600);
  EXPECT_EQ(HIWORD(downs[0].lParam), 400);
  // Without the capture the desktop's clicks are not the stand-in's.
  ReleaseCapture();
  Settle();
  Log().clear();
  // The pointer still stands at 700, 500, so no new motion is needed for a click on the desktop.
  XTestFakeButtonEvent(peer_, 1, True, CurrentTime);
  XTestFakeButtonEvent(peer_, 1, False, CurrentTime);
  // There is no message to wait for, so a fixed time is given in which a wrong one could arrive.
  Settle(300);
  EXPECT_TRUE(Messages({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

TEST_F(DisplayTest, FocusInAndOutActivate) {
  HWND first = MakeWindow("Pattern", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200);
  HWND second = MakeWindow("Pattern", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 450, 50, 300, 200);
  // Focus changes come back as events, so each step waits for its own activation before the next
  // change; otherwise an intermediate state could be skipped unnoticed.
  XSetInputFocus(peer_, GetDisplayWindow(first), RevertToParent, CurrentTime);
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == first; }));
  XSetInputFocus(peer_, GetDisplayWindow(second), RevertToParent, CurrentTime);
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == second; }));
  XSetInputFocus(peer_, DefaultRootWindow(peer_), RevertToParent, CurrentTime);  // another program
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == 0; }));
}

TEST_F(DisplayTest, KeysArriveWithTheirVirtualKeysAndCharacters) {
  HWND hwnd = MakeWindow("Pattern", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
  Focus(hwnd);
  // Two unused key codes get characters that no key of the US keyboard gives: the layout decides.
  std::vector<KeyCode> spare;
  int first = 0, last = 0;
  XDisplayKeycodes(peer_, &first, &last);
  // The search goes down from the highest key code and takes codes without a symbol, so the
  // ordinary keys used by the cases keep their meaning.
  for (int code = last; code >= first && spare.size() < 2; --code) {
    if (XkbKeycodeToKeysym(peer_, static_cast<KeyCode>(code), 0, 0) == NoSymbol) spare.push_back(static_cast<KeyCode>(code));
  }
  ASSERT_EQ(spare.size(), 2u);
  KeySym umlaut = XK_adiaeresis;
  KeySym euro = XK_EuroSign;
  XChangeKeyboardMapping(peer_, spare[0], 1, &umlaut, 1);
  XChangeKeyboardMapping(peer_, spare[1], 1, &euro, 1);
  // The new mapping has to reach the backend before the keys are pressed, or they would be
  // translated by the old layout.
  Settle(300);
  struct Case {
    const char* name;
    std::vector<KeySym> held;  // pressed in order, released in reverse
    KeySym key;
    UINT down;                 // WM_KEYDOWN or WM_SYSKEYDOWN of `key`
    int virtualKey;
    int character;             // of WM_CHAR / WM_SYSCHAR, -1: none
  };
  // In these cases the virtual key names the key and the character carries the modifiers: Shift
  // with 1 stays '1' but types '!', Ctrl with c types 3 (the letter's low five bits), and Alt
  // moves both messages to their WM_SYS forms.
  std::vector<Case> cases = {
      {"a letter", {}, XK_a, WM_KEYDOWN, 'A', 'a'},
      {"a capital with Shift", {XK_Shift_L}, XK_a, WM_KEYDOWN, 'A', 'A'},
      {"a digit", {}, XK_1, WM_KEYDOWN, '1', '1'},
      {"a shifted digit", {XK_Shift_L}, XK_1, WM_KEYDOWN, '1', '!'},
      {"punctuation", {}, XK_semicolon, WM_KEYDOWN, VK_OEM_1, ';'},
      {"Enter", {}, XK_Return, WM_KEYDOWN, VK_RETURN, 13},
      {"a function key", {}, XK_F5, WM_KEYDOWN, VK_F5, -1},
      {"an arrow of the navigation block", {}, XK_Left, WM_KEYDOWN, VK_LEFT, -1},
      {"Delete", {}, XK_Delete, WM_KEYDOWN, VK_DELETE, -1},
      {"Ctrl with a letter", {XK_Control_L}, XK_c, WM_KEYDOWN, 'C', 3},
      {"Alt with a letter", {XK_Alt_L}, XK_f, WM_SYSKEYDOWN, 'F', 'f'},
      {"F10", {}, XK_F10, WM_SYSKEYDOWN, VK_F10, -1},
  };
  // Characters are expected in Windows-1252, 0xE4 for a-umlaut and 0x80 for the euro sign; both
  // keys share the virtual key 0xDF.
  cases.push_back({"a-umlaut of another layout", {}, XK_adiaeresis, WM_KEYDOWN, 0xDF, 0xE4});
  cases.push_back({"the euro sign", {}, XK_EuroSign, WM_KEYDOWN, 0xDF, 0x80});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log().clear();
    for (KeySym held : c.held) Key(held, true);
    Key(c.key, true);
    Key(c.key, false);
    for (auto held = c.held.rbegin(); held != c.held.rend(); ++held) Key(*held, false);
    // Each key gives a press and a release, and a character adds one more: 'a' makes 3 messages,
    // Shift with 'a' makes 5 and F5 makes 2.
    const std::size_t expected = 2 * (c.held.size() + 1) + (c.character >= 0 ? 1 : 0);
    EXPECT_TRUE(PumpUntil([&] { return Messages({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR, WM_SYSCHAR}).size() >= expected; }));
    // The loop above ends as soon as enough messages are there; this pause lets surplus ones
    // arrive, so that the exact counts below can fail.
    Settle(50);
    std::vector<Logged> downs;
    for (const Logged& entry : Messages({WM_KEYDOWN, WM_SYSKEYDOWN})) {
      if (entry.hwnd == hwnd) downs.push_back(entry);
    }
    ASSERT_EQ(downs.size(), c.held.size() + 1);
    // The held keys go down first, so the last press is the key under test.
    const Logged& down = downs.back();
    EXPECT_EQ(down.message, c.down);
    if (c.virtualKey != 0) {
      EXPECT_EQ(down.wParam, c.virtualKey);
    }
    // Bit 31 of lParam is clear for a press and set for a release.
    EXPECT_EQ(static_cast<DWORD>(down.lParam) >> 31, 0u);  // a press
    const std::vector<Logged> characters = Messages({WM_CHAR, WM_SYSCHAR});
    if (c.character < 0) {
      EXPECT_TRUE(characters.empty());
    } else {
      ASSERT_EQ(characters.size(), 1u);
      EXPECT_EQ(characters[0].wParam, c.character);
      EXPECT_EQ(characters[0].message, c.down == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR);
    }
    const std::vector<Logged> ups = Messages({WM_KEYUP, WM_SYSKEYUP});
    ASSERT_FALSE(ups.empty());
    EXPECT_EQ(static_cast<DWORD>(ups.back().lParam) >> 31, 1u);  // a release
  }
  // GetKeyState sets the sign bit of its result while a key is down, so a value that is not
  // negative means up.
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // every held key came up again
}

TEST_F(DisplayTest, LockTogglesFollowTheKeyboard) {
  HWND hwnd = MakeWindow("Pattern", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
  Focus(hwnd);
  for (auto [keysym, key] : {std::pair{static_cast<KeySym>(XK_Scroll_Lock), VK_SCROLL},
                             std::pair{static_cast<KeySym>(XK_Caps_Lock), VK_CAPITAL}}) {
    // A keyboard without this key is passed over, since Key would fail on it.
    if (XKeysymToKeycode(peer_, keysym) == 0) continue;
    const bool before = (GetKeyState(key) & 1) != 0;
    Key(keysym, true);
    Key(keysym, false);
    // The toggle is bit 0 of the state, apart from the pressed bit. The lambda copies `key` by an
    // initialiser because a structured binding cannot be captured directly before C++20. The
    // second press turns the lock back to what it was.
    EXPECT_TRUE(PumpUntil([&, key = key] { return ((GetKeyState(key) & 1) != 0) != before; })) << key;
    Key(keysym, true);
    Key(keysym, false);
    EXPECT_TRUE(PumpUntil([&, key = key] { return ((GetKeyState(key) & 1) != 0) == before; })) << key;
  }
}

TEST_F(DisplayTest, ButtonsAndMotionArriveAsMouseMessages) {
  HWND plain = MakeWindow("Pattern", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
  // This window needs the scroll bar for the wheel at the end of the test, not for the double
  // clicks.
  HWND doubles = MakeWindow("PatternDbl", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 400, 100, 200, 150);
  const int screen = DefaultScreen(peer_);
  auto click = [&](int x, int y, unsigned button) {
    // A synthesised button event carries no position and happens where the pointer is, so the
    // motion has to come first.
    XTestFakeMotionEvent(peer_, screen, x, y, CurrentTime);
    XTestFakeButtonEvent(peer_, button, True, CurrentTime);
    XTestFakeButtonEvent(peer_, button, False, CurrentTime);
    XSync(peer_, False);
  };
  auto kinds = [&](HWND hwnd) {
    std::vector<UINT> result;
    for (const Logged& entry : Log()) {
      // Moves are left out because their number depends on how the server reports the pointer's
      // way, while the button messages can be compared exactly.
      if (entry.hwnd == hwnd && entry.message != WM_MOUSEMOVE && entry.message >= WM_MOUSEFIRST &&
          entry.message <= WM_MOUSELAST)
        result.push_back(entry.message);
    }
    return result;
  };

  // One click: down and up in client coordinates, with the button's bit while it is down.
  Log().clear();
  click(130, 120, 1);
  EXPECT_TRUE(PumpUntil([&] { return kinds(plain).size() >= 2; }));
  const std::vector<Logged> downs = Messages({WM_LBUTTONDOWN});
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].wParam & MK_LBUTTON, MK_LBUTTON);
  // The window lies at 100, 100, so the screen point 130, 120 is 30, 20 in its client area.
  EXPECT_EQ(LOWORD(downs[0].lParam), 30);
  EXPECT_EQ(HIWORD(downs[0].lParam), 20);
  EXPECT_EQ(GetActiveWindow(), plain);  // the click activated it

  // Two quick clicks: a double click only where the class asks for it.
  Log().clear();
  click(130, 120, 1);
  click(130, 120, 1);
  EXPECT_TRUE(PumpUntil([&] { return kinds(plain).size() >= 4; }));
  EXPECT_EQ(kinds(plain), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  Log().clear();
  // The pointer changes windows here, so the first press is a plain one and only the second can be
  // a double click.
  click(450, 150, 1);
  click(450, 150, 1);
  EXPECT_TRUE(PumpUntil([&] { return kinds(doubles).size() >= 4; }));
  EXPECT_EQ(kinds(doubles), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

  // The right button with Ctrl held: its message with both bits.
  Log().clear();
  Key(XK_Control_L, true);
  // X numbers the buttons 1 left, 2 middle and 3 right.
  click(460, 160, 3);
  Key(XK_Control_L, false);
  EXPECT_TRUE(PumpUntil([&] { return !Messages({WM_RBUTTONUP}).empty(); }));
  const std::vector<Logged> right = Messages({WM_RBUTTONDOWN});
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].wParam & (MK_RBUTTON | MK_CONTROL), MK_RBUTTON | MK_CONTROL);

  // Motion with the left button held.
  Log().clear();
  XTestFakeMotionEvent(peer_, screen, 140, 130, CurrentTime);
  XTestFakeButtonEvent(peer_, 1, True, CurrentTime);
  XTestFakeMotionEvent(peer_, screen, 150, 140, CurrentTime);
  XTestFakeButtonEvent(peer_, 1, False, CurrentTime);
  EXPECT_TRUE(PumpUntil([&] { return !Messages({WM_LBUTTONUP}).empty(); }));
  // In the order they were made: the move to (40, 30), the press there, the held move, the release.
  std::vector<Logged> drag;
  for (const Logged& entry : Log()) {
    if (entry.hwnd == plain && entry.message >= WM_MOUSEFIRST && entry.message <= WM_MOUSELAST) drag.push_back(entry);
  }
  ASSERT_GE(drag.size(), 3u);
  // The entries are counted from the end because the number of moves before the press is not
  // fixed; the last three must be press, move and release.
  const Logged& held = drag[drag.size() - 2];
  EXPECT_EQ(drag[drag.size() - 3].message, WM_LBUTTONDOWN);
  EXPECT_EQ(held.message, WM_MOUSEMOVE);
  EXPECT_EQ(held.wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(LOWORD(held.lParam), 50);
  EXPECT_EQ(HIWORD(held.lParam), 40);
  EXPECT_EQ(drag.back().message, WM_LBUTTONUP);

  // The wheel scrolls the window with the scroll bar, three lines a notch.
  Log().clear();
  XTestFakeMotionEvent(peer_, screen, 450, 150, CurrentTime);
  // X reports the wheel as buttons, and button 5 is one notch down. It is expected as three
  // SB_LINEDOWN messages and one SB_ENDSCROLL, four in all.
  XTestFakeButtonEvent(peer_, 5, True, CurrentTime);
  XTestFakeButtonEvent(peer_, 5, False, CurrentTime);
  EXPECT_TRUE(PumpUntil([&] { return Messages({WM_VSCROLL}).size() >= 4; }));
  const std::vector<Logged> scrolls = Messages({WM_VSCROLL});
  ASSERT_EQ(scrolls.size(), 4u);
  EXPECT_EQ(scrolls[0].hwnd, doubles);
  EXPECT_EQ(scrolls[0].wParam, 1);  // SB_LINEDOWN
  EXPECT_EQ(scrolls[3].wParam, 8);  // SB_ENDSCROLL
}

// A program run with DISPLAY set, `input` on its standard input, its standard output kept.
class Program {
 public:
  Program(const std::string& path, const std::vector<std::string>& arguments, const char* display,
          const std::string& input) {
    int in[2], out[2];
    // After this return pid_ and out_ are still -1, so Exited answers true at once with empty
    // output.
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", display, 1);
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      // The child gives up the ends it does not use; its own copy of the writing end would
      // otherwise keep its standard input from ever ending.
      close(in[1]);
      close(out[0]);
      // The pointers refer to strings of this frame, which last until execv copies them; the list
      // must end with a null pointer.
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(path.c_str()));
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      // Reached only if execv failed. _exit leaves without running the exit handlers or flushing
      // the stream buffers that the fork copied from the test.
      _exit(127);
    }
    // The parent drops the child's ends, so that the output pipe reports its end once no other
    // process holds it open.
    close(in[0]);
    close(out[1]);
    // The whole input is written before any output is read, which suits the short texts used here;
    // an input larger than the pipe would block until the child reads it.
    if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) pid_ = -1;
    close(in[1]);
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Program() {
    if (pid_ > 0) {
      // A program that still runs is ended here and then waited for, so it does not remain as a
      // zombie.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  // True once the program has exited; reads what it wrote so far.
  bool Exited() {
    Read();
    if (pid_ <= 0) return true;
    int status = 0;
    // WNOHANG returns at once, with 0 while the child is still running, so this can be polled from
    // PumpUntil.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // The process has been collected and its number may be used again, so the destructor must not
    // signal it.
    pid_ = -1;
    // The second read takes what was written between the first read and the exit.
    Read();
    return true;
  }
  const std::string& Output() const { return output_; }

 private:
  void Read() {
    char buffer[256];
    for (;;) {
      const ssize_t got = out_ >= 0 ? read(out_, buffer, sizeof buffer) : -1;
      // 0 is the end of the pipe, and -1 covers a pipe that has nothing at the moment; both end
      // this round, and a later call tries again.
      if (got <= 0) return;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

TEST_F(DisplayTest, TextTravelsThroughTheXClipboard) {
  const std::string xclip = FindProgram("xclip");
  if (xclip.empty()) GTEST_SKIP() << "xclip is not installed (Debian's xclip package): clipboard test skipped";
  HWND hwnd = MakeWindow("Pattern", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);

  // Copied in the stand-in, pasted by another program: UTF-8, lines ending in LF.
  const char copied[] = "Gr\xFC\xDF" "e \x80" "5\r\nnext";
  // sizeof counts the terminating NUL, which CF_TEXT needs to mark the end of the text.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof copied);
  std::memcpy(GlobalLock(block), copied, sizeof copied);
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(hwnd));
  EmptyClipboard();
  // From here on the block belongs to the clipboard, so it is not freed by the test.
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  {
    Program paste(xclip, {"-o", "-selection", "clipboard"}, server_.Name(), "");
    EXPECT_TRUE(PumpUntil([&] { return paste.Exited(); }));
    // Each Windows-1252 byte becomes UTF-8: FC is C3 BC, DF is C3 9F and 80 is E2 82 AC. The
    // literals are split where the next character would be read as another hex digit, and the NUL
    // is not passed on.
    EXPECT_EQ(paste.Output(), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC" "5\nnext");
  }

  // Copied by another program: the stand-in's clipboard is emptied and pastes the new text.
  Program copy(xclip, {"-i", "-selection", "clipboard", "-quiet"}, server_.Name(), "Hello \xC3\xA4\nB");
  const Atom clipboard = XInternAtom(peer_, "CLIPBOARD", False);
  const Window ours = XGetSelectionOwner(peer_, clipboard);
  ASSERT_TRUE(PumpUntil([&] { return XGetSelectionOwner(peer_, clipboard) != ours; }));
  EXPECT_TRUE(PumpUntil([&] { return CountClipboardFormats() == 0; }));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(hwnd));
  HANDLE pasted = GetClipboardData(CF_TEXT);
  ASSERT_NE(pasted, 0);
  // The way back turns UTF-8 C3 A4 into the single byte E4 and LF into CR LF. The handle stays the
  // clipboard's, so it is unlocked but not freed.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(pasted)), "Hello \xE4\r\nB");
  GlobalUnlock(pasted);
  CloseClipboard();
}

// An X client of the test's own dragging a file onto the stand-in, as a file manager would.
class DragSource {
 public:
  // The window is never mapped; it serves as the drag's address for replies and as the owner of
  // XdndSelection, from which the target fetches the file list after the drop.
  explicit DragSource(Display* display) : display_(display) {
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    uriList_ = XInternAtom(display, "text/uri-list", False);
    XSetSelectionOwner(display, Named("XdndSelection"), window_, CurrentTime);
  }
  ~DragSource() { XDestroyWindow(display_, window_); }
  ::Atom Named(const char* name) const { return XInternAtom(display_, name, False); }
  // The value for slot 1 comes last because most messages leave it 0, so the arguments are not in
  // slot order; slot 0 is always the source window, by which the target knows where to reply.
  void Send(::Window target, const char* type, long l2, long l3, long l4, long l1 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = Named(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(window_);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display_, target, False, NoEventMask, &event);
    XFlush(display_);
  }
  // The next client message of `type` to the source, or false.
  bool Received(const char* type, XClientMessageEvent* message) {
    XEvent event;
    // Client messages of other types are taken from the queue and dropped, so a caller must ask
    // for replies in the order in which they are due.
    while (XCheckTypedWindowEvent(display_, window_, ClientMessage, &event)) {
      if (event.xclient.message_type == Named(type)) {
        *message = event.xclient;
        return true;
      }
    }
    return false;
  }
  // Answers the target's request for the data with `uris`; true when one came.
  bool AnswerRequest(const std::string& uris) {
    XEvent event;
    if (!XCheckTypedEvent(display_, SelectionRequest, &event)) return false;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    // The data is stored in the requestor's property before the SelectionNotify is sent, since the
    // requestor reads the property when that event arrives. The 8 marks the data as bytes.
    XChangeProperty(display_, request.requestor, request.property, uriList_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    // The reply repeats the request's selection, target, property and time, so that the requestor
    // can match it to what it asked for.
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = request.property;
    reply.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
    return true;
  }
  ::Atom UriList() const { return uriList_; }

 private:
  Display* display_;
  ::Window window_ = 0;
  ::Atom uriList_ = 0;
};

TEST_F(DisplayTest, FilesDroppedFromTheDesktopArriveAsWmDropFiles) {
  HWND refuses = MakeWindow("Pattern", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
  HWND takes = MakeWindow("Pattern", WS_POPUP | WS_VISIBLE, 400, 100, 200, 150);
  DragAcceptFiles(takes, TRUE);
  DragSource source(peer_);
  XClientMessageEvent status{};
  // The x values lie inside the respective windows, 150 in the one from 100 to 300 and 450 in the
  // one from 400 to 600; y is 120 for both.
  for (auto [hwnd, x, accepts] : {std::tuple{refuses, 150, false}, std::tuple{takes, 450, true}}) {
    SCOPED_TRACE(accepts ? "a window that takes files" : "a window that does not");
    const ::Window target = GetDisplayWindow(hwnd);
    // The top byte of slot 1 is the protocol version, 5. Its lowest bit is clear, which says that
    // the types offered stand in slots 2 to 4, here just one.
    source.Send(target, "XdndEnter", static_cast<long>(source.UriList()), 0, 0, 5L << 24);
    // The root position is packed with x in the upper and y in the lower 16 bits: 150 and 120 give
    // 0x00960078.
    source.Send(target, "XdndPosition", (static_cast<long>(x) << 16) | 120, CurrentTime,
                static_cast<long>(source.Named("XdndActionCopy")));
    ASSERT_TRUE(PumpUntil([&] { return source.Received("XdndStatus", &status); }));
    EXPECT_EQ(status.data.l[1] & 1, accepts ? 1 : 0);
    // The refused drag is ended here, while the accepted one stays open for the drop after the
    // loop.
    if (!accepts) source.Send(target, "XdndLeave", 0, 0, 0);
  }
  source.Send(GetDisplayWindow(takes), "XdndDrop", CurrentTime, 0, 0);
  XClientMessageEvent finished{};
  bool answered = false;
  EXPECT_TRUE(PumpUntil([&] {
    // The target may ask for the data only after the drop and sends XdndFinished after it has the
    // answer, so both are polled in one condition. Once answered, the request is not looked for
    // again.
    answered = answered || source.AnswerRequest("# a comment\r\nfile:///tmp/qmx%20drop%20%C3%A4.txt\r\n");
    return source.Received("XdndFinished", &finished);
  }));
  EXPECT_TRUE(answered);
  EXPECT_EQ(finished.data.l[1] & 1, 1);
  // The finished message goes to the source and WM_DROPFILES to the window, so the one does not
  // prove that the other has been handled yet.
  EXPECT_TRUE(PumpUntil([&] { return !DroppedFiles().empty(); }));
  ASSERT_EQ(DroppedFiles().size(), 1u);
  const std::string& name = DroppedFiles()[0];
  const std::string end = "qmx drop \xE4.txt";
  // Without this check a shorter name would make the subtraction below wrap round, and substr
  // would throw.
  ASSERT_GE(name.size(), end.size());
  EXPECT_EQ(name.substr(name.size() - end.size()), end);  // the DOS form, in Windows-1252
  EXPECT_EQ(name.substr(0, 3), "Z:\\");
}

}  // namespace
