// Engine settings: reading them from the host's INI file at start-up and writing them back.
#include "core/settings.h"

#include "core/helpers.h"
#include "core/lifecycle.h"
#include "platform/windows.h"

EngineSettings engineSettings;

void ResetEngineSettings() { engineSettings = EngineSettings{}; }

namespace {

constexpr const char* SECTION_SYSTEM = "System Settings";
constexpr const char* SECTION_OPTIONS = "Options";
constexpr const char* SECTION_CLEAR_CUT = "Clear and Cut Options";
constexpr const char* KEY_SEPARATORS = "Cell Edit Separators";
constexpr int COLOUR_TEXT_SIZE = 100;

// "@#$%&*[]{}()<>/\"',.;:!?": the default word separators of the in-cell editor.
constexpr const char* DEFAULT_SEPARATORS = "@#$%&*[]{}()<>/\"',.;:!?";

struct ColourKey {
  const char* key;
  const char* defaultText;
  COLORREF EngineSettings::*field;
};
// In the order they are read and written.
constexpr ColourKey COLOUR_KEYS[] = {
    {"Strip", "12632256", &EngineSettings::faceColour},
    {"Grid", "8421504", &EngineSettings::gridColour},
    {"Background label", "12632256", &EngineSettings::backgroundLabelColour},
    {"Foreground label", "0", &EngineSettings::foregroundLabelColour},
};

struct ClearCutKey {
  const char* key;
  ClearCutPart part;
};
// The order in which the switches are read, and the different order in which they are written.
constexpr ClearCutKey CLEAR_CUT_READ_ORDER[] = {
    {"Formulas", CC_FORMULAS}, {"Values", CC_VALUES},   {"Text", CC_TEXT},           {"Font", CC_FONT},
    {"Numeric", CC_NUMERIC},   {"Borders", CC_BORDERS}, {"Alignment", CC_ALIGNMENT}, {"Shadow", CC_SHADOW},
};
constexpr ClearCutKey CLEAR_CUT_WRITE_ORDER[] = {
    {"Formulas", CC_FORMULAS}, {"Values", CC_VALUES},       {"Text", CC_TEXT},       {"Font", CC_FONT},
    {"Numeric", CC_NUMERIC},   {"Alignment", CC_ALIGNMENT}, {"Borders", CC_BORDERS}, {"Shadow", CC_SHADOW},
};

COLORREF ReadColour(const char* key, const char* defaultText) {
  char text[COLOUR_TEXT_SIZE];
  GetPrivateProfileString(SECTION_SYSTEM, key, defaultText, text, COLOUR_TEXT_SIZE, lifecycle.hostIniPath);
  // A text that is not a number converts as far as its leading digits go.
  return static_cast<COLORREF>(ParseLongText(text));
}

// Reads the next decimal number of `text` from `*cursor` on, skipping leading blanks.
int NextDecimal(const char* text, int* cursor) {
  while (text[*cursor] == ' ') ++*cursor;
  const int value = ParseIntText(text + *cursor);
  while (text[*cursor] != ' ' && text[*cursor] != '\0') ++*cursor;
  return value;
}

}  // namespace

COLORREF ReadWindowColour() {
  char text[COLOUR_TEXT_SIZE];
  GetProfileString("colors", "Window", "255 255 255", text, COLOUR_TEXT_SIZE);
  int cursor = 0;
  const int red = NextDecimal(text, &cursor);
  const int green = NextDecimal(text, &cursor);
  const int blue = NextDecimal(text, &cursor);
  engineSettings.windowColour =
      RGB(static_cast<BYTE>(red & 0xFF), static_cast<BYTE>(green & 0xFF), static_cast<BYTE>(blue & 0xFF));
  return engineSettings.windowColour;
}

int LoadSettings() {
  EngineSettings& s = engineSettings;
  const char* ini = lifecycle.hostIniPath;
  s.waitCursor = LoadCursor(0, IDC_WAIT);
  s.columnBorderCursor = LoadSuiteCursor(IDC_COLUMN_BORDER);
  s.rowBorderCursor = LoadSuiteCursor(IDC_ROW_BORDER);
  s.arrowCursor = LoadCursor(0, IDC_ARROW);

  for (const ColourKey& colour : COLOUR_KEYS) s.*colour.field = ReadColour(colour.key, colour.defaultText);
  GetPrivateProfileString(SECTION_SYSTEM, "Default Font", "Arial", s.defaultFontFace, FONT_FACE_SIZE, ini);

  s.showPageBreaks = static_cast<WORD>(GetPrivateProfileInt(SECTION_OPTIONS, "Page Breaks", 0, ini));
  // The blank in front always counts as a separator; the text after it is what the INI holds.
  s.cellEditSeparators[0] = ' ';
  GetPrivateProfileString(SECTION_OPTIONS, KEY_SEPARATORS, DEFAULT_SEPARATORS, CellEditSeparatorsText(),
                          SEPARATORS_TEXT_MAX + 1, ini);
  s.sizeType = static_cast<WORD>(GetPrivateProfileInt(SECTION_OPTIONS, "Size Type", 4, ini));

  // Only the low byte of each switch is kept: 256 reads as off.
  for (const ClearCutKey& option : CLEAR_CUT_READ_ORDER) {
    s.clearCutOptions.remove[option.part] =
        LOBYTE(static_cast<WORD>(GetPrivateProfileInt(SECTION_CLEAR_CUT, option.key, 1, ini)));
  }
  ReadWindowColour();
  return 1;
}

extern "C" int BRAXELSAVEDESKTOP() {
  const EngineSettings& s = engineSettings;
  const char* ini = lifecycle.hostIniPath;
  OFSTRUCT info;
  if (OpenFile(ini, &info, OF_EXIST) == HFILE_ERROR) return -1;

  BOOL last = 0;
  auto write = [&](const char* section, const char* key, const char* value) {
    last = WritePrivateProfileString(section, key, value, ini);
  };
  char text[16];
  for (const ColourKey& colour : COLOUR_KEYS) {
    wsprintf(text, "%lu", static_cast<DWORD>(s.*colour.field));  // %lu reads a DWORD
    write(SECTION_SYSTEM, colour.key, text);
  }
  write(SECTION_OPTIONS, "Page Breaks", s.showPageBreaks != 0 ? "1" : "0");
  wsprintf(text, "%u", s.sizeType);
  write(SECTION_OPTIONS, "Size Type", text);
  write(SECTION_OPTIONS, KEY_SEPARATORS, s.cellEditSeparators + 1);
  for (const ClearCutKey& option : CLEAR_CUT_WRITE_ORDER) {
    write(SECTION_CLEAR_CUT, option.key, s.clearCutOptions.remove[option.part] != 0 ? "1" : "0");
  }
  return last;
}
