// Fuzz target of the text converter's reader of comma-separated and tab-separated text. Input: a
// first byte whose low bit picks the delimiter (0 comma, 1 tab), then the file's bytes. The bytes
// are decoded from UTF-8 to Windows-1252 and read into fields; every field is written again and
// the written record read back, which must give the same fields.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "converters/textcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char delimiter = (data[0] & 1) != 0 ? '\t' : ',';
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t unmapped = 0;
  const std::string text = textcodec::Utf8ToCp1252(bytes, &unmapped);
  if (text.find('\0') != std::string::npos) std::abort();  // cells hold NUL-terminated texts
  std::vector<std::string> fields;
  std::string written;
  std::size_t lastRow = 0;
  textcodec::ReadDelimited(text, delimiter, [&](std::size_t column, std::size_t row, std::string_view field) {
    if (field.empty()) std::abort();
    (void)column;
    if (row < lastRow) std::abort();  // records come in order
    lastRow = row;
    fields.emplace_back(field);
    if (!written.empty()) written += delimiter;
    textcodec::AppendField(written, field, delimiter);
    return true;
  });
  std::vector<std::string> again;
  textcodec::ReadDelimited(written, delimiter, [&](std::size_t, std::size_t, std::string_view field) {
    again.emplace_back(field);
    return true;
  });
  if (again != fields) std::abort();
  // Back to UTF-8 and in again: the same text.
  if (textcodec::Utf8ToCp1252(textcodec::Cp1252ToUtf8(text), nullptr) != text) std::abort();
  return 0;
}
