// The dialog manager: templates by instance, modal and modeless dialogs, the dialog's keyboard
// interface, the item helpers and window properties (dialog.h).
#include "platform/user/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/kernel/catch.h"
#include "platform/user/controls.h"
#include "platform/user/controlsInt.h"
#include "platform/user/keys.h"
#include "platform/user/user.h"  // IsDialogMessage, so that its definition carries the API mark
#include "platform/user/msgbox.h"
#include "platform/user/queue.h"
#include "platform/user/text.h"
#include "platform/user/userint.h"

namespace {

// With bases of 8 and 16, one dialog unit comes to 2 pixels in both directions: 50 units across
// give 50 * 8 / 4 = 100 pixels, 50 down give 50 * 16 / 8 = 100.
constexpr int kBaseWidth = 8;    // dialog base units in pixels (the suite's utility library says so too)
constexpr int kBaseHeight = 16;

// What the manager keeps per dialog window. MakeDialog adds it once the window exists and
// WM_NCDESTROY erases it, so having a record is what makes a window a dialog here.
struct DialogRecord {
  DLGPROC procedure = nullptr;
  bool modal = false;
  // EndDialog sets this and `result` but destroys nothing; RunModal watches the flag and reads the
  // result after its loop.
  bool ended = false;
  int result = 0;
  WORD defaultId = 0;   // DM_SETDEFID; 0: the BS_DEFPUSHBUTTON control, else IDOK
  HWND lastFocus = 0;   // the control that had the focus when the dialog was deactivated
};

// Shared by the whole file. A map keeps its nodes in place, so a DialogRecord pointer survives
// other dialogs opening, but not the end of its own dialog.
struct DialogState {
  std::map<HINSTANCE, DialogTemplateSource> sources;
  std::map<HINSTANCE, DialogTemplateNameSource> nameSources;
  std::map<HWND, DialogRecord> dialogs;
  int modalDepth = 0;
};

DialogState dialogs;

// Null for a window without a record and for a handle that is no longer a window. Sending a
// message can destroy the dialog, so callers look the record up again afterwards instead of
// keeping the pointer.
DialogRecord* FindDialog(HWND hwnd) {
  auto found = dialogs.dialogs.find(hwnd);
  return found != dialogs.dialogs.end() && IsWindow(hwnd) ? &found->second : nullptr;
}

int ToPixelsX(int units) { return units * kBaseWidth / 4; }
int ToPixelsY(int units) { return units * kBaseHeight / 8; }

bool HasClass(HWND hwnd, const char* name) { return IsClass(hwnd, name); }

bool IsPushButton(HWND hwnd) {
  if (!HasClass(hwnd, "Button")) return false;
  // The low four bits of a button's style hold its kind, as one number and not as flags, so they
  // are masked and compared whole.
  DWORD kind = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F;
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

// The id the Enter key presses when no push button has the focus.
WORD DefaultButtonId(HWND dialog, const DialogRecord& record) {
  if (record.defaultId != 0) return record.defaultId;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    if (HasClass(child, "Button") && (static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)) & 0x0F) == BS_DEFPUSHBUTTON)
      return static_cast<WORD>(GetDlgCtrlID(child));
  }
  return IDOK;
}

// Sends the command straight to the dialog, without clicking the button. A disabled control beeps
// and sends nothing; an id without a control still sends WM_COMMAND with control 0, so Enter gives
// IDOK even in a dialog that has no such button.
void PressId(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (control != 0 && !IsWindowEnabled(control)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(control, BN_CLICKED));
}

bool StartsGroupAt(HWND hwnd) { return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_GROUP) != 0; }

bool IsTabStop(HWND child) {
  DWORD style = static_cast<DWORD>(GetWindowLong(child, GWL_STYLE));
  // The control's own WS_VISIBLE: the dialog itself is still hidden during WM_INITDIALOG.
  return (style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && IsWindowEnabled(child);
}

// The range 0 to 0xFFFF selects the whole text, since an end of -1 means up to the end. Typing
// then replaces the old contents.
void FocusControl(HWND control) {
  SetFocus(control);
  if (HasClass(control, "Edit")) SendMessage(control, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
  if (HasClass(control, "ComboBox")) SendMessage(control, CB_SETEDITSEL, 0, MAKELONG(0, 0xFFFF));
}

HWND FirstTabStop(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsTabStop(child)) return child;
  }
  return 0;
}

// The same test as IsTabStop without WS_TABSTOP: the arrows and mnemonics also reach controls that
// Tab passes by, such as the later radio buttons of a group.
bool IsUsable(HWND child) {
  return (static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)) & WS_VISIBLE) != 0 && IsWindowEnabled(child);
}

// The mnemonic of a control's text: the character after the first single '&', upper-cased; 0 when none.
int MnemonicOf(HWND control) {
  char text[256];
  GetWindowText(control, text, sizeof text);
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '&') continue;
    // Both characters of the pair are passed over: this step takes the first and the loop's own
    // step the second, so the second is not read as a mnemonic mark.
    if (p[1] == '&') {
      ++p;
      continue;
    }
    return p[1] == '\0' ? 0 : AnsiUpperChar(static_cast<unsigned char>(p[1]));
  }
  return 0;
}

// Presses a button as the space bar does (it clicks, checks or toggles itself).
void PressByKey(HWND button) {
  SendMessage(button, WM_KEYDOWN, VK_SPACE, 1);
  // The key-down handler may destroy the button, hence the test. The lParam is that of a real
  // release: repeat count 1 with the previous-state and transition bits set.
  if (IsWindow(button)) SendMessage(button, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
}

// Goes to the control: focused (an edit with its text selected), and a radio button reached by
// the arrows is clicked.
void ArriveAt(HWND control, bool click) {
  FocusControl(control);
  // Focus handlers run inside FocusControl and may move the focus elsewhere or destroy the
  // control; the click is sent just when the focus really landed here.
  if (click && IsWindow(control) && GetFocus() == control) PressByKey(control);
}

// The control whose mnemonic is `key` (after the focus, wrapping): a button is pressed, a static
// text or group box passes the focus to the next tab stop after it. True when one was found.
bool DoMnemonic(HWND dialog, int key) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
  if (children.empty()) return false;
  HWND focus = GetFocus();
  auto at = std::find(children.begin(), children.end(), focus);
  // When the focus is on no direct child, starting from the last index makes the first step wrap
  // to child 0, so the search begins at the top.
  std::size_t start = at == children.end() ? children.size() - 1 : static_cast<std::size_t>(at - children.begin());
  // The count runs up to the full size, so the focused control is tried last. With 5 children and
  // the focus on index 3 the order is 4, 0, 1, 2, 3.
  for (std::size_t step = 1; step <= children.size(); ++step) {
    HWND child = children[(start + step) % children.size()];
    if (!IsUsable(child) || MnemonicOf(child) != AnsiUpperChar(static_cast<unsigned char>(key))) continue;
    LRESULT code = SendMessage(child, WM_GETDLGCODE, 0, 0);
    if ((code & DLGC_STATIC) != 0) {
      // The label has no focus of its own to give; GetNextDlgTabItem accepts it as a starting
      // position even though it is no tab stop.
      HWND next = GetNextDlgTabItem(dialog, child, FALSE);
      if (next != 0) FocusControl(next);
      return true;
    }
    if ((code & DLGC_BUTTON) != 0) {
      // A push button is pressed while the focus stays where it was. Other buttons take the focus
      // first, and SetFocus may run code that destroys them, so the window is tested again before
      // the key is sent.
      bool push = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
      if (!push) SetFocus(child);
      if (IsWindow(child)) PressByKey(child);
      return true;
    }
    FocusControl(child);
    return true;
  }
  return false;
}

// Virtual key codes of letters and digits equal their upper-case ASCII codes, so a WM_KEYDOWN
// wParam can be compared with a mnemonic directly.
bool IsMnemonicKey(WPARAM key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

// The dialog's keyboard interface (dialog.h). True when the message was taken.
bool HandleDialogKey(HWND dialog, const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN && message.message != WM_CHAR &&
      message.message != WM_SYSCHAR)
    return false;
  if (message.hwnd != dialog && !IsChild(dialog, message.hwnd)) return false;
  DialogRecord* record = FindDialog(dialog);
  if (record == nullptr) return false;
  HWND focus = GetFocus();
  const bool inDialog = focus != 0 && IsChild(dialog, focus);
  // The control gets a copy through lParam, so it can look at the key in question without being
  // able to change the caller's const message.
  MSG asked = message;
  const LRESULT code = inDialog ? SendMessage(focus, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&asked)) : 0;
  // Answering WM_GETDLGCODE runs window code that may close the dialog. The message then counts as
  // taken, and `record` must not be used any more.
  if (FindDialog(dialog) == nullptr) return true;
  const bool alt = message.message == WM_SYSKEYDOWN || message.message == WM_SYSCHAR || GetKeyState(VK_MENU) < 0;
  if (message.message == WM_SYSCHAR) return DoMnemonic(dialog, message.wParam);
  // Typed characters belong to the focused control; the dialog acts on the key-down that comes
  // before them.
  if (message.message == WM_CHAR) return false;
  // With Alt down the answer is final here: Alt+Enter or Alt+Tab never reaches the switch below.
  // Standing before the DLGC_WANTALLKEYS test, it also lets Alt mnemonics work while a control
  // claims all keys.
  if (message.message == WM_SYSKEYDOWN || alt) return IsMnemonicKey(message.wParam) && DoMnemonic(dialog, message.wParam);
  if ((code & DLGC_WANTALLKEYS) != 0) return false;
  switch (message.wParam) {
    case VK_RETURN: {
      if (inDialog && IsPushButton(focus)) {
        PressId(dialog, GetDlgCtrlID(focus));
      } else {
        PressId(dialog, DefaultButtonId(dialog, *record));
      }
      return true;
    }
    case VK_ESCAPE:
      // Sent directly and not through PressId, so a missing or disabled Cancel button neither
      // blocks Esc nor beeps.
      SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(IDCANCEL),
                  MAKELONG(GetDlgItem(dialog, IDCANCEL), BN_CLICKED));
      return true;
    case VK_TAB: {
      if ((code & DLGC_WANTTAB) != 0) return false;
      HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE);
      if (next != 0) FocusControl(next);
      return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      // Without a focused control there is no group to move in, so the key is left to normal
      // dispatch.
      if ((code & DLGC_WANTARROWS) != 0 || !inDialog) return false;
      bool previous = message.wParam == VK_LEFT || message.wParam == VK_UP;
      HWND next = GetNextDlgGroupItem(dialog, focus, previous ? TRUE : FALSE);
      // GetNextDlgGroupItem hands back the focused control when the group has no other usable one;
      // it must not be clicked again for that.
      if (next != 0 && next != focus) {
        LRESULT nextCode = SendMessage(next, WM_GETDLGCODE, 0, 0);
        ArriveAt(next, (nextCode & DLGC_RADIOBUTTON) != 0);
      }
      return true;
    }
    default:
      // A key that the focused control does not take as a character: a mnemonic.
      if ((code & DLGC_WANTCHARS) == 0 && IsMnemonicKey(message.wParam)) return DoMnemonic(dialog, message.wParam);
      return false;
  }
}

// A message goes to the dialog's procedure first and to the defaults below when that returns
// FALSE. While CreateWindow is still running there is no record yet, so creation messages take the
// default path with `record` null.
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogRecord* record = FindDialog(hwnd);
  if (record != nullptr && record->procedure != nullptr) {
    BOOL handled = record->procedure(hwnd, message, wParam, lParam);
    // WM_CTLCOLOR passes the procedure's value through, because the sender needs the brush it
    // returned; for other messages a nonzero result is reduced to TRUE.
    if (handled) return message == WM_CTLCOLOR ? handled : TRUE;
    record = FindDialog(hwnd);  // the procedure may have destroyed the dialog
  }
  switch (message) {
    case WM_CLOSE:
      SendMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(IDCANCEL), MAKELONG(GetDlgItem(hwnd, IDCANCEL), BN_CLICKED));
      return 0;
    case WM_ACTIVATE:
      if (record == nullptr) return 0;
      // A low word of 0 means the dialog is being deactivated: the focus is remembered if it is
      // inside. Activation brings it back, unless a control of the dialog already has it.
      if (LOWORD(static_cast<DWORD>(wParam)) == 0) {
        HWND focus = GetFocus();
        if (focus != 0 && IsChild(hwnd, focus)) record->lastFocus = focus;
      } else {
        HWND focus = GetFocus();
        if (focus == 0 || !IsChild(hwnd, focus)) {
          // The remembered control may have been destroyed since, so it must still be a window and
          // still a child; otherwise the first tab stop is taken.
          HWND target = IsWindow(record->lastFocus) && IsChild(hwnd, record->lastFocus) ? record->lastFocus : FirstTabStop(hwnd);
          // Plain SetFocus, not FocusControl, so that returning to the dialog does not select an
          // edit's whole text again.
          if (target != 0) SetFocus(target);
        }
      }
      return 0;
    case DM_GETDEFID:
      if (record == nullptr) return 0;
      return MAKELONG(DefaultButtonId(hwnd, *record), DC_HASDEFID);
    case DM_SETDEFID:
      // Setting 0 drops the override, and DefaultButtonId searches the controls again.
      if (record != nullptr) record->defaultId = wParam;
      return TRUE;
    case WM_NCDESTROY:
      // The procedure has already seen this message above. From here on FindDialog answers null,
      // which also ends a modal loop still waiting on the dialog.
      dialogs.dialogs.erase(hwnd);
      return DefWindowProc(hwnd, message, wParam, lParam);
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// The control classes must exist before MakeDialog creates the template's items, so they are
// registered first, and a failure there fails the dialog too.
bool RegisterDialogClass() {
  if (!RegisterControlClasses()) return false;
  return RegisterGlobalClass("QmxDialog", DialogWindowProc, 0, COLOR_BTNFACE);
}

// Makes the dialog window and its controls and sends WM_INITDIALOG. Returns the dialog (its focus
// set when the procedure asked for it), or 0 when it could not be made.
HWND MakeDialog(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner, DLGPROC procedure, LPARAM param,
                bool modal) {
  if (!RegisterDialogClass()) return 0;
  const int frame = GetSystemMetrics(SM_CXDLGFRAME);
  // The template's size is that of the client area, so the frame on both sides, and for the height
  // the caption, are added: cx = 100 gives 200 pixels plus two frame widths.
  const int width = ToPixelsX(dialogTemplate.cx) + 2 * frame;
  const int height = ToPixelsY(dialogTemplate.cy) + 2 * frame + GetSystemMetrics(SM_CYCAPTION) - 1;
  int x = ToPixelsX(dialogTemplate.x);
  int y = ToPixelsY(dialogTemplate.y);
  // A negative x centres the dialog both ways; the template's y is then ignored.
  if (dialogTemplate.x < 0) {
    x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  // The dialog stays hidden whatever the template says, so that controls are made and
  // WM_INITDIALOG is handled before anything shows. MakeModeless and RunModal show it later.
  DWORD style = (dialogTemplate.style | WS_POPUP | WS_CAPTION | WS_DLGFRAME) & ~WS_VISIBLE;
  HWND dialog = CreateWindow("QmxDialog", dialogTemplate.caption.c_str(), style, x, y, width, height,
                             IsWindow(owner) ? owner : 0, 0, instance, nullptr);
  if (dialog == 0) return 0;
  DialogRecord record;
  record.procedure = procedure;
  record.modal = modal;
  // Registered before the controls are made, so the procedure already receives what they send to
  // their parent during creation, ahead of WM_INITDIALOG.
  dialogs.dialogs[dialog] = record;
  for (const DialogItemTemplate& item : dialogTemplate.items) {
    DWORD itemStyle = item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE);
    // For a child window the menu argument carries the control id, which GetDlgItem later searches
    // for.
    HWND control = CreateWindow(item.className.c_str(), item.text.c_str(), itemStyle, ToPixelsX(item.x), ToPixelsY(item.y),
                                ToPixelsX(item.cx), ToPixelsY(item.cy), dialog, static_cast<HMENU>(item.id), instance, nullptr);
    if (control == 0) {
      // One failing control gives up the whole dialog; destroying it takes along the controls
      // already made. The procedure can thus see destruction messages without having had
      // WM_INITDIALOG.
      DestroyWindow(dialog);
      return 0;
    }
  }
  HWND candidate = FirstTabStop(dialog);
  LRESULT focus = SendMessage(dialog, WM_INITDIALOG, candidate, param);
  // The procedure may have destroyed the dialog during WM_INITDIALOG. Calling EndDialog there is
  // different: the window stays, and RunModal finds `ended` set and skips its loop.
  if (!IsWindow(dialog)) return 0;
  if (focus != 0 && candidate != 0 && GetFocus() != candidate) {
    FocusControl(candidate);
  }
  // Remembers the starting focus, whether set here or by the procedure, so that a later
  // WM_ACTIVATE returns to it and not to the first tab stop.
  if (DialogRecord* made = FindDialog(dialog)) {
    HWND now = GetFocus();
    if (now != 0 && IsChild(dialog, now)) made->lastFocus = now;
  }
  return dialog;
}

// A modeless dialog of the template, shown when its style says so; 0 without a template.
HWND MakeModeless(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner, DLGPROC procedure, LPARAM param) {
  if (dialogTemplate == nullptr) return 0;
  HWND dialog = MakeDialog(instance, *dialogTemplate, owner, procedure, param, false);
  // The template's own style is asked, because MakeDialog removed WS_VISIBLE from the window's.
  if (dialog != 0 && (dialogTemplate->style & WS_VISIBLE) != 0) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

// Takes a dialog made by MakeDialog and owns it from here: on return the window is destroyed. The
// result stays -1 if the dialog was destroyed without EndDialog.
int RunModal(HWND dialog, HWND owner) {
  const HWND previousActive = GetActiveWindow();
  const HWND previousFocus = GetFocus();
  const HWND dialogOwner = GetWindow(dialog, GW_OWNER);
  // True just when this call is the one to disable the owner. An owner already disabled, say by an
  // outer modal dialog, is left so and is not enabled at the end.
  const bool disabledOwner = dialogOwner != 0 && IsWindowEnabled(dialogOwner);
  (void)owner;
  ++dialogs.modalDepth;
  // Runs when a Throw leaves this function. It erases the record itself, as the quiet removal is
  // not meant to send the WM_NCDESTROY that normally does it.
  OnThrow unwind([=] {
    --dialogs.modalDepth;
    dialogs.dialogs.erase(dialog);
    RemoveWindowQuietly(dialog);
    if (disabledOwner) SetWindowEnabledQuietly(dialogOwner, true);
    RestoreFocusQuietly(previousActive, previousFocus);
  });
  int result = -1;
  DialogRecord* record = FindDialog(dialog);
  // A dialog ended during WM_INITDIALOG is never shown and its owner never disabled; its result is
  // still returned below.
  if (record != nullptr && !record->ended) {
    if (disabledOwner) EnableWindow(dialogOwner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    // Looks the record up at each call, since a handler may destroy the dialog between two
    // messages; a vanished dialog counts as ended.
    auto ended = [dialog] {
      DialogRecord* open = FindDialog(dialog);
      return open == nullptr || open->ended;
    };
    bool answered = RunModalLoop([dialog](const MSG& message) { return HandleDialogKey(dialog, message); }, ended);
    if (!answered && !ended()) {
      // Nobody can ever answer: as the Esc key would.
      SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(IDCANCEL), MAKELONG(GetDlgItem(dialog, IDCANCEL), BN_CLICKED));
    }
  }
  // Read before DestroyWindow, which erases the record together with its result.
  record = FindDialog(dialog);
  if (record != nullptr && record->ended) result = record->result;
  --dialogs.modalDepth;
  // The owner comes back before the dialog goes, so that activation returns to it.
  if (disabledOwner && IsWindow(dialogOwner)) EnableWindow(dialogOwner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace

// A null source removes the entry, so the map holds no null function and FindDialogTemplate can
// call what it finds without a test.
void SetDialogTemplateSource(HINSTANCE instance, DialogTemplateSource source) {
  if (source == nullptr) {
    dialogs.sources.erase(instance);
  } else {
    dialogs.sources[instance] = source;
  }
}

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, WORD id) {
  auto found = dialogs.sources.find(instance);
  return found != dialogs.sources.end() ? found->second(id) : nullptr;
}

void SetDialogTemplateNameSource(HINSTANCE instance, DialogTemplateNameSource source) {
  if (source == nullptr) {
    dialogs.nameSources.erase(instance);
  } else {
    dialogs.nameSources[instance] = source;
  }
}

const DialogTemplate* FindDialogTemplateByName(HINSTANCE instance, const char* name) {
  // Null has to be caught first: its upper bits are zero as well, so IS_INTRESOURCE would take it
  // for template number 0.
  if (name == nullptr) return nullptr;
  // The pointer is really a 16-bit number: MAKEINTRESOURCE(7) asks the id source for template 7
  // and leaves the name source out.
  if (IS_INTRESOURCE(name)) return FindDialogTemplate(instance, static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)));
  auto found = dialogs.nameSources.find(instance);
  return found != dialogs.nameSources.end() ? found->second(name) : nullptr;
}

int DialogBoxParamByName(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure, LPARAM param) {
  return DialogBoxIndirectParam(instance, FindDialogTemplateByName(instance, templateName), owner, procedure, param);
}

HWND CreateDialogParamByName(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure, LPARAM param) {
  return MakeModeless(instance, FindDialogTemplateByName(instance, templateName), owner, procedure, param);
}

// The modal entry points all end here, so a template that was not found arrives as null and
// becomes -1 in this one place.
int DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner, DLGPROC procedure,
                           LPARAM param) {
  if (dialogTemplate == nullptr) return -1;
  HWND dialog = MakeDialog(instance, *dialogTemplate, owner, procedure, param, true);
  if (dialog == 0) return -1;
  return RunModal(dialog, owner);
}

int DialogBoxParam(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, LPARAM param) {
  return DialogBoxIndirectParam(instance, FindDialogTemplate(instance, templateId), owner, procedure, param);
}

int DialogBox(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure) {
  return DialogBoxParam(instance, templateId, owner, procedure, 0);
}

HWND CreateDialogParam(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, LPARAM param) {
  return MakeModeless(instance, FindDialogTemplate(instance, templateId), owner, procedure, param);
}

// May be called again before the loop notices; the last result wins. A modeless dialog has no loop
// to destroy it, so it is hidden, and its record stays until DestroyWindow.
BOOL EndDialog(HWND dialog, int result) {
  DialogRecord* record = FindDialog(dialog);
  if (record == nullptr) return FALSE;
  record->ended = true;
  record->result = result;
  if (!record->modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

BOOL IsDialogWindow(HWND hwnd) { return FindDialog(hwnd) != nullptr ? TRUE : FALSE; }

int GetDialogModalDepth() { return dialogs.modalDepth; }

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  HWND item = GetDlgItem(dialog, id);
  return item != 0 ? SetWindowText(item, text != nullptr ? text : "") : FALSE;
}

int GetDlgItemText(HWND dialog, int id, char* buffer, int max) {
  HWND item = GetDlgItem(dialog, id);
  if (item == 0) {
    // Leaves an empty string for a missing control, so the buffer is readable in any case;
    // GetDlgItemInt relies on this, as it passes an uninitialised one.
    if (buffer != nullptr && max > 0) buffer[0] = '\0';
    return 0;
  }
  return GetWindowText(item, buffer, max);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char text[16];
  if (isSigned) {
    // The value is treated as 16 bits when signed: 65535 is written as "-1" and 40000 as "-25536",
    // while the unsigned branch writes them as they are.
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int16_t>(value)));
  } else {
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  }
  SetDlgItemText(dialog, id, text);
}

// Accepts spaces around a decimal number, and a minus sign when `isSigned`: " -12 " gives -12
// converted to UINT. Empty text, a lone "-", other characters or a value out of range give 0,
// which `translated` tells apart from a real 0.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  char text[32];
  GetDlgItemText(dialog, id, text, sizeof text);
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = isSigned && *p == '-';
  if (negative) ++p;
  long value = 0;
  bool digits = false;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    digits = true;
    // Stops as soon as the number exceeds 16 bits, so a long row of digits cannot overflow
    // `value`; the range test below then rejects it.
    if (value > 65535) break;
    ++p;
  }
  while (*p == ' ') ++p;
  // The signed range is uneven: -32768 is accepted but 32768 is not.
  bool ok = digits && *p == '\0' && (negative ? value <= 32768 : value <= (isSigned ? 32767 : 65535));
  if (translated != nullptr) *translated = ok ? TRUE : FALSE;
  if (!ok) return 0;
  return static_cast<UINT>(negative ? -value : value);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  // A missing control answers 0, which the caller cannot tell from a control's own 0.
  return item != 0 ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (item == 0) return FALSE;
  SendMessage(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item != 0 ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

// Ids without a control are skipped. A `check` outside first..last leaves the whole range
// unchecked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    HWND item = GetDlgItem(dialog, id);
    if (item != 0) SendMessage(item, BM_SETCHECK, id == check ? 1 : 0, 0);
  }
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    // `control` is listed even if it is no tab stop, to mark where the search starts; DoMnemonic
    // passes labels this way. The test in the loop below keeps it from being returned as a stop.
    if (IsTabStop(child) || child == control) stops.push_back(child);
  }
  if (stops.empty()) return 0;
  auto at = std::find(stops.begin(), stops.end(), control);
  std::size_t index = at == stops.end() ? stops.size() - 1 : static_cast<std::size_t>(at - stops.begin());
  for (std::size_t step = 1; step <= stops.size(); ++step) {
    // The size is added before subtracting because the index is unsigned. With 3 stops, going back
    // from index 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 0. The last step returns to
    // `control` itself, which is the answer when it is the sole stop.
    std::size_t next = previous ? (index + stops.size() - step) % stops.size() : (index + step) % stops.size();
    if (IsTabStop(stops[next])) return stops[next];
  }
  return 0;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(control) || GetParent(control) != dialog) return 0;
  HWND first = control;
  // Walks back to the control that opens the group; if none has WS_GROUP, the dialog's first child
  // opens it.
  while (!StartsGroupAt(first)) {
    HWND before = GetWindow(first, GW_HWNDPREV);
    if (before == 0) break;
    first = before;
  }
  std::vector<HWND> group;
  for (HWND each = first; each != 0; each = GetWindow(each, GW_HWNDNEXT)) {
    // The first control's own WS_GROUP must not end the group, so the test skips it.
    if (each != first && StartsGroupAt(each)) break;
    group.push_back(each);
  }
  auto at = std::find(group.begin(), group.end(), control);
  if (at == group.end()) return control;
  std::size_t index = static_cast<std::size_t>(at - group.begin());
  // Stops one short of the full circle: `control` itself is not tested, and is returned at the end
  // when no other member is visible and enabled.
  for (std::size_t step = 1; step < group.size(); ++step) {
    std::size_t next = previous ? (index + group.size() - step) % group.size() : (index + step) % group.size();
    if (IsUsable(group[next])) return group[next];
  }
  return control;
}

// ---- Properties -----------------------------------------------------------------------------------

BOOL SetProp(HWND hwnd, const char* name, HANDLE value) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || name == nullptr) return FALSE;
  for (auto& property : window->properties) {
    if (lstrcmpi(property.first.c_str(), name) == 0) {
      property.second = value;
      return TRUE;
    }
  }
  window->properties.emplace_back(name, value);
  return TRUE;
}

// A property stored with value 0 looks the same as one that is absent.
HANDLE GetProp(HWND hwnd, const char* name) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || name == nullptr) return 0;
  for (const auto& property : window->properties) {
    if (lstrcmpi(property.first.c_str(), name) == 0) return property.second;
  }
  return 0;
}

HANDLE RemoveProp(HWND hwnd, const char* name) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || name == nullptr) return 0;
  for (auto property = window->properties.begin(); property != window->properties.end(); ++property) {
    if (lstrcmpi(property->first.c_str(), name) == 0) {
      HANDLE value = property->second;
      window->properties.erase(property);
      return value;
    }
  }
  return 0;
}

// Drops the dialog records, both kinds of template source and the modal depth at once, so sources
// must be set again before dialogs are made by id or name. It destroys no dialog windows itself.
void ResetDialogs() {
  dialogs = DialogState{};
  ResetControls();
  ResetClipboard();
}

// For message loops that serve modeless dialogs: TRUE means the key was used up and the caller
// must not translate or dispatch it. Modal dialogs get the same handling from RunModal's loop.
BOOL IsDialogMessage(HWND dialog, MSG* message) {
  if (message == nullptr || FindDialog(dialog) == nullptr) return FALSE;
  return HandleDialogKey(dialog, *message) ? TRUE : FALSE;
}
