// The table window's load and save messages and the host's entries over them: a table saved by
// BRAXELSAVESPREADSHEET into a block comes back through BRAXELLOADSPREADSHEET into another table,
// and a table file opened by name through OpenFileInTable.
#include <gtest/gtest.h>

#include "exchange/files/tablefile.h"
#include "exchange/files/tests/describe_table.h"
#include "exchange/files/tests/files_fixture.h"
#include "module/hostif.h"

namespace {

using MessagesTest = FilesTest;

TEST_F(MessagesTest, TheHostSavesAndLoadsThroughTheTableWindow) {
  const double d = 42;
  ASSERT_EQ(SetCellValue(3, 7, VALUE_NUMBER, &d), 1);
  ASSERT_EQ(SetCellValue(4, 7, VALUE_TEXT, "answer"), 1);
  const std::string before = DescribeTable();
  DWORD block = 0;
  WORD success = 0;
  ASSERT_EQ(BRAXELSAVESPREADSHEET(window, &block, &success, 1), 1);
  ASSERT_EQ(success, 1);
  ASSERT_NE(block, 0u);
  const HWND other = BRAXELLOADFILE(0, 0, 1);
  ASSERT_NE(other, 0);
  EXPECT_EQ(BRAXELLOADSPREADSHEET(other, 0, 0, static_cast<HGLOBAL>(block)), 1);
  SelectTable(other);
  EXPECT_EQ(DescribeTable(), before);
  GlobalFree(static_cast<HGLOBAL>(block));
  // A block that holds no table: the load fails and the table stays empty.
  const HGLOBAL junk = GlobalAlloc(GMEM_MOVEABLE, 10);
  EXPECT_EQ(BRAXELLOADSPREADSHEET(other, 0, 0, junk), 0);
  SelectTable(other);
  EXPECT_EQ(FindCell(3, 7, false), nullptr);
  GlobalFree(junk);
}

TEST_F(MessagesTest, ATableFileOpensByNameIntoTheActiveTable) {
  const double d = 5;
  ASSERT_EQ(SetCellValue(1, 1, VALUE_NUMBER, &d), 1);
  ASSERT_EQ(SaveTableFile(window, "C:\\Q1.TBL"), 1);
  const std::string before = DescribeTable();
  ASSERT_EQ(ResetTable(window), 1);
  tables.activeTableWindow = window;
  EXPECT_EQ(OpenFileInTable(frame, "c:\\q1", 1, -1), window);
  SelectTable(window);
  EXPECT_EQ(DescribeTable(), before);
  EXPECT_STREQ(Table()->filePath, "C:\\Q1.TBL");
  EXPECT_EQ(OpenFileInTable(frame, "C:\\MISSING.TBL", 1, -1), 0);
}

}  // namespace
