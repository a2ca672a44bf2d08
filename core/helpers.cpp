// Shared helpers that need the platform: the module-wide state, date names, the clock, tool-bar
// control sizes, the framed sample field, window centring, the module folder, the helper error
// box and the floating-point set-up. See helpers.h.
#include "core/helpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/guards.h"
#include "core/messages.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

// Keeps the month and day names in one shared state that LoadDateNames fills and FormatCurrentDate
// reads, so loading must come before formatting. The date and time functions each take one reading
// of the clock per call, so the parts of one result agree, while two calls may fall on either side
// of midnight. The window functions work in pixels, and InitFpuControl changes the floating-point
// state of the calling thread.
HelpersState helpers;

void ResetHelpersState() { helpers = HelpersState{}; }

// ---- dates and the clock ------------------------------------------------------------------------

int LoadDateNames() {
  // A failed load does not stop the loops: the other names are still tried, and the result is 1
  // when at least one failed, 0 when all loaded.
  int missing = 0;
  for (int i = 0; i < 12; ++i) {
    if (LoadSuiteString(static_cast<WORD>(IDS_MONTH_NAMES + i), helpers.monthNames[i], DATE_NAME_SIZE) == 0) {
      missing = 1;
    }
  }
  for (int i = 0; i < 7; ++i) {
    if (LoadSuiteString(static_cast<WORD>(IDS_DAY_NAMES + i), helpers.dayNames[i], DATE_NAME_SIZE) == 0) {
      missing = 1;
    }
  }
  return missing;
}

void GetCurrentDate(std::int16_t* day, std::int16_t* month, std::int16_t* year) {
  const SystemDateTime now = GetSystemDateTime();
  *day = static_cast<std::int16_t>(now.day);
  *month = static_cast<std::int16_t>(now.month);
  *year = static_cast<std::int16_t>(now.year);
}

int ReadSystemDate() { return 0; }

char* FormatCurrentDate(char* buffer) {
  const SystemDateTime now = GetSystemDateTime();
  // Days count from 0 and months from 1, so month 3 reads monthNames[2]; a value out of range
  // gives an empty name instead of an index outside the array.
  const char* dayName = now.dayOfWeek < 7 ? helpers.dayNames[now.dayOfWeek] : "";
  const char* monthName = now.month >= 1 && now.month <= 12 ? helpers.monthNames[now.month - 1] : "";
  // A one-digit day is padded with a space, so day 5 follows the comma after two spaces. Text too
  // long for the buffer is cut and still terminated.
  std::snprintf(buffer, CURRENT_DATE_TEXT_SIZE, "%s, %2d %s, %4d", dayName, static_cast<int>(now.day), monthName,
                static_cast<int>(now.year));
  return buffer;
}

LONG GetSecondsOfDay() {
  const SystemDateTime now = GetSystemDateTime();
  // 13:05:09 gives 46800 + 300 + 9 = 47109; late hours exceed a 16-bit integer.
  return static_cast<LONG>(now.hour) * 3600 + static_cast<LONG>(now.minute) * 60 + static_cast<LONG>(now.second);
}

char* FormatCurrentTime(char* buffer) {
  const SystemDateTime now = GetSystemDateTime();
  std::snprintf(buffer, CURRENT_TIME_TEXT_SIZE, "%02d:%02d:%02d", static_cast<int>(now.hour),
                static_cast<int>(now.minute), static_cast<int>(now.second));
  return buffer;
}

// ---- windows and the platform -------------------------------------------------------------------

ControlSize GetStripControlSize() {
  const DWORD units = GetSuiteDialogBaseUnits();
  ControlSize size{};
  // Multiplying before dividing keeps the fraction until the end: a base width of 7 gives 98 / 4 =
  // 24, not 7 * 3 = 21.
  size.width = static_cast<std::int16_t>(LOWORD(units) * 14 / 4);
  size.height = static_cast<std::int16_t>(HIWORD(units) * 14 / 8);
  return size;
}

void DrawInnerFrame(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  const WindowDC windowDC(window);
  const HDC dc = windowDC.dc();
  if (dc == 0) return;
  // Declaration order sets the clean-up order: the old pen is selected back, this pen deleted,
  // then the DC released.
  const OwnedGdiObject pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
  if (pen.get() == 0) return;
  const SelectedObject selected(dc, pen.get());
  const int left = client.left + 1;
  const int top = client.top + 1;
  // The client's right and bottom edges are exclusive, so a width of 100 puts the frame at columns
  // 1 and 98, one pixel inside.
  const int right = client.right - 2;
  const int bottom = client.bottom - 2;
  MoveTo(dc, left, top);
  LineTo(dc, right, top);
  LineTo(dc, right, bottom);
  LineTo(dc, left, bottom);
  // LineTo leaves out its end point, but this corner was already drawn by the first line.
  LineTo(dc, left, top);
}

void CenterWindow(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Negative for a window wider than the screen: 640 - 800 gives -80, cutting both sides equally.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  MoveWindow(window, x, y, width, height, TRUE);
}

char* GetModuleDirectory(char* buffer, int size) {
  if (size <= 0) return buffer;
  // Emptied first, so that a failed name query leaves no old text to scan.
  buffer[0] = '\0';
  GetModuleFileName(GetModuleHandle("QMXSPS50"), buffer, size);
  char* cut = nullptr;
  for (char* p = buffer; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') cut = p;
  }
  if (cut != nullptr) {
    // The separator stays, so a file name can be appended directly: C:\APP\X.DLL becomes C:\APP\.
    cut[1] = '\0';
  } else {
    buffer[0] = '\0';
  }
  return buffer;
}

void ShowHelperError() {
  MessageBeep(0);
  ShowErrorBox(IDS_HELPER_ERROR);
}

// ---- floating point -----------------------------------------------------------------------------

void InitFpuControl() {
#if defined(__x86_64__) || defined(__i386__)
  // x87 control word: IM (bit 0), ZM (2), OM (3), UM (4) set; DM (1) and PM (5) kept; precision
  // control (bits 8-9) = 11, the 64-bit mantissa.
  std::uint16_t control = 0;
  // Read first because the OR below only sets bits: 0x027F becomes 0x037F. With its exception
  // masked, a division by zero yields an infinity instead of a trap.
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control | 0x001D | 0x0300));
  __asm__ __volatile__("fldcw %0" : : "m"(control));
  // SSE, which does the double arithmetic on x86-64: IM (bit 7), ZM (9), OM (10), UM (11) set;
  // DM (8) and PM (12) kept.
  _mm_setcsr(_mm_getcsr() | 0x0E80u);
#endif
}
