// The text converter through the module: CSV and tab-separated files in UTF-8, CF_TEXT blocks,
// unmappable characters, and round trips through Gnumeric's ssconvert and LibreOffice headless
// (each skipped with a message when the program is absent).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/convert/tests/convert_fixture.h"

namespace {

constexpr WORD CSV_FILTER = 0, TSV_FILTER = 1;

class TextConverter : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    ASSERT_TRUE(LoadListed({QMX_TEXT_CONVERTER}));
    BuildFilters();
  }
  // Empties the table between an export and an import.
  void Clear() { ASSERT_EQ(ResetTable(window), 1); }
};

TEST_F(TextConverter, ListsCsvAndTabSeparatedText) {
  char buffer[300];
  ASSERT_TRUE(BuildConverterFilters(true, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Comma-separated values (*.CSV)");
  EXPECT_TRUE(HasConverterFormat(1, true));  // CF_TEXT
  EXPECT_TRUE(HasConverterFormat(1, false));
  EXPECT_EQ(FindFormatByFilterIndex(2, &converterState.importFormats), nullptr);  // CF_TEXT has no file type
}

TEST_F(TextConverter, ImportsCsvAsTyped) {
  folder.Write("IN.CSV",
               "12,\"text, with comma\",\"say \"\"hi\"\"\"\r\n"
               ",\"two\nlines\",50%\r\n"
               "\r\n"
               "caf\xC3\xA9 \xE2\x82\xAC,=A1,-1E+300\r\n");
  ASSERT_EQ(ImportFileViaConverter(CSV_FILTER, Dos("IN.CSV").c_str(), 0), 1);
  EXPECT_EQ(GetCellValueView(1, 1).number, 12);
  EXPECT_STREQ(GetCellValueView(2, 1).text, "text, with comma");
  EXPECT_STREQ(GetCellValueView(3, 1).text, "say \"hi\"");
  EXPECT_EQ(GetValueKind(1, 2), VALUE_EMPTY);
  EXPECT_STREQ(GetCellValueView(2, 2).text, "two\nlines");
  EXPECT_EQ(GetCellValueView(3, 2).number, 0.5);
  EXPECT_EQ(GetLastUsedRow(), 4);
  EXPECT_STREQ(GetCellValueView(1, 4).text, "caf\xE9 \x80");
  EXPECT_STREQ(GetCellValueView(2, 4).text, "=A1");  // kept as text, not compiled
  EXPECT_EQ(GetCellValueView(3, 4).number, -1e300);
}

TEST_F(TextConverter, UnmappableCharactersBecomeQuestionMarksWithAWarning) {
  folder.Write("IN.TXT", "\xCE\xB1\xCE\xB2\tok\n\xE4\xB8\xAD\n");
  ASSERT_EQ(ImportFileViaConverter(TSV_FILTER, Dos("IN.TXT").c_str(), 0), 1);  // 0x8001 counts as done
  EXPECT_STREQ(GetCellValueView(1, 1).text, "??");
  EXPECT_STREQ(GetCellValueView(2, 1).text, "ok");
  EXPECT_STREQ(GetCellValueView(1, 2).text, "?");
  EXPECT_STREQ(converterState.lastErrorText, "3");
}

TEST_F(TextConverter, ExportsDisplayTextsWithGapsInUtf8) {
  PutNumber(1, 1, 1.5);
  PutText(3, 1, "a,b");
  PutText(2, 3, "\xE9t\xE9");
  PutNumber(1, 3, 0.1 + 0.2);  // more digits than the General format shows
  SetTransferRange(SEL_TABLE, nullptr);
  ASSERT_EQ(ExportFileViaConverter(CSV_FILTER, "C:\\OUT"), 1);
  EXPECT_EQ(folder.Read("OUT.CSV"), "1.5,,\"a,b\"\r\n\r\n0.30000000000000004,\xC3\xA9t\xC3\xA9\r\n");
  ASSERT_EQ(ExportFileViaConverter(TSV_FILTER, "C:\\OUT"), 1);
  EXPECT_EQ(folder.Read("OUT.TXT"), "1.5\t\ta,b\r\n\r\n0.30000000000000004\t\xC3\xA9t\xC3\xA9\r\n");
}

TEST_F(TextConverter, ClipboardTextBothWays) {
  PutText(1, 1, "x\xE9");
  PutNumber(2, 2, 7);
  const CellRange range = {1, 1, 2, 2};
  SetTransferRange(SEL_CELLS, &range);
  const HGLOBAL block = ExportBlockViaConverter(1);
  ASSERT_NE(block, 0);
  EXPECT_EQ(BlockBytes(block).substr(0, 9), std::string("x\xE9\r\n\t7\r\n", 8) + '\0');  // 1252, NUL-terminated
  Clear();
  ASSERT_EQ(ImportBlockViaConverter(1, block, 0), 1);
  EXPECT_STREQ(GetCellValueView(1, 1).text, "x\xE9");
  EXPECT_EQ(GetCellValueView(2, 2).number, 7);
  GlobalFree(block);
}

TEST_F(TextConverter, FieldsBeyondTheTableAreLeftOut) {
  std::string line(300, ',');
  line += "far\n";
  folder.Write("WIDE.CSV", "near" + line);
  ASSERT_EQ(ImportFileViaConverter(CSV_FILTER, Dos("WIDE.CSV").c_str(), 0), 1);
  EXPECT_STREQ(GetCellValueView(1, 1).text, "near");
  EXPECT_EQ(Table()->lastUsedColumn, 0);
}

// ---- Peers ------------------------------------------------------------------------------------

bool ProgramPresent(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The generated table: extreme numbers, texts with quotes, commas, line breaks and 1252
// letters, gaps.
struct PeerCell {
  std::int16_t column, row;
  bool number;
  double value;
  const char* text;
};
const PeerCell kPeerTable[] = {
    {1, 1, false, 0, "Name"},
    {2, 1, false, 0, "Value"},
    {1, 2, false, 0, "quote \"inside\""},
    {2, 2, true, 1e300, nullptr},
    {1, 3, false, 0, "comma, here"},
    {2, 3, true, -2.5e-300, nullptr},
    {1, 4, false, 0, "two\nlines"},
    {2, 4, true, 123456789012345.0, nullptr},
    {1, 5, false, 0, "\xC9t\xE9 \x80 \x8C\xDF"},
    {3, 5, true, 0.1, nullptr},
    {2, 7, true, -1.5e308, nullptr},
    {4, 7, false, 0, "gap before"},
};

class PeerRoundTrip : public TextConverter {
 protected:
  void Fill() {
    for (const PeerCell& c : kPeerTable) {
      if (c.number) {
        PutNumber(c.column, c.row, c.value);
      } else {
        PutText(c.column, c.row, c.text);
      }
    }
    SetTransferRange(SEL_TABLE, nullptr);
  }
  // With QMX_PEER_FIXTURES set, the peer's file is kept there as a fixture (tests/data/).
  void KeepFixture(const std::string& file, const std::string& name) const {
    const char* keep = std::getenv("QMX_PEER_FIXTURES");
    if (keep == nullptr) return;
    std::filesystem::copy_file(folder.File(file), std::string(keep) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The table holds the generated cells and nothing else; numbers to 15 digits.
  void ExpectGenerated(const char* who) {
    int stored = 0;
    const CellRange all = {1, 1, 256, GetLastUsedRow()};
    CellWalk walk;
    for (CellRecord* cell = FirstCellInRange(&walk, &all); cell != nullptr; cell = NextCellInRange(&walk, cell)) {
      ++stored;
    }
    EXPECT_EQ(stored, static_cast<int>(std::size(kPeerTable))) << who;
    for (const PeerCell& c : kPeerTable) {
      const CellValueView value = GetCellValueView(c.column, c.row);
      if (c.number) {
        ASSERT_EQ(value.stored, VALUE_NUMBER) << who << " " << c.column << "," << c.row << " " << value.text;
        EXPECT_NEAR(value.number, c.value, std::fabs(c.value) * 1e-15) << who << " " << c.column << "," << c.row;
      } else {
        EXPECT_STREQ(value.text, c.text) << who << " " << c.column << "," << c.row;
      }
    }
  }
};

TEST_F(PeerRoundTrip, GnumericReadsAndWritesCsv) {
  if (!ProgramPresent("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  Fill();
  ASSERT_EQ(ExportFileViaConverter(CSV_FILTER, "C:\\OURS"), 1);
  const std::string command = "ssconvert --import-encoding=UTF-8 --import-type=Gnumeric_stf:stf_csvtab --export-type=Gnumeric_stf:stf_csv " + folder.File("OURS.CSV") + " " +
                              folder.File("PEER.CSV") + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  KeepFixture("PEER.CSV", "gnumeric.csv");
  Clear();
  ASSERT_EQ(ImportFileViaConverter(CSV_FILTER, Dos("PEER.CSV").c_str(), 0), 1);
  ExpectGenerated("ssconvert");
}

TEST_F(PeerRoundTrip, LibreOfficeReadsAndWritesCsv) {
  if (!ProgramPresent("soffice")) GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  Fill();
  ASSERT_EQ(ExportFileViaConverter(CSV_FILTER, "C:\\OURS"), 1);
  std::filesystem::create_directory(folder.File("peer"));
  const std::string command = "cd " + folder.path + " && HOME=" + folder.path +
                              " timeout 25 soffice -env:UserInstallation=file://" + folder.path +
                              "/profile --headless --infilter=CSV:44,34,76 "
                              "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false' "
                              "--outdir peer OURS.CSV >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  KeepFixture("peer/OURS.csv", "libreoffice.csv");
  Clear();
  ASSERT_EQ(ImportFileViaConverter(CSV_FILTER, Dos("peer\\OURS.CSV").c_str(), 0), 1);
  ExpectGenerated("soffice");
}

// Files the peers wrote from the generated table (made with QMX_PEER_FIXTURES), read without them.
TEST_F(PeerRoundTrip, PeerMadeFilesImportEqual) {
  for (const char* name : {"gnumeric.csv", "libreoffice.csv"}) {
    const std::string path = std::string(QMX_TEST_DATA_DIR) + "/" + name;
    Clear();
    ASSERT_EQ(ImportFileViaConverter(CSV_FILTER, path.c_str(), 0), 1) << name;
    ExpectGenerated(name);
  }
}

}  // namespace
