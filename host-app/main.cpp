// The stand-in chart application: starts the platform, loads the module's library and the suite's
// resource library, and reports what it found. It grows into the real host (frame window, MDI
// client, message loop) as the module's entries arrive.
//
//   qmxhost [module-path]
#include <cstdio>
#include <cstring>

#include "host-app/entries.h"
#include "platform/windows.h"

namespace {

void ReportResources() {
  char caption[80];
  if (LoadSuiteString(4000, caption, sizeof caption) == 0) {
    std::printf("host: the resource library has no caption text: %s\n", GetSuiteScriptError());
    return;
  }
  std::printf("host: resource library ready, caption \"%s\"\n", caption);
  HMENU menu = LoadSuiteMenu(5556);
  if (menu == 0) return;
  std::printf("host: table menu:");
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64];
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    std::printf(" [%s]", text);
  }
  std::printf("\n");
  DestroyMenu(menu);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : QMX_MODULE_PATH;
  CreateModuleInstance("PLEXGRPH", nullptr);
  std::printf("host: settings folder %s, host INI %s\n", GetSettingsFolder(), TMGETCHARTINIFILENAME());
  ReportResources();

  HINSTANCE module = LoadLibrary(path);
  if (module < HINSTANCE_ERROR) {
    std::fprintf(stderr, "host: cannot load the module %s\n", path);
    return 1;
  }
  std::printf("host: loaded the module %s\n", path);
  int found = 0;
  for (const char* name : HOST_MODULE_ENTRIES) {
    const bool present = GetProcAddress(module, name) != nullptr;
    found += present ? 1 : 0;
    std::printf("host:   %-20s %s\n", name, present ? "exported" : "missing");
  }
  std::printf("host: %d of %zu entries present\n", found, std::size(HOST_MODULE_ENTRIES));
  FreeLibrary(module);
  std::printf("host: unloaded the module\n");
  return found == static_cast<int>(std::size(HOST_MODULE_ENTRIES)) ? 0 : 1;
}
