// The text converter's codec (textcodec.h).
#include "converters/textcodec.h"

#include <cstdio>
#include <cstdlib>

namespace textcodec {

namespace {

// The code points of bytes 0x80 to 0x9F; 0 for the five that 1252 leaves unassigned.
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The 1252 byte of a code point, or -1.
int ByteOf(char32_t code) {
  if (code < 0x80) return static_cast<int>(code);
  if (code >= 0xA0 && code <= 0xFF) return static_cast<int>(code);
  // The zero entries cannot match here, because code 0 has already returned above. The index gives
  // the byte: U+20AC sits at 0, giving 0x80, and U+0178 at 31, giving 0x9F.
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == code) return 0x80 + i;
  }
  // The five unassigned bytes travel as the C1 controls of the same number.
  if (code >= 0x80 && code < 0xA0 && kHigh[code - 0x80] == 0) return static_cast<int>(code);
  // U+0080 ends here, since byte 0x80 is taken by U+20AC, whereas U+0081 has returned as 0x81.
  return -1;
}

// Three bytes are enough because the codes come from single bytes or from kHigh, whose largest is
// U+2122; a code above U+FFFF would need a fourth branch. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8, std::size_t* unmapped) {
  std::string out;
  // Each pass below consumes at least one byte and appends exactly one, so the output never
  // outgrows the input.
  out.reserve(utf8.size());
  std::size_t bad = 0;
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      if (lead == 0) {
        out += '?';
        ++bad;
      } else {
        out += static_cast<char>(lead);
      }
      ++i;
      continue;
    }
    // Length 0 marks a byte that cannot start a sequence: a continuation byte (0x80 to 0xBF), or
    // 0xC0 and 0xC1, which could only start overlong forms. The test for 3 also catches 0xF5 and
    // above, which the next line takes back to 0.
    int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (lead >= 0xF5) length = 0;
    char32_t code = length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the
    // input is never read past it.
    bool valid = length != 0 && i + static_cast<std::size_t>(length) <= n;
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Well-formed bits can still hold a forbidden value: an overlong form such as E0 80 AF, a
    // surrogate such as ED A0 80, or a code above U+10FFFF such as F4 90 80 80.
    if (valid && ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                  (length == 4 && (code < 0x10000 || code > 0x10FFFF)))) {
      valid = false;
    }
    if (!valid) {
      // One '?' for the lead byte; the bytes after it are looked at again.
      out += '?';
      ++bad;
      ++i;
      continue;
    }
    const int byte = ByteOf(code);
    // A valid character that has no byte counts once, however long its sequence, since all its
    // bytes are skipped together below.
    if (byte < 0) {
      out += '?';
      ++bad;
    } else {
      out += static_cast<char>(byte);
    }
    i += static_cast<std::size_t>(length);
  }
  if (unmapped != nullptr) *unmapped = bad;
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else if (byte < 0xA0) {
      const char32_t code = kHigh[byte - 0x80];
      // Byte 0x81 has a zero entry and goes out as U+0081, which ByteOf turns back into 0x81; that
      // keeps the round trip exact.
      AppendUtf8(out, code != 0 ? code : byte);
    } else {
      AppendUtf8(out, byte);
    }
  }
  return out;
}

// The row counts records, not lines of the input, as a line break inside quotes does not raise it.
// The view given to the sink shows a buffer that the next field overwrites, so the sink must copy
// what it keeps.
bool ReadDelimited(std::string_view bytes, char delimiter, const FieldSink& field) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  if (n >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  std::size_t column = 0, row = 0;
  std::string text;
  while (i < n) {
    text.clear();
    // A quote opens a quoted field only as its first character; in ab"c it is plain text.
    if (bytes[i] == '"') {
      ++i;
      for (;;) {
        const std::size_t quote = bytes.find('"', i);
        if (quote == std::string_view::npos) {
          text.append(bytes.substr(i));
          i = n;
          break;
        }
        text.append(bytes.substr(i, quote - i));
        i = quote + 1;
        // Two quotes in a row stand for one and the field goes on; a single one closes it. For
        // "a""b" the loop appends a, then a quote, then b, and stops at the last quote.
        if (i < n && bytes[i] == '"') {
          text += '"';
          ++i;
          continue;
        }
        break;
      }
    }
    // The unquoted field, or what follows a closing quote, up to the delimiter or the line's end.
    std::size_t end = i;
    while (end < n && bytes[end] != delimiter && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    text.append(bytes.substr(i, end - i));
    i = end;
    // Empty fields are not reported but still move the counters, so ",,c" reports c at column 2.
    if (!text.empty() && !field(column, row, text)) return false;
    if (i >= n) break;
    if (bytes[i] == delimiter) {
      ++i;
      ++column;
      if (i == n) break;  // a delimiter at the very end: an empty last field
      continue;
    }
    // A line break: CRLF, LF or CR.
    if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    ++i;
    column = 0;
    ++row;
  }
  return true;
}

// Adds neither delimiter nor line end; those are the caller's part. An empty text adds nothing, so
// only its place between delimiters remains.
void AppendField(std::string& out, std::string_view text, char delimiter) {
  bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  for (const char c : text) {
    if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
      quote = true;
      break;
    }
  }
  if (!quote) {
    out.append(text);
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string NumberText(double value) {
  char buffer[40];
  // Starting at 15 keeps 0.1 as "0.1", since %G drops trailing zeros, while 1.0/3 needs 16 digits.
  // 17 digits identify any finite double. A NaN never compares equal, so it leaves the loop after
  // the last try with its text in the buffer.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

}  // namespace textcodec
