// Native record framing (exchange/records.h).
#include "exchange/records.h"

#include "exchange/stream.h"

void WriteRecord(WORD code, const void* payload, WORD length) {
  WriteOutputWord(code);
  WriteOutputWord(length);
  if (length != 0) WriteOutput(payload, length);
}

int SkipInput(DWORD length) {
  BYTE buffer[256];
  while (length > 0) {
    const DWORD chunk = length < sizeof buffer ? length : static_cast<DWORD>(sizeof buffer);
    if (ReadInputBlock(buffer, chunk) != chunk) return 0;
    length -= chunk;
  }
  return 1;
}
