// Files: OpenFile styles, the _l functions, DOS-style names and injected read and write failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/tests/test_folder.h"

namespace {

class FilesTest : public ::testing::Test {
 protected:
  TestFolder folder;
  void SetUp() override { SetDriveRoot('C', folder.path.c_str()); }
  void TearDown() override {
    EXPECT_EQ(GetOpenFileCount(), 0);
    ResetFilesForTests();
    ResetNamesForTests();
  }
};

TEST_F(FilesTest, ExistDeleteAndParseReportThroughTheRecord) {
  std::string path = folder.File("TABLE.TBL");
  OFSTRUCT info{};
  EXPECT_EQ(OpenFile(path.c_str(), &info, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, DOS_FILE_NOT_FOUND);
  EXPECT_STREQ(info.szPathName, "C:\\TABLE.TBL");  // the DOS form, on the drive whose root holds it

  folder.Write("TABLE.TBL", "data");
  EXPECT_GT(OpenFile(path.c_str(), &info, OF_EXIST), 0);
  EXPECT_EQ(info.nErrCode, 0u);
  EXPECT_EQ(GetOpenFileCount(), 0);  // OF_EXIST closes again

  std::string dosName = folder.path + "\\sub\\..\\TABLE.TBL";
  EXPECT_EQ(OpenFile(dosName.c_str(), &info, OF_EXIST), HFILE_ERROR);  // "sub" does not exist
  std::string dotted = folder.path + "\\.\\TABLE.TBL";
  EXPECT_GT(OpenFile(dotted.c_str(), &info, OF_EXIST), 0);
  EXPECT_STREQ(info.szPathName, "C:\\TABLE.TBL");
  EXPECT_GT(OpenFile("c:\\table.tbl", &info, OF_EXIST), 0);  // any case
  EXPECT_STREQ(info.szPathName, "C:\\TABLE.TBL");              // spelled as on disk

  EXPECT_EQ(OpenFile(folder.path.c_str(), &info, OF_EXIST), HFILE_ERROR);  // a folder is no file
  EXPECT_EQ(OpenFile(folder.path.c_str(), &info, OF_READ), HFILE_ERROR);

  EXPECT_EQ(OpenFile("C:\\.\\new.tbl", &info, OF_PARSE), 0);
  EXPECT_STREQ(info.szPathName, "C:\\new.tbl");  // a new name keeps its spelling
  EXPECT_GT(OpenFile(path.c_str(), &info, OF_DELETE), 0);
  EXPECT_FALSE(folder.Exists("TABLE.TBL"));
  EXPECT_EQ(OpenFile(path.c_str(), &info, OF_DELETE), HFILE_ERROR);
}

TEST_F(FilesTest, CreateWriteSeekReadAndCut) {
  std::string path = folder.File("out.bin");
  OFSTRUCT info{};
  HFILE file = OpenFile(path.c_str(), &info, OF_CREATE | OF_WRITE);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_lwrite(file, "hello world", 11), 11u);
  EXPECT_EQ(_llseek(file, 5, FILE_BEGIN), 5);
  EXPECT_EQ(_lwrite(file, "", 0), 0u);  // cuts the file at 5
  EXPECT_EQ(_llseek(file, 0, FILE_END), 5);
  EXPECT_EQ(_lclose(file), 0);
  EXPECT_EQ(_lclose(file), HFILE_ERROR);
  EXPECT_EQ(folder.Read("out.bin"), "hello");

  file = _lopen(path.c_str(), READ);
  char buffer[16] = {};
  EXPECT_EQ(_lread(file, buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(_lread(file, buffer, sizeof buffer), 0u);  // end of file
  EXPECT_EQ(_lwrite(file, "x", 1), static_cast<UINT>(HFILE_ERROR));  // opened for reading
  EXPECT_EQ(_llseek(file, -2, FILE_END), 3);
  EXPECT_EQ(_hread(file, buffer, 2), 2);
  _lclose(file);

  file = _lcreat(path.c_str(), 0);  // empties it
  EXPECT_EQ(_llseek(file, 0, FILE_END), 0);
  _lclose(file);
  EXPECT_EQ(_lopen(folder.File("missing").c_str(), READ_WRITE), HFILE_ERROR);
}

TEST_F(FilesTest, InjectedFailuresHitTheNthReadOrWrite) {
  std::string path = folder.File("f.bin");
  HFILE file = _lcreat(path.c_str(), 0);
  SetFileWriteFailureCountdown(2);
  EXPECT_EQ(_lwrite(file, "ab", 2), 2u);
  EXPECT_EQ(_lwrite(file, "cd", 2), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(_hwrite(file, "ef", 2), 2);
  _llseek(file, 0, FILE_BEGIN);
  SetFileReadFailureCountdown(1);
  char buffer[8] = {};
  EXPECT_EQ(_lread(file, buffer, 8), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(_lread(file, buffer, 8), 4u);
  EXPECT_EQ(std::string(buffer, 4), "abef");
  _lclose(file);
}

TEST_F(FilesTest, DosNamesWithDrivesCaseAndWindows1252) {
  folder.Write("Caf\xC3\xA9 \xE2\x82\xAC.txt", "euro");  // "Café €.txt" in UTF-8 on disk
  OFSTRUCT info{};
  HFILE file = OpenFile("C:\\CAF\xC9 \x80.TXT", &info, OF_READ);  // É and € in Windows-1252
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_STREQ(info.szPathName, "C:\\Caf\xE9 \x80.txt");
  char buffer[8] = {};
  EXPECT_EQ(_lread(file, buffer, sizeof buffer), 4u);
  _lclose(file);

  // A new file gets the UTF-8 of its Windows-1252 name.
  file = OpenFile("C:\\\xC4rger.tbl", &info, OF_CREATE | OF_WRITE);
  ASSERT_NE(file, HFILE_ERROR);
  _lclose(file);
  EXPECT_TRUE(folder.Exists("\xC3\x84rger.tbl"));

  // OF_REOPEN opens the DOS form kept in the record.
  EXPECT_EQ(OpenFile("C:\\caf\xE9 \x80.txt", &info, OF_EXIST), 1);
  file = OpenFile(nullptr, &info, OF_REOPEN | OF_READ);
  ASSERT_NE(file, HFILE_ERROR);
  _lclose(file);

  EXPECT_EQ(OpenFile("Q:\\TABLE.TBL", &info, OF_READ), HFILE_ERROR);  // a drive without a root
  EXPECT_EQ(info.nErrCode, DOS_INVALID_DRIVE);
  EXPECT_EQ(OpenFile("C:\\NO\\TABLE.TBL", &info, OF_CREATE), HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, DOS_PATH_NOT_FOUND);
  EXPECT_EQ(_lopen("C:\\NO\\TABLE.TBL", READ), HFILE_ERROR);
}

// A DOS form longer than the record holds fails instead of keeping a cut name that OF_REOPEN would
// take for another file.
TEST_F(FilesTest, NameTooLongForTheRecordFails) {
  std::string name = "C:\\" + std::string(130, 'N') + ".TBL";
  OFSTRUCT info{};
  EXPECT_EQ(OpenFile(name.c_str(), &info, OF_CREATE | OF_WRITE), HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, DOS_PATH_NOT_FOUND);
  EXPECT_EQ(std::strlen(info.szPathName), sizeof info.szPathName - 1);
  EXPECT_FALSE(folder.Exists(std::string(130, 'N') + ".TBL"));
}

TEST_F(FilesTest, InjectedOpenFailureAndRename) {
  folder.Write("OLD.TBL", "x");
  SetFileOpenFailureCountdown(2);
  HFILE first = _lopen("C:\\OLD.TBL", READ);
  EXPECT_NE(first, HFILE_ERROR);
  _lclose(first);
  OFSTRUCT info{};
  EXPECT_EQ(OpenFile("C:\\OLD.TBL", &info, OF_READ), HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, DOS_ACCESS_DENIED);
  HFILE file = OpenFile("C:\\OLD.TBL", &info, OF_READ);  // fires once
  EXPECT_NE(file, HFILE_ERROR);
  _lclose(file);

  EXPECT_EQ(RenameDosFile("c:\\old.tbl", "C:\\New.Tbl"), TRUE);
  EXPECT_FALSE(folder.Exists("OLD.TBL"));
  EXPECT_EQ(folder.Read("New.Tbl"), "x");
  EXPECT_EQ(RenameDosFile("C:\\OLD.TBL", "C:\\X.TBL"), FALSE);
}

TEST_F(FilesTest, ResetClosesEveryFile) {
  std::string path = folder.File("a");
  _lcreat(path.c_str(), 0);
  _lcreat(path.c_str(), 0);
  EXPECT_EQ(GetOpenFileCount(), 2);
  ResetFilesForTests();
}

}  // namespace
