// DDE transport and tasks: the blocks in their Win16 byte layout, WM_DDE_INITIATE broadcast to
// every top-level window, and a started program's own queue, whose messages and timers run only
// when the main task yields, so that a wait of the main task on the virtual clock sees a server
// answer at once, after a server's timer, or not before its deadline.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/tests/user_logwindow_test.h"

namespace {

// The echo server: its window answers an initiate for "ECHO" (any topic) by a sent
// acknowledgement, a request by posted data "42" (right away, or after its 100 ms timer when
// `delayed`), and counts what it got.
struct EchoServer {
  HINSTANCE instance = 0;
  HWND window = 0;
  bool delayed = false;
  std::vector<UINT> received;
  HWND client = 0;
  ATOM pendingItem = 0;
};
EchoServer echo;

void PostData(HWND server) {
  HGLOBAL data = MakeDdeBlock(DDE_FREQUESTED | DDE_FRELEASE, 1, "42", 3);
  PostMessage(echo.client, WM_DDE_DATA, server, PackDdeLParam(data, echo.pendingItem));
}

LRESULT EchoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_DDE_INITIATE && message <= WM_DDE_LAST) echo.received.push_back(message);
  switch (message) {
    case WM_DDE_INITIATE: {
      char name[32] = {};
      GlobalGetAtomName(DdeLow(lParam), name, sizeof name);
      if (std::strcmp(name, "ECHO") != 0) return 0;
      echo.client = wParam;
      SendMessage(wParam, WM_DDE_ACK, hwnd, PackDdeLParam(GlobalAddAtom("ECHO"), GlobalAddAtom("ANY")));
      return 0;
    }
    case WM_DDE_REQUEST:
      echo.pendingItem = DdeHigh(lParam);
      if (echo.delayed) {
        SetTimer(hwnd, 7, 100, nullptr);
      } else {
        PostData(hwnd);
      }
      return 0;
    case WM_TIMER:
      KillTimer(hwnd, 7);
      PostData(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void StartEcho(const std::vector<std::string>&, UINT, void*) {
  echo.instance = GetCurrentProgramInstance();
  WNDCLASS wc{};
  wc.lpfnWndProc = EchoProc;
  wc.hInstance = echo.instance;
  wc.lpszClassName = "EchoServer";
  RegisterClass(&wc);
  echo.window = CreateWindow("EchoServer", "echo", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, echo.instance, nullptr);
}

// The client's wait: the one message for the window, or none by the deadline (ms from now).
bool WaitFor(HWND window, UINT message, DWORD ms, MSG* found) {
  return WaitForMessageUntil(found, window, message, message, GetTickCount() + ms) != FALSE;
}

class DdeTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    SetVirtualClock(SystemDateTime{2024, 1, 2, 0, 10, 0, 0}, 1000);
    echo = EchoServer{};
    RegisterInProcessProgram("C:\\APPS\\ECHO.EXE", StartEcho, nullptr);
    client = MakeTopWindow("client");
  }
  void TearDown() override {
    ResetProgramsForTests();
    LoggingWindowTest::TearDown();
    UseRealClock();
  }
  HWND client = 0;
};

TEST(DdeBlocks, HeaderFlagsAndFormatAreLittleEndianWordsBeforeTheData) {
  HGLOBAL block = MakeDdeBlock(DDE_FACKREQ | DDE_FRELEASE | DDE_FREQUESTED, 0xC012, "ab", 2);
  ASSERT_NE(block, 0);
  ASSERT_EQ(GlobalSize(block), 6u);
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
  const BYTE expected[] = {0x00, 0xB0, 0x12, 0xC0, 'a', 'b'};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
  GlobalUnlock(block);
  DdeBlockHeader header{};
  ASSERT_TRUE(ReadDdeBlockHeader(block, &header));
  EXPECT_EQ(header.flags, 0xB000);
  EXPECT_EQ(header.format, 0xC012);
  EXPECT_EQ(GetDdeDataSize(block), 2u);
  GlobalFree(block);
  // A DDEADVISE is the header alone; a block shorter than the header has none.
  HGLOBAL advise = MakeDdeBlock(DDE_FACKREQ, 1, nullptr, 0);
  EXPECT_EQ(GlobalSize(advise), 4u);
  EXPECT_EQ(GetDdeDataSize(advise), 0u);
  GlobalFree(advise);
  HGLOBAL shortBlock = GlobalAlloc(GMEM_MOVEABLE, 3);
  EXPECT_FALSE(ReadDdeBlockHeader(shortBlock, &header));
  EXPECT_EQ(GetDdeDataSize(shortBlock), 0u);
  GlobalFree(shortBlock);
  EXPECT_EQ(PackDdeLParam(0x1234, 0xC001), static_cast<LPARAM>(0xC0011234u));
  EXPECT_EQ(WM_DDE_INITIATE, 0x3E0u);
  EXPECT_EQ(WM_DDE_EXECUTE, 0x3E8u);
}

TEST_F(DdeTest, InitiateReachesEveryTopLevelWindowAndTheServerAnswersBySending) {
  HWND other = MakeTopWindow("other");
  ASSERT_GE(WinExec("C:\\APPS\\ECHO.EXE", SW_SHOWMINNOACTIVE), 33u);
  ASSERT_NE(echo.window, 0);
  EXPECT_EQ(GetWindowTask(echo.window), echo.instance);
  EXPECT_EQ(GetWindowTask(client), 0);
  MessageLog().clear();
  const ATOM app = GlobalAddAtom("ECHO");
  SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, client, PackDdeLParam(app, 0));
  GlobalDeleteAtom(app);
  EXPECT_EQ(LoggedKinds(other, {WM_DDE_INITIATE}).size(), 1u);
  // The acknowledgement was sent: it is in the client's log already, no loop needed.
  const std::vector<UINT> acks = LoggedKinds(client, {WM_DDE_ACK});
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(echo.received, std::vector<UINT>{WM_DDE_INITIATE});
}

TEST_F(DdeTest, APostedMessageRunsInTheServersTaskOnlyWhenTheClientYields) {
  ASSERT_GE(WinExec("C:\\APPS\\ECHO.EXE", SW_SHOWMINNOACTIVE), 33u);
  echo.client = client;
  const ATOM item = GlobalAddAtom("PRICE");
  ASSERT_TRUE(PostMessage(echo.window, WM_DDE_REQUEST, client, PackDdeLParam(1, item)));
  EXPECT_TRUE(echo.received.empty());
  MSG message{};
  // Without a yield the server does not run.
  EXPECT_FALSE(PeekMessage(&message, client, WM_DDE_DATA, WM_DDE_DATA, PM_REMOVE | PM_NOYIELD));
  EXPECT_TRUE(echo.received.empty());
  const DWORD start = GetTickCount();
  ASSERT_TRUE(WaitFor(client, WM_DDE_DATA, 5000, &message));
  EXPECT_EQ(GetTickCount(), start) << "answered within the yield";
  EXPECT_EQ(message.wParam, echo.window);
  EXPECT_EQ(DdeHigh(message.lParam), item);
  HGLOBAL data = DdeLow(message.lParam);
  EXPECT_EQ(GetDdeDataSize(data), 3u);
  GlobalFree(data);
  GlobalDeleteAtom(item);
}

TEST_F(DdeTest, AServerTimerWakesTheClientsWaitAndASilentServerLetsItEndAtTheDeadline) {
  ASSERT_GE(WinExec("C:\\APPS\\ECHO.EXE", SW_SHOWMINNOACTIVE), 33u);
  echo.client = client;
  echo.delayed = true;
  PostMessage(echo.window, WM_DDE_REQUEST, client, PackDdeLParam(1, 0));
  MSG message{};
  DWORD start = GetTickCount();
  ASSERT_TRUE(WaitFor(client, WM_DDE_DATA, 5000, &message));
  EXPECT_EQ(GetTickCount() - start, 100u) << "the server's own timer ran in its task";
  GlobalFree(DdeLow(message.lParam));
  // A message the server ignores: the client's wait ends at its deadline on the virtual clock.
  PostMessage(echo.window, WM_DDE_ADVISE, client, 0);
  start = GetTickCount();
  EXPECT_FALSE(WaitFor(client, WM_DDE_ACK, 5000, &message));
  EXPECT_EQ(GetTickCount() - start, 5000u);
  EXPECT_EQ(echo.received.back(), WM_DDE_ADVISE);
}

TEST_F(DdeTest, GetMessageOfTheMainTaskRunsTheServerAndNeverDispatchesItsMessages) {
  ASSERT_GE(WinExec("C:\\APPS\\ECHO.EXE", SW_SHOWMINNOACTIVE), 33u);
  echo.client = client;
  PostMessage(echo.window, WM_DDE_REQUEST, client, PackDdeLParam(1, 0));
  MSG message{};
  ASSERT_TRUE(GetMessage(&message, 0, 0, 0));
  EXPECT_EQ(message.hwnd, client) << "the server's request was never the main task's";
  EXPECT_EQ(message.message, WM_DDE_DATA);
  GlobalFree(DdeLow(message.lParam));
  // A program started by WinExec keeps its task; a window of another instance is the main task's.
  EXPECT_EQ(GetProgramTasks().size(), 1u);
  ASSERT_GE(WinExec("c:\\apps\\echo.exe", SW_SHOWMINNOACTIVE), 33u);
  EXPECT_EQ(GetProgramTasks().size(), 1u);
}

}  // namespace
