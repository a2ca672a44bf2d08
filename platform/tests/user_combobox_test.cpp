// Combo boxes through the scripted user: finding items, the drop-down list and its notifications,
// a subclassed edit, owner-drawn fields and items, focus notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/user_controls_test.h"

namespace {

// Drives combo boxes with sent messages and with scripted keys and clicks, then checks the
// results, the window texts and the order of the notifications that reached the parent. Scripted
// input is queued first and PumpScript is called before its effects are checked. MakeCombo empties
// the message log once the box is filled, so what a test reads back through Notifications comes
// from its own steps. The owner-drawn test uses a parent class of its own instead, whose procedure
// records requests in file-level variables that the test resets before creating the control.
constexpr int kCombo = 20;
constexpr int kOther = 21;

class ComboBoxTest : public ControlTest {
 protected:
  // Without CBS_SORT the default items keep this order, and tests rely on the indexes: apple 0,
  // Banana 1, apricot 2, cherry 3, avocado 4. The height of 120 covers the dropped list too,
  // except in a simple combo box, where the window itself has that height. Clearing the log last
  // discards whatever creating and filling the box caused.
  HWND MakeCombo(DWORD style, std::vector<const char*> items = {"apple", "Banana", "apricot", "cherry", "avocado"}) {
    HWND combo = Make("ComboBox", "", style | WS_TABSTOP, kCombo, 10, 10, 150, 120);
    for (const char* item : items) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    MessageLog().clear();
    return combo;
  }
  // CB_GETLBTEXT is given no buffer size, so items read through here must be shorter than 64
  // characters. The buffer starts out empty, so an index that copies nothing gives "".
  static std::string ItemText(HWND combo, int index) {
    char text[64] = "";
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
  }
};

TEST_F(ComboBoxTest, FindStringTakesAPrefixWithoutCaseFromAfterTheStartAndWraps) {
  HWND combo = MakeCombo(CBS_DROPDOWN);
  struct Case {
    int start;
    const char* text;
    LRESULT found;
    bool exact;
  };
  // The search begins at the item after start. With start 0, "a" passes over apple and Banana and
  // finds apricot at 2; with start 4, the last item, "ap" goes on from the top and finds apple at
  // 0. The start item itself is tried last, which is why "ban" from 1 gives 1 again. An empty
  // prefix matches the first item tried.
  const Case cases[] = {
      {-1, "a", 0, false},  {0, "a", 2, false},        {2, "A", 4, false},       {4, "ap", 0, false},  // wraps
      {-1, "BAN", 1, false}, {1, "ban", 1, false},     {-1, "z", CB_ERR, false}, {-1, "", 0, false},
      {99, "c", 3, false},   // a start past the end searches from the top
      {-1, "APPLE", 0, true}, {-1, "app", CB_ERR, true}, {0, "apple", 0, true},  // exact, wrapping back to itself
  };
  for (const Case& c : cases) {
    UINT message = c.exact ? CB_FINDSTRINGEXACT : CB_FINDSTRING;
    EXPECT_EQ(SendMessage(combo, message, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)), c.found)
        << c.start << " " << c.text << (c.exact ? " exact" : "");
  }
  // Selecting by prefix returns the index found and also makes it the selection, which the next
  // two checks confirm.
  EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ch")), 3);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(WindowTextOf(combo), "cherry");
  EXPECT_TRUE(Notifications(parent, kCombo).empty());  // set by the program: no notification
}

TEST_F(ComboBoxTest, ItemsAreKeptSortedCountedAndCarryData) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST | CBS_SORT);
  // The sort ignores case: Banana lands between avocado and cherry, where a plain byte comparison
  // would put its capital B first.
  std::vector<std::string> order;
  for (int i = 0; i < SendMessage(combo, CB_GETCOUNT, 0, 0); ++i) order.push_back(ItemText(combo, i));
  EXPECT_EQ(order, (std::vector<std::string>{"apple", "apricot", "avocado", "Banana", "cherry"}));
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 3, 0), 6);
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zebra")), 0);  // inserting keeps the place
  // Item data belongs to the item, not to the index. With zebra at 0, apple is at 1 and gets the
  // value; deleting zebra leaves 5 of the 6 items and moves apple to 0, where the same value is
  // read back.
  EXPECT_EQ(SendMessage(combo, CB_SETITEMDATA, 1, 0x12345678), 0);
  EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 1, 0), 0x12345678);
  EXPECT_EQ(SendMessage(combo, CB_DELETESTRING, 0, 0), 5);
  EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 0, 0), 0x12345678);
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(WindowTextOf(combo), "avocado");  // a drop-down list's text is its selected item
  // Index -1 clears the selection. The message returns CB_ERR for this even though it did what was
  // asked, so the result alone does not tell clearing from failure.
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_GETEDITSEL, 0, 0), CB_ERR);  // no edit
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
}

// A test procedure in front of the drop-down combo box's edit: it sees the keys first and types
// every letter in upper case.
WNDPROC originalEditProc = nullptr;
int subclassedChars = 0;
// Changes only the character and hands every message on to the edit's own procedure, so typing,
// limits and notifications still work. For example 'c' goes on as 'C'. The count is taken before
// the edit sees the character, so it includes ones the edit then refuses.
LRESULT UpperCaseEdit(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) {
    ++subclassedChars;
    if (wParam >= 'a' && wParam <= 'z') wParam = static_cast<WPARAM>(wParam - 'a' + 'A');
  }
  return CallWindowProc(originalEditProc, hwnd, message, wParam, lParam);
}

TEST_F(ComboBoxTest, TheDropDownEditIsTheFirstChildAndCanBeSubclassed) {
  HWND combo = MakeCombo(CBS_DROPDOWN | CBS_AUTOHSCROLL);
  HWND edit = GetWindow(combo, GW_CHILD);
  ASSERT_NE(edit, 0);
  char name[16];
  GetClassName(edit, name, sizeof name);
  EXPECT_EQ(lstrcmpi(name, "Edit"), 0);
  subclassedChars = 0;
  // The previous procedure has to be kept, because UpperCaseEdit forwards every message to it.
  originalEditProc = SetWindowProc(edit, UpperCaseEdit);
  SendMessage(combo, CB_LIMITTEXT, 5, 0);
  SetFocus(combo);  // the focus goes on to the edit
  EXPECT_EQ(GetFocus(), edit);
  ScriptTypeKeys("cherry");
  PumpScript();
  EXPECT_EQ(subclassedChars, 6);
  EXPECT_EQ(WindowTextOf(edit), "CHERR");  // the limit the combo box passed on
  EXPECT_EQ(WindowTextOf(combo), "CHERR");
  // The low word is the start of the selection and the high word its end; 5 and 5 mean an empty
  // selection, with the caret behind the fifth letter.
  EXPECT_EQ(SendMessage(combo, CB_GETEDITSEL, 0, 0), MAKELONG(5, 5));
  std::vector<WORD> codes = Notifications(parent, kCombo);
  EXPECT_EQ(codes.front(), CBN_SETFOCUS);
  // Six characters reach the edit but the sixth exceeds the limit and changes nothing, so there
  // are five pairs of notifications, not six. CBN_EDITUPDATE comes before CBN_EDITCHANGE in each
  // change, as the first pair after CBN_SETFOCUS shows.
  EXPECT_EQ(CountOf(codes, CBN_EDITUPDATE), 5);
  EXPECT_EQ(CountOf(codes, CBN_EDITCHANGE), 5);
  EXPECT_EQ(std::vector<WORD>(codes.begin() + 1, codes.begin() + 3), (std::vector<WORD>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
  // A choice from the list replaces the edit's text without edit notifications.
  MessageLog().clear();
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(WindowTextOf(edit), "Banana");
  SetWindowText(combo, "fig");
  EXPECT_EQ(WindowTextOf(edit), "fig");
  EXPECT_TRUE(Notifications(parent, kCombo).empty());
}

TEST_F(ComboBoxTest, AClickDropsTheListWhichTakesTheCaptureAndAClickOnAnItemChoosesIt) {
  HWND combo = MakeCombo(CBS_DROPDOWN);
  RECT window;
  GetWindowRect(combo, &window);
  EXPECT_LT(window.bottom - window.top, 120);  // the window is the field; the rest is the dropped list's
  RECT dropped;
  SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 120);
  // A bigger font makes a taller field; the dropped list keeps its room.
  HFONT font = CreateFont(-30, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SendMessage(combo, WM_SETFONT, font, TRUE);
  RECT taller;
  GetWindowRect(combo, &taller);
  EXPECT_GT(taller.bottom - taller.top, window.bottom - window.top);
  RECT editRect;
  GetWindowRect(GetWindow(combo, GW_CHILD), &editRect);
  EXPECT_EQ(editRect.bottom - editRect.top, taller.bottom - taller.top);
  // Going back to the default font before DeleteObject keeps the combo box from holding a deleted
  // font. It also restores the field's height, so the rectangle taken at the start is right again
  // for the click and the list position below.
  SendMessage(combo, WM_SETFONT, 0, TRUE);
  GetWindowRect(combo, &taller);
  EXPECT_EQ(taller.bottom - taller.top, window.bottom - window.top);
  DeleteObject(font);
  ScriptClick(window.right - 5, (window.top + window.bottom) / 2);  // the button
  PumpScript();
  EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  // The dropped list holds the mouse capture, which gives the test its handle.
  HWND list = GetCapture();
  ASSERT_NE(list, 0);
  EXPECT_TRUE(IsWindowVisible(list));
  RECT listRect;
  GetWindowRect(list, &listRect);
  EXPECT_EQ(listRect.top, window.bottom);
  EXPECT_EQ(WindowFromPoint(POINT{static_cast<std::int16_t>(listRect.left + 5), static_cast<std::int16_t>(listRect.top + 5)}),
            list);
  // The third item.
  RECT item;
  // The item's rectangle is in the list's client coordinates, while the scripted click takes
  // screen coordinates, hence the conversion through ScreenPoint.
  SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  POINT at = ScreenPoint(list, 10, (item.top + item.bottom) / 2);
  ScriptClick(at.x, at.y);
  PumpScript();
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(GetCapture(), 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(WindowTextOf(combo), "apricot");
  // Choosing from the list selects the whole text in the edit: 0 to 7 for the seven letters of
  // "apricot".
  EXPECT_EQ(SendMessage(combo, CB_GETEDITSEL, 0, 0), MAKELONG(0, 7));
  std::vector<WORD> codes = Notifications(parent, kCombo);
  std::erase(codes, CBN_SETFOCUS);
  EXPECT_EQ(codes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(ComboBoxTest, AClickOutsideTheDroppedListCancelsIt) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST);
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  SetFocus(combo);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // This moves the selection from 1 to 2 and sends CBN_SELCHANGE at once. Cancelling puts 1 back
  // without a second CBN_SELCHANGE, so a parent that acts on the change has to watch for
  // CBN_SELENDCANCEL as well.
  ScriptTypeKeys("{DOWN}");  // moves the selection while dropped
  POINT outside = ScreenPoint(parent, 300, 250);
  ScriptClick(outside.x, outside.y);
  PumpScript();
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);  // as before the drop
  EXPECT_EQ(Notifications(parent, kCombo), (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(ComboBoxTest, KeysDropMoveChooseAndCancel) {
  struct Case {
    const char* name;
    DWORD style;
    const char* keys;       // after F4 has dropped the list
    int selection;          // afterwards
    std::vector<WORD> codes;
  };
  // Each case starts with no selection, -1, so the first Down selects item 0 and the second item
  // 1. Every Down sends its own CBN_SELCHANGE, and the key that closes the list decides between
  // CBN_SELENDOK and CBN_SELENDCANCEL, with CBN_CLOSEUP last.
  const std::vector<Case> cases = {
      {"Down twice and Enter", CBS_DROPDOWNLIST, "{DOWN}{DOWN}{ENTER}", 1,
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}},
      {"Esc brings back the selection before the drop", CBS_DROPDOWNLIST, "{DOWN}{DOWN}{ESC}", -1,
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}},
      {"F4 again closes with the choice", CBS_DROPDOWN, "{DOWN}{F4}", 0,
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}},
  };
  for (const Case& c : cases) {
    HWND combo = MakeCombo(c.style);
    SetFocus(combo);
    // Drops the CBN_SETFOCUS just caused, so the expected codes can begin with CBN_DROPDOWN.
    MessageLog().clear();
    ScriptTypeKeys("{F4}");
    ScriptTypeKeys(c.keys);
    PumpScript();
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), c.selection) << c.name;
    EXPECT_EQ(Notifications(parent, kCombo), c.codes) << c.name;
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0)) << c.name;
    // Each round creates a box with the same id in the same parent, so the old one has to go
    // first.
    DestroyWindow(combo);
  }
}

TEST_F(ComboBoxTest, FocusNotificationsComeOnceForTheComboBoxAndItsEdit) {
  HWND combo = MakeCombo(CBS_DROPDOWN);
  HWND other = Make("Button", "Other", BS_PUSHBUTTON, kOther, 10, 200, 60, 24);
  // The focus must start outside the combo box, or the click into its edit would not count as
  // entering it.
  SetFocus(other);
  MessageLog().clear();
  POINT inEdit = ScreenPoint(GetWindow(combo, GW_CHILD), 5, 5);
  ScriptClick(inEdit.x, inEdit.y);
  PumpScript();
  SetFocus(combo);  // already inside: nothing new
  SetFocus(other);
  EXPECT_EQ(Notifications(parent, kCombo), (std::vector<WORD>{CBN_SETFOCUS, CBN_KILLFOCUS}));
  // Leaving with the list dropped cancels it.
  SetFocus(combo);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Discards the codes for entering and dropping. What remains is the order on leaving: the list
  // is cancelled and closed before CBN_KILLFOCUS is sent.
  MessageLog().clear();
  SetFocus(other);
  EXPECT_EQ(Notifications(parent, kCombo), (std::vector<WORD>{CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS}));
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(ComboBoxTest, ASimpleComboBoxShowsItsListBelowTheEdit) {
  HWND combo = MakeCombo(CBS_SIMPLE);
  HWND edit = GetWindow(combo, GW_CHILD);
  // The list of a simple combo box is a sibling that follows the edit, so it is reached from there
  // rather than through the capture.
  HWND list = GetWindow(edit, GW_HWNDNEXT);
  ASSERT_NE(list, 0);
  EXPECT_TRUE(IsWindowVisible(list));
  RECT editRect;
  RECT listRect;
  GetWindowRect(edit, &editRect);
  GetWindowRect(list, &listRect);
  EXPECT_EQ(listRect.top, editRect.bottom);
  RECT window;
  GetWindowRect(combo, &window);
  EXPECT_EQ(window.bottom - window.top, 120);  // a simple one keeps its height
  RECT item;
  SendMessage(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item));
  POINT at = ScreenPoint(list, 10, (item.top + item.bottom) / 2);
  ScriptClick(at.x, at.y);
  PumpScript();
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(WindowTextOf(edit), "cherry");
  // Waits past the double-click time so that the next press is not paired with the single click
  // before it, which would add a double click.
  ScriptWait(GetDoubleClickTime() + 1);
  ScriptDoubleClick(at.x, at.y);
  PumpScript();
  std::vector<WORD> codes = Notifications(parent, kCombo);
  std::erase(codes, CBN_SETFOCUS);
  EXPECT_EQ(codes, (std::vector<WORD>{CBN_SELCHANGE, CBN_DBLCLK}));  // the same item again: no change
  // The request reports success for a simple combo box too, although the dropped state stays
  // false.
  EXPECT_FALSE(SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0) == FALSE);
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));  // nothing drops
}

// What the parent is asked to draw for an owner-drawn combo box.
struct DrawnItem {
  UINT type, id, item, action, state;
  HWND hwnd;
};
std::vector<DrawnItem> drawn;
int measured = 0;

// Stands in for a parent that draws the items, but only records the requests. The fields are
// copied because the structure behind lParam is good only while the message is handled. The two
// measured heights differ, 18 for the field and 20 for list items, so the test can tell which one
// the control used where.
LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    drawn.push_back(DrawnItem{draw->CtlType, draw->CtlID, draw->itemID, draw->itemAction, draw->itemState, draw->hwndItem});
    return TRUE;
  }
  if (message == WM_MEASUREITEM) {
    ++measured;
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    measure->itemHeight = measure->itemID == static_cast<UINT>(-1) ? 18 : 20;  // the field, the list items
    return TRUE;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(ComboBoxTest, AnOwnerDrawnListDrawsItsFieldAndItemsThroughTheParent) {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = OwnerProc;
  windowClass.hInstance = 1;
  windowClass.lpszClassName = "Owner";
  RegisterClass(&windowClass);
  HWND owner = CreateWindow("Owner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300, 0, 0, 1, nullptr);
  // Reset before the control is created, because its measuring requests arrive during
  // CreateWindow.
  drawn.clear();
  measured = 0;
  HWND combo = CreateWindow("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 10, 10,
                            150, 100, owner, static_cast<HMENU>(kCombo), 1, nullptr);
  EXPECT_EQ(measured, 2);  // the selection field (item -1), then the list items
  RECT window;
  GetWindowRect(combo, &window);
  EXPECT_EQ(window.bottom - window.top, 18 + 6);  // the field's measured height and its border
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Arial"));
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Courier"));
  UpdateWindow(combo);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().item, 0xFFFFu);  // the field with no selection
  EXPECT_EQ(drawn.back().type, ODT_COMBOBOX);
  EXPECT_EQ(drawn.back().id, static_cast<UINT>(kCombo));
  EXPECT_EQ(drawn.back().hwnd, combo);
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  UpdateWindow(combo);
  EXPECT_EQ(drawn.back().item, 1u);
  char text[16];
  EXPECT_EQ(GetWindowText(combo, text, sizeof text), 7);
  drawn.clear();
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Makes the dropped list paint now, without a message loop, so the drawing requests are recorded
  // before they are counted.
  UpdateWindow(GetCapture());
  EXPECT_EQ(SendMessage(GetCapture(), LB_GETITEMHEIGHT, 0, 0), 20);  // the items' measured height
  ASSERT_EQ(drawn.size(), 2u);
  for (UINT i = 0; i < 2; ++i) {
    EXPECT_EQ(drawn[i].type, ODT_COMBOBOX);
    EXPECT_EQ(drawn[i].item, i);
    EXPECT_EQ(drawn[i].hwnd, combo);
    EXPECT_EQ(drawn[i].action, ODA_DRAWENTIRE);
    // Item 1 was selected before the drop, so it alone is drawn with the selected state.
    EXPECT_EQ(drawn[i].state & ODS_SELECTED, i == 1 ? ODS_SELECTED : 0u);
  }
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
  DestroyWindow(owner);
}

}  // namespace
