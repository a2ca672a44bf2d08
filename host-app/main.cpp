// The stand-in chart application: loads the module's library and reports what it found.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : QMX_MODULE_PATH;
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "host: cannot load the module %s: %s\n", path, dlerror());
    return 1;
  }
  std::printf("host: loaded the module %s\n", path);
  dlclose(module);
  std::printf("host: unloaded the module\n");
  return 0;
}
