// The record reader on streams made by hand: records that lie about their lengths or positions,
// formula records longer than 512 bytes, REC_OBJECT stepped over by its image size, the stream
// end before REC_EOF, the signatures, style files by version, pastes that move and transpose
// formulas and rows, the Paste Special operations, and the value-table lookup.
#include "exchange/files/reader.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/recordcodes.h"
#include "core/rowcol.h"
#include "core/services.h"
#include "core/styles.h"
#include "exchange/ddelinks.h"
#include "exchange/files/tablefile.h"
#include "exchange/files/tests/describe_table.h"
#include "exchange/files/tests/files_fixture.h"
#include "exchange/files/writer.h"
#include "formula/compiler.h"
#include "formula/formulatext.h"

namespace {

// A stream built record by record.
struct StreamBytes {
  std::string bytes;
  StreamBytes& Add(WORD code, const std::string& payload) {
    BYTE head[4];
    WriteLE16(head, code);
    WriteLE16(head + 2, static_cast<WORD>(payload.size()));
    bytes.append(reinterpret_cast<const char*>(head), 4);
    bytes += payload;
    return *this;
  }
  StreamBytes& Bof(WORD signature = BOF_SIGNATURE, WORD version = BOF_VERSION) {
    return Add(REC_BOF, Words({signature, version, 1}));
  }
  static std::string Words(std::initializer_list<int> words) {
    std::string s;
    for (int w : words) {
      s += static_cast<char>(w & 0xFF);
      s += static_cast<char>((w >> 8) & 0xFF);
    }
    return s;
  }
  static std::string Number(double d) {
    BYTE b[8];
    WriteLEDouble(b, d);
    return std::string(reinterpret_cast<const char*>(b), 8);
  }
  static std::string NumberCell(int row, int column, double d) {
    return Words({row, column, 0}) + std::string(1, '\x02') + Number(d);
  }
};

class ReaderTest : public FilesTest {
 protected:
  static HGLOBAL Block(const std::string& bytes) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
  }
  static int Load(const std::string& bytes) {
    const HGLOBAL block = Block(bytes);
    const int result = LoadTableFromMemory(block);
    GlobalFree(block);
    return result;
  }
  static int Read(const std::string& bytes, const CellRange& target, const CellRange& data, std::int16_t kind,
                  const PasteSpecialOptions* options, BYTE flags = 0) {
    const HGLOBAL block = Block(bytes);
    int result = 0;
    StreamScope scope;
    scope.Run([&] {
      scope.Open(block, STREAM_READ | STREAM_MEMORY);
      result = ReadTableRecords(&target, &data, kind, kind, options, flags);
      scope.Close();
    });
    GlobalFree(block);
    return result;
  }
  static double Number(int column, int row) { return GetCellValueView(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)).number; }
  static std::string Source(int column, int row) {
    char buffer[FORMULA_SOURCE_SIZE];
    RenderFormulaSource(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), buffer, sizeof buffer);
    return buffer;
  }
  static void PutFormula(int column, int row, const char* text) {
    std::uint8_t record[MAX_FORMULA_RECORD];
    ASSERT_EQ(CompileFormulaCode(text, record, MAX_FORMULA_RECORD), CE_NONE) << text;
    ASSERT_EQ(SetCellValue(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), VALUE_FORMULA, record), 1);
  }
};

TEST_F(ReaderTest, LengthsAndPositionsThatLieEndTheReadWithoutHarm) {
  const std::string head = StreamBytes().Bof().Add(REC_RANGE, StreamBytes::Words({1, 1, 1, 1, 5})).bytes;
  struct Case {
    const char* what;
    std::string bytes;
    int result;
  };
  std::string hugeLink = head;
  hugeLink += StreamBytes().Add(REC_LINK_BLOCK, std::string("\xF8\xFF\xFF\xFF", 4)).bytes;
  hugeLink += StreamBytes().Add(REC_CELL, StreamBytes::NumberCell(1, 1, 5)).Add(REC_EOF, "").bytes;
  std::string cut = head + StreamBytes().Add(REC_CELL, StreamBytes::NumberCell(1, 1, 5)).bytes;
  cut.resize(cut.size() - 3);
  std::string object = head;
  // REC_OBJECT: its length field is no length; the u32 after the placement is the image size, and
  // the image holds what looks like a cell record.
  const std::string image = StreamBytes().Add(REC_CELL, StreamBytes::NumberCell(7, 7, 99)).bytes;
  object += StreamBytes::Words({REC_OBJECT, 0}) + std::string(34, '\0');
  BYTE size[4];
  WriteLE32(size, static_cast<DWORD>(image.size()));
  object += std::string(reinterpret_cast<const char*>(size), 4) + image;
  object += StreamBytes().Add(REC_CELL, StreamBytes::NumberCell(2, 2, 6)).Add(REC_EOF, "").bytes;
  std::string hugeObject = head + StreamBytes::Words({REC_OBJECT, 0}) + std::string(34, '\0') + "\xF8\xFF\xFF\xFF";
  const Case cases[] = {
      {"a link block past the end", hugeLink, 0},
      {"a record cut short", cut, 0},
      {"an object stepped over", object, 1},
      {"an object past the end", hugeObject, 0},
      {"short records passed over", head + StreamBytes().Add(REC_CELL, "\x01\x00").Add(REC_ROW, "\x01").Add(REC_FONT, "x")
                                           .Add(REC_CELL, StreamBytes::Words({1, 1, 0}) + "\x02\x01\x02")
                                           .Add(REC_CELL, StreamBytes::NumberCell(2, 2, 6)).Add(REC_EOF, "").bytes, 1},
      {"a bad signature", StreamBytes().Bof(0x1234).Add(REC_EOF, "").bytes, 0},
      {"the old signature", StreamBytes().Bof(BOF_SIGNATURE_OLD).Add(REC_CELL, StreamBytes::NumberCell(2, 2, 6)).Add(REC_EOF, "").bytes, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ResetTable(window), 1);
    EXPECT_EQ(Load(c.bytes), c.result);
    EXPECT_EQ(CheckCellStore(), nullptr);
    EXPECT_EQ(FindCell(7, 7, false), nullptr);
    EXPECT_EQ(ddeLinkState.linkBlockPosition, 0u);
    EXPECT_EQ(streams.currentInputStream, nullptr);
    if (c.result == 1) {
      EXPECT_EQ(Number(2, 2), 6.0);
    } else {
      EXPECT_EQ(FindCell(1, 1, false), nullptr);  // a failed load leaves the table as it was
    }
  }
}

TEST_F(ReaderTest, AStreamEndBeforeTheEofStopsThereWithSuccess) {
  StreamBytes s;
  s.Add(REC_STREAM_END, std::string(4, '\0')).Bof().Add(REC_CELL, StreamBytes::NumberCell(1, 1, 1));
  const auto end = static_cast<DWORD>(s.bytes.size());
  s.Add(REC_CELL, StreamBytes::NumberCell(2, 1, 2)).Add(REC_EOF, "");
  WriteLE32(reinterpret_cast<BYTE*>(s.bytes.data()) + 4, end);
  ASSERT_EQ(Load(s.bytes), 1);
  EXPECT_EQ(Number(1, 1), 1.0);
  EXPECT_EQ(FindCell(1, 2, false), nullptr);
}

// The module's own formula records with long text results pass 512 bytes; they are read whole.
TEST_F(ReaderTest, FormulaRecordsLongerThan512BytesReadBack) {
  std::uint8_t record[MAX_FORMULA_RECORD];
  const std::string literal(200, 'q');
  ASSERT_EQ(CompileFormulaCode(("IF(1,\"" + literal + "\",\"b\")").c_str(), record, MAX_FORMULA_RECORD), CE_NONE);
  std::vector<std::uint8_t> big(record, record + record[1]);
  big[record[1] - 1] = FORMULA_RESULT_TEXT;
  const std::string result(340, 'r');
  big.insert(big.end(), result.begin(), result.end());
  big.resize(record[1] + (result.size() + 8) / 8 * 8, 0);
  ASSERT_GT(big.size(), 553u);
  ASSERT_EQ(SetCellValue(3, 3, VALUE_FORMULA, big.data()), 1);
  const std::string before = DescribeTable();
  DWORD size = 0;
  HGLOBAL block = 0;
  ASSERT_EQ(SaveTableToMemory(window, &size, &block, false), 1);
  ASSERT_EQ(ResetTable(window), 1);
  ASSERT_EQ(LoadTableFromMemory(block), 1);
  GlobalFree(block);
  EXPECT_EQ(DescribeTable(), before);
  EXPECT_EQ(std::string(GetCellValueView(3, 3).text), result);
}

TEST_F(ReaderTest, PastesMoveFormulasAndRowsAndTransposeEvenAtOffsetZero) {
  PutFormula(4, 3, "B1+1");   // D3
  PutFormula(3, 4, "$A$1");   // C4
  ASSERT_NE(SetRowHeight(3, 500), 0);
  const CellRange data{3, 3, 4, 4};
  DWORD end = 0;
  const HGLOBAL snapshot = WriteRangeSnapshot(0, &data, SEL_CELLS, 0, &end);
  ASSERT_NE(snapshot, 0);
  const std::string bytes = BlockBytes(snapshot);
  GlobalFree(snapshot);
  // Moved by 2 columns and 7 rows: C3 lands at E10, D3 at F10 with its reference moved.
  const CellRange moved{5, 10, 6, 11};
  ASSERT_EQ(Read(bytes, moved, data, SEL_CELLS, nullptr), 1);
  EXPECT_EQ(Source(6, 10), "=D8+1");
  EXPECT_EQ(Source(5, 11), "=$A$1");
  EXPECT_EQ(SumRowHeightsTwips(10, 10), 500);  // the row record takes the offset
  // Transposed at offsets 0, 0: D3 lands at C4 and its relative reference is transposed too.
  ASSERT_EQ(ResetTable(window), 1);
  PasteSpecialOptions transpose;
  transpose.transpose = 1;
  ASSERT_EQ(Read(bytes, data, data, SEL_CELLS, &transpose), 1);
  EXPECT_EQ(Source(3, 4), "=A2+1");
  EXPECT_EQ(Source(4, 3), "=$A$1");
  // A paste into a range that leaves out the data's rows: no cell and no row outside the target.
  ASSERT_EQ(ResetTable(window), 1);
  const CellRange narrow{5, 11, 6, 11};
  ASSERT_EQ(Read(bytes, narrow, data, SEL_CELLS, nullptr), 1);
  EXPECT_EQ(FindCell(6, 10, false), nullptr);
  EXPECT_EQ(SumRowHeightsTwips(10, 10), DEFAULT_ROW_HEIGHT);
}

// A transposed paste turns the data's rows into columns: a row's format goes to the column its
// cells land in and a column's to the row; the sizes are not carried over to the other direction.
TEST_F(ReaderTest, TransposedPastesCarryRowAndColumnFormatsAcross) {
  const double one = 1, two = 2;
  ASSERT_EQ(SetCellValue(3, 3, VALUE_NUMBER, &one), 1);  // C3
  ASSERT_EQ(SetCellValue(4, 4, VALUE_NUMBER, &two), 1);  // D4
  ASSERT_EQ(SetRowAttribute(3, 2, 0, 0, FC_ALIGNMENT), 1);     // row 3 centred
  ASSERT_EQ(SetColumnAttribute(4, 1, 0, 0, FC_ALIGNMENT), 1);  // column D right-aligned
  ASSERT_NE(SetRowHeight(3, 500), 0);
  const CellRange data{3, 3, 4, 4};
  DWORD end = 0;
  const HGLOBAL snapshot = WriteRangeSnapshot(0, &data, SEL_CELLS, 0, &end);
  ASSERT_NE(snapshot, 0);
  const std::string bytes = BlockBytes(snapshot);
  GlobalFree(snapshot);
  ASSERT_EQ(ResetTable(window), 1);
  // Into E10: C3 lands at E10, D4 at F11; row 3 becomes column E, column D becomes row 11.
  PasteSpecialOptions transpose;
  transpose.transpose = 1;
  const CellRange target{5, 10, 6, 11};
  ASSERT_EQ(Read(bytes, target, data, SEL_CELLS, &transpose), 1);
  EXPECT_EQ(Number(5, 10), 1.0);
  EXPECT_EQ(Number(6, 11), 2.0);
  const ColumnRecord* column = FindColumn(4, false);  // E
  ASSERT_NE(column, nullptr);
  ASSERT_NE(column->formatId, 0);
  CellFormat format{};
  GetEffectiveFormat(column->formatId, &format);
  EXPECT_EQ(format.alignment & 7, 2);
  const RowRecord* row = FindRow(10, false);  // row 11
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->formatId, 0);
  GetEffectiveFormat(row->formatId, &format);
  EXPECT_EQ(format.alignment & 7, 1);
  EXPECT_EQ(SumRowHeightsTwips(10, 10), DEFAULT_ROW_HEIGHT) << "a row's height is no column width";
  EXPECT_EQ(FindRow(2, false) == nullptr || FindRow(2, false)->formatId == 0, true) << "nothing at the data's own rows";
  // A transposed paste into a target that leaves out the landing column takes no format there.
  ASSERT_EQ(ResetTable(window), 1);
  const CellRange narrow{6, 10, 6, 11};
  ASSERT_EQ(Read(bytes, narrow, data, SEL_CELLS, &transpose), 1);
  EXPECT_TRUE(FindColumn(4, false) == nullptr || FindColumn(4, false)->formatId == 0);
}

TEST_F(ReaderTest, PasteSpecialOperationsAndTheDivisionByZero) {
  const std::string data = StreamBytes().Bof().Add(REC_CELL, StreamBytes::NumberCell(1, 1, 4)).Add(REC_CELL, StreamBytes::NumberCell(1, 2, 0)).Add(REC_EOF, "").bytes;
  const CellRange source{1, 1, 2, 1};
  const CellRange target{1, 1, 2, 1};
  const double three = 3;
  struct Case {
    std::int16_t operation, reverse;
    double first;   // A1: old 3, pasted 4
    bool secondIsText;  // B1: old 3, pasted 0
    double second;
  };
  const Case cases[] = {
      {PASTE_OP_SUBTRACT, 0, -1, false, 3}, {PASTE_OP_SUBTRACT, 1, 1, false, -3}, {PASTE_OP_ADD, 0, 7, false, 3},
      {PASTE_OP_DIVIDE, 0, 0.75, true, 0},  {PASTE_OP_DIVIDE, 1, 4.0 / 3, false, 0}, {PASTE_OP_MULTIPLY, 0, 12, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation * 10 + c.reverse);
    ASSERT_EQ(SetCellValue(1, 1, VALUE_NUMBER, &three), 1);
    ASSERT_EQ(SetCellValue(2, 1, VALUE_NUMBER, &three), 1);
    PasteSpecialOptions options;
    options.operation = c.operation;
    options.reverseOperands = c.reverse;
    ASSERT_EQ(Read(data, target, source, SEL_CELLS, &options), 1);
    EXPECT_DOUBLE_EQ(Number(1, 1), c.first);
    const CellValueView second = GetCellValueView(2, 1);
    if (c.secondIsText) {
      EXPECT_EQ(second.stored, VALUE_TEXT);
      EXPECT_STREQ(second.text, coreServices.formulaErrorText(FE_DIV_ZERO));
    } else {
      EXPECT_DOUBLE_EQ(second.number, c.second);
    }
  }
}

TEST_F(ReaderTest, StyleFilesOfVersionFiveMergeAndOlderOnesAreRefused) {
  CellFormat header = defaultFormat;
  header.alignment = ALIGN_CENTRE;
  header.definedMask = FMASK_ALIGNMENT;
  ASSERT_NE(DefineStyle("Header", &header, false), NO_STYLE);
  const double one = 1;
  ASSERT_EQ(SetCellValue(1, 1, VALUE_NUMBER, &one), 1);
  ASSERT_EQ(SaveStyleFile("C:\\STYLES.TBS"), 1);
  std::string old = Bytes("STYLES.TBS");
  ASSERT_EQ(ResetTable(window), 1);
  ASSERT_EQ(SetCellValue(2, 2, VALUE_NUMBER, &one), 1);
  ASSERT_EQ(MergeStyleFile("C:\\STYLES.TBS"), 1);
  EXPECT_NE(FindStyle("Header", false), NO_STYLE);
  EXPECT_EQ(FindCell(1, 1, false), nullptr);
  EXPECT_NE(FindCell(2, 2, false), nullptr);
  WriteLE16(reinterpret_cast<BYTE*>(old.data()) + 6, 0x0400);
  folder.Write("OLD.TBS", old);
  ASSERT_EQ(ResetTable(window), 1);
  EXPECT_EQ(MergeStyleFile("C:\\OLD.TBS"), 0);
  EXPECT_EQ(FindStyle("Header", false), NO_STYLE);
}

TEST_F(ReaderTest, ValueTablesAreWrittenAndLookedUp) {
  ASSERT_EQ(SetCellValue(2, 2, VALUE_TEXT, "ab"), 1);
  const double d = 2.5;
  ASSERT_EQ(SetCellValue(1, 1, VALUE_NUMBER, &d), 1);
  const CellRange range{1, 1, 2, 2};
  HGLOBAL block = 0;
  StreamScope scope;
  ASSERT_EQ(scope.Run([&] {
    scope.Open(0, STREAM_WRITE | STREAM_MEMORY);
    WriteValueTable(&range, SEL_CELLS);
    block = scope.Close();
  }), 0);
  ASSERT_NE(block, 0);
  BYTE buffer[16];
  EXPECT_EQ(LookupValueTableCell(block, 1, 1, buffer, sizeof buffer), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "ab");
  EXPECT_EQ(LookupValueTableCell(block, 0, 0, buffer, sizeof buffer), 1);
  EXPECT_EQ(ReadLEDouble(buffer), 2.5);
  EXPECT_EQ(LookupValueTableCell(block, 1, 0, buffer, sizeof buffer), 3);
  EXPECT_EQ(LookupValueTableCell(block, 2, 0, buffer, sizeof buffer), 0);  // outside the data
  EXPECT_EQ(LookupValueTableCell(0, 0, 0, buffer, sizeof buffer), 3);
  // The bytes: the row records point at the next row; the text cell has length 7.
  const std::string bytes = BlockBytes(block);
  GlobalFree(block);
  const std::string secondRow = bytes.substr(bytes.find(std::string("\x21\x00\x06\x00\x01\x00", 6)));
  EXPECT_EQ(secondRow.substr(10, 4), std::string("\x22\x00\x07\x00", 4));
  EXPECT_EQ(secondRow.substr(14, 7), std::string("\x01\x00\x02\x00" "ab\0", 7));
}

// An older stream: fonts, a legacy cell format and value, a legacy row format with borders and
// shading only, a legacy column width; colour indexes above 15 and unknown face ordinals give 0.
TEST_F(ReaderTest, LegacyRecordsAreTranslated) {
  auto font = [](const char* name) {
    std::string payload(29, '\0');
    std::memcpy(payload.data(), name, std::strlen(name));
    payload[28] = 49;
    return payload;
  };
  StreamBytes s;
  s.Bof(BOF_SIGNATURE_OLD, 0x0301).Add(REC_FONT, font("Arial")).Add(REC_FONT, font("Courier New"));
  // Row 2, column 3: code 16 (m/d/yy), face ordinal 1, 12 points, red, bold, centred; all four
  // sides and shading, the sides in colour 20 (above 15), pattern 1, yellow on blue, line code 8.
  const std::string legacyFormat = StreamBytes::Words({2, 3}) + std::string("\x10\x01\x0c\x01\x01\x02\x1f\x14\x01\x06\x03\x08", 12);
  s.Add(REC_LEGACY_CELL_FORMAT, legacyFormat);
  // Row 2, column 4: face ordinal 7, which no REC_FONT gave: the default face.
  s.Add(REC_LEGACY_CELL_FORMAT, StreamBytes::Words({2, 4}) + std::string("\x05\x07\x0c\x11\x00\x01\x00\x00\x00\x00\x00\x00", 12));
  s.Add(REC_LEGACY_CELL_VALUE, StreamBytes::Words({2, 3}) + "\x02" + StreamBytes::Number(36000));
  // Row 5: face ordinal 9 (unknown), mask 0x30: borders and shading, no font.
  s.Add(REC_LEGACY_ROW_FORMAT, std::string("\x09\x0c\x01\x01\x00\x01\x02\x01\x05\x00\x09\x05\x30", 13) + StreamBytes::Words({5}));
  s.Add(REC_LEGACY_COLUMN_WIDTH, StreamBytes::Words({4, 2000}));
  s.Add(REC_EOF, "");
  ASSERT_EQ(Load(s.bytes), 1);
  EXPECT_STREQ(GetQuotedFormatCode(GetCellNumberFormat(3, 2)), "\"m/d/yy\"");
  EXPECT_EQ(Number(3, 2), 36000.0);
  EXPECT_EQ(GetCellAlignment(3, 2), 2);
  BorderBlock borders{};
  GetCellBorders(3, 2, &borders);
  EXPECT_EQ(+borders.borderFlags, 0x1F);  // four sides and shaded
  EXPECT_EQ(+borders.sides[0].colour, 0u);  // index 20: black
  EXPECT_EQ(+borders.sides[2].lineStyle, 1);
  EXPECT_EQ(+borders.shading.pattern, 1);
  EXPECT_EQ(+borders.shading.background, 0x00FFFFu);
  EXPECT_EQ(+borders.shading.foreground, 0xFF0000u);
  CellView view;
  ASSERT_EQ(GetCellView(3, 2, &view), 1);
  ASSERT_TRUE(view.format.runList != nullptr);
  char face[FACE_NAME_SIZE] = {};
  GetFaceName(Table()->faceTable, Table()->faceCount, view.format.runList->attributes.faceIndex, face);
  EXPECT_STREQ(face, "Courier New");
  EXPECT_EQ(+view.format.runList->attributes.pointSize, 12);
  EXPECT_EQ(+view.format.runList->attributes.colour, 0x0000FFu);
  ASSERT_EQ(GetCellView(4, 2, &view), 1);
  ASSERT_TRUE(view.format.runList != nullptr);
  EXPECT_EQ(+view.format.runList->attributes.faceIndex, 0);
  EXPECT_EQ(+view.format.runList->attributes.colour, 0u);  // colour index 17: black
  const RowRecord* row = FindRow(4, false);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->formatId, 0);
  const CellFormat* rowFormat = GetFormatRecord(row->formatId);
  EXPECT_EQ(+rowFormat->definedMask, 0x30);
  EXPECT_EQ(+rowFormat->borders.borderFlags, 0x01);
  EXPECT_EQ(+rowFormat->borders.sides[0].lineStyle, 0);  // code 9: none
  EXPECT_TRUE(rowFormat->runList == nullptr);
  EXPECT_EQ(SumColumnWidthsTwips(4, 4), 2000);
}

}  // namespace
