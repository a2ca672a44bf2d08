// Mouse and key input through the scripted user: the hit test and the cursor message before each
// mouse message, the default hit test of a window's parts, double clicks by class and by time and
// distance, buttons and modifiers in the key bits, drags across windows, the system keys, named
// keys and Windows-1252 characters, and the device and program key states.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/tests/user_logwindow_test.h"
#include "platform/windows.h"

namespace {

class InputTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    SetVirtualClock(SystemDateTime{2024, 1, 2, 0, 10, 0, 0}, 1000);
    WNDCLASS info{};
    ASSERT_TRUE(GetClassInfo(1, "LogWindow", &info));
    info.style |= CS_DBLCLKS;
    info.hCursor = LoadCursor(0, IDC_IBEAM);
    info.lpszClassName = "DoubleClickLog";
    ASSERT_NE(RegisterClass(&info), 0);
  }
  void TearDown() override {
    LoggingWindowTest::TearDown();
    UseRealClock();
  }
  // A visible popup at (x, y) of the class, without update areas, the log emptied.
  static HWND Popup(const char* className, int x, int y, int width, int height, DWORD style = WS_POPUP | WS_VISIBLE) {
    HWND hwnd = CreateWindow(className, "p", style, x, y, width, height, 0, 0, 1, nullptr);
    ValidateRect(hwnd, nullptr);
    MessageLog().clear();
    return hwnd;
  }
  // Runs the loop until the script is done and the queue is empty.
  static void RunScript() {
    MSG msg;
    for (;;) {
      if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      } else if (CountScriptedActions() > 0) {
        WaitForEvent(NextTimerDue(0, 0, 0));
      } else {
        return;
      }
    }
  }
  static std::vector<LoggedMessage> Logged(HWND hwnd, std::vector<UINT> kinds) {
    std::vector<LoggedMessage> result;
    for (const LoggedMessage& entry : MessageLog()) {
      if (entry.hwnd == hwnd && std::find(kinds.begin(), kinds.end(), entry.message) != kinds.end())
        result.push_back(entry);
    }
    return result;
  }
};

void ExpectMessage(const LoggedMessage& logged, UINT message, WPARAM wParam, LPARAM lParam) {
  EXPECT_EQ(logged.message, message);
  EXPECT_EQ(logged.wParam, wParam);
  EXPECT_EQ(logged.lParam, lParam);
}

const std::vector<UINT> kMouseButtons = {WM_LBUTTONDOWN, WM_LBUTTONUP,  WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                         WM_RBUTTONUP,   WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP,
                                         WM_MBUTTONDBLCLK, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK};

// Before each mouse message the window under the point is hit-tested and asked for the cursor;
// an inactive one is asked whether the click activates it first.
TEST_F(InputTest, EveryMouseMessageComesAfterTheHitTestAndTheCursorMessage) {
  HWND back = Popup("LogWindow", 0, 0, 300, 200);
  HWND front = Popup("LogWindow", 600, 500, 100, 100);
  ASSERT_EQ(GetActiveWindow(), front);
  HWND child = CreateWindow("DoubleClickLog", "c", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, back, 4, 1, nullptr);
  ValidateRect(child, nullptr);
  MessageLog().clear();
  ScriptClick(20, 30);
  RunScript();
  const std::vector<UINT> kinds = {WM_NCHITTEST, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP};
  EXPECT_EQ(LoggedKinds(child, kinds), (std::vector<UINT>{WM_NCHITTEST, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN,
                                                          WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONUP}));
  std::vector<LoggedMessage> child_ = Logged(child, kinds);
  EXPECT_EQ(child_[0].lParam, MAKELONG(20, 30));  // the hit test has the screen point
  EXPECT_EQ(child_[1].wParam, back);             // the top-level window to activate
  EXPECT_EQ(child_[2].wParam, child);
  EXPECT_EQ(child_[2].lParam, MAKELONG(HTCLIENT, WM_LBUTTONDOWN));
  EXPECT_EQ(child_[3].lParam, MAKELONG(10, 20));  // client coordinates
  EXPECT_EQ(GetActiveWindow(), back);
  // The parent was asked too (the default procedure passes both on), and the child's own class
  // cursor is the one set.
  EXPECT_EQ(LoggedKinds(back, {WM_MOUSEACTIVATE, WM_SETCURSOR}),
            (std::vector<UINT>{WM_MOUSEACTIVATE, WM_SETCURSOR, WM_SETCURSOR}));
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_IBEAM));
  EXPECT_TRUE(LoggedKinds(back, {WM_LBUTTONDOWN}).empty());

  // With the capture set, the messages go straight to the capture window: no hit test, no cursor.
  SetCapture(back);
  MessageLog().clear();
  ScriptClick(20, 30);
  RunScript();
  EXPECT_EQ(LoggedKinds(child, kinds), std::vector<UINT>{});
  EXPECT_EQ(LoggedKinds(back, kinds), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  ReleaseCapture();

  // A disabled child leaves the mouse to its parent, without a beep.
  EnableWindow(child, FALSE);
  MessageLog().clear();
  const std::size_t beepsBefore = GetMessageBeepRecords().size();
  ScriptClick(20, 30);
  RunScript();
  EXPECT_EQ(LoggedKinds(child, kinds), std::vector<UINT>{});
  EXPECT_EQ(Logged(back, {WM_LBUTTONDOWN})[0].lParam, MAKELONG(20, 30));
  EXPECT_EQ(GetMessageBeepRecords().size(), beepsBefore);

  // A disabled top-level window is not hit-tested: it only hears of the cursor, and a press beeps.
  EnableWindow(back, FALSE);
  MessageLog().clear();
  const std::size_t beeps = GetMessageBeepRecords().size();
  ScriptRightClick(200, 150);
  RunScript();
  EXPECT_EQ(LoggedKinds(back, {WM_NCHITTEST, WM_SETCURSOR, WM_RBUTTONDOWN, WM_RBUTTONUP}),
            (std::vector<UINT>{WM_SETCURSOR, WM_SETCURSOR}));
  EXPECT_EQ(Logged(back, {WM_SETCURSOR})[0].lParam, MAKELONG(static_cast<WORD>(HTERROR), WM_RBUTTONDOWN));
  EXPECT_EQ(GetMessageBeepRecords().size(), beeps + 1);
}

// An answer of MA_NOACTIVATEANDEAT keeps the window inactive and the press is not posted.
LRESULT NoActivateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATEANDEAT;
  if (message == WM_LBUTTONDOWN) MessageLog().push_back(LoggedMessage{hwnd, message, wParam, lParam});
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(InputTest, MouseActivationCanBeRefusedAndThePressEaten) {
  RegisterTestClass("NoActivate", NoActivateProc);
  HWND other = Popup("LogWindow", 600, 500, 100, 100);
  HWND refusing = CreateWindow("NoActivate", "", WS_POPUP, 0, 0, 100, 100, 0, 0, 1, nullptr);
  ShowWindow(refusing, SW_SHOWNA);
  ValidateRect(refusing, nullptr);
  ASSERT_EQ(GetActiveWindow(), other);
  ScriptClick(50, 50);
  RunScript();
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_TRUE(LoggedKinds(refusing, {WM_LBUTTONDOWN}).empty());
}

// The default hit test names each part of a window.
TEST_F(InputTest, TheDefaultHitTestNamesThePartsOfTheWindow) {
  HMENU bar = CreateMenu();
  AppendMenu(bar, MF_STRING, 1, "&File");
  HWND hwnd = CreateWindow("LogWindow", "w", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 100, 100,
                           300, 200, 0, bar, 1, nullptr);
  HWND thin = CreateWindow("LogWindow", "t", WS_POPUP | WS_BORDER | WS_VISIBLE, 500, 500, 50, 50, 0, 0, 1, nullptr);
  // Frame 4, caption 19, menu 18, scroll bars 17: the client area is (104, 141) to (379, 279).
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  RECT client;
  GetClientRect(hwnd, &client);
  ASSERT_EQ((std::array<int, 4>{origin.x, origin.y, client.right, client.bottom}), (std::array<int, 4>{104, 141, 275, 138}));
  struct Case {
    HWND* window;
    int x, y;
    int hit;
  };
  const Case cases[] = {
      {&hwnd, 99, 150, HTNOWHERE},    {&hwnd, 400, 150, HTNOWHERE},  {&hwnd, 101, 200, HTLEFT},
      {&hwnd, 398, 200, HTRIGHT},     {&hwnd, 250, 101, HTTOP},      {&hwnd, 250, 298, HTBOTTOM},
      {&hwnd, 101, 101, HTTOPLEFT},   {&hwnd, 101, 110, HTTOPLEFT},  {&hwnd, 130, 101, HTTOP},
      {&hwnd, 398, 101, HTTOPRIGHT},  {&hwnd, 101, 298, HTBOTTOMLEFT}, {&hwnd, 398, 298, HTBOTTOMRIGHT},
      {&hwnd, 110, 110, HTSYSMENU},   {&hwnd, 250, 110, HTCAPTION},  {&hwnd, 390, 110, HTZOOM},
      {&hwnd, 370, 110, HTREDUCE},    {&hwnd, 250, 130, HTMENU},     {&hwnd, 104, 141, HTCLIENT},
      {&hwnd, 378, 278, HTCLIENT},    {&hwnd, 379, 200, HTVSCROLL},  {&hwnd, 200, 279, HTHSCROLL},
      {&hwnd, 385, 285, HTSIZE},      {&thin, 500, 520, HTBORDER},   {&thin, 501, 520, HTCLIENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessage(*c.window, WM_NCHITTEST, 0, MAKELONG(c.x, c.y)), c.hit) << c.x << "," << c.y;
  }
  // A click on the caption is a non-client message with the hit code and the screen point.
  ValidateRect(hwnd, nullptr);
  ValidateRect(thin, nullptr);
  MessageLog().clear();
  ScriptClick(250, 110);
  RunScript();
  std::vector<LoggedMessage> presses = Logged(hwnd, kMouseButtons);
  ASSERT_EQ(presses.size(), 2u);
  ExpectMessage(presses[0], WM_NCLBUTTONDOWN, HTCAPTION, MAKELONG(250, 110));
  EXPECT_EQ(presses[1].message, WM_NCLBUTTONUP);
}

// Double clicks: by the class's CS_DBLCLKS, the double-click time and the double-click distance.
TEST_F(InputTest, TwoPressesMakeADoubleClickOnlyWhenTheClassTakesThemInTimeAndPlace) {
  HWND plain = Popup("LogWindow", 0, 0, 100, 100);
  HWND doubles = Popup("DoubleClickLog", 200, 0, 100, 100);
  struct Case {
    const char* name;
    HWND window;
    int button;
    int clicks;
    DWORD gap;  // ms between the clicks
    int dx;     // where the later clicks are, from the first
    std::vector<UINT> expected;
  };
  const Case cases[] = {
      {"double click", doubles, VK_LBUTTON, 2, 0, 0, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
      {"no CS_DBLCLKS", plain, VK_LBUTTON, 2, 0, 0, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {"at the double-click time", doubles, VK_LBUTTON, 2, 500, 0,
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
      {"after it", doubles, VK_LBUTTON, 2, 501, 0, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {"2 pixels away", doubles, VK_LBUTTON, 2, 0, 2, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
      {"3 pixels away", doubles, VK_LBUTTON, 2, 0, 3, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {"right button", doubles, VK_RBUTTON, 2, 0, 0, {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}},
      {"middle button", doubles, VK_MBUTTON, 2, 0, 0, {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_MBUTTONUP}},
      {"a third press starts anew", doubles, VK_LBUTTON, 3, 0, 0,
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT frame;
    GetWindowRect(c.window, &frame);
    for (int click = 0; click < c.clicks; ++click) {
      if (click > 0 && c.gap > 0) ScriptWait(c.gap);
      ScriptClickWith(frame.left + 50 + (click > 0 ? c.dx : 0), frame.top + 50, c.button, 0);
    }
    MessageLog().clear();
    RunScript();
    EXPECT_EQ(LoggedKinds(c.window, kMouseButtons), c.expected);
    ScriptWait(1000);  // the next case's first press pairs with nothing
    ScriptCall([](void*) {}, nullptr);
    RunScript();
  }
  // ScriptDoubleClick, and outside the client area even a plain window gets the double click.
  HWND framed = CreateWindow("LogWindow", "f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 200, 150, 0, 0, 1, nullptr);
  ValidateRect(framed, nullptr);
  MessageLog().clear();
  ScriptDoubleClick(450, 310);  // the caption
  ScriptWait(1000);
  ScriptDoubleClick(250, 50);
  RunScript();
  EXPECT_EQ(LoggedKinds(framed, kMouseButtons),
            (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK, WM_NCLBUTTONUP}));
  EXPECT_EQ(LoggedKinds(doubles, kMouseButtons),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

// The key bits of mouse messages: the buttons down after the event and the modifiers held.
TEST_F(InputTest, MouseMessagesCarryTheButtonsAndModifiersHeld) {
  HWND hwnd = Popup("LogWindow", 0, 0, 300, 200);
  SetFocus(hwnd);
  MessageLog().clear();
  ScriptClickWith(10, 10, VK_LBUTTON, SCRIPT_SHIFT | SCRIPT_CTRL);
  ScriptDragWith(20, 20, 40, 30, VK_RBUTTON, 0);
  RunScript();
  std::vector<LoggedMessage> mouse = Logged(hwnd, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_RBUTTONUP});
  ASSERT_EQ(mouse.size(), 5u);
  EXPECT_EQ(mouse[0].wParam, MK_LBUTTON | MK_SHIFT | MK_CONTROL);
  EXPECT_EQ(mouse[1].wParam, MK_SHIFT | MK_CONTROL);
  EXPECT_EQ(mouse[2].message, WM_RBUTTONDOWN);
  EXPECT_EQ(mouse[2].wParam, MK_RBUTTON);
  ExpectMessage(mouse[3], WM_MOUSEMOVE, MK_RBUTTON, MAKELONG(40, 30));
  EXPECT_EQ(mouse[4].wParam, 0);
  // The modifiers came as keys to the focus, around the click.
  EXPECT_EQ(LoggedKinds(hwnd, {WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP}),
            (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYUP, WM_KEYUP}));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);
  const std::vector<std::string>& log = GetScriptedUserLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "click 10,10 with Shift+Ctrl");
  EXPECT_EQ(log.back(), "right drag 20,20 to 40,30");
}

// A drag with the button held across windows: without capture each step goes to the window under
// the point; with the capture taken on the press, all of them go to the capturing window.
LRESULT CapturingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog().push_back(LoggedMessage{hwnd, message, wParam, lParam});
  if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
  if (message == WM_LBUTTONUP) ReleaseCapture();
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(InputTest, ADragHoldsTheButtonAcrossWindows) {
  RegisterTestClass("Capturing", CapturingProc);
  HWND left = Popup("LogWindow", 0, 0, 100, 100);
  HWND right = Popup("LogWindow", 200, 0, 100, 100);
  ScriptButtonDown(50, 50, VK_LBUTTON, 0);
  ScriptMouseMove(150, 50);  // the desktop between them: nobody
  ScriptMouseMove(250, 60);
  ScriptButtonUp(260, 70, VK_LBUTTON, 0);
  RunScript();
  const std::vector<UINT> kinds = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
  EXPECT_EQ(LoggedKinds(left, kinds), std::vector<UINT>{WM_LBUTTONDOWN});
  std::vector<LoggedMessage> over = Logged(right, kinds);
  ASSERT_EQ(over.size(), 2u);
  ExpectMessage(over[0], WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(50, 60));
  EXPECT_EQ(over[1].message, WM_LBUTTONUP);
  EXPECT_EQ(GetScriptedUserLog().back(), "button up 260,70");

  HWND capturing = Popup("Capturing", 0, 200, 100, 100);
  ScriptDrag(50, 250, 250, 60);
  RunScript();
  std::vector<LoggedMessage> held = Logged(capturing, kinds);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(held[1].lParam, MAKELONG(250, static_cast<WORD>(-140)));  // in its own client coordinates
  EXPECT_EQ(held[2].message, WM_LBUTTONUP);
  EXPECT_TRUE(LoggedKinds(right, kinds).empty());
  EXPECT_EQ(GetCapture(), 0);
}

struct KeyMessage {
  UINT message;
  WPARAM wParam;
  bool operator==(const KeyMessage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const KeyMessage& m) { return out << m.message << ":" << m.wParam; }

TEST_F(InputTest, TypedKeysGiveTheKeyAndCharacterMessagesOfAKeyboard) {
  HWND hwnd = Popup("LogWindow", 0, 0, 100, 100);
  SetFocus(hwnd);
  constexpr UINT KD = WM_KEYDOWN, KU = WM_KEYUP, CH = WM_CHAR, SD = WM_SYSKEYDOWN, SU = WM_SYSKEYUP, SC = WM_SYSCHAR;
  struct Case {
    const char* keys;
    std::vector<KeyMessage> expected;
  };
  const Case cases[] = {
      {"{ALT+f}", {{SD, VK_MENU}, {SD, 'F'}, {SC, 'f'}, {SU, 'F'}, {SU, VK_MENU}}},
      {"{ALT+F4}", {{SD, VK_MENU}, {SD, VK_F4}, {SU, VK_F4}, {SU, VK_MENU}}},
      {"{CTRL+HOME}", {{KD, VK_CONTROL}, {KD, VK_HOME}, {KU, VK_HOME}, {KU, VK_CONTROL}}},
      {"{CTRL+ALT+x}", {{KD, VK_CONTROL}, {KD, VK_MENU}, {KD, 'X'}, {CH, 24}, {KU, 'X'}, {KU, VK_MENU}, {KU, VK_CONTROL}}},
      {"{SHIFT+TAB}", {{KD, VK_SHIFT}, {KD, VK_TAB}, {CH, 9}, {KU, VK_TAB}, {KU, VK_SHIFT}}},
      {"{SHIFT+CTRL+LEFT}",
       {{KD, VK_SHIFT}, {KD, VK_CONTROL}, {KD, VK_LEFT}, {KU, VK_LEFT}, {KU, VK_CONTROL}, {KU, VK_SHIFT}}},
      {"{CTRL+=}", {{KD, VK_CONTROL}, {KD, VK_OEM_PLUS}, {KU, VK_OEM_PLUS}, {KU, VK_CONTROL}}},
      {"{ALT+?}", {{KD, VK_SHIFT}, {SD, VK_MENU}, {SD, VK_OEM_2}, {SC, '?'}, {SU, VK_OEM_2}, {SU, VK_MENU}, {KU, VK_SHIFT}}},
      {"{F10}", {{SD, VK_F10}, {SU, VK_F10}}},
      {"{PGUP}{PGDN}", {{KD, VK_PRIOR}, {KU, VK_PRIOR}, {KD, VK_NEXT}, {KU, VK_NEXT}}},
      {"{INS}{DEL}{INSERT}{DELETE}",
       {{KD, VK_INSERT}, {KU, VK_INSERT}, {KD, VK_DELETE}, {KU, VK_DELETE}, {KD, VK_INSERT}, {KU, VK_INSERT},
        {KD, VK_DELETE}, {KU, VK_DELETE}}},
      {"{HOME}{END}{UP}{DOWN}",
       {{KD, VK_HOME}, {KU, VK_HOME}, {KD, VK_END}, {KU, VK_END}, {KD, VK_UP}, {KU, VK_UP}, {KD, VK_DOWN}, {KU, VK_DOWN}}},
      {"{F1}{F12}", {{KD, VK_F1}, {KU, VK_F1}, {KD, VK_F12}, {KU, VK_F12}}},
      {"{}}", {{KD, VK_SHIFT}, {KD, VK_OEM_6}, {CH, '}'}, {KU, VK_OEM_6}, {KU, VK_SHIFT}}},
      {"a{SPACE}", {{KD, 'A'}, {CH, 'a'}, {KU, 'A'}, {KD, VK_SPACE}, {CH, ' '}, {KU, VK_SPACE}}},
      // Windows-1252 characters that no key gives: Alt with 0 and the code on the keypad.
      {"\xE4",
       {{SD, VK_MENU}, {SD, VK_NUMPAD0}, {SU, VK_NUMPAD0}, {SD, VK_NUMPAD2}, {SU, VK_NUMPAD2}, {SD, VK_NUMPAD2},
        {SU, VK_NUMPAD2}, {SD, VK_NUMPAD8}, {SU, VK_NUMPAD8}, {SU, VK_MENU}, {CH, 0xE4}}},
  };
  const std::vector<UINT> kinds = {KD, KU, CH, SD, SU, SC};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MessageLog().clear();
    ScriptTypeKeys(c.keys);
    RunScript();
    std::vector<KeyMessage> got;
    for (const LoggedMessage& m : Logged(hwnd, kinds)) got.push_back(KeyMessage{m.message, m.wParam});
    EXPECT_EQ(got, c.expected);
  }
  // The characters typed, whole: each Windows-1252 character from 128 to 255 arrives as itself.
  std::string high;
  for (int code = 128; code < 256; ++code) high += static_cast<char>(code);
  MessageLog().clear();
  ScriptTypeKeys(("x\xC4" + high + "=A1+\xE9").c_str());
  RunScript();
  std::string typed;
  for (const LoggedMessage& m : Logged(hwnd, {WM_CHAR})) typed += static_cast<char>(m.wParam);
  EXPECT_EQ(typed, "x\xC4" + high + "=A1+\xE9");
  EXPECT_TRUE(Logged(hwnd, {WM_SYSCHAR}).empty());  // the keypad digits give no character of their own
  // The context bit: a key with Alt down has bit 29; a repeat would have bit 30; a release bit 31.
  MessageLog().clear();
  ScriptTypeKeys("{ALT+q}");
  RunScript();
  std::vector<LoggedMessage> alt = Logged(hwnd, {SD, SU});
  ASSERT_EQ(alt.size(), 4u);
  EXPECT_EQ(static_cast<DWORD>(alt[1].lParam), 0x20000001u);
  EXPECT_EQ(static_cast<DWORD>(alt[2].lParam), 0xE0000001u);
  EXPECT_EQ(GetScriptedUserLog().back(), "key 81 with Alt");
  // One key by its code, with modifiers.
  MessageLog().clear();
  ScriptKey(VK_F2, SCRIPT_SHIFT | SCRIPT_CTRL);
  RunScript();
  EXPECT_EQ(LoggedKinds(hwnd, {KD, KU}), (std::vector<UINT>{KD, KD, KD, KU, KU, KU}));
  EXPECT_EQ(Logged(hwnd, {KD})[2].wParam, VK_F2);
  EXPECT_EQ(GetScriptedUserLog().back(), "key 113 with Shift+Ctrl");
}

TEST_F(InputTest, AKeyThatDoesNotExistStopsTheTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ScriptTypeKeys("{PAGEUP}"), "no key named \\{PAGEUP\\}");
  EXPECT_DEATH(ScriptTypeKeys("{CTRL+}"), "no key named");
  EXPECT_DEATH(ScriptTypeKeys("\x07"), "no key types");
}

// The device state changes with the input; the program's state as the messages are taken.
TEST_F(InputTest, TheDeviceStateLeadsAndTheProgramStateFollowsTheQueue) {
  HWND hwnd = Popup("LogWindow", 0, 0, 100, 100);
  SetFocus(hwnd);
  KeyInput(VK_SHIFT, true);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 1, 0);  // the press was reported by the first call
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);           // not taken yet
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  KeyInput(VK_SHIFT, true);  // held: a repeat
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<DWORD>(msg.lParam), 0x40000001u);
  KeyInput(VK_SHIFT, false);
  EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
  }
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);

  // The display's word on a lock it switched elsewhere: both states at once, no message.
  SyncKeyState(VK_SCROLL, false, true);
  EXPECT_EQ(GetKeyState(VK_SCROLL), 1);
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE | PM_NOYIELD));
  ScriptTypeKeys("a");
  RunScript();
  EXPECT_EQ(GetKeyState(VK_SCROLL), 1);
  EXPECT_EQ(GetKeyState('A') & 0x8000, 0);

  // The keyboard state as a table: taking Shift out for a moment changes what TranslateMessage
  // makes, and leaves the device state alone.
  KeyInput(VK_SHIFT, true);
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  BYTE keys[256];
  GetKeyboardState(keys);
  EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0x80);
  EXPECT_EQ(keys[VK_SCROLL] & 0x01, 0x01);
  BYTE without[256];
  std::copy(std::begin(keys), std::end(keys), without);
  without[VK_SHIFT] = 0;
  SetKeyboardState(without);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  MSG key{};
  key.hwnd = hwnd;
  key.message = WM_KEYDOWN;
  key.wParam = 'B';
  ASSERT_TRUE(TranslateMessage(&key));
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 'b');
  SetKeyboardState(keys);
  ASSERT_TRUE(TranslateMessage(&key));
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 'B');
  KeyInput(VK_SHIFT, false);
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
  }

  // Buttons too: the device state of a held button.
  ScriptButtonDown(50, 50, VK_RBUTTON, 0);
  ScriptCall([](void*) { EXPECT_LT(GetAsyncKeyState(VK_RBUTTON), 0); }, nullptr);
  ScriptButtonUp(50, 50, VK_RBUTTON, 0);
  RunScript();
  EXPECT_GE(GetAsyncKeyState(VK_RBUTTON), 0);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  SetDoubleClickTime(200);
  EXPECT_EQ(GetDoubleClickTime(), 200u);
  SetDoubleClickTime(0);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
}

std::vector<HCURSOR>& CursorsHeard() {
  static std::vector<HCURSOR> heard;
  return heard;
}

// The cursor follows the windows under the mouse, and the display hears of each change.
TEST_F(InputTest, TheCursorFollowsTheWindowsUnderTheMouse) {
  HWND text = Popup("DoubleClickLog", 0, 0, 100, 100);  // the I-beam class
  HWND plain = Popup("LogWindow", 200, 0, 100, 100);    // the arrow class
  HWND framed = CreateWindow("LogWindow", "f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 0, 200, 150, 0, 0, 1, nullptr);
  ValidateRect(framed, nullptr);
  SetCursor(0);
  CursorsHeard().clear();
  SetCursorListener([](HCURSOR cursor, void*) { CursorsHeard().push_back(cursor); }, nullptr);
  ScriptMouseMove(50, 50);
  ScriptMouseMove(60, 50);  // the same cursor again: nothing to hear
  ScriptMouseMove(250, 50);
  ScriptMouseMove(50, 50);
  RunScript();
  HCURSOR ibeam = LoadCursor(0, IDC_IBEAM);
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  EXPECT_EQ(CursorsHeard(), (std::vector<HCURSOR>{ibeam, arrow, ibeam}));
  ScriptMouseMove(500, 5);  // the caption of a window of the arrow class: the arrow
  RunScript();
  EXPECT_EQ(CursorsHeard().back(), arrow);
  HCURSOR own = CreateCursorHandle(1, "HAND", 0, 0, 32, 32);
  SetCursor(own);
  DestroyCursor(own);
  EXPECT_EQ(CursorsHeard().back(), 0);
  SetCursorListener(nullptr, nullptr);
  SetCursor(arrow);
  EXPECT_EQ(CursorsHeard().back(), 0);
  (void)text;
  (void)plain;
}

// The display's keyboard layout gives characters the US tables do not know.
TEST_F(InputTest, ACharacterOfTheKeyboardLayoutComesInPlaceOfTheTables) {
  HWND hwnd = Popup("LogWindow", 0, 0, 100, 100);
  SetFocus(hwnd);
  struct Case {
    const char* name;
    bool controlAlt;  // AltGr
    int key;
    int character;
    std::vector<WPARAM> expected;
  };
  const Case cases[] = {
      {"a letter of the layout", false, VK_OEM_7, 0xE4, {0xE4}},
      {"the tables", false, VK_OEM_7, -1, {'\''}},
      {"a dead key", false, VK_OEM_6, 0, {}},
      {"AltGr", true, 'Q', '@', {'@'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.controlAlt) {
      KeyInput(VK_CONTROL, true);
      KeyInput(VK_MENU, true);
    }
    KeyInput(c.key, true, c.character);
    KeyInput(c.key, false);
    if (c.controlAlt) {
      KeyInput(VK_MENU, false);
      KeyInput(VK_CONTROL, false);
    }
    MessageLog().clear();
    RunScript();
    std::vector<WPARAM> characters;
    for (const LoggedMessage& m : Logged(hwnd, {WM_CHAR, WM_SYSCHAR})) characters.push_back(m.wParam);
    EXPECT_EQ(characters, c.expected);
  }
}

// What a window reads of the keys held while it handles a typed character.
std::vector<std::pair<WPARAM, bool>>& ShiftAtCharacters() {
  static std::vector<std::pair<WPARAM, bool>> seen;
  return seen;
}

LRESULT ReadsShiftProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) ShiftAtCharacters().emplace_back(wParam, GetAsyncKeyState(VK_SHIFT) < 0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A key is down while the program handles its press: the release comes at the next wait.
TEST_F(InputTest, TypedKeysAreHeldWhileTheirPressIsHandled) {
  RegisterTestClass("ReadsShift", ReadsShiftProc);
  HWND hwnd = Popup("ReadsShift", 0, 0, 100, 100);
  SetFocus(hwnd);
  ShiftAtCharacters().clear();
  ScriptTypeKeys("aB{SHIFT+x}");
  RunScript();
  EXPECT_EQ(ShiftAtCharacters(), (std::vector<std::pair<WPARAM, bool>>{{'a', false}, {'B', true}, {'X', true}}));
  EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(CountScriptedActions(), 0);
  // A box answered by a key press lets the key go as it closes: nothing is left for later.
  ScriptTypeKeys("{ENTER}");
  EXPECT_EQ(MessageBox(hwnd, "text", "caption", MB_OKCANCEL), IDOK);
  EXPECT_EQ(CountScriptedActions(), 0);
  EXPECT_GE(GetAsyncKeyState(VK_RETURN), 0);
}

// The sizes the window parts are laid out with.
TEST_F(InputTest, TheSystemMetricsOfScrollBarsBordersAndFrames) {
  const std::pair<int, int> metrics[] = {
      {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17}, {SM_CYVSCROLL, 17}, {SM_CXHSCROLL, 17}, {SM_CYVTHUMB, 17},
      {SM_CXHTHUMB, 17},  {SM_CXBORDER, 1},   {SM_CYBORDER, 1},   {SM_CXFRAME, 4},    {SM_CYFRAME, 4},
      {SM_CYCAPTION, 20}, {SM_CYMENU, 18},    {SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768}, {SM_CXDOUBLECLK, 4},
      {SM_CYDOUBLECLK, 4}};
  for (auto [index, value] : metrics) EXPECT_EQ(GetSystemMetrics(index), value) << index;
}

}  // namespace
