// Fuzz target of the converter callback QVCONTROLENTRY. Input: a sequence of commands, each 6
// bytes (command, first and second parameter as little-endian words, option byte) followed by 48
// bytes of data. The data goes into a scratch block that the command reads or fills; records that
// hold pointers (attributes, faces, font tables, applied formats) are made from the bytes with
// their pointers into the block. A started module with one table window runs each input on a
// table reset before it, over a transfer range the first command's parameters give; the cell
// store and the format pool must keep their invariants.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "converters/abi.h"
#include "core/cellformat.h"
#include "core/cells.h"
#include "core/messages.h"
#include "core/table.h"
#include "exchange/convert/controlentry.h"
#include "exchange/convert/converters.h"
#include "fuzz/started_module.h"
#include "platform/windows.h"

namespace {

HWND window = 0;

void Start() { window = StartModuleWithTable([] {}); }

constexpr std::size_t STEP = 6, DATA = 48;

WORD Word(const std::uint8_t* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (window == 0) Start();
  if (size > 64 * (STEP + DATA)) return 0;
  SelectTable(window);
  ResetTable(window);
  ResetControlEntryState();
  CellRange range = {1, 1, 8, 8};
  if (size >= 4) {
    range = {static_cast<std::int16_t>(1 + data[0] % 20), static_cast<std::int16_t>(1 + data[1] % 40),
             static_cast<std::int16_t>(1 + data[2] % 40), static_cast<std::int16_t>(1 + data[3] % 80)};
  }
  SetTransferRange(SEL_CELLS, &range);
  alignas(8) static BYTE block[1024];
  for (std::size_t at = 0; at + STEP <= size; at += STEP + DATA) {
    const std::uint8_t* step = data + at;
    const WORD command = step[0] % 26;  // 0 and 24, 25: refused commands
    const WORD first = static_cast<WORD>(Word(step + 1) % 300);
    const WORD second = static_cast<WORD>(Word(step + 3) % 17000);
    const DWORD option = step[5];
    std::memset(block, 0, sizeof block);
    const std::size_t available = size - at - STEP < DATA ? size - at - STEP : DATA;
    std::memcpy(block, step + STEP, available);
    block[DATA] = '\0';  // texts end inside the block
    void* pointer = block;
    std::uintptr_t last = option;
    ConverterAttribute attribute{};
    ConverterFaceRecord face{};
    ConverterApplyFormat apply{};
    WORD columns = 0;
    switch (command) {
      case CTRL_SET_ATTRIBUTE:
        attribute.kind = static_cast<WORD>(block[0] % 6);
        attribute.value = block + 8;
        if (attribute.kind == CTRL_ATTR_FACE) {
          face.faceName = reinterpret_cast<const char*>(block + 8);
          face.pitchAndFamily = block[1];
          attribute.value = &face;
        }
        pointer = &attribute;
        break;
      case CTRL_APPLY_FORMAT:
        apply.attributes = block + 8;
        apply.first = block[0];
        pointer = &apply;
        break;
      case CTRL_GET_USED_RANGE:
        last = reinterpret_cast<std::uintptr_t>(&columns);
        break;
      case CTRL_PUT_TEXT:
      case CTRL_PUT_TYPED:
        if ((option & 1) != 0) pointer = nullptr;
        break;
      default:
        break;
    }
    QVCONTROLENTRY(command, first, second, pointer, last);
  }
  if (CheckCellStore() != nullptr) std::abort();
  if (CheckFormatPool(nullptr) == 0) std::abort();
  return 0;
}
