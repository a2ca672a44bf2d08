// Printing on the default printer of WIN.INI: the device string, the printer's information and
// device contexts with the twips mapping, and the print loop that walks the pages of the print
// area (across, then down), filters them by page range and parity, counts them, draws one page of
// the preview, or prints them as one document per copy with a modeless printing dialog whose
// Cancel the abort procedure hears while the printer spools.
//
// A print job disables the host's frame from its start to its end, so that no command can close
// the table being printed; a table window that goes all the same ends the job. printRendering is
// set only while a page is laid out (RenderPrintPage), never while the abort procedure runs the
// application's messages.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr std::int16_t PARITY_ALL = 0;
inline constexpr std::int16_t PARITY_ODD = 1;
inline constexpr std::int16_t PARITY_EVEN = 2;

inline constexpr WORD IDD_PRINTING = 15;           // the printing dialog's template
inline constexpr WORD IDC_PRINTING_PAGE = 130;     // its page text
inline constexpr WORD IDS_PRINTING_PAGE = 4037;    // "Printing page %d"
inline constexpr WORD IDS_PRINTER_SEPARATOR = 4301;  // " on ": four characters ending in a blank
inline constexpr WORD IDS_NO_PRINTER_PORT = 4302;  // a port that means no printer
inline constexpr WORD IDS_PRINTER_CAPTION = 4304;  // device, driver, port
inline constexpr WORD IDS_PRINT_FAILED = 4038;     // the document could not be finished
inline constexpr int DEVICE_STRING_SIZE = 64;
inline constexpr int PRINTER_CAPTION_SIZE = 128;
inline constexpr std::int16_t MAX_COPIES = 999;

struct PrintJobState {
  std::int16_t abortFlag = 0;
  HWND printingDialog = 0;
  char printJobTitle[80] = {};
  RECT cancelRect{};
  HWND tableWindow = 0;     // the table being printed
  HWND disabledFrame = 0;   // the frame the job disabled (enabled again when it ends)
  char printerCaption[PRINTER_CAPTION_SIZE] = {};
};
extern PrintJobState printJob;
void ResetPrintJobState();  // tests only

// Reads WIN.INI [windows] "device" (at most 64 bytes) into buffer and points the outs into it:
// the name runs to the first ","; driver and port are the next two tokens (separated by "," or
// blanks). True when all three are there.
bool SplitDeviceString(char* buffer, char** device, char** driver, char** port);
// True (1) when WIN.INI names a default printer whose port is not string 4302; rebuilds the
// printer caption.
WORD ReadDefaultPrinter();
// A new information context of the default printer with SetPrintMapping, or displayIC without
// a printer or when it cannot be made.
HDC CreatePrinterIC();
// A device context of the default printer, or 0.
HDC CreatePrinterDC();
// MM_ANISOTROPIC, window extent 1440 x 1440, viewport extent the DC's LOGPIXELS, a transparent
// background and text alignment 0 (origins as they are).
void SetPrintMapping(HDC dc);

// Runs the set-up screen of the driver library "<system folder>\<driver>" (".DRV" appended to a
// name without "."): its DEVICEMODE entry with (owner, the library, device, port). False when the
// driver name holds a path character (drivers load only from the system folder), the library
// cannot be loaded or has no such entry.
bool CallDriverDeviceMode(HWND owner, const char* device, const char* driver, const char* port);
// The driver's file name in the system folder, or false for a name with a path character.
bool DriverFileName(const char* driver, char* out, int size);

// The printer DC of a job, or 0; with output the printing dialog and the abort procedure too, and
// the host's frame disabled.
HDC StartPrintJob(std::int16_t output);
// ABORTDOC when the loop saw a cancel (aborted 0 with abortFlag set); closes the printing dialog
// and enables the frame.
void EndPrintJob(std::int16_t aborted, HDC dc);
BOOL PRINTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ABORTPROC(HDC dc, int error);

// Prints (output 1), counts (output 0) or, with previewDC, draws page previewPage (from 0) and
// counts; returns the pages of the (last) pass, -1 when no printer DC could be made. A failed
// ENDDOC shows message 4038.
std::int16_t PrintPages(std::int16_t output, HDC previewDC, std::int16_t previewPage, std::int16_t parity);
// The pages that the range prints into (printArea and firstPageNumber as they were after).
std::int16_t CountPagesInRange(std::int16_t firstRow, std::int16_t lastRow, std::int16_t firstColumn,
                               std::int16_t lastColumn);
std::int16_t CountPrintPages();
// The page rectangle of the printer in twips (its printable area from (0, 0), at most 32767 each
// way), with printerIC under SetPrintMapping.
RECT PrinterPageRect();
// The index (from 0) of the page of the print area that holds the cell, walking the pages as the
// print loop does (not the sheet's break bitmaps, which may be stale); -1 outside the print area.
std::int16_t FindPrintPage(std::int16_t column, std::int16_t row);
