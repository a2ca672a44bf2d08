// The converter callback QVCONTROLENTRY: the one way a converter library reaches the current
// table while it imports or exports (converters/abi.h lists the commands, records and byte
// layouts). Status only, no messages.
//
// Checks that hold for every command: a column outside 1..256 or a row outside 1..16384 gives
// CTRL_FAILED before anything changes (CTRL_SET_RANGE's range too, which must also be ordered);
// a shading pattern above 14 or a border line style above 7 gives CTRL_FAILED. The cell walk
// keeps the column and row of the cell it handed out last (never a pointer into the store), so a
// converter that changes the table between two steps gets the next stored cell after that
// position. Texts and numbers handed out stay valid until the next command.
#pragma once

#include <cstdint>

#include "core/export.h"
#include "platform/types.h"

inline constexpr BYTE MAX_FILL_PATTERN = 14;
inline constexpr BYTE MAX_LINE_STYLE = 7;

struct ControlEntryState {
  bool walking = false;          // a walk has handed out a cell and not yet reached its end
  std::int16_t walkColumn = 0;   // the cell last handed out
  std::int16_t walkRow = 0;
  double number = 0.0;           // the number last handed out
  char text[256] = {};           // the display text last handed out
};
extern ControlEntryState controlEntry;

QMX_EXPORT WORD QVCONTROLENTRY(WORD command, WORD first, WORD second, void* data, std::uintptr_t last);

// Tests: forgets the walk.
void ResetControlEntryState();
