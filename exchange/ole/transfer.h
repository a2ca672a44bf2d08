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
  DWORD liveDataObjects = 0;  // transfer data objects not yet freed (tests check it returns to 0)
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

// Start-up and shut-down of the module's OLE (build 23 exactly, OleInitialize, the formats).
int StartOleServer();
void StopOleServer();
void CloseIfUnused(OleServerState* state);

// Copy (0, 0), Cut (1, 0) and copy of the selected object (0, 1) to the OLE clipboard. 1 when the
// clipboard took the data object.
int CopyToOleClipboard(bool cut, bool object);
int PutTransferOnClipboard(TableOleState* state, bool object, bool cut);
// The drag of the selection from the sheet window; a move clears the source cells.
void StartSelectionDrag(HWND window);
void DoSelectionDrag(HWND window, TableOleState* state);
int FillTransferRecord(bool makeBlock, bool object, TransferRecord* record);
// Destroys the record: its block and media freed, its data object and drop source freed or, when
// somebody still holds them, detached; the owner and the offered object forget it.
void DestroyTransferRecord(TransferRecord* record);
void ReleaseTransferMedia(TransferRecord* record);
// The medium for `fmt` from the block (or, without one, the table's used area). 1 rendered.
int RenderTransferFormat(FORMATETC* fmt, STGMEDIUM* medium, bool object, HGLOBAL block, TableOleState* state);
// The picture of an object: from the object, else from the object stream in `block`, else the
// current table's topmost object.
void RenderTransferObjectFormat(FORMATETC* fmt, STGMEDIUM* medium, HGLOBAL block, CCONTAINERCELL* object);
int NotifyTableSaved();
// After a drag that moved: clears the source cells the destination does not cover (all of them
// for a drop into another table) and selects the destination in the same table.
void FinishDragMove(TableOleState* state, TransferRecord* record, bool elsewhere);
IDataObject* GetTransferDataObject(TransferRecord* record);
IDropSource* GetTransferDropSource(TransferRecord* record);

// The current table's data: "BraxelCF" (flags 3 for the clipboard, else 2), a picture, or a
// converter's export format, of `range` of `kind` (SEL_TABLE: the used area). A new block or 0.
HGLOBAL RenderTableData(WORD format, std::int16_t kind, const CellRange* range, bool forClipboard);
// A format rendered from a native block through a temporary table (a copy for "BraxelCF").
HGLOBAL RenderNativeData(HGLOBAL block, WORD format);
// A native block read into the current table at its own range; its range and kind out. 1 or 0.
int ReadNativeBlock(HGLOBAL block, CellRange* range, std::int16_t* kind);
