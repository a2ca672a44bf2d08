// Windows: creation messages, destroy order, the tree, geometry, extra bytes, subclassing, focus
// and activation, system colours.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/tests/user_logwindow_test.h"

namespace {

// Takes windows through creation, placement, focus, activation and destruction, and checks both
// the resulting state and the messages sent on the way. The fixture's helpers create windows whose
// procedure writes to one shared log. LoggedKinds picks the listed messages of one window out of
// it in order of arrival; where the order between windows matters, a test walks the log itself.
// The log is cleared between set-up and the call under test, so a change that adds messages to the
// set-up does no harm.
class WindowTest : public LoggingWindowTest {};

TEST_F(WindowTest, CreationSendsCreateSizeMoveAndShow) {
  HWND top = MakeTopWindow("Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(top, 0);
  // Other messages in between are filtered out, so this fixes the relative order of these five and
  // that each comes once.
  EXPECT_EQ(LoggedKinds(top, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  char text[16];
  EXPECT_EQ(GetWindowText(top, text, sizeof text), 5);
  EXPECT_STREQ(text, "Frame");
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);  // DefWindowProc of WM_ACTIVATE
}

// Logs on its own account, because its class does not use the fixture's procedure. Returning -1
// for WM_CREATE makes CreateWindow fail. The CREATESTRUCT behind lParam carries the caller's last
// argument, checked here while the message is being handled.
LRESULT RefuseCreate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog().push_back(LoggedMessage{hwnd, message, wParam, lParam});
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCT*>(lParam);
    EXPECT_EQ(create->lpCreateParams, reinterpret_cast<void*>(0x1234));
    return -1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, CreateReturningMinusOneFailsAndDestroysTheWindow) {
  WNDCLASS refusing{};
  refusing.lpfnWndProc = RefuseCreate;
  refusing.hInstance = 1;
  refusing.lpszClassName = "Refusing";
  ASSERT_NE(RegisterClass(&refusing), 0);
  EXPECT_EQ(RegisterClass(&refusing), 0);  // taken
  // Finds the class although its name was registered with a capital: class names ignore case.
  EXPECT_EQ(CreateWindow("refusing", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 1, reinterpret_cast<void*>(0x1234)), 0);
  ASSERT_FALSE(MessageLog().empty());
  // The failed call returned 0, so the log is the only place to learn which handle the window had
  // for a short time.
  HWND failed = MessageLog().front().hwnd;
  EXPECT_FALSE(IsWindow(failed));
  EXPECT_EQ(LoggedKinds(failed, {WM_CREATE, WM_DESTROY, WM_NCDESTROY}),
            (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 1, 1, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(CreateWindow("Refusing", "", 0, 0, 0, 1, 1, 0, 0, 2, nullptr), 0);  // another instance's class
}

TEST_F(WindowTest, DestroyOrderParentFirstThenChildrenThenNcDestroy) {
  HWND top = MakeTopWindow();
  HWND child = MakeChildWindow(top, 1);
  HWND grandchild = MakeChildWindow(child, 2);
  HWND owned = CreateWindow("LogWindow", "owned", WS_POPUP, 0, 0, 10, 10, top, 0, 1, nullptr);
  // Leaves a timer and a posted message pending on windows about to be destroyed; neither may
  // outlive them.
  SetTimer(child, 7, 100, nullptr);
  PostMessage(grandchild, WM_USER, 0, 0);
  MessageLog().clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (const LoggedMessage& m : MessageLog()) {
    if (m.message == WM_DESTROY || m.message == WM_NCDESTROY) order.emplace_back(m.hwnd, m.message);
  }
  // The owned window goes completely before the children are touched. Then WM_DESTROY runs down
  // the tree, parent before child, and WM_NCDESTROY runs back up, so a parent can still reach its
  // children in the first and has none left in the second.
  std::vector<std::pair<HWND, UINT>> expected = {
      {top, WM_DESTROY},         {owned, WM_DESTROY},         {owned, WM_NCDESTROY},
      {child, WM_DESTROY},       {grandchild, WM_DESTROY},    {grandchild, WM_NCDESTROY},
      {child, WM_NCDESTROY},     {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND gone : {top, child, grandchild, owned}) EXPECT_FALSE(IsWindow(gone));
  EXPECT_FALSE(DestroyWindow(top));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));  // the posted message and the timer went too
  // Proves that the timer itself is gone: its 100 milliseconds may not have passed when the queue
  // was read.
  EXPECT_FALSE(KillTimer(child, 7));
  // A stale handle is not reused by the next window.
  HWND next = MakeTopWindow();
  EXPECT_NE(next, top);
}

TEST_F(WindowTest, TreeAndZOrder) {
  HWND top = MakeTopWindow();
  // The last argument is the control number, by which GetDlgItem finds the child again below.
  HWND first = MakeChildWindow(top, 10);
  HWND second = MakeChildWindow(top, 20);
  EXPECT_EQ(GetParent(first), top);
  EXPECT_EQ(GetWindow(top, GW_CHILD), first);  // children join at the bottom: creation order
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), 0);
  EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
  EXPECT_EQ(GetDlgItem(top, 20), second);
  EXPECT_EQ(GetDlgCtrlID(second), 20);
  EXPECT_TRUE(IsChild(top, second));
  EXPECT_FALSE(IsChild(second, top));
  // The flags make the call ignore the zero position and size, so only the z-order changes.
  SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), second);
  // Names a child as owner on purpose: the popup is attached to that child's top-level window.
  HWND popup = CreateWindow("LogWindow", "", WS_POPUP, 0, 0, 5, 5, first, 0, 1, nullptr);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);  // the owner is always a top-level window
  // A popup has no parent in the tree, so GetParent answers with its owner.
  EXPECT_EQ(GetParent(popup), top);
}

TEST_F(WindowTest, GeometryClientAreaAndMoveMessages) {
  // The window lies at (10, 20) and measures 300 by 200. The frame takes 1 pixel on each side and
  // the caption 19: the client area is 300 - 2 = 298 wide and 200 - 2 - 19 = 179 high.
  HWND top = MakeTopWindow("t", WS_CAPTION);  // caption: 1-pixel frame and a 19-pixel caption band
  RECT rect;
  GetWindowRect(top, &rect);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 310);
  EXPECT_EQ(rect.bottom, 220);
  GetClientRect(top, &rect);
  EXPECT_EQ(rect.right, 298);
  EXPECT_EQ(rect.bottom, 179);
  HWND child = MakeChildWindow(top, 1, WS_CHILD);
  GetWindowRect(child, &rect);
  // Child positions count from the parent's client area: 10 for the window, 1 for the frame and 5
  // for the child give 16. Downwards the offset is 20, frame and caption together, so the top is
  // 46.
  EXPECT_EQ(rect.left, 10 + 1 + 5);
  EXPECT_EQ(rect.top, 20 + 20 + 6);
  POINT point{0, 0};
  // This child has no frame, so its client area starts at its own corner, 16.
  ClientToScreen(child, &point);
  EXPECT_EQ(point.x, 16);
  ScreenToClient(child, &point);
  EXPECT_EQ(point.x, 0);

  MessageLog().clear();
  // The position repeats the present one, so WM_MOVE must not be sent; width and height are packed
  // into lParam.
  MoveWindow(child, 5, 6, 120, 50, FALSE);  // size only
  EXPECT_EQ(LoggedKinds(child, {WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_SIZE}));
  EXPECT_EQ(MessageLog().back().lParam, MAKELONG(120, 50));
  MessageLog().clear();
  MoveWindow(child, 7, 6, 120, 50, FALSE);  // place only
  EXPECT_EQ(LoggedKinds(child, {WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_MOVE}));
  // WM_MOVE gives the place relative to the parent's client area, not to the screen.
  EXPECT_EQ(MessageLog().back().lParam, MAKELONG(7, 6));
  // Negative sizes become an empty window, not a rectangle turned inside out.
  MoveWindow(child, 0, 0, -5, -5, FALSE);
  GetClientRect(child, &rect);
  EXPECT_EQ(rect.right, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
}

TEST_F(WindowTest, MenuBarShrinksTheClientArea) {
  HWND top = MakeTopWindow("t", WS_OVERLAPPED);
  RECT before;
  GetClientRect(top, &before);
  MessageLog().clear();
  ASSERT_TRUE(SetMenu(top, CreateMenu()));
  RECT after;
  GetClientRect(top, &after);
  // Client coordinates start at 0 below the bar, so its height is missing at the bottom edge. The
  // smaller area is reported by one WM_SIZE.
  EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(LoggedKinds(top, {WM_SIZE}), (std::vector<UINT>{WM_SIZE}));
  // The handle has to be fetched now: once the window is destroyed there is nothing left to ask.
  HMENU bar = GetMenu(top);
  DestroyWindow(top);
  EXPECT_FALSE(IsMenu(bar));  // a window's menu bar goes with it
}

TEST_F(WindowTest, ExtraBytesWordsLongsPointers) {
  HWND top = MakeTopWindow();
  // Setting returns the previous value. The extra bytes start as zero, so the first call gives 0
  // and the second gives 0x1234.
  EXPECT_EQ(SetWindowWord(top, 0, 0x1234), 0);
  EXPECT_EQ(SetWindowWord(top, 0, 0xBEEF), 0x1234);
  EXPECT_EQ(GetWindowWord(top, 0), 0xBEEF);
  // Covers bytes 2 to 5. The low half 0xCDEF is read back at 2 and the high half 0x89AB at 4.
  SetWindowLong(top, 2, static_cast<LONG>(0x89ABCDEF));
  EXPECT_EQ(GetWindowWord(top, 2), 0xCDEF);  // little-endian
  EXPECT_EQ(GetWindowWord(top, 4), 0x89AB);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(top, 2)), 0x89ABCDEFu);
  int record = 5;
  EXPECT_EQ(SetWindowPtr(top, 8, &record), nullptr);
  EXPECT_EQ(GetWindowPtr(top, 8), &record);
  // Out of the extra bytes: nothing read or written.
  int extra = 8 + static_cast<int>(sizeof(void*));
  EXPECT_EQ(SetWindowWord(top, extra - 1, 7), 0);
  EXPECT_EQ(GetWindowWord(top, extra - 1), 0);
  EXPECT_EQ(GetWindowLong(top, extra - 2), 0);
  EXPECT_EQ(GetWindowPtr(top, 9), nullptr);
  // Negative offsets name built-in fields such as GWW_HINSTANCE; one that names no field reads as
  // 0.
  EXPECT_EQ(GetWindowWord(top, -100), 0);
  EXPECT_EQ(GetWindowWord(top, GWW_HINSTANCE), 1);
  // WS_CAPTION is made of two bits, so the masked value is compared with the whole of it.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(top, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);
}

// Global because a window procedure gets no context of its own. It must hold the old procedure
// before a message arrives that SubclassProc passes on.
WNDPROC previousProc = nullptr;
int subclassCalls = 0;

// WM_USER is answered here and goes no further, so it is missing from the log; everything else
// reaches the old procedure.
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ++subclassCalls;
  if (message == WM_USER) return 42;
  return CallWindowProc(previousProc, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassingThroughGwlWndProc) {
  HWND top = MakeTopWindow();
  subclassCalls = 0;
  // A LONG has 32 bits and a function pointer may have more, so procedures are converted on the
  // way in and out. An arbitrary number such as 999 below is no such value.
  LONG old = SetWindowLong(top, GWL_WNDPROC, WndProcToLong(SubclassProc));
  previousProc = LongToWndProc(old);
  ASSERT_NE(previousProc, nullptr);
  EXPECT_EQ(GetWindowProc(top), SubclassProc);
  MessageLog().clear();
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 42);
  SetWindowText(top, "renamed");  // passes through to the logging procedure
  // The two calls are WM_USER and WM_SETTEXT; only the second one also appears in the log.
  EXPECT_EQ(subclassCalls, 2);
  EXPECT_EQ(LoggedKinds(top, {WM_USER, WM_SETTEXT}), (std::vector<UINT>{WM_SETTEXT}));
  EXPECT_EQ(SetWindowLong(top, GWL_WNDPROC, 999), 0);  // not a procedure value: refused
  EXPECT_EQ(GetWindowProc(top), SubclassProc);
  EXPECT_EQ(SetWindowProc(top, previousProc), SubclassProc);
}

TEST_F(WindowTest, FocusMessagesCarryTheOtherWindow) {
  HWND top = MakeTopWindow("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND a = MakeChildWindow(top, 1);
  HWND b = MakeChildWindow(top, 2);
  // Gives the focus a known holder, so that the next change has a window to take it from.
  SetFocus(a);
  MessageLog().clear();
  EXPECT_EQ(SetFocus(b), a);
  // Exactly two messages: the loser hears first and is told the winner, then the winner is told
  // the loser.
  ASSERT_EQ(MessageLog().size(), 2u);
  EXPECT_EQ(MessageLog()[0].hwnd, a);
  EXPECT_EQ(MessageLog()[0].message, WM_KILLFOCUS);
  EXPECT_EQ(MessageLog()[0].wParam, b);
  EXPECT_EQ(MessageLog()[1].hwnd, b);
  EXPECT_EQ(MessageLog()[1].message, WM_SETFOCUS);
  EXPECT_EQ(MessageLog()[1].wParam, a);
  MessageLog().clear();
  SetFocus(b);  // no change, no messages
  EXPECT_TRUE(MessageLog().empty());
  // A refused handle changes nothing: `b` keeps the focus.
  EXPECT_EQ(SetFocus(0x7777), 0);  // not a window
  EXPECT_EQ(GetFocus(), b);
  EnableWindow(b, FALSE);  // disabling takes the focus away
  EXPECT_EQ(GetFocus(), 0);
  SetFocus(a);
  DestroyWindow(a);  // the focus goes to the parent
  EXPECT_EQ(GetFocus(), top);
}

TEST_F(WindowTest, ActivationSendsActivateAndActivateApp) {
  HWND first = MakeTopWindow("1", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND second = MakeTopWindow("2", WS_OVERLAPPEDWINDOW);
  // SW_SHOWNA shows the window without activating it, so `first` is still the active one.
  ShowWindow(second, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), first);
  MessageLog().clear();
  EXPECT_EQ(SetActiveWindow(second), first);
  EXPECT_EQ(LoggedKinds(first, {WM_ACTIVATE, WM_KILLFOCUS}), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
  EXPECT_EQ(LoggedKinds(second, {WM_ACTIVATE, WM_SETFOCUS}), (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
  // Activation also raises the window to the top of the z-order.
  EXPECT_EQ(GetWindow(second, GW_HWNDFIRST), second);
  MessageLog().clear();
  // Activating no window means leaving the application. `first` was not active at that moment and
  // hears WM_ACTIVATEAPP all the same; the return is announced to `second` in the same way.
  SetActiveWindow(0);
  EXPECT_EQ(LoggedKinds(first, {WM_ACTIVATEAPP}), (std::vector<UINT>{WM_ACTIVATEAPP}));
  EXPECT_EQ(GetFocus(), 0);
  MessageLog().clear();
  SetFocus(first);  // activates the window's top level first
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(LoggedKinds(second, {WM_ACTIVATEAPP}), (std::vector<UINT>{WM_ACTIVATEAPP}));
  DestroyWindow(first);  // activation passes to the other visible window
  EXPECT_EQ(GetActiveWindow(), second);
}

TEST_F(WindowTest, ShowHideMaximiseRestore) {
  HWND top = MakeTopWindow("t", WS_OVERLAPPED);
  // The result tells whether the window was visible before, not whether the call succeeded.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(top));
  HWND child = MakeChildWindow(top, 1, WS_CHILD);
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(child, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(child));
  ShowWindow(top, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child));  // a hidden parent hides its children
  ShowWindow(top, SW_SHOW);
  MessageLog().clear();
  // A maximised child fills its parent's client area, not the screen.
  ShowWindow(child, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(child));
  RECT parent, rect;
  GetClientRect(top, &parent);
  GetClientRect(child, &rect);
  EXPECT_EQ(rect.right, parent.right);
  // The size message must be the last one logged, since only the end of the log is examined.
  EXPECT_EQ(MessageLog().back().wParam, SIZE_MAXIMIZED);
  ShowWindow(child, SW_RESTORE);
  GetClientRect(child, &rect);
  // 100 is the child's width before it was maximised; restoring has to bring it back.
  EXPECT_EQ(rect.right, 100);
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(top));
  GetClientRect(top, &rect);
  EXPECT_EQ(rect.right, 0);
}

TEST_F(WindowTest, SysColorsDefaultAndChangeNotice) {
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  // An index without a colour reads as 0.
  EXPECT_EQ(GetSysColor(99), 0u);
  HWND top = MakeTopWindow();
  HWND child = MakeChildWindow(top, 1);
  // The second index names no colour; it must not keep the first entry from being applied.
  int indexes[] = {COLOR_BTNFACE, 200};
  COLORREF values[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
  MessageLog().clear();
  SetSysColors(2, indexes, values);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(1, 2, 3));
  // One notice for the whole call, however many colours were passed, and only to top-level
  // windows: the child hears nothing.
  EXPECT_EQ(LoggedKinds(top, {WM_SYSCOLORCHANGE}).size(), 1u);
  EXPECT_TRUE(LoggedKinds(child, {WM_SYSCOLORCHANGE}).empty());
  // Colours are shared by all windows, so the reset has to bring the default back for later tests.
  ResetUserForTests();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
}

TEST_F(WindowTest, ClassCannotGoWhileItsWindowsLive) {
  HWND top = MakeTopWindow();
  EXPECT_FALSE(UnregisterClass("LogWindow", 1));
  DestroyWindow(top);
  // Works now that the last window is gone, and finds the class in spite of the capitals. Without
  // its class the next creation returns 0.
  EXPECT_TRUE(UnregisterClass("LOGWINDOW", 1));
  EXPECT_EQ(MakeTopWindow(), 0);
}

}  // namespace
