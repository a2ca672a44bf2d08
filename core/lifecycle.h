// Module lifecycle: the module-wide state that start-up fills from the host and the operations on
// the host frame that every Part uses (the status-bar text and the flashing of the frame while a
// message waits for the application to become active).
#pragma once

#include "platform/types.h"

inline constexpr UINT FLASH_TIMER = 11;          // timer id on the host frame
inline constexpr UINT FLASH_PERIOD_MS = 500;
inline constexpr int HOST_INI_PATH_SIZE = 260;   // with the NUL
inline constexpr int STATUS_TEXT_SIZE = 100;     // with the NUL

// (Whether the application is active is kept with the messages: messages.appActive.)
struct LifecycleState {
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
