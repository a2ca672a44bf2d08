// A started module with two table windows: the frame's walks over every table (repagination after
// the international settings change, the refresh, the frame's move) leave the table that was
// current current, with its own number-format client; and a start in a process whose default page
// setup was never filled gives new tables the default page setup with the texts of strings 4166
// and 4165.
#include <gtest/gtest.h>

#include <string>

#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/pagesetup.h"
#include "core/rowcol.h"
#include "core/settings.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "module/hostframe.h"
#include "module/hostif.h"
#include "module/startup.h"
#include "module/testreset.h"
#include "exchange/ddelinks.h"
#include "formula/compiler.h"
#include "formula/recalc.h"
#include "formula/formulatext.h"
#include "numfmt/formattable.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"

namespace {

class StartedModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleForTests();
    SetSettingsFolder(folder.path.c_str());
    hostInstance = CreateModuleInstance("PLEXGRPH", nullptr);
    frame = CreateHostFrame(hostInstance, "Chart");
    ASSERT_NE(frame, 0);
  }
  void TearDown() override {
    if (lifecycle.started != 0) {
      for (HWND window : windows) {
        if (IsWindow(window)) BRAXELDISPOSESPREADSHEET(window);
      }
      BRAXELFREEDLL();
    }
    RemoveFrameHook();
    DestroyHostFrame();
    SetSettingsFolder(nullptr);
    ResetModuleForTests();
  }

  int Start() {
    HostParameterBlock block{};
    FillHostParameterBlock(&block, hostInstance);
    return BRAXELINITIALIZEDLL(&block);
  }
  HWND Open() {
    const HWND window = CreateTableWindow(1);
    EXPECT_NE(window, 0);
    windows.push_back(window);
    return window;
  }
  static TableRecord* RecordOf(HWND window) { return static_cast<TableRecord*>(GetWindowPtr(window, TWL_RECORD)); }

  // 1.5 through user code `id` of the current number-format client.
  static std::string Format(BYTE id) {
    char text[32];
    WORD length = sizeof text;
    BXFORMATNUMERICDATA(1.5, id, text, &length, nullptr, 12);
    return text;
  }

  TestFolder folder;
  HINSTANCE hostInstance = 0;
  HWND frame = 0;
  std::vector<HWND> windows;
};

TEST_F(StartedModuleTest, WalksOverEveryTableLeaveTheCurrentTableAndItsFormats) {
  WriteProfileString("windows", "device", "Printer,PSCRIPT,LPT1:");  // page breaks need a printer
  ASSERT_EQ(Start(), 1);
  const HWND first = Open();
  const HWND second = Open();
  SelectTable(first);
  const BYTE metres = AddUserFormatCode("0.000 \"m\"", 9);
  SelectTable(second);
  const BYTE kilograms = AddUserFormatCode("0.0 \"kg\"", 8);
  ASSERT_EQ(metres, kilograms) << "both tables' first user code";
  const auto code = static_cast<BYTE>(30 + metres);
  struct Case {
    const char* name;
    UINT message;
    WORD showPageBreaks;
  };
  const Case cases[] = {
      {"the international settings change with page breaks shown", TWM_FRAME_INTL_CHANGED, 1},
      {"the international settings change without page breaks", TWM_FRAME_INTL_CHANGED, 0},
      {"the frame moves", WM_MOVE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (HWND current : {first, second}) {
      SelectTable(current);
      engineSettings.showPageBreaks = c.showPageBreaks;
      EXPECT_EQ(DLLWNDHANDLE(frame, c.message, 0, 0), 1);
      EXPECT_EQ(tables.currentTableWindow, current);
      EXPECT_EQ(tables.currentTable, RecordOf(current));
      EXPECT_EQ(numberFormats.currentClient, RecordOf(current)->formatClient);
      EXPECT_EQ(Format(code), current == first ? "1.500 m" : "1.5 kg");
    }
  }
}

// Eight points and 20 twips a character, at least 0 and at most 576 points.
TEST_F(StartedModuleTest, ColumnWidthsInCharacters) {
  ASSERT_EQ(Start(), 1);
  const HWND table = Open();
  const struct {
    std::int16_t characters;
    WORD twips;
  } cases[] = {{10, 1600}, {100, 11520}, {-3, 0}, {4096, 11520}, {32767, 11520}, {1, 160}};
  for (const auto& c : cases) {
    EXPECT_EQ(BRAXELSETCOLUMNWIDTH(table, 2, c.characters), 1) << c.characters;
    const ColumnRecord* column = FindColumn(1, false);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->width, c.twips) << c.characters;
    EXPECT_EQ(column->displayWidth, RoundWidthToPixels(static_cast<std::int16_t>(c.twips))) << c.characters;
  }
  EXPECT_EQ(FindColumn(0, false), nullptr);
  EXPECT_EQ(BRAXELSETCOLUMNWIDTH(table, 257, 10), 0);
  EXPECT_EQ(BRAXELSETCOLUMNWIDTH(table, 0, 10), 0);
}

// A link formula keeps its server, topic and item in the table's link table, which counts the
// formulas that use each link; the rendered formula compiles again to the same link.
TEST_F(StartedModuleTest, LinkFormulasKeepTheirNamesAndCounts) {
  ASSERT_EQ(Start(), 1);
  const HWND window = Open();
  SelectTable(window);
  TableRecord* table = RecordOf(window);
  std::uint8_t record[MAX_FORMULA_RECORD];
  ASSERT_EQ(CompileFormulaCode("LINK:Server|Sheet1|R1C1|", record, sizeof record), CE_NONE);
  ASSERT_EQ(StoreFormulaEntry(2, 1, record), 1);
  EXPECT_EQ(table->linksNeedUpdate, 1) << "a new link waits to be advised";
  char text[FORMULA_SOURCE_SIZE];
  ASSERT_EQ(RenderFormulaSource(2, 1, text, sizeof text), 1);
  EXPECT_STREQ(text, "=LINK:Server|Sheet1|R1C1|[1][1]");
  ASSERT_EQ(CompileFormulaCode(text + 1, record, sizeof record), CE_NONE) << text;
  ASSERT_EQ(StoreFormulaEntry(3, 1, record), 1);
  ASSERT_EQ(CompileFormulaCode("LINK:server|Sheet2|R2C2|", record, sizeof record), CE_NONE);
  ASSERT_EQ(StoreFormulaEntry(4, 1, record), 1);
  const LinkIndex first{0, 0, 0}, second{0, 1, 0};
  EXPECT_EQ(GetLinkReferences(&table->ddeLinks, first), 2);
  EXPECT_EQ(GetLinkReferences(&table->ddeLinks, second), 1) << "server names compare without regard to case";
  EXPECT_EQ(table->ddeLinks.usedCount, 1);
  char server[LINK_NAME_SIZE], topic[LINK_NAME_SIZE], item[LINK_NAME_SIZE];
  ASSERT_TRUE(GetLinkNames(&table->ddeLinks, second, server, topic, item));
  EXPECT_STREQ(topic, "Sheet2");
  // Removing the formulas releases their links; the last release frees the link.
  ASSERT_EQ(SetCellValue(2, 1, VALUE_EMPTY, nullptr), 1);
  EXPECT_EQ(GetLinkReferences(&table->ddeLinks, first), 1);
  const double number = 1;
  ASSERT_EQ(SetCellValue(3, 1, VALUE_NUMBER, &number), 1);
  EXPECT_FALSE(GetLinkNames(&table->ddeLinks, first, server, topic, item));
  EXPECT_EQ(GetLinkReferences(&table->ddeLinks, second), 1);
  // A compiled formula the cell cannot take leaves no link behind.
  ASSERT_EQ(CompileFormulaCode("LINK:Other|Topic|Item|", record, sizeof record), CE_NONE);
  EXPECT_EQ(StoreFormulaEntry(300, 1, record), 0);
  EXPECT_EQ(table->ddeLinks.usedCount, 1);
  // Deleting the last formula's row drops the rest of the table.
  ASSERT_EQ(DeleteRows(1, 1), 1);
  EXPECT_EQ(table->ddeLinks.usedCount, 0);
  EXPECT_EQ(table->ddeLinks.block, 0);
}

TEST_F(StartedModuleTest, NewTablesGetTheDefaultPageSetupInAFreshProcess) {
  pageSetups.defaultPageSetup = PageSetup{};  // as a process that never ran a test reset has it
  ASSERT_EQ(Start(), 1);
  const TableRecord* table = RecordOf(Open());
  char header[PAGE_TEXT_SIZE] = {}, footer[PAGE_TEXT_SIZE] = {};
  ASSERT_GT(LoadSuiteString(IDS_DEFAULT_HEADER, header, sizeof header), 0);
  ASSERT_GT(LoadSuiteString(IDS_DEFAULT_FOOTER, footer, sizeof footer), 0);
  const PageSetup& setup = table->pageSetup;
  EXPECT_EQ(setup.copies, 1);
  for (std::int16_t margin : setup.margins) EXPECT_EQ(margin, DEFAULT_MARGIN);
  EXPECT_STREQ(setup.header, header);
  EXPECT_STREQ(setup.footer, footer);
  EXPECT_EQ(setup.hasHeader, 1);
  EXPECT_EQ(setup.hasFooter, 1);
  EXPECT_EQ(setup.printBorders, 1);
  EXPECT_EQ(setup.printShading, 1);
  EXPECT_EQ(setup.printGridLines, 1);
  EXPECT_EQ(setup.allPages, 1);
  EXPECT_EQ(setup.firstPageNumber, 1);
}

}  // namespace
