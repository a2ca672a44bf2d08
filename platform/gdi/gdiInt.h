// Inside the GDI: the handle table of objects and DCs, shared by gdi.cpp (objects, DCs, mapping,
// clipping), draw.cpp (drawing calls) and text.cpp (fonts and text).
//
// A DC record holds its device (shared with other DCs for the screen), its origin on the device's
// surface, the visible area (for a screen DC what USER computed, screen.h; else the device's whole
// area), and its attributes with the mapping and its own
// clip, which SaveDC copies onto a stack. The clip that drawing sees is the visible area cut by
// the DC's own clip.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/device.h"
#include "platform/gdi/fontengine.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/region.h"

enum class GdiKind { Pen, Brush, Font, Palette, Region, Bitmap, Metafile, Dc };

struct DcAttributes {
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  int x = 0, y = 0;  // current position, logical
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT textAlign = 0;
  int charExtra = 0;
  int stretchMode = 1;
  int brushOrgX = 0, brushOrgY = 0;
  Mapping mapping;
  bool hasClip = false;
  RectList clip;  // the DC's own clip, device coordinates
};

struct MetaRecord;
using MetaRecords = std::vector<MetaRecord>;

struct DcRecord {
  bool fromGetDc = false;  // CreateScreenDc (FreeScreenDc) or CreateDC/CreateIC/CreateCompatibleDC (DeleteDC)
  bool memory = false;     // CreateCompatibleDC: draws on the selected bitmap
  HBITMAP bitmap = 0;
  std::shared_ptr<Surface> bitmapSurface;
  DeviceCaps baseCaps;  // memory DCs: the caps of the DC it is compatible with
  std::shared_ptr<MetaRecords> metafile;  // metafile DCs: what has been recorded
  HWND hwnd = 0;  // CreateScreenDc: the window USER made it for, a tag GDI only keeps
  std::shared_ptr<Device> device;
  int originX = 0, originY = 0;
  RectList visible;
  DcAttributes attributes;
  std::vector<DcAttributes> saved;
  // The font last realised for this DC: which object (by serial), at which device height.
  unsigned realizedSerial = 0;
  int realizedHeight = 0;
  std::shared_ptr<RealizedFont> realized;
};

struct GdiObject {
  GdiKind kind = GdiKind::Pen;
  bool stock = false;
  unsigned serial = 0;
  LOGPEN pen{};
  LOGBRUSH brush{};
  LOGFONT font{};
  RectList region;
  std::shared_ptr<Surface> bitmap;  // bitmaps: the pixels (0 or white for 1 bit)
  int bitsPixel = 32;
  HDC selectedInto = 0;
  bool patternMono = false;  // pattern brushes: the 8 x 8 cells
  std::array<COLORREF, 64> pattern{};
  std::shared_ptr<MetaRecords> metafile;  // metafiles: the recorded calls
  std::shared_ptr<DcRecord> dc;
};

GdiObject* FindGdiObject(HANDLE handle);
DcRecord* FindDc(HDC dc);
// Makes the stock objects on first use.
void MakeStockObjects();
// What the device sees of the DC; `clip` receives the visible clip that the state points to.
PaintState MakePaintState(HDC handle, const DcRecord& dc, RectList* clip);
// The paint of a brush handle (system-colour brushes included) for the DC; null paint for an
// invalid brush. `valid` (may be null) tells whether the handle is a brush.
BrushPaint BrushPaintOf(HBRUSH brush, const DcRecord& dc, bool* valid);
// The font selected into the DC, realised on its device (null when no font can be opened).
RealizedFont* RealizeDcFont(DcRecord& dc);
FontDevice FontDeviceOf(const DcRecord& dc);
// A new DC of the record with the default objects selected; 0 when the table is full.
HDC AllocateDc(DcRecord record);
// Handles to the GDI table for the metafile code.
HANDLE AllocateGdiObject(GdiObject object);
void EraseGdiObject(HANDLE handle);
// Metafile DCs (metafile.cpp): when `dc` records, appends the call and returns true.
enum class MetaOp {
  SetMapMode, SetWindowOrg, SetWindowExt, SetViewportOrg, SetViewportExt, OffsetWindowOrg, OffsetViewportOrg,
  IntersectClip, ExcludeClip, SaveDC, RestoreDC, MoveTo, LineTo, Rectangle, FillRect, FrameRect, InvertRect,
  PatBlt, SetPixel, TextOut, StretchBlt
};
bool RecordMetaCall(DcRecord& dc, MetaOp op, int a, int b = 0, int c = 0, int d = 0, DWORD extra = 0,
                    HBRUSH brush = 0);
// A blit that reads `source` (x, y, width, height logical on `dc`; the source rectangle logical on
// the source DC): the source's pixels are copied into the record. False when `dc` does not record
// or the source has no pixels.
bool RecordMetaBlit(DcRecord& dc, int x, int y, int width, int height, const DcRecord& source, int sourceX,
                    int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
bool RecordMetaText(DcRecord& dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                    const int* dx);

// Logical rectangles to device rectangles (corners converted, not normalised).
DevRect ToDeviceRect(const DcRecord& dc, int left, int top, int right, int bottom);

// Sets one attribute of a DC (through `field`, which returns a reference into DcAttributes) and
// returns its old value; `invalid` for an invalid DC.
template <typename T, typename Field>
T SetAttribute(HDC dc, T value, T invalid, Field field) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return invalid;
  T& slot = field(record->attributes);
  const T old = slot;
  slot = value;
  return old;
}

template <typename T, typename Field>
T GetAttribute(HDC dc, T invalid, Field field) {
  DcRecord* record = FindDc(dc);
  return record != nullptr ? field(record->attributes) : invalid;
}
