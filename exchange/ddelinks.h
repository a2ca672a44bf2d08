// The DDE link table of a table: servers, their topics and the topics' items, each level a
// LinkArray of fixed-size slots in one global memory block. A formula names one item by its
// LinkIndex {server, topic, item}. This file holds the records and dropping the whole table.
//
// LinkArray: slotCount slots of slotSize bytes in `block` (moveable, zero-filled); a slot whose
// name is empty is free; usedCount counts the others. While usedCount is 0 the block is 0 and the
// header is all zero.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr int LINK_NAME_SIZE = 40;  // 1..39 characters and the NUL

// LinkTopic flags.
inline constexpr WORD LINK_TRIED = 0x01;
inline constexpr WORD LINK_CONNECTED = 0x02;
inline constexpr WORD LINK_TERMINATED = 0x20;
// LinkItem flags.
inline constexpr WORD LINKITEM_ADVISED = 0x01;
inline constexpr WORD LINKITEM_HAS_DATA = 0x02;

inline constexpr UINT WM_DDE_TERMINATE = 0x03E1;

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

struct DdeLinkState {
  WORD ddeRequestsOutstanding = 0;  // WM_DDE_REQUEST posted and not answered
  DWORD linkBlockPosition = 0;      // input position of the link block of the file being read; 0 otherwise
};
extern DdeLinkState ddeLinkState;
void ResetDdeLinkState();  // tests only

// Drops the whole link table of the table window `window`: frees the data block of every item and
// every item, topic and server array; a named topic with a server window is told WM_DDE_TERMINATE
// (posted, from `window`). No WM_DDE_UNADVISE is sent. The root array is left all zero and
// ddeRequestsOutstanding becomes 0.
void TerminateAllLinks(HWND window, LinkArray* root);
