// The host's frame on an X display of the test's own (Xvfb): a person's keys, synthesised with
// XTest from a second X client, type into the table of the module loaded as the host loads it; the
// cells read back through the host's entries and the pixels on the display show the result.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/entries.h"
#include "platform/tests/test_folder.h"
#include "platform/tests/xvfb.h"
#include "platform/user/display.h"
#include "platform/windows.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class HostDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlatformForTests();
    std::string failure;
    if (!server_.Start(1024, 768, &failure)) GTEST_SKIP() << failure << ": display test skipped";
    SetSettingsFolder(folder_.path.c_str());
    ASSERT_TRUE(ConnectDisplay(server_.Name()));
    peer_ = XOpenDisplay(server_.Name());
    ASSERT_NE(peer_, nullptr);
    hostInstance_ = CreateModuleInstance("PLEXGRPH", nullptr);
    frame_ = CreateHostFrame(hostInstance_, "Chart");
    ASSERT_NE(frame_, 0);
    MoveWindow(frame_, 20, 20, 760, 520, TRUE);
    module_ = LoadLibrary(QMX_MODULE_PATH);
    ASSERT_GE(module_, HINSTANCE_ERROR);
    auto* libMain = Find<decltype(LIBMAIN)>("LIBMAIN");
    auto* initialize = Find<decltype(BRAXELINITIALIZEDLL)>("BRAXELINITIALIZEDLL");
    auto* loadFile = Find<decltype(BRAXELLOADFILE)>("BRAXELLOADFILE");
    getCell_ = Find<decltype(BRAXELGETCELLRECORD)>("BRAXELGETCELLRECORD");
    freeDll_ = Find<decltype(BRAXELFREEDLL)>("BRAXELFREEDLL");
    isSheet_ = Find<decltype(ISBRAXELSHEETWINDOW)>("ISBRAXELSHEETWINDOW");
    ASSERT_EQ(libMain(module_, 0, 0, ""), 1);
    HostParameterBlock block{};
    FillHostParameterBlock(&block, hostInstance_);
    ASSERT_EQ(initialize(&block), 1);
    started_ = true;
    table_ = loadFile(0, 0, 1);
    ASSERT_NE(table_, 0);
    RECT area{};
    GetClientRect(GetHostMdiClient(), &area);
    MoveWindow(table_, 0, 0, area.right, area.bottom, TRUE);
    ASSERT_TRUE(PumpUntil([&] {
      XWindowAttributes attributes{};
      const Window xid = GetDisplayWindow(frame_);
      return xid != 0 && XGetWindowAttributes(peer_, xid, &attributes) && attributes.map_state == IsViewable;
    }));
    XSetInputFocus(peer_, GetDisplayWindow(frame_), RevertToParent, CurrentTime);
    Settle();
    SetFocus(table_);
    Settle();
  }

  void TearDown() override {
    if (started_) {
      RemoveFrameHook();
      if (IsWindow(table_)) DestroyWindow(table_);
      freeDll_();
    }
    if (frame_ != 0) DestroyHostFrame();
    if (module_ >= HINSTANCE_ERROR) FreeLibrary(module_);
    if (peer_ != nullptr) XCloseDisplay(peer_);
    DisconnectDisplay();
    ResetPlatformForTests();
    server_.Stop();
  }

  template <class F>
  F* Find(const char* name) {
    auto* entry = reinterpret_cast<F*>(GetProcAddress(module_, name));
    EXPECT_NE(entry, nullptr) << name;
    return entry;
  }

  // The host's loop (real clock) until `done` or `ms` have passed.
  bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
    if (peer_ != nullptr) XFlush(peer_);
    const DWORD until = GetTickCount() + ms;
    for (;;) {
      MSG message;
      while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
        if (HostTranslateAccelerators(&message) != 0) continue;
        TranslateMessage(&message);
        DispatchMessage(&message);
      }
      if (done()) return true;
      if (IsTickDue(GetTickCount(), until)) return false;
      WaitForEvent(GetTickCount() + 10);
    }
  }
  void Settle(DWORD ms = 200) {
    XSync(peer_, False);
    PumpUntil([] { return false; }, ms);
  }

  // Presses and releases the key that types `symbol`, with Shift when the key's first level is
  // another symbol.
  void Type(KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(peer_, symbol);
    ASSERT_NE(code, 0) << "no key types " << symbol;
    const bool shift = XkbKeycodeToKeysym(peer_, code, 0, 0) != symbol;
    const KeyCode shiftCode = XKeysymToKeycode(peer_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(peer_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(peer_, code, True, CurrentTime);
    XTestFakeKeyEvent(peer_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(peer_, shiftCode, False, CurrentTime);
    Settle(60);
  }
  void TypeText(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) Type(static_cast<KeySym>(static_cast<unsigned char>(*c)));
  }

  double Number(std::int16_t row, std::int16_t column, BYTE* type) {
    HostCellRecord record{};
    getCell_(table_, row, column, &record);
    *type = record.type;
    return record.type == HOSTCELL_NUMBER ? record.value.number : 0.0;
  }

  HWND SheetWindow() const {
    for (HWND child = GetWindow(table_, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
      if (isSheet_(child) == 2600) return child;
    }
    return 0;
  }

  XvfbServer server_;
  TestFolder folder_;
  Display* peer_ = nullptr;
  HINSTANCE hostInstance_ = 0, module_ = 0;
  HWND frame_ = 0, table_ = 0;
  bool started_ = false;
  decltype(BRAXELGETCELLRECORD)* getCell_ = nullptr;
  decltype(BRAXELFREEDLL)* freeDll_ = nullptr;
  decltype(ISBRAXELSHEETWINDOW)* isSheet_ = nullptr;
};

bool IsInk(unsigned long pixel) { return (pixel & 0xFFFFFFu) == 0; }
bool IsWhite(unsigned long pixel) { return (pixel & 0xFFFFFFu) == 0xFFFFFFu; }

TEST_F(HostDisplayTest, KeysFromTheDisplayComputeInTheTable) {
  TypeText("2");
  Type(XK_Tab);
  TypeText("=a1*21");
  Type(XK_Return);
  BYTE a1 = 0, b1 = 0;
  ASSERT_TRUE(PumpUntil([&] {
    Number(1, 2, &b1);
    return b1 == HOSTCELL_NUMBER;
  })) << "B1 was not computed";
  EXPECT_EQ(Number(1, 1, &a1), 2);
  EXPECT_EQ(a1, HOSTCELL_NUMBER);
  EXPECT_EQ(Number(1, 2, &b1), 42);
  Settle();

  // On the display: row 1 holds two runs of ink, "2" at the right edge of A1 and "42" at the right
  // edge of B1 (numbers are right-aligned), each ending a few pixels before the next grid line.
  const HWND sheet = SheetWindow();
  ASSERT_NE(sheet, 0);
  RECT area{};
  ASSERT_TRUE(GetDisplayArea(frame_, &area));
  POINT origin{0, 0};
  ClientToScreen(sheet, &origin);
  RECT client{};
  GetClientRect(sheet, &client);
  const int left = origin.x - area.left, top = origin.y - area.top;
  XImage* image = XGetImage(peer_, GetDisplayWindow(frame_), left, top, static_cast<unsigned>(client.right),
                            static_cast<unsigned>(client.bottom), AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  // The first row of cells: below the column headings, from the first white pixel down.
  const int probeX = client.right - 20;
  // (the first run of at least 8 white pixels: the headings' own light edges are shorter)
  int rowTop = 0, rowBottom = 0;
  for (int y = 0; y < client.bottom && rowBottom - rowTop < 8;) {
    while (y < client.bottom && !IsWhite(XGetPixel(image, probeX, y))) ++y;
    rowTop = y;
    while (y < client.bottom && IsWhite(XGetPixel(image, probeX, y))) ++y;
    rowBottom = y;
  }
  ASSERT_GT(rowBottom - rowTop, 8) << "no first row found";
  // Ink columns within the row, and the grid lines (neither white nor ink) across it.
  std::vector<int> inkColumns, gridColumns;
  const int middle = (rowTop + rowBottom) / 2;
  for (int x = 0; x < client.right; ++x) {
    bool ink = false;
    for (int yy = rowTop; yy < rowBottom; ++yy) ink = ink || IsInk(XGetPixel(image, x, yy));
    if (ink) inkColumns.push_back(x);
    const unsigned long pixel = XGetPixel(image, x, middle);
    if (!ink && !IsWhite(pixel)) gridColumns.push_back(x);
  }
  XDestroyImage(image);
  // Runs of ink columns.
  std::vector<std::pair<int, int>> runs;
  for (int x : inkColumns) {
    if (runs.empty() || x > runs.back().second + 6) {
      runs.emplace_back(x, x);
    } else {
      runs.back().second = x;
    }
  }
  ASSERT_EQ(runs.size(), 3u) << "the row heading \"1\", then \"2\" and \"42\"";
  auto nextGrid = [&](int x) -> int {
    for (int g : gridColumns) {
      if (g > x) return g;
    }
    return client.right;
  };
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const int gap = nextGrid(runs[i].second) - runs[i].second;
    EXPECT_GT(gap, 0);
    EXPECT_LE(gap, 8) << "run " << i << " is right-aligned in its cell";
  }
  EXPECT_GT(runs[2].second - runs[2].first, runs[1].second - runs[1].first) << "\"42\" is wider than \"2\"";
}

}  // namespace
