// A server object of the tests' own: IOleObject, IViewObject, IDataObject and IPersistStorage on one
// record, logging the container's calls in order, with knobs for the servers that misbehave (a
// site kept after SetClientSite(null), an OnClose sent from inside Close, a negative extent).
#pragma once

#include <string>
#include <vector>

#include "platform/ole/ole.h"
#include "platform/windows.h"

// Stands in for an OLE server so that tests can watch a container work with it. One reference
// count and one call log serve the four interfaces, so calls that arrive through different
// interface pointers land in a single ordered list. Knobs are plain fields that a test sets before
// it drives the container; methods with no part in a test return a fixed result and are mostly not
// logged. The site and the sinks are held by counted references that the container's own later
// calls give back. The object lives on the heap and ends with its last Release.
class FakeObject final : public IOleObject, public IViewObject, public IDataObject, public IPersistStorage {
 public:
  // Knobs.
  CLSID clsid = CLSID{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  // HIMETRIC units are 0.01 mm, so 2540 is one inch wide and 1270 half an inch high. GetExtent
  // hands this out unchanged, sign included.
  SIZEL extent{2540, -1270};   // HIMETRIC, cy negative as some servers give it
  // The old site then moves to lateSite with its reference, and a test must call ReleaseLateSite
  // to give it back.
  bool keepSiteLate = false;   // SetClientSite(null) does not release the old site
  bool onCloseInClose = false; // Close sends OnClose to the advise sink from inside
  bool link = false;           // answers IOleLink? (not built: always no)

  // What the container did.
  std::vector<std::string> calls;
  IOleClientSite* site = nullptr;
  IOleClientSite* lateSite = nullptr;  // the site kept by keepSiteLate
  IAdviseSink* sink = nullptr;         // IOleObject::Advise's sink
  IAdviseSink* viewSink = nullptr;     // IViewObject::SetAdvise's sink
  ULONG refs = 1;                      // the creator's reference
  // Shared by all instances: the constructor raises it and the final Release lowers it, so a test
  // that expects 0 at its end finds a leaked reference.
  static inline int live = 0;

  FakeObject() { ++live; }

  // Tests compare these strings exactly or by prefix, so a changed wording or number format breaks
  // them.
  void Log(const std::string& call) { calls.push_back(call); }
  void ReleaseLateSite() {
    if (lateSite != nullptr) {
      IOleClientSite* held = lateSite;
      // Cleared before the Release, so a call back into this method from there finds null and
      // cannot release the site twice.
      lateSite = nullptr;
      held->Release();
    }
  }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    // IUnknown is a base of each of the four interfaces, so the cast must pick one. Using
    // IOleObject every time gives the single identity pointer that COM requires.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject)) *out = static_cast<IOleObject*>(this);
    else if (IsEqualIID(riid, IID_IViewObject)) *out = static_cast<IViewObject*>(this);
    else if (IsEqualIID(riid, IID_IDataObject)) *out = static_cast<IDataObject*>(this);
    else if (IsEqualIID(riid, IID_IPersistStorage) || IsEqualIID(riid, IID_IPersist)) *out = static_cast<IPersistStorage*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    if (--refs != 0) return refs;
    Log("freed");
    --live;
    delete this;
    return 0;
  }

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* newSite) override {
    Log(newSite != nullptr ? "SetClientSite" : "SetClientSite(null)");
    // The new site gains its reference before the old one loses its own, so setting the same site
    // again cannot drop its count to zero in between.
    if (newSite != nullptr) newSite->AddRef();
    if (site != nullptr) {
      if (newSite == nullptr && keepSiteLate) lateSite = site;
      else site->Release();
    }
    site = newSite;
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** out) override {
    *out = site;
    if (site != nullptr) site->AddRef();
    return S_OK;
  }
  HRESULT SetHostNames(LPCSTR app, LPCSTR doc) override {
    Log(std::string("SetHostNames ") + app + "|" + doc);
    return S_OK;
  }
  HRESULT Close(DWORD option) override {
    Log("Close " + std::to_string(option));
    // Close is already logged here, so calls the sink makes back during OnClose follow it in the
    // log. No member is read after OnClose returns.
    if (onCloseInClose && sink != nullptr) sink->OnClose();
    return S_OK;
  }
  HRESULT SetMoniker(DWORD, IMoniker*) override { return S_OK; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker** out) override {
    *out = nullptr;
    return E_FAIL;
  }
  HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(DWORD, IDataObject** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND, const RECT*) override {
    Log("DoVerb " + std::to_string(verb));
    return S_OK;
  }
  HRESULT EnumVerbs(IEnumOLEVERB** out) override {
    *out = nullptr;
    // A success code that sends the caller to the registry for the verbs, which is why the
    // enumerator is null.
    return OLE_S_USEREG;
  }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID* out) override {
    *out = clsid;
    return S_OK;
  }
  HRESULT GetUserType(DWORD, LPSTR* out) override {
    *out = nullptr;
    return OLE_S_USEREG;
  }
  HRESULT SetExtent(DWORD, SIZEL* size) override {
    // Logged as, for example, "SetExtent 2540x1270". The size is not stored, so GetExtent goes on
    // answering with the knob.
    Log("SetExtent " + std::to_string(size->cx) + "x" + std::to_string(size->cy));
    return S_OK;
  }
  HRESULT GetExtent(DWORD, SIZEL* size) override {
    *size = extent;
    return S_OK;
  }
  HRESULT Advise(IAdviseSink* adviseSink, DWORD* connection) override {
    Log("Advise");
    sink = adviseSink;
    sink->AddRef();
    *connection = 7;
    return S_OK;
  }
  HRESULT Unadvise(DWORD connection) override {
    Log("Unadvise " + std::to_string(connection));
    // 7 is the one connection number Advise hands out. Another number, or a second Unadvise after
    // the sink is cleared, gives OLE_E_NOCONNECTION.
    if (connection == 7 && sink != nullptr) {
      sink->Release();
      sink = nullptr;
      return S_OK;
    }
    return OLE_E_NOCONNECTION;
  }
  HRESULT EnumAdvise(IEnumSTATDATA** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetMiscStatus(DWORD, DWORD* status) override {
    *status = 0;
    return S_OK;
  }
  HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IViewObject
  HRESULT Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, const RECTL*, const RECTL*, ContinueDrawProc, DWORD) override {
    Log("Draw");
    return S_OK;
  }
  HRESULT GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  HRESULT Unfreeze(DWORD) override { return E_NOTIMPL; }
  HRESULT SetAdvise(DWORD aspects, DWORD, IAdviseSink* adviseSink) override {
    Log(adviseSink != nullptr ? "SetAdvise " + std::to_string(aspects) : "SetAdvise(null)");
    // Same order as for the site: add first, then release, so passing the current sink again keeps
    // it alive. Null just drops the held sink.
    if (adviseSink != nullptr) adviseSink->AddRef();
    if (viewSink != nullptr) viewSink->Release();
    viewSink = adviseSink;
    return S_OK;
  }
  HRESULT GetAdvise(DWORD*, DWORD*, IAdviseSink** out) override {
    *out = viewSink;
    if (viewSink != nullptr) viewSink->AddRef();
    return S_OK;
  }

  // IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    // Logged before the format is checked, so refused requests show up too; CF_TEXT, which is 1,
    // reads "GetData 1".
    Log("GetData " + std::to_string(format->cfFormat));
    if (format->cfFormat == CF_TEXT && text.size() > 0) {
      medium->tymed = TYMED_HGLOBAL;
      // One byte more for the terminator: "abc" takes 4 bytes.
      medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(text.size() + 1));
      auto* bytes = static_cast<char*>(GlobalLock(medium->hGlobal));
      std::copy(text.begin(), text.end(), bytes);
      bytes[text.size()] = '\0';
      GlobalUnlock(medium->hGlobal);
      // With no release object named, the receiver owns the memory handle and frees it with the
      // medium.
      medium->pUnkForRelease = nullptr;
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    // Agrees with GetData: an empty text means no format is on offer.
    return format->cfFormat == CF_TEXT && !text.empty() ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }

  // IPersistStorage
  HRESULT GetClassID(CLSID* out) override {
    *out = clsid;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT InitNew(IStorage*) override { return S_OK; }
  HRESULT Load(IStorage*) override { return S_OK; }
  HRESULT Save(IStorage*, BOOL) override {
    // Only the call is recorded; nothing is written into the storage.
    Log("Save");
    return S_OK;
  }
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }

  std::string text;  // the CF_TEXT it gives (a data provider's query result)

 private:
  // Private, so a FakeObject on the stack or a delete from outside does not compile and Release
  // remains the way to end it.
  ~FakeObject() = default;
};
