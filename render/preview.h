// The print preview: a window (class "qv_previewClass") that takes the place of the table windows
// inside the host's frame and shows the current table's print area page by page as the print loop
// lays it out (PrintPages with a preview DC), fitted into the window (full page) or at actual size
// with scroll bars, a button bar, and four margin lines that can be dragged.
//
// Module-wide state (`previewState`; one preview at a time): lifecycle.previewActive and
// lifecycle.previewWindow say whether it is open. At actual size the page is rendered once into a
// page cache (a memory DC and bitmap of the page's screen size) and copied on every repaint until
// it is dirty again (page, zoom, margins, setup, refresh). A full-page paint makes a measuring DC
// and deletes it before the paint ends. While a print started from the preview runs, the preview
// neither lays out nor draws its page, so repaints make no DC. Scroll offsets set absolutely are
// multiples of 8 pixels. A margin drag keeps at least one inch (1440 twips) printable each way.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/export.h"
#include "platform/types.h"
#include "platform/user/dialog.h"

inline constexpr const char* PREVIEW_CLASS = "qv_previewClass";
inline constexpr WORD IDM_PREVIEW_PREV = 300, IDM_PREVIEW_NEXT = 301, IDM_PREVIEW_ZOOM = 302;
inline constexpr WORD IDM_PREVIEW_MARGINS = 303, IDM_PREVIEW_PRINT = 304, IDM_PREVIEW_SETUP = 305;
inline constexpr WORD IDM_PREVIEW_PRINTER = 306, IDM_PREVIEW_GOTO = 307, IDM_PREVIEW_CLOSE = 308;
inline constexpr WORD IDC_PREVIEW_VSCROLL = 308, IDC_PREVIEW_HSCROLL = 309;
inline constexpr WORD IDD_GOTO_PAGE = 58;
inline constexpr WORD IDC_GOTO_PAGE_NUMBER = 201;
inline constexpr UINT TWM_FRAME_HELP_WINDOW = 20624;
inline constexpr WORD HID_PREVIEW = 2605;

// Hit codes: the low three bits give the line's direction (1 vertical, 2 horizontal), bit 8 the far
// side.
inline constexpr int PREVIEW_HIT_LEFT = 1, PREVIEW_HIT_TOP = 2, PREVIEW_HIT_PAGE = 3, PREVIEW_HIT_OUTSIDE = 4;
inline constexpr int PREVIEW_HIT_WINDOW = 5, PREVIEW_HIT_RIGHT = 9, PREVIEW_HIT_BOTTOM = 10;

struct PreviewPageButton {
  HBITMAP up = 0, down = 0, off = 0;
  HWND window = 0;
  WORD id = 0;
};

struct PreviewState {
  std::int16_t zoomed = 0;
  std::int16_t page = 0, pageCount = 0;
  std::int32_t scrollX = 0, scrollY = 0;  // kept between openings
  int slackX = 0, slackY = 0, lineStepX = 8, lineStepY = 8;
  int barHeight = 0, vScrollWidth = 0, hScrollHeight = 0, buttonHeight = 0;
  int clientWidth = 0, clientHeight = 0;
  int pagePixelWidth = 0, pagePixelHeight = 0;
  std::int32_t pageTwipsWidth = 0, pageTwipsHeight = 0;
  POINT printerTwips{};
  RECT pageRect{};        // the visible page in the window
  POINT pageOrigin{};     // the page's corner on the window
  std::int32_t extentX = 1, extentY = 1;
  std::int16_t marginsShown = 0;
  int linePos[4] = {};    // left, top, right, bottom in window pixels
  RECT bands[4] = {};     // their hit bands (empty when the line is out of view)
  int dragLine = 0, dragPos = -1;
  char dragFormat[41] = {};
  HDC cacheDC = 0;
  HBITMAP cacheBitmap = 0, cacheOldBitmap = 0;
  bool cacheDirty = true;
  HDC measureDC = 0;
  std::int16_t printing = 0;
  HMENU savedMenu = 0;
  HCURSOR savedCursor = 0, magnifier = 0, cross = 0;
  bool hiddenWasVisible = false;
  HPEN dottedPen = 0;
  PreviewPageButton buttons[2];
  HWND window = 0, vScroll = 0, hScroll = 0;
  HWND commandButtons[7] = {};  // 302-308 (the vertical scroll bar shares the id of the last)
  HWND frame = 0;
  CellRange savedPrintArea{};
};
extern PreviewState previewState;
void ResetPreviewState();  // tests only (frees nothing)

bool RegisterPreviewClass();
void UnregisterPreviewClass();
// Opens the preview over the frame: 1, or 0 when it could not (nothing is hidden then, and the
// print area is as it was).
QMX_EXPORT WORD BRAXELOPENPREVIEWWINDOW(HWND frame);
QMX_EXPORT WORD SHOWPREVIEW(HWND frame);
void ClosePreviewWindow(HWND frame);
LRESULT PREVIEWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL GOTOPAGEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// True when the go-to-page dialog ended with OK on another page.
bool RunGoToPageDialog(HWND owner);
// An etched frame: the light pen is selected on entry.
void DrawBevelBox(HDC dc, std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, HPEN dark,
                  HPEN middle);
int HitTestPreview(POINT point);
// The page's on-screen extents (full page: fitted into 75 per cent of the area; actual size: one
// printer inch per screen inch) for a page area, as a paint lays it out; false when no printer DC
// could be made or the area leaves no room for a page.
bool LayoutPreviewPage(HDC dc, const RECT* area);
