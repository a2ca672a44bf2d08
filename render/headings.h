// The heading font and the sizes of the row and column heading strips: one font per table, made
// from its headingAttributes on the printer information context (cached by the font module, never
// deleted by the caller), which also draws the header and footer of printed pages.
#pragma once

#include <cstdint>

#include "platform/types.h"

// The heading font (its colour becomes the painter's current text colour); 0 when none can be made.
HFONT CreateHeadingFont();
// rowHeaderWidth = width of "00000" + 120, columnHeaderHeight = its height + 60 (580 and 300
// without a font), both rounded to whole pixels of the sheet window; with moveCorner the corner
// button follows. Nothing while the table has no sheet window.
void MeasureHeadingStrips(std::int16_t moveCorner);
