// The start and end of OLE, the OLE clipboard over the classic one, and drag and drop.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/ole/dataInt.h"
#include "platform/ole/oleInt.h"
#include "platform/ole/storageInt.h"
#include "platform/user/atom.h"
#include "platform/user/clipboard.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/keys.h"
#include "platform/user/messages.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"
#include "platform/user/window.h"

namespace qmxole {
namespace {

// Bridges data objects to the handle-based clipboard and runs the drag loop, with one static
// OleState shared by all of it. OleSetClipboard only puts promises on the clipboard, owned by a
// hidden window; ClipboardProc has RenderFormat turn them into handles when asked, and
// OleFlushClipboard does so at once. OleGetClipboard gives back the same object while that window
// is the owner, otherwise a ClassicClipboardData that copies the clipboard's handles. DoDragDrop
// pumps messages itself and tells the targets that RegisterDragDrop stored. The last
// OleUninitialize flushes and drops the targets before it calls CoUninitialize.
constexpr UINT kRestTimer = 0x0E1E;
// Milliseconds. Without the timer GetMessage would block while the mouse rests, and a target would
// get no DragOver in which to scroll, for example.
constexpr UINT kRestInterval = 50;
const char kClipboardClass[] = "QmxOleClipboard";
const char kDragClass[] = "QmxOleDrag";

// The pointers in here are counted. Code that gives one up takes it out of the state first and
// releases it afterwards, because Release can run foreign code that calls back into these
// functions.
struct OleState {
  int startCount = 0;
  // Both windows are made on first use by HelperWindow and kept for later calls.
  HWND clipboardWindow = 0;
  HWND dragWindow = 0;
  IDataObject* clipboardData = nullptr;  // the OLE clipboard's data object, with a reference
  std::map<CLIPFORMAT, FORMATETC> promised;  // what it offers on the classic clipboard
  std::map<HWND, IDropTarget*> targets;       // with a reference each
  // Set for the whole of DoDragDrop, whose loop dispatches messages and so could be entered a
  // second time from a handler.
  bool dragging = false;
};

OleState& State() {
  static OleState state;
  return state;
}

// Registering a name again gives the same number, so the comparison works although the numbers are
// only known at run time.
bool IsStorageFormat(CLIPFORMAT format) {
  return format == RegisterClipboardFormat("Embedded Object") || format == RegisterClipboardFormat("Embed Source");
}
bool IsStreamFormat(CLIPFORMAT format) {
  return format == RegisterClipboardFormat("Link Source") || format == RegisterClipboardFormat("Link Source Descriptor");
}

// The medium a classic clipboard format travels in.
DWORD TymedOfClassic(CLIPFORMAT format) {
  if (format == CF_METAFILEPICT) return TYMED_MFPICT;
  if (format == CF_BITMAP) return TYMED_GDI;
  if (IsStorageFormat(format)) return TYMED_ISTORAGE;
  if (IsStreamFormat(format)) return TYMED_ISTREAM;
  return TYMED_HGLOBAL;
}

// A global block holding the compound-file image of a storage.
HGLOBAL ImageOfStorage(IStorage* storage) {
  // FALSE keeps the block alive when the lock bytes are released, so it can be returned; for the
  // same reason a failure has to free it by hand.
  ILockBytes* bytes = nullptr;
  if (FAILED(CreateILockBytesOnHGlobal(0, FALSE, &bytes))) return 0;
  HGLOBAL block = 0;
  GetHGlobalFromILockBytes(bytes, &block);
  IStorage* copy = nullptr;
  HRESULT result = StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &copy);
  if (SUCCEEDED(result)) {
    result = storage->CopyTo(0, nullptr, nullptr, copy);
    // A copy that cannot be committed counts as failed too, so no half-written image reaches the
    // clipboard.
    if (SUCCEEDED(result)) result = copy->Commit(STGC_DEFAULT);
    copy->Release();
  }
  bytes->Release();
  if (FAILED(result)) {
    GlobalFree(block);
    return 0;
  }
  return block;
}

// Copies a stream from its beginning into a new block the caller owns, and gives 0 when the size
// is unknown, too large or cannot be allocated. STATFLAG_NONAME spares freeing a name.
HGLOBAL BytesOfStream(IStream* stream) {
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > GLOBAL_MAX_BLOCK) return 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(stat.cbSize.QuadPart));
  if (block == 0) return 0;
  // The provider may have left the position at the end after writing.
  stream->Seek({0}, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(GlobalLock(block), static_cast<ULONG>(stat.cbSize.QuadPart), &read);
  GlobalUnlock(block);
  return block;
}

// The classic handle of a medium, which the clipboard will own.
HANDLE HandleOfMedium(const FORMATETC& format, STGMEDIUM& medium) {
  HANDLE handle = 0;
  switch (medium.tymed) {
    case TYMED_HGLOBAL:
      // A medium with pUnkForRelease still belongs to its provider, so the clipboard gets a copy.
      // Without it the handle itself passes on. The next two cases follow the same rule.
      handle = medium.pUnkForRelease != nullptr ? CopyGlobal(medium.hGlobal) : medium.hGlobal;
      break;
    case TYMED_MFPICT:
      handle = medium.pUnkForRelease != nullptr ? CopyMetafilePict(medium.hMetaFilePict) : medium.hMetaFilePict;
      break;
    case TYMED_GDI:
      handle = medium.pUnkForRelease != nullptr ? OleDuplicateData(medium.hBitmap, format.cfFormat, 0) : medium.hBitmap;
      break;
    case TYMED_ISTORAGE:
      // The clipboard holds handles, not interfaces, so the content is copied into a new block and
      // the medium can be released at once, whoever owns it.
      handle = medium.pstg != nullptr ? ImageOfStorage(medium.pstg) : 0;
      ReleaseStgMedium(&medium);
      return handle;
    case TYMED_ISTREAM:
      handle = medium.pstm != nullptr ? BytesOfStream(medium.pstm) : 0;
      ReleaseStgMedium(&medium);
      return handle;
    default:
      ReleaseStgMedium(&medium);
      return 0;
  }
  // Only after a copy was made: with no pUnkForRelease this would free the very handle that is
  // being returned.
  if (medium.pUnkForRelease != nullptr) ReleaseStgMedium(&medium);
  return handle;
}

// Renders one promised format of the OLE clipboard's data object onto the classic clipboard.
void RenderFormat(CLIPFORMAT cf) {
  OleState& state = State();
  auto found = state.promised.find(cf);
  if (state.clipboardData == nullptr || found == state.promised.end()) return;
  // A copy, so that whatever GetData writes into it leaves the stored promise as it was.
  FORMATETC format = found->second;
  STGMEDIUM medium{};
  if (state.clipboardData->GetData(&format, &medium) != S_OK) return;
  HANDLE handle = HandleOfMedium(format, medium);
  // The clipboard owns the handle from here on. It must already be open, which is up to the caller
  // or, for WM_RENDERFORMAT, to the program asking for the data.
  if (handle != 0) SetClipboardData(cf, handle);
}

// Forgets the promises and lets the data object go. The pointer is cleared before Release, so a
// call back from the object's destruction finds no data; calling it with nothing held does no
// harm.
void ReleaseClipboardData() {
  OleState& state = State();
  state.promised.clear();
  IDataObject* data = state.clipboardData;
  state.clipboardData = nullptr;
  if (data != nullptr) data->Release();
}

LRESULT ClipboardProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RENDERFORMAT:
      // No OpenClipboard here: the program that asked for the format has the clipboard open while
      // this message is handled.
      RenderFormat(static_cast<CLIPFORMAT>(wParam));
      return 0;
    case WM_RENDERALLFORMATS:
      // This message comes when the owner window is going away with promises left. Unlike for
      // WM_RENDERFORMAT, the clipboard has to be opened here.
      if (OpenClipboard(hwnd)) {
        std::vector<CLIPFORMAT> formats;
        // The numbers are copied first because GetData runs foreign code that could change the map
        // during the walk. RenderFormat looks each one up again and skips those that are gone.
        for (auto& [cf, format] : State().promised) formats.push_back(cf);
        for (CLIPFORMAT cf : formats) RenderFormat(cf);
        CloseClipboard();
      }
      ReleaseClipboardData();
      return 0;
    case WM_DESTROYCLIPBOARD:
      // The clipboard was emptied, so nobody can ask for the promised formats any more.
      ReleaseClipboardData();
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Nothing to handle here: DoDragDrop takes this window's mouse and timer messages from the queue
// without dispatching them.
LRESULT DragProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Gives the window kept in `window`, making it again if it was destroyed meanwhile. It has no size
// and is not made visible; it serves as clipboard owner or mouse capture. The result is 0 when it
// cannot be created.
HWND HelperWindow(HWND& window, const char* className, WNDPROC procedure) {
  if (window != 0 && IsWindow(window)) return window;
  RegisterGlobalClass(className, procedure, 0, -1);
  window = CreateWindow(className, "", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
  return window;
}

// A data object that reads the classic clipboard.
class ClassicClipboardData final : public ComObject<IDataObject, IID_IDataObject> {
 public:
  // The medium gets a copy with no pUnkForRelease, so the caller owns it and frees it with
  // ReleaseStgMedium. The clipboard's own handle must not be lent out, as it can vanish once the
  // clipboard is closed.
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    HRESULT result = QueryGetData(format);
    if (result != S_OK) return result;
    if (!OpenClipboard(0)) return CLIPBRD_E_CANT_OPEN;
    HANDLE handle = GetClipboardData(format->cfFormat);
    result = handle != 0 ? MediumOf(format->cfFormat, handle, *medium) : DV_E_FORMATETC;
    CloseClipboard();
    return result;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return DV_E_FORMATETC;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // tymed is a set of bits, and one match is enough. CF_TEXT asked for as TYMED_HGLOBAL |
    // TYMED_ISTREAM is 5 & 1 = 1 and passes; TYMED_ISTREAM alone is 4 & 1 = 0 and is refused.
    if ((format->tymed & TymedOfClassic(format->cfFormat)) == 0) return DV_E_TYMED;
    return IsClipboardFormatAvailable(format->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) override {
    if (format == nullptr || canonical == nullptr) return E_INVALIDARG;
    *canonical = *format;
    // The data does not depend on a target device, which DATA_S_SAMEFORMATETC tells the caller as
    // well.
    canonical->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (formats == nullptr) return E_INVALIDARG;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> list;
    if (OpenClipboard(0)) {
      // Format 0 both starts the enumeration and marks its end.
      for (UINT cf = EnumClipboardFormats(0); cf != 0; cf = EnumClipboardFormats(cf))
        list.push_back({static_cast<CLIPFORMAT>(cf), nullptr, DVASPECT_CONTENT, -1, TymedOfClassic(static_cast<CLIPFORMAT>(cf))});
      CloseClipboard();
    }
    // Text can be available without being in the list, for instance when the clipboard could not
    // be opened and the list is empty.
    if (IsClipboardFormatAvailable(CF_TEXT) &&
        std::none_of(list.begin(), list.end(), [](const FORMATETC& f) { return f.cfFormat == CF_TEXT; }))
      list.push_back({CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    *formats = NewFormatEnumerator(list);
    return S_OK;
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA** advises) override {
    if (advises != nullptr) *advises = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  // Fills `medium` with a copy of the handle. The tymed is set last, so after a failure it is
  // still the empty one GetData put there, and releasing the medium frees nothing.
  static HRESULT MediumOf(CLIPFORMAT cf, HANDLE handle, STGMEDIUM& medium) {
    DWORD tymed = TymedOfClassic(cf);
    switch (tymed) {
      case TYMED_MFPICT:
        medium.hMetaFilePict = CopyMetafilePict(handle);
        if (medium.hMetaFilePict == 0) return E_OUTOFMEMORY;
        break;
      case TYMED_GDI:
        medium.hBitmap = static_cast<HBITMAP>(OleDuplicateData(handle, CF_BITMAP, 0));
        if (medium.hBitmap == 0) return E_OUTOFMEMORY;
        break;
      case TYMED_ISTORAGE: {
        HGLOBAL copy = CopyGlobal(handle);
        ILockBytes* bytes = nullptr;
        // TRUE passes the block to the lock bytes, which free it with their last reference. If
        // they could not be made, the block is still ours to free.
        if (copy == 0 || FAILED(CreateILockBytesOnHGlobal(copy, TRUE, &bytes))) {
          if (copy != 0) GlobalFree(copy);
          return E_OUTOFMEMORY;
        }
        HRESULT result = StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                                                    nullptr, 0, &medium.pstg);
        // An opened storage holds its own reference to the bytes. If opening failed, this release
        // is the last one and takes the copied block with it.
        bytes->Release();
        // The block was copied but holds no readable compound file, so this is a format error and
        // not a lack of memory.
        if (FAILED(result)) return DV_E_FORMATETC;
        break;
      }
      case TYMED_ISTREAM: {
        HGLOBAL copy = CopyGlobal(handle);
        if (copy == 0 || FAILED(CreateStreamOnHGlobal(copy, TRUE, &medium.pstm))) {
          if (copy != 0) GlobalFree(copy);
          return E_OUTOFMEMORY;
        }
        break;
      }
      default:
        medium.hGlobal = CopyGlobal(handle);
        if (medium.hGlobal == 0) return E_OUTOFMEMORY;
        break;
    }
    medium.tymed = tymed;
    return S_OK;
  }
};

// ---- Drag and drop -------------------------------------------------------------------------

IDropTarget* TargetOf(HWND window) {
  OleState& state = State();
  // Registrations of windows that are gone are dropped.
  for (auto it = state.targets.begin(); it != state.targets.end();) {
    if (!IsWindow(it->first)) {
      IDropTarget* stale = it->second;
      it = state.targets.erase(it);
      stale->Release();
    } else {
      ++it;
    }
  }
  // Climbs through the parents, so a control without a registration counts as part of a registered
  // window above it. The result carries no reference; a caller that keeps it must add one.
  for (HWND hwnd = window; hwnd != 0; hwnd = GetParent(hwnd)) {
    auto found = state.targets.find(hwnd);
    if (found != state.targets.end()) return found->second;
  }
  // Also the way out for window 0, which RegisterDragDrop passes just to have the loop above run.
  return nullptr;
}

// The keys down now as MK_ flags, for loop turns that had no mouse message to take them from.
// GetAsyncKeyState sets the top bit of a key that is down, which makes its result negative.
DWORD KeyState() {
  DWORD keys = 0;
  if (GetAsyncKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetAsyncKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetAsyncKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (GetAsyncKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetAsyncKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  return keys;
}

}  // namespace

void EndOleClipboardAndDrag() {
  OleState& state = State();
  // Renders the promises while the data object still exists, so the copied data outlives OLE.
  if (state.clipboardData != nullptr) OleFlushClipboard();
  // Moved to a local map, so a target whose Release calls RevokeDragDrop cannot change the map
  // being walked. The clear is needed because a moved-from map need not be empty.
  std::map<HWND, IDropTarget*> targets = std::move(state.targets);
  state.targets.clear();
  for (auto& [hwnd, target] : targets) target->Release();
}

}  // namespace qmxole

using namespace qmxole;

DWORD OleBuildVersion() { return CoBuildVersion(); }

// S_OK for the first start and S_FALSE for later ones; both are successes and each needs its own
// OleUninitialize. A failed CoInitialize is not counted.
HRESULT OleInitialize(IMalloc* malloc) {
  HRESULT result = CoInitialize(malloc);
  if (FAILED(result)) return result;
  return State().startCount++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  OleState& state = State();
  // A call too many stops here and does not take a count from the component base.
  if (state.startCount == 0) return;
  // Must come before CoUninitialize: the data object and the targets may live in server libraries
  // that it can unload.
  if (--state.startCount == 0) EndOleClipboardAndDrag();
  CoUninitialize();
}

// Null `data` just empties the clipboard. Otherwise each format the object offers is promised, and
// the object is kept to render them later.
HRESULT OleSetClipboard(IDataObject* data) {
  OleState& state = State();
  HWND window = HelperWindow(state.clipboardWindow, kClipboardClass, ClipboardProc);
  if (window == 0 || !OpenClipboard(window)) return CLIPBRD_E_CANT_OPEN;
  if (!EmptyClipboard()) {  // tells the previous owner (this window: the old data object goes)
    CloseClipboard();
    return CLIPBRD_E_CANT_EMPTY;
  }
  // For an object still held although no WM_DESTROYCLIPBOARD reached the helper window. It has to
  // happen before the new promises are stored.
  ReleaseClipboardData();
  HRESULT result = S_OK;
  if (data != nullptr) {
    IEnumFORMATETC* formats = nullptr;
    result = data->EnumFormatEtc(DATADIR_GET, &formats);
    if (SUCCEEDED(result) && formats != nullptr) {
      // The reference is taken only once there is an enumerator, so on failure the clipboard is
      // left empty and nothing is held.
      data->AddRef();
      state.clipboardData = data;
      FORMATETC format{};
      while (formats->Next(1, &format, nullptr) == S_OK) {
        // The first offer of a format wins: CF_TEXT listed as a global block and then as a stream
        // is promised as the block. Format 0 is no format.
        if (format.cfFormat == 0 || state.promised.count(format.cfFormat) != 0) continue;
        if (format.dwAspect != DVASPECT_CONTENT) continue;
        format.ptd = nullptr;
        state.promised[format.cfFormat] = format;
        // A null handle is a promise: the system sends WM_RENDERFORMAT to the owner window when
        // somebody wants the data.
        SetClipboardData(format.cfFormat, 0);
      }
      formats->Release();
      result = S_OK;
    } else if (SUCCEEDED(result)) {
      result = E_FAIL;
    }
  }
  CloseClipboard();
  return result;
}

HRESULT OleGetClipboard(IDataObject** data) {
  if (data == nullptr) return E_INVALIDARG;
  OleState& state = State();
  // While our window still owns the clipboard, the object itself goes back and nothing is
  // rendered. The test for 0 matters because without an owner and a helper window both sides would
  // be 0 and equal.
  if (state.clipboardData != nullptr && GetClipboardOwner() == state.clipboardWindow && state.clipboardWindow != 0) {
    state.clipboardData->AddRef();
    *data = state.clipboardData;
    return S_OK;
  }
  *data = new ClassicClipboardData;
  return S_OK;
}

// Replaces every promise that can be rendered with real data and lets the object go. The clipboard
// is not emptied, so the window stays its owner; OleGetClipboard then makes a ClassicClipboardData
// because clipboardData is null.
HRESULT OleFlushClipboard() {
  OleState& state = State();
  if (state.clipboardData == nullptr) return S_OK;
  if (!OpenClipboard(state.clipboardWindow)) return CLIPBRD_E_CANT_OPEN;
  std::vector<CLIPFORMAT> formats;
  for (auto& [cf, format] : state.promised) formats.push_back(cf);
  for (CLIPFORMAT cf : formats) RenderFormat(cf);
  ReleaseClipboardData();
  CloseClipboard();
  return S_OK;
}

// Compares the pointer itself, so another interface pointer of the same object gives S_FALSE.
HRESULT OleIsCurrentClipboard(IDataObject* data) {
  OleState& state = State();
  return data != nullptr && data == state.clipboardData && GetClipboardOwner() == state.clipboardWindow ? S_OK : S_FALSE;
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
  if (!IsWindow(window)) return DRAGDROP_E_INVALIDHWND;
  if (target == nullptr) return E_INVALIDARG;
  TargetOf(0);  // drops registrations of windows that are gone
  OleState& state = State();
  if (state.targets.count(window) != 0) return DRAGDROP_E_ALREADYREGISTERED;
  // Held until RevokeDragDrop, the end of OLE, or the cleaning in TargetOf once the window is
  // gone.
  target->AddRef();
  state.targets[window] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
  OleState& state = State();
  auto found = state.targets.find(window);
  if (found == state.targets.end()) return DRAGDROP_E_NOTREGISTERED;
  IDropTarget* target = found->second;
  // `found` is invalid after this, so the target was saved first. It is released last, when the
  // map no longer knows it.
  state.targets.erase(found);
  target->Release();
  return S_OK;
}

// Loops until QueryContinueDrag answers something other than S_OK. Each turn takes one message,
// asks the source, and then tells the target under the mouse. The call does not return before the
// drag is over, and *effect stays DROPEFFECT_NONE unless a drop succeeds.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowedEffects, DWORD* effect) {
  if (data == nullptr || source == nullptr || effect == nullptr) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  OleState& state = State();
  if (state.dragging) return E_UNEXPECTED;
  HWND window = HelperWindow(state.dragWindow, kDragClass, DragProc);
  if (window == 0) return E_OUTOFMEMORY;
  state.dragging = true;
  // Foreign code runs throughout the loop and could drop the last other reference to either
  // object.
  data->AddRef();
  source->AddRef();
  // With the capture, mouse messages come to the drag window whichever window the mouse is over.
  HWND previousCapture = SetCapture(window);
  SetTimer(window, kRestTimer, kRestInterval, nullptr);
  IDropTarget* target = nullptr;  // with a reference while over it
  DWORD current = DROPEFFECT_NONE;
  HRESULT outcome = DRAGDROP_S_CANCEL;
  bool quit = false;
  int quitCode = 0;
  // The first turn waits for no message, so a target already under the mouse gets its DragEnter at
  // once.
  bool first = true;
  while (true) {
    bool escape = false;
    bool fromMouse = false;
    DWORD mouseKeys = 0;
    if (!first) {
      MSG message{};
      // GetMessage gives 0 for WM_QUIT. The drag then ends as if by Escape, and the quit is posted
      // again at the end for the outer message loop.
      if (!GetMessage(&message, 0, 0, 0)) {
        quit = true;
        quitCode = static_cast<int>(message.wParam);
        escape = true;
      } else if (message.message == WM_KEYDOWN || message.message == WM_KEYUP || message.message == WM_SYSKEYDOWN ||
                 message.message == WM_SYSKEYUP || message.message == WM_CHAR) {
        // Keyboard messages are swallowed, so nothing is typed into the focused window during a
        // drag. Shift and Ctrl still count through the key flags.
        escape = message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE;
      } else if (message.hwnd == window && message.message == WM_TIMER) {
        // a rest: the target hears again where the mouse is
      } else if (message.hwnd == window && message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST) {
        // A move or a button: the keys as they were with that message.
        fromMouse = true;
        mouseKeys = message.wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL);
      } else {
        TranslateMessage(&message);
        DispatchMessage(&message);
        if (GetCapture() != window) escape = true;  // something took the mouse away
      }
    }
    first = false;
    DWORD keys = fromMouse ? mouseKeys : KeyState();
    HRESULT next = source->QueryContinueDrag(escape || GetAsyncKeyState(VK_ESCAPE) < 0 ? TRUE : FALSE, keys);
    POINT cursor{};
    GetCursorPos(&cursor);
    POINTL point{cursor.x, cursor.y};
    if (next == S_OK) {
      IDropTarget* under = TargetOf(WindowFromPoint(cursor));
      if (under != target) {
        if (target != nullptr) {
          target->DragLeave();
          target->Release();
        }
        target = under;
        current = DROPEFFECT_NONE;
        if (target != nullptr) {
          // Our own reference, because the target may revoke its registration during the drag and
          // the map's reference would go with it.
          target->AddRef();
          // Goes in as what the source allows and comes back as what the target chose.
          current = allowedEffects;
          if (FAILED(target->DragEnter(data, keys, point, &current))) current = DROPEFFECT_NONE;
        }
      } else if (target != nullptr) {
        current = allowedEffects;
        if (FAILED(target->DragOver(keys, point, &current))) current = DROPEFFECT_NONE;
      }
      // Drops effects the source did not allow but keeps the scroll bit. With copy and move
      // allowed (3), a target answering link (4) ends up with 4 & 3 = 0, no effect.
      current &= allowedEffects | DROPEFFECT_SCROLL;
      if (source->GiveFeedback(current) == DRAGDROP_S_USEDEFAULTCURSORS)
        SetCursor(LoadCursor(0, IDC_ARROW));
      continue;
    }
    // The target must have accepted in its last answer. The scroll bit alone is not acceptance, so
    // a drop there ends in DragLeave and a cancel.
    if (next == DRAGDROP_S_DROP && target != nullptr && (current & ~DROPEFFECT_SCROLL) != DROPEFFECT_NONE) {
      DWORD dropped = current & ~DROPEFFECT_SCROLL;
      if (FAILED(target->Drop(data, keys, point, &dropped))) dropped = DROPEFFECT_NONE;
      *effect = dropped & allowedEffects;
      outcome = DRAGDROP_S_DROP;
    } else {
      if (target != nullptr) target->DragLeave();
      // A drop nobody accepted is reported as cancelled, while an error from the source is passed
      // on unchanged.
      outcome = next == DRAGDROP_S_DROP || next == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : next;
    }
    break;
  }
  if (target != nullptr) target->Release();
  KillTimer(window, kRestTimer);
  // Another window may have taken the capture meanwhile, and it must not lose it here.
  if (GetCapture() == window) ReleaseCapture();
  if (previousCapture != 0 && IsWindow(previousCapture)) SetCapture(previousCapture);
  source->Release();
  data->Release();
  state.dragging = false;
  if (quit) PostQuitMessage(quitCode);
  return outcome;
}

// Does not flush: the data object is let go before the clipboard window is destroyed, so messages
// sent by its destruction find nothing to render. Objects are released before ResetComForTests
// removes the server libraries.
void ResetOleForTests() {
  OleState& state = State();
  state.dragging = false;
  ReleaseClipboardData();
  std::map<HWND, IDropTarget*> targets = std::move(state.targets);
  state.targets.clear();
  for (auto& [hwnd, target] : targets) target->Release();
  if (state.clipboardWindow != 0 && IsWindow(state.clipboardWindow)) DestroyWindow(state.clipboardWindow);
  if (state.dragWindow != 0 && IsWindow(state.dragWindow)) DestroyWindow(state.dragWindow);
  state.clipboardWindow = 0;
  state.dragWindow = 0;
  state.startCount = 0;
  ResetComForTests();
  ReloadRegistrationDatabase();
  SetOleServerGate(nullptr, nullptr);
  SetLockBytesFailureCountdownForTests(0);
}
