// Recalculation: the list after each pass (computation order, dropped and circular nodes), the
// deferral counts of chains stored in every order, circles and their dependants, automatic
// recalculation off, change flags, the tag manager call and the RESTORING skip.
#include "formula/recalc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/rowcol.h"
#include "formula/aggregates.h"
#include "formula/refadjust.h"
#include "formula/tests/sheet_fixture.h"
#include "platform/kernel/catch.h"

namespace {

class RecalcTest : public SheetTest {
 protected:
  // The cells of the list in order, as "B1 C1 ...".
  std::string ListText() const {
    std::string text;
    for (auto* node = static_cast<const RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) {
      char ref[12];
      FormatCellRef(ref, node->column, node->row);
      if (!text.empty()) text += ' ';
      text += ref;
    }
    return text;
  }
  static std::string Ref(int column, int row) {
    char ref[12];
    FormatCellRef(ref, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row));
    return ref;
  }
  void ClearChanged(const char* ref) {
    std::uint8_t* r = Record(ref);
    r[0] = static_cast<std::uint8_t>(r[0] & ~FORMULA_CHANGED);
  }
  int someTagManager = 0;  // the host's object: only its address travels
};

TEST_F(RecalcTest, ConstantFormulasAreNotListedAndOnlyTheTagManagerHears) {
  table->tagManager = &someTagManager;
  Enter("A1", "1+2");
  Enter("A2", "\"x\"");
  EXPECT_EQ(Result("A1"), "3");
  EXPECT_EQ(table->recalcList, nullptr);
  const WORD parity = table->recalcParity;
  EXPECT_EQ(RecalcTable(), 0);
  EXPECT_EQ(table->recalcParity, parity);
  ASSERT_EQ(GetSpreadsheetChangeCount(), 1);
  EXPECT_EQ(GetSpreadsheetChange(0).tagManager, table->tagManager);
  EXPECT_EQ(GetSpreadsheetChange(0).value, 0);
  table->tagManager = nullptr;
}

TEST_F(RecalcTest, ThePassReordersTheListIntoComputationOrder) {
  Number("A1", 1);
  Enter("C1", "B1*2");
  Enter("B1", "A1+1");
  EXPECT_EQ(ListText(), "C1 B1");  // in entry order
  Number("A1", 5);
  EXPECT_EQ(RecalcTable(), 1);
  EXPECT_EQ(recalcStats.deferrals, 1);
  EXPECT_EQ(ListText(), "B1 C1");
  EXPECT_EQ(Result("C1"), "12");
  EXPECT_EQ(RecalcTable(), 0);  // nothing changed
  EXPECT_EQ(recalcStats.deferrals, 0);
  EXPECT_EQ(CheckRecalcList(), nullptr);
  // Status texts: recalculating, then ready.
  const int n = GetStatusBarHistoryCount();
  ASSERT_GE(n, 2);
  EXPECT_STREQ(GetStatusBarHistoryText(n - 1), "Ready");
  EXPECT_STREQ(GetStatusBarHistoryText(n - 2), "Recalculating");
}

TEST_F(RecalcTest, EnteredInDependencyOrderNothingIsDeferred) {
  Number("A1", 1);
  Enter("B1", "A1+1");
  Enter("C1", "B1*2");
  EXPECT_EQ(ListText(), "B1 C1");
  Number("A1", 2);
  EXPECT_EQ(RecalcTable(), 1);
  EXPECT_EQ(recalcStats.deferrals, 0);
  EXPECT_EQ(Result("C1"), "6");
}

TEST_F(RecalcTest, CirclesAndTheirDependantsAreCircular) {
  Text("F1", "a long text result of forty characters!!");
  Enter("E1", "F1");
  EXPECT_EQ(Result("E1"), "'a long text result of forty characters!!");
  Enter("A1", "B1", false);
  Enter("B1", "A1", false);
  Enter("C1", "A1+1", false);
  Number("D1", 4);
  Enter("D2", "D1*2", false);
  Enter("F1", "E1", false);  // E1 and F1 become a circle; E1 had a text result
  ClearChanged("E1");
  EXPECT_EQ(RecalcTable(), 1);
  for (const char* ref : {"A1", "B1", "C1", "E1", "F1"}) {
    EXPECT_EQ(Result(ref), "#9") << ref;
    EXPECT_NE(Flags(ref) & FORMULA_CHANGED, 0) << ref << " must be repainted";
  }
  // No text left behind the error tag.
  const std::uint8_t* e1 = Record("E1");
  EXPECT_EQ(ReadCodeDouble(e1 + e1[1]), 0.0);
  EXPECT_EQ(Result("D2"), "8");
  // The list: computed cells, then the circular ones; every cell once.
  const std::string list = ListText();
  EXPECT_EQ(list.substr(0, 2), "D2");
  EXPECT_EQ(CountRecalcList(), 6);
  EXPECT_EQ(CheckRecalcList(), nullptr);
  // Breaking the circle.
  Number("B1", 7);
  RecalcTable();
  EXPECT_EQ(Result("A1"), "7");
  EXPECT_EQ(Result("C1"), "8");
  EXPECT_EQ(CountRecalcList(), 5);
}

TEST_F(RecalcTest, APassOfCirclesOnlyLeavesThemAsTheList) {
  Enter("A1", "B1", false);
  Enter("B1", "A1", false);
  EXPECT_EQ(RecalcTable(), 1);
  EXPECT_EQ(CountRecalcList(), 2);
  EXPECT_EQ(Result("A1"), "#9");
  // Nodes whose cells lost their formula without the store's registration are dropped: a pass
  // that computes nothing and finds no circle leaves the list empty.
  RowRecord* row = FindRow(0, false);
  ASSERT_NE(row, nullptr);
  DeleteRowCells(row, 0, 1);
  RecalcTable();
  EXPECT_EQ(table->recalcList, nullptr);
}

TEST_F(RecalcTest, AutomaticRecalculationOffChangesNothing) {
  table->tagManager = &someTagManager;
  Number("A1", 1);
  Enter("B1", "A1+1");
  Number("A1", 10);
  table->autoRecalc = 0;
  const WORD parity = table->recalcParity;
  EXPECT_EQ(RecalcTable(), 0);
  EXPECT_EQ(table->recalcParity, parity);
  EXPECT_EQ(Result("B1"), "2");
  EXPECT_EQ(GetSpreadsheetChangeCount(), 1);
  table->autoRecalc = 1;
  EXPECT_EQ(RecalcTable(), 1);
  EXPECT_EQ(Result("B1"), "11");
  EXPECT_NE(table->recalcParity, parity);
  table->tagManager = nullptr;
}

TEST_F(RecalcTest, UnchangedResultsKeepTheirChangedFlag) {
  Number("A1", 1);
  Number("A2", 1);
  Enter("B1", "A1*0");
  Enter("B2", "A2+1");
  RecalcTable();
  ClearChanged("B1");  // the painter repainted both
  ClearChanged("B2");
  Number("A1", 2);
  Number("A2", 2);
  EXPECT_EQ(RecalcTable(), 1);  // B2 changed
  EXPECT_EQ(Flags("B1") & FORMULA_CHANGED, 0);
  EXPECT_NE(Flags("B2") & FORMULA_CHANGED, 0);
  ClearChanged("B2");
  EXPECT_EQ(RecalcTable(), 0);
  EXPECT_EQ(Flags("B2") & FORMULA_CHANGED, 0);
}

TEST_F(RecalcTest, RegistrationFollowsTheCellStore) {
  Number("A1", 1);
  Enter("B1", "A1+1");
  Enter("B2", "A1+2");
  EXPECT_EQ(CountRecalcList(), 2);
  Enter("B1", "A1+3");  // replaced: still one node
  EXPECT_EQ(CountRecalcList(), 2);
  Number("B2", 5);  // a number replaces the formula: its node goes at once
  EXPECT_EQ(ListText(), "B1");
  ASSERT_EQ(SetCellValue(2, 1, VALUE_EMPTY, nullptr), 1);
  EXPECT_EQ(table->recalcList, nullptr);
  // RESTORING: registration is skipped once, and storing clears the bit.
  Enter("C1", "A1");
  std::uint8_t* c1 = Record("C1");
  c1[0] = static_cast<std::uint8_t>(c1[0] | FORMULA_RESTORING);
  EXPECT_EQ(RegisterFormula(c1, 0, 3, 1), 1);
  EXPECT_EQ(CountRecalcList(), 1);
  EXPECT_EQ(RegisterFormula(c1, 1, 3, 1), 1);
  EXPECT_EQ(Flags("C1") & FORMULA_RESTORING, 0);
  EXPECT_EQ(CountRecalcList(), 1);
}

// Link references: storing adds one per external reference, removing releases it, a failed
// release is reported, and a compiled formula the cell cannot take releases what it entered.
TEST_F(RecalcTest, ExternalReferencesCountTheirLinks) {
  static int added, released, dropped;
  static bool refuse;
  added = released = dropped = 0;
  refuse = false;
  RecalcLinkHooks hooks;
  hooks.addReference = [](const LinkIndex&) { ++added; };
  hooks.releaseReference = [](const LinkIndex&) -> int {
    ++released;
    return refuse ? 0 : 1;
  };
  SetRecalcLinkHooks(hooks);
  FormulaLinkHooks compileHooks;
  compileHooks.findOrAddLink = [](const char*, const char*, const char*, LinkIndex* index) { *index = {0, 0, 0}; };
  compileHooks.dropUnreferencedLink = [](const LinkIndex&) { ++dropped; };
  SetFormulaLinkHooks(compileHooks);

  Enter("B1", "LINK:app|topic|item|+LINK:app|topic|other");
  EXPECT_EQ(added, 2);
  EXPECT_EQ(Flags("B1") & FORMULA_VOLATILE, FORMULA_VOLATILE);
  EXPECT_EQ(Result("B1"), "#8");  // no link data
  EXPECT_EQ(CountRecalcList(), 1);
  refuse = true;
  EXPECT_EQ(RegisterFormula(Record("B1"), 0, 2, 1), 0);
  EXPECT_EQ(CountRecalcList(), 1);  // a failed release leaves the node
  refuse = false;
  ASSERT_EQ(SetCellValue(2, 1, VALUE_EMPTY, nullptr), 1);
  EXPECT_EQ(released, 3);
  EXPECT_EQ(CountRecalcList(), 0);

  std::uint8_t record[MAX_FORMULA_RECORD];
  ASSERT_EQ(CompileFormulaCode("LINK:app|topic|item", record, sizeof record), CE_NONE);
  EXPECT_EQ(StoreFormulaEntry(300, 1, record), 0);  // outside the table
  EXPECT_EQ(dropped, 1);
  SetRecalcLinkHooks(RecalcLinkHooks{});
  SetFormulaLinkHooks(FormulaLinkHooks{});
}

// A chain A1 = 1, A(k) = A(k-1) + 1, stored without computing, in the given order of rows.
void StoreChain(RecalcTest* test, const std::vector<int>& rows) {
  (void)test;
  const double one = 1;
  for (int row : rows) {
    if (row == 1) {
      ASSERT_EQ(SetCellValue(1, 1, VALUE_NUMBER, &one), 1);
      continue;
    }
    std::uint8_t record[MAX_FORMULA_RECORD];
    const std::string formula = "A" + std::to_string(row - 1) + "+1";
    ASSERT_EQ(CompileFormulaCode(formula.c_str(), record, sizeof record), CE_NONE);
    ASSERT_EQ(SetCellValue(1, static_cast<std::int16_t>(row), VALUE_FORMULA, record), 1);
  }
}

TEST_F(RecalcTest, ChainsOfAllRowsComputeRightInEveryStoringOrder) {
  constexpr int N = 16384;
  std::vector<int> topDown(N);
  for (int i = 0; i < N; ++i) topDown[static_cast<std::size_t>(i)] = i + 1;
  std::vector<int> bottomUp(topDown.rbegin(), topDown.rend());
  std::vector<int> shuffled = topDown;
  std::mt19937 random(9);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  for (const auto& order : {bottomUp, topDown, shuffled}) {
    DestroyCellStore();
    table->recalcParity = 0;
    ASSERT_EQ(CreateCellStore(), 1);
    StoreChain(this, order);
    EXPECT_EQ(RecalcTable(), 1);
    EXPECT_LE(recalcStats.deferrals, N - 1);
    if (order == topDown) {
      EXPECT_EQ(recalcStats.deferrals, 0);  // stored in the order it reads
    }
    EXPECT_EQ(recalcStats.sweeps, 1);
    for (int row = 2; row <= N; ++row) {
      std::uint8_t* r = GetFormulaRecordOf(1, static_cast<std::int16_t>(row));
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(r[r[1] - 1], 0) << "row " << row;
      ASSERT_EQ(ReadCodeDouble(r + r[1]), row) << "row " << row;
    }
    EXPECT_EQ(CountRecalcList(), N - 1);
    // The list is in computation order now: the next pass defers nothing.
    const double two = 2;
    ASSERT_EQ(SetCellValue(1, 1, VALUE_NUMBER, &two), 1);
    EXPECT_EQ(RecalcTable(), 1);
    EXPECT_EQ(recalcStats.deferrals, 0);
    EXPECT_EQ(Result("A16384"), "16385");
    EXPECT_EQ(CheckRecalcList(), nullptr);
  }
}

TEST_F(RecalcTest, AFormulaWaitingForTwoCellsIsRetriedUntilBothAreComputed) {
  Number("A1", 1);
  // D1 needs B1 and C1; both come after it in the list, and C1 needs B1.
  Enter("D1", "B1+C1", false);
  Enter("C1", "B1+1", false);
  Enter("B1", "A1+1", false);
  EXPECT_EQ(ListText(), "D1 C1 B1");
  EXPECT_EQ(RecalcTable(), 1);
  EXPECT_EQ(Result("D1"), "5");
  EXPECT_EQ(ListText(), "B1 C1 D1");
}

// A formula over many cells still to be computed (a SUM stored above its cells, which were stored
// bottom-up) is tried again once after the cell that stopped it and then waits for the next sweep,
// instead of being evaluated again after every one of its cells.
TEST_F(RecalcTest, ASumOverStaleFormulasIsDeferredTwiceAtMost) {
  InstallListFunctions();
  constexpr int N = 2000;
  Number("C1", 1);
  for (int row = N; row >= 1; --row) Enter(Ref(1, row).c_str(), ("C1+" + std::to_string(row)).c_str(), false);
  Enter("B1", ("SUM(A1:A" + std::to_string(N) + ")").c_str(), false);
  EXPECT_EQ(RecalcTable(), 1);
  EXPECT_LE(recalcStats.deferrals, 2);
  EXPECT_LE(recalcStats.evaluations, N + 3);
  EXPECT_EQ(Result("B1"), NumberText(N + N * (N + 1) / 2.0));
  EXPECT_EQ(CheckRecalcList(), nullptr);
  EXPECT_EQ(ListText().substr(ListText().size() - 3), " B1");  // computed last
  Number("C1", 2);
  EXPECT_EQ(RecalcTable(), 1);
  EXPECT_EQ(recalcStats.deferrals, 0);
  EXPECT_EQ(Result("B1"), NumberText(2.0 * N + N * (N + 1) / 2.0));
}

// The list between passes: a removed node leaves the others in their order wherever it stood, and
// a cell has one node, whatever the cell store asks.
TEST_F(RecalcTest, RemovalKeepsTheOthersInOrderAndACellHasOneNode) {
  Number("A1", 1);
  for (int row = 12; row >= 1; --row) Enter(Ref(2, row).c_str(), "A1+1", false);
  EXPECT_EQ(ListText(), "B12 B11 B10 B9 B8 B7 B6 B5 B4 B3 B2 B1");
  for (const char* ref : {"B3", "B7", "B12", "B1"}) {
    std::int16_t c, r;
    At(ref, &c, &r);
    ASSERT_EQ(SetCellValue(c, r, VALUE_EMPTY, nullptr), 1);
    ASSERT_EQ(CheckRecalcList(), nullptr) << ref;
  }
  EXPECT_EQ(ListText(), "B11 B10 B9 B8 B6 B5 B4 B2");
  Enter("B2", "A1+2", false);  // a new formula in a listed cell: the one node goes to the end
  EXPECT_EQ(ListText(), "B11 B10 B9 B8 B6 B5 B4 B2");
  // A store that forgot to take a node off registers the cell again: still one node.
  AddToRecalcList(Record("B6"), 2, 6);
  EXPECT_EQ(ListText(), "B11 B10 B9 B8 B5 B4 B2 B6");
  EXPECT_EQ(CheckRecalcList(), nullptr);
  EXPECT_EQ(RecalcTable(), 1);
  Number("B10", 3);
  Number("B6", 4);  // the last node goes: the one before it is the end
  Enter("B7", "A1+7", false);
  EXPECT_EQ(ListText(), "B11 B9 B8 B5 B4 B2 B7");
  EXPECT_EQ(CheckRecalcList(), nullptr);
  for (const char* ref : {"B7", "B2", "B11", "B9", "B8", "B5", "B4"}) Number(ref, 0);
  EXPECT_EQ(table->recalcList, nullptr);
  Enter("B3", "A1*2", false);  // a list started again after it emptied
  EXPECT_EQ(ListText(), "B3");
  EXPECT_EQ(CheckRecalcList(), nullptr);
}

// A cell store that drops a formula cell without taking its node off leaves the node behind; the
// formula stored there again finds it, so the row operations adjust the formula once.
TEST_F(RecalcTest, AFormulaStoredWhereANodeWasLeftIsAdjustedOnce) {
  Number("A5", 5);
  Enter("B1", "A5");
  DeleteCells(2, 1, 2, 1);
  Enter("B1", "A5");
  EXPECT_EQ(CountRecalcList(), 1);
  ASSERT_EQ(InsertRows(3, 1), 1);
  AdjustFormulaRefs(3, 1, 1);
  RecalcTable();
  EXPECT_EQ(Result("B1"), "5");  // B1 reads A6, which holds the 5 of A5 before
  EXPECT_EQ(CheckRecalcList(), nullptr);
}

// Thousands of nodes (the index grows many times) cleared in random order, with row insertions
// and deletions renumbering the rest in between.
TEST_F(RecalcTest, TheIndexFollowsRemovalsInAnyOrderAndRowOperations) {
  constexpr int N = 5000;
  Number("A1", 1);
  std::vector<int> rows;
  for (int row = 2; row <= N + 1; ++row) {
    Enter(Ref(2, row).c_str(), "A1+1", false);
    rows.push_back(row);
  }
  EXPECT_EQ(CountRecalcList(), N);
  ASSERT_EQ(CheckRecalcList(), nullptr);
  std::mt19937 random(17);
  std::shuffle(rows.begin(), rows.end(), random);
  for (int i = 0; i < N / 2; ++i) {
    ASSERT_EQ(SetCellValue(2, static_cast<std::int16_t>(rows[static_cast<std::size_t>(i)]), VALUE_EMPTY, nullptr), 1);
    if (i % 500 == 0) {
      ASSERT_EQ(CheckRecalcList(), nullptr) << i;
    }
  }
  EXPECT_EQ(CountRecalcList(), N - N / 2);
  const int listed = CountRecalcList();
  ASSERT_EQ(InsertRows(3000, 10), 1);  // the cells below move down, and so do their nodes
  AdjustFormulaRefs(3000, 1, 10);
  ASSERT_EQ(CheckRecalcList(), nullptr);
  EXPECT_EQ(CountRecalcList(), listed);
  ASSERT_EQ(DeleteRows(100, 199), 1);  // the nodes of the deleted rows go
  AdjustFormulaRefs(100, 1, -100);
  ASSERT_EQ(CheckRecalcList(), nullptr);
  EXPECT_LT(CountRecalcList(), listed);
  EXPECT_EQ(RecalcTable(), 1);
  ASSERT_EQ(CheckRecalcList(), nullptr);
  for (auto* node = static_cast<RecalcListNode*>(table->recalcList); node != nullptr;) {
    RecalcListNode* following = node->next;
    ASSERT_EQ(SetCellValue(node->column, node->row, VALUE_EMPTY, nullptr), 1);
    node = following;
  }
  EXPECT_EQ(table->recalcList, nullptr);
  EXPECT_EQ(CheckSubHeap(table->recalcListHeap), nullptr);
}

// Out of memory at every allocation of the index's rebuild after rows moved to rows (and pages)
// that had no slots: the index then finds nodes by walking the list, which still computes every
// value, lets every cell leave the list and leaves the heap sound.
TEST_F(RecalcTest, AnIndexThatCannotFollowMovedRowsStillFindsEveryNode) {
  constexpr int N = 600;
  constexpr int MOVED = 300;
  for (int n = 1;; n = n < 4 ? n + 1 : n * 2) {  // the rebuild makes some 300 rows' slots
    DestroyCellStore();
    ASSERT_EQ(CreateCellStore(), 1);
    Number("B1", 1);
    for (int row = N; row >= 2; --row) Enter(Ref(2, row).c_str(), (Ref(2, row - 1) + "+1").c_str(), false);
    ASSERT_EQ(InsertRows(2, MOVED), 1);
    const DWORD failures = subHeaps.failuresRaised;
    SetHeapFailureCountdown(n);
    AdjustFormulaRefs(2, 1, MOVED);
    SetHeapFailureCountdown(0);
    const bool struck = subHeaps.failuresRaised != failures;
    TakeHeapFailure();
    ASSERT_EQ(CheckRecalcList(), nullptr) << n;
    EXPECT_EQ(CountRecalcList(), N - 1) << n;
    RecalcTable();
    ASSERT_EQ(CheckRecalcList(), nullptr) << n;
    for (int row : {2, 3, 150, N}) EXPECT_EQ(Result(Ref(2, row + MOVED).c_str()), std::to_string(row)) << n << " " << row;
    // Storing again moves a cell's one node to the end; clearing takes each off.
    Enter(Ref(2, N + MOVED).c_str(), (Ref(2, N + MOVED - 1) + "+1").c_str(), false);
    EXPECT_EQ(CountRecalcList(), N - 1) << n;
    for (int row = 2; row <= N; ++row) ASSERT_EQ(SetCellValue(2, static_cast<std::int16_t>(row + MOVED), VALUE_EMPTY, nullptr), 1);
    EXPECT_EQ(table->recalcList, nullptr) << n;
    ASSERT_EQ(CheckSubHeap(table->recalcListHeap), nullptr) << n;
    if (!struck) break;
    ASSERT_LT(n, 2000);
  }
}

// Out of memory at every allocation of storing formulas: the node or the index slot that cannot
// be had leaves its formula off the list, without a recovery point as with one (the heap's Throw
// leaves the list as it was), and the list and its heap stay sound.
TEST_F(RecalcTest, AFormulaWithoutNodeOrIndexSlotIsNotListed) {
  constexpr int N = 40;  // the index grows from 16 slots to 32, 64 and 128
  for (const bool withRecoveryPoint : {false, true}) {
    for (int n = 1;; ++n) {
      DestroyCellStore();
      ASSERT_EQ(CreateCellStore(), 1);
      Number("A1", 1);
      int listed = 0;
      SetHeapFailureCountdown(n);
      for (int row = 1; row <= N; ++row) {
        CATCHBUF point;
        int stored = 0;
        const int code = Catch(point, [&] {
          CATCHBUF* previous = SetHeapErrorCatch(withRecoveryPoint ? &point : nullptr);
          std::uint8_t record[MAX_FORMULA_RECORD];
          ASSERT_EQ(CompileFormulaCode("A1+1", record, sizeof record), CE_NONE);
          stored = SetCellValue(2, static_cast<std::int16_t>(row), VALUE_FORMULA, record);
          SetHeapErrorCatch(previous);
        });
        if (code != 0) SetHeapErrorCatch(nullptr);
        if (stored == 1 && CountRecalcList() > listed) ++listed;
        ASSERT_EQ(CheckRecalcList(), nullptr) << n << " row " << row;
      }
      SetHeapFailureCountdown(0);
      ASSERT_EQ(CheckSubHeap(table->recalcListHeap), nullptr) << n;
      EXPECT_EQ(CountRecalcList(), listed) << n;
      if (listed == N) break;
      EXPECT_GE(listed, N - 1) << n;  // one failure strikes once
      for (int row = 1; row <= N; ++row) ASSERT_EQ(SetCellValue(2, static_cast<std::int16_t>(row), VALUE_EMPTY, nullptr), 1);
      EXPECT_EQ(table->recalcList, nullptr) << n;
      ASSERT_LT(n, 400);
    }
  }
}


// ---- The pass over random dependency graphs, against a model -------------------------------------
//
// The model is the pass as the engine first computed it, over abstract cells: formulas
// A1..An of the form "ref+ref+...+1" over other formulas and the numbers C1..Ck, read left to
// right; a formula that reads a formula not computed in the pass is put aside, hangs on the
// cell that stopped it and is tried again once, right after that cell is computed; a sweep that
// computes nothing marks the rest circular. The engine's pass must give the same values, the
// same circular cells, the same changed flag, the same counts and the same list after it.
struct RecalcModel {
  enum State { LISTED, WAITING, COMPUTED, DROPPED };
  struct Formula {
    std::vector<int> reads;  // >= 0: formula index; < 0: number -1 - i
    double value = 0;
    bool circular = false;
    bool unchanged = false;
    bool current = false;
    int next = -1, state = LISTED, retried = 0, aside = -1, waiters = -1;
  };
  std::vector<Formula> formulas;
  std::vector<double> numbers;
  // Of the last pass.
  long deferrals = 0, sweeps = 0, evaluations = 0;
  int changed = 0;
  int computedHead = -1, computedTail = -1, asideHead = -1, asideTail = -1, retry = -1;
  bool computedInSweep = false;

  // -1 when computed (*value set), else the formula that stopped it.
  int Evaluate(int f, double* value) const {
    double sum = 0;
    for (int r : formulas[static_cast<std::size_t>(f)].reads) {
      if (r < 0) {
        sum += numbers[static_cast<std::size_t>(-1 - r)];
        continue;
      }
      const Formula& read = formulas[static_cast<std::size_t>(r)];
      if (!read.current) return r;
      if (!read.circular) sum += read.value;
    }
    *value = sum + 1;
    return -1;
  }
  Formula& At(int f) { return formulas[static_cast<std::size_t>(f)]; }
  void AppendComputed(int f) {
    At(f).state = COMPUTED;
    At(f).next = -1;
    if (computedTail >= 0) {
      At(computedTail).next = f;
    } else {
      computedHead = f;
    }
    computedTail = f;
    computedInSweep = true;
  }
  void ReleaseWaiters(int f) {
    for (int w = At(f).waiters; w >= 0;) {
      const int following = At(w).next;
      At(w).next = retry;
      retry = w;
      w = following;
    }
    At(f).waiters = -1;
  }
  void PutAside(int f, int blocker) {
    if (At(f).state != WAITING) {
      At(f).state = WAITING;
      At(f).aside = -1;
      if (asideTail >= 0) {
        At(asideTail).aside = f;
      } else {
        asideHead = f;
      }
      asideTail = f;
    }
    At(f).next = -1;
    if (At(f).retried != 0 || blocker == f) return;
    At(f).next = At(blocker).waiters;
    At(blocker).waiters = f;
  }
  void Attempt(int f) {
    if (At(f).current) {
      ReleaseWaiters(f);
      if (At(f).state == WAITING) At(f).state = DROPPED;
      return;
    }
    ++evaluations;
    double value = 0;
    const int blocker = Evaluate(f, &value);
    if (blocker >= 0) {
      ++deferrals;
      PutAside(f, blocker);
      return;
    }
    if (At(f).circular || At(f).value != value) At(f).unchanged = false;
    At(f).circular = false;
    At(f).value = value;
    if (!At(f).unchanged) {
      At(f).unchanged = true;
      changed = 1;
    }
    At(f).current = true;
    AppendComputed(f);
    ReleaseWaiters(f);
  }
  void Visit(int f) {
    Attempt(f);
    while (retry >= 0) {
      const int w = retry;
      retry = At(w).next;
      At(w).retried = 1;
      Attempt(w);
    }
  }
  // One pass over the list `order`; returns the list after it.
  std::vector<int> Pass(const std::vector<int>& order) {
    deferrals = sweeps = evaluations = 0;
    changed = 0;
    computedHead = computedTail = retry = -1;
    for (Formula& f : formulas) f.current = false;
    int sweep = -1;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      At(*it).next = sweep;
      sweep = *it;
    }
    int circle = -1;
    while (sweep >= 0) {
      ++sweeps;
      asideHead = asideTail = -1;
      computedInSweep = false;
      for (int f = sweep; f >= 0;) {
        const int following = At(f).next;
        At(f).state = LISTED;
        At(f).retried = 0;
        Visit(f);
        f = following;
      }
      int remaining = -1, tail = -1;
      for (int f = asideHead; f >= 0; f = At(f).aside) {
        if (At(f).state != WAITING) continue;
        At(f).state = LISTED;
        At(f).waiters = -1;
        if (tail >= 0) {
          At(tail).next = f;
        } else {
          remaining = f;
        }
        tail = f;
      }
      if (tail >= 0) At(tail).next = -1;
      if (remaining >= 0 && !computedInSweep) {
        circle = remaining;
        break;
      }
      sweep = remaining;
    }
    for (int f = circle; f >= 0; f = At(f).next) {
      At(f).circular = true;
      At(f).current = true;
      At(f).unchanged = true;
      changed = 1;
    }
    std::vector<int> list;
    for (int f = computedHead; f >= 0; f = At(f).next) list.push_back(f);
    for (int f = circle; f >= 0; f = At(f).next) list.push_back(f);
    for (Formula& f : formulas) f.state = LISTED, f.retried = 0, f.aside = -1;
    return list;
  }
};

class RecalcGraphTest : public RecalcTest {
 protected:
  std::string FormulaText(const RecalcModel& model, int f) const {
    std::string text;
    for (int r : model.formulas[static_cast<std::size_t>(f)].reads) {
      text += r >= 0 ? Ref(1, r + 1) : Ref(3, -r);
      text += '+';
    }
    return text + "1";
  }
  void Store(const RecalcModel& model, int f) {
    Enter(Ref(1, f + 1).c_str(), FormulaText(model, f).c_str(), false);
  }
  std::vector<int> List() const {
    std::vector<int> list;
    for (auto* node = static_cast<const RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) {
      EXPECT_EQ(node->column, 1);
      list.push_back(node->row - 1);
    }
    return list;
  }
  // One pass of the engine and of the model over the engine's list, compared.
  void PassAndCompare(RecalcModel& model, const std::string& what) {
    const std::vector<int> expectedList = model.Pass(List());
    EXPECT_EQ(RecalcTable(), model.changed) << what;
    EXPECT_EQ(recalcStats.deferrals, model.deferrals) << what;
    EXPECT_EQ(recalcStats.evaluations, model.evaluations) << what;
    EXPECT_EQ(recalcStats.sweeps, model.sweeps) << what;
    EXPECT_EQ(List(), expectedList) << what;
    ASSERT_EQ(CheckRecalcList(), nullptr) << what;
    for (std::size_t f = 0; f < model.formulas.size(); ++f) {
      const std::uint8_t* r = GetFormulaRecordOf(1, static_cast<std::int16_t>(f + 1));
      ASSERT_NE(r, nullptr);
      const RecalcModel::Formula& m = model.formulas[f];
      ASSERT_EQ(r[r[1] - 1], m.circular ? FE_CIRCULAR : 0) << what << " A" << f + 1;
      if (!m.circular) {
        ASSERT_EQ(ReadCodeDouble(r + r[1]), m.value) << what << " A" << f + 1;
      }
    }
  }
};

TEST_F(RecalcGraphTest, PassesOverRandomGraphsMatchTheModel) {
  std::mt19937 random(2024);
  for (int graph = 0; graph < 300; ++graph) {
    DestroyCellStore();
    table->recalcParity = 0;
    ASSERT_EQ(CreateCellStore(), 1);
    RecalcModel model;
    const int n = 2 + static_cast<int>(random() % 40), k = 3;
    const bool acyclic = graph % 3 != 0;  // a third of the graphs may have circles
    for (int i = 0; i < k; ++i) {
      model.numbers.push_back(static_cast<double>(random() % 100));
      Number(Ref(3, i + 1).c_str(), model.numbers.back());
    }
    model.formulas.resize(static_cast<std::size_t>(n));
    for (int f = 0; f < n; ++f) {
      const int reads = 1 + static_cast<int>(random() % 3);
      for (int j = 0; j < reads; ++j) {
        const bool formula = random() % 10 < 7 && (!acyclic || f > 0);
        const int target = acyclic ? static_cast<int>(random() % static_cast<unsigned>(std::max(f, 1)))
                                   : static_cast<int>(random() % static_cast<unsigned>(n));
        model.formulas[static_cast<std::size_t>(f)].reads.push_back(formula ? target : -1 - static_cast<int>(random() % k));
      }
    }
    std::vector<int> entry(static_cast<std::size_t>(n));
    for (int f = 0; f < n; ++f) entry[static_cast<std::size_t>(f)] = f;
    std::shuffle(entry.begin(), entry.end(), random);
    for (int f : entry) Store(model, f);
    ASSERT_EQ(List(), entry) << "the list holds the formulas in entry order";
    const std::string name = "graph " + std::to_string(graph);
    PassAndCompare(model, name + " first pass");
    PassAndCompare(model, name + " steady pass");
    // A number changes, and one formula is entered again (its node goes to the end).
    model.numbers[0] += 1;
    Number("C1", model.numbers[0]);
    const int again = static_cast<int>(random() % static_cast<unsigned>(n));
    Store(model, again);
    model.formulas[static_cast<std::size_t>(again)].unchanged = false;
    PassAndCompare(model, name + " after a change");
    if (HasFatalFailure()) return;
  }
}

}  // namespace
