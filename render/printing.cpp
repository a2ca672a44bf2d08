// The default printer and the print loop.
#include "render/printing.h"

#include <algorithm>
#include <cstring>

#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/pagesetup.h"
#include "core/table.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"
#include "render/pagination.h"

// Reads the default printer from WIN.INI, makes its contexts and walks the print area page by page
// to print, count or preview it. PrintPages is the centre: StartPrintJob gives it a DC and, for
// real output, the dialog, the disabled frame and the abort procedure, and EndPrintJob undoes the
// last three. The dialog, the abort procedure and the loop talk through printJob: a cancel or a
// vanished table window sets abortFlag, which the loop tests before each page. RenderPrintPage
// alone knows where a page ends, so counting and finding a page lay out the pages too, without
// drawing.
PrintJobState printJob;

void ResetPrintJobState() { printJob = PrintJobState{}; }

namespace {

constexpr char kHelpProperty[] = "QMXHelpID";
constexpr WORD kPrintingHelpId = 2505;

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

// The next token from *cursor (skipping separators), NUL-terminated in place; null at the end.
char* NextToken(char** cursor) {
  // When nothing but separators is left, *cursor stays where it was and the result is null.
  char* p = *cursor;
  while (*p != '\0' && IsSeparator(*p)) ++p;
  if (*p == '\0') return nullptr;
  char* start = p;
  while (*p != '\0' && !IsSeparator(*p)) ++p;
  // The step past the new NUL is taken only when a separator was overwritten, so the next call
  // cannot start beyond the end of the string.
  if (*p != '\0') *p++ = '\0';
  *cursor = p;
  return start;
}

void BuildPrinterCaption(const char* device, const char* driver, const char* port) {
  const char* format = GetSuiteString(IDS_PRINTER_CAPTION);
  char caption[512];
  // The three parts are cut from one DEVICE_STRING_SIZE buffer, so they add fewer than 64
  // characters to the format. The caption is then shortened to what printerCaption holds.
  wsprintf(caption, format != nullptr ? format : "%s on %s (%s)", device, driver, port);
  lstrcpyn(printJob.printerCaption, caption, sizeof printJob.printerCaption);
}

// Ends the job of a table window that has gone.
bool TableGone() { return printJob.tableWindow != 0 && !IsWindow(printJob.tableWindow); }

}  // namespace

// The outs point into the caller's buffer, which must hold DEVICE_STRING_SIZE bytes and outlive
// them. "Laser Two,DRV,LPT1:" gives the name "Laser Two", the driver "DRV" and the port "LPT1:";
// only the name may contain blanks.
bool SplitDeviceString(char* buffer, char** device, char** driver, char** port) {
  GetProfileString("windows", "device", "", buffer, DEVICE_STRING_SIZE);
  *device = *driver = *port = nullptr;
  char* comma = std::strchr(buffer, ',');
  // Without a comma, or with an empty name before it, the outs stay null.
  if (comma == nullptr || comma == buffer) return false;
  *comma = '\0';
  *device = buffer;
  char* cursor = comma + 1;
  *driver = NextToken(&cursor);
  *port = *driver != nullptr ? NextToken(&cursor) : nullptr;
  return *driver != nullptr && *port != nullptr;
}

WORD ReadDefaultPrinter() {
  char buffer[DEVICE_STRING_SIZE];
  char *device = nullptr, *driver = nullptr, *port = nullptr;
  if (!SplitDeviceString(buffer, &device, &driver, &port)) return 0;
  const char* none = GetSuiteString(IDS_NO_PRINTER_PORT);
  // The port is compared without regard to case. On this and the earlier return of 0 the old
  // caption is left as it was.
  if (none != nullptr && lstrcmpi(port, none) == 0) return 0;
  BuildPrinterCaption(device, driver, port);
  return 1;
}

// Makes one logical unit a twip: on a 300 dpi device 1440 units span 300 pixels. The anisotropic
// mode is needed because fixed modes ignore the extents, and because the two resolutions may
// differ.
void SetPrintMapping(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, TWIPS_PER_INCH, TWIPS_PER_INCH);
  SetViewportExt(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, 0);
}

// The result can be lifecycle.displayIC itself and not a new context, so an owner must compare the
// two before deleting it. The fallback comes back without the twips mapping and leaves the caption
// alone.
HDC CreatePrinterIC() {
  if (lifecycle.printerPresent == 0) return lifecycle.displayIC;
  char buffer[DEVICE_STRING_SIZE];
  char *device = nullptr, *driver = nullptr, *port = nullptr;
  if (!SplitDeviceString(buffer, &device, &driver, &port)) return lifecycle.displayIC;
  const HDC ic = CreateIC(driver, device, port, nullptr);
  if (ic == 0) return lifecycle.displayIC;
  SetPrintMapping(ic);
  BuildPrinterCaption(device, driver, port);
  return ic;
}

// There is no display fallback here: 0 keeps a job from starting. The mapping is left to
// PrintPages, which sets it for each page.
HDC CreatePrinterDC() {
  char buffer[DEVICE_STRING_SIZE];
  char *device = nullptr, *driver = nullptr, *port = nullptr;
  if (!SplitDeviceString(buffer, &device, &driver, &port)) return 0;
  return CreateDC(driver, device, port, nullptr);
}

bool DriverFileName(const char* driver, char* out, int size) {
  if (driver == nullptr || driver[0] == '\0' || std::strpbrk(driver, "\\/:") != nullptr) return false;
  char folder[DEVICE_STRING_SIZE];
  GetSystemDirectory(folder, sizeof folder);
  const bool hasExtension = std::strchr(driver, '.') != nullptr;
  char name[DEVICE_STRING_SIZE * 2 + 8];
  wsprintf(name, "%s\\%s%s", folder, driver, hasExtension ? "" : ".DRV");
  // A path that does not fit is refused, since a shortened one would name another file.
  if (static_cast<int>(std::strlen(name)) >= size) return false;
  lstrcpyn(out, name, size);
  return true;
}

bool CallDriverDeviceMode(HWND owner, const char* device, const char* driver, const char* port) {
  using DeviceMode = int (*)(HWND, HINSTANCE, const char*, const char*);
  char file[128];
  if (!DriverFileName(driver, file, sizeof file)) return false;
  const HINSTANCE library = LoadLibrary(file);
  // LoadLibrary reports failure by a small number and not just by 0, hence the comparison with
  // HINSTANCE_ERROR.
  if (library <= HINSTANCE_ERROR) return false;
  const FARPROC entry = GetProcAddress(library, "DEVICEMODE");
  if (entry != nullptr) reinterpret_cast<DeviceMode>(entry)(owner, library, device, port);
  // The library may go only after the call, because the procedure's code lives in it. Afterwards
  // the entry address is merely tested for null.
  FreeLibrary(library);
  return entry != nullptr;
}

BOOL PRINTDLGPROC(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetProp(dialog, kHelpProperty, kPrintingHelpId);
      SetWindowText(dialog, printJob.printJobTitle);
      // With the capture, mouse clicks reach the dialog and not its Cancel button, so
      // WM_LBUTTONDOWN does its own hit test against the rectangle taken here in screen
      // coordinates.
      SetCapture(dialog);
      GetWindowRect(GetDlgItem(dialog, IDCANCEL), &printJob.cancelRect);
      return FALSE;
    }
    case WM_LBUTTONDOWN: {
      // A captured click may lie left of or above the dialog. The signed casts keep -5 from
      // turning into 65531.
      POINT point{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
      ClientToScreen(dialog, &point);
      const RECT& cancel = printJob.cancelRect;
      if (point.x >= cancel.left && point.x < cancel.right && point.y >= cancel.top && point.y < cancel.bottom) {
        // Posted and not sent, so the dialog is destroyed only after this click has been handled.
        PostMessage(dialog, WM_COMMAND, 0, 0);
      }
      return TRUE;
    }
    // Every command ends the dialog, whatever its id: the user's cancel and the message that
    // EndPrintJob sends both come here. The handle is cleared before the window is destroyed, so
    // that ABORTPROC stops using it.
    case WM_COMMAND:
      printJob.abortFlag = 1;
      // The frame stays disabled until the job ends (EndPrintJob).
      if (GetCapture() == dialog) ReleaseCapture();
      printJob.printingDialog = 0;
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      // A window property has to be removed before its window is gone.
      RemoveProp(dialog, kHelpProperty);
      return FALSE;
    default: return FALSE;
  }
}

BOOL ABORTPROC(HDC, int) {
  // The procedures of the messages may select another table: it is current again after.
  const KeepCurrentTable keep;
  MSG message{};
  // Drains the queue without waiting, which lets the user cancel while the printer spools. The
  // loop ends as soon as one of the messages sets the flag.
  while (printJob.abortFlag == 0 && PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
    if (printJob.printingDialog == 0 || !IsDialogMessage(printJob.printingDialog, &message)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  }
  // A dispatched message may have closed the table window, so this is tested after the loop.
  // Returning FALSE then cancels the job.
  if (TableGone()) printJob.abortFlag = 1;
  return printJob.abortFlag == 0 ? TRUE : FALSE;
}

HDC StartPrintJob(std::int16_t output) {
  // Copied before the dialog is created, because WM_INITDIALOG shows it as the title. STARTDOC
  // uses it as the document name later.
  lstrcpyn(printJob.printJobTitle, messages.caption, sizeof printJob.printJobTitle);
  const HDC dc = CreatePrinterDC();
  if (dc == 0) return 0;
  if (output != 0) {
    printJob.abortFlag = 0;
    printJob.tableWindow = tables.currentTableWindow;
    const HWND frame = lifecycle.hostFrameWindow;
    printJob.printingDialog = CreateDialogParam(lifecycle.resourceInstance, IDD_PRINTING, frame, PRINTDLGPROC, 0);
    // The caller sees only 0 and can free nothing, so the DC is deleted here.
    if (printJob.printingDialog == 0) {
      DeleteDC(dc);
      return 0;
    }
    // Only a frame that is enabled now is disabled and remembered. One that was already disabled
    // stays so when EndPrintJob runs.
    if (frame != 0 && IsWindow(frame) && IsWindowEnabled(frame)) {
      EnableWindow(frame, FALSE);
      printJob.disabledFrame = frame;
    }
    // SETABORTPROC takes the procedure's address itself as the input pointer, not a pointer to it.
    // The copy moves the bits of the function pointer into a data pointer.
    AbortProcedure procedure = ABORTPROC;
    const void* in = nullptr;
    std::memcpy(&in, &procedure, sizeof in);
    Escape(dc, SETABORTPROC, 0, in, nullptr);
  }
  return dc;
}

// The DC must still be alive here; PrintPages deletes it afterwards.
void EndPrintJob(std::int16_t aborted, HDC dc) {
  // Tested before the dialog is closed, since closing it runs the cancel branch of PRINTDLGPROC
  // and sets abortFlag even after a job that went well.
  if (aborted == 0 && printJob.abortFlag != 0) Escape(dc, ABORTDOC, 0, nullptr, nullptr);
  if (printJob.printingDialog != 0 && IsWindow(printJob.printingDialog)) {
    SendMessage(printJob.printingDialog, WM_COMMAND, 0, 0);
  }
  printJob.printingDialog = 0;
  if (printJob.disabledFrame != 0 && IsWindow(printJob.disabledFrame)) EnableWindow(printJob.disabledFrame, TRUE);
  printJob.disabledFrame = 0;
  printJob.tableWindow = 0;
}

// A previewDC belongs to the caller and is never deleted here; without one the function makes and
// deletes its own printer DC.
std::int16_t PrintPages(std::int16_t output, HDC previewDC, std::int16_t previewPage, std::int16_t parity) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return -1;
  const KeepCurrentTable keep;
  const HWND tableWindow = tables.currentTableWindow;
  const PageSetup& setup = table->pageSetup;
  const std::int16_t firstPageNumber = setup.firstPageNumber;
  // Set before anything can fail: a job that fails at once has printed 0 pages.
  std::int32_t pageNumber = firstPageNumber - 1;
  const bool printing = output != 0 && previewDC == 0;
  HDC dc = previewDC;
  if (previewDC == 0) {
    dc = StartPrintJob(output);
    if (dc == 0) return -1;
    // For a count StartPrintJob leaves the flag alone, and closing the dialog of an earlier job
    // has set it. Without this reset the count would stop at its first page.
    printJob.abortFlag = 0;
  }
  const RECT page = PrinterPageRect();
  const std::int16_t copies = printing ? std::clamp<std::int16_t>(setup.copies, 1, MAX_COPIES) : std::int16_t{1};
  std::int16_t aborted = 0;
  bool documentFailed = false;
  bool inDocument = false;
  try {
    for (std::int16_t copy = 0; copy < copies && aborted == 0; ++copy) {
      if (printing) {
        const int length = static_cast<int>(std::strlen(printJob.printJobTitle));
        // A document that did not start must not be aborted, so aborted becomes 1 and EndPrintJob
        // sends no ABORTDOC.
        if (Escape(dc, STARTDOC, length, printJob.printJobTitle, nullptr) <= 0) {
          aborted = 1;
          break;
        }
        inDocument = true;
      }
      // Each copy is a document of its own and numbers its pages afresh. With first number 5 and
      // two pages across and two down, the top strip holds 5 and 6, the lower one 7 and 8.
      pageNumber = firstPageNumber - 1;
      std::int16_t nextRow = table->pageSetup.printArea.top;
      bool stop = false;
      while (!stop && nextRow != -1) {
        const std::int16_t rowStart = nextRow;
        std::int16_t nextColumn = table->pageSetup.printArea.left;
        std::int16_t rowAfter = -1;
        while (nextColumn != -1) {
          const std::int16_t columnStart = nextColumn;
          ++pageNumber;
          bool draw = false;
          if (previewDC != 0) {
            draw = pageNumber - firstPageNumber == previewPage;
          } else if (printing) {
            // The range is in page numbers, not positions: with firstPageNumber 5, the range 6 to
            // 7 selects the second and third pages.
            const bool inRange = setup.allPages != 0 ||
                                 (setup.firstPageToPrint <= pageNumber && pageNumber <= setup.lastPageToPrint);
            const bool parityOk = parity == PARITY_ALL || (parity == PARITY_ODD && pageNumber % 2 != 0) ||
                                  (parity == PARITY_EVEN && pageNumber % 2 == 0);
            draw = inRange && parityOk;
            if (draw && printJob.printingDialog != 0) {
              const char* format = GetSuiteString(IDS_PRINTING_PAGE);
              char text[128];
              wsprintf(text, format != nullptr ? format : "Page %d", static_cast<int>(pageNumber));
              SetDlgItemText(printJob.printingDialog, IDC_PRINTING_PAGE, text);
            }
          }
          if (previewDC == 0) {
            if (TableGone()) printJob.abortFlag = 1;
            if (printJob.abortFlag != 0) {
              stop = true;
              break;
            }
            // Set again for each page, because starting a new page can reset a printer DC's
            // attributes.
            SetPrintMapping(dc);
          }
          std::int16_t columnAfter = -1;
          // Pages that are filtered out are laid out too, since only the layout tells where the
          // next column and row begin; -1 ends the strip or the area.
          RenderPrintPage(dc, columnStart, setup.printArea.right, rowStart, setup.printArea.bottom, &page,
                          static_cast<std::int16_t>(pageNumber), &columnAfter, &rowAfter, draw ? 1 : 0,
                          previewDC != 0 ? 1 : 0);
          nextColumn = columnAfter;
          // Only a drawn page is ejected, so a filtered one leaves no blank sheet.
          if (printing && draw && Escape(dc, NEWFRAME, 0, nullptr, nullptr) < 0) {
            inDocument = false;  // a failed page ends the document
            aborted = 1;
            stop = true;
            break;
          }
        }
        nextRow = rowAfter;
      }
      if (previewDC != 0) break;
      // Cleared ahead of ENDDOC, so that a throw during that call does not send ABORTDOC for a
      // document already being closed.
      if (printing && aborted == 0 && printJob.abortFlag == 0) inDocument = false;
      if (printing && aborted == 0 && printJob.abortFlag == 0 && Escape(dc, ENDDOC, 0, nullptr, nullptr) <= 0) {
        aborted = 1;
        documentFailed = true;
      }
      // A cancel leaves with aborted still 0, which is how EndPrintJob knows to send ABORTDOC.
      if (printJob.abortFlag != 0) break;
    }
  } catch (...) {
    // A Throw (no memory) ends the job as a cancel would: the document, the dialog, the frame and
    // the DC; the layout's own values are back already.
    if (previewDC == 0) {
      if (printing && inDocument) Escape(dc, ABORTDOC, 0, nullptr, nullptr);
      // The 1 keeps EndPrintJob from sending a second ABORTDOC.
      if (output != 0) EndPrintJob(1, dc);
      DeleteDC(dc);
    }
    throw;
  }
  if (previewDC == 0) {
    if (output != 0) EndPrintJob(aborted, dc);
    DeleteDC(dc);
  }
  // Shown only after EndPrintJob has enabled the frame again, and only if the table window still
  // exists.
  if (documentFailed && IsWindow(tableWindow)) ShowMessage(tableWindow, IDS_PRINT_FAILED);
  // With first number 5 and last page 7 the result is 7 - 5 + 1 = 3.
  return static_cast<std::int16_t>(pageNumber - firstPageNumber + 1);
}

RECT PrinterPageRect() {
  const HDC ic = lifecycle.printerIC;
  SetPrintMapping(ic);
  POINT corner{static_cast<std::int16_t>(std::min(GetDeviceCaps(ic, HORZRES), 32767)),
               static_cast<std::int16_t>(std::min(GetDeviceCaps(ic, VERTRES), 32767))};
  // Turns device pixels into twips: 2400 pixels at 300 dpi become 11520.
  DPtoLP(ic, &corner, 1);
  return RECT{0, 0, corner.x, corner.y};
}

std::int16_t FindPrintPage(std::int16_t column, std::int16_t row) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || lifecycle.printerIC == 0) return -1;
  const CellRange area = table->pageSetup.printArea;
  const RECT page = PrinterPageRect();
  std::int32_t index = 0;
  for (std::int16_t rowStart = area.top; rowStart != -1;) {
    std::int16_t rowAfter = -1;
    for (std::int16_t columnStart = area.left; columnStart != -1; ++index) {
      std::int16_t columnAfter = -1;
      RenderPrintPage(lifecycle.printerIC, columnStart, area.right, rowStart, area.bottom, &page, 1, &columnAfter,
                      &rowAfter, 0, 0);
      // A page ends one before the start of the next: a next column of 9 makes 8 the last. With -1
      // the page reaches the edge of the print area.
      const std::int16_t lastColumn = columnAfter != -1 ? static_cast<std::int16_t>(columnAfter - 1) : area.right;
      const std::int16_t lastRow = rowAfter != -1 ? static_cast<std::int16_t>(rowAfter - 1) : area.bottom;
      if (column >= columnStart && column <= lastColumn && row >= rowStart && row <= lastRow) {
        return static_cast<std::int16_t>(std::min<std::int32_t>(index, 32767));
      }
      columnStart = columnAfter;
    }
    rowStart = rowAfter;
  }
  return -1;
}

std::int16_t CountPagesInRange(std::int16_t firstRow, std::int16_t lastRow, std::int16_t firstColumn,
                               std::int16_t lastColumn) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return -1;
  const HCURSOR oldCursor = SetCursor(LoadCursor(0, IDC_WAIT));
  const CellRange savedArea = table->pageSetup.printArea;
  const std::int16_t savedFirstPage = table->pageSetup.firstPageNumber;
  // Puts the table's own values back if the layout throws; the normal path restores them itself
  // below.
  const OnThrow restore([&] {
    table->pageSetup.printArea = savedArea;
    table->pageSetup.firstPageNumber = savedFirstPage;
  });
  // CellRange is ordered left, top, right, bottom, while the parameters name the rows first.
  table->pageSetup.printArea = CellRange{firstColumn, firstRow, lastColumn, lastRow};
  const std::int16_t pages = PrintPages(0, 0, 0, PARITY_ALL);
  table->pageSetup.printArea = savedArea;
  table->pageSetup.firstPageNumber = savedFirstPage;
  SetCursor(oldCursor);
  return pages;
}

std::int16_t CountPrintPages() {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return -1;
  const CellRange area = table->pageSetup.printArea;
  return CountPagesInRange(area.top, area.bottom, area.left, area.right);
}
