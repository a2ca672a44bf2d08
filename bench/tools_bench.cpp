// Sorting and series fill on a full column height: SortRange of 16,384 rows by 4 columns of
// numbers with random, already sorted and all equal keys (the keys refilled untimed before each
// run), and a linear series over 16,384 cells of a column.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "bench/bench_table.h"
#include "core/cells.h"
#include "core/limits.h"
#include "sheetui/series.h"
#include "sheetui/sort.h"

namespace {

constexpr int ROWS = MAX_ROWS;
constexpr int COLUMNS = 4;

enum class Keys { Random, Sorted, Equal };

void FillKeys(Keys keys, std::mt19937& random) {
  for (int row = 1; row <= ROWS; ++row) {
    double key = 1;
    if (keys == Keys::Random) key = static_cast<double>(random() % 100000);
    if (keys == Keys::Sorted) key = row;
    for (int column = 1; column <= COLUMNS; ++column) {
      const double value = column == 1 ? key : row * 10.0 + column;
      SetCellValue(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), VALUE_NUMBER, &value);
    }
  }
}

void SortRows(benchmark::State& state, Keys keys) {
  BenchTable table;
  std::mt19937 random(42);
  SortParams params;
  std::strcpy(params.keyCell, "A1");
  const CellRange range{1, 1, COLUMNS, ROWS};
  for (auto _ : state) {
    state.PauseTiming();
    FillKeys(keys, random);
    state.ResumeTiming();
    benchmark::DoNotOptimize(SortRange(0, &range, &params));
  }
}

void BM_SortRandomKeys(benchmark::State& state) { SortRows(state, Keys::Random); }
void BM_SortSortedKeys(benchmark::State& state) { SortRows(state, Keys::Sorted); }
void BM_SortEqualKeys(benchmark::State& state) { SortRows(state, Keys::Equal); }
BENCHMARK(BM_SortRandomKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSortedKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortEqualKeys)->Unit(benchmark::kMillisecond);

void BM_LinearSeriesColumn(benchmark::State& state) {
  BenchTable table;
  SeriesFillState fill;
  fill.byColumns = 1;
  fill.kind = SERIES_LINEAR;
  fill.step = 1;
  const double first = 1;
  SetCellValue(1, 1, VALUE_NUMBER, &first);
  for (auto _ : state) {
    FillSeriesLine(1, 1, ROWS, &fill);
  }
}
BENCHMARK(BM_LinearSeriesColumn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
