// Services of the table window that the sheet core calls: the private message numbers it sends
// or posts to a table window, the table's name from its file path, the brush phase that follows
// the window's screen position, and the hooks that bracket work on the current table.
#pragma once

#include "core/tablemessages.h"
#include "platform/types.h"


// Hooks around work on currentTable; they do nothing.
void BeginTableAccess();
void EndTableAccess();

// The record of the table window `window` (its window long 4), or currentTable for window 0.
// When its filePath is not empty, tableName becomes the part after the last backslash (searched
// from the end down to the second character; the whole path when there is none); an empty path
// changes nothing, so that a table without file keeps its name and Save asks for a file name.
void SetTableNameFromPath(HWND window);

// Converts the table window's client origin to screen coordinates; brushOriginX becomes
// (brushOriginX + new x - screenOriginX) & 7, brushOriginY likewise, and screenOriginX/Y take the
// new position, so that patterned brushes stay aligned with the cells when the window moves.
// Works on currentTable; nothing without one.
void StoreTablePosition(HWND window);
