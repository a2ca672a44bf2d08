// Structured storage: ILockBytes, IStream, IStorage and the persistence interfaces, with the Stg
// calls that make compound files on disk or over a global memory block.
//
// Keeps: nothing between calls; each storage object holds its own tree.
// Invariants:
// - A compound file is read and written by libgsf. An open root storage holds its whole tree in
//   memory: streams as byte vectors, storages with their class id and state bits. Nothing reaches
//   the medium (the ILockBytes or the disk file) before the root's Commit; a direct-mode root
//   commits on every change that a Release or Commit ends, a transacted one only on Commit.
// - A transacted storage (STGM_TRANSACTED) at any level keeps the last committed state of its
//   subtree; Revert goes back to it, Commit makes the changes its parent's (and, for the root,
//   the medium's). STGC_ONLYIFCURRENT fails with STG_E_NOTCURRENT when the medium was changed by
//   another opening since this one was opened or last committed.
// - Element names are at most 31 characters; a name is compared without regard to ASCII case.
// - STGM_DELETEONRELEASE with no name makes a temporary file by exclusive create in the
//   temporary folder (TMPDIR, else /tmp), removed when the root goes.
// - A global memory block under an ILockBytes holds exactly the compound-file image: its
//   GlobalSize is the image's size after every write.
#pragma once

#include <cstdint>

#include "platform/ole/com.h"

struct ULARGE_INTEGER {
  std::uint64_t QuadPart;
};
struct LARGE_INTEGER {
  std::int64_t QuadPart;
};
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// Names of elements left out of a copy or an open: a null-terminated array of strings.
using SNB = char**;

struct STATSTG {
  LPSTR pwcsName;  // from the task allocator, unless STATFLAG_NONAME
  DWORD type;      // STGTY_
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_PRIORITY = 0x00040000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_CONVERT = 0x00020000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;

inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGC_OVERWRITE = 1;
inline constexpr DWORD STGC_ONLYIFCURRENT = 2;
inline constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;

inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STGTY_LOCKBYTES = 3;
inline constexpr DWORD STGTY_PROPERTY = 4;

inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD LOCK_WRITE = 1;
inline constexpr DWORD LOCK_EXCLUSIVE = 2;
inline constexpr DWORD LOCK_ONLYONCE = 4;

inline constexpr DWORD STGMOVE_MOVE = 0;
inline constexpr DWORD STGMOVE_COPY = 1;

class ILockBytes : public IUnknown {
 public:
  virtual HRESULT ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG count, ULONG* written) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;

 protected:
  ~ILockBytes() = default;
};

class IStream : public IUnknown {
 public:
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                         ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;
  virtual HRESULT Clone(IStream** copy) = 0;

 protected:
  ~IStream() = default;
};

class IEnumSTATSTG : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, STATSTG* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATSTG** copy) = 0;

 protected:
  ~IEnumSTATSTG() = default;
};

class IStorage : public IUnknown {
 public:
  virtual HRESULT CreateStream(LPCSTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStream** stream) = 0;
  virtual HRESULT OpenStream(LPCSTR name, void* reserved1, DWORD mode, DWORD reserved2,
                             IStream** stream) = 0;
  virtual HRESULT CreateStorage(LPCSTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                IStorage** storage) = 0;
  virtual HRESULT OpenStorage(LPCSTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                              IStorage** storage) = 0;
  virtual HRESULT CopyTo(DWORD excludedIidCount, const IID* excludedIids, SNB excludedNames,
                         IStorage* target) = 0;
  virtual HRESULT MoveElementTo(LPCSTR name, IStorage* target, LPCSTR newName, DWORD flags) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** elements) = 0;
  virtual HRESULT DestroyElement(LPCSTR name) = 0;
  virtual HRESULT RenameElement(LPCSTR oldName, LPCSTR newName) = 0;
  virtual HRESULT SetElementTimes(LPCSTR name, const FILETIME* created, const FILETIME* accessed,
                                  const FILETIME* modified) = 0;
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  virtual HRESULT SetStateBits(DWORD stateBits, DWORD mask) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;

 protected:
  ~IStorage() = default;
};

class IPersist : public IUnknown {
 public:
  virtual HRESULT GetClassID(CLSID* clsid) = 0;

 protected:
  ~IPersist() = default;
};

class IPersistStream : public IPersist {
 public:
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;

 protected:
  ~IPersistStream() = default;
};

class IPersistStorage : public IPersist {
 public:
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, BOOL sameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage* newStorage) = 0;
  virtual HRESULT HandsOffStorage() = 0;

 protected:
  ~IPersistStorage() = default;
};

class IPersistFile : public IPersist {
 public:
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(LPCSTR fileName, DWORD mode) = 0;
  virtual HRESULT Save(LPCSTR fileName, BOOL remember) = 0;
  virtual HRESULT SaveCompleted(LPCSTR fileName) = 0;
  virtual HRESULT GetCurFile(LPSTR* fileName) = 0;

 protected:
  ~IPersistFile() = default;
};

QMX_PLATFORM_API_BEGIN

// An ILockBytes over a global memory block (a new empty movable block when `block` is 0). The
// block grows and shrinks with the image; with `deleteOnRelease` the last Release frees it.
// E_OUTOFMEMORY when the object cannot be made (a block the caller passed stays the caller's).
HRESULT CreateILockBytesOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, ILockBytes** lockBytes);
// The block under an ILockBytes made by CreateILockBytesOnHGlobal; E_INVALIDARG for another one.
HRESULT GetHGlobalFromILockBytes(ILockBytes* lockBytes, HGLOBAL* block);
// An IStream over a global memory block, the same way.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block);

// A new compound file: on disk (`name`, a DOS or Linux name; null with STGM_DELETEONRELEASE for a
// temporary) or over an ILockBytes. Without STGM_CREATE an existing file gives
// STG_E_FILEALREADYEXISTS.
HRESULT StgCreateDocfile(LPCSTR name, DWORD mode, DWORD reserved, IStorage** storage);
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* lockBytes, DWORD mode, DWORD reserved, IStorage** storage);
// An existing compound file. STG_E_FILENOTFOUND, STG_E_INVALIDHEADER for bytes that are not a
// compound file, STG_E_INVALIDPARAMETER for a priority storage or exclusions (not supported).
HRESULT StgOpenStorage(LPCSTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage** storage);
HRESULT StgOpenStorageOnILockBytes(ILockBytes* lockBytes, IStorage* priority, DWORD mode, SNB exclude,
                                   DWORD reserved, IStorage** storage);
// S_OK when the file or bytes begin with the compound-file signature, S_FALSE otherwise.
HRESULT StgIsStorageFile(LPCSTR name);
HRESULT StgIsStorageILockBytes(ILockBytes* lockBytes);

// The class id of a storage (its Stat) and SetClass.
HRESULT ReadClassStg(IStorage* storage, CLSID* clsid);
HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid);
// A class id as its 16 bytes at the stream's position.
HRESULT ReadClassStm(IStream* stream, CLSID* clsid);
HRESULT WriteClassStm(IStream* stream, REFCLSID clsid);
// The "\1CompObj" stream: the clipboard format and user type of the object in the storage.
HRESULT WriteFmtUserTypeStg(IStorage* storage, CLIPFORMAT format, LPCSTR userType);
HRESULT ReadFmtUserTypeStg(IStorage* storage, CLIPFORMAT* format, LPSTR* userType);

// Tests: the n-th CreateILockBytesOnHGlobal from now fails with E_OUTOFMEMORY (1 = the next one);
// 0 switches the injection off. It fires once.
void SetLockBytesFailureCountdownForTests(int n);

QMX_PLATFORM_API_END
