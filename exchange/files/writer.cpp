// The record writer (exchange/files/writer.h).
#include "exchange/files/writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/fonts.h"
#include "core/limits.h"
#include "core/recordcodes.h"
#include "core/styles.h"
#include "core/table.h"
#include "exchange/records.h"
#include "exchange/stream.h"
#include "numfmt/formatpack.h"
#include "numfmt/formattable.h"
#include "platform/kernel/memory.h"
#include "platform/user/window.h"

namespace {

// Writes the current table, or a part of it, to the current output stream as little-endian
// records, each with a 16-bit code, a 16-bit length and a payload. WriteTableRecords sets the
// order: header, settings, objects and links, fonts and formats, cells, rows and columns, then the
// end record. Lengths and positions not yet known are written as placeholders and patched by
// seeking back, after which the position must return to the end. The table and the stream come
// from shared globals, so both must be in place before a call. Problems found here go to
// StreamError, not to the caller as a result.
TableRecord* Table() { return tables.currentTable; }

// A seek by zero from the current position (origin 1) reports the position without moving it.
std::int32_t OutputPosition() { return SeekCurrentStream(0, 0, 1); }

// Fills 8 bytes, column before row; REC_CELL stores its row first.
void PutRange(BYTE* payload, const CellRange& range) {
  WriteLE16(payload, static_cast<WORD>(range.left));
  WriteLE16(payload + 2, static_cast<WORD>(range.top));
  WriteLE16(payload + 4, static_cast<WORD>(range.right));
  WriteLE16(payload + 6, static_cast<WORD>(range.bottom));
}

void WriteWordRecord(WORD code, WORD value) {
  BYTE payload[2];
  WriteLE16(payload, value);
  WriteRecord(code, payload, 2);
}

// The cell area of a range by its kind; false for a kind that writes no cells.
bool CellArea(const CellRange* range, std::int16_t kind, CellRange* area) {
  // lastUsedColumn counts from 0 while ranges count from 1.
  const std::int16_t lastColumn = static_cast<std::int16_t>(Table()->lastUsedColumn + 1);
  switch (kind) {
    // Whole rows stop at the last used column, and a top below 1 is raised to 1.
    case SEL_ROWS:
      *area = {1, range->top < 1 ? std::int16_t{1} : range->top, lastColumn, range->bottom};
      return true;
    case SEL_COLUMNS:
      *area = {range->left, 1, range->right, MAX_ROWS};
      return true;
    case SEL_CELLS:
      *area = *range;
      return true;
    // The caller's range is ignored here. The area may be this large because the walk over it
    // steps through stored cells rather than through each coordinate.
    case SEL_TABLE:
      *area = {1, 1, MAX_COLUMNS, MAX_ROWS};
      return true;
    default:
      return false;
  }
}

// A packed number-format table, freed however the scope is left.
struct PackedFormats {
  // Points into a locked global block; null means there is nothing to free.
  BYTE* block = nullptr;
  WORD size = 0;
  ~PackedFormats() {
    if (block == nullptr) return;
    // Only the pointer was kept, so the handle is recovered from it, unlocked and then freed.
    const HGLOBAL handle = GlobalHandle(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
};

// The payload of one REC_CELL: 7 bytes and the longest value a cell holds.
std::vector<BYTE>& CellPayload() {
  // One buffer serves each cell record and each value-table cell, which saves an allocation per
  // cell. Its contents last only until the next call that fills it, so a record must be written
  // out before another is built.
  static std::vector<BYTE> payload(7 + 65536);
  return payload;
}

// ---- the DDE link block ------------------------------------------------------------------------

// Writes a LinkNodeTable of `array` (slot type Slot) and after it one node per named slot, each
// written by `node`; the table's entries are patched with the nodes' positions.
template <class Slot, class Node>
void WriteLinkNodeTable(LinkArray* array, Node node) {
  Slot* slots = nullptr;
  WORD count = 0;
  // An array whose slot size does not match the type is treated as empty, so its memory is never
  // read as the wrong structure.
  if (array->block != 0 && array->slotSize == sizeof(Slot)) {
    slots = static_cast<Slot*>(GlobalLock(array->block));
    if (slots != nullptr) count = array->slotCount;
  }
  // An empty array still gets two zero entries, so its table takes 2 + 2 * 4 = 10 bytes.
  // WriteTableLinkBlock works out the same count for its header, and the two must agree.
  const WORD entries = count == 0 ? WORD{2} : count;
  const std::int32_t tableAt = OutputPosition();
  std::vector<BYTE> table(2 + 4 * static_cast<std::size_t>(entries), 0);
  WriteLE16(table.data(), entries);
  // Reserves the table's space with zero entries, since the node positions are known only as the
  // nodes are written.
  WriteOutputBlock(table.data(), static_cast<DWORD>(table.size()));
  for (WORD i = 0; i < count; ++i) {
    // An unnamed slot writes no node and keeps its zero entry, so the entries after it keep their
    // index.
    if (slots[i].name[0] == '\0') continue;
    // The position is measured from the start of the stream, not from the table.
    WriteLE32(table.data() + 2 + 4 * i, static_cast<DWORD>(OutputPosition()));
    node(slots[i]);
  }
  if (array->block != 0 && slots != nullptr) GlobalUnlock(array->block);
  const std::int32_t end = OutputPosition();
  // Overwrites the reserved table with the filled one of the same size, then goes back to the end
  // so that later output does not land on the nodes.
  SeekCurrentStream(0, tableAt, 0);
  WriteOutputBlock(table.data(), static_cast<DWORD>(table.size()));
  SeekCurrentStream(0, end, 0);
}

// One node: type, length (patched), name, reserved word, then what `body` writes.
template <class Body>
void WriteLinkNode(WORD type, const char* name, Body body) {
  const std::int32_t start = OutputPosition();
  // The cap leaves room in `head`, even for the longest name, for the zero reserved word that
  // follows it.
  const std::size_t k = strnlen(name, LINK_NAME_SIZE - 1);
  BYTE head[6 + LINK_NAME_SIZE + 2] = {};
  WriteLE16(head, type);
  WriteLE16(head + 4, static_cast<WORD>(k));
  std::memcpy(head + 6, name, k);
  // Three words, the name without a terminator and the reserved word: a name of 3 bytes gives 8 +
  // 3 = 11 bytes.
  WriteOutputBlock(head, static_cast<DWORD>(8 + k));
  body();
  const std::int32_t end = OutputPosition();
  BYTE length[2];
  // Counts what follows the type and length words, nested nodes included, and keeps the low 16
  // bits.
  WriteLE16(length, static_cast<WORD>((end - start - 4) & 0xFFFF));
  SeekCurrentStream(0, start + 2, 0);
  WriteOutputBlock(length, 2);
  SeekCurrentStream(0, end, 0);
}

// Writes the data's size as 4 bytes and then the data. An item with no data, or whose block cannot
// be locked, gets size 0 and nothing after it. The size is that of the global block, which can be
// larger than what was asked for when it was allocated.
void WriteItemNode(LinkItem& item) {
  WriteLinkNode(REC_LINK_ITEM, item.name, [&] {
    BYTE size[4];
    const void* data = item.data != 0 ? GlobalLock(item.data) : nullptr;
    const DWORD bytes = data != nullptr ? GlobalSize(item.data) : 0;
    WriteLE32(size, bytes);
    WriteOutputBlock(size, 4);
    if (bytes != 0) WriteOutputBlock(data, bytes);
    if (data != nullptr) GlobalUnlock(item.data);
  });
}

// A topic's body is a node table of its items, as a server's is of its topics, so the nesting on
// the stream follows that of the arrays.
void WriteTopicNode(LinkTopic& topic) {
  WriteLinkNode(REC_LINK_TOPIC, topic.name, [&] { WriteLinkNodeTable<LinkItem>(&topic.items, WriteItemNode); });
}

void WriteServerNode(LinkServer& server) {
  WriteLinkNode(REC_LINK_SERVER, server.name, [&] { WriteLinkNodeTable<LinkTopic>(&server.topics, WriteTopicNode); });
}

// ---- value tables ------------------------------------------------------------------------------

void WriteValueTableCell(std::int16_t column, std::int16_t row, std::int16_t left) {
  const CellValueView view = GetCellValueView(column, row);
  // An empty cell gets no record; the column number stored in the other cells shows the gap.
  if (view.result == RESULT_NONE) return;
  std::vector<BYTE>& payload = CellPayload();
  // Columns are relative to the left edge: column 5 in an area starting at 3 is stored as 2.
  WriteLE16(payload.data(), static_cast<WORD>(column - left));
  std::size_t length;
  // An error is stored like a text, by its wording.
  if (view.result == RESULT_TEXT || view.result == RESULT_ERROR) {
    WriteLE16(payload.data() + 2, 2);
    const std::size_t n = std::strlen(view.text);
    // The payload is two words, the text and its terminator, so "abc" takes 4 + 3 + 1 = 8 bytes. A
    // text that would pass the limit is reported and its cell is not written.
    if (n + 5 > MAX_RECORD_PAYLOAD) {
      StreamError(IDS_WRITE_ERROR, streams.currentOutputStream);
      return;
    }
    std::memcpy(payload.data() + 4, view.text, n + 1);
    length = n + 5;
  } else {
    WriteLE16(payload.data() + 2, 1);
    WriteLEDouble(payload.data() + 4, view.number);
    payload[12] = 0;
    // Two words, the 8-byte number and one zero byte.
    length = 13;
  }
  WriteLongRecord(REC_VALUE_CELL, payload.data(), length);
}

}  // namespace

// WriteTableRecords checks each pointer before it calls through it, so with no hooks set the
// object records are simply left out.
ObjectRecordHooks objectRecordHooks;

CellRange WholeTableRange() {
  return {1, 1, static_cast<std::int16_t>(Table()->lastUsedColumn + 1), GetLastUsedRow()};
}

void WriteStreamHeader(std::int16_t kind, const CellRange* range, bool memory) {
  // The header belongs at offset 0, whatever the position was before.
  SeekCurrentStream(0, 0, 0);
  // Reserves 8 bytes, a 4-byte record head and a 4-byte length, that WriteStreamEndRecord can
  // later overwrite in place. In a memory stream REC_BOF therefore starts at offset 8.
  if (memory) {
    BYTE end[4] = {};
    WriteRecord(REC_STREAM_END, end, 4);
  }
  BYTE bof[6];
  WriteLE16(bof, BOF_SIGNATURE);
  WriteLE16(bof + 2, BOF_VERSION);
  WriteLE16(bof + 4, 1);
  WriteRecord(REC_BOF, bof, 6);
  BYTE payload[10] = {};
  // Without a range the four coordinates stay zero, and the kind still follows them.
  if (range != nullptr) PutRange(payload, *range);
  WriteLE16(payload + 8, static_cast<WORD>(kind));
  WriteRecord(REC_RANGE, payload, 10);
}

// With `flag` set, stores the stream's total length in the record at offset 0 and returns to the
// end. Without it, writes a zero length there and leaves the position just behind that record. The
// true form overwrites the first 8 bytes, so it fits only a stream whose header reserved them.
void WriteStreamEndRecord(bool flag) {
  BYTE payload[4] = {};
  if (!flag) {
    SeekCurrentStream(0, 0, 0);
    WriteRecord(REC_STREAM_END, payload, 4);
    return;
  }
  // The position must be at the end of the output when this is called, because it is taken as the
  // total length.
  const std::int32_t end = OutputPosition();
  WriteLE32(payload, static_cast<DWORD>(end));
  SeekCurrentStream(0, 0, 0);
  WriteRecord(REC_STREAM_END, payload, 4);
  SeekCurrentStream(0, end, 0);
}

void WriteTableSettings(HWND window, bool partOfTable, bool /*memory*/) {
  TableRecord* table = Table();
  WriteWordRecord(REC_TABLE_OPTIONS,
                  static_cast<WORD>((table->gridLines != 0 ? 0x0001 : 0) | (table->autoRecalc != 0 ? 0x0002 : 0)));
  const PageSetup& page = table->pageSetup;
  BYTE print[10];
  // Each setting is one bit: borders, grid lines and headings without shading give 1 + 4 + 8 = 13.
  WriteLE16(print, static_cast<WORD>((page.printBorders != 0 ? 0x0001 : 0) | (page.printShading != 0 ? 0x0002 : 0) |
                                     (page.printGridLines != 0 ? 0x0004 : 0) | (page.printHeadings != 0 ? 0x0008 : 0)));
  for (int i = 0; i < 4; ++i) WriteLE16(print + 2 + 2 * i, static_cast<WORD>(page.margins[i]));
  WriteRecord(REC_PRINT_OPTIONS, print, 10);
  // A part of a table carries only the options and print settings; window, breaks, header and
  // footer belong to a whole table.
  if (partOfTable) return;
  // Without a window there is no REC_WINDOW.
  if (window != 0) {
    BYTE payload[18];
    RECT rect{};
    GetWindowRect(window, &rect);
    WriteLE16(payload, static_cast<WORD>(IsIconic(window) ? 1 : IsZoomed(window) ? 2 : 0));
    // Screen coordinates may be negative and are kept as 16-bit two's complement: -8 is stored as
    // 0xFFF8.
    WriteLE16(payload + 2, static_cast<WORD>(rect.left));
    WriteLE16(payload + 4, static_cast<WORD>(rect.top));
    WriteLE16(payload + 6, static_cast<WORD>(rect.right));
    WriteLE16(payload + 8, static_cast<WORD>(rect.bottom));
    WriteLE16(payload + 10, static_cast<WORD>(table->visibleRange.left));
    WriteLE16(payload + 12, static_cast<WORD>(table->visibleRange.top));
    WriteLE16(payload + 14, static_cast<WORD>(table->cursorColumn));
    WriteLE16(payload + 16, static_cast<WORD>(table->cursorRow));
    WriteRecord(REC_WINDOW, payload, 18);
  }
  // Stands in for either break map when the table has none, so it must be at least as large as the
  // bigger of the two.
  static const BYTE noBreaks[ROW_BREAK_BYTES] = {};
  WriteRecord(REC_COLUMN_BREAKS, table->manualColumnBreaks != nullptr ? table->manualColumnBreaks : noBreaks,
              COLUMN_BREAK_BYTES);
  WriteRecord(REC_ROW_BREAKS, table->manualRowBreaks != nullptr ? table->manualRowBreaks : noBreaks, ROW_BREAK_BYTES);
  // The cap keeps the length plus its terminator within PAGE_TEXT_SIZE.
  const WORD headerLength = static_cast<WORD>(strnlen(page.header, PAGE_TEXT_SIZE - 1));
  const WORD footerLength = static_cast<WORD>(strnlen(page.footer, PAGE_TEXT_SIZE - 1));
  char text[PAGE_TEXT_SIZE] = {};
  std::memcpy(text, page.header, headerLength);
  text[headerLength] = '\0';
  WriteRecord(REC_HEADER, text, static_cast<WORD>(headerLength + 1));
  std::memcpy(text, page.footer, footerLength);
  // The buffer still holds the header, so the terminator cuts off what is left of it behind a
  // shorter footer. An empty footer is written as a single zero byte, which lets a cleared footer
  // be told from an absent record.
  text[footerLength] = '\0';
  WriteRecord(REC_FOOTER, text, static_cast<WORD>(footerLength + 1));
}

void WriteFontsAndNumberFormats() {
  TableRecord* table = Table();
  WriteWordRecord(REC_FONT_COUNT, table->faceCount);
  if (table->faceTable == 0) return;
  for (WORD i = 0; i < table->faceCount; ++i) {
    BYTE payload[FACE_ENTRY_SIZE] = {};
    char name[FACE_NAME_SIZE] = {};
    // The byte behind the name field takes GetFaceName's result, while the name itself arrives
    // through `name`.
    payload[FACE_NAME_SIZE] = GetFaceName(table->faceTable, table->faceCount, static_cast<BYTE>(i), name);
    std::memcpy(payload, name, FACE_NAME_SIZE);
    // Keeps the name terminated within its field.
    payload[FACE_NAME_SIZE - 1] = 0;
    WriteRecord(REC_FONT, payload, FACE_ENTRY_SIZE);
  }
  PackedFormats packed;
  packed.block = PackFormatTable(table->formatClient, &packed.size);
  if (packed.block == nullptr) {
    // Without the table the stream's number formats would be lost: the write fails.
    StreamError(IDS_NOT_ENOUGH_MEMORY, streams.currentOutputStream);
    return;
  }
  WriteRecord(REC_NUMBER_FORMATS, packed.block, packed.size);
}

// Writes row, column, format id and a kind byte, 7 bytes in all, then the value. The flags leave
// out a part without moving the fields: no formats puts NO_FORMAT_WRITTEN in the id, and no values
// ends the record after the kind.
void WriteCellRecord(const CellRecord* cell, std::int16_t column, std::int16_t row, bool values, bool formats) {
  std::vector<BYTE>& payload = CellPayload();
  BYTE* p = payload.data();
  WriteLE16(p, static_cast<WORD>(row));
  WriteLE16(p + 2, static_cast<WORD>(column));
  WriteLE16(p + 4, formats ? static_cast<WORD>(cell->formatId) : NO_FORMAT_WRITTEN);
  std::size_t length = 7;
  if (!values) {
    p[6] = CELL_KIND_LEFT_OUT;
  } else {
    const CellValueView view = DecodeValueBlock(cell->value);
    // Goes by what the cell stores, not by its result, so a formula cell is written as its formula
    // block and not as a plain number or text.
    switch (view.stored) {
      case VALUE_TEXT: {
        p[6] = CELL_KIND_TEXT;
        const std::size_t n = std::strlen(view.text);
        // The text goes without a terminator, its end given by the record length: "abc" makes a
        // payload of 10 bytes. A text too long for a record is reported and the cell is not
        // written.
        if (n > MAX_RECORD_PAYLOAD - 7) {
          StreamError(IDS_WRITE_ERROR, streams.currentOutputStream);
          return;
        }
        std::memcpy(p + 7, view.text, n);
        length += n;
        break;
      }
      case VALUE_NUMBER:
        p[6] = CELL_KIND_NUMBER;
        WriteLEDouble(p + 7, view.number);
        length += 8;
        break;
      case VALUE_FORMULA: {
        p[6] = CELL_KIND_FORMULA;
        const std::size_t n = static_cast<std::size_t>(FormulaBlockLength(view.formula));
        std::memcpy(p + 7, view.formula, n);
        length += n;
        break;
      }
      default:
        p[6] = CELL_KIND_NONE;
        break;
    }
  }
  WriteLongRecord(REC_CELL, p, length);
}

void WriteCellRecords(const CellRange* range, std::int16_t kind, bool values, bool formats) {
  CellRange area;
  if (range == nullptr || !CellArea(range, kind, &area)) return;
  CellWalk walk;
  for (CellRecord* cell = FirstCellInRange(&walk, &area); cell != nullptr; cell = NextCellInRange(&walk, cell)) {
    // Column keys count from 0 and the records from 1; the row comes from the walk.
    WriteCellRecord(cell, static_cast<std::int16_t>(ColumnKeyOf(cell) + 1), walk.currentRow, values, formats);
  }
}

void WriteRowColumnRecords(const CellRange* range, std::int16_t kind) {
  if (range == nullptr) return;
  TableRecord* table = Table();
  const std::int16_t lastRow = GetLastUsedRow();
  const std::int16_t lastColumn = static_cast<std::int16_t>(table->lastUsedColumn + 1);
  // A column selection takes all used rows and a row selection all used columns. Other kinds use
  // the range's own edges, cut off at the last used row and column.
  const std::int16_t firstRow = kind == SEL_COLUMNS ? std::int16_t{1} : range->top;
  const std::int16_t toRow = kind == SEL_COLUMNS ? lastRow : std::min(range->bottom, lastRow);
  const std::int16_t firstColumn = kind == SEL_ROWS ? std::int16_t{1} : range->left;
  const std::int16_t toColumn = kind == SEL_ROWS ? lastColumn : std::min(range->right, lastColumn);
  BYTE payload[6];
  CellWalk walk;
  for (RowRecord* row = FirstRowInRange(&walk, firstRow, toRow); row != nullptr; row = NextRowInRange(&walk, row)) {
    // A row with the default height and no format carries no information. One of default height
    // with a format is still written, as is the reverse.
    if (row->height == table->defaultRowHeight && row->formatId == 0) continue;
    WriteLE16(payload, static_cast<WORD>(RowKeyOf(row) + 1));
    WriteLE16(payload + 2, row->height);
    WriteLE16(payload + 4, static_cast<WORD>(row->formatId));
    WriteRecord(REC_ROW, payload, 6);
  }
  CellWalk columns;
  for (ColumnRecord* column = FirstColumnInRange(&columns, firstColumn, toColumn); column != nullptr;
       column = NextColumnInRange(&columns, column)) {
    // The same rule for columns: width 2222 in column 5, with another default width, gives the
    // words 5, 2222 and the format id.
    if (column->width == table->defaultColumnWidth && column->formatId == 0) continue;
    WriteLE16(payload, static_cast<WORD>(ColumnKeyOf(column) + 1));
    WriteLE16(payload + 2, column->width);
    WriteLE16(payload + 4, static_cast<WORD>(column->formatId));
    WriteRecord(REC_COLUMN, payload, 6);
  }
}

void WriteTableLinkBlock() {
  const std::int32_t blockAt = OutputPosition();
  BYTE size[4] = {};
  WriteRecord(REC_LINK_BLOCK, size, 4);
  const std::int32_t start = OutputPosition();
  BYTE head[4];
  WriteLE16(head, REC_LINK_TABLE);
  LinkArray* root = &Table()->ddeLinks;
  // Repeats the test in WriteLinkNodeTable, since the header is written before the table whose
  // length it states.
  const WORD entries = root->block != 0 && root->slotSize == sizeof(LinkServer) && root->slotCount != 0 ? root->slotCount : WORD{2};
  // Covers only the entry table, not the nodes behind it: two entries give 10.
  WriteLE16(head + 2, static_cast<WORD>(entries * 4 + 2));
  WriteOutputBlock(head, 4);
  WriteLinkNodeTable<LinkServer>(root, WriteServerNode);
  const std::int32_t end = OutputPosition();
  // Spans the table's 4-byte head, the entries and the nodes, but not the REC_LINK_END that
  // follows.
  WriteLE32(size, static_cast<DWORD>(end - start));
  // Skips the 4-byte head of REC_LINK_BLOCK to reach its payload.
  SeekCurrentStream(0, blockAt + 4, 0);
  WriteOutputBlock(size, 4);
  SeekCurrentStream(0, end, 0);
  WriteRecord(REC_LINK_END, nullptr, 0);
}

void WriteValueTableRows(const CellRange* range, std::int16_t kind) {
  if (range == nullptr) return;
  const std::int16_t lastRow = GetLastUsedRow();
  const std::int16_t lastColumn = static_cast<std::int16_t>(Table()->lastUsedColumn + 1);
  CellRange area;
  switch (kind) {
    case SEL_ROWS:
      area = {1, range->top < 1 ? std::int16_t{1} : range->top, lastColumn, std::min(range->bottom, lastRow)};
      break;
    case SEL_COLUMNS:
      area = {range->left, 1, std::min(range->right, lastColumn), lastRow};
      break;
    case SEL_CELLS:
      area = *range;
      break;
    // Other kinds, SEL_TABLE among them, write no rows.
    default:
      return;
  }
  // The counters are 32-bit so that they can step past an edge at the top of the 16-bit range and
  // end the loop.
  for (std::int32_t row = area.top; row <= area.bottom; ++row) {
    const std::int32_t rowAt = OutputPosition();
    BYTE payload[6] = {};
    WriteLE16(payload, static_cast<WORD>(row - area.top));
    // Written for each row, even an empty one, with the end position still zero.
    WriteRecord(REC_VALUE_ROW, payload, 6);
    for (std::int32_t column = area.left; column <= area.right; ++column) {
      WriteValueTableCell(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), area.left);
    }
    const std::int32_t end = OutputPosition();
    // The position behind the row's last cell lets a reader jump straight to the next row. The
    // record is rewritten whole at the same size, so the cells behind it stay intact.
    WriteLE32(payload + 2, static_cast<DWORD>(end));
    SeekCurrentStream(0, rowAt, 0);
    WriteRecord(REC_VALUE_ROW, payload, 6);
    SeekCurrentStream(0, end, 0);
  }
}

void WriteValueTable(const CellRange* range, std::int16_t kind) {
  WriteStreamHeader(kind, range, true);
  WriteValueTableRows(range, kind);
  WriteRecord(REC_EOF, nullptr, 0);
}

int WriteTableRecords(HWND window, std::int16_t kind, const CellRange* range, bool memory, int flags) {
  CellRange whole;
  // A whole table sets its own range, so the caller may pass null for this kind.
  if (kind == SEL_TABLE) {
    whole = WholeTableRange();
    range = &whole;
  }
  WriteStreamHeader(kind, range, memory);
  // An object stream holds just the header, the object's record and the end record.
  if (kind == SEL_OBJECT) {
    // The selected object alone: with flags 8 (an undo step) it keeps its anchor.
    if (objectRecordHooks.writeObjectRecord != nullptr) objectRecordHooks.writeObjectRecord(flags == 8);
  } else {
    // With flags 0 only fonts, number formats and format records are written, with no settings,
    // cells, rows or columns.
    if (flags != 0) {
      WriteTableSettings(window, kind != SEL_TABLE, memory);
      if ((flags & WRITE_OBJECTS) != 0) {
        if (kind == SEL_TABLE && objectRecordHooks.writeTableObjects != nullptr) objectRecordHooks.writeTableObjects();
        if (kind != SEL_TABLE && objectRecordHooks.writeObjectRecord != nullptr) objectRecordHooks.writeObjectRecord(true);
      }
      if ((flags & WRITE_LINKS) != 0) WriteTableLinkBlock();
    }
    // Faces and number formats precede the format records, and those precede the cells, rows and
    // columns that carry format ids.
    WriteFontsAndNumberFormats();
    WriteFormatRecords();
    if (flags != 0) {
      WriteCellRecords(range, kind, true, true);
      WriteRowColumnRecords(range, kind);
    }
  }
  WriteRecord(REC_EOF, nullptr, 0);
  // Must come last, because the stored total includes the end record.
  if (memory) WriteStreamEndRecord(true);
  // A stream that failed with no recovery point registered is gone: the write did not succeed.
  return streams.currentOutputStream != nullptr ? 1 : 0;
}
