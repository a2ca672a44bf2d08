// Named styles and format records: a fresh table's built-in style, finding, adding, deleting (the
// exact entry and the reference), the write/read round trip of styles, run lists and formats with
// free entries and the id maps, face translation, malformed run lists, a stream cut at every
// length and heap failures during a load.
#include "core/styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formula/tests/formula_fixture.h"
#include "exchange/records.h"
#include "exchange/stream.h"
#include "platform/kernel/catch.h"
#include "platform/user/text.h"

namespace {

std::vector<std::string> removedNames;
void RemoveName(const char* name) { removedNames.emplace_back(name); }

class StylesTest : public FormulaTableTest {
 protected:
  void SetUp() override {
    InstallStyleServices();
    ResetStyleState();
    ResetStreamState();
    removedNames.clear();
    styles.hooks.removeStripStyle = RemoveName;
    FormulaTableTest::SetUp();
  }
  void TearDown() override {
    ResetStyleState();
    styles.hooks = StyleHooks{};
    ResetStreamState();
    FormulaTableTest::TearDown();
    cellFormats.services.initStyles = nullptr;
    cellFormats.services.styleFormatId = nullptr;
  }

  static std::string PoolProblem() {
    const char* why = nullptr;
    return CheckFormatPool(&why) != 0 ? "" : why;
  }

  // A format as text: its bytes (without the parent and the list pointer), the parent style's
  // name and the bodies of its runs.
  static std::string Describe(const CellFormat& f) {
    std::string s(reinterpret_cast<const char*>(&f), 38);
 // A parent of 255 reads back naming the built-in style (ordinal 0), which is the same.
    s += "|" + std::string(f.parentStyle == NO_STYLE ? styles.builtinName : GetStyleName(f.parentStyle)) + "|" + std::to_string(f.definedMask) + "|" +
         std::to_string(f.indent) + "|";
    for (const FontRun* run = f.runList != nullptr ? f.runList : DefaultRunList(); run != nullptr; run = run->nextRun) {
      BYTE body[27];
      WriteTextAttributes(run->attributes, body);
      s += std::string(reinterpret_cast<const char*>(body), 27) + char(run->firstChar) + char(run->runLength);
    }
    return s;
  }
  // The styles as "name=description" in list order (slots are not kept by files: a deleted
  // style's slot is not written).
  std::string DescribeStyles() const {
    std::string s;
    for (auto* node = static_cast<NamedStyle*>(table->styleListHead); node != nullptr; node = node->next) {
      s += std::string(node->name) + "=" +
           Describe(*GetFormatRecord(node->formatId)) + ";";
    }
    return s;
  }

  HGLOBAL Write() {
    streams.currentOutputStream = OpenStream(0, STREAM_WRITE | STREAM_MEMORY);
    EXPECT_NE(streams.currentOutputStream, nullptr);
    EXPECT_EQ(WriteFormatRecords(), 1);
    return CloseStream(streams.currentOutputStream);
  }
  // Reads every record of the block; the block stays the caller's.
  static void Read(HGLOBAL block) {
    streams.currentInputStream = OpenStream(block, STREAM_READ | STREAM_MEMORY);
    if (streams.currentInputStream == nullptr) return;
    for (;;) {
      const WORD code = ReadInputWord();
      if (code == 0) break;
      const WORD length = ReadInputWord();
      if (ReadFormatRecord(code, length) == 0 && SkipInput(length) == 0) break;
    }
    CloseStream(streams.currentInputStream);
  }
  void Renew() {
    DestroyCellStore();
    ASSERT_EQ(CreateCellStore(), 1);
  }
  static HGLOBAL Prefix(HGLOBAL block, DWORD size) {
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (size > 0) {
      std::memcpy(GlobalLock(copy), GlobalLock(block), size);
      GlobalUnlock(copy);
      GlobalUnlock(block);
    }
    return copy;
  }

  // A table with three styles (one deleted), private run lists, formats naming styles, a free
  // pool entry between live ones.
  void Fill() {
    CellFormat head = defaultFormat;
    head.numberFormat = 5;
    head.definedMask = FMASK_NUMBER;
    ASSERT_EQ(DefineStyle("Head", &head, false), 1);
    CellFormat header = defaultFormat;
    header.alignment = ALIGN_CENTRE;
    header.definedMask = FMASK_ALIGNMENT;
    ASSERT_EQ(DefineStyle("Header", &header, false), 2);
    ASSERT_EQ(DefineStyle("Total", &header, false), 3);
    ASSERT_EQ(DeleteStyle("Head"), 1);
    ASSERT_EQ(SetCellNumberFormat(1, 1, 3), 1);
    ASSERT_EQ(SetCellNumberFormat(1, 2, 4), 1);
    ASSERT_EQ(SetCellNumberFormat(1, 3, 6), 1);
    ASSERT_EQ(SetCellNumberFormat(9, 9, 11), 1);
    FontDescription font;
    InitFontDescription(&font);
    font.pointSize = 14;
    font.bold = TRI_ON;
    ASSERT_EQ(SetCellAttribute(2, 1, 14, reinterpret_cast<LPARAM>(&font), 2, 5), 1);
    CellFormat styled = defaultFormat;
    styled.parentStyle = 2;  // Header
    styled.indent = -3;
    styled.definedMask = FMASK_ALIGNMENT;
    const CellFormatId id = InternFormat(&styled);
    ASSERT_EQ(SetCellFormatId(3, 1, id), 1);
    ReleaseFormat(id);
    DeleteRowCells(FindRow(8, false), 0, 255);  // frees the format of number format 11
  }
};

TEST_F(StylesTest, FreshTableHasTheBuiltinStyle) {
  EXPECT_STREQ(GetStyleName(0), styles.builtinName);
  CellFormat f;
  GetStyleFormat(0, &f);
  EXPECT_EQ(GetFormatRecord(GetStyleFormatId(0))->definedMask, FMASK_ALL);
  EXPECT_EQ(GetFormatRecord(GetStyleFormatId(0))->parentStyle, NO_STYLE);
  EXPECT_EQ(GetStyleFormatId(1), -1);
  EXPECT_EQ(FindStyle("New", false), NO_STYLE);
  EXPECT_EQ(FindStyle("New", true), 1);
  EXPECT_EQ(GetStyleFormatId(1), 0);
  EXPECT_EQ(FindStyle("NEW", false), 1);
  EXPECT_EQ(FindStyle("a name longer than nineteen", true), 2);
  EXPECT_STREQ(GetStyleName(2), "a name longer than ");
  char upper[STYLE_NAME_SIZE];
  std::strcpy(upper, styles.builtinName);
  AnsiUpper(upper);
  EXPECT_EQ(DeleteStyle(upper), 0);
  EXPECT_STREQ(GetStyleName(0), styles.builtinName);
}

TEST_F(StylesTest, DeleteRemovesItsOwnEntryAndReleasesItsFormat) {
  CellFormat head = defaultFormat;
  head.numberFormat = 7;
  head.definedMask = FMASK_NUMBER;
  ASSERT_EQ(DefineStyle("Header", &head, false), 1);
  head.numberFormat = 8;
  ASSERT_EQ(DefineStyle("Head", &head, false), 2);
  const CellFormatId id = GetStyleFormatId(2);
  ASSERT_EQ(RefCount(id), 1);
  ASSERT_EQ(DeleteStyle("Head"), 1);
  EXPECT_EQ(removedNames, std::vector<std::string>{"Head"});
  EXPECT_LE(RefCount(id), 0);
  EXPECT_STREQ(GetStyleName(1), "Header");
  EXPECT_STREQ(GetStyleName(2), styles.builtinName);  // the slot points at the built-in style
  EXPECT_EQ(FindStyle("Another", true), 3);
  EXPECT_EQ(DeleteStyle("Missing"), 0);
  EXPECT_EQ(removedNames.size(), 1u);
  EXPECT_EQ(PoolProblem(), "");
}

TEST_F(StylesTest, RecordsRoundTrip) {
  Fill();
  const std::string styleText = DescribeStyles();
  std::vector<std::string> formats;  // by saved id; "" for a free entry
  formats.push_back(Describe(defaultFormat));
  for (int id = 1; id <= table->formatPoolCount; ++id)
    formats.push_back(RefCount(static_cast<CellFormatId>(id)) > 0 ? Describe(*GetFormatRecord(static_cast<CellFormatId>(id))) : "");
  ASSERT_NE(std::find(formats.begin(), formats.end(), ""), formats.end());  // a free entry is written
  const HGLOBAL block = Write();
  Renew();
  Read(block);
  EndFormatLoading();
  EXPECT_EQ(DescribeStyles(), styleText);
  EXPECT_EQ(PoolProblem(), "");
  // The maps are gone after loading: read again and check the id map before ending.
  Renew();
  Read(block);
  for (std::size_t saved = 0; saved < formats.size(); ++saved) {
    const CellFormatId id = MapLoadedFormatId(static_cast<int>(saved));
    if (formats[saved].empty() || saved == 0) {
      EXPECT_EQ(id, 0) << saved;
    } else {
      ASSERT_GT(id, 0) << saved;
      EXPECT_EQ(Describe(*GetFormatRecord(id)), formats[saved]) << saved;
    }
  }
  EndFormatLoading();
  EXPECT_EQ(DescribeStyles(), styleText);
  EXPECT_EQ(MapLoadedFormatId(1), 0);
  EndFormatLoading();  // twice: nothing more
  EXPECT_EQ(PoolProblem(), "");
  GlobalFree(block);
}

TEST_F(StylesTest, RunListsAreSharedAndTheirFacesTranslated) {
  Fill();
  const HGLOBAL block = Write();
  Read(block);  // into the same table: every list exists already
  int lists = 0;
  for (RunListHeader* h = table->runListHead; h != nullptr; h = h->chainLink) ++lists;
  EndFormatLoading();
  int after = 0;
  for (RunListHeader* h = table->runListHead; h != nullptr; h = h->chainLink) ++after;
  EXPECT_EQ(after, lists);
  GlobalFree(block);

  // A run list whose face index the file's face map sends to 1, one outside it, and a count the
  // record's length cannot hold.
  streams.currentOutputStream = OpenStream(0, STREAM_WRITE | STREAM_MEMORY);
  BYTE count[2] = {3, 0};
  WriteRecord(REC_RUN_LIST_COUNT, count, 2);
  BYTE list[2 + 2 * RUN_BODY_SIZE] = {2, 0};
  TextAttributes attributes = DefaultRunList()->attributes;
  attributes.faceIndex = 2;
  WriteTextAttributes(attributes, list + 2);
  list[2 + 28] = 4;
  attributes.faceIndex = 9;
  WriteTextAttributes(attributes, list + 2 + RUN_BODY_SIZE);
  list[2 + RUN_BODY_SIZE + 27] = 4;
  list[2 + RUN_BODY_SIZE + 28] = 255;
  WriteRecord(REC_RUN_LIST, list, sizeof list);
  WriteRecord(REC_RUN_LIST, list, sizeof list - 1);  // n = 2 but one body is cut
  WriteRecord(REC_RUN_LIST, list, 1);
  const HGLOBAL made = CloseStream(streams.currentOutputStream);
  const BYTE faceMap[3] = {0, 0, 1};
  styles.faceMap = faceMap;
  styles.faceMapSize = 3;
  streams.currentInputStream = OpenStream(made, STREAM_READ | STREAM_MEMORY);
  for (int i = 0; i < 4; ++i) {
    const WORD code = ReadInputWord();
    const WORD length = ReadInputWord();
    ASSERT_EQ(ReadFormatRecord(code, length), 1);
  }
  ASSERT_EQ(styles.runListFill, 3);
  const FontRun* read = styles.runListMap[0];
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->attributes.faceIndex, 1);
  ASSERT_NE(read->nextRun, nullptr);
  EXPECT_EQ(read->nextRun->attributes.faceIndex, 0);
  EXPECT_EQ(styles.runListMap[1], nullptr);
  EXPECT_EQ(styles.runListMap[2], nullptr);
  CloseStream(streams.currentInputStream);
  EndFormatLoading();
  GlobalFree(made);
  EXPECT_EQ(PoolProblem(), "");
}

TEST_F(StylesTest, StreamCutAtEveryLengthReadsCleanly) {
  Fill();
  const HGLOBAL block = Write();
  const DWORD size = GlobalSize(block);
  for (DWORD cut = 0; cut < size; ++cut) {
    Renew();
    const HGLOBAL part = Prefix(block, cut);
    Read(part);
    EndFormatLoading();
    GlobalFree(part);
    ASSERT_EQ(PoolProblem(), "") << cut;
    for (auto* node = static_cast<NamedStyle*>(table->styleListHead); node != nullptr; node = node->next)
      ASSERT_TRUE(node->formatId == 0 || RefCount(node->formatId) > 0) << cut;
  }
  GlobalFree(block);
}

TEST_F(StylesTest, HeapFailuresDuringALoadLeaveStylesSound) {
  Fill();
  const HGLOBAL block = Write();
  for (int n = 1; n < 40; ++n) {
    Renew();
    CATCHBUF point;
    CATCHBUF* previous = SetHeapErrorCatch(&point);
    SetHeapFailureCountdown(n);
    const int code = Catch(point, [&] { Read(block); });
    SetHeapFailureCountdown(0);
    SetHeapErrorCatch(previous);
    if (code != 0) CloseStream(streams.currentInputStream);
    EndFormatLoading();
    ASSERT_EQ(PoolProblem(), "") << n;
    for (auto* node = static_cast<NamedStyle*>(table->styleListHead); node != nullptr; node = node->next)
      ASSERT_TRUE(node->formatId == 0 || RefCount(node->formatId) > 0) << n;
  }
  GlobalFree(block);
}

TEST_F(StylesTest, DescriptionsOfTheDefinedGroups) {
  CellFormat record = defaultFormat;
  record.definedMask = FMASK_ALIGNMENT | FMASK_BORDERS | FMASK_SHADING;
  record.alignment = ALIGN_CENTRE | ALIGN_WRAP;
  record.borders.borderFlags = BORDER_LEFT | BORDER_BOTTOM | BORDER_SHADED;
  record.borders.shading.pattern = 4;
  char buffer[80];
  ASSERT_EQ(BuildFormatDescription(&record, buffer, sizeof buffer, '+'), 1);
  const std::string expected = std::string(GetSuiteString(4180)) + "+" + GetSuiteString(4182) + "+" + GetSuiteString(4188) +
                               "&" + GetSuiteString(4191) + " " + GetSuiteString(4192) + "+" + GetSuiteString(5142);
  EXPECT_EQ(buffer, expected);
  // Room for all but the last byte: the last part does not fit; one byte more leaves 1 < 2.
  const auto size = static_cast<std::int16_t>(expected.size());
  EXPECT_EQ(BuildFormatDescription(&record, buffer, size, '+'), 0);
  EXPECT_EQ(BuildFormatDescription(&record, buffer, static_cast<std::int16_t>(size + 1), '+'), 0);
  EXPECT_EQ(BuildFormatDescription(&record, buffer, static_cast<std::int16_t>(size + 2), '+'), 1);
  record.definedMask = FMASK_BORDERS;
  record.borders.borderFlags = 0;
  ASSERT_EQ(BuildFormatDescription(&record, buffer, sizeof buffer, '+'), 1);
  EXPECT_STREQ(buffer, GetSuiteString(4183));
}

// ---- styles from the style dialog ----------------------------------------------------------------

// The runs of a format as "first+length:size[b]" items.
std::string RunText(const CellFormat& f) {
  std::string s;
  for (const FontRun* run = f.runList != nullptr ? f.runList : DefaultRunList(); run != nullptr; run = run->nextRun) {
    s += std::to_string(run->firstChar) + "+" + std::to_string(run->runLength) + ":" +
         std::to_string(run->attributes.pointSize) + ((run->attributes.styleBits & STYLE_BOLD) != 0 ? "b" : "") + " ";
  }
  return s;
}

TextAttributes Font(BYTE size, BYTE bits) {
  TextAttributes font = DefaultRunList()->attributes;
  font.pointSize = size;
  font.styleBits = bits;
  return font;
}

class ApplyStyleTest : public StylesTest {
 protected:
  int LiveEntries() const {
    int live = 0;
    for (int id = 1; id <= table->formatPoolCount; ++id) live += RefCount(static_cast<CellFormatId>(id)) > 0 ? 1 : 0;
    return live;
  }
};

TEST_F(ApplyStyleTest, FontGoesIntoTheStyleFormatWhateverGroupsTheRecordDefines) {
  struct Case {
    const char* name;
    BYTE mask;
    BYTE numberFormat;
    BYTE ownSize;  // 0: the record uses the default list; else a private list of this size
  } cases[] = {
      {"Empty", 0, FMT_GENERAL, 0},
      {"Number", FMASK_NUMBER, 7, 0},
      {"All", FMASK_ALL, 9, 0},
      {"OwnFont", FMASK_RUNS | FMASK_NUMBER, 3, 16},
  };
  const TextAttributes font = Font(12, STYLE_BOLD);
  StyleIndex expected = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellFormat record = defaultFormat;
    record.definedMask = c.mask;
    record.numberFormat = c.numberFormat;
    if (c.ownSize != 0) {
      FontDescription own;
      InitFontDescription(&own);
      own.pointSize = c.ownSize;
      ASSERT_EQ(ApplyRunAttributes(&record, &own, 0, 255), 1);
    }
    const StyleIndex index = ApplyStyleToFormat(c.name, &record, &font, 1, 4);
    ASSERT_EQ(index, expected++);
    const CellFormatId id = GetStyleFormatId(index);
    ASSERT_GT(id, 0);
    const CellFormat& f = *GetFormatRecord(id);
    EXPECT_EQ(f.definedMask, c.mask | FMASK_RUNS);
    EXPECT_EQ(f.numberFormat, c.numberFormat);
    const std::string rest = std::to_string(c.ownSize != 0 ? c.ownSize : 10);
    EXPECT_EQ(RunText(f), "0+1:" + rest + " 1+3:12b 4+255:" + rest + " ");
    EXPECT_EQ(RefCount(id), 1);
    // The built-in style and one format per style: the record interned before the change is gone.
    EXPECT_EQ(LiveEntries(), 1 + index);
    EXPECT_EQ(PoolProblem(), "");
  }
  // Redefining a style releases its previous format; the same definition gives the same id.
  CellFormat record = defaultFormat;
  record.definedMask = FMASK_NUMBER;
  record.numberFormat = 7;
  const CellFormatId before = GetStyleFormatId(2);
  ASSERT_EQ(ApplyStyleToFormat("NUMBER", &record, &font, 1, 4), 2);
  EXPECT_EQ(GetStyleFormatId(2), before);
  EXPECT_EQ(RefCount(before), 1);
  record.numberFormat = 8;
  ASSERT_EQ(ApplyStyleToFormat("Number", &record, &font, 0, 2), 2);
  EXPECT_EQ(GetFormatRecord(GetStyleFormatId(2))->numberFormat, 8);
  EXPECT_EQ(RunText(*GetFormatRecord(GetStyleFormatId(2))), "0+2:12b 2+255:10 ");
  EXPECT_EQ(LiveEntries(), 5);  // the previous format went (its entry may serve the new one)
  EXPECT_EQ(PoolProblem(), "");
}

TEST_F(ApplyStyleTest, UnchangedFontLeavesTheRecordAsDefined) {
  CellFormat record = defaultFormat;
  record.definedMask = FMASK_ALIGNMENT;
  record.alignment = ALIGN_RIGHT;
  const TextAttributes same = DefaultRunList()->attributes;
  const StyleIndex index = ApplyStyleToFormat("Right", &record, &same, 0, 255);
  ASSERT_EQ(index, 1);
  const CellFormat& f = *GetFormatRecord(GetStyleFormatId(index));
  EXPECT_EQ(f.definedMask, FMASK_ALIGNMENT);
  EXPECT_EQ(f.runList, DefaultRunList());
  EXPECT_EQ(RefCount(GetStyleFormatId(index)), 1);
  // A record equal to the default format: the style holds id 0 and a change still applies.
  CellFormat plain = defaultFormat;
  ASSERT_EQ(ApplyStyleToFormat("Plain", &plain, &same, 0, 255), 2);
  EXPECT_EQ(GetStyleFormatId(2), 0);
  const TextAttributes big = Font(20, 0);
  ASSERT_EQ(ApplyStyleToFormat("Plain", &plain, &big, 0, 255), 2);
  EXPECT_EQ(RunText(*GetFormatRecord(GetStyleFormatId(2))), "0+255:20 ");
  EXPECT_EQ(RefCount(GetStyleFormatId(2)), 1);
  EXPECT_EQ(PoolProblem(), "");
}

// A pending (old id, new id) pair of an earlier change must not stand in for the style's change.
TEST_F(ApplyStyleTest, AnEarlierChangeOfTheSameIdIsNotReused) {
  CellFormat record = defaultFormat;
  record.definedMask = FMASK_NUMBER;
  record.numberFormat = 4;
  CellFormatId cell = InternFormat(&record);
  FontDescription huge;
  InitFontDescription(&huge);
  huge.pointSize = 30;
  ASSERT_EQ(ChangeFormat(&cell, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&huge), 0, 255), 1);
  const TextAttributes font = Font(12, 0);
  const StyleIndex index = ApplyStyleToFormat("Four", &record, &font, 0, 255);
  ASSERT_EQ(index, 1);
  EXPECT_EQ(RunText(*GetFormatRecord(GetStyleFormatId(index))), "0+255:12 ");
  ReleaseFormat(cell);
  EXPECT_EQ(LiveEntries(), 2);
  EXPECT_EQ(PoolProblem(), "");
}

TEST_F(ApplyStyleTest, ParentChainEndsAtTheBuiltinStyle) {
  CellFormat parent = defaultFormat;
  parent.definedMask = FMASK_NUMBER;
  parent.numberFormat = 5;
  parent.parentStyle = 0;
  const TextAttributes same = DefaultRunList()->attributes;
  const StyleIndex parentIndex = ApplyStyleToFormat("Parent", &parent, &same, 0, 255);
  ASSERT_EQ(parentIndex, 1);
  CellFormat child = defaultFormat;
  child.definedMask = FMASK_ALIGNMENT;
  child.alignment = ALIGN_CENTRE;
  child.parentStyle = parentIndex;
  const TextAttributes font = Font(14, STYLE_BOLD);
  const StyleIndex childIndex = ApplyStyleToFormat("Child", &child, &font, 0, 255);
  ASSERT_EQ(childIndex, 2);
  // The built-in style gets a bordered, larger font definition of its own.
  CellFormat builtin = *GetFormatRecord(GetStyleFormatId(0));
  builtin.borders.borderFlags = BORDER_TOP;
  const TextAttributes nine = Font(9, 0);
  ASSERT_EQ(ApplyStyleToFormat(styles.builtinName, &builtin, &nine, 0, 255), 0);

  CellFormat f;
  GetStyleFormat(childIndex, &f);
  EXPECT_EQ(f.alignment, ALIGN_CENTRE);         // its own
  EXPECT_EQ(f.numberFormat, 5);                 // from Parent
  EXPECT_EQ(RunText(f), "0+255:14b ");          // applied to it
  GetStyleFormat(parentIndex, &f);
  EXPECT_EQ(f.borders.borderFlags, BORDER_TOP);  // from the built-in style
  EXPECT_EQ(RunText(f), "0+255:9 ");
  // A cell format naming Child reaches every level.
  CellFormat cell = defaultFormat;
  cell.parentStyle = childIndex;
  const CellFormatId cellId = InternFormat(&cell);
  GetEffectiveFormat(cellId, &f);
  EXPECT_EQ(f.numberFormat, 5);
  EXPECT_EQ(f.alignment, ALIGN_CENTRE);
  EXPECT_EQ(RunText(f), "0+255:14b ");
  EXPECT_EQ(f.borders.borderFlags, BORDER_TOP);
  ReleaseFormat(cellId);
  for (StyleIndex i = 0; i <= childIndex; ++i) EXPECT_EQ(RefCount(GetStyleFormatId(i)), 1) << int(i);
  EXPECT_EQ(LiveEntries(), 3);
  EXPECT_EQ(PoolProblem(), "");
}

TEST_F(ApplyStyleTest, NoSlotOrNoRoomForTheChangedFormat) {
  const TextAttributes font = Font(12, 0);
  CellFormat record = defaultFormat;
  record.definedMask = FMASK_NUMBER;
  record.numberFormat = 2;
  // The pool one entry short of full: the record takes the last entry, its changed copy finds none.
  std::vector<CellFormatId> held;
  for (std::int16_t indent = 1; table->formatPoolCount < MAX_CELL_FORMATS - 1; ++indent) {
    CellFormat filler = defaultFormat;
    filler.definedMask = FMASK_ALIGNMENT;
    filler.indent = indent;
    held.push_back(InternFormat(&filler));
    ASSERT_GT(held.back(), 0);
  }
  EXPECT_EQ(ApplyStyleToFormat("Full", &record, &font, 0, 255), NO_STYLE);
  const CellFormatId kept = GetStyleFormatId(FindStyle("Full", false));
  ASSERT_GT(kept, 0);
  EXPECT_EQ(GetFormatRecord(kept)->numberFormat, 2);  // the record as defined, no font
  EXPECT_EQ(GetFormatRecord(kept)->definedMask, FMASK_NUMBER);
  EXPECT_EQ(RefCount(kept), 1);
  EXPECT_EQ(PoolProblem(), "");
  for (CellFormatId id : held) ReleaseFormat(id);

  // Every slot used: the style is defined (listed) but has no index.
  for (int n = 2; n < STYLE_SLOTS; ++n) ASSERT_NE(FindStyle(("S" + std::to_string(n)).c_str(), true), NO_STYLE);
  EXPECT_EQ(ApplyStyleToFormat("Homeless", &record, &font, 0, 255), NO_STYLE);
  EXPECT_NE(FindStyleNode("Homeless"), nullptr);
  EXPECT_EQ(PoolProblem(), "");
}

TEST_F(StylesTest, MemoryStreams) {
  StreamObject* stream = OpenStream(0, STREAM_WRITE | STREAM_MEMORY);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(WRITESTREAM(stream, "abcde", 5), 5u);
  HGLOBAL block = CloseStream(stream);
  EXPECT_EQ(GlobalSize(block), 16u);
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
  stream = OpenStream(block, STREAM_READ | STREAM_MEMORY);
  EXPECT_EQ(SEEKSTREAM(stream, -4, 2), 12);
  char buffer[10];
  EXPECT_EQ(READSTREAM(stream, buffer, 10), 4u);
  EXPECT_EQ(READSTREAM(stream, buffer, 10), 0u);
  EXPECT_EQ(StreamLength(stream), 16u);
  EXPECT_EQ(SEEKSTREAM(stream, 0, 1), 16);
  CATCHBUF point;
  SetStreamCatch(&point);
  EXPECT_EQ(Catch(point, [&] { SEEKSTREAM(stream, 17, 0); }), IDS_SEEK_ERROR);  // closes the stream
  EXPECT_EQ(streams.streamCatchBuffer, nullptr);
  EXPECT_EQ(OpenStream(0, STREAM_READ | STREAM_MEMORY), nullptr);
  stream = OpenStream(block, STREAM_WRITE | STREAM_MEMORY);
  EXPECT_EQ(SEEKSTREAM(stream, 18, 0), 18);
  EXPECT_EQ(WRITESTREAM(stream, "xy", 2), 2u);
  block = CloseStream(stream);
  EXPECT_EQ(GlobalSize(block), 20u);
  GlobalFree(block);
}

}  // namespace
