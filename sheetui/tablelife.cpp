// The table window's creation, activation and destruction.
#include "sheetui/tablelife.h"

#include <algorithm>
#include <cstring>

#include "core/cells.h"
#include "core/command.h"
#include "core/fonts.h"
#include "core/lifecycle.h"
#include "core/services.h"
#include "core/table.h"
#include "platform/windows.h"
#include "core/mapping.h"
#include "core/pagesetup.h"
#include "core/tablewnd.h"
#include "render/pagination.h"
#include "render/printing.h"
#include "render/printdlg.h"
#include "render/borderdlg.h"
#include "render/brushes.h"
#include "platform/suite/suite.h"
#include "core/settings.h"
#include "core/tablemessages.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "exchange/ddelinks.h"
#include "core/lifecycle.h"
#include "numfmt/formatdialog.h"
#include "render/geometry.h"
#include "render/headings.h"
#include "render/painter.h"
#include "sheetui/clipcmds.h"
#include "sheetui/cmddlg.h"
#include "sheetui/entry.h"
#include "sheetui/find.h"
#include "sheetui/formatdlg.h"
#include "sheetui/keys.h"
#include "sheetui/mouse.h"
#include "sheetui/pointmode.h"
#include "sheetui/tagbar.h"
#include "sheetui/toolbars.h"
#include "core/styles.h"
#include "sheetui/rangecmds.h"
#include "sheetui/rangeformat.h"
#include "sheetui/series.h"
#include "sheetui/sheetwnd.h"
#include "sheetui/sort.h"
#include "sheetui/tablecommands.h"

// Creates, lays out, activates and destroys a table window, and routes its messages in between.
// WM_NCCREATE allocates the record and hangs it on the window, WM_CREATE fills it and makes the
// children, and WM_DESTROY releases everything through DestroyTable, also after a creation that
// stopped halfway. Most other messages first pass SelectTable, because the commands they reach
// work on tables.currentTable and not on a window argument. Work that can fail runs inside
// RunCommand, whose nonzero result is turned into the message's failure answer. Handlers that
// serve a window in the background put the previously current table back.
TableFileHooks tableFileHooks;

namespace {

// Null until WM_NCCREATE has stored the record and again once DestroyTable has cleared it, so
// callers that can run outside that span have to test it.
TableRecord* RecordOf(HWND hwnd) { return static_cast<TableRecord*>(GetWindowPtr(hwnd, TWL_RECORD)); }

// Fills the new record of currentTable and makes its store; the children follow. 0 on failure
// (WM_DESTROY then frees whatever was made).
int InitialiseTable(HWND hwnd, TableRecord* table) {
  const WORD number = AcquireTableNumber();
  if (number == 0) {
    // Every one of the 12 numbers is taken: the window is refused, with a word why.
    ShowMessage(lifecycle.hostFrameWindow, IDS_TOO_MANY_TABLES);
    return 0;
  }
  // The number goes into the window word before anything else can fail, because DestroyTable reads
  // it from there to release it.
  SetWindowWord(hwnd, TWW_TABLE_NUMBER, number);
  table->tableWindow = hwnd;
  LoadDefaultPageTexts();
  // The table gets a page setup of its own; IDM_GRID_LINES, for one, later changes the printing
  // flag in this copy.
  table->pageSetup = pageSetups.defaultPageSetup;
  table->defaultColumnWidth = DEFAULT_COLUMN_WIDTH;
  table->defaultRowHeight = DEFAULT_ROW_HEIGHT;
  // The nominal sizes stay as they are, and beside them go sizes rounded to whole pixels for
  // display.
  table->defaultColumnDisplayWidth = static_cast<WORD>(RoundWidthToPixels(static_cast<std::int16_t>(DEFAULT_COLUMN_WIDTH)));
  table->defaultRowDisplayHeight = static_cast<WORD>(RoundHeightToPixels(static_cast<std::int16_t>(DEFAULT_ROW_HEIGHT)));
  table->measureOnPrinter = 1;
  table->typingAllowed = 1;
  table->showTagHighlights = 1;
  table->headingAttributes = TextAttributes{};
  table->headingAttributes.pointSize = 10;
  if (ResetTable(hwnd) == 0) return 0;  // the cell store, fresh fonts, A1 selected, "SHEET<n>"
  // The children start with no size at the origin; LayoutTableWindow gives them their places when
  // WM_SIZE arrives.
  table->controlStrip = CreateWindow(CONTROL_STRIP_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, 0,
                                     lifecycle.hostInstance, nullptr);
  table->gridWindow = CreateWindow(SHEET_WINDOW_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, 0,
                                   lifecycle.hostInstance, nullptr);
  // The strip and the sheet window are indispensable, so a missing one fails the creation. The
  // scroll bars and the tag bar are not: the horizontal bar is tried only after the vertical one,
  // the tag bar only after both, and the table opens even if they could not be made.
  if (table->controlStrip == 0 || table->gridWindow == 0) return 0;
  table->vScrollBar = CreateWindow("scrollbar", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, hwnd,
                                   static_cast<HMENU>(IDC_VSCROLL), lifecycle.hostInstance, nullptr);
  if (table->vScrollBar != 0) {
    table->hScrollBar = CreateWindow("scrollbar", nullptr, WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0, hwnd,
                                     static_cast<HMENU>(IDC_HSCROLL), lifecycle.hostInstance, nullptr);
  }
  if (table->vScrollBar != 0 && table->hScrollBar != 0) {
    table->tagBar = CreateTagBar(hwnd);
    if (table->tagBar != 0) ShowWindow(table->tagBar, SW_SHOW);
  }
  MeasureHeadingStrips(0);
  EnableEditButtons(1);
  if (table->entryLine != 0) EnableWindow(table->entryLine, TRUE);
  // The focus is taken only when the user can see the table; a hidden window or a minimised host
  // leaves it where it is.
  if (IsWindowVisible(hwnd) && IsWindowVisible(lifecycle.hostFrameWindow) && !IsIconic(lifecycle.hostFrameWindow)) {
    SetFocus(table->gridWindow);
  }
  ShowTableToggles(table);
  SyncFormatStrip();
  return 1;
}

// The tag bar's height in pixels; 0 without a tag bar.
int TagBarHeight(const TableRecord* table) {
  if (table->tagBar == 0) return 0;
  return static_cast<int>(SendMessage(table->tagBar, TWM_TAGBAR_HEIGHT, 0, 0));
}

// WM_GETMINMAXINFO with a tag bar: the tag bar's least width beside the picture, and room for the
// bar, the strip, a menu, a caption, the frame and a few rows.
void SetMinimumTrackingSize(const TableRecord* table, MINMAXINFO* info) {
  if (table->tagBar == 0 || info == nullptr) return;
  // The 60 pixels and the two frame widths are the picture's width from LayoutTableWindow, so the
  // two must change together. If the tag bar asks for 200, with a frame of 4 and a border of 1,
  // the least width is 200 + 60 + 8 + 2 = 270.
  info->ptMinTrackSize.x = static_cast<std::int16_t>(SendMessage(table->tagBar, TWM_TAGBAR_MIN_WIDTH, 0, 0) + 60 +
                                                     2 * GetSystemMetrics(SM_CXFRAME) + 2 * GetSystemMetrics(SM_CXBORDER));
  info->ptMinTrackSize.y = static_cast<std::int16_t>(TagBarHeight(table) + GetSystemMetrics(SM_CYMENU) +
                                                     GetSystemMetrics(SM_CYHSCROLL) + GetSystemMetrics(SM_CYCAPTION) +
                                                     2 * GetSystemMetrics(SM_CYFRAME) + table->stripHeight + 32);
}

// The table window's children in its client area of width x height pixels: the strip beside the
// host's picture at the top left, the sheet window below, the scroll bars along it.
void LayoutTableWindow(HWND hwnd, int width, int height) {
  TableRecord* table = RecordOf(hwnd);
  // WM_SIZE can arrive while the window is still being created, before there is a sheet window to
  // place.
  if (table == nullptr || table->gridWindow == 0) return;
  // PaintMarginBand computes the same width and height again; changing one place without the other
  // would put the filled band beside the picture's edge.
  const int pictureWidth = 60 + 2 * GetSystemMetrics(SM_CXFRAME);
  int pictureHeight = 60 + 2 * GetSystemMetrics(SM_CYFRAME);
  const int strip = table->stripHeight;
  const int tags = TagBarHeight(table);
  // Beside a picture 68 high, bars of 24 + 26 = 50 get the inset of 4 and start at (68 - 50) / 2 =
  // 9. Bars totalling 64 still fit but without inset, because 62 is less than 64, and start at 2.
  // From 67 on they no longer count as fitting and the other branch is taken.
  if (pictureHeight - 1 > tags + strip) {
    const int inset = pictureHeight - 6 >= tags + strip ? 4 : 0;
    const int y = (pictureHeight - (tags + strip)) / 2;
    const int across = width - pictureWidth - 2 * inset;
    if (table->tagBar != 0) MoveWindow(table->tagBar, pictureWidth + inset, y, across, tags, TRUE);
    if (table->controlStrip != 0) MoveWindow(table->controlStrip, pictureWidth + inset, y + tags, across, strip, TRUE);
  } else {
    if (table->tagBar != 0) MoveWindow(table->tagBar, pictureWidth, 0, width - pictureWidth, tags, TRUE);
    if (table->controlStrip != 0) MoveWindow(table->controlStrip, pictureWidth, tags, width - pictureWidth, strip, TRUE);
    // The bars are now as high as the picture or nearly so, and their height becomes the top edge
    // of everything below. The picture's area, the sheet window and the scroll bars all use the
    // changed value.
    pictureHeight = tags + strip;
  }
  if (table->tagManager != nullptr) {
    TMSETBITMAPPOS(static_cast<TagManager*>(table->tagManager), 0, 0, static_cast<std::int16_t>(pictureWidth),
                   static_cast<std::int16_t>(pictureHeight));
  }
  const int sheetWidth = width - GetSystemMetrics(SM_CXVSCROLL);
  // The sheet gives up the horizontal scroll bar, one further pixel and the part above it. For a
  // height of 400, a bar of 16 and a top part of 68 that leaves 400 - 85 = 315.
  const int sheetHeight = height - (GetSystemMetrics(SM_CYHSCROLL) + 1 + pictureHeight);
  MoveWindow(table->gridWindow, 0, pictureHeight, sheetWidth, sheetHeight, TRUE);
  PlaceScrollBars(table->vScrollBar, table->hScrollBar, 0, pictureHeight, width, height);
  const HDC dc = GetDC(table->gridWindow);
  SetSheetMapping(dc);
  // A very small window makes these sizes negative, and the clamp turns them into 0 before they
  // are narrowed to 16 bits. The mapping set above is what lets DPtoLP turn pixels into the
  // sheet's logical units.
  POINT size{static_cast<std::int16_t>(std::clamp(sheetWidth, 0, 32767)), static_cast<std::int16_t>(std::clamp(sheetHeight, 0, 32767))};
  DPtoLP(dc, &size, 1);
  ReleaseDC(table->gridWindow, dc);
  table->cellAreaRight = static_cast<WORD>(std::clamp<std::int32_t>(size.x, 0, 32767));
  table->cellAreaBottom = static_cast<WORD>(std::clamp<std::int32_t>(size.y, 0, 32767));
  // Comes last, when the sheet window has its size and the cell area is known in logical units.
  UpdateScrollBars(table->vScrollBar, table->hScrollBar, &table->visibleRange, &table->hScrollMax, &table->vScrollMax);
}

// Link data arrived (posted by the DDE client, perhaps many times in a burst): the table is
// changed, the burst waiting in the queue is taken with this one, and one recalculation follows
// when the table recalculates automatically. The previously current table is current again after.
LRESULT LinkDataArrived(HWND hwnd) {
  const HWND previous = tables.currentTableWindow;
  SelectTable(hwnd);
  TableRecord* table = RecordOf(hwnd);
  if (table != nullptr && tables.currentTable == table) {
    table->dataChanged = 1;
    MSG msg{};
    bool quit = false;
    WPARAM exitCode = 0;
    // Each waiting message of this kind is removed without further work, so five in the queue lead
    // to one recalculation. PeekMessage hands out WM_QUIT whatever the filter says, and PM_REMOVE
    // takes it off the queue, which is why the loop has to watch for it.
    while (PeekMessage(&msg, hwnd, TWM_LINK_DATA_ARRIVED, TWM_LINK_DATA_ARRIVED, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        exitCode = msg.wParam;
      }
    }
    // The quit is posted again only after the loop. Posted inside, it would be picked up by the
    // next PeekMessage and the loop would not end.
    if (quit) PostQuitMessage(static_cast<int>(exitCode));
    if (table->autoRecalc != 0) {
      // RunCommand holds a failing recalculation here, so the line that makes the previous table
      // current again is still reached.
      RunCommand([&] {
        RecalcAndRedraw(table->gridWindow, table->cursorColumn, table->cursorRow, &table->visibleRange,
                        &table->selection);
      });
    }
  }
  // The earlier table's window may have gone during the recalculation, so its handle is tested
  // before it is selected.
  if (previous != 0 && previous != hwnd && IsWindow(previous)) SelectTable(previous);
  return 0;
}

// WM_RENDERALLFORMATS: the module renders nothing at its end; a clipboard it last filled is
// emptied, so no other program asks this window for data it can no longer give.
void RenderAllFormats(HWND hwnd) {
  if (tables.clipboardTagManager == nullptr) return;
  if (!OpenClipboard(hwnd)) return;
  // EmptyClipboard sends WM_DESTROYCLIPBOARD to the clipboard's owner, and this window procedure
  // answers that by clearing clipboardTagManager. The clipboard must be open for it, hence the
  // test before.
  EmptyClipboard();
  CloseClipboard();
}


// WM_PAINT: when the strip sits with margins beside the host's picture, the band from the
// picture's right edge to the window's, as high as the picture, is filled with the face colour.
void PaintMarginBand(HWND hwnd, const TableRecord* table) {
  const int pictureWidth = 60 + 2 * GetSystemMetrics(SM_CXFRAME);
  const int pictureHeight = 60 + 2 * GetSystemMetrics(SM_CYFRAME);
  // This is the condition under which LayoutTableWindow uses its inset of 4. Returning before
  // BeginPaint leaves the update region intact for DefMDIChildProc, which the WM_PAINT case calls
  // next.
  if (pictureHeight - 6 < TagBarHeight(table) + table->stripHeight || lifecycle.faceBrush == 0) return;
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(hwnd, &paint);
  RECT client{};
  GetClientRect(hwnd, &client);
  const RECT band{static_cast<std::int16_t>(pictureWidth), 0, client.right, static_cast<std::int16_t>(pictureHeight)};
  FillRect(dc, &band, lifecycle.faceBrush);
  EndPaint(hwnd, &paint);
}

// The order is from the outside in: objects and links first, while the record and cells they may
// refer to still exist, then the tag manager and fonts, then the number and the cell store, and
// the record itself at the end. It also has to cope with a table whose creation stopped early, so
// handles and pointers are tested before use.
void DestroyTable(HWND hwnd) {
  TableRecord* table = RecordOf(hwnd);
  if (table == nullptr) {
    tables.currentTableWindow = 0;
    return;
  }
  // The services below and DestroyCellStore take no table argument, so this table must be the
  // current one before they are called.
  tables.currentTable = table;
  tables.currentTableWindow = hwnd;
  coreServices.destroyAllObjects();
  coreServices.endTableOle();
  coreServices.terminateAllLinks(hwnd, &table->ddeLinks);
  if (table->cornerButton != 0 && IsWindow(table->cornerButton)) {
    // Windows expects a window's properties to be removed before the window is destroyed.
    RemoveProp(table->cornerButton, HELP_CONTEXT_PROPERTY);
    DestroyWindow(table->cornerButton);
    table->cornerButton = 0;
  }
  if (table->tagManager != nullptr) {
    // The manager is struck from the module's records before it is deleted, so that no stale
    // pointer to it is left there.
    ForgetTagManager(table->tagManager);
    DELETETAGMAN(static_cast<TagManager*>(table->tagManager));
    table->tagManager = nullptr;
  }
  DropTableFonts(table);
  // Must be read before the word is set to 0. It is 0 already when no number was free at creation.
  const WORD number = GetWindowWord(hwnd, TWW_TABLE_NUMBER);
  ReleaseTableNumber(number);
  SetWindowWord(hwnd, TWW_TABLE_NUMBER, 0);
  DestroyCellStore();
  // The window lets go of the record before the memory is freed. Messages that still arrive
  // afterwards find null through RecordOf and go to the default procedure.
  SetWindowPtr(hwnd, TWL_RECORD, nullptr);
  FreeTableRecord(table);
  tables.currentTable = nullptr;
  tables.currentTableWindow = 0;
  // Another table may have become the active one already; its handle must survive this.
  if (tables.activeTableWindow == hwnd) tables.activeTableWindow = 0;
}

}  // namespace

namespace {

constexpr WORD IDS_READY = 134, IDS_EDITING = 137;

// The entry line's clipboard and undo commands while an entry is edited.
void EntryLineCommand(TableRecord* table, WORD id) {
  // The flag is down for exactly as long as the entry line handles the command, since SendMessage
  // returns when it is done, and goes up again afterwards.
  table->editingUiActive = 0;
  switch (id) {
    case IDM_UNDO: SendMessage(table->entryLine, WM_UNDO, 0, 0); break;
    case IDM_CUT: SendMessage(table->entryLine, WM_CUT, 0, 0); break;
    case IDM_COPY: SendMessage(table->entryLine, WM_COPY, 0, 0); break;
    case IDM_PASTE: SendMessage(table->entryLine, WM_PASTE, 0, 0); break;
    // Of the five ids that TableCommand passes on, only IDM_CLEAR gets here. Replacing the
    // selected text with nothing deletes it without touching the clipboard.
    default: SendMessage(table->entryLine, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("")); break;
  }
  ShowStatusText(IDS_EDITING);
  table->editingUiActive = 1;
}

void NumberFormatCommand(TableRecord* table) {
  // The cursor cell supplies the dialog's present format and its sample number, with 0.0 standing
  // in where the cell's result is not a number. The chosen format then goes to the whole
  // selection.
  const BYTE current = GetCellNumberFormat(table->cursorColumn, table->cursorRow);
  const CellValueView view = GetCellValueView(table->cursorColumn, table->cursorRow);
  const double sample = view.result == RESULT_NUMBER ? view.number : 0.0;
  const BYTE chosen = RunNumberFormatDialog(table->tableWindow, &sample, nullptr, current);
  // FMT_NONE means that no format was chosen; nothing is applied and the table does not count as
  // changed.
  if (chosen == FMT_NONE) return;
  if (ApplyAttributeToRange(table->gridWindow, &table->selection, table->selectionKind, chosen, FC_NUMBER_FORMAT, 0,
                            255) != 0) {
    table->dataChanged = 1;
  }
}

void HomeCell(TableRecord* table) {
  // The cursor moves first, since the scroll bars, the reference box and the repaint that follow
  // all show the new position. The box gets column 1 and row 1, which is A1.
  SelectHomeCell();
  UpdateScrollBars(table->vScrollBar, table->hScrollBar, &table->visibleRange, &table->hScrollMax, &table->vScrollMax);
  PaintReferenceBox(table->controlStrip, 1, 1);
  if (table->gridWindow != 0) {
    InvalidateRect(table->gridWindow, nullptr, TRUE);
    SetFocus(table->gridWindow);
  }
}

// Restores a table word when the scope ends, however it ends.
class KeepWord {
 public:
  // The value is taken at construction, so the object has to be made before the word is changed.
  // It holds a reference, so the word must outlive it.
  explicit KeepWord(WORD& word) : word_(word), saved_(word) {}
  ~KeepWord() { word_ = saved_; }
  KeepWord(const KeepWord&) = delete;
  KeepWord& operator=(const KeepWord&) = delete;

 private:
  WORD& word_;
  WORD saved_;
};

// A menu command; -1 for an id without handler (default processing).
LRESULT TableCommand(HWND hwnd, TableRecord* table, WORD id) {
  // The OLE side sees each command first, and a nonzero answer means it has dealt with it. The
  // editing state is read only afterwards.
  if (coreServices.tableOleCommand(hwnd, id) != 0) return 0;  // objects and the OLE dialogs
  const bool editing = table->editing != 0;
  switch (id) {
    case IDM_UNDO:
    case IDM_CUT:
    case IDM_COPY:
    case IDM_PASTE:
    case IDM_CLEAR:
      // The same five ids serve two targets: the text in the entry line while an entry is edited,
      // otherwise the selected cells.
      if (editing) {
        EntryLineCommand(table, id);
      } else {
        EditClipboardCommand(id);
      }
      return 0;
    // The range, clipboard and find commands (sheetui/rangecmds.h, clipcmds.h, find.h).
    case IDM_INSERT: if (!editing) InsertCommand(); return 0;
    case IDM_DELETE: if (!editing) DeleteCommand(); return 0;
    case IDM_ROW_HEIGHT: if (!editing) RowHeightCommand(); return 0;
    case IDM_COLUMN_WIDTH: if (!editing) ColumnWidthCommand(); return 0;
    case IDM_BEST_FIT: if (!editing) BestFitCommand(); return 0;
    case IDM_PASTE_SPECIAL: if (!editing) PasteSpecialCommand(); return 0;
    case IDM_PASTE_LINK: if (!editing) PasteLinkCommand(); return 0;
    case IDM_FILL_DOWN: if (!editing) FillDownCommand(); return 0;
    case IDM_FILL_RIGHT: if (!editing) FillRightCommand(); return 0;
    case IDM_REPLACE: if (!editing) ReplaceCommand(); return 0;
    case IDM_FIND_NEXT: if (!editing) FindNextCommand(); return 0;
    case IDM_GOTO: GoToCommand(); return 0;
    // Find is Replace without a replacement text; the dialog serves both.
    case IDM_FIND: if (!editing) ReplaceCommand(); return 0;
    // Closing from the menu closes the window as its system menu does, after this command.
    case IDM_CLOSE: PostMessage(hwnd, WM_CLOSE, 0, 0); return 0;
    case IDM_NUMBER_FORMAT:
      if (!editing) NumberFormatCommand(table);
      return 0;
    case IDM_GRID_LINES:
      table->gridLines = table->gridLines != 0 ? 0 : 1;
      table->dataChanged = 1;
      // Printing follows the screen: switching the lines on or off also changes whether they are
      // printed.
      table->pageSetup.printGridLines = static_cast<std::int16_t>(table->gridLines);
      ShowTableToggles(table);
      if (table->gridWindow != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
      return 0;
    case IDM_AUTO_RECALC:
      table->autoRecalc = table->autoRecalc != 0 ? 0 : 1;
      table->dataChanged = 1;
      ShowTableToggles(table);
      // Values may have fallen behind while the setting was off, so switching it on recalculates
      // at once. Switching it off needs no work.
      if (table->autoRecalc != 0) {
        RecalcAndRedraw(table->gridWindow, table->cursorColumn, table->cursorRow, &table->visibleRange,
                        &table->selection);
      }
      return 0;
    // With automatic recalculation off the word goes from 0 to 1 for the call and back to 0. The
    // setting is not really changed, so neither dataChanged nor the tool-bar button is touched.
    case IDM_RECALC_NOW: {
      KeepWord keep(table->autoRecalc);  // also when the recalculation Throws
      table->autoRecalc = 1;
      RecalcAndRedraw(table->gridWindow, table->cursorColumn, table->cursorRow, &table->visibleRange,
                      &table->selection);
      return 0;
    }
    case IDM_EDIT_IN_CELL:
      // Unlike the grid lines and automatic recalculation, this toggle and the tag highlights
      // below do not mark the table as changed.
      table->editInCell = table->editInCell != 0 ? 0 : 1;
      return 0;
    case IDM_SHOW_TAGS:
      table->showTagHighlights = table->showTagHighlights != 0 ? 0 : 1;
      if (table->gridWindow != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
      return 0;
    case IDM_HOME_CELL:
      HomeCell(table);
      return 0;
    case IDM_PRINT: PrintCommand(hwnd); return 0;
    case IDM_PAGE_SETUP: PageSetupCommand(hwnd); return 0;
    case IDM_BORDERS: BordersCommand(hwnd); return 0;
    case IDM_SHADING: ShadingCommand(hwnd); return 0;
    case IDM_PRINT_NOW:
      // Print now: the print area from the selection, every page, without the dialog.
      SetPrintAreaFromSelection();
      PrintPages(1, 0, 0, PARITY_ALL);
      return 0;
    case IDM_PAGE_BREAK:
      if (!editing) TogglePageBreakAtCursor();
      return 0;
    case IDM_UPDATE_CHART:
      if (table->tagManager != nullptr) TMONSPREADSHEETCHANGE(static_cast<TagManager*>(table->tagManager), 1);
      return 0;
    case IDM_DATA_ORIENTATION:
      if (table->tagManager != nullptr) TMONDATAORIENTATIONCMD(static_cast<TagManager*>(table->tagManager), hwnd);
      return 0;
    case IDM_SORT: if (!editing) SortTableCommand(table); return 0;
    case IDM_INSERT_ITEM: if (!editing) InsertItemTableCommand(table); return 0;
    case IDM_SERIES_FILL: SeriesFillTableCommand(table); return 0;
    case IDM_FORMULA_BUILDER: OpenFormulaBuilder(table); return 0;
    case IDM_ALIGNMENT: AlignmentTableCommand(table); return 0;
    case IDM_FONT: FontTableCommand(table); return 0;
    case IDM_STYLE: StyleTableCommand(table); return 0;
    default:
      return -1;
  }
}

LRESULT CommandMessage(HWND hwnd, TableRecord* table, WPARAM wParam, LPARAM lParam) {
  // While the print preview is up only the three printing commands get through; anything else is
  // answered with 1 and dropped.
  if (lifecycle.previewActive != 0 && wParam != IDM_PRINT && wParam != IDM_PRINTER_SETUP && wParam != IDM_PAGE_SETUP) {
    return 1;
  }
  BeginTableAccess();
  // The high word of lParam tells the sources apart: 0 is a menu choice and 1 an accelerator,
  // which ends further down without a command. Other values are notifications from a control.
  const WORD code = HIWORD(lParam);
  if (wParam == IDM_PALETTE_COLOR && code == PALETTE_NOTIFY_COLOR) {
    RunCommand([] { ApplyPaletteColour(); });
    return 0;
  }
  if (code == 0 && (wParam == IDM_SAVE || wParam == IDM_SAVE_AS)) {
    // The saves answer at once, with no status text of their own.
    int saved = 0;
    RunCommand([&] { saved = wParam == IDM_SAVE ? SaveTableCommand(hwnd) : SaveTableAsCommand(hwnd); });
    return saved;
  }
  if (code != 0) {
    if (code == 1) return 0;
    // The notification can start or end the editing of an entry through the pointer to
    // table->editing. SyncEditingState therefore has to come after it, to bring buttons and status
    // text into line.
    HandleEntryLineNotify(table->gridWindow, table->entryLine, lParam, &table->visibleRange, table->cursorColumn,
                          table->cursorRow, &table->editing);
    SyncEditingState();
    return 0;
  }
  LRESULT result = 0;
  // A failed command ends here with 0 and leaves the status text as it is. A negative result is
  // not a failure: it means TableCommand knows no such id, and the default procedure gets the
  // message.
  if (RunCommand([&] { result = TableCommand(hwnd, table, static_cast<WORD>(wParam)); }) != 0) return 0;
  if (result < 0) return DefMDIChildProc(hwnd, WM_COMMAND, wParam, lParam);
  ShowStatusText(IDS_READY);
  EndTableAccess();
  return result;
}

// The host's range: word 14 = 1 or 2, the CellRange at bytes 16-23; clamped to the table and
// ordered before it is selected.
void SelectHostRange(HWND hwnd, const BYTE* record) {
  const HWND previous = SelectTable(hwnd);
  TableRecord* table = tables.currentTable;
  WORD flag = 0;
  std::int16_t edges[4] = {};
  if (record != nullptr) {
    // The fields are copied byte by byte because the record comes as a plain byte pointer, with no
    // promise about alignment. A null record leaves flag at 0, and nothing is selected.
    std::memcpy(&flag, record + 14, sizeof flag);
    std::memcpy(edges, record + 16, sizeof edges);
  }
  if (table != nullptr && (flag == 1 || flag == 2)) {
    auto column = [](int v) { return static_cast<std::int16_t>(std::clamp(v, 1, 256)); };
    auto row = [](int v) { return static_cast<std::int16_t>(std::clamp(v, 1, 16384)); };
    // Clamping comes before ordering. Edges 300, 10, 2, 5 become 256, 10, 2, 5, and the selection
    // then runs from column 2, row 5 to column 256, row 10, with the cursor at its top left
    // corner.
    const std::int16_t l = column(edges[0]), t = row(edges[1]), r = column(edges[2]), b = row(edges[3]);
    table->selection = CellRange{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    table->selectionKind = SEL_CELLS;
    table->cursorColumn = table->selection.left;
    table->cursorRow = table->selection.top;
    table->visibleRange.left = table->selection.left;
    table->visibleRange.top = table->selection.top;
    UpdateScrollBars(table->vScrollBar, table->hScrollBar, &table->visibleRange, &table->hScrollMax,
                     &table->vScrollMax);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (table->gridWindow != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
    UpdateWindow(hwnd);
  }
  // The host's call must not change which table is current, so the one found at the start is
  // selected again if its window still exists.
  if (previous != 0 && IsWindow(previous)) SelectTable(previous);
}

// The part of the range inside the visible range, its 0 fields the visible edges; nothing for an
// empty part.
LRESULT InvalidateHostRange(TableRecord* table, CellRange* range) {
  if (range == nullptr || table->gridWindow == 0) return 0;
  const CellRange& v = table->visibleRange;
  // The edges are filled in the caller's own structure. With columns 1 to 10 visible, a range of
  // left 0, top 5, right 0, bottom 5 becomes row 5 from column 1 to 10.
  if (range->left == 0) range->left = v.left;
  if (range->top == 0) range->top = v.top;
  if (range->right == 0) range->right = v.right;
  if (range->bottom == 0) range->bottom = v.bottom;
  CellRange part{};
  if (!IntersectRanges(&part, range, &v)) return 0;
  RECT rect{};
  if (!GetVisibleRangeRect(&part, &rect, false)) return 0;
  // The rectangle is in the sheet's logical units, so the context needs the sheet's mapping before
  // it can be used for invalidating.
  const HDC dc = GetDC(table->gridWindow);
  SetSheetMapping(dc);
  InvalidateLogicalRect(dc, LogicalRect{rect.left, rect.top, rect.right, rect.bottom});
  ReleaseDC(table->gridWindow, dc);
  return 1;
}

void Activate(HWND hwnd, TableRecord* table, bool active, LPARAM lParam) {
  // Both ways: keyboard pointing ends, the replacement question closes, the border hover is gone.
  EndKeyPointing();
  CloseReplaceConfirm(hwnd);
  mouseState.pointerOnBorder = false;
  if (active) {
    if (tableMenuHooks.updateEmbeddingMenu != nullptr && lifecycle.moduleMenu != 0) {
      tableMenuHooks.updateEmbeddingMenu(lifecycle.moduleMenu);
    }
    const bool embedded = TableIsEmbedded();
    if (table->tagBar != 0) EnableWindow(table->tagBar, embedded ? FALSE : TRUE);
    if (GetFormatStripWindow() != 0) FillStyleList();
    // Set before the strip and toggles are brought up to date for this table.
    tables.activeTableWindow = hwnd;
    PaintReferenceBox(table->controlStrip, table->cursorColumn, table->cursorRow);
    SyncFormatStrip();
    ShowTableToggles(table);
    // An entry left open when the table lost activation is taken up again: the focus returns to
    // the entry line and the cell's stored content is not written over the typed text. Without
    // one, the entry line is filled from the cursor cell.
    if (table->editing != 0) {
      if (table->entryLine != 0) SetFocus(table->entryLine);
      EnableEditButtons(0);
    } else {
      ShowCellInEntryLine(table->entryLine, table->cursorColumn, table->cursorRow);
      EnableEditButtons(1);
    }
    // After the edit buttons, which give the strip's buttons their idle states back.
    SetHostCommandButtonDisabled(embedded ? 1 : 0);
    EndTableAccess();
    InstallTableMenu(hwnd, 1);
    return;
  }
  // Cleared only while it still names this window, so that another table which has registered
  // itself in the meantime stays active.
  if (tables.activeTableWindow == hwnd) tables.activeTableWindow = 0;
  // The low word of lParam is the window being activated in this one's place. When there is one,
  // its own activation installs the menu; 0 means no successor, and the host gets its menu back.
  if (LOWORD(lParam) == 0) InstallTableMenu(hwnd, 0);
  if (table->tagManager != nullptr) TMONSPREADSHEETINACTIVATE(static_cast<TagManager*>(table->tagManager));
}

// WM_SETFOCUS: while editing, the editing window that had the focus last (only while it is one of
// this table's), else the entry line; otherwise the sheet window.
void GiveFocus(HWND hwnd, const TableRecord* table) {
  if (table->editing != 0) {
    const HWND last = sheetWindows.editFocusWindow;
    // The remembered window is shared by all tables, so IsChild has to confirm that it belongs to
    // this one before it gets the focus.
    if (last != 0 && IsWindow(last) && IsChild(hwnd, last)) {
      SetFocus(last);
    } else if (table->entryLine != 0) {
      SetFocus(table->entryLine);
    }
  } else if (table->gridWindow != 0) {
    SetFocus(table->gridWindow);
  }
}

}  // namespace

void SyncEditingState() {
  TableRecord* table = tables.currentTable;
  // editingShown remembers the state last shown. Calling this again without a change therefore
  // costs nothing and does not disturb the status text.
  if (table == nullptr || table->editing == table->editingShown) return;
  table->editingShown = table->editing;
  EnableEditButtons(table->editing != 0 ? 0 : 1);
  table->editingUiActive = table->editing != 0 ? 1 : 0;
  ShowStatusText(table->editing != 0 ? IDS_EDITING : IDS_READY);
}

// Works in two stages. The first switch takes messages that must run without the usual selection,
// such as creation, destruction, clipboard and link traffic, or that select the table themselves.
// The rest make this table current and need a valid record before the second switch is reached.
// Whatever neither switch handles goes to FormattingMessage if it lies in the private range, and
// finally to the default MDI child procedure.
LRESULT TABLEWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      TableRecord* table = nullptr;
      // A failure while allocating is caught by RunCommand, and answering 0 to WM_NCCREATE makes
      // Windows give up the creation.
      if (RunCommand([&] { table = AllocTableRecord(); }) != 0 || table == nullptr) return 0;
      SetWindowPtr(hwnd, TWL_RECORD, table);
      tables.currentTable = table;
      tables.currentTableWindow = hwnd;
      table->tagManager = NEWTAGMAN(hwnd);
      return DefMDIChildProc(hwnd, message, wParam, lParam) != 0 ? 1 : 0;
    }
    case WM_CREATE: {
      TableRecord* table = RecordOf(hwnd);
      if (table == nullptr) return -1;
      SelectTable(hwnd);
      int made = 0;
      // Answering -1 makes Windows destroy the window, and the WM_DESTROY that follows releases
      // whatever InitialiseTable had already made.
      if (RunCommand([&] { made = InitialiseTable(hwnd, table); }) != 0 || made == 0) return -1;
      return 0;
    }
    case WM_DESTROY:
      CloseReplaceConfirm(hwnd);
      DestroyTable(hwnd);
      return 0;
    case WM_DESTROYCLIPBOARD:
      tables.clipboardTagManager = nullptr;
      return 0;
    case WM_RENDERFORMAT:
      return 0;
    case WM_RENDERALLFORMATS:
      RenderAllFormats(hwnd);
      return 0;
    case WM_TIMER:
    case WM_DDE_TERMINATE:
    case WM_DDE_ACK:
    case WM_DDE_DATA:
    case TWM_UPDATE_LINKS: {
      LRESULT result = 0;
      RunCommand([&] { result = DDECLIENTHANDLER(hwnd, message, wParam, lParam); });
      return result;
    }
    case TWM_LINK_DATA_ARRIVED:
      return LinkDataArrived(hwnd);
    case TWM_UTILITY_NOTIFY:  // the table is not made current
      NotifySuiteUtility(static_cast<WORD>(wParam), GetGraphicsState());
      return 0;
    case TWM_UPDATE_MENU:  // the host's menu (0: the module's) gets the File items for this table
      SelectTable(hwnd);
      if (tableMenuHooks.updateEmbeddingMenu != nullptr) {
        const HMENU menu = wParam != 0 ? static_cast<HMENU>(wParam) : lifecycle.moduleMenu;
        if (menu != 0) tableMenuHooks.updateEmbeddingMenu(menu);
      }
      return 0;
    case TWM_PAGINATE:
      SelectTable(hwnd);
      // The message may have been posted some time ago, so the setting is asked again before the
      // work is done.
      if (engineSettings.showPageBreaks != 0) RunCommand([] { ComputePageBreaks(1); });
      return 0;
    default:
      break;
  }
  SelectTable(hwnd);
  TableRecord* table = RecordOf(hwnd);
  // Without a record, or if SelectTable did not make this table current, the handlers below would
  // work on the wrong table, so the default procedure takes over.
  if (table == nullptr || tables.currentTable != table) return DefMDIChildProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_MDIACTIVATE:
      Activate(hwnd, table, wParam != 0, lParam);
      return 0;
    case WM_MOVE:
      StoreTablePosition(hwnd);
      return DefMDIChildProc(hwnd, message, wParam, lParam);
    case WM_SIZE:
      LayoutTableWindow(hwnd, LOWORD(lParam), HIWORD(lParam));
      return DefMDIChildProc(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
      // The default handling runs first, because GiveFocus then moves the focus on to a child and
      // must have the last word.
      DefMDIChildProc(hwnd, message, wParam, lParam);
      GiveFocus(hwnd, table);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // The table window has no key handling of its own; keys that reach it are passed to the
      // sheet window.
      if (table->gridWindow != 0) SendMessage(table->gridWindow, message, wParam, lParam);
      return 0;
    case WM_VSCROLL:
      ScrollViewRows(static_cast<WORD>(wParam), static_cast<std::int16_t>(LOWORD(lParam)));
      return 0;
    case WM_HSCROLL:
      ScrollViewColumns(static_cast<WORD>(wParam), static_cast<std::int16_t>(LOWORD(lParam)));
      return 0;
    case WM_INITMENU:
      InitTableMenu(static_cast<HMENU>(wParam), hwnd);
      return 0;
    case WM_COMMAND:
      return CommandMessage(hwnd, table, wParam, lParam);
    case WM_GETMINMAXINFO:
      SetMinimumTrackingSize(table, reinterpret_cast<MINMAXINFO*>(lParam));
      return DefMDIChildProc(hwnd, message, wParam, lParam);
    case WM_PAINT:
      PaintMarginBand(hwnd, table);
      return DefMDIChildProc(hwnd, message, wParam, lParam);
    case WM_KILLFOCUS:
    case WM_QUERYENDSESSION:
    case WM_DROPFILES:
      return 0;
    case TWM_SHOW_CELL_REF:
      // The low word is the column and the high word the row.
      PaintReferenceBox(table->controlStrip, static_cast<std::int16_t>(LOWORD(lParam)),
                        static_cast<std::int16_t>(HIWORD(lParam)));
      return 0;
    case TWM_REFRESH:
      PaintReferenceBox(table->controlStrip, table->cursorColumn, table->cursorRow);
      if (table->gridWindow != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
      return 1;
    case TWM_INVALIDATE_RANGE:
      return InvalidateHostRange(table, reinterpret_cast<CellRange*>(lParam));
    case TWM_SELECT_RANGE:
      SelectHostRange(hwnd, reinterpret_cast<const BYTE*>(lParam));
      return 0;
    case TWM_GRAPH_TYPE_CHANGED:
      if (table->tagManager != nullptr) TMONGRAPHTYPECHANGE(static_cast<TagManager*>(table->tagManager));
      return 0;
    case TWM_LOAD_NATIVE:
    case TWM_LOAD_CONVERTED:
    case TWM_LOAD_MEMORY: {
      LRESULT loaded = 0;
      const char* path = reinterpret_cast<const char*>(lParam);
      // The two path loads take their path from lParam, and the converted one its filter index
      // from wParam; the memory load has its block in wParam and does not use the path. A failure
      // inside RunCommand answers 0, whatever loaded held by then.
      const bool failed = RunCommand([&] {
        if (message == TWM_LOAD_NATIVE) {
          loaded = LoadNativeMessage(hwnd, path);
        } else if (message == TWM_LOAD_CONVERTED) {
          loaded = LoadConvertedMessage(hwnd, path, static_cast<int>(wParam));
        } else {
          loaded = LoadMemoryMessage(hwnd, static_cast<HGLOBAL>(wParam));
        }
      }) != 0;
      return failed ? 0 : loaded;
    }
    case TWM_SAVE_MEMORY: {
      auto* handle = reinterpret_cast<WORD*>(lParam);
      if (tableFileHooks.saveTableToMemory == nullptr || handle == nullptr) return 0;
      DWORD size = 0;
      HGLOBAL block = 0;
      // Two results go back: the block through the pointer in lParam and its size as the answer.
      // After a failure here the caller's handle is not written to.
      if (RunCommand([&] { tableFileHooks.saveTableToMemory(hwnd, &size, &block, wParam != 0); }) != 0) return 0;
      *handle = block;
      return block != 0 ? static_cast<LRESULT>(size) : 0;
    }
    default:
      break;
  }
  // Private messages start at WM_USER, so ordinary window messages skip this step. A failure
  // counts as answered, while an unrecognised message still reaches the default procedure.
  if (message >= WM_USER) {
    // The tool bars' and the palette's formatting messages, in their recovery frame.
    bool handled = false;
    if (RunCommand([&] { handled = FormattingMessage(hwnd, message, wParam, lParam); }) != 0) return 0;
    if (handled) return 0;
  }
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

const char* CheckTableWindows() {
  if (tables.activeTableWindow != 0 && IsTableWindow(tables.activeTableWindow) == 0) {
    return "the active table window is not a table window";
  }
  for (WORD number = 1; number <= MAX_TABLES; ++number) {
    // Slot number - 1 may hold 0 for free or its own number: the third slot holds 0 or 3. The
    // first violation ends the check, and null means none was found.
    if (tables.tableSlots[number - 1] != 0 && tables.tableSlots[number - 1] != number) return "a table slot holds another number";
  }
  return nullptr;
}

void InstallTableMenu(HWND tableWindow, int activate) {
  if (lifecycle.activateCallback == nullptr) return;
  // The record lives on this function's stack and is passed by address, so it is valid only until
  // the callback returns.
  HostHookRecord hook{lifecycle.frameHook, 0, lifecycle.moduleInstance};
  if (activate != 0) {
    lifecycle.activateCallback(tableWindow, lifecycle.moduleMenu, lifecycle.moduleAccelerators, lifecycle.windowMenu,
                               &hook);
  } else {
    // With no window, menu or accelerators given, the call takes the table's menu away again; the
    // hook record is passed in both cases.
    lifecycle.activateCallback(0, 0, 0, 0, &hook);
  }
}
