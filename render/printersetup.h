// The printer setup dialog (template 17): the installed printers of WIN.INI [devices], one entry
// per port, the chosen one made the default printer of WIN.INI [windows] "device", and the
// driver's own set-up screen (Options). Drivers load from the system folder only.
#pragma once

#include "platform/types.h"

inline constexpr WORD IDD_PRINTER_SETUP = 17;
inline constexpr WORD IDC_PRINTER_LIST = 136;
inline constexpr WORD IDC_PRINTER_OPTIONS = 137;
inline constexpr int PRINTER_ENTRY_SIZE = 100;

// Runs the dialog; true on OK, when the caller paginates every open table again
// (RepaginateAllTables, module/startup.h).
bool RunPrinterSetup(HWND owner);
BOOL SETUPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Fills the list with "<name><separator><port>" for every port of every installed printer and
// selects the default printer's entry; false without memory.
bool FillPrinterList(HWND dialog);
// The selected entry split into device, port and driver (each at least PRINTER_ENTRY_SIZE bytes);
// false without a selection, for an entry too long, a device not installed, or a driver file that
// the system folder lacks.
bool GetChosenPrinter(HWND dialog, char* device, char* port, char* driver);
// WIN.INI [windows] "device" = "device,driver,port"; the caption rebuilt; every top-level window
// hears WM_WININICHANGE "windows".
void SetDefaultPrinter(const char* device, const char* port, const char* driver);
