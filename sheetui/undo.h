// The single undo step of a table: what the last command changed, kept in the TableRecord as an
// UndoBuffer, with the snapshot of the range in a global memory block. Recording and restoring
// steps belong to the commands; this file holds the record, the module-wide values that go with
// it, and discarding a step.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"

// UndoKind (u8).
inline constexpr BYTE UNDO_NONE = 0;
inline constexpr BYTE UNDO_DELETE = 1;
inline constexpr BYTE UNDO_SIZE = 2;
inline constexpr BYTE UNDO_FORMAT = 3;
inline constexpr BYTE UNDO_PASTE = 4;
inline constexpr BYTE UNDO_CUT = 5;
inline constexpr BYTE UNDO_CLEAR = 6;
inline constexpr BYTE UNDO_FILL_DOWN = 7;
inline constexpr BYTE UNDO_FILL_RIGHT = 8;

// The step; written when a command records it, emptied by DiscardUndo.
struct UndoBuffer {
  BYTE undoKind;                    // UndoKind; UNDO_NONE = nothing recorded
  std::int16_t undoCursorColumn;    // cursor when the step was recorded
  std::int16_t undoCursorRow;
  CellRange undoRange;              // the range the step restores
  CellRange undoSelection;          // selection when recorded (a drag move: the second range)
  CellRange undoVisibleRange;       // visible range when recorded
  std::int16_t undoSelectionKind;   // selectionKind when recorded
  std::int16_t undoRangeKind;       // kind of undoRange: 1 rows, 2 columns, 3 cells, 6 an object
  DWORD undoSizesOffset;            // where the saved row heights or column widths begin in undoBlock
  HGLOBAL undoBlock;                // the snapshot block; 0 = none
};

struct UndoState {
  DWORD snapshotLength = 0;  // length of the snapshot stream written last (where an appended one begins)
  WORD undoRestoring = 0;    // 1 while a step is restored
};
extern UndoState undo;
void ResetUndoState();  // tests only

// Frees the snapshot block of currentTable's step when there is one and empties the step
// (undoKind 0). Nothing without a current table.
void DiscardUndo();
