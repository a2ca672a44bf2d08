// The devices: the raster device over a Surface (raster operations evaluated from their codes,
// Bresenham lines, glyphs blended from FreeType's coverage), the recording device in front of
// it, information contexts and printers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/device.h"
#include "platform/gdi/fontengine.h"
#include "platform/gdi/screen.h"

// Turns drawing calls in DC device coordinates into pixel writes on a Surface of 24-bit colours.
// The raster device reduces colours to black and white where its surface is mono, cuts the shape
// to the clip and the surface, and combines pen or brush, source and destination through a raster
// operation read as a truth table. The recording device logs a drawing call before passing it to
// the next device, if there is one. The printer device keeps the open document flag that its page
// and document escapes test, and two functions describe the screen and a printer as capabilities.
void Surface::Reset(int w, int h, COLORREF fill) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

// False means that the brush paints nothing at this pixel, and `out` is then untouched. Callers
// choose what that means: FillWithBrush skips the pixel, PatBlt takes the destination as the
// pattern, and Blit takes 0.
bool BrushPaint::ColourAt(int x, int y, COLORREF* out) const {
  if (null) return false;
  // The mask also wraps positions left of or above the brush origin: -1 & 7 is 7, where -1 % 8
  // would be -1 and index outside the pattern.
  const int px = (x - originX) & 7;
  const int py = (y - originY) & 7;
  if (patterned) {
    // Cells lie row by row, so px 3, py 2 is cell 19. In a mono pattern a black cell takes the
    // foreground and any other cell the background.
    const COLORREF cell = pattern[static_cast<std::size_t>(py * 8 + px)];
    *out = monoPattern ? ((cell & 0x00FFFFFFu) == 0 ? foreground : background) : cell;
    return true;
  }
  // A negative hatch marks a solid brush, so this test must come before the hatch switch.
  if (hatch < 0) {
    *out = color;
    return true;
  }
  const bool horizontal = py == 0;
  const bool vertical = px == 0;
  const bool forward = ((px - py) & 7) == 0;  // top left to bottom right
  // px + py is at most 14, so this holds only where the sum is exactly 7: from (7, 0) down to (0,
  // 7).
  const bool backward = ((px + py) & 7) == 7;
  bool line = false;
  switch (hatch) {
    case HS_HORIZONTAL: line = horizontal; break;
    case HS_VERTICAL: line = vertical; break;
    case HS_FDIAGONAL: line = forward; break;
    case HS_BDIAGONAL: line = backward; break;
    case HS_CROSS: line = horizontal || vertical; break;
    // Any hatch code not listed above draws both diagonals.
    default: line = forward || backward; break;
  }
  if (line) {
    *out = color;
    return true;
  }
  if (transparentGaps) return false;
  *out = background;
  return true;
}

namespace {

// Keeps the top byte of a pixel zero. Without the mask, inverting black would store 0xFFFFFFFF,
// which GetPixel's callers could not tell from CLR_INVALID.
constexpr std::uint32_t kColourBits = 0x00FFFFFFu;

// A binary raster operation (R2_ code 1 to 16): its code minus 1 is the truth table over
// (pen, destination), bit index pen * 2 + destination.
std::uint32_t ApplyRop2(int code, std::uint32_t pen, std::uint32_t destination) {
  // Codes outside 1 to 16 are clamped to the nearest one. R2_COPYPEN is 13, so its table is 12,
  // binary 1100: bits 2 and 3 are set, the two cases with the pen bit on, and the result is the
  // pen whatever the destination holds.
  const int table = std::clamp(code, 1, 16) - 1;
  std::uint32_t result = 0;
  for (int k = 0; k < 4; ++k) {
    // Each set table bit adds the colour bits whose pen and destination match that index, so all
    // 24 bits are worked out at once without a loop over them.
    if ((table >> k) & 1) result |= ((k & 2) ? pen : ~pen) & ((k & 1) ? destination : ~destination);
  }
  return result & kColourBits;
}

// A ternary raster operation: bits 16 to 23 of `rop` are the truth table over (pattern, source,
// destination), bit index pattern * 4 + source * 2 + destination.
std::uint32_t ApplyRop3(DWORD rop, std::uint32_t pattern, std::uint32_t source, std::uint32_t destination) {
  // The low word of the code plays no part in the result. SRCCOPY, 0x00CC0020, gives table 0xCC.
  const unsigned table = (rop >> 16) & 0xFFu;
  // The operations painters use most, straight from their formulas (the same result as the table).
  switch (table) {
    case 0x00: return 0;
    case 0xFF: return kColourBits;
    case 0xF0: return pattern & kColourBits;
    case 0xCC: return source & kColourBits;
    case 0x55: return ~destination & kColourBits;
    case 0x5A: return (pattern ^ destination) & kColourBits;
    case 0x66: return (source ^ destination) & kColourBits;
    case 0x22: return (destination & ~source) & kColourBits;
    case 0x88: return (source & destination) & kColourBits;
    case 0xEE: return (source | destination) & kColourBits;
    default: break;
  }
  std::uint32_t result = 0;
  // For table 0xC0, bits 6 and 7 are set: pattern and source on, destination off or on. Their
  // union is pattern & source.
  for (int k = 0; k < 8; ++k) {
    if ((table >> k) & 1u)
      result |= ((k & 4) ? pattern : ~pattern) & ((k & 2) ? source : ~source) & ((k & 1) ? destination : ~destination);
  }
  return result & kColourBits;
}

// Calls `paint(x, y, pixel)` for every visible pixel of `rect` (DC device coordinates).
template <typename Paint>
void ForEachVisiblePixel(const PaintState& state, Surface& surface, const DevRect& rect, Paint paint) {
  // A null clip means that nothing is visible, not that drawing is unclipped.
  if (state.clip == nullptr || rect.Empty()) return;
  // The surface's own extent in DC coordinates: with originX 10 and a surface 100 wide, x runs
  // from -10 to 89. Cutting to it keeps the row and column indexes below inside `pixels`.
  const DevRect bounds{-state.originX, -state.originY, surface.width - state.originX, surface.height - state.originY};
  // The clip's rectangles must not overlap: a pixel visited twice under an XOR operation would
  // return to its old value.
  for (const DevRect& clip : state.clip->Rects()) {
    const DevRect part = IntersectDevRects(IntersectDevRects(rect, clip), bounds);
    for (int y = part.top; y < part.bottom; ++y) {
      std::uint32_t* row = surface.pixels.data() + static_cast<std::ptrdiff_t>(y + state.originY) * surface.width;
      // `paint` gets the DC coordinates, which brush alignment needs, and a reference to the
      // pixel, so it can read the destination before writing it.
      for (int x = part.left; x < part.right; ++x) paint(x, y, row[x + state.originX]);
    }
  }
}

// Sets every visible pixel of `rect` to `value`, row by row.
void FillVisibleRows(const PaintState& state, Surface& surface, const DevRect& rect, std::uint32_t value) {
  if (state.clip == nullptr || rect.Empty()) return;
  const DevRect bounds{-state.originX, -state.originY, surface.width - state.originX, surface.height - state.originY};
  for (const DevRect& clip : state.clip->Rects()) {
    const DevRect part = IntersectDevRects(IntersectDevRects(rect, clip), bounds);
    // std::fill must not get a start beyond its end, so an empty part has to be skipped here.
    // ForEachVisiblePixel needs no such test because its loops end by comparison.
    if (part.Empty()) continue;
    for (int y = part.top; y < part.bottom; ++y) {
      std::uint32_t* row = surface.pixels.data() + static_cast<std::ptrdiff_t>(y + state.originY) * surface.width;
      std::fill(row + part.left + state.originX, row + part.right + state.originX, value);
    }
  }
}

// Does not look at penPaint.null; Line and Rectangle settle that before they call it. The pen's
// width is already in `rect`.
void FillWithPen(const PaintState& state, Surface& surface, const DevRect& rect) {
  ForEachVisiblePixel(state, surface, rect, [&](int, int, std::uint32_t& pixel) {
    pixel = ApplyRop2(state.rop2, state.penPaint.color, pixel);
  });
}

// True when the binary raster operation's result does not read the destination.
bool Rop2IgnoresDestination(int code) {
  const int table = std::clamp(code, 1, 16) - 1;
  // Bits 0 and 1 are the results for pen 0, bits 2 and 3 those for pen 1; if both pairs are equal,
  // the destination has no influence. R2_COPYPEN (1100) passes; R2_XORPEN, code 7 with table 0110,
  // does not.
  return (table & 1) == ((table >> 1) & 1) && ((table >> 2) & 1) == ((table >> 3) & 1);
}

void FillWithBrush(const PaintState& state, Surface& surface, const DevRect& rect, const BrushPaint& brush, int rop2) {
  // A solid brush under an operation that does not read the page gives one value for every pixel.
  if (!brush.null && !brush.patterned && brush.hatch < 0 && Rop2IgnoresDestination(rop2)) {
    // The 0 passed as destination is arbitrary, since the test above proved that it cannot change
    // the result.
    FillVisibleRows(state, surface, rect, ApplyRop2(rop2, brush.color, 0));
    return;
  }
  ForEachVisiblePixel(state, surface, rect, [&](int x, int y, std::uint32_t& pixel) {
    COLORREF colour = 0;
    // Where the brush has a gap or is null, the pixel stays as it was and the raster operation is
    // not applied.
    if (brush.ColourAt(x, y, &colour)) pixel = ApplyRop2(rop2, colour, pixel);
  });
}

// On/off run lengths of the pen styles, in pixels.
bool PenDrawsAt(int style, int step) {
  // `step` counts pixels along the line's major direction, so a diagonal dash covers as many steps
  // as a horizontal one and looks longer.
  switch (style) {
    case PS_DASH: return step % 24 < 18;
    case PS_DOT: return step % 6 < 3;
    // A period of 30: 18 on, 6 off, 3 on, 3 off. Step 50 gives s = 20, a gap; step 55 gives s =
    // 25, inside the dot.
    case PS_DASHDOT: { const int s = step % 30; return s < 18 || (s >= 24 && s < 27); }
    case PS_DASHDOTDOT: { const int s = step % 36; return s < 18 || (s >= 24 && s < 27) || (s >= 30 && s < 33); }
    case kAlternatePenStyle: return step % 2 == 0;
    default: return true;
  }
}

// Black or white by intensity, for black and white surfaces.
std::uint32_t ToMono(COLORREF colour) {
  // The channels count equally. 384 is 3 * 128, so grey 127 (sum 381) turns black and grey 128
  // turns white; pure red, with a sum of 255, turns black.
  const unsigned sum = (colour & 0xFFu) + ((colour >> 8) & 0xFFu) + ((colour >> 16) & 0xFFu);
  return sum >= 384 ? kColourBits : 0;
}

}  // namespace

bool RopReadsSource(DWORD rop) {
  // Flipping S (bit 1 of the index) changes the truth table.
  const unsigned table = (rop >> 16) & 0xFFu;
  // Mask 0x33 picks indexes 0, 1, 4 and 5, where S is 0; the shift brings the entries with S = 1
  // onto them. SRCCOPY: 0xCC >> 2 is 0x33, the XOR gives 0xFF, so the source matters. PATCOPY:
  // 0x3C ^ 0xF0 is 0xCC, and masked that is 0.
  return (((table >> 2) ^ table) & 0x33u) != 0;
}

// Returns a copy of the state whose colours suit this surface; a colour surface gets them
// unchanged. The copy shares the caller's clip pointer, so it must not outlive the call.
PaintState RasterDevice::Fit(const PaintState& state) const {
  if (!mono_) return state;
  PaintState fitted = state;
  fitted.penPaint.color = ToMono(state.penPaint.color);
  BrushPaint& brush = fitted.brushPaint;
  brush.color = ToMono(brush.color);
  brush.background = ToMono(brush.background);
  brush.foreground = ToMono(brush.foreground);
  for (COLORREF& cell : brush.pattern) cell = ToMono(cell);
  fitted.textColor = ToMono(state.textColor);
  fitted.bkColor = ToMono(state.bkColor);
  return fitted;
}

// Paints from (x0, y0) up to but not including (x1, y1), so segments joined end to end paint the
// shared point once, which matters under XOR.
void RasterDevice::Line(const PaintState& given, int x0, int y0, int x1, int y1) {
  const PaintState state = Fit(given);
  const PenPaint& pen = state.penPaint;
  if (pen.null || state.clip == nullptr || state.clip->Empty()) return;
  // A line reaching far outside the visible box is cut to it first (the pen's width around it),
  // so that no loop runs over pixels that cannot show; a cut end is then drawn too.
  DevRect box = state.clip->Box();
  box = DevRect{box.left - pen.width, box.top - pen.width, box.right + pen.width, box.bottom + pen.width};
  bool lastPixel = false;
  if (!box.Contains(x0, y0) || !box.Contains(x1, y1)) {
    double t0 = 0.0;
    double t1 = 1.0;
    // Widened to double before subtracting, because the difference of two far apart int
    // coordinates can overflow.
    const double ddx = static_cast<double>(x1) - x0;
    const double ddy = static_cast<double>(y1) - y0;
    const double p[4] = {-ddx, ddx, -ddy, ddy};
    const double q[4] = {static_cast<double>(x0) - box.left, static_cast<double>(box.right - 1) - x0,
                         static_cast<double>(y0) - box.top, static_cast<double>(box.bottom - 1) - y0};
    // Each edge of the box moves the start (t0) or the end (t1) along the line. For x from -50 to
    // 150 and a box of 0 to 99, the left edge gives t0 = 50 / 200 = 0.25 and the right edge t1 =
    // 149 / 200 = 0.745, so x runs from 0 to 99.
    for (int i = 0; i < 4; ++i) {
      // The line is parallel to this edge: it lies wholly outside it, or the edge does not cut it.
      // Dividing by p would fail here.
      if (p[i] == 0.0) {
        if (q[i] < 0.0) return;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0.0) {
        t0 = std::max(t0, t);
      } else {
        t1 = std::min(t1, t);
      }
    }
    if (t0 > t1) return;
    const int nx0 = static_cast<int>(std::lround(x0 + t0 * ddx));
    const int ny0 = static_cast<int>(std::lround(y0 + t0 * ddy));
    const int nx1 = static_cast<int>(std::lround(x0 + t1 * ddx));
    const int ny1 = static_cast<int>(std::lround(y0 + t1 * ddy));
    // Only a cut end counts. If just the start was cut, (x1, y1) is still the caller's end point
    // and stays unpainted.
    lastPixel = t1 < 1.0;
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
  }
  // Styles apply to pens up to one pixel wide; wider pens draw solid. A styled line needs the
  // stepping loop below, as its gaps differ from pixel to pixel.
  const bool dashed = pen.width <= 1 && pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME;
  if ((x0 == x1 || y0 == y1) && !lastPixel && !dashed) {
    // A horizontal or vertical solid line is one run of its width, its last pixel left out.
    const int before = (pen.width - 1) / 2;
    if (y0 == y1 && x0 != x1) {
      // Drawn leftwards, the run shifts by one to leave out its end: from 10 to 4 it is left 5,
      // right 11, so pixels 5 to 10.
      const int left = x0 < x1 ? x0 : x1 + 1, right = x0 < x1 ? x1 : x0 + 1;
      // An even width puts its extra row below the line: width 4 at y covers y - 1 to y + 2.
      FillWithPen(state, *surface_, DevRect{left, y0 - before, right, y0 - before + pen.width});
      return;
    }
    if (x0 == x1 && y0 != y1) {
      const int top = y0 < y1 ? y0 : y1 + 1, bottom = y0 < y1 ? y1 : y0 + 1;
      FillWithPen(state, *surface_, DevRect{x0 - before, top, x0 - before + pen.width, bottom});
      return;
    }
    if (x0 == x1 && y0 == y1) return;
  }
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  // Bresenham with dy held negative, so one error term serves all directions. From (0, 0) to (3,
  // 1) the error starts at 3 - 1 = 2, the loop paints (0, 0), (1, 0) and (2, 1), and it stops at
  // (3, 1).
  int error = dx + dy;
  int x = x0;
  int y = y0;
  const bool styled = pen.width <= 1 && pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME;
  const int before = (pen.width - 1) / 2;
  // A wide pen paints a run of its width across the line's major direction at each step.
  const bool xMajor = dx >= -dy;
  // A stamp is one pixel long in the major direction, which advances at every step, so stamps of a
  // wide pen do not overlap and an XOR pen hits no pixel twice.
  auto stamp = [&](int px, int py) {
    return xMajor ? DevRect{px, py - before, px + 1, py - before + pen.width}
                  : DevRect{px - before, py, px - before + pen.width, py + 1};
  };
  for (int step = 0; x != x1 || y != y1; ++step) {
    if (!styled || PenDrawsAt(pen.style, step)) {
      FillWithPen(state, *surface_, stamp(x, y));
    } else if (state.bkMode == OPAQUE) {
      // In opaque mode the gaps of a styled line get the background colour directly, without the
      // binary raster operation; in transparent mode they are left alone.
      ForEachVisiblePixel(state, *surface_, DevRect{x, y, x + 1, y + 1},
                          [&](int, int, std::uint32_t& pixel) { pixel = state.bkColor & kColourBits; });
    }
    // Both tests must use the error from before this step, so it is saved first: the first branch
    // changes `error`. When both branches run, the step is diagonal.
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x += sx;
    }
    if (doubled <= dx) {
      error += dx;
      y += sy;
    }
  }
  // The loop stops short of (x1, y1), but a cut end lies in the middle of the caller's line and so
  // has to be painted.
  if (lastPixel) FillWithPen(state, *surface_, stamp(x1, y1));
}

void RasterDevice::Rectangle(const PaintState& given, const DevRect& rect) {
  const PaintState state = Fit(given);
  if (rect.Empty()) return;
  if (state.penPaint.null) {
    // Without a pen the filled area ends one pixel earlier at the right and bottom: a rectangle 0,
    // 0, 10, 10 fills columns and rows 0 to 8.
    FillWithBrush(state, *surface_, DevRect{rect.left, rect.top, rect.right - 1, rect.bottom - 1}, state.brushPaint,
                  state.rop2);
    return;
  }
  // A thick pen is cut to half the shorter side, rounded up. With an 8 pixel pen a 5 x 20
  // rectangle gets w = 3, the interior below comes out empty, and all of it is border.
  const int w = std::min({state.penPaint.width, (rect.right - rect.left + 1) / 2, (rect.bottom - rect.top + 1) / 2});
  FillWithPen(state, *surface_, DevRect{rect.left, rect.top, rect.right, rect.top + w});
  FillWithPen(state, *surface_, DevRect{rect.left, rect.bottom - w, rect.right, rect.bottom});
  // The side strips leave out the rows of the top and bottom strips; otherwise the corners would
  // be painted twice and vanish under XOR.
  FillWithPen(state, *surface_, DevRect{rect.left, rect.top + w, rect.left + w, rect.bottom - w});
  FillWithPen(state, *surface_, DevRect{rect.right - w, rect.top + w, rect.right, rect.bottom - w});
  FillWithBrush(state, *surface_, DevRect{rect.left + w, rect.top + w, rect.right - w, rect.bottom - w},
                state.brushPaint, state.rop2);
}

// `paint` replaces the DC's brush before Fit runs, so it is reduced for a mono surface too. The
// fill is a plain copy whatever binary raster operation the DC has set; the brush handle is not
// used here.
void RasterDevice::FillRect(const PaintState& state, const DevRect& rect, HBRUSH, const BrushPaint& paint) {
  PaintState fitted = state;
  fitted.brushPaint = paint;
  fitted = Fit(fitted);
  FillWithBrush(fitted, *surface_, rect, fitted.brushPaint, R2_COPYPEN);
}

void RasterDevice::PatBlt(const PaintState& given, const DevRect& rect, DWORD rop) {
  const PaintState state = Fit(given);
  const BrushPaint& brush = state.brushPaint;
  if (!brush.null && !brush.patterned && brush.hatch < 0) {
    // A solid brush: one pattern colour for every pixel.
    const std::uint32_t pattern = brush.color & kColourBits;
    const unsigned table = (rop >> 16) & 0xFFu;
    // These three results, pattern, black and white, do not depend on the destination, so whole
    // rows can be filled with one value.
    if (table == 0xF0 || table == 0x00 || table == 0xFF) {
      FillVisibleRows(state, *surface_, rect, table == 0xF0 ? pattern : table == 0xFF ? kColourBits : 0u);
      return;
    }
    // There is no source in a PatBlt; the pattern is passed in its place to fill the argument.
    ForEachVisiblePixel(state, *surface_, rect,
                        [&](int, int, std::uint32_t& pixel) { pixel = ApplyRop3(rop, pattern, pattern, pixel); });
    return;
  }
  ForEachVisiblePixel(state, *surface_, rect, [&](int x, int y, std::uint32_t& pixel) {
    COLORREF pattern = 0;
    // With the destination as the pattern, PATCOPY leaves such a pixel as it was.
    if (!state.brushPaint.ColourAt(x, y, &pattern)) pattern = pixel;  // a transparent gap or a null brush
    pixel = ApplyRop3(rop, pattern, pattern, pixel);
  });
}

void RasterDevice::Text(const PaintState& given, const TextDraw& text) {
  const PaintState state = Fit(given);
  if (text.font == nullptr) return;
  // A copy of the clip, because narrowing it to the text's rectangle must not change the DC's own.
  // `clipped` points at this local, so it is good only within this call.
  RectList visible = state.clip != nullptr ? *state.clip : RectList{};
  if (text.clipped) visible.IntersectWith(text.clipRect);
  PaintState clipped = state;
  clipped.clip = &visible;
  // The whole background goes down before the first glyph; painting it glyph by glyph would erase
  // parts of a glyph that reach into its neighbour's cell.
  if (text.opaque) {
    ForEachVisiblePixel(clipped, *surface_, text.opaqueRect,
                        [&](int, int, std::uint32_t& pixel) { pixel = state.bkColor & kColourBits; });
  }
  const std::uint32_t colour = state.textColor & kColourBits;
  int penX = text.x;
  for (int i = 0; i < text.count; ++i) {
    // Through BYTE, since a plain char may be signed and characters from 0x80 up would become
    // negative.
    const auto character = static_cast<BYTE>(text.text[i]);
    const GlyphImage& glyph = text.font->Glyph(character);
    // glyph.top counts upwards from text.y while y grows downwards: with y 100, top 12 and height
    // 15 the box covers rows 88 to 102.
    const DevRect box{penX + glyph.left, text.y - glyph.top, penX + glyph.left + glyph.width,
                      text.y - glyph.top + glyph.height};
    ForEachVisiblePixel(clipped, *surface_, box, [&](int x, int y, std::uint32_t& pixel) {
      // Indexed from the glyph's full box and not from the clipped part, so a glyph cut by the
      // clip still shows the right columns.
      const unsigned coverage =
          glyph.coverage[static_cast<std::size_t>((y - box.top) * glyph.width + (x - box.left))];
      if (coverage == 0) return;
      if (coverage == 255) {
        pixel = colour;
        return;
      }
      // Each channel (s * c + d * (255 - c) + 127) / 255, red and blue side by side in 16-bit lanes
      // and green on its own; t + (t >> 8) >> 8 is that division for the sums that occur.
      const std::uint32_t keep = 255u - coverage;
      // A lane reaches at most 255 * 255 + 128 = 65153, and 65407 after the next addition, so red
      // cannot carry into blue. Example: text 255 over 0 at coverage 128 gives 32640 + 128 =
      // 32768; adding 32768 >> 8 = 128 and shifting gives 128.
      std::uint32_t rb = (colour & 0x00FF00FFu) * coverage + (pixel & 0x00FF00FFu) * keep + 0x00800080u;
      rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
      std::uint32_t g = (colour & 0x0000FF00u) * coverage + (pixel & 0x0000FF00u) * keep + 0x00008000u;
      g = ((g + (g >> 8)) >> 8) & 0x0000FF00u;
      const std::uint32_t blended = rb | g;
      // A mono surface can hold no blend, so a pixel covered by half or more takes the text colour
      // and the others keep their value.
      pixel = mono_ ? (coverage >= 128 ? colour : pixel) : blended;
    });
    // The caller's advances place the next glyph, not the glyph's own width.
    penX += text.advances[static_cast<std::size_t>(i)];
  }
  // Underline and strikeout are one bar over the full text width, so they also cross the spaces.
  // They come after the glyphs, at offsets from text.y.
  auto rule = [&](int top, int height) {
    ForEachVisiblePixel(clipped, *surface_, DevRect{text.x, text.y + top, text.x + text.width, text.y + top + height},
                        [&](int, int, std::uint32_t& pixel) { pixel = colour; });
  };
  if (text.font->underline) rule(text.font->underlineTop, text.font->underlineHeight);
  if (text.font->strikeOut) rule(text.font->strikeTop, text.font->strikeHeight);
}

// Ignores the binary raster operation but keeps to the clip and the surface. Only one colour is
// involved, so it is reduced here without a call to Fit.
void RasterDevice::SetPixel(const PaintState& state, int x, int y, COLORREF color) {
  const std::uint32_t value = mono_ ? ToMono(color) : color & kColourBits;
  ForEachVisiblePixel(state, *surface_, DevRect{x, y, x + 1, y + 1},
                      [&](int, int, std::uint32_t& pixel) { pixel = value; });
}

void RasterDevice::Blit(const PaintState& given, const DevRect& rect, const BlitSource& source, DWORD rop) {
  const PaintState state = Fit(given);
  // If the operation does not depend on the source, the per-pixel lookup and its colour conversion
  // are skipped.
  const bool readsSource = RopReadsSource(rop) && source.surface != nullptr;
  const int sourceWidth = source.rect.right - source.rect.left;
  const int sourceHeight = source.rect.bottom - source.rect.top;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  ForEachVisiblePixel(state, *surface_, rect, [&](int x, int y, std::uint32_t& pixel) {
    std::uint32_t sourcePixel = 0;
    if (readsSource) {
      // Stretches by picking the nearest source pixel, rounding down: 2 source columns over 4 give
      // 0, 0, 1, 1. The product is 64-bit so that large sizes do not overflow, and width is not 0
      // here, as an empty rect calls no paint.
      const long long sx = source.rect.left + static_cast<long long>(x - rect.left) * sourceWidth / width + source.originX;
      const long long sy = source.rect.top + static_cast<long long>(y - rect.top) * sourceHeight / height + source.originY;
      // A position outside the source surface leaves sourcePixel at 0, which the conversions below
      // treat like any other black pixel.
      if (sx >= 0 && sy >= 0 && sx < source.surface->width && sy < source.surface->height) {
        sourcePixel = source.surface->pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(source.surface->width) +
                                             static_cast<std::size_t>(sx)];
      }
      // From mono to colour, 0 becomes the text colour and anything else the background colour.
      // From colour to mono, pixels equal to the source's background turn white and all others
      // black. Surfaces of the same kind copy unchanged.
      if (source.mono && !mono_) {
        sourcePixel = sourcePixel == 0 ? state.textColor & kColourBits : state.bkColor & kColourBits;
      } else if (!source.mono && mono_) {
        sourcePixel = sourcePixel == (source.background & kColourBits) ? kColourBits : 0;
      }
    }
    COLORREF pattern = 0;
    // A null brush or a hatch gap counts as black here, unlike in PatBlt.
    if (!state.brushPaint.ColourAt(x, y, &pattern)) pattern = 0;
    pixel = ApplyRop3(rop, pattern, sourcePixel, pixel);
  });
}

COLORREF RasterDevice::GetPixel(const PaintState& state, int x, int y) {
  const int sx = x + state.originX;
  const int sy = y + state.originY;
  // A point outside the clip is as unreadable as one outside the surface. The clip is tested in DC
  // coordinates, the surface after adding the origin.
  if (state.clip == nullptr || !state.clip->Contains(x, y) || sx < 0 || sy < 0 || sx >= surface_->width ||
      sy >= surface_->height)
    return CLR_INVALID;
  return surface_->pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(surface_->width) +
                          static_cast<std::size_t>(sx)];
}

// ---- Recording ----------------------------------------------------------------------------------

GdiCallRecord MakeRecord(const PaintState& state, GdiOp op, int a, int b, int c, int d) {
  GdiCallRecord record{};
  record.dc = state.dc;
  record.hwnd = state.hwnd;
  record.op = op;
  record.args[0] = a;
  record.args[1] = b;
  record.args[2] = c;
  record.args[3] = d;
  record.pen = state.pen;
  record.brush = state.brush;
  // A null pen or brush is recorded as CLR_INVALID, so that it can be told from a black one.
  record.penColor = state.penPaint.null ? CLR_INVALID : state.penPaint.color;
  record.brushColor = state.brushPaint.null ? CLR_INVALID : state.brushPaint.color;
  record.textColor = state.textColor;
  record.bkColor = state.bkColor;
  record.bkMode = state.bkMode;
  // By default the DC's binary operation; PatBlt and Blit overwrite it with their ternary code.
  record.rop = static_cast<DWORD>(state.rop2);
  record.font = state.font;
  return record;
}

// Recorded before it is passed on, so the log keeps the order of the calls. Without a next device
// the call is only logged.
void RecordingDevice::MoveTo(const PaintState& state, int x, int y) {
  AppendGdiRecord(MakeRecord(state, GdiOp::MoveTo, x, y, 0, 0));
  if (next_ != nullptr) next_->MoveTo(state, x, y);
}

void RecordingDevice::Line(const PaintState& state, int x0, int y0, int x1, int y1) {
  // The record holds just the end point; the start reaches only the next device.
  AppendGdiRecord(MakeRecord(state, GdiOp::LineTo, x1, y1, 0, 0));
  if (next_ != nullptr) next_->Line(state, x0, y0, x1, y1);
}

void RecordingDevice::Rectangle(const PaintState& state, const DevRect& rect) {
  AppendGdiRecord(MakeRecord(state, GdiOp::Rectangle, rect.left, rect.top, rect.right, rect.bottom));
  if (next_ != nullptr) next_->Rectangle(state, rect);
}

void RecordingDevice::FillRect(const PaintState& state, const DevRect& rect, HBRUSH brush, const BrushPaint& paint) {
  GdiCallRecord record = MakeRecord(state, GdiOp::FillRect, rect.left, rect.top, rect.right, rect.bottom);
  // The brush comes from the call and may differ from the one selected in the DC, which MakeRecord
  // has put in.
  record.brush = brush;
  record.brushColor = paint.null ? CLR_INVALID : paint.color;
  AppendGdiRecord(std::move(record));
  if (next_ != nullptr) next_->FillRect(state, rect, brush, paint);
}

void RecordingDevice::PatBlt(const PaintState& state, const DevRect& rect, DWORD rop) {
  GdiCallRecord record = MakeRecord(state, GdiOp::PatBlt, rect.left, rect.top, rect.right, rect.bottom);
  record.rop = rop;
  AppendGdiRecord(std::move(record));
  if (next_ != nullptr) next_->PatBlt(state, rect, rop);
}

void RecordingDevice::Text(const PaintState& state, const TextDraw& text) {
  GdiCallRecord record = MakeRecord(state, GdiOp::TextOut, text.x, text.y, text.width, 0);
  // Copied by count, so the text needs no terminator and zero characters inside it are kept.
  record.text.assign(text.text, text.text + text.count);
  AppendGdiRecord(std::move(record));
  if (next_ != nullptr) next_->Text(state, text);
}

void RecordingDevice::SetPixel(const PaintState& state, int x, int y, COLORREF color) {
  GdiCallRecord record = MakeRecord(state, GdiOp::SetPixel, x, y, 0, 0);
  // brushColor carries the pixel's colour in this record, replacing the DC's brush colour.
  record.brushColor = color;
  AppendGdiRecord(std::move(record));
  if (next_ != nullptr) next_->SetPixel(state, x, y, color);
}

void RecordingDevice::Blit(const PaintState& state, const DevRect& rect, const BlitSource& source, DWORD rop) {
  GdiCallRecord record = MakeRecord(state, GdiOp::BitBlt, rect.left, rect.top, rect.right, rect.bottom);
  // Only the destination rectangle and the operation are recorded, nothing about the source.
  record.rop = rop;
  AppendGdiRecord(std::move(record));
  if (next_ != nullptr) next_->Blit(state, rect, source, rop);
}

// Reading leaves no record, and with no device behind there is no pixel to return.
COLORREF RecordingDevice::GetPixel(const PaintState& state, int x, int y) {
  return next_ != nullptr ? next_->GetPixel(state, x, y) : CLR_INVALID;
}

int PrinterDevice::Escape(const PaintState& state, int escape, int count, const void* in, void* out) {
  int result = 0;
  switch (escape) {
    case QUERYESCSUPPORT: {
      int asked = 0;
      // The code asked about is a 16-bit value, copied with memcpy because `in` may not be
      // aligned. A null or too short input asks about 0, which is not in the list, so the answer
      // is 0.
      if (in != nullptr && count >= 2) {
        std::int16_t value = 0;
        std::memcpy(&value, in, sizeof value);
        asked = value;
      }
      result = (asked == NEWFRAME || asked == ABORTDOC || asked == SETABORTPROC || asked == STARTDOC ||
                asked == ENDDOC || asked == GETPHYSPAGESIZE || asked == GETPRINTINGOFFSET || asked == QUERYESCSUPPORT)
                   ? 1
                   : 0;
      break;
    }
    case SETABORTPROC: result = 1; break;
    case STARTDOC:
      // A STARTDOC inside a document fails and leaves the open document and its page count alone.
      result = inDocument_ ? -1 : 1;
      if (result > 0) {
        inDocument_ = true;
        pages_ = 0;
      }
      break;
    case NEWFRAME:
      result = inDocument_ ? 1 : -1;
      if (result > 0) ++pages_;
      break;
    // Both close the document here, so a second ENDDOC, or an ABORTDOC after it, returns -1.
    case ENDDOC:
    case ABORTDOC:
      result = inDocument_ ? 1 : -1;
      inDocument_ = false;
      break;
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET:
      if (out != nullptr) {
        // Values are narrowed to 16 bits, so page sizes and offsets above 32767 would not survive.
        // The call succeeds even if `out` is null.
        POINT point = escape == GETPHYSPAGESIZE
                          ? POINT{static_cast<std::int16_t>(caps_.pageWidth), static_cast<std::int16_t>(caps_.pageHeight)}
                          : POINT{static_cast<std::int16_t>(caps_.offsetX), static_cast<std::int16_t>(caps_.offsetY)};
        std::memcpy(out, &point, sizeof point);
      }
      result = 1;
      break;
    default: result = 0; break;
  }
  // Logged after the switch so that the record can hold the result too; unsupported and failed
  // escapes are logged as well.
  AppendGdiRecord(MakeRecord(state, GdiOp::Escape, escape, result, 0, 0));
  return result;
}

DeviceCaps ScreenCaps() {
  DeviceCaps caps;
  caps.technology = DT_RASDISPLAY;
  // The size is read at the time of the call, so capabilities fetched earlier do not follow a
  // later change.
  caps.width = ScreenWidth();
  caps.height = ScreenHeight();
  caps.logPixelsX = caps.logPixelsY = 96;
  caps.bitsPixel = 32;
  return caps;
}

DeviceCaps PrinterCaps(const PrinterConfig& config) {
  DeviceCaps caps;
  caps.technology = DT_RASPRINTER;
  // width and height are the printable area; the physical sheet goes into pageWidth and
  // pageHeight, with the offsets between the two.
  caps.width = config.printableWidth;
  caps.height = config.printableHeight;
  // At least 1, so that code dividing by the resolution does not meet a zero from an unset
  // configuration.
  caps.logPixelsX = std::max(config.dpiX, 1);
  caps.logPixelsY = std::max(config.dpiY, 1);
  caps.bitsPixel = config.bitsPixel;
  caps.rasterCaps = RC_BITBLT | RC_BANDING | RC_BITMAP64;
  caps.pageWidth = config.pageWidth;
  caps.pageHeight = config.pageHeight;
  caps.offsetX = config.offsetX;
  caps.offsetY = config.offsetY;
  return caps;
}
