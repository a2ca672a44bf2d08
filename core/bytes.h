// Little-endian bytes: the one reader and writer of 16-, 32- and 64-bit values and doubles for
// everything that leaves memory or persists (files, the clipboard, streams, formula code, undo
// snapshots). Records are never written by casting a struct; each field goes through these.
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint16_t ReadLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void WriteLE16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint32_t ReadLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void WriteLE32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}
inline std::uint64_t ReadLE64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}
inline void WriteLE64(std::uint8_t* p, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}
// Doubles travel as their IEEE bits, low byte first.
inline double ReadLEDouble(const std::uint8_t* p) {
  const std::uint64_t bits = ReadLE64(p);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline void WriteLEDouble(std::uint8_t* p, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteLE64(p, bits);
}
