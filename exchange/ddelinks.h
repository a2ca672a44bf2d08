// The DDE link table of a table: servers, their topics and the topics' items, each level a
// LinkArray of fixed-size slots in one global memory block. A formula names one item by its
// LinkIndex {server, topic, item}. The records are embedded in the table record
// (core/tableparts.h); this file holds the module-wide state of the links, finding, entering and
// releasing one link (names and reference counts; formulas hold the references) and dropping the
// whole table.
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

// Finds server|topic|item (names compared without regard to case, at most 39 characters each) in
// the link table `root`, or enters what is missing; writes the link's index. The item keeps
// `data` (a value-table stream block) when it is new or has none, else the block is freed; with
// addReference it gains one reference. True when the item has not been advised yet (a new one).
// When a name is empty or too long, or no memory is left, nothing is entered: the index is
// {-1, -1, -1}, `data` is freed, and the result is false.
bool FindOrAddLink(LinkArray* root, const char* server, const char* topic, const char* item, LinkIndex* index,
                   HGLOBAL data, bool addReference);
// Adds one reference to the item; false (nothing changes) when the index names no item.
bool AddRefLinkItem(LinkArray* root, const LinkIndex& index);
// Drops one reference of the item; its last reference frees it (its data with it), and a topic
// or server left without items or topics is freed too (a connected topic is told
// WM_DDE_TERMINATE from `window`). An index that names nothing is ignored. 1.
int ReleaseLinkItem(LinkArray* root, const LinkIndex& index, HWND window);
// Frees the item when it has no reference (a compile that entered it was discarded), with a
// topic or server that became empty; nothing for an item with references or an index that names
// nothing.
void DropUnreferencedLink(LinkArray* root, const LinkIndex& index, HWND window);
// The names of the item's server, topic and item (each LINK_NAME_SIZE bytes); false, with empty
// names, when the index names no item.
bool GetLinkNames(const LinkArray* root, const LinkIndex& index, char* server, char* topic, char* item);
// The item's reference count, 0 when the index names no item.
WORD GetLinkReferences(const LinkArray* root, const LinkIndex& index);

// Drops the whole link table of the table window `window`: frees the data block of every item and
// every item, topic and server array; a named topic with a server window is told WM_DDE_TERMINATE
// (posted, from `window`). No WM_DDE_UNADVISE is sent. The root array is left all zero and
// ddeRequestsOutstanding becomes 0.
void TerminateAllLinks(HWND window, LinkArray* root);
