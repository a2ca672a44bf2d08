// Writes the seed corpus of the record reader's fuzz target (fuzz/corpus/table_records_fuzz/)
// from streams of our own writer: run by hand with QMX_SEED_DIR set and
// --gtest_also_run_disabled_tests --gtest_filter=*SeedCorpus*.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/rowcol.h"
#include "exchange/files/tablefile.h"
#include "exchange/files/writer.h"
#include "exchange/files/tests/files_fixture.h"
#include "formula/compiler.h"
#include "formula/recalc.h"

namespace {

using SeedsTest = FilesTest;

// Stores the bytes unchanged under the given name; binary mode keeps newline bytes from being
// translated. It returns void because ASSERT needs that, and a missing directory variable ends
// only this call, marking the test as failed.
void WriteSeed(const std::string& name, const std::string& bytes) {
  const char* dir = std::getenv("QMX_SEED_DIR");
  ASSERT_NE(dir, nullptr);
  std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << bytes;
}

// Takes the first seed before any cell is set, then fills one small table that the other seeds
// share.
TEST_F(SeedsTest, DISABLED_WritesTheSeedCorpus) {
  DWORD size = 0;
  HGLOBAL block = 0;
  ASSERT_EQ(SaveTableToMemory(window, &size, &block, true), 1);
  WriteSeed("empty_memory", BlockBytes(block));
  GlobalFree(block);
  for (int i = 1; i <= 12; ++i) {
    const double d = i / 3.0;
    // The column cycles through 2, 3, 4, 1 as the row grows, which leaves cell (2, 2) free for the
    // text below.
    ASSERT_EQ(SetCellValue(static_cast<std::int16_t>(i % 4 + 1), static_cast<std::int16_t>(i), VALUE_NUMBER, &d), 1);
  }
  ASSERT_EQ(SetCellValue(2, 2, VALUE_TEXT, "text"), 1);
  std::uint8_t record[MAX_FORMULA_RECORD];
  ASSERT_EQ(CompileFormulaCode("SUM(A1:B5)+$C$3", record, MAX_FORMULA_RECORD), CE_NONE);
  ASSERT_EQ(SetCellValue(5, 5, VALUE_FORMULA, record), 1);
  ASSERT_EQ(CompileFormulaCode("IF(A1>0,\"yes\",\"no\")", record, MAX_FORMULA_RECORD), CE_NONE);
  ASSERT_EQ(SetCellValue(6, 6, VALUE_FORMULA, record), 1);
  // Cell (1, 1) got no value above, so the seeds also hold a cell with a format alone.
  ASSERT_EQ(SetCellNumberFormat(1, 1, 5), 1);
  ASSERT_NE(SetRowHeight(3, 500), 0);
  ASSERT_EQ(SetColumnWidth(2, 2000), 1);
  // Recalculates before saving, so the formulas have their results when the streams are written.
  RecalcTable();
  ASSERT_EQ(SaveTableToMemory(window, &size, &block, true), 1);
  WriteSeed("cells_memory", BlockBytes(block));
  GlobalFree(block);
  ASSERT_EQ(SaveTableFile(window, "C:\\CELLS.TBL"), 1);
  WriteSeed("cells_file", Bytes("CELLS.TBL"));
  ASSERT_EQ(SaveStyleFile("C:\\STYLES.TBS"), 1);
  WriteSeed("style_file", Bytes("STYLES.TBS"));
  // Covers columns and rows 1 to 6, just enough to take in both formulas.
  const CellRange range{1, 1, 6, 6};
  DWORD end = 0;
  block = WriteRangeSnapshot(0, &range, SEL_CELLS, 0, &end);
  ASSERT_NE(block, 0);
  WriteSeed("snapshot", BlockBytes(block));
  GlobalFree(block);
  StreamScope scope;
  // Opening, writing and closing all happen inside Run, whose result of 0 is required before the
  // block is used.
  ASSERT_EQ(scope.Run([&] {
    scope.Open(0, STREAM_WRITE | STREAM_MEMORY);
    WriteValueTable(&range, SEL_CELLS);
    block = scope.Close();
  }), 0);
  WriteSeed("value_table", BlockBytes(block));
  GlobalFree(block);
}

}  // namespace
