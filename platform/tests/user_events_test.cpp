// The event source and the scripted user (the timer that starved the user, timing, clicks, keys,
// menu commands), the one atom table, activation of owned windows, and the unwinding of every call
// that runs a window procedure: a table of calls, each Thrown out of at each of its messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/catch.h"
#include "platform/kernel/kernel.h"
#include "platform/tests/user_logwindow_test.h"

namespace {

class EventsTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    SetVirtualClock(SystemDateTime{2024, 1, 2, 0, 10, 0, 0}, 5000);
  }
  void TearDown() override {
    LoggingWindowTest::TearDown();
    UseRealClock();
  }
  // Paints nothing: takes every update area away, so that the loop shows only what the test makes.
  static void ValidateAll() {
    MSG msg;
    while (PeekMessage(&msg, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE)) ValidateRect(msg.hwnd, nullptr);
  }
};

// One 500 ms timer: the loop keeps getting WM_TIMER, and still the user acts between them.
TEST_F(EventsTest, ARunningTimerDoesNotStarveTheScriptedUser) {
  HWND window = MakeTopWindow("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetTimer(window, 1, 500, nullptr);
  ScriptWait(1200);
  ScriptTypeKeys("a");
  MSG msg;
  int timers = 0;
  int keys = 0;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    timers += msg.message == WM_TIMER;
    if (msg.message == WM_KEYDOWN) {
      ++keys;
      EXPECT_EQ(msg.wParam, 'A');
      EXPECT_EQ(msg.time, 5000u + 1200u);  // the action ran when its wait was over, not later
    }
    DispatchMessage(&msg);
  }
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(CountScriptedActions(), 0);
  EXPECT_GT(timers, 990);
}

// On the virtual clock the wait goes to whichever comes first, the action or the timer.
TEST_F(EventsTest, TheClockAdvancesToTheNextActionOrTimer) {
  HWND window = MakeTopWindow("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetTimer(window, 1, 300, nullptr);
  ScriptWait(200);
  ScriptTypeKeys("x");
  ScriptWait(400);
  ScriptTypeKeys("y");
  std::vector<std::pair<UINT, DWORD>> seen;
  MSG msg;
  while (seen.size() < 5) {
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    if (msg.message == WM_TIMER || msg.message == WM_KEYDOWN) seen.emplace_back(msg.message, msg.time - 5000);
    DispatchMessage(&msg);
  }
  using Seen = std::vector<std::pair<UINT, DWORD>>;
  EXPECT_EQ(seen, (Seen{{WM_KEYDOWN, 200}, {WM_TIMER, 300}, {WM_KEYDOWN, 600}, {WM_TIMER, 600}, {WM_TIMER, 900}}));
  // Nothing scripted, no timer, no display: nothing can come.
  KillTimer(window, 1);
  EXPECT_EQ(WaitForEvent(std::nullopt), WaitResult::Nothing);
  EXPECT_EQ(WaitForEvent(GetTickCount() + 50), WaitResult::Deadline);
  EXPECT_EQ(GetTickCount(), 5000u + 900u + 50u);
}

// PeekMessage yields: a scripted action that is due now runs, so a pump sees the user's key during a
// long operation; an action still waiting for its time does not, and the clock does not move.
TEST_F(EventsTest, PeekMessageLetsADueActionRunWithoutMovingTheClock) {
  HWND window = MakeTopWindow("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetFocus(window);
  ValidateAll();
  ScriptWait(100);
  ScriptTypeKeys("{ESC}");
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));  // not due yet
  AdvanceVirtualClock(100);
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(msg.wParam, VK_ESCAPE);
  EXPECT_EQ(GetTickCount(), 5100u);
}

// On the real clock a scripted wait is real time: the action comes when it is over.
TEST_F(EventsTest, OnTheRealClockAScriptedWaitTakesRealTime) {
  UseRealClock();
  HWND window = MakeTopWindow("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetFocus(window);
  ValidateAll();
  const DWORD start = GetTickCount();
  ScriptWait(30);
  ScriptTypeKeys("z");
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_GE(GetTickCount() - start, 30u);
}

TEST_F(EventsTest, TypedKeysReachTheFocusAsKeysAndCharacters) {
  HWND window = MakeTopWindow("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = MakeChildWindow(window, 3);
  SetFocus(child);
  ScriptTypeKeys("aB!{ENTER}{{");
  std::string typed;
  MSG msg;
  while (CountScriptedActions() > 0 || PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    if (msg.message != WM_PAINT) {
      EXPECT_EQ(msg.hwnd, child);
    }
    TranslateMessage(&msg);
    if (msg.message == WM_CHAR) typed += static_cast<char>(msg.wParam);
    DispatchMessage(&msg);
  }
  EXPECT_EQ(typed, "aB!\r{");
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // Shift went up again
}

// A click activates the inactive window under the point and gives the child under it the button
// messages in its client coordinates.
TEST_F(EventsTest, AClickActivatesAndReachesTheWindowUnderThePoint) {
  HWND back = MakeTopWindow("back", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND front = MakeTopWindow("front", WS_POPUP | WS_VISIBLE);
  MoveWindow(front, 500, 500, 100, 100, FALSE);
  ASSERT_EQ(GetActiveWindow(), front);
  HWND child = MakeChildWindow(back, 7);  // at (5, 6) in the client area of `back`
  RECT client;
  GetWindowRect(child, &client);
  ValidateAll();
  MessageLog().clear();
  ScriptClick(client.left + 2, client.top + 3);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(GetActiveWindow(), back);
  EXPECT_EQ(msg.hwnd, child);
  EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
  EXPECT_EQ(msg.lParam, MAKELONG(2, 3));
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_LBUTTONUP);
  EXPECT_EQ(LoggedKinds(back, {WM_ACTIVATE}).size(), 1u);
}

TEST_F(EventsTest, AMenuCommandIsChosenAsTheMenuBarWould) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 101, "&Open");
  AppendMenu(file, MF_STRING | MF_GRAYED, 102, "&Save");
  AppendMenu(bar, MF_POPUP, file, "&File");
  HWND window = CreateWindow("LogWindow", "Sheet", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, bar, 1, nullptr);
  ValidateAll();
  MessageLog().clear();
  ScriptChooseCommand("Sheet", 102);
  ScriptChooseCommand("Sheet", 101);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_COMMAND);
  EXPECT_EQ(msg.wParam, 101);
  EXPECT_EQ(msg.lParam, 0);
  EXPECT_EQ(LoggedKinds(window, {WM_INITMENU, WM_INITMENUPOPUP}),
            (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP, WM_INITMENU, WM_INITMENUPOPUP}));
  EXPECT_EQ(GetScriptedUserLog(), (std::vector<std::string>{"choose 102 in \"Sheet\" (grayed: nothing chosen)",
                                                            "choose 101 in \"Sheet\""}));
}

// A popup menu is tracked modally: the user chooses in it, presses Esc or clicks elsewhere; with
// nobody there it closes with nothing chosen.
TEST_F(EventsTest, APopupMenuIsTrackedUntilTheUserChoosesOrLeavesIt) {
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 201, "&Cut");
  AppendMenu(popup, MF_STRING | MF_GRAYED, 202, "&Paste");
  HWND owner = MakeTopWindow("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ValidateAll();
  HWND menuWindow = 0;
  ScriptCall([](void* context) { *static_cast<HWND*>(context) = GetTrackedMenuWindow(); }, &menuWindow);
  ScriptChooseCommand(nullptr, 202);  // grayed: the menu stays open
  ScriptChooseCommand(nullptr, 201);
  MessageLog().clear();
  EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTALIGN, 50, 60, 0, owner, nullptr));
  EXPECT_NE(menuWindow, 0);
  EXPECT_FALSE(IsWindow(menuWindow));
  EXPECT_EQ(GetTrackedMenu(), 0);
  EXPECT_EQ(GetCapture(), 0);
  EXPECT_EQ(LoggedKinds(owner, {WM_INITMENU, WM_INITMENUPOPUP}), (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP}));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 201);

  struct Case {
    const char* how;
    std::function<void()> script;
  };
  const Case cases[] = {{"Esc", [] { ScriptTypeKeys("{ESC}"); }},
                        {"a click elsewhere", [] { ScriptClick(900, 700); }},
                        {"nobody", [] {}}};
  for (const Case& c : cases) {
    c.script();
    EXPECT_FALSE(TrackPopupMenu(popup, 0, 50, 60, 0, owner, nullptr)) << c.how;
    EXPECT_FALSE(PeekMessage(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << c.how;
    EXPECT_EQ(CheckUserState(), nullptr) << c.how;
  }
  EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, 0, nullptr));  // no owner
}

TEST_F(EventsTest, AnActionThatCannotBeDoneStopsTheTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScriptPressButton("nowhere", IDOK);
  EXPECT_DEATH(WaitForEvent(std::nullopt), "no visible window for \"nowhere\"");
}

// ---- atoms ------------------------------------------------------------------------------------

TEST_F(EventsTest, OneAtomTableServesAtomsMessagesFormatsAndClasses) {
  ATOM atom = GlobalAddAtom("Sheet Data");
  ASSERT_GE(atom, 0xC000);
  EXPECT_EQ(GlobalAddAtom("SHEET data"), atom);  // no regard to case
  EXPECT_EQ(GetAtomReferenceCount(atom), 2);
  char name[32];
  EXPECT_EQ(GlobalGetAtomName(atom, name, sizeof name), 10u);
  EXPECT_STREQ(name, "Sheet Data");  // the first spelling stays
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtom("sheet data"), atom);
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtom("sheet data"), 0);
  EXPECT_EQ(GlobalDeleteAtom(atom), atom);  // no longer there

  // Integer atoms are their numbers; bad names give 0.
  EXPECT_EQ(GlobalAddAtom("#123"), 123);
  EXPECT_EQ(GlobalAddAtom(MAKEINTATOM(77)), 77);
  EXPECT_EQ(GlobalAddAtom("#0"), 0);
  EXPECT_EQ(GlobalAddAtom("#49152"), 0);
  EXPECT_EQ(GlobalAddAtom(""), 0);
  EXPECT_EQ(GlobalAddAtom(std::string(256, 'n').c_str()), 0);
  EXPECT_NE(GlobalAddAtom(std::string(255, 'n').c_str()), 0);
  EXPECT_EQ(GlobalGetAtomName(123, name, sizeof name), 4u);
  EXPECT_STREQ(name, "#123");

  // Messages, formats and classes never share a number, and a message of the same name as a
  // class gets the class's atom.
  UINT message = RegisterWindowMessage("qmx_refresh");
  UINT format = RegisterClipboardFormat("Sheet Cells");
  WNDCLASS info{};
  info.lpfnWndProc = DefWindowProc;
  info.lpszClassName = "qmxTable";
  ATOM classAtom = RegisterClass(&info);
  EXPECT_NE(message, format);
  EXPECT_NE(message, classAtom);
  EXPECT_NE(format, classAtom);
  EXPECT_EQ(RegisterWindowMessage("QMX_REFRESH"), message);
  EXPECT_EQ(RegisterWindowMessage("qmxTable"), classAtom);
  EXPECT_EQ(GetClipboardFormatName(format, name, sizeof name), 11);
  EXPECT_STREQ(name, "Sheet Cells");
  // A registered message stays for good; the class's own reference goes with the class.
  EXPECT_EQ(GlobalDeleteAtom(static_cast<ATOM>(message)), 0);
  EXPECT_EQ(RegisterWindowMessage("qmx_refresh"), message);
  ATOM fresh = GlobalAddAtom("qmxFresh");
  WNDCLASS other{};
  other.lpfnWndProc = DefWindowProc;
  other.lpszClassName = "qmxFresh";
  EXPECT_EQ(RegisterClass(&other), fresh);
  EXPECT_EQ(GetAtomReferenceCount(fresh), 2);
  EXPECT_TRUE(UnregisterClass("qmxFresh", 0));
  EXPECT_EQ(GetAtomReferenceCount(fresh), 1);
}

// ---- activation -------------------------------------------------------------------------------

TEST_F(EventsTest, SetWindowPosActivatesOwnedTopLevelWindowsButNotChildren) {
  HWND owner = MakeTopWindow("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND dialog = CreateWindow("LogWindow", "dialog", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, owner, 0, 1, nullptr);
  HWND child = MakeChildWindow(owner, 4);
  SetActiveWindow(owner);
  SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetActiveWindow(), dialog);
  SetActiveWindow(owner);
  SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetActiveWindow(), owner);
  SetActiveWindow(dialog);
  SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetActiveWindow(), dialog);
}

// ---- unwinding --------------------------------------------------------------------------------

// Windows of the "Thrower" class count the messages they get and Throw at the chosen one. Its
// WM_PAINT paints between BeginPaint and EndPaint, and that step counts as a message too.
CATCHBUF throwPoint;
int messagesSeen = 0;
int throwAt = 0;
HDC lastPaintDC = 0;

void Step() {
  if (++messagesSeen == throwAt) Throw(&throwPoint, 7);
}

LRESULT ThrowerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Step();
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    lastPaintDC = BeginPaint(hwnd, &paint);
    Step();
    EndPaint(hwnd, &paint);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

ATOM RegisterThrower() {
  WNDCLASS info{};
  info.lpfnWndProc = ThrowerProc;
  info.hInstance = 1;
  info.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  info.lpszClassName = "Thrower";
  return RegisterClass(&info);
}

HWND MakeThrower(const char* title, DWORD style, HWND parent) {
  return CreateWindow("Thrower", title, style, 10, 10, 200, 150, parent, static_cast<HMENU>((style & WS_CHILD) ? 5 : 0),
                      1, nullptr);
}

struct UnwindCase {
  const char* call;
  std::function<void(std::vector<HWND>&)> setUp;  // makes the windows (no Throw armed yet)
  std::function<void(std::vector<HWND>&)> run;    // the call, Thrown out of
  std::function<void(const std::vector<HWND>&, int code)> check;
};

void ExpectGone(const std::vector<HWND>& windows) {
  for (HWND hwnd : windows) EXPECT_FALSE(IsWindow(hwnd)) << hwnd;
}

std::vector<UnwindCase> UnwindCases() {
  return {
      {"DestroyWindow",
       [](std::vector<HWND>& w) {
         w.push_back(MakeThrower("top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0));
         w.push_back(MakeThrower("child", WS_CHILD | WS_VISIBLE, w[0]));
         w.push_back(MakeThrower("owned", WS_POPUP | WS_VISIBLE, w[0]));
         SetFocus(w[1]);
         SetCapture(w[1]);
         SetTimer(w[1], 1, 100, nullptr);
       },
       [](std::vector<HWND>& w) { DestroyWindow(w[0]); },
       [](const std::vector<HWND>& w, int) {
         ExpectGone(w);
         EXPECT_EQ(GetFocus(), 0);
         EXPECT_EQ(GetCapture(), 0);
       }},
      {"CreateWindow",
       [](std::vector<HWND>& w) { w.push_back(MakeThrower("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0)); },
       [](std::vector<HWND>& w) { MakeThrower("made", WS_CHILD | WS_VISIBLE, w[0]); },
       [](const std::vector<HWND>& w, int code) {
         // Thrown out of: the half-made window is gone; its parent lives on.
         HWND made = GetWindow(w[0], GW_CHILD);
         EXPECT_TRUE(code == 0 ? made != 0 : made == 0);
       }},
      {"DispatchMessage(WM_PAINT)",
       [](std::vector<HWND>& w) {
         w.push_back(MakeThrower("painted", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0));
         lastPaintDC = 0;
       },
       [](std::vector<HWND>&) {
         MSG msg;
         while (PeekMessage(&msg, 0, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&msg);
       },
       [](const std::vector<HWND>&, int) {
         // The DC of BeginPaint went back even when the Throw came between BeginPaint and EndPaint.
         if (lastPaintDC != 0) {
           EXPECT_EQ(WindowFromDC(lastPaintDC), 0);
         }
       }},
      {"UpdateWindow",
       [](std::vector<HWND>& w) {
         w.push_back(MakeThrower("updated", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0));
         lastPaintDC = 0;
       },
       [](std::vector<HWND>& w) { UpdateWindow(w[0]); },
       [](const std::vector<HWND>&, int) {
         if (lastPaintDC != 0) {
           EXPECT_EQ(WindowFromDC(lastPaintDC), 0);
         }
       }},
      {"SendMessage",
       [](std::vector<HWND>& w) { w.push_back(MakeThrower("sent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0)); },
       [](std::vector<HWND>& w) { SendMessage(w[0], WM_CLOSE, 0, 0); },  // DefWindowProc destroys
       [](const std::vector<HWND>& w, int code) {
         if (code == 0) ExpectGone(w);
       }},
      {"MessageBox",
       [](std::vector<HWND>& w) {
         w.push_back(MakeThrower("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0));
         SetTimer(w[0], 2, 500, nullptr);
         ScriptWait(700);
         ScriptPressButton("Box", IDOK);
       },
       [](std::vector<HWND>& w) {
         MessageBox(w[0], "text", "Box", MB_OKCANCEL);
         MSG msg;
         while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
       },
       [](const std::vector<HWND>& w, int) {
         EXPECT_EQ(FindWindow("QmxMessageBox", nullptr), 0);
         EXPECT_TRUE(IsWindowEnabled(w[0]));
         EXPECT_EQ(GetOpenMessageBox(), 0);
       }},
      {"TrackPopupMenu",
       [](std::vector<HWND>& w) {
         w.push_back(MakeThrower("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0));
         SetTimer(w[0], 2, 500, nullptr);
         ScriptWait(700);
         ScriptChooseCommand(nullptr, 31);
       },
       [](std::vector<HWND>& w) {
         HMENU popup = CreatePopupMenu();
         AppendMenu(popup, MF_STRING, 31, "&One");
         TrackPopupMenu(popup, 0, 10, 10, 0, w[0], nullptr);
         DestroyMenu(popup);
         MSG msg;
         while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
       },
       [](const std::vector<HWND>&, int) {
         EXPECT_EQ(GetTrackedMenu(), 0);
         EXPECT_EQ(FindWindow("QmxPopupMenu", nullptr), 0);
         EXPECT_EQ(GetCapture(), 0);
       }},
      {"GetMessage (a scripted menu choice)",
       [](std::vector<HWND>& w) {
         HMENU bar = CreateMenu();
         HMENU popup = CreatePopupMenu();
         AppendMenu(popup, MF_STRING, 9, "&Go");
         AppendMenu(bar, MF_POPUP, popup, "&Menu");
         w.push_back(CreateWindow("Thrower", "menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0, bar, 1, nullptr));
         MSG msg;
         while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
         ScriptChooseCommand("menu", 9);
       },
       [](std::vector<HWND>&) {
         MSG msg;
         do {
           GetMessage(&msg, 0, 0, 0);
           DispatchMessage(&msg);
         } while (msg.message != WM_COMMAND);
       },
       [](const std::vector<HWND>&, int) { EXPECT_EQ(CountScriptedActions(), 0); }},
      {"MouseInput (hit test, activation, cursor)",
       [](std::vector<HWND>& w) {
         w.push_back(MakeThrower("back", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0));
         w.push_back(MakeThrower("child", WS_CHILD | WS_VISIBLE, w[0]));
         w.push_back(MakeThrower("front", WS_POPUP | WS_VISIBLE, 0));
         MoveWindow(w[2], 600, 500, 50, 50, FALSE);
         MSG msg;
         while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
       },
       [](std::vector<HWND>& w) {
         RECT frame;
         GetWindowRect(w[1], &frame);
         MouseInput(WM_LBUTTONDOWN, frame.left + 3, frame.top + 3);
         MouseInput(WM_LBUTTONUP, frame.left + 3, frame.top + 3);
         MSG msg;
         while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
       },
       [](const std::vector<HWND>& w, int code) {
         if (code == 0) {
           EXPECT_EQ(GetActiveWindow(), w[0]);
         }
       }},
      {"SendMessage(HWND_BROADCAST)",
       [](std::vector<HWND>& w) {
         w.push_back(MakeThrower("one", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0));
         w.push_back(MakeThrower("two", WS_OVERLAPPEDWINDOW, 0));
         w.push_back(MakeThrower("three", WS_POPUP, w[0]));
       },
       [](std::vector<HWND>&) { SendMessage(HWND_BROADCAST, WM_CLOSE, 0, 0); },
       [](const std::vector<HWND>& w, int code) {
         if (code == 0) ExpectGone(w);
       }},
      {"a paint of the caret's window",
       [](std::vector<HWND>& w) {
         w.push_back(MakeThrower("caret", WS_POPUP | WS_VISIBLE, 0));
         CreateCaret(w[0], 0, 2, 10);
         ShowCaret(w[0]);
       },
       [](std::vector<HWND>& w) { UpdateWindow(w[0]); },
       [](const std::vector<HWND>&, int) {
         CaretState caret;
         ASSERT_TRUE(GetCaretState(&caret));
         EXPECT_EQ(caret.hideCount, 0);
         EXPECT_TRUE(caret.drawn);
       }},
  };
}

TEST_F(EventsTest, EveryCallThatRunsAProcedureUnwindsSoundly) {
  for (const UnwindCase& c : UnwindCases()) {
    // A dry run counts the messages; then each of them Throws in turn.
    int count = 0;
    for (int at = 0; at == 0 || at <= count; ++at) {
      SCOPED_TRACE(std::string(c.call) + ", Throw at message " + std::to_string(at));
      ResetUserForTests();
      SetVirtualClock(SystemDateTime{2024, 1, 2, 0, 10, 0, 0}, 5000);
      ASSERT_NE(RegisterThrower(), 0);
      std::vector<HWND> windows;
      throwAt = 0;
      c.setUp(windows);
      messagesSeen = 0;
      throwAt = at;
      int code = Catch(throwPoint, [&] { c.run(windows); });
      if (at == 0) count = messagesSeen;
      throwAt = 0;
      EXPECT_EQ(code, at == 0 ? 0 : 7);
      EXPECT_EQ(CheckUserState(), nullptr);
      c.check(windows, code);
      // Whatever is left can be destroyed, and the class can go and come back.
      for (HWND hwnd : windows) DestroyWindow(hwnd);
      for (HWND hwnd = FindWindow("Thrower", nullptr); hwnd != 0; hwnd = FindWindow("Thrower", nullptr))
        DestroyWindow(hwnd);
      EXPECT_TRUE(UnregisterClass("Thrower", 1));
      EXPECT_NE(RegisterThrower(), 0);
    }
    EXPECT_GT(count, 2) << c.call;
  }
}

}  // namespace
