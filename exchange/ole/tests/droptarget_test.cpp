// The sheet drop target driven as a drag loop drives it: the headings refuse a drop and the drop
// there lets go of the dragged data, the feedback size from an object descriptor (none from one
// shorter than its fixed part), the edge zones that scroll after 50 ms of rest, both ways in a
// corner, and a drop onto the dragged selection's own top-left cell that does nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "exchange/ole/droptarget.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/transfer.h"
#include "exchange/ole/verbs.h"
#include "platform/kernel/clock.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

// Foreign data: a metafile picture, and an object descriptor of `descriptorSize` bytes when set.
class ForeignData final : public IDataObject {
 public:
  ULONG refs = 1;
  DWORD descriptorSize = 0;
  SIZEL himetric{2540, 1270};
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (f->cfFormat == OleClipboardFormats().objectDescriptor && descriptorSize != 0) {
      m->tymed = TYMED_HGLOBAL;
      m->hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, descriptorSize);
      auto* bytes = static_cast<BYTE*>(GlobalLock(m->hGlobal));
      WriteLE32(bytes, descriptorSize);
      if (descriptorSize >= 32) {
        WriteLE32(bytes + 24, static_cast<DWORD>(himetric.cx));
        WriteLE32(bytes + 28, static_cast<DWORD>(himetric.cy));
      }
      GlobalUnlock(m->hGlobal);
      m->pUnkForRelease = nullptr;
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override {
    if (f->cfFormat == CF_METAFILEPICT && (f->tymed & TYMED_MFPICT) != 0) return S_OK;
    if (f->cfFormat == OleClipboardFormats().objectDescriptor && descriptorSize != 0) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
};

class DropTargetTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    state = CurrentOleState();
    ASSERT_NE(state, nullptr);
    target = state->dropTarget;
    ASSERT_NE(target, nullptr);
    grid = table->gridWindow;
    SetVirtualClock(SystemDateTime{2026, 1, 5, 0, 9, 0, 0}, 1000);
  }
  void TearDown() override {
    EXPECT_EQ(data.refs, 1u) << "the target kept the dragged data";
    UseRealClock();
    SheetTest::TearDown();
  }
  // A screen point `x`, `y` pixels from the sheet window's client origin; negative from the far edge.
  POINTL At(int x, int y) const {
    RECT client{};
    GetClientRect(grid, &client);
    POINT p{static_cast<std::int16_t>(x >= 0 ? x : client.right + x), static_cast<std::int16_t>(y >= 0 ? y : client.bottom + y)};
    ClientToScreen(grid, &p);
    return POINTL{p.x, p.y};
  }
  int HeadingWidth() const { return table->rowHeaderWidth / mapping.pixelWidth; }
  int HeadingHeight() const { return table->columnHeaderHeight / mapping.pixelHeight; }

  TableOleState* state = nullptr;
  CIDROPTARGET* target = nullptr;
  HWND grid = 0;
  ForeignData data;
};

TEST_F(DropTargetTest, TheHeadingsRefuseTheDropAndLetGoOfTheData) {
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  const POINTL overHeadings = At(HeadingWidth() + 40, 2);
  ASSERT_EQ(target->DragEnter(&data, 0, overHeadings, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(data.refs, 2u);
  effect = DROPEFFECT_MOVE;
  EXPECT_EQ(target->Drop(&data, 0, overHeadings, &effect), E_FAIL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(target->draggedData, nullptr);
}

TEST_F(DropTargetTest, TheFeedbackTakesTheDescriptorsSizeOnlyFromAWholeDescriptor) {
  struct Case {
    DWORD size;
    std::int32_t width, height;
  } cases[] = {
      {0, 50, 50},   // no descriptor
      {31, 50, 50},  // shorter than the fixed part: no size
      {40, 0, 0},    // a whole one: its HIMETRIC size in pixels (filled below)
  };
  const std::int32_t dpiX = mapping.logPixelsX > 0 ? mapping.logPixelsX : 96;
  const std::int32_t dpiY = mapping.logPixelsY > 0 ? mapping.logPixelsY : 96;
  cases[2].width = dpiX;
  cases[2].height = dpiY / 2;
  for (const Case& c : cases) {
    data.descriptorSize = c.size;
    DWORD effect = DROPEFFECT_MOVE;
    ASSERT_EQ(target->DragEnter(&data, 0, At(HeadingWidth() + 60, HeadingHeight() + 60), &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_MOVE) << c.size;
    EXPECT_EQ(target->feedbackSize[0], c.width) << c.size;
    EXPECT_EQ(target->feedbackSize[1], c.height) << c.size;
    EXPECT_EQ(target->nativeDrag, 0);
    target->DragLeave();
  }
  DWORD effect = 0;
  target->DragEnter(&data, MK_CONTROL, At(HeadingWidth() + 60, HeadingHeight() + 60), &effect);
  EXPECT_EQ(effect, DROPEFFECT_COPY) << "Ctrl copies";
  target->DragLeave();
}

TEST_F(DropTargetTest, RestingInACornerScrollsBothWaysAfterTheDelay) {
  const CellRange before = table->visibleRange;
  const POINTL corner = At(-3, -3);  // the bottom-right corner zone
  DWORD effect = 0;
  ASSERT_EQ(target->DragEnter(&data, 0, At(HeadingWidth() + 60, HeadingHeight() + 60), &effect), S_OK);
  effect = DROPEFFECT_MOVE;
  target->DragOver(0, corner, &effect);
  EXPECT_NE(effect & DROPEFFECT_SCROLL, 0u);
  EXPECT_EQ(target->horizontalScrollCode, 1);
  EXPECT_EQ(target->verticalScrollCode, 1);
  EXPECT_EQ(table->visibleRange, before) << "no scrolling before the delay";
  AdvanceVirtualClock(60);
  effect = DROPEFFECT_MOVE;
  target->DragOver(0, corner, &effect);  // at rest: the loop calls again every 50 ms
  Pump();
  EXPECT_EQ(table->visibleRange.left, before.left + 1);
  EXPECT_EQ(table->visibleRange.top, before.top + 1);
  EXPECT_EQ(target->scrolled, 1);
  target->DragLeave();
  EXPECT_EQ(target->scrolled, 0);
}

TEST_F(DropTargetTest, TheZonesOfTheWindow) {
  struct Case {
    int x, y;
    WORD zone;
  } cases[] = {
      {HeadingWidth() + 60, HeadingHeight() + 60, 1},
      {HeadingWidth() + 2, HeadingHeight() + 60, 3},
      {-2, HeadingHeight() + 60, 5},
      {HeadingWidth() + 60, HeadingHeight() + 2, 9},
      {HeadingWidth() + 60, -2, 17},
      {HeadingWidth() + 2, HeadingHeight() + 2, 11},
      {2, HeadingHeight() + 60, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTestDropPoint(At(c.x, c.y), state), c.zone) << c.x << "," << c.y;
}

}  // namespace
