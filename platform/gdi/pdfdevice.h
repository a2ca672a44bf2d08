// The printer device of CreateDC: a recording printer that spools its documents and, when its
// configuration names a folder, writes each document as one PDF file.
//
// A document runs from STARTDOC to ENDDOC. Its pages are the physical page of the configuration
// in points (pageWidth x pageHeight pixels at dpiX x dpiY); device (0, 0) lies at the printable
// offset (offsetX, offsetY). Text stays text: each TextOut is the realised font's own file,
// embedded, at the advances GDI laid out, with the characters as UTF-8 beside the glyphs, so that a
// PDF reader extracts the words. Pens (solid and styled), rectangles, brushes (solid, hatched, 8 x 8
// patterns, repeating from the brush origin), PatBlt with PATCOPY, BLACKNESS and WHITENESS, BitBlt
// with SRCCOPY and the DC's clip are drawn as vectors and images; a raster operation that reads
// what is on the page cannot be done on paper and is journalled as GdiOp::Unsupported instead.
//
// Output: the PDF goes through the kernel's files (so the write failure countdown reaches it)
// into a temporary file "~PDFnnnn.TMP" of the folder, which ENDDOC renames "<title>.pdf" (the
// title of STARTDOC, characters that a file name cannot hold made "_"; " (2)", " (3)" ... when the
// name is taken). ABORTDOC, deleting the DC inside a document, a failed NEWFRAME and a failed write
// (SP_OUTOFDISK) remove the file; after a failed NEWFRAME or write the document is over.
//
// Spooling: NEWFRAME spools the page in 4 bands; before each band the abort procedure of
// SETABORTPROC (if any) is called, and FALSE abandons the document (SP_APPABORT).
//
// The PDF driver (driver name "PDF") takes its page from WIN.INI [PDF] unless ConfigurePrinter set
// one for the device: "Paper" Letter, A4, Legal or A3, "Orientation" Portrait or Landscape,
// "Folder" (default the XDG documents folder), at 72 dpi with a quarter-inch printable offset.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/device.h"

QMX_PLATFORM_API_BEGIN

class PdfPrinterDevice : public PrinterDevice {
 public:
  PdfPrinterDevice(const DeviceCaps& caps, const PrinterConfig& config);
  ~PdfPrinterDevice() override;
  PdfPrinterDevice(const PdfPrinterDevice&) = delete;
  PdfPrinterDevice& operator=(const PdfPrinterDevice&) = delete;

  void Line(const PaintState& state, int x0, int y0, int x1, int y1) override;
  void Rectangle(const PaintState& state, const DevRect& rect) override;
  void FillRect(const PaintState& state, const DevRect& rect, HBRUSH brush, const BrushPaint& paint) override;
  void PatBlt(const PaintState& state, const DevRect& rect, DWORD rop) override;
  void Text(const PaintState& state, const TextDraw& text) override;
  void SetPixel(const PaintState& state, int x, int y, COLORREF color) override;
  void Blit(const PaintState& state, const DevRect& rect, const BlitSource& source, DWORD rop) override;
  int Escape(const PaintState& state, int escape, int count, const void* in, void* out) override;

  struct Output;

 private:
  int StartDocument(const char* title, int count);
  int NewFrame(const PaintState& state);
  int EndDocument();
  void AbandonDocument();
  std::unique_ptr<Output> output_;
  std::string folder_;
  bool inDocument_ = false;
  AbortProcedure abortProc_ = nullptr;
};

// WIN.INI [PDF] as the driver keeps it (defaults Letter, Portrait, no folder).
struct PdfDriverSettings {
  char paper[16] = {};
  char orientation[16] = {};
  char folder[128] = {};
};
PdfDriverSettings ReadPdfDriverSettings();
// The configuration of the PDF driver's printer from WIN.INI [PDF].
PrinterConfig PdfDriverConfig();
// The page sizes of the PDF driver in points, portrait (false for an unknown paper name).
bool PdfPaperSize(const char* paper, int* width, int* height);

// Tests: `hook` is called before each band of every NEWFRAME (page counts from 1 in the document,
// band 0 to 3); null removes it.
using PrinterBandHook = void (*)(HDC dc, int page, int band, void* context);
void SetPrinterBandHookForTests(PrinterBandHook hook, void* context);
// Tests: the n-th STARTDOC (or NEWFRAME) from now fails with SP_ERROR (1 = the next); 0 switches it
// off. ResetGdiForTests switches both off.
void SetStartDocFailureCountdown(int n);
void SetNewFrameFailureCountdown(int n);
void ResetPdfPrintingForTests();

QMX_PLATFORM_API_END
