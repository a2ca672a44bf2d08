// DDE link table: dropping a whole table frees every block and tells each connected server.
#include "exchange/ddelinks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/memory.h"
#include "platform/windows.h"

namespace {

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// An array of `count` slots, the named ones filled by `fill`.
template <class Slot, class Fill>
LinkArray MakeArray(int count, Fill fill) {
  LinkArray array{};
  array.slotCount = static_cast<WORD>(count);
  array.slotSize = sizeof(Slot);
  array.block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(count * sizeof(Slot)));
  auto* slots = static_cast<Slot*>(GlobalLock(array.block));
  for (int i = 0; i < count; ++i) array.usedCount = static_cast<WORD>(array.usedCount + fill(slots[i], i));
  GlobalUnlock(array.block);
  return array;
}

TEST(DdeLinksTest, TerminateAllLinksDropsTheWholeTable) {
  ResetPlatformForTests();
  ResetDdeLinkState();
  SetVirtualClock(SystemDateTime{2024, 3, 4, 1, 9, 0, 0}, 1000);
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = PlainProc;
  windowClass.hInstance = 1;
  windowClass.lpszClassName = "ddeTestWindow";
  ASSERT_NE(RegisterClass(&windowClass), 0);
  const HWND table = CreateWindow("ddeTestWindow", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 1, nullptr);
  const HWND server = CreateWindow("ddeTestWindow", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 1, nullptr);
  const int baseline = GetGlobalBlockCount();
  ddeLinkState.ddeRequestsOutstanding = 3;

  auto items = [] {
    return MakeArray<LinkItem>(3, [](LinkItem& item, int i) {
      if (i == 1) return 0;  // a free slot
      std::strcpy(item.name, i == 0 ? "R1C1" : "R2C2");
      item.data = GlobalAlloc(GMEM_MOVEABLE, 16);
      item.flags = LINKITEM_HAS_DATA;
      return 1;
    });
  };
  LinkArray root = MakeArray<LinkServer>(2, [&](LinkServer& slot, int i) {
    std::strcpy(slot.name, i == 0 ? "Server" : "Other");
    slot.topics = MakeArray<LinkTopic>(2, [&](LinkTopic& topic, int t) {
      std::strcpy(topic.name, t == 0 ? "Sheet1" : "Sheet2");
      topic.serverWindow = i == 0 && t == 1 ? server : 0;
      topic.flags = topic.serverWindow != 0 ? LINK_TRIED | LINK_CONNECTED : LINK_TRIED;
      topic.items = items();
      return 1;
    });
    return 1;
  });
  ASSERT_GT(GetGlobalBlockCount(), baseline + 10);

  TerminateAllLinks(table, &root);
  EXPECT_EQ(GetTickCount(), 1000 + DDE_WAIT_MS) << "the silent server's answer was awaited once, up to its deadline";
  EXPECT_FALSE(ddeLinkState.ddeWaitInProgress);
  EXPECT_EQ(GetGlobalBlockCount(), baseline);
  EXPECT_EQ(root.block, 0);
  EXPECT_EQ(root.slotCount, 0);
  EXPECT_EQ(root.usedCount, 0);
  EXPECT_EQ(ddeLinkState.ddeRequestsOutstanding, 0);
  MSG message{};
  ASSERT_TRUE(PeekMessage(&message, server, WM_DDE_TERMINATE, WM_DDE_TERMINATE, PM_REMOVE));
  EXPECT_EQ(message.wParam, table);
  EXPECT_FALSE(PeekMessage(&message, 0, WM_DDE_TERMINATE, WM_DDE_TERMINATE, PM_REMOVE)) << "one connected topic";
  // An empty table stays empty.
  TerminateAllLinks(table, &root);
  EXPECT_EQ(root.block, 0);
  DestroyWindow(server);
  DestroyWindow(table);
  UseRealClock();
}

}  // namespace

namespace {

// Entering and releasing links one by one: the levels are made and freed with their items, bad
// names and exhausted memory enter nothing, and a data block goes to the item or is freed.
TEST(DdeLinksTest, LinksAreEnteredCountedAndFreedByLevel) {
  ResetPlatformForTests();
  const int baseline = GetGlobalBlockCount();
  LinkArray root{};
  LinkIndex a, b, c;
  EXPECT_TRUE(FindOrAddLink(&root, "Server", "Sheet1", "R1C1", &a, 0, true));
  EXPECT_EQ(a.server, 0);
  EXPECT_EQ(a.topic, 0);
  EXPECT_EQ(a.item, 0);
  const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_TRUE(FindOrAddLink(&root, "SERVER", "Sheet1", "R2C2", &b, data, false));
  EXPECT_EQ(b.item, 1);
  EXPECT_TRUE(FindOrAddLink(&root, "Server", "Sheet2", "R1C1", &c, 0, true));
  EXPECT_EQ(c.topic, 1);
  LinkIndex again;
  EXPECT_TRUE(FindOrAddLink(&root, "server", "sheet1", "r1c1", &again, GlobalAlloc(GMEM_MOVEABLE, 8), true));
  EXPECT_EQ(again.item, a.item);
  EXPECT_EQ(GetLinkReferences(&root, a), 2);
  EXPECT_EQ(root.usedCount, 1);

  // Names that are empty or longer than 39 characters enter nothing; the data block is freed.
  const std::string long40(40, 'x');
  LinkIndex bad{0, 0, 0};
  EXPECT_FALSE(FindOrAddLink(&root, long40.c_str(), "t", "i", &bad, GlobalAlloc(GMEM_MOVEABLE, 8), true));
  EXPECT_EQ(bad.server, -1);
  EXPECT_FALSE(FindOrAddLink(&root, "s", "", "i", &bad, 0, true));
  EXPECT_EQ(root.usedCount, 1);
  // No memory for a new level: what the call made goes again.
  SetGlobalFailureCountdown(2);
  EXPECT_FALSE(FindOrAddLink(&root, "Other", "Topic", "Item", &bad, 0, true));
  SetGlobalFailureCountdown(0);
  EXPECT_EQ(bad.item, -1);
  EXPECT_EQ(root.usedCount, 1);

  EXPECT_FALSE(AddRefLinkItem(&root, LinkIndex{0, 5, 0}));
  EXPECT_EQ(ReleaseLinkItem(&root, LinkIndex{3, 0, 0}, 0), 1);  // names nothing
  DropUnreferencedLink(&root, a, 0);                            // referenced: stays
  EXPECT_EQ(GetLinkReferences(&root, a), 2);
  DropUnreferencedLink(&root, b, 0);  // no reference: goes with its data
  char server[LINK_NAME_SIZE], topic[LINK_NAME_SIZE], item[LINK_NAME_SIZE];
  EXPECT_FALSE(GetLinkNames(&root, b, server, topic, item));
  ReleaseLinkItem(&root, a, 0);
  ReleaseLinkItem(&root, a, 0);
  ReleaseLinkItem(&root, c, 0);
  EXPECT_EQ(root.usedCount, 0);
  EXPECT_EQ(root.block, 0);
  EXPECT_EQ(GetGlobalBlockCount(), baseline);
}

}  // namespace
