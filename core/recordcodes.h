// The codes of the native records: every stream the module writes or reads in its own terms
// (table files, memory blocks, embedded streams, style files, undo snapshots, the clipboard, DDE
// link values) is a sequence of records {u16 code, u16 payload length, payload}. Codes are part of
// files in the field: never renumber one, and never give a retired or unassigned code (6, 24-26,
// 43) a new meaning. A reader skips a record it does not know by its length; code 0 ends reading.
#pragma once

#include "platform/types.h"

inline constexpr WORD REC_END_OF_RECORDS = 0;  // never written: ends reading
inline constexpr WORD REC_BOF = 1;
inline constexpr WORD REC_EOF = 2;
inline constexpr WORD REC_LEGACY_CELL_FORMAT = 3;
inline constexpr WORD REC_FONT = 4;
inline constexpr WORD REC_FONT_COUNT = 5;
inline constexpr WORD REC_LEGACY_7 = 7;
inline constexpr WORD REC_LEGACY_CELL_VALUE = 8;
inline constexpr WORD REC_LEGACY_9 = 9;
inline constexpr WORD REC_RANGE = 10;
inline constexpr WORD REC_LINK_BLOCK = 11;
inline constexpr WORD REC_LEGACY_ROW_FORMAT = 12;
inline constexpr WORD REC_LEGACY_COLUMN_FORMAT = 13;
inline constexpr WORD REC_LEGACY_ROW_HEIGHT = 14;
inline constexpr WORD REC_LEGACY_COLUMN_WIDTH = 15;
inline constexpr WORD REC_STREAM_END = 16;
inline constexpr WORD REC_WINDOW = 17;
inline constexpr WORD REC_TABLE_OPTIONS = 18;
inline constexpr WORD REC_HEADER = 19;
inline constexpr WORD REC_FOOTER = 20;
inline constexpr WORD REC_PRINT_OPTIONS = 21;
inline constexpr WORD REC_COLUMN_BREAKS = 22;
inline constexpr WORD REC_ROW_BREAKS = 23;
inline constexpr WORD REC_LEGACY_27 = 27;
inline constexpr WORD REC_LINK_END = 28;
inline constexpr WORD REC_LINK_TABLE = 29;
inline constexpr WORD REC_LINK_SERVER = 30;  // node types inside the link block, not records
inline constexpr WORD REC_LINK_TOPIC = 31;
inline constexpr WORD REC_LINK_ITEM = 32;
inline constexpr WORD REC_VALUE_ROW = 33;
inline constexpr WORD REC_VALUE_CELL = 34;
inline constexpr WORD REC_RUN_LIST_COUNT = 35;
inline constexpr WORD REC_RUN_LIST = 36;
inline constexpr WORD REC_CELL_FORMAT_COUNT = 37;
inline constexpr WORD REC_CELL_FORMAT = 38;
inline constexpr WORD REC_ROW = 39;
inline constexpr WORD REC_COLUMN = 40;
inline constexpr WORD REC_CELL = 41;
inline constexpr WORD REC_NUMBER_FORMATS = 42;
inline constexpr WORD REC_STYLE_MAP_RESET = 44;
inline constexpr WORD REC_NAMED_STYLE = 45;
inline constexpr WORD REC_OBJECT = 46;  // its length field is not the payload length
