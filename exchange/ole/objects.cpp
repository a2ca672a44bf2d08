// Embedded objects: the CCONTAINERCELL record, its creation, loading, saving, record 46 and its
// removal (exchange/ole/objects.h).
#include "exchange/ole/objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/recordcodes.h"
#include "core/table.h"
#include "exchange/ole/comhelp.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/transfer.h"
#include "exchange/ole/verbs.h"
#include "exchange/records.h"
#include "exchange/stream.h"
#include "platform/ole/regdb.h"
#include "platform/suite/oleui.h"
#include "platform/windows.h"

ObjectState objectState;

namespace {

// The answers of the security question: one per server class and table.
struct ServerAnswer {
  // Compared by address and never followed. The answers of a table that goes have to be dropped
  // with ForgetServerAnswers, or a new table at the same address would take them over.
  const TableRecord* table;
  CLSID clsid;
  bool approved;
};
std::vector<ServerAnswer> serverAnswers;

// Data-provider objects whose ONCLOSE came: their import and removal run from a timer, after the
// server's call has returned. Each entry holds one reference on its record.
std::vector<CCONTAINERCELL*> pendingCloses;
// 0 while no timer runs; one timer serves all the entries waiting.
UINT pendingTimer = 0;

CCONTAINERCELL* Head(const TableRecord* table) { return static_cast<CCONTAINERCELL*>(table->objects); }

template <typename T>
void ReleaseInto(T*& pointer) {
  // The pointer is cleared before the Release, so a call that comes back into the record on the
  // way finds null and not an object that is going.
  if (pointer != nullptr) {
    T* held = pointer;
    pointer = nullptr;
    held->Release();
  }
}

bool ClassOfObject(IUnknown* object, CLSID* clsid) {
  if (object == nullptr) return false;
  IPersist* persist = nullptr;
  if (object->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)) != S_OK || persist == nullptr) {
    return false;
  }
  const HRESULT result = persist->GetClassID(clsid);
  persist->Release();
  return result == S_OK;
}

// Everything the record holds but the record itself: the removal of the Life in objects.h.
// Returns whether the record was in its table's list (whose reference the caller gives back).
bool TearDownObject(CCONTAINERCELL* cell) {
  // The flag is set before anything is let go. Calls that the server makes during the removal,
  // such as OnClose or OnViewChange, see it and return, and a second removal does nothing.
  if ((cell->flags & OBJF_REMOVED) != 0) return false;
  cell->flags |= OBJF_REMOVED;
  const bool listed = (cell->flags & OBJF_LISTED) != 0;
  if (listed) {
    // Selection and painting work on currentTable, which may be another table when an object is
    // removed from a timer or by a server; it is put back afterwards.
    TableRecord* saved = tables.currentTable;
    if (cell->table != nullptr) tables.currentTable = cell->table;
    SelectEmbeddedObject(false, cell);
    // UnlinkObject does nothing for a record without OBJF_LISTED, so the flag may be cleared only
    // after this call.
    UnlinkObject(cell);
    InvalidateObject(cell);
    tables.currentTable = saved;
    cell->flags &= ~OBJF_LISTED;
  }
  if (cell->viewObject != nullptr) {
    // A null sink ends the view notifications before the view is released.
    cell->viewObject->SetAdvise(cell->placement.formatEtc.dwAspect, 0, nullptr);
    ReleaseInto(cell->viewObject);
  }
  if (cell->oleObject != nullptr) {
    IOleObject* ole = cell->oleObject;
    if (cell->adviseConnection != 0) ole->Unadvise(cell->adviseConnection);
    cell->adviseConnection = 0;
    // The client site is taken away before Close, so that the closing object has no site left to
    // ask for a save. Its changes are dropped with OLECLOSE_NOSAVE.
    ole->SetClientSite(nullptr);
    ole->Close(OLECLOSE_NOSAVE);
    ReleaseInto(cell->oleObject);
  }
  // The storage lies on the lock bytes, so it is released before them.
  ReleaseInto(cell->object);
  ReleaseInto(cell->storage);
  ReleaseInto(cell->containerMoniker);
  // The block's handle has to be fetched while the ILockBytes still exists. The lock bytes were
  // made without delete-on-release, so the memory is freed here by hand.
  if (cell->lockBytes != nullptr) {
    HGLOBAL block = 0;
    GetObjectStorageBlock(&block, cell);
    ReleaseInto(cell->lockBytes);
    if (block != 0) GlobalFree(block);
  }
  if (cell->providerText != 0) {
    GlobalFree(cell->providerText);
    cell->providerText = 0;
  }
  if (cell->pendingTransfer != nullptr) {
    DetachTransferObject(cell->pendingTransfer);
    cell->pendingTransfer = nullptr;
  }
  return listed;
}

// Takes an object apart while a reference the caller holds keeps its record, then gives that
// reference back: the record goes at count 0, after the list's reference is dropped too.
void RemoveHeldObject(CCONTAINERCELL* cell) {
  // With no other holders a listed record goes from 2 references to 1 and then to 0. If it was
  // torn down before, TearDownObject returns false and just the caller's reference is given back.
  const bool listed = TearDownObject(cell);
  if (listed) cell->Release();  // the list's reference
  cell->Release();
}

void RunPendingCloses(HWND, UINT, UINT timerId, DWORD) {
  // A window timer repeats until it is killed. Clearing pendingTimer lets an OnClose that arrives
  // during the loop start a new one.
  KillTimer(0, timerId);
  pendingTimer = 0;
  std::vector<CCONTAINERCELL*> closing;
  // The queue is swapped out first, so entries added while a record is being removed go into the
  // empty vector and do not disturb this loop.
  closing.swap(pendingCloses);
  for (CCONTAINERCELL* cell : closing) {
    // The object may have been removed in the normal way between its OnClose and the timer; then
    // the waiting reference is all that is left to drop.
    if ((cell->flags & OBJF_REMOVED) == 0 && cell->table != nullptr) {
      TableRecord* saved = tables.currentTable;
      // The provider's text belongs in the cells of the record's own table, not in those of the
      // table that happens to be current.
      tables.currentTable = cell->table;
      ImportProviderText(cell);
      RemoveHeldObject(cell);  // the pending entry's reference held the record until here
      tables.currentTable = saved;
    } else {
      cell->Release();  // the reference of the pending entry
    }
  }
}

}  // namespace

// Gives up the waiting closes without importing their text. The timer is killed first, so it
// cannot fire for an empty queue.
void DropPendingCloses() {
  if (pendingTimer != 0) KillTimer(0, pendingTimer);
  pendingTimer = 0;
  std::vector<CCONTAINERCELL*> closing;
  closing.swap(pendingCloses);
  for (CCONTAINERCELL* cell : closing) cell->Release();
}

void ResetObjectStateForTests() {
  serverAnswers.clear();
  DropPendingCloses();
  objectState.postWindow = 0;
  objectState.rememberedTableWindow = 0;
}

// ---- the record --------------------------------------------------------------------------------

CCONTAINERCELL::CCONTAINERCELL() { ++objectState.liveRecords; }

// A placement can come from a stored record, where a target device pointer would mean nothing, so
// it is cleared.
CCONTAINERCELL::CCONTAINERCELL(const ObjectPlacement& p) : placement(p) {
  placement.formatEtc.ptd = nullptr;
  ++objectState.liveRecords;
}

// The record has two OLE bases, each with its own pointer, so the casts matter. IUnknown is
// answered through IOleClientSite each time, which keeps the identity pointer the same.
HRESULT CCONTAINERCELL::QueryInterface(REFIID riid, void** out) {
  if (out == nullptr) return E_INVALIDARG;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
    *out = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(riid, IID_IAdviseSink)) {
    *out = static_cast<IAdviseSink*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CCONTAINERCELL::AddRef() { return ++refCount; }

ULONG CCONTAINERCELL::Release() {
  if (refCount == 0) return 0;  // an extra release of a freed record's last holder: ignored
  if (--refCount != 0) return refCount;
  // The last reference: a record that was never removed (a failed creation) is taken apart
  // first, holding a reference of its own so that the server's calls on the way cannot free it.
  if ((flags & OBJF_REMOVED) == 0) {
    refCount = 1;
    TearDownObject(this);
    if (--refCount != 0) return refCount;  // the server kept the site: it frees the record later
  }
  --objectState.liveRecords;
  delete this;
  return 0;
}

// The storing reports no result, so the server gets S_OK even when nothing could be written.
HRESULT CCONTAINERCELL::SaveObject() {
  SaveObjectToStorage(this);
  FetchProviderText(this);
  return S_OK;
}

HRESULT CCONTAINERCELL::GetMoniker(DWORD, DWORD whichMoniker, IMoniker** moniker) {
  if (moniker == nullptr) return E_INVALIDARG;
  *moniker = nullptr;
  // Just the container's moniker is known here, and it is handed out with a reference for the
  // caller. Any other request, or a record without a moniker, gives E_FAIL.
  if (whichMoniker == OLEWHICHMK_CONTAINER && containerMoniker != nullptr) {
    containerMoniker->AddRef();
    *moniker = containerMoniker;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CCONTAINERCELL::GetContainer(IOleContainer** container) {
  if (container != nullptr) *container = nullptr;
  return E_NOTIMPL;
}

HRESULT CCONTAINERCELL::ShowObject() { return S_OK; }

HRESULT CCONTAINERCELL::OnShowWindow(BOOL show) {
  if ((flags & OBJF_REMOVED) != 0) return S_OK;
  // The open state is kept even when the object has no rectangle at the moment. With one, the
  // hatching is laid over it on opening, and a redraw takes the hatching off again on closing.
  if (show) flags |= OBJF_OPEN;
  else flags &= ~OBJF_OPEN;
  TableRecord* saved = tables.currentTable;
  if (table != nullptr) tables.currentTable = table;
  RECT rect{};
  if (GetEmbeddedObjectRect(&rect, this)) {
    if (show) DrawOpenShading(this);
    else RedrawEmbeddedObject(this);
  }
  tables.currentTable = saved;
  return S_OK;
}

HRESULT CCONTAINERCELL::RequestNewObjectLayout() { return E_NOTIMPL; }

void CCONTAINERCELL::OnDataChange(FORMATETC*, STGMEDIUM*) {}

// Changes of an aspect other than the one shown need no repaint. The server can call at any
// moment, so the record's table is made current for the drawing.
void CCONTAINERCELL::OnViewChange(DWORD aspect, LONG) {
  if ((flags & OBJF_REMOVED) != 0 || aspect != placement.formatEtc.dwAspect) return;
  TableRecord* saved = tables.currentTable;
  if (table != nullptr) tables.currentTable = table;
  RedrawEmbeddedObject(this);
  tables.currentTable = saved;
}

void CCONTAINERCELL::OnRename(IMoniker*) {}
void CCONTAINERCELL::OnSave() {}

void CCONTAINERCELL::OnClose() {
  if ((flags & OBJF_REMOVED) != 0 || kind != OBJKIND_EMBEDDED || object == nullptr) return;
  CLSID clsid{};
  // When the class cannot be read, the text fetched earlier is thrown away and nothing is queued,
  // so the object stays in the table.
  if (!ClassOfObject(object, &clsid)) {
    if (providerText != 0) GlobalFree(providerText);
    providerText = 0;
    return;
  }
  if (!IsEqualCLSID(clsid, CLSID_DataProvider)) return;
  // The server is inside its own Close: the record goes once that call has returned.
  AddRef();
  pendingCloses.push_back(this);
  // Further closes join the queue of the timer already running.
  if (pendingTimer == 0) pendingTimer = SetTimer(0, 0, 0, RunPendingCloses);
}

// ---- the list ----------------------------------------------------------------------------------

void AppendObject(CCONTAINERCELL* cell) {
  // The new record becomes the tail and so the topmost object. No reference is added: the list
  // takes over the one its creator holds, and RemoveHeldObject gives it back.
  TableRecord* table = tables.currentTable;
  cell->table = table;
  cell->flags |= OBJF_LISTED;
  auto* tail = static_cast<CCONTAINERCELL*>(table->objectListTail);
  cell->prev = tail;
  if (tail != nullptr) tail->next = cell;
  else table->objects = cell;
  cell->next = nullptr;
  table->objectListTail = cell;
}

// An end of the list is mended through the table's own pointers: removing the sole record leaves
// both head and tail null. The record keeps its old links and its OBJF_LISTED flag, which
// TearDownObject clears next.
void UnlinkObject(CCONTAINERCELL* cell) {
  if ((cell->flags & OBJF_LISTED) == 0 || cell->table == nullptr) return;
  TableRecord* table = cell->table;
  if (cell->prev != nullptr) cell->prev->next = cell->next;
  else table->objects = cell->next;
  if (cell->next != nullptr) cell->next->prev = cell->prev;
  else table->objectListTail = cell->prev;
  if (table->selectedObject == cell) table->selectedObject = nullptr;
}

// Returns null when the list is sound, otherwise the first rule found broken. No selection counts
// as found, and an empty list passes when the tail is null too.
const char* CheckObjectList(const TableRecord* table) {
  const CCONTAINERCELL* previous = nullptr;
  bool selectedFound = table->selectedObject == nullptr;
  for (const CCONTAINERCELL* cell = Head(table); cell != nullptr; cell = cell->next) {
    if (cell->prev != previous) return "a record's prev is not the record before it";
    if ((cell->flags & OBJF_LISTED) == 0) return "a record in the list is not marked listed";
    if ((cell->flags & OBJF_REMOVED) != 0) return "a removed record is still in the list";
    if (cell->table != table) return "a record names another table";
    if (cell == table->selectedObject) selectedFound = true;
    previous = cell;
  }
  if (previous != table->objectListTail) return "the tail is not the last record";
  if (!selectedFound) return "the selected object is not in the list";
  return nullptr;
}

int CountTableObjects() {
  int count = 0;
  if (tables.currentTable == nullptr) return 0;
  for (const CCONTAINERCELL* cell = Head(tables.currentTable); cell != nullptr; cell = cell->next) ++count;
  return count;
}

// ---- creation and loading -------------------------------------------------------------------------

int CreateObjectStorage(ILockBytes* lockBytes, CCONTAINERCELL* cell) {
  // Given lock bytes hold a stored image, which is opened; without them an empty storage is made
  // in memory.
  HRESULT result = E_FAIL;
  if (lockBytes != nullptr) {
    // The cell owns the lock bytes from here on, even if the opening fails. ReadObjectRecord tells
    // by this field who has to free them.
    cell->lockBytes = lockBytes;
    // The storage is transacted: what is written reaches the memory block only with a Commit.
    result = StgOpenStorageOnILockBytes(lockBytes, nullptr, STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                        nullptr, 0, &cell->storage);
  } else {
    // FALSE keeps the block alive when the lock bytes are released; TearDownObject frees it.
    result = CreateILockBytesOnHGlobal(0, FALSE, &cell->lockBytes);
    if (result == S_OK) {
      result = StgCreateDocfileOnILockBytes(cell->lockBytes, STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE |
                                                                 STGM_SHARE_EXCLUSIVE,
                                            0, &cell->storage);
    }
  }
  if (result != S_OK || cell->storage == nullptr) {
    ShowMessage(tables.currentTable != nullptr ? tables.currentTable->tableWindow : 0, IDS_OBJECT_STORAGE_FAILED);
    return 0;
  }
  return 1;
}

int LoadEmbeddedObject(ILockBytes* lockBytes, CCONTAINERCELL* cell) {
  if (CreateObjectStorage(lockBytes, cell) == 0) return 0;
  IUnknown* loaded = nullptr;
  if (OleLoad(cell->storage, IID_IUnknown, nullptr, reinterpret_cast<void**>(&loaded)) != S_OK || loaded == nullptr) {
    return 0;
  }
  // A copy is passed because SetupEmbeddedObject writes to the placement's format while it reads
  // the one it is given.
  FORMATETC format = cell->placement.formatEtc;
  const int result = SetupEmbeddedObject(loaded, &format, 0, cell);
  // Once SetupEmbeddedObject has stored the pointer, the cell owns the reference even on failure.
  // It is released here only if that point was not reached.
  if (result == 0 && cell->object != loaded) loaded->Release();
  return result;
}

int SetupEmbeddedObject(IUnknown* punk, FORMATETC* fmt, DWORD icon, CCONTAINERCELL* cell) {
  if (punk == nullptr || fmt == nullptr) return 0;
  // Takes over the caller's reference. On the later failures the object stays in the cell, and the
  // cell's last Release lets it go.
  cell->object = punk;
  FORMATETC& kept = cell->placement.formatEtc;
  // An aspect of 0 on either side agrees with any other; otherwise one shared bit is enough.
  const bool aspectsMatch = kept.dwAspect == 0 || fmt->dwAspect == 0 || (kept.dwAspect & fmt->dwAspect) != 0;
  if (!(kept.cfFormat == fmt->cfFormat && (kept.tymed & fmt->tymed) != 0 && aspectsMatch && kept.ptd == fmt->ptd)) {
    kept.cfFormat = fmt->cfFormat;
    kept.dwAspect = fmt->dwAspect;
    kept.tymed = fmt->tymed;
    kept.lindex = fmt->lindex;
  }
  kept.ptd = nullptr;  // no target device is ever kept (the record writes 0)
  cell->kind = OBJKIND_EMBEDDED;
  CLSID clsid{};
  if (ClassOfObject(punk, &clsid) && (IsEqualCLSID(clsid, CLSID_StaticMetafile) || IsEqualCLSID(clsid, CLSID_StaticDib))) {
    cell->kind = OBJKIND_STATIC;
  }
  IOleLink* link = nullptr;
  if (punk->QueryInterface(IID_IOleLink, reinterpret_cast<void**>(&link)) == S_OK && link != nullptr) {
    IMoniker* source = nullptr;
    // The link test comes after the class test and overrides it. A link that can name its source
    // is linked; one that cannot has nothing to update from and is kept as a static picture.
    if (link->GetSourceMoniker(&source) == S_OK && source != nullptr) {
      cell->kind = OBJKIND_LINKED;
      source->Release();
    } else {
      cell->kind = OBJKIND_STATIC;
    }
    link->Release();
  }
  // An object without a view could not be drawn, so it is refused before it joins the list.
  if (punk->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&cell->viewObject)) != S_OK ||
      cell->viewObject == nullptr) {
    cell->viewObject = nullptr;
    return 0;
  }
  // From here on changes of the picture arrive in OnViewChange.
  cell->viewObject->SetAdvise(fmt->dwAspect, 0, static_cast<IAdviseSink*>(cell));
  if (punk->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&cell->oleObject)) != S_OK ||
      cell->oleObject == nullptr) {
    cell->oleObject = nullptr;
    return 0;
  }
  cell->oleObject->SetClientSite(static_cast<IOleClientSite*>(cell));
  // The connection is kept: the removal Unadvises by it.
  if (cell->oleObject->Advise(static_cast<IAdviseSink*>(cell), &cell->adviseConnection) != S_OK) {
    cell->adviseConnection = 0;
  }
  OleSetContainedObject(cell->oleObject, TRUE);
  char title[TABLE_TEXT_MAX + 1] = "";
  if (tables.currentTable != nullptr && tables.currentTable->tableWindow != 0) {
    GetWindowText(tables.currentTable->tableWindow, title, sizeof title);
  }
  IMoniker* moniker = nullptr;
  if (CreateFileMoniker(title, &moniker) != S_OK) moniker = nullptr;
  SetObjectHostNames(cell, moniker, title);
  if (moniker != nullptr) moniker->Release();
  if ((fmt->dwAspect & DVASPECT_ICON) != 0 && LOWORD(icon) != 0) SwitchObjectToIcon(cell, static_cast<HGLOBAL>(LOWORD(icon)));
  // Both sides 0 means that the size is not known yet, as CreateEmbeddedObject leaves it. An
  // object read from a record keeps its stored size. The fallback of 508 by 508 stays when
  // GetExtent fails or gives a side of 0.
  if (cell->placement.width == 0 && cell->placement.height == 0) {
    cell->placement.width = 508;
    cell->placement.height = 508;
    SIZEL size{0, 0};
    if (cell->oleObject->GetExtent(fmt->dwAspect, &size) == S_OK) {
      // Some objects give their height as negative because of the axis direction; the placement
      // needs the plain length.
      if (size.cy < 0) size.cy = -size.cy;
      if (size.cx != 0 && size.cy != 0) {
        const HWND frame = lifecycle.hostFrameWindow;
        const HDC dc = GetDC(frame);
        if (dc != 0) SetMapMode(dc, MM_LOMETRIC);
        // The size in pixels is multiplied by the logical units in one pixel: 96 pixels at 3 units
        // each give 288.
        cell->placement.width = XformWidthInHimetricToPixels(dc, size.cx) * std::max<std::int16_t>(mapping.pixelWidth, 1);
        cell->placement.height = XformHeightInHimetricToPixels(dc, size.cy) * std::max<std::int16_t>(mapping.pixelHeight, 1);
        if (dc != 0) ReleaseDC(frame, dc);
      }
    }
  }
  // Only the mark of foreign origin survives from earlier. This has to stand before AppendObject,
  // which sets OBJF_LISTED.
  cell->flags &= OBJF_FOREIGN;
  AppendObject(cell);
  return 1;
}

// Builds a picture object that needs no server: the default handler is given the cell's storage,
// the picture is put into its cache, and the result is saved at once. On success the caller owns
// the reference in `out`; on failure it is null.
HRESULT CreateStaticObject(IDataObject* data, FORMATETC* fmt, IUnknown** out, CCONTAINERCELL* cell) {
  *out = nullptr;
  STGMEDIUM medium{};
  HRESULT result = data->GetData(fmt, &medium);
  if (result != S_OK) return result;
  const CLSID& clsid = fmt->cfFormat == CF_METAFILEPICT ? CLSID_StaticMetafile : CLSID_StaticDib;
  IUnknown* handler = nullptr;
  result = OleCreateDefaultHandler(clsid, nullptr, IID_IUnknown, reinterpret_cast<void**>(&handler));
  if (result != S_OK || handler == nullptr) {
    ReleaseStgMedium(&medium);
    return result != S_OK ? result : E_FAIL;
  }
  IPersistStorage* persist = nullptr;
  if (handler->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)) == S_OK && persist != nullptr) {
    // The handler needs its storage before the cache is filled and saved.
    persist->InitNew(cell->storage);
  }
  IOleCache* cache = nullptr;
  result = E_FAIL;
  if (handler->QueryInterface(IID_IOleCache, reinterpret_cast<void**>(&cache)) == S_OK && cache != nullptr) {
    cache->Cache(fmt, ADVFCACHE_FORCEBUILTIN, nullptr);
    result = cache->SetData(fmt, &medium, TRUE);  // the cache owns the medium from here on
    cache->Release();
  } else {
    ReleaseStgMedium(&medium);
  }
  if (persist != nullptr) {
    // Only a cache that took the picture is saved. SaveCompleted with null tells the handler to go
    // on with the storage it has.
    if (result == S_OK) OleSave(persist, cell->storage, TRUE);
    if (result == S_OK) persist->SaveCompleted(nullptr);
    persist->Release();
  }
  if (result != S_OK) {
    handler->Release();
    return result;
  }
  *out = handler;
  return S_OK;
}

int CreateEmbeddedObject(int kind, const void* source, FORMATETC* fmt, DWORD icon, bool atPoint, const POINT* point,
                         CCONTAINERCELL* cell) {
  // What `source` points to depends on `kind`: a CLSID for a new object, a path for the two file
  // kinds, a data object for the others.
  TableRecord* table = tables.currentTable;
  if (CreateObjectStorage(nullptr, cell) == 0) return 0;
  IUnknown* created = nullptr;
  HRESULT result = E_FAIL;
  void** out = reinterpret_cast<void**>(&created);
  switch (kind) {
    case OBJCREATE_PASTE_STATIC: {
      result = CreateStaticObject(static_cast<IDataObject*>(const_cast<void*>(source)), fmt, &created, cell);
      // The remembered window is used once and cleared. If another table has become current since,
      // the picture goes back to the remembered one, and `table` is read again because the anchor
      // and the messages below use it.
      const HWND remembered = objectState.rememberedTableWindow;
      objectState.rememberedTableWindow = 0;
      if (remembered != 0 && remembered != tables.currentTableWindow && IsTableWindow(remembered)) {
        SelectTable(remembered);
        table = tables.currentTable;
      }
      break;
    }
    case OBJCREATE_NEW: {
      const auto* clsid = static_cast<const CLSID*>(source);
      result = OleCreate(*clsid, IID_IUnknown, OLERENDER_DRAW, nullptr, nullptr, cell->storage, out);
      if (result != S_OK && IsEqualCLSID(*clsid, CLSID_DataProvider)) {
        ShowMessage(table->tableWindow, IDS_PROVIDER_FAILED);
        return 0;
      }
      break;
    }
    case OBJCREATE_FROM_FILE:
      result = OleCreateFromFile(CLSID_NULL, static_cast<const char*>(source), IID_IUnknown, OLERENDER_DRAW, nullptr,
                                 nullptr, cell->storage, out);
      break;
    case OBJCREATE_FROM_DATA: {
      auto* data = static_cast<IDataObject*>(const_cast<void*>(source));
      result = OleCreateFromData(data, IID_IUnknown, OLERENDER_DRAW, nullptr, nullptr, cell->storage, out);
      // Marks the object as coming from outside, so ApproveObjectServer puts the question before
      // its server may run.
      cell->flags |= OBJF_FOREIGN;
      if (result == S_OK && atPoint && ImportProviderData(created, data) != 0) {
        // The provider's text went into the cells; the object never joined the list.
        created = nullptr;
        // The reference of the creator is dropped here because the caller takes 1 to mean that the
        // record was handed over. It must not use `cell` after such a return.
        cell->Release();
        return 1;
      }
      break;
    }
    case OBJCREATE_LINK_FILE:
      result = OleCreateLinkToFile(static_cast<const char*>(source), IID_IUnknown, OLERENDER_DRAW, nullptr, nullptr,
                                   cell->storage, out);
      break;
    case OBJCREATE_PASTE_LINK:
      result = OleCreateLinkFromData(static_cast<IDataObject*>(const_cast<void*>(source)), IID_IUnknown,
                                     OLERENDER_DRAW, nullptr, nullptr, cell->storage, out);
      cell->flags |= OBJF_FOREIGN;
      break;
    default:
      break;
  }
  if (result != S_OK || created == nullptr) {
    if (created != nullptr) created->Release();
    ShowMessage(table->tableWindow, IDS_OBJECT_CREATE_FAILED);
    return 0;
  }
  if (atPoint && point != nullptr) {
    AnchorAtPoint(*point, &cell->placement.anchorColumn, &cell->placement.anchorRow, &cell->placement.offsetX,
                  &cell->placement.offsetY);
  } else {
    // Without a point the object goes to the top-left corner of the cursor cell.
    cell->placement.anchorColumn = table->cursorColumn;
    cell->placement.anchorRow = table->cursorRow;
    cell->placement.offsetX = 0;
    cell->placement.offsetY = 0;
  }
  // A size of 0 makes SetupEmbeddedObject ask the object for its extent.
  cell->placement.width = 0;
  cell->placement.height = 0;
  if (SetupEmbeddedObject(created, fmt, icon, cell) == 0) {
    if (cell->object != created) created->Release();
    return 0;
  }
  // Selecting comes last because the record joins the table's list only in SetupEmbeddedObject.
  SelectEmbeddedObject(true, cell);
  if (kind == OBJCREATE_NEW) {
    DoObjectVerb(cell, OLEIVERB_SHOW);
    if ((cell->flags & OBJF_REMOVED) == 0) SaveObjectToStorage(cell);
  }
  return 1;
}

// ---- saving and rendering -----------------------------------------------------------------------

void SaveObjectToStorage(CCONTAINERCELL* cell) {
  if (cell->storage == nullptr || cell->object == nullptr) return;
  IPersistStorage* persist = nullptr;
  if (cell->object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)) != S_OK || persist == nullptr) {
    return;
  }
  // The object writes into its own storage, hence TRUE. It may write to the storage again only
  // after SaveCompleted.
  OleSave(persist, cell->storage, TRUE);
  persist->SaveCompleted(nullptr);
  persist->Release();
  // Without the commit the memory block would keep the old image, and GetObjectStorageBlock would
  // hand that to WriteObjectRecord.
  cell->storage->Commit(STGC_ONLYIFCURRENT);
}

// Gives the handle of the live block, not a copy. It stays the record's, so a caller may read it
// but not free it while the lock bytes are in use.
int GetObjectStorageBlock(HGLOBAL* block, CCONTAINERCELL* cell) {
  *block = 0;
  if (cell->lockBytes == nullptr) return 0;
  return GetHGlobalFromILockBytes(cell->lockBytes, block) == S_OK && *block != 0 ? 1 : 0;
}

int QueryObjectFormat(FORMATETC* format, CCONTAINERCELL* cell) {
  if (cell == nullptr || cell->object == nullptr) return 0;
  IDataObject* data = nullptr;
  if (cell->object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)) != S_OK || data == nullptr) return 0;
  const HRESULT result = data->QueryGetData(format);
  data->Release();
  return result == S_OK ? 1 : 0;
}

void RenderObjectData(FORMATETC* fmt, STGMEDIUM* medium, CCONTAINERCELL* cell) {
  // Static and linked objects render nothing here and leave the medium as the caller passed it.
  if (cell == nullptr || cell->kind != OBJKIND_EMBEDDED || cell->oleObject == nullptr) return;
  IDataObject* data = nullptr;
  if (cell->oleObject->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)) != S_OK || data == nullptr) return;
  if (fmt->cfFormat == OleClipboardFormats().embeddedObject) {
    medium->tymed = TYMED_ISTORAGE;
    if (StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                         0, &medium->pstg) == S_OK) {
      IPersistStorage* persist = nullptr;
      if (cell->object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)) == S_OK && persist != nullptr) {
        // An object with unsaved changes writes itself into the new storage; FALSE says that this
        // is not the one it was loaded from. An unchanged one is copied from the cell's storage.
        if (persist->IsDirty() == S_OK) {
          OleSave(persist, medium->pstg, FALSE);
          persist->SaveCompleted(nullptr);
        } else if (cell->storage != nullptr) {
          cell->storage->CopyTo(0, nullptr, nullptr, medium->pstg);
        }
        persist->Release();
      }
      medium->pstg->Commit(STGC_DEFAULT);
    } else {
      // The caller sees from the empty medium that nothing was rendered.
      medium->tymed = TYMED_NULL;
      medium->pstg = nullptr;
    }
  } else if (fmt->cfFormat == OleClipboardFormats().objectDescriptor) {
    medium->tymed = TYMED_HGLOBAL;
    // The placement is in tenths of a millimetre and the descriptor in hundredths, so a width of
    // 508 becomes 5080.
    medium->hGlobal = MakeObjectDescriptor(cell->oleObject, nullptr, cell->placement.formatEtc.dwAspect,
                                           cell->placement.width * 10, cell->placement.height * 10);
    if (medium->hGlobal == 0) medium->tymed = TYMED_NULL;
  } else if (fmt->cfFormat == CF_METAFILEPICT || ApproveObjectServer(cell) != 0) {
    // The picture comes from the presentation cache; any other format may need the server, which
    // runs for an object from outside only once the user allowed it.
    if (data->GetDataHere(fmt, medium) != S_OK) {
      *medium = STGMEDIUM{};
      // GetDataHere fills a medium the caller prepared. When the object refuses that, GetData lets
      // it supply its own, and a second failure leaves an empty medium.
      if (data->GetData(fmt, medium) != S_OK) *medium = STGMEDIUM{};
    }
  }
  data->Release();
}

// ---- record 46 ---------------------------------------------------------------------------------

int WriteObjectRecord(CCONTAINERCELL* cell, bool keepAnchor) {
  if (cell == nullptr && tables.currentTable != nullptr) cell = static_cast<CCONTAINERCELL*>(tables.currentTable->selectedObject);
  if (cell == nullptr) return 0;
  // The object is saved first so that the block holds its present state and not the one last
  // loaded.
  SaveObjectToStorage(cell);
  HGLOBAL block = 0;
  if (GetObjectStorageBlock(&block, cell) == 0) return 0;
  const DWORD size = GlobalSize(block);
  const auto* image = static_cast<const BYTE*>(GlobalLock(block));
  if (image == nullptr) return 0;
  ObjectPlacement placement = cell->placement;
  // Without its anchor the copy carries no place on the sheet, while its size stays. The cell's
  // own placement is not changed.
  if (!keepAnchor) {
    placement.anchorColumn = 0;
    placement.anchorRow = 0;
    placement.offsetX = 0;
    placement.offsetY = 0;
  }
  BYTE head[RECORD_HEADER_SIZE + PLACEMENT_BYTES + 4];
  WriteLE16(head, REC_OBJECT);
  // The 16-bit length field holds the low part only: an image of 100000 bytes gives 100038, stored
  // as 34502. The full size follows the placement in 32 bits, and ReadObjectRecord goes by that.
  WriteLE16(head + 2, static_cast<WORD>((size + 38) & 0xFFFF));
  StorePlacement(head + RECORD_HEADER_SIZE, placement);
  WriteLE32(head + RECORD_HEADER_SIZE + PLACEMENT_BYTES, size);
  WriteOutputBlock(head, sizeof head);
  if (size != 0) WriteOutputBlock(image, size);
  GlobalUnlock(block);
  return 1;
}

void WriteTableObjects() {
  if (tables.currentTable == nullptr) return;
  // Written from bottom to top. Reading appends record by record, so the objects keep their
  // stacking order.
  for (CCONTAINERCELL* cell = Head(tables.currentTable); cell != nullptr; cell = cell->next) WriteObjectRecord(cell, true);
}

void ReadObjectRecord(bool styleOnly, DWORD* length) {
  BYTE head[PLACEMENT_BYTES + 4];
  *length = sizeof head;
  // The length is set before the read, so the caller has a value even when the record is cut
  // short.
  if (ReadInputBlock(head, sizeof head) != sizeof head) return;
  // The caller gets the true length, even if no object comes of the record. The sum is made in 64
  // bits and held at 0xFFFFFFFF, since a size near the 32-bit limit would otherwise wrap to a
  // small number.
  const DWORD size = ReadLE32(head + PLACEMENT_BYTES);
  *length = static_cast<DWORD>(std::min<std::uint64_t>(0xFFFFFFFFu, std::uint64_t{size} + sizeof head));
  if (styleOnly || tables.currentTable == nullptr) return;
  // The image must lie inside the stream: a size past its end is no image.
  StreamObject* input = streams.currentInputStream;
  const std::int32_t position = SeekCurrentStream(1, 0, 1);
  if (input == nullptr || position < 0 || std::int64_t{size} > std::int64_t{StreamLength(input)} - position ||
      size == 0) {
    return;
  }
  // Memory is asked for only after the size was checked against the rest of the stream, so a
  // damaged size cannot demand gigabytes.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size);
  if (block == 0) return;
  void* bytes = GlobalLock(block);
  if (bytes == nullptr) {
    GlobalFree(block);
    return;
  }
  const DWORD read = ReadInputBlock(bytes, size);
  GlobalUnlock(block);
  if (read != size) {
    GlobalFree(block);
    return;
  }
  ILockBytes* lockBytes = nullptr;
  if (CreateILockBytesOnHGlobal(block, FALSE, &lockBytes) != S_OK || lockBytes == nullptr) {
    GlobalFree(block);  // the block stays the caller's when the ILockBytes cannot be made
    return;
  }
  auto* cell = new (std::nothrow) CCONTAINERCELL(LoadPlacement(head));
  if (cell == nullptr) {
    lockBytes->Release();
    GlobalFree(block);
    return;
  }
  cell->AddRef();
  // Set before loading, because SetupEmbeddedObject keeps this flag and clears the others.
  cell->flags |= OBJF_FOREIGN;
  const WORD saved = messages.quietMode;
  messages.quietMode = 1;  // a record that cannot become an object is dropped without a message
  const int loaded = LoadEmbeddedObject(lockBytes, cell);
  messages.quietMode = saved;
  if (loaded == 0) {
    // If the cell did not take the lock bytes, they and the block are still owned here. Otherwise
    // the cell's last Release frees them, and freeing them here as well would do it twice.
    if (cell->lockBytes == nullptr) {
      lockBytes->Release();
      GlobalFree(block);
    }
    cell->Release();  // frees the storage and the block
  }
}

// ---- the security question --------------------------------------------------------------------

int AskServerQuestion(REFCLSID clsid, const char* userType, const char* library) {
  const TableRecord* table = tables.currentTable;
  // The question is put once for a class in a table. A refusal is remembered like a consent, so a
  // repaint or paste does not ask again.
  for (const ServerAnswer& answer : serverAnswers) {
    if (answer.table == table && IsEqualCLSID(answer.clsid, clsid)) return answer.approved ? 1 : 0;
  }
  char format[UI_STRING_SIZE];
  std::snprintf(format, sizeof format, "%s", LoadUiString(IDS_RUN_SERVER_QUESTION));
  char question[1024];
  wsprintf(question, format, userType != nullptr && userType[0] != '\0' ? userType : "?", library);
  const HWND owner = table != nullptr ? table->tableWindow : 0;
  // Any answer but Yes, a closed box included, counts as a refusal.
  const bool approved = ShowMessageBox(owner, question, MB_YESNO | MB_ICONQUESTION) == IDYES;
  serverAnswers.push_back(ServerAnswer{table, clsid, approved});
  return approved ? 1 : 0;
}

// Fits the question to the gate that StartOle installs: a missing path is shown as empty text.
BOOL ObjectServerGate(REFCLSID clsid, const char* userType, const char* serverPath, void*) {
  return AskServerQuestion(clsid, userType, serverPath != nullptr ? serverPath : "") != 0 ? TRUE : FALSE;
}

int ApproveServerClass(REFCLSID clsid) {
  const TableRecord* table = tables.currentTable;
  // A known answer is used before the registry is read.
  for (const ServerAnswer& answer : serverAnswers) {
    if (answer.table == table && IsEqualCLSID(answer.clsid, clsid)) return answer.approved ? 1 : 0;
  }
  char key[64] = "CLSID\\";
  // The class text goes behind the 6 characters of the prefix. With its 38 characters and the 13
  // of the suffix the key needs 58 bytes with the terminator and fits the 64.
  StringFromGUID2(clsid, key + 6, static_cast<int>(sizeof key - 6));
  std::strncat(key, "\\InprocServer", sizeof key - std::strlen(key) - 1);
  char library[256] = "";
  LONG size = sizeof library;
  if (RegQueryValue(HKEY_CLASSES_ROOT, key, library, &size) != ERROR_SUCCESS || library[0] == '\0') {
    return 0;  // no server the platform would load: nothing to ask about
  }
  LPSTR userType = nullptr;
  char typeText[256] = "?";
  if (OleRegGetUserType(clsid, USERCLASSTYPE_FULL, &userType) == S_OK && userType != nullptr) {
    std::snprintf(typeText, sizeof typeText, "%s", userType);
    // OleRegGetUserType allocates the text, so it is copied and then freed here.
    CoTaskMemFree(userType);
  }
  return AskServerQuestion(clsid, typeText, library);
}

int ApproveObjectServer(CCONTAINERCELL* cell) {
  // A static picture has no server to run. An object made in this program needs no question, and
  // one whose class cannot be read is refused.
  if (cell == nullptr || cell->kind == OBJKIND_STATIC) return 0;
  if ((cell->flags & OBJF_FOREIGN) == 0) return 1;
  CLSID clsid{};
  if (!ClassOfObject(cell->object, &clsid)) return 0;
  TableRecord* saved = tables.currentTable;
  // Answers are filed under the current table, which also owns the message box, so the object's
  // own table has to be current while asking.
  if (cell->table != nullptr) tables.currentTable = cell->table;
  const int approved = ApproveServerClass(clsid);
  tables.currentTable = saved;
  return approved;
}

void ForgetServerAnswers(const TableRecord* table) {
  std::erase_if(serverAnswers, [table](const ServerAnswer& answer) { return answer.table == table; });
}

// ---- removal and accessors -------------------------------------------------------------------

void DestroyEmbeddedObject(CCONTAINERCELL* cell) {
  // A null cell is accepted and ignored.
  if (cell == nullptr) return;
  cell->AddRef();  // the record outlives the server's calls during its removal
  RemoveHeldObject(cell);
}

bool IsObjectSelected(const CCONTAINERCELL* cell) { return cell != nullptr && (cell->flags & OBJF_SELECTED) != 0; }

DWORD GetObjectSize(const CCONTAINERCELL* cell) {
  // Each side is cut to 16 bits, width low and height high: 508 by 254 gives 0x00FE01FC.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(cell->placement.width), static_cast<WORD>(cell->placement.height)));
}

// From then on ApproveObjectServer refuses the object and RenderObjectData gives nothing for it.
// The OLE object itself stays loaded and can still be drawn.
void MakeObjectStatic(CCONTAINERCELL* cell) { cell->kind = OBJKIND_STATIC; }
