// Dropped files (the drop block, WM_DROPFILES, DragQueryFile) and the recorded WinHelp calls.
#include "platform/user/shell.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/memory.h"
#include "platform/kernel/names.h"
#include "platform/user/queue.h"
#include "platform/user/text.h"
#include "platform/user/userint.h"

namespace {

// Carries dropped files from the desktop side to a window through one global memory block, and
// keeps a log of help calls. DropFiles turns the paths into DOS names, writes them and the drop
// point into the block and posts its handle; the query functions lock and parse that block again
// on each call, so nothing about a drop is kept here. Once the post succeeds the block belongs to
// the receiver, which gives it back through DragFinish. WinHelp only appends to the list in
// `shell`, which ResetShell empties.
constexpr std::size_t kNamesOffset = 8;
constexpr UINT kCountFiles = 0xFFFF;

struct ShellState {
  std::vector<WinHelpRecord> help;
};

ShellState shell;

void PutWord(BYTE* at, WORD value) {
  at[0] = LOBYTE(value);
  at[1] = HIBYTE(value);
}

WORD GetWord(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

// The names of a locked drop block, in order.
std::vector<const char*> NamesOf(const BYTE* block, DWORD size) {
  // The pointers lead into the block itself, so they hold only while the caller keeps it locked.
  std::vector<const char*> names;
  if (size < kNamesOffset) return names;
  // The start comes from the block's first word, not from kNamesOffset. With a start of 8, an
  // 8-character name has its NUL at 16 and the next name begins at 17.
  std::size_t at = GetWord(block);
  while (at < size && block[at] != 0) {
    const auto* name = reinterpret_cast<const char*>(block + at);
    std::size_t length = strnlen(name, size - at);
    if (at + length >= size) break;  // no NUL inside the block: not a name
    names.push_back(name);
    at += length + 1;
  }
  return names;
}

// The window that takes files dropped on `hwnd`: it or its nearest ancestor with WS_EX_ACCEPTFILES.
HWND FileTaker(HWND hwnd) {
  for (WindowRecord* window = FindWindowRecord(hwnd); window != nullptr; window = FindWindowRecord(window->parent)) {
    if (window->exStyle & WS_EX_ACCEPTFILES) return window->handle;
  }
  return 0;
}

bool UsesTextData(UINT command) { return command == HELP_KEY || command == HELP_PARTIALKEY || command == HELP_COMMAND; }

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (FindWindowRecord(hwnd) == nullptr) return;
  // Read, change one bit and write back, so that the window's other extended styles survive.
  auto exStyle = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
  exStyle = accept ? (exStyle | WS_EX_ACCEPTFILES) : (exStyle & ~WS_EX_ACCEPTFILES);
  SetWindowLong(hwnd, GWL_EXSTYLE, static_cast<LONG>(exStyle));
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  const auto* block = static_cast<const BYTE*>(GlobalLock(drop));
  if (block == nullptr) return 0;
  std::vector<const char*> names = NamesOf(block, GlobalSize(drop));
  UINT result = 0;
  if (index == kCountFiles) {
    result = static_cast<UINT>(names.size());
  } else if (index < names.size()) {
    if (buffer == nullptr) {
      result = static_cast<UINT>(std::strlen(names[index]));
    } else if (size > 0) {
      lstrcpyn(buffer, names[index], size);
      // Measured after the copy, so a cut name reports what arrived: 12 characters into a buffer
      // of 8 give 7. A size of 0 writes nothing and gives 0.
      result = static_cast<UINT>(lstrlen(buffer));
    }
  }
  GlobalUnlock(drop);
  return result;
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  if (point != nullptr) *point = POINT{0, 0};
  const auto* block = static_cast<const BYTE*>(GlobalLock(drop));
  if (block == nullptr) return FALSE;
  BOOL inClient = FALSE;
  if (GlobalSize(drop) >= kNamesOffset) {
    // The cast through a signed 16-bit type restores negative coordinates: a stored 0xFFFB comes
    // back as -5, a point left of or above the client area.
    if (point != nullptr) *point = POINT{static_cast<std::int16_t>(GetWord(block + 2)), static_cast<std::int16_t>(GetWord(block + 4))};
    inClient = GetWord(block + 6) == 0 ? TRUE : FALSE;
  }
  GlobalUnlock(drop);
  return inClient;
}

void DragFinish(HDROP drop) {
  if (drop != 0) GlobalFree(drop);
}

BOOL DropFiles(int x, int y, const std::vector<std::string>& linuxPaths) {
  POINT screen{ClampShort(x), ClampShort(y)};
  HWND hwnd = FileTaker(WindowFromPoint(screen));
  if (hwnd == 0) return FALSE;
  std::vector<std::string> names;
  for (const std::string& path : linuxPaths) {
    std::string ansi;
    ResolvedName resolved;
    // A path that is not absolute or cannot be converted is skipped alone; the others are still
    // dropped.
    if (path.empty() || path[0] != '/' || !Utf8ToAnsi(path, ansi)) continue;
    if (ResolveDosName(ansi.c_str(), resolved) != 0 || resolved.dosPath.empty()) continue;
    names.push_back(resolved.dosPath);
  }
  if (names.empty()) return FALSE;
  // The extra byte is the empty text that ends the list; GMEM_ZEROINIT supplies it, as the copy
  // loop below writes only the names with their NULs. One 8-character name needs 8 + 1 + 9 = 18
  // bytes.
  std::size_t size = kNamesOffset + 1;
  for (const std::string& name : names) size += name.size() + 1;
  if (size > 0xFFFF) return FALSE;  // the names' offsets must fit the block's words
  HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, static_cast<DWORD>(size));
  auto* block = static_cast<BYTE*>(GlobalLock(drop));
  if (block == nullptr) {
    if (drop != 0) GlobalFree(drop);
    return FALSE;
  }
  POINT client = screen;
  ScreenToClient(hwnd, &client);
  RECT area;
  GetClientRect(hwnd, &area);
  // The right and bottom edges are exclusive: in an area 100 wide, x = 99 is inside and x = 100 is
  // outside.
  bool outside = client.x < area.left || client.y < area.top || client.x >= area.right || client.y >= area.bottom;
  PutWord(block, static_cast<WORD>(kNamesOffset));
  PutWord(block + 2, static_cast<WORD>(client.x));
  PutWord(block + 4, static_cast<WORD>(client.y));
  PutWord(block + 6, outside ? 1 : 0);
  std::size_t at = kNamesOffset;
  for (const std::string& name : names) {
    std::memcpy(block + at, name.c_str(), name.size() + 1);
    at += name.size() + 1;
  }
  GlobalUnlock(drop);
  // Without a posted message no receiver learns of the handle, so the block is freed here.
  if (!PostMessage(hwnd, WM_DROPFILES, drop, 0)) {
    GlobalFree(drop);
    return FALSE;
  }
  return TRUE;
}

BOOL WinHelp(HWND hwnd, const char* helpFile, UINT command, std::uintptr_t data) {
  WinHelpRecord record{hwnd, helpFile != nullptr ? helpFile : "", command, 0, ""};
  if (UsesTextData(command)) {
    const auto* text = reinterpret_cast<const char*>(data);
    if (text != nullptr) record.key = text;
  } else {
    record.data = static_cast<DWORD>(data);
  }
  std::fprintf(stderr, "WinHelp: %s %u %s\n", record.file.c_str(), static_cast<unsigned>(command),
               UsesTextData(command) ? record.key.c_str() : std::to_string(record.data).c_str());
  // Moved only after the line above has printed from it.
  shell.help.push_back(std::move(record));
  return TRUE;
}

const std::vector<WinHelpRecord>& GetWinHelpRecords() { return shell.help; }

void ResetShell() { shell = ShellState{}; }
