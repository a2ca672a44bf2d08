// The host interface: the exported table and cell entries through which the host reads and
// writes tables (the exported entries below). Each names its table by the table window, checks
// every argument (a window that is no table window, a null pointer, a cell outside 1..16384 x
// 1..256) and answers with its failure result without touching anything; the entries that store
// run as a command, so that an exhausted heap ends the entry with its failure result instead of
// leaving half a change. The cell record's text lies in one module buffer of HOST_TEXT_SIZE bytes,
// valid until the next BRAXELGETCELLRECORD; BRAXELDOEACHCELL gives each callback a record of its
// own, so that the callback may call any entry of the module.
#pragma once

#include "platform/types.h"
#include "core/export.h"
#include "core/cellrange.h"
#include "platform/host/host.h"

inline constexpr int HOST_TEXT_SIZE = 258;   // the record's text buffer, with the NUL
inline constexpr int HOST_STRING_MAX = 249;  // characters BRAXELSETSTRING stores
inline constexpr int MAX_WIDTH_POINTS = 576;

// ---- exported entries ----------------------------------------------------------------------------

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
// The alignment (low byte) or number format of whole rows (SEL_ROWS, the rows limited to the used
// rows), whole columns (SEL_COLUMNS, limited to the used columns), a cell range (SEL_CELLS, both)
// or the whole table (SEL_TABLE, the range not read): the rows' and columns' own formats change
// with their stored cells (ApplyAttributeToRange, sheetui/rangeformat.h). 1; 0 for another kind, a
// null range, a range left empty by the limits or a window that is no table window.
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

