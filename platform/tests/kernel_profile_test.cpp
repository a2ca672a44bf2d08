// Profiles over real INI files: reading, defaults, truncation, key lists, integers, and writes
// that change only the lines concerned.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/tests/test_folder.h"

namespace {

// Checks reading and writing of INI settings by calling the profile functions on real files in a
// temporary folder. SetUp points the settings folder there, so the bare name TEST.INI resolves
// into it, and TearDown undoes this because the setting outlives the fixture. The tests write a
// file, call the functions and compare the returned text and count or the file's bytes. Tests that
// inject failures or map a drive also reset that shared state before they end.
class ProfileTest : public ::testing::Test {
 protected:
  TestFolder folder;
  void SetUp() override { SetSettingsFolder(folder.path.c_str()); }
  void TearDown() override { SetSettingsFolder(nullptr); }

  // Besides returning the text, checks that the reported count equals the length without the NUL.
  // size must lie between 1 and 256: more would overrun the buffer, and with 0 nothing is written
  // for strlen to measure.
  std::string Get(const char* section, const char* key, const char* defaultText, int size = 256) {
    char buffer[256];
    int count = GetPrivateProfileString(section, key, defaultText, buffer, size, "TEST.INI");
    EXPECT_EQ(count, static_cast<int>(std::strlen(buffer)));
    return buffer;
  }
};

const char* const SAMPLE =
    "; settings\n"
    "[System Settings]\n"
    "Strip=12632256\n"
    "  Default Font = Arial  \n"
    "Quoted=\" padded \"\n"
    "\n"
    "[Options]\n"
    "Page Breaks=1\n"
    "Size Type=4x\n"
    "Negative=-5\n"
    "Plus= +7\n"
    "Empty=\n"
    "Word=abc\n";

// A null default reads as empty text, and a key is looked for in the named section alone: Strip
// exists under System Settings, yet asking Options for it gives the default.
TEST_F(ProfileTest, ReadsValuesIgnoringCaseAndBlanks) {
  folder.Write("TEST.INI", SAMPLE);
  struct Case {
    const char* section;
    const char* key;
    const char* defaultText;
    std::string expected;
  } cases[] = {
      {"System Settings", "Strip", "x", "12632256"},
      {"SYSTEM SETTINGS", "default font", "x", "Arial"},
      {"System Settings", "Quoted", "x", " padded "},
      {"options", "PAGE BREAKS", "x", "1"},
      {"Options", "Empty", "x", ""},
      {"Options", "Missing", "fallback", "fallback"},
      {"Missing", "Strip", "fallback", "fallback"},
      {"Options", "Missing", nullptr, ""},
      {"Options", "Strip", "other section", "other section"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key, c.defaultText), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, CutsValuesToTheBufferSize) {
  folder.Write("TEST.INI", SAMPLE);
  // The size includes the NUL, so 5 leaves room for four characters, 1263, and 1 for none.
  EXPECT_EQ(Get("System Settings", "Strip", "", 5), "1263");
  EXPECT_EQ(Get("System Settings", "Strip", "", 1), "");
  char untouched[4] = "zz";
  EXPECT_EQ(GetPrivateProfileString("Options", "Word", "", untouched, 0, "TEST.INI"), 0);
  EXPECT_STREQ(untouched, "zz");
}

TEST_F(ProfileTest, NullKeyListsTheKeysOfTheSection) {
  folder.Write("TEST.INI", SAMPLE);
  char buffer[64];
  int count = GetPrivateProfileString("system settings", nullptr, "x", buffer, sizeof buffer, "TEST.INI");
  // The count takes in the NUL after each key but not the closing one: 6 + 13 + 7 = 26, so 27
  // bytes are compared. The explicit length is needed because the text holds NULs.
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count) + 1), std::string("Strip\0Default Font\0Quoted\0\0", 27));
  EXPECT_EQ(count, 26);
  // A list that does not fit is cut to size - 2 and ends in two NULs, so a caller walking it still
  // finds the end: 10 bytes hold Strip, its NUL, De and two NULs.
  count = GetPrivateProfileString("system settings", nullptr, "x", buffer, 10, "TEST.INI");
  EXPECT_EQ(count, 8);
  EXPECT_EQ(std::string(buffer, 10), std::string("Strip\0De\0\0", 10));
  count = GetPrivateProfileString(nullptr, nullptr, "x", buffer, sizeof buffer, "TEST.INI");
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count) + 1), std::string("System Settings\0Options\0\0", 25));
}

// A negative value comes back as its low 16 bits, so -5 gives 65536 - 5 = 0xFFFB. Reading stops at
// the first character that is no digit, 4x giving 4, and a value with no digits gives the default,
// not 0.
TEST_F(ProfileTest, IntegersReadLeadingDigitsWithSign) {
  folder.Write("TEST.INI", SAMPLE);
  struct Case {
    const char* key;
    UINT expected;
  } cases[] = {{"Page Breaks", 1}, {"Size Type", 4}, {"Negative", 0xFFFB}, {"Plus", 7},
               {"Empty", 99},      {"Word", 99},     {"Missing", 99}};
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileInt("Options", c.key, 99, "TEST.INI"), c.expected) << c.key;
}

// Replacing keeps the key's spelling from the file, and a new key goes after the section's last
// entry, before the blank line. Deleting an absent key still reports success. A value ends at its
// first line break, so it cannot start a section.
TEST_F(ProfileTest, WritesChangeOnlyTheLinesConcerned) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    const char* expected;
  } cases[] = {
      {"replace", "options", "page breaks", "0",
       "; c\n[Options]\nPage Breaks=0\nSize Type=4\n\n[Other]\nA=1\n"},
      {"add key", "Options", "New", "x y",
       "; c\n[Options]\nPage Breaks=1\nSize Type=4\nNew=x y\n\n[Other]\nA=1\n"},
      {"add section", "Fresh", "K", "v",
       "; c\n[Options]\nPage Breaks=1\nSize Type=4\n\n[Other]\nA=1\n\n[Fresh]\nK=v\n"},
      {"delete key", "Options", "Size Type", nullptr, "; c\n[Options]\nPage Breaks=1\n\n[Other]\nA=1\n"},
      {"delete section", "OPTIONS", nullptr, nullptr, "; c\n[Other]\nA=1\n"},
      {"delete missing key", "Options", "Nothing", nullptr,
       "; c\n[Options]\nPage Breaks=1\nSize Type=4\n\n[Other]\nA=1\n"},
      {"line break cut", "Other", "A", "2\n[Evil]",
       "; c\n[Options]\nPage Breaks=1\nSize Type=4\n\n[Other]\nA=2\n"},
  };
  for (const Case& c : cases) {
    folder.Write("TEST.INI", "; c\n[Options]\nPage Breaks=1\nSize Type=4\n\n[Other]\nA=1\n");
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, "TEST.INI"), TRUE) << c.name;
    EXPECT_EQ(folder.Read("TEST.INI"), c.expected) << c.name;
  }
}

TEST_F(ProfileTest, KeepsCarriageReturnLineEnds) {
  folder.Write("TEST.INI", "[A]\r\nx=1\r\n");
  // The added line must take the CRLF ending the file already uses; the read after it shows that
  // the CR does not end up in the value.
  WritePrivateProfileString("A", "y", "2", "TEST.INI");
  EXPECT_EQ(folder.Read("TEST.INI"), "[A]\r\nx=1\r\ny=2\r\n");
  EXPECT_EQ(Get("A", "x", ""), "1");
}

TEST_F(ProfileTest, FileNamesResolveIntoTheSettingsFolderUnlessAbsolute) {
  EXPECT_EQ(WriteProfileString("intl", "sDecimal", ","), TRUE);
  EXPECT_EQ(folder.Read("WIN.INI"), "[intl]\nsDecimal=,\n");
  char buffer[8];
  EXPECT_EQ(GetProfileString("Intl", "sdecimal", ".", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, ",");
  EXPECT_EQ(GetProfileInt("intl", "iDigits", 2), 2u);

  EXPECT_EQ(WritePrivateProfileString("S", "k", "v", "sub\\HOST.INI"), TRUE);  // folder made
  EXPECT_EQ(folder.Read("sub/HOST.INI"), "[S]\nk=v\n");
  std::string absolute = folder.File("abs.ini");
  EXPECT_EQ(WritePrivateProfileString("S", "k", "w", absolute.c_str()), TRUE);
  EXPECT_EQ(folder.Read("abs.ini"), "[S]\nk=w\n");
  // Missing folders are made for a relative name such as sub\HOST.INI, but not for this absolute
  // path, where the write fails and leaves nothing behind.
  std::string nowhere = folder.File("no/such/folder.ini");
  EXPECT_EQ(WritePrivateProfileString("S", "k", "v", nowhere.c_str()), FALSE);
  EXPECT_FALSE(folder.Exists("no"));
}

TEST_F(ProfileTest, DosNamesWithDrivesAndAnyCase) {
  TestFolder drive;
  std::filesystem::create_directory(drive.File("windows"));
  drive.Write("windows/win.ini", "[Windows]\r\ndevice=PDF,pdf,LPT1:\r\n");
  SetDriveRoot('C', drive.path.c_str());
  char buffer[32];
  EXPECT_EQ(GetPrivateProfileString("windows", "device", "", buffer, sizeof buffer, "C:\\WINDOWS\\WIN.INI"), 13);
  EXPECT_STREQ(buffer, "PDF,pdf,LPT1:");
  EXPECT_EQ(WritePrivateProfileString("windows", "load", "x", "c:\\Windows\\Win.Ini"), TRUE);
  EXPECT_EQ(drive.Read("windows/win.ini"), "[Windows]\r\ndevice=PDF,pdf,LPT1:\r\nload=x\r\n");
  EXPECT_FALSE(std::filesystem::exists(drive.File("C:")));  // no folder named after the drive
  folder.Write("Host.Ini", "[S]\nk=1\n");
  EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, "HOST.INI"), 1u);  // in the settings folder, any case
  ResetNamesForTests();
}

// A write that fails by injection, at the open, the read or the write, leaves the old file as it
// was; a read that fails gives the default.
TEST_F(ProfileTest, InjectedFailuresLeaveTheOldFile) {
  const std::string old = "[S]\nkeep=1\nk=old\n";
  folder.Write("TEST.INI", old);
  struct Injection {
    // Arms a countdown after which the n-th call of that kind fails. Saving opens the old file
    // first and a temporary one second, so 1 and 2 hit different steps.
    void (*set)(int);
    int n;
  };
  const Injection injections[] = {
      {SetFileOpenFailureCountdown, 1},   // reading the file
      {SetFileOpenFailureCountdown, 2},   // the temporary file
      {SetFileReadFailureCountdown, 1},
      {SetFileWriteFailureCountdown, 1},
  };
  for (const Injection& injection : injections) {
    injection.set(injection.n);
    EXPECT_EQ(WritePrivateProfileString("S", "k", "new", "TEST.INI"), FALSE) << injection.n;
    EXPECT_EQ(folder.Read("TEST.INI"), old);
    ResetFilesForTests();
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder.path))
    EXPECT_EQ(entry.path().filename(), "TEST.INI");  // no temporary file left behind
  // The failure strikes once: the first Get falls back to the default and the second reads the
  // stored value, so a failed read is not remembered.
  SetFileReadFailureCountdown(1);
  EXPECT_EQ(Get("S", "k", "dflt"), "dflt");
  EXPECT_EQ(Get("S", "k", "dflt"), "old");
  ResetFilesForTests();
}

TEST(ProfileFolderTest, DefaultFolderComesFromTheEnvironment) {
  const char* configured = std::getenv("QMX_SETTINGS_DIR");
  // Copied at once, since setenv and unsetenv below may invalidate the pointer getenv returned.
  std::string saved = configured != nullptr ? configured : "";
  SetSettingsFolder(nullptr);
  setenv("QMX_SETTINGS_DIR", "/tmp/qmx-settings-here/", 1);
  SetSettingsFolder("");
  EXPECT_STREQ(GetSettingsFolder(), "/tmp/qmx-settings-here");
  unsetenv("QMX_SETTINGS_DIR");
  SetSettingsFolder(nullptr);
  std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(std::string(GetSettingsFolder()), home + "/.qmx");
  }
  if (configured != nullptr) setenv("QMX_SETTINGS_DIR", saved.c_str(), 1);
  SetSettingsFolder(nullptr);
}

}  // namespace
