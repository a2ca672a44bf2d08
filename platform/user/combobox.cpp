// Combo boxes (class "ComboBox", controls.h): an edit or a field, and a list box that is either
// always shown (CBS_SIMPLE) or a popup dropped below the field. The items live in the list box;
// the combo box forwards its CB_ messages there and turns the notifications of its edit and list
// into its own.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"
#include "platform/user/controlsInt.h"
#include "platform/user/keys.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"
#include "platform/user/window.h"

namespace {

// The field is the text line plus this border twice: a 16-pixel line gives 16 + 2 * 3 = 22.
constexpr int kFieldBorder = 3;       // between the field's edge and its text, above and below
constexpr int kMinimumListRows = 1;   // a dropped list shows at least this many items

// State of one combo box window. Sending a message or notifying the parent can run code that
// destroys the window and erases its record, so a ComboRecord pointer held across such a call has
// to be looked up again with FindCombo.
struct ComboRecord {
  HWND edit = 0;
  HWND list = 0;
  int itemHeight = 16;
  int fieldHeight = 22;
  int listHeight = 0;      // the dropped list's height
  bool dropped = false;
  // The list's selection when it was dropped, put back when the choice is cancelled; -1 means
  // nothing was selected.
  int selectionAtDrop = -1;
  bool hasFocus = false;   // the focus is on the combo box or its edit
  bool settingText = false;  // the combo box itself is changing its edit's text
  // Set while Layout resizes the combo box, so that the WM_SIZE this causes does not start a
  // second Layout.
  bool sizing = false;
};

std::unordered_map<HWND, ComboRecord> combos;

// Null for a handle that has no record or is no longer a window. Inserting other combo boxes does
// not move a record; only erasing it ends the pointer's life.
ComboRecord* FindCombo(HWND hwnd) {
  auto found = combos.find(hwnd);
  return found != combos.end() && IsWindow(hwnd) ? &found->second : nullptr;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
// The kind is a number in the low two style bits, not a set of flags: CBS_DROPDOWNLIST (3)
// contains the bits of both CBS_SIMPLE (1) and CBS_DROPDOWN (2), so compare it for equality.
DWORD KindOf(HWND hwnd) { return StyleOf(hwnd) & 0x03; }
bool IsOwnerDrawn(HWND hwnd) { return (StyleOf(hwnd) & CBS_OWNERDRAWFIXED) != 0; }
// An owner-drawn combo box without CBS_HASSTRINGS has items without text; ItemText gives "" for
// them and WM_CHAR does not search them.
bool HasStrings(HWND hwnd) { return !IsOwnerDrawn(hwnd) || (StyleOf(hwnd) & CBS_HASSTRINGS) != 0; }

void Notify(HWND combo, WORD code) { NotifyParent(combo, code); }

// Without a record or a list the answer is CB_ERR, which is negative like the list box's own
// LB_ERR, so callers need only test for a result below 0.
LRESULT ToList(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
  ComboRecord* record = FindCombo(combo);
  return record != nullptr && record->list != 0 ? SendMessage(record->list, message, wParam, lParam) : CB_ERR;
}

int CurrentSelection(HWND combo) { return static_cast<int>(ToList(combo, LB_GETCURSEL, 0, 0)); }

std::string ItemText(HWND combo, int index) {
  if (index < 0 || !HasStrings(combo)) return "";
  LRESULT length = ToList(combo, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return "";
  // One byte more than the length, because LB_GETTEXT also writes the closing NUL; the resize
  // below takes it off again.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  ToList(combo, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The button sits at the right end of the field, not of the whole window. With a client width of
// 100 and a scroll bar width of 16 it spans 84 to 100; in a client narrower than the button, the
// left edge stops at 0.
RECT ButtonRect(HWND combo) {
  RECT client;
  GetClientRect(combo, &client);
  const ComboRecord* record = FindCombo(combo);
  int height = record != nullptr ? std::min<int>(record->fieldHeight, client.bottom) : client.bottom;
  int width = GetSystemMetrics(SM_CXVSCROLL);
  return RECT{static_cast<std::int16_t>(std::max(0, client.right - width)), 0, client.right, static_cast<std::int16_t>(height)};
}

RECT FieldRect(HWND combo) {
  RECT client;
  GetClientRect(combo, &client);
  const ComboRecord* record = FindCombo(combo);
  int height = record != nullptr ? std::min<int>(record->fieldHeight, client.bottom) : client.bottom;
  RECT field{0, 0, client.right, static_cast<std::int16_t>(height)};
  if (KindOf(combo) != CBS_SIMPLE) field.right = ButtonRect(combo).left;
  return field;
}

// The edit shows the selected item's text, all of it selected; a field is redrawn.
void ShowSelection(HWND combo) {
  // With no selection ItemText is "", so the edit is emptied. No CBN_SELCHANGE is sent from here:
  // callers that act for the user send it themselves afterwards.
  ComboRecord* record = FindCombo(combo);
  if (record == nullptr) return;
  if (record->edit != 0) {
    std::string text = ItemText(combo, CurrentSelection(combo));
    // While this is set, WM_COMMAND drops the edit's EN_UPDATE and EN_CHANGE, so the parent does
    // not take the change for typing.
    record->settingText = true;
    SetWindowText(record->edit, text.c_str());
    if (ComboRecord* still = FindCombo(combo)) {
      still->settingText = false;
      SendMessage(still->edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
    }
  }
  RedrawControl(combo);
}

// Fits the window and its parts to the current size. With a field height of 22, a drop-down combo
// box sized to 122 stores a list height of 100 and shrinks to 22. Sized below 22, it grows back to
// 22 and keeps the list height it had.
void Layout(HWND combo) {
  ComboRecord* record = FindCombo(combo);
  if (record == nullptr || record->sizing) return;
  RECT window;
  GetWindowRect(combo, &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  if (KindOf(combo) != CBS_SIMPLE && height != record->fieldHeight) {
    // The height given is the field's and the dropped list's together: the window keeps the field's.
    if (height > record->fieldHeight) record->listHeight = height - record->fieldHeight;
    // SetWindowPos can send WM_SIZE before it returns, and that calls Layout again; the flag makes
    // the inner call return at once.
    record->sizing = true;
    SetWindowPos(combo, 0, 0, 0, width, record->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    record = FindCombo(combo);
    if (record == nullptr) return;
    record->sizing = false;
  }
  RECT field = FieldRect(combo);
  if (record->edit != 0) MoveWindow(record->edit, 0, 0, field.right, record->fieldHeight, TRUE);
  if (KindOf(combo) == CBS_SIMPLE && record->list != 0) {
    RECT client;
    GetClientRect(combo, &client);
    MoveWindow(record->list, 0, record->fieldHeight, client.right, std::max(0, client.bottom - record->fieldHeight), TRUE);
  }
}

// Does nothing for CBS_SIMPLE, whose list is always visible, or when the list is already dropped.
void Drop(HWND combo) {
  ComboRecord* record = FindCombo(combo);
  if (record == nullptr || record->dropped || KindOf(combo) == CBS_SIMPLE || record->list == 0) return;
  // Sent before the selection is read and the list is shown, so a parent may fill the list in
  // answer to it. It may also drop the list itself or destroy the combo box, hence the second
  // check.
  Notify(combo, CBN_DROPDOWN);
  record = FindCombo(combo);
  if (record == nullptr || record->dropped) return;
  record->dropped = true;
  record->selectionAtDrop = CurrentSelection(combo);
  RECT window;
  GetWindowRect(combo, &window);
  // A stored list height of 0 still gives a usable list: with 16-pixel items it is 1 * 16 + 2 = 18
  // high.
  int height = std::max(record->listHeight, kMinimumListRows * record->itemHeight + 2);
  SetWindowPos(record->list, HWND_TOP, window.left, window.bottom, window.right - window.left, height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // From the top, and then as far down as shows the selection.
  SendMessage(record->list, LB_SETTOPINDEX, 0, 0);
  if (record->selectionAtDrop >= 0) SendMessage(record->list, LB_SETCURSEL, static_cast<WPARAM>(record->selectionAtDrop), 0);
  InvalidateRect(record->list, nullptr, TRUE);
  // With the capture the list also receives mouse messages for points outside it, although it was
  // shown without being activated.
  SetCapture(record->list);
}

// Closes the dropped list; `notify`: the choice is told (CBN_SELENDOK or CBN_SELENDCANCEL).
void CloseList(HWND combo, bool chosen, bool notify) {
  ComboRecord* record = FindCombo(combo);
  if (record == nullptr || !record->dropped) return;
  // Cleared before anything else is sent, so that a nested call, for example from losing the
  // capture or from the parent's handler, stops at the check above.
  record->dropped = false;
  HWND list = record->list;
  ReleaseListPress(list);
  // A cancelled choice returns to the selection from before the drop, in the list and in the
  // field. The parent gets no CBN_SELCHANGE for this step back.
  if (!chosen && CurrentSelection(combo) != record->selectionAtDrop) {
    ToList(combo, LB_SETCURSEL, static_cast<WPARAM>(record->selectionAtDrop), 0);
    ShowSelection(combo);
  }
  if (GetCapture() == list) ReleaseCapture();
  ShowWindow(list, SW_HIDE);
  // The parent hears the outcome first and CBN_CLOSEUP after it. CBN_CLOSEUP is sent whatever
  // `notify` says, unless the combo box was destroyed in between.
  if (notify) Notify(combo, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!IsWindow(combo)) return;
  Notify(combo, CBN_CLOSEUP);
  if (ComboRecord* still = FindCombo(combo); still != nullptr && still->edit != 0 && chosen)
    SendMessage(still->edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
}

// A selection the user made by key: shown and notified.
void UserSelect(HWND combo, int index) {
  LRESULT count = ToList(combo, LB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  // Out-of-range steps land on the nearest item. Up on item 0 asks for -1, becomes 0, equals the
  // current selection and ends without a notification; Page Up on item 3 asks for -5 and selects
  // item 0.
  index = std::clamp(index, 0, static_cast<int>(count) - 1);
  if (index == CurrentSelection(combo)) return;
  ToList(combo, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // The field is updated before the parent is told, so a parent that reads the text on
  // CBN_SELCHANGE gets the new one.
  ShowSelection(combo);
  Notify(combo, CBN_SELCHANGE);
}

void FocusGained(HWND combo) {
  ComboRecord* record = FindCombo(combo);
  // Focus can reach the combo box and its edit in turn; the flag keeps that to one CBN_SETFOCUS
  // until the focus really leaves.
  if (record == nullptr || record->hasFocus) return;
  record->hasFocus = true;
  RedrawControl(combo);
  Notify(combo, CBN_SETFOCUS);
}

void FocusLost(HWND combo, HWND to) {
  ComboRecord* record = FindCombo(combo);
  if (record == nullptr || !record->hasFocus) return;
  // Moving between the combo box, its edit and its list is not a loss. The test for 0 comes first
  // because a missing edit or list is stored as 0 too.
  if (to != 0 && (to == combo || to == record->edit || to == record->list)) return;
  // Cleared before the list is closed, so a further loss reported during the notifications is
  // ignored and CBN_KILLFOCUS goes out once.
  record->hasFocus = false;
  CloseList(combo, false, true);
  if (!IsWindow(combo)) return;
  RedrawControl(combo);
  Notify(combo, CBN_KILLFOCUS);
}

// Keys for the combo box (from itself or its edit); true when taken.
bool Key(HWND combo, UINT message, WPARAM key) {
  ComboRecord* record = FindCombo(combo);
  if (record == nullptr) return false;
  const bool alt = message == WM_SYSKEYDOWN;
  // F4, Alt+Down and Alt+Up toggle the list, and closing it this way accepts the current
  // selection. A CBS_SIMPLE combo box takes these keys without doing anything.
  if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
    if (KindOf(combo) == CBS_SIMPLE) return true;
    if (record->dropped) {
      CloseList(combo, true, true);
    } else {
      Drop(combo);
    }
    return true;
  }
  if (alt) return false;
  // Only a dropped list takes Return (accept) and Escape (cancel); otherwise both fall through to
  // the default case and are left to the caller.
  if (record->dropped && (key == VK_RETURN || key == VK_ESCAPE)) {
    CloseList(combo, key == VK_RETURN, true);
    return true;
  }
  const int now = CurrentSelection(combo);
  const int last = static_cast<int>(ToList(combo, LB_GETCOUNT, 0, 0)) - 1;
  switch (key) {
    // With nothing selected (-1), Up and Down both choose item 0 and Page Down chooses item 7, the
    // eighth. A page is a fixed 8 items, whatever the list's height; UserSelect clamps the result.
    case VK_UP: UserSelect(combo, now < 0 ? 0 : now - 1); return true;
    case VK_DOWN: UserSelect(combo, now < 0 ? 0 : now + 1); return true;
    case VK_PRIOR: UserSelect(combo, now - 8); return true;
    case VK_NEXT: UserSelect(combo, now < 0 ? 7 : now + 8); return true;
    case VK_HOME:
      if (record->edit != 0) return false;  // the edit's own Home
      UserSelect(combo, 0);
      return true;
    case VK_END:
      if (record->edit != 0) return false;
      UserSelect(combo, last);
      return true;
    default: return false;
  }
}

void PaintCombo(HWND combo) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(combo, &paint);
  ComboRecord* record = FindCombo(combo);
  // BeginPaint and EndPaint are paired on this path too, since it is they that validate the
  // window; otherwise WM_PAINT would keep coming.
  if (record == nullptr) {
    EndPaint(combo, &paint);
    return;
  }
  if (KindOf(combo) != CBS_SIMPLE) {
    RECT button = ButtonRect(combo);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &button, face);
    DeleteObject(face);
    HBRUSH mark = CreateSolidBrush(ControlTextColor(combo));
    FrameRect(dc, &button, mark);
    int middle = (button.left + button.right) / 2;
    int top = (button.top + button.bottom) / 2 - 2;
    // A downward arrow of four rows, 7, 5, 3 and 1 pixels wide: row 0 spans middle - 3 to middle +
    // 4, row 3 spans middle to middle + 1.
    for (int row = 0; row < 4; ++row) {
      RECT line{static_cast<std::int16_t>(middle - 3 + row), static_cast<std::int16_t>(top + row),
                static_cast<std::int16_t>(middle + 4 - row), static_cast<std::int16_t>(top + row + 1)};
      FillRect(dc, &line, mark);
    }
    DeleteObject(mark);
  }
  // Only this kind draws its own field; the others have an edit window there that paints itself.
  if (KindOf(combo) == CBS_DROPDOWNLIST) {
    RECT field = FieldRect(combo);
    const int selection = CurrentSelection(combo);
    if (IsOwnerDrawn(combo)) {
      UINT state = (record->hasFocus ? ODS_SELECTED | ODS_FOCUS : 0) | (IsWindowEnabled(combo) ? 0 : ODS_DISABLED);
      DWORD data = selection >= 0 ? static_cast<DWORD>(ToList(combo, LB_GETITEMDATA, static_cast<WPARAM>(selection), 0)) : 0;
      // Without a selection the parent is still asked to draw the empty field, with item number
      // 0xFFFF and item data 0.
      SendDrawItem(combo, dc, ODT_COMBOBOX, selection >= 0 ? static_cast<UINT>(selection) : 0xFFFF, ODA_DRAWENTIRE, state,
                   field, data);
    } else {
      HGDIOBJ oldFont = SelectControlFont(combo, dc);
      if (record->hasFocus) {
        HBRUSH highlight = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        FillRect(dc, &field, highlight);
        DeleteObject(highlight);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, ControlTextColor(combo));
      }
      std::string text = ItemText(combo, selection);
      DrawControlText(dc, 2, kFieldBorder, text.c_str(), static_cast<int>(text.size()));
      if (oldFont != 0) SelectObject(dc, oldFont);
    }
  }
  EndPaint(combo, &paint);
}

// The height of item `itemID` (-1: the selection field's text): the font's line, or the parent's answer
// to WM_MEASUREITEM when owner-drawn. An owner-drawn combo box asks for the field, then for the items.
int MeasureItemHeight(HWND combo, UINT itemID) {
  int height = ControlLineHeight(combo);
  if (!IsOwnerDrawn(combo)) return height;
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = ODT_COMBOBOX;
  measure.CtlID = static_cast<UINT>(GetDlgCtrlID(combo));
  measure.itemID = itemID;
  // Filled in beforehand, so a parent that leaves the structure alone gets the font's line height.
  // An answer of 0 becomes 1 below.
  measure.itemHeight = static_cast<UINT>(height);
  HWND parent = GetParent(combo);
  if (parent != 0) SendMessage(parent, WM_MEASUREITEM, static_cast<WPARAM>(measure.CtlID), reinterpret_cast<LPARAM>(&measure));
  return std::max<int>(1, measure.itemHeight);
}

LRESULT Create(HWND combo, const CREATESTRUCT* create) {
  // The record must exist before the parent is asked for heights or child windows are made,
  // because FindCombo fails without it.
  combos[combo];
  const int fieldText = MeasureItemHeight(combo, static_cast<UINT>(-1));
  const int itemHeight = MeasureItemHeight(combo, 0);
  ComboRecord* record = FindCombo(combo);
  if (record == nullptr) return -1;
  record->itemHeight = itemHeight;
  record->fieldHeight = fieldText + 2 * kFieldBorder;
  // The creation height covers field and list together: 122 with a 22-pixel field leaves 100 for
  // the list, and a height below the field's leaves 0.
  record->listHeight = create != nullptr ? std::max(0, create->cy - record->fieldHeight) : 0;
  const DWORD style = StyleOf(combo);
  const DWORD kind = style & 0x03;
  if (kind != CBS_DROPDOWNLIST) {
    // First, so that it is the combo box's first child.
    DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_LEFT | ((style & CBS_AUTOHSCROLL) != 0 ? ES_AUTOHSCROLL : 0);
    // The identifier passed as the menu is what WM_COMMAND compares to recognise the edit. The
    // size is 0 here because Layout sets it later.
    HWND edit = CreateWindow("Edit", "", editStyle, 0, 0, 0, 0, combo, static_cast<HMENU>(kComboEditId), 0, nullptr);
    if (edit == 0 || FindCombo(combo) == nullptr) return -1;
    FindCombo(combo)->edit = edit;
  }
  DWORD listStyle = LBS_NOTIFY | ((style & CBS_SORT) != 0 ? LBS_SORT : 0) | WS_VSCROLL;
  // The simple list is a visible child inside the combo box. The dropped one is a popup, because a
  // child would be clipped to a window only as high as the field; it has no WS_VISIBLE and stays
  // hidden until Drop.
  HWND list = kind == CBS_SIMPLE
                  ? CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | listStyle, 0, 0, 0, 0, combo,
                                 static_cast<HMENU>(kComboListId), 0, nullptr)
                  : CreateWindow("ListBox", "", WS_POPUP | WS_BORDER | listStyle, 0, 0, 0, 0, combo, 0, 0, nullptr);
  if (list == 0 || FindCombo(combo) == nullptr) return -1;
  record = FindCombo(combo);
  record->list = list;
  AttachListToCombo(list, combo, IsOwnerDrawn(combo), HasStrings(combo));
  SendMessage(list, LB_SETITEMHEIGHT, 0, MAKELONG(static_cast<WORD>(record->itemHeight), 0));
  return 0;
}

// An edit answers for itself, so typed text that matches no item is returned too; without an edit
// the answer is the selected item's text.
LRESULT GetText(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
  ComboRecord* record = FindCombo(combo);
  if (record != nullptr && record->edit != 0) return SendMessage(record->edit, message, wParam, lParam);
  std::string text = ItemText(combo, CurrentSelection(combo));
  if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
  auto* buffer = reinterpret_cast<char*>(lParam);
  if (buffer == nullptr || wParam == 0) return 0;
  // `wParam` counts the closing NUL: with "Hello" and a size of 4 the buffer gets "Hel" and the
  // result is 3.
  lstrcpyn(buffer, text.c_str(), wParam);
  return lstrlen(buffer);
}

}  // namespace

void CloseComboList(HWND combo, bool chosen) { CloseList(combo, chosen, true); }

// `other` is the window the focus goes to and matters only on a loss, where FocusLost uses it to
// tell a move within the combo box from a real one.
void ComboEditFocus(HWND combo, bool gained, HWND other) {
  if (gained) {
    FocusGained(combo);
  } else {
    FocusLost(combo, other);
  }
}

bool ComboEditKey(HWND combo, UINT message, WPARAM key) {
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
  // Only the keys that move the selection or work the list are taken from the edit; Home, End and
  // Left, for example, stay with it for moving the caret.
  if (key != VK_UP && key != VK_DOWN && key != VK_F4 && key != VK_RETURN && key != VK_ESCAPE && key != VK_PRIOR &&
      key != VK_NEXT)
    return false;
  return Key(combo, message, key);
}

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The record is erased only here, at the window's last message, so the handlers of WM_DESTROY
  // and of what follows it can still look at it.
  if (message == WM_NCDESTROY) {
    combos.erase(hwnd);
    ForgetControl(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  // Handled before the lookup because Create is what makes the record.
  if (message == WM_CREATE) return Create(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam));
  ComboRecord* record = FindCombo(hwnd);
  if (record == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SETFONT:
    case WM_SETREDRAW:
    case WM_ENABLE: {
      LRESULT result = 0;
      HandleCommonControlMessage(hwnd, message, wParam, lParam, &result);
      record = FindCombo(hwnd);
      if (record == nullptr) return result;
      HWND edit = record->edit;
      HWND list = record->list;
      if (message == WM_ENABLE) {
        if (edit != 0) EnableWindow(edit, wParam != 0 ? TRUE : FALSE);
        // Disabling cancels an open list, which restores the selection from before the drop.
        if (wParam == 0) CloseList(hwnd, false, true);
      } else {
        if (edit != 0) SendMessage(edit, message, wParam, lParam);
        if (list != 0) SendMessage(list, message, wParam, lParam);
      }
      if (message == WM_SETFONT && !IsOwnerDrawn(hwnd)) {
        // The field and the items take the new font's height.
        const int height = ControlLineHeight(hwnd);
        if (ComboRecord* sized = FindCombo(hwnd); sized != nullptr && sized->itemHeight != height) {
          sized->itemHeight = height;
          // The new field height is stored before the window is resized. For a font going from 16
          // to 20 the window becomes 26; were 22 still stored, Layout would take the 4 extra
          // pixels for the list's height. Likewise, a smaller font needs the resize before the
          // direct Layout call below.
          sized->fieldHeight = height + 2 * kFieldBorder;
          if (list != 0) SendMessage(list, LB_SETITEMHEIGHT, 0, MAKELONG(static_cast<WORD>(height), 0));
          RECT window;
          GetWindowRect(hwnd, &window);
          if (KindOf(hwnd) != CBS_SIMPLE)
            SetWindowPos(hwnd, 0, 0, 0, window.right - window.left, sized->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          Layout(hwnd);
        }
      }
      return result;
    }
    case WM_GETFONT: return GetControlFont(hwnd);
    case WM_DESTROY:
      // A simple list is a child and is destroyed with the combo box; the popup is destroyed
      // explicitly.
      if (record->list != 0 && KindOf(hwnd) != CBS_SIMPLE) DestroyWindow(record->list);
      return 0;
    case WM_SIZE: Layout(hwnd); return 0;
    case WM_PAINT: PaintCombo(hwnd); return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      const MSG* pending = reinterpret_cast<const MSG*>(lParam);
      // While the list is dropped, Return and Escape are claimed for it, so a dialog does not use
      // them for its default button or to cancel.
      if (record->dropped && pending != nullptr && pending->message == WM_KEYDOWN &&
          (pending->wParam == VK_RETURN || pending->wParam == VK_ESCAPE))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      if (record->edit != 0) {
        // The edit takes the keyboard. The gain is then recorded through ComboEditFocus, not here.
        SetFocus(record->edit);
        return 0;
      }
      FocusGained(hwnd);
      return 0;
    case WM_KILLFOCUS:
      FocusLost(hwnd, static_cast<HWND>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Setting the focus can run the parent's handlers, so the record is looked up once more
      // before dropping. A click while the list is already dropped changes nothing in Drop.
      if (GetFocus() != hwnd && GetFocus() != record->edit) SetFocus(hwnd);
      if (FindCombo(hwnd) == nullptr) return 0;
      Drop(hwnd);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (Key(hwnd, message, wParam)) return 0;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CHAR:
      if (record->edit == 0 && wParam >= 32 && HasStrings(hwnd)) {
        char prefix[2] = {static_cast<char>(wParam), '\0'};
        // The search starts after the current item and wraps round, so repeating a letter steps
        // through the items beginning with it: with "Apple" and "Avocado", A moves from one to the
        // other and back.
        LRESULT found = ToList(hwnd, LB_FINDSTRING, static_cast<WPARAM>(CurrentSelection(hwnd)), reinterpret_cast<LPARAM>(prefix));
        if (found >= 0) UserSelect(hwnd, static_cast<int>(found));
      }
      return 0;
    case WM_COMMAND: {
      // In this message layout `wParam` is the control's identifier, the low word of `lParam` its
      // window and the high word the notification code. Both identifier and window must match.
      const WORD code = HIWORD(lParam);
      if (wParam == kComboListId && static_cast<HWND>(LOWORD(lParam)) == record->list) {
        if (code == LBN_SELCHANGE) {
          // The list has already changed its selection; the field follows before the parent hears
          // of it.
          ShowSelection(hwnd);
          Notify(hwnd, CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK && KindOf(hwnd) == CBS_SIMPLE) {
          Notify(hwnd, CBN_DBLCLK);
        } else if (code == LBN_ERRSPACE) {
          Notify(hwnd, CBN_ERRSPACE);
        }
        return 0;
      }
      if (wParam == kComboEditId && static_cast<HWND>(LOWORD(lParam)) == record->edit && !record->settingText) {
        if (code == EN_UPDATE) Notify(hwnd, CBN_EDITUPDATE);
        if (code == EN_CHANGE) Notify(hwnd, CBN_EDITCHANGE);
      }
      return 0;
    }
    case WM_SETTEXT: {
      if (record->edit != 0) {
        // The program's text: no edit notifications, as for a choice from the list.
        record->settingText = true;
        LRESULT result = SendMessage(record->edit, WM_SETTEXT, wParam, lParam);
        if (ComboRecord* still = FindCombo(hwnd)) still->settingText = false;
        return result;
      }
      const char* text = reinterpret_cast<const char*>(lParam);
      // Without an edit the text can only be that of an item: a whole-list search (-1) for an
      // exact match selects it, without CBN_SELCHANGE, and text that matches none gives CB_ERR and
      // leaves the selection alone.
      LRESULT found = ToList(hwnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
      if (found < 0) return CB_ERR;
      ToList(hwnd, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
      RedrawControl(hwnd);
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return GetText(hwnd, message, wParam, lParam);
    case CB_ADDSTRING: return ToList(hwnd, LB_ADDSTRING, wParam, lParam);
    case CB_INSERTSTRING: return ToList(hwnd, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
      LRESULT result = ToList(hwnd, LB_DELETESTRING, wParam, lParam);
      // Only the field is redrawn: an edit keeps its text even when the item it came from is
      // deleted, unlike with CB_RESETCONTENT, which empties it.
      RedrawControl(hwnd);
      return result;
    }
    case CB_RESETCONTENT:
      ToList(hwnd, LB_RESETCONTENT, 0, 0);
      ShowSelection(hwnd);
      return 0;
    case CB_GETCOUNT: return ToList(hwnd, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return ToList(hwnd, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: {
      LRESULT result = ToList(hwnd, LB_SETCURSEL, wParam, 0);
      // The program's own selection updates the field but sends no CBN_SELCHANGE; only the user's
      // choices do.
      ShowSelection(hwnd);
      return result;
    }
    case CB_SELECTSTRING: {
      LRESULT found = ToList(hwnd, LB_SELECTSTRING, wParam, lParam);
      if (found >= 0) ShowSelection(hwnd);
      return found;
    }
    case CB_FINDSTRING: return ToList(hwnd, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return ToList(hwnd, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETLBTEXT: return ToList(hwnd, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return ToList(hwnd, LB_GETTEXTLEN, wParam, lParam);
    case CB_GETITEMDATA: return ToList(hwnd, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA: return ToList(hwnd, LB_SETITEMDATA, wParam, lParam);
    case CB_LIMITTEXT:
      if (record->edit == 0) return CB_ERR;
      SendMessage(record->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (record->edit == 0) return CB_ERR;
      return SendMessage(record->edit, EM_GETSEL, 0, 0);
    case CB_SETEDITSEL:
      if (record->edit == 0) return CB_ERR;
      SendMessage(record->edit, EM_SETSEL, 0, lParam);
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (wParam != 0) {
        Drop(hwnd);
      } else {
        // Closing by message keeps the current selection and sends CBN_CLOSEUP alone, without
        // CBN_SELENDOK.
        CloseList(hwnd, true, false);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return record->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr) return CB_ERR;
      RECT window;
      GetWindowRect(hwnd, &window);
      // The same height as Drop uses, so the answer holds whether or not the list is dropped: a
      // window bottom of 122 and a list height of 100 give 222. A simple combo box adds 0 because
      // its window already contains the list.
      int height = KindOf(hwnd) == CBS_SIMPLE ? 0 : std::max(record->listHeight, kMinimumListRows * record->itemHeight + 2);
      *rect = RECT{window.left, window.top, window.right, ClampShort(window.bottom + height)};
      return TRUE;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Forgets the records without destroying windows; a combo box that still exists then has its
// messages handled by DefWindowProc.
void ResetComboBoxes() { combos.clear(); }
