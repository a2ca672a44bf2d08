// The table window's file commands, the steps after a load, the formatting messages and the menu.
#include "sheetui/tablecommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cells.h"
#include "core/cellformat.h"
#include "core/fonts.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/pagesetup.h"
#include "core/rowcol.h"
#include "core/settings.h"
#include "core/styles.h"
#include "core/tablemessages.h"
#include "core/tablewnd.h"
#include "platform/host/host.h"
#include "platform/ole/regdb.h"
#include "platform/suite/paintlibs.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"
#include "render/brushes.h"
#include "render/geometry.h"
#include "render/headings.h"
#include "render/pagination.h"
#include "sheetui/entry.h"
#include "sheetui/find.h"
#include "sheetui/rangeformat.h"
#include "sheetui/sheetwnd.h"
#include "sheetui/tablelife.h"
#include "sheetui/undo.h"
#include "sheetui/toolbars.h"

namespace {

// Turns table-window commands into work on the record in tables.currentTable, so the window must
// have been made current before they run. Loads and saves go out through the tableFileHooks
// pointers, and the surrounding code then brings name, view, page breaks, toggles and repaint back
// in step with the record. Formatting messages become an attribute code and value for the
// selection, or travel on to the in-cell editor while an entry is edited; dataChanged is set when
// the apply call returns nonzero. The menu code reads the same record, the clipboard and the hooks
// of the OLE layer each time a menu opens.
constexpr WORD IDS_READY = 134;
constexpr WORD SCREEN_COLOURS = 1006;  // ClrConvertColour: for the screen
constexpr std::int16_t ALIGN_CENTER_ACROSS = 6;

TableRecord* T() { return tables.currentTable; }

TagManager* TagsOf(const TableRecord* table) { return static_cast<TagManager*>(table->tagManager); }

// The test for 0 matters: InvalidateRect with a null window handle makes Windows redraw every
// window on the screen. The null rectangle stands for the whole client area, and TRUE has the
// background erased first.
void RepaintSheet(const TableRecord* table) {
  if (table->gridWindow != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
}

// While page breaks are shown the table window recomputes them (TWM_PAGINATE, sent).
void PaginateWhenShown(HWND window) {
  // Sending rather than posting means the breaks are computed before the caller's next step.
  // TABLEWNDPROC answers by testing the setting again and running ComputePageBreaks inside its own
  // RunCommand.
  if (engineSettings.showPageBreaks != 0) SendMessage(window, TWM_PAGINATE, 0, 0);
}

// The character formats of the selection: to the in-cell editor while an entry is edited, else
// to every character of the selection's cells.
void ApplyFontDescriptionToTarget(TableRecord* table, FontDescription* description) {
  if (table->editing != 0) {
    if (table->cellEditor != 0) {
      // The description is a local variable of the caller, so the message has to be sent; a posted
      // one would arrive after the pointer had died. wParam 0 goes with a FontDescription pointer,
      // whereas FormattingMessage sends the same message with wParam 1 and a plain style value.
      SendMessage(table->cellEditor, TWM_APPLY_FONT_STYLE, 0, reinterpret_cast<LPARAM>(description));
    }
    // Leaving here keeps the stored cells and dataChanged untouched while an entry is edited.
    return;
  }
  if (ApplyAttributeToRange(table->gridWindow, &table->selection, table->selectionKind,
                            reinterpret_cast<LPARAM>(description), FC_FONT_RUNS, 0, 255) != 0) {
    table->dataChanged = 1;
  }
}

// The text of a tool-bar combo: what the formatting strip's combo holds, else the text of the
// control that sent the notification (the WM_COMMAND's lParam), at most size - 1 bytes.
void ComboText(int (*fromStrip)(char*), LPARAM lParam, char* text, int size) {
  // The text starts empty, so callers can treat an empty result as no choice when neither source
  // answers. The callback is not told the buffer's size; the caller must supply a buffer large
  // enough for what that callback writes.
  text[0] = '\0';
  if (fromStrip != nullptr && fromStrip(text) != 0 && text[0] != '\0') return;
  // In this WM_COMMAND layout the low word of lParam is the control's window handle and the high
  // word its notification code. IsWindow guards against a handle whose control has gone.
  const HWND combo = static_cast<HWND>(LOWORD(lParam));
  if (combo != 0 && IsWindow(combo)) GetWindowText(combo, text, size);
}

// A face travels as an index into this table's own face table, so the name has to be entered there
// before the description can be applied. With an empty name the description goes on just as
// InitFontDescription left it.
void SetFontFace(HWND window, TableRecord* table, LPARAM lParam) {
  char face[FONT_FACE_SIZE] = "";
  ComboText(GetStripFaceText, lParam, face, sizeof face);
  FontDescription description{};
  InitFontDescription(&description);
  if (face[0] != '\0') {
    // The device context is needed only to look up the face's family, and is given back before the
    // face table is touched.
    const HDC dc = GetDC(window);
    BYTE family = 0;
    GetFaceFamily(dc, face, &family);
    ReleaseDC(window, dc);
    description.faceIndex = AddFaceName(&table->faceTable, &table->faceCount, face, family);
  }
  ApplyFontDescriptionToTarget(table, &description);
}

void SetFontSize(TableRecord* table, LPARAM lParam) {
  char text[16] = "";
  // Writes the strip's numeric size as text, so that both sources of ComboText pass through the
  // one parse below. Returning 0 sends ComboText on to the control. The 16 matches the size of
  // text; a BYTE needs at most three digits and the terminator.
  ComboText([](char* out) {
    BYTE size = 0;
    if (GetStripSize(&size) == 0) return 0;
    std::snprintf(out, 16, "%u", static_cast<unsigned>(size));
    return 1;
  }, lParam, text, sizeof text);
  // strtol stops at the first character that is no digit: "12" gives 12, "10.5" gives 10, and
  // "abc" gives 0, which the range test refuses. MIXED_BYTE itself is refused as well, so that
  // marker is not stored as a size.
  const long size = std::strtol(text, nullptr, 10);
  if (size < 1 || size >= MIXED_BYTE) return;  // no size a font can have
  FontDescription description{};
  InitFontDescription(&description);
  description.pointSize = static_cast<BYTE>(size);
  ApplyFontDescriptionToTarget(table, &description);
}

// The style combo's name applied to the selection; with Enter the name is first defined (or
// redefined) from the cursor cell's format.
void SetStyle(TableRecord* table, LPARAM lParam) {
  // Styles belong to whole cells, so nothing happens while an entry is edited.
  if (table->editing != 0) return;
  char name[64] = "";
  ComboText(GetStripStyleText, lParam, name, sizeof name);
  if (name[0] == '\0') return;
  StyleIndex style = MIXED_BYTE;
  // The notification code in the high word decides the case. With Enter the name takes the cursor
  // cell's effective format and may be new; with another code it has to exist already. MIXED_BYTE
  // from either call means there is no style to apply, and the selection stays as it is.
  if (HIWORD(lParam) == STRIP_NOTIFY_ENTER) {
    CellFormat format{};
    GetEffectiveFormat(GetCellFormatIdInherited(table->cursorColumn, table->cursorRow), &format);
    style = DefineStyle(name, &format, false);
  } else {
    style = FindStyle(name, false);
  }
  if (style == MIXED_BYTE) return;
  if (ApplyAttributeToRange(table->gridWindow, &table->selection, table->selectionKind, style, FC_APPLY_STYLE, 0,
                            255) != 0) {
    table->dataChanged = 1;
  }
  RepaintSheet(table);
}

// Clears the selection's shading alone: the Clear and Cut Options hold only Shadow for the time
// of the clear and are given back afterwards, however the clear ends.
class ShadingOnlyOptions {
 public:
  // The options are saved in the initialiser list, before the body overwrites them with an empty
  // set holding the one shading flag. Swapping those steps would save the temporary options
  // instead.
  ShadingOnlyOptions() : saved_(engineSettings.clearCutOptions) {
    engineSettings.clearCutOptions = ClearCutOptions{};
    engineSettings.clearCutOptions.remove[CC_SHADOW] = 1;
  }
  ~ShadingOnlyOptions() { engineSettings.clearCutOptions = saved_; }
  // A copy would write the saved options back a second time when its own scope ended, so copying
  // is ruled out.
  ShadingOnlyOptions(const ShadingOnlyOptions&) = delete;
  ShadingOnlyOptions& operator=(const ShadingOnlyOptions&) = delete;

 private:
  ClearCutOptions saved_;
};

void ClearSelectionShading(TableRecord* table) {
  // This must be a named object: an unnamed temporary would be destroyed at the end of its
  // statement and restore the options before the clear ran. The early return below restores them
  // too.
  ShadingOnlyOptions only;
  const CellRange& s = table->selection;
  // A row selection uses only top and bottom, a column selection only left and right. An unknown
  // kind leaves before dataChanged is set.
  switch (table->selectionKind) {
    case SEL_ROWS: ClearRows(s.top, s.bottom, 1); break;
    case SEL_COLUMNS: ClearColumns(s.left, s.right, 1); break;
    case SEL_CELLS: ClearRange(&s, 1); break;
    default: return;
  }
  table->dataChanged = 1;
  RepaintSheet(table);
}

}  // namespace

// ---- saving -----------------------------------------------------------------------------------

void ShowTableToggles(const TableRecord* table) {
  SetGridLinesButton(table->gridLines);
  SetAutoRecalcButton(table->autoRecalc);
}


int SaveTableAsCommand(HWND window) {
  if (tableFileHooks.saveTableAs == nullptr) return 0;
  // The dialog takes the focus; the window that had it gets it back, however the save ends.
  const HWND focus = GetFocus();
  const int saved = tableFileHooks.saveTableAs(window);
  // The window may have been destroyed while the dialog was open, hence the second look at the
  // handle.
  if (focus != 0 && IsWindow(focus)) SetFocus(focus);
  if (saved == 0) return 0;
  SetTableNameFromPath(window);
  // The record is read after the save and the name update, not held across the dialog. The title
  // must come last because it shows the tableName that SetTableNameFromPath has just derived.
  if (const TableRecord* table = T(); table != nullptr) SetWindowText(window, table->tableName);
  return 1;
}

int SaveTableCommand(HWND window) {
  TableRecord* table = T();
  if (table == nullptr) return 0;
  // A table that has no path yet takes the dialog route, which also sets the window title; the
  // direct save below leaves the title alone.
  if (table->filePath[0] == '\0') return SaveTableAsCommand(window);
  if (tableFileHooks.saveTableFile == nullptr) return 0;
  // The path is copied: the save stores the path it was given into filePath.
  char path[FILE_PATH_SIZE];
  // The whole buffer is copied regardless of where the text ends, so filePath must be at least
  // FILE_PATH_SIZE bytes. The forced final 0 keeps the copy terminated even when the field is
  // filled to its last byte.
  std::memcpy(path, table->filePath, sizeof path);
  path[sizeof path - 1] = '\0';
  if (tableFileHooks.saveTableFile(window, path) == 0) return 0;
  SetTableNameFromPath(window);
  return 1;
}

// ---- loading ----------------------------------------------------------------------------------

void ResetViewAfterLoad(HWND window, int send) {
  TableRecord* table = T();
  if (table == nullptr) return;
  SetTableNameFromPath(window);
  SelectHomeCell();
  if (table->linksNeedUpdate != 0) {
    // A sent message has updated the links before the next line runs; a posted one waits until the
    // window's message loop gets to it. The native and memory loads pass 1, the converted load 0.
    if (send == 1) {
      SendMessage(window, TWM_UPDATE_LINKS, 0, 0);
    } else {
      PostMessage(window, TWM_UPDATE_LINKS, 0, 0);
    }
  }
  table->selectionKind = SEL_CELLS;
  if (engineSettings.showPageBreaks != 0) {
    // With a graph window the breaks are computed at once. Otherwise the work is queued, and the
    // handler of TWM_PAGINATE tests the setting once more, since it may have been switched off by
    // the time the message is taken.
    if (table->graphWindow != 0) {
      ComputePageBreaks(1);
    } else {
      PostMessage(window, TWM_PAGINATE, 0, 0);
    }
  }
  // A hidden window skips this; LayoutTableWindow updates the scroll bars again when the window
  // gets a WM_SIZE.
  if (IsWindowVisible(window)) {
    UpdateScrollBars(table->vScrollBar, table->hScrollBar, &table->visibleRange, &table->hScrollMax,
                     &table->vScrollMax);
  }
  RepaintSheet(table);
  // Runs after SelectHomeCell, so the entry line shows the cell the cursor was moved to and not
  // the one it stood on before the load.
  if (table->entryLine != 0) ShowCellInEntryLine(table->entryLine, table->cursorColumn, table->cursorRow);
}

// The three preconditions are tested before the status text changes, so an early return cannot
// leave the loading text standing. After the hook both outcomes meet again: toggles, page breaks
// and the ready text follow a failed load too, because it may have changed the record.
LRESULT LoadNativeMessage(HWND window, const char* path) {
  TableRecord* table = T();
  if (tableFileHooks.openTableFile == nullptr || path == nullptr || table == nullptr) return 0;
  ShowStatusText(IDS_STATUS_LOADING);
  const int loaded = tableFileHooks.openTableFile(window, path);
  if (loaded != 0) {
    MeasureHeadingStrips(1);
    ResetViewAfterLoad(window, 1);
    if (table->tagManager != nullptr) TMINITDATALOOK(TagsOf(table));
  } else {
    RepaintSheet(table);
  }
  ShowTableToggles(table);
  PaginateWhenShown(window);
  ShowStatusText(IDS_READY);
  return loaded != 0 ? 1 : 0;
}

// Headings are measured and toggles shown for either outcome, before the branch. Unlike the native
// load, this one posts the link update and ends with a recalculation.
LRESULT LoadConvertedMessage(HWND window, const char* path, int filterIndex) {
  TableRecord* table = T();
  if (tableFileHooks.openConverted == nullptr || path == nullptr || table == nullptr) return 0;
  ShowStatusText(IDS_STATUS_IMPORTING);
  const int loaded = tableFileHooks.openConverted(window, path, filterIndex);
  MeasureHeadingStrips(1);
  ShowTableToggles(table);
  if (loaded != 0) {
    if (table->tagManager != nullptr) TMINITDATALOOK(TagsOf(table));
    ResetViewAfterLoad(window, 0);
    PaginateWhenShown(window);
    // This step belongs to the converted load alone; the native and memory loads go without it. It
    // comes after the view was reset, so the cursor, visible range and selection handed over are
    // the new ones.
    RecalcAndRedraw(table->gridWindow, table->cursorColumn, table->cursorRow, &table->visibleRange,
                    &table->selection);
  } else {
    PaginateWhenShown(window);
    RepaintSheet(table);
  }
  ShowStatusText(IDS_READY);
  return loaded != 0 ? 1 : 0;
}

// This load shows no status text and does not refresh the toggles or send TWM_PAGINATE itself;
// page breaks are left to ResetViewAfterLoad.
LRESULT LoadMemoryMessage(HWND window, HGLOBAL block) {
  TableRecord* table = T();
  if (tableFileHooks.loadTableFromMemory == nullptr || table == nullptr) return 0;
  if (tableFileHooks.loadTableFromMemory(block) == 0) {
    RepaintSheet(table);  // the host reset the table before: the window shows it empty
    return 0;
  }
  MeasureHeadingStrips(1);
  ResetViewAfterLoad(window, 1);
  return 1;
}

// ---- formatting -------------------------------------------------------------------------------

void ApplyPaletteColour() {
  TableRecord* table = T();
  if (table == nullptr) return;
  PaletteChoice choice{};
  if (ClrReadPaletteChoice(&choice) == 0) return;
  ColourRecord converted{};
  // The converted record is reduced to 24 bits by the mask below. Red 255, green 128, blue 0 gives
  // 255 + 128 * 256 = 33023, or 0x0080FF.
  ClrConvertColour(GetAppPaletteData(), &converted, SCREEN_COLOURS, &choice.colour);
  // Red in the low byte, as every colour value of the tables and the painter.
  const COLORREF colour = ColourOfRecord(converted) & 0x00FFFFFFu;
  // Two flags give four cases. Text colour with no colour chosen means black text, otherwise the
  // converted colour; for shading, no colour means removing the shading, otherwise a solid shading
  // in the converted colour.
  if (choice.textColour != 0) {
    FontDescription description{};
    InitFontDescription(&description);
    description.colour = choice.noColour != 0 ? COLOUR_BLACK : colour;
    ApplyFontDescriptionToTarget(table, &description);
  } else if (choice.noColour != 0) {
    if (table->editing == 0) ClearSelectionShading(table);
  } else if (ApplyShadingToSelection(0, 0, COLOUR_WHITE, colour) != 0) {
    table->dataChanged = 1;
  }
}

// TABLEWNDPROC calls this for messages from WM_USER up, inside RunCommand. True means the message
// is used up, even where editing kept it from changing anything; false sends it on to the default
// procedure.
bool FormattingMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TableRecord* table = T();
  switch (message) {
    case TWM_APPLY_ALIGNMENT:
      // Only the lowest byte of lParam holds the alignment: 0x00010006 is applied as 6.
      if (ApplyAttributeToRange(table->gridWindow, &table->selection, table->selectionKind, LOBYTE(LOWORD(lParam)),
                                FC_MERGE_ALIGNMENT, 0, 255) != 0) {
        table->dataChanged = 1;
      }
      SyncFormatStrip();
      ShowStatusText(IDS_READY);
      return true;
    case TWM_APPLY_FONT_STYLE:
      if (table->editing != 0) {
        if (table->cellEditor != 0) SendMessage(table->cellEditor, TWM_APPLY_FONT_STYLE, 1, lParam);
        return true;
      }
      if (ApplyAttributeToRange(table->gridWindow, &table->selection, table->selectionKind, lParam, FC_SET_FONT_STYLE,
                                0, 255) != 0) {
        table->dataChanged = 1;
      }
      SyncFormatStrip();
      ShowStatusText(IDS_READY);
      return true;
    case TWM_CENTER_ACROSS:
      // The value packs two numbers, the alignment in the low word and the selection's right edge
      // in the high word. For a selection ending in column 5 it is 0x00050006.
      if (table->editing == 0 &&
          ApplyAttributeToRange(table->gridWindow, &table->selection, table->selectionKind,
                                MAKELONG(ALIGN_CENTER_ACROSS, static_cast<WORD>(table->selection.right)),
                                FC_ALIGNMENT, 0, 255) != 0) {
        table->dataChanged = 1;
        ShowAlignmentButton(ALIGN_CENTER_ACROSS);
      }
      ShowStatusText(IDS_READY);
      return true;
    case TWM_SET_FONT_FACE:
      SetFontFace(window, table, lParam);
      return true;
    case TWM_SET_FONT_SIZE:
      SetFontSize(table, lParam);
      return true;
    case TWM_SET_STYLE:
      SetStyle(table, lParam);
      return true;
    case TWM_PALETTE_COLOR:
      // Other notification codes of the palette change nothing, yet the message still counts as
      // handled.
      if (HIWORD(lParam) == PALETTE_NOTIFY_COLOR) ApplyPaletteColour();
      return true;
    default:
      (void)wParam;
      return false;
  }
}

// ---- page breaks -------------------------------------------------------------------------------

void TogglePageBreakAtCursor() {
  TableRecord* table = T();
  if (table == nullptr) return;
  // Both directions are tested before either is changed. With a break at the cursor's row but none
  // at its column, the first call clears both and the second sets both, so the pair moves together
  // from then on. The third argument is 0 for a row and 1 for a column.
  const bool present = AccessPageBreak(table->cursorRow, BREAK_TEST, 0, 0) != 0 ||
                       AccessPageBreak(table->cursorColumn, BREAK_TEST, 1, 0) != 0;
  const BYTE op = present ? BREAK_CLEAR : BREAK_SET;
  AccessPageBreak(table->cursorRow, op, 0, 0);
  AccessPageBreak(table->cursorColumn, op, 1, 0);
  table->dataChanged = 1;
  if (table->gridWindow == 0) return;
  // A manual break shifts the automatic ones after it, so the shown breaks are computed afresh and
  // the whole sheet is repainted. The setting is read again after the computation, and the repaint
  // follows only if breaks are still shown.
  if (engineSettings.showPageBreaks != 0) {
    ComputePageBreaks(0);
    if (engineSettings.showPageBreaks != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
    return;
  }
  // Two bands of 4 pixels: across the cell area at the cursor row's top edge, down it at the
  // cursor column's left edge.
  const CellRange cell{table->cursorColumn, table->cursorRow, table->cursorColumn, table->cursorRow};
  RECT edges{};
  // A cursor cell scrolled out of view has no edges on the screen, so there is nothing to repaint.
  if (!GetVisibleRangeRect(&cell, &edges, false)) return;
  const HDC dc = GetDC(table->gridWindow);
  // The cell's edges are logical coordinates while InvalidateRect wants client pixels. The sheet's
  // mapping has to be selected into the context before LPtoDP can convert them.
  SetSheetMapping(dc);
  POINT corner{edges.left, edges.top};
  POINT area{static_cast<std::int16_t>(table->cellAreaRight), static_cast<std::int16_t>(table->cellAreaBottom)};
  LPtoDP(dc, &corner, 1);
  LPtoDP(dc, &area, 1);
  ReleaseDC(table->gridWindow, dc);
  // With the corner at y = 100 the band covers 98 to 102, from the window's left edge to the end
  // of the cell area; the vertical band is built the same way around x.
  const RECT across{0, static_cast<std::int16_t>(corner.y - 2), area.x, static_cast<std::int16_t>(corner.y + 2)};
  const RECT down{static_cast<std::int16_t>(corner.x - 2), 0, static_cast<std::int16_t>(corner.x + 2), area.y};
  InvalidateRect(table->gridWindow, &across, TRUE);
  InvalidateRect(table->gridWindow, &down, TRUE);
}

// ---- the menu ---------------------------------------------------------------------------------

TableMenuHooks tableMenuHooks;

// Without the hook the table counts as not embedded, so the items reserved for tables in files
// stay available.
bool TableIsEmbedded() {
  return tableMenuHooks.embeddingMode != nullptr && tableMenuHooks.embeddingMode() == EMBEDDING_EMBEDDED;
}

// Walks the root keys by index until a name equals the wanted one, case included, or RegEnumKey
// reports something other than success, as it does past the last key. If the string could not be
// loaded, the walk does not start.
bool IsDataProviderRegistered() {
  HKEY root = 0;
  if (RegOpenKey(HKEY_CLASSES_ROOT, nullptr, &root) != ERROR_SUCCESS) return false;
  char wanted[128] = "";
  LoadSuiteString(IDS_DATA_PROVIDER_KEY, wanted, sizeof wanted);
  bool found = false;
  char name[256] = "";
  for (DWORD index = 0; !found && wanted[0] != '\0' && RegEnumKey(root, index, name, sizeof name) == ERROR_SUCCESS;
       ++index) {
    found = std::strcmp(name, wanted) == 0;
  }
  RegCloseKey(root);
  return found;
}

namespace {

bool Asked(int (*hook)()) { return hook != nullptr && hook() != 0; }

// Host commands on the table's menu that are grayed while an entry is edited.
constexpr WORD HOST_FILE_ITEMS[] = {8010, 8011, 8001, 8018, 8019};
constexpr WORD HOST_EDIT_ITEMS[] = {8180, 8181, 8182, 8183, 8184, 8014};
constexpr WORD UNHANDLED_TOOLS_ITEMS[] = {IDM_FIND, 1049};  // enabled; 1049 no command of the module handles

// With MF_BYCOMMAND Windows looks for the id in the popups below the menu as well, so the
// top-level handle is enough.
void SetItem(HMENU menu, UINT id, bool enabled) {
  EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}
void CheckItem(HMENU menu, UINT id, bool checked) {
  CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// EM_GETSEL answers with the start in the low word and the end in the high word. 2 and 5 mean
// three selected characters; 4 and 4 mean a bare caret.
bool HasSelection(HWND window, UINT getSelection) {
  if (window == 0) return false;
  const LRESULT both = SendMessage(window, getSelection, 0, 0);
  return LOWORD(both) != HIWORD(both);
}

bool ClipboardHas(const char* name) {
  const UINT format = RegisterClipboardFormat(name);
  return format != 0 && IsClipboardFormatAvailable(format);
}

bool ClipboardHasNative() { return lifecycle.cfBraxel != 0 && IsClipboardFormatAvailable(lifecycle.cfBraxel); }

// What a paste could take: the native format, or text.
bool CanPaste() { return ClipboardHasNative() || IsClipboardFormatAvailable(CF_TEXT); }

// The same two tests as in TogglePageBreakAtCursor, so the item's text agrees with what the
// command will do.
bool ManualBreakAtCursor(const TableRecord* table) {
  return AccessPageBreak(table->cursorRow, BREAK_TEST, 0, 0) != 0 ||
         AccessPageBreak(table->cursorColumn, BREAK_TEST, 1, 0) != 0;
}

void UpdateFileItems(HMENU menu, bool editing) {
  for (UINT id : {IDM_OPEN, IDM_SAVE_AS, IDM_PRINTER_SETUP}) SetItem(menu, id, !editing);
  for (UINT id : HOST_FILE_ITEMS) SetItem(menu, id, !editing);
  const bool printer = lifecycle.printerPresent != 0;
  for (UINT id : {IDM_PRINT_PREVIEW, IDM_PRINT, IDM_PAGE_SETUP, IDM_PAGE_BREAKS}) SetItem(menu, id, printer && !editing);
  CheckItem(menu, IDM_PAGE_BREAKS, printer && engineSettings.showPageBreaks != 0);
}

void UpdateEditItems(HMENU menu, const TableRecord* table, bool editing) {
  // Both branches set the same items, so whatever editing grays is decided anew at the next
  // opening. While editing, undo, cut, copy, paste and clear refer to the entry line, matching
  // EntryLineCommand.
  if (editing) {
    SetItem(menu, IDM_UNDO, SendMessage(table->entryLine, EM_CANUNDO, 0, 0) != 0);
    const bool selected = HasSelection(table->entryLine, EM_GETSEL);
    for (UINT id : {IDM_CUT, IDM_COPY, IDM_CLEAR}) SetItem(menu, id, selected);
    SetItem(menu, IDM_PASTE, CanPaste());
    for (UINT id : {IDM_PASTE_LINK, IDM_PASTE_SPECIAL, IDM_LINKS, IDM_INSERT, IDM_DELETE, IDM_FILL_DOWN,
                    IDM_FILL_RIGHT, IDM_SERIES_FILL, IDM_INSERT_OBJECT}) {
      SetItem(menu, id, false);
    }
    for (UINT id : HOST_EDIT_ITEMS) SetItem(menu, id, false);
    SetItem(menu, IDM_FORMULA_BUILDER, true);
    return;
  }
  SetUndoMenuText(menu, IDM_UNDO);  // the step's text, grayed without one (sheetui/undo.h)
  const bool copyable = !NothingToCopy(table);
  for (UINT id : {IDM_CUT, IDM_COPY, IDM_CLEAR}) SetItem(menu, id, copyable);
  SetItem(menu, IDM_PASTE, CanPaste());
  SetItem(menu, IDM_LINKS, Asked(tableMenuHooks.hasLinkedObjects));
  SetItem(menu, IDM_PASTE_SPECIAL, ClipboardHasNative() || Asked(tableMenuHooks.canPasteFromOle));
  const int kind = table->selectionKind;
  // A link needs a cell selection, one of the two link formats, and text beside it on the
  // clipboard.
  SetItem(menu, IDM_PASTE_LINK, kind == SEL_CELLS && (ClipboardHas("ObjectLink") || ClipboardHas("Link")) &&
                                    IsClipboardFormatAvailable(CF_TEXT));
  SetItem(menu, IDM_INSERT, kind != SEL_CELLS);
  SetItem(menu, IDM_DELETE, kind != SEL_CELLS);
  const CellRange& s = table->selection;
  bool right = false, down = false, series = false;
  // Whole rows can be filled to the right and whole columns down. A cell range needs more than one
  // column or row in that direction: B2:D2 allows right and series, a single cell allows none of
  // the three.
  switch (kind) {
    case SEL_ROWS: right = series = true; break;
    case SEL_COLUMNS: down = series = true; break;
    case SEL_CELLS:
      right = s.left != s.right;
      down = s.top != s.bottom;
      series = right || down;
      break;
    default: break;
  }
  SetItem(menu, IDM_FILL_RIGHT, right);
  SetItem(menu, IDM_FILL_DOWN, down);
  SetItem(menu, IDM_SERIES_FILL, series);
  for (UINT id : HOST_EDIT_ITEMS) SetItem(menu, id, true);
  SetItem(menu, IDM_INSERT_OBJECT, true);
  SetItem(menu, IDM_FORMULA_BUILDER, true);
}

void UpdatePageBreakItem(HMENU menu, const TableRecord* table, bool editing) {
  char text[100] = "";
  LoadSuiteString(ManualBreakAtCursor(table) ? IDS_REMOVE_PAGE_BREAK : IDS_SET_PAGE_BREAK, text, sizeof text);
  // Cell A1 has no row above and no column before it, so there is nothing for a break to divide.
  const bool atHome = table->cursorRow == 1 && table->cursorColumn == 1;
  ModifyMenu(menu, IDM_PAGE_BREAK, MF_BYCOMMAND | MF_STRING | (editing || atHome ? MF_GRAYED : MF_ENABLED),
             IDM_PAGE_BREAK, text);
}

void SetPopupItem(HMENU menu, int popup, int item, bool enabled) {
  const HMENU sub = GetSubMenu(menu, popup);
  if (sub != 0) EnableMenuItem(sub, static_cast<UINT>(item), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
}

void UpdateFormatItems(HMENU menu, HWND window, const TableRecord* table, bool editing) {
  const bool embedded = TableIsEmbedded();
  for (UINT id : {IDM_GRID_LINES, IDM_EDIT_IN_CELL, IDM_AUTO_RECALC}) SetItem(menu, id, !editing);
  SetItem(menu, IDM_SHOW_TAGS, !editing && !embedded);
  CheckItem(menu, IDM_GRID_LINES, !editing && table->gridLines != 0);
  CheckItem(menu, IDM_EDIT_IN_CELL, !editing && table->editInCell != 0);
  CheckItem(menu, IDM_SHOW_TAGS, !editing && table->showTagHighlights != 0);
  CheckItem(menu, IDM_AUTO_RECALC, !editing && table->autoRecalc != 0);
  SetItem(menu, IDM_ROW_HEIGHT, !editing && table->selectionKind != SEL_COLUMNS);
  SetItem(menu, IDM_COLUMN_WIDTH, !editing && table->selectionKind != SEL_ROWS);
  for (UINT id : {IDM_NUMBER_FORMAT, IDM_BORDERS, IDM_ALIGNMENT, IDM_BEST_FIT, IDM_RECALC_NOW, IDM_UPDATE_CHART}) {
    SetItem(menu, id, !editing);
  }
  SetItem(menu, 8028, !editing);
  SetItem(menu, 8031, !editing && !embedded);
  for (WORD id : {IDM_PAGE_BREAK, IDM_DATA_ORIENTATION, IDM_SHADING, IDM_STYLE, WORD{2133}, WORD{8224},
                  IDM_HOME_CELL, IDM_CENTER_ACROSS, IDM_EDIT_SEPARATORS}) {
    SetItem(menu, id, !editing);
  }
  // By position: the table window's system menu comes first while it is maximized.
  const int first = IsZoomed(window) ? 1 : 0;
  SetPopupItem(menu, first + 4, 14, !editing);
  SetPopupItem(menu, first + 2, 0, !editing && !embedded);
  for (int item : {2, 3, 10}) SetPopupItem(menu, first + 2, item, !editing);
  bool font = !editing;
  if (editing) {
    // Fonts can change part of an entry, but only where characters are selected, in either of the
    // two editing windows.
    font = HasSelection(table->entryLine, EM_GETSEL) || HasSelection(table->cellEditor, EM_GETSEL);
  }
  SetItem(menu, IDM_FONT, font);
  UpdatePageBreakItem(menu, table, editing);
}

void UpdateToolsItems(HMENU menu, const TableRecord* table, bool editing) {
  for (UINT id : UNHANDLED_TOOLS_ITEMS) SetItem(menu, id, !editing);
  for (UINT id : {IDM_GOTO, IDM_REPLACE, IDM_INSERT_ITEM}) SetItem(menu, id, !editing);
  const CellRange& s = table->selection;
  const bool single = table->selectionKind == SEL_CELLS && s.left == s.right && s.top == s.bottom;
  SetItem(menu, IDM_SORT, !editing && !single);
  // Find Next and its twin need a text to search for.
  const bool searched = !editing && findState.searchSettings.findText[0] != '\0';
  SetItem(menu, IDM_FIND_NEXT, searched);
  SetItem(menu, HOST_FIND_ITEM, searched);
  // The && keeps the walk through the registry keys from running while an entry is edited.
  const bool provider = !editing && IsDataProviderRegistered();
  SetItem(menu, IDM_INSERT_QUERY, provider);
  SetItem(menu, IDM_INSERT_QUERY_FILE, provider);
}

}  // namespace

bool NothingToCopy(const TableRecord* table) {
  if (lifecycle.cfBraxel == 0) return true;
  const CellRange& s = table->selection;
  // Only a single empty cell is refused. A larger range passes even when all its cells are empty,
  // and so does a selection of rows or columns.
  return table->selectionKind == SEL_CELLS && s.left == s.right && s.top == s.bottom &&
         GetValueKind(s.left, s.top) == VALUE_EMPTY;
}

void InitTableMenu(HMENU menu, HWND window) {
  const TableRecord* table = T();
  if (table == nullptr || menu == 0) return;
  const bool editing = table->editing != 0;
  UpdateFileItems(menu, editing);
  UpdateEditItems(menu, table, editing);
  UpdateFormatItems(menu, window, table, editing);
  UpdateToolsItems(menu, table, editing);
}
