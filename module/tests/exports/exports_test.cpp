// Module.ExportsAreTheHostEntries: the dynamic symbols that QMXSPS50 defines are exactly the
// host's list of entries (host-app/entries.h), and each of them resolves through the loader.
//
//   module_exports_test <path of QMXSPS50.so>
#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

#include "host-app/entries.h"

namespace {

// The names of the defined dynamic symbols, read with nm; false when nm cannot run.
bool ReadExportedNames(const std::string& library, std::set<std::string>& names) {
  std::string command = "nm -D --defined-only '" + library + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::size_t space = text.find_last_of(' ');
    std::string name = space == std::string::npos ? text : text.substr(space + 1);
    std::size_t at = name.find('@');  // a symbol version
    if (at != std::string::npos) name = name.substr(0, at);
    if (!name.empty()) names.insert(name);
  }
  return pclose(pipe) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: module_exports_test <library>\n");
    return 2;
  }
  std::set<std::string> exported;
  if (!ReadExportedNames(argv[1], exported)) {
    std::fprintf(stderr, "cannot read the dynamic symbols of %s\n", argv[1]);
    return 2;
  }
  std::set<std::string> expected(std::begin(HOST_MODULE_ENTRIES), std::end(HOST_MODULE_ENTRIES));
  int faults = 0;
  for (const std::string& name : exported) {
    if (expected.count(name) == 0) {
      std::printf("exported but not an entry of the host: %s\n", name.c_str());
      ++faults;
    }
  }
  for (const std::string& name : expected) {
    if (exported.count(name) == 0) {
      std::printf("an entry of the host that the module does not export: %s\n", name.c_str());
      ++faults;
    }
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  for (const std::string& name : expected) {
    if (dlsym(library, name.c_str()) == nullptr) {
      std::printf("does not resolve: %s\n", name.c_str());
      ++faults;
    }
  }
  dlclose(library);
  std::printf("%zu exported, %zu entries of the host, %d faults\n", exported.size(), expected.size(), faults);
  return faults == 0 ? 0 : 1;
}
