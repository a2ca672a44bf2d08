// The text converter through the module: CSV and tab-separated files in UTF-8, CF_TEXT blocks,
// unmappable characters, and round trips through Gnumeric's ssconvert and LibreOffice headless
// (each skipped with a message when the program is absent).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/convert/tests/peer_table.h"
#include "module/startup.h"

namespace {


using TextConverter = TextConverterTest;

// Drives the text converter through the module's import and export calls and compares table cells
// with exact bytes in the test folder. An export needs its range set first, by SetTransferRange or
// by Fill, and Clear empties the table before a result is read back, so that old cells cannot
// satisfy the checks. The peer tests export the generated table, let another program rewrite it
// and import that; the last test reads kept copies of such files and needs no program.
TEST_F(TextConverter, ListsCsvAndTabSeparatedText) {
  char buffer[300];
  ASSERT_TRUE(BuildConverterFilters(true, buffer, sizeof buffer));
  // The buffer holds several strings separated by NULs; this comparison sees the first one only.
  EXPECT_STREQ(buffer, "Comma-separated values (*.CSV)");
  EXPECT_TRUE(HasConverterFormat(1, true));  // CF_TEXT
  EXPECT_TRUE(HasConverterFormat(1, false));
  ConverterFormatSlot* text = FindFormatByClipboardId(1, &converterState.importFormats);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->filterIndex, NO_FILTER_INDEX);  // CF_TEXT has no file type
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
  // The leading comma makes an empty first field, which stores no cell.
  EXPECT_EQ(GetValueKind(1, 2), VALUE_EMPTY);
  // A line break inside quotes stays in the cell and starts no new row.
  EXPECT_STREQ(GetCellValueView(2, 2).text, "two\nlines");
  // The percent sign is evaluated as if typed: 50% becomes the number 0.5.
  EXPECT_EQ(GetCellValueView(3, 2).number, 0.5);
  // The blank third line still takes a row, so the last line lands in row 4.
  EXPECT_EQ(GetLastUsedRow(), 4);
  // Two UTF-8 bytes become the single 1252 byte E9, and the three of the euro sign become 80.
  EXPECT_STREQ(GetCellValueView(1, 4).text, "caf\xE9 \x80");
  EXPECT_STREQ(GetCellValueView(2, 4).text, "=A1");  // kept as text, not compiled
  EXPECT_EQ(GetCellValueView(3, 4).number, -1e300);
}

TEST_F(TextConverter, UnmappableCharactersBecomeQuestionMarksWithAWarning) {
  // Two Greek letters of two bytes each and one Chinese character of three; each character, not
  // each byte, gives one question mark.
  folder.Write("IN.TXT", "\xCE\xB1\xCE\xB2\tok\n\xE4\xB8\xAD\n");
  ASSERT_EQ(ImportFileViaConverter(TSV_FILTER, Dos("IN.TXT").c_str(), 0), 1);  // 0x8001 counts as done
  EXPECT_STREQ(GetCellValueView(1, 1).text, "??");
  EXPECT_STREQ(GetCellValueView(2, 1).text, "ok");
  EXPECT_STREQ(GetCellValueView(1, 2).text, "?");
  // The count of replaced characters as text: two in the first row and one in the second.
  EXPECT_STREQ(converterState.lastErrorText, "3");
}

TEST_F(TextConverter, ExportsDisplayTextsWithGapsInUtf8) {
  PutNumber(1, 1, 1.5);
  PutText(3, 1, "a,b");
  PutText(2, 3, "\xE9t\xE9");
  PutNumber(1, 3, 0.1 + 0.2);  // more digits than the General format shows
  SetTransferRange(SEL_TABLE, nullptr);
  // The name comes without an extension; the chosen type adds .CSV here and .TXT below.
  ASSERT_EQ(ExportFileViaConverter(CSV_FILTER, "C:\\OUT"), 1);
  // The gap in column 2 gives two commas in a row, the unused row 2 an empty line, and row 3 ends
  // at its last used cell without trailing commas.
  EXPECT_EQ(folder.Read("OUT.CSV"), "1.5,,\"a,b\"\r\n\r\n0.30000000000000004,\xC3\xA9t\xC3\xA9\r\n");
  ASSERT_EQ(ExportFileViaConverter(TSV_FILTER, "C:\\OUT"), 1);
  // With tabs as separators the comma in "a,b" needs no quotes.
  EXPECT_EQ(folder.Read("OUT.TXT"), "1.5\t\ta,b\r\n\r\n0.30000000000000004\t\xC3\xA9t\xC3\xA9\r\n");
}

TEST_F(TextConverter, ClipboardTextBothWays) {
  PutText(1, 1, "x\xE9");
  PutNumber(2, 2, 7);
  const CellRange range = {1, 1, 2, 2};
  SetTransferRange(SEL_CELLS, &range);
  const HGLOBAL block = ExportBlockViaConverter(1);
  ASSERT_NE(block, 0);
  // Eight bytes of text and the NUL: the empty cell before 7 leaves a leading tab. Only nine bytes
  // are compared because a global block may be larger than the size asked for.
  EXPECT_EQ(BlockBytes(block).substr(0, 9), std::string("x\xE9\r\n\t7\r\n", 8) + '\0');  // 1252, NUL-terminated
  Clear();
  ASSERT_EQ(ImportBlockViaConverter(1, block, 0), 1);
  EXPECT_STREQ(GetCellValueView(1, 1).text, "x\xE9");
  EXPECT_EQ(GetCellValueView(2, 2).number, 7);
  // The import leaves the block to its caller, so it is freed here, after the last use.
  GlobalFree(block);
}

TEST_F(TextConverter, AForeignFileOpensThroughTheConverterOfItsExtension) {
  folder.Write("IN.TXT", "a\tb\n");
  folder.Write("IN.XYZ", "a,b\n");
  // Type -1 leaves the choice to the extension; .TXT selects the tab-separated type.
  ASSERT_EQ(OpenFileInTable(frame, Dos("IN.TXT").c_str(), 1, -1), window);
  EXPECT_STREQ(GetCellValueView(2, 1).text, "b");
  EXPECT_EQ(OpenFileInTable(frame, Dos("IN.XYZ").c_str(), 1, -1), 0);  // no converter takes .XYZ
  EXPECT_EQ(OpenFileInTable(frame, Dos("IN.XYZ").c_str(), 1, 2), window);  // the CSV type chosen
  EXPECT_STREQ(GetCellValueView(2, 1).text, "b");
  // Extensions match in any case, and .TSV leads to the same filter as .TXT.
  EXPECT_EQ(FindImportFilterForName("DATA.CsV"), CSV_FILTER);
  EXPECT_EQ(FindImportFilterForName("DATA.TSV"), TSV_FILTER);
  EXPECT_EQ(FindImportFilterForName("DATA"), NO_FILTER_INDEX);
}

TEST_F(TextConverter, FieldsBeyondTheTableAreLeftOut) {
  // After "near" the 300 commas make "far" field 301, beyond the table's 256 columns.
  std::string line(300, ',');
  line += "far\n";
  folder.Write("WIDE.CSV", "near" + line);
  ASSERT_EQ(ImportFileViaConverter(CSV_FILTER, Dos("WIDE.CSV").c_str(), 0), 1);
  EXPECT_STREQ(GetCellValueView(1, 1).text, "near");
  // Counted from 0: only column 1 is used, and the field left out has not widened the table.
  EXPECT_EQ(Table()->lastUsedColumn, 0);
}

// ---- Peers ------------------------------------------------------------------------------------

TEST_F(PeerRoundTrip, GnumericReadsAndWritesCsv) {
  if (!ProgramPresent("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  Fill();
  ASSERT_EQ(ExportFileViaConverter(CSV_FILTER, "C:\\OURS"), 1);
  const std::string command = "ssconvert --import-encoding=UTF-8 --import-type=Gnumeric_stf:stf_csvtab --export-type=Gnumeric_stf:stf_csv " + folder.File("OURS.CSV") + " " +
                              folder.File("PEER.CSV") + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Copied before the import, so the peer's file is kept even when the checks below fail.
  KeepFixture("PEER.CSV", "gnumeric.csv");
  Clear();
  ASSERT_EQ(ImportFileViaConverter(CSV_FILTER, Dos("PEER.CSV").c_str(), 0), 1);
  ExpectGenerated("ssconvert");
}

TEST_F(PeerRoundTrip, LibreOfficeReadsAndWritesCsv) {
  if (!ProgramPresent("soffice")) GTEST_SKIP() << "soffice (libreoffice-calc-nogui) is not installed";
  Fill();
  ASSERT_EQ(ExportFileViaConverter(CSV_FILTER, "C:\\OURS"), 1);
  // The output takes its base name from the input, so a directory of its own keeps it apart from
  // OURS.CSV.
  std::filesystem::create_directory(folder.File("peer"));
  // HOME and the profile lie in the test folder, so the user's own settings have no influence. A
  // hang ends after 25 seconds with a nonzero status, which fails the assertion below.
  const std::string command = "cd " + folder.path + " && HOME=" + folder.path +
                              " timeout 25 soffice -env:UserInstallation=file://" + folder.path +
                              "/profile --headless --infilter=CSV:44,34,76 "
                              "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false' "
                              "--outdir peer OURS.CSV >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  KeepFixture("peer/OURS.csv", "libreoffice.csv");
  Clear();
  // The file on disk is OURS.csv, so this path counts on a lookup that ignores case.
  ASSERT_EQ(ImportFileViaConverter(CSV_FILTER, Dos("peer\\OURS.CSV").c_str(), 0), 1);
  ExpectGenerated("soffice");
}

// Files the peers wrote from the generated table (made with QMX_PEER_FIXTURES), read without them.
TEST_F(PeerRoundTrip, PeerMadeFilesImportEqual) {
  for (const char* name : {"gnumeric.csv", "libreoffice.csv"}) {
    // A path of the host, passed without Dos because the file lies outside the test folder.
    const std::string path = std::string(QMX_TEST_DATA_DIR) + "/" + name;
    // Without this the second file could pass on cells left by the first.
    Clear();
    ASSERT_EQ(ImportFileViaConverter(CSV_FILTER, path.c_str(), 0), 1) << name;
    ExpectGenerated(name);
  }
}

}  // namespace
