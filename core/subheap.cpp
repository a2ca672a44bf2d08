// Sub-heaps: segments in global memory regions, best-fit free lists, joining of free neighbours,
// and the out-of-memory report that unwinds to the running command. Layouts in subheap.h.
#include "core/subheap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/messages.h"
#include "platform/kernel/memory.h"
#include "platform/user/window.h"

SubHeapState subHeaps;

namespace {

constexpr WORD RoundToGranule(std::size_t bytes) {
  return static_cast<WORD>((bytes + HEAP_BLOCK_GRANULE - 1) / HEAP_BLOCK_GRANULE * HEAP_BLOCK_GRANULE);
}

// Offsets of the first block: the header rounded to 8, plus the 4 bytes of a block header sit
// below an 8-byte boundary so that every caller area starts on one.
constexpr WORD FIRST_AREA_START = RoundToGranule(sizeof(SubHeap)) + 4;
constexpr WORD FURTHER_AREA_START = RoundToGranule(sizeof(SubHeapSegment)) + 4;
constexpr WORD MIN_BLOCK = 8;
constexpr WORD SPLIT_SLACK = 8;  // a surplus of this or less stays with the allocated block
static_assert(FIRST_AREA_START + FIRST_SEGMENT_AREA <= 65536);
static_assert(FURTHER_AREA_START + FURTHER_SEGMENT_AREA <= 65536);
static_assert(MAX_HEAP_BLOCK % HEAP_BLOCK_GRANULE == 0 && MAX_HEAP_BLOCK == FURTHER_SEGMENT_AREA);
static_assert(MAX_HEAP_REQUEST + 4 == MAX_HEAP_BLOCK);

#ifndef NDEBUG
constexpr unsigned char FREED_FILL = 0xDC;  // even, so a stale header never reads as in use
#endif

// One segment as the operations see it: its header, the base of its region and its block area.
struct SegmentView {
  SubHeapSegment* segment;
  unsigned char* base;
  WORD areaStart;
  WORD areaLimit;
};

bool IsFirst(const SubHeapSegment* segment) { return segment->signature == FIRST_SEGMENT_SIGNATURE; }

SegmentView ViewOf(SubHeapSegment* segment) {
  if (IsFirst(segment)) {
    unsigned char* base = reinterpret_cast<unsigned char*>(segment) - offsetof(SubHeap, firstSegment);
    return {segment, base, FIRST_AREA_START, FIRST_SEGMENT_AREA};
  }
  return {segment, reinterpret_cast<unsigned char*>(segment), FURTHER_AREA_START, FURTHER_SEGMENT_AREA};
}

HeapBlock* At(const SegmentView& view, WORD offset) { return reinterpret_cast<HeapBlock*>(view.base + offset); }
WORD SizeOf(const HeapBlock* block) { return static_cast<WORD>(block->sizeAndUse & ~1u); }
bool InUse(const HeapBlock* block) { return (block->sizeAndUse & 1u) != 0; }

// Block size for a request of n bytes: n + 4 rounded up to the granule (never below 8).
WORD BlockSizeFor(WORD n) {
  const WORD size = RoundToGranule(static_cast<std::size_t>(n) + 4);
  return size < MIN_BLOCK ? MIN_BLOCK : size;
}

// The first segment's region is the heap itself, whose handle the segment keeps as its owner.
HGLOBAL RegionOf(const SegmentView& view) {
  return IsFirst(view.segment) ? view.segment->ownerHeap : GlobalHandle(view.base);
}

// Sets the region's size to header + top; shrinking never fails.
bool ResizeRegion(const SegmentView& view, std::size_t blockArea) {
  return GlobalReAlloc(RegionOf(view), static_cast<DWORD>(view.areaStart + blockArea), 0) != 0;
}

void UnlinkFree(const SegmentView& view, WORD offset) {
  SubHeapSegment* segment = view.segment;
  const HeapBlock* block = At(view, offset);
  const WORD next = block->nextFree;
  const WORD previous = block->previousFree;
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
// equal sizes are served in the order they were freed.
void InsertFree(const SegmentView& view, WORD offset) {
  SubHeapSegment* segment = view.segment;
  HeapBlock* block = At(view, offset);
  const WORD size = SizeOf(block);
  WORD previous = 0;
  WORD current = segment->firstFree;
  while (current != 0 && SizeOf(At(view, current)) <= size) {
    previous = current;
    current = At(view, current)->nextFree;
  }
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
}

// Gives a block back to its segment: joins it with a free block below and above, then either
// returns it to the system (when it is now the topmost block) or files it in the free list.
void ReleaseBlock(SubHeap* heap, const SegmentView& view, WORD offset) {
  SubHeapSegment* segment = view.segment;
  HeapBlock* block = At(view, offset);
  WORD size = SizeOf(block);
  block->sizeAndUse = size;

  if (block->previousSize != 0) {
    const WORD lowerOffset = static_cast<WORD>(offset - block->previousSize);
    HeapBlock* lower = At(view, lowerOffset);
    if (!InUse(lower)) {
      UnlinkFree(view, lowerOffset);
      size = static_cast<WORD>(size + SizeOf(lower));
      lower->sizeAndUse = size;
      if (segment->lastBlock == offset) {
        segment->lastBlock = lowerOffset;
      } else {
        At(view, static_cast<WORD>(lowerOffset + size))->previousSize = size;
      }
      offset = lowerOffset;
      block = lower;
    }
  }
  if (offset != segment->lastBlock) {
    const WORD upperOffset = static_cast<WORD>(offset + size);
    HeapBlock* upper = At(view, upperOffset);
    if (!InUse(upper)) {
      UnlinkFree(view, upperOffset);
      upper->sizeAndUse = SizeOf(upper);
      size = static_cast<WORD>(size + SizeOf(upper));
      block->sizeAndUse = size;
      if (segment->lastBlock == upperOffset) {
        segment->lastBlock = offset;
      } else {
        At(view, static_cast<WORD>(offset + size))->previousSize = size;
      }
    }
  }

  if (offset == segment->lastBlock) {
    segment->top = static_cast<WORD>(segment->top - size);
    heap->bytesCarved -= size;
    segment->lastBlock = block->previousSize != 0 ? static_cast<WORD>(offset - block->previousSize) : 0;
    ResizeRegion(view, segment->top);  // the bytes beyond the new size read as zero again
    return;
  }
#ifndef NDEBUG
  std::memset(view.base + offset + sizeof(HeapBlock), FREED_FILL, size - sizeof(HeapBlock));
#endif
  InsertFree(view, offset);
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
  if (segment->lastBlock == offset) {
    segment->lastBlock = surplusOffset;
  } else {
    At(view, static_cast<WORD>(surplusOffset + surplus))->previousSize = surplus;
  }
  ReleaseBlock(heap, view, surplusOffset);
}

// Takes a free block of at least c bytes from the segment's free list (best fit); the upper c
// bytes become the allocated block when the surplus is large enough to stand on its own.
WORD TakeFreeBlock(SubHeap* heap, const SegmentView& view, WORD c) {
  SubHeapSegment* segment = view.segment;
  WORD offset = segment->firstFree;
  while (SizeOf(At(view, offset)) < c) offset = At(view, offset)->nextFree;
  UnlinkFree(view, offset);
  HeapBlock* block = At(view, offset);
  const WORD size = SizeOf(block);
  block->sizeAndUse = static_cast<WORD>(size | 1u);
  if (size - c <= SPLIT_SLACK) return offset;

  const WORD remainder = static_cast<WORD>(size - c);
  const WORD upperOffset = static_cast<WORD>(offset + remainder);
  HeapBlock* upper = At(view, upperOffset);
  upper->previousSize = remainder;
  upper->sizeAndUse = static_cast<WORD>(c | 1u);
  if (segment->lastBlock == offset) {
    segment->lastBlock = upperOffset;
  } else {
    At(view, static_cast<WORD>(upperOffset + c))->previousSize = c;
  }
  block->sizeAndUse = remainder;
  ReleaseBlock(heap, view, offset);
  return upperOffset;
}

void UnlinkSegment(SubHeap* heap, SubHeapSegment* segment) {
  segment->previousSegment->nextSegment = segment->nextSegment;
  if (segment->nextSegment != nullptr) segment->nextSegment->previousSegment = segment->previousSegment;
  --heap->segmentCount;
}

void FreeSegmentRegion(SubHeapSegment* segment) {
  const HGLOBAL region = GlobalHandle(segment);
  GlobalUnlock(region);
  GlobalFree(region);
}

// Carves a block of c bytes at the top of the first segment that can still grow by c, adding a
// segment behind the first one when none can. 0 when no memory (state unchanged).
WORD CarveAtTop(SubHeap* heap, WORD handle, WORD c, SegmentView* out) {
  SubHeapSegment* segment = &heap->firstSegment;
  for (; segment != nullptr; segment = segment->nextSegment) {
    const SegmentView view = ViewOf(segment);
    if (view.areaLimit - segment->top >= c) break;
  }
  bool added = false;
  if (segment == nullptr) {
    const HGLOBAL region = GlobalAlloc(GHND, FURTHER_AREA_START);
    if (region == 0) return 0;
    segment = static_cast<SubHeapSegment*>(GlobalLock(region));
    segment->signature = SEGMENT_SIGNATURE;
    segment->id = heap->id;
    segment->ownerHeap = handle;
    SubHeapSegment* first = &heap->firstSegment;
    segment->previousSegment = first;
    segment->nextSegment = first->nextSegment;
    if (first->nextSegment != nullptr) first->nextSegment->previousSegment = segment;
    first->nextSegment = segment;
    ++heap->segmentCount;
    added = true;
  }
  const SegmentView view = ViewOf(segment);
  if (!ResizeRegion(view, static_cast<std::size_t>(segment->top) + c)) {
    if (added) {
      UnlinkSegment(heap, segment);
      FreeSegmentRegion(segment);
    }
    return 0;
  }
  const WORD offset = static_cast<WORD>(view.areaStart + segment->top);
  HeapBlock* block = At(view, offset);
  block->previousSize = segment->lastBlock != 0 ? SizeOf(At(view, segment->lastBlock)) : 0;
  block->sizeAndUse = static_cast<WORD>(c | 1u);
  segment->lastBlock = offset;
  segment->top = static_cast<WORD>(segment->top + c);
  heap->bytesCarved += c;
  *out = view;
  return offset;
}

// A block of `heap` found from the caller's pointer: its segment and region offset.
struct BlockLocation {
  SubHeap* heap;
  SegmentView view;
  WORD offset;
};

// Finds the live block behind p in `heap`: the region must be a segment of that heap and p must
// be the caller pointer of a block in use inside its block area.
bool LocateBlock(WORD handle, const void* p, BlockLocation* out) {
  if (handle == 0 || p == nullptr) return false;
  const HGLOBAL region = GlobalHandle(p);
  if (region == 0) return false;
  auto* base = static_cast<unsigned char*>(GlobalLock(region));
  GlobalUnlock(region);
  const DWORD regionSize = GlobalSize(region);
  if (base == nullptr || regionSize < FURTHER_AREA_START) return false;
  SubHeapSegment* segment;
  SubHeap* heap;
  if (reinterpret_cast<const SubHeap*>(base)->signature == HEAP_SIGNATURE) {
    if (region != handle || regionSize < FIRST_AREA_START) return false;
    heap = reinterpret_cast<SubHeap*>(base);
    segment = &heap->firstSegment;
    if (segment->signature != FIRST_SEGMENT_SIGNATURE) return false;
  } else {
    segment = reinterpret_cast<SubHeapSegment*>(base);
    if (segment->signature != SEGMENT_SIGNATURE) return false;
    heap = GetSubHeap(handle);
    if (heap == nullptr) return false;
  }
  if (segment->ownerHeap != handle) return false;
  const SegmentView view = ViewOf(segment);
  const std::ptrdiff_t offset = static_cast<const unsigned char*>(p) - base - 4;
  const std::ptrdiff_t end = view.areaStart + segment->top;
  if (offset < view.areaStart || offset >= end || (offset - view.areaStart) % HEAP_BLOCK_GRANULE != 0) {
    return false;
  }
  const HeapBlock* block = At(view, static_cast<WORD>(offset));
  const WORD size = SizeOf(block);
  if (!InUse(block) || size < MIN_BLOCK || size % HEAP_BLOCK_GRANULE != 0 || offset + size > end) return false;
  *out = {heap, view, static_cast<WORD>(offset)};
  return true;
}

void* CallerArea(const SegmentView& view, WORD offset) { return view.base + offset + 4; }

}  // namespace

SubHeap* GetSubHeap(WORD handle) {
  if (handle == 0) return nullptr;
  void* base = GlobalLock(handle);
  if (base == nullptr) return nullptr;
  GlobalUnlock(handle);
  if (GlobalSize(handle) < FIRST_AREA_START) return nullptr;
  auto* heap = static_cast<SubHeap*>(base);
  if (heap->signature != HEAP_SIGNATURE || heap->firstSegment.signature != FIRST_SEGMENT_SIGNATURE) return nullptr;
  return heap;
}

namespace {

// True while the heap's region still exists: tests may release all global memory behind the
// heaps' backs, and then every heap of the list is gone.
bool IsAlive(SubHeap* heap) { return GetSubHeap(GlobalHandle(heap)) == heap; }

}  // namespace

WORD CreateSubHeap(WORD id, WORD ownerTag) {
  if (subHeaps.heapList != nullptr && !IsAlive(subHeaps.heapList)) {
    subHeaps.heapList = nullptr;
    subHeaps.defaultHeap = 0;
  }
  const HGLOBAL region = GlobalAlloc(GHND, FIRST_AREA_START);
  if (region == 0) return 0;
  auto* heap = static_cast<SubHeap*>(GlobalLock(region));  // stays locked for the heap's life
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
  GlobalUnlock(handle);
  GlobalFree(handle);
  return 1;
}

void* AllocHeapBlock(WORD handle, WORD n) {
  SubHeap* heap = GetSubHeap(handle);
  if (n == 0 || n > MAX_HEAP_REQUEST || heap == nullptr) {
    ReportHeapError(IDS_OUT_OF_MEMORY);
    return nullptr;
  }
  const WORD c = BlockSizeFor(n);
  SubHeapSegment* segment = &heap->firstSegment;
  while (segment != nullptr && segment->largestFree < c) segment = segment->nextSegment;

  SegmentView view{};
  WORD offset;
  if (segment != nullptr) {
    if (segment->ownerHeap != handle) {
      ReportHeapError(IDS_OUT_OF_MEMORY);
      return nullptr;
    }
    view = ViewOf(segment);
    offset = TakeFreeBlock(heap, view, c);
  } else {
    offset = CarveAtTop(heap, handle, c, &view);
    if (offset == 0) {
      ReportHeapError(IDS_OUT_OF_MEMORY);
      return nullptr;
    }
  }
  void* area = CallerArea(view, offset);
  std::memset(area, 0, n);
  return area;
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
    UnlinkSegment(where.heap, segment);
    FreeSegmentRegion(segment);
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
  ShowMessage(GetFocus(), stringId);
  CATCHBUF* point = subHeaps.heapCatchBuffer;
  if (point == nullptr) return;
  subHeaps.heapCatchBuffer = nullptr;  // a failure while the point unwinds must not loop back to it
  Throw(point, stringId);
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
  subHeaps = SubHeapState{};
}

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
  if (GlobalSize(RegionOf(view)) != static_cast<DWORD>(view.areaStart + segment->top)) {
    return "region size differs from header + top";
  }
  const WORD end = static_cast<WORD>(view.areaStart + segment->top);
  std::vector<WORD> freeOffsets;  // ascending, as the walk finds them
  WORD offset = view.areaStart;
  WORD lastSize = 0;
  WORD lastOffset = 0;
  bool lastFree = false;
  unsigned freeCount = 0;
  DWORD freeSum = 0;
  while (offset < end) {
    const HeapBlock* block = At(view, offset);
    const WORD size = SizeOf(block);
    if (size < MIN_BLOCK || size % HEAP_BLOCK_GRANULE != 0 || size > end - offset) return "bad block size";
    if (block->previousSize != lastSize) return "previousSize chain broken";
    const bool isFree = !InUse(block);
    if (isFree && lastFree) return "two adjacent free blocks";
    if (isFree) {
      freeOffsets.push_back(offset);
      ++freeCount;
      freeSum += size;
    }
    lastFree = isFree;
    lastSize = size;
    lastOffset = offset;
    offset = static_cast<WORD>(offset + size);
  }
  if (segment->lastBlock != lastOffset) return "lastBlock is not the topmost block";
  if (lastFree) return "topmost block is free";

  std::vector<bool> listedAt(freeOffsets.size(), false);
  unsigned listed = 0;
  DWORD listedSum = 0;
  WORD previous = 0;
  WORD previousSize = 0;
  for (WORD at = segment->firstFree; at != 0; at = At(view, at)->nextFree) {
    const auto found = std::lower_bound(freeOffsets.begin(), freeOffsets.end(), at);
    if (found == freeOffsets.end() || *found != at) return "free list names a block that is not free";
    const auto index = static_cast<std::size_t>(found - freeOffsets.begin());
    if (listedAt[index]) return "free list loops";
    listedAt[index] = true;
    const HeapBlock* block = At(view, at);
    if (block->previousFree != previous) return "free list back link broken";
    if (SizeOf(block) < previousSize) return "free list not sorted by size";
    previousSize = SizeOf(block);
    previous = at;
    ++listed;
    listedSum += SizeOf(block);
  }
  if (listed != freeCount) return "free list misses free blocks";
  if (listedSum != segment->freeBytes) return "freeBytes differs from the free blocks";
  if (segment->largestFree != previousSize) return "largestFree differs from the last free block";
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
    if (const char* problem = CheckSegment(handle, heap, ViewOf(const_cast<SubHeapSegment*>(segment)))) {
      return problem;
    }
    carved += segment->top;
    previous = segment;
  }
  if (count != heap->segmentCount) return "fewer segments than segmentCount";
  if (carved != heap->bytesCarved) return "bytesCarved differs from the segments' tops";
  return nullptr;
}
