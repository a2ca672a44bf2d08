// Fuzz target of the embedded-object record reader. Input: the payload of a record 46 (placement,
// u32 image size, image) and, from byte 0 of a second part after "\n--\n", an object descriptor.
// The record is read into a table (the image opened as a compound file and loaded as an object
// when it is one); the descriptor is offered by a data object dragged over the table's sheet
// window and asked whether it may be embedded. The object list must stay sound, and once the
// objects go no record may stay alive.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/table.h"
#include "exchange/ole/commands.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/droptarget.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/verbs.h"
#include "exchange/stream.h"
#include "fuzz/started_module.h"
#include "platform/windows.h"

namespace {

HWND window = 0;

HGLOBAL BlockOf(const std::uint8_t* data, std::size_t size) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size == 0 ? 1 : size));
  if (block != 0 && size != 0) {
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
  }
  return block;
}

// A data object that offers a metafile picture and the descriptor bytes.
class DescriptorData final : public IDataObject {
 public:
  DescriptorData(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (f->cfFormat != OleClipboardFormats().objectDescriptor) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = BlockOf(bytes_, size_);
    m->pUnkForRelease = nullptr;
    return m->hGlobal != 0 ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override {
    return f->cfFormat == CF_METAFILEPICT || f->cfFormat == OleClipboardFormats().objectDescriptor ? S_OK : DV_E_FORMATETC;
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

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
};

void ReadRecord(const std::uint8_t* data, std::size_t size) {
  const HGLOBAL block = BlockOf(data, size);
  if (block == 0) return;
  StreamScope scope;
  scope.Run([&] {
    if (scope.Open(static_cast<std::uintptr_t>(block), 6) == nullptr) return;
    DWORD length = 0;
    ReadObjectRecord(false, &length);
    scope.Close();
  });
  GlobalFree(block);
}

void DragDescriptor(const std::uint8_t* data, std::size_t size) {
  TableOleState* state = CurrentOleState();
  if (state == nullptr || state->dropTarget == nullptr) return;
  DescriptorData offered(data, size);
  RECT client{};
  GetClientRect(state->dropTargetWindow, &client);
  POINT middle{static_cast<std::int16_t>(client.right / 2), static_cast<std::int16_t>(client.bottom / 2)};
  ClientToScreen(state->dropTargetWindow, &middle);
  DWORD effect = DROPEFFECT_MOVE;
  state->dropTarget->DragEnter(&offered, 0, POINTL{middle.x, middle.y}, &effect);
  state->dropTarget->DragLeave();
  CanEmbedDataObject(&offered);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (window == 0) window = StartModuleWithTable([] {});
  if (size > 1 << 20) return 0;
  SelectTable(window);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("\n--\n");
  const std::size_t recordSize = split == std::string::npos ? size : split;
  ReadRecord(data, recordSize);
  if (CheckObjectList(tables.currentTable) != nullptr) std::abort();
  if (split != std::string::npos) DragDescriptor(data + split + 4, size - split - 4);
  DestroyAllObjects();
  if (objectState.liveRecords != 0) std::abort();
  return 0;
}
