// Formula point mode: while an entry whose text begins with "=" is edited, a click or a drag on the
// sheet, or the arrow keys in the entry line, frame a cell or range and write its relative
// reference into the entry line; pointing again replaces the reference written last, and any other
// key ends pointing and keeps it.
//
// The state is the point-mode group of the TableRecord (`pointMode`, 28 bytes), read and written
// as a PointModeState through LoadPointMode and StorePointMode. Invariants: pointRange is all 0 or
// valid (every field above 0, left <= right, top <= bottom); while pointDragging the sheet window
// has the capture and the frame of pointRange is drawn on it; pointKeysSel is 0 unless
// pointKeysActive.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/table.h"
#include "platform/types.h"

struct PointModeState {
  DWORD pointInsertSel;  // MAKELONG(start, end) of the reference the last drag wrote; 0 none
  DWORD pointKeysSel;    // MAKELONG(start, end) of the reference keyboard pointing wrote
  std::int16_t pointAnchorColumn, pointAnchorRow;  // the fixed corner
  CellRange pointRange;  // the range pointed at; all 0 when none
  std::int16_t pointKind;  // SEL_ROWS, SEL_COLUMNS or SEL_CELLS
  std::int16_t pointDragging;
  std::int16_t pointKeysActive;
  std::int16_t pointExtend;  // keyboard pointing extends a range
};
static_assert(sizeof(PointModeState) <= sizeof(TableRecord::pointMode));

PointModeState LoadPointMode(const TableRecord* table);
void StorePointMode(TableRecord* table, const PointModeState& state);

// 1 when currentTable edits an entry whose text begins with "=".
int IsPointingEntry();

// The sheet window's left button went down at client point lParam while pointing is possible:
// 1 when a cell, row or column was hit (the drag has begun, the reference is written); 0 when the
// click beeped or pointing is not possible (the click is then an ordinary one).
int StartPointing(HWND sheet, LPARAM lParam);
// A mouse move or release at lParam: 1 while a pointing drag runs (the move is handled).
int TrackPointing(HWND sheet, LPARAM lParam);
int EndPointingDrag(HWND sheet, LPARAM lParam);

// The entry line's key press: 1 when keyboard pointing took the key (it must not reach the edit
// control), else 0.
int HandlePointingKey(HWND entryLine, WPARAM key);
// 1 when the key release or character must not reach the edit control (the decimal keys while a
// range is extended).
int PointingSwallows(UINT message, WPARAM key);
// Ends keyboard pointing when it is active: the frame goes, the reference stays.
void EndKeyPointing();
// A key, a release or a selection change in the entry line: the next click inserts anew.
void ForgetPointInsertSel();

// The reference text of a range: its top-left cell, or top-left ":" bottom-right for more than one
// cell or when `rangeForm` is set. The buffer holds 2 * CELL_REF_TEXT_SIZE bytes.
void FormatPointReference(const CellRange* range, bool rangeForm, char* buffer);
