// X keysyms to virtual keys and Windows-1252 characters.
#include "platform/user/x11keysInt.h"

#include <X11/keysym.h>

#include <string>

#include "platform/kernel/names.h"
#include "platform/user/keys.h"

namespace {

// Translates X key symbols two ways: to a virtual key code for the key pressed, and to the
// Windows-1252 byte it types. VirtualKeyOfKeysym goes from the keypad table to the letter, digit
// and function key ranges, then the named keys, then the position on the keyboard, and the first
// match wins. Only when all of those fail does it ask AnsiOfKeysym whether the key types anything.
// AnsiOfKeysym answers what it can from the keysym's own value and hands Unicode keysyms to
// AnsiOfCodePoint, where -1 means no character.
struct KeysymKey {
  unsigned long keysym;
  int key;
};

constexpr KeysymKey kNamedKeys[] = {
    {XK_BackSpace, VK_BACK},   {XK_Tab, VK_TAB},         {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},    {XK_KP_Enter, VK_RETURN},  {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},      {XK_Prior, VK_PRIOR},      {XK_Next, VK_NEXT},
    {XK_End, VK_END},           {XK_Home, VK_HOME},        {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},             {XK_Right, VK_RIGHT},      {XK_Down, VK_DOWN},
    {XK_Insert, VK_INSERT},     {XK_Delete, VK_DELETE},    {XK_Pause, VK_PAUSE},
    {XK_Print, VK_SNAPSHOT},    {XK_Scroll_Lock, VK_SCROLL}, {XK_Num_Lock, VK_NUMLOCK},
    {XK_Caps_Lock, VK_CAPITAL}, {XK_Shift_L, VK_SHIFT},  {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},        {XK_Meta_L, VK_MENU},     {XK_Meta_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU}, {XK_Help, VK_HELP},   {XK_Clear, VK_CLEAR},
    {XK_minus, VK_OEM_MINUS},  {XK_equal, VK_OEM_PLUS},  {XK_bracketleft, VK_OEM_4},
    {XK_bracketright, VK_OEM_6}, {XK_semicolon, VK_OEM_1}, {XK_apostrophe, VK_OEM_7},
    {XK_grave, VK_OEM_3},      {XK_backslash, VK_OEM_5}, {XK_comma, VK_OEM_COMMA},
    {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2},
};

// The keypad as Num Lock makes it: digits and the decimal point, or the navigation keys.
constexpr KeysymKey kKeypadKeys[] = {
    {XK_KP_0, VK_NUMPAD0},     {XK_KP_1, VK_NUMPAD1},   {XK_KP_2, VK_NUMPAD2},
    {XK_KP_3, VK_NUMPAD3},     {XK_KP_4, VK_NUMPAD4},   {XK_KP_5, VK_NUMPAD5},
    {XK_KP_6, VK_NUMPAD6},     {XK_KP_7, VK_NUMPAD7},   {XK_KP_8, VK_NUMPAD8},
    {XK_KP_9, VK_NUMPAD9},     {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Separator, VK_DECIMAL},
    {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD}, {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Divide, VK_DIVIDE},  {XK_KP_Enter, VK_RETURN}, {XK_KP_Home, VK_HOME},
    {XK_KP_End, VK_END},       {XK_KP_Prior, VK_PRIOR}, {XK_KP_Next, VK_NEXT},
    {XK_KP_Left, VK_LEFT},     {XK_KP_Right, VK_RIGHT}, {XK_KP_Up, VK_UP},
    {XK_KP_Down, VK_DOWN},     {XK_KP_Insert, VK_INSERT}, {XK_KP_Delete, VK_DELETE},
    {XK_KP_Begin, VK_CLEAR},
};

// The keys of a PC keyboard by scan code, as a US layout names them: for keysyms that no key of
// a US keyboard has (the letters of other layouts).
struct ScanKey {
  unsigned scan;
  int key;
};
constexpr ScanKey kScanKeys[] = {
    {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'}, {7, '6'}, {8, '7'}, {9, '8'}, {10, '9'}, {11, '0'},
    {12, VK_OEM_MINUS}, {13, VK_OEM_PLUS}, {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'}, {21, 'Y'},
    {22, 'U'}, {23, 'I'}, {24, 'O'}, {25, 'P'}, {26, VK_OEM_4}, {27, VK_OEM_6}, {30, 'A'}, {31, 'S'},
    {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'}, {38, 'L'}, {39, VK_OEM_1},
    {40, VK_OEM_7}, {41, VK_OEM_3}, {43, VK_OEM_5}, {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'}, {48, 'B'},
    {49, 'N'}, {50, 'M'}, {51, VK_OEM_COMMA}, {52, VK_OEM_PERIOD}, {53, VK_OEM_2}, {86, VK_OEM_5},
};

constexpr int kMiscellaneousKey = 0xDF;  // VK_OEM_8

// Relies on the keypad keysyms forming one contiguous block in keysym.h.
bool IsKeypadKeysym(unsigned long keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

}  // namespace

int VirtualKeyOfKeysym(unsigned long keysym, unsigned long typed, unsigned scan) {
  // The typed keysym wins when it is a keypad one, so Num Lock decides: a key with keysym
  // XK_KP_Home that typed XK_KP_7 gives VK_NUMPAD7, and VK_HOME when it typed XK_KP_Home.
  if (IsKeypadKeysym(keysym) || IsKeypadKeysym(typed)) {
    const unsigned long pad = IsKeypadKeysym(typed) ? typed : keysym;
    for (const KeysymKey& entry : kKeypadKeys) {
      if (entry.keysym == pad) return entry.key;
    }
    // A keypad keysym missing from the table ends here and is not looked up by scan code.
    return 0;
  }
  // Letter keys have the code of the capital whichever case the keysym has: XK_c is two past XK_a
  // and gives 'C'.
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>(keysym);
  // Both ranges run without gaps, so the offset carries over: XK_F5 gives VK_F1 + 4, which is
  // VK_F5.
  if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<int>(VK_F1 + (keysym - XK_F1));
  for (const KeysymKey& entry : kNamedKeys) {
    if (entry.keysym == keysym) return entry.key;
  }
  // Position decides for other layouts: on a French keyboard the key with XK_eacute has scan code
  // 3 and gives '2'.
  for (const ScanKey& entry : kScanKeys) {
    if (entry.scan == scan) return entry.key;
  }
  // A key of a layout's own that types a character: the key for miscellaneous characters.
  if (AnsiOfKeysym(keysym) >= 0) return kMiscellaneousKey;
  return 0;
}

int AnsiOfCodePoint(std::uint32_t codePoint) {
  if (codePoint < 0x20 || codePoint == 0x7F) return -1;
  // Windows-1252 agrees with ASCII here, so no conversion is needed.
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  // The one conversion of the platform (names.h) decides; encode the code point as UTF-8 for it.
  std::string utf8;
  if (codePoint < 0x800) {
    // Two bytes: U+00E9 becomes C3 A9.
    utf8 = {static_cast<char>(0xC0 | (codePoint >> 6)), static_cast<char>(0x80 | (codePoint & 0x3F))};
  } else if (codePoint < 0x10000) {
    // Three bytes: U+20AC becomes E2 82 AC.
    utf8 = {static_cast<char>(0xE0 | (codePoint >> 12)), static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
            static_cast<char>(0x80 | (codePoint & 0x3F))};
  } else {
    return -1;
  }
  std::string ansi;
  // A result of several bytes counts as no character, as a failed conversion does.
  if (!Utf8ToAnsi(utf8, ansi) || ansi.size() != 1) return -1;
  const int byte = static_cast<unsigned char>(ansi[0]);
  // The test on the code point keeps real characters in that byte range: U+20AC gives 0x80 and
  // passes, while U+0080 giving 0x80 is refused.
  return (byte >= 0x80 && byte < 0xA0 && codePoint < 0xA0) ? -1 : byte;  // C1 controls type nothing
}

int AnsiOfKeysym(unsigned long keysym) {
  // Latin-1 keysyms equal their characters, and Windows-1252 has the same bytes in these two
  // ranges.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<int>(keysym);
  // A Unicode keysym holds 0x01 in its top byte and the code point in the low 24 bits: 0x010020AC
  // is U+20AC.
  if ((keysym & 0xFF000000UL) == 0x01000000UL) return AnsiOfCodePoint(static_cast<std::uint32_t>(keysym & 0xFFFFFFUL));
  // Older keysyms whose values are not code points, so each needs its byte spelled out.
  switch (keysym) {
    case XK_EuroSign: return 0x80;
    case 0x1A9: return 0x8A;   // Scaron
    case 0x1B9: return 0x9A;   // scaron
    case 0x1AE: return 0x8E;   // Zcaron
    case 0x1BE: return 0x9E;   // zcaron
    case 0x13BC: return 0x8C;  // OE
    case 0x13BD: return 0x9C;  // oe
    case 0x13BE: return 0x9F;  // Ydiaeresis
    default: return -1;
  }
}
