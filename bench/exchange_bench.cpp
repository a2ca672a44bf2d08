// Converters on a table of 16,384 rows x 26 columns of numbers: CSV export and import through the
// text converter, .xlsx export and import through the workbook converter (libxlsxwriter and
// liborcus), each a whole file through the module's stream and the cell callback.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_module.h"
#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/table.h"
#include "exchange/convert/converters.h"
#include "platform/windows.h"

namespace {

constexpr WORD CSV_FILTER = 0, XLSX_IMPORT = 2, XLSX_EXPORT = 2;

// A started module with one table window full of numbers and both converters, made once.
struct Module : BenchModule {
  HWND window = BenchModule::window();
  Module() {
    WritePrivateProfileString("Converters", "Filter00", QMX_TEXT_CONVERTER, lifecycle.hostIniPath);
    WritePrivateProfileString("Converters", "Filter01", QMX_XLSX_CONVERTER, lifecycle.hostIniPath);
    if (!LoadConverters(lifecycle.hostIniPath)) std::abort();
    char filters[300];
    BuildConverterFilters(true, filters, sizeof filters);
    BuildConverterFilters(false, filters, sizeof filters);
    FillNumbers();
    SetTransferRange(SEL_TABLE, nullptr);
    if (ExportFileViaConverter(CSV_FILTER, "C:\\DATA.CSV") != 1) std::abort();
    if (ExportFileViaConverter(XLSX_EXPORT, "C:\\DATA.XLSX") != 1) std::abort();
  }
};

Module& TheModule() {
  static Module module;
  return module;
}

void Export(benchmark::State& state, WORD filter, const char* name) {
  Module& module = TheModule();
  SelectTable(module.window);
  SetTransferRange(SEL_TABLE, nullptr);
  for (auto _ : state) {
    if (ExportFileViaConverter(filter, name) != 1) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * 16384 * 26);
}

void Import(benchmark::State& state, WORD filter, const char* name) {
  Module& module = TheModule();
  for (auto _ : state) {
    state.PauseTiming();
    ResetTable(module.window);
    state.ResumeTiming();
    if (ImportFileViaConverter(filter, name, 0) != 1) state.SkipWithError("import failed");
  }
  if (GetLastUsedRow() != 16384) state.SkipWithError("rows lost");
  state.SetItemsProcessed(state.iterations() * 16384 * 26);
}

void BM_CsvExport(benchmark::State& state) { Export(state, CSV_FILTER, "C:\\OUT.CSV"); }
void BM_CsvImport(benchmark::State& state) { Import(state, CSV_FILTER, "C:\\DATA.CSV"); }
void BM_XlsxExport(benchmark::State& state) { Export(state, XLSX_EXPORT, "C:\\OUT.XLSX"); }
void BM_XlsxImport(benchmark::State& state) { Import(state, XLSX_IMPORT, "C:\\DATA.XLSX"); }

BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxImport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
