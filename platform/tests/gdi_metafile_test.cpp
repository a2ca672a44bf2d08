// Metafiles: calls recorded in logical units with the DC's values, replayed through the target's
// own mapping, with the objects made for the replay deleted after.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/tests/user_logwindow_test.h"

namespace {

class MetafileTest : public LoggingWindowTest {};

HMETAFILE RecordPicture() {
  HDC meta = CreateMetaFile(nullptr);
  EXPECT_NE(meta, 0);
  EXPECT_EQ(GetDeviceCaps(meta, TECHNOLOGY), DT_METAFILE);
  SetMapMode(meta, MM_ANISOTROPIC);
  SetWindowExt(meta, 1440, 1440);
  SetViewportExt(meta, 96, 96);
  EXPECT_EQ(GetMapMode(meta), MM_TEXT);  // recorded, not applied
  POINT point{1440, 1440};
  LPtoDP(meta, &point, 1);
  EXPECT_EQ(point.x, 1440);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(meta, red);
  Rectangle(meta, 0, 0, 1440, 720);
  SelectObject(meta, oldBrush);
  DeleteObject(red);  // the metafile keeps the brush's values, not the brush
  HFONT font = CreateFont(-200, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ oldFont = SelectObject(meta, font);
  SetTextAlign(meta, TA_BASELINE);
  SetTextColor(meta, RGB(0, 0, 255));
  SetBkMode(meta, TRANSPARENT);
  TextOut(meta, 150, 300, "A1", 2);
  SelectObject(meta, oldFont);
  DeleteObject(font);
  RECT band{0, 720, 1440, 735};
  FillRect(meta, &band, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  EXPECT_EQ(IntersectClipRect(meta, 0, 0, 720, 720), SIMPLEREGION);
  PatBlt(meta, 0, 0, 1440, 1440, PATINVERT);
  EXPECT_FALSE(BitBlt(meta, 0, 0, 10, 10, 0, 0, 0, SRCCOPY));
  return CloseMetaFile(meta);
}

TEST_F(MetafileTest, APictureReplaysInLogicalUnitsWithItsOwnMapping) {
  const int before = CountGdiObjectsForTests();
  HMETAFILE picture = RecordPicture();
  ASSERT_NE(picture, 0);
  EXPECT_EQ(CountGdiObjectsForTests(), before + 1);  // the metafile alone
  EXPECT_EQ(CountOpenDcsForTests(), 0);
  EXPECT_EQ(CloseMetaFile(picture), 0);

  HWND window = MakeTopWindow("w", WS_POPUP | WS_VISIBLE);
  MoveWindow(window, 0, 0, 300, 300, FALSE);
  HDC dc = GetDC(window);
  const HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  for (int round = 0; round < 2; ++round) {
    SaveDC(dc);
    ClearGdiCallRecords();
    ASSERT_TRUE(PlayMetaFile(dc, picture));
    const auto& calls = GetGdiCallRecords();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, GdiOp::Rectangle);
    EXPECT_EQ(calls[0].args[2], 96);
    EXPECT_EQ(calls[0].args[3], 48);
    EXPECT_EQ(calls[0].brushColor, RGB(255, 0, 0));
    EXPECT_EQ(calls[1].op, GdiOp::TextOut);
    EXPECT_EQ(calls[1].args[0], 10);
    EXPECT_EQ(calls[1].args[1], 20);
    EXPECT_EQ(calls[1].textColor, RGB(0, 0, 255));
    EXPECT_EQ(calls[1].bkMode, TRANSPARENT);
    EXPECT_EQ(calls[2].op, GdiOp::FillRect);
    EXPECT_EQ(calls[2].brushColor, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(calls[3].op, GdiOp::PatBlt);
    EXPECT_EQ(calls[3].rop, PATINVERT);
    // The replay changed the DC's mapping and clip as the picture asked.
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    RECT box{};
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, 720);
    // The pixels: the picture's inverted half is cyan where the rectangle was red.
    EXPECT_EQ(GetScreenPixel(40, 30), RGB(0, 255, 255));
    EXPECT_EQ(GetScreenPixel(60, 30), RGB(255, 0, 0));
    EXPECT_EQ(CountGdiObjectsForTests(), before + 1);  // what the replay made is gone
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), GetStockObject(BLACK_PEN));
    RestoreDC(dc, -1);
    // Second round: back under MM_TEXT, the same picture draws the same.
    PatBlt(dc, 0, 0, 300, 300, WHITENESS);
  }
  SelectObject(dc, pen);
  ReleaseDC(window, dc);
  EXPECT_FALSE(PlayMetaFile(0x7777, picture));
  EXPECT_TRUE(DeleteMetaFile(picture));
  EXPECT_FALSE(DeleteMetaFile(picture));
  HDC screen = GetDC(0);
  EXPECT_FALSE(PlayMetaFile(screen, picture));
  ReleaseDC(0, screen);
  EXPECT_EQ(CountGdiObjectsForTests(), before);
}

// A picture's bits hold records with no text and no spacing (shapes, fills); copied into a new
// metafile they replay the same calls, and a picture of no records copies as well.
TEST_F(MetafileTest, BitsOfRecordsWithoutTextCopyIntoAPictureThatPlaysTheSame) {
  HMETAFILE original = RecordPicture();
  HDC emptyRecorder = CreateMetaFile(nullptr);
  HMETAFILE empty = CloseMetaFile(emptyRecorder);
  ASSERT_NE(original, 0);
  ASSERT_NE(empty, 0);
  HWND window = MakeTopWindow("w", WS_POPUP | WS_VISIBLE);
  MoveWindow(window, 0, 0, 300, 300, FALSE);
  HDC dc = GetDC(window);
  auto callsOf = [dc](HMETAFILE picture) {
    SaveDC(dc);
    ClearGdiCallRecords();
    EXPECT_TRUE(PlayMetaFile(dc, picture));
    std::vector<GdiOp> ops;
    for (const auto& call : GetGdiCallRecords()) ops.push_back(call.op);
    RestoreDC(dc, -1);
    return ops;
  };
  for (HMETAFILE picture : {original, empty}) {
    const DWORD size = GetMetaFileBitsEx(picture, 0, nullptr);
    ASSERT_GE(size, 8u);
    std::vector<BYTE> bits(size);
    ASSERT_EQ(GetMetaFileBitsEx(picture, size, bits.data()), size);
    HMETAFILE copy = SetMetaFileBitsEx(size, bits.data());
    ASSERT_NE(copy, 0);
    EXPECT_EQ(callsOf(copy), callsOf(picture));
    std::vector<BYTE> again(size);
    EXPECT_EQ(GetMetaFileBitsEx(copy, size, again.data()), size);
    EXPECT_EQ(again, bits);
    EXPECT_TRUE(DeleteMetaFile(copy));
  }
  EXPECT_EQ(callsOf(original).size(), 4u);
  EXPECT_TRUE(callsOf(empty).empty());
  ReleaseDC(window, dc);
  EXPECT_TRUE(DeleteMetaFile(original));
  EXPECT_TRUE(DeleteMetaFile(empty));
}

}  // namespace
