// Private to the number-format table (formattable.cpp) and its packed block (formatpack.cpp): the
// client lookup, the expanded built-in codes, the heap calls that never unwind, and the changes of
// maps and locale records that both make. Every change that can change what FindFormatByShape
// answers calls InvalidateShapes.
#pragma once

#include <cstddef>

#include "numfmt/formattable.h"

namespace format_table {

void InvalidateShapes();

// numberFormatHeap without unwinding: null on failure (and for 0 or too many bytes).
void* ReallocBlock(void* p, std::size_t n);
void FreeBlock(void* p);

// The registered client at the index, or null.
FormatClient* ClientAt(int index);

// The built-in code of id 0..29 (the expansion for the currency templates 8..11, copied into
// `buffer` when one is given); null when it cannot be had.
const char* BuiltinCode(int id, char* buffer, int size);

// Appends a map slot holding `nodeId`: the slot, or -1 when the map is full or cannot grow.
int AppendMapSlot(FormatClient* client, WORD nodeId);
FormatCodeNode* NodeById(FormatClient* client, WORD id);

// Removes locale record c of the client: later records move down, node indexes above c follow,
// and the array shrinks (freed when empty).
void RemoveLocaleRecord(FormatClient* client, int c);

}  // namespace format_table
