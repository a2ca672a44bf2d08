// The tag bar and the picture window (tagbar.h).
#include "sheetui/tagbar.h"

#include <algorithm>

#include "core/lifecycle.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "platform/gdi/gdi.h"
#include "platform/host/host.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"

// Runs two small child windows of a table window: a bar with a scan button and a tag combo box,
// and a window that shows one bitmap centred. The bar draws only its background and the combo's
// frame; its controls are created, placed and served by the tag manager of the current table, so
// sizing and commands first make the bar's parent table current. Font measurements taken at
// creation give the row height that later sizing and height queries use. The picture's bitmap is
// loaded when its class is registered and is shared by its windows until the class is
// unregistered.
TagBarState tagBars;

// Overwrites the bitmap handle without deleting it, so UnregisterPictureClass has to run first if
// a picture is loaded.
void ResetTagBarState() { tagBars = TagBarState{}; }

namespace {

constexpr const char* kTagBarClass = "taggbar_class";
constexpr const char* kPictureClass = "picture_class";
constexpr int kButtonArea = 118;  // the scan button's part of the bar, at the left
constexpr int kComboLeft = 121, kControlTop = 3;

// Follows the current table, not a particular bar, and is null when no table is current. The
// callers pass the result on unchecked.
TagManager* Manager() {
  const TableRecord* t = tables.currentTable;
  return t != nullptr ? static_cast<TagManager*>(t->tagManager) : nullptr;
}

// The bar's table becomes current when another one is.
void SelectBarTable(HWND bar) {
  // Must run before Manager() is used for this bar, or the call would reach another table's tag
  // manager.
  HWND parent = GetParent(bar);
  if (parent != tables.currentTableWindow) SelectTable(parent);
}

int MinimumComboWidth() { return 7 * GetSystemMetrics(SM_CXVSCROLL); }

}  // namespace

int TagRowHeight(int height, int internalLeading, int externalLeading, int borderHeight) {
  // For example, height 16, internal leading 3, external leading 0 and a 1-pixel border give 16 +
  // 3 + 0 + 6 = 25.
  return height + internalLeading + externalLeading + 6 * borderHeight;
}

namespace {

LRESULT CreateBar(HWND bar) {
  SetProp(bar, "QMXHelpID", HID_TAG_BAR);
  // Uses the current table without selecting the parent, so the table must be current before its
  // bar is created. Returning -1 from WM_CREATE makes CreateWindow fail.
  if (TMONCREATECOMBOBUTTON(Manager(), bar) == 0) return -1;
  HDC dc = GetDC(bar);
  // The font is selected before measuring because the metrics describe whatever font the DC holds;
  // with no UI font, its default one is measured.
  HGDIOBJ old = lifecycle.uiFont != 0 ? SelectObject(dc, lifecycle.uiFont) : 0;
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  if (old != 0) SelectObject(dc, old);
  ReleaseDC(bar, dc);
  tagBars.tagRowHeight = static_cast<std::int16_t>(TagRowHeight(metrics.tmHeight, metrics.tmInternalLeading,
                                                                metrics.tmExternalLeading, GetSystemMetrics(SM_CYBORDER)));
  tagBars.scanButtonWidth = SCAN_BUTTON_WIDTH;
  TMSETDEFAULTFONT(Manager(), lifecycle.uiFont);
  return 0;
}

void SizeBar(HWND bar, int width) {
  SelectBarTable(bar);
  // The 124 is the combo's left edge, 121, plus 3 pixels at the right for the frame and a margin.
  // A 400-pixel bar gives a combo of 276; a very narrow bar gets the minimum, never a negative
  // width.
  const int comboWidth = std::max(width - 124, MinimumComboWidth());
  TMSETCOMBOBOXPOS(Manager(), kComboLeft, kControlTop, comboWidth, 6 * tagBars.tagRowHeight);
  // Centres the button in the left area: a width of 97 would start at (118 - 97 - 1) / 2 = 10.
  TMSETSCANBUTTONPOS(Manager(), (kButtonArea - tagBars.scanButtonWidth - 1) / 2, kControlTop, tagBars.scanButtonWidth,
                     tagBars.tagRowHeight);
}

// The combo box in a sunken frame one pixel outside it.
void PaintBar(HWND bar) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(bar, &paint);
  RECT client;
  GetClientRect(bar, &client);
  FillRect(dc, &client, lifecycle.faceBrush != 0 ? lifecycle.faceBrush : static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  RECT combo{};
  // Only the size of this screen rectangle is used; the position comes from the fixed 121, 3
  // origin, less one pixel.
  GetWindowRect(GetDlgItem(bar, IDC_TAGBAR_COMBO), &combo);
  const int left = 120, top = 2, right = 120 + (combo.right - combo.left) + 1, bottom = 2 + (combo.bottom - combo.top) + 1;
  HGDIOBJ old = SelectObject(dc, lifecycle.highlightPen != 0 ? lifecycle.highlightPen : GetStockObject(WHITE_PEN));
  MoveTo(dc, left, bottom);
  LineTo(dc, right, bottom);
  // LineTo leaves out its end point, so the line runs to top - 1 to include the corner pixel.
  LineTo(dc, right, top - 1);
  SelectObject(dc, lifecycle.shadowPen != 0 ? lifecycle.shadowPen : GetStockObject(BLACK_PEN));
  MoveTo(dc, right - 1, top);
  LineTo(dc, left, top);
  LineTo(dc, left, bottom + 1);
  // Puts back the DC's original pen, saved by the first selection; the second one's return value
  // is the highlight pen.
  SelectObject(dc, old);
  EndPaint(bar, &paint);
}

}  // namespace

LRESULT TAGGBARWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return CreateBar(hwnd);
    case WM_SIZE:
      SizeBar(hwnd, LOWORD(lParam));
      return 0;
    case WM_PAINT:
      PaintBar(hwnd);
      return 0;
    case WM_COMMAND:
      SelectBarTable(hwnd);
      if (wParam == IDC_TAGBAR_SCAN) {
        TMONSMARTSCAN(Manager());
        SetFocus(GetParent(hwnd));
        return 0;
      }
      if (wParam == IDC_TAGBAR_COMBO) {
        // A 0 result sends the notification on to default handling and leaves the focus alone;
        // otherwise the focus returns to the table window.
        if (TMONCOMBOBOXNOTIFICATION(Manager(), IDC_TAGBAR_COMBO, lParam) == 0) {
          return DefWindowProc(hwnd, message, wParam, lParam);
        }
        SetFocus(GetParent(hwnd));
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
      SetFocus(GetParent(hwnd));
      return 0;
    case TWM_TAGBAR_HEIGHT:
      // Three pixels above the row, matching kControlTop, and three below: a row of 25 gives 31.
      return tagBars.tagRowHeight + 6;
    case TWM_TAGBAR_MIN_WIDTH:
      // Exceeds the 124 that SizeBar subtracts, so a bar of this width still leaves the combo 6
      // pixels over its minimum.
      return MinimumComboWidth() + 130;
    case WM_DESTROY:
      RemoveProp(hwnd, "QMXHelpID");
      return DefWindowProc(hwnd, message, wParam, lParam);
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

int RegisterTagBarClass() {
  WNDCLASS c{};
  c.style = CS_HREDRAW | CS_VREDRAW;
  c.lpfnWndProc = TAGGBARWNDPROC;
  c.hInstance = lifecycle.hostInstance;
  c.hCursor = LoadCursor(0, IDC_ARROW);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  c.lpszClassName = kTagBarClass;
  return RegisterClass(&c) != 0 ? 1 : 0;
}

void UnregisterTagBarClass() { UnregisterClass(kTagBarClass, lifecycle.hostInstance); }

HWND CreateTagBar(HWND tableWindow) {
  return CreateWindow(kTagBarClass, "", WS_CHILD, 0, 0, 0, 0, tableWindow, 0, lifecycle.hostInstance, nullptr);
}

void SetTagBarDisabled(int flag) {
  const TableRecord* t = tables.currentTable;
  // Flag 0 enables the bar and any other value disables it; only the current table's bar is
  // affected.
  if (t != nullptr && IsWindow(t->tagBar)) EnableWindow(t->tagBar, flag == 0 ? TRUE : FALSE);
}

// ---- The picture window ----------------------------------------------------------------------------

void DrawPicture(HWND window, HDC dc, HBITMAP bitmap) {
  HDC memory = CreateCompatibleDC(dc);
  if (memory == 0) return;
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT client;
  GetClientRect(window, &client);
  // A window smaller than the picture gives negative offsets, cropping both sides: client width
  // 100 and picture width 120 give x = -10.
  const int x = (client.right - tagBars.pictureWidth) / 2, y = (client.bottom - tagBars.pictureHeight) / 2;
  BitBlt(dc, x, y, tagBars.pictureWidth, tagBars.pictureHeight, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before that is deleted; it stays owned by tagBars.
  SelectObject(memory, old);
  DeleteDC(memory);
}

LRESULT PICTUREWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      if (tagBars.pictureBitmap != 0) DrawPicture(hwnd, dc, tagBars.pictureBitmap);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case TWM_PICTURE_SIZE:
      return MAKELONG(static_cast<WORD>(tagBars.pictureWidth), static_cast<WORD>(tagBars.pictureHeight));
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

int RegisterPictureClass() {
  // A bitmap of an earlier registration is freed, not lost.
  if (tagBars.pictureBitmap != 0) {
    DeleteObject(tagBars.pictureBitmap);
    tagBars.pictureBitmap = 0;
  }
  tagBars.pictureBitmap = LoadSuiteBitmap(1001);
  if (tagBars.pictureBitmap == 0) return 0;
  BITMAP header{};
  GetObject(tagBars.pictureBitmap, sizeof header, &header);
  tagBars.pictureWidth = static_cast<std::int16_t>(header.bmWidth);
  tagBars.pictureHeight = static_cast<std::int16_t>(header.bmHeight);
  WNDCLASS c{};
  c.lpfnWndProc = PICTUREWNDPROC;
  c.hInstance = lifecycle.hostInstance;
  c.hCursor = LoadCursor(0, IDC_ARROW);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  c.lpszClassName = kPictureClass;
  if (RegisterClass(&c) != 0) return 1;
  WNDCLASS existing{};
  // Registration also fails when the class already exists. That counts as success and keeps the
  // new bitmap; any other failure frees it.
  if (GetClassInfo(lifecycle.hostInstance, kPictureClass, &existing) != 0) return 1;  // registered before
  DeleteObject(tagBars.pictureBitmap);
  tagBars.pictureBitmap = 0;
  return 0;
}

HWND CreatePictureWindow(HWND parent) {
  return CreateWindow(kPictureClass, "", WS_CHILD, 0, 0, 0, 0, parent, 0, lifecycle.hostInstance, nullptr);
}

void UnregisterPictureClass() {
  if (tagBars.pictureBitmap != 0) DeleteObject(tagBars.pictureBitmap);
  // Clearing the handle makes painting skip the picture and prevents a second deletion.
  tagBars.pictureBitmap = 0;
  UnregisterClass(kPictureClass, lifecycle.hostInstance);
}
