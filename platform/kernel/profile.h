// Profile files: WIN.INI and private INI files, read and written as real text files.
//
// Sections and keys match without regard to case; values are trimmed of surrounding blanks and of
// one pair of enclosing quotes. Text is single-byte ANSI. Writing keeps every other line of the file
// as it was and creates the file when missing (with the settings folder and the folders of a
// relative name, never those of an absolute one); the new file replaces the old one in one rename,
// so a failed write never leaves half a file. The files are read and written through the file
// functions: an injected open, read or write failure (files.h) makes a read give the default and a
// write fail with the old file left as it was (a write never goes ahead on a file it could not read).
//
// WIN.INI lives in the settings folder. File names are DOS names (names.h): a name with a drive, or
// that starts with "/" or a backslash, resolves as any file name; a bare or relative name lies
// inside the settings folder, its components matched without regard to case. The settings folder
// (a Linux path) is, unless set: $QMX_SETTINGS_DIR, else $HOME/.qmx, else ./.qmx.
#pragma once

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// Copies the value of `key` in `section` (or `defaultText`, "" when null) into `buffer`, cut to
// size - 1 bytes and NUL-terminated; returns the bytes copied without the NUL. A null `key` copies
// the names of the section's keys instead, each NUL-terminated, with one more NUL at the end (the
// result then counts every NUL but the last; when cut, the list still ends in two NULs and the
// result is size - 2). A null `section` lists the section names in the same way. Size 0 copies
// nothing and returns 0.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                            char* buffer, int size, const char* fileName);

// Returns the integer at the start of the value (blanks, an optional sign, then decimal digits),
// or `defaultValue` when the key is missing or the value starts with no digits. The result wraps to
// 16 bits, so -5 arrives as 0xFFFB.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName);

// Writes `key`=`value` into `section`, adding the section and the key as needed; a null `value`
// deletes the key and a null `key` deletes the whole section. Returns non-zero on success, 0 when
// the file cannot be written (it is then unchanged).
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

// The same three on WIN.INI in the settings folder.
int GetProfileString(const char* section, const char* key, const char* defaultText, char* buffer, int size);
UINT GetProfileInt(const char* section, const char* key, int defaultValue);
BOOL WriteProfileString(const char* section, const char* key, const char* value);

// Sets the settings folder (a Linux path; null or "" goes back to the default). Nothing is created.
void SetSettingsFolder(const char* path);

// Returns the settings folder without a trailing slash; valid until the next SetSettingsFolder.
const char* GetSettingsFolder();

// Returns the Linux path of a profile file name as the profile functions resolve it (see above), ""
// when it does not resolve; valid until the next call.
const char* ResolveProfilePath(const char* fileName);

QMX_PLATFORM_API_END
