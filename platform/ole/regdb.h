// The registration database: keys with text values under HKEY_CLASSES_ROOT, read from and written
// to REG.DAT in the settings folder, in REGEDIT text.
//
// Keeps: the key tree, loaded from REG.DAT at the first call (and again after
// ReloadRegistrationDatabase), written back after every change (a temporary file and one rename).
// Invariants:
// - REG.DAT's first line is "REGEDIT"; every other non-empty line is
//   "HKEY_CLASSES_ROOT\<key path> = <value>" or "HKEY_CLASSES_ROOT\<key path>" (an empty value).
//   Key names are compared without regard to case and keep the spelling of their first mention.
//   A line that is not of this form is skipped; a file whose first line is not "REGEDIT" is an
//   empty database.
// - What OLE reads from it for a class {clsid} (ProgID keys point to it by "<ProgID>\CLSID"):
//     CLSID\{clsid} = full user type          CLSID\{clsid}\AuxUserType\2 = short user type
//     CLSID\{clsid}\AuxUserType\3 = application name
//     CLSID\{clsid}\ProgID = ProgID           CLSID\{clsid}\InprocServer = absolute library path
//     CLSID\{clsid}\MiscStatus = status       CLSID\{clsid}\MiscStatus\<aspect> = status
//     CLSID\{clsid}\Verb\<n> = name,menu flags,attributes
//     CLSID\{clsid}\DataFormats\GetSet\<n> = format,aspect,tymed,direction
//     .EXT = ProgID                           <ProgID> = full user type
//   A server is loaded only from an InprocServer value that is an absolute Linux path (starting
//   with '/'); any other value is refused.
// - Values are at most 255 characters; key names at most 255.
#pragma once

#include "platform/types.h"

using HKEY = DWORD;
inline constexpr HKEY HKEY_CLASSES_ROOT = 1;
inline constexpr DWORD REG_SZ = 1;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_BADDB = 1;
inline constexpr LONG ERROR_BADKEY = 2;
inline constexpr LONG ERROR_CANTOPEN = 3;
inline constexpr LONG ERROR_CANTREAD = 4;
inline constexpr LONG ERROR_CANTWRITE = 5;
inline constexpr LONG ERROR_OUTOFMEMORY = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 7;
inline constexpr LONG ERROR_ACCESS_DENIED = 8;

QMX_PLATFORM_API_BEGIN

// Keys: `subKey` is a backslash-separated path below `key` (null or "" for the key itself).
// RegOpenKey fails with ERROR_BADKEY when a key on the way is missing; RegCreateKey makes them.
LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result);
LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result);
LONG RegCloseKey(HKEY key);
// Deletes the key and everything below it.
LONG RegDeleteKey(HKEY key, const char* subKey);
// The value of the sub-key into `value`, cut to *size - 1 and NUL-terminated; *size becomes the
// length with its NUL. ERROR_BADKEY when the key is missing.
LONG RegQueryValue(HKEY key, const char* subKey, char* value, LONG* size);
// Sets the value (type REG_SZ), making the keys on the way.
LONG RegSetValue(HKEY key, const char* subKey, DWORD type, const char* value, DWORD size);
// The name of the index-th sub-key (in the order they were made); ERROR_BADKEY past the last.
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD size);

// Adds the entries of a REGEDIT text file (`fileName` through the name layer) to the database and
// writes REG.DAT; FALSE when the file cannot be read or does not begin with "REGEDIT".
BOOL MergeRegistrationFile(const char* fileName);
// The REGEDIT text of the whole database.
DWORD GetRegistrationText(char* buffer, DWORD size);
// Forgets the tree, so that the next call reads REG.DAT again (after the settings folder changed).
void ReloadRegistrationDatabase();
// The database from text (tests and the fuzz target): the same parser as REG.DAT's, nothing
// written. The number of entries taken.
DWORD ParseRegistrationText(const char* text, DWORD length);

QMX_PLATFORM_API_END
