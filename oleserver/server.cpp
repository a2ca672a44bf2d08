// The sample OLE server library: the captioned shape, the data provider and the host chart (see
// shapeserver.h), made through the class factories that DllGetClassObject hands out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "oleserver/shapeserver.h"
#include "platform/kernel/names.h"
#include "platform/ole/advise.h"
#include "platform/ole/ole.h"
#include "platform/user/dialog.h"
#include "platform/windows.h"

namespace {

using qmxole::AdviseThrough;
using qmxole::DataAdviseThrough;
using qmxole::DataUnadviseThrough;
using qmxole::EnumAdviseThrough;
using qmxole::EnumDataAdviseThrough;
using qmxole::UnadviseThrough;

// Selects which of the three objects a ServerObject is. It decides the class id, the drawing, the
// text it gives out and whether files are parsed as shape lines or kept as raw text.
enum class Kind { Shape, Query, Chart };

// Every ServerObject adds one in its constructor and takes one off in its destructor;
// DllCanUnloadNow refuses to let the library go while this is nonzero.
LONG liveObjects = 0;
// Counts both LockServer calls and references to the class factories, so a client that still holds
// a factory also keeps the library loaded.
LONG serverLocks = 0;

// HIMETRIC counts 2540 units to the inch, so 5080 by 2540 is 2 by 1 inches.
constexpr SIZEL kShapeExtent{5080, 2540};  // HIMETRIC: 2 x 1 inches
// The logical drawing space that DrawContent works in, whatever the output size. Its 2:1 shape
// matches kShapeExtent, so the picture is not stretched at the default extent.
constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 500;
// Sent only to the helper window, with a ServerObject pointer in lParam. Whoever posts it must
// first take a reference, which ReleaseSiteLate gives back.
constexpr UINT kReleaseSiteMessage = WM_USER + 1;

// Switches that make the object behave in unusual ways towards its container. All of them are off
// unless the profile holds a nonzero value.
struct Settings {
  bool noMetafile = false;
  bool negativeExtent = false;
  bool failLoad = false;
  bool lateSiteRelease = false;
};

// Runs once for each object, from the constructor, so a changed profile entry affects only objects
// made afterwards.
Settings ReadSettings() {
  Settings settings;
  settings.noMetafile = GetProfileInt(kShapeSettingsSection, "NoMetafile", 0) != 0;
  settings.negativeExtent = GetProfileInt(kShapeSettingsSection, "NegativeExtent", 0) != 0;
  settings.failLoad = GetProfileInt(kShapeSettingsSection, "FailLoad", 0) != 0;
  settings.lateSiteRelease = GetProfileInt(kShapeSettingsSection, "LateSiteRelease", 0) != 0;
  return settings;
}

const CLSID& ClassOf(Kind kind) {
  switch (kind) {
    case Kind::Shape: return CLSID_QmxShape;
    case Kind::Query: return CLSID_QmxQuery;
    case Kind::Chart: return CLSID_Plexgraph;
  }
  return CLSID_QmxShape;
}

const char* UserTypeOf(Kind kind) {
  switch (kind) {
    case Kind::Shape: return "Captioned Shape";
    case Kind::Query: return "Query";
    case Kind::Chart: return "Plexgraph Chart";
  }
  return "";
}

// Returns a copy with its terminator in task memory, because COM has the caller free returned
// strings with CoTaskMemFree. The result is null when the allocation fails.
char* TaskCopy(const std::string& text) {
  auto* copy = static_cast<char*>(CoTaskMemAlloc(static_cast<ULONG>(text.size() + 1)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Resolves the DOS name to a host path and reads the whole file in binary mode, so carriage
// returns stay in the text. A null or unresolvable name, or a file that won't open, gives false
// and leaves text as it was.
bool ReadTextFile(const char* name, std::string& text) {
  ResolvedName resolved;
  if (name == nullptr || ResolveDosName(name, resolved) != 0) return false;
  std::ifstream file(resolved.linuxPath, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

bool WriteTextFile(const char* name, const std::string& text) {
  ResolvedName resolved;
  if (name == nullptr || ResolveDosName(name, resolved) != 0) return false;
  std::ofstream file(resolved.linuxPath, std::ios::binary | std::ios::trunc);
  file << text;
  // Flushing here brings out a write error while it can still be reported. A stream that failed to
  // open is already in a failed state, so that case ends up as false too.
  return static_cast<bool>(file.flush());
}

struct ShapeData {
  std::string caption = "Shape";
  COLORREF color = RGB(0x40, 0x80, 0xC0);
};

// Writes the form that TakeShapeLine reads back. A COLORREF keeps red in its low byte, so the
// bytes are taken from low to high to print red first: the default RGB(0x40, 0x80, 0xC0) becomes
// "color=4080C0".
std::string EncodeShape(const ShapeData& shape) {
  char color[16];
  std::snprintf(color, sizeof color, "%02X%02X%02X", static_cast<unsigned>(shape.color & 0xFF),
                static_cast<unsigned>((shape.color >> 8) & 0xFF), static_cast<unsigned>((shape.color >> 16) & 0xFF));
  return "caption=" + shape.caption + "\ncolor=" + color + "\n";
}

// The lines of one shape ("caption=", "color=").
void TakeShapeLine(const std::string& line, ShapeData& shape) {
  if (line.rfind("caption=", 0) == 0) shape.caption = line.substr(8);
  // Twelve characters are the six of "color=" plus six hex digits; a shorter line leaves the color
  // alone. For "color=4080C0" the value is 0x4080C0, and the shifts by 16, 8 and 0 give red 0x40,
  // green 0x80 and blue 0xC0.
  if (line.rfind("color=", 0) == 0 && line.size() >= 12) {
    unsigned long value = std::strtoul(line.substr(6, 6).c_str(), nullptr, 16);
    shape.color = RGB(static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value));
  }
}

// The shapes of a .SHP file by item name, in file order.
std::vector<std::pair<std::string, ShapeData>> ParseShapeFile(const std::string& text) {
  std::vector<std::pair<std::string, ShapeData>> shapes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Files are read in binary mode, so a line ending in CR LF still carries its CR here. Left in
    // place it would spoil the test for a closing bracket and end up in captions.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line such as "[Box]" starts a new shape named "Box" with default caption and color; the
    // lines after it change that shape until the next header.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      shapes.emplace_back(line.substr(1, line.size() - 2), ShapeData{});
      continue;
    }
    // A file whose first line is not a header still yields a shape, under the item name "1". Save
    // to a file uses the same name when the object has none.
    if (shapes.empty()) shapes.emplace_back("1", ShapeData{});
    TakeShapeLine(line, shapes.back().second);
  }
  return shapes;
}

// Draws in a space of kPictureWidth by kPictureHeight units, so the caller must set the mapping
// first. Draw does this for a live device context and MakePicture for a metafile, which keeps the
// two pictures alike.
void DrawContent(HDC dc, Kind kind, const ShapeData& shape, const std::string& text) {
  SetBkMode(dc, TRANSPARENT);
  if (kind == Kind::Chart) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT whole{0, 0, kPictureWidth, kPictureHeight};
    FillRect(dc, &whole, white);
    DeleteObject(white);
    static constexpr COLORREF kBars[3] = {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200)};
    for (int i = 0; i < 3; ++i) {
      HBRUSH brush = CreateSolidBrush(kBars[i]);
      // The bars stand on 450 and grow by 100 each. For i = 0 the bar runs from 150 to 300 across
      // with its top at 300; for i = 2 it runs from 650 to 800 with its top at 100.
      RECT bar{static_cast<std::int16_t>(150 + i * 250), static_cast<std::int16_t>(400 - (i + 1) * 100),
               static_cast<std::int16_t>(300 + i * 250), 450};
      FillRect(dc, &bar, brush);
      DeleteObject(brush);
    }
    return;
  }
  HBRUSH fill = CreateSolidBrush(kind == Kind::Query ? RGB(255, 255, 224) : shape.color);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  Rectangle(dc, 0, 0, kPictureWidth, kPictureHeight);
  // The brush has to be out of the device context before it is deleted, as GDI objects must not be
  // deleted while selected.
  SelectObject(dc, oldBrush);
  DeleteObject(fill);
  const std::string& caption = kind == Kind::Query ? text : shape.caption;
  // Only the first line is drawn: "abc\r\ndef" gives "abc". With no line break find_first_of
  // returns npos, and substr then takes the whole text.
  std::string line = caption.substr(0, caption.find_first_of("\r\n"));
  TextOut(dc, 50, 200, line.c_str(), static_cast<int>(line.size()));
}

class ServerObject;
// Maps each open server window to its object so that ServerWindowProc can find it. The map takes
// no reference itself; ShowServerWindow takes one as it adds the entry, and HideWindow gives it
// back after removing the entry.
std::map<HWND, ServerObject*>& Windows() {
  static std::map<HWND, ServerObject*> windows;
  return windows;
}

LRESULT ServerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// One COM object behind all three kinds, with a single reference count shared by its six
// interfaces. It keeps itself alive by references for its open window and for a posted late site
// release, and its private destructor leaves Release as the way to destroy it.
class ServerObject final : public IOleObject,
                           public IDataObject,
                           public IViewObject,
                           public IPersistStorage,
                           public IPersistFile,
                           public IOleItemContainer {
 public:
  // The object starts with refs_ at 1, owned by its creator. CreateInstance and GetObject call
  // QueryInterface and then Release, so that either the client's reference remains or the object
  // is destroyed.
  explicit ServerObject(Kind kind) : kind_(kind), settings_(ReadSettings()), extent_(kShapeExtent) {
    ++liveObjects;
    if (kind_ == Kind::Shape) shape_.caption = "Shape";
  }
  ServerObject(const ServerObject&) = delete;
  ServerObject& operator=(const ServerObject&) = delete;

  // ---- IUnknown
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // With several base interfaces each cast gives a different pointer. IUnknown is always
    // answered through IOleObject, because COM compares IUnknown pointers to tell whether two
    // interfaces belong to one object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject)) *object = static_cast<IOleObject*>(this);
    else if (IsEqualIID(riid, IID_IDataObject)) *object = static_cast<IDataObject*>(this);
    else if (IsEqualIID(riid, IID_IViewObject)) *object = static_cast<IViewObject*>(this);
    else if (IsEqualIID(riid, IID_IPersistStorage) || IsEqualIID(riid, IID_IPersist))
      *object = static_cast<IPersistStorage*>(this);
    else if (IsEqualIID(riid, IID_IPersistFile)) *object = static_cast<IPersistFile*>(this);
    else if ((IsEqualIID(riid, IID_IOleItemContainer) || IsEqualIID(riid, IID_IOleContainer) ||
              IsEqualIID(riid, IID_IParseDisplayName)) && kind_ == Kind::Shape)
      *object = static_cast<IOleItemContainer*>(this);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is copied to a local because refs_ can't be read once the object has deleted
    // itself.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    // In this mode a null site is ignored and the old one stays in site_, to be released by
    // ReleaseSiteLate or by the destructor.
    if (site == nullptr && settings_.lateSiteRelease) return S_OK;  // let go only when freed
    // The new site is referenced before the old one is released, so setting the same site again
    // can't drop its last reference in between.
    if (site != nullptr) site->AddRef();
    if (site_ != nullptr) site_->Release();
    site_ = site;
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** site) override {
    if (site == nullptr) return E_INVALIDARG;
    *site = site_;
    if (site_ != nullptr) site_->AddRef();
    return S_OK;
  }
  HRESULT SetHostNames(LPCSTR, LPCSTR containerObject) override {
    hostObject_ = containerObject != nullptr ? containerObject : "";
    // An open window was titled with the earlier host name, so its title is built again. Without a
    // window the name simply waits for ShowServerWindow.
    if (window_ != 0) SetWindowText(window_, WindowTitle().c_str());
    return S_OK;
  }
  HRESULT Close(DWORD saveOption) override {
    AddRef();  // the site may let go of the object on the way
    CloseHeld(saveOption);
    Release();
    return S_OK;
  }
  // Close's work, with a reference the caller holds keeping the object.
  void CloseHeld(DWORD saveOption) {
    // Saving comes first, while the site and the window are still there. With OLECLOSE_NOSAVE, or
    // when nothing has changed, the site is not asked to save.
    if (saveOption != OLECLOSE_NOSAVE && dirty_ && site_ != nullptr) site_->SaveObject();
    HideWindow();
    if (oleHolder_ != nullptr) oleHolder_->SendOnClose();
    if (settings_.lateSiteRelease && site_ != nullptr) {
      // The site goes later, from the message loop, with the object kept alive until then.
      HWND helper = HelperWindow();
      // This reference travels with the message and keeps the pointer in lParam valid after the
      // container has released the object. A second Close posts another message with its own
      // reference; by then site_ is null and only that reference is dropped.
      AddRef();
      PostMessage(helper, kReleaseSiteMessage, 0, reinterpret_cast<LPARAM>(this));
    }
  }
  HRESULT SetMoniker(DWORD, IMoniker*) override { return S_OK; }
  HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) override {
    if (moniker == nullptr) return E_INVALIDARG;
    *moniker = nullptr;
    // An object read from a file names itself by that file and its item. An embedded one has no
    // name of its own and asks its site for the moniker.
    if (!fileName_.empty()) return FileMoniker(moniker);
    if (site_ == nullptr) return E_FAIL;
    return site_->GetMoniker(assign, whichMoniker, moniker);
  }
  HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(DWORD, IDataObject** data) override {
    if (data != nullptr) *data = nullptr;
    return E_NOTIMPL;
  }
  // Hide closes the window, positive verbs are refused, and zero and the other negative verbs all
  // open the window. The site passed in with the call is preferred over the stored one.
  HRESULT DoVerb(LONG verb, MSG*, IOleClientSite* activeSite, LONG, HWND, const RECT* position) override {
    if (verb == OLEIVERB_HIDE) {
      HideWindow();
      return S_OK;
    }
    if (verb > 0) return OLEOBJ_S_INVALIDVERB;
    ShowServerWindow(position);
    IOleClientSite* site = activeSite != nullptr ? activeSite : site_;
    if (site != nullptr) {
      // ShowObject and OnShowWindow call into the container, which may replace the site during the
      // call; the extra reference keeps this pointer usable until both have returned.
      site->AddRef();
      site->ShowObject();
      site->OnShowWindow(TRUE);
      site->Release();
    }
    return S_OK;
  }
  HRESULT EnumVerbs(IEnumOLEVERB** verbs) override {
    if (verbs != nullptr) *verbs = nullptr;
    // OLE_S_USEREG tells the OLE default handler to take the answer from the class's registry
    // entries; GetUserType and GetMiscStatus do the same.
    return OLE_S_USEREG;
  }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_INVALIDARG;
    *clsid = ClassOf(kind_);
    return S_OK;
  }
  HRESULT GetUserType(DWORD, LPSTR* userType) override {
    if (userType != nullptr) *userType = nullptr;
    return OLE_S_USEREG;
  }
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override {
    if (size == nullptr) return E_INVALIDARG;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    // The height is stored as a positive number, so a container passing cy = -2540 gets 2540.
    // Extent applies the sign for the NegativeExtent setting on the way out.
    extent_ = SIZEL{size->cx, size->cy < 0 ? -size->cy : size->cy};
    return S_OK;
  }
  HRESULT GetExtent(DWORD, SIZEL* size) override {
    if (size == nullptr) return E_INVALIDARG;
    *size = Extent();
    return S_OK;
  }
  // The holder pointer starts null and nothing in this class assigns it directly, so each later
  // use of it, in CloseHeld and the destructor, checks for null first.
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override { return AdviseThrough(oleHolder_, sink, connection); }
  HRESULT Unadvise(DWORD connection) override { return UnadviseThrough(oleHolder_, connection); }
  HRESULT EnumAdvise(IEnumSTATDATA** advises) override { return EnumAdviseThrough(oleHolder_, advises); }
  HRESULT GetMiscStatus(DWORD, DWORD* status) override {
    if (status != nullptr) *status = 0;
    return OLE_S_USEREG;
  }
  HRESULT SetColorScheme(LOGPALETTE*) override { return S_OK; }

  // ---- IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    // QueryGetData tests against the list from Offered, so a format left out there, such as the
    // metafile under NoMetafile or a link without a file, is refused before any branch below is
    // reached.
    HRESULT result = QueryGetData(format);
    if (result != S_OK) return result;
    if (format->cfFormat == CF_METAFILEPICT) {
      medium->hMetaFilePict = MakePicture();
      if (medium->hMetaFilePict == 0) return E_OUTOFMEMORY;
      medium->tymed = TYMED_MFPICT;
      return S_OK;
    }
    if (format->cfFormat == CF_TEXT) {
      medium->hGlobal = GlobalText(Text());
      medium->tymed = TYMED_HGLOBAL;
      return medium->hGlobal != 0 ? S_OK : E_OUTOFMEMORY;
    }
    if (format->cfFormat == EmbedSource()) {
      IStorage* storage = nullptr;
      // A null name makes a temporary storage, and STGM_DELETEONRELEASE removes its file when the
      // last reference goes. On success the reference passes to the medium; on failure it is
      // released here.
      result = StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                &storage);
      if (FAILED(result)) return result;
      // The class id is written next to the contents so that the receiver can tell which server to
      // create for the embedded copy.
      WriteClassStg(storage, ClassOf(kind_));
      result = WriteContents(storage);
      if (FAILED(result)) {
        storage->Release();
        return result;
      }
      medium->pstg = storage;
      medium->tymed = TYMED_ISTORAGE;
      return S_OK;
    }
    if (format->cfFormat == ObjectDescriptor()) {
      SIZEL size = Extent();
      medium->hGlobal = MakeDescriptor(size);
      medium->tymed = TYMED_HGLOBAL;
      return medium->hGlobal != 0 ? S_OK : E_OUTOFMEMORY;
    }
    if (format->cfFormat == LinkSource()) {
      IStream* stream = nullptr;
      result = CreateStreamOnHGlobal(0, TRUE, &stream);
      if (FAILED(result)) return result;
      WriteClassStm(stream, ClassOf(kind_));
      // The stream holds the class id, a DWORD length and then the name without a terminator. File
      // "A.SHP" with item "1" gives "A.SHP!1" and a length of 7.
      std::string name = fileName_ + "!" + itemName_;
      auto length = static_cast<DWORD>(name.size());
      stream->Write(&length, sizeof length, nullptr);
      stream->Write(name.data(), length, nullptr);
      // Writing leaves the position at the end; the reader expects to begin at the class id.
      stream->Seek({0}, STREAM_SEEK_SET, nullptr);
      medium->pstm = stream;
      medium->tymed = TYMED_ISTREAM;
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return DV_E_FORMATETC;
    for (const FORMATETC& offered : Offered()) {
      // Each clipboard format stands once in the offered list, so the first match settles the
      // answer: wrong aspect, then wrong medium, then success. Both aspect and tymed are bit
      // masks, and one shared bit is enough.
      if (offered.cfFormat != format->cfFormat) continue;
      if ((format->dwAspect & (DVASPECT_CONTENT | DVASPECT_DOCPRINT)) == 0) return DV_E_DVASPECT;
      return (format->tymed & offered.tymed) != 0 ? S_OK : DV_E_TYMED;
    }
    return DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) override {
    if (format == nullptr || canonical == nullptr) return E_INVALIDARG;
    *canonical = *format;
    // The rendering does not depend on a target device, so the device is cleared and the result
    // says that the data is the same as for the format asked about.
    canonical->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    if (format->cfFormat != CF_TEXT || medium->tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
    const char* text = static_cast<const char*>(GlobalLock(medium->hGlobal));
    if (text != nullptr) {
      // The scan stops at the end of the memory block, so text without a terminator is not read
      // past the block's size.
      SetText(std::string(text, strnlen(text, GlobalSize(medium->hGlobal))));
      GlobalUnlock(medium->hGlobal);
    }
    // With release set, ownership of the medium passes to this object, but only on success. The
    // early error returns leave it with the caller.
    if (release) ReleaseStgMedium(medium);
    return S_OK;
  }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (formats == nullptr) return E_INVALIDARG;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> offered = Offered();
    return CreateFormatEnumerator(static_cast<ULONG>(offered.size()), offered.data(), formats);
  }
  HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override {
    return DataAdviseThrough(dataHolder_, static_cast<IDataObject*>(this), format, advf, sink, connection);
  }
  HRESULT DUnadvise(DWORD connection) override { return DataUnadviseThrough(dataHolder_, connection); }
  HRESULT EnumDAdvise(IEnumSTATDATA** advises) override { return EnumDataAdviseThrough(dataHolder_, advises); }

  // ---- IViewObject
  HRESULT Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, const RECTL* bounds, const RECTL*,
               ContinueDrawProc, DWORD) override {
    if (bounds == nullptr || dc == 0) return E_INVALIDARG;
    if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_DOCPRINT) return DV_E_DVASPECT;
    // Everything from here to RestoreDC changes the container's own device context, so its mapping
    // and selections are saved and put back.
    int saved = SaveDC(dc);
    POINT corners[2] = {{static_cast<std::int16_t>(bounds->left), static_cast<std::int16_t>(bounds->top)},
                        {static_cast<std::int16_t>(bounds->right), static_cast<std::int16_t>(bounds->bottom)}};
    // The bounds are in the container's logical units and have to become device units before the
    // mapping mode changes. They then serve as the viewport, so logical 0..1000 by 0..500 fills
    // exactly that rectangle.
    LPtoDP(dc, corners, 2);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrg(dc, corners[0].x, corners[0].y);
    SetViewportExt(dc, corners[1].x - corners[0].x, corners[1].y - corners[0].y);
    SetWindowOrg(dc, 0, 0);
    SetWindowExt(dc, kPictureWidth, kPictureHeight);
    DrawContent(dc, kind_, shape_, text_);
    RestoreDC(dc, saved);
    return S_OK;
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
  HRESULT SetAdvise(DWORD aspects, DWORD, IAdviseSink* sink) override {
    // The same order as for the site: take the new sink first, then let go of the old one, so that
    // setting the same sink twice is harmless. A null sink ends the notifications.
    if (sink != nullptr) sink->AddRef();
    if (viewSink_ != nullptr) viewSink_->Release();
    viewSink_ = sink;
    viewAspects_ = aspects;
    return S_OK;
  }
  HRESULT GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) override {
    if (aspects != nullptr) *aspects = viewAspects_;
    if (advf != nullptr) *advf = 0;
    if (sink != nullptr) {
      *sink = viewSink_;
      if (viewSink_ != nullptr) viewSink_->AddRef();
    }
    return S_OK;
  }

  // ---- IPersistStorage and IPersistFile
  HRESULT GetClassID(CLSID* clsid) override { return GetUserClassID(clsid); }
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT InitNew(IStorage* storage) override {
    if (storage == nullptr) return E_INVALIDARG;
    KeepStorage(storage);
    // A new object has written nothing to its storage yet, so it counts as changed until
    // SaveCompleted.
    dirty_ = true;
    return S_OK;
  }
  HRESULT Load(IStorage* storage) override {
    if (storage == nullptr) return E_INVALIDARG;
    if (settings_.failLoad) return E_FAIL;
    IStream* stream = nullptr;
    HRESULT result = storage->OpenStream("CONTENTS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(result)) return result;
    // At most 65536 bytes are read, and the text is then cut to the count that arrived. A shorter
    // stream therefore leaves no trailing zero bytes in the contents.
    std::string text(1 << 16, '\0');
    ULONG read = 0;
    stream->Read(text.data(), static_cast<ULONG>(text.size()), &read);
    stream->Release();
    text.resize(read);
    TakeContents(text);
    KeepStorage(storage);
    dirty_ = false;
    return S_OK;
  }
  HRESULT Save(IStorage* storage, BOOL) override {
    if (storage == nullptr) return E_INVALIDARG;
    // The dirty flag stays set here; only SaveCompleted clears it, once the container reports that
    // the save has gone through.
    return WriteContents(storage);
  }
  HRESULT SaveCompleted(IStorage* newStorage) override {
    // A null storage means that the object goes on with the one it has. After HandsOffStorage the
    // container passes one in, and the object holds on to that.
    if (newStorage != nullptr) KeepStorage(newStorage);
    dirty_ = false;
    return S_OK;
  }
  HRESULT HandsOffStorage() override {
    if (storage_ != nullptr) storage_->Release();
    storage_ = nullptr;
    return S_OK;
  }
  HRESULT Load(LPCSTR fileName, DWORD) override {
    if (settings_.failLoad) return E_FAIL;
    std::string text;
    if (!ReadTextFile(fileName, text)) return STG_E_FILENOTFOUND;
    fileName_ = fileName;
    if (kind_ == Kind::Shape) {
      auto shapes = ParseShapeFile(text);
      // Only the first shape of the file is taken; GetObject reaches the others by name. An empty
      // file leaves the shape at its defaults and the item name unset.
      if (!shapes.empty()) {
        itemName_ = shapes.front().first;
        shape_ = shapes.front().second;
      }
    } else {
      text_ = text;
    }
    dirty_ = true;  // what was read is not yet in the storage
    return S_OK;
  }
  HRESULT Save(LPCSTR fileName, BOOL) override {
    const char* target = fileName != nullptr ? fileName : fileName_.c_str();
    std::string text = kind_ == Kind::Shape ? "[" + (itemName_.empty() ? std::string("1") : itemName_) + "]\n" + EncodeShape(shape_)
                                            : text_;
    return WriteTextFile(target, text) ? S_OK : STG_E_WRITEFAULT;
  }
  HRESULT SaveCompleted(LPCSTR) override { return S_OK; }
  HRESULT GetCurFile(LPSTR* fileName) override {
    if (fileName == nullptr) return E_INVALIDARG;
    *fileName = TaskCopy(fileName_);
    return fileName_.empty() ? S_FALSE : S_OK;
  }

  // ---- IOleItemContainer
  HRESULT ParseDisplayName(IBindCtx*, LPSTR, ULONG* eaten, IMoniker** out) override {
    if (eaten != nullptr) *eaten = 0;
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT EnumObjects(DWORD, IEnumUnknown** objects) override {
    if (objects != nullptr) *objects = nullptr;
    return E_NOTIMPL;
  }
  HRESULT LockContainer(BOOL) override { return S_OK; }
  // Reads the file again on each call and makes a separate object for the named item, so what it
  // returns reflects the file and not unsaved edits in this object. The name must match exactly,
  // including case.
  HRESULT GetObject(LPSTR item, DWORD, IBindCtx*, REFIID riid, void** object) override {
    if (object == nullptr || item == nullptr) return E_INVALIDARG;
    *object = nullptr;
    std::string text;
    if (!ReadTextFile(fileName_.c_str(), text)) return MK_E_NOOBJECT;
    for (auto& [name, shape] : ParseShapeFile(text)) {
      if (name != item) continue;
      auto* found = new ServerObject(Kind::Shape);
      found->fileName_ = fileName_;
      found->itemName_ = name;
      found->shape_ = shape;
      HRESULT result = static_cast<IOleObject*>(found)->QueryInterface(riid, object);
      // Gives back the creator's reference. If QueryInterface succeeded the caller's reference
      // keeps the object; if it failed, the object is destroyed here.
      static_cast<IOleObject*>(found)->Release();
      return result;
    }
    return MK_E_NOOBJECT;
  }
  HRESULT GetObjectStorage(LPSTR, IBindCtx*, REFIID, void** storage) override {
    if (storage != nullptr) *storage = nullptr;
    return MK_E_NOSTORAGE;
  }
  HRESULT IsRunning(LPSTR) override { return S_FALSE; }

  // ---- The window
  void CaptionEdited(const std::string& text) { SetText(text); }
  void WindowClosing() {
    // Closing the window drops the window's reference, which may be the last one, so the object
    // holds itself until the work is done.
    AddRef();
    if (dirty_ && site_ != nullptr) site_->SaveObject();
    // The save has been made just above, so the close is told not to save again; it still hides
    // the window and tells the advise holder.
    CloseHeld(OLECLOSE_NOSAVE);
    Release();
  }
  void ReleaseSiteLate() {
    if (site_ != nullptr) site_->Release();
    site_ = nullptr;
    Release();  // the reference taken for the posted message
  }
  HWND Window() const { return window_; }

 private:
  // An open window holds a reference, so window_ is normally 0 by the time the count reaches zero
  // and HideWindow returns at once. What remains is to release the interfaces still held.
  ~ServerObject() {
    HideWindow();
    if (site_ != nullptr) site_->Release();
    if (storage_ != nullptr) storage_->Release();
    if (oleHolder_ != nullptr) oleHolder_->Release();
    if (dataHolder_ != nullptr) dataHolder_->Release();
    if (viewSink_ != nullptr) viewSink_->Release();
    --liveObjects;
  }

  // Registering the same name again returns the same number, so these can be called each time
  // without keeping the value.
  static CLIPFORMAT EmbedSource() { return static_cast<CLIPFORMAT>(RegisterClipboardFormat("Embed Source")); }
  static CLIPFORMAT ObjectDescriptor() { return static_cast<CLIPFORMAT>(RegisterClipboardFormat("Object Descriptor")); }
  static CLIPFORMAT LinkSource() { return static_cast<CLIPFORMAT>(RegisterClipboardFormat("Link Source")); }

  std::vector<FORMATETC> Offered() const {
    std::vector<FORMATETC> offered;
    if (!settings_.noMetafile) offered.push_back({CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT});
    offered.push_back({CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    offered.push_back({EmbedSource(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE});
    offered.push_back({ObjectDescriptor(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    // A link needs both a file and an item to point at, so an object made by InitNew offers
    // everything but the link format.
    if (!fileName_.empty() && !itemName_.empty())
      offered.push_back({LinkSource(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM});
    return offered;
  }

  SIZEL Extent() const {
    SIZEL size = extent_;
    if (settings_.negativeExtent) size.cy = -size.cy;
    return size;
  }

  std::string Text() const {
    if (kind_ == Kind::Shape) return shape_.caption;
    if (kind_ == Kind::Query) return text_;
    return "Chart";
  }

  // The common path for edits in the window and for SetData: store the text, mark the object
  // changed, then tell the data and view sinks.
  void SetText(const std::string& text) {
    if (kind_ == Kind::Shape) shape_.caption = text;
    else text_ = text;
    dirty_ = true;
    // The sinks are outside code that may release the object during the notification, and
    // viewSink_ is still read after the first one returns.
    AddRef();
    if (dataHolder_ != nullptr) dataHolder_->SendOnDataChange(static_cast<IDataObject*>(this), 0, 0);
    if (viewSink_ != nullptr) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
    Release();
  }

  void TakeContents(const std::string& text) {
    if (kind_ == Kind::Shape) {
      // Starting from defaults means a line missing from the stream gives the default value
      // instead of keeping the old shape's one.
      shape_ = ShapeData{};
      std::istringstream lines(text);
      std::string line;
      while (std::getline(lines, line)) TakeShapeLine(line, shape_);
    } else {
      text_ = text;
    }
  }

  HRESULT WriteContents(IStorage* storage) {
    std::string text = kind_ == Kind::Shape ? EncodeShape(shape_) : text_;
    IStream* stream = nullptr;
    // STGM_CREATE replaces an existing stream, so writing a shorter text leaves no tail of the
    // earlier one.
    HRESULT result = storage->CreateStream("CONTENTS", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(result)) return result;
    result = stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
    stream->Release();
    return result;
  }

  void KeepStorage(IStorage* storage) {
    storage->AddRef();
    if (storage_ != nullptr) storage_->Release();
    storage_ = storage;
  }

  static HGLOBAL GlobalText(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(text.size() + 1));
    if (block == 0) return 0;
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
  }

  // Records DrawContent into a memory metafile and wraps it in a METAFILEPICT block. The block
  // carries the metafile handle, so on success the receiver has to free both; when the block can't
  // be allocated, the metafile is deleted here.
  HGLOBAL MakePicture() const {
    HDC dc = CreateMetaFile(nullptr);
    if (dc == 0) return 0;
    SetWindowOrg(dc, 0, 0);
    SetWindowExt(dc, kPictureWidth, kPictureHeight);
    DrawContent(dc, kind_, shape_, text_);
    HMETAFILE metafile = CloseMetaFile(dc);
    if (metafile == 0) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
    if (block == 0) {
      DeleteMetaFile(metafile);
      return 0;
    }
    SIZEL size = Extent();
    *static_cast<METAFILEPICT*>(GlobalLock(block)) =
        METAFILEPICT{MM_ANISOTROPIC, static_cast<std::int16_t>(size.cx), static_cast<std::int16_t>(size.cy), metafile};
    GlobalUnlock(block);
    return block;
  }

  // Builds one block with the fixed structure followed by two terminated strings, located by byte
  // offsets from its start. For "Query" without a file both strings take 6 bytes: the type begins
  // at sizeof(OBJECTDESCRIPTOR), the source 6 bytes later, and cbSize is 12 more than the
  // structure.
  HGLOBAL MakeDescriptor(SIZEL size) const {
    std::string type = UserTypeOf(kind_);
    std::string source = fileName_.empty() ? std::string(UserTypeOf(kind_)) : fileName_;
    DWORD total = static_cast<DWORD>(sizeof(OBJECTDESCRIPTOR) + type.size() + 1 + source.size() + 1);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, total);
    if (block == 0) return 0;
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    OBJECTDESCRIPTOR descriptor{};
    descriptor.cbSize = total;
    descriptor.clsid = ClassOf(kind_);
    descriptor.dwDrawAspect = DVASPECT_CONTENT;
    descriptor.sizel = size;
    descriptor.dwFullUserTypeName = sizeof(OBJECTDESCRIPTOR);
    descriptor.dwSrcOfCopy = static_cast<DWORD>(sizeof(OBJECTDESCRIPTOR) + type.size() + 1);
    std::memcpy(bytes, &descriptor, sizeof descriptor);
    std::memcpy(bytes + descriptor.dwFullUserTypeName, type.c_str(), type.size() + 1);
    std::memcpy(bytes + descriptor.dwSrcOfCopy, source.c_str(), source.size() + 1);
    GlobalUnlock(block);
    return block;
  }

  // Gives a file moniker alone when there is no item name, otherwise the file and "!item"
  // composed. The caller must have set the output to null, since a failure while composing doesn't
  // write it here.
  HRESULT FileMoniker(IMoniker** moniker) {
    IMoniker* file = nullptr;
    HRESULT result = CreateFileMoniker(fileName_.c_str(), &file);
    if (FAILED(result) || itemName_.empty()) {
      *moniker = file;
      return result;
    }
    IMoniker* item = nullptr;
    result = CreateItemMoniker("!", itemName_.c_str(), &item);
    if (SUCCEEDED(result)) result = CreateGenericComposite(file, item, moniker);
    // The composite keeps its own hold on its parts, so the local references are dropped whether
    // or not it was made.
    if (item != nullptr) item->Release();
    file->Release();
    return result;
  }

  std::string WindowTitle() const {
    std::string name = kind_ == Kind::Query ? "Query" : kind_ == Kind::Chart ? "Plexgraph" : "Shape";
    return name + " - " + (hostObject_.empty() ? std::string("(untitled)") : hostObject_);
  }

  static HWND HelperWindow();

  void ShowServerWindow(const RECT* position) {
    if (window_ == 0) {
      int x = position != nullptr ? position->left : 40;
      int y = position != nullptr ? position->top : 40;
      window_ = CreateWindow(kShapeWindowClass, WindowTitle().c_str(), WS_OVERLAPPEDWINDOW, x, y, 320, 160, 0, 0, 0, nullptr);
      if (window_ == 0) return;
      // The entry is made before the edit control is created, so that a notification from the
      // control finds its object. Messages sent while the main window itself is being created go
      // to DefWindowProc.
      Windows()[window_] = this;
      AddRef();  // the window keeps the object
      HWND edit = CreateWindow("Edit", Text().c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 290, 24,
                               window_, static_cast<HMENU>(kShapeCaptionEditId), 0, nullptr);
      (void)edit;
    }
    // Also reached when the window is already open, so a repeated verb shows it again and moves
    // the focus to the caption without creating a second one.
    ShowWindow(window_, SW_SHOW);
    SetFocus(GetDlgItem(window_, kShapeCaptionEditId));
  }

  void HideWindow() {
    if (window_ == 0) return;
    HWND window = window_;
    // The member and the map entry are cleared before DestroyWindow, so messages sent during the
    // teardown find no object and a nested call to HideWindow returns at once.
    window_ = 0;
    Windows().erase(window);
    // Visibility has to be read while the window still exists; the site is told of the hiding only
    // if the window was showing.
    bool shown = IsWindowVisible(window) != FALSE;
    DestroyWindow(window);
    if (shown && site_ != nullptr) site_->OnShowWindow(FALSE);
    Release();  // the window's reference
  }

  // Counts the creator's reference from the start, so a new object needs no first AddRef.
  ULONG refs_ = 1;
  Kind kind_;
  Settings settings_;
  SIZEL extent_;
  ShapeData shape_;
  std::string text_;
  std::string fileName_;
  std::string itemName_;
  std::string hostObject_;
  // Set by edits, InitNew and loading from a file; cleared by loading from a storage and by
  // SaveCompleted.
  bool dirty_ = false;
  IOleClientSite* site_ = nullptr;
  IStorage* storage_ = nullptr;
  IOleAdviseHolder* oleHolder_ = nullptr;
  IDataAdviseHolder* dataHolder_ = nullptr;
  IAdviseSink* viewSink_ = nullptr;
  // Only kept so that GetAdvise can return it; SetText notifies the sink for the content aspect
  // whatever was asked for.
  DWORD viewAspects_ = 0;
  HWND window_ = 0;
};

// Handles the posted late release from the message loop, after the call to Close that posted it
// has returned. The reference carried by the message makes the cast pointer valid here.
LRESULT HelperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kReleaseSiteMessage) {
    reinterpret_cast<ServerObject*>(lParam)->ReleaseSiteLate();
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The helper window and the classes whose procedures live in this library; they go before the
// library is unloaded (EndLibraryWindows), or the window's teardown and a later registration would
// reach procedures that are gone.
HWND libraryHelper = 0;

HWND ServerObject::HelperWindow() {
  // One helper serves all objects. The IsWindow test catches a handle whose window has since been
  // destroyed, in which case a new one is made.
  if (libraryHelper != 0 && IsWindow(libraryHelper)) return libraryHelper;
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = HelperProc;
  windowClass.lpszClassName = "QmxShapeHelper";
  RegisterClass(&windowClass);
  libraryHelper = CreateWindow("QmxShapeHelper", "", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
  return libraryHelper;
}

LRESULT ServerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto found = Windows().find(hwnd);
  ServerObject* object = found != Windows().end() ? found->second : nullptr;
  // Uses the 16-bit layout of WM_COMMAND: wParam is the control id alone, and the notification
  // code sits in the high word of lParam.
  if (object != nullptr && message == WM_COMMAND && wParam == kShapeCaptionEditId && HIWORD(lParam) == EN_CHANGE) {
    // The buffer takes 255 characters and a terminator, so a longer caption reaches the object cut
    // to that length.
    char text[256] = {};
    GetWindowText(GetDlgItem(hwnd, kShapeCaptionEditId), text, sizeof text);
    object->CaptionEdited(text);
    return 0;
  }
  if (object != nullptr && message == WM_CLOSE) {
    object->WindowClosing();
    // WM_CLOSE is not passed on: WindowClosing has already destroyed the window through
    // HideWindow, and the object itself may be gone by now.
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Makes objects of one fixed kind. Three static instances exist, so Release never deletes them and
// only lowers the shared lock count.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(Kind kind) : kind_(kind) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factories live as long as the library: a reference is a server lock.
  ULONG AddRef() override { return static_cast<ULONG>(++serverLocks); }
  ULONG Release() override { return static_cast<ULONG>(--serverLocks); }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    // The object has no outer unknown to delegate to, so aggregation is refused before anything is
    // created.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // Both registrations come before the object exists, since its first DoVerb creates a window of
    // the server class with an edit control inside.
    RegisterWindowClass();
    RegisterControlClasses();
    auto* made = new ServerObject(kind_);
    HRESULT result = static_cast<IOleObject*>(made)->QueryInterface(riid, object);
    static_cast<IOleObject*>(made)->Release();
    return result;
  }
  HRESULT LockServer(BOOL lock) override {
    serverLocks += lock ? 1 : -1;
    return S_OK;
  }

 private:
  static void RegisterWindowClass() {
    WNDCLASS existing{};
    // CreateInstance runs this for every object; once the class is known there is nothing left to
    // do. EndLibraryWindows removes it again, so the first object after that registers it anew.
    if (GetClassInfo(0, kShapeWindowClass, &existing)) return;
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = ServerWindowProc;
    windowClass.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kShapeWindowClass;
    RegisterClass(&windowClass);
  }
  Kind kind_;
};

ClassFactory shapeFactory(Kind::Shape);
ClassFactory queryFactory(Kind::Query);
ClassFactory chartFactory(Kind::Chart);

}  // namespace

// Picks the static factory by class id. Its QueryInterface adds the client's reference, which
// counts as a server lock; an unknown class id or interface leaves the output null.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_INVALIDARG;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  if (IsEqualCLSID(clsid, CLSID_QmxShape)) factory = &shapeFactory;
  else if (IsEqualCLSID(clsid, CLSID_QmxQuery)) factory = &queryFactory;
  else if (IsEqualCLSID(clsid, CLSID_Plexgraph)) factory = &chartFactory;
  if (factory == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(riid, object);
}

namespace {

void EndLibraryWindows() {
  // The window goes before its class, because a class can't be unregistered while a window of it
  // still exists.
  if (libraryHelper != 0 && IsWindow(libraryHelper)) DestroyWindow(libraryHelper);
  libraryHelper = 0;
  UnregisterClass("QmxShapeHelper", 0);
  UnregisterClass(kShapeWindowClass, 0);
}

}  // namespace

// Asked just before the library is freed: with nothing live, its windows and classes go first.
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // Open server windows need no check of their own: each holds a reference on its object, so
  // liveObjects is above zero while one exists.
  if (liveObjects != 0 || serverLocks != 0) return S_FALSE;
  EndLibraryWindows();
  return S_OK;
}
