// Buttons, what every control answers, and the keyboard of dialogs and message boxes, through the
// scripted user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/user_controls_test.h"

namespace {

// Plays scripted mouse and key input into controls, dialogs and message boxes, then checks what
// was drawn, notified, focused or answered. The Script calls queue their actions, and PumpScript
// or the modal loop of a dialog or message box plays them, so a script must be complete before the
// modal call. Window procedures and script callbacks are plain functions and leave their findings
// in shared lists: drawn, focusSeen and the message log. Whoever starts a new check clears these
// lists first, or earlier entries would be compared too.
constexpr int kButton = 40;

// What the parent is asked to draw.
struct Drawn {
  UINT action;
  UINT state;
  // Lets whole vectors be compared, so that the order and number of drawing requests count as
  // well.
  bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> drawn;

// Drawing requests are recorded and answered without painting anything, and they stay out of the
// message log. Every other message is logged before it gets the default handling, and so are the
// buttons' notifications.
LRESULT DrawingParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (draw->CtlType == ODT_BUTTON) drawn.push_back(Drawn{draw->itemAction, draw->itemState});
    return TRUE;
  }
  MessageLog().push_back(LoggedMessage{hwnd, message, wParam, lParam});
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Adds an owner window to the base fixture, whose set-up has to run first. The buttons are
// children of this owner, so their drawing requests and notifications reach DrawingParentProc.
class ButtonTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = DrawingParentProc;
    windowClass.hInstance = 1;
    windowClass.lpszClassName = "DrawingParent";
    RegisterClass(&windowClass);
    owner = CreateWindow("DrawingParent", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 1, nullptr);
    drawn.clear();
  }
  HWND MakeButton(DWORD style, const char* text = "Button") {
    // For a child window the menu argument carries the control id.
    HWND button = CreateWindow("Button", text, WS_CHILD | WS_VISIBLE | style, 10, 10, 80, 24, owner,
                               static_cast<HMENU>(kButton), 1, nullptr);
    // The first paint is done here and its records are dropped, so a test sees only what its own
    // steps cause.
    UpdateWindow(button);
    drawn.clear();
    MessageLog().clear();
    return button;
  }
  HWND owner = 0;
};

TEST_F(ButtonTest, AnOwnerDrawnButtonIsAskedToDrawEachChangeOfItsState) {
  HWND button = MakeButton(BS_OWNERDRAW);
  // The button is 80 by 24, so (40, 12) is its middle and (40, 100) lies well below it.
  POINT centre = ScreenPoint(button, 40, 12);
  POINT outside = ScreenPoint(button, 40, 100);
  ScriptButtonDown(centre.x, centre.y, VK_LBUTTON, 0);
  ScriptCall([](void*) { drawn.push_back(Drawn{0, 0}); }, nullptr);  // a mark between the steps
  ScriptButtonUp(centre.x, centre.y, VK_LBUTTON, 0);
  ScriptWait(GetDoubleClickTime() + 1);  // a press of its own, not the second of a double click
  ScriptDrag(centre.x, centre.y, outside.x, outside.y);  // pressed again, moved off, released outside
  PumpScript();
  // The second press has no ODA_FOCUS entry because the button still has the focus from the first.
  EXPECT_EQ(drawn, (std::vector<Drawn>{{ODA_FOCUS, ODS_FOCUS},                  // the press takes the focus
                                       {ODA_SELECT, ODS_SELECTED | ODS_FOCUS},  // and draws it pushed
                                       {0, 0},
                                       {ODA_SELECT, ODS_FOCUS},                 // the release: a click
                                       {ODA_SELECT, ODS_SELECTED | ODS_FOCUS},
                                       {ODA_SELECT, ODS_FOCUS}}));              // off the button: up again
  EXPECT_EQ(Notifications(owner, kButton), (std::vector<WORD>{BN_CLICKED}));  // released outside: no click
  drawn.clear();
  SendMessage(button, BM_SETSTATE, TRUE, 0);
  // Bit 4 of the button state means pushed.
  EXPECT_EQ(SendMessage(button, BM_GETSTATE, 0, 0) & 4, 4);
  SendMessage(button, BM_SETSTATE, FALSE, 0);
  EnableWindow(button, FALSE);
  // Carries out the repaint that disabling left pending, which gives the ODA_DRAWENTIRE entry.
  UpdateWindow(button);
  EXPECT_EQ(drawn, (std::vector<Drawn>{{ODA_SELECT, ODS_SELECTED | ODS_FOCUS},
                                       {ODA_SELECT, ODS_FOCUS},
                                       {ODA_FOCUS, ODS_DISABLED},  // disabling took the focus away
                                       {ODA_DRAWENTIRE, ODS_DISABLED}}));
}

TEST_F(ButtonTest, DoubleClicksOfOwnerDrawnAndRadioButtonsAreNotified) {
  // A double click is press, release, press, release. Where double clicks are notified, the second
  // press gives BN_DOUBLECLICKED and its release no further click, so 1 and 1. A push button takes
  // the second press as an ordinary one, so 2 clicks and no double click.
  struct Case {
    DWORD style;
    int clicked;
    int doubleClicked;
  };
  const Case cases[] = {{BS_OWNERDRAW, 1, 1}, {BS_AUTORADIOBUTTON, 1, 1}, {BS_RADIOBUTTON, 1, 1}, {BS_PUSHBUTTON, 2, 0}};
  for (const Case& c : cases) {
    HWND button = MakeButton(c.style);
    POINT centre = ScreenPoint(button, 40, 12);
    ScriptDoubleClick(centre.x, centre.y);  // the second press is WM_LBUTTONDBLCLK (CS_DBLCLKS)
    PumpScript();
    std::vector<WORD> codes = Notifications(owner, kButton);
    EXPECT_EQ(CountOf(codes, BN_CLICKED), c.clicked) << c.style;
    EXPECT_EQ(CountOf(codes, BN_DOUBLECLICKED), c.doubleClicked) << c.style;
    // The next button has the same id and place, so this one must be gone first.
    DestroyWindow(button);
  }
}

TEST_F(ButtonTest, CheckStatesOfTwoAndThreeStateBoxes) {
  struct Case {
    DWORD style;
    WPARAM set;
    UINT got;
  };
  // A value the style has no state for becomes 1: 7 in a three-state box, and 2 in a box that
  // knows only checked and unchecked.
  const Case cases[] = {{BS_3STATE, 2, 2},       {BS_AUTO3STATE, 2, 2}, {BS_3STATE, 7, 1},
                        {BS_CHECKBOX, 2, 1},     {BS_AUTOCHECKBOX, 1, 1}, {BS_RADIOBUTTON, 0, 0}};
  for (const Case& c : cases) {
    HWND button = MakeButton(c.style);
    SendMessage(button, BM_SETCHECK, c.set, 0);
    EXPECT_EQ(SendMessage(button, BM_GETCHECK, 0, 0), c.got) << c.style << " " << c.set;
    DestroyWindow(button);
  }
  // An automatic three-state box goes round unchecked, checked, indeterminate by clicks.
  HWND box = MakeButton(BS_AUTO3STATE, "Bold");
  POINT centre = ScreenPoint(box, 40, 12);
  std::vector<LRESULT> states;
  // Starting from 0, the three clicks must read 1, 2 and 0, the last one closing the circle.
  for (int i = 0; i < 3; ++i) {
    ScriptClick(centre.x, centre.y);
    ScriptWait(1000);  // no double click
    PumpScript();
    states.push_back(SendMessage(box, BM_GETCHECK, 0, 0));
  }
  EXPECT_EQ(states, (std::vector<LRESULT>{1, 2, 0}));
}

TEST_F(ButtonTest, EveryControlKeepsItsFontAndAnswersItsDialogCode) {
  HFONT font = CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  struct Case {
    const char* className;
    DWORD style;
    LRESULT code;
  };
  // The dialog code tells the dialog which keys a control keeps. With DLGC_WANTARROWS the arrows
  // stay with the control instead of moving the focus, and with DLGC_WANTCHARS a letter is typed
  // instead of acting as a mnemonic.
  const Case cases[] = {{"Button", BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
                        {"Button", BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
                        {"Button", BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
                        {"Button", BS_AUTOCHECKBOX, DLGC_BUTTON},
                        {"Static", SS_LEFT, DLGC_STATIC},
                        {"Edit", ES_LEFT, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
                        {"ListBox", LBS_NOTIFY, DLGC_WANTARROWS | DLGC_WANTCHARS},
                        {"ComboBox", CBS_DROPDOWNLIST, DLGC_WANTARROWS | DLGC_WANTCHARS},
                        {"ScrollBar", SBS_VERT, DLGC_WANTARROWS}};
  for (const Case& c : cases) {
    HWND control = Make(c.className, "x", c.style, 50, 0, 0, 60, 30);
    // A control that was given no font answers 0, so the handle read below can only come from
    // WM_SETFONT.
    EXPECT_EQ(SendMessage(control, WM_GETFONT, 0, 0), 0) << c.className;
    SendMessage(control, WM_SETFONT, font, TRUE);
    EXPECT_EQ(SendMessage(control, WM_GETFONT, 0, 0), font) << c.className;
    EXPECT_EQ(SendMessage(control, WM_GETDLGCODE, 0, 0), c.code) << c.className << " " << c.style;
    // With redrawing off, a change leaves the control valid; turned on, it is repainted.
    UpdateWindow(control);
    SendMessage(control, WM_SETREDRAW, FALSE, 0);
    // Sent as a message of its own, it makes the control change its look. The control was valid
    // just before, so an update rectangle could only come from this change.
    SendMessage(control, WM_ENABLE, FALSE, 0);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(control, &update, FALSE)) << c.className;
    SendMessage(control, WM_SETREDRAW, TRUE, 0);
    EXPECT_TRUE(GetUpdateRect(control, &update, FALSE)) << c.className;
    DestroyWindow(control);
  }
  // The controls use the caller's font, so it is deleted only after the last of them is destroyed.
  DeleteObject(font);
}

// The texts a window drew since the last clear: their colours and fonts.
std::vector<std::pair<COLORREF, HFONT>> TextsDrawnBy(HWND hwnd) {
  // The records of all windows share one list, so they are filtered by window. The pairs keep the
  // drawing order.
  std::vector<std::pair<COLORREF, HFONT>> texts;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op == GdiOp::TextOut && call.hwnd == hwnd) texts.emplace_back(call.textColor, call.font);
  }
  return texts;
}

TEST_F(ButtonTest, ControlsDrawTheirTextInTheirFontAndGreyedWhileDisabled) {
  HFONT font = CreateFont(-11, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  struct Case {
    const char* className;
    DWORD style;
  };
  const Case cases[] = {{"Static", SS_LEFT}, {"Button", BS_PUSHBUTTON}, {"Button", BS_AUTOCHECKBOX}, {"Edit", ES_LEFT},
                        {"ListBox", 0},      {"ComboBox", CBS_DROPDOWNLIST}};
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  for (const Case& c : cases) {
    HWND control = Make(c.className, "Text", c.style, 50, 0, 0, 100, 30);
    SendMessage(control, WM_SETFONT, font, FALSE);
    // A list box draws items, not its window text, so it needs one; a combo box also needs it
    // selected to show it.
    if (std::string(c.className) == "ListBox") SendMessage(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Text"));
    if (std::string(c.className) == "ComboBox") {
      SendMessage(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Text"));
      SendMessage(control, CB_SETCURSEL, 0, 0);
    }
    for (bool enabled : {true, false}) {
      EnableWindow(control, enabled ? TRUE : FALSE);
      // Forces a paint in the enabled round too, where EnableWindow changes nothing.
      InvalidateRect(control, nullptr, TRUE);
      // Cleared just before the paint, so that only this round's texts are looked at.
      ClearGdiCallRecords();
      UpdateWindow(control);
      auto texts = TextsDrawnBy(control);
      // Without a text the loop below would check nothing and pass.
      ASSERT_FALSE(texts.empty()) << c.className << " " << c.style;
      for (const auto& [colour, used] : texts) {
        // Compares two truth values, so it fails for grey text while enabled as well as for any
        // other colour while disabled.
        EXPECT_EQ(colour == grey, !enabled) << c.className << " " << c.style << (enabled ? " enabled" : " disabled");
        EXPECT_EQ(used, font) << c.className;
      }
    }
    DestroyWindow(control);
  }
  DeleteObject(font);
}

// A group box is listed before or after the controls it frames: either way a click inside it reaches
// the control under the point (or the parent where there is none), and painting the box leaves the
// inside alone.
TEST_F(ButtonTest, AGroupBoxLetsClicksThroughAndPaintsOnlyItsFrameAndCaption) {
  constexpr int kGroup = 41;
  constexpr int kBox = 42;
  // The order of creation decides which of the two overlapping siblings lies in front, so both
  // orders are tried.
  for (bool groupFirst : {true, false}) {
    HWND group = 0;
    HWND box = 0;
    auto makeGroup = [&] {
      group = CreateWindow("Button", "Options", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 200, 100, owner,
                           static_cast<HMENU>(kGroup), 1, nullptr);
    };
    auto makeBox = [&] {
      box = CreateWindow("Button", "Bold", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 30, 40, 100, 20, owner,
                         static_cast<HMENU>(kBox), 1, nullptr);
    };
    if (groupFirst) {
      makeGroup();
      makeBox();
    } else {
      makeBox();
      makeGroup();
    }
    UpdateWindow(owner);
    MessageLog().clear();
    // In the owner's coordinates this is (50, 50), inside both the check box and the group.
    POINT onBox = ScreenPoint(box, 20, 10);
    ScriptClick(onBox.x, onBox.y);
    ScriptWait(GetDoubleClickTime() + 1);
    // In the owner's coordinates this is (160, 90): inside the group, which reaches to (210, 110),
    // but right of and below the check box, which ends at (130, 60).
    POINT inGroupOnly = ScreenPoint(group, 150, 80);
    ScriptClick(inGroupOnly.x, inGroupOnly.y);
    PumpScript();
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), 1) << groupFirst;
    EXPECT_EQ(Notifications(owner, kBox), (std::vector<WORD>{BN_CLICKED})) << groupFirst;
    EXPECT_TRUE(Notifications(owner, kGroup).empty()) << groupFirst;
    bool ownerClicked = false;
    // The log also holds other messages and windows, so one matching entry anywhere is enough.
    for (const LoggedMessage& entry : MessageLog()) ownerClicked |= entry.hwnd == owner && entry.message == WM_LBUTTONDOWN;
    EXPECT_TRUE(ownerClicked) << "a click on the box's empty inside goes to the parent";

    InvalidateRect(group, nullptr, TRUE);
    ClearGdiCallRecords();
    UpdateWindow(group);
    bool framed = false;
    bool captioned = false;
    for (const GdiCallRecord& call : GetGdiCallRecords()) {
      if (call.hwnd != group) continue;
      // The group box overlaps its siblings, so a fill of its area could wipe out controls already
      // painted.
      EXPECT_NE(call.op, GdiOp::FillRect) << "nothing filled over the controls inside";
      EXPECT_NE(call.op, GdiOp::PatBlt);
      framed |= call.op == GdiOp::LineTo;
      captioned |= call.op == GdiOp::TextOut && std::string(call.text.begin(), call.text.end()) == "Options";
    }
    EXPECT_TRUE(framed);
    EXPECT_TRUE(captioned);
    DestroyWindow(group);
    DestroyWindow(box);
  }
}

// ---- Dialogs ------------------------------------------------------------------------------------

constexpr int kName = 100;
constexpr int kNameLabel = 99;
constexpr int kBold = 101;
// The three radio ids must stay consecutive: CheckRadioButton takes the first and last id of a
// range.
constexpr int kLeft = 102;
constexpr int kCentre = 103;
constexpr int kRight = 104;
constexpr int kApply = 105;

std::vector<int> focusSeen;
// Runs as a scripted call between key steps, while the dialog is still open, and keeps the id of
// the focused control.
void NoteFocus(void*) { focusSeen.push_back(GetDlgCtrlID(GetFocus())); }

BOOL NavigationProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Left starts checked, so an answer whose last digit is 0 means the radio choice was not
    // changed.
    CheckRadioButton(dialog, kLeft, kRight, kLeft);
    return TRUE;
  }
  if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
    // The controls are gone once the dialog has closed, so their states leave as its result: Bold
    // with Right would give 1 * 10 + 2 = 12. Cancelling answers the same way as OK, which lets Run
    // close with Esc and still see the states.
    EndDialog(dialog, static_cast<int>(IsDlgButtonChecked(dialog, kBold) * 10 +
                                       (IsDlgButtonChecked(dialog, kCentre) ? 1 : 0) + (IsDlgButtonChecked(dialog, kRight) ? 2 : 0)));
    return TRUE;
  }
  return FALSE;
}

// The order of the items is the order of Tab. The label stands directly before the edit and is no
// tab stop, so its mnemonic passes on to the edit.
DialogTemplate NavigationTemplate() {
  DialogTemplate t{"Navigation", WS_POPUP | WS_CAPTION, -1, 0, 160, 100, 0, {}};
  auto add = [&t](WORD id, const char* cls, const char* text, DWORD style, int y) {
    t.items.push_back(DialogItemTemplate{id, cls, text, style, 4, static_cast<std::int16_t>(y), 60, 10, false});
  };
  add(kNameLabel, "Static", "&Name:", SS_LEFT, 2);
  add(kName, "Edit", "", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL | WS_BORDER, 12);
  add(kBold, "Button", "&Bold", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 24);
  // WS_GROUP starts the radio group, which ends before the next item with that style, Apply.
  // Centre and Right have neither WS_GROUP nor WS_TABSTOP, so only the arrows or their mnemonics
  // reach them.
  add(kLeft, "Button", "&Left", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 36);
  add(kCentre, "Button", "&Centre", BS_AUTORADIOBUTTON, 46);
  add(kRight, "Button", "&Right", BS_AUTORADIOBUTTON, 56);
  add(kApply, "Button", "&Apply", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 68);
  add(IDOK, "Button", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 80);
  return t;
}

// A key step of a case: the keys with modifiers held (null: none), then a look at the focus.
struct KeyStep {
  const char* modifiers;  // "SHIFT+", "ALT+" or null
  const char* keys;
};

struct NavigationCase {
  const char* name;
  std::vector<KeyStep> steps;
  std::vector<int> focus;  // the focus after each step
  int answer;              // Bold * 10 + the radio button checked (Centre 1, Right 2)
};

class DialogKeysTest : public ControlTest {
 protected:
  // Runs the navigation dialog through the case's steps, closed with Esc.
  void Run(const NavigationCase& c) {
    focusSeen.clear();
    // All steps are queued before the dialog exists, because the call that opens it returns only
    // after it has closed. Each step is followed by one look at the focus.
    for (const KeyStep& step : c.steps) {
      if (step.modifiers != nullptr) {
        ScriptTypeWith(step.modifiers, step.keys);
      } else {
        ScriptTypeKeys(step.keys);
      }
      ScriptCall(NoteFocus, nullptr);
    }
    // Must be the last action: it ends the dialog and so lets the modal call return.
    ScriptTypeKeys("{ESC}");
    DialogTemplate t = NavigationTemplate();
    EXPECT_EQ(DialogBoxIndirectParam(1, &t, parent, NavigationProc, 0), c.answer) << c.name;
    EXPECT_EQ(focusSeen, c.focus) << c.name;
  }
};

TEST_F(DialogKeysTest, TabShiftTabAndTheArrowsMoveTheFocusInOrderAndWithinAGroup) {
  // The focus starts in the Name edit. Tab visits Bold, Left, Apply and OK and returns to Name,
  // passing over Centre and Right. From Left, three times Down gives Centre, Right and Left again,
  // and Up then goes round to Right, so the answer is 2.
  const NavigationCase cases[] = {
      {"Tab goes round the tab stops",
       {{nullptr, "{TAB}"}, {nullptr, "{TAB}"}, {nullptr, "{TAB}"}, {nullptr, "{TAB}"}, {nullptr, "{TAB}"}},
       {kBold, kLeft, kApply, IDOK, kName},
       0},
      {"Shift+Tab goes back", {{"SHIFT+", "{TAB}"}, {"SHIFT+", "{TAB}"}}, {IDOK, kApply}, 0},
      {"the arrows go round the group and check the radio buttons",
       {{nullptr, "{TAB}{TAB}"}, {nullptr, "{DOWN}"}, {nullptr, "{DOWN}"}, {nullptr, "{DOWN}"}, {nullptr, "{UP}"}},
       {kLeft, kCentre, kRight, kLeft, kRight},
       2},
      {"the space bar checks a box", {{nullptr, "{TAB} "}}, {kBold}, 10},
  };
  for (const NavigationCase& c : cases) Run(c);
}

TEST_F(DialogKeysTest, MnemonicsActWithAltOrAloneWhereTheFocusTakesNoCharacters) {
  // In the edit "b" leaves Bold unchecked and the answer 0; on the Bold box "r" without Alt moves
  // to Right and checks it, which gives 2.
  const NavigationCase cases[] = {
      {"Alt+B checks the box and focuses it", {{"ALT+", "b"}}, {kBold}, 10},
      {"Alt+C goes to Centre and checks it", {{"ALT+", "c"}}, {kCentre}, 1},
      {"a static text's mnemonic goes to the next tab stop", {{nullptr, "{TAB}"}, {"ALT+", "n"}}, {kBold, kName}, 0},
      {"in the edit a letter is typed, not a mnemonic", {{nullptr, "b"}}, {kName}, 0},
      {"on a button a letter alone is a mnemonic", {{nullptr, "{TAB}"}, {nullptr, "r"}}, {kBold, kRight}, 2},
  };
  for (const NavigationCase& c : cases) Run(c);
}

TEST_F(DialogKeysTest, TheArrowsMoveBetweenAMessageBoxsButtonsAndMnemonicsAnswer) {
  // The focus starts on the default button and goes round at both ends. With OK and Cancel, Down,
  // Up, Up passes Cancel and OK and ends on Cancel; with MB_DEFBUTTON2 it starts on No, so Left
  // reaches Yes. A letter answers at once, without Enter.
  struct Case {
    const char* keys;
    UINT type;
    int answer;
  };
  const Case cases[] = {{"{RIGHT}{ENTER}", MB_YESNOCANCEL, IDNO},
                        {"{RIGHT}{RIGHT}{RIGHT}{ENTER}", MB_YESNOCANCEL, IDYES},  // round to the first
                        {"{LEFT}{ENTER}", MB_YESNOCANCEL, IDCANCEL},
                        {"{DOWN}{UP}{UP}{ENTER}", MB_OKCANCEL, IDCANCEL},
                        {"{LEFT}{ENTER}", MB_YESNO | MB_DEFBUTTON2, IDYES},
                        {"n", MB_YESNO, IDNO},
                        {"r", MB_ABORTRETRYIGNORE, IDRETRY}};
  for (const Case& c : cases) {
    ScriptTypeKeys(c.keys);
    EXPECT_EQ(MessageBox(parent, "t", "c", c.type), c.answer) << c.keys;
    // Each key must have been used up by the box, or the rest would be played into the next one.
    EXPECT_EQ(CountScriptedActions(), 0) << c.keys;
  }
}

}  // namespace
