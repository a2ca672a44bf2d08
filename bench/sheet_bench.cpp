// A sheet driver that other spreadsheet programs can be timed against on the same cells:
//
//   sheet_bench FILE.csv [--values]
//
// Reads the CSV file row by row from A1 (fields as a user types them; a field beginning with "="
// is a formula; "" inside a quoted field is one quote), stores every number and text through the
// typed-entry parser and compiles and stores every formula as a typed entry does (stored, then
// computed once), recalculates the table fully and prints one line of JSON: the cells stored, the
// formulas among them, the milliseconds to store and compile, the milliseconds of the
// recalculation, and the sum of every numeric cell's value after it (numbers and formulas with a
// number result). With --values every stored cell is printed first, one line each: its reference,
// a tab and its value (a number with 17 significant digits, a text as it stands, an error as its
// error text). A field that cannot be stored gets a message on stderr naming its cell, and the
// run goes on.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/compiler.h"
#include "formula/evaluator.h"
#include "formula/install.h"
#include "formula/keywords.h"
#include "formula/recalc.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/typedentry.h"

namespace {

const TextAttributes DEFAULT_ATTRIBUTES = {0, 10, 0, 0, 0, 0, 0, {}};
std::int16_t FaceIndexOf(const char*) { return 0; }
std::int16_t FaceNameOf(std::int16_t, char* name) {
  std::strcpy(name, "Arial");
  return 18;
}
const FontCallbackTable CALLBACKS = {FaceIndexOf, FaceNameOf, nullptr, nullptr, &DEFAULT_ATTRIBUTES};

// Splits one CSV record (which may continue over further lines inside quotes) into fields.
bool ReadRecord(std::istream& in, std::vector<std::string>& fields) {
  fields.clear();
  std::string line;
  if (!std::getline(in, line)) return false;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0;; ++i) {
    if (i == line.size()) {
      if (quoted) {  // a line break inside quotes
        std::string more;
        if (!std::getline(in, more)) break;
        field += '\n';
        line = more;
        i = static_cast<std::size_t>(-1);
        continue;
      }
      break;
    }
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty()) {  // a quote opens a field only at its start
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  fields.push_back(field);
  return true;
}

std::string RefText(std::int16_t column, std::int16_t row) {
  char ref[16];
  FormatCellRef(ref, column, row);
  return ref;
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  bool printValues = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--values") == 0) {
      printValues = true;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: sheet_bench FILE.csv [--values]\n");
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sheet_bench: cannot read %s\n", path);
    return 2;
  }

  SetQuietMode(1);
  // The formula engine's start as the module's start-up makes it: the keywords, then every
  // function family.
  if (StartFormulaEngine() == 0) {
    std::fprintf(stderr, "sheet_bench: the formula keywords cannot be loaded\n");
    return 2;
  }
  ReadIntlSettings(&intl.settings);
  LoadCalendarNames();
  SelectFormatClient(RegisterFormatClient(&CALLBACKS));
  ReloadDateOrderFormats();
  CreateDefaultHeap();
  TableRecord* table = AllocTableRecord();
  if (table == nullptr) return 2;
  tables.currentTable = table;
  table->defaultColumnWidth = DEFAULT_COLUMN_WIDTH;
  table->defaultRowHeight = DEFAULT_ROW_HEIGHT;
  table->autoRecalc = 1;
  if (CreateCellStore() == 0) {
    std::fprintf(stderr, "sheet_bench: no cell store\n");
    return 2;
  }

  long cells = 0, formulas = 0;
  const auto storeStart = std::chrono::steady_clock::now();
  std::vector<std::string> fields;
  int row = 0;
  while (ReadRecord(in, fields)) {
    ++row;
    if (row > 16384) {
      std::fprintf(stderr, "row %d: beyond the last row of the table, not stored\n", row);
      continue;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::string& text = fields[i];
      if (text.empty()) continue;
      const auto r = static_cast<std::int16_t>(row);
      if (i >= 256) {
        std::fprintf(stderr, "row %d: field %zu is beyond column IV, not stored\n", row, i + 1);
        break;
      }
      const auto c = static_cast<std::int16_t>(i + 1);
      if (text[0] == '=') {
        std::uint8_t record[MAX_FORMULA_RECORD];
        const CompileError error = CompileFormulaCode(text.c_str() + 1, record, sizeof record);
        if (error != CE_NONE) {
          std::fprintf(stderr, "%s: formula not compiled (error %d: %s): %s\n", RefText(c, r).c_str(), error,
                       LoadUiString(static_cast<WORD>(IDS_COMPILE_ERRORS + error)), text.c_str());
          continue;
        }
        if (StoreFormulaEntry(c, r, record) == 0) {
          std::fprintf(stderr, "%s: formula not stored (no memory)\n", RefText(c, r).c_str());
          continue;
        }
        ++formulas;
        ++cells;
        continue;
      }
      double value = 0.0;
      const BYTE format = GetFormatIdFromEntry(text.c_str(), nullptr, nullptr, &value);
      int stored;
      if (format == FMT_NONE) {
        stored = SetCellValue(c, r, VALUE_TEXT, text.c_str());
      } else {
        stored = SetCellValue(c, r, VALUE_NUMBER, &value);
        if (stored != 0 && format != FMT_GENERAL) SetCellNumberFormat(c, r, format);
      }
      if (stored == 0) {
        std::fprintf(stderr, "%s: value not stored: %s\n", RefText(c, r).c_str(), text.c_str());
        continue;
      }
      ++cells;
    }
  }
  const double storeMs = Milliseconds(storeStart);

  const auto recalcStart = std::chrono::steady_clock::now();
  RecalcTable();
  const double recalcMs = Milliseconds(recalcStart);

  double sum = 0.0;
  const CellRange all = {1, 1, 256, 16384};
  for (CellRecord* cell = FirstCellInRange(&all); cell != nullptr; cell = NextCellInRange(cell)) {
    const BYTE* block = cell->value;
    if (block == nullptr) continue;
    const auto c = static_cast<std::int16_t>(ColumnKeyOf(cell) + 1);
    const std::int16_t r = CurrentIterationRow();
    std::string shown;
    if (block[0] == VALUE_NUMBER) {
      double v;
      std::memcpy(&v, block + 1, sizeof v);
      sum += v;
      char number[40];
      std::snprintf(number, sizeof number, "%.17g", v);
      shown = number;
    } else if (block[0] == VALUE_TEXT) {
      shown = reinterpret_cast<const char*>(block + 1);
    } else {
      const std::uint8_t* record = block + 1;
      const std::uint8_t tag = record[record[1] - 1];
      if ((tag & FORMULA_RESULT_ERROR_MASK) != 0) {
        shown = GetFormulaErrorText(tag & FORMULA_RESULT_ERROR_MASK);
      } else if ((tag & FORMULA_RESULT_TEXT) != 0) {
        shown = reinterpret_cast<const char*>(record + record[1]);
      } else {
        const double v = ReadCodeDouble(record + record[1]);
        sum += v;
        char number[40];
        std::snprintf(number, sizeof number, "%.17g", v);
        shown = number;
      }
    }
    if (printValues) std::printf("%s\t%s\n", RefText(c, r).c_str(), shown.c_str());
  }
  std::printf("{\"cells\": %ld, \"formulas\": %ld, \"store_compile_ms\": %.3f, \"recalc_ms\": %.3f, \"sum\": %.17g}\n",
              cells, formulas, storeMs, recalcMs, sum);
  DestroyCellStore();
  FreeTableRecord(table);
  DestroyDefaultHeap();  // and every other heap, with the allocator's own index
  StopFormulaEngine();
  return 0;
}
