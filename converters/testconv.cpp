// A converter for tests, with knobs. Its format: one line per cell, "column,row,text\n"; the import
// stores each text as typed (CTRL_PUT_TYPED), the export writes every stored cell of the range
// with its display text. The knobs (TestConverterKnobs, found with GetProcAddress under
// "TestConverterSettings") make it refuse CONV_INIT, offer many formats, give a chosen result, write
// or read in many small pieces (so that a failing stream fails mid-way), hand out cells outside
// the table, name its format "BIFF5", and they count what the module asked of it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "converters/abi.h"
#include "converters/testconv.h"

namespace {

// Plays the converter's side of a conversion through one entry point, steered by a single settings
// object that also receives the counts. An accepted CONV_INIT has to come first: it stores the
// callback through which cells are passed and builds both format lists, which the format requests
// then step through. An import gathers the whole stream before it hands over the cells parsed from
// it; an export gathers the text of the whole cell walk before its first write. All this state is
// global, and the counters are only ever raised here, so they run on across conversions.
TestConverterKnobs knobs;

// Null until an accepted CONV_INIT sets it. Control dereferences it, so an import or export must
// come after that call.
QvControlEntryProc* controlCell = nullptr;

// The formats point into the two text arrays beside them, so a set must outlive every use of its
// formats, and a copied set would still point into the original.
struct FormatSet {
  char descriptions[20][32];
  char patterns[20][16];
  ConverterFormat formats[20];
};
FormatSet importSet, exportSet;
int importCursor = 0, exportCursor = 0;

// Reads the clipboardFormat and compound knobs, and runs only within CONV_INIT, so a test must set
// these two before that call; a later change shows only after the next one.
void MakeFormats(FormatSet& set, const char* direction) {
  for (int i = 0; i < 20; ++i) {
    std::snprintf(set.descriptions[i], sizeof set.descriptions[i], "Test %s %d (*.T%02d)", direction, i, i);
    std::snprintf(set.patterns[i], sizeof set.patterns[i], "*.T%02d", i);
    ConverterFormat& f = set.formats[i];
    f = {};
    // With the knob at 100, formats 0, 1 and 2 get the ids 100, 101 and 102; with 0 they all get
    // 0.
    f.clipboardFormat = static_cast<WORD>(knobs.clipboardFormat != 0 ? knobs.clipboardFormat + i : 0);
    // Adding 2 skips the "*." of the pattern, so format 7 with "*.T07" has the extension "T07".
    // Format 0 alone differs from its pattern.
    f.extension = i == 0 ? "TST" : set.patterns[i] + 2;
    f.pattern = set.patterns[i];
    f.description = set.descriptions[i];
    f.name = knobs.compound != 0 ? "BIFF5" : "TEST";
    f.secondName = "Test data";
  }
}

WORD Control(WORD command, WORD first, WORD second, void* data, std::uintptr_t last) {
  return (*controlCell)(command, first, second, data, last);
}

WORD Import(std::uintptr_t stream, DWORD option) {
  ++knobs.importCalls;
  knobs.lastOption = option;
  // The statuses are only recorded, one per attempt in this order, and do not affect the import's
  // own result. The attempts lie just outside each edge: column 0, column 257, row 0, row 16385,
  // then both at 0xFFFF.
  if (knobs.badCells != 0) {
    double number = 1.0;
    knobs.badStatuses.clear();
    knobs.badStatuses.push_back(Control(CTRL_PUT_NUMBER, 0, 1, &number, 0));
    knobs.badStatuses.push_back(Control(CTRL_PUT_NUMBER, 257, 1, &number, 0));
    knobs.badStatuses.push_back(Control(CTRL_PUT_NUMBER, 1, 0, &number, 0));
    knobs.badStatuses.push_back(Control(CTRL_PUT_NUMBER, 1, 16385, &number, 0));
    knobs.badStatuses.push_back(Control(CTRL_PUT_TEXT, 0xFFFF, 0xFFFF, const_cast<char*>("x"), 0));
  }
  std::string bytes;
  char buffer[7];  // small pieces: the progress follows the stream
  for (;;) {
    const DWORD got = ConverterRead(stream, buffer, sizeof buffer);
    bytes.append(buffer, got);
    // A count below the buffer size ends the input: a stream of 14 bytes takes three reads, of 7,
    // 7 and 0 bytes.
    if (got < sizeof buffer) break;
  }
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    at = end + 1;
    unsigned column = 0, row = 0;
    int consumed = 0;
    // %n adds nothing to the count sscanf returns, so "3,4" without its second comma also yields
    // 2; consumed staying 0 is what gives it away. Such lines and empty ones are skipped. In
    // "3,4,a,b" consumed is 4 and the text is "a,b", commas included.
    if (std::sscanf(line.c_str(), "%u,%u,%n", &column, &row, &consumed) < 2 || consumed == 0) continue;
    if (Control(CTRL_PUT_TYPED, static_cast<WORD>(column), static_cast<WORD>(row),
                const_cast<char*>(line.c_str() + consumed), 0) != CTRL_OK) {
      return 2;
    }
  }
  return knobs.result;
}

WORD Export(std::uintptr_t stream) {
  ++knobs.exportCalls;
  std::string out;
  ConverterCellInfo info{};
  // The first call starts the walk and the later ones continue it; any status other than CTRL_OK
  // ends it, and the text gathered so far is still written.
  for (WORD status = Control(CTRL_FIRST_CELL, 0, 0, &info, WALK_DISPLAY_TEXT); status == CTRL_OK;
       status = Control(CTRL_NEXT_CELL, 0, 0, &info, WALK_DISPLAY_TEXT)) {
    char head[32];
    std::snprintf(head, sizeof head, "%u,%u,", static_cast<unsigned>(info.column), static_cast<unsigned>(info.row));
    out += head;
    out += info.displayText != nullptr ? info.displayText : "";
    out += '\n';
  }
  // Zero repeats write nothing at all, yet the result knob is still returned.
  for (int n = 0; n < knobs.repeatExport; ++n) {
    if (knobs.pieceSize <= 0) {
      ConverterWrite(stream, out.data(), static_cast<DWORD>(out.size()));
      continue;
    }
    for (std::size_t at = 0; at < out.size(); at += static_cast<std::size_t>(knobs.pieceSize)) {
      // The last piece is cut to what remains: 10 bytes at a piece size of 4 go out as 4, 4 and 2.
      const std::size_t count = std::min(out.size() - at, static_cast<std::size_t>(knobs.pieceSize));
      ConverterWrite(stream, out.data() + at, static_cast<DWORD>(count));
    }
  }
  return knobs.result;
}

}  // namespace

// Hands out the live object, not a copy, so what a test sets takes effect at the next read of that
// knob.
extern "C" __attribute__((visibility("default"))) TestConverterKnobs* TestConverterSettings() { return &knobs; }

extern "C" __attribute__((visibility("default"))) WORD ConverterEntry(WORD operation, std::uintptr_t first,
                                                                      std::uintptr_t second, DWORD option) {
  switch (operation) {
    case CONV_INIT:
      ++knobs.initCalls;
      // Refusing comes before anything is stored, so the callback, formats and cursors of an
      // earlier accepted call stay as they were.
      if (knobs.refuseInit != 0) return 1;
      controlCell = reinterpret_cast<QvControlEntryProc*>(first);
      MakeFormats(importSet, "in");
      MakeFormats(exportSet, "out");
      importCursor = exportCursor = 0;
      return 0;
    case CONV_NEXT_IMPORT_FORMAT:
    case CONV_NEXT_EXPORT_FORMAT: {
      const bool import = operation == CONV_NEXT_IMPORT_FORMAT;
      int& cursor = import ? importCursor : exportCursor;
      // The knob is read at each request, while 20 is the size of the arrays and caps it. With the
      // knob at 1, the first request delivers format 0 and the second answers 1; only CONV_INIT
      // rewinds the cursor.
      if (cursor >= (import ? knobs.importFormats : knobs.exportFormats) || cursor >= 20) return 1;
      *reinterpret_cast<const ConverterFormat**>(first) = &(import ? importSet : exportSet).formats[cursor++];
      return 0;
    }
    case CONV_IMPORT:
      return Import(first, option);
    case CONV_EXPORT:
      return Export(first);
    case CONV_ERROR_TEXT:
      ++knobs.errorTextCalls;
      std::snprintf(reinterpret_cast<char*>(first), CONV_ERROR_TEXT_SIZE, "test result %u",
                    static_cast<unsigned>(second));
      return 0;
    case CONV_ABORT:
      ++knobs.abortCalls;
      return 0;
    default:
      return 1;
  }
}
