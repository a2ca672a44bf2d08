// Dialogs: templates from the resource script, the modal loop with its keyboard interface, the
// edit, list box and button controls, all driven by the scripted user.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/host/dialogs.h"
#include "platform/kernel/catch.h"
#include "platform/suite/suite.h"
#include "platform/tests/test_folder.h"
#include "platform/tests/user_logwindow_test.h"
#include "platform/user/dialog.h"
#include "platform/windows.h"

namespace {

// The ids run without gaps: TestProc logs the range kEdit to kApply, and CheckRadioButton clears
// the range kRadioA to kRadioB. A new control id must keep both ranges valid.
constexpr int kEdit = 100;
constexpr int kList = 101;
constexpr int kCheck = 102;
constexpr int kRadioA = 103;
constexpr int kRadioB = 104;
constexpr int kApply = 105;

// What the test dialog procedure saw.
struct Seen {
  std::vector<std::pair<int, WORD>> notifications;  // (control id, code) of WM_COMMAND
  int changes = 0;                                  // EN_CHANGE of the edit
  std::string endText;                              // the edit's text when OK ended the dialog
  // The start value -2 is neither an index nor LB_ERR (-1), so a dialog that never reached OK or
  // Cancel can be told from one that ended with no selection.
  int endSelection = -2;                            // the list's selection then
  HANDLE helpId = 0;
  bool initFocusEdit = false;
};
Seen seen;
// While null, Apply is an ordinary button. The throwing test points it at a CATCHBUF on its own
// stack, so SetUp clears it before a later test could jump to a frame that is gone.
CATCHBUF* throwTarget = nullptr;

BOOL TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetProp(dialog, "QMXHelpID", 77);
      // The strings go in unsorted and LBS_SORT orders them, so the tests count apple as 0, fig as
      // 1 and pear as 2.
      SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("pear"));
      SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("apple"));
      SendDlgItemMessage(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("fig"));
      CheckRadioButton(dialog, kRadioA, kRadioB, kRadioA);
      // In WM_INITDIALOG wParam is the control about to get the focus. The label comes first in
      // the template but has no WS_TABSTOP, so the edit is expected.
      seen.initFocusEdit = GetDlgItem(dialog, kEdit) == static_cast<HWND>(wParam);
      return TRUE;  // the first tab stop, the edit, gets the focus
    case WM_COMMAND: {
      // In the Win16 layout wParam holds the control id alone, and the notification code is the
      // high word of lParam.
      WORD code = HIWORD(lParam);
      if (wParam == kEdit && code == EN_CHANGE) ++seen.changes;
      if (wParam >= kEdit && wParam <= kApply) seen.notifications.emplace_back(wParam, code);
      // Throw does not come back: control goes straight to the test's Catch with the value 7, past
      // the modal loop, and EndDialog is not called. The notification has been recorded by then.
      if (wParam == kApply && throwTarget != nullptr) Throw(throwTarget, 7);
      if (wParam == IDOK || wParam == IDCANCEL) {
        char text[64];
        // Text, selection and property are read before EndDialog, while the window and its
        // controls still exist.
        GetDlgItemText(dialog, kEdit, text, sizeof text);
        seen.endText = text;
        seen.endSelection = static_cast<int>(SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0));
        seen.helpId = RemoveProp(dialog, "QMXHelpID");
        // OK gives 10 plus the state of the check box, so 10 is unchecked and 11 checked; Cancel
        // gives -5, which stays distinct from the -1 of a dialog that could not be opened.
        EndDialog(dialog, wParam == IDOK ? 10 + static_cast<int>(IsDlgButtonChecked(dialog, kCheck)) : -5);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

DialogTemplate TestTemplate() {
  DialogTemplate t;
  t.caption = "Test Dialog";
  t.style = WS_POPUP | WS_CAPTION;
  t.x = -1;
  t.y = 0;
  t.cx = 200;
  t.cy = 120;
  t.helpId = 0;
  // The order of the calls is the tab order, which the keyboard tests rely on: edit, list, check
  // box, and so on. The coordinates are narrowed to 16 bits to fit the item's fields.
  auto add = [&t](WORD id, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy) {
    t.items.push_back(DialogItemTemplate{id, cls, text, style, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                         static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cy), false});
  };
  add(0xFFFF, "Static", "Name:", SS_LEFT, 4, 4, 40, 8);
  add(kEdit, "Edit", "", WS_TABSTOP | WS_BORDER, 50, 4, 100, 12);
  add(kList, "ListBox", "", WS_TABSTOP | LBS_NOTIFY | LBS_SORT, 4, 20, 100, 48);
  add(kCheck, "Button", "Check", WS_TABSTOP | BS_AUTOCHECKBOX, 110, 20, 60, 10);
  add(kRadioA, "Button", "A", WS_GROUP | BS_AUTORADIOBUTTON, 110, 34, 30, 10);
  // B has no WS_GROUP, so it belongs to the group that A opens; the WS_GROUP of the OK button
  // closes that group.
  add(kRadioB, "Button", "B", BS_AUTORADIOBUTTON, 150, 34, 30, 10);
  add(IDOK, "Button", "OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 150, 80, 40, 14);
  add(IDCANCEL, "Button", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, 150, 98, 40, 14);
  add(kApply, "Button", "Apply", WS_TABSTOP | BS_PUSHBUTTON, 100, 98, 40, 14);
  return t;
}

class DialogTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    seen = Seen{};
    throwTarget = nullptr;
    owner = MakeTopWindow("Owner");
    ShowWindow(owner, SW_SHOW);
    dialogTemplate = TestTemplate();
  }
  // The call blocks until the dialog ends, so a test must queue its whole script first. The result
  // is what TestProc gave to EndDialog, or -1 if no dialog could be made.
  int Run() { return DialogBoxIndirectParam(1, &dialogTemplate, owner, TestProc, 0); }

  HWND owner = 0;
  DialogTemplate dialogTemplate;
};

// Queues, while the dialog is open, two clicks on item `index` of its list box, then presses radio
// button B and OK.
void ClickListItemTwiceThenOk(void* context) {
  // The context points to a local of the test, which is still alive because the test is inside
  // Run() while this function is called.
  int index = *static_cast<int*>(context);
  HWND list = GetDlgItem(GetActiveWindow(), kList);
  RECT item;
  SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  // The item's rectangle is in client coordinates of the list, but the scripted click takes a
  // screen point, so the centre is converted before it is queued.
  POINT centre{static_cast<std::int16_t>((item.left + item.right) / 2), static_cast<std::int16_t>((item.top + item.bottom) / 2)};
  ClientToScreen(list, &centre);
  ScriptClick(centre.x, centre.y);
  ScriptClick(centre.x, centre.y);
  ScriptPressButton("Test Dialog", kRadioB);
  ScriptPressButton("Test Dialog", IDOK);
}

TEST_F(DialogTest, TypingAndEnterEndThroughTheDefaultButton) {
  ScriptTypeKeys("abc{BACK}d");
  ScriptTypeKeys("{ENTER}");
  // The check box was not touched, so OK returns 10 + 0.
  EXPECT_EQ(Run(), 10);
  EXPECT_TRUE(seen.initFocusEdit);
  EXPECT_EQ(seen.endText, "abd");
  EXPECT_EQ(seen.changes, 5);  // a, b, c, Backspace, d
  EXPECT_EQ(seen.helpId, 77);
  // The modal loop disables the owner while the dialog is up; after a normal end it must be
  // enabled and active again, and the dialog's window gone.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(FindWindow(nullptr, "Test Dialog"), 0);
}

TEST_F(DialogTest, EscapeCancelsAndNobodyToAnswerCancelsToo) {
  ScriptTypeKeys("x{ESC}");
  EXPECT_EQ(Run(), -5);
  EXPECT_EQ(seen.endText, "x");
  seen = Seen{};
  EXPECT_EQ(Run(), -5);  // nothing scripted: as Esc
  EXPECT_EQ(DialogBoxParam(1, 999, owner, TestProc, 0), -1);  // no template source for instance 1
}

TEST_F(DialogTest, TabMovesTheFocusAndArrowsMoveTheListSelection) {
  // Tab: edit -> list; Down twice selects "fig" (sorted: apple, fig, pear); Tab to the check box,
  // space checks it; Enter on a check box presses the default button.
  ScriptTypeKeys("{TAB}{DOWN}{DOWN}{TAB} {ENTER}");
  EXPECT_EQ(Run(), 11);
  // The list starts with no selection, so the first Down chooses apple (0) and the second fig (1).
  EXPECT_EQ(seen.endSelection, 1);
  std::vector<std::pair<int, WORD>> expected = {{kList, LBN_SELCHANGE}, {kList, LBN_SELCHANGE}, {kCheck, BN_CLICKED}};
  std::vector<std::pair<int, WORD>> got;
  // Other notifications, such as those of the edit or of OK, are left out, so the comparison is
  // only about the two selection changes and the click, in that order.
  for (auto& n : seen.notifications) {
    if (n.second == LBN_SELCHANGE || (n.first == kCheck && n.second == BN_CLICKED)) got.push_back(n);
  }
  EXPECT_EQ(got, expected);
}

TEST_F(DialogTest, ClicksSelectDoubleClicksNotifyAndButtonsTakeTheFocus) {
  // The index in sorted order, not the order of insertion: pear was added first but stands last.
  int pear = 2;
  ScriptCall(ClickListItemTwiceThenOk, &pear);
  EXPECT_EQ(Run(), 10);
  EXPECT_EQ(seen.endSelection, 2);
  int dbl = 0;
  int selchange = 0;
  for (auto& n : seen.notifications) {
    if (n.first == kList && n.second == LBN_DBLCLK) ++dbl;
    if (n.first == kList && n.second == LBN_SELCHANGE) ++selchange;
  }
  // The first click changes the selection and the second counts as a double click on the item
  // already selected, so each code is expected once.
  EXPECT_EQ(selchange, 1);
  EXPECT_EQ(dbl, 1);
}

TEST_F(DialogTest, ThrowFromTheProcedureLeavesAsIfNeverOpened) {
  CATCHBUF target;
  throwTarget = &target;
  ScriptPressButton("Test Dialog", kApply);
  // The dialog is left without EndDialog, so the checks below show that the way out by Throw also
  // destroys the window, enables the owner and brings the modal depth back to 0.
  EXPECT_EQ(Catch(target, [&] { Run(); }), 7);
  EXPECT_EQ(FindWindow(nullptr, "Test Dialog"), 0);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetDialogModalDepth(), 0);
}

// ---- The controls on their own -----------------------------------------------------------------

TEST_F(DialogTest, EditSelectionMessages) {
  HWND parent = MakeTopWindow("P");
  ASSERT_TRUE(RegisterControlClasses());
  HWND edit = CreateWindow("Edit", "hello world", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, parent, static_cast<HMENU>(5), 0, nullptr);
  ASSERT_NE(edit, 0);
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(0, 0));
  // In Win16 both ends travel in lParam, start low and end high. The end 0xFFFF is cut to the text
  // length, so "hello world" gives 6 to 11, the word "world".
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(6, 0xFFFF));
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(6, 11));
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("there"));
  char text[32];
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "hello there");
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(11, 11));
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(9, 2));  // reversed: normalised
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(2, 9));
  // The limit counts the whole text. With everything selected the replacement starts from nothing,
  // so five of its seven characters fit.
  SendMessage(edit, EM_LIMITTEXT, 5, 0);
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("1234567"));
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "12345");
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(50, 60));  // beyond the text: clamped
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(5, 5));
}

TEST_F(DialogTest, ListBoxStringsSelectionAndLimits) {
  HWND parent = MakeTopWindow("P");
  ASSERT_TRUE(RegisterControlClasses());
  HWND list = CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | LBS_SORT, 0, 0, 100, 64, parent, static_cast<HMENU>(6), 0, nullptr);
  auto add = [list](const char* s) { return SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)); };
  // Each result is the sorted place at that moment: delta is alone at 0, Alpha goes before it at
  // 0, and charlie lands between them at 1.
  EXPECT_EQ(add("delta"), 0);
  EXPECT_EQ(add("Alpha"), 0);
  EXPECT_EQ(add("charlie"), 1);
  // LB_INSERTSTRING ignores the sort order, and the index 0xFFFF (-1) means the end, so zulu
  // becomes item 3. The index 9 below lies beyond the four items and is refused.
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 0xFFFF, reinterpret_cast<LPARAM>("zulu")), 3);
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 0xFFFF, reinterpret_cast<LPARAM>("ALP")), 0);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>("alp")), 0);  // wraps
  EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 0xFFFF, reinterpret_cast<LPARAM>("q")), LB_ERR);
  // Without Alpha three items are left, and the selected delta moves from index 2 to 1.
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 3);  // the selection moves up with its item
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  char text[32];
  EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 1, 0), 5);
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, "delta");
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 1, 0), 2);  // the selected item goes: no selection
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  // The index -1 clears the selection and answers LB_ERR even though nothing failed, so this
  // result alone does not show an error.
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 0xFFFF, 0), LB_ERR);
  SendMessage(list, LB_SETITEMDATA, 1, 4242);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 1, 0), 4242);
  // The list already holds two items, charlie and zulu, so the next one is over the limit. The
  // limit is not tied to this list, hence the reset to -1 straight after.
  SetListBoxLimitForTests(2);
  EXPECT_EQ(add("more"), LB_ERRSPACE);
  SetListBoxLimitForTests(-1);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(DialogTest, PropertiesLiveWithTheWindow) {
  HWND window = MakeTopWindow("P");
  EXPECT_TRUE(SetProp(window, "QMXHelpID", 2511));
  // Property names are compared without regard to case.
  EXPECT_EQ(GetProp(window, "qmxhelpid"), 2511);
  EXPECT_EQ(RemoveProp(window, "QMXHelpID"), 2511);
  EXPECT_EQ(GetProp(window, "QMXHelpID"), 0);
  EXPECT_FALSE(SetProp(0x1234, "x", 1));
  SetProp(window, "Other", 5);
  // The new window must not inherit the property, even should it be given the handle value of the
  // destroyed one.
  DestroyWindow(window);
  HWND again = MakeTopWindow("Q");
  EXPECT_EQ(GetProp(again, "Other"), 0);
}

// ---- Templates of the resource script, run by the host ------------------------------------------

TEST(DialogScriptTest, TemplatesParseAndRunThroughTheHost) {
  ResetPlatformForTests();
  TestFolder folder;
  std::string path = folder.File("dialogs.qrc");
  {
    std::ofstream out(path);
    // Two labels share the id 65535, which must load, although a repeated id on ordinary controls
    // is among the refused scripts further down.
    out << "dialog 7 \"Pick\" -1 0 120 60 help 42\n"
           "  ltext 65535 \"Text\" 4 4 40 8\n"
           "  ltext 65535 \"More\" 4 14 40 8\n"
           "  edit 10 \"start\" 4 24 80 12\n"
           "  listbox 11 \"\" 4 40 80 20 sort disabled\n"
           "  defpushbutton 1 \"OK\" 90 4 26 14\n"
           "  pushbutton 2 \"Cancel\" 90 20 26 14\n"
           "end\n";
  }
  ASSERT_TRUE(LoadSuiteScript(path.c_str())) << GetSuiteScriptError();
  const DialogTemplate* t = FindSuiteDialog(7);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->caption, "Pick");
  EXPECT_EQ(t->helpId, 42);
  ASSERT_EQ(t->items.size(), 6u);
  EXPECT_EQ(t->items[2].className, "Edit");
  EXPECT_EQ(t->items[3].style & (LBS_SORT | WS_DISABLED), LBS_SORT | WS_DISABLED);
  // The low four bits of a button's style hold its kind, so the mask keeps tab stop and group bits
  // out of the comparison.
  EXPECT_EQ(t->items[4].style & 0x0F, BS_DEFPUSHBUTTON);
  ResetHostDialogs();
  // End puts the caret behind "start", the exclamation mark makes it "start!", and Enter presses
  // the default button; the procedure then answers 99, or 1 for any other text.
  ScriptTypeKeys("{END}!{ENTER}");
  auto proc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
      char text[32];
      GetDlgItemText(dialog, 10, text, sizeof text);
      EndDialog(dialog, std::string(text) == "start!" ? 99 : 1);
      return TRUE;
    }
    return message == WM_INITDIALOG;
  };
  EXPECT_EQ(DUNZADIALOGBOX(GetSuiteDialogInstance(), 7, 0, proc), 99);
  ASSERT_EQ(GetHostDialogCount(), 1);
  EXPECT_EQ(GetHostDialogCall(0).templateId, 7);
  EXPECT_EQ(GetHostDialogCall(0).result, 99);
  // No template has the id 8, so the call fails with -1 and no procedure runs.
  EXPECT_EQ(DUNZADIALOGBOX(GetSuiteDialogInstance(), 8, 0, proc), -1);
  EXPECT_EQ(CheckUserState(), nullptr);

  // Each script has one flaw: the item word `button`, `sort` on an edit, the id 1 used twice, and
  // a dialog without its `end`.
  const char* bad[] = {"dialog 1 \"x\" 0 0 10 10\n  button 1 \"b\" 0 0 1 1\nend\n",
                       "dialog 1 \"x\" 0 0 10 10\n  edit 1 \"\" 0 0 1 1 sort\nend\n",
                       "dialog 1 \"x\" 0 0 10 10\n  edit 1 \"\" 0 0 1 1\n  edit 1 \"\" 0 0 1 1\nend\n",
                       "dialog 1 \"x\" 0 0 10 10\n  edit 1 \"\" 0 0 1 1\n"};
  for (const char* text : bad) {
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before the loader opens it.
    std::ofstream(path) << text;
    EXPECT_FALSE(LoadSuiteScript(path.c_str())) << text;
  }
  ResetPlatformForTests();
}

TEST(DialogScriptTest, TheModuleScriptHoldsTheNumberFormatDialog) {
  // No script is loaded by this test, so after the reset the lookup itself has to find dialog 21
  // in the module's own script.
  ResetPlatformForTests();
  const DialogTemplate* t = FindSuiteDialog(21);
  ASSERT_NE(t, nullptr) << GetSuiteScriptError();
  EXPECT_EQ(t->helpId, 2511);
  for (int id : {2011, 2013, 2015, 2016, 2018, 2019, 2020, 2021, 1, 2}) {
    bool found = false;
    for (const auto& item : t->items) found = found || item.id == id;
    EXPECT_TRUE(found) << id;
  }
  ResetPlatformForTests();
}

}  // namespace
