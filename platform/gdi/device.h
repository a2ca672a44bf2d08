// Devices under the GDI: what a DC draws on. A DC hands each call to its device in device space
// (coordinates relative to the DC's origin), with the DC's state resolved into a PaintState: the
// pen and brush as colours and widths in device pixels, the colours and modes, the origin of the
// DC on the device's surface and the visible clip.
//
// Devices: the raster device (RasterDevice, 32-bit pixels on a Surface), the recording device
// (RecordingDevice: logs each call in the GDI journal, then passes it on to another device, if
// any), information contexts (InfoDevice: capabilities and fonts, no drawing) and printers
// (PrinterDevice: a recording device that also answers the printing escapes). The screen is a
// recording device in front of the raster device of the screen's surface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"

QMX_PLATFORM_API_BEGIN
struct RealizedFont;
struct Surface;
struct BlitSource;

struct DeviceCaps {
  int technology = DT_RASDISPLAY;
  int width = 0, height = 0;  // HORZRES, VERTRES: the drawable area in pixels
  int logPixelsX = 96, logPixelsY = 96;
  int bitsPixel = 32;
  int planes = 1;
  int rasterCaps = RC_BITBLT | RC_BITMAP64;
  int pageWidth = 0, pageHeight = 0;  // printers: the physical page
  int offsetX = 0, offsetY = 0;       // printers: the printable area on the page
};

// The focus rectangle's pen: every other pixel.
inline constexpr int kAlternatePenStyle = 8;

struct PenPaint {
  bool null = false;
  COLORREF color = 0;
  int width = 1;  // device pixels, at least 1
  int style = PS_SOLID;  // PS_ or kAlternatePenStyle
};

// What a brush paints at a device pixel: nothing (null), a solid colour, a hatch whose lines take
// `color` and whose gaps take `background` (or are left, when `transparentGaps`), or an 8 x 8
// pattern (a black and white one in `foreground` for 0 and `background` for 1).
struct BrushPaint {
  bool null = false;
  COLORREF color = 0;
  int hatch = -1;  // HS_ of a hatched brush, -1 for a solid one
  COLORREF background = 0;
  bool transparentGaps = false;
  bool patterned = false;
  bool monoPattern = false;
  COLORREF foreground = 0;
  std::array<COLORREF, 64> pattern{};  // row by row
  int originX = 0, originY = 0;  // the brush origin on the surface
  // True with the colour when the brush paints the pixel.
  bool ColourAt(int x, int y, COLORREF* out) const;
};

struct PaintState {
  HDC dc = 0;
  HWND hwnd = 0;
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  PenPaint penPaint;
  BrushPaint brushPaint;
  COLORREF textColor = 0;
  COLORREF bkColor = 0;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int originX = 0, originY = 0;  // the DC's device (0, 0) on the device's surface
  const RectList* clip = nullptr;  // visible pixels, DC device coordinates; null: nothing visible
};

// One text output in device space.
struct TextDraw {
  int x = 0, y = 0;  // the left end of the first character on the baseline
  const char* text = nullptr;
  int count = 0;
  std::vector<int> advances;  // device pixels, one per character
  int width = 0;              // sum of the advances
  RealizedFont* font = nullptr;
  bool opaque = false;  // fill `opaqueRect` with the background colour first
  DevRect opaqueRect;
  bool clipped = false;  // draw only inside `clipRect`
  DevRect clipRect;
};

class Device {
 public:
  virtual ~Device() = default;
  virtual const DeviceCaps& Caps() const = 0;
  // False for information contexts: they take no drawing calls.
  virtual bool Draws() const { return true; }
  // The printer's device faces (null for the display).
  virtual const std::vector<PrinterFace>* DeviceFaces() const { return nullptr; }

  virtual void MoveTo(const PaintState&, int, int) {}
  // A line of the pen from (x0, y0) up to, not including, (x1, y1).
  virtual void Line(const PaintState&, int, int, int, int) {}
  // The rectangle (normalised, right and bottom excluded): frame with the pen, inside with the brush.
  virtual void Rectangle(const PaintState&, const DevRect&) {}
  virtual void FillRect(const PaintState&, const DevRect&, HBRUSH, const BrushPaint&) {}
  virtual void PatBlt(const PaintState&, const DevRect&, DWORD) {}
  virtual void Text(const PaintState&, const TextDraw&) {}
  virtual void SetPixel(const PaintState&, int, int, COLORREF) {}
  virtual COLORREF GetPixel(const PaintState&, int, int) { return CLR_INVALID; }
  // Printing escapes; 0 where the device has none.
  virtual int Escape(const PaintState&, int, int, const void*, void*) { return 0; }
  // Combines `source` (may have no surface when the operation does not read it) into `rect`.
  virtual void Blit(const PaintState&, const DevRect&, const BlitSource&, DWORD) {}
  // The device's pixels, for use as a BitBlt source; null for devices without pixels.
  virtual const Surface* Pixels() const { return nullptr; }
};

// 32-bit pixels, COLORREF order (0x00BBGGRR), row by row.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  void Reset(int w, int h, COLORREF fill);
};

// The source of a blit: a rectangle of a surface (in the source DC's device coordinates, with the
// source DC's origin on that surface), stretched over the destination rectangle.
struct BlitSource {
  const Surface* surface = nullptr;
  int originX = 0, originY = 0;
  DevRect rect;
  bool mono = false;           // a black and white source
  COLORREF background = 0;     // the source DC's background colour (colour to black and white)
};

class RasterDevice : public Device {
 public:
  RasterDevice(Surface* surface, const DeviceCaps& caps)
      : surface_(surface), caps_(caps), mono_(caps.bitsPixel == 1) {}
  const DeviceCaps& Caps() const override { return caps_; }
  void Line(const PaintState& state, int x0, int y0, int x1, int y1) override;
  void Rectangle(const PaintState& state, const DevRect& rect) override;
  void FillRect(const PaintState& state, const DevRect& rect, HBRUSH brush, const BrushPaint& paint) override;
  void PatBlt(const PaintState& state, const DevRect& rect, DWORD rop) override;
  void Text(const PaintState& state, const TextDraw& text) override;
  void SetPixel(const PaintState& state, int x, int y, COLORREF color) override;
  COLORREF GetPixel(const PaintState& state, int x, int y) override;
  void Blit(const PaintState& state, const DevRect& rect, const BlitSource& source, DWORD rop) override;
  const Surface* Pixels() const override { return surface_; }

 private:
  // The state with every colour made black or white on a black and white surface.
  PaintState Fit(const PaintState& state) const;
  Surface* surface_;
  DeviceCaps caps_;
  bool mono_;
};

// Logs each call in the journal (gdi.cpp), then passes it on to `next` (may be null).
class RecordingDevice : public Device {
 public:
  RecordingDevice(const DeviceCaps& caps, Device* next) : caps_(caps), next_(next) {}
  const DeviceCaps& Caps() const override { return caps_; }
  void MoveTo(const PaintState& state, int x, int y) override;
  void Line(const PaintState& state, int x0, int y0, int x1, int y1) override;
  void Rectangle(const PaintState& state, const DevRect& rect) override;
  void FillRect(const PaintState& state, const DevRect& rect, HBRUSH brush, const BrushPaint& paint) override;
  void PatBlt(const PaintState& state, const DevRect& rect, DWORD rop) override;
  void Text(const PaintState& state, const TextDraw& text) override;
  void SetPixel(const PaintState& state, int x, int y, COLORREF color) override;
  COLORREF GetPixel(const PaintState& state, int x, int y) override;
  void Blit(const PaintState& state, const DevRect& rect, const BlitSource& source, DWORD rop) override;
  const Surface* Pixels() const override { return next_ != nullptr ? next_->Pixels() : nullptr; }

 protected:
  DeviceCaps caps_;
  Device* next_;
};

class InfoDevice : public Device {
 public:
  InfoDevice(const DeviceCaps& caps, std::vector<PrinterFace> faces, bool printer)
      : caps_(caps), faces_(std::move(faces)), printer_(printer) {}
  const DeviceCaps& Caps() const override { return caps_; }
  bool Draws() const override { return false; }
  const std::vector<PrinterFace>* DeviceFaces() const override { return printer_ ? &faces_ : nullptr; }

 private:
  DeviceCaps caps_;
  std::vector<PrinterFace> faces_;
  bool printer_;
};


// A printer DC: its calls are recorded (there is no page output yet); the escapes keep the state
// of a document (STARTDOC, NEWFRAME, ENDDOC, ABORTDOC) and give the page's geometry.
class PrinterDevice : public RecordingDevice {
 public:
  PrinterDevice(const DeviceCaps& caps, std::vector<PrinterFace> faces)
      : RecordingDevice(caps, nullptr), faces_(std::move(faces)) {}
  const std::vector<PrinterFace>* DeviceFaces() const override { return &faces_; }
  int Escape(const PaintState& state, int escape, int count, const void* in, void* out) override;
  bool InDocument() const { return inDocument_; }
  int Pages() const { return pages_; }

 private:
  std::vector<PrinterFace> faces_;
  bool inDocument_ = false;
  int pages_ = 0;
};

// The caps of the screen (SM_CXSCREEN x SM_CYSCREEN at 96 dpi) and of a printer configuration.
DeviceCaps ScreenCaps();
DeviceCaps PrinterCaps(const PrinterConfig& config);
// True when the ternary raster operation reads its source.
bool RopReadsSource(DWORD rop);
// A journal record of the call with the state's pen, brush, colours, modes and font.
GdiCallRecord MakeRecord(const PaintState& state, GdiOp op, int a, int b, int c, int d);
// Appends a record to the journal (gdi.cpp).
void AppendGdiRecord(GdiCallRecord record);

QMX_PLATFORM_API_END
