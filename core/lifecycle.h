// The module-wide state that start-up fills from the host and shut-down frees, with the operations
// on the host frame that every layer uses: the status-bar text and the flashing of the frame while
// a message waits for the application to become active. Start-up and shut-down themselves belong
// to the module (module/startup.h), which fills this record.
//
// Invariants (CheckLifecycleState, module/startup.h): while started, the module menu, the
// accelerators, the four window classes, both information contexts, the brushes and pens exist;
// after shut-down none of them does, whichever step of a start failed.
#pragma once

#include "core/tablemessages.h"
#include "platform/host/host.h"
#include "platform/types.h"

#include <cstdint>

inline constexpr UINT FLASH_TIMER = 11;          // timer id on the host frame
inline constexpr UINT FLASH_PERIOD_MS = 500;
inline constexpr int HOST_INI_PATH_SIZE = 260;   // with the NUL
inline constexpr int STATUS_TEXT_SIZE = 100;     // with the NUL

inline constexpr int PATH_BUFFER_SIZE = 100;     // OpenFileInTable's copy of the path, with the NUL
inline constexpr WORD MODULE_MENU_ID = 5556;
inline constexpr WORD MODULE_ACCELERATORS_ID = 4300;
inline constexpr int WINDOW_SUBMENU = 5;
inline constexpr int HELP_SUBMENU = 6;
inline constexpr WORD TABLE_ICON_ID = 1201;
inline constexpr WORD SHEET_CURSOR_ID = 4300;

// Window classes of the module.
inline constexpr const char* TABLE_WINDOW_CLASS = "braxelMDIChildClass";
inline constexpr const char* CONTROL_STRIP_CLASS = "controlStripClass";
inline constexpr const char* SHEET_WINDOW_CLASS = "spread_SheetClass";
inline constexpr const char* CELL_EDIT_CLASS = "cellEditClass";
// Their bits in lifecycle.classesRegistered.
inline constexpr WORD CLASS_TABLE = 1, CLASS_STRIP = 2, CLASS_SHEET = 4, CLASS_CELL_EDIT = 8;

// Private messages of the table window used here (numbers of the table window's table).

// (Whether the application is active is kept with the messages: messages.appActive.)
struct LifecycleState {
  HINSTANCE moduleInstance = 0;          // LIBMAIN
  HostParameterBlock parameters{};       // the host's block, copied whole
  HostActivateProc activateCallback = nullptr;
  FrameHookProc frameHook = nullptr;     // the module's frame hook, handed to the host on activation
  HWND hostMdiClient = 0;
  HINSTANCE hostInstance = 0;
  WORD reserved18 = 0, reserved24 = 0;   // kept, never used
  HWND previewHiddenWindow = 0;
  WORD previewBottomMargin = 0;
  HFONT uiFont = 0;
  HINSTANCE resourceInstance = 0;        // the suite's dialog templates
  HMENU moduleMenu = 0, windowMenu = 0;
  HACCEL moduleAccelerators = 0;
  UINT cfBraxel = 0, cfObjectLink = 0, cfLink = 0, cfBraxelTable = 0;
  WORD classesRegistered = 0;            // bit per class of the table of RegisterWindowClasses
  HDC displayIC = 0;
  WORD printerPresent = 0;
  HDC printerIC = 0;                     // displayIC when there is no printer
  COLORREF shadowColour = 0, highlightColour = 0;  // faceColour is engineSettings.faceColour
  HBRUSH faceBrush = 0, gridBrush = 0;
  HPEN shadowPen = 0, highlightPen = 0, blackPen = 0;
  std::int16_t vScrollWidth = 0, hScrollHeight = 0;
  WORD previewActive = 0;                // the print preview is open (not built: stays 0)
  HWND previewWindow = 0;
  WORD started = 0;                      // BRAXELINITIALIZEDLL returned 1 and BRAXELFREEDLL has not run
  HWND hostFrameWindow = 0;              // the host's frame; BRAXELINITIALIZEDLL
  char hostIniPath[HOST_INI_PATH_SIZE];  // the host's INI file, every engine setting lives there;
                                         // BRAXELINITIALIZEDLL
  WORD printRendering = 0;  // non-zero while pages are laid out or drawn for printer or preview
  WORD flashingFrame = 0;   // the frame flashes for a held-back message; SetFrameFlashing only
  char statusText[STATUS_TEXT_SIZE];  // the last text loaded by ShowStatusText
};
extern LifecycleState lifecycle;
void ResetLifecycleState();  // tests only

// Copies the path of the host's INI file (cut to fit) into lifecycle.hostIniPath.
void SetHostIniPath(const char* path);

// Shows string `stringId` (at most 99 characters) in the host's status bar. Does nothing while
// printRendering is set or when the string has no text.
void ShowStatusText(WORD stringId);

// on != 0: starts flashing the host frame (timer 11, every 500 ms) unless it already flashes.
// on == 0: when the frame flashes, stops the timer and restores the frame's caption.
void SetFrameFlashing(int on);

