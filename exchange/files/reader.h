// The record reader: turns a native record stream (exchange/files/writer.h) on currentInputStream
// back into the current table: whole tables, style files (styles and formats only), undo
// snapshots and pastes, which move the data by an offset to the target, may transpose it, clip it
// to the target range and apply the Paste Special options. Around it: the signature test, the
// scan for a stream's range and the lookup of one value in a value table.
//
// Every length is checked against its record's minimum and against where it goes: a record too
// short for what it must hold is passed over whole, a value longer than its destination is
// refused, positions are 64-bit and every step ends past its record and inside the stream (so a
// walk ends), REC_OBJECT is stepped over by its u32 image size. Formula records from the stream
// pass ValidateFormulaCode before they are stored. Face ordinals beyond the stream's REC_FONT
// records give face 0; row and column records take the cells' offset and target check, and
// their sizes are clamped to 0..MAX_LINE_SIZE twips. The reader's state lives for one call and is
// cleaned by a guard whatever way the call is left (a stream failure Throws through it).
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/tableparts.h"
#include "platform/types.h"
#include "sheetui/pasteoptions.h"

// ReadTableRecords flags.
inline constexpr BYTE READ_STYLE_ONLY = 4;              // exactly 4: styles and formats only
inline constexpr BYTE READ_SKIP_LEGACY_LINE_FORMATS = 0x01;
inline constexpr BYTE READ_SKIP_LEGACY_VALUES = 0x02;   // and the link block is not remembered
inline constexpr BYTE READ_SKIP_CELL_FORMATS = 0x08;

inline constexpr WORD MAX_LINE_SIZE = 32767;  // twips: the largest row height or column width read

// Reads the stream into the current table. With no target, or target kind 5, the target is the
// data range. 1 on success, 0 on failure (records already applied stay applied).
int ReadTableRecords(const CellRange* target, const CellRange* data, std::int16_t targetKind, std::int16_t dataKind,
                     const PasteSpecialOptions* options, BYTE flags);
// The whole-table read: range {1, 1, 256, 16384}, kinds 5, no options, flags 0.
int ReadWholeTable();
// True when the stream begins with REC_BOF (after one REC_STREAM_END) of either signature; the
// position is restored.
bool IsTableStream();
// The stream's REC_RANGE and kind; {1, 1, 1, 1} and 3 when the stream ends first.
std::int16_t ReadStreamRange(CellRange* range);
// The value at (column offset, row offset) of a value-table block: 1 number (8 bytes into the
// buffer), 2 text (with its NUL, at most bufferSize - 1 characters), 3 no such cell (also for a
// block 0), 0 outside the data range or a stream failure.
int LookupValueTableCell(HGLOBAL block, std::int16_t columnOffset, std::int16_t rowOffset, BYTE* buffer,
                         WORD bufferSize);
// While a table is read (linkBlockPosition set): the names and the saved data of link `index`
// from the file's DDE link block, the data in a new block (0 when the link was saved without
// data). False, with empty names and no block, when no table is read or the block does not hold
// that link whole: every node-table index inside its count, every entry non-zero and inside the
// block, names of 1 to 39 characters, sizes inside the block. The input position is kept.
bool ReadSavedLinkValue(char* server, char* topic, char* item, const LinkIndex& index, HGLOBAL* data);
// A FormatId of the stream through the number-format map of the read in progress.
BYTE MapLoadedNumberFormat(BYTE id);
