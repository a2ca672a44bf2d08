// The record writer: every native stream the module writes in its own terms (table files and
// host memory blocks, the stream "SHEET", "BraxelCF" data, style files, undo snapshots and the
// "BraxelTable" value tables), written to currentOutputStream in the layouts below. Writers do not
// check results: a stream failure ends in the stream's message and Throw (exchange/stream.h).
//
// Layouts (records in this order; brackets: only in the case named):
//   whole table        [REC_STREAM_END: memory block] REC_BOF, REC_RANGE {1, 1, lastUsedColumn + 1,
//                      last used row} kind 5, settings 18, 21, [17 with a window], 22, 23, 19, 20,
//                      DDE link block (11 ... 28), fonts (5, 4 ..., 42), formats (45 ..., 35, 36 ...,
//                      37, 38 ...), cells (41 ...), rows (39 ...), columns (40 ...), REC_EOF
//   part of a table    REC_STREAM_END, REC_BOF, REC_RANGE (range, kind), 18, 21, link block, fonts,
//                      formats, cells, rows, columns, REC_EOF
//   style file         REC_BOF, REC_RANGE, fonts, formats, REC_EOF
//   snapshot           REC_STREAM_END, REC_BOF, REC_RANGE, [link block], fonts, formats, cells, rows,
//                      columns; appended snapshots: cells, rows, columns; no REC_EOF
//   value table        REC_STREAM_END (0), REC_BOF, REC_RANGE, per row REC_VALUE_ROW and its
//                      REC_VALUE_CELL records, REC_EOF
// The header and footer records are written also for an empty text (one NUL byte), so that a
// table whose header was cleared reads back with no header.
//
// Cells are walked with cursors of the writer's own: the painter may walk the same table meanwhile.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/cells.h"
#include "platform/types.h"

inline constexpr WORD BOF_SIGNATURE = 0x5045;
inline constexpr WORD BOF_SIGNATURE_OLD = 0x5651;
inline constexpr WORD BOF_VERSION = 0x0501;
inline constexpr WORD NO_FORMAT_WRITTEN = 0xFFF0;

// REC_CELL value kinds.
inline constexpr BYTE CELL_KIND_NONE = 0, CELL_KIND_TEXT = 1, CELL_KIND_NUMBER = 2, CELL_KIND_FORMULA = 3,
                      CELL_KIND_LEFT_OUT = 4;

// WriteTableRecords flags.
inline constexpr int WRITE_OBJECTS = 0x01;  // embedded objects
inline constexpr int WRITE_LINKS = 0x02;    // settings, the DDE link block and cells

// Record 46 of the embedded objects belongs to the OLE layer above (exchange/ole), which fills
// these at start-up; while they are null no object is written and record 46 is passed over.
//   writeObjectRecord   the selected object (kind 6 streams, and other kinds with WRITE_OBJECTS),
//                       with its anchor or with anchor and offsets 0; 1 when written
//   writeTableObjects   every object of the table, in drawing order (kind 5 with WRITE_OBJECTS)
//   readObjectRecord    record 46 after its header: the object into the current table (only the
//                       placement and the size with styleOnly); *length the bytes after the header
struct ObjectRecordHooks {
  int (*writeObjectRecord)(bool keepAnchor) = nullptr;
  void (*writeTableObjects)() = nullptr;
  void (*readObjectRecord)(bool styleOnly, DWORD* length) = nullptr;
};
extern ObjectRecordHooks objectRecordHooks;

// Writes a whole stream (every layout above but the snapshot and the value table). 1.
int WriteTableRecords(HWND window, std::int16_t kind, const CellRange* range, bool memory, int flags);
// Seeks the output to 0; with the memory flag the REC_STREAM_END placeholder; REC_BOF, REC_RANGE.
void WriteStreamHeader(std::int16_t kind, const CellRange* range, bool memory);
// Without the flag REC_STREAM_END 0 at position 0; with it the current position, written at 0, the
// output left at that position.
void WriteStreamEndRecord(bool flag);
void WriteTableSettings(HWND window, bool partOfTable, bool memory);
void WriteFontsAndNumberFormats();
void WriteCellRecords(const CellRange* range, std::int16_t kind, bool values, bool formats);
void WriteCellRecord(const CellRecord* cell, std::int16_t column, std::int16_t row, bool values, bool formats);
void WriteRowColumnRecords(const CellRange* range, std::int16_t kind);
void WriteTableLinkBlock();
// The value table of a range of kind 1, 2 or 3 (no rows for other kinds).
void WriteValueTableRows(const CellRange* range, std::int16_t kind);
// A whole value-table stream: header with the memory flag, the rows, REC_EOF.
void WriteValueTable(const CellRange* range, std::int16_t kind);

// The range a whole table is written with: {1, 1, lastUsedColumn + 1, last used row}.
CellRange WholeTableRange();
