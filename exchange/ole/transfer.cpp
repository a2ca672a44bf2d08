// The OLE transfer source: the module's OLE state, transfer records with their data object and
// drop source, the clipboard copy and the selection drag (exchange/ole/transfer.h).
#include "exchange/ole/transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/cells.h"
#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "exchange/convert/converters.h"
#include "exchange/files/reader.h"
#include "exchange/ole/comhelp.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/verbs.h"
#include "exchange/stream.h"
#include "formula/recalc.h"
#include "platform/suite/oleui.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "render/painter.h"
#include "sheetui/undo.h"

// Offers a table's cells or its selected object to other programs through OLE, for both the
// clipboard and drag and drop. A copy or drag makes a TransferRecord, links it to the table's OLE
// state and fills it through FillTransferRecord, which takes the snapshot block and chooses the
// slice of formats on offer. A receiver's GetData then goes through RenderTransferFormat, which
// rebuilds the snapshot in a scratch table and draws or exports it from there. StartOleServer must
// succeed first, because copies and drags do nothing while oleServerState is null. The record and
// its data object can each bring about the other's end, so pointers are tested again after OLE
// calls that may release something.
OleServerState* oleServerState = nullptr;
DragState dragState;

namespace {

inline constexpr DWORD REQUIRED_OLE_BUILD = 23;

FORMATETC Offered(WORD format, DWORD tymed) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, tymed}; }

// The entry of `record` that QueryGetData accepts for `fmt`, or -1.
int FindOfferedEntry(const TransferRecord* record, const FORMATETC* fmt) {
  if (fmt == nullptr || oleServerState == nullptr) return -1;
  // Indexes are absolute positions in offeredFormats, not offsets into the record's slice. With
  // firstFormat 5 and formatCount 2, entries 5 and 6 are tried and 5 or 6 is returned, which also
  // indexes record->formats. One shared tymed bit is enough, but the aspect must be equal; the
  // device and lindex of the request are not looked at.
  for (int i = record->firstFormat; i < record->firstFormat + record->formatCount && i < OFFERED_FORMAT_ROOM; ++i) {
    const FORMATETC& offered = oleServerState->offeredFormats[i];
    if (offered.cfFormat == fmt->cfFormat && (offered.tymed & fmt->tymed) != 0 && offered.dwAspect == fmt->dwAspect) return i;
  }
  return -1;
}

void FillOfferedFormats(OleServerState* state) {
  int count = 0;
  state->offeredFormats[count++] = Offered(lifecycle.cfBraxel, TYMED_HGLOBAL);
  // Format 0 both starts and ends the converter enumeration. The limit keeps two slots free for
  // the pictures: with room for 20, converters stop at index 17 at the latest, and the metafile
  // and bitmap still fit at 18 and 19.
  for (WORD format = NextConverterClipboardFormat(0, false); format != 0 && count < OFFERED_FORMAT_ROOM - 2;
       format = NextConverterClipboardFormat(format, false)) {
    state->offeredFormats[count++] = Offered(format, TYMED_HGLOBAL);
  }
  // The bitmap must stay directly after the metafile, since FillTransferRecord reaches it as this
  // index plus one.
  state->pictureFormatIndex = static_cast<WORD>(count);
  state->offeredFormats[count++] = Offered(CF_METAFILEPICT, TYMED_MFPICT);
  state->offeredFormats[count++] = Offered(CF_BITMAP, TYMED_GDI);
  state->offeredFormatCount = static_cast<WORD>(count);
}

void TearDownOleServerState(OleServerState* state) {
  // The clipboard is emptied while OLE is still running, because it may hold a data object that
  // has to be released before OleUninitialize.
  if (lifecycle.cfBraxel != 0 && IsClipboardFormatAvailable(lifecycle.cfBraxel)) OleSetClipboard(nullptr);
  if (state->oleInitialized != 0) OleUninitialize();
  state->oleInitialized = 0;
}

}  // namespace

// ---- the data object and the drop source --------------------------------------------------------

class CTDIDATAOBJECT final : public IDataObject {
 public:
  // The count starts at 0, so the creator holds no reference. Until somebody calls AddRef, the
  // record alone keeps the object and deletes it directly.
  explicit CTDIDATAOBJECT(TransferRecord* owner) : record(owner) { ++dragState.liveDataObjects; }
  ~CTDIDATAOBJECT() { --dragState.liveDataObjects; }
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return AnswerSingleInterface(this, riid, IID_IDataObject, out);
  }
  ULONG AddRef() override { return ++refCount; }
  ULONG Release() override {
    if (refCount == 0) return 0;
    if (--refCount != 0) return refCount;
    // While attached, the last Release ends the whole record: DestroyTransferRecord clears this
    // object's back pointer, sees a count of 0 and deletes it. Nothing after this point may touch
    // a member.
    if (record != nullptr) DestroyTransferRecord(record);  // frees this object too
    else delete this;
    return 0;
  }
  HRESULT GetData(FORMATETC* fmt, STGMEDIUM* medium) override {
    if (fmt == nullptr || medium == nullptr || record == nullptr || QueryGetData(fmt) != S_OK) return DV_E_FORMATETC;
    const int entry = FindOfferedEntry(record, fmt);
    if (entry < 0) return DV_E_FORMATETC;
    // Each request is rendered anew from the record's block, so two calls for the same format give
    // two independent media. With pUnkForRelease null, the receiver frees what it gets through
    // ReleaseStgMedium.
    const int rendered = RenderTransferFormat(fmt, medium, record->objectTransfer != 0, record->block, record->owner);
    medium->pUnkForRelease = nullptr;
    // The medium now belongs to the caller, so the entry must not count as holding one, or
    // ReleaseTransferMedia would free it a second time.
    record->formats[entry].rendered = 0;
    return rendered != 0 ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  // Answers from the offered list without rendering anything, so S_OK here does not promise that
  // GetData will succeed.
  HRESULT QueryGetData(FORMATETC* fmt) override {
    if (record == nullptr) return DV_E_FORMATETC;
    return FindOfferedEntry(record, fmt) >= 0 ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (direction == DATADIR_SET) return E_NOTIMPL;
    if (direction != DATADIR_GET) return E_INVALIDARG;
    if (record == nullptr || oleServerState == nullptr) return E_OUTOFMEMORY;
    // The enumerator covers just the record's slice: all formats for cells, one or two picture
    // formats for an object.
    if (CreateFormatEnumerator(record->formatCount, &oleServerState->offeredFormats[record->firstFormat], out) != S_OK) {
      *out = nullptr;
    }
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }

  TransferRecord* record;  // null once detached
  DWORD refCount = 0;

};

class CTDIDROPSOURCE final : public IDropSource {
 public:
  explicit CTDIDROPSOURCE(TransferRecord* owner) : record(owner) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return AnswerSingleInterface(this, riid, IID_IDropSource, out);
  }
  ULONG AddRef() override { return ++refCount; }
  // Unlike the data object, the last Release here leaves the record alive and only clears its
  // pointer, so that DestroyTransferRecord does not touch a freed drop source.
  ULONG Release() override {
    if (refCount == 0) return 0;
    if (--refCount != 0) return refCount;
    if (record != nullptr) record->dropSource = nullptr;
    delete this;
    return 0;
  }
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    if (escapePressed) return DRAGDROP_S_CANCEL;
    // The drag lasts as long as the left button is down, and letting it go is the drop. Escape is
    // tested first, so it wins when both happen together.
    return (keyState & MK_LBUTTON) != 0 ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

  TransferRecord* record;
  DWORD refCount = 0;

};

IDataObject* GetTransferDataObject(TransferRecord* record) { return record != nullptr ? record->dataObject : nullptr; }
IDropSource* GetTransferDropSource(TransferRecord* record) { return record != nullptr ? record->dropSource : nullptr; }

// ---- the module's state ----------------------------------------------------------------------------

int StartOleServer() {
  if (oleServerState != nullptr) return 1;
  auto* state = new (std::nothrow) OleServerState();
  if (state == nullptr) return 0;
  state->keepAlive = 1;
  bool ok = HIWORD(OleBuildVersion()) == REQUIRED_OLE_BUILD;
  if (ok) {
    // S_FALSE, meaning OLE was already initialized on this thread, counts as success too and must
    // also be balanced by OleUninitialize, hence the flag.
    ok = OleInitialize(nullptr) >= 0;
    if (ok) state->oleInitialized = 1;
  }
  if (ok) {
    const OleFormats& formats = OleClipboardFormats();
    state->cfEmbedSource = formats.embedSource;
    state->cfObjectDescriptor = formats.objectDescriptor;
    state->cfLinkSource = formats.linkSource;
    state->cfLinkSourceDescriptor = formats.linkSourceDescriptor;
    FillOfferedFormats(state);
    // The global is set only once the format table is complete, so a non-null oleServerState means
    // OLE is running and the offered formats can be read.
    oleServerState = state;
    return 1;
  }
  TearDownOleServerState(state);
  delete state;
  return 0;
}

void StopOleServer() {
  if (oleServerState == nullptr) return;
  TearDownOleServerState(oleServerState);
  delete oleServerState;
  oleServerState = nullptr;
}

void CloseIfUnused(OleServerState* state) {
  // The count is unsigned, so lowering it at zero would wrap to a huge number.
  if (state != nullptr && state->objectCount > 0) --state->objectCount;
}

// ---- transfer records --------------------------------------------------------------------------

void DetachTransferObject(TransferRecord* transfer) {
  // The record itself stays usable: RenderTransferFormat then finds no live object and draws the
  // picture from the object stored in the block.
  if (transfer != nullptr) transfer->transferredObject = nullptr;
}

void ReleaseTransferMedia(TransferRecord* record) {
  for (TransferFormat& entry : record->formats) {
    if (entry.rendered != 0) {
      ReleaseStgMedium(&entry.medium);
      entry.rendered = 0;
    }
  }
}

void DestroyTransferRecord(TransferRecord* record) {
  if (record == nullptr) return;
  // The owner may already point at a newer record, so its pointer is cleared only when it still
  // names this one. The same test guards the object's pendingTransfer below.
  if (record->owner != nullptr && record->owner->transfer == record) record->owner->transfer = nullptr;
  if (record->transferredObject != nullptr && record->transferredObject->pendingTransfer == record) {
    record->transferredObject->pendingTransfer = nullptr;
  }
  if (record->block != 0) GlobalFree(record->block);
  record->block = 0;
  ReleaseTransferMedia(record);
  // A data object or drop source that somebody still holds is detached and frees itself at its
  // last Release; one nobody holds goes now.
  if (CTDIDATAOBJECT* data = record->dataObject; data != nullptr) {
    data->record = nullptr;
    if (data->refCount == 0) delete data;
  }
  if (CTDIDROPSOURCE* source = record->dropSource; source != nullptr) {
    source->record = nullptr;
    if (source->refCount == 0) delete source;
  }
  delete record;
}

int FillTransferRecord(bool makeBlock, bool object, TransferRecord* record) {
  // A refill replaces the data object. One that a receiver still holds is cut loose rather than
  // deleted, and so cannot reach the new contents.
  if (record->dataObject != nullptr) {
    record->dataObject->record = nullptr;
    if (record->dataObject->refCount == 0) delete record->dataObject;
  }
  record->dataObject = new (std::nothrow) CTDIDATAOBJECT(record);
  if (record->dataObject == nullptr) return 0;
  if (record->dropSource == nullptr) record->dropSource = new (std::nothrow) CTDIDROPSOURCE(record);
  if (record->dropSource == nullptr) return 0;
  TableRecord* table = tables.currentTable;
  CellRange visible{};
  record->selectionKind = GetViewAndSelection(&record->cursorColumn, &record->cursorRow, &visible, &record->selection);
  if (record->block != 0) GlobalFree(record->block);
  record->block = 0;
  // A cut gets its block even when makeBlock is false. The block is what keeps later requests
  // independent of edits to the table; without one, RenderTransferFormat uses the table's live
  // contents.
  if (makeBlock || record->cutTransfer != 0) {
    record->block = object ? RenderSelectedObjectBlock(false, record)
                           : RenderTableData(lifecycle.cfBraxel, record->selectionKind, &record->selection, true);
  }
  if (object) {
    FORMATETC metafile = oleServerState->offeredFormats[oleServerState->pictureFormatIndex];
    auto* selected = static_cast<CCONTAINERCELL*>(table->selectedObject);
    // Not every object can supply a metafile. If pictureFormatIndex is 5, an object that can
    // offers entries 5 and 6, and one that cannot offers just 6, the bitmap drawn from it.
    if (QueryObjectFormat(&metafile, selected) != 0) {
      record->formatCount = 2;
      record->firstFormat = oleServerState->pictureFormatIndex;
    } else {
      record->formatCount = 1;
      record->firstFormat = static_cast<WORD>(oleServerState->pictureFormatIndex + 1);
    }
    record->transferredObject = selected;
  } else {
    record->formatCount = oleServerState->offeredFormatCount;
    record->firstFormat = 0;
    record->transferredObject = nullptr;
  }
  for (TransferFormat& entry : record->formats) entry = TransferFormat{};
  for (int i = record->firstFormat; i < record->firstFormat + record->formatCount && i < OFFERED_FORMAT_ROOM; ++i) {
    // Entries keep the same index as in offeredFormats, and those outside the slice stay empty.
    // FindOfferedEntry's result is therefore valid for both arrays.
    record->formats[i].format = oleServerState->offeredFormats[i];
  }
  return 1;
}

HGLOBAL RenderTableData(WORD format, std::int16_t kind, const CellRange* range, bool forClipboard) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return 0;
  CellRange area = range != nullptr ? *range : CellRange{1, 1, 1, 1};
  // SEL_TABLE overrides any range passed in, so callers may give null with it. For other kinds a
  // null range stands for the single cell at column 1, row 1.
  if (kind == SEL_TABLE) area = CellRange{1, 1, static_cast<std::int16_t>(table->lastUsedColumn + 1), GetLastUsedRow()};
  if (format == CF_METAFILEPICT || format == CF_BITMAP) return RenderRangePicture(format, &area, kind);
  if (format == lifecycle.cfBraxel) return WriteNativeBlock(kind, &area, forClipboard ? 3 : 2);
  // ExportBlockViaConverter is given only the format, so the range and kind have to be set just
  // before it.
  SetTransferRange(kind, &area);
  return ExportBlockViaConverter(format);
}

HGLOBAL RenderNativeData(HGLOBAL block, WORD format) {
  if (block == 0) return 0;
  // The native format needs no parsing: the bytes are copied and the record keeps its own block,
  // because the receiver will free the one it gets.
  if (format == lifecycle.cfBraxel) {
    const DWORD size = GlobalSize(block);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (copy == 0) return 0;
    std::memcpy(GlobalLock(copy), GlobalLock(block), size);
    GlobalUnlock(block);
    GlobalUnlock(copy);
    return copy;
  }
  // Reading a block fills the current table, so a scratch table takes its place and the user's
  // cells stay untouched. From here on each path must reach PopTempTable, a failed read included.
  if (PushTempTable() == 0) return 0;
  CellRange range{};
  std::int16_t kind = SEL_CELLS;
  const int read = ReadNativeBlock(block, &range, &kind);
  HGLOBAL result = 0;
  if (read != 0) {
    if (kind == SEL_OBJECT && format == CF_METAFILEPICT) {
      // The object's own picture; without one, the object drawn into a metafile.
      STGMEDIUM medium{};
      FORMATETC fmt = Offered(format, TYMED_MFPICT);
      RenderObjectData(&fmt, &medium, static_cast<CCONTAINERCELL*>(tables.currentTable->objectListTail));
      result = medium.hGlobal != 0 ? medium.hGlobal : RenderTableData(format, kind, &range, false);
    } else {
      result = RenderTableData(format, kind, &range, false);
    }
  }
  // This has to come before PopTempTable, while the scratch table is still current; afterwards it
  // would work on the user's table.
  DestroyAllObjects();  // the scratch table's objects go with it
  PopTempTable();
  return result;
}

int ReadNativeBlock(HGLOBAL block, CellRange* range, std::int16_t* kind) {
  int result = 0;
  StreamScope scope;
  scope.Run([&] {
    if (scope.Open(static_cast<std::uintptr_t>(block), 6) == nullptr) return;
    *kind = ReadStreamRange(range);
    // The same range and kind are passed as source and destination, so the cells land where they
    // were copied from. If the stream cannot be opened, the result stays 0.
    result = ReadTableRecords(range, range, *kind, *kind, nullptr, 0);
    scope.Close();
  });
  return result;
}

int RenderTransferFormat(FORMATETC* fmt, STGMEDIUM* medium, bool object, HGLOBAL block, TableOleState* state) {
  if (medium == nullptr || fmt == nullptr) return 0;
  *medium = STGMEDIUM{};
  if (oleServerState != nullptr && fmt->cfFormat == oleServerState->cfEmbedSource) return 0;
  // Rendered from the transfer's own table, whichever is current; the current one comes back.
  KeepCurrentTable keep;
  if (state != nullptr && state->tableWindow != 0 && IsTableWindow(state->tableWindow)) SelectTable(state->tableWindow);
  if (fmt->cfFormat == CF_METAFILEPICT || fmt->cfFormat == CF_BITMAP) {
    if (object && fmt->cfFormat == CF_METAFILEPICT) {  // a bitmap is the object drawn, below
      // The live object is looked up through the state's present transfer, not passed in. It is
      // null once the object has gone, and the block is used instead.
      CCONTAINERCELL* offered = state != nullptr && state->transfer != nullptr ? state->transfer->transferredObject : nullptr;
      RenderTransferObjectFormat(fmt, medium, block, offered);
    }
    // An empty handle means that no object picture was made, either because none was asked for or
    // because the object gave none. The picture is then drawn from the block, or from the table's
    // used area when there is no block.
    if (medium->hGlobal == 0) {
      const HGLOBAL rendered = block != 0 ? RenderNativeData(block, fmt->cfFormat)
                                          : RenderTableData(fmt->cfFormat, SEL_TABLE, nullptr, false);
      if (rendered == 0) return 0;
      medium->hGlobal = rendered;
    }
    // The metafile and bitmap handles share the union slot of hGlobal, so tymed is what tells the
    // receiver how to read and free it.
    medium->tymed = fmt->cfFormat == CF_METAFILEPICT ? TYMED_MFPICT : TYMED_GDI;
  } else {
    if (fmt->cfFormat != lifecycle.cfBraxel && !HasConverterFormat(fmt->cfFormat, false)) return 0;
    const HGLOBAL rendered = block != 0 ? RenderNativeData(block, fmt->cfFormat)
                                        : RenderTableData(fmt->cfFormat, SEL_TABLE, nullptr, false);
    if (rendered == 0) return 0;
    medium->hGlobal = rendered;
    medium->tymed = TYMED_HGLOBAL;
  }
  medium->pUnkForRelease = nullptr;
  return 1;
}

void RenderTransferObjectFormat(FORMATETC* fmt, STGMEDIUM* medium, HGLOBAL block, CCONTAINERCELL* object) {
  // A live object is the final choice: even if it yields nothing, the block is not tried here. The
  // caller learns the outcome from medium->hGlobal.
  if (object != nullptr) {
    RenderObjectData(fmt, medium, object);
    return;
  }
  if (block != 0) {
    if (PushTempTable() == 0) return;
    CellRange range{};
    std::int16_t kind = SEL_OBJECT;
    if (ReadNativeBlock(block, &range, &kind) != 0) {
      RenderObjectData(fmt, medium, static_cast<CCONTAINERCELL*>(tables.currentTable->objectListTail));
    }
    DestroyAllObjects();
    PopTempTable();
    return;
  }
  if (tables.currentTable != nullptr) {
    RenderObjectData(fmt, medium, static_cast<CCONTAINERCELL*>(tables.currentTable->objectListTail));
  }
}

// ---- the clipboard and the drag -------------------------------------------------------------------

int PutTransferOnClipboard(TableOleState* state, bool object, bool cut) {
  if (state == nullptr || oleServerState == nullptr) return 0;
  OleSetClipboard(nullptr);  // the previous data object goes, and with it maybe its record
  // Emptying the clipboard may have released the old data object for the last time, which destroys
  // the record and clears state->transfer. The pointer is therefore read only now.
  if (state->transfer != nullptr) DestroyTransferRecord(state->transfer);
  auto* record = new (std::nothrow) TransferRecord();
  if (record == nullptr) return 0;
  record->formatCount = oleServerState->offeredFormatCount;
  record->cutTransfer = cut ? 1 : 0;
  record->objectTransfer = object ? 1 : 0;
  record->owner = state;
  // Record and state are linked before the fill, so that DestroyTransferRecord on failure also
  // clears the state's pointer.
  state->transfer = record;
  if (FillTransferRecord(true, object, record) == 0) {
    DestroyTransferRecord(record);
    return 0;
  }
  // If the clipboard refuses the data object, the record stays with the state, and the next copy
  // or drag of this table destroys it.
  return OleSetClipboard(record->dataObject) >= 0 ? 1 : 0;
}

int CopyToOleClipboard(bool cut, bool object) {
  TableOleState* state = CurrentOleState();
  if (state == nullptr || oleServerState == nullptr) return 0;
  // The two flags change places here: this function takes cut first, PutTransferOnClipboard takes
  // object first.
  return PutTransferOnClipboard(state, object, cut);
}

void DoSelectionDrag(HWND, TableOleState* state) {
  if (state == nullptr || oleServerState == nullptr || tables.currentTable == nullptr) return;
  dragState.dragSourceWindow = tables.currentTableWindow;
  // The clipboard keeps what it holds, unless it holds this table's transfer, which the drag
  // replaces: that one is rendered onto the classic clipboard first.
  if (state->transfer != nullptr) {
    if (state->transfer->dataObject != nullptr && OleIsCurrentClipboard(state->transfer->dataObject) == S_OK) {
      OleFlushClipboard();
    }
    // Flushing makes OLE let go of the data object, which may already have destroyed the record,
    // so the pointer is tested again.
    if (state->transfer != nullptr) DestroyTransferRecord(state->transfer);
  }
  auto* record = new (std::nothrow) TransferRecord();
  if (record == nullptr) return;
  record->cutTransfer = 1;
  record->owner = state;
  state->transfer = record;
  if (FillTransferRecord(true, false, record) == 0) {
    DestroyTransferRecord(record);
    return;
  }
  state->dragging = 1;
  dragState.dropWindow = 0;
  CTDIDATAOBJECT* data = record->dataObject;
  CTDIDROPSOURCE* source = record->dropSource;
  // These references keep both objects, and through the data object the record, alive across
  // DoDragDrop. Without them OLE's own last Release would take the count from 1 to 0 and free the
  // record that is still needed below.
  data->AddRef();
  source->AddRef();
  // This must run before the drop, because FinishDragMove adds its snapshot to the undo step that
  // a drop in the same table has made.
  DiscardUndo();
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT result = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  // The drop may have made another table current, while FinishDragMove clears cells in whichever
  // table is current, so the source is selected again first.
  if (dragState.dragSourceWindow != 0 && IsTableWindow(dragState.dragSourceWindow)) SelectTable(dragState.dragSourceWindow);
  // Source cells are cleared only after a completed move. A null data->record means the record was
  // destroyed during the drag, and then the local pointer to it must not be used.
  if (result == DRAGDROP_S_DROP && effect == DROPEFFECT_MOVE && data->record != nullptr) {
    const HWND focus = SetFocus(state->tableWindow);
    // dropWindow is still 0 if no table window took the drop, so a move into another program
    // counts as elsewhere, just like one into another table.
    const bool elsewhere = dragState.dropWindow != state->tableWindow;
    FinishDragMove(state, record, elsewhere);
    if (elsewhere) InvalidateCellArea();
    RecalcTable();
    if (focus != 0 && IsWindow(focus)) SetFocus(focus);
  } else if (dragState.dropWindow == state->tableWindow) {
    RecalcTable();
  }
  // The record goes first and detaches both objects, because they are still referenced. The two
  // Releases then free each object on its own, or leave it to a receiver that still holds it.
  if (state->transfer != nullptr) DestroyTransferRecord(state->transfer);
  data->Release();
  source->Release();
  dragState.dragSourceWindow = 0;
  dragState.dropWindow = 0;
  state->dragging = 0;
}

void StartSelectionDrag(HWND window) {
  DoSelectionDrag(window, CurrentOleState());
  if (tables.currentTable != nullptr) tables.currentTable->sizingKind = 0;
}

int NotifyTableSaved() { return 1; }

void FinishDragMove(TableOleState* state, TransferRecord* record, bool elsewhere) {
  TableRecord* table = tables.currentTable;
  const CellRange source = record->selection;
  if (elsewhere) {
    // The snapshot must precede ClearRange, or undo would bring back empty cells.
    SaveUndoSnapshot(&source, UNDO_CUT, SEL_CELLS);  // the source table's own step
    ClearRange(&source, 1);
    return;
  }
  SaveUndoSnapshot(&source, UNDO_MOVE_SOURCE, SEL_CELLS);  // added to the drop's step
  // A move inside the table: the source cells the destination does not cover are cleared, and
  // the destination becomes the selection.
  const CellRange target{state->dropColumn, state->dropRow,
                         static_cast<std::int16_t>(state->dropColumn + source.right - source.left),
                         static_cast<std::int16_t>(state->dropRow + source.bottom - source.top)};
  // The parts are the strips above, below, left and right of the target. Moving columns 2-4, rows
  // 2-5 to column 3, row 4 gives a target of columns 3-5, rows 4-7. Above is columns 2-4, rows
  // 2-3; left is column 2, rows 4-5; below would start at row 8 and right at column 6, so both are
  // empty.
  const CellRange parts[4] = {
      {source.left, source.top, source.right, static_cast<std::int16_t>(std::min<int>(source.bottom, target.top - 1))},
      {source.left, static_cast<std::int16_t>(std::max<int>(source.top, target.bottom + 1)), source.right, source.bottom},
      {source.left, std::max(source.top, target.top), static_cast<std::int16_t>(std::min<int>(source.right, target.left - 1)),
       std::min(source.bottom, target.bottom)},
      {static_cast<std::int16_t>(std::max<int>(source.left, target.right + 1)), std::max(source.top, target.top), source.right,
       std::min(source.bottom, target.bottom)},
  };
  for (const CellRange& part : parts) {
    // An empty strip shows as reversed edges, such as top 8 with bottom 5, and is skipped. The
    // strips do not overlap, so no cell is cleared twice.
    if (part.left <= part.right && part.top <= part.bottom) ClearRange(&part, 1);
  }
  table->selection = target;
  table->selectionKind = SEL_CELLS;
  table->cursorColumn = target.left;
  table->cursorRow = target.top;
  InvalidateCellArea();
}
