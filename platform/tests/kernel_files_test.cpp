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
  void TearDown() override {
    EXPECT_EQ(GetOpenFileCount(), 0);
    ResetFilesForTests();
  }
};

TEST_F(FilesTest, ExistDeleteAndParseReportThroughTheRecord) {
  std::string path = folder.File("TABLE.TBL");
  OFSTRUCT info{};
  EXPECT_EQ(OpenFile(path.c_str(), &info, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, DOS_FILE_NOT_FOUND);
  EXPECT_STREQ(info.szPathName, path.c_str());

  folder.Write("TABLE.TBL", "data");
  EXPECT_GT(OpenFile(path.c_str(), &info, OF_EXIST), 0);
  EXPECT_EQ(info.nErrCode, 0u);
  EXPECT_EQ(GetOpenFileCount(), 0);  // OF_EXIST closes again

  std::string dosName = folder.path + "\\sub\\..\\TABLE.TBL";
  EXPECT_EQ(OpenFile(dosName.c_str(), &info, OF_EXIST), HFILE_ERROR);  // "sub" does not exist
  std::string dotted = folder.path + "\\.\\TABLE.TBL";
  EXPECT_GT(OpenFile(dotted.c_str(), &info, OF_EXIST), 0);
  EXPECT_STREQ(info.szPathName, path.c_str());

  EXPECT_EQ(OpenFile(folder.path.c_str(), &info, OF_EXIST), HFILE_ERROR);  // a folder is no file
  EXPECT_EQ(OpenFile(folder.path.c_str(), &info, OF_READ), HFILE_ERROR);

  EXPECT_EQ(OpenFile("x", &info, OF_PARSE), 0);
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

TEST_F(FilesTest, ResetClosesEveryFile) {
  std::string path = folder.File("a");
  _lcreat(path.c_str(), 0);
  _lcreat(path.c_str(), 0);
  EXPECT_EQ(GetOpenFileCount(), 2);
  ResetFilesForTests();
}

}  // namespace
