// Sub-heaps: segments in global memory regions, best-fit free lists, joining of free neighbours,
// and the out-of-memory report that unwinds to the running command. Layouts in subheap.h.
#include "core/subheap.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "platform/kernel/memory.h"
#include "platform/user/window.h"

SubHeapState subHeaps;

// The allocator's own index of one segment, kept beside its region (the region's spare bytes name
// its slot in subHeaps.segmentIndexes). It adds nothing to what the segment records; it only
// finds faster what the segment's block chain and free list already say:
//   - `starts` has a bit for every block that begins at that granule of the block area, so a
//     caller pointer is accepted only where the block chain really has a block;
//   - the free list is cut into size classes (exact sizes up to 1,024 bytes, then eight classes
//     per power of two); `head`/`tail` are the first and last list block of each class, and
//     `nonEmpty` has a bit for each class with blocks. A class's blocks stand together in the
//     list because the list is sorted by size;
//   - `region` and `regionSize` are the segment's region and the size it was last given. The
//     region grows and shrinks in steps of REGION_STEP, so a block's allocation or freeing at the
//     top touches the platform only when a step is crossed.
// The index of one heap, held by its first segment's index and named by every segment's. It finds
// in a few steps what a walk along the heap's segment list would find, and nothing else:
//   - `segments` is the segment list in its order, and every segment's index knows its position;
//   - `largestFree` and `room` are max-trees over those positions (node 1 the root, the leaf of
//     position p at `leaves` + p, leaves past the last segment 0): the segment's largestFree and
//     the bytes its block area can still grow by at the top. The first segment whose leaf is at
//     least c is the first segment of the list with a free block, or with room, for c bytes.
//     The first DIRECT_SEGMENTS segments (the first one and the newest further one, where most
//     blocks come and go) are asked directly before the trees, so their leaves stay 0 and their
//     changes cost nothing;
//   - `byAddress` holds the first caller address of every segment's block area, ascending, with
//     its segment, so that a pointer finds its segment by a binary search;
//   - `freeRoot` and `roomRoot` repeat the trees' roots, so that an allocation that no segment
//     behind the direct ones can serve learns it from the index record itself.
// The list, the positions and byAddress change only when a segment is added or given back
// (RebuildHeapIndex); the trees follow every change of a segment's largestFree or top
// (SyncSegment, at the end of each operation on the segment).
struct HeapIndex {
  HeapIndexVector<SubHeapSegment*> segments;
  std::size_t leaves = 1;  // a power of two, at least segments.size()
  HeapIndexVector<WORD> largestFree;
  HeapIndexVector<WORD> room;
  HeapIndexVector<std::pair<std::uintptr_t, SubHeapSegment*>> byAddress;
  WORD freeRoot = 0;  // largestFree[1]
  WORD roomRoot = 0;  // room[1]
};

// An index record from AllocHeapIndexBytes, value-initialised; null when none can be had.
template <class T>
T* NewIndexRecord() {
  void* p = AllocHeapIndexBytes(sizeof(T));
  return p != nullptr ? new (p) T() : nullptr;
}
template <class T>
void DeleteIndexRecord(T* record) {
  if (record == nullptr) return;
  record->~T();
  FreeHeapIndexBytes(record);
}
struct HeapIndexDeleter {
  void operator()(HeapIndex* index) const { DeleteIndexRecord(index); }
};

struct SegmentIndex {
  static constexpr int EXACT_CLASSES = 128;  // sizes 8, 16, .. 1024
  static constexpr int CLASS_COUNT = EXACT_CLASSES + 6 * 8;
  static constexpr int CLASS_WORDS = (CLASS_COUNT + 63) / 64;
  static constexpr int START_WORDS = (FURTHER_SEGMENT_AREA / HEAP_BLOCK_GRANULE + 63) / 64;
  HGLOBAL region = 0;
  DWORD regionSize = 0;
  HeapIndex* heapIndex = nullptr;  // the index of the segment's heap
  std::size_t position = 0;        // the segment's position in heapIndex->segments
  std::uint64_t nonEmpty[CLASS_WORDS] = {};
  WORD head[CLASS_COUNT] = {};
  WORD tail[CLASS_COUNT] = {};
  std::uint64_t starts[START_WORDS] = {};
  std::unique_ptr<HeapIndex, HeapIndexDeleter> ownHeapIndex;  // the first segment's index holds its heap's
};

namespace {

constexpr WORD RoundToGranule(std::size_t bytes) {
  return static_cast<WORD>((bytes + HEAP_BLOCK_GRANULE - 1) / HEAP_BLOCK_GRANULE * HEAP_BLOCK_GRANULE);
}

// Offsets of the first block: the header rounded to 8, plus the 4 bytes of a block header sit
// below an 8-byte boundary so that every caller area starts on one. The 4 spare bytes between
// the header and the first block hold the slot of the segment's index.
constexpr WORD FIRST_AREA_START = RoundToGranule(sizeof(SubHeap)) + 4;
constexpr WORD FURTHER_AREA_START = RoundToGranule(sizeof(SubHeapSegment)) + 4;
constexpr WORD MIN_BLOCK = 8;
constexpr WORD SPLIT_SLACK = 8;  // a surplus of this or less stays with the allocated block
static_assert(FIRST_AREA_START + FIRST_SEGMENT_AREA <= 65536);
static_assert(FURTHER_AREA_START + FURTHER_SEGMENT_AREA <= 65536);
static_assert(MAX_HEAP_BLOCK % HEAP_BLOCK_GRANULE == 0 && MAX_HEAP_BLOCK == FURTHER_SEGMENT_AREA);
static_assert(MAX_HEAP_REQUEST + 4 == MAX_HEAP_BLOCK);

constexpr DWORD REGION_STEP = HEAP_REGION_STEP;
constexpr DWORD REGION_SLACK = HEAP_REGION_SLACK;

#ifndef NDEBUG
constexpr unsigned char FREED_FILL = 0xDC;  // even, so a stale header never reads as in use
#endif

// One segment as the operations see it: its header, the base of its region, its block area and
// its index.
struct SegmentView {
  SubHeapSegment* segment;
  unsigned char* base;
  WORD areaStart;
  WORD areaLimit;
  SegmentIndex* index;
};

bool IsFirst(const SubHeapSegment* segment) { return segment->signature == FIRST_SEGMENT_SIGNATURE; }

unsigned char* BaseOf(SubHeapSegment* segment) {
  return IsFirst(segment) ? reinterpret_cast<unsigned char*>(segment) - offsetof(SubHeap, firstSegment)
                          : reinterpret_cast<unsigned char*>(segment);
}
WORD AreaStartOf(const SubHeapSegment* segment) { return IsFirst(segment) ? FIRST_AREA_START : FURTHER_AREA_START; }

// The slot (1-based) of the segment's index, in the spare bytes before its first block.
WORD& IndexSlot(unsigned char* base, WORD areaStart) { return *reinterpret_cast<WORD*>(base + areaStart - 4); }

// Every live segment's slot names its index (AttachIndex), so the hot paths do not check it.
SegmentIndex* IndexOf(unsigned char* base, WORD areaStart) {
  return subHeaps.segmentIndexes.data()[IndexSlot(base, areaStart) - 1u];
}
// The same with the slot checked; null when it names no index.
SegmentIndex* CheckedIndexOf(unsigned char* base, WORD areaStart) {
  const WORD slot = IndexSlot(base, areaStart);
  if (slot == 0 || slot > subHeaps.segmentIndexes.size()) return nullptr;
  return subHeaps.segmentIndexes[slot - 1u];
}

SegmentView ViewOf(SubHeapSegment* segment) {
  if (IsFirst(segment)) {
    unsigned char* base = reinterpret_cast<unsigned char*>(segment) - offsetof(SubHeap, firstSegment);
    return {segment, base, FIRST_AREA_START, FIRST_SEGMENT_AREA, IndexOf(base, FIRST_AREA_START)};
  }
  unsigned char* base = reinterpret_cast<unsigned char*>(segment);
  return {segment, base, FURTHER_AREA_START, FURTHER_SEGMENT_AREA, IndexOf(base, FURTHER_AREA_START)};
}

// A new index for a region; its slot is written into the region. False when none can be had.
bool AttachIndex(unsigned char* base, WORD areaStart, HGLOBAL region, DWORD regionSize) {
  auto* index = NewIndexRecord<SegmentIndex>();
  if (index == nullptr) return false;
  index->region = region;
  index->regionSize = regionSize;
  std::size_t slot;
  if (!subHeaps.freeIndexSlots.empty()) {
    slot = subHeaps.freeIndexSlots.back();
    subHeaps.freeIndexSlots.pop_back();
    subHeaps.segmentIndexes[slot - 1] = index;
  } else {
    HeapIndexVector<WORD>& freeSlots = subHeaps.freeIndexSlots;
    const std::size_t count = subHeaps.segmentIndexes.size() + 1;
    if (count > 0xFFFF) {
      DeleteIndexRecord(index);
      return false;
    }
    try {
      // Room for every slot to come back, so that DetachIndex never allocates.
      if (freeSlots.capacity() < count) freeSlots.reserve(std::max(2 * freeSlots.capacity(), count));
      subHeaps.segmentIndexes.push_back(index);
    } catch (const std::bad_alloc&) {
      DeleteIndexRecord(index);
      return false;
    }
    slot = count;
  }
  IndexSlot(base, areaStart) = static_cast<WORD>(slot);
  return true;
}

void DetachIndex(unsigned char* base, WORD areaStart) {
  const WORD slot = IndexSlot(base, areaStart);
  if (slot == 0 || slot > subHeaps.segmentIndexes.size()) return;
  DeleteIndexRecord(subHeaps.segmentIndexes[slot - 1u]);
  subHeaps.segmentIndexes[slot - 1u] = nullptr;
  subHeaps.freeIndexSlots.push_back(slot);  // within the capacity AttachIndex reserved
  IndexSlot(base, areaStart) = 0;
}

// Forgets every index (the regions they describe are gone).
void DropAllIndexes() {
  for (SegmentIndex* index : subHeaps.segmentIndexes) DeleteIndexRecord(index);
  subHeaps.segmentIndexes.clear();
  subHeaps.freeIndexSlots.clear();
}

HeapBlock* At(const SegmentView& view, WORD offset) { return reinterpret_cast<HeapBlock*>(view.base + offset); }
WORD SizeOf(const HeapBlock* block) { return static_cast<WORD>(block->sizeAndUse & ~1u); }
bool InUse(const HeapBlock* block) { return (block->sizeAndUse & 1u) != 0; }

// Block size for a request of n bytes: n + 4 rounded up to the granule (never below 8).
WORD BlockSizeFor(WORD n) {
  const WORD size = RoundToGranule(static_cast<std::size_t>(n) + 4);
  return size < MIN_BLOCK ? MIN_BLOCK : size;
}

// ---- The block-start bits -------------------------------------------------------------------

std::size_t StartBit(const SegmentView& view, WORD offset) {
  return static_cast<std::size_t>(offset - view.areaStart) / HEAP_BLOCK_GRANULE;
}
void MarkStart(const SegmentView& view, WORD offset) {
  const std::size_t bit = StartBit(view, offset);
  view.index->starts[bit / 64] |= std::uint64_t{1} << (bit % 64);
}
void ClearStart(const SegmentView& view, WORD offset) {
  const std::size_t bit = StartBit(view, offset);
  view.index->starts[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
}
bool IsStart(const SegmentView& view, WORD offset) {
  const std::size_t bit = StartBit(view, offset);
  return ((view.index->starts[bit / 64] >> (bit % 64)) & 1u) != 0;
}

// ---- Size classes of the free list ------------------------------------------------------------

int ClassOf(WORD size) {
  if (size <= SegmentIndex::EXACT_CLASSES * HEAP_BLOCK_GRANULE) return size / HEAP_BLOCK_GRANULE - 1;
  const int octave = static_cast<int>(std::bit_width(static_cast<unsigned>(size))) - 1;  // 10 .. 15
  const int sub = static_cast<int>((static_cast<unsigned>(size) >> (octave - 3)) & 7u);
  return SegmentIndex::EXACT_CLASSES + (octave - 10) * 8 + sub;
}
bool IsExactClass(int sizeClass) { return sizeClass < SegmentIndex::EXACT_CLASSES; }

void SetClassBit(SegmentIndex* index, int sizeClass, bool on) {
  const std::uint64_t bit = std::uint64_t{1} << (sizeClass % 64);
  if (on) {
    index->nonEmpty[sizeClass / 64] |= bit;
  } else {
    index->nonEmpty[sizeClass / 64] &= ~bit;
  }
}

// The lowest class above `sizeClass` (or at it, with `inclusive`) that has blocks; -1 when none.
int NextClass(const SegmentIndex* index, int sizeClass, bool inclusive) {
  int from = inclusive ? sizeClass : sizeClass + 1;
  for (int word = from / 64; word < SegmentIndex::CLASS_WORDS; ++word) {
    std::uint64_t bits = index->nonEmpty[word];
    if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    if (bits != 0) return word * 64 + std::countr_zero(bits);
  }
  return -1;
}

// The highest class below `sizeClass` that has blocks; -1 when none.
int PreviousClass(const SegmentIndex* index, int sizeClass) {
  for (int word = sizeClass / 64; word >= 0; --word) {
    std::uint64_t bits = index->nonEmpty[word];
    if (word == sizeClass / 64) bits &= (std::uint64_t{1} << (sizeClass % 64)) - 1;
    if (bits != 0) return word * 64 + 63 - std::countl_zero(bits);
  }
  return -1;
}

// ---- The heap index ----------------------------------------------------------------------------

constexpr std::size_t DIRECT_SEGMENTS = 2;  // list positions asked directly, outside the trees

WORD RoomOf(const SubHeapSegment* segment) {
  return static_cast<WORD>((IsFirst(segment) ? FIRST_SEGMENT_AREA : FURTHER_SEGMENT_AREA) - segment->top);
}

std::size_t LeavesFor(std::size_t count) { return std::bit_ceil(std::max<std::size_t>(count, 1)); }

// Makes room in the heap index for `count` segments, so that RebuildHeapIndex allocates nothing.
bool ReserveHeapIndex(HeapIndex* index, std::size_t count) {
  try {
    index->segments.reserve(count);
    index->byAddress.reserve(count);
    index->largestFree.reserve(2 * LeavesFor(count));
    index->room.reserve(2 * LeavesFor(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Sets a leaf and the maxima above it; stops where a maximum stays as it was.
void SetLeaf(HeapIndexVector<WORD>& tree, std::size_t node, WORD value) {
  tree[node] = value;
  for (node /= 2; node >= 1; node /= 2) {
    const WORD highest = std::max(tree[2 * node], tree[2 * node + 1]);
    if (tree[node] == highest) break;
    tree[node] = highest;
  }
}

// The lowest position whose leaf is at least c, for a tree whose root is at least c.
std::size_t FirstAtLeast(const HeapIndexVector<WORD>& tree, std::size_t leaves, WORD c) {
  std::size_t node = 1;
  while (node < leaves) {
    node *= 2;
    if (tree[node] < c) ++node;
  }
  return node - leaves;
}

// The tree of every heap-index leaf over `leaf(segment)`.
template <class Leaf>
void BuildTree(HeapIndexVector<WORD>& tree, const HeapIndex& index, Leaf leaf) {
  tree.assign(2 * index.leaves, 0);
  for (std::size_t p = DIRECT_SEGMENTS; p < index.segments.size(); ++p) {
    tree[index.leaves + p] = leaf(index.segments[p]);
  }
  for (std::size_t node = index.leaves - 1; node >= 1; --node) tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
}

std::uintptr_t AreaAddress(SubHeapSegment* segment) {
  return reinterpret_cast<std::uintptr_t>(BaseOf(segment)) + AreaStartOf(segment) + 4;
}

// Reads the heap's segment list into its index (room reserved by ReserveHeapIndex). The block
// areas' addresses stay sorted by inserting the one further segment just added, or taking out the
// block area (AreaAddress, taken before its region went) of the one just given back; with
// neither they are read and sorted afresh.
void RebuildHeapIndex(SubHeap* heap, SubHeapSegment* added = nullptr, std::uintptr_t removedArea = 0) {
  HeapIndex* index = IndexOf(reinterpret_cast<unsigned char*>(heap), FIRST_AREA_START)->ownHeapIndex.get();
  index->segments.clear();
  for (SubHeapSegment* segment = &heap->firstSegment; segment != nullptr; segment = segment->nextSegment) {
    SegmentIndex* segmentIndex = IndexOf(BaseOf(segment), AreaStartOf(segment));
    segmentIndex->heapIndex = index;
    segmentIndex->position = index->segments.size();
    index->segments.push_back(segment);
  }
  auto& areas = index->byAddress;
  if (added != nullptr) {
    const std::pair<std::uintptr_t, SubHeapSegment*> entry{AreaAddress(added), added};
    areas.insert(std::upper_bound(areas.begin(), areas.end(), entry), entry);
  } else if (removedArea != 0) {
    const auto at = std::lower_bound(areas.begin(), areas.end(), removedArea,
                                     [](const auto& area, std::uintptr_t value) { return area.first < value; });
    if (at != areas.end() && at->first == removedArea) areas.erase(at);
  } else {
    areas.clear();
    for (SubHeapSegment* segment : index->segments) areas.emplace_back(AreaAddress(segment), segment);
    std::sort(areas.begin(), areas.end());
  }
  index->leaves = LeavesFor(index->segments.size());
  BuildTree(index->largestFree, *index, [](const SubHeapSegment* segment) { return segment->largestFree; });
  BuildTree(index->room, *index, RoomOf);
  index->freeRoot = index->largestFree[1];
  index->roomRoot = index->room[1];
}

void SyncTreeLeaves(const SegmentView& view) {
  HeapIndex* index = view.index->heapIndex;
  const std::size_t leaf = index->leaves + view.index->position;
  const WORD largestFree = view.segment->largestFree;
  const auto room = static_cast<WORD>(view.areaLimit - view.segment->top);
  if (index->largestFree[leaf] != largestFree) {
    SetLeaf(index->largestFree, leaf, largestFree);
    index->freeRoot = index->largestFree[1];
  }
  if (index->room[leaf] != room) {
    SetLeaf(index->room, leaf, room);
    index->roomRoot = index->room[1];
  }
}

// Brings the segment's leaves up to date after its largestFree or top changed.
[[gnu::always_inline]] inline void SyncSegment(const SegmentView& view) {
  if (view.index->position >= DIRECT_SEGMENTS) SyncTreeLeaves(view);
}

// ---- Regions ----------------------------------------------------------------------------------

// Makes the region hold at least `needed` bytes, growing it to the next step. Shrinking never
// fails; growth may.
bool GrowRegion(const SegmentView& view, std::size_t needed) {
  SegmentIndex* index = view.index;
  if (needed <= index->regionSize) return true;
  const std::size_t limit = static_cast<std::size_t>(view.areaStart) + view.areaLimit;
  const std::size_t size = std::min(limit, (needed + REGION_STEP - 1) / REGION_STEP * REGION_STEP);
  if (GlobalReAlloc(index->region, static_cast<DWORD>(size), 0) == 0) return false;
  index->regionSize = static_cast<DWORD>(size);
  return true;
}

// Gives unused space at the top of the region back once there is more of it than REGION_SLACK.
void TrimRegion(const SegmentView& view) {
  SegmentIndex* index = view.index;
  const std::size_t used = static_cast<std::size_t>(view.areaStart) + view.segment->top;
  if (index->regionSize - used <= REGION_SLACK) return;
  const std::size_t size = (used + REGION_STEP - 1) / REGION_STEP * REGION_STEP;
  GlobalReAlloc(index->region, static_cast<DWORD>(size), 0);
  index->regionSize = static_cast<DWORD>(size);
}

// ---- The free list ------------------------------------------------------------------------------

[[gnu::always_inline]] inline void UnlinkFree(const SegmentView& view, WORD offset) {
  SubHeapSegment* segment = view.segment;
  SegmentIndex* index = view.index;
  const HeapBlock* block = At(view, offset);
  const WORD next = block->nextFree;
  const WORD previous = block->previousFree;
  const int sizeClass = ClassOf(SizeOf(block));
  // The class's ends move inward; a class whose only block goes becomes empty.
  const bool isHead = index->head[sizeClass] == offset;
  const bool isTail = index->tail[sizeClass] == offset;
  index->head[sizeClass] = isHead ? (isTail ? WORD{0} : next) : index->head[sizeClass];
  index->tail[sizeClass] = isTail ? (isHead ? WORD{0} : previous) : index->tail[sizeClass];
  if (isHead && isTail) index->nonEmpty[sizeClass / 64] &= ~(std::uint64_t{1} << (sizeClass % 64));
  if (previous != 0) {
    At(view, previous)->nextFree = next;
  } else {
    segment->firstFree = next;
  }
  if (next != 0) {
    At(view, next)->previousFree = previous;
  } else {
    segment->largestFree = previous != 0 ? SizeOf(At(view, previous)) : 0;
  }
  segment->freeBytes = static_cast<WORD>(segment->freeBytes - SizeOf(block));
}

// Inserts a free block behind every block of its size or smaller: the list stays sorted and
// equal sizes are served in the order they were freed. The class index finds the place: behind
// the last block of an exact class, inside a wider class by a walk over that class only, and
// otherwise behind the last block of the nearest smaller class.
[[gnu::always_inline]] inline void InsertFree(const SegmentView& view, WORD offset) {
  SubHeapSegment* segment = view.segment;
  SegmentIndex* index = view.index;
  HeapBlock* block = At(view, offset);
  const WORD size = SizeOf(block);
  const int sizeClass = ClassOf(size);
  WORD previous = 0;
  if (index->tail[sizeClass] != 0) {
    previous = index->tail[sizeClass];
    if (!IsExactClass(sizeClass) && SizeOf(At(view, previous)) > size) {
      // Somewhere inside the class: behind its last block of this size or smaller.
      WORD at = index->head[sizeClass];
      previous = At(view, at)->previousFree;
      while (SizeOf(At(view, at)) <= size) {
        previous = at;
        at = At(view, at)->nextFree;
      }
    }
  } else {
    const int lower = PreviousClass(index, sizeClass);
    previous = lower >= 0 ? index->tail[lower] : 0;
  }
  const WORD current = previous != 0 ? At(view, previous)->nextFree : segment->firstFree;
  block->previousFree = previous;
  block->nextFree = current;
  if (previous != 0) {
    At(view, previous)->nextFree = offset;
  } else {
    segment->firstFree = offset;
  }
  if (current != 0) {
    At(view, current)->previousFree = offset;
  } else {
    segment->largestFree = size;
  }
  segment->freeBytes = static_cast<WORD>(segment->freeBytes + size);
  if (index->head[sizeClass] == 0) {
    index->head[sizeClass] = offset;
    index->tail[sizeClass] = offset;
    SetClassBit(index, sizeClass, true);
  } else if (previous == index->tail[sizeClass]) {
    index->tail[sizeClass] = offset;
  } else if (current == index->head[sizeClass]) {
    index->head[sizeClass] = offset;
  }
}

// The first block of the free list with at least c bytes (the list's best fit), 0 when none.
[[gnu::always_inline]] inline WORD FindFreeBlock(const SegmentView& view, WORD c) {
  const SegmentIndex* index = view.index;
  const int sizeClass = ClassOf(c);
  if (IsExactClass(sizeClass) && index->head[sizeClass] != 0) return index->head[sizeClass];
  if (!IsExactClass(sizeClass) && index->head[sizeClass] != 0 && SizeOf(At(view, index->tail[sizeClass])) >= c) {
    WORD at = index->head[sizeClass];
    while (SizeOf(At(view, at)) < c) at = At(view, at)->nextFree;
    return at;
  }
  const int fitting = NextClass(index, sizeClass, IsExactClass(sizeClass));
  return fitting >= 0 ? index->head[fitting] : 0;
}

// ---- Blocks -------------------------------------------------------------------------------------

// Gives a listed free block a new size without moving it in the list. The caller has made sure
// that its place keeps the list sorted: every block before it is no larger than the new size and
// every block after it is larger. Only the class ends, the counts and largestFree follow.
void ResizeListedFree(const SegmentView& view, WORD offset, WORD newSize) {
  SubHeapSegment* segment = view.segment;
  SegmentIndex* index = view.index;
  HeapBlock* block = At(view, offset);
  const WORD oldSize = SizeOf(block);
  block->sizeAndUse = newSize;
  segment->freeBytes = static_cast<WORD>(segment->freeBytes + newSize - oldSize);
  if (block->nextFree == 0) segment->largestFree = newSize;
  const int oldClass = ClassOf(oldSize);
  const int newClass = ClassOf(newSize);
  if (oldClass == newClass) return;
  const bool isHead = index->head[oldClass] == offset;
  const bool isTail = index->tail[oldClass] == offset;
  index->head[oldClass] = isHead ? (isTail ? WORD{0} : block->nextFree) : index->head[oldClass];
  index->tail[oldClass] = isTail ? (isHead ? WORD{0} : block->previousFree) : index->tail[oldClass];
  if (isHead && isTail) SetClassBit(index, oldClass, false);
  // The block stands at the end of its new class that faces the old one.
  if (index->head[newClass] == 0) {
    index->head[newClass] = offset;
    index->tail[newClass] = offset;
    SetClassBit(index, newClass, true);
  } else if (newClass < oldClass) {
    index->tail[newClass] = offset;
  } else {
    index->head[newClass] = offset;
  }
}

// Gives a block back to its segment: joins it with a free block above and below, then either
// returns it to the segment's top (when it is now the topmost block) or files it in the free list.
// A block that joins the free block below takes that block's place in the list when its new size
// still fits there (the list is the same as after taking it out and filing it again). The heap
// index is left to the caller (ReleaseBlock).
void ReleaseBlockUnsynced(SubHeap* heap, const SegmentView& view, WORD offset) {
  SubHeapSegment* segment = view.segment;
  HeapBlock* block = At(view, offset);
  WORD size = SizeOf(block);
  block->sizeAndUse = size;

  if (offset != segment->lastBlock) {
    const WORD upperOffset = static_cast<WORD>(offset + size);
    HeapBlock* upper = At(view, upperOffset);
    if (!InUse(upper)) {
      UnlinkFree(view, upperOffset);
      ClearStart(view, upperOffset);
      size = static_cast<WORD>(size + SizeOf(upper));
      block->sizeAndUse = size;
      if (segment->lastBlock == upperOffset) {
        segment->lastBlock = offset;
      } else {
        At(view, static_cast<WORD>(offset + size))->previousSize = size;
      }
    }
  }
  if (block->previousSize != 0) {
    const WORD lowerOffset = static_cast<WORD>(offset - block->previousSize);
    HeapBlock* lower = At(view, lowerOffset);
    if (!InUse(lower)) {
      ClearStart(view, offset);
      const WORD joined = static_cast<WORD>(size + SizeOf(lower));
      if (segment->lastBlock == offset) {
        segment->lastBlock = lowerOffset;
      } else {
        At(view, static_cast<WORD>(lowerOffset + joined))->previousSize = joined;
      }
#ifndef NDEBUG
      std::memset(view.base + offset, FREED_FILL, size);
#endif
      if (segment->lastBlock != lowerOffset) {
        const WORD next = lower->nextFree;
        if (next == 0 || SizeOf(At(view, next)) > joined) {
          ResizeListedFree(view, lowerOffset, joined);
        } else {
          UnlinkFree(view, lowerOffset);
          lower->sizeAndUse = joined;
          InsertFree(view, lowerOffset);
        }
        return;
      }
      UnlinkFree(view, lowerOffset);
      lower->sizeAndUse = joined;
      offset = lowerOffset;
      block = lower;
      size = joined;
    }
  }

  if (offset == segment->lastBlock) {
    ClearStart(view, offset);
    segment->top = static_cast<WORD>(segment->top - size);
    heap->bytesCarved -= size;
    segment->lastBlock = block->previousSize != 0 ? static_cast<WORD>(offset - block->previousSize) : 0;
#ifndef NDEBUG
    std::memset(view.base + offset, FREED_FILL, size);
#endif
    TrimRegion(view);
    return;
  }
#ifndef NDEBUG
  std::memset(view.base + offset + sizeof(HeapBlock), FREED_FILL, size - sizeof(HeapBlock));
#endif
  InsertFree(view, offset);
}

void ReleaseBlock(SubHeap* heap, const SegmentView& view, WORD offset) {
  ReleaseBlockUnsynced(heap, view, offset);
  SyncSegment(view);
}

// Splits `size - keep` bytes off the top of an in-use block and releases them.
void ReleaseSurplus(SubHeap* heap, const SegmentView& view, WORD offset, WORD keep) {
  SubHeapSegment* segment = view.segment;
  HeapBlock* block = At(view, offset);
  const WORD size = SizeOf(block);
  const WORD surplusOffset = static_cast<WORD>(offset + keep);
  const WORD surplus = static_cast<WORD>(size - keep);
  HeapBlock* rest = At(view, surplusOffset);
  block->sizeAndUse = static_cast<WORD>(keep | 1u);
  rest->previousSize = keep;
  rest->sizeAndUse = static_cast<WORD>(surplus | 1u);
  MarkStart(view, surplusOffset);
  if (segment->lastBlock == offset) {
    segment->lastBlock = surplusOffset;
  } else {
    At(view, static_cast<WORD>(surplusOffset + surplus))->previousSize = surplus;
  }
  ReleaseBlock(heap, view, surplusOffset);
}

// Takes the best-fitting free block of at least c bytes from the segment's free list; the upper c
// bytes become the allocated block when the surplus is large enough to stand on its own.
WORD TakeFreeBlock(const SegmentView& view, WORD c) {
  SubHeapSegment* segment = view.segment;
  const WORD offset = FindFreeBlock(view, c);
  HeapBlock* block = At(view, offset);
  const WORD size = SizeOf(block);
  if (size - c <= SPLIT_SLACK) {
    UnlinkFree(view, offset);
    block->sizeAndUse = static_cast<WORD>(size | 1u);
    SyncSegment(view);
    return offset;
  }
  // The remainder below stays free. Its neighbours are in use (the block below was in use, since
  // free blocks are never adjacent; the one above is the new block), so it needs no joining; it
  // keeps the block's place in the list when the block before it there is no larger than it.
  const WORD remainder = static_cast<WORD>(size - c);
  const WORD previous = block->previousFree;
  if (previous == 0 || SizeOf(At(view, previous)) <= remainder) {
    ResizeListedFree(view, offset, remainder);
  } else {
    UnlinkFree(view, offset);
    block->sizeAndUse = remainder;
    InsertFree(view, offset);
  }
  const WORD upperOffset = static_cast<WORD>(offset + remainder);
  HeapBlock* upper = At(view, upperOffset);
  upper->previousSize = remainder;
  upper->sizeAndUse = static_cast<WORD>(c | 1u);
  MarkStart(view, upperOffset);
  if (segment->lastBlock == offset) {
    segment->lastBlock = upperOffset;
  } else {
    At(view, static_cast<WORD>(upperOffset + c))->previousSize = c;
  }
  SyncSegment(view);
  return upperOffset;
}

// Carves an in-use block of c bytes at the segment's top, inside its region; its offset. The
// heap index is left to the caller.
[[gnu::always_inline]] inline WORD CarveBlock(SubHeap* heap, const SegmentView& view, WORD c) {
  SubHeapSegment* segment = view.segment;
  const WORD offset = static_cast<WORD>(view.areaStart + segment->top);
  HeapBlock* block = At(view, offset);
  block->previousSize = segment->lastBlock != 0 ? SizeOf(At(view, segment->lastBlock)) : 0;
  block->sizeAndUse = static_cast<WORD>(c | 1u);
  MarkStart(view, offset);
  segment->lastBlock = offset;
  segment->top = static_cast<WORD>(segment->top + c);
  heap->bytesCarved += c;
  return offset;
}

void UnlinkSegment(SubHeap* heap, SubHeapSegment* segment) {
  segment->previousSegment->nextSegment = segment->nextSegment;
  if (segment->nextSegment != nullptr) segment->nextSegment->previousSegment = segment->previousSegment;
  --heap->segmentCount;
}

void FreeSegmentRegion(SubHeapSegment* segment) {
  const SegmentIndex* index = CheckedIndexOf(BaseOf(segment), FURTHER_AREA_START);
  const HGLOBAL region = index != nullptr ? index->region : GlobalHandle(segment);
  DetachIndex(BaseOf(segment), FURTHER_AREA_START);
  GlobalUnlock(region);
  GlobalFree(region);
}

// The first segment of the list whose block area can still grow by c, null when none can: the
// direct segments, then the heap index (which may be null while the heap has one segment).
[[gnu::always_inline]] inline SubHeapSegment* RoomSegment(SubHeap* heap, const HeapIndex* heapIndex, WORD c) {
  SubHeapSegment* first = &heap->firstSegment;
  SubHeapSegment* second = first->nextSegment;
  static_assert(DIRECT_SEGMENTS == 2);
  if (RoomOf(first) >= c) return first;
  if (second == nullptr) return nullptr;
  if (RoomOf(second) >= c) return second;
  return heapIndex->roomRoot >= c ? heapIndex->segments[FirstAtLeast(heapIndex->room, heapIndex->leaves, c)] : nullptr;
}

// Carves a block of c bytes at the top of the first segment that can still grow by c, adding a
// segment behind the first one when none can; *base is the carving segment's region base. 0 when
// no memory (state unchanged).
WORD CarveAtTop(SubHeap* heap, HeapIndex* heapIndex, WORD handle, WORD c, unsigned char** base) {
  SubHeapSegment* segment = RoomSegment(heap, heapIndex, c);
  bool added = false;
  if (segment == nullptr) {
    if (!ReserveHeapIndex(heapIndex, static_cast<std::size_t>(heap->segmentCount) + 1)) return 0;
    const HGLOBAL region = GlobalAlloc(GHND, FURTHER_AREA_START);
    if (region == 0) return 0;
    segment = static_cast<SubHeapSegment*>(GlobalLock(region));
    if (!AttachIndex(reinterpret_cast<unsigned char*>(segment), FURTHER_AREA_START, region, FURTHER_AREA_START)) {
      GlobalUnlock(region);
      GlobalFree(region);
      return 0;
    }
    segment->signature = SEGMENT_SIGNATURE;
    segment->id = heap->id;
    segment->ownerHeap = handle;
    SubHeapSegment* first = &heap->firstSegment;
    segment->previousSegment = first;
    segment->nextSegment = first->nextSegment;
    if (first->nextSegment != nullptr) first->nextSegment->previousSegment = segment;
    first->nextSegment = segment;
    ++heap->segmentCount;
    RebuildHeapIndex(heap, segment);
    added = true;
  }
  const SegmentView view = ViewOf(segment);
  if (!GrowRegion(view, static_cast<std::size_t>(view.areaStart) + segment->top + c)) {
    if (added) {
      const std::uintptr_t area = AreaAddress(segment);
      UnlinkSegment(heap, segment);
      FreeSegmentRegion(segment);
      RebuildHeapIndex(heap, nullptr, area);
    }
    return 0;
  }
  const WORD offset = CarveBlock(heap, view, c);
  SyncSegment(view);
  *base = view.base;
  return offset;
}

// A block of `heap` found from the caller's pointer: its segment and region offset.
struct BlockLocation {
  SubHeap* heap;
  SegmentView view;
  WORD offset;
};

// Finds the live block behind p in `heap`: p must lie in the block area of one of the heap's
// segments, exactly where the block chain has a block (the start bits), and that block must be
// in use. The bytes before p are not trusted.
bool LocateBlock(WORD handle, const void* p, BlockLocation* out) {
  if (handle == 0 || p == nullptr) return false;
  SubHeap* heap = GetSubHeap(handle);
  if (heap == nullptr) return false;
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  // The first segment's block area lies behind the heap header; every further segment's behind
  // its own header.
  SubHeapSegment* segment = &heap->firstSegment;
  auto* base = reinterpret_cast<unsigned char*>(heap);
  WORD areaStart = FIRST_AREA_START;
  const std::uintptr_t firstLow = reinterpret_cast<std::uintptr_t>(base) + areaStart + 4;
  if (address < firstLow || address >= firstLow + segment->top) {
    // The further segment whose block area starts last at or below p (the heap index).
    const HeapIndex* heapIndex = IndexOf(base, FIRST_AREA_START)->heapIndex;
    const auto& areas = heapIndex->byAddress;
    const auto above = std::upper_bound(areas.begin(), areas.end(), address,
                                        [](std::uintptr_t value, const auto& area) { return value < area.first; });
    if (above == areas.begin()) return false;
    const auto& [low, found] = *(above - 1);
    if (found == segment || address >= low + found->top) return false;
    segment = found;
    base = reinterpret_cast<unsigned char*>(segment);
    areaStart = FURTHER_AREA_START;
  }
  if (segment->ownerHeap != handle) return false;
  const auto offset = static_cast<WORD>(address - reinterpret_cast<std::uintptr_t>(base) - 4);
  if ((static_cast<unsigned>(offset - areaStart) & (HEAP_BLOCK_GRANULE - 1u)) != 0) return false;
  const SegmentView view{segment, base, areaStart,
                         areaStart == FIRST_AREA_START ? FIRST_SEGMENT_AREA : FURTHER_SEGMENT_AREA,
                         IndexOf(base, areaStart)};
  if (!IsStart(view, offset) || !InUse(At(view, offset))) return false;
  *out = {heap, view, offset};
  return true;
}

void* CallerArea(unsigned char* base, WORD offset) { return base + offset + 4; }

}  // namespace

namespace {

// The heap of a handle as its region says, without the cache.
SubHeap* LookUpSubHeap(WORD handle) {
  if (handle == 0) return nullptr;
  void* base = GlobalLock(handle);
  if (base == nullptr) return nullptr;
  GlobalUnlock(handle);
  if (GlobalSize(handle) < FIRST_AREA_START) return nullptr;
  auto* heap = static_cast<SubHeap*>(base);
  if (heap->signature != HEAP_SIGNATURE || heap->firstSegment.signature != FIRST_SEGMENT_SIGNATURE) return nullptr;
  return heap;
}

// True while the heap's region still exists: tests may release all global memory behind the
// heaps' backs, and then every heap of the list is gone.
bool IsAlive(SubHeap* heap) { return LookUpSubHeap(GlobalHandle(heap)) == heap; }

void ForgetCachedHeaps() {
  std::fill(std::begin(subHeaps.cachedHandles), std::end(subHeaps.cachedHandles), WORD{0});
  std::fill(std::begin(subHeaps.cachedHeaps), std::end(subHeaps.cachedHeaps), nullptr);
  std::fill(std::begin(subHeaps.cachedIndexes), std::end(subHeaps.cachedIndexes), nullptr);
}

void ForgetCachedHeap(WORD handle) {
  const unsigned slot = handle % HEAP_CACHE_SLOTS;
  if (subHeaps.cachedHandles[slot] != handle) return;
  subHeaps.cachedHandles[slot] = 0;
  subHeaps.cachedHeaps[slot] = nullptr;
  subHeaps.cachedIndexes[slot] = nullptr;
}

// The index of a heap GetSubHeap has just found: from the cache, which GetSubHeap filled when
// the heap had its index, else from the first segment.
HeapIndex* HeapIndexOf(WORD handle, SubHeap* heap) {
  const unsigned slot = handle % HEAP_CACHE_SLOTS;
  HeapIndex* index = subHeaps.cachedIndexes[slot];
  if (index != nullptr && subHeaps.cachedHandles[slot] == handle) return index;
  return IndexOf(reinterpret_cast<unsigned char*>(heap), FIRST_AREA_START)->heapIndex;
}

// Zeroes the first n bytes of a caller area; the sizes of the small records without a call.
[[gnu::always_inline]] inline void ZeroCallerArea(void* area, WORD n) {
  auto* bytes = static_cast<unsigned char*>(area);
  if (n >= 8 && n <= 16) {
    std::memset(bytes, 0, 8);
    std::memset(bytes + n - 8, 0, 8);
  } else if (n > 16 && n <= 32) {
    std::memset(bytes, 0, 16);
    std::memset(bytes + n - 16, 0, 16);
  } else if (n > 32 && n <= 64) {
    std::memset(bytes, 0, 32);
    std::memset(bytes + n - 32, 0, 32);
  } else {
    std::memset(bytes, 0, n);
  }
}

}  // namespace

SubHeap* GetSubHeapFromRegion(WORD handle) {
  SubHeap* heap = LookUpSubHeap(handle);
  if (heap != nullptr) {
    const unsigned slot = handle % HEAP_CACHE_SLOTS;
    const SegmentIndex* index = CheckedIndexOf(reinterpret_cast<unsigned char*>(heap), FIRST_AREA_START);
    subHeaps.cachedHandles[slot] = handle;
    subHeaps.cachedHeaps[slot] = heap;
    subHeaps.cachedIndexes[slot] = index != nullptr ? index->heapIndex : nullptr;
  }
  return heap;
}

WORD CreateSubHeap(WORD id, WORD ownerTag) {
  if (subHeaps.heapList != nullptr && !IsAlive(subHeaps.heapList)) {
    subHeaps.heapList = nullptr;
    subHeaps.defaultHeap = 0;
    DropAllIndexes();
    ForgetCachedHeaps();
  }
  const HGLOBAL region = GlobalAlloc(GHND, FIRST_AREA_START);
  if (region == 0) return 0;
  auto* heap = static_cast<SubHeap*>(GlobalLock(region));  // stays locked for the heap's life
  if (!AttachIndex(reinterpret_cast<unsigned char*>(heap), FIRST_AREA_START, region, FIRST_AREA_START)) {
    GlobalUnlock(region);
    GlobalFree(region);
    return 0;
  }
  SegmentIndex* firstIndex = IndexOf(reinterpret_cast<unsigned char*>(heap), FIRST_AREA_START);
  firstIndex->ownHeapIndex.reset(NewIndexRecord<HeapIndex>());
  if (firstIndex->ownHeapIndex == nullptr || !ReserveHeapIndex(firstIndex->ownHeapIndex.get(), 1)) {
    DetachIndex(reinterpret_cast<unsigned char*>(heap), FIRST_AREA_START);
    GlobalUnlock(region);
    GlobalFree(region);
    return 0;
  }
  heap->signature = HEAP_SIGNATURE;
  heap->id = id;
  heap->ownerTag = ownerTag;
  heap->bytesCarved = 0;
  heap->segmentCount = 1;
  heap->firstSegment.signature = FIRST_SEGMENT_SIGNATURE;
  heap->firstSegment.id = id;
  heap->firstSegment.ownerHeap = region;
  heap->nextHeap = subHeaps.heapList;
  heap->previousHeap = nullptr;
  if (subHeaps.heapList != nullptr) subHeaps.heapList->previousHeap = heap;
  subHeaps.heapList = heap;
  RebuildHeapIndex(heap);
  return region;
}

int DestroySubHeap(WORD handle) {
  SubHeap* heap = GetSubHeap(handle);
  if (heap == nullptr) return 0;
  SubHeapSegment* segment = heap->firstSegment.nextSegment;
  while (segment != nullptr) {
    SubHeapSegment* next = segment->nextSegment;
    FreeSegmentRegion(segment);
    segment = next;
  }
  if (heap->previousHeap != nullptr) {
    heap->previousHeap->nextHeap = heap->nextHeap;
  } else if (subHeaps.heapList == heap) {
    subHeaps.heapList = heap->nextHeap;
  }
  if (heap->nextHeap != nullptr) heap->nextHeap->previousHeap = heap->previousHeap;
  if (subHeaps.defaultHeap == handle) subHeaps.defaultHeap = 0;
  ForgetCachedHeap(handle);
  DetachIndex(reinterpret_cast<unsigned char*>(heap), FIRST_AREA_START);
  GlobalUnlock(handle);
  GlobalFree(handle);
  return 1;
}

namespace {

// The first segment of the list whose largest free block holds c bytes, null when none does: the
// direct segments, then the heap index, whose root says at once whether any further segment has
// one. *heapIndex is the heap's index when it was asked, else null.
[[gnu::always_inline]] inline SubHeapSegment* FreeListSegment(SubHeap* heap, WORD handle, WORD c, HeapIndex** heapIndex) {
  SubHeapSegment* first = &heap->firstSegment;
  SubHeapSegment* second = first->nextSegment;
  static_assert(DIRECT_SEGMENTS == 2);
  *heapIndex = nullptr;
  if (first->largestFree >= c) return first;
  if (second == nullptr) return nullptr;
  if (second->largestFree >= c) return second;
  HeapIndex* index = HeapIndexOf(handle, heap);
  *heapIndex = index;
  return index->freeRoot >= c ? index->segments[FirstAtLeast(index->largestFree, index->leaves, c)] : nullptr;
}

// The allocation of a block of c bytes in every case that needs no region growth and no new
// segment, which is nearly every one: the walk's segment (the direct segments asked first, then
// the heap index) and its best-fitting free block, split as the general path splits it; or, when
// no segment has a free block of c bytes, a carve at the top of the first segment that can grow
// by c, when its region already holds the block. The block chosen is the one the general path
// would choose. Null in every other case, which the general path decides (and reports).
[[gnu::always_inline]] inline void* AllocWithoutGrowth(SubHeap* heap, WORD handle, WORD c) {
  HeapIndex* heapIndex;
  SubHeapSegment* segment = FreeListSegment(heap, handle, c, &heapIndex);
  if (segment != nullptr) {
    if (segment->ownerHeap != handle) return nullptr;
    const SegmentView view = ViewOf(segment);
    return CallerArea(view.base, TakeFreeBlock(view, c));
  }
  // No segment has a free block of c bytes; with a further segment, FreeListSegment asked the
  // heap index.
  segment = RoomSegment(heap, heapIndex, c);
  if (segment == nullptr) return nullptr;
  const SegmentView view = ViewOf(segment);
  if (static_cast<DWORD>(view.areaStart) + segment->top + c > view.index->regionSize) return nullptr;
  const WORD offset = CarveBlock(heap, view, c);
  SyncSegment(view);
  return CallerArea(view.base, offset);
}

// Every allocation the fast path leaves: requests out of range, the failure countdown, region
// growth and new segments.
[[gnu::noinline]] void* AllocHeapBlockGeneral(SubHeap* heap, WORD handle, WORD n) {
  if (n == 0 || n > MAX_HEAP_REQUEST || heap == nullptr) {
    ReportHeapError(IDS_OUT_OF_MEMORY);
    return nullptr;
  }
  if (subHeaps.failureCountdown > 0 && --subHeaps.failureCountdown == 0) {
    ReportHeapError(IDS_OUT_OF_MEMORY);
    return nullptr;
  }
  const WORD c = BlockSizeFor(n);
  HeapIndex* heapIndex;
  SubHeapSegment* segment = FreeListSegment(heap, handle, c, &heapIndex);

  // Only the region base is carried out of the branches: copying a whole view assembled from
  // narrow stores stalls the load that reads it back.
  unsigned char* base;
  WORD offset;
  if (segment != nullptr) {
    if (segment->ownerHeap != handle) {
      ReportHeapError(IDS_OUT_OF_MEMORY);
      return nullptr;
    }
    const SegmentView view = ViewOf(segment);
    offset = TakeFreeBlock(view, c);
    base = view.base;
  } else {
    offset = CarveAtTop(heap, heapIndex != nullptr ? heapIndex : HeapIndexOf(handle, heap), handle, c, &base);
    if (offset == 0) {
      ReportHeapError(IDS_OUT_OF_MEMORY);
      return nullptr;
    }
  }
  void* area = CallerArea(base, offset);
  ZeroCallerArea(area, n);
  return area;
}

}  // namespace

void* AllocHeapBlock(WORD handle, WORD n) {
  SubHeap* heap = GetSubHeap(handle);
  if (heap != nullptr && n - 1u < MAX_HEAP_REQUEST && subHeaps.failureCountdown == 0) {
    void* area = AllocWithoutGrowth(heap, handle, BlockSizeFor(n));
    if (area != nullptr) {
      ZeroCallerArea(area, n);
      return area;
    }
  }
  return AllocHeapBlockGeneral(heap, handle, n);
}

void* ReallocHeapBlock(WORD handle, void* p, WORD n) {
  if (handle == 0 || p == nullptr) return nullptr;
  if (n == 0) return p;
  BlockLocation where;
  if (!LocateBlock(handle, p, &where)) {
    ReportHeapError(IDS_OUT_OF_MEMORY);
    return nullptr;
  }
  const WORD size = SizeOf(At(where.view, where.offset));
  if (static_cast<unsigned>(n) + 4 <= size) {
    const WORD c = BlockSizeFor(n);
    if (size - c > SPLIT_SLACK) ReleaseSurplus(where.heap, where.view, where.offset, c);
    return p;
  }
  void* moved = AllocHeapBlock(handle, n);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, p, size - 4u);
  ReleaseBlock(where.heap, where.view, where.offset);  // an emptied further segment stays
  return moved;
}

void FreeHeapBlock(WORD handle, void* p) {
  BlockLocation where;
  if (!LocateBlock(handle, p, &where)) return;
  ReleaseBlock(where.heap, where.view, where.offset);
  SubHeapSegment* segment = where.view.segment;
  if (!IsFirst(segment) && segment->top == 0 && segment->largestFree == 0) {
    const std::uintptr_t area = AreaAddress(segment);
    UnlinkSegment(where.heap, segment);
    FreeSegmentRegion(segment);
    RebuildHeapIndex(where.heap, nullptr, area);
  }
}

void* MoveHeapBlock(WORD fromHeap, WORD toHeap, void* p) {
  if (fromHeap == toHeap) return p;
  if (p == nullptr) return nullptr;
  BlockLocation where;
  if (!LocateBlock(fromHeap, p, &where)) {
    ReportHeapError(IDS_OUT_OF_MEMORY);
    return nullptr;
  }
  const WORD callerSize = static_cast<WORD>(SizeOf(At(where.view, where.offset)) - 4);
  void* moved = AllocHeapBlock(toHeap, callerSize);
  if (moved == nullptr) return nullptr;  // the block stays where it was
  std::memcpy(moved, p, callerSize);
  FreeHeapBlock(fromHeap, p);
  return moved;
}

int CreateDefaultHeap() {
  if (subHeaps.defaultHeap == 0) subHeaps.defaultHeap = CreateSubHeap(1, 1);
  return subHeaps.defaultHeap != 0 ? 1 : 0;
}

void DestroyDefaultHeap() {
  DestroySubHeap(subHeaps.defaultHeap);
  subHeaps.defaultHeap = 0;
  DestroyAllSubHeaps();
}

void* AllocDefaultBlock(WORD n) { return AllocHeapBlock(subHeaps.defaultHeap, n); }

void FreeDefaultBlock(void* p) { FreeHeapBlock(subHeaps.defaultHeap, p); }

char* DuplicateString(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t length = std::strlen(text);
  if (length + 1 > MAX_HEAP_REQUEST) {  // would not fit one block; never cut the count to 16 bits
    ReportHeapError(IDS_OUT_OF_MEMORY);
    return nullptr;
  }
  auto* copy = static_cast<char*>(AllocDefaultBlock(static_cast<WORD>(length + 1)));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

CATCHBUF* SetHeapErrorCatch(CATCHBUF* point) {
  CATCHBUF* previous = subHeaps.heapCatchBuffer;
  subHeaps.heapCatchBuffer = point;
  return previous;
}

void ReportHeapError(WORD stringId) {
  subHeaps.unreportedFailure = stringId;
  ++subHeaps.failuresRaised;
  CATCHBUF* point = subHeaps.heapCatchBuffer;
  if (point == nullptr) return;
  subHeaps.heapCatchBuffer = nullptr;  // a failure while the point unwinds must not loop back to it
  Throw(point, stringId);
}

WORD TakeHeapFailure() {
  const WORD id = subHeaps.unreportedFailure;
  subHeaps.unreportedFailure = 0;
  return id;
}

void ReportHeapFailure() {
  const WORD id = TakeHeapFailure();
  if (id != 0) ShowMessage(GetFocus(), id);
}

void DestroyAllSubHeaps() {
  SubHeap* heap = subHeaps.heapList;
  while (heap != nullptr) {
    SubHeap* older = heap->nextHeap;
    DestroySubHeap(heap->firstSegment.ownerHeap);
    heap = older;
  }
  subHeaps.heapList = nullptr;
  subHeaps.defaultHeap = 0;
}

void ResetSubHeapState() {
  SubHeap* heap = subHeaps.heapList;
  while (heap != nullptr && IsAlive(heap)) {
    SubHeap* older = heap->nextHeap;
    DestroySubHeap(heap->firstSegment.ownerHeap);
    heap = older;
  }
  DropAllIndexes();
  subHeaps = SubHeapState{};
}

void SetHeapFailureCountdown(int n) { subHeaps.failureCountdown = n > 0 ? n : 0; }

void SetHeapIndexFailureCountdown(int n) { subHeaps.indexFailureCountdown = n > 0 ? n : 0; }

void* AllocHeapIndexBytes(std::size_t bytes) {
  if (subHeaps.indexFailureCountdown > 0 && --subHeaps.indexFailureCountdown == 0) return nullptr;
  return ::operator new(bytes, std::nothrow);
}

void FreeHeapIndexBytes(void* p) { ::operator delete(p); }

int IsHeapBlock(WORD heap, const void* p) {
  BlockLocation where;
  return LocateBlock(heap, p, &where) ? 1 : 0;
}

namespace {

const char* CheckSegment(WORD handle, const SubHeap* heap, const SegmentView& view) {
  const SubHeapSegment* segment = view.segment;
  if (segment->id != heap->id) return "segment id differs from the heap's id";
  if (segment->ownerHeap != handle) return "segment owned by another heap";
  if (segment->top > view.areaLimit) return "segment top beyond the block-area limit";
  if (segment->top % HEAP_BLOCK_GRANULE != 0) return "segment top not a multiple of the granule";
  const SegmentIndex* index = view.index;
  if (index == nullptr) return "segment has no index";
  if (GlobalHandle(view.base) != index->region) return "index names another region";
  if (GlobalSize(index->region) != index->regionSize) return "region size differs from the index";
  if (index->regionSize < static_cast<DWORD>(view.areaStart + segment->top)) return "region smaller than header + top";
  if (index->regionSize > static_cast<DWORD>(view.areaStart + segment->top) + REGION_SLACK + REGION_STEP) {
    return "region keeps more unused space than its slack";
  }
  const WORD end = static_cast<WORD>(view.areaStart + segment->top);
  std::vector<WORD> freeOffsets;  // ascending, as the walk finds them
  std::uint64_t expectedStarts[SegmentIndex::START_WORDS] = {};
  WORD offset = view.areaStart;
  WORD lastSize = 0;
  WORD lastOffset = 0;
  bool lastFree = false;
  unsigned freeCount = 0;
  while (offset < end) {
    const HeapBlock* block = At(view, offset);
    const WORD size = SizeOf(block);
    if (size < MIN_BLOCK || size % HEAP_BLOCK_GRANULE != 0 || size > end - offset) return "bad block size";
    if (block->previousSize != lastSize) return "previousSize chain broken";
    const std::size_t bit = StartBit(view, offset);
    expectedStarts[bit / 64] |= std::uint64_t{1} << (bit % 64);
    const bool isFree = !InUse(block);
    if (isFree && lastFree) return "two adjacent free blocks";
    if (isFree) {
      freeOffsets.push_back(offset);
      ++freeCount;
    }
    lastFree = isFree;
    lastSize = size;
    lastOffset = offset;
    offset = static_cast<WORD>(offset + size);
  }
  if (segment->lastBlock != lastOffset) return "lastBlock is not the topmost block";
  if (lastFree) return "topmost block is free";
  if (std::memcmp(expectedStarts, index->starts, sizeof expectedStarts) != 0) {
    return "block-start bits differ from the block chain";
  }

  WORD classHead[SegmentIndex::CLASS_COUNT] = {};
  WORD classTail[SegmentIndex::CLASS_COUNT] = {};
  std::vector<bool> listedAt(freeOffsets.size(), false);
  unsigned listed = 0;
  DWORD listedSum = 0;
  WORD previous = 0;
  WORD previousSize = 0;
  for (WORD at = segment->firstFree; at != 0; at = At(view, at)->nextFree) {
    const auto found = std::lower_bound(freeOffsets.begin(), freeOffsets.end(), at);
    if (found == freeOffsets.end() || *found != at) return "free list names a block that is not free";
    const auto position = static_cast<std::size_t>(found - freeOffsets.begin());
    if (listedAt[position]) return "free list loops";
    listedAt[position] = true;
    const HeapBlock* block = At(view, at);
    if (block->previousFree != previous) return "free list back link broken";
    if (SizeOf(block) < previousSize) return "free list not sorted by size";
    const int sizeClass = ClassOf(SizeOf(block));
    if (classHead[sizeClass] == 0) classHead[sizeClass] = at;
    classTail[sizeClass] = at;
    previousSize = SizeOf(block);
    previous = at;
    ++listed;
    listedSum += SizeOf(block);
  }
  if (listed != freeCount) return "free list misses free blocks";
  if (listedSum != segment->freeBytes) return "freeBytes differs from the free blocks";
  if (segment->largestFree != previousSize) return "largestFree differs from the last free block";
  for (int sizeClass = 0; sizeClass < SegmentIndex::CLASS_COUNT; ++sizeClass) {
    if (index->head[sizeClass] != classHead[sizeClass] || index->tail[sizeClass] != classTail[sizeClass]) {
      return "size-class index differs from the free list";
    }
    const bool marked = ((index->nonEmpty[sizeClass / 64] >> (sizeClass % 64)) & 1u) != 0;
    if (marked != (classHead[sizeClass] != 0)) return "size-class bits differ from the free list";
  }
  return nullptr;
}

// The heap index against the segment list (already checked link by link).
const char* CheckHeapIndex(const SubHeap* heap) {
  auto* base = reinterpret_cast<unsigned char*>(const_cast<SubHeap*>(heap));
  const HeapIndex* index = CheckedIndexOf(base, FIRST_AREA_START)->ownHeapIndex.get();
  if (index == nullptr) return "heap has no heap index";
  if (index->segments.size() != heap->segmentCount) return "heap index differs from the segment list";
  if (index->leaves != LeavesFor(index->segments.size())) return "heap index has a wrong leaf count";
  if (index->largestFree.size() != 2 * index->leaves || index->room.size() != 2 * index->leaves) {
    return "heap index trees have a wrong size";
  }
  std::size_t position = 0;
  std::vector<std::pair<std::uintptr_t, SubHeapSegment*>> areas;
  for (const SubHeapSegment* segment = &heap->firstSegment; segment != nullptr; segment = segment->nextSegment) {
    auto* live = const_cast<SubHeapSegment*>(segment);
    const SegmentIndex* segmentIndex = CheckedIndexOf(BaseOf(live), AreaStartOf(live));
    if (index->segments[position] != segment) return "heap index differs from the segment list";
    if (segmentIndex->heapIndex != index) return "segment names another heap index";
    if (segmentIndex->position != position) return "segment's heap-index position is wrong";
    if (segment != &heap->firstSegment && segmentIndex->ownHeapIndex != nullptr) {
      return "further segment holds a heap index";
    }
    const bool direct = position < DIRECT_SEGMENTS;
    if (index->largestFree[index->leaves + position] != (direct ? 0 : segment->largestFree)) {
      return "heap index largestFree differs from the segment";
    }
    if (index->room[index->leaves + position] != (direct ? 0 : RoomOf(segment))) {
      return "heap index room differs from the segment";
    }
    areas.emplace_back(AreaAddress(live), live);
    ++position;
  }
  for (std::size_t leaf = index->leaves + position; leaf < 2 * index->leaves; ++leaf) {
    if (index->largestFree[leaf] != 0 || index->room[leaf] != 0) return "heap index has a stray leaf";
  }
  for (std::size_t node = 1; node < index->leaves; ++node) {
    if (index->largestFree[node] != std::max(index->largestFree[2 * node], index->largestFree[2 * node + 1]) ||
        index->room[node] != std::max(index->room[2 * node], index->room[2 * node + 1])) {
      return "heap index node is not the maximum of its children";
    }
  }
  if (index->freeRoot != index->largestFree[1] || index->roomRoot != index->room[1]) {
    return "heap index roots differ from its trees";
  }
  std::sort(areas.begin(), areas.end());
  if (!std::equal(areas.begin(), areas.end(), index->byAddress.begin(), index->byAddress.end())) {
    return "heap index addresses differ from the segments";
  }
  return nullptr;
}

}  // namespace

const char* CheckSubHeap(WORD handle) {
  const SubHeap* heap = GetSubHeap(handle);
  if (heap == nullptr) return "not a heap";
  const SubHeap* listed = subHeaps.heapList;
  if (listed != nullptr && listed->previousHeap != nullptr) return "heap list head has a newer heap";
  while (listed != nullptr && listed != heap) {
    if (listed->nextHeap != nullptr && listed->nextHeap->previousHeap != listed) return "heap list links broken";
    listed = listed->nextHeap;
  }
  if (listed == nullptr) return "heap not in the heap list";
  if (heap->nextHeap != nullptr && heap->nextHeap->previousHeap != heap) return "heap list links broken";

  DWORD carved = 0;
  WORD count = 0;
  const SubHeapSegment* previous = nullptr;
  for (const SubHeapSegment* segment = &heap->firstSegment; segment != nullptr; segment = segment->nextSegment) {
    const WORD expected = previous == nullptr ? FIRST_SEGMENT_SIGNATURE : SEGMENT_SIGNATURE;
    if (segment->signature != expected) return "bad segment signature";
    if (segment->previousSegment != previous) return "previousSegment link broken";
    if (++count > heap->segmentCount) return "more segments than segmentCount";
    auto* live = const_cast<SubHeapSegment*>(segment);
    if (CheckedIndexOf(BaseOf(live), AreaStartOf(live)) == nullptr) return "segment has no index";
    if (const char* problem = CheckSegment(handle, heap, ViewOf(live))) {
      return problem;
    }
    carved += segment->top;
    previous = segment;
  }
  if (count != heap->segmentCount) return "fewer segments than segmentCount";
  if (carved != heap->bytesCarved) return "bytesCarved differs from the segments' tops";
  return CheckHeapIndex(heap);
}
