// The suite's resource library QMXSPR50 and the part of its utility library QMXUTL50 in use.
//
// The resource library reads one resource script on first use: QMX_RESOURCE_DIR/qmxspr50.qrc when
// that environment variable is set, else QMX_SOURCE_DIR/resources/qmxspr50.qrc. The script's format
// is described at its top. Strings, menus, accelerator tables, bitmaps, icons and cursors are found
// by id, dialog templates by id or by name.
// Menus and accelerator tables are built fresh through USER for every load and belong to the
// caller; dialog templates are run by the dialog manager (dialog.h); an icon or cursor is made once for the library's instance and every load returns that
// handle until it is destroyed. The library's entries go by ordinal; each function notes its ordinal.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "platform/user/dialog.h"

QMX_PLATFORM_API_BEGIN
// QMXSPR50 ordinal 2: copies string `id` into `buffer`, cut to size - 1 bytes and NUL-terminated;
// returns the length copied, 0 when the id has no text (the buffer then holds "" when size > 0).
std::int16_t LoadSuiteString(WORD id, char* buffer, WORD size);

// QMXSPR50 ordinal 3: the NUL-terminated text of string `id`; "" for a missing id, never null. The
// text lives as long as the library (until ResetSuiteForTests).
const char* GetSuiteString(WORD id);

// QMXSPR50 ordinal 7: a new accelerator table built from table `id`; 0 when there is none.
HACCEL LoadSuiteAccelerators(WORD id);

// QMXSPR50 ordinal 8: a new menu (a menu bar with its popups) built from menu `id`; 0 when there is
// none or USER could not build it.
HMENU LoadSuiteMenu(WORD id);

// QMXSPR50 ordinal 10: the icon handle of icon `id`; 0 when there is none.
HICON LoadSuiteIcon(WORD id);

// QMXSPR50 ordinal 11: the cursor handle of cursor `id`; 0 when there is none.
HCURSOR LoadSuiteCursor(WORD id);

// QMXSPR50 ordinal 12: the instance of the library that holds the dialog templates (the same handle
// on every call; the module name is "QMXSPR50"). Its dialogs (DialogBoxParam and the rest, dialog.h)
// are the templates of the script.
HINSTANCE GetSuiteDialogInstance();

// The dialog template `id` of the script, or null when there is none.
const DialogTemplate* FindSuiteDialog(WORD id);

// A bitmap of the script: its name and size in pixels.
struct SuiteBitmapInfo {
  const char* name;
  WORD width;
  WORD height;
};

// Returns the bitmap `id` of the script, or null when there is none.
const SuiteBitmapInfo* FindSuiteBitmap(WORD id);

// The pixels of a bitmap, cursor or icon whose script line names a PNG file ("<name>.png", in the
// script's folder, read with libpng when the script is read; its size must be the one the line
// gives): rows from the top, each pixel a COLORREF and an alpha (0 transparent, 255 opaque).
struct SuiteImage {
  WORD width = 0;
  WORD height = 0;
  std::vector<COLORREF> pixels;
  std::vector<BYTE> alpha;
};
// The image of bitmap, cursor or icon `id`; null when there is none or its name is no PNG.
const SuiteImage* FindSuiteBitmapImage(WORD id);
const SuiteImage* FindSuiteCursorImage(WORD id);
const SuiteImage* FindSuiteIconImage(WORD id);

// QMXSPR50 ordinal 9: a new 32-bit bitmap of bitmap `id` (the caller deletes it): the PNG's pixels over the window
// colour where they are transparent; white when the script names no PNG. 0 when there is no such
// bitmap or the GDI table is full.
HBITMAP LoadSuiteBitmap(WORD id);
// LoadBitmap of USER for the resource library's instance (GetSuiteDialogInstance) and a
// MAKEINTRESOURCE id: LoadSuiteBitmap. 0 for any other instance or a text name.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name);

// The dialog template named `name` (without regard to case: the script's `dialog "<name>" ...`),
// or for MAKEINTRESOURCE(id) the numbered one; null when there is none.
const DialogTemplate* FindSuiteDialogByName(const char* name);

// QMXUTL50: the dialog base units in pixels, width in the low word and height in the high word
// (8 and 16).
DWORD GetSuiteDialogBaseUnits();

// Reads the resource script at `path` in place of the default one (tests). Returns 1 when it parsed
// without error, else 0; what came before the first error stays loaded (see GetSuiteScriptError).
BOOL LoadSuiteScript(const char* path);

// Returns the first error of the last script read ("" when none), with the file and line number.
const char* GetSuiteScriptError();

// Tests: forgets the loaded script (the next use reads the default one again) and the instance.
void ResetSuiteForTests();

// QMXUTL50 ordinal 507: a notification of the host handed on by a table window with the module's
// graphics state. What the library does with it is its own; the stand-in keeps the last one and
// counts them (tests read them).
struct SuiteUtilityNotice {
  WORD code = 0;
  const void* graphicsState = nullptr;
  int count = 0;
};
void NotifySuiteUtility(WORD code, const void* graphicsState);
const SuiteUtilityNotice& GetSuiteUtilityNotice();

QMX_PLATFORM_API_END
