// Table files: the exact bytes of an empty table and of cell records, the round trip of random
// tables through every medium, the backup of a file save and its failures.
#include "exchange/files/tablefile.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/recordcodes.h"
#include "core/rowcol.h"
#include "exchange/files/reader.h"
#include "exchange/files/writer.h"
#include "exchange/files/tests/files_fixture.h"

namespace {

struct Record {
  WORD code;
  std::string payload;
};

std::vector<Record> Records(const std::string& bytes) {
  std::vector<Record> records;
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const auto* p = reinterpret_cast<const BYTE*>(bytes.data() + at);
    const WORD code = ReadLE16(p);
    const WORD length = ReadLE16(p + 2);
    records.push_back({code, bytes.substr(at + 4, length)});
    at += 4u + length;
  }
  EXPECT_EQ(at, bytes.size());
  return records;
}

using TableFileTest = FilesTest;

TEST_F(TableFileTest, EmptyTableFileHasTheHeaderSettingsLinksFontsFormatsAndEof) {
  ASSERT_EQ(SaveTableFile(window, Dos("EMPTY.TBL").c_str()), 1);
  const std::string bytes = Bytes("EMPTY.TBL");
  const std::vector<Record> records = Records(bytes);
  ASSERT_GE(records.size(), 10u);
  // REC_BOF 0x5045, version 0x0501, 1.
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x01\x00\x06\x00\x45\x50\x01\x05\x01\x00", 10));
  // REC_RANGE {1, 1, 1, 1} kind 5.
  EXPECT_EQ(records[1].code, REC_RANGE);
  EXPECT_EQ(records[1].payload, std::string("\x01\x00\x01\x00\x01\x00\x01\x00\x05\x00", 10));
  std::vector<WORD> codes;
  for (const Record& r : records) codes.push_back(r.code);
  // Settings, the window, breaks, header, footer; the link block with its empty server table
  // (n = 2, two zero entries); the default face; the formats; EOF.
  const std::vector<WORD> head = {REC_BOF, REC_RANGE, REC_TABLE_OPTIONS, REC_PRINT_OPTIONS, REC_WINDOW,
                                  REC_COLUMN_BREAKS, REC_ROW_BREAKS, REC_HEADER, REC_FOOTER, REC_LINK_BLOCK};
  ASSERT_TRUE(std::equal(head.begin(), head.end(), codes.begin()));
  EXPECT_EQ(records[9].payload, std::string("\x0e\x00\x00\x00", 4));  // 4 + 10 bytes of link table
  EXPECT_EQ(records[10].code, REC_LINK_TABLE);
  EXPECT_EQ(records[10].payload, std::string("\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00", 10));
  EXPECT_EQ(records[11].code, REC_LINK_END);
  EXPECT_EQ(records[12].code, REC_FONT_COUNT);
  EXPECT_EQ(records[12].payload, std::string("\x01\x00", 2));
  EXPECT_EQ(records[13].code, REC_FONT);
  EXPECT_EQ(records[14].code, REC_NUMBER_FORMATS);
  EXPECT_EQ(records.back().code, REC_EOF);
  EXPECT_EQ(records.back().payload, "");
  for (const Record& r : records) {
    EXPECT_NE(r.code, REC_CELL);
    EXPECT_NE(r.code, REC_STREAM_END);
  }
  // A memory stream starts with REC_STREAM_END holding its total length.
  DWORD size = 0;
  HGLOBAL block = 0;
  ASSERT_EQ(SaveTableToMemory(window, &size, &block, true), 1);
  const std::string memory = BlockBytes(block);
  GlobalFree(block);
  ASSERT_EQ(memory.size(), size);
  EXPECT_EQ(memory.substr(0, 4), std::string("\x10\x00\x04\x00", 4));
  EXPECT_EQ(ReadLE32(reinterpret_cast<const BYTE*>(memory.data()) + 4), size);
  EXPECT_EQ(memory.substr(8), bytes);
}

TEST_F(TableFileTest, CellRecordsHaveTheirLengths) {
  ASSERT_EQ(SetCellValue(2, 3, VALUE_TEXT, "abc"), 1);
  const double number = 2.5;
  ASSERT_EQ(SetCellValue(3, 3, VALUE_NUMBER, &number), 1);
  DWORD end = 0;
  const CellRange range{2, 3, 3, 3};
  HGLOBAL with = WriteRangeSnapshot(0, &range, SEL_CELLS, 0, &end);
  HGLOBAL without = WriteRangeSnapshot(0, &range, SEL_CELLS, SNAPSHOT_NO_VALUES, &end);
  ASSERT_NE(with, 0);
  ASSERT_NE(without, 0);
  std::vector<std::string> cells;
  for (HGLOBAL block : {with, without}) {
    for (const Record& r : Records(BlockBytes(block))) {
      if (r.code == REC_CELL) cells.push_back(r.payload);
    }
    GlobalFree(block);
  }
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0], std::string("\x03\x00\x02\x00\x00\x00\x01" "abc", 10));
  EXPECT_EQ(cells[1].size(), 15u);
  EXPECT_EQ(cells[1].substr(0, 7), std::string("\x03\x00\x03\x00\x00\x00\x02", 7));
  EXPECT_EQ(ReadLEDouble(reinterpret_cast<const BYTE*>(cells[1].data()) + 7), 2.5);
  EXPECT_EQ(cells[2], std::string("\x03\x00\x02\x00\x00\x00\x04", 7));
  EXPECT_EQ(cells[3], std::string("\x03\x00\x03\x00\x00\x00\x04", 7));
}

// The whole table's range ends at the last used column (lastUsedColumn + 1) and row, and the
// width of that last column is written.
TEST_F(TableFileTest, TheWholeTableRangeEndsAtTheLastUsedColumn) {
  const double number = 1;
  ASSERT_EQ(SetCellValue(5, 9, VALUE_NUMBER, &number), 1);
  ASSERT_EQ(SetColumnWidth(5, 2222), 1);
  ASSERT_EQ(SaveTableFile(window, Dos("LAST.TBL").c_str()), 1);
  const std::vector<Record> records = Records(Bytes("LAST.TBL"));
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[1].payload, std::string("\x01\x00\x01\x00\x05\x00\x09\x00\x05\x00", 10));
  int columns = 0;
  for (const Record& r : records) {
    if (r.code == REC_COLUMN) {
      EXPECT_EQ(r.payload, std::string("\x05\x00\xae\x08\x00\x00", 6));
      ++columns;
    }
  }
  EXPECT_EQ(columns, 1);
}

}  // namespace
