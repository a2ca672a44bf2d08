// The range painter: its layers, clipboard pictures and their sizes, pages on a printer, partial
// repaints, the clip stack, and that every DC, object and saved state it takes goes back.
#include <cstring>

#include "formula/compiler.h"
#include "formula/evaluator.h"
#include "render/celltext.h"
#include "render/clipstack.h"
#include "render/tests/paint_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Adds known cell contents to the fixture, so a test can tell from a drawn text alone which cell
// it came from.
class PainterTest : public PaintTest {
 protected:
  // Columns and rows count from 1, so a range of zeros covers no cell; the tests pass it where no
  // selection should show.
  const CellRange none{0, 0, 0, 0};
  // Column 1 gets text and the others row * 100 + column, so row 5, column 3 holds 503. The
  // numbers stay distinct while there are fewer than 100 columns.
  void Fill(int columns, int rows) {
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= columns; ++c) {
        if (c == 1) {
          char text[16];
          std::snprintf(text, sizeof text, "row %d", r);
          PutText(c, r, text);
        } else {
          PutNumber(c, r, r * 100 + c);
        }
      }
    }
  }
};

TEST_F(PainterTest, ARangeIsPaintedWithHeadingsGridAndTextAndGivesBackWhatItTook) {
  Fill(3, 5);
  PaintSheet(CellRange{1, 1, 1, 1}, 1, 1);  // the font caches fill on the first paint
  const int objects = CountGdiObjectsForTests();
  const int dcs = CountOpenDcsForTests();
  // Empties the journal as well as the window, so the texts found below come from the second
  // paint, the one whose objects and DCs are counted.
  ClearWindow();
  PaintSheet(CellRange{1, 1, 1, 1}, 1, 1);
  EXPECT_EQ(CountGdiObjectsForTests(), objects);
  EXPECT_EQ(CountOpenDcsForTests(), dcs);
  EXPECT_EQ(clipStack.depth, 0);
  EXPECT_NE(FindText("row 3"), nullptr);
  EXPECT_NE(FindText("503"), nullptr);
  // The headings carry the letters and numbers.
  bool letterB = false, number4 = false;
  // FindText skips the heading strips, so the journal is walked directly: a column letter must lie
  // above the cells and a row number to their left.
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op != GdiOp::TextOut) continue;
    const std::string text(call.text.begin(), call.text.end());
    letterB = letterB || (text == "B" && call.args[1] < Py(table->columnHeaderHeight));
    number4 = number4 || (text == "4" && call.args[0] < Px(table->rowHeaderWidth));
  }
  EXPECT_TRUE(letterB);
  EXPECT_TRUE(number4);
  // Grid lines on the cells' left and top edges.
  EXPECT_NE(Pixel(CellLeftPx(5), CellTopPx(8) + 5), kWhite);
  // Column 5, row 8 is outside the filled 3 by 5 block, and five pixels along the edge is clear of
  // the corner, so colour here comes from a line and not from cell text.
  EXPECT_NE(Pixel(CellLeftPx(5) + 5, CellTopPx(8)), kWhite);
}

TEST_F(PainterTest, ARangeWithNothingVisiblePaintsOnlyTheHeadings) {
  Fill(3, 3);
  const HDC dc = SheetDc();
  const CellRange visible = table->visibleRange;
  // This range shares no cell with the visible one, so the cells must stay unpainted even though
  // the visible ones hold values.
  const CellRange elsewhere{100, 100, 120, 120};
  PaintRange(dc, &visible, &none, 0, 0, SEL_CELLS, 0, &elsewhere);
  Release(dc);
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op == GdiOp::TextOut) {
      EXPECT_FALSE(InCells(call)) << std::string(call.text.begin(), call.text.end());
    }
  }
  // This cell holds 202; five pixels in from both edges keeps the sample off the grid lines.
  EXPECT_EQ(Pixel(CellLeftPx(2) + 5, CellTopPx(2) + 5), kWhite);
}

TEST_F(PainterTest, TheCellBeingEditedIsLeftToTheEditorWhichIsToldToRelayout) {
  Fill(2, 2);
  const HWND editor = CreateWindow("Static", "", WS_CHILD, 0, 0, 10, 10, grid, 0, 0, nullptr);
  RegisterControlClasses();
  // If the child window could not be made, the sheet window stands in as editor, and the message
  // is then looked for in its queue.
  table->cellEditor = editor != 0 ? editor : grid;
  table->editing = 1;
  const HDC dc = SheetDc();
  const CellRange visible = table->visibleRange;
  const CellRange all{1, 1, 256, 16384};
  PaintRange(dc, &visible, &none, 2, 2, SEL_CELLS, 1, &all);
  Release(dc);
  // 202 is the cell under the cursor, where the editor is open; 102 is the cell right above it and
  // must still be drawn.
  EXPECT_EQ(FindText("202"), nullptr);
  EXPECT_NE(FindText("102"), nullptr);
  MSG message{};
  // The filter names one message as both bounds, so others stay queued. The message has to be
  // posted: PeekMessage does not return one that was sent.
  EXPECT_TRUE(PeekMessage(&message, table->cellEditor, TWM_CELLEDIT_RELAYOUT, TWM_CELLEDIT_RELAYOUT, PM_REMOVE));
  // The table drops the handle before the window is destroyed, so TearDown does not work with a
  // dead editor.
  table->editing = 0;
  table->cellEditor = 0;
  if (editor != 0) DestroyWindow(editor);
}

TEST_F(PainterTest, ABitmapHasTheHeadingsAndAMetafileMeasuresTheCellsPlusOnePixel) {
  Fill(3, 3);
  const CellRange range{1, 1, 2, 2};
  const int dcs = CountOpenDcsForTests();
  // Kind 2 yields a bitmap, freed with DeleteObject; kind 3 yields a global block that holds a
  // metafile picture.
  const HANDLE bitmap = RenderRangePicture(2, &range, SEL_CELLS);
  ASSERT_NE(bitmap, 0);
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  // Adding one pixelWidth before the division gives exactly one pixel more than the headings and
  // cells take. Doubling ColumnWidth(1) relies on columns 1 and 2 being equally wide.
  EXPECT_EQ(info.bmWidth, (table->rowHeaderWidth + 2 * ColumnWidth(1) + mapping.pixelWidth) / mapping.pixelWidth);
  EXPECT_EQ(info.bmHeight, (table->columnHeaderHeight + 2 * RowHeight(1) + mapping.pixelHeight) / mapping.pixelHeight);
  DeleteObject(bitmap);
  const HANDLE block = RenderRangePicture(3, &range, SEL_CELLS);
  ASSERT_NE(block, 0);
  EXPECT_EQ(GlobalSize(block), sizeof(METAFILEPICT));
  auto* pict = static_cast<METAFILEPICT*>(GlobalLock(block));
  EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
  const int px = (2 * ColumnWidth(1) + mapping.pixelWidth) / mapping.pixelWidth;
  // The extents are in hundredths of a millimetre, 2540 to the inch: at 96 pixels to the inch, 48
  // pixels become 1270.
  EXPECT_EQ(pict->xExt, MulDiv(px, 2540, 96));
  EXPECT_NE(pict->hMF, 0);
  // Freeing the block does not free the metafile, so it is deleted first, while the lock still
  // lets its handle be read.
  DeleteMetaFile(pict->hMF);
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(CountOpenDcsForTests(), dcs);
  EXPECT_EQ(mapping.paintTarget.mode, PAINT_SCREEN);
  // A picture of A1:Z100 covers what is used: A1:C3.
  const CellRange big{1, 1, 26, 100};
  const HANDLE used = RenderRangePicture(3, &big, SEL_CELLS);
  ASSERT_NE(used, 0);
  pict = static_cast<METAFILEPICT*>(GlobalLock(used));
  EXPECT_EQ(pict->xExt, MulDiv((3 * ColumnWidth(1) + mapping.pixelWidth) / mapping.pixelWidth, 2540, 96));
  EXPECT_EQ(pict->yExt, MulDiv((3 * RowHeight(1) + mapping.pixelHeight) / mapping.pixelHeight, 2540, 96));
  DeleteMetaFile(pict->hMF);
  GlobalUnlock(used);
  GlobalFree(used);
}

TEST_F(PainterTest, APictureWhoseBlockCannotBeHadIsNoPictureAndLeavesNothingBehind) {
  Fill(2, 2);
  const CellRange range{1, 1, 2, 2};
  const int objects = CountGdiObjectsForTests();
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(RenderRangePicture(3, &range, SEL_CELLS), 0);
  // Switched off at once, so the zero expected for kind 7 below is due to the kind and not to a
  // failed allocation.
  SetGlobalFailureCountdown(0);
  EXPECT_EQ(CountGdiObjectsForTests(), objects);
  EXPECT_EQ(mapping.paintTarget.mode, PAINT_SCREEN);
  EXPECT_EQ(RenderRangePicture(7, &range, SEL_CELLS), 0);
}

TEST_F(PainterTest, APageOnAPrinterGetsItsOwnPixelSizesAndGetsTheScreensBack) {
  Fill(3, 3);
  PrinterConfig fine;
  fine.dpiX = fine.dpiY = 600;
  ConfigurePrinter("Fine", fine);
  const HDC printer = CreateDC("PSCRIPT", "Fine", "LPT1:", nullptr);
  ASSERT_NE(printer, 0);
  // The mode comes first because the fixed mapping modes ignore the extent calls. 1440 units then
  // span 600 pixels, so 240 units make 100 pixels and one pixel is 2.4 units.
  SetMapMode(printer, MM_ANISOTROPIC);
  SetWindowExt(printer, 1440, 1440);
  SetViewportExt(printer, 600, 600);
  const std::int16_t pw = mapping.pixelWidth;
  const CellRange range{1, 1, 3, 3};
  const PaintTarget page{printer, printer, PAINT_PRINTER};
  // The previous target is copied out at once and handed back after painting; the screen's pixel
  // width must then equal the value saved before the swap.
  const PaintTarget before = *SwapPaintTarget(&page);
  lifecycle.printRendering = 1;
  ClearGdiCallRecords();
  PaintRangeToDC(printer, &range, &range, 1, 1, 0, 1);
  lifecycle.printRendering = 0;
  SwapPaintTarget(&before);
  EXPECT_EQ(mapping.pixelWidth, pw);
  int texts = 0, lines = 0;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    texts += call.op == GdiOp::TextOut ? 1 : 0;
    if (call.op == GdiOp::PatBlt) {
      ++lines;
      // The journal keeps a PatBlt as two corners, so the differences are its width and height. A
      // line scaled down to zero pixels would vanish from the page.
      EXPECT_GE(call.args[2] - call.args[0], 1);
      EXPECT_GE(call.args[3] - call.args[1], 1);
    }
  }
  // Nine texts are the 3 by 3 cells alone; headings would add three letters and three numbers.
  EXPECT_EQ(texts, 9);
  EXPECT_GT(lines, 6);
  EXPECT_EQ(viewGeometry.breakLineWidth.x, 0);
  DeleteDC(printer);
}

TEST_F(PainterTest, RepaintingACellUnderSpilledTextRepaintsItsRowInstead) {
  PutText(1, 3, "a text long enough to spill over several cells");
  PutNumber(1, 4, 7);
  PaintSheet(none, 0, 0);
  PutNumber(2, 3, 1);  // typed into a cell the text covered
  const HDC dc = SheetDc();
  // Empties the update region, so whatever GetUpdateRect reports next was invalidated by
  // RepaintCell.
  ValidateRect(grid, nullptr);
  // A result of 1 means the row was invalidated for a later paint; 0, as for the cell in row 4
  // below, means the cell was drawn at once and nothing was invalidated.
  EXPECT_EQ(RepaintCell(dc, 2, 3, &table->visibleRange, false, nullptr), 1);
  RECT update{};
  ASSERT_TRUE(GetUpdateRect(grid, &update, FALSE));
  EXPECT_LE(update.top, CellTopPx(3));
  EXPECT_GE(update.bottom, CellBottomPx(3));
  ValidateRect(grid, nullptr);
  PutNumber(1, 4, 8);
  ClearGdiCallRecords();
  EXPECT_EQ(RepaintCell(dc, 1, 4, &table->visibleRange, false, nullptr), 0);
  EXPECT_NE(FindText("8"), nullptr);
  EXPECT_FALSE(GetUpdateRect(grid, &update, FALSE));
  Release(dc);
}

TEST_F(PainterTest, TheClipStackHoldsFourAndPopsOnlyForItsOwnDc) {
  const HDC dc = SheetDc();
  const HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(PopObjectClip(dc), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PushObjectClip(dc, nullptr), 1);
  EXPECT_EQ(PushObjectClip(dc, nullptr), 0);
  EXPECT_EQ(clipStack.depth, 4);
  // The refused pop must leave the depth at four, because the four pops that follow are all
  // expected to succeed.
  EXPECT_EQ(PopObjectClip(other), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PopObjectClip(dc), 1);
  EXPECT_EQ(PopObjectClip(dc), 0);
  DeleteDC(other);
  Release(dc);
}



TEST_F(PainterTest, ChangedFormulaCellsAreRepaintedAndTheirFlagCleared) {
  PutNumber(1, 1, 2);
  std::uint8_t record[MAX_FORMULA_RECORD];
  ASSERT_EQ(CompileFormulaCode("A1*21", record, MAX_FORMULA_RECORD), CE_NONE);
  ASSERT_EQ(SetCellValue(2, 1, VALUE_FORMULA, record), 1);
  EvaluateFormulaCell(2, 1);
  CellRecord* cell = FindCell(2, 1, false);
  ASSERT_NE(cell, nullptr);
  // The flag is set by hand, so the test does not depend on evaluation raising it; the OR keeps
  // the other bits of the byte.
  cell->value[1] = static_cast<BYTE>(cell->value[1] | FORMULA_CHANGED);
  const HDC dc = SheetDc();
  const CellRange range{1, 1, 10, 10};
  RepaintChangedCells(dc, 1, 1, &range, &table->selection);
  Release(dc);
  EXPECT_NE(FindText("42"), nullptr);
  // FindText compares whole texts and skips headings, so neither "42" nor the heading of row 2 can
  // match here.
  EXPECT_EQ(FindText("2"), nullptr) << "an unchanged cell is left alone";
  EXPECT_EQ(cell->value[1] & FORMULA_CHANGED, 0);
}

TEST_F(PainterTest, TheEditorsRectangleGrowsForItsText) {
  RECT rect{};
  // Without text the rectangle is just the cell, column 2 and row 3, measured from a first visible
  // column and row of 1.
  GetCellEditRect(0, 1, 1, 2, 3, &rect, 0, nullptr, 0, nullptr);
  EXPECT_EQ(rect.left, ColumnLeft(2, 1));
  EXPECT_EQ(rect.top, RowTop(3, 1));
  EXPECT_EQ(rect.right - rect.left, ColumnWidth(2));
  const char text[] = "a text much wider than the cell it is typed into";
  RECT wide{};
  GetCellEditRect(0, 1, 1, 2, 3, &wide, 1, text, static_cast<int>(std::strlen(text)), DefaultRunList());
  EXPECT_GT(wide.right, rect.right);
  EXPECT_EQ(wide.bottom, rect.bottom);
}

}  // namespace

namespace {

// A changed area under the selection, repainted in place, looks as a fresh paint of the sheet.
TEST_F(PainterTest, ARepaintUnderTheSelectionLooksAsAFreshPaint) {
  Fill(4, 4);
  const CellRange selection{1, 1, 3, 3};
  table->selection = selection;
  PaintSheet(selection, 1, 1);
  PutNumber(2, 2, 77777);
  PutText(3, 3, "changed");
  const HDC dc = SheetDc();
  const CellRange changed{2, 2, 3, 3};
  // The changed cells lie wholly inside the selection, so marking them twice, or not at all, would
  // show as differing pixels.
  RepaintSelectionChange(dc, &table->visibleRange, &changed, 1, 1, &selection, SEL_CELLS);
  Release(dc);
  EXPECT_EQ(CountLiveRenderers(), 0);
  const std::vector<COLORREF> repainted = Pixels();
  ClearWindow();
  PaintSheet(selection, 1, 1);
  const std::vector<COLORREF> fresh = Pixels();
  int differing = 0;
  // Differences are summed into one number, so a failure gives one message and not up to 240000,
  // one for each pixel.
  for (std::size_t i = 0; i < fresh.size(); ++i) differing += fresh[i] != repainted[i] ? 1 : 0;
  EXPECT_EQ(differing, 0);
}

}  // namespace

namespace {

TEST_F(PainterTest, TheReferenceBoxShowsTheCellAndTellsTheTagManager) {
  MoveWindow(table->controlStrip, 0, 0, 400, 30, TRUE);
  LayoutEntryLine(0, 400, 30);
  EXPECT_EQ(viewGeometry.stripBoxHeight, 22);
  EXPECT_EQ(viewGeometry.entryLineWidth, 276);
  const int changes = GetSelectionChangeCount();
  ClearGdiCallRecords();
  PaintReferenceBox(table->controlStrip, 3, 12);
  bool shown = false;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op == GdiOp::TextOut && std::string(call.text.begin(), call.text.end()) == "C12") {
      shown = true;
      EXPECT_GE(call.args[0], 4);
      // For a TextOut, args[2] is added to the left edge as a width, unlike the right edge a
      // PatBlt keeps there; column 3, row 12 must fit between 4 and 60.
      EXPECT_LE(call.args[0] + call.args[2], 60);
    }
  }
  EXPECT_TRUE(shown);
  // Painting the box counts as one selection change, but only when the table has a tag manager to
  // tell.
  EXPECT_EQ(GetSelectionChangeCount(), changes + (table->tagManager != nullptr ? 1 : 0));
}

}  // namespace
