// The text converter's codec: Windows-1252 <-> UTF-8, and delimited text (comma-separated values
// as RFC 4180 has them, and tab-separated text) read into fields and written from them. Plain
// functions over bytes, without the module, so that tests and the fuzz target call them directly.
//
// Reading: records end at CRLF, LF or CR; fields end at the delimiter; a field that starts with a
// double quote runs to the closing quote, holds delimiters and line breaks, and "" stands for one
// quote; characters after the closing quote up to the delimiter are kept as they come (a lenient
// reading of a malformed field). An unclosed quote runs to the end of the input. A final line
// break ends the last record and makes no empty record. A UTF-8 byte order mark is skipped.
// Writing: a field holding the delimiter, a quote, CR or LF, or starting or ending with a blank,
// is quoted with its quotes doubled; records end with CRLF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace textcodec {

// UTF-8 to Windows-1252: every character that 1252 lacks, and every malformed sequence, becomes
// '?', and is counted; NUL bytes become '?' too (cells hold NUL-terminated texts).
std::string Utf8ToCp1252(std::string_view utf8, std::size_t* unmapped);
// Windows-1252 to UTF-8; the five unassigned bytes become the C1 controls of the same number.
std::string Cp1252ToUtf8(std::string_view text);

// Calls `field` (0-based column, 0-based row, text) for every non-empty field; stops and returns
// false as soon as `field` returns false.
using FieldSink = std::function<bool(std::size_t column, std::size_t row, std::string_view text)>;
bool ReadDelimited(std::string_view bytes, char delimiter, const FieldSink& field);

// Appends one field, quoted when it must be.
void AppendField(std::string& out, std::string_view text, char delimiter);

// The shortest decimal text of a double that reads back as the same double (at most 17 digits),
// as %G writes it ("1E+300", "0.1", "-2.5E-308").
std::string NumberText(double value);

}  // namespace textcodec
