// The GDI's handle table: pens, brushes, fonts, regions, stock objects and DCs; DCs over devices,
// their mapping, clipping and saved states; the journal of recorded calls.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/gdi/gdiInt.h"
#include "platform/gdi/pdfdevice.h"
#include "platform/gdi/screen.h"

namespace {

// 1 to 31: system-colour brushes (COLOR_x + 1); 0x20 to 0x30: stock objects; then the rest.
constexpr HANDLE kStockBase = 0x20;
// Indices 0 to 16, so stock handles run from 0x20 to 0x30. Index 9 stays empty, which means code
// that walks this range must allow for one missing entry.
constexpr int kStockCount = 17;
// The 1 x 1 black and white bitmap that a new memory DC draws on (not a GetStockObject index).
constexpr HANDLE kDefaultBitmap = kStockBase + kStockCount;
// Lies above the stock handles and the default bitmap at 0x31, so Allocate can never hand out or
// overwrite one of them.
constexpr HANDLE kFirstHandle = 0x40;
constexpr HANDLE kLastHandle = 0xFFEF;

// The whole mutable state of the GDI except the desktop hook. ResetGdiForTests replaces it with a
// fresh value, so state added here is reset along with the rest.
struct GdiState {
  std::unordered_map<HANDLE, GdiObject> objects;
  // The handle that Allocate tries next. It moves on after each try, so a freed handle is not
  // reused until the counter has gone round.
  HANDLE next = kFirstHandle;
  // Serials tell apart two objects that had the same handle at different times. RealizeDcFont
  // depends on this to notice that its cached font is stale.
  unsigned nextSerial = 1;
  bool stockMade = false;
  std::vector<GdiCallRecord> journal;
  std::map<std::string, PrinterConfig> printers;
  Surface screenSurface;                       // made on first use, the desktop's screen size
  std::shared_ptr<RasterDevice> screenRaster;  // draws on screenSurface
  std::shared_ptr<Device> screenDamage;        // notes the damage, then draws through screenRaster
  std::shared_ptr<RecordingDevice> screen;     // logs, then draws through screenDamage
  DevRect damage;                              // screen coordinates; empty: nothing drawn
};

// The one instance that all functions below share. Nothing here takes a lock, so callers must not
// enter the GDI from two threads at once.
GdiState gdi;
// Outlives the resets: USER installs it once.
const DesktopServices* desktop = nullptr;

// Keeps one bounding box instead of a list of rectangles. Damage of (0,0)-(10,10) followed by
// (50,50)-(60,60) becomes (0,0)-(60,60), including the untouched area between them. The empty case
// is handled apart because otherwise the zero corner of an empty box would be pulled into the
// union.
void AddDamage(const DevRect& rect) {
  if (rect.Empty()) return;
  if (gdi.damage.Empty()) {
    gdi.damage = rect;
    return;
  }
  gdi.damage = DevRect{std::min(gdi.damage.left, rect.left), std::min(gdi.damage.top, rect.top),
                       std::max(gdi.damage.right, rect.right), std::max(gdi.damage.bottom, rect.bottom)};
}

// In front of the screen's raster device: every call that may change pixels adds its clip box
// (moved to the surface) to the damage.
class DamageDevice : public Device {
 public:
  // `next` is borrowed, not owned: GdiState holds the raster device that stands behind this one.
  DamageDevice(const DeviceCaps& caps, Device* next) : caps_(caps), next_(next) {}
  const DeviceCaps& Caps() const override { return caps_; }
  // Passed on without Note, since moving the pen position changes no pixel.
  void MoveTo(const PaintState& state, int x, int y) override { next_->MoveTo(state, x, y); }
  void Line(const PaintState& state, int x0, int y0, int x1, int y1) override {
    Note(state);
    next_->Line(state, x0, y0, x1, y1);
  }
  void Rectangle(const PaintState& state, const DevRect& rect) override {
    Note(state);
    next_->Rectangle(state, rect);
  }
  void FillRect(const PaintState& state, const DevRect& rect, HBRUSH brush, const BrushPaint& paint) override {
    Note(state);
    next_->FillRect(state, rect, brush, paint);
  }
  void PatBlt(const PaintState& state, const DevRect& rect, DWORD rop) override {
    Note(state);
    next_->PatBlt(state, rect, rop);
  }
  void Text(const PaintState& state, const TextDraw& text) override {
    Note(state);
    next_->Text(state, text);
  }
  void SetPixel(const PaintState& state, int x, int y, COLORREF color) override {
    Note(state);
    next_->SetPixel(state, x, y, color);
  }
  // Reading a pixel adds no damage.
  COLORREF GetPixel(const PaintState& state, int x, int y) override { return next_->GetPixel(state, x, y); }
  void Blit(const PaintState& state, const DevRect& rect, const BlitSource& source, DWORD rop) override {
    Note(state);
    next_->Blit(state, rect, source, rop);
  }
  const Surface* Pixels() const override { return next_->Pixels(); }

 private:
  // Uses the clip box as a cheap upper bound of what a call can change. The shape drawn is not
  // looked at, so a single SetPixel damages the whole clip box of its DC.
  static void Note(const PaintState& state) {
    if (state.clip == nullptr || state.clip->Empty()) return;
    DevRect box = state.clip->Box();
    // The clip is relative to the DC's origin, while damage is in screen coordinates. A clip box
    // of (0,0)-(50,20) in a DC with origin (100,200) damages (100,200)-(150,220).
    box = DevRect{box.left + state.originX, box.top + state.originY, box.right + state.originX,
                  box.bottom + state.originY};
    // Windows may hang over the screen edge; cutting to the surface keeps the damage box within
    // pixels that exist. A box wholly outside becomes empty and AddDamage drops it.
    AddDamage(IntersectDevRects(box, DevRect{0, 0, gdi.screenSurface.width, gdi.screenSurface.height}));
  }
  DeviceCaps caps_;
  Device* next_;
};

// Stores the object under the next free handle and gives it a new serial. The loop tries each
// handle of the range at most once and returns 0 when all are taken, so callers pass 0 on as their
// failure value.
HANDLE Allocate(GdiObject object) {
  for (int tries = 0; tries <= kLastHandle - kFirstHandle; ++tries) {
    HANDLE candidate = gdi.next;
    // Wraps before passing kLastHandle, so handles stay inside the range and never reach 0 or the
    // fixed handles below 0x40.
    gdi.next = candidate >= kLastHandle ? kFirstHandle : static_cast<HANDLE>(candidate + 1);
    if (gdi.objects.count(candidate) == 0) {
      object.serial = gdi.nextSerial++;
      gdi.objects[candidate] = std::move(object);
      return candidate;
    }
  }
  return 0;
}

// Unknown styles fall back to solid. The width is clamped to 0 to 32767 to fit the 16-bit LOGPEN
// field; it remains a logical width, which MakePaintState scales when the pen is used.
GdiObject MakePen(UINT style, int width, COLORREF color) {
  GdiObject object;
  object.kind = GdiKind::Pen;
  object.pen = LOGPEN{style <= PS_INSIDEFRAME ? style : static_cast<UINT>(PS_SOLID),
                      POINT{static_cast<std::int16_t>(std::clamp(width, 0, 32767)), 0}, color};
  return object;
}

// `hatch` has two uses, as in LOGBRUSH: the hatch index for BS_HATCHED, and the source bitmap's
// handle for BS_PATTERN.
GdiObject MakeBrush(UINT style, COLORREF color, int hatch) {
  GdiObject object;
  object.kind = GdiKind::Brush;
  object.brush = LOGBRUSH{style, color, static_cast<std::int16_t>(hatch)};
  return object;
}

// Used for the stock fonts. A positive height is a cell height and a negative one an em height,
// following the LOGFONT convention.
GdiObject MakeFont(std::int16_t height, std::int16_t weight, BYTE pitchAndFamily, const char* face) {
  GdiObject object;
  object.kind = GdiKind::Font;
  object.font.lfHeight = height;
  object.font.lfWeight = weight;
  object.font.lfPitchAndFamily = pitchAndFamily;
  std::strncpy(object.font.lfFaceName, face, LF_FACESIZE - 1);
  return object;
}

// These handles have no entry in the object table; the number itself names the colour.
// FindGdiObject returns null for them, so functions that accept such brushes have to test for them
// first.
bool IsSysColorBrush(HANDLE handle) { return handle >= 1 && handle <= kSystemColorBrushes; }

// The screen device, made on first use and made again (white) when the desktop's screen size
// changed since.
Device& Screen() {
  // The size is asked for again on each call, which is how a change of the desktop's screen size
  // is noticed.
  const DeviceCaps caps = ScreenCaps();
  if (gdi.screen == nullptr || gdi.screenSurface.width != caps.width || gdi.screenSurface.height != caps.height) {
    // Order matters here: the surface gets its new size before the raster device is built on it,
    // and each later device takes a plain pointer to the one made just before. Drawing then runs
    // from the recording device through the damage device to the raster device.
    gdi.screenSurface.Reset(caps.width, caps.height, RGB(255, 255, 255));
    gdi.screenRaster = std::make_shared<RasterDevice>(&gdi.screenSurface, caps);
    gdi.screenDamage = std::make_shared<DamageDevice>(caps, gdi.screenRaster.get());
    gdi.screen = std::make_shared<RecordingDevice>(caps, gdi.screenDamage.get());
    // A new surface has new pixels everywhere, so the whole screen counts as damaged, including
    // after the first use.
    AddDamage(DevRect{0, 0, caps.width, caps.height});
  }
  return *gdi.screen;
}

// Calls Screen first so that the pointer is set and matches the current screen size. The returned
// share keeps the recording device itself alive while a DC holds it.
std::shared_ptr<Device> ScreenShared() {
  Screen();
  return gdi.screen;
}

}  // namespace

// Common last step for all kinds of DC. The caller fills in device, origin and visible area; pen,
// brush and font are overwritten here with the stock defaults, so setting them beforehand has no
// effect. Returns 0 when the handle table is full.
HDC AllocateDc(DcRecord record) {
  MakeStockObjects();
  record.attributes.pen = GetStockObject(BLACK_PEN);
  record.attributes.brush = GetStockObject(WHITE_BRUSH);
  record.attributes.font = GetStockObject(SYSTEM_FONT);
  GdiObject object;
  object.kind = GdiKind::Dc;
  object.dc = std::make_shared<DcRecord>(std::move(record));
  return Allocate(std::move(object));
}

namespace {

// Common path of CreateDC and CreateIC. The driver name decides between display and printer. An
// information context gets an InfoDevice with the same capabilities in place of a device that
// draws.
HDC MakeDeviceDc(const char* driver, const char* device, bool information) {
  if (driver == nullptr || driver[0] == '\0') return 0;
  DcRecord record;
  if (SameNameNoCase(driver, "DISPLAY")) {
    const DeviceCaps caps = ScreenCaps();
    record.device = information ? std::make_shared<InfoDevice>(caps, std::vector<PrinterFace>{}, false) : ScreenShared();
    record.visible = RectList(DevRect{0, 0, caps.width, caps.height});
    return AllocateDc(std::move(record));
  }
  // The display needs no device name but a printer does, because its configuration is looked up by
  // that name.
  if (device == nullptr || device[0] == '\0') return 0;
  // A configuration set through ConfigurePrinter wins, whatever the driver is called. Without one,
  // the driver name "PDF" gets the built-in configuration and other drivers get a default one,
  // whose `present` flag then decides. The device name is compared with regard to case, the driver
  // name without.
  auto configured = gdi.printers.find(device);
  const PrinterConfig config = configured != gdi.printers.end() ? configured->second
                               : SameNameNoCase(driver, "PDF")  ? PdfDriverConfig()
                                                                : PrinterConfig{};
  if (!config.present) return 0;
  const DeviceCaps caps = PrinterCaps(config);
  if (information) {
    record.device = std::make_shared<InfoDevice>(caps, config.faces, true);
  } else {
    record.device = std::make_shared<PdfPrinterDevice>(caps, config);
  }
  // The visible area of a printer DC is the full page size that its capabilities give, starting at
  // (0,0).
  record.visible = RectList(DevRect{0, 0, caps.width, caps.height});
  return AllocateDc(std::move(record));
}

// Packs x into the low word and y into the high word, the return format of the older Set and Get
// calls. Values are clamped to 16 bits first, so (-1, 2) gives 0x0002FFFF and 40000 becomes 32767
// instead of turning negative.
DWORD PackPoint(int x, int y) {
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(ClampToShort(x)), static_cast<WORD>(ClampToShort(y))));
}

const DeviceCaps& CapsOf(const DcRecord& dc) { return dc.device->Caps(); }

// The area that drawing may touch: the visible area, cut by the DC's own clip if it has one. It
// works on a copy, so neither stored list changes, and the result is up to date when `visible` has
// been replaced.
RectList VisibleClip(const DcRecord& dc) {
  RectList clip = dc.visible;
  if (dc.attributes.hasClip) clip.IntersectWith(dc.attributes.clip);
  return clip;
}

// Makes the bitmap the drawing surface of a memory DC.
void SelectMemoryBitmap(DcRecord& dc, HBITMAP handle, const GdiObject& bitmap) {
  // Changes only the DC's side of the link. Marking the bitmap through selectedInto is left to
  // SelectObject, because the default bitmap is shared and must not be marked.
  dc.bitmap = handle;
  // The DC shares ownership of the surface. The raster device below holds a plain pointer to it,
  // so this share must last as long as that device.
  dc.bitmapSurface = bitmap.bitmap;
  // Starts from the capabilities of the DC this one was made compatible with, not from the current
  // device. Resolution and the like thus survive any number of bitmap changes, while size and
  // depth follow the bitmap.
  DeviceCaps caps = dc.baseCaps;
  caps.width = bitmap.bitmap->width;
  caps.height = bitmap.bitmap->height;
  caps.bitsPixel = bitmap.bitsPixel;
  dc.device = std::make_shared<RasterDevice>(dc.bitmapSurface.get(), caps);
  dc.visible = RectList(DevRect{0, 0, caps.width, caps.height});
}

}  // namespace

// ---- Internal services ------------------------------------------------------------------------

HANDLE AllocateGdiObject(GdiObject object) { return Allocate(std::move(object)); }
// Erases without the checks of DeleteObject: stock objects and objects still selected go too, so
// the caller must know that nothing uses the handle.
void EraseGdiObject(HANDLE handle) { gdi.objects.erase(handle); }

// The pointer stays good while other objects are added, since unordered_map does not move its
// elements, but ends when this object is erased. Null for unknown handles, for 0 and for
// system-colour brushes.
GdiObject* FindGdiObject(HANDLE handle) {
  auto found = gdi.objects.find(handle);
  return found == gdi.objects.end() ? nullptr : &found->second;
}

// Turns a handle of another kind into null, so the public calls need a single test for a bad DC.
// The pointer must not be used after the DC is deleted.
DcRecord* FindDc(HDC dc) {
  GdiObject* object = FindGdiObject(dc);
  return (object != nullptr && object->kind == GdiKind::Dc) ? object->dc.get() : nullptr;
}

// Fills the fixed handles directly instead of going through Allocate, so a stock object has the
// same handle at any time: index 7, the black pen, is 0x27. Repeated calls return at once.
void MakeStockObjects() {
  if (gdi.stockMade) return;
  gdi.stockMade = true;
  const COLORREF brushColors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                  RGB(0, 0, 0)};
  for (int i = 0; i < kStockCount; ++i) {
    GdiObject object;
    // The first five stock indices are the solid brushes from white to black, in the order of
    // brushColors.
    if (i <= BLACK_BRUSH) {
      object = MakeBrush(BS_SOLID, brushColors[i], 0);
    } else if (i == NULL_BRUSH) {
      object = MakeBrush(BS_NULL, 0, 0);
    } else if (i == WHITE_PEN) {
      object = MakePen(PS_SOLID, 0, RGB(255, 255, 255));
    } else if (i == BLACK_PEN) {
      object = MakePen(PS_SOLID, 0, RGB(0, 0, 0));
    } else if (i == NULL_PEN) {
      object = MakePen(PS_NULL, 0, 0);
    } else if (i == 9) {
      continue;  // no stock object has this index
    } else if (i == DEFAULT_PALETTE) {
      object.kind = GdiKind::Palette;
    } else if (i == SYSTEM_FONT || i == DEVICE_DEFAULT_FONT) {
      object = MakeFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
    } else if (i == ANSI_VAR_FONT) {
      object = MakeFont(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    } else if (i == ANSI_FIXED_FONT) {
      object = MakeFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier");
    } else if (i == OEM_FIXED_FONT) {
      object = MakeFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal");
    } else {
      object = MakeFont(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
    }
    // The stock flag makes DeleteObject report success without deleting, and keeps these objects
    // out of the test count.
    object.stock = true;
    object.serial = gdi.nextSerial++;
    gdi.objects[static_cast<HANDLE>(kStockBase + i)] = object;
  }
  GdiObject bitmap;
  bitmap.kind = GdiKind::Bitmap;
  bitmap.stock = true;
  bitmap.serial = gdi.nextSerial++;
  bitmap.bitsPixel = 1;
  // One surface serves all memory DCs that have no bitmap of their own selected, so they share
  // this single pixel.
  bitmap.bitmap = std::make_shared<Surface>();
  bitmap.bitmap->Reset(1, 1, 0);
  gdi.objects[kDefaultBitmap] = bitmap;
}

// Resolves a brush handle into what a device needs to fill with it. `valid` separates two cases
// that both give a null paint: a handle that is no brush sets it to false, a hollow brush sets it
// to true. Colours that depend on the DC are read at the time of the call, so a later SetBkColor
// affects the next fill without reselecting the brush.
BrushPaint BrushPaintOf(HBRUSH brush, const DcRecord& dc, bool* valid) {
  BrushPaint paint;
  paint.null = true;
  if (valid != nullptr) *valid = false;
  if (IsSysColorBrush(brush)) {
    if (valid != nullptr) *valid = true;
    paint.null = false;
    // Before USER has installed the desktop services there is no colour table to ask, and black is
    // used. Handle 1 stands for colour index 0.
    paint.color = desktop != nullptr ? desktop->systemColor(brush - 1) : RGB(0, 0, 0);
    return paint;
  }
  GdiObject* object = FindGdiObject(brush);
  if (object == nullptr || object->kind != GdiKind::Brush) return paint;
  if (valid != nullptr) *valid = true;
  if (object->brush.lbStyle == BS_NULL) return paint;
  paint.null = false;
  paint.color = object->brush.lbColor;
  if (object->brush.lbStyle == BS_HATCHED) {
    paint.hatch = object->brush.lbHatch;
    // The gaps between hatch lines take the DC's background colour, unless its background mode
    // leaves them transparent.
    paint.background = dc.attributes.bkColor;
    paint.transparentGaps = dc.attributes.bkMode == TRANSPARENT;
  } else if (object->brush.lbStyle == BS_PATTERN) {
    paint.patterned = true;
    paint.monoPattern = object->patternMono;
    paint.pattern = object->pattern;
    // Text and background colour travel along for monochrome patterns, which have no colours of
    // their own; monoPattern tells the device which case it has.
    paint.foreground = dc.attributes.textColor;
    paint.background = dc.attributes.bkColor;
  }
  // Reached by solid, hatched and pattern brushes. The null and system-colour brushes return
  // earlier, as an origin makes no difference to them.
  paint.originX = dc.attributes.brushOrgX;
  paint.originY = dc.attributes.brushOrgY;
  return paint;
}

// Gathers all that a device needs for one call, so devices never look into the handle table. The
// state keeps a pointer to `*clip`, which belongs to the caller and has to live as long as the
// state is used.
PaintState MakePaintState(HDC handle, const DcRecord& dc, RectList* clip) {
  PaintState state;
  state.dc = handle;
  state.hwnd = dc.hwnd;
  const DcAttributes& a = dc.attributes;
  state.pen = a.pen;
  state.brush = a.brush;
  state.font = a.font;
  if (const GdiObject* pen = FindGdiObject(a.pen); pen != nullptr && pen->kind == GdiKind::Pen) {
    state.penPaint.null = pen->pen.lopnStyle == PS_NULL;
    state.penPaint.color = pen->pen.lopnColor;
    state.penPaint.style = pen->pen.lopnStyle;
    // Wider than any surface draws the same as this.
    state.penPaint.width = std::clamp(std::abs(a.mapping.LengthToDeviceX(pen->pen.lopnWidth.x)), 1, 8192);
  } else {
    // A pen handle that no longer names a pen draws no outline.
    state.penPaint.null = true;
  }
  state.brushPaint = BrushPaintOf(a.brush, dc, nullptr);
  state.textColor = a.textColor;
  state.bkColor = a.bkColor;
  state.bkMode = a.bkMode;
  state.rop2 = a.rop2;
  state.originX = dc.originX;
  state.originY = dc.originY;
  *clip = VisibleClip(dc);
  state.clip = clip;
  return state;
}

// Maps the two corners without sorting them, so with an axis that runs upwards top may come out
// greater than bottom. LogicalToDeviceBox sorts them for callers that need a proper rectangle.
DevRect ToDeviceRect(const DcRecord& dc, int left, int top, int right, int bottom) {
  const Mapping& m = dc.attributes.mapping;
  return DevRect{m.ToDeviceX(left), m.ToDeviceY(top), m.ToDeviceX(right), m.ToDeviceY(bottom)};
}

// The face list belongs to the DC's device; the result must not be kept longer than that device.
FontDevice FontDeviceOf(const DcRecord& dc) {
  FontDevice device;
  device.logPixelsX = CapsOf(dc).logPixelsX;
  device.logPixelsY = CapsOf(dc).logPixelsY;
  device.printerFaces = dc.device->DeviceFaces();
  return device;
}

// Returns the font in device pixels for the DC's present mapping, realising it again when font or
// scale changed. The DC keeps the last one, so the returned pointer holds until the next call that
// needs another font. Null when the selected handle is no font or no font file can be opened.
RealizedFont* RealizeDcFont(DcRecord& dc) {
  GdiObject* font = FindGdiObject(dc.attributes.font);
  if (font == nullptr || font->kind != GdiKind::Font) return nullptr;
  const int height = font->font.lfHeight;
  int deviceHeight = 0;
  if (height != 0) {
    // The height is scaled without its sign and is at least one pixel; the sign is put back
    // afterwards since it tells cell height from em height. A height of -12 under a mapping that
    // doubles gives -24. A height of 0 skips this and stays 0, leaving the choice of size to
    // RealizeFont.
    deviceHeight = std::max(1, std::abs(dc.attributes.mapping.LengthToDeviceY(std::abs(height))));
    if (height < 0) deviceHeight = -deviceHeight;
  }
  // Compares the serial, not the handle: a new font may have received the handle of a deleted one.
  // The device height covers changes of mapping mode and extents.
  if (dc.realized == nullptr || dc.realizedSerial != font->serial || dc.realizedHeight != deviceHeight) {
    dc.realized = RealizeFont(font->font, deviceHeight, FontDeviceOf(dc));
    dc.realizedSerial = font->serial;
    dc.realizedHeight = deviceHeight;
  }
  return dc.realized.get();
}

void AppendGdiRecord(GdiCallRecord record) { gdi.journal.push_back(std::move(record)); }

// ---- Device contexts --------------------------------------------------------------------------

HDC CreateScreenDc(HWND window, int originX, int originY, const RectList& visible) {
  DcRecord record;
  record.fromGetDc = true;
  record.hwnd = window;
  record.device = ScreenShared();
  record.originX = originX;
  record.originY = originY;
  record.visible = visible;
  return AllocateDc(std::move(record));
}

// Fails when the window is not the one the DC was made for, so a mismatched release leaves the DC
// in place.
BOOL FreeScreenDc(HWND window, HDC dc) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || !record->fromGetDc || record->hwnd != window) return FALSE;
  gdi.objects.erase(dc);
  return TRUE;
}

// 0 is also the answer for a screen DC that was made with window 0; IsScreenDc tells the two cases
// apart.
HWND WindowFromScreenDc(HDC dc) {
  DcRecord* record = FindDc(dc);
  return record != nullptr && record->fromGetDc ? record->hwnd : 0;
}

// True for DCs from CreateScreenDc. A DC from CreateDC("DISPLAY") draws on the same screen but
// answers FALSE.
BOOL IsScreenDc(HDC dc) {
  DcRecord* record = FindDc(dc);
  return record != nullptr && record->fromGetDc ? TRUE : FALSE;
}

// The port name and the initialisation data are accepted for the sake of the signature and
// ignored.
HDC CreateDC(const char* driver, const char* device, const char*, const void*) {
  return MakeDeviceDc(driver, device, false);
}

HDC CreateIC(const char* driver, const char* device, const char*, const void*) {
  return MakeDeviceDc(driver, device, true);
}

BOOL DeleteDC(HDC dc) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || record->fromGetDc) return FALSE;
  // Frees the bitmap for selection into another DC and for DeleteObject. This has to happen before
  // the record is erased, because the record holds the bitmap's handle. The stock bitmap carries
  // no mark to clear.
  if (GdiObject* bitmap = FindGdiObject(record->bitmap); bitmap != nullptr && !bitmap->stock) bitmap->selectedInto = 0;
  gdi.objects.erase(dc);
  return TRUE;
}

// Saves a full copy of the attributes: pen, brush, font, colours, mapping and clip. The bitmap of
// a memory DC lies outside them and is not saved. The result is the level for RestoreDC, 1 for the
// first save.
int SaveDC(HDC dc) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  RecordMetaCall(*record, MetaOp::SaveDC, 0);
  // Done for metafile DCs as well, so that the levels returned match the recorded calls.
  record->saved.push_back(record->attributes);
  return static_cast<int>(record->saved.size());
}

// A positive level names a saved state, a negative one counts back from the latest. The restored
// state and all later ones are dropped.
BOOL RestoreDC(HDC dc, int level) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || level == 0) return FALSE;
  RecordMetaCall(*record, MetaOp::RestoreDC, level);
  const int depth = static_cast<int>(record->saved.size());
  // With three saved states, level -1 gives 3 + (-1) + 1 = 3, the latest, and -3 gives 1, the
  // oldest. Level -4 gives 0 and is refused by the range test.
  const int target = level > 0 ? level : depth + level + 1;
  if (target < 1 || target > depth) return FALSE;
  record->attributes = record->saved[static_cast<std::size_t>(target - 1)];
  record->saved.resize(static_cast<std::size_t>(target - 1));
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  const DeviceCaps& caps = CapsOf(*record);
  switch (index) {
    case DRIVERVERSION: return 0x0300;
    case TECHNOLOGY: return caps.technology;
    // Millimetres from pixels: an inch is 25.4 mm, and both factors are multiplied by ten to stay
    // in integers. 960 pixels at 96 per inch give 960 * 254 / 960 = 254 mm.
    case HORZSIZE: return MulDiv(caps.width, 254, caps.logPixelsX * 10);
    case VERTSIZE: return MulDiv(caps.height, 254, caps.logPixelsY * 10);
    case HORZRES: return caps.width;
    case VERTRES: return caps.height;
    case BITSPIXEL: return caps.bitsPixel;
    case PLANES: return caps.planes;
    case NUMBRUSHES: case NUMPENS: return -1;
    case NUMFONTS: return 0;
    // Two colours for 1 bit and 256 for 8 bits; deeper devices report -1, for more than can
    // usefully be counted.
    case NUMCOLORS: return caps.bitsPixel <= 8 ? 1 << caps.bitsPixel : -1;
    case RASTERCAPS: return caps.rasterCaps;
    // The axis with fewer pixels per inch has the wider pixels. At 100 by 200 per inch ASPECTX is
    // 36 and ASPECTY is 18; equal resolutions give 36 for both.
    case ASPECTX: return MulDiv(36, caps.logPixelsY, std::max(caps.logPixelsX, caps.logPixelsY));
    case ASPECTY: return MulDiv(36, caps.logPixelsX, std::max(caps.logPixelsX, caps.logPixelsY));
    case ASPECTXY: return 51;
    case LOGPIXELSX: return caps.logPixelsX;
    case LOGPIXELSY: return caps.logPixelsY;
    case SIZEPALETTE: return 0;
    default: return 0;
  }
}

void ConfigurePrinter(const char* device, const PrinterConfig& config) {
  // A second call for the same name replaces the configuration. It takes effect for DCs created
  // afterwards, as MakeDeviceDc is where the map is read.
  if (device != nullptr) gdi.printers[device] = config;
}

// Hands the call to the DC's device together with a full paint state. `record` must not be touched
// once the device has been called, since the DC may be gone by then.
int Escape(HDC dc, int escape, int count, const void* in, void* out) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  RectList clip;
  const PaintState state = MakePaintState(dc, *record, &clip);
  // The abort procedure that a printer calls may delete the DC: the device outlives the call.
  const std::shared_ptr<Device> device = record->device;
  return device->Escape(state, escape, count, in, out);
}

// ---- Objects ----------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
  return Allocate(MakePen(style < 0 ? static_cast<UINT>(PS_SOLID) : static_cast<UINT>(style), width, color));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen != nullptr ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : 0;
}

HBRUSH CreateSolidBrush(COLORREF color) { return Allocate(MakeBrush(BS_SOLID, color, 0)); }

// A hatch index out of range becomes 0, the horizontal hatch, so devices see valid indices.
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  return Allocate(MakeBrush(BS_HATCHED, color, (hatch >= HS_HORIZONTAL && hatch <= HS_DIAGCROSS) ? hatch : 0));
}

// Pattern brushes are not made here: any style but solid, null and hatched returns 0, and
// CreatePatternBrush takes the bitmap directly.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr) return 0;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_NULL: return Allocate(MakeBrush(BS_NULL, 0, 0));
    case BS_HATCHED: return CreateHatchBrush(brush->lbHatch, brush->lbColor);
    default: return 0;
  }
}

// Pixels are held as 32-bit values whatever the depth; bitsPixel remembers whether the bitmap
// counts as monochrome. Depths other than 1 become 32, and `bits` must then hold four bytes per
// pixel.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1) return 0;
  // A size of 0 gives a bitmap of one pixel in that direction, so no surface is ever empty. `bits`
  // is not read in that case.
  const int w = std::max(width, 1);
  const int h = std::max(height, 1);
  GdiObject object;
  object.kind = GdiKind::Bitmap;
  object.bitsPixel = bitsPerPixel == 1 ? 1 : 32;
  object.bitmap = std::make_shared<Surface>();
  object.bitmap->Reset(w, h, object.bitsPixel == 1 ? 0x00FFFFFFu : 0);
  if (bits != nullptr && width > 0 && height > 0) {
    const auto* bytes = static_cast<const BYTE*>(bits);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t& pixel = object.bitmap->pixels[static_cast<std::size_t>(y * w + x)];
        if (object.bitsPixel == 1) {
          // Monochrome rows are padded to whole 16-bit words: 17 pixels take (17 + 15) / 16 * 2 =
          // 4 bytes. Inside a byte the highest bit is the leftmost pixel.
          const BYTE byte = bytes[static_cast<std::size_t>(y * ((width + 15) / 16 * 2) + x / 8)];
          pixel = (byte & (0x80 >> (x % 8))) != 0 ? 0x00FFFFFFu : 0;
        } else {
          std::uint32_t value = 0;
          // Copied with memcpy because the caller's buffer need not be aligned for 32-bit reads.
          // The top byte is cleared next, since a pixel holds just the three colour bytes.
          std::memcpy(&value, bytes + static_cast<std::size_t>(y * width + x) * 4, sizeof value);
          pixel = value & 0x00FFFFFFu;
        }
      }
    }
  }
  return Allocate(std::move(object));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  // Takes the depth of what the DC draws on at present. A new memory DC still has the 1 x 1
  // monochrome bitmap, so asking it gives a monochrome bitmap; asking the screen DC gives a colour
  // one if the screen has colour.
  const HBITMAP bitmap = CreateBitmap(width, height, 1, static_cast<UINT>(CapsOf(*record).bitsPixel), nullptr);
  if (GdiObject* object = FindGdiObject(bitmap); object != nullptr) {
    // CreateBitmap starts monochrome bitmaps white; compatible ones start at zero for either
    // depth.
    std::fill(object->bitmap->pixels.begin(), object->bitmap->pixels.end(), 0u);
  }
  return bitmap;
}

// Makes a DC that draws into a bitmap, at first the shared 1 x 1 one. The caller has to select a
// bitmap of its own before drawing anything useful. DC 0 means compatible with the screen.
HDC CreateCompatibleDC(HDC dc) {
  DcRecord record;
  record.memory = true;
  if (dc != 0) {
    DcRecord* base = FindDc(dc);
    if (base == nullptr) return 0;
    // From another memory DC the base capabilities are passed on, not the current ones, which
    // carry the size and depth of whatever bitmap is selected there.
    record.baseCaps = base->memory ? base->baseCaps : CapsOf(*base);
  } else {
    record.baseCaps = ScreenCaps();
  }
  // The default bitmap is fetched and dereferenced on the next line, so it has to exist by now;
  // AllocateDc would make it too late.
  MakeStockObjects();
  SelectMemoryBitmap(record, kDefaultBitmap, *FindGdiObject(kDefaultBitmap));
  return AllocateDc(std::move(record));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  GdiObject* source = FindGdiObject(bitmap);
  if (source == nullptr || source->kind != GdiKind::Bitmap) return 0;
  // The handle is kept so that GetObject can report it. Drawing uses the copied pixels, so the
  // bitmap may be deleted or changed without affecting the brush.
  GdiObject object = MakeBrush(BS_PATTERN, 0, static_cast<int>(bitmap));
  object.patternMono = source->bitsPixel == 1;
  const Surface& pixels = *source->bitmap;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Takes the top left 8 x 8 pixels. A smaller bitmap repeats: with a width of 4, column 5
      // reads column 5 % 4 = 1.
      object.pattern[static_cast<std::size_t>(y * 8 + x)] =
          pixels.pixels[static_cast<std::size_t>((y % pixels.height) * pixels.width + (x % pixels.width))];
    }
  }
  return Allocate(std::move(object));
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (font == nullptr) return 0;
  GdiObject object;
  object.kind = GdiKind::Font;
  object.font = *font;
  // The caller's name may fill the array without a terminator; ending it here lets later code
  // treat it as a C string.
  object.font.lfFaceName[LF_FACESIZE - 1] = '\0';
  return Allocate(std::move(object));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                 BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                 BYTE pitchAndFamily, const char* faceName) {
  // Zeroed first, because strncpy below adds no terminator to a name of full length. A null face
  // name leaves the name empty.
  LOGFONT font{};
  font.lfHeight = ClampToShort(height);
  font.lfWidth = ClampToShort(width);
  font.lfEscapement = ClampToShort(escapement);
  font.lfOrientation = ClampToShort(orientation);
  font.lfWeight = ClampToShort(weight);
  font.lfItalic = italic;
  font.lfUnderline = underline;
  font.lfStrikeOut = strikeOut;
  font.lfCharSet = charSet;
  font.lfOutPrecision = outPrecision;
  font.lfClipPrecision = clipPrecision;
  font.lfQuality = quality;
  font.lfPitchAndFamily = pitchAndFamily;
  if (faceName != nullptr) std::strncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirect(&font);
}

HGDIOBJ GetStockObject(int index) {
  MakeStockObjects();
  if (index < 0 || index >= kStockCount) return 0;
  auto handle = static_cast<HANDLE>(kStockBase + index);
  // The lookup turns the unused index 9 into 0. For the others the same handle comes back on each
  // call.
  return FindGdiObject(handle) != nullptr ? handle : 0;
}

// Replaces the DC's object of the same kind and returns the former handle, which callers select
// back before deleting their own. Returns 0 on failure. System-colour brushes have no table entry
// and cannot be selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DcRecord* record = FindDc(dc);
  GdiObject* selected = FindGdiObject(object);
  if (record == nullptr || selected == nullptr) return 0;
  DcAttributes& a = record->attributes;
  HGDIOBJ previous = 0;
  switch (selected->kind) {
    case GdiKind::Pen: previous = a.pen; a.pen = object; break;
    case GdiKind::Brush: previous = a.brush; a.brush = object; break;
    case GdiKind::Font: previous = a.font; a.font = object; break;
    // A region is copied into the clip, so there is no former handle to give back. The result is
    // the type of the resulting clip instead.
    case GdiKind::Region: return static_cast<HGDIOBJ>(SelectClipRgn(dc, object));
    case GdiKind::Bitmap: {
      // A bitmap fits memory DCs alone and can be in one DC at a time. Selecting it again into the
      // same DC is allowed, and the stock bitmap may be in many.
      if (!record->memory || (selected->selectedInto != 0 && selected->selectedInto != dc && !selected->stock)) return 0;
      previous = record->bitmap;
      // The old bitmap is released before the new one is marked. When both are the same bitmap,
      // the reverse order would leave it unmarked while still selected.
      if (GdiObject* old = FindGdiObject(previous); old != nullptr && !old->stock) old->selectedInto = 0;
      if (!selected->stock) selected->selectedInto = dc;
      SelectMemoryBitmap(*record, object, *selected);
      break;
    }
    default: return 0;
  }
  return previous;
}

// Refuses objects that a DC still refers to, so that handles in DC attributes stay valid. Regions
// need no such check because SelectClipRgn copies them. System-colour brushes and stock objects
// report success and stay.
BOOL DeleteObject(HGDIOBJ object) {
  if (IsSysColorBrush(object)) return TRUE;
  GdiObject* record = FindGdiObject(object);
  if (record == nullptr || record->kind == GdiKind::Dc) return FALSE;
  if (record->stock) return TRUE;
  if (record->kind == GdiKind::Bitmap && record->selectedInto != 0) return FALSE;
  // Selected into a DC, now or in a state that RestoreDC would bring back.
  auto holds = [object](const DcAttributes& a) { return a.pen == object || a.brush == object || a.font == object; };
  // A scan of the whole table: pens, brushes and fonts keep no count of the DCs that use them,
  // unlike bitmaps with selectedInto.
  for (auto& [handle, other] : gdi.objects) {
    if (other.kind != GdiKind::Dc) continue;
    if (holds(other.dc->attributes)) return FALSE;
    if (std::any_of(other.dc->saved.begin(), other.dc->saved.end(), holds)) return FALSE;
  }
  gdi.objects.erase(object);
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
  GdiObject* record = FindGdiObject(object);
  if (record == nullptr) return 0;
  // Declared outside the branches because `source` may point to it until the copy at the end.
  BITMAP bitmapInfo{};
  const void* source = nullptr;
  int length = 0;
  if (record->kind == GdiKind::Pen) {
    source = &record->pen;
    length = static_cast<int>(sizeof(LOGPEN));
  } else if (record->kind == GdiKind::Brush) {
    source = &record->brush;
    length = static_cast<int>(sizeof(LOGBRUSH));
  } else if (record->kind == GdiKind::Font) {
    source = &record->font;
    length = static_cast<int>(sizeof(LOGFONT));
  } else if (record->kind == GdiKind::Bitmap) {
    const int width = record->bitmap->width;
    bitmapInfo = BITMAP{0,
                        ClampToShort(width),
                        ClampToShort(record->bitmap->height),
                        ClampToShort(record->bitsPixel == 1 ? (width + 15) / 16 * 2 : width * 4),
                        1,
                        static_cast<BYTE>(record->bitsPixel),
                        nullptr};
    source = &bitmapInfo;
    length = static_cast<int>(sizeof(BITMAP));
  } else {
    return 0;
  }
  // A null buffer asks for the size needed. With a buffer, at most `size` bytes are copied and the
  // number copied is returned; a negative size copies nothing.
  if (buffer == nullptr) return length;
  length = std::min(length, std::max(size, 0));
  std::memcpy(buffer, source, static_cast<std::size_t>(length));
  return length;
}

// Nothing is to be undone: the brush origin is read from the DC each time a brush is resolved. The
// result just tells whether the handle is a brush.
BOOL UnrealizeObject(HGDIOBJ object) {
  if (IsSysColorBrush(object)) return TRUE;
  GdiObject* record = FindGdiObject(object);
  return (record != nullptr && record->kind == GdiKind::Brush) ? TRUE : FALSE;
}

// The origin is kept at full range in the DC; the 16-bit clamp applies to the returned old value.
DWORD SetBrushOrg(HDC dc, int x, int y) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  const DWORD old = PackPoint(record->attributes.brushOrgX, record->attributes.brushOrgY);
  record->attributes.brushOrgX = x;
  record->attributes.brushOrgY = y;
  return old;
}

// ---- Mapping ----------------------------------------------------------------------------------

int SetMapMode(HDC dc, int mode) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  // When the call has been recorded into a metafile the DC's own mapping stays as it is, and its
  // mode is returned as the old one.
  if (RecordMetaCall(*record, MetaOp::SetMapMode, mode)) return record->attributes.mapping.mode;
  Mapping& m = record->attributes.mapping;
  const int old = m.mode;
  if (!SetMappingMode(m, mode, CapsOf(*record).logPixelsX, CapsOf(*record).logPixelsY)) return 0;
  return old;
}

int GetMapMode(HDC dc) {
  DcRecord* record = FindDc(dc);
  return record != nullptr ? record->attributes.mapping.mode : 0;
}

namespace {

// The order must match kSet in SetMappingPair, which is indexed by these values.
enum class MapField { WindowOrg, WindowExt, ViewportOrg, ViewportExt };

// Sets (or, with `offset`, moves) one pair of the mapping; the old pair into *oldX, *oldY.
bool SetMappingPair(HDC dc, MapField field, int x, int y, bool offset, int* oldX, int* oldY) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return false;
  Mapping& m = record->attributes.mapping;
  // On a metafile DC the call is recorded and the mapping left alone, so there are no old values
  // and zeros are reported. Offsets exist for the two origins, not for the extents.
  if (record->metafile != nullptr) {
    static constexpr MetaOp kSet[] = {MetaOp::SetWindowOrg, MetaOp::SetWindowExt, MetaOp::SetViewportOrg,
                                      MetaOp::SetViewportExt};
    const MetaOp op = offset ? (field == MapField::WindowOrg ? MetaOp::OffsetWindowOrg : MetaOp::OffsetViewportOrg)
                             : kSet[static_cast<int>(field)];
    *oldX = 0;
    *oldY = 0;
    return RecordMetaCall(*record, op, x, y);
  }
  int* px = nullptr;
  int* py = nullptr;
  switch (field) {
    case MapField::WindowOrg: px = &m.windowOrgX; py = &m.windowOrgY; break;
    case MapField::WindowExt: px = &m.windowExtX; py = &m.windowExtY; break;
    case MapField::ViewportOrg: px = &m.viewportOrgX; py = &m.viewportOrgY; break;
    case MapField::ViewportExt: px = &m.viewportExtX; py = &m.viewportExtY; break;
  }
  *oldX = *px;
  *oldY = *py;
  const bool extent = field == MapField::WindowExt || field == MapField::ViewportExt;
  if (extent) {
    // The other modes have fixed scales, so a program cannot change their extents. The mapping is
    // left unchanged and the callers report failure.
    if (m.mode != MM_ISOTROPIC && m.mode != MM_ANISOTROPIC) return false;
    // Extents act as divisors when points are mapped one way or the other, so zero must not get
    // in; CheckGdiState tests the same rule.
    if (x == 0 || y == 0) return false;
  }
  *px = offset ? *px + x : x;
  *py = offset ? *py + y : y;
  // Isotropic mode needs equal scales on both axes, so the extents are fitted again after either
  // pair changes. This has to follow the assignment in order to see the new values.
  if (extent && m.mode == MM_ISOTROPIC) FitIsotropic(m, CapsOf(*record).logPixelsX, CapsOf(*record).logPixelsY);
  return true;
}

// 0 means failure but is also the packed form of an old pair (0,0). Callers who need to know use
// the Ex forms.
DWORD SetPairPacked(HDC dc, MapField field, int x, int y, bool offset) {
  int oldX = 0;
  int oldY = 0;
  return SetMappingPair(dc, field, x, y, offset, &oldX, &oldY) ? PackPoint(oldX, oldY) : 0;
}

DWORD GetPairPacked(HDC dc, MapField field) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  const Mapping& m = record->attributes.mapping;
  switch (field) {
    case MapField::WindowOrg: return PackPoint(m.windowOrgX, m.windowOrgY);
    case MapField::WindowExt: return PackPoint(m.windowExtX, m.windowExtY);
    case MapField::ViewportOrg: return PackPoint(m.viewportOrgX, m.viewportOrgY);
    default: return PackPoint(m.viewportExtX, m.viewportExtY);
  }
}

// `Out` is POINT or SIZE, both built from two 16-bit values. `old` may be null, and is left
// untouched on failure.
template <typename Out>
BOOL SetPairEx(HDC dc, MapField field, int x, int y, Out* old) {
  int oldX = 0;
  int oldY = 0;
  if (!SetMappingPair(dc, field, x, y, false, &oldX, &oldY)) return FALSE;
  if (old != nullptr) *old = Out{ClampToShort(oldX), ClampToShort(oldY)};
  return TRUE;
}

}  // namespace

DWORD SetWindowOrg(HDC dc, int x, int y) { return SetPairPacked(dc, MapField::WindowOrg, x, y, false); }
DWORD SetWindowExt(HDC dc, int x, int y) { return SetPairPacked(dc, MapField::WindowExt, x, y, false); }
DWORD SetViewportOrg(HDC dc, int x, int y) { return SetPairPacked(dc, MapField::ViewportOrg, x, y, false); }
DWORD SetViewportExt(HDC dc, int x, int y) { return SetPairPacked(dc, MapField::ViewportExt, x, y, false); }
// dx and dy are added to the current origin; the packed result is the origin before the move.
DWORD OffsetWindowOrg(HDC dc, int dx, int dy) { return SetPairPacked(dc, MapField::WindowOrg, dx, dy, true); }
DWORD OffsetViewportOrg(HDC dc, int dx, int dy) { return SetPairPacked(dc, MapField::ViewportOrg, dx, dy, true); }
DWORD GetWindowOrg(HDC dc) { return GetPairPacked(dc, MapField::WindowOrg); }
DWORD GetWindowExt(HDC dc) { return GetPairPacked(dc, MapField::WindowExt); }
DWORD GetViewportOrg(HDC dc) { return GetPairPacked(dc, MapField::ViewportOrg); }
DWORD GetViewportExt(HDC dc) { return GetPairPacked(dc, MapField::ViewportExt); }
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) { return SetPairEx(dc, MapField::WindowOrg, x, y, old); }
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) { return SetPairEx(dc, MapField::WindowExt, x, y, old); }
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) { return SetPairEx(dc, MapField::ViewportOrg, x, y, old); }
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) { return SetPairEx(dc, MapField::ViewportExt, x, y, old); }

// Converts in place. Results are relative to the DC's origin, not to the screen, and are clamped
// to 16 bits. A count of zero or less succeeds without reading `points`.
BOOL LPtoDP(HDC dc, POINT* points, int count) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || (points == nullptr && count > 0)) return FALSE;
  const Mapping& m = record->attributes.mapping;
  for (int i = 0; i < count; ++i) {
    points[i] = POINT{ClampToShort(m.ToDeviceX(points[i].x)), ClampToShort(m.ToDeviceY(points[i].y))};
  }
  return TRUE;
}

// The reverse of LPtoDP. Where several logical units share one pixel, or clamping took place, a
// round trip does not give back the starting point.
BOOL DPtoLP(HDC dc, POINT* points, int count) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || (points == nullptr && count > 0)) return FALSE;
  const Mapping& m = record->attributes.mapping;
  for (int i = 0; i < count; ++i) {
    points[i] = POINT{ClampToShort(m.ToLogicalX(points[i].x)), ClampToShort(m.ToLogicalY(points[i].y))};
  }
  return TRUE;
}

// ---- Regions and clipping ---------------------------------------------------------------------

namespace {

// Points into the table entry, so a change through it changes the region itself. Null for 0 and
// for other kinds of handle.
RectList* FindRegion(HRGN region) {
  GdiObject* object = FindGdiObject(region);
  return (object != nullptr && object->kind == GdiKind::Region) ? &object->region : nullptr;
}

// Sorting matters for mappings whose y axis runs upwards: there the logical top maps to the larger
// device y, and the region code expects left <= right and top <= bottom.
DevRect LogicalToDeviceBox(const DcRecord& dc, int left, int top, int right, int bottom) {
  const DevRect corners = ToDeviceRect(dc, left, top, right, bottom);
  return NormaliseDevRect(corners.left, corners.top, corners.right, corners.bottom);
}

// Starts the DC's own clip from the visible area when it has none yet.
RectList& OwnClip(DcRecord& dc) {
  // IntersectClipRect and ExcludeClipRect cut from an existing area. With no clip set that area is
  // all that is visible, not the empty list that `clip` holds.
  if (!dc.attributes.hasClip) {
    dc.attributes.hasClip = true;
    dc.attributes.clip = dc.visible;
  }
  return dc.attributes.clip;
}

}  // namespace

// Regions are in device units, so no mapping applies. The corners may come in either order.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  GdiObject object;
  object.kind = GdiKind::Region;
  object.region = RectList(NormaliseDevRect(left, top, right, bottom));
  return Allocate(std::move(object));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect != nullptr ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : 0;
}

// Replaces the contents of an existing region and returns its type, or ERROR with `dest`
// unchanged. For RGN_COPY `b` is not looked at and may be 0.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int op) {
  RectList* target = FindRegion(dest);
  RectList* first = FindRegion(a);
  RectList* second = op == RGN_COPY ? first : FindRegion(b);
  if (target == nullptr || first == nullptr || second == nullptr) return ERROR;
  // Worked out in a copy, so `dest` may be the same region as `a` or `b`.
  RectList result = *first;
  switch (op) {
    case RGN_AND: result.IntersectWith(*second); break;
    case RGN_OR: result.Unite(*second); break;
    case RGN_DIFF: result.Subtract(*second); break;
    case RGN_XOR: {
      // The pixels in exactly one of the two: a without b, joined with b without a. For spans 0 to
      // 10 and 5 to 15 that leaves 0 to 5 and 10 to 15.
      RectList other = *second;
      other.Subtract(*first);
      result.Subtract(*second);
      result.Unite(other);
      break;
    }
    case RGN_COPY: break;
    default: return ERROR;
  }
  *target = std::move(result);
  return target->Type();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  RectList* target = FindRegion(region);
  if (target == nullptr) return FALSE;
  *target = RectList(NormaliseDevRect(left, top, right, bottom));
  return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  RectList* target = FindRegion(region);
  if (target == nullptr) return ERROR;
  target->Offset(dx, dy);
  return target->Type();
}

int GetRgnBox(HRGN region, RECT* rect) {
  RectList* target = FindRegion(region);
  if (target == nullptr || rect == nullptr) return ERROR;
  const DevRect box = target->Box();
  *rect = RECT{ClampToShort(box.left), ClampToShort(box.top), ClampToShort(box.right), ClampToShort(box.bottom)};
  return target->Type();
}

BOOL PtInRegion(HRGN region, int x, int y) {
  RectList* target = FindRegion(region);
  return (target != nullptr && target->Contains(x, y)) ? TRUE : FALSE;
}

// True when any part of the rectangle lies in the region, not just when all of it does.
BOOL RectInRegion(HRGN region, const RECT* rect) {
  RectList* target = FindRegion(region);
  if (target == nullptr || rect == nullptr) return FALSE;
  return target->Overlaps(NormaliseDevRect(rect->left, rect->top, rect->right, rect->bottom)) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RectList* first = FindRegion(a);
  RectList* second = FindRegion(b);
  return (first != nullptr && second != nullptr && first->SamePixels(*second)) ? TRUE : FALSE;
}

// Region 0 removes the DC's own clip, so the visible area alone limits drawing. Otherwise the
// region is copied, in device units, and may be changed or deleted afterwards. The type returned
// is that of the clip after cutting to the visible area, so it can be NULLREGION for a region that
// is not empty.
int SelectClipRgn(HDC dc, HRGN region) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return ERROR;
  if (region == 0) {
    record->attributes.hasClip = false;
    record->attributes.clip = RectList{};
  } else {
    RectList* source = FindRegion(region);
    if (source == nullptr) return ERROR;
    record->attributes.hasClip = true;
    record->attributes.clip = *source;
  }
  return VisibleClip(*record).Type();
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return ERROR;
  // A recorded call computes no clip, so a fixed answer stands in for the type.
  if (RecordMetaCall(*record, MetaOp::IntersectClip, left, top, right, bottom)) return SIMPLEREGION;
  // The rectangle is logical and is mapped now; later mapping changes do not move the clip.
  OwnClip(*record).IntersectWith(LogicalToDeviceBox(*record, left, top, right, bottom));
  return VisibleClip(*record).Type();
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return ERROR;
  if (RecordMetaCall(*record, MetaOp::ExcludeClip, left, top, right, bottom)) return COMPLEXREGION;
  OwnClip(*record).Subtract(LogicalToDeviceBox(*record, left, top, right, bottom));
  return VisibleClip(*record).Type();
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return ERROR;
  const Mapping& m = record->attributes.mapping;
  // The offset is a length: it is scaled by the mapping but the origins play no part. Without an
  // own clip nothing moves, as the visible area belongs to the window, not to the program.
  if (record->attributes.hasClip) record->attributes.clip.Offset(m.LengthToDeviceX(dx), m.LengthToDeviceY(dy));
  return VisibleClip(*record).Type();
}

int GetClipBox(HDC dc, RECT* rect) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || rect == nullptr) return ERROR;
  const RectList clip = VisibleClip(*record);
  const DevRect box = clip.Box();
  const Mapping& m = record->attributes.mapping;
  // Returns before the conversion because an empty box mapped back could give a non-zero position
  // when the origins are moved.
  if (clip.Empty()) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  // Device edges back to logical ones, normalised (a flipped axis swaps them).
  const int x0 = m.ToLogicalX(box.left);
  const int x1 = m.ToLogicalX(box.right);
  const int y0 = m.ToLogicalY(box.top);
  const int y1 = m.ToLogicalY(box.bottom);
  *rect = RECT{ClampToShort(std::min(x0, x1)), ClampToShort(std::min(y0, y1)), ClampToShort(std::max(x0, x1)),
               ClampToShort(std::max(y0, y1))};
  return clip.Type();
}

// True when some part of the rectangle, in logical units, can be drawn on.
BOOL RectVisible(HDC dc, const RECT* rect) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || rect == nullptr) return FALSE;
  return VisibleClip(*record).Overlaps(LogicalToDeviceBox(*record, rect->left, rect->top, rect->right, rect->bottom))
             ? TRUE
             : FALSE;
}

BOOL PtVisible(HDC dc, int x, int y) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return FALSE;
  const Mapping& m = record->attributes.mapping;
  return VisibleClip(*record).Contains(m.ToDeviceX(x), m.ToDeviceY(y)) ? TRUE : FALSE;
}

// ---- For tests --------------------------------------------------------------------------------

const std::vector<GdiCallRecord>& GetGdiCallRecords() { return gdi.journal; }

// Empties the same vector that GetGdiCallRecords returns by reference, so a reference kept by a
// test sees the change.
void ClearGdiCallRecords() { gdi.journal.clear(); }

// Leaves out stock objects and DCs, so comparing the count before and after an action shows the
// objects it failed to delete.
int CountGdiObjectsForTests() {
  return static_cast<int>(std::count_if(gdi.objects.begin(), gdi.objects.end(), [](const auto& entry) {
    return !entry.second.stock && entry.second.kind != GdiKind::Dc;
  }));
}

// Counts screen, printer, information and memory DCs alike.
int CountOpenDcsForTests() {
  return static_cast<int>(std::count_if(gdi.objects.begin(), gdi.objects.end(),
                                        [](const auto& entry) { return entry.second.kind == GdiKind::Dc; }));
}

namespace {

bool IsObjectOfKind(HANDLE handle, GdiKind kind) {
  // System-colour brushes have no table entry, so they are accepted by number.
  if (kind == GdiKind::Brush && IsSysColorBrush(handle)) return true;
  const GdiObject* object = FindGdiObject(handle);
  return object != nullptr && object->kind == kind;
}

// Returns the first broken rule as text, or null when all hold. It is used for current and saved
// attributes alike, as RestoreDC brings saved ones back without checking them.
const char* CheckAttributes(const DcAttributes& a) {
  if (!IsObjectOfKind(a.pen, GdiKind::Pen)) return "a DC's pen is not a pen";
  if (!IsObjectOfKind(a.brush, GdiKind::Brush)) return "a DC's brush is not a brush";
  if (!IsObjectOfKind(a.font, GdiKind::Font)) return "a DC's font is not a font";
  if (!CheckMapping(a.mapping)) return "a DC's mapping has a zero extent or an unknown mode";
  if (a.hasClip && !CheckRectList(a.clip)) return "a DC's clip rectangles overlap";
  return nullptr;
}

}  // namespace

// Checks the rules that the functions above keep, and returns a text for the first one broken or
// null. It changes nothing, so tests can call it between any two steps.
const char* CheckGdiState() {
  if (gdi.stockMade) {
    for (int i = 0; i < kStockCount; ++i) {
      if (i != 9 && FindGdiObject(static_cast<HANDLE>(kStockBase + i)) == nullptr) return "a stock object is missing";
    }
  }
  for (const auto& [handle, object] : gdi.objects) {
    // The link between a bitmap and its DC has two ends. This checks it from the bitmap's side;
    // the memory DC test below checks it from the other.
    if (object.kind == GdiKind::Bitmap && object.selectedInto != 0) {
      const DcRecord* dc = FindDc(object.selectedInto);
      if (dc == nullptr || !dc->memory || dc->bitmap != handle) return "a selected bitmap names no DC that holds it";
    }
    if (object.kind != GdiKind::Dc) continue;
    const DcRecord& dc = *object.dc;
    if (const char* broken = CheckAttributes(dc.attributes); broken != nullptr) return broken;
    for (const DcAttributes& saved : dc.saved) {
      if (const char* broken = CheckAttributes(saved); broken != nullptr) return broken;
    }
    if (!CheckRectList(dc.visible)) return "a DC's visible rectangles overlap";
    if (dc.memory) {
      const GdiObject* bitmap = FindGdiObject(dc.bitmap);
      if (bitmap == nullptr || bitmap->kind != GdiKind::Bitmap) return "a memory DC holds no bitmap";
      if (!bitmap->stock && bitmap->selectedInto != handle) return "a memory DC's bitmap is selected elsewhere";
      // Compares the surface pointers: a DC whose bitmap was exchanged without SelectMemoryBitmap
      // would go on drawing on the former surface.
      if (bitmap->bitmap != dc.bitmapSurface) return "a memory DC draws on another surface than its bitmap's";
    }
  }
  return nullptr;
}

void ResetGdiForTests() {
  // Drops all objects, open DCs, printers, the journal and the screen, and starts handles at 0x40
  // again. Handles kept from before must not be used, as they may soon name new objects.
  gdi = GdiState{};
  ResetPdfPrintingForTests();
  SetFixedMetricFontsForTests(false);
}

// Takes screen coordinates, not those of a DC, and ignores clipping. The screen is made first if
// need be, so an untouched screen gives white.
COLORREF GetScreenPixel(int x, int y) {
  Screen();
  const Surface& surface = gdi.screenSurface;
  if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return CLR_INVALID;
  return surface.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.width) +
                        static_cast<std::size_t>(x)];
}

// Moves the pixels inside `area` by (dx, dy); nothing enters from outside it or lands beyond it.
// Pixels that receive no source keep their old value, so repainting the uncovered strip is up to
// the caller. This works on the surface directly and leaves no entry in the journal.
void ScrollScreenPixels(const RECT* area, int dx, int dy) {
  if (area == nullptr) return;
  Screen();
  Surface& surface = gdi.screenSurface;
  const DevRect bounds = IntersectDevRects(NormaliseDevRect(area->left, area->top, area->right, area->bottom),
                                           DevRect{0, 0, surface.width, surface.height});
  if (bounds.Empty()) return;
  // Direct access to the surface bypasses DamageDevice, so the damage has to be noted by hand.
  AddDamage(bounds);
  // Row by row in the order that reads every source row before it is overwritten; inside a row
  // memmove copies overlapping parts as they were.
  const int left = std::max(bounds.left, bounds.left + dx), right = std::min(bounds.right, bounds.right + dx);
  // A shift by the full width or more leaves no column whose source is inside the area.
  if (right <= left) return;
  const std::size_t count = static_cast<std::size_t>(right - left);
  auto copyRow = [&](int y) {
    const int fromY = y - dy;
    // Rows whose source lies outside the area are left alone; this also covers a dy larger than
    // the height.
    if (fromY < bounds.top || fromY >= bounds.bottom) return;
    std::uint32_t* to = surface.pixels.data() + static_cast<std::ptrdiff_t>(y) * surface.width + left;
    // `left` is a destination column, so the source starts at left - dx. For columns 0 to 100, dx
    // = 10 writes 10 to 100 from 0 onwards, and dx = -10 writes 0 to 90 from 10 onwards.
    const std::uint32_t* from = surface.pixels.data() + static_cast<std::ptrdiff_t>(fromY) * surface.width + (left - dx);
    std::memmove(to, from, count * sizeof(std::uint32_t));
  };
  // Moving down goes from the bottom row up, moving up from the top row down. With dy = 1 the
  // reverse order would copy the first row into all rows below it.
  if (dy > 0) {
    for (int y = bounds.bottom - 1; y >= bounds.top; --y) copyRow(y);
  } else {
    for (int y = bounds.top; y < bounds.bottom; ++y) copyRow(y);
  }
}

// ---- The desktop and the screen for the layers above --------------------------------------------

void SetDesktopServices(const DesktopServices* services) { desktop = services; }

// Until the desktop services are installed the screen is 1024 x 768. Once they report another
// size, the next call of Screen makes a new surface.
int ScreenWidth() { return desktop != nullptr ? desktop->screenWidth() : 1024; }
int ScreenHeight() { return desktop != nullptr ? desktop->screenHeight() : 768; }

// Rows follow each other without padding, `width` pixels each. The pointer is good until the
// surface is made again for a new size, so fetch it anew for each use instead of keeping it.
const std::uint32_t* ScreenPixels(int* width, int* height) {
  Screen();
  if (width != nullptr) *width = gdi.screenSurface.width;
  if (height != nullptr) *height = gdi.screenSurface.height;
  return gdi.screenSurface.pixels.data();
}

BOOL TakeScreenDamage(RECT* box) {
  // Run before the damage is read, so that a changed screen size is reported by this call and not
  // by the next one.
  Screen();
  const DevRect damage = gdi.damage;
  // Taking the damage clears it, even when `box` is null, so there should be a single consumer. A
  // second call with no drawing in between returns FALSE and an empty box.
  gdi.damage = DevRect{};
  if (box != nullptr) {
    *box = RECT{ClampToShort(damage.left), ClampToShort(damage.top), ClampToShort(damage.right),
                ClampToShort(damage.bottom)};
  }
  return damage.Empty() ? FALSE : TRUE;
}
