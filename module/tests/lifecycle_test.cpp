// Opening a file into the active table: the name's forms, the native test, and every failure
// reported as one (no active table, a name too long for its buffer, a reset or a load that failed).
#include "core/lifecycle.h"
#include "module/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cells.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "module/testreset.h"
#include "platform/windows.h"
#include "core/pagesetup.h"

namespace {

struct LoadCall {
  UINT message;
  WPARAM wParam;
  std::string path;
};
std::vector<LoadCall> loads;
LRESULT loadResult = 1;

LRESULT LoadingTableProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TWM_LOAD_NATIVE || message == TWM_LOAD_CONVERTED) {
    loads.push_back({message, wParam, reinterpret_cast<const char*>(lParam)});
    return loadResult;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

class OpenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleForTests();
    SetQuietMode(1);
    loads.clear();
    loadResult = 1;
    ASSERT_EQ(CreateDefaultHeap(), 1);
    WNDCLASS info{};
    info.lpfnWndProc = LoadingTableProc;
    info.cbWndExtra = TABLE_WINDOW_EXTRA;
    info.hInstance = 1;
    info.lpszClassName = "loadingTable";
    ASSERT_NE(RegisterClass(&info), 0);
    window = CreateWindow("loadingTable", "", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, 1, nullptr);
    TableRecord* table = AllocTableRecord();
    SetWindowPtr(window, TWL_RECORD, table);
    table->tableWindow = window;
    SetWindowWord(window, TWW_TABLE_NUMBER, AcquireTableNumber());
    table->pageSetup = pageSetups.defaultPageSetup;
    tables.currentTable = table;
    tables.currentTableWindow = window;
    ASSERT_EQ(ResetTableView(), 1);
    tables.activeTableWindow = window;
  }
  void TearDown() override {
    SetGlobalFailureCountdown(0);
    SelectTable(window);
    DestroyCellStore();
    FreeTableRecord(tables.currentTable);
    ResetModuleForTests();
  }
  HWND window = 0;
};

TEST_F(OpenFileTest, NativeNamesAreUpperCasedAndGetTheirExtension) {
  struct Case {
    const char* path;
    const char* sent;
  };
  const Case cases[] = {
      {"c:\\data\\q1", "C:\\DATA\\Q1.TBL"},
      {"q2.tbl", "Q2.TBL"},
      {"old.tb1.bak", "OLD.TB1.BAK"},  // ".TB1" anywhere counts as native
  };
  for (const Case& c : cases) {
    loads.clear();
    EXPECT_EQ(OpenFileInTable(0, c.path, 1, -1), window) << c.path;
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].message, TWM_LOAD_NATIVE);
    EXPECT_EQ(loads[0].wParam, 0);
    EXPECT_EQ(loads[0].path, c.sent);
  }
}

TEST_F(OpenFileTest, FailuresAreReportedAsFailures) {
  // A load that fails: 0, not the window.
  loadResult = 0;
  EXPECT_EQ(OpenFileInTable(0, "q1.tbl", 1, -1), 0);
  loadResult = 1;
  // A file no converter takes (no converter is loaded): nothing sent.
  loads.clear();
  EXPECT_EQ(OpenFileInTable(0, "report.wk1", 1, 0), 0);
  EXPECT_TRUE(loads.empty());
  // A name that does not fit the 100-byte buffer (with ".TBL") is refused, not cut.
  const std::string fits(95, 'A');
  EXPECT_EQ(OpenFileInTable(0, fits.c_str(), 1, -1), window);
  EXPECT_EQ(loads.back().path, fits + ".TBL");
  loads.clear();
  EXPECT_EQ(OpenFileInTable(0, std::string(96, 'A').c_str(), 1, -1), 0);
  EXPECT_EQ(OpenFileInTable(0, (std::string(100, 'A') + ".TBL").c_str(), 1, -1), 0);
  EXPECT_TRUE(loads.empty());
  // A reset that cannot make the new store.
  SetGlobalFailureCountdown(1);
  const HWND result = OpenFileInTable(0, "q1.tbl", 1, -1);
  SetGlobalFailureCountdown(0);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(loads.empty());
  // No active table window: nothing is loaded.
  tables.activeTableWindow = 0;
  EXPECT_EQ(OpenFileInTable(0, "q1.tbl", 1, -1), 0);
  EXPECT_TRUE(loads.empty());
}

}  // namespace
