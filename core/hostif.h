// The host interface: the exported table and cell entries through which the host reads and
// writes tables (declared in module/exports.h). Each names its table by the table window, checks
// every argument (a window that is no table window, a null pointer, a cell outside 1..16384 x
// 1..256) and answers with its failure result without touching anything; the entries that store
// run as a command, so that an exhausted heap ends the entry with its failure result instead of
// leaving half a change. The cell record's text lies in one module buffer of HOST_TEXT_SIZE bytes,
// valid until the next BRAXELGETCELLRECORD; BRAXELDOEACHCELL gives each callback a record of its
// own, so that the callback may call any entry of the module.
#pragma once

#include "platform/types.h"

inline constexpr int HOST_TEXT_SIZE = 258;   // the record's text buffer, with the NUL
inline constexpr int HOST_STRING_MAX = 249;  // characters BRAXELSETSTRING stores
inline constexpr int MAX_WIDTH_POINTS = 576;
