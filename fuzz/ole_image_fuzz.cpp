// Fuzz target of the object image loader: the bytes of an object's global memory block, as a
// table file or the clipboard brings them. They are opened as a compound file, the storage tree
// walked with every stream read, and the object loaded from it (its presentation cache and link
// streams) and drawn, asked for its extent and data, saved into a new storage and released. No
// server may run on the way, and nothing may stay alive: no OLE object, global block or GDI
// object. (By hand, run with -detect_leaks=0: the font engine keeps caches of its own for each
// face a picture asks for.)
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ole/ole.h"
#include "platform/windows.h"

namespace {

BOOL NoServer(REFCLSID, const char*, const char*, void*) {
  std::abort();  // loading and drawing never run a server
}

void Walk(IStorage* storage, int depth) {
  if (depth > 8) return;
  IEnumSTATSTG* elements = nullptr;
  if (storage->EnumElements(0, nullptr, 0, &elements) != S_OK) return;
  STATSTG element{};
  while (elements->Next(1, &element, nullptr) == S_OK) {
    if (element.type == STGTY_STREAM) {
      IStream* stream = nullptr;
      if (storage->OpenStream(element.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) == S_OK) {
        char buffer[4096];
        ULONG read = 0;
        while (stream->Read(buffer, sizeof buffer, &read) == S_OK && read > 0) {
        }
        stream->Release();
      }
    } else if (element.type == STGTY_STORAGE) {
      IStorage* inner = nullptr;
      if (storage->OpenStorage(element.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &inner) == S_OK) {
        Walk(inner, depth + 1);
        inner->Release();
      }
    }
    CoTaskMemFree(element.pwcsName);
  }
  elements->Release();
}

}  // namespace

// The font engine's caches are made once, with the first text drawn: before the first input, so
// that the leak check of each input sees only what that input made.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
  HGDIOBJ old = SelectObject(dc, bitmap);
  TextOut(dc, 0, 0, "x", 1);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(0, screen);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const int blocks = GetGlobalBlockCount();
  const int gdiObjects = CountGdiObjectsForTests();
  SetOleServerGate(NoServer, nullptr);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, static_cast<DWORD>(size));
  if (block == 0) return 0;
  if (size > 0) {
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
  }
  ILockBytes* bytes = nullptr;
  if (CreateILockBytesOnHGlobal(block, TRUE, &bytes) != S_OK) {
    GlobalFree(block);
    return 0;
  }
  IStorage* storage = nullptr;
  if (StgOpenStorageOnILockBytes(bytes, nullptr, STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0,
                                 &storage) == S_OK) {
    Walk(storage, 0);
    IUnknown* object = nullptr;
    if (OleLoad(storage, IID_IUnknown, nullptr, reinterpret_cast<void**>(&object)) == S_OK) {
      HDC screen = GetDC(0);
      HDC dc = CreateCompatibleDC(screen);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 32);
      HGDIOBJ old = SelectObject(dc, bitmap);
      RECT bounds{0, 0, 64, 32};
      OleDraw(object, DVASPECT_CONTENT, dc, &bounds);
      OleDraw(object, DVASPECT_ICON, dc, &bounds);
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
      ReleaseDC(0, screen);
      IOleObject* ole = nullptr;
      if (object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)) == S_OK) {
        SIZEL extent{};
        ole->GetExtent(DVASPECT_CONTENT, &extent);
        ole->Release();
      }
      IDataObject* dataObject = nullptr;
      if (object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&dataObject)) == S_OK) {
        FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
        STGMEDIUM medium{};
        if (dataObject->QueryGetData(&picture) == S_OK && dataObject->GetData(&picture, &medium) == S_OK)
          ReleaseStgMedium(&medium);
        dataObject->Release();
      }
      IPersistStorage* persist = nullptr;
      if (object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)) == S_OK) {
        IStorage* copy = nullptr;
        if (StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                             &copy) == S_OK) {
          OleSave(persist, copy, FALSE);
          copy->Release();
        }
        persist->Release();
      }
      object->Release();
    }
    storage->Release();
  }
  bytes->Release();
  SetOleServerGate(nullptr, nullptr);
  // Objects, global blocks (the cache's pictures) and metafiles all go with the object.
  if (CountOleObjectsForTests() != 0) std::abort();
  if (GetGlobalBlockCount() != blocks || CountGdiObjectsForTests() != gdiObjects) std::abort();
  return 0;
}
