// The print preview window.
#include "render/preview.h"

#include <algorithm>
#include <cstring>

#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "platform/host/dialogs.h"
#include "platform/host/host.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"
#include "render/brushes.h"
#include "render/pagination.h"
#include "render/printing.h"
#include "render/printranges.h"

// Shows the current table as printed pages in a child window laid over the frame. One module-wide
// state is shared by the window procedure, the layout, the margin drags and the dialog. A paint
// runs LayoutPreviewPage first, which derives page size, scale and position from the printer, and
// then DrawPreviewPage, which lets the print code draw into that mapping, directly or through a
// cached bitmap at actual size. Mouse hits rely on the rectangles the last drawing left behind.
// Commands change page, zoom or margins, mark the cache dirty, recount where page breaks may move,
// and invalidate the page area. Closing undoes what opening changed in the frame.
PreviewState previewState;

void ResetPreviewState() { previewState = PreviewState{}; }

namespace {

constexpr char kHelpProperty[] = "QMXHelpID";
constexpr WORD kGoToHelpId = 2537;
constexpr WORD IDS_PREVIEW_DRAWING = 228;
constexpr WORD IDS_PREVIEW_PAGE = 229;
constexpr WORD IDS_DRAG_TOP = 230, IDS_DRAG_LEFT = 231, IDS_DRAG_BOTTOM = 232, IDS_DRAG_RIGHT = 233;
constexpr WORD IDS_READY = 134;
constexpr WORD IDS_NO_MEMORY = 4021;
constexpr WORD kMagnifierCursor = 4301;
constexpr WORD kBitmaps[2][3] = {{2500, 2502, 2501}, {2510, 2512, 2511}};  // up, off, down
// The step is 5 pixels more than the width, which is the gap between two command buttons.
constexpr int kButtonStep = 85, kButtonWidth = 80;
constexpr COLORREF kWhite = 0x00FFFFFF, kLightGrey = 0x00C0C0C0, kDarkGrey = 0x00808080;

PreviewState& P() { return previewState; }

// Rounds down to a multiple of 8, also below zero: 13 gives 8, -3 gives -8. Eight pixels is the
// period DrawMarginLines uses for its brush origin, so scrolling by such amounts keeps the line
// pattern in phase.
int Clear8(std::int32_t value) { return static_cast<int>(value & ~std::int32_t{7}); }

int ScreenDpiX() { return GetDeviceCaps(lifecycle.displayIC, LOGPIXELSX); }
int ScreenDpiY() { return GetDeviceCaps(lifecycle.displayIC, LOGPIXELSY); }

RECT Rect(int left, int top, int right, int bottom) {
  // Edges are narrowed to 16 bits, so callers must pass coordinates between -32768 and 32767; a
  // larger one would wrap.
  return RECT{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::int16_t>(right),
              static_cast<std::int16_t>(bottom)};
}

// Right and bottom edges are exclusive, so an empty rectangle contains no point. HitTestPreview
// relies on this for cleared margin bands.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The page area: below the bar, left of the vertical scroll bar, above the horizontal one at actual
// size.
RECT PageArea() {
  const PreviewState& s = P();
  return Rect(0, s.barHeight, s.clientWidth - s.vScrollWidth, s.clientHeight - (s.zoomed != 0 ? s.hScrollHeight : 0));
}

void FreePageCache() {
  PreviewState& s = P();
  if (s.cacheDC != 0) {
    // The bitmap must leave the DC before it can be deleted, so the old one is selected back
    // first. The handles are zeroed at the end, which makes a second call harmless.
    SelectObject(s.cacheDC, s.cacheOldBitmap);
    DeleteDC(s.cacheDC);
  }
  if (s.cacheBitmap != 0) DeleteObject(s.cacheBitmap);
  s.cacheDC = 0;
  s.cacheBitmap = s.cacheOldBitmap = 0;
}

void SetPageMapping(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  // One screen inch, ScreenDpiX pixels, shows extentX logical units; the extents must therefore be
  // final before this is called.
  SetWindowExt(dc, P().extentX, P().extentY);
  SetViewportExt(dc, ScreenDpiX(), ScreenDpiY());
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, 0);
}

bool CreatePageCache(HDC dc) {
  PreviewState& s = P();
  FreePageCache();
  if (dc == 0) return false;
  s.cacheDC = CreateCompatibleDC(dc);
  if (s.cacheDC == 0) return false;
  // Made from the window's DC and not from the new memory DC: a fresh memory DC holds a one-pixel
  // monochrome bitmap, and a bitmap compatible with it would be monochrome too.
  s.cacheBitmap = CreateCompatibleBitmap(dc, s.pagePixelWidth, s.pagePixelHeight);
  if (s.cacheBitmap == 0) {
    DeleteDC(s.cacheDC);
    s.cacheDC = 0;
    return false;
  }
  s.cacheOldBitmap = static_cast<HBITMAP>(SelectObject(s.cacheDC, s.cacheBitmap));
  SetPageMapping(s.cacheDC);
  return true;
}

void FreeMeasureDC() {
  if (P().measureDC != 0) DeleteDC(P().measureDC);
  P().measureDC = 0;
  // The print code is told that the DC is gone, so that it does not keep a deleted handle.
  SetPreviewDC(0);
}

void FreeButtons() {
  for (PreviewPageButton& button : P().buttons) {
    for (HBITMAP* bitmap : {&button.up, &button.down, &button.off}) {
      // Zero handles are skipped, so this also cleans up a set that LoadButtons loaded in part.
      if (*bitmap != 0) DeleteObject(*bitmap);
      *bitmap = 0;
    }
  }
}

bool LoadButtons() {
  for (int b = 0; b < 2; ++b) {
    PreviewPageButton& button = P().buttons[b];
    // The two ids are taken as consecutive: button 0 gets IDM_PREVIEW_PREV and button 1 the id
    // after it.
    button.id = static_cast<WORD>(IDM_PREVIEW_PREV + b);
    button.up = LoadSuiteBitmap(kBitmaps[b][0]);
    button.off = LoadSuiteBitmap(kBitmaps[b][1]);
    button.down = LoadSuiteBitmap(kBitmaps[b][2]);
    if (button.up == 0 || button.off == 0 || button.down == 0) {
      FreeButtons();
      return false;
    }
  }
  const SuiteBitmapInfo* info = FindSuiteBitmap(kBitmaps[0][0]);
  // The extra 4 pixels leave 2 above and 2 below the picture, which DrawPageButton centres.
  P().buttonHeight = (info != nullptr ? info->height : 15) + 4;
  return true;
}

// The mouse is moved one pixel and back, so that the cursor shape follows what is under it.
void NudgeCursor() {
  POINT point{};
  GetCursorPos(&point);
  SetCursorPos(point.x + 1, point.y);
  SetCursorPos(point.x, point.y);
}

void ShowPreviewPageText() {
  char text[128];
  wsprintf(text, GetSuiteString(IDS_PREVIEW_PAGE), static_cast<int>(P().page + 1), static_cast<int>(P().pageCount));
  SETTEXTTOSTATBAR(text);
}

void UpdatePreviewScroll() {
  PreviewState& s = P();
  // With no scroll bar there is nothing to update; ClosePreviewWindow zeroes the handle.
  if (s.vScroll == 0) return;
  if (s.zoomed != 0) {
    // The scroll offset runs from -slackY to the maximum in OnVScroll, but a scroll bar starts at
    // 0, so both range and thumb are shifted by slackY. With page 1056, bars 16 and 40, slack 136
    // and client height 600 the range ends at 784, which is the largest offset 648 plus 136.
    const int vMax = Clear8(s.pagePixelHeight + s.hScrollHeight + s.barHeight + 2 * s.slackY - s.clientHeight);
    SetScrollRange(s.vScroll, SB_CTL, 0, std::max(vMax, 0), FALSE);
    SetScrollPos(s.vScroll, SB_CTL, static_cast<int>(s.scrollY + s.slackY), TRUE);
    const int hMax = Clear8(s.pagePixelWidth + s.vScrollWidth + 2 * s.slackX - s.clientWidth);
    SetScrollRange(s.hScroll, SB_CTL, 0, std::max(hMax, 0), FALSE);
    SetScrollPos(s.hScroll, SB_CTL, static_cast<int>(s.scrollX + s.slackX), TRUE);
  } else {
    // With the whole page in view the thumb stands for the zero-based page number.
    SetScrollRange(s.vScroll, SB_CTL, 0, std::max(s.pageCount - 1, 0), FALSE);
    SetScrollPos(s.vScroll, SB_CTL, s.page, TRUE);
  }
}

void UpdatePageButtons() {
  PreviewState& s = P();
  EnableWindow(GetDlgItem(s.window, IDM_PREVIEW_NEXT), s.page < s.pageCount - 1 ? TRUE : FALSE);
  EnableWindow(GetDlgItem(s.window, IDM_PREVIEW_PREV), s.page > 0 ? TRUE : FALSE);
  // Command buttons are indexed by their distance from IDM_PREVIEW_ZOOM, the same way
  // CreateChildren stores them.
  EnableWindow(s.commandButtons[IDM_PREVIEW_GOTO - IDM_PREVIEW_ZOOM], s.pageCount > 1 ? TRUE : FALSE);
}

void RecountPreviewPages() {
  PreviewState& s = P();
  SetPreviewDC(0);
  s.pageCount = std::max<std::int16_t>(CountPrintPages(), 0);
  // Keeps the page valid after the count has shrunk. OnCreate also uses this to reach the last
  // page: 32767 with 5 pages becomes 4. With no pages the result is 0.
  s.page = static_cast<std::int16_t>(std::clamp<int>(s.page, 0, std::max(s.pageCount - 1, 0)));
  UpdatePageButtons();
  UpdatePreviewScroll();
}

// Invalidates the page area and leaves the bar alone. It does not touch the cache, so a caller
// that changed the page's content must set cacheDirty first, or the old picture is copied again at
// actual size. The focus is taken back because a clicked button would otherwise keep the keys.
void Refresh(bool focus) {
  PreviewState& s = P();
  UpdatePageButtons();
  UpdatePreviewScroll();
  const RECT area = PageArea();
  InvalidateRect(s.window, &area, TRUE);
  if (focus) SetFocus(s.window);
}

void PlaceControls() {
  PreviewState& s = P();
  const int w = s.clientWidth, h = s.clientHeight;
  const bool zoomed = s.zoomed != 0;
  const int pageButtons = zoomed ? s.buttonHeight : 0;
  // At actual size the page buttons take the two ends of the scroll bar's column. With client
  // height 600, bar 40, buttons 19 and horizontal bar 16 the scroll bar runs from 59 to 565 and
  // the lower button from 565 to 584.
  MoveWindow(s.vScroll, w - s.vScrollWidth, s.barHeight + pageButtons, s.vScrollWidth,
             h - s.barHeight - 2 * pageButtons - (zoomed ? s.hScrollHeight : 0), TRUE);
  ShowWindow(s.hScroll, zoomed ? SW_SHOW : SW_HIDE);
  for (PreviewPageButton& button : s.buttons) ShowWindow(button.window, zoomed ? SW_SHOW : SW_HIDE);
  if (zoomed) {
    MoveWindow(s.hScroll, 0, h - s.hScrollHeight, w - s.vScrollWidth, s.hScrollHeight, TRUE);
    MoveWindow(s.buttons[0].window, w - s.vScrollWidth, s.barHeight, s.vScrollWidth, s.buttonHeight, TRUE);
    MoveWindow(s.buttons[1].window, w - s.vScrollWidth, h - s.hScrollHeight - s.buttonHeight, s.vScrollWidth,
               s.buttonHeight, TRUE);
  }
  for (int i = 0; i < 7; ++i) {
    MoveWindow(s.commandButtons[i], 5 + kButtonStep * i, 4, kButtonWidth, s.barHeight - 9, TRUE);
  }
}

// Works from the bar sizes that MeasureBar stored during WM_CREATE. Nothing is invalidated here,
// because the class redraws the whole window on a size change.
void OnSize(int w, int h) {
  PreviewState& s = P();
  s.clientWidth = w;
  s.clientHeight = h;
  // The slack is the grey margin that can be scrolled into view around the page, a quarter of the
  // visible size.
  s.slackX = Clear8((w - s.vScrollWidth) / 4);
  s.slackY = Clear8((h - s.hScrollHeight - s.barHeight) / 4);
  // A sixteenth of the window, 800 giving 48. In a window narrower than 128 pixels the rounding
  // would give 0 and the arrows would not move the page, hence the minimum of 8.
  s.lineStepX = std::max(Clear8(w / 16), 8);
  s.lineStepY = std::max(Clear8(h / 16), 8);
  PlaceControls();
  UpdatePreviewScroll();
}

// Children are made without a size, which OnSize supplies later. On failure WM_CREATE returns -1,
// and Windows then destroys the window together with the children made so far.
bool CreateChildren(HWND window) {
  PreviewState& s = P();
  const HINSTANCE instance = lifecycle.hostInstance;
  s.vScroll = CreateWindow("scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, window,
                           static_cast<HMENU>(IDC_PREVIEW_VSCROLL), instance, nullptr);
  // Not visible at first, like the page buttons below, because the preview opens with the whole
  // page in view; PlaceControls shows them at actual size.
  s.hScroll = CreateWindow("scrollbar", "", WS_CHILD | SBS_HORZ, 0, 0, 0, 0, window,
                           static_cast<HMENU>(IDC_PREVIEW_HSCROLL), instance, nullptr);
  if (s.vScroll == 0 || s.hScroll == 0) return false;
  for (WORD id = IDM_PREVIEW_ZOOM; id <= IDM_PREVIEW_CLOSE; ++id) {
    char caption[21];
    LoadSuiteString(id, caption, sizeof caption);
    const HWND button = CreateWindow("button", caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, window,
                                     static_cast<HMENU>(id), instance, nullptr);
    if (button == 0) return false;
    s.commandButtons[id - IDM_PREVIEW_ZOOM] = button;
    SendMessage(button, WM_SETFONT, static_cast<WPARAM>(lifecycle.uiFont), 0);
  }
  for (PreviewPageButton& record : s.buttons) {
    record.window = CreateWindow("button", "", WS_CHILD | BS_OWNERDRAW, 0, 0, 0, 0, window,
                                 static_cast<HMENU>(record.id), instance, nullptr);
    if (record.window == 0) return false;
  }
  return true;
}

void MeasureBar(HWND window) {
  PreviewState& s = P();
  s.vScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
  s.hScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
  // Text is measured with the font the buttons will use. The old font goes back before the DC is
  // released.
  const HDC dc = GetDC(window);
  const HGDIOBJ old = lifecycle.uiFont != 0 ? SelectObject(dc, lifecycle.uiFont) : 0;
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  if (old != 0) SelectObject(dc, old);
  ReleaseDC(window, dc);
  // PlaceControls makes the command buttons 9 pixels lower than the bar, so a button is as high as
  // the text plus six border widths.
  s.barHeight = metrics.tmHeight + metrics.tmInternalLeading + metrics.tmExternalLeading +
                6 * GetSystemMetrics(SM_CYBORDER) + 9;
}

bool OnCreate(HWND window) {
  PreviewState& s = P();
  // Stored before CreateWindow has returned, because UpdatePageButtons below looks up children
  // through it.
  s.window = window;
  // The controls must exist before the page count is taken, since RecountPreviewPages enables
  // buttons and sets the scroll bar.
  if (!CreateChildren(window)) return false;
  MeasureBar(window);
  TableRecord* table = tables.currentTable;
  // The page of the cursor cell as the print loop walks the pages (the sheet's automatic breaks may
  // be stale); beyond the print area the last page.
  const std::int16_t found = table != nullptr ? FindPrintPage(table->cursorColumn, table->cursorRow) : -1;
  // A number past the end is clamped to the last page by RecountPreviewPages.
  s.page = found >= 0 ? found : std::int16_t{32767};
  s.zoomed = 0;
  RecountPreviewPages();
  ShowPreviewPageText();
  return true;
}

// ---- Layout and drawing -----------------------------------------------------------------------

std::int32_t ScaleX(std::int32_t twips) { return twips * ScreenDpiX() / std::max<std::int32_t>(P().extentX, 1); }
// Scales with the extents of the last layout. With 2880 units to the screen inch at 96 dpi a
// margin of 1440 is 48 pixels; at actual size, with 1440 units, it is 96. The lower bound of 1
// prevents a division by zero.
std::int32_t ScaleY(std::int32_t twips) { return twips * ScreenDpiY() / std::max<std::int32_t>(P().extentY, 1); }

// Lines and margins share one index order: 0 left, 1 top, 2 right, 3 bottom. Right and bottom are
// measured from the far edge. Page origin, extents and page size must come from a layout already
// done.
void ComputeMarginLines() {
  PreviewState& s = P();
  const std::int16_t* m = tables.currentTable->pageSetup.margins;
  s.linePos[0] = s.pageOrigin.x + static_cast<int>(ScaleX(m[0]));
  s.linePos[1] = s.pageOrigin.y + static_cast<int>(ScaleY(m[1]));
  s.linePos[2] = s.pageOrigin.x + static_cast<int>(ScaleX(s.pageTwipsWidth - m[2]));
  s.linePos[3] = s.pageOrigin.y + static_cast<int>(ScaleY(s.pageTwipsHeight - m[3]));
}

bool Vertical(int line) { return line == 0 || line == 2; }

// Inverts the margin lines that lie within the visible page (twice removes them) and sets their
// hit bands.
void DrawMarginLines(HDC dc) {
  PreviewState& s = P();
  SaveDC(dc);
  // Line positions are window pixels, so the mapping is switched to pixels while drawing.
  SetMapMode(dc, MM_TEXT);
  // PATINVERT combines by exclusive or: black pattern pixels leave the screen as it is and white
  // ones invert it, which is why a second drawing restores the page.
  SetBkColor(dc, 0);
  SetBkMode(dc, OPAQUE);
  const HBRUSH brush = CreateFillBrush(dc, 14, 0, kWhite);
  const RECT& page = s.pageRect;
  for (int line = 0; line < 4; ++line) {
    const int at = s.linePos[line];
    // Cleared first, so that a line scrolled out of view cannot be hit and does not limit a drag.
    s.bands[line] = RECT{};
    const bool visible = Vertical(line) ? at >= page.left && at < page.right : at >= page.top && at < page.bottom;
    if (!visible) continue;
    if (brush != 0) {
      // A changed brush origin takes effect when an unrealized brush is selected again, so the
      // brush is reset, given its origin and selected anew for each line. The origin follows the
      // line (at 203 gives 3), so a repeated drawing meets the same pixels.
      UnrealizeObject(brush);
      if (Vertical(line)) {
        SetBrushOrg(dc, at % 8, page.top % 8);
      } else {
        SetBrushOrg(dc, page.left % 8, at % 8);
      }
      const HGDIOBJ old = SelectObject(dc, brush);
      if (Vertical(line)) {
        PatBlt(dc, at, page.top, 1, page.bottom - page.top, PATINVERT);
      } else {
        PatBlt(dc, page.left, at, page.right - page.left, 1, PATINVERT);
      }
      SelectObject(dc, old);
    }
    // The band reaches 4 pixels to both sides: a vertical line at 200 can be grabbed from 196 to
    // 203.
    s.bands[line] = Vertical(line) ? Rect(at - 4, page.top, at + 4, page.bottom) : Rect(page.left, at - 4, page.right, at + 4);
  }
  if (brush != 0) DeleteObject(brush);
  RestoreDC(dc, -1);
}

// The strips above and below take the full width and the side strips just the page's height, so
// they do not overlap. A side without room gives an inverted or empty strip, which is skipped.
void FillOutside(HDC dc, const RECT& area, const RECT& page) {
  const HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  const RECT parts[4] = {Rect(area.left, area.top, area.right, std::min(page.top, area.bottom)),
                         Rect(area.left, std::max(page.bottom, area.top), area.right, area.bottom),
                         Rect(area.left, page.top, std::min(page.left, area.right), page.bottom),
                         Rect(std::max(page.right, area.left), page.top, area.right, page.bottom)};
  for (const RECT& part : parts) {
    if (part.right > part.left && part.bottom > part.top) FillRect(dc, &part, grey);
  }
}

// With the whole page in view the print code draws straight into the window. At actual size it
// draws into the cache when that is dirty, and the cache is copied to the window; without a cache
// it draws directly there too.
void DrawPreviewPage(HDC dc) {
  PreviewState& s = P();
  SaveDC(dc);
  // Drawing stays on the visible page.
  const RECT& page = s.pageRect;
  // Clipping is set while the DC still maps in pixels, because pageRect is in pixels. RestoreDC
  // removes it again.
  IntersectClipRect(dc, page.left, page.top, page.right, page.bottom);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrg(dc, 0, 0);
  // Moves the logical origin to the page's corner, so the print code can draw as if the page began
  // at 0, 0.
  SetViewportOrg(dc, s.pageOrigin.x, s.pageOrigin.y);
  SetWindowExt(dc, s.extentX, s.extentY);
  SetViewportExt(dc, ScreenDpiX(), ScreenDpiY());
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, 0);
  HDC target = dc;
  bool dirty = true;
  const bool cached = s.zoomed != 0 && s.cacheDC != 0;
  if (s.zoomed != 0) SetPreviewDC(0);
  if (cached) {
    target = s.cacheDC;
    dirty = s.cacheDirty;
    if (dirty) {
      SaveDC(s.cacheDC);
      // The cache DC normally maps page units; the wipe is given in pixels. Without it the former
      // page, or the undefined content of a new bitmap, would show through.
      SetMapMode(s.cacheDC, MM_TEXT);
      PatBlt(s.cacheDC, 0, 0, s.pagePixelWidth, s.pagePixelHeight, WHITENESS);
      RestoreDC(s.cacheDC, -1);
    }
  }
  // A clean cache skips the printing altogether, which is what keeps scrolling quick.
  if (dirty) PrintPages(0, target, s.page, PARITY_ALL);
  ComputeMarginLines();
  if (cached) {
    SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    // The origin set above would otherwise be added to the page position a second time in the
    // copy.
    SetViewportOrg(dc, 0, 0);
    SaveDC(s.cacheDC);
    // Both DCs use pixels here, so the bitmap is copied one to one and not stretched.
    SetMapMode(s.cacheDC, MM_TEXT);
    BitBlt(dc, s.pageOrigin.x, s.pageOrigin.y, s.pagePixelWidth, s.pagePixelHeight, s.cacheDC, 0, 0, SRCCOPY);
    RestoreDC(s.cacheDC, -1);
    RestoreDC(dc, -1);
    s.cacheDirty = false;
  }
  // Gives back the DC that LayoutPreviewPage made for the whole-page view.
  FreeMeasureDC();
  RestoreDC(dc, -1);
  // Drawn after the page mapping and clipping are gone, and on the window rather than in the
  // cache, so the lines can be switched on and off without printing the page again.
  if (s.marginsShown != 0) DrawMarginLines(dc);
}

// The white page with a black border one pixel outside it and a shadow three pixels wide.
void DrawPaper(HDC dc, const RECT& page) {
  const RECT border = Rect(page.left - 1, page.top - 1, page.right + 1, page.bottom + 1);
  FillRect(dc, &border, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT right = Rect(page.right + 1, page.top + 3, page.right + 4, page.bottom + 4);
  const RECT bottom = Rect(page.left + 3, page.bottom + 1, page.right + 4, page.bottom + 4);
  FillRect(dc, &right, black);
  FillRect(dc, &bottom, black);
}

void OnPaint(HWND window) {
  PreviewState& s = P();
  const HCURSOR oldCursor = SetCursor(LoadCursor(0, IDC_WAIT));
  ShowStatusText(IDS_PREVIEW_DRAWING);
  PAINTSTRUCT paint{};
  // BeginPaint and EndPaint run even while a print is under way: they validate the window, and
  // without them Windows would keep sending WM_PAINT.
  const HDC dc = BeginPaint(window, &paint);
  const HPEN white = CreatePen(PS_SOLID, 1, kWhite);
  const HPEN dark = CreatePen(PS_SOLID, 1, kDarkGrey);
  const HPEN light = CreatePen(PS_SOLID, 1, kLightGrey);
  // DrawBevelBox takes its light colour from the pen selected on entry, so the white pen goes into
  // the DC and the other two are passed.
  const HGDIOBJ oldPen = SelectObject(dc, white);
  DrawBevelBox(dc, 0, 0, static_cast<std::int16_t>(s.clientWidth), static_cast<std::int16_t>(s.barHeight - 1), dark,
               light);
  SelectObject(dc, oldPen);
  DeleteObject(white);
  DeleteObject(dark);
  DeleteObject(light);
  // While a print started here runs, the page is neither laid out nor drawn.
  if (s.printing == 0) {
    const RECT area = PageArea();
    // The layout must succeed first, because it sets the page rectangle, origin and scale that the
    // drawing uses.
    if (LayoutPreviewPage(dc, &area)) DrawPreviewPage(dc);
  }
  EndPaint(window, &paint);
  ShowPreviewPageText();
  NudgeCursor();
  UpdatePreviewScroll();
  SetCursor(oldCursor);
}

// ---- Margin drags ------------------------------------------------------------------------------

int LineOfHit(int hit) {
  switch (hit) {
    case PREVIEW_HIT_LEFT: return 0;
    case PREVIEW_HIT_TOP: return 1;
    case PREVIEW_HIT_RIGHT: return 2;
    case PREVIEW_HIT_BOTTOM: return 3;
    default: return -1;
  }
}

// The reverse of the scaling in ComputeMarginLines: 48 pixels from the page origin, at 96 dpi and
// 2880 units to the inch, give 1440.
std::int32_t PreviewPixelToTwips(int line, int position) {
  const PreviewState& s = P();
  if (Vertical(line)) return (position - s.pageOrigin.x) * s.extentX / std::max(ScreenDpiX(), 1);
  return (position - s.pageOrigin.y) * s.extentY / std::max(ScreenDpiY(), 1);
}

std::int32_t MarginFromEdge(int line, int position) {
  const PreviewState& s = P();
  std::int32_t twips = PreviewPixelToTwips(line, position);
  // Right and bottom margins count from the far edge: on a page 12240 wide a line at 10800 is a
  // margin of 1440. A position beyond the edge gives 0.
  if (line == 2) twips = s.pageTwipsWidth - twips;
  if (line == 3) twips = s.pageTwipsHeight - twips;
  return std::max<std::int32_t>(twips, 0);
}

void DrawFeedbackLine(HWND window, int line, int position) {
  PreviewState& s = P();
  const HDC dc = GetDC(window);
  // Drawing the same line twice restores the screen, so DragTo erases by repeating the call. The
  // black background makes the gaps of the dotted pen leave the page unchanged.
  SetROP2(dc, R2_XORPEN);
  SetBkColor(dc, 0);
  SetBkMode(dc, OPAQUE);
  const HGDIOBJ old = SelectObject(dc, s.dottedPen);
  const RECT& page = s.pageRect;
  if (Vertical(line)) {
    MoveTo(dc, position, page.top);
    LineTo(dc, position, page.bottom);
  } else {
    MoveTo(dc, page.left, position);
    LineTo(dc, page.right, position);
  }
  SelectObject(dc, old);
  ReleaseDC(window, dc);
}

void ShowDragPosition(int line, int position) {
  char text[128];
  const std::int32_t margin = MarginFromEdge(line, position);
  char number[24];
  // Inches with two decimals.
  const std::int32_t hundredths = (margin * 100 + 720) / 1440;
  wsprintf(number, "%d.%02d", static_cast<int>(hundredths / 100), static_cast<int>(hundredths % 100));
  // If no format text was loaded, the bare number is shown.
  wsprintf(text, P().dragFormat[0] != '\0' ? P().dragFormat : "%s", number);
  SETTEXTTOSTATBAR(text);
}

void DragTo(HWND window, POINT point) {
  PreviewState& s = P();
  const int line = LineOfHit(s.dragLine);
  if (line < 0) return;
  const RECT& page = s.pageRect;
  int position = Vertical(line) ? point.x : point.y;
  // Keeps the line inside the visible part of the page, even though the captured mouse may be far
  // outside it.
  position = Vertical(line) ? std::clamp<int>(position, page.left + 1, page.right - 2)
                            : std::clamp<int>(position, page.top + 1, page.bottom - 2);
  // A line stops at the band of the opposite one.
  const RECT& other = s.bands[(line + 2) % 4];
  const bool otherShown = other.right > other.left;
  if (otherShown) {
    if (line == 0) position = std::min<int>(position, other.left - 1);
    if (line == 2) position = std::max<int>(position, other.right);
    if (line == 1) position = std::min<int>(position, other.top - 1);
    if (line == 3) position = std::max<int>(position, other.bottom);
  }
  if (position == s.dragPos) return;
  // The second drawing at the old place erases it. A dragPos of -1 means that no line has been
  // drawn yet, and erasing would then leave a stray one.
  if (s.dragPos != -1) DrawFeedbackLine(window, line, s.dragPos);
  DrawFeedbackLine(window, line, position);
  s.dragPos = position;
  ShowDragPosition(line, position);
}

void DragMarginLine(int line, int position) {
  PreviewState& s = P();
  std::int16_t* margins = tables.currentTable->pageSetup.margins;
  const std::int32_t m = MarginFromEdge(line, position);
  // An unchanged margin leaves the cache valid.
  if (m == margins[line]) return;
  const std::int32_t size = Vertical(line) ? s.pageTwipsWidth : s.pageTwipsHeight;
  const std::int32_t opposite = margins[(line + 2) % 4];
  // At least MIN_PRINTABLE_SIZE must remain between this margin and the opposite one. If the
  // opposite margin leaves no room, the limit is 0. The cap of 32767 is what the 16-bit field can
  // hold.
  const std::int32_t limit = std::max<std::int32_t>(size - opposite - MIN_PRINTABLE_SIZE, 0);
  margins[line] = static_cast<std::int16_t>(std::min({m, limit, std::int32_t{32767}}));
  s.cacheDirty = true;
}

void OnButtonDown(HWND window, POINT point) {
  PreviewState& s = P();
  const int hit = HitTestPreview(point);
  if (LineOfHit(hit) >= 0) {
    // The capture brings the button release here even when it happens outside the window, so a
    // drag is finished properly.
    SetCapture(window);
    static constexpr WORD formats[4] = {IDS_DRAG_LEFT, IDS_DRAG_TOP, IDS_DRAG_RIGHT, IDS_DRAG_BOTTOM};
    LoadSuiteString(formats[LineOfHit(hit)], s.dragFormat, sizeof s.dragFormat);
    // dragLine holds the hit code and not the line index, with 0 meaning that no drag is running.
    // dragPos stays -1 until the mouse moves.
    s.dragLine = hit;
    s.dragPos = -1;
    return;
  }
  if (hit != PREVIEW_HIT_PAGE) return;
  if (s.zoomed == 0) {
    const int width = std::max(s.pageRect.right - s.pageRect.left, 1);
    const int height = std::max(s.pageRect.bottom - s.pageRect.top, 1);
    // Chooses the offset that brings the clicked spot under the mouse at actual size. With the
    // page shown from 100 to 400, a click at 250 and a real width of 816, the spot is at 408; 408
    // - 250 = 158 is rounded to 152, which places it at 256. Vertically the bar's height is taken
    // off, because the page area starts below it.
    s.scrollX = Clear8(s.pagePixelWidth * (point.x - s.pageRect.left) / width - point.x);
    s.scrollY = Clear8(s.pagePixelHeight * (point.y - s.pageRect.top) / height - (point.y - s.barHeight));
  }
  // A click on the page toggles the zoom in both directions. The command is posted, so it runs
  // after this message has been handled.
  PostMessage(window, WM_COMMAND, IDM_PREVIEW_ZOOM, 0);
}

void OnButtonUp(HWND window) {
  PreviewState& s = P();
  if (s.dragLine == 0) return;
  const int line = LineOfHit(s.dragLine);
  const int position = s.dragPos;
  // The drag is marked as ended before the recount and repaint, while its line and position are
  // kept in locals.
  s.dragLine = 0;
  s.dragPos = -1;
  // A press and release without movement leaves the margin alone. A new margin can change the
  // number of pages, hence the recount; the repaint then also removes the feedback line.
  if (position != -1 && line >= 0) {
    DragMarginLine(line, position);
    RecountPreviewPages();
  }
  ReleaseCapture();
  if (position != -1) Refresh(false);
  (void)window;
}

void OnMouseMove(HWND window, POINT point) {
  PreviewState& s = P();
  // During a drag the position goes to DragTo without a hit test, so the cursor keeps its shape
  // when the mouse leaves the band.
  if (s.dragLine != 0) {
    DragTo(window, point);
    return;
  }
  const int hit = HitTestPreview(point);
  switch (hit) {
    case PREVIEW_HIT_LEFT:
    case PREVIEW_HIT_RIGHT: SetCursor(LoadSuiteCursor(4302)); break;
    case PREVIEW_HIT_TOP:
    case PREVIEW_HIT_BOTTOM: SetCursor(LoadSuiteCursor(4303)); break;
    case PREVIEW_HIT_PAGE: SetCursor(s.zoomed != 0 ? s.cross : s.magnifier); break;
    case PREVIEW_HIT_WINDOW: SetCursor(s.cross); break;
    default: SetCursor(LoadCursor(0, IDC_ARROW)); break;
  }
}

// ---- Scrolling ---------------------------------------------------------------------------------

void ScrollTo(HWND window, std::int32_t x, std::int32_t y) {
  PreviewState& s = P();
  if (x == s.scrollX && y == s.scrollY) return;
  const RECT area = PageArea();
  // The picture moves against the offset: a larger scrollY shifts it up, so dy is negative.
  const int dx = static_cast<int>(s.scrollX - x), dy = static_cast<int>(s.scrollY - y);
  s.scrollX = x;
  s.scrollY = y;
  // Shifts the pixels already there and invalidates just the uncovered strip; passing the area as
  // clip keeps the bar still. The following paint is clipped to that strip, so margin lines moved
  // with the picture are not inverted a second time.
  ScrollWindow(window, dx, dy, &area, &area);
  // Paints at once, which also brings pageRect and the bands up to date before the next mouse
  // message uses them.
  UpdateWindow(window);
  UpdatePreviewScroll();
}

// Works out the wanted offset without limiting it; both callers clamp the result. Thumb positions
// include the slack, so 200 with a slack of 136 means offset 64. Other codes, such as the end of a
// scroll, add no movement.
std::int32_t ScrollStep(int code, int position, std::int32_t now, int line, int pageStep, int slack, int maximum) {
  switch (code) {
    case SB_LINEUP: return now - line;
    case SB_LINEDOWN: return now + line;
    case SB_PAGEUP: return now - pageStep;
    case SB_PAGEDOWN: return now + pageStep;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return Clear8(position - slack);
    case SB_TOP: return -slack;
    case SB_BOTTOM: return maximum;
    default: return now;
  }
}

void OnHScroll(HWND window, int code, int position) {
  PreviewState& s = P();
  if (s.zoomed == 0) return;
  // At this offset the page's right edge stands about slackX pixels before the right end of the
  // page area.
  const int maximum = Clear8(s.pagePixelWidth + s.vScrollWidth + s.slackX - s.clientWidth);
  const std::int32_t next = ScrollStep(code, position, s.scrollX, s.lineStepX, s.clientWidth - s.vScrollWidth,
                                       s.slackX, maximum);
  // For a page much smaller than the window the maximum can fall below -slackX. Raising it keeps
  // the bounds of the clamp in order and fixes the page at -slackX.
  ScrollTo(window, std::clamp<std::int32_t>(next, -s.slackX, std::max(maximum, -s.slackX)), s.scrollY);
}

void OnVScroll(HWND window, int code, int position) {
  PreviewState& s = P();
  // With the whole page in view, scrolling turns pages. Thumb tracking is not handled here, so the
  // page changes when the thumb is released and not during the drag.
  if (s.zoomed == 0) {
    switch (code) {
      case SB_LINEUP:
      case SB_PAGEUP: PostMessage(window, WM_COMMAND, IDM_PREVIEW_PREV, 0); break;
      case SB_LINEDOWN:
      case SB_PAGEDOWN: PostMessage(window, WM_COMMAND, IDM_PREVIEW_NEXT, 0); break;
      case SB_THUMBPOSITION:
      case SB_TOP:
      case SB_BOTTOM: {
        const int page = code == SB_TOP ? 0 : code == SB_BOTTOM ? s.pageCount - 1 : position;
        const auto clamped = static_cast<std::int16_t>(std::clamp(page, 0, std::max(s.pageCount - 1, 0)));
        if (clamped != s.page) {
          s.page = clamped;
          s.cacheDirty = true;
          Refresh(true);
        }
        break;
      }
      default: break;
    }
    return;
  }
  const int maximum = Clear8(s.pagePixelHeight + s.hScrollHeight + s.barHeight + s.slackY - s.clientHeight);
  // A page step is the visible height, rounded down to the 8-pixel grid.
  const int pageStep = Clear8(s.clientHeight - s.hScrollHeight - s.barHeight);
  const std::int32_t next = ScrollStep(code, position, s.scrollY, s.lineStepY, pageStep, s.slackY, maximum);
  ScrollTo(window, s.scrollX, std::clamp<std::int32_t>(next, -s.slackY, std::max(maximum, -s.slackY)));
}

// ---- Keys and commands ---------------------------------------------------------------------------

bool OnKey(HWND window, WPARAM key, bool alt) {
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool zoomed = P().zoomed != 0;
  if (!alt) {
    switch (key) {
      case VK_PRIOR:
        // With Ctrl the key turns the page in both views. Without it the key goes through
        // OnVScroll, which scrolls at actual size and turns the page otherwise.
        if (control) {
          SendMessage(window, WM_COMMAND, IDM_PREVIEW_PREV, 0);
        } else {
          OnVScroll(window, SB_PAGEUP, 0);
        }
        return true;
      case VK_NEXT:
        if (control) {
          SendMessage(window, WM_COMMAND, IDM_PREVIEW_NEXT, 0);
        } else {
          OnVScroll(window, SB_PAGEDOWN, 0);
        }
        return true;
      case VK_HOME:
        if (zoomed) {
          // At actual size Home and End go to the left and right ends. SB_TOP and SB_BOTTOM have
          // the same values as the horizontal codes SB_LEFT and SB_RIGHT.
          OnHScroll(window, SB_TOP, 0);
        } else {
          OnVScroll(window, SB_TOP, 0);
        }
        return true;
      case VK_END:
        if (zoomed) {
          OnHScroll(window, SB_BOTTOM, 0);
        } else {
          OnVScroll(window, SB_BOTTOM, 0);
        }
        return true;
      // Left and Right do nothing with the whole page in view, because OnHScroll returns at once
      // there.
      case VK_LEFT: OnHScroll(window, SB_LINEUP, 0); return true;
      case VK_RIGHT: OnHScroll(window, SB_LINEDOWN, 0); return true;
      case VK_UP: OnVScroll(window, SB_LINEUP, 0); return true;
      case VK_DOWN: OnVScroll(window, SB_LINEDOWN, 0); return true;
      case VK_ESCAPE: PostMessage(window, WM_CLOSE, 0, 0); return true;
      default: break;
    }
  }
  WORD command = 0;
  // The letters work alone and with Alt. An unknown key returns false, and the window procedure
  // passes it on to DefWindowProc.
  switch (key) {
    case 'C': PostMessage(window, WM_CLOSE, 0, 0); return true;
    case 'G': command = IDM_PREVIEW_SETUP; break;
    case 'M': command = IDM_PREVIEW_MARGINS; break;
    case 'O': command = IDM_PREVIEW_GOTO; break;
    case 'P': command = IDM_PREVIEW_PRINT; break;
    case 'S': command = IDM_PREVIEW_PRINTER; break;
    case 'Z': command = IDM_PREVIEW_ZOOM; break;
    default: return false;
  }
  SendMessage(window, WM_COMMAND, command, 0);
  return true;
}

// Buttons, keys and scroll codes meet here. After commands that run a dialog in the frame, the
// window is checked with IsWindow, since the preview may have been closed meanwhile.
void OnCommand(HWND window, WORD id) {
  PreviewState& s = P();
  const HWND frame = s.frame;
  switch (id) {
    case IDM_PREVIEW_PREV:
      if (s.page > 0) {
        --s.page;
        s.cacheDirty = true;
      }
      // Runs even on the first page, where nothing changed, to take the focus back from the
      // clicked button.
      Refresh(true);
      break;
    case IDM_PREVIEW_NEXT:
      if (s.page < s.pageCount - 1) {
        ++s.page;
        s.cacheDirty = true;
      }
      Refresh(true);
      break;
    case IDM_PREVIEW_ZOOM:
      s.zoomed = s.zoomed != 0 ? 0 : 1;
      // While the whole page was in view it was drawn past the cache, so the cached picture may be
      // out of date.
      s.cacheDirty = true;
      PlaceControls();
      NudgeCursor();
      UpdatePreviewScroll();
      Refresh(true);
      break;
    case IDM_PREVIEW_MARGINS: {
      const HDC dc = GetDC(window);
      // Drawing inverts, so this one call shows hidden lines or removes shown ones, with no
      // repaint. It sets the hit bands in both cases; HitTestPreview therefore looks at
      // marginsShown before it uses them.
      DrawMarginLines(dc);
      ReleaseDC(window, dc);
      s.marginsShown = s.marginsShown != 0 ? 0 : 1;
      SetFocus(window);
      break;
    }
    case IDM_PREVIEW_PRINT:
      SetPreviewDC(0);
      // Keeps OnPaint from laying out or drawing the page until the print command has returned.
      s.printing = 1;
      SendMessage(frame, WM_COMMAND, IDM_PRINT, 0);
      s.printing = 0;
      if (IsWindow(window)) Refresh(true);
      break;
    case IDM_PREVIEW_SETUP:
      SendMessage(frame, WM_COMMAND, IDM_PAGE_SETUP, 0);
      if (!IsWindow(window)) break;
      s.cacheDirty = true;
      // Page setup can move the page breaks, so the count and the current page are brought up to
      // date before the repaint.
      RecountPreviewPages();
      Refresh(true);
      break;
    case IDM_PREVIEW_PRINTER:
      SendMessage(frame, WM_COMMAND, IDM_PRINTER_SETUP, 0);
      // A printer change with no printer left closes the preview.
      if (!IsWindow(window) || lifecycle.previewWindow != window) break;
      s.cacheDirty = true;
      RecountPreviewPages();
      Refresh(false);
      SetFocus(window);
      break;
    case IDM_PREVIEW_REFRESH:
      s.cacheDirty = true;
      RecountPreviewPages();
      Refresh(false);
      break;
    case IDM_PREVIEW_GOTO:
      // The key for this command works even when the button is disabled, so the page count is
      // tested here again. The dialog stores the new page itself and reports true just for a real
      // change.
      if (s.pageCount >= 2 && RunGoToPageDialog(window)) {
        s.cacheDirty = true;
        Refresh(true);
      } else {
        SetFocus(window);
      }
      break;
    case IDM_PREVIEW_CLOSE: PostMessage(window, WM_CLOSE, 0, 0); break;
    default: break;
  }
}

void DrawPageButton(const DRAWITEMSTRUCT* item) {
  for (const PreviewPageButton& button : P().buttons) {
    if (button.id != item->CtlID) continue;
    HBITMAP bitmap = button.up;
    // The normal picture is the default; a full draw of a disabled button and a selection change
    // to pressed replace it.
    if (item->itemAction == ODA_DRAWENTIRE && (item->itemState & ODS_DISABLED) != 0) bitmap = button.off;
    if (item->itemAction == ODA_SELECT && (item->itemState & ODS_SELECTED) != 0) bitmap = button.down;
    const HDC source = CreateCompatibleDC(item->hDC);
    const HGDIOBJ old = SelectObject(source, bitmap);
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    const RECT& r = item->rcItem;
    FillRect(item->hDC, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    const int x = r.left + (r.right - r.left - info.bmWidth) / 2;
    const int y = r.top + (r.bottom - r.top - info.bmHeight) / 2;
    BitBlt(item->hDC, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    // The bitmap belongs to the button record and is used again, so it must leave the temporary DC
    // before that is deleted.
    SelectObject(source, old);
    DeleteDC(source);
  }
}

// Puts back what opening changed; for a failed opening and for closing.
void RestoreFrame(HWND frame) {
  PreviewState& s = P();
  if (lifecycle.hostMdiClient != 0) ShowWindow(lifecycle.hostMdiClient, SW_SHOW);
  SendMessage(frame, TWM_FRAME_SHOW_TOOLBARS, 1, 0);
  // Shown again just when opening found it visible and hid it.
  if (s.hiddenWasVisible && lifecycle.previewHiddenWindow != 0) ShowWindow(lifecycle.previewHiddenWindow, SW_SHOW);
  s.hiddenWasVisible = false;
  SHOWCHARTTOOLBAR(1);
}

}  // namespace

// The pen selected on entry draws the left and top outer edges and the inner right and bottom
// ones; the dark pen draws their counterparts. That gives a raised rim around a sunken field, with
// the middle pen filling the line between. The entry pen is selected again at the end, and a box
// without width is not drawn.
void DrawBevelBox(HDC dc, std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, HPEN dark,
                  HPEN middle) {
  if (right <= left) return;
  MoveTo(dc, left, bottom);
  LineTo(dc, left, top);
  LineTo(dc, right, top);
  MoveTo(dc, left + 2, bottom - 2);
  LineTo(dc, right - 2, bottom - 2);
  LineTo(dc, right - 2, top + 1);
  const HGDIOBJ light = SelectObject(dc, dark);
  MoveTo(dc, left, bottom);
  LineTo(dc, right, bottom);
  // LineTo leaves out its end point, so the line aims one pixel past the corner to include it.
  LineTo(dc, right, top - 1);
  MoveTo(dc, left + 2, bottom - 2);
  LineTo(dc, left + 2, top + 2);
  LineTo(dc, right - 2, top + 2);
  SelectObject(dc, middle);
  MoveTo(dc, left + 1, top + 1);
  LineTo(dc, right - 1, top + 1);
  LineTo(dc, right - 1, bottom - 1);
  LineTo(dc, left + 1, bottom - 1);
  LineTo(dc, left + 1, top + 1);
  SelectObject(dc, light);
}

int HitTestPreview(POINT point) {
  const PreviewState& s = P();
  // Bands come before the page because they lie on it. Where two cross, the first in the order
  // left, top, right, bottom wins.
  if (s.marginsShown != 0) {
    static constexpr int order[4] = {0, 1, 2, 3};
    static constexpr int codes[4] = {PREVIEW_HIT_LEFT, PREVIEW_HIT_TOP, PREVIEW_HIT_RIGHT, PREVIEW_HIT_BOTTOM};
    for (int i : order) {
      if (Inside(s.bands[i], point)) return codes[i];
    }
  }
  if (Inside(s.pageRect, point)) return PREVIEW_HIT_PAGE;
  if (point.x <= 0 || point.x >= s.clientWidth - s.vScrollWidth || point.y <= s.barHeight) return PREVIEW_HIT_OUTSIDE;
  if (point.y >= s.clientHeight - (s.zoomed != 0 ? s.hScrollHeight : 0)) return PREVIEW_HIT_WINDOW;
  return PREVIEW_HIT_OUTSIDE;
}

// Measures the printer's page, sets the scale for actual size, and then either places the scrolled
// page or fits it into the area. It also paints the paper. False means there is nothing to draw:
// no printer DC, or no usable size. After true in the whole-page view a measuring DC is open,
// which DrawPreviewPage frees.
bool LayoutPreviewPage(HDC dc, const RECT* area) {
  PreviewState& s = P();
  const HDC printer = CreatePrinterDC();
  if (printer == 0) return false;
  SetPrintMapping(printer);
  const int horzRes = GetDeviceCaps(printer, HORZRES), vertRes = GetDeviceCaps(printer, VERTRES);
  // Printable pixels divided by dots per inch: 2400 at 300 dpi is 8 inches, or 11520 twips.
  const double widthIn = static_cast<double>(horzRes) / std::max(GetDeviceCaps(printer, LOGPIXELSX), 1);
  const double heightIn = static_cast<double>(vertRes) / std::max(GetDeviceCaps(printer, LOGPIXELSY), 1);
  s.pageTwipsWidth = static_cast<std::int32_t>(widthIn * 1440);
  s.pageTwipsHeight = static_cast<std::int32_t>(heightIn * 1440);
  // Held to 16 bits before the conversion to the printer's logical units, so a very fine printer
  // resolution cannot wrap the corner.
  POINT corner{static_cast<std::int16_t>(std::min(horzRes, 32767)), static_cast<std::int16_t>(std::min(vertRes, 32767))};
  DPtoLP(printer, &corner, 1);
  s.printerTwips = corner;
  const int dpiX = ScreenDpiX(), dpiY = ScreenDpiY();
  const int pixelWidth = static_cast<int>(dpiX * widthIn), pixelHeight = static_cast<int>(dpiY * heightIn);
  if (pixelWidth <= 0 || pixelHeight <= 0) {
    DeleteDC(printer);
    return false;
  }
  // Logical units per screen inch at actual size: a corner of 11520 on 768 pixels at 96 dpi gives
  // 1440. This must come before CreatePageCache, which copies the extents into the cache's
  // mapping; the whole-page branch replaces them later.
  s.extentX = std::max<std::int32_t>(corner.x * 1440 / std::max(pixelWidth * 1440 / dpiX, 1), 1);
  s.extentY = std::max<std::int32_t>(corner.y * 1440 / std::max(pixelHeight * 1440 / dpiY, 1), 1);
  // The cache is rebuilt when the pixel size changes. Opening sets the stored size to 0, so the
  // first layout builds it as well.
  if (pixelWidth != s.pagePixelWidth || pixelHeight != s.pagePixelHeight) {
    s.pagePixelWidth = pixelWidth;
    s.pagePixelHeight = pixelHeight;
    // The preview goes on without a cache; DrawPreviewPage then prints into the window on each
    // paint.
    if (!CreatePageCache(dc)) ShowMessage(s.window, IDS_NO_MEMORY);
    s.cacheDirty = true;
  }
  if (s.zoomed != 0) {
    DeleteDC(printer);
    s.pageOrigin = POINT{static_cast<std::int16_t>(-s.scrollX), static_cast<std::int16_t>(area->top - s.scrollY)};
    const RECT page = Rect(s.pageOrigin.x, s.pageOrigin.y, s.pageOrigin.x + pixelWidth, s.pageOrigin.y + pixelHeight);
    FillOutside(dc, *area, page);
    // pageRect is just the visible part, while pageOrigin keeps the true corner, which may lie
    // outside the area.
    s.pageRect = Rect(std::max(page.left, area->left), std::max(page.top, area->top), std::min(page.right, area->right),
                      std::min(page.bottom, area->bottom));
    if (s.pageRect.right > s.pageRect.left && s.pageRect.bottom > s.pageRect.top) {
      FillRect(dc, &s.pageRect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    return true;
  }
  FreeMeasureDC();
  s.measureDC = CreateCompatibleDC(dc);
  SetPreviewDC(s.measureDC);
  DeleteDC(printer);
  // The area in 1440ths of a screen inch: 960 pixels at 96 dpi are 14400. The page may take three
  // quarters of it, here 10800.
  const std::int32_t areaWidth = (area->right - area->left) * 1440 / std::max(dpiX, 1);
  const std::int32_t areaHeight = (area->bottom - area->top) * 1440 / std::max(dpiY, 1);
  const std::int32_t fitWidth = areaWidth - areaWidth / 4, fitHeight = areaHeight - areaHeight / 4;
  // A window too small for a page draws none (and divides by nothing).
  if (fitWidth <= 0 || fitHeight <= 0) {
    FreeMeasureDC();
    return false;
  }
  const double aspect = heightIn / widthIn;
  std::int32_t width = 0, height = 0;
  // Compares the proportions of area and page to find the side that limits the size. For an area
  // of 14400 by 9000 and a page 8 by 10 inches, 0.625 / 1.25 is 0.5, so the height decides: 6750,
  // and the width becomes 5400.
  if (static_cast<double>(areaHeight) / areaWidth / aspect > 1) {
    width = fitWidth;
    height = static_cast<std::int32_t>(fitWidth * aspect);
  } else {
    height = fitHeight;
    width = static_cast<std::int32_t>(fitHeight / aspect);
  }
  if (width <= 0 || height <= 0) {
    FreeMeasureDC();
    return false;
  }
  const std::int32_t left = (areaWidth - width) / 2, top = (areaHeight - height) / 2;
  // More logical units per screen inch make the page smaller: a corner of 11520 shown 5400 wide
  // gives 3072, against 1440 at actual size.
  s.extentX = std::max<std::int32_t>(corner.x * 1440 / width, 1);
  s.extentY = std::max<std::int32_t>(corner.y * 1440 / height, 1);
  // Centred, and turned back into pixels: (14400 - 5400) / 2 = 4500, which is 300 pixels at 96
  // dpi.
  s.pageRect = Rect(area->left + static_cast<int>(left * dpiX / 1440), area->top + static_cast<int>(top * dpiY / 1440),
                    area->left + static_cast<int>((left + width) * dpiX / 1440),
                    area->top + static_cast<int>((top + height) * dpiY / 1440));
  s.pageOrigin = POINT{s.pageRect.left, s.pageRect.top};
  DrawPaper(dc, s.pageRect);
  return true;
}

LRESULT PREVIEWWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PreviewState& s = P();
  // The halves are read as signed numbers, because a captured mouse left of or above the window
  // reports negative coordinates.
  const POINT point{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
  switch (message) {
    case WM_CREATE: return OnCreate(window) ? 0 : -1;
    case WM_SIZE: OnSize(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_COMMAND: OnCommand(window, static_cast<WORD>(wParam)); return 0;
    case WM_DRAWITEM: DrawPageButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_HSCROLL: OnHScroll(window, static_cast<int>(wParam), static_cast<std::int16_t>(LOWORD(lParam))); return 0;
    case WM_VSCROLL: OnVScroll(window, static_cast<int>(wParam), static_cast<std::int16_t>(LOWORD(lParam))); return 0;
    case WM_LBUTTONDOWN: OnButtonDown(window, point); return 0;
    case WM_LBUTTONUP: OnButtonUp(window); return 0;
    case WM_MOUSEMOVE: OnMouseMove(window, point); return 0;
    case WM_KEYDOWN:
      if (OnKey(window, wParam, false)) return 0;
      break;
    case WM_SYSKEYDOWN:
      // Only letters are tried with Alt, so that system combinations such as Alt+F4 still reach
      // DefWindowProc.
      if (wParam >= 'A' && wParam <= 'Z' && OnKey(window, wParam, true)) return 0;
      break;
    case WM_KEYUP:
      if (wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END || wParam == VK_UP ||
          wParam == VK_DOWN) {
        // Follows a scroll key with the code a scroll bar sends on release; it adds no step in
        // either view.
        PostMessage(window, WM_VSCROLL, SB_ENDSCROLL, 0);
        return 0;
      }
      break;
    // Not passed to DefWindowProc, because ClosePreviewWindow destroys the window itself.
    case WM_CLOSE: ClosePreviewWindow(s.frame); return 0;
    case WM_DESTROY:
      if (tables.activeTableWindow != 0 && IsWindow(tables.activeTableWindow)) {
        SendMessage(tables.activeTableWindow, TWM_PREVIEW_CLOSED, 0, 0);
      }
      return 0;
    default: break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

bool RegisterPreviewClass() {
  WNDCLASS wc{};
  // The page's place depends on the window size, so a change of either dimension repaints
  // everything. No class cursor is set, which leaves the shape chosen by OnMouseMove in force.
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = PREVIEWWNDPROC;
  wc.hInstance = lifecycle.hostInstance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = PREVIEW_CLASS;
  return RegisterClass(&wc) != 0;
}

void UnregisterPreviewClass() { UnregisterClass(PREVIEW_CLASS, lifecycle.hostInstance); }

WORD BRAXELOPENPREVIEWWINDOW(HWND frame) {
  PreviewState& s = P();
  TableRecord* table = tables.currentTable;
  // There is one shared state, so a second preview is refused while one is open.
  if (table == nullptr || frame == 0 || lifecycle.previewWindow != 0) return 0;
  s.frame = frame;
  s.dragLine = 0;
  s.dragPos = -1;
  s.savedCursor = GetCursor();
  // Forces the first layout to create the page cache.
  s.pagePixelWidth = s.pagePixelHeight = 0;
  s.marginsShown = 0;
  if (!LoadButtons()) return 0;
  s.magnifier = LoadSuiteCursor(kMagnifierCursor);
  s.cross = LoadCursor(0, IDC_CROSS);
  if (s.magnifier == 0 || s.cross == 0) {
    FreeButtons();
    return 0;
  }
  s.savedPrintArea = table->pageSetup.printArea;
  // Must come before CreateWindow: WM_CREATE runs inside that call and already counts the pages
  // and looks for the cursor's page.
  SetPrintAreaFromSelection();
  const HWND window = CreateWindow(PREVIEW_CLASS, "", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, frame, 0,
                                   lifecycle.hostInstance, nullptr);
  if (window == 0) {
    // Nothing stays of a preview that did not open.
    FreeButtons();
    table->pageSetup.printArea = s.savedPrintArea;
    s.window = 0;
    return 0;
  }
  if (lifecycle.hostMdiClient != 0) ShowWindow(lifecycle.hostMdiClient, SW_HIDE);
  SendMessage(frame, TWM_FRAME_SHOW_TOOLBARS, 0, 0);
  SendMessage(frame, TWM_FRAME_HELP_WINDOW, reinterpret_cast<WPARAM>(window), HID_PREVIEW);
  // Remembered before hiding, so that closing does not show a window that was hidden beforehand.
  s.hiddenWasVisible = lifecycle.previewHiddenWindow != 0 && IsWindowVisible(lifecycle.previewHiddenWindow);
  if (s.hiddenWasVisible) ShowWindow(lifecycle.previewHiddenWindow, SW_HIDE);
  SHOWCHARTTOOLBAR(0);
  s.dottedPen = CreatePen(PS_DOT, 1, kWhite);
  lifecycle.previewActive = 1;
  lifecycle.previewWindow = window;
  // The menu is detached and kept for closing. The client area is read after that, because a frame
  // without its menu bar has more room.
  s.savedMenu = GetMenu(frame);
  SetMenu(frame, 0);
  RECT client{};
  GetClientRect(frame, &client);
  ShowWindow(window, SW_SHOW);
  // The window was created without a size; this sends the WM_SIZE that places the controls.
  MoveWindow(window, 0, 0, client.right, client.bottom - lifecycle.previewBottomMargin, TRUE);
  SetFocus(window);
  NudgeCursor();
  return 1;
}

WORD SHOWPREVIEW(HWND frame) { return BRAXELOPENPREVIEWWINDOW(frame); }

void ClosePreviewWindow(HWND frame) {
  PreviewState& s = P();
  const HWND window = lifecycle.previewWindow;
  // With no open preview the call does nothing, so it can be repeated.
  if (window == 0) return;
  FreePageCache();
  SetCursor(s.savedCursor);
  if (engineSettings.showPageBreaks != 0 && tables.currentTable != nullptr) ComputePageBreaks(0);
  SendMessage(frame, TWM_FRAME_HELP_WINDOW, reinterpret_cast<WPARAM>(window), 0);
  ShowWindow(window, SW_HIDE);
  SetMenu(frame, s.savedMenu);
  lifecycle.previewActive = 0;
  // Takes the child controls with it and sends WM_DESTROY, which tells the table window. The
  // handles kept in the state are invalid afterwards and are zeroed below.
  DestroyWindow(window);
  lifecycle.previewWindow = 0;
  s.window = 0;
  s.vScroll = s.hScroll = 0;
  for (HWND& button : s.commandButtons) button = 0;
  FreeMeasureDC();
  FreeButtons();
  ShowStatusText(IDS_READY);
  RestoreFrame(frame);
  // Deleted after the window is gone, when no drag can use the pen any more.
  if (s.dottedPen != 0) DeleteObject(s.dottedPen);
  s.dottedPen = 0;
  RECT client{};
  GetClientRect(frame, &client);
  // The frame is sent its current client size once more, now that menu, toolbars and document area
  // are back.
  SendMessage(frame, WM_SIZE, SIZE_RESTORED, MAKELONG(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

BOOL GOTOPAGEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // The property is attached to the dialog window and must be removed before it ends, which
      // both exits below do.
      SetProp(dialog, kHelpProperty, kGoToHelpId);
      SetDlgItemInt(dialog, IDC_GOTO_PAGE_NUMBER, static_cast<UINT>(P().page + 1), FALSE);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        BOOL translated = FALSE;
        const UINT number = GetDlgItemInt(dialog, IDC_GOTO_PAGE_NUMBER, &translated, FALSE);
        // Pages are entered from 1. Text that is not a number, 0 or a number past the last page
        // beeps, selects the entry and keeps the dialog open.
        if (translated == 0 || number < 1 || number > static_cast<UINT>(std::max<int>(P().pageCount, 0))) {
          MessageBeep(0);
          SendDlgItemMessage(dialog, IDC_GOTO_PAGE_NUMBER, EM_SETSEL, 0, MAKELONG(0, 10));
          SetFocus(GetDlgItem(dialog, IDC_GOTO_PAGE_NUMBER));
          return TRUE;
        }
        P().page = static_cast<std::int16_t>(number - 1);
        RemoveProp(dialog, kHelpProperty);
        EndDialog(dialog, 1);
      } else if (wParam == IDCANCEL) {
        RemoveProp(dialog, kHelpProperty);
        EndDialog(dialog, 0);
      }
      return TRUE;
    default: return FALSE;
  }
}

bool RunGoToPageDialog(HWND owner) {
  const std::int16_t before = P().page;
  // Confirming the page already shown counts as no change, so the caller does not redraw it.
  return DUNZADIALOGBOX(lifecycle.resourceInstance, IDD_GOTO_PAGE, owner, GOTOPAGEDLGPROC) == 1 && P().page != before;
}
