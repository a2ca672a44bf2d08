// The in-cell editor.
#include "sheetui/celledit.h"

#include <algorithm>
#include <string>

#include "core/mapping.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "core/services.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "sheetui/sheetwnd.h"

namespace {

TableRecord* T() { return tables.currentTable; }

HWND EntryLineOf(HWND editor) {
  const TableRecord* t = T();
  return t != nullptr && t->cellEditor == editor ? t->entryLine : 0;
}

std::string EntryText(HWND editor) {
  const HWND entry = EntryLineOf(editor);
  if (entry == 0) return {};
  const int length = GetWindowTextLength(entry);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  text.resize(static_cast<std::size_t>(std::max(0, GetWindowText(entry, text.data(), length + 1))));
  return text;
}

// Hidden, with the sheet's cells under it painted again.
void HideEditor(HWND editor) {
  if (!IsWindowVisible(editor)) return;
  RECT rect{};
  GetWindowRect(editor, &rect);
  const HWND sheet = GetParent(editor);
  ShowWindow(editor, SW_HIDE);
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  ScreenToClient(sheet, &corners[0]);
  ScreenToClient(sheet, &corners[1]);
  const RECT uncovered{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  InvalidateRect(sheet, &uncovered, TRUE);
}

// Over the cursor cell, at least as large as it and wide enough for the text; hidden when the cell
// is not in view below the headings. A visible editor only grows.
void PlaceEditor(HWND editor) {
  TableRecord* t = T();
  const CellRange cell{t->cursorColumn, t->cursorRow, t->cursorColumn, t->cursorRow};
  RECT rect{};
  const HWND sheet = GetParent(editor);
  if (!GetVisibleRangeRect(&cell, &rect, true) || rect.left < static_cast<std::int16_t>(t->rowHeaderWidth) ||
      rect.top < static_cast<std::int16_t>(t->columnHeaderHeight)) {
    HideEditor(editor);
    return;
  }
  const HDC dc = GetDC(sheet);
  SetSheetMapping(dc);
  LPtoDP(dc, reinterpret_cast<POINT*>(&rect), 2);
  ReleaseDC(sheet, dc);
  const std::string text = EntryText(editor);
  const HDC editorDc = GetDC(editor);
  SIZE extent{};
  GetTextExtentPoint(editorDc, text.c_str(), static_cast<int>(text.size()), &extent);
  ReleaseDC(editor, editorDc);
  int width = std::max<int>(rect.right - rect.left + 1, extent.cx + 8);
  int height = rect.bottom - rect.top + 1;
  RECT now{};
  GetWindowRect(editor, &now);
  if (IsWindowVisible(editor)) {
    width = std::max<int>(width, now.right - now.left);
    height = std::max<int>(height, now.bottom - now.top);
  }
  MoveWindow(editor, rect.left, rect.top, width, height, TRUE);
  if (!IsWindowVisible(editor)) ShowWindow(editor, SW_SHOWNA);
  InvalidateRect(editor, nullptr, TRUE);
}

void PaintEditor(HWND editor) {
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(editor, &paint);
  RECT client{};
  GetClientRect(editor, &client);
  const HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  const HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
  const std::string text = EntryText(editor);
  if (!text.empty()) {
    const RECT inner{static_cast<std::int16_t>(client.left + 2), static_cast<std::int16_t>(client.top + 2),
                     static_cast<std::int16_t>(client.right - 2), static_cast<std::int16_t>(client.bottom - 2)};
    SaveDC(dc);
    coreServices.drawFormatSample(dc, &inner, text.c_str(), nullptr);
    RestoreDC(dc, -1);
  }
  EndPaint(editor, &paint);
}

// The keys that the entry line handles for the editor: the editing keys, which commit or cancel,
// and the caret keys, which the entry line applies to the text it owns.
bool PassedKey(WPARAM key) {
  switch (key) {
    case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_UP: case VK_DOWN: case VK_F12:
    case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END: case VK_DELETE: case VK_BACK:
      return true;
    default:
      return false;
  }
}

}  // namespace

LRESULT CELLWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND entry = EntryLineOf(hwnd);
  switch (message) {
    case WM_SETFOCUS:
      sheetWindows.editFocusWindow = hwnd;
      return 0;
    case WM_DESTROY:
      if (sheetWindows.editFocusWindow == hwnd) sheetWindows.editFocusWindow = 0;
      return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return entry != 0 ? SendMessage(entry, message, wParam, lParam) : 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintEditor(hwnd);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (entry != 0 && PassedKey(wParam)) {
        SendMessage(entry, message, wParam, lParam);
        if (message == WM_KEYDOWN && wParam != VK_RETURN && wParam != VK_TAB && wParam != VK_ESCAPE) {
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
      }
      if (message == WM_KEYDOWN && wParam == VK_F2 && entry != 0) SetFocus(entry);
      return 0;
    case WM_CHAR:
      if (entry != 0) PostMessage(entry, WM_CHAR, wParam, lParam);
      return 0;
    case WM_COMMAND:
      if (wParam == EN_CHANGE && IsWindowVisible(hwnd) && T() != nullptr && T()->editing != 0) PlaceEditor(hwnd);
      return 0;
    case TWM_CELLEDIT_ACTIVATE:
      if (wParam != 0) {
        if (T() != nullptr && T()->cellEditor == hwnd) PlaceEditor(hwnd);
        return 1;
      }
      HideEditor(hwnd);
      return 0;
    case TWM_CELLEDIT_RELAYOUT:
      if (IsWindowVisible(hwnd)) PlaceEditor(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}
