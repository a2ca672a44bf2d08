// The module's Open and Save As dialogs: type lists, extensions, the hooks' check box and help
// property, Save As through the save scope with native and converter types.
#include <cstring>
#include <string>

#include "exchange/convert/filedialogs.h"
#include "exchange/convert/tests/peer_table.h"

namespace {

// Checks the name helpers on plain buffers, then runs the real Save As and Open dialogs with a
// scripted user. A test queues its steps first, and SaveTableAs or RunOpenDialog then plays them
// in that order while the dialog is up. Expectations inside a step therefore see the open dialog
// through GetActiveWindow, while those after the call see the files, the returned values and
// fileDialogs.
TEST(FileDialogNames, ExtensionsAndWildcards) {
  struct Case {
    const char* description;
    const char* extension;
  };
  // At most three characters follow the dot, so "(*.XLSX)" gives ".XLS". A missing closing
  // parenthesis ends the extension at the string's end, and a description without "*." gives an
  // empty string.
  const Case cases[] = {{"Table (*.TBL)", ".TBL"}, {"Comma-separated values (*.CSV)", ".CSV"},
                        {"Excel workbook (*.XLSX)", ".XLS"}, {"Short (*.C)", ".C"},
                        {"Odd (*.AB", ".AB"}, {"No pattern", ""}, {"Star only *", ""}};
  for (const Case& c : cases) {
    // Room for the dot, three characters and the NUL.
    char out[5];
    ExtensionFromDescription(c.description, out);
    EXPECT_STREQ(out, c.extension) << c.description;
  }
  // Pairs of description and pattern; the literal's own NUL after the last "\0" forms the empty
  // string that ends the list.
  const char list[] = "Table (*.TBL)\0*.TBL\0Text (*.CSV)\0*.CSV\0";
  char name[DIALOG_NAME_SIZE] = "SHEET3";
  // The index counts pairs from 0, so 1 picks "*.CSV".
  EXPECT_TRUE(SetDefaultExtension(name, sizeof name, list, 1));
  EXPECT_STREQ(name, "SHEET3.CSV");
  EXPECT_TRUE(SetDefaultExtension(name, sizeof name, list, 0));  // a name with '.' stays
  EXPECT_STREQ(name, "SHEET3.CSV");
  char other[DIALOG_NAME_SIZE] = "X";
  // Two pairs make 0 and 1 the valid indexes; 2 lies past the end and is refused.
  EXPECT_FALSE(SetDefaultExtension(other, sizeof other, list, 2));
  char budget[DIALOG_NAME_SIZE] = "BUDGET.TBL";
  EXPECT_TRUE(ReplaceExtension(budget, sizeof budget, ".CSV"));
  EXPECT_STREQ(budget, "BUDGET.CSV");
  EXPECT_TRUE(HasWildcard("*.TBL"));
  EXPECT_TRUE(HasWildcard("A?.CSV"));
  EXPECT_FALSE(HasWildcard("PLAIN.CSV"));
}

class SaveAs : public TextConverterTest {
 protected:
  void SetUp() override {
    TextConverterTest::SetUp();
    // Runs after the base SetUp, so that the type chosen in one test does not carry over into the
    // next.
    ResetFileDialogStateForTests();
  }
  // The name the scripted user types into the open dialog.
  static void TypeName(void* name) {
    // The step gets its pointer only when it runs, so the text must live until then: callers pass
    // literals or static buffers.
    SetDlgItemText(GetActiveWindow(), FILE_NAME_EDIT_ID, static_cast<const char*>(name));
  }
  // The scripted user picks a type in the open dialog's combo box.
  static void ChooseType(void* index) {
    const HWND dialog = GetActiveWindow();
    const HWND combo = GetDlgItem(dialog, FILE_TYPE_COMBO_ID);
    // The index itself travels in the pointer's value; nothing is dereferenced.
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(reinterpret_cast<std::uintptr_t>(index)), 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the step sends it by hand, in the 16-bit packing:
    // the control's id in wParam, its window and the code in lParam.
    SendMessage(dialog, WM_COMMAND, FILE_TYPE_COMBO_ID, MAKELONG(combo, CBN_SELCHANGE));
  }
  // The pointer serves as a flag: null expects a disabled check box, anything else an enabled one.
  // The help id expected here is that of Save As, so the Open test makes its own checks.
  static void ExpectBox(void* enabled) {
    const HWND dialog = GetActiveWindow();
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, CONVERTER_OPTION_BOX)) != 0, enabled != nullptr);
    EXPECT_EQ(GetProp(dialog, HELP_ID_PROPERTY), HELP_SAVE);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, HIDDEN_AT_START)));
  }
  static void ExpectName(void* expected) {
    char name[DIALOG_NAME_SIZE] = "";
    GetDlgItemText(GetActiveWindow(), FILE_NAME_EDIT_ID, name, sizeof name);
    EXPECT_STREQ(name, static_cast<const char*>(expected));
  }
};

TEST_F(SaveAs, NativeSaveProposesTheTitleAndKeepsABackup) {
  PutNumber(1, 1, 5);
  // The existing file brings up the replace question and supplies the contents expected in the
  // backup.
  folder.Write("BUDGET.TBL", "old table");
  static char proposed[DIALOG_NAME_SIZE + 128];
  char title[DIALOG_NAME_SIZE] = "";
  GetWindowText(window, title, sizeof title);  // a table without file proposes its window's title
  std::snprintf(proposed, sizeof proposed, "%s.TBL", title);
  // Must come before TypeName, which overwrites the proposed name.
  ScriptCall(ExpectName, proposed);
  ScriptCall(ExpectBox, nullptr);
  ScriptCall(TypeName, const_cast<char*>("C:\\BUDGET.TBL"));
  ScriptPressButton(GetSuiteString(IDS_SAVE_AS_TITLE), IDOK);
  // The question box carries the same title as the dialog, so the order of the two presses tells
  // them apart.
  ScriptPressButton(GetSuiteString(IDS_SAVE_AS_TITLE), IDYES);  // replace it
  EXPECT_EQ(SaveTableAs(window), 1);
  EXPECT_EQ(folder.Read("BUDGET.BAK"), "old table");
  EXPECT_NE(folder.Read("BUDGET.TBL"), "old table");
  // Counted from 1: the combo box's entry 0 is stored as 1, and entry 1 in the next test as 2.
  EXPECT_EQ(fileDialogs.saveFilterIndex, 1);
}

TEST_F(SaveAs, AConverterTypeRenamesAndExports) {
  PutText(1, 1, "x");
  ScriptCall(TypeName, const_cast<char*>("C:\\BUDGET.TBL"));
  ScriptCall(ChooseType, reinterpret_cast<void*>(std::uintptr_t{1}));  // the first converter type: CSV
  // The change of type alone has rewritten the typed name, from .TBL to .CSV, before OK is
  // pressed.
  ScriptCall(ExpectName, const_cast<char*>("C:\\BUDGET.CSV"));
  ScriptCall(ExpectBox, nullptr);  // the second entry: still disabled in Save
  ScriptPressButton(GetSuiteString(IDS_SAVE_AS_TITLE), IDOK);
  EXPECT_EQ(SaveTableAs(window), 1);
  EXPECT_EQ(folder.Read("BUDGET.CSV"), "x\r\n");
  EXPECT_EQ(fileDialogs.saveFilterIndex, 2);
  // Cancel changes nothing.
  ScriptPressButton(GetSuiteString(IDS_SAVE_AS_TITLE), IDCANCEL);
  EXPECT_EQ(SaveTableAs(window), 0);
}

TEST_F(SaveAs, OpenDialogEnablesTheOptionForConverterTypes) {
  folder.Write("IN.CSV", "1,2\r\n");
  ScriptCall(
      [](void*) {
        const HWND dialog = GetActiveWindow();
        // No type has been chosen yet, so this is the state the dialog opens in.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, CONVERTER_OPTION_BOX)));
        EXPECT_EQ(GetProp(dialog, HELP_ID_PROPERTY), HELP_OPEN);
      },
      nullptr);
  ScriptCall(ChooseType, reinterpret_cast<void*>(std::uintptr_t{2}));  // CSV after the two native types
  ScriptCall([](void*) { EXPECT_TRUE(IsWindowEnabled(GetDlgItem(GetActiveWindow(), CONVERTER_OPTION_BOX))); },
             nullptr);
  ScriptCall(TypeName, const_cast<char*>("C:\\IN.CSV"));
  ScriptPressButton(GetSuiteString(IDS_OPEN_TITLE), IDOK);
  char name[DIALOG_NAME_SIZE] = "";
  // Starts at a value that is no type, so the check below proves that the dialog set it.
  int index = -1;
  ASSERT_EQ(RunOpenDialog(frame, name, &index), 1);
  // Here the index counts from 0, unlike saveFilterIndex: the native types are 0 and 1.
  EXPECT_EQ(index, 2);
  EXPECT_STREQ(name, "C:\\IN.CSV");
  ASSERT_EQ(OpenByFilterIndex(window, name, index), 1);
  EXPECT_EQ(GetCellValueView(2, 1).number, 2);
}

}  // namespace
