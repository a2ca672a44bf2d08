// The cost of storing cells, compile apart, on the grid of the sheet driver's workload: 16,384
// rows with a number in column A and 10 formulas over the row's cells (B = A*2+1, C = B*3+A, ...).
//   - a number that is its row's first cell (the row record and its cell list are made with it);
//   - a number into a row that has cells already (column B of rows whose A is stored);
//   - a formula cell: value block, cell record and recalculation node, with the formula registered
//     (the records are compiled before the clock runs).
// And the allocator alone, with the block sizes of those stores (a number's value block, a cell
// record, a recalculation node) taken in turn from three heaps: carved at the top of the heaps'
// segments, and taken from free lists that hold blocks of exactly those sizes. ns_per_block is the
// time of one AllocHeapBlock.
// And appends to the row directory's key list while lookups of its first row keep moving the
// list's cache away from its end (as formulas that read a table at the top do): ns_per_append
// is the time of the lookup and the InsertKey.
// Every iteration starts from a new, empty table. ns_per_cell is the time of one store.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "core/cells.h"
#include "core/formularecord.h"
#include "core/keylist.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/compiler.h"
#include "formula/install.h"
#include "formula/recalc.h"

namespace {

constexpr int ROWS = 16384;
constexpr int FORMULA_COLUMNS = 10;

void CountPerCell(benchmark::State& state, int cells) {
  state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * cells,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::string Ref(int column, int row) { return std::string(1, static_cast<char>('A' + column - 1)) + std::to_string(row); }

void StoreNumber(std::int16_t column, std::int16_t row, double value) {
  if (SetCellValue(column, row, VALUE_NUMBER, &value) == 0) std::abort();
}

// The compiled formulas of the grid, row by row, each at its offset in one buffer.
struct CompiledGrid {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> offsets;  // ROWS * FORMULA_COLUMNS

  CompiledGrid() {
    std::uint8_t record[MAX_FORMULA_RECORD];
    for (int row = 1; row <= ROWS; ++row) {
      for (int k = 0; k < FORMULA_COLUMNS; ++k) {
        const int column = 2 + k;
        const std::string text = Ref(column - 1, row) + "*" + std::to_string(k + 2) + "+" + Ref(1, row);
        if (CompileFormulaCode(text.c_str(), record, sizeof record) != CE_NONE) std::abort();
        offsets.push_back(bytes.size());
        bytes.insert(bytes.end(), record, record + FormulaBlockLength(record));
      }
    }
  }
  const std::uint8_t* At(int row, int k) const {
    return bytes.data() + offsets[static_cast<std::size_t>(row - 1) * FORMULA_COLUMNS + k];
  }
};

// A fresh table for every iteration, made and destroyed while the clock stands.
class StoreTable {
 public:
  StoreTable() {
    InstallFormulaServices();
    table_ = std::make_unique<BenchTable>(true);
    table_->table()->autoRecalc = 1;
  }
  void Renew() {
    BenchTable::Renew();
    table_->table()->autoRecalc = 1;
  }

 private:
  std::unique_ptr<BenchTable> table_;
};

void BM_StoreNumberFirstOfRow(benchmark::State& state) {
  StoreTable table;
  for (auto _ : state) {
    state.PauseTiming();
    table.Renew();
    state.ResumeTiming();
    for (int row = 1; row <= ROWS; ++row) StoreNumber(1, static_cast<std::int16_t>(row), row);
  }
  CountPerCell(state, ROWS);
}

void BM_StoreNumberIntoRow(benchmark::State& state) {
  StoreTable table;
  for (auto _ : state) {
    state.PauseTiming();
    table.Renew();
    for (int row = 1; row <= ROWS; ++row) StoreNumber(1, static_cast<std::int16_t>(row), row);
    state.ResumeTiming();
    for (int row = 1; row <= ROWS; ++row) StoreNumber(2, static_cast<std::int16_t>(row), 0.5 * row);
  }
  CountPerCell(state, ROWS);
}

void BM_StoreFormula(benchmark::State& state) {
  StoreTable table;
  static const CompiledGrid grid;
  for (auto _ : state) {
    state.PauseTiming();
    table.Renew();
    for (int row = 1; row <= ROWS; ++row) StoreNumber(1, static_cast<std::int16_t>(row), row);
    state.ResumeTiming();
    for (int row = 1; row <= ROWS; ++row) {
      for (int k = 0; k < FORMULA_COLUMNS; ++k) {
        if (SetCellValue(static_cast<std::int16_t>(2 + k), static_cast<std::int16_t>(row), VALUE_FORMULA, grid.At(row, k)) == 0) {
          std::abort();
        }
      }
    }
  }
  CountPerCell(state, ROWS * FORMULA_COLUMNS);
}

constexpr int BLOCKS_PER_HEAP = 20000;
constexpr WORD BLOCK_REQUESTS[3] = {9, 24, 40};

void CountPerBlock(benchmark::State& state, int blocks) {
  state.counters["ns_per_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * blocks,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AllocCarve(benchmark::State& state) {
  SetQuietMode(1);
  WORD heaps[3] = {};
  for (auto _ : state) {
    state.PauseTiming();
    for (WORD& heap : heaps) {
      if (heap != 0) DestroySubHeap(heap);
      heap = CreateSubHeap(2, 0);
    }
    state.ResumeTiming();
    for (int i = 0; i < BLOCKS_PER_HEAP; ++i) {
      for (int h = 0; h < 3; ++h) benchmark::DoNotOptimize(AllocHeapBlock(heaps[h], BLOCK_REQUESTS[h]));
    }
  }
  for (WORD heap : heaps) DestroySubHeap(heap);
  CountPerBlock(state, 3 * BLOCKS_PER_HEAP);
}

void BM_AllocFromFreeList(benchmark::State& state) {
  SetQuietMode(1);
  WORD heaps[3] = {};
  std::vector<void*> blocks(static_cast<std::size_t>(2 * BLOCKS_PER_HEAP));
  for (auto _ : state) {
    state.PauseTiming();
    for (int h = 0; h < 3; ++h) {
      if (heaps[h] != 0) DestroySubHeap(heaps[h]);
      heaps[h] = CreateSubHeap(2, 0);
      for (void*& block : blocks) block = AllocHeapBlock(heaps[h], BLOCK_REQUESTS[h]);
      // Every other block freed: free blocks with neighbours in use, none joined.
      for (std::size_t i = 0; i < blocks.size(); i += 2) FreeHeapBlock(heaps[h], blocks[i]);
    }
    state.ResumeTiming();
    for (int i = 0; i < BLOCKS_PER_HEAP; ++i) {
      for (int h = 0; h < 3; ++h) benchmark::DoNotOptimize(AllocHeapBlock(heaps[h], BLOCK_REQUESTS[h]));
    }
  }
  for (WORD heap : heaps) DestroySubHeap(heap);
  CountPerBlock(state, 3 * BLOCKS_PER_HEAP);
}

void BM_AppendWithCacheAtTheFront(benchmark::State& state) {
  SetQuietMode(1);
  constexpr int KEYS = 16384;
  WORD heap = 0;
  SortedKeyList* list = nullptr;
  std::vector<KeyListNode*> nodes(KEYS);
  for (auto _ : state) {
    state.PauseTiming();
    if (heap != 0) DestroySubHeap(heap);
    heap = CreateSubHeap(2, 0);
    list = CreateKeyList(heap, 1024, 16);
    for (KeyListNode*& node : nodes) node = static_cast<KeyListNode*>(AllocHeapBlock(heap, 24));
    state.ResumeTiming();
    for (int key = 0; key < KEYS; ++key) {
      benchmark::DoNotOptimize(FindKey(list, 0));
      InsertKey(list, static_cast<std::int16_t>(key), nodes[static_cast<std::size_t>(key)]);
    }
  }
  DestroySubHeap(heap);
  state.counters["ns_per_append"] = benchmark::Counter(static_cast<double>(state.iterations()) * KEYS,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_AppendWithCacheAtTheFront)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocCarve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocFromFreeList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreNumberFirstOfRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreNumberIntoRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreFormula)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
