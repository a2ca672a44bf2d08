// The table window's commands that reach beyond the plain toggles: saving through the table files
// and the file dialogs (which sit above the sheet window and answer through tableFileHooks), the
// steps that follow a load (the view back to A1, the host told, the page breaks and the sheet
// redone), the formatting messages of the tool bars and of the host's colour palette, and the
// enabling and checking of the table's menu when it opens.
//
// Invariants: every procedure works on currentTable, which the table window made current; a load
// that fails still leaves the sheet repainted, so the window shows the table as the failure left
// it; a colour value is red in the low byte (r + g * 256 + b * 65536, as every ColourValue).
#pragma once

#include <cstdint>

#include "core/table.h"
#include "platform/types.h"

inline constexpr WORD IDS_STATUS_LOADING = 200, IDS_STATUS_IMPORTING = 202;
inline constexpr WORD IDS_SET_PAGE_BREAK = 4201, IDS_REMOVE_PAGE_BREAK = 4202;

// IDM_SAVE: a table without file path is saved as (IDM_SAVE_AS); otherwise the native save to its
// path, then the table's name from the path. 1 saved, 0 not.
int SaveTableCommand(HWND window);
// IDM_SAVE_AS: the Save As dialog and the save it chose; after a save the table's name follows the
// new path and the window's title shows it. 1 saved, 0 not (also when cancelled).
int SaveTableAsCommand(HWND window);

// After a table was loaded into the window: the name from the path, the cursor and a one-cell
// selection at A1, the links' update (sent when `send` is 1, posted when 0, only while
// linksNeedUpdate), the automatic page breaks while they are shown, the scroll bars, and the whole
// sheet window invalidated with erasing.
void ResetViewAfterLoad(HWND window, int send);

// The load messages with their steps around the load: TWM_LOAD_NATIVE (a path), TWM_LOAD_CONVERTED
// (a path and the Open dialog's filter index) and TWM_LOAD_MEMORY (a block). 1 loaded, 0 not.
LRESULT LoadNativeMessage(HWND window, const char* path);
LRESULT LoadConvertedMessage(HWND window, const char* path, int filterIndex);
LRESULT LoadMemoryMessage(HWND window, HGLOBAL block);

// The formatting messages: TWM_APPLY_ALIGNMENT, TWM_APPLY_FONT_STYLE, TWM_CENTER_ACROSS,
// TWM_SET_FONT_FACE, TWM_SET_FONT_SIZE, TWM_SET_STYLE and TWM_PALETTE_COLOR. True when `message`
// is one of them (the answer is 0).
bool FormattingMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The host palette's present choice applied: text colour (to the in-cell editor while an entry is
// edited, else to the selection's characters), no colour (the selection's shading cleared), or a
// solid shading of that colour.
void ApplyPaletteColour();

// The command tool bar's toggles show the table's grid lines and automatic recalculation.
void ShowTableToggles(const TableRecord* table);

// IDM_PAGE_BREAK: the manual breaks before the cursor's row and column are cleared when either
// exists, else both set; the lines are repainted where they change.
void TogglePageBreakAtCursor();

// What the menu enabling asks of the OLE layer, which sits above the sheet window; filled at
// start-up (module/startup.cpp). Until then the items that need an answer are grayed.
//   hasLinkedObjects   Links: the table holds linked objects
//   canPasteFromOle    Paste Special: the OLE clipboard offers a format the table takes
struct TableMenuHooks {
  int (*hasLinkedObjects)() = nullptr;
  int (*canPasteFromOle)() = nullptr;
  WORD (*embeddingMode)() = nullptr;             // the current table's (EMBED_ codes; 2 embedded)
  void (*updateEmbeddingMenu)(HMENU menu) = nullptr;  // File items for embedded or file mode
};
// Whether the current table is an embedded object (embedding mode 2).
bool TableIsEmbedded();
extern TableMenuHooks tableMenuHooks;

inline constexpr WORD EMBEDDING_EMBEDDED = 2;
inline constexpr WORD IDM_FIND = 1042;
inline constexpr WORD HOST_FIND_ITEM = 1044;  // enabled with Find Next; no command of the module
inline constexpr WORD IDS_DATA_PROVIDER_KEY = 7404;
// Whether the data provider's server is registered: a key named by string 7404 among the
// registration database's root keys.
bool IsDataProviderRegistered();

// WM_INITMENU: the File, Edit, Format and Tools items of `menu` enabled, grayed and checked for the
// table's state (editing, the selection's kind and size, the clipboard, the printer), and the page
// break item's text.
void InitTableMenu(HMENU menu, HWND window);

// Cut, copy and clear have nothing to take: no native clipboard format, or a single selected cell
// without a value.
bool NothingToCopy(const TableRecord* table);
