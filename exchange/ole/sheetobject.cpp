// The table's OLE state and the sheet as an OLE object (exchange/ole/sheetobject.h).
#include "exchange/ole/sheetobject.h"

#include <cstdio>
#include <cstring>

#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/table.h"
#include "exchange/files/reader.h"
#include "exchange/files/writer.h"
#include "exchange/ole/commands.h"
#include "exchange/ole/droptarget.h"
#include "exchange/ole/transfer.h"
#include "exchange/ole/verbs.h"
#include "exchange/stream.h"
#include "platform/suite/oleui.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"
#include "sheetui/tablelife.h"

namespace {

// Gives a table its OLE state and presents the sheet to containers as a COM object made of an
// outer object and four nested parts. CreateTableOleState builds the state for the current table,
// ConnectTableOleState adds the drop target and the sheet object, and TearDownTableOleState takes
// them apart before the state is freed. The parts reach their table through outer->owner; as the
// data code works on the current table, they select their own table before touching its data.
// Saving and loading pass the table's records through a memory block to and from one stream of the
// container's storage.
TableOleState* StateOf(const TableRecord* table) {
  return table != nullptr ? static_cast<TableOleState*>(table->oleState) : nullptr;
}

// Makes the state's table current and leaves it so; a caller that wants the former table back must
// restore it itself, as GetData does with KeepCurrentTable. It fails when the window is no longer
// a table window, so a state whose window has gone touches no other table.
bool SelectStateTable(const TableOleState* state) {
  if (state == nullptr || state->tableWindow == 0 || !IsTableWindow(state->tableWindow)) return false;
  if (tables.currentTableWindow != state->tableWindow) SelectTable(state->tableWindow);
  return tables.currentTable != nullptr;
}

// Selects the state's table as a side effect. A state without a usable window counts as unchanged.
bool TableDirty(const TableOleState* state) {
  return SelectStateTable(state) && tables.currentTable->dataChanged != 0;
}

// The target must hold OLE_NAME_SIZE bytes. Longer names are cut with the terminator kept, and a
// null source clears the target.
void CopyName(char* target, const char* source) {
  std::snprintf(target, OLE_NAME_SIZE, "%s", source != nullptr ? source : "");
}

}  // namespace

// ---- the sheet object ------------------------------------------------------------------------------

class CSHEETOBJECT;

// The nested objects: each counts for itself and forwards to the outer object.
template <class Interface>
class NestedObject : public Interface {
 public:
  explicit NestedObject(CSHEETOBJECT* outerObject) : outer(outerObject) {}
  // Forwarded, so that a part and the outer object give the same answers and share one IUnknown.
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Not counted: the outer object owns its parts and deletes them in its destructor, so it
  // outlives them.
  CSHEETOBJECT* outer;
  // A tally for this part alone; no deletion depends on it.
  DWORD localCount = 0;

 protected:
  // Protected and not virtual, so a part cannot be deleted through this base, only through its
  // final class.
  ~NestedObject() = default;
};

class CSOIOLEOBJECT final : public NestedObject<IOleObject> {
 public:
  using NestedObject::NestedObject;
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT SetHostNames(LPCSTR app, LPCSTR doc) override;
  HRESULT Close(DWORD option) override;
  HRESULT SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** out) override;
  HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return S_OK; }
  HRESULT GetClipboardData(DWORD, IDataObject** out) override {
    if (out != nullptr) *out = nullptr;
    return S_OK;
  }
  HRESULT DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND, const RECT*) override;
  HRESULT EnumVerbs(IEnumOLEVERB** out) override {
    if (out != nullptr) *out = nullptr;
    // This status sends the caller to the registry for the answer, so the verbs need no list here.
    // The user type and the status bits are answered the same way.
    return OLE_S_USEREG;
  }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID* clsid) override {
    *clsid = CLSID_Sheet;
    return S_OK;
  }
  HRESULT GetUserType(DWORD, LPSTR* out) override {
    if (out != nullptr) *out = nullptr;
    return OLE_S_USEREG;
  }
  HRESULT SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT Unadvise(DWORD connection) override;
  HRESULT EnumAdvise(IEnumSTATDATA** out) override;
  HRESULT GetMiscStatus(DWORD, DWORD*) override { return OLE_S_USEREG; }
  HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
};

class CSOIDATAOBJECT final : public NestedObject<IDataObject> {
 public:
  using NestedObject::NestedObject;
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM* medium) override {
    // A caller that releases the medium in spite of the error then finds no stray release object
    // in it.
    if (medium != nullptr) medium->pUnkForRelease = nullptr;
    return DV_E_FORMATETC;
  }
  // GetData asks this first, so the formats accepted here decide what can be rendered.
  HRESULT QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return DV_E_FORMATETC;
    // The aspect is tested as a bit mask: content (1) and printed document (8) pass, while an icon
    // request (4) is refused.
    if (format->cfFormat == CF_METAFILEPICT && (format->dwAspect & (DVASPECT_CONTENT | DVASPECT_DOCPRINT)) != 0) {
      return OleStdQueryFormatMedium(format, TYMED_MFPICT);
    }
    if (format->cfFormat == CF_TEXT) return OleStdQueryFormatMedium(format, TYMED_HGLOBAL);
    return DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    if (out != nullptr) *out = nullptr;
    return OLE_S_USEREG;
  }
  HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override;
  HRESULT DUnadvise(DWORD connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
};

class CSOIPSTORAGE final : public NestedObject<IPersistStorage> {
 public:
  using NestedObject::NestedObject;
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = CLSID_Sheet;
    return S_OK;
  }
  HRESULT IsDirty() override;
  HRESULT InitNew(IStorage*) override;
  HRESULT Load(IStorage* storage) override;
  HRESULT Save(IStorage* storage, BOOL sameAsLoad) override;
  // Load and Save keep no pointer to the storage once they return, so there is nothing to take up
  // or let go of here.
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }
};

// The route for a table that stands for a file: Load records the name and opens the file through a
// hook, while saving through this interface is refused.
class CSOIPFILE final : public NestedObject<IPersistFile> {
 public:
  using NestedObject::NestedObject;
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = CLSID_Sheet;
    return S_OK;
  }
  HRESULT IsDirty() override;
  HRESULT Load(LPCSTR name, DWORD mode) override;
  HRESULT Save(LPCSTR, BOOL) override { return E_NOTIMPL; }
  HRESULT SaveCompleted(LPCSTR) override { return E_NOTIMPL; }
  HRESULT GetCurFile(LPSTR* out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
};

// Starts with a count of 0 and belongs to TableOleState, which holds it by plain pointer.
// References from outside never delete it; TearDownTableOleState does.
class CSHEETOBJECT final : public IUnknown {
 public:
  explicit CSHEETOBJECT(TableOleState* state) : owner(state) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_INVALIDARG;
    // The same pointer comes back whichever part was asked, which is how COM clients tell that two
    // interfaces belong to one object.
    if (IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(this);
    } else if (IsEqualIID(riid, IID_IDataObject) && dataObject != nullptr) {
      *out = static_cast<IDataObject*>(dataObject);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*out)->AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refCount; }
  ULONG Release() override {
    // A release too many stops at 0; the unsigned count would otherwise wrap to a huge value.
    if (refCount == 0) return 0;
    if (--refCount == 0) CloseIfUnused(oleServerState);
    return refCount;  // the object stays until its table's state is torn down
  }
  // The holders and the site are counted references and are released. The parts are deleted
  // outright, because their Release only counts.
  ~CSHEETOBJECT() {
    if (dataAdviseHolder != nullptr) dataAdviseHolder->Release();
    if (oleAdviseHolder != nullptr) oleAdviseHolder->Release();
    if (clientSite != nullptr) clientSite->Release();
    delete persistStorage;
    delete persistFile;
    delete dataObject;
    delete oleObject;
  }

  // The container is told to save: its site saves the object, the holders send OnSave.
  void TellContainerToSave() {
    // The save comes before the notice, so sinks hear of it once the container has been asked to
    // store the object.
    if (clientSite != nullptr) clientSite->SaveObject();
    if (oleAdviseHolder != nullptr) oleAdviseHolder->SendOnSave();
  }

  DWORD refCount = 0;
  TableOleState* owner;
  CSOIPSTORAGE* persistStorage = nullptr;
  CSOIPFILE* persistFile = nullptr;
  CSOIDATAOBJECT* dataObject = nullptr;
  IDataAdviseHolder* dataAdviseHolder = nullptr;
  CSOIOLEOBJECT* oleObject = nullptr;
  IOleAdviseHolder* oleAdviseHolder = nullptr;
  IOleClientSite* clientSite = nullptr;
};

template <class Interface>
HRESULT NestedObject<Interface>::QueryInterface(REFIID riid, void** out) {
  return outer->QueryInterface(riid, out);
}
template <class Interface>
ULONG NestedObject<Interface>::AddRef() {
  // The count is passed on as well, so a client holding just one part still shows up in the outer
  // object's refCount.
  ++localCount;
  return outer->AddRef();
}
template <class Interface>
ULONG NestedObject<Interface>::Release() {
  if (localCount > 0) --localCount;
  return outer->Release();
}

HRESULT CSOIOLEOBJECT::SetClientSite(IOleClientSite* site) {
  // The new site is referenced before the old one is released; in the other order, setting the
  // same site again could destroy it in between.
  if (site != nullptr) site->AddRef();
  if (outer->clientSite != nullptr) outer->clientSite->Release();
  outer->clientSite = site;
  return S_OK;
}

HRESULT CSOIOLEOBJECT::GetClientSite(IOleClientSite** site) {
  *site = outer->clientSite;
  // The caller receives a reference of its own and has to release it.
  if (*site != nullptr) (*site)->AddRef();
  return S_OK;
}

HRESULT CSOIOLEOBJECT::SetHostNames(LPCSTR app, LPCSTR doc) {
  CopyName(outer->owner->containerAppName, app);
  CopyName(outer->owner->containerDocName, doc);
  // The title and the menu text contain the container's document name, so both are rebuilt once
  // the names are stored.
  UpdateEmbeddingTitle(outer->owner);
  return S_OK;
}

HRESULT CSOIOLEOBJECT::Close(DWORD option) {
  TableOleState* state = outer->owner;
  // Stays false for a close without saving. OLECLOSE_SAVEIFDIRTY saves a changed table without
  // asking, and OLECLOSE_PROMPTSAVE leaves it to the user.
  bool save = false;
  if (option == OLECLOSE_SAVEIFDIRTY) save = TableDirty(state);
  if (option == OLECLOSE_PROMPTSAVE && TableDirty(state)) {
    char text[UI_STRING_SIZE];
    std::snprintf(text, sizeof text, "%s", GetSuiteString(9962));
    const int answer = ShowMessageBox(GetActiveWindow(), text, MB_YESNOCANCEL);
    // Returns before anything has been sent, so after Cancel the table stays open and the
    // container hears of no close.
    if (answer == IDCANCEL) return OLE_E_PROMPTSAVECANCELLED;
    save = answer == IDYES;
  }
  if (save) outer->TellContainerToSave();
  if (outer->oleAdviseHolder != nullptr) outer->oleAdviseHolder->SendOnClose();
  // Posted and not sent: the window handles the message after this method has returned, so the
  // state and the outer object are not torn down while still in use here.
  if (state->tableWindow != 0) PostMessage(state->tableWindow, WM_CLOSE, 0, 0);
  return S_OK;
}

// The arguments are ignored. The site is asked for the object's full moniker, and the object is
// registered as running under it.
HRESULT CSOIOLEOBJECT::SetMoniker(DWORD, IMoniker*) {
  TableOleState* state = outer->owner;
  // The old registration goes first, even if no new one follows, so the object is never listed
  // under an outdated name.
  OleStdRevokeAsRunning(&state->runningRegistration);
  if (outer->clientSite == nullptr) return E_FAIL;
  IMoniker* full = nullptr;
  // ONLYIFTHERE keeps the container from creating a moniker just for this; if it has none, the
  // object stays unregistered.
  const HRESULT result = outer->clientSite->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJFULL, &full);
  if (result == S_OK && full != nullptr) {
    OleStdRegisterAsRunning(outer, full, &state->runningRegistration);
    // Gives back the reference that GetMoniker handed over.
    full->Release();
  }
  return result;
}

HRESULT CSOIOLEOBJECT::GetMoniker(DWORD, DWORD, IMoniker** out) {
  *out = nullptr;
  if (outer->clientSite == nullptr) return S_OK;
  return outer->clientSite->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJFULL, out);
}

HRESULT CSOIOLEOBJECT::DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND, const RECT*) {
  TableOleState* state = outer->owner;
  switch (verb) {
    case OLEIVERB_HIDE:
      if (state->tableWindow != 0) ShowWindow(state->tableWindow, SW_HIDE);
      return S_OK;
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_OPEN:
      // IsWindowVisible also takes the parent windows into account, so the frame is shown before
      // the table window is tested.
      if (lifecycle.hostFrameWindow != 0) ShowWindow(lifecycle.hostFrameWindow, SW_SHOWNORMAL);
      if (state->tableWindow != 0 && IsWindow(state->tableWindow)) {
        if (!IsWindowVisible(state->tableWindow)) ShowWindow(state->tableWindow, SW_SHOWNORMAL);
        SetFocus(state->tableWindow);
      }
      return S_OK;
    default:
      // This is a success code, so a caller testing only for failure will not notice that the verb
      // was unknown.
      return OLEOBJ_S_INVALIDVERB;
  }
}

HRESULT CSOIOLEOBJECT::Advise(IAdviseSink* sink, DWORD* connection) {
  // The holder is created with the first sink. After a failure the pointer is null again, so the
  // other methods see no holder and the next Advise tries once more.
  if (outer->oleAdviseHolder == nullptr) {
    if (const HRESULT made = CreateOleAdviseHolder(&outer->oleAdviseHolder); made != S_OK) {
      outer->oleAdviseHolder = nullptr;
      return made;
    }
  }
  return outer->oleAdviseHolder->Advise(sink, connection);
}

HRESULT CSOIOLEOBJECT::Unadvise(DWORD connection) {
  // Without a holder no connection was ever handed out, so there is none to end.
  if (outer->oleAdviseHolder == nullptr) return E_FAIL;
  return outer->oleAdviseHolder->Unadvise(connection);
}

HRESULT CSOIOLEOBJECT::EnumAdvise(IEnumSTATDATA** out) {
  if (outer->oleAdviseHolder == nullptr) {
    if (out != nullptr) *out = nullptr;
    return E_FAIL;
  }
  return outer->oleAdviseHolder->EnumAdvise(out);
}

HRESULT CSOIDATAOBJECT::GetData(FORMATETC* format, STGMEDIUM* medium) {
  // Also turns away a null format, which lets the code below read its fields.
  if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
  // The data of the object's own table, whichever table is current; that one comes back.
  KeepCurrentTable keep;
  if (!SelectStateTable(outer->owner)) return DV_E_FORMATETC;
  if (format->cfFormat == CF_TEXT) {
    *medium = STGMEDIUM{};
    // The medium was zeroed and so names no release object; whoever releases it frees this text
    // block.
    const HGLOBAL text = RenderTableData(CF_TEXT, SEL_TABLE, nullptr, false);
    if (text == 0) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = text;
    return S_OK;
  }
  // Leaves the metafile, the only other format QueryGetData lets through.
  return RenderTransferFormat(format, medium, false, 0, outer->owner) != 0 ? S_OK : DV_E_FORMATETC;
}

HRESULT CSOIDATAOBJECT::DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) {
  if (connection != nullptr) *connection = 0;
  // Made on first use, as for the OLE sinks. The holder is given this part as the data source from
  // which it fetches what it sends.
  if (outer->dataAdviseHolder == nullptr && CreateDataAdviseHolder(&outer->dataAdviseHolder) != S_OK) {
    outer->dataAdviseHolder = nullptr;
    return E_OUTOFMEMORY;
  }
  return outer->dataAdviseHolder->Advise(this, format, advf, sink, connection);
}

HRESULT CSOIDATAOBJECT::DUnadvise(DWORD connection) {
  if (outer->dataAdviseHolder == nullptr) return E_FAIL;
  return outer->dataAdviseHolder->Unadvise(connection);
}

// S_OK means changed and S_FALSE unchanged; both are success codes, so callers must compare the
// value itself.
HRESULT CSOIPSTORAGE::IsDirty() { return TableDirty(outer->owner) ? S_OK : S_FALSE; }

HRESULT CSOIPSTORAGE::InitNew(IStorage*) {
  outer->owner->embeddingMode = EMBED_EMBEDDED;
  return E_NOTIMPL;
}

HRESULT CSOIPSTORAGE::Load(IStorage* storage) {
  TableOleState* state = outer->owner;
  state->embeddingMode = EMBED_EMBEDDED;
  // The table is emptied before reading, so when the load then fails the former content is already
  // gone.
  if (!SelectStateTable(state) || ResetTable(state->tableWindow) == 0) return E_FAIL;
  // LoadTableFromOleStorage fills whichever table is current, so the selection is made again after
  // the reset.
  SelectTable(state->tableWindow);
  if (LoadTableFromOleStorage(storage) == 0) return E_FAIL;
  InvalidateRect(state->tableWindow, nullptr, TRUE);
  return S_OK;
}

HRESULT CSOIPSTORAGE::Save(IStorage* storage, BOOL) {
  TableOleState* state = outer->owner;
  if (storage == nullptr || !SelectStateTable(state)) return E_FAIL;
  // The class id marks the storage as a sheet, so that OLE can find the server for it when the
  // object is next opened.
  if (WriteClassStg(storage, CLSID_Sheet) != S_OK) return E_FAIL;
  return SaveTableIntoStorage(state->tableWindow, storage) != 0 ? S_OK : E_FAIL;
}

HRESULT CSOIPFILE::IsDirty() { return TableDirty(outer->owner) ? S_OK : S_FALSE; }

HRESULT CSOIPFILE::Load(LPCSTR name, DWORD) {
  TableOleState* state = outer->owner;
  state->embeddingMode = EMBED_FILE_LINK;
  CopyName(state->fileName, name);
  // Without the hook or a usable table, only the mode and the name are recorded.
  if (tableFileHooks.openTableFile != nullptr && state->tableWindow != 0 && SelectStateTable(state)) {
    tableFileHooks.openTableFile(state->tableWindow, state->fileName);
  }
  return S_OK;
}

// ---- the state -------------------------------------------------------------------------------------

TableOleState* CurrentOleState() { return StateOf(tables.currentTable); }

// The pointer is borrowed: no reference is added, unlike in the two functions that follow, whose
// callers must release what they get.
IUnknown* GetSheetObjectUnknown(TableOleState* state) {
  return state != nullptr ? static_cast<IUnknown*>(state->sheetObject) : nullptr;
}

IOleObject* SheetOleObjectForTests(TableOleState* state) {
  if (state == nullptr || state->sheetObject == nullptr || state->sheetObject->oleObject == nullptr) return nullptr;
  state->sheetObject->oleObject->AddRef();
  return state->sheetObject->oleObject;
}

IPersistStorage* SheetPersistStorageForTests(TableOleState* state) {
  if (state == nullptr || state->sheetObject == nullptr || state->sheetObject->persistStorage == nullptr) return nullptr;
  state->sheetObject->persistStorage->AddRef();
  return state->sheetObject->persistStorage;
}

// Returns 0 at the first failure and leaves what was already made in the state;
// CreateTableOleState then calls TearDownTableOleState, which tests each piece before undoing it.
int ConnectTableOleState(TableOleState* state) {
  state->dropTarget = new (std::nothrow) CIDROPTARGET(state);
  if (state->dropTarget == nullptr) return 0;
  state->dropTarget->AddRef();
  // The external lock keeps the drop target alive independently of its clients; the teardown takes
  // it off with the opposite flag.
  CoLockObjectExternal(state->dropTarget, TRUE, FALSE);
  if (state->tableWindow != 0 && tables.currentTable != nullptr) {
    // The window is remembered so that the teardown revokes the same one, whichever table is
    // current by then.
    state->dropTargetWindow = tables.currentTable->gridWindow;
    if (state->dropTargetWindow != 0) RegisterDragDrop(state->dropTargetWindow, state->dropTarget);
  }
  state->sheetObject = new (std::nothrow) CSHEETOBJECT(state);
  if (state->sheetObject == nullptr) return 0;
  if (oleServerState != nullptr) ++oleServerState->objectCount;
  CSHEETOBJECT* object = state->sheetObject;
  object->persistStorage = new (std::nothrow) CSOIPSTORAGE(object);
  object->persistFile = new (std::nothrow) CSOIPFILE(object);
  object->dataObject = new (std::nothrow) CSOIDATAOBJECT(object);
  object->oleObject = new (std::nothrow) CSOIOLEOBJECT(object);
  // One test after all four allocations is enough, since the destructor of the outer object copes
  // with parts that are null.
  if (object->persistStorage == nullptr || object->persistFile == nullptr || object->dataObject == nullptr ||
      object->oleObject == nullptr) {
    return 0;
  }
  if (oleServerState != nullptr) oleServerState->keepAlive = 1;
  return 1;
}

namespace {

void TearDownTableOleState(TableOleState* state) {
  // The clipboard keeps this table's data: rendered onto the classic clipboard before the table goes.
  if (state->transfer != nullptr && state->transfer->dataObject != nullptr &&
      OleIsCurrentClipboard(GetTransferDataObject(state->transfer)) == S_OK) {
    OleFlushClipboard();
  }
  if (state->dropTarget != nullptr) {
    if (state->tableWindow != 0 && state->dropTargetWindow != 0) RevokeDragDrop(state->dropTargetWindow);
    CoLockObjectExternal(state->dropTarget, FALSE, TRUE);
    CIDROPTARGET* target = state->dropTarget;
    state->dropTarget = nullptr;
    // OLE may still hold a reference, so the drop target can outlive the state; clearing its owner
    // stops it from reaching freed memory.
    target->owner = nullptr;
    target->Release();
  }
  if (state->runningRegistration != 0) OleStdRevokeAsRunning(&state->runningRegistration);
  if (state->sheetObject != nullptr) {
    CSHEETOBJECT* object = state->sheetObject;
    // Holds a reference across the disconnect, so that dropping the remote ones does not bring the
    // count to 0 in the middle of it.
    object->AddRef();
    // Cuts off clients in other processes before the object is deleted under them.
    CoDisconnectObject(object, 0);
    object->Release();
    // Cleared before the delete, because the destructor releases the site and the holders, and
    // code that runs then must not find the object through the state.
    state->sheetObject = nullptr;
    delete object;
  }
  // Comes last, since the clipboard flush at the top still needs the transfer record.
  if (state->transfer != nullptr) DestroyTransferRecord(state->transfer);
}

}  // namespace

int CreateTableOleState(HWND window) {
  TableRecord* table = tables.currentTable;
  // A table has at most one state; a second call fails and leaves the first untouched.
  if (table == nullptr || table->oleState != nullptr) return 0;
  auto* state = new (std::nothrow) TableOleState();
  if (state == nullptr) return 0;
  state->tableWindow = window;
  if (ConnectTableOleState(state) == 0) {
    TearDownTableOleState(state);
    delete state;
    return 0;
  }
  // Attached only once everything is connected, so CurrentOleState never returns a half-built
  // state.
  table->oleState = state;
  return 1;
}

// Works on the current table, so the table being closed must be selected first. The table pointer
// is taken before the teardown, so the right record is cleared even if the selection changes
// meanwhile.
void DestroyTableOleState() {
  TableRecord* table = tables.currentTable;
  TableOleState* state = StateOf(table);
  if (state == nullptr) return;
  TearDownTableOleState(state);
  delete state;
  table->oleState = nullptr;
}

WORD GetTableEmbeddingMode() {
  const TableOleState* state = CurrentOleState();
  return state != nullptr ? state->embeddingMode : EMBED_NONE;
}

void UpdateEmbeddingMenuItems(HMENU menu, TableOleState* state) {
  if (menu == 0 || state == nullptr) return;
  // A maximized MDI child puts its system menu at the front of the menu bar, which moves the File
  // menu from position 0 to 1.
  const int position = state->tableWindow != 0 && IsZoomed(state->tableWindow) ? 1 : 0;
  const HMENU file = GetSubMenu(menu, position);
  if (file == 0) return;
  char text[1024];  // wsprintf writes at most 1024 bytes: a long document name is cut there
  if (state->embeddingMode == EMBED_EMBEDDED) {
    // The command id changes along with the text, and the other branch changes it back. When the
    // item already carries the wanted id, the lookup by the old one finds nothing and the menu
    // item stays as it is.
    ModifyMenu(file, 8018, MF_BYCOMMAND | MF_STRING, IDM_UPDATE, GetSuiteString(9954));
    ModifyMenu(file, 8019, MF_BYCOMMAND | MF_STRING, 8019, GetSuiteString(9956));
    char format[UI_STRING_SIZE];
    std::snprintf(format, sizeof format, "%s", GetSuiteString(9958));
    wsprintf(text, format, state->containerDocName);
    ModifyMenu(file, 8003, MF_BYCOMMAND | MF_STRING, 8003, text);
  } else {
    ModifyMenu(file, IDM_UPDATE, MF_BYCOMMAND | MF_STRING, 8018, GetSuiteString(9953));
    ModifyMenu(file, 8019, MF_BYCOMMAND | MF_STRING, 8019, GetSuiteString(9955));
    ModifyMenu(file, 8003, MF_BYCOMMAND | MF_STRING, 8003, GetSuiteString(9957));
  }
}

void UpdateEmbeddingMenu(HMENU menu) { UpdateEmbeddingMenuItems(menu, CurrentOleState()); }

void UpdateEmbeddingTitle(TableOleState* state) {
  if (state == nullptr || state->tableWindow == 0) return;
  char title[1024];
  if (state->embeddingMode == EMBED_EMBEDDED) {
    // The title is bounded: a long document name is cut, never written past the buffer.
    char format[UI_STRING_SIZE];
    std::snprintf(format, sizeof format, "%s", GetSuiteString(IDS_EMBEDDED_TITLE));
    wsprintf(title, format, state->containerDocName);
    // Cuts the title to TABLE_TEXT_MAX characters; that constant must stay below the buffer's
    // 1024.
    title[TABLE_TEXT_MAX] = '\0';
  } else {
    std::snprintf(title, sizeof title, "%s", state->fileName);
  }
  SetWindowText(state->tableWindow, title);
  // The menu depends on the same mode and document name as the title, so the two are refreshed
  // together.
  UpdateEmbeddingMenuItems(lifecycle.moduleMenu, state);
}

// Asks for the save whether or not the table has changed.
void UpdateContainer(TableOleState* state) {
  if (state != nullptr && state->sheetObject != nullptr) state->sheetObject->TellContainerToSave();
}

int SaveTableIntoStorage(HWND window, IStorage* storage) {
  // The native records are written into memory first, then into the stream in one write.
  HGLOBAL block = 0;
  DWORD size = 0;
  StreamScope scope;
  // A nonzero code means the writing was broken off; block and size are declared outside so that
  // they can be checked and freed afterwards.
  const int code = scope.Run([&] {
    if (scope.Open(0, 5) == nullptr) return;
    WriteTableRecords(window, SEL_TABLE, nullptr, false, 3);
    // Read before Close: the position after the last record is the length of the data, while the
    // memory block may be larger.
    size = static_cast<DWORD>(SeekCurrentStream(0, 0, 1));
    block = scope.Close();
  });
  if (code != 0 || block == 0) {
    if (block != 0) GlobalFree(block);
    return 0;
  }
  IStream* stream = nullptr;
  int result = 0;
  // STGM_CREATE replaces a stream left by an earlier save. LoadTableFromOleStorage opens the
  // stream by the same name, so the two must agree.
  if (storage->CreateStream("SHEET", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream) == S_OK &&
      stream != nullptr) {
    ULONG written = 0;
    const void* bytes = GlobalLock(block);
    const HRESULT wrote = stream->Write(bytes, size, &written);
    GlobalUnlock(block);
    // A short write counts as a failure, even if the stream reported success.
    result = wrote == S_OK && written == size ? 1 : 0;
    stream->Release();
  }
  GlobalFree(block);
  return result;
}

int LoadTableFromOleStorage(IStorage* storage) {
  if (storage == nullptr) return 0;
  IStream* stream = nullptr;
  if (storage->OpenStream("SHEET", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK || stream == nullptr) return 0;
  STATSTG stat{};
  int result = 0;
  // An empty stream is refused, and the upper limit makes sure the 64-bit size fits the DWORD it
  // is cast to.
  if (stream->Stat(&stat, STATFLAG_NONAME) == S_OK && stat.cbSize.QuadPart > 0 && stat.cbSize.QuadPart < 0x7FFF0000u) {
    const auto size = static_cast<DWORD>(stat.cbSize.QuadPart);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block != 0) {
      ULONG read = 0;
      const HRESULT got = stream->Read(GlobalLock(block), size, &read);
      GlobalUnlock(block);
      // A stream that delivers fewer bytes than it announced is not parsed at all.
      if (got == S_OK && read == size) {
        StreamScope scope;
        scope.Run([&] {
          if (scope.Open(static_cast<std::uintptr_t>(block), 6) == nullptr) return;
          // If reading is broken off, this assignment does not happen and the result stays 0.
          result = ReadWholeTable();
          scope.Close();
        });
      }
      // The block belongs to this function and is freed on success and failure alike, after the
      // reader has finished with it.
      GlobalFree(block);
    }
  }
  stream->Release();
  return result;
}
