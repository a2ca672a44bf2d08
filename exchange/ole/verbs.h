// What the container does with one object beyond keeping it: the clipboard formats of OLE, the
// container's names told to the object, its verbs (menu and execution), the icon aspect, its
// object descriptor, its native-format block for the clipboard and for undo, and the data-provider
// objects whose text goes into the cells.
#pragma once

#include "core/cellrange.h"
#include "core/tablemessages.h"
#include "platform/ole/ole.h"
#include "platform/types.h"

class CCONTAINERCELL;
struct TransferRecord;

// The formats OLE transfers use, registered on first use.
struct OleFormats {
  WORD embeddedObject = 0;        // "Embedded Object"
  WORD embedSource = 0;           // "Embed Source"
  WORD objectDescriptor = 0;      // "Object Descriptor"
  WORD linkSource = 0;            // "Link Source"
  WORD linkSourceDescriptor = 0;  // "Link Source Descriptor"
};
const OleFormats& OleClipboardFormats();
void ResetOleFormatsForTests();

inline constexpr WORD IDS_OBJECT_DOCUMENT = 4002;  // the host name when the table has no title

// Tells the object the module's caption (string 4000) and the document name (upper-cased; string
// 4002 when empty); with a moniker, it becomes the container moniker (kept with a reference).
void SetObjectHostNames(CCONTAINERCELL* cell, IMoniker* moniker, const char* name);
// A static picture only beeps; an object from outside whose server was refused beeps too.
// Otherwise DoVerb at the object's place on the sheet, then the host names again. 0.
int DoObjectVerb(CCONTAINERCELL* cell, LONG verb);
// The object's verbs into `menu` at `position`, from IDM_OBJECT_VERB_FIRST.
void AddObjectVerbMenu(HMENU menu, UINT position, CCONTAINERCELL* cell);
// The icon aspect with the icon picture `metafilePict` (the caller keeps the block).
void SwitchObjectToIcon(CCONTAINERCELL* cell, HGLOBAL metafilePict);
// An "Object Descriptor" block for the object (pointl: the extent given).
HGLOBAL MakeObjectDescriptor(IOleObject* object, const char* sourceName, DWORD aspect, LONG x, LONG y);

// The selected object as an object stream (REC_STREAM_END, REC_BOF, REC_RANGE kind 6,
// REC_OBJECT, REC_EOF) in a new block: with its anchor for undo, without for a transfer. A given
// transfer becomes the object's pendingTransfer. 0 without a selected object or on a stream error.
HGLOBAL RenderSelectedObjectBlock(bool keepAnchor, TransferRecord* transfer);
// The current table's native records of `range` of `kind` with the writer's `flags` in a new
// memory block (REC_STREAM_END first); 0 on a stream error.
HGLOBAL WriteNativeBlock(std::int16_t kind, const CellRange* range, int flags);

// Data-provider objects (CLSID_DataProvider).
// SAVEOBJECT: the object's CF_TEXT kept as the record's providerText (a text block).
void FetchProviderText(CCONTAINERCELL* cell);
// ONCLOSE's import, after the server's call: the kept text into the cells at the anchor cell.
void ImportProviderText(CCONTAINERCELL* cell);
// For an object made from dropped data: when it is a data-provider object, the source's CF_TEXT
// goes into the cells at the cell under the drop point and the object is released (1); else 0.
int ImportProviderData(IUnknown* object, IDataObject* source);
// Pastes tab-separated lines of text at the cursor of the current table (numbers that read as
// numbers, else texts). The range pasted, or an empty one.
CellRange PasteTextAtCursor(const char* text, DWORD length);

// The drop point of the last drop that created an object (logical, sheet window).
extern POINT dropPoint;
