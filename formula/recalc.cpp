// Recalculation passes and the registration of formulas (formula/recalc.h).
#include "formula/recalc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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
#include "platform/kernel/catch.h"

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

// ---- The cell-to-node index --------------------------------------------------------------------
//
// A direct table of node pointers by (row key, column key), so that a formula leaves the list in
// O(1) and a cell never gets a second node: the index header (CellIndex) holds one page pointer per
// INDEX_PAGE_ROWS rows, a page one RowSlots pointer per row, and a RowSlots the nodes of the
// columns base .. base + capacity - 1 of its row (a window that widens as formulas arrive
// further left or right). Pages and rows are blocks of recalcListHeap made on first use and kept
// until the index goes with the list: a new formula costs a few stores, no probe and no rehash.
// A table's recalcIndex is meaningful only while its recalcList is set: the code here frees the
// index whenever the list becomes empty, and a table whose heaps were remade starts with an
// empty list, whatever recalcIndex still holds.
//
// When the rows' slots cannot all be had again after the reference adjustment renumbered the
// nodes (no memory), the index lets its pages go and becomes unindexed: a cell's node is then
// found by walking the list, which stays correct (only slower) until the list empties.
//
// The index also keeps the nodes: they are carved from slabs (blocks of up to SLAB_MAX_NODES
// nodes, each slab twice the one before), and a node that leaves the list goes on the index's
// chain of free nodes for the next one, so that a node costs no heap call of its own; the slabs
// go back to the heap with the index when the list becomes empty.
// Invariants (CheckRecalcList): every node of the list is the one node its slot holds, and the
// index holds no other (count is the list's length); every node lies in a slab, and the slabs'
// carved nodes are the list's and the free ones.
struct NodeSlab {
  NodeSlab* next;          // the slab made before
  std::uint32_t capacity;  // nodes
  std::uint32_t used;      // nodes carved so far
};
struct RowSlots {
  std::uint16_t base;      // column key of slot 0
  std::uint16_t capacity;  // slots, a power of two; base + capacity <= MAX_COLUMNS
  std::uint32_t unused;    // keeps the slots on an 8-byte boundary
};
constexpr int INDEX_PAGE_ROWS = 256;
constexpr int INDEX_PAGES = MAX_ROWS / INDEX_PAGE_ROWS;
constexpr std::uint16_t ROW_SLOTS_MIN = 4;
struct CellIndex {
  std::uint32_t count;          // nodes indexed
  std::uint32_t unindexed;      // 1: no pages, nodes are found by walking the list
  NodeSlab* slabs;              // the newest slab first
  RecalcListNode* freeNodes;    // chained through their next
  RecalcListNode* tail;         // the list's last node (new formulas are linked after it)
  RowSlots** pages[INDEX_PAGES];
};
constexpr std::uint32_t SLAB_FIRST_NODES = 16;
constexpr std::uint32_t SLAB_MAX_NODES = 1024;
static_assert(sizeof(NodeSlab) + SLAB_MAX_NODES * sizeof(RecalcListNode) <= MAX_HEAP_REQUEST);
static_assert(sizeof(NodeSlab) % alignof(RecalcListNode) == 0);
static_assert(sizeof(RowSlots) + MAX_COLUMNS * sizeof(RecalcListNode*) <= MAX_HEAP_REQUEST);
static_assert(INDEX_PAGE_ROWS * sizeof(RowSlots*) <= MAX_HEAP_REQUEST);
static_assert(sizeof(CellIndex) <= MAX_HEAP_REQUEST && INDEX_PAGES * INDEX_PAGE_ROWS == MAX_ROWS);
RecalcListNode* NodesOf(NodeSlab* slab) { return reinterpret_cast<RecalcListNode*>(slab + 1); }
RecalcListNode** SlotsOf(RowSlots* row) { return reinterpret_cast<RecalcListNode**>(row + 1); }

// The row's slots of a cell, or null (no row, or an unindexed index).
RowSlots* RowOf(const CellIndex* index, std::int16_t row) {
  const auto rowKey = static_cast<unsigned>(row - 1);
  if (rowKey >= static_cast<unsigned>(MAX_ROWS)) return nullptr;
  RowSlots** page = index->pages[rowKey / INDEX_PAGE_ROWS];
  return page != nullptr ? page[rowKey % INDEX_PAGE_ROWS] : nullptr;
}

// The slot of a cell, or null when its row's window does not reach it.
RecalcListNode** SlotOf(const CellIndex* index, std::int16_t column, std::int16_t row) {
  RowSlots* slots = RowOf(index, row);
  if (slots == nullptr) return nullptr;
  const auto at = static_cast<unsigned>(column - 1 - slots->base);
  return at < slots->capacity ? SlotsOf(slots) + at : nullptr;
}

// Frees the pages and rows of the index (not its header or slabs).
void FreeIndexPages(WORD heap, CellIndex* index) {
  for (RowSlots**& page : index->pages) {
    if (page == nullptr) continue;
    for (int r = 0; r < INDEX_PAGE_ROWS; ++r) FreeHeapBlock(heap, page[r]);
    FreeHeapBlock(heap, page);
    page = nullptr;
  }
}

CellIndex* IndexOf(const TableRecord* table) {
  return table->recalcList != nullptr ? static_cast<CellIndex*>(table->recalcIndex) : nullptr;
}

// The node of a cell: through its slot, or by walking the list when the index is unindexed.
RecalcListNode* FindNode(const TableRecord* table, std::int16_t column, std::int16_t row) {
  const CellIndex* index = IndexOf(table);
  if (index == nullptr) return nullptr;
  if (index->unindexed != 0) {
    for (auto* node = static_cast<RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) {
      if (node->column == column && node->row == row) return node;
    }
    return nullptr;
  }
  RecalcListNode** slot = SlotOf(index, column, row);
  return slot != nullptr ? *slot : nullptr;
}

// Makes the slot of (column, row) exist: the row's page, the row's slots, or a wider window.
// False when a block cannot be had (what was made stays, empty). An unindexed index needs none.
bool ReserveSlot(WORD heap, CellIndex* index, std::int16_t column, std::int16_t row) {
  if (index->unindexed != 0) return true;
  const auto rowKey = static_cast<unsigned>(row - 1);
  const auto columnKey = static_cast<unsigned>(column - 1);
  if (rowKey >= static_cast<unsigned>(MAX_ROWS) || columnKey >= static_cast<unsigned>(MAX_COLUMNS)) return false;
  RowSlots**& page = index->pages[rowKey / INDEX_PAGE_ROWS];
  if (page == nullptr) {
    page = static_cast<RowSlots**>(AllocHeapBlock(heap, static_cast<WORD>(INDEX_PAGE_ROWS * sizeof(RowSlots*))));
    if (page == nullptr) return false;
  }
  RowSlots*& slots = page[rowKey % INDEX_PAGE_ROWS];
  unsigned first = columnKey, last = columnKey;
  if (slots != nullptr) {
    if (columnKey - slots->base < slots->capacity) return true;
    first = std::min<unsigned>(first, slots->base);
    last = std::max<unsigned>(last, slots->base + slots->capacity - 1u);
  }
  unsigned capacity = ROW_SLOTS_MIN;
  while (capacity < last - first + 1) capacity *= 2;
  // The window starts on a multiple of its width below the first column, inside the table.
  unsigned base = std::min(first / capacity * capacity, static_cast<unsigned>(MAX_COLUMNS) - capacity);
  while (base + capacity <= last) {  // a window across a multiple: twice as wide
    capacity *= 2;
    base = std::min(first / capacity * capacity, static_cast<unsigned>(MAX_COLUMNS) - capacity);
  }
  auto* grown = static_cast<RowSlots*>(
      AllocHeapBlock(heap, static_cast<WORD>(sizeof(RowSlots) + capacity * sizeof(RecalcListNode*))));
  if (grown == nullptr) return false;
  grown->base = static_cast<std::uint16_t>(base);
  grown->capacity = static_cast<std::uint16_t>(capacity);
  if (slots != nullptr) {
    std::memcpy(SlotsOf(grown) + (slots->base - base), SlotsOf(slots), slots->capacity * sizeof(RecalcListNode*));
    FreeHeapBlock(heap, slots);
  }
  slots = grown;
  return true;
}

// Puts a node into its reserved slot.
void IndexNode(CellIndex* index, RecalcListNode* node) {
  if (index->unindexed == 0) *SlotOf(index, node->column, node->row) = node;
  ++index->count;
}

// Takes a node out of the index.
void UnindexNode(CellIndex* index, const RecalcListNode* node) {
  if (index == nullptr) return;
  if (index->unindexed == 0) {
    RecalcListNode** slot = SlotOf(index, node->column, node->row);
    if (slot == nullptr || *slot != node) return;
    *slot = nullptr;
  }
  --index->count;
}

// Makes room in the table's index for a node of (column, row) (a new index for an empty list).
// False when the blocks cannot be had; the index then holds the nodes it held (a new index goes
// again, also when the heap Throws).
bool ReserveIndexSlot(TableRecord* table, std::int16_t column, std::int16_t row) {
  CellIndex* index = IndexOf(table);
  if (index == nullptr) {
    table->recalcIndex = nullptr;
    index = static_cast<CellIndex*>(AllocHeapBlock(table->recalcListHeap, static_cast<WORD>(sizeof(CellIndex))));
    if (index == nullptr) return false;
    table->recalcIndex = index;  // the list is empty: ForgetIndexIfEmpty frees it on a failure
  }
  return ReserveSlot(table->recalcListHeap, index, column, row);
}

// Frees the index, its pages and its slabs once the list is empty (the index is the one just used).
void ForgetIndexIfEmpty(TableRecord* table) {
  if (table->recalcList != nullptr) return;
  auto* index = static_cast<CellIndex*>(table->recalcIndex);
  if (index != nullptr) {
    for (NodeSlab* slab = index->slabs; slab != nullptr;) {
      NodeSlab* older = slab->next;
      FreeHeapBlock(table->recalcListHeap, slab);
      slab = older;
    }
    FreeIndexPages(table->recalcListHeap, index);
    FreeHeapBlock(table->recalcListHeap, index);
  }
  table->recalcIndex = nullptr;
}

// A node for the list: a free one, or one carved from the newest slab (a new slab when it is
// full). Null when no slab can be had.
RecalcListNode* TakeNode(WORD heap, CellIndex* index) {
  if (RecalcListNode* node = index->freeNodes; node != nullptr) {
    index->freeNodes = node->next;
    return node;
  }
  NodeSlab* slab = index->slabs;
  if (slab == nullptr || slab->used == slab->capacity) {
    const std::uint32_t capacity = slab == nullptr ? SLAB_FIRST_NODES : std::min(2 * slab->capacity, SLAB_MAX_NODES);
    auto* fresh = static_cast<NodeSlab*>(
        AllocHeapBlock(heap, static_cast<WORD>(sizeof(NodeSlab) + capacity * sizeof(RecalcListNode))));
    if (fresh == nullptr) return nullptr;
    fresh->next = slab;
    fresh->capacity = capacity;
    fresh->used = 0;
    index->slabs = slab = fresh;
  }
  return NodesOf(slab) + slab->used++;
}

void GiveBackNode(CellIndex* index, RecalcListNode* node) {
  node->next = index->freeNodes;
  index->freeNodes = node;
}

void UnlinkNode(TableRecord* table, CellIndex* index, RecalcListNode* node) {
  if (node->previous != nullptr) {
    node->previous->next = node->next;
  } else {
    table->recalcList = node->next;
  }
  if (node->next != nullptr) {
    node->next->previous = node->previous;
  } else {
    index->tail = node->previous;
  }
}

// Links the node after the list's last one (the list of an empty table: the index is new).
void LinkAtTail(TableRecord* table, CellIndex* index, RecalcListNode* node) {
  RecalcListNode* last = table->recalcList != nullptr ? index->tail : nullptr;
  node->previous = last;
  node->next = nullptr;
  if (last != nullptr) {
    last->next = node;
  } else {
    table->recalcList = node;
  }
  index->tail = node;
}

// After the list was relinked through `next` alone: every node's previous, and the tail.
void RelinkBackwards(TableRecord* table) {
  RecalcListNode* previous = nullptr;
  for (auto* node = static_cast<RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) {
    node->previous = previous;
    previous = node;
  }
  if (CellIndex* index = IndexOf(table); index != nullptr) index->tail = previous;
}

// Gives back a node that is on no chain any more, with its index slot.
void FreeNode(TableRecord* table, RecalcListNode* node) {
  CellIndex* index = IndexOf(table);
  UnindexNode(index, node);
  GiveBackNode(index, node);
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
  // Put-aside formulas whose blocker was computed, to be tried again now; chained through `next`.
  RecalcListNode* retry = nullptr;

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
    // A formula waits for the cell that stopped it, once a sweep: one retried already and stopped
    // again (a range reader meeting its next stale cell) waits for the next sweep, so that a
    // formula over many stale cells is not evaluated again after each of them.
    // An unindexed list is not walked in a pass: the formula then waits for the next sweep.
    if (node->retried != 0 || evaluator.deferColumn == 0) return;
    if (const CellIndex* index = IndexOf(table); index == nullptr || index->unindexed != 0) return;
    RecalcListNode* blocker = FindNode(table, evaluator.deferColumn, evaluator.deferRow);
    if (blocker == nullptr || blocker == node) return;
    node->next = blocker->waiters;
    blocker->waiters = node;
  }

  // Queues the formulas that waited for `node` for a retry.
  void ReleaseWaiters(RecalcListNode* node) {
    for (RecalcListNode* w = node->waiters; w != nullptr;) {
      RecalcListNode* following = w->next;
      w->next = retry;
      retry = w;
      w = following;
    }
    node->waiters = nullptr;
  }

  // Evaluates the formula of a node; on success retries the formulas that waited for it.
  void Evaluate(RecalcListNode* node, std::uint8_t* record) {
    evaluator.deferColumn = evaluator.deferRow = 0;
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
    ReleaseWaiters(node);
  }

  // Visits a node of the sweep, then every formula that became computable through it.
  void Visit(RecalcListNode* node) {
    Attempt(node);
    while (retry != nullptr) {
      RecalcListNode* w = retry;
      retry = w->next;
      w->retried = 1;
      Attempt(w);
    }
  }

  void Attempt(RecalcListNode* node) {
    std::uint8_t* record = GetFormulaRecordOf(node->column, node->row);
    if (record == nullptr || IsCurrent(record, parity)) {
      ReleaseWaiters(node);
      if (node->state == NODE_WAITING) {
        node->state = NODE_DROPPED;  // freed when the aside chain is gathered
      } else {
        FreeNode(table, node);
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
  // A cell has one node: one left by an earlier formula of the cell moves to the end.
  if (RecalcListNode* node = FindNode(table, column, row); node != nullptr) {
    auto* index = static_cast<CellIndex*>(table->recalcIndex);
    UnlinkNode(table, index, node);
    LinkAtTail(table, index, node);
    return;
  }
  // The index first: it keeps the nodes (made afresh for an empty list, which goes again on a
  // Throw; a list that has nodes keeps whatever empty page or row was made).
  RecalcListNode* node = nullptr;
  const auto reserve = [&] {
    if (ReserveIndexSlot(table, column, row)) node = TakeNode(table->recalcListHeap, static_cast<CellIndex*>(table->recalcIndex));
  };
  if (table->recalcList != nullptr) {
    reserve();
  } else {
    OnThrow tidy([&] { ForgetIndexIfEmpty(table); });
    reserve();
  }
  if (node == nullptr) {
    ForgetIndexIfEmpty(table);
    return;
  }
  auto* index = static_cast<CellIndex*>(table->recalcIndex);
  node->column = column;
  node->row = row;
  node->state = NODE_LISTED;
  node->retried = 0;
  node->aside = nullptr;
  node->waiters = nullptr;
  LinkAtTail(table, index, node);
  IndexNode(index, node);
}

void RemoveFromRecalcList(const std::uint8_t* record, std::int16_t column, std::int16_t row) {
  (void)record;
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return;
  CellIndex* index = IndexOf(table);  // taken before the list may become empty
  RecalcListNode* node = FindNode(table, column, row);
  if (node == nullptr) return;
  UnlinkNode(table, index, node);
  UnindexNode(index, node);
  GiveBackNode(index, node);
  ForgetIndexIfEmpty(table);
}

void ReleaseRecalcNode(void* node) {
  const TableRecord* table = tables.currentTable;
  if (table == nullptr || node == nullptr || table->recalcIndex == nullptr) return;
  GiveBackNode(static_cast<CellIndex*>(table->recalcIndex), static_cast<RecalcListNode*>(node));
}

void RebuildRecalcIndex() {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return;
  ForgetIndexIfEmpty(table);
  CellIndex* index = IndexOf(table);
  if (index == nullptr) return;
  for (RowSlots** page : index->pages) {
    if (page == nullptr) continue;
    for (int r = 0; r < INDEX_PAGE_ROWS; ++r) {
      if (RowSlots* slots = page[r]; slots != nullptr) std::memset(SlotsOf(slots), 0, slots->capacity * sizeof(RecalcListNode*));
    }
  }
  index->count = 0;
  // The renumbered cells may need slots of rows or columns that had none: made here with the
  // heap's failures answered by null rather than a Throw (the failure stays the heap's to
  // report), and an index that cannot have them all goes unindexed.
  CATCHBUF* const point = SetHeapErrorCatch(nullptr);
  for (auto* node = static_cast<RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) {
    if (!ReserveSlot(table->recalcListHeap, index, node->column, node->row)) {
      FreeIndexPages(table->recalcListHeap, index);
      index->unindexed = 1;
    }
    IndexNode(index, node);
  }
  SetHeapErrorCatch(point);
  RelinkBackwards(table);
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
      node->retried = 0;
      pass.Visit(node);
      node = following;
    }
    // Gather the formulas still waiting, in the order they were put aside.
    RecalcListNode* remaining = nullptr;
    RecalcListNode** tail = &remaining;
    for (RecalcListNode* node = pass.asideHead; node != nullptr;) {
      RecalcListNode* following = node->aside;
      if (node->state == NODE_WAITING) {
        node->state = NODE_LISTED;
        node->waiters = nullptr;
        *tail = node;
        tail = &node->next;
      } else if (node->state == NODE_DROPPED) {
        FreeNode(table, node);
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
  // One walk leaves every node listed and links it back to the one before it.
  RecalcListNode* previous = nullptr;
  for (auto* node = static_cast<RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) {
    node->state = NODE_LISTED;
    node->retried = 0;
    node->aside = nullptr;
    node->previous = previous;
    previous = node;
  }
  if (CellIndex* index = IndexOf(table); index != nullptr) index->tail = previous;
  ForgetIndexIfEmpty(table);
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

namespace {
bool InSlab(const TableRecord* table, const RecalcListNode* node) {
  const CellIndex* index = IndexOf(table);
  if (index == nullptr) return false;
  for (NodeSlab* slab = index->slabs; slab != nullptr; slab = slab->next) {
    const RecalcListNode* first = NodesOf(slab);
    if (node >= first && node < first + slab->used) return true;
  }
  return false;
}
}  // namespace

const char* CheckRecalcList() {
  const TableRecord* table = tables.currentTable;
  if (table == nullptr) return nullptr;
  long count = 0;
  const RecalcListNode* previous = nullptr;
  for (auto* node = static_cast<const RecalcListNode*>(table->recalcList); node != nullptr; node = node->next) {
    if (!InSlab(table, node)) return "node outside the slabs";
    if (node->column < 1 || node->column > MAX_COLUMNS || node->row < 1 || node->row > MAX_ROWS) return "node outside the table";
    if (node->state != NODE_LISTED || node->waiters != nullptr) return "node left in a pass state";
    if (node->previous != previous) return "node's previous is not the node before it";
    if (node->next == nullptr && IndexOf(table) != nullptr && IndexOf(table)->tail != node) return "tail is not the last node";
    if (FindNode(table, node->column, node->row) != node) return "node not found through the index";
    if (++count > static_cast<long>(MAX_ROWS) * MAX_COLUMNS) return "list does not end";
    previous = node;
  }
  const CellIndex* index = IndexOf(table);
  if (index != nullptr && index->count != static_cast<std::uint32_t>(count)) return "index holds other nodes";
  if (index != nullptr) {
    long carved = 0, free = 0;
    for (const NodeSlab* slab = index->slabs; slab != nullptr; slab = slab->next) {
      if (IsHeapBlock(table->recalcListHeap, slab) == 0) return "slab outside recalcListHeap";
      carved += slab->used;
    }
    for (const RecalcListNode* node = index->freeNodes; node != nullptr; node = node->next) {
      if (!InSlab(table, node)) return "free node outside the slabs";
      if (++free > carved) return "free chain does not end";
    }
    if (carved != count + free) return "slab nodes neither listed nor free";
  }
  if (index != nullptr && index->unindexed == 0) {
    long slots = 0;
    for (int p = 0; p < INDEX_PAGES; ++p) {
      RowSlots* const* page = index->pages[p];
      if (page == nullptr) continue;
      for (int r = 0; r < INDEX_PAGE_ROWS; ++r) {
        const RowSlots* row = page[r];
        if (row == nullptr) continue;
        if (IsHeapBlock(table->recalcListHeap, row) == 0 || IsHeapBlock(table->recalcListHeap, page) == 0) {
          return "index row outside recalcListHeap";
        }
        if (row->capacity < ROW_SLOTS_MIN || (row->capacity & (row->capacity - 1)) != 0 || row->base + row->capacity > MAX_COLUMNS) {
          return "index row with a bad window";
        }
        for (unsigned k = 0; k < row->capacity; ++k) {
          const RecalcListNode* node = SlotsOf(const_cast<RowSlots*>(row))[k];
          if (node == nullptr) continue;
          ++slots;
          if (node->column != static_cast<long>(row->base + k + 1) || node->row != p * INDEX_PAGE_ROWS + r + 1) {
            return "index slot holds another cell's node";
          }
        }
      }
    }
    if (slots != static_cast<long>(index->count)) return "index holds other nodes";
  }
  return nullptr;
}
