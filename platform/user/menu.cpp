// Menus (items, submenus, states) and accelerator tables with TranslateAccelerator.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/kernel/catch.h"
#include "platform/user/menu.h"
#include "platform/user/queue.h"
#include "platform/user/text.h"
#include "platform/user/userint.h"

namespace {

// The state bits that ChooseMenuBarCommand and PrepareMenuCommand report for a command: 0x0001 |
// 0x0002 | 0x0008 = 0x000B.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;
// This value has the MF_GRAYED and MF_DISABLED bits set, so a caller must compare with it before
// testing state bits; otherwise a command that is in no menu would look grayed.
constexpr UINT kNoItem = 0xFFFF;

struct MenuItem {
  UINT flags;  // MF_ flags without MF_BYPOSITION
  UINT id;     // command id; 0 for separators and popups
  // The popup that the item owns, by handle; 0 unless `flags` has MF_POPUP, and the two are set
  // and cleared together.
  HMENU submenu;
  std::string text;
};

struct Menu {
  bool popup;
  std::vector<MenuItem> items;
};

// The one popup menu that TrackPopupMenu tracks (menus do not nest).
struct TrackedMenu {
  HMENU menu = 0;
  HWND window = 0;   // the menu's window, which holds the capture while it is open
  HWND owner = 0;
  UINT chosen = 0;   // the command chosen; 0 while none
  bool ended = false;
};

// A live menu or table has both a handle in the USER handle table and a record here, so creating
// and destroying must touch both. Inserting into an unordered_map does not move its elements: a
// Menu* stays valid while other menus are created, and dies when its own menu is erased.
struct MenuState {
  std::unordered_map<HMENU, Menu> menus;
  std::unordered_map<HACCEL, std::vector<ACCEL>> accelerators;
  // A non-zero `tracked.menu` also serves as the lock that keeps a second TrackPopupMenu out.
  TrackedMenu tracked;
};

MenuState menuState;

// Null for a handle of another kind and for a menu without a record. The pointer must not be kept
// across SendMessage, since the receiving procedure may destroy the menu.
Menu* FindMenu(HMENU menu) {
  if (GetUserHandleKind(menu) != UserKind::Menu) return nullptr;
  auto found = menuState.menus.find(menu);
  return found == menuState.menus.end() ? nullptr : &found->second;
}

// A position instead of a pointer, so it can be looked up again after the record was fetched anew.
// It goes stale once items are inserted or removed before it.
struct ItemPlace {
  HMENU menu;
  std::size_t index;
};

// Depth-first search for a command; true with its place when found.
bool FindCommand(HMENU menu, UINT command, ItemPlace* place) {
  Menu* record = FindMenu(menu);
  if (record == nullptr) return false;
  // The menu's own items are checked before any submenu is entered: a command at position 5 here
  // wins over the same id inside the popup at position 0.
  for (std::size_t i = 0; i < record->items.size(); ++i) {
    const MenuItem& item = record->items[i];
    // Popups and separators carry id 0, so without the flag tests a search for command 0 would
    // stop at them.
    if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == command) {
      *place = ItemPlace{menu, i};
      return true;
    }
  }
  // The recursion ends because MakeItem refuses a popup that would close a cycle.
  for (const MenuItem& item : record->items) {
    if ((item.flags & MF_POPUP) && FindCommand(item.submenu, command, place)) return true;
  }
  return false;
}

// The item named by position or command, or null.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags, ItemPlace* where = nullptr) {
  ItemPlace place{};
  // MF_BYCOMMAND is 0 and cannot be tested, so the absence of MF_BYPOSITION means a search by
  // command. A position is looked up in `menu` alone, while a command may turn up in a submenu;
  // callers that edit the list therefore need `where` to learn which menu to edit.
  if (flags & MF_BYPOSITION) {
    Menu* record = FindMenu(menu);
    if (record == nullptr || item >= record->items.size()) return nullptr;
    place = ItemPlace{menu, item};
  } else if (!FindCommand(menu, item, &place)) {
    return nullptr;
  }
  if (where != nullptr) *where = place;
  // Points into the item vector, so it is invalid after an insertion or removal in that menu.
  return &FindMenu(place.menu)->items[place.index];
}

// True when `target` is `menu` or lies somewhere below it.
bool Contains(HMENU menu, HMENU target) {
  // A menu counts as containing itself, which makes MakeItem refuse to hang a menu into itself.
  if (menu == target) return true;
  Menu* record = FindMenu(menu);
  if (record == nullptr) return false;
  for (const MenuItem& item : record->items) {
    if ((item.flags & MF_POPUP) && Contains(item.submenu, target)) return true;
  }
  return false;
}

// A new item from the arguments of AppendMenu, InsertMenu and ModifyMenu; false when a popup item
// names no menu or would put `into` inside itself.
bool MakeItem(HMENU into, UINT flags, UINT idOrPopup, const char* text, MenuItem* item) {
  // MF_BYPOSITION tells how the caller named an existing item and is no property of the new one:
  // 0x0401 (by position, grayed) is stored as 0x0001.
  item->flags = static_cast<UINT>(flags & ~MF_BYPOSITION);
  item->id = 0;
  item->submenu = 0;
  item->text.clear();
  if (flags & MF_SEPARATOR) {
    // A separator drops the other flags, MF_POPUP included, so a menu passed along with it is not
    // taken over.
    item->flags = MF_SEPARATOR;
    return true;
  }
  if (flags & MF_POPUP) {
    auto submenu = static_cast<HMENU>(idOrPopup);
    // If A holds popup B, appending A to B finds B below A and fails. With such a cycle,
    // FindCommand and Contains would recurse without end.
    if (FindMenu(submenu) == nullptr || Contains(submenu, into)) return false;
    item->submenu = submenu;
  } else {
    item->id = idOrPopup;
  }
  // For bitmap and owner-draw items the argument is a handle or the caller's own data, not a
  // string, so it must not be read as text.
  if (text != nullptr && !(flags & (MF_BITMAP | MF_OWNERDRAW))) item->text = text;
  return true;
}

HMENU NewMenu(bool popup) {
  HMENU menu = AllocUserHandle(UserKind::Menu);
  if (menu != 0) menuState.menus[menu] = Menu{popup, {}};
  return menu;
}

}  // namespace

// Drops the records without freeing handles here; FindMenu gives null for a handle whose record is
// gone.
void ResetMenus() { menuState = MenuState{}; }

HMENU CreateMenu() { return NewMenu(false); }

HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  Menu* record = FindMenu(menu);
  if (record == nullptr) return FALSE;
  // Forget the menu before its submenus, so that a submenu shared by two items goes once.
  std::vector<MenuItem> items = std::move(record->items);
  // `record` dangles from here on, which is why the items were moved out first. A submenu reached
  // a second time fails in FindMenu and is skipped.
  menuState.menus.erase(menu);
  FreeUserHandle(menu);
  for (const MenuItem& item : items) {
    if (item.flags & MF_POPUP) DestroyMenu(item.submenu);
  }
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return FindMenu(menu) != nullptr ? TRUE : FALSE; }

BOOL AppendMenu(HMENU menu, UINT flags, UINT idOrPopup, const char* text) {
  Menu* record = FindMenu(menu);
  MenuItem item;
  // The item is built completely before the list is touched, so a refused item leaves the menu as
  // it was.
  if (record == nullptr || !MakeItem(menu, flags, idOrPopup, text, &item)) return FALSE;
  record->items.push_back(std::move(item));
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT idOrPopup, const char* text) {
  ItemPlace place{};
  if (flags & MF_BYPOSITION) {
    Menu* record = FindMenu(menu);
    if (record == nullptr) return FALSE;
    // Clamping turns 0xFFFF or another position past the end into an append: with 3 items the
    // index becomes 3.
    place = ItemPlace{menu, std::min<std::size_t>(position, record->items.size())};
  } else if (!FindCommand(menu, position, &place)) {
    return FALSE;
  }
  MenuItem item;
  // The receiving menu is `place.menu`, which may be a submenu of `menu`; the cycle check has to
  // be made against that one.
  if (!MakeItem(place.menu, flags, idOrPopup, text, &item)) return FALSE;
  auto& items = FindMenu(place.menu)->items;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(place.index), std::move(item));
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT idOrPopup, const char* text) {
  ItemPlace place{};
  MenuItem* old = FindItem(menu, position, flags, &place);
  if (old == nullptr) return FALSE;
  // Remembered because the item is about to lose it, both for putting it back on failure and for
  // destroying it on success.
  HMENU oldSubmenu = (old->flags & MF_POPUP) ? old->submenu : 0;
  MenuItem item;
  // The old submenu leaves the tree first, so that a popup item may be given its own old menu.
  old->flags = static_cast<UINT>(old->flags & ~MF_POPUP);
  old->submenu = 0;
  bool made = MakeItem(place.menu, flags, idOrPopup, text, &item);
  MenuItem& slot = FindMenu(place.menu)->items[place.index];
  // A refused change restores the popup bit and the submenu, so the old item is again what it was
  // and still owns its submenu.
  if (!made) {
    if (oldSubmenu != 0) {
      slot.flags |= MF_POPUP;
      slot.submenu = oldSubmenu;
    }
    return FALSE;
  }
  slot = std::move(item);
  // Destroyed after the slot has its new content, and not when the new item names the same
  // submenu, which would leave that item with a dead handle.
  if (oldSubmenu != 0 && oldSubmenu != slot.submenu) DestroyMenu(oldSubmenu);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  ItemPlace place{};
  MenuItem* item = FindItem(menu, position, flags, &place);
  if (item == nullptr) return FALSE;
  // Read before the erase, after which `item` no longer points at this item.
  HMENU submenu = (item->flags & MF_POPUP) ? item->submenu : 0;
  auto& items = FindMenu(place.menu)->items;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(place.index));
  if (submenu != 0) DestroyMenu(submenu);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  ItemPlace place{};
  // The submenu's handle is not returned, so a caller who wants to keep using it must fetch it
  // with GetSubMenu beforehand.
  if (FindItem(menu, position, flags, &place) == nullptr) return FALSE;
  auto& items = FindMenu(place.menu)->items;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(place.index));
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  if (position < 0) return 0;
  MenuItem* item = FindItem(menu, static_cast<UINT>(position), MF_BYPOSITION);
  return (item != nullptr && (item->flags & MF_POPUP)) ? item->submenu : 0;
}

int GetMenuItemCount(HMENU menu) {
  Menu* record = FindMenu(menu);
  return record != nullptr ? static_cast<int>(record->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  if (position < 0) return kNoItem;
  MenuItem* item = FindItem(menu, static_cast<UINT>(position), MF_BYPOSITION);
  if (item == nullptr || (item->flags & MF_POPUP)) return kNoItem;
  return item->id;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int max, UINT flags) {
  // Emptied first, so the caller gets an empty string when the item does not exist.
  if (buffer != nullptr && max > 0) buffer[0] = '\0';
  MenuItem* found = FindItem(menu, item, flags);
  if (found == nullptr) return 0;
  // Without a usable buffer the full length is returned, which lets a caller measure the text.
  // With a buffer the result is the length after cutting: 10 characters into a buffer of 5 give 4.
  if (buffer == nullptr || max <= 0) return static_cast<int>(found->text.size());
  lstrcpyn(buffer, found->text.c_str(), max);
  return lstrlen(buffer);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* found = FindItem(menu, item, flags);
  if (found == nullptr) return kNoItem;
  if (found->flags & MF_POPUP) {
    // The count must fit in one byte: 300 items are reported as 255, where a plain cast would give
    // 44. An enabled popup with 3 items yields 0x0310.
    int count = std::min(GetMenuItemCount(found->submenu), 255);
    return static_cast<UINT>(MAKEWORD(static_cast<BYTE>(found->flags | MF_POPUP), static_cast<BYTE>(count)));
  }
  return found->flags & 0xFF;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* found = FindItem(menu, item, flags);
  if (found == nullptr) return -1;
  // Both bits are cleared before the new ones are set, so MF_ENABLED, which is 0, enables the
  // item. Since 0 is also a valid previous state, a missing item is reported as -1.
  UINT previous = found->flags & (MF_GRAYED | MF_DISABLED);
  found->flags = static_cast<UINT>((found->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED)));
  return static_cast<int>(previous);
}

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* found = FindItem(menu, item, flags);
  if (found == nullptr) return -1;
  UINT previous = found->flags & MF_CHECKED;
  found->flags = static_cast<UINT>((found->flags & ~MF_CHECKED) | (flags & MF_CHECKED));
  return static_cast<int>(previous);
}

namespace {

// The popup items from `menu` down to the menu that holds `command` (each the menu it is in and its
// position there), in the order of FindCommand's search; true when the command was found.
bool PathToCommand(HMENU menu, UINT command, std::vector<ItemPlace>* path) {
  Menu* record = FindMenu(menu);
  if (record == nullptr) return false;
  for (const MenuItem& item : record->items) {
    // Same order as FindCommand, own items first, so that the path leads to the very item
    // FindCommand returns when an id occurs twice.
    if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == command) return true;
  }
  for (std::size_t i = 0; i < record->items.size(); ++i) {
    if (!(record->items[i].flags & MF_POPUP)) continue;
    // Pushed before descending and popped when the branch fails, so `path` holds just the current
    // branch. For a command in the popup at position 2 of the popup at bar position 1, it ends as
    // {bar, 1}, {first popup, 2}.
    path->push_back(ItemPlace{menu, i});
    if (PathToCommand(record->items[i].submenu, command, path)) return true;
    path->pop_back();
    record = FindMenu(menu);  // the search sends nothing, but stay on the live record
    if (record == nullptr) return false;
  }
  return false;
}

// WM_MENUSELECT for an item as the mouse highlights it: the command (or the submenu of a popup
// item) with MAKELONG(its flags | MF_HILITE | MF_MOUSESELECT, the menu that holds it).
void SendMenuSelect(HWND hwnd, HMENU menu, const MenuItem& item) {
  // A checked command gives 0x0008 | 0x0080 | 0x8000 = 0x8088. MF_POPUP stays in for popups and
  // tells the receiver that wParam is a menu and not a command id.
  auto flags = static_cast<WORD>((item.flags & ~MF_BYPOSITION) | MF_HILITE | MF_MOUSESELECT);
  WPARAM which = (item.flags & MF_POPUP) ? item.submenu : item.id;
  SendMessage(hwnd, WM_MENUSELECT, which, MAKELONG(flags, menu));
}

// The way of the mouse from `root` to `command`: each popup on the way is highlighted
// (WM_MENUSELECT) and opened (WM_INITMENUPOPUP with its position), then the item is highlighted.
void SelectCommandPath(HWND hwnd, HMENU root, UINT command) {
  std::vector<ItemPlace> path;
  // The path is fixed before the first message. Procedures may then change menus or destroy the
  // window, so each step checks the window, the menu and the index again.
  if (!PathToCommand(root, command, &path)) return;
  for (const ItemPlace& step : path) {
    Menu* record = FindMenu(step.menu);
    if (!IsWindow(hwnd) || record == nullptr || step.index >= record->items.size()) return;
    // A copy, because the procedure that receives WM_MENUSELECT may edit the list and invalidate a
    // reference into it.
    MenuItem popup = record->items[step.index];
    SendMenuSelect(hwnd, step.menu, popup);
    if (!IsWindow(hwnd) || FindMenu(popup.submenu) == nullptr) return;
    SendMessage(hwnd, WM_INITMENUPOPUP, popup.submenu, MAKELONG(static_cast<WORD>(step.index), 0));
  }
  ItemPlace place{};
  // Searched anew, since a WM_INITMENUPOPUP handler may have moved, replaced or removed the item.
  if (!IsWindow(hwnd) || !FindCommand(root, command, &place)) return;
  SendMenuSelect(hwnd, place.menu, FindMenu(place.menu)->items[place.index]);
}

void SendMenuClosed(HWND hwnd) {
  if (IsWindow(hwnd)) SendMessage(hwnd, WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0));
}

}  // namespace

UINT ChooseMenuBarCommand(HWND hwnd, HMENU menu, UINT command) {
  ItemPlace place{};
  // A command that is in no menu sends no messages at all.
  if (!FindCommand(menu, command, &place)) return kNoItem;
  SendMessage(hwnd, WM_INITMENU, menu, 0);
  if (IsWindow(hwnd)) SelectCommandPath(hwnd, menu, command);
  SendMenuClosed(hwnd);
  // The state is read after the messages, because windows commonly gray and check their items
  // while handling WM_INITMENU and WM_INITMENUPOPUP. No WM_COMMAND is sent here; the caller
  // decides from the returned bits.
  MenuItem* found = FindItem(menu, command, MF_BYCOMMAND);
  return found != nullptr ? (found->flags & kStateBits) : kNoItem;
}

UINT PrepareMenuCommand(HWND hwnd, HMENU menu, UINT command) {
  ItemPlace place{};
  if (!FindCommand(menu, command, &place)) return kNoItem;
  SendMessage(hwnd, WM_INITMENU, menu, 0);
  // The top-level popup that holds the command, by its position in the bar.
  Menu* bar = FindMenu(menu);
  if (bar != nullptr) {
    for (std::size_t i = 0; i < bar->items.size(); ++i) {
      const MenuItem& item = bar->items[i];
      // `place.menu` may lie several levels down, yet the top-level popup alone is announced. For
      // a command directly in the bar no popup matches, and the window gets just WM_INITMENU.
      if ((item.flags & MF_POPUP) && Contains(item.submenu, place.menu)) {
        HMENU popup = item.submenu;
        SendMessage(hwnd, WM_INITMENUPOPUP, popup, MAKELONG(static_cast<WORD>(i), 0));
        // Leaving at once also matters because `item` and `bar` may be stale after the message.
        break;
      }
      bar = FindMenu(menu);
      if (bar == nullptr) break;
    }
  }
  MenuItem* found = FindItem(menu, command, MF_BYCOMMAND);
  return found != nullptr ? (found->flags & kStateBits) : kNoItem;
}

// ---- Popup menus ------------------------------------------------------------------------------

namespace {

// The window of a tracked menu: a click outside it ends the menu; WM_COMMAND chooses a command of
// the menu (the scripted user's way in: the command must be an enabled item of the menu).
LRESULT MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Refers to the global record, which TrackPopupMenu overwrites in place, so the reference stays
  // valid while messages are sent below.
  TrackedMenu& tracked = menuState.tracked;
  // While CreateWindow runs, `tracked.window` is not yet set, and before DestroyWindow it is
  // already cleared; messages of both phases get default handling.
  if (hwnd != tracked.window) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND: {
      // The owner sees the way to the item first and may enable or gray it; the check below then
      // uses the updated state. A grayed or missing command leaves the menu open.
      SelectCommandPath(tracked.owner, tracked.menu, static_cast<UINT>(wParam));
      MenuItem* item = FindItem(tracked.menu, static_cast<UINT>(wParam), MF_BYCOMMAND);
      if (item != nullptr && !(item->flags & (MF_GRAYED | MF_DISABLED))) {
        tracked.chosen = static_cast<UINT>(wParam);
        tracked.ended = true;
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      RECT client;
      GetClientRect(hwnd, &client);
      // The coordinates are signed words: with the capture held, a click 10 pixels left of the
      // client area arrives as 0xFFF6 and must read as -10.
      auto x = static_cast<std::int16_t>(LOWORD(lParam));
      auto y = static_cast<std::int16_t>(HIWORD(lParam));
      // The right and bottom edges are exclusive. A click inside chooses nothing and keeps the
      // menu open.
      if (x < client.left || y < client.top || x >= client.right || y >= client.bottom) tracked.ended = true;
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool RegisterMenuWindowClass() {
  return RegisterGlobalClass("QmxPopupMenu", MenuWindowProc, 0, COLOR_MENU);
}

}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, int, HWND owner, const RECT*) {
  Menu* record = FindMenu(menu);
  // A procedure that tries to open another menu while one is tracked gets FALSE.
  if (record == nullptr || !IsWindow(owner) || menuState.tracked.menu != 0 || !RegisterMenuWindowClass()) return FALSE;
  // Five items with a menu metric of 20 give a height of 102.
  int height = static_cast<int>(record->items.size()) * GetSystemMetrics(SM_CYMENU) + 2;
  HWND window = CreateWindow("QmxPopupMenu", "", WS_POPUP | WS_BORDER, x, y, 120, height, owner, 0, 0, nullptr);
  if (window == 0) return FALSE;
  const HWND previousCapture = GetCapture();
  // Set before the first message to the owner, so that GetTrackedMenu and its companions already
  // answer there.
  menuState.tracked = TrackedMenu{menu, window, owner, 0, false};
  // A Throw from the owner's procedure while the menu is open closes the menu without messages.
  OnThrow unwind([window, previousCapture] {
    // Without clearing the record, the check at the top would refuse later menus.
    menuState.tracked = TrackedMenu{};
    RemoveWindowQuietly(window);
    if (IsWindow(previousCapture)) SetCapture(previousCapture);
  });
  SendMessage(owner, WM_INITMENU, menu, 0);
  SendMessage(owner, WM_INITMENUPOPUP, menu, MAKELONG(0, 0));
  ShowWindow(window, SW_SHOWNA);
  // The capture brings clicks outside the window to MenuWindowProc, which ends the menu on them.
  SetCapture(window);
  // In menu mode the keyboard belongs to the menu: Esc closes it, other keys are dropped.
  RunModalLoop(
      [](const MSG& message) {
        // The range also covers WM_KEYUP and WM_CHAR. Returning true marks the message as
        // consumed, so the owner gets no keys while the menu is open.
        bool key = message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST;
        if (key && message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) menuState.tracked.ended = true;
        return key;
      },
      [] { return menuState.tracked.ended || !IsWindow(menuState.tracked.window) || !IsWindow(menuState.tracked.owner); });
  // Saved before the record is cleared on the next line.
  UINT chosen = menuState.tracked.chosen;
  // Cleared before the window is destroyed and the owner is told, so the owner's handler for the
  // closing WM_MENUSELECT finds no tracked menu and may open a new one.
  menuState.tracked = TrackedMenu{};
  // Released only when the menu still holds it; a procedure run during the loop may have given the
  // capture to another window.
  if (GetCapture() == window) ReleaseCapture();
  if (IsWindow(previousCapture)) SetCapture(previousCapture);
  if (IsWindow(window)) DestroyWindow(window);
  SendMenuClosed(owner);
  if (chosen == 0 || !IsWindow(owner)) return FALSE;
  // Posted and not sent, so the owner handles the command from its queue, after the menu has
  // closed.
  PostMessage(owner, WM_COMMAND, chosen, 0);
  return TRUE;
}

HMENU GetTrackedMenu() { return menuState.tracked.menu; }

HWND GetTrackedMenuWindow() { return menuState.tracked.window; }

HWND GetTrackedMenuOwner() { return menuState.tracked.owner; }

// ---- Accelerators -----------------------------------------------------------------------------

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (entries == nullptr || count < 1) return 0;
  HACCEL table = AllocUserHandle(UserKind::Accel);
  if (table != 0) menuState.accelerators[table] = std::vector<ACCEL>(entries, entries + count);
  return table;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  // The kind is tested first, so another object's handle is never freed here. A second call for
  // the same table fails as well.
  if (GetUserHandleKind(table) != UserKind::Accel || menuState.accelerators.erase(table) == 0) return FALSE;
  FreeUserHandle(table);
  return TRUE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int max) {
  if (GetUserHandleKind(table) != UserKind::Accel) return 0;
  auto found = menuState.accelerators.find(table);
  if (found == menuState.accelerators.end()) return 0;
  const auto& list = found->second;
  // A negative `max` copies nothing. The return value is the full count regardless: a table of 6
  // with `max` 4 copies 4 entries and returns 6.
  if (entries != nullptr) std::copy_n(list.begin(), std::min(list.size(), static_cast<std::size_t>(std::max(max, 0))), entries);
  return static_cast<int>(list.size());
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* message) {
  if (message == nullptr || !IsWindow(hwnd) || GetUserHandleKind(table) != UserKind::Accel) return 0;
  auto found = menuState.accelerators.find(table);
  if (found == menuState.accelerators.end()) return 0;
  UINT kind = message->message;
  bool keyDown = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN;
  bool character = kind == WM_CHAR || kind == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  // GetKeyState reports a key that is down in the sign bit, hence the comparison with 0.
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool control = GetKeyState(VK_CONTROL) < 0;
  bool alt = GetKeyState(VK_MENU) < 0 || (kind == WM_SYSKEYDOWN && (message->lParam & (1L << 29)) != 0);
  const ACCEL* match = nullptr;
  for (const ACCEL& entry : found->second) {
    if (entry.fVirt & FVIRTKEY) {
      // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S, because
      // `shift` is true and FSHIFT is missing. The first matching entry wins, so order in the
      // table matters.
      if (keyDown && entry.key == message->wParam && ((entry.fVirt & FSHIFT) != 0) == shift &&
          ((entry.fVirt & FCONTROL) != 0) == control && ((entry.fVirt & FALT) != 0) == alt) {
        match = &entry;
        break;
      }
    } else if (character && entry.key == message->wParam && ((entry.fVirt & FALT) != 0) == (kind == WM_SYSCHAR)) {
      // Shift and Ctrl are not compared for character entries; the character already reflects
      // them.
      match = &entry;
      break;
    }
  }
  if (match == nullptr) return 0;
  // Copied now, because a procedure called below may destroy the table and leave `match` dangling.
  WORD command = match->cmd;
  HMENU menu = GetMenu(hwnd);
  // An iconic window skips the menu, so its command goes out without a check for grayed items.
  if (menu != 0 && !IsIconic(hwnd)) {
    UINT itemState = PrepareMenuCommand(hwnd, menu, command);
    // The comparison with kNoItem lets commands without a menu item through. For a grayed item the
    // result is still 1, so the key is used up and does not reach the window as ordinary input.
    if (itemState != kNoItem && (itemState & (MF_GRAYED | MF_DISABLED))) return 1;
  }
  // The menu messages may have destroyed the window; the key counts as handled even then.
  if (IsWindow(hwnd)) SendMessage(hwnd, WM_COMMAND, command, MAKELONG(0, 1));
  return 1;
}
