// The cell store against std::unordered_map<std::uint32_t, double> for scale: a sequential fill of
// 16,384 x 26 number cells and reading them back, overwriting them in place, and a fill of
// 100,000 random cells; the sequential fill also over fewer rows. Counters: heap_bytes_per_cell =
// the bytes of every global region of the table's heaps divided by the cells stored.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/bench_table.h"
#include "core/cells.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "platform/kernel/memory.h"

namespace {

constexpr int FILL_ROWS = 16384;
constexpr int FILL_COLUMNS = 26;
// 425,984 cells, the divisor for the per-cell figures of the full sequential runs.
constexpr int FILL_CELLS = FILL_ROWS * FILL_COLUMNS;
constexpr int RANDOM_CELLS = 100000;

// The benchmark table with the bytes its heaps take.
class MeasuredTable : public BenchTable {
 public:
  // Bytes of all global regions of the table's heaps.
  DWORD HeapBytes() const {
    DWORD bytes = 0;
    const TableRecord* t = table();
    // The heaps are listed by hand: one added to the table record must be added here too, or its
    // bytes are missing from the counter.
    std::vector<WORD> heaps = {t->recordHeap, t->formatHeap, t->recalcListHeap, t->valueHeap, t->cellIndexHeap};
    for (int band = 0; band < BAND_HEAP_COUNT; ++band) heaps.push_back(t->cellHeaps[band]);
    for (WORD heap : heaps) {
      SubHeap* header = GetSubHeap(heap);
      // A heap without a header has no segments to count and adds nothing.
      if (header == nullptr) continue;
      for (SubHeapSegment* segment = &header->firstSegment; segment != nullptr; segment = segment->nextSegment) {
        // GlobalHandle turns the segment's address into the handle of its region, and GlobalSize
        // gives that whole region, so space not yet used inside a segment counts as well.
        bytes += GlobalSize(GlobalHandle(segment));
      }
    }
    return bytes;
  }
};

// The fixed seed gives the store and the map the same cells in the same order. Cells may repeat,
// so a fill makes 100,000 writes but can leave fewer cells stored.
std::vector<std::pair<std::int16_t, std::int16_t>> RandomCells() {
  std::mt19937 random(7);
  std::vector<std::pair<std::int16_t, std::int16_t>> cells(RANDOM_CELLS);
  for (auto& [column, row] : cells) {
    // The remainder runs from 0 to MAX_COLUMNS - 1; adding 1 gives the 1-based columns that the
    // store uses, and likewise for rows.
    column = static_cast<std::int16_t>(1 + random() % MAX_COLUMNS);
    row = static_cast<std::int16_t>(1 + random() % MAX_ROWS);
  }
  return cells;
}

// The time per cell: seconds per (iterations x cells), shown in ns.
void CountPerCell(benchmark::State& state, int cells) {
  // kIsRate divides the count by the measured time and kInvert turns that over. Ten iterations of
  // 425,984 cells in one second give 1 / 4,259,840 s, about 235 ns. Call it after the loop, when
  // the iteration count is final.
  state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * cells,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::uint32_t MapKey(std::int16_t column, std::int16_t row) {
  // The column takes the low 8 bits and the row the bits above: column 26 of row 2 gives 512 + 25
  // = 537. Keys are unique for columns 1 to 256; column 257 would run into the row's bits.
  return static_cast<std::uint32_t>(row) << 8 | static_cast<std::uint32_t>(column - 1);
}

void FillSequential(int rows = FILL_ROWS) {
  // The row counter has 16 bits, so rows must stay below 32767, or the condition would never turn
  // false.
  for (std::int16_t row = 1; row <= rows; ++row) {
    for (std::int16_t column = 1; column <= FILL_COLUMNS; ++column) {
      const double value = row * 0.5 + column;
      SetCellValue(column, row, VALUE_NUMBER, &value);
    }
  }
}

void BM_CellsSequentialSet(benchmark::State& state) {
  MeasuredTable table;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass needs an empty store, or it would time overwriting; dropping the old one happens
    // with the clock stopped.
    table.Renew();
    state.ResumeTiming();
    FillSequential();
  }
  // The store still holds the last fill here, and that fill wrote each cell once, so FILL_CELLS is
  // the number of cells stored.
  state.counters["heap_bytes_per_cell"] = static_cast<double>(table.HeapBytes()) / FILL_CELLS;
  CountPerCell(state, FILL_CELLS);
}

// The same fill over fewer rows: how the cost of a set grows with the number of segments that
// the table's heaps hold.
void BM_CellsSequentialSetRows(benchmark::State& state) {
  BenchTable table;
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    table.Renew();
    state.ResumeTiming();
    FillSequential(rows);
  }
  CountPerCell(state, rows * FILL_COLUMNS);
}

void BM_CellsSequentialOverwrite(benchmark::State& state) {
  BenchTable table;
  // This untimed fill creates the cells; the timed ones then find every cell present and holding a
  // number.
  FillSequential();
  for (auto _ : state) FillSequential();
  CountPerCell(state, FILL_CELLS);
}

void BM_CellsSequentialGet(benchmark::State& state) {
  BenchTable table;
  FillSequential();
  for (auto _ : state) {
    double sum = 0;
    for (std::int16_t row = 1; row <= FILL_ROWS; ++row) {
      // The pointer is used without a test because the fill above covered the same rows and
      // columns.
      for (std::int16_t column = 1; column <= FILL_COLUMNS; ++column) sum += *GetCellNumber(column, row);
    }
    benchmark::DoNotOptimize(sum);
  }
  CountPerCell(state, FILL_CELLS);
}

void BM_CellsRandomFill(benchmark::State& state) {
  BenchTable table;
  const auto cells = RandomCells();
  for (auto _ : state) {
    state.PauseTiming();
    table.Renew();
    state.ResumeTiming();
    double value = 0;
    for (const auto& [column, row] : cells) {
      // The value changes with each write, so a repeated cell ends up with the number of its last
      // write.
      value += 1;
      SetCellValue(column, row, VALUE_NUMBER, &value);
    }
  }
  CountPerCell(state, RANDOM_CELLS);
}

void BM_MapSequentialSet(benchmark::State& state) {
  for (auto _ : state) {
    // The map starts empty without a reserve, so its growth and rehashing are part of the time.
    std::unordered_map<std::uint32_t, double> map;
    for (std::int16_t row = 1; row <= FILL_ROWS; ++row) {
      for (std::int16_t column = 1; column <= FILL_COLUMNS; ++column) map[MapKey(column, row)] = row * 0.5 + column;
    }
    benchmark::DoNotOptimize(map.size());
    state.PauseTiming();
    // Frees the elements with the clock stopped; the destructor runs after timing resumes and then
    // finds none left.
    map = {};
    state.ResumeTiming();
  }
  CountPerCell(state, FILL_CELLS);
}

void BM_MapSequentialGet(benchmark::State& state) {
  std::unordered_map<std::uint32_t, double> map;
  for (std::int16_t row = 1; row <= FILL_ROWS; ++row) {
    for (std::int16_t column = 1; column <= FILL_COLUMNS; ++column) map[MapKey(column, row)] = row * 0.5 + column;
  }
  for (auto _ : state) {
    double sum = 0;
    for (std::int16_t row = 1; row <= FILL_ROWS; ++row) {
      // The lookup relies on the key being there: the map was filled over the same bounds, so find
      // does not return end().
      for (std::int16_t column = 1; column <= FILL_COLUMNS; ++column) sum += map.find(MapKey(column, row))->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  CountPerCell(state, FILL_CELLS);
}

void BM_MapRandomFill(benchmark::State& state) {
  const auto cells = RandomCells();
  for (auto _ : state) {
    std::unordered_map<std::uint32_t, double> map;
    double value = 0;
    for (const auto& [column, row] : cells) {
      value += 1;
      map[MapKey(column, row)] = value;
    }
    benchmark::DoNotOptimize(map.size());
    state.PauseTiming();
    map = {};
    state.ResumeTiming();
  }
  // Counts writes, not distinct cells, as the store's random fill does, so the two figures compare
  // directly.
  CountPerCell(state, RANDOM_CELLS);
}

}  // namespace

BENCHMARK(BM_CellsSequentialSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSequentialSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellsSequentialGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSequentialGet)->Unit(benchmark::kMillisecond);
// 6,656, 26,624 and 106,496 cells. The times per pass differ with the size; ns_per_cell is the
// figure to compare across them.
BENCHMARK(BM_CellsSequentialSetRows)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellsSequentialOverwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellsRandomFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapRandomFill)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
