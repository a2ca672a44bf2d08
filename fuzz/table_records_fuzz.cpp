// Fuzz target of the record reader. Input: the bytes of a native record stream. A started module
// with one table window reads them as a whole table from a memory block (into a table reset
// before each input), as a paste with the Paste Special options (transposed when the first byte
// is odd) into a cell range, as a style file, and through the signature test, the range scan and
// the value-table lookup. The cell store must keep its invariants after every read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cells.h"
#include "core/messages.h"
#include "core/table.h"
#include "exchange/files/reader.h"
#include "exchange/files/tablefile.h"
#include "exchange/stream.h"
#include "fuzz/started_module.h"
#include "platform/windows.h"

namespace {

HWND window = 0;

void Start() { window = StartModuleWithTable([] {}); }

HGLOBAL BlockOf(const std::uint8_t* data, std::size_t size) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size));
  if (block != 0 && size != 0) {
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
  }
  return block;
}

void Check() {
  if (CheckCellStore() != nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (window == 0) Start();
  if (size > 1 << 20) return 0;
  SelectTable(window);
  ResetTable(window);
  const HGLOBAL block = BlockOf(data, size);
  if (block == 0) return 0;
  LoadTableFromMemory(block);
  Check();

  StreamScope scope;
  scope.Run([&] {
    if (scope.Open(block, STREAM_READ | STREAM_MEMORY) == nullptr) return;
    IsTableStream();
    CellRange range;
    ReadStreamRange(&range);
    PasteSpecialOptions options;
    options.transpose = static_cast<std::int16_t>(size > 0 ? data[0] & 1 : 0);
    options.operation = static_cast<std::int16_t>(size > 1 ? data[1] % 5 : 0);
    options.pasteFormulas = static_cast<std::int16_t>(size > 2 ? data[2] & 1 : 1);
    const CellRange target{3, 5, 40, 900};
    const CellRange source{1, 1, 30, 800};
    SeekCurrentStream(1, 0, 0);
    ReadTableRecords(&target, &source, SEL_CELLS, SEL_CELLS, &options, 0);
    SeekCurrentStream(1, 0, 0);
    const CellRange none{0, 0, 0, 0};
    ReadTableRecords(&none, &none, SEL_TABLE, SEL_TABLE, nullptr, READ_STYLE_ONLY);
    scope.Close();
  });
  Check();
  BYTE value[64];
  LookupValueTableCell(block, static_cast<std::int16_t>(size % 3), static_cast<std::int16_t>(size % 5), value, sizeof value);
  GlobalFree(block);
  return 0;
}
