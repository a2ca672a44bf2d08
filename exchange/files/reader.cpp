// The record reader (exchange/files/reader.h).
#include "exchange/files/reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/cellformat.h"
#include "core/cells.h"
#include "core/describe.h"
#include "core/fonts.h"
#include "core/limits.h"
#include "core/messages.h"
#include "core/recordcodes.h"
#include "core/rowcol.h"
#include "core/services.h"
#include "core/styles.h"
#include "core/table.h"
#include "exchange/ddelinks.h"
#include "exchange/files/writer.h"
#include "exchange/records.h"
#include "exchange/stream.h"
#include "formula/code.h"
#include "formula/refadjust.h"
#include "numfmt/formatpack.h"
#include "numfmt/formattable.h"
#include "platform/kernel/memory.h"
#include "platform/user/queue.h"

namespace {

constexpr int FONT_MAP_SIZE = 256;
constexpr int LEGACY_FORMAT_CODES = 23;

// The format codes of the legacy number-format codes 1 to 23.
const char* const LEGACY_FORMAT_TEXTS[LEGACY_FORMAT_CODES + 1] = {
    nullptr,          "0%",      "General",         "0.00e+00",  "General", "0",        "0.0",
    "0.#0",           "0.##0",   "0.###0",          "\"$\"#,##0.#0", "#,##0.#0", "#,##0.#0 \"DM\"", "\"$\"#,##0",
    "#,##0",          "#,##0\"DM\"", "m/d/yy",     "d-mmm-yy",  "d-mmm",   "mmm-yy",   "h:mm AM/PM",
    "h:mm",           "hh:mm:ss", "d/m/yy h:mm",
};

// The legacy colour indexes (values as stored, low byte red); an index above 15 gives black.
const COLORREF LEGACY_COLOURS[16] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0xC0C0C0,
                                     0x000080, 0x008000, 0x800000, 0x800080, 0x808000, 0x008080, 0x808080, 0xFFFFFF};
COLORREF LegacyColour(BYTE index) { return index < 16 ? LEGACY_COLOURS[index] : 0; }
// Line-style codes 0 to 7 are the styles themselves, 8 is 1; 9 and every other code none.
BYTE LegacyLineStyle(BYTE code) { return code <= 7 ? code : code == 8 ? BYTE{1} : BYTE{0}; }

struct ReaderState {
  std::uint64_t position = 0;   // the next record header
  std::uint64_t streamEnd = 0;  // from REC_STREAM_END, 0 = none
  std::uint64_t end = 0;        // the end of the input stream
  int depth = 0;
  WORD version = 0;
  int columnOffset = 0, rowOffset = 0;
  bool transposed = false;
  CellRange target{};
  std::int16_t targetKind = SEL_TABLE, dataKind = SEL_TABLE;
  const PasteSpecialOptions* options = nullptr;
  BYTE flags = 0;
  BYTE fontMap[FONT_MAP_SIZE] = {};
  int fontCount = 0;
  BYTE legacyFormats[LEGACY_FORMAT_CODES + 1] = {};  // legacy code -> FormatId; 0 = not looked up yet
  std::vector<BYTE> numberMap;  // stream FormatId -> the table's; empty = no map
  bool haveNumberMap = false;
  bool sizesChanged = false;
  bool lineFormats = false;  // a row or column has a format: new cells inherit it
  bool stop = false;
  std::vector<BYTE> payload = std::vector<BYTE>(MAX_RECORD_PAYLOAD + 2);
};

ReaderState* reader = nullptr;  // the read in progress

TableRecord* Table() { return tables.currentTable; }

// Everything a read leaves behind is undone here, whichever way the read ends.
class ReaderGuard {
 public:
  explicit ReaderGuard(ReaderState* state) : previousHook_(styles.hooks.mapLoadedNumberFormat) {
    reader = state;
    styles.hooks.mapLoadedNumberFormat = MapLoadedNumberFormat;
  }
  ~ReaderGuard() {
    EndFormatLoading();
    styles.faceMap = nullptr;
    styles.faceMapSize = 0;
    styles.hooks.mapLoadedNumberFormat = previousHook_;
    ddeLinkState.linkBlockPosition = 0;
    reader = nullptr;
  }
  ReaderGuard(const ReaderGuard&) = delete;
  ReaderGuard& operator=(const ReaderGuard&) = delete;

 private:
  BYTE (*previousHook_)(BYTE);
};

bool StyleOnly(const ReaderState& r) { return r.flags == READ_STYLE_ONLY; }

// Reads the payload of `length` bytes (the input stands at it) into the buffer with a NUL after
// it; false when it is not all there.
bool ReadPayload(ReaderState& r, DWORD length) {
  if (length > MAX_RECORD_PAYLOAD) return false;
  if (length != 0 && ReadInputBlock(r.payload.data(), length) != length) return false;
  r.payload[length] = 0;
  return true;
}

// The target of a data cell (row r, column c); false when it falls outside the table or, unless
// the whole table is read, outside the target range.
bool Address(const ReaderState& r, int dataRow, int dataColumn, std::int16_t* column, std::int16_t* row) {
  const int targetRow = (r.transposed ? dataColumn : dataRow) + r.rowOffset;
  const int targetColumn = (r.transposed ? dataRow : dataColumn) + r.columnOffset;
  if (targetRow < 1 || targetRow > MAX_ROWS || targetColumn < 1 || targetColumn > MAX_COLUMNS) return false;
  if (r.targetKind != SEL_TABLE && (targetRow < r.target.top || targetRow > r.target.bottom ||
                                    targetColumn < r.target.left || targetColumn > r.target.right)) {
    return false;
  }
  *column = static_cast<std::int16_t>(targetColumn);
  *row = static_cast<std::int16_t>(targetRow);
  return true;
}

WORD ClampSize(WORD stored) {
  const auto value = static_cast<std::int16_t>(stored);
  if (value < 0) return 0;
  return std::min(static_cast<WORD>(value), MAX_LINE_SIZE);
}

bool Selected(const PasteSpecialOptions* options, std::int16_t PasteSpecialOptions::*field) {
  return options == nullptr || options->*field != 0;
}

int ClearValue(std::int16_t column, std::int16_t row) { return SetCellValue(column, row, VALUE_EMPTY, nullptr); }

// The operation step of a pasted number.
int StoreNumber(const PasteSpecialOptions* options, std::int16_t column, std::int16_t row, double pasted) {
  if (options == nullptr || options->operation == PASTE_OP_NONE) return SetCellValue(column, row, VALUE_NUMBER, &pasted);
  const CellValueView old = GetCellValueView(column, row);
  const double current =
      old.stored == VALUE_NUMBER || (old.stored == VALUE_FORMULA && old.result == RESULT_NUMBER) ? old.number : 0.0;
  const bool reverse = options->reverseOperands != 0;
  double result = pasted;
  switch (options->operation) {
    case PASTE_OP_SUBTRACT: result = reverse ? pasted - current : current - pasted; break;
    case PASTE_OP_ADD: result = current + pasted; break;
    case PASTE_OP_DIVIDE: {
      const double divisor = reverse ? current : pasted;
      if (divisor == 0.0) return SetCellValue(column, row, VALUE_TEXT, coreServices.formulaErrorText(FE_DIV_ZERO));
      result = reverse ? pasted / current : current / pasted;
      break;
    }
    case PASTE_OP_MULTIPLY: result = current * pasted; break;
    default: break;
  }
  return SetCellValue(column, row, VALUE_NUMBER, &result);
}

// A formula record from the stream is whole and sound: valid code, its cached value inside.
bool SoundFormula(const BYTE* record, DWORD length) {
  if (length < static_cast<DWORD>(EMPTY_FORMULA_VALUE_OFFSET) + 8) return false;
  if (ValidateFormulaCode(record, static_cast<int>(length)) == 0) return false;
  if (record[1] + 8u > length) return false;
  if (FormulaResultIsText(record)) {
    // The text must end inside the record (the buffer holds a NUL after it in any case).
    const DWORD room = length - record[1];
    if (strnlen(reinterpret_cast<const char*>(record + record[1]), room) >= room) return false;
  }
  return static_cast<DWORD>(FormulaBlockLength(record)) <= length;
}

}  // namespace

BYTE MapLoadedNumberFormat(BYTE id) {
  if (reader == nullptr || !reader->haveNumberMap) return id;
  if (id == 254 || id == 255) return id;
  if (id >= reader->numberMap.size()) return 254;
  return reader->numberMap[id];
}

namespace {

// The store step of every cell value: kind, the value bytes (with a NUL after them) and their
// length. 0 when a store failed.
int StoreReadCellValue(const ReaderState& r, BYTE kind, std::int16_t column, std::int16_t row, BYTE* value,
                       DWORD length) {
  const PasteSpecialOptions* options = r.options;
  switch (kind) {
    case CELL_KIND_TEXT:
      if (!Selected(options, &PasteSpecialOptions::pasteText)) return ClearValue(column, row);
      return SetCellValue(column, row, VALUE_TEXT, value);
    case CELL_KIND_NUMBER:
      if (length < 8) return 1;  // too short for a number: passed over
      if (!Selected(options, &PasteSpecialOptions::pasteValues)) return ClearValue(column, row);
      return StoreNumber(options, column, row, ReadLEDouble(value));
    case CELL_KIND_FORMULA: {
      if (!SoundFormula(value, length)) return 1;  // passed over
      if (Selected(options, &PasteSpecialOptions::pasteFormulas)) {
        // A transposed paste moves the references even at offsets 0, 0.
        if (r.columnOffset != 0 || r.rowOffset != 0 || r.transposed) {
          OffsetFormulaRefs(value, r.columnOffset, r.rowOffset, r.transposed);
        }
        return SetCellValue(column, row, VALUE_FORMULA, value);
      }
      const bool texts = options->pasteText != 0, numbers = options->pasteValues != 0;
      if (FormulaResultIsText(value)) {
        if (texts) return SetCellValue(column, row, VALUE_TEXT, FormulaCachedText(value));
      } else if (numbers && FormulaResultError(value) == FE_NONE) {
        return StoreNumber(options, column, row, FormulaCachedNumber(value));
      }
      return ClearValue(column, row);
    }
    default:
      return ClearValue(column, row);
  }
}

// ---- legacy formats -----------------------------------------------------------------------------

// The FormatId of a legacy number-format code: codes 1 to 23 through their format code (looked up
// once per read; 255 when the code cannot be had), any other General.
BYTE LegacyNumberFormat(ReaderState& r, BYTE code) {
  if (code < 1 || code > LEGACY_FORMAT_CODES) return FMT_GENERAL;
  if (r.legacyFormats[code] == 0) {
    const BYTE id = GetFormatIdFromCode(LEGACY_FORMAT_TEXTS[code]);
    r.legacyFormats[code] = id == 0 ? BYTE{255} : id;  // (0 is never the id of these codes)
  }
  return r.legacyFormats[code];
}

// A LegacyBorders (6 bytes) as a BorderBlock.
BorderBlock LegacyBorderBlock(const BYTE* b) {
  BorderBlock block{};
  block.borderFlags = b[0];
  block.shading.fillId = 0;
  block.shading.pattern = b[2];
  block.shading.background = LegacyColour(b[3]);
  block.shading.foreground = LegacyColour(b[4]);
  for (BorderSide& side : block.sides) {
    side.colour = LegacyColour(b[1]);
    side.lineStyle = LegacyLineStyle(b[5]);
  }
  return block;
}

// The font of a legacy format (face ordinal, size, colour index, style bits) as a description.
FontDescription LegacyFont(const ReaderState& r, const BYTE* f) {
  TextAttributes attributes{};
  attributes.faceIndex = f[0] < r.fontCount ? r.fontMap[f[0]] : BYTE{0};
  attributes.pointSize = f[1];
  attributes.colour = LegacyColour(f[2]);
  attributes.styleBits = f[3];
  FontDescription description;
  InitFontDescription(&description);
  DescribeFont(&attributes, &description);
  return description;
}

// REC_LEGACY_CELL_FORMAT: the number format, the font, the alignment and the borders of a cell,
// each step only while the ones before succeeded.
void ReadLegacyCellFormat(ReaderState& r, DWORD length) {
  if (length < 16 || !ReadPayload(r, length)) return;
  const BYTE* p = r.payload.data();
  std::int16_t column, row;
  if (!Address(r, ReadLE16(p), ReadLE16(p + 2), &column, &row)) return;
  if (!Selected(r.options, &PasteSpecialOptions::pasteFormats)) return;
  const BYTE* f = p + 5;  // face ordinal, size, colour, style, alignment, borders
  const BYTE number = LegacyNumberFormat(r, p[4]);
  int ok = number == 255 ? 1 : SetCellNumberFormat(column, row, number);
  if (ok != 0) {
    FontDescription font = LegacyFont(r, f);
    ok = SetCellAttribute(column, row, CELL_ATTR_FONT_ALL, reinterpret_cast<LPARAM>(&font), 0, 255);
  }
  if (ok != 0) ok = SetCellAlignment(column, row, f[4]);
  if (ok != 0 && f[5] != 0) {
    const BorderBlock borders = LegacyBorderBlock(f + 5);
    ok = SetCellBorders(column, row, &borders);
  }
  if (ok == 0) r.stop = true;
}

// REC_LEGACY_ROW_FORMAT and REC_LEGACY_COLUMN_FORMAT: a LegacyFormat made a format of its own for
// the whole row (column), its groups by the legacy mask.
void ReadLegacyLineFormat(ReaderState& r, bool rows, DWORD length) {
  if (r.transposed || length < 15 || !ReadPayload(r, length)) return;
  const BYTE* f = r.payload.data();
  const int index = static_cast<std::int16_t>(ReadLE16(f + 13)) + (rows ? r.rowOffset : r.columnOffset);
  if (index < 1 || index > (rows ? MAX_ROWS : MAX_COLUMNS)) return;
  if (r.targetKind != SEL_TABLE) {
    const int first = rows ? r.target.top : r.target.left, last = rows ? r.target.bottom : r.target.right;
    if (index < first || index > last) return;
  }
  const auto line = static_cast<std::int16_t>(index);
  const BYTE mask = f[12];
  CellFormat format{};
  format.definedMask = mask;
  if ((mask & 0x30) != 0) format.borders = LegacyBorderBlock(f + 5);
  const BYTE number = LegacyNumberFormat(r, f[11]);
  format.numberFormat = number == 255 ? FMT_GENERAL : number;
  format.alignment = f[4];
  CellFormatId id = 0;
  if (TryInternFormat(&format, &id) == 0) {
    r.stop = true;
    return;
  }
  const int set = rows ? SetRowFormat(line, id) : SetColumnFormat(line, id);
  if (id != 0) ReleaseFormat(id);
  if (set == 0) {
    r.stop = true;
    return;
  }
  if ((mask & 0x03) != 0) {
    FontDescription font = LegacyFont(r, f);
    const LPARAM value = reinterpret_cast<LPARAM>(&font);
    if ((rows ? SetRowAttribute(line, value, 0, 255, FC_FONT_RUNS) : SetColumnAttribute(line, value, 0, 255, FC_FONT_RUNS)) == 0) {
      r.stop = true;
    }
  }
}

void ReadCell(ReaderState& r, DWORD length) {
  if (length < 7 || !ReadPayload(r, length)) return;
  BYTE* p = r.payload.data();
  std::int16_t column, row;
  if (!Address(r, ReadLE16(p), ReadLE16(p + 2), &column, &row)) return;
  const WORD format = ReadLE16(p + 4);
  if ((r.flags & READ_SKIP_CELL_FORMATS) == 0 && format != NO_FORMAT_WRITTEN &&
      Selected(r.options, &PasteSpecialOptions::pasteFormats)) {
    // Only a format that differs from what the cell has (or gets when it is made) is set. A whole
    // table is read into an empty table: a cell without format and without row or column formats
    // is made with none.
    const CellFormatId id = MapLoadedFormatId(format);
    bool differs = id != 0 || r.lineFormats;
    if (r.targetKind != SEL_TABLE || differs) {
      const CellRecord* cell = FindCell(column, row, false);
      differs = cell != nullptr ? cell->formatId != id : differs;
    }
    if (differs && SetCellFormatId(column, row, id) == 0) {
      r.stop = true;
      return;
    }
  }
  const BYTE kind = p[6];
  if (kind == CELL_KIND_LEFT_OUT) return;
  if (StoreReadCellValue(r, kind, column, row, p + 7, length - 7) == 0) r.stop = true;
}

void ReadLegacyValue(ReaderState& r, DWORD length) {
  if (length < 5 || !ReadPayload(r, length)) return;
  BYTE* p = r.payload.data();
  std::int16_t column, row;
  if (!Address(r, ReadLE16(p), ReadLE16(p + 2), &column, &row)) return;
  if (StoreReadCellValue(r, p[4], column, row, p + 5, length - 5) == 0) r.stop = true;
}

// REC_ROW and REC_COLUMN (and the legacy sizes): the cells' offset and target check apply. A
// transposed paste turns the data's rows into columns and its columns into rows: a row's format
// goes to the column its cells land in (and a column's to the row); the sizes stay behind, since a
// row's height is no width for a column.
void ReadLine(ReaderState& r, bool rows, DWORD length, bool withFormat) {
  if (length < (withFormat ? 6u : 4u) || !ReadPayload(r, length)) return;
  const bool targetRows = rows != r.transposed;
  const BYTE* p = r.payload.data();
  const int index = static_cast<std::int16_t>(ReadLE16(p)) + (targetRows ? r.rowOffset : r.columnOffset);
  const int limit = targetRows ? MAX_ROWS : MAX_COLUMNS;
  if (index < 1 || index > limit) return;
  if (r.targetKind != SEL_TABLE) {
    const int first = targetRows ? r.target.top : r.target.left, last = targetRows ? r.target.bottom : r.target.right;
    if (index < first || index > last) return;
  }
  const auto line = static_cast<std::int16_t>(index);
  if (!r.transposed) {
    const WORD size = ClampSize(ReadLE16(p + 2));
    if ((rows ? SetRowHeight(line, size) : SetColumnWidth(line, size)) == 0) {
      r.stop = true;
      return;
    }
    r.sizesChanged = r.sizesChanged || !withFormat;
  }
  if (!withFormat) return;
  const CellFormatId id = MapLoadedFormatId(ReadLE16(p + 4));
  if (id != 0) r.lineFormats = true;
  bool hasFormat = false;
  if (targetRows) {
    const RowRecord* record = FindRow(static_cast<std::int16_t>(line - 1), false);
    hasFormat = record != nullptr && record->formatId != 0;
  } else {
    const ColumnRecord* record = FindColumn(static_cast<std::int16_t>(line - 1), false);
    hasFormat = record != nullptr && record->formatId != 0;
  }
  if (id == 0 && !hasFormat) return;
  if ((targetRows ? SetRowFormat(line, id) : SetColumnFormat(line, id)) == 0) r.stop = true;
}

void ReadFont(ReaderState& r, DWORD length) {
  if (length < FACE_ENTRY_SIZE || !ReadPayload(r, length)) return;
  char name[FACE_NAME_SIZE];
  std::memcpy(name, r.payload.data(), FACE_NAME_SIZE);
  name[FACE_NAME_SIZE - 1] = '\0';
  TableRecord* table = Table();
  BYTE index = AddFaceName(&table->faceTable, &table->faceCount, name, r.payload[FACE_NAME_SIZE]);
  if (index == FACE_FAILED) index = 0;
  if (r.fontCount < FONT_MAP_SIZE) r.fontMap[r.fontCount++] = index;
  styles.faceMap = r.fontMap;
  styles.faceMapSize = r.fontCount;
}

void ReadNumberFormats(ReaderState& r, DWORD length) {
  r.numberMap.clear();
  r.haveNumberMap = false;
  const HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length == 0 ? 1 : length);
  if (handle == 0) {
    // Going on without the map would give the cells other number formats: the read fails.
    ShowMessage(0, IDS_NOT_ENOUGH_MEMORY);
    r.stop = true;
    return;
  }
  auto* block = static_cast<BYTE*>(GlobalLock(handle));
  WORD size = static_cast<WORD>(length);
  if (block != nullptr && (length == 0 || ReadInputBlock(block, length) == length) &&
      MergeFormatTable(Table()->formatClient, block, &size) != 0) {
    r.numberMap.assign(block, block + size);
    r.haveNumberMap = true;
  }
  GlobalUnlock(handle);
  GlobalFree(handle);
}

void ReadPageText(ReaderState& r, DWORD length, bool header) {
  if (length < 1 || !ReadPayload(r, length)) return;
  PageSetup& page = Table()->pageSetup;
  char* field = header ? page.header : page.footer;
  const std::size_t n = strnlen(reinterpret_cast<const char*>(r.payload.data()), std::min<DWORD>(length, PAGE_TEXT_SIZE - 1));
  std::memcpy(field, r.payload.data(), n);
  field[n] = '\0';
  (header ? page.hasHeader : page.hasFooter) = n != 0 ? 1 : 0;
}

void HandleRecord(ReaderState& r, WORD code, DWORD length) {
  TableRecord* table = Table();
  const bool whole = r.targetKind == SEL_TABLE;
  const bool printRecords = whole && (r.version & 0xFF) >= 1;
  switch (code) {
    case REC_BOF: {
      ++r.depth;
      if (length < 4 || !ReadPayload(r, length)) {
        r.stop = true;
        return;
      }
      const WORD signature = ReadLE16(r.payload.data());
      if (signature != BOF_SIGNATURE && signature != BOF_SIGNATURE_OLD) {
        r.stop = true;
        return;
      }
      r.version = ReadLE16(r.payload.data() + 2);
      if (StyleOnly(r) && (r.version >> 8) < 5) r.stop = true;
      return;
    }
    case REC_EOF:
      --r.depth;
      return;
    case REC_FONT:
      ReadFont(r, length);
      return;
    case REC_LEGACY_CELL_FORMAT:
      if (!StyleOnly(r)) ReadLegacyCellFormat(r, length);
      return;
    case REC_LEGACY_ROW_FORMAT:
    case REC_LEGACY_COLUMN_FORMAT:
      if (r.dataKind == SEL_CELLS || (r.flags & READ_SKIP_LEGACY_LINE_FORMATS) != 0) return;
      ReadLegacyLineFormat(r, code == REC_LEGACY_ROW_FORMAT, length);
      return;
    case REC_LEGACY_CELL_VALUE:
      if (StyleOnly(r) || (r.flags & READ_SKIP_LEGACY_VALUES) != 0) return;
      ReadLegacyValue(r, length);
      return;
    case REC_LINK_BLOCK: {
      if (StyleOnly(r) || r.version < 0x0102 || length < 4 || !ReadPayload(r, length)) return;
      const std::uint64_t after = r.position + ReadLE32(r.payload.data());
      if (after > r.end) {
        r.stop = true;
        return;
      }
      if ((r.flags & READ_SKIP_LEGACY_VALUES) == 0) ddeLinkState.linkBlockPosition = static_cast<DWORD>(r.position);
      r.position = after;
      return;
    }
    case REC_LEGACY_ROW_HEIGHT:
    case REC_LEGACY_COLUMN_WIDTH:
      if (r.dataKind == SEL_CELLS || StyleOnly(r)) return;
      ReadLine(r, code == REC_LEGACY_ROW_HEIGHT, length, false);
      return;
    case REC_STREAM_END:
      if (length >= 4 && ReadPayload(r, length)) r.streamEnd = ReadLE32(r.payload.data());
      return;
    case REC_RUN_LIST_COUNT:
    case REC_RUN_LIST:
    case REC_CELL_FORMAT_COUNT:
    case REC_CELL_FORMAT:
    case REC_STYLE_MAP_RESET:
    case REC_NAMED_STYLE:
      ReadFormatRecord(code, static_cast<WORD>(length));
      return;
    case REC_ROW:
    case REC_COLUMN:
      if (StyleOnly(r)) return;
      ReadLine(r, code == REC_ROW, length, true);
      return;
    case REC_CELL:
      if (StyleOnly(r)) return;
      ReadCell(r, length);
      return;
    case REC_NUMBER_FORMATS:
      ReadNumberFormats(r, length);
      return;
    case REC_TABLE_OPTIONS:
      if (!whole || length < 2 || !ReadPayload(r, length)) return;
      table->gridLines = (ReadLE16(r.payload.data()) & 0x0001) != 0 ? 1 : 0;
      table->autoRecalc = (ReadLE16(r.payload.data()) & 0x0002) != 0 ? 1 : 0;
      return;
    case REC_HEADER:
    case REC_FOOTER:
      if (whole) ReadPageText(r, length, code == REC_HEADER);
      return;
    case REC_PRINT_OPTIONS: {
      if (!printRecords || length < 2 || !ReadPayload(r, length)) return;
      const WORD bits = ReadLE16(r.payload.data());
      PageSetup& page = table->pageSetup;
      page.printBorders = (bits & 0x0001) != 0 ? 1 : 0;
      page.printShading = (bits & 0x0002) != 0 ? 1 : 0;
      page.printGridLines = (bits & 0x0004) != 0 ? 1 : 0;
      page.printHeadings = (bits & 0x0008) != 0 ? 1 : 0;
      for (DWORD i = 0; i < 4 && 4 + 2 * i <= length; ++i) {
        page.margins[i] = static_cast<std::int16_t>(ReadLE16(r.payload.data() + 2 + 2 * i));
      }
      return;
    }
    case REC_COLUMN_BREAKS:
    case REC_ROW_BREAKS: {
      BYTE* bitmap = code == REC_COLUMN_BREAKS ? table->manualColumnBreaks : table->manualRowBreaks;
      if (!printRecords || bitmap == nullptr || !ReadPayload(r, length)) return;
      const DWORD size = code == REC_COLUMN_BREAKS ? COLUMN_BREAK_BYTES : ROW_BREAK_BYTES;
      std::memcpy(bitmap, r.payload.data(), std::min(length, size));
      return;
    }
    case REC_OBJECT:
      // The walk has already stepped past the image; the object reader reads what it needs.
      if (objectRecordHooks.readObjectRecord != nullptr) {
        DWORD objectLength = 0;
        objectRecordHooks.readObjectRecord(StyleOnly(r), &objectLength);
      }
      return;
    default:
      // Known records without a handler here (the range, the window, counts, value tables) and
      // unknown codes are passed over whole.
      return;
  }
}

}  // namespace

int ReadTableRecords(const CellRange* target, const CellRange* data, std::int16_t targetKind, std::int16_t dataKind,
                     const PasteSpecialOptions* options, BYTE flags) {
  if (streams.currentInputStream == nullptr || data == nullptr) return 0;
  ReaderState state;
  ReaderGuard guard(&state);
  ReaderState& r = state;
  r.end = StreamLength(streams.currentInputStream);
  r.options = options;
  r.flags = flags;
  r.targetKind = targetKind;
  r.dataKind = dataKind;
  r.transposed = options != nullptr && options->transpose != 0;
  r.target = target == nullptr || targetKind == SEL_TABLE ? *data : *target;
  if (r.transposed) {
    r.columnOffset = r.target.left - data->top;
    r.rowOffset = r.target.top - data->left;
  } else {
    r.columnOffset = r.target.left - data->left;
    r.rowOffset = r.target.top - data->top;
  }
  CellWalk lines;
  for (RowRecord* row = FirstRowInRange(&lines, 1, MAX_ROWS); row != nullptr && !r.lineFormats; row = NextRowInRange(&lines, row)) {
    r.lineFormats = row->formatId != 0;
  }
  CellWalk columns;
  for (ColumnRecord* column = FirstColumnInRange(&columns, 1, MAX_COLUMNS); column != nullptr && !r.lineFormats;
       column = NextColumnInRange(&columns, column)) {
    r.lineFormats = column->formatId != 0;
  }
  for (;;) {
    DWORD length = 0;
    std::uint64_t next = r.position;
    const WORD code = ReadRecordHeader(&next, &length, r.end);
    if (code == REC_END_OF_RECORDS) {
      r.stop = true;
      break;
    }
    r.position = next;
    HandleRecord(r, code, length);
    if (r.stop) break;
    if (r.streamEnd != 0 && r.position >= r.streamEnd) break;
    if (code == REC_EOF && r.depth <= 0) break;
  }
  TableRecord* table = Table();
  if (r.sizesChanged && table != nullptr && table->gridWindow != 0) InvalidateRect(table->gridWindow, nullptr, TRUE);
  return r.stop ? 0 : 1;
}

int ReadWholeTable() {
  const CellRange all{1, 1, MAX_COLUMNS, MAX_ROWS};
  return ReadTableRecords(&all, &all, SEL_TABLE, SEL_TABLE, nullptr, 0);
}

namespace {

// Walks the records of the input stream from its start, calling visit(code, length) with the
// input at each payload until it returns false or the records end; the position is restored.
template <class Visit>
void WalkRecords(Visit visit) {
  StreamObject* stream = streams.currentInputStream;
  if (stream == nullptr) return;
  const std::int32_t saved = SeekCurrentStream(1, 0, 1);
  const std::uint64_t end = StreamLength(stream);
  std::uint64_t position = 0;
  for (;;) {
    DWORD length = 0;
    const WORD code = ReadRecordHeader(&position, &length, end);
    if (code == REC_END_OF_RECORDS || !visit(code, length)) break;
  }
  if (streams.currentInputStream != nullptr && saved >= 0) SeekCurrentStream(1, saved, 0);
}

}  // namespace

bool IsTableStream() {
  bool table = false;
  bool first = true;
  WalkRecords([&](WORD code, DWORD length) {
    if (code == REC_STREAM_END && first) {
      first = false;
      return true;
    }
    BYTE word[2];
    if (code == REC_BOF && length >= 2 && ReadInputBlock(word, 2) == 2) {
      const WORD signature = ReadLE16(word);
      table = signature == BOF_SIGNATURE || signature == BOF_SIGNATURE_OLD;
    }
    return false;
  });
  return table;
}

std::int16_t ReadStreamRange(CellRange* range) {
  *range = {1, 1, 1, 1};
  std::int16_t kind = SEL_CELLS;
  WalkRecords([&](WORD code, DWORD length) {
    if (code == REC_EOF) return false;
    if (code != REC_RANGE) return true;
    BYTE payload[10];
    if (length >= 10 && ReadInputBlock(payload, 10) == 10) {
      *range = {static_cast<std::int16_t>(ReadLE16(payload)), static_cast<std::int16_t>(ReadLE16(payload + 2)),
                static_cast<std::int16_t>(ReadLE16(payload + 4)), static_cast<std::int16_t>(ReadLE16(payload + 6))};
      kind = static_cast<std::int16_t>(ReadLE16(payload + 8));
    }
    return false;
  });
  return kind;
}

namespace {

// The link block of the file being read: its first byte (the REC_LINK_TABLE code) and its end,
// inside the stream; false when it is not there.
bool LinkBlockBounds(std::uint64_t* start, std::uint64_t* end) {
  const std::uint64_t position = ddeLinkState.linkBlockPosition;
  if (position < 4 || reader == nullptr) return false;
  BYTE size[4];
  if (SeekCurrentStream(1, static_cast<std::int32_t>(position - 4), 0) < 0 || ReadInputBlock(size, 4) != 4) return false;
  *start = position;
  *end = std::min<std::uint64_t>(position + ReadLE32(size), reader->end);
  return *start < *end;
}

// Reads `count` bytes at `at`, which must lie whole inside [start, end).
bool ReadLinkBytes(std::uint64_t at, void* buffer, DWORD count, std::uint64_t start, std::uint64_t end) {
  if (at < start || at + count > end || at > 0x7FFFFFFF) return false;
  return SeekCurrentStream(1, static_cast<std::int32_t>(at), 0) >= 0 && ReadInputBlock(buffer, count) == count;
}

// Entry `index` of the LinkNodeTable at `table`: the position of a node inside the block.
bool ReadNodeEntry(std::uint64_t table, int index, std::uint64_t start, std::uint64_t end, std::uint64_t* node) {
  BYTE word[4];
  if (index < 0 || !ReadLinkBytes(table, word, 2, start, end) || index >= ReadLE16(word)) return false;
  if (!ReadLinkBytes(table + 2 + 4u * static_cast<unsigned>(index), word, 4, start, end)) return false;
  *node = ReadLE32(word);
  return *node >= start && *node < end;
}

// The node at `node` of `type`: its name (1 to 39 characters) and where its body begins.
bool ReadLinkNode(std::uint64_t node, WORD type, std::uint64_t start, std::uint64_t end, char* name,
                  std::uint64_t* body) {
  BYTE head[6];
  if (!ReadLinkBytes(node, head, 6, start, end) || ReadLE16(head) != type) return false;
  const WORD length = ReadLE16(head + 4);
  if (length == 0 || length >= LINK_NAME_SIZE || !ReadLinkBytes(node + 6, name, length, start, end)) return false;
  name[length] = '\0';
  if (std::memchr(name, '\0', length) != nullptr) return false;
  *body = node + 6 + length + 2;
  return *body <= end;
}

}  // namespace

bool ReadSavedLinkValue(char* server, char* topic, char* item, const LinkIndex& index, HGLOBAL* data) {
  server[0] = topic[0] = item[0] = '\0';
  *data = 0;
  if (ddeLinkState.linkBlockPosition == 0 || reader == nullptr || streams.currentInputStream == nullptr) return false;
  const std::int32_t saved = SeekCurrentStream(1, 0, 1);
  std::uint64_t start = 0, end = 0, node = 0, body = 0;
  BYTE word[4];
  bool found = LinkBlockBounds(&start, &end) && ReadLinkBytes(start, word, 2, start, end) &&
               ReadLE16(word) == REC_LINK_TABLE && ReadNodeEntry(start + 4, index.server, start, end, &node) &&
               ReadLinkNode(node, REC_LINK_SERVER, start, end, server, &body) &&
               ReadNodeEntry(body, index.topic, start, end, &node) &&
               ReadLinkNode(node, REC_LINK_TOPIC, start, end, topic, &body) &&
               ReadNodeEntry(body, index.item, start, end, &node) &&
               ReadLinkNode(node, REC_LINK_ITEM, start, end, item, &body) && ReadLinkBytes(body, word, 4, start, end);
  if (found) {
    const DWORD size = ReadLE32(word);
    if (size > end - (body + 4)) {
      found = false;
    } else if (size != 0) {
      *data = GlobalAlloc(GMEM_MOVEABLE, size);
      void* bytes = *data != 0 ? GlobalLock(*data) : nullptr;
      found = bytes != nullptr && ReadLinkBytes(body + 4, bytes, size, start, end);
      if (*data != 0) GlobalUnlock(*data);
    }
  }
  if (!found) {
    if (*data != 0) GlobalFree(*data);
    *data = 0;
    server[0] = topic[0] = item[0] = '\0';
  }
  if (streams.currentInputStream != nullptr && saved >= 0) SeekCurrentStream(1, saved, 0);
  return found;
}

int LookupValueTableCell(HGLOBAL block, std::int16_t columnOffset, std::int16_t rowOffset, BYTE* buffer,
                         WORD bufferSize) {
  if (block == 0) return 3;
  if (buffer == nullptr || bufferSize < 9) return 0;
  int result = 0;
  StreamScope scope;
  const int failure = scope.Run([&] {
    if (scope.Open(block, STREAM_READ | STREAM_MEMORY) == nullptr) return;
    std::vector<BYTE> payload(MAX_RECORD_PAYLOAD + 1);
    const std::uint64_t end = StreamLength(streams.currentInputStream);
    std::uint64_t position = 0;
    bool inRow = false;
    for (;;) {
      DWORD length = 0;
      const WORD code = ReadRecordHeader(&position, &length, end);
      if (code == REC_END_OF_RECORDS) break;
      if (code == REC_EOF) {
        result = 3;
        break;
      }
      if (code == REC_RANGE) {
        if (length < 10 || ReadInputBlock(payload.data(), 10) != 10) break;
        const int width = static_cast<std::int16_t>(ReadLE16(payload.data() + 4)) - static_cast<std::int16_t>(ReadLE16(payload.data()));
        const int height = static_cast<std::int16_t>(ReadLE16(payload.data() + 6)) - static_cast<std::int16_t>(ReadLE16(payload.data() + 2));
        if (width < columnOffset || height < rowOffset) break;
        continue;
      }
      if (code == REC_VALUE_ROW) {
        if (length < 6 || ReadInputBlock(payload.data(), 6) != 6) break;
        const auto row = static_cast<std::int16_t>(ReadLE16(payload.data()));
        if (row > rowOffset) {
          result = 3;
          break;
        }
        inRow = row == rowOffset;
        if (row < rowOffset) {
          // The row's end position, forward and inside the stream only.
          const std::uint64_t next = ReadLE32(payload.data() + 2);
          if (next > position && next <= end) position = next;
        }
        continue;
      }
      if (code == REC_VALUE_CELL && inRow) {
        if (length < 5 || ReadInputBlock(payload.data(), length) != length) break;
        const auto column = static_cast<std::int16_t>(ReadLE16(payload.data()));
        if (column < columnOffset) continue;
        if (column > columnOffset) {
          result = 3;
          break;
        }
        const WORD kind = ReadLE16(payload.data() + 2);
        const DWORD n = std::min<DWORD>(length - 4 - 1, bufferSize - 1u);
        if (kind == 1 && length >= 12) {
          std::memcpy(buffer, payload.data() + 4, 8);
          buffer[8] = 0;
          result = 1;
        } else if (kind == 2) {
          std::memcpy(buffer, payload.data() + 4, n);
          buffer[n] = 0;
          result = 2;
        } else {
          result = 3;
        }
        break;
      }
    }
    scope.Close();
  });
  return failure != 0 ? 0 : result;
}
