// One hot-link update of a DDE link: the server (the in-process QUOTE program, a task of its own)
// posts a new 10 x 10 value for an item that 100 formulas read cell by cell and one SUM adds up;
// the time runs from the server's post until the host's loop is idle again: the data stored as
// the item's value table (CF_TEXT through the text converter, or "BraxelTable" as it comes), the
// acknowledgement, the recalculation and (painted) the repaint.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_module.h"
#include "core/lifecycle.h"
#include "core/tablemessages.h"
#include "exchange/convert/converters.h"
#include "exchange/ddelinks.h"
#include "formula/compiler.h"
#include "formula/recalc.h"
#include "module/links.h"
#include "platform/tests/quoteserver.h"

namespace {

// The 10 x 10 item as tab-separated text: every cell `base` + its row and column.
std::string GridText(int base) {
  std::string text;
  for (int row = 1; row <= 10; ++row) {
    for (int column = 1; column <= 10; ++column) {
      text += std::to_string(base + row * 10 + column);
      text += column < 10 ? '\t' : '\r';
    }
    text += '\n';
  }
  return text;
}

// The value the SUM shows for GridText(base).
double GridSum(int base) { return 100.0 * base + 10 * 550 + 10 * 55; }

void Pump() {
  MSG message{};
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
}

void BM_HotLinkUpdate(benchmark::State& state) {
  const bool asText = state.range(0) == 0;
  BenchModule module;
  // Without the painted window the update is the module's own work: the stand-in's raster
  // device paints the 101 changed cells in about as long again.
  if (state.range(1) == 0) ShowWindow(module.window(), SW_HIDE);
  WritePrivateProfileString("Converters", "Filter00", QMX_TEXT_CONVERTER, lifecycle.hostIniPath);
  LoadConverters(lifecycle.hostIniPath);
  ResetQuoteServer();
  Quote().items["GRID"] = GridText(0);
  WinExec("C:\\APPS\\QUOTE.EXE PRICES", SW_SHOWMINNOACTIVE);
  SelectTable(module.window());
  std::uint8_t record[MAX_FORMULA_RECORD];
  for (int row = 1; row <= 10; ++row) {
    for (int column = 1; column <= 10; ++column) {
      char text[64];
      std::snprintf(text, sizeof text, "LINK:QUOTE|PRICES|GRID|[%d][%d]", row, column);
      CompileFormulaCode(text, record, sizeof record);
      StoreFormulaEntry(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), record);
    }
  }
  CompileFormulaCode("SUM(A1:J10)", record, sizeof record);
  StoreFormulaEntry(1, 11, record);
  SendMessage(module.window(), TWM_UPDATE_LINKS, 1, 0);
  Pump();
  if (!asText) {
    // From now on the server sends value tables: the text converted once here, in a scratch table.
    Quote().dataFormat = static_cast<WORD>(lifecycle.cfBraxelTable);
  }
  int base = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++base;
    std::string data = GridText(base);
    if (!asText) {
      HGLOBAL bytes = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(data.size()));
      std::memcpy(GlobalLock(bytes), data.data(), data.size());
      GlobalUnlock(bytes);
      const HGLOBAL values = ConvertLinkDataToValueTable(bytes, 1);
      data.assign(static_cast<const char*>(GlobalLock(values)), GlobalSize(values));
      GlobalUnlock(values);
      GlobalFree(values);
      GlobalFree(bytes);
    }
    state.ResumeTiming();
    SendQuote("GRID", data);
    Pump();
  }
  SelectTable(module.window());
  if (GetCellValueView(1, 11).number != GridSum(base)) state.SkipWithError("the SUM does not follow the link");
}
BENCHMARK(BM_HotLinkUpdate)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"valueTable", "painted"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
