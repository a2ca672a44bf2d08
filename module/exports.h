// The module's exported entries, declared together: every name that the host and the other modules
// of the system find in QMXSPS50 with GetProcAddress, and nothing else.
//
// The libraries are built with hidden visibility, and the linker's version script of the library
// is made from this file (module/CMakeLists.txt): a function is exported only when it is declared
// here, on a line that starts with QMX_EXPORT (extern "C", default visibility). Each entry is
// defined in the subsystem that owns it; every file of the module's libraries is compiled with this
// header included first (cmake/Qmx.cmake), so each definition carries the mark. The host's list of
// the entries it calls (host-app/entries.h) must name exactly these: the test
// Module.ExportsAreTheHostEntries compares the library's dynamic symbols with that list. To add an
// entry: declare it here, define it in its subsystem, add its name there.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/gdi/gdi.h"
#include "platform/host/host.h"
#include "platform/types.h"

struct FontRun;  // numfmt/textattr.h

#define QMX_EXPORT extern "C" __attribute__((visibility("default")))

// ---- settings (core/settings.cpp) ---------------------------------------------------------------

// Writes the settings back into lifecycle.hostIniPath ("Default Font" excepted). -1 when the file
// does not exist (it is not created); otherwise the result of the last write (non-zero = written).
QMX_EXPORT int BRAXELSAVEDESKTOP();

// ---- number formats (numfmt/) --------------------------------------------------------------------

// The FormatId that typing the text in the table would give (0 for another window). typedentry.cpp
QMX_EXPORT std::int16_t BRAXELGETFORMATID(HWND window, const char* text);

// Renders `value` through `id` for the host and the painter (see formattable.cpp). The length holds
// the buffer size on entry (null: 24 bytes) and the text length on return; the text is always
// NUL-terminated inside the buffer. 1, or 0 with an empty text.
QMX_EXPORT std::int16_t BXFORMATNUMERICDATA(double value, std::int16_t id, char* buffer, WORD* length,
                                            FontRun** runList, std::int16_t width);

// Format with a 24-byte buffer through the table's formats (General for any other window), putting
// the previously current table back. formattable.cpp
QMX_EXPORT std::int16_t BRAXELFORMATDOUBLE(HWND window, std::int16_t id, double value, char* buffer);

// Copies GetQuotedFormatCode of `id` (0 and an empty buffer for a window that is not a table
// window). formattable.cpp
QMX_EXPORT std::int16_t BRAXELGETUSERFORMATSTRING(HWND window, std::int16_t id, char* buffer);

// Runs the Number Format dialog for `owner` on the table of `window`, starting at FormatId `start`
// (low byte), previewing `sample`; repaints the window when user codes were deleted or replaced.
// The chosen FormatId, FMT_NONE (255) when cancelled; 0 for a window that is not a table window.
// formatdialog.cpp
QMX_EXPORT std::int16_t BRAXELGETFORMATDIALOG(HWND window, HWND owner, WORD start, double sample, WORD unused);

// ---- lifecycle (core/lifecycle.cpp) ---------------------------------------------------------------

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

// ---- frame hook (core/hostframe.cpp) ------------------------------------------------------------

// The host passes its frame's messages here while a table is active; 0 for what the module does
// not take.
QMX_EXPORT LRESULT DLLWNDHANDLE(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

// ---- table window (core/tablelife.cpp) --------------------------------------------------------

QMX_EXPORT LRESULT TABLEWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- host interface (core/hostif.cpp) -----------------------------------------------------------
// Every entry checks its arguments: a window that is no table window, a null pointer or a cell
// outside the table gives the entry's failure result and changes nothing. Rows 1..16384, columns
// 1..256.

// The host's cell: type HOSTCELL_EMPTY, HOSTCELL_NUMBER or HOSTCELL_TEXT, two bytes 255, then the
// value (a double, or a pointer to text valid until the next BRAXELGETCELLRECORD or
// BRAXELDOEACHCELL).
inline constexpr BYTE HOSTCELL_EMPTY = 0, HOSTCELL_NUMBER = 2, HOSTCELL_TEXT = 3;
struct HostCellRecord {
  BYTE type;
  BYTE marks[2];
  union {
    double number;
    const char* text;
  } value;
};
using HostCellCallback = void (*)(std::int16_t row, std::int16_t column, HostCellRecord* record);

QMX_EXPORT int ISBRAXELWINDOW(HWND window);
QMX_EXPORT int ISBRAXELSHEETWINDOW(HWND window);
QMX_EXPORT LRESULT BRAXELLOADSPREADSHEET(HWND window, WORD unused1, WORD unused2, HGLOBAL block);
QMX_EXPORT LRESULT LOADSPREADSHEET(HWND window, WORD unused1, WORD unused2, HGLOBAL block);
// The table as a native stream in a new global block: *block the block (0 on failure), *success 1
// when it was written; the result is *success. Nothing is written through the pointers for a
// window that is no table window.
QMX_EXPORT int BRAXELSAVESPREADSHEET(HWND window, DWORD* block, WORD* success, WORD variant);
QMX_EXPORT int SAVESPREADSHEET(HWND window, DWORD* block, WORD* success, WORD variant);
QMX_EXPORT LRESULT BRAXELINVALIDATESPREADSHEET(HWND window, std::int16_t firstRow, std::int16_t firstColumn,
                                               std::int16_t lastRow, std::int16_t lastColumn);
QMX_EXPORT LRESULT INVALIDATESPREADSHEET(HWND window, std::int16_t firstRow, std::int16_t firstColumn,
                                         std::int16_t lastRow, std::int16_t lastColumn);
QMX_EXPORT void BRAXELINVALIDATESCREEN(HWND window);
QMX_EXPORT void INVALIDATEWHOLESPREADSHEET(HWND window);
QMX_EXPORT int BRAXELCLEANSPREADSHEET(HWND window);
QMX_EXPORT int CLEANPAGE(HWND window);
QMX_EXPORT LRESULT BRAXELDISPOSESPREADSHEET(HWND window);
QMX_EXPORT LRESULT DISPOSEPAGE(HWND window);
QMX_EXPORT WORD BRAXELISPREVIEWACTIVE();
QMX_EXPORT HMENU BRAXELGETHELPMENU();
QMX_EXPORT int BRAXELMOVEWINDOWS(HWND window, DWORD size);
QMX_EXPORT WORD BRAXELSETDATACHANGED(HWND window, WORD value);
QMX_EXPORT WORD BRAXELQUERYDATACHANGED(HWND window);
QMX_EXPORT DWORD BRAXELGETGRAPHWINDOW(HWND window);
QMX_EXPORT LONG BRAXELSETGRAPHWINDOW(HWND window, DWORD value);
QMX_EXPORT TagManager* BRAXELGETTAGMANPOINTER(HWND window);
QMX_EXPORT int BRAXELGETCELLRECORD(HWND window, std::int16_t row, std::int16_t column, HostCellRecord* record);
// The display text into `buffer`, at most `size` - 1 characters (the host gives its buffer's size).
QMX_EXPORT int BRAXELGETCELLASSTRING(HWND window, std::int16_t row, std::int16_t column, std::int16_t formatId,
                                     char* buffer, WORD size);
QMX_EXPORT int BRAXELSETNUMERIC(HWND window, std::int16_t row, std::int16_t column, double value,
                                std::int16_t formatId, std::int16_t alignment);
QMX_EXPORT int BRAXELSETSTRING(HWND window, std::int16_t row, std::int16_t column, const char* text, WORD unused,
                               std::int16_t alignment);
QMX_EXPORT LRESULT BRAXELCLEARCELL(HWND window, std::int16_t row, std::int16_t column);
QMX_EXPORT int BRAXELSETCOLUMNWIDTH(HWND window, std::int16_t column, std::int16_t characters);
QMX_EXPORT LRESULT BRAXELSETTEXTALIGN(HWND window, std::int16_t alignment, const CellRange* range, std::int16_t kind);
QMX_EXPORT LRESULT BRAXELSETNUMERICFORMAT(HWND window, std::int16_t formatId, const CellRange* range,
                                          std::int16_t kind);
QMX_EXPORT int BRAXELGETTABLESIZE(HWND window, std::int16_t* rows, std::int16_t* columns);
QMX_EXPORT int GETVMAX(HWND window, std::int16_t* rows, std::int16_t* columns);
QMX_EXPORT int BRAXELSCANTABLESIZE(HWND window, std::int16_t* rows, std::int16_t* columns);
QMX_EXPORT int SCANVMAX(HWND window, std::int16_t* rows, std::int16_t* columns);
QMX_EXPORT void BRAXELDOEACHCELL(HWND window, std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
                                 std::int16_t lastColumn, HostCellCallback callback);
QMX_EXPORT void DOEACHCELL(HWND window, std::int16_t firstRow, std::int16_t firstColumn, std::int16_t lastRow,
                           std::int16_t lastColumn, HostCellCallback callback);
QMX_EXPORT std::int16_t BRAXELGETCURRENTSELECTION(HWND window, CellRange* range);
QMX_EXPORT std::int16_t GETSPREADSHEETSELECTION(HWND window, CellRange* range);

// ---- font callbacks (core/fonts.cpp) ------------------------------------------------------------

QMX_EXPORT std::int16_t FACENAMETOFACEINDEX(const char* faceName);
QMX_EXPORT std::int16_t FACEINDEXTONAME(std::int16_t index, char* name);
QMX_EXPORT FontRun* MAKEATTRIBLIST(FontRun* runs, std::int16_t count);
QMX_EXPORT std::int16_t DRAWSTRINGINWINDOW(HWND window, const char* text, FontRun* runs);
QMX_EXPORT int ENUMFONTSCALLBACK(const LOGFONT* font, const TEXTMETRIC* metrics, int fontType, LPARAM data);
