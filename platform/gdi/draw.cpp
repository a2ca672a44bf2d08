// The drawing calls: positions, lines, rectangles, fills, pattern blits and pixels, each mapped to
// device space and handed to the DC's device; the DC's colours and modes.
#include <algorithm>

#include "platform/gdi/gdiInt.h"

namespace {

// Runs `draw(state)` with the DC's paint state when the DC is valid; information contexts take
// the call and draw nothing.
template <typename Draw>
bool WithDevice(HDC dc, Draw draw) {
  // The result tells only whether the DC is valid. What `draw` did is not reported, so callers
  // that need an outcome capture a variable.
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return false;
  if (!record->device->Draws()) return true;
  // Lives only as long as this call. PaintState holds its clip by pointer, so a device must not
  // keep the state after it returns.
  RectList clip;
  const PaintState state = MakePaintState(dc, *record, &clip);
  draw(*record, state);
  return true;
}

// Keeps the current position within 16 bits, the size in which MoveToEx and GetCurrentPosition
// hand it out. 40000 is stored as 32767; unclamped, it would come back as -25536.
int ClampCoordinate(int value) { return std::clamp(value, -32768, 32767); }

}  // namespace

// Returns the previous position packed in a DWORD. An invalid DC gives 0, which is also the packed
// form of (0, 0); MoveToEx tells the two apart.
DWORD MoveTo(HDC dc, int x, int y) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  // Must be read before MoveToEx overwrites it.
  const DWORD old = GetCurrentPosition(dc);
  MoveToEx(dc, x, y, nullptr);
  return old;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return FALSE;
  DcAttributes& a = record->attributes;
  // Filled before the position changes, in logical units.
  if (old != nullptr) *old = POINT{static_cast<std::int16_t>(a.x), static_cast<std::int16_t>(a.y)};
  a.x = ClampCoordinate(x);
  a.y = ClampCoordinate(y);
  // The position is already updated here, so it also advances on a DC whose calls go to a
  // metafile. When RecordMetaCall returns true the call is done and no device sees it.
  if (RecordMetaCall(*record, MetaOp::MoveTo, a.x, a.y)) return TRUE;
  WithDevice(dc, [&](DcRecord& r, const PaintState& state) {
    // The stored position stays logical and is mapped at each use, so a LineTo after a change of
    // mapping starts from where the new mapping puts it.
    const Mapping& m = r.attributes.mapping;
    r.device->MoveTo(state, m.ToDeviceX(a.x), m.ToDeviceY(a.y));
  });
  return TRUE;
}

DWORD GetCurrentPosition(HDC dc) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  // x goes in the low word and y in the high word, each as 16 bits of two's complement: (3, -1)
  // gives 0xFFFF0003. Callers must read the halves back as signed values.
  return static_cast<DWORD>(
      MAKELONG(static_cast<WORD>(record->attributes.x), static_cast<WORD>(record->attributes.y)));
}

// Makes the end point the new current position. The device leaves the end pixel out, so a
// following LineTo draws the shared pixel as its first and no joint is painted twice.
BOOL LineTo(HDC dc, int x, int y) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return FALSE;
  DcAttributes& a = record->attributes;
  // The start must be saved now, as the next lines overwrite the position with the end.
  const int fromX = a.x;
  const int fromY = a.y;
  a.x = ClampCoordinate(x);
  a.y = ClampCoordinate(y);
  if (RecordMetaCall(*record, MetaOp::LineTo, a.x, a.y)) return TRUE;
  WithDevice(dc, [&](DcRecord& r, const PaintState& state) {
    const Mapping& m = r.attributes.mapping;
    r.device->Line(state, m.ToDeviceX(fromX), m.ToDeviceY(fromY), m.ToDeviceX(a.x), m.ToDeviceY(a.y));
  });
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  // An invalid DC falls through to WithDevice, which turns it into FALSE.
  if (DcRecord* record = FindDc(dc); record != nullptr && RecordMetaCall(*record, MetaOp::Rectangle, left, top, right, bottom))
    return TRUE;
  return WithDevice(dc, [&](DcRecord& r, const PaintState& state) {
           // A mapping with a reversed axis, or corners given in reverse, can put right before
           // left, while the device expects a normalised rectangle.
           const DevRect corners = ToDeviceRect(r, left, top, right, bottom);
           r.device->Rectangle(state, NormaliseDevRect(corners.left, corners.top, corners.right, corners.bottom));
         })
             ? TRUE
             : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || rect == nullptr) return 0;
  bool valid = false;
  const BrushPaint paint = BrushPaintOf(brush, *record, &valid);
  // Checked before recording, so a call with an invalid brush never reaches the metafile.
  if (!valid) return 0;
  if (RecordMetaCall(*record, MetaOp::FillRect, rect->left, rect->top, rect->right, rect->bottom, 0, brush)) return 1;
  if (paint.null) return 1;  // a null brush fills nothing but is no error
  const DevRect area = ToDeviceRect(*record, rect->left, rect->top, rect->right, rect->bottom);
  if (area.Empty()) return 1;
  WithDevice(dc, [&](DcRecord& r, const PaintState& state) { r.device->FillRect(state, area, brush, paint); });
  return 1;
}

// Draws a border one device pixel thick with the brush, whatever the mapping, because the strips
// are cut after the conversion to device space.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || rect == nullptr) return 0;
  bool valid = false;
  const BrushPaint paint = BrushPaintOf(brush, *record, &valid);
  if (!valid) return 0;
  if (RecordMetaCall(*record, MetaOp::FrameRect, rect->left, rect->top, rect->right, rect->bottom, 0, brush)) return 1;
  const DevRect area = ToDeviceRect(*record, rect->left, rect->top, rect->right, rect->bottom);
  if (paint.null || area.Empty()) return 1;
  WithDevice(dc, [&](DcRecord& r, const PaintState& state) {
    // The top and bottom strips take the full width and the left and right ones leave out those
    // rows, so the corners are not filled again. For (10, 10, 20, 15) the rows are 10 and 14, and
    // the columns 10 and 19 run from row 11 to 13.
    const DevRect sides[4] = {{area.left, area.top, area.right, area.top + 1},
                              {area.left, area.bottom - 1, area.right, area.bottom},
                              {area.left, area.top + 1, area.left + 1, area.bottom - 1},
                              {area.right - 1, area.top + 1, area.right, area.bottom - 1}};
    // A rectangle two pixels high leaves nothing for the side strips: top 10 and bottom 12 give
    // rows 11 to 11.
    for (const DevRect& side : sides) {
      if (!side.Empty()) r.device->FillRect(state, side, brush, paint);
    }
  });
  return 1;
}

void InvertRect(HDC dc, const RECT* rect) {
  if (rect == nullptr) return;
  if (DcRecord* record = FindDc(dc);
      record != nullptr && RecordMetaCall(*record, MetaOp::InvertRect, rect->left, rect->top, rect->right, rect->bottom))
    return;
  WithDevice(dc, [&](DcRecord& r, const PaintState& state) {
    const DevRect area = ToDeviceRect(r, rect->left, rect->top, rect->right, rect->bottom);
    // DSTINVERT uses neither brush nor source, so a second call on the same area restores it.
    if (!area.Empty()) r.device->PatBlt(state, area, DSTINVERT);
  });
}

// Inverts a dotted outline, so that drawing the same rectangle again removes it. Has no recording
// step, unlike InvertRect.
void DrawFocusRect(HDC dc, const RECT* rect) {
  if (rect == nullptr) return;
  WithDevice(dc, [&](DcRecord& r, const PaintState& given) {
    const DevRect corners = ToDeviceRect(r, rect->left, rect->top, rect->right, rect->bottom);
    const DevRect area = NormaliseDevRect(corners.left, corners.top, corners.right, corners.bottom);
    if (area.Empty()) return;
    // The changes go into a copy, so the DC's own pen and modes need no restoring.
    PaintState state = given;
    state.penPaint = PenPaint{false, RGB(0, 0, 0), 1, kAlternatePenStyle};
    state.rop2 = R2_NOT;
    state.bkMode = TRANSPARENT;
    // Right and bottom are excluded from the area, so the last pixels lie one before them.
    const int right = area.right - 1;
    const int bottom = area.bottom - 1;
    // Each line stops short of the pixel where the next begins, so each corner is inverted once;
    // twice would cancel out. An area of 5 x 4 pixels takes 4 + 3 + 4 + 3 = 14 pixels, its whole
    // outline.
    r.device->Line(state, area.left, area.top, right, area.top);
    r.device->Line(state, right, area.top, right, bottom);
    r.device->Line(state, right, bottom, area.left, bottom);
    r.device->Line(state, area.left, bottom, area.left, area.top);
  });
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (DcRecord* record = FindDc(dc); record != nullptr && RecordMetaCall(*record, MetaOp::PatBlt, x, y, width, height, rop))
    return TRUE;
  return WithDevice(dc, [&](DcRecord& r, const PaintState& state) {
           // A negative width or height extends to the left of x or above y in logical units;
           // normalising puts the corners in order.
           const DevRect corners = ToDeviceRect(r, x, y, x + width, y + height);
           const DevRect area = NormaliseDevRect(corners.left, corners.top, corners.right, corners.bottom);
           if (!area.Empty()) r.device->PatBlt(state, area, rop);
         })
             ? TRUE
             : FALSE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  // With a metafile there is no clip to test, so the colour counts as set.
  if (DcRecord* record = FindDc(dc); record != nullptr && RecordMetaCall(*record, MetaOp::SetPixel, x, y, 0, 0, color))
    return color & 0x00FFFFFFu;
  COLORREF result = CLR_INVALID;
  WithDevice(dc, [&](DcRecord& r, const PaintState& state) {
    const int dx = r.attributes.mapping.ToDeviceX(x);
    const int dy = r.attributes.mapping.ToDeviceY(y);
    r.device->SetPixel(state, dx, dy, color);
    // The device's SetPixel returns nothing, so the clip decides the result: CLR_INVALID outside
    // it, otherwise the colour without its high byte.
    if (state.clip->Contains(dx, dy)) result = color & 0x00FFFFFFu;
  });
  return result;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  // Remains the answer for an invalid DC and for an information context, where the lambda does not
  // run.
  COLORREF result = CLR_INVALID;
  WithDevice(dc, [&](DcRecord& r, const PaintState& state) {
    result = r.device->GetPixel(state, r.attributes.mapping.ToDeviceX(x), r.attributes.mapping.ToDeviceY(y));
  });
  return result;
}

// ---- Colours and modes ------------------------------------------------------------------------

COLORREF SetTextColor(HDC dc, COLORREF color) {
  // The lambda picks the field by reference, so one selector form serves both setters and getters.
  return SetAttribute(dc, color, CLR_INVALID, [](DcAttributes& a) -> COLORREF& { return a.textColor; });
}
COLORREF GetTextColor(HDC dc) {
  return GetAttribute(dc, CLR_INVALID, [](DcAttributes& a) -> COLORREF& { return a.textColor; });
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
  return SetAttribute(dc, color, CLR_INVALID, [](DcAttributes& a) -> COLORREF& { return a.bkColor; });
}
COLORREF GetBkColor(HDC dc) {
  return GetAttribute(dc, CLR_INVALID, [](DcAttributes& a) -> COLORREF& { return a.bkColor; });
}

int SetBkMode(HDC dc, int mode) {
  // A rejected mode leaves the DC as it was. 0 is not a valid mode, so it cannot be mistaken for a
  // previous one.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return SetAttribute(dc, mode, 0, [](DcAttributes& a) -> int& { return a.bkMode; });
}
int GetBkMode(HDC dc) {
  return GetAttribute(dc, 0, [](DcAttributes& a) -> int& { return a.bkMode; });
}

int SetROP2(HDC dc, int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return SetAttribute(dc, mode, 0, [](DcAttributes& a) -> int& { return a.rop2; });
}
int GetROP2(HDC dc) {
  return GetAttribute(dc, 0, [](DcAttributes& a) -> int& { return a.rop2; });
}

int SetStretchBltMode(HDC dc, int mode) {
  if (mode < 1 || mode > 4) return 0;
  return SetAttribute(dc, mode, 0, [](DcAttributes& a) -> int& { return a.stretchMode; });
}

// ---- Blits ------------------------------------------------------------------------------------

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
  DcRecord* target = FindDc(dest);
  if (target == nullptr) return FALSE;
  if (target->metafile != nullptr) {
    // Without a source the operation is a pattern blit, and PatBlt records it as such; `source`
    // may then be null.
    if (!RopReadsSource(rop)) return PatBlt(dest, x, y, width, height, rop);
    const DcRecord* from = FindDc(source);
    return from != nullptr &&
                   RecordMetaBlit(*target, x, y, width, height, *from, sourceX, sourceY, sourceWidth, sourceHeight, rop)
               ? TRUE
               : FALSE;
  }
  // Keeps its null surface when the operation reads no source, which Device::Blit allows.
  BlitSource blit;
  if (RopReadsSource(rop)) {
    DcRecord* from = FindDc(source);
    // Fails before the destination is touched when the source DC is invalid or its device has no
    // pixels, as with an information context.
    if (from == nullptr || from->device->Pixels() == nullptr) return FALSE;
    // The source goes through its own DC's mapping and the destination through its own, so the two
    // device sizes may differ; Blit stretches one over the other.
    const DevRect corners = ToDeviceRect(*from, sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight);
    blit.rect = NormaliseDevRect(corners.left, corners.top, corners.right, corners.bottom);
    if (blit.rect.Empty()) return TRUE;
    blit.surface = from->device->Pixels();
    blit.originX = from->originX;
    blit.originY = from->originY;
    blit.mono = from->device->Caps().bitsPixel == 1;
    blit.background = from->attributes.bkColor;
  }
  return WithDevice(dest, [&](DcRecord& r, const PaintState& state) {
           const DevRect corners = ToDeviceRect(r, x, y, x + width, y + height);
           const DevRect area = NormaliseDevRect(corners.left, corners.top, corners.right, corners.bottom);
           if (!area.Empty()) r.device->Blit(state, area, blit, rop);
         })
             ? TRUE
             : FALSE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  DcRecord* from = FindDc(source);
  DcRecord* target = FindDc(dest);
  if (target == nullptr) return FALSE;
  // The source rectangle covers as many source pixels as the destination covers its own.
  int sourceWidth = width;
  int sourceHeight = height;
  // Without a source DC the sizes stay as given; StretchBlt ignores them or, when the operation
  // needs a source, returns FALSE.
  if (from != nullptr) {
    const DevRect corners = ToDeviceRect(*target, x, y, x + width, y + height);
    const Mapping& m = from->attributes.mapping;
    // Converts the destination's device size to the source's logical units. If the destination
    // maps one unit to two pixels and the source one to one, a width of 10 covers 20 pixels and
    // sourceWidth becomes 20. Passing 10 would stretch the picture.
    sourceWidth = m.LengthToLogicalX(corners.right - corners.left);
    sourceHeight = m.LengthToLogicalY(corners.bottom - corners.top);
  }
  return StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
}
