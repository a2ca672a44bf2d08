// Native record framing (exchange/records.h).
#include "exchange/records.h"

#include <cstring>

#include "core/bytes.h"
#include "core/recordcodes.h"
#include "exchange/stream.h"

// Puts framed records on the current output stream and walks records on the current input stream,
// going through the stream layer's current-stream calls for every byte. Writers send header and
// payload one after the other; the walker reads a header, works out where the next record starts
// and leaves the input at the payload.
void WriteRecord(WORD code, const void* payload, WORD length) {
  BYTE buffer[256];
  WriteLE16(buffer, code);
  WriteLE16(buffer + 2, length);
  // Up to 252 payload bytes (256 less the 4-byte header) travel with the header; a longer payload
  // goes straight from the caller's memory.
  if (length <= sizeof buffer - RECORD_HEADER_SIZE) {
    if (length != 0) std::memcpy(buffer + RECORD_HEADER_SIZE, payload, length);
    WriteOutputBlock(buffer, RECORD_HEADER_SIZE + length);
    return;
  }
  WriteOutputBlock(buffer, RECORD_HEADER_SIZE);
  WriteOutputBlock(payload, length);
}

void WriteLongRecord(WORD code, const void* payload, std::size_t length) {
  if (length > MAX_RECORD_PAYLOAD) {
    StreamError(IDS_WRITE_ERROR, streams.currentOutputStream);
    return;
  }
  WriteRecord(code, payload, static_cast<WORD>(length));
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

WORD ReadRecordHeader(std::uint64_t* position, DWORD* length, std::uint64_t end) {
  *length = 0;
  const std::uint64_t start = *position;
  // The seek below takes a signed 32-bit offset, so a start beyond 0x7FFFFFFF ends the walk.
  if (start + RECORD_HEADER_SIZE > end || start > 0x7FFFFFFF) return 0;
  if (SeekCurrentStream(1, static_cast<std::int32_t>(start), 0) != static_cast<std::int32_t>(start)) return 0;
  BYTE header[RECORD_HEADER_SIZE];
  if (ReadInputBlock(header, RECORD_HEADER_SIZE) != RECORD_HEADER_SIZE) return 0;
  const WORD code = ReadLE16(header);
  std::uint64_t payload = ReadLE16(header + 2);
  if (code == REC_OBJECT) {
    // The length field is no length: the image size follows the placement.
    BYTE placement[OBJECT_PLACEMENT_SIZE + 4];
    // For an image of 100 bytes the payload is 34 + 4 + 100 = 138, and the next record starts 142
    // bytes after this one.
    if (start + RECORD_HEADER_SIZE + sizeof placement > end || ReadInputBlock(placement, sizeof placement) != sizeof placement) return 0;
    payload = sizeof placement + static_cast<std::uint64_t>(ReadLE32(placement + OBJECT_PLACEMENT_SIZE));
    // Back to just behind the header, so the caller reads the placement itself.
    if (SeekCurrentStream(1, static_cast<std::int32_t>(start + RECORD_HEADER_SIZE), 0) < 0) return 0;
  }
  const std::uint64_t next = start + RECORD_HEADER_SIZE + payload;
  if (next > end || payload > 0xFFFFFFFFu) return 0;
  *position = next;
  *length = static_cast<DWORD>(payload);
  return code;
}
