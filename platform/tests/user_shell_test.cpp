// Messages to every top-level window, window enumeration, the menu messages of a choice, the idle
// message of modal loops, files dropped on windows, WinHelp and procedure instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/tests/test_folder.h"
#include "platform/tests/user_logwindow_test.h"
#include "platform/windows.h"

namespace {

// Checks what windows hear and what shell calls return by comparing a shared message log or the
// message queue with exact expectations. The fixture runs on a virtual clock and adds a helper
// that creates windows with nothing left to paint and a filter that reduces the log to receivers.
// A test creates its windows, clears the log, makes its call and reads the result, which keeps
// creation messages out of the comparison. Input for menus, boxes and drops is scripted before the
// call or loop that consumes it, because a modal call does not return until it has been answered.
class ShellTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    // The clock is shared by the whole process, so setting it here obliges TearDown to give the
    // real one back.
    SetVirtualClock(SystemDateTime{2024, 1, 2, 0, 10, 0, 0}, 1000);
  }
  void TearDown() override {
    // The base closes down while the virtual clock is still in force; the switch to real time
    // comes last.
    LoggingWindowTest::TearDown();
    UseRealClock();
  }
  static HWND Window(const char* title, DWORD style, int x, int y, int width, int height, HWND parent = 0) {
    HWND hwnd = CreateWindow("LogWindow", title, style, x, y, width, height, parent, 0, 1, nullptr);
    // With its update region empty the window asks for no WM_PAINT, so the first GetMessage of a
    // test returns the scripted or posted message instead.
    ValidateRect(hwnd, nullptr);
    return hwnd;
  }
  // Which of `windows` received `message`, in the order of the log.
  static std::vector<HWND> Receivers(UINT message) {
    // Duplicates are kept: a window that got the message twice appears twice, and the comparison
    // with the expected list fails.
    std::vector<HWND> result;
    for (const LoggedMessage& entry : MessageLog()) {
      if (entry.message == message) result.push_back(entry.hwnd);
    }
    return result;
  }
};

TEST_F(ShellTest, ABroadcastReachesEveryTopLevelWindowAndNoChild) {
  HWND first = Window("first", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  HWND hidden = Window("hidden", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  HWND owned = Window("owned", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, first);
  Window("child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, first);
  // A new top-level window goes to the top of the z-order, so the list is the reverse of the
  // creation order. The hidden window counts; the child does not.
  const std::vector<HWND> zOrder = {owned, hidden, first};
  MessageLog().clear();
  // A broadcast has many receivers and no single answer, so the result is plain TRUE.
  EXPECT_EQ(SendMessage(HWND_BROADCAST, WM_USER + 7, 1, 2), TRUE);
  EXPECT_EQ(Receivers(WM_USER + 7), zOrder);
  MessageLog().clear();
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_USER + 8, 3, 4));
  // Minimum and maximum of the filter are the same message, so the loop takes out the broadcast
  // copies one by one, leaves other messages queued and ends when no copy is left.
  std::vector<HWND> posted;
  MSG msg;
  while (PeekMessage(&msg, 0, WM_USER + 8, WM_USER + 8, PM_REMOVE)) posted.push_back(msg.hwnd);
  EXPECT_EQ(posted, zOrder);
  EXPECT_TRUE(Receivers(WM_USER + 8).empty());  // posted, not sent
}

// The vector travels through lParam and is dereferenced without a check, so 0 may be passed only
// where no window gets visited. The size is tested after the push: 1 and 2 continue, 3 stops with
// the third window already recorded.
BOOL Collect(HWND hwnd, LPARAM lParam) {
  auto* seen = reinterpret_cast<std::vector<HWND>*>(lParam);
  seen->push_back(hwnd);
  return seen->size() < 3 ? TRUE : FALSE;  // stops at the third
}

// Destroys the window the enumeration would visit next, then asks to go on. An enumeration that
// hands out handles without checking that they still exist would call back with a dead one.
BOOL DestroyNextSibling(HWND hwnd, LPARAM lParam) {
  auto* seen = reinterpret_cast<std::vector<HWND>*>(lParam);
  seen->push_back(hwnd);
  HWND next = GetWindow(hwnd, GW_HWNDNEXT);
  if (next != 0) DestroyWindow(next);
  return TRUE;
}

TEST_F(ShellTest, EnumerationVisitsWindowsInZOrderDepthFirst) {
  HWND top = Window("top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
  HWND a = Window("a", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top);
  HWND b = Window("b", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top);
  HWND a1 = Window("a1", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a);
  HWND a2 = Window("a2", WS_CHILD, 0, 0, 10, 10, a);
  // Created last, so it lies above `top` and is the first that EnumWindows visits.
  HWND other = Window("other", WS_POPUP, 0, 0, 10, 10);
  std::vector<HWND> seen;
  // The full walk would be a, a1, a2, b: the children of `a` come before its sibling. FALSE from
  // the callback becomes the result of the call, and `b` is not reached.
  EXPECT_FALSE(EnumChildWindows(top, Collect, reinterpret_cast<LPARAM>(&seen)));  // stopped at the third
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, a2}));
  seen.clear();
  // A walk that the callback lets run to its end returns TRUE.
  EXPECT_TRUE(EnumChildWindows(a, [](HWND, LPARAM) -> BOOL { return TRUE; }, 0));
  // The first callback gets `other`, whose next sibling is `top`; destroying it takes its children
  // along. One entry remains in `seen`, and the call still counts as complete.
  EXPECT_TRUE(EnumWindows(DestroyNextSibling, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_EQ(seen, (std::vector<HWND>{other}));  // `top`, destroyed meanwhile, is left out
  EXPECT_FALSE(IsWindow(top));
  // The handle is dead, so the call fails before any callback. Collect would otherwise write
  // through the null lParam.
  EXPECT_FALSE(EnumChildWindows(top, Collect, 0));
  EXPECT_FALSE(IsWindow(b));
}

TEST_F(ShellTest, ChoosingFromTheMenuBarHighlightsTheWayToTheItem) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU recent = CreatePopupMenu();
  // The check mark is there to be seen again: WM_MENUSELECT has to report MF_CHECKED for this
  // item.
  AppendMenu(recent, MF_STRING | MF_CHECKED, 111, "&1 Q1");
  AppendMenu(file, MF_STRING, 101, "&Open");
  AppendMenu(file, MF_POPUP, recent, "&Recent");
  // This entry takes position 0, which puts File at position 1, as "&Open" does for Recent. The
  // positions in WM_INITMENUPOPUP can then be told from a plain zero.
  AppendMenu(bar, MF_STRING, 90, "&Now");
  AppendMenu(bar, MF_POPUP, file, "&File");
  HWND window = CreateWindow("LogWindow", "Sheet", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, bar, 1, nullptr);
  ValidateRect(window, nullptr);
  MessageLog().clear();
  // The script names the window by its title. The choice is played when the loop below fetches and
  // dispatches one message, and that single dispatch yields the whole chain up to WM_COMMAND.
  ScriptChooseCommand("Sheet", 111);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  DispatchMessage(&msg);
  struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> sent;
  for (const LoggedMessage& m : MessageLog()) {
    if (m.hwnd == window && (m.message == WM_INITMENU || m.message == WM_INITMENUPOPUP || m.message == WM_MENUSELECT ||
                             m.message == WM_COMMAND))
      sent.push_back(Sent{m.message, m.wParam, m.lParam});
  }
  constexpr WORD kHilite = MF_HILITE | MF_MOUSESELECT;
  // An item that opens a popup is named by the popup's handle, a command by its number; the high
  // word is the menu that contains it. Recent thus gives {recent, MF_POPUP and highlight, file},
  // then WM_INITMENUPOPUP with its position 1. Flags 0xFFFF with menu 0 report the closing, which
  // precedes WM_COMMAND.
  const std::vector<Sent> expected = {
      {WM_INITMENU, bar, 0},
      {WM_MENUSELECT, file, MAKELONG(MF_POPUP | kHilite, bar)},
      {WM_INITMENUPOPUP, file, MAKELONG(1, 0)},
      {WM_MENUSELECT, recent, MAKELONG(MF_POPUP | kHilite, file)},
      {WM_INITMENUPOPUP, recent, MAKELONG(1, 0)},
      {WM_MENUSELECT, 111, MAKELONG(MF_CHECKED | kHilite, recent)},
      {WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0)},
      {WM_COMMAND, 111, 0},
  };
  // Stops on a different length, since the loop indexes both vectors with one counter.
  ASSERT_EQ(sent.size(), expected.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].message, expected[i].message) << i;
    EXPECT_EQ(sent[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(sent[i].lParam, expected[i].lParam) << i;
  }
  // An accelerator for the same command only prepares the menu: no highlighting.
  ACCEL accel{FVIRTKEY | FCONTROL, 'R', 111};
  HACCEL table = CreateAcceleratorTable(&accel, 1);
  // The key message does not say whether Ctrl is down; TranslateAccelerator takes that from the
  // key state, so it must be set before the call and released after it.
  SetKeyStateForTests(VK_CONTROL, true);
  MSG key{window, WM_KEYDOWN, 'R', 1, 0, {0, 0}};
  MessageLog().clear();
  EXPECT_EQ(TranslateAccelerator(window, table, &key), 1);
  SetKeyStateForTests(VK_CONTROL, false);
  EXPECT_TRUE(LoggedKinds(window, {WM_MENUSELECT}).empty());
  DestroyAcceleratorTable(table);
}

TEST_F(ShellTest, ModalLoopsTellTheOwnerWhenTheyWait) {
  HWND owner = Window("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 201, "&Cut");
  HWND menuWindow = 0;
  // The three steps play in order inside the menu's loop: the wait lets it go idle, the call notes
  // the menu window while it exists, and the choice ends the loop. Queued after TrackPopupMenu
  // they would come too late.
  ScriptWait(100);
  ScriptCall([](void* context) { *static_cast<HWND*>(context) = GetTrackedMenuWindow(); }, &menuWindow);
  ScriptChooseCommand(nullptr, 201);
  MessageLog().clear();
  EXPECT_TRUE(TrackPopupMenu(popup, 0, 10, 10, 0, owner, nullptr));
  std::vector<LoggedMessage> idle;
  for (const LoggedMessage& m : MessageLog()) {
    if (m.hwnd == owner && m.message == WM_ENTERIDLE) idle.push_back(m);
  }
  // How many idle messages arrive is left open; one is needed before idle[0] may be read.
  ASSERT_FALSE(idle.empty());
  EXPECT_EQ(idle[0].wParam, MSGF_MENU);
  EXPECT_EQ(static_cast<HWND>(idle[0].lParam), menuWindow);
  EXPECT_EQ(LoggedKinds(owner, {WM_MENUSELECT}), (std::vector<UINT>{WM_MENUSELECT, WM_MENUSELECT}));  // the item, the closing
  DestroyMenu(popup);

  HWND box = 0;
  ScriptWait(100);
  // While the box is open it is the active window, which is how its handle is found.
  ScriptCall([](void* context) { *static_cast<HWND*>(context) = GetActiveWindow(); }, &box);
  ScriptPressButton(nullptr, IDOK);
  MessageLog().clear();
  EXPECT_EQ(MessageBox(owner, "text", "caption", MB_OK), IDOK);
  // Without this the menu's idle messages would still be there and idle[0] would be the old one.
  idle.clear();
  for (const LoggedMessage& m : MessageLog()) {
    if (m.hwnd == owner && m.message == WM_ENTERIDLE) idle.push_back(m);
  }
  ASSERT_FALSE(idle.empty());
  EXPECT_EQ(idle[0].wParam, MSGF_DIALOGBOX);
  EXPECT_EQ(static_cast<HWND>(idle[0].lParam), box);
  // A box that nobody can answer closes without waiting, and so without an idle message.
  MessageLog().clear();
  EXPECT_EQ(MessageBox(owner, "text", "caption", MB_OK), IDOK);
  EXPECT_TRUE(LoggedKinds(owner, {WM_ENTERIDLE}).empty());
}

TEST_F(ShellTest, DroppedFilesReachTheWindowThatTakesThemAndReadBack) {
  TestFolder folder;
  folder.Write("Q1.tbl", "x");
  folder.Write("B\xC3\xA4r.tbl", "x");  // "Bär" in UTF-8
  // Maps drive D to the folder, so that its files have DOS names starting with "D:\".
  ASSERT_TRUE(SetDriveRoot('D', folder.path.c_str()));
  HWND frame = Window("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  HWND child = Window("child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, frame);
  // Does not ask for files and covers 600 to 700 by 100 to 200, so the later drop at (650, 150)
  // lands on a window that refuses it.
  HWND refuses = Window("refuses", WS_POPUP | WS_VISIBLE, 600, 100, 100, 100);
  DragAcceptFiles(frame, TRUE);
  EXPECT_NE(static_cast<DWORD>(GetWindowLong(frame, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES, 0u);
  POINT onChild{5, 6};
  // Drops are given in screen coordinates, while the point was chosen inside the child.
  ClientToScreen(child, &onChild);
  ScriptDropFiles(onChild.x, onChild.y,
                  {folder.File("Q1.tbl"), folder.File("B\xC3\xA4r.tbl"), folder.File("\xE6\x97\xA5.tbl"), "relative"});
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_DROPFILES);
  EXPECT_EQ(msg.hwnd, frame);  // the child takes no files: its parent does
  auto drop = static_cast<HDROP>(msg.wParam);
  // The names the receiver can open: DOS forms in Windows-1252; the one with no such spelling and
  // the one that is no path are left out.
  ASSERT_EQ(DragQueryFile(drop, 0xFFFF, nullptr, 0), 2u);
  char name[128];
  // The result is the length without the terminator: "D:\Q1.tbl" has 9 characters. With a null
  // buffer, as for the next name, only the length is returned; there ä counts as one byte, which
  // gives 10.
  EXPECT_EQ(DragQueryFile(drop, 0, name, sizeof name), 9u);
  EXPECT_STREQ(name, "D:\\Q1.tbl");
  EXPECT_EQ(DragQueryFile(drop, 1, nullptr, 0), 10u);
  DragQueryFile(drop, 1, name, sizeof name);
  EXPECT_STREQ(name, "D:\\B\xE4r.tbl");
  EXPECT_EQ(DragQueryFile(drop, 0, name, 4), 3u);  // cut to the buffer
  EXPECT_STREQ(name, "D:\\");
  EXPECT_EQ(DragQueryFile(drop, 2, name, sizeof name), 0u);
  POINT where;
  EXPECT_TRUE(DragQueryPoint(drop, &where));
  // The drop point is relative to the window that got the message, so it is converted for the
  // frame and not for the child it fell on.
  POINT expected = onChild;
  ScreenToClient(frame, &expected);
  EXPECT_EQ(where.x, expected.x);
  EXPECT_EQ(where.y, expected.y);
  OFSTRUCT file{};
  HFILE opened = OpenFile(name, &file, OF_READ);  // the name cut to "D:\" is a folder: not a file
  EXPECT_EQ(opened, HFILE_ERROR);
  DragQueryFile(drop, 1, name, sizeof name);
  // The name as the receiver reads it must lead back to the file that was written under its UTF-8
  // name.
  opened = OpenFile(name, &file, OF_READ);
  EXPECT_NE(opened, HFILE_ERROR);
  _lclose(opened);
  DragFinish(drop);
  EXPECT_EQ(DragQueryFile(drop, 0xFFFF, nullptr, 0), 0u);  // freed

  // Nobody takes files there, or nothing is left of the list: nothing is posted.
  EXPECT_FALSE(DropFiles(650, 150, {folder.File("Q1.tbl")}));
  EXPECT_FALSE(DropFiles(onChild.x, onChild.y, {"relative"}));
  DragAcceptFiles(frame, FALSE);
  EXPECT_FALSE(DropFiles(onChild.x, onChild.y, {folder.File("Q1.tbl")}));
  // Looks without removing: none of the three refused drops may have left a message.
  EXPECT_FALSE(PeekMessage(&msg, 0, WM_DROPFILES, WM_DROPFILES, PM_NOREMOVE | PM_NOYIELD));
  // A drop on the frame's caption is outside its client area.
  DragAcceptFiles(frame, TRUE);
  // The frame starts at y = 100, so 105 lies in its caption. The drop is still delivered; only
  // DragQueryPoint answers FALSE.
  ASSERT_TRUE(DropFiles(200, 105, {folder.File("Q1.tbl")}));
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
  EXPECT_FALSE(DragQueryPoint(static_cast<HDROP>(msg.wParam), &where));
  DragFinish(static_cast<HDROP>(msg.wParam));
  (void)refuses;
}

TEST_F(ShellTest, WinHelpIsRecordedAndProcedureInstancesAreTheProcedures) {
  HWND hwnd = Window("w", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  EXPECT_TRUE(WinHelp(hwnd, "SHEET.HLP", HELP_CONTEXT, 2523));
  // The last argument depends on the command: a number for HELP_CONTEXT, the address of a text for
  // HELP_KEY.
  EXPECT_TRUE(WinHelp(hwnd, "SHEET.HLP", HELP_KEY, reinterpret_cast<std::uintptr_t>("SUM")));
  EXPECT_TRUE(WinHelp(hwnd, nullptr, HELP_QUIT, 0));
  const std::vector<WinHelpRecord>& records = GetWinHelpRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].file, "SHEET.HLP");
  EXPECT_EQ(records[0].command, HELP_CONTEXT);
  EXPECT_EQ(records[0].data, 2523u);
  EXPECT_EQ(records[1].key, "SUM");
  EXPECT_EQ(records[2].file, "");
  WNDPROC procedure = DefWindowProc;
  // The instance is the procedure itself, so freeing it invalidates nothing and the call below
  // still works. It returns 1, the length of the title "w".
  WNDPROC instance = MakeProcInstance(procedure, 1);
  EXPECT_EQ(instance, procedure);
  FreeProcInstance(instance);
  EXPECT_EQ(CallWindowProc(instance, hwnd, WM_GETTEXTLENGTH, 0, 0), 1);
}

}  // namespace
