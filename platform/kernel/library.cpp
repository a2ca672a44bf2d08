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

// The module name of a library path: its file name without folder, "lib" prefix and extension.
std::string ModuleNameOfPath(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = leaf.find('.');
  if (dot != std::string::npos) leaf = leaf.substr(0, dot);
  return UpperAscii(leaf);
}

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
  std::string path = ToLinuxPath(name);
  if (HINSTANCE known = FindRecord(true, path)) {
    ++libraries.table.Find(known)->references;
    return known;
  }
  if (libraries.table.live >= libraries.table.limit) return 0;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string opened = path;
  if (library == nullptr && path.find('.') == std::string::npos) {
    opened = path + ".so";
    library = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (library == nullptr) return 2;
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
  record.path = path == nullptr ? "" : ToLinuxPath(path);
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
