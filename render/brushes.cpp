// Brushes of fills and borders, device colours, the fill renderer and the suite's libraries.
#include "render/brushes.h"

#include "core/lifecycle.h"
#include "core/textattrs.h"
#include "platform/windows.h"

// Makes the brushes for cell fills and border lines, converts colours for the device, and looks
// after the fill renderer and the graphics libraries. Patterned brushes are painted into an 8 x 8
// bitmap in a memory DC and then turned into a pattern brush. The state below holds the cached
// border brushes, the single fill renderer with its state, and what the libraries need between
// start and stop. Brushes from the Create functions belong to the caller, while those from
// GetBorderBrush stay with the cache until FreeBorderBrushes.
BrushState brushes;

// Calls none of the release functions, so handles still held must be freed first with
// FreePaintResources and StopGraphicsLibraries.
void ResetBrushState() { brushes = BrushState{}; }

namespace {

// The 28-byte constant record handed with the graphics state: 101, ten zero bytes, eight 0xFF, 2,
// 0, six zero bytes.
constexpr BYTE kGraphicsConstant[28] = {101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0};

// A COLORREF keeps red in its lowest byte, while the record stores blue, green, red: RGB(1, 2, 3)
// is written as 3, 2, 1.
ColourRecord RecordOf(COLORREF colour) {
  return ColourRecord{{5, 5, 0, 0},
                      static_cast<BYTE>((colour >> 16) & 0xFFu),
                      static_cast<BYTE>((colour >> 8) & 0xFFu),
                      static_cast<BYTE>(colour & 0xFFu),
                      0};
}

// A memory DC and an 8 x 8 bitmap compatible with `dc` (or black and white), selected.
struct PatternCell {
  HDC memory = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0;
  PatternCell(HDC dc, bool mono, bool palette) {
    memory = CreateCompatibleDC(dc);
    if (memory == 0) return;
    if (palette) ClrPreparePalette(GetAppPaletteData(), memory);
    // The bitmap is made from the caller's DC, because a new memory DC holds a monochrome bitmap
    // and would yield a black and white one.
    bitmap = mono ? CreateBitmap(8, 8, 1, 1, nullptr) : CreateCompatibleBitmap(dc, 8, 8);
    if (bitmap != 0) old = SelectObject(memory, bitmap);
  }
  // False when any step of the constructor failed; the destructor then still frees whatever was
  // made.
  bool Ok() const { return memory != 0 && bitmap != 0 && old != 0; }
  // Deselects the bitmap and deletes the DC; the bitmap stays for a brush.
  HBITMAP Release() {
    // A bitmap cannot be deleted while it is selected, so the old one goes back before the DC is
    // deleted. The handles are cleared, which makes a second call return 0.
    if (old != 0) SelectObject(memory, old);
    if (memory != 0) DeleteDC(memory);
    memory = 0;
    old = 0;
    const HBITMAP result = bitmap;
    bitmap = 0;
    return result;
  }
  // After an explicit Release nothing is left to delete, so the bitmap is not freed twice.
  ~PatternCell() {
    const HBITMAP left = Release();
    if (left != 0) DeleteObject(left);
  }
  // A copy would own the same handles and delete them a second time.
  PatternCell(const PatternCell&) = delete;
  PatternCell& operator=(const PatternCell&) = delete;
};

// PatBlt PATCOPY of (x, y, w, h) with a colour-library brush of `colour`; false when none was made.
bool FillWithColour(HDC dc, int x, int y, int w, int h, COLORREF colour) {
  const HBRUSH brush = CreateLibrarySolidBrush(dc, colour);
  if (brush == 0) return false;
  const HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, x, y, w, h, PATCOPY);
  SelectObject(dc, old);
  DeleteObject(brush);
  return true;
}

// Empties the cell and builds the brush from its bitmap. The brush does not depend on the bitmap
// afterwards, so it is deleted whether or not the brush was made.
HBRUSH BrushFromCell(PatternCell& cell) {
  const HBITMAP bitmap = cell.Release();
  const HBRUSH brush = CreatePatternBrush(bitmap);
  DeleteObject(bitmap);
  return brush;
}

// Sets single pixels on a solid ground. Start 2 and step 4 mark columns and rows 2 and 6, 4 of 64
// pixels; start 0 and step 2 mark 16. With shiftOdd the step is ignored and odd columns begin one
// row lower, which marks 32 pixels in a checkerboard.
HBRUSH DotBrush(HDC dc, COLORREF ground, COLORREF mark, int start, int step, bool shiftOdd) {
  PatternCell cell(dc, false, true);
  if (!cell.Ok() || !FillWithColour(cell.memory, 0, 0, 8, 8, ground)) return 0;
  for (int x = start; x < 8; x += shiftOdd ? 1 : step) {
    const int y0 = shiftOdd ? (x % 2) : start;
    for (int y = y0; y < 8; y += shiftOdd ? 2 : step) SetPixel(cell.memory, x, y, mark);  // the raw colour
  }
  return BrushFromCell(cell);
}

HBRUSH CheckerBrush(HDC dc, COLORREF foreground, COLORREF background, int size) {
  PatternCell cell(dc, false, true);
  if (!cell.Ok() || !FillWithColour(cell.memory, 0, 0, 8, 8, background)) return 0;
  const HBRUSH brush = CreateLibrarySolidBrush(cell.memory, foreground);
  if (brush == 0) return 0;
  const HGDIOBJ old = SelectObject(cell.memory, brush);
  for (int y = 0; y < 8; y += size) {
    // Every second band of squares begins one square further right. Size 4 gives two squares, at
    // (0, 0) and (4, 4).
    for (int x = ((y / size) % 2) * size; x < 8; x += 2 * size) PatBlt(cell.memory, x, y, size, size, PATCOPY);
  }
  SelectObject(cell.memory, old);
  DeleteObject(brush);
  return BrushFromCell(cell);
}

}  // namespace

// Swaps the mixed marker for the fallback before masking, since the marker is compared as a full
// value. The mask then leaves the plain red, green and blue bytes.
COLORREF ResolveColour(COLORREF colour, COLORREF fallback) {
  return (colour == MIXED_COLOUR ? fallback : colour) & 0x00FFFFFFu;
}

const void* GetAppPaletteData() { return GETLPAPPPALETTEDATA(); }

COLORREF ToDeviceColour(COLORREF colour) {
  colour = ResolveColour(colour, COLOUR_BLACK);
  const BYTE red = static_cast<BYTE>(colour & 0xFFu);
  const BYTE green = static_cast<BYTE>((colour >> 8) & 0xFFu);
  const BYTE blue = static_cast<BYTE>((colour >> 16) & 0xFFu);
  // Pure greys, black and white included, are returned without conversion.
  if (red == green && green == blue) return colour;
  const ColourRecord in = RecordOf(colour);
  ColourRecord out = in;
  ClrConvertColour(GetAppPaletteData(), &out, lifecycle.printRendering != 0 ? 1005 : 1006, &in);
  return RGB(out.red, out.green, out.blue);
}

HBRUSH CreateLibrarySolidBrush(HDC dc, COLORREF colour) {
  const ColourRecord record = RecordOf(colour);
  return ClrCreateSolidBrush(GetAppPaletteData(), dc, &record, 0);
}

// Turns a pattern number into a brush that the caller must delete. Patterns 9 and 10 are 7 and 6
// with the two colours exchanged, and 0 and 11 are solid foreground and background. An unknown
// number or a failed step gives 0, so callers must test the result.
HBRUSH CreateFillBrush(HDC dc, std::int16_t pattern, COLORREF foreground, COLORREF background) {
  foreground = ResolveColour(foreground, COLOUR_BLACK);
  background = ResolveColour(background, COLOUR_WHITE);
  switch (pattern) {
    case 0: return CreateLibrarySolidBrush(dc, foreground);
    case 1: return CreateHatchPatternBrush(dc, foreground, background, HS_BDIAGONAL);
    case 2: return CreateHatchPatternBrush(dc, foreground, background, HS_FDIAGONAL);
    case 3: return CreateHatchPatternBrush(dc, foreground, background, HS_DIAGCROSS);
    case 4: return CreateHatchPatternBrush(dc, foreground, background, HS_HORIZONTAL);
    case 5: return CreateHatchPatternBrush(dc, foreground, background, HS_VERTICAL);
    case 6: return DotBrush(dc, background, foreground, 2, 4, false);
    case 7: return DotBrush(dc, background, foreground, 0, 2, false);
    case 8: return DotBrush(dc, background, foreground, 0, 1, true);
    case 9: return DotBrush(dc, foreground, background, 0, 2, false);
    case 10: return DotBrush(dc, foreground, background, 2, 4, false);
    case 11: return CreateLibrarySolidBrush(dc, background);
    case 12: return CheckerBrush(dc, foreground, background, 4);
    case 13: return CheckerBrush(dc, foreground, background, 2);
    case 14: return CheckerBrush(dc, foreground, background, 1);
    default: return 0;
  }
}

// Blends two solid cells through a hatch mask: a holds the foreground, out the background, and m
// has 1 bits on the hatch lines. The result is out, with the foreground on the lines and the
// background between them.
HBRUSH CreateHatchPatternBrush(HDC dc, COLORREF foreground, COLORREF background, BYTE hatchStyle) {
  ClrPreparePalette(GetAppPaletteData(), dc);
  PatternCell a(dc, false, true);
  PatternCell m(dc, true, false);
  PatternCell out(dc, false, true);
  if (!a.Ok() || !m.Ok() || !out.Ok()) return 0;
  for (HDC memory : {a.memory, m.memory, out.memory}) PatBlt(memory, 0, 0, 8, 8, WHITENESS);
  const RECT all{0, 0, 8, 8};
  const HBRUSH fore = CreateLibrarySolidBrush(a.memory, foreground);
  const HBRUSH back = CreateLibrarySolidBrush(out.memory, background);
  if (fore != 0) FillRect(a.memory, &all, fore);
  if (back != 0) FillRect(out.memory, &all, back);
  // Both brushes are deleted before the failure test, so neither is lost when just one could be
  // made.
  if (fore != 0) DeleteObject(fore);
  if (back != 0) DeleteObject(back);
  if (fore == 0 || back == 0) return 0;
  const HBRUSH hatch = CreateHatchBrush(hatchStyle, COLOUR_BLACK);
  SetBkColor(m.memory, COLOUR_WHITE);
  SetBkMode(m.memory, OPAQUE);
  FillRect(m.memory, &all, hatch);
  DeleteObject(hatch);
  // The hatch was drawn black on white, so its lines are 0 bits; inverting makes them 1, as the
  // mask step below needs.
  PatBlt(m.memory, 0, 0, 8, 8, DSTINVERT);
  // The black and white source meets the colour bitmap through Out's text (0) and background (1)
  // colours: black and white, so that 1 bits clear Out and 0 bits keep it.
  SetTextColor(out.memory, COLOUR_BLACK);
  SetBkColor(out.memory, COLOUR_WHITE);
  BitBlt(out.memory, 0, 0, 8, 8, a.memory, 0, 0, SRCINVERT);
  // This raster operation ANDs the destination with the inverted source.
  BitBlt(out.memory, 0, 0, 8, 8, m.memory, 0, 0, 0x00220326);
  BitBlt(out.memory, 0, 0, 8, 8, a.memory, 0, 0, SRCINVERT);
  return BrushFromCell(out);
}

// Pattern 0 is solid; 12, 13 and 14 give stripes 4, 2 and 1 pixels wide with equal gaps, and other
// values return 0. Pattern 13 paints offsets 0 and 4, covering 0 to 1 and 4 to 5. A nonzero
// vertical argument makes the stripes run top to bottom.
HBRUSH CreateStripeBrush(HDC dc, std::int16_t pattern, COLORREF stripe, COLORREF ground, std::int16_t vertical) {
  stripe = ResolveColour(stripe, COLOUR_BLACK);
  ground = ResolveColour(ground, COLOUR_WHITE);
  if (pattern < 0) return 0;
  if (pattern == 0) return CreateLibrarySolidBrush(dc, stripe);
  const int w = pattern == 12 ? 4 : pattern == 13 ? 2 : pattern == 14 ? 1 : 0;
  if (w == 0) return 0;
  PatternCell cell(dc, false, true);
  if (!cell.Ok() || !FillWithColour(cell.memory, 0, 0, 8, 8, ground)) return 0;
  const HBRUSH brush = CreateLibrarySolidBrush(cell.memory, stripe);
  if (brush == 0) return 0;
  const HGDIOBJ old = SelectObject(cell.memory, brush);
  for (int offset = 0; offset < 8; offset += 2 * w) {
    if (vertical != 0) {
      PatBlt(cell.memory, offset, 0, w, 8, PATCOPY);
    } else {
      PatBlt(cell.memory, 0, offset, 8, w, PATCOPY);
    }
  }
  SelectObject(cell.memory, old);
  DeleteObject(brush);
  return BrushFromCell(cell);
}

// The numbers are understood by both CreateFillBrush, as checks, and CreateStripeBrush, as stripes
// of the same size.
BYTE GetBorderPattern(BYTE style) {
  switch (style) {
    case 3: return 12;
    case 4: return 13;
    case 5: return 14;
    default: return 0;
  }
}

// Keeps one brush per style 0 to 5 and remakes it when the colour changes; higher styles share
// slot 0. The caller must not delete the result, nor hold it across a call for the same slot with
// another colour, since that deletes it.
HBRUSH GetBorderBrush(HDC dc, BYTE style, std::int16_t* width, COLORREF colour) {
  colour = ResolveColour(colour, COLOUR_BLACK);
  if (width != nullptr) *width = style <= 2 ? static_cast<std::int16_t>(style + 1) : std::int16_t{1};
  BorderBrushSlot& slot = brushes.borderBrushes[style <= 5 ? style : 0];
  if (slot.brush != 0) {
    if (slot.colour == colour) return slot.brush;
    DeleteObject(slot.brush);
    slot.brush = 0;
  }
  ClrPreparePalette(GetAppPaletteData(), dc);
  const BYTE pattern = style >= 3 && style <= 5 ? GetBorderPattern(style) : BYTE{0};
  const HBRUSH brush = pattern != 0 ? CreateFillBrush(dc, pattern, colour, COLOUR_WHITE)
                                    : CreateLibrarySolidBrush(dc, colour);
  // The stock brush is not put in the slot, so the next call tries again and the cache never
  // deletes a stock object.
  if (brush == 0) return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  slot.brush = brush;
  slot.colour = colour;
  return brush;
}

// Call it when none of these brushes is selected in a DC, as a selected brush cannot be deleted.
void FreeBorderBrushes() {
  for (BorderBrushSlot& slot : brushes.borderBrushes) {
    if (slot.brush == 0) continue;
    DeleteObject(slot.brush);
    slot.brush = 0;
    slot.colour = COLOUR_WHITE;
  }
}

void FreePaintResources() {
  FreeBorderBrushes();
  FreeFillRenderer();
}

// The state has to be filled in for the DC before the renderer is created from it.
// PaintCellShading later compares the DC in this state to see whether the renderer still fits.
void* PrepareFillRenderer(HDC dc) {
  SETDEFAULTKXGGRAPHICSTATE(&brushes.rendererState, dc);
  return GfxCreateRenderer(1, &brushes.rendererState);
}

bool CreateFillRenderer(HDC dc) {
  FreeFillRenderer();  // one at a time, for this drawing's DC
  brushes.fillRenderer = PrepareFillRenderer(dc);
  return brushes.fillRenderer != nullptr;
}

void FreeFillRenderer() {
  if (brushes.fillRenderer != nullptr) GfxFreeRenderer(brushes.fillRenderer);
  // Clearing the pointer makes a repeated call do nothing and tells PaintCellShading to make a new
  // renderer.
  brushes.fillRenderer = nullptr;
}

// Fills and registers the state while it is unbound; afterwards the same state is returned and a
// different frame is ignored. Its address is handed to the library, so it has to stay in place
// until it is unregistered.
GraphicsState* BindGraphicsState(HWND frame) {
  GraphicsState& state = brushes.graphicsState;
  if (state.bound == 0) {
    RECT client{};
    GetClientRect(frame, &client);
    state = GraphicsState{1, 3, 0, 1, frame, {client.left, client.top, client.right, client.bottom}, kGraphicsConstant};
    UtlRegisterGraphicsState(&state);
  }
  return &state;
}

GraphicsState* GetGraphicsState() { return &brushes.graphicsState; }

// Binds the graphics state before starting the libraries. The result reports just whether the
// resources opened; by then the libraries have been started either way, and StopGraphicsLibraries
// accepts the null handle.
bool StartGraphicsLibraries(HWND frame) {
  BindGraphicsState(frame);
  UtlStart401();
  GfxStart21();
  GfxStart101();
  FntStart109();
  brushes.utilityResourceHandle = UtlOpenResources(GetSuiteDialogInstance());
  return brushes.utilityResourceHandle != nullptr;
}

// Undoes StartGraphicsLibraries, unregistering the state before the libraries stop. The fill
// renderer is not released here, so FreePaintResources belongs before this call.
void StopGraphicsLibraries() {
  UtlUnregisterGraphicsState(&brushes.graphicsState);
  brushes.graphicsState.bound = 0;  // the next start binds it again
  UtlStop402();
  GfxStop27();
  FntStop118();
  GfxStop102();
  if (brushes.utilityResourceHandle != nullptr) {
    UtlCloseResources(brushes.utilityResourceHandle);
    brushes.utilityResourceHandle = nullptr;
  }
}
