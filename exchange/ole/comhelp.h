// Small pieces shared by the OLE classes of this layer that answer one interface besides IUnknown.
#pragma once

#include <cstdint>

#include "platform/ole/ole.h"
#include "platform/windows.h"

// *out := `face` with one AddRef when riid is IID_IUnknown or `own`, else null and E_NOINTERFACE.
inline HRESULT AnswerSingleInterface(IUnknown* face, REFIID riid, REFIID own, void** out) {
  if (out == nullptr) return E_INVALIDARG;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, own)) {
    *out = face;
    face->AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// Until the suite's OLE user-interface library has its helpers' bodies, these serve in their
// place (the same answers as its ordinals 105, the data fetch and 74).
// S_OK when the format's tymed includes `tymed`, else DV_E_TYMED; DV_E_FORMATETC for no format.
inline HRESULT QueryFormatMedium(const FORMATETC* format, DWORD tymed) {
  if (format == nullptr) return DV_E_FORMATETC;
  return (format->tymed & tymed) != 0 ? S_OK : DV_E_TYMED;
}
// GetData of {format, no device, aspect, -1, TYMED_HGLOBAL}; the block, or 0 with the medium empty.
inline HGLOBAL GetGlobalData(IDataObject* data, CLIPFORMAT format, DWORD aspect, STGMEDIUM* medium) {
  *medium = STGMEDIUM{};
  FORMATETC wanted{format, nullptr, aspect, -1, TYMED_HGLOBAL};
  if (data == nullptr || format == 0 || data->GetData(&wanted, medium) != S_OK) {
    *medium = STGMEDIUM{};
    return 0;
  }
  if (medium->tymed != TYMED_HGLOBAL || medium->hGlobal == 0) {
    ReleaseStgMedium(medium);
    *medium = STGMEDIUM{};
    return 0;
  }
  return medium->hGlobal;
}
// HIMETRIC (0.01 mm) to display pixels at `logPixels` per inch (96 when not known), rounded.
inline std::int32_t HimetricToPixels(std::int32_t himetric, std::int32_t logPixels) {
  const std::int64_t dpi = logPixels > 0 ? logPixels : 96;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(himetric) * dpi + 1270) / 2540);
}
