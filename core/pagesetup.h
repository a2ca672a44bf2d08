// Print settings and page breaks of a table: the PageSetup kept in every TableRecord (copied from
// one module-wide default record when a table is made or reset) and the four PageBreakBitmaps of
// its cell store.
//
// PageBreakBitmap: bit n - 2 (byte (n - 2) / 8, bit (n - 2) % 8, least significant first) set means
// that a page starts at column or row n; column 1 and row 1 always start a page and have no bit.
// Column bitmaps cover columns 2..256 (33 bytes), row bitmaps rows 2..16384 (2049 bytes). The
// manual bitmaps are the user's and go into files; the automatic ones are computed by pagination.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"

inline constexpr WORD COLUMN_BREAK_BYTES = 33;
inline constexpr WORD ROW_BREAK_BYTES = 2049;
inline constexpr int PAGE_TEXT_SIZE = 40;  // header and footer texts with the NUL
inline constexpr WORD IDS_DEFAULT_FOOTER = 4165;
inline constexpr WORD IDS_DEFAULT_HEADER = 4166;
inline constexpr std::int16_t DEFAULT_MARGIN = 1080;  // twips, 0.75 inch

struct PageSetup {
  std::int16_t restrictColumns;  // 0 all used columns, 1 only those of printArea
  std::int16_t restrictRows;     // 0 all used rows, 1 only those of printArea
  std::int16_t copies;
  CellRange printArea;
  std::int16_t printBorders;
  std::int16_t printShading;
  std::int16_t printGridLines;
  std::int16_t printHeadings;
  std::int16_t hasFooter;
  char footer[PAGE_TEXT_SIZE];
  std::int16_t hasHeader;
  char header[PAGE_TEXT_SIZE];
  std::int16_t margins[4];  // left, top, right, bottom, twips
  std::int16_t printObjects;
  std::int16_t firstPageToPrint;
  std::int16_t lastPageToPrint;
  std::int16_t allPages;
  std::int16_t firstPageNumber;
  BYTE manualDuplex;
};

// AccessPageBreak operations.
inline constexpr BYTE BREAK_TEST = 0;
inline constexpr BYTE BREAK_SET = 1;
inline constexpr BYTE BREAK_CLEAR = 2;
inline constexpr BYTE BREAK_TOGGLE = 3;

// The built-in default: one copy, all pages from page 1, margins of 0.75 inch, borders, shading
// and objects printed, header "&cSheet: &f", footer "&cPage &p".
PageSetup BuiltinPageSetup();

struct PageSetupState {
  PageSetup defaultPageSetup = BuiltinPageSetup();  // copied into new tables; LoadDefaultPageTexts
};
extern PageSetupState pageSetups;
// The built-in default page setup again: start-up (a second start in one process begins anew)
// and tests.
void ResetPageSetupState();

// Reloads the default header and footer from strings 4166 and 4165 (the built-in texts stay when
// a string is missing) and sets hasHeader and hasFooter from them.
void LoadDefaultPageTexts();

// Applies `op` to the bit of `index` in the manual or automatic, column or row bitmap of
// currentTable and returns the bit afterwards (non-zero when set). Index 1 or less, a column
// above 256, a row above 16384, or a table without bitmaps: 0 and nothing changes.
std::int16_t AccessPageBreak(std::int16_t index, BYTE op, std::int16_t isColumn, std::int16_t automatic);

// The number of positions 2..index with a manual or an automatic break (0 for an index out of
// range as above).
std::int16_t CountPageBreaks(std::int16_t index, std::int16_t isColumn);

// The nearest position at or before `position` with an automatic or manual break; 1 when none.
std::int16_t FindPrevPageBreak(std::int16_t position, std::int16_t isColumn);

// The last used column (lastUsedColumn + 1) and the highest used row (1 for an empty table) of
// currentTable. Embedded objects extend them while printObjects is set, once the table can hold
// objects.
std::int16_t GetPrintLastColumn();
std::int16_t GetPrintLastRow();
