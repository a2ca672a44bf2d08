// DDE link table: dropping a whole table frees every block and tells each connected server.
#include "exchange/ddelinks.h"

#include <gtest/gtest.h>

#include <cstring>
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
}

}  // namespace
