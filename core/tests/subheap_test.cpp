// Sub-heaps: block sizes and placement, joining and giving back, reallocation and moves, the heap
// list, out-of-memory reports and recovery points, and a randomised run checked by the walker.
#include "core/subheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/messages.h"
#include "core/corereset.h"
#include "platform/kernel/memory.h"
#include "platform/suite/suite.h"
#include "platform/tests/test_folder.h"
#include "platform/user/msgbox.h"

namespace {

constexpr const char* OUT_OF_MEMORY_TEXT = "Not enough memory for this command.";

// A resource script of our own, so that the out-of-memory box can be told by its text.
void LoadTestStrings() {
  const std::string path = WriteTestFile(
      "subheap_test.qrc", std::string("strings\n4000 \"Sheets\"\n4218 \"") + OUT_OF_MEMORY_TEXT + "\"\nend\n");
  ASSERT_EQ(LoadSuiteScript(path.c_str()), 1) << GetSuiteScriptError();
}

// Boxes shown since the last reset that carry the out-of-memory text.
int CountOutOfMemoryBoxes() {
  int count = 0;
  for (const MessageBoxRecord& box : GetMessageBoxRecords()) count += box.text == OUT_OF_MEMORY_TEXT ? 1 : 0;
  return count;
}

std::string Problem(WORD heap) {
  const char* problem = CheckSubHeap(heap);
  return problem != nullptr ? problem : "";
}

WORD BlockSize(void* p) { return static_cast<WORD>(GetHeapBlock(p)->sizeAndUse & ~1u); }

SubHeapSegment* First(WORD heap) { return &GetSubHeap(heap)->firstSegment; }

// Where a request of n bytes must land when a free block serves it, by the rule itself: the first
// segment whose largest free block fits, the first block of its size-sorted list that fits, and the
// upper part of it when the surplus exceeds 8 bytes. Null when no free block fits.
const void* FreeListChoice(WORD heap, WORD n) {
  const WORD c = static_cast<WORD>(std::max((n + 4 + 7) / 8 * 8, 8));
  SubHeap* header = GetSubHeap(heap);
  for (SubHeapSegment* segment = &header->firstSegment; segment != nullptr; segment = segment->nextSegment) {
    if (segment->largestFree < c) continue;
    auto* base = segment == &header->firstSegment ? reinterpret_cast<unsigned char*>(header)
                                                  : reinterpret_cast<unsigned char*>(segment);
    for (WORD at = segment->firstFree; at != 0;) {
      const auto* block = reinterpret_cast<const HeapBlock*>(base + at);
      const WORD size = static_cast<WORD>(block->sizeAndUse & ~1u);
      if (size >= c) return base + at + (size - c > 8 ? size - c : 0) + 4;
      at = block->nextFree;
    }
  }
  return nullptr;
}

std::ptrdiff_t Distance(const void* from, const void* to) {
  return static_cast<const unsigned char*>(to) - static_cast<const unsigned char*>(from);
}

class SubHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSheetCoreForTests();
    LoadTestStrings();
    baseline = GetGlobalBlockCount();
    heap = CreateSubHeap(7, 0);
    ASSERT_NE(heap, 0);
  }
  void TearDown() override {
    ResetSubHeapState();
    EXPECT_EQ(GetGlobalBlockCount(), baseline);
    SetGlobalFailureCountdown(0);
    ResetSuiteForTests();
  }
  // Failures the allocator raised since the fixture began; it shows none of them itself.
  static int OutOfMemoryRaised() {
    EXPECT_EQ(CountOutOfMemoryBoxes(), 0);
    return static_cast<int>(subHeaps.failuresRaised);
  }

  int baseline = 0;
  WORD heap = 0;
};

TEST_F(SubHeapTest, RequestSizesGiveBlocksOfWholeGranules) {
  struct Case {
    WORD request, block;
  };
  const Case cases[] = {{1, 8}, {4, 8}, {5, 16}, {12, 16}, {13, 24}, {100, 104}, {1000, 1008}, {MAX_HEAP_REQUEST, 65448}};
  for (const Case& c : cases) {
    auto* p = static_cast<unsigned char*>(AllocHeapBlock(heap, c.request));
    ASSERT_NE(p, nullptr) << c.request;
    EXPECT_EQ(BlockSize(p), c.block) << c.request;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << c.request;
    for (WORD i = 0; i < c.request; ++i) ASSERT_EQ(p[i], 0) << c.request;
    EXPECT_EQ(Problem(heap), "");
    FreeHeapBlock(heap, p);
  }
  EXPECT_EQ(First(heap)->top, 0);
  EXPECT_EQ(GetSubHeap(heap)->segmentCount, 1);
  EXPECT_EQ(OutOfMemoryRaised(), 0);
}

TEST_F(SubHeapTest, BadRequestsReportAndReturnNull) {
  EXPECT_EQ(AllocHeapBlock(heap, 0), nullptr);
  EXPECT_EQ(AllocHeapBlock(heap, MAX_HEAP_REQUEST + 1), nullptr);
  EXPECT_EQ(AllocHeapBlock(0, 8), nullptr);
  EXPECT_EQ(AllocHeapBlock(static_cast<WORD>(heap + 1), 8), nullptr);
  EXPECT_EQ(OutOfMemoryRaised(), 4);
  EXPECT_EQ(GetSubHeap(heap)->bytesCarved, 0u);
  EXPECT_EQ(Problem(heap), "");
}

TEST_F(SubHeapTest, LargestBlockFillsAFreshFurtherSegmentWhichFreeingReleases) {
  void* small = AllocHeapBlock(heap, 16);
  void* big = AllocHeapBlock(heap, MAX_HEAP_REQUEST);
  ASSERT_NE(big, nullptr);
  const SubHeap* header = GetSubHeap(heap);
  EXPECT_EQ(header->segmentCount, 2);
  const SubHeapSegment* further = header->firstSegment.nextSegment;
  ASSERT_NE(further, nullptr);
  EXPECT_EQ(further->top, FURTHER_SEGMENT_AREA);
  EXPECT_EQ(further->previousSegment, &header->firstSegment);
  EXPECT_EQ(header->bytesCarved, 24u + FURTHER_SEGMENT_AREA);
  EXPECT_EQ(GetGlobalBlockCount(), baseline + 2);
  EXPECT_EQ(Problem(heap), "");

  FreeHeapBlock(heap, big);
  EXPECT_EQ(header->segmentCount, 1);
  EXPECT_EQ(header->firstSegment.nextSegment, nullptr);
  EXPECT_EQ(GetGlobalBlockCount(), baseline + 1);
  FreeHeapBlock(heap, small);
  EXPECT_EQ(header->segmentCount, 1);  // the first segment stays even when empty
  EXPECT_EQ(header->bytesCarved, 0u);
  EXPECT_EQ(Problem(heap), "");
}

TEST_F(SubHeapTest, NewSegmentsGoBehindTheFirstAndSmallBlocksFillEarlierSegments) {
  std::vector<void*> big;
  for (int i = 0; i < 3; ++i) big.push_back(AllocHeapBlock(heap, 40000));
  const SubHeap* header = GetSubHeap(heap);
  ASSERT_EQ(header->segmentCount, 3);  // the first segment takes one, two further ones the rest
  const SubHeapSegment* newest = header->firstSegment.nextSegment;
  EXPECT_EQ(GlobalHandle(big[2]), GlobalHandle(newest));
  // A small block grows the first segment, which still has room, before any further one.
  void* small = AllocHeapBlock(heap, 100);
  EXPECT_EQ(GlobalHandle(small), heap);
  EXPECT_EQ(Problem(heap), "");
}

TEST_F(SubHeapTest, FreeingTheTopmostBlockReturnsItWithAFreeBlockBelow) {
  void* a = AllocHeapBlock(heap, 28);
  void* b = AllocHeapBlock(heap, 60);
  void* c = AllocHeapBlock(heap, 12);
  const SubHeapSegment* segment = First(heap);
  FreeHeapBlock(heap, b);
  EXPECT_EQ(segment->freeBytes, 64);
  EXPECT_EQ(segment->largestFree, 64);
  EXPECT_EQ(segment->top, 32 + 64 + 16);
  FreeHeapBlock(heap, c);
  EXPECT_EQ(segment->top, 32);
  EXPECT_EQ(segment->freeBytes, 0);
  EXPECT_EQ(segment->firstFree, 0);
  EXPECT_EQ(GetSubHeap(heap)->bytesCarved, 32u);
  EXPECT_EQ(Problem(heap), "");
  FreeHeapBlock(heap, a);
  EXPECT_EQ(segment->top, 0);
  EXPECT_EQ(segment->lastBlock, 0);
  EXPECT_EQ(Problem(heap), "");
}

// The region follows the top in steps: it grows by whole steps and gives space back once more than
// the slack lies unused above the top.
TEST_F(SubHeapTest, RegionsGrowAndShrinkInSteps) {
  std::vector<void*> blocks;
  for (int i = 0; i < 50; ++i) blocks.push_back(AllocHeapBlock(heap, 996));  // 1000-byte blocks
  const DWORD grown = GlobalSize(heap);
  EXPECT_GE(grown, 50u * 1000u);
  EXPECT_LT(grown, 50u * 1000u + 2 * HEAP_REGION_STEP);
  EXPECT_EQ(Problem(heap), "");
  DWORD smallest = grown;
  while (!blocks.empty()) {
    FreeHeapBlock(heap, blocks.back());
    blocks.pop_back();
    const DWORD size = GlobalSize(heap);
    EXPECT_LE(size, smallest) << blocks.size();
    smallest = size;
    EXPECT_LE(size, First(heap)->top + HEAP_REGION_SLACK + HEAP_REGION_STEP) << blocks.size();
    ASSERT_EQ(Problem(heap), "") << blocks.size();
  }
  EXPECT_LT(GlobalSize(heap), grown);
  // A further segment's region is given back whole with its last block.
  void* big = AllocHeapBlock(heap, 60000);
  void* second = AllocHeapBlock(heap, 30000);
  ASSERT_EQ(GetSubHeap(heap)->segmentCount, 2);
  const int blocksBefore = GetGlobalBlockCount();
  FreeHeapBlock(heap, second);
  EXPECT_EQ(GetGlobalBlockCount(), blocksBefore - 1);
  FreeHeapBlock(heap, big);
  EXPECT_EQ(Problem(heap), "");
}

TEST_F(SubHeapTest, FreedNeighboursJoinIntoOneFreeBlock) {
  void* a = AllocHeapBlock(heap, 20);
  void* b = AllocHeapBlock(heap, 20);
  void* c = AllocHeapBlock(heap, 20);
  void* guard = AllocHeapBlock(heap, 4);
  FreeHeapBlock(heap, a);
  FreeHeapBlock(heap, c);
  EXPECT_EQ(First(heap)->freeBytes, 48);
  FreeHeapBlock(heap, b);  // joins both neighbours
  const SubHeapSegment* segment = First(heap);
  EXPECT_EQ(segment->freeBytes, 72);
  EXPECT_EQ(segment->largestFree, 72);
  EXPECT_EQ(BlockSize(a), 72);
  EXPECT_EQ(GetHeapBlock(guard)->previousSize, 72);
  EXPECT_EQ(Problem(heap), "");
}

TEST_F(SubHeapTest, SurplusOfEightStaysWithTheBlockLargerSurplusSplitsOffBelow) {
  struct Case {
    WORD freed, request, expectedBlock;
    std::ptrdiff_t expectedOffset;  // of the new pointer from the freed one
  };
  const Case cases[] = {
      {60, 60, 64, 0},    // exact fit
      {60, 52, 64, 0},    // surplus 8: handed out whole
      {60, 44, 48, 16},   // surplus 16: the upper part is allocated, 16 bytes stay free below
      {200, 20, 24, 184}, // large surplus
  };
  for (const Case& c : cases) {
    void* low = AllocHeapBlock(heap, 4);
    void* freed = AllocHeapBlock(heap, c.freed);
    void* high = AllocHeapBlock(heap, 4);
    FreeHeapBlock(heap, freed);
    void* p = AllocHeapBlock(heap, c.request);
    EXPECT_EQ(Distance(freed, p), c.expectedOffset) << c.freed << "/" << c.request;
    EXPECT_EQ(BlockSize(p), c.expectedBlock) << c.freed << "/" << c.request;
    EXPECT_EQ(First(heap)->freeBytes, c.expectedOffset) << c.freed << "/" << c.request;
    EXPECT_EQ(Problem(heap), "");
    FreeHeapBlock(heap, high);
    FreeHeapBlock(heap, p);
    FreeHeapBlock(heap, low);
    EXPECT_EQ(First(heap)->top, 0);
  }
}

TEST_F(SubHeapTest, AllocationTakesTheSmallestFittingFreeBlockAndEqualSizesInFreeingOrder) {
  std::vector<void*> blocks;
  for (WORD n : {60, 4, 28, 4, 44, 4, 28, 4}) blocks.push_back(AllocHeapBlock(heap, n));
  FreeHeapBlock(heap, blocks[0]);  // 64
  FreeHeapBlock(heap, blocks[6]);  // 32, freed before the other 32
  FreeHeapBlock(heap, blocks[4]);  // 48
  FreeHeapBlock(heap, blocks[2]);  // 32
  ASSERT_EQ(Problem(heap), "");
  EXPECT_EQ(AllocHeapBlock(heap, 36), blocks[4]);
  EXPECT_EQ(AllocHeapBlock(heap, 20), blocks[6]);
  EXPECT_EQ(AllocHeapBlock(heap, 20), blocks[2]);
  EXPECT_EQ(AllocHeapBlock(heap, 20), static_cast<unsigned char*>(blocks[0]) + 40);  // split, upper part
  EXPECT_EQ(Problem(heap), "");
}

TEST_F(SubHeapTest, ReallocKeepsContentsInPlaceWhenItCanAndMovesWhenItMust) {
  auto* p = static_cast<unsigned char*>(AllocHeapBlock(heap, 100));
  for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i + 1);
  void* guard = AllocHeapBlock(heap, 4);

  EXPECT_EQ(ReallocHeapBlock(heap, p, 0), p);
  EXPECT_EQ(ReallocHeapBlock(heap, p, 100), p);  // the 104-byte block still holds 100 + 4
  EXPECT_EQ(ReallocHeapBlock(heap, p, 40), p);   // shrinks in place, the surplus becomes free
  EXPECT_EQ(BlockSize(p), 48);
  EXPECT_EQ(First(heap)->freeBytes, 56);
  EXPECT_EQ(Problem(heap), "");

  auto* q = static_cast<unsigned char*>(ReallocHeapBlock(heap, p, 300));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(q[i], i + 1);
  for (int i = 44; i < 300; ++i) ASSERT_EQ(q[i], 0) << i;
  EXPECT_EQ(IsHeapBlock(heap, p), 0);
  EXPECT_EQ(Problem(heap), "");
  FreeHeapBlock(heap, guard);
  FreeHeapBlock(heap, q);
  EXPECT_EQ(First(heap)->top, 0);
  EXPECT_EQ(OutOfMemoryRaised(), 0);
}

// Without a recovery point a resize that must move but cannot get its new block reports, returns
// null and leaves the old block as it was.
TEST_F(SubHeapTest, ReallocThatCannotMoveLeavesTheBlockAlone) {
  auto* p = static_cast<char*>(AllocHeapBlock(heap, 30));
  std::strcpy(p, "kept");
  void* guard = AllocHeapBlock(heap, 4);
  const SubHeapSegment before = *First(heap);
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(ReallocHeapBlock(heap, p, 60000), nullptr);
  EXPECT_EQ(OutOfMemoryRaised(), 1);
  EXPECT_EQ(IsHeapBlock(heap, p), 1);
  EXPECT_STREQ(p, "kept");
  EXPECT_EQ(First(heap)->top, before.top);
  EXPECT_EQ(GetSubHeap(heap)->segmentCount, 1);
  EXPECT_EQ(Problem(heap), "");
  FreeHeapBlock(heap, guard);
}

TEST_F(SubHeapTest, ReallocOfABlockFromAnotherHeapReportsAndLeavesItAlone) {
  const WORD other = CreateSubHeap(8, 0);
  void* p = AllocHeapBlock(other, 20);
  EXPECT_EQ(ReallocHeapBlock(heap, p, 60), nullptr);
  EXPECT_EQ(OutOfMemoryRaised(), 1);
  EXPECT_EQ(ReallocHeapBlock(0, p, 60), nullptr);
  EXPECT_EQ(ReallocHeapBlock(heap, nullptr, 60), nullptr);
  EXPECT_EQ(OutOfMemoryRaised(), 1);
  EXPECT_EQ(IsHeapBlock(other, p), 1);
  EXPECT_EQ(Problem(other), "");
}

TEST_F(SubHeapTest, FreeIgnoresWhatItCannotVerifyWithoutAMessage) {
  const WORD other = CreateSubHeap(8, 0);
  auto* p = static_cast<unsigned char*>(AllocHeapBlock(heap, 20));
  void* guard = AllocHeapBlock(heap, 20);
  int local = 0;
  const HGLOBAL plain = GlobalAlloc(GHND, 256);
  const SubHeapSegment before = *First(heap);

  FreeHeapBlock(heap, nullptr);
  FreeHeapBlock(0, p);
  FreeHeapBlock(other, p);              // the other heap's handle
  FreeHeapBlock(heap, &local);          // not global memory at all
  FreeHeapBlock(heap, GlobalLock(plain));  // global memory that is no heap
  FreeHeapBlock(heap, p + 8);           // inside a block
  FreeHeapBlock(heap, p);
  FreeHeapBlock(heap, p);               // twice
  const SubHeapSegment& after = *First(heap);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.freeBytes, 24);
  EXPECT_EQ(OutOfMemoryRaised(), 0);
  EXPECT_EQ(Problem(heap), "");
  EXPECT_EQ(Problem(other), "");
  FreeHeapBlock(heap, guard);
  GlobalFree(plain);
}

// A pointer inside a live block is no block, whatever the caller wrote before it: here the words
// {0, 17} read as the header of a 16-byte block in use.
TEST_F(SubHeapTest, InteriorPointerIsIgnoredWhateverTheBytesBeforeIt) {
  auto* p = static_cast<unsigned char*>(AllocHeapBlock(heap, 60));
  void* guard = AllocHeapBlock(heap, 8);
  const WORD fakeHeader[2] = {0, 17};
  std::memcpy(p + 4, fakeHeader, sizeof fakeHeader);
  const SubHeapSegment before = *First(heap);
  FreeHeapBlock(heap, p + 8);
  EXPECT_EQ(First(heap)->freeBytes, before.freeBytes);
  EXPECT_EQ(First(heap)->firstFree, 0);
  EXPECT_EQ(Problem(heap), "");
  EXPECT_EQ(IsHeapBlock(heap, p + 8), 0);
  EXPECT_EQ(ReallocHeapBlock(heap, p + 8, 4), nullptr);
  EXPECT_EQ(MoveHeapBlock(heap, CreateSubHeap(8, 0), p + 8), nullptr);
  EXPECT_EQ(OutOfMemoryRaised(), 2);
  auto* q = static_cast<unsigned char*>(AllocHeapBlock(heap, 8));
  EXPECT_TRUE(q < p || q >= p + 60) << "a new block inside a live one";
  EXPECT_EQ(std::memcmp(p + 4, fakeHeader, sizeof fakeHeader), 0);
  EXPECT_EQ(Problem(heap), "");
  FreeHeapBlock(heap, q);
  FreeHeapBlock(heap, guard);
  FreeHeapBlock(heap, p);
  EXPECT_EQ(First(heap)->top, 0);
}

// A second free of a pointer whose space a larger block now holds: the new owner's bytes before
// the old pointer look like a block in use, but the chain has no block there.
TEST_F(SubHeapTest, DoubleFreeAfterTheSpaceWasReusedIsIgnored) {
  auto* a = static_cast<unsigned char*>(AllocHeapBlock(heap, 20));  // 24-byte blocks
  auto* b = static_cast<unsigned char*>(AllocHeapBlock(heap, 20));
  void* guard = AllocHeapBlock(heap, 8);
  FreeHeapBlock(heap, a);
  FreeHeapBlock(heap, b);  // joins with a into one free block of 48
  auto* big = static_cast<unsigned char*>(AllocHeapBlock(heap, 44));
  ASSERT_EQ(big, a);
  std::memset(big, 0x5A, 44);
  const WORD lookAlike[2] = {24, 25};  // previousSize 24, 24 bytes in use
  std::memcpy(b - 4, lookAlike, sizeof lookAlike);
  FreeHeapBlock(heap, b);
  EXPECT_EQ(Problem(heap), "");
  EXPECT_EQ(First(heap)->freeBytes, 0);
  EXPECT_EQ(IsHeapBlock(heap, big), 1);
  auto* q = static_cast<unsigned char*>(AllocHeapBlock(heap, 8));
  EXPECT_TRUE(q < big || q >= big + 44) << "a new block inside a live one";
  for (int i = 24; i < 44; ++i) ASSERT_EQ(big[i], 0x5A) << i;
  FreeHeapBlock(heap, q);
  FreeHeapBlock(heap, guard);
  FreeHeapBlock(heap, big);
  EXPECT_EQ(Problem(heap), "");
}

TEST_F(SubHeapTest, MoveCopiesIntoTheOtherHeapAndFreesTheOldBlock) {
  const WORD other = CreateSubHeap(8, 0);
  auto* p = static_cast<char*>(AllocHeapBlock(heap, 30));
  std::strcpy(p, "moved text");
  void* guard = AllocHeapBlock(heap, 4);
  EXPECT_EQ(MoveHeapBlock(heap, heap, p), p);
  auto* q = static_cast<char*>(MoveHeapBlock(heap, other, p));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q, "moved text");
  EXPECT_EQ(BlockSize(q), 40);  // the whole caller area (36 bytes) travels
  EXPECT_EQ(IsHeapBlock(other, q), 1);
  EXPECT_EQ(IsHeapBlock(heap, p), 0);
  EXPECT_EQ(Problem(heap), "");
  EXPECT_EQ(Problem(other), "");
  FreeHeapBlock(heap, guard);
}

TEST_F(SubHeapTest, MoveThatCannotAllocateLeavesTheBlockWhereItWas) {
  const WORD other = CreateSubHeap(8, 0);
  auto* p = static_cast<char*>(AllocHeapBlock(heap, 30));
  std::strcpy(p, "stays");
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(MoveHeapBlock(heap, other, p), nullptr);
  EXPECT_EQ(OutOfMemoryRaised(), 1);
  EXPECT_EQ(IsHeapBlock(heap, p), 1);
  EXPECT_STREQ(p, "stays");
  EXPECT_EQ(GetSubHeap(other)->bytesCarved, 0u);
  EXPECT_EQ(Problem(heap), "");
  EXPECT_EQ(Problem(other), "");
}

TEST_F(SubHeapTest, HeapListRunsNewestFirstAndDestroyingUnlinks) {
  const WORD b = CreateSubHeap(2, 0);
  const WORD c = CreateSubHeap(3, 0);
  SubHeap* ha = GetSubHeap(heap);
  SubHeap* hb = GetSubHeap(b);
  SubHeap* hc = GetSubHeap(c);
  EXPECT_EQ(subHeaps.heapList, hc);
  EXPECT_EQ(hc->nextHeap, hb);
  EXPECT_EQ(hb->nextHeap, ha);
  EXPECT_EQ(ha->previousHeap, hb);
  EXPECT_EQ(hb->previousHeap, hc);
  (void)AllocHeapBlock(b, MAX_HEAP_REQUEST);  // a further segment, freed with the heap
  (void)AllocHeapBlock(b, 500);

  EXPECT_EQ(DestroySubHeap(b), 1);
  EXPECT_EQ(hc->nextHeap, ha);
  EXPECT_EQ(ha->previousHeap, hc);
  EXPECT_EQ(DestroySubHeap(b), 0);
  EXPECT_EQ(DestroySubHeap(0), 0);
  EXPECT_EQ(Problem(heap), "");
  EXPECT_EQ(Problem(c), "");

  EXPECT_EQ(DestroySubHeap(c), 1);
  EXPECT_EQ(subHeaps.heapList, ha);
  EXPECT_EQ(ha->previousHeap, nullptr);
  (void)CreateSubHeap(4, 0);
  (void)CreateSubHeap(5, 0);
  DestroyAllSubHeaps();
  EXPECT_EQ(subHeaps.heapList, nullptr);
  EXPECT_EQ(GetGlobalBlockCount(), baseline);
}

// Tests of other parts release all global memory at will; the heaps made before are then gone
// and must not be touched again.
TEST_F(SubHeapTest, HeapsMadeAfterAMemoryResetDoNotLinkToTheLostOnes) {
  ASSERT_EQ(CreateDefaultHeap(), 1);
  ResetMemoryForTests();
  const WORD fresh = CreateSubHeap(5, 0);
  ASSERT_NE(fresh, 0);
  EXPECT_EQ(subHeaps.heapList, GetSubHeap(fresh));
  EXPECT_EQ(GetSubHeap(fresh)->nextHeap, nullptr);
  EXPECT_EQ(subHeaps.defaultHeap, 0);
  EXPECT_EQ(Problem(fresh), "");
  heap = 0;
}

TEST_F(SubHeapTest, DefaultHeapHoldsDuplicatedStringsAndTakesEveryHeapWithIt) {
  ASSERT_EQ(CreateDefaultHeap(), 1);
  const WORD first = subHeaps.defaultHeap;
  ASSERT_EQ(CreateDefaultHeap(), 1);
  EXPECT_EQ(subHeaps.defaultHeap, first);
  const SubHeap* header = GetSubHeap(first);
  EXPECT_EQ(header->id, 1);
  EXPECT_EQ(header->ownerTag, 1);

  char* copy = DuplicateString("Normal");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "Normal");
  EXPECT_EQ(BlockSize(copy), 16);
  EXPECT_EQ(DuplicateString(nullptr), nullptr);
  const std::string tooLong(MAX_HEAP_REQUEST, 'x');
  EXPECT_EQ(DuplicateString(tooLong.c_str()), nullptr);
  EXPECT_EQ(OutOfMemoryRaised(), 1);
  const std::string longest(MAX_HEAP_REQUEST - 1, 'y');
  char* big = DuplicateString(longest.c_str());
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(std::strlen(big), longest.size());
  FreeDefaultBlock(big);
  FreeDefaultBlock(copy);
  EXPECT_EQ(Problem(first), "");

  DestroyDefaultHeap();
  EXPECT_EQ(subHeaps.defaultHeap, 0);
  EXPECT_EQ(subHeaps.heapList, nullptr);
  EXPECT_EQ(GetGlobalBlockCount(), baseline);
  EXPECT_EQ(AllocDefaultBlock(8), nullptr);
}

TEST_F(SubHeapTest, WithoutARecoveryPointAFailedGrowthReportsAndReturnsNull) {
  void* p = AllocHeapBlock(heap, 20);
  const SubHeapSegment before = *First(heap);
  const DWORD regionBefore = GlobalSize(heap);
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(AllocHeapBlock(heap, 2 * HEAP_REGION_STEP), nullptr);  // more than the region holds
  EXPECT_EQ(OutOfMemoryRaised(), 1);
  EXPECT_EQ(First(heap)->top, before.top);
  EXPECT_EQ(GlobalSize(heap), regionBefore);
  EXPECT_EQ(Problem(heap), "");
  EXPECT_NE(AllocHeapBlock(heap, 2 * HEAP_REGION_STEP), nullptr);
  FreeHeapBlock(heap, p);
}

TEST_F(SubHeapTest, AFailedNewSegmentLeavesNoSegmentBehind) {
  (void)AllocHeapBlock(heap, 60000);
  SetGlobalFailureCountdown(2);  // the new region is made, its growth fails
  EXPECT_EQ(AllocHeapBlock(heap, 30000), nullptr);
  EXPECT_EQ(GetSubHeap(heap)->segmentCount, 1);
  EXPECT_EQ(GetGlobalBlockCount(), baseline + 1);
  EXPECT_EQ(Problem(heap), "");
}

// A command shows the failure that ended it, once.
TEST_F(SubHeapTest, FailureInsideACommandUnwindsToItsRecoveryPoint) {
  bool reachedEnd = false;
  const int code = RunCommand([&] {
    // Blocks larger than a region step, so that every one grows the region.
    for (int i = 0; i < 4; ++i) (void)AllocHeapBlock(heap, HEAP_REGION_STEP + 996);
    SetGlobalFailureCountdown(1);
    (void)AllocHeapBlock(heap, HEAP_REGION_STEP + 996);
    reachedEnd = true;
  });
  EXPECT_EQ(code, IDS_OUT_OF_MEMORY);
  EXPECT_FALSE(reachedEnd);
  EXPECT_EQ(CountOutOfMemoryBoxes(), 1);
  EXPECT_EQ(subHeaps.heapCatchBuffer, nullptr);
  EXPECT_EQ(Problem(heap), "");
  EXPECT_EQ(First(heap)->top, 4 * (HEAP_REGION_STEP + 1000));
  EXPECT_NE(AllocHeapBlock(heap, 1000), nullptr);
}

TEST_F(SubHeapTest, NestedRecoveryPointsUnwindToTheInnermostAndRestoreTheOuter) {
  int innerCode = -1;
  bool outerContinued = false;
  const int outerCode = RunCommand([&] {
    CATCHBUF* outer = subHeaps.heapCatchBuffer;
    innerCode = RunCommand([&] { (void)AllocHeapBlock(heap, 0); });
    EXPECT_EQ(subHeaps.heapCatchBuffer, outer);
    outerContinued = true;
    (void)AllocHeapBlock(heap, MAX_HEAP_REQUEST + 1);
    ADD_FAILURE() << "the outer command should have unwound";
  });
  EXPECT_EQ(innerCode, IDS_OUT_OF_MEMORY);
  EXPECT_TRUE(outerContinued);
  EXPECT_EQ(outerCode, IDS_OUT_OF_MEMORY);
  EXPECT_EQ(subHeaps.heapCatchBuffer, nullptr);
  EXPECT_EQ(CountOutOfMemoryBoxes(), 2);
}

// Every global allocation and growth of a command fails in turn until the command completes; each
// failure unwinds cleanly and leaves a heap that works, and nothing leaks.
TEST_F(SubHeapTest, EveryFailurePointOfACommandRecovers) {
  const WORD sizes[] = {400, 8000, 30000, 50000, 12, 65000, 2000};
  for (int failAt = 1;; ++failAt) {
    ResetMessageBoxRecords();
    const WORD work = CreateSubHeap(9, 0);
    ASSERT_NE(work, 0);
    std::vector<void*> made;
    SetGlobalFailureCountdown(failAt);
    const int code = RunCommand([&] {
      for (WORD n : sizes) made.push_back(AllocHeapBlock(work, n));
      made[1] = ReallocHeapBlock(work, made[1], 20000);
      made.push_back(MoveHeapBlock(work, heap, made[0]));
    });
    SetGlobalFailureCountdown(0);
    ASSERT_EQ(Problem(work), "") << failAt;
    ASSERT_EQ(Problem(heap), "") << failAt;
    if (code == 0) {
      EXPECT_EQ(CountOutOfMemoryBoxes(), 0);
      EXPECT_GT(failAt, 5);
      DestroySubHeap(work);
      break;
    }
    EXPECT_EQ(code, IDS_OUT_OF_MEMORY) << failAt;
    EXPECT_EQ(CountOutOfMemoryBoxes(), 1) << failAt;
    void* after = AllocHeapBlock(work, 3000);
    EXPECT_NE(after, nullptr) << failAt;
    EXPECT_EQ(DestroySubHeap(work), 1);
    ASSERT_LT(failAt, 100);
  }
  DestroySubHeap(heap);
  heap = 0;
  EXPECT_EQ(GetGlobalBlockCount(), baseline);
}

// The allocator's own index failing at each of its allocations in turn (a heap's creation, the
// segments a command adds): the creation gives 0, the command unwinds with the out-of-memory
// report, no exception escapes, every heap keeps working and nothing leaks.
TEST_F(SubHeapTest, EveryIndexAllocationFailureRecovers) {
  const WORD sizes[] = {60000, 60000, 60000, 60000, 60000, 60000, 12};  // a new segment for each large one
  int struck = 0;
  for (int failAt = 1;; ++failAt) {
    ResetMessageBoxRecords();
    SetHeapIndexFailureCountdown(failAt);
    const WORD work = CreateSubHeap(9, 0);
    int code = 0;
    if (work != 0) code = RunCommand([&] { for (WORD n : sizes) (void)AllocHeapBlock(work, n); });
    const bool strikeLeft = subHeaps.indexFailureCountdown > 0;
    SetHeapIndexFailureCountdown(0);
    if (strikeLeft) {
      ASSERT_NE(work, 0);
      EXPECT_EQ(code, 0);
      DestroySubHeap(work);
      break;
    }
    ++struck;
    if (work == 0) {
      EXPECT_EQ(GetGlobalBlockCount(), baseline + 1) << failAt;  // the fixture's heap alone
      continue;
    }
    ASSERT_EQ(Problem(work), "") << failAt;
    EXPECT_EQ(code, IDS_OUT_OF_MEMORY) << failAt;
    EXPECT_EQ(CountOutOfMemoryBoxes(), 1) << failAt;  // shown once, by the command
    EXPECT_NE(AllocHeapBlock(work, 60000), nullptr) << failAt;
    EXPECT_EQ(Problem(work), "") << failAt;
    EXPECT_EQ(DestroySubHeap(work), 1);
    ASSERT_LT(failAt, 200);
  }
  EXPECT_GE(struck, 7);  // the creation's and at least one for each added segment
  EXPECT_EQ(Problem(heap), "");
  DestroySubHeap(heap);
  heap = 0;
  EXPECT_EQ(GetGlobalBlockCount(), baseline);
}

// A seeded random run of allocations, reallocations, moves and frees over two heaps, with block
// contents checked against a model and every invariant checked after each step.
TEST_F(SubHeapTest, RandomOperationsKeepEveryInvariant) {
  const WORD heaps[2] = {heap, CreateSubHeap(8, 0)};
  struct Live {
    int heapIndex;
    WORD size;
    unsigned char fill;
  };
  std::map<unsigned char*, Live> live;
  std::mt19937 random(20240611);
  auto pickSize = [&]() -> WORD {
    const unsigned roll = random() % 100;
    if (roll < 70) return static_cast<WORD>(1 + random() % 64);
    if (roll < 95) return static_cast<WORD>(65 + random() % 2000);
    return static_cast<WORD>(2000 + random() % (MAX_HEAP_REQUEST - 2000));
  };
  auto fillBlock = [](unsigned char* p, const Live& entry) { std::memset(p, entry.fill, entry.size); };
  auto contentsHold = [](unsigned char* p, const Live& entry) {
    for (WORD i = 0; i < entry.size; ++i) {
      if (p[i] != entry.fill) return false;
    }
    return true;
  };
  auto pickLive = [&]() {
    auto it = live.begin();
    std::advance(it, static_cast<long>(random() % live.size()));
    return it;
  };

  for (int step = 0; step < 6000; ++step) {
    // Grow for the first half, then shrink, so that further segments come and go.
    const unsigned roll = random() % 20;
    const unsigned op = step < 3000 ? (roll < 9 ? 0 : roll < 14 ? 5 : roll < 18 ? 7 : 9)
                                    : (roll < 5 ? 0 : roll < 14 ? 5 : roll < 18 ? 7 : 9);
    if (live.empty() || op < 4) {
      const int index = static_cast<int>(random() % 2);
      const Live entry{index, pickSize(), static_cast<unsigned char>(1 + random() % 250)};
      const void* expected = FreeListChoice(heaps[index], entry.size);
      auto* p = static_cast<unsigned char*>(AllocHeapBlock(heaps[index], entry.size));
      ASSERT_NE(p, nullptr) << step;
      if (expected != nullptr) {
        ASSERT_EQ(p, expected) << step;
      }
      ASSERT_EQ(live.count(p), 0u) << step;
      fillBlock(p, entry);
      live[p] = entry;
    } else if (op < 7) {
      auto it = pickLive();
      ASSERT_TRUE(contentsHold(it->first, it->second)) << step;
      FreeHeapBlock(heaps[it->second.heapIndex], it->first);
      live.erase(it);
    } else if (op < 9) {
      auto it = pickLive();
      Live entry = it->second;
      const WORD size = pickSize();
      auto* p = static_cast<unsigned char*>(ReallocHeapBlock(heaps[entry.heapIndex], it->first, size));
      ASSERT_NE(p, nullptr) << step;
      const WORD kept = std::min(size, entry.size);
      for (WORD i = 0; i < kept; ++i) ASSERT_EQ(p[i], entry.fill) << step;
      live.erase(it);
      entry.size = size;
      fillBlock(p, entry);
      live[p] = entry;
    } else {
      auto it = pickLive();
      Live entry = it->second;
      const int target = 1 - entry.heapIndex;
      auto* p = static_cast<unsigned char*>(MoveHeapBlock(heaps[entry.heapIndex], heaps[target], it->first));
      ASSERT_NE(p, nullptr) << step;
      ASSERT_TRUE(contentsHold(p, entry)) << step;
      live.erase(it);
      entry.heapIndex = target;
      live[p] = entry;
    }
    ASSERT_EQ(Problem(heaps[0]), "") << step;
    ASSERT_EQ(Problem(heaps[1]), "") << step;
  }
  for (auto& [p, entry] : live) ASSERT_TRUE(contentsHold(p, entry));
  EXPECT_EQ(OutOfMemoryRaised(), 0);
  EXPECT_EQ(DestroySubHeap(heaps[1]), 1);
  EXPECT_EQ(DestroySubHeap(heaps[0]), 1);
  heap = 0;
  EXPECT_EQ(GetGlobalBlockCount(), baseline);
}

// The segment that a walk along the segment list chooses for a request of n bytes: the first
// whose largest free block fits, else the first whose block area can still grow by the block;
// null when none can (a new segment then goes behind the first).
const SubHeapSegment* WalkChoice(WORD heap, WORD n) {
  const WORD c = static_cast<WORD>(std::max((n + 4 + 7) / 8 * 8, 8));
  const SubHeap* header = GetSubHeap(heap);
  for (const SubHeapSegment* segment = &header->firstSegment; segment != nullptr; segment = segment->nextSegment) {
    if (segment->largestFree >= c) return segment;
  }
  for (const SubHeapSegment* segment = &header->firstSegment; segment != nullptr; segment = segment->nextSegment) {
    const WORD limit = segment == &header->firstSegment ? FIRST_SEGMENT_AREA : FURTHER_SEGMENT_AREA;
    if (limit - segment->top >= c) return segment;
  }
  return nullptr;
}

// The segment whose region holds p; null when none does.
const SubHeapSegment* SegmentHolding(WORD heap, const void* p) {
  SubHeap* header = GetSubHeap(heap);
  for (SubHeapSegment* segment = &header->firstSegment; segment != nullptr; segment = segment->nextSegment) {
    const auto* base = segment == &header->firstSegment ? reinterpret_cast<const unsigned char*>(header)
                                                        : reinterpret_cast<const unsigned char*>(segment);
    const auto* byte = static_cast<const unsigned char*>(p);
    if (byte >= base && byte < base + GlobalSize(GlobalHandle(base))) return segment;
  }
  return nullptr;
}

// Many segments, filled and emptied in waves with small blocks and a few large ones: every
// allocation lands in the segment the walk chooses, frees find their segment among dozens, and
// segments come and go.
TEST_F(SubHeapTest, AllocationsLandInTheSegmentTheListWalkChooses) {
  std::mt19937 random(77);
  std::vector<unsigned char*> live;
  int addedSegments = 0;
  int givenBack = 0;
  WORD mostSegments = 0;
  for (int step = 0; step < 60000; ++step) {
    // Waves: mostly allocations for 6,000 steps, then mostly frees.
    const bool growing = (step / 6000) % 2 == 0;
    const bool allocate = live.empty() || random() % 100 < (growing ? 70u : 35u);
    const WORD segmentsBefore = GetSubHeap(heap)->segmentCount;
    if (allocate) {
      const unsigned roll = random() % 100;
      const auto n = static_cast<WORD>(roll < 90 ? 1 + random() % 120 : roll < 99 ? 121 + random() % 3000
                                                                                 : 20000 + random() % 40000);
      const SubHeapSegment* expected = WalkChoice(heap, n);
      auto* p = static_cast<unsigned char*>(AllocHeapBlock(heap, n));
      ASSERT_NE(p, nullptr) << step;
      const SubHeapSegment* holder = SegmentHolding(heap, p);
      if (expected != nullptr) {
        ASSERT_EQ(holder, expected) << step;
      } else {
        ASSERT_EQ(GetSubHeap(heap)->segmentCount, segmentsBefore + 1) << step;
        ASSERT_EQ(holder, First(heap)->nextSegment) << step;
        ++addedSegments;
      }
      live.push_back(p);
    } else {
      const std::size_t at = random() % live.size();
      ASSERT_EQ(IsHeapBlock(heap, live[at]), 1) << step;
      if (BlockSize(live[at]) > 8) {
        ASSERT_EQ(IsHeapBlock(heap, live[at] + 8), 0) << step;  // inside the block
      }
      FreeHeapBlock(heap, live[at]);
      ASSERT_EQ(IsHeapBlock(heap, live[at]), 0) << step;
      live[at] = live.back();
      live.pop_back();
      givenBack += GetSubHeap(heap)->segmentCount < segmentsBefore ? 1 : 0;
    }
    mostSegments = std::max(mostSegments, GetSubHeap(heap)->segmentCount);
    if (step % 1000 == 0 || GetSubHeap(heap)->segmentCount != segmentsBefore) {
      ASSERT_EQ(Problem(heap), "") << step;
    }
  }
  ASSERT_EQ(Problem(heap), "");
  EXPECT_GE(mostSegments, 20);
  EXPECT_GT(addedSegments, 20);
  EXPECT_GT(givenBack, 5);
  EXPECT_EQ(OutOfMemoryRaised(), 0);
}

}  // namespace
