// Monikers (file, item, generic composite), bind contexts and the running-object table.
//
// Keeps: the running-object table of the process (one, made at the first GetRunningObjectTable;
// CoUninitialize's last end empties it, releasing what it holds).
// Invariants:
// - A file moniker holds a path as given (a DOS or Linux name); its display name is that path.
//   Binding it finds a running object registered under an equal moniker, else asks the class of
//   the file (GetClassFile: the registration database's extensions, else the compound file's
//   class id) for IPersistFile and Loads the file.
// - An item moniker holds a delimiter and an item name; its display name is delimiter + item.
//   Binding it asks the object its left part binds to for IOleItemContainer::GetObject.
// - A composite is never nested: composing with a composite flattens it. Its display name is the
//   parts' display names joined. Equality of monikers is by their kind and parts (file and item
//   names without regard to case).
// - The running-object table holds one reference on each registered object and one on its
//   moniker; a registration number is never reused while the table lives.
#pragma once

#include "platform/ole/com.h"
#include "platform/ole/storage.h"

class IMoniker;
class IRunningObjectTable;

struct BIND_OPTS {
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  DWORD dwTickCountDeadline;
};

inline constexpr DWORD MKSYS_NONE = 0;
inline constexpr DWORD MKSYS_GENERICCOMPOSITE = 1;
inline constexpr DWORD MKSYS_FILEMONIKER = 2;
inline constexpr DWORD MKSYS_ANTIMONIKER = 3;
inline constexpr DWORD MKSYS_ITEMMONIKER = 4;
inline constexpr DWORD MKSYS_POINTERMONIKER = 5;
inline constexpr DWORD MKRREDUCE_ONE = 3u << 16;
inline constexpr DWORD MKRREDUCE_TOUSER = 2u << 16;
inline constexpr DWORD MKRREDUCE_THROUGHUSER = 1u << 16;
inline constexpr DWORD MKRREDUCE_ALL = 0;
inline constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 1;
inline constexpr DWORD BINDSPEED_INDEFINITE = 1;
inline constexpr DWORD BINDSPEED_MODERATE = 2;
inline constexpr DWORD BINDSPEED_IMMEDIATE = 3;

class IEnumMoniker : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, IMoniker** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMoniker** copy) = 0;

 protected:
  ~IEnumMoniker() = default;
};

class IBindCtx : public IUnknown {
 public:
  virtual HRESULT RegisterObjectBound(IUnknown* object) = 0;
  virtual HRESULT RevokeObjectBound(IUnknown* object) = 0;
  virtual HRESULT ReleaseBoundObjects() = 0;
  virtual HRESULT SetBindOptions(BIND_OPTS* options) = 0;
  virtual HRESULT GetBindOptions(BIND_OPTS* options) = 0;
  virtual HRESULT GetRunningObjectTable(IRunningObjectTable** table) = 0;
  virtual HRESULT RegisterObjectParam(LPSTR key, IUnknown* object) = 0;
  virtual HRESULT GetObjectParam(LPSTR key, IUnknown** object) = 0;
  virtual HRESULT EnumObjectParam(IEnumString** keys) = 0;
  virtual HRESULT RevokeObjectParam(LPSTR key) = 0;

 protected:
  ~IBindCtx() = default;
};

class IMoniker : public IPersistStream {
 public:
  virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
  virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
  virtual HRESULT Reduce(IBindCtx* context, DWORD howFar, IMoniker** leftToReduce, IMoniker** reduced) = 0;
  virtual HRESULT ComposeWith(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) = 0;
  virtual HRESULT Enum(BOOL forward, IEnumMoniker** parts) = 0;
  virtual HRESULT IsEqual(IMoniker* other) = 0;
  virtual HRESULT Hash(DWORD* hash) = 0;
  virtual HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newlyRunning) = 0;
  virtual HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) = 0;
  virtual HRESULT Inverse(IMoniker** inverse) = 0;
  virtual HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) = 0;
  virtual HRESULT RelativePathTo(IMoniker* other, IMoniker** path) = 0;
  virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPSTR* name) = 0;
  virtual HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, LPSTR name, ULONG* eaten,
                                   IMoniker** out) = 0;
  virtual HRESULT IsSystemMoniker(DWORD* mksys) = 0;

 protected:
  ~IMoniker() = default;
};

class IRunningObjectTable : public IUnknown {
 public:
  virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* registration) = 0;
  virtual HRESULT Revoke(DWORD registration) = 0;
  virtual HRESULT IsRunning(IMoniker* name) = 0;
  virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;
  virtual HRESULT NoteChangeTime(DWORD registration, FILETIME* time) = 0;
  virtual HRESULT GetTimeOfLastChange(IMoniker* name, FILETIME* time) = 0;
  virtual HRESULT EnumRunning(IEnumMoniker** names) = 0;

 protected:
  ~IRunningObjectTable() = default;
};

class IParseDisplayName : public IUnknown {
 public:
  virtual HRESULT ParseDisplayName(IBindCtx* context, LPSTR name, ULONG* eaten, IMoniker** out) = 0;

 protected:
  ~IParseDisplayName() = default;
};

class IOleContainer : public IParseDisplayName {
 public:
  virtual HRESULT EnumObjects(DWORD flags, IEnumUnknown** objects) = 0;
  virtual HRESULT LockContainer(BOOL lock) = 0;

 protected:
  ~IOleContainer() = default;
};

class IOleItemContainer : public IOleContainer {
 public:
  virtual HRESULT GetObject(LPSTR item, DWORD speed, IBindCtx* context, REFIID riid, void** object) = 0;
  virtual HRESULT GetObjectStorage(LPSTR item, IBindCtx* context, REFIID riid, void** storage) = 0;
  virtual HRESULT IsRunning(LPSTR item) = 0;

 protected:
  ~IOleItemContainer() = default;
};

QMX_PLATFORM_API_BEGIN

HRESULT CreateFileMoniker(LPCSTR path, IMoniker** moniker);
// E_INVALIDARG for a null item.
HRESULT CreateItemMoniker(LPCSTR delimiter, LPCSTR item, IMoniker** moniker);
// first then rest; either may be null (the other one is given with a reference); a composite on
// either side is flattened into the new one.
HRESULT CreateGenericComposite(IMoniker* first, IMoniker* rest, IMoniker** composite);
HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context);
// A display name: a file path (the longest prefix that names an existing file, else up to the
// first '!'), then item names each starting with '!' or '\'. MK_E_SYNTAX when nothing is eaten.
HRESULT MkParseDisplayName(IBindCtx* context, LPCSTR name, ULONG* eaten, IMoniker** moniker);
// CreateBindCtx, BindToObject, release.
HRESULT BindMoniker(IMoniker* moniker, DWORD options, REFIID riid, void** object);
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);
// The class of a file: a registered extension (".SHP" under HKEY_CLASSES_ROOT to a ProgID with a
// CLSID), else the root class id of a compound file. MK_E_INVALIDEXTENSION when neither.
HRESULT GetClassFile(LPCSTR fileName, CLSID* clsid);

QMX_PLATFORM_API_END
