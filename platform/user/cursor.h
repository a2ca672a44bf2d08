// Cursors and icons of the USER stand-in, as handles with a name, a hot spot and a size.
//
// The system's cursors and icons (instance 0, IDC_ and IDI_ numbers) exist from the start. The
// resource library makes its own with CreateCursorHandle and CreateIconHandle; LoadCursor and
// LoadIcon then find them by instance and name. Loading the same cursor twice gives the same
// handle. Images come with the raster device; the shape record keeps room for them.
#pragma once

#include "platform/types.h"
#include "platform/user/window.h"

QMX_PLATFORM_API_BEGIN
inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCE(32515);
inline const char* const IDC_UPARROW = MAKEINTRESOURCE(32516);
inline const char* const IDC_SIZE = MAKEINTRESOURCE(32640);
inline const char* const IDC_ICON = MAKEINTRESOURCE(32641);
inline const char* const IDC_SIZENWSE = MAKEINTRESOURCE(32642);
inline const char* const IDC_SIZENESW = MAKEINTRESOURCE(32643);
inline const char* const IDC_SIZEWE = MAKEINTRESOURCE(32644);
inline const char* const IDC_SIZENS = MAKEINTRESOURCE(32645);

inline const char* const IDI_APPLICATION = MAKEINTRESOURCE(32512);
inline const char* const IDI_HAND = MAKEINTRESOURCE(32513);
inline const char* const IDI_QUESTION = MAKEINTRESOURCE(32514);
inline const char* const IDI_EXCLAMATION = MAKEINTRESOURCE(32515);
inline const char* const IDI_ASTERISK = MAKEINTRESOURCE(32516);

// What a cursor or icon handle stands for.
struct CursorShape {
  HINSTANCE instance;  // 0 for the system's
  WORD id;             // the number of a MAKEINTRESOURCE name, else 0
  char name[64];       // the text name (empty for a numbered one)
  bool isIcon;
  int hotX, hotY;      // 0 for icons
  int width, height;
};

// Makes a cursor (or icon) of a module: `name` is a text (up to 63 bytes kept) or MAKEINTRESOURCE.
// A second registration of the same instance and name returns the existing handle unchanged.
// 0 when instance is 0, the name is null or empty, or the handle table is full.
HCURSOR CreateCursorHandle(HINSTANCE instance, const char* name, int hotX, int hotY, int width,
                           int height);
HICON CreateIconHandle(HINSTANCE instance, const char* name, int width, int height);

// The cursor or icon of `instance` (0: the system's IDC_/IDI_ ones) with that name (texts compare
// without case). 0 when there is none.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HICON LoadIcon(HINSTANCE instance, const char* name);
// Frees a module's cursor or icon (system ones stay; TRUE). FALSE for an invalid handle or one of
// the other kind. A destroyed cursor that is the current one leaves no cursor set.
BOOL DestroyCursor(HCURSOR cursor);
BOOL DestroyIcon(HICON icon);
// Copies what the handle stands for. FALSE for an invalid handle.
BOOL GetCursorShape(HANDLE cursorOrIcon, CursorShape* shape);

// Sets the mouse cursor (0: none). Returns the previous one. A handle that is no cursor is refused
// (nothing changes, the current one is returned).
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display backend's ear for the cursor: the listener is called with the new cursor (0: none)
// whenever the current one changes, by SetCursor or by the current one being destroyed. A null
// listener removes it; the test reset removes it too.
using CursorListener = void (*)(HCURSOR cursor, void* context);
void SetCursorListener(CursorListener listener, void* context);
// The cursor position on the screen, kept for messages; the display backend and tests move it.
void GetCursorPos(POINT* point);
void SetCursorPos(int x, int y);

QMX_PLATFORM_API_END
