// Handle allocation near a full table: the handle tables hand out a freed handle from a queue, so
// a LocalAlloc/LocalFree pair costs the same with 10 live blocks as with 8,000 (the table once
// searched every slot).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/kernel/memory.h"

namespace {

void BM_LocalAllocFreeAtFill(benchmark::State& state) {
  ResetMemoryForTests();
  std::vector<HLOCAL> held;
  for (int i = 0; i < state.range(0); ++i) held.push_back(LocalAlloc(LMEM_FIXED, 8));
  for (auto _ : state) {
    HLOCAL block = LocalAlloc(LMEM_FIXED, 8);
    benchmark::DoNotOptimize(block);
    LocalFree(block);
  }
  ResetMemoryForTests();
}
BENCHMARK(BM_LocalAllocFreeAtFill)->Arg(10)->Arg(1000)->Arg(8000);

}  // namespace

BENCHMARK_MAIN();
