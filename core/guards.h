// Scope guards of the module: every resource that must go back when a scope ends, also when a
// Throw to a recovery point passes through it (out of memory, a broken stream), is held by one of
// these. Each gives back exactly what it took, in its destructor, and runs no window procedure
// there (a destructor that runs during unwinding must not Throw).
//
//   WindowDC        GetDC / ReleaseDC
//   PaintDC         BeginPaint / EndPaint
//   SelectedObject  SelectObject / SelectObject of the object it replaced
//   OwnedGdiObject  a pen, brush, font or bitmap made for the scope / DeleteObject
//   LockedGlobal    GlobalLock / GlobalUnlock
//   LockedLocal     LocalLock / LocalUnlock
//   HeldCapture     SetCapture / ReleaseCapture, and the previous capture back
//   KeepCurrentTable  the current table around a call that runs a message loop (see below)
//
// Guards are neither copied nor moved: one scope, one resource.
#pragma once

#include "core/settings.h"
#include "core/table.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/user/user.h"

#define QMX_NO_COPY(Guard)          \
  Guard(const Guard&) = delete;     \
  Guard& operator=(const Guard&) = delete

// A DC of the window's client area (0: the screen). dc() is 0 when none could be had.
class WindowDC {
 public:
  explicit WindowDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDC() {
    if (dc_ != 0) ReleaseDC(hwnd_, dc_);
  }
  QMX_NO_COPY(WindowDC);
  HDC dc() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// Painting of WM_PAINT. dc() is 0 for an invalid window.
class PaintDC {
 public:
  explicit PaintDC(HWND hwnd) : hwnd_(hwnd), paint_{} { BeginPaint(hwnd, &paint_); }
  ~PaintDC() { EndPaint(hwnd_, &paint_); }
  QMX_NO_COPY(PaintDC);
  HDC dc() const { return paint_.hdc; }
  const PAINTSTRUCT& paint() const { return paint_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_;
};

// Selects `object` into the DC for the scope; the object it replaced comes back at the end.
// selected() is false when the DC or the object was invalid (nothing changed then).
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (previous_ != 0) SelectObject(dc_, previous_);
  }
  QMX_NO_COPY(SelectedObject);
  bool selected() const { return previous_ != 0; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A GDI object made for the scope and deleted at its end (declare it before the SelectedObject
// that selects it, so that it is deselected first).
class OwnedGdiObject {
 public:
  explicit OwnedGdiObject(HGDIOBJ object) : object_(object) {}
  ~OwnedGdiObject() {
    if (object_ != 0) DeleteObject(object_);
  }
  QMX_NO_COPY(OwnedGdiObject);
  HGDIOBJ get() const { return object_; }

 private:
  HGDIOBJ object_;
};

// A global block locked for the scope. get() is null when the lock failed.
class LockedGlobal {
 public:
  explicit LockedGlobal(HGLOBAL block) : block_(block), data_(GlobalLock(block)) {}
  ~LockedGlobal() {
    if (data_ != nullptr) GlobalUnlock(block_);
  }
  QMX_NO_COPY(LockedGlobal);
  void* get() const { return data_; }

 private:
  HGLOBAL block_;
  void* data_;
};

// A local block locked for the scope. get() is null when the lock failed.
class LockedLocal {
 public:
  explicit LockedLocal(HLOCAL block) : block_(block), data_(LocalLock(block)) {}
  ~LockedLocal() {
    if (data_ != nullptr) LocalUnlock(block_);
  }
  QMX_NO_COPY(LockedLocal);
  void* get() const { return data_; }

 private:
  HLOCAL block_;
  void* data_;
};

// The mouse capture for the scope (a drag, a selection by mouse). At the end the capture is
// released when this window still holds it, and the previous holder, if still a window, gets it
// back.
class HeldCapture {
 public:
  explicit HeldCapture(HWND hwnd) : hwnd_(hwnd), previous_(SetCapture(hwnd)) {}
  ~HeldCapture() {
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (previous_ != 0 && previous_ != hwnd_ && IsWindow(previous_)) SetCapture(previous_);
  }
  QMX_NO_COPY(HeldCapture);

 private:
  HWND hwnd_;
  HWND previous_;
};

// Makes table window `window` current again after code that may have changed the selection or
// destroyed the window: selects its record when the window lives and still has one, else clears
// the selection (no current table, no current window). Window 0 leaves the selection alone.
inline void RestoreCurrentTable(HWND window) {
  if (window == 0) return;
  auto* record = IsWindow(window) ? static_cast<TableRecord*>(GetWindowPtr(window, TWL_RECORD)) : nullptr;
  tables.currentTable = record;
  tables.currentTableWindow = record != nullptr ? window : 0;
}

// Around every call that runs a message loop (a message box, a pump, a wait): the procedures run
// there may select another table or destroy the current one. At the end of the scope the table of
// the window that was current is selected again, found by its window handle (the record pointer
// may not outlive the window), or, when that window is gone or has no record any more, nothing is
// current. A scope that began with no table window current leaves the selection as it finds it.
class KeepCurrentTable {
 public:
  KeepCurrentTable() : window_(tables.currentTableWindow) {}
  ~KeepCurrentTable() { RestoreCurrentTable(window_); }
  QMX_NO_COPY(KeepCurrentTable);

 private:
  HWND window_;
};

// Shows the wait cursor for the life of the object, and the cursor that was there afterwards.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(engineSettings.waitCursor)) {}
  ~WaitCursor() { SetCursor(previous_); }
  QMX_NO_COPY(WaitCursor);

 private:
  HCURSOR previous_;
};

#undef QMX_NO_COPY
