// Private to the display backend (x11display.cpp, x11clipboard.cpp): the connection the files
// share. Not for use outside platform/user.
#pragma once

#include <X11/Xlib.h>

// The open connection, or null.
Display* X11Connection();
// A window of the backend's own that is never mapped: the owner of the selections it claims.
Window X11SelectionWindow();
// The server time of the last event that carried one (for selection requests).
Time X11LastEventTime();

// The clipboard's part of the connection (x11clipboard.cpp): set up after connecting, torn down
// before closing, and each event offered to it first (true when it took the event).
void StartX11Clipboard();
void StopX11Clipboard();
bool HandleX11ClipboardEvent(const XEvent& event);

// Files dropped from the desktop (x11drop.cpp, the receiving side of XDND): each window of the
// backend is made a drop target, and the drop's client messages and its data offered first.
void StartX11Drops();
void MakeX11DropTarget(Window window);
bool HandleX11DropEvent(const XEvent& event);
