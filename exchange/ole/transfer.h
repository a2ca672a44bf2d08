// The table as a source of OLE data: the module-wide OLE state (started once, the formats it
// offers), and TransferRecord, the snapshot of one copy or drag (the copied cells, or the selected
// object, as a native-format block) with its data object (CTDIDATAOBJECT) and drop source
// (CTDIDROPSOURCE). Receivers get every format rendered on demand from the snapshot.
//
// Ownership. A table's OLE state holds at most one TransferRecord (its `transfer`). A record that
// the clipboard or a receiver still holds through its data object when the table lets it go is
// detached: its data object forgets it (GetData then gives DV_E_FORMATETC) and frees itself at
// its last Release. The record and an object it offers forget each other when either goes.
#pragma once

#include "core/cellrange.h"
#include "platform/ole/ole.h"
#include "platform/types.h"

class CCONTAINERCELL;
struct TransferRecord;

struct TransferFormat {
  WORD rendered;
  FORMATETC format;
  STGMEDIUM medium;
};

inline constexpr int OFFERED_FORMAT_ROOM = 20;

// The module's OLE state, made by StartOleServer.
struct OleServerState {
  WORD keepAlive = 0;
  DWORD objectCount = 0;
  DWORD lockCount = 0;
  WORD oleInitialized = 0;
  WORD cfObjectDescriptor = 0, cfEmbedSource = 0, cfLinkSource = 0, cfLinkSourceDescriptor = 0;
  FORMATETC offeredFormats[OFFERED_FORMAT_ROOM]{};
  WORD offeredFormatCount = 0;
  WORD pictureFormatIndex = 0;
  WORD autoScrollZone = 11;   // pixels: the drop target's edge zones
  WORD autoScrollDelay = 50;  // milliseconds before the drop target scrolls
};
extern OleServerState* oleServerState;

// Module globals of a drag.
struct DragState {
  HWND dragSourceWindow = 0;  // the table window whose selection is dragged
  HWND dropWindow = 0;        // the table window that took the drop
};
extern DragState dragState;

struct TableOleState;
class CTDIDATAOBJECT;
class CTDIDROPSOURCE;

struct TransferRecord {
  WORD formatCount = 0;
  WORD cutTransfer = 0;
  WORD objectTransfer = 0;
  TableOleState* owner = nullptr;
  CTDIDATAOBJECT* dataObject = nullptr;
  CTDIDROPSOURCE* dropSource = nullptr;
  HGLOBAL block = 0;
  std::int16_t selectionKind = 0;
  CellRange selection{};
  std::int16_t cursorColumn = 0, cursorRow = 0;
  TransferFormat formats[OFFERED_FORMAT_ROOM]{};
  WORD firstFormat = 0;
  CCONTAINERCELL* transferredObject = nullptr;
};

// The object `transfer` offers went: the record forgets it.
void DetachTransferObject(TransferRecord* transfer);
