// The print dialog's column letters and the checks of its OK buttons: print ranges (columns 1..256
// given as one or two letters, rows 1..16384), page ranges, copies, and margins that leave at
// least one inch (1440 twips) printable each way.
#pragma once

#include <cstdint>

#include "core/pagesetup.h"
#include "platform/types.h"

inline constexpr WORD IDS_BAD_PRINT_RANGE = 4028;
inline constexpr std::int32_t MIN_PRINTABLE_SIZE = 1440;  // twips
inline constexpr std::int16_t MAX_DIALOG_COPIES = 99;

// "A".."Z", then two letters up to "IV" (256); writes at most 3 bytes with the NUL ("" outside 1..256).
void FormatPrintColumn(std::int16_t column, char* out);
// The column of one or two letters (either case): A = 1, AA = 27, IV = 256; 0 for any other text
// (digits, other characters, three letters, beyond IV).
std::int16_t ParsePrintColumn(const char* text);
// True when the setup's print area is columns 1..256 and rows 1..16384 with first <= last, and,
// while neither rows nor columns are restricted, firstPageNumber > 0 and the page range is in
// order; copies outside 1..99 become 1.
bool CheckPrintRanges(PageSetup* setup);
// True when the margins (left, top, right, bottom, twips) leave at least MIN_PRINTABLE_SIZE of a
// page of pageWidth x pageHeight twips each way.
bool MarginsLeavePrintableArea(const std::int16_t margins[4], std::int32_t pageWidth, std::int32_t pageHeight);
