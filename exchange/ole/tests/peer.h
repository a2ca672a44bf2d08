// The program the OLE tests check compound files with: a Python that has olefile (Debian's
// python3-olefile), or "" when there is none (the check is then skipped with a message).
#pragma once

#include <cstdlib>
#include <string>

inline std::string OlefilePython() {
  if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") == 0) return "/usr/bin/python3";
  if (std::system("python3 -c 'import olefile' 2>/dev/null") == 0) return "python3";
  return "";
}
