// The current table: exactly one TableRecord is current at a time, and the code below the entry
// points works on it. A table window keeps a far pointer to its record in its window extra bytes.
#pragma once

#include "platform/types.h"

// Window extra bytes of a table window (12 in all).
inline constexpr int TWW_FLAGS = 0;         // word: bit 0x80 while the DDE refresh timer runs
inline constexpr int TWW_TABLE_NUMBER = 2;  // word: the table number 1..12
inline constexpr int TWL_RECORD = 4;        // far pointer to the TableRecord
inline constexpr int TABLE_WINDOW_EXTRA = 12;

// The record of one table, allocated zero-filled and owned by its table window. Only the leading
// fields are defined yet; the rest follow them in this order as the cell store grows.
struct TableRecord {
  void* oleState;    // the table's OLE state
  HWND tableWindow;  // the table window; 0 for a temporary table
};

struct TableState {
  TableRecord* currentTable = nullptr;  // the current table; SelectTable and the table window
  HWND currentTableWindow = 0;          // the window whose record is current (0 when none)
  HWND activeTableWindow = 0;           // the MDI-active table; the table window's activation
};
extern TableState tables;
void ResetTableState();  // tests only

// Makes the record of table window `window` current. Returns the previous currentTableWindow.
// Nothing changes for window 0, for the current window or for a window without record. The window
// is not checked to be a table window.
HWND SelectTable(HWND window);
