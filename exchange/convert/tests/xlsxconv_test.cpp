// The workbook converter: .xlsx written through libxlsxwriter and read back through liborcus, and
// round trips with the peers: what we write, ssconvert and soffice read (checked through their
// CSV); what they write as .xlsx and .ods, we read. Each peer test is skipped with a message when
// its program is absent.
#include <string>
#include <vector>

#include "core/rowcol.h"
#include "exchange/convert/tests/peer_table.h"

#ifdef QMX_XLSX_CONVERTER
namespace {

constexpr WORD XLSX_IMPORT = 2, ODS_IMPORT = 3, XLSX_EXPORT = 2;
constexpr WORD WIDE_COLUMN = 3000;  // twips of column A

class Workbook : public PeerRoundTrip {
 protected:
  void FillWithWidth() {
    Fill();
    SetColumnWidth(1, WIDE_COLUMN);
  }
  // Converts `from` (in the folder) with ssconvert or soffice into the folder's `to`.
  bool Gnumeric(const std::string& from, const std::string& to, const char* exporter) {
    const std::string command = "ssconvert --export-type=" + std::string(exporter) + " " + folder.File(from) + " " +
                                folder.File(to) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  bool LibreOffice(const std::string& from, const std::string& filter, const std::string& outdir) {
    std::filesystem::create_directories(folder.File(outdir));
    const std::string command = "cd " + folder.path + " && HOME=" + folder.path +
                                " timeout 25 soffice -env:UserInstallation=file://" + folder.path +
                                "/profile --headless --infilter=CSV:44,34,76 --convert-to '" + filter +
                                "' --outdir " + outdir + " " + from + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  void ImportAndExpect(WORD filter, const std::string& name, const char* who, int losses = LOSES_NOTHING) {
    Clear();
    ASSERT_EQ(ImportFileViaConverter(filter, Dos(name).c_str(), 0), 1) << who << ": " << converterState.lastErrorText;
    ExpectGenerated(who, losses);
  }
};

TEST_F(Workbook, OwnRoundTripKeepsCellsAndWidths) {
  FillWithWidth();
  ASSERT_EQ(ExportFileViaConverter(XLSX_EXPORT, "C:\\OURS"), 1);
  EXPECT_EQ(folder.Read("OURS.XLSX").substr(0, 2), "PK");
  Clear();
  ASSERT_EQ(ImportFileViaConverter(XLSX_IMPORT, Dos("OURS.XLSX").c_str(), 0), 1) << converterState.lastErrorText;
  ExpectGenerated("liborcus");
  EXPECT_NEAR(SumColumnWidthsTwips(1, 1), WIDE_COLUMN, 15);
}

TEST_F(Workbook, ADamagedFileFailsWithItsText) {
  folder.Write("BAD.XLSX", "PK\x03\x04 this is no workbook");
  EXPECT_EQ(ImportFileViaConverter(XLSX_IMPORT, Dos("BAD.XLSX").c_str(), 0), 0);
  EXPECT_STRNE(converterState.lastErrorText, "");
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY);
}

TEST_F(Workbook, AFailedExportLeavesTheOldFile) {
  FillWithWidth();
  folder.Write("DATA.XLSX", "old workbook");
  // The workbook goes out in one write, at the stream's close.
  SetFileWriteFailureCountdown(1);
  EXPECT_EQ(ExportFileViaConverter(XLSX_EXPORT, Dos("DATA.XLSX").c_str()), 0);
  SetFileWriteFailureCountdown(0);
  EXPECT_TRUE(folder.Read("DATA.XLSX") == "old workbook");
  EXPECT_FALSE(folder.Exists("WKTBNEW.tmp"));
  EXPECT_FALSE(folder.Exists("DATA.BAK"));
}

TEST_F(Workbook, GnumericReadsOursAndWritesItsOwn) {
  if (!ProgramPresent("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  FillWithWidth();
  ASSERT_EQ(ExportFileViaConverter(XLSX_EXPORT, "C:\\OURS"), 1);
  ASSERT_TRUE(Gnumeric("OURS.XLSX", "FROMXLSX.CSV", "Gnumeric_stf:stf_csv"));
  ImportAndExpect(CSV_FILTER, "FROMXLSX.CSV", "ssconvert read ours");
  // Gnumeric's own workbooks from our CSV.
  Clear();
  Fill();
  ASSERT_EQ(ExportFileViaConverter(CSV_FILTER, "C:\\OURS"), 1);
  ASSERT_TRUE(Gnumeric("OURS.CSV", "PEER.XLSX", "Gnumeric_Excel:xlsx2"));
  ASSERT_TRUE(Gnumeric("OURS.CSV", "PEER.ODS", "Gnumeric_OpenCalc:openoffice"));
  KeepFixture("PEER.XLSX", "gnumeric.xlsx");
  KeepFixture("PEER.ODS", "gnumeric.ods");
  ImportAndExpect(XLSX_IMPORT, "PEER.XLSX", "gnumeric.xlsx", TINY_AS_ZERO);
  ImportAndExpect(ODS_IMPORT, "PEER.ODS", "gnumeric.ods");
}

TEST_F(Workbook, LibreOfficeReadsOursAndWritesItsOwn) {
  if (!ProgramPresent("soffice")) GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  FillWithWidth();
  ASSERT_EQ(ExportFileViaConverter(XLSX_EXPORT, "C:\\OURS"), 1);
  ASSERT_TRUE(LibreOffice("OURS.XLSX", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false", "csv"));
  ImportAndExpect(CSV_FILTER, "csv\\OURS.csv", "soffice read ours");
  Clear();
  Fill();
  ASSERT_EQ(ExportFileViaConverter(CSV_FILTER, "C:\\OURS"), 1);
  ASSERT_TRUE(LibreOffice("OURS.CSV", "xlsx", "x"));
  ASSERT_TRUE(LibreOffice("OURS.CSV", "ods", "o"));
  KeepFixture("x/OURS.xlsx", "libreoffice.xlsx");
  KeepFixture("o/OURS.ods", "libreoffice.ods");
  ImportAndExpect(XLSX_IMPORT, "x\\OURS.xlsx", "libreoffice.xlsx");
  ImportAndExpect(ODS_IMPORT, "o\\OURS.ods", "libreoffice.ods");
}

// Workbooks the peers wrote from the generated table (made with QMX_PEER_FIXTURES), read without them.
TEST_F(Workbook, PeerMadeWorkbooksImportEqual) {
  struct Case {
    const char* name;
    WORD filter;
    int losses;
  };
  for (const Case& c : {Case{"gnumeric.xlsx", XLSX_IMPORT, TINY_AS_ZERO}, Case{"gnumeric.ods", ODS_IMPORT, LOSES_NOTHING},
                        Case{"libreoffice.xlsx", XLSX_IMPORT, LOSES_NOTHING},
                        Case{"libreoffice.ods", ODS_IMPORT, LOSES_NOTHING}}) {
    Clear();
    const std::string path = std::string(QMX_TEST_DATA_DIR) + "/" + c.name;
    ASSERT_EQ(ImportFileViaConverter(c.filter, path.c_str(), 0), 1) << c.name << ": " << converterState.lastErrorText;
    ExpectGenerated(c.name, c.losses);
  }
}

// Texts liborcus alone reads empty or short: inline strings of the first sheet only (plain, runs
// with a phonetic run left out, entities, cells and rows without their addresses), and .ods
// texts of several paragraphs, breaks, tabs and runs of blanks, repeated cells and rows, a note
// left out, the first table only. The fixtures are small hand-made files; ssconvert reads the
// .ods as this test expects, and the .xlsx alike where it reads cells without an address at all.
TEST_F(Workbook, InlineStringsAndTextsOfSeveralLinesArriveWhole) {
  struct Cell {
    std::int16_t column, row;
    const char* text;  // null: the number 7 or 5
  };
  struct Case {
    const char* name;
    WORD filter;
    std::vector<Cell> cells;
  };
  const Case cases[] = {
      {"inline.xlsx", XLSX_IMPORT,
       {{1, 1, "alpha"}, {2, 1, "beta "}, {3, 1, "gamma"}, {1, 2, nullptr}, {2, 2, "<&> \xE9"}, {1, 5, "five"}}},
      {"lines.ods", ODS_IMPORT,
       {{1, 1, "one\ntwo"}, {2, 1, "a\tb\nc"}, {3, 1, "a\tb\nc"}, {4, 1, nullptr}, {2, 2, "x   y\nz"},
        {2, 3, "x   y\nz"}, {2, 4, "p1\np2"}, {3, 4, "single"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    const std::string path = std::string(QMX_TEST_DATA_DIR) + "/" + c.name;
    ASSERT_EQ(ImportFileViaConverter(c.filter, path.c_str(), 0), 1) << converterState.lastErrorText;
    int stored = 0;
    const CellRange all = {1, 1, 256, GetLastUsedRow()};
    CellWalk walk;
    for (CellRecord* cell = FirstCellInRange(&walk, &all); cell != nullptr; cell = NextCellInRange(&walk, cell)) ++stored;
    EXPECT_EQ(stored, static_cast<int>(c.cells.size())) << "nothing of the other sheet";
    for (const Cell& cell : c.cells) {
      const CellValueView value = GetCellValueView(cell.column, cell.row);
      if (cell.text == nullptr) {
        EXPECT_EQ(value.stored, VALUE_NUMBER) << cell.column << "," << cell.row;
      } else {
        EXPECT_EQ(std::string(value.text), cell.text) << cell.column << "," << cell.row;
      }
    }
  }
}

}  // namespace
#endif
