// qmxpaint: the host's frame with one table filled through the module's exported entries
// (BRAXELSETSTRING, BRAXELSETNUMERIC, BRAXELSETCOLUMNWIDTH, BRAXELSETTEXTALIGN) and painted by the
// sheet painter, as the sheet window will paint it once its procedure exists: until then this
// program paints the sheet window on WM_PAINT itself. With a display (DISPLAY set, QMX_HEADLESS not
// 1) the frame stays on it until it is closed; headless it writes a PNG of the table (qmxtable.png
// beside the program, or the path in QMX_TABLE_PNG) and says where. The module is linked in, not
// loaded: the painter's entry points are not among the host's entries.
//
//   qmxpaint
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/mapping.h"
#include "core/table.h"
#include "module/hostif.h"
#include "module/startup.h"
#include "platform/windows.h"
#include "render/brushes.h"
#include "render/geometry.h"
#include "render/headings.h"
#include "render/painter.h"

namespace {

WNDPROC sheetProcedure = nullptr;

// The sheet window's paint until its own procedure exists: the visible range with A1 selected.
LRESULT PaintingSheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return CallWindowProc(sheetProcedure, window, message, wParam, lParam);
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(window, &paint);
  TableRecord* table = tables.currentTable;
  if (table != nullptr && table->gridWindow == window) {
    RECT client{};
    GetClientRect(window, &client);
    PatBlt(dc, 0, 0, client.right, client.bottom, WHITENESS);
    SetSheetMapping(dc);
    table->cellAreaRight = static_cast<WORD>(client.right * mapping.pixelWidth);
    table->cellAreaBottom = static_cast<WORD>(client.bottom * mapping.pixelHeight);
    UpdateScrollBars(0, 0, &table->visibleRange, &table->hScrollMax, &table->vScrollMax);
    const CellRange visible = table->visibleRange;
    const CellRange all{1, 1, 256, 16384};
    PaintRange(dc, &visible, &table->selection, table->cursorColumn, table->cursorRow, table->selectionKind, 0, &all);
  }
  EndPaint(window, &paint);
  return 0;
}

std::string PicturePath() {
  if (const char* path = std::getenv("QMX_TABLE_PNG"); path != nullptr && path[0] != '\0') return path;
  char self[4096] = "";
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = ".";
  if (length > 0) {
    folder.assign(self, static_cast<std::size_t>(length));
    folder = folder.substr(0, folder.find_last_of('/'));
  }
  return folder + "/qmxtable.png";
}

// A small sales table: titles, texts, numbers in two formats, a total row.
void FillTable(HWND tableWindow) {
  static const char* const regions[] = {"North", "South", "East", "West", "Central", "Overseas"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  BRAXELSETSTRING(tableWindow, 1, 1, "Quarterly sales by region (in thousands)", 0, 0);
  BRAXELSETSTRING(tableWindow, 3, 1, "Region", 0, 0);
  for (int m = 0; m < 6; ++m)
    BRAXELSETSTRING(tableWindow, 3, static_cast<std::int16_t>(m + 2), months[m], 0, 2);
  BRAXELSETSTRING(tableWindow, 3, 8, "Total", 0, 1);
  for (int r = 0; r < 6; ++r) {
    const auto row = static_cast<std::int16_t>(r + 4);
    BRAXELSETSTRING(tableWindow, row, 1, regions[r], 0, 0);
    double total = 0;
    for (int m = 0; m < 6; ++m) {
      const double value = 100.0 + r * 37.5 + m * 12.25 + (r * m % 5) * 8.0;
      total += value;
      BRAXELSETNUMERIC(tableWindow, row, static_cast<std::int16_t>(m + 2), value, 254, 3);
    }
    BRAXELSETNUMERIC(tableWindow, row, 8, total, 254, 3);
  }
  BRAXELSETSTRING(tableWindow, 11, 1, "All regions", 0, 0);
  double grand = 0;
  for (int m = 0; m < 6; ++m) {
    double sum = 0;
    for (int r = 0; r < 6; ++r) sum += 100.0 + r * 37.5 + m * 12.25 + (r * m % 5) * 8.0;
    grand += sum;
    BRAXELSETNUMERIC(tableWindow, 11, static_cast<std::int16_t>(m + 2), sum, 254, 3);
  }
  BRAXELSETNUMERIC(tableWindow, 11, 8, grand, 254, 3);
  BRAXELSETSTRING(tableWindow, 13, 1, "A note that runs on past its own cell into the empty neighbours", 0, 0);
  BRAXELSETCOLUMNWIDTH(tableWindow, 1, 14);
}

}  // namespace

int main() {
  const bool onDisplay = ConnectDisplay(nullptr) != FALSE;
  const HINSTANCE instance = CreateModuleInstance("PLEXGRPH", nullptr);
  const HWND frame = CreateHostFrame(instance, "Chart");
  if (frame == 0) return 1;
  MoveWindow(frame, 0, 0, 760, 460, TRUE);
  ShowWindow(frame, SW_SHOW);
  LIBMAIN(CreateModuleInstance("QMXSPS50", nullptr), 0, 0, "");
  HostParameterBlock block{};
  FillHostParameterBlock(&block, instance);
  if (BRAXELINITIALIZEDLL(&block) != 1) {
    std::fprintf(stderr, "qmxpaint: the module did not start\n");
    return 1;
  }
  StartGraphicsLibraries(frame);
  const HWND tableWindow = BRAXELLOADFILE(0, 0, 1);
  if (tableWindow == 0) return 1;
  SelectTable(tableWindow);
  TableRecord* table = tables.currentTable;
  RECT client{};
  GetClientRect(GetHostMdiClient(), &client);
  MoveWindow(tableWindow, 0, 0, client.right, client.bottom, TRUE);
  GetClientRect(tableWindow, &client);
  MoveWindow(table->gridWindow, 0, 0, client.right, client.bottom, TRUE);
  sheetProcedure = SetWindowProc(table->gridWindow, PaintingSheetProc);
  MeasureHeadingStrips(0);
  FillTable(tableWindow);
  table->selection = CellRange{2, 4, 4, 6};
  table->cursorColumn = 2;
  table->cursorRow = 4;
  table->selectionKind = SEL_CELLS;
  InvalidateRect(table->gridWindow, nullptr, TRUE);
  UpdateWindow(table->gridWindow);
  int status = 0;
  if (onDisplay) {
    std::printf("qmxpaint: the table is on the display; close the frame to stop\n");
    std::fflush(stdout);
    MSG message;
    while (IsWindow(frame) && HasDisplayConnection()) {
      if (!GetMessage(&message, 0, 0, 0)) break;
      if (message.message == WM_CLOSE && message.hwnd == frame) break;
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  } else {
    RECT rect{};
    GetWindowRect(table->gridWindow, &rect);
    const std::string path = PicturePath();
    if (SaveScreenPng(path.c_str(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top) != 0) {
      std::printf("qmxpaint: the table's picture is %s\n", path.c_str());
    } else {
      std::printf("qmxpaint: the picture could not be written to %s\n", path.c_str());
      status = 1;
    }
  }
  if (IsWindow(tableWindow)) {
    SelectTable(tableWindow);
    SetWindowProc(table->gridWindow, sheetProcedure);
    DestroyWindow(tableWindow);
  }
  FreePaintResources();
  StopGraphicsLibraries();
  BRAXELFREEDLL();
  DestroyHostFrame();
  return status;
}
