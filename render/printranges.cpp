// Print ranges and margins as the print dialogs check them.
#include "render/printranges.h"

namespace {

// Converts print columns between numbers and letters, and checks the print range, page range,
// copies and margins. Each check is independent of the others and works on its arguments alone.
constexpr std::int16_t kLastColumn = 256;
constexpr std::int16_t kLastRow = 16384;

int LetterValue(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  return 0;
}

}  // namespace

void FormatPrintColumn(std::int16_t column, char* out) {
  if (column < 1 || column > kLastColumn) {
    out[0] = '\0';
    return;
  }
  if (column <= 26) {
    out[0] = static_cast<char>('A' + column - 1);
    out[1] = '\0';
    return;
  }
  int first = column / 26, second = column % 26;
  // Letters have no zero, so a remainder of 0 borrows from the first letter: 52 gives 2 and 0,
  // which become 1 and 26, "AZ".
  if (second == 0) {
    --first;
    second = 26;
  }
  out[0] = static_cast<char>('A' + first - 1);
  out[1] = static_cast<char>('A' + second - 1);
  out[2] = '\0';
}

std::int16_t ParsePrintColumn(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  const int first = LetterValue(text[0]);
  if (first == 0) return 0;
  if (text[1] == '\0') return static_cast<std::int16_t>(first);
  const int second = LetterValue(text[1]);
  if (second == 0 || text[2] != '\0') return 0;
  // "IV" gives 9 * 26 + 22 = 256, the last column allowed; "IW" gives 257 and so 0.
  const int column = first * 26 + second;
  return column <= kLastColumn ? static_cast<std::int16_t>(column) : std::int16_t{0};
}

bool CheckPrintRanges(PageSetup* setup) {
  const CellRange& area = setup->printArea;
  if (area.left < 1 || area.right > kLastColumn || area.left > area.right) return false;
  if (area.top < 1 || area.bottom > kLastRow || area.top > area.bottom) return false;
  if (setup->restrictRows == 0 && setup->restrictColumns == 0 &&
      !(setup->firstPageNumber > 0 && setup->firstPageToPrint <= setup->lastPageToPrint)) {
    return false;
  }
  // A bad number of copies is corrected and not refused, but only once the ranges have passed.
  if (setup->copies < 1 || setup->copies > MAX_DIALOG_COPIES) setup->copies = 1;
  return true;
}

bool MarginsLeavePrintableArea(const std::int16_t margins[4], std::int32_t pageWidth, std::int32_t pageHeight) {
  for (int i = 0; i < 4; ++i) {
    if (margins[i] < 0) return false;
  }
  // On a page 12240 twips wide, side margins of 5400 each leave exactly 1440 and pass.
  return pageWidth - margins[0] - margins[2] >= MIN_PRINTABLE_SIZE &&
         pageHeight - margins[1] - margins[3] >= MIN_PRINTABLE_SIZE;
}
