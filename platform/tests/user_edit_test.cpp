// The edit control through the scripted user: typing, selecting with keys and the mouse, the
// text limit, undo, the clipboard commands, sideways scrolling and the notifications.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/memory.h"
#include "platform/tests/user_controls_test.h"

namespace {

constexpr int kEdit = 10;

class EditTest : public ControlTest {
 protected:
  HWND MakeEdit(const char* text, DWORD style = ES_AUTOHSCROLL, int width = 300) {
    HWND edit = Make("Edit", text, style | WS_BORDER, kEdit, 10, 10, width, 24);
    SetFocus(edit);
    MessageLog().clear();
    return edit;
  }
  static std::pair<int, int> Selection(HWND edit) {
    LRESULT selection = SendMessage(edit, EM_GETSEL, 0, 0);
    return {LOWORD(selection), HIWORD(selection)};
  }
  // The client x of the position: the text's own measure in the edit's font, after the margin.
  static int XOf(HWND edit, const char* text, int position) {
    HDC dc = GetDC(edit);
    int width = position > 0 ? LOWORD(static_cast<LPARAM>(GetTextExtent(dc, text, position))) : 0;
    ReleaseDC(edit, dc);
    return 2 + width;
  }
};

std::string ClipboardText() {
  if (!OpenClipboard(0)) return "<busy>";
  HANDLE block = GetClipboardData(CF_TEXT);
  std::string text = block != 0 ? static_cast<const char*>(GlobalLock(block)) : "<none>";
  if (block != 0) GlobalUnlock(block);
  CloseClipboard();
  return text;
}

void PutOnClipboard(const char* text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(std::strlen(text) + 1));
  std::strcpy(static_cast<char*>(GlobalLock(block)), text);
  GlobalUnlock(block);
  OpenClipboard(0);
  EmptyClipboard();
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
}

struct EditCase {
  const char* name;
  const char* start;  // the text before
  std::function<void(HWND)> play;
  const char* text;   // the text after
  int selStart, selEnd;
};

TEST_F(EditTest, TypingSelectingAndEditingWithTheKeyboard) {
  const EditCase cases[] = {
      {"select all, then typing replaces", "hello",
       [](HWND edit) {
         SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
         ScriptTypeKeys("ab");
       },
       "ab", 2, 2},
      {"typing at the caret after Home", "world", [](HWND) { ScriptTypeKeys("{HOME}a "); }, "a world", 2, 2},
      {"Backspace and Delete", "abcdef", [](HWND) { ScriptTypeKeys("{END}{BACK}{BACK}{HOME}{DEL}"); }, "bcd", 0, 0},
      {"Shift+Left selects, typing replaces the selection", "abcd",
       [](HWND) {
         ScriptTypeKeys("{END}");
         ScriptTypeWith("SHIFT+", "{LEFT}{LEFT}");
         ScriptTypeKeys("X");
       },
       "abX", 3, 3},
      {"Shift+Home selects back to the start", "abcd",
       [](HWND) {
         ScriptTypeKeys("{END}{LEFT}");
         ScriptTypeWith("SHIFT+", "{HOME}");
       },
       "abcd", 0, 3},
      {"Ctrl+Left moves by words", "one two three",
       [](HWND) {
         ScriptTypeKeys("{END}");
         ScriptTypeWith("CTRL+", "{LEFT}{LEFT}");
       },
       "one two three", 4, 4},
      {"Ctrl+Shift+Right selects a word with its space", "one two three",
       [](HWND) {
         ScriptTypeKeys("{HOME}");
         ScriptTypeWith("SHIFT+CTRL+", "{RIGHT}");
       },
       "one two three", 0, 4},
      {"Left without Shift collapses a selection to its start", "abcdef",
       [](HWND edit) {
         SendMessage(edit, EM_SETSEL, 0, MAKELONG(2, 5));
         ScriptTypeKeys("{LEFT}");
       },
       "abcdef", 2, 2},
      {"EM_REPLACESEL replaces the selection", "abcdef",
       [](HWND edit) {
         SendMessage(edit, EM_SETSEL, 0, MAKELONG(1, 3));
         SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("XYZ"));
       },
       "aXYZdef", 4, 4},
      {"a start of -1 leaves no selection", "abcdef",
       [](HWND edit) { SendMessage(edit, EM_SETSEL, 0, MAKELONG(0xFFFF, 3)); }, "abcdef", 3, 3},
  };
  for (const EditCase& c : cases) {
    HWND edit = MakeEdit(c.start);
    c.play(edit);
    PumpScript();
    EXPECT_EQ(WindowTextOf(edit), c.text) << c.name;
    EXPECT_EQ(Selection(edit), std::make_pair(c.selStart, c.selEnd)) << c.name;
    DestroyWindow(edit);
  }
}

TEST_F(EditTest, EveryChangeSendsUpdateThenChangeAndFocusIsNotified) {
  HWND other = Make("Button", "Other", BS_PUSHBUTTON, 11, 10, 50, 60, 24);
  HWND edit = MakeEdit("");
  SetFocus(other);
  MessageLog().clear();
  SetFocus(edit);
  ScriptTypeKeys("ab{BACK}");
  PumpScript();
  CaretState caret{};
  EXPECT_TRUE(GetCaretState(&caret));
  EXPECT_EQ(caret.hwnd, edit);
  SetFocus(other);
  EXPECT_FALSE(GetCaretState(&caret));  // the caret goes with the focus
  SetWindowText(edit, "new");
  EXPECT_EQ(Notifications(parent, kEdit),
            (std::vector<WORD>{EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_KILLFOCUS,
                               EN_UPDATE, EN_CHANGE}));
  EXPECT_FALSE(SendMessage(edit, EM_GETMODIFY, 0, 0));  // WM_SETTEXT clears the modified flag
}

TEST_F(EditTest, TheLimitRefusesTheCharacterPastItWithMaxText) {
  HWND edit = MakeEdit("");
  SendMessage(edit, EM_LIMITTEXT, 250, 0);
  std::string keys(251, 'x');
  ScriptTypeKeys(keys.c_str());
  PumpScript();
  EXPECT_EQ(GetWindowTextLength(edit), 250);
  std::vector<WORD> codes = Notifications(parent, kEdit);
  EXPECT_EQ(CountOf(codes, EN_CHANGE), 250);
  EXPECT_EQ(CountOf(codes, EN_MAXTEXT), 1);
  EXPECT_EQ(codes.back(), EN_MAXTEXT);
  // A selection makes room: typing over it is taken.
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 3));
  ScriptTypeKeys("y");
  PumpScript();
  EXPECT_EQ(GetWindowTextLength(edit), 248);
}

TEST_F(EditTest, WithoutAutoScrollTheTypingMustFitTheField) {
  HWND edit = MakeEdit("", ES_LEFT, 60);
  ScriptTypeKeys("abcdefghijklmnopqrstuvwxyz");
  PumpScript();
  const int length = GetWindowTextLength(edit);
  EXPECT_GT(length, 0);
  EXPECT_LT(length, 26);
  EXPECT_LE(XOf(edit, WindowTextOf(edit).c_str(), length), 60 - 2);
  EXPECT_GE(CountOf(Notifications(parent, kEdit), EN_MAXTEXT), 1);
  // A long paste is cut to what fits, as the typing was.
  PutOnClipboard(std::string(20000, 'm').c_str());
  SetWindowText(edit, "");
  SendMessage(edit, WM_PASTE, 0, 0);
  const int pasted = GetWindowTextLength(edit);
  RECT client;
  GetClientRect(edit, &client);
  const int field = client.right - 2 * 2;  // inside the margins
  const std::string more(static_cast<std::size_t>(pasted) + 1, 'm');
  EXPECT_GT(pasted, 0);
  EXPECT_LE(XOf(edit, more.c_str(), pasted) - 2, field);
  EXPECT_GT(XOf(edit, more.c_str(), pasted + 1) - 2, field);  // one more would not fit
}

TEST_F(EditTest, UndoBringsBackTheTextBeforeTheLastChangeAndCanItselfBeUndone) {
  HWND edit = MakeEdit("x");
  EXPECT_FALSE(SendMessage(edit, EM_CANUNDO, 0, 0));
  ScriptTypeKeys("{END}abc");  // one run of typing is one change
  PumpScript();
  EXPECT_TRUE(SendMessage(edit, EM_CANUNDO, 0, 0));
  EXPECT_TRUE(SendMessage(edit, WM_UNDO, 0, 0));
  EXPECT_EQ(WindowTextOf(edit), "x");
  EXPECT_TRUE(SendMessage(edit, WM_UNDO, 0, 0));
  EXPECT_EQ(WindowTextOf(edit), "xabc");
  // Deleting a selection, undone: the text and the selection come back.
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(1, 3));
  ScriptTypeKeys("{DEL}");
  PumpScript();
  EXPECT_EQ(WindowTextOf(edit), "xc");
  ScriptTypeKeys("{CTRL+z}");
  PumpScript();
  EXPECT_EQ(WindowTextOf(edit), "xabc");
  EXPECT_EQ(Selection(edit), std::make_pair(1, 3));
  SetWindowText(edit, "fresh");
  EXPECT_FALSE(SendMessage(edit, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessage(edit, WM_UNDO, 0, 0));
  EXPECT_EQ(WindowTextOf(edit), "fresh");
}

TEST_F(EditTest, CutCopyAndPasteGoThroughTheClipboardAsText) {
  HWND edit = MakeEdit("hello world");
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 5));
  ScriptTypeWith("SHIFT+", "{DEL}");  // Shift+Delete cuts
  PumpScript();
  EXPECT_EQ(WindowTextOf(edit), " world");
  EXPECT_EQ(ClipboardText(), "hello");
  EXPECT_EQ(GetClipboardOwner(), edit);
  ScriptTypeKeys("{END}");
  ScriptTypeWith("SHIFT+", "{INS}");  // Shift+Insert pastes
  PumpScript();
  EXPECT_EQ(WindowTextOf(edit), " worldhello");
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(1, 6));
  SendMessage(edit, WM_COPY, 0, 0);
  EXPECT_EQ(ClipboardText(), "world");
  EXPECT_EQ(WindowTextOf(edit), " worldhello");
  SendMessage(edit, WM_CLEAR, 0, 0);
  EXPECT_EQ(WindowTextOf(edit), " hello");
  // A paste takes the first line only, and no more than the limit leaves room for.
  PutOnClipboard("one\r\ntwo");
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0));
  SendMessage(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(WindowTextOf(edit), "one hello");
  SendMessage(edit, EM_LIMITTEXT, 11, 0);
  MessageLog().clear();
  SendMessage(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(WindowTextOf(edit), "oneon hello");  // at the caret after "one": two of the three fit
  EXPECT_EQ(CountOf(Notifications(parent, kEdit), EN_MAXTEXT), 1);
  // Cut and copy of an empty selection leave the clipboard alone.
  SendMessage(edit, WM_CUT, 0, 0);
  EXPECT_EQ(ClipboardText(), "one\r\ntwo");
  EXPECT_TRUE(SendMessage(edit, WM_UNDO, 0, 0));
  EXPECT_EQ(WindowTextOf(edit), "one hello");
}

TEST_F(EditTest, AClickPutsTheCaretAtTheNearestCharacterAndADragSelects) {
  const char* text = "abcdefgh";
  HWND edit = MakeEdit(text);
  struct Click {
    int x;  // client x
    int position;
  };
  const int left3 = XOf(edit, text, 3);
  const int left4 = XOf(edit, text, 4);
  const Click clicks[] = {{0, 0},
                          {left3, 3},
                          {left3 + (left4 - left3) / 2 - 1, 3},  // left of the middle of 'd'
                          {left3 + (left4 - left3) / 2 + 1, 4},  // right of it
                          {250, 8}};                             // past the end
  for (const Click& click : clicks) {
    POINT at = ScreenPoint(edit, click.x, 10);
    ScriptWait(GetDoubleClickTime() + 1);  // each a click of its own, never a double click
    ScriptClick(at.x, at.y);
    PumpScript();
    EXPECT_EQ(Selection(edit), std::make_pair(click.position, click.position)) << click.x;
    CaretState caret{};
    ASSERT_TRUE(GetCaretState(&caret));
    EXPECT_EQ(caret.hwnd, edit);
    EXPECT_EQ(caret.position.x, XOf(edit, text, click.position)) << click.x;
    EXPECT_EQ(caret.hideCount, 0);
  }
  POINT from = ScreenPoint(edit, XOf(edit, text, 1), 10);
  POINT to = ScreenPoint(edit, XOf(edit, text, 5), 10);
  ScriptWait(GetDoubleClickTime() + 1);
  ScriptDrag(from.x, from.y, to.x, to.y);
  PumpScript();
  EXPECT_EQ(Selection(edit), std::make_pair(1, 5));
  EXPECT_EQ(GetCapture(), 0);  // released with the button
  // Shift+click extends from the anchor.
  POINT back = ScreenPoint(edit, XOf(edit, text, 2), 10);
  ScriptWait(GetDoubleClickTime() + 1);
  ScriptClickWith(back.x, back.y, VK_LBUTTON, SCRIPT_SHIFT);
  PumpScript();
  EXPECT_EQ(Selection(edit), std::make_pair(1, 2));
}

// Whether the edit painted a selection band (a fill in the highlight colour).
bool PaintsSelection(HWND edit) {
  InvalidateRect(edit, nullptr, TRUE);
  ClearGdiCallRecords();
  UpdateWindow(edit);
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.hwnd == edit && call.op == GdiOp::FillRect && call.brushColor == GetSysColor(COLOR_HIGHLIGHT)) return true;
  }
  return false;
}

TEST_F(EditTest, TheSelectionShowsWithTheFocusOrAlwaysWithNoHideSel) {
  HWND other = Make("Button", "Other", BS_PUSHBUTTON, 11, 10, 50, 60, 24);
  for (DWORD style : {ES_LEFT, ES_NOHIDESEL}) {
    HWND edit = MakeEdit("selected", style | ES_AUTOHSCROLL);
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 4));
    EXPECT_TRUE(PaintsSelection(edit)) << style;
    SetFocus(other);
    EXPECT_EQ(PaintsSelection(edit), style == ES_NOHIDESEL) << style;
    EXPECT_EQ(Selection(edit), std::make_pair(0, 4));  // kept while hidden
    DestroyWindow(edit);
  }
}

TEST_F(EditTest, ADoubleClickSelectsTheWordUnderThePointer) {
  const char* text = "one two three";
  HWND edit = MakeEdit(text);
  POINT inTwo = ScreenPoint(edit, XOf(edit, text, 5) + 1, 10);
  ScriptDoubleClick(inTwo.x, inTwo.y);
  PumpScript();
  EXPECT_EQ(Selection(edit), std::make_pair(4, 7));
}

TEST_F(EditTest, AutoScrollKeepsTheCaretInView) {
  HWND edit = MakeEdit("", ES_AUTOHSCROLL, 50);
  const char* text = "abcdefghijklmnopqrstuvwxyz";
  ScriptTypeKeys(text);
  PumpScript();
  EXPECT_EQ(WindowTextOf(edit), text);
  // The field scrolled: its left edge now shows a character after the first.
  POINT left = ScreenPoint(edit, 2, 10);
  ScriptClick(left.x, left.y);
  PumpScript();
  const int first = Selection(edit).first;
  EXPECT_GT(first, 0);
  // ... and what follows it up to the caret at the end fits the field.
  EXPECT_LE(XOf(edit, text + first, 26 - first), 50);
  // Home scrolls back to the start.
  ScriptTypeKeys("{HOME}{END}{HOME}");
  PumpScript();
  ScriptWait(GetDoubleClickTime() + 1);
  ScriptClick(left.x, left.y);
  PumpScript();
  EXPECT_EQ(Selection(edit).first, 0);
}

}  // namespace
