// Menus (ids, positions, submenus, states) and accelerator translation.
#include <gtest/gtest.h>

#include "platform/tests/user_logwindow_test.h"

namespace {

// Exercises menu handles, accelerator tables and cursor handles. MenuTest builds a bar with two
// popups before each test, and AcceleratorTest extends it with a window carrying that bar and a
// table of six keys, so its commands can meet real menu items. Its tests go through Translate,
// which hands one built message to TranslateAccelerator and then searches the shared message log
// for the resulting WM_COMMAND. The fixtures reset the user state after each test; the cursor test
// has no fixture and resets it at its start.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpLoggingClass();
    bar = CreateMenu();
    file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&Open");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING | MF_GRAYED, 102, "&Save");
    edit = CreatePopupMenu();
    AppendMenu(edit, MF_STRING | MF_CHECKED, 201, "&Undo");
    AppendMenu(bar, MF_POPUP, file, "&File");
    AppendMenu(bar, MF_POPUP, edit, "&Edit");
  }
  void TearDown() override { ResetUserForTests(); }
  HMENU bar = 0, file = 0, edit = 0;
};

TEST_F(MenuTest, PositionsIdsAndSubmenus) {
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  // The bar has positions 0 and 1 only, so 2 is past the end and gives 0, the same answer as an
  // item without a submenu.
  EXPECT_EQ(GetSubMenu(bar, 2), 0);
  EXPECT_EQ(GetSubMenu(file, 0), 0);
  EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFu);  // a popup item
  EXPECT_EQ(GetMenuItemID(file, 1), 0u);      // a separator
  EXPECT_EQ(GetMenuItemID(file, 2), 102u);
  char text[32];
  EXPECT_EQ(GetMenuString(bar, 201, text, sizeof text, MF_BYCOMMAND), 5);  // found in a submenu
  EXPECT_STREQ(text, "&Undo");
  // The size counts the terminator: 4 leaves room for three characters, and the result is the
  // copied length, 3, not the full length, 5.
  EXPECT_EQ(GetMenuString(bar, 1, text, 4, MF_BYPOSITION), 3);
  EXPECT_STREQ(text, "&Ed");
  EXPECT_EQ(GetMenuItemCount(0x7777), -1);
}

TEST_F(MenuTest, InsertModifyDeleteRemove) {
  ASSERT_TRUE(InsertMenu(bar, 102, MF_BYCOMMAND | MF_STRING, 150, "Save &As"));  // into the submenu, before 102
  EXPECT_EQ(GetMenuItemID(file, 2), 150u);
  EXPECT_EQ(GetMenuItemID(file, 3), 102u);
  // Position 0xFFFF means the end. The popup already holds Open, separator, 150 and 102, so the
  // new item lands at 4.
  ASSERT_TRUE(InsertMenu(file, 0xFFFF, MF_BYPOSITION | MF_STRING, 199, "E&xit"));
  EXPECT_EQ(GetMenuItemID(file, 4), 199u);
  ASSERT_TRUE(ModifyMenu(file, 199, MF_BYCOMMAND | MF_STRING, 198, "Quit"));
  EXPECT_EQ(GetMenuItemID(file, 4), 198u);
  EXPECT_TRUE(DeleteMenu(file, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemID(file, 0), 0u);  // the separator moved up
  EXPECT_FALSE(DeleteMenu(file, 555, MF_BYCOMMAND));

  // RemoveMenu only detaches the popup, so edit stays a valid handle and can be appended again
  // below. DeleteMenu destroys the popup along with its item.
  ASSERT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));  // the submenu lives on
  EXPECT_TRUE(IsMenu(edit));
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  ASSERT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));  // the submenu goes with it
  EXPECT_FALSE(IsMenu(file));
  // A menu cannot be put inside itself.
  ASSERT_TRUE(AppendMenu(bar, MF_POPUP, edit, "Edit"));
  // The bar already contains edit, so this would close a cycle that a recursive search or destroy
  // could never leave.
  EXPECT_FALSE(AppendMenu(edit, MF_POPUP, bar, "Loop"));
  EXPECT_FALSE(AppendMenu(edit, MF_POPUP, edit, "Self"));
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(edit));
  EXPECT_FALSE(DestroyMenu(bar));
}

TEST_F(MenuTest, EnableCheckAndState) {
  // The result is the state before the call, or -1 when no item has the id. Item 102 starts
  // grayed, so enabling it returns MF_GRAYED and graying it again returns MF_ENABLED.
  EXPECT_EQ(EnableMenuItem(bar, 102, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(bar, 102, MF_BYCOMMAND | MF_GRAYED), static_cast<int>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(bar, 999, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_EQ(CheckMenuItem(edit, 0, MF_BYPOSITION | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(edit, 201, MF_BYCOMMAND), MF_UNCHECKED);
  EXPECT_EQ(GetMenuState(bar, 102, MF_BYCOMMAND), MF_GRAYED);
  // For a popup the low byte holds the flags and the high byte the number of items in the submenu,
  // here the three of file.
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), MAKEWORD(MF_POPUP, 3));
  EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND), 0xFFFFu);
}

class AcceleratorTest : public MenuTest {
 protected:
  void SetUp() override {
    // The base set-up must run first, because SetMenu below needs the finished bar.
    MenuTest::SetUp();
    window = MakeTopWindow("a", WS_OVERLAPPEDWINDOW);
    SetMenu(window, bar);
    // Entries with FVIRTKEY match key-down messages by key and modifiers; the last one matches the
    // character '+' in WM_CHAR. Commands 101 and 102 exist in the menu, 300 to 303 do not.
    const ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'O', 101},
                             {FVIRTKEY | FCONTROL, 'S', 102},
                             {FVIRTKEY, VK_F2, 300},
                             {FVIRTKEY | FSHIFT, VK_F2, 301},
                             {FVIRTKEY | FALT, VK_F4, 302},
                             {0, '+', 303}};
    table = CreateAcceleratorTable(entries, 6);
    MessageLog().clear();
  }
  void TearDown() override {
    SetKeyStateForTests(VK_CONTROL, false);
    SetKeyStateForTests(VK_SHIFT, false);
    MenuTest::TearDown();
  }
  // The command sent for the message, 0 when no WM_COMMAND came; -1 when nothing matched.
  int Translate(UINT message, WPARAM key, LPARAM lParam = 0) {
    // Clearing first means that a command left from an earlier call cannot be taken for this
    // one's. The log stays filled afterwards for the caller to inspect.
    MessageLog().clear();
    MSG msg{window, message, key, lParam, 0, {0, 0}};
    if (!TranslateAccelerator(window, table, &msg)) return -1;
    for (const LoggedMessage& m : MessageLog()) {
      if (m.message == WM_COMMAND) return m.wParam;
    }
    return 0;
  }
  HWND window = 0;
  HACCEL table = 0;
};

TEST_F(AcceleratorTest, ModifiersMustMatchExactly) {
  EXPECT_EQ(Translate(WM_KEYDOWN, 'O'), -1);
  SetKeyStateForTests(VK_CONTROL, true);
  EXPECT_EQ(Translate(WM_KEYDOWN, 'O'), 101);
  // The high word 1 marks a command that came from an accelerator rather than from a menu choice.
  EXPECT_EQ(MessageLog().back().lParam, MAKELONG(0, 1));
  SetKeyStateForTests(VK_SHIFT, true);
  EXPECT_EQ(Translate(WM_KEYDOWN, 'O'), -1);  // Ctrl+Shift+O is no entry
  // Shift is still down from the step above, so F2 picks 301 and not the plain entry 300.
  SetKeyStateForTests(VK_CONTROL, false);
  EXPECT_EQ(Translate(WM_KEYDOWN, VK_F2), 301);
  SetKeyStateForTests(VK_SHIFT, false);
  EXPECT_EQ(Translate(WM_KEYDOWN, VK_F2), 300);
  EXPECT_EQ(Translate(WM_SYSKEYDOWN, VK_F4, 1L << 29), 302);  // Alt from the context code
  EXPECT_EQ(Translate(WM_CHAR, '+'), 303);
  EXPECT_EQ(Translate(WM_KEYUP, VK_F2), -1);
}

TEST_F(AcceleratorTest, MenuCommandsInitTheMenuAndGrayedItemsSendNothing) {
  SetKeyStateForTests(VK_CONTROL, true);
  EXPECT_EQ(Translate(WM_KEYDOWN, 'O'), 101);
  // The menu gets its chance to update item states before the command is sent, which is why the
  // order matters here.
  EXPECT_EQ(LoggedKinds(window, {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}),
            (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}));
  EXPECT_EQ(Translate(WM_KEYDOWN, 'S'), 0);  // 102 is grayed: matched, but no command
  EXPECT_EQ(CopyAcceleratorTable(table, nullptr, 0), 6);
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  // Control is still down, so only the destroyed table can explain the missing match.
  EXPECT_EQ(Translate(WM_KEYDOWN, 'O'), -1);
  EXPECT_FALSE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(DestroyAcceleratorTable(bar));  // a menu is no accelerator table
}

TEST(CursorTest, SystemAndModuleCursors) {
  ResetUserForTests();
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  ASSERT_NE(arrow, 0);
  EXPECT_EQ(LoadCursor(0, IDC_ARROW), arrow);
  EXPECT_NE(LoadCursor(0, IDC_WAIT), arrow);
  EXPECT_EQ(LoadCursor(5, IDC_ARROW), 0);
  HCURSOR own = CreateCursorHandle(5, "HandPoint", 3, 4, 32, 32);
  ASSERT_NE(own, 0);
  EXPECT_EQ(LoadCursor(5, "handpoint"), own);
  // Names compare without regard to case, and a duplicate returns the existing cursor unchanged:
  // the hot spot checked below is still 3, not 0.
  EXPECT_EQ(CreateCursorHandle(5, "HANDPOINT", 0, 0, 1, 1), own);
  HICON icon = CreateIconHandle(5, MAKEINTRESOURCE(7), 32, 32);
  EXPECT_EQ(LoadIcon(5, MAKEINTRESOURCE(7)), icon);
  // Icons and cursors are looked up separately, so the same resource number does not cross over.
  EXPECT_EQ(LoadCursor(5, MAKEINTRESOURCE(7)), 0);
  CursorShape shape{};
  ASSERT_TRUE(GetCursorShape(own, &shape));
  EXPECT_EQ(shape.hotX, 3);
  EXPECT_EQ(SetCursor(own), 0);
  EXPECT_EQ(SetCursor(icon), own);  // an icon is refused
  EXPECT_EQ(GetCursor(), own);
  EXPECT_FALSE(DestroyIcon(own));
  EXPECT_TRUE(DestroyCursor(own));
  // Destroying the current cursor also clears it, so no dead handle stays selected.
  EXPECT_EQ(GetCursor(), 0);
  EXPECT_EQ(LoadCursor(5, "HandPoint"), 0);
  EXPECT_TRUE(DestroyCursor(arrow));  // system cursors stay
  EXPECT_EQ(LoadCursor(0, IDC_ARROW), arrow);
}

}  // namespace
