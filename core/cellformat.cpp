// Cell formats: interning into the table's pool block, reference counting of entries, run lists
// and fills, the inheritance of groups along named styles, the change operation and its one-pair
// cache, and the run lists of rich text. Layouts and invariants in cellformat.h.
#include "core/cellformat.h"

#include <algorithm>
#include <cstring>

#include "core/settings.h"
#include "core/subheap.h"
#include "core/table.h"
#include "platform/kernel/memory.h"

// Keeps each distinct cell format once per table and hands out 1-based ids, with 0 standing for
// the default format and a negative id for a fully defined one. An edit goes through ChangeFormat,
// which resolves the old id along its styles into a working copy, applies the change, interns the
// result and only then releases the old id. Run lists are edited as clones whose count stays 0
// until an interned entry takes them. A reference to an entry also takes one on its run list and
// attaches its fill, so these counts move together. Pool, chain and heap belong to the current
// table, so an id has meaning only while its own table is current.
CellFormatState cellFormats;

namespace {

// The default list: a header (never counted, in no chain) and its one node.
struct RunListBlock {
  // The header must lie directly in front of the first run in one block: GetRunListHeader finds it
  // by stepping back from the run. The first run can therefore not be freed by itself.
  RunListHeader header;
  FontRun first;
};

// Static storage, not a block of the table's heap, so the freeing functions test for its address
// and leave it alone. Its one run starts at 0 with length 255 and so covers the whole text.
RunListBlock defaultRunBlock = {
    {nullptr, 0},
    {nullptr, nullptr, {0, 10, 0, 0, 0, 0, 0, {}}, 0, 255},
};

constexpr CellFormat MakeBuiltIn(BYTE mask) {
  CellFormat record{};
  record.numberFormat = FMT_GENERAL;
  record.alignment = 0x63;
  record.alignment2 = 0;
  record.borders.borderFlags = 0;
  record.borders.shading = {0, 0, 0xFFFFFF, 0};
  record.parentStyle = 0;
  record.definedMask = mask;
  record.indent = 0;
  record.runList = &defaultRunBlock.first;
  return record;
}

// Dereferenced without a test: a current table must be set before anything here reaches the pool,
// the chain or the heap.
TableRecord& Table() { return *tables.currentTable; }
// The pool block stays locked while it lives (it is locked once at creation), so its address
// holds until it grows; it is asked for each time, as the current table may change in between.
CellFormatPoolEntry* Entries() {
  const HGLOBAL block = Table().formatPoolEntries;
  if (block == 0) return nullptr;
  auto* entries = static_cast<CellFormatPoolEntry*>(GlobalLock(block));
  GlobalUnlock(block);  // the lock taken at creation keeps it
  return entries;
}
// Returns a reference to the table's field, so that LinkRunList and UnlinkRunList can assign
// through the call.
RunListHeader*& ChainHead() { return Table().runListHead; }
RunListHeader*& ChainTail() { return Table().runListTail; }

// The run list is compared as a pointer. Two records whose separate lists hold equal runs are
// therefore different records and get different ids.
bool SameRecord(const CellFormat* a, const CellFormat* b) { return std::memcmp(a, b, CELL_FORMAT_BYTES) == 0; }
// Identity goes by address; a clone of the default list is an ordinary counted list.
bool IsDefaultList(const FontRun* list) { return list == &defaultRunBlock.first; }

// The -1 for a missing style or service is an id GetFormatRecord turns into fullyDefinedFormat,
// which ends a walk along the styles.
CellFormatId StyleFormatId(StyleIndex style) {
  if (style == NO_STYLE || cellFormats.services.styleFormatId == nullptr) return -1;
  return cellFormats.services.styleFormatId(style);
}

// One use of the record's fill attached (1) or detached (0), when it has shading with a fill.
void NotifyRecordFill(const CellFormat& record, WORD attach) {
  if ((record.borders.borderFlags & BORDER_SHADED) == 0 || record.borders.shading.fillId == 0) return;
  if (cellFormats.services.notifyFill != nullptr) cellFormats.services.notifyFill(&record.borders.shading, attach);
}

// Takes one reference of a live entry: its run list and its fill with it.
void TakeEntryReference(CellFormatPoolEntry& entry) {
  // Also serves a slot just filled by TryInternFormat with count 0. A fresh clone's own count goes
  // from 0 to 1 here, and from then on the entry keeps it alive.
  entry.refCount += 1;
  ChangeRunListRefCount(entry.format.runList, 1);
  NotifyRecordFill(entry.format, 1);
}

// Call it only after the run list and fill were released, as it overwrites both. The slot stays in
// place so that other ids keep their meaning, and the null run list is the mark TryInternFormat
// and CheckFormatPool expect of a free entry.
void MakeEntryFree(CellFormatPoolEntry& entry) {
  entry.format = defaultFormat;
  entry.format.runList = nullptr;
  entry.refCount = 0;
}

// The 27 attribute bytes of two runs, scriptSize and the reserved bytes included.
bool SameRunAttributes(const TextAttributes& a, const TextAttributes& b) {
  return a.faceIndex == b.faceIndex && a.pointSize == b.pointSize && a.colour == b.colour &&
         a.styleBits == b.styleBits && a.scriptOffset == b.scriptOffset && a.scriptSize == b.scriptSize &&
         a.charSpacing == b.charSpacing && std::memcmp(a.reserved, b.reserved, sizeof a.reserved) == 0;
}

// Copies all but the links, which the caller sets. A null source gives an empty run at 0.
void CopyRunBody(FontRun* target, const FontRun* source) {
  if (source == nullptr) {
    target->attributes = TextAttributes{};
    target->firstChar = 0;
    target->runLength = 0;
    return;
  }
  target->attributes = source->attributes;
  target->firstChar = source->firstChar;
  target->runLength = source->runLength;
}

// Frees every node of a list that was never linked into the chain's books (a clone cut short).
void FreeRunNodes(FontRunList list) {
  // The first run lives in the header's block, so its link must be read before that block is
  // freed. The chain is not touched here: callers unlink the list first.
  FontRun* node = list->nextRun;
  FreeHeapBlock(Table().formatHeap, GetRunListHeader(list));
  while (node != nullptr) {
    FontRun* next = node->nextRun;
    FreeHeapBlock(Table().formatHeap, node);
    node = next;
  }
}

// A state that is neither on nor off, such as TRI_MIXED, leaves the bit as it was.
BYTE MergeTriState(BYTE bits, BYTE bit, std::int16_t state) {
  if (state == TRI_ON) return static_cast<BYTE>(bits | bit);
  if (state == TRI_OFF) return static_cast<BYTE>(bits & ~bit);
  return bits;
}

// FC_FONT_RUNS on the working copy: the description's script size follows its point size. False
// when the runs could not be changed for want of memory (an empty character range changes none).
bool ApplyFontRunsChange(CellFormat* work, FontDescription* description, std::int16_t first, std::int16_t last) {
  // Set even for an empty range: the resolved run list then becomes the format's own without any
  // run being changed.
  work->definedMask |= FMASK_RUNS;
  if (description->pointSize != MIXED_BYTE) {
    // Half the point size in whole numbers, but at least 1: 10 gives 5, while 1 would give 0 and
    // is raised to 1. The result is written into the caller's description.
    description->scriptSize = static_cast<std::int16_t>(std::max(description->pointSize * 5 / 10, 1));
  } else {
    description->scriptSize = MIXED_WORD;
  }
  // ApplyRunAttributes returns 0 for an empty range as well as for lack of memory; the second test
  // tells them apart.
  return ApplyRunAttributes(work, description, first, last) != 0 || first >= last;
}

// Each part has its own value for "leave as it is": 5 for horizontal, 0x80 for vertical and the
// ALIGN_WRAP_MIXED bit for wrap. The group becomes defined even when all three are left.
void ApplyMergeAlignment(CellFormat* work, BYTE value) {
  BYTE horizontal = static_cast<BYTE>(work->alignment & ALIGN_HORIZONTAL_MASK);
  BYTE vertical = static_cast<BYTE>(work->alignment & ALIGN_VERTICAL_MASK);
  BYTE wrap = static_cast<BYTE>(work->alignment & ALIGN_WRAP);
  if ((value & ALIGN_HORIZONTAL_MASK) != 5) horizontal = static_cast<BYTE>(value & ALIGN_HORIZONTAL_MASK);
  if ((value & ALIGN_VERTICAL_MASK) != 0x80) vertical = static_cast<BYTE>(value & ALIGN_VERTICAL_MASK);
  if ((value & ALIGN_WRAP_MIXED) == 0) wrap = static_cast<BYTE>(value & ALIGN_WRAP);
  work->alignment = static_cast<BYTE>(wrap | horizontal | vertical);
  work->definedMask |= FMASK_ALIGNMENT;
}

void ApplyShadingChange(CellFormat* work, const FillDescription* fill) {
  work->definedMask |= FMASK_SHADING;
  work->borders.borderFlags |= BORDER_SHADED;
  ShadingRecord& shading = work->borders.shading;
  // Pattern and fill id travel together: with a mixed pattern the description's fill id is
  // ignored.
  if (fill->pattern != MIXED_PATTERN) {
    shading.pattern = fill->pattern;
    shading.fillId = fill->fillId;
  }
  if (fill->foreground != MIXED_COLOUR) shading.foreground = fill->foreground;
  if (fill->background != MIXED_COLOUR) shading.background = fill->background;
}

// Applies a change kind (other than FC_CLEAR and FC_SET_ID) to the working copy. False when the
// change could not be made for want of memory.
bool ApplyChangeKind(CellFormat* work, WORD kind, LPARAM value, std::int16_t first, std::int16_t last) {
  // Depending on the kind, value is either a pointer or packed numbers: an operand in the low byte
  // or low word and, for some kinds, a second one from bit 16 up.
  const auto low32 = static_cast<DWORD>(static_cast<std::uintptr_t>(value) & 0xFFFFFFFFu);
  const auto lowByte = static_cast<BYTE>(low32 & 0xFF);
  switch (kind) {
    case FC_CLEAR_SELECTED:
      ClearFormatAttributes(work);
      break;
    case FC_FONT_RUNS:
      return ApplyFontRunsChange(work, reinterpret_cast<FontDescription*>(value), first, last);
    case FC_SET_FONT_STYLE: {
      // The low byte names one style bit and a nonzero high word turns it on. The description is
      // shared state, so it is reset each time. A byte that matches no single style leaves all of
      // it mixed, and no run attribute changes.
      FontDescription* description = &cellFormats.styleDescription;
      InitFontDescription(description);
      const std::int16_t state = (low32 >> 16) != 0 ? TRI_ON : TRI_OFF;
      switch (lowByte) {
        case STYLE_BOLD: description->bold = state; break;
        case STYLE_ITALIC: description->italic = state; break;
        case STYLE_UNDERLINE: description->underline = state; break;
        case STYLE_STRIKEOUT: description->strikeout = state; break;
        default: break;
      }
      // The point size is still mixed, so the script size becomes mixed too and each run keeps its
      // own.
      return ApplyFontRunsChange(work, description, first, last);
    }
    case FC_ALIGNMENT:
      work->alignment = lowByte;
      work->alignment2 = static_cast<BYTE>((low32 >> 16) & 0xFF);
      work->definedMask |= FMASK_ALIGNMENT;
      break;
    case FC_NUMBER_FORMAT:
      work->numberFormat = lowByte;
      work->definedMask |= FMASK_NUMBER;
      break;
    case FC_BORDERS:
      // The block brings its shading along, but the shading group is marked as defined only if the
      // shaded flag is set; otherwise that mask bit stays as it was.
      std::memcpy(&work->borders, reinterpret_cast<const BorderBlock*>(value), sizeof(BorderBlock));
      work->definedMask |= FMASK_BORDERS;
      if ((work->borders.borderFlags & BORDER_SHADED) != 0) work->definedMask |= FMASK_SHADING;
      break;
    case FC_BORDER_SPEC: {
      auto* description = reinterpret_cast<BorderDescription*>(value);
      // Fill and shaded state are forced to mixed in the caller's description, so this kind can
      // change only the four sides.
      InitFillDescription(&description->fill);
      description->shadedState = TRI_MIXED;
      ApplyBorderDescription(description, &work->borders);
      work->definedMask |= FMASK_BORDERS;
      break;
    }
    case FC_MERGE_ALIGNMENT:
      ApplyMergeAlignment(work, lowByte);
      break;
    case FC_REPLACE:
      // Copies the run list pointer without counting it; the reference is taken when the working
      // copy is interned.
      std::memcpy(work, reinterpret_cast<const CellFormat*>(value), CELL_FORMAT_BYTES);
      break;
    case FC_APPLY_STYLE:
      if (lowByte != NO_STYLE) {
        // Groups the style defines stop being the cell's own, so the next resolve takes them from
        // the style. A mask of 7 under a style that defines 5 leaves 2. The old values stay in the
        // record but no longer count.
        work->definedMask &= static_cast<BYTE>(~GetFormatRecord(StyleFormatId(lowByte))->definedMask);
        work->parentStyle = lowByte;
      }
      break;
    case FC_SHADING:
      ApplyShadingChange(work, reinterpret_cast<const FillDescription*>(value));
      break;
    case FC_INDENT: {
      const auto indent = static_cast<std::int16_t>(static_cast<WORD>(low32 & 0xFFFF));
      // A mixed indent changes neither value nor mask. The indent has no mask bit of its own and
      // belongs to the alignment group.
      if (indent != MIXED_WORD) {
        work->indent = indent;
        work->definedMask |= FMASK_ALIGNMENT;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace

// The two built-ins differ only in their mask: 0 leaves each group to the styles, while FMASK_ALL
// gives a style walk its certain end.
const CellFormat defaultFormat = MakeBuiltIn(0);
const CellFormat fullyDefinedFormat = MakeBuiltIn(FMASK_ALL);

FontRunList DefaultRunList() { return &defaultRunBlock.first; }

void ResetCellFormatState() {
  // The services are callbacks set from outside and must survive the reset. The pools of the
  // tables are not touched.
  const FormatPoolServices services = cellFormats.services;
  cellFormats = CellFormatState{};
  cellFormats.services = services;
}

// ---- The pool -------------------------------------------------------------------------------

int CreateFormatPool() {
  TableRecord& table = Table();
  table.formatPoolCount = 0;
  table.runListHead = nullptr;
  table.runListTail = nullptr;
  // Room for one entry is allocated although the count stays 0, so the block exists before the
  // first format is interned.
  const HGLOBAL block = GlobalAlloc(GHND, sizeof(CellFormatPoolEntry));
  if (block == 0) return 0;
  // This lock is left in place on purpose: Entries hands out addresses that rely on it, and
  // DestroyFormatPool or a growth of the pool gives it back.
  GlobalLock(block);
  // Stored before initStyles runs, so that the styles can already intern their formats.
  table.formatPoolEntries = block;
  if (cellFormats.services.initStyles == nullptr) return 1;
  return cellFormats.services.initStyles();
}

void DestroyFormatPool() {
  TableRecord& table = Table();
  if (table.formatPoolEntries != 0) {
    // Pairs with the lock taken at creation. Once the count is 0, positive ids still held
    // elsewhere read as the default format.
    GlobalUnlock(table.formatPoolEntries);
    GlobalFree(table.formatPoolEntries);
  }
  table.formatPoolEntries = 0;
  table.formatPoolCount = 0;
  table.styleTable = nullptr;
  table.styleListHead = nullptr;
}

// Ids outside the pool yield a built-in record instead of null. A pointer into the pool holds only
// until the pool grows, so copy the record before interning anything.
const CellFormat* GetFormatRecord(CellFormatId id) {
  if (id < 0) return &fullyDefinedFormat;
  if (id == 0 || id > static_cast<int>(Table().formatPoolCount)) return &defaultFormat;
  return &Entries()[id - 1].format;
}

int TryInternFormat(const CellFormat* record, CellFormatId* id) {
  // The default format is never stored; id 0 stands for it and carries no count. On success the
  // caller owns one reference to the id. On 0 the id is not written and the record's run list
  // stays the caller's concern.
  if (SameRecord(record, &defaultFormat)) {
    *id = 0;
    return 1;
  }
  TableRecord& table = Table();
  const int count = table.formatPoolCount;
  CellFormatPoolEntry* entries = Entries();
  int freeSlot = 0;  // the last free entry seen wins
  // A free entry holds defaultFormat with a null run list, so such a record equals every free
  // entry: it takes the first of them, unless a live entry holds it already.
  int firstEqualFree = 0;
  // The scan cannot stop at a free slot, because an equal live entry may follow and must be
  // shared. With slots 1 and 3 free and 2 holding another format, a new record goes into 3.
  for (int i = 0; i < count; ++i) {
    CellFormatPoolEntry& entry = entries[i];
    const bool equal = SameRecord(&entry.format, record);
    if (entry.refCount <= 0) {
      freeSlot = i + 1;
      if (equal && firstEqualFree == 0) firstEqualFree = i + 1;
    } else if (equal) {
      TakeEntryReference(entry);
      *id = static_cast<CellFormatId>(i + 1);
      return 1;
    }
  }
  if (firstEqualFree != 0) freeSlot = firstEqualFree;
  if (freeSlot == 0) {
    if (count + 1 > MAX_CELL_FORMATS) return 0;
    const HGLOBAL block = table.formatPoolEntries;
    // The lock has to go so that the block can move. It is taken again whether or not the growth
    // worked, since Entries depends on it in both cases. The handle stays the same; only the
    // address may change.
    GlobalUnlock(block);
    const bool grown =
        GlobalReAlloc(block, static_cast<DWORD>((count + 1) * static_cast<int>(sizeof(CellFormatPoolEntry))),
                      GHND) != 0;
    entries = static_cast<CellFormatPoolEntry*>(GlobalLock(block));
    if (!grown) return 0;
    // Raised only after the growth succeeded, so a failure leaves the pool as it was.
    table.formatPoolCount = static_cast<WORD>(count + 1);
    freeSlot = count + 1;
  }
  // A new or reused entry: its first reference takes the run list and attaches the fill once.
  CellFormatPoolEntry& entry = entries[freeSlot - 1];
  std::memcpy(&entry.format, record, CELL_FORMAT_BYTES);
  entry.refCount = 0;
  TakeEntryReference(entry);
  *id = static_cast<CellFormatId>(freeSlot);
  return 1;
}

// A failure gives 0, which looks the same as the default format. Callers that must tell them apart
// use TryInternFormat, as ChangeFormat does.
CellFormatId InternFormat(const CellFormat* record) {
  CellFormatId id = 0;
  return TryInternFormat(record, &id) != 0 ? id : 0;
}

void ChangeFormatRefCount(CellFormatId id, WORD add) {
  // Id 0, negative ids and ids past the end are ignored, so callers need not test for them.
  if (id < 1 || id > static_cast<int>(Table().formatPoolCount)) return;
  CellFormatPoolEntry& entry = Entries()[id - 1];
  if (entry.refCount <= 0) return;  // a free entry holds nothing to count
  if (add != 0) {
    TakeEntryReference(entry);
    return;
  }
  // List and fill are released while the entry still names them, since MakeEntryFree wipes both. A
  // list held by this one reference alone is freed by this call.
  ChangeRunListRefCount(entry.format.runList, 0);
  NotifyRecordFill(entry.format, 0);
  entry.refCount -= 1;
  if (entry.refCount <= 0) MakeEntryFree(entry);
}

CellFormatId AddRefFormat(CellFormatId id) {
  ChangeFormatRefCount(id, 1);
  return id;
}

void ReleaseFormat(CellFormatId id) { ChangeFormatRefCount(id, 0); }

// Fills in only the groups the parent defines and the target does not: target mask 1 and parent
// mask 3 take group 2. The run list is borrowed, not counted, until the record is interned.
void InheritFormat(CellFormat* target, const CellFormat* parent) {
  const auto take = static_cast<BYTE>(parent->definedMask & ~target->definedMask);
  if (take == 0) return;
  if ((take & FMASK_RUNS) != 0) target->runList = parent->runList;
  if ((take & FMASK_ALIGNMENT) != 0) {
    target->alignment = parent->alignment;
    target->alignment2 = parent->alignment2;
    target->indent = parent->indent;
  }
  if ((take & FMASK_NUMBER) != 0) target->numberFormat = parent->numberFormat;
  if ((take & FMASK_BORDERS) != 0) {
    // One flag byte serves two groups: the side bits belong to the borders and the shaded bit to
    // the shading. Each group replaces only its own bits.
    target->borders.borderFlags = static_cast<BYTE>((target->borders.borderFlags & ~BORDER_SIDES) |
                                                    (parent->borders.borderFlags & BORDER_SIDES));
    std::memcpy(target->borders.sides, parent->borders.sides, sizeof target->borders.sides);
  }
  if ((take & FMASK_SHADING) != 0) {
    target->borders.shading = parent->borders.shading;
    target->borders.borderFlags = static_cast<BYTE>((target->borders.borderFlags & ~BORDER_SHADED) |
                                                    (parent->borders.borderFlags & BORDER_SHADED));
  }
  target->definedMask |= take;
}

// Resolves a format by walking from its own style outwards. The nearest definition wins, because
// InheritFormat never overwrites a defined group. The result borrows its run list and takes no
// reference.
int GetEffectiveFormat(CellFormatId id, CellFormat* out) {
  std::memcpy(out, GetFormatRecord(id), CELL_FORMAT_BYTES);
  const BYTE own = out->definedMask;
  BYTE mask = own;
  StyleIndex style = out->parentStyle;
  bool visited[256] = {};
  while ((mask & FMASK_ALL) != FMASK_ALL) {
    // A chain that comes back to a style already visited ends with fullyDefinedFormat.
    CellFormatId styleId = -1;
    if (style != NO_STYLE && !visited[style]) {
      visited[style] = true;
      styleId = StyleFormatId(style);
    }
    const CellFormat* parent = GetFormatRecord(styleId);
    InheritFormat(out, parent);
    mask |= parent->definedMask;
    // A style that names itself as parent ends the chain. The next turn then takes whatever is
    // still open from fullyDefinedFormat.
    style = parent->parentStyle == style ? NO_STYLE : parent->parentStyle;
    if (styleId < 0) break;  // fullyDefinedFormat defines everything
  }
  // Inside ChangeFormat a null list is passed on as null, and ApplyRunAttributes makes a private
  // default list for it. Other callers get the shared default.
  if (out->runList == nullptr && !cellFormats.insideChange) out->runList = DefaultRunList();
  // The caller sees full values but only the cell's own mask, so that interning the record again
  // does not turn inherited groups into its own.
  out->definedMask = own;
  return 1;
}

// One level only: b fills the groups a leaves open, without a look at their styles. The result
// carries a new reference; a and b keep theirs.
CellFormatId InheritFormatId(CellFormatId a, CellFormatId b) {
  CellFormat record;
  std::memcpy(&record, GetFormatRecord(a), CELL_FORMAT_BYTES);
  InheritFormat(&record, GetFormatRecord(b));
  return InternFormat(&record);
}

// The pair records neither the kind nor the value of the change and holds no reference. Reset it
// before a different change starts, or an old id would be given the former result.
void ResetFormatChangeCache() {
  cellFormats.changeCacheOld = -1;
  cellFormats.changeCacheNew = -1;
}

// Swaps the caller's reference: on 1 the new id is counted and the old one released, on 0 the id
// and its reference are unchanged.
int ChangeFormat(CellFormatId* id, WORD kind, LPARAM value, std::int16_t first, std::int16_t last) {
  const CellFormatId old = *id;
  cellFormats.insideChange = true;
  // For 500 cells with id 7 the first computes, say, 12; the other 499 take 12 from here with one
  // more reference each, without looking at kind or value.
  if (cellFormats.changeCacheOld != -1 && old == cellFormats.changeCacheOld) {
    *id = AddRefFormat(cellFormats.changeCacheNew);
  } else if ((kind == FC_CLEAR_SELECTED || kind == FC_CLEAR) && old == 0) {
    cellFormats.insideChange = false;
    return 1;
  } else if (kind == FC_CLEAR) {
    *id = 0;
  } else if (kind == FC_SET_ID) {
    const auto newId = static_cast<CellFormatId>(static_cast<WORD>(static_cast<std::uintptr_t>(value) & 0xFFFF));
    cellFormats.changeCacheOld = old;
    cellFormats.changeCacheNew = newId;
    *id = AddRefFormat(newId);
  } else {
    CellFormat work;
    GetEffectiveFormat(old, &work);
    // Kept to recognise a clone made by the change: a different pointer with count 0 has no
    // holder.
    FontRun* const listBefore = work.runList;
    const bool changed = ApplyChangeKind(&work, kind, value, first, last);
    CellFormatId newId = 0;
    if (!changed || TryInternFormat(&work, &newId) == 0) {
      // Nothing changes: the caller keeps the old id and its reference. A private run list made
      // for this change has no holder; it goes again.
      if (work.runList != listBefore && work.runList != nullptr && !IsDefaultList(work.runList) &&
          GetRunListHeader(work.runList)->refCount == 0) {
        FreeRunList(work.runList);
      }
      cellFormats.insideChange = false;
      return 0;
    }
    cellFormats.changeCacheOld = old;
    cellFormats.changeCacheNew = newId;
    *id = newId;
  }
  // Comes last because the working copy borrows the old entry's run list, and because the new id
  // may equal the old one. With its new reference already taken, the entry cannot drop to 0 in
  // between.
  ReleaseFormat(old);
  cellFormats.insideChange = false;
  return 1;
}

// Clears mask bits only. The values stay in the record until a resolve replaces them from the
// styles.
void ClearFormatAttributes(CellFormat* record) {
  const BYTE* remove = engineSettings.clearCutOptions.remove;
  BYTE drop = 0;
  if (remove[CC_FONT] != 0) drop |= FMASK_RUNS;
  if (remove[CC_ALIGNMENT] != 0) drop |= FMASK_ALIGNMENT;
  if (remove[CC_NUMERIC] != 0) drop |= FMASK_NUMBER;
  if (remove[CC_BORDERS] != 0) drop |= FMASK_BORDERS;
  if (remove[CC_SHADOW] != 0) drop |= FMASK_SHADING;
  record->definedMask &= static_cast<BYTE>(~drop);
  // The link to the style goes only when all five groups are removed; with fewer, the cell still
  // follows its style.
  if (drop == (FMASK_RUNS | FMASK_ALIGNMENT | FMASK_NUMBER | FMASK_BORDERS | FMASK_SHADING)) record->parentStyle = 0;
}

// Marks the style's groups as the record's own without copying any value, so the record should
// already hold resolved values.
void AddStyleMask(CellFormat* record) {
  if (record->parentStyle == 0 || record->parentStyle == NO_STYLE) return;
  record->definedMask |= GetFormatRecord(StyleFormatId(record->parentStyle))->definedMask;
}

// Changes nothing. It stops at the first broken rule and names it through why, which may be null
// and is not written on success.
int CheckFormatPool(const char** why) {
  auto fail = [why](const char* text) {
    if (why != nullptr) *why = text;
    return 0;
  };
  TableRecord& table = Table();
  const int count = table.formatPoolCount;
  if (count > MAX_CELL_FORMATS) return fail("more entries than MAX_CELL_FORMATS");
  const CellFormatPoolEntry* entries = Entries();
  if (entries == nullptr) return count == 0 ? 1 : fail("entries without a block");
  // At least one entry is expected, because CreateFormatPool allocates room for one while the
  // count is still 0.
  if (GlobalSize(table.formatPoolEntries) < static_cast<DWORD>(std::max(count, 1)) * sizeof(CellFormatPoolEntry)) {
    return fail("pool block smaller than its entries");
  }
  // The chain: no cycle (bounded walk), ends at the tail, and each list well formed.
  int chainLength = 0;
  const RunListHeader* last = nullptr;
  for (const RunListHeader* header = ChainHead(); header != nullptr; header = header->chainLink) {
    // The bound makes a cyclic chain end; a chain of more than a million lists would be reported
    // the same way.
    if (++chainLength > 1000000) return fail("run-list chain has a cycle");
    last = header;
    const auto* block = reinterpret_cast<const RunListBlock*>(header);
    if (block->first.prevRun != nullptr) return fail("first run has a predecessor");
    for (const FontRun* node = &block->first; node->nextRun != nullptr; node = node->nextRun) {
      if (node->nextRun->prevRun != node) return fail("run links disagree");
    }
  }
  if (last != ChainTail()) return fail("run-list chain does not end at its tail");
  for (int i = 0; i < count; ++i) {
    const CellFormatPoolEntry& entry = entries[i];
    if (entry.refCount <= 0) {
      CellFormat freeRecord = defaultFormat;
      freeRecord.runList = nullptr;
      if (!SameRecord(&entry.format, &freeRecord)) return fail("free entry is not the default record");
      continue;
    }
    if (SameRecord(&entry.format, &defaultFormat)) return fail("live entry equals the default format");
    // Entries may share a run list, so their counts are added up. Two entries with 2 and 3
    // references need a list count of at least 5. More is accepted, as a list may have other
    // holders.
    std::int64_t holders = 0;
    for (int j = 0; j < count; ++j) {
      if (entries[j].refCount <= 0) continue;
      if (j != i && SameRecord(&entries[j].format, &entry.format)) return fail("two live entries are equal");
      if (entries[j].format.runList == entry.format.runList) holders += entries[j].refCount;
    }
    FontRun* list = entry.format.runList;
    if (list == nullptr || IsDefaultList(list)) continue;
    if (GetRunListOrdinal(list) == 0) return fail("live entry's run list is not in the chain");
    if (GetRunListHeader(list)->refCount < holders) return fail("run list counts fewer references than its entries");
  }
  return 1;
}

// ---- Descriptions ---------------------------------------------------------------------------

void InitFillDescription(FillDescription* fill) {
  fill->fillId = 0;
  fill->pattern = MIXED_PATTERN;
  fill->background = MIXED_COLOUR;
  fill->foreground = MIXED_COLOUR;
}

void InitFontDescription(FontDescription* description) {
  description->faceIndex = MIXED_BYTE;
  description->pointSize = MIXED_BYTE;
  description->colour = MIXED_COLOUR;
  InitFillDescription(&description->fill);
  // Not a mixed value: ApplyFontDescription would write this 0 into the runs. ApplyFontRunsChange
  // replaces it before the description is used.
  description->scriptSize = 0;
  // Mixed, not 0: a description that sets one style bit must leave the spacing alone.
  description->charSpacing = MIXED_WORD;
  description->scriptOffset = MIXED_WORD;
  description->underline = TRI_MIXED;
  description->strikeout = TRI_MIXED;
  description->italic = TRI_MIXED;
  description->bold = TRI_MIXED;
}

// Writes only the fields that are not mixed and returns the merged style bits. The description's
// fill plays no part here.
BYTE ApplyFontDescription(TextAttributes* target, const FontDescription* description) {
  if (description->faceIndex != MIXED_BYTE) target->faceIndex = description->faceIndex;
  if (description->pointSize != MIXED_BYTE) target->pointSize = description->pointSize;
  if (description->colour != MIXED_COLOUR) target->colour = description->colour;
  if (description->scriptOffset != MIXED_WORD) target->scriptOffset = description->scriptOffset;
  if (description->scriptSize != MIXED_WORD) target->scriptSize = description->scriptSize;
  if (description->charSpacing != MIXED_WORD) target->charSpacing = description->charSpacing;
  BYTE bits = target->styleBits;
  bits = MergeTriState(bits, STYLE_BOLD, description->bold);
  bits = MergeTriState(bits, STYLE_ITALIC, description->italic);
  bits = MergeTriState(bits, STYLE_UNDERLINE, description->underline);
  bits = MergeTriState(bits, STYLE_STRIKEOUT, description->strikeout);
  target->styleBits = bits;
  return bits;
}

void ApplyBorderDescription(const BorderDescription* description, BorderBlock* block) {
  // The order must match both the sides array and flag bits 0 to 3: right is index 2 and so bit 4.
  const std::int16_t states[4] = {description->leftState, description->topState, description->rightState,
                                  description->bottomState};
  for (int side = 0; side < 4; ++side) {
    const BorderSideDescription& from = description->sides[side];
    BorderSide& to = block->sides[side];
    if (from.lineStyle != MIXED_BYTE) to.lineStyle = from.lineStyle;
    if (from.colour != MIXED_COLOUR) to.colour = from.colour;
    const auto bit = static_cast<BYTE>(1u << side);
    if (states[side] == TRI_ON) {
      block->borderFlags |= bit;
    } else if (states[side] == TRI_OFF) {
      block->borderFlags &= static_cast<BYTE>(~bit);
      // Done after the line style was copied above, so switching a side off wins over a style
      // given with it. The colour stays.
      to.lineStyle = 0;
    }
  }
  block->borderFlags = MergeTriState(block->borderFlags, BORDER_SHADED, description->shadedState);
  const FillDescription& fill = description->fill;
  if (fill.pattern != MIXED_PATTERN) {
    block->shading.pattern = fill.pattern;
    block->shading.fillId = fill.fillId;
  }
  if (fill.foreground != MIXED_COLOUR) block->shading.foreground = fill.foreground;
  if (fill.background != MIXED_COLOUR) block->shading.background = fill.background;
}

// ---- Run lists ------------------------------------------------------------------------------

RunListHeader* GetRunListHeader(FontRunList list) {
  // Valid only for the first run of a list; for a later run the address would point at no header.
  return reinterpret_cast<RunListHeader*>(reinterpret_cast<unsigned char*>(list) - offsetof(RunListBlock, first));
}

FontRun* AppendRunCopy(FontRun* after, const FontRun* source) {
  const WORD heap = Table().formatHeap;
  if (after == nullptr) {
    auto* block = static_cast<RunListBlock*>(AllocHeapBlock(heap, static_cast<WORD>(sizeof(RunListBlock))));
    if (block == nullptr) return nullptr;
    // A new list enters the chain with no holder. Its maker must have it counted or pass it to
    // FreeRunList.
    block->header.refCount = 0;
    LinkRunList(&block->header);
    block->first.prevRun = nullptr;
    block->first.nextRun = nullptr;
    CopyRunBody(&block->first, source);
    return &block->first;
  }
  auto* node = static_cast<FontRun*>(AllocHeapBlock(heap, static_cast<WORD>(sizeof(FontRun))));
  if (node == nullptr) return nullptr;
  CopyRunBody(node, source);
  node->prevRun = after;
  // The new node's links are set from the old neighbours before these are redirected to it.
  node->nextRun = after->nextRun;
  if (after->nextRun != nullptr) after->nextRun->prevRun = node;
  after->nextRun = node;
  return node;
}

// The copy keeps the order of the runs and starts with count 0. Null gives null, which callers
// must tell apart from lack of memory.
FontRunList CloneRunList(FontRunList list) {
  if (list == nullptr) return nullptr;
  FontRun* first = AppendRunCopy(nullptr, list);
  if (first == nullptr) return nullptr;
  FontRun* tail = first;
  for (const FontRun* node = list->nextRun; node != nullptr; node = node->nextRun) {
    tail = AppendRunCopy(tail, node);
    if (tail == nullptr) {  // only without a recovery point: give back what was made
      // The first run was linked into the chain when it was made, and FreeRunNodes does not undo
      // that.
      UnlinkRunList(GetRunListHeader(first));
      FreeRunNodes(first);
      return nullptr;
    }
  }
  return first;
}

FontRunList CopyRunList(FontRunList list) {
  // Merging works on the source list itself, so this call may change its argument; the shared
  // default list is exempt.
  if (list != nullptr && !IsDefaultList(list)) MergeEqualRuns(list, 0);
  return CloneRunList(list);
}

// The shared list cannot fail. A private copy can, and the record then keeps the list it had.
int SetDefaultRunList(CellFormat* record, WORD isPrivate) {
  if (isPrivate == 0) {
    record->runList = DefaultRunList();
    return 1;
  }
  FontRunList copy = CloneRunList(DefaultRunList());
  if (copy == nullptr) return 0;
  record->runList = copy;
  return 1;
}

int ApplyRunAttributes(CellFormat* record, const FontDescription* description, std::int16_t first,
                       std::int16_t last) {
  if (first >= last) return 0;
  // The range comes in half open; from here on last is the final character included.
  last = static_cast<std::int16_t>(last - 1);
  const FontRunList original = record->runList;
  if (record->runList == nullptr) {
    if (SetDefaultRunList(record, 1) == 0) return 0;
  } else {
    // Other entries may hold the same list, so the edit works on a copy and never on the shared
    // runs.
    FontRunList copy = CloneRunList(record->runList);
    if (copy == nullptr) return 0;
    record->runList = copy;
  }
  bool touched = false;
  FontRun* node = record->runList;
  while (node != nullptr) {
    FontRun* next = node->nextRun;  // taken before any split
    const int start = node->firstChar;
    // The last run has length 255 wherever it starts, so the sum can pass the end: a start of 10
    // gives 264, cut to 255.
    const int end = std::min(start + node->runLength - 1, 255);
    const int lo = std::max(start, static_cast<int>(first));
    const int hi = std::min(end, static_cast<int>(last));
    if (lo <= hi) {
      // Splits so that the target covers exactly lo to hi. Characters 3 to 5 in a single run from
      // 0 with length 255: the first split leaves 0 to 2, the second starts a run at 6. The
      // lengths become 3, 3 and 255.
      FontRun* target = lo == start ? node : SplitRun(node, static_cast<std::int16_t>(lo));
      if (target == nullptr || (hi != end && SplitRun(target, static_cast<std::int16_t>(hi + 1)) == nullptr)) {
        // No memory for a split (only without a recovery point): the copy goes, the record
        // keeps the list it had.
        FreeRunList(record->runList);
        record->runList = original;
        return 0;
      }
      ApplyFontDescription(&target->attributes, description);
      touched = true;
    } else if (touched) {
      // The runs are in ascending order, so the first one without overlap after a hit ends the
      // work.
      break;
    }
    node = next;
  }
  // The change may have made neighbours equal, or changed nothing in a run that was split; joining
  // them keeps the list short.
  MergeEqualRuns(record->runList, 1);
  return 1;
}

FontRun* SplitRun(FontRun* run, std::int16_t position) {
  auto* node = static_cast<FontRun*>(AllocHeapBlock(Table().formatHeap, static_cast<WORD>(sizeof(FontRun))));
  if (node == nullptr) return nullptr;
  // The part that stays in front. The position must lie inside the run and past its first
  // character, or that part would have length 0.
  const auto k = static_cast<BYTE>(position - run->firstChar);
  node->firstChar = static_cast<BYTE>(position);
  node->runLength = static_cast<BYTE>(run->runLength - k);
  run->runLength = k;
  // The last run stays open to the end of the text: its length is 255, not the remainder.
  if (run->nextRun == nullptr) node->runLength = 255;
  node->attributes = run->attributes;
  node->prevRun = run;
  node->nextRun = run->nextRun;
  if (run->nextRun != nullptr) run->nextRun->prevRun = node;
  run->nextRun = node;
  return node;
}

int UnlinkRun(FontRun* run, WORD freeIt) {
  const bool isFirst = run->prevRun == nullptr;  // lives in its list's header block
  if (run->prevRun != nullptr) run->prevRun->nextRun = run->nextRun;
  if (run->nextRun != nullptr) run->nextRun->prevRun = run->prevRun;
  run->prevRun = nullptr;
  run->nextRun = nullptr;
  // The first run shares its block with the header, which FreeRunNodes frees; here it is only
  // detached.
  if (freeIt != 0 && !isFirst && !IsDefaultList(run)) FreeHeapBlock(Table().formatHeap, run);
  return 1;
}

void MergeEqualRuns(FontRunList list, WORD freeIt) {
  if (list == nullptr) return;
  FontRun* previous = list;
  FontRun* node = list->nextRun;
  while (node != nullptr) {
    // An empty run is absorbed whatever its attributes. The first run is never removed, as the
    // list is known by its address.
    if (node->runLength == 0 || SameRunAttributes(node->attributes, previous->attributes)) {
      const int sum = previous->runLength + node->runLength;
      // The length is one byte: 3 + 255 gives 258 and is held at 255.
      previous->runLength = static_cast<BYTE>(sum >= 255 ? 255 : sum);
      UnlinkRun(node, freeIt);
      // The previous run stays, so that a row of several equal runs collapses into one.
      node = previous->nextRun;
    } else {
      previous = node;
      node = node->nextRun;
    }
  }
}

void ChangeRunListRefCount(FontRunList list, WORD add) {
  if (list == nullptr || IsDefaultList(list)) return;
  RunListHeader* header = GetRunListHeader(list);
  if (add != 0) {
    header->refCount += 1;
    return;
  }
  header->refCount -= 1;
  // Dropping the last reference frees the list at once, so the caller must not use the pointer
  // afterwards.
  if (header->refCount <= 0) FreeRunList(list);
}

void FreeRunList(FontRunList list) {
  if (list == nullptr || IsDefaultList(list)) return;
  // The chain is walked through the headers, so the list must leave it before its header block is
  // freed.
  UnlinkRunList(GetRunListHeader(list));
  FreeRunNodes(list);
}

// Lists join at the tail, so the ordinals of those already in the chain do not change.
void LinkRunList(RunListHeader* header) {
  header->chainLink = nullptr;
  if (ChainTail() != nullptr) {
    ChainTail()->chainLink = header;
  } else {
    ChainHead() = header;
  }
  ChainTail() = header;
}

// The chain has links in one direction only, so the walk carries the previous header along.
// Returns 0 when the header is not in the chain.
int UnlinkRunList(RunListHeader* header) {
  RunListHeader* previous = nullptr;
  for (RunListHeader* at = ChainHead(); at != nullptr; previous = at, at = at->chainLink) {
    if (at != header) continue;
    if (previous != nullptr) {
      previous->chainLink = at->chainLink;
    } else {
      ChainHead() = at->chainLink;
    }
    // If the list was the only one, previous is null and the tail becomes null together with the
    // head.
    if (ChainTail() == at) ChainTail() = previous;
    at->chainLink = nullptr;
    return 1;
  }
  return 0;
}

int CountRuns(FontRunList list) {
  int count = 0;
  for (const FontRun* node = list; node != nullptr; node = node->nextRun) ++count;
  return count;
}

// A position in the chain counted from 1; 0 means null, the default list or a list not in the
// chain. Unlinking a list moves the later ones down by one, so an ordinal holds only while the
// chain is unchanged.
int GetRunListOrdinal(FontRunList list) {
  if (list == nullptr || IsDefaultList(list)) return 0;
  const RunListHeader* header = GetRunListHeader(list);
  int ordinal = 1;
  for (const RunListHeader* at = ChainHead(); at != nullptr; at = at->chainLink, ++ordinal) {
    if (at == header) return ordinal;
  }
  return 0;
}
