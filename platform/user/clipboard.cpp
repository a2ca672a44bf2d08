// The clipboard: the formats in the order set, their handles or promises, the opening window, the
// owner, and the bridge to the desktop's clipboard (clipboard.h).
#include "platform/user/clipboard.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"

namespace {

struct FormatEntry {
  UINT format;
  HANDLE data;    // 0 while promised
  bool promised;  // set with a null handle and not rendered yet
  bool asked;     // WM_RENDERFORMAT was sent for the promise
};

struct ClipboardState {
  std::vector<FormatEntry> formats;  // the order set
  bool open = false;
  HWND openWindow = 0;
  HWND owner = 0;
  int rendering = 0;          // WM_RENDERFORMAT or WM_RENDERALLFORMATS under way: the owner may set data
  bool textChanged = false;   // this session set, replaced or emptied away CF_TEXT
  HGLOBAL desktopText = 0;    // the last text fetched from the desktop
  std::optional<ClipboardBridge> bridge;
};

ClipboardState clip;

// Counts a render under way for as long as the scope lasts (also when a Throw leaves it).
struct Rendering {
  Rendering() { ++clip.rendering; }
  ~Rendering() { --clip.rendering; }
  Rendering(const Rendering&) = delete;
  Rendering& operator=(const Rendering&) = delete;
};

FormatEntry* Find(UINT format) {
  for (FormatEntry& entry : clip.formats) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

// Frees a handle the clipboard owns, by the kind of its format.
void FreeData(UINT format, HANDLE data) {
  if (data == 0) return;
  if (format == CF_BITMAP || format == CF_DSPBITMAP || format == CF_PALETTE ||
      (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST)) {
    DeleteObject(data);
    return;
  }
  if (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) return;
  if (format == CF_METAFILEPICT || format == CF_DSPMETAFILEPICT) {
    if (const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(data)); picture != nullptr) {
      if (GlobalSize(data) >= sizeof(METAFILEPICT) && picture->hMF != 0) DeleteMetaFile(picture->hMF);
      GlobalUnlock(data);
    }
  }
  GlobalFree(data);
}

void ForgetDesktopText() {
  if (clip.desktopText != 0) GlobalFree(clip.desktopText);
  clip.desktopText = 0;
}

void FreeAll() {
  std::vector<FormatEntry> formats;
  formats.swap(clip.formats);
  for (const FormatEntry& entry : formats) FreeData(entry.format, entry.data);
  ForgetDesktopText();
}

bool MaySet() { return clip.open || clip.rendering > 0; }

// Asks the owner to render a promised format, once per promise.
void Render(UINT format) {
  FormatEntry* entry = Find(format);
  if (entry == nullptr || !entry->promised || entry->asked) return;
  entry->asked = true;
  if (clip.owner == 0 || !IsWindow(clip.owner)) return;
  Rendering rendering;
  SendMessage(clip.owner, WM_RENDERFORMAT, static_cast<WPARAM>(format), 0);
}

// The desktop's text as a global block the clipboard keeps, or 0.
HGLOBAL FetchDesktopText() {
  if (!clip.bridge || clip.bridge->fetchText == nullptr) return 0;
  std::string text;
  if (!clip.bridge->fetchText(text, clip.bridge->context)) return 0;
  std::size_t length = std::min<std::size_t>(std::strlen(text.c_str()), GLOBAL_MAX_BLOCK - 1);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(length + 1));
  if (block == 0) return 0;
  if (auto* bytes = static_cast<char*>(GlobalLock(block)); bytes != nullptr) {
    std::memcpy(bytes, text.data(), length);
    bytes[length] = '\0';
    GlobalUnlock(block);
  }
  ForgetDesktopText();
  clip.desktopText = block;
  return block;
}

bool DesktopHasText() {
  if (!clip.bridge || clip.bridge->fetchText == nullptr) return false;
  std::string text;
  return clip.bridge->fetchText(text, clip.bridge->context);
}

}  // namespace

BOOL OpenClipboard(HWND hwnd) {
  if (hwnd != 0 && !IsWindow(hwnd)) return FALSE;
  if (clip.open) return clip.openWindow == hwnd ? TRUE : FALSE;
  clip.open = true;
  clip.openWindow = hwnd;
  clip.textChanged = false;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!clip.open) return FALSE;
  clip.open = false;
  clip.openWindow = 0;
  ForgetDesktopText();
  bool offer = clip.textChanged;
  clip.textChanged = false;
  if (offer && clip.bridge && clip.bridge->offerText != nullptr) clip.bridge->offerText(clip.bridge->context);
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!clip.open) return FALSE;
  const HWND opener = clip.openWindow;
  if (clip.owner != 0 && IsWindow(clip.owner)) SendMessage(clip.owner, WM_DESTROYCLIPBOARD, 0, 0);
  if (Find(CF_TEXT) != nullptr) clip.textChanged = true;
  FreeAll();
  clip.owner = IsWindow(opener) ? opener : 0;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (format == 0 || !MaySet()) return 0;
  if (format == CF_TEXT) clip.textChanged = true;
  FormatEntry* entry = Find(format);
  if (entry == nullptr) {
    clip.formats.push_back(FormatEntry{format, data, data == 0, false});
    return data;
  }
  if (entry->data != data) FreeData(format, entry->data);
  entry->data = data;
  entry->promised = data == 0;
  entry->asked = false;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!clip.open) return 0;
  Render(format);
  if (FormatEntry* entry = Find(format)) return entry->data;
  if (format != CF_TEXT) return 0;
  // The desktop's text, fetched once per opening: the handle stays good until the clipboard closes.
  return clip.desktopText != 0 ? clip.desktopText : FetchDesktopText();
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (Find(format) != nullptr) return TRUE;
  return format == CF_TEXT && DesktopHasText() ? TRUE : FALSE;
}

UINT EnumClipboardFormats(UINT format) {
  if (!clip.open || clip.formats.empty()) return 0;
  if (format == 0) return clip.formats.front().format;
  for (std::size_t i = 0; i + 1 < clip.formats.size(); ++i) {
    if (clip.formats[i].format == format) return clip.formats[i + 1].format;
  }
  return 0;
}

int CountClipboardFormats() { return static_cast<int>(clip.formats.size()); }

HWND GetClipboardOwner() { return IsWindow(clip.owner) ? clip.owner : 0; }

HWND GetOpenClipboardWindow() { return clip.open && IsWindow(clip.openWindow) ? clip.openWindow : 0; }

void SetClipboardBridge(const ClipboardBridge* bridge) {
  if (bridge == nullptr) {
    clip.bridge.reset();
  } else {
    clip.bridge = *bridge;
  }
}

bool GetClipboardTextForDesktop(std::string& cp1252) {
  Render(CF_TEXT);
  FormatEntry* entry = Find(CF_TEXT);
  if (entry == nullptr || entry->data == 0) return false;
  const auto* bytes = static_cast<const char*>(GlobalLock(entry->data));
  if (bytes == nullptr) return false;
  DWORD size = GlobalSize(entry->data);
  cp1252.assign(bytes, static_cast<std::size_t>(std::find(bytes, bytes + size, '\0') - bytes));
  GlobalUnlock(entry->data);
  return true;
}

void ClipboardWindowDestroying(HWND hwnd) {
  if (hwnd == 0 || clip.owner != hwnd) return;
  bool promised = std::any_of(clip.formats.begin(), clip.formats.end(), [](const FormatEntry& entry) { return entry.promised; });
  if (promised) {
    Rendering rendering;
    SendMessage(hwnd, WM_RENDERALLFORMATS, 0, 0);
  }
  // What is still promised can never be rendered now.
  std::erase_if(clip.formats, [](const FormatEntry& entry) { return entry.promised; });
  if (clip.owner == hwnd) clip.owner = 0;
}

void ClipboardWindowGone(HWND hwnd) {
  if (hwnd == 0) return;
  if (clip.owner == hwnd) {
    clip.owner = 0;
    std::erase_if(clip.formats, [](const FormatEntry& entry) { return entry.promised; });
  }
  if (clip.open && clip.openWindow == hwnd) CloseClipboard();
}

void ResetClipboard() {
  FreeAll();
  clip = ClipboardState{};  // the bridge too: the display connection goes with the reset
}
