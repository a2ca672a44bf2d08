// Native record framing: every record is a u16 code, a u16 payload length and the payload
// (little-endian), written to the current output stream and read from the current input stream
// (exchange/stream.h). One code breaks the rule: REC_OBJECT (46), whose length field is not a
// length; its record is the 4-byte header, 34 bytes of placement, a u32 image size and the image,
// and every walk over records steps over it by that u32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

inline constexpr DWORD RECORD_HEADER_SIZE = 4;
inline constexpr DWORD MAX_RECORD_PAYLOAD = 0xFFFF;
inline constexpr DWORD OBJECT_PLACEMENT_SIZE = 34;  // REC_OBJECT: placement before the u32 image size

// Writes the code, the length and, when the length is not 0, the payload (one stream write for
// a short payload).
void WriteRecord(WORD code, const void* payload, WORD length);
// The same for a payload whose length is not known to fit: a payload longer than a record can
// hold is refused, and the output stream fails with the write error (StreamError).
void WriteLongRecord(WORD code, const void* payload, std::size_t length);
// Skips `length` bytes of the current input stream (a payload that is not interpreted). 1 when
// they were all there, 0 when the input ended first.
int SkipInput(DWORD length);

// One step of a walk over the records of the current input stream: seeks the input to *position,
// reads the code and the payload length and leaves the input at the payload. *position becomes
// the position of the next record: past the payload, or for REC_OBJECT past the image (whose
// payload length, placement, size and image, is reported in *length). Positions are 64-bit, and
// a record that does not end inside the stream (at most `end`) or ends where it began gives code
// 0, as does a header that cannot be read: every walk moves forward and stays in the stream.
WORD ReadRecordHeader(std::uint64_t* position, DWORD* length, std::uint64_t end);
