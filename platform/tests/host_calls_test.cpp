// The host's status bar, INI file name and tag manager calls, as recorded for tests.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/host.h"
#include "platform/kernel/kernel.h"

namespace {

// Makes the host calls as a caller would, then reads back what was recorded: status bar texts, the
// INI file path, spreadsheet changes and graph info values. The records outlive a single call, so
// the fixture resets them on both sides of a test. The settings folder is cleared by a call of its
// own in TearDown.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHostForTests(); }
  void TearDown() override {
    ResetHostForTests();
    SetSettingsFolder(nullptr);
  }
};

TEST_F(HostTest, StatusBarKeepsTheTextAndItsHistory) {
  EXPECT_STREQ(GetStatusBarText(), "");
  char text[] = "Ready";
  SETTEXTTOSTATBAR(text);
  text[0] = 'X';  // the host keeps its own copy
  SETTEXTTOSTATBAR("Edit");
  // A null text empties the bar and still counts as an entry, which is why the history holds
  // three.
  SETTEXTTOSTATBAR(nullptr);
  EXPECT_STREQ(GetStatusBarText(), "");
  ASSERT_EQ(GetStatusBarHistoryCount(), 3);
  EXPECT_STREQ(GetStatusBarHistoryText(0), "Ready");
  EXPECT_STREQ(GetStatusBarHistoryText(1), "Edit");
  EXPECT_EQ(GetStatusBarHistoryText(3), nullptr);
  ResetHostForTests();
  EXPECT_EQ(GetStatusBarHistoryCount(), 0);
}

TEST_F(HostTest, IniFileLiesInTheSettingsFolder) {
  SetSettingsFolder("/tmp/qmx-host-test");
  EXPECT_EQ(std::string(TMGETCHARTINIFILENAME()), "/tmp/qmx-host-test/PLEXGRPH.INI");
}

TEST_F(HostTest, TagManagerCallsAreRecorded) {
  int dummy[2];
  // The test needs only two distinct addresses to compare; nothing here reads through them as tag
  // managers.
  auto* first = reinterpret_cast<TagManager*>(&dummy[0]);
  auto* second = reinterpret_cast<TagManager*>(&dummy[1]);
  TMONSPREADSHEETCHANGE(first, 0);
  TMONSPREADSHEETCHANGE(second, 1);
  EXPECT_EQ(TMSETGRAPHINFO(first, 77), 1);
  // The result set here holds for later calls until the reset below brings back 1.
  SetGraphInfoResult(-3);
  EXPECT_EQ(TMSETGRAPHINFO(second, 78), -3);
  ASSERT_EQ(GetSpreadsheetChangeCount(), 2);
  EXPECT_EQ(GetSpreadsheetChange(1).tagManager, second);
  EXPECT_EQ(GetSpreadsheetChange(1).value, 1);
  EXPECT_EQ(GetSpreadsheetChange(2).tagManager, nullptr);
  ASSERT_EQ(GetGraphInfoCount(), 2);
  EXPECT_EQ(GetGraphInfoCall(0).value, 77);
  ResetHostForTests();
  EXPECT_EQ(TMSETGRAPHINFO(first, 0), 1);
}

}  // namespace
