// The sheet window's services and its window classes.
#include "sheetui/install.h"
#include "sheetui/tagbar.h"

#include "core/lifecycle.h"
#include "core/services.h"
#include "core/table.h"
#include "platform/windows.h"
#include "sheetui/celledit.h"
#include "sheetui/formatdlg.h"
#include "sheetui/rangeformat.h"
#include "sheetui/sheetwnd.h"
#include "sheetui/tablelife.h"
#include "sheetui/undo.h"

namespace {

// Connects the sheet window module to the rest of the program. One function stores callbacks in
// coreServices, and one table of window classes drives both registration and removal. Registration
// sets a row's bit in lifecycle.classesRegistered only on success, and removal visits only rows
// whose bit is set, so a partly failed registration can still be undone. The tag bar class has its
// own pair of functions and stands outside the table and the bit mask.
struct ClassInfo {
  const char* name;
  WNDPROC procedure;
  UINT style;
  int extra;
  WORD bit;
};

ATOM RegisterModuleClass(const ClassInfo& info) {
  WNDCLASS wc{};
  wc.style = info.style;
  wc.lpfnWndProc = info.procedure;
  wc.cbWndExtra = info.extra;
  wc.hInstance = lifecycle.hostInstance;
  if (info.bit == CLASS_TABLE) wc.hIcon = LoadSuiteIcon(TABLE_ICON_ID);
  if (info.bit == CLASS_SHEET) {
    wc.hCursor = LoadSuiteCursor(SHEET_CURSOR_ID);
  } else {
    wc.hCursor = LoadCursor(0, info.bit == CLASS_CELL_EDIT ? IDC_IBEAM : IDC_ARROW);
  }
  if (info.bit == CLASS_TABLE || info.bit == CLASS_STRIP) wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = info.name;
  const ATOM atom = RegisterClass(&wc);
  if (atom == 0) {
    // No class took these handles over, so they are released here. The cursor is destroyed only
    // for the sheet class, because the others got a shared system cursor from LoadCursor.
    if (wc.hIcon != 0) DestroyIcon(wc.hIcon);
    if (info.bit == CLASS_SHEET && wc.hCursor != 0) DestroyCursor(wc.hCursor);
  }
  return atom;
}

const ClassInfo MODULE_CLASSES[] = {
    {CONTROL_STRIP_CLASS, BXSHTSTATUSWNDPROC, CS_HREDRAW | CS_VREDRAW, 0, CLASS_STRIP},
    {TABLE_WINDOW_CLASS, TABLEWNDPROC, CS_HREDRAW | CS_VREDRAW, TABLE_WINDOW_EXTRA, CLASS_TABLE},
    {SHEET_WINDOW_CLASS, SHEETWNDPROC, CS_DBLCLKS, 0, CLASS_SHEET},
    {CELL_EDIT_CLASS, CELLWNDPROC, CS_DBLCLKS, 2, CLASS_CELL_EDIT},
};

}  // namespace

void InstallSheetUiServices() {
  coreServices.discardUndo = DiscardUndo;
  coreServices.applySelectionBorders = ApplySelectionBorders;
  coreServices.applyShadingToSelection = ApplyShadingToSelection;
  // The service's signature has no style words, sample text or cell format, so null stands for
  // each; with a null sample the dialog shows its own text.
  coreServices.runFontDialog = [](HWND owner, TextAttributes* attributes, const char* caption) {
    return RunFontDialog(owner, attributes, nullptr, caption, nullptr, nullptr, 0, 255);
  };
}

int RegisterSheetUiClasses() {
  int ok = 1;
  for (const ClassInfo& info : MODULE_CLASSES) {
    if (RegisterModuleClass(info) != 0) {
      lifecycle.classesRegistered = static_cast<WORD>(lifecycle.classesRegistered | info.bit);
    } else {
      ok = 0;
    }
  }
  if (RegisterTagBarClass() == 0) ok = 0;
  return ok;
}

void UnregisterSheetUiClasses() {
  for (const ClassInfo& info : MODULE_CLASSES) {
    if ((lifecycle.classesRegistered & info.bit) == 0) continue;
    WNDCLASS wc{};
    // The handles must be read before UnregisterClass, since the class cannot be queried once it
    // is gone.
    const bool known = GetClassInfo(lifecycle.hostInstance, info.name, &wc) != FALSE;
    // The icon and the sheet cursor are the class's own; the system cursors are shared.
    if (UnregisterClass(info.name, lifecycle.hostInstance) && known) {
      if (wc.hIcon != 0) DestroyIcon(wc.hIcon);
      if (info.bit == CLASS_SHEET && wc.hCursor != 0) DestroyCursor(wc.hCursor);
    }
  }
  lifecycle.classesRegistered = 0;
  UnregisterTagBarClass();
}
