// Cursors and icons: the system's by IDC_/IDI_ number, a module's by instance and name; the
// current cursor and the cursor position.
#include <cstring>
#include <unordered_map>

#include "platform/user/cursor.h"
#include "platform/user/text.h"
#include "platform/user/userint.h"

namespace {

// Keeps one table of cursor and icon shapes, keyed by user handle, together with the current
// cursor, the pointer position and one listener. Creation and loading both search the table by
// instance, kind and name, so a name already registered yields its existing handle. The system's
// shapes enter the table on the first LoadCursor or LoadIcon. Setting a cursor and destroying the
// current one both go through MakeCurrent, which tells the listener.
constexpr WORD kSystemCursorIds[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642, 32643, 32644, 32645};
constexpr WORD kSystemIconIds[] = {32512, 32513, 32514, 32515, 32516};

struct CursorState {
  std::unordered_map<HANDLE, CursorShape> shapes;
  bool systemMade = false;
  HCURSOR current = 0;
  POINT position{0, 0};
  CursorListener listener = nullptr;
  void* listenerContext = nullptr;
};

CursorState cursors;

// The pointer leads into the table itself, so it must not be used after that entry is erased.
// Icons share UserKind::Cursor, so callers that care about the kind check isIcon themselves.
CursorShape* FindShape(HANDLE handle) {
  if (GetUserHandleKind(handle) != UserKind::Cursor) return nullptr;
  auto found = cursors.shapes.find(handle);
  return found == cursors.shapes.end() ? nullptr : &found->second;
}

// A numbered shape has an empty name and a text one has id 0; testing both fields keeps the two
// sorts from matching each other.
bool NameMatches(const CursorShape& shape, const char* name) {
  if (IS_INTRESOURCE(name)) return shape.name[0] == '\0' && shape.id == reinterpret_cast<std::uintptr_t>(name);
  return shape.id == 0 && lstrcmpi(shape.name, name) == 0;
}

HANDLE Find(HINSTANCE instance, const char* name, bool icon) {
  for (auto& [handle, shape] : cursors.shapes) {
    // The kind is part of the key because the system uses the same numbers twice: 32512 is both a
    // cursor and an icon.
    if (shape.instance == instance && shape.isIcon == icon && NameMatches(shape, name)) return handle;
  }
  return 0;
}

HANDLE Make(HINSTANCE instance, const char* name, bool icon, int hotX, int hotY, int width, int height) {
  if (name == nullptr || (!IS_INTRESOURCE(name) && name[0] == '\0') || (IS_INTRESOURCE(name) && name == nullptr))
    return 0;
  HANDLE existing = Find(instance, name, icon);
  // An existing entry wins: the hot spot and size passed this time are ignored.
  if (existing != 0) return existing;
  HANDLE handle = AllocUserHandle(UserKind::Cursor);
  if (handle == 0) return 0;
  CursorShape shape{};
  shape.instance = instance;
  if (IS_INTRESOURCE(name)) {
    shape.id = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
  } else {
    lstrcpyn(shape.name, name, static_cast<int>(sizeof shape.name));
  }
  shape.isIcon = icon;
  shape.hotX = icon ? 0 : hotX;
  shape.hotY = icon ? 0 : hotY;
  shape.width = width;
  shape.height = height;
  cursors.shapes[handle] = shape;
  return handle;
}

void MakeSystemShapes() {
  if (cursors.systemMade) return;
  cursors.systemMade = true;
  // Cursor 32512 has its hot spot at the top left corner; the others have it at 16,16, the middle
  // of their 32 by 32 square.
  for (WORD id : kSystemCursorIds) Make(0, MAKEINTRESOURCE(id), false, id == 32512 ? 0 : 16, id == 32512 ? 0 : 16, 32, 32);
  for (WORD id : kSystemIconIds) Make(0, MAKEINTRESOURCE(id), true, 0, 0, 32, 32);
}

void MakeCurrent(HCURSOR cursor) {
  // Setting the same cursor again does not call the listener. Otherwise the new value is stored
  // first, so a listener that calls GetCursor already sees it.
  if (cursors.current == cursor) return;
  cursors.current = cursor;
  if (cursors.listener != nullptr) cursors.listener(cursor, cursors.listenerContext);
}

BOOL Destroy(HANDLE handle, bool icon) {
  CursorShape* shape = FindShape(handle);
  if (shape == nullptr || shape->isIcon != icon) return FALSE;
  // System shapes report success but stay in the table, since MakeSystemShapes would not make them
  // again.
  if (shape->instance == 0) return TRUE;
  cursors.shapes.erase(handle);
  FreeUserHandle(handle);
  // Runs after the erase, so the listener is called when the old handle no longer has a shape.
  if (cursors.current == handle) MakeCurrent(0);
  return TRUE;
}

}  // namespace

void ResetCursors() { cursors = CursorState{}; }

HCURSOR CreateCursorHandle(HINSTANCE instance, const char* name, int hotX, int hotY, int width, int height) {
  if (instance == 0) return 0;
  return Make(instance, name, false, hotX, hotY, width, height);
}

HICON CreateIconHandle(HINSTANCE instance, const char* name, int width, int height) {
  if (instance == 0) return 0;
  return Make(instance, name, true, 0, 0, width, height);
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  MakeSystemShapes();
  return name != nullptr ? Find(instance, name, false) : 0;
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
  MakeSystemShapes();
  return name != nullptr ? Find(instance, name, true) : 0;
}

BOOL DestroyCursor(HCURSOR cursor) { return Destroy(cursor, false); }

BOOL DestroyIcon(HICON icon) { return Destroy(icon, true); }

BOOL GetCursorShape(HANDLE cursorOrIcon, CursorShape* shape) {
  CursorShape* found = FindShape(cursorOrIcon);
  if (found == nullptr || shape == nullptr) return FALSE;
  *shape = *found;
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = cursors.current;
  if (cursor != 0) {
    CursorShape* shape = FindShape(cursor);
    // An unknown handle or an icon leaves the current cursor in place; 0 skips this check and
    // removes the cursor.
    if (shape == nullptr || shape->isIcon) return previous;
  }
  MakeCurrent(cursor);
  return previous;
}

void SetCursorListener(CursorListener listener, void* context) {
  cursors.listener = listener;
  cursors.listenerContext = listener != nullptr ? context : nullptr;
}

HCURSOR GetCursor() { return cursors.current; }

void GetCursorPos(POINT* point) {
  if (point != nullptr) *point = cursors.position;
}

void SetCursorPos(int x, int y) {
  cursors.position = POINT{ClampShort(x), ClampShort(y)};
}
