// The table window's life as far as the module's start-up and the host interface need it: the
// procedure TABLEWNDPROC (an exported entry) creates the
// table record when the window is made (the record in window long 4, its number 1..12 in word 2,
// named "SHEET<n>", a face table, a number-format client, a cell store and the host's tag manager),
// keeps the table current while it handles a message, hands its menu and the frame hook to the
// host when it becomes the active MDI child, and frees all of it when the window is destroyed.
// Its commands and private messages run in a recovery frame; the file commands, the steps after a
// load, the formatting messages and the menu enabling are sheetui/tablecommands.h's, and the
// loads and saves themselves are answered through the table files' hooks (TableFileHooks below).
//
// Invariants: a table window's record names the window; its number slot is taken; its tag manager
// is live in the host; activeTableWindow is 0 or a live table window.
#pragma once

#include "core/tablemessages.h"
#include "platform/types.h"
#include "core/export.h"


// The activation protocol: activate != 0 hands the table window's menu, accelerators, Window
// submenu and the frame hook (lifecycle.frameHook) to the host's callback; 0 tells it that no table is active.
void InstallTableMenu(HWND tableWindow, int activate);

// The table window's answers to its load and save messages, filled by the table files
// (exchange/files/install.h) and the file dialogs (module/startup.cpp), which sit above the sheet
// window; until then the messages and commands answer 0.
//   TWM_LOAD_NATIVE  lParam: the file's path            -> openTableFile: 1 loaded, 0 not
//   TWM_LOAD_MEMORY  wParam: the global block           -> loadTableFromMemory: 1 loaded, 0 not
//   TWM_SAVE_MEMORY  wParam: 1 with embedded objects; lParam: the WORD that receives the new block
//                    -> saveTableToMemory; the result is the block's size, 0 on failure
//   TWM_LOAD_CONVERTED wParam: the Open dialog's filter index; lParam: the path
//                    -> openConverted: 1 imported, 0 not
//   IDM_SAVE         -> saveTableFile (the table's own path): 1 saved, 0 not
//   IDM_SAVE_AS      -> saveTableAs (the Save As dialog, then the save it chose): 1 saved, 0 not
struct TableFileHooks {
  int (*openTableFile)(HWND window, const char* path) = nullptr;
  int (*loadTableFromMemory)(HGLOBAL block) = nullptr;
  int (*saveTableToMemory)(HWND window, DWORD* size, HGLOBAL* block, bool withObjects) = nullptr;
  int (*openConverted)(HWND window, const char* path, int filterIndex) = nullptr;
  int (*saveTableFile)(HWND window, const char* path) = nullptr;
  int (*saveTableAs)(HWND window) = nullptr;
};
extern TableFileHooks tableFileHooks;

inline constexpr WORD IDS_TOO_MANY_TABLES = 4231;

// When `editing` of currentTable differs from `editingShown`: the strip's buttons follow, and the
// status bar shows 137 while editing, 134 otherwise.
void SyncEditingState();

// Tests: null when the invariants hold for every live table window, else the first broken one.
const char* CheckTableWindows();

// ---- exported entries ----------------------------------------------------------------------------

QMX_EXPORT LRESULT TABLEWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
