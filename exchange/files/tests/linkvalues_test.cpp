// Link values in table streams: a table saved with a link formula reads back with the link and
// its saved data and no conversation; a link block that does not hold the link whole (node
// entries of 0 or outside the block, names of 0 or 40 characters, a data size past the block, a
// wrong table code) gives the formula no link, and its operand names no link of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/cells.h"
#include "core/recordcodes.h"
#include "exchange/ddelinks.h"
#include "exchange/files/reader.h"
#include "exchange/files/tablefile.h"
#include "exchange/files/writer.h"
#include "exchange/stream.h"
#include "formula/evaluator.h"
#include "exchange/files/tests/files_fixture.h"
#include "formula/code.h"
#include "formula/compiler.h"
#include "formula/recalc.h"

namespace {

// Builds a good stream in memory, finds the link nodes inside it by offset arithmetic, and loads
// it either whole or with one value overwritten. SavedTableWithLink makes the bytes that the first
// two tests start from. LinkTableAt and Entry lead from the link block through server, topic and
// item to the data size, and Put16 and Put32 change a value in place. Load reads the bytes into
// the current table, so a test resets that table first, and OperandIndex then shows which link the
// formula in A1 ended up with.
class LinkValuesTest : public FilesTest {
 protected:
  // The table A1 = the link's row 1, column 2; the link holds a value table with 7 and 8.
  std::string SavedTableWithLink() {
    std::uint8_t record[MAX_FORMULA_RECORD];
    EXPECT_EQ(CompileFormulaCode("LINK:QUOTE|PRICES|LAST|[1][2]", record, sizeof record), CE_NONE);
    EXPECT_EQ(StoreFormulaEntry(1, 1, record), 1);
    LinkIndex index;
    FindOrAddLink(&Table()->ddeLinks, "QUOTE", "PRICES", "LAST", &index, ValueTable(7, 8), false);
    DWORD size = 0;
    HGLOBAL block = 0;
    EXPECT_EQ(SaveTableToMemory(window, &size, &block, false), 1);
    const std::string bytes = BlockBytes(block);
    GlobalFree(block);
    return bytes;
  }
  // A value table of one row with two numbers, made in a scratch table.
  static HGLOBAL ValueTable(double a, double b) {
    // The two numbers go into a temporary table, so the table under test never holds them as cells
    // and its saved stream carries them as link data only.
    EXPECT_EQ(PushTempTable(), 1);
    SetCellValue(1, 1, VALUE_NUMBER, &a);
    SetCellValue(2, 1, VALUE_NUMBER, &b);
    HGLOBAL block = 0;
    StreamScope scope;
    scope.Run([&] {
      scope.Open(0, STREAM_WRITE | STREAM_MEMORY);
      // Columns 1 to 2 of row 1, so the formula's [1][2] picks the second number, 8.
      const CellRange range{1, 1, 2, 1};
      WriteValueTable(&range, SEL_CELLS);
      block = scope.Close();
    });
    PopTempTable();
    return block;
  }
  // Where the link block's REC_LINK_TABLE begins in the stream.
  static std::size_t LinkTableAt(const std::string& bytes) {
    // Each record is a 16-bit code, a 16-bit length and the payload. The block itself lies after
    // the payload of REC_LINK_BLOCK, not inside it, hence the result at + 4 + length. The walk
    // stops there, as the block's bytes are not counted in that length.
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
      const WORD code = ReadLE16(reinterpret_cast<const BYTE*>(bytes.data() + at));
      const WORD length = ReadLE16(reinterpret_cast<const BYTE*>(bytes.data() + at + 2));
      if (code == REC_LINK_BLOCK) return at + 4 + length;
      at += 4 + length;
    }
    ADD_FAILURE() << "no link block";
    return 0;
  }
  // The first entry of a node table, a 32-bit value after the table's 16-bit count. It is a
  // position from the start of the stream, not from the block, so callers index the bytes with it
  // directly.
  static DWORD Entry(const std::string& bytes, std::size_t table) {
    return ReadLE32(reinterpret_cast<const BYTE*>(bytes.data() + table + 2));
  }
  static void Put16(std::string* bytes, std::size_t at, WORD value) { WriteLE16(reinterpret_cast<BYTE*>(bytes->data() + at), value); }
  static void Put32(std::string* bytes, std::size_t at, DWORD value) { WriteLE32(reinterpret_cast<BYTE*>(bytes->data() + at), value); }
  int Load(const std::string& bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    const int result = LoadTableFromMemory(block);
    GlobalFree(block);
    return result;
  }
  // The link index in A1's formula.
  static LinkIndex OperandIndex() {
    const std::uint8_t* record = GetFormulaRecordOf(1, 1);
    if (record == nullptr) return LinkIndex{};
    // Steps token by token, since operand bytes could look like an opcode; a zero byte ends the
    // code. The first external operand is the answer, and a default index is returned if there is
    // none.
    for (const std::uint8_t* p = record + FORMULA_CODE_START; *p != 0; p += GetTokenLength(p)) {
      if (ReadOpcode(p) == OP_EXTERNAL) return ReadLinkIndex(p + EXTERNAL_LINK_OFFSET);
    }
    return LinkIndex{};
  }
};

TEST_F(LinkValuesTest, ASavedLinkReadsBackWithItsDataWithoutAConversation) {
  const std::string bytes = SavedTableWithLink();
  ASSERT_EQ(ResetTable(window), 1);
  ASSERT_EQ(Load(bytes), 1);
  const LinkIndex index = OperandIndex();
  EXPECT_EQ(index.item, 0);
  EXPECT_EQ(GetLinkReferences(&Table()->ddeLinks, index), 1);
  HGLOBAL data = 0;
  ASSERT_TRUE(GetLinkItemData(&Table()->ddeLinks, index, &data));
  // Equality, not a bit test: any further flag on the item would fail here.
  EXPECT_EQ(GetLinkItemFlags(&Table()->ddeLinks, index), LINKITEM_HAS_DATA) << "not advised: no traffic";
  EXPECT_EQ(Table()->linksNeedUpdate, 1);
  EXPECT_EQ(ddeLinkState.linkBlockPosition, 0u) << "cleared after the read";
  RecalcTable();
  // The 8 can come only from the saved data, at row 1, column 2 of the values 7 and 8.
  EXPECT_EQ(GetCellValueView(1, 1).number, 8.0);
}

TEST_F(LinkValuesTest, ALinkBlockThatDoesNotHoldTheLinkWholeGivesNoLink) {
  const std::string good = SavedTableWithLink();
  const std::size_t table = LinkTableAt(good);
  const std::size_t servers = table + 4;
  const DWORD server = Entry(good, servers);
  // A node has its name length at +4 and its text at +6, and what follows the name starts at 8
  // plus the length: for "QUOTE" the topic table is 13 bytes into the server node.
  const std::size_t topics = server + 8 + 5;  // "QUOTE"
  const DWORD topic = Entry(good, topics);
  const std::size_t items = topic + 8 + 6;  // "PRICES"
  const DWORD item = Entry(good, items);
  const std::size_t dataSize = item + 8 + 4;  // "LAST"
  // The names prove the offsets before anything is overwritten; a wrong offset would damage other
  // bytes and test something else.
  ASSERT_EQ(good.substr(server + 6, 5), "QUOTE");
  ASSERT_EQ(good.substr(topic + 6, 6), "PRICES");
  ASSERT_EQ(good.substr(item + 6, 4), "LAST");
  // The 32-bit value just before the link table is the block's size, so both sides give the
  // position where the block ends.
  ASSERT_EQ(ReadLE32(reinterpret_cast<const BYTE*>(good.data() + dataSize)) + dataSize + 4, LinkTableAt(good) +
            ReadLE32(reinterpret_cast<const BYTE*>(good.data() + LinkTableAt(good) - 4))) << "the data ends the block";
  struct Case {
    const char* what;
    void (*mutate)(std::string*, std::size_t at);
    std::size_t at;
  };
  const Case cases[] = {
      {"a wrong table code", [](std::string* b, std::size_t at) { Put16(b, at, 30); }, table},
      {"a server entry of 0", [](std::string* b, std::size_t at) { Put32(b, at, 0); }, servers + 2},
      {"a server entry past the block", [](std::string* b, std::size_t at) { Put32(b, at, 0x7FFFFF00); }, servers + 2},
      {"a topic entry before the block", [](std::string* b, std::size_t at) { Put32(b, at, 4); }, topics + 2},
      {"a topic table of no entries", [](std::string* b, std::size_t at) { Put16(b, at, 0); }, topics},
      {"a server name of 0 characters", [](std::string* b, std::size_t at) { Put16(b, at, 0); }, server + 4},
      {"an item name of 40 characters", [](std::string* b, std::size_t at) { Put16(b, at, 40); }, item + 4},
      {"an item node typed as a topic", [](std::string* b, std::size_t at) { Put16(b, at, REC_LINK_TOPIC); }, item},
      {"a data size past the block", [](std::string* b, std::size_t at) { Put32(b, at, 0x10000); }, dataSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a fresh copy, so exactly one value differs from the good stream.
    std::string bytes = good;
    c.mutate(&bytes, c.at);
    ASSERT_EQ(ResetTable(window), 1);
    // A damaged link does not fail the load: the table still opens, and only the link is dropped.
    ASSERT_EQ(Load(bytes), 1);
    // OperandIndex also returns a default index when A1 has no formula, so the formula must be
    // shown to exist first.
    ASSERT_NE(GetFormulaRecordOf(1, 1), nullptr);
    EXPECT_EQ(OperandIndex().server, -1);
    EXPECT_EQ(OperandIndex().item, -1);
    EXPECT_EQ(Table()->ddeLinks.usedCount, 0);
    RecalcTable();
    EXPECT_EQ(GetCellValueView(1, 1).result, RESULT_ERROR);
  }
  // The good stream still reads.
  ASSERT_EQ(ResetTable(window), 1);
  ASSERT_EQ(Load(good), 1);
  EXPECT_EQ(Table()->ddeLinks.usedCount, 1);
}

TEST_F(LinkValuesTest, OutsideAReadNoSavedLinkIsFound) {
  // The names and the handle start out non-empty, so the checks below can tell a cleared output
  // from an untouched one.
  char server[LINK_NAME_SIZE] = "x", topic[LINK_NAME_SIZE] = "x", item[LINK_NAME_SIZE] = "x";
  HGLOBAL data = 1;
  EXPECT_FALSE(ReadSavedLinkValue(server, topic, item, LinkIndex{0, 0, 0}, &data));
  EXPECT_EQ(data, 0);
  EXPECT_STREQ(server, "");
}

}  // namespace
