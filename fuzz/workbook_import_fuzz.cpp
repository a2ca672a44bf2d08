// Fuzz target of the workbook converter's import (liborcus into the cell callback). Input: a
// first byte whose low bit picks the format (0 .xlsx, 1 .ods), then the file's bytes. A started
// module with one table window and the workbook converter imports them from a memory stream into
// a table reset before each input; the cell store must keep its invariants.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/table.h"
#include "exchange/convert/converters.h"
#include "exchange/stream.h"
#include "fuzz/started_module.h"
#include "platform/windows.h"

namespace {

HWND window = 0;

// The workbook converter the target imports through.
void LoadWorkbookConverter() {
  if (LoadConverter(QMX_XLSX_CONVERTER) == nullptr) std::abort();
  CollectConverterFormats(&converterState.converters[0], true, &converterState.importFormats);
  if (converterState.importFormats.count != 2) std::abort();
}

void Start() { window = StartModuleWithTable(LoadWorkbookConverter); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (window == 0) Start();
  if (size < 1 || size > 1 << 20) return 0;
  SelectTable(window);
  ResetTable(window);
  const ConverterFormatSlot* slot = &converterState.importFormats.slots[data[0] & 1];
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size - 1 > 0 ? size - 1 : 1));
  if (block == 0) return 0;
  if (size > 1) {
    std::memcpy(GlobalLock(block), data + 1, size - 1);
    GlobalUnlock(block);
  }
  StreamScope scope;
  scope.Run([&] {
    StreamObject* stream = scope.Open(block, STREAM_READ | STREAM_MEMORY);
    if (stream == nullptr) return;
    CheckConverterResult(CallConverter(CONV_IMPORT, stream, 0, slot), slot);
    scope.Close();
  });
  GlobalFree(block);
  if (CheckCellStore() != nullptr) std::abort();
  return 0;
}
