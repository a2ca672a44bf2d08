// Engine settings: defaults from an empty INI file, how INI values are read, and what
// BRAXELSAVEDESKTOP writes back.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/lifecycle.h"
#include "core/corereset.h"
#include "platform/windows.h"

namespace {

// The tests place INI text in a temporary folder, call LoadSettings and check the global
// engineSettings; for saving they change those settings, call BRAXELSAVEDESKTOP and inspect the
// file. Saved keys are read through the profile functions as well as through LoadSettings, so a
// mistake that reading and writing share would still show. The settings and the lifecycle state
// are global, which is why the fixture resets the core before and after a test. Within a test,
// ResetEngineSettings must come before a second load, or old values could pass for loaded ones.
const char* const DEFAULT_SEPARATORS = "@#$%&*[]{}()<>/\"',.;:!?";

// A test starts with no host INI file; one that needs it calls WriteIni before LoadSettings.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSheetCoreForTests();
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/h5_settings_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    SetSettingsFolder(folder.c_str());
    scriptPath = folder + "/cursors.qrc";
    // Two cursors with different numbers, so that the defaults test can require both border
    // cursors to be loaded and to differ.
    WriteFile(scriptPath,
              "cursor 4302 \"column border\" 32 32 16 16\n"
              "cursor 4303 \"row border\" 32 32 16 16\n");
    ASSERT_TRUE(LoadSuiteScript(scriptPath.c_str())) << GetSuiteScriptError();
    SetHostIniPath(TMGETCHARTINIFILENAME());
  }

  // The files go first because remove deletes a directory only when it is empty. A file that the
  // test never made just makes its remove fail, which is ignored. The path in lifecycle is used
  // before the reset.
  void TearDown() override {
    std::remove(lifecycle.hostIniPath);
    std::remove((folder + "/WIN.INI").c_str());
    std::remove(scriptPath.c_str());
    std::remove(folder.c_str());
    ResetSheetCoreForTests();
  }

  // Replaces any earlier content, and binary mode keeps the line ends as given. A failed ASSERT
  // here leaves only this helper, not the calling test.
  static void WriteFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  static bool FileExists(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file != nullptr) std::fclose(file);
    return file != nullptr;
  }

  void WriteIni(const std::string& text) { WriteFile(lifecycle.hostIniPath, text); }

  // The value of a key in the host's INI file, or "<missing>".
  std::string IniValue(const char* section, const char* key) {
    // Must hold the longest value tested, 254 separators and the terminator; a smaller buffer
    // would cut it.
    char value[400];
    // The fallback text tells an absent key from one that is present but empty.
    GetPrivateProfileString(section, key, "<missing>", value, sizeof value, lifecycle.hostIniPath);
    return value;
  }
  // The names of a section's keys in file order.
  std::vector<std::string> IniKeys(const char* section) {
    // With a null key name the call returns the names one after another, each ended by a null,
    // with one more null after the last.
    char list[1000];
    GetPrivateProfileString(section, nullptr, "", list, sizeof list, lifecycle.hostIniPath);
    std::vector<std::string> keys;
    // Steps over each name and its null: from "Strip" the next name begins 6 bytes on. The empty
    // name at the end stops the loop.
    for (const char* key = list; *key != '\0'; key += std::strlen(key) + 1) keys.emplace_back(key);
    return keys;
  }

  std::string folder;
  std::string scriptPath;
};

TEST_F(SettingsTest, EmptyIniGivesTheDefaults) {
  // The pass without a file has to come first, since the file written in the second pass stays.
  for (bool fileExists : {false, true}) {
    SCOPED_TRACE(fileExists ? "empty file" : "no file");
    ResetEngineSettings();
    if (fileExists) WriteIni("");
    EXPECT_EQ(LoadSettings(), 1);
    const EngineSettings& s = engineSettings;
    // 12632256 is RGB(192, 192, 192), and 8421504 below is RGB(128, 128, 128).
    EXPECT_EQ(s.faceColour, 12632256u);
    EXPECT_EQ(s.gridColour, 8421504u);
    EXPECT_EQ(s.backgroundLabelColour, 12632256u);
    EXPECT_EQ(s.foregroundLabelColour, 0u);
    EXPECT_STREQ(s.defaultFontFace, "Arial");
    EXPECT_EQ(s.showPageBreaks, 0);
    // The stored text has a blank in front of the separators, 24 characters in all;
    // CellEditSeparatorsText starts behind the blank and so gives 23.
    EXPECT_EQ(s.cellEditSeparators, std::string(" ") + DEFAULT_SEPARATORS);
    EXPECT_EQ(std::strlen(CellEditSeparatorsText()), 23u);
    EXPECT_EQ(s.sizeType, 4);
    for (int part = 0; part < CC_COUNT; ++part) EXPECT_EQ(s.clearCutOptions.remove[part], 1) << part;
    EXPECT_EQ(s.windowColour, RGB(255, 255, 255));
    EXPECT_EQ(s.waitCursor, LoadCursor(0, IDC_WAIT));
    EXPECT_EQ(s.arrowCursor, LoadCursor(0, IDC_ARROW));
    EXPECT_NE(s.columnBorderCursor, 0);
    EXPECT_NE(s.rowBorderCursor, 0);
    EXPECT_NE(s.columnBorderCursor, s.rowBorderCursor);
  }
}

// Switches keep only the low byte of the integer (256 is off); colours convert as far as their
// leading digits go.
TEST_F(SettingsTest, IniValuesAreReadAsTheirLeadingNumbers) {
  // Leading blanks are skipped, so the background label gives 42. Text without any number differs
  // by kind: the colour "junk" becomes 0, while the switch "abc" gives 1, the same as its default.
  WriteIni(
      "[System Settings]\n"
      "Strip=255junk\n"
      "Grid=junk\n"
      "Background label=  42\n"
      "Foreground label=16777215\n"
      "Default Font=Times New Roman With A Very Long Name\n"
      "[Options]\n"
      "Page Breaks=1\n"
      "Size Type=2\n"
      "Cell Edit Separators=+-\n"
      "[Clear and Cut Options]\n"
      "Formulas=256\n"
      "Values=5\n"
      "Text=2\n"
      "Font=259\n"
      "Numeric=260\n"
      "Borders=-1\n"
      "Alignment=6x\n"
      "Shadow=abc\n");
  // The window colour comes from this second file in the settings folder, as red, green and blue
  // in decimal; the defaults test, which has no such file, expects white.
  WriteFile(folder + "/WIN.INI", "[colors]\nWindow=0 128 255\n");
  LoadSettings();
  const EngineSettings& s = engineSettings;
  EXPECT_EQ(s.faceColour, 255u);
  EXPECT_EQ(s.gridColour, 0u);
  EXPECT_EQ(s.backgroundLabelColour, 42u);
  EXPECT_EQ(s.foregroundLabelColour, 16777215u);
  EXPECT_STREQ(s.defaultFontFace, "Times New Roman With A Very");  // cut to 27 characters
  EXPECT_EQ(s.showPageBreaks, 1);
  EXPECT_EQ(s.sizeType, 2);
  EXPECT_STREQ(s.cellEditSeparators, " +-");
  struct Expected {
    ClearCutPart part;
    BYTE value;
  };
  // Every switch reads a value of its own, so that no two can be taken for each other.
  const Expected expected[] = {
      {CC_FORMULAS, 0}, {CC_VALUES, 5},    {CC_TEXT, 2},      {CC_FONT, 3},
      {CC_NUMERIC, 4},  {CC_BORDERS, 255}, {CC_ALIGNMENT, 6}, {CC_SHADOW, 1},
  };
  // The low byte of 259 is 3, of 260 is 4 and of -1 is 255.
  for (const Expected& e : expected) EXPECT_EQ(s.clearCutOptions.remove[e.part], e.value) << e.part;
  EXPECT_EQ(s.windowColour, RGB(0, 128, 255));
}

// The dialog accepts 254 characters: all of them are kept behind the blank and written back.
TEST_F(SettingsTest, LongestSeparatorsSurviveARoundTrip) {
  std::string longest;
  // Runs from '!' to 'z' and starts again after 90 characters, so the text holds no blank or line
  // break that could end or trim the value.
  for (int i = 0; i < SEPARATORS_TEXT_MAX; ++i) longest.push_back(static_cast<char>('!' + i % 90));
  // The added "more" lies beyond the limit and must be cut off on loading.
  WriteIni("[Options]\nCell Edit Separators=" + longest + "more\n");
  LoadSettings();
  EXPECT_EQ(engineSettings.cellEditSeparators[0], ' ');
  EXPECT_EQ(std::string(CellEditSeparatorsText()), longest);
  EXPECT_NE(BRAXELSAVEDESKTOP(), 0);
  EXPECT_EQ(IniValue("Options", "Cell Edit Separators"), longest);
}

TEST_F(SettingsTest, SaveDesktopWithoutIniFileWritesNothing) {
  LoadSettings();
  EXPECT_EQ(BRAXELSAVEDESKTOP(), -1);
  // Shows that loading did not create the file either.
  EXPECT_FALSE(FileExists(lifecycle.hostIniPath));
}

TEST_F(SettingsTest, SaveDesktopWritesEverySettingButTheFont) {
  // Saving needs an existing file, even an empty one.
  WriteIni("");
  LoadSettings();
  // A reference to the live settings, so these assignments are what gets saved, and later checks
  // through it see the reloaded values.
  EngineSettings& s = engineSettings;
  s.faceColour = RGB(212, 208, 200);
  s.gridColour = 0xFFFFFFu;
  s.foregroundLabelColour = 7;
  // Any non-zero value is written as 1, so this 2 comes back as 1, as does the 9 among the
  // switches below.
  s.showPageBreaks = 2;
  s.sizeType = 3;
  // Writes behind the leading blank, which stays in memory but does not go to the file.
  lstrcpy(CellEditSeparatorsText(), "abc");
  const BYTE options[CC_COUNT] = {0, 1, 0, 1, 0, 1, 9, 0};  // Alignment off, Numeric on
  std::memcpy(s.clearCutOptions.remove, options, CC_COUNT);
  lstrcpy(s.defaultFontFace, "Courier");

  EXPECT_NE(BRAXELSAVEDESKTOP(), 0);
  EXPECT_EQ(IniKeys("System Settings"),
            (std::vector<std::string>{"Strip", "Grid", "Background label", "Foreground label"}));
  // The colour is written as one decimal number: 212 + 208 * 256 + 200 * 65536 = 13160660.
  EXPECT_EQ(IniValue("System Settings", "Strip"), std::to_string(RGB(212, 208, 200)));
  EXPECT_EQ(IniValue("System Settings", "Grid"), "16777215");
  EXPECT_EQ(IniValue("System Settings", "Background label"), "12632256");
  EXPECT_EQ(IniValue("System Settings", "Foreground label"), "7");
  EXPECT_EQ(IniKeys("Options"), (std::vector<std::string>{"Page Breaks", "Size Type", "Cell Edit Separators"}));
  EXPECT_EQ(IniValue("Options", "Page Breaks"), "1");
  EXPECT_EQ(IniValue("Options", "Size Type"), "3");
  EXPECT_EQ(IniValue("Options", "Cell Edit Separators"), "abc");
  // In the file Numeric stands before Alignment; the arrays indexed by part have them the other
  // way round.
  EXPECT_EQ(IniKeys("Clear and Cut Options"), (std::vector<std::string>{"Formulas", "Values", "Text", "Font", "Numeric",
                                                                       "Alignment", "Borders", "Shadow"}));
  const char* const written[CC_COUNT] = {"0", "1", "0", "1", "0", "1", "1", "0"};
  const char* const keys[CC_COUNT] = {"Formulas", "Values", "Text", "Font", "Alignment", "Numeric", "Borders", "Shadow"};
  for (int part = 0; part < CC_COUNT; ++part) EXPECT_EQ(IniValue("Clear and Cut Options", keys[part]), written[part]) << keys[part];

  // What was written reads back as the same settings.
  const EngineSettings saved = s;
  ResetEngineSettings();
  LoadSettings();
  EXPECT_EQ(s.faceColour, saved.faceColour);
  EXPECT_EQ(s.gridColour, saved.gridColour);
  EXPECT_EQ(s.showPageBreaks, 1);
  EXPECT_EQ(s.sizeType, 3);
  EXPECT_STREQ(s.cellEditSeparators, " abc");
  const BYTE readBack[CC_COUNT] = {0, 1, 0, 1, 0, 1, 1, 0};
  EXPECT_EQ(std::memcmp(s.clearCutOptions.remove, readBack, CC_COUNT), 0);
  EXPECT_STREQ(s.defaultFontFace, "Arial");  // the font was not written
}

// The file holds 0 or 1 per switch: turning off one switch at a time shows that each is written
// under its own key, whatever the others hold.
TEST_F(SettingsTest, EachClearCutSwitchIsWrittenUnderItsOwnKey) {
  struct Key {
    const char* name;
    ClearCutPart part;
  };
  const Key keys[CC_COUNT] = {{"Formulas", CC_FORMULAS}, {"Values", CC_VALUES},       {"Text", CC_TEXT},
                              {"Font", CC_FONT},         {"Alignment", CC_ALIGNMENT}, {"Numeric", CC_NUMERIC},
                              {"Borders", CC_BORDERS},   {"Shadow", CC_SHADOW}};
  WriteIni("");
  LoadSettings();
  // The file is kept between rounds, so each save must also turn the previous round's 0 back into
  // 1.
  for (int off = 0; off < CC_COUNT; ++off) {
    for (int part = 0; part < CC_COUNT; ++part) {
      // The switches left on hold different non-zero values from 1 to 8, all of which must be
      // written as 1.
      engineSettings.clearCutOptions.remove[part] = part == off ? 0 : static_cast<BYTE>(part + 1);
    }
    ASSERT_NE(BRAXELSAVEDESKTOP(), 0);
    for (const Key& key : keys) {
      EXPECT_EQ(IniValue("Clear and Cut Options", key.name), key.part == off ? "0" : "1") << key.name << " " << off;
    }
    ResetEngineSettings();
    LoadSettings();
    for (int part = 0; part < CC_COUNT; ++part) {
      EXPECT_EQ(engineSettings.clearCutOptions.remove[part], part == off ? 0 : 1) << part << " " << off;
    }
  }
}

TEST_F(SettingsTest, SaveDesktopLeavesTheDefaultFontOfTheFileAlone) {
  WriteIni("[System Settings]\nDefault Font=Courier\n");
  LoadSettings();
  // Differs from the font in the file, so that a save which wrote the font would be noticed.
  lstrcpy(engineSettings.defaultFontFace, "Arial");
  BRAXELSAVEDESKTOP();
  EXPECT_EQ(IniValue("System Settings", "Default Font"), "Courier");
}

}  // namespace
