// Message boxes: the box window, recording, answers from the scripted user and default answers;
// beeps and flashing.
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
  ScriptPressButton("Sheet", IDNO);
  ScriptPressButton(nullptr, IDCANCEL);
  EXPECT_EQ(MessageBox(owner, "Save changes?", "Sheet", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBox(owner, "Again?", "Sheet", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(0, nullptr, nullptr, MB_ICONEXCLAMATION), IDOK);
  EXPECT_EQ(CountScriptedActions(), 0);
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

// What the user sees while a box is open: a window with the caption, the text and the buttons,
// active, with the default button focused and the owner disabled.
struct SeenBox {
  HWND owner = 0;
  bool ownerEnabled = true;
  bool active = false;
  int focusId = 0;
  std::string text;
  std::vector<int> buttons;
};

void LookAtBox(void* context) {
  auto* seen = static_cast<SeenBox*>(context);
  HWND box = FindWindow("QmxMessageBox", "Sheet");
  ASSERT_NE(box, 0);
  ASSERT_EQ(box, GetOpenMessageBox());
  seen->active = GetActiveWindow() == box;
  seen->ownerEnabled = IsWindowEnabled(seen->owner) != FALSE;
  seen->focusId = GetDlgCtrlID(GetFocus());
  char text[64];
  GetWindowText(GetDlgItem(box, 0xFFFF), text, sizeof text);
  seen->text = text;
  for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
    if (GetDlgItem(box, id) != 0) seen->buttons.push_back(id);
  }
}

TEST_F(MessageBoxTest, TheBoxIsARealWindowAnsweredThroughItsButtons) {
  SeenBox seen;
  seen.owner = MakeTopWindow("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ScriptCall(LookAtBox, &seen);
  ScriptPressButton("Sheet", IDRETRY);
  EXPECT_EQ(MessageBox(seen.owner, "Disk not ready", "Sheet", MB_RETRYCANCEL | MB_DEFBUTTON2), IDRETRY);
  EXPECT_TRUE(seen.active);
  EXPECT_FALSE(seen.ownerEnabled);
  EXPECT_EQ(seen.focusId, IDCANCEL);
  EXPECT_EQ(seen.text, "Disk not ready");
  EXPECT_EQ(seen.buttons, (std::vector<int>{IDCANCEL, IDRETRY}));
  // Afterwards: the box is gone, the owner enabled and active again.
  EXPECT_EQ(FindWindow("QmxMessageBox", nullptr), 0);
  EXPECT_TRUE(IsWindowEnabled(seen.owner));
  EXPECT_EQ(GetActiveWindow(), seen.owner);
  EXPECT_EQ(GetMessageBoxRecords().back().answer, IDRETRY);
  EXPECT_EQ(CheckUserState(), nullptr);
  EXPECT_EQ(GetScriptedUserLog(), (std::vector<std::string>{"call", "press 4 in \"Sheet\""}));
}

// The keyboard: Enter presses the focused button, Esc answers Cancel, or OK in an OK box.
TEST_F(MessageBoxTest, EnterAndEscapeAnswerTheBox) {
  struct Case {
    const char* keys;
    UINT type;
    int answer;
  };
  const Case cases[] = {{"{ENTER}", MB_YESNO | MB_DEFBUTTON2, IDNO},
                        {"{TAB}{ENTER}", MB_YESNO, IDYES},  // Tab is no dialog key in a box: Enter stays on Yes
                        {"{ESC}", MB_YESNOCANCEL, IDCANCEL},
                        {"{ESC}", MB_OK, IDOK},
                        {"{ESC}{ENTER}", MB_YESNO, IDYES}};  // no Cancel: Esc does nothing
  for (const Case& c : cases) {
    ScriptTypeKeys(c.keys);
    EXPECT_EQ(MessageBox(0, "t", "c", c.type), c.answer) << c.keys;
    EXPECT_EQ(CountScriptedActions(), 0) << c.keys;
  }
}

// While a box is open its owner takes no clicks (they beep); other windows still run.
TEST_F(MessageBoxTest, TheOwnerIsDisabledWhileTheBoxIsOpen) {
  HWND owner = MakeTopWindow("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  MoveWindow(owner, 0, 0, 200, 150, FALSE);
  MessageLog().clear();
  ScriptClick(20, 60);
  ScriptPressButton("c", IDOK);
  EXPECT_EQ(MessageBox(owner, "t", "c", MB_OK), IDOK);
  EXPECT_EQ(GetMessageBeepRecords(), std::vector<UINT>{0});
  EXPECT_TRUE(LoggedKinds(owner, {WM_LBUTTONDOWN}).empty());
  EXPECT_EQ(LoggedKinds(owner, {WM_ENABLE}).size(), 2u);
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
