// Font callbacks for tests that render or parse through a format client: two faces ("Arial" is
// face 0 and every name but "Courier", "Courier" face 1), 10-point default attributes, no run
// linking; and the set-up that registers them as the current format client.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/textattr.h"

namespace font_callbacks_fixture {

inline const TextAttributes DEFAULTS = {0, 10, 0, 0, 0, 0, 0, {}};
inline const char* const FACES[] = {"Arial", "Courier"};
inline std::int16_t FaceIndexOf(const char* name) { return std::strcmp(name, "Courier") == 0 ? 1 : 0; }
inline std::int16_t FaceNameOf(std::int16_t index, char* name) {
  std::strcpy(name, FACES[index == 1 ? 1 : 0]);
  return 18;
}
inline const FontCallbackTable CALLBACKS = {FaceIndexOf, FaceNameOf, nullptr, nullptr, &DEFAULTS};

// Loads the calendar names, registers CALLBACKS as a new format client, selects it and reloads
// the date order formats (call under ASSERT_NO_FATAL_FAILURE).
inline void SelectCallbackClient() {
  ASSERT_EQ(LoadCalendarNames(), 1);
  const BYTE client = RegisterFormatClient(&CALLBACKS);
  ASSERT_NE(client, 255);
  SelectFormatClient(client);
  ReloadDateOrderFormats();
}

}  // namespace font_callbacks_fixture
