// Start-up and shut-down of the module, table windows from the host, and walks over them.
#include "core/command.h"
#include "exchange/convert/converters.h"
#include "exchange/convert/filedialogs.h"
#include "module/startup.h"

#include <cstring>

#include "core/cells.h"
#include "core/fonts.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "core/pagesetup.h"
#include "core/settings.h"
#include "core/styles.h"
#include "core/subheap.h"
#include "core/table.h"
#include "core/mapping.h"
#include "core/tablewnd.h"
#include "exchange/files/install.h"
#include "exchange/files/tablefile.h"
#include "exchange/install.h"
#include "exchange/ole/commands.h"
#include "exchange/ole/install.h"
#include "exchange/ole/sheetobject.h"
#include "formula/install.h"
#include "module/hostframe.h"
#include "module/links.h"
#include "numfmt/install.h"
#include "numfmt/intl.h"
#include "render/preview.h"
#include "render/brushes.h"
#include "render/install.h"
#include "render/pagination.h"
#include "platform/windows.h"
#include "sheetui/formatdlg.h"
#include "sheetui/install.h"
#include "sheetui/tablecommands.h"
#include "sheetui/tablelife.h"
#include "sheetui/toolbars.h"
#include "platform/suite/strips.h"

// ---- Start-up and shut-down --------------------------------------------------------------------

void InstallModuleServices() {
  InstallNumberFormatServices();
  InstallExchangeServices();
  InstallFormulaServices();
  InstallRenderServices();
  InstallSheetUiServices();
  InstallFileServices();
  tableFileHooks.openConverted = OpenByFilterIndex;
  tableFileHooks.saveTableAs = SaveTableAs;
  styleFileHooks = {ChooseOpenFile, ChooseSaveFile, MergeStyleFile, SaveStyleFile};
  tableMenuHooks.hasLinkedObjects = HasLinkedObjects;
  tableMenuHooks.canPasteFromOle = CanPasteFromOleClipboard;
  tableMenuHooks.embeddingMode = GetTableEmbeddingMode;
  tableMenuHooks.updateEmbeddingMenu = UpdateEmbeddingMenu;
  InstallLinkHooks();
  InstallOleServices();
}

namespace {

constexpr UINT MB_OK_BOX = 0;  // MB_OK

// 0 when the strings, the menu or the keywords could not be loaded.
int LoadModuleResources() {
  // The module must not start without its texts and its formula keywords.
  if (LoadUiStrings() != 0 || StartFormulaEngine() == 0) return 0;
  lifecycle.moduleAccelerators = LoadSuiteAccelerators(MODULE_ACCELERATORS_ID);
  lifecycle.moduleMenu = LoadSuiteMenu(MODULE_MENU_ID);
  if (lifecycle.moduleMenu == 0) return 0;
  lifecycle.windowMenu = GetSubMenu(lifecycle.moduleMenu, WINDOW_SUBMENU);
  lifecycle.cfBraxel = RegisterClipboardFormat("BraxelCF");
  lifecycle.cfObjectLink = RegisterClipboardFormat("ObjectLink");
  lifecycle.cfLink = RegisterClipboardFormat("Link");
  lifecycle.cfBraxelTable = RegisterClipboardFormat("BraxelTable");
  return 1;
}

void CreateColourObjects() {
  engineSettings.faceColour = GetSysColor(COLOR_BTNFACE);
  lifecycle.shadowColour = GetSysColor(COLOR_BTNSHADOW);
  lifecycle.highlightColour = GetSysColor(COLOR_BTNHIGHLIGHT);
  lifecycle.faceBrush = CreateSolidBrush(engineSettings.faceColour);
  lifecycle.gridBrush = CreateSolidBrush(engineSettings.gridColour);
  lifecycle.shadowPen = CreatePen(PS_SOLID, 1, lifecycle.shadowColour);
  lifecycle.highlightPen = CreatePen(PS_SOLID, 1, lifecycle.highlightColour);
  lifecycle.blackPen = CreatePen(PS_SOLID, 1, 0);
  lifecycle.vScrollWidth = static_cast<std::int16_t>(GetSystemMetrics(SM_CXVSCROLL));
  lifecycle.hScrollHeight = static_cast<std::int16_t>(GetSystemMetrics(SM_CYHSCROLL));
}

void DeleteIfSet(HGDIOBJ& object) {
  if (object != 0) DeleteObject(object);
  object = 0;
}

// The size of one display pixel under the sheet mapping.
void ReadPixelSizes() {
  const HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  if (ic == 0) return;
  mapping.logPixelsX = static_cast<std::int16_t>(GetDeviceCaps(ic, LOGPIXELSX));
  mapping.logPixelsY = static_cast<std::int16_t>(GetDeviceCaps(ic, LOGPIXELSY));
  SetSheetMapping(ic);
  POINT point{1, 1};
  DPtoLP(ic, &point, 1);
  mapping.pixelWidth = static_cast<std::int16_t>(point.x);
  mapping.pixelHeight = static_cast<std::int16_t>(point.y);
  DeleteDC(ic);
}

int FailStart(const char* text) {
  if (text != nullptr) {
    MessageBox(0, text, nullptr, MB_OK_BOX);
  } else {
    MessageBeep(0);
  }
  FreeModuleState();
  return 0;
}

}  // namespace

int LIBMAIN(HINSTANCE instance, WORD /*dataSegment*/, WORD /*heapSize*/, const char* /*commandLine*/) {
  lifecycle.moduleInstance = instance;
  tables.activeTableWindow = 0;
  lifecycle.hostMdiClient = 0;
  lifecycle.previewActive = 0;
  lifecycle.previewWindow = 0;
  return 1;
}

int WEP(int /*exitCode*/) { return 1; }

int BRAXELINITIALIZEDLL(const HostParameterBlock* block) {
  if (block == nullptr) return 0;
  if (lifecycle.started != 0) return 0;  // a second start without shut-down would lose the first
  InstallModuleServices();
  lifecycle.frameHook = DLLWNDHANDLE;
  // 1. The block.
  lifecycle.hostFrameWindow = block->frameWindow;
  lifecycle.hostMdiClient = block->mdiClient;
  lifecycle.reserved18 = block->reserved18;
  lifecycle.resourceInstance = GetSuiteDialogInstance();
  lifecycle.hostInstance = block->hostInstance;
  lifecycle.reserved24 = block->reserved24;
  lifecycle.previewHiddenWindow = block->previewHiddenWindow;
  lifecycle.parameters = *block;
  lifecycle.activateCallback = lifecycle.parameters.activateCallback;
  lifecycle.previewBottomMargin = lifecycle.parameters.previewBottomMargin;
  lifecycle.uiFont = lifecycle.parameters.uiFont;
  // 2. The default heap.
  if (CreateDefaultHeap() == 0) return FailStart("Memory Allocation Error");
  // 3, 4. Settings.
  SetHostIniPath(TMGETCHARTINIFILENAME());
  LoadSettings();
  // 5. Strings, keywords, accelerators, menu, clipboard formats.
  if (LoadModuleResources() == 0) return FailStart("Internal Error: Desktop");
  // 6. Window classes.
  if (RegisterSheetUiClasses() == 0 || !RegisterPreviewClass()) {
    FreeModuleState();
    return 0;
  }
  // The default page setup of new tables (its texts are reloaded as each table is made).
  ResetPageSetupState();
  // 7. Dates and international settings.
  LoadDateNames();
  StartNumberFormats();
  // Named styles serve the cell-format pool of every table from here on.
  InstallStyleServices();
  // 9. Information contexts.
  lifecycle.displayIC = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  lifecycle.printerPresent = ReadDefaultPrinter();
  if (lifecycle.printerPresent == 0) engineSettings.showPageBreaks = 0;
  lifecycle.printerIC = CreatePrinterIC();
  // 10. Font caches.
  if (InitFontCaches() == 0) return FailStart(nullptr);
  // 11, 12. The two tool bars, attached to the frame and hidden until the host shows them.
  for (HWND (*create)(HWND, RECT*) : {CreateFormatStrip, CreateCommandStrip}) {
    const HWND strip = create(lifecycle.hostFrameWindow, nullptr);
    if (strip == 0) return FailStart(nullptr);
    AttachStripToFrame(strip, lifecycle.hostFrameWindow);
  }
  ShowToolBars(0);
  // 13 to 16.
  lifecycle.printRendering = 0;
  CreateColourObjects();
  ReadPixelSizes();
  InitFpuControl();
  // Converter libraries: those that cannot be loaded are left out, and start-up goes on.
  LoadConverters(lifecycle.hostIniPath);
  // 17. The graphics libraries of the painter, bound to the host's frame.
  StartGraphicsLibraries(lifecycle.hostFrameWindow);
  // The OLE sides; without OLE the tables have no transfers, drops or sheet objects.
  StartOle();
  lifecycle.started = 1;
  return 1;
}

void ShowToolBars(int show) {
  ShowFormatStrip(show != 0 ? 1 : 0);
  ShowCommandStrip(show != 0 ? 1 : 0);
}

void FreeModuleState() {
  DestroyFormatStrip();
  DestroyCommandStrip();
  StopOle();
  UnloadConverters();
  if (lifecycle.started != 0) {
    StopGraphicsLibraries();
    FreePaintResources();
  }
  DeleteIfSet(lifecycle.faceBrush);
  DeleteIfSet(lifecycle.blackPen);
  DeleteIfSet(lifecycle.gridBrush);
  DeleteIfSet(lifecycle.shadowPen);
  DeleteIfSet(lifecycle.highlightPen);
  FreeFontCaches();  // and both information contexts
  if (lifecycle.printerIC != 0 && lifecycle.printerIC != lifecycle.displayIC) DeleteDC(lifecycle.printerIC);
  if (lifecycle.displayIC != 0) DeleteDC(lifecycle.displayIC);
  lifecycle.printerIC = lifecycle.displayIC = 0;
  // All four classes, "cellEditClass" too: a second start in the same process registers it again.
  UnregisterSheetUiClasses();
  UnregisterPreviewClass();
  if (lifecycle.moduleMenu != 0 && IsMenu(lifecycle.moduleMenu)) DestroyMenu(lifecycle.moduleMenu);
  if (lifecycle.moduleAccelerators != 0) DestroyAcceleratorTable(lifecycle.moduleAccelerators);
  if (engineSettings.columnBorderCursor != 0) DestroyCursor(engineSettings.columnBorderCursor);
  if (engineSettings.rowBorderCursor != 0) DestroyCursor(engineSettings.rowBorderCursor);
  lifecycle.moduleMenu = lifecycle.windowMenu = 0;
  lifecycle.moduleAccelerators = 0;
  const HINSTANCE moduleInstance = lifecycle.moduleInstance;
  ResetLifecycleState();
  lifecycle.moduleInstance = moduleInstance;
  ResetEngineSettings();
  DestroyDefaultHeap();
  StopFormulaEngine();
}

void BRAXELFREEDLL() { FreeModuleState(); }

// ---- Tables -------------------------------------------------------------------------------------

HWND CreateTableWindow(int visible) {
  MDICREATESTRUCT create{};
  create.szClass = TABLE_WINDOW_CLASS;
  create.szTitle = messages.newTableTitle;
  create.hOwner = lifecycle.hostInstance;
  create.x = create.y = create.cx = create.cy = CW_USEDEFAULT;
  create.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                 WS_MAXIMIZEBOX | (visible != 0 ? WS_VISIBLE : 0);
  create.lParam = 0;
  return TMNEWMDIWINDOW(lifecycle.hostMdiClient, &create);
}

HWND BRAXELLOADFILE(WORD /*unused1*/, WORD /*unused2*/, WORD visible) {
  return OpenFileInTable(lifecycle.hostFrameWindow, nullptr, visible, -1);
}

namespace {

// The sheet window of a table window shows the table again (after a reset).
void RepaintSheetOf(HWND window) {
  const auto* table = static_cast<const TableRecord*>(GetWindowPtr(window, TWL_RECORD));
  if (table != nullptr && table->gridWindow != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
}

}  // namespace

HWND OpenFileInTable(HWND /*frame*/, const char* path, int visible, int converterIndex) {
  if (path == nullptr || path[0] == '\0') {
    // A new table without a name gets its OLE record.
    const HWND window = CreateTableWindow(visible);
    if (window != 0 && IsWindow(window)) {
      SelectTable(window);
      CreateTableOleState(window);
    }
    return window;
  }
  char buffer[PATH_BUFFER_SIZE];
  const std::size_t length = strnlen(path, PATH_BUFFER_SIZE);
  const bool hasDot = std::memchr(path, '.', length) != nullptr;
  // A cut name would name another file: a path that does not fit (with ".TBL") is refused.
  if (length + (hasDot ? 0 : 4) >= PATH_BUFFER_SIZE) return 0;
  std::memcpy(buffer, path, length + 1);
  if (!hasDot) std::memcpy(buffer + length, ".TBL", 5);
  AnsiUpper(buffer);
  UINT message = TWM_LOAD_NATIVE;
  WPARAM wParam = 0;
  if (std::strstr(buffer, ".TBL") == nullptr && std::strstr(buffer, ".TB1") == nullptr) {
    // A foreign file goes to the converter of the chosen type (an Open dialog's index, the two
    // native types first), else to the one whose patterns take its extension.
    const HWND window = tables.activeTableWindow;
    if (window == 0 || !IsWindow(window)) return 0;
    int index = converterIndex;
    if (index < 2) {
      char filters[FILTER_BUFFER_SIZE];
      BuildConverterFilters(true, filters, sizeof filters);
      const WORD filter = FindImportFilterForName(buffer);
      index = filter == NO_FILTER_INDEX ? -1 : filter + 2;
    }
    if (index < 2 || ResetTable(window) == 0) return 0;
    if (SendMessage(window, TWM_LOAD_CONVERTED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)) == 0) {
      ResetTable(window);  // nothing of a failed import stays
      RepaintSheetOf(window);
      return 0;
    }
    return window;
  }
  const HWND window = tables.activeTableWindow;
  if (window == 0 || !IsWindow(window)) return 0;
  if (ResetTable(window) == 0) return 0;
  if (SendMessage(window, message, wParam, reinterpret_cast<LPARAM>(buffer)) == 0) return 0;
  return window;
}

namespace {

// Calls `visit` with each table window among the MDI client's children.
template <class Visit>
void ForEachTableWindow(Visit&& visit) {
  if (lifecycle.hostMdiClient == 0 || !IsWindow(lifecycle.hostMdiClient)) return;
  for (HWND w = GetWindow(lifecycle.hostMdiClient, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    if (GetWindow(w, GW_OWNER) == 0 && IsTableWindow(w) != 0) visit(w);
  }
}

}  // namespace

namespace {

// Calls `visit` with each table window's record made currentTable directly, without SelectTable:
// no number-format client is switched, and the current table is restored afterwards.
template <class Visit>
void ForEachTableRecord(Visit&& visit) {
  TableRecord* saved = tables.currentTable;
  ForEachTableWindow([&](HWND w) {
    auto* table = static_cast<TableRecord*>(GetWindowPtr(w, TWL_RECORD));
    if (table == nullptr) return;
    tables.currentTable = table;
    visit(w, table);
  });
  tables.currentTable = saved;
}

}  // namespace

void RepaginateAllTables() {
  ForEachTableRecord([](HWND, TableRecord*) {
    if (engineSettings.showPageBreaks != 0) ComputePageBreaks(1);
  });
}

void StoreTablePositions() {
  ForEachTableRecord([](HWND w, TableRecord*) { StoreTablePosition(w); });
}

void RefreshAllTables() {
  // Each table window selects itself for the message; the table current before is current again.
  const HWND previous = tables.currentTableWindow;
  ForEachTableWindow([](HWND w) { SendMessage(w, TWM_REFRESH, 0, 0); });
  if (previous != 0 && IsWindow(previous)) SelectTable(previous);
}

const char* CheckLifecycleState() {
  if (lifecycle.started != 0) {
    if (!IsMenu(lifecycle.moduleMenu)) return "started without the module menu";
    if (lifecycle.classesRegistered != (CLASS_TABLE | CLASS_STRIP | CLASS_SHEET | CLASS_CELL_EDIT)) {
      return "started without every window class";
    }
    if (lifecycle.displayIC == 0 || lifecycle.printerIC == 0) return "started without information contexts";
    if (lifecycle.faceBrush == 0 || lifecycle.gridBrush == 0 || lifecycle.blackPen == 0) {
      return "started without brushes and pens";
    }
  } else {
    if (lifecycle.moduleMenu != 0 || lifecycle.classesRegistered != 0 || lifecycle.displayIC != 0 ||
        lifecycle.faceBrush != 0) {
      return "stopped with resources of a start";
    }
  }
  return nullptr;
}
