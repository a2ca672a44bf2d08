// Column letters, print ranges and margins as the print dialogs check them.
#include "render/printranges.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintRangesTest, ColumnLettersBothWays) {
  struct Case {
    // column and letters are checked in both directions, so each row has to hold for formatting a
    // number and for parsing the text back.
    std::int16_t column;
    const char* letters;
  };
  // Two-letter columns count in 26s: AA is 1 * 26 + 1 = 27, AZ is 26 + 26 = 52, and IV is 9 * 26 +
  // 22 = 256, the last column.
  for (const Case& c : {Case{1, "A"}, Case{26, "Z"}, Case{27, "AA"}, Case{52, "AZ"}, Case{53, "BA"}, Case{256, "IV"}}) {
    char text[4];
    FormatPrintColumn(c.column, text);
    EXPECT_STREQ(text, c.letters);
    EXPECT_EQ(ParsePrintColumn(c.letters), c.column);
  }
  EXPECT_EQ(ParsePrintColumn("b"), 2);
  EXPECT_EQ(ParsePrintColumn("iv"), 256);
  // Zero stands for a refusal, since columns start at 1. IW would be 257, one past the last
  // column, and "A " shows that a trailing blank is not skipped.
  for (const char* bad : {"AAA", "A1", "IW", "ZZ", "1", "", "!", "A "}) EXPECT_EQ(ParsePrintColumn(bad), 0) << bad;
}

TEST(PrintRangesTest, RangesOutsideTheSheetOrReversedAreRefused) {
  PageSetup setup = BuiltinPageSetup();
  setup.firstPageToPrint = 1;
  setup.lastPageToPrint = 2;
  // With restrictColumns set the print area is checked; the page range 1 to 2 stays valid, so only
  // the area decides each case.
  setup.restrictColumns = 1;
  struct Case {
    CellRange area;
    bool ok;
  };
  const Case cases[] = {
      {{2, 1, 4, 10}, true},     {{1, 1, 256, 16384}, true}, {{0, 1, 4, 10}, false},
      {{1, 1, 257, 10}, false},  {{1, 1, 4, 16385}, false},  {{5, 1, 4, 10}, false},
      {{1, 10, 4, 9}, false},    {{1, 0, 4, 9}, false},
  };
  for (const Case& c : cases) {
    setup.printArea = c.area;
    EXPECT_EQ(CheckPrintRanges(&setup), c.ok) << c.area.left << "," << c.area.top << "," << c.area.right << ","
                                               << c.area.bottom;
  }
  // With all rows and columns, the page range counts.
  setup.restrictColumns = 0;
  // A good area, so that the result hangs on the pages alone: 3 to 2 is refused, 2 to 2 accepted.
  setup.printArea = CellRange{1, 1, 4, 10};
  setup.firstPageToPrint = 3;
  EXPECT_FALSE(CheckPrintRanges(&setup));
  setup.firstPageToPrint = 2;
  // A copy count of 100 does not fail the check; it is put back to 1 in the caller's record.
  setup.copies = 100;
  EXPECT_TRUE(CheckPrintRanges(&setup));
  EXPECT_EQ(setup.copies, 1);
}

TEST(PrintRangesTest, MarginsMustLeaveAnInchPrintable) {
  // Sizes are in twips, 1440 to the inch: 8.5 * 1440 = 12240 and 11 * 1440 = 15840.
  const std::int32_t width = 12240, height = 15840;  // 8.5 x 11 inches
  const std::int16_t fine[4] = {1080, 1080, 1080, 1080};
  EXPECT_TRUE(MarginsLeavePrintableArea(fine, width, height));
  // Left, top, right, bottom: 12240 - 2 * 5400 leaves exactly 1440, which still passes. One twip
  // more on the right, below, fails.
  const std::int16_t justAnInch[4] = {5400, 0, 5400, 0};
  EXPECT_TRUE(MarginsLeavePrintableArea(justAnInch, width, height));
  const std::int16_t tooWide[4] = {5400, 0, 5401, 0};
  EXPECT_FALSE(MarginsLeavePrintableArea(tooWide, width, height));
  const std::int16_t tooHigh[4] = {0, 8000, 0, 6401};
  EXPECT_FALSE(MarginsLeavePrintableArea(tooHigh, width, height));
  const std::int16_t negative[4] = {-1, 0, 0, 0};
  EXPECT_FALSE(MarginsLeavePrintableArea(negative, width, height));
}

}  // namespace
