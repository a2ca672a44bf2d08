// The heading font and strip sizes.
#include "render/headings.h"

#include "core/fonts.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/table.h"
#include "platform/windows.h"
#include "render/celltext.h"

// Derives the heading strips' sizes from the heading font and fits the corner button to them.
// Creating the font also sets textLayout.currentTextColour, so measuring changes that shared
// colour too. The sizes go into the current table, where the geometry reads them.
HFONT CreateHeadingFont() {
  TableRecord* table = tables.currentTable;
  textLayout.currentTextColour = table->headingAttributes.colour;
  return GetPrinterFont(table->faceTable, table->faceCount, lifecycle.printerIC, &table->headingAttributes);
}

void MeasureHeadingStrips(std::int16_t moveCorner) {
  TableRecord* table = tables.currentTable;
  if (table->gridWindow == 0) return;
  const HDC dc = GetDC(table->gridWindow);
  if (dc == 0) return;
  SetSheetMapping(dc);
  const HFONT font = CreateHeadingFont();
  // These sizes stand when no font is available.
  int width = 580, height = 300;
  if (font != 0) {
    const HGDIOBJ old = SelectObject(dc, font);
    const DWORD extent = GetTextExtent(dc, "00000", 5);
    // Room for five digits plus a margin: an extent of 480 by 240 gives 600 by 300 before rounding
    // to whole pixels.
    width = static_cast<std::int16_t>(LOWORD(extent)) + 120;
    height = static_cast<std::int16_t>(HIWORD(extent)) + 60;
    SelectObject(dc, old);
  }
  table->rowHeaderWidth = static_cast<WORD>(RoundWidthToPixels(static_cast<std::int16_t>(width)));
  table->columnHeaderHeight = static_cast<WORD>(RoundHeightToPixels(static_cast<std::int16_t>(height)));
  if (moveCorner != 0 && table->cornerButton != 0) {
    POINT size{static_cast<std::int16_t>(table->rowHeaderWidth), static_cast<std::int16_t>(table->columnHeaderHeight)};
    LPtoDP(dc, &size, 1);
    MoveWindow(table->cornerButton, 0, 0, size.x, size.y, TRUE);
  }
  ReleaseDC(table->gridWindow, dc);
}
