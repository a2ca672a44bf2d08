// X keysyms to virtual keys and Windows-1252 characters.
#include "platform/user/x11keysInt.h"

#include <X11/keysym.h>

#include <string>

#include "platform/kernel/names.h"
#include "platform/user/keys.h"

namespace {

struct KeysymKey {
  unsigned long keysym;
  int key;
  bool extended;
};

constexpr KeysymKey kNamedKeys[] = {
    {XK_BackSpace, VK_BACK, false},   {XK_Tab, VK_TAB, false},         {XK_ISO_Left_Tab, VK_TAB, false},
    {XK_Return, VK_RETURN, false},    {XK_KP_Enter, VK_RETURN, true},  {XK_Escape, VK_ESCAPE, false},
    {XK_space, VK_SPACE, false},      {XK_Prior, VK_PRIOR, true},      {XK_Next, VK_NEXT, true},
    {XK_End, VK_END, true},           {XK_Home, VK_HOME, true},        {XK_Left, VK_LEFT, true},
    {XK_Up, VK_UP, true},             {XK_Right, VK_RIGHT, true},      {XK_Down, VK_DOWN, true},
    {XK_Insert, VK_INSERT, true},     {XK_Delete, VK_DELETE, true},    {XK_Pause, VK_PAUSE, false},
    {XK_Print, VK_SNAPSHOT, true},    {XK_Scroll_Lock, VK_SCROLL, false}, {XK_Num_Lock, VK_NUMLOCK, true},
    {XK_Caps_Lock, VK_CAPITAL, false}, {XK_Shift_L, VK_SHIFT, false},  {XK_Shift_R, VK_SHIFT, false},
    {XK_Control_L, VK_CONTROL, false}, {XK_Control_R, VK_CONTROL, true}, {XK_Alt_L, VK_MENU, false},
    {XK_Alt_R, VK_MENU, true},        {XK_Meta_L, VK_MENU, false},     {XK_Meta_R, VK_MENU, true},
    {XK_ISO_Level3_Shift, VK_MENU, true}, {XK_Help, VK_HELP, false},   {XK_Clear, VK_CLEAR, false},
    {XK_minus, VK_OEM_MINUS, false},  {XK_equal, VK_OEM_PLUS, false},  {XK_bracketleft, VK_OEM_4, false},
    {XK_bracketright, VK_OEM_6, false}, {XK_semicolon, VK_OEM_1, false}, {XK_apostrophe, VK_OEM_7, false},
    {XK_grave, VK_OEM_3, false},      {XK_backslash, VK_OEM_5, false}, {XK_comma, VK_OEM_COMMA, false},
    {XK_period, VK_OEM_PERIOD, false}, {XK_slash, VK_OEM_2, false},
};

// The keypad as Num Lock makes it: digits and the decimal point, or the navigation keys.
constexpr KeysymKey kKeypadKeys[] = {
    {XK_KP_0, VK_NUMPAD0, false},     {XK_KP_1, VK_NUMPAD1, false},   {XK_KP_2, VK_NUMPAD2, false},
    {XK_KP_3, VK_NUMPAD3, false},     {XK_KP_4, VK_NUMPAD4, false},   {XK_KP_5, VK_NUMPAD5, false},
    {XK_KP_6, VK_NUMPAD6, false},     {XK_KP_7, VK_NUMPAD7, false},   {XK_KP_8, VK_NUMPAD8, false},
    {XK_KP_9, VK_NUMPAD9, false},     {XK_KP_Decimal, VK_DECIMAL, false}, {XK_KP_Separator, VK_DECIMAL, false},
    {XK_KP_Multiply, VK_MULTIPLY, false}, {XK_KP_Add, VK_ADD, false}, {XK_KP_Subtract, VK_SUBTRACT, false},
    {XK_KP_Divide, VK_DIVIDE, true},  {XK_KP_Enter, VK_RETURN, true}, {XK_KP_Home, VK_HOME, false},
    {XK_KP_End, VK_END, false},       {XK_KP_Prior, VK_PRIOR, false}, {XK_KP_Next, VK_NEXT, false},
    {XK_KP_Left, VK_LEFT, false},     {XK_KP_Right, VK_RIGHT, false}, {XK_KP_Up, VK_UP, false},
    {XK_KP_Down, VK_DOWN, false},     {XK_KP_Insert, VK_INSERT, false}, {XK_KP_Delete, VK_DELETE, false},
    {XK_KP_Begin, VK_CLEAR, false},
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

bool IsKeypadKeysym(unsigned long keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

}  // namespace

int VirtualKeyOfKeysym(unsigned long keysym, unsigned long typed, unsigned scan, bool* extended) {
  *extended = false;
  if (IsKeypadKeysym(keysym) || IsKeypadKeysym(typed)) {
    const unsigned long pad = IsKeypadKeysym(typed) ? typed : keysym;
    for (const KeysymKey& entry : kKeypadKeys) {
      if (entry.keysym == pad) {
        *extended = entry.extended;
        return entry.key;
      }
    }
    return 0;
  }
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<int>(VK_F1 + (keysym - XK_F1));
  for (const KeysymKey& entry : kNamedKeys) {
    if (entry.keysym == keysym) {
      *extended = entry.extended;
      return entry.key;
    }
  }
  for (const ScanKey& entry : kScanKeys) {
    if (entry.scan == scan) return entry.key;
  }
  // A key of a layout's own that types a character: the key for miscellaneous characters.
  if (AnsiOfKeysym(keysym) >= 0) return kMiscellaneousKey;
  return 0;
}

int AnsiOfCodePoint(std::uint32_t codePoint) {
  if (codePoint < 0x20 || codePoint == 0x7F) return -1;
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  // The one conversion of the platform (names.h) decides; encode the code point as UTF-8 for it.
  std::string utf8;
  if (codePoint < 0x800) {
    utf8 = {static_cast<char>(0xC0 | (codePoint >> 6)), static_cast<char>(0x80 | (codePoint & 0x3F))};
  } else if (codePoint < 0x10000) {
    utf8 = {static_cast<char>(0xE0 | (codePoint >> 12)), static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
            static_cast<char>(0x80 | (codePoint & 0x3F))};
  } else {
    return -1;
  }
  std::string ansi;
  if (!Utf8ToAnsi(utf8, ansi) || ansi.size() != 1) return -1;
  const int byte = static_cast<unsigned char>(ansi[0]);
  return (byte >= 0x80 && byte < 0xA0 && codePoint < 0xA0) ? -1 : byte;  // C1 controls type nothing
}

int AnsiOfKeysym(unsigned long keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<int>(keysym);
  if ((keysym & 0xFF000000UL) == 0x01000000UL) return AnsiOfCodePoint(static_cast<std::uint32_t>(keysym & 0xFFFFFFUL));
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
