// Formula cells leaving the store: every way a cell is freed (deleting cells, rows and columns,
// resetting rows with their cells, clearing one cell) takes its formula off the recalculation list
// through the registration service exactly once, and a formula whose links cannot be released
// keeps its cell and value, and makes the store report failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/rowcol.h"
#include "core/services.h"
#include "core/tests/table_fixture.h"

namespace {

struct Registration {
  int storing;
  int column, row;
  bool operator==(const Registration&) const = default;
};

std::vector<Registration> registrations;
bool refuseRemoval = false;

int RecordRegistration(std::uint8_t* /*record*/, int storing, std::int16_t column, std::int16_t row) {
  registrations.push_back({storing, column, row});
  return storing == 0 && refuseRemoval ? 0 : 1;
}

// A formula record with no code and the cached number `value`.
std::vector<std::uint8_t> ConstantFormula(double value) {
  std::vector<std::uint8_t> record(EMPTY_FORMULA_VALUE_OFFSET + sizeof value, 0);
  record[0] = FORMULA_HAS_REFS;
  record[1] = EMPTY_FORMULA_VALUE_OFFSET;
  std::memcpy(record.data() + EMPTY_FORMULA_VALUE_OFFSET, &value, sizeof value);
  return record;
}

class CellFreeTest : public TableStoreTest {
 protected:
  void SetUp() override {
    TableStoreTest::SetUp();
    registrations.clear();
    refuseRemoval = false;
    coreServices.registerFormula = RecordRegistration;
  }
  void TearDown() override {
    refuseRemoval = false;
    ResetCoreServices();
    TableStoreTest::TearDown();
  }

  static void PutFormula(int column, int row) {
    const std::vector<std::uint8_t> record = ConstantFormula(column * 100 + row);
    ASSERT_EQ(SetCellValue(S16(column), S16(row), VALUE_FORMULA, record.data()), 1);
  }

  // The removals registered since the last call, in order.
  static std::vector<Registration> Removals() {
    std::vector<Registration> removed;
    for (const Registration& r : registrations) {
      if (r.storing == 0) removed.push_back(r);
    }
    registrations.clear();
    return removed;
  }
};

TEST_F(CellFreeTest, EveryWayOfFreeingACellUnregistersItsFormulaOnce) {
  struct Case {
    const char* name;
    std::function<void()> operation;
    std::vector<Registration> removed;
  };
  const std::vector<Case> cases = {
      {"DeleteCells", [] { DeleteCells(2, 1, 2, 2); }, {{0, 2, 1}, {0, 2, 2}}},
      {"DeleteRows", [] { DeleteRows(2, 3); }, {{0, 2, 2}, {0, 3, 3}}},
      {"DeleteColumns", [] { DeleteColumns(3, 3); }, {{0, 3, 3}}},
      {"ResetRows with cells", [] { ResetRows(1, 2, 1); }, {{0, 2, 1}, {0, 2, 2}}},
      {"ResetColumns with cells", [] { ResetColumns(2, 2, 1); }, {{0, 2, 1}, {0, 2, 2}}},
      {"DeleteRowCells of one cell", [] { DeleteRowCells(FindRow(2, false), 2, 2); }, {{0, 3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyCellStore();
    ASSERT_EQ(CreateCellStore(), 1);
    ASSERT_NO_FATAL_FAILURE(PutFormula(2, 1));
    ASSERT_NO_FATAL_FAILURE(PutFormula(2, 2));
    ASSERT_NO_FATAL_FAILURE(PutFormula(3, 3));
    ASSERT_NO_FATAL_FAILURE(PutNumber(4, 2, 1.0));
    registrations.clear();
    c.operation();
    EXPECT_EQ(Removals(), c.removed);
    EXPECT_EQ(StoreProblem(), "");
  }
}

TEST_F(CellFreeTest, AFormulaWhoseLinksCannotBeReleasedStays) {
  ASSERT_NO_FATAL_FAILURE(PutFormula(2, 2));
  ASSERT_NO_FATAL_FAILURE(PutFormula(3, 2));
  refuseRemoval = true;
  const double number = 7.0;
  // Clearing it, or storing a number or another formula over it: 0, and the formula stays.
  EXPECT_EQ(SetCellValue(2, 2, VALUE_EMPTY, nullptr), 0);
  EXPECT_EQ(SetCellValue(2, 2, VALUE_NUMBER, &number), 0);
  const std::vector<std::uint8_t> other = ConstantFormula(1.0);
  EXPECT_EQ(SetCellValue(2, 2, VALUE_FORMULA, other.data()), 0);
  EXPECT_EQ(GetValueKind(2, 2), VALUE_FORMULA);
  EXPECT_EQ(std::count(registrations.begin(), registrations.end(), Registration{1, 2, 2}), 1)
      << "nothing was registered again";
  // Deleting its cell keeps the cell with its value; the other cell of the range goes when it can.
  DeleteCells(2, 2, 3, 2);
  EXPECT_EQ(GetValueKind(2, 2), VALUE_FORMULA);
  EXPECT_EQ(GetValueKind(3, 2), VALUE_FORMULA);
  EXPECT_EQ(StoreProblem(), "");
  refuseRemoval = false;
  registrations.clear();
  DeleteCells(2, 2, 3, 2);
  EXPECT_EQ(Removals(), (std::vector<Registration>{{0, 2, 2}, {0, 3, 2}}));
  EXPECT_EQ(FindCell(2, 2, false), nullptr);
  EXPECT_EQ(StoreProblem(), "");
}

}  // namespace
