// File saves and opens: the previous file and its ".BAK" in every case of target name, failed
// and abandoned saves that leave the previous file byte for byte and no temporary file, fault
// injection at every write, open and allocation of a save and at every read of a load, and the
// messages of an open that is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/subheap.h"
#include "exchange/files/tablefile.h"
#include "exchange/files/tests/describe_table.h"
#include "exchange/files/tests/files_fixture.h"
#include "formula/recalc.h"
#include "platform/user/msgbox.h"

namespace {

class BackupTest : public FilesTest {
 protected:
  void Fill(int n) {
    for (int i = 1; i <= n; ++i) {
      const double d = i * 1.5;
      ASSERT_EQ(SetCellValue(static_cast<std::int16_t>(i % 7 + 1), static_cast<std::int16_t>(i), VALUE_NUMBER, &d), 1);
      ASSERT_EQ(SetCellValue(static_cast<std::int16_t>(i % 5 + 9), static_cast<std::int16_t>(i), VALUE_TEXT, "a text of a cell"), 1);
    }
    RecalcTable();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path)) {
      if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), folder.path).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The files of the folder but the settings files the module keeps there.
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> names;
    for (const std::string& name : Files()) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".INI") names.push_back(name);
    }
    return names;
  }
};

TEST_F(BackupTest, ThePreviousFileBecomesTheBakFileInEveryCaseOfName) {
  struct Case {
    const char* folder;  // made under C:
    const char* target;  // DOS name
    const char* saved;   // file of the target, relative to the folder
    const char* previous;  // where the previous file ends up ("" nowhere)
  };
  const Case cases[] = {
      {"DATA", "C:\\DATA\\SALES.TBL", "DATA/SALES.TBL", "DATA/SALES.BAK"},
      {"V1.0", "C:\\V1.0\\SALES", "V1.0/SALES", "V1.0/WKTBTMP.bkp"},  // no name from the folder's dot
      {"OLD", "C:\\OLD\\KEEP.BAK", "OLD/KEEP.BAK", ""},               // the new version replaces the old
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::filesystem::create_directory(folder.File(c.folder));
    folder.Write(std::string(c.folder) + "/SALES.BAK", "an older backup");
    folder.Write(c.saved, "the previous file");
    ASSERT_NO_FATAL_FAILURE(Fill(3));
    ASSERT_EQ(SaveTableFile(window, c.target), 1);
    EXPECT_STREQ(Table()->filePath, c.target);
    const std::string saved = folder.Read(c.saved);
    EXPECT_EQ(saved.substr(0, 4), std::string("\x01\x00\x06\x00", 4));
    if (c.previous[0] != '\0') {
      EXPECT_EQ(folder.Read(c.previous), "the previous file");
    }
    EXPECT_FALSE(Has(std::string(c.folder) + "/WKTBNEW.tmp"));
    if (std::string(c.previous).find("WKTBTMP") == std::string::npos) {
      EXPECT_FALSE(Has(std::string(c.folder) + "/WKTBTMP.bkp"));
    }
    // Opened again, the table is what was saved.
    const std::string before = DescribeTable();
    ASSERT_EQ(ResetTable(window), 1);
    ASSERT_EQ(OpenTableFile(window, c.target), 1);
    EXPECT_EQ(DescribeTable(), before);
  }
  // A new file: no temporary file and no ".BAK".
  ASSERT_EQ(SaveTableFile(window, "C:\\NEW.TBL"), 1);
  EXPECT_TRUE(Has("NEW.TBL"));
  EXPECT_FALSE(Has("NEW.BAK"));
  EXPECT_FALSE(Has("WKTBTMP.bkp"));
  EXPECT_FALSE(Has("WKTBNEW.tmp"));
}

// Every write, open and global allocation of a save failing in turn: each failed save leaves the
// previous file byte for byte, no temporary file, no block and the table unchanged; the first
// that gets through saves the table.
TEST_F(BackupTest, FaultsAtEveryStepOfASaveLeaveThePreviousFile) {
  ASSERT_NO_FATAL_FAILURE(Fill(2));
  ASSERT_EQ(SaveTableFile(window, "C:\\SALES.TBL"), 1);
  const std::string previous = folder.Read("SALES.TBL");
  ASSERT_NO_FATAL_FAILURE(Fill(3000));  // more than one disk buffer of records
  const std::string table = DescribeTable();
  const std::vector<std::string> files = DataFiles();
  using Setter = void (*)(int);
  const Setter setters[] = {SetFileWriteFailureCountdown, SetFileOpenFailureCountdown, SetGlobalFailureCountdown};
  for (Setter set : setters) {
    int failures = 0;
    for (int n = 1; n < 100; ++n) {
      SCOPED_TRACE(n);
      const int blocks = GetGlobalBlockCount();
      set(n);
      const int saved = SaveTableFile(window, "C:\\SALES.TBL");
      set(0);
      EXPECT_EQ(DescribeTable(), table);
      EXPECT_EQ(GetOpenFileCount(), 0);
      if (saved == 1) break;
      ++failures;
      EXPECT_EQ(folder.Read("SALES.TBL"), previous);
      EXPECT_EQ(DataFiles(), files);
      EXPECT_EQ(GetGlobalBlockCount(), blocks);
      EXPECT_FALSE(BackupInProgress());
    }
    EXPECT_GT(failures, 0);
    // The save that got through replaced the file; it is undone for the next kind of fault.
    ASSERT_NE(folder.Read("SALES.TBL"), previous);
    folder.Write("SALES.TBL", previous);
    std::filesystem::remove(folder.File("SALES.BAK"));
  }
  // The memory save under the same allocation faults: no block, nothing left behind.
  for (int n = 1; n < 100; ++n) {
    const int blocks = GetGlobalBlockCount();
    SetGlobalFailureCountdown(n);
    DWORD size = 7;
    HGLOBAL block = 9;
    const int saved = SaveTableToMemory(window, &size, &block, true);
    SetGlobalFailureCountdown(0);
    if (saved == 1) {
      GlobalFree(block);
      break;
    }
    EXPECT_EQ(block, 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(GetGlobalBlockCount(), blocks) << n;
  }
}

// A save abandoned by a Throw passing through (the heap's out-of-memory recovery point) is a
// failure like any other.
TEST_F(BackupTest, AnAbandonedSaveLeavesThePreviousFile) {
  folder.Write("SALES.TBL", "the previous file");
  ASSERT_NO_FATAL_FAILURE(Fill(3));
  CATCHBUF outer;
  const int code = Catch(outer, [&] {
    BackupScope backup("C:\\SALES.TBL");
    folder.Write("WKTBNEW.tmp", "half a new file");
    Throw(&outer, 77);
  });
  EXPECT_EQ(code, 77);
  EXPECT_FALSE(BackupInProgress());
  EXPECT_EQ(folder.Read("SALES.TBL"), "the previous file");
  EXPECT_FALSE(Has("WKTBNEW.tmp"));
  EXPECT_FALSE(Has("WKTBTMP.bkp"));
}

// Every read, open and global allocation of a load failing in turn, called directly and through
// the table window's message (under which the heap raises its failures as Throws): each failed
// load leaves the table as it was given, empty, with its path.
TEST_F(BackupTest, FaultsAtEveryReadOfALoadLeaveTheTableAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Fill(3000));
  ASSERT_EQ(SaveTableFile(window, "C:\\SALES.TBL"), 1);
  const std::string saved = DescribeTable();
  ASSERT_EQ(ResetTable(window), 1);
  lstrcpyn(Table()->filePath, "C:\\BEFORE.TBL", FILE_PATH_SIZE);
  const std::string empty = DescribeTable();
  using Setter = void (*)(int);
  struct Case {
    Setter set;
    bool byMessage;
    bool mustFail;  // some n makes the load fail
  };
  const Case cases[] = {{SetFileReadFailureCountdown, false, true},
                        {SetFileOpenFailureCountdown, false, true},
                        {SetGlobalFailureCountdown, false, false},
                        {SetGlobalFailureCountdown, true, true}};
  for (const Case& c : cases) {
    int failures = 0;
    for (int n = 1; n < 400; ++n) {
      SCOPED_TRACE(n);
      c.set(n);
      const LRESULT loaded = c.byMessage ? SendMessage(window, TWM_LOAD_NATIVE, 0, reinterpret_cast<LPARAM>("C:\\SALES.TBL"))
                                         : OpenTableFile(window, "C:\\SALES.TBL");
      c.set(0);
      SelectTable(window);
      EXPECT_EQ(GetOpenFileCount(), 0);
      if (loaded == 1) {
        EXPECT_EQ(DescribeTable(), saved);
        break;
      }
      ++failures;
      EXPECT_EQ(DescribeTable(), empty);
      EXPECT_STREQ(Table()->filePath, "C:\\BEFORE.TBL");
      EXPECT_EQ(CheckCellStore(), nullptr);
    }
    if (c.mustFail) {
      EXPECT_GT(failures, 0);
    }
    ASSERT_EQ(ResetTable(window), 1);
    lstrcpyn(Table()->filePath, "C:\\BEFORE.TBL", FILE_PATH_SIZE);
  }
}

TEST_F(BackupTest, OpeningATextFileShowsNotATableThenTheReadError) {
  folder.Write("NOTES.TBL", "these are notes, no table");
  SetQuietMode(0);
  ResetMessageBoxRecords();
  lstrcpyn(Table()->filePath, "C:\\KEPT.TBL", FILE_PATH_SIZE);
  EXPECT_EQ(OpenTableFile(window, "C:\\NOTES.TBL"), 0);
  EXPECT_EQ(OpenTableFile(window, "C:\\MISSING.TBL"), 0);
  std::vector<std::string> texts;
  for (const MessageBoxRecord& record : GetMessageBoxRecords()) texts.push_back(record.text);
  const std::string notTable = LoadUiString(IDS_NOT_TABLE_FILE);
  const std::string readError = LoadUiString(IDS_READ_ERROR);
  ASSERT_FALSE(notTable.empty());
  ASSERT_FALSE(readError.empty());
  EXPECT_EQ(texts, (std::vector<std::string>{notTable, readError, readError, readError}));
  EXPECT_STREQ(Table()->filePath, "C:\\KEPT.TBL");
}

}  // namespace
