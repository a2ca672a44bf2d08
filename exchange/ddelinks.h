// The DDE link table of a table and the module's DDE client conversations over it.
//
// The table: servers, their topics and the topics' items, each level a LinkArray of fixed-size
// slots in one global memory block. A formula names one item by its LinkIndex {server, topic,
// item}; formulas hold the items' references. The records are embedded in the table record
// (core/tableparts.h). Names compare without regard to case, as the atoms that carry them do.
//
// The conversations: an update (TWM_UPDATE_LINKS) initiates a conversation for every untried
// topic, starting its server program when nobody answers (only a program that WIN.INI's
// [embedding] lists for the server, and only after the user said Yes to a question naming it and
// the topic), asks for a hot link on every item in CF_TEXT and requests its first value. Data
// that arrives (WM_DDE_DATA) becomes the item's value table ("BraxelTable"), from which formulas
// read their cells; the table window then recalculates. A server's WM_DDE_TERMINATE ends its
// topics for good. Every wait for an answer is bounded by DDE_WAIT_MS on the clock, while the
// server programs' tasks run (WaitForMessageUntil). Servers whose windows belong to the module's
// own instance are addressed by SendMessage and never waited for.
//
// Blocks: the client frees a WM_DDE_DATA block after a positive acknowledgement when it has
// fRelease, or when it has fRelease and asks for no acknowledgement; after a negative
// acknowledgement the block stays the server's. A DDEADVISE block that was not positively
// acknowledged goes back with the client.
#pragma once

#include <cstdint>

#include "core/export.h"
#include "core/tableparts.h"
#include "platform/types.h"
#include "platform/user/messages.h"

inline constexpr UINT LINK_REFRESH_TIMER = 15;
inline constexpr UINT LINK_REFRESH_MS = 700;
inline constexpr DWORD DDE_WAIT_MS = 5000;
inline constexpr WORD REFRESH_PENDING = 0x80;    // in the table window's TWW_FLAGS word
inline constexpr DWORD MAX_LINK_DATA = 64000;    // data bytes of one WM_DDE_DATA
inline constexpr WORD IDS_LINK_NO_SERVER = 4083;
inline constexpr WORD IDS_LINK_UPDATE = 4085;
inline constexpr WORD IDS_LINK_START_SERVER = 4153;
inline constexpr WORD IDS_LINK_REMOVED = 4193;
inline constexpr WORD IDS_LINK_NO_MEMORY = 4021;
inline constexpr WORD IDS_STATUS_UPDATING_LINKS = 257;

struct DdeLinkState {
  WORD ddeRequestsOutstanding = 0;  // WM_DDE_REQUEST posted and not answered
  DWORD linkBlockPosition = 0;      // input position of the link block of the file being read; 0 otherwise
  bool ddeInitiating = false;       // while WM_DDE_INITIATE is broadcast
  HWND ddeAnsweringServer = 0;      // the last server that acknowledged the initiate
  bool ddeWaitInProgress = false;   // while WaitForDdeMessage waits
};
extern DdeLinkState ddeLinkState;
void ResetDdeLinkState();  // tests only

// What the client needs of the layers above it, installed at start-up. Without them only
// "BraxelTable" data is taken, as it comes, and data arriving posts TWM_LINK_DATA_ARRIVED alone.
struct DdeClientHooks {
  // True when data of the clipboard format can be pasted for import ("BraxelCF", "BraxelTable",
  // a converter's import format).
  bool (*isPasteableFormat)(WORD format) = nullptr;
  // A new value table from `block` (the data bytes in `format`), or 0.
  HGLOBAL (*convertToValueTable)(HGLOBAL block, WORD format) = nullptr;
};
extern DdeClientHooks ddeClientHooks;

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
// Drops one reference of the item. The last reference, with `warn`, of an item that is advised
// or holds data shows string 4193 with its names; it ends the item's advise (WM_DDE_UNADVISE)
// and frees the item (its data with it), and a topic or server left without items or topics is
// freed too (a connected topic is told WM_DDE_TERMINATE from `window`, and its answer awaited).
// An index that names nothing is ignored. 1.
int ReleaseLinkItem(LinkArray* root, const LinkIndex& index, HWND window, bool warn = false);
// Frees the item when it has no reference (a compile that entered it was discarded), with a
// topic or server that became empty; nothing for an item with references or an index that names
// nothing.
void DropUnreferencedLink(LinkArray* root, const LinkIndex& index, HWND window);
// The names of the item's server, topic and item (each LINK_NAME_SIZE bytes); false, with empty
// names, when the index names no item.
bool GetLinkNames(const LinkArray* root, const LinkIndex& index, char* server, char* topic, char* item);
// The item's data block (a value table) in `data`, 0 when none; true when it holds data.
bool GetLinkItemData(const LinkArray* root, const LinkIndex& index, HGLOBAL* data);
// The item's reference count, 0 when the index names no item.
WORD GetLinkReferences(const LinkArray* root, const LinkIndex& index);
// The flags of the item and of its topic (0 when the index names none).
WORD GetLinkItemFlags(const LinkArray* root, const LinkIndex& index);
WORD GetLinkTopicFlags(const LinkArray* root, const LinkIndex& index);

// Drops the whole link table of the table window `window`: frees the data block of every item and
// every item, topic and server array; a named topic with a server window is told WM_DDE_TERMINATE
// (sent to a server of the module's own instance, else posted and its answer awaited). No
// WM_DDE_UNADVISE is sent. The root array is left all zero and ddeRequestsOutstanding becomes 0.
void TerminateAllLinks(HWND window, LinkArray* root);

// Waits for `message` to `window` up to DDE_WAIT_MS (ddeWaitInProgress set meanwhile); true with
// the message removed into `found` (may be null), false at the deadline.
bool WaitForDdeMessage(HWND window, UINT message, MSG* found);

// The handling of TWM_UPDATE_LINKS for the current table (see above); `withoutQuestion` leaves
// out string 4085.
void UpdateLinks(HWND window, bool withoutQuestion);

// Stores the data of a WM_DDE_DATA block (header and data bytes) from `serverWindow` for the
// item `itemAtom` of the current table: true when it became the item's value table.
bool StoreLinkData(HWND serverWindow, HGLOBAL block, ATOM itemAtom);

// Starts the refresh timer of the table window unless REFRESH_PENDING is set already.
void StartLinkRefreshTimer(HWND window);

// The table window's DDE messages: WM_TIMER, WM_DDE_TERMINATE, WM_DDE_ACK, WM_DDE_DATA and
// TWM_UPDATE_LINKS, for the table of `window` (made current for the call). 0.
QMX_EXPORT LRESULT DDECLIENTHANDLER(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_DDE_REQUEST messages not answered yet.
QMX_EXPORT WORD DDEREQUESTSOUTSTANDING();
