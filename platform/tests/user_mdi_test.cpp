// The MDI client: children made, activated and destroyed through its messages, and the host
// frame's tag managers and new MDI windows.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/host.h"
#include "platform/windows.h"

namespace {

// One WM_MDIACTIVATE as a child received it. The message's lParam packs both handles, the
// activated child in the low word and the deactivated one in the high word.
struct Activation {
  HWND window;
  WPARAM activating;
  HWND activated, deactivated;
};
std::vector<Activation> activations;

// Activation messages are recorded and end here. All others must reach DefMDIChildProc, whose
// handling of WM_CLOSE the first test relies on.
LRESULT ChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MDIACTIVATE) {
    activations.push_back({hwnd, wParam, LOWORD(lParam), HIWORD(lParam)});
    return 0;
  }
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

class MdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlatformForTests();
    // The list is a global that outlives the fixture, so records of an earlier test would
    // otherwise spoil the counts and indexes.
    activations.clear();
    instance = CreateModuleInstance("PLEXGRPH", nullptr);
    ASSERT_NE(CreateHostFrame(instance, "Frame"), 0);
    // The client is fetched after the frame is created, and the child class is registered under
    // the same instance that NewChild passes.
    client = GetHostMdiClient();
    WNDCLASS info{};
    info.lpfnWndProc = ChildProc;
    info.hInstance = instance;
    info.lpszClassName = "child";
    ASSERT_NE(RegisterClass(&info), 0);
  }
  void TearDown() override {
    DestroyHostFrame();
    ResetPlatformForTests();
  }
  HWND NewChild(DWORD style = WS_VISIBLE) {
    MDICREATESTRUCT create{"child", "Child", instance, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, style, 0};
    return TMNEWMDIWINDOW(client, &create);
  }
  // Only the low word of the reply is the window handle; it is 0 when no child is active.
  HWND Active() const { return static_cast<HWND>(LOWORD(SendMessage(client, WM_MDIGETACTIVE, 0, 0))); }

  HINSTANCE instance = 0;
  HWND client = 0;
};

TEST_F(MdiTest, ChildrenAreActivatedInTurnAndTheNextTakesOverWhenOneGoes) {
  const HWND first = NewChild();
  ASSERT_NE(first, 0);
  EXPECT_EQ(GetParent(first), client);
  EXPECT_TRUE(GetWindowLong(first, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(Active(), first);
  // Style 0 leaves out WS_VISIBLE, yet the new child is still expected to become the active one.
  const HWND second = NewChild(0);
  EXPECT_EQ(Active(), second);
  ASSERT_EQ(activations.size(), 3u);  // first on; first off, second on
  EXPECT_EQ(activations[1].window, first);
  // The child losing activation is told first, with wParam 0, and its record already names the
  // child that takes over.
  EXPECT_EQ(activations[1].activating, 0);
  EXPECT_EQ(activations[1].activated, second);
  EXPECT_EQ(activations[2].window, second);
  EXPECT_EQ(activations[2].deactivated, first);
  // Sent to the client, this message is a request with the wanted child in wParam; sent to a
  // child, it is the notification that ChildProc records.
  SendMessage(client, WM_MDIACTIVATE, first, 0);
  EXPECT_EQ(Active(), first);
  SendMessage(client, WM_MDIDESTROY, first, 0);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(Active(), second);
  SendMessage(second, WM_CLOSE, 0, 0);  // closing an MDI child destroys it through the client
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(Active(), 0);
  // This counts windows made, not windows alive: both are destroyed by now and it still reads 2.
  EXPECT_EQ(GetNewMdiWindowCount(), 2);
  EXPECT_EQ(CheckMdiState(), nullptr);
  EXPECT_EQ(CheckUserState(), nullptr);
}

TEST_F(MdiTest, NewWindowsFailWithoutARecordOrClient) {
  EXPECT_EQ(TMNEWMDIWINDOW(client, nullptr), 0);
  MDICREATESTRUCT unknown{"nosuchclass", "", instance, 0, 0, 10, 10, 0, 0};
  EXPECT_EQ(TMNEWMDIWINDOW(client, &unknown), 0);
  // The class is registered and the record is complete, so the zero client alone must cause the
  // failure.
  MDICREATESTRUCT fine{"child", "", instance, 0, 0, 10, 10, 0, 0};
  EXPECT_EQ(TMNEWMDIWINDOW(0, &fine), 0);
  EXPECT_EQ(Active(), 0);
}

TEST_F(MdiTest, TagManagersAreTheHostsAndCounted) {
  const HWND child = NewChild();
  TagManager* a = NEWTAGMAN(child);
  TagManager* b = NEWTAGMAN(child);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(GetTagManagerWindow(a), child);
  EXPECT_EQ(CountLiveTagManagers(), 2);
  DELETETAGMAN(a);
  DELETETAGMAN(a);        // gone already: ignored
  DELETETAGMAN(nullptr);
  // The deleted pointer serves only as a lookup key here, and an unknown manager gives window 0.
  EXPECT_EQ(GetTagManagerWindow(a), 0);
  EXPECT_EQ(CountLiveTagManagers(), 1);
  // Three delete calls were made, but only the one that found a live manager counts.
  EXPECT_EQ(GetTagManagersDeleted(), 1);
  SetTagManagerFailure(true);
  EXPECT_EQ(NEWTAGMAN(child), nullptr);
  // Switched off again so that the simulated failure does not affect later creations.
  SetTagManagerFailure(false);
  TMONSELECTIONCHANGE(b);
  EXPECT_EQ(GetSelectionChangeCount(), 1);
  DELETETAGMAN(b);
  EXPECT_EQ(CheckHostState(), nullptr);
}

}  // namespace
