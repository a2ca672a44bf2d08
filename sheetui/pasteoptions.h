// The Paste Special options: what a paste of the native records takes from the pasted cells and
// how it combines pasted numbers with the target's. One record serves the Paste Special dialog,
// which keeps the last choices, and the record reader, which applies them cell by cell. Every
// field is a signed word; a null options pointer at the reader means the defaults below.
#pragma once

#include <cstdint>

// The operations of a paste that combine a pasted number with the target's.
inline constexpr std::int16_t PASTE_OP_NONE = 0, PASTE_OP_SUBTRACT = 1, PASTE_OP_ADD = 2, PASTE_OP_DIVIDE = 3,
                              PASTE_OP_MULTIPLY = 4;

struct PasteSpecialOptions {
  std::int16_t pasteText = 1;      // check 1219
  std::int16_t pasteFormulas = 1;  // check 1217
  std::int16_t pasteFormats = 1;   // check 1220
  std::int16_t pasteValues = 1;    // check 1218; enables the operations
  std::int16_t operation = PASTE_OP_NONE;  // radios 1221-1225
  std::int16_t transpose = 0;      // check 1226
  std::int16_t reverseOperands = 0;  // check 1227
};
