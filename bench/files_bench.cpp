// Save and load of a table of 16,384 rows x 26 columns of numbers: the whole-table writer and
// reader through a memory block and through a disk file. Bytes processed are the record bytes
// of the stream.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/cells.h"
#include "core/messages.h"
#include "core/table.h"
#include "exchange/files/tablefile.h"
#include "module/startup.h"
#include "module/testreset.h"
#include "platform/windows.h"

namespace {

// A started module with one table window full of numbers, made once.
struct Module {
  HWND window = 0;
  std::string folder;
  Module() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qmx-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    ResetModuleForTests();
    ResetPlatformForTests();
    SetSettingsFolder(folder.c_str());
    SetDriveRoot('C', folder.c_str());
    const HINSTANCE host = CreateModuleInstance("PLEXGRPH", nullptr);
    CreateHostFrame(host, "Chart");
    LIBMAIN(CreateModuleInstance("QMXSPS50", nullptr), 0, 0, nullptr);
    HostParameterBlock block{};
    FillHostParameterBlock(&block, host);
    if (BRAXELINITIALIZEDLL(&block) != 1) std::abort();
    SetQuietMode(1);
    window = BRAXELLOADFILE(0, 0, 1);
    Fill();
  }
  void Fill() const {
    SelectTable(window);
    for (std::int16_t row = 1; row <= 16384; ++row) {
      for (std::int16_t column = 1; column <= 26; ++column) {
        const double value = row * 0.5 + column;
        SetCellValue(column, row, VALUE_NUMBER, &value);
      }
    }
  }
  ~Module() {
    DestroyHostFrame();
    BRAXELFREEDLL();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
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
    m.Fill();
  }
}

void BM_SaveFile(benchmark::State& state) {
  Module& m = TheModule();
  SelectTable(m.window);
  for (auto _ : state) {
    if (SaveTableFile(m.window, "C:\\BENCH.TBL") == 0) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(m.folder + "/BENCH.TBL")));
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
                          static_cast<std::int64_t>(std::filesystem::file_size(m.folder + "/BENCH.TBL")));
  m.Fill();
}

}  // namespace

BENCHMARK(BM_SaveToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreNumbersAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
