// Local memory: the module's local heap as 16-bit handles to blocks from the C heap.
//
// A block is given some room beyond its size (rounded up to 16 bytes) and grows in place within it;
// past it, a block moves only when it may. Invariant: the room past the size is zero, so growth
// yields zero bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernelInt.h"
#include "platform/kernel/memory.h"

namespace {

struct LocalBlock {
  std::byte* base = nullptr;
  UINT size = 0;
  std::size_t room = 0;  // bytes at `base`
  UINT flags = 0;        // LMEM_MOVEABLE and LMEM_DISCARDABLE as given
  int lockCount = 0;
};

struct LocalMemoryState {
  HandleTable<LocalBlock> table{0x6000, LOCAL_HANDLE_LIMIT};  // written by every call here
  AddressIndex index;
  FailureCountdown failure;  // set by tests
};

LocalMemoryState local;

std::size_t RoomFor(std::size_t size) { return std::max<std::size_t>(16, (size + 15) / 16 * 16); }

}  // namespace

HLOCAL LocalAlloc(UINT flags, UINT size) {
  if (local.table.live >= local.table.limit) return 0;
  if (local.failure.Strike()) return 0;
  LocalBlock block;
  block.room = RoomFor(size);
  block.base = static_cast<std::byte*>(std::calloc(block.room, 1));
  if (block.base == nullptr) return 0;
  block.size = size;
  block.flags = flags & (LMEM_MOVEABLE | LMEM_DISCARDABLE);
  HLOCAL handle = AddBlock(local.table, local.index, block);
  if (handle == 0) std::free(block.base);
  return handle;
}

HLOCAL LocalReAlloc(HLOCAL handle, UINT size, UINT flags) {
  LocalBlock* block = local.table.Find(handle);
  if (block == nullptr) return 0;
  if (flags & LMEM_MODIFY) {
    ModifyBlockFlags(*block, flags, LMEM_MOVEABLE, LMEM_DISCARDABLE);
    return handle;
  }
  if (size > block->size && local.failure.Strike()) return 0;
  if (size <= block->room) {
    if (size < block->size) std::memset(block->base + size, 0, block->size - size);
    block->size = size;
    return handle;
  }
  if (!MayMoveBlock(*block, flags, LMEM_MOVEABLE)) return 0;
  std::size_t room = RoomFor(size);
  auto* data = static_cast<std::byte*>(std::calloc(room, 1));
  if (data == nullptr) return 0;
  std::memcpy(data, block->base, block->size);
  local.index.Erase(block->base);
  std::free(block->base);
  block->base = data;
  block->room = room;
  block->size = size;
  local.index.Insert(data, handle);
  return handle;
}

void* LocalLock(HLOCAL handle) { return LockBlock(local.table, handle); }

BOOL LocalUnlock(HLOCAL handle) { return UnlockBlock(local.table, handle); }

UINT LocalSize(HLOCAL handle) {
  LocalBlock* block = local.table.Find(handle);
  return block == nullptr ? 0 : block->size;
}

UINT LocalFlags(HLOCAL handle) {
  LocalBlock* block = local.table.Find(handle);
  return block == nullptr ? 0 : static_cast<UINT>(std::min(block->lockCount, 255));
}

HLOCAL LocalFree(HLOCAL handle) {
  LocalBlock* block = local.table.Find(handle);
  if (block == nullptr) return handle;
  local.index.Erase(block->base);
  std::free(block->base);
  local.table.Remove(handle);
  return 0;
}

HLOCAL LocalHandle(const void* address) { return FindBlockContaining(local.table, local.index, address); }

void SetLocalFailureCountdown(int n) { local.failure.Set(n); }

int GetLocalBlockCount() { return local.table.live; }

void ResetLocalMemory() {
  local.table.ForEach([](HLOCAL, LocalBlock& block) { std::free(block.base); });
  local.table.Clear();
  local.index.byBase.clear();
  local.failure.Set(0);
}

void ResetMemoryForTests() {
  ResetGlobalMemory();
  ResetLocalMemory();
}
