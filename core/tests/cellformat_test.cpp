// Cell formats: interning and reference counts against a model, the change kinds and their cache,
// a full pool, fills attached and detached in balance, inheritance along named styles, and the run
// lists' splits and merges; CheckFormatPool after every step. Multi-byte fields of the packed
// records are compared as values (unary +): a reference to one would be misaligned.
#include "core/cellformat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/subheap.h"
#include "core/table.h"
#include "platform/kernel/memory.h"

namespace {

// Turns the checker's verdict into a string: empty when the pool is consistent, else the reason.
// Comparing it with "" makes a failed test print that reason.
std::string PoolProblem() {
  const char* why = nullptr;
  return CheckFormatPool(&why) != 0 ? std::string() : std::string(why);
}

// Reads the count by treating the record's address as that of its pool entry, so it holds only for
// ids from 1 to formatPoolCount. For id 0, a negative id or one beyond the pool, GetFormatRecord
// returns a global record that has no entry around it.
int RefCount(CellFormatId id) {
  const auto* entry = reinterpret_cast<const CellFormatPoolEntry*>(GetFormatRecord(id));
  return entry->refCount;
}

// Bytes of formatHeap in live blocks.
long LiveHeapBytes(WORD heap) {
  // Sums over the whole segment chain what has been handed out below top minus what has been freed
  // again. Tests compare the total before and after an operation, so a run list left behind shows
  // as a difference.
  long bytes = 0;
  for (const SubHeapSegment* segment = &GetSubHeap(heap)->firstSegment; segment != nullptr;
       segment = segment->nextSegment) {
    bytes += segment->top - segment->freeBytes;
  }
  return bytes;
}

// Fills attached minus fills detached, by fill id.
std::map<DWORD, int> fillUses;
// Installed as the pool's fill service. The balance of a fill must equal the number of references
// held to shaded formats that use it, not the number of pool entries.
void CountFill(const ShadingRecord* shading, WORD attach) {
  const DWORD fillId = shading->fillId;  // a copy: the record is packed
  fillUses[fillId] += attach != 0 ? 1 : -1;
}

// Named styles for the inheritance tests: style s has the format styleFormats[s] (0 = none).
std::map<StyleIndex, CellFormatId> styleFormats;
// A style missing from the map answers -1, which differs from a style mapped to 0: that one exists
// and has the default format, which defines nothing.
CellFormatId StyleFormat(StyleIndex style) {
  auto it = styleFormats.find(style);
  return it == styleFormats.end() ? -1 : it->second;
}

// Gives each test a fresh table with an empty pool and its own sub-heap for run lists. Styles and
// fills are replaced by the two maps above, so inheritance and fill balances can be checked
// without the rest of the engine.
class CellFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSubHeapState();
    ResetMemoryForTests();
    ResetTableState();
    ResetEngineSettings();
    // The services are in place before any format is interned, so fillUses sees each attach from
    // the first one on.
    cellFormats.services = FormatPoolServices{nullptr, StyleFormat, CountFill};
    ResetCellFormatState();
    fillUses.clear();
    styleFormats.clear();
    table = std::make_unique<TableRecord>();
    tables.currentTable = table.get();
    // The heap comes before the pool and outlives it: TearDown destroys the pool first, while
    // currentTable and formatHeap still exist.
    table->formatHeap = CreateSubHeap(7, 1);
    ASSERT_NE(table->formatHeap, 0);
    ASSERT_EQ(CreateFormatPool(), 1);
  }
  void TearDown() override {
    DestroyFormatPool();
    DestroySubHeap(table->formatHeap);
    tables.currentTable = nullptr;
    cellFormats.services = FormatPoolServices{};
  }

  // A record that defines a number format of its own (distinct per n).
  static CellFormat NumberRecord(BYTE n) {
    // Starts from defaultFormat, so the record shares the default run list and takes nothing from
    // formatHeap. Only the number group is marked as its own; n is the one thing that tells two
    // such records apart.
    CellFormat record = defaultFormat;
    record.numberFormat = n;
    record.definedMask = FMASK_NUMBER;
    return record;
  }
  // Makes one change on its own and returns the new id. The reference held on the id passed in
  // moves to the result, so a caller that still needs the old id must call AddRefFormat first.
  CellFormatId Change(CellFormatId id, WORD kind, LPARAM value, std::int16_t first = 0, std::int16_t last = 0) {
    // Without this reset a change from the same old id would get the previous change's result,
    // whatever its kind or value.
    ResetFormatChangeCache();
    EXPECT_EQ(ChangeFormat(&id, kind, value, first, last), 1);
    return id;
  }

  std::unique_ptr<TableRecord> table;
};

// Id 0 stands for the default record and never takes an entry, so pool ids start at 1. Equality
// includes the run list pointer: a private copy with the same runs makes a different record.
TEST_F(CellFormatTest, DefaultRecordIsIdZeroAndEqualRecordsShareOneCountedId) {
  EXPECT_EQ(InternFormat(&defaultFormat), 0);
  EXPECT_EQ(table->formatPoolCount, 0);

  // The same values with a private run list are another record.
  CellFormat privateList = defaultFormat;
  // Gives the record its own copy of the default list. Interning the record then takes the
  // reference that the next checks read as 1.
  ASSERT_EQ(SetDefaultRunList(&privateList, 1), 1);
  const CellFormatId withList = InternFormat(&privateList);
  EXPECT_EQ(withList, 1);
  EXPECT_EQ(GetRunListHeader(privateList.runList)->refCount, 1);

  const CellFormat record = NumberRecord(10);
  const CellFormatId a = InternFormat(&record);
  const CellFormatId b = InternFormat(&record);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(a, b);
  // InternFormat counts one reference per call, also when it finds an existing entry, so each
  // successful call for a pool id needs its own ReleaseFormat.
  EXPECT_EQ(RefCount(a), 2);
  EXPECT_EQ(PoolProblem(), "");

  // Negative ids give the fully defined record; 0 and ids beyond the pool fall back to the default
  // record. No id gives a null pointer.
  EXPECT_EQ(GetFormatRecord(-3), &fullyDefinedFormat);
  EXPECT_EQ(GetFormatRecord(0), &defaultFormat);
  EXPECT_EQ(GetFormatRecord(99), &defaultFormat);
  ReleaseFormat(99);  // beyond the pool: ignored
  // Id 0 carries no count, so this must leave the pool as it was.
  AddRefFormat(0);
  EXPECT_EQ(PoolProblem(), "");
}

// Follows freed entries through reuse. Ids 1 to 4 hold plain records and id 5 one with a private
// list; 5, 2 and 3 are then released, and the next two records take 5 and 3, leaving 2 free.
TEST_F(CellFormatTest, LastReleaseFreesEntryAndItsListAndTheHighestFreeEntryIsReused) {
  std::vector<CellFormatId> ids;
  for (BYTE n = 1; n <= 4; ++n) {
    CellFormat record = NumberRecord(n);
    ids.push_back(InternFormat(&record));
  }
  CellFormat withRuns = NumberRecord(9);
  ASSERT_EQ(SetDefaultRunList(&withRuns, 1), 1);
  const CellFormatId runsId = InternFormat(&withRuns);
  const long liveWithList = LiveHeapBytes(table->formatHeap);
  EXPECT_GT(liveWithList, 0);
  ReleaseFormat(runsId);
  // The total falls to 0 because the four plain records share the default list, which does not
  // live in this heap.
  EXPECT_EQ(LiveHeapBytes(table->formatHeap), 0) << "the list goes with its last reference";

  ReleaseFormat(ids[1]);
  ReleaseFormat(ids[2]);
  const CellFormat* freed = GetFormatRecord(ids[2]);
  CellFormat expected = defaultFormat;
  // A freed entry goes back to the default values except for the run list, which is null rather
  // than the default list. The last part of this test depends on that difference.
  expected.runList = nullptr;
  EXPECT_EQ(std::memcmp(freed, &expected, CELL_FORMAT_BYTES), 0);
  EXPECT_EQ(PoolProblem(), "");

  const WORD countBefore = table->formatPoolCount;
  CellFormat fresh = NumberRecord(77);
  EXPECT_EQ(InternFormat(&fresh), runsId) << "the free entry with the highest id";
  CellFormat fresh2 = NumberRecord(78);
  EXPECT_EQ(InternFormat(&fresh2), ids[2]);
  // Reuse fills the gaps, so the pool does not grow: it still has 5 entries.
  EXPECT_EQ(table->formatPoolCount, countBefore);
  // The first call drops the count from 1 to 0 and frees the entry; the second finds nothing to
  // release and must not push the count below 0.
  ReleaseFormat(ids[2]);  // a release of an entry no one holds beyond its count is ignored
  ReleaseFormat(ids[2]);
  EXPECT_EQ(RefCount(ids[2]), 0);
  EXPECT_EQ(PoolProblem(), "");

  // The default values with a null run list are what a free entry holds: the first free entry
  // serves them as an equal record.
  CellFormat nullList = defaultFormat;
  nullList.runList = nullptr;
  // Ids 2 and 3 are both free here. An equal record is found before a free entry is chosen, so the
  // answer is the lower id 2 and not the highest free one, and its count goes from 0 to 1.
  EXPECT_EQ(InternFormat(&nullList), ids[1]);
  EXPECT_EQ(RefCount(ids[1]), 1);
  ReleaseFormat(ids[1]);
  EXPECT_EQ(PoolProblem(), "");
}

// The cache lets a batch over many cells reuse the first cell's result. It is keyed by the old id
// alone, so a batch must apply one single change and must start with a reset.
TEST_F(CellFormatTest, ChangesFromOneOldIdShareTheNewIdThroughTheCache) {
  CellFormatId cells[3] = {0, 0, 0};
  ResetFormatChangeCache();
  // The first cell interns the new record; the other two are answered by the cache, yet each still
  // adds its own reference, which gives the count of 3.
  for (CellFormatId& cell : cells) ASSERT_EQ(ChangeFormat(&cell, FC_NUMBER_FORMAT, 12, 0, 0), 1);
  EXPECT_EQ(cells[0], cells[1]);
  EXPECT_EQ(cells[1], cells[2]);
  EXPECT_EQ(RefCount(cells[0]), 3);
  EXPECT_EQ(GetFormatRecord(cells[0])->numberFormat, 12);
  EXPECT_EQ(GetFormatRecord(cells[0])->definedMask, FMASK_NUMBER);

  // Without a reset, the cache answers any change of the same old id.
  CellFormatId other = 0;
  // Asks for an indent but gets the number format's id, because old id 0 is still cached. The
  // count rises to 4 until the release below.
  ASSERT_EQ(ChangeFormat(&other, FC_INDENT, 4, 0, 0), 1);
  EXPECT_EQ(other, cells[0]);
  ReleaseFormat(other);

  // A second batch moves every cell off the shared id, which then goes free.
  ResetFormatChangeCache();
  // Each cell gives up one reference on id 1 and takes one on the new id: the old count falls 3,
  // 2, 1, 0 while the new one climbs to 3. The number format survives because the change builds on
  // the old record.
  for (CellFormatId& cell : cells) ASSERT_EQ(ChangeFormat(&cell, FC_INDENT, 4, 0, 0), 1);
  EXPECT_EQ(RefCount(cells[0]), 3);
  EXPECT_EQ(+GetFormatRecord(cells[0])->indent, 4);
  EXPECT_EQ(GetFormatRecord(cells[0])->numberFormat, 12);
  EXPECT_EQ(RefCount(1), 0);
  EXPECT_EQ(PoolProblem(), "");
}

// Checks who holds a reference when a change yields an existing id or id 0. Clearing a cell that
// already has id 0 caches nothing either, so changeCacheOld stays at -1.
TEST_F(CellFormatTest, ClearingIdZeroTakesNoReferenceAndSetIdAddsOne) {
  CellFormatId id = 0;
  for (WORD kind : {FC_CLEAR, FC_CLEAR_SELECTED}) {
    ResetFormatChangeCache();
    ASSERT_EQ(ChangeFormat(&id, kind, 0, 0, 0), 1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(cellFormats.changeCacheOld, -1);
  }
  // The name refers to number format 5; the id itself is the first one in the pool.
  const CellFormatId five = Change(0, FC_NUMBER_FORMAT, 5);
  CellFormatId copy = 0;
  ResetFormatChangeCache();
  // Here the value is an id, not a format property. The cell joins as a second holder, and the
  // clear below gives that reference back.
  ASSERT_EQ(ChangeFormat(&copy, FC_SET_ID, five, 0, 0), 1);
  EXPECT_EQ(copy, five);
  EXPECT_EQ(RefCount(five), 2);
  ResetFormatChangeCache();
  ASSERT_EQ(ChangeFormat(&copy, FC_CLEAR, 0, 0, 0), 1);
  EXPECT_EQ(copy, 0);
  EXPECT_EQ(RefCount(five), 1);
  // The flag must be down again after each change, also after those that end at id 0.
  EXPECT_FALSE(cellFormats.insideChange);
}

// Fills the pool to its limit, then checks that a change which finds no entry leaves the cell's
// id, the counts and the heap untouched.
TEST_F(CellFormatTest, FullPoolReportsTheFailureAndKeepsTheOldId) {
  std::vector<CellFormatId> ids;
  for (int i = 0; i < MAX_CELL_FORMATS; ++i) {
    CellFormat record = NumberRecord(static_cast<BYTE>(i % 250));
    // The number formats repeat after 250 records, so the indent keeps them distinct: records 0
    // and 250 both have number format 0, but indents 0 and 250.
    record.indent = static_cast<std::int16_t>(i);
    ids.push_back(InternFormat(&record));
    ASSERT_EQ(ids.back(), i + 1);
  }
  CellFormat extra = NumberRecord(1);
  extra.indent = -1;
  CellFormatId unused = 55;
  // TryInternFormat reports the failure and does not write the output id. InternFormat has only
  // its result to speak through and returns 0, which is also the valid id of the default format.
  EXPECT_EQ(TryInternFormat(&extra, &unused), 0);
  EXPECT_EQ(unused, 55);
  EXPECT_EQ(InternFormat(&extra), 0);

  CellFormatId cell = ids[10];
  // One reference belongs to ids[10] and one to cell, so a failed change that released the old id
  // too early would show as a count of 1.
  AddRefFormat(cell);
  const long heapBefore = LiveHeapBytes(table->formatHeap);
  ResetFormatChangeCache();
  // The cell has number format 10 and indent 10. With number format 200 it equals no record in the
  // pool, so the change needs a new entry and fails.
  EXPECT_EQ(ChangeFormat(&cell, FC_NUMBER_FORMAT, 200, 0, 0), 0);
  EXPECT_EQ(cell, ids[10]);
  EXPECT_EQ(RefCount(cell), 2);
  FontDescription bold;
  InitFontDescription(&bold);
  bold.bold = TRI_ON;
  // This change builds a private run list before it asks for an entry. When the entry is refused,
  // the list has no owner and must be freed.
  EXPECT_EQ(ChangeFormat(&cell, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&bold), 0, 3), 0);
  EXPECT_EQ(LiveHeapBytes(table->formatHeap), heapBefore) << "the private run list of a failed change goes";
  EXPECT_EQ(cellFormats.changeCacheOld, -1);
  EXPECT_EQ(table->formatPoolCount, MAX_CELL_FORMATS);
  EXPECT_EQ(PoolProblem(), "");

  // One free entry makes room again.
  ReleaseFormat(ids[100]);
  // The entry freed from ids[100] is the only gap, so the same change now succeeds and takes
  // exactly that id.
  EXPECT_EQ(ChangeFormat(&cell, FC_NUMBER_FORMAT, 200, 0, 0), 1);
  EXPECT_EQ(cell, ids[100]);
}

// The other way to run out of room: the pool is below its limit, but the memory block for one more
// entry cannot be had.
TEST_F(CellFormatTest, PoolBlockThatCannotGrowFailsTheChange) {
  const CellFormatId first = Change(0, FC_NUMBER_FORMAT, 3);
  ASSERT_EQ(first, 1);
  // Makes the next global allocation fail; 0 switches the failure off again. It is set after the
  // first format exists, so it hits the growth for the second entry.
  SetGlobalFailureCountdown(1);
  CellFormatId cell = first;
  ResetFormatChangeCache();
  EXPECT_EQ(ChangeFormat(&cell, FC_NUMBER_FORMAT, 4, 0, 0), 0);
  SetGlobalFailureCountdown(0);
  EXPECT_EQ(cell, first);
  EXPECT_EQ(table->formatPoolCount, 1);
  EXPECT_EQ(RefCount(first), 1);
  EXPECT_EQ(PoolProblem(), "");
}

// Follows the balance of fill 42 through interning, extra references, a move between two shaded
// formats and the releases. It must equal the sum of the counts of the entries that use the fill.
TEST_F(CellFormatTest, FillUsesFollowEveryReference) {
  FillDescription fill{42, 3, 0x112233, 0x445566};
  const CellFormatId shaded = Change(0, FC_SHADING, reinterpret_cast<LPARAM>(&fill));
  EXPECT_EQ(fillUses[42], 1) << "a new entry attaches its fill once";
  const CellFormat* record = GetFormatRecord(shaded);
  EXPECT_EQ(record->borders.borderFlags & BORDER_SHADED, BORDER_SHADED);
  EXPECT_EQ(+record->borders.shading.pattern, 3);
  EXPECT_EQ(record->definedMask, FMASK_SHADING);

  CellFormat same = *record;
  EXPECT_EQ(InternFormat(&same), shaded);
  AddRefFormat(shaded);
  EXPECT_EQ(fillUses[42], 3);
  EXPECT_EQ(RefCount(shaded), 3);

  // Moving a shaded cell to another shaded format: one use each.
  CellFormatId cell = shaded;
  // The cell's reference moves from shaded to the indented record: one detach and one attach for
  // the same fill, so the balance stays at 3, now split as 2 and 1.
  const CellFormatId indented = Change(cell, FC_INDENT, 2);
  EXPECT_EQ(fillUses[42], 3);
  ReleaseFormat(shaded);
  ReleaseFormat(shaded);
  ReleaseFormat(indented);
  EXPECT_EQ(fillUses[42], 0);
  EXPECT_EQ(RefCount(shaded), 0);

  // Mixed fields keep what the record had.
  const CellFormatId base = Change(0, FC_SHADING, reinterpret_cast<LPARAM>(&fill));
  FillDescription mixed;
  // Marks every field as mixed, and the next line sets only the foreground. The result therefore
  // keeps fill 42 and background 0x112233 from the old record.
  InitFillDescription(&mixed);
  mixed.foreground = 0x0000FF;
  const CellFormatId changed = Change(base, FC_SHADING, reinterpret_cast<LPARAM>(&mixed));
  EXPECT_EQ(+GetFormatRecord(changed)->borders.shading.fillId, 42u);
  EXPECT_EQ(+GetFormatRecord(changed)->borders.shading.foreground, 0x0000FFu);
  EXPECT_EQ(+GetFormatRecord(changed)->borders.shading.background, 0x112233u);
  // One release is enough: the second shading change already passed on the reference that base
  // held.
  ReleaseFormat(changed);
  EXPECT_EQ(fillUses[42], 0);
}

// Clearing selected parts removes groups from the mask one by one, while the named style goes only
// when all five parts are chosen. Four of five, as in the fourth case, still leave style 9.
TEST_F(CellFormatTest, ClearSelectedDropsChosenGroupsAndTheStyleOnlyWithAllFive) {
  FillDescription fill{0, 1, 0, 0};
  styleFormats[9] = 0;  // a style that defines nothing
  CellFormatId full = Change(0, FC_NUMBER_FORMAT, 7);
  full = Change(full, FC_ALIGNMENT, 0x21);
  full = Change(full, FC_SHADING, reinterpret_cast<LPARAM>(&fill));
  // Style 9 defines no group, so applying it sets the parent without dropping the number,
  // alignment and shading groups collected so far.
  full = Change(full, FC_APPLY_STYLE, 9);
  ASSERT_EQ(GetFormatRecord(full)->parentStyle, 9);
  struct Case {
    std::vector<ClearCutPart> chosen;
    BYTE maskLeft;
    StyleIndex style;
  } cases[] = {
      {{CC_NUMERIC}, FMASK_ALIGNMENT | FMASK_SHADING, 9},
      {{CC_ALIGNMENT}, FMASK_NUMBER | FMASK_SHADING, 9},
      {{CC_SHADOW, CC_BORDERS}, FMASK_NUMBER | FMASK_ALIGNMENT, 9},
      {{CC_FONT, CC_ALIGNMENT, CC_NUMERIC, CC_BORDERS}, FMASK_SHADING, 9},
      {{CC_FONT, CC_ALIGNMENT, CC_NUMERIC, CC_BORDERS, CC_SHADOW}, 0, 0},
  };
  for (const Case& c : cases) {
    // The options are global state, so each case starts from empty ones; otherwise the parts of
    // earlier cases would add up.
    engineSettings.clearCutOptions = ClearCutOptions{};
    for (ClearCutPart part : c.chosen) engineSettings.clearCutOptions.remove[part] = 1;
    // Change uses up one reference on its input. The extra one keeps full alive for the next case.
    AddRefFormat(full);
    const CellFormatId cleared = Change(full, FC_CLEAR_SELECTED, 0);
    EXPECT_EQ(GetFormatRecord(cleared)->definedMask, c.maskLeft) << c.chosen.size();
    EXPECT_EQ(GetFormatRecord(cleared)->parentStyle, c.style) << c.chosen.size();
    ReleaseFormat(cleared);
  }
  EXPECT_EQ(PoolProblem(), "");
}

TEST_F(CellFormatTest, MergeAlignmentKeepsTheMixedParts) {
  // The cases show how the byte is divided: bits 0 to 2 horizontal with 5 for mixed, 0x08 wrap,
  // 0x10 wrap mixed, bits 5 to 7 vertical with 4 for mixed. So 0x92 brings only horizontal 2, and
  // 0x28 from the base plus 2 gives 0x2A; 0x45 keeps horizontal 1, takes vertical 2 and clears the
  // wrap, which gives 0x41.
  const CellFormatId base = Change(0, FC_ALIGNMENT, 0x29);  // vertical 1, wrap, right
  struct Case {
    BYTE value;
    BYTE expected;
  } cases[] = {
      {0x92, 0x2A},  // vertical 4 and wrap mixed: only the horizontal part
      {0x95, 0x29},  // every part mixed: nothing changes
      {0x45, 0x41},  // horizontal mixed; vertical 2; wrap not mixed and clear
      {0x00, 0x00},
  };
  for (const Case& c : cases) {
    AddRefFormat(base);
    const CellFormatId merged = Change(base, FC_MERGE_ALIGNMENT, c.value);
    EXPECT_EQ(GetFormatRecord(merged)->alignment, c.expected) << int(c.value);
    EXPECT_EQ(GetFormatRecord(merged)->definedMask & FMASK_ALIGNMENT, FMASK_ALIGNMENT);
    ReleaseFormat(merged);
  }
}

// A border block replaces the sides and the shading together, while a border description is merged
// side by side: its mixed parts keep what the record had.
TEST_F(CellFormatTest, BorderBlocksAndDescriptions) {
  BorderBlock block{};
  block.borderFlags = BORDER_LEFT | BORDER_BOTTOM | BORDER_SHADED;
  block.sides[0] = {0x0000FF, 1};
  block.sides[3] = {0x00FF00, 2};
  const CellFormatId boxed = Change(0, FC_BORDERS, reinterpret_cast<LPARAM>(&block));
  // Both groups become the record's own, because the block also carries the shading.
  EXPECT_EQ(GetFormatRecord(boxed)->definedMask, FMASK_BORDERS | FMASK_SHADING);

  BorderDescription description{};
  description.leftState = TRI_OFF;
  description.topState = TRI_ON;
  description.rightState = TRI_MIXED;
  description.bottomState = TRI_MIXED;
  description.shadedState = TRI_OFF;  // made mixed by the change
  description.fill = {5, 7, 1, 2};    // made mixed by the change
  description.sides[0] = {MIXED_COLOUR, MIXED_BYTE};
  description.sides[1] = {0x123456, 3};
  description.sides[2] = {MIXED_COLOUR, MIXED_BYTE};
  description.sides[3] = {0x0000FF, MIXED_BYTE};
  // The change writes to the caller's description: it turns the shading state and the fill to
  // mixed before merging. A request to switch the shading off has no effect here, and a caller
  // must not expect its description back unchanged.
  const CellFormatId changed = Change(boxed, FC_BORDER_SPEC, reinterpret_cast<LPARAM>(&description));
  const BorderBlock& result = GetFormatRecord(changed)->borders;
  EXPECT_EQ(result.borderFlags, BORDER_TOP | BORDER_BOTTOM | BORDER_SHADED);
  // A side switched off loses its flag and line style, but a mixed colour still keeps the old
  // colour.
  EXPECT_EQ(result.sides[0].lineStyle, 0);
  EXPECT_EQ(+result.sides[0].colour, 0x0000FFu);
  EXPECT_EQ(result.sides[1].lineStyle, 3);
  EXPECT_EQ(+result.sides[1].colour, 0x123456u);
  // The bottom side has a mixed state and style but a given colour, so its flag and style 2 stay
  // while the colour changes.
  EXPECT_EQ(result.sides[3].lineStyle, 2);
  EXPECT_EQ(+result.sides[3].colour, 0x0000FFu);
  EXPECT_EQ(+result.shading.pattern, 0);
  EXPECT_EQ(description.shadedState, TRI_MIXED);
  EXPECT_EQ(+description.fill.pattern, MIXED_PATTERN);
}

// Each group comes from the first record on the way cell, style, parent style that defines it;
// what no one defines comes from fullyDefinedFormat. Styles that name themselves or each other
// must not keep the walk going for ever.
TEST_F(CellFormatTest, EffectiveFormatFollowsTheStyleChain) {
  // Style 3 defines the number format and names itself; style 4 defines alignment, parent 3.
  CellFormat style3 = NumberRecord(40);
  style3.parentStyle = 3;
  CellFormat style4 = defaultFormat;
  style4.alignment = 0x22;
  style4.definedMask = FMASK_ALIGNMENT;
  style4.parentStyle = 3;
  styleFormats[3] = InternFormat(&style3);
  styleFormats[4] = InternFormat(&style4);

  CellFormat cell = defaultFormat;
  cell.indent = 9;  // not defined: inherited over
  cell.parentStyle = 4;
  cell.definedMask = FMASK_RUNS;
  cell.runList = nullptr;
  const CellFormatId id = InternFormat(&cell);
  CellFormat effective;
  ASSERT_EQ(GetEffectiveFormat(id, &effective), 1);
  // The alignment group comes whole from style 4, so the cell's undefined indent of 9 gives way to
  // the style's 0. The number format 40 is found one step further, at style 3.
  EXPECT_EQ(effective.alignment, 0x22);
  EXPECT_EQ(+effective.indent, 0);
  EXPECT_EQ(effective.numberFormat, 40);
  // The mask still tells what the cell itself defines, not what it inherited.
  EXPECT_EQ(effective.definedMask, FMASK_RUNS);
  // The cell owns the run group but with a null list; the effective record gets the default list
  // in its place.
  EXPECT_EQ(+effective.runList, DefaultRunList());

  // A style whose parent comes back round: the chain ends with fullyDefinedFormat.
  CellFormat loopA = NumberRecord(41);
  loopA.parentStyle = 6;
  CellFormat loopB = defaultFormat;
  loopB.alignment2 = 5;
  loopB.definedMask = FMASK_ALIGNMENT;
  loopB.parentStyle = 5;
  styleFormats[5] = InternFormat(&loopA);
  styleFormats[6] = InternFormat(&loopB);
  CellFormat looped = defaultFormat;
  looped.parentStyle = 5;
  looped.indent = 1;
  looped.definedMask = 0;
  const CellFormatId loopedId = InternFormat(&looped);
  ASSERT_EQ(GetEffectiveFormat(loopedId, &effective), 1);
  // Style 5 gives the number format and style 6 the alignment before the chain returns to 5, so
  // both contribute once.
  EXPECT_EQ(effective.numberFormat, 41);
  EXPECT_EQ(effective.alignment2, 5);
  EXPECT_EQ(effective.definedMask, 0);

  // parentStyle 255: straight to fullyDefinedFormat.
  CellFormat none = defaultFormat;
  none.parentStyle = NO_STYLE;
  none.numberFormat = 3;
  ASSERT_EQ(GetEffectiveFormat(InternFormat(&none), &effective), 1);
  // The record does not claim its number format 3 in the mask, so with no style to ask it is
  // replaced by the general format.
  EXPECT_EQ(effective.numberFormat, FMT_GENERAL);

  // FC_APPLY_STYLE drops what the style defines and names it.
  CellFormatId styled = Change(Change(0, FC_NUMBER_FORMAT, 8), FC_APPLY_STYLE, 3);
  // Style 3 defines the number format, so the cell's own number format 8 is dropped and follows
  // the style from now on.
  EXPECT_EQ(GetFormatRecord(styled)->definedMask, 0);
  EXPECT_EQ(GetFormatRecord(styled)->parentStyle, 3);
  CellFormat masked = *GetFormatRecord(styled);
  // Adds the groups the named style defines, so the mask then covers the cell's own groups and the
  // style's.
  AddStyleMask(&masked);
  EXPECT_EQ(masked.definedMask, FMASK_NUMBER);
}

// Borders and shading share one flag field but are separate groups, so inheriting one must mask
// out the other's bit. The target takes the parent's top side and loses its own left bit, yet
// stays unshaded although the parent is shaded.
TEST_F(CellFormatTest, InheritedBordersLeaveOwnShading) {
  CellFormat parent = fullyDefinedFormat;
  parent.borders.borderFlags = BORDER_TOP | BORDER_SHADED;
  parent.borders.shading = {1, 2, 3, 4};
  parent.borders.sides[1] = {0x77, 4};
  CellFormat target = defaultFormat;
  target.definedMask = FMASK_SHADING;
  target.borders.borderFlags = BORDER_LEFT;  // own shading off; side bits are not its own
  target.borders.shading = {0, 9, 9, 9};
  InheritFormat(&target, &parent);
  EXPECT_EQ(target.borders.borderFlags, BORDER_TOP);
  EXPECT_EQ(+target.borders.shading.pattern, 9);
  EXPECT_EQ(target.borders.sides[1].lineStyle, 4);
  // InheritFormat marks inherited groups as defined, so the mask is full; GetEffectiveFormat
  // differs in giving the record's own mask back.
  EXPECT_EQ(target.definedMask, FMASK_ALL);
}

// Runs as (firstChar, runLength, bold) triples.
using RunShape = std::vector<std::vector<int>>;
RunShape Shape(FontRunList list) {
  RunShape shape;
  for (const FontRun* run = list; run != nullptr; run = run->nextRun) {
    // The third number is the masked bit itself; the expected shapes write 1 for it.
    shape.push_back({run->firstChar, run->runLength, run->attributes.styleBits & STYLE_BOLD});
  }
  return shape;
}

// The change range is half open: 2 to 5 covers characters 2, 3 and 4. It splits the single default
// run into three, and undoing the change must merge them into one again.
TEST_F(CellFormatTest, FontRunsSplitAndMergeBack) {
  FontDescription bold;
  InitFontDescription(&bold);
  bold.bold = TRI_ON;
  CellFormatId id = 0;
  ResetFormatChangeCache();
  ASSERT_EQ(ChangeFormat(&id, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&bold), 2, 5), 1);
  FontRunList list = GetFormatRecord(id)->runList;
  // The last run keeps the length 255 instead of being cut to 250: it means up to the end of the
  // text.
  EXPECT_EQ(Shape(list), (RunShape{{0, 2, 0}, {2, 3, 1}, {5, 255, 0}}));
  EXPECT_EQ(list->nextRun->attributes.scriptSize, 0) << "point size mixed: the script size is kept";
  EXPECT_EQ(list->nextRun->attributes.pointSize, 10);
  EXPECT_EQ(GetRunListHeader(list)->refCount, 1);
  EXPECT_EQ(GetRunListOrdinal(list), 1);

  // The shared list is never changed: a second change works on a copy.
  FontDescription plain;
  InitFontDescription(&plain);
  plain.bold = TRI_OFF;
  // Keeps the first format, and with it the list pointer, valid while the second change is
  // compared with it.
  AddRefFormat(id);
  const CellFormatId back = Change(id, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&plain), 2, 5);
  // With equal attributes again, the three lengths would add up to 260 and are capped at 255.
  EXPECT_EQ(Shape(GetFormatRecord(back)->runList), (RunShape{{0, 255, 0}}));
  EXPECT_EQ(Shape(list), (RunShape{{0, 2, 0}, {2, 3, 1}, {5, 255, 0}}));
  EXPECT_EQ(CountRuns(list), 3);

  // first >= last: the runs stay, the group becomes the record's own.
  const CellFormatId same = Change(back, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&bold), 4, 4);
  EXPECT_EQ(Shape(GetFormatRecord(same)->runList), (RunShape{{0, 255, 0}}));
  EXPECT_EQ(GetFormatRecord(same)->definedMask & FMASK_RUNS, FMASK_RUNS);

  // One style bit through FC_SET_FONT_STYLE: the spacing and everything else stay.
  FontDescription spaced;
  InitFontDescription(&spaced);
  spaced.charSpacing = 3;
  const CellFormatId wide = Change(0, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&spaced), 0, 10);
  const CellFormatId italic =
      Change(wide, FC_SET_FONT_STYLE, static_cast<LPARAM>(0x00010000u | STYLE_ITALIC), 0, 256);
  FontRun* run = GetFormatRecord(italic)->runList;
  ASSERT_EQ(CountRuns(run), 2);
  EXPECT_EQ(run->attributes.styleBits, STYLE_ITALIC);
  EXPECT_EQ(run->attributes.charSpacing, 3);
  EXPECT_EQ(run->nextRun->attributes.styleBits, STYLE_ITALIC);
  EXPECT_EQ(run->nextRun->attributes.charSpacing, 0);
  EXPECT_EQ(run->attributes.pointSize, 10);
  EXPECT_EQ(PoolProblem(), "");
}

// Covers the limits of a run's position and length. The records here are never interned, so
// nothing else owns their lists and the test frees them itself.
TEST_F(CellFormatTest, RunEndsAtPosition255) {
  FontDescription bold;
  InitFontDescription(&bold);
  bold.bold = TRI_ON;
  bold.pointSize = 12;
  CellFormat record = defaultFormat;
  // The end of 300 lies past the last position; the new run simply gets the open length of 255.
  ASSERT_EQ(ApplyRunAttributes(&record, &bold, 254, 300), 1);
  EXPECT_EQ(Shape(record.runList), (RunShape{{0, 254, 0}, {254, 255, 1}}));
  EXPECT_EQ(record.runList->nextRun->attributes.pointSize, 12);

  // A run of 255 from position 0 ends at 254: 255 lies beyond it and touches nothing.
  CellFormat second = defaultFormat;
  ASSERT_EQ(ApplyRunAttributes(&second, &bold, 255, 256), 1);
  EXPECT_EQ(Shape(second.runList), (RunShape{{0, 255, 0}}));
  // An empty range reports 0, while the range beyond the text above reports 1 although it touches
  // nothing.
  EXPECT_EQ(ApplyRunAttributes(&second, &bold, 3, 3), 0);

  // Split and merge by hand: lengths add up, capped at 255.
  FontRunList list = CloneRunList(DefaultRunList());
  FontRun* tail = SplitRun(list, 10);
  FontRun* middle = SplitRun(list, 4);
  EXPECT_EQ(Shape(list), (RunShape{{0, 4, 0}, {4, 6, 0}, {10, 255, 0}}));
  middle->attributes.styleBits = STYLE_BOLD;
  // A run of length 0 is removed by the merge even though its attributes differ from those of its
  // neighbour. The tail pointer must not be used after that.
  tail->runLength = 0;
  MergeEqualRuns(list, 1);
  EXPECT_EQ(Shape(list), (RunShape{{0, 4, 0}, {4, 6, 1}}));
  FreeRunList(list);
  FreeRunList(record.runList);
  FreeRunList(second.runList);
  EXPECT_EQ(table->runListHead, nullptr);
  EXPECT_EQ(LiveHeapBytes(table->formatHeap), 0);
}

// Out of memory at every allocation of a font change that splits runs, with no recovery point:
// each failed change leaves the format, its list and the heap as they were, and the first change
// that gets its memory gives the right runs.
// Each run as {first character, length, all style bits}.
RunShape StyleShape(FontRunList list) {
  RunShape shape;
  for (const FontRun* run = list; run != nullptr; run = run->nextRun) {
    shape.push_back({run->firstChar, run->runLength, run->attributes.styleBits});
  }
  return shape;
}

// Fails the first allocation, then the second and so on, until the change succeeds. Each failure
// must leave the id, the runs and the heap total as before.
TEST_F(CellFormatTest, EveryAllocationFailureOfARunChangeLeavesTheFormat) {
  FontDescription bold, italic, underline;
  for (FontDescription* d : {&bold, &italic, &underline}) InitFontDescription(d);
  bold.bold = TRI_ON;
  italic.italic = TRI_ON;
  underline.underline = TRI_ON;
  const CellFormatId boldStart = Change(0, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&bold), 0, 10);
  const CellFormatId runs = Change(boldStart, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&italic), 10, 20);
  // Three runs: 0 to 9 bold, 10 to 19 italic, then plain. Underlining 5 to 16 cuts inside the
  // first two, so two splits are needed and the result has five runs.
  const RunShape before = StyleShape(GetFormatRecord(runs)->runList);
  ASSERT_EQ(before.size(), 3u);
  const long heapBefore = LiveHeapBytes(table->formatHeap);
  int n = 1;
  for (;; ++n) {
    // Stops a change that would fail for ever from hanging the test.
    ASSERT_LT(n, 40) << "the change never got its memory";
    CellFormatId cell = runs;
    AddRefFormat(cell);
    ResetFormatChangeCache();
    SetHeapFailureCountdown(n);
    const int changed = ChangeFormat(&cell, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&underline), 5, 16);
    // Switches the failure off before the checks, also when the change never reached the chosen
    // allocation.
    SetHeapFailureCountdown(0);
    ASSERT_EQ(PoolProblem(), "") << n;
    if (changed == 1) {
      const BYTE u = STYLE_UNDERLINE;
      EXPECT_EQ(StyleShape(GetFormatRecord(cell)->runList),
                (RunShape{{0, 5, STYLE_BOLD}, {5, 5, STYLE_BOLD | u}, {10, 6, STYLE_ITALIC | u}, {16, 4, STYLE_ITALIC},
                          {20, 255, 0}}));
      ReleaseFormat(cell);
      break;
    }
    EXPECT_EQ(cell, runs) << n;
    EXPECT_EQ(StyleShape(GetFormatRecord(runs)->runList), before) << n;
    EXPECT_EQ(LiveHeapBytes(table->formatHeap), heapBefore) << n;
    ReleaseFormat(cell);
  }
  // Success must come no earlier than the fourth try, which proves that at least three separate
  // allocations were made to fail.
  EXPECT_GT(n, 3) << "the splits' allocations were reached";

  // The same on a record's own list through ApplyRunAttributes.
  CellFormat record = *GetFormatRecord(runs);
  // The record is a plain copy and shares the pool entry's list without a reference of its own.
  // This pointer must stay valid and must not be freed.
  const FontRunList own = record.runList;
  for (int k = 1; k < 8; ++k) {
    SetHeapFailureCountdown(k);
    const int applied = ApplyRunAttributes(&record, &underline, 5, 16);
    SetHeapFailureCountdown(0);
    // A success puts a new list into the record; it is freed and the original put back, so each
    // round starts from the same state.
    if (applied == 1) {
      FreeRunList(record.runList);
      record.runList = own;
      continue;
    }
    const FontRunList kept = record.runList;  // a copy: the record is packed
    EXPECT_EQ(kept, own) << k;
    EXPECT_EQ(LiveHeapBytes(table->formatHeap), heapBefore) << k;
  }
  EXPECT_EQ(PoolProblem(), "");
}

// A list's ordinal is its place in the table's chain, counted from 1; 0 means not in the chain, as
// for the default list. New and relinked lists go to the tail.
TEST_F(CellFormatTest, RunListChainOrderAndCopies) {
  FontRunList a = CloneRunList(DefaultRunList());
  FontRunList b = CloneRunList(DefaultRunList());
  FontRunList c = CloneRunList(DefaultRunList());
  EXPECT_EQ(GetRunListOrdinal(a), 1);
  EXPECT_EQ(GetRunListOrdinal(c), 3);
  EXPECT_EQ(GetRunListOrdinal(DefaultRunList()), 0);
  EXPECT_EQ(CloneRunList(nullptr), nullptr);
  EXPECT_EQ(CountRuns(nullptr), 0);
  EXPECT_EQ(UnlinkRunList(GetRunListHeader(b)), 1);
  // Unlinking twice is harmless: the second call finds nothing and reports 0. The first moved c
  // from third to second place.
  EXPECT_EQ(UnlinkRunList(GetRunListHeader(b)), 0);
  EXPECT_EQ(GetRunListOrdinal(c), 2);
  LinkRunList(GetRunListHeader(b));
  EXPECT_EQ(GetRunListOrdinal(b), 3);
  EXPECT_EQ(table->runListTail, GetRunListHeader(b));

  // CopyRunList merges the equal neighbours in place, then copies.
  SplitRun(a, 3);
  // The split left two runs with equal attributes. Copying therefore changes its source as well: a
  // is back to one run before the copy is made.
  FontRunList copy = CopyRunList(a);
  EXPECT_EQ(CountRuns(a), 1);
  EXPECT_EQ(CountRuns(copy), 1);
  EXPECT_EQ(GetRunListOrdinal(copy), 4);

  ChangeRunListRefCount(b, 1);
  // A fresh clone starts without references, so one added and one removed bring it to zero, which
  // frees it and takes it off the chain.
  ChangeRunListRefCount(b, 0);
  EXPECT_EQ(GetRunListOrdinal(b), 0);
  // The default list is shared by all and ignores both the release and the free, as its run count
  // shows.
  ChangeRunListRefCount(DefaultRunList(), 0);
  FreeRunList(DefaultRunList());
  EXPECT_EQ(CountRuns(DefaultRunList()), 1);
  EXPECT_EQ(PoolProblem(), "");
}

// Random changes on a handful of cells against a model of each cell's record and of the counts.
TEST_F(CellFormatTest, RandomChangesKeepCountsAndRecords) {
  constexpr int CELLS = 24;
  std::vector<CellFormatId> ids(CELLS, 0);
  std::vector<CellFormat> model(CELLS, defaultFormat);
  // The fixed seed makes a failing step repeatable.
  std::mt19937 random(7);
  for (int step = 0; step < 3000; ++step) {
    const int cell = static_cast<int>(random() % CELLS);
    const int what = static_cast<int>(random() % 5);
    const auto value = static_cast<BYTE>(random() % 6);
    CellFormat& expected = model[static_cast<std::size_t>(cell)];
    ResetFormatChangeCache();
    CellFormatId& id = ids[static_cast<std::size_t>(cell)];
    switch (what) {
      case 0:
        ASSERT_EQ(ChangeFormat(&id, FC_NUMBER_FORMAT, value, 0, 0), 1);
        expected.numberFormat = value;
        expected.definedMask |= FMASK_NUMBER;
        break;
      case 1:
        ASSERT_EQ(ChangeFormat(&id, FC_INDENT, value, 0, 0), 1);
        expected.indent = value;
        expected.definedMask |= FMASK_ALIGNMENT;
        break;
      case 2:
        ASSERT_EQ(ChangeFormat(&id, FC_CLEAR, 0, 0, 0), 1);
        expected = defaultFormat;
        break;
      case 3: {
        const int from = static_cast<int>(random() % CELLS);
        // The source may be the same cell, even as the only holder of its id; the format must
        // survive the switch.
        ASSERT_EQ(ChangeFormat(&id, FC_SET_ID, ids[static_cast<std::size_t>(from)], 0, 0), 1);
        expected = model[static_cast<std::size_t>(from)];
        break;
      }
      default: {
        // Values 0 to 5 serve as fill ids; 0 means no fill and is left out of the balance below.
        FillDescription fill{static_cast<DWORD>(value), 1, 0, 0};
        ASSERT_EQ(ChangeFormat(&id, FC_SHADING, reinterpret_cast<LPARAM>(&fill), 0, 0), 1);
        expected.borders.borderFlags |= BORDER_SHADED;
        expected.borders.shading.fillId = value;
        expected.borders.shading.pattern = 1;
        expected.borders.shading.background = 0;
        expected.borders.shading.foreground = 0;
        expected.definedMask |= FMASK_SHADING;
        break;
      }
    }
    // Both counts are rebuilt from the cells at each step, so a single missed or doubled reference
    // shows at the step that caused it.
    std::map<CellFormatId, int> holders;
    std::map<DWORD, int> fills;
    for (int i = 0; i < CELLS; ++i) {
      const CellFormatId held = ids[static_cast<std::size_t>(i)];
      // The byte comparison also covers the run list pointer. It matches because none of these
      // changes touches the runs, so the records keep the default list.
      ASSERT_EQ(std::memcmp(GetFormatRecord(held), &model[static_cast<std::size_t>(i)], CELL_FORMAT_BYTES), 0)
          << "step " << step << " cell " << i;
      if (held > 0) ++holders[held];
      const CellFormat& record = *GetFormatRecord(held);
      if ((record.borders.borderFlags & BORDER_SHADED) != 0 && record.borders.shading.fillId != 0) {
        ++fills[+record.borders.shading.fillId];
      }
    }
    for (int id2 = 1; id2 <= table->formatPoolCount; ++id2) {
      const auto found = holders.find(static_cast<CellFormatId>(id2));
      // An entry no cell holds must count as free; a negative count is treated as 0.
      ASSERT_EQ(std::max(RefCount(static_cast<CellFormatId>(id2)), 0), found == holders.end() ? 0 : found->second);
    }
    for (DWORD fillId = 1; fillId < 6; ++fillId) ASSERT_EQ(fillUses[fillId], fills[fillId]) << "fill " << fillId;
    ASSERT_EQ(PoolProblem(), "") << "step " << step;
  }
}

}  // namespace
