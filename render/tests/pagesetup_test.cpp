// Default page setup: the built-in record and its header and footer from the resource texts.
#include "core/pagesetup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows.h"

namespace {

// The const reference and the writes through pageSetups reach the same record, so the checks after
// the reload see what it stored.
TEST(PageSetupTest, DefaultsAndTextsFromTheResources) {
  ResetPlatformForTests();
  ResetPageSetupState();
  const PageSetup& setup = pageSetups.defaultPageSetup;
  EXPECT_EQ(setup.copies, 1);
  // A last column and row of 0 set no end: printing with this area takes the used cells.
  EXPECT_EQ(setup.printArea, (CellRange{1, 1, 0, 0}));
  EXPECT_EQ(setup.printBorders, 1);
  EXPECT_EQ(setup.printShading, 1);
  EXPECT_EQ(setup.printGridLines, 0);
  EXPECT_EQ(setup.printObjects, 1);
  EXPECT_EQ(setup.allPages, 1);
  EXPECT_EQ(setup.firstPageNumber, 1);
  for (std::int16_t margin : setup.margins) EXPECT_EQ(margin, 1080);
  // Other values go in first, so the checks prove that the load writes both texts and sets
  // hasHeader again.
  std::strcpy(pageSetups.defaultPageSetup.header, "");
  std::strcpy(pageSetups.defaultPageSetup.footer, "x");
  pageSetups.defaultPageSetup.hasHeader = 0;
  LoadDefaultPageTexts();
  EXPECT_STREQ(setup.header, "&cSheet: &f");
  EXPECT_STREQ(setup.footer, "&cPage &p");
  EXPECT_EQ(setup.hasHeader, 1);
  EXPECT_EQ(setup.hasFooter, 1);
}

}  // namespace
