// Message boxes: recording, scripted and default answers, the hook; beeps and flashing.
#include <gtest/gtest.h>

#include "platform/tests/user_logwindow_test.h"

namespace {

class MessageBoxTest : public LoggingWindowTest {};

TEST_F(MessageBoxTest, DefaultAnswerIsTheDefaultButton) {
  struct Case {
    UINT type;
    int answer;
  };
  const Case cases[] = {{MB_OK, IDOK},
                        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                        {MB_YESNO | MB_ICONQUESTION, IDYES},
                        {MB_YESNO | MB_DEFBUTTON2, IDNO},
                        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
                        {MB_RETRYCANCEL, IDRETRY},
                        {MB_OK | MB_DEFBUTTON3, IDOK}};
  for (const Case& c : cases) EXPECT_EQ(MessageBox(0, "t", "c", c.type), c.answer) << c.type;
}

TEST_F(MessageBoxTest, ScriptedAnswersAreUsedInOrderAndEveryBoxIsRecorded) {
  HWND owner = MakeTopWindow();
  ScriptMessageBoxAnswer(IDNO);
  ScriptMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBox(owner, "Save changes?", "Sheet", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBox(owner, "Again?", "Sheet", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(0, nullptr, nullptr, MB_ICONEXCLAMATION), IDOK);
  EXPECT_EQ(CountScriptedMessageBoxAnswers(), 0);
  const auto& records = GetMessageBoxRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].owner, owner);
  EXPECT_EQ(records[0].text, "Save changes?");
  EXPECT_EQ(records[0].caption, "Sheet");
  EXPECT_EQ(records[0].type, MB_YESNOCANCEL);
  EXPECT_EQ(records[0].answer, IDNO);
  EXPECT_EQ(records[2].text, "");
  MessageBeep(0);
  MessageBeep(MB_ICONEXCLAMATION);
  EXPECT_EQ(GetMessageBeepRecords(), (std::vector<UINT>{0, MB_ICONEXCLAMATION}));
  ResetMessageBoxRecords();
  EXPECT_TRUE(GetMessageBoxRecords().empty());
  EXPECT_TRUE(GetMessageBeepRecords().empty());
}

int HookAnswer(const MessageBoxRecord& box, void* context) {
  ++*static_cast<int*>(context);
  return box.text == "hooked" ? IDRETRY : 0;
}

TEST_F(MessageBoxTest, HookRunsInPlaceOfTheBox) {
  int calls = 0;
  SetMessageBoxHook(HookAnswer, &calls);
  ScriptMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBox(0, "hooked", "", MB_RETRYCANCEL | MB_DEFBUTTON2), IDRETRY);
  EXPECT_EQ(MessageBox(0, "other", "", MB_YESNO), IDNO);  // the hook passes: the script answers
  EXPECT_EQ(calls, 2);
}

TEST_F(MessageBoxTest, FlashWindowTogglesAndRecords) {
  HWND frame = MakeTopWindow("f", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND other = MakeTopWindow("o", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_EQ(GetActiveWindow(), other);
  EXPECT_FALSE(FlashWindow(frame, TRUE));
  EXPECT_TRUE(FlashWindow(frame, TRUE));
  EXPECT_FALSE(FlashWindow(frame, FALSE));  // back to normal: not active, not highlighted
  EXPECT_FALSE(FlashWindow(frame, FALSE));
  EXPECT_TRUE(FlashWindow(other, TRUE));
  const auto& flashes = GetFlashRecords();
  ASSERT_EQ(flashes.size(), 5u);
  EXPECT_EQ(flashes[0].hwnd, frame);
  EXPECT_EQ(flashes[0].invert, TRUE);
  EXPECT_EQ(flashes[2].invert, FALSE);
}

}  // namespace
