// Media, enumerators and advise holders.
#include <cstring>
#include <map>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/ole/advise.h"
#include "platform/ole/dataInt.h"
#include "platform/ole/enumInt.h"
#include "platform/ole/oleInt.h"
#include "platform/user/clipboard.h"
#include "platform/user/windc.h"

namespace qmxole {
namespace {

// What an item holds while an enumerator keeps it or hands it out: a sink's reference, a
// verb's name.
void HoldSink(STATDATA& item) {
  // CopiedItems calls this on kept and on handed-out items alike. An entry without a sink, as in a
  // cache listing, must pass through untouched.
  if (item.pAdvSink != nullptr) item.pAdvSink->AddRef();
}
void DropSink(STATDATA& item) {
  if (item.pAdvSink != nullptr) item.pAdvSink->Release();
}
// A handed-out verb gets its own task-allocator copy of the name, so the caller can free it while
// the enumerator's copy stays valid.
void CopyVerbName(OLEVERB& item) {
  if (item.lpszVerbName != nullptr) item.lpszVerbName = TaskString(item.lpszVerbName);
}
void FreeVerbName(OLEVERB& item) { CoTaskMemFree(item.lpszVerbName); }

using FormatEnumerator = ListEnumerator<IEnumFORMATETC, IID_IEnumFORMATETC, CopiedItems<FORMATETC>>;
using StatEnumerator = ListEnumerator<IEnumSTATDATA, IID_IEnumSTATDATA, CopiedItems<STATDATA, HoldSink, DropSink>>;
using VerbEnumerator = ListEnumerator<IEnumOLEVERB, IID_IEnumOLEVERB, CopiedItems<OLEVERB, CopyVerbName, FreeVerbName>>;

// Keeps the sinks in a map keyed by connection number, with one reference to each from Advise
// until Unadvise or the holder's end. Numbers count up from 1, so 0 can mean no connection.
class OleAdviseHolder final : public ComObject<IOleAdviseHolder, IID_IOleAdviseHolder> {
 public:
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override {
    if (connection != nullptr) *connection = 0;
    if (sink == nullptr || connection == nullptr) return E_INVALIDARG;
    sink->AddRef();
    sinks_[next_] = sink;
    *connection = next_++;
    return S_OK;
  }
  HRESULT Unadvise(DWORD connection) override {
    auto found = sinks_.find(connection);
    if (found == sinks_.end()) return OLE_E_NOCONNECTION;
    IAdviseSink* sink = found->second;
    // The entry leaves the map before Release, because Release may run the sink's own code, which
    // can call back into this holder.
    sinks_.erase(found);
    sink->Release();
    return S_OK;
  }
  HRESULT EnumAdvise(IEnumSTATDATA** advises) override {
    if (advises == nullptr) return E_INVALIDARG;
    std::vector<STATDATA> items;
    // The pointers are lent to the vector without a reference; the enumerator's constructor takes
    // its own through HoldSink.
    for (auto& [number, sink] : sinks_) items.push_back({FORMATETC{}, 0, sink, number});
    *advises = new StatEnumerator(items);
    return S_OK;
  }
  HRESULT SendOnRename(IMoniker* moniker) override {
    for (IAdviseSink* sink : Snapshot()) {
      sink->OnRename(moniker);
      sink->Release();
    }
    return S_OK;
  }
  HRESULT SendOnSave() override {
    for (IAdviseSink* sink : Snapshot()) {
      sink->OnSave();
      sink->Release();
    }
    return S_OK;
  }
  HRESULT SendOnClose() override {
    for (IAdviseSink* sink : Snapshot()) {
      sink->OnClose();
      sink->Release();
    }
    return S_OK;
  }

 protected:
  ~OleAdviseHolder() override {
    for (auto& [number, sink] : sinks_) sink->Release();
  }

 private:
  // The sinks with a reference each: a sink may Unadvise (or the holder go) while it is told.
  std::vector<IAdviseSink*> Snapshot() {
    std::vector<IAdviseSink*> sinks;
    for (auto& [number, sink] : sinks_) {
      sink->AddRef();
      sinks.push_back(sink);
    }
    return sinks;
  }
  std::map<DWORD, IAdviseSink*> sinks_;
  DWORD next_ = 1;
};

// Like the other holder, but a connection also keeps a format and flags, and a notification can
// carry rendered data. The data object itself is not kept: each call that sends is given it.
class DataAdviseHolder final : public ComObject<IDataAdviseHolder, IID_IDataAdviseHolder> {
 public:
  HRESULT Advise(IDataObject* data, FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override {
    if (connection != nullptr) *connection = 0;
    if (sink == nullptr || format == nullptr || connection == nullptr) return E_INVALIDARG;
    sink->AddRef();
    STATDATA entry{*format, advf, sink, next_};
    // The target device belongs to the caller and may not outlive the call, so the stored format
    // drops it.
    entry.formatetc.ptd = nullptr;
    entries_[next_] = entry;
    *connection = next_++;
    if ((advf & ADVF_PRIMEFIRST) != 0 && data != nullptr) Send(data, entry);
    return S_OK;
  }
  HRESULT Unadvise(DWORD connection) override {
    auto found = entries_.find(connection);
    if (found == entries_.end()) return OLE_E_NOCONNECTION;
    IAdviseSink* sink = found->second.pAdvSink;
    entries_.erase(found);
    sink->Release();
    return S_OK;
  }
  HRESULT EnumAdvise(IEnumSTATDATA** advises) override {
    if (advises == nullptr) return E_INVALIDARG;
    std::vector<STATDATA> items;
    for (auto& [number, entry] : entries_) items.push_back(entry);
    *advises = new StatEnumerator(items);
    return S_OK;
  }
  HRESULT SendOnDataChange(IDataObject* data, DWORD, DWORD advf) override {
    std::vector<STATDATA> entries;
    for (auto& [number, entry] : entries_) {
      entry.pAdvSink->AddRef();
      entries.push_back(entry);
    }
    for (STATDATA& entry : entries) {
      // The call's flags go into a copy: ADVF_NODATA passed here holds back the data for this
      // round alone, while the stored flags stay as the connection set them.
      STATDATA sent = entry;
      sent.advf |= advf;
      Send(data, sent);
      // A one-time connection is removed after its notification. Unadvise drops the map's
      // reference, and the loop's own keeps the sink alive up to the Release below. If the sink
      // has already unadvised, Unadvise just reports no connection.
      if ((entry.advf & ADVF_ONLYONCE) != 0) Unadvise(entry.dwConnection);
      entry.pAdvSink->Release();
    }
    return S_OK;
  }

 protected:
  ~DataAdviseHolder() override {
    for (auto& [number, entry] : entries_) entry.pAdvSink->Release();
  }

 private:
  static void Send(IDataObject* data, const STATDATA& entry) {
    FORMATETC format = entry.formatetc;
    STGMEDIUM medium{};
    // Data is rendered afresh for each sink. With ADVF_NODATA, no data object or a failed GetData,
    // the sink still hears of the change but receives a TYMED_NULL medium.
    if ((entry.advf & ADVF_NODATA) == 0 && data != nullptr && data->GetData(&format, &medium) == S_OK) {
      entry.pAdvSink->OnDataChange(&format, &medium);
      // The medium goes as soon as the sink returns, so a sink that wants the data must copy it
      // during the call.
      ReleaseStgMedium(&medium);
    } else {
      STGMEDIUM empty{};
      entry.pAdvSink->OnDataChange(&format, &empty);
    }
  }
  std::map<DWORD, STATDATA> entries_;
  DWORD next_ = 1;
};

}  // namespace

IEnumFORMATETC* NewFormatEnumerator(const std::vector<FORMATETC>& formats) { return new FormatEnumerator(formats); }
IEnumSTATDATA* NewStatEnumerator(const std::vector<STATDATA>& entries) { return new StatEnumerator(entries); }
IEnumOLEVERB* NewVerbEnumerator(const std::vector<OLEVERB>& verbs) { return new VerbEnumerator(verbs); }

// The copy has the size GlobalSize reports, which may exceed what was first asked for. 0 means
// that the source could not be locked or memory ran out.
HGLOBAL CopyGlobal(HGLOBAL source) {
  DWORD size = GlobalSize(source);
  const void* from = GlobalLock(source);
  if (from == nullptr) return 0;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (copy != 0) {
    std::memcpy(GlobalLock(copy), from, size);
    GlobalUnlock(copy);
  }
  GlobalUnlock(source);
  return copy;
}

HGLOBAL CopyMetafilePict(HGLOBAL source) {
  auto* picture = static_cast<METAFILEPICT*>(GlobalLock(source));
  if (picture == nullptr) return 0;
  METAFILEPICT copy = *picture;
  GlobalUnlock(source);
  // Copying the struct alone would leave two blocks naming one metafile, and freeing both would
  // delete it twice. A null file name makes the copy in memory.
  copy.hMF = CopyMetaFile(copy.hMF, nullptr);
  if (copy.hMF == 0) return 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
  if (block == 0) {
    DeleteMetaFile(copy.hMF);
    return 0;
  }
  *static_cast<METAFILEPICT*>(GlobalLock(block)) = copy;
  GlobalUnlock(block);
  return block;
}

void FreeMetafilePict(HGLOBAL block) {
  if (block == 0) return;
  if (auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block))) {
    // GlobalFree knows nothing of the handle stored inside the block, so the metafile goes first.
    DeleteMetaFile(picture->hMF);
    GlobalUnlock(block);
  }
  GlobalFree(block);
}

HRESULT CopyMedium(const FORMATETC& format, const STGMEDIUM& source, STGMEDIUM& copy) {
  // The copy starts as TYMED_NULL and gets its tymed at the end, so after a failure
  // ReleaseStgMedium finds nothing to free in it.
  copy = STGMEDIUM{};
  switch (source.tymed) {
    case TYMED_HGLOBAL:
      copy.hGlobal = CopyGlobal(source.hGlobal);
      if (copy.hGlobal == 0) return E_OUTOFMEMORY;
      break;
    case TYMED_MFPICT:
      copy.hMetaFilePict = CopyMetafilePict(source.hMetaFilePict);
      if (copy.hMetaFilePict == 0) return E_OUTOFMEMORY;
      break;
    case TYMED_GDI:
      copy.hBitmap = static_cast<HBITMAP>(OleDuplicateData(source.hBitmap, format.cfFormat, 0));
      if (copy.hBitmap == 0) return E_OUTOFMEMORY;
      break;
    case TYMED_ISTREAM:
    case TYMED_ISTORAGE:
      // Streams and storages share this path, as both pointers sit in the medium's union. The copy
      // refers to the same object, so a stream's seek position is shared with the source.
      copy.pstm = source.pstm;
      if (copy.pstm != nullptr) copy.pstm->AddRef();
      break;
    default:
      return DV_E_TYMED;
  }
  copy.tymed = source.tymed;
  return S_OK;
}

HRESULT AdviseThrough(IOleAdviseHolder*& holder, IAdviseSink* sink, DWORD* connection) {
  // The holder is made on the first Advise, and the caller's member owns it from then on.
  if (holder == nullptr) {
    HRESULT made = CreateOleAdviseHolder(&holder);
    if (FAILED(made)) return made;
  }
  return holder->Advise(sink, connection);
}

HRESULT UnadviseThrough(IOleAdviseHolder* holder, DWORD connection) {
  return holder == nullptr ? OLE_E_NOCONNECTION : holder->Unadvise(connection);
}

HRESULT EnumAdviseThrough(IOleAdviseHolder* holder, IEnumSTATDATA** advises) {
  if (advises == nullptr) return E_INVALIDARG;
  *advises = nullptr;
  // Without a holder there are no connections: the call succeeds with a null enumerator, so
  // callers must test the pointer as well as the result.
  return holder == nullptr ? S_OK : holder->EnumAdvise(advises);
}

HRESULT DataAdviseThrough(IDataAdviseHolder*& holder, IDataObject* object, FORMATETC* format, DWORD advf,
                          IAdviseSink* sink, DWORD* connection) {
  if (holder == nullptr) {
    HRESULT made = CreateDataAdviseHolder(&holder);
    if (FAILED(made)) return made;
  }
  return holder->Advise(object, format, advf, sink, connection);
}

HRESULT DataUnadviseThrough(IDataAdviseHolder* holder, DWORD connection) {
  return holder == nullptr ? OLE_E_NOCONNECTION : holder->Unadvise(connection);
}

HRESULT EnumDataAdviseThrough(IDataAdviseHolder* holder, IEnumSTATDATA** advises) {
  if (advises == nullptr) return E_INVALIDARG;
  *advises = nullptr;
  return holder == nullptr ? S_OK : holder->EnumAdvise(advises);
}

}  // namespace qmxole

using namespace qmxole;

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (medium == nullptr) return;
  if (medium->pUnkForRelease != nullptr) {
    // With a release owner set, that owner answers for the payload and the handle is left alone.
    // The medium is cleared before Release, so code the owner runs finds it empty.
    IUnknown* owner = medium->pUnkForRelease;
    *medium = STGMEDIUM{};
    owner->Release();
    return;
  }
  switch (medium->tymed) {
    case TYMED_HGLOBAL:
      if (medium->hGlobal != 0) GlobalFree(medium->hGlobal);
      break;
    case TYMED_MFPICT:
      FreeMetafilePict(medium->hMetaFilePict);
      break;
    case TYMED_GDI:
      if (medium->hBitmap != 0) DeleteObject(medium->hBitmap);
      break;
    case TYMED_ISTREAM:
      if (medium->pstm != nullptr) medium->pstm->Release();
      break;
    case TYMED_ISTORAGE:
      if (medium->pstg != nullptr) medium->pstg->Release();
      break;
    case TYMED_FILE:
      CoTaskMemFree(medium->lpszFileName);
      break;
    default:
      break;
  }
  *medium = STGMEDIUM{};
}

HRESULT CreateOleAdviseHolder(IOleAdviseHolder** holder) {
  if (holder == nullptr) return E_INVALIDARG;
  *holder = new OleAdviseHolder;
  return S_OK;
}

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** holder) {
  if (holder == nullptr) return E_INVALIDARG;
  *holder = new DataAdviseHolder;
  return S_OK;
}

HRESULT CreateFormatEnumerator(ULONG count, const FORMATETC* formats, IEnumFORMATETC** enumerator) {
  if (enumerator == nullptr || (formats == nullptr && count > 0)) return E_INVALIDARG;
  *enumerator = NewFormatEnumerator(std::vector<FORMATETC>(formats, formats + count));
  return S_OK;
}

HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT) {
  if (source == 0) return 0;
  if (format == CF_METAFILEPICT) return CopyMetafilePict(source);
  if (format == CF_BITMAP) {
    BITMAP info{};
    if (GetObject(source, sizeof info, &info) == 0) return 0;
    HDC screen = GetDC(0);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    // A fresh memory DC holds a monochrome bitmap, so a bitmap made compatible with it stays at
    // one bit a pixel; others take the screen's depth.
    HBITMAP copy = info.bmBitsPixel == 1 ? CreateCompatibleBitmap(from, info.bmWidth, info.bmHeight)
                                         : CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
    if (copy != 0) {
      // Both bitmaps must be selected into memory DCs for the blit, and the old ones are put back
      // before the DCs are deleted.
      HGDIOBJ oldFrom = SelectObject(from, source);
      HGDIOBJ oldTo = SelectObject(to, copy);
      BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
      SelectObject(from, oldFrom);
      SelectObject(to, oldTo);
    }
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(0, screen);
    return copy;
  }
  return CopyGlobal(source);
}
