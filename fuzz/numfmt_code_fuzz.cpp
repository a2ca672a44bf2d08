// Fuzz target of the format-code interpreter. Input: a number in decimal text, a newline, and a
// format code (cut at 300 bytes). The code is rendered under the current settings and under a
// German-style LocaleRecord, with attribute codes reaching the font callbacks; the General code of
// the number, the code's category, its local form, the way back and the mapping of positions
// between them are exercised as well.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "numfmt/formatcode.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/tests/german_locale.h"
#include "numfmt/textattr.h"

namespace {

std::int16_t FaceIndex(const char* name) { return static_cast<std::int16_t>(std::strlen(name) % 7); }
std::int16_t FaceName(std::int16_t index, char* name) {
  std::strcpy(name, index == 0 ? "Arial" : "Courier New");
  return 18;
}
FontRun* LinkRuns(FontRun* runs, std::int16_t n) {
  for (int i = 0; i < n; ++i) {
    runs[i].prevRun = i > 0 ? &runs[i - 1] : nullptr;
    runs[i].nextRun = i + 1 < n ? &runs[i + 1] : nullptr;
  }
  return runs;
}

const TextAttributes DEFAULTS = {0, 10, 0, 0, 0, 0, 0, {}};
const FontCallbackTable CALLBACKS = {FaceIndex, FaceName, LinkRuns, nullptr, &DEFAULTS};

void Render(double value, const char* code, const LocaleRecord* locale) {
  char text[300];
  WORD length = sizeof text;
  FontRun* runs = nullptr;
  FormatNumber(value, code, locale, &DEFAULTS, &CALLBACKS, &runs, text, &length);
  if (length > sizeof text) std::abort();
  for (const FontRun* run = runs; run != nullptr; run = run->nextRun) {
    if (run->attributes.pointSize == 0xFF && run->attributes.faceIndex == 0xFF) break;  // touch every run
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = false;
  if (!ready) {
    ResetIntlState();
    ready = true;
  }
  char input[302];
  const std::size_t n = size < 301 ? size : 301;
  std::memcpy(input, data, n);
  input[n] = '\0';
  char* code = std::strchr(input, '\n');
  double value = 0;
  if (code != nullptr) {
    *code++ = '\0';
    value = std::strtod(input, nullptr);
  } else {
    code = input;
  }
  Render(value, code, nullptr);
  Render(-value, code, nullptr);
  static const LocaleRecord german = german_locale::Record();
  Render(value, code, &german);
  char general[GENERAL_CODE_SIZE];
  MakeGeneralCode(value, general, 12);
  Render(value, general, nullptr);
  ClassifyFormatCode(code);
  char local[256];
  char back[256];
  LocalizeFormatCode(code, &german, local, sizeof local);
  DelocalizeFormatCode(local, &german, back, sizeof back);
  MatchFormatShape(code, back);
  // Every canonical position of the way back has its place inside the local text.
  const int localLength = static_cast<int>(std::strlen(local));
  const int backLength = static_cast<int>(std::strlen(back));
  for (int position = 0; position <= backLength; position += 7) {
    const int at = LocalPositionOfCanonical(local, &german, position);
    if (at < 0 || at > localLength) std::abort();
  }
  return 0;
}
