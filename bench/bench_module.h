// A started module for the benchmarks that go through the host: settings and drive C: in a
// temporary folder, the host's frame with the module and one table window (module/startedhost.h),
// quiet mode. The folder goes when the object does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/cells.h"
#include "core/messages.h"
#include "core/table.h"
#include "module/startedhost.h"
#include "module/testreset.h"
#include "platform/windows.h"

class BenchModule {
 public:
  BenchModule() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qmx-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    ResetModuleForTests();
    ResetPlatformForTests();
    SetSettingsFolder(folder_.c_str());
    SetDriveRoot('C', folder_.c_str());
    HINSTANCE host = 0;
    HWND frame = 0;
    if (!StartHostWithTable(&host, &frame, &window_)) std::abort();
    SetQuietMode(1);
  }
  ~BenchModule() {
    StopHostWithTable(window_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  BenchModule(const BenchModule&) = delete;
  BenchModule& operator=(const BenchModule&) = delete;

  HWND window() const { return window_; }
  // The folder that holds the settings and stands for drive C:.
  const std::string& folder() const { return folder_; }

  // The table's 16,384 rows x 26 columns of numbers (row / 2 + column).
  void FillNumbers() const {
    SelectTable(window_);
    for (std::int16_t row = 1; row <= MAX_ROWS; ++row) {
      for (std::int16_t column = 1; column <= 26; ++column) {
        const double value = row * 0.5 + column;
        SetCellValue(column, row, VALUE_NUMBER, &value);
      }
    }
  }

 private:
  HWND window_ = 0;
  std::string folder_;
};
