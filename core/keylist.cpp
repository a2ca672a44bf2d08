// Sorted key lists: lookups through the bucket table and the one-node cache, insertion, removal,
// renumbering for row and column insertion and deletion, and moving nodes between heaps.
// Layout and invariants in keylist.h.
#include "core/keylist.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/subheap.h"

namespace {

int BucketOf(const SortedKeyList* list, int key) { return key / list->bucketWidth; }

std::int64_t KeyCapacity(const SortedKeyList* list) {
  return static_cast<std::int64_t>(list->bucketCount) * list->bucketWidth;
}

bool IsEmpty(const SortedKeyList* list) { return list->lowKey > list->highKey; }

// The last nodes of lists that an append had to look for, so that the next append whose list
// cache lies elsewhere finds its predecessor at once instead of walking the last bucket (appends
// that the cache leads to cost nothing here). A slot names one list, its last node and that
// node's key, and holds for the list while the key is still the list's highKey: every operation
// that could make highKey that key again with another last node (removing the last node,
// renumbering, moving nodes, freeing and making lists) updates or clears the slot, and
// CheckKeyList verifies it.
struct ListTail {
  const SortedKeyList* list;
  KeyListNode* last;
  std::int16_t key;
};
constexpr unsigned TAIL_SLOT_BITS = 6;
ListTail listTails[1u << TAIL_SLOT_BITS];  // written by the operations below

ListTail& TailSlot(const SortedKeyList* list) {
  const std::uint64_t address = reinterpret_cast<std::uintptr_t>(list) >> 3;
  return listTails[(address * 0x9E3779B97F4A7C15u) >> (64 - TAIL_SLOT_BITS)];
}

bool Holds(const ListTail& slot, const SortedKeyList* list) { return slot.list == list && slot.key == list->highKey; }

// The last node of a list that is not empty when its slot holds it, else null.
KeyListNode* KnownLast(const SortedKeyList* list) {
  const ListTail& slot = TailSlot(list);
  return Holds(slot, list) ? slot.last : nullptr;
}

void RememberLast(const SortedKeyList* list, KeyListNode* last) { TailSlot(list) = {list, last, last->key}; }

void ForgetLast(const SortedKeyList* list) {
  ListTail& slot = TailSlot(list);
  if (slot.list == list) slot = {};
}

bool InTable(const SortedKeyList* list, int key) { return key >= 0 && key < KeyCapacity(list); }

void SetCache(SortedKeyList* list, KeyListNode* node) {
  list->cachedNode = node;
  list->cachedKey = node->key;
}

void MakeEmpty(SortedKeyList* list) {
  list->lowKey = KEY_LIST_EMPTY_LOW;
  list->highKey = 0;
  list->cachedNode = nullptr;
  list->cachedKey = KEY_LIST_EMPTY_LOW;
}

// The cached node serves as the starting point for `key` when it lies below (or at, with
// `orEqual`) the key and no node between them exists.
bool CacheLeadsTo(const SortedKeyList* list, int key, bool orEqual) {
  const KeyListNode* cached = list->cachedNode;
  if (cached == nullptr) return false;
  if (orEqual ? list->cachedKey > key : list->cachedKey >= key) return false;
  return cached->next == nullptr || cached->next->key >= key;
}

}  // namespace

SortedKeyList* CreateKeyList(WORD heap, WORD bucketCount, WORD bucketWidth) {
  if (bucketCount == 0 || bucketWidth == 0) return nullptr;
  const std::size_t size = sizeof(SortedKeyList) + static_cast<std::size_t>(bucketCount) * sizeof(KeyListNode*);
  if (size >= KEY_LIST_SIZE_LIMIT) return nullptr;
  auto* list = static_cast<SortedKeyList*>(AllocHeapBlock(heap, static_cast<WORD>(size)));
  if (list == nullptr) return nullptr;
  ForgetLast(list);  // a list that lay here before is gone
  list->bucketCount = bucketCount;
  list->bucketWidth = bucketWidth;
  list->heap = heap;
  MakeEmpty(list);
  return list;
}

void FreeKeyList(SortedKeyList* list) {
  if (list == nullptr) return;
  ForgetLast(list);
  FreeHeapBlock(list->heap, list);
}

KeyListNode* FindKey(SortedKeyList* list, std::int16_t key) {
  if (key > list->highKey || key < list->lowKey) return nullptr;
  if (key == list->cachedKey && list->cachedNode != nullptr) return list->cachedNode;
  if (CacheLeadsTo(list, key, false)) {  // the key can only be the cached node's successor
    KeyListNode* next = list->cachedNode->next;
    if (next == nullptr || next->key != key) return nullptr;
    SetCache(list, next);
    return next;
  }
  for (KeyListNode* node = KeyListBuckets(list)[BucketOf(list, key)]; node != nullptr && node->key <= key;
       node = node->next) {
    if (node->key == key) {
      SetCache(list, node);
      return node;
    }
  }
  return nullptr;
}

KeyListNode* FindKeyInRange(SortedKeyList* list, std::int16_t low, std::int16_t high) {
  if (IsEmpty(list)) return nullptr;
  KeyListNode* node;
  if (CacheLeadsTo(list, low, true)) {
    node = list->cachedNode;
  } else {
    if (low > list->highKey || high < list->lowKey) return nullptr;
    // Keys outside lowKey .. highKey cannot match, and clamping keeps the scan inside the table.
    int bucket = BucketOf(list, std::max(low, list->lowKey));
    const int lastBucket = BucketOf(list, std::min(high, list->highKey));
    KeyListNode* const* buckets = KeyListBuckets(list);
    while (bucket <= lastBucket && buckets[bucket] == nullptr) ++bucket;
    if (bucket > lastBucket) return nullptr;
    node = buckets[bucket];
  }
  while (node != nullptr && node->key < low) node = node->next;
  return node != nullptr && node->key <= high ? node : nullptr;
}

KeyListNode* FindKeyBefore(SortedKeyList* list, std::int16_t key) {
  if (IsEmpty(list) || key <= list->lowKey) return nullptr;
  if (key > list->highKey) return nullptr;  // no node at or above the key follows
  KeyListNode* node;
  if (CacheLeadsTo(list, key, false)) {
    node = list->cachedNode;
  } else {
    // The predecessor is in the key's own bucket when that bucket starts below the key, else in
    // the nearest non-empty bucket below it (there is one: lowKey < key). Either way the walk
    // covers at most one bucket, wherever the key lies in a dense list.
    KeyListNode* const* buckets = KeyListBuckets(list);
    int bucket = BucketOf(list, key);
    node = buckets[bucket];
    if (node == nullptr || node->key >= key) {
      do {
        --bucket;
      } while (buckets[bucket] == nullptr);
      node = buckets[bucket];
    }
  }
  for (;;) {
    KeyListNode* next = node->next;
    if (next == nullptr) return nullptr;
    if (next->key == key) {
      SetCache(list, node);
      return node;
    }
    if (next->key > key) return node;
    node = next;
  }
}

KeyListNode* InsertKey(SortedKeyList* list, std::int16_t key, KeyListNode* node) {
  node->key = key;
  if (!InTable(list, key)) return nullptr;
  if (IsEmpty(list)) {
    node->next = nullptr;
    list->lowKey = key;
    list->highKey = key;
  } else {
    KeyListNode* previous;
    bool appendedByLookUp = false;
    if (CacheLeadsTo(list, key, true)) {
      previous = list->cachedNode;
    } else if (key > list->highKey) {
      previous = KnownLast(list);
      if (previous == nullptr) previous = FindKey(list, list->highKey);
      appendedByLookUp = true;
    } else if (key < list->lowKey) {
      previous = nullptr;
    } else {
      previous = FindKeyBefore(list, key);
      if (previous == nullptr) return nullptr;  // only when key is lowKey: already present
    }
    if (previous == nullptr) {
      node->next = FindKey(list, list->lowKey);
      list->lowKey = key;
    } else {
      // A key already present would break the order; the caller's store fails instead.
      if (previous->key == key || (previous->next != nullptr && previous->next->key == key)) return nullptr;
      node->next = previous->next;
      if (node->next == nullptr) list->highKey = key;
      previous->next = node;
      if (appendedByLookUp) RememberLast(list, node);
    }
  }
  KeyListNode*& head = KeyListBuckets(list)[BucketOf(list, key)];
  if (head == nullptr || head->key > key) head = node;
  SetCache(list, node);
  return node;
}

KeyListNode* RemoveKey(SortedKeyList* list, std::int16_t key) {
  if (key > list->highKey || key < list->lowKey) return nullptr;
  KeyListNode* previous = FindKeyBefore(list, key);
  KeyListNode* node;
  if (previous == nullptr) {
    node = FindKey(list, key);
    if (node == nullptr) return nullptr;
    if (node->next != nullptr) {
      SetCache(list, node->next);
      list->lowKey = node->next->key;
    } else {
      MakeEmpty(list);
      ForgetLast(list);
    }
  } else {
    node = previous->next;
    if (node == nullptr || node->key != key) return nullptr;
    previous->next = node->next;
    if (node->next == nullptr) {
      list->highKey = previous->key;
      if (TailSlot(list).list == list) RememberLast(list, previous);
    }
    if (list->cachedNode == node) SetCache(list, previous);
  }
  const int bucket = BucketOf(list, key);
  KeyListNode*& head = KeyListBuckets(list)[bucket];
  if (head == node) {
    head = node->next != nullptr && BucketOf(list, node->next->key) == bucket ? node->next : nullptr;
  }
  return node;
}

KeyListNode* ShiftKeys(SortedKeyList* list, std::int16_t start, std::int16_t delta) {
  if (IsEmpty(list)) return nullptr;
  KeyListNode* first = FindKeyInRange(list, start, list->highKey);
  if (first == nullptr) return nullptr;
  const int oldFirst = first->key;
  const int newFirst = oldFirst + delta;
  const int newHigh = list->highKey + delta;
  if (!InTable(list, newFirst) || !InTable(list, newHigh) || newHigh > INT16_MAX) return nullptr;
  // The keys below the first renumbered one must stay below it, or the order would break.
  if (delta < 0 &&
      FindKeyInRange(list, static_cast<std::int16_t>(newFirst), static_cast<std::int16_t>(oldFirst - 1)) != nullptr) {
    return nullptr;
  }

  // Every bucket that loses or gains a renumbered node is rebuilt, starting at the lower of the
  // first node's old and new bucket. A node left below the first renumbered one keeps heading
  // that bucket.
  KeyListNode** buckets = KeyListBuckets(list);
  const int firstBucket = BucketOf(list, std::min(oldFirst, newFirst));
  const int lastBucket = BucketOf(list, std::max<int>(list->highKey, newHigh));
  KeyListNode* kept = buckets[firstBucket] != nullptr && buckets[firstBucket]->key < oldFirst ? buckets[firstBucket] : nullptr;
  std::fill(buckets + firstBucket, buckets + lastBucket + 1, nullptr);
  buckets[firstBucket] = kept;
  for (KeyListNode* node = first; node != nullptr; node = node->next) {
    node->key = static_cast<std::int16_t>(node->key + delta);
    KeyListNode*& head = buckets[BucketOf(list, node->key)];
    if (head == nullptr) head = node;
  }
  if (list->lowKey == oldFirst) list->lowKey = static_cast<std::int16_t>(newFirst);
  list->highKey = static_cast<std::int16_t>(newHigh);
  SetCache(list, first);
  ForgetLast(list);  // the last node's key moved
  return first;
}

void MoveKeyRange(SortedKeyList* list, WORD fromHeap, WORD toHeap, std::int16_t low, std::int16_t high) {
  if (IsEmpty(list) || fromHeap == toHeap) return;
  KeyListNode* previous = FindKeyBefore(list, low);
  KeyListNode* node = previous != nullptr ? previous->next : FindKeyInRange(list, low, high);
  KeyListNode** buckets = KeyListBuckets(list);
  while (node != nullptr && node->key <= high) {
    if (IsHeapBlock(fromHeap, node) == 0) {  // already elsewhere: nothing to move
      previous = node;
      node = node->next;
      continue;
    }
    KeyListNode*& head = buckets[BucketOf(list, node->key)];
    const bool wasHead = head == node;
    const bool wasCached = list->cachedNode == node;
    auto* copy = static_cast<KeyListNode*>(MoveHeapBlock(fromHeap, toHeap, node));
    if (copy == nullptr) return;  // the node was not moved; everything still links to it
    if (wasHead) head = copy;
    if (wasCached) list->cachedNode = copy;
    if (ListTail& slot = TailSlot(list); Holds(slot, list) && slot.last == node) slot.last = copy;
    if (previous != nullptr) previous->next = copy;
    previous = copy;
    node = copy->next;
  }
}

KeyListNode* RekeyNode(SortedKeyList* list, std::int16_t oldKey, std::int16_t newKey) {
  KeyListNode* node = FindKey(list, oldKey);
  if (node == nullptr || !InTable(list, newKey)) return nullptr;
  KeyListNode** buckets = KeyListBuckets(list);
  const int oldBucket = BucketOf(list, oldKey);
  if (buckets[oldBucket] == node) {
    KeyListNode* next = node->next;
    buckets[oldBucket] = next != nullptr && BucketOf(list, next->key) == oldBucket ? next : nullptr;
  }
  KeyListNode*& head = buckets[BucketOf(list, newKey)];
  if (head == nullptr || head->key > newKey) head = node;
  if (list->lowKey == oldKey) list->lowKey = newKey;
  if (list->highKey == oldKey) list->highKey = newKey;
  list->cachedKey = newKey;  // FindKey cached the node; its key is about to become newKey
  ForgetLast(list);
  return node;
}

const char* CheckKeyList(const SortedKeyList* list) {
  if (list == nullptr) return "no list";
  if (list->bucketCount == 0 || list->bucketWidth == 0) return "zero bucket count or width";
  if (IsHeapBlock(list->heap, list) == 0) return "header is not a block of its heap";
  KeyListNode* const* buckets = KeyListBuckets(list);
  const int bucketCount = list->bucketCount;
  if (IsEmpty(list)) {
    if (list->lowKey != KEY_LIST_EMPTY_LOW || list->highKey != 0) return "empty list with other bounds";
    if (TailSlot(list).list == list) return "empty list with a remembered last node";
    for (int b = 0; b < bucketCount; ++b) {
      if (buckets[b] != nullptr) return "bucket of an empty list not null";
    }
    return nullptr;
  }
  if (!InTable(list, list->lowKey) || !InTable(list, list->highKey)) return "bounds outside the bucket table";
  const KeyListNode* first = buckets[BucketOf(list, list->lowKey)];
  if (first == nullptr || first->key != list->lowKey) return "first node is not the head of lowKey's bucket";

  int nextBucket = 0;  // buckets below this one have been checked
  int previousKey = -1;
  bool cacheSeen = false;
  std::int64_t count = 0;
  const KeyListNode* last = nullptr;
  for (const KeyListNode* node = first; node != nullptr; node = node->next) {
    if (++count > KeyCapacity(list)) return "more nodes than keys: the list loops";
    if (!InTable(list, node->key)) return "key outside the bucket table";
    if (node->key <= previousKey) return "keys not strictly ascending";
    const int bucket = BucketOf(list, node->key);
    if (bucket >= nextBucket) {
      for (int b = nextBucket; b < bucket; ++b) {
        if (buckets[b] != nullptr) return "bucket without keys not null";
      }
      if (buckets[bucket] != node) return "bucket head is not its smallest key";
      nextBucket = bucket + 1;
    }
    if (node == list->cachedNode) cacheSeen = true;
    previousKey = node->key;
    last = node;
  }
  if (last->key != list->highKey) return "highKey is not the last node's key";
  for (int b = nextBucket; b < bucketCount; ++b) {
    if (buckets[b] != nullptr) return "bucket above highKey not null";
  }
  if (!cacheSeen) return "cached node not in the list";
  if (const ListTail& slot = TailSlot(list); Holds(slot, list) && slot.last != last) {
    return "remembered last node is not the list's last node";
  }
  if (list->cachedNode->key != list->cachedKey) return "cachedKey differs from the cached node's key";
  return nullptr;
}
