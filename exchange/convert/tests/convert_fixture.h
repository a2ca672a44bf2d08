// A started module with one open table window and the test converter at hand: the fixture of the
// converter tests. The host INI file lists what a test asks for in [Converters].
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converters/testconv.h"
#include "core/lifecycle.h"
#include "exchange/convert/controlentry.h"
#include "exchange/convert/converters.h"
#include "exchange/files/tests/files_fixture.h"

class ConvertTest : public FilesTest {
 protected:
  // Lists the paths as Filter00, Filter01, ... (an empty path leaves its key out) and loads them.
  bool LoadListed(const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].empty()) continue;
      char key[32];
      std::snprintf(key, sizeof key, "Filter%02u", static_cast<unsigned>(i));
      WritePrivateProfileString("Converters", key, paths[i].c_str(), lifecycle.hostIniPath);
    }
    return LoadConverters(lifecycle.hostIniPath);
  }
  // A copy of the test converter under another name, so that it loads as a library of its own.
  std::string CopyOfTestConverter(const std::string& name) const {
    const std::string target = folder.File(name);
    std::filesystem::copy_file(QMX_TEST_CONVERTER, target, std::filesystem::copy_options::overwrite_existing);
    return target;
  }
  // A copy of the test converter, loaded and held by the test so that knobs set now are still
  // there when the module loads it (and calls CONV_INIT).
  TestConverterKnobs* Preload(const std::string& name) {
    const HINSTANCE library = LoadLibrary(CopyOfTestConverter(name).c_str());
    EXPECT_GE(library, HINSTANCE_ERROR);
    held.push_back(library);
    auto settings = reinterpret_cast<TestConverterSettingsProc>(GetProcAddress(library, "TestConverterSettings"));
    return settings();
  }
  void TearDown() override {
    ResetConverterStateForTests();
    for (HINSTANCE library : held) FreeLibrary(library);
    held.clear();
    FilesTest::TearDown();
  }
  std::vector<HINSTANCE> held;

  // The knobs of the loaded test converter (the first library whose entry has them).
  TestConverterKnobs* Knobs() const {
    for (int i = 0; i < converterState.converterCount; ++i) {
      auto settings = reinterpret_cast<TestConverterSettingsProc>(
          GetProcAddress(converterState.converters[i].instance, "TestConverterSettings"));
      if (settings != nullptr) return settings();
    }
    return nullptr;
  }
  // Builds both type lists so that the formats get their filter indexes.
  void BuildFilters() {
    char buffer[1000];
    BuildConverterFilters(true, buffer, sizeof buffer);
    BuildConverterFilters(false, buffer, sizeof buffer);
  }
  WORD Ctrl(WORD command, WORD first, WORD second, void* data, std::uintptr_t last = 0) {
    return QVCONTROLENTRY(command, first, second, data, last);
  }
  void PutNumber(std::int16_t column, std::int16_t row, double value) {
    ASSERT_EQ(SetCellValue(column, row, VALUE_NUMBER, &value), 1);
  }
  void PutText(std::int16_t column, std::int16_t row, const char* text) {
    ASSERT_EQ(SetCellValue(column, row, VALUE_TEXT, text), 1);
  }
};
