// Global memory: 16-bit handles to blocks in reserved address space.
//
// Each block owns one mapping, readable and writable from the start but backed by no memory until
// it is touched: the kernel commits a page when it is first written. Blocks of up to 64 KiB map
// 64 KiB, so they grow and shrink in place; their pages are brought in by one call for the asked
// size, and on growth for double what is in memory (one call in place of a fault per page). Shrinking clears the
// bytes it cuts off and gives the pages above the new size back once more than GIVE_BACK_BYTES of
// them may be in memory (a block that shrinks and grows by a little keeps its pages). Invariant:
// every byte past the block's size is zero, so growth yields zero bytes without writing them.
//
// A freed 64 KiB mapping is cleared and kept (up to SPARE_REGIONS of them, 32 MiB) for the next block of
// that reservation: clearing pages already in memory costs a tenth of what the kernel's first
// touch of a fresh page costs, and the unmap and map calls go too. Builds with AddressSanitizer
// unmap every freed block, so that a use after the free still faults.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernelInt.h"
#include "platform/kernel/memory.h"

namespace {

constexpr std::size_t IN_PLACE_RESERVE = 65536;
constexpr std::size_t GIVE_BACK_BYTES = 16384;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t SPARE_REGIONS = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t SPARE_REGIONS = 0;
#else
constexpr std::size_t SPARE_REGIONS = 512;
#endif
#else
constexpr std::size_t SPARE_REGIONS = 512;
#endif

// A freed mapping of IN_PLACE_RESERVE bytes, all zero, whose first `touched` bytes may be in memory.
struct SpareRegion {
  std::byte* base;
  std::size_t touched;
};

struct GlobalBlock {
  std::byte* base = nullptr;
  std::size_t reserved = 0;   // bytes of address space
  std::size_t touched = 0;    // bytes from base that may be in memory, whole pages
  DWORD size = 0;             // bytes asked for
  UINT flags = 0;             // GMEM_MOVEABLE and GMEM_DISCARDABLE as given
  int lockCount = 0;
};

struct GlobalMemoryState {
  HandleTable<GlobalBlock> table{0x1000, GLOBAL_HANDLE_LIMIT};  // written by every call here
  AddressIndex index;
  FailureCountdown failure;  // set by tests
  SpareRegion spare[SPARE_REGIONS + 1];
  std::size_t spareCount = 0;
};

GlobalMemoryState global;

std::size_t PageSize() {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t RoundToPages(std::size_t bytes) {
  std::size_t page = PageSize();
  return (bytes + page - 1) / page * page;
}

std::size_t ReserveFor(std::size_t size) { return std::max(IN_PLACE_RESERVE, RoundToPages(size)); }

// Maps `reserved` bytes, accessible and not yet backed by memory; null on failure.
std::byte* MapRegion(std::size_t reserved) {
  void* base = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return base == MAP_FAILED ? nullptr : static_cast<std::byte*>(base);
}

// Brings the block's pages up to `end` into memory in one call (they read as zero); the kernel
// commits them on first touch anyway where it cannot.
void Populate(GlobalBlock& block, std::size_t end) {
  if (end <= block.touched) return;
#ifdef MADV_POPULATE_WRITE
  madvise(block.base + block.touched, end - block.touched, MADV_POPULATE_WRITE);
#endif
  block.touched = end;
}

// Resizes the block within its reservation. Growth only notes how far the block may be in memory;
// shrinking clears the bytes cut off, or hands whole pages back to the kernel, which reads them as
// zero when they are touched again.
void ResizeInPlace(GlobalBlock& block, std::size_t newSize) {
  if (newSize < block.size) {
    const std::size_t kept = RoundToPages(newSize);
    if (block.touched - kept > GIVE_BACK_BYTES) {
      if (kept > newSize) std::memset(block.base + newSize, 0, std::min<std::size_t>(kept, block.size) - newSize);
      madvise(block.base + kept, block.touched - kept, MADV_DONTNEED);
      block.touched = kept;
    } else {
      std::memset(block.base + newSize, 0, block.size - newSize);
    }
  } else if (block.reserved == IN_PLACE_RESERVE) {
    // A block in its own 64 KiB grows by doubling what is in memory, so that a heap growing by a
    // few pages at a time costs a few calls and not a fault per page.
    const std::size_t wanted = RoundToPages(newSize);
    if (wanted > block.touched) Populate(block, std::max(wanted, std::min(block.reserved, block.touched * 2)));
  } else {
    block.touched = std::max(block.touched, RoundToPages(newSize));
  }
  block.size = static_cast<DWORD>(newSize);
}

// A mapping for a new block of `size` bytes: a spare one when the block takes IN_PLACE_RESERVE.
bool MapNewBlock(GlobalBlock& block, std::size_t size) {
  block.reserved = ReserveFor(size);
  block.touched = 0;
  if (block.reserved == IN_PLACE_RESERVE && global.spareCount > 0) {
    const SpareRegion& spare = global.spare[--global.spareCount];
    block.base = spare.base;
    block.touched = spare.touched;
  } else {
    block.base = MapRegion(block.reserved);
    if (block.base == nullptr) return false;
  }
  // A block in its own 64 KiB has its asked pages brought in at once; a larger one commits by touch.
  if (block.reserved == IN_PLACE_RESERVE) {
    Populate(block, RoundToPages(size));
  } else {
    block.touched = std::max(block.touched, RoundToPages(size));
  }
  return true;
}

// Gives a freed block's mapping back, or keeps it cleared as a spare.
void UnmapBlock(const GlobalBlock& block) {
  if (block.reserved == IN_PLACE_RESERVE && global.spareCount < SPARE_REGIONS) {
    std::memset(block.base, 0, block.size);  // the bytes past the size are zero already
    global.spare[global.spareCount++] = SpareRegion{block.base, block.touched};
    return;
  }
  munmap(block.base, block.reserved);
}

// Moves the block into a new, larger reservation; false when it cannot be had.
bool MoveBlock(HGLOBAL handle, GlobalBlock& block, std::size_t newSize) {
  std::size_t reserved = std::max(ReserveFor(newSize), std::min<std::size_t>(block.reserved * 2, GLOBAL_MAX_BLOCK));
  std::byte* base = MapRegion(reserved);
  if (base == nullptr) return false;
  std::memcpy(base, block.base, block.size);
  UnmapBlock(block);
  global.index.Erase(block.base);
  block.base = base;
  block.reserved = reserved;
  block.touched = RoundToPages(newSize);
  block.size = static_cast<DWORD>(newSize);
  global.index.Insert(base, handle);
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD size) {
  if (size > GLOBAL_MAX_BLOCK) return 0;
  if (global.table.live >= global.table.limit) return 0;
  if (global.failure.Strike()) return 0;
  GlobalBlock block;
  if (!MapNewBlock(block, size)) return 0;
  block.size = size;
  block.flags = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE);
  HGLOBAL handle = AddBlock(global.table, global.index, block);
  if (handle == 0) UnmapBlock(block);
  return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, DWORD size, UINT flags) {
  GlobalBlock* block = global.table.Find(handle);
  if (block == nullptr) return 0;
  if (flags & GMEM_MODIFY) {
    ModifyBlockFlags(*block, flags, GMEM_MOVEABLE, GMEM_DISCARDABLE);
    return handle;
  }
  if (size > GLOBAL_MAX_BLOCK) return 0;
  if (size > block->size && global.failure.Strike()) return 0;
  if (size <= block->reserved) {
    ResizeInPlace(*block, size);
    return handle;
  }
  if (!MayMoveBlock(*block, flags, GMEM_MOVEABLE)) return 0;
  return MoveBlock(handle, *block, size) ? handle : 0;
}

void* GlobalLock(HGLOBAL handle) { return LockBlock(global.table, handle); }

BOOL GlobalUnlock(HGLOBAL handle) { return UnlockBlock(global.table, handle); }

DWORD GlobalSize(HGLOBAL handle) {
  GlobalBlock* block = global.table.Find(handle);
  return block == nullptr ? 0 : block->size;
}

UINT GlobalFlags(HGLOBAL handle) {
  GlobalBlock* block = global.table.Find(handle);
  if (block == nullptr) return 0;
  UINT locks = static_cast<UINT>(std::min(block->lockCount, 255));
  return static_cast<UINT>(locks | (block->flags & GMEM_DISCARDABLE));
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  GlobalBlock* block = global.table.Find(handle);
  if (block == nullptr) return handle;
  global.index.Erase(block->base);
  UnmapBlock(*block);
  global.table.Remove(handle);
  return 0;
}

HGLOBAL GlobalHandle(const void* address) { return FindBlockContaining(global.table, global.index, address); }

void SetGlobalFailureCountdown(int n) { global.failure.Set(n); }

int GetGlobalBlockCount() { return global.table.live; }

void ResetGlobalMemory() {
  global.table.ForEach([](HGLOBAL, GlobalBlock& block) { munmap(block.base, block.reserved); });
  for (std::size_t i = 0; i < global.spareCount; ++i) munmap(global.spare[i].base, IN_PLACE_RESERVE);
  global.spareCount = 0;
  global.table.Clear();
  global.index.byBase.clear();
  global.failure.Set(0);
}
