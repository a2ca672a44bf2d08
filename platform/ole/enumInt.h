// Inside the OLE library: the one enumerator behind every IEnumXxx interface it hands out.
// An enumerator keeps its own copy of a list and a position in it. Each kept item holds what
// its policy takes (a reference, a copied string) until the enumerator ends; each item Next
// hands out holds its own. Clone copies the list and the position.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/ole/oleInt.h"

namespace qmxole {

// A policy names `Kept` (what the list holds) and `Given` (what Next writes), and gives
// Keep/Drop (taken on a kept item, given back at the end), Give (one item handed out) and
// kNoPointer (the answer to a null out-pointer).
template <class Interface, const IID& Id, class Policy>
class ListEnumerator final : public ComObject<Interface, Id> {
 public:
  using Kept = typename Policy::Kept;
  using Given = typename Policy::Given;

  explicit ListEnumerator(std::vector<Kept> items) : items_(std::move(items)) {
    for (Kept& item : items_) Policy::Keep(item);
  }
  HRESULT Next(ULONG count, Given* items, ULONG* fetched) override {
    if (items == nullptr) return Policy::kNoPointer;
    ULONG given = 0;
    while (given < count && next_ < items_.size()) Policy::Give(items_[next_++], items[given++]);
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    std::size_t left = items_.size() - next_;
    next_ += std::min<std::size_t>(left, count);
    return left >= count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** copy) override {
    if (copy == nullptr) return Policy::kNoPointer;
    auto* clone = new ListEnumerator(items_);
    clone->next_ = next_;
    *copy = clone;
    return S_OK;
  }

 protected:
  ~ListEnumerator() override {
    for (Kept& item : items_) Policy::Drop(item);
  }

 private:
  std::vector<Kept> items_;
  std::size_t next_ = 0;
};

template <class Item>
void HoldNothing(Item&) {}
template <class Object>
void AddRefItem(Object*& item) {
  item->AddRef();
}
template <class Object>
void ReleaseItem(Object*& item) {
  item->Release();
}

// Items handed out as copies of the kept ones: `hold` is taken on each item kept or handed
// out, `drop` given back on each kept item at the end.
template <class Item, void (*hold)(Item&) = HoldNothing<Item>, void (*drop)(Item&) = HoldNothing<Item>>
struct CopiedItems {
  using Kept = Item;
  using Given = Item;
  static constexpr HRESULT kNoPointer = E_INVALIDARG;
  static void Keep(Item& item) { hold(item); }
  static void Drop(Item& item) { drop(item); }
  static void Give(const Item& item, Item& out) {
    out = item;
    hold(out);
  }
};

}  // namespace qmxole
