// Global memory: 16-bit handles to blocks in reserved address space.
//
// Each block owns one reservation (mmap without access). Blocks of up to 64 KiB reserve 64 KiB,
// so they grow and shrink in place; pages are made accessible as the size grows and are given back
// (and made inaccessible again) as it shrinks. Invariant: every byte of the accessible pages past
// the block's size is zero, so growth yields zero bytes without writing them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernelInt.h"
#include "platform/kernel/memory.h"

namespace {

constexpr std::size_t IN_PLACE_RESERVE = 65536;

struct GlobalBlock {
  std::byte* base = nullptr;
  std::size_t reserved = 0;   // bytes of address space
  std::size_t committed = 0;  // accessible bytes from base, whole pages
  DWORD size = 0;             // bytes asked for
  UINT flags = 0;             // GMEM_MOVEABLE and GMEM_DISCARDABLE as given
  int lockCount = 0;
};

struct GlobalMemoryState {
  HandleTable<GlobalBlock> table{0x1000, GLOBAL_HANDLE_LIMIT};  // written by every call here
  AddressIndex index;
  FailureCountdown failure;  // set by tests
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

// Reserves `reserved` bytes and makes the first `committed` accessible; null on failure.
std::byte* MapRegion(std::size_t reserved, std::size_t committed) {
  void* base = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  if (committed > 0 && mprotect(base, committed, PROT_READ | PROT_WRITE) != 0) {
    munmap(base, reserved);
    return nullptr;
  }
  return static_cast<std::byte*>(base);
}

// Resizes the block within its reservation; false when pages cannot be made accessible.
bool ResizeInPlace(GlobalBlock& block, std::size_t newSize) {
  std::size_t newCommitted = RoundToPages(newSize);
  if (newCommitted > block.committed) {
    if (mprotect(block.base + block.committed, newCommitted - block.committed, PROT_READ | PROT_WRITE) != 0)
      return false;
  } else if (newCommitted < block.committed) {
    // Pages given back read as zero when they are made accessible again.
    madvise(block.base + newCommitted, block.committed - newCommitted, MADV_DONTNEED);
    mprotect(block.base + newCommitted, block.committed - newCommitted, PROT_NONE);
  }
  if (newSize < block.size) {
    std::size_t zeroEnd = std::min<std::size_t>(block.size, newCommitted);
    if (zeroEnd > newSize) std::memset(block.base + newSize, 0, zeroEnd - newSize);
  }
  block.committed = newCommitted;
  block.size = static_cast<DWORD>(newSize);
  return true;
}

// Moves the block into a new, larger reservation; false when it cannot be had.
bool MoveBlock(HGLOBAL handle, GlobalBlock& block, std::size_t newSize) {
  std::size_t reserved = std::max(ReserveFor(newSize), std::min<std::size_t>(block.reserved * 2, GLOBAL_MAX_BLOCK));
  std::byte* base = MapRegion(reserved, RoundToPages(newSize));
  if (base == nullptr) return false;
  std::memcpy(base, block.base, block.size);
  munmap(block.base, block.reserved);
  global.index.Erase(block.base);
  block.base = base;
  block.reserved = reserved;
  block.committed = RoundToPages(newSize);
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
  block.reserved = ReserveFor(size);
  block.committed = RoundToPages(size);
  block.base = MapRegion(block.reserved, block.committed);
  if (block.base == nullptr) return 0;
  block.size = size;
  block.flags = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE);
  HGLOBAL handle = AddBlock(global.table, global.index, block);
  if (handle == 0) munmap(block.base, block.reserved);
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
  if (size <= block->reserved) return ResizeInPlace(*block, size) ? handle : 0;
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
  munmap(block->base, block->reserved);
  global.table.Remove(handle);
  return 0;
}

HGLOBAL GlobalHandle(const void* address) { return FindBlockContaining(global.table, global.index, address); }

void SetGlobalFailureCountdown(int n) { global.failure.Set(n); }

int GetGlobalBlockCount() { return global.table.live; }

void ResetGlobalMemory() {
  global.table.ForEach([](HGLOBAL, GlobalBlock& block) { munmap(block.base, block.reserved); });
  global.table.Clear();
  global.index.byBase.clear();
  global.failure.Set(0);
}
