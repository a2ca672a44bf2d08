// The converter callback (controlentry.h).
#include "exchange/convert/controlentry.h"

#include <cstring>

#include "converters/abi.h"
#include "core/cells.h"
#include "core/describe.h"
#include "core/fonts.h"
#include "core/formularecord.h"
#include "core/mapping.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "exchange/convert/converters.h"
#include "formula/code.h"
#include "numfmt/formattable.h"
#include "numfmt/typedentry.h"
#include "platform/windows.h"

// Carries out a converter's commands on the current table. QVCONTROLENTRY checks the command
// number, Run checks the arguments and passes the work to helpers that store values and formats or
// fill the converter's blocks, and a successful command may then move the transfer progress.
// controlEntry keeps what must outlive a call: the position of the cell walk, and the text and
// number whose addresses are handed out and which later commands overwrite. A walk starts with
// CTRL_FIRST_CELL and goes on with CTRL_NEXT_CELL, within the transfer range of converterState.
ControlEntryState controlEntry;

namespace {

constexpr int MAX_FORMULA_VALUE_OFFSET = 242;

// The checks use the unsigned words as passed, so 0 and values above the limit fail before a
// caller relies on their signed form from S16.
bool ColumnInside(WORD column) { return column >= 1 && column <= CTRL_MAX_COLUMN; }
bool RowInside(WORD row) { return row >= 1 && row <= CTRL_MAX_ROW; }
bool CellInside(WORD column, WORD row) { return ColumnInside(column) && RowInside(row); }
// The coordinates are signed here, so the lower bounds also reject negative ones. A reversed range
// fails as well; a single cell, with left equal to right and top equal to bottom, passes.
bool RangeInside(const ConverterRange& r) {
  return r.left >= 1 && r.top >= 1 && r.right <= static_cast<std::int16_t>(CTRL_MAX_COLUMN) &&
         r.bottom <= static_cast<std::int16_t>(CTRL_MAX_ROW) && r.left <= r.right && r.top <= r.bottom;
}
std::int16_t S16(WORD value) { return static_cast<std::int16_t>(value); }

bool BordersValid(const BorderBlock& block) {
  if (block.shading.pattern > MAX_FILL_PATTERN) return false;
  for (const BorderSide& side : block.sides) {
    if (side.lineStyle > MAX_LINE_STYLE) return false;
  }
  return true;
}

// ---- Cell walk ------------------------------------------------------------------------------

// The first stored cell of the transfer range after (column, row) in row order, or the first of
// all when `from` is false. The position is kept by coordinates, so cells that came or went since
// the last step are seen as they are now.
CellRecord* FindWalkCell(bool from, std::int16_t column, std::int16_t row, CellWalk* walk) {
  const CellRange& range = converterState.transferRange;
  if (range.right < range.left || range.bottom < range.top) return nullptr;
  if (from) {
    if (column < range.right) {
      // FindRow takes a row key that counts from 0, while the walk counts rows from 1. A row that
      // has gone since the last step gives null, and the search goes on below it.
      RowRecord* record = FindRow(static_cast<std::int16_t>(row - 1), false);
      if (record != nullptr) {
        CellRecord* cell = FirstCellInRow(walk, static_cast<std::int16_t>(column + 1), range.right, record);
        if (cell != nullptr) {
          // FirstCellInRow gets a row record but no row number, so the number is filled in here;
          // WalkStep reads it from the walk.
          walk->currentRow = row;
          return cell;
        }
      }
    }
    if (row >= range.bottom) return nullptr;
    // The rest of the current row is done, so the search restarts at the left edge of the next
    // row. In a range of columns 2 to 4 and rows 1 to 10, the step after (4, 3) searches rows 4 to
    // 10 from column 2.
    const CellRange rest = {range.left, static_cast<std::int16_t>(row + 1), range.right, range.bottom};
    return FirstCellInRange(walk, &rest);
  }
  return FirstCellInRange(walk, &range);
}

void FillCellInfo(CellRecord* cell, std::int16_t column, std::int16_t row, DWORD options, ConverterCellInfo* info) {
  // WALK_NO_FORMAT wins when both options are set; formatId then keeps what the converter had in
  // it.
  if ((options & WALK_FORMAT_ID) != 0 && (options & WALK_NO_FORMAT) == 0) {
    info->formatId = static_cast<WORD>(cell->formatId);
  }
  if ((options & WALK_DISPLAY_TEXT) != 0) {
    CellView view{};
    GetCellView(column, row, &view);
    BYTE isText = 0;
    info->displayText = FormatCellDisplayText(&view, controlEntry.text, sizeof controlEntry.text, &isText, false);
    // The formatter may return a pointer to text outside the buffer. Copying it gives the
    // converter the same address each time; strncpy adds no terminator when the text fills the
    // space, so the last byte is set by hand.
    if (info->displayText != controlEntry.text) {
      std::strncpy(controlEntry.text, info->displayText, sizeof controlEntry.text - 1);
      controlEntry.text[sizeof controlEntry.text - 1] = '\0';
      info->displayText = controlEntry.text;
    }
    // With display text requested, kind and value are left untouched.
    return;
  }
  const CellValueView value = DecodeValueBlock(cell->value);
  info->kind = value.stored;
  switch (value.stored) {
    case VALUE_TEXT:
      info->value = value.text;
      break;
    case VALUE_NUMBER:
      // `value` is a local, so the address of its number would be dead after the return; the copy
      // in controlEntry lasts until another number is fetched.
      controlEntry.number = value.number;
      info->value = &controlEntry.number;
      break;
    case VALUE_FORMULA:
      info->value = value.formula;
      break;
    default:
      // Replaces the stored kind set above, so the converter sees just text, number, formula or
      // CELL_KIND_NONE.
      info->kind = CELL_KIND_NONE;
      info->value = nullptr;
  }
}

WORD WalkStep(bool first, DWORD options, ConverterCellInfo* info) {
  // Once a walk has run out, further next steps keep returning CTRL_NO_MORE_CELLS until
  // CTRL_FIRST_CELL starts a new one.
  if (!first && !controlEntry.walking) return CTRL_NO_MORE_CELLS;
  CellWalk walk;
  CellRecord* cell = FindWalkCell(!first, controlEntry.walkColumn, controlEntry.walkRow, &walk);
  if (cell == nullptr) {
    controlEntry.walking = false;
    return CTRL_NO_MORE_CELLS;
  }
  // Column keys count from 0, the converter's columns from 1.
  const std::int16_t column = static_cast<std::int16_t>(ColumnKeyOf(cell) + 1);
  const std::int16_t row = walk.currentRow;
  // The position is saved before the null check on info, so a converter can step through cells
  // without asking for their contents.
  controlEntry.walking = true;
  controlEntry.walkColumn = column;
  controlEntry.walkRow = row;
  if (info == nullptr) return CTRL_OK;
  info->column = static_cast<WORD>(column);
  info->row = static_cast<WORD>(row);
  // WALK_POSITION_ONLY takes effect from the second cell on; the first step fills in the contents
  // whatever the options say.
  if (first || (options & WALK_POSITION_ONLY) == 0) FillCellInfo(cell, column, row, options, info);
  return CTRL_OK;
}

// ---- Values -----------------------------------------------------------------------------------

WORD PutTyped(std::int16_t column, std::int16_t row, const char* text) {
  if (text == nullptr || text[0] == '\0') return SetCellValue(column, row, VALUE_EMPTY, nullptr) != 0 ? CTRL_OK : CTRL_FAILED;
  if (text[0] == '=') return CTRL_OK;  // a formula: not compiled here, nothing stored
  double value = 0.0;
  // FMT_NONE means that the entry was not read as a number, and the text is stored as typed.
  // FMT_GENERAL stores the number and keeps the cell's present number format; any other format is
  // applied after the number is in place.
  const BYTE format = GetFormatIdFromEntry(text, nullptr, nullptr, &value);
  if (format == FMT_NONE) return SetCellValue(column, row, VALUE_TEXT, text) != 0 ? CTRL_OK : CTRL_FAILED;
  if (SetCellValue(column, row, VALUE_NUMBER, &value) == 0) return CTRL_FAILED;
  if (format == FMT_GENERAL) return CTRL_OK;
  return SetCellNumberFormat(column, row, format) != 0 ? CTRL_OK : CTRL_FAILED;
}

WORD GetValue(std::int16_t column, std::int16_t row, ConverterValue* out) {
  if (out == nullptr) return CTRL_OK;
  const CellValueView value = GetCellValueView(column, row);
  out->kind = CELL_KIND_NONE;
  out->value = nullptr;
  // Goes by the result and not by what is stored, so a formula cell gives its computed number or
  // text here, whereas the cell walk hands out the formula record itself. Errors are reported as
  // text, and a cell with no result gives CELL_KIND_NONE and a null pointer.
  switch (value.result) {
    case RESULT_NUMBER:
      controlEntry.number = value.number;
      out->kind = CELL_KIND_NUMBER;
      out->value = &controlEntry.number;
      break;
    case RESULT_TEXT:
    case RESULT_ERROR:
      out->kind = CELL_KIND_TEXT;
      out->value = value.text;
      break;
    default:
      break;
  }
  return CTRL_OK;
}

// ---- Format blocks ------------------------------------------------------------------------------

// Shading, borders and sizes, shared by the three blocks at their own offsets.
struct BlockOffsets {
  // The three callers fill this struct by position, so a member that is added or moved must be
  // added or moved in each of their lists too; the compiler would accept offsets in the wrong
  // order.
  std::size_t pattern, foreground, background, flags, styles, colours, width, height, alignment, offset;
};

void FillShared(BYTE* block, const BlockOffsets& at, const CellView& view, std::int16_t column, std::int16_t row) {
  const BorderBlock& borders = view.format.borders;
  // A pattern is reported only for a shaded cell whose fillId is 0; otherwise the pattern word is
  // FB_NO_SHADING. The two colours are written in either case, so a reader must look at the
  // pattern first.
  const bool shaded = (borders.borderFlags & BORDER_SHADED) != 0 && borders.shading.fillId == 0;
  PutAbiWord(block + at.pattern, shaded ? borders.shading.pattern : FB_NO_SHADING);
  PutAbiDword(block + at.foreground, borders.shading.foreground);
  PutAbiDword(block + at.background, borders.shading.background);
  PutAbiWord(block + at.flags, borders.borderFlags);
  for (int side = 0; side < 4; ++side) {
    // Line styles take one byte per side and colours four, so side 2 has its style at styles + 2
    // and its colour at colours + 8.
    block[at.styles + static_cast<std::size_t>(side)] = borders.sides[side].lineStyle;
    PutAbiDword(block + at.colours + 4 * static_cast<std::size_t>(side), borders.sides[side].colour);
  }
  PutAbiWord(block + at.width, static_cast<WORD>(SumColumnWidthsTwips(column, column)));
  PutAbiWord(block + at.height, static_cast<WORD>(SumRowHeightsTwips(row, row)));
  PutAbiWord(block + at.alignment, view.format.alignment);
  const std::int16_t left = converterState.transferRange.left;
  // The distance from the left edge of the transfer range to this cell is the widths of the
  // columns before it: with the range starting at column 2, a cell in column 4 gets the widths of
  // columns 2 and 3.
  PutAbiDword(block + at.offset, static_cast<DWORD>(SumColumnWidthsTwips(left, static_cast<std::int16_t>(column - 1))));
}

void FillRunEntry(BYTE* entry, const FontRun& run, bool styleWords) {
  const TextAttributes& a = run.attributes;
  entry[RE_FACE] = a.faceIndex;
  entry[RE_SIZE] = a.pointSize;
  PutAbiDword(entry + RE_COLOUR, a.colour);
  entry[RE_STYLE] = a.styleBits;
  PutAbiWord(entry + RE_SCRIPT_OFFSET, static_cast<WORD>(a.scriptOffset));
  PutAbiWord(entry + RE_SCRIPT_SIZE, static_cast<WORD>(a.scriptSize));
  PutAbiWord(entry + RE_SPACING, static_cast<WORD>(a.charSpacing));
  PutAbiWord(entry + RE_FIRST, run.firstChar);
  PutAbiWord(entry + RE_LENGTH, run.runLength);
  // The separate style words exist only in the runs block; the caller that passes false has zeroed
  // its block, so they stay 0 there.
  if (!styleWords) return;
  // These words hold the masked bit and not 0 or 1: underline gives 4, italic 2, bold 1 and
  // strikeout 8. FillFormatBlock writes plain 0 or 1 for the same styles.
  PutAbiWord(entry + RE_UNDERLINE, a.styleBits & STYLE_UNDERLINE);
  PutAbiWord(entry + RE_ITALIC, a.styleBits & STYLE_ITALIC);
  PutAbiWord(entry + RE_BOLD, a.styleBits & STYLE_BOLD);
  PutAbiWord(entry + RE_STRIKEOUT, a.styleBits & STYLE_STRIKEOUT);
}

// A cell without runs of its own is described by the default list, so both run blocks can walk a
// list without a special case.
const FontRun* RunsOf(const CellView& view) {
  return view.format.runList != nullptr ? view.format.runList : DefaultRunList();
}

void FillFormatBlock(BYTE* block, std::int16_t column, std::int16_t row) {
  // Clearing first matters because the two early returns below leave the font fields unwritten;
  // they then read as 0.
  std::memset(block, 0, FORMAT_BLOCK_SIZE);
  CellView view{};
  GetCellView(column, row, &view);
  block[FB_NUMBER_FORMAT] = view.format.numberFormat;
  FillShared(block, {FB_PATTERN, FB_FOREGROUND, FB_BACKGROUND, FB_SIDE_FLAGS, FB_SIDE_STYLES, FB_SIDE_COLOURS,
                     FB_COLUMN_WIDTH, FB_ROW_HEIGHT, FB_ALIGNMENT, FB_OFFSET},
             view, column, row);
  FontDescription font{};
  InitFontDescription(&font);
  if (DescribeTextRangeFont(&view, &font, 0, 255) == 0) return;
  // When all of these attributes differ within the text there is no common font to report. If even
  // one is common the fields are written, and a mixed size, face or colour goes out as its MIXED_
  // marker.
  const bool any = font.faceIndex != MIXED_BYTE || font.pointSize != MIXED_BYTE || font.colour != MIXED_COLOUR ||
                   font.bold != TRI_MIXED || font.italic != TRI_MIXED || font.underline != TRI_MIXED ||
                   font.strikeout != TRI_MIXED;
  if (!any) return;
  PutAbiDword(block + FB_FONT_COLOUR, font.colour);
  block[FB_FONT_SIZE] = font.pointSize;
  block[FB_FACE] = font.faceIndex;
  // Mixed and off both become 0 here, so the converter can't tell them apart from this block.
  PutAbiWord(block + FB_UNDERLINE, font.underline == TRI_ON ? 1 : 0);
  PutAbiWord(block + FB_ITALIC, font.italic == TRI_ON ? 1 : 0);
  PutAbiWord(block + FB_BOLD, font.bold == TRI_ON ? 1 : 0);
  PutAbiWord(block + FB_STRIKEOUT, font.strikeout == TRI_ON ? 1 : 0);
}

void FillRunsBlock(BYTE* block, std::int16_t column, std::int16_t row) {
  std::memset(block, 0, RUNS_BLOCK_SIZE);
  CellView view{};
  GetCellView(column, row, &view);
  block[RB_NUMBER_FORMAT] = view.format.numberFormat;
  std::size_t index = 0;
  WORD counter = 0;
  bool stopped = false;
  for (const FontRun* run = RunsOf(view); run != nullptr && index < RUN_ENTRIES; run = run->nextRun, ++index) {
    BYTE* entry = block + RB_RUNS + index * RUN_ENTRY_SIZE;
    FillRunEntry(entry, *run, true);
    // The list may have more runs than the block has entries. The last entry is stretched to the
    // end of the text, so the entries still cover the whole of it.
    if (index + 1 == RUN_ENTRIES) PutAbiWord(entry + RE_LENGTH, RUN_TO_END);
    // The counter is the index of the run that reaches the end of the text, or the number of runs
    // when none does. Two runs give 1 if the second has the length RUN_TO_END and 2 if neither
    // has.
    if (GetAbiWord(entry + RE_LENGTH) == RUN_TO_END) {
      counter = static_cast<WORD>(index);
      stopped = true;
      ++index;
      break;
    }
  }
  if (!stopped) counter = static_cast<WORD>(index);
  PutAbiWord(block + RB_COUNTER, counter);
  FillShared(block, {RB_PATTERN, RB_FOREGROUND, RB_BACKGROUND, RB_SIDE_FLAGS, RB_SIDE_STYLES, RB_SIDE_COLOURS,
                     RB_COLUMN_WIDTH, RB_ROW_HEIGHT, RB_ALIGNMENT, RB_OFFSET},
             view, column, row);
}

void FillFormatExBlock(BYTE* block, std::int16_t column, std::int16_t row) {
  std::memset(block, 0, FORMAT_EX_BLOCK_SIZE);
  CellView view{};
  GetCellView(column, row, &view);
  FillShared(block, {FX_PATTERN, FX_FOREGROUND, FX_BACKGROUND, FX_SIDE_FLAGS, FX_SIDE_STYLES, FX_SIDE_COLOURS,
                     FX_COLUMN_WIDTH, FX_ROW_HEIGHT, FX_ALIGNMENT, FX_OFFSET},
             view, column, row);
  std::size_t index = 0;
  for (const FontRun* run = RunsOf(view); run != nullptr && index < RUN_ENTRIES; run = run->nextRun, ++index) {
    BYTE* entry = block + FX_RUNS + index * RUN_ENTRY_SIZE;
    FillRunEntry(entry, *run, false);
    // As in the runs block, the last entry is stretched over any runs that do not fit, but a run
    // to the end does not stop this loop.
    if (index + 1 == RUN_ENTRIES) PutAbiWord(entry + RE_LENGTH, RUN_TO_END);
  }
  // This is the number of entries filled, not the index of the final run as in RB_COUNTER: two
  // runs give 2.
  PutAbiWord(block + FX_COUNT, static_cast<WORD>(index));
}

void FillView(BYTE* record) {
  std::memset(record, 0, VIEW_RECORD_SIZE);
  const TableRecord* table = tables.currentTable;
  PutAbiWord(record + VR_KIND, static_cast<WORD>(table->selectionKind));
  PutAbiWord(record + VR_SELECTION, static_cast<WORD>(table->selection.left));
  PutAbiWord(record + VR_SELECTION + 2, static_cast<WORD>(table->selection.top));
  PutAbiWord(record + VR_SELECTION + 4, static_cast<WORD>(table->selection.right));
  PutAbiWord(record + VR_SELECTION + 6, static_cast<WORD>(table->selection.bottom));
  record[VR_GRID] = table->gridLines != 0 ? 1 : 0;
  const HWND window = table->tableWindow;
  // Without a live window or a device context the width and height stay 0 from the memset; the
  // other fields are still filled.
  if (window != 0 && IsWindow(window)) {
    RECT rect{};
    GetWindowRect(window, &rect);
    HDC dc = GetDC(window);
    if (dc != 0) {
      // The mapping must be set before DPtoLP, which converts by the mode the device context has
      // at that moment. The corners come from GetWindowRect in screen pixels, so they first go to
      // client pixels and then to logical units; the size is their difference, in which the origin
      // cancels out.
      SetSheetMapping(dc);
      POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
      ScreenToClient(window, &corners[0]);
      ScreenToClient(window, &corners[1]);
      DPtoLP(dc, corners, 2);
      ReleaseDC(window, dc);
      PutAbiWord(record + VR_WIDTH, static_cast<WORD>(corners[1].x - corners[0].x));
      PutAbiWord(record + VR_HEIGHT, static_cast<WORD>(corners[1].y - corners[0].y));
    }
  }
  PutAbiWord(record + VR_FIRST_COLUMN, 0);  // firstUsedColumn is always 0
  PutAbiWord(record + VR_CURSOR_COLUMN, static_cast<WORD>(table->cursorColumn));
  PutAbiWord(record + VR_CURSOR_ROW, static_cast<WORD>(table->cursorRow));
}

WORD SetAttribute(std::int16_t column, std::int16_t row, const ConverterAttribute* attribute) {
  // A missing attribute or value counts as nothing to do and reports success.
  if (attribute == nullptr || attribute->value == nullptr) return CTRL_OK;
  switch (attribute->kind) {
    case CTRL_ATTR_FONT: {
      TextAttributes font{};
      // The attribute is copied as raw bytes, so the converter's record needs no particular
      // alignment but must have the layout and full size of TextAttributes.
      std::memcpy(&font, attribute->value, sizeof font);
      return SetCellAttribute(column, row, CELL_ATTR_FONT, reinterpret_cast<LPARAM>(&font), 0, 255) != 0 ? CTRL_OK
                                                                                                          : CTRL_FAILED;
    }
    case CTRL_ATTR_ALIGNMENT:
      SetCellAlignment(column, row, *static_cast<const BYTE*>(attribute->value));
      return CTRL_OK;
    case CTRL_ATTR_BORDERS: {
      BorderBlock borders{};
      std::memcpy(&borders, attribute->value, sizeof borders);
      // The pattern and line styles come from the converter, so they are checked before the block
      // reaches the table; one bad side rejects the whole block.
      if (!BordersValid(borders)) return CTRL_FAILED;
      SetCellBorders(column, row, &borders);
      return CTRL_OK;
    }
    case CTRL_ATTR_NUMBER_FORMAT:
      SetCellNumberFormat(column, row, *static_cast<const BYTE*>(attribute->value));
      return CTRL_OK;
    case CTRL_ATTR_FACE: {
      // The record is also an output: the face index is written back into it, so the converter
      // must pass writable memory although the pointer is const.
      auto* face = static_cast<ConverterFaceRecord*>(const_cast<void*>(attribute->value));
      TableRecord* table = tables.currentTable;
      BYTE index = face->faceName != nullptr ? AddFaceName(&table->faceTable, &table->faceCount, face->faceName,
                                                           face->pitchAndFamily)
                                             : 255;
      // 255 stands for no name given or no face added; the converter then gets 0, the default
      // face, which it can use as an index.
      face->faceIndex = index == 255 ? 0 : index;
      return CTRL_OK;
    }
    default:
      return CTRL_OK;
  }
}

WORD ApplyFormat(std::int16_t column, std::int16_t row, const ConverterApplyFormat* format) {
  if (format == nullptr || format->attributes == nullptr) return CTRL_OK;
  TextAttributes font{};
  std::memcpy(&font, format->attributes, sizeof font);
  FontDescription description{};
  InitFontDescription(&description);
  description.faceIndex = font.faceIndex;
  description.pointSize = font.pointSize;
  // Each style is set to on or off and never left mixed, so a style bit that is clear turns that
  // style off in the affected text.
  description.bold = (font.styleBits & STYLE_BOLD) != 0 ? TRI_ON : TRI_OFF;
  description.italic = (font.styleBits & STYLE_ITALIC) != 0 ? TRI_ON : TRI_OFF;
  description.underline = (font.styleBits & STYLE_UNDERLINE) != 0 ? TRI_ON : TRI_OFF;
  description.strikeout = (font.styleBits & STYLE_STRIKEOUT) != 0 ? TRI_ON : TRI_OFF;
  description.colour = font.colour;
  description.scriptOffset = font.scriptOffset;
  description.charSpacing = font.charSpacing;
  // Capped before the narrowing cast, so that a large start such as 40000 becomes 255 and not a
  // negative number. The change runs from this character on, unlike CTRL_ATTR_FONT, which starts
  // at character 0.
  const std::int16_t first = static_cast<std::int16_t>(format->first > 255 ? 255 : format->first);
  return SetCellAttribute(column, row, CELL_ATTR_FONT_RUNS, reinterpret_cast<LPARAM>(&description), first, 255) != 0
             ? CTRL_OK
             : CTRL_FAILED;
}

WORD Run(WORD command, WORD first, WORD second, void* data, std::uintptr_t last) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return CTRL_FAILED;
  const std::int16_t column = S16(first), row = S16(second);
  switch (command) {
    case CTRL_PUT_TEXT: {
      if (!CellInside(first, second)) return CTRL_FAILED;
      const char* text = static_cast<const char*>(data);
      // The text is stored as it stands, so "12" stays text here, while CTRL_PUT_TYPED reads
      // entries as numbers where it can. Null or empty text empties the cell.
      const int stored = text == nullptr || text[0] == '\0' ? SetCellValue(column, row, VALUE_EMPTY, nullptr)
                                                            : SetCellValue(column, row, VALUE_TEXT, text);
      return stored != 0 ? CTRL_OK : CTRL_FAILED;
    }
    case CTRL_PUT_NUMBER:
      if (!CellInside(first, second) || data == nullptr) return CTRL_FAILED;
      return SetCellValue(column, row, VALUE_NUMBER, data) != 0 ? CTRL_OK : CTRL_FAILED;
    case CTRL_PUT_FORMULA: {
      if (!CellInside(first, second) || data == nullptr) return CTRL_FAILED;
      // The record is the converter's: its length is found without reading past what its own
      // fields allow (the value offset first, then a cached text of at most 255 characters).
      const auto* record = static_cast<const std::uint8_t*>(data);
      const int valueOffset = record[1];
      if (valueOffset < EMPTY_FORMULA_VALUE_OFFSET || valueOffset > MAX_FORMULA_VALUE_OFFSET) return CTRL_FAILED;
      // A result that is not text takes 8 bytes after the value offset.
      int length = valueOffset + 8;
      if (FormulaResultIsText(record)) {
        const auto* text = reinterpret_cast<const char*>(record + valueOffset);
        // The text and its terminator are rounded up to a multiple of 8: 7 characters take 8 bytes
        // and 8 characters take 16.
        length = valueOffset + static_cast<int>(strnlen(text, 256) + 8) / 8 * 8;
      }
      // Validation needs the length worked out above and must come before the record is stored,
      // because SetCellValue is given no length.
      if (ValidateFormulaCode(record, length) == 0) return CTRL_FAILED;
      return SetCellValue(column, row, VALUE_FORMULA, data) != 0 ? CTRL_OK : CTRL_FAILED;
    }
    case CTRL_GET_VALUE:
      if (!CellInside(first, second)) return CTRL_FAILED;
      return GetValue(column, row, static_cast<ConverterValue*>(data));
    case CTRL_FIRST_CELL:
      return WalkStep(true, static_cast<DWORD>(last), static_cast<ConverterCellInfo*>(data));
    case CTRL_NEXT_CELL:
      return WalkStep(false, static_cast<DWORD>(last), static_cast<ConverterCellInfo*>(data));
    case CTRL_GET_RANGE:
      if (data != nullptr) {
        auto* out = static_cast<ConverterRangeRecord*>(data);
        out->kind = static_cast<WORD>(converterState.transferKind);
        const CellRange& r = converterState.transferRange;
        out->range = {r.left, r.top, r.right, r.bottom};
      }
      return CTRL_OK;
    case CTRL_SET_RANGE: {
      if (!CellInside(first, second) || data == nullptr) return CTRL_FAILED;
      const auto* in = static_cast<const ConverterRangeRecord*>(data);
      if (!RangeInside(in->range)) return CTRL_FAILED;
      const CellRange range = {in->range.left, in->range.top, in->range.right, in->range.bottom};
      SetViewAndSelection(column, row, nullptr, &range, static_cast<std::int16_t>(in->kind));
      return CTRL_OK;
    }
    case CTRL_SELECT_USED: {
      // lastUsedColumn counts from 0 and is raised by one; GetLastUsedRow is used as it is.
      const CellRange used = {1, 1, static_cast<std::int16_t>(table->lastUsedColumn + 1), GetLastUsedRow()};
      SetViewAndSelection(1, 1, nullptr, &used, SEL_CELLS);
      return CTRL_OK;
    }
    case CTRL_PUT_TYPED:
      if (!CellInside(first, second)) return CTRL_FAILED;
      return PutTyped(column, row, static_cast<const char*>(data));
    case CTRL_SET_ATTRIBUTE:
      if (!CellInside(first, second)) return CTRL_FAILED;
      return SetAttribute(column, row, static_cast<const ConverterAttribute*>(data));
    case CTRL_SET_ROW_HEIGHT:
      if (!RowInside(first)) return CTRL_FAILED;
      // This command has no column: `first` is the row, so `column` holds the row number and
      // `second` the height.
      return SetRowHeight(column, second) != 0 ? CTRL_OK : CTRL_FAILED;
    case CTRL_SET_COLUMN_WIDTH:
      if (!ColumnInside(first)) return CTRL_FAILED;
      return SetColumnWidth(column, second) != 0 ? CTRL_OK : CTRL_FAILED;
    case CTRL_SET_GRID_LINES:
      table->gridLines = first != 0 ? 1 : 0;
      return CTRL_OK;
    case CTRL_GET_FONT_TABLE: {
      if (data == nullptr) return CTRL_OK;
      void* faces = LocalLock(table->faceTable);
      if (faces == nullptr) return CTRL_FAILED;
      LocalUnlock(table->faceTable);  // the entries stay where they are until the face table grows
      auto* out = static_cast<ConverterFontTable*>(data);
      out->faces = faces;
      out->count = table->faceCount;
      return CTRL_OK;
    }
    case CTRL_GET_CELL_FORMAT:
      if (!CellInside(first, second)) return CTRL_FAILED;
      if (data != nullptr) FillFormatBlock(static_cast<BYTE*>(data), column, row);
      return CTRL_OK;
    case CTRL_GET_CELL_RUNS:
      if (!CellInside(first, second)) return CTRL_FAILED;
      if (data != nullptr) FillRunsBlock(static_cast<BYTE*>(data), column, row);
      return CTRL_OK;
    case CTRL_GET_CELL_TEXT: {
      if (!CellInside(first, second)) return CTRL_FAILED;
      if (data == nullptr) return CTRL_OK;
      CellView view{};
      GetCellView(column, row, &view);
      BYTE isText = 0;
      const char* text = FormatCellDisplayText(&view, controlEntry.text, sizeof controlEntry.text, &isText, false);
      // The text is cut to leave room for the terminator, so the converter's buffer must hold
      // CTRL_CELL_TEXT_SIZE bytes.
      const std::size_t length = strnlen(text, CTRL_CELL_TEXT_SIZE - 1);
      // memmove allows the destination to overlap the source, as when the converter passes back an
      // address inside controlEntry.text.
      std::memmove(data, text, length);
      static_cast<char*>(data)[length] = '\0';
      return CTRL_OK;
    }
    case CTRL_GET_USED_RANGE: {
      // A reference, so the loop narrows the transfer range itself and later walks and offsets use
      // the narrower one. Columns are dropped from the right until the width is below 32000 or one
      // is left: five columns of 7000 make 35000 and are cut to four, 28000.
      CellRange& range = converterState.transferRange;
      while (range.right > range.left && SumColumnWidths(range.left, range.right) >= 32000) --range.right;
      if (data != nullptr) {
        auto* out = static_cast<ConverterRangeRecord*>(data);
        out->range = {range.left, range.top, range.right, range.bottom};
      }
      // For this command `last` is the address of a WORD that receives the number of columns, or 0
      // for none; the walk commands use the same argument as option bits.
      if (last != 0) *reinterpret_cast<WORD*>(last) = static_cast<WORD>(range.right - range.left + 1);
      return CTRL_OK;
    }
    case CTRL_GET_COLUMNS_WIDTH:
      if (!ColumnInside(first)) return CTRL_FAILED;
      if (data != nullptr) {
        // The sum includes the given column itself and starts at the transfer range's left edge;
        // its low 16 bits are returned.
        const std::int32_t width = SumColumnWidths(converterState.transferRange.left, column);
        *static_cast<WORD*>(data) = static_cast<WORD>(width & 0xFFFF);
      }
      return CTRL_OK;
    case CTRL_GET_VIEW:
      if (data != nullptr) FillView(static_cast<BYTE*>(data));
      return CTRL_OK;
    case CTRL_APPLY_FORMAT:
      if (!CellInside(first, second)) return CTRL_FAILED;
      return ApplyFormat(column, row, static_cast<const ConverterApplyFormat*>(data));
    case CTRL_GET_CELL_FORMAT_EX:
      if (!CellInside(first, second)) return CTRL_FAILED;
      if (data != nullptr) FillFormatExBlock(static_cast<BYTE*>(data), column, row);
      return CTRL_OK;
    default:
      return CTRL_BAD_COMMAND;
  }
}

// Commands after which the transfer progress moves to (first, second).
bool MovesProgress(WORD command) {
  switch (command) {
    case CTRL_FIRST_CELL:
    case CTRL_GET_RANGE:
    case CTRL_GET_FONT_TABLE:
    case CTRL_GET_USED_RANGE:
    case CTRL_GET_COLUMNS_WIDTH:
    case CTRL_GET_VIEW:
      return false;
    default:
      return true;
  }
}

}  // namespace

WORD QVCONTROLENTRY(WORD command, WORD first, WORD second, void* data, std::uintptr_t last) {
  // The bounds test turns away numbers outside the command span before a table is needed; a number
  // inside it that has no case gets the same status from Run.
  if (command < CTRL_PUT_TEXT || command > CTRL_GET_CELL_FORMAT_EX) return CTRL_BAD_COMMAND;
  const WORD status = Run(command, first, second, data, last);
  // Only success moves the progress, so the CTRL_NO_MORE_CELLS that ends a walk leaves it at the
  // last cell.
  if (status != CTRL_OK || converterState.progressMode == PROGRESS_NONE || !MovesProgress(command)) return status;
  if (command == CTRL_NEXT_CELL) {
    // The cell just reached is known from the walk state that WalkStep saved, not from this
    // command's arguments.
    AdvanceTransferProgress(controlEntry.walkColumn, controlEntry.walkRow);
  } else {
    AdvanceTransferProgress(S16(first), S16(second));
  }
  return status;
}

// Replaces the whole state at once. Addresses of the text and number handed out earlier still
// point into controlEntry, but their contents are gone.
void ResetControlEntryState() { controlEntry = ControlEntryState{}; }
