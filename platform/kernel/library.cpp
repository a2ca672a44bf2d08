// Libraries over dlopen and the instance handles of the system's modules, in one table.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/kernel/files.h"
#include "platform/kernel/kernelInt.h"
#include "platform/kernel/library.h"

namespace {

struct ModuleRecord {
  std::string moduleName;  // upper case
  std::string path;        // "" for the running program
  std::string loadName;    // the name LoadLibrary was given ("" for an instance)
  void* library = nullptr;  // dlopen handle, null for an instance
  int references = 0;
};

struct LibraryState {
  HandleTable<ModuleRecord> table{HINSTANCE_ERROR, MODULE_HANDLE_LIMIT};  // written here only
};

LibraryState libraries;

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

// The module name of a library path: its file name without folder and extension, upper case. A
// Linux shared library ("libm.so.6", "libplatform.so") also loses the "lib" that Linux puts before
// every library name, so that it answers to the module name it has on the system it stands in for;
// other names keep it ("LIBRARY.DLL" is the module LIBRARY).
std::string ModuleNameOfPath(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = leaf.find('.');
  std::string extension = dot == std::string::npos ? "" : leaf.substr(dot);
  if (dot != std::string::npos) leaf = leaf.substr(0, dot);
  bool sharedObject = extension == ".so" || extension.compare(0, 4, ".so.") == 0;
  if (sharedObject && leaf.size() > 3 && leaf.compare(0, 3, "lib") == 0) leaf = leaf.substr(3);
  return UpperAscii(leaf);
}

// A name that dlopen searches for (no folder in it), as opposed to a file name.
bool IsBareName(const std::string& name) { return name.find_first_of("/\\:") == std::string::npos; }

std::string RunningProgramPath() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  return std::string(path, static_cast<std::size_t>(length));
}

HINSTANCE FindRecord(bool wantLibrary, const std::string& name) {
  HINSTANCE found = 0;
  libraries.table.ForEach([&](HANDLE handle, ModuleRecord& record) {
    bool isLibrary = record.library != nullptr;
    if (found != 0 || isLibrary != wantLibrary) return;
    if (wantLibrary ? record.loadName == name : SameNameIgnoringCase(record.moduleName, name)) found = handle;
  });
  return found;
}

}  // namespace

HINSTANCE LoadLibrary(const char* name) {
  if (name == nullptr || *name == '\0') return 2;
  std::string path = name;  // a bare name as given, for dlopen to search
  if (!IsBareName(path)) {
    ResolvedName resolved;
    if (ResolveDosName(name, resolved) != 0) return 2;
    path = resolved.linuxPath;
  }
  if (HINSTANCE known = FindRecord(true, path)) {
    ++libraries.table.Find(known)->references;
    return known;
  }
  if (libraries.table.live >= libraries.table.limit) return 0;
  if (StrikeFileOpenFailure()) return 2;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string opened = path;
  if (library == nullptr && path.find('.') == std::string::npos) {
    opened = path + ".so";
    library = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (library == nullptr) return 2;
  HINSTANCE same = 0;  // the library loaded before under another name
  libraries.table.ForEach([&](HANDLE handle, ModuleRecord& known) {
    if (same == 0 && known.library == library) same = handle;
  });
  if (same != 0) {
    dlclose(library);  // the record holds one dlopen reference for all of its own
    ++libraries.table.Find(same)->references;
    return same;
  }
  ModuleRecord record;
  record.moduleName = ModuleNameOfPath(opened);
  record.path = opened;
  record.loadName = path;
  record.library = library;
  record.references = 1;
  struct link_map* map = nullptr;  // the full path that the loader found
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && *map->l_name)
    record.path = map->l_name;
  return libraries.table.Add(record);
}

FARPROC GetProcAddress(HINSTANCE library, const char* name) {
  ModuleRecord* record = libraries.table.Find(library);
  if (record == nullptr || record->library == nullptr || name == nullptr) return nullptr;
  if (reinterpret_cast<std::uintptr_t>(name) < 0x10000) return nullptr;  // an ordinal
  void* entry = dlsym(record->library, name);
  return reinterpret_cast<FARPROC>(entry);
}

void FreeLibrary(HINSTANCE library) {
  ModuleRecord* record = libraries.table.Find(library);
  if (record == nullptr || record->library == nullptr) return;
  if (--record->references > 0) return;
  dlclose(record->library);
  libraries.table.Remove(library);
}

int GetModuleFileName(HINSTANCE instance, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  ModuleRecord* record = libraries.table.Find(instance);
  std::string path = record != nullptr && !record->path.empty() ? record->path : RunningProgramPath();
  std::size_t count = std::min(path.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, path.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

HINSTANCE GetModuleHandle(const char* moduleName) {
  if (moduleName == nullptr) return 0;
  if (HINSTANCE instance = FindRecord(false, moduleName)) return instance;
  HINSTANCE found = 0;
  libraries.table.ForEach([&](HANDLE handle, ModuleRecord& record) {
    if (found == 0 && SameNameIgnoringCase(record.moduleName, moduleName)) found = handle;
  });
  return found;
}

HINSTANCE CreateModuleInstance(const char* moduleName, const char* path) {
  if (moduleName == nullptr || *moduleName == '\0') return 0;
  if (HINSTANCE known = FindRecord(false, moduleName)) return known;
  ModuleRecord record;
  record.moduleName = UpperAscii(moduleName);
  record.path = path == nullptr ? "" : path;
  ResolvedName resolved;
  if (path != nullptr && !IsBareName(record.path) && ResolveDosName(path, resolved) == 0) record.path = resolved.linuxPath;
  return libraries.table.Add(record);
}

const char* GetModuleNameOfInstance(HINSTANCE instance) {
  ModuleRecord* record = libraries.table.Find(instance);
  return record == nullptr ? nullptr : record->moduleName.c_str();
}

void ResetLibrariesForTests() {
  libraries.table.ForEach([](HANDLE, ModuleRecord& record) {
    if (record.library != nullptr) dlclose(record.library);
  });
  libraries.table.Clear();
}

UINT GetSystemDirectory(char* buffer, UINT size) {
  static const char kSystem[] = "C:\\WINDOWS\\SYSTEM";
  const UINT length = sizeof kSystem - 1;
  if (buffer != nullptr && size > 0) {
    const UINT copied = length < size ? length : size - 1;
    std::memcpy(buffer, kSystem, copied);
    buffer[copied] = '\0';
  }
  return length;
}
