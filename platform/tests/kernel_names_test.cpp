// The name layer: drive roots, components in any case, "." and "..", the DOS form, and the
// Windows-1252 / UTF-8 conversion.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"
#include "platform/tests/test_folder.h"

namespace {

class NamesTest : public ::testing::Test {
 protected:
  TestFolder folder;
  void SetUp() override {
    std::filesystem::create_directories(folder.File("Windows/System"));
    folder.Write("Windows/Win.ini", "[windows]\n");
    folder.Write("a.txt", "lower");
    folder.Write("A.TXT", "upper");
    SetDriveRoot('C', folder.path.c_str());
    SetDriveRoot('D', folder.File("Windows").c_str());
  }
  void TearDown() override { ResetNamesForTests(); }
};

struct NameCase {
  const char* name;
  UINT error;
  const char* below;    // the Linux path below the test folder (with the leading slash)
  const char* dosForm;
};

TEST_F(NamesTest, TableOfNames) {
  const NameCase cases[] = {
      {"C:\\WINDOWS\\WIN.INI", 0, "/Windows/Win.ini", "D:\\Win.ini"},  // the longest root names it
      {"c:windows\\win.ini", 0, "/Windows/Win.ini", "D:\\Win.ini"},    // "C:NAME" counts from the root
      {"C:/Windows/System/", 0, "/Windows/System", "D:\\System"},
      {"C:\\WINDOWS\\NEW.TXT", 0, "/Windows/NEW.TXT", "D:\\NEW.TXT"},  // a new file: spelling kept
      {"C:\\..\\..\\WINDOWS\\.\\WIN.INI", 0, "/Windows/Win.ini", "D:\\Win.ini"},  // never above the root
      {"C:\\Windows\\..\\a.txt", 0, "/a.txt", "C:\\a.txt"},             // the exact name wins
      {"C:\\a.TXT", 0, "/A.TXT", "C:\\A.TXT"},                          // else the first in byte order
      {"C:\\", 0, "", "C:\\"},
      {"C:\\NOWHERE\\WIN.INI", DOS_PATH_NOT_FOUND, nullptr, nullptr},
      {"C:\\A.TXT\\X", DOS_PATH_NOT_FOUND, nullptr, nullptr},           // a file is no folder
      {"Q:\\X", DOS_INVALID_DRIVE, nullptr, nullptr},
      {"1:\\X", DOS_INVALID_DRIVE, nullptr, nullptr},
      {"", DOS_FILE_NOT_FOUND, nullptr, nullptr},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedName resolved;
    ASSERT_EQ(ResolveDosName(c.name, resolved), c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(resolved.linuxPath, folder.path + c.below);
    EXPECT_EQ(resolved.dosPath, c.dosForm);
  }
  ResolvedName resolved;
  EXPECT_EQ(ResolveDosName(nullptr, resolved), DOS_FILE_NOT_FOUND);
}

TEST_F(NamesTest, LinuxPathsRelativeNamesAndDefaultDrives) {
  ResolvedName resolved;
  std::string native = folder.File("WINDOWS/win.INI");
  ASSERT_EQ(ResolveDosName(native.c_str(), resolved), 0u);  // Linux paths match in any case too
  EXPECT_EQ(resolved.linuxPath, folder.File("Windows/Win.ini"));
  ASSERT_EQ(ResolveDosNameIn("system\\..\\WIN.INI", folder.File("Windows"), resolved), 0u);
  EXPECT_EQ(resolved.linuxPath, folder.File("Windows/Win.ini"));
  ASSERT_EQ(ResolveDosNameIn("..\\A.TXT", folder.File("Windows"), resolved), 0u);  // ".." above the base
  EXPECT_EQ(resolved.linuxPath, folder.File("A.TXT"));
  ASSERT_EQ(ResolveDosNameIn("WIN.INI", folder.path + "/./Windows/System/..", resolved), 0u);
  EXPECT_EQ(resolved.linuxPath, folder.File("Windows/Win.ini"));

  SetDriveRoot('C', nullptr);
  SetDriveRoot('D', nullptr);
  EXPECT_EQ(ResolveDosName("C:\\X", resolved), DOS_INVALID_DRIVE);  // removed
  ASSERT_EQ(ResolveDosName(native.c_str(), resolved), 0u);
  std::string expected = "Z:" + folder.File("Windows/Win.ini");  // Z: is "/" unless set
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(resolved.dosPath, expected);

  ResetNamesForTests();
  SetSettingsFolder(folder.path.c_str());  // C: is the settings folder unless set
  EXPECT_EQ(GetDriveRoot('c'), folder.path);
  EXPECT_EQ(GetDriveRoot('Z'), "/");
  EXPECT_EQ(GetDriveRoot('E'), "");
  EXPECT_EQ(SetDriveRoot('?', "/tmp"), FALSE);
  SetSettingsFolder(nullptr);
}

TEST(NameTextTest, Windows1252RoundTripsThroughUtf8) {
  std::string every;
  for (int c = 1; c < 256; ++c) every.push_back(static_cast<char>(c));
  std::string back;
  EXPECT_TRUE(Utf8ToAnsi(AnsiToUtf8(every), back));
  EXPECT_EQ(back, every);
  EXPECT_EQ(AnsiToUtf8("\x80\xE9\x9F"), "\xE2\x82\xAC\xC3\xA9\xC5\xB8");  // € é Ÿ
  EXPECT_FALSE(Utf8ToAnsi("a\xE2\x88\x9E" "b", back));  // ∞ has no byte
  EXPECT_EQ(back, "a?b");
  EXPECT_FALSE(Utf8ToAnsi("\xC3", back));  // cut short
  EXPECT_EQ(back, "?");
}

}  // namespace
