// Sorted key lists: lookups, insertion and removal, renumbering, moving nodes between heaps and
// a randomised run against std::map with every invariant checked after each step.
#include "core/keylist.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/corereset.h"
#include "platform/kernel/memory.h"
#include "platform/user/msgbox.h"

namespace {

// The link lies at offset 0, so a KeyListNode pointer is also the address of the TestNode and of
// its heap block. Casting back to read the payload and freeing the block through the link both
// rest on this.
struct TestNode {
  KeyListNode link;
  int payload;
};

// Turns the null that stands for a sound list into "", so that a failed comparison prints the
// broken invariant as text.
std::string Problem(const SortedKeyList* list) {
  const char* problem = CheckKeyList(list);
  return problem != nullptr ? problem : "";
}

std::vector<int> Keys(const SortedKeyList* list) {
  std::vector<int> keys;
  // An empty list has lowKey 0x7FFF and highKey 0. Without this return the index would be 32767 /
  // 16 = 2047, far beyond a table of 16 buckets.
  if (list->lowKey > list->highKey) return keys;
  // The nodes form one chain across all buckets, so the head of the lowest key's bucket leads to
  // the rest. A wrong head in a later bucket does not show here; CheckKeyList and the lookups have
  // to find it.
  for (const KeyListNode* node = KeyListBuckets(list)[list->lowKey / list->bucketWidth]; node != nullptr;
       node = node->next) {
    keys.push_back(node->key);
  }
  return keys;
}

// -1 can stand for null because the list refuses negative keys.
int KeyOf(const KeyListNode* node) { return node != nullptr ? node->key : -1; }

class KeyListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSheetCoreForTests();
    // Counted after the reset and before the sub-heap exists, so that TearDown can demand the same
    // number once the heaps are gone.
    baseline = GetGlobalBlockCount();
    heap = CreateSubHeap(3, 0);
    ASSERT_NE(heap, 0);
  }
  void TearDown() override {
    // Clears a countdown that a test may have left set, before the heaps are reset. Tests may
    // leave lists and nodes behind: the reset gives back the sub-heaps with their contents, and
    // the block count proves it.
    SetGlobalFailureCountdown(0);
    ResetSubHeapState();
    EXPECT_EQ(GetGlobalBlockCount(), baseline);
  }

  // The node's key stays unset here; InsertKey writes it. The caller owns the node until an
  // insertion succeeds.
  KeyListNode* NewNode(int payload, WORD inHeap = 0) {
    auto* node = static_cast<TestNode*>(AllocHeapBlock(inHeap != 0 ? inHeap : heap, sizeof(TestNode)));
    node->payload = payload;
    return &node->link;
  }
  // The default table of 16 buckets with 16 keys each takes keys 0 to 255. Failures are reported
  // with EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  SortedKeyList* ListOf(std::initializer_list<int> keys, WORD count = 16, WORD width = 16) {
    SortedKeyList* list = CreateKeyList(heap, count, width);
    for (int key : keys) {
      EXPECT_NE(InsertKey(list, static_cast<std::int16_t>(key), NewNode(key)), nullptr) << key;
    }
    return list;
  }
  // RemoveKey unlinks the node and hands it back, so the block has to be freed here. This suits
  // nodes in the fixture's own heap; a node moved to another heap must be freed there.
  void RemoveAndFree(SortedKeyList* list, int key) {
    KeyListNode* node = RemoveKey(list, static_cast<std::int16_t>(key));
    ASSERT_NE(node, nullptr) << key;
    FreeHeapBlock(heap, node);
  }

  int baseline = 0;
  WORD heap = 0;
};

TEST_F(KeyListTest, NewListIsEmpty) {
  SortedKeyList* list = CreateKeyList(heap, 1024, 16);
  ASSERT_NE(list, nullptr);
  // The bounds are crossed on purpose: with low at the top and high at 0, the list reads as empty
  // and the first key inserted can replace both.
  EXPECT_EQ(list->lowKey, 0x7FFF);
  EXPECT_EQ(list->highKey, 0);
  EXPECT_EQ(list->cachedKey, 0x7FFF);
  EXPECT_EQ(FindKey(list, 0), nullptr);
  EXPECT_EQ(FindKeyInRange(list, 0, 16383), nullptr);
  EXPECT_EQ(FindKeyBefore(list, 5), nullptr);
  EXPECT_EQ(RemoveKey(list, 0), nullptr);
  EXPECT_EQ(ShiftKeys(list, 0, 1), nullptr);
  EXPECT_EQ(Problem(list), "");
  FreeKeyList(list);
  EXPECT_EQ(GetSubHeap(heap)->bytesCarved, 0u);
}

TEST_F(KeyListTest, CreationRefusesTablesItCannotHold) {
  EXPECT_EQ(CreateKeyList(heap, 0, 16), nullptr);
  EXPECT_EQ(CreateKeyList(heap, 16, 0), nullptr);
  EXPECT_EQ(CreateKeyList(heap, 65535, 1), nullptr);  // a table that would pass 65,520 bytes
  // The three requests above are turned down before the heap is asked, so no failure is raised for
  // them.
  EXPECT_EQ(subHeaps.failuresRaised, 0u);
  // The division rounds down to the largest count that still fits beside the list header; one more
  // is the smallest count that exceeds the heap's request limit.
  const WORD beyondRequest = static_cast<WORD>((MAX_HEAP_REQUEST - sizeof(SortedKeyList)) / sizeof(void*) + 1);
  EXPECT_EQ(CreateKeyList(heap, beyondRequest, 1), nullptr);  // the heap's own limit: reported
  EXPECT_EQ(subHeaps.failuresRaised, 1u);
  // The heap holds no block yet, so the next list needs memory from the global heap, and that
  // request is made to fail.
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(CreateKeyList(heap, 16, 16), nullptr);
  EXPECT_EQ(subHeaps.failuresRaised, 2u);
  EXPECT_EQ(CheckSubHeap(heap), nullptr);
}

TEST_F(KeyListTest, InsertKeepsOrderBoundsAndCache) {
  SortedKeyList* list = CreateKeyList(heap, 16, 16);
  // The order covers a first key, one that becomes the new low and one that becomes the new high.
  // After each, the cache must point to the node just inserted.
  for (int key : {5, 3, 9}) {
    KeyListNode* node = NewNode(key);
    EXPECT_EQ(InsertKey(list, static_cast<std::int16_t>(key), node), node);
    EXPECT_EQ(list->cachedNode, node);
    EXPECT_EQ(list->cachedKey, key);
    EXPECT_EQ(Problem(list), "");
  }
  EXPECT_EQ(Keys(list), (std::vector<int>{3, 5, 9}));
  EXPECT_EQ(list->lowKey, 3);
  EXPECT_EQ(list->highKey, 9);
  EXPECT_EQ(KeyOf(FindKey(list, 5)), 5);
  EXPECT_EQ(FindKey(list, 4), nullptr);
}

TEST_F(KeyListTest, InsertRefusesKeysOutsideTheTableAndKeysPresent) {
  SortedKeyList* list = ListOf({2, 7}, 16, 1);
  // With a width of 1 the table takes keys 0 to 15, so 16, -1 and 0x7FFF lie outside it, while 2
  // and 7 are taken. A refused node still belongs to the caller, which frees it.
  for (int key : {16, -1, 2, 7, 0x7FFF}) {
    KeyListNode* node = NewNode(key);
    EXPECT_EQ(InsertKey(list, static_cast<std::int16_t>(key), node), nullptr) << key;
    FreeHeapBlock(heap, node);
    EXPECT_EQ(Problem(list), "") << key;
  }
  EXPECT_EQ(Keys(list), (std::vector<int>{2, 7}));
  EXPECT_NE(InsertKey(list, 15, NewNode(15)), nullptr);  // the last bucket
  EXPECT_EQ(Problem(list), "");
}

TEST_F(KeyListTest, RemovingTheOnlyNodeEmptiesTheList) {
  SortedKeyList* list = ListOf({40});
  RemoveAndFree(list, 40);
  EXPECT_EQ(list->lowKey, 0x7FFF);
  EXPECT_EQ(list->highKey, 0);
  EXPECT_EQ(FindKeyInRange(list, 0, 255), nullptr);
  EXPECT_EQ(Problem(list), "");
  // The emptied list must accept a key again and take both bounds from it, just as a new list
  // does.
  EXPECT_NE(InsertKey(list, 100, NewNode(100)), nullptr);
  EXPECT_EQ(Keys(list), (std::vector<int>{100}));
  EXPECT_EQ(Problem(list), "");
}

TEST_F(KeyListTest, RemovingABucketHeadPassesItOnOnlyWithinTheBucket) {
  // Key 3 lies in bucket 0, 16 and 17 in bucket 1, and 32 in bucket 2.
  SortedKeyList* list = ListOf({3, 16, 17, 32});
  KeyListNode** buckets = KeyListBuckets(list);
  RemoveAndFree(list, 16);
  EXPECT_EQ(KeyOf(buckets[1]), 17);
  RemoveAndFree(list, 17);
  // 32 follows 17 in the chain but belongs to bucket 2, so bucket 1 must become empty rather than
  // take over its neighbour's head.
  EXPECT_EQ(buckets[1], nullptr);
  EXPECT_EQ(KeyOf(buckets[2]), 32);
  EXPECT_EQ(RemoveKey(list, 17), nullptr);
  EXPECT_EQ(RemoveKey(list, 4), nullptr);
  RemoveAndFree(list, 32);
  // The new highest key is found across the empty bucket 1.
  EXPECT_EQ(list->highKey, 3);
  EXPECT_EQ(Problem(list), "");
}

TEST_F(KeyListTest, RangeAndPredecessorLookups) {
  SortedKeyList* list = ListOf({4, 20, 21, 90, 200});
  struct RangeCase {
    int low, high, expected;
  };
  // The lowest key within both bounds is wanted: 22 to 200 gives 90, not 200. Bounds may be
  // negative or beyond the table, and a reversed range such as 30 to 10 finds nothing.
  const RangeCase ranges[] = {{0, 3, -1},    {0, 4, 4},        {5, 19, -1},  {5, 20, 20},   {21, 21, 21},
                              {22, 200, 90}, {201, 255, -1},  {-500, 4, 4}, {91, 30000, 200}, {30, 10, -1},
                              {-3, -1, -1}};
  for (const RangeCase& c : ranges) {
    EXPECT_EQ(KeyOf(FindKeyInRange(list, static_cast<std::int16_t>(c.low), static_cast<std::int16_t>(c.high))),
              c.expected)
        << c.low << ".." << c.high;
  }
  struct BeforeCase {
    int key, expected;
  };
  // The key asked for need not be present: 5 gives 4 and 89 gives 21. Beyond the highest key the
  // answer is null, so 201 does not give 200, and the first key has no predecessor.
  const BeforeCase befores[] = {{4, -1}, {3, -1}, {5, 4}, {20, 4}, {21, 20}, {89, 21}, {90, 21}, {200, 90},
                                {201, -1}, {-1, -1}};
  for (const BeforeCase& c : befores) {
    EXPECT_EQ(KeyOf(FindKeyBefore(list, static_cast<std::int16_t>(c.key))), c.expected) << c.key;
    // Checked after a mere lookup too, because lookups may move the list's cache.
    EXPECT_EQ(Problem(list), "") << c.key;
  }
}

struct ShiftCase {
  std::vector<int> keys;
  int start, delta;
  std::vector<int> expected;
  int returned;  // key of the first renumbered node after the shift, -1 for null
};

// gtest finds this overload by argument-dependent lookup and prints a failing case with it instead
// of its raw bytes.
void PrintTo(const ShiftCase& c, std::ostream* os) {
  *os << "shift from " << c.start << " by " << c.delta << " over " << ::testing::PrintToString(c.keys);
}

class KeyListShiftTest : public KeyListTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(KeyListShiftTest, RenumbersAndRebuildsTheBuckets) {
  const ShiftCase& c = GetParam();
  SortedKeyList* list = CreateKeyList(heap, 16, 16);
  for (int key : c.keys) ASSERT_NE(InsertKey(list, static_cast<std::int16_t>(key), NewNode(key)), nullptr);
  EXPECT_EQ(KeyOf(ShiftKeys(list, static_cast<std::int16_t>(c.start), static_cast<std::int16_t>(c.delta))), c.returned);
  EXPECT_EQ(Keys(list), c.expected);
  EXPECT_EQ(Problem(list), "");
  // Every node can still be found and removed, and afterwards nothing is found.
  for (int key : c.expected) {
    EXPECT_EQ(KeyOf(FindKey(list, static_cast<std::int16_t>(key))), key);
    // Taking the keys out from the lowest up makes bucket heads pass on or empty in turn, which
    // shows a head that the shift left in the wrong bucket.
    RemoveAndFree(list, key);
    ASSERT_EQ(Problem(list), "") << "after removing " << key;
  }
  EXPECT_EQ(FindKeyInRange(list, 0, 255), nullptr);
}

// In the first case 10 becomes 13 and stays in bucket 0, while 31 becomes 34 and goes from bucket
// 1 to bucket 2. A refused shift changes no key and returns null, the same answer as when nothing
// lies at or above start. A shift from 10 by -9 would run over keys 1 to 9, and 2 is still among
// them.
INSTANTIATE_TEST_SUITE_P(
    Shifts, KeyListShiftTest,
    ::testing::Values(
        ShiftCase{{2, 10, 31}, 10, 3, {2, 13, 34}, 13},
        ShiftCase{{12, 14}, 10, 5, {17, 19}, 17},         // first node leaves its bucket
        ShiftCase{{3, 12, 14}, 10, 5, {3, 17, 19}, 17},   // a node below keeps heading the bucket
        ShiftCase{{2, 5}, 10, 3, {2, 5}, -1},             // nothing at or above start
        ShiftCase{{2, 10, 11, 40}, 10, -4, {2, 6, 7, 36}, 6},
        ShiftCase{{10, 11, 40}, 10, -4, {6, 7, 36}, 6},   // lowKey follows the first node
        ShiftCase{{20, 33}, 20, -20, {0, 13}, 0},
        ShiftCase{{0, 17, 18, 250}, 17, -16, {0, 1, 2, 234}, 1},
        ShiftCase{{0, 100, 200}, 0, 55, {55, 155, 255}, 55},
        ShiftCase{{0, 100, 201}, 50, 55, {0, 100, 201}, -1},  // 256 would leave the table: refused
        ShiftCase{{2, 10, 11}, 10, -9, {2, 10, 11}, -1},      // 2 still lies where 10 would go
        ShiftCase{{2, 10, 11}, 10, -11, {2, 10, 11}, -1}));   // below key 0

// Keys {12, 14} shifted by 5 leave no trace in bucket 0: after removing 17 the range search from
// 0 must not return the removed node.
TEST_F(KeyListTest, ShiftUpThenRemoveLeavesNoStaleBucketHead) {
  SortedKeyList* list = ListOf({12, 14});
  ASSERT_NE(ShiftKeys(list, 10, 5), nullptr);
  KeyListNode* removed = RemoveKey(list, 17);
  ASSERT_NE(removed, nullptr);
  // 12 and 14 became 17 and 19, both in bucket 1, so bucket 0 has no node left to head it.
  EXPECT_EQ(KeyListBuckets(list)[0], nullptr);
  EXPECT_EQ(KeyOf(FindKeyInRange(list, 0, 16383)), 19);
  // Freed after the search, so that a stale head would show up as key 17 instead of a read from
  // freed memory.
  FreeHeapBlock(heap, removed);
  EXPECT_EQ(Problem(list), "");
}

TEST_F(KeyListTest, RekeyNodeFilesTheNodeUnderItsNewKey) {
  SortedKeyList* list = ListOf({3, 20, 40});
  KeyListNode* node = RekeyNode(list, 20, 35);
  ASSERT_NE(node, nullptr);
  // RekeyNode files the node by the new key but leaves writing it to the caller, so the invariants
  // can be checked only after this line. The node keeps its place in the order: 35 still lies
  // between 3 and 40.
  node->key = 35;
  EXPECT_EQ(Problem(list), "");
  EXPECT_EQ(KeyListBuckets(list)[1], nullptr);
  node = RekeyNode(list, 40, 250);
  node->key = 250;
  EXPECT_EQ(list->highKey, 250);
  node = RekeyNode(list, 3, 0);
  node->key = 0;
  EXPECT_EQ(list->lowKey, 0);
  EXPECT_EQ(Problem(list), "");
  // Key 7 is not in the list, and 256 is one past the table's last key. Both are refused and leave
  // the list as it was.
  EXPECT_EQ(RekeyNode(list, 7, 8), nullptr);
  EXPECT_EQ(RekeyNode(list, 35, 256), nullptr);
  EXPECT_EQ(Keys(list), (std::vector<int>{0, 35, 250}));
}

TEST_F(KeyListTest, MoveKeyRangeRelinksTheListToTheCopies) {
  const WORD other = CreateSubHeap(4, 0);
  SortedKeyList* list = ListOf({1, 16, 17, 18, 50, 51});
  (void)FindKey(list, 17);  // cached
  // Both ends of the range count, so 50 moves and 51 stays. The node cached just before is among
  // those replaced, so the cache must not keep its old address.
  MoveKeyRange(list, heap, other, 16, 50);
  EXPECT_EQ(Problem(list), "");
  EXPECT_EQ(Keys(list), (std::vector<int>{1, 16, 17, 18, 50, 51}));
  for (int key : {1, 16, 17, 18, 50, 51}) {
    KeyListNode* node = FindKey(list, static_cast<std::int16_t>(key));
    const bool moved = key >= 16 && key <= 50;
    EXPECT_EQ(IsHeapBlock(moved ? other : heap, node), 1) << key;
    // The whole block is copied, not just the link, so the data behind the link comes along.
    EXPECT_EQ(reinterpret_cast<TestNode*>(node)->payload, key);
  }
  // The range also covers 1 and 51, which already lie in the target heap. The four nodes moved
  // before leave the other heap, which ends with nothing carved.
  MoveKeyRange(list, other, heap, -100, 30000);  // the rest, including the list's first node
  EXPECT_EQ(Problem(list), "");
  EXPECT_EQ(GetSubHeap(other)->bytesCarved, 0u);
  EXPECT_EQ(CheckSubHeap(heap), nullptr);
}

// Appends whose list cache was moved to the front by a lookup, over many lists at once (so that
// lists share the memory of their last nodes), while last nodes are removed, renumbered, moved to
// another heap and lists are freed and made again in the same place: every append links behind
// the real last node and every invariant holds.
TEST_F(KeyListTest, AppendsBehindTheLastNodeWhereverTheCacheLies) {
  const WORD other = CreateSubHeap(4, 0);
  constexpr int LISTS = 200;
  std::vector<SortedKeyList*> lists(LISTS);
  std::vector<std::vector<int>> model(LISTS);
  for (auto& list : lists) list = CreateKeyList(heap, 64, 16);
  // After moves, one list can have nodes in both heaps, and a block must go back to the heap that
  // holds it.
  auto nodeHeap = [&](const KeyListNode* node) { return IsHeapBlock(heap, node) ? heap : other; };
  // The fixed seed makes a failing step number repeatable.
  std::mt19937 random(5);
  for (int step = 0; step < 20000; ++step) {
    const auto i = static_cast<std::size_t>(random() % LISTS);
    SortedKeyList* list = lists[i];
    std::vector<int>& keys = model[i];
    const unsigned op = random() % 100;
    // An empty list is sent here whatever was drawn, so the other branches can rely on
    // keys.back().
    if (op < 60 || keys.empty()) {
      // Half of the appends first look up the front key, which draws the cache away from the end
      // where the new node has to go.
      if (!keys.empty() && random() % 2 == 0) (void)FindKey(list, static_cast<std::int16_t>(keys.front()));
      // The new key is 1 to 20 above the last, so it is an append and the model stays sorted
      // without a sort.
      const int key = (keys.empty() ? 0 : keys.back()) + 1 + static_cast<int>(random() % 20);
      if (key >= 64 * 16) continue;
      ASSERT_NE(InsertKey(list, static_cast<std::int16_t>(key), NewNode(key)), nullptr) << step;
      keys.push_back(key);
    } else if (op < 75) {
      KeyListNode* node = RemoveKey(list, static_cast<std::int16_t>(keys.back()));
      ASSERT_NE(node, nullptr) << step;
      FreeHeapBlock(nodeHeap(node), node);
      keys.pop_back();
    } else if (op < 85) {
      // A copy, not a reference: the loop below renumbers this very element, and the comparison
      // with start must keep the old value. As the key is present, the shift has a node to return.
      const int start = keys[random() % keys.size()];
      const int delta = keys.back() + 3 < 64 * 16 ? 3 : 0;
      if (delta == 0) continue;
      ASSERT_NE(ShiftKeys(list, static_cast<std::int16_t>(start), static_cast<std::int16_t>(delta)), nullptr) << step;
      for (int& key : keys) key += key >= start ? delta : 0;
    } else if (op < 95) {
      // The range covers the last node and any others up to 5 keys below it. Its start may be
      // negative: a last key of 1 gives -4. Nodes that are not in the source heap stay where they
      // are.
      const bool toOther = random() % 2 == 0;
      MoveKeyRange(list, toOther ? heap : other, toOther ? other : heap, static_cast<std::int16_t>(keys.back() - 5),
                   static_cast<std::int16_t>(keys.back()));
    } else {
      for (int key : keys) {
        KeyListNode* node = RemoveKey(list, static_cast<std::int16_t>(key));
        ASSERT_NE(node, nullptr) << step;
        FreeHeapBlock(nodeHeap(node), node);
      }
      keys.clear();
      FreeKeyList(list);
      lists[i] = CreateKeyList(heap, 64, 16);  // the block just freed
      // The new list must have the old one's address; otherwise the step would not show whether
      // something remembered about the old list is taken for the new one.
      ASSERT_EQ(lists[i], list) << step;
    }
    ASSERT_EQ(Problem(lists[i]), "") << step;
    ASSERT_EQ(Keys(lists[i]), keys) << step;
  }
  for (std::size_t i = 0; i < lists.size(); ++i) {
    ASSERT_EQ(Problem(lists[i]), "") << i;
    for (int key : model[i]) {
      KeyListNode* node = RemoveKey(lists[i], static_cast<std::int16_t>(key));
      FreeHeapBlock(nodeHeap(node), node);
    }
    FreeKeyList(lists[i]);
  }
}

TEST_F(KeyListTest, MoveKeyRangeThatRunsOutOfMemoryLeavesTheListIntact) {
  const WORD other = CreateSubHeap(4, 0);
  SortedKeyList* list = ListOf({1, 2, 3, 4, 5});
  // Keys 1 and 2 get their blocks, and the request for 3 fails. The move stops there, leaving a
  // list that spans both heaps.
  SetHeapFailureCountdown(3);  // the third node cannot be had in the target heap
  MoveKeyRange(list, heap, other, 0, 255);
  EXPECT_EQ(Problem(list), "");
  EXPECT_EQ(Keys(list), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(IsHeapBlock(other, FindKey(list, 2)), 1);
  EXPECT_EQ(IsHeapBlock(heap, FindKey(list, 3)), 1);
  EXPECT_EQ(subHeaps.failuresRaised, 1u);

  // 1 and 2 are already in the target and use up no request, so 3 takes the first and 4 meets the
  // failure. Had they been copied again, 3 would not have moved.
  SetHeapFailureCountdown(2);
  // Inside a command the failure ends the command with the out-of-memory code, while the call
  // above simply returned. The list must be whole either way.
  const int code = RunCommand([&] { MoveKeyRange(list, heap, other, 0, 255); });
  EXPECT_EQ(code, IDS_OUT_OF_MEMORY);
  EXPECT_EQ(Problem(list), "");
  EXPECT_EQ(IsHeapBlock(other, FindKey(list, 3)), 1);
  EXPECT_EQ(IsHeapBlock(heap, FindKey(list, 4)), 1);
  EXPECT_EQ(CheckSubHeap(heap), nullptr);
  EXPECT_EQ(CheckSubHeap(other), nullptr);
}

// Random inserts, removals, lookups, shifts (with the caller's duties honoured, as row and column
// insertion and deletion do) and moves between two heaps, against std::map.
void RunRandomAgainstMap(WORD heapA, WORD heapB, WORD bucketCount, WORD bucketWidth, unsigned seed, int steps) {
  SortedKeyList* list = CreateKeyList(heapA, bucketCount, bucketWidth);
  ASSERT_NE(list, nullptr);
  // Keys run from 0 to capacity - 1: 16,383 for 1024 buckets of 16, and 255 for 16 of them.
  const int capacity = bucketCount * bucketWidth;
  std::map<int, int> model;        // key -> payload
  std::mt19937 random(seed);
  int nextPayload = 1;
  auto randomKey = [&] { return static_cast<int>(random() % static_cast<unsigned>(capacity)); };
  auto nodeHeap = [&](const KeyListNode* node) { return IsHeapBlock(heapA, node) ? heapA : heapB; };

  for (int step = 0; step < steps; ++step) {
    const unsigned op = random() % 100;
    if (op < 40) {
      const int key = randomKey();
      if (model.count(key) != 0) continue;
      const WORD where = random() % 2 ? heapA : heapB;
      auto* node = static_cast<TestNode*>(AllocHeapBlock(where, sizeof(TestNode)));
      node->payload = nextPayload++;
      ASSERT_EQ(InsertKey(list, static_cast<std::int16_t>(key), &node->link), &node->link) << step;
      model[key] = node->payload;
    } else if (op < 60) {
      // Three draws in four take a key that is present; the rest are random, so that removing an
      // absent key is tried too.
      const int key = model.empty() || random() % 4 == 0 ? randomKey() : std::next(model.begin(), random() % model.size())->first;
      KeyListNode* node = RemoveKey(list, static_cast<std::int16_t>(key));
      ASSERT_EQ(node != nullptr, model.count(key) != 0) << step;
      if (node != nullptr) {
        ASSERT_EQ(reinterpret_cast<TestNode*>(node)->payload, model[key]) << step;
        FreeHeapBlock(nodeHeap(node), node);
        model.erase(key);
      }
    } else if (op < 80) {
      // The low end can fall to -20, which puts negative bounds and keys to the test.
      const int a = randomKey() - 20, b = a + static_cast<int>(random() % 300);
      const auto low = static_cast<std::int16_t>(a), high = static_cast<std::int16_t>(std::min(b, 32767));
      const auto at = model.lower_bound(low);
      const int expected = at != model.end() && at->first <= high ? at->first : -1;
      ASSERT_EQ(KeyOf(FindKeyInRange(list, low, high)), expected) << step;
      const auto below = model.lower_bound(a);
      // Mirrors FindKeyBefore: null when no key lies below, and also when no key lies at or above
      // the one asked for.
      const int before = below != model.begin() && below != model.end() ? std::prev(below)->first : -1;
      ASSERT_EQ(KeyOf(FindKeyBefore(list, low)), before) << step;
      ASSERT_EQ(FindKey(list, low) != nullptr, model.count(low) != 0) << step;
    } else if (op < 90) {
      // Insert (delta > 0) or delete (delta < 0) rows at `start`, as the row operations do.
      const int start = randomKey();
      int delta = static_cast<int>(random() % 40) + 1;
      if (random() % 2 == 0) {
        // Limited so that start + delta does not fall below 0; at start 0 nothing is left to
        // delete and the step is skipped.
        delta = -std::min(delta, start);
        if (delta == 0) continue;
        // The deleted rows must be emptied before the shift, which would otherwise be refused.
        // With start 30 and delta -4, keys 26 to 29 go, and then 30 can become 26.
        for (auto it = model.lower_bound(start + delta); it != model.end() && it->first < start;) {
          KeyListNode* node = RemoveKey(list, static_cast<std::int16_t>(it->first));
          ASSERT_NE(node, nullptr) << step;
          FreeHeapBlock(nodeHeap(node), node);
          it = model.erase(it);
        }
      } else if (!model.empty() && model.rbegin()->first + delta >= capacity) {
        // Keys that would be pushed out of the table go first: with a capacity of 256 and a delta
        // of 10, those from 246 up. This may include keys below start, which the shift would have
        // left alone.
        for (auto it = model.lower_bound(capacity - delta); it != model.end();) {
          KeyListNode* node = RemoveKey(list, static_cast<std::int16_t>(it->first));
          ASSERT_NE(node, nullptr) << step;
          FreeHeapBlock(nodeHeap(node), node);
          it = model.erase(it);
        }
      }
      const auto first = model.lower_bound(start);
      const int expected = first != model.end() ? first->first + delta : -1;
      ASSERT_EQ(KeyOf(ShiftKeys(list, static_cast<std::int16_t>(start), static_cast<std::int16_t>(delta))), expected)
          << step;
      std::map<int, int> shifted;
      // Built in a second map because the keys of a std::map cannot be changed in place.
      for (const auto& [key, payload] : model) shifted[key >= start ? key + delta : key] = payload;
      model.swap(shifted);
    } else {
      const int low = randomKey(), high = low + static_cast<int>(random() % 64);
      const bool toB = random() % 2 != 0;
      MoveKeyRange(list, toB ? heapA : heapB, toB ? heapB : heapA, static_cast<std::int16_t>(low),
                   static_cast<std::int16_t>(std::min(high, 32767)));
      // A move takes blocks from one heap and gives back blocks to the other, so both are checked.
      ASSERT_EQ(CheckSubHeap(heapA), nullptr) << step;
      ASSERT_EQ(CheckSubHeap(heapB), nullptr) << step;
    }
    ASSERT_EQ(Problem(list), "") << step;
    std::vector<int> keys;
    std::vector<int> payloads;
    for (const auto& [key, payload] : model) {
      keys.push_back(key);
      payloads.push_back(payload);
    }
    ASSERT_EQ(Keys(list), keys) << step;
    // The payloads show that each key still leads to its own node, which the key comparison alone
    // cannot tell. They are compared at intervals, as this takes a lookup for each key.
    if (step % 64 == 0) {
      std::vector<int> listed;
      for (int key : keys) listed.push_back(reinterpret_cast<TestNode*>(FindKey(list, static_cast<std::int16_t>(key)))->payload);
      ASSERT_EQ(listed, payloads) << step;
    }
  }
  FreeKeyList(list);
}

TEST_F(KeyListTest, RandomRowDirectoryOperationsMatchAMap) {
  const WORD other = CreateSubHeap(4, 0);
  // 16,384 possible keys for 4000 steps keep the list sparse, with empty buckets between the
  // nodes.
  RunRandomAgainstMap(heap, other, 1024, 16, 1187, 4000);
}

TEST_F(KeyListTest, RandomCellListOperationsMatchAMap) {
  const WORD other = CreateSubHeap(4, 0);
  // With 256 possible keys the list is dense: buckets hold several nodes, and shifts of up to 40
  // often reach the end of the table.
  RunRandomAgainstMap(heap, other, 16, 16, 42, 4000);
}

}  // namespace
