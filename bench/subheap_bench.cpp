// Small-block allocation in a sub-heap against malloc/free of the same sizes (8 to 64 bytes), in
// three patterns: free in reverse order, free in allocation order, and random churn of a pool.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "core/subheap.h"
#include "platform/kernel/memory.h"

namespace {

constexpr int BLOCKS = 1000;

std::vector<WORD> Sizes(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<WORD> sizes(static_cast<std::size_t>(count));
  for (WORD& size : sizes) size = static_cast<WORD>(8 + random() % 57);
  return sizes;
}

struct SubHeapAllocator {
  WORD heap = CreateSubHeap(1, 0);
  ~SubHeapAllocator() { DestroySubHeap(heap); }
  void* Alloc(WORD n) { return AllocHeapBlock(heap, n); }
  void Free(void* p) { FreeHeapBlock(heap, p); }
};

struct MallocAllocator {
  void* Alloc(WORD n) { return std::malloc(n); }
  void Free(void* p) { std::free(p); }
};

// Allocates the blocks, then frees them in reverse order (stack-like) or in allocation order.
template <class Allocator, bool REVERSE>
void AllocThenFree(benchmark::State& state) {
  Allocator allocator;
  const std::vector<WORD> sizes = Sizes(BLOCKS, REVERSE ? 1 : 2);
  std::vector<void*> blocks(sizes.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < sizes.size(); ++i) blocks[i] = allocator.Alloc(sizes[i]);
    for (std::size_t i = 0; i < blocks.size(); ++i) allocator.Free(blocks[REVERSE ? blocks.size() - 1 - i : i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BLOCKS);
}

// A pool of live blocks; every step frees a random one and allocates a block of a new size.
template <class Allocator>
void RandomChurn(benchmark::State& state) {
  Allocator allocator;
  const std::vector<WORD> sizes = Sizes(4096, 3);
  std::mt19937 random(4);
  std::vector<std::size_t> victims(4096);
  for (std::size_t& victim : victims) victim = random() % BLOCKS;
  std::vector<void*> pool(BLOCKS);
  for (int i = 0; i < BLOCKS; ++i) pool[static_cast<std::size_t>(i)] = allocator.Alloc(sizes[static_cast<std::size_t>(i)]);
  std::size_t step = 0;
  for (auto _ : state) {
    const std::size_t at = step % victims.size();
    void*& slot = pool[victims[at]];
    allocator.Free(slot);
    slot = allocator.Alloc(sizes[at]);
    benchmark::DoNotOptimize(slot);
    ++step;
  }
  for (void* p : pool) allocator.Free(p);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(AllocThenFree, SubHeapAllocator, true)->Name("FreeReverse/SubHeap");
BENCHMARK_TEMPLATE(AllocThenFree, MallocAllocator, true)->Name("FreeReverse/malloc");
BENCHMARK_TEMPLATE(AllocThenFree, SubHeapAllocator, false)->Name("FreeForward/SubHeap");
BENCHMARK_TEMPLATE(AllocThenFree, MallocAllocator, false)->Name("FreeForward/malloc");
BENCHMARK_TEMPLATE(RandomChurn, SubHeapAllocator)->Name("RandomChurn/SubHeap");
BENCHMARK_TEMPLATE(RandomChurn, MallocAllocator)->Name("RandomChurn/malloc");

}  // namespace

BENCHMARK_MAIN();
