// Everything of a cell that is not its text: the shading (pattern, hatch, fountain or texture
// fill), the four border sides in their line styles with double lines joined against the borders
// of the eight neighbours, the grid and page-break lines, and the highlight the host's tag manager
// gives to cells its charts use.
//
// Brushes come from the brush module (render/brushes.h) and are deselected and deleted by the
// function that made them; the border cache's brushes stay cached. The fill renderer is made for
// the DC being drawn when a fill needs one; whoever draws (the range painter) frees it at the end
// of its drawing.
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/cells.h"
#include "platform/types.h"

// The host's highlight colours by tag type 1..12.
struct TagHighlightColour {
  COLORREF foreground;
  COLORREF background;
  WORD pattern;
};
extern const TagHighlightColour tagHighlightColours[12];

// The host's tag type of a cell, 0 when untagged or out of 1..12 (refused), and 0 without tag
// highlights or a tag manager.
std::int16_t GetCellTagType(std::int16_t column, std::int16_t row);
// Merges the host's highlight (shading by tag type, black 2-pixel sides) into a border block.
void GetTagHighlight(std::int16_t column, std::int16_t row, BorderBlock* block);
// A side's thickness in device pixels by line style.
int BorderLineThickness(BYTE style);
// The logical width and height of a grid line on the DC.
POINT GridLineThickness(HDC dc);

void PaintCellShading(HDC dc, const CellView* view, const RECT* rect);
void PaintCellBorders(HDC dc, std::int16_t column, std::int16_t row, const RECT* rect, const BorderBlock* block);
BYTE ResolveBorderJoins(std::int16_t row, std::int16_t column, int side);
void DrawBorderLine(HDC dc, const BorderBlock* block, int x, int y, int width, int height, int side, BYTE joins,
                    std::int16_t columnKey, std::int16_t row);
void PaintNeighbourBorders(HDC dc, std::int16_t column, std::int16_t row, const RECT* rect);
void PaintNeighbourBorderSide(HDC dc, std::int16_t column, std::int16_t row, const RECT* rect, const BorderBlock* block,
                              BYTE sideBit);
void PaintRangeBorders(HDC dc, std::int16_t originColumn, std::int16_t originRow, const CellRange* range);
void PaintRangeShading(HDC dc, std::int16_t originColumn, std::int16_t originRow, const CellRange* range);
void PaintGridLines(HDC dc, std::int16_t firstColumn, std::int16_t firstRow, const RECT* rect);
void DrawGridFrame(HDC dc, const RECT* rect);
void ShiftEdgePair(int* start, int* length, int n);
