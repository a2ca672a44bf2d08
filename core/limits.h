// The size of a table: rows 1..16384 and columns 1..256 ("A".."IV"). Every layer takes the limits
// from here.
#pragma once

#include <cstdint>

inline constexpr std::int16_t MAX_ROWS = 16384;
inline constexpr std::int16_t MAX_COLUMNS = 256;
