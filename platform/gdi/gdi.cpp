// The first GDI: one handle table of pens, brushes, stock objects and DCs; DCs keep their state
// and record every drawing call in a journal.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/user/window.h"

namespace {

// 1 to 31: system-colour brushes (COLOR_x + 1); 0x20 to 0x30: stock objects; then the rest.
constexpr HANDLE kStockBase = 0x20;
constexpr int kStockCount = 17;
constexpr HANDLE kFirstHandle = 0x40;
constexpr HANDLE kLastHandle = 0xFFEF;

enum class Kind { Pen, Brush, Font, Palette, Dc };

struct DcState {
  HWND hwnd;
  HPEN pen;
  HBRUSH brush;
  HFONT font;
  int x, y;
  COLORREF textColor;
  COLORREF bkColor;
  int bkMode;
};

struct GdiObject {
  Kind kind;
  bool stock;
  LOGPEN pen;
  LOGBRUSH brush;
  DcState dc;
};

struct GdiState {
  std::unordered_map<HANDLE, GdiObject> objects;
  HANDLE next = kFirstHandle;
  bool stockMade = false;
  std::vector<GdiCallRecord> journal;
};

GdiState gdi;

GdiObject* Find(HANDLE handle) {
  auto found = gdi.objects.find(handle);
  return found == gdi.objects.end() ? nullptr : &found->second;
}

DcState* FindDc(HDC dc) {
  GdiObject* object = Find(dc);
  return (object != nullptr && object->kind == Kind::Dc) ? &object->dc : nullptr;
}

HANDLE Allocate(const GdiObject& object) {
  for (int tries = 0; tries <= kLastHandle - kFirstHandle; ++tries) {
    HANDLE candidate = gdi.next;
    gdi.next = candidate >= kLastHandle ? kFirstHandle : static_cast<HANDLE>(candidate + 1);
    if (gdi.objects.count(candidate) == 0) {
      gdi.objects[candidate] = object;
      return candidate;
    }
  }
  return 0;
}

GdiObject MakePen(UINT style, int width, COLORREF color) {
  GdiObject object{};
  object.kind = Kind::Pen;
  object.pen = LOGPEN{style <= PS_INSIDEFRAME ? style : static_cast<UINT>(PS_SOLID),
                      POINT{static_cast<std::int16_t>(std::clamp(width, 0, 32767)), 0}, color};
  return object;
}

GdiObject MakeBrush(UINT style, COLORREF color) {
  GdiObject object{};
  object.kind = Kind::Brush;
  object.brush = LOGBRUSH{style, color, 0};
  return object;
}

void MakeStockObjects() {
  if (gdi.stockMade) return;
  gdi.stockMade = true;
  const COLORREF brushColors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                  RGB(0, 0, 0)};
  for (int i = 0; i < kStockCount; ++i) {
    GdiObject object{};
    if (i <= BLACK_BRUSH) {
      object = MakeBrush(BS_SOLID, brushColors[i]);
    } else if (i == NULL_BRUSH) {
      object = MakeBrush(BS_NULL, 0);
    } else if (i == WHITE_PEN) {
      object = MakePen(PS_SOLID, 0, RGB(255, 255, 255));
    } else if (i == BLACK_PEN) {
      object = MakePen(PS_SOLID, 0, RGB(0, 0, 0));
    } else if (i == NULL_PEN) {
      object = MakePen(PS_NULL, 0, 0);
    } else if (i == 9) {
      continue;  // no stock object has this index
    } else if (i == DEFAULT_PALETTE) {
      object.kind = Kind::Palette;
    } else {
      object.kind = Kind::Font;
    }
    object.stock = true;
    gdi.objects[static_cast<HANDLE>(kStockBase + i)] = object;
  }
}

bool IsSysColorBrush(HANDLE handle) { return handle >= 1 && handle <= COLOR_COUNT; }

COLORREF PenColor(HPEN pen) {
  GdiObject* object = Find(pen);
  if (object == nullptr || object->kind != Kind::Pen || object->pen.lopnStyle == PS_NULL) return CLR_INVALID;
  return object->pen.lopnColor;
}

COLORREF BrushColor(HBRUSH brush) {
  if (IsSysColorBrush(brush)) return GetSysColor(brush - 1);
  GdiObject* object = Find(brush);
  if (object == nullptr || object->kind != Kind::Brush || object->brush.lbStyle == BS_NULL) return CLR_INVALID;
  return object->brush.lbColor;
}

void Record(HDC dc, const DcState& state, GdiOp op, int a, int b, int c, int d, HBRUSH brush) {
  GdiCallRecord record{};
  record.dc = dc;
  record.hwnd = state.hwnd;
  record.op = op;
  record.args[0] = a;
  record.args[1] = b;
  record.args[2] = c;
  record.args[3] = d;
  record.pen = state.pen;
  record.brush = brush;
  record.penColor = PenColor(state.pen);
  record.brushColor = BrushColor(brush);
  record.textColor = state.textColor;
  record.bkColor = state.bkColor;
  record.bkMode = state.bkMode;
  gdi.journal.push_back(record);
}

}  // namespace

HDC GetDC(HWND hwnd) {
  if (hwnd != 0 && !IsWindow(hwnd)) return 0;
  MakeStockObjects();
  GdiObject object{};
  object.kind = Kind::Dc;
  object.dc = DcState{hwnd, GetStockObject(BLACK_PEN), GetStockObject(WHITE_BRUSH), GetStockObject(SYSTEM_FONT),
                      0, 0, RGB(0, 0, 0), RGB(255, 255, 255), OPAQUE};
  return Allocate(object);
}

int ReleaseDC(HWND hwnd, HDC dc) {
  DcState* state = FindDc(dc);
  if (state == nullptr || state->hwnd != hwnd) return 0;
  gdi.objects.erase(dc);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  DcState* state = FindDc(dc);
  return state != nullptr ? state->hwnd : 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  return Allocate(MakePen(style < 0 ? static_cast<UINT>(PS_SOLID) : static_cast<UINT>(style), width, color));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen != nullptr ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : 0;
}

HBRUSH CreateSolidBrush(COLORREF color) { return Allocate(MakeBrush(BS_SOLID, color)); }

HGDIOBJ GetStockObject(int index) {
  MakeStockObjects();
  if (index < 0 || index >= kStockCount) return 0;
  auto handle = static_cast<HANDLE>(kStockBase + index);
  return Find(handle) != nullptr ? handle : 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DcState* state = FindDc(dc);
  GdiObject* record = Find(object);
  if (state == nullptr || record == nullptr) return 0;
  HGDIOBJ previous = 0;
  switch (record->kind) {
    case Kind::Pen: previous = state->pen; state->pen = object; break;
    case Kind::Brush: previous = state->brush; state->brush = object; break;
    case Kind::Font: previous = state->font; state->font = object; break;
    default: return 0;
  }
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (IsSysColorBrush(object)) return TRUE;
  GdiObject* record = Find(object);
  if (record == nullptr || record->kind == Kind::Dc) return FALSE;
  if (record->stock) return TRUE;
  for (auto& [handle, other] : gdi.objects) {
    if (other.kind == Kind::Dc && (other.dc.pen == object || other.dc.brush == object || other.dc.font == object))
      return FALSE;
  }
  gdi.objects.erase(object);
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
  GdiObject* record = Find(object);
  if (record == nullptr) return 0;
  const void* source = nullptr;
  int length = 0;
  if (record->kind == Kind::Pen) {
    source = &record->pen;
    length = static_cast<int>(sizeof(LOGPEN));
  } else if (record->kind == Kind::Brush) {
    source = &record->brush;
    length = static_cast<int>(sizeof(LOGBRUSH));
  } else {
    return 0;
  }
  if (buffer == nullptr) return length;
  length = std::min(length, std::max(size, 0));
  std::memcpy(buffer, source, static_cast<std::size_t>(length));
  return length;
}

DWORD MoveTo(HDC dc, int x, int y) {
  DcState* state = FindDc(dc);
  if (state == nullptr) return 0;
  DWORD old = static_cast<DWORD>(MAKELONG(static_cast<WORD>(state->x), static_cast<WORD>(state->y)));
  MoveToEx(dc, x, y, nullptr);
  return old;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  DcState* state = FindDc(dc);
  if (state == nullptr) return FALSE;
  if (old != nullptr) *old = POINT{static_cast<std::int16_t>(state->x), static_cast<std::int16_t>(state->y)};
  state->x = std::clamp(x, -32768, 32767);
  state->y = std::clamp(y, -32768, 32767);
  Record(dc, *state, GdiOp::MoveTo, state->x, state->y, 0, 0, state->brush);
  return TRUE;
}

DWORD GetCurrentPosition(HDC dc) {
  DcState* state = FindDc(dc);
  if (state == nullptr) return 0;
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(state->x), static_cast<WORD>(state->y)));
}

BOOL LineTo(HDC dc, int x, int y) {
  DcState* state = FindDc(dc);
  if (state == nullptr) return FALSE;
  state->x = std::clamp(x, -32768, 32767);
  state->y = std::clamp(y, -32768, 32767);
  Record(dc, *state, GdiOp::LineTo, state->x, state->y, 0, 0, state->brush);
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  DcState* state = FindDc(dc);
  if (state == nullptr) return FALSE;
  Record(dc, *state, GdiOp::Rectangle, left, top, right, bottom, state->brush);
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  DcState* state = FindDc(dc);
  if (state == nullptr || rect == nullptr || BrushColor(brush) == CLR_INVALID) {
    // A null brush fills nothing but is no error.
    GdiObject* object = Find(brush);
    return (state != nullptr && rect != nullptr && object != nullptr && object->kind == Kind::Brush) ? 1 : 0;
  }
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  Record(dc, *state, GdiOp::FillRect, rect->left, rect->top, rect->right, rect->bottom, brush);
  return 1;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  DcState* state = FindDc(dc);
  if (state == nullptr) return CLR_INVALID;
  COLORREF old = state->textColor;
  state->textColor = color;
  return old;
}

COLORREF GetTextColor(HDC dc) {
  DcState* state = FindDc(dc);
  return state != nullptr ? state->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  DcState* state = FindDc(dc);
  if (state == nullptr) return CLR_INVALID;
  COLORREF old = state->bkColor;
  state->bkColor = color;
  return old;
}

COLORREF GetBkColor(HDC dc) {
  DcState* state = FindDc(dc);
  return state != nullptr ? state->bkColor : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  DcState* state = FindDc(dc);
  if (state == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = state->bkMode;
  state->bkMode = mode;
  return old;
}

int GetBkMode(HDC dc) {
  DcState* state = FindDc(dc);
  return state != nullptr ? state->bkMode : 0;
}

const std::vector<GdiCallRecord>& GetGdiCallRecords() { return gdi.journal; }

void ClearGdiCallRecords() { gdi.journal.clear(); }

int CountGdiObjectsForTests() {
  return static_cast<int>(std::count_if(gdi.objects.begin(), gdi.objects.end(), [](const auto& entry) {
    return !entry.second.stock && entry.second.kind != Kind::Dc;
  }));
}

int CountOpenDcsForTests() {
  return static_cast<int>(std::count_if(gdi.objects.begin(), gdi.objects.end(),
                                        [](const auto& entry) { return entry.second.kind == Kind::Dc; }));
}

void ResetGdiForTests() { gdi = GdiState{}; }
