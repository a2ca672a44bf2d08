// MDI: the client window of class "MDICLIENT" that holds the child windows of a frame, and the
// default procedures of frames and children.
//
// The client keeps, per client window, the Window menu and first child id of its
// CLIENTCREATESTRUCT and the active child. Invariants (CheckMdiState): the active child of a live
// client is 0 or a live child of that client; a client record exists only for a live client.
// WM_MDIACTIVATE reaches a child with wParam TRUE when it is being activated, FALSE when it is
// being deactivated, and lParam MAKELONG(the window activated, the window deactivated).
#pragma once

#include "platform/user/window.h"

QMX_PLATFORM_API_BEGIN

// lpCreateParams of the MDI client's CreateWindow.
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu;
  UINT idFirstChild;
};

// lParam of WM_MDICREATE; the child's WM_CREATE finds it as CREATESTRUCT::lpCreateParams.
struct MDICREATESTRUCT {
  const char* szClass;
  const char* szTitle;
  HINSTANCE hOwner;
  int x, y, cx, cy;  // CW_USEDEFAULT: cascaded positions, the client's size less the offset
  DWORD style;       // WS_CHILD is added
  LPARAM lParam;
};

// Registers the system class "MDICLIENT" unless it exists (the host calls it before creating a
// client; the tests' reset of USER removes it). TRUE when it exists afterwards.
BOOL RegisterMdiClientClass();

// The client's messages: WM_MDICREATE (lParam MDICREATESTRUCT*) → the new child (activated), 0 on
// failure; WM_MDIDESTROY (wParam child) destroys the child after activating the next one; 
// WM_MDIACTIVATE (wParam child); WM_MDIGETACTIVE → MAKELONG(active child, maximized);
// WM_MDINEXT activates the next child.
LRESULT DefMDIChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Frames: WM_SIZE fits the client into the frame's client area; everything else DefWindowProc.
LRESULT DefFrameProc(HWND hwnd, HWND mdiClient, UINT message, WPARAM wParam, LPARAM lParam);

// Tests: null when the invariants above hold, else the first broken one.
const char* CheckMdiState();

QMX_PLATFORM_API_END
