// The table window as a person uses it, on the screen device: a typed entry committed with Enter
// until its cell is repainted and the cursor moved on, and a held arrow key moving the cursor 1,000
// cells down (the view scrolling and repainting as it follows), painting included.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/messages.h"
#include "core/table.h"
#include "module/startedhost.h"
#include "module/testreset.h"
#include "platform/windows.h"

namespace {

struct Sheet {
  HINSTANCE host = 0;
  HWND frame = 0, tableWindow = 0;
  TableRecord* table = nullptr;
  std::string folder;

  Sheet() {
    ResetModuleForTests();
    SetQuietMode(1);
    folder = (std::filesystem::temp_directory_path() / "qmx-tablewindow-bench").string();
    std::filesystem::create_directories(folder);
    SetSettingsFolder(folder.c_str());
    StartHostWithTable(&host, &frame, &tableWindow, 1024, 700);
    RECT area{};
    GetClientRect(GetHostMdiClient(), &area);
    MoveWindow(tableWindow, 0, 0, area.right, area.bottom, TRUE);
    SelectTable(tableWindow);
    table = tables.currentTable;
    SetFocus(table->gridWindow);
    Drain();
  }
  ~Sheet() {
    StopHostWithTable(tableWindow);
    ResetModuleForTests();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  static void Drain() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  void Key(WPARAM key) const {
    SendMessage(GetFocus(), WM_KEYDOWN, key, 0);
    UpdateWindow(table->gridWindow);
  }
};

// The entry line has the entry (as typing gives it); Enter commits, repaints and moves the cursor.
void BM_TypedEntryToRepaintedCell(benchmark::State& state) {
  Sheet sheet;
  TableRecord* table = sheet.table;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetFocus(table->entryLine);  // the entry starts
    const std::string text = "=" + std::to_string(++n) + "*2";
    SetWindowText(table->entryLine, text.c_str());
    Sheet::Drain();
    state.ResumeTiming();
    sheet.Key(VK_RETURN);
    Sheet::Drain();
    state.PauseTiming();
    SendMessage(table->gridWindow, WM_KEYDOWN, VK_UP, 0);  // the same cell again
    UpdateWindow(table->gridWindow);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TypedEntryToRepaintedCell)->Unit(benchmark::kMicrosecond);

// 1,000 presses of Down from A1, each handled and painted before the next.
void BM_HeldArrowKey1000Cells(benchmark::State& state) {
  Sheet sheet;
  TableRecord* table = sheet.table;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) sheet.Key(VK_DOWN);
    Sheet::Drain();
    state.PauseTiming();
    if (table->cursorRow != 1001) state.SkipWithError("the cursor did not move 1,000 rows");
    SelectHomeCell();
    InvalidateRect(table->gridWindow, nullptr, TRUE);
    UpdateWindow(table->gridWindow);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HeldArrowKey1000Cells)->Unit(benchmark::kMillisecond);


}  // namespace

BENCHMARK_MAIN();
