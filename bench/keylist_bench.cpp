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

struct KeyListFixture {
  WORD heap = CreateSubHeap(1, 0);
  SortedKeyList* list = CreateKeyList(heap, 1024, 16);
  ~KeyListFixture() { DestroySubHeap(heap); }
  void Insert(std::int16_t key) {
    auto* node = static_cast<RowNode*>(AllocHeapBlock(heap, sizeof(RowNode)));
    node->payload = key;
    InsertKey(list, key, &node->link);
  }
};

// Setting up and tearing down the container is measured by neither side.
void KeyListInsert(benchmark::State& state) {
  const std::vector<std::int16_t> keys = KeyOrder(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    auto* fixture = new KeyListFixture;
    state.ResumeTiming();
    for (std::int16_t key : keys) fixture->Insert(key);
    benchmark::DoNotOptimize(fixture->list->highKey);
    state.PauseTiming();
    delete fixture;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * KEYS);
}

void MapInsert(benchmark::State& state) {
  const std::vector<std::int16_t> keys = KeyOrder(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    auto* rows = new std::map<std::int16_t, std::int32_t>;
    state.ResumeTiming();
    for (std::int16_t key : keys) rows->emplace(key, key);
    benchmark::DoNotOptimize(rows->size());
    state.PauseTiming();
    delete rows;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * KEYS);
}

void KeyListFind(benchmark::State& state) {
  const std::vector<std::int16_t> keys = KeyOrder(state.range(0) != 0);
  KeyListFixture fixture;
  for (std::int16_t key : KeyOrder(false)) fixture.Insert(key);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int16_t key : keys) sum += reinterpret_cast<RowNode*>(FindKey(fixture.list, key))->payload;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * KEYS);
}

void MapFind(benchmark::State& state) {
  const std::vector<std::int16_t> keys = KeyOrder(state.range(0) != 0);
  std::map<std::int16_t, std::int32_t> rows;
  for (std::int16_t key : KeyOrder(false)) rows.emplace(key, key);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int16_t key : keys) sum += rows.find(key)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * KEYS);
}

// Argument: 0 ascending keys, 1 random order.
BENCHMARK(KeyListInsert)->Arg(0)->Arg(1);
BENCHMARK(MapInsert)->Arg(0)->Arg(1);
BENCHMARK(KeyListFind)->Arg(0)->Arg(1);
BENCHMARK(MapFind)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
