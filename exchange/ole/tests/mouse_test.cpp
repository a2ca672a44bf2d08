// The scripted user and an object on the sheet: painting draws it through its view, a drag from
// inside moves it (anchored again to the cell under its corner), a drag of the bottom-right
// handle resizes it and tells the server, a click elsewhere deselects it, Delete removes it.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/mapping.h"
#include "core/rowcol.h"
#include "core/tablemessages.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/tests/fake_object.h"
#include "platform/user/script.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

class MouseTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    fake = new FakeObject();
    fake->AddRef();
    fake->extent = SIZEL{2540, 1270};
    cell = new CCONTAINERCELL();
    cell->AddRef();
    cell->placement.anchorColumn = 2;
    cell->placement.anchorRow = 2;
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    ASSERT_EQ(SetupEmbeddedObject(static_cast<IOleObject*>(fake), &format, 0, cell), 1);
    SelectEmbeddedObject(true, cell);
    Pump();
  }
  void TearDown() override {
    fake->Release();
    SheetTest::TearDown();
    EXPECT_EQ(objectState.liveRecords, 0u);
    EXPECT_EQ(FakeObject::live, 0);
  }
  // A point of the object's pixel rectangle in screen coordinates: (fx, fy) of its width and
  // height from its top-left corner (0..1), moved by (dx, dy) pixels.
  POINT ScreenAt(double fx, double fy, int dx = 0, int dy = 0) const {
    RECT r{};
    EXPECT_TRUE(GetObjectPixelRect(&r, cell));
    POINT p{static_cast<std::int16_t>(r.left + (r.right - 1 - r.left) * fx + dx),
            static_cast<std::int16_t>(r.top + (r.bottom - r.top) * fy + dy)};
    ClientToScreen(table->gridWindow, &p);
    return p;
  }
  bool Logged(const std::string& call) const { return std::find(fake->calls.begin(), fake->calls.end(), call) != fake->calls.end(); }
  // The object's left and top from the sheet's origin (column 1, row 1), logical units.
  std::int32_t AbsoluteX() const {
    return SumColumnWidths(1, static_cast<std::int16_t>(cell->placement.anchorColumn - 1)) + cell->placement.offsetX;
  }
  std::int32_t AbsoluteY() const {
    return SumRowHeights(1, static_cast<std::int16_t>(cell->placement.anchorRow - 1)) + cell->placement.offsetY;
  }

  FakeObject* fake = nullptr;
  CCONTAINERCELL* cell = nullptr;
};

TEST_F(MouseTest, PaintingDrawsTheObjectThroughItsView) {
  fake->calls.clear();
  InvalidateRect(table->gridWindow, nullptr, TRUE);
  UpdateWindow(table->gridWindow);
  EXPECT_TRUE(Logged("Draw"));
}

TEST_F(MouseTest, ADragFromInsideMovesTheObjectAndAnchorsItUnderItsCorner) {
  const std::int32_t x = AbsoluteX(), y = AbsoluteY();
  const std::int32_t width = cell->placement.width;
  // Far enough right and down to reach other cells.
  const POINT from = ScreenAt(0.5, 0.5);
  const int dx = 2 * SumColumnWidths(2, 2) / mapping.pixelWidth + 7, dy = 3 * SumRowHeights(2, 2) / mapping.pixelHeight + 3;
  ScriptDrag(from.x, from.y, from.x + dx, from.y + dy);
  Pump();
  EXPECT_EQ(AbsoluteX(), x + dx * mapping.pixelWidth);
  EXPECT_EQ(AbsoluteY(), y + dy * mapping.pixelHeight);
  EXPECT_GT(cell->placement.anchorColumn, 2);
  EXPECT_GT(cell->placement.anchorRow, 2);
  EXPECT_GE(cell->placement.offsetX, 0);
  EXPECT_LT(cell->placement.offsetX, SumColumnWidths(cell->placement.anchorColumn, cell->placement.anchorColumn));
  EXPECT_EQ(cell->placement.width, width) << "a move keeps the size";
  EXPECT_FALSE(objectTracking.tracking);
}

TEST_F(MouseTest, ADragOfTheCornerHandleResizesAndTellsTheServer) {
  const std::int32_t width = cell->placement.width, height = cell->placement.height;
  RECT r{};
  ASSERT_TRUE(GetObjectPixelRect(&r, cell));
  POINT corner{static_cast<std::int16_t>(r.right - 2), static_cast<std::int16_t>(r.bottom - 1)};
  ClientToScreen(table->gridWindow, &corner);
  fake->calls.clear();
  ScriptDrag(corner.x, corner.y, corner.x + 20, corner.y + 10);
  Pump();
  EXPECT_GT(cell->placement.width, width);
  EXPECT_GT(cell->placement.height, height);
  bool told = false;
  for (const auto& call : fake->calls) told = told || call.rfind("SetExtent ", 0) == 0;
  EXPECT_TRUE(told);
}

TEST_F(MouseTest, AClickElsewhereDeselectsAndDeleteRemoves) {
  const POINT away = ScreenAt(0.5, 0.5, 0, 400);
  ScriptClick(away.x, away.y);
  Pump();
  EXPECT_FALSE(IsObjectSelected(cell));
  EXPECT_EQ(table->selectedObject, nullptr);
  const POINT on = ScreenAt(0.5, 0.5);
  ScriptClick(on.x, on.y);
  Pump();
  EXPECT_TRUE(IsObjectSelected(cell));
  Play("{DELETE}");
  EXPECT_EQ(CountTableObjects(), 0);
  EXPECT_EQ(table->undoState.undoKind, 18);
}

// The right button on an object selects it and tracks its context menu; Delete from that menu
// removes it as the key does, and the removal is the table's undo step.
TEST_F(MouseTest, TheContextMenuOfAnObjectDeletesIt) {
  const POINT away = ScreenAt(0.5, 0.5, 0, 400);
  ScriptClick(away.x, away.y);
  Pump();
  ASSERT_FALSE(IsObjectSelected(cell));
  const POINT on = ScreenAt(0.5, 0.5);
  ScriptButtonDown(on.x, on.y, VK_RBUTTON, 0);
  ScriptChooseCommand(nullptr, IDM_OBJECT_DELETE);
  ScriptButtonUp(on.x, on.y, VK_RBUTTON, 0);
  Pump();
  EXPECT_EQ(CountScriptedActions(), 0);
  EXPECT_EQ(CountTableObjects(), 0);
  EXPECT_EQ(table->undoState.undoKind, 18);
}

}  // namespace
