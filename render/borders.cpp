// Shading, borders with their joins, grid and page-break lines, and tag highlights.
#include "render/borders.h"

#include <algorithm>

#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/pagesetup.h"
#include "core/rowcol.h"
#include "core/settings.h"
#include "core/table.h"
#include "platform/windows.h"
#include "render/brushes.h"
#include "render/geometry.h"

// Paints what a table cell shows besides its text: shading, the four borders, grid and page-break
// lines, and the highlights of tagged cells. The range functions walk the cells through
// ForEachRangeCell, fetch the stored format and pass it with the cell's rectangle to
// PaintCellShading or PaintCellBorders. The border path then resolves joins for double styles and
// ends in DrawBorderLine. Scale, paint mode and printing state come from the shared mapping and
// lifecycle records, and the table from Table(). Shading overwrites the cell's right and bottom
// edge lines, so borders and grid lines meant to stay visible must be painted after it.
const TagHighlightColour tagHighlightColours[12] = {
    {RGB(255, 255, 255), RGB(255, 255, 255), 0}, {RGB(255, 255, 255), RGB(255, 255, 255), 0},
    {RGB(255, 255, 255), RGB(255, 255, 255), 0}, {RGB(170, 170, 170), RGB(170, 170, 170), 0},
    {RGB(170, 170, 170), RGB(170, 170, 170), 0}, {RGB(241, 241, 241), RGB(241, 241, 241), 0},
    {RGB(201, 201, 201), RGB(201, 201, 201), 0}, {RGB(255, 255, 255), RGB(255, 255, 255), 0},
    {RGB(255, 255, 255), RGB(255, 255, 255), 0}, {RGB(255, 255, 255), RGB(255, 255, 255), 0},
    {RGB(255, 255, 255), RGB(255, 255, 255), 0}, {RGB(255, 255, 255), RGB(255, 255, 255), 0},
};

namespace {

TableRecord* Table() { return tables.currentTable; }

constexpr BYTE kSideBits[4] = {BORDER_LEFT, BORDER_TOP, BORDER_RIGHT, BORDER_BOTTOM};

bool OnScreen() { return mapping.paintTarget.mode != PAINT_PICTURE && lifecycle.printRendering == 0; }

// More than two colours: NUMCOLORS above 2, or -1 for more than it can count.
bool HasColours(HDC dc) {
  const int colours = GetDeviceCaps(dc, NUMCOLORS);
  return colours < 0 || colours > 2;
}

// Ties an 8 x 8 pattern to the table's origin so that neighbouring areas continue it without a
// seam. The mask keeps the origin inside one tile: 13 becomes 5. Call it before SelectObject,
// because the brush takes up the new origin when it is next selected.
void SetPatternOrigin(HDC dc, HBRUSH brush) {
  UnrealizeObject(brush);
  SetBrushOrg(dc, Table()->brushOriginX & 7, Table()->brushOriginY & 7);
}

// Merges the highlight frame's sides of a tagged cell into the block.
void MergeHighlightSides(std::int16_t column, std::int16_t row, BorderBlock* block) {
  // The tag manager takes the row before the column, the reverse of the functions here.
  const std::int16_t sides =
      TMGETHIGHLIGHTINFO(static_cast<TagManager*>(Table()->tagManager), row, column);
  if (sides == 0) return;
  for (int side = 0; side < 4; ++side) {
    // Style 1 is the two-pixel line of BorderLineThickness. Style and colour are written for all
    // four sides, while the flags merged below decide which sides are drawn.
    block->sides[side].lineStyle = 1;
    block->sides[side].colour = COLOUR_BLACK;
  }
  block->borderFlags = static_cast<BYTE>(block->borderFlags | (sides & BORDER_SIDES));
}

}  // namespace

// Answers 0 for a type outside 1 to 12, which lets GetTagHighlight index its twelve-entry table
// with type - 1 and no further check.
std::int16_t GetCellTagType(std::int16_t column, std::int16_t row) {
  const TableRecord* table = Table();
  if (table->showTagHighlights == 0 || table->tagManager == nullptr) return 0;
  const std::int16_t type = TMGETCELLTAGTYPE(static_cast<TagManager*>(table->tagManager), row, column);
  return type >= 1 && type <= 12 ? type : std::int16_t{0};
}

// Replaces the cell's own shading with the entry for its tag type and then merges the frame sides.
// An untagged cell leaves the block as it was.
void GetTagHighlight(std::int16_t column, std::int16_t row, BorderBlock* block) {
  const std::int16_t type = GetCellTagType(column, row);
  if (type == 0) return;
  const TagHighlightColour& colour = tagHighlightColours[type - 1];
  block->shading = ShadingRecord{0, colour.pattern, colour.background, colour.foreground};
  // White on white means no fill, so the shaded flag is cleared and PaintCellShading skips the
  // cell even if its own format was shaded. Type 1 takes this path; type 4 reads entry 3, grey
  // 170, and sets the flag.
  const bool white = colour.foreground == COLOUR_WHITE && colour.background == COLOUR_WHITE;
  block->borderFlags = static_cast<BYTE>(white ? block->borderFlags & ~BORDER_SHADED : block->borderFlags | BORDER_SHADED);
  MergeHighlightSides(column, row, block);
}

// Styles 0 to 2 are one to three pixels thick. The patterned styles 3 to 5 and the double styles 6
// and 7 give 1; for the double styles this is the thickness of one line, since DrawBorderLine
// places the separate lines itself.
int BorderLineThickness(BYTE style) {
  switch (style) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 1;
  }
}

// Real printing asks the DC for its pixel size; the screen, pictures and print preview use the
// pixel size held in the mapping.
POINT GridLineThickness(HDC dc) {
  if (lifecycle.printRendering != 0 && mapping.paintTarget.mode != PAINT_PREVIEW) return DevicePixelSize(dc);
  return POINT{mapping.pixelWidth, mapping.pixelHeight};
}

// Fills the cell rectangle moved one pixel right and down, which leaves its left and top edge
// lines free and covers the right and bottom ones. With a pixel of 1, a cell from 10 to 60 is
// filled from 11 up to, but not including, 61.
void PaintCellShading(HDC dc, const CellView* view, const RECT* rect) {
  const BorderBlock& block = view->format.borders;
  if ((block.borderFlags & BORDER_SHADED) == 0) return;
  ClrPreparePalette(GetAppPaletteData(), dc);
  const ShadingRecord& shading = block.shading;
  const int x = rect->left + mapping.pixelWidth;
  const int y = rect->top + mapping.pixelHeight;
  const int w = rect->right - rect->left;
  const int h = rect->bottom - rect->top;
  // A fill id takes precedence over the pattern and colours: the fill renderer paints the whole
  // area and the brush code below is not reached.
  if (shading.fillId != 0) {
    if (w <= 0 || h <= 0) return;
    // A renderer serves a single DC, so one kept from another DC is replaced here;
    // CreateFillRenderer frees the old one first.
    if (brushes.fillRenderer == nullptr || brushes.rendererState.dc != dc) CreateFillRenderer(dc);
    if (brushes.fillRenderer == nullptr) return;
    const FillDefinition* definition = DlgGetFillDefinition(Table()->fillList, shading.fillId);
    const RECT area = MakeRect(x, y, x + w, y + h);
    // The fill is given by its centre and size, with the height negated: an area from 20 to 50 has
    // centre 35 and height -30. The clip area keeps its normal orientation.
    GfxDrawFill(brushes.fillRenderer, definition, (area.left + area.right) / 2, (area.top + area.bottom) / 2,
                area.right - area.left, area.top - area.bottom, &area);
    return;
  }
  HBRUSH brush = 0;
  COLORREF oldBackground = CLR_INVALID;
  const COLORREF foreground = ResolveColour(shading.foreground, COLOUR_BLACK);
  const COLORREF background = ResolveColour(shading.background, COLOUR_WHITE);
  static constexpr int kHatches[6] = {0, HS_BDIAGONAL, HS_FDIAGONAL, HS_DIAGCROSS, HS_HORIZONTAL, HS_VERTICAL};
  // A printer with colours gets a device hatch for patterns 1 to 5. The gaps of such a brush are
  // painted in the DC's background colour, so that colour is set here and restored at the end.
  // Other cases use a brush that already contains both colours.
  if (lifecycle.printRendering != 0 && shading.pattern >= 1 && shading.pattern <= 5 && HasColours(lifecycle.printerIC)) {
    brush = CreateHatchBrush(kHatches[shading.pattern], foreground);
    oldBackground = SetBkColor(dc, background);
  } else {
    // In picture mode the brush is built against the display context instead of the DC being
    // painted.
    const HDC on = mapping.paintTarget.mode == PAINT_PICTURE ? lifecycle.displayIC : dc;
    brush = CreateFillBrush(on, static_cast<std::int16_t>(shading.pattern), foreground, background);
  }
  // An empty rectangle skips the painting but does not return, because the brush and the
  // background colour still have to be cleaned up below.
  if (brush != 0 && w > 0 && h > 0) {
    if (OnScreen()) SetPatternOrigin(dc, brush);
    const HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, x, y, w, h, PATCOPY);
    SelectObject(dc, old);
  }
  if (brush != 0) DeleteObject(brush);
  // CLR_INVALID marks that the background colour was not changed, so there is nothing to restore.
  if (oldBackground != CLR_INVALID) SetBkColor(dc, oldBackground);
}

// Draws the flagged sides of one cell in the order left, top, right, bottom, so a later side
// paints over an earlier one where they meet at a corner. The caller's block is copied because a
// tagged cell adds its highlight sides to it.
void PaintCellBorders(HDC dc, std::int16_t column, std::int16_t row, const RECT* rect, const BorderBlock* given) {
  // DrawBorderLine reads this width to space double lines and to lengthen horizontal ones, so it
  // has to be measured before the first line is drawn.
  if (viewGeometry.breakLineWidth.x == 0) GetBreakLineWidth();
  const int pw = mapping.pixelWidth, ph = mapping.pixelHeight;
  const int headingWidth = HeadingWidth(), headingHeight = HeadingHeight();
  const bool screen = OnScreen();
  // Lines start no higher or further left than the headings end; on screen one more pixel is left
  // free beyond them.
  const int topLimit = screen ? headingHeight + ph : headingHeight;
  const int leftLimit = screen ? headingWidth + pw : headingWidth;
  BorderBlock block = *given;
  if (GetCellTagType(column, row) > 0) MergeHighlightSides(column, row, &block);
  if ((block.borderFlags & BORDER_SIDES) == 0) return;
  for (int side = 0; side < 4; ++side) {
    if ((block.borderFlags & kSideBits[side]) == 0) continue;
    const BYTE style = block.sides[side].lineStyle;
    const int t = BorderLineThickness(style);
    const bool vertical = side == 0 || side == 2;
    const int p = vertical ? pw : ph;
    // Centres a thick line on the edge. Thickness 3 steps back one pixel, so an edge at 100 covers
    // 99 to 101; thickness 1 and 2 start on the edge itself.
    const int back = ((t - 1) / 2) * p;
    // A vertical side that ends within the column heading band has no visible part; the next test
    // does the same for horizontal sides and the row headings.
    if (vertical && rect->bottom <= headingHeight) continue;
    if (!vertical && rect->right <= headingWidth) continue;
    // Joins matter just for the double styles above 5. Skipping the others saves reading the nine
    // cells around each plain border.
    const BYTE joins = style > 5 ? ResolveBorderJoins(row, column, side) : BYTE{0};
    // Zero for the first column. DrawBorderLine makes horizontal double lines one unit longer for
    // any other value.
    const int columnKey = column - 1;
    if (vertical) {
      const int x = (side == 0 ? rect->left : rect->right) - back;
      DrawBorderLine(dc, &block, x, std::max<int>(rect->top, topLimit), t * p, rect->bottom - rect->top, side, joins,
                     static_cast<std::int16_t>(columnKey), row);
    } else {
      const int y = (side == 1 ? rect->top : rect->bottom) - back;
      DrawBorderLine(dc, &block, std::max<int>(rect->left, leftLimit), y, rect->right - rect->left, t * p, side, joins,
                     static_cast<std::int16_t>(columnKey), row);
    }
  }
}

namespace {

// One neighbour's contribution to the join bits of each side.
struct JoinRule {
  int dx, dy;      // the neighbour
  int side;        // its side that must be double
  int ownSide;     // or the cell's own side (-1 none)
  BYTE bits[4];    // for the sides left, top, right, bottom
};

// Read the first entry as: if the upper left neighbour has a double right side, the cell's left
// and top sides get bit 0x02. The bits have a meaning only through the tables in DrawBorderLine,
// which test 0x01, 0x04, 0x08 and 0x20 for vertical sides and 0x02, 0x04, 0x10 and 0x20 for
// horizontal ones. Change both places together.
constexpr JoinRule kJoinRules[] = {
    {-1, -1, 2, -1, {0x02, 0x02, 0, 0}},    {-1, -1, 3, -1, {0x01, 0x01, 0, 0}},
    {0, -1, 0, -1, {0x02, 0x02, 0, 0}},     {0, -1, 2, -1, {0, 0x04, 0x02, 0}},
    {0, -1, 3, 1, {0x04, 0, 0x01, 0}},      {1, -1, 0, -1, {0, 0x04, 0x02, 0}},
    {1, -1, 3, -1, {0, 0x08, 0x04, 0}},     {-1, 0, 1, -1, {0x01, 0x01, 0, 0}},
    {-1, 0, 3, -1, {0x20, 0, 0, 0x01}},     {-1, 0, 2, 0, {0, 0x20, 0, 0x02}},
    {1, 0, 1, -1, {0, 0x08, 0x04, 0}},      {1, 0, 3, -1, {0, 0, 0x08, 0x08}},
    {1, 0, 0, 2, {0, 0x10, 0, 0x04}},       {-1, 1, 1, -1, {0x20, 0, 0, 0x01}},
    {-1, 1, 2, -1, {0x10, 0, 0, 0x20}},     {0, 1, 0, -1, {0x10, 0, 0, 0x20}},
    {0, 1, 2, -1, {0, 0, 0x10, 0x10}},      {0, 1, 1, 3, {0x08, 0, 0x20, 0}},
    {1, 1, 0, -1, {0, 0, 0x10, 0x10}},      {1, 1, 1, -1, {0, 0, 0x08, 0x08}},
};

// Uses the same limit as PaintCellBorders: a line style above 5 counts as double, provided the
// side is switched on.
bool IsDouble(const BorderBlock& block, int side) {
  return (block.borderFlags & kSideBits[side]) != 0 && block.sides[side].lineStyle > 5;
}

}  // namespace

// Collects the borders of the cell and its eight neighbours, then ORs together the bits of the
// rules that hold for the requested side. Row comes before column here, unlike in most functions
// of this module.
BYTE ResolveBorderJoins(std::int16_t row, std::int16_t column, int side) {
  BorderBlock blocks[3][3] = {};
  bool have[3][3] = {};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int r = row + dy, c = column + dx;
      // Neighbours outside 16384 rows by 256 columns are left unread. A rule that refers to one is
      // skipped whole, including its test of the cell's own side.
      if (r < 1 || r > 16384 || c < 1 || c > 256) continue;
      GetCellBorders(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), &blocks[dy + 1][dx + 1]);
      have[dy + 1][dx + 1] = true;
    }
  }
  const BorderBlock& own = blocks[1][1];
  BYTE bits = 0;
  for (const JoinRule& rule : kJoinRules) {
    if (rule.bits[side] == 0 || !have[rule.dy + 1][rule.dx + 1]) continue;
    const BorderBlock& neighbour = blocks[rule.dy + 1][rule.dx + 1];
    // An edge between two cells belongs to both, so a double line counts whether it is stored with
    // the neighbour or, where the rule names an own side, with the cell itself.
    if (IsDouble(neighbour, rule.side) || (rule.ownSide >= 0 && IsDouble(own, rule.ownSide)))
      bits = static_cast<BYTE>(bits | rule.bits[side]);
  }
  return bits;
}

// Moves the start of a line while its far end stays put. Start 10 and length 20 with n = 2 give 8
// and 22, still ending at 30; a negative n shortens the line instead.
void ShiftEdgePair(int* start, int* length, int n) {
  *start -= n;
  *length += n;
}

// Draws one side as a single line, as two lines (style 6) or as two with one between them (style
// 7). The position and size are those of the middle line; the outer ones are derived from it by
// offset and join bits.
void DrawBorderLine(HDC dc, const BorderBlock* block, int x, int y, int width, int height, int side, BYTE joins,
                    std::int16_t columnKey, std::int16_t) {
  const int bx = viewGeometry.breakLineWidth.x, by = viewGeometry.breakLineWidth.y;
  const BorderSide& line = block->sides[side];
  COLORREF colour = ResolveColour(line.colour, COLOUR_BLACK);
  if (lifecycle.printRendering != 0) {
    // A device with no more than two colours draws its borders in black whatever their colour.
    if (!HasColours(dc)) colour = COLOUR_BLACK;
    x += mapping.pixelWidth - 1;
  }
  const BYTE style = line.lineStyle;
  const bool horizontal = side == 1 || side == 3;
  std::int16_t unused = 0;
  // The double styles borrow the solid brush of style 1. This brush belongs to the cache and must
  // not be deleted here.
  HBRUSH brush = GetBorderBrush(dc, style == 6 || style == 7 ? BYTE{1} : style, &unused, colour);
  HBRUSH own = 0;
  const bool patterned = style >= 3 && style <= 5;
  if (lifecycle.printRendering != 0 && patterned) {
    // Printed patterned lines use stripes lying across the line, so they come out as dashes. If
    // the stripe brush cannot be made, the cached brush stays in use.
    own = CreateStripeBrush(dc, GetBorderPattern(style), colour, COLOUR_WHITE, horizontal ? 1 : 0);
    if (own != 0) brush = own;
  } else if (patterned && mapping.paintTarget.mode != PAINT_PICTURE) {
    // The cached brush is realigned before it is selected, so that dashes of adjoining cells line
    // up.
    SetPatternOrigin(dc, brush);
  }
  const HGDIOBJ old = SelectObject(dc, brush);
  auto single = [&] {
    int w = width;
    // The bottom side is lengthened by half a break-line width less one: by 1 when bx is 4, by 0
    // when it is 2.
    if (side == 3) w += bx / 2 - 1;
    PatBltSnapped(dc, x, y, w, height, PATCOPY);
  };
  if (style <= 5 || style > 7) {
    single();
  } else {
    // Two lines a break-line width either side of the edge; their ends cut or extended by the joins.
    struct Line {
      // The offset is measured across the line from the edge; the four bytes are the join bits
      // that shorten or lengthen its start (top or left) and its far end.
      int offset;
      BYTE startCut, startExtend, farCut, farExtend;
    };
    Line lines[2];
    switch (side) {
      // The two lines mirror each other: a bit that cuts one extends the other. With a double top
      // and left side, bit 0x04 starts the outer left line by units higher and the inner one by
      // units lower, which closes the corner.
      case 0: lines[0] = {-bx, 0x01, 0x04, 0x20, 0x08}; lines[1] = {bx, 0x04, 0x01, 0x08, 0x20}; break;
      case 1: lines[0] = {-by, 0x02, 0x20, 0x04, 0x10}; lines[1] = {by, 0x20, 0x02, 0x10, 0x04}; break;
      case 2: lines[0] = {bx, 0x04, 0x01, 0x08, 0x20}; lines[1] = {-bx, 0x01, 0x04, 0x20, 0x08}; break;
      default: lines[0] = {by, 0x20, 0x02, 0x10, 0x04}; lines[1] = {-by, 0x02, 0x20, 0x04, 0x10}; break;
    }
    // Ends move along the line, so horizontal lines step by the horizontal width and vertical
    // lines by the vertical one.
    const int step = horizontal ? bx : by;
    for (const Line& l : lines) {
      int px = x, py = y, w = width, h = height;
      if (horizontal) {
        w += bx / 2 - 2 + (columnKey != 0 ? 1 : 0);
        py += l.offset;
      } else {
        px += l.offset;
      }
      int& start = horizontal ? px : py;
      int& length = horizontal ? w : h;
      // A cut wins over an extension when both bits are set, here and at the far end.
      if ((joins & l.startCut) != 0) {
        ShiftEdgePair(&start, &length, -step);
      } else if ((joins & l.startExtend) != 0) {
        ShiftEdgePair(&start, &length, step);
      }
      // The far end moves through the length alone; the start, already adjusted, is left where it
      // is.
      if ((joins & l.farCut) != 0) {
        length -= step;
      } else if ((joins & l.farExtend) != 0) {
        length += step;
      }
      PatBltSnapped(dc, px, py, w, h, PATCOPY);
    }
    if (style == 7) single();
  }
  // The brush must leave the DC before it is deleted, and just the stripe brush made here is
  // deleted.
  SelectObject(dc, old);
  if (own != 0) DeleteObject(own);
}

// Draws one side of an adjoining cell on the edge it shares with this cell. The other side flags
// are cleared so that PaintCellBorders draws that one line from the neighbour's format.
void PaintNeighbourBorderSide(HDC dc, std::int16_t column, std::int16_t row, const RECT* rect, const BorderBlock* given,
                              BYTE sideBit) {
  if ((given->borderFlags & sideBit) == 0) return;
  BorderBlock block = *given;
  block.borderFlags = static_cast<BYTE>((block.borderFlags & ~BORDER_SIDES) | sideBit);
  // Collapses the rectangle onto the shared edge. For a cell from 10 to 60, the left neighbour's
  // right side must be drawn at 10, so right becomes 10.
  RECT line = *rect;
  switch (sideBit) {
    case BORDER_RIGHT: line.right = line.left; break;   // the left neighbour's right side
    case BORDER_LEFT: line.left = line.right; break;    // the right neighbour's left side
    case BORDER_BOTTOM: line.bottom = line.top; break;  // the upper neighbour's bottom side
    default: line.top = line.bottom; break;             // the lower neighbour's top side
  }
  PaintCellBorders(dc, column, row, &line, &block);
}

// Repaints the edges of a single cell from the formats of its four direct neighbours, whose
// borders lie on the same lines. Neighbours beyond the table's limits are left out.
void PaintNeighbourBorders(HDC dc, std::int16_t column, std::int16_t row, const RECT* rect) {
  auto neighbour = [&](int c, int r, BYTE sideBit) {
    CellView view{};
    GetCellView(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), &view);
    // Applied first so that highlight sides of a tagged neighbour are drawn as well.
    GetTagHighlight(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), &view.format.borders);
    PaintNeighbourBorderSide(dc, column, row, rect, &view.format.borders, sideBit);
  };
  if (column > 1) neighbour(column - 1, row, BORDER_RIGHT);
  if (column < 256) neighbour(column + 1, row, BORDER_LEFT);
  if (row > 1) neighbour(column, row - 1, BORDER_BOTTOM);
  if (row <= 16383) neighbour(column, row + 1, BORDER_TOP);
}

namespace {

// Calls paint(column, row, rect) for every cell of the range with a size.
template <typename Paint>
void ForEachRangeCell(std::int16_t originColumn, std::int16_t originRow, const CellRange* range, Paint paint) {
  // Ranges reaching past the last column or row are cut to 256 and 16384.
  const int lastColumn = std::min<int>(range->right, 256);
  const int lastRow = std::min<int>(range->bottom, 16384);
  // The origin is converted once; later positions come from adding up heights and widths, so the
  // loop must step over hidden rows and columns without losing count.
  std::int32_t top = RowTop(range->top, originRow);
  const std::int32_t left0 = ColumnLeft(range->left, originColumn);
  for (int r = range->top; r <= lastRow; ++r) {
    const std::int32_t height = RowHeight(static_cast<std::int16_t>(r));
    if (height > 0) {
      std::int32_t left = left0;
      for (int c = range->left; c <= lastColumn; ++c) {
        const std::int32_t width = ColumnWidth(static_cast<std::int16_t>(c));
        if (width > 0) {
          const RECT rect = MakeRect(left, top, left + width, top + height);
          paint(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), rect);
        }
        left += width;
      }
    }
    top += height;
  }
}

}  // namespace

// Passes the stored borders on without calling GetTagHighlight, because PaintCellBorders merges
// the highlight sides itself.
void PaintRangeBorders(HDC dc, std::int16_t originColumn, std::int16_t originRow, const CellRange* range) {
  ForEachRangeCell(originColumn, originRow, range, [&](std::int16_t c, std::int16_t r, const RECT& rect) {
    BorderBlock block{};
    GetCellBorders(c, r, &block);
    PaintCellBorders(dc, c, r, &rect, &block);
  });
}

void PaintRangeShading(HDC dc, std::int16_t originColumn, std::int16_t originRow, const CellRange* range) {
  ForEachRangeCell(originColumn, originRow, range, [&](std::int16_t c, std::int16_t r, const RECT& rect) {
    CellView view{};
    GetCellView(c, r, &view);
    // Needed here because PaintCellShading does not ask for tags; it may set or clear the shaded
    // flag, so it must run before the test below.
    GetTagHighlight(c, r, &view.format.borders);
    if ((view.format.borders.borderFlags & BORDER_SHADED) != 0) PaintCellShading(dc, &view, &rect);
  });
}

// Draws the lines between cells within the rectangle, starting from the given first column and
// row. A page break replaces the grid line at its position, and break lines are not drawn while
// printing.
void PaintGridLines(HDC dc, std::int16_t firstColumn, std::int16_t firstRow, const RECT* rect) {
  const TableRecord* table = Table();
  const bool printing = lifecycle.printRendering != 0;
  const bool picture = mapping.paintTarget.mode == PAINT_PICTURE;
  HBRUSH grid = lifecycle.gridBrush;
  HBRUSH madeGrid = 0, breaks = 0;
  if (printing) {
    madeGrid = CreateStripeBrush(dc, 0, COLOUR_BLACK, COLOUR_WHITE, 0);
    if (madeGrid != 0) grid = madeGrid;
  } else {
    // Pattern 14 alternates single pixels of blue and white, so a thin break line appears dotted.
    breaks = CreateFillBrush(picture ? lifecycle.displayIC : dc, 14, RGB(0, 0, 255), COLOUR_WHITE);
  }
  RECT area{};
  if (picture || printing) {
    area = MakeRect(0, 0, table->cellAreaRight, table->cellAreaBottom);
  } else {
    GetClipBox(dc, &area);
    if (grid != 0) {
      // The shared grid brush is realigned to the table before it is selected; otherwise a
      // patterned brush would shift against lines painted earlier.
      UnrealizeObject(grid);
      SetBrushOrg(dc, table->brushOriginX, table->brushOriginY);
    }
  }
  const POINT thickness = GridLineThickness(dc);
  const std::int32_t headingWidth = HeadingWidth(), headingHeight = HeadingHeight();
  // Printing draws the grid whatever the table's grid line setting; whether to call this function
  // at all is then up to the caller.
  const bool drawGrid = printing || table->gridLines != 0;
  const HGDIOBJ old = SelectObject(dc, grid != 0 ? grid : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  auto pageBreak = [&](int index, bool column) {
    if (printing) return false;
    if (AccessPageBreak(static_cast<std::int16_t>(index), BREAK_TEST, column ? 1 : 0, 0) != 0) return true;
    // The second kind of break counts just while page breaks are switched on; the first kind is
    // shown regardless.
    return engineSettings.showPageBreaks != 0 &&
           AccessPageBreak(static_cast<std::int16_t>(index), BREAK_TEST, column ? 1 : 0, 1) != 0;
  };
  auto breakLine = [&](int x, int y, int w, int h) {
    if (breaks == 0) return;
    // The grid brush stays selected between lines, so it is put back after each break line.
    const HGDIOBJ previous = SelectObject(dc, breaks);
    PatBlt(dc, x, y, w, h, PATCOPY);
    SelectObject(dc, previous);
  };
  // Vertical lines.
  {
    const int top = std::max(area.top, rect->top);
    const int bottom = std::min(rect->bottom, area.bottom);
    std::int32_t x = rect->left;
    // Index c stands for the left edge of column c, so 257 is the right edge of column 256. The
    // break below keeps ColumnWidth from being asked for a column 257.
    for (int c = firstColumn; x <= rect->right && c <= 257; ++c) {
      if (x > headingWidth + mapping.pixelWidth || picture || printing) {
        if (pageBreak(c, true)) {
          breakLine(static_cast<int>(x), top, thickness.x, bottom - top);
        } else if (x != rect->right && drawGrid) {
          PatBltSnapped(dc, static_cast<int>(x), top, thickness.x, bottom - top, PATCOPY);
        }
      }
      if (c > 256) break;
      x += ColumnWidth(static_cast<std::int16_t>(c));
    }
  }
  // Horizontal lines.
  {
    const int left = std::max(area.left, rect->left);
    // One extra pixel lets horizontal lines reach across the vertical line at the right edge.
    const int right = std::min<int>(area.right, rect->right + mapping.pixelWidth);
    std::int32_t y = rect->top;
    for (int r = firstRow; y <= rect->bottom && r <= 16385; ++r) {
      if (y > headingHeight + mapping.pixelHeight || picture || printing) {
        if (pageBreak(r, false)) {
          breakLine(left, static_cast<int>(y), right - left, thickness.y);
        } else if (y != rect->bottom && drawGrid) {
          PatBltSnapped(dc, left, static_cast<int>(y), right - left, thickness.y, PATCOPY);
        }
      }
      if (r > 16384) break;
      y += RowHeight(static_cast<std::int16_t>(r));
    }
  }
  SelectObject(dc, old);
  if (madeGrid != 0) DeleteObject(madeGrid);
  if (breaks != 0) DeleteObject(breaks);
}

// Draws the four lines of a frame, the right and bottom ones starting on the rectangle's right and
// bottom coordinates. The shared grid brush is used on screen; a solid one made for the DC
// replaces it for printing and is the one deleted at the end.
void DrawGridFrame(HDC dc, const RECT* rect) {
  HBRUSH brush = lifecycle.gridBrush;
  HBRUSH made = 0;
  if (lifecycle.printRendering != 0) {
    made = CreateStripeBrush(dc, 0, COLOUR_BLACK, COLOUR_WHITE, 0);
    if (made != 0) brush = made;
  }
  const POINT thickness = GridLineThickness(dc);
  const HGDIOBJ old = SelectObject(dc, brush != 0 ? brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  PatBltSnapped(dc, rect->left, rect->top, thickness.x, h, PATCOPY);
  PatBltSnapped(dc, rect->right, rect->top, thickness.x, h, PATCOPY);
  PatBltSnapped(dc, rect->left, rect->top, w, thickness.y, PATCOPY);
  PatBltSnapped(dc, rect->left, rect->bottom, w, thickness.y, PATCOPY);
  SelectObject(dc, old);
  if (made != 0) DeleteObject(made);
}
