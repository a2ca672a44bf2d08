// A started module with the host's frame and one table window laid out in it, its sheet window
// with the focus: what a test of the table window needs to play the person at the keyboard
// (Play) and read back the cells, the cursor, the selection and the view.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/table.h"
#include "module/hostif.h"
#include "module/startedhost.h"
#include "module/startup.h"
#include "module/testreset.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"
#include "sheetui/tablelife.h"

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleForTests();
    SetSettingsFolder(folder.path.c_str());
    SetFixedMetricFontsForTests(true);
    ASSERT_TRUE(StartHostWithTable(&hostInstance, &frame, &tableWindow));
    RECT client{};
    GetClientRect(GetHostMdiClient(), &client);
    MoveWindow(tableWindow, 0, 0, client.right, client.bottom, TRUE);
    SelectTable(tableWindow);
    table = tables.currentTable;
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->gridWindow, 0);
    ASSERT_NE(table->entryLine, 0);
    SetFocus(table->gridWindow);
    Pump();
  }

  void TearDown() override {
    ResetScriptedUser();
    StopHostWithTable(tableWindow);
    SetFixedMetricFontsForTests(false);
    ResetModuleForTests();
  }

  // Runs the host's message loop until the script is played and the queue is empty.
  static void Pump() {
    MSG msg;
    for (;;) {
      if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (CountScriptedActions() == 0) break;
        if (!GetMessage(&msg, 0, 0, 0)) break;
      }
      if (msg.message == WM_QUIT) break;
      if (HostTranslateAccelerators(&msg) != 0) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  static void Play(const char* keys) {
    ScriptTypeKeys(keys);
    Pump();
  }
  static void Choose(UINT command) {
    ScriptChooseCommand("Chart", command);
    Pump();
  }

  static double Number(int column, int row) {
    return GetCellValueView(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)).number;
  }
  static std::string Text(int column, int row) {
    return GetCellValueView(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)).text;
  }
  std::string EntryText() const {
    char buffer[300] = "";
    GetWindowText(table->entryLine, buffer, sizeof buffer);
    return buffer;
  }
  // The cursor cell as "column:row".
  std::string Cursor() const { return std::to_string(table->cursorColumn) + ":" + std::to_string(table->cursorRow); }

  TestFolder folder;
  HINSTANCE hostInstance = 0;
  HWND frame = 0;
  HWND tableWindow = 0;
  TableRecord* table = nullptr;
};
