// Private to the display backend: X keysyms to the virtual keys and Windows-1252 characters of the
// stand-in. The tables keep no state.
#pragma once

#include <cstdint>

// The virtual key of a key: `keysym` is the key's keysym at level 0 (no modifier), `typed` the
// keysym the keyboard gave with the modifiers (used for the keypad, whose keys change meaning with
// Num Lock), `scan` the key's scan code (X key code - 8), used for punctuation keys whose keysym
// has no key of its own on a US keyboard; a key of another layout that types a character and
// sits nowhere a US key does is VK_OEM_8 (0xDF). 0 when the key has no virtual key.
int VirtualKeyOfKeysym(unsigned long keysym, unsigned long typed, unsigned scan);

// The Windows-1252 character of a keysym, or -1 when it has none (function keys, dead keys,
// characters outside Windows-1252). Control characters (Return, Tab) count as none.
int AnsiOfKeysym(unsigned long keysym);

// The Windows-1252 byte of a Unicode code point, or -1 when it has none.
int AnsiOfCodePoint(std::uint32_t codePoint);
