// Small pieces shared by the OLE classes of this layer that answer one interface besides IUnknown.
#pragma once

#include "platform/ole/ole.h"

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

