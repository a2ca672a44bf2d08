// List boxes (class "ListBox", dialog.h): the items of each list box are kept here by window
// handle; a handle made anew starts empty (WM_NCCREATE), and WM_NCDESTROY forgets the items.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/user/controls.h"
#include "platform/user/controlsInt.h"
#include "platform/user/keys.h"
#include "platform/user/queue.h"
#include "platform/user/text.h"
#include "platform/user/window.h"

namespace {

// Implements the list box window procedure over a table of records keyed by window handle.
// ListBoxProc deals with creation and destruction, then offers each message to the common control
// handling and, for a combo box's popup list, to DroppedListMouse, before its own switch. Choices
// by mouse or key go through UserSelect, which notifies on a change, while the selection messages
// from the program call Select and stay silent. Notifications are synchronous sends, so a handler
// can alter or destroy the list before they return; code that goes on afterwards must look the
// record up again.
constexpr int kTextItemHeight = 16;
// Click times its own pairs against this constant, not against GetDoubleClickTime.
constexpr DWORD kDoubleClickTime = 500;

// MakeItem fills either the text or the data, depending on HasStrings; LB_SETITEMDATA can add data
// to a text item later.
struct ListItem {
  std::string text;
  DWORD data = 0;
};

struct ListBoxRecord {
  std::vector<ListItem> items;
  // An index into the items, or -1 for no selection. Insertions and deletions must shift it so
  // that it stays on the same item.
  int selection = -1;
  // The first item shown, kept between 0 and the last index, or 0 when the list is empty.
  int top = 0;
  // In pixels; both places that change it keep it at 1 or more.
  int itemHeight = kTextItemHeight;
  // The item of a pending first click, -1 when the next click starts a new pair.
  int lastClickItem = -1;
  DWORD lastClickTick = 0;
  HWND combo = 0;          // the combo box whose list this is: it gets the notifications
  bool comboOwnerDraw = false;
  bool comboHasStrings = true;
  bool pressedInside = false;  // a dropped list: the button went down on an item
};

struct ListBoxState {
  // References to a record survive insertions of other boxes, but not the erasing of their own
  // entry in WM_NCDESTROY.
  std::unordered_map<HWND, ListBoxRecord> boxes;
  // The largest number of items a box may hold, for every list box at once; negative means no
  // limit.
  int limit = -1;
};

ListBoxState lists;

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
ListBoxRecord* FindBox(HWND hwnd) {
  auto found = lists.boxes.find(hwnd);
  return found != lists.boxes.end() ? &found->second : nullptr;
}
bool IsOwnerDrawn(HWND hwnd) {
  const ListBoxRecord* box = FindBox(hwnd);
  // A combo box's list follows the flags given to AttachListToCombo; its own window style is not
  // consulted.
  if (box != nullptr && box->combo != 0) return box->comboOwnerDraw;
  return (StyleOf(hwnd) & LBS_OWNERDRAWFIXED) != 0;
}
bool HasStrings(HWND hwnd) {
  const ListBoxRecord* box = FindBox(hwnd);
  if (box != nullptr && box->combo != 0) return !box->comboOwnerDraw || box->comboHasStrings;
  return !IsOwnerDrawn(hwnd) || (StyleOf(hwnd) & LBS_HASSTRINGS) != 0;
}

int Count(const ListBoxRecord& box) { return static_cast<int>(box.items.size()); }

// A combo's list reports to the combo whatever its LBS_NOTIFY style. Other boxes need that style,
// except for LBN_ERRSPACE, which is reported regardless.
void Notify(HWND hwnd, WORD code) {
  const ListBoxRecord* box = FindBox(hwnd);
  if (box != nullptr && box->combo != 0) {
    SendMessage(box->combo, WM_COMMAND, static_cast<WPARAM>(kComboListId), MAKELONG(hwnd, code));
    return;
  }
  if ((StyleOf(hwnd) & LBS_NOTIFY) != 0 || code == LBN_ERRSPACE) NotifyParent(hwnd, code);
}

// A list attached to a combo but without WS_POPUP is not a dropped list and takes its clicks
// through Click.
bool IsDroppedList(HWND hwnd) {
  const ListBoxRecord* box = FindBox(hwnd);
  return box != nullptr && box->combo != 0 && (StyleOf(hwnd) & WS_POPUP) != 0;
}

// The item made from an LB_ADDSTRING or LB_INSERTSTRING parameter: a text, or the item data of an
// owner-drawn list box without strings.
ListItem MakeItem(HWND hwnd, LPARAM lParam) {
  ListItem item;
  if (HasStrings(hwnd)) {
    const char* text = reinterpret_cast<const char*>(lParam);
    item.text = text != nullptr ? text : "";
  } else {
    item.data = static_cast<DWORD>(lParam);
  }
  return item;
}

LRESULT Insert(HWND hwnd, ListBoxRecord& box, int index, LPARAM lParam) {
  // Tested before the index, so a full list answers LB_ERRSPACE even for an index out of range.
  if (lists.limit >= 0 && Count(box) >= lists.limit) {
    Notify(hwnd, LBN_ERRSPACE);
    return LB_ERRSPACE;
  }
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > Count(box)) return LB_ERR;
  box.items.insert(box.items.begin() + index, MakeItem(hwnd, lParam));
  // Keeps the same item selected: with item 2 selected, inserting at 2 moves the selection to 3.
  // No selection (-1) is below any valid index and stays.
  if (box.selection >= index) ++box.selection;
  InvalidateRect(hwnd, nullptr, TRUE);
  return index;
}

// Passing over equal texts puts a new item after them: adding "BEE" to "Ant", "bee", "cat" gives
// position 2. The result relies on the items being in order already.
int SortedPosition(const ListBoxRecord& box, const char* text) {
  int index = 0;
  while (index < Count(box) && lstrcmpi(box.items[static_cast<std::size_t>(index)].text.c_str(), text) <= 0) ++index;
  return index;
}

// Compares byte by byte in upper case; an empty prefix matches any text.
bool StartsWith(const std::string& text, const char* prefix) {
  std::size_t length = std::char_traits<char>::length(prefix);
  if (text.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (AnsiUpperChar(static_cast<unsigned char>(text[i])) != AnsiUpperChar(static_cast<unsigned char>(prefix[i]))) return false;
  }
  return true;
}

// The first item after `start` (-1: from the top) whose text begins with `prefix` (`exact`: is
// `prefix`), without regard to case, wrapping.
LRESULT Find(const ListBoxRecord& box, int start, const char* prefix, bool exact = false) {
  if (prefix == nullptr || box.items.empty()) return LB_ERR;
  int count = Count(box);
  // A start out of range is treated as a search from the top.
  if (start < -1 || start >= count) start = -1;
  // Counting steps from 1 to the count tries the start item last: with 4 items and start 2 the
  // order is 3, 0, 1, 2, and with start -1 it is 0, 1, 2, 3.
  for (int step = 1; step <= count; ++step) {
    int index = (start + step) % count;
    const std::string& text = box.items[static_cast<std::size_t>(index)].text;
    if (exact ? lstrcmpi(text.c_str(), prefix) == 0 : StartsWith(text, prefix)) return index;
  }
  return LB_ERR;
}

// Counts whole rows only, so 50 pixels at height 16 give 3. The minimum of 1 keeps the scrolling
// in Select sensible for a very low window.
int VisibleRows(HWND hwnd, const ListBoxRecord& box) {
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max(1, (client.bottom - client.top) / std::max(1, box.itemHeight));
}

// Sets the selection without notifying and scrolls just enough to show it: with top 0 and 3 rows,
// selecting item 5 makes top 3. The index is not checked here, so callers pass -1 or a valid one;
// -1 leaves the scroll position alone.
void Select(HWND hwnd, ListBoxRecord& box, int index) {
  box.selection = index;
  if (index >= 0) {
    if (index < box.top) box.top = index;
    int rows = VisibleRows(hwnd, box);
    if (index >= box.top + rows) box.top = index - rows + 1;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

// A selection the user made: notified when it changed.
void UserSelect(HWND hwnd, int index) {
  ListBoxRecord& box = lists.boxes[hwnd];
  if (index < 0 || index >= Count(box)) return;
  // Compared before Select overwrites the old selection.
  bool changed = index != box.selection;
  Select(hwnd, box, index);
  // Comes last because the owner's handler may change or destroy the list.
  if (changed) Notify(hwnd, LBN_SELCHANGE);
}

// With top 3 and height 16, y 40 gives 3 + 2 = 5. The result may lie beyond the last item, so
// callers compare it with the count.
int ItemAt(const ListBoxRecord& box, int y) { return y < 0 ? -1 : box.top + y / std::max(1, box.itemHeight); }

bool InsideClient(HWND hwnd, LPARAM lParam) {
  RECT client;
  GetClientRect(hwnd, &client);
  // Read as signed words, because with the capture the pointer can be left of or above the list:
  // 0xFFFF is -1.
  auto x = static_cast<std::int16_t>(LOWORD(lParam));
  auto y = static_cast<std::int16_t>(HIWORD(lParam));
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

// The mouse on a combo box's dropped list (which has the capture): the item under the pointer is
// selected while the button is held; releasing it on an item chooses, a press outside cancels.
bool DroppedListMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListBoxRecord& box = lists.boxes[hwnd];
  const bool inside = InsideClient(hwnd, lParam);
  const int item = ItemAt(box, static_cast<std::int16_t>(HIWORD(lParam)));
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!inside) {
        CloseComboList(box.combo, false);
        return true;
      }
      box.pressedInside = true;
      if (item < Count(box)) UserSelect(hwnd, item);
      return true;
    case WM_MOUSEMOVE:
      // Without the button held the move is swallowed and the selection stays.
      if (inside && (wParam & MK_LBUTTON) != 0 && item < Count(box)) UserSelect(hwnd, item);
      return true;
    // A release off the items cancels only if the press began in the list. A button pressed
    // elsewhere and let go outside leaves the list open.
    case WM_LBUTTONUP:
      if (inside && item < Count(box)) {
        UserSelect(hwnd, item);
        // The record is looked up again because UserSelect may have run the combo's handler.
        CloseComboList(lists.boxes[hwnd].combo, true);
      } else if (box.pressedInside) {
        CloseComboList(box.combo, false);
      }
      // Closing the list runs other code too, so the record may be gone by now.
      if (ListBoxRecord* still = FindBox(hwnd)) still->pressedInside = false;
      return true;
    default:
      return false;
  }
}

void Click(HWND hwnd, int y) {
  ListBoxRecord& box = lists.boxes[hwnd];
  // Taking the focus sends messages of its own, so LBN_SETFOCUS can reach the owner before the
  // selection changes.
  if (GetFocus() != hwnd) SetFocus(hwnd);
  int index = ItemAt(box, y);
  if (index < 0 || index >= Count(box)) return;
  DWORD now = GetTickCount();
  bool second = index == box.lastClickItem && now - box.lastClickTick <= kDoubleClickTime;
  // A completed pair is forgotten, so a third quick click starts a new one: clicks on one item at
  // ticks 1000, 1300 and 1500 give a single LBN_DBLCLK, at 1300.
  box.lastClickItem = second ? -1 : index;
  box.lastClickTick = now;
  UserSelect(hwnd, index);
  // Follows UserSelect, so the owner hears of a changed selection before the double click.
  if (second) Notify(hwnd, LBN_DBLCLK);
}

void KeyDown(HWND hwnd, WPARAM key) {
  ListBoxRecord& box = lists.boxes[hwnd];
  if (box.items.empty()) return;
  int last = Count(box) - 1;
  int rows = VisibleRows(hwnd, box);
  int now = box.selection;
  // With nothing selected this is -1, and the cases below then count from the top of the list.
  int target = now;
  switch (key) {
    case VK_UP: target = now <= 0 ? 0 : now - 1; break;
    case VK_DOWN: target = now < 0 ? 0 : std::min(now + 1, last); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = last; break;
    // Paging keeps one row of overlap: with 5 rows and item 7 selected, VK_PRIOR goes to 3 and
    // VK_NEXT to 11, each held within the list.
    case VK_PRIOR: target = std::max(0, now - rows + 1); break;
    case VK_NEXT: target = std::min(last, std::max(now, 0) + rows - 1); break;
    default: return;
  }
  UserSelect(hwnd, target);
}

void Paint(HWND hwnd) {
  ListBoxRecord& box = lists.boxes[hwnd];
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  // A combo's list is drawn in the combo's font.
  HGDIOBJ oldFont = SelectControlFont(box.combo != 0 ? box.combo : hwnd, dc);
  for (int index = box.top; index < Count(box); ++index) {
    RECT item{client.left, static_cast<std::int16_t>((index - box.top) * box.itemHeight), client.right,
              static_cast<std::int16_t>((index - box.top + 1) * box.itemHeight)};
    // Stops at the first row wholly below the client area; a row cut by the edge is still drawn.
    if (item.top >= client.bottom) break;
    const ListItem& entry = box.items[static_cast<std::size_t>(index)];
    bool selected = index == box.selection;
    if (IsOwnerDrawn(hwnd)) {
      // The owner of a combo is asked to draw with the combo's window and id, so it does not have
      // to know about the inner list.
      if (box.combo != 0) {
        UINT state = selected ? ODS_SELECTED | ODS_FOCUS : 0;  // the list's current item
        SendDrawItemAs(GetParent(box.combo), box.combo, static_cast<UINT>(GetDlgCtrlID(box.combo)), dc, ODT_COMBOBOX,
                       static_cast<UINT>(index), ODA_DRAWENTIRE, state, item, entry.data);
        continue;
      }
      UINT state = (selected ? ODS_SELECTED : 0) | (selected && GetFocus() == hwnd ? ODS_FOCUS : 0);
      SendDrawItem(hwnd, dc, ODT_LISTBOX, static_cast<UINT>(index), ODA_DRAWENTIRE, state, item, entry.data);
      continue;
    }
    if (selected) {
      HBRUSH highlight = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
      FillRect(dc, &item, highlight);
      DeleteObject(highlight);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, ControlTextColor(hwnd));
    }
    DrawControlText(dc, item.left + 2, item.top, entry.text.c_str(), static_cast<int>(entry.text.size()));
  }
  // The control's font must be out of the device context before EndPaint gives the context up.
  if (oldFont != 0) SelectObject(dc, oldFont);
  EndPaint(hwnd, &paint);
}

void MeasureItems(HWND hwnd, ListBoxRecord& box) {
  if (!IsOwnerDrawn(hwnd)) return;
  HWND parent = GetParent(hwnd);
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = ODT_LISTBOX;
  measure.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  // Preset so that a parent that leaves the structure alone gets the ordinary text height.
  measure.itemHeight = kTextItemHeight;
  if (parent != 0) SendMessage(parent, WM_MEASUREITEM, static_cast<WPARAM>(measure.CtlID), reinterpret_cast<LPARAM>(&measure));
  box.itemHeight = std::max<int>(1, measure.itemHeight);
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // Replaces whatever an earlier window with the same handle left behind.
    lists.boxes[hwnd] = ListBoxRecord{};
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    lists.boxes.erase(hwnd);
    ForgetControl(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  LRESULT common = 0;
  if (HandleCommonControlMessage(hwnd, message, wParam, lParam, &common)) return common;
  // Only the mouse messages it handles end here; painting, keys and LB_ messages of a dropped list
  // go on to the switch.
  if (IsDroppedList(hwnd) && DroppedListMouse(hwnd, message, wParam, lParam)) return 0;
  ListBoxRecord& box = lists.boxes[hwnd];
  const int index = static_cast<std::int16_t>(wParam);  // -1 arrives as 0xFFFF
  switch (message) {
    case WM_CREATE: MeasureItems(hwnd, box); return 0;
    case LB_ADDSTRING: {
      int position = Count(box);
      // Sorting needs texts to compare, so an owner-drawn box without strings appends.
      // LB_INSERTSTRING ignores LBS_SORT.
      if ((StyleOf(hwnd) & LBS_SORT) != 0 && HasStrings(hwnd)) {
        const char* text = reinterpret_cast<const char*>(lParam);
        position = SortedPosition(box, text != nullptr ? text : "");
      }
      return Insert(hwnd, box, position, lParam);
    }
    case LB_INSERTSTRING: return Insert(hwnd, box, index == -1 ? Count(box) : index, lParam);
    case LB_DELETESTRING:
      if (index < 0 || index >= Count(box)) return LB_ERR;
      box.items.erase(box.items.begin() + index);
      // Deleting the selected item leaves no selection; deleting item 3 with 5 selected moves the
      // selection to 4. Neither is notified.
      if (box.selection == index) box.selection = -1;
      else if (box.selection > index) --box.selection;
      // Holds the scroll position on an existing item: top 4 with 4 items left becomes 3, and an
      // emptied list gives 0.
      box.top = std::max(0, std::min(box.top, Count(box) - 1));
      InvalidateRect(hwnd, nullptr, TRUE);
      return Count(box);
    case LB_RESETCONTENT:
      box.items.clear();
      box.selection = -1;
      box.top = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_SETCURSEL:
      // An index of -1 is the way to clear the selection, and it answers LB_ERR as well.
      if (index < 0 || index >= Count(box)) {
        Select(hwnd, box, -1);
        return LB_ERR;
      }
      Select(hwnd, box, index);
      return index;
    case LB_GETCURSEL: return box.selection >= 0 ? box.selection : LB_ERR;
    case LB_GETTEXT: {
      // The caller's buffer holds LB_GETTEXTLEN + 1 bytes (the standard contract).
      if (index < 0 || index >= Count(box)) return LB_ERR;
      char* buffer = reinterpret_cast<char*>(lParam);
      // Without strings the caller gets the 4 raw bytes of the item data, with no terminator.
      if (!HasStrings(hwnd)) {
        if (buffer != nullptr) {
          DWORD data = box.items[static_cast<std::size_t>(index)].data;
          std::copy(reinterpret_cast<const char*>(&data), reinterpret_cast<const char*>(&data) + sizeof data, buffer);
        }
        return static_cast<LRESULT>(sizeof(DWORD));
      }
      const std::string& text = box.items[static_cast<std::size_t>(index)].text;
      // Copies the terminating null too, though the returned length leaves it out.
      if (buffer != nullptr) std::copy(text.c_str(), text.c_str() + text.size() + 1, buffer);
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN:
      if (index < 0 || index >= Count(box)) return LB_ERR;
      return HasStrings(hwnd) ? static_cast<LRESULT>(box.items[static_cast<std::size_t>(index)].text.size()) : 4;
    case LB_GETCOUNT: return Count(box);
    case LB_FINDSTRING: return Find(box, index, reinterpret_cast<const char*>(lParam));
    case LB_FINDSTRINGEXACT: return Find(box, index, reinterpret_cast<const char*>(lParam), true);
    case LB_SETITEMHEIGHT:
      box.itemHeight = std::max(1, static_cast<int>(LOWORD(lParam)));
      RedrawControl(hwnd);
      return 0;
    case LB_GETITEMHEIGHT: return box.itemHeight;
    case LB_SELECTSTRING: {
      LRESULT found = Find(box, index, reinterpret_cast<const char*>(lParam));
      if (found != LB_ERR) Select(hwnd, box, static_cast<int>(found));
      return found;
    }
    case LB_GETITEMDATA:
      if (index < 0 || index >= Count(box)) return LB_ERR;
      return static_cast<LRESULT>(box.items[static_cast<std::size_t>(index)].data);
    case LB_SETITEMDATA:
      if (index < 0 || index >= Count(box)) return LB_ERR;
      box.items[static_cast<std::size_t>(index)].data = static_cast<DWORD>(lParam);
      return 0;
    case LB_GETTOPINDEX: return box.top;
    case LB_SETTOPINDEX:
      // The lower bound of 1 lets index 0 succeed on an empty list.
      if (index < 0 || index >= std::max(1, Count(box))) return LB_ERR;
      box.top = index;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT: {
      // The rectangle is not clipped to the window: item 1 with top 3 and height 16 spans -32 to
      // -16.
      if (index < 0 || index >= Count(box) || lParam == 0) return LB_ERR;
      RECT client;
      GetClientRect(hwnd, &client);
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      *rect = RECT{client.left, static_cast<std::int16_t>((index - box.top) * box.itemHeight), client.right,
                   static_cast<std::int16_t>((index - box.top + 1) * box.itemHeight)};
      return 0;
    }
    case WM_LBUTTONDOWN: Click(hwnd, static_cast<std::int16_t>(HIWORD(lParam))); return 0;
    case WM_LBUTTONDBLCLK: {
      // The second click of a double click (the class has CS_DBLCLKS).
      int item = ItemAt(box, static_cast<std::int16_t>(HIWORD(lParam)));
      if (item < 0 || item >= Count(box)) return 0;
      // Clears the pending click so that the next press is not paired with one before this double
      // click.
      box.lastClickItem = -1;
      UserSelect(hwnd, item);
      Notify(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: KeyDown(hwnd, wParam); return 0;
    case WM_CHAR: {
      if (wParam < 32 || !HasStrings(hwnd)) return 0;
      char prefix[2] = {static_cast<char>(wParam), '\0'};
      // Starting after the selection makes a repeated letter step through the items that begin
      // with it, wrapping at the end.
      LRESULT found = Find(box, box.selection, prefix);
      if (found != LB_ERR) UserSelect(hwnd, static_cast<int>(found));
      return 0;
    }
    // Repainted on focus changes because an owner-drawn item is given ODS_FOCUS only while the box
    // has the focus.
    case WM_SETFOCUS: Notify(hwnd, LBN_SETFOCUS); InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_KILLFOCUS: Notify(hwnd, LBN_KILLFOCUS); InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_PAINT: Paint(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void SetListBoxLimitForTests(int limit) { lists.limit = limit; }

// From here on notifications, fonts and owner drawing go by the combo. The record is made if the
// list has none yet.
void AttachListToCombo(HWND list, HWND combo, bool ownerDraw, bool hasStrings) {
  ListBoxRecord& box = lists.boxes[list];
  box.combo = combo;
  box.comboOwnerDraw = ownerDraw;
  box.comboHasStrings = hasStrings;
}

// Uses FindBox so that an unknown handle does not gain a record.
void ReleaseListPress(HWND list) {
  if (ListBoxRecord* box = FindBox(list)) box->pressedInside = false;
}

// Forgets the items of every box and lifts the limit; the windows themselves are not destroyed.
void ResetListBoxes() { lists = ListBoxState{}; }
