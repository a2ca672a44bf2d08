// The module as a host sees it: loaded with LoadLibrary, every entry found by name, driven through
// the exported functions only. What the module leaves behind is counted in the platform's handle
// tables (windows classes, menus, GDI objects, DCs, global and local blocks).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/entries.h"
#include "numfmt/textattr.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"

namespace {

constexpr const char* MODULE_CLASSES[] = {"braxelMDIChildClass", "controlStripClass", "spread_SheetClass",
                                          "cellEditClass"};

// What the module may leave in the system: compared before start-up and after shut-down.
struct SystemCounts {
  int gdiObjects, dcs, globalBlocks, localBlocks, menus, classes;
  bool operator==(const SystemCounts&) const = default;
};

int CountMenus() {
  int count = 0;
  for (unsigned h = 0x100; h < 0xFFF0; ++h) count += IsMenu(static_cast<HMENU>(h)) ? 1 : 0;
  return count;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlatformForTests();
    SetSettingsFolder(folder.path.c_str());
    hostInstance = CreateModuleInstance("PLEXGRPH", nullptr);
    frame = CreateHostFrame(hostInstance, "Chart");
    ASSERT_NE(frame, 0);
    module = LoadLibrary(QMX_MODULE_PATH);
    ASSERT_GE(module, HINSTANCE_ERROR);
    Find(libMain, "LIBMAIN");
    Find(initialize, "BRAXELINITIALIZEDLL");
    Find(freeDll, "BRAXELFREEDLL");
    Find(loadFile, "BRAXELLOADFILE");
    Find(frameHook, "DLLWNDHANDLE");
    Find(isTable, "ISBRAXELWINDOW");
    Find(isSheet, "ISBRAXELSHEETWINDOW");
    Find(dispose, "BRAXELDISPOSESPREADSHEET");
    Find(getCell, "BRAXELGETCELLRECORD");
    Find(getCellText, "BRAXELGETCELLASSTRING");
    Find(setNumeric, "BRAXELSETNUMERIC");
    Find(setString, "BRAXELSETSTRING");
    Find(clearCell, "BRAXELCLEARCELL");
    Find(setWidth, "BRAXELSETCOLUMNWIDTH");
    Find(setAlign, "BRAXELSETTEXTALIGN");
    Find(setFormat, "BRAXELSETNUMERICFORMAT");
    Find(tableSize, "BRAXELGETTABLESIZE");
    Find(scanSize, "SCANVMAX");
    Find(eachCell, "BRAXELDOEACHCELL");
    Find(selection, "BRAXELGETCURRENTSELECTION");
    Find(setChanged, "BRAXELSETDATACHANGED");
    Find(queryChanged, "BRAXELQUERYDATACHANGED");
    Find(setGraph, "BRAXELSETGRAPHWINDOW");
    Find(getGraph, "BRAXELGETGRAPHWINDOW");
    Find(tagManager, "BRAXELGETTAGMANPOINTER");
    Find(helpMenu, "BRAXELGETHELPMENU");
    Find(clean, "CLEANPAGE");
    Find(save, "BRAXELSAVESPREADSHEET");
    Find(faceToIndex, "FACENAMETOFACEINDEX");
    Find(indexToFace, "FACEINDEXTONAME");
    Find(makeRuns, "MAKEATTRIBLIST");
    ASSERT_EQ(libMain(module, 0, 0, nullptr), 1);
  }

  void TearDown() override {
    RemoveFrameHook();
    DestroyHostFrame();
    FreeLibrary(module);
    SetSettingsFolder(nullptr);
  }

  template <class F>
  void Find(F*& entry, const char* name) {
    entry = reinterpret_cast<F*>(GetProcAddress(module, name));
    ASSERT_NE(entry, nullptr) << name;
  }

  int Start() {
    HostParameterBlock block{};
    FillHostParameterBlock(&block, hostInstance);
    return initialize(&block);
  }

  HWND OpenTable() {
    const HWND table = loadFile(0, 0, 1);
    EXPECT_NE(table, 0);
    return table;
  }

  static int CountClasses(HINSTANCE instance) {
    int count = 0;
    for (const char* name : MODULE_CLASSES) {
      WNDCLASS info{};
      count += GetClassInfo(instance, name, &info) ? 1 : 0;
    }
    return count;
  }

  SystemCounts Counts() const {
    return SystemCounts{CountGdiObjectsForTests(), CountOpenDcsForTests(), GetGlobalBlockCount(),
                        GetLocalBlockCount(),      CountMenus(),           CountClasses(hostInstance)};
  }

  HostCellRecord Cell(HWND table, std::int16_t row, std::int16_t column) {
    HostCellRecord record{};
    EXPECT_EQ(getCell(table, row, column, &record), 1);
    return record;
  }

  TestFolder folder;
  HINSTANCE hostInstance = 0, module = 0;
  HWND frame = 0;
  decltype(&LIBMAIN) libMain = nullptr;
  decltype(&BRAXELINITIALIZEDLL) initialize = nullptr;
  decltype(&BRAXELFREEDLL) freeDll = nullptr;
  decltype(&BRAXELLOADFILE) loadFile = nullptr;
  decltype(&DLLWNDHANDLE) frameHook = nullptr;
  decltype(&ISBRAXELWINDOW) isTable = nullptr;
  decltype(&ISBRAXELSHEETWINDOW) isSheet = nullptr;
  decltype(&BRAXELDISPOSESPREADSHEET) dispose = nullptr;
  decltype(&BRAXELGETCELLRECORD) getCell = nullptr;
  decltype(&BRAXELGETCELLASSTRING) getCellText = nullptr;
  decltype(&BRAXELSETNUMERIC) setNumeric = nullptr;
  decltype(&BRAXELSETSTRING) setString = nullptr;
  decltype(&BRAXELCLEARCELL) clearCell = nullptr;
  decltype(&BRAXELSETCOLUMNWIDTH) setWidth = nullptr;
  decltype(&BRAXELSETTEXTALIGN) setAlign = nullptr;
  decltype(&BRAXELSETNUMERICFORMAT) setFormat = nullptr;
  decltype(&BRAXELGETTABLESIZE) tableSize = nullptr;
  decltype(&SCANVMAX) scanSize = nullptr;
  decltype(&BRAXELDOEACHCELL) eachCell = nullptr;
  decltype(&BRAXELGETCURRENTSELECTION) selection = nullptr;
  decltype(&BRAXELSETDATACHANGED) setChanged = nullptr;
  decltype(&BRAXELQUERYDATACHANGED) queryChanged = nullptr;
  decltype(&BRAXELSETGRAPHWINDOW) setGraph = nullptr;
  decltype(&BRAXELGETGRAPHWINDOW) getGraph = nullptr;
  decltype(&BRAXELGETTAGMANPOINTER) tagManager = nullptr;
  decltype(&BRAXELGETHELPMENU) helpMenu = nullptr;
  decltype(&CLEANPAGE) clean = nullptr;
  decltype(&BRAXELSAVESPREADSHEET) save = nullptr;
  decltype(&FACENAMETOFACEINDEX) faceToIndex = nullptr;
  decltype(&FACEINDEXTONAME) indexToFace = nullptr;
  decltype(&MAKEATTRIBLIST) makeRuns = nullptr;
};

// ---- Start-up and shut-down ---------------------------------------------------------------------

TEST_F(HostTest, StartUpMakesTheResourcesAndShutDownLeavesNothingBehind) {
  const SystemCounts before = Counts();
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(CountClasses(hostInstance), 4);
  EXPECT_NE(helpMenu(), 0);
  EXPECT_GT(CountGdiObjectsForTests(), before.gdiObjects);
  freeDll();
  EXPECT_EQ(Counts(), before);
  EXPECT_EQ(helpMenu(), 0);
  // A second life in the same process: every class was unregistered, "cellEditClass" too.
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  EXPECT_EQ(setNumeric(table, 1, 1, 2.5, 254, 0), 1);
  EXPECT_EQ(dispose(table), 0);
  freeDll();
  EXPECT_EQ(Counts(), before);
  EXPECT_EQ(CountLiveTagManagers(), 0);
  EXPECT_EQ(CheckUserState(), nullptr);
  EXPECT_EQ(CheckMdiState(), nullptr);
  EXPECT_EQ(CheckHostState(), nullptr);
}

TEST_F(HostTest, StartWithoutItsHeapSaysSoAndLeavesNothing) {
  const SystemCounts before = Counts();
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(Start(), 0);
  SetGlobalFailureCountdown(0);
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, "Memory Allocation Error");
  EXPECT_EQ(GetMessageBoxRecords()[0].owner, 0);
  EXPECT_EQ(Counts(), before);
  EXPECT_EQ(Start(), 1);  // and the module starts once memory is there
  freeDll();
}

TEST_F(HostTest, StartWithoutItsStringsSaysInternalError) {
  const SystemCounts before = Counts();
  ASSERT_TRUE(LoadSuiteScript(folder.Write("few.qrc", "string 4000 \"Sheet\"\n").c_str()));
  EXPECT_EQ(Start(), 0);
  ASSERT_EQ(GetMessageBoxRecords().size(), 1u);
  EXPECT_EQ(GetMessageBoxRecords()[0].text, "Internal Error: Desktop");
  EXPECT_EQ(Counts(), before);
  ASSERT_TRUE(LoadSuiteScript(QMX_RESOURCE_SCRIPT));
  EXPECT_EQ(Start(), 1);
  freeDll();
  EXPECT_EQ(Counts(), before);
}

TEST_F(HostTest, StartWithATakenClassFailsQuietlyAndRegistersNoneOfItsOwn) {
  WNDCLASS taken{};
  taken.lpfnWndProc = DefWindowProc;
  taken.hInstance = hostInstance;
  taken.lpszClassName = "cellEditClass";
  ASSERT_NE(RegisterClass(&taken), 0);
  const SystemCounts before = Counts();
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(GetMessageBoxRecords().empty());
  EXPECT_EQ(Counts(), before);  // the other three were registered and went again
  UnregisterClass("cellEditClass", hostInstance);
  EXPECT_EQ(Start(), 1);
  freeDll();
}

// Every allocation of start-up failing in turn: each start either succeeds or fails leaving
// nothing, and the font caches' failure beeps without a box.
TEST_F(HostTest, EveryLocalAllocationFailureOfStartUpLeavesNothing) {
  const SystemCounts before = Counts();
  bool beeped = false;
  for (int n = 1; n < 60; ++n) {
    SetLocalFailureCountdown(n);
    const std::size_t boxes = GetMessageBoxRecords().size();
    const std::size_t beeps = GetMessageBeepRecords().size();
    const int started = Start();
    SetLocalFailureCountdown(0);
    if (started == 1) freeDll();
    EXPECT_EQ(Counts(), before) << n;
    if (started == 0 && GetMessageBoxRecords().size() == boxes && GetMessageBeepRecords().size() > beeps) beeped = true;
  }
  EXPECT_TRUE(beeped) << "the font caches' failure (a beep, no box) was never reached";
}

TEST_F(HostTest, EveryGlobalAllocationFailureOfStartUpLeavesNothing) {
  const SystemCounts before = Counts();
  for (int n = 1; n < 40; ++n) {
    SetGlobalFailureCountdown(n);
    const int started = Start();
    SetGlobalFailureCountdown(0);
    if (started == 1) freeDll();
    EXPECT_EQ(Counts(), before) << n;
  }
}

// ---- Table windows -----------------------------------------------------------------------------

TEST_F(HostTest, ATableWindowIsAnMdiChildWithItsRecordTagManagerAndMenu) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  EXPECT_EQ(isTable(table), 1);
  EXPECT_EQ(isTable(frame), 0);
  EXPECT_EQ(isTable(0), 0);
  EXPECT_EQ(GetParent(table), GetHostMdiClient());
  EXPECT_TRUE(IsWindowVisible(table));
  EXPECT_EQ(GetNewMdiWindowCount(), 1);
  // Activation handed the menu and the hook to the host.
  ASSERT_GE(GetActivationCount(), 1);
  const HostActivation activation = GetActivation(GetActivationCount() - 1);
  EXPECT_EQ(activation.tableWindow, table);
  EXPECT_TRUE(IsMenu(activation.menu));
  EXPECT_EQ(activation.windowMenu, GetSubMenu(activation.menu, 5));
  EXPECT_NE(activation.accelerators, 0);
  EXPECT_EQ(activation.moduleInstance, module);
  EXPECT_EQ(GetInstalledFrameHook(), frameHook);
  EXPECT_EQ(GetMenu(frame), activation.menu);
  // Its tag manager is the host's, made for it.
  EXPECT_EQ(GetTagManagerWindow(tagManager(table)), table);
  // Its children: the sheet window, the control strip, the two scroll bars and the tag bar.
  int sheets = 0, strips = 0, bars = 0, tagBars = 0;
  for (HWND child = GetWindow(table, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    const int kind = isSheet(child);
    char name[32] = "";
    GetClassName(child, name, sizeof name);
    const bool tagBar = lstrcmpi(name, "taggbar_class") == 0;
    EXPECT_TRUE(kind == 2600 || kind == 2602 || lstrcmpi(name, "scrollbar") == 0 || tagBar) << name;
    tagBars += tagBar ? 1 : 0;
    sheets += kind == 2600 ? 1 : 0;
    strips += kind == 2602 ? 1 : 0;
    bars += lstrcmpi(name, "scrollbar") == 0 ? 1 : 0;
  }
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(strips, 1);
  EXPECT_EQ(bars, 2);
  EXPECT_EQ(tagBars, 1);
  EXPECT_EQ(isSheet(table), 0);
  // An invisible second one: numbered on, activated in its turn.
  const HWND second = loadFile(0, 0, 0);
  ASSERT_NE(second, 0);
  EXPECT_FALSE(IsWindowVisible(second));
  EXPECT_EQ(GetActivation(GetActivationCount() - 1).tableWindow, second);
  EXPECT_NE(tagManager(second), tagManager(table));
  EXPECT_EQ(CountLiveTagManagers(), 2);
  // Closing: the tag manager goes, the other table becomes active, the last one takes the menu back.
  EXPECT_EQ(dispose(second), 0);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(CountLiveTagManagers(), 1);
  EXPECT_EQ(GetActivation(GetActivationCount() - 1).tableWindow, table);
  EXPECT_EQ(dispose(table), 0);
  EXPECT_EQ(GetActivation(GetActivationCount() - 1).tableWindow, 0);
  EXPECT_EQ(GetInstalledFrameHook(), frameHook);  // it may still answer the frame
  EXPECT_EQ(GetMenu(frame), 0);
  EXPECT_EQ(CountLiveTagManagers(), 0);
  EXPECT_EQ(dispose(table), 0);  // no longer a table window
  freeDll();
  EXPECT_EQ(CheckHostState(), nullptr);
  EXPECT_EQ(CheckMdiState(), nullptr);
}

TEST_F(HostTest, AtMostTwelveTablesAreOpenAndTheirNumbersComeBack) {
  ASSERT_EQ(Start(), 1);
  std::vector<HWND> open;
  for (int i = 0; i < 12; ++i) open.push_back(OpenTable());
  EXPECT_EQ(loadFile(0, 0, 1), 0);
  EXPECT_EQ(CountLiveTagManagers(), 12);  // the refused one's went with it
  dispose(open[3]);
  const HWND again = OpenTable();
  EXPECT_NE(again, 0);
  for (HWND w : open) dispose(w);
  dispose(again);
  EXPECT_EQ(CountLiveTagManagers(), 0);
  freeDll();
}

// ---- Cells through the host cell record ----------------------------------------------------------

TEST_F(HostTest, CellsSetThroughTheExportsReadBack) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  EXPECT_EQ(setNumeric(table, 2, 3, 1234.5, 254, 0), 1);
  EXPECT_EQ(setString(table, 1, 1, "Sales", 0, 1), 1);
  std::string longText(300, 'x');
  EXPECT_EQ(setString(table, 5, 2, longText.c_str(), 0, 0), 1);

  HostCellRecord number = Cell(table, 2, 3);
  EXPECT_EQ(number.type, HOSTCELL_NUMBER);
  EXPECT_EQ(number.marks[0], 255);
  EXPECT_EQ(number.marks[1], 255);
  EXPECT_EQ(number.value.number, 1234.5);
  HostCellRecord text = Cell(table, 1, 1);
  ASSERT_EQ(text.type, HOSTCELL_TEXT);
  EXPECT_STREQ(text.value.text, "Sales");
  EXPECT_EQ(std::strlen(Cell(table, 5, 2).value.text), 249u);
  EXPECT_EQ(Cell(table, 9, 9).type, HOSTCELL_EMPTY);

  char shown[64];
  EXPECT_EQ(getCellText(table, 2, 3, -1, shown, sizeof shown), 1);
  EXPECT_STREQ(shown, "1234.5");
  EXPECT_EQ(getCellText(table, 9, 9, -1, shown, sizeof shown), 1);
  EXPECT_STREQ(shown, "");

  EXPECT_EQ(clearCell(table, 2, 3), 1);
  EXPECT_EQ(Cell(table, 2, 3).type, HOSTCELL_EMPTY);
  EXPECT_EQ(clearCell(table, 0, 3), 1);    // outside: nothing, but 1
  EXPECT_EQ(clearCell(table, 3, 257), 1);
  dispose(table);
  freeDll();
}

TEST_F(HostTest, EveryCellExportRefusesBadArguments) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  HostCellRecord record{};
  record.type = 77;
  const HWND notTables[] = {0, frame, GetHostMdiClient(), static_cast<HWND>(0xFEEE)};
  for (HWND bad : notTables) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(getCell(bad, 1, 1, &record), 0);
    EXPECT_EQ(record.type, 77);  // untouched
    EXPECT_EQ(setNumeric(bad, 1, 1, 1.0, 254, 0), 0);
    EXPECT_EQ(setString(bad, 1, 1, "x", 0, 0), 0);
    EXPECT_EQ(clearCell(bad, 1, 1), 0);
    EXPECT_EQ(setWidth(bad, 1, 10), 0);
    EXPECT_EQ(setChanged(bad, 1), 0);
    EXPECT_EQ(queryChanged(bad), 0);
    EXPECT_EQ(getGraph(bad), 0u);
    EXPECT_EQ(tagManager(bad), nullptr);
    EXPECT_EQ(clean(bad), 0);
  }
  EXPECT_EQ(getCell(table, 1, 1, nullptr), 0);
  EXPECT_EQ(setString(table, 1, 1, nullptr, 0, 0), 0);
  const std::int16_t outside[][2] = {{0, 1}, {1, 0}, {16385, 1}, {1, 257}, {-5, -5}};
  for (const auto& cell : outside) {
    EXPECT_EQ(setNumeric(table, cell[0], cell[1], 1.0, 254, 0), 0);
    EXPECT_EQ(setString(table, cell[0], cell[1], "x", 0, 0), 0);
    EXPECT_EQ(Cell(table, cell[0], cell[1]).type, HOSTCELL_EMPTY);
  }
  EXPECT_EQ(setWidth(table, 0, 10), 0);
  EXPECT_EQ(setWidth(table, 257, 10), 0);
  std::int16_t rows = 0, columns = 0;
  EXPECT_EQ(tableSize(table, nullptr, &columns), 0);
  EXPECT_EQ(scanSize(table, &rows, nullptr), 0);
  EXPECT_EQ(selection(table, nullptr), 0);
  EXPECT_EQ(setAlign(table, 1, nullptr, SEL_CELLS), 0);
  eachCell(table, 1, 1, 10, 10, nullptr);
  EXPECT_EQ(scanSize(table, &rows, &columns), 1);
  EXPECT_EQ(rows, 0);  // nothing was stored
  dispose(table);
  freeDll();
}

TEST_F(HostTest, AnExhaustedHeapEndsAStoreWithFailureAndTheTableStaysUsable) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  int failures = 0;
  for (int n = 1; n <= 6; ++n) {
    SetGlobalFailureCountdown(n);
    const int stored = setNumeric(table, static_cast<std::int16_t>(300 * n), 7, n, 254, 0);
    SetGlobalFailureCountdown(0);
    failures += stored == 0 ? 1 : 0;
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(setNumeric(table, 1, 1, 42.0, 254, 0), 1);
  EXPECT_EQ(Cell(table, 1, 1).value.number, 42.0);
  dispose(table);
  freeDll();
}

TEST_F(HostTest, ColumnWidthsInCharacters) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  const std::int16_t widths[] = {10, 100, -3, 4096, 8192, 32767};
  for (std::int16_t characters : widths) EXPECT_EQ(setWidth(table, 2, characters), 1) << characters;
  std::int16_t rows = 0, columns = 0;
  EXPECT_EQ(tableSize(table, &rows, &columns), 1);
  EXPECT_EQ(columns, 2);  // the column record of B counts; the scan does not
  EXPECT_EQ(scanSize(table, &rows, &columns), 1);
  EXPECT_EQ(columns, 0);
  dispose(table);
  freeDll();
}

// ---- Used area, walk and selection ---------------------------------------------------------------

struct Visit {
  std::int16_t row, column;
  BYTE type;
  std::string text;
  double number;
};
std::vector<Visit> visits;
HWND walkedTable = 0;
decltype(&BRAXELGETCELLRECORD) nestedGetCell = nullptr;
decltype(&BRAXELSETSTRING) nestedSetString = nullptr;

void RecordVisit(std::int16_t row, std::int16_t column, HostCellRecord* record) {
  Visit visit{row, column, record->type, "", 0};
  // The callback calls back into the module: another record, and a store into the walked range.
  HostCellRecord other{};
  nestedGetCell(walkedTable, 1, 1, &other);
  if (row == 1 && column == 1) nestedSetString(walkedTable, 4, 4, "added", 0, 0);
  if (record->type == HOSTCELL_TEXT) visit.text = record->value.text;
  if (record->type == HOSTCELL_NUMBER) visit.number = record->value.number;
  visits.push_back(visit);
}

TEST_F(HostTest, UsedAreaAndTheWalkThatMayCallTheModule) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  std::int16_t rows = 0, columns = 0;
  EXPECT_EQ(tableSize(table, &rows, &columns), 1);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(scanSize(table, &rows, &columns), 1);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(columns, 0);

  setString(table, 1, 1, "a", 0, 0);
  setNumeric(table, 1, 3, 3.0, 254, 0);
  setNumeric(table, 7, 2, 7.0, 254, 0);
  EXPECT_EQ(scanSize(table, &rows, &columns), 1);
  EXPECT_EQ(rows, 7);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(tableSize(table, &rows, &columns), 1);
  EXPECT_EQ(rows, 7);
  EXPECT_EQ(columns, 3);

  visits.clear();
  walkedTable = table;
  nestedGetCell = getCell;
  nestedSetString = setString;
  eachCell(table, 1, 1, 10, 10, RecordVisit);
  ASSERT_EQ(visits.size(), 3u);  // the cell added during the walk is not visited
  EXPECT_EQ(visits[0].row, 1);
  EXPECT_EQ(visits[0].column, 1);
  EXPECT_EQ(visits[0].text, "a");  // its own record, not overwritten by the nested call
  EXPECT_EQ(visits[1].column, 3);
  EXPECT_EQ(visits[1].number, 3.0);
  EXPECT_EQ(visits[2].row, 7);
  EXPECT_EQ(Cell(table, 4, 4).type, HOSTCELL_TEXT);

  visits.clear();
  eachCell(table, 2, 1, 10, 2, RecordVisit);  // a part of the table
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].row, 7);
  dispose(table);
  freeDll();
}

TEST_F(HostTest, SelectionOfANewTableAndRangeAttributes) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  CellRange range{};
  EXPECT_EQ(selection(table, &range), 1);  // A1, a cell range: the result is its right
  EXPECT_EQ(range.left, 1);
  EXPECT_EQ(range.top, 1);
  EXPECT_EQ(range.right, 1);
  EXPECT_EQ(range.bottom, 1);

  setNumeric(table, 1, 1, 1.0, 254, 0);
  setNumeric(table, 2, 2, 2.0, 254, 0);
  const CellRange cells{1, 1, 300, 300};  // limited to the used area
  EXPECT_EQ(setFormat(table, 10, &cells, SEL_CELLS), 1);
  char shown[32];
  getCellText(table, 2, 2, -1, shown, sizeof shown);
  EXPECT_STRNE(shown, "2");
  // An object selection applies nothing and answers 0; kind 5 is the whole table.
  EXPECT_EQ(setAlign(table, 2, &cells, 6), 0);
  EXPECT_EQ(setAlign(table, 2, &cells, 5), 1);
  dispose(table);
  freeDll();
}

int visitedCells = 0;
void CountVisit(std::int16_t, std::int16_t, HostCellRecord*) { ++visitedCells; }

// Whole rows, columns and the table change their own format: no cell is made one by one, and the
// cells they hold show the change.
TEST_F(HostTest, RowsColumnsAndTheTableTakeTheHostsFormats) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  setNumeric(table, 1, 1, 0.25, 254, 0);
  setNumeric(table, 3, 3, 0.5, 254, 0);
  char shown[32];
  struct Case {
    std::int16_t kind;
    CellRange range;
    std::int16_t formatId;
    const char* a1;
    const char* c3;
    int cells;
  };
  // Formats 24 "0%", 25 "0.00%" and 1 "0.00". The columns (limited to the used column C) make the
  // cells where C meets the formatted rows 1 and 2, which keep the rows' format.
  const Case cases[] = {
      {SEL_ROWS, {1, 1, 256, 2}, 24, "25%", "0.5", 2},
      {SEL_COLUMNS, {3, 1, 5, 16384}, 25, "25%", "50.00%", 4},
      {5, {0, 0, 0, 0}, 1, "0.25", "0.50", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(setFormat(table, c.formatId, &c.range, c.kind), 1);
    visitedCells = 0;
    eachCell(table, 1, 1, 16384, 256, CountVisit);
    EXPECT_EQ(visitedCells, c.cells) << "no cell was made one by one";
    getCellText(table, 1, 1, -1, shown, sizeof shown);
    EXPECT_STREQ(shown, c.a1);
    getCellText(table, 3, 3, -1, shown, sizeof shown);
    EXPECT_STREQ(shown, c.c3);
  }
  dispose(table);
  freeDll();
}

TEST_F(HostTest, TheHostsOwnValuesPerTable) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  EXPECT_EQ(queryChanged(table), 0);
  EXPECT_EQ(setChanged(table, 1), 1);
  EXPECT_EQ(queryChanged(table), 1);
  SetGraphInfoResult(77);
  EXPECT_EQ(setGraph(table, 0x12345), 77);
  EXPECT_EQ(getGraph(table), 0x12345u);
  ASSERT_EQ(GetGraphInfoCount(), 1);
  EXPECT_EQ(GetGraphInfoCall(0).tagManager, tagManager(table));
  EXPECT_EQ(GetGraphInfoCall(0).value, 0x12345);
  EXPECT_EQ(clean(table), 1);
  EXPECT_EQ(queryChanged(table), 0);
  // Saving: the table as a native stream in a new block, which begins with REC_STREAM_END
  // holding the stream's length.
  DWORD block = 0x55;
  WORD success = 0x55;
  EXPECT_EQ(save(frame, &block, &success, 0), 0);
  EXPECT_EQ(block, 0x55u);  // untouched for another window
  EXPECT_EQ(save(table, nullptr, &success, 0), 0);
  EXPECT_EQ(save(table, &block, &success, 0), 1);
  EXPECT_EQ(success, 1);
  ASSERT_NE(block, 0u);
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(static_cast<HGLOBAL>(block)));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 16);
  EXPECT_EQ(static_cast<DWORD>(bytes[4] | bytes[5] << 8 | bytes[6] << 16), GlobalSize(static_cast<HGLOBAL>(block)));
  GlobalUnlock(static_cast<HGLOBAL>(block));
  GlobalFree(static_cast<HGLOBAL>(block));
  dispose(table);
  freeDll();
}

// ---- Font callbacks --------------------------------------------------------------------------------

TEST_F(HostTest, FaceIndexesOfTheCurrentTable) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  char name[28];
  EXPECT_EQ(indexToFace(0, name), 18);
  EXPECT_STREQ(name, "Arial");
  EXPECT_EQ(faceToIndex("Arial"), 0);
  EXPECT_EQ(faceToIndex("Courier New"), 1);
  EXPECT_EQ(faceToIndex("courier new"), 2);  // names compare with letter case
  EXPECT_EQ(faceToIndex("Courier New"), 1);
  indexToFace(1, name);
  EXPECT_STREQ(name, "Courier New");
  FontRun runs[3]{};
  EXPECT_EQ(makeRuns(runs, 3), runs);
  (void)table;
  dispose(table);
  freeDll();
}

TEST_F(HostTest, CleaningATableGivesItFreshFaces) {
  ASSERT_EQ(Start(), 1);
  const HWND table = OpenTable();
  EXPECT_EQ(faceToIndex("Courier New"), 1);
  EXPECT_EQ(faceToIndex("Times New Roman"), 2);
  const int localBlocks = GetLocalBlockCount();
  EXPECT_EQ(clean(table), 1);
  EXPECT_EQ(GetLocalBlockCount(), localBlocks) << "the old face table and client went";
  EXPECT_EQ(faceToIndex("Times New Roman"), 1) << "the clean table holds the default face alone";
  char name[28];
  EXPECT_EQ(indexToFace(0, name), 18);
  EXPECT_STREQ(name, "Arial");
  dispose(table);
  freeDll();
}

// ---- The frame hook --------------------------------------------------------------------------------

// What the table windows receive of the frame's commands, by window, through a subclass.
struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Received&) const = default;
};
std::vector<Received> received;
std::vector<std::pair<HWND, WNDPROC>> tableProcedures;
LRESULT RecordingTableProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND || message == 1124 /* TWM_APPLY_ALIGNMENT */) {
    received.push_back({window, message, wParam, lParam});
  }
  for (const auto& [w, procedure] : tableProcedures) {
    if (w == window) return CallWindowProc(procedure, window, message, wParam, lParam);
  }
  return 0;
}
void RecordTable(HWND window) { tableProcedures.emplace_back(window, SetWindowProc(window, RecordingTableProc)); }

TEST_F(HostTest, TheFrameHookAnswersItsMessageTable) {
  ASSERT_EQ(Start(), 1);
  const HWND other = OpenTable();
  const HWND table = OpenTable();  // the active one
  received.clear();
  tableProcedures.clear();
  RecordTable(other);
  RecordTable(table);
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
  };
  const Case cases[] = {
      {WM_MOVE, 0, 0, 1},
      {WM_CLOSE, 0, 0, 0},             // no preview open
      {WM_SYSCOLORCHANGE, 0, 0, 0},
      {WM_INITMENUPOPUP, 0, 0, 1},
      {WM_TIMER, 11, 0, 1},
      {0x0600, 0, 0, 0},               // not the module's
      {1128, 0, 0, 0},                 // formatting strip hidden
      {1129, 0, 0, 1},                 // command strip hidden: 1
      {1126, 1, 0, 1},
      {1280, 0, 0, 1},
      {1282, 2137, 0, 1031},
      {1282, 4011, 0, 2142},
      {1282, 4003, 0, 4003},
      {WM_COMMAND, 1009, 0, 1},        // re-sent to the table
      {WM_COMMAND, 1001, 0, 1},        // open
      {WM_COMMAND, 1067, 0, 1},        // page breaks without a printer
      {WM_COMMAND, 4005, 0, 1},
      {WM_COMMAND, 4001, 0, 0},
      {WM_COMMAND, 9999, 0, 0},        // not the module's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frameHook(frame, c.message, c.wParam, c.lParam), c.result) << c.message << " " << c.wParam;
  }
  // The re-sent command reached the active table alone, as a command with lParam 0, and so did
  // the left-alignment button (4005) as the strip's message.
  EXPECT_EQ(received, (std::vector<Received>{{table, WM_COMMAND, 1009, 0}, {table, 1124, 0, 0x90}}));
  // Another table made active receives the next ones: a command, an alignment button as the
  // strip's message (horizontal 2, with the general vertical and wrap bits).
  SendMessage(GetHostMdiClient(), WM_MDIACTIVATE, other, 0);
  received.clear();
  EXPECT_EQ(frameHook(frame, WM_COMMAND, 1009, 0), 1);
  EXPECT_EQ(frameHook(frame, WM_COMMAND, 4007, 0), 1);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (Received{other, WM_COMMAND, 1009, 0}));
  EXPECT_EQ(received[1].window, other);
  EXPECT_EQ(received[1].message, 1124u);
  SendMessage(GetHostMdiClient(), WM_MDIACTIVATE, table, 0);
  // Tool-bar help: lParam 0 shows "Ready" whatever the command.
  EXPECT_EQ(frameHook(frame, 1279, 4002, 0), 1);
  EXPECT_STREQ(GetStatusBarText(), "Ready");
  // Menu help of a closed menu: "Ready", 1; of a separator: empty, 0.
  SETTEXTTOSTATBAR("x");
  EXPECT_EQ(frameHook(frame, WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0)), 1);
  EXPECT_STREQ(GetStatusBarText(), "Ready");
  EXPECT_EQ(frameHook(frame, WM_MENUSELECT, 0, MAKELONG(MF_SEPARATOR, 1)), 0);
  EXPECT_STREQ(GetStatusBarText(), "");
  // A popup of the menu bar: 100 + its position.
  const HMENU bar = GetMenu(frame);
  ASSERT_NE(bar, 0);
  EXPECT_EQ(frameHook(frame, WM_MENUSELECT, GetSubMenu(bar, 1), MAKELONG(MF_POPUP, bar)), 1);
  char expected[100];
  LoadSuiteString(101, expected, sizeof expected);
  EXPECT_STREQ(GetStatusBarText(), expected);
  // The text of a command without its accelerator marks.
  char text[256];
  const LRESULT length = frameHook(frame, 20483, 1009, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(length, static_cast<LRESULT>(std::strlen(text)));
  EXPECT_EQ(std::strchr(text, '&'), nullptr);
  EXPECT_EQ(std::strchr(text, '\t'), nullptr);
  // The application's activation.
  EXPECT_EQ(frameHook(frame, WM_ACTIVATEAPP, 0, 0), 1);
  EXPECT_EQ(frameHook(frame, WM_ACTIVATEAPP, 1, 0), 1);
  // The host's frame offers its messages to the installed hook.
  SendMessage(frame, WM_COMMAND, 1009, 0);
  EXPECT_EQ(GetLastFrameHookResult(), 1);
  dispose(table);
  dispose(other);
  // No table: the command text answers 0.
  EXPECT_EQ(frameHook(frame, 20483, 1009, reinterpret_cast<LPARAM>(text)), 0);
  EXPECT_EQ(frameHook(frame, WM_INITMENU, 0, 0), 0);
  // A printer appears: the hook makes its context (and posts the settings change to the frame);
  // shut-down deletes it with the display's.
  const int dcs = CountOpenDcsForTests();
  WriteProfileString("windows", "device", "Printer,PSCRIPT,LPT1:");
  EXPECT_EQ(frameHook(frame, 1127, 0, 0), 1);
  EXPECT_EQ(CountOpenDcsForTests(), dcs + 1);
  EXPECT_EQ(frameHook(frame, 1127, 0, 0), 1);  // the old printer context goes
  EXPECT_EQ(CountOpenDcsForTests(), dcs + 1);
  EXPECT_EQ(frameHook(frame, WM_COMMAND, 1067, 0), 1);  // page breaks, now with a printer
  freeDll();
  EXPECT_EQ(CountOpenDcsForTests(), dcs - 1);  // the display's went too
}

}  // namespace
