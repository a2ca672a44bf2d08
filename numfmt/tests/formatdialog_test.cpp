// The Number Format dialog, driven through the scripted user on the real dialog procedure: the
// returned FormatId and the table's user codes after each session.
#include "numfmt/formatdialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "numfmt/formatcode.h"
#include "numfmt/tests/numfmt_fixture.h"
#include "platform/host/dialogs.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"

namespace {

const TextAttributes DEFAULTS = {0, 10, 0, 0, 0, 0, 0, {}};
FontRun* LinkRuns(FontRun* runs, std::int16_t) { return runs; }
std::vector<std::string> previews;  // what the preview control was given to draw
std::int16_t RecordPreview(HWND, const char* text, FontRun*) {
  previews.emplace_back(text);
  return 1;
}
const FontCallbackTable CALLBACKS = {nullptr, nullptr, LinkRuns, RecordPreview, &DEFAULTS};

// What the dialog showed at one moment of the script.
struct Snapshot {
  int category = -2;
  int entry = -2;
  std::vector<std::string> codes;
  std::string codeBox;
  bool deleteEnabled = false;
  bool addEnabled = false;
  bool replaceEnabled = false;
  int focusId = 0;
  DWORD codeSelection = 0;
  HANDLE helpId = 0;
};
std::vector<Snapshot> snapshots;

void TakeSnapshot(void*) {
  HWND dialog = GetActiveWindow();
  Snapshot s;
  s.category = static_cast<int>(SendDlgItemMessage(dialog, IDC_FORMAT_CATEGORIES, LB_GETCURSEL, 0, 0));
  s.entry = static_cast<int>(SendDlgItemMessage(dialog, IDC_FORMAT_CODES, LB_GETCURSEL, 0, 0));
  int count = static_cast<int>(SendDlgItemMessage(dialog, IDC_FORMAT_CODES, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[300];
    SendDlgItemMessage(dialog, IDC_FORMAT_CODES, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    s.codes.emplace_back(text);
  }
  char box[300];
  GetDlgItemText(dialog, IDC_FORMAT_CODE, box, sizeof box);
  s.codeBox = box;
  s.deleteEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_FORMAT_DELETE)) != 0;
  s.addEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_FORMAT_ADD)) != 0;
  s.replaceEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_FORMAT_REPLACE)) != 0;
  s.focusId = GetDlgCtrlID(GetFocus());
  s.codeSelection = static_cast<DWORD>(SendDlgItemMessage(dialog, IDC_FORMAT_CODE, EM_GETSEL, 0, 0));
  s.helpId = GetProp(dialog, "QMXHelpID");
  snapshots.push_back(s);
}

const char* kCaption = "Number Format";

class FormatDialogTest : public NumFmtTest {
 protected:
  void SetUp() override {
    NumFmtTest::SetUp();
    ResetNumberFormatState();
    ResetFormatDialogState();
    ResetHostDialogs();
    UseUs();
    previews.clear();
    snapshots.clear();
    client = RegisterFormatClient(&CALLBACKS);
    ASSERT_NE(client, 255);
    ASSERT_EQ(SelectFormatClient(client), 1);
    owner = CreateWindow("Static", "Sheet", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(CheckFormatClient(client), nullptr);
    EXPECT_EQ(CheckUserState(), nullptr);
    ResetNumberFormatState();
    NumFmtTest::TearDown();
  }
  static BYTE Add(const char* code) { return AddUserFormatCode(code, static_cast<int>(std::strlen(code))); }
  // The user codes of the table in ring order.
  static std::vector<std::string> UserCodes() {
    std::vector<std::string> codes;
    const FormatClient* c = CurrentFormatClient();
    const FormatCodeNode* node = c->codeRing;
    for (int i = 0; i < c->nodeCount; ++i, node = node->next) codes.emplace_back(node->code);
    return codes;
  }
  BYTE Run(BYTE start, const double* sample = nullptr) { return RunNumberFormatDialog(owner, sample, nullptr, start); }
  static void Snap() { ScriptCall(TakeSnapshot, nullptr); }
  // From the code list (the focus at the start) into the code box, its text all selected.
  static void ToCodeBox() { ScriptTypeKeys("{TAB}"); }

  BYTE client = 255;
  HWND owner = 0;
};

TEST_F(FormatDialogTest, OpeningWithNoFormatListsEverythingUnselectedAndOkGivesNone) {
  Add("0.0 x");
  Snap();
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(Run(FMT_NONE), FMT_NONE);
  ASSERT_EQ(snapshots.size(), 1u);
  const Snapshot& s = snapshots[0];
  EXPECT_EQ(s.category, 0);
  EXPECT_EQ(s.entry, LB_ERR);
  ASSERT_EQ(s.codes.size(), 32u);  // the General name, 30 built-ins, one user code
  EXPECT_EQ(s.codes[0], "General");
  EXPECT_EQ(s.codes[1], "0");
  EXPECT_EQ(s.codes[31], "0.0 x");
  EXPECT_EQ(s.focusId, IDC_FORMAT_CODES);
  EXPECT_EQ(s.helpId, NUMBER_FORMAT_HELP_ID);
  EXPECT_FALSE(s.deleteEnabled || s.addEnabled || s.replaceEnabled);
  ASSERT_EQ(GetHostDialogCount(), 1);
  EXPECT_EQ(GetHostDialogCall(0).templateId, IDD_NUMBER_FORMAT);
  EXPECT_EQ(UserCodes(), std::vector<std::string>{"0.0 x"});
}

TEST_F(FormatDialogTest, ABuiltInOpensInItsCategoryAndCancelGivesNone) {
  Snap();
  ScriptPressButton(kCaption, IDCANCEL);
  EXPECT_EQ(Run(13), FMT_NONE);  // 13 is the second date code
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].category, 3);
  EXPECT_EQ(snapshots[0].entry, 1);
  EXPECT_EQ(snapshots[0].codeBox, "d-mmm-yy");
  EXPECT_EQ(snapshots[0].codes.size(), 6u);
  EXPECT_FALSE(snapshots[0].deleteEnabled);
  ScriptTypeKeys("{ENTER}");  // Enter in the code list: OK
  EXPECT_EQ(Run(13), 13);
}

TEST_F(FormatDialogTest, OkInTheCodeBoxOnlyPreviewsAndAddSelectsTheNewCode) {
  const double sample = 1234.5;
  ToCodeBox();
  ScriptTypeKeys("0.000{ENTER}");
  Snap();
  ScriptTypeKeys("{ENTER}");  // nothing pending now: ends with the format shown before
  EXPECT_EQ(Run(1, &sample), 1);
  EXPECT_TRUE(UserCodes().empty());
  ASSERT_FALSE(previews.empty());
  EXPECT_EQ(previews.back(), "1234.500");
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].codeBox, "0.000");

  previews.clear();
  snapshots.clear();
  ToCodeBox();
  ScriptTypeKeys("0.000");
  ScriptPressButton(kCaption, IDC_FORMAT_ADD);
  Snap();
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(Run(1, &sample), FMT_FIRST_USER);
  EXPECT_EQ(UserCodes(), std::vector<std::string>{"0.000"});
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].category, 1);
  EXPECT_EQ(snapshots[0].entry, 8);  // after the 8 built-in number codes
  EXPECT_EQ(snapshots[0].codeBox, "0.000");
  EXPECT_TRUE(snapshots[0].deleteEnabled);
  ASSERT_FALSE(previews.empty());
  EXPECT_EQ(previews.back(), "1234.500");
}

TEST_F(FormatDialogTest, AnExistingCodeInAnotherCaseIsSelectedNotAdded) {
  Add("0.0 \"kg\"");
  ToCodeBox();
  ScriptTypeKeys("M/D/YY");
  ScriptPressButton(kCaption, IDC_FORMAT_ADD);
  Snap();
  ScriptTypeKeys("{TAB}");  // the focus leaves the code box for a button: nothing typed is pending
  ScriptPressButton(kCaption, IDC_FORMAT_USE);
  EXPECT_EQ(Run(0), 12);
  EXPECT_EQ(UserCodes(), std::vector<std::string>{"0.0 \"kg\""});
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].category, 3);
  EXPECT_EQ(snapshots[0].entry, 0);

  snapshots.clear();
  ToCodeBox();
  ScriptTypeKeys("0.0 \"KG\"");
  ScriptPressButton(kCaption, IDC_FORMAT_ADD);
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(Run(0), FMT_FIRST_USER);
  EXPECT_EQ(UserCodes().size(), 1u);
}

TEST_F(FormatDialogTest, TheGeneralNameSelectsGeneral) {
  ToCodeBox();
  ScriptTypeKeys("gEnErAl");
  ScriptPressButton(kCaption, IDC_FORMAT_ADD);
  Snap();
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(Run(5), FMT_GENERAL);
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].category, 0);
  EXPECT_EQ(snapshots[0].entry, 0);
  EXPECT_EQ(snapshots[0].codeBox, "General");
  EXPECT_TRUE(UserCodes().empty());
}

TEST_F(FormatDialogTest, ACategorySevenCodeIsListedOnlyUnderAllFormats) {
  Add("0.0");  // number
  BYTE other = Add("\"abc\"");
  ASSERT_EQ(ClassifyFormatCode("\"abc\""), FMTCAT_OTHER);
  Snap();
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(Run(static_cast<BYTE>(FMT_FIRST_USER + other)), FMT_FIRST_USER + other);
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].category, 0);
  EXPECT_EQ(snapshots[0].entry, 32);  // General, 30 built-ins, "0.0", then it
  EXPECT_EQ(snapshots[0].codeBox, "\"abc\"");
  for (int category = 1; category <= 6; ++category) {
    for (int n = 0; n < 3; ++n) {
      BYTE id = UserCodeAtListPosition(n, category);
      EXPECT_TRUE(id == FMT_GENERAL || id == FMT_FIRST_USER) << category;  // only "0.0" under number
    }
  }
  EXPECT_EQ(UserCodeAtListPosition(0, 1), FMT_FIRST_USER);
  EXPECT_EQ(UserCodeAtListPosition(1, 1), FMT_GENERAL);
  EXPECT_EQ(UserCodeAtListPosition(-1, 0), FMT_GENERAL);
}

TEST_F(FormatDialogTest, The171stCodeIsRefused) {
  for (int i = 0; i < MAX_USER_CODES; ++i) {
    std::string code = "0 \"" + std::to_string(i) + "\"";
    ASSERT_NE(Add(code.c_str()), 255) << i;
  }
  ToCodeBox();
  ScriptTypeKeys("0.0#");
  ScriptPressButton(kCaption, IDC_FORMAT_ADD);
  ScriptPressButton(nullptr, IDOK);  // the error box
  Snap();
  ScriptPressButton(kCaption, IDCANCEL);
  EXPECT_EQ(Run(0), FMT_NONE);
  EXPECT_EQ(UserCodes().size(), static_cast<std::size_t>(MAX_USER_CODES));
  const auto& boxes = GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetSuiteString(IDS_TOO_MANY_FORMATS));
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONSTOP);
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].focusId, IDC_FORMAT_CODE);
  EXPECT_EQ(snapshots[0].codeSelection, static_cast<DWORD>(MAKELONG(0, 4)));
}

TEST_F(FormatDialogTest, AnInvalidCodeIsRefusedWithTheRejectedPartSelected) {
  ToCodeBox();
  ScriptTypeKeys("0;0;0;0");
  ScriptPressButton(kCaption, IDC_FORMAT_ADD);
  ScriptPressButton(nullptr, IDOK);  // the error box
  Snap();
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(Run(2), 2);
  EXPECT_TRUE(UserCodes().empty());
  const auto& boxes = GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetSuiteString(IDS_INVALID_FORMAT));
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].focusId, IDC_FORMAT_CODE);
  EXPECT_EQ(snapshots[0].codeSelection, static_cast<DWORD>(MAKELONG(5, 7)));
}

// The rejected part is selected in the local text the user typed, whose conventions may be longer
// or shorter than those of the canonical code that the interpreter read.
TEST_F(FormatDialogTest, TheRejectedPartIsSelectedInTheLocalText) {
  struct {
    const char* intl;
    const char* typed;
    WORD from;
  } const cases[] = {
      {"sCurrency=$", "\\q0;0;0;0", 7},          // the escape of "q" is dropped in the canonical code
      {"sCurrency=DM", "DM 0;0;0;0", 8},         // "DM" is one "$"
      {"sCurrency=EUR", "0 EUR [<5", 6},         // the condition at the start of a section only
      {"sCurrency=$", "0[<5];0", 1},
  };
  for (const auto& c : cases) {
    UseIntl(std::string("iCountry=1\niDate=0\n") + c.intl);
    snapshots.clear();
    ResetMessageBoxRecords();
    ToCodeBox();
    ScriptTypeKeys(c.typed);
    ScriptPressButton(kCaption, IDC_FORMAT_ADD);
    ScriptPressButton(nullptr, IDOK);  // the error box
    Snap();
    ScriptPressButton(kCaption, IDCANCEL);
    EXPECT_EQ(Run(2), FMT_NONE);
    ASSERT_EQ(GetMessageBoxRecords().size(), 1u) << c.typed;
    ASSERT_EQ(snapshots.size(), 1u);
    const WORD length = static_cast<WORD>(std::strlen(c.typed));
    EXPECT_EQ(snapshots[0].codeSelection, static_cast<DWORD>(MAKELONG(c.from, length))) << c.typed;
  }
  EXPECT_TRUE(UserCodes().empty());
}

TEST_F(FormatDialogTest, DeletingAndReplacingUserCodesReturnsTheMapSlot) {
  Add("0.0 x");                    // slot 0
  BYTE euros = Add("#,##0 \"EUR\"");  // slot 1: number category too
  BYTE kept = Add("0.00 y");       // slot 2
  ASSERT_EQ(kept, 2);
  // Open on the second code, delete it: the entry before it (the first user code) is selected.
  Snap();
  ScriptPressButton(kCaption, IDC_FORMAT_DELETE);
  Snap();
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(Run(static_cast<BYTE>(FMT_FIRST_USER + euros)), FMT_FIRST_USER + 0);
  EXPECT_EQ(UserCodes(), (std::vector<std::string>{"0.0 x", "0.00 y"}));
  EXPECT_TRUE(formatDialog.formatsChanged);
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0].entry, 9);
  EXPECT_TRUE(snapshots[0].deleteEnabled);
  EXPECT_EQ(snapshots[1].entry, 8);
  EXPECT_EQ(snapshots[1].codeBox, "0.0 x");
  EXPECT_EQ(snapshots[1].focusId, IDC_FORMAT_CODE);
  // The deleted code's id reads as General from now on and is never given to another code.
  EXPECT_EQ(GetFormatCode(static_cast<BYTE>(FMT_FIRST_USER + euros), nullptr), nullptr);
  EXPECT_EQ(Add("0.000 z"), 3);

  // The new code took the freed node id, so the third code is last in the ring again; replacing
  // its text keeps its slot, 2.
  snapshots.clear();
  ToCodeBox();
  ScriptTypeKeys("0.0000");
  ScriptPressButton(kCaption, IDC_FORMAT_REPLACE);
  Snap();
  ScriptPressButton(kCaption, IDC_FORMAT_USE);
  EXPECT_EQ(Run(static_cast<BYTE>(FMT_FIRST_USER + kept)), FMT_FIRST_USER + kept);
  EXPECT_EQ(UserCodes(), (std::vector<std::string>{"0.0 x", "0.000 z", "0.0000"}));
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].codeBox, "0.0000");
  EXPECT_TRUE(GetMessageBoxRecords().empty());
}

TEST_F(FormatDialogTest, StartIdsAndSamples) {
  BYTE gone = Add("0.0 x");
  DeleteUserFormatCode(CurrentFormatClient()->codeRing);
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(Run(static_cast<BYTE>(FMT_FIRST_USER + gone)), FMT_GENERAL);  // a deleted slot opens as General
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(Run(200), FMT_NONE);  // beyond the map: opens as no format
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = 1e-310;
  for (const double* sample : {&nan, &tiny}) {
    previews.clear();
    ScriptPressButton(kCaption, IDOK);
    EXPECT_EQ(Run(3, sample), 3);
    EXPECT_TRUE(previews.empty());  // not a normal number: no preview
  }
}

}  // namespace

// ---- The host export ------------------------------------------------------------------------------

#include "core/table.h"

namespace {

LRESULT CountingPaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(FormatDialogTest, TheHostExportRunsTheDialogOnTheTableAndRepaintsAfterADeletion) {
  ResetTableState();
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = CountingPaintProc;
  windowClass.cbWndExtra = TABLE_WINDOW_EXTRA;
  windowClass.hInstance = 1;
  windowClass.lpszClassName = "braxelMDIChildClass";
  ASSERT_NE(RegisterClass(&windowClass), 0);
  Add("0.0 x");
  TableRecord record{};
  record.formatClient = client;
  HWND table = CreateWindow("braxelMDIChildClass", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 1, nullptr);
  SetWindowPtr(table, TWL_RECORD, &record);
  record.tableWindow = table;
  ValidateRect(table, nullptr);

  ScriptPressButton(kCaption, IDC_FORMAT_USE);
  EXPECT_EQ(BRAXELGETFORMATDIALOG(table, owner, 0x0100 | 9, 2.5, 0), 9);  // the low byte counts
  RECT pending;
  EXPECT_FALSE(GetUpdateRect(table, &pending, FALSE));  // nothing deleted: no repaint

  ScriptPressButton(kCaption, IDC_FORMAT_DELETE);
  ScriptPressButton(kCaption, IDOK);
  EXPECT_EQ(BRAXELGETFORMATDIALOG(table, owner, FMT_FIRST_USER, 2.5, 0), 7);  // the number code before it
  EXPECT_TRUE(UserCodes().empty());
  EXPECT_TRUE(GetUpdateRect(table, &pending, FALSE));
  EXPECT_EQ(BRAXELGETFORMATDIALOG(owner, owner, 0, 2.5, 0), 0);  // not a table window
  ResetTableState();
  DestroyWindow(table);
}

}  // namespace
