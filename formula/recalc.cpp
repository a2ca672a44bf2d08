// Recalculation passes and the registration of formulas (formula/recalc.h).
#include "formula/recalc.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "core/cells.h"
#include "core/helpers.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/compiler.h"
#include "formula/datetime.h"
#include "formula/evaluator.h"
#include "formula/refadjust.h"
#include "platform/host/host.h"

RecalcStats recalcStats;

static_assert(offsetof(RecalcListNode, next) == offsetof(RecalcNodeLayout, next) &&
                  offsetof(RecalcListNode, column) == offsetof(RecalcNodeLayout, column) &&
                  offsetof(RecalcListNode, row) == offsetof(RecalcNodeLayout, row),
              "the reference adjustment walks the list with RecalcNodeLayout");

namespace {

RecalcLinkHooks linkHooks;

// Node states during a pass.
constexpr std::uint8_t NODE_LISTED = 0;    // on the list being swept, or between passes
constexpr std::uint8_t NODE_WAITING = 1;   // put aside (on the aside chain, and waiting for a record)
constexpr std::uint8_t NODE_COMPUTED = 2;  // in the computed order
constexpr std::uint8_t NODE_DROPPED = 3;   // put aside, then found without formula or current

bool IsCurrent(const std::uint8_t* record, std::uint8_t parity) {
  return record[0] == 0 || (record[0] & FORMULA_PARITY) == parity;
}

void SetParity(std::uint8_t* record, std::uint8_t parity) {
  record[0] = static_cast<std::uint8_t>((record[0] & ~FORMULA_PARITY) | parity);
}

// A formula that ends a pass with an error recalculation gave it (circle, budget): the error,
// the changed flag, and no text left behind the error tag.
void MarkPassError(std::uint8_t* record, FormulaError e, std::uint8_t parity) {
  SetParity(record, parity);
  std::uint8_t& tag = record[record[1] - 1];
  if ((tag & FORMULA_RESULT_TEXT) != 0) WriteCodeDouble(record + record[1], 0.0);
  tag = e;
  record[0] = static_cast<std::uint8_t>(record[0] | FORMULA_CHANGED | FORMULA_UNCHANGED);
}

struct Pass {
  TableRecord* table;
  std::uint8_t parity;
  long budget = RECALC_DEFERRAL_BUDGET;
  int changed = 0;
  RecalcListNode* computedHead = nullptr;
  RecalcListNode* computedTail = nullptr;
  RecalcListNode* asideHead = nullptr;
  RecalcListNode* asideTail = nullptr;
  bool computedInSweep = false;
  // Put-aside nodes by the record they wait for, chained through their `next`.
  std::unordered_map<const std::uint8_t*, RecalcListNode*> waiters;
  std::vector<RecalcListNode*> retry;

  void AppendComputed(RecalcListNode* node) {
    node->state = NODE_COMPUTED;
    node->next = nullptr;
    if (computedTail != nullptr) {
      computedTail->next = node;
    } else {
      computedHead = node;
    }
    computedTail = node;
    computedInSweep = true;
  }

  void PutAside(RecalcListNode* node) {
    if (node->state != NODE_WAITING) {
      node->state = NODE_WAITING;
      node->aside = nullptr;
      if (asideTail != nullptr) {
        asideTail->aside = node;
      } else {
        asideHead = node;
      }
      asideTail = node;
    }
    node->next = nullptr;
    const std::uint8_t* blocker = evaluator.deferRecord;
    if (blocker != nullptr) {
      RecalcListNode*& head = waiters[blocker];
      node->next = head;
      head = node;
    }
  }

  // Evaluates the formula of a node; on success retries the formulas that waited for it.
  void Evaluate(RecalcListNode* node, std::uint8_t* record) {
    const std::uint8_t* key = record;
    evaluator.deferRecord = nullptr;
    ++recalcStats.evaluations;
    std::uint8_t* result = ExecuteFormulaCode(node->column, node->row, record);
    if (result == nullptr) {
      if (budget > 0) {
        --budget;
        ++recalcStats.deferrals;
        PutAside(node);
        return;
      }
      MarkPassError(record, FE_MEMORY, parity);
      changed = 1;
      AppendComputed(node);
      return;
    }
    if ((result[0] & FORMULA_UNCHANGED) == 0) {
      result[0] = static_cast<std::uint8_t>(result[0] | FORMULA_CHANGED | FORMULA_UNCHANGED);
      changed = 1;
    }
    SetParity(result, parity);
    SetRecentCell(node->column, node->row, result - 1);
    AppendComputed(node);
    if (waiters.empty()) return;
    auto found = waiters.find(key);
    if (found == waiters.end()) return;
    for (RecalcListNode* w = found->second; w != nullptr; w = w->next) retry.push_back(w);
    waiters.erase(found);
  }

  // Visits a node of the sweep, then every formula that became computable through it.
  void Visit(RecalcListNode* node) {
    Attempt(node);
    while (!retry.empty()) {
      RecalcListNode* w = retry.back();
      retry.pop_back();
      Attempt(w);
    }
  }

  void Attempt(RecalcListNode* node) {
    std::uint8_t* record = GetFormulaRecordOf(node->column, node->row);
    if (record == nullptr || IsCurrent(record, parity)) {
      if (node->state == NODE_WAITING) {
        node->state = NODE_DROPPED;  // freed when the aside chain is gathered
      } else {
        FreeHeapBlock(table->recalcListHeap, node);
      }
      return;
    }
    Evaluate(node, record);
  }
};

}  // namespace

void SetRecalcLinkHooks(const RecalcLinkHooks& hooks) { linkHooks = hooks; }

void AddToRecalcList(std::uint8_t* record, std::int16_t column, std::int16_t row) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || table->recalcListHeap == 0) return;
  if ((record[0] & (FORMULA_VOLATILE | FORMULA_HAS_REFS)) == 0) {
    ComputeFormulaFlags(record);
    if ((record[0] & (FORMULA_VOLATILE | FORMULA_HAS_REFS)) == 0) return;
  }
  SetParity(record, static_cast<std::uint8_t>(table->recalcParity & FORMULA_PARITY));
  auto* node = static_cast<RecalcListNode*>(AllocHeapBlock(table->recalcListHeap, sizeof(RecalcListNode)));
  if (node == nullptr) return;
  node->next = static_cast<RecalcListNode*>(table->recalcList);
  node->aside = nullptr;
  node->column = column;
  node->row = row;
  node->state = NODE_LISTED;
  table->recalcList = node;
}

void RemoveFromRecalcList(const std::uint8_t* record, std::int16_t column, std::int16_t row) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || (record[0] & (FORMULA_VOLATILE | FORMULA_HAS_REFS)) == 0) return;
  auto** link = reinterpret_cast<RecalcListNode**>(&table->recalcList);
  while (*link != nullptr) {
    RecalcListNode* node = *link;
    if (node->column == column && node->row == row) {
      *link = node->next;
      FreeHeapBlock(table->recalcListHeap, node);
      return;
    }
    link = &node->next;
  }
}

int RegisterFormula(std::uint8_t* record, int storing, std::int16_t column, std::int16_t row) {
  if ((record[0] & FORMULA_RESTORING) != 0) {
    if (storing != 0) record[0] = static_cast<std::uint8_t>(record[0] & ~FORMULA_RESTORING);
    return 1;
  }
  for (std::uint8_t* p = record + FORMULA_CODE_START; *p != 0; p += GetTokenLength(p)) {
    if (ReadOpcode(p) != OP_EXTERNAL) continue;
    const LinkIndex index = ReadLinkIndex(p + EXTERNAL_LINK_OFFSET);
    if (storing != 0) {
      if (linkHooks.readingFile != nullptr && linkHooks.readingFile()) {
        if (linkHooks.readSavedLink != nullptr) linkHooks.readSavedLink(p);
      } else if (linkHooks.addReference != nullptr) {
        linkHooks.addReference(index);
      }
    } else if (linkHooks.releaseReference != nullptr && linkHooks.releaseReference(index) == 0) {
      return 0;
    }
  }
  if (storing != 0) {
    AddToRecalcList(record, column, row);
  } else {
    RemoveFromRecalcList(record, column, row);
  }
  return 1;
}

int StoreFormulaEntry(std::int16_t column, std::int16_t row, const std::uint8_t* record) {
  if (SetCellValue(column, row, VALUE_FORMULA, record) == 0) {
    DiscardFormulaLinks(record);
    return 0;
  }
  EvaluateFormulaCell(column, row);
  return 1;
}

int RecalcTable() {
  GetEvalScratchHeap();
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return 0;
  if (table->tagManager != nullptr) TMONSPREADSHEETCHANGE(static_cast<TagManager*>(table->tagManager), 0);
  recalcStats = RecalcStats{};
  if (table->autoRecalc == 0 || table->recalcList == nullptr) return 0;
  ShowStatusText(IDS_STATUS_RECALC);
  ReadClockSerials(&evaluator.todaySerial, &evaluator.nowSerial);

  table->recalcParity = static_cast<WORD>((table->recalcParity ^ 1) & 1);
  ClearRecentCell();
  Pass pass;
  pass.table = table;
  pass.parity = static_cast<std::uint8_t>(table->recalcParity);
  auto* sweep = static_cast<RecalcListNode*>(table->recalcList);
  RecalcListNode* circle = nullptr;
  while (sweep != nullptr) {
    ++recalcStats.sweeps;
    pass.asideHead = pass.asideTail = nullptr;
    pass.computedInSweep = false;
    for (RecalcListNode* node = sweep; node != nullptr;) {
      RecalcListNode* following = node->next;
      node->state = NODE_LISTED;
      pass.Visit(node);
      node = following;
    }
    pass.waiters.clear();
    // Gather the formulas still waiting, in the order they were put aside.
    RecalcListNode* remaining = nullptr;
    RecalcListNode** tail = &remaining;
    for (RecalcListNode* node = pass.asideHead; node != nullptr;) {
      RecalcListNode* following = node->aside;
      if (node->state == NODE_WAITING) {
        node->state = NODE_LISTED;
        *tail = node;
        tail = &node->next;
      } else if (node->state == NODE_DROPPED) {
        FreeHeapBlock(table->recalcListHeap, node);
      }
      node = following;
    }
    *tail = nullptr;
    if (remaining != nullptr && !pass.computedInSweep) {
      circle = remaining;
      break;
    }
    sweep = remaining;
  }
  for (RecalcListNode* node = circle; node != nullptr; node = node->next) {
    std::uint8_t* record = GetFormulaRecordOf(node->column, node->row);
    if (record != nullptr) MarkPassError(record, FE_CIRCULAR, pass.parity);
    pass.changed = 1;
  }
  // The list: the computed cells in computation order, then the circular ones.
  if (pass.computedTail != nullptr) {
    pass.computedTail->next = circle;
    table->recalcList = pass.computedHead;
  } else {
    table->recalcList = circle;
  }
  for (auto* node = static_cast<RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) {
    node->state = NODE_LISTED;
  }
  ClearRecentCell();
  ShowStatusText(IDS_STATUS_READY);
  return pass.changed;
}

int CountRecalcList() {
  const TableRecord* table = tables.currentTable;
  int count = 0;
  if (table == nullptr) return 0;
  for (auto* node = static_cast<const RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) ++count;
  return count;
}

const char* CheckRecalcList() {
  const TableRecord* table = tables.currentTable;
  if (table == nullptr) return nullptr;
  long count = 0;
  for (auto* node = static_cast<const RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) {
    if (IsHeapBlock(table->recalcListHeap, node) == 0) return "node outside recalcListHeap";
    if (node->column < 1 || node->column > MAX_COLUMNS || node->row < 1 || node->row > MAX_ROWS) return "node outside the table";
    if (node->state != NODE_LISTED) return "node left in a pass state";
    if (++count > 16384L * 256L) return "list does not end";
  }
  return nullptr;
}
