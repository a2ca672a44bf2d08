// Converter libraries: loading from the host INI file, the format lists and type lists, file and
// block conversions with the test converter, the results, the save scope of exports after write
// failures and after Cancel at the progress indicator.
#include <cstdlib>
#include <filesystem>

#include "exchange/convert/tests/convert_fixture.h"
#include "formula/recalc.h"

namespace {

using ConverterLoad = ConvertTest;

// Loads converter libraries from the INI list or one by one, then runs file and block conversions
// through the test converter and checks results, files and state. Knobs steer that converter:
// those that matter while it loads are set through Preload, others through Knobs afterwards.
// Formats get their filter index when a type list is built, so that comes before a file
// conversion. Here Filter00 is listed, Filter01 has no key and Filter02 is there again: loading
// stops at the gap without counting it as a failure, and one library stays.
TEST_F(ConverterLoad, StopsAtTheFirstMissingKey) {
  EXPECT_TRUE(LoadListed({QMX_TEST_CONVERTER, "", QMX_TEXT_CONVERTER}));
  EXPECT_EQ(converterState.converterCount, 1);
  EXPECT_EQ(converterState.importFormats.count, 1);
  EXPECT_EQ(converterState.exportFormats.count, 1);
}

TEST_F(ConverterLoad, RefusesWhatItMustNotLoad) {
  // A relative name, a name that is no library, the same library twice.
  folder.Write("NOTLIB.SO", "not a library");
  // Loading goes on after a refusal. The relative name, the file that is no library and the
  // repeated library are refused, the test and text converters load, which makes 2, and the result
  // is false.
  EXPECT_FALSE(LoadListed({"TEST.SO", Dos("NOTLIB.SO"), QMX_TEST_CONVERTER, QMX_TEST_CONVERTER, QMX_TEXT_CONVERTER}));
  EXPECT_EQ(converterState.converterCount, 2);
  EXPECT_FALSE(IsAbsoluteConverterPath("TEXT.SO"));
  // A drive without a backslash means the current folder of that drive, so this path is relative.
  EXPECT_FALSE(IsAbsoluteConverterPath("C:TEXT.SO"));
  EXPECT_FALSE(IsAbsoluteConverterPath("..\\TEXT.SO"));
  EXPECT_TRUE(IsAbsoluteConverterPath("C:\\CONV\\TEXT.SO"));
  EXPECT_TRUE(IsAbsoluteConverterPath("/usr/lib/text.so"));
}

TEST_F(ConverterLoad, ARefusedInitLeavesNoSlotAndTheSixteenthIsRefused) {
  // The first copy refuses CONV_INIT once its knobs say so: load it, set the knob through a
  // second load of the same file, which is refused as the same library.
  TestConverterKnobs* refusingKnobs = Preload("REFUSE.SO");
  // Preload holds the library, so the module's own load gets the same copy with this knob already
  // set when CONV_INIT is called.
  refusingKnobs->refuseInit = 1;
  const std::string refusing = folder.File("REFUSE.SO");
  EXPECT_EQ(LoadConverter(refusing.c_str()), nullptr);
  EXPECT_EQ(refusingKnobs->initCalls, 1);
  EXPECT_EQ(converterState.converterCount, 0);
  for (int i = 0; i < MAX_CONVERTERS; ++i) {
    // Each copy has its own name, because the same library would be refused the second time.
    EXPECT_NE(LoadConverter(CopyOfTestConverter("CONV" + std::to_string(i) + ".SO").c_str()), nullptr) << i;
  }
  EXPECT_EQ(LoadConverter(CopyOfTestConverter("CONV99.SO").c_str()), nullptr);
  EXPECT_EQ(converterState.converterCount, MAX_CONVERTERS);
}

TEST_F(ConverterLoad, TwentyFormatsFillFifteenSlots) {
  ConverterRecord* record = LoadConverter(CopyOfTestConverter("MANY.SO").c_str());
  ASSERT_NE(record, nullptr);
  Knobs()->importFormats = 20;
  // The call returns the number of formats the converter offers, 20, while the slots stop at the
  // limit; slot 14 with *.T14 shows that the first ones are kept in order.
  EXPECT_EQ(CollectConverterFormats(record, true, &converterState.importFormats), 20);
  EXPECT_EQ(converterState.importFormats.count, MAX_CONVERTER_FORMATS);
  EXPECT_STREQ(converterState.importFormats.slots[14].format->pattern, "*.T14");
}

TEST_F(ConverterLoad, TypeListsKeepThePairsThatFit) {
  ConverterRecord* record = LoadConverter(CopyOfTestConverter("LIST.SO").c_str());
  ASSERT_NE(record, nullptr);
  Knobs()->exportFormats = 4;
  CollectConverterFormats(record, false, &converterState.exportFormats);
  char buffer[300];
  ASSERT_TRUE(BuildConverterFilters(false, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Test out 0 (*.T00)");
  EXPECT_STREQ(buffer + std::strlen(buffer) + 1, "*.T00");
  // With room for all four pairs, 4 x 25 + 1 = 101 bytes, the filter index equals the slot.
  EXPECT_EQ(FindFormatByFilterIndex(3, &converterState.exportFormats), &converterState.exportFormats.slots[3]);
  // Two pairs of 19 + 6 bytes and the final NUL need 51 bytes: 50 keeps one pair.
  char small[50];
  EXPECT_FALSE(BuildConverterFilters(false, small, sizeof small));
  EXPECT_EQ(FindFormatByFilterIndex(0, &converterState.exportFormats), &converterState.exportFormats.slots[0]);
  // Building again takes back the index that the larger buffer gave to slot 1. The final NUL sits
  // at 25, right behind the one pair kept.
  EXPECT_EQ(FindFormatByFilterIndex(1, &converterState.exportFormats), nullptr);
  EXPECT_EQ(small[25], '\0');
  // The mark for a format without a filter index must not work as an index itself, or the left-out
  // slots would be found by it.
  EXPECT_EQ(FindFormatByFilterIndex(NO_FILTER_INDEX, &converterState.exportFormats), nullptr);
}

TEST_F(ConverterLoad, ClipboardFormatsAreFoundAndWalked) {
  Preload("CLIP.SO")->clipboardFormat = 0xC100;
  ConverterRecord* record = LoadConverter(folder.File("CLIP.SO").c_str());
  ASSERT_NE(record, nullptr);
  Knobs()->importFormats = 3;
  CollectConverterFormats(record, true, &converterState.importFormats);
  // The walk starts with 0 and ends with 0; the three formats number up from the knob's 0xC100.
  EXPECT_EQ(NextConverterClipboardFormat(0, true), 0xC100);
  EXPECT_EQ(NextConverterClipboardFormat(0xC100, true), 0xC101);
  EXPECT_EQ(NextConverterClipboardFormat(0xC101, true), 0xC102);
  EXPECT_EQ(NextConverterClipboardFormat(0xC102, true), 0);
  EXPECT_TRUE(HasConverterFormat(0xC101, true));
  EXPECT_FALSE(HasConverterFormat(0xC101, false));
  char name[32], second[32];
  EXPECT_TRUE(GetConverterFormatNames(0xC102, name, second, sizeof name, true));
  EXPECT_STREQ(name, "TEST");
  EXPECT_STREQ(second, "Test data");
  EXPECT_FALSE(GetConverterFormatNames(0xC200, name, second, sizeof name, true));
  EXPECT_STREQ(name, "");
}

// ---- Conversions ------------------------------------------------------------------------------

class ConverterFiles : public ConvertTest {
 protected:
  // The converter has to be loaded and the type lists built before a test converts a file, since
  // the format is found by its filter index. The knobs are set back last, so that each test starts
  // from the defaults.
  void SetUp() override {
    ConvertTest::SetUp();
    ASSERT_TRUE(LoadListed({QMX_TEST_CONVERTER}));
    BuildFilters();
    knobs = Knobs();
    ASSERT_NE(knobs, nullptr);
    *knobs = TestConverterKnobs{};
  }
  // The three cells span 2 columns and 3 rows, which gives exports gaps to pass over and the
  // progress a total of 6.
  void FillThree() {
    PutNumber(1, 1, 1.5);
    PutText(2, 1, "two");
    PutNumber(1, 3, -3);
    SetTransferRange(SEL_TABLE, nullptr);
  }
  TestConverterKnobs* knobs = nullptr;
};

TEST_F(ConverterFiles, ExportAddsTheDefaultExtensionOnlyWithoutDot) {
  FillThree();
  std::filesystem::create_directory(folder.File("OUT"));
  EXPECT_EQ(ExportFileViaConverter(0, "C:\\OUT\\DATA"), 1);
  EXPECT_EQ(folder.Read("OUT/DATA.TST"), "1,1,1.5\n2,1,two\n1,3,-3\n");
  EXPECT_EQ(ExportFileViaConverter(0, "C:\\OUT\\DATA.TXT"), 1);
  EXPECT_TRUE(folder.Exists("OUT/DATA.TXT"));
  EXPECT_FALSE(folder.Exists("OUT/DATA.TXT.TST"));
  EXPECT_FALSE(folder.Exists("OUT/WKTBNEW.tmp"));
  EXPECT_EQ(ExportFileViaConverter(5, "C:\\OUT\\X"), 0);  // no such filter
}

TEST_F(ConverterFiles, ImportStoresTypedCellsAndPassesTheOption) {
  folder.Write("IN.TST", "1,1,12.5\n3,2,hello\n2,4,25%\n");
  // The file's lines are column, row and the text as typed, which is why 25% arrives as 0.25 with
  // a number format.
  EXPECT_EQ(ImportFileViaConverter(0, Dos("IN.TST").c_str(), 1), 1);
  EXPECT_EQ(knobs->lastOption, 1u);
  EXPECT_EQ(GetCellValueView(1, 1).number, 12.5);
  EXPECT_STREQ(GetCellValueView(3, 2).text, "hello");
  EXPECT_EQ(GetCellValueView(2, 4).number, 0.25);
  EXPECT_NE(GetCellNumberFormat(2, 4), FMT_GENERAL);  // the percent the typing implies
}

TEST_F(ConverterFiles, ResultsCountByTheWarningBit) {
  folder.Write("IN.TST", "1,1,x\n");
  struct Case {
    WORD result;
    int done;
    const char* text;
  };
  // Bit 0x8000 marks a warning: 0x8001 (32769) counts as done although it has a text, 1 is a
  // failure, and for 0 no text is asked for.
  for (const Case& c : {Case{0, 1, ""}, Case{0x8001, 1, "test result 32769"}, Case{1, 0, "test result 1"}}) {
    knobs->result = c.result;
    knobs->errorTextCalls = 0;
    EXPECT_EQ(ImportFileViaConverter(0, Dos("IN.TST").c_str(), 0), c.done) << c.result;
    EXPECT_EQ(knobs->errorTextCalls, c.result == 0 ? 0 : 1);
    EXPECT_STREQ(converterState.lastErrorText, c.text);
  }
  // A slot without entry gives CONV_NO_ENTRY without a call.
  ConverterFormatSlot slot = converterState.importFormats.slots[0];
  ConverterRecord none{nullptr, 0};
  slot.converter = &none;
  EXPECT_EQ(CallConverter(CONV_IMPORT, nullptr, 0, &slot), CONV_NO_ENTRY);
}

TEST_F(ConverterFiles, BadCellsGiveFailedAndChangeNothing) {
  folder.Write("IN.TST", "");
  knobs->badCells = 1;
  // The import itself succeeds: the refused cells show in the statuses the callback gave to the
  // converter, not in the result of the conversion.
  EXPECT_EQ(ImportFileViaConverter(0, Dos("IN.TST").c_str(), 0), 1);
  ASSERT_EQ(knobs->badStatuses.size(), 5u);
  for (WORD status : knobs->badStatuses) EXPECT_EQ(status, CTRL_FAILED);
  EXPECT_EQ(GetLastUsedRow(), 1);
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY);
}

TEST_F(ConverterFiles, AFailedExportLeavesTheOldFile) {
  FillThree();
  folder.Write("DATA.TST", "old contents");
  knobs->repeatExport = 40000;  // more than one disk buffer, so the stream writes while the converter runs
  // Each round starts the failure countdown one higher, so that the export breaks off at different
  // points; the target, the temporary file and the backup have to look the same after each.
  for (int n = 1; n <= 3; ++n) {
    SetFileWriteFailureCountdown(n);
    EXPECT_EQ(ExportFileViaConverter(0, Dos("DATA.TST").c_str()), 0) << n;
    SetFileWriteFailureCountdown(0);
    EXPECT_EQ(folder.Read("DATA.TST"), "old contents") << n;
    EXPECT_FALSE(folder.Exists("WKTBNEW.tmp")) << n;
    EXPECT_FALSE(folder.Exists("DATA.BAK")) << n;
    EXPECT_EQ(converterState.progressMode, PROGRESS_NONE);
  }
  // Afterwards an export goes through and keeps the old file as the backup.
  knobs->repeatExport = 1;
  EXPECT_EQ(ExportFileViaConverter(0, Dos("DATA.TST").c_str()), 1);
  EXPECT_EQ(folder.Read("DATA.BAK"), "old contents");
  EXPECT_EQ(folder.Read("DATA.TST"), "1,1,1.5\n2,1,two\n1,3,-3\n");
}

TEST_F(ConverterFiles, CancelAtTheProgressAbortsAndLeavesTheOldFile) {
  for (int i = 1; i <= 200; ++i) PutNumber(1, static_cast<std::int16_t>(i), i);
  SetTransferRange(SEL_TABLE, nullptr);
  folder.Write("DATA.TST", "old contents");
  // The button press is arranged beforehand, because the export does not return until it is over.
  ScriptPressButton(GetSuiteString(IDS_PROGRESS_WRITING), IDCANCEL);
  EXPECT_EQ(ExportFileViaConverter(0, Dos("DATA.TST").c_str()), 0);
  EXPECT_EQ(knobs->abortCalls, 1);
  EXPECT_EQ(folder.Read("DATA.TST"), "old contents");
  EXPECT_FALSE(folder.Exists("WKTBNEW.tmp"));
  EXPECT_EQ(converterState.progressMode, PROGRESS_NONE);
  EXPECT_EQ(converterState.progressControl, 0);
}

TEST_F(ConverterFiles, OneProgressAtATime) {
  FillThree();
  StreamObject* stream = OpenStream(0, STREAM_WRITE | STREAM_MEMORY);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(BeginTransferProgress(0, nullptr, "first", stream, true), 1);
  const HWND control = converterState.progressControl;
  EXPECT_EQ(converterState.progressTotal, 6u);  // 2 x 3 cells
  EXPECT_EQ(BeginTransferProgress(0, nullptr, "second", stream, false), 0);
  EXPECT_EQ(converterState.progressControl, control);
  AdvanceTransferProgress(2, 2);  // (2 - 1) * 2 + 2
  EXPECT_EQ(GetSuiteProgressPosition(control), 4u);
  EndTransferProgress();
  EXPECT_FALSE(IsWindow(control));
  EXPECT_EQ(BeginTransferProgress(0, nullptr, nullptr, nullptr, true), 0);
  // Closing a memory stream hands its block to the caller, who frees it.
  GlobalFree(CloseStream(stream));
  // An empty range has a total of 0, which divides nothing.
  const CellRange empty = {3, 3, 2, 2};
  SetTransferRange(SEL_CELLS, &empty);
  stream = OpenStream(0, STREAM_WRITE | STREAM_MEMORY);
  EXPECT_EQ(BeginTransferProgress(0, nullptr, nullptr, stream, true), 1);
  EXPECT_EQ(converterState.progressTotal, 0u);
  AdvanceTransferProgress(5, 5);
  EndTransferProgress();
  GlobalFree(CloseStream(stream));
}

TEST_F(ConverterFiles, BlocksGoBothWays) {
  // SetUp's converter is dropped so that BLOCK.SO takes Filter00. Its clipboard format is set
  // before loading, because loading collects the formats.
  ResetConverterStateForTests();
  Preload("BLOCK.SO")->clipboardFormat = 0xC180;
  ASSERT_TRUE(LoadListed({folder.File("BLOCK.SO")}));
  FillThree();
  const HGLOBAL block = ExportBlockViaConverter(0xC180);
  ASSERT_NE(block, 0);
  EXPECT_EQ(BlockBytes(block), "1,1,1.5\n2,1,two\n1,3,-3\n");
  // The table is emptied so that the -3 below can come only from the block.
  ASSERT_EQ(ResetTable(window), 1);
  EXPECT_EQ(ImportBlockViaConverter(0xC180, block, 0), 1);
  EXPECT_EQ(GetCellValueView(1, 3).number, -3);
  GlobalFree(block);
  EXPECT_EQ(ExportBlockViaConverter(0xC999), 0);
  Knobs()->result = 1;
  EXPECT_EQ(ExportBlockViaConverter(0xC180), 0);
}

TEST_F(ConverterFiles, Biff5GoesIntoTheStreamBookOfACompoundFile) {
  ResetConverterStateForTests();
  Preload("BIFF.SO")->compound = 1;
  ASSERT_TRUE(LoadListed({folder.File("BIFF.SO")}));
  // The new converter's format has no filter index until the lists are built again.
  BuildFilters();
  FillThree();
  ASSERT_EQ(ExportFileViaConverter(0, Dos("BOOK.TST").c_str()), 1);
  EXPECT_EQ(folder.Read("BOOK.TST").substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  ASSERT_EQ(ResetTable(window), 1);
  EXPECT_EQ(ImportFileViaConverter(0, Dos("BOOK.TST").c_str(), 0), 1);
  EXPECT_STREQ(GetCellValueView(2, 1).text, "two");
  // An independent reader finds the stream when python3-olefile is there.
  if (std::system("PATH=/usr/bin:$PATH python3 -c 'import olefile' 2>/dev/null") != 0) {
    // The round trip through the module's own reader has been checked by now; it would not show an
    // error that writer and reader share, which is what the outside reader is for.
    GTEST_SKIP() << "python3-olefile is not installed";
  }
  const std::string command = "PATH=/usr/bin:$PATH python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                              "sys.exit(0 if o.openstream('BOOK').read()==b'1,1,1.5\\n2,1,two\\n1,3,-3\\n' else 1)\" " +
                              folder.File("BOOK.TST");
  // Exit code 0 means that the stream BOOK held exactly the three exported lines.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
