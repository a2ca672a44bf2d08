// Save and load of a table of 16,384 rows x 26 columns of numbers: the whole-table writer and
// reader through a memory block and through a disk file. Bytes processed are the record bytes
// of the stream.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_module.h"
#include "core/cells.h"
#include "core/messages.h"
#include "core/table.h"
#include "exchange/files/tablefile.h"
#include "platform/windows.h"

namespace {

// A started module with one table window full of numbers, made once.
struct Module : BenchModule {
  HWND window = BenchModule::window();
  Module() { FillNumbers(); }
};

Module& TheModule() {
  static Module module;
  return module;
}

void BM_SaveToMemory(benchmark::State& state) {
  Module& m = TheModule();
  SelectTable(m.window);
  DWORD size = 0;
  for (auto _ : state) {
    HGLOBAL block = 0;
    if (SaveTableToMemory(m.window, &size, &block, false) == 0) state.SkipWithError("save failed");
    GlobalFree(block);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BM_LoadFromMemory(benchmark::State& state) {
  Module& m = TheModule();
  SelectTable(m.window);
  DWORD size = 0;
  HGLOBAL block = 0;
  SaveTableToMemory(m.window, &size, &block, false);
  for (auto _ : state) {
    state.PauseTiming();
    ResetTable(m.window);
    state.ResumeTiming();
    if (LoadTableFromMemory(block) == 0) state.SkipWithError("load failed");
  }
  GlobalFree(block);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

// The floor of a load: the same cells stored by the cell store alone, without any stream.
void BM_StoreNumbersAlone(benchmark::State& state) {
  Module& m = TheModule();
  for (auto _ : state) {
    state.PauseTiming();
    ResetTable(m.window);
    state.ResumeTiming();
    m.FillNumbers();
  }
}

void BM_SaveFile(benchmark::State& state) {
  Module& m = TheModule();
  SelectTable(m.window);
  for (auto _ : state) {
    if (SaveTableFile(m.window, "C:\\BENCH.TBL") == 0) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(m.folder() + "/BENCH.TBL")));
}

void BM_OpenFile(benchmark::State& state) {
  Module& m = TheModule();
  SelectTable(m.window);
  SaveTableFile(m.window, "C:\\BENCH.TBL");
  for (auto _ : state) {
    state.PauseTiming();
    ResetTable(m.window);
    state.ResumeTiming();
    if (OpenTableFile(m.window, "C:\\BENCH.TBL") == 0) state.SkipWithError("open failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(m.folder() + "/BENCH.TBL")));
  m.FillNumbers();
}

}  // namespace

BENCHMARK(BM_SaveToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreNumbersAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
