// Fuzz target of the two readers of link data from outside. Input: a first byte choosing the
// reader, then its bytes.
//   - even: a WM_DDE_DATA block from a server (the rest: flags word, format selector byte, data),
//     stored by StoreLinkData for the item QUOTE|PRICES|LAST of a conversation with a plain
//     window; formats "BraxelTable", "BraxelCF" and CF_TEXT (through the text converter).
//     The formula that reads the item's cell is recalculated.
//   - odd: the DDE link block of a table stream (the rest, put where a saved table of one link
//     formula had its block, the block's size patched), read back with the table, which calls
//     ReadSavedLinkValue for the formula's link.
// The cell store must keep its invariants, and the link table must be freed whole at reset.
//
// With QMX_SEED_DIR set, the target writes its seeds there at start: a value table and a
// "BraxelCF" block as data, and the saved table's own link block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/bytes.h"
#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/recordcodes.h"
#include "core/table.h"
#include "exchange/ddelinks.h"
#include "exchange/files/tablefile.h"
#include "exchange/files/writer.h"
#include "exchange/stream.h"
#include "formula/compiler.h"
#include "formula/recalc.h"
#include "fuzz/started_module.h"
#include "platform/kernel/kernel.h"
#include "platform/windows.h"

// CF_TEXT data becomes a value table through the text converter (link_data_converter.cpp).
void LoadTextConverterForLinks();

namespace {

HWND window = 0;
HWND server = 0;
std::string savedTable;          // a table of one link formula, as a memory stream
std::size_t linkTableAt = 0;     // where its link block's REC_LINK_TABLE begins
std::size_t linkTableEnd = 0;    // and where REC_LINK_END begins

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

std::string BlockBytes(HGLOBAL block) {
  const auto* bytes = static_cast<const char*>(GlobalLock(block));
  std::string copy(bytes, GlobalSize(block));
  GlobalUnlock(block);
  return copy;
}

HGLOBAL BlockOf(const void* data, std::size_t size) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size != 0 ? size : 1));
  if (block != 0 && size != 0) {
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
  }
  return block;
}

// A1 = the link's cell [2][2]; the link's topic talks with `server`.
void EnterLink() {
  std::uint8_t record[MAX_FORMULA_RECORD];
  if (CompileFormulaCode("LINK:QUOTE|PRICES|LAST|[2][2]", record, sizeof record) != CE_NONE) std::abort();
  if (StoreFormulaEntry(1, 1, record) != 1) std::abort();
  auto* servers = static_cast<LinkServer*>(GlobalLock(tables.currentTable->ddeLinks.block));
  auto* topics = static_cast<LinkTopic*>(GlobalLock(servers[0].topics.block));
  topics[0].serverWindow = server;
  topics[0].flags = LINK_TRIED | LINK_CONNECTED;
  GlobalUnlock(servers[0].topics.block);
  GlobalUnlock(tables.currentTable->ddeLinks.block);
}

// A stream of a 2 x 2 range in the given kind of writer output.
std::string RangeStream(bool valueTable) {
  std::string bytes;
  if (PushTempTable() == 0) std::abort();
  for (std::int16_t row = 1; row <= 2; ++row) {
    for (std::int16_t column = 1; column <= 2; ++column) {
      const double value = row * 10 + column;
      SetCellValue(column, row, VALUE_NUMBER, &value);
    }
  }
  StreamScope scope;
  scope.Run([&] {
    scope.Open(0, STREAM_WRITE | STREAM_MEMORY);
    const CellRange range{1, 1, 2, 2};
    if (valueTable) {
      WriteValueTable(&range, SEL_CELLS);
    } else {
      WriteTableRecords(0, SEL_CELLS, &range, true, 2);
    }
    const HGLOBAL block = scope.Close();
    bytes = BlockBytes(block);
    GlobalFree(block);
  });
  PopTempTable();
  return bytes;
}

void WriteSeed(const char* folder, const char* name, const std::string& bytes) {
  std::ofstream((std::string(folder) + "/" + name).c_str(), std::ios::binary) << bytes;
}

void Start() {
  window = StartModuleWithTable([] {
    // Every wait for a server's answer (which this plain window never gives) ends on the
    // virtual clock at once.
    SetVirtualClock(SystemDateTime{2024, 3, 4, 1, 9, 0, 0}, 1000);
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = 1;
    wc.lpszClassName = "fuzzDdeServer";
    RegisterClass(&wc);
    server = CreateWindow("fuzzDdeServer", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 1, nullptr);
    LoadTextConverterForLinks();
  });
  SelectTable(window);
  EnterLink();
  // The saved link holds data.
  const std::string values = RangeStream(true);
  const HGLOBAL datum = MakeDdeBlock(0, static_cast<WORD>(lifecycle.cfBraxelTable), values.data(),
                                    static_cast<DWORD>(values.size()));
  const ATOM item = GlobalAddAtom("LAST");
  if (!StoreLinkData(server, datum, item)) std::abort();
  GlobalDeleteAtom(item);
  GlobalFree(datum);
  DWORD size = 0;
  HGLOBAL block = 0;
  if (SaveTableToMemory(window, &size, &block, false) != 1) std::abort();
  savedTable = BlockBytes(block);
  GlobalFree(block);
  for (std::size_t at = 0; at + 4 <= savedTable.size();) {
    const auto* head = reinterpret_cast<const BYTE*>(savedTable.data() + at);
    if (ReadLE16(head) == REC_LINK_BLOCK) {
      linkTableAt = at + 8;
      linkTableEnd = linkTableAt + ReadLE32(head + 4);
      break;
    }
    at += 4 + ReadLE16(head + 2);
  }
  if (linkTableAt == 0) std::abort();
  if (const char* folder = std::getenv("QMX_SEED_DIR")) {
    // Data: reader 0, flags fAckReq | fRelease | fResponse, the format selector, the bytes.
    auto data = [](char selector) { return std::string{'\0', '\0', '\xB0', selector}; };
    WriteSeed(folder, "data-value-table", data(0) + RangeStream(true));
    WriteSeed(folder, "data-braxelcf", data(1) + RangeStream(false));
    WriteSeed(folder, "data-text", data(2) + "1\t2\r\n3\t4\r\n");
    WriteSeed(folder, "link-block", std::string(1, '\1') + savedTable.substr(linkTableAt, linkTableEnd - linkTableAt));
  }
}

void Check() {
  if (CheckCellStore() != nullptr) std::abort();
}

void FuzzData(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  const WORD flags = ReadLE16(data);
  const WORD formats[3] = {static_cast<WORD>(lifecycle.cfBraxelTable), static_cast<WORD>(lifecycle.cfBraxel), 1};
  const HGLOBAL block = MakeDdeBlock(flags, formats[data[2] % 3], data + 3, static_cast<DWORD>(size - 3));
  if (block == 0) return;
  const ATOM item = GlobalAddAtom("LAST");
  StoreLinkData(server, block, item);
  GlobalDeleteAtom(item);
  GlobalFree(block);
  RecalcTable();
}

void FuzzLinkBlock(const std::uint8_t* data, std::size_t size) {
  std::string stream = savedTable.substr(0, linkTableAt);
  WriteLE32(reinterpret_cast<BYTE*>(stream.data() + linkTableAt - 4), static_cast<DWORD>(size));
  stream.append(reinterpret_cast<const char*>(data), size);
  stream += savedTable.substr(linkTableEnd);
  // A memory stream's first record holds its length.
  WriteLE32(reinterpret_cast<BYTE*>(stream.data() + 4), static_cast<DWORD>(stream.size()));
  const HGLOBAL block = BlockOf(stream.data(), stream.size());
  if (block == 0) return;
  LoadTableFromMemory(block);
  GlobalFree(block);
  RecalcTable();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (window == 0) Start();
  if (size < 1 || size > (1 << 18)) return 0;
  SelectTable(window);
  ResetTable(window);
  if ((data[0] & 1) == 0) {
    EnterLink();
    FuzzData(data + 1, size - 1);
  } else {
    FuzzLinkBlock(data + 1, size - 1);
  }
  Check();
  ResetTable(window);
  if (tables.currentTable->ddeLinks.block != 0) std::abort();
  // What the conversation posted goes (the data-arrived notices too); painting waits.
  MSG message;
  while (PeekMessage(&message, 0, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE | PM_NOYIELD) ||
         PeekMessage(&message, 0, WM_USER, 0x7FFF, PM_REMOVE | PM_NOYIELD)) {
  }
  return 0;
}
