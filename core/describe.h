// Format descriptions of a selection: the fonts, alignment, borders, shading, number format and
// style common to several cells, each field marked mixed where the cells differ (the markers of
// cellformat.h: 255 in bytes, TRI_MIXED in tri-states, 0x7FFF in words, MIXED_COLOUR in colours).
// The same markers mean "keep" when a description is written back (ApplyFontDescription).
//
// This file holds the per-view steps: a run's attributes as a font description, the merge of two
// descriptions, the font common to a character range of a cell, and the seeding and merging of
// one cell view into SelectionAttributes. A collection seeds with the first view (groups |
// ATTR_SEED) and merges every further one until nothing requested is left determinate.
//
// Differing shading marks the whole fill mixed (pattern, fill id and both colours), so that a
// description collected from differently shaded cells never writes the first cell's fill into all.
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/cells.h"

// Group flags of a collection.
inline constexpr WORD ATTR_FONT = 0x0001;
inline constexpr WORD ATTR_ALIGNMENT = 0x0002;  // with the indent
inline constexpr WORD ATTR_BORDERS = 0x0004;
inline constexpr WORD ATTR_NUMBER = 0x0008;
inline constexpr WORD ATTR_STYLE = 0x0010;
inline constexpr WORD ATTR_SEED = 0x8000;  // the first view: copy instead of merging

// Mixed parts of a description's alignment byte.
inline constexpr BYTE ALIGN_HORIZONTAL_MIXED = 5;
inline constexpr BYTE ALIGN_VERTICAL_MIXED = 0x80;  // bits 5-7 = 4
inline constexpr BYTE ALIGNMENT_UNKNOWN = 255;

struct SelectionAttributes {
  FontDescription font;
  BYTE alignment;
  BorderDescription borders;
  BYTE numberFormat;  // 255 mixed
  BYTE style;         // 255 mixed
  std::int16_t indent;  // 0x7FFF mixed
};

// The description of one run's attributes: face, size, colour, offsets, spacing and script size
// copied, the four styles as 0 or 1 from style bits 1, 2, 4, 8. `fill` and offset 10 untouched.
void DescribeFont(const TextAttributes* run, FontDescription* description);

// Marks mixed every field of `accumulated` that differs from `other` (script offset, spacing,
// face, colour, size, the four styles; script size and fill are not compared). Returns how many
// of those nine are still determinate (a colour counts unless it is MIXED_COLOUR).
int MergeFontDescriptions(FontDescription* accumulated, const FontDescription* other);

// The description common to the runs of the view's format that overlap characters first..last
// (inclusive; a run of length 255 reaches the end). Returns the last merge count (1 when one run
// overlaps), 0 when none does (also for last < first, or no run list): the description then stays
// as InitFontDescription left it.
int DescribeTextRangeFont(const CellView* view, FontDescription* description, std::int16_t first, std::int16_t last);

// The border description of a block: states from borderFlags bits 0-4, fill from the shading, the
// four sides.
void UnpackBorderDescription(const BorderBlock* block, BorderDescription* description);
// A description that keeps everything: the five states 2, the fill mixed, every side's colour
// MIXED_COLOUR and line style 255.
void InitBorderDescription(BorderDescription* description);

// Seeds (ATTR_SEED in groups) or merges one view into the attributes, for the groups requested.
// Returns 1 when no requested field is determinate any longer, else 0 (a seed returns 0).
int MergeCellAttributes(SelectionAttributes* selection, const CellView* view, WORD groups);

// ---- Collecting a range -------------------------------------------------------------------------
//
// The module state of a collection (one at a time): the column span whose formats were merged for
// positions without a stored cell, whether the default format was merged, and whether the last
// collection that asked for borders found the selection outlined.
struct DescribeState {
  std::int16_t gapColumnMin = 257;  // 1-based columns; 257 and 0 when reset
  std::int16_t gapColumnMax = 0;
  bool gapDefaultMerged = false;
  bool selectionOutlined = false;   // CollectRangeAttributes with ATTR_BORDERS; read by the border dialog
};
extern DescribeState describe;
void ResetDescribeState();  // tests only

// Merges the formats of the positions without a stored cell in columns first..last (1-based) of
// `row` (null: a stretch of rows with no row record): the row's format when it has one, else the
// column formats of the span and the default format once. A null `collected` resets the span state.
// Returns 1 when nothing requested is left determinate.
int MergeGapFormats(RowRecord* row, SelectionAttributes* collected, std::int16_t first, std::int16_t last, WORD groups);

// The attributes common to every position of the range of currentTable (1-based, inclusive), for
// the groups requested; with ATTR_BORDERS also decides selectionOutlined for `selectionKind`
// (SEL_ROWS, SEL_COLUMNS, SEL_CELLS) and the range as the selection.
void CollectRangeAttributes(const CellRange* range, WORD groups, SelectionAttributes* collected,
                            std::int16_t selectionKind = SEL_CELLS);

// The borders and shading common to the selection of currentTable (a collection of ATTR_BORDERS
// for its kind, which also decides selectionOutlined) into `out`; returns `out`.
BorderDescription* GetSelectionBorders(BorderDescription* out);

// ---- Applying borders to the selection ----------------------------------------------------------

// One application of a border description to a range (FC_BORDER_SPEC on every cell of it).
struct BorderApplication {
  CellRange range;
  BorderDescription description;
};

// The applications that write `description` to the selection: the whole selection with the
// description when it is not outlined; when outlined only its outline, with the description's side
// colours and line styles and the states below (2 keeps a side; the shading is kept too):
//   whole columns: the first column (rows 1-16384) left 1, right 1 for one column else 2; then,
//     with more columns, the last column right 1, left 2;
//   whole rows: the first row (columns 1-256) top 1, bottom 1 for one row else 2; then, with more
//     rows, the last row bottom 1, top 2;
//   a cell range: its top row top 1, its bottom row bottom 1, its left column left 1, its right
//     column right 1, every other side 2;
//   other kinds: nothing.
// Returns the number of applications written to `out` (at most 4). The caller records the undo
// step and applies them (ApplySelectionBorders of the sheet window).
int PlanSelectionBorders(const CellRange* selection, std::int16_t kind, const BorderDescription* description,
                         bool outlined, BorderApplication out[4]);
