// The tool bars' face list items (toolbars.h).
#include "sheetui/toolbars.h"

#include <cstring>

#include "core/fonts.h"
#include "core/lifecycle.h"
#include "platform/gdi/gdi.h"
#include "platform/suite/fontlib.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"

ToolbarsState toolbars;

void ResetToolbarsState() { toolbars = ToolbarsState{}; }

namespace {

int IsFontManagerFace(const char* name) {
  if (IsFontManagerPresent() == 0) return 0;
  LOGFONT font{};
  lstrcpyn(font.lfFaceName, name, sizeof font.lfFaceName);
  font.lfWeight = 400;
  return QueryFontManagerFace(&font);
}

// The glyph drawn at (x, middle of top..bottom) through its mask over what the target shows.
void DrawFontGlyph(HDC dc, int x, int top, int bottom, int glyph) {
  if (toolbars.glyphs == 0 || glyph < 0 || glyph > 2) return;
  const int w = toolbars.glyphWidth / 3, h = toolbars.glyphHeight / 3;
  const int column = (2 - glyph) * w;
  HDC memory = CreateCompatibleDC(dc);
  if (memory == 0) return;
  SetMapMode(memory, GetMapMode(dc));
  HGDIOBJ old = SelectObject(memory, toolbars.glyphs);
  const int y = top + (bottom - top - h) / 2;
  BitBlt(memory, column, 2 * h, w, h, dc, x, y, SRCCOPY);
  BitBlt(memory, column, 2 * h, w, h, memory, column, h, SRCAND);
  BitBlt(memory, column, 2 * h, w, h, memory, column, 0, SRCPAINT);
  BitBlt(dc, x, y, w, h, memory, column, 2 * h, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

void DrawFontItem(const DRAWITEMSTRUCT* item) {
  char name[64] = "";
  const LRESULT length = SendMessage(item->hwndItem, CB_GETLBTEXTLEN, item->itemID, 0);
  if (length >= 0 && length < static_cast<LRESULT>(sizeof name)) {
    SendMessage(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(name));
  }
  RECT r = item->rcItem;
  r.right += 1;
  r.bottom += 1;
  HBRUSH background = CreateSolidBrush(GetBkColor(item->hDC));
  FillRect(item->hDC, &r, background);
  DeleteObject(background);
  const UINT oldAlign = SetTextAlign(item->hDC, 0);
  DrawFontGlyph(item->hDC, 0, item->rcItem.top, item->rcItem.bottom, ChooseFaceGlyph(name));
  TextOut(item->hDC, item->rcItem.left + 20, item->rcItem.top, name, static_cast<int>(std::strlen(name)));
  SetTextAlign(item->hDC, oldAlign);
  if ((item->itemState & ODS_SELECTED) != 0) InvertRect(item->hDC, &item->rcItem);
  if ((item->itemState & ODS_FOCUS) != 0) DrawFocusRect(item->hDC, &item->rcItem);
}

}  // namespace

int ChooseFaceGlyph(const char* faceName) {
  if (IsTrueTypeFace(faceName) != 0) return 2;
  if (IsFontManagerFace(faceName) != 0) return 1;
  if (IsScreenFace(faceName) != 0 && IsDeviceFace(faceName) != 0) return 0;
  return -1;
}

int DrawFontListItem(const DRAWITEMSTRUCT* item) {
  if (item->CtlID != 112 && item->CtlID != IDC_FONT_FACE_COMBO) return 0;
  if (item->itemID == static_cast<UINT>(-1)) {
    DrawFocusRect(item->hDC, &item->rcItem);
    return 1;
  }
  if ((item->itemAction & ODA_DRAWENTIRE) != 0) {
    DrawFontItem(item);
  } else if ((item->itemAction & ODA_SELECT) != 0) {
    InvertRect(item->hDC, &item->rcItem);
  } else if ((item->itemAction & ODA_FOCUS) != 0) {
    DrawFocusRect(item->hDC, &item->rcItem);
  }
  return 1;
}

int MeasureFontListItem(HWND window, MEASUREITEMSTRUCT* item) {
  HFONT font = item->CtlID == IDC_FONT_FACE_COMBO ? lifecycle.uiFont
                                                   : static_cast<HFONT>(SendMessage(window, WM_GETFONT, 0, 0));
  HDC dc = GetDC(window);
  HGDIOBJ old = font != 0 ? SelectObject(dc, font) : 0;
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  if (old != 0) SelectObject(dc, old);
  ReleaseDC(window, dc);
  item->itemHeight = static_cast<UINT>(metrics.tmHeight + (item->itemID == static_cast<UINT>(-1) ? 1 : 2));
  return 1;
}

void LoadFontGlyphs() {
  if (toolbars.glyphs != 0) return;
  toolbars.glyphs = LoadSuiteBitmap(1002);
  const SuiteBitmapInfo* info = FindSuiteBitmap(1002);
  if (toolbars.glyphs != 0 && info != nullptr) {
    toolbars.glyphWidth = info->width;
    toolbars.glyphHeight = info->height;
  }
}

void FreeFontGlyphs() {
  if (toolbars.glyphs != 0) DeleteObject(toolbars.glyphs);
  toolbars.glyphs = 0;
}
