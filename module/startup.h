// Start-up and shut-down of the module: LIBMAIN, BRAXELINITIALIZEDLL and BRAXELFREEDLL fill and free
// the module-wide state of core/lifecycle.h, calling each subsystem's start in order (the sheet
// core, the number formats, the formula engine, the sheet window's classes); the activation
// protocol that hands a table's menu and the frame hook to the host; the creation of table windows
// through the host's utility library; and the walks over every table window of the host.
//
// States: loaded (LIBMAIN) -> started (BRAXELINITIALIZEDLL returned 1) -> stopped (BRAXELFREEDLL).
#pragma once

#include "render/printing.h"

#include "core/lifecycle.h"
#include "platform/types.h"
#include "core/export.h"
#include "platform/host/host.h"

// Fills the services table of the sheet core (core/services.h) with every layer's entries, lowest
// layer first. Start-up does it first; so does ResetModuleForTests.
void InstallModuleServices();

// A new empty table window from the host's utility library (TMNEWMDIWINDOW), visible or not; 0 on
// failure.
HWND CreateTableWindow(int visible);

// No path (or ""): a new table window. Otherwise loads the file into the active table: ".TBL" is
// appended to a name without "."; a name holding ".TBL" or ".TB1" is native, any other goes
// through the converter of that index. Returns the table window, or 0 when there is no active
// table window, the converter does not take the file, the path does not fit its buffer, the table
// could not be reset or the load reported failure (the failures of a reset or load are not
// reported as success).
HWND OpenFileInTable(HWND frame, const char* path, int visible, int converterIndex);

// Shows (1) or hides (0) both tool bars of the frame.
void ShowToolBars(int show);

// The default printer (ReadDefaultPrinter, CreatePrinterIC) is rendering's: render/printing.h.

// For every table window of hostMdiClient: with showPageBreaks, recompute its page breaks and
// invalidate its sheet window. Each record is made currentTable directly (no format client is
// switched) and the current table is restored.
void RepaginateAllTables();
// Every table window of hostMdiClient: its screen position is stored (StoreTablePosition), its
// record made currentTable directly as above; the current table is restored.
void StoreTablePositions();
// Every table window of hostMdiClient: TWM_REFRESH is sent to it; the table current before is
// selected again (with its format client).
void RefreshAllTables();

// Tests: null when the invariants of the state named above hold, else the first broken one.
const char* CheckLifecycleState();

// Start-up's resources in the order BRAXELFREEDLL frees them; a start that fails frees what it
// made with this too (so the host may unload the module at once), and so does BRAXELFREEDLL.
void FreeModuleState();

// ---- exported entries ----------------------------------------------------------------------------

// The loader's entry: keeps the instance, clears the active-window globals. 1.
QMX_EXPORT int LIBMAIN(HINSTANCE instance, WORD dataSegment, WORD heapSize, const char* commandLine);
// The loader's exit entry. 1.
QMX_EXPORT int WEP(int exitCode);
// Starts the module with the host's parameter block: 1 started, 0 failed (a failed start frees
// what it made; null block or a second start: 0).
QMX_EXPORT int BRAXELINITIALIZEDLL(const HostParameterBlock* block);
// Stops the module: every class, menu, GDI object, heap and string table of the start goes.
QMX_EXPORT void BRAXELFREEDLL();
// A new empty table window (WS_VISIBLE when visible is non-zero), or 0.
QMX_EXPORT HWND BRAXELLOADFILE(WORD unused1, WORD unused2, WORD visible);
