// Format descriptions: runs described and merged, character ranges, cell views seeded and merged
// into selection attributes, and descriptions written back.
#include "core/describe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A copy of a field of a packed record (gtest binds references, which packed fields cannot take).
template <class T>
T V(T value) {
  return value;
}

// Value-initialising first leaves charSpacing and scriptOffset at zero, so a test that is about
// them has to set them after the call.
TextAttributes Attributes(BYTE face, BYTE size, BYTE style, COLORREF colour = 0) {
  TextAttributes a{};
  a.faceIndex = face;
  a.pointSize = size;
  a.styleBits = style;
  a.colour = colour;
  return a;
}

// A run list over `runs` (linked in place) starting at the given characters; the last reaches the end.
struct Runs {
  std::vector<FontRun> nodes;
  // The vector gets its full size before any link is made, because prevRun and nextRun point at
  // its own elements; growing it later would leave them dangling. Starts 0, 3 and 10 give run
  // lengths 3, 7 and 255. A copied Runs would still link to the nodes of its source.
  Runs(std::vector<TextAttributes> looks, std::vector<int> starts) {
    nodes.resize(looks.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].attributes = looks[i];
      nodes[i].firstChar = static_cast<BYTE>(starts[i]);
      nodes[i].runLength = i + 1 < nodes.size() ? static_cast<BYTE>(starts[i + 1] - starts[i]) : 255;
      nodes[i].prevRun = i > 0 ? &nodes[i - 1] : nullptr;
      nodes[i].nextRun = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
  }
  FontRun* head() { return nodes.empty() ? nullptr : &nodes[0]; }
};

// The view keeps only the pointer to the run list, so the Runs object must outlive it. Style 0 in
// every view is what lets the merging test expect style 0 whatever else differs.
CellView View(FontRun* runs, BYTE alignment = ALIGN_DEFAULT, BYTE number = FMT_GENERAL) {
  CellView view{};
  view.format.runList = runs;
  view.format.alignment = alignment;
  view.format.numberFormat = number;
  view.format.parentStyle = 0;
  return view;
}

// The merge writes into its first argument and returns how many fields are still known: 9 for
// equal descriptions, 8 once bold differs. A field that became mixed stays mixed. That is why the
// last merge reaches 0 although style 14 has the bold bit clear, just like the plain description:
// bold was already lost in the step before.
TEST(DescribeTest, MergingDescriptions) {
  FontDescription a{}, b{};
  TextAttributes plain = Attributes(1, 10, 0, 0x0000FF);
  DescribeFont(&plain, &a);
  DescribeFont(&plain, &b);
  EXPECT_EQ(MergeFontDescriptions(&a, &b), 9);
  TextAttributes bold = Attributes(1, 10, 1, 0x0000FF);
  DescribeFont(&bold, &b);
  EXPECT_EQ(V(b.bold), TRI_ON);
  EXPECT_EQ(MergeFontDescriptions(&a, &b), 8);
  EXPECT_EQ(V(a.bold), TRI_MIXED);
  EXPECT_EQ(V(a.italic), TRI_OFF);
  EXPECT_EQ(V(a.faceIndex), 1);
  TextAttributes other = Attributes(2, 12, 14, 0x00FF00);
  other.charSpacing = 4;
  other.scriptOffset = 3;
  DescribeFont(&other, &b);
  EXPECT_EQ(MergeFontDescriptions(&a, &b), 0);
  EXPECT_EQ(V(a.colour), MIXED_COLOUR);
}

// The runs cover characters 0 to 2, 3 to 9, and 10 onwards. A range inside one run returns 1; a
// range over several returns the number of fields on which they agree. Characters 2 to 4 cross the
// border at 3 and differ in bold alone, giving 8; 0 to 255 differ in bold and face, giving 7.
TEST(DescribeTest, FontOfACharacterRange) {
  Runs runs({Attributes(1, 10, 1), Attributes(1, 10, 0), Attributes(3, 10, 0)}, {0, 3, 10});
  CellView view = View(runs.head());
  FontDescription d{};
  struct {
    int first, last, count;
    std::int16_t bold;
    BYTE face;
  } const cases[] = {
      {0, 1, 1, TRI_ON, 1},  {0, 2, 1, TRI_ON, 1},  {2, 4, 8, TRI_MIXED, 1}, {4, 9, 1, TRI_OFF, 1},
      {9, 40, 8, TRI_OFF, MIXED_BYTE}, {0, 255, 7, TRI_MIXED, MIXED_BYTE}, {200, 250, 1, TRI_OFF, 3},
      {5, 4, 0, TRI_MIXED, MIXED_BYTE},  // empty range: every field mixed
  };
  // One description serves all the cases, so each call has to overwrite what the previous one
  // left. The empty range comes right after a case that ends with face 3 and must still report the
  // face as mixed.
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeTextRangeFont(&view, &d, static_cast<std::int16_t>(c.first), static_cast<std::int16_t>(c.last)), c.count)
        << c.first << ".." << c.last;
    EXPECT_EQ(V(d.bold), c.bold) << c.first << ".." << c.last;
    EXPECT_EQ(V(d.faceIndex), c.face) << c.first << ".." << c.last;
  }
  // A view without a run list returns 0, the same answer as for an empty range.
  CellView none = View(nullptr);
  EXPECT_EQ(DescribeTextRangeFont(&none, &d, 0, 255), 0);
}

// A table of selections as sequences of views, against the attributes collected.
TEST(DescribeTest, SeedingAndMergingViews) {
  Runs plain({Attributes(1, 10, 0)}, {0});
  Runs bold({Attributes(1, 10, 1)}, {0});
  Runs mixedRuns({Attributes(1, 10, 0), Attributes(1, 10, 1)}, {0, 2});
  struct Case {
    const char* name;
    std::vector<CellView> views;
    std::int16_t bold;
    BYTE horizontal;
    BYTE number;
  };
  // Each attribute group is judged separately: number formats 3 and 4 turn only the number mixed,
  // while the left alignment they share survives. The single view with two runs shows that bold
  // can be mixed after seeding alone, before any second view is merged.
  std::vector<Case> cases = {
      {"one plain cell", {View(plain.head())}, TRI_OFF, ALIGN_DEFAULT, FMT_GENERAL},
      {"bold and plain", {View(bold.head()), View(plain.head())}, TRI_MIXED, ALIGN_DEFAULT, FMT_GENERAL},
      {"mixed runs inside one cell", {View(mixedRuns.head())}, TRI_MIXED, ALIGN_DEFAULT, FMT_GENERAL},
      {"alignments 2 and 6", {View(plain.head(), ALIGN_CENTRE), View(plain.head(), ALIGN_CENTRE_ACROSS)}, TRI_OFF,
       ALIGN_HORIZONTAL_MIXED, FMT_GENERAL},
      {"number formats differ", {View(plain.head(), ALIGN_LEFT, 3), View(plain.head(), ALIGN_LEFT, 4)}, TRI_OFF, ALIGN_LEFT,
       MIXED_BYTE},
  };
  const WORD groups = ATTR_FONT | ATTR_ALIGNMENT | ATTR_NUMBER | ATTR_STYLE | ATTR_BORDERS;
  for (Case& c : cases) {
    SelectionAttributes s{};
    // Only the first view carries ATTR_SEED. The later ones leave it out so that they are compared
    // with what s has gathered so far. Seeding returns 0 even for the cell whose own runs
    // disagree.
    EXPECT_EQ(MergeCellAttributes(&s, &c.views[0], groups | ATTR_SEED), 0) << c.name;
    for (std::size_t i = 1; i < c.views.size(); ++i) MergeCellAttributes(&s, &c.views[i], groups);
    EXPECT_EQ(V(s.font.bold), c.bold) << c.name;
    EXPECT_EQ(V(s.alignment) & ALIGN_HORIZONTAL_MASK, c.horizontal) << c.name;
    EXPECT_EQ(V(s.numberFormat), c.number) << c.name;
    EXPECT_EQ(V(s.style), 0) << c.name;
  }
}

// The alignment byte holds horizontal, wrap and vertical parts, and each has its own mixed mark.
// Both views are left-aligned, but only the first wraps, and their vertical bits are 0x20 and
// 0x40, so left stays known beside the two marks. Indents 0 and 2 give MIXED_WORD.
TEST(DescribeTest, WrapVerticalIndentAndTheEndOfAWalk) {
  Runs plain({Attributes(1, 10, 0)}, {0});
  CellView a = View(plain.head(), ALIGN_LEFT | ALIGN_WRAP | 0x20);
  CellView b = View(plain.head(), ALIGN_LEFT | 0x40);
  b.format.indent = 2;
  SelectionAttributes s{};
  MergeCellAttributes(&s, &a, ATTR_ALIGNMENT | ATTR_SEED);
  EXPECT_EQ(MergeCellAttributes(&s, &b, ATTR_ALIGNMENT), 0);  // the horizontal part is still known
  EXPECT_EQ(V(s.alignment), ALIGN_LEFT | ALIGN_WRAP_MIXED | ALIGN_VERTICAL_MIXED);
  EXPECT_EQ(V(s.indent), MIXED_WORD);
  // A fresh result seeded for numbers alone. The left alignment shared by both views does not keep
  // the walk going, because only the requested groups count towards the return value.
  SelectionAttributes n{};
  CellView c = View(plain.head(), ALIGN_LEFT, 3);
  CellView d = View(plain.head(), ALIGN_LEFT, 4);
  MergeCellAttributes(&n, &c, ATTR_NUMBER | ATTR_SEED);
  EXPECT_EQ(MergeCellAttributes(&n, &d, ATTR_NUMBER), 1);  // nothing requested is left: the walk stops
}

TEST(DescribeTest, DifferingShadingMarksTheWholeFillMixed) {
  Runs plain({Attributes(1, 10, 0)}, {0});
  CellView a = View(plain.head());
  CellView b = View(plain.head());
  // The first view has left and top lines, the second only left. Left therefore stays on, and its
  // line style 1, equal in both, is kept, while top becomes mixed.
  a.format.borders.borderFlags = BORDER_LEFT | BORDER_TOP;
  a.format.borders.shading = ShadingRecord{7, 1, 0x0000FF, 0xFFFFFF};
  a.format.borders.sides[0] = BorderSide{0x000000, 1};
  b.format.borders.borderFlags = BORDER_LEFT;
  b.format.borders.shading = ShadingRecord{0, 1, 0x00FF00, 0xFFFFFF};  // the same pattern, other colours
  b.format.borders.sides[0] = BorderSide{0x000000, 1};
  SelectionAttributes s{};
  MergeCellAttributes(&s, &a, ATTR_BORDERS | ATTR_SEED);
  EXPECT_EQ(V(s.borders.topState), TRI_ON);
  EXPECT_EQ(V(s.borders.fill.fillId), 7u);
  MergeCellAttributes(&s, &b, ATTR_BORDERS);
  EXPECT_EQ(V(s.borders.leftState), TRI_ON);
  EXPECT_EQ(V(s.borders.topState), TRI_MIXED);
  EXPECT_EQ(V(s.borders.sides[0].lineStyle), 1);
  // Fill fields are not merged one by one: the pattern is 1 in both views and one colour is the
  // same too, yet pattern and both colours become mixed together, and the fill id goes from 7 to
  // 0.
  EXPECT_EQ(V(s.borders.fill.pattern), MIXED_PATTERN);
  EXPECT_EQ(V(s.borders.fill.background), MIXED_COLOUR);
  EXPECT_EQ(V(s.borders.fill.foreground), MIXED_COLOUR);
  EXPECT_EQ(V(s.borders.fill.fillId), 0u);
}

TEST(DescribeTest, ApplyingBoldLeavesTheSpacingAlone) {
  FontDescription d{};
  // After this call bold is the only field given a value. Everything still in its initial state
  // must leave the target as it is, which the spacing, offset, face and size checks below confirm.
  InitFontDescription(&d);
  d.bold = TRI_ON;
  TextAttributes target = Attributes(2, 12, 2);
  target.charSpacing = 3;
  target.scriptOffset = -2;
  BYTE style = ApplyFontDescription(&target, &d);
  // Style bits 2 with bold (1) added make 3. The bits already set are kept, and the result is read
  // from the return value.
  EXPECT_EQ(style, 3);
  EXPECT_EQ(target.charSpacing, 3);
  EXPECT_EQ(target.scriptOffset, -2);
  EXPECT_EQ(target.faceIndex, 2);
  EXPECT_EQ(target.pointSize, 12);
}

}  // namespace

// ---- Collecting ranges of a table ----------------------------------------------------------------

#include "formula/tests/formula_fixture.h"

namespace {

class CollectTest : public FormulaTableTest {
 protected:
  void SetUp() override {
    FormulaTableTest::SetUp();
    // The describe state is module-wide, so without this an outline found by one test could still
    // be visible in the next.
    ResetDescribeState();
  }
  // Column and row count from 1, so 2, 2 is B2. With non-zero flags all four sides get line style
  // 1, and the flags alone decide which are present. A failing ASSERT leaves only this helper, not
  // the calling test.
  static void Borders(int column, int row, BYTE flags) {
    BorderBlock block{};
    block.borderFlags = flags;
    for (BorderSide& side : block.sides) side.lineStyle = (flags != 0) ? 1 : 0;
    ASSERT_NE(SetCellBorders(S16(column), S16(row), &block), 0);
  }
  // Gives row `row` (1-based) a format of its own with these border flags or number format.
  static void RowFormat(int row, BYTE flags, BYTE number = FMT_GENERAL) {
    // FindRow counts rows from 0, so row 4 is looked up as 3.
    RowRecord* record = FindRow(S16(row - 1), true);
    ASSERT_NE(record, nullptr);
    // The change is made on a copy that is then interned, so format 0 stays as it is for whatever
    // else uses it and for the comparisons with GetFormatRecord(0). The two mask bits mark borders
    // and number format as defined by this row.
    CellFormat format = *GetFormatRecord(0);
    format.borders.borderFlags = flags;
    format.numberFormat = number;
    format.definedMask = static_cast<BYTE>(format.definedMask | FMASK_BORDERS | FMASK_NUMBER);
    record->formatId = InternFormat(&format);
  }
  // The range is taken by value because the collector wants a pointer to one. The outline result
  // is not part of the returned attributes but is left in describe.selectionOutlined, which is why
  // the border tests ignore the return value.
  static SelectionAttributes Collect(CellRange range, WORD groups, std::int16_t kind = SEL_CELLS) {
    SelectionAttributes s{};
    CollectRangeAttributes(&range, groups, &s, kind);
    return s;
  }
};

TEST_F(CollectTest, EmptyTableAlignmentsAndAFormattedRowBelowTheTop) {
  // With nothing stored in the table, the collected values are those of format 0.
  SelectionAttributes s = Collect(CellRange{2, 2, 3, 3}, ATTR_ALIGNMENT | ATTR_NUMBER | ATTR_BORDERS);
  EXPECT_EQ(V(s.numberFormat), GetFormatRecord(0)->numberFormat);
  EXPECT_EQ(V(s.alignment), GetFormatRecord(0)->alignment);
  EXPECT_EQ(V(s.borders.leftState), TRI_OFF);
  EXPECT_FALSE(describe.selectionOutlined);

  ASSERT_NE(SetCellAlignment(2, 2, ALIGN_CENTRE), 0);
  ASSERT_NE(SetCellAlignment(3, 2, ALIGN_CENTRE_ACROSS), 0);
  s = Collect(CellRange{2, 2, 3, 2}, ATTR_ALIGNMENT);
  EXPECT_EQ(V(s.alignment) & ALIGN_HORIZONTAL_MASK, ALIGN_HORIZONTAL_MIXED);

  RowFormat(4, 0, 3);  // row 4: number format 3; the other rows of the range have none
  // The formatted row is the second of rows 3 to 5, so looking at the top row alone would miss it.
  // None of their cells has been stored, so the 3 can come only from the row's format.
  s = Collect(CellRange{1, 3, 2, 5}, ATTR_NUMBER);
  EXPECT_EQ(V(s.numberFormat), MIXED_BYTE);
  s = Collect(CellRange{1, 4, 2, 4}, ATTR_NUMBER);
  EXPECT_EQ(V(s.numberFormat), 3);
}

TEST_F(CollectTest, OutlinedAndPartlyOutlinedCellRanges) {
  // B2:C3 drawn round: each corner cell has its two outer sides.
  Borders(2, 2, BORDER_LEFT | BORDER_TOP);
  Borders(3, 2, BORDER_TOP | BORDER_RIGHT);
  Borders(2, 3, BORDER_LEFT | BORDER_BOTTOM);
  Borders(3, 3, BORDER_RIGHT | BORDER_BOTTOM);
  Collect(CellRange{2, 2, 3, 3}, ATTR_BORDERS);
  EXPECT_TRUE(describe.selectionOutlined);
  // The bottom-right cell without its right side: the right edge has a gap in the last row.
  Borders(3, 3, BORDER_BOTTOM);
  Collect(CellRange{2, 2, 3, 3}, ATTR_BORDERS);
  EXPECT_FALSE(describe.selectionOutlined);
  // Setting borders replaces the cell's flags instead of adding to them: the right side is back
  // and the bottom one is gone, so this checks the other edge on its own.
  Borders(3, 3, BORDER_RIGHT);  // and without its bottom side: a gap in the bottom edge
  Collect(CellRange{2, 2, 3, 3}, ATTR_BORDERS);
  EXPECT_FALSE(describe.selectionOutlined);
}

TEST_F(CollectTest, WholeRowsOutlinedUpToTheLastUsedColumn) {
  RowFormat(3, BORDER_TOP);
  RowFormat(5, BORDER_BOTTOM);
  // No cell is stored yet: the top line of row 3 and the bottom line of row 5 come from the row
  // formats alone. Whole rows need no left or right line, and row 4 between them may be bare.
  Collect(CellRange{1, 3, 256, 5}, ATTR_BORDERS, SEL_ROWS);
  EXPECT_TRUE(describe.selectionOutlined);
  // A stored cell of row 3 in the last used column without its top side breaks the line.
  Borders(4, 3, BORDER_LEFT);
  // lastUsedColumn counts from 0, so 3 is column D, the cell just stored. This confirms that the
  // cell lies within the part of the row that the outline check covers.
  ASSERT_EQ(tables.currentTable->lastUsedColumn, 3);
  Collect(CellRange{1, 3, 256, 5}, ATTR_BORDERS, SEL_ROWS);
  EXPECT_FALSE(describe.selectionOutlined);
  RowFormat(5, 0);  // no bottom line on row 5
  // The top line of D3 is restored, so that the missing bottom line of row 5 is the only gap left.
  Borders(4, 3, BORDER_TOP);
  Collect(CellRange{1, 3, 256, 5}, ATTR_BORDERS, SEL_ROWS);
  EXPECT_FALSE(describe.selectionOutlined);
}

}  // namespace

namespace {

TEST(DescribeTest, PlanningBordersOfOutlinedSelections) {
  BorderDescription d{};
  d.leftState = d.topState = d.rightState = d.bottomState = TRI_ON;
  d.shadedState = TRI_ON;
  for (auto& side : d.sides) side = BorderSideDescription{0x0000FF, 2};
  // Four entries are enough for the largest plan, a cell range with one strip for each edge.
  BorderApplication out[4];
  // In the expected states 1 is TRI_ON and 2 marks a side the strip does not set. Rows 3 to 5 give
  // a strip for row 3 with only its top and one for row 5 with only its bottom. A single row is
  // both first and last, so one strip carries both lines.
  struct Case {
    const char* name;
    CellRange selection;
    std::int16_t kind;
    bool outlined;
    std::vector<std::vector<int>> expected;  // left top right bottom of the range, then the four states
  } const cases[] = {
      {"not outlined", {2, 3, 4, 5}, SEL_CELLS, false, {{2, 3, 4, 5, 1, 1, 1, 1}}},
      {"rows 3 to 5", {1, 3, 256, 5}, SEL_ROWS, true, {{1, 3, 256, 3, 2, 1, 2, 2}, {1, 5, 256, 5, 2, 2, 2, 1}}},
      {"one row", {1, 7, 256, 7}, SEL_ROWS, true, {{1, 7, 256, 7, 2, 1, 2, 1}}},
      {"one column", {3, 1, 3, 16384}, SEL_COLUMNS, true, {{3, 1, 3, 16384, 1, 2, 1, 2}}},
      {"columns B to D", {2, 1, 4, 16384}, SEL_COLUMNS, true, {{2, 1, 2, 16384, 1, 2, 2, 2}, {4, 1, 4, 16384, 2, 2, 1, 2}}},
      {"a cell range", {2, 3, 4, 5}, SEL_CELLS, true,
       {{2, 3, 4, 3, 2, 1, 2, 2}, {2, 5, 4, 5, 2, 2, 2, 1}, {2, 3, 2, 5, 1, 2, 2, 2}, {4, 3, 4, 5, 2, 2, 1, 2}}},
      {"another kind", {2, 3, 4, 5}, 4, true, {}},
  };
  for (const Case& c : cases) {
    int count = PlanSelectionBorders(&c.selection, c.kind, &d, c.outlined, out);
    // The count is asserted, not just expected, because the loop below indexes the expected list
    // with it. An outlined selection of kind 4 plans nothing.
    ASSERT_EQ(count, static_cast<int>(c.expected.size())) << c.name;
    for (int i = 0; i < count; ++i) {
      const BorderApplication& a = out[i];
      std::vector<int> got = {a.range.left, a.range.top, a.range.right, a.range.bottom, V(a.description.leftState),
                              V(a.description.topState), V(a.description.rightState), V(a.description.bottomState)};
      EXPECT_EQ(got, c.expected[static_cast<std::size_t>(i)]) << c.name << " " << i;
      // The line itself is copied into every strip, even where the state of that side says it is
      // not set.
      EXPECT_EQ(V(a.description.sides[0].lineStyle), 2) << c.name;
      if (c.outlined) {
        // Edge strips carry the shading as mixed although the description has it on; only the plan
        // that is not outlined is exempt from this check.
        EXPECT_EQ(V(a.description.shadedState), TRI_MIXED) << c.name;
      }
    }
  }
}

}  // namespace
