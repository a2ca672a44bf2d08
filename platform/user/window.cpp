// Window classes, windows, the window tree, geometry, texts, window words, subclassing, the
// default window procedure, focus, activation, capture, metrics and system colours; also the
// shared USER handle table and the reset of all USER state.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/kernel/catch.h"
#include "platform/user/atom.h"
#include "platform/user/cursor.h"
#include "platform/user/dialog.h"
#include "platform/user/events.h"
#include "platform/user/menu.h"
#include "platform/user/msgbox.h"
#include "platform/user/queue.h"
#include "platform/user/script.h"
#include "platform/user/user.h"
#include "platform/user/userint.h"

namespace {

// Handles run from 0x0100 to 0xFFEF, which is 65264 values. 0 lies outside the range, so it can
// stand for "no window" or "no handle" everywhere below.
constexpr HANDLE kFirstUserHandle = 0x0100;
constexpr HANDLE kLastUserHandle = 0xFFEF;
// RegisterClass refuses a class that asks for more than this, so a window's `extra` bytes stay at
// 1024 or fewer.
constexpr int kMaxExtraBytes = 1024;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The place in the table is the COLOR_ index: GetSysColor(i) reads entry i. A row added or moved
// out of step with the constants shifts the colours behind it.
constexpr COLORREF kDefaultColors[COLOR_COUNT] = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(0, 128, 128),    // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_INACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
};

// There is one slot for each 16-bit value, so a handle of any value can be looked up by plain
// indexing without a range check.
struct UserHandleTable {
  std::vector<UserKind> kinds = std::vector<UserKind>(0x10000, UserKind::None);
  // The place where the next search for a free slot starts. It moves on even when lower slots
  // become free, so a freed handle is not handed out again at once.
  HANDLE next = kFirstUserHandle;
};

// The window side of USER in one value, so that assigning a fresh WindowState resets it. The
// handles in it refer to records in `windows`; CheckUserState tests that they agree.
struct WindowState {
  // The records are held by pointer because each window keeps a raw pointer to its class. They
  // must stay at their address while windowCount is above 0.
  std::map<std::string, std::unique_ptr<ClassRecord>> classes;  // key: instance + upper-case name
  // A record keeps its address while the map grows, but it dies when its window is freed. A
  // WindowRecord pointer is therefore good only until the next call that can run a window
  // procedure.
  std::unordered_map<HWND, std::unique_ptr<WindowRecord>> windows;
  // Holds the windows without a parent, owned ones included. Children are kept in their parent's
  // own list, in the same order.
  std::vector<HWND> topLevel;  // Z order, top first
  // Entries are added and not removed before the reset, so a number once handed out keeps its
  // meaning.
  std::vector<WNDPROC> procedureValues;  // GWL_WNDPROC values: index + 1
  HWND focus = 0;
  // 0 or a window without a parent: SetActiveWindow climbs to the top-level window first, and
  // RestoreFocusQuietly drops a child.
  HWND active = 0;
  HWND capture = 0;
  // Made on the first GetDesktopWindow. The handle has kind Window but no record, so
  // FindWindowRecord returns null for it, and functions that accept the desktop must compare with
  // this field.
  HWND desktop = 0;
  int screenWidth = kScreenWidth;
  int screenHeight = kScreenHeight;
  COLORREF colors[COLOR_COUNT] = {};
  // Counts the top-level windows placed by CW_USEDEFAULT; CreateWindowEx takes it modulo 8 for the
  // cascade.
  int defaultPlacement = 0;
  // An array member cannot be initialised from another array, so the defaults are copied here;
  // this also brings them back on a reset.
  WindowState() { std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), colors); }
};

UserHandleTable handles;
WindowState state;
ScrollBarPressHandler scrollBarPressHandler = nullptr;  // wiring, not state: the reset keeps it

// The receiving procedure may destroy, move or reparent windows, the sender's own included. After
// a Send, look the record up again by its handle before touching it, and walk a copy of a window
// list rather than the list itself.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(hwnd, message, wParam, lParam);
}

// Works on a copy, so the caller's text stays as it is. `name` must not be null.
std::string UpperName(const char* name) {
  std::string result = name;
  AnsiUpper(result.data());
  return result;
}

// Instance 5 and the name "EDIT" give "5:EDIT". The number ends at the first colon, so two
// different pairs cannot give the same key, even when a class name contains a colon.
std::string ClassKey(HINSTANCE instance, const std::string& upperName) {
  return std::to_string(instance) + ":" + upperName;
}

// The class a window of `instance` finds under `name`: its own, else a global one.
ClassRecord* FindClass(const char* name, HINSTANCE instance) {
  if (name == nullptr) return nullptr;
  // A name that is really a small number is a class atom. Classes of different instances with the
  // same name can share an atom, so the loop goes on after a global match in case the instance's
  // own class comes later.
  if (IS_INTRESOURCE(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    ClassRecord* global = nullptr;
    for (auto& [key, record] : state.classes) {
      if (record->atom != atom) continue;
      if (record->info.hInstance == instance) return record.get();
      if (record->info.style & CS_GLOBALCLASS) global = record.get();
    }
    return global;
  }
  std::string upper = UpperName(name);
  auto own = state.classes.find(ClassKey(instance, upper));
  if (own != state.classes.end()) return own->second.get();
  // At most one class can match here, because RegisterClass lets no other class share a name with
  // a global one. The order of the map therefore does not matter.
  for (auto& [key, record] : state.classes) {
    if (record->name == upper && (record->info.style & CS_GLOBALCLASS)) return record.get();
  }
  return nullptr;
}

// Climbs parent links, not owner links: a control leads to its dialog, but an owned dialog is its
// own top level. 0 for an invalid window.
HWND TopLevelOf(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  while (window != nullptr && window->parent != 0) {
    WindowRecord* parent = FindWindowRecord(window->parent);
    if (parent == nullptr) break;
    window = parent;
  }
  return window != nullptr ? window->handle : 0;
}

// Walks up from `hwnd`, so the cost is the depth of the tree, not its size. It ends at a top-level
// window because handle 0 has no record; SetParent refuses loops, which would keep it running for
// ever.
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd) {
  for (WindowRecord* window = FindWindowRecord(hwnd); window != nullptr;
       window = FindWindowRecord(window->parent)) {
    if (window->handle == ancestor) return true;
  }
  return false;
}

// WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. The whole mask must be compared,
// since one bit alone means a plain border or a dialog frame.
bool HasCaption(const WindowRecord& window) { return (window.style & WS_CAPTION) == WS_CAPTION; }

// The width of the frame on each side.
int FrameEdge(const WindowRecord& window) {
  // The order decides when several bits are set: a thick frame gives 4, else a caption or border
  // 1, else a dialog frame 4. A caption contains the dialog frame bit, so that test has to come
  // last. The one width serves all four sides.
  DWORD style = window.style;
  if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  if (HasCaption(window) || (style & WS_BORDER)) return GetSystemMetrics(SM_CXBORDER);
  if (style & WS_DLGFRAME) return GetSystemMetrics(SM_CXDLGFRAME);
  return 0;
}

// With SM_CYCAPTION at 20 this gives 19 pixels. The layout and the hit test both take the height
// from here, so they agree on where the caption ends.
int CaptionHeight(const WindowRecord& window) { return HasCaption(window) ? GetSystemMetrics(SM_CYCAPTION) - 1 : 0; }

// Counts one row, whatever the menu holds. Children have no menu bar; their menu argument is a
// control id.
int MenuBarHeight(const WindowRecord& window) {
  return (window.parent == 0 && window.menu != 0) ? GetSystemMetrics(SM_CYMENU) : 0;
}

// The frame, caption, menu and scroll bars around the client area.
void GetNonClientInsets(const WindowRecord& window, int* left, int* top, int* right, int* bottom) {
  // With a thick frame, caption, menu and vertical scroll bar the insets are left 4, top 4 + 19 +
  // 18 = 41, right 4 + 17 = 21 and bottom 4. The minimised state is not looked at here;
  // GetClientSize handles it.
  int edge = FrameEdge(window);
  *left = *right = *top = *bottom = edge;
  *top += CaptionHeight(window) + MenuBarHeight(window);
  if (window.style & WS_VSCROLL) *right += GetSystemMetrics(SM_CXVSCROLL);
  if (window.style & WS_HSCROLL) *bottom += GetSystemMetrics(SM_CYHSCROLL);
}

// Screen position of the window's top-left corner.
void GetWindowOrigin(const WindowRecord& window, int* x, int* y) {
  *x = window.x;
  *y = window.y;
  // x and y are kept relative to the parent's client area, so the position is summed up the tree.
  // With a top-level parent at (100, 50) that has a thick frame and caption, its client area
  // starts 4 right and 23 down, and a child at (10, 10) lies at (114, 83) on the screen.
  if (window.parent == 0) return;
  const WindowRecord* parent = FindWindowRecord(window.parent);
  if (parent == nullptr) return;
  int parentX = 0;
  int parentY = 0;
  GetWindowOrigin(*parent, &parentX, &parentY);
  int left, top, right, bottom;
  GetNonClientInsets(*parent, &left, &top, &right, &bottom);
  *x += parentX + left;
  *y += parentY + top;
}

// The result is not clamped to 16 bits. Callers that store it in a POINT or RECT clamp it
// themselves.
void GetClientOrigin(const WindowRecord& window, int* x, int* y) {
  GetWindowOrigin(window, x, y);
  int left, top, right, bottom;
  GetNonClientInsets(window, &left, &top, &right, &bottom);
  *x += left;
  *y += top;
}

// The thick frame's sizing codes: the side, or the corner within `corner` pixels of it.
int FrameHitCode(int x, int y, int left, int top, int right, int bottom, int edge, int corner) {
  // The point must already be known to lie in the frame, which is why the centre has no code. The
  // corner zones are longer than the frame is wide: with edge 4 and corner 20, the point (10, 2)
  // of a window at (0, 0) is HTTOPLEFT, while (30, 2) is HTTOP.
  bool nearLeft = x < left + corner;
  bool nearRight = x >= right - corner;
  bool nearTop = y < top + corner;
  bool nearBottom = y >= bottom - corner;
  if (y < top + edge || y >= bottom - edge) {
    bool upper = y < top + edge;
    if (nearLeft) return upper ? HTTOPLEFT : HTBOTTOMLEFT;
    if (nearRight) return upper ? HTTOPRIGHT : HTBOTTOMRIGHT;
    return upper ? HTTOP : HTBOTTOM;
  }
  // Not in the top or bottom strip, so the point is in the left or right one, and one test tells
  // which.
  bool leftSide = x < left + edge;
  if (nearTop) return leftSide ? HTTOPLEFT : HTTOPRIGHT;
  if (nearBottom) return leftSide ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
  return leftSide ? HTLEFT : HTRIGHT;
}

// DefWindowProc's WM_NCHITTEST: the part of the window under the screen point.
int DefaultHitTest(const WindowRecord& window, int x, int y) {
  int left, top;
  GetWindowOrigin(window, &left, &top);
  int right = left + window.width;
  int bottom = top + window.height;
  // The right and bottom edges do not belong to the window: a width of 200 at x = 0 covers 0 to
  // 199. The parts below are tested from the outside in, each relying on the earlier ones having
  // ruled the outer parts out.
  if (x < left || y < top || x >= right || y >= bottom) return HTNOWHERE;
  // A minimised window has no client area, so its whole rectangle acts as the caption.
  if (window.style & WS_MINIMIZE) return HTCAPTION;
  int edge = FrameEdge(window);
  int innerLeft = left + edge;
  int innerTop = top + edge;
  int innerRight = right - edge;
  int innerBottom = bottom - edge;
  if (x < innerLeft || y < innerTop || x >= innerRight || y >= innerBottom) {
    if (!(window.style & WS_THICKFRAME)) return HTBORDER;
    return FrameHitCode(x, y, left, top, right, bottom, edge, GetSystemMetrics(SM_CYCAPTION));
  }
  int caption = CaptionHeight(window);
  if (y < innerTop + caption) {
    // The system menu box is as wide as the caption is high, 19 pixels.
    if ((window.style & WS_SYSMENU) && x < innerLeft + caption) return HTSYSMENU;
    // The boxes are laid out from the right, and `boxes` moves left past each one present. With
    // innerRight 196 and boxes of 18, the maximise box takes 178 to 195 and the minimise box 160
    // to 177; without a maximise box, the minimise box takes 178 to 195.
    int boxes = innerRight;
    int box = GetSystemMetrics(SM_CXSIZE);
    if (window.style & WS_MAXIMIZEBOX) {
      if (x >= boxes - box) return HTZOOM;
      boxes -= box;
    }
    if ((window.style & WS_MINIMIZEBOX) && x >= boxes - box) return HTREDUCE;
    return HTCAPTION;
  }
  if (y < innerTop + caption + MenuBarHeight(window)) return HTMENU;
  // These edges must match GetNonClientInsets, or clicks beside the client area would be reported
  // as inside it.
  int clientRight = innerRight - ((window.style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  int clientBottom = innerBottom - ((window.style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  bool besideClient = x >= clientRight;
  bool belowClient = y >= clientBottom;
  // The corner where both scroll bars meet belongs to neither of them.
  if (besideClient && belowClient) return HTSIZE;
  if (besideClient) return HTVSCROLL;
  if (belowClient) return HTHSCROLL;
  return HTCLIENT;
}

// The client origin in the parent's client area (or on the screen): WM_MOVE's lParam.
LPARAM ClientPositionParam(const WindowRecord& window) {
  // Packs both coordinates into one value, so Reposition can find a move with a single comparison.
  // Negative positions survive as 16-bit values: x = -8 with a frame of 4 gives -4, stored as
  // 0xFFFC.
  int left, top, right, bottom;
  GetNonClientInsets(window, &left, &top, &right, &bottom);
  return MAKELONG(static_cast<WORD>(ClampShort(window.x + left)), static_cast<WORD>(ClampShort(window.y + top)));
}

// Returns the live list, not a copy. Adding or removing windows changes it under the caller, so it
// must not be walked while messages are sent.
std::vector<HWND>& SiblingsOf(const WindowRecord& window) {
  if (window.parent != 0) {
    WindowRecord* parent = FindWindowRecord(window.parent);
    if (parent != nullptr) return parent->children;
  }
  return state.topLevel;
}

// Finds the list through window.parent, so it must run before the parent field is changed or the
// parent's record is freed. A window missing from the list is no error.
void Unlink(const WindowRecord& window) {
  std::vector<HWND>& siblings = SiblingsOf(window);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), window.handle), siblings.end());
}

void InvalidateTree(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return;
  InvalidateRect(hwnd, nullptr, TRUE);
  // Hidden children are skipped, with what lies below them; ShowWindow invalidates a child's tree
  // when it becomes visible.
  std::vector<HWND> children = window->children;
  for (HWND child : children) {
    WindowRecord* record = FindWindowRecord(child);
    if (record != nullptr && (record->style & WS_VISIBLE)) InvalidateTree(child);
  }
}

// The next top-level window to activate when `leaving` goes: its owner, else the topmost visible
// enabled one.
HWND NextActiveWindow(HWND leaving) {
  // A closing dialog hands the activation back to its owner rather than to whatever lies on top.
  // An owner that is hidden, disabled or being destroyed is passed over.
  WindowRecord* window = FindWindowRecord(leaving);
  if (window != nullptr && window->owner != 0) {
    WindowRecord* owner = FindWindowRecord(window->owner);
    if (owner != nullptr && !owner->destroying && (owner->style & WS_VISIBLE) && !(owner->style & WS_DISABLED))
      return owner->handle;
  }
  // The list runs from the top down, so the first window that fits is the topmost. If none fits,
  // the result is 0, and SetActiveWindow then treats the whole application as inactive.
  for (HWND candidate : state.topLevel) {
    WindowRecord* record = FindWindowRecord(candidate);
    if (candidate != leaving && record != nullptr && !record->destroying && (record->style & WS_VISIBLE) &&
        !(record->style & WS_DISABLED))
      return candidate;
  }
  return 0;
}

// Takes the focus, activation and capture away from `hwnd` and its descendants.
void LeaveWindow(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return;
  // Activation goes first because SetActiveWindow already takes the focus out of the old window
  // and may give it to the new one. The focus test below then acts only if the focus is still
  // inside.
  if (window->parent == 0 && state.active == hwnd) SetActiveWindow(NextActiveWindow(hwnd));
  if (state.focus != 0 && IsSelfOrDescendant(hwnd, state.focus)) {
    // The messages of the activation may have destroyed the window, so its record is looked up
    // again. A child passes the focus to its parent, a top-level window to nobody.
    window = FindWindowRecord(hwnd);
    HWND next = 0;
    if (window != nullptr && window->parent != 0) {
      WindowRecord* parent = FindWindowRecord(window->parent);
      if (parent != nullptr && !parent->destroying) next = parent->handle;
    }
    SetFocus(next);
  }
  if (state.capture != 0 && IsSelfOrDescendant(hwnd, state.capture)) state.capture = 0;
}

// Low byte first: the bytes 34 12 read as 0x1234. The caller must have checked the range with
// ExtraFits.
WORD ReadWord(const std::vector<BYTE>& bytes, std::size_t at) {
  return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
}

// The negative test must come before the cast, which would turn -1 into a huge number. With 4
// extra bytes a word fits at index 2 (2 + 2 = 4) but not at 3.
bool ExtraFits(const WindowRecord* window, int index, std::size_t size) {
  return window != nullptr && index >= 0 && static_cast<std::size_t>(index) + size <= window->extra.size();
}

// Keeps positions in the signed 16-bit range and sizes in 0 to 32767: a width of 40000 becomes
// 32767, one of -5 becomes 0. It sends no message; Reposition does that.
void SetGeometry(WindowRecord& window, int x, int y, int width, int height) {
  window.x = ClampShort(x);
  window.y = ClampShort(y);
  window.width = std::clamp(width, 0, 32767);
  window.height = std::clamp(height, 0, 32767);
}

// Moves and sizes, then sends WM_MOVE and WM_SIZE as needed. `sizeKind` is WM_SIZE's wParam.
void Reposition(HWND hwnd, int x, int y, int width, int height, WPARAM sizeKind, bool repaint) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return;
  // The old client size and position must be read before SetGeometry, since they are worked out
  // from the fields it overwrites.
  int oldWidth, oldHeight;
  GetClientSize(*window, &oldWidth, &oldHeight);
  LPARAM oldPosition = ClientPositionParam(*window);
  bool wasVisible = IsWindowVisible(hwnd);
  SetGeometry(*window, x, y, width, height);
  LPARAM newPosition = ClientPositionParam(*window);
  int newWidth, newHeight;
  GetClientSize(*window, &newWidth, &newHeight);
  // All values for the messages are ready by now, so nothing below touches the record again, and a
  // WM_MOVE handler that destroys the window does no harm here.
  if (repaint && wasVisible) InvalidateTree(hwnd);
  if (newPosition != oldPosition) Send(hwnd, WM_MOVE, 0, newPosition);
  // For a plain move or resize, WM_SIZE goes out only when the client area changed. Another
  // sizeKind is sent even at the same size, because the state itself is news to the window.
  if (newWidth != oldWidth || newHeight != oldHeight || sizeKind != SIZE_RESTORED)
    Send(hwnd, WM_SIZE, sizeKind,
         MAKELONG(static_cast<WORD>(newWidth), static_cast<WORD>(newHeight)));
}

void Reorder(WindowRecord& window, HWND insertAfter) {
  std::vector<HWND>& siblings = SiblingsOf(window);
  // The window leaves the list before the new place is searched, so the position found counts
  // without it: B placed after C in A, B, C gives A, C, B.
  siblings.erase(std::remove(siblings.begin(), siblings.end(), window.handle), siblings.end());
  // There is no separate topmost layer: the two topmost values just move the window to the front
  // once.
  if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    siblings.insert(siblings.begin(), window.handle);
  } else if (insertAfter == HWND_BOTTOM) {
    siblings.push_back(window.handle);
  } else {
    auto after = std::find(siblings.begin(), siblings.end(), insertAfter);
    // An `insertAfter` that is not a sibling puts the window at the bottom.
    siblings.insert(after == siblings.end() ? siblings.end() : after + 1, window.handle);
  }
}

}  // namespace

// ---- Handle table -----------------------------------------------------------------------------

HANDLE AllocUserHandle(UserKind kind) {
  // Tries each of the 65264 values at most once, starting where the last search stopped. 0 means
  // the table is full, which callers must check.
  for (int tries = 0; tries <= kLastUserHandle - kFirstUserHandle; ++tries) {
    HANDLE candidate = handles.next;
    handles.next = candidate >= kLastUserHandle ? kFirstUserHandle : static_cast<HANDLE>(candidate + 1);
    if (handles.kinds[candidate] == UserKind::None) {
      handles.kinds[candidate] = kind;
      return candidate;
    }
  }
  return 0;
}

// Marks the value as free and touches nothing else. The owner must drop its own record first, as
// FreeWindowRecord does, or the record would lie under a handle that can be given out again.
void FreeUserHandle(HANDLE handle) { handles.kinds[handle] = UserKind::None; }

UserKind GetUserHandleKind(HANDLE handle) { return handles.kinds[handle]; }

void ResetUserHandles() { handles = UserHandleTable{}; }

// Stops at the limit instead of wrapping: 40000 becomes 32767, not -25536.
std::int16_t ClampShort(int value) { return static_cast<std::int16_t>(std::clamp(value, -32768, 32767)); }

// Null for 0, for handles of other kinds such as menus, and for the desktop, whose handle has no
// record.
WindowRecord* FindWindowRecord(HWND hwnd) {
  if (hwnd == 0 || GetUserHandleKind(hwnd) != UserKind::Window) return nullptr;
  auto found = state.windows.find(hwnd);
  return found == state.windows.end() ? nullptr : found->second.get();
}

// The live list: it changes when windows are made, destroyed, reordered or activated, so copy it
// before doing any of that in a loop.
const std::vector<HWND>& GetTopLevelWindows() { return state.topLevel; }

void GetClientSize(const WindowRecord& window, int* width, int* height) {
  if (window.style & WS_MINIMIZE) {
    *width = *height = 0;
    return;
  }
  // The insets can be larger than the window, so the result stops at 0. A window of 200 by 100
  // with a thick frame and caption has a client area of 192 by 73.
  int left, top, right, bottom;
  GetNonClientInsets(window, &left, &top, &right, &bottom);
  *width = std::max(0, window.width - left - right);
  *height = std::max(0, window.height - top - bottom);
}

// For changes that alter the insets but not the rectangle. The caller measures with GetClientSize,
// makes its change and then calls this: adding a menu bar takes 18 pixels off the height, for
// example, and sends one WM_SIZE.
void SendSizeIfChanged(HWND hwnd, int oldWidth, int oldHeight) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return;
  int width, height;
  GetClientSize(*window, &width, &height);
  if (width != oldWidth || height != oldHeight)
    Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
}

// ---- Classes ----------------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
      IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->lpszClassName[0] == '\0')
    return 0;
  if (windowClass->cbWndExtra < 0 || windowClass->cbWndExtra > kMaxExtraBytes || windowClass->cbClsExtra < 0 ||
      windowClass->cbClsExtra > kMaxExtraBytes)
    return 0;
  std::string upper = UpperName(windowClass->lpszClassName);
  std::string key = ClassKey(windowClass->hInstance, upper);
  // Different instances may each have a class of the same name, but one instance may not have it
  // twice. A global name must be unique in both directions, which the loop below tests, so that
  // FindClass has one answer.
  if (state.classes.count(key) != 0) return 0;
  for (auto& [otherKey, record] : state.classes) {
    if (record->name == upper && ((record->info.style & CS_GLOBALCLASS) || (windowClass->style & CS_GLOBALCLASS)))
      return 0;
  }
  auto record = std::make_unique<ClassRecord>();
  record->info = *windowClass;
  record->name = upper;
  record->info.lpszClassName = nullptr;  // the caller's text need not outlive the call
  record->info.lpszMenuName = nullptr;
  // Each class holds one reference to its atom, given back by UnregisterClass. The record is
  // stored only after this succeeded, so a failure leaves nothing behind.
  record->atom = GlobalAddAtom(windowClass->lpszClassName);
  if (record->atom == 0) return 0;
  record->windowCount = 0;
  ATOM atom = record->atom;
  state.classes[key] = std::move(record);
  return atom;
}

BOOL UnregisterClass(const char* className, HINSTANCE instance) {
  ClassRecord* record = FindClass(className, instance);
  // FindClass can return another instance's global class, hence the instance test. A class with
  // windows must stay, as they hold pointers to its record.
  if (record == nullptr || record->info.hInstance != instance || record->windowCount > 0) return FALSE;
  GlobalDeleteAtom(record->atom);
  // The key is built from the stored name, because `className` may be an atom or in another case.
  state.classes.erase(ClassKey(instance, record->name));
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* result) {
  ClassRecord* record = FindClass(className, instance);
  if (record == nullptr || result == nullptr) return FALSE;
  *result = record->info;
  // This points into the class record, so it is good only until the class is unregistered. The
  // name comes back in upper case, and the menu name is null since RegisterClass does not keep it.
  result->lpszClassName = record->name.c_str();
  return TRUE;
}

int GetClassName(HWND hwnd, char* buffer, int max) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || buffer == nullptr || max <= 0) return 0;
  // Cuts the name to max - 1 characters and a closing zero; the result counts the characters
  // without the zero.
  lstrcpyn(buffer, window->windowClass->name.c_str(), max);
  return lstrlen(buffer);
}

// ---- Creating and destroying ------------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* createParams) {
  ClassRecord* windowClass = FindClass(className, instance);
  if (windowClass == nullptr) return 0;
  bool child = (style & WS_CHILD) != 0;
  // For a child, `parent` must be a live window and `menuOrId` is its control id. For others,
  // `parent` is an optional owner and `menuOrId` a menu. All of this is checked before a handle is
  // taken, so these failures need no clean-up.
  if (child && FindWindowRecord(parent) == nullptr) return 0;
  if (!child && parent != 0 && FindWindowRecord(parent) == nullptr) return 0;
  if (!child && menuOrId != 0 && !IsMenu(menuOrId)) return 0;
  HWND hwnd = AllocUserHandle(UserKind::Window);
  if (hwnd == 0) return 0;

  // x alone decides, and the given y is then ignored. Top-level windows cascade through 0, 24, 48
  // up to 168, and the ninth starts at 0 again.
  if (x == CW_USEDEFAULT) {
    if (child) {
      x = y = 0;
    } else {
      x = y = 24 * (state.defaultPlacement++ % 8);
    }
  }
  // The width alone decides here too. Three quarters of a 1024 by 768 screen give 768 by 576.
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : state.screenWidth * 3 / 4;
    height = child ? 0 : state.screenHeight * 3 / 4;
  }

  auto record = std::make_unique<WindowRecord>();
  WindowRecord& window = *record;
  window.handle = hwnd;
  window.windowClass = windowClass;
  window.procedure = windowClass->info.lpfnWndProc;
  // The window starts hidden and in its normal state; ShowWindow at the end applies these bits, so
  // that it sees a real change and sends the messages for it. The CREATESTRUCT still carries the
  // full style.
  window.style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  window.exStyle = exStyle;
  window.parent = child ? parent : 0;
  // An owner is a top-level window: a dialog made with a control as its parent is owned by the
  // window that control sits in.
  window.owner = child ? 0 : TopLevelOf(parent);
  SetGeometry(window, x, y, width, height);
  // Gives a later restore a valid rectangle even if the window has not yet been minimised or
  // maximised.
  window.restoreX = window.x;
  window.restoreY = window.y;
  window.restoreWidth = window.width;
  window.restoreHeight = window.height;
  window.menu = child ? 0 : menuOrId;
  window.id = child ? menuOrId : 0;
  window.instance = instance;
  window.extra.assign(static_cast<std::size_t>(windowClass->info.cbWndExtra), 0);
  window.hasUpdate = false;
  window.eraseUpdate = false;
  window.update = RECT{0, 0, 0, 0};
  window.destroying = false;
  // The map takes over the record, but the object does not move, so the reference `window` stays
  // good until the first message.
  state.windows[hwnd] = std::move(record);
  ++windowClass->windowCount;
  // A new child goes to the bottom of its siblings, a new top-level window to the top.
  if (child) {
    FindWindowRecord(parent)->children.push_back(hwnd);
  } else {
    state.topLevel.insert(state.topLevel.begin(), hwnd);
  }

  // A Throw from one of the creation messages takes the half-made window away again.
  OnThrow undo([hwnd] { RemoveWindowQuietly(hwnd); });

  int clientWidth, clientHeight;
  GetClientSize(window, &clientWidth, &clientHeight);
  // Lives on the stack, so a window procedure must not keep the pointer from lParam. Position and
  // size have CW_USEDEFAULT already replaced but are not clamped.
  CREATESTRUCT create{};
  create.lpCreateParams = createParams;
  create.hInstance = instance;
  create.hMenu = menuOrId;
  create.hwndParent = parent;
  create.cy = height;
  create.cx = width;
  create.y = y;
  create.x = x;
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  LPARAM createParam = reinterpret_cast<LPARAM>(&create);

  // DefWindowProc copies the window text during WM_NCCREATE; 0 as the answer refuses the window.
  // The procedure may also have destroyed the window itself, hence the IsWindow tests after each
  // message.
  if (Send(hwnd, WM_NCCREATE, 0, createParam) == 0) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return 0;
  }
  if (!IsWindow(hwnd)) return 0;
  if (Send(hwnd, WM_CREATE, 0, createParam) == -1) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return 0;
  }
  WindowRecord* created = FindWindowRecord(hwnd);
  if (created == nullptr) return 0;
  // Measured again, because the WM_CREATE handler may have resized the window or changed its menu.
  GetClientSize(*created, &clientWidth, &clientHeight);
  Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(static_cast<WORD>(clientWidth), static_cast<WORD>(clientHeight)));
  created = FindWindowRecord(hwnd);
  if (created == nullptr) return 0;
  Send(hwnd, WM_MOVE, 0, ClientPositionParam(*created));
  if (child && !(exStyle & WS_EX_NOPARENTNOTIFY) && IsWindow(parent))
    Send(parent, WM_PARENTNOTIFY, WM_CREATE, MAKELONG(hwnd, menuOrId));
  if (!IsWindow(hwnd)) return 0;
  // If both bits are set, maximised wins.
  if (style & WS_MAXIMIZE) {
    ShowWindow(hwnd, (style & WS_VISIBLE) ? SW_SHOWMAXIMIZED : SW_MAXIMIZE);
  } else if (style & WS_MINIMIZE) {
    ShowWindow(hwnd, (style & WS_VISIBLE) ? SW_SHOWMINIMIZED : SW_MINIMIZE);
  } else if (style & WS_VISIBLE) {
    ShowWindow(hwnd, SW_SHOW);
  }
  // The messages sent by ShowWindow can destroy the window too, so the handle is returned only if
  // it still lives.
  return IsWindow(hwnd) ? hwnd : 0;
}

HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menuOrId, HINSTANCE instance, void* createParams) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menuOrId, instance,
                        createParams);
}

// The last step of a destruction: the window's timers, posted messages and menu bar go, it leaves
// the tree and its class, and the handle is freed.
static void FreeWindowRecord(WindowRecord* window) {
  // Kept apart because `window` is gone after the erase. The other parts of USER let go of the
  // handle first, and the handle is freed last, so it cannot be given out while something still
  // refers to it.
  HWND hwnd = window->handle;
  ForgetWindowQueueState(hwnd);
  ClipboardWindowGone(hwnd);
  ForgetScrollBars(hwnd);
  ForgetCaretOfWindow(hwnd);
  // The menu bar belongs to the window and dies with it, unless the program has destroyed the menu
  // already. For a child nothing is destroyed, as its number is an id.
  if (window->parent == 0 && window->menu != 0 && IsMenu(window->menu)) DestroyMenu(window->menu);
  Unlink(*window);
  --window->windowClass->windowCount;
  state.windows.erase(hwnd);
  FreeUserHandle(hwnd);
}

// Removes the window, the windows it owns and its children without a message: the end of a
// destruction that a Throw cut short. Focus, activation and capture leave them silently.
void RemoveWindowQuietly(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return;
  window->destroying = true;
  // Collected first, because each removal takes a window out of state.topLevel and would upset a
  // loop over it. The copy of the children below has the same reason.
  std::vector<HWND> owned;
  for (HWND top : state.topLevel) {
    WindowRecord* record = FindWindowRecord(top);
    if (record != nullptr && record->owner == hwnd) owned.push_back(top);
  }
  for (HWND other : owned) RemoveWindowQuietly(other);
  std::vector<HWND> children = window->children;
  for (HWND child : children) RemoveWindowQuietly(child);
  if (state.focus != 0 && IsSelfOrDescendant(hwnd, state.focus)) state.focus = 0;
  if (state.active == hwnd) state.active = 0;
  if (state.capture != 0 && IsSelfOrDescendant(hwnd, state.capture)) state.capture = 0;
  FreeWindowRecord(window);
}

BOOL DestroyWindow(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  // The flag makes a second call from inside the destruction return FALSE, for example from a
  // WM_DESTROY handler.
  if (window == nullptr || window->destroying) return FALSE;
  window->destroying = true;
  // A Throw from one of the messages below finishes the destruction without further messages:
  // the window never stays half destroyed (alive, but refusing DestroyWindow) and its class can
  // be unregistered.
  OnThrow finish([hwnd] { RemoveWindowQuietly(hwnd); });
  if (window->parent != 0 && !(window->exStyle & WS_EX_NOPARENTNOTIFY)) {
    WindowRecord* parent = FindWindowRecord(window->parent);
    // A parent that is being destroyed itself is not told about each of its children.
    if (parent != nullptr && !parent->destroying)
      Send(window->parent, WM_PARENTNOTIFY, WM_DESTROY, MAKELONG(hwnd, window->id));
  }
  window = FindWindowRecord(hwnd);
  if (window == nullptr) return TRUE;
  // Hidden without WM_SHOWWINDOW, and before LeaveWindow, so that handlers run by the change of
  // activation already see the window as not visible.
  window->style &= ~WS_VISIBLE;
  LeaveWindow(hwnd);
  ClipboardWindowDestroying(hwnd);
  window = FindWindowRecord(hwnd);
  if (window == nullptr) return TRUE;
  // The window hears WM_DESTROY while its children still exist and can be asked for their
  // contents. Then the owned windows go, then the children, and WM_NCDESTROY comes last.
  Send(hwnd, WM_DESTROY, 0, 0);

  std::vector<HWND> owned;
  for (HWND top : state.topLevel) {
    WindowRecord* record = FindWindowRecord(top);
    if (record != nullptr && record->owner == hwnd) owned.push_back(top);
  }
  for (HWND other : owned) DestroyWindow(other);
  window = FindWindowRecord(hwnd);
  if (window != nullptr) {
    std::vector<HWND> children = window->children;
    for (HWND child : children) DestroyWindow(child);
  }
  Send(hwnd, WM_NCDESTROY, 0, 0);

  window = FindWindowRecord(hwnd);
  if (window == nullptr) return TRUE;
  // The procedures may have given the focus or capture back to the window meanwhile.
  if (state.focus == hwnd) state.focus = 0;
  if (state.active == hwnd) state.active = 0;
  if (state.capture == hwnd) state.capture = 0;
  FreeWindowRecord(window);
  return TRUE;
}

// Puts both back without a message. Handles that no longer name a window become 0, so old values
// can be passed in.
void RestoreFocusQuietly(HWND active, HWND focus) {
  WindowRecord* top = FindWindowRecord(active);
  state.active = (top != nullptr && top->parent == 0) ? active : 0;
  state.focus = FindWindowRecord(focus) != nullptr ? focus : 0;
}

// Unlike EnableWindow it sends no WM_ENABLE and leaves the focus alone, even when the focus is
// inside the window being disabled.
void SetWindowEnabledQuietly(HWND hwnd, bool enable) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return;
  window->style = enable ? (window->style & ~WS_DISABLED) : (window->style | WS_DISABLED);
}

HWND FindWindow(const char* className, const char* windowName) {
  ClassRecord* windowClass = nullptr;
  if (className != nullptr) {
    for (auto& [key, record] : state.classes) {
      bool match = IS_INTRESOURCE(className)
                       ? record->atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(className))
                       : lstrcmpi(record->name.c_str(), className) == 0;
      // Several instances may have a class of this name. It does not matter which record is kept,
      // because the windows below are compared by class name, not by record.
      if (match) windowClass = record.get();
    }
    if (windowClass == nullptr) return 0;
  }
  for (HWND top : state.topLevel) {
    WindowRecord* window = FindWindowRecord(top);
    if (window == nullptr || window->destroying) continue;
    if (className != nullptr && lstrcmpi(window->windowClass->name.c_str(), windowClass->name.c_str()) != 0) continue;
    // The title must match exactly, case included, while the class name ignores case. A null title
    // fits any window.
    if (windowName != nullptr && window->text != windowName) continue;
    return top;
  }
  return 0;
}

namespace {

// The deepest visible window under the screen point among `windows` (Z order, top first).
HWND FindWindowAt(const std::vector<HWND>& windows, int x, int y) {
  // The first window hit from the top decides, and its siblings below are not tried. Children are
  // looked at only when the point is inside the parent, so the part of a child outside its parent
  // is not found.
  for (HWND hwnd : windows) {
    WindowRecord* window = FindWindowRecord(hwnd);
    if (window == nullptr || !(window->style & WS_VISIBLE)) continue;
    int left, top;
    GetWindowOrigin(*window, &left, &top);
    if (x < left || y < top || x >= left + window->width || y >= top + window->height) continue;
    // A disabled window hides its children from the search and is returned itself; the caller has
    // to deal with a disabled result.
    if (!(window->style & WS_DISABLED)) {
      HWND child = FindWindowAt(window->children, x, y);
      if (child != 0) return child;
    }
    return hwnd;
  }
  return 0;
}

}  // namespace

HWND WindowFromPoint(POINT point) { return FindWindowAt(state.topLevel, point.x, point.y); }

HWND WindowBelowAt(HWND hwnd, POINT point) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return 0;
  WindowRecord* parent = window->parent != 0 ? FindWindowRecord(window->parent) : nullptr;
  const std::vector<HWND>& siblings = parent != nullptr ? parent->children : state.topLevel;
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  if (at == siblings.end()) return window->parent;
  // Only the siblings lower in the Z order are searched. If none is hit, the answer is the parent,
  // which is 0 for a top-level window.
  std::vector<HWND> below(at + 1, siblings.end());
  HWND found = FindWindowAt(below, point.x, point.y);
  return found != 0 ? found : window->parent;
}

// Returns a text for the first broken rule, or null when they all hold. Call it between
// operations: while a window is being destroyed or a modal loop runs, the rules do not hold.
const char* CheckUserState() {
  for (auto& [hwnd, window] : state.windows) {
    if (GetUserHandleKind(hwnd) != UserKind::Window) return "a window record under a handle of another kind";
    if (window->destroying) return "a window left half destroyed";
    const std::vector<HWND>& siblings = SiblingsOf(*window);
    // Exactly 1, so a window listed twice is caught as well as a missing one.
    if (std::count(siblings.begin(), siblings.end(), hwnd) != 1) return "a window missing from its Z order";
    if (window->parent != 0 && FindWindowRecord(window->parent) == nullptr) return "a child of a dead parent";
    if (window->owner != 0 && FindWindowRecord(window->owner) == nullptr) return "a window owned by a dead owner";
  }
  for (auto& [key, record] : state.classes) {
    int count = 0;
    for (auto& [hwnd, window] : state.windows) count += window->windowClass == record.get();
    if (count != record->windowCount) return "a class whose window count is wrong";
    if (GetAtomReferenceCount(record->atom) == 0) return "a class without its atom";
  }
  if (state.focus != 0 && FindWindowRecord(state.focus) == nullptr) return "the focus on a dead window";
  if (state.active != 0 && FindWindowRecord(state.active) == nullptr) return "the active window is dead";
  if (state.capture != 0 && FindWindowRecord(state.capture) == nullptr) return "the capture on a dead window";
  if (CountPaintSessions() != 0) return "a paint session left open";
  if (GetModalDepth() != 0 || GetDialogModalDepth() != 0) return "a modal loop left running";
  return nullptr;
}

BOOL IsWindow(HWND hwnd) {
  return (FindWindowRecord(hwnd) != nullptr || (hwnd != 0 && hwnd == state.desktop)) ? TRUE : FALSE;
}

// ---- The window tree --------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return 0;
  // For a top-level window the answer is its owner, so a result other than 0 does not prove that
  // the window is a child.
  return window->parent != 0 ? window->parent : window->owner;
}

HWND SetParent(HWND child, HWND newParent) {
  WindowRecord* window = FindWindowRecord(child);
  WindowRecord* parent = FindWindowRecord(newParent);
  // Only a child can be moved. The new parent may not be the child or lie below it, since the
  // parent links would then form a loop and each climb up the tree would run for ever.
  if (window == nullptr || window->parent == 0 || parent == nullptr || IsSelfOrDescendant(child, newParent))
    return 0;
  HWND old = window->parent;
  // Must come before the new parent is stored, as Unlink finds the old list through it. The child
  // lands at the bottom of its new siblings, and its x and y now count from the new parent's
  // client area.
  Unlink(*window);
  window->parent = newParent;
  parent->children.push_back(child);
  return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return 0;
  if (relation == GW_CHILD) return window->children.empty() ? 0 : window->children.front();
  if (relation == GW_OWNER) return window->owner;
  const std::vector<HWND>& siblings = SiblingsOf(*window);
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST: return siblings.empty() ? 0 : siblings.front();
    case GW_HWNDLAST: return siblings.empty() ? 0 : siblings.back();
    case GW_HWNDNEXT: return (at == siblings.end() || at + 1 == siblings.end()) ? 0 : *(at + 1);
    case GW_HWNDPREV: return (at == siblings.begin() || at == siblings.end()) ? 0 : *(at - 1);
    default: return 0;
  }
}

namespace {

void CollectDescendants(const WindowRecord& window, std::vector<HWND>* result) {
  // Each child is followed by its own descendants before the next sibling comes, so a parent
  // stands before its children in the result.
  for (HWND child : window.children) {
    result->push_back(child);
    if (const WindowRecord* record = FindWindowRecord(child)) CollectDescendants(*record, result);
  }
}

// Takes the list by value, because the procedure may create, destroy or reorder windows. Windows
// that died meanwhile are skipped and new ones are not visited.
BOOL EnumerateWindows(std::vector<HWND> windows, WNDENUMPROC procedure, LPARAM lParam) {
  if (procedure == nullptr) return FALSE;
  for (HWND hwnd : windows) {
    WindowRecord* window = FindWindowRecord(hwnd);
    if (window == nullptr || window->destroying) continue;
    if (!procedure(hwnd, lParam)) return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL EnumWindows(WNDENUMPROC procedure, LPARAM lParam) {
  return EnumerateWindows(state.topLevel, procedure, lParam);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM lParam) {
  WindowRecord* window = FindWindowRecord(parent);
  if (window == nullptr) return FALSE;
  std::vector<HWND> descendants;
  CollectDescendants(*window, &descendants);
  return EnumerateWindows(descendants, procedure, lParam);
}

BOOL IsChild(HWND parent, HWND child) {
  return (parent != child && FindWindowRecord(parent) != nullptr && IsSelfOrDescendant(parent, child)) ? TRUE
                                                                                                          : FALSE;
}

HWND GetDesktopWindow() {
  // Stays 0 when the handle table is full, and the next call tries again.
  if (state.desktop == 0) state.desktop = AllocUserHandle(UserKind::Window);
  return state.desktop;
}

HWND GetDlgItem(HWND parent, int id) {
  WindowRecord* window = FindWindowRecord(parent);
  if (window == nullptr) return 0;
  for (HWND child : window->children) {
    WindowRecord* record = FindWindowRecord(child);
    // Only direct children count, and with equal ids the topmost wins. The id is compared by its
    // low 16 bits, so 0x10005 finds 5.
    if (record != nullptr && record->id == static_cast<WORD>(id)) return child;
  }
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  return window != nullptr ? window->id : 0;
}

// ---- Showing, enabling, geometry --------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int command) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return FALSE;
  BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
  if (command == SW_HIDE) {
    if (wasVisible) {
      // The message goes out while the window still counts as visible; the style bit follows, and
      // LeaveWindow then passes on activation, focus and capture.
      Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
      window = FindWindowRecord(hwnd);
      if (window == nullptr) return wasVisible;
      window->style &= ~WS_VISIBLE;
      LeaveWindow(hwnd);
    }
    return wasVisible;
  }
  bool minimise = command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE;
  bool maximise = command == SW_SHOWMAXIMIZED;
  bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL;
  bool activate = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED ||
                  command == SW_RESTORE || command == SW_SHOWMINIMIZED;
  if (!wasVisible) {
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    window = FindWindowRecord(hwnd);
    if (window == nullptr) return wasVisible;
    window->style |= WS_VISIBLE;
  }
  // Saved only from the normal state. A window that is maximised and then minimised thus keeps its
  // normal rectangle, instead of the full screen size, for a later restore.
  if ((minimise || maximise) && !(window->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    window->restoreX = window->x;
    window->restoreY = window->y;
    window->restoreWidth = window->width;
    window->restoreHeight = window->height;
  }
  if (minimise && !(window->style & WS_MINIMIZE)) {
    // The rectangle stays as it is; the style bit alone makes the client size 0 by 0, which
    // WM_SIZE reports.
    window->style = (window->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    Send(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  } else if (maximise && !(window->style & WS_MAXIMIZE)) {
    window->style = (window->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    // A maximised top-level window takes the screen, a child the client area of its parent. Both
    // lie at (0, 0), since positions are relative to the parent.
    int width = state.screenWidth;
    int height = state.screenHeight;
    if (window->parent != 0) {
      RECT client;
      GetClientRect(window->parent, &client);
      width = client.right;
      height = client.bottom;
    }
    Reposition(hwnd, 0, 0, width, height, SIZE_MAXIMIZED, true);
  } else if (restore && (window->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    // The bits go first, so Reposition already measures its old client size without them. A window
    // minimised at its normal rectangle shows no change there, which is why WM_SIZE is sent again
    // below.
    window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    Reposition(hwnd, window->restoreX, window->restoreY, window->restoreWidth, window->restoreHeight,
               SIZE_RESTORED, true);
    window = FindWindowRecord(hwnd);
    if (window != nullptr) {  // the client size came back from 0 even when the rectangle stayed
      int width, height;
      GetClientSize(*window, &width, &height);
      Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
    }
  }
  // Tests the parents too: a child shown inside a hidden parent has nothing to paint yet.
  if (!wasVisible && IsWindowVisible(hwnd)) InvalidateTree(hwnd);
  window = FindWindowRecord(hwnd);
  if (window != nullptr && activate && window->parent == 0) SetActiveWindow(hwnd);
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return FALSE;
  // A hidden parent at any level hides the window. Owners do not count, and neither does a
  // minimised parent.
  for (; window != nullptr; window = FindWindowRecord(window->parent)) {
    if (!(window->style & WS_VISIBLE)) return FALSE;
    if (window->parent == 0) break;
  }
  return TRUE;
}

BOOL IsIconic(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  return (window != nullptr && (window->style & WS_MINIMIZE)) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  return (window != nullptr && (window->style & WS_MAXIMIZE)) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return FALSE;
  BOOL wasDisabled = (window->style & WS_DISABLED) ? TRUE : FALSE;
  // Both sides say "enabled", so equal values mean that nothing changes: no message is sent and
  // the focus stays.
  if ((enable != 0) == (wasDisabled == 0)) return wasDisabled;
  if (enable) {
    window->style &= ~WS_DISABLED;
  } else {
    window->style |= WS_DISABLED;
    // A disabled window must not keep the keyboard, so the focus is taken away from it and its
    // children before it hears WM_ENABLE.
    if (state.focus != 0 && IsSelfOrDescendant(hwnd, state.focus)) SetFocus(0);
  }
  Send(hwnd, WM_ENABLE, enable ? 1u : 0u, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  return (window != nullptr && !(window->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{0, 0, 0, 0};
  WindowRecord* window = FindWindowRecord(hwnd);
  // The desktop has no record, so its size comes straight from the screen. On a failure the
  // rectangle stays all zero, as set above.
  if (hwnd != 0 && hwnd == state.desktop) {
    rect->right = ClampShort(state.screenWidth);
    rect->bottom = ClampShort(state.screenHeight);
    return TRUE;
  }
  if (window == nullptr) return FALSE;
  int width, height;
  GetClientSize(*window, &width, &height);
  rect->right = ClampShort(width);
  rect->bottom = ClampShort(height);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{0, 0, 0, 0};
  if (hwnd != 0 && hwnd == state.desktop) return GetClientRect(hwnd, rect);
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return FALSE;
  int x, y;
  GetWindowOrigin(*window, &x, &y);
  *rect = RECT{ClampShort(x), ClampShort(y), ClampShort(x + window->width), ClampShort(y + window->height)};
  return TRUE;
}

void ClientToScreen(HWND hwnd, POINT* point) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || point == nullptr) return;
  // For a frameless child whose corner is at (114, 83) on the screen, the client point (5, 5)
  // becomes (119, 88). With an invalid window the point is left unchanged.
  int x, y;
  GetClientOrigin(*window, &x, &y);
  point->x = ClampShort(point->x + x);
  point->y = ClampShort(point->y + y);
}

void ScreenToClient(HWND hwnd, POINT* point) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || point == nullptr) return;
  int x, y;
  GetClientOrigin(*window, &x, &y);
  point->x = ClampShort(point->x - x);
  point->y = ClampShort(point->y - y);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  if (FindWindowRecord(hwnd) == nullptr) return FALSE;
  // For a child, x and y count from the parent's client area. SIZE_RESTORED makes Reposition send
  // WM_SIZE only if the client size really changes.
  Reposition(hwnd, x, y, width, height, SIZE_RESTORED, repaint != 0);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return FALSE;
  // The Z order changes without a message, so the record is still good for the geometry below.
  if (!(flags & SWP_NOZORDER)) Reorder(*window, insertAfter);
  if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
    // With only one of the two flags, the other half is filled in from the record, so a pure move
    // keeps the size and a pure resize the position.
    int newX = (flags & SWP_NOMOVE) ? window->x : x;
    int newY = (flags & SWP_NOMOVE) ? window->y : y;
    int newWidth = (flags & SWP_NOSIZE) ? window->width : width;
    int newHeight = (flags & SWP_NOSIZE) ? window->height : height;
    Reposition(hwnd, newX, newY, newWidth, newHeight, SIZE_RESTORED, !(flags & SWP_NOREDRAW));
  }
  // Shown after the move, so handlers of the show and activation messages already find the new
  // rectangle.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // Top-level windows, owned ones (dialogs, boxes) too, are activated; child windows never.
  WindowRecord* moved = FindWindowRecord(hwnd);
  if (!(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && moved != nullptr && moved->parent == 0 && IsWindowVisible(hwnd))
    SetActiveWindow(hwnd);
  return TRUE;
}

// ---- Texts ------------------------------------------------------------------------------------

BOOL SetWindowText(HWND hwnd, const char* text) {
  if (FindWindowRecord(hwnd) == nullptr) return FALSE;
  // Goes through the window procedure, so a control can treat the text in its own way;
  // DefWindowProc stores it in the record.
  return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, char* buffer, int max) {
  if (buffer == nullptr || max <= 0) return 0;
  // Leaves a valid empty string behind even when the window is invalid or its procedure writes
  // nothing.
  buffer[0] = '\0';
  if (FindWindowRecord(hwnd) == nullptr) return 0;
  auto size = static_cast<WPARAM>(std::min(max, 0xFFFF));
  return static_cast<int>(Send(hwnd, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (FindWindowRecord(hwnd) == nullptr) return 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Window words, longs and pointers ---------------------------------------------------------

WORD GetWindowWord(HWND hwnd, int index) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return 0;
  // The GWW_ names are negative numbers for fixed fields; 0 and up are byte offsets into the
  // window's extra bytes. An unknown negative index fails in ExtraFits and gives 0.
  switch (index) {
    case GWW_HINSTANCE: return window->instance;
    case GWW_HWNDPARENT: return window->parent != 0 ? window->parent : window->owner;
    case GWW_ID: return window->id;
    default: break;
  }
  if (!ExtraFits(window, index, 2)) return 0;
  return ReadWord(window->extra, static_cast<std::size_t>(index));
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return 0;
  if (index == GWW_ID) {
    WORD old = window->id;
    // Only a child has an id. For a top-level window the value is ignored and the old id, 0, is
    // returned.
    if (window->parent != 0) window->id = value;
    return old;
  }
  if (!ExtraFits(window, index, 2)) return 0;
  auto at = static_cast<std::size_t>(index);
  WORD old = ReadWord(window->extra, at);
  window->extra[at] = LOBYTE(value);
  window->extra[at + 1] = HIBYTE(value);
  return old;
}

LONG GetWindowLong(HWND hwnd, int index) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return 0;
  switch (index) {
    // A procedure travels as a small number from WndProcToLong, not as its address. Code that
    // wants to call it must turn it back with LongToWndProc.
    case GWL_WNDPROC: return WndProcToLong(window->procedure);
    case GWL_STYLE: return static_cast<LONG>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG>(window->exStyle);
    default: break;
  }
  if (!ExtraFits(window, index, 4)) return 0;
  auto at = static_cast<std::size_t>(index);
  return MAKELONG(ReadWord(window->extra, at), ReadWord(window->extra, at + 2));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return 0;
  LONG old = GetWindowLong(hwnd, index);
  switch (index) {
    case GWL_WNDPROC: {
      // An unknown number leaves the procedure unchanged and returns 0.
      WNDPROC procedure = LongToWndProc(value);
      if (procedure == nullptr) return 0;
      window->procedure = procedure;
      return old;
    }
    // Stored as it is, without messages or repainting. Setting WS_VISIBLE this way does not go
    // through ShowWindow, and changed frame or scroll bar bits alter the client size without a
    // WM_SIZE.
    case GWL_STYLE: window->style = static_cast<DWORD>(value); return old;
    case GWL_EXSTYLE: window->exStyle = static_cast<DWORD>(value); return old;
    default: break;
  }
  if (!ExtraFits(window, index, 4)) return 0;
  auto bits = static_cast<DWORD>(value);
  // Low byte first, to match ReadWord: 0x12345678 is stored as 78 56 34 12. The unsigned copy
  // keeps the shifts well defined for negative values.
  for (std::size_t i = 0; i < 4; ++i) window->extra[static_cast<std::size_t>(index) + i] = static_cast<BYTE>(bits >> (8 * i));
  return old;
}

void* GetWindowPtr(HWND hwnd, int index) {
  WindowRecord* window = FindWindowRecord(hwnd);
  // Needs room for a whole pointer: where pointers have 8 bytes, two of them at 0 and 8 need
  // cbWndExtra 16. The bytes are copied with memcpy because the offset need not be aligned.
  if (!ExtraFits(window, index, sizeof(void*))) return nullptr;
  void* value = nullptr;
  std::memcpy(&value, window->extra.data() + index, sizeof(void*));
  return value;
}

void* SetWindowPtr(HWND hwnd, int index, void* value) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (!ExtraFits(window, index, sizeof(void*))) return nullptr;
  void* old = nullptr;
  std::memcpy(&old, window->extra.data() + index, sizeof(void*));
  std::memcpy(window->extra.data() + index, &value, sizeof(void*));
  return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  return window != nullptr ? window->procedure : nullptr;
}

// For subclassing: the caller keeps the result and passes messages on to it through
// CallWindowProc. Null is refused, so a window keeps a procedure that can be called.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC procedure) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || procedure == nullptr) return nullptr;
  WNDPROC old = window->procedure;
  window->procedure = procedure;
  return old;
}

LONG WndProcToLong(WNDPROC procedure) {
  if (procedure == nullptr) return 0;
  auto& values = state.procedureValues;
  auto found = std::find(values.begin(), values.end(), procedure);
  // The first procedure seen gets 1, the next 2, and the same one gets the same number each time,
  // so 0 is free to mean none. The insert may move the vector, hence its result replaces the
  // iterator.
  if (found == values.end()) found = values.insert(values.end(), procedure);
  return static_cast<LONG>(found - values.begin()) + 1;
}

WNDPROC LongToWndProc(LONG value) {
  if (value <= 0 || static_cast<std::size_t>(value) > state.procedureValues.size()) return nullptr;
  return state.procedureValues[static_cast<std::size_t>(value) - 1];
}

LRESULT CallWindowProc(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure != nullptr ? procedure(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return 0;
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // A name that is a resource number rather than text is left out, since there are no
      // characters to copy.
      if (create != nullptr && create->lpszName != nullptr && !IS_INTRESOURCE(create->lpszName))
        window->text = create->lpszName;
      return TRUE;
    }
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const char*>(lParam);
      window->text = text != nullptr ? text : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      // wParam counts the closing zero: a size of 5 turns "Hello" into "Hell" and returns 4.
      lstrcpyn(buffer, window->text.c_str(), wParam);
      return lstrlen(buffer);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Nothing is drawn, but the pair clears the update area; without it WM_PAINT would keep
      // coming.
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = window->windowClass->info.hbrBackground;
      // 0 tells the sender that the background was not erased, which is right for a class without
      // a brush.
      if (brush == 0) return 0;
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(static_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_ACTIVATE:
      // This is how a newly activated window gets the keyboard. state.active is already set when
      // the message arrives from SetActiveWindow, so SetFocus does not activate again.
      if (wParam != WA_INACTIVE && !(window->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN: return TRUE;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      if ((wParam == HTHSCROLL || wParam == HTVSCROLL) && scrollBarPressHandler != nullptr)
        scrollBarPressHandler(hwnd, wParam, POINT{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))});
      return 0;
    case WM_NCHITTEST:
      // The casts keep the sign: on a window partly left of the screen, 0xFFFC must be read as -4,
      // not 65532.
      return DefaultHitTest(*window, static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam)));
    case WM_MOUSEACTIVATE: {
      if (window->parent != 0) {
        // The parents are asked first, and an answer other than 0 from above wins over the default
        // here.
        LRESULT answer = Send(window->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (answer != 0) return answer;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      // The parents get the first chance to set the cursor, and TRUE from one of them ends it.
      // wParam names the window under the mouse all the way up.
      if (window->parent != 0 && Send(window->parent, WM_SETCURSOR, wParam, lParam) != 0) return TRUE;
      window = FindWindowRecord(hwnd);
      // A parent asked for its child's cursor leaves it to the child.
      if (window == nullptr || wParam != hwnd) return FALSE;
      auto hit = static_cast<std::int16_t>(LOWORD(lParam));
      UINT mouse = HIWORD(lParam);
      if (hit == HTERROR) {
        // HTERROR stands for a window that takes no input, so only a button press beeps, not a
        // mere move.
        if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) MessageBeep(0);
        return TRUE;
      }
      if (hit != HTCLIENT) {
        SetCursor(LoadCursor(0, IDC_ARROW));
        return TRUE;
      }
      // Without a class cursor the program sets its own, so nothing is changed.
      if (window->windowClass->info.hCursor == 0) return FALSE;
      SetCursor(window->windowClass->info.hCursor);
      return TRUE;
    }
    default: return 0;
  }
}

void SetWindowScrollBarPressHandler(ScrollBarPressHandler handler) { scrollBarPressHandler = handler; }

// ---- Menu bar ---------------------------------------------------------------------------------

HMENU GetMenu(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  return (window != nullptr && window->parent == 0) ? window->menu : 0;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || window->parent != 0 || (menu != 0 && !IsMenu(menu))) return FALSE;
  int width, height;
  // Measured before the new menu is stored, as SendSizeIfChanged needs the old size. The former
  // menu is not destroyed here and stays with the caller; FreeWindowRecord destroys only the one
  // attached at the end.
  GetClientSize(*window, &width, &height);
  window->menu = menu;
  SendSizeIfChanged(hwnd, width, height);
  return TRUE;
}

void DrawMenuBar(HWND) {}

// ---- Focus, activation, capture ---------------------------------------------------------------

HWND GetFocus() { return state.focus; }

HWND SetFocus(HWND hwnd) {
  HWND previous = state.focus;
  if (hwnd != 0 && FindWindowRecord(hwnd) == nullptr) return 0;
  if (hwnd == previous) return previous;
  if (hwnd != 0) {
    // The top-level window is activated first. Its WM_ACTIVATE may set the focus to itself or
    // elsewhere, or destroy windows, so both are tested again before going on.
    HWND top = TopLevelOf(hwnd);
    if (top != state.active) SetActiveWindow(top);
    if (FindWindowRecord(hwnd) == nullptr) return previous;
    if (state.focus == hwnd) return previous;
  }
  // Read again, because the activation may have moved the focus. `previous` remains the value to
  // return, while `old` is the window that must hear WM_KILLFOCUS.
  HWND old = state.focus;
  if (old != 0 && IsWindow(old)) Send(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd != 0 && FindWindowRecord(hwnd) == nullptr) {
    state.focus = 0;
    return previous;
  }
  // Set before WM_SETFOCUS, so the handler finds itself in GetFocus and may pass the focus on;
  // nothing here overwrites its choice afterwards.
  state.focus = hwnd;
  if (hwnd != 0) Send(hwnd, WM_SETFOCUS, IsWindow(old) ? old : 0, 0);
  return previous;
}

HWND GetActiveWindow() { return state.active; }

HWND SetActiveWindow(HWND hwnd) {
  HWND previous = state.active;
  if (hwnd != 0 && FindWindowRecord(hwnd) == nullptr) return 0;
  // A child leads to its top-level window. If that one is active already, nothing is sent and the
  // Z order stays.
  HWND top = TopLevelOf(hwnd);
  if (top == previous) return previous;
  // From no active window to one means that the application itself comes to the front, so the
  // top-level windows are told before the window is activated.
  if (previous == 0) {
    std::vector<HWND> all = state.topLevel;
    for (HWND each : all) Send(each, WM_ACTIVATEAPP, TRUE, 0);
  }
  if (previous != 0 && IsWindow(previous)) {
    Send(previous, WM_NCACTIVATE, FALSE, 0);
    Send(previous, WM_ACTIVATE, WA_INACTIVE, MAKELONG(top, 0));
    if (state.focus != 0 && IsSelfOrDescendant(previous, state.focus)) {
      HWND old = state.focus;
      // Cleared before the message, so a WM_KILLFOCUS handler that asks GetFocus gets 0.
      state.focus = 0;
      Send(old, WM_KILLFOCUS, 0, 0);
    }
  }
  // The messages to the old window may have destroyed the new one; the application then ends up
  // without an active window.
  if (top != 0 && FindWindowRecord(top) == nullptr) top = 0;
  state.active = top;
  if (top != 0) {
    // Activation also raises the window. This comes before its messages, so the handlers see it on
    // top.
    Reorder(*FindWindowRecord(top), HWND_TOP);
    Send(top, WM_NCACTIVATE, TRUE, 0);
    Send(top, WM_ACTIVATE, WA_ACTIVE, MAKELONG(IsWindow(previous) ? previous : 0, IsIconic(top) ? 1 : 0));
  } else {
    // With nothing left to activate, the focus goes too, and the top-level windows hear that the
    // application is inactive.
    if (state.focus != 0) SetFocus(0);
    std::vector<HWND> all = state.topLevel;
    for (HWND each : all) Send(each, WM_ACTIVATEAPP, FALSE, 0);
  }
  return previous;
}

HWND SetCapture(HWND hwnd) {
  HWND previous = state.capture;
  // 0 releases the capture. An invalid window leaves it where it was, and the old holder is
  // returned in both cases.
  if (hwnd == 0 || FindWindowRecord(hwnd) != nullptr) state.capture = hwnd;
  return previous;
}

void ReleaseCapture() { state.capture = 0; }

HWND GetCapture() { return state.capture; }

// ---- Metrics and colours ----------------------------------------------------------------------

int GetSystemMetrics(int index) {
  // The client area, the hit test and the frame read their sizes from here, so a changed value
  // moves client areas and click zones together.
  switch (index) {
    case SM_CXSCREEN: return state.screenWidth;
    case SM_CYSCREEN: return state.screenHeight;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CXHTHUMB: case SM_CYVTHUMB: return 17;  // scroll bars, their arrows and thumbs
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXFULLSCREEN: return state.screenWidth;
    // The screen height less the 20 pixels of SM_CYCAPTION: 748 on a screen of 768.
    case SM_CYFULLSCREEN: return state.screenHeight - 20;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN: return 100;
    case SM_CYMIN: return 27;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXMINTRACK: return 100;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING: case SM_CYICONSPACING: return 64;
    // Also SM_SWAPBUTTON (the buttons are not swapped), SM_MENUDROPALIGNMENT (menus drop left-aligned)
    // and SM_DBCSENABLED (no double-byte text).
    default: return 0;
  }
}

void SetScreenSizeForTests(int width, int height) {
  // Values of 0 or less leave that side as it is. The upper limit keeps coordinates within 16
  // bits; existing windows are neither resized nor told.
  if (width > 0) state.screenWidth = std::min(width, 32767);
  if (height > 0) state.screenHeight = std::min(height, 32767);
}

COLORREF GetSysColor(int index) { return (index >= 0 && index < COLOR_COUNT) ? state.colors[index] : 0; }

void SetSysColors(int count, const int* indexes, const COLORREF* values) {
  if (indexes == nullptr || values == nullptr) return;
  for (int i = 0; i < count; ++i) {
    // An index out of range is skipped, and the rest still count. The colours are all stored
    // before the first message, so a handler already reads the new set.
    if (indexes[i] >= 0 && indexes[i] < COLOR_COUNT) state.colors[indexes[i]] = values[i];
  }
  std::vector<HWND> all = state.topLevel;
  for (HWND each : all) Send(each, WM_SYSCOLORCHANGE, 0, 0);
}

// ---- Reset -------------------------------------------------------------------------------------

void ResetUserForTests() {
  // No messages: the windows' procedures belong to the test that just ended.
  state = WindowState{};
  // The windows and classes are already gone here, so a window look-up made by one of the resets
  // below finds nothing.
  ResetMenus();
  ResetDialogs();
  ResetQueue();
  ResetCursors();
  ResetCaret();
  ResetInput();
  ResetShell();
  ResetMessageBoxRecords();
  ResetScriptedUser();
  ResetEventSource();
  ResetAtoms();
  // Numbering starts at 0x0100 again, so a handle kept from before the reset may come to name a
  // new object.
  ResetUserHandles();
  ResetGdiForTests();
}
