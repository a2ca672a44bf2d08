// The cell store of the current table: records, values, formats of cells and walks.
#include "core/cells.h"
#include "core/describe.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/formularecord.h"
#include "core/services.h"
#include "core/subheap.h"
#include "core/table.h"
#include "platform/kernel/catch.h"
#include "platform/kernel/memory.h"

// Keeps the current table's cells in two parallel structures: sorted key lists (rows, columns and
// one list of cells per row) that give walks their order, and a paged array of cell pointers that
// answers lookups by position. Writers find or create the cell, put its value into a separate
// block headed by a kind byte, and leave its format to ChangeFormat. Creation, deletion and moves
// must update list and array together, which CheckCellStore verifies. CreateCellStore comes first
// and DestroyCellStore last; cellStore holds the cursors and result buffers that successive calls
// share and overwrite.
CellStoreState cellStore;

// Puts the shared cursors and result buffers back to their initial state and frees nothing: the
// records of a table stay as they are. Pointers handed out earlier into numberResult or
// displayTextBuffer then read the reset contents.
void ResetCellStoreState() { cellStore = CellStoreState{}; }

namespace {

constexpr WORD CELL_HEAP_ID = 1;
constexpr WORD TABLE_HEAP_ID = 0;
constexpr BYTE NO_FORMULA_RESULT = 7;  // GetFormulaErrorCode of a cell without value
constexpr std::int16_t DISPLAY_NUMBER_WIDTH = 12;  // the width numbers are rendered for

// Some helpers take a table while others (MakeRecord, LookUpCell, FreeCellBlocks) call this
// themselves, so a table passed to the former has to be the current one.
TableRecord* Table() { return tables.currentTable; }

// rowIndex is the last block CreateCellStore makes before the format pool, and DestroyCellStore
// nulls it, so a non-null rowIndex means the heaps, break tables and directories before it were
// had too.
bool HasStore(const TableRecord* table) { return table != nullptr && table->rowIndex != nullptr; }

bool IsRowKey(std::int16_t key) { return key >= 0 && key < MAX_ROWS; }
bool IsColumnKey(std::int16_t key) { return key >= 0 && key < MAX_COLUMNS; }

// The three casts hold only while `link` is the first member of its record: the lists store the
// address of the link and get the record back without any offset.
RowRecord* AsRow(KeyListNode* node) { return reinterpret_cast<RowRecord*>(node); }
ColumnRecord* AsColumn(KeyListNode* node) { return reinterpret_cast<ColumnRecord*>(node); }
CellRecord* AsCell(KeyListNode* node) { return reinterpret_cast<CellRecord*>(node); }

// ---- The direct index ------------------------------------------------------------------------
//
// The layout is in core/cells.h. Pages are made on first use and stay until the store goes; a
// row's slots come with its first cell and go with its cell list; they grow in powers of two up
// to MAX_COLUMNS. Every block lies in cellIndexHeap and goes with it.
using RowSlots = CellIndexRow;
constexpr WORD ROW_SLOTS_MIN = CELL_INDEX_ROW_MIN;
// With whole pages only, rowKey / CELL_INDEX_PAGE_ROWS and the remainder address every row key
// without a shorter last page that would need its own bound.
static_assert(MAX_ROWS % CELL_INDEX_PAGE_ROWS == 0);
// A row grown to MAX_COLUMNS must still fit one heap request. This also keeps the byte count that
// ReserveRowSlots computes within a WORD.
static_assert(sizeof(RowSlots) + MAX_COLUMNS * sizeof(CellRecord*) <= MAX_HEAP_REQUEST);

// The cell pointers follow the header in the same block, so one allocation, one reallocation and
// one free handle both. A pointer got here is stale once ReserveRowSlots has grown the row,
// because the block may move.
CellRecord** SlotsOf(RowSlots* slots) { return reinterpret_cast<CellRecord**>(slots + 1); }
CellRecord* const* SlotsOf(const RowSlots* slots) { return reinterpret_cast<CellRecord* const*>(slots + 1); }

// The entry of a row key without making anything; null when its page is missing.
RowSlots** FindRowEntry(const TableRecord* table, int rowKey) {
  auto* const* pages = static_cast<RowSlots** const*>(table->cellIndex);
  if (pages == nullptr) return nullptr;
  // The quotient picks the page and the remainder the entry in it. With pages of 64 rows, for
  // instance, row key 130 would be entry 2 of page 2. The caller must have checked the key, since
  // no bound is tested here.
  RowSlots** page = pages[rowKey / CELL_INDEX_PAGE_ROWS];
  return page != nullptr ? page + rowKey % CELL_INDEX_PAGE_ROWS : nullptr;
}

RowSlots* RowSlotsOf(const TableRecord* table, int rowKey) {
  RowSlots** entry = FindRowEntry(table, rowKey);
  return entry != nullptr ? *entry : nullptr;
}

CellRecord* IndexedCell(const TableRecord* table, int rowKey, int columnKey) {
  return IndexedCellAt(table->cellIndex, columnKey, rowKey);
}

// The entry of a row key, its page (and the page table) made when missing; null when a block
// cannot be had.
RowSlots** MakeRowEntry(TableRecord* table, int rowKey) {
  // The page table and the pages are read for null entries before anything is stored in them, so
  // this relies on AllocHeapBlock returning zero-filled memory. A page table made before a page
  // fails simply stays for the next attempt.
  if (table->cellIndex == nullptr) {
    table->cellIndex = AllocHeapBlock(table->cellIndexHeap, CELL_INDEX_PAGES * sizeof(RowSlots**));
    if (table->cellIndex == nullptr) return nullptr;
  }
  RowSlots**& page = static_cast<RowSlots***>(table->cellIndex)[rowKey / CELL_INDEX_PAGE_ROWS];
  if (page == nullptr) {
    page = static_cast<RowSlots**>(AllocHeapBlock(table->cellIndexHeap, CELL_INDEX_PAGE_ROWS * sizeof(RowSlots*)));
    if (page == nullptr) return nullptr;
  }
  return page + rowKey % CELL_INDEX_PAGE_ROWS;
}

// The row's slots with room for column key `columnKey`, made (*made set) or grown as needed; null
// when a block cannot be had (the index is then as it was).
RowSlots* ReserveRowSlots(TableRecord* table, int rowKey, int columnKey, bool* made) {
  RowSlots** entry = MakeRowEntry(table, rowKey);
  if (entry == nullptr) return nullptr;
  RowSlots* slots = *entry;
  // A capacity of 16 covers column keys 0 to 15; key 16 goes on to the growth below and ends at
  // 32. The loop stops because callers pass keys below MAX_COLUMNS.
  if (slots != nullptr && columnKey < slots->capacity) return slots;
  WORD capacity = ROW_SLOTS_MIN;
  while (capacity <= columnKey) capacity = static_cast<WORD>(capacity * 2);
  const auto bytes = static_cast<WORD>(sizeof(RowSlots) + capacity * sizeof(CellRecord*));
  // Read before the reallocation, because `slots` is overwritten by its result and the fill below
  // needs to know where the old pointers end.
  const WORD oldCapacity = slots != nullptr ? slots->capacity : 0;
  slots = static_cast<RowSlots*>(slots == nullptr ? AllocHeapBlock(table->cellIndexHeap, bytes)
                                                  : ReallocHeapBlock(table->cellIndexHeap, slots, bytes));
  if (slots == nullptr) return nullptr;
  // *entry is still null here only when the row had no slots, since the new block is stored at the
  // very end. That late store is also what leaves the old block in place after a failed
  // reallocation. CreateCell uses the flag to tell slots it must take back from slots that were
  // merely grown.
  if (*entry == nullptr && made != nullptr) *made = true;
  // The slots added are empty (a moved block brings the old block's slack along).
  std::fill(SlotsOf(slots) + oldCapacity, SlotsOf(slots) + capacity, nullptr);
  slots->capacity = capacity;
  *entry = slots;
  return slots;
}

// Frees the row's slots but keeps its page, so ShiftCellIndexRows can count on pages that were
// reserved earlier. The cells themselves are not touched.
void DropRowSlots(TableRecord* table, int rowKey) {
  RowSlots** entry = FindRowEntry(table, rowKey);
  if (entry == nullptr || *entry == nullptr) return;
  FreeHeapBlock(table->cellIndexHeap, *entry);
  *entry = nullptr;
}

// A key at or beyond the capacity has no slot, which already reads as no cell, so there is nothing
// to clear.
void ClearSlot(TableRecord* table, int rowKey, int columnKey) {
  RowSlots* slots = RowSlotsOf(table, rowKey);
  if (slots != nullptr && columnKey < slots->capacity) SlotsOf(slots)[columnKey] = nullptr;
}

// The block size a heap gives a request of n bytes.
WORD HeapBlockSizeFor(WORD n) {
  // Adds the 4 bytes a block needs beyond the request and rounds up to the granule; if the granule
  // were 8, a request of 5 bytes would give (5 + 4 + 7) / 8 * 8 = 16. SetCellValue compares this
  // with the real block size to decide whether it can write in place.
  return static_cast<WORD>((n + 4 + HEAP_BLOCK_GRANULE - 1) / HEAP_BLOCK_GRANULE * HEAP_BLOCK_GRANULE);
}

// The lowest bit of sizeAndUse is not part of the size, so it is masked off before the comparison
// with HeapBlockSizeFor.
WORD HeapBlockSizeOf(void* p) { return static_cast<WORD>(GetHeapBlock(p)->sizeAndUse & ~1u); }

// Turns a 1-based column or row into the 0-based key of the lists and the index. Column 1 becomes
// key 0, and 0 becomes -1, which IsRowKey and IsColumnKey then refuse.
std::int16_t Key(std::int16_t oneBased) { return static_cast<std::int16_t>(oneBased - 1); }

// lastUsedColumn only grows here, so deleting cells leaves it as an upper bound and not as the
// exact last column. firstUsedColumn starts at 0 and keys are not negative, so it stays at the 0
// that CheckCellStore demands.
void WidenUsedColumns(TableRecord* table, std::int16_t columnKey) {
  if (columnKey > table->lastUsedColumn) table->lastUsedColumn = columnKey;
  if (columnKey < table->firstUsedColumn) table->firstUsedColumn = columnKey;
}

// The data length of a value of `kind` (without the kind byte); 0 for a kind that stores nothing
// and for a value too large for one block.
WORD ValueLength(BYTE kind, const void* data) {
  switch (kind) {
    case VALUE_TEXT: {
      // The terminating NUL is counted, so an empty string has length 1 and stays distinct from
      // the 0 that means refusal: "abc" gives 4, and its block takes 5 bytes with the kind byte.
      // The size is tested before the cast to WORD, so a very long string is refused and not cut
      // to a small length.
      const std::size_t n = std::strlen(static_cast<const char*>(data)) + 1;
      return n + 1 <= MAX_HEAP_REQUEST ? static_cast<WORD>(n) : 0;
    }
    case VALUE_NUMBER:
      return sizeof(double);
    case VALUE_FORMULA: {
      // The readers find the result tag just before valueOffset: a record whose offset cannot
      // hold the code's end byte and the tag is refused.
      const BYTE valueOffset = static_cast<const BYTE*>(data)[1];
      if (valueOffset < EMPTY_FORMULA_VALUE_OFFSET || valueOffset > MAX_FORMULA_CODE + 2) return 0;
      const int n = FormulaBlockLength(static_cast<const BYTE*>(data));
      // The strict comparison leaves one byte for the kind, so n + 1 still fits the largest heap
      // request.
      return n > 0 && n < MAX_HEAP_REQUEST ? static_cast<WORD>(n) : 0;
    }
    default:
      return 0;
  }
}

// Frees a value block (a formula's after it left the recalculation list).
void FreeValueBlock(TableRecord* table, BYTE* value) {
  if (value != nullptr) FreeHeapBlock(table->valueHeap, value);
}

// A new record of `key` in a directory (which does not hold the key), set up by `init`; null when
// it cannot be allocated.
template <class Record, class Init>
Record* MakeRecord(SortedKeyList* directory, std::int16_t key, Init init) {
  auto* record = static_cast<Record*>(AllocHeapBlock(Table()->recordHeap, sizeof(Record)));
  if (record == nullptr) return nullptr;
  init(record);
  InsertKey(directory, key, &record->link);
  return record;
}

RowRecord* MakeRow(TableRecord* table, std::int16_t rowKey) {
  return MakeRecord<RowRecord>(table->rowIndex, rowKey, [table](RowRecord* row) {
    row->height = table->defaultRowHeight;
    row->displayHeight = table->defaultRowDisplayHeight;
  });
}

ColumnRecord* MakeColumn(TableRecord* table, std::int16_t columnKey) {
  return MakeRecord<ColumnRecord>(table->columnIndex, columnKey, [table, columnKey](ColumnRecord* column) {
    column->width = table->defaultColumnWidth;
    column->displayWidth = table->defaultColumnDisplayWidth;
    // A column record counts as use of the column even without cells; CheckCellStore expects no
    // column record beyond lastUsedColumn.
    WidenUsedColumns(table, columnKey);
  });
}

// The cell of (row record, column key) in the row's list, or null.
CellRecord* LookUpCell(RowRecord* row, std::int16_t columnKey) {
  if (row == nullptr || row->cells == nullptr || !IsColumnKey(columnKey)) return nullptr;
  return IndexedCell(Table(), RowKeyOf(row), columnKey);
}

// Links a new cell into a row whose index slots have room for it: the record, the row's cell list
// and the row when missing. Every allocation comes before the first link, so a failure (a null
// result, or a Throw of the heap) leaves the store as it was; blocks made before a Throw stay
// unlinked in their heaps.
CellRecord* LinkNewCell(TableRecord* table, RowRecord* row, std::int16_t rowKey, std::int16_t columnKey, WORD cellHeap,
                        RowSlots* slots) {
  auto* cell = static_cast<CellRecord*>(AllocHeapBlock(cellHeap, sizeof(CellRecord)));
  if (cell == nullptr) return nullptr;
  SortedKeyList* newList = nullptr;
  // A row can exist without a cell list, when it only carries a height or a format, so the list is
  // made for a missing row and for such a row alike.
  if (row == nullptr || row->cells == nullptr) {
    newList = CreateKeyList(table->cellIndexHeap, CELL_BUCKETS, CELL_BUCKET_WIDTH);
    if (newList == nullptr) {
      FreeHeapBlock(cellHeap, cell);
      return nullptr;
    }
  }
  if (row == nullptr) {
    row = MakeRow(table, rowKey);
    if (row == nullptr) {
      FreeKeyList(newList);
      FreeHeapBlock(cellHeap, cell);
      return nullptr;
    }
  }
  if (newList != nullptr) row->cells = newList;
  // The row's format wins over the column's: with row format 5 and column format 9 the new cell
  // starts with 5, and with row format 0 it starts with 9. The cell thus looks as its position did
  // while it was empty. It takes a reference of its own, which FreeCellBlocks releases.
  CellFormatId formatId = row->formatId;
  if (formatId == 0) {
    const ColumnRecord* column = AsColumn(FindKey(table->columnIndex, columnKey));
    if (column != nullptr) formatId = column->formatId;
  }
  cell->formatId = formatId != 0 ? AddRefFormat(formatId) : 0;
  // From here on nothing is allocated. List, slot and used columns are updated together, since
  // lookups read the slot, walks read the list and DeleteRowCells trims its range to
  // lastUsedColumn.
  InsertKey(row->cells, columnKey, &cell->link);
  SlotsOf(slots)[columnKey] = cell;
  WidenUsedColumns(table, columnKey);
  return cell;
}

// Makes the cell (row key, column key), which does not exist, with everything it needs; a
// failure leaves the store as it was (slots made here for a row without cells go again).
CellRecord* CreateCell(TableRecord* table, RowRecord* row, std::int16_t rowKey, std::int16_t columnKey) {
  const WORD cellHeap = GetCellHeap(columnKey, rowKey, false);
  if (cellHeap == 0) return nullptr;
  // The index's slot first.
  bool madeSlots = false;
  RowSlots* slots = ReserveRowSlots(table, rowKey, columnKey, &madeSlots);
  if (slots == nullptr) return nullptr;
  // The row had slots already, so there is nothing to take back on failure: slots that were only
  // grown keep their cells and merely have room to spare.
  if (!madeSlots) return LinkNewCell(table, row, rowKey, columnKey, cellHeap, slots);
  CellRecord* cell;
  {
    // Slots made for a row that ends up without cells would break the rule that only rows with
    // cells have them. The guard covers a Throw of the heap, and the test after the block covers a
    // null result.
    OnThrow tidy([&] { DropRowSlots(table, rowKey); });
    cell = LinkNewCell(table, row, rowKey, columnKey, cellHeap, slots);
  }
  if (cell == nullptr) DropRowSlots(table, rowKey);
  return cell;
}

// Writes kind and data into a block of n + 1 bytes.
void WriteValue(BYTE* block, BYTE kind, const void* data, WORD n) {
  block[0] = kind;
  std::memcpy(block + 1, data, n);
}

// Copies the bytes because the number starts one byte into its block and need not be aligned for a
// double. The result lives in the shared numberResult, so the next call that stores a number there
// overwrites it.
const double* ReadDouble(const BYTE* bytes) {
  std::memcpy(&cellStore.numberResult, bytes, sizeof(double));
  return &cellStore.numberResult;
}


// Cuts the text to fit and terminates it whenever size is not 0: "abcdefg" with size 5 copies
// min(7, 4) = 4 characters and leaves "abcd". With size 0 the buffer is not touched.
void CopyText(const char* text, char* buffer, WORD size) {
  if (size == 0) return;
  const std::size_t n = std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// The formula record of a cell's value, or null when the cell holds no formula.
const BYTE* FormulaOf(std::int16_t column, std::int16_t row) {
  const BYTE* value = GetValueBlock(column, row);
  return value != nullptr && value[0] == VALUE_FORMULA ? value + 1 : nullptr;
}

// The column record with a format, or null.
const ColumnRecord* FormattedColumn(std::int16_t columnKey) {
  TableRecord* table = Table();
  const ColumnRecord* column = AsColumn(FindKey(table->columnIndex, columnKey));
  return column != nullptr && column->formatId != 0 ? column : nullptr;
}

}  // namespace

// ---- Store life -------------------------------------------------------------------------------

int CreateCellStore() {
  TableRecord* table = Table();
  if (table == nullptr) return 0;
  // Every handle goes into the record at once, so that DestroyCellStore finds whatever a failure
  // (or a Throw of the heap) left behind.
  const WORD owner = table->tableWindow;
  bool made = (table->recordHeap = CreateSubHeap(TABLE_HEAP_ID, owner)) != 0 &&
              (table->formatHeap = CreateSubHeap(TABLE_HEAP_ID, owner)) != 0 &&
              (table->recalcListHeap = CreateSubHeap(TABLE_HEAP_ID, owner)) != 0 &&
              (table->valueHeap = CreateSubHeap(CELL_HEAP_ID, owner)) != 0 &&
              (table->cellIndexHeap = CreateSubHeap(CELL_HEAP_ID, owner)) != 0;
  made = made &&
         (table->cellHeaps = static_cast<WORD*>(AllocHeapBlock(table->recordHeap, BAND_HEAP_COUNT * sizeof(WORD)))) !=
             nullptr &&
         (table->manualColumnBreaks = static_cast<BYTE*>(AllocHeapBlock(table->recordHeap, COLUMN_BREAK_BYTES))) !=
             nullptr &&
         (table->autoColumnBreaks = static_cast<BYTE*>(AllocHeapBlock(table->recordHeap, COLUMN_BREAK_BYTES))) !=
             nullptr &&
         (table->manualRowBreaks = static_cast<BYTE*>(AllocHeapBlock(table->recordHeap, ROW_BREAK_BYTES))) != nullptr &&
         (table->autoRowBreaks = static_cast<BYTE*>(AllocHeapBlock(table->recordHeap, ROW_BREAK_BYTES))) != nullptr &&
         (table->columnIndex = CreateKeyList(table->recordHeap, COLUMN_BUCKETS, COLUMN_BUCKET_WIDTH)) != nullptr &&
         (table->rowIndex = CreateKeyList(table->recordHeap, ROW_BUCKETS, ROW_BUCKET_WIDTH)) != nullptr;
  table->firstUsedColumn = 0;
  table->lastUsedColumn = 0;
  table->cellIndex = nullptr;  // made with the first cell
  // The format pool comes last because its run lists live in formatHeap, which must exist by then.
  if (made && CreateFormatPool() != 0) return 1;
  DestroyCellStore();
  return 0;
}

void DestroyCellStore() {
  TableRecord* table = Table();
  if (table == nullptr) return;
  if (table->cellHeaps != nullptr) {
    // The band heaps go first because the array of their handles lies in recordHeap, which is
    // destroyed below. Bands that had no cell yet still hold 0.
    for (int band = 0; band < BAND_HEAP_COUNT; ++band) DestroySubHeap(table->cellHeaps[band]);
  }
  for (WORD* heap : {&table->valueHeap, &table->cellIndexHeap, &table->formatHeap, &table->recordHeap,
                     &table->recalcListHeap}) {
    DestroySubHeap(*heap);
    *heap = 0;
  }
  // These pointers led into heaps that are gone, so they are all nulled; a null rowIndex is also
  // what makes HasStore turn later calls away.
  table->recalcList = nullptr;
  table->cellIndex = nullptr;
  table->cellHeaps = nullptr;
  table->rowIndex = nullptr;
  table->columnIndex = nullptr;
  table->manualColumnBreaks = table->autoColumnBreaks = nullptr;
  table->manualRowBreaks = table->autoRowBreaks = nullptr;
  table->runListHead = table->runListTail = nullptr;
  table->firstUsedColumn = table->lastUsedColumn = 0;
  // The cell cursor may still point at a row record that was freed with recordHeap.
  cellStore.cellWalk = CellWalk{};
  if (table->formatPoolEntries != 0) DestroyFormatPool();
}

// Cell records lie in one heap per band of ROWS_PER_BAND rows, made with the first cell of the
// band, while values share one heap for the whole table. The band follows from the row key, so a
// cell that changes bands has to be moved to the other heap, or freeing it would address the wrong
// one. Returns 0 for a bad key or when no heap can be had.
WORD GetCellHeap(std::int16_t columnKey, std::int16_t rowKey, bool valueHeap) {
  (void)columnKey;
  TableRecord* table = Table();
  if (valueHeap) return table->valueHeap;
  if (!IsRowKey(rowKey) || table->cellHeaps == nullptr) return 0;
  WORD& heap = table->cellHeaps[rowKey / ROWS_PER_BAND];
  if (heap == 0) heap = CreateSubHeap(CELL_HEAP_ID, table->tableWindow);
  return heap;
}

// ---- Records ----------------------------------------------------------------------------------

RowRecord* FindRow(std::int16_t rowKey, bool create) {
  // Takes a 0-based key, unlike FindCell. A key out of range gives null even with `create`, as
  // does a failed allocation, so callers that create must test the result too.
  TableRecord* table = Table();
  if (!HasStore(table) || !IsRowKey(rowKey)) return nullptr;
  RowRecord* row = AsRow(FindKey(table->rowIndex, rowKey));
  return row != nullptr || !create ? row : MakeRow(table, rowKey);
}

ColumnRecord* FindColumn(std::int16_t columnKey, bool create) {
  TableRecord* table = Table();
  if (!HasStore(table) || !IsColumnKey(columnKey)) return nullptr;
  ColumnRecord* column = AsColumn(FindKey(table->columnIndex, columnKey));
  return column != nullptr || !create ? column : MakeColumn(table, columnKey);
}

// Takes 1-based numbers, column first, whereas CreateCell and the index helpers take 0-based keys,
// row first. A cell created here starts with its row's or column's format and no value.
CellRecord* FindCell(std::int16_t column, std::int16_t row, bool create) {
  TableRecord* table = Table();
  const std::int16_t rowKey = Key(row);
  const std::int16_t columnKey = Key(column);
  if (!HasStore(table) || !IsRowKey(rowKey) || !IsColumnKey(columnKey)) return nullptr;
  CellRecord* cell = IndexedCell(table, rowKey, columnKey);
  if (cell != nullptr || !create) return cell;
  return CreateCell(table, AsRow(FindKey(table->rowIndex, rowKey)), rowKey, columnKey);
}

CellRecord* FindRowCell(RowRecord* row, std::int16_t columnKey) { return LookUpCell(row, columnKey); }

// The pointer leads into the live value block, at its kind byte. It holds until the cell's value
// is next set, since SetCellValue may reuse, move or free that block.
BYTE* GetValueBlock(std::int16_t column, std::int16_t row) {
  const CellRecord* cell = FindCell(column, row, false);
  return cell != nullptr ? cell->value : nullptr;
}

BYTE GetValueKind(std::int16_t column, std::int16_t row) {
  const BYTE* value = GetValueBlock(column, row);
  return value != nullptr ? value[0] : VALUE_EMPTY;
}

BYTE* GetValueData(std::int16_t column, std::int16_t row) {
  BYTE* value = GetValueBlock(column, row);
  return value != nullptr ? value + 1 : nullptr;
}

BYTE* GetCellData(std::int16_t column, std::int16_t row) { return GetValueData(column, row); }

namespace {

// A position without a format of its own takes its row's format, else its column's: the id, 0
// when neither has one.
CellFormatId LineFormatId(const RowRecord* row, std::int16_t columnKey) {
  if (row != nullptr && row->formatId != 0) return row->formatId;
  const ColumnRecord* column = FormattedColumn(columnKey);
  return column != nullptr ? column->formatId : 0;
}

// The view of a stored cell: its value, flags and effective own format.
void ViewOfCell(const CellRecord* cell, CellView* view) {
  view->value = cell->value;
  view->flags = cell->flags;
  GetEffectiveFormat(cell->formatId, &view->format);
}

void EmptyView(CellView* view) {
  view->value = nullptr;
  view->flags = 0;
}

}  // namespace

// A stored cell answers with its own format. An empty position starts from the default format and
// lets the row or else the column fill in the groups it defines. The return value tells the two
// apart: 1 for a stored cell, 0 for an empty position.
int GetCellView(std::int16_t column, std::int16_t row, CellView* view) {
  const CellRecord* cell = FindCell(column, row, false);
  if (cell != nullptr) {
    ViewOfCell(cell, view);
    return 1;
  }
  EmptyView(view);
  GetEffectiveFormat(0, &view->format);
  const CellFormatId line = LineFormatId(FindRow(Key(row), false), Key(column));
  if (line != 0) InheritFormat(&view->format, GetFormatRecord(line));
  return 0;
}

int GetRowCellView(RowRecord* row, std::int16_t columnKey, CellView* view) {
  const CellRecord* cell = LookUpCell(row, columnKey);
  if (cell != nullptr && cell->formatId != 0) {
    ViewOfCell(cell, view);
    return 1;
  }
  EmptyView(view);
  GetEffectiveFormat(LineFormatId(row, columnKey), &view->format);
  return cell != nullptr ? 1 : 0;
}

// Looks at the cell, then its row, then its column, and stops at the first id that is not 0. The
// id is only lent: no reference is added, so a caller that stores it must take one with
// AddRefFormat.
CellFormatId GetCellFormatIdInherited(std::int16_t column, std::int16_t row) {
  const CellRecord* cell = FindCell(column, row, false);
  if (cell != nullptr && cell->formatId != 0) return cell->formatId;
  return LineFormatId(FindRow(Key(row), false), Key(column));
}

std::int16_t GetLastUsedRow() {
  const TableRecord* table = Table();
  // lowKey above highKey marks an empty key list. The result counts row records and not just
  // cells, so a row that only has a height or a format can be the last one. A highest key of 9
  // gives row 10; a table without rows gives 1.
  if (!HasStore(table) || table->rowIndex->lowKey > table->rowIndex->highKey) return 1;
  return static_cast<std::int16_t>(table->rowIndex->highKey + 1);
}

// ---- Values -----------------------------------------------------------------------------------

int SetCellValue(std::int16_t column, std::int16_t row, BYTE kind, const void* data) {
  TableRecord* table = Table();
  if (kind > VALUE_FORMULA || !HasStore(table)) return 0;
  const std::int16_t rowKey = Key(row);
  const std::int16_t columnKey = Key(column);
  // Emptying a position outside the table succeeds, as there is nothing to remove; storing a value
  // there fails.
  if (!IsRowKey(rowKey) || !IsColumnKey(columnKey)) return kind == VALUE_EMPTY ? 1 : 0;
  RowRecord* rowRecord = AsRow(FindKey(table->rowIndex, rowKey));
  CellRecord* cell = LookUpCell(rowRecord, columnKey);

  if (kind == VALUE_EMPTY) {
    // registerFormula with 0 as its second argument withdraws the formula, and a result of 0 means
    // it could not. The record has to be intact for that call, so the block is freed only
    // afterwards.
    if (cell == nullptr || cell->value == nullptr) return 1;
    // A formula whose links cannot be released stays, and so does its value.
    if (cell->value[0] == VALUE_FORMULA && coreServices.registerFormula(cell->value + 1, 0, column, row) == 0) return 0;
    FreeValueBlock(table, cell->value);
    cell->value = nullptr;
    return 1;
  }

  const WORD n = ValueLength(kind, data);
  if (n == 0) return 0;
  const WORD size = static_cast<WORD>(n + 1);
  BYTE* block;
  if (cell == nullptr || cell->value == nullptr) {
    // The block comes first: a failure before the cell exists changes nothing.
    block = static_cast<BYTE*>(AllocHeapBlock(table->valueHeap, size));
    if (block == nullptr) return 0;
    if (cell == nullptr) {
      cell = CreateCell(table, rowRecord, rowKey, columnKey);
      if (cell == nullptr) {
        FreeHeapBlock(table->valueHeap, block);
        return 0;
      }
    }
  } else if (cell->value[0] == VALUE_FORMULA) {
    // A formula keeps its whole record until the new block is had, so that it can still be taken
    // off the recalculation list; only then is the old block freed.
    block = static_cast<BYTE*>(AllocHeapBlock(table->valueHeap, size));
    if (block == nullptr) return 0;
    // When the withdrawal fails the new block is given back and the old formula stays registered
    // with its value. After it succeeds nothing below can fail, so the cell is not left with a
    // withdrawn formula.
    if (coreServices.registerFormula(cell->value + 1, 0, column, row) == 0) {
      FreeHeapBlock(table->valueHeap, block);
      return 0;
    }
    FreeValueBlock(table, cell->value);
  } else if (HeapBlockSizeOf(cell->value) == HeapBlockSizeFor(size)) {
    block = cell->value;  // the block already has exactly this size
  } else {
    // The old block may move, and cell->value is set below from the result. On failure the cell
    // still points at the old block with its old contents.
    block = static_cast<BYTE*>(ReallocHeapBlock(table->valueHeap, cell->value, size));
    if (block == nullptr) return 0;
  }
  WriteValue(block, kind, data, n);
  cell->value = block;
  // Comes after the block has been filled and hung on the cell, because the recalculation side is
  // given the address of the record inside that block.
  if (kind == VALUE_FORMULA) coreServices.registerFormula(block + 1, 1, column, row);
  return 1;
}

// Copies the value without its kind byte and adds a zero after it, so the buffer needs one byte
// more than the data; its size is not checked. The text "abc" gives length 3 with the zero in
// buffer[3], while ValueLength counts 4 for it. A missing or empty cell gives VALUE_EMPTY, length
// 0 and a zero in buffer[0].
BYTE CopyValueData(const CellRecord* cell, BYTE* buffer, WORD* length) {
  const BYTE* value = cell != nullptr ? cell->value : nullptr;
  WORD n = 0;
  BYTE kind = VALUE_EMPTY;
  if (value != nullptr) {
    kind = value[0];
    switch (kind) {
      case VALUE_TEXT: n = static_cast<WORD>(std::strlen(reinterpret_cast<const char*>(value + 1))); break;
      case VALUE_NUMBER: n = sizeof(double); break;
      case VALUE_FORMULA: n = static_cast<WORD>(FormulaBlockLength(value + 1)); break;
      default: break;
    }
    std::memcpy(buffer, value + 1, n);
  }
  buffer[n] = 0;
  if (length != nullptr) *length = n;
  return kind;
}

// Sorts a block into text, number or error in one place, so that callers need not know how a
// formula record is laid out. The text of a text value and the formula pointer lead into the block
// itself, so the view must not outlive the value.
CellValueView DecodeValueBlock(const BYTE* block) {
  CellValueView view;
  if (block == nullptr) return view;
  switch (block[0]) {
    case VALUE_TEXT:
      view.stored = VALUE_TEXT;
      view.result = RESULT_TEXT;
      view.text = reinterpret_cast<const char*>(block + 1);
      break;
    case VALUE_NUMBER:
      view.stored = VALUE_NUMBER;
      view.result = RESULT_NUMBER;
      view.number = ReadLEDouble(block + 1);
      break;
    case VALUE_FORMULA: {
      const BYTE* record = block + 1;
      view.stored = VALUE_FORMULA;
      view.formula = record;
      view.error = FormulaResultError(record);
      // The error is tested before the text flag because an error result can carry that flag as
      // well; it is then reported through errorIsText and not taken for cached text.
      if (view.error != FE_NONE) {
        view.result = RESULT_ERROR;
        view.errorIsText = FormulaResultIsText(record);
        view.text = coreServices.formulaErrorText(view.error);
      } else if (FormulaResultIsText(record)) {
        view.result = RESULT_TEXT;
        view.text = FormulaCachedText(record);
      } else {
        view.result = RESULT_NUMBER;
        view.number = FormulaCachedNumber(record);
      }
      break;
    }
    default:
      break;
  }
  return view;
}

CellValueView GetCellValueView(std::int16_t column, std::int16_t row) {
  return DecodeValueBlock(GetValueBlock(column, row));
}

// The code tells the caller how to read *result: 0 a number, 1 text, 2 an error, 3 an error whose
// result is flagged as text, 4 no formula, in which case *result is left alone.
int GetFormulaResult(const BYTE* valueBlock, const void** result) {
  if (valueBlock == nullptr || valueBlock[0] != VALUE_FORMULA) return 4;
  const CellValueView view = DecodeValueBlock(valueBlock);
  switch (view.result) {
    case RESULT_ERROR:
      *result = view.text;
      return view.errorIsText ? 3 : 2;
    case RESULT_TEXT:
      *result = view.text;
      return 1;
    // Points at the stored number inside the record and not at a copy, so the bytes need not be
    // aligned for a double.
    default:
      *result = view.formula + FormulaValueOffset(view.formula);
      return 0;
  }
}

// Returns 0 with the address of the shared numberResult for a number, whether typed in or
// computed, and 1 with a text otherwise. A formula error counts as text here and delivers its
// error text.
int GetCellResult(std::int16_t column, std::int16_t row, const void** result) {
  const CellValueView view = GetCellValueView(column, row);
  if (view.result == RESULT_NUMBER) {
    cellStore.numberResult = view.number;
    *result = &cellStore.numberResult;
    return 0;
  }
  *result = view.text;
  return 1;
}

// The kind is not looked at: the data is read as a NUL-terminated string, so this is for cells
// known to hold VALUE_TEXT. GetFormulaText does the same for formula results.
void GetCellText(std::int16_t column, std::int16_t row, char* buffer, WORD size) {
  const BYTE* data = GetValueData(column, row);
  CopyText(data != nullptr ? reinterpret_cast<const char*>(data) : "", buffer, size);
}

// Reads the first 8 data bytes as a double without checking the kind, so it is meant for
// VALUE_NUMBER cells; GetFormulaNumber serves formulas. An empty cell gives 0.0. Both use
// numberResult, so a value must be copied before the next call.
const double* GetCellNumber(std::int16_t column, std::int16_t row) {
  const BYTE* data = GetValueData(column, row);
  if (data == nullptr) {
    cellStore.numberResult = 0.0;
    return &cellStore.numberResult;
  }
  return ReadDouble(data);
}

const double* GetFormulaNumber(std::int16_t column, std::int16_t row) {
  const BYTE* record = FormulaOf(column, row);
  if (record == nullptr) {
    cellStore.numberResult = 0.0;
    return &cellStore.numberResult;
  }
  cellStore.numberResult = FormulaCachedNumber(record);
  return &cellStore.numberResult;
}

void GetFormulaText(std::int16_t column, std::int16_t row, char* buffer, WORD size) {
  if (size > 0) buffer[0] = '\0';
  const BYTE* record = FormulaOf(column, row);
  if (record == nullptr || !FormulaResultIsText(record)) return;
  CopyText(FormulaCachedText(record), buffer, size);
}

// Separates three cases: a cell without value gives NO_FORMULA_RESULT, plain text or a plain
// number gives 0, and a formula gives the error code kept in its record.
BYTE GetFormulaErrorCode(std::int16_t column, std::int16_t row) {
  const BYTE* value = GetValueBlock(column, row);
  if (value == nullptr) return NO_FORMULA_RESULT;
  if (value[0] != VALUE_FORMULA) return 0;
  return FormulaResultError(value + 1);
}

BYTE FormulaHasTextResult(std::int16_t column, std::int16_t row) {
  const BYTE* record = FormulaOf(column, row);
  return record != nullptr ? FormulaBlockHasTextResult(record) : 0;
}

BYTE FormulaBlockHasTextResult(const BYTE* formulaRecord) {
  return static_cast<BYTE>(FormulaResultTag(formulaRecord) & FORMULA_RESULT_TEXT);
}

// Only numbers are rendered into `buffer`. Text and error texts are returned where they lie, so
// callers must use the returned pointer and not assume that the buffer was filled. `size` must be
// at least 1, because size - 1 is handed on as a WORD and 0 would wrap to 65535.
const char* FormatCellDisplayText(CellView* view, char* buffer, WORD size, BYTE* isText, bool wantRuns) {
  *isText = 1;
  const CellValueView value = DecodeValueBlock(view->value);
  if (value.result != RESULT_NUMBER) return value.text;
  *isText = 0;
  WORD length = static_cast<WORD>(size - 1);
  FontRun* runs = view->format.runList;
  coreServices.formatNumber(value.number, view->format.numberFormat, buffer, &length, wantRuns ? &runs : nullptr,
                            DISPLAY_NUMBER_WIDTH);
  // The number format may put its own font runs in place of the view's list. The mask bit is set
  // along with it so that the view counts as defining its runs. This changes only the caller's
  // view; the cell's format record stays as it is.
  if (wantRuns && runs != nullptr) {
    view->format.runList = runs;
    view->format.definedMask = static_cast<BYTE>(view->format.definedMask | FMASK_RUNS | FMASK_BUILTIN);
  }
  return buffer;
}

// Renders into the one shared buffer, so the text of a number lasts only until the next call. To
// hold two cells' texts at once, use FormatCellDisplayText with separate buffers.
const char* GetCellDisplayText(CellView* view, BYTE* isText, bool wantRuns) {
  return FormatCellDisplayText(view, cellStore.displayTextBuffer, DISPLAY_TEXT_SIZE, isText, wantRuns);
}

// ---- Formats of a cell ------------------------------------------------------------------------

namespace {

// The description that SetCellFont applies: the whole font of `attributes`, or (whole false) only
// its bold, italic, underline and strike-out, every other field left to keep.
void DescribeFontForCell(const TextAttributes* attributes, bool whole, FontDescription* font) {
  // Gives every field a defined start before DescribeFont fills in the font, except the word at
  // offset 10, which InitFontDescription leaves alone and the caller has zeroed.
  InitFontDescription(font);
  DescribeFont(attributes, font);
  if (whole) return;
  font->faceIndex = 255;
  font->pointSize = 255;
  font->colour = MIXED_COLOUR;
  font->scriptOffset = 0x7FFF;
  font->charSpacing = 0x7FFF;
  font->scriptSize = 0x7FFF;
  InitFillDescription(&font->fill);
}

}  // namespace

// All single-cell format setters end here. The cell is created first, so it already carries its
// row's or column's format and the change is applied on top of that. ChangeFormat takes over the
// cell's reference of the old id and leaves one of the new id.
int SetCellAttribute(std::int16_t column, std::int16_t row, WORD attribute, LPARAM value, std::int16_t first,
                     std::int16_t last) {
  if (column < 1 || row < 1) return 0;
  CellRecord* cell = FindCell(column, row, true);
  if (cell == nullptr) return 0;
  WORD kind;
  // Declared outside the switch because `value` may point at it until ChangeFormat has returned.
  FontDescription font{};
  switch (attribute) {
    case CELL_ATTR_FONT:
      // For this attribute `first` arrives as the flag "whole font" and not as a character
      // position. It is read here and then replaced by 0, so that the change covers characters 0
      // to 254.
      DescribeFontForCell(reinterpret_cast<const TextAttributes*>(value), first != 0, &font);
      value = reinterpret_cast<LPARAM>(&font);
      kind = FC_FONT_RUNS;
      first = 0;
      last = 255;
      break;
    case CELL_ATTR_NUMBER_FORMAT: kind = FC_NUMBER_FORMAT; break;
    case CELL_ATTR_ALIGNMENT: kind = FC_ALIGNMENT; break;
    case CELL_ATTR_BORDERS: kind = FC_BORDERS; break;
    case CELL_ATTR_FONT_ALL: kind = FC_FONT_RUNS; first = 0; last = 255; break;
    case CELL_ATTR_FONT_RUNS: kind = FC_FONT_RUNS; break;
    case CELL_ATTR_FORMAT_ID: kind = FC_SET_ID; break;
    default: return 0;
  }
  // The cache is keyed by the old id alone. Without the reset, a cell whose id equals the last
  // changed one would get the result of that earlier change, even if this one is of another kind.
  ResetFormatChangeCache();
  return ChangeFormat(&cell->formatId, kind, value, first, last);
}

int SetCellFont(std::int16_t column, std::int16_t row, const TextAttributes* attributes, int whole) {
  if (attributes == nullptr) return 0;
  return SetCellAttribute(column, row, CELL_ATTR_FONT, reinterpret_cast<LPARAM>(attributes), whole != 0 ? 1 : 0, 0);
}

int SetCellNumberFormat(std::int16_t column, std::int16_t row, BYTE formatId) {
  return SetCellAttribute(column, row, CELL_ATTR_NUMBER_FORMAT, formatId, 0, 0);
}

int SetCellAlignment(std::int16_t column, std::int16_t row, BYTE alignment) {
  return SetCellAttribute(column, row, CELL_ATTR_ALIGNMENT, alignment, 0, 0);
}

int SetCellBorders(std::int16_t column, std::int16_t row, const BorderBlock* borders) {
  return SetCellAttribute(column, row, CELL_ATTR_BORDERS, reinterpret_cast<LPARAM>(borders), 0, 0);
}

int SetCellFormatId(std::int16_t column, std::int16_t row, CellFormatId id) {
  // The cast to WORD keeps a negative id from being sign-extended: -1 travels as 0x0000FFFF, and
  // FC_SET_ID reads the low word back as the id.
  return SetCellAttribute(column, row, CELL_ATTR_FORMAT_ID, static_cast<WORD>(id), 0, 0);
}

BYTE GetCellNumberFormat(std::int16_t column, std::int16_t row) {
  CellView view;
  GetCellView(column, row, &view);
  return view.format.numberFormat;
}

BYTE GetCellAlignment(std::int16_t column, std::int16_t row) {
  CellView view;
  GetCellView(column, row, &view);
  return view.format.alignment;
}

void GetCellBorders(std::int16_t column, std::int16_t row, BorderBlock* borders) {
  CellView view;
  GetCellView(column, row, &view);
  std::memcpy(borders, &view.format.borders, sizeof(BorderBlock));
}

void SetCellSpill(std::int16_t column, std::int16_t row, BYTE state) {
  // Clearing the state does not create a cell, since a missing cell has no flags to clear.
  CellRecord* cell = FindCell(column, row, state != 0);
  if (cell == nullptr) return;
  cell->flags = static_cast<BYTE>((cell->flags & ~CELL_SPILL_MASK) | (state & CELL_SPILL_MASK));
}

// Makes a stored cell wherever the row crosses a column that has a format. The new cells take the
// row's format of that moment, else the column's, so calling this before the row's format changes
// preserves what those positions show. It stops at the first cell that cannot be made; those
// already made stay.
void MaterializeRowIntersections(RowRecord* rowRecord, std::int16_t row, std::int16_t first, std::int16_t last) {
  TableRecord* table = Table();
  if (!HasStore(table)) return;
  for (KeyListNode* node = FindKeyInRange(table->columnIndex, Key(first), Key(last));
       node != nullptr && node->key <= Key(last); node = node->next) {
    if (AsColumn(node)->formatId == 0) continue;
    // The row record is made only once a formatted column turns up, so a row that crosses none
    // does not gain an empty record.
    if (rowRecord == nullptr) {
      rowRecord = FindRow(Key(row), true);
      if (rowRecord == nullptr) return;
    }
    if (LookUpCell(rowRecord, node->key) != nullptr) continue;
    if (CreateCell(table, rowRecord, Key(row), node->key) == nullptr) return;
  }
}

// The counterpart for a column: it visits the rows that have a format and gives the crossing a
// cell with that format. Rows without one are skipped, because there the column's format applies
// anyway. Only existing rows are visited, so the row directory does not change during the walk.
void MaterializeColumnIntersections(std::int16_t column, std::int16_t first, std::int16_t last) {
  TableRecord* table = Table();
  if (!HasStore(table) || !IsColumnKey(Key(column))) return;
  for (KeyListNode* node = FindKeyInRange(table->rowIndex, Key(first), Key(last));
       node != nullptr && node->key <= Key(last); node = node->next) {
    RowRecord* rowRecord = AsRow(node);
    if (rowRecord->formatId == 0 || LookUpCell(rowRecord, Key(column)) != nullptr) continue;
    if (CreateCell(table, rowRecord, node->key, Key(column)) == nullptr) return;
  }
}

// State 2 keeps the byte, 1 sets the bit and anything else clears it. With bit 0x04, state 1 turns
// 0x03 into 0x07, state 0 turns 0x07 into 0x03, and state 2 leaves either alone.
BYTE MergeTriState(std::int16_t state, BYTE bit, BYTE byte) {
  if (state == 2) return byte;
  return state == 1 ? static_cast<BYTE>(byte | bit) : static_cast<BYTE>(byte & ~bit);
}

// ---- Freeing ----------------------------------------------------------------------------------

namespace {

// Takes a formula cell's formula off the recalculation list and drops its links; true for any
// other cell. False when a link could not be released (the formula is then still registered).
bool UnregisterCellFormula(std::int16_t rowKey, CellRecord* cell) {
  if (cell->value == nullptr || cell->value[0] != VALUE_FORMULA) return true;
  return coreServices.registerFormula(cell->value + 1, 0, static_cast<std::int16_t>(ColumnKeyOf(cell) + 1),
                                      static_cast<std::int16_t>(rowKey + 1)) != 0;
}

// The cell's format reference, value block and record, its formula already unregistered.
void FreeCellBlocks(std::int16_t rowKey, CellRecord* cell) {
  TableRecord* table = Table();
  if (cell->formatId != 0) ReleaseFormat(cell->formatId);
  FreeValueBlock(table, cell->value);
  // The band heap is worked out from rowKey, so this must be the row whose band holds the record.
  // The record goes last because its format id, value and column key are read first.
  FreeHeapBlock(GetCellHeap(ColumnKeyOf(cell), rowKey, false), cell);
}

}  // namespace

// Frees the cell's blocks but neither unlinks it from the row's list nor clears its slot; the
// caller has to do both. Returns 0, with nothing freed, when a formula could not be withdrawn.
int FreeCell(std::int16_t rowKey, CellRecord* cell) {
  if (!UnregisterCellFormula(rowKey, cell)) return 0;
  FreeCellBlocks(rowKey, cell);
  return 1;
}

void FreeRowCells(RowRecord* row) {
  if (row->cells == nullptr) return;
  KeyListNode* node = FindKeyInRange(row->cells, 0, MAX_COLUMNS - 1);
  while (node != nullptr) {
    // The list link is part of the cell record, so the successor must be read before the cell is
    // freed.
    KeyListNode* next = node->next;
    FreeCell(RowKeyOf(row), AsCell(node));
    node = next;
  }
  FreeKeyList(row->cells);
  row->cells = nullptr;
  DropRowSlots(Table(), RowKeyOf(row));
}

// Removes the cells with keys firstKey to lastKey and returns 1 while the row record still exists.
// A result of 0 means that the record itself was freed, and the caller must not use `row` again.
int DeleteRowCells(RowRecord* row, std::int16_t firstKey, std::int16_t lastKey) {
  TableRecord* table = Table();
  lastKey = std::min(lastKey, table->lastUsedColumn);
  if (row->cells != nullptr) {
    KeyListNode* node = FindKeyInRange(row->cells, firstKey, lastKey);
    while (node != nullptr && node->key <= lastKey) {
      KeyListNode* next = node->next;
      // A formula that cannot be unregistered keeps its cell.
      if (UnregisterCellFormula(RowKeyOf(row), AsCell(node))) {
        // The slot is cleared and the node taken out of the list before the blocks are freed, so
        // neither structure is left pointing at released memory.
        ClearSlot(table, RowKeyOf(row), node->key);
        FreeCellBlocks(RowKeyOf(row), AsCell(RemoveKey(row->cells, node->key)));
      }
      node = next;
    }
    // A row without cells has neither list nor slots, so both go with the last cell. Cells kept
    // because of their formulas keep both alive.
    if (row->cells->lowKey > row->cells->highKey) {
      FreeKeyList(row->cells);
      row->cells = nullptr;
      DropRowSlots(table, RowKeyOf(row));
    }
  }
  // The record stays as long as it says something: a height other than the default or a format.
  // Otherwise it is removed from the directory first and then freed.
  if (row->cells == nullptr && row->height == table->defaultRowHeight && row->formatId == 0) {
    RemoveKey(table->rowIndex, RowKeyOf(row));
    FreeHeapBlock(table->recordHeap, row);
    return 0;
  }
  return 1;
}

// ---- Keeping the direct index in step --------------------------------------------------------

void ReindexRowCells(RowRecord* row) {
  RowSlots* slots = RowSlotsOf(Table(), RowKeyOf(row));
  if (slots == nullptr) return;
  std::fill_n(SlotsOf(slots), slots->capacity, nullptr);
  if (row->cells == nullptr) return;
  for (KeyListNode* node = FindKeyInRange(row->cells, 0, MAX_COLUMNS - 1); node != nullptr; node = node->next) {
    if (node->key < slots->capacity) SlotsOf(slots)[node->key] = AsCell(node);
  }
}

void MoveRowCellsToHeap(RowRecord* row, WORD fromHeap, WORD toHeap) {
  if (row->cells == nullptr) return;
  // A move that fails (or Throws) part of the way leaves some cells where they were.
  OnThrow reindex([row] { ReindexRowCells(row); });
  // Moving the records to another heap changes their addresses, so every slot of the row is out of
  // date afterwards. The guard above does the same rebuild when the move is cut short by a Throw.
  MoveKeyRange(row->cells, fromHeap, toHeap, 0, MAX_COLUMNS - 1);
  ReindexRowCells(row);
}

// Makes the index pages that rows will need after a shift by `delta`, so that all allocation
// happens before anything moves. Call it with the same arguments ahead of ShiftCellIndexRows. On 0
// nothing has been shifted, and pages already made simply stay empty.
int ReserveCellIndexShift(std::int16_t startKey, std::int16_t delta) {
  TableRecord* table = Table();
  if (!HasStore(table) || table->cellIndex == nullptr) return 1;
  for (int key = std::max<int>(startKey, 0); key < MAX_ROWS; ++key) {
    const int target = key + delta;
    if (RowSlotsOf(table, key) != nullptr && target >= 0 && target < MAX_ROWS && MakeRowEntry(table, target) == nullptr) {
      return 0;
    }
  }
  return 1;
}

// Moves only the pointers to the rows' slots from each key to key + delta, without copying the
// slots. The row directory has to receive the same shift, since lookups combine its row keys with
// this index.
void ShiftCellIndexRows(std::int16_t startKey, std::int16_t delta) {
  TableRecord* table = Table();
  if (!HasStore(table) || table->cellIndex == nullptr || delta == 0) return;
  const int start = std::max<int>(startKey, 0);
  // Rows pushed beyond the last row lose their slots (the row operation dropped their cells).
  const auto take = [table](int key) {
    RowSlots** entry = FindRowEntry(table, key);
    RowSlots* slots = entry != nullptr ? *entry : nullptr;
    if (entry != nullptr) *entry = nullptr;
    return slots;
  };
  const auto put = [table](int key, RowSlots* slots) {
    if (slots == nullptr) return;
    if (key < 0 || key >= MAX_ROWS) {
      FreeHeapBlock(table->cellIndexHeap, slots);
      return;
    }
    RowSlots** entry = FindRowEntry(table, key);  // reserved by ReserveCellIndexShift
    // A row moved up by a negative delta can land on a row before `start` that still has slots.
    // With start 5 and delta -2, row key 5 replaces key 3, whose slots would otherwise be lost.
    if (*entry != nullptr) FreeHeapBlock(table->cellIndexHeap, *entry);
    *entry = slots;
  };
  // The order keeps a row from landing on one that has not moved yet. With delta 1, key 6 must go
  // to 7 before key 5 goes to 6, so positive shifts run from the bottom; negative ones run from
  // the top for the same reason.
  if (delta > 0) {
    for (int key = MAX_ROWS - 1; key >= start; --key) put(key + delta, take(key));
  } else {
    for (int key = start; key < MAX_ROWS; ++key) put(key + delta, take(key));
  }
}

// Grows the slots of rows with cells so that keys can rise by `delta` without a later allocation.
// A highest key of 10 and a delta of 3 need room for key 13; results beyond the last column are
// clipped to it. Keys that fall or stay need no room. If it fails, rows grown so far just keep the
// extra room.
int ReserveCellIndexColumns(std::int16_t delta) {
  TableRecord* table = Table();
  if (!HasStore(table) || delta <= 0) return 1;
  for (KeyListNode* node = FindKeyInRange(table->rowIndex, 0, MAX_ROWS - 1); node != nullptr; node = node->next) {
    const RowRecord* row = AsRow(node);
    if (row->cells == nullptr || row->cells->lowKey > row->cells->highKey) continue;
    const int highest = std::min<int>(row->cells->highKey + delta, MAX_COLUMNS - 1);
    if (ReserveRowSlots(table, node->key, highest, nullptr) == nullptr) return 0;
  }
  return 1;
}

// ---- Walks ------------------------------------------------------------------------------------

namespace {

// The first node of `list` with a key in first .. last (1-based), remembering the last key of the
// walk in *walkLastKey.
KeyListNode* FirstInWalk(SortedKeyList* list, std::int16_t first, std::int16_t last, std::int16_t* walkLastKey) {
  *walkLastKey = Key(last);
  return list != nullptr ? FindKeyInRange(list, Key(first), Key(last)) : nullptr;
}

// The node after `node` while its key stays within the walk.
KeyListNode* NextInWalk(const KeyListNode* node, std::int16_t walkLastKey) {
  // The successor is read from the node itself, so a caller that frees a record during a walk must
  // ask for the next one first.
  KeyListNode* next = node->next;
  return next != nullptr && next->key <= walkLastKey ? next : nullptr;
}

}  // namespace

// The end of the walk is kept in walk->lastKey, which cell and column walks use as well. A walk
// over rows with a walk over cells inside it therefore needs two CellWalk objects.
RowRecord* FirstRowInRange(CellWalk* walk, std::int16_t firstRow, std::int16_t lastRow) {
  TableRecord* table = Table();
  return AsRow(FirstInWalk(HasStore(table) ? table->rowIndex : nullptr, firstRow, lastRow, &walk->lastKey));
}

RowRecord* NextRowInRange(CellWalk* walk, RowRecord* row) { return AsRow(NextInWalk(&row->link, walk->lastKey)); }

ColumnRecord* FirstColumnInRange(CellWalk* walk, std::int16_t firstColumn, std::int16_t lastColumn) {
  TableRecord* table = Table();
  return AsColumn(FirstInWalk(HasStore(table) ? table->columnIndex : nullptr, firstColumn, lastColumn, &walk->lastKey));
}

ColumnRecord* NextColumnInRange(CellWalk* walk, ColumnRecord* column) {
  return AsColumn(NextInWalk(&column->link, walk->lastKey));
}

CellRecord* FirstCellInRow(CellWalk* walk, std::int16_t firstColumn, std::int16_t lastColumn, RowRecord* row) {
  // The row is remembered so that NextCellInRange can go on from it when this row's cells run out.
  walk->row = row;
  walk->firstKey = Key(firstColumn);
  SortedKeyList* cells = row != nullptr ? row->cells : nullptr;
  return AsCell(FirstInWalk(cells, firstColumn, lastColumn, &walk->lastKey));
}

CellRecord* NextCellInRow(CellWalk* walk, CellRecord* cell) { return AsCell(NextInWalk(&cell->link, walk->lastKey)); }

namespace {

// The first cell of the walk's column range in `row` or a later row within the range walk.
CellRecord* FirstCellFromRow(CellWalk* walk, KeyListNode* row) {
  // Skips rows without a cell in the column range. The keys are turned back into 1-based numbers
  // because FirstCellInRow subtracts 1 again, which leaves firstKey and lastKey unchanged from row
  // to row.
  for (; row != nullptr && row->key <= walk->lastRowKey; row = row->next) {
    CellRecord* cell = FirstCellInRow(walk, static_cast<std::int16_t>(walk->firstKey + 1),
                                      static_cast<std::int16_t>(walk->lastKey + 1), AsRow(row));
    if (cell != nullptr) {
      walk->currentRow = static_cast<std::int16_t>(row->key + 1);
      return cell;
    }
  }
  // 0 marks the end of the walk, so CurrentIterationRow gives no valid row after the last cell.
  walk->currentRow = 0;
  return nullptr;
}

}  // namespace

// Visits stored cells row by row and from left to right within a row; empty positions are skipped.
// For the range 2, 2, 3, 3 the keys are columns 1 to 2 and rows 1 to 2, so the cells of row 2 come
// before those of row 3.
CellRecord* FirstCellInRange(CellWalk* walk, const CellRange* range) {
  TableRecord* table = Table();
  walk->lastRowKey = Key(range->bottom);
  walk->firstKey = Key(range->left);
  walk->lastKey = Key(range->right);
  walk->currentRow = 0;
  if (!HasStore(table)) return nullptr;
  return FirstCellFromRow(walk, FindKeyInRange(table->rowIndex, Key(range->top), Key(range->bottom)));
}

CellRecord* NextCellInRange(CellWalk* walk, CellRecord* cell) {
  CellRecord* next = NextCellInRow(walk, cell);
  if (next != nullptr) return next;
  RowRecord* row = walk->row;
  return row != nullptr ? FirstCellFromRow(walk, row->link.next) : nullptr;
}

// The walks of the store's own cursors, one of each kind at a time.
RowRecord* FirstRowInRange(std::int16_t firstRow, std::int16_t lastRow) {
  return FirstRowInRange(&cellStore.rowWalk, firstRow, lastRow);
}
RowRecord* NextRowInRange(RowRecord* row) { return NextRowInRange(&cellStore.rowWalk, row); }
ColumnRecord* FirstColumnInRange(std::int16_t firstColumn, std::int16_t lastColumn) {
  return FirstColumnInRange(&cellStore.columnWalk, firstColumn, lastColumn);
}
ColumnRecord* NextColumnInRange(ColumnRecord* column) { return NextColumnInRange(&cellStore.columnWalk, column); }
// Shares cellWalk with the range walk below, so using one inside the other loses the outer
// position. Nested walks should pass CellWalk objects of their own.
CellRecord* FirstCellInRow(std::int16_t firstColumn, std::int16_t lastColumn, RowRecord* row) {
  return FirstCellInRow(&cellStore.cellWalk, firstColumn, lastColumn, row);
}
CellRecord* NextCellInRow(CellRecord* cell) { return NextCellInRow(&cellStore.cellWalk, cell); }
CellRecord* FirstCellInRange(const CellRange* range) { return FirstCellInRange(&cellStore.cellWalk, range); }
CellRecord* NextCellInRange(CellRecord* cell) { return NextCellInRange(&cellStore.cellWalk, cell); }
// Tells the 1-based row of the cell last returned by the range walk on the store's own cursor.
// FirstCellInRow does not set it, and walks with their own CellWalk keep it in their currentRow.
std::int16_t CurrentIterationRow() { return cellStore.cellWalk.currentRow; }

// ---- Checks -----------------------------------------------------------------------------------

namespace {

// A format id that a cell, row or column may hold: 0, or a live entry of the table's pool.
bool IsHeldFormat(const TableRecord* table, CellFormatId id) {
  if (id == 0) return true;
  if (id < 0 || id > table->formatPoolCount || table->formatPoolEntries == 0) return false;
  const auto* pool = static_cast<const BYTE*>(GlobalLock(table->formatPoolEntries));
  std::int32_t count = 0;
  if (pool != nullptr) {
    // The pool entries are packed, so a count need not be aligned and is copied out bytewise. Id 1
    // is entry 0, hence id - 1.
    std::memcpy(&count, pool + static_cast<std::size_t>(id - 1) * sizeof(CellFormatPoolEntry) +
                            offsetof(CellFormatPoolEntry, refCount),
                sizeof count);
  }
  GlobalUnlock(table->formatPoolEntries);
  return count > 0;
}

// The row's slots: in cellIndexHeap, room for every cell, and slot k the cell of key k or null.
const char* CheckRowSlots(const TableRecord* table, const RowRecord* row) {
  const RowSlots* slots = RowSlotsOf(table, RowKeyOf(row));
  if (slots == nullptr) return "a row with cells has no index slots";
  if (!IsHeapBlock(table->cellIndexHeap, slots)) return "index slots are not in cellIndexHeap";
  // A power of two shares no bit with its predecessor: 32 & 31 is 0, whereas 48 & 47 is 32 and is
  // reported.
  if (slots->capacity < ROW_SLOTS_MIN || slots->capacity > MAX_COLUMNS || (slots->capacity & (slots->capacity - 1)) != 0) {
    return "index slots of a bad capacity";
  }
  if (row->cells->highKey >= slots->capacity) return "index slots without room for a cell";
  const KeyListNode* node = FindKeyInRange(row->cells, 0, MAX_COLUMNS - 1);
  // Runs through slots and list side by side. The list is sorted, so its next node is either the
  // cell of this key or belongs further on, and then the slot must be null. This finds missing,
  // stale and surplus slots in one pass.
  for (int key = 0; key < slots->capacity; ++key) {
    const CellRecord* expected = nullptr;
    if (node != nullptr && node->key == key) {
      expected = reinterpret_cast<const CellRecord*>(node);
      node = node->next;
    }
    if (SlotsOf(slots)[key] != expected) return "an index slot is not the cell of its column";
  }
  return nullptr;
}

// The page table: its blocks in cellIndexHeap, and slots only for the rows with cells.
const char* CheckIndexPages(const TableRecord* table, int indexedRows) {
  auto* const* pages = static_cast<RowSlots** const*>(table->cellIndex);
  if (pages == nullptr) return indexedRows == 0 ? nullptr : "no index for the cells";
  if (!IsHeapBlock(table->cellIndexHeap, pages)) return "the index is not in cellIndexHeap";
  int entries = 0;
  for (int p = 0; p < CELL_INDEX_PAGES; ++p) {
    if (pages[p] == nullptr) continue;
    if (!IsHeapBlock(table->cellIndexHeap, pages[p])) return "an index page is not in cellIndexHeap";
    entries += static_cast<int>(std::count_if(pages[p], pages[p] + CELL_INDEX_PAGE_ROWS, [](const RowSlots* s) { return s != nullptr; }));
  }
  // CheckRowSlots has already shown that each row with cells has slots, so an equal count proves
  // that no other row has any.
  return entries == indexedRows ? nullptr : "index slots for a row without cells";
}

}  // namespace

// Returns null when all rules hold, else a static text for the first one found broken. The lists
// are checked before they are walked, because the later tests rely on their order and links.
const char* CheckCellStore() {
  TableRecord* table = Table();
  if (!HasStore(table)) return "no cell store";
  if (const char* why = CheckKeyList(table->rowIndex)) return why;
  if (const char* why = CheckKeyList(table->columnIndex)) return why;
  if (table->firstUsedColumn != 0) return "firstUsedColumn is not 0";
  for (const KeyListNode* node = table->columnIndex->lowKey <= table->columnIndex->highKey
                                     ? FindKeyInRange(table->columnIndex, 0, MAX_COLUMNS - 1)
                                     : nullptr;
       node != nullptr; node = node->next) {
    if (node->key > table->lastUsedColumn) return "a column record lies beyond lastUsedColumn";
    if (!IsHeldFormat(table, reinterpret_cast<const ColumnRecord*>(node)->formatId)) {
      return "a column holds a format id that is not in use";
    }
  }
  int indexedRows = 0;
  for (KeyListNode* rowNode = FindKeyInRange(table->rowIndex, 0, MAX_ROWS - 1); rowNode != nullptr;
       rowNode = rowNode->next) {
    const RowRecord* row = AsRow(rowNode);
    if (!IsHeapBlock(table->recordHeap, row)) return "a row record is not in recordHeap";
    if (!IsHeldFormat(table, row->formatId)) return "a row holds a format id that is not in use";
    if (row->cells == nullptr) {
      if (RowSlotsOf(table, rowNode->key) != nullptr) return "a row without cells has index slots";
      continue;
    }
    if (const char* why = CheckKeyList(row->cells)) return why;
    if (!IsHeapBlock(table->cellIndexHeap, row->cells)) return "a cell list is not in cellIndexHeap";
    if (const char* why = CheckRowSlots(table, row)) return why;
    // Counted only for rows that passed CheckRowSlots; CheckIndexPages compares the total with the
    // slots it finds.
    ++indexedRows;
    const WORD band = table->cellHeaps[row->link.key / ROWS_PER_BAND];
    for (const KeyListNode* node = FindKeyInRange(row->cells, 0, MAX_COLUMNS - 1); node != nullptr;
         node = node->next) {
      const CellRecord* cell = reinterpret_cast<const CellRecord*>(node);
      if (band == 0 || !IsHeapBlock(band, cell)) return "a cell record is not in its band heap";
      if (node->key > table->lastUsedColumn) return "a cell lies beyond lastUsedColumn";
      if ((cell->flags & ~CELL_SPILL_MASK) != 0) return "a cell has flags outside CELL_SPILL_MASK";
      if (!IsHeldFormat(table, cell->formatId)) return "a cell holds a format id that is not in use";
      if (cell->value == nullptr) continue;
      if (!IsHeapBlock(table->valueHeap, cell->value)) return "a value block is not in valueHeap";
      const BYTE kind = cell->value[0];
      if (kind < VALUE_TEXT || kind > VALUE_FORMULA) return "a value block has an unknown kind";
      // The text may use the block less 4 bytes of heap overhead and 1 kind byte, so a block of 16
      // leaves 11. If strnlen reaches that limit, no NUL was found and reading the text would run
      // past the block.
      const std::size_t room = HeapBlockSizeOf(cell->value) - 5u;
      if (kind == VALUE_TEXT && strnlen(reinterpret_cast<const char*>(cell->value + 1), room) == room) {
        return "a text value has no NUL inside its block";
      }
    }
  }
  if (const char* why = CheckIndexPages(table, indexedRows)) return why;
  return nullptr;
}
