// The interface between the sheet module and its converter libraries: the one entry point every
// converter exports ("ConverterEntry"), the callback the module hands it (QVCONTROLENTRY), and the
// records both sides read. A converter includes this header alone and links nothing of the module:
// it reaches the table only through the callback and its stream only through the three
// procedures the StreamObject carries.
//
// Records that hold pointers keep the natural layout of their fields (a pointer is a native
// pointer, aligned as the compiler aligns it), as the StreamObject does; the four format blocks
// (62, 864 and 844 bytes) and the view record (23 bytes) are byte layouts, little-endian, with
// the offsets below.
//
// Unwinding: a stream failure inside a converter call Throws (a C++ exception) from the stream
// procedure through the converter to the module's Catch. Converters are C++ code built with
// unwind tables and must not catch what they did not throw (no catch (...) that swallows).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// ---- The converter entry point --------------------------------------------------------------

// WORD ConverterEntry(WORD operation, uintptr_t first, uintptr_t second, DWORD option)
using ConverterEntryProc = WORD (*)(WORD operation, std::uintptr_t first, std::uintptr_t second, DWORD option);
inline constexpr const char* CONVERTER_ENTRY_NAME = "ConverterEntry";

inline constexpr WORD CONV_INIT = 0;                // first: QvControlEntryProc* (the cell); 0 accepts
inline constexpr WORD CONV_NEXT_EXPORT_FORMAT = 2;  // first: const ConverterFormat** out; 0 while given
inline constexpr WORD CONV_NEXT_IMPORT_FORMAT = 3;  // as 2
inline constexpr WORD CONV_IMPORT = 5;              // first: StreamObject*; second: const ConverterFormat*
inline constexpr WORD CONV_EXPORT = 6;              // as 5; option 0
inline constexpr WORD CONV_ERROR_TEXT = 7;          // first: char[CONV_ERROR_TEXT_SIZE]; second: the result
inline constexpr WORD CONV_ABORT = 8;               // first: StreamObject*; second: the format

inline constexpr WORD CONV_OK = 0;
inline constexpr WORD CONV_NO_ENTRY = 5;       // the module's own result for a slot without entry
inline constexpr WORD CONV_NO_TEXT = 4;        // CONV_ERROR_TEXT: the converter has no text
inline constexpr WORD CONV_WARNING = 0x8000;   // a result with this bit counts as success
inline constexpr int CONV_ERROR_TEXT_SIZE = 64;

// A format a converter offers; it owns the record and its texts, the module only reads them.
struct ConverterFormat {
  WORD clipboardFormat;     // clipboard format id, 0 when it has none
  const char* extension;    // default file extension, without dot
  const char* pattern;      // filter patterns separated by ';' ("*.csv;*.txt")
  const char* description;  // shown in the file dialogs' type list
  BYTE reserved[6];         // not read by the module
  const char* name;         // format name; "BIFF5" selects the compound-file stream "BOOK"
  const char* secondName;   // given out with the name for clipboard formats
};

// The interface fields at the head of the module's StreamObject, as a converter sees them: the
// mode it was opened with and the three stream procedures, which take the StreamObject itself
// (an incomplete type here). A failing procedure does not return. Call them through the helpers
// below, which pass the stream as the procedures' own type.
struct StreamObject;
using ConverterStreamWrite = DWORD (*)(StreamObject* stream, const void* source, DWORD count);
using ConverterStreamRead = DWORD (*)(StreamObject* stream, void* destination, DWORD count);
using ConverterStreamSeek = std::int32_t (*)(StreamObject* stream, std::int32_t offset, WORD origin);
struct ConverterStream {
  WORD mode;
  ConverterStreamWrite write;  // bytes written
  ConverterStreamRead read;    // bytes read; fewer at the end of the stream
  ConverterStreamSeek seek;    // origin 0 start, 1 position, 2 end; the new position
};
// `stream` is the first argument of CONV_IMPORT and CONV_EXPORT.
inline DWORD ConverterWrite(std::uintptr_t stream, const void* source, DWORD count) {
  auto* object = reinterpret_cast<StreamObject*>(stream);
  return reinterpret_cast<const ConverterStream*>(stream)->write(object, source, count);
}
inline DWORD ConverterRead(std::uintptr_t stream, void* destination, DWORD count) {
  auto* object = reinterpret_cast<StreamObject*>(stream);
  return reinterpret_cast<const ConverterStream*>(stream)->read(object, destination, count);
}

// ---- The cell access callback ---------------------------------------------------------------

// WORD QVCONTROLENTRY(WORD command, WORD first, WORD second, void* data, uintptr_t last)
using QvControlEntryProc = WORD (*)(WORD command, WORD first, WORD second, void* data, std::uintptr_t last);

inline constexpr WORD CTRL_PUT_TEXT = 1;
inline constexpr WORD CTRL_PUT_NUMBER = 2;
inline constexpr WORD CTRL_PUT_FORMULA = 3;
inline constexpr WORD CTRL_GET_VALUE = 4;
inline constexpr WORD CTRL_FIRST_CELL = 5;
inline constexpr WORD CTRL_NEXT_CELL = 6;
inline constexpr WORD CTRL_GET_RANGE = 7;
inline constexpr WORD CTRL_SET_RANGE = 8;
inline constexpr WORD CTRL_SELECT_USED = 9;
inline constexpr WORD CTRL_PUT_TYPED = 10;
inline constexpr WORD CTRL_SET_ATTRIBUTE = 11;
inline constexpr WORD CTRL_SET_ROW_HEIGHT = 12;
inline constexpr WORD CTRL_SET_COLUMN_WIDTH = 13;
inline constexpr WORD CTRL_SET_GRID_LINES = 14;
inline constexpr WORD CTRL_GET_FONT_TABLE = 15;
inline constexpr WORD CTRL_GET_CELL_FORMAT = 16;
inline constexpr WORD CTRL_GET_CELL_RUNS = 17;
inline constexpr WORD CTRL_GET_CELL_TEXT = 18;
inline constexpr WORD CTRL_GET_USED_RANGE = 19;
inline constexpr WORD CTRL_GET_COLUMNS_WIDTH = 20;
inline constexpr WORD CTRL_GET_VIEW = 21;
inline constexpr WORD CTRL_APPLY_FORMAT = 22;
inline constexpr WORD CTRL_GET_CELL_FORMAT_EX = 23;

inline constexpr WORD CTRL_OK = 0;
inline constexpr WORD CTRL_FAILED = 2;
inline constexpr WORD CTRL_BAD_COMMAND = 3;
inline constexpr WORD CTRL_NO_MORE_CELLS = 4;

// Limits of the cell commands: a column or row outside these gives CTRL_FAILED.
inline constexpr WORD CTRL_MAX_COLUMN = 256;
inline constexpr WORD CTRL_MAX_ROW = 16384;

// CTRL_GET_CELL_TEXT copies at most this many characters and the NUL: the buffer holds 256 bytes.
inline constexpr int CTRL_CELL_TEXT_SIZE = 256;

// Option bits of the cell walk (CTRL_FIRST_CELL, CTRL_NEXT_CELL; the last parameter).
inline constexpr DWORD WALK_NO_FORMAT = 0x0001;    // with 0x0004: the format id is not written
inline constexpr DWORD WALK_DISPLAY_TEXT = 0x0002; // displayText in place of kind and value
inline constexpr DWORD WALK_FORMAT_ID = 0x0004;    // formatId written (without 0x0001)
inline constexpr DWORD WALK_POSITION_ONLY = 0x0008;  // CTRL_NEXT_CELL: column and row only

inline constexpr WORD CELL_KIND_NONE = 0, CELL_KIND_TEXT = 1, CELL_KIND_NUMBER = 2, CELL_KIND_FORMULA = 3;

struct ConverterRange {  // 1-based, as the module's CellRange
  std::int16_t left, top, right, bottom;
};

// The cell walk's record, in the converter's memory.
struct ConverterCellInfo {
  WORD column;
  WORD row;
  WORD formatId;            // with WALK_FORMAT_ID and without WALK_NO_FORMAT
  WORD kind;                // without WALK_DISPLAY_TEXT: CELL_KIND_
  const void* value;        // without WALK_DISPLAY_TEXT, kinds 1 to 3: text, 8-byte double, formula record
  const char* displayText;  // with WALK_DISPLAY_TEXT: the text as shown, valid until the next command
};

// CTRL_GET_VALUE: kind CELL_KIND_NONE, _TEXT or _NUMBER and the value's data. A formula cell
// gives its cached result: a number (kind 2) or a text or error text (kind 1).
struct ConverterValue {
  WORD kind;
  const void* value;
};

// CTRL_GET_RANGE, CTRL_SET_RANGE, CTRL_GET_USED_RANGE.
struct ConverterRangeRecord {
  WORD kind;  // the selection kind (3 cells, 5 the whole table ...)
  ConverterRange range;
};

// CTRL_SET_ATTRIBUTE.
inline constexpr WORD CTRL_ATTR_FONT = 0;          // value: the module's TextAttributes
inline constexpr WORD CTRL_ATTR_ALIGNMENT = 1;     // value: alignment byte
inline constexpr WORD CTRL_ATTR_BORDERS = 2;       // value: the module's 35-byte BorderBlock
inline constexpr WORD CTRL_ATTR_NUMBER_FORMAT = 3; // value: FormatId byte
inline constexpr WORD CTRL_ATTR_FACE = 4;          // value: ConverterFaceRecord
struct ConverterAttribute {
  WORD kind;
  const void* value;
};
struct ConverterFaceRecord {
  BYTE reserved[5];
  BYTE faceIndex;          // out: the face's index in the table's face table, 0 when not added
  const char* faceName;
  BYTE pitchAndFamily;
};

// CTRL_GET_FONT_TABLE: the table's face entries (locked while the converter runs) and their count.
struct ConverterFontTable {
  const void* faces;
  WORD count;
};

// CTRL_APPLY_FORMAT: the module's TextAttributes, applied from `first` to the end of the text.
struct ConverterApplyFormat {
  const void* attributes;
  WORD first;
};

// ---- Byte layouts ---------------------------------------------------------------------------

// CTRL_GET_CELL_FORMAT: 62 bytes.
inline constexpr std::size_t FORMAT_BLOCK_SIZE = 62;
inline constexpr std::size_t FB_NUMBER_FORMAT = 0, FB_PATTERN = 1, FB_FOREGROUND = 3, FB_BACKGROUND = 7,
                             FB_SIDE_FLAGS = 11, FB_SIDE_STYLES = 13, FB_SIDE_COLOURS = 17, FB_FONT_COLOUR = 33,
                             FB_FONT_SIZE = 37, FB_FACE = 38, FB_UNDERLINE = 44, FB_ITALIC = 46, FB_BOLD = 48,
                             FB_STRIKEOUT = 50, FB_COLUMN_WIDTH = 52, FB_ROW_HEIGHT = 54, FB_ALIGNMENT = 56,
                             FB_OFFSET = 58;
inline constexpr WORD FB_NO_SHADING = 0xFFFF;

// A run entry of the two run blocks: 25 bytes.
inline constexpr std::size_t RUN_ENTRY_SIZE = 25, RUN_ENTRIES = 32;
inline constexpr std::size_t RE_FACE = 0, RE_SIZE = 1, RE_COLOUR = 2, RE_STYLE = 6, RE_SCRIPT_OFFSET = 7,
                             RE_SCRIPT_SIZE = 9, RE_SPACING = 11, RE_FIRST = 13, RE_LENGTH = 15,
                             RE_UNDERLINE = 17, RE_ITALIC = 19, RE_BOLD = 21, RE_STRIKEOUT = 23;
inline constexpr WORD RUN_TO_END = 255;

// CTRL_GET_CELL_RUNS: 864 bytes.
inline constexpr std::size_t RUNS_BLOCK_SIZE = 864;
inline constexpr std::size_t RB_NUMBER_FORMAT = 0, RB_RUNS = 1, RB_COUNTER = 801, RB_PATTERN = 803,
                             RB_FOREGROUND = 805, RB_BACKGROUND = 809, RB_SIDE_FLAGS = 813, RB_SIDE_STYLES = 815,
                             RB_SIDE_COLOURS = 819, RB_COLUMN_WIDTH = 854, RB_ROW_HEIGHT = 856,
                             RB_ALIGNMENT = 858, RB_OFFSET = 860;

// CTRL_GET_CELL_FORMAT_EX: 844 bytes.
inline constexpr std::size_t FORMAT_EX_BLOCK_SIZE = 844;
inline constexpr std::size_t FX_PATTERN = 0, FX_FOREGROUND = 2, FX_BACKGROUND = 6, FX_SIDE_FLAGS = 10,
                             FX_SIDE_STYLES = 12, FX_SIDE_COLOURS = 16, FX_COLUMN_WIDTH = 32, FX_ROW_HEIGHT = 34,
                             FX_ALIGNMENT = 36, FX_OFFSET = 38, FX_RUNS = 42, FX_COUNT = 842;

// CTRL_GET_VIEW: 23 bytes.
inline constexpr std::size_t VIEW_RECORD_SIZE = 23;
inline constexpr std::size_t VR_KIND = 0, VR_SELECTION = 2, VR_GRID = 10, VR_WIDTH = 11, VR_HEIGHT = 13,
                             VR_FIRST_COLUMN = 15, VR_RESERVED = 17, VR_CURSOR_COLUMN = 19, VR_CURSOR_ROW = 21;

// ---- Helpers for both sides: little-endian fields of the byte layouts ------------------------

inline void PutAbiWord(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value & 0xFF);
  at[1] = static_cast<BYTE>(value >> 8);
}
inline void PutAbiDword(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
}
inline WORD GetAbiWord(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }
inline DWORD GetAbiDword(const BYTE* at) {
  return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
         (static_cast<DWORD>(at[3]) << 24);
}
