// Sorted key lists: a singly linked list of caller-owned nodes in ascending order of a signed
// 16-bit key (a 0-based row or column number), with a table of buckets pointing at the first node
// of every band of `bucketWidth` keys and a one-node cache that makes walking forward cheap. The
// list never allocates nodes: the caller allocates a node (its record begins with a KeyListNode)
// in a heap of its choice, hands it to InsertKey, gets it back from RemoveKey and frees it.
//
// Invariants (CheckKeyList verifies them all):
//   - the list is empty exactly when lowKey > highKey (then lowKey 0x7FFF, highKey 0, every bucket
//     null); otherwise lowKey and highKey are the keys of the first and the last node;
//   - keys are unique and strictly ascending along `next`; the first node is the head of the
//     bucket of lowKey;
//   - bucket b is null when no key k with k / bucketWidth = b exists, else it points to the node
//     with the smallest such key;
//   - when the list is not empty, cachedNode is a node of the list and cachedKey its key;
//   - every key lies in 0 .. bucketCount * bucketWidth - 1;
//   - a last node remembered for the list under its highKey (keylist.cpp keeps those that appends
//     had to look for, so that an append is O(1) wherever the cache lies) is its last node.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

inline constexpr std::int16_t KEY_LIST_EMPTY_LOW = 0x7FFF;
inline constexpr std::size_t KEY_LIST_SIZE_LIMIT = 65520;  // header + buckets must stay below this

struct KeyListNode {
  std::int16_t key;
  KeyListNode* next;  // next node in key order, null for the last
};

struct SortedKeyList {
  WORD bucketCount;
  WORD bucketWidth;          // the bucket of key k is k / bucketWidth
  WORD heap;                 // heap holding this header
  std::int16_t lowKey;       // smallest key; 0x7FFF when empty
  std::int16_t highKey;      // largest key; 0 when empty
  std::int16_t cachedKey;    // key of cachedNode; 0x7FFF at creation
  KeyListNode* cachedNode;   // the node last found, inserted or renumbered
  // bucketCount far pointers follow the header (KeyListBuckets).
};

inline KeyListNode** KeyListBuckets(SortedKeyList* list) { return reinterpret_cast<KeyListNode**>(list + 1); }
inline KeyListNode* const* KeyListBuckets(const SortedKeyList* list) {
  return reinterpret_cast<KeyListNode* const*>(list + 1);
}

// An empty list in `heap`: header and bucket table in one zero-filled block. Null without a
// message for a zero count or width or a table of KEY_LIST_SIZE_LIMIT bytes or more; null (or a
// Throw to the registered recovery point) when the heap reports out of memory.
[[nodiscard]] SortedKeyList* CreateKeyList(WORD heap, WORD bucketCount, WORD bucketWidth);

// Frees the header in its heap; the nodes stay the caller's.
void FreeKeyList(SortedKeyList* list);

// The node with `key`, or null; caches it.
KeyListNode* FindKey(SortedKeyList* list, std::int16_t key);

// The first node with low <= key <= high, or null; leaves the cache alone.
KeyListNode* FindKeyInRange(SortedKeyList* list, std::int16_t low, std::int16_t high);

// The last node with a key below `key`, provided a node with a key >= `key` follows it; else null.
// Caches the result when its successor carries `key`.
KeyListNode* FindKeyBefore(SortedKeyList* list, std::int16_t key);

// Sets the node's key and links it in order; the node becomes the cached one. Returns the node, or
// null (node unlinked) for a key outside the bucket table or a key already present.
KeyListNode* InsertKey(SortedKeyList* list, std::int16_t key, KeyListNode* node);

// Unlinks the node with `key` and returns it (the caller frees it); null when absent.
KeyListNode* RemoveKey(SortedKeyList* list, std::int16_t key);

// Adds delta to every key >= start and returns the first renumbered node (now cached); null when
// no key is >= start. REQUIRES: for delta < 0 no key lies in start + delta .. start - 1 (remove
// those first); the new keys stay within the bucket table. A shift that breaks either is refused
// with null and nothing changes.
KeyListNode* ShiftKeys(SortedKeyList* list, std::int16_t start, std::int16_t delta);

// Moves the nodes with keys in low .. high from `fromHeap` into `toHeap` (MoveHeapBlock), relinking
// the list to the copies; nodes of the range that are not in `fromHeap` stay. When a move fails without a recovery point, that node and the rest stay
// where they were and the list stays intact; with one, the report Throws with the list intact.
void MoveKeyRange(SortedKeyList* list, WORD fromHeap, WORD toHeap, std::int16_t low, std::int16_t high);

// Files the node with oldKey under newKey before the caller changes its key: bucket heads, bounds
// and the cache follow; the node is neither relinked nor changed. REQUIRES: newKey keeps the
// node's place in the order. The node, or null when oldKey is absent or newKey is out of range.
KeyListNode* RekeyNode(SortedKeyList* list, std::int16_t oldKey, std::int16_t newKey);

// Checks every invariant listed above. Null when all hold, else a static text naming the first
// broken one.
const char* CheckKeyList(const SortedKeyList* list);
