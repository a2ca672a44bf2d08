// Where an embedded object sits on the sheet: its ObjectPlacement (the format it was made with, an
// anchor cell, a size and an offset inside the anchor cell), the 34 bytes that record 46 keeps of
// it, and the geometry that turns it into a rectangle of the sheet window and back.
//
// Layout of the placement in record 46 (little-endian, written field by field; the in-memory
// FORMATETC is never copied as it stands, and its target device is always written as 0):
//   offset size field
//     0     2   cfFormat        clipboard format the object was made with
//     2     4   ptd             target device: 0
//     6     4   dwAspect        DVASPECT_CONTENT 1 or DVASPECT_ICON 4
//    10     4   lindex          -1
//    14     4   tymed           medium bits
//    18     2   anchorColumn    1-based; 0 in an object written without its anchor
//    20     2   anchorRow       1-based; 0 likewise
//    22     4   width           i32, logical units (twips)
//    26     4   height          i32
//    30     2   offsetX         i16, left edge from the anchor cell's left edge
//    32     2   offsetY         i16, top edge from the anchor cell's top edge
//
// Geometry works on currentTable and its view (visibleRange, heading sizes, column widths and row
// heights); coordinates are logical units of the sheet window unless pixels are named, and pixels
// convert by mapping.pixelWidth and pixelHeight.
//
// Invariants kept here: after ReanchorPlacement the anchor is a cell of the sheet (columns 1..256,
// rows 1..16384) and the offsets lie inside it (0 <= offset < the cell's size), so no move can
// wrap an i16 offset; objects made at a point anchor at most at column 256 and row 16384.
#pragma once

#include <cstdint>

#include "platform/ole/ole.h"
#include "platform/types.h"

inline constexpr DWORD PLACEMENT_BYTES = 34;

struct ObjectPlacement {
  FORMATETC formatEtc;  // ptd stays null
  std::int16_t anchorColumn;
  std::int16_t anchorRow;
  std::int32_t width;
  std::int32_t height;
  std::int16_t offsetX;
  std::int16_t offsetY;
};

// The 34 record bytes of `placement` into `out` (ptd written as 0).
void StorePlacement(BYTE* out, const ObjectPlacement& placement);
// The placement from 34 record bytes; ptd becomes null whatever the bytes say.
ObjectPlacement LoadPlacement(const BYTE* in);

// The object's logical rectangle in the sheet window: left = rowHeaderWidth + the widths of the
// columns from the first visible one to the anchor + offsetX (32-bit), top likewise, right and
// bottom add width and height taken as 16-bit values. false (and the rectangle left as computed)
// when left or top lies outside -32000..32000, right or bottom is negative as an i16, or the
// rectangle is empty: such an object is neither drawn nor hit.
bool GetPlacementRect(RECT* out, const ObjectPlacement& placement);
// With toPixels left and right are divided by pixelWidth and top and bottom by pixelHeight,
// without it multiplied. A null rectangle is left alone.
void ScaleObjectRect(RECT* rect, bool toPixels);
// Bit 1: y * pixelHeight <= columnHeaderHeight; bit 2: x * pixelWidth <= rowHeaderWidth.
int PointInHeadings(POINT pixelPoint);

// The last column (row) the object reaches: from the anchor, the columns whose widths the
// object's width plus offset still runs into; at most 256 (16384).
std::int16_t GetPlacementLastColumn(const ObjectPlacement& placement);
std::int16_t GetPlacementLastRow(const ObjectPlacement& placement);

// The anchor cell and the offset inside it of a logical point of the sheet window: the first of
// the columns from the first visible one whose span holds x, else the column two past the last
// visible one, at most 256; rows likewise (at most 16384). The offset is the point's distance
// from that cell's edge, clamped to an i16.
void AnchorAtPoint(POINT point, std::int16_t* column, std::int16_t* row, std::int16_t* offsetX, std::int16_t* offsetY);

// Moves the placement by (dx, dy) logical units and anchors it again to the cell under its
// top-left corner, with the offsets inside that cell. A corner left of column 1 or above row 1
// stops there (offset 0); one past the far edge of column 256 or row 16384 stops inside that
// cell.
void ReanchorPlacement(ObjectPlacement* placement, std::int32_t dx, std::int32_t dy);

// Tracking types of a point over the selected object's pixel rectangle (edges included):
//   1 move from inside, 2 move from an edge band away from the handles, 10..17 resizes, 0 none.
// `edges` receives the edges a resize moves: 1 top, 2 bottom, 4 left, 8 right.
int HitTestTrackingZone(const RECT& pixelRect, POINT pixelPoint, int* edges);
// Cursor id of the resource library for a tracking type: 509, 511..514, or 0 for type 0.
int TrackingCursorId(int type);

// One tracking step. Move (types 1, 2): the rectangle moves by (dx, dy), a step up or left that
// would bring its top or left edge to or past the bounds' top or left becomes 0; right and down
// are not limited. Resize: each edge of `edges` follows the point, keeping at least 15 pixels from
// the starting rectangle's opposite edge and staying inside the bounds.
// RECT helpers of the stand-in's kind.
void OffsetObjectRect(RECT* rect, int dx, int dy);
bool SameRect(const RECT& a, const RECT& b);
void TrackMoveStep(RECT* current, const RECT& bounds, int dx, int dy);
void TrackResizeStep(RECT* current, const RECT& start, const RECT& bounds, int edges, POINT point);
