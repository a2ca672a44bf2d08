// File names as the module sees them: DOS names over Linux folders.
//
// The module writes names in Windows-1252 with backslashes and drive letters ("C:\WINDOWS\WIN.INI",
// "TABLE.TBL", "..\DATA\Q1.TBL"). Every kernel call that reaches the file system (OpenFile and the
// _l functions, the profile functions, LoadLibrary) turns such a name into a Linux path here, and
// only here:
//
//   - A drive letter (A: to Z:, either case) maps to a root folder set by SetDriveRoot. Unless set,
//     C: is the settings folder (see profile.h) and Z: is "/"; the others have no root, and a name on
//     them fails with DOS_INVALID_DRIVE. "C:NAME" counts from the root, as does "C:\NAME".
//   - A name that starts with "/" is a Linux path (the host and tests pass those); one that starts
//     with a backslash counts from the root of the drive of the working folder; any other name
//     counts from the working folder.
//   - "." and ".." are resolved by name, never above the root of the drive or "/".
//   - Each component matches an existing file or folder without regard to case (the fixed
//     Windows-1252 case tables of AnsiUpper); an exact match wins, and of several that differ only
//     in case the first in byte order. A missing last component keeps the spelling given (a new
//     file); a missing folder before it fails with DOS_PATH_NOT_FOUND.
//   - Text is Windows-1252 up to here and UTF-8 in the Linux path: bytes 0x80 to 0xFF become the
//     characters Windows-1252 gives them (the five unassigned bytes the C1 controls of the same
//     number), so every name survives the round trip.
//
// The DOS form of a name (what OFSTRUCT::szPathName holds) is the drive whose root holds the
// Linux path (the longest root; of equal ones the first letter) followed by the path below that
// root as it is spelled on disk, in Windows-1252 with backslashes: "C:\WINDOWS\WIN.INI".
#pragma once

#include <string>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// DOS error codes (Win16 values), also left in OFSTRUCT::nErrCode.
inline constexpr UINT DOS_FILE_NOT_FOUND = 2;
inline constexpr UINT DOS_PATH_NOT_FOUND = 3;
inline constexpr UINT DOS_TOO_MANY_OPEN = 4;
inline constexpr UINT DOS_ACCESS_DENIED = 5;
inline constexpr UINT DOS_INVALID_DRIVE = 15;

// The longest DOS form that a file record holds (OFSTRUCT::szPathName without its NUL).
inline constexpr std::size_t DOS_PATH_LIMIT = 127;

// Maps `drive` (a letter of either case) to the Linux folder `root`; null or "" removes the
// mapping. FALSE for a character that is no drive letter. Nothing is created.
BOOL SetDriveRoot(char drive, const char* root);

// Returns the Linux root folder of `drive` without a trailing slash ("/" for the file-system root),
// or "" when the drive has none.
std::string GetDriveRoot(char drive);

// What a name resolves to.
struct ResolvedName {
  std::string linuxPath;  // UTF-8, absolute
  std::string dosPath;    // Windows-1252, the DOS form ("" when no drive holds the path)
};

// Resolves `name` as described above. Returns 0 and fills `resolved`, or a DOS error code:
// DOS_FILE_NOT_FOUND for a null or empty name, DOS_INVALID_DRIVE, DOS_PATH_NOT_FOUND for a missing
// folder on the way.
UINT ResolveDosName(const char* name, ResolvedName& resolved);

// The same for a name relative to the Linux folder `base` (used for profile files, which live in
// the settings folder unless their name says otherwise): a name with a drive, or that starts with
// "/" or a backslash, resolves as above; any other counts from `base`, whose own spelling is kept.
UINT ResolveDosNameIn(const char* name, const std::string& base, ResolvedName& resolved);

// Windows-1252 text as UTF-8, and back. The reverse gives false (and "?" for each character) when
// a character has no Windows-1252 byte or the bytes are not UTF-8.
std::string AnsiToUtf8(const std::string& text);
bool Utf8ToAnsi(const std::string& text, std::string& ansi);

// Tests: the default drive roots again.
void ResetNamesForTests();

QMX_PLATFORM_API_END
