// QMXSUI50's control strips (strips.h).
#include "platform/suite/strips.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"

namespace {

// Registration, the existing-class check and window creation must all use this same class name.
constexpr const char* kStripClass = "QmxStrip";
// Blank pixels above and below the items and before the first one. It is also the top of every
// item, which is why StripItem holds an x but no y.
constexpr int kMargin = 3;

// One button or combo on a strip. x is in the strip's client coordinates, and imageX and imageY
// locate the button's picture inside its bitmap, so several buttons can share one bitmap.
struct StripItem {
  bool combo = false;
  // Kind 2 flips between pressed and released on each completed click; a click leaves the state of
  // other kinds alone.
  int kind = 1, group = 0;
  WORD bitmapId = 0, id = 0;
  int x = 0, width = 0, height = 0;
  int imageX = 0, imageY = 0, imageWidth = 16, imageHeight = 15;
  int state = STRIP_BUTTON_RELEASED;
  HWND window = 0;  // the combo
};

// Everything kept for one strip window, from CreateStrip until WM_DESTROY. Items are only ever
// appended, so an index such as pressed stays valid.
struct Strip {
  HWND owner = 0;
  WORD id = 0;
  std::vector<StripItem> items;
  int nextX = kMargin;
  // Set by the button added with a nonzero last argument; from then on both add functions refuse
  // new items.
  bool closed = false;
  // The side the strip is docked to, or 0 once it has been dropped undocked.
  WORD side = STRIP_SIDE_TOP;
  WORD testedSide = 0;  // the side the last drag test chose
  int pressed = -1;     // the button held down
  bool dragging = false;
  POINT grab{0, 0};     // where the drag took the strip, in its client coordinates
  std::map<WORD, HBITMAP> bitmaps;
};

// State for all strips, keyed by window handle. A map keeps references to its other entries valid
// when one is inserted or erased, which matters because the mouse handlers hold a Strip& while
// they send messages.
std::map<HWND, Strip>& Strips() {
  static std::map<HWND, Strip> strips;
  return strips;
}

Strip* Find(HWND strip) {
  auto it = Strips().find(strip);
  return it == Strips().end() ? nullptr : &it->second;
}

// The tallest item plus a margin above and below: items 22 high give 28, and a strip with no items
// gives 6.
int StripHeight(const Strip& s) {
  int height = 0;
  for (const StripItem& item : s.items) height = std::max(height, item.height);
  return height + 2 * kMargin;
}

RECT ItemRect(const StripItem& item) {
  return RECT{static_cast<std::int16_t>(item.x), static_cast<std::int16_t>(kMargin),
              static_cast<std::int16_t>(item.x + item.width), static_cast<std::int16_t>(kMargin + item.height)};
}

// Centres the picture in its button and moves it one pixel right and down while pressed. A 24 by
// 22 button at x 3 with a 16 by 15 image gives left 3 + 4 = 7 and top 3 + 3 = 6, or 8 and 7 when
// pressed.
RECT ImageRect(const StripItem& item) {
  const RECT r = ItemRect(item);
  const int shift = item.state == STRIP_BUTTON_PRESSED ? 1 : 0;
  const int left = r.left + (item.width - item.imageWidth) / 2 + shift;
  const int top = r.top + (item.height - item.imageHeight) / 2 + shift;
  return RECT{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
              static_cast<std::int16_t>(left + item.imageWidth), static_cast<std::int16_t>(top + item.imageHeight)};
}

// LineTo leaves out its end point, so callers must aim one pixel past the last one they want. The
// old pen goes back before the delete because a pen must not be deleted while selected.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveTo(dc, x1, y1);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawButton(HDC dc, Strip& s, const StripItem& item) {
  const RECT r = ItemRect(item);
  // FillRect accepts a system colour index plus one in place of a brush handle.
  FillRect(dc, &r, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  const bool down = item.state == STRIP_BUTTON_PRESSED;
  const COLORREF light = RGB(255, 255, 255), dark = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF topLeft = down ? dark : light, bottomRight = down ? light : dark;
  Line(dc, r.left, r.bottom - 1, r.left, r.top, topLeft);
  Line(dc, r.left, r.top, r.right - 1, r.top, topLeft);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, bottomRight);
  // Ending at r.left - 1 makes this edge cover the bottom left corner, since the end point itself
  // is not drawn.
  Line(dc, r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1, bottomRight);
  // Bitmaps load on first use and are shared by id until WM_DESTROY deletes them. A failed load
  // leaves 0 here, so the next paint tries again, and the button shows only its face and edges.
  HBITMAP& bitmap = s.bitmaps[item.bitmapId];
  if (bitmap == 0) bitmap = LoadSuiteBitmap(item.bitmapId);
  if (bitmap == 0) return;
  HDC memory = CreateCompatibleDC(dc);
  if (memory == 0) return;
  HGDIOBJ old = SelectObject(memory, bitmap);
  const RECT image = ImageRect(item);
  BitBlt(dc, image.left, image.top, item.imageWidth, item.imageHeight, memory, item.imageX, item.imageY, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  if (item.state == STRIP_BUTTON_DISABLED) {
    // Greyed: every other pixel of the image takes the face colour.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int y = image.top; y < image.bottom; ++y) {
      // Starting one pixel later on odd rows staggers the dots into a checkerboard.
      for (int x = image.left + (y & 1); x < image.right; x += 2) SetPixel(dc, x, y, face);
    }
  }
}

// BeginPaint and EndPaint run even when no strip is found, because the update region must be
// validated or WM_PAINT would keep coming. Combos are skipped since they are child windows that
// paint themselves.
void Paint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  if (Strip* s = Find(hwnd)) {
    for (const StripItem& item : s->items) {
      if (!item.combo) DrawButton(dc, *s, item);
    }
  }
  EndPaint(hwnd, &paint);
}

// Returns the index of the item under the point, or -1 for margins and gaps. The right and bottom
// edges are exclusive, so two touching items never both match.
int HitItem(const Strip& s, int x, int y) {
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    const RECT r = ItemRect(s.items[i]);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

void RedrawItem(HWND hwnd, const StripItem& item) {
  const RECT r = ItemRect(item);
  InvalidateRect(hwnd, &r, FALSE);
}

// Places a docked strip along the owner's client top or bottom at its full width.
void PlaceDocked(HWND hwnd, const Strip& s) {
  RECT client{};
  GetClientRect(s.owner, &client);
  const int height = StripHeight(s);
  const int top = s.side == STRIP_SIDE_BOTTOM ? client.bottom - height : 0;
  MoveWindow(hwnd, 0, top, client.right, height, TRUE);
}

// Sends the record to the owner as a WM_COMMAND carrying the strip's own id. SendMessage waits for
// the answer, so the record can live on the caller's stack and the owner can write its reply into
// it.
LRESULT Notify(const Strip& s, StripNotifyRecord* record) {
  return SendMessage(s.owner, WM_COMMAND, s.id, reinterpret_cast<LPARAM>(record));
}

// Builds the record for the place the strip would take at the current mouse position, in screen
// coordinates and at its present size. Subtracting grab keeps the same spot under the pointer: a
// grab at (5, 4) with the mouse at (200, 100) puts the corner at (195, 96).
StripNotifyRecord DragRecord(HWND hwnd, const Strip& s, LPARAM lParam, WORD code) {
  // The signed casts matter because captured mouse positions can be negative: 0xFFFB must read as
  // -5, not 65531.
  POINT at{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
  ClientToScreen(hwnd, &at);
  RECT window{};
  GetWindowRect(hwnd, &window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  const int left = at.x - s.grab.x, top = at.y - s.grab.y;
  StripNotifyRecord record{code, s.testedSide,
                           RECT{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                                static_cast<std::int16_t>(left + width), static_cast<std::int16_t>(top + height)},
                           hwnd};
  return record;
}

// A press on an enabled button arms it, and a press on bare strip starts a drag. Both take the
// capture so the release arrives even when the pointer has left the strip.
void ButtonDown(HWND hwnd, Strip& s, LPARAM lParam) {
  const int x = static_cast<std::int16_t>(LOWORD(lParam)), y = static_cast<std::int16_t>(HIWORD(lParam));
  const int hit = HitItem(s, x, y);
  if (hit >= 0 && !s.items[static_cast<std::size_t>(hit)].combo) {
    if (s.items[static_cast<std::size_t>(hit)].state == STRIP_BUTTON_DISABLED) return;
    s.pressed = hit;
    SetCapture(hwnd);
    return;
  }
  if (hit < 0) {
    s.dragging = true;
    s.testedSide = 0;
    s.grab = POINT{static_cast<decltype(POINT::x)>(x), static_cast<decltype(POINT::y)>(y)};
    SetCapture(hwnd);
  }
}

void Move(HWND hwnd, Strip& s, LPARAM lParam) {
  if (!s.dragging) return;
  StripNotifyRecord record = DragRecord(hwnd, s, lParam, STRIP_DRAG_TEST);
  // The side is cleared so that only the owner's answer to this test can set it; a zero return
  // counts as no side.
  record.side = 0;
  s.testedSide = Notify(s, &record) != 0 ? record.side : 0;
}

void ButtonUp(HWND hwnd, Strip& s, LPARAM lParam) {
  if (GetCapture() == hwnd) ReleaseCapture();
  const int x = static_cast<std::int16_t>(LOWORD(lParam)), y = static_cast<std::int16_t>(HIWORD(lParam));
  if (s.pressed >= 0) {
    const auto index = static_cast<std::size_t>(s.pressed);
    s.pressed = -1;
    // Letting go anywhere but on the armed button cancels the click.
    if (HitItem(s, x, y) != static_cast<int>(index)) return;
    StripItem& item = s.items[index];
    // The state flips before the command is sent, so an owner that calls GetStripButtonState in
    // its handler sees the new value.
    if (item.kind == 2) {
      item.state = item.state == STRIP_BUTTON_PRESSED ? STRIP_BUTTON_RELEASED : STRIP_BUTTON_PRESSED;
      RedrawItem(hwnd, item);
    }
    // The id is copied out, and nothing touches the strip after the send, because the owner's
    // handler may destroy it and WM_DESTROY erases its entry.
    const WORD id = item.id;
    SendMessage(s.owner, WM_COMMAND, id, MAKELONG(hwnd, 0));
    return;
  }
  if (!s.dragging) return;
  s.dragging = false;
  Move(hwnd, s, lParam);
  StripNotifyRecord record = DragRecord(hwnd, s, lParam, s.testedSide != 0 ? STRIP_DOCKED : STRIP_UNDOCKED);
  record.side = s.testedSide;
  // A zero answer refuses the move and leaves the strip where it is. Otherwise code, side and rect
  // are read back from the record, so the owner can change the outcome.
  if (Notify(s, &record) == 0) return;
  if (record.code == STRIP_DOCKED) {
    s.side = record.side;
    PlaceDocked(hwnd, s);
  } else {
    s.side = 0;
    POINT topLeft{record.rect.left, record.rect.top};
    // The record is in screen coordinates, while MoveWindow places a child window in client
    // coordinates. Only the corner is taken from the record; the size stays that of the window.
    ScreenToClient(s.owner, &topLeft);
    RECT window{};
    GetWindowRect(hwnd, &window);
    MoveWindow(hwnd, topLeft.x, topLeft.y, window.right - window.left, window.bottom - window.top, TRUE);
  }
}

// The strip is looked up afresh for each message and may be null, as during CreateWindow, before
// CreateStrip has added the entry.
LRESULT StripProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Strip* s = Find(hwnd);
  switch (message) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      if (s != nullptr) ButtonDown(hwnd, *s, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (s != nullptr) Move(hwnd, *s, lParam);
      return 0;
    case WM_LBUTTONUP:
      if (s != nullptr) ButtonUp(hwnd, *s, lParam);
      return 0;
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      // The combos' notifications and owner-drawn items are the owner's.
      if (s != nullptr && IsWindow(s->owner)) return SendMessage(s->owner, message, wParam, lParam);
      return 0;
    case WM_DESTROY:
      if (s != nullptr) {
        for (auto& [id, bitmap] : s->bitmaps) {
          if (bitmap != 0) DeleteObject(bitmap);
        }
        Strips().erase(hwnd);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool RegisterStripClass() {
  static bool registered = false;
  WNDCLASS existing{};
  // The flag alone is not enough, so the class is looked up again in case it has since been
  // unregistered.
  if (registered && GetClassInfo(0, kStripClass, &existing) != 0) return true;
  WNDCLASS c{};
  c.lpfnWndProc = StripProc;
  c.hCursor = LoadCursor(0, IDC_ARROW);
  c.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
  c.lpszClassName = kStripClass;
  // A failed registration still counts as success if the class already exists.
  registered = RegisterClass(&c) != 0 || GetClassInfo(0, kStripClass, &existing) != 0;
  return registered;
}

}  // namespace

// Creates an empty, hidden strip of zero size, or returns 0 if the owner is not a window or
// creation fails. Adding items gives it a size, but without WS_VISIBLE it stays hidden until
// shown.
HWND CreateStrip(const StripCreateRecord* record) {
  if (record == nullptr || !IsWindow(record->owner) || !RegisterStripClass()) return 0;
  HWND strip = CreateWindow(kStripClass, record->title != nullptr ? record->title : "", WS_CHILD | WS_CLIPCHILDREN, 0,
                            0, 0, 0, record->owner, static_cast<HMENU>(record->id), 0, nullptr);
  if (strip == 0) return 0;
  Strip& s = Strips()[strip];
  s.owner = record->owner;
  s.id = record->id;
  return strip;
}

// Appends a button to the right of the previous item and returns 1, or 0 if the strip is unknown
// or closed. From nextX 3, a 24 wide button with no gap spans 3 to 27; another with a gap of 6
// then starts at 33.
int AddStripButton(HWND strip, int kind, int group, WORD bitmapId, WORD commandId, int width, int height, int imageX,
                   int imageY, int imageWidth, int imageHeight, int gap, int last) {
  Strip* s = Find(strip);
  if (s == nullptr || s->closed) return 0;
  StripItem item;
  item.kind = kind;
  item.group = group;
  item.bitmapId = bitmapId;
  item.id = commandId;
  item.x = s->nextX + gap;
  item.width = width;
  item.height = height;
  item.imageX = imageX;
  item.imageY = imageY;
  item.imageWidth = imageWidth;
  item.imageHeight = imageHeight;
  s->nextX = item.x + width;
  s->items.push_back(item);
  if (last != 0) s->closed = true;
  // The new item may be taller than the others, so the strip is sized again after each addition.
  PlaceDocked(strip, *s);
  return 1;
}

HWND AddStripCombo(HWND strip, int width, int lines, int, WORD id, int gap, DWORD style, int) {
  Strip* s = Find(strip);
  if (s == nullptr || s->closed) return 0;
  // A combo takes the height of the tallest item so far, 22 on an empty strip, so the order of
  // adding affects its size.
  const int buttonHeight = s->items.empty() ? 22 : StripHeight(*s) - 2 * kMargin;
  StripItem item;
  item.combo = true;
  item.id = id;
  item.x = s->nextX + gap;
  // Width is given in units of 8 pixels, so 20 makes a combo 160 wide.
  item.width = width * 8;
  item.height = buttonHeight;
  const DWORD windowStyle =
      style != 0 ? style : (WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL);
  // For a drop-down combo the window height includes the opened list, hence the multiplication: 8
  // lines at 22 ask for 176, and fewer than 2 lines count as 2.
  item.window = CreateWindow("ComboBox", "", windowStyle | WS_CHILD | WS_VISIBLE, item.x, kMargin, item.width,
                             buttonHeight * std::max(lines, 2), strip, static_cast<HMENU>(id), 0, nullptr);
  // On failure nothing has been added, so the layout is unchanged.
  if (item.window == 0) return 0;
  s->nextX = item.x + item.width;
  s->items.push_back(item);
  PlaceDocked(strip, *s);
  return item.window;
}

// Updates every button with this id and redraws only those whose state really changes.
void SetStripButtonState(HWND strip, WORD id, int state) {
  Strip* s = Find(strip);
  if (s == nullptr) return;
  for (StripItem& item : s->items) {
    if (!item.combo && item.id == id && item.state != state) {
      item.state = state;
      RedrawItem(strip, item);
    }
  }
}

// Returns the state of the first button with this id, or 0 when the strip or button is not found.
int GetStripButtonState(HWND strip, WORD id) {
  const Strip* s = Find(strip);
  if (s == nullptr) return 0;
  for (const StripItem& item : s->items) {
    if (!item.combo && item.id == id) return item.state;
  }
  return 0;
}

// Picks a docking side by vertical position alone and returns 1 if one is near enough. With a
// frame top of 100 and a margin of 20, a strip spanning 110 to 138 docks at the top, since 110 <
// 120 and 138 > 80. The top is tested first, so it wins when both edges are in reach. Both
// rectangles must use the same coordinates.
int StripDockTest(const RECT* frame, StripNotifyRecord* record, int, int margin, int, int) {
  if (frame == nullptr || record == nullptr) return 0;
  record->side = 0;
  if (record->rect.top < frame->top + margin && record->rect.bottom > frame->top - margin) {
    record->side = STRIP_SIDE_TOP;
  } else if (record->rect.bottom > frame->bottom - margin && record->rect.top < frame->bottom + margin) {
    record->side = STRIP_SIDE_BOTTOM;
  }
  return record->side != 0 ? 1 : 0;
}

// Gives the picture's rectangle in screen coordinates, including the one pixel shift of a pressed
// button. FALSE leaves the caller's rectangle untouched.
BOOL GetStripButtonImageRect(HWND strip, WORD id, RECT* rect) {
  const Strip* s = Find(strip);
  if (s == nullptr || rect == nullptr) return FALSE;
  for (const StripItem& item : s->items) {
    if (item.combo || item.id != id) continue;
    *rect = ImageRect(item);
    POINT topLeft{rect->left, rect->top};
    ClientToScreen(strip, &topLeft);
    *rect = RECT{topLeft.x, topLeft.y, static_cast<decltype(RECT::right)>(topLeft.x + item.imageWidth),
                 static_cast<decltype(RECT::bottom)>(topLeft.y + item.imageHeight)};
    return TRUE;
  }
  return FALSE;
}

// A result of 0 means either an undocked strip or an unknown handle.
WORD GetStripSide(HWND strip) {
  const Strip* s = Find(strip);
  return s != nullptr ? s->side : 0;
}

// Later notifications and docking go to the new frame. A docked strip is laid out against it at
// once, while an undocked one keeps its position.
void AttachStripToFrame(HWND strip, HWND frame) {
  Strip* s = Find(strip);
  if (s == nullptr || !IsWindow(frame)) return;
  s->owner = frame;
  if (s->side != 0) PlaceDocked(strip, *s);
}
