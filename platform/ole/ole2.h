// Data transfer, compound-document objects and the Ole calls: FORMATETC and STGMEDIUM, the data,
// view, cache, object, site, link and drag-and-drop interfaces, the advise holders, the default
// handler with its presentation cache, the OLE clipboard and DoDragDrop.
//
// Keeps: the OLE clipboard's data object, the drop targets registered by window, the drag in
// progress.
// Invariants:
// - The default handler (OleCreateDefaultHandler, and every object OleCreate*, OleLoad make) keeps
//   its presentation cache in the object's storage ("\2OlePres000", ... streams, written by its
//   IPersistStorage::Save) and draws from it. It runs the server (loads its library and makes the
//   object) only on DoVerb, Update, a GetData the cache cannot give, or an IOleCache that needs the
//   server; OleLoad and Draw never run it. The static classes (CLSID_StaticMetafile,
//   CLSID_StaticDib) never run anything: their DoVerb gives OLE_E_STATIC.
// - The OLE clipboard's data object holds one reference while it is the clipboard's. Its formats
//   are on the classic clipboard as delayed renderings, each rendered through GetData when a
//   receiver asks; OleFlushClipboard renders them all and lets the data object go.
// - A drop target is registered once per window; RegisterDragDrop holds one reference until
//   RevokeDragDrop, or until the window is destroyed.
// - DoDragDrop runs a modal loop on the event source until the drop source says drop or cancel;
//   the source's QueryContinueDrag and the target's DragOver come on each mouse move and every
//   50 ms while the mouse rests.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/ole/com.h"
#include "platform/ole/moniker.h"
#include "platform/ole/storage.h"
#include "platform/user/messages.h"

class IAdviseSink;
class IOleClientSite;
class IEnumSTATDATA;

struct SIZEL {
  LONG cx;
  LONG cy;
};
struct POINTL {
  LONG x;
  LONG y;
};
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// A target device: its size, the offsets of the driver, device and port names and the device
// mode in tdData (counted from the start of the record).
struct DVTARGETDEVICE {
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[1];
};

struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};

// The medium of one piece of data. Who frees it: ReleaseStgMedium, which releases
// pUnkForRelease when set and frees the handle (or releases the interface) otherwise.
struct STGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HGLOBAL hMetaFilePict;  // a METAFILEPICT block
    HGLOBAL hGlobal;
    LPSTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease;
};

struct STATDATA {
  FORMATETC formatetc;
  DWORD advf;
  IAdviseSink* pAdvSink;
  DWORD dwConnection;
};

struct OLEVERB {
  LONG lVerb;
  LPSTR lpszVerbName;
  DWORD fuFlags;
  DWORD grfAttribs;
};

struct LOGPALETTE;

// The "Object Descriptor" clipboard format's block: the fixed part, then the two strings at
// their offsets from the block's start (0: none).
struct OBJECTDESCRIPTOR {
  DWORD cbSize;                // of the whole block
  CLSID clsid;                 // at byte 4
  DWORD dwDrawAspect;          // at byte 20
  SIZEL sizel;                 // at byte 24, HIMETRIC
  POINTL pointl;               // at byte 32, HIMETRIC
  DWORD dwStatus;              // OLEMISC_ bits
  DWORD dwFullUserTypeName;    // offset of the full user type
  DWORD dwSrcOfCopy;           // offset of the source's name
};
static_assert(sizeof(OBJECTDESCRIPTOR) == 52);

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr DWORD ADVF_NODATA = 1;
inline constexpr DWORD ADVF_PRIMEFIRST = 2;
inline constexpr DWORD ADVF_ONLYONCE = 4;
inline constexpr DWORD ADVF_DATAONSTOP = 64;
inline constexpr DWORD ADVFCACHE_NOHANDLER = 8;
inline constexpr DWORD ADVFCACHE_FORCEBUILTIN = 16;
inline constexpr DWORD ADVFCACHE_ONSAVE = 32;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

inline constexpr DWORD OLERENDER_NONE = 0;
inline constexpr DWORD OLERENDER_DRAW = 1;
inline constexpr DWORD OLERENDER_FORMAT = 2;
inline constexpr DWORD OLERENDER_ASIS = 3;

inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;
inline constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

inline constexpr DWORD OLEWHICHMK_CONTAINER = 1;
inline constexpr DWORD OLEWHICHMK_OBJREL = 2;
inline constexpr DWORD OLEWHICHMK_OBJFULL = 3;

inline constexpr DWORD OLEGETMONIKER_ONLYIFTHERE = 1;
inline constexpr DWORD OLEGETMONIKER_FORCEASSIGN = 2;
inline constexpr DWORD OLEGETMONIKER_UNASSIGN = 3;
inline constexpr DWORD OLEGETMONIKER_TEMPFORUSER = 4;

inline constexpr LONG OLEIVERB_PRIMARY = 0;
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_OPEN = -2;
inline constexpr LONG OLEIVERB_HIDE = -3;
inline constexpr LONG OLEIVERB_UIACTIVATE = -4;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
inline constexpr LONG OLEIVERB_DISCARDUNDOSTATE = -6;

inline constexpr DWORD USERCLASSTYPE_FULL = 1;
inline constexpr DWORD USERCLASSTYPE_SHORT = 2;
inline constexpr DWORD USERCLASSTYPE_APPNAME = 3;

inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 1;
inline constexpr DWORD OLEMISC_ONLYICONIC = 2;
inline constexpr DWORD OLEMISC_INSERTNOTREPLACE = 4;
inline constexpr DWORD OLEMISC_STATIC = 8;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 16;
inline constexpr DWORD OLEMISC_CANLINKBYOLE1 = 32;
inline constexpr DWORD OLEMISC_ISLINKOBJECT = 64;
inline constexpr DWORD OLEMISC_INSIDEOUT = 128;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 256;
inline constexpr DWORD OLEMISC_RENDERINGISDEVICEINDEPENDENT = 512;

inline constexpr DWORD OLEUPDATE_ALWAYS = 1;
inline constexpr DWORD OLEUPDATE_ONCALL = 3;

inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;
inline constexpr DWORD DROPEFFECT_SCROLL = 0x80000000u;

// Verb menu flags of OLEVERB::fuFlags (the menu flags) and grfAttribs.
inline constexpr DWORD OLEVERBATTRIB_NEVERDIRTIES = 1;
inline constexpr DWORD OLEVERBATTRIB_ONCONTAINERMENU = 2;

// ---- Interfaces ----------------------------------------------------------------------------
class IEnumFORMATETC : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, FORMATETC* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** copy) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

class IEnumSTATDATA : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, STATDATA* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATDATA** copy) = 0;

 protected:
  ~IEnumSTATDATA() = default;
};

class IEnumOLEVERB : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, OLEVERB* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumOLEVERB** copy) = 0;

 protected:
  ~IEnumOLEVERB() = default;
};

class IAdviseSink : public IUnknown {
 public:
  virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void OnViewChange(DWORD aspect, LONG lindex) = 0;
  virtual void OnRename(IMoniker* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;

 protected:
  ~IAdviseSink() = default;
};

class IDataObject : public IUnknown {
 public:
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** advises) = 0;

 protected:
  ~IDataObject() = default;
};

// The continue callback of Draw: FALSE stops the drawing.
using ContinueDrawProc = BOOL (*)(DWORD context);

class IViewObject : public IUnknown {
 public:
  virtual HRESULT Draw(DWORD aspect, LONG lindex, void* aspectInfo, DVTARGETDEVICE* targetDevice,
                       HDC targetInfo, HDC drawDc, const RECTL* bounds, const RECTL* windowBounds,
                       ContinueDrawProc continueProc, DWORD continueContext) = 0;
  virtual HRESULT GetColorSet(DWORD aspect, LONG lindex, void* aspectInfo, DVTARGETDEVICE* targetDevice,
                              HDC targetInfo, LOGPALETTE** colorSet) = 0;
  virtual HRESULT Freeze(DWORD aspect, LONG lindex, void* aspectInfo, DWORD* freeze) = 0;
  virtual HRESULT Unfreeze(DWORD freeze) = 0;
  virtual HRESULT SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink) = 0;
  virtual HRESULT GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) = 0;

 protected:
  ~IViewObject() = default;
};

class IOleCache : public IUnknown {
 public:
  virtual HRESULT Cache(FORMATETC* format, DWORD advf, DWORD* connection) = 0;
  virtual HRESULT Uncache(DWORD connection) = 0;
  virtual HRESULT EnumCache(IEnumSTATDATA** entries) = 0;
  virtual HRESULT InitCache(IDataObject* data) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;

 protected:
  ~IOleCache() = default;
};

class IOleClientSite : public IUnknown {
 public:
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) = 0;
  virtual HRESULT GetContainer(IOleContainer** container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};

class IOleObject : public IUnknown {
 public:
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT SetHostNames(LPCSTR containerApp, LPCSTR containerObject) = 0;
  virtual HRESULT Close(DWORD saveOption) = 0;
  virtual HRESULT SetMoniker(DWORD whichMoniker, IMoniker* moniker) = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) = 0;
  virtual HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT GetClipboardData(DWORD reserved, IDataObject** data) = 0;
  virtual HRESULT DoVerb(LONG verb, MSG* message, IOleClientSite* activeSite, LONG lindex, HWND parent,
                         const RECT* position) = 0;
  virtual HRESULT EnumVerbs(IEnumOLEVERB** verbs) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
  virtual HRESULT GetUserType(DWORD form, LPSTR* userType) = 0;
  virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA** advises) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  virtual HRESULT SetColorScheme(LOGPALETTE* palette) = 0;

 protected:
  ~IOleObject() = default;
};

class IOleLink : public IUnknown {
 public:
  virtual HRESULT SetUpdateOptions(DWORD options) = 0;
  virtual HRESULT GetUpdateOptions(DWORD* options) = 0;
  virtual HRESULT SetSourceMoniker(IMoniker* moniker, REFCLSID clsid) = 0;
  virtual HRESULT GetSourceMoniker(IMoniker** moniker) = 0;
  virtual HRESULT SetSourceDisplayName(LPCSTR name) = 0;
  virtual HRESULT GetSourceDisplayName(LPSTR* name) = 0;
  virtual HRESULT BindToSource(DWORD bindFlags, IBindCtx* context) = 0;
  virtual HRESULT BindIfRunning() = 0;
  virtual HRESULT GetBoundSource(IUnknown** source) = 0;
  virtual HRESULT UnbindSource() = 0;
  virtual HRESULT Update(IBindCtx* context) = 0;

 protected:
  ~IOleLink() = default;
};

class IDropSource : public IUnknown {
 public:
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  virtual HRESULT GiveFeedback(DWORD effect) = 0;

 protected:
  ~IDropSource() = default;
};

class IDropTarget : public IUnknown {
 public:
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;

 protected:
  ~IDropTarget() = default;
};

class IOleAdviseHolder : public IUnknown {
 public:
  virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA** advises) = 0;
  virtual HRESULT SendOnRename(IMoniker* moniker) = 0;
  virtual HRESULT SendOnSave() = 0;
  virtual HRESULT SendOnClose() = 0;

 protected:
  ~IOleAdviseHolder() = default;
};

class IDataAdviseHolder : public IUnknown {
 public:
  virtual HRESULT Advise(IDataObject* data, FORMATETC* format, DWORD advf, IAdviseSink* sink,
                         DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA** advises) = 0;
  virtual HRESULT SendOnDataChange(IDataObject* data, DWORD reserved, DWORD advf) = 0;

 protected:
  ~IDataAdviseHolder() = default;
};

QMX_PLATFORM_API_BEGIN

// ---- Start and end ---------------------------------------------------------------------------
// The build version: major 23 in the high word.
DWORD OleBuildVersion();
// CoInitialize and the OLE clipboard and drag state; S_FALSE when already started.
HRESULT OleInitialize(IMalloc* malloc);
// The last end flushes the OLE clipboard and revokes every drop target.
void OleUninitialize();

// ---- Objects ---------------------------------------------------------------------------------
// Every creation call asks for `riid` on the new object, which has `site` as its client site
// (may be null) and `storage` as its storage (InitNew or Load done). `renderOption`: OLERENDER_DRAW
// caches a picture of DVASPECT_CONTENT (or `format`'s aspect), OLERENDER_FORMAT caches `format`,
// OLERENDER_NONE nothing. On failure *object is 0.
HRESULT OleCreate(REFCLSID clsid, REFIID riid, DWORD renderOption, FORMATETC* format, IOleClientSite* site,
                  IStorage* storage, void** object);
// An embedded object of the file's class (`clsid` CLSID_NULL: GetClassFile) loaded from the
// file through IPersistFile; a file of no known class gives MK_E_INVALIDEXTENSION.
HRESULT OleCreateFromFile(REFCLSID clsid, LPCSTR fileName, REFIID riid, DWORD renderOption,
                          FORMATETC* format, IOleClientSite* site, IStorage* storage, void** object);
// From a data object offering "Embedded Object" or "Embed Source" (an IStorage copied into
// `storage`), else a static picture of its CF_METAFILEPICT or CF_DIB.
HRESULT OleCreateFromData(IDataObject* data, REFIID riid, DWORD renderOption, FORMATETC* format,
                          IOleClientSite* site, IStorage* storage, void** object);
// A link to the source named by the data object's "Link Source" (class id and moniker).
HRESULT OleCreateLinkFromData(IDataObject* data, REFIID riid, DWORD renderOption, FORMATETC* format,
                              IOleClientSite* site, IStorage* storage, void** object);
// A link object (the default handler with an IOleLink) to a moniker or to a file.
HRESULT OleCreateLink(IMoniker* moniker, REFIID riid, DWORD renderOption, FORMATETC* format,
                      IOleClientSite* site, IStorage* storage, void** object);
HRESULT OleCreateLinkToFile(LPCSTR fileName, REFIID riid, DWORD renderOption, FORMATETC* format,
                            IOleClientSite* site, IStorage* storage, void** object);
// A static picture of the data object's CF_METAFILEPICT or CF_DIB.
HRESULT OleCreateStaticFromData(IDataObject* data, REFIID riid, DWORD renderOption, FORMATETC* format,
                                IOleClientSite* site, IStorage* storage, void** object);
// The default handler of a class, not yet initialised (InitNew or Load through its
// IPersistStorage). Aggregation is not supported: CLASS_E_NOAGGREGATION with an outer object.
HRESULT OleCreateDefaultHandler(REFCLSID clsid, IUnknown* outer, REFIID riid, void** object);
// The default handler of the storage's class loaded from it. The server does not run.
HRESULT OleLoad(IStorage* storage, REFIID riid, IOleClientSite* site, void** object);
// WriteClassStg with the object's class id, then IPersistStorage::Save(storage, sameAsLoad). The
// caller calls SaveCompleted.
HRESULT OleSave(IPersistStorage* persist, IStorage* storage, BOOL sameAsLoad);
// In process this only records the flag (OleIsRunning and Close still act as usual).
HRESULT OleSetContainedObject(IUnknown* object, BOOL contained);
// Runs the server of a default handler (no change for an object that is not a handler).
HRESULT OleRun(IUnknown* object);
BOOL OleIsRunning(IOleObject* object);
HRESULT OleLockRunning(IUnknown* object, BOOL lock, BOOL lastUnlockCloses);
// IViewObject::Draw of the object's aspect into the rectangle (logical units of `dc`).
// VIEW_E_DRAW when the object has no picture, E_NOINTERFACE without an IViewObject.
HRESULT OleDraw(IUnknown* object, DWORD aspect, HDC dc, const RECT* bounds);
// S_OK when OleCreateFromData (OleCreateLinkFromData) could make an object of the data object.
HRESULT OleQueryCreateFromData(IDataObject* data);
HRESULT OleQueryLinkFromData(IDataObject* data);
// A copy of a global block, a metafile or a bitmap (format CF_METAFILEPICT, CF_BITMAP, else a
// global block); 0 when it cannot be made.
HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags);

// The registration database's answers for a class (regdb.h): user types, misc status, verbs and
// formats. REGDB_E_CLASSNOTREG or REGDB_E_KEYMISSING when not there.
HRESULT OleRegGetUserType(REFCLSID clsid, DWORD form, LPSTR* userType);
HRESULT OleRegGetMiscStatus(REFCLSID clsid, DWORD aspect, DWORD* status);
HRESULT OleRegEnumVerbs(REFCLSID clsid, IEnumOLEVERB** verbs);
HRESULT OleRegEnumFormatEtc(REFCLSID clsid, DWORD direction, IEnumFORMATETC** formats);

// Frees a medium: pUnkForRelease when set, else the handle by its tymed (GlobalFree, a metafile
// picture with its metafile, DeleteObject, Release of the stream or storage). Leaves TYMED_NULL.
void ReleaseStgMedium(STGMEDIUM* medium);

// Holders that keep advise sinks and send them notifications; each Advise takes a reference on
// the sink, Unadvise gives it back. Connections count from 1.
HRESULT CreateOleAdviseHolder(IOleAdviseHolder** holder);
HRESULT CreateDataAdviseHolder(IDataAdviseHolder** holder);
// An enumerator over copies of `count` entries.
HRESULT CreateFormatEnumerator(ULONG count, const FORMATETC* formats, IEnumFORMATETC** enumerator);

// ---- The OLE clipboard -------------------------------------------------------------------------
// Empties the classic clipboard and puts the data object's formats (EnumFormatEtc DATADIR_GET) on
// it as delayed renderings; null only empties it (the previous data object is released).
// CLIPBRD_E_CANT_OPEN when the clipboard is open elsewhere.
HRESULT OleSetClipboard(IDataObject* data);
// A data object over the clipboard: the OLE clipboard's own data object when it is still the
// clipboard's, else one that reads the classic formats (CF_TEXT, CF_METAFILEPICT, CF_BITMAP,
// CF_DIB as their media, others as global blocks).
HRESULT OleGetClipboard(IDataObject** data);
// Renders every format of the data object onto the classic clipboard and releases the object.
HRESULT OleFlushClipboard();
// S_OK when `data` is the OLE clipboard's data object, else S_FALSE.
HRESULT OleIsCurrentClipboard(IDataObject* data);

// ---- Drag and drop -----------------------------------------------------------------------------
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(HWND window);
// The modal drag loop. The target is the registered window under the cursor (WindowFromPoint,
// then its ancestors). DRAGDROP_S_DROP with the effect the target's Drop gave, DRAGDROP_S_CANCEL,
// or E_UNEXPECTED when no mouse button is down at the start.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowedEffects, DWORD* effect);

// ---- Servers of objects from outside --------------------------------------------------------------
// An object that came from outside (OleLoad, OleCreateFromData, OleCreateLinkFromData) runs its
// server only when the gate allows it: before the first run the default handler calls the gate
// with the class, its full user type and the server library's path; FALSE leaves the server
// unloaded (the call that needed it gives E_ACCESSDENIED; the picture stays). Without a gate every
// server may run. Objects made new, from a file or as a link to a file run without asking.
using OleServerGateProc = BOOL (*)(REFCLSID clsid, const char* userType, const char* serverPath, void* context);
void SetOleServerGate(OleServerGateProc gate, void* context);
// Whether the object (a default handler) still asks before its server runs; FALSE for others.
BOOL OleNeedsServerApproval(IUnknown* object);

// ---- Tests --------------------------------------------------------------------------------------
// The count of COM objects of the library alive (handlers, monikers, storages, streams, holders,
// enumerators); 0 when everything was released.
LONG CountOleObjectsForTests();
// Ends OLE whatever its count and forgets every registration (part of ResetPlatformForTests).
void ResetOleForTests();

QMX_PLATFORM_API_END
