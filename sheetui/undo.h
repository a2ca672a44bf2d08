// The single undo step of a table: what the last command changed, kept in the TableRecord as an
// UndoBuffer (core/tableparts.h), with the snapshot of the range in a global memory block.
// Recording and restoring steps belong to the commands; this file holds the module-wide values that
// go with the record, and discarding a step.
#pragma once

#include <cstdint>

#include "core/tableparts.h"
#include "platform/types.h"

struct UndoState {
  DWORD snapshotLength = 0;  // length of the snapshot stream written last (where an appended one begins)
  WORD undoRestoring = 0;    // 1 while a step is restored
};
extern UndoState undo;
void ResetUndoState();  // tests only

// Frees the snapshot block of currentTable's step when there is one and empties the step
// (undoKind 0). Nothing without a current table.
void DiscardUndo();
