// The transfer source: what a copy offers and in which order, the aspect and medium rules of
// QueryGetData, a data object that outlives its transfer (detached, it answers nothing and frees
// itself at its last release), the table's end while the clipboard holds its copy, and a drag of
// cells into another table by the scripted user (Escape cancels, Ctrl copies).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/recordcodes.h"
#include "core/rowcol.h"
#include "core/mapping.h"
#include "exchange/ole/droptarget.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/transfer.h"
#include "platform/user/script.h"
#include "sheetui/tests/sheet_fixture.h"
#include "sheetui/undo.h"

namespace {

class TransferTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    ASSERT_NE(oleServerState, nullptr) << "OLE did not start with the module";
    ASSERT_NE(CurrentOleState(), nullptr) << "a new table has its OLE state";
  }
  void TearDown() override {
    SheetTest::TearDown();
    EXPECT_EQ(dragState.liveDataObjects, 0u) << "a transfer data object was never freed";
  }

  void Put(int column, int row, double value) {
    SelectTable(tableWindow);
    SetCellValue(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), VALUE_NUMBER, &value);
  }
  void Select(CellRange range) {
    table->selection = range;
    table->selectionKind = SEL_CELLS;
    table->cursorColumn = range.left;
    table->cursorRow = range.top;
  }

  static std::vector<WORD> Formats(IDataObject* data) {
    std::vector<WORD> formats;
    IEnumFORMATETC* list = nullptr;
    if (data->EnumFormatEtc(DATADIR_GET, &list) != S_OK || list == nullptr) return formats;
    FORMATETC f{};
    ULONG got = 0;
    while (list->Next(1, &f, &got) == S_OK && got == 1) formats.push_back(f.cfFormat);
    list->Release();
    return formats;
  }
};

TEST_F(TransferTest, ACopyOfCellsOffersTheNativeFormatThenThePictures) {
  Put(1, 1, 5);
  Select(CellRange{1, 1, 2, 2});
  ASSERT_EQ(CopyToOleClipboard(false, false), 1);
  IDataObject* data = GetTransferDataObject(CurrentOleState()->transfer);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Formats(data), (std::vector<WORD>{lifecycle.cfBraxel, CF_METAFILEPICT, CF_BITMAP}));
  struct Case {
    FORMATETC format;
    HRESULT expected;
  } cases[] = {
      {{lifecycle.cfBraxel, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, S_OK},
      {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT}, S_OK},
      {{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT}, DV_E_FORMATETC},  // the aspect must match
      {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},  // no common medium
      {{oleServerState->cfEmbedSource, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE}, DV_E_FORMATETC},
      {{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
  };
  for (Case& c : cases) EXPECT_EQ(data->QueryGetData(&c.format), c.expected) << c.format.cfFormat;
  EXPECT_EQ(data->QueryGetData(nullptr), DV_E_FORMATETC);
  IEnumFORMATETC* none = reinterpret_cast<IEnumFORMATETC*>(data);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &none), E_NOTIMPL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(data->EnumFormatEtc(7, &none), E_INVALIDARG);
}

TEST_F(TransferTest, TheNativeDataIsTheSelectionAtTheTimeOfTheCopy) {
  Put(2, 3, 42);
  Select(CellRange{2, 3, 4, 5});
  ASSERT_EQ(CopyToOleClipboard(false, false), 1);
  Put(2, 3, 7);  // a later edit does not change what is pasted
  IDataObject* data = GetTransferDataObject(CurrentOleState()->transfer);
  FORMATETC native{lifecycle.cfBraxel, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  ASSERT_EQ(data->GetData(&native, &medium), S_OK);
  EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
  EXPECT_EQ(medium.pUnkForRelease, nullptr);
  // Paste it into a scratch table: the cell holds the value of the copy.
  ASSERT_EQ(PushTempTable(), 1);
  CellRange range{};
  std::int16_t kind = 0;
  EXPECT_EQ(ReadNativeBlock(medium.hGlobal, &range, &kind), 1);
  EXPECT_EQ(range, (CellRange{2, 3, 4, 5}));
  EXPECT_EQ(GetCellValueView(2, 3).number, 42);
  PopTempTable();
  ReleaseStgMedium(&medium);
}

TEST_F(TransferTest, ADataObjectHeldPastItsTransferAnswersNothingAndFreesItself) {
  Put(1, 1, 1);
  Select(CellRange{1, 1, 1, 1});
  ASSERT_EQ(CopyToOleClipboard(false, false), 1);
  IDataObject* held = GetTransferDataObject(CurrentOleState()->transfer);
  held->AddRef();  // a receiver keeps it
  ASSERT_EQ(CopyToOleClipboard(false, false), 1);  // a new copy replaces the transfer
  FORMATETC native{lifecycle.cfBraxel, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  EXPECT_EQ(held->QueryGetData(&native), DV_E_FORMATETC);
  EXPECT_EQ(held->GetData(&native, &medium), DV_E_FORMATETC);
  EXPECT_EQ(medium.hGlobal, 0);
  EXPECT_EQ(dragState.liveDataObjects, 2u);
  held->Release();
  EXPECT_EQ(dragState.liveDataObjects, 1u);
}

TEST_F(TransferTest, TheClipboardKeepsTheCopyWhenTheTableCloses) {
  Put(1, 1, 9);
  Select(CellRange{1, 1, 1, 1});
  ASSERT_EQ(CopyToOleClipboard(false, false), 1);
  DestroyWindow(tableWindow);
  EXPECT_EQ(dragState.liveDataObjects, 0u);
  EXPECT_TRUE(IsClipboardFormatAvailable(lifecycle.cfBraxel)) << "the copy was rendered before the table went";
}

// Two tables side by side; the drag starts on the first one's selection.
class DragTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    second = BRAXELLOADFILE(0, 0, 1);
    ASSERT_NE(second, 0);
    RECT client{};
    GetClientRect(GetHostMdiClient(), &client);
    MoveWindow(tableWindow, 0, 0, client.right / 2, client.bottom, TRUE);
    MoveWindow(second, client.right / 2, 0, client.right / 2, client.bottom, TRUE);
    Pump();
    SelectTable(second);
    secondTable = tables.currentTable;
    SelectTable(tableWindow);
  }
  void TearDown() override {
    if (IsWindow(second)) DestroyWindow(second);
    TransferTest::TearDown();
  }

  // The screen point of a cell's middle in a table's sheet window.
  static POINT CellPoint(TableRecord* t, std::int16_t column, std::int16_t row) {
    HWND grid = t->gridWindow;
    const std::int32_t x = t->rowHeaderWidth + SumColumnWidths(t->visibleRange.left, static_cast<std::int16_t>(column - 1)) + 200;
    const std::int32_t y = t->columnHeaderHeight + SumRowHeights(t->visibleRange.top, static_cast<std::int16_t>(row - 1)) + 100;
    POINT p{static_cast<std::int16_t>(x / mapping.pixelWidth), static_cast<std::int16_t>(y / mapping.pixelHeight)};
    ClientToScreen(grid, &p);
    return p;
  }

  // Presses the button on the source's selection (which the press leaves as it was, as a press on
  // its edge does), then drags with the modifier keys held until the button is up.
  void Drag(POINT from, POINT to, UINT modifiers, bool escape) {
    const CellRange selection = table->selection;
    ScriptButtonDown(from.x, from.y, VK_LBUTTON, modifiers);
    Pump();
    SelectTable(tableWindow);
    Select(selection);
    ScriptMouseMove(static_cast<std::int16_t>(to.x - 10), to.y);
    ScriptMouseMove(to.x, to.y);
    if (escape) ScriptKey(VK_ESCAPE, 0);
    ScriptButtonUp(to.x, to.y, VK_LBUTTON, 0);
    if ((modifiers & SCRIPT_CTRL) != 0) ScriptKey(VK_CONTROL, 0);  // Ctrl comes up after the drop
    DoSelectionDrag(table->gridWindow, CurrentOleState());
    Pump();
  }

  HWND second = 0;
  TableRecord* secondTable = nullptr;
};

TEST_F(DragTest, DraggedCellsMoveIntoAnotherTable) {
  Put(1, 1, 11);
  Put(2, 1, 12);
  Select(CellRange{1, 1, 2, 1});
  Drag(CellPoint(table, 1, 1), CellPoint(secondTable, 3, 4), 0, false);
  SelectTable(second);
  EXPECT_EQ(GetCellValueView(3, 4).number, 11);
  EXPECT_EQ(GetCellValueView(4, 4).number, 12);
  SelectTable(tableWindow);
  EXPECT_EQ(GetCellValueView(1, 1).stored, VALUE_EMPTY) << "a move clears the source";
  EXPECT_EQ(dragState.dragSourceWindow, 0);
  EXPECT_EQ(CurrentOleState()->dragging, 0);
}

TEST_F(DragTest, CtrlCopiesAndEscapeCancels) {
  Put(1, 1, 21);
  Select(CellRange{1, 1, 1, 1});
  Drag(CellPoint(table, 1, 1), CellPoint(secondTable, 2, 2), SCRIPT_CTRL, false);
  SelectTable(second);
  EXPECT_EQ(GetCellValueView(2, 2).number, 21);
  SelectTable(tableWindow);
  EXPECT_EQ(GetCellValueView(1, 1).number, 21) << "a copy keeps the source";
  Drag(CellPoint(table, 1, 1), CellPoint(secondTable, 5, 5), 0, true);
  SelectTable(second);
  EXPECT_EQ(GetCellValueView(5, 5).stored, VALUE_EMPTY) << "Escape dropped nothing";
  SelectTable(tableWindow);
  EXPECT_EQ(GetCellValueView(1, 1).number, 21);
}

TEST_F(DragTest, ADragLeavesAnotherProgramsClipboardAlone) {
  Put(1, 1, 3);
  Select(CellRange{1, 1, 1, 1});
  ASSERT_TRUE(OpenClipboard(frame));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(text), "hello", 6);
  GlobalUnlock(text);
  SetClipboardData(CF_TEXT, text);
  CloseClipboard();
  Drag(CellPoint(table, 1, 1), CellPoint(secondTable, 2, 2), 0, false);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(lifecycle.cfBraxel));
}

// A drop is its table's undo step: undone, the covered cells are as they were; a move into
// another table leaves the source table a step of its own that brings the source cells back.
TEST_F(DragTest, UndoTakesBackAMoveOrACopyIntoAnotherTableInEachTable) {
  for (const UINT modifiers : {UINT{0}, UINT{SCRIPT_CTRL}}) {
    SCOPED_TRACE(modifiers);
    SelectTable(second);
    for (const auto& [column, value] : {std::pair<std::int16_t, double>{3, 99}, {4, 98}})
      SetCellValue(column, 4, VALUE_NUMBER, &value);
    SelectTable(tableWindow);
    Put(1, 1, 11);
    Put(2, 1, 12);
    Select(CellRange{1, 1, 2, 1});
    Drag(CellPoint(table, 1, 1), CellPoint(secondTable, 3, 4), modifiers, false);
    SelectTable(second);
    ASSERT_EQ(GetCellValueView(3, 4).number, 11);
    ASSERT_EQ(secondTable->undoState.undoKind, UNDO_PASTE);
    ASSERT_EQ(UndoLastStep(secondTable->gridWindow), 1);
    EXPECT_EQ(GetCellValueView(3, 4).number, 99);
    EXPECT_EQ(GetCellValueView(4, 4).number, 98);
    SelectTable(tableWindow);
    if (modifiers == 0) {
      ASSERT_EQ(GetCellValueView(1, 1).stored, VALUE_EMPTY);
      ASSERT_EQ(table->undoState.undoKind, UNDO_CUT);
      ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
    } else {
      EXPECT_EQ(table->undoState.undoKind, UNDO_NONE) << "a copy changed nothing here";
    }
    EXPECT_EQ(GetCellValueView(1, 1).number, 11);
    EXPECT_EQ(GetCellValueView(2, 1).number, 12);
  }
}

TEST_F(DragTest, UndoOfAMoveInsideTheTableRestoresBothTheSourceAndTheCoveredCells) {
  Put(1, 1, 31);
  Put(1, 2, 32);
  Put(2, 2, 77);  // covered by the moved cells' second row
  Put(2, 3, 78);
  Select(CellRange{1, 1, 1, 2});
  Drag(CellPoint(table, 1, 1), CellPoint(table, 2, 2), 0, false);
  SelectTable(tableWindow);
  ASSERT_EQ(GetCellValueView(2, 2).number, 31);
  ASSERT_EQ(GetCellValueView(2, 3).number, 32);
  ASSERT_EQ(GetCellValueView(1, 1).stored, VALUE_EMPTY);
  ASSERT_EQ(table->undoState.undoKind, UNDO_MOVE_TARGET);
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(GetCellValueView(1, 1).number, 31);
  EXPECT_EQ(GetCellValueView(1, 2).number, 32);
  EXPECT_EQ(GetCellValueView(2, 2).number, 77);
  EXPECT_EQ(GetCellValueView(2, 3).number, 78);
  EXPECT_EQ(table->selection.left, 1);
  EXPECT_EQ(table->selection.bottom, 2);
}

// The mouse alone: over the selection's frame and pressed there, the selection is dragged; the
// release over another table moves the cells there.
TEST_F(DragTest, APressOnTheSelectionsFrameDragsTheSelection) {
  Put(1, 1, 41);
  Select(CellRange{1, 1, 1, 1});
  InvalidateRect(table->gridWindow, nullptr, TRUE);
  Pump();
  const POINT middle = CellPoint(table, 1, 1);
  POINT edge{static_cast<std::int16_t>((table->rowHeaderWidth + 2 * mapping.pixelWidth) / mapping.pixelWidth), 0};
  ClientToScreen(table->gridWindow, &edge);
  edge.y = middle.y;
  const POINT to = CellPoint(secondTable, 2, 3);
  ScriptMouseMove(edge.x, edge.y);
  ScriptButtonDown(edge.x, edge.y, VK_LBUTTON, 0);
  ScriptMouseMove(static_cast<std::int16_t>(to.x - 10), to.y);
  ScriptMouseMove(to.x, to.y);
  ScriptButtonUp(to.x, to.y, VK_LBUTTON, 0);
  Pump();
  EXPECT_EQ(CountScriptedActions(), 0);
  SelectTable(second);
  EXPECT_EQ(GetCellValueView(2, 3).number, 41);
  SelectTable(tableWindow);
  EXPECT_EQ(GetCellValueView(1, 1).stored, VALUE_EMPTY);
  EXPECT_EQ(CurrentOleState()->dragging, 0);
}

}  // namespace
