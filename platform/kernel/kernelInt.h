// Private to the KERNEL stand-in: the handle table shared by memory, files and libraries, the
// address index that maps an address inside a block back to its handle, and failure countdowns.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/types.h"

// A table of records reached by 16-bit handles `first` .. `first + limit - 1`. Adding and removing
// take constant time: freed slots wait in a queue and are handed out again in the order they were
// freed, so a freed handle comes back only after every handle that was free before it (a stale
// handle rarely meets a new record); the table grows by a slot only when the queue is empty.
template <class Record>
struct HandleTable {
  HANDLE first;
  int limit;
  std::vector<Record> records;  // grows up to `limit`
  std::vector<bool> used;
  std::deque<int> freeSlots;    // indexes of unused slots below records.size(), oldest first
  int live = 0;

  HandleTable(HANDLE firstHandle, int maxCount) : first(firstHandle), limit(maxCount) {}

  // Returns the live record of `handle`, or null.
  Record* Find(HANDLE handle) {
    int index = static_cast<int>(handle) - static_cast<int>(first);
    if (index < 0 || index >= static_cast<int>(records.size()) || !used[static_cast<std::size_t>(index)])
      return nullptr;
    return &records[static_cast<std::size_t>(index)];
  }

  // Stores `record` and returns its handle, or 0 when the table is full.
  HANDLE Add(const Record& record) {
    if (!freeSlots.empty()) {
      int index = freeSlots.front();
      freeSlots.pop_front();
      return Place(index, record);
    }
    int count = static_cast<int>(records.size());
    if (count >= limit) return 0;
    records.push_back(record);
    used.push_back(false);
    return Place(count, record);
  }

  // Frees the slot of `handle` (which must be live).
  void Remove(HANDLE handle) {
    std::size_t index = static_cast<std::size_t>(handle - first);
    used[index] = false;
    records[index] = Record{};
    freeSlots.push_back(static_cast<int>(index));
    --live;
  }

  // Calls `visit(handle, record)` for every live record.
  template <class Visit>
  void ForEach(Visit&& visit) {
    for (std::size_t index = 0; index < records.size(); ++index)
      if (used[index]) visit(static_cast<HANDLE>(first + index), records[index]);
  }

  void Clear() {
    records.clear();
    used.clear();
    freeSlots.clear();
    live = 0;
  }

 private:
  HANDLE Place(int index, const Record& record) {
    records[static_cast<std::size_t>(index)] = record;
    used[static_cast<std::size_t>(index)] = true;
    ++live;
    return static_cast<HANDLE>(first + index);
  }
};

// Maps block base addresses to handles; finds the block that contains an address.
struct AddressIndex {
  std::map<std::uintptr_t, HANDLE> byBase;

  void Insert(const void* base, HANDLE handle) { byBase[reinterpret_cast<std::uintptr_t>(base)] = handle; }
  void Erase(const void* base) { byBase.erase(reinterpret_cast<std::uintptr_t>(base)); }

  // Returns the handle of the block whose base is the highest at or below `address`, with that
  // base in `base`; 0 when there is none. The caller checks the block's extent.
  HANDLE FindBelow(const void* address, std::uintptr_t& base) const {
    auto at = reinterpret_cast<std::uintptr_t>(address);
    auto it = byBase.upper_bound(at);
    if (it == byBase.begin()) return 0;
    --it;
    base = it->first;
    return it->second;
  }
};

// The n-th call of Strike() from SetCountdown(n) on returns true, once; 0 switches it off.
struct FailureCountdown {
  int remaining = 0;
  void Set(int n) { remaining = n > 0 ? n : 0; }
  bool Strike() {
    if (remaining <= 0) return false;
    return --remaining == 0;
  }
};

// Memory blocks (global and local) share these: a record with `base`, `size` and `lockCount`.

// Returns the block's address after raising its lock count, or null for a bad handle.
template <class Block>
void* LockBlock(HandleTable<Block>& table, HANDLE handle) {
  Block* block = table.Find(handle);
  if (block == nullptr) return nullptr;
  ++block->lockCount;
  return block->base;
}

// Lowers the lock count; TRUE while the block stays locked.
template <class Block>
BOOL UnlockBlock(HandleTable<Block>& table, HANDLE handle) {
  Block* block = table.Find(handle);
  if (block == nullptr || block->lockCount == 0) return FALSE;
  --block->lockCount;
  return block->lockCount > 0 ? TRUE : FALSE;
}

// Returns the handle of the block whose bytes contain `address` (its base for a block of 0 bytes).
template <class Block>
HANDLE FindBlockContaining(HandleTable<Block>& table, const AddressIndex& index, const void* address) {
  std::uintptr_t base = 0;
  HANDLE handle = index.FindBelow(address, base);
  if (handle == 0) return 0;
  const Block* block = table.Find(handle);
  std::uintptr_t extent = block->size > 0 ? block->size : 1;
  return reinterpret_cast<std::uintptr_t>(address) - base < extent ? handle : 0;
}

// Stores a new block and indexes its base; 0 when the table is full (the caller releases it).
template <class Block>
HANDLE AddBlock(HandleTable<Block>& table, AddressIndex& index, const Block& block) {
  HANDLE handle = table.Add(block);
  if (handle != 0) index.Insert(block.base, handle);
  return handle;
}

// Applies a GMEM_MODIFY / LMEM_MODIFY change: a block can become moveable (never fixed again), and
// its discardable bits (`discardableMask`) are set as given.
template <class Block>
void ModifyBlockFlags(Block& block, UINT flags, UINT moveable, UINT discardableMask) {
  if (flags & moveable) block.flags |= moveable;
  block.flags = static_cast<UINT>((block.flags & ~discardableMask) | (flags & discardableMask));
}

// A block may move when it is unlocked and either moveable or the call allows it (`moveable` in
// `flags`).
template <class Block>
bool MayMoveBlock(const Block& block, UINT flags, UINT moveable) {
  return block.lockCount == 0 && ((block.flags & moveable) || (flags & moveable));
}

// Files (files.cpp): opens an already resolved Linux path with the open(2) flags and gives it a file
// handle, counting in the open-failure countdown; HFILE_ERROR with errno set on failure. The
// profile functions read and write their files through it and the _l functions.
HFILE OpenResolvedFile(const std::string& linuxPath, int flags);
// True when the open-failure countdown strikes now (LoadLibrary counts in it too).
bool StrikeFileOpenFailure();

// Resets of the areas, called by ResetMemoryForTests and ResetKernelForTests.
void ResetGlobalMemory();
void ResetLocalMemory();
