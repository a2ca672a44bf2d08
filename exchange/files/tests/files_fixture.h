// A started module with one open table window, in-process: the fixture of the table-file tests.
// The table is the current one; files go to a fresh folder that is drive C:.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/messages.h"
#include "core/table.h"
#include "exchange/stream.h"
#include "module/startup.h"
#include "module/testreset.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleForTests();
    ResetPlatformForTests();
    SetSettingsFolder(folder.path.c_str());
    SetDriveRoot('C', folder.path.c_str());
    hostInstance = CreateModuleInstance("PLEXGRPH", nullptr);
    frame = CreateHostFrame(hostInstance, "Chart");
    ASSERT_NE(frame, 0);
    ASSERT_EQ(LIBMAIN(CreateModuleInstance("QMXSPS50", nullptr), 0, 0, nullptr), 1);
    HostParameterBlock block{};
    FillHostParameterBlock(&block, hostInstance);
    ASSERT_EQ(BRAXELINITIALIZEDLL(&block), 1);
    SetQuietMode(1);
    window = BRAXELLOADFILE(0, 0, 1);
    ASSERT_NE(window, 0);
    SelectTable(window);
  }
  void TearDown() override {
    SetFileWriteFailureCountdown(0);
    SetFileReadFailureCountdown(0);
    SetFileOpenFailureCountdown(0);
    SetGlobalFailureCountdown(0);
    DestroyHostFrame();  // the table windows go while the module runs
    BRAXELFREEDLL();
    RemoveFrameHook();
    SetSettingsFolder(nullptr);
    ResetModuleForTests();
  }

  TableRecord* Table() const { return tables.currentTable; }
  // The DOS name of a file in the folder.
  static std::string Dos(const std::string& name) { return "C:\\" + name; }
  std::string Bytes(const std::string& name) const { return folder.Read(name); }
  bool Has(const std::string& name) const { return std::filesystem::exists(folder.File(name)); }

  static std::string BlockBytes(HGLOBAL block) {
    const DWORD size = GlobalSize(block);
    const auto* p = static_cast<const char*>(GlobalLock(block));
    std::string s(p, size);
    GlobalUnlock(block);
    return s;
  }

  TestFolder folder;
  HINSTANCE hostInstance = 0;
  HWND frame = 0;
  HWND window = 0;
};
