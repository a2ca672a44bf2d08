// The packed block of a table's number formats (PackedFormatTable): what files and the clipboard
// carry of a client's user codes, and the merge of such a block into a client.
//
// Layout, little-endian:
//   offset          size   field
//   0               2      total size of the data in bytes
//   2               1      number of built-in entries, always 30
//   3               1      n = 30 + the writer's mapCount
//   4               n      index map: bytes 0..29 hold 0..29, byte 30 + i the writer's userMap[i]
//                          (254 = deleted slot, else an entry follows)
//   4 + n           1      k = number of LocaleRecords (at least 1)
//   5 + n           21 k   LocaleRecords; record 0 is the writer's current settings
//   5 + n + 21 k    ...    for each index byte that is not 254, in index order: locale index (u8,
//                          into this block's records), length L (u8), L bytes of code, no NUL
// The writer's block has room for 200 records and a full-length code per entry (n * 258 + 4205
// bytes); the bytes past the total size are zero.
#pragma once

#include "platform/types.h"

// The client's user codes packed for files and the clipboard (a locked movable global block that
// the caller unlocks and frees; its size in *size), or null.
BYTE* PackFormatTable(WORD clientIndex, WORD* size);
// Merges a packed block (of *size bytes) into the client; on success the first n + 1 bytes of the
// block become the translation of the file's FormatIds (byte f for FormatId f, byte n = General)
// and *size = n + 1. 0 for a bad client or a malformed block (nothing is changed then).
int MergeFormatTable(WORD clientIndex, BYTE* block, WORD* size);
