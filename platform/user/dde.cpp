// The DDE blocks (dde.h).
#include "platform/user/dde.h"

#include <cstring>

#include "platform/kernel/memory.h"

namespace {

// Builds and reads DDE blocks: a flags word and a format word, then the data. Words are stored
// byte by byte, low byte first, so the layout does not depend on the host's byte order or
// alignment; 0x1234 becomes 34 12.
void PutWord(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value & 0xFF);
  at[1] = static_cast<BYTE>(value >> 8);
}

WORD GetWord(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

}  // namespace

HGLOBAL MakeDdeBlock(WORD flags, WORD format, const void* data, DWORD size) {
  // Keeps the sum below from wrapping: a size of 0xFFFFFFFC plus the 4 header bytes would come to
  // 0.
  if (size > 0xFFFFFFFFu - DDE_HEADER_SIZE) return 0;
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, DDE_HEADER_SIZE + size);
  if (block == 0) return 0;
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  if (bytes == nullptr) {
    GlobalFree(block);
    return 0;
  }
  PutWord(bytes, flags);
  PutWord(bytes + 2, format);
  if (size != 0 && data != nullptr) std::memcpy(bytes + DDE_HEADER_SIZE, data, size);
  GlobalUnlock(block);
  return block;
}

bool ReadDdeBlockHeader(HGLOBAL block, DdeBlockHeader* header) {
  *header = DdeBlockHeader{0, 0};
  if (block == 0 || GlobalSize(block) < DDE_HEADER_SIZE) return false;
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
  if (bytes == nullptr) return false;
  header->flags = GetWord(bytes);
  header->format = GetWord(bytes + 2);
  GlobalUnlock(block);
  return true;
}

DWORD GetDdeDataSize(HGLOBAL block) {
  const DWORD size = block != 0 ? GlobalSize(block) : 0;
  // The comparison guards the unsigned subtraction: 10 bytes give 6, while 3 give 0 instead of a
  // huge count.
  return size > DDE_HEADER_SIZE ? size - DDE_HEADER_SIZE : 0;
}
