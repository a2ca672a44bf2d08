// The table files' services (exchange/files/install.h).
#include "exchange/files/install.h"


#include "exchange/files/reader.h"
#include "exchange/files/tablefile.h"
#include "exchange/files/writer.h"
#include "exchange/stream.h"
#include "sheetui/tablelife.h"
#include "sheetui/undo.h"

namespace {

// "BraxelCF" of a range: the whole stream of a part of a table into a new memory block.
HGLOBAL WriteTransferBlock(HWND window, std::int16_t kind, const CellRange* range) {
  StreamScope scope;
  HGLOBAL block = 0;
  const int failure = scope.Run([&] {
    // When the stream can't be opened, block keeps its 0, so the caller gets 0 just as it does for
    // a failure that Run reports.
    if (scope.Open(0, STREAM_WRITE | STREAM_MEMORY) == nullptr) return;
    WriteTableRecords(window, kind, range, true, WRITE_OBJECTS | WRITE_LINKS);
    block = scope.Close();
  });
  return failure == 0 ? block : 0;
}

// Returns the kind and fills range from the first range record. A stream without one gives cell A1
// alone, {1, 1, 1, 1}, as SEL_CELLS; if the open fails, range is left unwritten and the result is
// 0.
std::int16_t ReadTransferRange(HGLOBAL block, CellRange* range) {
  StreamScope scope;
  std::int16_t kind = 0;
  const int failure = scope.Run([&] {
    if (scope.Open(block, STREAM_READ | STREAM_MEMORY) == nullptr) return;
    kind = ReadStreamRange(range);
    scope.Close();
  });
  return failure == 0 ? kind : 0;
}

// The cells move by target minus data: data starting at column 2 and a target at column 5 shift
// each by 3. With SEL_TABLE as targetKind, target is ignored. A 0 does not mean an untouched
// table, since cells stored before the stop stay.
int ReadTransferBlock(HGLOBAL block, const CellRange* target, const CellRange* data, std::int16_t targetKind,
                      std::int16_t dataKind, const PasteSpecialOptions* options, BYTE flags) {
  StreamScope scope;
  int result = 0;
  const int failure = scope.Run([&] {
    if (scope.Open(block, STREAM_READ | STREAM_MEMORY) == nullptr) return;
    result = ReadTableRecords(target, data, targetKind, dataKind, options, flags);
    scope.Close();
  });
  return failure == 0 ? result : 0;
}

}  // namespace

void InstallFileServices() {
  tableFileHooks.openTableFile = OpenTableFile;
  tableFileHooks.loadTableFromMemory = LoadTableFromMemory;
  tableFileHooks.saveTableToMemory = SaveTableToMemory;
  tableFileHooks.saveTableFile = SaveTableFile;
  rangeStreamHooks.writeRangeSnapshot = WriteRangeSnapshot;
  rangeStreamHooks.readRangeSnapshot = ReadRangeSnapshot;
  // These three have internal linkage, so other files reach them only through the hooks.
  rangeStreamHooks.writeTransferBlock = WriteTransferBlock;
  rangeStreamHooks.readTransferRange = ReadTransferRange;
  rangeStreamHooks.readTransferBlock = ReadTransferBlock;
}

void ResetFileStateForTests() {
  ResetStreamState();
  ResetTableFileState();
}
