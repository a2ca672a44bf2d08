// The core alone: with no layer above installed, every call upward gives its documented
// do-nothing answer, and the store works on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cells.h"
#include "core/formularecord.h"
#include "core/services.h"
#include "core/styles.h"
#include "core/tests/table_fixture.h"

namespace {

class CoreAloneTest : public TableStoreTest {
 protected:
  void SetUp() override {
    TableStoreTest::SetUp();
    ResetCoreServices();
  }
};

TEST_F(CoreAloneTest, EveryServiceHasItsDoNothingAnswer) {
  std::uint8_t record[8] = {};
  EXPECT_EQ(coreServices.registerFormula(record, 1, 1, 1), 1);
  EXPECT_STREQ(coreServices.formulaErrorText(FE_DIV_ZERO), "");
  EXPECT_EQ(coreServices.registerFormatClient(nullptr), 0);
  coreServices.unregisterFormatClient(0);
  EXPECT_EQ(coreServices.selectFormatClient(3), 0);
  char buffer[24];
  WORD length = sizeof buffer;
  FontRun* runs = reinterpret_cast<FontRun*>(&length);  // must come back null
  EXPECT_EQ(coreServices.formatNumber(0.1 + 0.2, 0, buffer, &length, &runs, 12), 1);
  EXPECT_STREQ(buffer, "0.3");
  EXPECT_EQ(length, 3);
  EXPECT_EQ(runs, nullptr);
  EXPECT_STREQ(coreServices.quotedFormatCode(5), "");
  coreServices.drawFormatSample(0, nullptr, "x", nullptr);
  coreServices.discardUndo();
  EXPECT_EQ(coreServices.isFontManagerFace("Arial"), 0);
  LinkArray links{};
  coreServices.terminateAllLinks(0, &links);
  coreServices.writeRecord(REC_NAMED_STYLE, buffer, 2);
  EXPECT_EQ(coreServices.readInput(buffer, 4), 0u);
  EXPECT_EQ(coreServices.seekStream(0, 0, 1), -1);
}

// A formula record stored without the formula engine keeps its cached result; its error shows the
// do-nothing error text.
TEST_F(CoreAloneTest, FormulaCellsStoreAndShowWithoutTheEngine) {
  std::vector<BYTE> record(EMPTY_FORMULA_VALUE_OFFSET + 8, 0);
  record[1] = EMPTY_FORMULA_VALUE_OFFSET;
  record[EMPTY_FORMULA_VALUE_OFFSET - 1] = FE_DIV_ZERO;
  ASSERT_EQ(SetCellValue(2, 3, VALUE_FORMULA, record.data()), 1);
  EXPECT_EQ(table->recalcList, nullptr);  // nothing registered it
  CellView view{};
  ASSERT_EQ(GetCellView(2, 3, &view), 1);
  BYTE isText = 0;
  EXPECT_STREQ(GetCellDisplayText(&view, &isText, false), "");
  EXPECT_EQ(isText, 1);
  EXPECT_EQ(StoreProblem(), "");
}

}  // namespace
