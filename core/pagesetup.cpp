// Print settings and page-break bitmaps of the current table.
#include "core/pagesetup.h"

#include <cstring>

#include "core/cells.h"
#include "core/table.h"
#include "platform/suite/suite.h"

// Builds the default print settings and answers questions about the page breaks of the current
// table. BuiltinPageSetup fills the shared default record, and LoadDefaultPageTexts then replaces
// its header and footer texts. The break functions pick one of the table's four bitmaps through
// BreakBitmap; AccessPageBreak and CountPageBreaks refuse an index out of range, while
// FindPrevPageBreak cuts it to the sheet. Counting and searching treat manual and automatic breaks
// alike.
PageSetupState pageSetups;

namespace {

const char BUILTIN_FOOTER[] = "&cPage &p";
const char BUILTIN_HEADER[] = "&cSheet: &f";

BYTE* BreakBitmap(std::int16_t isColumn, std::int16_t automatic) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return nullptr;
  if (isColumn != 0) return automatic != 0 ? table->autoColumnBreaks : table->manualColumnBreaks;
  return automatic != 0 ? table->autoRowBreaks : table->manualRowBreaks;
}

bool IsBreakIndex(std::int16_t index, std::int16_t isColumn) {
  return index > 1 && index <= (isColumn != 0 ? MAX_COLUMNS : MAX_ROWS);
}

// Index 10 gives bit 8, which is byte 1, bit 0. The range is not checked here, so callers must
// pass an index from 2 to the sheet's limit; a null bitmap reads as no break.
bool TestBit(const BYTE* bitmap, std::int16_t index) {
  const int bit = index - 2;
  return bitmap != nullptr && (bitmap[bit / 8] & (1u << (bit % 8))) != 0;
}

bool HasAnyBreak(std::int16_t index, std::int16_t isColumn) {
  return TestBit(BreakBitmap(isColumn, 1), index) || TestBit(BreakBitmap(isColumn, 0), index);
}

}  // namespace

PageSetup BuiltinPageSetup() {
  PageSetup setup{};
  setup.copies = 1;
  setup.printArea = CellRange{1, 1, 0, 0};
  setup.printBorders = 1;
  setup.printShading = 1;
  setup.hasFooter = 1;
  // sizeof counts the NUL, so the text arrives terminated; the rest of the array is zero from the
  // initialiser above.
  std::memcpy(setup.footer, BUILTIN_FOOTER, sizeof BUILTIN_FOOTER);
  setup.hasHeader = 1;
  std::memcpy(setup.header, BUILTIN_HEADER, sizeof BUILTIN_HEADER);
  for (std::int16_t& margin : setup.margins) margin = DEFAULT_MARGIN;
  setup.printObjects = 1;
  setup.allPages = 1;
  setup.firstPageNumber = 1;
  return setup;
}

void ResetPageSetupState() { pageSetups = PageSetupState{}; }

void LoadDefaultPageTexts() {
  PageSetup& setup = pageSetups.defaultPageSetup;
  char text[PAGE_TEXT_SIZE];
  if (LoadSuiteString(IDS_DEFAULT_HEADER, text, PAGE_TEXT_SIZE) > 0) std::memcpy(setup.header, text, sizeof text);
  if (LoadSuiteString(IDS_DEFAULT_FOOTER, text, PAGE_TEXT_SIZE) > 0) std::memcpy(setup.footer, text, sizeof text);
  setup.hasHeader = setup.header[0] != '\0' ? 1 : 0;
  setup.hasFooter = setup.footer[0] != '\0' ? 1 : 0;
}

std::int16_t AccessPageBreak(std::int16_t index, BYTE op, std::int16_t isColumn, std::int16_t automatic) {
  BYTE* bitmap = BreakBitmap(isColumn, automatic);
  if (bitmap == nullptr || !IsBreakIndex(index, isColumn)) return 0;
  const int bit = index - 2;
  BYTE& byte = bitmap[bit / 8];
  const auto mask = static_cast<BYTE>(1u << (bit % 8));
  switch (op) {
    case BREAK_SET: byte = static_cast<BYTE>(byte | mask); break;
    case BREAK_CLEAR: byte = static_cast<BYTE>(byte & ~mask); break;
    case BREAK_TOGGLE: byte = static_cast<BYTE>(byte ^ mask); break;
    default: break;
  }
  // Read after the change, so a toggle reports the new state; BREAK_TEST falls to the default case
  // and reports the bit untouched.
  return (byte & mask) != 0 ? 1 : 0;
}

std::int16_t CountPageBreaks(std::int16_t index, std::int16_t isColumn) {
  if (!IsBreakIndex(index, isColumn)) return 0;
  std::int16_t count = 0;
  for (std::int16_t n = 2; n <= index; ++n) {
    // A position with both kinds of break counts once.
    if (HasAnyBreak(n, isColumn)) ++count;
  }
  return count;
}

std::int16_t FindPrevPageBreak(std::int16_t position, std::int16_t isColumn) {
  const std::int16_t limit = isColumn != 0 ? MAX_COLUMNS : MAX_ROWS;
  // A position past the sheet starts at the last column or row; a position of 1 or less skips the
  // loop and gives 1.
  for (std::int16_t n = position > limit ? limit : position; n > 1; --n) {
    if (HasAnyBreak(n, isColumn)) return n;
  }
  return 1;
}

std::int16_t GetPrintLastColumn() {
  const TableRecord* table = tables.currentTable;
  return table == nullptr ? 1 : static_cast<std::int16_t>(table->lastUsedColumn + 1);
}

std::int16_t GetPrintLastRow() { return GetLastUsedRow(); }
