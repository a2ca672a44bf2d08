// Format descriptions of a selection: the per-view steps (describe.h).
#include "core/describe.h"

#include <algorithm>

#include "core/table.h"

namespace {

// Index i must stand for the same style here as in GetStyle and SetStyle, because DescribeFont
// walks all three with one counter.
constexpr BYTE kStyleBits[4] = {1, 2, 4, 8};  // bold, italic, underline, strikeout

// The four style fields by index (the records are packed: no pointers into them).
std::int16_t GetStyle(const FontDescription& d, int i) {
  switch (i) {
    case 0: return d.bold;
    case 1: return d.italic;
    case 2: return d.underline;
    default: return d.strikeout;
  }
}

// Writes by the same index order as GetStyle. Any index other than 0, 1 or 2 lands on strikeout in
// both, so callers keep to 0..3.
void SetStyle(FontDescription* d, int i, std::int16_t value) {
  switch (i) {
    case 0: d->bold = value; break;
    case 1: d->italic = value; break;
    case 2: d->underline = value; break;
    default: d->strikeout = value; break;
  }
}

bool RunOverlaps(const FontRun* run, int first, int last) {
  int start = run->firstChar;
  // Length 255 means "to the end of the text", so the end becomes 0x7FFF, beyond the reach of a
  // firstChar plus a byte length.
  int end = run->runLength == 255 ? 0x7FFF : start + run->runLength - 1;
  return start <= last && end >= first;
}

bool FillDiffers(const FillDescription& a, const FillDescription& b) {
  return a.fillId != b.fillId || a.pattern != b.pattern || a.background != b.background || a.foreground != b.foreground;
}

// Looks at the same nine fields that MergeFontDescriptions counts. Script size and fill are left
// out, so they alone never keep a collection going.
bool AnyFontDeterminate(const FontDescription& d) {
  return d.faceIndex != MIXED_BYTE || d.pointSize != MIXED_BYTE || d.colour != MIXED_COLOUR || d.bold != TRI_MIXED ||
         d.italic != TRI_MIXED || d.underline != TRI_MIXED || d.strikeout != TRI_MIXED || d.scriptOffset != MIXED_WORD ||
         d.charSpacing != MIXED_WORD;
}

// Tells whether a merged border description still holds anything common. One line style per side
// is enough to test, because MergeBorders marks style and colour mixed together; likewise the
// pattern answers for the whole fill.
bool AnyBorderDeterminate(const BorderDescription& d) {
  const std::int16_t states[5] = {d.leftState, d.topState, d.rightState, d.bottomState, d.shadedState};
  for (std::int16_t s : states) {
    if (s != TRI_MIXED) return true;
  }
  for (const BorderSideDescription& side : d.sides) {
    if (side.lineStyle != MIXED_BYTE) return true;
  }
  return d.fill.pattern != MIXED_PATTERN;
}

// Wrap, horizontal and vertical alignment are merged separately inside one byte, so one part can
// be mixed while the others stay known. Horizontal 1 meeting 2 becomes 5, and a third cell with 1
// leaves it at 5.
void MergeAlignment(SelectionAttributes* a, BYTE other) {
  BYTE mine = a->alignment;
  if ((mine & ALIGN_WRAP_MIXED) == 0 && (mine & ALIGN_WRAP) != (other & ALIGN_WRAP))
    mine = static_cast<BYTE>((mine & ~ALIGN_WRAP) | ALIGN_WRAP_MIXED);
  if ((mine & ALIGN_HORIZONTAL_MASK) != ALIGN_HORIZONTAL_MIXED && (mine & ALIGN_HORIZONTAL_MASK) != (other & ALIGN_HORIZONTAL_MASK))
    mine = static_cast<BYTE>((mine & ~ALIGN_HORIZONTAL_MASK) | ALIGN_HORIZONTAL_MIXED);
  if ((mine & ALIGN_VERTICAL_MASK) != ALIGN_VERTICAL_MIXED && (mine & ALIGN_VERTICAL_MASK) != (other & ALIGN_VERTICAL_MASK))
    mine = static_cast<BYTE>((mine & ~ALIGN_VERTICAL_MASK) | ALIGN_VERTICAL_MIXED);
  a->alignment = mine;
}

// A mixed state stays mixed: the other description comes from UnpackBorderDescription, whose
// states are only on or off, so comparing it with TRI_MIXED always differs and writes the marker
// again.
void MergeBorders(BorderDescription* mine, const BorderDescription& other) {
  if (mine->leftState != other.leftState) mine->leftState = TRI_MIXED;
  if (mine->topState != other.topState) mine->topState = TRI_MIXED;
  if (mine->rightState != other.rightState) mine->rightState = TRI_MIXED;
  if (mine->bottomState != other.bottomState) mine->bottomState = TRI_MIXED;
  if (mine->shadedState != other.shadedState) mine->shadedState = TRI_MIXED;
  for (int i = 0; i < 4; ++i) {
    // Style and colour are decided as a pair. Two cells with the same line style but different
    // colours lose both, so neither is later written back without the other.
    if (mine->sides[i].lineStyle != other.sides[i].lineStyle || mine->sides[i].colour != other.sides[i].colour) {
      mine->sides[i].lineStyle = MIXED_BYTE;
      mine->sides[i].colour = MIXED_COLOUR;
    }
  }
  // Differing shading: the whole fill is undecided (not the first cell's id and colours).
  if (FillDiffers(mine->fill, other.fill)) InitFillDescription(&mine->fill);
}

}  // namespace

void DescribeFont(const TextAttributes* run, FontDescription* description) {
  description->faceIndex = run->faceIndex;
  description->pointSize = run->pointSize;
  description->colour = run->colour;
  description->scriptOffset = run->scriptOffset;
  description->charSpacing = run->charSpacing;
  description->scriptSize = run->scriptSize;
  // Yields only on or off; TRI_MIXED arises later, in a merge. Style bits 5, for example, give
  // bold 1, italic 0, underline 1, strikeout 0.
  for (int i = 0; i < 4; ++i) SetStyle(description, i, (run->styleBits & kStyleBits[i]) != 0 ? TRI_ON : TRI_OFF);
}

// Each field is first compared and then counted, in that order, so the count already reflects this
// merge. Two descriptions that differ only in point size give pointSize 255 and a result of 8.
// Script size keeps the accumulated value.
int MergeFontDescriptions(FontDescription* accumulated, const FontDescription* other) {
  int determinate = 0;
  if (accumulated->scriptOffset != other->scriptOffset) accumulated->scriptOffset = MIXED_WORD;
  if (accumulated->scriptOffset != MIXED_WORD) ++determinate;
  if (accumulated->charSpacing != other->charSpacing) accumulated->charSpacing = MIXED_WORD;
  if (accumulated->charSpacing != MIXED_WORD) ++determinate;
  if (accumulated->faceIndex != other->faceIndex) accumulated->faceIndex = MIXED_BYTE;
  if (accumulated->faceIndex != MIXED_BYTE) ++determinate;
  if (accumulated->colour != other->colour) accumulated->colour = MIXED_COLOUR;
  if (accumulated->colour != MIXED_COLOUR) ++determinate;
  if (accumulated->pointSize != other->pointSize) accumulated->pointSize = MIXED_BYTE;
  if (accumulated->pointSize != MIXED_BYTE) ++determinate;
  for (int i = 0; i < 4; ++i) {
    if (GetStyle(*accumulated, i) != GetStyle(*other, i)) SetStyle(accumulated, i, TRI_MIXED);
    if (GetStyle(*accumulated, i) != TRI_MIXED) ++determinate;
  }
  return determinate;
}

// Finds the first run that overlaps the range, describes it, then folds in the following runs.
// With characters 0..4 bold and the rest plain, the range 0..4 returns 1 with bold on, while
// 0..255 returns 8 with bold mixed.
int DescribeTextRangeFont(const CellView* view, FontDescription* description, std::int16_t first, std::int16_t last) {
  InitFontDescription(description);
  const FontRun* run = view != nullptr ? view->format.runList : nullptr;
  if (run == nullptr || last < first) return 0;
  while (run != nullptr && !RunOverlaps(run, first, last)) run = run->nextRun;
  // From here on the description has only its initial values, which is what the caller gets when
  // no run overlaps.
  if (run == nullptr) return 0;
  DescribeFont(&run->attributes, description);
  // This 1 only says that a run was found; it is not a number of common fields. Callers can rely
  // on nonzero, not on the value, until a second run has been merged.
  int count = 1;
  // Ends at the first run outside the range instead of searching on, which relies on the list
  // being in character order.
  for (run = run->nextRun; run != nullptr && RunOverlaps(run, first, last); run = run->nextRun) {
    // Starts as a copy so that the members DescribeFont does not write hold defined values.
    FontDescription other = *description;
    DescribeFont(&run->attributes, &other);
    count = MergeFontDescriptions(description, &other);
    // A field once mixed cannot become common again, so further runs would change nothing.
    if (count == 0) break;
  }
  return count;
}

void UnpackBorderDescription(const BorderBlock* block, BorderDescription* description) {
  // Turns one flag bit into a tri-state. Flags 0x11 give left on and shaded on, with top, right
  // and bottom off.
  auto state = [block](int bit) { return (block->borderFlags & (1 << bit)) != 0 ? TRI_ON : TRI_OFF; };
  description->leftState = state(0);
  description->topState = state(1);
  description->rightState = state(2);
  description->bottomState = state(3);
  description->shadedState = state(4);
  description->fill.fillId = block->shading.fillId;
  description->fill.pattern = block->shading.pattern;
  description->fill.background = block->shading.background;
  description->fill.foreground = block->shading.foreground;
  for (int i = 0; i < 4; ++i) {
    description->sides[i].colour = block->sides[i].colour;
    description->sides[i].lineStyle = block->sides[i].lineStyle;
  }
}

// Works in two modes. The seed call copies the view into the attributes and must come first; each
// later call compares against what is there, replaces differences by the mixed markers and reports
// whether anything requested is still common.
int MergeCellAttributes(SelectionAttributes* selection, const CellView* view, WORD groups) {
  const CellFormat& format = view->format;
  if ((groups & ATTR_SEED) != 0) {
    // Characters 0..255 stand for the whole text of the cell, so a cell with several fonts already
    // seeds mixed fields.
    if ((groups & ATTR_FONT) != 0) DescribeTextRangeFont(view, &selection->font, 0, 255);
    // Alignment and indent are copied in every seed, whatever groups were requested; the merge
    // below looks at them only under ATTR_ALIGNMENT.
    selection->alignment = format.alignment;
    selection->indent = format.indent;
    if ((groups & ATTR_BORDERS) != 0) UnpackBorderDescription(&format.borders, &selection->borders);
    if ((groups & ATTR_NUMBER) != 0) selection->numberFormat = format.numberFormat;
    if ((groups & ATTR_STYLE) != 0) selection->style = format.parentStyle;
    return 0;
  }
  bool determinate = false;
  if ((groups & ATTR_FONT) != 0) {
    FontDescription other;
    DescribeTextRangeFont(view, &other, 0, 255);
    // The returned count is not used here, since the answer must combine all requested groups;
    // AnyFontDeterminate reads it back from the merged description.
    MergeFontDescriptions(&selection->font, &other);
    determinate = determinate || AnyFontDeterminate(selection->font);
  }
  if ((groups & ATTR_ALIGNMENT) != 0) {
    MergeAlignment(selection, format.alignment);
    if (selection->indent != format.indent) selection->indent = MIXED_WORD;
    const BYTE a = selection->alignment;
    // One known part of the alignment byte, or a known indent, is enough to keep the collection
    // going.
    determinate = determinate || (a & ALIGN_WRAP_MIXED) == 0 || (a & ALIGN_HORIZONTAL_MASK) != ALIGN_HORIZONTAL_MIXED ||
                  (a & ALIGN_VERTICAL_MASK) != ALIGN_VERTICAL_MIXED || selection->indent != MIXED_WORD;
  }
  if ((groups & ATTR_NUMBER) != 0) {
    if (selection->numberFormat != format.numberFormat) selection->numberFormat = MIXED_BYTE;
    determinate = determinate || selection->numberFormat != MIXED_BYTE;
  }
  if ((groups & ATTR_STYLE) != 0) {
    if (selection->style != format.parentStyle) selection->style = MIXED_BYTE;
    determinate = determinate || selection->style != MIXED_BYTE;
  }
  if ((groups & ATTR_BORDERS) != 0) {
    BorderDescription other;
    UnpackBorderDescription(&format.borders, &other);
    MergeBorders(&selection->borders, other);
    determinate = determinate || AnyBorderDeterminate(selection->borders);
  }
  // The sense is inverted: 1 tells the caller to stop. If all fonts are mixed but the number
  // format still agrees, and both were requested, the result is 0 and merging continues.
  return determinate ? 0 : 1;
}

// ---- Collecting a range -------------------------------------------------------------------------

DescribeState describe;

void ResetDescribeState() { describe = DescribeState{}; }

namespace {

// Merges an effective format of `id` as a view without value.
int MergeFormatId(SelectionAttributes* collected, CellFormatId id, WORD groups) {
  // The view is zeroed and only its format is filled in, which suffices because
  // MergeCellAttributes reads nothing but the format.
  CellView view{};
  GetEffectiveFormat(id, &view.format);
  return MergeCellAttributes(collected, &view, groups);
}

bool HasSide(const CellView& view, BYTE side) { return (view.format.borders.borderFlags & side) != 0; }

// Takes a 1-based column and looks up the 0-based key. A missing cell passes because IsOutlined
// has already tested the format of the boundary row or column itself.
bool CellHasSide(RowRecord* row, std::int16_t column, BYTE side) {
  CellRecord* cell = FindRowCell(row, static_cast<std::int16_t>(column - 1));
  if (cell == nullptr) return true;  // no stored cell breaks the line
  CellFormat format{};
  GetEffectiveFormat(cell->formatId, &format);
  return (format.borders.borderFlags & side) != 0;
}

bool FormatHasSide(CellFormatId id, BYTE side) {
  CellFormat format{};
  GetEffectiveFormat(id, &format);
  return (format.borders.borderFlags & side) != 0;
}

// Decides whether a border runs all round the selection. Whole rows and columns are judged by
// their own format plus the stored cells on the edge lines; a cell range is judged position by
// position along its four edges.
bool IsOutlined(const CellRange& range, const SelectionAttributes& collected, std::int16_t kind) {
  TableRecord* table = tables.currentTable;
  if (kind == SEL_ROWS) {
    RowRecord* first = FindRow(static_cast<std::int16_t>(range.top - 1), false);
    RowRecord* last = FindRow(static_cast<std::int16_t>(range.bottom - 1), false);
    // A boundary row without a record has no format of its own to carry the line, so the answer is
    // no. Columns differ: below, a missing record falls back to format 0.
    if (first == nullptr || last == nullptr) return false;
    if (!FormatHasSide(first->formatId, BORDER_TOP) || !FormatHasSide(last->formatId, BORDER_BOTTOM)) return false;
    // Every used column, the last one included (lastUsedColumn is a 0-based key).
    for (std::int16_t column = 1; column <= table->lastUsedColumn + 1; ++column) {
      if (!CellHasSide(first, column, BORDER_TOP) || !CellHasSide(last, column, BORDER_BOTTOM)) return false;
    }
    return true;
  }
  if (kind == SEL_COLUMNS) {
    ColumnRecord* first = FindColumn(static_cast<std::int16_t>(range.left - 1), false);
    ColumnRecord* last = FindColumn(static_cast<std::int16_t>(range.right - 1), false);
    if (!FormatHasSide(first != nullptr ? first->formatId : 0, BORDER_LEFT) ||
        !FormatHasSide(last != nullptr ? last->formatId : 0, BORDER_RIGHT))
      return false;
    // Runs over the row records of the whole sheet height, since a column selection has no top or
    // bottom limit of its own.
    for (RowRecord* row = FirstRowInRange(1, MAX_ROWS); row != nullptr; row = NextRowInRange(row)) {
      if (!CellHasSide(row, range.left, BORDER_LEFT) || !CellHasSide(row, range.right, BORDER_RIGHT)) return false;
    }
    return true;
  }
  if (kind != SEL_CELLS) return false;
  const BorderDescription& b = collected.borders;
  // Quick refusal: a state of 0 means that every merged position lacks that side, so the edge
  // lacks it too. On or mixed proves nothing about the edge itself and needs the walk below.
  if (b.leftState == 0 || b.topState == 0 || b.rightState == 0 || b.bottomState == 0) return false;
  // The edges up to and including the bottom row and the right column.
  CellView view{};
  // Corner cells are visited here and again in the column loop, because they must carry two sides.
  for (std::int16_t row = range.top; row <= range.bottom; ++row) {
    GetCellView(range.left, row, &view);
    if (!HasSide(view, BORDER_LEFT)) return false;
    GetCellView(range.right, row, &view);
    if (!HasSide(view, BORDER_RIGHT)) return false;
  }
  for (std::int16_t column = range.left; column <= range.right; ++column) {
    GetCellView(column, range.top, &view);
    if (!HasSide(view, BORDER_TOP)) return false;
    GetCellView(column, range.bottom, &view);
    if (!HasSide(view, BORDER_BOTTOM)) return false;
  }
  return true;
}

}  // namespace

// Called for each stretch between stored cells. A row format settles the stretch by itself;
// otherwise the column formats apply, and the span kept in `describe` saves merging them again for
// every row.
int MergeGapFormats(RowRecord* row, SelectionAttributes* collected, std::int16_t first, std::int16_t last, WORD groups) {
  if (collected == nullptr) {
    // 257 and 0 form an empty span, so the first real stretch lies outside it and replaces both
    // ends.
    describe.gapColumnMin = 257;
    describe.gapColumnMax = 0;
    describe.gapDefaultMerged = false;
    return 0;
  }
  // Neighbouring cells leave no gap: after a cell in column 3, a cell in column 4 asks for 4..3.
  if (first > last) return 0;
  if (row != nullptr && row->formatId != 0) return MergeFormatId(collected, row->formatId, groups);
  // These columns were merged for an earlier row, and merging the same formats twice changes
  // nothing.
  if (first >= describe.gapColumnMin && last <= describe.gapColumnMax) return 0;
  describe.gapColumnMin = std::min(describe.gapColumnMin, first);
  describe.gapColumnMax = std::max(describe.gapColumnMax, last);
  int done = 0;
  // Counted afresh on each call, as the loop walks the whole enlarged span and not just the new
  // part.
  int covered = 0;
  for (ColumnRecord* column = FirstColumnInRange(describe.gapColumnMin, describe.gapColumnMax); column != nullptr;
       column = NextColumnInRange(column)) {
    if (column->formatId == 0) continue;
    ++covered;
    done = MergeFormatId(collected, column->formatId, groups);
    if (done != 0) return done;
  }
  // Fewer formatted columns than the span is wide means that some position shows the default
  // format. For span 2..5 with two formatted columns, 2 is less than 4, so format 0 is merged,
  // once per collection.
  if (!describe.gapDefaultMerged && covered < describe.gapColumnMax - describe.gapColumnMin + 1) {
    describe.gapDefaultMerged = true;
    done = MergeFormatId(collected, 0, groups);
  }
  return done;
}

// Seeds from the top left cell, then walks the stored rows and cells, merging each cell and the
// gaps around it. Positions without records are covered by format instead of being visited, which
// keeps whole rows and columns affordable.
void CollectRangeAttributes(const CellRange* range, WORD groups, SelectionAttributes* collected, std::int16_t selectionKind) {
  CellView seed{};
  GetCellView(range->left, range->top, &seed);
  MergeCellAttributes(collected, &seed, static_cast<WORD>(groups | ATTR_SEED));
  // The null `collected` clears the span of the previous collection; without this, columns merged
  // then would be skipped now.
  MergeGapFormats(nullptr, nullptr, 0, 0, 0);
  bool done = false;
  bool rowGap = false;  // some rows of the range have no row record
  std::int16_t nextRow = range->top;
  for (RowRecord* row = FirstRowInRange(range->top, range->bottom); row != nullptr && !done; row = NextRowInRange(row)) {
    const std::int16_t rowNumber = static_cast<std::int16_t>(RowKeyOf(row) + 1);
    // For a range of rows 3..8 with records for 3 and 6, nextRow is 4 when row 6 arrives, so rows
    // 4 and 5 are known to have no record.
    if (rowNumber > nextRow) rowGap = true;
    nextRow = static_cast<std::int16_t>(rowNumber + 1);
    std::int16_t nextColumn = range->left;
    for (CellRecord* cell = FirstCellInRow(range->left, range->right, row); cell != nullptr && !done; cell = NextCellInRow(cell)) {
      const std::int16_t column = static_cast<std::int16_t>(ColumnKeyOf(cell) + 1);
      // The gap before a cell is merged ahead of the cell itself, up to the column on its left.
      done = MergeGapFormats(row, collected, nextColumn, static_cast<std::int16_t>(column - 1), groups) != 0;
      if (done) break;
      done = MergeFormatId(collected, cell->formatId, groups) != 0;
      nextColumn = static_cast<std::int16_t>(column + 1);
    }
    // Covers the stretch after the last cell, or the full width when the row stores no cell in the
    // range.
    if (!done) done = MergeGapFormats(row, collected, nextColumn, range->right, groups) != 0;
  }
  if (nextRow <= range->bottom) rowGap = true;
  // One call serves all rows without a record, since they look alike: a null row goes straight to
  // the column formats and the default.
  if (!done && rowGap) MergeGapFormats(nullptr, collected, range->left, range->right, groups);
  // Comes last because it reads the merged border states. Without ATTR_BORDERS the flag keeps its
  // earlier value.
  if ((groups & ATTR_BORDERS) != 0) describe.selectionOutlined = IsOutlined(*range, *collected, selectionKind);
}

int PlanSelectionBorders(const CellRange* selection, std::int16_t kind, const BorderDescription* description,
                         bool outlined, BorderApplication out[4]) {
  if (!outlined) {
    out[0] = BorderApplication{*selection, *description};
    return 1;
  }
  BorderDescription edge = *description;
  // Every state starts as "keep", and `add` then switches on only the sides that belong to the
  // outline. Side colours and line styles stay as the caller gave them.
  edge.leftState = edge.topState = edge.rightState = edge.bottomState = TRI_MIXED;
  edge.shadedState = TRI_MIXED;  // the outline leaves the shading alone
  InitFillDescription(&edge.fill);
  const CellRange& s = *selection;
  int count = 0;
  auto add = [&](CellRange range, std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
    BorderApplication& a = out[count++];
    a.range = range;
    a.description = edge;
    a.description.leftState = left;
    a.description.topState = top;
    a.description.rightState = right;
    a.description.bottomState = bottom;
  };
  const std::int16_t M = TRI_MIXED, ON = TRI_ON;
  if (kind == SEL_COLUMNS) {
    // A single column is both first and last, so one application carries its left and right sides
    // and the second is left out.
    const bool one = s.left == s.right;
    add(CellRange{s.left, 1, s.left, MAX_ROWS}, ON, M, one ? ON : M, M);
    if (!one) add(CellRange{s.right, 1, s.right, MAX_ROWS}, M, M, ON, M);
  } else if (kind == SEL_ROWS) {
    const bool one = s.top == s.bottom;
    add(CellRange{1, s.top, 256, s.top}, M, ON, M, one ? ON : M);
    if (!one) add(CellRange{1, s.bottom, 256, s.bottom}, M, M, M, ON);
  } else if (kind == SEL_CELLS) {
    // Four strips, one per edge, that overlap at the corners. This works because each sets one
    // side and keeps the rest; for a single cell all four fall on that cell and add up to a full
    // box.
    add(CellRange{s.left, s.top, s.right, s.top}, M, ON, M, M);
    add(CellRange{s.left, s.bottom, s.right, s.bottom}, M, M, M, ON);
    add(CellRange{s.left, s.top, s.left, s.bottom}, ON, M, M, M);
    add(CellRange{s.right, s.top, s.right, s.bottom}, M, M, ON, M);
  }
  return count;
}

void InitBorderDescription(BorderDescription* description) {
  description->leftState = description->topState = description->rightState = description->bottomState = TRI_MIXED;
  description->shadedState = TRI_MIXED;
  InitFillDescription(&description->fill);
  for (BorderSideDescription& side : description->sides) {
    side.colour = MIXED_COLOUR;
    side.lineStyle = 255;
  }
}

// Needs a current table, whose selection is read at once. Passing the selection's kind makes the
// collection also refresh selectionOutlined.
BorderDescription* GetSelectionBorders(BorderDescription* out) {
  const TableRecord* table = tables.currentTable;
  SelectionAttributes collected{};
  CollectRangeAttributes(&table->selection, ATTR_BORDERS, &collected, table->selectionKind);
  *out = collected.borders;
  return out;
}
