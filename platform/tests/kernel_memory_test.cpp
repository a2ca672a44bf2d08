// Global and local memory: exact sizes, lock counts, zero growth, blocks that keep their address,
// interior-pointer lookup, injected failures and the handle limit.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

class GlobalMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMemoryForTests(); }
  void TearDown() override { ResetMemoryForTests(); }
};

bool AllZero(const void* bytes, std::size_t from, std::size_t to) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = from; i < to; ++i)
    if (at[i] != 0) return false;
  return true;
}

TEST_F(GlobalMemoryTest, SizeIsExactAndBytesStartZero) {
  for (DWORD size : {DWORD{0}, DWORD{1}, DWORD{1000}, DWORD{65472}, DWORD{65536}, DWORD{200000}}) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    ASSERT_NE(block, 0) << size;
    EXPECT_EQ(GlobalSize(block), size);
    void* bytes = GlobalLock(block);
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(AllZero(bytes, 0, size)) << size;
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), 0);
  }
  EXPECT_EQ(GetGlobalBlockCount(), 0);
  EXPECT_EQ(GlobalAlloc(GHND, GLOBAL_MAX_BLOCK + 1), 0);
}

// Blocks written full, shrunk, grown and freed, many at once: every new block's bytes are zero up
// to the end of its 64 KiB (where freed mappings serve again) and past its size after growth.
TEST_F(GlobalMemoryTest, BlocksMadeAfterFreedOnesStartZero) {
  for (int round = 0; round < 3; ++round) {
    std::vector<HGLOBAL> blocks;
    for (int i = 0; i < 100; ++i) {
      const auto size = static_cast<DWORD>(1000 + 650 * i);
      HGLOBAL block = GlobalAlloc(GHND, size);
      ASSERT_NE(block, 0);
      auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
      ASSERT_TRUE(AllZero(bytes, 0, size)) << round << " " << i;
      std::memset(bytes, 0xA5, size);
      GlobalUnlock(block);
      if (i % 3 == 0) {
        ASSERT_EQ(GlobalReAlloc(block, size / 2, 0), block);
        ASSERT_EQ(GlobalReAlloc(block, 65536, 0), block);
        bytes = static_cast<unsigned char*>(GlobalLock(block));
        EXPECT_TRUE(AllZero(bytes, size / 2, 65536)) << round << " " << i;
        GlobalUnlock(block);
      }
      blocks.push_back(block);
    }
    for (HGLOBAL block : blocks) ASSERT_EQ(GlobalFree(block), 0);
    EXPECT_EQ(GetGlobalBlockCount(), 0);
  }
}

TEST_F(GlobalMemoryTest, LockCountSitsInTheLowByteOfTheFlags) {
  HGLOBAL block = GlobalAlloc(GHND | GMEM_DISCARDABLE, 64);
  void* first = GlobalLock(block);
  EXPECT_EQ(GlobalLock(block), first);
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
  EXPECT_NE(GlobalFlags(block) & GMEM_DISCARDABLE, 0u);
  EXPECT_EQ(GlobalUnlock(block), TRUE);   // still locked once
  EXPECT_EQ(GlobalUnlock(block), FALSE);  // unlocked now
  EXPECT_EQ(GlobalUnlock(block), FALSE);  // was not locked
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
}

TEST_F(GlobalMemoryTest, BadHandlesAreRefused) {
  HGLOBAL block = GlobalAlloc(GHND, 16);
  EXPECT_EQ(GlobalFree(block), 0);
  EXPECT_EQ(GlobalFree(block), block);  // freed twice
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GlobalReAlloc(block, 32, 0), 0);
  EXPECT_EQ(GlobalLock(0), nullptr);
}

// A region of the sub-heaps grows and shrinks up to 64 KiB and must never move, locked or not; the
// bytes that growth adds must be zero even where the block was larger before.
TEST_F(GlobalMemoryTest, SmallBlocksGrowAndShrinkInPlaceWithZeroGrowth) {
  for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE}) {
    for (bool locked : {true, false}) {
      HGLOBAL block = GlobalAlloc(flags, 16);
      auto* base = static_cast<unsigned char*>(GlobalLock(block));
      if (!locked) GlobalUnlock(block);
      std::memset(base, 0xAB, 16);
      DWORD size = 16;
      for (DWORD next : {DWORD{100}, DWORD{4097}, DWORD{30000}, DWORD{65472}, DWORD{65536}}) {
        ASSERT_EQ(GlobalReAlloc(block, next, GMEM_MOVEABLE), block);
        ASSERT_EQ(GlobalLock(block), base);
        GlobalUnlock(block);
        EXPECT_TRUE(AllZero(base, size, next)) << next;
        std::memset(base + size, 0xCD, next - size);
        size = next;
      }
      ASSERT_EQ(GlobalReAlloc(block, 10, 0), block);
      EXPECT_EQ(GlobalSize(block), 10u);
      ASSERT_EQ(GlobalReAlloc(block, 40000, 0), block);
      ASSERT_EQ(GlobalLock(block), base);
      GlobalUnlock(block);
      EXPECT_EQ(base[9], 0xAB);
      EXPECT_TRUE(AllZero(base, 10, 40000));
      GlobalFree(block);
    }
  }
}

TEST_F(GlobalMemoryTest, ShrinkingGivesPagesBack) {
  HGLOBAL block = GlobalAlloc(GHND, 65536);
  auto* base = static_cast<unsigned char*>(GlobalLock(block));
  std::memset(base, 1, 65536);
  ASSERT_EQ(GlobalReAlloc(block, 100, 0), block);
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(65536 / page);
  ASSERT_EQ(mincore(base, 65536, resident.data()), 0);
  for (std::size_t i = 1; i < resident.size(); ++i) EXPECT_EQ(resident[i] & 1, 0) << "page " << i;
}

// A block that shrinks by a little keeps its pages, yet what it cut off reads as zero when it
// grows again; shrinking step by step still gives the pages back once enough lie above the size.
TEST_F(GlobalMemoryTest, SmallShrinksKeepPagesAndClearTheBytesCutOff) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  HGLOBAL block = GlobalAlloc(GHND, 20000);
  auto* base = static_cast<unsigned char*>(GlobalLock(block));
  std::memset(base, 0xEE, 20000);
  ASSERT_EQ(GlobalReAlloc(block, 12000, 0), block);
  std::vector<unsigned char> resident(65536 / page);
  ASSERT_EQ(mincore(base, 65536, resident.data()), 0);
  EXPECT_EQ(resident[12000 / page + 1] & 1, 1);  // a page past the new size is kept
  ASSERT_EQ(GlobalReAlloc(block, 20000, 0), block);
  EXPECT_EQ(base[11999], 0xEE);
  EXPECT_TRUE(AllZero(base, 12000, 20000));

  std::memset(base, 0xEE, 20000);
  ASSERT_EQ(GlobalReAlloc(block, 65536, 0), block);
  std::memset(base, 0xEE, 65536);
  for (DWORD size = 65536 - 1000; size > 1000; size -= 1000) ASSERT_EQ(GlobalReAlloc(block, size, 0), block);
  ASSERT_EQ(GlobalReAlloc(block, 100, 0), block);
  ASSERT_EQ(mincore(base, 65536, resident.data()), 0);
  std::size_t kept = 0;
  for (std::size_t i = 1; i < resident.size(); ++i) kept += resident[i] & 1u;
  EXPECT_LE(kept * page, std::size_t{16384});
  ASSERT_EQ(GlobalReAlloc(block, 65536, 0), block);
  EXPECT_EQ(base[99], 0xEE);
  EXPECT_TRUE(AllZero(base, 100, 65536));
  GlobalFree(block);
}

TEST_F(GlobalMemoryTest, LargeBlocksMoveOnlyWhenUnlockedAndAllowed) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 70000);
  EXPECT_EQ(GlobalReAlloc(fixed, 400000, 0), 0);  // fixed: may not move
  EXPECT_EQ(GlobalSize(fixed), 70000u);
  EXPECT_EQ(GlobalReAlloc(fixed, 400000, GMEM_MOVEABLE), fixed);  // the call allows it

  HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 70000);
  auto* before = static_cast<unsigned char*>(GlobalLock(moveable));
  before[69999] = 7;
  EXPECT_EQ(GlobalReAlloc(moveable, 400000, GMEM_MOVEABLE), 0);  // locked
  GlobalUnlock(moveable);
  ASSERT_EQ(GlobalReAlloc(moveable, 400000, 0), moveable);
  auto* after = static_cast<unsigned char*>(GlobalLock(moveable));
  EXPECT_EQ(after[69999], 7);
  EXPECT_TRUE(AllZero(after, 70000, 400000));
  EXPECT_EQ(GlobalHandle(after + 399999), moveable);

  HGLOBAL modified = GlobalAlloc(GMEM_FIXED, 70000);
  EXPECT_EQ(GlobalReAlloc(modified, 0, GMEM_MODIFY | GMEM_MOVEABLE), modified);
  EXPECT_EQ(GlobalSize(modified), 70000u);  // GMEM_MODIFY keeps the size
  EXPECT_EQ(GlobalReAlloc(modified, 400000, 0), modified);
}

TEST_F(GlobalMemoryTest, GlobalHandleFindsTheBlockOfAnyInteriorAddress) {
  HGLOBAL a = GlobalAlloc(GHND, 100);
  HGLOBAL b = GlobalAlloc(GHND, 65472);
  HGLOBAL empty = GlobalAlloc(GHND, 0);
  auto* baseA = static_cast<unsigned char*>(GlobalLock(a));
  auto* baseB = static_cast<unsigned char*>(GlobalLock(b));
  EXPECT_EQ(GlobalHandle(baseA), a);
  EXPECT_EQ(GlobalHandle(baseA + 99), a);
  EXPECT_EQ(GlobalHandle(baseA + 100), 0);  // past the size, though inside the reservation
  EXPECT_EQ(GlobalHandle(baseB + 40000), b);
  EXPECT_EQ(GlobalHandle(GlobalLock(empty)), empty);
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), 0);
  GlobalFree(b);
  EXPECT_EQ(GlobalHandle(baseB + 40000), 0);
}

TEST_F(GlobalMemoryTest, InjectedFailureHitsTheNthAllocationOrGrowthOnce) {
  SetGlobalFailureCountdown(2);
  HGLOBAL first = GlobalAlloc(GHND, 10);
  EXPECT_NE(first, 0);
  EXPECT_EQ(GlobalAlloc(GHND, 10), 0);
  EXPECT_NE(GlobalAlloc(GHND, 10), 0);

  SetGlobalFailureCountdown(2);
  EXPECT_EQ(GlobalReAlloc(first, 5, 0), first);   // shrinking does not count
  EXPECT_EQ(GlobalReAlloc(first, 20, 0), first);  // growth 1
  EXPECT_EQ(GlobalReAlloc(first, 30, 0), 0);      // growth 2 fails
  EXPECT_EQ(GlobalSize(first), 20u);              // and leaves the block as it was
  SetGlobalFailureCountdown(0);
  EXPECT_EQ(GlobalReAlloc(first, 30, 0), first);
}

TEST_F(GlobalMemoryTest, FullHandleTableGivesZeroUntilABlockIsFreed) {
  std::vector<HGLOBAL> blocks;
  for (;;) {
    HGLOBAL block = GlobalAlloc(GHND, 8);
    if (block == 0) break;
    blocks.push_back(block);
    ASSERT_LE(blocks.size(), static_cast<std::size_t>(GLOBAL_HANDLE_LIMIT));
  }
  EXPECT_EQ(blocks.size(), static_cast<std::size_t>(GLOBAL_HANDLE_LIMIT));
  EXPECT_EQ(GetGlobalBlockCount(), GLOBAL_HANDLE_LIMIT);
  GlobalFree(blocks[17]);
  EXPECT_NE(GlobalAlloc(GHND, 8), 0);
  ResetMemoryForTests();
  EXPECT_EQ(GetGlobalBlockCount(), 0);
}

// Freed handles come back in the order they were freed, and only when no other handle is free;
// near a full table this costs no search.
TEST_F(GlobalMemoryTest, FreedHandlesComeBackOldestFirst) {
  std::vector<HGLOBAL> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(GlobalAlloc(GHND, 8));
  GlobalFree(blocks[7]);
  GlobalFree(blocks[3]);
  GlobalFree(blocks[5]);
  EXPECT_EQ(GlobalAlloc(GHND, 8), blocks[7]);
  EXPECT_EQ(GlobalAlloc(GHND, 8), blocks[3]);
  GlobalFree(blocks[0]);
  EXPECT_EQ(GlobalAlloc(GHND, 8), blocks[5]);
  EXPECT_EQ(GlobalAlloc(GHND, 8), blocks[0]);
  EXPECT_EQ(GlobalAlloc(GHND, 8), static_cast<HGLOBAL>(blocks[9] + 1));  // none free: a new slot
}

class LocalMemoryTest : public GlobalMemoryTest {};

TEST_F(LocalMemoryTest, SizesLocksAndZeroGrowth) {
  HLOCAL block = LocalAlloc(LHND, 10);
  ASSERT_NE(block, 0);
  EXPECT_EQ(LocalSize(block), 10u);
  auto* base = static_cast<unsigned char*>(LocalLock(block));
  EXPECT_EQ(LocalFlags(block) & LMEM_LOCKCOUNT, 1u);
  std::memset(base, 0xEE, 10);
  ASSERT_EQ(LocalReAlloc(block, 3, 0), block);
  ASSERT_EQ(LocalReAlloc(block, 12, 0), block);  // still within its room: in place
  EXPECT_EQ(LocalLock(block), base);
  EXPECT_TRUE(AllZero(base, 3, 12));
  EXPECT_EQ(LocalHandle(base + 11), block);
  EXPECT_EQ(LocalHandle(base + 12), 0);
  EXPECT_EQ(LocalUnlock(block), TRUE);
  EXPECT_EQ(LocalUnlock(block), FALSE);
  EXPECT_EQ(LocalFree(block), 0);
  EXPECT_EQ(LocalFree(block), block);
  EXPECT_EQ(GetLocalBlockCount(), 0);
}

TEST_F(LocalMemoryTest, BlocksMoveOnlyWhenUnlockedAndAllowed) {
  HLOCAL fixed = LocalAlloc(LMEM_FIXED, 8);
  EXPECT_EQ(LocalReAlloc(fixed, 5000, 0), 0);
  EXPECT_EQ(LocalSize(fixed), 8u);
  EXPECT_EQ(LocalReAlloc(fixed, 5000, LMEM_MOVEABLE), fixed);

  HLOCAL moveable = LocalAlloc(LMEM_MOVEABLE, 8);
  auto* base = static_cast<unsigned char*>(LocalLock(moveable));
  base[7] = 9;
  EXPECT_EQ(LocalReAlloc(moveable, 5000, 0), 0);  // locked
  LocalUnlock(moveable);
  ASSERT_EQ(LocalReAlloc(moveable, 5000, 0), moveable);
  auto* moved = static_cast<unsigned char*>(LocalLock(moveable));
  EXPECT_EQ(moved[7], 9);
  EXPECT_TRUE(AllZero(moved, 8, 5000));
}

TEST_F(LocalMemoryTest, InjectedFailureHitsTheNthAllocationOrGrowth) {
  SetLocalFailureCountdown(1);
  EXPECT_EQ(LocalAlloc(LHND, 4), 0);
  HLOCAL block = LocalAlloc(LHND, 4);
  ASSERT_NE(block, 0);
  SetLocalFailureCountdown(1);
  EXPECT_EQ(LocalReAlloc(block, 400, LMEM_MOVEABLE), 0);
  EXPECT_EQ(LocalSize(block), 4u);
  EXPECT_EQ(LocalReAlloc(block, 400, LMEM_MOVEABLE), block);
}

}  // namespace
