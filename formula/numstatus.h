// The result of the numeric kernels and dispatchers. The evaluator stores a non-zero status as the
// formula's error code, so the numbers are those of the formula errors.
#pragma once

#include <cstdint>

using NumericStatus = std::uint8_t;

inline constexpr NumericStatus NS_OK = 0;
inline constexpr NumericStatus NS_DIV_ZERO = 3;    // division by zero
inline constexpr NumericStatus NS_DOMAIN = 4;      // an argument outside the domain, or no result
inline constexpr NumericStatus NS_NOT_HANDLED = 7; // an opcode the dispatcher does not compute
