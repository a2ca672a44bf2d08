// The DDE link table of a table: servers, their topics and the topics' items, each level a
// LinkArray of fixed-size slots in one global memory block. A formula names one item by its
// LinkIndex {server, topic, item}. The records are embedded in the table record
// (core/tableparts.h); this file holds the module-wide state of the links and dropping the whole
// table.
#pragma once

#include <cstdint>

#include "core/tableparts.h"
#include "platform/types.h"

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
