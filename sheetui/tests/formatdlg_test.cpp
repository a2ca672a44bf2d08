// The format and command dialogs, played through the scripted user on their real procedures in a
// started module: what each runner hands back and what the dialog showed while open.
#include "sheetui/formatdlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/mapping.h"
#include "core/settings.h"
#include "core/styles.h"
#include "platform/host/dialogs.h"
#include "platform/suite/paintlibs.h"
#include "platform/user/msgbox.h"
#include "platform/user/script.h"
#include "platform/user/shell.h"
#include "platform/user/user.h"
#include "sheetui/cmddlg.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

// What the active dialog showed when the script got there.
struct Seen {
  std::string text;     // of the control asked for
  bool okEnabled = false;
  bool enabled = false;  // of the control asked for
  UINT checked = 0;      // of the control asked for
  HANDLE helpId = 0;
};
// These are globals because a script step is a plain function taking one void pointer. Each look
// overwrites the last, so a test that looks twice can check just the later one.
int seenId = 0;
Seen seen;
// Works on whichever window is active when the step is played, so it has to be queued between the
// step that brings the dialog up and the one that closes it.
void Look(void*) {
  HWND dialog = GetActiveWindow();
  char text[300] = "";
  GetDlgItemText(dialog, seenId, text, sizeof text);
  seen.text = text;
  seen.okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0;
  seen.enabled = IsWindowEnabled(GetDlgItem(dialog, seenId)) != 0;
  seen.checked = IsDlgButtonChecked(dialog, seenId);
  seen.helpId = GetProp(dialog, "QMXHelpID");
}
// Queues a look at one control. The id travels inside the context pointer and is stored when the
// step is played, not when it is queued, so several queued looks can name different controls.
void LookAt(int id) {
  ScriptCall([](void* context) {
    seenId = static_cast<int>(reinterpret_cast<std::intptr_t>(context));
    Look(nullptr);
  }, reinterpret_cast<void*>(static_cast<std::intptr_t>(id)));
}

// Puts the format and command dialogs' module state back before each test, so nothing an earlier
// run left there reaches the next one.
class FormatDialogsTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    ResetFormatDialogsState();
    ResetCommandDialogsState();
    seen = Seen{};
  }
};

// The whole script is queued before the runner is called, because the runner returns only once its
// dialog has closed. The last argument, 1, says the rows differ, so the 320 passed in is not
// shown.
TEST_F(FormatDialogsTest, RowHeightOnMixedRowsOpensEmptyAndRefusesAHeightPastFourInches) {
  std::int16_t height = 320;
  LookAt(IDC_SIZE_VALUE);
  ScriptTypeKeys("5 in");
  ScriptPressButton("Row Height", IDOK);  // refused: the message box comes up
  // The refusal's message box is titled "Size" and has to be answered first. The height dialog is
  // still open behind it, hence the Cancel that follows.
  ScriptPressButton("Size", IDOK);
  ScriptPressButton("Row Height", IDCANCEL);
  EXPECT_EQ(RunRowHeightDialog(tableWindow, &height, 1), 0);
  EXPECT_EQ(seen.text, "");
  EXPECT_FALSE(seen.okEnabled);
  EXPECT_EQ(seen.helpId, HID_ROW_HEIGHT_DIALOG);
  EXPECT_EQ(height, 320);
}

TEST_F(FormatDialogsTest, RowHeightTypedInPointsComesBackInTwipsAndKeepsTheUnit) {
  std::int16_t height = 320;
  // The box opens filled when the rows agree, so the old value is selected and deleted before
  // typing. At 20 twips to the point, 36 pt gives 36 * 20 = 720.
  ScriptTypeKeys("{CTRL+HOME}{SHIFT+END}{DEL}36 pt");
  LookAt(IDC_SIZE_STANDARD);
  ScriptPressButton("Row Height", IDOK);
  EXPECT_EQ(RunRowHeightDialog(tableWindow, &height, 0), 1);
  EXPECT_EQ(height, 720);  // half an inch
  EXPECT_EQ(seen.checked, 0u);  // typing unchecked the standard box
  // The unit typed also goes into the shared settings, which outlive the dialog.
  EXPECT_EQ(engineSettings.sizeType, 4);
  EXPECT_EQ(GetHostDialogCall(GetHostDialogCount() - 1).extraId, 73);
}

TEST_F(FormatDialogsTest, ColumnWidthStandardBoxPutsTheDefaultWidthAndStaysChecked) {
  std::int16_t width = 2000;
  // The look comes after the press, so it shows that filling in the default width does not uncheck
  // the box the way typing a height does.
  ScriptPressButton("Column Width", IDC_SIZE_STANDARD);
  LookAt(IDC_SIZE_STANDARD);
  ScriptPressButton("Column Width", IDOK);
  EXPECT_EQ(RunColumnWidthDialog(tableWindow, &width, 0), 1);
  EXPECT_EQ(seen.checked, 1u);
  EXPECT_EQ(width, static_cast<std::int16_t>(table->defaultColumnWidth));
}

TEST_F(FormatDialogsTest, FontOkWithoutChangeGivesZero) {
  TextAttributes attributes{};
  attributes.pointSize = 10;
  LookAt(IDC_FONT_SIZE);
  ScriptPressButton("Font", IDOK);
  // Still the input values: the queued steps are not played until the runner is called on the next
  // line.
  TextAttributes before = attributes;
  EXPECT_EQ(RunFontDialog(tableWindow, &attributes, nullptr, nullptr, nullptr, nullptr, 0, 255), 0);
  // The comparison is with the attributes in the dialog's module state, which can still be read
  // after the runner has returned.
  const TextAttributes& a = formatDialogs.font.attributes;
  EXPECT_EQ(seen.text, "10");
  EXPECT_EQ(a.faceIndex, before.faceIndex);
  EXPECT_EQ(a.pointSize, before.pointSize);
  EXPECT_EQ(a.scriptOffset, before.scriptOffset);
  EXPECT_EQ(a.colour, before.colour);
}

TEST_F(FormatDialogsTest, FontSubscriptAtTenPointsGivesTwoPixelsOffsetAndSizeFive) {
  TextAttributes attributes{};
  attributes.pointSize = 10;
  ScriptPressButton("Font", IDC_FONT_SUBSCRIPT);
  LookAt(IDC_FONT_SUBSCRIPT);
  ScriptPressButton("Font", IDOK);
  EXPECT_EQ(RunFontDialog(tableWindow, &attributes, nullptr, nullptr, nullptr, nullptr, 0, 255), 1);
  EXPECT_EQ(seen.checked, 1u);
  // Offsets are counted in pixel heights of the current mapping, and a subscript's is positive.
  // The script size is half of the 10 points.
  EXPECT_EQ(attributes.scriptOffset, 2 * mapping.pixelHeight);
  EXPECT_EQ(attributes.scriptSize, 5);
}

TEST_F(FormatDialogsTest, FontColourButtonTakesTheColourChosenInThePicker) {
  constexpr int kRedButton = IDC_PALETTE_FIRST + 9;
  // Guards the test's own assumption that palette entry 9 is pure red. If the palette order
  // changes, the test stops here instead of failing later on a colour.
  ASSERT_EQ(PaletteColour(kRedButton - IDC_PALETTE_FIRST), RGB(255, 0, 0));
  TextAttributes attributes{};
  attributes.pointSize = 10;
  ScriptPressButton("Font", IDC_FONT_COLOUR);
  // The picker opens on top of the font dialog, so this press must come between the one that opens
  // it and the font dialog's OK. The null caption leaves the window's title unchecked.
  ScriptPressButton(nullptr, kRedButton);  // in the colour picker
  ScriptPressButton("Font", IDOK);
  EXPECT_EQ(RunFontDialog(tableWindow, &attributes, nullptr, nullptr, nullptr, nullptr, 0, 255), 1);
  // Only the low 24 bits hold red, green and blue, so the top byte is masked off before comparing.
  EXPECT_EQ(attributes.colour & 0x00FFFFFF, RGB(255, 0, 0));
}

TEST_F(FormatDialogsTest, FontFaceTypedThenCancelledLeavesTheFaceTable) {
  const WORD before = table->faceCount;
  TextAttributes attributes{};
  attributes.pointSize = 10;
  // No control is selected first: the keys go to the one that has the focus when the dialog opens.
  ScriptTypeKeys("Courier New");
  ScriptPressButton("Font", IDCANCEL);
  EXPECT_EQ(RunFontDialog(tableWindow, &attributes, nullptr, nullptr, nullptr, nullptr, 0, 255), 0);
  EXPECT_EQ(table->faceCount, before);
}

TEST_F(FormatDialogsTest, FontFaceTypedThenOkJoinsTheFaceTableOnce) {
  const WORD before = table->faceCount;
  TextAttributes attributes{};
  attributes.pointSize = 10;
  ScriptTypeKeys("Courier New");
  ScriptPressButton("Font", IDOK);
  EXPECT_EQ(RunFontDialog(tableWindow, &attributes, nullptr, nullptr, nullptr, nullptr, 0, 255), 1);
  // A new face is appended, so its index equals the old count: with 3 faces before, the count
  // becomes 4 and the index is 3.
  EXPECT_EQ(table->faceCount, before + 1);
  EXPECT_EQ(attributes.faceIndex, before);
}

TEST_F(FormatDialogsTest, FontSizeOutsideOneTo254IsRefused) {
  TextAttributes attributes{};
  attributes.pointSize = 10;
  // Sets the text directly, which replaces the "10" without any selecting or deleting.
  ScriptCall([](void*) { SetDlgItemText(GetActiveWindow(), IDC_FONT_SIZE, "300"); }, nullptr);
  ScriptPressButton("Font", IDOK);  // refused with a beep
  ScriptPressButton("Font", IDCANCEL);
  // Counted before the run, so the check below sees just the beep made by the refused OK. The
  // dialog stays open after it, which is why a Cancel is queued.
  const std::size_t beeps = GetMessageBeepRecords().size();
  EXPECT_EQ(RunFontDialog(tableWindow, &attributes, nullptr, nullptr, nullptr, nullptr, 0, 255), 0);
  EXPECT_EQ(GetMessageBeepRecords().size(), beeps + 1);
  EXPECT_EQ(attributes.pointSize, 10);
}

// Calls the rule directly, with no dialog and no fixture. The expected offsets are multiples of
// the mapping's pixel height, so the table does not depend on its value.
TEST(ScriptOffsetTest, CommandsByTheRules) {
  struct Case {
    int command;
    BYTE size;
    std::int16_t offset, expectOffset, expectSize;
  };
  const std::int16_t px = mapping.pixelHeight;
  // Command 0 clears the offset. 1023 lowers and 1024 raises, but on text already shifted that way
  // (4 or -3) they set it back to 0. The size is half the point size and at least 1, so 10 gives 5
  // and 1 gives 1. A point size of 255 gives no offset and leaves the size alone.
  const Case cases[] = {
      {0, 10, 0, 0, 5},           {0, 1, 0, 0, 1},           {1023, 10, 0, static_cast<std::int16_t>(2 * px), 5},
      {1023, 10, 4, 0, 5},        {1024, 10, 0, static_cast<std::int16_t>(-5 * px), 5},
      {1024, 10, -3, 0, 5},       {1023, 255, 0, 0, 99},
  };
  for (const Case& c : cases) {
    // 99 is a marker: it survives only where the function does not write a size, as the last case
    // expects.
    std::int16_t offset = c.offset, size = 99;
    ComputeScriptOffset(c.command, c.size, &offset, &size);
    // The point size is a BYTE, which a stream would print as a character, so it is widened to int
    // for the message.
    EXPECT_EQ(offset, c.expectOffset) << c.command << " " << int{c.size};
    EXPECT_EQ(size, c.expectSize) << c.command << " " << int{c.size};
  }
}

TEST_F(FormatDialogsTest, AlignmentCentreAcrossShowsCentreAndMixedComesBackUntouched) {
  // Value 6 checks the same button as plain centre, yet OK without a change must give back 6 and
  // not the centre value 2.
  WORD alignment = 6;
  std::int16_t indent = INDENT_MIXED;
  LookAt(1402);
  ScriptPressButton("Alignment", IDOK);
  EXPECT_EQ(RunAlignmentDialog(tableWindow, &alignment, &indent), 0);
  EXPECT_EQ(seen.checked, 1u);
  EXPECT_EQ(alignment, 6);
  EXPECT_EQ(indent, INDENT_MIXED);

  // Pressing wrap may set only its own bit: 0x85 becomes 0x8D, and the mixed indent carried over
  // from the first run does not count as a change.
  WORD mixed = 5 | 0x80;
  ScriptPressButton("Alignment", 1404);  // wrap: on
  ScriptPressButton("Alignment", IDOK);
  EXPECT_EQ(RunAlignmentDialog(tableWindow, &mixed, &indent), 1);
  EXPECT_EQ(mixed, 5 | 0x80 | 0x08);
}

TEST_F(FormatDialogsTest, AlignmentRefusesAnIndentPastThreeInches) {
  WORD alignment = 0;
  std::int16_t indent = 0;
  ScriptCall([](void*) { SetDlgItemText(GetActiveWindow(), IDC_ALIGN_INDENT, "4 in"); }, nullptr);
  ScriptPressButton("Alignment", IDOK);
  // Answers the message box about the 4 in indent. The alignment dialog is still open, so a second
  // indent can be set and accepted.
  ScriptPressButton("Size", IDOK);
  ScriptCall([](void*) { SetDlgItemText(GetActiveWindow(), IDC_ALIGN_INDENT, "1 in"); }, nullptr);
  ScriptPressButton("Alignment", IDOK);
  // A changed indent alone gives 2 here, where a changed alignment alone gave 1 in the test above.
  // One inch is 1440 twips.
  EXPECT_EQ(RunAlignmentDialog(tableWindow, &alignment, &indent), 2);
  EXPECT_EQ(indent, 1440);
}

// ---- Command dialogs -----------------------------------------------------------------------------

TEST_F(FormatDialogsTest, PasteOptionsNumbersBoxDrivesTheOperations) {
  PasteSpecialOptions options;
  options.operation = PASTE_OP_SUBTRACT;
  // The box toggles, so pressing it twice ends with numbers on again, which is why pasteValues is
  // expected to be 1.
  ScriptPressButton("Paste Special", 1218);  // numbers off
  LookAt(1222);
  ScriptPressButton("Paste Special", 1218);  // on again
  ScriptPressButton("Paste Special", 1223);  // add
  // This look replaces the earlier one, so the enabled state checked below is that of 1227 after
  // add was chosen.
  LookAt(1227);
  ScriptPressButton("Paste Special", IDOK);
  EXPECT_EQ(RunPasteOptionsDialog(tableWindow, &options), 1);
  EXPECT_EQ(options.operation, PASTE_OP_ADD);
  EXPECT_FALSE(seen.enabled);  // reverse: not for add
  EXPECT_EQ(options.pasteValues, 1);
}

TEST_F(FormatDialogsTest, PasteOptionsAllClearsEveryFlag) {
  PasteSpecialOptions options;
  ScriptPressButton("Paste Special", 1216);
  LookAt(1222);
  ScriptPressButton("Paste Special", IDOK);
  EXPECT_EQ(RunPasteOptionsDialog(tableWindow, &options), 1);
  // One sum covers the four flags: a single flag left at 1 would make it nonzero.
  EXPECT_EQ(options.pasteText + options.pasteFormulas + options.pasteFormats + options.pasteValues, 0);
  EXPECT_FALSE(seen.enabled);
}

TEST_F(FormatDialogsTest, SeparatorsReadBackAllTheirCharacters) {
  char text[255] = ",;";
  // END moves the caret behind the existing text, so the colon is appended rather than typed over
  // it.
  ScriptTypeKeys("{END}:");
  ScriptPressButton("Cell Edit Separators", IDOK);
  EXPECT_EQ(RunSeparatorsDialog(tableWindow, text), 1);
  EXPECT_STREQ(text, ",;:");
  // The second run starts from the text the first one returned, and Cancel is told apart by the
  // result 0.
  ScriptPressButton("Cell Edit Separators", IDCANCEL);
  EXPECT_EQ(RunSeparatorsDialog(tableWindow, text), 0);
}

TEST_F(FormatDialogsTest, BuilderOnANumberBeepsWithoutADialog) {
  SetWindowText(table->entryLine, "12");
  const int dialogs = GetHostDialogCount();
  const std::size_t beeps = GetMessageBeepRecords().size();
  EXPECT_EQ(RunFormulaBuilderForEntry(tableWindow, table->entryLine), 0);
  // No script is queued for this test: the number is turned down before any dialog opens, so the
  // dialog count must not move.
  EXPECT_EQ(GetHostDialogCount(), dialogs);
  EXPECT_EQ(GetMessageBeepRecords().size(), beeps + 1);
}

TEST_F(FormatDialogsTest, BuilderGivesAnAtFormulaBackWithEquals) {
  SetWindowText(table->entryLine, "@SUM(");
  ScriptPressButton("Formula", IDOK);
  EXPECT_EQ(RunFormulaBuilderForEntry(tableWindow, table->entryLine), 1);
  EXPECT_EQ(EntryText(), "=SUM(");
}

TEST_F(FormatDialogsTest, BuilderKeepsWhatTheEntryLineCanHold) {
  std::string longFormula = "=" + std::string(260, '1');
  // Cuts the 261 characters to 250, the equals sign and 249 digits, so the formula box starts full
  // and the four digits typed at its end find no room.
  SetWindowText(table->entryLine, longFormula.substr(0, 250).c_str());
  ScriptTypeKeys("{END}2222");
  ScriptPressButton("Formula", IDOK);
  EXPECT_EQ(RunFormulaBuilderForEntry(tableWindow, table->entryLine), 1);
  EXPECT_EQ(EntryText(), longFormula.substr(0, 250));  // nothing typed past 249 was taken
}

TEST_F(FormatDialogsTest, BuilderKeypadAndFunctionTemplate) {
  char text[40] = "1";
  // Worked through: the text is "1" with the caret in front, this button makes it "()1" with the
  // caret inside the brackets, and the next one puts a 2 there.
  ScriptPressButton("Formula", 1500);  // "()" with the caret between
  ScriptPressButton("Formula", 1002);
  ScriptPressButton("Formula", IDOK);
  EXPECT_EQ(RunFormulaBuilderForText(tableWindow, text, sizeof text), 1);
  EXPECT_STREQ(text, "(2)1");  // the caret starts at the start
}

TEST(FunctionTemplateTest, ArgumentsDroppedAndCaretSlots) {
  char out[64];
  // The result is the number of argument places: three names go, their two commas stay. A function
  // without arguments gives 0, and so does text without a closing bracket, which is copied as it
  // is.
  EXPECT_EQ(MakeFunctionTemplate("IF(Condition,ValueIfTrue,ValueIfFalse)", out, sizeof out), 3);
  EXPECT_STREQ(out, "IF(,,)");
  EXPECT_EQ(MakeFunctionTemplate("PI()", out, sizeof out), 0);
  EXPECT_STREQ(out, "PI()");
  EXPECT_EQ(MakeFunctionTemplate("SUM(", out, sizeof out), 0);
  EXPECT_STREQ(out, "SUM(");
  EXPECT_EQ(FunctionHelpId(2, 0), 9573);
  // A function without a topic of its own, or a negative category, falls back on the builder's
  // general help.
  EXPECT_EQ(FunctionHelpId(2, 1), HID_FORMULA_BUILDER);
  EXPECT_EQ(FunctionHelpId(-1, 0), HID_FORMULA_BUILDER);
}

TEST_F(FormatDialogsTest, BuilderHelpOnACategoryTwoFunction) {
  char text[40] = "";
  ScriptCall([](void*) {
    HWND dialog = GetActiveWindow();
    SendDlgItemMessage(dialog, 1000, CB_SETCURSEL, 2, 0);
    // CB_SETCURSEL sends no notification, so the dialog is told by hand that a category was
    // chosen. This has to precede the selection in the function list, which depends on the
    // category.
    SendMessage(dialog, WM_COMMAND, 1000, MAKELONG(GetDlgItem(dialog, 1000), CBN_SELENDOK));
    SendDlgItemMessage(dialog, 1506, LB_SETCURSEL, 0, 0);
  }, nullptr);
  ScriptPressButton("Formula", 1535);
  // Help leaves the builder open, so it still has to be closed.
  ScriptPressButton("Formula", IDCANCEL);
  const std::size_t helps = GetWinHelpRecords().size();
  EXPECT_EQ(RunFormulaBuilderForText(tableWindow, text, sizeof text), 0);
  ASSERT_EQ(GetWinHelpRecords().size(), helps + 1);
  // The same topic that FunctionHelpId gives for category 2, function 0, the pair selected above.
  EXPECT_EQ(GetWinHelpRecords().back().data, 9573u);
}

}  // namespace

namespace {

// ---- Style -----------------------------------------------------------------------------------------

struct StyleSeen {
  bool define = false, remove = false, merge = true, save = true;
  std::string description;
};
// Keeps every look in order, unlike seen, so one test can compare several moments of the same
// dialog.
std::vector<StyleSeen> styleSeen;
void LookAtStyle(void*) {
  HWND dialog = GetActiveWindow();
  StyleSeen s;
  s.define = IsWindowEnabled(GetDlgItem(dialog, IDC_STYLE_DEFINE)) != 0;
  s.remove = IsWindowEnabled(GetDlgItem(dialog, IDC_STYLE_DELETE)) != 0;
  s.merge = IsWindowEnabled(GetDlgItem(dialog, IDC_STYLE_MERGE)) != 0;
  s.save = IsWindowEnabled(GetDlgItem(dialog, IDC_STYLE_SAVE)) != 0;
  char text[255] = "";
  GetDlgItemText(dialog, IDC_STYLE_DESCRIPTION, text, sizeof text);
  s.description = text;
  styleSeen.push_back(s);
}

TEST_F(FormatDialogsTest, StyleNormalCannotBeDeletedAndANewNameCanBeDefined) {
  // The fixture does not clear this list, so the test does it before counting looks.
  styleSeen.clear();
  BYTE index = 0;  // the built-in style
  // The three looks are taken on opening, after typing a name no style has, and after defining it.
  // The expectations below use them in that order.
  ScriptCall(LookAtStyle, nullptr);
  ScriptTypeKeys("{CTRL+HOME}{SHIFT+END}Heading");
  ScriptCall(LookAtStyle, nullptr);
  ScriptPressButton("Style", IDC_STYLE_DEFINE);
  ScriptCall(LookAtStyle, nullptr);
  ScriptPressButton("Style", IDOK);
  EXPECT_EQ(RunStyleDialog(tableWindow, &index), 1);
  ASSERT_EQ(styleSeen.size(), 3u);
  EXPECT_FALSE(styleSeen[0].remove);  // "Normal"
  EXPECT_FALSE(styleSeen[0].define);
  EXPECT_TRUE(styleSeen[0].merge);  // the module's file dialogs and style files
  EXPECT_TRUE(styleSeen[0].save);
  EXPECT_TRUE(styleSeen[1].define);
  EXPECT_FALSE(styleSeen[1].remove);
  EXPECT_FALSE(styleSeen[2].define);  // now an existing style
  EXPECT_TRUE(styleSeen[2].remove);
  // 255 is the index that stands for no style.
  EXPECT_NE(index, 255);
  EXPECT_STREQ(GetStyleName(index), "Heading");
}

// Style files through stand-ins of the module's file dialogs and style files.
struct StyleFileCalls {
  std::string chosenName = "mine";  // what the chooser answers
  std::string saved, merged, filter, title;
  int saveResult = 1, mergeResult = 1;
};
StyleFileCalls styleFileCalls;

// Serves as both choosers. It copies at most STYLE_FILE_NAME_SIZE bytes, terminator included, and
// its 1 means a name was chosen.
int ChooseForTest(HWND, char* name, const char* list, const char* title, int*) {
  styleFileCalls.filter.assign(list);  // the first part, up to the separator that became a NUL
  styleFileCalls.title = title;
  lstrcpyn(name, styleFileCalls.chosenName.c_str(), STYLE_FILE_NAME_SIZE);
  return 1;
}
// The comma expression records the path first and then returns the result the test asked for.
int SaveForTest(const char* path) { return styleFileCalls.saved = path, styleFileCalls.saveResult; }
int MergeForTest(const char* path) { return styleFileCalls.merged = path, styleFileCalls.mergeResult; }

class StyleFilesTest : public FormatDialogsTest {
 protected:
  void SetUp() override {
    FormatDialogsTest::SetUp();
    saved_ = styleFileHooks;
    styleFileHooks = {ChooseForTest, ChooseForTest, MergeForTest, SaveForTest};
    styleFileCalls = {};
  }
  void TearDown() override {
    styleFileHooks = saved_;
    FormatDialogsTest::TearDown();
  }
  StyleFileHooks saved_{};
};

TEST_F(StyleFilesTest, SaveAppendsTheStyleExtensionToANameWithoutADotAndDefinesTheWorkingStyleFirst) {
  BYTE index = 0;
  ScriptTypeKeys("{CTRL+HOME}{SHIFT+END}Saved");
  ScriptPressButton("Style", IDC_STYLE_SAVE);
  // Saving does not close the dialog. The runner gives 0 for Cancel, yet the style defined by the
  // save stays, as the last check shows.
  ScriptPressButton("Style", IDCANCEL);
  EXPECT_EQ(RunStyleDialog(tableWindow, &index), 0);
  EXPECT_EQ(styleFileCalls.saved, "mine.qzt");
  EXPECT_EQ(styleFileCalls.title, GetSuiteString(9964));
  EXPECT_EQ(styleFileCalls.filter, "Styles (*.QZT)");
  EXPECT_NE(FindStyle("Saved", false), 255);  // defined as on OK before the file was written
}

TEST_F(StyleFilesTest, FailuresShowTheirMessageAndKeepTheDialogOpen) {
  struct Case {
    int button;
    WORD message;
  };
  // Each pass plays a complete dialog with both hooks failing, once through the save button and
  // once through merge.
  for (const Case c : {Case{IDC_STYLE_SAVE, 9966}, Case{IDC_STYLE_MERGE, 9965}}) {
    styleFileCalls.chosenName = "kept.styles";
    styleFileCalls.saveResult = styleFileCalls.mergeResult = 0;
    // The script step writes through a pointer to this string, so it has to live until the runner
    // has returned.
    std::string shown;
    ScriptPressButton("Style", c.button);
    ScriptCall([](void* text) {
      char caption[256] = "";
      // 0xFFFF is the id message boxes give their static text, so this reads the message itself.
      GetDlgItemText(GetActiveWindow(), 0xFFFF, caption, sizeof caption);
      *static_cast<std::string*>(text) = caption;
    }, &shown);
    ScriptPressButton(nullptr, IDOK);
    ScriptPressButton("Style", IDCANCEL);  // still open after the message
    BYTE index = 0;
    EXPECT_EQ(RunStyleDialog(tableWindow, &index), 0) << c.button;
    EXPECT_EQ(shown, GetSuiteString(c.message)) << c.button;
  }
  EXPECT_EQ(styleFileCalls.saved, "kept.styles");  // a name with a dot is kept as it is
  EXPECT_EQ(styleFileCalls.merged, "kept.styles");
}

// Define takes effect at once and Cancel does not undo it: the new style stays in the table, while
// the caller's index remains 0.
TEST_F(FormatDialogsTest, StyleCancelKeepsWhatWasDefinedBefore) {
  BYTE index = 0;
  ScriptTypeKeys("{CTRL+HOME}{SHIFT+END}Kept");
  ScriptPressButton("Style", IDC_STYLE_DEFINE);
  ScriptPressButton("Style", IDCANCEL);
  EXPECT_EQ(RunStyleDialog(tableWindow, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_NE(FindStyle("Kept", false), 255);
}

}  // namespace

namespace {

TEST_F(FormatDialogsTest, AlignmentCommandCentresTheSelection) {
  Play("x{ENTER}");
  MoveWindow(tableWindow, 0, 0, 600, 400, TRUE);
  SelectTable(tableWindow);
  // The selection and the cursor are set together so that both name cell 1,1, the one checked
  // afterwards.
  table->selection = CellRange{1, 1, 1, 1};
  table->cursorColumn = table->cursorRow = 1;
  // From here the dialog is reached through the menu command, not its runner. Nothing happens
  // until Pump plays the queue, and the result must land in the table.
  ScriptChooseCommand("Chart", IDM_ALIGNMENT);
  ScriptPressButton("Alignment", 1402);
  ScriptPressButton("Alignment", IDOK);
  Pump();
  // The low three bits hold the horizontal alignment, where 2 is centre. The mask keeps the other
  // bits out of the comparison.
  EXPECT_EQ(GetCellAlignment(1, 1) & 7, 2);
  EXPECT_EQ(table->dataChanged, 1);
}

}  // namespace

namespace {

TEST_F(FormatDialogsTest, FontCommandMakesTheSelectionBold) {
  Play("x{ENTER}");
  table->selection = CellRange{1, 1, 1, 1};
  table->cursorColumn = table->cursorRow = 1;
  ScriptChooseCommand("Chart", IDM_FONT);
  ScriptCall([](void*) {
    HWND dialog = GetActiveWindow();
    SendDlgItemMessage(dialog, IDC_FONT_STYLE, CB_SETCURSEL, 1, 0);  // "Bold"
    // Selecting an item by message does not notify the dialog, so the change is reported by hand.
    // Without it the dialog would not learn of the new style before OK.
    SendMessage(dialog, WM_COMMAND, IDC_FONT_STYLE, MAKELONG(GetDlgItem(dialog, IDC_FONT_STYLE), CBN_SELCHANGE));
  }, nullptr);
  ScriptPressButton("Font", IDOK);
  Pump();
  CellView view{};
  GetCellView(1, 1, &view);
  const FontRun* runs = view.format.runList;  // the record is packed: read the pointer out first
  // An assert rather than an expect, since the next line reads through the pointer.
  ASSERT_NE(runs, nullptr);
  EXPECT_NE(runs->attributes.styleBits & STYLE_BOLD, 0);
  EXPECT_EQ(table->dataChanged, 1);
}

}  // namespace
