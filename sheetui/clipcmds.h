// The clipboard commands of the current table and the copies inside it: putting the selection on
// the clipboard as "BraxelCF" (the native record stream, exchange/files/writer.h) and CF_TEXT
// (tab-separated display texts, lines ended by CR LF), the end of Copy and Cut, Paste (repeated
// over a larger selection, transposed, with the Paste Special options), pasting a dropped block
// at a cell, the end of a drag move, Fill Down and Fill Right, and Paste Link. Text from the
// clipboard (another program's CF_TEXT) is turned into native data through a temporary table, each
// tab-separated field taken as a typed entry.
//
// The record streams are read and written through rangeStreamHooks (sheetui/undo.h). Every
// command that changes cells records its undo step first. Data from the clipboard is outside
// input: its REC_RANGE is checked (columns 1..256, rows 1..16384, left <= right, top <= bottom,
// kind 1, 2, 3, 5 or 6) before anything is changed, the link strings of Paste Link are read within
// their block, and no extent passes the table's limits.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"
#include "sheetui/pasteoptions.h"

inline constexpr WORD IDS_PASTE_SHAPE = 4022;
inline constexpr WORD IDS_PASTE_OPTIONS_LARGER = 5153;
inline constexpr WORD IDS_CLIPBOARD_BUSY = 4082;
inline constexpr WORD IDS_COPY_FAILED = 4025, IDS_CUT_FAILED = 4026, IDS_FILL_FAILED = 4080,
                      IDS_PASTE_LINK_FAILED = 4146;
inline constexpr BYTE READ_KEEP_TARGET_FORMATS = 0x08;  // the reader's flag for foreign data
inline constexpr int LINK_FORMULA_SIZE = 256;

struct ClipboardState {
  HGLOBAL pendingPasteBlock = 0;  // the native block the current paste converted; freed at its end
};
extern ClipboardState clipboardState;
void ResetClipboardState();  // tests only

// Puts the range of currentTable on the clipboard ("BraxelCF" and CF_TEXT), owner the table
// window. 1, or 0 when the data could not be made or the clipboard not opened (message 4082).
int CopyRangeToClipboard(const CellRange* range, std::int16_t kind);
// The CF_TEXT of a range: the display texts of its cells within the used area, tab-separated,
// each line ended by CR LF; a new moveable block, or 0.
HGLOBAL RenderRangeText(const CellRange* range, std::int16_t kind);

// After the range was put on the clipboard: a copy does nothing more; a cut records UNDO_CUT and
// clears the range by the Clear and Cut Options. 1, or 0 without the native format or for a kind
// that cannot be cut.
int CompleteCutCopy(const CellRange* range, std::int16_t rangeKind, bool cut);

// "BraxelCF" when it is on the clipboard, else CF_TEXT when text is there, else 0.
UINT FindPasteFormat();
// A new block with the same bytes (moveable, zero-initialised), or 0.
HGLOBAL CopyGlobalBlock(HGLOBAL block);
// The clipboard's data as a native block (pendingPasteBlock), *formatsIncluded true for native
// data; 0 when nothing can be pasted or the clipboard cannot be opened (message 4082).
HGLOBAL GetClipboardAsNative(bool* formatsIncluded);
// Tab-separated text (size bytes, NUL or not) as a native block of a cell range, each field a
// typed entry, through a temporary table. 0 when no field has a value or on failure.
HGLOBAL ConvertTextToNative(const char* text, DWORD size);

// Pastes native data (dataBlock, or the clipboard's when 0) into `target` (null: the data's own
// range) of kind `targetKind`. options: the Paste Special choices or null; with options
// the data is never repeated and the target never cleared first. *redraw receives the range
// that changed. 1 pasted; 0 refused (message 4022 or 5153, nothing changed, no step) or failed.
int PasteRange(const CellRange* target, std::int16_t targetKind, const PasteSpecialOptions* options, bool transpose,
               HGLOBAL dataBlock, bool formatsIncluded, CellRange* redraw);
// The command: the selection is the target; the beep when nothing can be pasted.
int PasteSelection();
// A dropped block with its top-left at the cell (the drop records the undo step). 1 or 0.
int PasteStreamAtCell(HGLOBAL nativeBlock, std::int16_t column, std::int16_t row, bool formatsIncluded);
// After a drag move of the selection to the destination top-left: empties what the move left
// behind and selects the destination. 1 or 0.
int FinishMoveRange(bool sameTable, std::int16_t column, std::int16_t row);
// Paste Special of native data: the Paste Special dialog (sheetui/cmddlg.h) on the module's
// last choices, then the paste with its options. The paste's own
// result: 1 pasted (*pastedRange the range that changed), 0 when the dialog was cancelled or is
// missing, or the paste was refused or failed.
int PasteSpecialNative(CellRange* pastedRange);

// Fill Down (selection kind 2 or 3) and Fill Right (1 or 3). The result of the last
// FillFromCell, 0 for another kind. *redraw: the selection clipped to the view.
int FillDown(CellRange* redraw);
int FillRight(CellRange* redraw);
// Copies the source cell's value and format into every cell of the range, relative references
// moved by each target's offset. A source without record (or format 0 and no value) deletes the
// range's cells. 1, or 0 when a value could not be stored.
int FillFromCell(std::int16_t sourceColumn, std::int16_t sourceRow, std::int16_t firstColumn, std::int16_t firstRow,
                 std::int16_t lastColumn, std::int16_t lastRow);

// Paste Link at the cursor: one DDE reference formula a cell over the clipboard data's extent.
// 1, or 0 (no link data, bad link strings, no compile).
int PasteLink(CellRange* range);
// The link keyword, then "app|topic|item[row][column]" (the data's row and column from 1, the
// order in which the compiler reads the brackets) into `text` (LINK_FORMULA_SIZE bytes). 0 when
// it does not fit.
int BuildLinkFormula(char* text, const char* application, const char* topic, const char* item, int row,
                     int column);

// Typed text to a value, as a commit would store it: kind 0 none (a formula that does not
// compile), 1 text, 2 number, 3 formula; *formatId the typed form's FormatId (254 but for
// numbers). `value` holds at least 256 bytes; *length gets the value's length.
BYTE MakeEntryValue(const char* text, std::int16_t* length, BYTE* value, BYTE* formatId);

// ---- the commands as the table window's command switch calls them (no entry is edited) --------

inline constexpr WORD IDS_STATUS_CUT = 211, IDS_STATUS_PASTE = 212, IDS_STATUS_COPY = 213,
                      IDS_STATUS_FILL_DOWN = 225, IDS_STATUS_FILL_RIGHT = 226, IDS_STATUS_PASTE_LINK = 259;

// Copy: the selection to the clipboard (message 4025 on failure); a beep with nothing to copy.
void CopyCommand();
// Cut: the Clear and Cut Options dialog, the selection to the clipboard, then the clear (4026).
void CutCommand();
// Paste: the clipboard into the selection; a beep when nothing can be pasted.
void PasteCommand();
void PasteSpecialCommand();
void PasteLinkCommand();
void FillDownCommand();
void FillRightCommand();
// IDM_UNDO, IDM_CUT, IDM_COPY, IDM_PASTE and IDM_CLEAR while no entry is edited.
void EditClipboardCommand(WORD id);
