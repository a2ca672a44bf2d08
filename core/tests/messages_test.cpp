// Messages to the user: start-up texts, held-back messages while the application is inactive,
// quiet mode, compile errors, the error box and the questions, and what a box restores.
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/lifecycle.h"
#include "core/table.h"
#include "core/corereset.h"
#include "platform/windows.h"
#include "platform/tests/test_folder.h"

namespace {

const std::string LONG_TEXT(254, 'x');

// The resource texts these tests use; 4207 and 4900 are left out on purpose, 4901 and 4902 carry
// the longest texts a string may have.
std::string TestScript() {
  std::string script =
      "strings\n"
      "134 \"Ready\"\n"
      "138 \"Message\"\n"
      "139 \"Formula error\"\n"
      "4000 \"Data Sheet\"\n"
      "4001 \"SHEET%d\"\n"
      "4005 \"Start\"\n"
      "4006 \"Row %d of %d?\"\n"
      "4130 \"Error: %s\"\n"
      "4206 \"Print the first side?\"\n"
      "4218 \"Out of memory\"\n"
      "4219 \"Disk full\"\n";
  for (int code = 1; code <= 12; ++code) script += std::to_string(5000 + code) + " \"Error " + std::to_string(code) + "\"\n";
  for (int k = 0; k < 331; ++k) script += std::to_string(6001 + k) + " \"K" + std::to_string(k) + "(\"\n";  // formula keywords
  script += "4901 \"" + LONG_TEXT + "\"\n";
  script += "4902 \"%s" + std::string(252, 'f') + "\"\n";
  script += "end\n";
  return script;
}

// The test frame plays the frame hook's part for the flashing timer and WM_ACTIVATEAPP, and
// counts the close requests that reach it. With activateAfterFlashes set, the user activates the
// application after that many flashes.
int closesReceived = 0;
int flashesSeen = 0;
int activateAfterFlashes = 0;
LRESULT TestFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == FLASH_TIMER && lifecycle.flashingFrame != 0) {
        FlashWindow(hwnd, TRUE);
        if (++flashesSeen == activateAfterFlashes) messages.appActive = 1;
      }
      return 0;
    case WM_ACTIVATEAPP:
      messages.appActive = wParam;
      if (wParam != 0 && lifecycle.flashingFrame != 0) ShowMessage(hwnd, 0);
      return 0;
    case WM_CLOSE:
      ++closesReceived;
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSheetCoreForTests();
    closesReceived = 0;
    flashesSeen = 0;
    activateAfterFlashes = 0;
    scriptPath = WriteTestFile("messages_test.qrc", TestScript());
    ASSERT_TRUE(LoadSuiteScript(scriptPath.c_str())) << GetSuiteScriptError();
    SetVirtualClock(SystemDateTime{1994, 3, 15, 2, 10, 0, 0});

    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = TestFrameProc;
    windowClass.lpszClassName = "h5TestFrame";
    ASSERT_NE(RegisterClass(&windowClass), 0);
    WNDCLASS childClass{};
    childClass.lpfnWndProc = DefWindowProc;
    childClass.cbWndExtra = TABLE_WINDOW_EXTRA;
    childClass.lpszClassName = "h5TestTable";
    ASSERT_NE(RegisterClass(&childClass), 0);
    frame = CreateWindow("h5TestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, 0, 0, 0, nullptr);
    ASSERT_NE(frame, 0);
    lifecycle.hostFrameWindow = frame;
    ASSERT_EQ(LoadUiStrings(), 0);
  }

  void TearDown() override {
    ResetSheetCoreForTests();
    std::remove(scriptPath.c_str());
  }

  // A table window child of the frame whose extra bytes point to `record`.
  HWND MakeTableWindow(TableRecord* record) {
    HWND window = CreateWindow("h5TestTable", "T", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, frame, 0, 0, nullptr);
    record->tableWindow = window;
    SetWindowPtr(window, TWL_RECORD, record);
    return window;
  }

  // Lets `ms` milliseconds pass on the virtual clock in steps of 100 ms, dispatching what the
  // queue has after each step (elapsed intervals that pile up give only one WM_TIMER).
  static void RunFor(DWORD ms) {
    for (DWORD passed = 0; passed < ms; passed += 100) {
      AdvanceVirtualClock(100);
      MSG msg;
      while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
  }

  static int CountFlashes(BOOL invert) {
    int count = 0;
    for (const FlashRecord& flash : GetFlashRecords()) count += flash.invert == invert;
    return count;
  }

  static std::vector<std::string> StatusHistory() {
    std::vector<std::string> texts;
    for (int i = 0; i < GetStatusBarHistoryCount(); ++i) texts.emplace_back(GetStatusBarHistoryText(i));
    return texts;
  }

  std::string scriptPath;
  HWND frame = 0;
};

TEST_F(MessagesTest, StartupTextsAreLoaded) {
  EXPECT_STREQ(messages.caption, "Data Sheet");
  EXPECT_STREQ(messages.newTableTitle, "SHEET%d");
  EXPECT_STREQ(messages.errorFormat, "Error: %s");
  EXPECT_STREQ(messages.compileErrors[0], "");
  EXPECT_STREQ(messages.compileErrors[12], "Error 12");
}

// The resource library's own script holds every text that start-up requires, and each compile
// error fits its slot whole.
TEST_F(MessagesTest, TheResourceScriptHasTheStartupTexts) {
  ResetSuiteForTests();
  EXPECT_EQ(LoadUiStrings(), 0);
  for (int code = 1; code < COMPILE_ERROR_SLOTS; ++code) {
    EXPECT_STREQ(messages.compileErrors[code], GetSuiteString(static_cast<WORD>(IDS_COMPILE_ERRORS + code))) << code;
  }
}

TEST_F(MessagesTest, StartupFailsWhenARequiredTextIsMissing) {
  const std::string path = WriteTestFile("messages_missing.qrc", "string 4000 \"Caption\"\n");
  ASSERT_TRUE(LoadSuiteScript(path.c_str()));
  EXPECT_NE(LoadUiStrings(), 0);
  std::remove(path.c_str());
}

TEST_F(MessagesTest, ShownMessageBeepsAndSetsStatusTextsAroundTheBox) {
  struct Seen {
    std::string status;
    HWND focus;
  } seen{};
  ScriptCall([](void* context) { static_cast<Seen*>(context)->status = GetStatusBarText(); }, &seen);
  EXPECT_EQ(ShowMessage(0, 4218), IDOK);
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  const MessageBoxRecord& box = GetMessageBoxRecords()[0];
  EXPECT_EQ(box.owner, frame);
  EXPECT_EQ(box.text, "Out of memory");
  EXPECT_EQ(box.caption, "Data Sheet");
  EXPECT_EQ(box.type, MB_ICONEXCLAMATION);
  EXPECT_EQ(seen.status, "Message");
  EXPECT_EQ(StatusHistory(), (std::vector<std::string>{"Message", "Ready"}));
  EXPECT_EQ(GetMessageBeepRecords(), std::vector<UINT>{0});
}

TEST_F(MessagesTest, MissingTextShowsAnEmptyBox) {
  ShowMessage(0, 4900);
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, "");
}

TEST_F(MessagesTest, StatusTextsAreKeptWhilePrinting) {
  lifecycle.printRendering = 1;
  ShowMessage(0, 4218);
  EXPECT_EQ(GetStatusBarHistoryCount(), 0);
  EXPECT_EQ(GetMessageBoxRecords().size(), 1u);
}

// Two messages while inactive: the frame flashes on timer 11 until activation, then only the
// second message is shown, once, and the flashing stops.
TEST_F(MessagesTest, MessagesWhileInactiveWaitForActivation) {
  messages.appActive = 0;
  EXPECT_EQ(ShowMessage(0, 4218), 1);
  EXPECT_EQ(ShowMessage(0, 4219), 1);
  EXPECT_TRUE(GetMessageBoxRecords().empty());
  EXPECT_TRUE(GetMessageBeepRecords().empty());
  EXPECT_EQ(lifecycle.flashingFrame, 1);
  EXPECT_EQ(messages.pendingMessageId, 4219);

  RunFor(1600);  // three periods of 500 ms give three WM_TIMER
  EXPECT_EQ(CountFlashes(TRUE), 3);

  SendMessage(frame, WM_ACTIVATEAPP, 1, 0);
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, "Disk full");
  EXPECT_EQ(lifecycle.flashingFrame, 0);
  EXPECT_EQ(CountFlashes(FALSE), 1);  // the caption is restored

  RunFor(2000);
  EXPECT_EQ(CountFlashes(TRUE), 3);  // the timer is gone
  // The message was taken: asking again shows nothing.
  EXPECT_EQ(ShowMessage(frame, 0), 0);
  SendMessage(frame, WM_ACTIVATEAPP, 0, 0);
  SendMessage(frame, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(GetMessageBoxRecords().size(), 1u);
}

TEST_F(MessagesTest, AskingForTheHeldBackMessageWithNothingPendingShowsNothing) {
  EXPECT_EQ(ShowMessage(0, 0), 0);
  EXPECT_TRUE(GetMessageBoxRecords().empty());
  EXPECT_TRUE(GetMessageBeepRecords().empty());
  EXPECT_EQ(GetStatusBarHistoryCount(), 0);
}

TEST_F(MessagesTest, QuietModeOneAnswersWithoutABox) {
  EXPECT_EQ(SetQuietMode(1), 0);
  ScriptTypeKeys("{ESC}");
  EXPECT_EQ(ShowMessage(0, 4218), 1);
  EXPECT_EQ(CountScriptedActions(), 1);  // no box: the user had nothing to answer
  EXPECT_TRUE(GetMessageBoxRecords().empty());
  EXPECT_EQ(GetMessageBeepRecords().size(), 1u);
  EXPECT_EQ(StatusHistory(), (std::vector<std::string>{"Message", "Ready"}));

  EXPECT_EQ(SetQuietMode(2), 1);
  EXPECT_EQ(ShowMessage(0, 4218), IDOK);  // Esc closes an OK box
  EXPECT_EQ(CountScriptedActions(), 0);
  EXPECT_EQ(GetMessageBoxRecords().size(), 1u);
}

TEST_F(MessagesTest, CompileErrors) {
  TableRecord record{};
  tables.activeTableWindow = MakeTableWindow(&record);
  SetFocus(frame);

  ShowCompileError(0);
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, "");
  EXPECT_EQ(GetMessageBoxRecords()[0].owner, tables.activeTableWindow);
  EXPECT_EQ(GetFocus(), tables.activeTableWindow);  // given to the table before the box, and back after it
  EXPECT_EQ(StatusHistory(), (std::vector<std::string>{"Formula error", "Ready"}));

  ShowCompileError(12);
  ASSERT_EQ(GetMessageBoxRecords().size(), 2u);
  EXPECT_EQ(GetMessageBoxRecords()[1].text, "Error 12");

  // Out of range: only the beep.
  ShowCompileError(13);
  ShowCompileError(-1);
  EXPECT_EQ(GetMessageBoxRecords().size(), 2u);
  EXPECT_EQ(GetMessageBeepRecords().size(), 4u);
  EXPECT_EQ(GetStatusBarHistoryCount(), 4);
}

TEST_F(MessagesTest, BoxRestoresFocusAndCurrentTable) {
  TableRecord first{}, second{};
  HWND firstWindow = MakeTableWindow(&first);
  HWND secondWindow = MakeTableWindow(&second);
  SelectTable(firstWindow);
  SetFocus(firstWindow);

  // While the box is open the other table gets selected and the focus (as a click into it would,
  // once the box is gone; these test tables take no clicks).
  ScriptCall(
      [](void* context) {
        HWND other = *static_cast<HWND*>(context);
        SelectTable(other);
        SetFocus(other);
      },
      &secondWindow);
  ShowMessage(0, 4218);
  EXPECT_EQ(GetFocus(), firstWindow);
  EXPECT_EQ(tables.currentTable, &first);
  EXPECT_EQ(tables.currentTableWindow, firstWindow);
}

TEST_F(MessagesTest, ErrorBox) {
  EXPECT_EQ(ShowErrorBox(4218), IDOK);
  ShowErrorBox(4900);  // no text: its number stands in
  ASSERT_EQ(GetMessageBoxRecords().size(), 2u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, "Error: Out of memory");
  EXPECT_EQ(GetMessageBoxRecords()[0].owner, frame);
  EXPECT_EQ(GetMessageBoxRecords()[0].type, MB_ICONSTOP);
  EXPECT_EQ(GetMessageBoxRecords()[1].text, "Error: #4900");
}

// The longest error format with the longest text gives far more than 82 bytes: all of it arrives.
TEST_F(MessagesTest, ErrorBoxTakesTheLongestFormatAndText) {
  lstrcpy(messages.errorFormat, GetSuiteString(4902));
  ShowErrorBox(4901);
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, LONG_TEXT + std::string(252, 'f'));
}

TEST_F(MessagesTest, Questions) {
  ScriptPressButton("Data Sheet", IDNO);
  EXPECT_EQ(AskDuplexQuestion(0, 1), 0);
  EXPECT_EQ(AskDuplexQuestion(0, 1), 1);  // the default answer of Yes/No is Yes
  ASSERT_EQ(GetMessageBoxRecords().size(), 2u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, "Print the first side?");
  EXPECT_EQ(GetMessageBoxRecords()[0].type, MB_YESNO | MB_ICONQUESTION);
  // The second pass's string is missing: no question, No.
  EXPECT_EQ(AskDuplexQuestion(0, 2), 0);
  EXPECT_EQ(GetMessageBoxRecords().size(), 2u);

  EXPECT_EQ(AskQuestion(0, 3, -7), IDYES);
  ASSERT_EQ(GetMessageBoxRecords().size(), 3u);
  EXPECT_EQ(GetMessageBoxRecords()[2].text, "Row 3 of -7?");
}

// A question format of the longest length, with both numbers: nothing is cut.
TEST_F(MessagesTest, QuestionTakesTheLongestFormat) {
  const std::string path = WriteTestFile("messages_long.qrc", "string 4006 \"%d" + std::string(250, 'q') + "%d\"\n");
  ASSERT_TRUE(LoadSuiteScript(path.c_str()));
  AskQuestion(0, -32768, -32768);
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, "-32768" + std::string(250, 'q') + "-32768");
  std::remove(path.c_str());
}

// The wait flashes the frame, drops the frame's close requests and the quit message, dispatches
// the rest, and ends with the activation.
TEST_F(MessagesTest, WaitUntilActiveRunsTheLoopUntilActivation) {
  EXPECT_EQ(WaitUntilActive(), 1);  // active: returns at once
  EXPECT_TRUE(GetFlashRecords().empty());

  messages.appActive = 0;
  activateAfterFlashes = 2;
  PostMessage(frame, WM_CLOSE, 0, 0);
  PostQuitMessage(0);
  EXPECT_EQ(WaitUntilActive(), 1);
  EXPECT_EQ(closesReceived, 0);
  EXPECT_EQ(CountFlashes(TRUE), 2);
  EXPECT_EQ(lifecycle.flashingFrame, 0);
  EXPECT_EQ(CountFlashes(FALSE), 1);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
}

// The flashing timer runs every 500 ms while the wait goes on, and still the user's click on the
// frame comes through: the wait sees the activation and ends.
TEST_F(MessagesTest, WaitUntilActiveSeesTheUsersActivationWhileTheTimerRuns) {
  SetActiveWindow(0);  // the user went to another application
  ASSERT_EQ(messages.appActive, 0);
  ScriptWait(1200);
  ScriptClick(300, 200);
  EXPECT_EQ(WaitUntilActive(), 1);
  EXPECT_EQ(messages.appActive, 1);
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_EQ(CountFlashes(TRUE), 2);  // at 500 and 1000 ms
  EXPECT_EQ(lifecycle.flashingFrame, 0);
  EXPECT_EQ(CountScriptedActions(), 1);  // the button went down and activated; its release comes later
}

TEST_F(MessagesTest, SelectTableTakesTheRecordFromTheWindow) {
  TableRecord first{}, second{};
  HWND firstWindow = MakeTableWindow(&first);
  HWND secondWindow = MakeTableWindow(&second);
  HWND bare = CreateWindow("h5TestTable", "T", WS_CHILD, 0, 0, 10, 10, frame, 0, 0, nullptr);
  EXPECT_EQ(SelectTable(firstWindow), 0);
  EXPECT_EQ(SelectTable(secondWindow), firstWindow);
  EXPECT_EQ(tables.currentTable, &second);
  // Window 0, the current window and a window without record change nothing.
  EXPECT_EQ(SelectTable(0), secondWindow);
  EXPECT_EQ(SelectTable(secondWindow), secondWindow);
  EXPECT_EQ(SelectTable(bare), secondWindow);
  EXPECT_EQ(tables.currentTable, &second);
  EXPECT_EQ(tables.currentTableWindow, secondWindow);
}

TEST_F(MessagesTest, FlashingStartsOnceAndStopsOnce) {
  SetFrameFlashing(1);
  SetFrameFlashing(1);
  RunFor(500);
  EXPECT_EQ(CountFlashes(TRUE), 1);
  SetFrameFlashing(0);
  SetFrameFlashing(0);
  EXPECT_EQ(CountFlashes(FALSE), 1);
}

}  // namespace
