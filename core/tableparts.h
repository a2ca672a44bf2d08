// The records a TableRecord embeds for the layers above the sheet core: the single undo step of
// the table (UndoBuffer; recording and restoring steps belong to the sheet window's commands) and
// the DDE link table (LinkArray of servers, their topics and the topics' items; conversations
// belong to data exchange).
//
// LinkArray: slotCount slots of slotSize bytes in `block` (moveable, zero-filled); a slot whose
// name is empty is free; usedCount counts the others. While usedCount is 0 the block is 0 and the
// header is all zero.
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

// A link of a table's DDE link table: three signed indices {server, topic, item} of the slots of
// the three levels, -1 = none. Formulas store it in their external references.
struct LinkIndex {
  std::int16_t server = -1;
  std::int16_t topic = -1;
  std::int16_t item = -1;
};

inline constexpr int LINK_NAME_SIZE = 40;  // 1..39 characters and the NUL

// LinkTopic flags.
inline constexpr WORD LINK_TRIED = 0x01;
inline constexpr WORD LINK_CONNECTED = 0x02;
inline constexpr WORD LINK_TERMINATED = 0x20;
// LinkItem flags.
inline constexpr WORD LINKITEM_ADVISED = 0x01;
inline constexpr WORD LINKITEM_HAS_DATA = 0x02;

struct LinkArray {
  WORD slotCount;  // slots in the block
  WORD slotSize;   // bytes per slot
  WORD usedCount;  // slots with a name
  HGLOBAL block;   // the slots; 0 while empty
  void* locked;    // the block's address while locked, else null
};

struct LinkServer {
  char name[LINK_NAME_SIZE];  // the server application as the formula writes it
  WORD flags;
  LinkArray topics;
};

struct LinkTopic {
  char name[LINK_NAME_SIZE];
  WORD flags;         // LINK_...
  HWND serverWindow;  // the server's window of the conversation, 0 = none
  LinkArray items;
};

struct LinkItem {
  char name[LINK_NAME_SIZE];
  WORD flags;          // LINKITEM_...
  WORD refCount;       // formulas using the item
  WORD format;         // clipboard format of the advise (CF_TEXT)
  HGLOBAL data;        // the last data (a value-table stream), 0 = none
};
