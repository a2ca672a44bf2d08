// The DDE link table: finding, entering and releasing links, and dropping it whole.
#include "exchange/ddelinks.h"

#include <cstring>

#include "platform/kernel/memory.h"
#include "platform/windows.h"

DdeLinkState ddeLinkState;

void ResetDdeLinkState() { ddeLinkState = DdeLinkState{}; }

namespace {

constexpr WORD LINK_FORMAT_TEXT = 1;  // CF_TEXT, the format a link is advised in

// Calls visit(slot) for every named slot of the array (the block locked meanwhile).
template <class Slot, class Visit>
void ForEachSlot(LinkArray* array, Visit visit) {
  if (array->block == 0) return;
  auto* slots = static_cast<Slot*>(GlobalLock(array->block));
  if (slots != nullptr) {
    const WORD count = array->slotSize == sizeof(Slot) ? array->slotCount : 0;
    for (WORD i = 0; i < count; ++i) {
      if (slots[i].name[0] != '\0') visit(slots[i]);
    }
  }
  GlobalUnlock(array->block);
}

void FreeLinkArray(LinkArray* array) {
  if (array->block != 0) GlobalFree(array->block);
  *array = LinkArray{};
}

bool ValidName(const char* name) {
  return name != nullptr && name[0] != '\0' && strnlen(name, LINK_NAME_SIZE) < static_cast<std::size_t>(LINK_NAME_SIZE);
}

// Calls visit(slot) with slot `index` of the array locked; false (no call) when it names no slot.
template <class Slot, class Visit>
bool WithSlot(const LinkArray* array, int index, Visit visit) {
  if (index < 0 || index >= array->slotCount || array->block == 0 || array->slotSize != sizeof(Slot)) return false;
  auto* slots = static_cast<Slot*>(GlobalLock(array->block));
  const bool named = slots != nullptr && slots[index].name[0] != '\0';
  if (named) visit(slots[index]);
  GlobalUnlock(array->block);
  return named;
}

// The index of the slot named `name` (without regard to case), -1 when none.
template <class Slot>
int FindSlot(const LinkArray* array, const char* name) {
  if (array->block == 0 || array->slotSize != sizeof(Slot)) return -1;
  int found = -1;
  const auto* slots = static_cast<const Slot*>(GlobalLock(array->block));
  for (int i = 0; slots != nullptr && i < array->slotCount && found < 0; ++i) {
    if (slots[i].name[0] != '\0' && lstrcmpi(slots[i].name, name) == 0) found = i;
  }
  GlobalUnlock(array->block);
  return found;
}

// A new slot named `name`: the first free one, else the array grows by one. Its index, -1 when no
// memory is left (the array is then as it was).
template <class Slot>
int AddSlot(LinkArray* array, const char* name) {
  int index = -1;
  if (array->block != 0 && array->slotSize == sizeof(Slot)) {
    auto* slots = static_cast<Slot*>(GlobalLock(array->block));
    for (int i = 0; slots != nullptr && i < array->slotCount && index < 0; ++i) {
      if (slots[i].name[0] == '\0') index = i;
    }
    GlobalUnlock(array->block);
  }
  if (index < 0) {
    const auto count = static_cast<WORD>(array->slotCount + 1);
    const auto size = static_cast<DWORD>(count * sizeof(Slot));
    const HGLOBAL grown = array->block != 0 ? GlobalReAlloc(array->block, size, GMEM_MOVEABLE | GMEM_ZEROINIT)
                                            : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (grown == 0) return -1;
    array->block = grown;
    array->slotSize = sizeof(Slot);
    index = array->slotCount;
    array->slotCount = count;
  }
  auto* slots = static_cast<Slot*>(GlobalLock(array->block));
  slots[index] = Slot{};
  lstrcpyn(slots[index].name, name, LINK_NAME_SIZE);
  GlobalUnlock(array->block);
  array->usedCount = static_cast<WORD>(array->usedCount + 1);
  return index;
}

// Empties slot `index` (named); an array left without named slots is freed.
template <class Slot>
void FreeSlot(LinkArray* array, int index) {
  auto* slots = static_cast<Slot*>(GlobalLock(array->block));
  slots[index] = Slot{};
  GlobalUnlock(array->block);
  array->usedCount = static_cast<WORD>(array->usedCount - 1);
  if (array->usedCount == 0) FreeLinkArray(array);
}

// Frees the item when `free` says so, then a topic left without items (telling its server) and a
// server left without topics.
template <class Free>
void PruneLink(LinkArray* root, const LinkIndex& index, HWND window, Free free) {
  bool serverEmpty = false;
  WithSlot<LinkServer>(root, index.server, [&](LinkServer& server) {
    bool topicEmpty = false;
    WithSlot<LinkTopic>(&server.topics, index.topic, [&](LinkTopic& topic) {
      bool itemGoes = false;
      WithSlot<LinkItem>(&topic.items, index.item, [&](LinkItem& item) {
        itemGoes = free(item);
        if (itemGoes && item.data != 0) GlobalFree(item.data);
      });
      if (itemGoes) FreeSlot<LinkItem>(&topic.items, index.item);
      topicEmpty = topic.items.usedCount == 0;
      if (topicEmpty && topic.serverWindow != 0) PostMessage(topic.serverWindow, WM_DDE_TERMINATE, window, 0);
    });
    if (topicEmpty) FreeSlot<LinkTopic>(&server.topics, index.topic);
    serverEmpty = server.topics.usedCount == 0;
  });
  if (serverEmpty) FreeSlot<LinkServer>(root, index.server);
}

}  // namespace

bool FindOrAddLink(LinkArray* root, const char* server, const char* topic, const char* item, LinkIndex* index,
                   HGLOBAL data, bool addReference) {
  *index = LinkIndex{};
  if (!ValidName(server) || !ValidName(topic) || !ValidName(item)) {
    if (data != 0) GlobalFree(data);
    return false;
  }
  LinkIndex found;
  bool fresh = false;
  found.server = static_cast<std::int16_t>(FindSlot<LinkServer>(root, server));
  if (found.server < 0) found.server = static_cast<std::int16_t>(AddSlot<LinkServer>(root, server));
  WithSlot<LinkServer>(root, found.server, [&](LinkServer& s) {
    found.topic = static_cast<std::int16_t>(FindSlot<LinkTopic>(&s.topics, topic));
    if (found.topic < 0) found.topic = static_cast<std::int16_t>(AddSlot<LinkTopic>(&s.topics, topic));
    WithSlot<LinkTopic>(&s.topics, found.topic, [&](LinkTopic& t) {
      found.item = static_cast<std::int16_t>(FindSlot<LinkItem>(&t.items, item));
      if (found.item < 0) {
        found.item = static_cast<std::int16_t>(AddSlot<LinkItem>(&t.items, item));
        fresh = found.item >= 0;
      }
      WithSlot<LinkItem>(&t.items, found.item, [&](LinkItem& i) {
        if (i.data == 0 && data != 0) {
          i.data = data;
          i.flags = static_cast<WORD>(i.flags | LINKITEM_HAS_DATA);
          data = 0;
        }
        if (fresh) i.format = LINK_FORMAT_TEXT;
        if (addReference) i.refCount = static_cast<WORD>(i.refCount + 1);
        fresh = (i.flags & LINKITEM_ADVISED) == 0;
      });
    });
  });
  if (data != 0) GlobalFree(data);
  if (found.server < 0 || found.topic < 0 || found.item < 0) {
    // No memory for a level: what this call entered goes again.
    if (found.server >= 0) PruneLink(root, found, 0, [](LinkItem&) { return false; });
    return false;
  }
  *index = found;
  return fresh;
}

bool AddRefLinkItem(LinkArray* root, const LinkIndex& index) {
  bool added = false;
  WithSlot<LinkServer>(root, index.server, [&](LinkServer& server) {
    WithSlot<LinkTopic>(&server.topics, index.topic, [&](LinkTopic& topic) {
      added = WithSlot<LinkItem>(&topic.items, index.item,
                                 [](LinkItem& item) { item.refCount = static_cast<WORD>(item.refCount + 1); });
    });
  });
  return added;
}

int ReleaseLinkItem(LinkArray* root, const LinkIndex& index, HWND window) {
  PruneLink(root, index, window, [](LinkItem& item) {
    if (item.refCount > 0) item.refCount = static_cast<WORD>(item.refCount - 1);
    return item.refCount == 0;
  });
  return 1;
}

void DropUnreferencedLink(LinkArray* root, const LinkIndex& index, HWND window) {
  PruneLink(root, index, window, [](LinkItem& item) { return item.refCount == 0; });
}

bool GetLinkNames(const LinkArray* root, const LinkIndex& index, char* server, char* topic, char* item) {
  server[0] = topic[0] = item[0] = '\0';
  bool found = false;
  WithSlot<LinkServer>(root, index.server, [&](LinkServer& s) {
    WithSlot<LinkTopic>(&s.topics, index.topic, [&](LinkTopic& t) {
      found = WithSlot<LinkItem>(&t.items, index.item, [&](LinkItem& i) {
        lstrcpyn(server, s.name, LINK_NAME_SIZE);
        lstrcpyn(topic, t.name, LINK_NAME_SIZE);
        lstrcpyn(item, i.name, LINK_NAME_SIZE);
      });
    });
  });
  return found;
}

WORD GetLinkReferences(const LinkArray* root, const LinkIndex& index) {
  WORD count = 0;
  WithSlot<LinkServer>(root, index.server, [&](LinkServer& s) {
    WithSlot<LinkTopic>(&s.topics, index.topic, [&](LinkTopic& t) {
      WithSlot<LinkItem>(&t.items, index.item, [&](LinkItem& i) { count = i.refCount; });
    });
  });
  return count;
}

void TerminateAllLinks(HWND window, LinkArray* root) {
  ForEachSlot<LinkServer>(root, [window](LinkServer& server) {
    ForEachSlot<LinkTopic>(&server.topics, [window](LinkTopic& topic) {
      ForEachSlot<LinkItem>(&topic.items, [](LinkItem& item) {
        if (item.data != 0) GlobalFree(item.data);
        item.data = 0;
      });
      FreeLinkArray(&topic.items);
      if (topic.serverWindow != 0) PostMessage(topic.serverWindow, WM_DDE_TERMINATE, window, 0);
      topic.serverWindow = 0;
    });
    FreeLinkArray(&server.topics);
  });
  FreeLinkArray(root);
  ddeLinkState.ddeRequestsOutstanding = 0;
}
