// The services of the layers above that the sheet core calls: one table, declared here and filled
// by each upper layer's Install…Services at start-up (module/startup.cpp), so that the core links to
// nothing above it. Every entry is always callable: until a layer installs its entries they give
// the documented do-nothing answers below, which is what a test of the core alone runs with.
//
//   entry                 owner            do-nothing answer
//   registerFormula       formula engine   1 (success), nothing registered
//   formulaErrorText      formula engine   "" for every code
//   registerFormatClient  number formats   client 0 (nothing registered)
//   unregisterFormatClient number formats  nothing
//   selectFormatClient    number formats   nothing selected
//   formatNumber          number formats   the number with "%.15g" cut to the buffer, no runs; 1
//   quotedFormatCode      number formats   ""
//   drawFormatSample      rendering        nothing drawn
//   updateScrollBars      rendering        the visible range as it is, 1 (no scroll bars)
//   discardUndo           sheet window     nothing (the table keeps its step)
//   isFontManagerFace     sheet window     0 (no font manager)
//   terminateAllLinks     data exchange    nothing (no conversation can exist without it)
//   writeRecord           data exchange    nothing written
//   readInput             data exchange    0 bytes
//   seekStream            data exchange    -1
//   makeObjectsClipRegion OLE objects      0 (no object meets the rectangle)
//   drawObjectsInRect     OLE objects      nothing drawn
//   drawTopObject         OLE objects      nothing drawn
//   lastObjectSize        OLE objects      0 (no object)
//   destroyAllObjects     OLE objects      nothing (a table without its OLE layer has no objects)
//   objectMessage         OLE objects      false (the sheet window handles the message)
//   tableOleCommand       OLE objects      0 (the command is not the OLE layer's)
//   endTableOle           OLE objects      nothing (a table without an OLE state)
//   applySelectionBorders sheet window     0 (nothing applied)
//   applyShadingToSelection sheet window   0 (nothing applied)
//   startSelectionDrag    OLE objects      nothing (no drag of the selection)
//   runFontDialog         sheet window     0 (nothing changed)
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/cellrange.h"
#include "core/formularecord.h"
#include "core/tableparts.h"
#include "core/textattrs.h"
#include "platform/types.h"

struct CoreServices {
  // The cell store stores (storing 1) or re-links (0) the formula record of a cell: it joins the
  // recalculation list and takes its links. 1, or 0 when a link could not be taken.
  int (*registerFormula)(std::uint8_t* record, int storing, std::int16_t column, std::int16_t row);
  // The text of a FormulaError, for a cell's result.
  const char* (*formulaErrorText)(int code);

  // A new number-format client for a table, with the module's font callbacks: its index, 255 when
  // none could be made.
  BYTE (*registerFormatClient)(const FontCallbackTable* callbacks);
  // Frees a table's client and its user codes (a table reset, a closed or popped table).
  void (*unregisterFormatClient)(WORD clientIndex);
  // Makes the table's number-format client current (SelectTable, resets, the temporary table).
  int (*selectFormatClient)(WORD clientIndex);
  // Renders `value` through FormatId `id` into `buffer`; `length` holds the buffer size on entry
  // and the text length on return; runs, when not null, receive the format's font runs.
  std::int16_t (*formatNumber)(double value, std::int16_t id, char* buffer, WORD* length, FontRun** runs,
                               std::int16_t width);
  // The format code of FormatId `id` as the user would type it, quoted.
  const char* (*quotedFormatCode)(BYTE id);

  // Draws `text` with its font runs (null: the default runs) in `rect` of `dc`, on white.
  void (*drawFormatSample)(HDC dc, const RECT* rect, const char* text, const FontRun* runs);
  // The sheet window's last visible column and row from the first ones, its scroll bars and the
  // scroll maxima (render/geometry.h UpdateScrollBars).
  int (*updateScrollBars)(HWND vScrollBar, HWND hScrollBar, CellRange* visible, WORD* hScrollMax, WORD* vScrollMax);
  // Frees the current table's undo step.
  void (*discardUndo)();
  // Non-zero when the suite's font library has a font manager that accepts the face (the face
  // lists offer such faces beside the TrueType ones).
  int (*isFontManagerFace)(const char* faceName);

  // Drops the link table `root` of the table window `window`.
  void (*terminateAllLinks)(HWND window, LinkArray* root);
  // The current output stream: writes one record (code, length, payload).
  void (*writeRecord)(WORD code, const void* payload, WORD length);
  // The current input stream: reads up to `count` bytes, returning how many were read.
  DWORD (*readInput)(void* destination, DWORD count);
  // Seeks stream `which` (0 output, 1 input) to `offset` from `origin` (0 start, 1 current) and
  // returns the new position, -1 on failure.
  std::int32_t (*seekStream)(int which, std::int32_t offset, WORD origin);

  // The embedded objects of the current table. The painter clips cell painting to the DC's clip
  // box less the objects that meet `rect` (a region in device units, the caller's), draws the
  // objects that meet the visible part of `range` after the cells, and draws the topmost object
  // into `rect` for its picture (whose size lastObjectSize gives, MAKELONG(width, height)).
  HANDLE (*makeObjectsClipRegion)(HDC dc, const RECT* rect);  // an HRGN
  void (*drawObjectsInRect)(HDC dc, const CellRange* range);
  void (*drawTopObject)(HDC dc, const RECT* rect);
  DWORD (*lastObjectSize)();
  // A table reset or the table window's end: every object of the current table goes.
  void (*destroyAllObjects)();
  // The sheet window offers its mouse messages (and Delete) to the objects first; true when one
  // took it, *result then being the window's answer.
  bool (*objectMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The table window's commands that belong to the OLE layer (objects, Insert Object, Paste
  // Special, Links): 1 when handled.
  int (*tableOleCommand)(HWND tableWindow, WORD command);
  // The table window's end, after its objects: the table's OLE state (drop target, sheet object,
  // transfer) is torn down.
  void (*endTableOle)();
  // Writes the border description to the current table's selection (its outline when
  // describe.selectionOutlined); 1, or 0 when an application failed.
  int (*applySelectionBorders)(const BorderDescription* description);
  // The fill {fillId, pattern, background, foreground} on the current table's selection; 0 while
  // an entry is edited (nothing changes), else 1.
  int (*applyShadingToSelection)(DWORD fillId, WORD pattern, COLORREF background, COLORREF foreground);
  // A press on the selection's frame in the sheet window: the selection is dragged (an OLE drag,
  // modal until the drop or the cancel).
  void (*startSelectionDrag)(HWND sheetWindow);
  // The Font dialog over `owner` on `attributes` with `caption` (null: the dialog's own); 1 when it
  // changed them, else 0.
  int (*runFontDialog)(HWND owner, TextAttributes* attributes, const char* caption);
};

extern CoreServices coreServices;

// Puts every entry back to its do-nothing answer (tests of the core alone; shut-down).
void ResetCoreServices();
