// The single undo step of a table: what the last command changed, kept in the TableRecord as an
// UndoBuffer (core/tableparts.h), with the snapshot of the range in a global memory block.
//
// Block layout by kind: a native record stream of the range (written and read by the table
// files' snapshot operations, through rangeStreamHooks below, which sit above the sheet window);
// UNDO_SIZE the size array alone; UNDO_DELETE the stream followed by the size array. The size
// array is one little-endian u16 per line of the range in ascending order (twips), starting at
// undoSizesOffset.
//
// Invariants: undoKind is UNDO_NONE exactly when undoBlock is 0; an appended recording
// (UNDO_REPLACE_ALL after UNDO_REPLACE_ALL, UNDO_MOVE_SOURCE after UNDO_MOVE_TARGET) follows its
// own step's last write with no other recording between (snapshotLength is module-wide);
// undoRestoring is 1 only inside UndoLastStep and is cleared on every way out of it.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/tableparts.h"
#include "platform/types.h"
#include "sheetui/pasteoptions.h"

// The kinds above core/tableparts.h's (stored as undoKind, never renumber).
inline constexpr BYTE UNDO_UNUSED_9 = 9;
inline constexpr BYTE UNDO_ENTRY = 10;
inline constexpr BYTE UNDO_REPLACE = 11;
inline constexpr BYTE UNDO_REPLACE_ALL = 12;
inline constexpr BYTE UNDO_PASTE_LINK = 13;
inline constexpr BYTE UNDO_MOVE_TARGET = 14;
inline constexpr BYTE UNDO_MOVE_SOURCE = 15;
inline constexpr BYTE UNDO_SERIES_COPY = 16;
inline constexpr BYTE UNDO_SERIES_FILL = 17;
inline constexpr BYTE UNDO_OBJECT_DELETE = 18;
inline constexpr BYTE UNDO_OBJECT_CUT = 19;

inline constexpr WORD IDS_UNDO_FAILED = 4090;
inline constexpr WORD IDS_UNDO_NOTHING = 4119;

// The snapshot and transfer streams, filled by the table files (exchange/files/install.h);
// until then a recording fails (message 4090) and a paste finds nothing.
struct RangeStreamHooks {
  // The range as a snapshot stream into `block` (0: a new one); flags 1 no values, 2 append at
  // *end. The block, or 0 (a given block stays the caller's); *end gets the stream's end.
  HGLOBAL (*writeRangeSnapshot)(HGLOBAL block, const CellRange* range, std::int16_t kind, int flags,
                                DWORD* end) = nullptr;
  // Reads a snapshot back over the range. 1 or 0.
  int (*readRangeSnapshot)(HGLOBAL block, const CellRange* range, std::int16_t kind, bool withValues) = nullptr;
  // The "BraxelCF" data of a range of currentTable into a new block; 0 on failure.
  HGLOBAL (*writeTransferBlock)(HWND tableWindow, std::int16_t kind, const CellRange* range) = nullptr;
  // The data range and kind of a "BraxelCF" block; 0 after a stream failure.
  std::int16_t (*readTransferRange)(HGLOBAL block, CellRange* range) = nullptr;
  // Reads a "BraxelCF" block into currentTable at `target` (the reader's flags; options null for
  // the defaults). 1 or 0.
  int (*readTransferBlock)(HGLOBAL block, const CellRange* target, const CellRange* data, std::int16_t targetKind,
                           std::int16_t dataKind, const PasteSpecialOptions* options, BYTE flags) = nullptr;
};
extern RangeStreamHooks rangeStreamHooks;

struct UndoState {
  DWORD snapshotLength = 0;  // length of the snapshot stream written last (where an appended one begins)
  WORD undoRestoring = 0;    // 1 while a step is restored
};
extern UndoState undo;
void ResetUndoState();  // tests only

// Frees the snapshot block of currentTable's step when there is one and empties the step
// (undoKind 0). Nothing without a current table.
void DiscardUndo();

// Records the state of `range` (null: the selection) before a command changes it. Kinds 0, 9 and
// above 19 record nothing (0, no message); so do the object kinds 18 and 19, whose step the
// embedded objects' code fills with the object's own stream (exchange/ole/drawing.cpp), which
// UndoLastStep reads back like a snapshot. Otherwise 1 recorded, or 0 after message 4090 with
// the buffer empty. The caller goes on with its command whatever the result.
int SaveUndoSnapshot(const CellRange* range, BYTE kind, std::int16_t rangeKind);

// Puts the recorded state back. 1 (the buffer is then empty), or 0 when there was nothing to
// restore or the restore failed (the step stays).
int UndoLastStep(HWND gridWindow);

// The Undo item `commandId` of `menu` gets the text of the current step and is greyed without one.
void SetUndoMenuText(HMENU menu, UINT commandId);
// The string id of the Undo item for a step (kind, range kind).
WORD UndoMenuString(BYTE kind, std::int16_t rangeKind);

// Tests: null when currentTable's step keeps the invariants, else what is broken.
const char* CheckUndoStep();
