// The sorted key list of the row directory (1,024 buckets of 16 keys) against std::map<int16_t, ...>
// for all 16,384 row keys: building the list (nodes from a sub-heap, as the cell store makes them)
// and looking every key up, in ascending and in random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "core/keylist.h"
#include "core/subheap.h"

namespace {

constexpr int KEYS = 16384;

struct RowNode {
  KeyListNode link;
  std::int32_t payload;
};

std::vector<std::int16_t> KeyOrder(bool shuffled) {
  std::vector<std::int16_t> keys(KEYS);
  std::iota(keys.begin(), keys.end(), std::int16_t{0});
  if (shuffled) std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  return keys;
}

// The row directory as the cell store keeps it.
struct KeyListRows {
  WORD heap = CreateSubHeap(1, 0);
  SortedKeyList* list = CreateKeyList(heap, 1024, 16);
  ~KeyListRows() { DestroySubHeap(heap); }
  void Insert(std::int16_t key) {
    auto* node = static_cast<RowNode*>(AllocHeapBlock(heap, sizeof(RowNode)));
    node->payload = key;
    InsertKey(list, key, &node->link);
  }
  std::int32_t Find(std::int16_t key) { return reinterpret_cast<RowNode*>(FindKey(list, key))->payload; }
};

struct MapRows {
  std::map<std::int16_t, std::int32_t> rows;
  void Insert(std::int16_t key) { rows.emplace(key, key); }
  std::int32_t Find(std::int16_t key) { return rows.find(key)->second; }
};

// Setting up and tearing down the container is measured by neither side.
template <class Rows>
void Insert(benchmark::State& state) {
  const std::vector<std::int16_t> keys = KeyOrder(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    auto* rows = new Rows;
    state.ResumeTiming();
    for (std::int16_t key : keys) rows->Insert(key);
    benchmark::ClobberMemory();
    state.PauseTiming();
    delete rows;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * KEYS);
}

template <class Rows>
void Find(benchmark::State& state) {
  const std::vector<std::int16_t> keys = KeyOrder(state.range(0) != 0);
  Rows rows;
  for (std::int16_t key : KeyOrder(false)) rows.Insert(key);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int16_t key : keys) sum += rows.Find(key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * KEYS);
}

// Argument: 0 ascending keys, 1 random order.
BENCHMARK_TEMPLATE(Insert, KeyListRows)->Name("Insert/KeyList")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(Insert, MapRows)->Name("Insert/map")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(Find, KeyListRows)->Name("Find/KeyList")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(Find, MapRows)->Name("Find/map")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
