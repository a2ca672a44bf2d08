// The workbook converter: exports the transfer range as the first sheet of an .xlsx file through
// libxlsxwriter, and imports the first sheet of an .xlsx or .ods file through liborcus.
//
// Export: libxlsxwriter writes a file, so the workbook goes to a temporary file (mkstemp in the
// system's temporary folder) that is then copied into the module's stream and removed. Cells are
// written row by row with shared strings: numbers as numbers, texts from
// Windows-1252 to UTF-8, a formula as its cached result; column widths from the table's widths.
// The transfer range's top left cell is A1.
// Import: the whole stream is read and handed to liborcus (read_stream) with an import factory of
// this converter, which passes each cell of the first sheet to QVCONTROLENTRY: numbers, booleans
// (1 and 0), dates as serial numbers, strings from UTF-8 to Windows-1252 ('?' for what 1252 lacks,
// which makes the result 0x8001 with the count as error text), a formula's cached result; column
// widths and row heights in twips. Cells beyond column 256 or row 16384 are left out.
// liborcus 0.17 reads cells of inline strings (t="inlineStr", as Gnumeric writes every text) as
// empty, and an .ods text of several lines joined without its line breaks (Gnumeric's) or as its
// last line alone (LibreOffice's): passes of this converter's own over the first sheet's XML put
// those texts in. What liborcus does not deliver otherwise is not there: numbers very near 0
// written with 17 digits may arrive as 0.
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orcus/measurement.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/sax_parser.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include "converters/abi.h"
#include "converters/textcodec.h"

namespace {

namespace ss = orcus::spreadsheet;

constexpr WORD RESULT_UNMAPPED = CONV_WARNING | 1;
constexpr WORD RESULT_CELL_FAILED = 2;
constexpr WORD RESULT_BAD_FILE = 3;
constexpr WORD RESULT_WRITE_FAILED = 4;

enum Kind : BYTE { KIND_XLSX = 0, KIND_ODS = 1 };

ConverterFormat MakeFormat(const char* extension, const char* pattern, const char* description, const char* name,
                           Kind kind) {
  ConverterFormat format{};
  format.extension = extension;
  format.pattern = pattern;
  format.description = description;
  format.reserved[0] = kind;
  format.name = name;
  format.secondName = name;
  return format;
}

const ConverterFormat kImport[] = {
    MakeFormat("XLSX", "*.xlsx", "Excel workbook (*.XLSX)", "XLSX", KIND_XLSX),
    MakeFormat("ODS", "*.ods", "OpenDocument spreadsheet (*.ODS)", "ODS", KIND_ODS),
};
const ConverterFormat kExport[] = {
    MakeFormat("XLSX", "*.xlsx", "Excel workbook (*.XLSX)", "XLSX", KIND_XLSX),
};

QvControlEntryProc* control = nullptr;
int importCursor = 0, exportCursor = 0;
std::size_t lastUnmapped = 0;
char lastMessage[CONV_ERROR_TEXT_SIZE] = {};

WORD Control(WORD command, WORD first, WORD second, void* data, std::uintptr_t last = 0) {
  return (*control)(command, first, second, data, last);
}

// ---- Import -----------------------------------------------------------------------------------

// The cell sink of the first sheet; the other sheets get a sheet that drops everything.
class Cells {
 public:
  bool Inside(ss::row_t row, ss::col_t col) const {
    return row >= 0 && col >= 0 && row < static_cast<ss::row_t>(CTRL_MAX_ROW) && col < static_cast<ss::col_t>(CTRL_MAX_COLUMN);
  }
  void Number(ss::row_t row, ss::col_t col, double value) {
    if (!Inside(row, col) || failed) return;
    if (Control(CTRL_PUT_NUMBER, Col(col), Row(row), &value) != CTRL_OK) failed = true;
  }
  void Text(ss::row_t row, ss::col_t col, std::string_view utf8) {
    if (!Inside(row, col) || failed || utf8.empty()) return;
    std::size_t count = 0;
    std::string text = textcodec::Utf8ToCp1252(utf8, &count);
    unmapped += count;
    if (Control(CTRL_PUT_TEXT, Col(col), Row(row), text.data()) != CTRL_OK) failed = true;
  }
  void Width(ss::col_t col, WORD twips) {
    if (col >= 0 && col < static_cast<ss::col_t>(CTRL_MAX_COLUMN)) Control(CTRL_SET_COLUMN_WIDTH, Col(col), twips, nullptr);
  }
  void Height(ss::row_t row, WORD twips) {
    if (row >= 0 && row < static_cast<ss::row_t>(CTRL_MAX_ROW)) Control(CTRL_SET_ROW_HEIGHT, Row(row), twips, nullptr);
  }
  bool failed = false;
  std::size_t unmapped = 0;

 private:
  static WORD Col(ss::col_t col) { return static_cast<WORD>(col + 1); }
  static WORD Row(ss::row_t row) { return static_cast<WORD>(row + 1); }
};

class SharedStrings final : public ss::iface::import_shared_strings {
 public:
  std::size_t append(std::string_view s) override {
    strings.emplace_back(s);
    return strings.size() - 1;
  }
  std::size_t add(std::string_view s) override { return append(s); }
  void set_segment_font(std::size_t) override {}
  void set_segment_bold(bool) override {}
  void set_segment_italic(bool) override {}
  void set_segment_font_name(std::string_view) override {}
  void set_segment_font_size(double) override {}
  void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void append_segment(std::string_view s) override { segments.append(s); }
  std::size_t commit_segments() override {
    strings.push_back(std::move(segments));
    segments.clear();
    return strings.size() - 1;
  }
  std::vector<std::string> strings;
  std::string segments;
};

// A formula arrives as its cached result.
class Formula final : public ss::iface::import_formula {
 public:
  explicit Formula(Cells* cells) : cells_(cells) {}
  void set_position(ss::row_t row, ss::col_t col) override {
    row_ = row;
    col_ = col;
    kind_ = 0;
  }
  void set_formula(ss::formula_grammar_t, std::string_view) override {}
  void set_shared_formula_index(std::size_t) override {}
  void set_result_string(std::string_view value) override {
    kind_ = 2;
    text_.assign(value);
  }
  void set_result_value(double value) override {
    kind_ = 1;
    value_ = value;
  }
  void set_result_bool(bool value) override { set_result_value(value ? 1.0 : 0.0); }
  void set_result_empty() override { kind_ = 0; }
  void commit() override {
    if (cells_ == nullptr) return;
    if (kind_ == 1) cells_->Number(row_, col_, value_);
    if (kind_ == 2) cells_->Text(row_, col_, text_);
  }

 private:
  Cells* cells_;
  ss::row_t row_ = 0;
  ss::col_t col_ = 0;
  int kind_ = 0;
  double value_ = 0.0;
  std::string text_;
};

class Properties final : public ss::iface::import_sheet_properties {
 public:
  explicit Properties(Cells* cells) : cells_(cells) {}
  void set_column_width(ss::col_t col, double width, orcus::length_unit_t unit) override {
    const double twips = ToTwips(width, unit);
    if (cells_ != nullptr && twips > 0 && twips < 65535) cells_->Width(col, static_cast<WORD>(std::lround(twips)));
  }
  void set_column_hidden(ss::col_t, bool) override {}
  void set_row_height(ss::row_t row, double height, orcus::length_unit_t unit) override {
    const double twips = ToTwips(height, unit);
    if (cells_ != nullptr && twips > 0 && twips < 65535) cells_->Height(row, static_cast<WORD>(std::lround(twips)));
  }
  void set_row_hidden(ss::row_t, bool) override {}
  void set_merge_cell_range(const ss::range_t&) override {}

 private:
  static double ToTwips(double value, orcus::length_unit_t unit) {
    if (!std::isfinite(value) || value <= 0) return 0;
    // A stored column width counts digits of 7 pixels with the padding included, at 96 dpi.
    if (unit == orcus::length_unit_t::xlsx_column_digit) return std::round(value * 7) * 15;
    try {
      return orcus::convert(value, unit, orcus::length_unit_t::twip);
    } catch (const std::exception&) {
      return 0;
    }
  }
  Cells* cells_;
};

class Sheet final : public ss::iface::import_sheet {
 public:
  Sheet(Cells* cells, SharedStrings* strings) : cells_(cells), strings_(strings), formula_(cells), properties_(cells) {}
  ss::iface::import_formula* get_formula() override { return &formula_; }
  ss::iface::import_sheet_properties* get_sheet_properties() override { return &properties_; }
  void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override {
    if (cells_ == nullptr) return;
    char* end = nullptr;
    const std::string text(s);
    const double value = std::strtod(text.c_str(), &end);
    if (!text.empty() && end != nullptr && *end == '\0' && std::isfinite(value)) {
      cells_->Number(row, col, value);
    } else {
      cells_->Text(row, col, s);
    }
  }
  void set_string(ss::row_t row, ss::col_t col, ss::string_id_t index) override {
    if (cells_ != nullptr && index < strings_->strings.size()) cells_->Text(row, col, strings_->strings[index]);
  }
  void set_value(ss::row_t row, ss::col_t col, double value) override {
    if (cells_ != nullptr) cells_->Number(row, col, value);
  }
  void set_bool(ss::row_t row, ss::col_t col, bool value) override { set_value(row, col, value ? 1.0 : 0.0); }
  void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                     double second) override {
    // Days since 1899-12-30 (the serial of the suite's dates), with the time as a fraction.
    const auto daysFromCivil = [](int y, int m, int d) {
      y -= m <= 2 ? 1 : 0;
      const int era = (y >= 0 ? y : y - 399) / 400;
      const int yoe = y - era * 400;
      const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
      const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
      return era * 146097 + doe - 719468;
    };
    const double days = daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30);
    set_value(row, col, days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0);
  }
  void set_format(ss::row_t, ss::col_t, std::size_t) override {}
  void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, std::size_t) override {}
  void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
  ss::range_size_t get_sheet_size() const override {
    return {static_cast<ss::row_t>(1048576), static_cast<ss::col_t>(16384)};
  }

 private:
  Cells* cells_;
  SharedStrings* strings_;
  Formula formula_;
  Properties properties_;
};

// Cell addresses in A1 notation ("$B$7", "C3:D9"), which the reader asks for dimensions and
// merged ranges; a name it cannot read is reported to liborcus as its own failure.
class References final : public ss::iface::import_reference_resolver {
 public:
  ss::src_address_t resolve_address(std::string_view address) override {
    // An .ods address names its sheet first ("Sheet1.A1", "[.B3]"): the cell is after the last dot.
    while (!address.empty() && (address.front() == '[' || address.front() == '\'')) address.remove_prefix(1);
    while (!address.empty() && address.back() == ']') address.remove_suffix(1);
    if (const std::size_t dot = address.rfind('.'); dot != std::string_view::npos) address.remove_prefix(dot + 1);
    ss::src_address_t result{0, 0, 0};
    std::size_t i = 0;
    if (i < address.size() && address[i] == '$') ++i;
    long column = 0;
    std::size_t letters = 0;
    for (; i < address.size() && std::isalpha(static_cast<unsigned char>(address[i])) != 0 && letters < 4; ++i, ++letters) {
      column = column * 26 + (std::toupper(static_cast<unsigned char>(address[i])) - 'A' + 1);
    }
    if (i < address.size() && address[i] == '$') ++i;
    long row = 0;
    std::size_t digits = 0;
    for (; i < address.size() && std::isdigit(static_cast<unsigned char>(address[i])) != 0 && digits < 8; ++i, ++digits) {
      row = row * 10 + (address[i] - '0');
    }
    if (letters == 0 || digits == 0 || row == 0 || i != address.size()) {
      throw std::invalid_argument("not a cell address");
    }
    result.row = static_cast<ss::row_t>(row - 1);
    result.column = static_cast<ss::col_t>(column - 1);
    return result;
  }
  ss::src_range_t resolve_range(std::string_view range) override {
    const std::size_t colon = range.find(':');
    if (colon == std::string_view::npos) {
      const ss::src_address_t one = resolve_address(range);
      return {one, one};
    }
    return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
  }
};

class Settings final : public ss::iface::import_global_settings {
 public:
  void set_origin_date(int, int, int) override {}
  void set_default_formula_grammar(ss::formula_grammar_t grammar) override { grammar_ = grammar; }
  ss::formula_grammar_t get_default_formula_grammar() const override { return grammar_; }
  void set_character_set(orcus::character_set_t) override {}

 private:
  ss::formula_grammar_t grammar_ = ss::formula_grammar_t::xlsx;
};

// Styles are read and dropped: the reader needs somewhere to put them.
class Styles final : public ss::iface::import_styles {
 public:
  void set_font_count(std::size_t) override {}
  void set_font_bold(bool) override {}
  void set_font_italic(bool) override {}
  void set_font_name(std::string_view) override {}
  void set_font_size(double) override {}
  void set_font_underline(ss::underline_t) override {}
  void set_font_underline_width(ss::underline_width_t) override {}
  void set_font_underline_mode(ss::underline_mode_t) override {}
  void set_font_underline_type(ss::underline_type_t) override {}
  void set_font_underline_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_strikethrough_style(ss::strikethrough_style_t) override {}
  void set_strikethrough_type(ss::strikethrough_type_t) override {}
  void set_strikethrough_width(ss::strikethrough_width_t) override {}
  void set_strikethrough_text(ss::strikethrough_text_t) override {}
  std::size_t commit_font() override { return 0; }
  void set_fill_count(std::size_t) override {}
  void set_fill_pattern_type(ss::fill_pattern_t) override {}
  void set_fill_fg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_fill_bg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  std::size_t commit_fill() override { return 0; }
  void set_border_count(std::size_t) override {}
  void set_border_style(ss::border_direction_t, ss::border_style_t) override {}
  void set_border_color(ss::border_direction_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_border_width(ss::border_direction_t, double, orcus::length_unit_t) override {}
  std::size_t commit_border() override { return 0; }
  void set_cell_hidden(bool) override {}
  void set_cell_locked(bool) override {}
  void set_cell_print_content(bool) override {}
  void set_cell_formula_hidden(bool) override {}
  std::size_t commit_cell_protection() override { return 0; }
  void set_number_format_count(std::size_t) override {}
  void set_number_format_identifier(std::size_t) override {}
  void set_number_format_code(std::string_view) override {}
  std::size_t commit_number_format() override { return 0; }
  void set_cell_xf_count(std::size_t) override {}
  void set_cell_style_xf_count(std::size_t) override {}
  void set_dxf_count(std::size_t) override {}
  void set_xf_font(std::size_t) override {}
  void set_xf_fill(std::size_t) override {}
  void set_xf_border(std::size_t) override {}
  void set_xf_protection(std::size_t) override {}
  void set_xf_number_format(std::size_t) override {}
  void set_xf_style_xf(std::size_t) override {}
  void set_xf_apply_alignment(bool) override {}
  void set_xf_horizontal_alignment(ss::hor_alignment_t) override {}
  void set_xf_vertical_alignment(ss::ver_alignment_t) override {}
  std::size_t commit_cell_xf() override { return 0; }
  std::size_t commit_cell_style_xf() override { return 0; }
  std::size_t commit_dxf() override { return 0; }
  void set_cell_style_count(std::size_t) override {}
  void set_cell_style_name(std::string_view) override {}
  void set_cell_style_xf(std::size_t) override {}
  void set_cell_style_builtin(std::size_t) override {}
  void set_cell_style_parent_name(std::string_view) override {}
  std::size_t commit_cell_style() override { return 0; }
};

class Factory final : public ss::iface::import_factory {
 public:
  explicit Factory(Cells* cells) : first_(cells, &strings_), others_(nullptr, &strings_) {}
  ss::iface::import_shared_strings* get_shared_strings() override { return &strings_; }
  ss::iface::import_global_settings* get_global_settings() override { return &settings_; }
  ss::iface::import_styles* get_styles() override { return &styles_; }
  ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
    return &references_;
  }
  ss::iface::import_sheet* append_sheet(ss::sheet_t index, std::string_view name) override {
    if (index != 0) return &others_;
    firstName_.assign(name);
    return &first_;
  }
  ss::iface::import_sheet* get_sheet(std::string_view name) override {
    return name == firstName_ ? &first_ : &others_;
  }
  ss::iface::import_sheet* get_sheet(ss::sheet_t index) override { return index == 0 ? &first_ : &others_; }
  void finalize() override {}

 private:
  SharedStrings strings_;
  Sheet first_, others_;
  std::string firstName_;
  References references_;
  Settings settings_;
  Styles styles_;
};

// ---- Inline strings ---------------------------------------------------------------------------

// The SAX reader's calls: the attributes of an element arrive before the element itself, so each
// handler gathers them (decoded, copied) and reads them at the element.
struct XmlHandler {
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  void doctype(const orcus::sax::doctype_declaration&) {}
  void start_declaration(std::string_view) {}
  void end_declaration(std::string_view) {}
  void attribute(const orcus::sax::parser_attribute& a) { pending.emplace_back(std::string(a.name), std::string(a.value)); }
  void characters(std::string_view, bool) {}
  static std::string Find(const Attributes& attributes, std::string_view name) {
    for (const auto& [attribute, text] : attributes) {
      if (attribute == name) return text;
    }
    return {};
  }
  Attributes pending;
};

// The attributes of the first element named `element` (any namespace) whose attribute `key` is
// `value` (the first of that name when `key` is empty).
struct FirstElement : XmlHandler {
  void start_element(const orcus::sax::parser_element& e) {
    if (!found && e.name == element && (key.empty() || Find(pending, key) == value)) {
      found = true;
      attributes = std::move(pending);
    }
    pending.clear();
  }
  void end_element(const orcus::sax::parser_element&) {}
  std::string Attribute(std::string_view name) const { return Find(attributes, name); }
  std::string_view element, key, value;
  bool found = false;
  Attributes attributes;
};

// The SAX reader looks at the character after a truncated attribute or tag before it sees the
// end: the part gets a NUL after its bytes, which ends it there.
template <class Handler>
void ParseXml(std::vector<unsigned char>& xml, Handler& handler) {
  const std::size_t size = xml.size();
  xml.push_back(0);
  orcus::sax_parser<Handler> parser(reinterpret_cast<const char*>(xml.data()), size, handler);
  parser.parse();
}

FirstElement FindFirstElement(std::vector<unsigned char>& xml, std::string_view element,
                              std::string_view key = {}, std::string_view value = {}) {
  FirstElement handler;
  handler.element = element;
  handler.key = key;
  handler.value = value;
  ParseXml(xml, handler);
  return handler;
}

// A part's target, relative to the folder of the part whose relationships name it.
std::string ResolvePart(const std::string& from, const std::string& target) {
  if (!target.empty() && target.front() == '/') return target.substr(1);
  std::string folder = from.substr(0, from.rfind('/') + 1);
  std::string rest = target;
  while (rest.rfind("../", 0) == 0) {
    rest.erase(0, 3);
    if (folder.empty()) continue;
    folder.pop_back();
    folder.erase(folder.rfind('/') + 1);
  }
  return folder + rest;
}

// The first sheet's part: the workbook from the package's relationships, its first <sheet>, and
// that sheet's target from the workbook's relationships.
std::string FirstSheetPart(const orcus::zip_archive& archive) {
  std::vector<unsigned char> xml;
  std::string workbook = "xl/workbook.xml";
  if (archive.read_file_entry("_rels/.rels", xml)) {
    const FirstElement office =
        FindFirstElement(xml, "Relationship", "Type",
                         "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
    if (office.found) workbook = ResolvePart("", office.Attribute("Target"));
  }
  if (!archive.read_file_entry(workbook, xml)) return {};
  const std::string id = FindFirstElement(xml, "sheet").Attribute("id");
  const std::string folder = workbook.substr(0, workbook.rfind('/') + 1);
  const std::string name = workbook.substr(folder.size());
  if (id.empty() || !archive.read_file_entry(folder + "_rels/" + name + ".rels", xml)) return {};
  const FirstElement sheet = FindFirstElement(xml, "Relationship", "Id", id);
  return sheet.found ? ResolvePart(workbook, sheet.Attribute("Target")) : std::string();
}

// The texts of inline-string cells (t="inlineStr": <is> with <t>, or runs <r><t>, phonetic runs
// left out), which liborcus 0.17 reads as empty cells, to `cells`. A cell without its r attribute
// follows the one before it, a row without its own follows the row before.
class InlineStrings : public XmlHandler {
 public:
  explicit InlineStrings(Cells* cells) : cells_(cells) {}
  void start_element(const orcus::sax::parser_element& e) {
    if (e.name == "row") {
      const std::string r = Find(pending, "r");
      const long number = std::strtol(r.c_str(), nullptr, 10);
      row_ = number > 0 && number <= 1048576 ? static_cast<ss::row_t>(number - 1) : row_ + 1;
      column_ = -1;
    } else if (e.name == "c") {
      ++column_;
      try {
        const std::string r = Find(pending, "r");
        if (!r.empty()) {
          const ss::src_address_t at = References().resolve_address(r);
          row_ = at.row;
          column_ = at.column;
        }
      } catch (const std::exception&) {
      }
      inline_ = Find(pending, "t") == "inlineStr";
      text_.clear();
    } else if (e.name == "rPh") {
      ++phonetic_;
    } else if (e.name == "t") {
      inText_ = inline_ && phonetic_ == 0;
    }
    pending.clear();
  }
  void characters(std::string_view text, bool) {
    if (inText_) text_.append(text);
  }
  void end_element(const orcus::sax::parser_element& e) {
    if (e.name == "t") {
      inText_ = false;
    } else if (e.name == "rPh") {
      --phonetic_;
    } else if (e.name == "c" && inline_) {
      cells_->Text(row_, column_, text_);
      inline_ = false;
    }
  }

 private:
  Cells* cells_;
  ss::row_t row_ = -1;
  ss::col_t column_ = -1;
  bool inline_ = false, inText_ = false;
  int phonetic_ = 0;
  std::string text_;
};

// The texts of several lines of the first table of an .ods content part, which liborcus 0.17
// joins without their breaks (a <text:line-break/>) or cuts to their last paragraph (one
// <text:p> per line): each paragraph of a string cell is a line, a line break a line too, a tab a
// tab and <text:s text:c="n"/> n blanks; notes (office:annotation) are no part of the text. Rows
// and cells count their repetitions (number-rows-repeated, number-columns-repeated).
class OdsLines : public XmlHandler {
 public:
  explicit OdsLines(Cells* cells) : cells_(cells) {}
  void start_element(const orcus::sax::parser_element& e) {
    if (tables_ > 1) {
      pending.clear();
      return;
    }
    if (e.name == "table") {
      ++tables_;
      row_ = 0;
    } else if (e.name == "table-row") {
      rows_ = Repeat("number-rows-repeated");
      column_ = 0;
    } else if (e.name == "table-cell" || e.name == "covered-table-cell") {
      columns_ = Repeat("number-columns-repeated");
      string_ = e.name == "table-cell" && Find(pending, "value-type") == "string" && Find(pending, "string-value").empty();
      paragraphs_ = 0;
      text_.clear();
    } else if (e.name == "annotation") {
      ++note_;
    } else if (string_ && note_ == 0) {
      if (e.name == "p" || e.name == "h") {
        if (paragraphs_++ > 0) text_ += '\n';
      } else if (e.name == "line-break") {
        text_ += '\n';
      } else if (e.name == "tab") {
        text_ += '\t';
      } else if (e.name == "s") {
        const long count = std::strtol(Find(pending, "c").c_str(), nullptr, 10);
        text_.append(static_cast<std::size_t>(count > 1 && count < 1024 ? count : 1), ' ');
      }
    }
    pending.clear();
  }
  void characters(std::string_view text, bool) {
    if (tables_ == 1 && string_ && note_ == 0 && paragraphs_ > 0) text_.append(text);
  }
  void end_element(const orcus::sax::parser_element& e) {
    if (tables_ > 1) return;
    if (e.name == "annotation") {
      --note_;
    } else if (e.name == "table-cell" || e.name == "covered-table-cell") {
      if (string_ && text_.find('\n') != std::string::npos) {
        for (long r = 0; r < rows_ && row_ + r < static_cast<long>(CTRL_MAX_ROW); ++r) {
          for (long c = 0; c < columns_ && column_ + c < static_cast<long>(CTRL_MAX_COLUMN); ++c) {
            cells_->Text(static_cast<ss::row_t>(row_ + r), static_cast<ss::col_t>(column_ + c), text_);
          }
        }
      }
      string_ = false;
      column_ += columns_;
    } else if (e.name == "table-row") {
      row_ += rows_;
    } else if (e.name == "table") {
      ++tables_;  // the first table is done
    }
  }

 private:
  long Repeat(std::string_view name) const {
    const long count = std::strtol(Find(pending, name).c_str(), nullptr, 10);
    return count > 1 && count <= 1048576 ? count : 1;
  }
  Cells* cells_;
  int tables_ = 0, note_ = 0, paragraphs_ = 0;
  long row_ = 0, column_ = 0, rows_ = 1, columns_ = 1;
  bool string_ = false;
  std::string text_;
};

// liborcus 0.17 stops the process (a failed assertion) on an .ods style whose column or row
// properties sit in a style of another family: such a content part is refused before it reads it.
struct OdsStyleFamilies : XmlHandler {
  void start_element(const orcus::sax::parser_element& e) {
    if (e.name == "style" || e.name == "default-style") {
      family = Find(pending, "family");
    } else if ((e.name == "table-column-properties" && family != "table-column") ||
               (e.name == "table-row-properties" && family != "table-row")) {
      misplaced = true;
    }
    pending.clear();
  }
  void end_element(const orcus::sax::parser_element& e) {
    if (e.name == "style" || e.name == "default-style") family.clear();
  }
  std::string family;
  bool misplaced = false;
};

bool OdsStylesFit(const std::string& bytes) {
  orcus::zip_archive_stream_blob blob(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  orcus::zip_archive archive(&blob);
  archive.load();
  OdsStyleFamilies handler;
  for (const char* part : {"content.xml", "styles.xml"}) {
    std::vector<unsigned char> xml;
    if (archive.read_file_entry(part, xml)) ParseXml(xml, handler);
  }
  return !handler.misplaced;
}

// A part of the workbook in `bytes` (an empty name: the first sheet's) through `handler`, after
// liborcus read the workbook; nothing when the part is missing or does not hold `needle`.
template <class Handler>
void ParsePart(const std::string& bytes, const std::string& part, std::string_view needle, Handler handler) {
  orcus::zip_archive_stream_blob blob(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  orcus::zip_archive archive(&blob);
  archive.load();
  std::vector<unsigned char> xml;
  if (!archive.read_file_entry(part.empty() ? FirstSheetPart(archive) : part, xml)) return;
  if (std::search(xml.begin(), xml.end(), needle.begin(), needle.end()) != xml.end()) ParseXml(xml, handler);
}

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

// A workbook is a zip archive whose parts the reader unpacks whole, allocating what the headers
// declare: an archive whose central directory is missing or damaged, a part whose headers place
// it outside the archive, or parts that would unpack to more than kMaxUnpacked bytes in all, are
// refused before the reader sees them.
constexpr std::uint64_t kMaxUnpacked = 256u << 20;

bool ArchiveFits(const std::string& bytes) {
  const auto u16 = [&bytes](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  if (bytes.size() < 22) return false;
  // The end record: its signature within the last 64 KiB + 22 bytes.
  std::size_t end = std::string::npos;
  const std::size_t lowest = bytes.size() > 65557 ? bytes.size() - 65557 : 0;
  for (std::size_t at = bytes.size() - 22;; --at) {
    if (u32(at) == 0x06054b50u) {
      end = at;
      break;
    }
    if (at == lowest) break;
  }
  if (end == std::string::npos) return false;
  const std::uint32_t entries = u16(end + 10);
  std::size_t at = u32(end + 16);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (at > bytes.size() || bytes.size() - at < 46 || u32(at) != 0x02014b50u) return false;
    // Each part lies inside the archive, as its local header says too.
    const std::uint32_t packed = u32(at + 20), local = u32(at + 42);
    if (packed > bytes.size() || local > bytes.size() - 30 || u32(local) != 0x04034b50u) return false;
    if (u32(local + 18) > bytes.size() || u32(local + 22) > kMaxUnpacked) return false;
    total += u32(at + 24);
    if (total > kMaxUnpacked) return false;
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  return true;
}

WORD Import(std::uintptr_t stream, const ConverterFormat* format) {
  const std::string bytes = ReadAll(stream);
  lastMessage[0] = '\0';
  if (!ArchiveFits(bytes)) {
    std::snprintf(lastMessage, sizeof lastMessage, "Not a workbook, or too large to unpack");
    return RESULT_BAD_FILE;
  }
  Cells cells;
  Factory factory(&cells);
  try {
    if (format->reserved[0] == KIND_ODS) {
      if (!OdsStylesFit(bytes)) {
        std::snprintf(lastMessage, sizeof lastMessage, "A style of the spreadsheet is damaged");
        return RESULT_BAD_FILE;
      }
      orcus::orcus_ods filter(&factory);
      filter.read_stream(bytes);
      ParsePart(bytes, "content.xml", "", OdsLines(&cells));
    } else {
      orcus::orcus_xlsx filter(&factory);
      filter.read_stream(bytes);
      ParsePart(bytes, "", "inlineStr", InlineStrings(&cells));
    }
  } catch (const std::exception& error) {
    // liborcus's own failures (a damaged or foreign file); a Throw of the module is no
    // std::exception and passes on to the module's Catch.
    std::snprintf(lastMessage, sizeof lastMessage, "%s", error.what());
    return RESULT_BAD_FILE;
  }
  if (cells.failed) return RESULT_CELL_FAILED;
  lastUnmapped = cells.unmapped;
  return cells.unmapped != 0 ? RESULT_UNMAPPED : CONV_OK;
}

// ---- Export -----------------------------------------------------------------------------------

// Removes the temporary file however the export ends.
struct TemporaryFile {
  char name[64] = "/tmp/qmxxlsxXXXXXX";
  int descriptor = -1;
  TemporaryFile() { descriptor = mkstemp(name); }
  ~TemporaryFile() {
    if (descriptor >= 0) {
      close(descriptor);
      unlink(name);
    }
  }
};

WORD Export(std::uintptr_t stream) {
  TemporaryFile temporary;
  if (temporary.descriptor < 0) return RESULT_WRITE_FAILED;
  ConverterRangeRecord range{};
  Control(CTRL_GET_RANGE, 0, 0, &range);
  // Not in constant-memory mode: that writes inline strings, which liborcus 0.17 (and so our own
  // import) does not read; shared strings every reader takes.
  lxw_workbook_options options = {};
  // The workbook is closed (and freed) however the export ends: a Throw of the module (a failing
  // stream, Cancel at the progress) passes through this frame.
  struct Book {
    lxw_workbook* workbook;
    ~Book() {
      if (workbook != nullptr) workbook_close(workbook);
    }
    lxw_error Close() {
      lxw_workbook* closing = workbook;
      workbook = nullptr;
      return workbook_close(closing);
    }
  } book{workbook_new_opt(temporary.name, &options)};
  lxw_workbook* workbook = book.workbook;
  if (workbook == nullptr) return RESULT_WRITE_FAILED;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  bool failed = sheet == nullptr;
  // Column widths first: the writer needs them before the first row.
  for (int column = range.range.left; !failed && column <= range.range.right && column - range.range.left < 16384;
       ++column) {
    BYTE block[FORMAT_BLOCK_SIZE];
    Control(CTRL_GET_CELL_FORMAT, static_cast<WORD>(column), static_cast<WORD>(range.range.top), block);
    const double pixels = GetAbiWord(block + FB_COLUMN_WIDTH) / 15.0;
    const double characters = pixels > 12 ? (pixels - 5) / 7 : pixels / 12;
    const auto index = static_cast<lxw_col_t>(column - range.range.left);
    failed = worksheet_set_column(sheet, index, index, characters, nullptr) != LXW_NO_ERROR;
  }
  ConverterCellInfo info{};
  for (WORD status = failed ? CTRL_NO_MORE_CELLS : Control(CTRL_FIRST_CELL, 0, 0, &info, 0); status == CTRL_OK;
       status = Control(CTRL_NEXT_CELL, 0, 0, &info, 0)) {
    const auto row = static_cast<lxw_row_t>(info.row - range.range.top);
    const auto col = static_cast<lxw_col_t>(info.column - range.range.left);
    WORD kind = info.kind;
    const void* value = info.value;
    ConverterValue result{};
    if (kind == CELL_KIND_FORMULA) {
      Control(CTRL_GET_VALUE, info.column, info.row, &result);
      kind = result.kind;
      value = result.value;
    }
    lxw_error written = LXW_NO_ERROR;
    if (kind == CELL_KIND_NUMBER) {
      double number = 0.0;
      std::memcpy(&number, value, sizeof number);
      written = worksheet_write_number(sheet, row, col, number, nullptr);
    } else if (kind == CELL_KIND_TEXT && value != nullptr && *static_cast<const char*>(value) != '\0') {
      const std::string utf8 = textcodec::Cp1252ToUtf8(static_cast<const char*>(value));
      written = worksheet_write_string(sheet, row, col, utf8.c_str(), nullptr);
    }
    if (written != LXW_NO_ERROR) {
      failed = true;
      break;
    }
  }
  if (book.Close() != LXW_NO_ERROR || failed) return RESULT_WRITE_FAILED;
  // Into the module's stream.
  std::FILE* file = std::fopen(temporary.name, "rb");
  if (file == nullptr) return RESULT_WRITE_FAILED;
  std::vector<char> buffer(65536);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    ConverterWrite(stream, buffer.data(), static_cast<DWORD>(got));
  }
  std::fclose(file);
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
      if (importCursor >= static_cast<int>(std::size(kImport))) return 1;
      *reinterpret_cast<const ConverterFormat**>(first) = &kImport[importCursor++];
      return 0;
    case CONV_NEXT_EXPORT_FORMAT:
      if (exportCursor >= static_cast<int>(std::size(kExport))) return 1;
      *reinterpret_cast<const ConverterFormat**>(first) = &kExport[exportCursor++];
      return 0;
    case CONV_IMPORT:
      return Import(first, reinterpret_cast<const ConverterFormat*>(second));
    case CONV_EXPORT:
      return Export(first);
    case CONV_ERROR_TEXT: {
      char* text = reinterpret_cast<char*>(first);
      switch (second) {
        case RESULT_UNMAPPED:
          std::snprintf(text, CONV_ERROR_TEXT_SIZE, "%zu", lastUnmapped);
          return 0;
        case RESULT_CELL_FAILED:
          std::snprintf(text, CONV_ERROR_TEXT_SIZE, "A cell could not be stored");
          return 0;
        case RESULT_BAD_FILE:
          std::snprintf(text, CONV_ERROR_TEXT_SIZE, "%s", lastMessage[0] != '\0' ? lastMessage : "Not a workbook");
          return 0;
        case RESULT_WRITE_FAILED:
          std::snprintf(text, CONV_ERROR_TEXT_SIZE, "The workbook could not be written");
          return 0;
        default:
          return CONV_NO_TEXT;
      }
    }
    default:
      return 0;
  }
}
