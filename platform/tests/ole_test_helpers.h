// Helpers of the OLE tests: a data object base whose unused methods fail, and the pixel that a
// drawing leaves on a white memory bitmap.
#pragma once

#include "platform/ole/ole.h"
#include "platform/windows.h"

// A data object on the test's stack (its count is not kept) that only gives what GetData and
// QueryGetData of the derived class give.
class TestDataObject : public IDataObject {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    *object = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject) ? this : nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 protected:
  ~TestDataObject() = default;
};

// Draws with `draw(dc)` on a white `width` x `height` memory bitmap of the screen's kind and gives
// the pixel at (x, y) in device units.
template <class Draw>
COLORREF PixelAfter(int width, int height, int x, int y, Draw draw) {
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT white{0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
  FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  draw(dc);
  SetMapMode(dc, MM_TEXT);
  COLORREF color = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(0, screen);
  return color;
}

// What OleDraw of the object's content into the whole bitmap leaves at (x, y).
inline COLORREF DrawnPixel(IUnknown* object, int width, int height, int x, int y, HRESULT* result) {
  return PixelAfter(width, height, x, y, [&](HDC dc) {
    RECT bounds{0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
    *result = OleDraw(object, DVASPECT_CONTENT, dc, &bounds);
  });
}
