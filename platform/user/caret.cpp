// The caret: its window, shape, position and hide count, drawn by inverting on a window DC and
// toggled on the tick count by the looks at the queue.
#include "platform/user/caret.h"

#include <optional>

#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/user/events.h"
#include "platform/user/userint.h"

namespace {

// One global record holds the caret, and Invert is the only routine that touches the screen: the
// same call draws and erases, with the drawn flag telling which comes next. Position, shape and
// window are therefore changed only after Erase, while the old values still describe the inverted
// pixels. Showing, moving and blinking all depend on a hide count of 0. The queue asks
// NextCaretBlink when to wake and calls BlinkCaretIfDue to toggle, while painting brackets its
// work with HideCaretOfWindow and ShowCaretAgain.
constexpr UINT kDefaultBlinkTime = 530;

struct CaretRecord {
  HWND hwnd = 0;
  HBITMAP bitmap = 0;
  int width = 0;
  int height = 0;
  POINT position{0, 0};
  int hideCount = 0;
  bool drawn = false;
  DWORD nextToggle = 0;
  unsigned generation = 0;  // one more for each CreateCaret, so that a paint ends only its own hiding
};

struct CaretGlobals {
  CaretRecord caret;
  UINT blinkTime = kDefaultBlinkTime;
  // Kept outside the record so that destroying a caret does not restart the numbering. The first
  // caret gets 1, leaving 0 to mean "no token".
  unsigned generations = 0;
};

CaretGlobals carets;

// Inverts the caret's pixels on a DC of its window: drawn becomes erased and back.
void Invert() {
  CaretRecord& caret = carets.caret;
  HDC dc = GetDC(caret.hwnd);
  // Leaves drawn as it was, since no pixel changed.
  if (dc == 0) return;
  int x = caret.position.x;
  int y = caret.position.y;
  if (caret.bitmap == 0) {
    PatBlt(dc, x, y, caret.width, caret.height, DSTINVERT);
  } else if (caret.bitmap == CARET_GRAY_BITMAP) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(GRAY_BRUSH));
    PatBlt(dc, x, y, caret.width, caret.height, PATINVERT);
    SelectObject(dc, old);
  } else {
    HDC memory = CreateCompatibleDC(dc);
    if (memory != 0) {
      HGDIOBJ old = SelectObject(memory, caret.bitmap);
      BitBlt(dc, x, y, caret.width, caret.height, memory, 0, 0, SRCINVERT);
      // The bitmap is taken out of the memory DC before that DC is deleted.
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  ReleaseDC(caret.hwnd, dc);
  caret.drawn = !caret.drawn;
}

void Erase() {
  if (carets.caret.drawn) Invert();
}

// Draws the caret when it is to be seen and restarts its blinking.
void DrawIfSeen() {
  CaretRecord& caret = carets.caret;
  if (caret.hwnd == 0 || caret.hideCount != 0) return;
  if (!caret.drawn) Invert();
  caret.nextToggle = GetTickCount() + carets.blinkTime;
}

// Requires an existing caret first, otherwise hwnd 0 would match the empty record.
bool Owns(HWND hwnd) { return carets.caret.hwnd != 0 && (hwnd == 0 || hwnd == carets.caret.hwnd); }

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  if (FindWindowRecord(hwnd) == nullptr) return FALSE;
  // Comes after the window check, so an invalid handle leaves the present caret alone, and before
  // the record is overwritten, because erasing needs the old window, shape and place.
  DestroyCaret();
  CaretRecord caret;
  caret.hwnd = hwnd;
  caret.bitmap = bitmap;
  BITMAP info{};
  if (bitmap != 0 && bitmap != CARET_GRAY_BITMAP && GetObject(bitmap, sizeof info, &info) == sizeof info) {
    width = info.bmWidth;
    height = info.bmHeight;
  } else if (bitmap != CARET_GRAY_BITMAP) {
    // A handle that GetObject cannot describe as a bitmap falls back to a solid block of the size
    // passed in.
    caret.bitmap = 0;
  }
  caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  caret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  caret.hideCount = 1;
  caret.generation = ++carets.generations;
  carets.caret = caret;
  return TRUE;
}

BOOL DestroyCaret() {
  if (carets.caret.hwnd == 0) return FALSE;
  Erase();
  carets.caret = CaretRecord{};
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  CaretRecord& caret = carets.caret;
  if (caret.hwnd == 0) return FALSE;
  Erase();
  caret.position = POINT{ClampShort(x), ClampShort(y)};
  // A hidden caret only has its new position stored; one in the dark half of its blink is drawn at
  // once.
  DrawIfSeen();
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  if (point == nullptr) return FALSE;
  *point = carets.caret.hwnd != 0 ? carets.caret.position : POINT{0, 0};
  return carets.caret.hwnd != 0 ? TRUE : FALSE;
}

BOOL ShowCaret(HWND hwnd) {
  CaretRecord& caret = carets.caret;
  if (!Owns(hwnd) || caret.hideCount == 0) return FALSE;
  // Hides nest: a count of 2 needs two calls, and only the second draws.
  if (--caret.hideCount == 0) DrawIfSeen();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!Owns(hwnd)) return FALSE;
  // Nested hides find drawn already false, so the pixels are not inverted a second time.
  Erase();
  ++carets.caret.hideCount;
  return TRUE;
}

UINT GetCaretBlinkTime() { return carets.blinkTime; }

void SetCaretBlinkTime(UINT milliseconds) {
  if (milliseconds != 0) carets.blinkTime = milliseconds;
}

BOOL GetCaretState(CaretState* result) {
  if (result == nullptr) return FALSE;
  const CaretRecord& caret = carets.caret;
  *result = CaretState{caret.hwnd, caret.bitmap, caret.width, caret.height, caret.position, caret.hideCount,
                       caret.drawn, caret.nextToggle};
  return caret.hwnd != 0 ? TRUE : FALSE;
}

// ---- For the queue and the windows ----------------------------------------------------------------

std::optional<DWORD> NextCaretBlink() {
  const CaretRecord& caret = carets.caret;
  // The nextToggle of a hidden caret is stale and must not wake a wait.
  if (caret.hwnd == 0 || caret.hideCount != 0) return std::nullopt;
  return caret.nextToggle;
}

void BlinkCaretIfDue() {
  CaretRecord& caret = carets.caret;
  if (caret.hwnd == 0 || caret.hideCount != 0 || !IsTickDue(GetTickCount(), caret.nextToggle)) return;
  Invert();
  // Counted from now, not from the missed tick: with an interval of 530, a toggle due at 1530 but
  // seen at 5000 happens once, and the next is due at 5530.
  caret.nextToggle = GetTickCount() + carets.blinkTime;
}

unsigned HideCaretOfWindow(HWND hwnd) {
  if (hwnd == 0 || carets.caret.hwnd != hwnd) return 0;
  HideCaret(hwnd);
  return carets.caret.generation;
}

void ShowCaretAgain(unsigned token) {
  // If the paint replaced the caret, the generations differ and nothing happens; showing the new
  // one would use up its initial hide count.
  if (token != 0 && carets.caret.hwnd != 0 && carets.caret.generation == token) ShowCaret(carets.caret.hwnd);
}

void ForgetCaretOfWindow(HWND hwnd) {
  // Drops the record without erasing, so no DC is requested for the window.
  if (hwnd != 0 && carets.caret.hwnd == hwnd) carets.caret = CaretRecord{};
}

void ResetCaret() { carets = CaretGlobals{}; }
