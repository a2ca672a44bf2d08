// Files: OpenFile and the _l file functions over Linux file descriptors.
//
// Names are DOS names, resolved to Linux paths by the name layer (names.h): drive letters, any case,
// Windows-1252. File handles are small numbers (1 to FILE_HANDLE_LIMIT). Opens, reads and writes can
// be made to fail on purpose, so that every stream error path can be tested; the profile functions
// and LoadLibrary count in the same countdowns.
#pragma once

#include "platform/kernel/names.h"
#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
using HFILE = std::int16_t;
inline constexpr HFILE HFILE_ERROR = -1;
inline constexpr int FILE_HANDLE_LIMIT = 255;

// OpenFile styles (Win16 values).
inline constexpr UINT OF_READ = 0x0000;
inline constexpr UINT OF_WRITE = 0x0001;
inline constexpr UINT OF_READWRITE = 0x0002;
inline constexpr UINT OF_SHARE_COMPAT = 0x0000;
inline constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
inline constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
inline constexpr UINT OF_SHARE_DENY_READ = 0x0030;
inline constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
inline constexpr UINT OF_PARSE = 0x0100;
inline constexpr UINT OF_DELETE = 0x0200;
inline constexpr UINT OF_VERIFY = 0x0400;
inline constexpr UINT OF_CANCEL = 0x0800;
inline constexpr UINT OF_CREATE = 0x1000;
inline constexpr UINT OF_PROMPT = 0x2000;
inline constexpr UINT OF_EXIST = 0x4000;
inline constexpr UINT OF_REOPEN = 0x8000;

// _lopen access modes.
inline constexpr int READ = 0;
inline constexpr int WRITE = 1;
inline constexpr int READ_WRITE = 2;

// _llseek origins.
inline constexpr int FILE_BEGIN = 0;
inline constexpr int FILE_CURRENT = 1;
inline constexpr int FILE_END = 2;

struct OFSTRUCT {
  BYTE cBytes;         // size of the record
  BYTE fFixedDisk;     // 1: the file is on a fixed disk
  UINT nErrCode;       // DOS error code of the last failure, 0 after success
  BYTE reserved[4];
  char szPathName[128];  // the DOS form of the name (names.h), NUL-terminated
};

// Opens, creates, deletes or tests a file by `style` and fills `info` (may be null) with the DOS
// form of its name and the error code (the name as given, cut to fit, when it cannot be resolved).
// A name whose DOS form would not fit szPathName fails with DOS_PATH_NOT_FOUND: a cut form could
// not open the same file again. Returns the open file's handle; with OF_EXIST (the file is opened and
// closed again) or OF_DELETE a positive value when it succeeded; with OF_PARSE 0; HFILE_ERROR on
// failure. OF_CREATE makes the file empty (creating it), opened with the access mode of `style`
// (read-write when that is OF_READ). OF_REOPEN opens the path kept in `info`.
HFILE OpenFile(const char* fileName, OFSTRUCT* info, UINT style);

// Opens an existing file with READ, WRITE or READ_WRITE (share bits are ignored); HFILE_ERROR on
// failure.
HFILE _lopen(const char* path, int mode);

// Creates the file (or empties an existing one) and opens it for reading and writing; the attribute
// is ignored. HFILE_ERROR on failure.
HFILE _lcreat(const char* path, int attribute);

// Reads up to `count` bytes; returns the bytes read (0 at the end of the file) or HFILE_ERROR as
// UINT (0xFFFF) on failure.
UINT _lread(HFILE file, void* buffer, UINT count);

// Writes `count` bytes; returns the count written or 0xFFFF on failure. A count of 0 cuts the file
// off at the current position.
UINT _lwrite(HFILE file, const void* buffer, UINT count);

// The same with 32-bit counts; failure is -1.
LONG _hread(HFILE file, void* buffer, LONG count);
LONG _hwrite(HFILE file, const void* buffer, LONG count);

// Moves the file position by `offset` from `origin` (0 start, 1 current, 2 end); returns the new
// position or -1 (HFILE_ERROR).
LONG _llseek(HFILE file, LONG offset, int origin);

// Closes the file; 0 on success, HFILE_ERROR for a bad handle.
HFILE _lclose(HFILE file);

// Renames (moves) the file `oldName` to `newName`, replacing a file of that name; TRUE on success.
BOOL RenameDosFile(const char* oldName, const char* newName);

// Tests: the n-th open from now (OpenFile opening or creating, _lopen, _lcreat, a profile file
// read or written, LoadLibrary) fails as if access were denied (1 = the next); 0 switches it off.
void SetFileOpenFailureCountdown(int n);

// Tests: the n-th read (_lread/_hread, profile reads included) from now fails (1 = the next); 0
// switches it off.
void SetFileReadFailureCountdown(int n);

// Tests: the n-th write (_lwrite/_hwrite, a cut included, profile writes included) from now fails;
// 0 switches it off.
void SetFileWriteFailureCountdown(int n);

// Tests: number of open file handles.
int GetOpenFileCount();

// Tests: closes every open file and switches the failure injection off.
void ResetFilesForTests();

QMX_PLATFORM_API_END
