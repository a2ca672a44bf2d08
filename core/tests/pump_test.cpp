// Message pumping, the current table kept around message loops, the guards and RunCommand: what
// each gives back when its scope ends normally and when a Throw passes through it.
#include "core/pump.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/command.h"
#include "core/guards.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "core/corereset.h"
#include "platform/windows.h"

namespace {

struct Delivered {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
};
std::vector<Delivered> delivered;

// Logs a few messages; WM_USER + 1 selects the table of the window in wParam, WM_USER + 2
// destroys the window in wParam, WM_USER + 3 Throws to the heap's recovery point.
LRESULT PumpWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SETCURSOR:
      delivered.push_back({hwnd, message, wParam});
      return 0;
    case WM_USER + 1:
      SelectTable(static_cast<HWND>(wParam));
      return 0;
    case WM_USER + 2:
      DestroyWindow(static_cast<HWND>(wParam));
      return 0;
    case WM_USER + 3:
      ReportHeapError(4218);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = PumpWindowProc;
    windowClass.cbWndExtra = TABLE_WINDOW_EXTRA;
    windowClass.lpszClassName = "pumpTestClass";
    ASSERT_NE(RegisterClass(&windowClass), 0);
    window = CreateWindow("pumpTestClass", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    delivered.clear();
  }
  void TearDown() override { Reset(); }
  static void Reset() { ResetSheetCoreForTests(); }

  HWND MakeTable(TableRecord* record) {
    HWND table = CreateWindow("pumpTestClass", "T", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, window, 0, 0, nullptr);
    record->tableWindow = table;
    SetWindowPtr(table, TWL_RECORD, record);
    return table;
  }

  HWND window = 0;
};

TEST_F(PumpTest, PumpMessagesDispatchesEverythingWaiting) {
  PostMessage(window, WM_USER, 1, 0);
  PostMessage(window, WM_USER, 2, 0);
  EXPECT_EQ(PumpMessages(0, 1), 0);  // stop set: nothing is taken
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(PumpMessages(0, 0), 1);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].wParam, 1);
  EXPECT_EQ(delivered[1].wParam, 2);
  MSG left{};
  EXPECT_FALSE(PeekMessage(&left, 0, 0, 0, PM_NOREMOVE));
}

TEST_F(PumpTest, PumpPaintAndInputTakesOnlyPaintToCharAndDropsSetCursor) {
  PostMessage(window, WM_USER, 9, 0);
  PostMessage(window, WM_SETCURSOR, 0, 0);
  PostMessage(window, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(SetPumpEnabled(0), 1);
  EXPECT_EQ(PumpPaintAndInput(0), 1);
  EXPECT_TRUE(delivered.empty());  // switched off
  EXPECT_EQ(SetPumpEnabled(1), 0);
  EXPECT_EQ(PumpPaintAndInput(1), 0);
  EXPECT_TRUE(delivered.empty());  // stop set
  EXPECT_EQ(PumpPaintAndInput(0), 1);
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered[0].message, WM_KEYDOWN);
  for (const Delivered& d : delivered) {
    EXPECT_NE(d.message, WM_SETCURSOR);
    EXPECT_NE(d.message, WM_USER);
  }
  MSG left{};
  ASSERT_TRUE(PeekMessage(&left, 0, 0, 0, PM_REMOVE));  // the message outside the range waits
  EXPECT_EQ(left.message, WM_USER);
}

// A procedure run by the pump selects another table: the pump's caller still finds its own.
// A procedure destroys the current table's window: nothing is current afterwards, rather than a
// record that died with its window.
TEST_F(PumpTest, PumpsKeepTheCurrentTableByItsWindow) {
  TableRecord first{}, second{};
  HWND firstWindow = MakeTable(&first);
  HWND secondWindow = MakeTable(&second);
  SelectTable(firstWindow);
  PostMessage(window, WM_USER + 1, secondWindow, 0);
  PumpMessages(0, 0);
  EXPECT_EQ(tables.currentTable, &first);
  EXPECT_EQ(tables.currentTableWindow, firstWindow);

  PostMessage(window, WM_USER + 2, firstWindow, 0);
  PostMessage(window, WM_USER + 1, secondWindow, 0);
  PumpMessages(0, 0);
  EXPECT_EQ(tables.currentTable, nullptr);
  EXPECT_EQ(tables.currentTableWindow, 0);

  // No table current before: the selection is left as the loop made it.
  PostMessage(window, WM_USER + 1, secondWindow, 0);
  PumpMessages(0, 0);
  EXPECT_EQ(tables.currentTable, &second);
}

// An out-of-memory report inside a command unwinds to RunCommand through a pump; the table, the
// heap's registration and the command count come back.
TEST_F(PumpTest, RunCommandCatchesTheHeapsThrowAndRestoresTheRegistration) {
  TableRecord record{};
  TableRecord other{};
  HWND table = MakeTable(&record);
  HWND otherTable = MakeTable(&other);
  SelectTable(table);
  CATCHBUF outer;
  SetHeapErrorCatch(&outer);
  int depthInside = 0;
  PostMessage(window, WM_USER + 1, otherTable, 0);
  PostMessage(window, WM_USER + 3, 0, 0);
  int code = RunCommand([&] {
    depthInside = commands.depth;
    PumpMessages(0, 0);
    ADD_FAILURE() << "the report did not unwind";
  });
  EXPECT_EQ(code, 4218);
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(commands.depth, 0);
  EXPECT_EQ(subHeaps.heapCatchBuffer, &outer);
  EXPECT_EQ(tables.currentTable, &record);  // KeepCurrentTable of the pump ran on the way out
  EXPECT_EQ(GetMessageBoxRecords().size(), 1u);
  EXPECT_EQ(RunCommand([] {}), 0);
  SetHeapErrorCatch(nullptr);
}

// Each guard gives back what it took when a Throw passes through its scope.
TEST_F(PumpTest, GuardsGiveBackOnUnwinding) {
  CATCHBUF point;
  HDC dc = 0;
  HDC paintDC = 0;
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 16);
  HLOCAL local = LocalAlloc(LMEM_MOVEABLE, 16);
  HWND before = CreateWindow("pumpTestClass", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  SetCapture(before);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  InvalidateRect(window, nullptr, FALSE);
  int code = Catch(point, [&] {
    WindowDC windowDC(window);
    dc = windowDC.dc();
    SelectedObject selected(dc, pen);
    PaintDC paint(window);
    paintDC = paint.dc();
    LockedGlobal lockedGlobal(global);
    LockedLocal lockedLocal(local);
    HeldCapture capture(window);
    EXPECT_EQ(GetCapture(), window);
    Throw(&point, 3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(WindowFromDC(paintDC), 0);
  EXPECT_EQ(WindowFromDC(dc), 0);
  EXPECT_EQ(GlobalFlags(global) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(LocalFlags(local) & LMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(GetCapture(), before);
  EXPECT_TRUE(DeleteObject(pen));  // deselected: it can go
  GlobalFree(global);
  LocalFree(local);
  // An owned object is deleted with its scope.
  HPEN owned = CreatePen(PS_SOLID, 1, 0);
  { OwnedGdiObject object(owned); }
  EXPECT_FALSE(DeleteObject(owned));
}

// A drag through the capture loop: the moves reach the handler in client coordinates, the release
// ends the loop with its point, and the capture is given back. A Throw from the handler gives the
// capture back too.
TEST_F(PumpTest, TheCaptureLoopFollowsADragAndGivesTheCaptureBack) {
  SetVirtualClock(SystemDateTime{2024, 1, 2, 0, 10, 0, 0}, 0);
  MoveWindow(window, 100, 100, 200, 200, FALSE);
  ShowWindow(window, SW_SHOW);
  ValidateRect(window, nullptr);
  ScriptDrag(110, 120, 150, 170);
  // The first step (the button going down) comes through the ordinary loop.
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  ASSERT_EQ(msg.message, WM_LBUTTONDOWN);
  std::vector<POINT> moves;
  const LONG released = RunCaptureLoop(
      window, [](HWND, POINT point, void* context) { static_cast<std::vector<POINT>*>(context)->push_back(point); },
      &moves);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].x, 50);
  EXPECT_EQ(moves[0].y, 70);
  EXPECT_EQ(released, MAKELONG(50, 70));
  EXPECT_EQ(GetCapture(), 0);

  CATCHBUF point;
  ScriptDrag(110, 120, 130, 140);
  GetMessage(&msg, 0, 0, 0);
  const int code = Catch(point, [&] {
    RunCaptureLoop(window, [](HWND, POINT, void* context) { Throw(static_cast<CATCHBUF*>(context), 5); }, &point);
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(GetCapture(), 0);
  EXPECT_EQ(CheckUserState(), nullptr);
}

}  // namespace
