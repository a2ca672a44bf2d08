// Embedded objects and OLE transfers through the started module:
//   BM_OpenAndPaintHundredShapes   a table file with 100 shapes of the sample server opened and its
//                                  sheet window painted (the objects drawn from their caches)
//   BM_DropTenThousandCells        10,000 cells (100 x 100) of one table dropped into another: the
//                                  transfer's native data rendered and pasted at the drop cell
#include <benchmark/benchmark.h>

#include "bench/bench_module.h"
#include "core/lifecycle.h"
#include "core/rowcol.h"
#include "core/mapping.h"
#include "exchange/files/tablefile.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/droptarget.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/transfer.h"
#include "module/startup.h"
#include "oleserver/shapeserver.h"
#include "platform/ole/ole.h"

namespace {

// Handles the messages already queued and returns as soon as the queue is empty, where GetMessage
// would block.
void Pump() {
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void BM_OpenAndPaintHundredShapes(benchmark::State& state) {
  BenchModule module;
  ReloadRegistrationDatabase();
  // The registration has to be in place before the loop below creates objects by CLSID_QmxShape.
  if (!MergeRegistrationFile(QMX_SHAPE_SERVER_REG)) {
    state.SkipWithError("the sample server's registration lines are missing");
    return;
  }
  const HWND window = module.window();
  SelectTable(window);
  TableRecord* table = tables.currentTable;
  for (int i = 0; i < 100; ++i) {
    // Ten shapes to a line, the lines three rows apart, so no two share a cell: i = 37 goes to
    // column 8, row 10.
    table->cursorColumn = static_cast<std::int16_t>(1 + i % 10);
    table->cursorRow = static_cast<std::int16_t>(1 + (i / 10) * 3);
    auto* cell = new CCONTAINERCELL();
    // This reference is given back here only if the creation returns 0; after a success the loop
    // leaves it alone.
    cell->AddRef();
    FORMATETC format{0, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
    if (CreateEmbeddedObject(OBJCREATE_NEW, &CLSID_QmxShape, &format, 0, false, nullptr, cell) == 0) cell->Release();
    while (HWND server = FindWindow(kShapeWindowClass, nullptr)) DestroyWindow(server);
  }
  Pump();
  if (CountTableObjects() != 100 || SaveTableFile(window, "C:\\SHAPES.TBL") != 1) {
    state.SkipWithError("the shapes could not be made or saved");
    return;
  }
  for (auto _ : state) {
    // The timed work includes emptying the table of the previous round, so each round loads the
    // 100 shapes afresh instead of adding to them.
    ResetTable(window);
    OpenTableFile(window, "C:\\SHAPES.TBL");
    SelectTable(window);
    InvalidateRect(tables.currentTable->gridWindow, nullptr, TRUE);
    // InvalidateRect only marks the window; UpdateWindow makes it paint before returning, which
    // keeps the painting inside the timed round.
    UpdateWindow(tables.currentTable->gridWindow);
  }
  SelectTable(window);
  // Counted before DestroyAllObjects, so the counter shows what the last opening loaded.
  state.counters["objects"] = CountTableObjects();
  DestroyAllObjects();
}
BENCHMARK(BM_OpenAndPaintHundredShapes)->Unit(benchmark::kMillisecond);

void BM_DropTenThousandCells(benchmark::State& state) {
  BenchModule module;
  const HWND source = module.window();
  const HWND target = BRAXELLOADFILE(0, 0, 1);
  SelectTable(source);
  for (std::int16_t row = 1; row <= 100; ++row) {
    for (std::int16_t column = 1; column <= 100; ++column) {
      // Each cell gets a different number: row 3, column 7 holds 307, and the values run from 101
      // to 10100.
      const double value = row * 100.0 + column;
      SetCellValue(column, row, VALUE_NUMBER, &value);
    }
  }
  TableRecord* table = tables.currentTable;
  table->selection = CellRange{1, 1, 100, 100};
  table->selectionKind = SEL_CELLS;
  // CurrentOleState takes no table, so each state is fetched right after its own table is
  // selected.
  TableOleState* sourceState = CurrentOleState();
  SelectTable(target);
  TableOleState* targetState = CurrentOleState();
  if (sourceState == nullptr || targetState == nullptr || targetState->dropTarget == nullptr) {
    state.SkipWithError("no OLE state");
    return;
  }
  // A screen point over the drop cell of the target's sheet window.
  POINT client{static_cast<std::int16_t>(tables.currentTable->rowHeaderWidth / mapping.pixelWidth + 30),
               static_cast<std::int16_t>(tables.currentTable->columnHeaderHeight / mapping.pixelHeight + 30)};
  // DragEnter and Drop take screen coordinates, while the point was worked out inside the grid
  // window.
  ClientToScreen(tables.currentTable->gridWindow, &client);
  const POINTL point{client.x, client.y};
  for (auto _ : state) {
    // The round before may have left the target current, and the transfer has to be filled from
    // the source.
    SelectTable(source);
    auto* record = new TransferRecord();
    record->cutTransfer = 1;
    record->owner = sourceState;
    sourceState->transfer = record;
    FillTransferRecord(true, false, record);
    IDataObject* data = GetTransferDataObject(record);
    // This reference keeps the data object usable up to the Release below, even if the transfer
    // record goes first.
    data->AddRef();
    DWORD effect = DROPEFFECT_COPY;
    targetState->dropTarget->DragEnter(data, MK_CONTROL, point, &effect);
    // DragEnter writes its answer into effect, so the allowed effect is set again for Drop.
    effect = DROPEFFECT_COPY;
    targetState->dropTarget->Drop(data, MK_CONTROL, point, &effect);
    // The record is looked up through its owner, not through the local pointer, because it may
    // already be gone after the drop.
    if (sourceState->transfer != nullptr) DestroyTransferRecord(sourceState->transfer);
    data->Release();
  }
  SelectTable(target);
  state.counters["cells"] = 10000;
  DestroyWindow(target);
}
BENCHMARK(BM_DropTenThousandCells)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
