// The default handler: an object's stand-in in the container, with its presentation cache in the
// object's storage; it runs the server (an in-process class object) only when it must.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/ole/advise.h"
#include "platform/ole/dataInt.h"
#include "platform/ole/oleInt.h"
#include "platform/ole/storageInt.h"
#include "platform/user/atom.h"
#include "platform/user/clipboard.h"

namespace qmxole {

// Stands in for an embedded, linked or static object in its container: it answers drawing, extent
// and data requests from cached pictures and starts the real server when a call needs it. The
// creation and loading functions build a handler, give it a storage, set up cache formats and
// perhaps run it, then pass out the asked interface. While a server runs, its notifications come
// back through a sink, refill the cache and go on to the container's sinks. Saving writes the link
// data and the storable cache entries to streams of their own, which loading reads back.
class DefaultHandler;

namespace {

const char kOleStream[] = "\1Ole";
constexpr int kPresentationLimit = 64;
constexpr DWORD kOleStreamVersion = 0x02000001u;
constexpr DWORD kLinkFlag = 1;
// 16 MiB (16 << 20 = 16777216 bytes) of picture data per stream. It bounds the allocation that a
// size read from a storage can ask for.
constexpr DWORD kPresentationDataLimit = 16u << 20;

// Process-wide callback that Run asks before it starts the server of a handler marked
// askBeforeRun. While it is null, servers start without a question.
OleServerGateProc serverGate = nullptr;
void* serverGateContext = nullptr;

std::string PresentationName(int index) {
  char name[24];
  // The number is part of the stored name: index 5 gives \2OlePres005. The modulo keeps it to
  // three digits, so the text fits the buffer.
  std::snprintf(name, sizeof name, "\2OlePres%03u", static_cast<unsigned>(index) % 1000u);
  return name;
}

bool SameFormat(const FORMATETC& a, const FORMATETC& b) {
  // An lindex of -1 on either side matches any index. The medium type and target device are not
  // compared, so one entry serves a format however it is delivered.
  return a.cfFormat == b.cfFormat && a.dwAspect == b.dwAspect && (a.lindex == b.lindex || a.lindex == -1 || b.lindex == -1);
}

// One entry of the presentation cache.
struct CacheEntry {
  FORMATETC format{};
  DWORD advf = 0;
  DWORD connection = 0;
  STGMEDIUM data{};  // TYMED_NULL while empty
  SIZEL extent{0, 0};
};

// ---- Streams of the storage ------------------------------------------------------------------

void PutDword(std::vector<BYTE>& out, DWORD value) {
  // Lowest byte first, whatever the machine's order: 0x02000001 becomes 01 00 00 02.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Reads fields in sequence and remembers failure: once a read runs short, ok stays false, so a
// caller can read several fields and test ok once at the end.
struct ByteReader {
  const std::vector<BYTE>& in;
  std::size_t at = 0;
  bool ok = true;
  DWORD Dword() {
    if (in.size() - at < 4) {
      ok = false;
      return 0;
    }
    DWORD value = static_cast<DWORD>(in[at]) | (static_cast<DWORD>(in[at + 1]) << 8) |
                  (static_cast<DWORD>(in[at + 2]) << 16) | (static_cast<DWORD>(in[at + 3]) << 24);
    at += 4;
    return value;
  }
  std::string Text(DWORD limit) {
    DWORD length = Dword();
    // The length is compared with the bytes left, not added to the position, so a huge value
    // cannot overflow past the check.
    if (!ok || length > limit || length > in.size() - at) {
      ok = false;
      return {};
    }
    std::string text(reinterpret_cast<const char*>(in.data() + at), length);
    at += length;
    return text;
  }
};

void PutFormat(std::vector<BYTE>& out, CLIPFORMAT format) {
  // Numbers from 0xC000 up are handed out by RegisterClipboardFormat and can differ between
  // sessions, so those formats are stored by name. Others keep their number behind a marker:
  // CF_DIB, 8, becomes FF FF FF FF 08 00 00 00.
  if (format < 0xC000) {
    PutDword(out, 0xFFFFFFFFu);
    PutDword(out, format);
    return;
  }
  char name[256] = {};
  int length = GetClipboardFormatName(format, name, sizeof name);
  PutDword(out, static_cast<DWORD>(length));
  out.insert(out.end(), name, name + length);
}

CLIPFORMAT TakeFormat(ByteReader& reader) {
  DWORD marker = reader.Dword();
  if (!reader.ok) return 0;
  if (marker == 0xFFFFFFFFu) return static_cast<CLIPFORMAT>(reader.Dword());
  reader.at -= 4;  // the marker was the name's length
  // 255 matches the 256-byte buffer, terminator included, that PutFormat writes names from.
  // Registering the name yields this session's number for it.
  std::string name = reader.Text(255);
  if (!reader.ok || name.empty()) return 0;
  return static_cast<CLIPFORMAT>(RegisterClipboardFormat(name.c_str()));
}

HRESULT ReadWholeStream(IStorage* storage, const char* name, std::vector<BYTE>& bytes) {
  IStream* stream = nullptr;
  HRESULT result = storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
  if (FAILED(result)) return result;
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  // The size is checked before the buffer is allocated. The extra 1024 bytes leave room for the
  // fields that EncodeEntry puts ahead of the data: at most 4 + 255 for the format and 7 * 4 for
  // the rest, 287 in all.
  if (stat.cbSize.QuadPart > kPresentationDataLimit + 1024) {
    stream->Release();
    return STG_E_READFAULT;
  }
  bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
  ULONG read = 0;
  result = bytes.empty() ? S_OK : stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  stream->Release();
  if (SUCCEEDED(result) && read != bytes.size()) result = STG_E_READFAULT;
  return result;
}

HRESULT WriteWholeStream(IStorage* storage, const char* name, const std::vector<BYTE>& bytes) {
  IStream* stream = nullptr;
  // STGM_CREATE replaces an existing stream of that name, so a shorter picture leaves no tail of
  // the old one.
  HRESULT result = storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
  if (FAILED(result)) return result;
  ULONG written = 0;
  result = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  stream->Release();
  return result;
}

// The presentation stream of one cache entry; false when the entry's data does not persist.
HGLOBAL DibOfBitmap(HBITMAP bitmap);

bool EncodeEntry(const CacheEntry& entry, std::vector<BYTE>& out) {
  out.clear();
  if (entry.data.tymed == TYMED_GDI) {
    // A bitmap is kept as the DIB of its pixels.
    CacheEntry asDib = entry;
    // The shallow copy still names the original's handle, so its medium is replaced before the
    // recursive call. The temporary DIB is freed here, and the entry keeps its bitmap.
    asDib.format.cfFormat = CF_DIB;
    asDib.format.tymed = TYMED_HGLOBAL;
    asDib.data = STGMEDIUM{};
    asDib.data.tymed = TYMED_HGLOBAL;
    asDib.data.hGlobal = DibOfBitmap(entry.data.hBitmap);
    if (asDib.data.hGlobal == 0) return false;
    bool encoded = EncodeEntry(asDib, out);
    GlobalFree(asDib.data.hGlobal);
    return encoded;
  }
  // The field order must match DecodeEntry: format, aspect, lindex, flags, medium type, extent,
  // then the data's size and the data.
  PutFormat(out, entry.format.cfFormat);
  PutDword(out, entry.format.dwAspect);
  PutDword(out, static_cast<DWORD>(entry.format.lindex));
  PutDword(out, entry.advf);
  PutDword(out, entry.data.tymed);
  PutDword(out, static_cast<DWORD>(entry.extent.cx));
  PutDword(out, static_cast<DWORD>(entry.extent.cy));
  std::vector<BYTE> data;
  if (entry.data.tymed == TYMED_MFPICT) {
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(entry.data.hMetaFilePict));
    if (picture == nullptr) return false;
    METAFILEPICT copy = *picture;
    GlobalUnlock(entry.data.hMetaFilePict);
    DWORD size = GetMetaFileBitsEx(copy.hMF, 0, nullptr);
    // Three fields of 4 bytes come before the metafile bits. Going through uint16_t stops the sign
    // from spreading: an extent of -100 is stored as 0xFF9C, and DecodeEntry's cast to int16_t
    // gives -100 again.
    PutDword(data, static_cast<DWORD>(static_cast<std::uint16_t>(copy.mm)));
    PutDword(data, static_cast<DWORD>(static_cast<std::uint16_t>(copy.xExt)));
    PutDword(data, static_cast<DWORD>(static_cast<std::uint16_t>(copy.yExt)));
    std::size_t at = data.size();
    data.resize(at + size);
    if (size > 0) GetMetaFileBitsEx(copy.hMF, size, data.data() + at);
  } else if (entry.data.tymed == TYMED_HGLOBAL) {
    DWORD size = GlobalSize(entry.data.hGlobal);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(entry.data.hGlobal));
    if (bytes == nullptr && size > 0) return false;
    data.assign(bytes, bytes + size);
    GlobalUnlock(entry.data.hGlobal);
  } else if (entry.data.tymed != TYMED_NULL) {
    return false;  // bitmaps and interfaces stay in memory
  }
  PutDword(out, static_cast<DWORD>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return true;
}

bool DecodeEntry(const std::vector<BYTE>& in, CacheEntry& entry) {
  ByteReader reader{in};
  entry = CacheEntry{};
  entry.format.cfFormat = TakeFormat(reader);
  entry.format.dwAspect = reader.Dword();
  entry.format.lindex = static_cast<LONG>(reader.Dword());
  entry.advf = reader.Dword();
  DWORD tymed = reader.Dword();
  entry.extent.cx = static_cast<LONG>(reader.Dword());
  entry.extent.cy = static_cast<LONG>(reader.Dword());
  DWORD size = reader.Dword();
  // ok covers the reads above in one test. The size is then held to what the stream really
  // contains and to the limit, before a pointer into the data is formed.
  if (!reader.ok || size > in.size() - reader.at || size > kPresentationDataLimit) return false;
  entry.format.tymed = tymed;
  const BYTE* data = in.data() + reader.at;
  if (tymed == TYMED_MFPICT) {
    // The 12 bytes are the mapping mode and two extents that EncodeEntry puts first; without them
    // size - 12 would wrap to a huge count.
    if (size < 12) return false;
    std::vector<BYTE> head(data, data + 12);
    ByteReader fields{head};
    METAFILEPICT picture{};
    picture.mm = static_cast<std::int16_t>(fields.Dword());
    picture.xExt = static_cast<std::int16_t>(fields.Dword());
    picture.yExt = static_cast<std::int16_t>(fields.Dword());
    picture.hMF = SetMetaFileBitsEx(size - 12, data + 12);
    if (picture.hMF == 0) return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof picture);
    if (block == 0) {
      DeleteMetaFile(picture.hMF);
      return false;
    }
    *static_cast<METAFILEPICT*>(GlobalLock(block)) = picture;
    GlobalUnlock(block);
    entry.data.tymed = TYMED_MFPICT;
    entry.data.hMetaFilePict = block;
  } else if (tymed == TYMED_HGLOBAL) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (block == 0) return false;
    if (size > 0) {
      std::memcpy(GlobalLock(block), data, size);
      GlobalUnlock(block);
    }
    entry.data.tymed = TYMED_HGLOBAL;
    entry.data.hGlobal = block;
  } else if (tymed != TYMED_NULL) {
    return false;
  }
  return entry.format.cfFormat != 0 || tymed == TYMED_NULL;
}

// ---- Drawing ---------------------------------------------------------------------------------

HRESULT DrawPicture(HDC dc, HGLOBAL block, const RECTL& bounds) {
  auto* locked = static_cast<METAFILEPICT*>(GlobalLock(block));
  if (locked == nullptr) return VIEW_E_DRAW;
  METAFILEPICT picture = *locked;
  GlobalUnlock(block);
  POINT corners[2] = {{static_cast<std::int16_t>(bounds.left), static_cast<std::int16_t>(bounds.top)},
                      {static_cast<std::int16_t>(bounds.right), static_cast<std::int16_t>(bounds.bottom)}};
  // The bounds are in logical units, while the viewport is set in device units, so both corners
  // are converted first. With MM_TEXT and no offsets, (10,20)-(110,70) stays as it is and gives a
  // viewport at (10,20) of 100 by 50.
  LPtoDP(dc, corners, 2);
  int width = corners[1].x - corners[0].x;
  int height = corners[1].y - corners[0].y;
  if (width == 0 || height == 0) return S_OK;
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportOrg(dc, corners[0].x, corners[0].y);
  SetViewportExt(dc, width, height);
  // The window starts out the size of the viewport, one unit to a pixel. A metafile that sets its
  // own window extent replaces this and is scaled to fill the viewport.
  SetWindowOrg(dc, 0, 0);
  SetWindowExt(dc, width, height);
  BOOL played = PlayMetaFile(dc, picture.hMF);
  // Undoes the mapping and whatever the played records changed in the caller's DC.
  RestoreDC(dc, saved);
  return played ? S_OK : VIEW_E_DRAW;
}

// Stretches the whole bitmap over the bounds in the DC's own mapping, so unlike DrawPicture it
// needs no conversion. The bitmap is selected for the blit and remains the caller's.
HRESULT DrawBitmap(HDC dc, HBITMAP bitmap, const RECTL& bounds) {
  BITMAP info{};
  if (GetObject(bitmap, sizeof info, &info) == 0) return VIEW_E_DRAW;
  HDC memory = CreateCompatibleDC(dc);
  if (memory == 0) return VIEW_E_DRAW;
  HGDIOBJ old = SelectObject(memory, bitmap);
  BOOL drawn = StretchBlt(dc, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, memory,
                          0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  return drawn ? S_OK : VIEW_E_DRAW;
}

// ---- Device-independent bitmaps --------------------------------------------------------------

constexpr std::uint64_t kDibPixelLimit = 1u << 22;

DWORD LittleDword(const BYTE* at) {
  return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
         (static_cast<DWORD>(at[3]) << 24);
}

// A bitmap of the screen's kind made from a packed DIB (BITMAPINFOHEADER, colours, rows): 1, 4, 8,
// 24 and 32 bits a pixel without compression. 0 for bytes that are not such a DIB.
HBITMAP BitmapOfDib(const BYTE* bytes, DWORD size) {
  // The header must hold at least the 40 bytes of a BITMAPINFOHEADER. Longer headers pass, since
  // the first dword gives the header's length and the palette is looked for behind it.
  if (size < 40 || LittleDword(bytes) < 40 || LittleDword(bytes) > size) return 0;
  const auto width = static_cast<std::int32_t>(LittleDword(bytes + 4));
  const auto rawHeight = static_cast<std::int32_t>(LittleDword(bytes + 8));
  const int bits = bytes[14] | (bytes[15] << 8);
  // Offset 16 is the compression field and must be 0. A negative height means top-down rows;
  // INT32_MIN is refused because it has no positive 32-bit counterpart.
  if (LittleDword(bytes + 16) != 0 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
  const std::int64_t height = rawHeight < 0 ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  // The pixel limit (4194304, such as 2048 by 2048) bounds the bitmap's memory and the
  // pixel-by-pixel loop below. Both sides are also held to 32767, the largest signed 16-bit value.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kDibPixelLimit || width > 32767 ||
      height > 32767)
    return 0;
  DWORD colors = bits <= 8 ? LittleDword(bytes + 32) : 0;
  // A count of 0 means a full palette, as does one too large for the depth: 8 bits then give 256
  // entries, 1024 bytes.
  if (bits <= 8 && (colors == 0 || colors > (1u << bits))) colors = 1u << bits;
  const std::uint64_t paletteAt = LittleDword(bytes);
  const std::uint64_t rowsAt = paletteAt + 4ull * colors;
  // Rows are padded to 4 bytes. Five pixels of 24 bits are 120 bits; (120 + 31) / 32 = 4 dwords,
  // so 16 bytes with one of padding.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits) + 31) / 32) * 4;
  // One test in 64-bit arithmetic shows that the palette and the rows lie inside the block, and
  // the loops below read without further checks.
  if (rowsAt + stride * static_cast<std::uint64_t>(height) > size) return 0;
  HDC screen = GetDC(0);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, static_cast<int>(height));
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(0, screen);
  if (bitmap == 0 || dc == 0) {
    if (bitmap != 0) DeleteObject(bitmap);
    if (dc != 0) DeleteDC(dc);
    return 0;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  auto paletteColor = [&](DWORD index) {
    // A pixel may name a colour beyond a short palette, say index 20 of 16; it turns black.
    if (index >= colors) return RGB(0, 0, 0);
    const BYTE* quad = bytes + paletteAt + 4 * index;
    return RGB(quad[2], quad[1], quad[0]);
  };
  for (std::int64_t row = 0; row < height; ++row) {
    const BYTE* line = bytes + rowsAt + stride * static_cast<std::uint64_t>(row);
    // With a positive height the first stored row is the lowest: of 10 rows, row 0 goes to y = 9.
    // Top-down data keeps its order.
    const int y = static_cast<int>(rawHeight > 0 ? height - 1 - row : row);
    for (int x = 0; x < width; ++x) {
      COLORREF color = 0;
      if (bits == 32 || bits == 24) {
        const BYTE* pixel = line + static_cast<std::size_t>(x) * static_cast<std::size_t>(bits / 8);
        color = RGB(pixel[2], pixel[1], pixel[0]);
      } else {
        const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
        // Pixels sit in a byte from the high bits down. At 4 bits, x = 2 starts at bit 8 and takes
        // the upper half of byte 1 (shift 4); x = 3 starts at bit 12 and takes the lower half
        // (shift 0).
        const DWORD value =
            static_cast<DWORD>(line[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
        color = paletteColor(value);
      }
      SetPixel(dc, x, y, color);
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

// A packed 32-bit DIB of a bitmap, bottom-up; 0 when it cannot be made.
HGLOBAL DibOfBitmap(HBITMAP bitmap) {
  BITMAP info{};
  if (GetObject(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) return 0;
  const auto width = static_cast<DWORD>(info.bmWidth);
  const auto height = static_cast<DWORD>(info.bmHeight);
  if (static_cast<std::uint64_t>(width) * height > kDibPixelLimit) return 0;
  // GMEM_ZEROINIT supplies the header fields not set below, compression and colour count among
  // them, and the unused fourth byte of a pixel. The pixel limit keeps 4 * width * height within
  // 16777216, so the size cannot overflow.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 40 + 4 * width * height);
  if (block == 0) return 0;
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  auto put = [&](std::size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
  };
  put(0, 40);
  put(4, width);
  put(8, height);
  bytes[12] = 1;
  bytes[14] = 32;
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(0, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (DWORD row = 0; row < height; ++row) {
    for (DWORD x = 0; x < width; ++x) {
      // Rows are written bottom-up, matching the positive height in the header; at 32 bits a row
      // needs no padding.
      COLORREF color = GetPixel(dc, static_cast<int>(x), static_cast<int>(height - 1 - row));
      BYTE* pixel = bytes + 40 + 4 * (row * width + x);
      // A COLORREF keeps red in its lowest byte, while a DIB pixel has blue first: RGB(255, 0, 0)
      // is 0x0000FF and is stored as 00 00 FF 00.
      pixel[0] = static_cast<BYTE>(color >> 16);
      pixel[1] = static_cast<BYTE>(color >> 8);
      pixel[2] = static_cast<BYTE>(color);
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  GlobalUnlock(block);
  return block;
}

HRESULT DrawDib(HDC dc, HGLOBAL block, const RECTL& bounds) {
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
  if (bytes == nullptr) return VIEW_E_DRAW;
  HBITMAP bitmap = BitmapOfDib(bytes, GlobalSize(block));
  GlobalUnlock(block);
  if (bitmap == 0) return VIEW_E_DRAW;
  HRESULT result = DrawBitmap(dc, bitmap, bounds);
  DeleteObject(bitmap);
  return result;
}

// What the running server tells the handler.
class ServerSink final : public ComObject<IAdviseSink, IID_IAdviseSink> {
 public:
  // The owner is not referenced: the handler holds this sink, and a reference back would keep both
  // alive for good.
  explicit ServerSink(DefaultHandler* owner) : owner_(owner) {}
  // A server may keep its reference to the sink after it is stopped. Once detached, the sink drops
  // whatever still arrives instead of reaching a handler that may be gone.
  void Detach() { owner_ = nullptr; }
  void OnDataChange(FORMATETC*, STGMEDIUM*) override;
  void OnViewChange(DWORD aspect, LONG lindex) override;
  void OnRename(IMoniker* moniker) override;
  void OnSave() override;
  void OnClose() override;

 private:
  DefaultHandler* owner_;
};

}  // namespace

// One object carries the container's interfaces under one reference count. server_ tells its
// state: null means that the cache has to answer, non-null that calls can be passed on. Many calls
// that may run server or container code are bracketed with AddRef and Release, since that code may
// drop the last outside reference.
class DefaultHandler final : public IOleObject,
                             public IDataObject,
                             public IViewObject,
                             public IPersistStorage,
                             public IOleCache,
                             public IOleLink {
 public:
  DefaultHandler(REFCLSID clsid, bool link) : clsid_(clsid), link_(link) { ++liveObjects; }
  DefaultHandler(const DefaultHandler&) = delete;
  DefaultHandler& operator=(const DefaultHandler&) = delete;

  // Set for objects whose content came from a storage or a data object; Run clears it when it goes
  // ahead.
  bool askBeforeRun = false;
  bool contained = false;

  // ---- IUnknown
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IUnknown and IOleObject give the same pointer, as COM compares identities by the IUnknown
    // pointer. The casts matter because the bases have different addresses within the object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
      *object = static_cast<IOleObject*>(this);
    else if (IsEqualIID(riid, IID_IDataObject))
      *object = static_cast<IDataObject*>(this);
    else if (IsEqualIID(riid, IID_IViewObject))
      *object = static_cast<IViewObject*>(this);
    else if (IsEqualIID(riid, IID_IPersistStorage) || IsEqualIID(riid, IID_IPersist))
      *object = static_cast<IPersistStorage*>(this);
    else if (IsEqualIID(riid, IID_IOleCache))
      *object = static_cast<IOleCache*>(this);
    else if (IsEqualIID(riid, IID_IOleLink) && link_)
      *object = static_cast<IOleLink*>(this);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  bool Running() const { return server_ != nullptr; }
  bool IsStatic() const {
    return IsEqualCLSID(clsid_, CLSID_StaticMetafile) || IsEqualCLSID(clsid_, CLSID_StaticDib);
  }

  // Runs the server: makes (or, for a link, binds) the object and hands it the storage, the site,
  // the names and the handler's sink.
  HRESULT Run() {
    if (Running()) return S_OK;
    if (IsStatic()) return OLE_E_STATIC;
    if (link_ && moniker_ == nullptr) return OLE_E_CANT_BINDTOSOURCE;
    // The gate sees the class, its type name and the registered server path, so it can decide
    // before the server's code is loaded. A refusal leaves askBeforeRun set, and the next Run asks
    // again.
    if (askBeforeRun && serverGate != nullptr) {
      char* type = nullptr;
      OleRegGetUserType(clsid_, USERCLASSTYPE_FULL, &type);
      std::string path;
      QueryClassesValue(ClassKey(clsid_) + "\\InprocServer", path);
      BOOL allowed = serverGate(clsid_, type != nullptr ? type : "", path.c_str(), serverGateContext);
      CoTaskMemFree(type);
      if (!allowed) return E_ACCESSDENIED;
    }
    // Cleared before the start, so even after a failed start the gate is not asked again.
    askBeforeRun = false;
    AddRef();  // the server's calls back may release the handler
    HRESULT result = StartServer();
    Release();
    return result;
  }

  // Lets the server go (after Close, or when it closed itself).
  void StopServer() {
    if (server_ == nullptr) return;
    IOleObject* server = server_;
    // server_ is emptied first: calls that come back during the shutdown find the handler not
    // running, and a nested StopServer returns at once.
    server_ = nullptr;
    if (serverAdvise_ != 0) server->Unadvise(serverAdvise_);
    serverAdvise_ = 0;
    if (serverData_ != nullptr) {
      for (DWORD connection : dataConnections_) serverData_->DUnadvise(connection);
      dataConnections_.clear();
      SafeRelease(serverData_);
    }
    if (sink_ != nullptr) {
      // The link back is cut before the reference is dropped, because the server may hold the sink
      // longer.
      sink_->Detach();
      SafeRelease(sink_);
    }
    server->SetClientSite(nullptr);
    server->Release();
  }

  // The server's notifications, through its sink.
  void ServerViewChanged(DWORD aspect, LONG lindex) {
    AddRef();
    // The cache is refilled before the container is told, so a Draw made from within OnViewChange
    // already finds the new picture. The extra reference covers a container that lets go of the
    // handler during the call.
    FillCacheFromServer();
    if (viewSink_ != nullptr && (viewAspects_ & aspect) != 0) viewSink_->OnViewChange(aspect, lindex);
    Release();
  }
  void ServerDataChanged() {
    AddRef();
    FillCacheFromServer();
    // Sinks are given the handler as data object, not the server, so their GetData is answered
    // from the fresh cache where it can be.
    if (dataHolder_ != nullptr) dataHolder_->SendOnDataChange(static_cast<IDataObject*>(this), 0, 0);
    Release();
  }
  void ServerSaved() {
    AddRef();
    FillCacheFromServer();
    if (oleHolder_ != nullptr) oleHolder_->SendOnSave();
    Release();
  }
  void ServerRenamed(IMoniker* moniker) {
    if (oleHolder_ != nullptr) oleHolder_->SendOnRename(moniker);
  }
  void ServerClosed() {
    AddRef();
    // This is the last chance to take the picture, as StopServer releases serverData_. OnClose
    // goes out after that, so sinks find the handler stopped and the cache up to date.
    FillCacheFromServer();
    StopServer();
    if (oleHolder_ != nullptr) oleHolder_->SendOnClose();
    Release();
  }

  // ---- IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    // The new site is referenced before the old one is released, so setting the same site again
    // cannot destroy it.
    if (site != nullptr) site->AddRef();
    SafeRelease(site_);
    site_ = site;
    if (Running()) server_->SetClientSite(site);
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** site) override {
    if (site == nullptr) return E_INVALIDARG;
    *site = site_;
    if (site_ != nullptr) site_->AddRef();
    return S_OK;
  }
  HRESULT SetHostNames(LPCSTR containerApp, LPCSTR containerObject) override {
    // Kept even while no server runs: StartServer passes them on later.
    hostApp_ = containerApp != nullptr ? containerApp : "";
    hostObject_ = containerObject != nullptr ? containerObject : "";
    if (Running()) return server_->SetHostNames(containerApp, containerObject);
    return S_OK;
  }
  HRESULT Close(DWORD saveOption) override {
    if (!Running()) return S_OK;
    AddRef();
    IOleObject* server = server_;
    // Close may bring OnClose, and ServerClosed then empties server_; the local reference keeps
    // the object valid until its Close returns.
    server->AddRef();
    HRESULT result = server->Close(link_ ? OLECLOSE_NOSAVE : saveOption);
    server->Release();
    // A cancelled save prompt leaves the server running and is reported; other results are turned
    // into S_OK. StopServer returns at once when OnClose has already done the work.
    if (result != OLE_E_PROMPTSAVECANCELLED) {
      FillCacheFromServer();
      StopServer();
    }
    Release();
    return result == OLE_E_PROMPTSAVECANCELLED ? result : S_OK;
  }
  HRESULT SetMoniker(DWORD whichMoniker, IMoniker* moniker) override {
    // The container's moniker is remembered for a later start; other kinds reach just a running
    // server.
    if (whichMoniker == OLEWHICHMK_CONTAINER) {
      if (moniker != nullptr) moniker->AddRef();
      SafeRelease(containerMoniker_);
      containerMoniker_ = moniker;
    }
    if (Running()) return server_->SetMoniker(whichMoniker, moniker);
    return S_OK;
  }
  HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) override {
    if (moniker == nullptr) return E_INVALIDARG;
    *moniker = nullptr;
    if (Running()) return server_->GetMoniker(assign, whichMoniker, moniker);
    if (site_ == nullptr) return E_UNEXPECTED;
    return site_->GetMoniker(assign, whichMoniker, moniker);
  }
  HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override {
    HRESULT result = Run();
    return FAILED(result) ? result : server_->InitFromData(data, creation, reserved);
  }
  HRESULT GetClipboardData(DWORD, IDataObject** data) override {
    if (data != nullptr) *data = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DoVerb(LONG verb, MSG* message, IOleClientSite* activeSite, LONG lindex, HWND parent,
                 const RECT* position) override {
    if (IsStatic()) return OLE_E_STATIC;
    AddRef();
    HRESULT result = Run();
    if (SUCCEEDED(result)) {
      // The verb may close the server, which empties server_, so a local pointer with its own
      // reference is used for the call.
      IOleObject* server = server_;
      server->AddRef();
      result = server->DoVerb(verb, message, activeSite, lindex, parent, position);
      server->Release();
    }
    Release();
    return result;
  }
  HRESULT EnumVerbs(IEnumOLEVERB** verbs) override {
    if (verbs == nullptr) return E_INVALIDARG;
    *verbs = nullptr;
    if (Running()) {
      HRESULT result = server_->EnumVerbs(verbs);
      // OLE_S_USEREG is the server's way to leave the answer to the registry; GetUserType and
      // GetMiscStatus treat it the same way.
      if (result != OLE_S_USEREG) return result;
    }
    return OleRegEnumVerbs(clsid_, verbs);
  }
  HRESULT Update() override {
    AddRef();
    HRESULT result = Run();
    // For a link, starting or reusing the server is all that happens before the refill; the source
    // is not asked to update itself.
    if (SUCCEEDED(result) && !link_) result = server_->Update();
    if (SUCCEEDED(result)) FillCacheFromServer();
    if (SUCCEEDED(result) && viewSink_ != nullptr) viewSink_->OnViewChange(viewAspects_, -1);
    Release();
    return result;
  }
  HRESULT IsUpToDate() override {
    if (IsStatic()) return S_OK;
    if (!Running()) return S_FALSE;
    return server_->IsUpToDate();
  }
  HRESULT GetUserClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_INVALIDARG;
    *clsid = clsid_;
    return S_OK;
  }
  HRESULT GetUserType(DWORD form, LPSTR* userType) override {
    if (userType == nullptr) return E_INVALIDARG;
    *userType = nullptr;
    if (Running()) {
      HRESULT result = server_->GetUserType(form, userType);
      if (result != OLE_S_USEREG) return result;
    }
    if (IsStatic()) {
      *userType = TaskString(IsEqualCLSID(clsid_, CLSID_StaticMetafile) ? "Picture (Metafile)" : "Picture (Device Independent Bitmap)");
      return S_OK;
    }
    return OleRegGetUserType(clsid_, form, userType);
  }
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override {
    if (size == nullptr) return E_INVALIDARG;
    if (Running()) return server_->SetExtent(aspect, size);
    return OLE_E_NOTRUNNING;
  }
  HRESULT GetExtent(DWORD aspect, SIZEL* size) override {
    if (size == nullptr) return E_INVALIDARG;
    *size = SIZEL{0, 0};
    // The cache is asked before the server, so a size can be given without starting anything. A
    // metafile picture gives its own extents; for others the stored extent counts unless it is
    // zero in both directions.
    for (CacheEntry& entry : cache_) {
      if (entry.format.dwAspect != aspect || entry.data.tymed == TYMED_NULL) continue;
      if (entry.data.tymed == TYMED_MFPICT) {
        if (auto* picture = static_cast<METAFILEPICT*>(GlobalLock(entry.data.hMetaFilePict))) {
          size->cx = picture->xExt;
          size->cy = picture->yExt;
          GlobalUnlock(entry.data.hMetaFilePict);
          return S_OK;
        }
      }
      if (entry.extent.cx != 0 || entry.extent.cy != 0) {
        *size = entry.extent;
        return S_OK;
      }
    }
    if (Running()) return server_->GetExtent(aspect, size);
    return OLE_E_BLANK;
  }
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override { return AdviseThrough(oleHolder_, sink, connection); }
  HRESULT Unadvise(DWORD connection) override { return UnadviseThrough(oleHolder_, connection); }
  HRESULT EnumAdvise(IEnumSTATDATA** advises) override { return EnumAdviseThrough(oleHolder_, advises); }
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override {
    if (status == nullptr) return E_INVALIDARG;
    *status = 0;
    if (IsStatic()) {
      *status = OLEMISC_STATIC;
      return S_OK;
    }
    if (Running()) {
      HRESULT result = server_->GetMiscStatus(aspect, status);
      if (result != OLE_S_USEREG) return result;
    }
    HRESULT result = OleRegGetMiscStatus(clsid_, aspect, status);
    // Added to whatever the registry says, and even when the lookup fails, since being a link is a
    // trait of the handler and not of the class.
    if (link_) *status |= OLEMISC_ISLINKOBJECT;
    return result;
  }
  HRESULT SetColorScheme(LOGPALETTE* palette) override {
    return Running() ? server_->SetColorScheme(palette) : OLE_E_NOTRUNNING;
  }

  // ---- IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    // A cached picture answers without starting the server, and the caller gets a copy it owns.
    if (CacheEntry* entry = CachedFor(*format)) return CopyMedium(entry->format, entry->data, *medium);
    if (IsStatic()) return DV_E_FORMATETC;
    AddRef();
    HRESULT result = Run();
    if (SUCCEEDED(result)) result = serverData_ != nullptr ? serverData_->GetData(format, medium) : E_NOINTERFACE;
    Release();
    return result;
  }
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    if (Running() && serverData_ != nullptr) return serverData_->GetDataHere(format, medium);
    return E_NOTIMPL;
  }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return DV_E_FORMATETC;
    // Unlike GetData this does not start the server: a stopped object reports just what its cache
    // holds, though GetData might deliver more.
    if (CachedFor(*format) != nullptr) return S_OK;
    if (Running() && serverData_ != nullptr) return serverData_->QueryGetData(format);
    return DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) override {
    if (format == nullptr || canonical == nullptr) return E_INVALIDARG;
    *canonical = *format;
    canonical->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
    // IOleCache::SetData and IDataObject::SetData: the cache takes the data.
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    // Data is accepted for a format that already has an entry, from Cache or from loading; there
    // is nowhere to put other data.
    CacheEntry* entry = EntryFor(*format);
    if (entry == nullptr) return OLE_E_BLANK;
    STGMEDIUM copy{};
    if (release) {
      copy = *medium;
      copy.pUnkForRelease = nullptr;
      // Cache entries must own their data outright. A medium with a release owner is therefore
      // copied, then released whether the copy worked or not, because the caller has given it
      // away.
      if (medium->pUnkForRelease != nullptr) {
        HRESULT result = CopyMedium(*format, *medium, copy);
        ReleaseStgMedium(medium);
        if (FAILED(result)) return result;
      }
    } else {
      HRESULT result = CopyMedium(*format, *medium, copy);
      if (FAILED(result)) return result;
    }
    // The old picture is released after the new one is ready, so a failed copy leaves the entry as
    // it was.
    ReleaseStgMedium(&entry->data);
    entry->data = copy;
    dirty_ = true;
    return S_OK;
  }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (formats == nullptr) return E_INVALIDARG;
    *formats = nullptr;
    if (Running() && serverData_ != nullptr) {
      HRESULT result = serverData_->EnumFormatEtc(direction, formats);
      if (result != OLE_S_USEREG) return result;
    }
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // Without a running server the list is what GetData can serve from the cache: filled entries,
    // with the medium they really have and not the ones asked for.
    std::vector<FORMATETC> list;
    for (CacheEntry& entry : cache_)
      if (entry.data.tymed != TYMED_NULL) list.push_back({entry.format.cfFormat, nullptr, entry.format.dwAspect, -1, entry.data.tymed});
    *formats = NewFormatEnumerator(list);
    return S_OK;
  }
  HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override {
    return DataAdviseThrough(dataHolder_, static_cast<IDataObject*>(this), format, advf, sink, connection);
  }
  HRESULT DUnadvise(DWORD connection) override { return DataUnadviseThrough(dataHolder_, connection); }
  HRESULT EnumDAdvise(IEnumSTATDATA** advises) override { return EnumDataAdviseThrough(dataHolder_, advises); }

  // ---- IViewObject
  HRESULT Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc, const RECTL* bounds, const RECTL*,
               ContinueDrawProc, DWORD) override {
    if (bounds == nullptr || drawDc == 0) return E_INVALIDARG;
    for (CacheEntry& entry : cache_) {
      // The first entry of the aspect with drawable data wins; empty entries and global blocks
      // other than a DIB are passed over.
      if (entry.format.dwAspect != aspect) continue;
      if (entry.data.tymed == TYMED_MFPICT) return DrawPicture(drawDc, entry.data.hMetaFilePict, *bounds);
      if (entry.data.tymed == TYMED_GDI) return DrawBitmap(drawDc, entry.data.hBitmap, *bounds);
      if (entry.data.tymed == TYMED_HGLOBAL && entry.format.cfFormat == CF_DIB)
        return DrawDib(drawDc, entry.data.hGlobal, *bounds);
    }
    // The server draws when the cache has nothing for the aspect. serverView_ may be used just
    // while the server runs.
    if (Running() && serverView_ != nullptr)
      return serverView_->Draw(aspect, -1, nullptr, nullptr, 0, drawDc, bounds, nullptr, nullptr, 0);
    return OLE_E_BLANK;
  }
  HRESULT GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colorSet) override {
    if (colorSet != nullptr) *colorSet = nullptr;
    return S_FALSE;
  }
  HRESULT Freeze(DWORD, LONG, void*, DWORD* freeze) override {
    if (freeze != nullptr) *freeze = 0;
    return E_NOTIMPL;
  }
  HRESULT Unfreeze(DWORD) override { return E_NOTIMPL; }
  HRESULT SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink) override {
    // There is one view sink, and a new one replaces it; null ends the connection. AddRef comes
    // before the release in case it is the same sink.
    if (sink != nullptr) sink->AddRef();
    SafeRelease(viewSink_);
    viewSink_ = sink;
    viewAspects_ = aspects;
    viewAdvf_ = advf;
    return S_OK;
  }
  HRESULT GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) override {
    if (aspects != nullptr) *aspects = viewAspects_;
    if (advf != nullptr) *advf = viewAdvf_;
    if (sink != nullptr) {
      *sink = viewSink_;
      if (viewSink_ != nullptr) viewSink_->AddRef();
    }
    return S_OK;
  }

  // ---- IPersistStorage
  HRESULT GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_INVALIDARG;
    *clsid = clsid_;
    return S_OK;
  }
  HRESULT IsDirty() override {
    // S_OK means changed. The handler's own flag covers the cache and link data; otherwise the
    // running server of an embedding is asked about its part.
    if (dirty_) return S_OK;
    if (Running() && !link_) {
      IPersistStorage* persist = nullptr;
      if (SUCCEEDED(server_->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)))) {
        HRESULT result = persist->IsDirty();
        persist->Release();
        return result;
      }
    }
    return S_FALSE;
  }
  HRESULT InitNew(IStorage* storage) override {
    if (storage == nullptr) return E_INVALIDARG;
    if (storage_ != nullptr) return CO_E_ALREADYINITIALIZED;
    storage->AddRef();
    storage_ = storage;
    dirty_ = true;
    return S_OK;
  }
  HRESULT Load(IStorage* storage) override {
    if (storage == nullptr) return E_INVALIDARG;
    if (storage_ != nullptr) return CO_E_ALREADYINITIALIZED;
    // The storage is kept once its streams have been read without error, so a failed Load leaves
    // storage_ empty.
    HRESULT result = LoadOwnStreams(storage);
    if (FAILED(result)) return result;
    storage->AddRef();
    storage_ = storage;
    // Makes StartServer call the server's Load instead of InitNew.
    loaded_ = true;
    dirty_ = false;
    return S_OK;
  }
  HRESULT Save(IStorage* storage, BOOL sameAsLoad) override {
    if (storage == nullptr) return E_INVALIDARG;
    HRESULT result = S_OK;
    // A running server writes its own streams into the storage, and the cache is refreshed from
    // it. With no server, a save to another storage copies the old one, which holds that data. For
    // links neither applies.
    IPersistStorage* persist = ServerPersist();
    if (persist != nullptr) {
      result = persist->Save(storage, sameAsLoad);
      persist->Release();
      if (FAILED(result)) return result;
      FillCacheFromServer();
    } else if (!sameAsLoad && storage_ != nullptr && storage != storage_ && !link_) {
      // The server's own streams travel unchanged.
      result = storage_->CopyTo(0, nullptr, nullptr, storage);
      if (FAILED(result)) return result;
    }
    // Written last, so the handler's streams replace those that the copy brought along.
    return SaveOwnStreams(storage);
  }
  HRESULT SaveCompleted(IStorage* newStorage) override {
    // Null means that the current storage remains. SafeRelease comes after AddRef for the case
    // that both are the same.
    if (newStorage != nullptr) {
      newStorage->AddRef();
      SafeRelease(storage_);
      storage_ = newStorage;
    }
    IPersistStorage* persist = ServerPersist();
    if (persist != nullptr) {
      persist->SaveCompleted(newStorage);
      persist->Release();
    }
    dirty_ = false;
    return S_OK;
  }
  HRESULT HandsOffStorage() override {
    // The server lets go of the storage before the handler does. SaveCompleted with a storage
    // gives the handler one again.
    IPersistStorage* persist = ServerPersist();
    if (persist != nullptr) {
      persist->HandsOffStorage();
      persist->Release();
    }
    SafeRelease(storage_);
    return S_OK;
  }

  // ---- IOleCache
  HRESULT Cache(FORMATETC* format, DWORD advf, DWORD* connection) override {
    if (connection != nullptr) *connection = 0;
    if (format == nullptr) return E_INVALIDARG;
    // A matching format is not cached twice: the caller gets the number of the existing entry with
    // CACHE_S_SAMECACHE, and the flags passed now are ignored.
    if (CacheEntry* entry = EntryFor(*format)) {
      if (connection != nullptr) *connection = entry->connection;
      return CACHE_S_SAMECACHE;
    }
    CacheEntry entry;
    entry.format = *format;
    entry.format.ptd = nullptr;
    // 0 is stored as -1, which SameFormat lets match any index, so a later request finds the entry
    // under either value.
    if (entry.format.lindex == 0) entry.format.lindex = -1;
    entry.advf = advf;
    entry.connection = nextConnection_++;
    cache_.push_back(entry);
    if (connection != nullptr) *connection = entry.connection;
    // Fills the new entry at once and refreshes the others with it. In a stopped object it stays
    // empty until StartServer, SetData or InitCache fills it.
    if (Running()) FillCacheFromServer();
    return S_OK;
  }
  HRESULT Uncache(DWORD connection) override {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->connection == connection) {
        // CacheEntry has no destructor that frees its medium, so it must be released before the
        // entry is erased.
        ReleaseStgMedium(&it->data);
        cache_.erase(it);
        dirty_ = true;
        return S_OK;
      }
    }
    return OLE_E_NOCONNECTION;
  }
  HRESULT EnumCache(IEnumSTATDATA** entries) override {
    if (entries == nullptr) return E_INVALIDARG;
    std::vector<STATDATA> list;
    for (CacheEntry& entry : cache_) list.push_back({entry.format, entry.advf, nullptr, entry.connection});
    *entries = NewStatEnumerator(list);
    return S_OK;
  }
  HRESULT InitCache(IDataObject* data) override {
    if (data == nullptr) return E_INVALIDARG;
    return FillCacheFrom(data) ? S_OK : CACHE_E_NOCACHE_UPDATED;
  }

  // ---- IOleLink
  HRESULT SetUpdateOptions(DWORD options) override {
    if (options != OLEUPDATE_ALWAYS && options != OLEUPDATE_ONCALL) return E_INVALIDARG;
    updateOptions_ = options;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetUpdateOptions(DWORD* options) override {
    if (options == nullptr) return E_INVALIDARG;
    *options = updateOptions_;
    return S_OK;
  }
  HRESULT SetSourceMoniker(IMoniker* moniker, REFCLSID clsid) override {
    // The running server belongs to the old source, so it is let go before the moniker changes;
    // the next Run binds the new one.
    StopServer();
    if (moniker != nullptr) moniker->AddRef();
    SafeRelease(moniker_);
    moniker_ = moniker;
    // With CLSID_NULL the old class stays, as when a link is changed by display name.
    if (!IsEqualCLSID(clsid, CLSID_NULL)) clsid_ = clsid;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetSourceMoniker(IMoniker** moniker) override {
    if (moniker == nullptr) return E_INVALIDARG;
    *moniker = moniker_;
    if (moniker_ == nullptr) return MK_E_UNAVAILABLE;
    moniker_->AddRef();
    return S_OK;
  }
  HRESULT SetSourceDisplayName(LPCSTR name) override {
    if (name == nullptr) return E_INVALIDARG;
    IMoniker* moniker = nullptr;
    ULONG eaten = 0;
    HRESULT result = MkParseDisplayName(nullptr, name, &eaten, &moniker);
    if (FAILED(result)) return result;
    result = SetSourceMoniker(moniker, CLSID_NULL);
    moniker->Release();
    return result;
  }
  HRESULT GetSourceDisplayName(LPSTR* name) override {
    if (name == nullptr) return E_INVALIDARG;
    *name = nullptr;
    if (moniker_ == nullptr) return MK_E_UNAVAILABLE;
    return moniker_->GetDisplayName(nullptr, nullptr, name);
  }
  HRESULT BindToSource(DWORD, IBindCtx*) override { return Run(); }
  HRESULT BindIfRunning() override {
    if (Running()) return S_OK;
    IRunningObjectTable* table = nullptr;
    GetRunningObjectTable(0, &table);
    // Binds when the source is already in the running object table; otherwise the answer is
    // S_FALSE and nothing is started.
    return moniker_ != nullptr && table->IsRunning(moniker_) == S_OK ? Run() : S_FALSE;
  }
  HRESULT GetBoundSource(IUnknown** source) override {
    if (source == nullptr) return E_INVALIDARG;
    *source = server_;
    if (server_ == nullptr) return E_FAIL;
    server_->AddRef();
    return S_OK;
  }
  HRESULT UnbindSource() override {
    StopServer();
    return S_OK;
  }
  HRESULT Update(IBindCtx*) override { return Update(); }

  // Creation helpers.
  HRESULT SetupRender(DWORD renderOption, const FORMATETC* format) {
    // Used when the caller names no format: a metafile picture of the asked aspect, or of the
    // content when none is given.
    FORMATETC picture{CF_METAFILEPICT, nullptr, format != nullptr && format->dwAspect != 0 ? format->dwAspect : DVASPECT_CONTENT,
                      -1, TYMED_MFPICT};
    switch (renderOption) {
      case OLERENDER_NONE:
      case OLERENDER_ASIS:
        return S_OK;
      case OLERENDER_DRAW:
        if (format != nullptr && format->cfFormat != 0) picture = *format;
        return SUCCEEDED(Cache(&picture, ADVF_PRIMEFIRST, nullptr)) ? S_OK : E_FAIL;
      case OLERENDER_FORMAT: {
        if (format == nullptr) return E_INVALIDARG;
        FORMATETC asked = *format;
        return SUCCEEDED(Cache(&asked, ADVF_PRIMEFIRST, nullptr)) ? S_OK : E_FAIL;
      }
      default:
        return E_INVALIDARG;
    }
  }
  void SetFileToLoad(const std::string& file) { fileToLoad_ = file; }
  IStorage* Storage() const { return storage_; }

  bool FillCacheFrom(IDataObject* data) {
    bool any = false;
    // Goes by index, not by reference or iterator, because GetData may call back into Cache or
    // Uncache and make the vector move its entries.
    for (std::size_t i = 0; i < cache_.size(); ++i) {
      FORMATETC format = cache_[i].format;
      // An icon is not replaced by the picture of a foreign data object; the running server may
      // supply it.
      if (format.dwAspect == DVASPECT_ICON && data != serverData_) continue;
      // An entry with no medium type accepts a metafile picture, a global block or a bitmap.
      if (format.tymed == TYMED_NULL) format.tymed = TYMED_MFPICT | TYMED_HGLOBAL | TYMED_GDI;
      STGMEDIUM medium{};
      // A failed request leaves the entry's old picture in place.
      if (data->GetData(&format, &medium) != S_OK) continue;
      // The data object may have called back into the cache: find the entry again.
      if (i >= cache_.size()) {
        ReleaseStgMedium(&medium);
        break;
      }
      STGMEDIUM owned{};
      // As in SetData, a medium that another owner must release is copied; one without such an
      // owner is taken over as it is.
      HRESULT result = medium.pUnkForRelease != nullptr ? CopyMedium(format, medium, owned) : S_OK;
      if (medium.pUnkForRelease != nullptr) {
        ReleaseStgMedium(&medium);
        if (FAILED(result)) continue;
      } else {
        owned = medium;
      }
      ReleaseStgMedium(&cache_[i].data);
      cache_[i].data = owned;
      any = true;
    }
    if (any) dirty_ = true;
    return any;
  }

 private:
  ~DefaultHandler() {
    // The server goes first, since stopping it cuts the sink's pointer to this handler and takes
    // back the site.
    StopServer();
    for (CacheEntry& entry : cache_) ReleaseStgMedium(&entry.data);
    SafeRelease(site_);
    SafeRelease(storage_);
    SafeRelease(oleHolder_);
    SafeRelease(dataHolder_);
    SafeRelease(viewSink_);
    SafeRelease(moniker_);
    SafeRelease(containerMoniker_);
    --liveObjects;
  }

  HRESULT StartServer() {
    IOleObject* server = nullptr;
    HRESULT result = S_OK;
    if (link_) {
      result = BindMoniker(moniker_, 0, IID_IOleObject, reinterpret_cast<void**>(&server));
      if (FAILED(result)) return result == MK_E_INVALIDEXTENSION || result == REGDB_E_CLASSNOTREG ? result : OLE_E_CANT_BINDTOSOURCE;
    } else {
      result = CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&server));
      if (FAILED(result)) return result;
      IPersistStorage* persist = nullptr;
      result = server->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist));
      if (SUCCEEDED(result)) {
        // An embedding's server must take the object's storage before it is used; if it lacks
        // IPersistStorage, the failed query ends the start.
        if (storage_ == nullptr) result = E_UNEXPECTED;
        else if (loaded_) result = persist->Load(storage_);
        else result = persist->InitNew(storage_);
        persist->Release();
      }
      // For an object made from a file, the file is read after InitNew, so its content replaces
      // the empty state. On success the name is dropped and loaded_ set, so a later start reads
      // the storage instead.
      if (SUCCEEDED(result) && !fileToLoad_.empty()) {
        IPersistFile* file = nullptr;
        result = server->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(result)) {
          result = file->Load(fileToLoad_.c_str(), STGM_READ | STGM_SHARE_DENY_NONE);
          file->Release();
        }
        if (SUCCEEDED(result)) {
          fileToLoad_.clear();
          loaded_ = true;
        }
      }
      if (FAILED(result)) {
        server->Release();
        return result;
      }
    }
    // From here on the handler counts as running, and calls made back during the setup below are
    // already passed on to the server.
    server_ = server;
    sink_ = new ServerSink(this);
    server_->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&serverData_));
    if (serverData_ != nullptr) {
      for (CacheEntry& entry : cache_) {
        DWORD connection = 0;
        FORMATETC format = entry.format;
        // ADVF_NODATA, because the sink ignores data sent along and FillCacheFromServer asks for
        // it instead. Formats the server does not accept get no connection.
        if (SUCCEEDED(serverData_->DAdvise(&format, ADVF_NODATA, sink_, &connection))) dataConnections_.push_back(connection);
      }
    }
    IViewObject* view = nullptr;
    if (SUCCEEDED(server_->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)))) {
      serverView_ = view;  // kept without its reference: it lives as long as the server
      view->SetAdvise(DVASPECT_CONTENT | DVASPECT_ICON, 0, sink_);
      view->Release();
    }
    server_->Advise(sink_, &serverAdvise_);
    if (site_ != nullptr) server_->SetClientSite(site_);
    if (!hostApp_.empty() || !hostObject_.empty()) server_->SetHostNames(hostApp_.c_str(), hostObject_.c_str());
    if (containerMoniker_ != nullptr) server_->SetMoniker(OLEWHICHMK_CONTAINER, containerMoniker_);
    // The first picture is fetched at once, without waiting for a notification.
    FillCacheFromServer();
    return S_OK;
  }

  void FillCacheFromServer() {
    if (serverData_ != nullptr) FillCacheFrom(serverData_);
  }

  IPersistStorage* ServerPersist() {
    // Null for a link and for a server without IPersistStorage. A pointer returned here carries a
    // reference that the caller must release.
    if (!Running() || link_) return nullptr;
    IPersistStorage* persist = nullptr;
    if (FAILED(server_->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)))) return nullptr;
    return persist;
  }

  CacheEntry* EntryFor(const FORMATETC& format) {
    for (CacheEntry& entry : cache_)
      if (SameFormat(entry.format, format)) return &entry;
    return nullptr;
  }
  // Stricter than EntryFor: the entry must hold data, in a medium the caller accepts. tymed is a
  // bit set, so a request for TYMED_MFPICT | TYMED_GDI is met by either.
  CacheEntry* CachedFor(const FORMATETC& format) {
    for (CacheEntry& entry : cache_)
      if (SameFormat(entry.format, format) && entry.data.tymed != TYMED_NULL && (format.tymed & entry.data.tymed) != 0)
        return &entry;
    return nullptr;
  }

  HRESULT LoadOwnStreams(IStorage* storage) {
    std::vector<BYTE> bytes;
    // A missing stream is no error and leaves the defaults; one that is too short or has another
    // version fails the load.
    if (SUCCEEDED(ReadWholeStream(storage, kOleStream, bytes))) {
      ByteReader reader{bytes};
      DWORD version = reader.Dword();
      DWORD flags = reader.Dword();
      DWORD options = reader.Dword();
      if (!reader.ok || version != kOleStreamVersion) return STG_E_INVALIDHEADER;
      if (options == OLEUPDATE_ALWAYS || options == OLEUPDATE_ONCALL) updateOptions_ = options;
      if ((flags & kLinkFlag) != 0) {
        // The handler may have been made as an embedding, as OleLoad does; the stored flag turns
        // it into a link.
        link_ = true;
        std::string name = reader.Text(1024);
        if (!reader.ok) return STG_E_INVALIDHEADER;
        if (!name.empty()) {
          IMoniker* moniker = nullptr;
          ULONG eaten = 0;
          // A name that does not parse leaves the link without a source. It still loads and shows
          // its cached picture, but Run reports that it cannot bind.
          if (SUCCEEDED(MkParseDisplayName(nullptr, name.c_str(), &eaten, &moniker))) moniker_ = moniker;
        }
      }
    }
    for (int index = 0; index < kPresentationLimit; ++index) {
      // Streams are numbered without gaps, so the first missing one ends the list. One that does
      // not decode is skipped, and the later ones are still read.
      if (FAILED(ReadWholeStream(storage, PresentationName(index).c_str(), bytes))) break;
      CacheEntry entry;
      if (!DecodeEntry(bytes, entry)) continue;
      entry.connection = nextConnection_++;
      cache_.push_back(entry);
    }
    return S_OK;
  }

  HRESULT SaveOwnStreams(IStorage* storage) {
    std::vector<BYTE> bytes;
    // Version, flags and options take 12 bytes; a link adds the name's length and its bytes,
    // without a terminator. LoadOwnStreams reads the same order.
    PutDword(bytes, kOleStreamVersion);
    PutDword(bytes, link_ ? kLinkFlag : 0);
    PutDword(bytes, updateOptions_);
    if (link_) {
      std::string name;
      char* display = nullptr;
      if (moniker_ != nullptr && SUCCEEDED(moniker_->GetDisplayName(nullptr, nullptr, &display)) && display != nullptr)
        name = display;
      CoTaskMemFree(display);
      PutDword(bytes, static_cast<DWORD>(name.size()));
      bytes.insert(bytes.end(), name.begin(), name.end());
    }
    HRESULT result = WriteWholeStream(storage, kOleStream, bytes);
    if (FAILED(result)) return result;
    int index = 0;
    for (const CacheEntry& entry : cache_) {
      if (index >= kPresentationLimit) break;
      // An entry that cannot be stored uses up no index, which keeps the numbers free of gaps: of
      // three entries whose second fails here, the streams are 000 and 001.
      if (!EncodeEntry(entry, bytes)) continue;
      result = WriteWholeStream(storage, PresentationName(index++).c_str(), bytes);
      if (FAILED(result)) return result;
    }
    // Streams of entries that went.
    for (; index < kPresentationLimit; ++index)
      if (storage->DestroyElement(PresentationName(index).c_str()) != S_OK) break;
    return S_OK;
  }

  ULONG refs_ = 1;
  CLSID clsid_;
  bool link_;
  bool loaded_ = false;
  bool dirty_ = false;
  std::string fileToLoad_;
  // Held with a reference until HandsOffStorage or the handler's end. While it is null, InitNew or
  // Load may be called.
  IStorage* storage_ = nullptr;
  IOleClientSite* site_ = nullptr;
  IOleAdviseHolder* oleHolder_ = nullptr;
  IDataAdviseHolder* dataHolder_ = nullptr;
  IAdviseSink* viewSink_ = nullptr;
  DWORD viewAspects_ = 0;
  DWORD viewAdvf_ = 0;
  std::vector<CacheEntry> cache_;
  DWORD nextConnection_ = 1;
  std::string hostApp_;
  std::string hostObject_;
  IMoniker* containerMoniker_ = nullptr;
  // A link's source.
  IMoniker* moniker_ = nullptr;
  DWORD updateOptions_ = OLEUPDATE_ALWAYS;
  // The running server.
  IOleObject* server_ = nullptr;
  IDataObject* serverData_ = nullptr;
  IViewObject* serverView_ = nullptr;
  ServerSink* sink_ = nullptr;
  DWORD serverAdvise_ = 0;
  std::vector<DWORD> dataConnections_;
};

namespace {

// The medium sent is not used: ServerDataChanged fetches what the cache needs itself.
void ServerSink::OnDataChange(FORMATETC*, STGMEDIUM*) {
  if (owner_ != nullptr) owner_->ServerDataChanged();
}
void ServerSink::OnViewChange(DWORD aspect, LONG lindex) {
  if (owner_ != nullptr) owner_->ServerViewChanged(aspect, lindex);
}
void ServerSink::OnRename(IMoniker* moniker) {
  if (owner_ != nullptr) owner_->ServerRenamed(moniker);
}
void ServerSink::OnSave() {
  if (owner_ != nullptr) owner_->ServerSaved();
}
void ServerSink::OnClose() {
  if (owner_ != nullptr) owner_->ServerClosed();
}

}  // namespace

DefaultHandler* HandlerOf(IUnknown* object) {
  if (object == nullptr) return nullptr;
  IOleObject* ole = nullptr;
  if (FAILED(object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)))) return nullptr;
  // dynamic_cast tells this handler from foreign objects that also offer IOleObject; those give
  // null. The pointer returned holds no reference, so it is good as long as the caller's object.
  auto* handler = dynamic_cast<DefaultHandler*>(ole);
  ole->Release();
  return handler;
}

namespace {

UINT RegisteredFormat(const char* name) { return RegisterClipboardFormat(name); }

// Gives the asked interface of a new handler (whose reference is taken) or its failure.
HRESULT Hand(DefaultHandler* handler, HRESULT result, REFIID riid, void** object) {
  if (SUCCEEDED(result)) result = static_cast<IOleObject*>(handler)->QueryInterface(riid, object);
  // Drops the creation reference. After a successful query the caller's reference remains;
  // otherwise this lets the handler go, and with it the storage and site.
  static_cast<IOleObject*>(handler)->Release();
  if (FAILED(result)) *object = nullptr;
  return result;
}

bool CheckCreateArguments(IStorage* storage, void** object) {
  // The out pointer is cleared before the storage is looked at, so a failure behind this check
  // leaves null for the caller.
  if (object == nullptr) return false;
  *object = nullptr;
  return storage != nullptr;
}

// The server's storage after a creation that ran it: saved, then the server let go when asked.
HRESULT SaveAfterCreation(DefaultHandler* handler, IStorage* storage) {
  // TRUE says that the storage is the one the handler already uses, so nothing is copied.
  // SaveCompleted with null then keeps that storage and clears the changed flag.
  HRESULT result = OleSave(static_cast<IPersistStorage*>(handler), storage, TRUE);
  if (SUCCEEDED(result)) static_cast<IPersistStorage*>(handler)->SaveCompleted(nullptr);
  return result;
}

HRESULT CreateStaticFrom(IDataObject* data, REFIID riid, DWORD renderOption, FORMATETC* format, IOleClientSite* site,
                         IStorage* storage, void** object) {
  // In order of preference when the caller gives no format of its own; the first one the data
  // object offers is taken.
  FORMATETC choices[] = {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT},
                         {CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                         {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI}};
  FORMATETC* chosen = nullptr;
  if (format != nullptr && renderOption == OLERENDER_FORMAT) {
    chosen = format;
  } else {
    for (FORMATETC& choice : choices) {
      if (data->QueryGetData(&choice) == S_OK) {
        chosen = &choice;
        break;
      }
    }
  }
  if (chosen == nullptr) return DV_E_FORMATETC;
  STGMEDIUM medium{};
  HRESULT result = data->GetData(chosen, &medium);
  if (FAILED(result)) return result;
  // The class records whether the picture is a metafile or a bitmap. Both are static classes, so
  // Run refuses them and the cached picture is the whole object.
  auto* handler = new DefaultHandler(chosen->cfFormat == CF_METAFILEPICT ? CLSID_StaticMetafile : CLSID_StaticDib, false);
  if (site != nullptr) handler->SetClientSite(site);
  result = handler->InitNew(storage);
  if (SUCCEEDED(result)) result = handler->Cache(chosen, ADVFCACHE_FORCEBUILTIN, nullptr);
  // Cache must come first, as SetData needs an entry to fill. With TRUE the medium passes to the
  // cache instead of staying with the caller.
  if (SUCCEEDED(result)) result = static_cast<IOleCache*>(handler)->SetData(chosen, &medium, TRUE);
  else ReleaseStgMedium(&medium);
  if (SUCCEEDED(result)) result = SaveAfterCreation(handler, storage);
  return Hand(handler, result, riid, object);
}

}  // namespace
}  // namespace qmxole

using namespace qmxole;

void SetOleServerGate(OleServerGateProc gate, void* context) {
  serverGate = gate;
  serverGateContext = context;
}

BOOL OleNeedsServerApproval(IUnknown* object) {
  DefaultHandler* handler = HandlerOf(object);
  // Foreign objects and static pictures need no approval. The answer turns to FALSE once Run has
  // gone past the gate.
  return handler != nullptr && handler->askBeforeRun && !handler->IsStatic() ? TRUE : FALSE;
}

HRESULT OleCreateDefaultHandler(REFCLSID clsid, IUnknown* outer, REFIID riid, void** object) {
  if (object == nullptr) return E_INVALIDARG;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return Hand(new DefaultHandler(clsid, false), S_OK, riid, object);
}

HRESULT OleCreate(REFCLSID clsid, REFIID riid, DWORD renderOption, FORMATETC* format, IOleClientSite* site,
                  IStorage* storage, void** object) {
  if (!CheckCreateArguments(storage, object)) return E_INVALIDARG;
  auto* handler = new DefaultHandler(clsid, false);
  HRESULT result = handler->InitNew(storage);
  if (SUCCEEDED(result) && site != nullptr) handler->SetClientSite(site);
  // Storage and cache entries come before Run: StartServer needs the storage for the server's
  // InitNew, and it advises on and fills the entries that exist by then.
  if (SUCCEEDED(result)) result = handler->SetupRender(renderOption, format);
  if (SUCCEEDED(result)) result = handler->Run();
  // Marks the storage with the class. The server stays running, and the object's contents are left
  // for a later Save.
  if (SUCCEEDED(result)) WriteClassStg(storage, clsid);
  return Hand(handler, result, riid, object);
}

HRESULT OleCreateFromFile(REFCLSID clsid, LPCSTR fileName, REFIID riid, DWORD renderOption, FORMATETC* format,
                          IOleClientSite* site, IStorage* storage, void** object) {
  if (!CheckCreateArguments(storage, object) || fileName == nullptr) return E_INVALIDARG;
  CLSID fileClass = clsid;
  if (IsEqualCLSID(fileClass, CLSID_NULL)) {
    HRESULT result = GetClassFile(fileName, &fileClass);
    if (FAILED(result)) return result;
  }
  auto* handler = new DefaultHandler(fileClass, false);
  handler->SetFileToLoad(fileName);
  HRESULT result = handler->InitNew(storage);
  if (SUCCEEDED(result) && site != nullptr) handler->SetClientSite(site);
  if (SUCCEEDED(result)) result = handler->SetupRender(renderOption, format);
  if (SUCCEEDED(result)) result = handler->Run();
  // Saved while the server still runs, since the storage does not hold the file's content before.
  // Then the server is closed without a second save.
  if (SUCCEEDED(result)) result = SaveAfterCreation(handler, storage);
  if (SUCCEEDED(result)) handler->Close(OLECLOSE_NOSAVE);
  return Hand(handler, result, riid, object);
}

HRESULT OleCreateFromData(IDataObject* data, REFIID riid, DWORD renderOption, FORMATETC* format, IOleClientSite* site,
                          IStorage* storage, void** object) {
  if (!CheckCreateArguments(storage, object) || data == nullptr) return E_INVALIDARG;
  // Embedding formats come before pictures. The first that delivers a storage decides the result,
  // including a failure after that point.
  for (const char* name : {"Embedded Object", "Embed Source"}) {
    FORMATETC embedded{static_cast<CLIPFORMAT>(RegisteredFormat(name)), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    STGMEDIUM medium{};
    if (data->GetData(&embedded, &medium) != S_OK) continue;
    if (medium.tymed != TYMED_ISTORAGE || medium.pstg == nullptr) {
      ReleaseStgMedium(&medium);
      continue;
    }
    HRESULT result = medium.pstg->CopyTo(0, nullptr, nullptr, storage);
    ReleaseStgMedium(&medium);
    if (FAILED(result)) return result;
    // The class and the streams are read from the copy, so Load works on the container's storage
    // and not the source's.
    CLSID clsid = StorageClass(storage);
    auto* handler = new DefaultHandler(clsid, false);
    result = handler->Load(storage);
    if (SUCCEEDED(result) && site != nullptr) handler->SetClientSite(site);
    if (SUCCEEDED(result)) result = handler->SetupRender(renderOption, format);
    // The picture comes with the data: the server is not run for it.
    if (SUCCEEDED(result)) handler->FillCacheFrom(data);
    // No server has run up to here. The content came from elsewhere, so the first Run has to pass
    // the gate.
    handler->askBeforeRun = true;
    if (SUCCEEDED(result)) result = SaveAfterCreation(handler, storage);
    return Hand(handler, result, riid, object);
  }
  return CreateStaticFrom(data, riid, renderOption, format, site, storage, object);
}

namespace {

// The "Link Source" stream: the class id (16 bytes), then the display name with its length.
HRESULT ReadLinkSource(IDataObject* data, CLSID& clsid, std::string& name) {
  FORMATETC format{static_cast<CLIPFORMAT>(RegisteredFormat("Link Source")), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  STGMEDIUM medium{};
  HRESULT result = data->GetData(&format, &medium);
  if (FAILED(result)) return result;
  if (medium.tymed != TYMED_ISTREAM || medium.pstm == nullptr) {
    ReleaseStgMedium(&medium);
    return DV_E_FORMATETC;
  }
  // The source may have left its stream at the end after writing it.
  medium.pstm->Seek({0}, STREAM_SEEK_SET, nullptr);
  result = ReadClassStm(medium.pstm, &clsid);
  DWORD length = 0;
  ULONG read = 0;
  if (SUCCEEDED(result)) result = medium.pstm->Read(&length, sizeof length, &read);
  // The length comes from outside: it must be complete, not zero and at most 1024 before it sizes
  // the string. LoadOwnStreams holds link names to the same 1024.
  if (SUCCEEDED(result) && (read != sizeof length || length == 0 || length > 1024)) result = DV_E_FORMATETC;
  if (SUCCEEDED(result)) {
    name.resize(length);
    result = medium.pstm->Read(name.data(), length, &read);
    if (SUCCEEDED(result) && read != length) result = DV_E_FORMATETC;
  }
  ReleaseStgMedium(&medium);
  return result;
}

HRESULT CreateLink(IMoniker* moniker, REFCLSID clsid, IDataObject* pictureSource, bool fromOutside, REFIID riid,
                   DWORD renderOption, FORMATETC* format, IOleClientSite* site, IStorage* storage, void** object) {
  auto* handler = new DefaultHandler(clsid, true);
  HRESULT result = handler->InitNew(storage);
  if (SUCCEEDED(result)) result = handler->SetSourceMoniker(moniker, clsid);
  if (SUCCEEDED(result) && site != nullptr) handler->SetClientSite(site);
  if (SUCCEEDED(result)) result = handler->SetupRender(renderOption, format);
  if (SUCCEEDED(result)) {
    // A picture offered with the data is enough. Failing that, a link made by the program itself
    // runs its source once to get one and closes it; a link from outside stays without a picture
    // rather than start a server.
    if (pictureSource != nullptr && handler->FillCacheFrom(pictureSource)) {
      // the picture came with the data
    } else if (!fromOutside) {
      result = handler->Run();
      if (SUCCEEDED(result)) handler->Close(OLECLOSE_NOSAVE);
    }
  }
  handler->askBeforeRun = fromOutside;
  if (SUCCEEDED(result)) result = SaveAfterCreation(handler, storage);
  return Hand(handler, result, riid, object);
}

}  // namespace

HRESULT OleCreateLinkFromData(IDataObject* data, REFIID riid, DWORD renderOption, FORMATETC* format,
                              IOleClientSite* site, IStorage* storage, void** object) {
  if (!CheckCreateArguments(storage, object) || data == nullptr) return E_INVALIDARG;
  CLSID clsid{};
  std::string name;
  HRESULT result = ReadLinkSource(data, clsid, name);
  if (FAILED(result)) return result;
  IMoniker* moniker = nullptr;
  ULONG eaten = 0;
  result = MkParseDisplayName(nullptr, name.c_str(), &eaten, &moniker);
  if (FAILED(result)) return result;
  // The true passed on marks the link as coming from outside, so creating it starts no server.
  result = CreateLink(moniker, clsid, data, true, riid, renderOption, format, site, storage, object);
  moniker->Release();
  return result;
}

HRESULT OleCreateLink(IMoniker* moniker, REFIID riid, DWORD renderOption, FORMATETC* format, IOleClientSite* site,
                      IStorage* storage, void** object) {
  if (!CheckCreateArguments(storage, object) || moniker == nullptr) return E_INVALIDARG;
  // A class is looked for but not required: when the name or file gives none, the link is made
  // with CLSID_NULL and still binds by its moniker.
  CLSID clsid = CLSID_NULL;
  LPSTR name = nullptr;
  if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name)) && name != nullptr) {
    IMoniker* first = nullptr;
    ULONG eaten = 0;
    if (SUCCEEDED(MkParseDisplayName(nullptr, name, &eaten, &first))) {
      IEnumMoniker* parts = nullptr;
      LPSTR fileName = name;
      IMoniker* head = nullptr;
      // A composite moniker, such as a file and an item in it, is taken apart, and its first part
      // is used to find the class. If no parts can be listed, the whole name is looked up.
      if (SUCCEEDED(first->Enum(TRUE, &parts)) && parts != nullptr) {
        if (parts->Next(1, &head, nullptr) == S_OK) {
          LPSTR headName = nullptr;
          if (SUCCEEDED(head->GetDisplayName(nullptr, nullptr, &headName))) GetClassFile(headName, &clsid);
          CoTaskMemFree(headName);
          head->Release();
        }
        parts->Release();
      } else {
        GetClassFile(fileName, &clsid);
      }
      first->Release();
    }
    CoTaskMemFree(name);
  }
  return CreateLink(moniker, clsid, nullptr, false, riid, renderOption, format, site, storage, object);
}

HRESULT OleCreateLinkToFile(LPCSTR fileName, REFIID riid, DWORD renderOption, FORMATETC* format, IOleClientSite* site,
                            IStorage* storage, void** object) {
  if (!CheckCreateArguments(storage, object) || fileName == nullptr) return E_INVALIDARG;
  CLSID clsid{};
  // Here a file without a known class is an error, unlike in OleCreateLink.
  HRESULT result = GetClassFile(fileName, &clsid);
  if (FAILED(result)) return result;
  IMoniker* moniker = nullptr;
  result = CreateFileMoniker(fileName, &moniker);
  if (FAILED(result)) return result;
  result = CreateLink(moniker, clsid, nullptr, false, riid, renderOption, format, site, storage, object);
  moniker->Release();
  return result;
}

HRESULT OleCreateStaticFromData(IDataObject* data, REFIID riid, DWORD renderOption, FORMATETC* format,
                                IOleClientSite* site, IStorage* storage, void** object) {
  if (!CheckCreateArguments(storage, object) || data == nullptr) return E_INVALIDARG;
  return CreateStaticFrom(data, riid, renderOption, format, site, storage, object);
}

HRESULT OleLoad(IStorage* storage, REFIID riid, IOleClientSite* site, void** object) {
  if (!CheckCreateArguments(storage, object)) return E_INVALIDARG;
  CLSID clsid{};
  HRESULT result = ReadClassStg(storage, &clsid);
  if (FAILED(result)) return result;
  if (IsEqualCLSID(clsid, CLSID_NULL)) return OLE_E_BLANK;
  auto* handler = new DefaultHandler(clsid, false);
  // Loading starts no server, and the mark makes the first Run ask the gate about content that
  // came from a storage.
  handler->askBeforeRun = true;
  if (site != nullptr) handler->SetClientSite(site);
  result = handler->Load(storage);
  return Hand(handler, result, riid, object);
}

HRESULT OleSave(IPersistStorage* persist, IStorage* storage, BOOL sameAsLoad) {
  if (persist == nullptr || storage == nullptr) return E_INVALIDARG;
  CLSID clsid{};
  HRESULT result = persist->GetClassID(&clsid);
  if (FAILED(result)) return result;
  // The class is written before the content follows, because OleLoad needs it to know what to
  // make.
  result = WriteClassStg(storage, clsid);
  if (FAILED(result)) return result;
  return persist->Save(storage, sameAsLoad);
}

HRESULT OleSetContainedObject(IUnknown* object, BOOL contained) {
  if (object == nullptr) return E_INVALIDARG;
  if (DefaultHandler* handler = HandlerOf(object)) handler->contained = contained != FALSE;
  return S_OK;
}

HRESULT OleRun(IUnknown* object) {
  if (object == nullptr) return E_INVALIDARG;
  DefaultHandler* handler = HandlerOf(object);
  // An object that is not this handler has no stopped state here, so there is nothing to start;
  // OleIsRunning likewise counts it as running.
  return handler != nullptr ? handler->Run() : S_OK;
}

BOOL OleIsRunning(IOleObject* object) {
  if (object == nullptr) return FALSE;
  DefaultHandler* handler = HandlerOf(object);
  return handler == nullptr || handler->Running() ? TRUE : FALSE;
}

HRESULT OleLockRunning(IUnknown* object, BOOL lock, BOOL lastUnlockCloses) {
  if (object == nullptr) return E_INVALIDARG;
  if (lock) {
    // The object is run before it is locked, so a failed start leaves no lock behind.
    HRESULT result = OleRun(object);
    return FAILED(result) ? result : CoLockObjectExternal(object, TRUE, FALSE);
  }
  return CoLockObjectExternal(object, FALSE, lastUnlockCloses);
}

HRESULT OleDraw(IUnknown* object, DWORD aspect, HDC dc, const RECT* bounds) {
  if (object == nullptr || bounds == nullptr) return E_INVALIDARG;
  IViewObject* view = nullptr;
  HRESULT result = object->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view));
  if (FAILED(result)) return E_NOINTERFACE;
  RECTL rect{bounds->left, bounds->top, bounds->right, bounds->bottom};
  result = view->Draw(aspect, -1, nullptr, nullptr, 0, dc, &rect, nullptr, nullptr, 0);
  view->Release();
  // Failures from Draw are folded into VIEW_E_DRAW; OLE_E_BLANK, for an empty cache, is among
  // them.
  return FAILED(result) ? VIEW_E_DRAW : result;
}

HRESULT OleQueryCreateFromData(IDataObject* data) {
  if (data == nullptr) return E_INVALIDARG;
  for (const char* name : {"Embedded Object", "Embed Source"}) {
    FORMATETC format{static_cast<CLIPFORMAT>(RegisteredFormat(name)), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    // QueryGetData transfers no data. S_OK stands for an embedding, OLE_S_STATIC for a mere
    // picture and S_FALSE for neither; the last two are success codes as well, so SUCCEEDED does
    // not tell them apart.
    if (data->QueryGetData(&format) == S_OK) return S_OK;
  }
  FORMATETC pictures[] = {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT},
                          {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI}};
  for (FORMATETC& format : pictures)
    if (data->QueryGetData(&format) == S_OK) return OLE_S_STATIC;
  return S_FALSE;
}

HRESULT OleQueryLinkFromData(IDataObject* data) {
  if (data == nullptr) return E_INVALIDARG;
  FORMATETC format{static_cast<CLIPFORMAT>(RegisteredFormat("Link Source")), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  return data->QueryGetData(&format) == S_OK ? S_OK : S_FALSE;
}
