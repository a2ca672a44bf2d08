// The module started in the host stand-in's frame with one table window (module/startedhost.h), for the fuzz targets that
// run each input on a table: the settings live in a temporary folder, and the module stops and the
// folder goes at exit. Anything that fails aborts the target.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/messages.h"
#include "module/startedhost.h"
#include "module/startup.h"
#include "module/testreset.h"
#include "platform/windows.h"

namespace started_module_detail {

inline std::string& Folder() {
  static std::string folder;
  return folder;
}

inline void Stop() {
  DestroyHostFrame();
  BRAXELFREEDLL();
  RemoveFrameHook();
  ResetModuleForTests();
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

}  // namespace started_module_detail

// Starts the host with the module and its table window (module/startedhost.h), runs `prepare`
// (what else the target needs) and returns the table window.
template <class Prepare>
HWND StartModuleWithTable(Prepare prepare) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qmx-fuzz-XXXXXX").string();
  started_module_detail::Folder() = mkdtemp(pattern.data());
  ResetModuleForTests();
  ResetPlatformForTests();
  SetSettingsFolder(started_module_detail::Folder().c_str());
  HINSTANCE host = 0;
  HWND frame = 0, window = 0;
  if (!StartHostWithTable(&host, &frame, &window)) std::abort();
  SetQuietMode(1);
  prepare();
  std::atexit(started_module_detail::Stop);
  return window;
}
