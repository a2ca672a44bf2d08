// The sheet window, the control strip and the entry line.
#include "sheetui/sheetwnd.h"

#include <algorithm>
#include <utility>

#include "core/describe.h"
#include "core/fonts.h"
#include "core/lifecycle.h"
#include "core/styles.h"
#include "core/mapping.h"
#include "core/services.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "core/tablewnd.h"
#include "core/view.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "render/painter.h"
#include "sheetui/cmddlg.h"
#include "sheetui/entry.h"
#include "sheetui/keys.h"
#include "sheetui/mouse.h"
#include "sheetui/pointmode.h"
#include "sheetui/sheetdc.h"
#include "sheetui/tablelife.h"
#include "sheetui/toolbars.h"

// Runs the sheet window, the control strip with its entry line, and the strip's confirm and cancel
// buttons. For most messages the sheet and the strip first make their parent's table current
// through SelectParentTable, and their handlers then work on that table through T(). Enter, Escape
// and Tab in the entry line go up to the strip, which passes them to the active table window;
// clicks on the two buttons arrive there as Enter and Escape as well. The entry line and the
// buttons are subclassed, and sheetWindows keeps the procedures they had before, shared by the
// windows of all tables. Mouse and key releases outside editing refresh the formatting strip from
// the selection.
SheetWindowState sheetWindows;

void ResetSheetWindowState() { sheetWindows = SheetWindowState{}; }

namespace {

// The cancel button covers x 69 to 91 and the confirm button 92 to 114. A strip of the minimum
// height 27 leaves 3 pixels above and below a button 21 high.
constexpr int kButtonWidth = 23, kButtonHeight = 21, kCancelX = 69, kMinStripHeight = 27;

// Read the table again after a call that may switch tables; a pointer taken earlier still names
// the previous one. The result can be null.
TableRecord* T() { return tables.currentTable; }

// Makes the table of the window's parent current; the table, or null.
TableRecord* SelectParentTable(HWND hwnd) {
  const HWND parent = GetParent(hwnd);
  // SelectTable is skipped when the parent's table is already current, which is the usual case for
  // a run of messages to one sheet.
  if (parent != 0 && parent != tables.currentTableWindow) SelectTable(parent);
  return T();
}

void SheetCreate(HWND hwnd) {
  TableRecord* t = T();
  if (t == nullptr) return;
  // Created with no size; SheetSize gives it its place. Its control id is the command, so a click
  // arrives as WM_COMMAND with IDM_HOME_CELL, which SHEETWNDPROC passes to the active table
  // window.
  t->cornerButton = CreateWindow("button", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                                 static_cast<HMENU>(IDM_HOME_CELL), lifecycle.hostInstance, nullptr);
  if (t->cornerButton != 0) SetProp(t->cornerButton, HELP_CONTEXT_PROPERTY, HELP_CORNER_BUTTON);
  // Created without WS_VISIBLE, so it starts hidden; other code here tests IsWindowVisible to
  // learn whether it is in use.
  t->cellEditor = CreateWindow(CELL_EDIT_CLASS, nullptr, WS_CHILD, 0, 0, 0, 0, hwnd, 0, lifecycle.hostInstance, nullptr);
}

// The sheet's background: white over the cells, gray beyond column 256 and row 16,384.
void EraseSheet(HWND hwnd, HDC dc) {
  // The mapping must be set before GetClipBox, so that the clip box comes back in the same logical
  // units as the grid's edges.
  SetSheetMapping(dc);
  RECT clip{};
  GetClipBox(dc, &clip);
  const int right = GetUsedGridRight(), bottom = GetUsedGridBottom();
  // With the grid ending at 5000 and the clip at 8000, white stops at 5000 and the gray band below
  // covers 5000 to 8000.
  const RECT cells{clip.left, clip.top, static_cast<std::int16_t>(std::min<int>(right, clip.right)),
                   static_cast<std::int16_t>(std::min<int>(bottom, clip.bottom))};
  FillRect(dc, &cells, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const bool lowerBand = clip.bottom > bottom;
  const HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  if (lowerBand) {
    // The lower band stops at the grid's right edge; the corner beyond both edges belongs to the
    // right band, which runs the whole height of the clip.
    const int bandRight = std::min<int>(right, clip.right);
    const RECT band{clip.left, static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(bandRight), clip.bottom};
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    MoveToEx(dc, clip.left, bottom, nullptr);  // the table's bottom edge
    LineTo(dc, bandRight, bottom);
  }
  if (clip.right > right) {
    const RECT band{static_cast<std::int16_t>(right), clip.top, clip.right, clip.bottom};
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    MoveToEx(dc, right, clip.top, nullptr);  // the table's right edge
    // The edge line ends where the lower band begins, so it does not run on through the gray
    // corner.
    LineTo(dc, right, lowerBand ? bottom : clip.bottom);
  }
  // The DC belongs to the caller, so its own pen goes back in.
  SelectObject(dc, pen);
  (void)hwnd;
}

void SheetPaint(HWND hwnd) {
  TableRecord* t = T();
  // Done before BeginPaint, so that any part of the sheet invalidated meanwhile still belongs to
  // this paint.
  if (t->editing == 0 && t->cellEditor != 0 && IsWindowVisible(t->cellEditor)) {
    SendMessage(t->cellEditor, TWM_CELLEDIT_ACTIVATE, 0, 0);
  }
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(hwnd, &paint);
  if (paint.fErase != 0) EraseSheet(hwnd, dc);  // not erased yet (WM_ERASEBKGND did not)
  SetSheetMapping(dc);
  const WORD printing = lifecycle.printRendering;
  // Screen painting must not run with print rendering on. The old value is put back after
  // PaintRange, because a paint can come in while it is set.
  lifecycle.printRendering = 0;
  UpdateScrollBars(t->vScrollBar, t->hScrollBar, &t->visibleRange, &t->hScrollMax, &t->vScrollMax);
  RECT area = paint.rcPaint;
  // The RECT is passed as two points, left-top and right-bottom. In logical units it can be turned
  // into the range of cells that need painting.
  DPtoLP(dc, reinterpret_cast<POINT*>(&area), 2);
  CellRange cells{};
  VisibleRangeOfRect(&cells, &area);
  PaintRange(dc, &t->visibleRange, &t->selection, t->cursorColumn, t->cursorRow, t->selectionKind,
             static_cast<std::int16_t>(t->editing), &cells);
  lifecycle.printRendering = printing;
  EndPaint(hwnd, &paint);
  // The entry line is refreshed just for the active table and outside editing; otherwise a repaint
  // would replace the text being typed, or show another table's cell.
  if (tables.activeTableWindow == t->tableWindow && t->editing == 0) {
    ShowCellInEntryLine(t->entryLine, t->cursorColumn, t->cursorRow);
  }
  // Painting a background table made it current on the way in. The active table is selected again
  // here, so that later code does not act on the wrong one.
  if (tables.activeTableWindow != 0 && tables.activeTableWindow != tables.currentTableWindow) {
    SelectTable(tables.activeTableWindow);
  }
}

void SheetSize(HWND hwnd) {
  TableRecord* t = T();
  StoreTablePosition(t->tableWindow);
  if (t->cornerButton != 0) {
    const HDC dc = GetDC(hwnd);
    SetSheetMapping(dc);
    // The header sizes are logical units and MoveWindow takes pixels. As the button sits at 0,0,
    // the converted corner point serves as its width and height.
    POINT corner{static_cast<std::int16_t>(t->rowHeaderWidth), static_cast<std::int16_t>(t->columnHeaderHeight)};
    LPtoDP(dc, &corner, 1);
    ReleaseDC(hwnd, dc);
    MoveWindow(t->cornerButton, 0, 0, corner.x, corner.y, TRUE);
  }
  UpdateScrollBars(t->vScrollBar, t->hScrollBar, &t->visibleRange, &t->hScrollMax, &t->vScrollMax);
}

void SyncAfterKey(HWND hwnd) {
  // The editing state is settled first, then the sheet is painted at once instead of waiting for
  // the message queue to empty.
  SyncEditingState();
  UpdateWindow(hwnd);
}

// ---- control strip ----------------------------------------------------------------------------

void DrawEditButton(const DRAWITEMSTRUCT* item) {
  if (item->CtlID != IDC_CONFIRM_BUTTON && item->CtlID != IDC_CANCEL_BUTTON) return;
  const HDC dc = item->hDC;
  const RECT r = item->rcItem;
  FillRect(dc, &r, lifecycle.faceBrush != 0 ? lifecycle.faceBrush : static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  const COLORREF colour = disabled ? RGB(128, 128, 128) : item->CtlID == IDC_CONFIRM_BUTTON ? RGB(0, 128, 0) : RGB(192, 0, 0);
  const HPEN pen = CreatePen(PS_SOLID, 2, colour);
  const HGDIOBJ old = SelectObject(dc, pen);
  // A pressed button shifts its mark one pixel right and down. Unpressed in a rectangle at 0,0,
  // the check mark runs from 6,10 through 10,14 to 17,5.
  const int x = r.left + 6 + (pressed ? 1 : 0), y = r.top + 5 + (pressed ? 1 : 0);
  if (item->CtlID == IDC_CONFIRM_BUTTON) {
    MoveToEx(dc, x, y + 5, nullptr);
    LineTo(dc, x + 4, y + 9);
    LineTo(dc, x + 11, y);
  } else {
    MoveToEx(dc, x + 1, y, nullptr);
    LineTo(dc, x + 10, y + 9);
    MoveToEx(dc, x + 10, y, nullptr);
    LineTo(dc, x + 1, y + 9);
  }
  // The pen has to leave the DC before it is deleted, since GDI does not delete a selected object
  // properly.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void StripCreate(HWND hwnd) {
  // The strip's WM_CREATE does not select the parent's table, so the table that is to own these
  // controls must already be current.
  TableRecord* t = T();
  if (t == nullptr) return;
  t->controlStrip = hwnd;
  // ES_NOHIDESEL keeps the selection visible when the focus moves to another window, such as the
  // cell editor.
  t->entryLine = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_NOHIDESEL, 0, 0, 0, 0,
                              hwnd, static_cast<HMENU>(IDC_ENTRY_LINE), lifecycle.hostInstance, nullptr);
  t->cancelButton = CreateWindow("button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 0, hwnd,
                                 static_cast<HMENU>(IDC_CANCEL_BUTTON), lifecycle.hostInstance, nullptr);
  t->confirmButton = CreateWindow("button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 0, hwnd,
                                  static_cast<HMENU>(IDC_CONFIRM_BUTTON), lifecycle.hostInstance, nullptr);
  for (const auto& [button, help] : {std::pair{t->confirmButton, HELP_CONFIRM_BUTTON}, std::pair{t->cancelButton, HELP_CANCEL_BUTTON}}) {
    if (button == 0) continue;
    const WNDPROC buttonProc = SetWindowProc(button, BUTTONPROC);
    // Stored once: buttons share one class procedure, so the first one's serves for later tables
    // too. The stored value must never be BUTTONPROC itself, or its calls to the base would
    // recurse.
    if (sheetWindows.editButtonDefProc == nullptr) sheetWindows.editButtonDefProc = buttonProc;
    SetProp(button, HELP_CONTEXT_PROPERTY, help);
  }
  // Without an entry line there is nothing to measure, and stripHeight keeps its old value.
  if (t->entryLine == 0) return;
  const WNDPROC previous = SetWindowProc(t->entryLine, EDITPROC);
  if (sheetWindows.entryLineDefProc == nullptr) sheetWindows.entryLineDefProc = previous;
  if (lifecycle.uiFont != 0) SendMessage(t->entryLine, WM_SETFONT, lifecycle.uiFont, 0);
  SendMessage(t->entryLine, EM_LIMITTEXT, ENTRY_LINE_LIMIT, 0);
  const HDC dc = GetDC(hwnd);
  // Text is measured in the font the entry line uses; without a UI font the DC's own font stands
  // in.
  const HGDIOBJ old = lifecycle.uiFont != 0 ? SelectObject(dc, lifecycle.uiFont) : 0;
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  if (old != 0) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  // With a text height of 13, internal leading 3, external leading 0 and a border of 1, this gives
  // 13 + 3 + 0 + 4 + 8 = 28. A text height of 11 gives 26, which the minimum raises to 27.
  const int height = metrics.tmHeight + metrics.tmInternalLeading + metrics.tmExternalLeading +
                     4 * GetSystemMetrics(SM_CYBORDER) + 8;
  t->stripHeight = static_cast<WORD>(std::max(height, kMinStripHeight));
}

void StripPaint(HWND hwnd) {
  TableRecord* t = T();
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(hwnd, &paint);
  RECT client{};
  GetClientRect(hwnd, &client);
  if (lifecycle.faceBrush != 0) FillRect(dc, &client, lifecycle.faceBrush);
  PaintStripFrame(dc);
  EndPaint(hwnd, &paint);
  // Drawn after EndPaint because it takes the window and not the paint DC, so the face colour is
  // already down beneath it.
  PaintReferenceBox(hwnd, t->cursorColumn, t->cursorRow);
}

LRESULT StripCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // Commands are read in the 16-bit layout: wParam is the bare control id, and the notification
  // code is the high word of lParam.
  const WORD code = HIWORD(lParam);
  const HWND target = tables.activeTableWindow != 0 ? tables.activeTableWindow : GetParent(hwnd);
  if (wParam == IDC_CONFIRM_BUTTON || wParam == IDC_CANCEL_BUTTON) {
    if (code != BN_CLICKED) return DefWindowProc(hwnd, WM_COMMAND, wParam, lParam);
    // A click takes the same path as the key, so committing and cancelling exist just once, in the
    // table window's key handling.
    SendMessage(target, WM_KEYDOWN, wParam == IDC_CONFIRM_BUTTON ? VK_RETURN : VK_ESCAPE, 0);
    return 0;
  }
  if (code == 1) return 0;
  return SendMessage(target, WM_COMMAND, wParam, lParam);
}

// Typed characters insert unless the Insert key has switched the keyboard to overtype.
bool InsertTyping() { return (GetKeyState(VK_INSERT) & 1) == 0; }

// EDITPROC does not let the edit control see these keys: the press goes to the table, and the
// character and the release are dropped.
bool EditingKey(WPARAM key) { return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE; }
bool ArrowKey(WPARAM key) { return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN; }

}  // namespace

// The argument is inverted: 0 means an entry is being edited, which enables both buttons and
// disables the tool bars. The tool bars are set even when there is no table or a button is
// missing; the result is then 0, otherwise 1.
int EnableEditButtons(int notEditing) {
  SetFormatStripDisabled(notEditing == 0 ? 1 : 0);  // the tool bars follow the editing state
  SetCommandStripDisabled(notEditing == 0 ? 1 : 0);
  TableRecord* t = T();
  if (t == nullptr || t->confirmButton == 0 || t->cancelButton == 0) return 0;
  EnableWindow(t->confirmButton, notEditing == 0 ? TRUE : FALSE);
  EnableWindow(t->cancelButton, notEditing == 0 ? TRUE : FALSE);
  // The mark's colour depends on the disabled state. No erase is asked for, as DrawEditButton
  // fills the whole rectangle itself.
  InvalidateRect(t->confirmButton, nullptr, FALSE);
  InvalidateRect(t->cancelButton, nullptr, FALSE);
  return 1;
}

void PlaceEditButtons(int stripHeight) {
  TableRecord* t = T();
  if (t == nullptr) return;
  // Centred, but at least 3 from the top: a strip 41 high puts the buttons at 10, and one of 27 or
  // less at 3.
  const int y = std::max(3, (stripHeight - kButtonHeight) / 2);
  if (t->cancelButton != 0) MoveWindow(t->cancelButton, kCancelX, y, kButtonWidth, kButtonHeight, TRUE);
  if (t->confirmButton != 0) MoveWindow(t->confirmButton, kCancelX + kButtonWidth, y, kButtonWidth, kButtonHeight, TRUE);
}

LRESULT SHEETWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Embedded objects take their mouse messages (and Delete) first.
  if (LRESULT answer = 0; coreServices.objectMessage(hwnd, message, wParam, lParam, &answer)) return answer;
  // This first switch settles which table is current, and the second acts on it. A message added
  // to the second needs a case here too, or it ends in DefWindowProc.
  switch (message) {
    case WM_CREATE:
    case WM_SIZE:
    case WM_PAINT:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      if (SelectParentTable(hwnd) == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
      break;
    case WM_MOUSEMOVE:
      // A move over another table's sheet does not switch tables.
      if (GetParent(hwnd) != tables.currentTableWindow || T() == nullptr) return 0;
      break;
    case WM_ERASEBKGND:
      // The answer is 1 even without a table, which tells Windows that the background needs no
      // further erasing.
      if (T() != nullptr) EraseSheet(hwnd, static_cast<HDC>(wParam));
      return 1;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
  // Not null here: the cases that leave the first switch by break have all checked for a table.
  TableRecord* t = T();
  switch (message) {
    case WM_CREATE:
      SheetCreate(hwnd);
      return 0;
    case WM_SIZE:
      SheetSize(hwnd);
      return 0;
    case WM_PAINT:
      SheetPaint(hwnd);
      return 0;
    case WM_KEYDOWN:
      // Plain Delete becomes the clear command; with Ctrl or Shift held down it goes on to
      // HandleSheetKey as an ordinary key.
      if (wParam == VK_DELETE && (GetKeyState(VK_CONTROL) & 0x8000) == 0 && (GetKeyState(VK_SHIFT) & 0x8000) == 0) {
        SendMessage(t->tableWindow, WM_COMMAND, IDM_CLEAR, 0);
        return 0;
      }
      HandleSheetKey(hwnd, wParam);
      SyncAfterKey(hwnd);
      return 0;
    case WM_CHAR:
      HandleSheetChar(hwnd, wParam, lParam);
      return 0;
    case WM_COMMAND:
      // While an entry is edited, a command from a child such as the corner button has no effect
      // beyond returning the focus to the entry line.
      if (t->editing != 0) {
        SetFocus(t->entryLine);
        return 0;
      }
      if (t->cellEditor != 0 && IsWindowVisible(t->cellEditor)) {
        ShowWindow(t->cellEditor, SW_HIDE);
        UpdateWindow(t->cellEditor);
      }
      UpdateWindow(hwnd);
      if (wParam == IDM_HOME_CELL && tables.activeTableWindow != 0) {
        SendMessage(tables.activeTableWindow, WM_COMMAND, IDM_HOME_CELL, 0);
      }
      return 0;
    // A pointing drag of formula point mode takes the mouse first; the rest is sheetui/mouse.h's.
    case WM_MOUSEMOVE:
      if (TrackPointing(hwnd, lParam) != 0) return 0;
      return HandleSheetMouse(hwnd, message, wParam, lParam);
    case WM_LBUTTONUP: {
      if (EndPointingDrag(hwnd, lParam) != 0) return 0;
      EndKeyPointing();
      const LRESULT result = HandleSheetMouse(hwnd, message, wParam, lParam);
      // The table is read again because the mouse handling may have changed the current one, which
      // would leave t out of date.
      if (T() != nullptr && T()->editing == 0) SyncFormatStrip();
      return result;
    }
    case WM_KEYUP:
      // Refreshing waits for the release: a held arrow key repeats its key-down messages but sends
      // a single key-up, so the selection's attributes are not collected at each repeat.
      if (t->editing == 0) SyncFormatStrip();
      return 0;
    case WM_LBUTTONDOWN:
      if (StartPointing(hwnd, lParam) != 0) return 0;  // a reference pointed at in a formula
      EndKeyPointing();
      return HandleSheetMouse(hwnd, message, wParam, lParam);
    case WM_RBUTTONDOWN:
      return HandleSheetMouse(hwnd, message, wParam, lParam);  // sheetui/mouse.h
    case WM_LBUTTONDBLCLK:
      return 0;  // a double click on a cell starts no editing
    default:
      return 0;
  }
}

// ---- the formatting strip follows the selection ------------------------------------------------

void ShowAlignmentButton(BYTE alignment) {
  // The low three bits select the button. Values 4, 5 and 7 have none and fall to the default;
  // 255, for example, gives 7.
  switch (alignment & 7) {
    case 0: PressStripAlignment(1); break;  // left
    case 1: PressStripAlignment(3); break;  // right (4006)
    case 2: PressStripAlignment(2); break;  // centre (4007)
    case 3: PressStripAlignment(4); break;  // justify
    case 6: PressStripAlignment(5); break;  // centre across
    default: PressStripAlignment(0); break;
  }
}

// A style counts as on just when its value is exactly 1, so 255 shows as off. A face index of 255
// is not looked up, and the strip gets a null face name.
void ShowStripFont(const FontDescription* font) {
  SetStripFontStyles(font->bold == 1, font->italic == 1, font->underline == 1);
  const int size = font->pointSize == 255 ? 255 : font->pointSize;
  const TableRecord* table = T();
  if (font->faceIndex == 255 || table == nullptr) {
    SetStripFaceAndSize(nullptr, size);
    return;
  }
  char face[FACE_NAME_SIZE] = "";
  // Face indexes are positions in the table's own face table, so the same index can name another
  // font in another table.
  GetFaceName(table->faceTable, table->faceCount, font->faceIndex, face);
  SetStripFaceAndSize(face, size);
}

void ShowStripStyle(BYTE style) { SelectStripStyle(style == 255 ? "" : GetStyleName(style)); }

void SyncFormatStrip() {
  const TableRecord* table = T();
  // Checked before collecting, so that no walk over the selection is made when no strip is there
  // to show the result.
  if (table == nullptr || GetFormatStripWindow() == 0) return;
  SelectionAttributes collected{};
  CollectRangeAttributes(&table->selection, ATTR_FONT | ATTR_ALIGNMENT | ATTR_STYLE, &collected,
                         table->selectionKind);
  ShowAlignmentButton(collected.alignment);
  ShowStripFont(&collected.font);
  ShowStripStyle(collected.style);
}

LRESULT BXSHTSTATUSWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      StripCreate(hwnd);
      return 0;
    case WM_SIZE:
      // Like creation, sizing works on the current table and does not select the parent's; with no
      // table, the entry line is passed as 0.
      LayoutEntryLine(T() != nullptr ? T()->entryLine : 0, LOWORD(lParam), HIWORD(lParam));
      PlaceEditButtons(HIWORD(lParam));
      return 0;
    case WM_SETFOCUS:
      // The strip does not keep the focus itself; keys should reach the active table window.
      if (tables.activeTableWindow != 0) SetFocus(tables.activeTableWindow);
      return 0;
    case WM_PAINT:
      if (SelectParentTable(hwnd) == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
      StripPaint(hwnd);
      return 0;
    case WM_CLOSE:
      // The entry line gets its WM_CLOSE while the strip still exists, since DestroyWindow would
      // take the child down with it.
      if (TableRecord* t = SelectParentTable(hwnd); t != nullptr && t->entryLine != 0) {
        SendMessage(t->entryLine, WM_CLOSE, 0, 0);
      }
      DestroyWindow(hwnd);
      return 0;
    case WM_DRAWITEM:
      DrawEditButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // Keys the entry line sends to its parent arrive here and go on to the active table window.
      if (tables.activeTableWindow != 0) SendMessage(tables.activeTableWindow, message, wParam, lParam);
      return 0;
    case WM_COMMAND:
      if (SelectParentTable(hwnd) == nullptr) return 0;
      return StripCommand(hwnd, wParam, lParam);
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT EDITPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const WNDPROC base = sheetWindows.entryLineDefProc;
  // Without a saved procedure there is no edit control behaviour to fall back on, so default
  // window handling is used.
  if (base == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  const TableRecord* t = T();
  switch (message) {
    case WM_SETFOCUS:
      // Collapses the selection in the cell editor, so that the two views of the entry do not both
      // show one.
      if (t != nullptr && t->cellEditor != 0) SendMessage(t->cellEditor, EM_SETSEL, 0, 0);
      sheetWindows.editFocusWindow = hwnd;
      break;
    case WM_KEYDOWN:
      // A key may move the caret or change the text, so a remembered insertion range no longer
      // holds. A mouse release and EM_SETSEL drop it for the same reason.
      ForgetPointInsertSel();
      // Point mode has first claim on keys; an arrow it uses must not reach the test below, which
      // could send it to the table.
      if (IsPointingEntry() != 0 && HandlePointingKey(hwnd, wParam) != 0) return 0;
      // Arrows go to the table just when its arrowKeysCommit is set; otherwise they move the caret
      // in the text.
      if (EditingKey(wParam) || (ArrowKey(wParam) && t != nullptr && t->arrowKeysCommit != 0)) {
        SendMessage(GetParent(hwnd), WM_KEYDOWN, wParam, lParam);
        return 0;
      }
      if (wParam == VK_F2 && t != nullptr && t->cellEditor != 0 && IsWindowVisible(t->cellEditor)) {
        // The editor takes the keys with the entry line's selection.
        const LRESULT selection = CallWindowProc(base, hwnd, EM_GETSEL, 0, 0);
        SetFocus(t->cellEditor);
        // EM_GETSEL packs the start in the low word and the end in the high word, the layout
        // EM_SETSEL takes here in lParam, so the result passes on unchanged.
        SendMessage(t->cellEditor, EM_SETSEL, 0, selection);
        return 0;
      }
      break;
    case WM_KEYUP:
      // Releases of keys that were handled on the way down stop here, as do releases of arrows
      // that merely moved the caret.
      if (EditingKey(wParam) || ArrowKey(wParam) || wParam == VK_F2 || PointingSwallows(message, wParam) != 0) return 0;
      if (wParam == VK_F12) {
        FormulaBuilderKey(hwnd);
        return 0;
      }
      break;
    case WM_CHAR:
      // Windows still produces these characters after their key-down was taken. The edit control
      // would beep at them or insert them.
      if (wParam == '\t' || wParam == '\r' || wParam == 0x1B || PointingSwallows(message, wParam) != 0) return 0;
      // InsertTyping reads the toggle bit of the Insert key, not whether it is held down.
      if (IsTypingChar(static_cast<unsigned>(wParam)) != 0 && !InsertTyping()) {
        // Overtype: the character takes the place of the one right of the caret (a selection is
        // replaced either way).
        const LRESULT selection = CallWindowProc(base, hwnd, EM_GETSEL, 0, 0);
        if (LOWORD(selection) == HIWORD(selection)) {
          const WORD caret = LOWORD(selection);
          // With the caret at 2 in "1234" this selects the "3", which the typed character then
          // replaces. At the end of the text nothing is selected and the character is added. The
          // base procedure is called directly, so the EM_SETSEL case below does not run.
          CallWindowProc(base, hwnd, EM_SETSEL, 0, MAKELONG(caret, static_cast<WORD>(caret + 1)));
        }
      }
      break;
    case WM_LBUTTONDOWN:
      EndKeyPointing();
      break;
    case WM_LBUTTONUP:
    case EM_SETSEL:
      ForgetPointInsertSel();
      break;
    default:
      break;
  }
  return CallWindowProc(base, hwnd, message, wParam, lParam);
}

LRESULT BUTTONPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const WNDPROC base = sheetWindows.editButtonDefProc;
  if (base == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  // Takes off the help property that StripCreate set; window properties have to be removed before
  // their window is gone.
  if (message == WM_DESTROY) RemoveProp(hwnd, HELP_CONTEXT_PROPERTY);
  if (message == WM_LBUTTONUP) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // The casts keep the sign: while the button has the capture, a release 5 pixels to its left
    // arrives as 0xFFFB and must read as -5.
    const int x = static_cast<std::int16_t>(LOWORD(lParam)), y = static_cast<std::int16_t>(HIWORD(lParam));
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom) {
      // The press is abandoned: the button never sees the release, so it clicks nothing.
      if (GetCapture() == hwnd) ReleaseCapture();
      // Raises the button again, as the base procedure will not see the release that would
      // normally do it.
      CallWindowProc(base, hwnd, BM_SETSTATE, 0, 0);
      const TableRecord* t = T();
      const bool ours = t != nullptr && (hwnd == t->confirmButton || hwnd == t->cancelButton) && t->entryLine != 0;
      // Pressing the button took the focus, so an abandoned press gives it back to the entry line
      // and typing can go on; a button that is not the current table's sends it to the host frame.
      SetFocus(ours ? t->entryLine : lifecycle.hostFrameWindow);
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
  }
  return CallWindowProc(base, hwnd, message, wParam, lParam);
}
