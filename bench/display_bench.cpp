// The display backend under an Xvfb of its own (1280 x 1024): putting a 1280 x 800 frame's pixels
// on its X window (MIT-SHM when the server offers it, as Xvfb does), and a key press, as the
// connection delivers it, to the WM_CHAR that TranslateMessage makes of it in the event source.
// Without Xvfb the benchmarks report an error and do nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/tests/xvfb.h"
#include "platform/user/display.h"
#include "platform/windows.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 800;

UINT lastCharacter = 0;

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) lastCharacter = wParam;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The server, the connection and one visible 1280 x 800 pop-up with the focus, for one benchmark.
class Desktop {
 public:
  bool Open(std::string* failure) {
    ResetPlatformForTests();
    if (!server_.Start(1280, 1024, failure)) return false;
    if (!ConnectDisplay(server_.Name())) {
      *failure = "cannot connect to Xvfb";
      return false;
    }
    WNDCLASS info{};
    info.lpfnWndProc = FrameProc;
    info.hInstance = 1;
    info.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    info.lpszClassName = "BenchFrame";
    RegisterClass(&info);
    hwnd_ = CreateWindow("BenchFrame", "Frame", WS_POPUP | WS_VISIBLE, 0, 0, kFrameWidth, kFrameHeight, 0, 0, 1, nullptr);
    SetFocus(hwnd_);
    Pump(300);
    display_ = static_cast<Display*>(GetDisplayConnectionForTests());
    XSetInputFocus(display_, GetDisplayWindow(hwnd_), RevertToParent, CurrentTime);
    Pump(100);
    return true;
  }
  ~Desktop() {
    DisconnectDisplay();
    ResetPlatformForTests();
  }
  static void Pump(DWORD ms) {
    const DWORD until = GetTickCount() + ms;
    while (!IsTickDue(GetTickCount(), until)) {
      MSG message;
      while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
      }
      WaitForEvent(GetTickCount() + 10);
    }
  }
  HWND Window() const { return hwnd_; }
  Display* Connection() const { return display_; }
  const char* Name() const { return server_.Name(); }

 private:
  XvfbServer server_;
  HWND hwnd_ = 0;
  Display* display_ = nullptr;
};

void BM_PutFrame(benchmark::State& state) {
  Desktop desktop;
  std::string failure;
  if (!desktop.Open(&failure)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  state.SetLabel(DisplayUsesSharedMemory() ? "MIT-SHM" : "XPutImage");
  const RECT all{0, 0, kFrameWidth, kFrameHeight};
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new frame: every pixel of the window drawn.
    HDC dc = GetDC(desktop.Window());
    HBRUSH brush = CreateSolidBrush(RGB(frame & 0xFF, 128, 255 - (frame & 0xFF)));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(desktop.Window(), dc);
    ++frame;
    state.ResumeTiming();
    PresentDisplay();  // converts, puts and waits until the server has the pixels
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_PutFrame)->Unit(benchmark::kMillisecond);

// Takes messages until the WM_CHAR of the key arrived; returns false after 100000 empty looks.
bool PumpToCharacter(UINT character) {
  lastCharacter = 0;
  for (int looks = 0; looks < 100000; ++looks) {
    MSG message;
    while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
      if (lastCharacter == character) return true;
    }
  }
  return false;
}

XEvent KeyEvent(Display* display, Window window, int type) {
  XEvent event{};
  event.xkey.type = type;
  event.xkey.display = display;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.time = CurrentTime;
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(display, XK_a);
  return event;
}

// The key press and release as the connection's queue holds them once they have arrived: the
// event source's look, the reader, the posted WM_KEYDOWN, TranslateMessage and its WM_CHAR.
void BM_KeyPressToCharacter(benchmark::State& state) {
  Desktop desktop;
  std::string failure;
  if (!desktop.Open(&failure)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  Display* display = desktop.Connection();
  const Window window = GetDisplayWindow(desktop.Window());
  XEvent press = KeyEvent(display, window, KeyPress);
  XEvent release = KeyEvent(display, window, KeyRelease);
  for (auto _ : state) {
    XPutBackEvent(display, &release);  // the queue's head: the press comes first
    XPutBackEvent(display, &press);
    if (!PumpToCharacter('a')) {
      state.SkipWithError("the key gave no WM_CHAR");
      break;
    }
    state.PauseTiming();
    Desktop::Pump(0);  // the key-up
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeyPressToCharacter)->Unit(benchmark::kMicrosecond);

// The same key typed through the server with XTest from another client: the server's and the
// socket's share added (for comparison; the event source's own share is the benchmark above).
void BM_KeyPressThroughServer(benchmark::State& state) {
  Desktop desktop;
  std::string failure;
  if (!desktop.Open(&failure)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  Display* typist = XOpenDisplay(desktop.Name());
  const KeyCode code = XKeysymToKeycode(typist, XK_a);
  for (auto _ : state) {
    XTestFakeKeyEvent(typist, code, True, CurrentTime);
    XTestFakeKeyEvent(typist, code, False, CurrentTime);
    XFlush(typist);
    lastCharacter = 0;
    while (lastCharacter != 'a') {
      MSG message;
      if (!GetMessage(&message, 0, 0, 0)) break;
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  }
  XCloseDisplay(typist);
}
BENCHMARK(BM_KeyPressThroughServer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
