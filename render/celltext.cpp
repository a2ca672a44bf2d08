// Cell text layout and drawing, spill, centre across, best fit and the drawing services.
#include "render/celltext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/describe.h"
#include "core/fonts.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "platform/windows.h"
#include "render/borders.h"
#include "render/brushes.h"
#include "render/geometry.h"

// Shared by the functions below: SelectRunFont records the current font and text colour here, and
// measuring and drawing without a run list use whatever was recorded last. It also queues the
// spill marks of one row until ApplySpillMarks writes them to the cells.
TextLayoutState textLayout;

void ResetTextLayoutState() { textLayout = TextLayoutState{}; }

namespace {

constexpr int kMaxText = 255;  // positions in a text are 8-bit

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536 and
// throw the rectangle to the other side of the sheet.
std::int16_t S16(std::int32_t v) { return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767)); }

TableRecord* Table() { return tables.currentTable; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The context for callers that pass a zero dc: the printer's while print rendering is on,
// otherwise the display's.
HDC MeasuringContext() { return lifecycle.printRendering != 0 ? lifecycle.printerIC : lifecycle.displayIC; }

BYTE Horizontal(BYTE alignment) { return static_cast<BYTE>(alignment & ALIGN_HORIZONTAL_MASK); }
bool Wrapped(const CellFormat* format) { return (format->alignment & ALIGN_WRAP) != 0; }

// The end of the word after the blanks at `position`: the next blank, tab, CR, LF or the end;
// lineEnd when a CR, LF or the end stopped it.
int WordEnd(const char* text, int count, int position, bool* lineEnd) {
  while (position < count && IsBlank(text[position])) ++position;
  while (position < count && !IsBlank(text[position]) && !IsBreak(text[position])) ++position;
  *lineEnd = position >= count || IsBreak(text[position]);
  // Leading blanks are skipped first, so feeding the last result back in moves on by one word. For
  // "ab cd" the calls give 2 with lineEnd false, then 5 with lineEnd true. A CR or LF at
  // `position` returns that position unchanged.
  return position;
}

int Width(DWORD extent) { return static_cast<std::int16_t>(LOWORD(extent)); }
int Height(DWORD extent) { return static_cast<std::int16_t>(HIWORD(extent)); }

// Packs as GetTextExtent does, width in the low word and height in the high word, so Width and
// Height undo it: 40 by 12 becomes 0x000C0028. Values are cut to 16 bits, not clamped.
DWORD Pack(int width, int height) {
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
}

}  // namespace

// Queues a mark instead of touching the cell. The queue holds one row, so a mark for another row
// first writes out the old ones; this must come before marks.row changes, because ApplySpillMarks
// finds its cells through it. Once the queue is full, further marks for the row are dropped.
void MarkSpill(std::int16_t column, std::int16_t row, BYTE state) {
  SpillMarks& marks = textLayout.marks;
  if (marks.count > 0 && marks.row != row) ApplySpillMarks();
  marks.row = row;
  if (marks.count >= static_cast<std::int16_t>(std::size(marks.columns))) return;
  marks.columns[marks.count] = column;
  marks.states[marks.count] = state;
  ++marks.count;
}

// Writes the queued states into the spill bits of the cell flags and leaves the other bits alone.
// A column without a cell record is passed over, and the later of two marks for one column wins.
// The last row's marks stay queued until this is called, since no further row arrives to flush
// them.
void ApplySpillMarks() {
  SpillMarks& marks = textLayout.marks;
  for (int i = 0; i < marks.count; ++i) {
    CellRecord* cell = FindCell(marks.columns[i], marks.row, false);
    if (cell != nullptr)
      cell->flags = static_cast<BYTE>((cell->flags & ~CELL_SPILL_MASK) | (marks.states[i] & CELL_SPILL_MASK));
  }
  marks.count = 0;
}

// A number counts as visible whatever its format shows; any other result counts only when its text
// is not empty. A formula that yields "" therefore lets a neighbour's text run across its cell.
bool HasVisibleValue(const CellView& view) {
  const CellValueView value = DecodeValueBlock(view.value);
  if (value.result == RESULT_NONE) return false;
  return !(value.result != RESULT_NUMBER && value.text[0] == '\0');
}

// Gives the display text, cut at 255 characters, and the alignment with the default resolved:
// numbers to the right, everything else to the left, the other alignment bits kept. The view's own
// format is not changed, so a caller that lays the text out from the format must copy `alignment`
// back, as SpillNeighbourText does.
void PrepareCellText(CellView* view, CellText* out) {
  BYTE isText = 1;
  char number[DISPLAY_TEXT_SIZE];
  const char* text = FormatCellDisplayText(view, number, DISPLAY_TEXT_SIZE, &isText, true);
  const std::size_t length = strnlen(text, kMaxText);
  std::memcpy(out->text, text, length);
  out->text[length] = '\0';
  out->length = static_cast<std::int16_t>(length);
  out->isNumber = isText == 0;
  BYTE alignment = view->format.alignment;
  if (Horizontal(alignment) == ALIGN_DEFAULT)
    alignment = static_cast<BYTE>((alignment & ~ALIGN_HORIZONTAL_MASK) | (out->isNumber ? ALIGN_RIGHT : ALIGN_LEFT));
  out->alignment = alignment;
}

// Selects nothing into a device context: it looks up the font and records it with the run's colour
// in textLayout. The measuring functions select it for the length of their call, and DrawTextRuns
// passes the returned handle on to DrawTextRunAt.
HFONT SelectRunFont(const TextAttributes* attributes, HDC) {
  const TableRecord* table = Table();
  textLayout.currentTextColour = attributes->colour;
  HFONT font = 0;
  if (lifecycle.printRendering != 0) {
    font = GetPrinterFont(table->faceTable, table->faceCount, lifecycle.printerIC, attributes);
  } else {
    // A run with a script offset uses its smaller script size. The size is passed in twentieths of
    // a point, so 10 points become 200.
    const int points = attributes->scriptOffset != 0 ? attributes->scriptSize : attributes->pointSize;
    font = GetScreenFont(table->faceTable, table->faceCount, attributes->faceIndex, S16(points * 20),
                         attributes->styleBits);
  }
  textLayout.currentFont = font;
  return font;
}

// Measures on the paint target's measuring DC when one is set, so `dc` is only the fallback. The
// recorded font is selected just for the call and the previous one put back; with no recorded font
// the DC's own font counts. A negative count measures as zero characters.
DWORD MeasureText(HDC dc, const char* text, int count) {
  const HDC measure = mapping.paintTarget.measureDC != 0 ? mapping.paintTarget.measureDC : dc;
  HGDIOBJ old = 0;
  if (textLayout.currentFont != 0) old = SelectObject(measure, textLayout.currentFont);
  const DWORD extent = GetTextExtent(measure, text, std::max(count, 0));
  if (old != 0) SelectObject(measure, old);
  return extent;
}

// Chooses DC and font exactly as MeasureText does, so that metrics and extents describe the same
// font.
bool GetMeasureTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  const HDC measure = mapping.paintTarget.measureDC != 0 ? mapping.paintTarget.measureDC : dc;
  HGDIOBJ old = 0;
  if (textLayout.currentFont != 0) old = SelectObject(measure, textLayout.currentFont);
  const bool ok = GetTextMetrics(measure, metrics) != 0;
  if (old != 0) SelectObject(measure, old);
  return ok;
}

// Adds up the widths of the pieces of [from, to), each in its run's font, and takes the greatest
// height. Positions count from the start of `text`, as the runs' firstChar does. When from equals
// to, the width is 0 but the height is that of the font at this point, which gives empty text a
// line height. When from is past the end, the result is 0 and `metrics` is untouched.
DWORD MeasureRunTextMetrics(HDC dc, const char* text, int length, int from, int to, const FontRun* runs,
                            TEXTMETRIC* metrics) {
  to = std::min(to, length);
  if (from > to) return 0;
  int width = 0, height = 0;
  bool haveMetrics = false;
  // One selection of the piece's font on the measuring DC for its metrics and its extent.
  auto measurePiece = [&](int start, int end) {
    const HDC measure = mapping.paintTarget.measureDC != 0 ? mapping.paintTarget.measureDC : dc;
    const HGDIOBJ old = textLayout.currentFont != 0 ? SelectObject(measure, textLayout.currentFont) : 0;
    if (metrics != nullptr) {
      TEXTMETRIC tm{};
      // The tallest font supplies the metrics of the whole piece, so a line mixing two sizes gets
      // its baseline from the larger one. On equal heights the earlier run keeps its place.
      if (GetTextMetrics(measure, &tm) != 0 && (!haveMetrics || tm.tmHeight > metrics->tmHeight)) {
        *metrics = tm;
        haveMetrics = true;
      }
    }
    // Only the part of the run inside the range is measured: a run over 0..10 with a range of 4..7
    // measures three characters from position 4.
    const int a = std::max(start, from), b = std::min(end, to);
    const DWORD extent = GetTextExtent(measure, text + a, std::max(b - a, 0));
    if (old != 0) SelectObject(measure, old);
    width += Width(extent);
    height = std::max(height, Height(extent));
  };
  // Without runs the recorded font measures the whole range in one piece; kMaxText is just an
  // upper end that the clipping brings down to `to`.
  if (runs == nullptr) {
    measurePiece(0, kMaxText);
    return Pack(width, height);
  }
  bool any = false;
  for (const FontRun* run = runs; run != nullptr; run = run->nextRun) {
    const int start = run->firstChar;
    const int end = start + run->runLength;
    // Both ranges are half open, so an empty range overlaps nothing and needs the second test. At
    // a seam the earlier run answers: with runs 0..5 and 5..9 and an empty range at 5, the first
    // matches, and the loop then stops because its end has reached `to`.
    const bool overlaps = end > from && start < to;
    if (overlaps || (from == to && start <= from && from <= end)) {
      SelectRunFont(&run->attributes, dc);
      measurePiece(start, end);
      any = true;
    }
    // Stopping here relies on the runs being in ascending order.
    if (end >= to) break;
  }
  // No run touched the range: the first run's font still supplies a height and metrics, with a
  // width of 0.
  if (!any) {
    SelectRunFont(&runs->attributes, dc);
    measurePiece(from, from);
  }
  return Pack(width, height);
}

DWORD MeasureRunText(HDC dc, const char* text, int length, int from, int to, const FontRun* runs) {
  return MeasureRunTextMetrics(dc, text, length, from, to, runs, nullptr);
}

// Places the text in the cell and returns whether it fits between the cell's left and right edges;
// the height is not tested. In `outTextRect` the bottom is the baseline of the last line, not the
// lower edge of the text, and the drawing functions depend on that. A false result is what sends
// SpillNeighbourText on to SpillCellText.
bool LayoutCellText(HDC dc, const CellFormat* format, const char* text, int length, int from, int to,
                    const RECT* cellRect, RECT* outTextRect, std::int16_t column, std::int16_t row, bool mayExtend) {
  if (dc == 0) dc = MeasuringContext();
  // A zero `to` means up to the end of the text.
  if (to == 0) to = length;
  const int pw = mapping.pixelWidth;
  RECT r = *cellRect;
  TEXTMETRIC tm{};
  int width = 0;
  const bool wrapped = Wrapped(format);
  if (!wrapped) {
    width = Width(MeasureRunTextMetrics(dc, text, length, from, to, format->runList, &tm));
    r.bottom = S16(r.top + tm.tmHeight + tm.tmInternalLeading);
  } else {
    // A wrapped text is measured as a block: the measuring pass sets r.bottom to the end of the
    // last line and `tm` to that line's metrics. The width is that of the block, since the lines
    // are aligned one by one when they are drawn.
    r.left = S16(r.left + pw);
    WrapCellText(dc, text + from, to - from, &r, format, true, &tm);
    width = r.right - r.left;
  }
  // A margin of three pixels in logical units. WrapCellText takes six off its line width, one
  // margin for each side.
  const int m = 3 * pw;
  const BYTE horizontal = Horizontal(format->alignment);
  auto centre = [&] {
    r.left = S16((r.left + r.right - width) / 2);
    r.right = S16(r.left + width);
  };
  if (horizontal == ALIGN_RIGHT) {
    r.right = S16(r.right - m);
    r.left = S16(r.right - width);
  } else if (horizontal == ALIGN_CENTRE) {
    centre();
  } else if (horizontal == ALIGN_CENTRE_ACROSS) {
    // Widens r to the columns the text may be centred over before centre() uses it. Column or row
    // 0 marks a text that belongs to no cell, such as a sample or a single wrapped line, and must
    // not leave spill marks. The result below still compares with the cell's own rectangle.
    if (column != 0 && row != 0 && !wrapped && mayExtend) MeasureCenterAcross(&r, column, row, format->alignment2);
    centre();
  } else {
    const int indent = wrapped && mayExtend ? 0 : format->indent;
    r.left = S16(r.left + m + indent);
    r.right = S16(r.left + width);
  }
  const int h = r.bottom - r.top;
  // The vertical choice is in the top three bits. For a cell from 100 to 140, a text height of 20
  // and a descent of 4: value 1 gives top 100 and baseline 116, value 2 gives 120 and 136, and any
  // other value centres at 110 and 126.
  const int vertical = (format->alignment >> 5) & 7;
  int top = 0, baseline = 0;
  if (vertical == 1) {
    top = cellRect->top;
    baseline = top + h - tm.tmDescent;
  } else if (vertical == 2) {
    top = cellRect->bottom - h;
    baseline = cellRect->bottom - tm.tmDescent;
  } else {
    top = (cellRect->top + cellRect->bottom - h) / 2;
    baseline = top + h - tm.tmDescent;
  }
  *outTextRect = RECT{r.left, S16(top), r.right, S16(baseline)};
  return outTextRect->left >= cellRect->left && outTextRect->right <= cellRect->right;
}

// Fills lines greedily, word by word, and either measures or draws them. On return rect->bottom is
// the lower edge of the last line in both modes, so pass a copy if the rectangle is needed
// afterwards. Text that is empty or all blanks returns early and leaves `rect` and `metrics` as
// they were.
void WrapCellText(HDC dc, const char* text, int count, RECT* rect, const CellFormat* format, bool measureOnly,
                  TEXTMETRIC* metrics) {
  if (dc == 0) dc = MeasuringContext();
  while (count > 0 && IsBlank(text[count - 1])) --count;
  if (count <= 0) return;
  CellFormat line = *format;
  // The copy serves single lines and must no longer count as wrapped, or DrawTextRuns would come
  // back here for every line. 0x60 puts 3 into the vertical field, which centres the line in its
  // own line rectangle.
  line.alignment = static_cast<BYTE>((format->alignment & 0x17) | 0x60);
  const int available = rect->right - rect->left - 6 * mapping.pixelWidth;
  int i = 0;
  int y = rect->top;
  int lineHeight = 0;
  int lastBottom = rect->top;
  TEXTMETRIC tm{};
  auto heightOf = [](const TEXTMETRIC& m) { return m.tmHeight + m.tmInternalLeading + m.tmExternalLeading; };
  // Only a line's top is tested against the bottom, so the last line may reach past it.
  while (i < count && y < rect->bottom) {
    while (i < count && IsBlank(text[i])) ++i;
    if (i >= count) break;
    if (IsBreak(text[i])) {
      ++i;
      y += lineHeight;
      continue;
    }
    int end = i;
    bool overflow = false;
    for (;;) {
      bool lineEnd = false;
      const int next = WordEnd(text, count, end, &lineEnd);
      // Measured from the line's start each time, so inner blanks and font changes count. With 100
      // available, words 40 wide and blanks 10 wide, three words measure 40, 90 and 140: the line
      // ends after the second, and the third opens the next line once the blanks before it are
      // skipped.
      const int w = Width(MeasureRunTextMetrics(dc, text, count, i, next, format->runList, &tm));
      if (w > available) {
        lineHeight = heightOf(tm);
        overflow = true;
        // Taking the word whole also keeps the outer loop moving: with `end` left at `i` the same
        // word would be tried for ever.
        if (end == i) end = next;  // a word wider than the line stays whole
        break;
      }
      end = next;
      if (lineEnd) break;
    }
    if (!overflow || end != i) {
      // Measured again because `tm` may still describe the word that did not fit; a larger font in
      // that word would otherwise make this line too tall.
      MeasureRunTextMetrics(dc, text, count, i, end, format->runList, &tm);
      lineHeight = heightOf(tm);
    }
    if (!measureOnly) {
      const RECT lineRect{rect->left, S16(y), rect->right, S16(y + lineHeight)};
      RECT out{};
      LayoutCellText(dc, &line, text, count, i, end, &lineRect, &out, 0, 0, true);
      DrawTextRuns(dc, text, count, i, end, &out, &line);
    }
    lastBottom = y + lineHeight;
    i = end;
    y += lineHeight;
  }
  if (metrics != nullptr) *metrics = tm;
  rect->bottom = S16(lastBottom);
}

// Draws with rect->bottom as the baseline and rect->left as the start; the other two sides are not
// used. Text alignment goes back to 0 rather than to its earlier value, while the earlier font is
// selected again.
void DrawTextRunAt(HDC dc, HFONT font, const RECT* rect, const char* text, int count, COLORREF colour) {
  const HGDIOBJ old = font != 0 ? SelectObject(dc, font) : 0;
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  SetTextColor(dc, ToDeviceColour(colour));
  TextOut(dc, rect->left, rect->bottom, text, std::min(count, kMaxText));
  SetTextAlign(dc, 0);
  if (old != 0) SelectObject(dc, old);
}

// Draws [from, to) run by run from the left edge of a rectangle laid out by LayoutCellText. Equal
// `from` and `to` mean the rest of the text.
void DrawTextRuns(HDC dc, const char* text, int length, int from, int to, const RECT* textRect,
                  const CellFormat* format) {
  int n = to - from;
  if (to == from) n = length - from;
  if (Wrapped(format)) {
    // The block still has the width it was measured with, so the lines break at the same places.
    // Its bottom is the last baseline, which lies below the top of the last line, so that line is
    // drawn too. The copy takes the change WrapCellText makes to the bottom.
    RECT copy = *textRect;
    WrapCellText(dc, text + from, n, &copy, format, false, nullptr);
    return;
  }
  const FontRun* run = format->runList;
  int position = from;
  int x = textRect->left;
  if (run == nullptr) {
    const RECT at{S16(x), textRect->top, textRect->right, textRect->bottom};
    DrawTextRunAt(dc, textLayout.currentFont, &at, text + position, n, textLayout.currentTextColour);
    return;
  }
  while (run != nullptr && run->firstChar + run->runLength <= from && from > 0) run = run->nextRun;
  while (n > 0 && run != nullptr) {
    const int runEnd = run->firstChar + run->runLength;
    // The part of this run still to draw: a run ending at 5, entered at position 3 with six
    // characters left, gives 2. A run already passed gives 0 or less and is skipped.
    const int k = std::min(runEnd - position, n);
    if (k <= 0) {
      run = run->nextRun;
      continue;
    }
    // The advance is needed only when another run follows on this line.
    const bool more = n > k && run->nextRun != nullptr;
    const int w = more ? Width(MeasureRunText(dc, text, length, position, position + k, run)) : 0;
    const HFONT font = SelectRunFont(&run->attributes, dc);
    // The script offset shifts the baseline of this run alone; the next run starts again from the
    // line's own baseline.
    const RECT at{S16(x), textRect->top, textRect->right, S16(textRect->bottom + run->attributes.scriptOffset)};
    DrawTextRunAt(dc, font, &at, text + position, k, ResolveColour(run->attributes.colour, COLOUR_BLACK));
    x += w;
    n -= k;
    position += k;
    run = run->nextRun;
  }
}

// Clears the background behind the text, then draws it clipped to the cell area. For a spilled
// text `cellRect` is the whole span. The closing RestoreDC takes back the state that
// ClipToCellArea leaves saved when it returns 0, so any new exit in between must restore it as
// well.
void DrawCellText(HDC dc, const RECT* cellRect, const RECT* textRect, const CellView* view, const char* text,
                  int length) {
  if (ClipToCellArea(dc, cellRect) != 0) return;
  RECT erase{cellRect->left, cellRect->top, textRect->right, cellRect->bottom};
  if (lifecycle.printRendering != 0) {
    // The inset is in device pixels and so is applied after conversion: 10,10 to 110,40 shrinks to
    // 12,12 to 109,39, and the strip along the edges stays unfilled at any printer resolution.
    POINT corners[2] = {{erase.left, erase.top}, {erase.right, erase.bottom}};
    LPtoDP(dc, corners, 2);
    corners[0].x = S16(corners[0].x + 2);
    corners[0].y = S16(corners[0].y + 2);
    corners[1].x = S16(corners[1].x - 1);
    corners[1].y = S16(corners[1].y - 1);
    DPtoLP(dc, corners, 2);
    erase = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  } else {
    erase.left = S16(erase.left + 2 * mapping.pixelWidth);
    erase.top = S16(erase.top + 2 * mapping.pixelHeight);
  }
  // A shaded cell is not cleared, as white would cover its shading. An inset that left nothing of
  // a narrow rectangle is skipped too.
  if ((view->format.borders.borderFlags & BORDER_SHADED) == 0 && erase.right > erase.left && erase.bottom > erase.top)
    FillLogicalRect(dc, &erase, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawTextRuns(dc, text, length, 0, length, textRect, &view->format);
  RestoreDC(dc, -1);
}

namespace {

// A neighbour as spill sees it: its view with the tag highlight merged, and its width.
struct Neighbour {
  CellView view;
  std::int32_t width;
};

Neighbour NeighbourOf(std::int16_t column, std::int16_t row) {
  Neighbour n{};
  GetCellView(column, row, &n.view);
  GetTagHighlight(column, row, &n.view.format.borders);
  n.width = ColumnWidth(column);
  return n;
}

}  // namespace

// Widens `span` over empty neighbours until the overhang is used up or something blocks it, then
// trims the text rectangle to it. Marks: 2 for the cell itself, 6 for a neighbour the text
// crosses, 4 for one it would reach but may not enter. Example: cell 0..50, text up to 130,
// neighbours 40 wide. If the first is empty and the second holds a value, the span ends at 90, the
// marks are 6 and 4, and the text is cut at 90.
void SpillCellText(std::int16_t column, std::int16_t row, const RECT* cellRect, RECT* textRect,
                   const CellView* view, RECT* span) {
  MarkSpill(column, row, 2);
  // The text keeps the baseline its layout gave it: a spilled line stands where it would stand in
  // its own cell (the span, not the text rectangle, takes the cell's top and bottom).
  std::int32_t spanLeft = cellRect->left, spanRight = cellRect->right;
  const BYTE flags = view->format.borders.borderFlags;
  const BYTE horizontal = Horizontal(view->format.alignment);
  // A shaded cell keeps its text inside: the span stays the cell itself.
  if ((flags & BORDER_SHADED) == 0) {
    // Left side.
    if (horizontal == ALIGN_LEFT) {
      // Left-aligned text starts in its own cell.
    } else if ((flags & BORDER_LEFT) == 0) {
      std::int32_t room = cellRect->left - textRect->left;
      bool stopped = false;
      for (std::int16_t c = static_cast<std::int16_t>(column - 1); c >= 1 && room > 0; --c) {
        const Neighbour n = NeighbourOf(c, row);
        const BYTE nf = n.view.format.borders.borderFlags;
        // A value, shading or a border on the side facing the text stops it before this cell. The
        // loop still runs on over the remaining overhang, so that all the blocked cells get their
        // mark.
        if (!stopped && ((nf & (BORDER_RIGHT | BORDER_SHADED)) != 0 || HasVisibleValue(n.view))) stopped = true;
        if (stopped) {
          MarkSpill(c, row, 4);
        } else {
          MarkSpill(c, row, 6);
          spanLeft -= n.width;
          // A border on the far side lets the text into this cell but no further.
          if ((nf & BORDER_LEFT) != 0) stopped = true;
        }
        room -= n.width;
      }
    }
    // Right side.
    if ((flags & BORDER_RIGHT) == 0) {
      if (horizontal == ALIGN_RIGHT) {
        // Right-aligned text ends in its own cell.
      } else {
        std::int32_t room = textRect->right - spanRight;
        bool stopped = false;
        for (std::int16_t c = static_cast<std::int16_t>(column + 1); c <= 256 && room > 0; ++c) {
          const Neighbour n = NeighbourOf(c, row);
          const BYTE nf = n.view.format.borders.borderFlags;
          if (!stopped && ((nf & (BORDER_LEFT | BORDER_SHADED)) != 0 || HasVisibleValue(n.view))) stopped = true;
          if (stopped) {
            MarkSpill(c, row, 4);
          } else {
            MarkSpill(c, row, 6);
            spanRight += n.width;
            if ((nf & BORDER_RIGHT) != 0) stopped = true;
          }
          room -= n.width;
        }
      }
    }
  }
  textRect->left = S16(std::max<std::int32_t>(textRect->left, spanLeft));
  textRect->right = S16(std::min<std::int32_t>(textRect->right, spanRight));
  *span = MakeRect(spanLeft, cellRect->top, spanRight, cellRect->bottom);
}

// Widens rect->right from the starting column to the last column before the next visible value;
// rect->left must already be the starting column's left edge. Without a record for the starting
// cell nothing changes and nothing is marked. The whole requested range is marked, including
// columns behind the value that ends the span.
void MeasureCenterAcross(RECT* rect, std::int16_t column, std::int16_t row, std::int16_t lastColumn) {
  // The span's last column is stored in a byte: 0 stands for 256.
  std::int16_t last = lastColumn == 0 ? std::int16_t{256} : lastColumn;
  // A last column before the starting one gives a span of a single column.
  last = std::clamp<std::int16_t>(last, column, 256);
  if (FindCell(column, row, false) == nullptr) return;
  for (std::int16_t c = column; c <= last; ++c) MarkSpill(c, row, 6);
  std::int16_t end = last;
  if (RowRecord* rowRecord = FindRow(static_cast<std::int16_t>(row - 1), false);
      rowRecord != nullptr && column < last) {
    CellWalk walk;
    for (CellRecord* cell = FirstCellInRow(&walk, static_cast<std::int16_t>(column + 1), last, rowRecord);
         cell != nullptr; cell = NextCellInRow(&walk, cell)) {
      // Only the value matters here, so the default format stands in and the cell's own is not
      // looked up.
      CellView view{cell->value, cell->flags, defaultFormat};
      if (HasVisibleValue(view)) {
        // Keys count from 0 and columns from 1, so the key is the number of the column before.
        // Starting at column 2 with a value in column 5, the key is 4 and columns 2 to 4 are
        // summed.
        end = static_cast<std::int16_t>(ColumnKeyOf(cell));  // the column before it, 1-based
        break;
      }
    }
  }
  rect->right = S16(rect->left + std::min<std::int32_t>(SumColumnWidths(column, end), 32000));
}

// Draws the text of a cell to one side of `column` that may reach into it: finds the nearest
// visible value on that side, lays it out in its own cell and spills it from there. `x` is the
// left edge of `column` for both sides, and the search starts next to `cell`.
void SpillNeighbourText(HDC dc, RowRecord* rowRecord, CellRecord* cell, std::int16_t column, std::int32_t x,
                        std::int32_t top, std::int32_t bottom, bool leftSide) {
  if (rowRecord == nullptr || cell == nullptr) return;
  const std::int16_t row = static_cast<std::int16_t>(RowKeyOf(rowRecord) + 1);
  const std::int16_t given = static_cast<std::int16_t>(ColumnKeyOf(cell) + 1);
  // When `cell` is the entered column itself, it must be able to take the text: no visible value,
  // no shading and no border on the side the text comes from.
  if (given == column) {
    CellView view{};
    GetCellView(given, row, &view);
    GetTagHighlight(given, row, &view.format.borders);
    if (HasVisibleValue(view)) return;
    const BYTE flags = view.format.borders.borderFlags;
    if ((flags & BORDER_SHADED) != 0 || (flags & (leftSide ? BORDER_LEFT : BORDER_RIGHT)) != 0) return;
  }
  auto blocks = [&](std::int16_t c, const CellView& view) {
    CellView merged = view;
    GetTagHighlight(c, row, &merged.format.borders);
    // The text would have to cross this cell completely, so a border on either side blocks it.
    return (merged.format.borders.borderFlags & (BORDER_LEFT | BORDER_RIGHT | BORDER_SHADED)) != 0;
  };
  std::int16_t candidate = 0;
  CellWalk walk;
  if (leftSide) {
    if (given <= 1) return;
    // The walk goes from left to right, so the last value found is the nearest, and a blocking
    // cell after it cancels it. With a value in column 2 and a border in column 4 nothing remains;
    // a further value in column 5 becomes the candidate again.
    for (CellRecord* c = FirstCellInRow(&walk, 1, static_cast<std::int16_t>(given - 1), rowRecord); c != nullptr;
         c = NextCellInRow(&walk, c)) {
      const std::int16_t at = static_cast<std::int16_t>(ColumnKeyOf(c) + 1);
      CellView view{};
      GetCellView(at, row, &view);
      if (HasVisibleValue(view)) {
        candidate = at;
      } else if (blocks(at, view)) {
        candidate = 0;
      }
    }
  } else {
    if (given >= 256) return;
    // Here the first value met is the nearest, so the walk ends there, and a blocking cell before
    // it ends the whole search.
    for (CellRecord* c = FirstCellInRow(&walk, static_cast<std::int16_t>(given + 1), 256, rowRecord); c != nullptr;
         c = NextCellInRow(&walk, c)) {
      const std::int16_t at = static_cast<std::int16_t>(ColumnKeyOf(c) + 1);
      CellView view{};
      GetCellView(at, row, &view);
      if (HasVisibleValue(view)) {
        candidate = at;
        break;
      }
      if (blocks(at, view)) return;
    }
  }
  if (candidate == 0) return;
  CellView view{};
  GetCellView(candidate, row, &view);
  if (Wrapped(&view.format)) return;
  GetTagHighlight(candidate, row, &view.format.borders);
  CellText text{};
  PrepareCellText(&view, &text);
  if (text.isNumber) return;  // numbers never spill
  // Layout and spill read the alignment from the format, so the resolved one must be there before
  // either runs.
  view.format.alignment = text.alignment;
  const std::int32_t distance = leftSide ? SumColumnWidths(candidate, static_cast<std::int16_t>(column - 1))
                                         : SumColumnWidths(column, static_cast<std::int16_t>(candidate - 1));
  // Checked before the distance enters rectangle coordinates, which are kept within 16 bits.
  if (distance >= 32000) return;
  const std::int32_t left = leftSide ? x - distance : x + distance;
  const RECT cellRect = MakeRect(left, top, left + ColumnWidth(candidate), bottom);
  RECT textRect{};
  // Text that fits its own cell does not reach this column, so nothing is drawn.
  if (LayoutCellText(dc, &view.format, text.text, text.length, 0, text.length, &cellRect, &textRect, candidate, row,
                     true))
    return;
  RECT span{};
  SpillCellText(candidate, row, &cellRect, &textRect, &view, &span);
  DrawCellText(dc, &span, &textRect, &view, text.text, text.length);
}

// Alignment 0 is left, 2 and 4 are centred, anything else is right. In a rectangle 0..100, text 40
// wide is centred at 30; text 140 wide starts at -20 and is clipped equally on both sides.
void DrawAlignedText(HDC dc, const RECT* rect, int alignment, const char* text, int count, HFONT font) {
  SaveDC(dc);
  if (font != 0) SelectObject(dc, font);
  IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  const int width = Width(GetTextExtent(dc, text, count));
  int x = rect->right - width;
  if (alignment == 0) {
    x = rect->left;
  } else if (alignment == 2 || alignment == 4) {
    x = (rect->left + rect->right - width) / 2;
  }
  SetTextAlign(dc, 0);
  TextOut(dc, x, rect->top, text, count);
  RestoreDC(dc, -1);
}

// DrawText does the work except when a picture is painted during print rendering; there the text
// is placed with TextOut, and of the flags only DT_CENTER and DT_RIGHT are looked at.
void DrawHeadingText(HDC dc, const char* text, int count, RECT* rect, UINT flags) {
  if (!(mapping.paintTarget.mode == PAINT_PICTURE && lifecycle.printRendering != 0)) {
    DrawText(dc, text, count, rect, flags);
    return;
  }
  SaveDC(dc);
  IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  const DWORD extent = GetTextExtent(dc, text, count);
  int x = rect->left;
  UINT align = TA_LEFT;
  if ((flags & DT_CENTER) != 0) {
    x = rect->left + Width(extent) / 2;
    align = TA_CENTER;
  } else if ((flags & DT_RIGHT) != 0) {
    x = rect->right;
    align = TA_RIGHT;
  }
  SetTextAlign(dc, align);
  const unsigned free = static_cast<unsigned>(static_cast<WORD>(rect->bottom - rect->top - Height(extent)));
  TextOut(dc, x, rect->top + static_cast<int>(free / 2), text, count);
  RestoreDC(dc, -1);
}

void DrawFormatSample(HDC dc, const RECT* rect, const char* text, int length, BYTE alignment, FontRun* runs) {
  SaveDC(dc);
  IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  // The corners go to device units under the caller's mapping and come back under the sheet
  // mapping. Both conversions must stay on their own side of SetSheetMapping, or the sample would
  // land elsewhere in the window.
  LPtoDP(dc, corners, 2);
  SetSheetMapping(dc);
  DPtoLP(dc, corners, 2);
  const RECT area{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  CellView view{nullptr, 0, {}};
  GetEffectiveFormat(0, &view.format);
  view.format.alignment = alignment;
  if (runs != nullptr) view.format.runList = runs;
  PaintCellShading(dc, &view, &area);
  FillLogicalRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT textRect{};
  // Column and row 0 keep the sample from leaving spill marks on real cells.
  LayoutCellText(dc, &view.format, text, length, 0, length, &area, &textRect, 0, 0, true);
  DrawTextRuns(dc, text, length, 0, length, &textRect, &view.format);
  RestoreDC(dc, -1);
}

// Builds a temporary format through ChangeFormat, applies the font attributes to part of the text,
// draws the sample in the window's client area and releases the format again. If the first change
// fails there is no format to release, hence the early return.
void DrawFontSample(HWND window, FontRun* runs, const TextAttributes* attributes, const char* text, int first,
                    int count) {
  CellFormat sample = defaultFormat;
  if (runs != nullptr) {
    sample.runList = runs;
    sample.definedMask = static_cast<BYTE>(sample.definedMask | FMASK_RUNS);
  }
  CellFormatId id = 0;
  ResetFormatChangeCache();  // a batch of one: the cached pair of an earlier change does not apply
  if (ChangeFormat(&id, FC_REPLACE, reinterpret_cast<LPARAM>(&sample), 0, 0) == 0) return;
  const int length = static_cast<int>(strnlen(text, kMaxText));
  if (attributes != nullptr) {
    FontDescription description{};
    DescribeFont(attributes, &description);
    // A count of 0 uses the text's length as the count; the end is held to the 255 characters a
    // text can have.
    const int last = std::min(first + (count == 0 ? length : count), kMaxText);
    ResetFormatChangeCache();
    ChangeFormat(&id, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&description), static_cast<std::int16_t>(first),
                 static_cast<std::int16_t>(last));
  }
  CellFormat effective{};
  GetEffectiveFormat(id, &effective);
  const HDC dc = GetDC(window);
  if (dc != 0) {
    RECT client{};
    GetClientRect(window, &client);
    DrawFormatSample(dc, &client, text, length, 0x60, effective.runList);
    ReleaseDC(window, dc);
  }
  // Released only after drawing, which still uses the run list obtained through this id, and also
  // when no DC was available.
  ReleaseFormat(id);
}

// Gives the cell's rectangle relative to the first visible column and row, enlarged to hold the
// text when asked: bit 1 of `flags` allows more width, bit 2 more height. It never shrinks below
// the cell. With one-unit pixels, a text 100 wide in a column 80 wide gives a width of 107.
void GetCellEditRect(HDC dc, std::int16_t firstColumn, std::int16_t firstRow, std::int16_t column, std::int16_t row,
                     RECT* outRect, int flags, const char* text, int length, const FontRun* runs) {
  const std::int32_t left = ColumnLeft(column, firstColumn);
  const std::int32_t top = RowTop(row, firstRow);
  *outRect = MakeRect(left, top, left + ColumnWidth(column), top + RowHeight(row));
  if (text == nullptr || flags == 0) return;
  if (dc == 0) dc = Table()->measureOnPrinter != 0 ? lifecycle.printerIC : lifecycle.displayIC;
  const DWORD extent = MeasureRunText(dc, text, length, 0, length, runs);
  const int pw = mapping.pixelWidth, ph = mapping.pixelHeight;
  if ((flags & 1) != 0 && Width(extent) + 7 * pw > outRect->right - outRect->left)
    outRect->right = S16(outRect->left + Width(extent) + 7 * pw);
  if ((flags & 2) != 0 && Height(extent) + 5 * ph > outRect->bottom - outRect->top)
    outRect->bottom = S16(outRect->top + Height(extent) + 7 * ph);
}

namespace {

// The widest (or tallest) display text of the cells that `visit` hands over.
template <typename Visit>
int MeasureCells(HDC dc, bool appendT, bool height, Visit visit) {
  // The table's own setting picks the printer or the display here, not whether print rendering is
  // running as in MeasuringContext.
  if (dc == 0) dc = Table()->measureOnPrinter != 0 ? lifecycle.printerIC : lifecycle.displayIC;
  int best = 0;
  // The caller's walk hands each cell to this function by column and row, counted from 1. Cells
  // that display nothing are skipped, so a result of 0 tells the caller to use the table's
  // default.
  visit([&](std::int16_t column, std::int16_t row) {
    CellView view{};
    GetCellView(column, row, &view);
    CellText text{};
    PrepareCellText(&view, &text);
    if (text.length == 0) return;
    // A bounded copy with the measuring "t": the cell's own text is never written.
    char copy[DISPLAY_TEXT_SIZE + 2];
    std::memcpy(copy, text.text, static_cast<std::size_t>(text.length));
    int length = text.length;
    if (appendT && length < kMaxText) copy[length++] = 't';
    copy[length] = '\0';
    const DWORD extent = MeasureRunText(dc, copy, length, 0, length, view.format.runList);
    best = std::max(best, height ? Height(extent) : Width(extent));
  });
  return best;
}

}  // namespace

// Measures only rows that hold a cell record in this column, each with an extra "t" for some room.
// Cell keys count from 0, so column 5 is looked up as 4. Without any text the default width
// applies, and the result is limited to 0..11520.
WORD MeasureBestColumnWidth(HDC dc, std::int16_t column, std::int16_t firstRow, std::int16_t lastRow) {
  const int best = MeasureCells(dc, true, false, [&](auto&& each) {
    CellWalk walk;
    for (RowRecord* row = FirstRowInRange(&walk, firstRow, lastRow); row != nullptr; row = NextRowInRange(&walk, row)) {
      if (FindRowCell(row, static_cast<std::int16_t>(column - 1)) != nullptr)
        each(column, static_cast<std::int16_t>(RowKeyOf(row) + 1));
    }
  });
  const int width = best == 0 ? Table()->defaultColumnWidth : best;
  return static_cast<WORD>(std::clamp(width, 0, 11520));
}

// Takes the tallest text in the row's cells from firstColumn to lastColumn, without the extra
// letter, which could add only width. A row without a record or without text gets the default
// height; the result is limited to 0..5760.
WORD MeasureBestRowHeight(HDC dc, std::int16_t row, std::int16_t firstColumn, std::int16_t lastColumn) {
  const int best = MeasureCells(dc, false, true, [&](auto&& each) {
    RowRecord* record = FindRow(static_cast<std::int16_t>(row - 1), false);
    if (record == nullptr) return;
    CellWalk walk;
    for (CellRecord* cell = FirstCellInRow(&walk, firstColumn, lastColumn, record); cell != nullptr;
         cell = NextCellInRow(&walk, cell))
      each(static_cast<std::int16_t>(ColumnKeyOf(cell) + 1), row);
  });
  const int height = best == 0 ? Table()->defaultRowHeight : best;
  return static_cast<WORD>(std::clamp(height, 0, 5760));
}
