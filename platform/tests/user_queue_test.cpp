// The message queue: posted against sent, filters, WM_PAINT and WM_TIMER only when idle, timers on
// the virtual clock, TranslateMessage, the display connection and the stall diagnostic.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/tests/user_logwindow_test.h"

namespace {

// Runs the message loop by hand and checks what it delivers, and in which order. Messages enter by
// posting, by invalidating a window, by a timer falling due or from a pipe that plays the display;
// the tests take them out with GetMessage or PeekMessage and, where the effect matters, dispatch
// them to the logging window. The fixture starts a virtual clock at tick 1000, so timer times are
// exact and no test waits for them, except the display test, which switches to the real clock.
// Each test begins with no pending paint and an empty log.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpLoggingClass();
    SetVirtualClock(SystemDateTime{2024, 1, 2, 0, 10, 0, 0}, 1000);
    window = MakeTopWindow("q", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // WM_PAINT is not used up by taking it, so each window that reports one is validated until
    // none is left; a leftover paint would show up among the messages a test expects.
    MSG msg;
    while (PeekMessage(&msg, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE)) ValidateRect(msg.hwnd, nullptr);
    MessageLog().clear();
  }
  void TearDown() override {
    ResetUserForTests();
    UseRealClock();
  }
  HWND window = 0;
};

TEST_F(QueueTest, SendIsImmediatePostWaitsForTheLoopInOrder) {
  EXPECT_TRUE(PostMessage(window, WM_USER + 1, 1, 0));
  EXPECT_TRUE(PostMessage(window, WM_USER + 2, 2, 0));
  EXPECT_EQ(SendMessage(window, WM_USER + 3, 3, 0), 0);
  // Only the sent message has reached the window procedure; the two posted before it still wait in
  // the queue.
  ASSERT_EQ(MessageLog().size(), 1u);
  EXPECT_EQ(MessageLog()[0].message, WM_USER + 3u);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  DispatchMessage(&msg);
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  // Nothing has moved the virtual clock, so the message carries the starting tick.
  EXPECT_EQ(msg.time, 1000u);
  EXPECT_FALSE(PostMessage(0x7777, WM_USER, 0, 0));
}

TEST_F(QueueTest, PeekFiltersByWindowAndRangeAndNoRemoveKeeps) {
  HWND other = MakeTopWindow("o");
  PostMessage(other, WM_USER + 5, 0, 0);
  PostMessage(window, WM_KEYDOWN, 'A', 0);
  PostMessage(window, WM_USER + 6, 0, 0);
  MSG msg;
  // The oldest message belongs to the other window, so the filter passes over it without removing
  // it.
  ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  ASSERT_TRUE(PeekMessage(&msg, window, WM_USER, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 6u);
  EXPECT_FALSE(PeekMessage(&msg, window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  // Without a filter the rest comes out in posting order: the other window's message first, then
  // the key that both filtered calls left behind.
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, other);
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, PaintAndTimerComeOnlyWhenNothingIsPosted) {
  SetTimer(window, 3, 100, nullptr);
  // Makes the timer due before anything is fetched, so all three kinds compete at once and the
  // order below comes from priority alone.
  AdvanceVirtualClock(100);
  InvalidateRect(window, nullptr, TRUE);
  PostMessage(window, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_PAINT);
  // WM_PAINT stays until the window is validated; DefWindowProc does it through BeginPaint.
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessage(&msg);
  EXPECT_EQ(LoggedKinds(window, {WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 3);
  // The paint must give back the device context it took from BeginPaint.
  EXPECT_EQ(CountOpenDcsForTests(), 0);
}

TEST_F(QueueTest, PaintsParentsBeforeChildrenAndSkipsHiddenWindows) {
  HWND child = MakeChildWindow(window, 1);
  // The style lacks WS_VISIBLE, so this child never gets a WM_PAINT although it is invalidated.
  HWND hidden = MakeChildWindow(window, 2, WS_CHILD);
  for (HWND each : {window, child, hidden}) ValidateRect(each, nullptr);
  // Invalidated from the inside out, so that a loop following the order of the calls instead of
  // the window tree would fail.
  InvalidateRect(hidden, nullptr, FALSE);
  InvalidateRect(child, nullptr, FALSE);
  InvalidateRect(window, nullptr, FALSE);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, window);
  ValidateRect(window, nullptr);
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, child);
  ValidateRect(child, nullptr);
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
}

TEST_F(QueueTest, UpdateAreaUnionsClipsAndValidatesBands) {
  RECT a{10, 10, 20, 20};
  RECT b{30, 5, 40, 15};
  // The update area is reported as one bounding rectangle: 10..20 by 10..20 and 30..40 by 5..15
  // give 10..40 by 5..20.
  InvalidateRect(window, &a, FALSE);
  InvalidateRect(window, &b, FALSE);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
  EXPECT_EQ(update.left, 10);
  EXPECT_EQ(update.top, 5);
  EXPECT_EQ(update.right, 40);
  EXPECT_EQ(update.bottom, 20);
  // The band spans the full width of the update area, so cutting it off leaves a rectangle and
  // moves the top from 5 to 10.
  RECT band{0, 0, 100, 10};
  ValidateRect(window, &band);
  GetUpdateRect(window, &update, FALSE);
  EXPECT_EQ(update.top, 10);
  RECT outside{-50, -50, -10, -10};
  ValidateRect(window, nullptr);
  InvalidateRect(window, &outside, FALSE);
  EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
  InvalidateRect(window, nullptr, FALSE);
  MessageLog().clear();
  // UpdateWindow paints at once without the queue. No WM_ERASEBKGND follows, because the
  // invalidation passed FALSE for erasing.
  UpdateWindow(window);
  EXPECT_EQ(LoggedKinds(window, {WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT}));
  EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
}

// Shared by the tests that use RecordTimer, so each clears it before counting.
std::vector<DWORD> timerProcTimes;

void RecordTimer(HWND, UINT message, UINT, DWORD time) {
  EXPECT_EQ(message, WM_TIMER);
  timerProcTimes.push_back(time);
}

TEST_F(QueueTest, GetMessageAdvancesTheVirtualClockToTheNextTimer) {
  SetTimer(window, 11, 500, nullptr);
  SetTimer(window, 15, 700, nullptr);
  std::vector<std::pair<UINT, DWORD>> fired;
  MSG msg;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    ASSERT_EQ(msg.message, WM_TIMER);
    fired.emplace_back(msg.wParam, GetTickCount());
  }
  // From tick 1000, timer 11 fires at 1500 and 2000, and timer 15 at 1700 and 2400. With nothing
  // else to deliver, GetMessage jumps the clock straight to the nearest due time.
  std::vector<std::pair<UINT, DWORD>> expected = {{11, 1500}, {15, 1700}, {11, 2000}, {15, 2400}};
  EXPECT_EQ(fired, expected);
  // Several elapsed intervals give one WM_TIMER, and taking it restarts the interval.
  AdvanceVirtualClock(5000);
  int count = 0;
  while (PeekMessage(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE)) ++count;
  // One message for each timer, though 5000 ms cover many intervals. The loop ends because peeking
  // does not advance the clock.
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(KillTimer(window, 11));
  EXPECT_FALSE(KillTimer(window, 11));
  timerProcTimes.clear();
  // Without a window the given id is not used; the call returns a new one, and the procedure is
  // the only receiver.
  UINT id = SetTimer(0, 0, 50, RecordTimer);
  ASSERT_NE(id, 0u);
  // Removes the last window timer, so the next message can only come from the new one.
  KillTimer(window, 15);
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.hwnd, 0);
  DispatchMessage(&msg);
  EXPECT_EQ(timerProcTimes, (std::vector<DWORD>{GetTickCount()}));
  EXPECT_EQ(SetTimer(0, 0, 50, nullptr), 0u);
}

TEST_F(QueueTest, PostedTimerWithMadeUpProcedureIsNotCalled) {
  SetTimer(window, 4, 10, RecordTimer);
  timerProcTimes.clear();
  // The lParam of a WM_TIMER names the procedure to call. This value matches no registered timer,
  // so dispatching must ignore it instead of jumping to it.
  MSG fake{window, WM_TIMER, 4, 0x12345678, 0, {0, 0}};
  DispatchMessage(&fake);
  EXPECT_TRUE(timerProcTimes.empty());
  MSG msg;
  AdvanceVirtualClock(10);
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
  DispatchMessage(&msg);
  EXPECT_EQ(timerProcTimes.size(), 1u);
}

TEST_F(QueueTest, QuitEndsTheLoopAfterThePostedMessages) {
  PostMessage(window, WM_USER, 0, 0);
  PostQuitMessage(3);
  MSG msg;
  EXPECT_TRUE(GetMessage(&msg, 0, 0, 0));
  // WM_QUIT makes GetMessage return FALSE, and its wParam carries the exit code.
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3);
}

TEST_F(QueueTest, TranslateMessagePostsCharactersNextAndTracksShift) {
  struct Case {
    int key;
    bool shift;
    bool control;
    int character;
  };
  const Case cases[] = {{'A', false, false, 'a'}, {'A', true, false, 'A'},  {'A', false, true, 1},
                        {'1', true, false, '!'},  {VK_RETURN, false, false, 13}, {VK_OEM_PERIOD, false, false, '.'},
                        {VK_OEM_2, true, false, '?'}, {VK_NUMPAD7, false, false, '7'}};
  MSG msg;
  for (const Case& c : cases) {
    SetKeyStateForTests(VK_SHIFT, c.shift);
    SetKeyStateForTests(VK_CONTROL, c.control);
    PostMessage(window, WM_KEYDOWN, static_cast<WPARAM>(c.key), 1);
    // With the key-up already queued, the character has to be placed ahead of it; one appended at
    // the end would arrive after WM_KEYUP.
    PostMessage(window, WM_KEYUP, static_cast<WPARAM>(c.key), 1);
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_TRUE(TranslateMessage(&msg));
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_CHAR) << c.key;
    EXPECT_EQ(msg.wParam, c.character) << c.key;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_KEYUP);
  }
  SetKeyStateForTests(VK_SHIFT, false);
  SetKeyStateForTests(VK_CONTROL, false);
  MSG arrow{window, WM_KEYDOWN, VK_LEFT, 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMessage(&arrow));
  // The key state follows the taken messages.
  PostMessage(window, WM_KEYDOWN, VK_SHIFT, 0);
  // Posting alone does not change the key state. Once the message is taken, the high bit is set
  // and the value turns negative.
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  GetMessage(&msg, 0, 0, 0);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
}

// The display connection feeds the loop on the real clock: GetMessage waits on its descriptor
// and its reader turns what arrived into messages.
struct Display {
  // The pipe's read end is 0 and its write end 1.
  int fds[2] = {-1, -1};
  HWND window = 0;
  int reads = 0;
};

bool ReadDisplay(void* context) {
  auto* display = static_cast<Display*>(context);
  char byte = 0;
  ++display->reads;
  // A closed write end makes read return 0, so false reports the end of the connection; otherwise
  // one byte becomes one posted message.
  if (read(display->fds[0], &byte, 1) != 1) return false;
  PostMessage(display->window, WM_USER + 9, static_cast<WPARAM>(byte), 0);
  return true;
}

TEST_F(QueueTest, TheDisplayConnectionFeedsTheLoop) {
  // The descriptor is waited on in real time, so the fixture's virtual clock is switched off
  // first.
  UseRealClock();
  Display display;
  display.window = window;
  ASSERT_EQ(pipe(display.fds), 0);
  SetDisplayConnection(display.fds[0], ReadDisplay, &display);
  EXPECT_TRUE(HasDisplayConnection());
  ASSERT_EQ(write(display.fds[1], "x", 1), 1);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 9u);
  EXPECT_EQ(msg.wParam, 'x');
  EXPECT_EQ(display.reads, 1);
  // A timer due before any input: the wait ends at the timer.
  SetTimer(window, 3, 20, nullptr);
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  // The count is unchanged, so the timer ended the wait and the reader was not called without
  // input.
  EXPECT_EQ(display.reads, 1);
  KillTimer(window, 3);
  // The connection closes: the reader says so and the display is forgotten.
  close(display.fds[1]);
  // Closing the write end makes the descriptor ready, so a wait without a time limit still
  // returns.
  EXPECT_EQ(WaitForEvent(std::nullopt), WaitResult::Event);
  EXPECT_FALSE(HasDisplayConnection());
  close(display.fds[0]);
}

TEST_F(QueueTest, GetMessageWithNothingToComeAbortsWithADiagnostic) {
  // The threadsafe style runs the test again in a new process instead of only forking this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MSG msg;
  // The queue is empty and there is no timer, paint or display connection, so waiting would hang
  // forever; the loop must stop with a message instead.
  EXPECT_DEATH(GetMessage(&msg, 0, 0, 0), "no message can ever arrive");
}

}  // namespace
