// Native record framing: every record is a u16 code, a u16 payload length and the payload,
// written to the current output stream (exchange/stream.h).
#pragma once

#include "platform/types.h"

// Writes the code, the length and, when the length is not 0, the payload.
void WriteRecord(WORD code, const void* payload, WORD length);
// Skips `length` bytes of the current input stream (a payload that is not interpreted). 1 when
// they were all there, 0 when the input ended first.
int SkipInput(DWORD length);
