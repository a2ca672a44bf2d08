// A sheet driver that other spreadsheet programs can be timed against on the same cells:
//
//   sheet_bench FILE.csv [--values]
//
// Reads the CSV file row by row from A1 (fields as a user types them; a field beginning with "="
// is a formula; "" inside a quoted field is one quote) and stores it in phases, each timed apart:
// every number and text through the typed-entry parser, then every formula compiled, then stored
// and then computed once as a typed entry does, all in the order of the file; then a first full
// recalculation and a second (steady) one. It prints one line of JSON: the cells stored, the
// formulas among them, the milliseconds and nanoseconds per cell of each phase, the evaluations
// and deferrals of each pass, the peak of the heaps' bytes per stored cell, the milliseconds to
// store and compile (all four storing phases) and of the first recalculation, and the sum of
// every numeric cell's value after it (numbers and formulas with a number result). With
// --values every stored cell is printed first, one line each: its reference, a tab and its value
// (a number with 17 significant digits, a text as it stands, an error as its error text); only
// then are numbers formatted. A field that cannot be stored gets a message on stderr naming its
// cell, and the run goes on.
#include <algorithm>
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

  // The file's fields, read before anything is timed.
  struct Entry {
    std::int16_t column, row;
    std::string text;
  };
  std::vector<Entry> values, formulaTexts;
  {
    std::vector<std::string> fields;
    int row = 0;
    while (ReadRecord(in, fields)) {
      ++row;
      if (row > 16384) {
        std::fprintf(stderr, "row %d: beyond the last row of the table, not stored\n", row);
        continue;
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].empty()) continue;
        if (i >= 256) {
          std::fprintf(stderr, "row %d: field %zu is beyond column IV, not stored\n", row, i + 1);
          break;
        }
        Entry entry{static_cast<std::int16_t>(i + 1), static_cast<std::int16_t>(row), std::move(fields[i])};
        (entry.text[0] == '=' ? formulaTexts : values).push_back(std::move(entry));
      }
    }
  }

  long cells = 0, formulas = 0;
  double peakHeapBytes = 0;
  const auto sampleHeaps = [&peakHeapBytes] {
    double bytes = 0;
    for (const SubHeap* heap = subHeaps.heapList; heap != nullptr; heap = heap->nextHeap) bytes += heap->bytesCarved;
    peakHeapBytes = std::max(peakHeapBytes, bytes);
  };

  // Numbers and texts.
  auto since = std::chrono::steady_clock::now();
  for (const Entry& entry : values) {
    double value = 0.0;
    const BYTE format = GetFormatIdFromEntry(entry.text.c_str(), nullptr, nullptr, &value);
    int stored;
    if (format == FMT_NONE) {
      stored = SetCellValue(entry.column, entry.row, VALUE_TEXT, entry.text.c_str());
    } else {
      stored = SetCellValue(entry.column, entry.row, VALUE_NUMBER, &value);
      if (stored != 0 && format != FMT_GENERAL) SetCellNumberFormat(entry.column, entry.row, format);
    }
    if (stored == 0) {
      std::fprintf(stderr, "%s: value not stored: %s\n", RefText(entry.column, entry.row).c_str(), entry.text.c_str());
      continue;
    }
    ++cells;
  }
  const double valuesMs = Milliseconds(since);
  sampleHeaps();

  // Compiling every formula into one buffer of records (offset -1: not compiled).
  // The buffer's pages are touched before the clock starts: the phase times the compiler, not
  // the kernel's first touch of the driver's own memory.
  std::vector<std::uint8_t> code(formulaTexts.size() * 32);
  code.clear();
  std::vector<long> offsets(formulaTexts.size(), -1);
  since = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < formulaTexts.size(); ++i) {
    std::uint8_t record[MAX_FORMULA_RECORD];
    const CompileError error = CompileFormulaCode(formulaTexts[i].text.c_str() + 1, record, sizeof record);
    if (error != CE_NONE) {
      std::fprintf(stderr, "%s: formula not compiled (error %d: %s): %s\n",
                   RefText(formulaTexts[i].column, formulaTexts[i].row).c_str(), error,
                   LoadUiString(static_cast<WORD>(IDS_COMPILE_ERRORS + error)), formulaTexts[i].text.c_str());
      continue;
    }
    offsets[i] = static_cast<long>(code.size());
    code.insert(code.end(), record, record + FormulaBlockLength(record));
  }
  const double compileMs = Milliseconds(since);

  // Storing them as typed entries do (a formula the cell cannot take gives its links back).
  since = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < formulaTexts.size(); ++i) {
    if (offsets[i] < 0) continue;
    const std::uint8_t* record = code.data() + offsets[i];
    if (SetCellValue(formulaTexts[i].column, formulaTexts[i].row, VALUE_FORMULA, record) == 0) {
      DiscardFormulaLinks(record);
      std::fprintf(stderr, "%s: formula not stored (no memory)\n", RefText(formulaTexts[i].column, formulaTexts[i].row).c_str());
      offsets[i] = -1;
      continue;
    }
    ++formulas;
    ++cells;
  }
  const double storeMs = Milliseconds(since);
  sampleHeaps();

  // Each computed once, in entry order.
  since = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < formulaTexts.size(); ++i) {
    if (offsets[i] >= 0) EvaluateFormulaCell(formulaTexts[i].column, formulaTexts[i].row);
  }
  const double entryMs = Milliseconds(since);

  since = std::chrono::steady_clock::now();
  RecalcTable();
  const double recalcMs = Milliseconds(since);
  const RecalcStats firstPass = recalcStats;
  sampleHeaps();
  since = std::chrono::steady_clock::now();
  RecalcTable();
  const double steadyMs = Milliseconds(since);
  const RecalcStats steadyPass = recalcStats;
  sampleHeaps();

  double sum = 0.0;
  const CellRange all = {1, 1, 256, 16384};
  CellWalk walk;
  for (CellRecord* cell = FirstCellInRange(&walk, &all); cell != nullptr; cell = NextCellInRange(&walk, cell)) {
    const CellValueView view = DecodeValueBlock(cell->value);
    if (view.result == RESULT_NUMBER) sum += view.number;
    if (!printValues || view.stored == VALUE_EMPTY) continue;
    const auto c = static_cast<std::int16_t>(ColumnKeyOf(cell) + 1);
    if (view.result == RESULT_NUMBER) {
      std::printf("%s\t%.17g\n", RefText(c, walk.currentRow).c_str(), view.number);
    } else {
      std::printf("%s\t%s\n", RefText(c, walk.currentRow).c_str(), view.text);
    }
  }
  const auto perCell = [](double ms, long count) { return count > 0 ? ms * 1e6 / static_cast<double>(count) : 0.0; };
  const long numbers = cells - formulas;
  std::printf("{\"cells\": %ld, \"formulas\": %ld, \"values_ms\": %.3f, \"values_ns_per_cell\": %.1f, "
              "\"compile_ms\": %.3f, \"compile_ns_per_formula\": %.1f, \"formulas_stored_ms\": %.3f, "
              "\"store_ns_per_formula\": %.1f, \"entry_eval_ms\": %.3f, \"entry_eval_ns_per_formula\": %.1f, "
              "\"first_recalc_ms\": %.3f, \"first_recalc_ns_per_formula\": %.1f, \"first_evaluations\": %ld, "
              "\"first_deferrals\": %ld, \"steady_recalc_ms\": %.3f, \"steady_recalc_ns_per_formula\": %.1f, "
              "\"steady_evaluations\": %ld, \"steady_deferrals\": %ld, \"peak_heap_bytes_per_cell\": %.1f, "
              "\"store_compile_ms\": %.3f, \"recalc_ms\": %.3f, \"sum\": %.17g}\n",
              cells, formulas, valuesMs, perCell(valuesMs, numbers), compileMs, perCell(compileMs, formulas), storeMs,
              perCell(storeMs, formulas), entryMs, perCell(entryMs, formulas), recalcMs, perCell(recalcMs, formulas),
              firstPass.evaluations, firstPass.deferrals, steadyMs, perCell(steadyMs, formulas), steadyPass.evaluations,
              steadyPass.deferrals, cells > 0 ? peakHeapBytes / static_cast<double>(cells) : 0.0,
              valuesMs + compileMs + storeMs + entryMs, recalcMs, sum);
  DestroyCellStore();
  FreeTableRecord(table);
  DestroyDefaultHeap();  // and every other heap, with the allocator's own index
  StopFormulaEngine();
  return 0;
}
