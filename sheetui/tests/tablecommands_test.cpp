// The table's file commands from the menu (Save, Save As, Open through the file dialogs), the
// view after a load, the formatting messages of the tool bars and the host's colour palette, and
// the enabling of the table's menu.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cellformat.h"
#include "core/settings.h"
#include "core/styles.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "module/hostframe.h"
#include "render/brushes.h"
#include "exchange/convert/filedialogs.h"
#include "platform/host/host.h"
#include "platform/suite/paintlibs.h"
#include "platform/suite/suite.h"
#include "platform/suite/strips.h"
#include "platform/user/script.h"
#include "sheetui/find.h"
#include "sheetui/toolbars.h"
#include "platform/user/commdlg.h"
#include "sheetui/tablecommands.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

class TableCommandsTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    SetDriveRoot('C', folder.path.c_str());
    ResetFileDialogStateForTests();
  }
  void TearDown() override {
    SetPaletteChoiceForTests(nullptr);
    SheetTest::TearDown();
  }
  // The scripted user types a name into the file dialog that is open.
  static void TypeName(void* name) {
    SetDlgItemText(GetActiveWindow(), FILE_NAME_EDIT_ID, static_cast<const char*>(name));
  }
  static CellFormat FormatOf(int column, int row) {
    CellView view{};
    GetCellView(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), &view);
    return view.format;
  }
  static TextAttributes FontOf(int column, int row) {
    const CellFormat format = FormatOf(column, row);
    return format.runList != nullptr ? format.runList->attributes : TextAttributes{};
  }
  // A copy of a field of a packed record, for the comparisons that take references.
  template <class T>
  static T Value(T field) {
    return field;
  }
  bool Grayed(UINT id) const {
    SendMessage(tableWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(frame)), 0);
    return (GetMenuState(GetMenu(frame), id, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }
  bool Checked(UINT id) const {
    SendMessage(tableWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(frame)), 0);
    return (GetMenuState(GetMenu(frame), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
  }
  std::string MenuText(UINT id) const {
    char text[100] = "";
    GetMenuString(GetMenu(frame), id, text, sizeof text, MF_BYCOMMAND);
    return text;
  }
  void Palette(BYTE red, BYTE green, BYTE blue, WORD noColour, WORD textColour) {
    PaletteChoice choice{};
    ClrMakeRecord(&choice.colour, red, green, blue);
    choice.noColour = noColour;
    choice.textColour = textColour;
    SetPaletteChoiceForTests(&choice);
    // The host's palette reports its choice to the frame as the palette command.
    SendMessage(frame, WM_COMMAND, IDM_PALETTE_COLOR, MAKELONG(0, PALETTE_NOTIFY_COLOR));
    Pump();
  }
};

TEST_F(TableCommandsTest, SaveAsSaveAndOpenGoThroughTheMenu) {
  Play("7{ENTER}=A1*6{ENTER}");
  // Save on a table without file asks for a name first.
  ScriptChooseCommand("Chart", IDM_SAVE);
  ScriptCall(TypeName, const_cast<char*>("C:\\BUDGET.TBL"));
  ScriptPressButton(GetSuiteString(IDS_SAVE_AS_TITLE), IDOK);
  Pump();
  ASSERT_TRUE(std::filesystem::exists(folder.File("BUDGET.TBL")));
  EXPECT_STREQ(table->filePath, "C:\\BUDGET.TBL");
  EXPECT_STREQ(table->tableName, "BUDGET.TBL");
  char title[80] = "";
  GetWindowText(tableWindow, title, sizeof title);
  EXPECT_STREQ(title, "BUDGET.TBL");
  EXPECT_EQ(GetFocus(), table->gridWindow) << "the sheet has the keys again";
  const std::string first = folder.Read("BUDGET.TBL");
  // Save on a table with a file writes to it without a dialog; the old file becomes the .BAK.
  Play("{UP}{UP}8{ENTER}");
  Choose(IDM_SAVE);
  EXPECT_EQ(CountScriptedActions(), 0);
  EXPECT_EQ(folder.Read("BUDGET.BAK"), first);
  EXPECT_NE(folder.Read("BUDGET.TBL"), first);
  // A fresh table, then File Open: the saved table comes back with the view at A1.
  ASSERT_EQ(ResetTable(tableWindow), 1);
  SelectTable(tableWindow);
  Play("{DOWN}{DOWN}{RIGHT}");
  const int looks = GetTagNotificationCount("TMINITDATALOOK");
  ScriptChooseCommand("Chart", IDM_OPEN);
  ScriptCall(TypeName, const_cast<char*>("C:\\BUDGET.TBL"));
  ScriptPressButton(GetSuiteString(IDS_OPEN_TITLE), IDOK);
  Pump();
  SelectTable(tableWindow);
  EXPECT_DOUBLE_EQ(Number(1, 1), 8);
  EXPECT_DOUBLE_EQ(Number(1, 2), 48);
  EXPECT_EQ(Cursor(), "1:1");
  EXPECT_EQ(table->selection, (CellRange{1, 1, 1, 1}));
  EXPECT_EQ(EntryText(), "8");
  EXPECT_STREQ(table->tableName, "BUDGET.TBL");
  EXPECT_EQ(GetTagNotificationCount("TMINITDATALOOK"), looks + 1);
  // Save As cancelled saves nothing and answers 0.
  ScriptPressButton(GetSuiteString(IDS_SAVE_AS_TITLE), IDCANCEL);
  EXPECT_EQ(SendMessage(tableWindow, WM_COMMAND, IDM_SAVE_AS, 0), 0);
}

TEST_F(TableCommandsTest, AFailedOpenLeavesTheTableAndRepaintsIt) {
  folder.Write("NOTES.TBL", "not a table at all");
  Play("5{ENTER}");
  ScriptChooseCommand("Chart", IDM_OPEN);
  ScriptCall(TypeName, const_cast<char*>("C:\\NOTES.TBL"));
  ScriptPressButton(GetSuiteString(IDS_OPEN_TITLE), IDOK);
  ScriptPressButton(nullptr, IDOK);  // "not a table file"
  ScriptPressButton(nullptr, IDOK);  // the read error
  Pump();
  SelectTable(tableWindow);
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY) << "the table was reset for the load";
  EXPECT_STREQ(table->filePath, "");
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(table->gridWindow, &update, FALSE)) << "painted since";
}

// The palette's colour is red in the low byte, as every colour value of the tables.
TEST_F(TableCommandsTest, ThePalettesColourShadesColoursTextOrClearsTheShading) {
  Play("x{ENTER}{UP}");
  Palette(200, 10, 0, 0, 0);
  const CellFormat shaded = FormatOf(1, 1);
  EXPECT_EQ(Value(shaded.borders.shading.pattern), 0);
  EXPECT_EQ(Value(shaded.borders.shading.foreground), RGB(200, 10, 0));
  EXPECT_EQ(Value(shaded.borders.shading.background), RGB(255, 255, 255));
  EXPECT_EQ(table->dataChanged, 1);
  Palette(0, 0, 255, 0, 1);
  EXPECT_EQ(Value(FontOf(1, 1).colour), RGB(0, 0, 255));
  // No colour clears the shading alone: the text colour stays, and the options come back.
  engineSettings.clearCutOptions.remove[CC_TEXT] = 1;
  const ClearCutOptions options = engineSettings.clearCutOptions;
  Palette(0, 0, 0, 1, 0);
  EXPECT_EQ(Value(FormatOf(1, 1).borders.shading.foreground), Value(CellFormat{}.borders.shading.foreground));
  EXPECT_EQ(Value(FontOf(1, 1).colour), RGB(0, 0, 255));
  EXPECT_EQ(Text(1, 1), "x");
  EXPECT_EQ(std::memcmp(&engineSettings.clearCutOptions, &options, sizeof options), 0);
}

TEST_F(TableCommandsTest, TheToolBarsFormattingMessages) {
  Play("ab{ENTER}{UP}{SHIFT+RIGHT}");
  // Bold set, as the frame passes on the pressed tool-bar button; centre from the button.
  SendMessage(tableWindow, TWM_APPLY_FONT_STYLE, 0, MAKELONG(1, 1));
  EXPECT_NE(FontOf(1, 1).styleBits & 1, 0);
  EXPECT_NE(FontOf(2, 1).styleBits & 1, 0);
  SendMessage(frame, WM_COMMAND, IDM_ALIGN_LEFT + 2, 0);
  EXPECT_EQ(FormatOf(2, 1).alignment & 7, 2);
  SendMessage(frame, WM_COMMAND, IDM_CENTER_ACROSS, 0);
  EXPECT_EQ(FormatOf(1, 1).alignment & 7, 6);
  EXPECT_EQ(FormatOf(1, 1).alignment2, 2);
  // The size combo's text, chosen from its list.
  const HWND combo = GetDlgItem(GetFormatStripWindow(), 4010);
  ASSERT_NE(combo, 0);
  SetStripFaceAndSize(nullptr, 18);
  SendMessage(frame, WM_COMMAND, 4010, MAKELONG(combo, 1));
  EXPECT_EQ(FontOf(2, 1).pointSize, 18);
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowText(combo, "0");  // no size: nothing changes
  SendMessage(frame, WM_COMMAND, 4010, MAKELONG(combo, STRIP_NOTIFY_ENTER));
  EXPECT_EQ(FontOf(2, 1).pointSize, 18);
}

// A burst of link data costs one recalculation, and a quit posted inside the burst still comes.
TEST_F(TableCommandsTest, ABurstOfLinkDataRecalculatesOnce) {
  Play("1{ENTER}=A1+1{ENTER}");
  ASSERT_EQ(table->autoRecalc, 1);
  table->dataChanged = 0;
  for (int i = 0; i < 10; ++i) {
    PostMessage(tableWindow, TWM_LINK_DATA_ARRIVED, 0, 0);
    if (i == 4) PostQuitMessage(7);
  }
  const int recalculations = GetSpreadsheetChangeCount();
  MSG msg{};
  bool quit = false;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      EXPECT_EQ(msg.wParam, 7u);
      continue;
    }
    DispatchMessage(&msg);
  }
  EXPECT_TRUE(quit);
  EXPECT_EQ(GetSpreadsheetChangeCount(), recalculations + 1);
  EXPECT_EQ(table->dataChanged, 1);
}

TEST_F(TableCommandsTest, TheMenuFollowsTheSelectionAndTheEditing) {
  struct Case {
    const char* keys;  // from A1
    bool fillRight, fillDown, series, insert;
  };
  const Case cases[] = {
      {"", false, false, false, false},
      {"{SHIFT+RIGHT}", true, false, true, false},
      {"{SHIFT+DOWN}", false, true, true, false},
      {"{SHIFT+SPACE}", true, false, true, true},  // whole rows
      {"{CTRL+SPACE}", false, true, true, true},   // whole columns
  };
  for (const Case& c : cases) {
    Play("{CTRL+HOME}{SHIFT+RIGHT}{SHIFT+LEFT}");  // one cell again
    Play(c.keys);
    EXPECT_EQ(!Grayed(IDM_FILL_RIGHT), c.fillRight) << c.keys;
    EXPECT_EQ(!Grayed(IDM_FILL_DOWN), c.fillDown) << c.keys;
    EXPECT_EQ(!Grayed(IDM_SERIES_FILL), c.series) << c.keys;
    EXPECT_EQ(!Grayed(IDM_INSERT), c.insert) << c.keys;
    EXPECT_EQ(!Grayed(IDM_DELETE), c.insert) << c.keys;
  }
  // The page-break item: grayed at A1, its text by the breaks at the cursor.
  Play("{CTRL+HOME}");
  EXPECT_TRUE(Grayed(IDM_PAGE_BREAK));
  Play("{DOWN}{RIGHT}");
  EXPECT_FALSE(Grayed(IDM_PAGE_BREAK));
  EXPECT_EQ(MenuText(IDM_PAGE_BREAK), GetSuiteString(IDS_SET_PAGE_BREAK));
  Choose(IDM_PAGE_BREAK);
  EXPECT_NE(AccessPageBreak(2, BREAK_TEST, 0, 0), 0) << "the row break before the cursor";
  EXPECT_NE(AccessPageBreak(2, BREAK_TEST, 1, 0), 0) << "the column break before the cursor";
  EXPECT_FALSE(Grayed(IDM_PAGE_BREAK));
  EXPECT_EQ(MenuText(IDM_PAGE_BREAK), GetSuiteString(IDS_REMOVE_PAGE_BREAK));
  // Either break alone counts as present: the command clears both.
  AccessPageBreak(2, BREAK_CLEAR, 1, 0);
  Choose(IDM_PAGE_BREAK);
  EXPECT_EQ(AccessPageBreak(2, BREAK_TEST, 0, 0), 0);
  EXPECT_EQ(AccessPageBreak(2, BREAK_TEST, 1, 0), 0);
  EXPECT_FALSE(Grayed(IDM_PAGE_BREAK));
  EXPECT_EQ(MenuText(IDM_PAGE_BREAK), GetSuiteString(IDS_SET_PAGE_BREAK));
  Choose(IDM_PAGE_BREAK);
  // Links and Paste Special follow what the OLE layer answers.
  const TableMenuHooks saved = tableMenuHooks;
  tableMenuHooks.hasLinkedObjects = [] { return 0; };
  tableMenuHooks.canPasteFromOle = [] { return 0; };
  EXPECT_TRUE(Grayed(IDM_LINKS));
  EXPECT_TRUE(Grayed(IDM_PASTE_SPECIAL));
  tableMenuHooks.hasLinkedObjects = [] { return 1; };
  tableMenuHooks.canPasteFromOle = [] { return 1; };
  EXPECT_FALSE(Grayed(IDM_LINKS));
  EXPECT_FALSE(Grayed(IDM_PASTE_SPECIAL));
  tableMenuHooks = saved;
  // Checks follow the toggles; while editing the toggles, fills and the page break are grayed.
  EXPECT_EQ(Checked(IDM_GRID_LINES), table->gridLines != 0);
  Play("1");
  ASSERT_EQ(table->editing, 1);
  for (UINT id : {IDM_GRID_LINES, IDM_AUTO_RECALC, IDM_FILL_DOWN, IDM_INSERT, IDM_PAGE_BREAK, IDM_SAVE_AS,
                  IDM_NUMBER_FORMAT}) {
    EXPECT_TRUE(Grayed(id)) << id;
  }
  EXPECT_FALSE(Checked(IDM_GRID_LINES));
  EXPECT_TRUE(Grayed(IDM_COPY)) << "nothing selected in the entry line";
  EXPECT_TRUE(Grayed(IDM_FONT));
  Play("{SHIFT+HOME}");
  EXPECT_FALSE(Grayed(IDM_COPY));
  EXPECT_FALSE(Grayed(IDM_FONT));
  Play("{ESC}");
}

// The formatting strip's style buttons through the frame: a released button turns its style on
// and shows pressed, a click on the pressed one turns it off again.
TEST_F(TableCommandsTest, TheStripsStyleButtonsToggleThroughTheFrame) {
  Play("ab{ENTER}{UP}");
  const HWND strip = GetFormatStripWindow();
  ASSERT_NE(strip, 0);
  const struct {
    WORD command;
    BYTE bit;
  } cases[] = {{IDM_BOLD, 1}, {IDM_ITALIC, 2}, {IDM_UNDERLINE, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetStripButtonState(strip, c.command), STRIP_BUTTON_RELEASED) << c.command;
    SendMessage(frame, WM_COMMAND, c.command, 0);
    EXPECT_NE(FontOf(1, 1).styleBits & c.bit, 0) << c.command;
    EXPECT_EQ(GetStripButtonState(strip, c.command), STRIP_BUTTON_PRESSED) << c.command;
    SendMessage(frame, WM_COMMAND, c.command, 0);
    EXPECT_EQ(FontOf(1, 1).styleBits & c.bit, 0) << c.command;
    EXPECT_EQ(GetStripButtonState(strip, c.command), STRIP_BUTTON_RELEASED) << c.command;
  }
  // Moving onto a bold cell (A2) shows it bold; onto a plain one (A3), released.
  Play("{DOWN}x{ENTER}{UP}");
  SendMessage(frame, WM_COMMAND, IDM_BOLD, 0);
  Play("{DOWN}");
  EXPECT_EQ(GetStripButtonState(strip, IDM_BOLD), STRIP_BUTTON_RELEASED);
  Play("{UP}");
  EXPECT_EQ(GetStripButtonState(strip, IDM_BOLD), STRIP_BUTTON_PRESSED);
  // Centre across from its button shows that button pressed.
  Play("{SHIFT+RIGHT}");
  SendMessage(frame, WM_COMMAND, IDM_CENTER_ACROSS, 0);
  EXPECT_EQ(FormatOf(1, 2).alignment & 7, 6);
  EXPECT_EQ(GetStripButtonState(strip, IDM_CENTER_ACROSS), STRIP_BUTTON_PRESSED);
}

// The command strip's toggles follow Grid Lines and Auto Recalc, from the menu and on activation.
TEST_F(TableCommandsTest, TheCommandStripTogglesFollowTheTable) {
  const HWND strip = GetCommandStripWindow();
  ASSERT_NE(strip, 0);
  const auto state = [&](WORD id) { return GetStripButtonState(strip, id); };
  const int grid = tables.currentTable->gridLines != 0 ? STRIP_BUTTON_PRESSED : STRIP_BUTTON_RELEASED;
  const int recalc = tables.currentTable->autoRecalc != 0 ? STRIP_BUTTON_PRESSED : STRIP_BUTTON_RELEASED;
  EXPECT_EQ(state(IDM_GRID_LINES), grid);
  EXPECT_EQ(state(IDM_AUTO_RECALC), recalc);
  SendMessage(frame, WM_COMMAND, IDM_GRID_LINES, 0);
  SendMessage(frame, WM_COMMAND, IDM_AUTO_RECALC, 0);
  EXPECT_NE(state(IDM_GRID_LINES), grid);
  EXPECT_NE(state(IDM_AUTO_RECALC), recalc);
  // A second table has the defaults again; going back shows the first one's.
  const HWND second = BRAXELLOADFILE(0, 0, 1);
  ASSERT_NE(second, 0);
  EXPECT_EQ(state(IDM_GRID_LINES), grid);
  EXPECT_EQ(state(IDM_AUTO_RECALC), recalc);
  SendMessage(GetParent(tableWindow), WM_MDIACTIVATE, static_cast<WPARAM>(tableWindow), 0);
  EXPECT_NE(state(IDM_GRID_LINES), grid);
  EXPECT_NE(state(IDM_AUTO_RECALC), recalc);
  DestroyWindow(second);
}

TEST_F(TableCommandsTest, FindNextIsEnabledOnceThereIsASearchText) {
  findState.searchSettings.findText[0] = '\0';
  EXPECT_TRUE(Grayed(IDM_FIND_NEXT));
  std::strcpy(findState.searchSettings.findText, "ab");
  EXPECT_FALSE(Grayed(IDM_FIND_NEXT));
  Play("1");  // editing
  EXPECT_TRUE(Grayed(IDM_FIND_NEXT));
  Play("{ESC}");
  findState.searchSettings.findText[0] = '\0';
}

// The frame's questions about the tool bars: hidden after the start, then shown by the host.
TEST_F(TableCommandsTest, TheFrameShowsTheToolBarsAndTellsTheirPlace) {
  SendMessage(frame, TWM_FRAME_SHOW_TOOLBARS, 0, 0);
  EXPECT_EQ(DLLWNDHANDLE(frame, TWM_FRAME_FORMAT_STRIP_INFO, 0, 0), 0);
  EXPECT_EQ(DLLWNDHANDLE(frame, TWM_FRAME_COMMAND_STRIP_INFO, 0, 0), 1);
  EXPECT_EQ(DLLWNDHANDLE(frame, TWM_FRAME_SHOW_TOOLBARS, 1, 0), 1);
  EXPECT_TRUE(IsWindowVisible(GetFormatStripWindow()));
  EXPECT_TRUE(IsWindowVisible(GetCommandStripWindow()));
  RECT dock{};
  GetFormatStripRect(&dock);
  const LRESULT info = DLLWNDHANDLE(frame, TWM_FRAME_FORMAT_STRIP_INFO, 0, 0);
  EXPECT_EQ(LOWORD(info), GetFormatStripWindow());
  EXPECT_EQ(HIWORD(info), dock.bottom - dock.top);
  EXPECT_GT(dock.bottom - dock.top, 0);
  EXPECT_EQ(DLLWNDHANDLE(frame, TWM_FRAME_SHOW_COMMAND_STRIP, 0, 0), 1);
  EXPECT_EQ(DLLWNDHANDLE(frame, TWM_FRAME_COMMAND_STRIP_INFO, 0, 0), 1);
  EXPECT_FALSE(IsWindowVisible(GetCommandStripWindow()));
}

// Activation refills the style combo with the table's styles and enables button 8031 of a table
// that is not embedded.
TEST_F(TableCommandsTest, ActivationFillsTheStyleListAndEnablesTheHostButton) {
  const HWND strip = GetFormatStripWindow();
  const HWND styles = GetDlgItem(strip, IDC_STYLE_COMBO);
  SendMessage(styles, CB_RESETCONTENT, 0, 0);
  SetHostCommandButtonDisabled(1);
  SendMessage(GetParent(tableWindow), WM_MDIACTIVATE, static_cast<WPARAM>(tableWindow), 0);
  const HWND second = BRAXELLOADFILE(0, 0, 1);
  ASSERT_NE(second, 0);
  EXPECT_GT(SendMessage(styles, CB_GETCOUNT, 0, 0), 0);
  char first[64] = "";
  SendMessage(styles, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_STREQ(first, GetStyleName(0));
  EXPECT_EQ(GetStripButtonState(strip, HOST_COMMAND_BUTTON), STRIP_BUTTON_RELEASED);
  EXPECT_TRUE(IsWindowEnabled(tables.currentTable->tagBar));
  DestroyWindow(second);
}

// With its tag bar the table window cannot be made narrower than the bar beside the picture.
TEST_F(TableCommandsTest, TheMinimumTrackingSizeMakesRoomForTheTagBar) {
  const HWND tagBar = tables.currentTable->tagBar;
  ASSERT_NE(tagBar, 0);
  MINMAXINFO info{};
  SendMessage(tableWindow, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, SendMessage(tagBar, TWM_TAGBAR_MIN_WIDTH, 0, 0) + 60 +
                                       2 * GetSystemMetrics(SM_CXFRAME) + 2 * GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(info.ptMinTrackSize.y, SendMessage(tagBar, TWM_TAGBAR_HEIGHT, 0, 0) + GetSystemMetrics(SM_CYMENU) +
                                       GetSystemMetrics(SM_CYHSCROLL) + GetSystemMetrics(SM_CYCAPTION) +
                                       2 * GetSystemMetrics(SM_CYFRAME) + tables.currentTable->stripHeight + 32);
  // The tag bar and the strip sit beside the picture, the bar above the strip.
  RECT bar{}, strip{};
  GetWindowRect(tagBar, &bar);
  GetWindowRect(tables.currentTable->controlStrip, &strip);
  EXPECT_EQ(bar.bottom, strip.top);
  EXPECT_EQ(bar.left, strip.left);
}

// The host's utility notification goes to the utility library with the graphics state, whichever
// table is current.
TEST_F(TableCommandsTest, TheUtilityNotificationIsHandedOn) {
  const HWND second = BRAXELLOADFILE(0, 0, 1);
  ASSERT_NE(second, 0);
  const int before = GetSuiteUtilityNotice().count;
  EXPECT_EQ(SendMessage(tableWindow, TWM_UTILITY_NOTIFY, 77, 0), 0);
  EXPECT_EQ(GetSuiteUtilityNotice().count, before + 1);
  EXPECT_EQ(GetSuiteUtilityNotice().code, 77);
  EXPECT_EQ(GetSuiteUtilityNotice().graphicsState, GetGraphicsState());
  EXPECT_EQ(tables.currentTableWindow, second);
  DestroyWindow(second);
}

// Find from the menu opens the find and replace dialog; with no replacement text it finds.
TEST_F(TableCommandsTest, FindFromTheMenuMovesTheCursorToTheHit) {
  Play("{DOWN}{DOWN}{RIGHT}ab{ENTER}{CTRL+HOME}");
  ASSERT_EQ(Cursor(), "1:1");
  ScriptChooseCommand("Chart", IDM_FIND);
  ScriptTypeKeys("ab{ENTER}");
  Pump();
  EXPECT_EQ(Cursor(), "2:3");
}

// Close from the menu closes the table window.
TEST_F(TableCommandsTest, CloseFromTheMenuClosesTheTable) {
  const HWND second = BRAXELLOADFILE(0, 0, 1);
  ASSERT_NE(second, 0);
  Choose(IDM_CLOSE);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_TRUE(IsWindow(tableWindow));
}

// An embedded table: on activation its tag bar is disabled and button 8031 too; Tag Highlights
// is grayed in its menu.
TEST_F(TableCommandsTest, AnEmbeddedTableDisablesItsTagBarAndTheHostButton) {
  const auto saved = tableMenuHooks.embeddingMode;
  tableMenuHooks.embeddingMode = [] { return EMBEDDING_EMBEDDED; };
  SendMessage(GetParent(tableWindow), WM_MDIACTIVATE, static_cast<WPARAM>(tableWindow), 0);
  SendMessage(tableWindow, WM_MDIACTIVATE, 1, 0);
  EXPECT_FALSE(IsWindowEnabled(table->tagBar));
  EXPECT_EQ(GetStripButtonState(GetFormatStripWindow(), HOST_COMMAND_BUTTON), STRIP_BUTTON_DISABLED);
  EXPECT_TRUE(Grayed(IDM_SHOW_TAGS));
  tableMenuHooks.embeddingMode = saved;
  SendMessage(tableWindow, WM_MDIACTIVATE, 1, 0);
  EXPECT_TRUE(IsWindowEnabled(table->tagBar));
  EXPECT_EQ(GetStripButtonState(GetFormatStripWindow(), HOST_COMMAND_BUTTON), STRIP_BUTTON_RELEASED);
  EXPECT_FALSE(Grayed(IDM_SHOW_TAGS));
}

}  // namespace
