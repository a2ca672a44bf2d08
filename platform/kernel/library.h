// Libraries and module instances.
//
// LoadLibrary opens a shared library with dlopen; GetProcAddress finds an entry by name. Every
// module of the running system also has an instance handle: the application and tests make one with
// CreateModuleInstance for the host, the module and the suite's libraries. Instance and library
// handles share one table and are 32 or more (below 32 is an error code, as LoadLibrary returns it).
#pragma once

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
using FARPROC = void (*)();

inline constexpr HINSTANCE HINSTANCE_ERROR = 32;
inline constexpr int MODULE_HANDLE_LIMIT = 256;

// Loads the library `name`: a file name (DOS or Linux, through the name layer of names.h) or a bare
// name without a folder that dlopen searches; a name without "." is tried again with ".so". Loading
// the same library again returns the same handle and counts a reference. Returns the handle (>= 32),
// or 2 (file not found) when the library cannot be loaded (an injected open failure included), or 0
// when the table is full.
HINSTANCE LoadLibrary(const char* name);

// Returns the entry `name` of the library, or null when it has none, the handle is not a loaded
// library, or `name` is an ordinal (a value below 65536 in place of a pointer).
FARPROC GetProcAddress(HINSTANCE library, const char* name);

// Drops one reference; the library is closed with the last one. Unknown handles are ignored.
void FreeLibrary(HINSTANCE library);

// The system folder, where printer drivers live: "C:\WINDOWS\SYSTEM" (cut to size - 1 characters);
// returns the length of the full name.
UINT GetSystemDirectory(char* buffer, UINT size);

// Copies the file path of the module of `instance` into `buffer` (cut to size - 1, NUL-terminated)
// and returns its length; for an unknown instance (0 included) the path of the running program.
int GetModuleFileName(HINSTANCE instance, char* buffer, int size);

// Returns the instance of the module named `moduleName` (case-insensitive), or 0.
HINSTANCE GetModuleHandle(const char* moduleName);

// Makes an instance handle for a module of the running system, named `moduleName` (for example
// "QMXSPS50"), with the file path `path` (null: the running program). A name made before returns
// its instance again. Returns 0 when the table is full.
HINSTANCE CreateModuleInstance(const char* moduleName, const char* path);

// Returns the module name of an instance or library (for a library its file name without folder and
// extension, upper case, and without the "lib" of a Linux shared library: "libm.so.6" is "M"), or
// null for an unknown handle.
const char* GetModuleNameOfInstance(HINSTANCE instance);

// Tests: closes every library and forgets every instance.
void ResetLibrariesForTests();

QMX_PLATFORM_API_END
