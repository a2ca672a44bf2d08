// Fuzz target of the typed-entry parser. Input: the typed text (cut at 255 bytes); a first byte
// 0x01 switches to the German-style settings of the number-format tests for this input. The entry is parsed with and without
// font runs, its FormatId found among the built-in codes, the plain-number reader run, and the
// value rendered back through the inferred code.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "numfmt/formatcode.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/tests/german_locale.h"
#include "numfmt/textattr.h"
#include "numfmt/typedentry.h"

namespace {

std::int16_t FaceIndex(const char*) { return 1; }
std::int16_t FaceName(std::int16_t, char* name) {
  std::strcpy(name, "Arial");
  return 18;
}
FontRun* LinkRuns(FontRun* runs, std::int16_t) { return runs; }

const TextAttributes DEFAULTS = {0, 10, 0, 0, 0, 0, 0, {}};
const FontCallbackTable CALLBACKS = {FaceIndex, FaceName, LinkRuns, nullptr, &DEFAULTS};

// The US-style settings of the start (the defaults with iDate 0), or the German-style ones.
void UseSettings(bool german) {
  static IntlSettings us = [] {
    IntlSettings s = intl.settings;
    s.iDate = 0;
    return s;
  }();
  intl.settings = us;
  if (german) german_locale::UseAsSettings(&intl.settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = false;
  if (!ready) {
    ResetIntlState();
    RegisterFormatClient(&CALLBACKS);  // the built-in codes for the shape search (when resources load)
    SelectFormatClient(0);
    std::atexit(ResetNumberFormatState);  // the format heap goes before the leak check
    ready = true;
  }
  const bool german = size > 0 && data[0] == 0x01;
  if (german) {
    ++data;
    --size;
  }
  UseSettings(german);
  char text[256];
  const std::size_t n = size < 255 ? size : 255;
  std::memcpy(text, data, n);
  text[n] = '\0';

  char code[ENTRY_CODE_SIZE];
  double value = 0;
  EntryKind kind = ENTRY_NUMBER;
  const int result = ParseEntryText(text, nullptr, &DEFAULTS, &CALLBACKS, code, sizeof code, &value, &kind);
  if (result > 0 && code[0] != '\0') {
    char shown[300];
    WORD length = sizeof shown;
    FormatNumber(value, code, nullptr, &DEFAULTS, &CALLBACKS, nullptr, shown, &length);
  }
  // The same entry with three runs, the middle one bold and red.
  FontRun runs[3] = {};
  for (FontRun& run : runs) run.attributes = DEFAULTS;
  runs[1].attributes.styleBits = STYLE_BOLD;
  runs[1].attributes.colour = 0x0000FF;
  runs[0].runLength = static_cast<BYTE>(n / 3);
  runs[0].nextRun = &runs[1];
  runs[1].runLength = static_cast<BYTE>(n / 3);
  runs[1].nextRun = &runs[2];
  runs[2].runLength = 255;
  ParseEntryText(text, runs, &DEFAULTS, &CALLBACKS, code, sizeof code, &value, &kind);
  char small[8];
  ParseEntryText(text, runs, &DEFAULTS, &CALLBACKS, small, sizeof small, &value, &kind);
  GetFormatIdFromEntry(text, nullptr, nullptr, &value);
  ParseNumberText(text, &value);
  return 0;
}
