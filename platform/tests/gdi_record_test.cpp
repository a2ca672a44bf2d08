// The first GDI: DC state, recorded drawing calls, stock objects, object counting.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/tests/user_logwindow_test.h"

namespace {

// Checks DC state and object lifetimes through the list of recorded drawing calls, without looking
// at pixels. Each test starts with a fresh window and an emptied list, so indexes count from the
// test's own first call. A record carries the handles, colours and modes in force when the call
// was made, so the tests select objects, draw, and then compare the records with what was
// selected. Objects must be deselected before they are deleted, and DCs released to the window
// they came from.
class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpLoggingClass();
    window = MakeTopWindow("g", WS_OVERLAPPEDWINDOW);
    ClearGdiCallRecords();
  }
  void TearDown() override { ResetUserForTests(); }
  HWND window = 0;
};

TEST_F(GdiTest, DrawingCallsAreRecordedWithTheSelectedObjects) {
  HDC dc = GetDC(window);
  ASSERT_NE(dc, 0);
  EXPECT_EQ(WindowFromDC(dc), window);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  // SelectObject returns the object it replaces. Keep it, since the new pen can't be deleted until
  // the old one is back.
  HGDIOBJ oldPen = SelectObject(dc, red);
  EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, blue);
  EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SetTextColor(dc, RGB(1, 1, 1)), RGB(0, 0, 0));
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  // An unknown mode returns 0 and changes nothing: the rectangle is later recorded with
  // TRANSPARENT.
  EXPECT_EQ(SetBkMode(dc, 7), 0);
  EXPECT_EQ(MoveTo(dc, 3, 4), static_cast<DWORD>(MAKELONG(0, 0)));
  LineTo(dc, 30, 4);
  // LineTo moved the position to its end point (30, 4), which MoveTo now returns.
  EXPECT_EQ(MoveTo(dc, -1, 2), static_cast<DWORD>(MAKELONG(30, 4)));
  // x is in the low word and y in the high word, so (-1, 2) packs to 0x0002FFFF.
  EXPECT_EQ(GetCurrentPosition(dc), static_cast<DWORD>(MAKELONG(static_cast<WORD>(-1), 2)));
  Rectangle(dc, 1, 2, 11, 12);
  RECT area{0, 0, 5, 5};
  // A system colour index plus one stands in for a brush handle, so there is no object to delete.
  FillRect(dc, &area, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  RECT empty{5, 5, 5, 9};
  FillRect(dc, &empty, blue);  // draws nothing

  const auto& calls = GetGdiCallRecords();
  // Two moves, a line, the rectangle and one fill. Selecting objects and setting modes leave no
  // record, nor does the fill without width.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].op, GdiOp::MoveTo);
  EXPECT_EQ(calls[1].op, GdiOp::LineTo);
  EXPECT_EQ(calls[1].args[0], 30);
  EXPECT_EQ(calls[1].pen, red);
  EXPECT_EQ(calls[1].penColor, RGB(255, 0, 0));
  EXPECT_EQ(calls[1].hwnd, window);
  EXPECT_EQ(calls[3].op, GdiOp::Rectangle);
  EXPECT_EQ(calls[3].brushColor, RGB(0, 0, 255));
  EXPECT_EQ(calls[3].bkMode, TRANSPARENT);
  EXPECT_EQ(calls[3].textColor, RGB(1, 1, 1));
  EXPECT_EQ(calls[4].op, GdiOp::FillRect);
  EXPECT_EQ(calls[4].brushColor, RGB(192, 192, 192));  // a system-colour brush

  EXPECT_FALSE(DeleteObject(red));  // still selected
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  // Only red and blue count, as stock objects are left out.
  EXPECT_EQ(CountGdiObjectsForTests(), 2);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(DeleteObject(blue));
  EXPECT_FALSE(DeleteObject(blue));
  EXPECT_EQ(CountGdiObjectsForTests(), 0);
  // The window must match the DC's own. The failed release leaves the DC open, so the next one
  // succeeds.
  EXPECT_EQ(ReleaseDC(0, dc), 0);  // not the screen's
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  EXPECT_EQ(CountOpenDcsForTests(), 0);
  EXPECT_FALSE(LineTo(dc, 1, 1));  // a released DC
}

TEST_F(GdiTest, StockObjectsStayAndNullPensAndBrushesShowAsInvalidColour) {
  HGDIOBJ nullPen = GetStockObject(NULL_PEN);
  ASSERT_NE(nullPen, 0);
  EXPECT_EQ(GetStockObject(9), 0);
  EXPECT_EQ(GetStockObject(99), 0);
  // Deleting a stock object reports success but has no effect, and the handle stays the same.
  EXPECT_TRUE(DeleteObject(nullPen));
  EXPECT_EQ(GetStockObject(NULL_PEN), nullPen);
  HDC dc = GetDC(0);
  SelectObject(dc, nullPen);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, 1, 1);
  ASSERT_EQ(GetGdiCallRecords().size(), 1u);
  // No real colour has this value, so a null pen can't be confused with a black one.
  EXPECT_EQ(GetGdiCallRecords()[0].penColor, CLR_INVALID);
  EXPECT_EQ(GetGdiCallRecords()[0].brushColor, CLR_INVALID);
  EXPECT_EQ(GetGdiCallRecords()[0].hwnd, 0);
  LOGPEN pen{};
  // The return value is the number of bytes written.
  EXPECT_EQ(GetObject(GetStockObject(WHITE_PEN), sizeof pen, &pen), static_cast<int>(sizeof pen));
  EXPECT_EQ(pen.lopnColor, RGB(255, 255, 255));
  EXPECT_EQ(CountGdiObjectsForTests(), 0);
  ReleaseDC(0, dc);
}

TEST_F(GdiTest, PaintingErasesWithTheClassBrushAndGivesTheDcBack) {
  ShowWindow(window, SW_SHOWNA);
  // Showing the window may already have recorded calls, and exactly one is expected from the
  // update.
  ClearGdiCallRecords();
  UpdateWindow(window);  // DefWindowProc paints: WM_ERASEBKGND fills with COLOR_WINDOW
  const auto& calls = GetGdiCallRecords();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, GdiOp::FillRect);
  EXPECT_EQ(calls[0].brushColor, RGB(255, 255, 255));
  RECT client;
  GetClientRect(window, &client);
  // The fill reaches the right edge of the client area. The zero count after it shows that
  // painting returned its DC.
  EXPECT_EQ(calls[0].args[2], client.right);
  EXPECT_EQ(CountOpenDcsForTests(), 0);
  EXPECT_EQ(GetDC(0x7777), 0);
}

}  // namespace
