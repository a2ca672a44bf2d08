// The resource library: strings by id, the strings the module needs at start-up, the menu bar
// with its Window menu, accelerators, icons, cursors, and the script parser's errors.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/tests/test_folder.h"
#include "platform/windows.h"

namespace {

// Checks the resource library through its public calls, comparing fixed ids with expected texts,
// handles and key codes. Tests that load no script work on the one the library reads by itself on
// first use; the parser tests write small scripts into a TestFolder and hand them to
// LoadSuiteScript. Strings and the last script error are held by the library, not by the tests, so
// the fixture resets the platform before and after each test. A failed lookup shows as an empty
// string, a zero handle or a null pointer.
class SuiteTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlatformForTests(); }
  void TearDown() override { ResetPlatformForTests(); }
};

// The search resumes one character after each hit, so overlapping hits count: "%%" is found twice
// in "%%%". An empty part would be found at each position, the end included.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(SuiteTest, LoadStringCutsToTheBufferAndReportsMissingIds) {
  // Filled with x so that the NUL behind "Ready" can only come from the call.
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(LoadSuiteString(134, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "Ready");
  // A size of 4 leaves room for three characters and the NUL; the result counts the characters
  // without the NUL. A size of 1 holds the NUL alone.
  EXPECT_EQ(LoadSuiteString(4218, buffer, 4), 3);
  EXPECT_STREQ(buffer, "Out");
  EXPECT_EQ(LoadSuiteString(4218, buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
  // Text left in the buffer shows that a failed load still empties it.
  std::strcpy(buffer, "junk");
  EXPECT_EQ(LoadSuiteString(65000, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_STREQ(GetSuiteString(65000), "");
  EXPECT_STREQ(GetSuiteString(134), "Ready");
}

// Every text that start-up, messages and status texts load must exist and fit the buffer its
// caller gives it (sizes with the NUL).
TEST_F(SuiteTest, TheModulesStringsExistAndFitTheirBuffers) {
  // The ids run from first to last, both included. The size counts the NUL, so {5001, 5012, 30}
  // allows each of twelve strings 29 characters.
  struct Need {
    WORD first, last;
    std::size_t buffer;
  } needs[] = {{4000, 4000, 80},  {4001, 4001, 100}, {4005, 4005, 80},  {4130, 4130, 82},  {4006, 4006, 152},
               {5001, 5012, 30},  {134, 134, 100},   {137, 139, 100},   {4218, 4218, 255}, {4203, 4203, 255},
               {4206, 4207, 150}, {4081, 4081, 255}, {4201, 4202, 100}, {100, 106, 100},   {9971, 9977, 100},
               {9979, 9981, 100}};
  for (const Need& need : needs)
    for (int id = need.first; id <= need.last; ++id) {
      // A missing id gives "", so a length of zero catches missing and empty strings alike.
      std::size_t length = std::strlen(GetSuiteString(static_cast<WORD>(id)));
      EXPECT_GT(length, 0u) << id;
      EXPECT_LT(length, need.buffer) << id;
    }
  std::string errorFormat = GetSuiteString(4130);
  // The two counts belong together: a single % that is also a %s rules out any other conversion,
  // and "%%" too.
  EXPECT_EQ(CountOf(errorFormat, "%"), 1);
  EXPECT_EQ(CountOf(errorFormat, "%s"), 1);
  std::string question = GetSuiteString(4006);
  EXPECT_EQ(CountOf(question, "%"), 2);
  EXPECT_EQ(CountOf(question, "%d"), 2);
  EXPECT_EQ(CountOf(GetSuiteString(4001), "%"), 0);  // used as a window title as it is
}

TEST_F(SuiteTest, MonthAndDayNamesHaveAtMostThreeCharacters) {
  for (int id = 5101; id <= 5127; ++id) {
    // Leaves twelve ids from 5101 to 5112 and seven from 5121 to 5127; nothing is asked of those
    // between.
    if (id > 5112 && id < 5121) continue;
    std::size_t length = std::strlen(GetSuiteString(static_cast<WORD>(id)));
    EXPECT_GE(length, 1u) << id;
    EXPECT_LE(length, 3u) << id;
  }
  EXPECT_STREQ(GetSuiteString(5101), "Jan");
  EXPECT_STREQ(GetSuiteString(5121), "Sun");
}

// Collects the command ids of a menu and its popups.
void CollectIds(HMENU menu, std::multiset<UINT>& ids) {
  for (int position = 0; position < GetMenuItemCount(menu); ++position) {
    // The popup is tried first because GetMenuItemID has no command id to give for an entry that
    // opens one. Id 0, as separators have, is left out, or several separators would look like a
    // repeated command.
    if (HMENU sub = GetSubMenu(menu, position)) CollectIds(sub, ids);
    else if (UINT id = GetMenuItemID(menu, position); id != 0) ids.insert(id);
  }
}

TEST_F(SuiteTest, TheTableMenuHasItsWindowMenuAtPositionFive) {
  HMENU menu = LoadSuiteMenu(5556);
  ASSERT_NE(menu, 0);
  EXPECT_EQ(GetMenuItemCount(menu), 7);
  char text[32];
  GetMenuString(menu, 5, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Window");
  EXPECT_NE(GetSubMenu(menu, 5), 0);
  for (int position = 0; position < 7; ++position) EXPECT_NE(GetSubMenu(menu, position), 0) << position;
  // The menu enabling reaches these items by position.
  EXPECT_GE(GetMenuItemCount(GetSubMenu(menu, 2)), 11);
  // Position 14, read next, exists only if there are at least 15 items.
  EXPECT_GE(GetMenuItemCount(GetSubMenu(menu, 4)), 15);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 4), 14), 1059u);

  // A multiset keeps repeats, so a command used twice gives a count of 2; a plain set would hide
  // it.
  std::multiset<UINT> ids;
  CollectIds(menu, ids);
  for (UINT id : ids) EXPECT_EQ(ids.count(id), 1u) << "command " << id << " appears twice";
  for (UINT id : {1001u, 1002u, 1003u, 1007u, 1008u, 1010u, 1031u, 1059u, 2118u, 2138u})
    EXPECT_EQ(ids.count(id), 1u) << id;
  // MF_BYCOMMAND also searches the popups, so the bar's handle is enough to find 1059. The buffer
  // holds 31 characters and the NUL; a longer string 4201 would be cut and fail here.
  EXPECT_EQ(GetMenuString(menu, 1059, text, sizeof text, MF_BYCOMMAND), static_cast<int>(std::strlen(GetSuiteString(4201))));
  EXPECT_STREQ(text, GetSuiteString(4201));

  HMENU second = LoadSuiteMenu(5556);
  EXPECT_NE(second, menu);  // every load builds a menu of its own
  DestroyMenu(menu);
  DestroyMenu(second);
  EXPECT_EQ(LoadSuiteMenu(1), 0);
}

TEST_F(SuiteTest, AcceleratorsIconsAndCursors) {
  HACCEL table = LoadSuiteAccelerators(4300);
  ASSERT_NE(table, 0);
  ACCEL entries[64];
  int count = CopyAcceleratorTable(table, entries, 64);
  ASSERT_GT(count, 0);
  bool copyFound = false;
  // The flags must match exactly, so Ctrl+Shift+C does not count. If several entries are Ctrl+C,
  // the last one decides.
  for (int i = 0; i < count; ++i)
    if (entries[i].key == 'C' && entries[i].fVirt == (FVIRTKEY | FCONTROL)) copyFound = entries[i].cmd == 1010;
  EXPECT_TRUE(copyFound);
  EXPECT_EQ(LoadSuiteAccelerators(4301), 0);

  EXPECT_NE(LoadSuiteIcon(1201), 0);
  EXPECT_EQ(LoadSuiteIcon(1), 0);
  // Id 4300 also names the accelerator table above: each kind of resource has its own ids.
  for (WORD id : {WORD{4300}, WORD{4302}, WORD{4303}}) {
    HCURSOR cursor = LoadSuiteCursor(id);
    ASSERT_NE(cursor, 0) << id;
    CursorShape shape{};
    ASSERT_EQ(GetCursorShape(cursor, &shape), TRUE);
    EXPECT_EQ(shape.instance, GetSuiteDialogInstance());
    EXPECT_EQ(shape.id, id);
    EXPECT_FALSE(shape.isIcon);
  }
  EXPECT_EQ(LoadSuiteCursor(4304), 0);
}

TEST_F(SuiteTest, DialogInstanceAndBaseUnits) {
  HINSTANCE instance = GetSuiteDialogInstance();
  // Values below HINSTANCE_ERROR are error codes in the Windows API, not instances.
  EXPECT_GE(instance, HINSTANCE_ERROR);
  EXPECT_EQ(GetSuiteDialogInstance(), instance);
  EXPECT_STREQ(GetModuleNameOfInstance(instance), "QMXSPR50");
  DWORD units = GetSuiteDialogBaseUnits();
  // The low word is the horizontal unit, the high word the vertical one.
  EXPECT_EQ(LOWORD(units), 8);
  EXPECT_EQ(HIWORD(units), 16);
}

TEST_F(SuiteTest, ScriptTextsTakeEscapesAndJoin) {
  TestFolder folder;
  // Backslashes are doubled for C++, so the parser itself sees \t, \" and \xE9 and has to
  // translate them. A # starts a comment outside quotes only.
  folder.Write("ok.qrc",
               "# comment\n"
               "string 1 \"a\\tb\" \"c\\\"d\"   # joined\n"
               "strings\n  2 \"\\xE9t\\xE9\"\n  3 \"#not a comment\"\nend\n"
               "menu 9\n  popup \"&A\"\n    item 5 \"x\" grayed checked\n    popup \"B\"\n    end\n  end\nend\n"
               "accelerators 9\n  Ctrl+Shift+F12 5\n  \"q\" 6\nend\n"
               "bitmap 7 \"buttons\" 96 15\n");
  ASSERT_EQ(LoadSuiteScript(folder.File("ok.qrc").c_str()), TRUE) << GetSuiteScriptError();
  EXPECT_STREQ(GetSuiteScriptError(), "");
  EXPECT_STREQ(GetSuiteString(1), "a\tbc\"d");
  EXPECT_STREQ(GetSuiteString(2), "\xE9t\xE9");
  EXPECT_STREQ(GetSuiteString(3), "#not a comment");
  HMENU menu = LoadSuiteMenu(9);
  // Masking and comparing with both flags requires both; a plain non-zero test would accept
  // either.
  EXPECT_EQ(GetMenuState(GetSubMenu(menu, 0), 5, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), MF_GRAYED | MF_CHECKED);
  DestroyMenu(menu);
  ACCEL entries[2];
  ASSERT_EQ(CopyAcceleratorTable(LoadSuiteAccelerators(9), entries, 2), 2);
  EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL | FSHIFT);
  EXPECT_EQ(entries[0].key, VK_F12);
  // A quoted key is a character entry without FVIRTKEY, so its key is the character code, lower
  // case kept.
  EXPECT_EQ(entries[1].fVirt, 0);
  EXPECT_EQ(entries[1].key, 'q');
  const SuiteBitmapInfo* bitmap = FindSuiteBitmap(7);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_STREQ(bitmap->name, "buttons");
  EXPECT_EQ(bitmap->width, 96);
  EXPECT_EQ(FindSuiteBitmap(8), nullptr);
}

TEST_F(SuiteTest, ScriptErrorsNameTheLineAndKeepWhatCameBefore) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"string 1 \"a\"\nwidget 2\n", "line 2: unknown resource kind"},
      {"string 1 \"a\"\nstring 1 \"b\"\n", "line 2: second string 1"},
      {"string 1 \"a\"\nstring 2 \"open\n", "line 2: text without its closing quote"},
      {"string 1 \"a\"\nstring 70000 \"b\"\n", "line 2: \"70000\" is no number"},
      {"string 1 \"a\"\nmenu 3\n  item 4 \"x\"\n", "line 3: menu or popup without \"end\""},
      {"string 1 \"a\"\naccelerators 3\n  Ctrl+Q+ 4\nend\n", "line 3: unknown key"},
      {"string 1 \"a\"\naccelerators 3\n  Hyper+Q 4\nend\n", "line 3: unknown modifier"},
      {"string 1 \"a\"\ncursor 3 \"c\" 32 32 40 0\n", "line 2: \"40\" is no number"},
      {"string 1 \"a\"\nstring 2 \"b\" extra\n", "line 2: unexpected \"extra\""},
      {"string 1 \"a\"\nstring 2 \"\\x00\"\n", "line 2: \\x00 in a text"},
  };
  TestFolder folder;
  for (const Case& c : cases) {
    folder.Write("bad.qrc", c.script);
    testing::internal::CaptureStderr();
    // Each case defines string 1 again and must fail later than that line, so a load has to drop
    // what the load before it defined.
    EXPECT_EQ(LoadSuiteScript(folder.File("bad.qrc").c_str()), FALSE) << c.script;
    testing::internal::GetCapturedStderr();
    // Searched for as a part, since the error can name the file in front of the line.
    EXPECT_NE(std::string(GetSuiteScriptError()).find(c.message), std::string::npos)
        << GetSuiteScriptError() << " / expected " << c.message;
    EXPECT_STREQ(GetSuiteString(1), "a");
  }
  // An included script is read in place of its include line; its errors name the included file.
  folder.Write("part.qrc", "string 2 \"b\"\nwidget 3\n");
  // The include gives a bare name, which has to be found in the folder of main.qrc.
  folder.Write("main.qrc", "string 1 \"a\"\ninclude \"part.qrc\"\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSuiteScript(folder.File("main.qrc").c_str()), FALSE);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string(GetSuiteScriptError()).find("part.qrc line 2: unknown resource kind"), std::string::npos)
      << GetSuiteScriptError();
  folder.Write("part.qrc", "string 2 \"b\"\n");
  EXPECT_EQ(LoadSuiteScript(folder.File("main.qrc").c_str()), TRUE);
  EXPECT_STREQ(GetSuiteString(2), "b");
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSuiteScript(folder.File("none.qrc").c_str()), FALSE);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string(GetSuiteScriptError()).find("cannot be read"), std::string::npos);
}

TEST_F(SuiteTest, TheDefaultScriptParsesWithoutError) {
  EXPECT_STREQ(GetSuiteString(4000), "Spreadsheet");  // read on first use
  EXPECT_STREQ(GetSuiteScriptError(), "");
  const char* configured = std::getenv("QMX_RESOURCE_DIR");
  // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer is only
  // compared with null.
  std::string saved = configured != nullptr ? configured : "";
  setenv("QMX_RESOURCE_DIR", "/no/such/folder", 1);
  // String 4000 was already read above, so without this reset the new folder would never be looked
  // at.
  ResetSuiteForTests();
  testing::internal::CaptureStderr();
  EXPECT_STREQ(GetSuiteString(4000), "");
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string(GetSuiteScriptError()).find("/no/such/folder/qmxspr50.qrc"), std::string::npos);
  // The environment outlives the test, so it is put back; a variable that was unset is removed
  // again, not left empty.
  if (configured != nullptr) setenv("QMX_RESOURCE_DIR", saved.c_str(), 1);
  else unsetenv("QMX_RESOURCE_DIR");
}

}  // namespace
