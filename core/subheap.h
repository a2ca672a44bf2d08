// Sub-heaps: the module's own allocator. A heap carves small blocks out of a few global memory
// regions (its segments), keeps a size-sorted free list in every segment, joins free neighbours and
// gives the space at the top of a segment back to the region, which shrinks once enough of it is
// unused. A heap is named by a 16-bit handle (the global handle of its first region; 0 = no heap)
// and is destroyed whole.
//
// Region layouts (offsets inside a region are u16):
//   first region:   SubHeap (with the first SubHeapSegment as its last field), 4 spare bytes, blocks
//   further region: SubHeapSegment, 4 spare bytes, blocks
//   block:          HeapBlock header (4 bytes: previousSize, sizeAndUse), then the caller's bytes;
//                   a free block keeps nextFree and previousFree in its first 4 caller bytes.
// The 4 spare bytes put every caller area on an 8-byte boundary, and block sizes are multiples of
// 8, so callers may keep pointers and doubles in their blocks. They hold the slot of the segment's
// index (subheap.cpp): the block starts of its chain, its free list cut into size classes, and its
// region's handle and size. Regions grow and shrink in steps (HEAP_REGION_STEP, HEAP_REGION_SLACK).
// The first segment's index also holds the heap's index: the segment list in order with a max-tree
// over each segment's largestFree and over the room left at its top, so that an allocation finds
// the first segment of the list that can serve it without walking the list, and the block areas'
// addresses in order, so that a pointer finds its segment by a binary search.
//
// Invariants of every segment (CheckSubHeap verifies them all):
//   - blocks lie back to back from the end of the header up to `top`; previousSize chains them down;
//   - no two free blocks are adjacent and the topmost block (`lastBlock`) is in use;
//   - the free list runs smallest first, equal sizes in the order they were freed; `firstFree` is
//     its head, `largestFree` the size of its last block, `freeBytes` the sum of its sizes;
//   - a region never moves while its segment lives, so a block keeps its address until it is freed,
//     reallocated or moved; it holds header + top bytes at least;
//   - the index agrees with the segment: a start bit for each block of the chain and no other, each
//     size class's first and last free-list block, and the region's size;
//   - the heap index agrees with the segment list: every segment at its list position, every leaf
//     equal to its segment's largestFree and room (block-area limit - top; 0 for the first two
//     segments, which are asked directly), every node the maximum of its children, the roots
//     repeated beside the trees, and the block areas' addresses sorted;
//   - the block area holds at most 65,428 bytes in the first segment, 65,448 in a further one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/kernel/catch.h"
#include "platform/types.h"

inline constexpr WORD HEAP_SIGNATURE = 0x5842;
inline constexpr WORD FIRST_SEGMENT_SIGNATURE = 0x4846;
inline constexpr WORD SEGMENT_SIGNATURE = 0x4853;
inline constexpr WORD MAX_HEAP_REQUEST = 65444;        // largest n for AllocHeapBlock
inline constexpr WORD MAX_HEAP_BLOCK = 65448;          // its block: fills a fresh further segment
inline constexpr WORD FIRST_SEGMENT_AREA = 65428;      // block area limit of the first segment
inline constexpr WORD FURTHER_SEGMENT_AREA = 65448;    // block area limit of a further segment
inline constexpr WORD HEAP_BLOCK_GRANULE = 8;          // block sizes are multiples of this
inline constexpr WORD IDS_OUT_OF_MEMORY = 4218;
// Regions grow to a multiple of the step and shrink, to the step above their top, once more than
// the slack above the top is unused: three quarters of a region, so that a heap that fills and
// empties over and over keeps its pages instead of giving them back and faulting them in again.
inline constexpr DWORD HEAP_REGION_STEP = 8192;
inline constexpr DWORD HEAP_REGION_SLACK = 6 * HEAP_REGION_STEP;

struct SubHeapSegment {
  WORD signature;    // FIRST_SEGMENT_SIGNATURE or SEGMENT_SIGNATURE
  WORD id;           // copy of the heap's id
  WORD top;          // bytes of block area in use
  WORD lastBlock;    // region offset of the topmost block, 0 when none
  WORD freeBytes;    // sum of the sizes of the free blocks
  WORD largestFree;  // size of the last free-list block, 0 when the list is empty
  WORD firstFree;    // region offset of the smallest free block, 0 when none
  WORD ownerHeap;    // handle of the owning heap
  SubHeapSegment* nextSegment;      // null at the end
  SubHeapSegment* previousSegment;  // the first segment for the first further one
};

struct SubHeap {
  WORD signature;  // HEAP_SIGNATURE
  WORD id;         // given at creation, copied into every segment
  WORD ownerTag;   // given at creation, not interpreted
  DWORD bytesCarved;  // sum of the segments' `top`
  WORD segmentCount;  // 1 at creation
  SubHeap* nextHeap;      // the older heap, null at the end
  SubHeap* previousHeap;  // the newer heap, null for the newest
  SubHeapSegment firstSegment;
};

struct HeapBlock {
  WORD previousSize;  // size of the block just below, 0 for the lowest
  WORD sizeAndUse;    // size including this header, a multiple of 8; bit 0 = in use
  WORD nextFree;      // free blocks only: next block of equal or larger size, 0 = none
  WORD previousFree;  // free blocks only: previous block, 0 = none
};

struct SegmentIndex;  // the allocator's own per-segment index (subheap.cpp)
struct HeapIndex;     // the allocator's own index of one heap's segments (subheap.cpp)

// The heaps' own index (segmentIndexes and freeIndexSlots below, the heap and segment indexes of
// subheap.cpp) comes from the C++ heap through HeapIndexAllocator, not from the platform's memory:
// it must outlive a platform reset in tests, which ResetSubHeapState copes with whenever it runs.
// It has a failure injection of its own (SetHeapIndexFailureCountdown). A failed allocation
// throws std::bad_alloc to its caller in subheap.cpp, which turns it into the heap's out-of-memory
// result (string 4218: a Throw to the recovery point, or the null or 0 result); none leaves them.
// Null when the bytes cannot be had (or the injected failure strikes).
[[nodiscard]] void* AllocHeapIndexBytes(std::size_t bytes);
void FreeHeapIndexBytes(void* p);

template <class T>
struct HeapIndexAllocator {
  using value_type = T;
  HeapIndexAllocator() noexcept = default;
  template <class U>
  HeapIndexAllocator(const HeapIndexAllocator<U>&) noexcept {}  // rebinding
  T* allocate(std::size_t n) {
    void* p = n <= static_cast<std::size_t>(-1) / sizeof(T) ? AllocHeapIndexBytes(n * sizeof(T)) : nullptr;
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { FreeHeapIndexBytes(p); }
  template <class U>
  bool operator==(const HeapIndexAllocator<U>&) const noexcept {
    return true;
  }
};
template <class T>
using HeapIndexVector = std::vector<T, HeapIndexAllocator<T>>;

inline constexpr unsigned HEAP_CACHE_SLOTS = 128;  // GetSubHeap's cache: slot = handle % this

struct SubHeapState {
  SubHeap* heapList = nullptr;          // newest heap; written by CreateSubHeap, DestroySubHeap
  WORD defaultHeap = 0;                 // the DefaultHeap; Create/DestroyDefaultHeap
  CATCHBUF* heapCatchBuffer = nullptr;  // registered recovery point; SetHeapErrorCatch, ReportHeapError
  WORD unreportedFailure = 0;           // string id of a failure raised and not yet shown; 0 none
  DWORD failuresRaised = 0;             // every ReportHeapError counted (tests read it)
  // Indexes of the live segments, by the slot a segment's spare bytes name (slot i at i - 1);
  // written when segments are made and freed.
  HeapIndexVector<SegmentIndex*> segmentIndexes;
  // Slots to reuse; its capacity is kept at least segmentIndexes.size(), so that giving a slot
  // back never allocates.
  HeapIndexVector<WORD> freeIndexSlots;
  int failureCountdown = 0;           // tests: SetHeapFailureCountdown
  int indexFailureCountdown = 0;      // tests: SetHeapIndexFailureCountdown
  // Handles GetSubHeap found, each with its heap and the heap's index (null when the heap has
  // none yet), in the slot of handle % HEAP_CACHE_SLOTS; a slot is cleared when its heap is
  // destroyed, every slot when every heap is lost.
  WORD cachedHandles[HEAP_CACHE_SLOTS] = {};
  SubHeap* cachedHeaps[HEAP_CACHE_SLOTS] = {};
  HeapIndex* cachedIndexes[HEAP_CACHE_SLOTS] = {};
};
extern SubHeapState subHeaps;
// Tests only: destroys every heap and clears the registration.
void ResetSubHeapState();
// Tests only: the n-th AllocHeapBlock from now (1 = the next; also inside ReallocHeapBlock and
// MoveHeapBlock) fails as if its region could not grow, once; 0 switches it off. Regions grow in
// steps, so a platform failure countdown does not strike at every block.
void SetHeapFailureCountdown(int n);
// Tests only: the n-th allocation of the heaps' own index from now (1 = the next) fails, once;
// 0 switches it off. The heap operation that needed it fails as when its region cannot grow.
void SetHeapIndexFailureCountdown(int n);

// A new heap with a zero-filled first region, linked at the head of the heap list. 0 when the
// region cannot be had (no message).
WORD CreateSubHeap(WORD id, WORD ownerTag);

// Frees every region of the heap and unlinks it; all its blocks become invalid. 1, or 0 for handle
// 0 or a handle that does not name a heap.
int DestroySubHeap(WORD heap);

// n zero bytes (1 <= n <= MAX_HEAP_REQUEST) in a block of round_up(n + 4, 8) bytes. On failure
// (bad n or handle, no memory) reports string 4218: Throws to the registered recovery point, or
// returns null when none is registered.
[[nodiscard]] void* AllocHeapBlock(WORD heap, WORD n);

// Resizes the block to hold n bytes: in place when it is large enough (the surplus is released),
// else moved to a new block with the contents copied (the new bytes are zero). n = 0 returns p.
// Null for handle 0 or null p. A block that is not in the heap, or no memory: reported as by
// AllocHeapBlock (the old block is then untouched).
[[nodiscard]] void* ReallocHeapBlock(WORD heap, void* p, WORD n);

// Returns the block to its heap. Null, a pointer that is not a live block of that heap (also one
// inside a live block, whatever the bytes before it say), or a block already freed, is ignored
// without a message.
void FreeHeapBlock(WORD heap, void* p);

// Copies the block into `toHeap` and frees it in `fromHeap`; the new pointer. Same heap: p. When
// the target allocation fails (reported as by AllocHeapBlock) the block stays where it was and
// the result is null; a block not in `fromHeap` is reported likewise.
[[nodiscard]] void* MoveHeapBlock(WORD fromHeap, WORD toHeap, void* p);

// Creates the DefaultHeap (id 1, owner tag 1) once; 1 when it exists.
int CreateDefaultHeap();
// Destroys the DefaultHeap and then every other heap still alive.
void DestroyDefaultHeap();
// AllocHeapBlock / FreeHeapBlock on the DefaultHeap.
[[nodiscard]] void* AllocDefaultBlock(WORD n);
void FreeDefaultBlock(void* p);
// A copy of a NUL-terminated text in the DefaultHeap; null for a null text or when the allocation
// fails (reported as by AllocHeapBlock, also for a text too long for one block).
[[nodiscard]] char* DuplicateString(const char* text);

// Registers the recovery point to which out-of-memory reports unwind (null: none); returns the
// previous registration, which the caller registers again when its command ends.
CATCHBUF* SetHeapErrorCatch(CATCHBUF* point);

// Raises an allocation failure whose message is string `stringId`: it becomes the unreported
// failure, and with a registered recovery point the registration is cleared and the failure Throws
// to it with the string id; else this returns (the allocation then gives null). The allocator shows
// nothing itself: the command that owns the recovery point (RunCommand) or the caller's layer
// (ReportHeapFailure) tells the user, once per failure.
void ReportHeapError(WORD stringId);
// The unreported failure's string id (0 when none), which is then cleared.
WORD TakeHeapFailure();
// Shows the unreported failure's message, owned by the focus window, and clears it; nothing when
// there is none.
void ReportHeapFailure();

// Destroys every heap of the heap list and empties it.
void DestroyAllSubHeaps();

// The header of a heap, or null when the handle does not name one. Handles looked up are kept
// with their heaps (a slot per handle % HEAP_CACHE_SLOTS, so that a store working in several
// heaps at once finds each of them), and the platform is asked once per heap rather than once
// per block; a handle of a heap that is destroyed, or lost with all global memory, must therefore
// not be used again before a heap is created or the state reset.
SubHeap* GetSubHeapFromRegion(WORD heap);  // the lookup behind the cache
inline SubHeap* GetSubHeap(WORD heap) {
  const unsigned slot = heap % HEAP_CACHE_SLOTS;
  if (heap != 0 && heap == subHeaps.cachedHandles[slot]) return subHeaps.cachedHeaps[slot];
  return GetSubHeapFromRegion(heap);
}

// The header of a block from the caller's pointer (no checks).
inline HeapBlock* GetHeapBlock(void* p) {
  return reinterpret_cast<HeapBlock*>(static_cast<unsigned char*>(p) - 4);
}

// 1 when p is the caller pointer of a block in use in `heap`, else 0.
int IsHeapBlock(WORD heap, const void* p);

// Walks every segment of the heap and checks every invariant listed above. Null when all hold,
// else a static text naming the first broken one.
const char* CheckSubHeap(WORD heap);
