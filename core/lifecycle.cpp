// The module-wide state kept for the host, the status-bar text and the flashing of the host frame.
#include "core/lifecycle.h"

#include "platform/windows.h"

LifecycleState lifecycle;

void ResetLifecycleState() { lifecycle = LifecycleState{}; }

void SetHostIniPath(const char* path) {
  lstrcpyn(lifecycle.hostIniPath, path != nullptr ? path : "", HOST_INI_PATH_SIZE);
}

void ShowStatusText(WORD stringId) {
  if (lifecycle.printRendering != 0) return;
  // A missing string leaves the status bar as it was.
  if (LoadSuiteString(stringId, lifecycle.statusText, STATUS_TEXT_SIZE) > 0) {
    SETTEXTTOSTATBAR(lifecycle.statusText);
  }
}

void SetFrameFlashing(int on) {
  if (on != 0) {
    if (lifecycle.flashingFrame != 0) return;
    lifecycle.flashingFrame = 1;
    SetTimer(lifecycle.hostFrameWindow, FLASH_TIMER, FLASH_PERIOD_MS, nullptr);
  } else if (lifecycle.flashingFrame != 0) {
    lifecycle.flashingFrame = 0;
    KillTimer(lifecycle.hostFrameWindow, FLASH_TIMER);
    FlashWindow(lifecycle.hostFrameWindow, FALSE);
  }
}
