// The 27-byte form of TextAttributes.
#include "core/textattrs.h"

#include <cstring>

#include "core/bytes.h"

// Moves the record field by field to and from fixed byte offsets, so the file form depends on
// neither struct padding nor the machine's byte order; both functions must keep the same offsets.
void WriteTextAttributes(const TextAttributes& a, BYTE* bytes) {
  bytes[0] = a.faceIndex;
  bytes[1] = a.pointSize;
  WriteLE32(bytes + 2, a.colour);
  bytes[6] = a.styleBits;
  WriteLE16(bytes + 7, static_cast<std::uint16_t>(a.scriptOffset));
  WriteLE16(bytes + 9, static_cast<std::uint16_t>(a.scriptSize));
  WriteLE16(bytes + 11, static_cast<std::uint16_t>(a.charSpacing));
  std::memcpy(bytes + 13, a.reserved, sizeof a.reserved);
}

void ReadTextAttributes(const BYTE* bytes, TextAttributes* a) {
  a->faceIndex = bytes[0];
  a->pointSize = bytes[1];
  a->colour = ReadLE32(bytes + 2);
  a->styleBits = bytes[6];
  // The cast restores the sign: an offset of -3 is stored as 0xFFFD and reads back as -3.
  a->scriptOffset = static_cast<std::int16_t>(ReadLE16(bytes + 7));
  a->scriptSize = static_cast<std::int16_t>(ReadLE16(bytes + 9));
  a->charSpacing = static_cast<std::int16_t>(ReadLE16(bytes + 11));
  std::memcpy(a->reserved, bytes + 13, sizeof a->reserved);
}
