// The print and page setup dialogs, driven by the scripted user on the 12-page table of the print
// loop tests (A1:T100, each cell holding its own reference, a manual break at row 5).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/settings.h"
#include "core/tablemessages.h"
#include "platform/host/dialogs.h"
#include "platform/suite/unitfield.h"
#include "platform/suite/suite.h"
#include "platform/user/msgbox.h"
#include "platform/user/script.h"
#include "render/printdlg.h"
#include "render/printranges.h"
#include "render/tests/print_fixture.h"

namespace {

// Gives control `id` of the active dialog the focus with its whole text selected, then types.
void ScriptReplaceText(int id, const char* text) {
  ScriptCall(
      [](void* context) {
        const HWND edit = GetDlgItem(GetActiveWindow(), static_cast<int>(reinterpret_cast<std::intptr_t>(context)));
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
      },
      reinterpret_cast<void*>(static_cast<std::intptr_t>(id)));
  if (text[0] == '\0') {
    ScriptTypeKeys("{DEL}");
  } else {
    ScriptTypeKeys(text);
  }
}

// What a scripted look at the open dialog saw: the texts, enabled and checked states of up to
// four controls of the active dialog.
struct Look {
  int ids[4] = {};
  std::string texts[4];
  bool enabled[4] = {};
  bool checked[4] = {};
};
std::deque<Look> looks;

const Look& ScriptLook(std::initializer_list<int> ids) {
  Look& look = looks.emplace_back();
  int i = 0;
  for (int id : ids) look.ids[i++] = id;
  ScriptCall(
      [](void* context) {
        Look& seen = *static_cast<Look*>(context);
        const HWND dialog = GetActiveWindow();
        for (int k = 0; k < 4; ++k) {
          if (seen.ids[k] == 0) continue;
          char text[128] = {};
          GetDlgItemText(dialog, seen.ids[k], text, sizeof text);
          seen.texts[k] = text;
          seen.enabled[k] = IsWindowEnabled(GetDlgItem(dialog, seen.ids[k])) != 0;
          seen.checked[k] = IsDlgButtonChecked(dialog, seen.ids[k]) != 0;
        }
      },
      &look);
  return look;
}

class PrintDialogTest : public PrintLoopTest {
 protected:
  void SetUp() override {
    PrintLoopTest::SetUp();
    SetQuietMode(0);
    ResetPrintDialogState();
  }
  void TearDown() override {
    ResetScriptedUser();
    looks.clear();
    PrintLoopTest::TearDown();
  }
  // The words of every page of the job's PDF that are cell references.
  std::set<std::string> CellWords() const {
    const std::string text = RunTool("pdftotext '" + drive.File("OUT/Job.pdf") + "' -");
    std::set<std::string> words;
    static const std::regex reference("\\b[A-Z][0-9]+\\b");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), reference); it != std::sregex_iterator(); ++it) {
      words.insert(it->str());
    }
    return words;
  }
  static int BoxesWith(WORD stringId) {
    int count = 0;
    for (const MessageBoxRecord& box : GetMessageBoxRecords()) count += box.text == GetSuiteString(stringId) ? 1 : 0;
    return count;
  }
};

TEST_F(PrintDialogTest, AColumnRangeInLettersOfEitherCasePrintsThoseColumns) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed";
  ScriptPressButton(nullptr, IDC_PRINT_SOME_COLUMNS);
  ScriptReplaceText(IDC_PRINT_FIRST_COLUMN, "b");
  ScriptReplaceText(IDC_PRINT_LAST_COLUMN, "d");
  ScriptPressButton(nullptr, IDOK);
  SendMessage(tableWindow, WM_COMMAND, IDM_PRINT, 0);
  EXPECT_EQ(table->pageSetup.printArea.left, 2);
  EXPECT_EQ(table->pageSetup.printArea.right, 4);
  const std::set<std::string> words = CellWords();
  EXPECT_EQ(words.size(), 300u);
  for (const char* inside : {"B1", "C50", "D100"}) EXPECT_EQ(words.count(inside), 1u) << inside;
  for (const char* outside : {"A1", "E1", "A100"}) EXPECT_EQ(words.count(outside), 0u) << outside;
  // Four row bands of three columns each.
  EXPECT_NE(RunTool("pdfinfo '" + drive.File("OUT/Job.pdf") + "'").find("Pages:           4"), std::string::npos);
}

TEST_F(PrintDialogTest, RangesOutsideTheTableAreRefusedWithTheMessage) {
  struct Case {
    int radio, field;
    const char* text;
  };
  const Case cases[] = {
      {IDC_PRINT_SOME_COLUMNS, IDC_PRINT_FIRST_COLUMN, "AAA"},
      {IDC_PRINT_SOME_COLUMNS, IDC_PRINT_FIRST_COLUMN, "A1"},
      {IDC_PRINT_SOME_COLUMNS, IDC_PRINT_LAST_COLUMN, "IW"},
      {IDC_PRINT_SOME_ROWS, IDC_PRINT_LAST_ROW, "16385"},
      {IDC_PRINT_SOME_ROWS, IDC_PRINT_FIRST_ROW, "0"},
      {IDC_PRINT_SOME_COLUMNS, IDC_PRINT_FIRST_COLUMN, "E"},  // after the last column
  };
  const PageSetup before = table->pageSetup;
  for (const Case& c : cases) {
    const int boxes = BoxesWith(IDS_BAD_PRINT_RANGE);
    ScriptPressButton(nullptr, c.radio);
    ScriptReplaceText(c.field, c.text);
    if (c.field == IDC_PRINT_FIRST_COLUMN && std::strcmp(c.text, "E") == 0) ScriptReplaceText(IDC_PRINT_LAST_COLUMN, "D");
    ScriptPressButton(nullptr, IDOK);
    ScriptPressButton(nullptr, IDOK);  // the message box: the dialog stays
    ScriptPressButton(nullptr, IDCANCEL);
    EXPECT_FALSE(RunPrintDialog(tableWindow)) << c.text;
    EXPECT_EQ(BoxesWith(IDS_BAD_PRINT_RANGE), boxes + 1) << c.text;
    // Cancel puts the page setup back.
    EXPECT_EQ(std::memcmp(&table->pageSetup, &before, sizeof before), 0) << c.text;
  }
  // The columns radio and letters IV and A are accepted.
  ScriptPressButton(nullptr, IDC_PRINT_SOME_COLUMNS);
  ScriptReplaceText(IDC_PRINT_FIRST_COLUMN, "a");
  ScriptReplaceText(IDC_PRINT_LAST_COLUMN, "IV");
  ScriptPressButton(nullptr, IDOK);
  EXPECT_TRUE(RunPrintDialog(tableWindow));
  EXPECT_EQ(table->pageSetup.printArea.left, 1);
  EXPECT_EQ(table->pageSetup.printArea.right, 256);
}

TEST_F(PrintDialogTest, PageNumbersRangesAndDuplexResetEachOther) {
  // The used area prints into 12 pages: numbered from 5 they are 5..16.
  table->pageSetup.restrictRows = 0;
  table->pageSetup.restrictColumns = 0;
  ScriptReplaceText(IDC_PRINT_PAGE_NUMBER, "5");
  const Look& numbered = ScriptLook({IDC_PRINT_FIRST_PAGE, IDC_PRINT_LAST_PAGE});
  // A page range disables the row and column choices and sets them to all.
  ScriptPressButton(nullptr, IDC_PRINT_SOME_PAGES);
  const Look& ranged = ScriptLook({IDC_PRINT_SOME_ROWS, IDC_PRINT_SOME_COLUMNS, IDC_PRINT_FIRST_PAGE, IDC_PRINT_ALL_ROWS});
  // Manual duplex sets the page choice back to all pages.
  ScriptPressButton(nullptr, IDC_PRINT_DUPLEX);
  const Look& duplex = ScriptLook({IDC_PRINT_ALL_PAGES, IDC_PRINT_SOME_PAGES, IDC_PRINT_FIRST_PAGE, IDC_PRINT_DUPLEX});
  ScriptReplaceText(IDC_PRINT_COPIES, "150");
  ScriptPressButton(nullptr, IDOK);
  EXPECT_TRUE(RunPrintDialog(tableWindow));
  EXPECT_EQ(numbered.texts[0], "5");
  EXPECT_EQ(numbered.texts[1], "16");
  EXPECT_FALSE(numbered.enabled[0]);
  EXPECT_FALSE(ranged.enabled[0]);
  EXPECT_FALSE(ranged.enabled[1]);
  EXPECT_TRUE(ranged.enabled[2]);
  EXPECT_TRUE(ranged.checked[3]);
  EXPECT_TRUE(duplex.checked[0]);
  EXPECT_FALSE(duplex.checked[1]);
  EXPECT_FALSE(duplex.enabled[2]);
  EXPECT_TRUE(duplex.checked[3]);
  EXPECT_EQ(table->pageSetup.allPages, 1);
  EXPECT_EQ(table->pageSetup.manualDuplex, 1);
  EXPECT_EQ(table->pageSetup.firstPageNumber, 5);
  EXPECT_EQ(table->pageSetup.copies, 1);  // 150 copies are one

  // The next opening starts with page 1, all pages and no duplex again; copies stay.
  table->pageSetup.copies = 2;
  const Look& reopened = ScriptLook({IDC_PRINT_PAGE_NUMBER, IDC_PRINT_DUPLEX, IDC_PRINT_COPIES, IDC_PRINT_ALL_PAGES});
  ScriptPressButton(nullptr, IDCANCEL);
  EXPECT_FALSE(RunPrintDialog(tableWindow));
  EXPECT_EQ(reopened.texts[0], "1");
  EXPECT_FALSE(reopened.checked[1]);
  EXPECT_EQ(reopened.texts[2], "2");
  EXPECT_TRUE(reopened.checked[3]);
}

TEST_F(PrintDialogTest, ManualDuplexAsksForEachPass) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed";
  ScriptPressButton(nullptr, IDC_PRINT_DUPLEX);
  ScriptPressButton(nullptr, IDOK);
  ScriptPressButton(nullptr, IDNO);   // the odd pages: no
  ScriptPressButton(nullptr, IDYES);  // the even pages: yes
  SendMessage(tableWindow, WM_COMMAND, IDM_PRINT, 0);
  const std::string pdf = drive.File("OUT/Job.pdf");
  EXPECT_EQ(Files(), std::vector<std::string>{"Job.pdf"});
  EXPECT_NE(RunTool("pdfinfo '" + pdf + "'").find("Pages:           6"), std::string::npos);
  EXPECT_NE(PageText(pdf, 1).find("Page 2"), std::string::npos);
}

TEST_F(PrintDialogTest, PageSetupShowsMarginsInTheUnitAndKeepsTheirLengths) {
  engineSettings.sizeType = UNIT_INCHES;
  PageSetup setup = table->pageSetup;
  setup.margins[0] = 1080;
  setup.margins[1] = 1440;
  setup.margins[2] = 720;
  setup.margins[3] = 1008;  // 0.7 inch
  const Look& inches = ScriptLook({IDC_MARGIN_LEFT, IDC_MARGIN_TOP, IDC_MARGIN_RIGHT, IDC_MARGIN_BOTTOM});
  // The left unit to centimetres: all four show centimetres.
  ScriptCall([](void*) { SetFocus(GetDlgItem(GetActiveWindow(), IDC_MARGIN_LEFT_UNIT)); }, nullptr);
  ScriptTypeKeys("c");  // "Centimetres"
  const Look& centimetres = ScriptLook({IDC_MARGIN_LEFT, IDC_MARGIN_TOP, IDC_MARGIN_RIGHT, IDC_MARGIN_BOTTOM});
  // A 40th character of the header is refused.
  ScriptReplaceText(IDC_PAGE_HEADER, "0123456789012345678901234567890123456789");
  ScriptReplaceText(IDC_PAGE_FOOTER, "");
  ScriptPressButton(nullptr, IDC_PAGE_GRID);
  ScriptPressButton(nullptr, IDOK);
  const std::int16_t gridBefore = setup.printGridLines;
  ASSERT_TRUE(RunPageSetupDialog(tableWindow, &setup));
  EXPECT_EQ(inches.texts[0], "0.75 in");
  EXPECT_EQ(inches.texts[1], "1 in");
  EXPECT_EQ(inches.texts[2], "0.5 in");
  EXPECT_EQ(centimetres.texts[0], "1.91 cm");
  EXPECT_EQ(centimetres.texts[1], "2.54 cm");
  EXPECT_EQ(centimetres.texts[2], "1.27 cm");
  EXPECT_EQ(centimetres.texts[3], "1.78 cm");
  EXPECT_EQ(setup.margins[0], 1080);  // unchanged lengths, not the rounded centimetres
  EXPECT_EQ(setup.margins[1], 1440);
  EXPECT_EQ(setup.margins[2], 720);
  EXPECT_EQ(setup.margins[3], 1008);
  EXPECT_EQ(engineSettings.sizeType, UNIT_CENTIMETRES);
  EXPECT_STREQ(setup.header, "012345678901234567890123456789012345678");
  EXPECT_EQ(setup.hasHeader, 1);
  EXPECT_EQ(setup.hasFooter, 0);
  EXPECT_EQ(setup.printGridLines, gridBefore != 0 ? 0 : 1);
  EXPECT_EQ(GetHostDialogCall(GetHostDialogCount() - 1).extraId, PAGE_SETUP_FIELDS);
}

// The heading font button runs the Font dialog on the table's heading attributes; a change is kept
// at once, even through Cancel, whose text then says so.
TEST_F(PrintDialogTest, PageSetupHeadingFontChangesTheTableAtOnce) {
  const auto saved = coreServices.runFontDialog;
  coreServices.runFontDialog = [](HWND, TextAttributes* attributes, const char*) {
    attributes->pointSize = 14;
    return 1;
  };
  table->headingAttributes.pointSize = 10;
  PageSetup setup = table->pageSetup;
  std::string cancelText;
  ScriptPressButton(nullptr, IDC_PAGE_HEADING_FONT);
  ScriptCall(
      [](void* text) {
        char buffer[32] = "";
        GetDlgItemText(GetActiveWindow(), IDCANCEL, buffer, sizeof buffer);
        *static_cast<std::string*>(text) = buffer;
      },
      &cancelText);
  ScriptPressButton(nullptr, IDCANCEL);
  EXPECT_FALSE(RunPageSetupDialog(tableWindow, &setup));
  coreServices.runFontDialog = saved;
  EXPECT_EQ(table->headingAttributes.pointSize, 14);
  EXPECT_EQ(cancelText, "Close");
}

TEST_F(PrintDialogTest, PageSetupRefusesInvalidAndTooWideMargins) {
  engineSettings.sizeType = UNIT_INCHES;
  PageSetup setup = table->pageSetup;
  const PageSetup before = setup;
  // Text that is no length: the field's message, and the dialog stays.
  ScriptReplaceText(IDC_MARGIN_LEFT, "wide");
  ScriptPressButton(nullptr, IDOK);
  ScriptPressButton(nullptr, IDOK);  // the unit field's message box
  // Margins of 3.5 + 3.6 inches leave 0.9 inch of the 8-inch printable width: refused.
  ScriptReplaceText(IDC_MARGIN_LEFT, "3.5");
  ScriptReplaceText(IDC_MARGIN_RIGHT, "3.6");
  ScriptPressButton(nullptr, IDOK);
  ScriptPressButton(nullptr, IDOK);  // the message box
  // 3.5 + 3.5 leave exactly one inch: accepted.
  ScriptReplaceText(IDC_MARGIN_RIGHT, "3.5in");
  ScriptPressButton(nullptr, IDOK);
  const std::size_t beepsBefore = GetMessageBeepRecords().size();
  ASSERT_TRUE(RunPageSetupDialog(tableWindow, &setup));
  EXPECT_EQ(BoxesWith(IDS_BAD_MARGINS), 1);
  EXPECT_EQ(setup.margins[0], 5040);
  EXPECT_EQ(setup.margins[2], 5040);
  EXPECT_GE(GetMessageBeepRecords().size(), beepsBefore + 1);  // the message

  // Cancel leaves the setup as it was.
  setup = before;
  ScriptReplaceText(IDC_MARGIN_LEFT, "1");
  ScriptPressButton(nullptr, IDCANCEL);
  EXPECT_FALSE(RunPageSetupDialog(tableWindow, &setup));
  EXPECT_EQ(std::memcmp(&setup, &before, sizeof before), 0);
}

}  // namespace
