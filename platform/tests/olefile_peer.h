// The independent reader of compound files for peer checks: python3 with olefile.
#pragma once

#include <cstdlib>
#include <string>

// The python that has olefile, or "" (the test then skips).
inline std::string PythonWithOlefile() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string command = std::string(python) + " -c 'import olefile' 2>/dev/null";
    if (std::system(command.c_str()) == 0) return python;
  }
  return "";
}
