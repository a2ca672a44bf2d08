// The frame hook DLLWNDHANDLE and the frame's command router.
#include "module/hostframe.h"

#include <cstring>

#include "core/lifecycle.h"
#include "module/startup.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/table.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "platform/windows.h"
#include "core/tablewnd.h"
#include "exchange/convert/filedialogs.h"
#include "render/preview.h"
#include "render/printersetup.h"
#include "sheetui/cmddlg.h"
#include "sheetui/toolbars.h"

namespace {

// Commands re-sent to the active table window unchanged.
constexpr WORD TABLE_COMMANDS[] = {10,   1003, 1008, 1009, 1010, 1011, 1015, 1017, 1021, 1031, 1033,
                                   1035, 1043, 1045, 1046, 1057, 1059, 2024, 2121, 2134, 2135, 2137};

// Filled by ShowMenuHelp with the string of the selected menu item and then handed to the status
// bar. Being static, the text stays in place after the call returns, until the next selection
// loads over it.
char menuHelpText[MENU_HELP_SIZE];

bool ActiveIsTable() { return IsTableWindow(tables.activeTableWindow) != 0; }

// Sends synchronously and drops the result. With no active window, or a handle whose window is
// already gone, the message is silently dropped, so callers need no check of their own.
void SendToActive(UINT message, WPARAM wParam, LPARAM lParam) {
  if (tables.activeTableWindow != 0 && IsWindow(tables.activeTableWindow)) {
    SendMessage(tables.activeTableWindow, message, wParam, lParam);
  }
}

// Reads the three system colours first, then replaces the brush and pens made from them. Each old
// object is deleted before its handle is overwritten, as it would leak otherwise; a handle of 0 is
// skipped.
void RecreateColourObjects() {
  engineSettings.faceColour = GetSysColor(COLOR_BTNFACE);
  lifecycle.shadowColour = GetSysColor(COLOR_BTNSHADOW);
  lifecycle.highlightColour = GetSysColor(COLOR_BTNHIGHLIGHT);
  if (lifecycle.faceBrush != 0) DeleteObject(lifecycle.faceBrush);
  if (lifecycle.highlightPen != 0) DeleteObject(lifecycle.highlightPen);
  if (lifecycle.shadowPen != 0) DeleteObject(lifecycle.shadowPen);
  lifecycle.faceBrush = CreateSolidBrush(engineSettings.faceColour);
  lifecycle.highlightPen = CreatePen(PS_SOLID, 1, lifecycle.highlightColour);
  lifecycle.shadowPen = CreatePen(PS_SOLID, 1, lifecycle.shadowColour);
}

// Replaces the printer's information context after the default printer changed. printerIC may be
// the same handle as displayIC, which is still in use, so it is deleted only when the two differ.
void ChangePrinter(HWND frame) {
  if (lifecycle.printerIC != 0 && lifecycle.printerIC != lifecycle.displayIC) DeleteDC(lifecycle.printerIC);
  lifecycle.printerIC = 0;
  lifecycle.printerPresent = ReadDefaultPrinter();
  if (lifecycle.printerPresent == 0) engineSettings.showPageBreaks = 0;
  lifecycle.printerIC = CreatePrinterIC();
  if (lifecycle.printerPresent == 0 && lifecycle.previewActive != 0 && lifecycle.previewWindow != 0) {
    SendMessage(lifecycle.previewWindow, WM_CLOSE, 0, 0);
    // With the handle cleared, the test below fails and no refresh goes to the preview just
    // closed.
    lifecycle.previewWindow = 0;
  }
  if (lifecycle.previewActive != 0 && lifecycle.previewWindow != 0) {
    SendMessage(lifecycle.previewWindow, WM_COMMAND, IDM_PREVIEW_REFRESH, 0);
  }
  // Posted, not sent, so this call finishes first. When the message comes back through
  // DLLWNDHANDLE, the tables are repaginated or refreshed for the new printer.
  PostMessage(frame, TWM_FRAME_INTL_CHANGED, 0, 0);
}

// Menu help in the status bar.
LRESULT ShowMenuHelp(HWND frame, WPARAM wParam, LPARAM lParam) {
  if (!ActiveIsTable()) return 0;
  const WORD flags = LOWORD(lParam);
  const auto menu = static_cast<HMENU>(HIWORD(lParam));
  WORD helpId = wParam;
  // 0xFFFF has every flag bit set, so it must be ruled out before a single flag such as MF_POPUP
  // is tested.
  if (flags != 0xFFFF && (flags & MF_POPUP) != 0) {
    const HMENU bar = GetMenu(frame);
    int position = 0;
    // For a popup, wParam is the menu's handle, not a command id, so its position is found by
    // walking the bar. The walk ends at the first item without a submenu.
    for (HMENU sub = GetSubMenu(bar, 0); sub != 0; sub = GetSubMenu(bar, ++position)) {
      if (sub == static_cast<HMENU>(wParam)) break;
    }
    // A maximized table puts its system menu at the front of the bar and shifts the others by one.
    // The first ordinary popup is at 0 normally and at 1 when maximized, and gives string 100 both
    // times.
    helpId = static_cast<WORD>(100 + position - (IsZoomed(tables.activeTableWindow) ? 1 : 0));
  }
  if (flags != 0xFFFF && (flags & (MF_SEPARATOR | MF_SYSMENU)) != 0) {
    SETTEXTTOSTATBAR("");
    return 0;
  }
  // These flags with a null menu mean that the menu was closed.
  if (flags == 0xFFFF && menu == 0) {
    ShowStatusText(IDS_STATUS_READY);
    return 1;
  }
  if (LoadSuiteString(helpId, menuHelpText, MENU_HELP_SIZE) > 0) {
    SETTEXTTOSTATBAR(menuHelpText);
    return 1;
  }
  SETTEXTTOSTATBAR("");
  return 0;
}

// The text of a command into `buffer` (COMMAND_TEXT_SIZE bytes); its length.
LRESULT CopyCommandText(WORD command, char* buffer) {
  // The buffer is emptied before the lookup, so a command with no text, or a missing module menu,
  // gives length 0 and an empty string.
  if (!ActiveIsTable() || buffer == nullptr) return 0;
  buffer[0] = '\0';
  if (command == IDM_PRINT_NOW) command = IDM_PRINT;
  if (command >= IDM_BOLD && command <= IDM_ALIGN_JUSTIFY) {
    LoadSuiteString(static_cast<WORD>(9971 + command - IDM_BOLD), buffer, COMMAND_TEXT_SIZE);
  } else if (command >= IDC_FONT_FACE_COMBO && command <= IDC_STYLE_COMBO) {
    LoadSuiteString(static_cast<WORD>(9979 + command - IDC_FONT_FACE_COMBO), buffer, COMMAND_TEXT_SIZE);
  } else if (lifecycle.moduleMenu != 0) {
    GetMenuString(lifecycle.moduleMenu, command, buffer, COMMAND_TEXT_SIZE, MF_BYCOMMAND);
    // The menu text without its accelerator marks: no "&", nothing from the tab on.
    char* out = buffer;
    // Compacts in place, which works because `out` never passes `in`. A single "&" is dropped and
    // a double one becomes one: "&Save &&Go", a tab and "Ctrl+S" give "Save &Go".
    for (const char* in = buffer; *in != '\0' && *in != '\t'; ++in) {
      if (*in == '&' && in[1] != '&') continue;
      if (*in == '&') ++in;
      *out++ = *in;
    }
    *out = '\0';
  }
  return static_cast<LRESULT>(static_cast<std::int16_t>(std::strlen(buffer)));
}

// A visible strip: MAKELONG(its window, the height of its docked rectangle); `hidden` otherwise.
LRESULT StripInfo(HWND strip, int visible, int (*dockRect)(RECT*), LRESULT hidden) {
  // The caller chooses the answer for a missing or hidden strip: 0 for the format strip, 1 for the
  // command strip. A docked rectangle from 30 to 58 puts 28 in the high word.
  if (strip == 0 || visible == 0) return hidden;
  RECT dock{};
  dockRect(&dock);
  return static_cast<LRESULT>(MAKELONG(strip, static_cast<WORD>(dock.bottom - dock.top)));
}

WORD ComboHelpId(WORD control) {
  if (control >= IDC_FONT_FACE_COMBO && control <= IDC_STYLE_COMBO) return static_cast<WORD>(9979 + control - IDC_FONT_FACE_COMBO);
  return IDS_STATUS_READY;
}

}  // namespace

// Maps a command to its help string. IDM_BOLD gives 9971 and the next id 9972, the same numbering
// as in CopyCommandText; a command outside the range is its own string id.
WORD GetCommandHelpId(WORD command) {
  if (command == IDM_PRINT_NOW) return IDM_PRINT;
  if (command >= IDM_BOLD && command <= IDM_ALIGN_JUSTIFY) return static_cast<WORD>(9971 + command - IDM_BOLD);
  return command;
}

// Returns 1 for a command taken, even when nothing could be done, and 0 for an unknown one. The
// table's list is searched first, so an id in it never reaches the switch below.
WORD RouteFrameCommand(HWND frame, WORD id, LPARAM lParam) {
  for (WORD command : TABLE_COMMANDS) {
    if (command == id) {
      // The palette's choice keeps its notification, by which the table tells it from a menu
      // command of the same id.
      SendToActive(WM_COMMAND, id, id == IDM_PALETTE_COLOR ? lParam : 0);
      return 1;
    }
  }
  const WORD notification = HIWORD(lParam);
  switch (id) {
    case IDM_OPEN: {
      char path[DIALOG_NAME_SIZE] = "";
      int index = 0;
      if (RunOpenDialog(frame, path, &index) != 0) OpenFileInTable(frame, path, SW_SHOW, index);
      return 1;
    }
    case IDM_PRINTER_SETUP:
      if (RunPrinterSetup(frame)) RepaginateAllTables();
      return 1;
    case IDM_PAGE_BREAKS:
      // Without a printer the command is taken but the setting stays as it is; ChangePrinter also
      // turns it off when the printer goes.
      if (lifecycle.printerPresent != 0) {
        engineSettings.showPageBreaks = engineSettings.showPageBreaks != 0 ? 0 : 1;
        // Pagination is sent, not posted, so it has run before the tables are refreshed.
        if (engineSettings.showPageBreaks != 0 && tables.currentTableWindow != 0) {
          SendMessage(tables.currentTableWindow, TWM_PAGINATE, 0, 0);
        }
        RefreshAllTables();
      }
      return 1;
    case IDM_PRINT_PREVIEW:
      // Both the flag and the handle must be clear, so a second preview is not opened over one
      // that exists.
      if (lifecycle.previewActive == 0 && lifecycle.previewWindow == 0) BRAXELOPENPREVIEWWINDOW(frame);
      return 1;
    case IDM_CENTER_ACROSS:
      SendToActive(TWM_CENTER_ACROSS, 0, MAKELONG(0, static_cast<WORD>(IsStripButtonSet(IDM_CENTER_ACROSS))));
      return 1;
    case IDM_EDIT_SEPARATORS:
      if (tables.activeTableWindow != 0) RunSeparatorsDialog(tables.activeTableWindow, CellEditSeparatorsText());
      return 1;
    case IDC_FORMAT_STRIP: {
      RECT scratch{};
      // Here lParam is a pointer to the strip's record, and the handler's own result is returned
      // instead of 1. The rectangle it fills is not used.
      return static_cast<WORD>(OnFormatStripDock(frame, reinterpret_cast<StripNotifyRecord*>(lParam), &scratch));
    }
    case IDC_COMMAND_STRIP: {
      RECT scratch{};
      return static_cast<WORD>(OnCommandStripDock(frame, reinterpret_cast<StripNotifyRecord*>(lParam), &scratch));
    }
    default:
      break;
  }
  if (id >= IDM_BOLD && id <= IDM_UNDERLINE) {
    // The button's state before the click: a released button turns its style on, a pressed one off.
    static constexpr WORD bits[] = {1, 2, 4};
    // The low word is the style bit, the high word the button's state. Indexing by id needs the
    // three style ids to be consecutive: IDM_BOLD + 1 picks bit 2.
    SendToActive(TWM_APPLY_FONT_STYLE, 0, MAKELONG(bits[id - IDM_BOLD], static_cast<WORD>(IsStripButtonSet(id))));
    return 1;
  }
  if (id >= IDM_ALIGN_LEFT && id <= IDM_ALIGN_JUSTIFY) {
    // The offset from IDM_ALIGN_LEFT goes into the low bits: the first button sends 0x90, the next
    // 0x91.
    SendToActive(TWM_APPLY_ALIGNMENT, 0, static_cast<LPARAM>((id - IDM_ALIGN_LEFT) | 0x90));
    return 1;
  }
  if (id >= IDC_FONT_FACE_COMBO && id <= IDC_STYLE_COMBO) {
    // Other notifications are taken without any effect.
    if (notification == 1 || notification == STRIP_NOTIFY_ENTER) {
      // The size list is refilled for the newly chosen face before the table hears of it.
      if (id == IDC_FONT_FACE_COMBO) FillSizeListForFont(GetDlgItem(GetFormatStripWindow(), IDC_FONT_FACE_COMBO));
      // The control's id serves as the message number as well as wParam.
      SendToActive(id, id, lParam);
    }
    return 1;
  }
  return 0;
}

// For many messages the result is just 1 for taken, but the strip, help and text queries return
// data, where 0 can be a real answer.
LRESULT DLLWNDHANDLE(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      SetFrameFlashing(0);
      return 1;
    case WM_MOVE:
      StoreTablePositions();
      return 1;
    case WM_SETFOCUS:
      if (lifecycle.previewActive != 0 && lifecycle.previewWindow != 0) SetFocus(lifecycle.previewWindow);
      return 1;
    case WM_CLOSE:
      // An open preview blocks closing the frame: the user gets a message and the host gets 1.
      // Otherwise 0 leaves the close to the host.
      if (lifecycle.previewActive != 0) {
        ShowMessage(frame, IDS_PREVIEW_OPEN);
        return 1;
      }
      return 0;
    case WM_SYSCOLORCHANGE:
      RecreateColourObjects();
      // Returns 0 although the work is done, so the host still handles the colour change for
      // itself.
      return 0;
    case WM_ACTIVATEAPP:
      messages.appActive = wParam;
      if (lifecycle.flashingFrame != 0 && wParam != 0) ShowMessage(frame, 0);
      return 1;
    case WM_COMMAND:
      return static_cast<LRESULT>(static_cast<std::int16_t>(RouteFrameCommand(frame, wParam, lParam)));
    case WM_TIMER:
      if (wParam == FLASH_TIMER && lifecycle.flashingFrame != 0) FlashWindow(frame, TRUE);
      return 1;
    case WM_INITMENU:
      if (!ActiveIsTable()) return 0;
      // The menu is not prepared while the frame is flashing, though the message still counts as
      // taken.
      if (lifecycle.flashingFrame == 0) SendMessage(tables.activeTableWindow, WM_INITMENU, wParam, 0);
      return 1;
    case WM_INITMENUPOPUP:
      return 1;
    case WM_MENUSELECT:
      return ShowMenuHelp(frame, wParam, lParam);
    case TWM_FRAME_DRAW_FONT_ITEM:
      return DrawFontListItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case TWM_FRAME_MEASURE_FONT_ITEM:
      return MeasureFontListItem(GetFormatStripWindow(), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case TWM_FRAME_SHOW_TOOLBARS:
      // The three toolbar requests are ignored while the preview is active, but still answered
      // with 1.
      if (lifecycle.previewActive == 0) ShowToolBars(static_cast<int>(wParam));
      return 1;
    case TWM_FRAME_SHOW_FORMAT_STRIP:
      if (lifecycle.previewActive == 0) ShowFormatStrip(wParam != 0 ? 1 : 0);
      return 1;
    case TWM_FRAME_SHOW_COMMAND_STRIP:
      if (lifecycle.previewActive == 0) ShowCommandStrip(wParam != 0 ? 1 : 0);
      return 1;
    case TWM_FRAME_PRINTER_CHANGED:
      ChangePrinter(frame);
      return 1;
    case TWM_FRAME_FORMAT_STRIP_INFO:
      return StripInfo(GetFormatStripWindow(), IsFormatStripVisible(), GetFormatStripRect, 0);
    case TWM_FRAME_COMMAND_STRIP_INFO:
      return StripInfo(GetCommandStripWindow(), IsCommandStripVisible(), GetCommandStripRect, 1);
    case TWM_FRAME_INTL_CHANGED:
      // The settings must be reloaded before the tables are redrawn. With page breaks shown, a
      // repagination takes the place of the plain refresh. ChangePrinter also ends up here.
      ReloadIntlSettings(&intl.settings);
      if (engineSettings.showPageBreaks != 0) {
        RepaginateAllTables();
      } else {
        RefreshAllTables();
      }
      return 1;
    case TWM_FRAME_BUTTON_HELP:
      ShowStatusText(lParam == 0 ? IDS_STATUS_READY : GetCommandHelpId(wParam));
      return 1;
    case TWM_FRAME_BUTTON_LEAVE:
      return 1;
    case TWM_FRAME_COMBO_HELP:
      ShowStatusText(ComboHelpId(wParam));
      return 1;
    case TWM_FRAME_HELP_COMMAND:
      if (wParam == IDM_PRINT_NOW) return IDM_PRINT;
      if (wParam == IDC_STYLE_COMBO) return 2142;
      return wParam;
    case TWM_FRAME_COMMAND_TEXT:
      // lParam is the caller's buffer and must have room for COMMAND_TEXT_SIZE bytes; null gives
      // 0.
      return CopyCommandText(wParam, reinterpret_cast<char*>(lParam));
    default:
      return 0;
  }
}
