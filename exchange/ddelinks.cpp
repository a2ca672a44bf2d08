// The DDE link table: dropping it whole.
#include "exchange/ddelinks.h"

#include "platform/kernel/memory.h"
#include "platform/windows.h"

DdeLinkState ddeLinkState;

void ResetDdeLinkState() { ddeLinkState = DdeLinkState{}; }

namespace {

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

}  // namespace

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
