// The common Open and Save As dialogs: the scripted user types a name and presses OK or Cancel;
// the hook sees the dialog's messages; the overwrite question, names that must exist, patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/names.h"
#include "platform/tests/test_folder.h"
#include "platform/tests/user_logwindow_test.h"

namespace {

// The vector is global because lpfnHook is a plain function pointer with no room for a context;
// SetUp empties it so that one test does not see another's messages.
std::vector<UINT> hookMessages;
// A WM_COMMAND is logged as its control id and WM_INITDIALOG as its own number, so both kinds
// share one list and a search for IDOK finds the button press. The result 0 leaves the message to
// the dialog's own handling.
UINT Hook(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG || message == WM_COMMAND) hookMessages.push_back(message == WM_COMMAND ? wParam : message);
  (void)dialog;
  return 0;
}

class FileDialogTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    SetDriveRoot('C', folder.path.c_str());
    hookMessages.clear();
    ResetFileDialogsForTests();
  }
  // The drive is unmapped here because `folder` is a member and goes away only after TearDown, so
  // C: does not outlive the directory behind it.
  void TearDown() override {
    SetDriveRoot('C', nullptr);
    LoggingWindowTest::TearDown();
  }
  OPENFILENAME Make(DWORD flags) {
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    // The filter is a run of description and pattern pairs, each string ended by a NUL; the
    // literal's own terminator adds the empty string that ends the list. The index counts pairs
    // from 1, so 2 means *.CSV;*.TXT.
    ofn.lpstrFilter = "Tables (*.TBL)\0*.TBL\0Text (*.CSV)\0*.CSV;*.TXT\0";
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrInitialDir = "C:\\";
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.Flags = flags | OFN_ENABLEHOOK;
    ofn.lpfnHook = Hook;
    return ofn;
  }
  TestFolder folder;
  char name[80] = "";
  char title[80] = "";
};

TEST_F(FileDialogTest, TypedNameIsChosen) {
  ScriptTypeKeys("C:\\NEW.CSV");
  ScriptPressButton("Save As", IDOK);
  OPENFILENAME ofn = Make(OFN_OVERWRITEPROMPT);
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_STREQ(name, "C:\\NEW.CSV");
  EXPECT_STREQ(title, "NEW.CSV");
  // In C:\NEW.CSV the N stands at index 3, after the drive, colon and backslash, and the C of CSV
  // at index 7, just after the dot.
  EXPECT_EQ(ofn.nFileOffset, 3);
  EXPECT_EQ(ofn.nFileExtension, 7);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  ASSERT_FALSE(hookMessages.empty());
  EXPECT_EQ(hookMessages.front(), static_cast<UINT>(WM_INITDIALOG));
  EXPECT_NE(std::find(hookMessages.begin(), hookMessages.end(), static_cast<UINT>(IDOK)), hookMessages.end());
  ASSERT_EQ(GetFileDialogRecords().size(), 1u);
  EXPECT_EQ(GetFileDialogRecords()[0].chosen, "C:\\NEW.CSV");
}

TEST_F(FileDialogTest, OverwriteIsAskedAndNoKeepsTheDialog) {
  folder.Write("OLD.CSV", "x");
  ScriptTypeKeys("C:\\OLD.CSV");
  // The dialog and its question are both addressed by the caption "Save As", so the order of the
  // queued presses alone decides which of them gets which button.
  ScriptPressButton("Save As", IDOK);
  ScriptPressButton("Save As", IDNO);      // the question
  ScriptPressButton("Save As", IDCANCEL);  // the dialog again
  OPENFILENAME ofn = Make(OFN_OVERWRITEPROMPT);
  EXPECT_FALSE(GetSaveFileName(&ofn));
  EXPECT_STREQ(name, "");
  ASSERT_FALSE(GetMessageBoxRecords().empty());
  EXPECT_NE(GetMessageBoxRecords().back().text.find("already exists"), std::string::npos);
  // Yes chooses it.
  ScriptTypeKeys("C:\\OLD.CSV");
  ScriptPressButton("Save As", IDOK);
  ScriptPressButton("Save As", IDYES);
  ofn = Make(OFN_OVERWRITEPROMPT);
  EXPECT_TRUE(GetSaveFileName(&ofn));
  EXPECT_STREQ(name, "C:\\OLD.CSV");
}

TEST_F(FileDialogTest, OpenRefusesMissingFilesAndListsByPattern) {
  folder.Write("A.CSV", "1");
  folder.Write("B.TXT", "2");
  folder.Write("C.TBL", "3");
  ScriptTypeKeys("C:\\MISSING.CSV");
  ScriptPressButton("Open", IDOK);
  ScriptPressButton("Open", IDOK);  // the box saying it does not exist
  ScriptCall(
      [](void*) {
        const HWND dialog = GetActiveWindow();
        char item[40] = "";
        EXPECT_EQ(SendDlgItemMessage(dialog, FILE_LIST_ID, LB_GETCOUNT, 0, 0), 2);  // *.CSV;*.TXT
        SendDlgItemMessage(dialog, FILE_LIST_ID, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(item, "A.CSV");
        // This replaces the whole text of the edit, so nothing of the refused name can remain in
        // front of the new one.
        SetDlgItemText(dialog, FILE_NAME_EDIT_ID, "C:\\B.TXT");
      },
      nullptr);
  ScriptPressButton("Open", IDOK);
  OPENFILENAME ofn = Make(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_STREQ(name, "C:\\B.TXT");
}

}  // namespace
