// The text converter: comma-separated values (RFC 4180) and tab-separated text, as files in UTF-8
// and, for tab-separated text, as the clipboard's CF_TEXT (Windows-1252, NUL-terminated), both
// ways. Cells hold Windows-1252.
//
// Import: every non-empty field goes to its cell as if typed (CTRL_PUT_TYPED), a field that starts
// with '=' as text (typed, it would be a formula, which the callback does not compile); fields
// beyond column 256 or row 16384 are left out. A character of the file that 1252 lacks becomes
// '?': the result is then 0x8001 (a warning: the import counts as done) and the error text gives
// the count.
// Export: the stored cells of the transfer range, its top left cell at the file's first field;
// a number in the General format as the shortest text that reads back as the same number, every
// other cell as it is displayed; a formula's cached result the same way.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "converters/abi.h"
#include "converters/textcodec.h"

namespace {

constexpr WORD CF_TEXT_ID = 1;
constexpr WORD RESULT_UNMAPPED = CONV_WARNING | 1;
constexpr WORD RESULT_CELL_FAILED = 2;

enum Kind : BYTE { KIND_CSV = 0, KIND_TSV = 1, KIND_CLIPBOARD = 2 };

ConverterFormat MakeFormat(WORD clipboard, const char* extension, const char* pattern, const char* description,
                           const char* name, Kind kind) {
  ConverterFormat format{};
  format.clipboardFormat = clipboard;
  format.extension = extension;
  format.pattern = pattern;
  format.description = description;
  format.reserved[0] = kind;
  format.name = name;
  format.secondName = name;
  return format;
}

const ConverterFormat kFormats[] = {
    MakeFormat(0, "CSV", "*.csv", "Comma-separated values (*.CSV)", "CSV", KIND_CSV),
    MakeFormat(0, "TXT", "*.txt;*.tsv", "Tab-separated text (*.TXT)", "TSV", KIND_TSV),
    MakeFormat(CF_TEXT_ID, "", "", "", "Text", KIND_CLIPBOARD),
};
constexpr int kFormatCount = 3;

QvControlEntryProc* control = nullptr;
int importCursor = 0, exportCursor = 0;
std::size_t lastUnmapped = 0;

WORD Control(WORD command, WORD first, WORD second, void* data, std::uintptr_t last = 0) {
  return (*control)(command, first, second, data, last);
}

Kind KindOf(const ConverterFormat* format) { return static_cast<Kind>(format->reserved[0]); }

std::string ReadAll(std::uintptr_t stream) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const DWORD got = ConverterRead(stream, buffer, sizeof buffer);
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  return bytes;
}

WORD Import(std::uintptr_t stream, const ConverterFormat* format) {
  std::string bytes = ReadAll(stream);
  const Kind kind = KindOf(format);
  std::size_t unmapped = 0;
  std::string text;
  if (kind == KIND_CLIPBOARD) {
    const std::size_t nul = bytes.find('\0');
    text = nul == std::string::npos ? bytes : bytes.substr(0, nul);
  } else {
    text = textcodec::Utf8ToCp1252(bytes, &unmapped);
  }
  bytes.clear();
  const char delimiter = kind == KIND_CSV ? ',' : '\t';
  WORD failure = 0;
  std::string field;
  textcodec::ReadDelimited(text, delimiter, [&](std::size_t column, std::size_t row, std::string_view value) {
    if (column >= CTRL_MAX_COLUMN || row >= CTRL_MAX_ROW) return true;
    field.assign(value);
    const WORD command = field[0] == '=' ? CTRL_PUT_TEXT : CTRL_PUT_TYPED;
    if (Control(command, static_cast<WORD>(column + 1), static_cast<WORD>(row + 1), field.data()) != CTRL_OK) {
      failure = RESULT_CELL_FAILED;
      return false;
    }
    return true;
  });
  if (failure != 0) return failure;
  lastUnmapped = unmapped;
  return unmapped != 0 ? RESULT_UNMAPPED : CONV_OK;
}

// The text of one cell of the export: its display text; a number whose display text reads back
// as another number (fewer digits shown than it holds) as the shortest text that reads back as it.
std::string CellText(WORD column, WORD row) {
  char text[CTRL_CELL_TEXT_SIZE];
  Control(CTRL_GET_CELL_TEXT, column, row, text);
  ConverterValue value{};
  Control(CTRL_GET_VALUE, column, row, &value);
  if (value.kind != CELL_KIND_NUMBER) return text;
  double number = 0.0;
  std::memcpy(&number, value.value, sizeof number);
  char* end = nullptr;
  const double shown = std::strtod(text, &end);
  if (end != text && *end == '\0' && shown != number) return textcodec::NumberText(number);
  return text;
}

WORD Export(std::uintptr_t stream, const ConverterFormat* format) {
  const Kind kind = KindOf(format);
  const char delimiter = kind == KIND_CSV ? ',' : '\t';
  const char* lineEnd = "\r\n";
  ConverterRangeRecord range{};
  Control(CTRL_GET_RANGE, 0, 0, &range);
  std::string out;
  // Walk positions only; read each cell's text as the export needs it.
  ConverterCellInfo info{};
  int row = range.range.top, field = 0;  // the line being written and its next field's index
  bool any = false;
  for (WORD status = Control(CTRL_FIRST_CELL, 0, 0, &info, 0); status == CTRL_OK;
       status = Control(CTRL_NEXT_CELL, 0, 0, &info, WALK_POSITION_ONLY)) {
    const std::string text = CellText(info.column, info.row);
    if (text.empty()) continue;
    for (; row < info.row; ++row) {
      out += lineEnd;
      field = 0;
    }
    for (; range.range.left + field < info.column; ++field) out += delimiter;
    textcodec::AppendField(out, text, delimiter);
    any = true;
  }
  if (any) out += lineEnd;
  if (kind == KIND_CLIPBOARD) {
    out += '\0';
  } else {
    out = textcodec::Cp1252ToUtf8(out);
  }
  ConverterWrite(stream, out.data(), static_cast<DWORD>(out.size()));
  return CONV_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) WORD ConverterEntry(WORD operation, std::uintptr_t first,
                                                                      std::uintptr_t second, DWORD /*option*/) {
  switch (operation) {
    case CONV_INIT:
      control = reinterpret_cast<QvControlEntryProc*>(first);
      importCursor = exportCursor = 0;
      return control != nullptr && *control != nullptr ? 0 : 1;
    case CONV_NEXT_IMPORT_FORMAT:
    case CONV_NEXT_EXPORT_FORMAT: {
      int& cursor = operation == CONV_NEXT_IMPORT_FORMAT ? importCursor : exportCursor;
      if (cursor >= kFormatCount) return 1;
      *reinterpret_cast<const ConverterFormat**>(first) = &kFormats[cursor++];
      return 0;
    }
    case CONV_IMPORT:
      return Import(first, reinterpret_cast<const ConverterFormat*>(second));
    case CONV_EXPORT:
      return Export(first, reinterpret_cast<const ConverterFormat*>(second));
    case CONV_ERROR_TEXT:
      if (second == RESULT_UNMAPPED) {
        std::snprintf(reinterpret_cast<char*>(first), CONV_ERROR_TEXT_SIZE, "%zu", lastUnmapped);
        return 0;
      }
      if (second == RESULT_CELL_FAILED) {
        std::snprintf(reinterpret_cast<char*>(first), CONV_ERROR_TEXT_SIZE, "A cell could not be stored");
        return 0;
      }
      return CONV_NO_TEXT;
    default:
      return 0;
  }
}
