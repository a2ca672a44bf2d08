// A started module with one table window whose sheet window is 600 x 400 pixels on the screen,
// fonts of fixed metrics (an e-pixel em ascends e, descends e / 4, every character advances
// (e + 1) / 2), the heading strips measured and the visible range computed: what a painter test
// needs to paint the current table into the sheet window's DC and read back pixels and the
// device-space journal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "module/startedhost.h"
#include "module/startup.h"
#include "module/testreset.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"
#include "render/brushes.h"
#include "render/geometry.h"
#include "render/headings.h"
#include "render/painter.h"

class PaintTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 600, kHeight = 400;

  void SetUp() override {
    ResetModuleForTests();
    ResetRenderingForTests();
    SetQuietMode(1);
    SetSettingsFolder(folder.path.c_str());
    SetFixedMetricFontsForTests(true);
    ASSERT_TRUE(StartHostWithTable(&hostInstance, &frame, &tableWindow));
    MoveWindow(tableWindow, 0, 0, 800, 600, TRUE);
    SelectTable(tableWindow);
    table = tables.currentTable;
    ASSERT_NE(table, nullptr);
    grid = table->gridWindow;
    MoveWindow(grid, 0, 0, kWidth, kHeight, TRUE);
    MeasureHeadingStrips(0);
    table->cellAreaRight = static_cast<WORD>(kWidth * mapping.pixelWidth);
    table->cellAreaBottom = static_cast<WORD>(kHeight * mapping.pixelHeight);
    table->visibleRange = CellRange{1, 1, 1, 1};
    UpdateScrollBars(0, 0, &table->visibleRange, &table->hScrollMax, &table->vScrollMax);
    ClearWindow();
  }

  void TearDown() override {
    SelectTable(tableWindow);
    FreePaintResources();
    EXPECT_EQ(CountLiveRenderers(), 0);
    if (const char* broken = CheckGdiState(); broken != nullptr) ADD_FAILURE() << broken;
    if (IsWindow(tableWindow)) DestroyWindow(tableWindow);
    BRAXELFREEDLL();
    DestroyHostFrame();
    SetFixedMetricFontsForTests(false);
    ResetModuleForTests();
  }

  // The sheet window's DC under the sheet mapping; Release gives it back.
  HDC SheetDc() {
    const HDC dc = GetDC(grid);
    SetSheetMapping(dc);
    return dc;
  }
  void Release(HDC dc) { ReleaseDC(grid, dc); }

  // The sheet window white again, the journal empty.
  void ClearWindow() {
    const HDC dc = GetDC(grid);
    PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
    ReleaseDC(grid, dc);
    ClearGdiCallRecords();
  }

  // A pixel of the sheet window's client area.
  COLORREF Pixel(int x, int y) const {
    POINT point{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    ClientToScreen(grid, &point);
    return GetScreenPixel(point.x, point.y);
  }
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> all;
    all.reserve(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) all.push_back(Pixel(x, y));
    }
    return all;
  }

  // Paints the visible range as the sheet window does, with the cursor and selection given.
  void PaintSheet(const CellRange& selection, std::int16_t cursorColumn, std::int16_t cursorRow,
                  std::int16_t kind = SEL_CELLS) {
    const HDC dc = SheetDc();
    const CellRange visible = table->visibleRange;
    const CellRange all{1, 1, 256, 16384};
    PaintRange(dc, &visible, &selection, cursorColumn, cursorRow, kind, 0, &all);
    Release(dc);
  }

  // Geometry in device pixels of the sheet window (the sheet mapping divides by the pixel size).
  int Px(std::int32_t logical) const { return static_cast<int>(logical / mapping.pixelWidth); }
  int Py(std::int32_t logical) const { return static_cast<int>(logical / mapping.pixelHeight); }
  int CellLeftPx(int column) const {
    return Px(ColumnLeft(static_cast<std::int16_t>(column), table->visibleRange.left));
  }
  int CellTopPx(int row) const { return Py(RowTop(static_cast<std::int16_t>(row), table->visibleRange.top)); }
  int CellRightPx(int column) const {
    return Px(ColumnLeft(static_cast<std::int16_t>(column), table->visibleRange.left) +
              ColumnWidth(static_cast<std::int16_t>(column)));
  }
  int CellBottomPx(int row) const {
    return Py(RowTop(static_cast<std::int16_t>(row), table->visibleRange.top) + RowHeight(static_cast<std::int16_t>(row)));
  }

  static void PutNumber(int column, int row, double value) {
    ASSERT_EQ(SetCellValue(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), VALUE_NUMBER, &value), 1);
  }
  static void PutText(int column, int row, const char* text) {
    ASSERT_EQ(SetCellValue(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), VALUE_TEXT, text), 1);
  }
  static void Align(int column, int row, BYTE alignment, BYTE alignment2 = 0) {
    SetCellAttribute(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), CELL_ATTR_ALIGNMENT,
                     alignment | (alignment2 << 16), 0, 0);
  }

  // The TextOut calls of the journal in the cell area (not the headings), in order.
  std::vector<GdiCallRecord> TextCalls() const {
    std::vector<GdiCallRecord> calls;
    for (const GdiCallRecord& call : GetGdiCallRecords()) {
      if (call.op == GdiOp::TextOut && InCells(call)) calls.push_back(call);
    }
    return calls;
  }
  bool InCells(const GdiCallRecord& call) const {
    return call.args[0] >= Px(table->rowHeaderWidth) && call.args[1] > Py(table->columnHeaderHeight);
  }
  const GdiCallRecord* FindText(const std::string& text) const {
    static GdiCallRecord found;
    for (const GdiCallRecord& call : GetGdiCallRecords()) {
      if (call.op == GdiOp::TextOut && InCells(call) && std::string(call.text.begin(), call.text.end()) == text) {
        found = call;
        return &found;
      }
    }
    return nullptr;
  }

  TestFolder folder;
  HINSTANCE hostInstance = 0;
  HWND frame = 0, tableWindow = 0, grid = 0;
  TableRecord* table = nullptr;
};
