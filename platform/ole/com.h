// The component object base of the platform's OLE 2: result codes, GUIDs, IUnknown, the task
// allocator, class factories and the Co and CLSID calls.
//
// Keeps: the process's OLE start count (CoInitialize / OleInitialize), the registered class
// objects (CoRegisterClassObject), the server libraries loaded by CoGetClassObject, and the locks
// of CoLockObjectExternal.
// Invariants:
// - Results are the 16-bit OLE 2 codes: negative is a failure, S_OK 0 and S_FALSE 1 succeed.
// - Interfaces are abstract classes whose virtual methods stand in the standard slot order of
//   each interface; an implementation derives from them. Reference counts follow the usual rule:
//   every interface pointer handed out carries one reference, which the receiver Releases.
// - Strings are 8-bit (Windows-1252), as in the 16-bit OLE 2: OLECHAR is char. Strings the
//   library hands out (StringFromCLSID, ProgIDFromCLSID, display names) come from the task
//   allocator and are freed with its Free (or CoTaskMemFree).
// - A server library is loaded only from the absolute path its class's InprocServer entry of the
//   registration database gives (regdb.h), and must export DllGetClassObject.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/types.h"

using HRESULT = LONG;
using SCODE = LONG;
using ULONG = DWORD;
using OLECHAR = char;
using LPOLESTR = char*;
using LPCOLESTR = const char*;
using LPSTR = char*;
using LPCSTR = const char*;
using CLIPFORMAT = WORD;

constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }
constexpr SCODE GetScode(HRESULT result) { return result; }
constexpr HRESULT ResultFromScode(SCODE code) { return code; }
constexpr SCODE MakeScode(DWORD severity, DWORD facility, DWORD code) {
  return static_cast<SCODE>((severity << 31) | (facility << 16) | code);
}

// ---- Result codes --------------------------------------------------------------------------
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80000001u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x80000002u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80000003u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80000005u);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80000006u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80000007u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80000008u);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80000009u);

// OLE (facility ITF, 0x8004xxxx / 0x0004xxxx)
inline constexpr HRESULT OLE_E_OLEVERB = static_cast<HRESULT>(0x80040000u);
inline constexpr HRESULT OLE_E_ADVF = static_cast<HRESULT>(0x80040001u);
inline constexpr HRESULT OLE_E_ENUM_NOMORE = static_cast<HRESULT>(0x80040002u);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
inline constexpr HRESULT OLE_E_NOCONNECTION = static_cast<HRESULT>(0x80040004u);
inline constexpr HRESULT OLE_E_NOTRUNNING = static_cast<HRESULT>(0x80040005u);
inline constexpr HRESULT OLE_E_NOCACHE = static_cast<HRESULT>(0x80040006u);
inline constexpr HRESULT OLE_E_BLANK = static_cast<HRESULT>(0x80040007u);
inline constexpr HRESULT OLE_E_CLASSDIFF = static_cast<HRESULT>(0x80040008u);
inline constexpr HRESULT OLE_E_CANT_GETMONIKER = static_cast<HRESULT>(0x80040009u);
inline constexpr HRESULT OLE_E_CANT_BINDTOSOURCE = static_cast<HRESULT>(0x8004000Au);
inline constexpr HRESULT OLE_E_STATIC = static_cast<HRESULT>(0x8004000Bu);
inline constexpr HRESULT OLE_E_PROMPTSAVECANCELLED = static_cast<HRESULT>(0x8004000Cu);
inline constexpr HRESULT OLE_E_INVALIDRECT = static_cast<HRESULT>(0x8004000Du);
inline constexpr HRESULT OLE_E_WRONGCOMPOBJ = static_cast<HRESULT>(0x8004000Eu);
inline constexpr HRESULT OLE_E_INVALIDHWND = static_cast<HRESULT>(0x8004000Fu);
inline constexpr HRESULT OLE_E_NOT_INPLACEACTIVE = static_cast<HRESULT>(0x80040010u);
inline constexpr HRESULT OLE_E_CANTCONVERT = static_cast<HRESULT>(0x80040011u);
inline constexpr HRESULT OLE_E_NOSTORAGE = static_cast<HRESULT>(0x80040012u);
inline constexpr HRESULT OLE_S_USEREG = static_cast<HRESULT>(0x00040000u);
inline constexpr HRESULT OLE_S_STATIC = static_cast<HRESULT>(0x00040001u);
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT DV_E_DVTARGETDEVICE = static_cast<HRESULT>(0x80040065u);
inline constexpr HRESULT DV_E_STGMEDIUM = static_cast<HRESULT>(0x80040066u);
inline constexpr HRESULT DV_E_STATDATA = static_cast<HRESULT>(0x80040067u);
inline constexpr HRESULT DV_E_LINDEX = static_cast<HRESULT>(0x80040068u);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
inline constexpr HRESULT DV_E_CLIPFORMAT = static_cast<HRESULT>(0x8004006Au);
inline constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006Bu);
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);
inline constexpr HRESULT DRAGDROP_S_DROP = static_cast<HRESULT>(0x00040100u);
inline constexpr HRESULT DRAGDROP_S_CANCEL = static_cast<HRESULT>(0x00040101u);
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = static_cast<HRESULT>(0x00040102u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = static_cast<HRESULT>(0x00040130u);
inline constexpr HRESULT VIEW_E_DRAW = static_cast<HRESULT>(0x80040140u);
inline constexpr HRESULT VIEW_S_ALREADY_FROZEN = static_cast<HRESULT>(0x00040140u);
inline constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);
inline constexpr HRESULT REGDB_E_KEYMISSING = static_cast<HRESULT>(0x80040152u);
inline constexpr HRESULT REGDB_E_INVALIDVALUE = static_cast<HRESULT>(0x80040153u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT REGDB_E_IIDNOTREG = static_cast<HRESULT>(0x80040155u);
inline constexpr HRESULT CACHE_E_NOCACHE_UPDATED = static_cast<HRESULT>(0x80040170u);
inline constexpr HRESULT CACHE_S_FORMATETC_NOTSUPPORTED = static_cast<HRESULT>(0x00040170u);
inline constexpr HRESULT CACHE_S_SAMECACHE = static_cast<HRESULT>(0x00040171u);
inline constexpr HRESULT OLEOBJ_E_NOVERBS = static_cast<HRESULT>(0x80040180u);
inline constexpr HRESULT OLEOBJ_E_INVALIDVERB = static_cast<HRESULT>(0x80040181u);
inline constexpr HRESULT OLEOBJ_S_INVALIDVERB = static_cast<HRESULT>(0x00040180u);
inline constexpr HRESULT OLEOBJ_S_CANNOT_DOVERB_NOW = static_cast<HRESULT>(0x00040181u);
inline constexpr HRESULT CLIPBRD_E_CANT_OPEN = static_cast<HRESULT>(0x800401D0u);
inline constexpr HRESULT CLIPBRD_E_CANT_EMPTY = static_cast<HRESULT>(0x800401D1u);
inline constexpr HRESULT CLIPBRD_E_CANT_SET = static_cast<HRESULT>(0x800401D2u);
inline constexpr HRESULT CLIPBRD_E_BAD_DATA = static_cast<HRESULT>(0x800401D3u);
inline constexpr HRESULT CLIPBRD_E_CANT_CLOSE = static_cast<HRESULT>(0x800401D4u);
inline constexpr HRESULT MK_E_CONNECTMANUALLY = static_cast<HRESULT>(0x800401E0u);
inline constexpr HRESULT MK_E_EXCEEDEDDEADLINE = static_cast<HRESULT>(0x800401E1u);
inline constexpr HRESULT MK_E_NEEDGENERIC = static_cast<HRESULT>(0x800401E2u);
inline constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3u);
inline constexpr HRESULT MK_E_SYNTAX = static_cast<HRESULT>(0x800401E4u);
inline constexpr HRESULT MK_E_NOOBJECT = static_cast<HRESULT>(0x800401E5u);
inline constexpr HRESULT MK_E_INVALIDEXTENSION = static_cast<HRESULT>(0x800401E6u);
inline constexpr HRESULT MK_E_INTERMEDIATEINTERFACENOTSUPPORTED = static_cast<HRESULT>(0x800401E7u);
inline constexpr HRESULT MK_E_NOTBINDABLE = static_cast<HRESULT>(0x800401E8u);
inline constexpr HRESULT MK_E_NOTBOUND = static_cast<HRESULT>(0x800401E9u);
inline constexpr HRESULT MK_E_CANTOPENFILE = static_cast<HRESULT>(0x800401EAu);
inline constexpr HRESULT MK_E_MUSTBOTHERUSER = static_cast<HRESULT>(0x800401EBu);
inline constexpr HRESULT MK_E_NOINVERSE = static_cast<HRESULT>(0x800401ECu);
inline constexpr HRESULT MK_E_NOSTORAGE = static_cast<HRESULT>(0x800401EDu);
inline constexpr HRESULT MK_E_NOPREFIX = static_cast<HRESULT>(0x800401EEu);
inline constexpr HRESULT MK_S_REDUCED_TO_SELF = static_cast<HRESULT>(0x000401E2u);
inline constexpr HRESULT MK_S_ME = static_cast<HRESULT>(0x000401E4u);
inline constexpr HRESULT MK_S_HIM = static_cast<HRESULT>(0x000401E5u);
inline constexpr HRESULT MK_S_US = static_cast<HRESULT>(0x000401E6u);
inline constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = static_cast<HRESULT>(0x000401E7u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT CO_E_ALREADYINITIALIZED = static_cast<HRESULT>(0x800401F1u);
inline constexpr HRESULT CO_E_CANTDETERMINECLASS = static_cast<HRESULT>(0x800401F2u);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
inline constexpr HRESULT CO_E_IIDSTRING = static_cast<HRESULT>(0x800401F4u);
inline constexpr HRESULT CO_E_APPNOTFOUND = static_cast<HRESULT>(0x800401F5u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = static_cast<HRESULT>(0x800401FDu);

// Storage (facility STORAGE, 0x8003xxxx)
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
inline constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
inline constexpr HRESULT STG_E_PATHNOTFOUND = static_cast<HRESULT>(0x80030003u);
inline constexpr HRESULT STG_E_TOOMANYOPENFILES = static_cast<HRESULT>(0x80030004u);
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
inline constexpr HRESULT STG_E_INVALIDHANDLE = static_cast<HRESULT>(0x80030006u);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
inline constexpr HRESULT STG_E_NOMOREFILES = static_cast<HRESULT>(0x80030012u);
inline constexpr HRESULT STG_E_DISKISWRITEPROTECTED = static_cast<HRESULT>(0x80030013u);
inline constexpr HRESULT STG_E_SEEKERROR = static_cast<HRESULT>(0x80030019u);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
inline constexpr HRESULT STG_E_SHAREVIOLATION = static_cast<HRESULT>(0x80030020u);
inline constexpr HRESULT STG_E_LOCKVIOLATION = static_cast<HRESULT>(0x80030021u);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057u);
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
inline constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);
inline constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FCu);
inline constexpr HRESULT STG_E_UNKNOWN = static_cast<HRESULT>(0x800300FDu);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = static_cast<HRESULT>(0x800300FEu);
inline constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FFu);
inline constexpr HRESULT STG_E_INUSE = static_cast<HRESULT>(0x80030100u);
inline constexpr HRESULT STG_E_NOTCURRENT = static_cast<HRESULT>(0x80030101u);
inline constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102u);
inline constexpr HRESULT STG_E_CANTSAVE = static_cast<HRESULT>(0x80030103u);
inline constexpr HRESULT STG_E_OLDFORMAT = static_cast<HRESULT>(0x80030104u);
inline constexpr HRESULT STG_E_OLDDLL = static_cast<HRESULT>(0x80030105u);
inline constexpr HRESULT STG_E_SHAREREQUIRED = static_cast<HRESULT>(0x80030106u);
inline constexpr HRESULT STG_E_NOTFILEBASEDSTORAGE = static_cast<HRESULT>(0x80030107u);
inline constexpr HRESULT STG_S_CONVERTED = static_cast<HRESULT>(0x00030200u);

// ---- GUIDs ---------------------------------------------------------------------------------
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// All 16 bytes compared.
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

// {xxxxxxxx-0000-0000-C000-000000000046}: the ids of the system's own interfaces and classes.
constexpr GUID OleGuid(DWORD data1) { return GUID{data1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr CLSID CLSID_NULL = GUID_NULL;
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr IID IID_IUnknown = OleGuid(0x00000000);
inline constexpr IID IID_IClassFactory = OleGuid(0x00000001);
inline constexpr IID IID_IMalloc = OleGuid(0x00000002);
inline constexpr IID IID_ILockBytes = OleGuid(0x0000000A);
inline constexpr IID IID_IStorage = OleGuid(0x0000000B);
inline constexpr IID IID_IStream = OleGuid(0x0000000C);
inline constexpr IID IID_IEnumSTATSTG = OleGuid(0x0000000D);
inline constexpr IID IID_IBindCtx = OleGuid(0x0000000E);
inline constexpr IID IID_IMoniker = OleGuid(0x0000000F);
inline constexpr IID IID_IRunningObjectTable = OleGuid(0x00000010);
inline constexpr IID IID_IEnumUnknown = OleGuid(0x00000100);
inline constexpr IID IID_IEnumString = OleGuid(0x00000101);
inline constexpr IID IID_IEnumMoniker = OleGuid(0x00000102);
inline constexpr IID IID_IEnumFORMATETC = OleGuid(0x00000103);
inline constexpr IID IID_IEnumOLEVERB = OleGuid(0x00000104);
inline constexpr IID IID_IEnumSTATDATA = OleGuid(0x00000105);
inline constexpr IID IID_IPersistStream = OleGuid(0x00000109);
inline constexpr IID IID_IPersistStorage = OleGuid(0x0000010A);
inline constexpr IID IID_IPersistFile = OleGuid(0x0000010B);
inline constexpr IID IID_IPersist = OleGuid(0x0000010C);
inline constexpr IID IID_IViewObject = OleGuid(0x0000010D);
inline constexpr IID IID_IDataObject = OleGuid(0x0000010E);
inline constexpr IID IID_IAdviseSink = OleGuid(0x0000010F);
inline constexpr IID IID_IDataAdviseHolder = OleGuid(0x00000110);
inline constexpr IID IID_IOleAdviseHolder = OleGuid(0x00000111);
inline constexpr IID IID_IOleObject = OleGuid(0x00000112);
inline constexpr IID IID_IOleClientSite = OleGuid(0x00000118);
inline constexpr IID IID_IParseDisplayName = OleGuid(0x0000011A);
inline constexpr IID IID_IOleContainer = OleGuid(0x0000011B);
inline constexpr IID IID_IOleItemContainer = OleGuid(0x0000011C);
inline constexpr IID IID_IOleLink = OleGuid(0x0000011D);
inline constexpr IID IID_IOleCache = OleGuid(0x0000011E);
inline constexpr IID IID_IDropSource = OleGuid(0x00000121);
inline constexpr IID IID_IDropTarget = OleGuid(0x00000122);
inline constexpr CLSID CLSID_FileMoniker = OleGuid(0x00000303);
inline constexpr CLSID CLSID_ItemMoniker = OleGuid(0x00000304);
inline constexpr CLSID CLSID_CompositeMoniker = OleGuid(0x00000309);
inline constexpr CLSID CLSID_StaticMetafile = OleGuid(0x00000315);
inline constexpr CLSID CLSID_StaticDib = OleGuid(0x00000316);

// ---- IUnknown and the interfaces of this header -------------------------------------------
// An interface is never deleted through its own type: its destructor is protected.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  IUnknown() = default;
  IUnknown(const IUnknown&) = default;
  IUnknown& operator=(const IUnknown&) = default;
  ~IUnknown() = default;
};

class IMalloc : public IUnknown {
 public:
  virtual void* Alloc(ULONG size) = 0;
  virtual void* Realloc(void* block, ULONG size) = 0;
  virtual void Free(void* block) = 0;
  virtual ULONG GetSize(void* block) = 0;
  virtual int DidAlloc(void* block) = 0;
  virtual void HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

class IEnumUnknown : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, IUnknown** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumUnknown** copy) = 0;

 protected:
  ~IEnumUnknown() = default;
};

class IEnumString : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, LPSTR* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumString** copy) = 0;

 protected:
  ~IEnumString() = default;
};

// Class contexts, class registration and allocator contexts.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 4;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD MEMCTX_TASK = 1;

// The entry a server library exports under the name "DllGetClassObject".
using DllGetClassObjectProc = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
// The optional "DllCanUnloadNow": S_OK when the library holds no object and no lock.
using DllCanUnloadNowProc = HRESULT (*)();

QMX_PLATFORM_API_BEGIN

// The build version: major 23 in the high word, minor in the low word.
DWORD CoBuildVersion();
// Counted start and end of the library. The first start gives S_OK, later ones S_FALSE; `malloc`
// must be null (the library's own task allocator serves). CoUninitialize ends at the matching
// count: class objects still registered are revoked and server libraries freed.
HRESULT CoInitialize(IMalloc* malloc);
void CoUninitialize();
// The task allocator (MEMCTX_TASK), with one reference.
HRESULT CoGetMalloc(DWORD context, IMalloc** malloc);
// Through the task allocator (null-safe free).
void* CoTaskMemAlloc(ULONG size);
void CoTaskMemFree(void* block);

// A class object: one registered by CoRegisterClassObject, else the one the server library of the
// class (InprocServer in the registration database, an absolute path) gives through its
// DllGetClassObject. REGDB_E_CLASSNOTREG for a class without a server, CO_E_DLLNOTFOUND for a
// library that does not load or whose path is not absolute, CO_E_ERRORINDLL without the export.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object);
// CoGetClassObject for IClassFactory, then CreateInstance(outer, riid).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags,
                              DWORD* registration);
HRESULT CoRevokeClassObject(DWORD registration);
// A strong lock on an object: the first lock takes one reference for the library; the last unlock
// gives it back when `lastUnlockReleases`, else CoUninitialize gives it back.
HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL lastUnlockReleases);
// In process nothing is connected from outside: releases the library's locks on the object.
HRESULT CoDisconnectObject(IUnknown* object, DWORD reserved);
// Frees the server libraries whose DllCanUnloadNow says S_OK.
void CoFreeUnusedLibraries();
// A new GUID (random, version 4).
HRESULT CoCreateGuid(GUID* guid);

// "{8E61A2F0-3C55-11C3-9F3D-6E2A18C4D0B7}" forms (39 bytes with the NUL), upper-case hexadecimal.
// StringFromGUID2 gives the characters written (39), 0 when `size` is too small.
int StringFromGUID2(REFGUID guid, LPSTR buffer, int size);
// The string in the task allocator.
HRESULT StringFromCLSID(REFCLSID clsid, LPSTR* text);
HRESULT StringFromIID(REFIID iid, LPSTR* text);
// Braced string form, or a ProgID looked up in the registration database. CO_E_CLASSSTRING for a
// malformed string, REGDB_E_CLASSNOTREG for an unknown ProgID.
HRESULT CLSIDFromString(LPCSTR text, CLSID* clsid);
HRESULT IIDFromString(LPCSTR text, IID* iid);
// "ProgID\CLSID" of the registration database.
HRESULT CLSIDFromProgID(LPCSTR progId, CLSID* clsid);
// "CLSID\{...}\ProgID", in the task allocator.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPSTR* progId);

QMX_PLATFORM_API_END
