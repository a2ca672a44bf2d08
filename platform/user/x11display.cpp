// The X11 display backend over Xlib: the stand-in's top-level windows as X windows, the screen
// device's pixels put on them, and X input turned into the stand-in's messages.
#include "platform/user/display.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/screen.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/names.h"
#include "platform/user/cursor.h"
#include "platform/user/events.h"
#include "platform/user/input.h"
#include "platform/user/keys.h"
#include "platform/user/msgbox.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"
#include "platform/user/x11keysInt.h"

// Xlib last: its macros (None, Bool, Status, KeyPress ...) would shadow names above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>

#include "platform/user/x11int.h"

// X.h names a query class so; here it is the stand-in's record (cursor.h).
#undef CursorShape

namespace {

// A press of a wheel button posts this many line scrolls and then one kScrollEnd; see OnButton.
constexpr int kWheelLines = 3;
// WM_VSCROLL and WM_HSCROLL codes.
constexpr WPARAM kScrollLineUp = 0;
constexpr WPARAM kScrollLineDown = 1;
constexpr WPARAM kScrollEnd = 8;

// The X side of one top-level window. SyncWindows makes the record when the window is first
// visible, keeps it while the window is hidden, and erases it once the window is gone, is being
// destroyed or has gained a parent. The records live in a vector, so a pointer to one lasts only
// until a record is added or erased.
struct ShownWindow {
  HWND hwnd = 0;
  Window xid = 0;
  bool managed = true;   // decorated by the window manager (it has a caption)
  bool mapped = false;   // asked to be mapped
  // Cleared by UnmapNotify and by Unmap. The X server refuses input focus and pointer grabs for a
  // window that is not viewable, so both wait for this flag rather than for `mapped`.
  bool viewable = false; // MapNotify came
  // Set when the window became active before it was viewable; the MapNotify branch of HandleEvent
  // then gives it the X focus.
  bool focusWhenViewable = false;
  bool iconic = false;   // minimised on the X side (asked by us, or WM_STATE says so)
  // For a captioned window this leaves out the frame and caption. SyncWindows moves the X window
  // when AreaOf differs from this value, so whoever handles a move from the X side must store the
  // new area here, or the move would be sent back.
  DevRect area;          // the stand-in's screen area the X window shows
  std::string title;
  DevRect exposed;       // to be put again (screen coordinates)
};

// Everything that belongs to one connection. It is replaced as a whole on connecting and
// disconnecting, and a null `display` means not connected.
struct DisplayState {
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  Window selectionWindow = 0;
  Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8String = 0, wmState = 0;
  // The screen-sized image that pixels are converted into before they are put.
  XImage* image = nullptr;
  // True while the image's pixels lie in the shared segment; it decides how the image is put and
  // how its memory is given back.
  bool shm = false;
  XShmSegmentInfo shmInfo{};
  bool fastPixels = false;  // 32-bit pixels 0x00RRGGBB
  // Counts X errors. Errors arrive some time after the request that caused them, so a count tells
  // something about a request only when compared across an XSync.
  int errors = 0;
  std::vector<ShownWindow> windows;
  DevRect damage;  // screen pixels drawn and not yet put
  // The active window that the X focus was last matched to. Setting it to 0 makes the next
  // SyncWindows treat the present active window as new and hand it the focus.
  HWND lastActive = 0;
  Window grab = 0;  // the X window holding the pointer grab while the stand-in has the capture
  std::vector<std::pair<unsigned, Cursor>> cursors;  // by font shape
  Cursor blankCursor = 0;
  bool deactivatePending = false;
  // Server time of the latest key, button or motion event; the clipboard code stamps its selection
  // requests with it.
  Time lastTime = 0;
  int savedScreenWidth = 0, savedScreenHeight = 0;
};

DisplayState x;

// Xlib's default handler ends the process on an error. This one lets the program go on, for
// example when a request names a window that has just gone.
int OnXError(Display*, XErrorEvent*) {
  ++x.errors;
  return 0;
}

// The bounding box of both, which may cover pixels in neither: {0,0,10,10} and {20,5,30,8} give
// {0,0,30,10}. Empty rectangles are skipped so that a default one does not stretch the result to
// the origin.
DevRect Unite(const DevRect& a, const DevRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return DevRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

bool SameRect(const DevRect& a, const DevRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

ShownWindow* FindShown(HWND hwnd) {
  for (ShownWindow& shown : x.windows) {
    if (shown.hwnd == hwnd) return &shown;
  }
  return nullptr;
}

ShownWindow* FindShownByXid(Window xid) {
  for (ShownWindow& shown : x.windows) {
    if (shown.xid == xid) return &shown;
  }
  return nullptr;
}

// ---- Geometry --------------------------------------------------------------------------------

bool HasCaption(const WindowRecord& window) { return (window.style & WS_CAPTION) == WS_CAPTION; }

// How far the stand-in's frame and caption reach into its window rectangle: the window manager
// draws its own in their place.
void FrameInsets(HWND hwnd, const WindowRecord& window, int* edge, int* caption) {
  *edge = 0;
  *caption = 0;
  // Without a caption both insets stay 0, so the X window shows the whole window rectangle, border
  // included.
  if (!HasCaption(window)) return;
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // The distance from the window's left side to its client area is the frame's thickness: left 100
  // with a client area starting at 104 gives an edge of 4. A caption metric of 20 then gives a
  // caption of 19.
  POINT corner{0, 0};
  ClientToScreen(hwnd, &corner);
  *edge = std::max(0, corner.x - rect.left);
  *caption = GetSystemMetrics(SM_CYCAPTION) - 1;
}

// The part of the window that the X window shows, in screen coordinates. A captioned window at
// {100,100,500,400} with edge 4 and caption 19 gives {104,123,496,396}. The result is at least one
// pixel each way, because X refuses windows of zero width or height.
DevRect AreaOf(HWND hwnd, const WindowRecord& window) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  int edge = 0, caption = 0;
  FrameInsets(hwnd, window, &edge, &caption);
  DevRect area{rect.left + edge, rect.top + edge + caption, rect.right - edge, rect.bottom - edge};
  area.right = std::max(area.right, area.left + 1);
  area.bottom = std::max(area.bottom, area.top + 1);
  return area;
}

// The stand-in window's default tracking sizes, as its procedure may change them.
MINMAXINFO AskMinMax(HWND hwnd) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  auto point = [](int px, int py) { return POINT{ClampShort(px), ClampShort(py)}; };
  MINMAXINFO info{};
  info.ptMaxSize = point(width, height);
  info.ptMaxPosition = point(0, 0);
  info.ptMinTrackSize = point(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
  info.ptMaxTrackSize = point(width, height);
  // The defaults are filled in first, so a procedure that ignores the message leaves usable
  // limits. The call runs the window's procedure, after which pointers to window records may be
  // stale.
  SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

void SetSizeHints(const ShownWindow& shown, const WindowRecord& window) {
  if (!shown.managed) return;
  const MINMAXINFO info = AskMinMax(shown.hwnd);
  int edge = 0, caption = 0;
  FrameInsets(shown.hwnd, window, &edge, &caption);
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PPosition | PSize | PMinSize | PMaxSize;
  hints->x = shown.area.left;
  hints->y = shown.area.top;
  hints->width = shown.area.right - shown.area.left;
  hints->height = shown.area.bottom - shown.area.top;
  // Tracking sizes describe the whole window, the hints only the part X shows, so the insets come
  // off: a minimum of 100 by 60 with edge 4 and caption 19 becomes 92 by 33. The maximum is kept
  // from falling below the minimum.
  hints->min_width = std::max(1, info.ptMinTrackSize.x - 2 * edge);
  hints->min_height = std::max(1, info.ptMinTrackSize.y - 2 * edge - caption);
  hints->max_width = std::max(hints->min_width, static_cast<int>(info.ptMaxTrackSize.x) - 2 * edge);
  hints->max_height = std::max(hints->min_height, static_cast<int>(info.ptMaxTrackSize.y) - 2 * edge - caption);
  XSetWMNormalHints(x.display, shown.xid, hints);
  XFree(hints);
}

// ---- Cursors ---------------------------------------------------------------------------------

unsigned FontShapeOf(HCURSOR cursor) {
  CursorShape shape{};
  // A null handle or one whose shape can't be read gets the arrow, as does an id missing from the
  // table below.
  if (cursor == 0 || !GetCursorShape(cursor, &shape)) return XC_left_ptr;
  switch (shape.id) {
    case 32513: return XC_xterm;
    case 32514: return XC_watch;
    case 32515: return XC_crosshair;
    case 32516: return XC_sb_up_arrow;
    case 32640: return XC_fleur;
    case 32641: return XC_icon;
    case 32642: return XC_bottom_right_corner;
    case 32643: return XC_bottom_left_corner;
    case 32644: return XC_sb_h_double_arrow;
    case 32645: return XC_sb_v_double_arrow;
    // The resource library's: the cell cross, the magnifier, the column and row borders.
    case 4300: return XC_plus;
    case 4301: return XC_target;
    case 4302: return XC_sb_h_double_arrow;
    case 4303: return XC_sb_v_double_arrow;
    default: return XC_left_ptr;
  }
}

// Cursors are cached by font shape, so handles that map to the same shape share one X cursor. They
// belong to the display state and are freed on disconnecting; callers must not free them.
Cursor XCursorOf(HCURSOR cursor) {
  if (cursor == 0) {
    if (x.blankCursor == 0) {
      // A null handle means no visible cursor. The single zero bit serves as both picture and
      // mask, and a zero mask bit paints nothing.
      char bits = 0;
      Pixmap blank = XCreateBitmapFromData(x.display, x.root, &bits, 1, 1);
      XColor black{};
      x.blankCursor = XCreatePixmapCursor(x.display, blank, blank, &black, &black, 0, 0);
      XFreePixmap(x.display, blank);
    }
    return x.blankCursor;
  }
  const unsigned shape = FontShapeOf(cursor);
  for (const auto& [known, made] : x.cursors) {
    if (known == shape) return made;
  }
  const Cursor made = XCreateFontCursor(x.display, shape);
  x.cursors.emplace_back(shape, made);
  return made;
}

// ---- Pixels ----------------------------------------------------------------------------------

void FreeImage() {
  if (x.image == nullptr) return;
  // The server may still be reading the segment for an earlier put. XSync waits until it has
  // handled the puts and the detach, and only then is the memory unmapped here.
  if (x.shm) {
    XShmDetach(x.display, &x.shmInfo);
    XSync(x.display, False);
    shmdt(x.shmInfo.shmaddr);
    x.image->data = nullptr;
  }
  // For an image in ordinary memory this also frees the pixels that MakeImage got from calloc.
  XDestroyImage(x.image);
  x.image = nullptr;
  x.shm = false;
}

// The image as large as the stand-in's screen: shared memory when the server offers it.
bool MakeImage(int width, int height) {
  // The image is kept between calls and rebuilt only when the size changes. FreeImage also resets
  // `x.shm`, which the code below relies on to tell whether sharing worked.
  if (x.image != nullptr && x.image->width == width && x.image->height == height) return true;
  FreeImage();
  if (XShmQueryExtension(x.display)) {
    XImage* image = XShmCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, nullptr,
                                    &x.shmInfo, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image != nullptr) {
      const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
      x.shmInfo.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      // shmat reports failure with the address -1, not with null, so a failed shmget is given the
      // same value and one test covers both.
      void* address = x.shmInfo.shmid >= 0 ? shmat(x.shmInfo.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (address != reinterpret_cast<void*>(-1)) {
        x.shmInfo.shmaddr = image->data = static_cast<char*>(address);
        x.shmInfo.readOnly = False;
        // A server can offer the extension and still be unable to attach, for instance when it
        // runs on another machine. That comes back as an X error, so the count is compared after
        // XSync has brought in the answer.
        const int before = x.errors;
        XShmAttach(x.display, &x.shmInfo);
        XSync(x.display, False);
        // This waits until the server has answered the attach. Marking the segment for removal at
        // once means that none is left behind if the process dies.
        shmctl(x.shmInfo.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (x.errors == before) {
          x.image = image;
          x.shm = true;
        } else {
          shmdt(address);
        }
      } else if (x.shmInfo.shmid >= 0) {
        shmctl(x.shmInfo.shmid, IPC_RMID, nullptr);
      }
      // Sharing failed: the image header is dropped without its pixel pointer, and the plain image
      // below takes over.
      if (!x.shm) {
        image->data = nullptr;
        XDestroyImage(image);
      }
    }
  }
  if (x.image == nullptr) {
    // Row padding follows the depth: 24 gives 32 bits, 16 gives 16, 8 gives 8. The zero passed as
    // the last argument lets Xlib work out the bytes per line, which the allocation then uses.
    const int pad = x.depth > 16 ? 32 : (x.depth > 8 ? 16 : 8);
    x.image = XCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), pad, 0);
    if (x.image == nullptr) return false;
    x.image->data = static_cast<char*>(
        std::calloc(static_cast<std::size_t>(x.image->bytes_per_line) * static_cast<std::size_t>(height), 1));
    if (x.image->data == nullptr) {
      XDestroyImage(x.image);
      x.image = nullptr;
      return false;
    }
  }
  // Rows can be written as whole 32-bit words only when masks, pixel size and byte order all
  // match. For any other layout ConvertPixels builds each pixel from the masks.
  x.fastPixels = x.image->bits_per_pixel == 32 && x.image->red_mask == 0xFF0000 && x.image->green_mask == 0xFF00 &&
                 x.image->blue_mask == 0xFF && x.image->byte_order == LSBFirst;
  return true;
}

// GCC vectorises at -O2 only what needs no run-time checks; Clang does by itself.
#if defined(__GNUC__) && !defined(__clang__)
#define QMX_VECTORISE __attribute__((optimize("tree-vectorize")))
#else
#define QMX_VECTORISE
#endif

// 0x00BBGGRR to 0x00RRGGBB; the two rows never overlap, which lets the compiler use vectors.
QMX_VECTORISE void SwapRedAndBlue(const std::uint32_t* __restrict from,
                                                                 std::uint32_t* __restrict to, std::size_t count) {
  for (std::size_t at = 0; at < count; ++at) {
    const std::uint32_t c = from[at];
    // Red and blue trade places, green stays and the top byte becomes 0: 0x00332211 turns into
    // 0x00112233.
    to[at] = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  }
}

// Converts the screen's pixels of `box` (on the screen) into the image at the same place.
void ConvertPixels(const DevRect& box, const std::uint32_t* pixels, int width) {
  // `width` is the length of a row in `pixels`. The box must lie within both the screen and the
  // image, since nothing here checks it; PutPixels clips to the screen and makes the image that
  // size.
  for (int row = box.top; row < box.bottom; ++row) {
    const std::uint32_t* from = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    if (x.fastPixels) {
      auto* to = reinterpret_cast<std::uint32_t*>(x.image->data + static_cast<std::ptrdiff_t>(row) * x.image->bytes_per_line);
      SwapRedAndBlue(from + box.left, to + box.left, static_cast<std::size_t>(box.right - box.left));
      continue;
    }
    for (int column = box.left; column < box.right; ++column) {
      const std::uint32_t c = from[column];
      XColor color{};
      // Multiplying by 257 spreads 8 bits over 16, so that 0 stays 0 and 255 becomes 65535.
      color.red = static_cast<unsigned short>((c & 0xFFu) * 257u);
      color.green = static_cast<unsigned short>(((c >> 8) & 0xFFu) * 257u);
      color.blue = static_cast<unsigned short>(((c >> 16) & 0xFFu) * 257u);
      auto scale = [](unsigned long mask, unsigned short value) {
        // A zero mask has no lowest bit for the loop below to stop at. For other masks the value
        // is rounded to the channel's range: mask 0xF800 has shift 11 and top 31, so a channel of
        // 128 (32896 in 16 bits) becomes 16, placed as 0x8000.
        if (mask == 0) return 0UL;
        int shift = 0;
        while (((mask >> shift) & 1UL) == 0) ++shift;
        const unsigned long top = mask >> shift;
        return ((static_cast<unsigned long>(value) * top + 32767UL) / 65535UL) << shift;
      };
      const unsigned long pixel = scale(x.image->red_mask, color.red) | scale(x.image->green_mask, color.green) |
                                  scale(x.image->blue_mask, color.blue);
      XPutPixel(x.image, column, row, pixel);
    }
  }
}

// ---- Windows ---------------------------------------------------------------------------------

void SetTitle(ShownWindow& shown, const std::string& text) {
  // The text is kept unconverted, because SyncWindows compares it with the window's own text to
  // see whether the title changed.
  shown.title = text;
  const std::string utf8 = AnsiToUtf8(text);
  // Window managers that know _NET_WM_NAME read the title as UTF-8 from there; XStoreName sets the
  // older WM_NAME for the others.
  XChangeProperty(x.display, shown.xid, x.netWmName, x.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  XStoreName(x.display, shown.xid, utf8.c_str());
}

// Creates the X window and its record but does not map it; SyncWindows does that. SetSizeHints at
// the end runs the window's procedure for a managed window, so the caller must look up its
// pointers again.
void MakeXWindow(HWND hwnd, const WindowRecord& window) {
  ShownWindow shown;
  shown.hwnd = hwnd;
  // A popup without a caption is placed by the program itself, so the window manager is kept away
  // from it with override_redirect. Everything else is left to the manager to decorate and place.
  shown.managed = HasCaption(window) || (window.style & WS_POPUP) == 0;
  shown.area = AreaOf(hwnd, window);
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = 0;  // keep what is there until the pixels come
  attributes.override_redirect = shown.managed ? False : True;
  attributes.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask |
                          ButtonPressMask | ButtonReleaseMask | PointerMotionMask | PropertyChangeMask;
  attributes.cursor = XCursorOf(GetCursor());
  shown.xid = XCreateWindow(x.display, x.root, shown.area.left, shown.area.top,
                            static_cast<unsigned>(shown.area.right - shown.area.left),
                            static_cast<unsigned>(shown.area.bottom - shown.area.top), 0, CopyFromParent,
                            InputOutput, CopyFromParent,
                            CWBackPixmap | CWOverrideRedirect | CWEventMask | CWCursor, &attributes);
  MakeX11DropTarget(shown.xid);
  if (shown.managed) {
    // With this protocol the window manager asks for a close by a client message, which
    // HandleEvent turns into WM_CLOSE. Without it a close would typically cut the whole
    // connection.
    XSetWMProtocols(x.display, shown.xid, &x.wmDelete, 1);
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMHints(x.display, shown.xid, hints);
    XFree(hints);
    XClassHint* classHint = XAllocClassHint();
    // The hint only points into this string, so the string has to live until XSetClassHint has
    // run. XFree gives back the structure alone.
    std::string className = window.windowClass != nullptr ? window.windowClass->name : std::string("window");
    classHint->res_name = className.data();
    classHint->res_class = className.data();
    XSetClassHint(x.display, shown.xid, classHint);
    XFree(classHint);
  }
  if (const ShownWindow* owner = FindShown(window.owner); owner != nullptr) {
    XSetTransientForHint(x.display, shown.xid, owner->xid);
  }
  x.windows.push_back(shown);
  // Adding the record may have moved the others, so the reference is taken afterwards and `owner`
  // must not be used from here on.
  ShownWindow& made = x.windows.back();
  SetTitle(made, window.text);
  SetSizeHints(made, window);
}

void Unmap(ShownWindow& shown) {
  if (!shown.mapped) return;
  XUnmapWindow(x.display, shown.xid);
  shown.mapped = false;
  // Cleared without waiting for UnmapNotify, so that SyncGrab and the focus code stop using the
  // window at once.
  shown.viewable = false;
}

// While a window has the capture, the mouse is the stand-in's wherever it goes (a drop-down list
// closes on a click elsewhere, a drag goes on outside the windows): the pointer is grabbed by the X
// window of the capture's top-level window, with the events over other windows of ours reported
// to them as usual.
void SyncGrab() {
  Window want = 0;
  HWND top = GetCapture();
  while (top != 0 && (static_cast<DWORD>(GetWindowLong(top, GWL_STYLE)) & WS_CHILD) != 0) top = GetParent(top);
  // A window that is not viewable yet leaves `want` at 0; a later SyncWindows makes the grab once
  // MapNotify has come.
  if (const ShownWindow* shown = FindShown(top); shown != nullptr && shown->viewable) want = shown->xid;
  if (want == x.grab) return;
  if (x.grab != 0) XUngrabPointer(x.display, CurrentTime);
  x.grab = 0;
  if (want != 0 &&
      XGrabPointer(x.display, want, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess) {
    // Stored only on success. After a refusal `grab` stays 0, differs from `want`, and the next
    // call tries again.
    x.grab = want;
  }
}

// Brings the X windows up to date with the stand-in's top-level windows.
void SyncWindows() {
  // A copy: WM_GETMINMAXINFO of a new window runs its procedure, which may make or destroy windows.
  const std::vector<HWND> tops = GetTopLevelWindows();
  for (auto at = x.windows.begin(); at != x.windows.end();) {
    const WindowRecord* window = FindWindowRecord(at->hwnd);
    // A window that became a child loses its X window, since only top-level windows have one.
    // Merely hidden windows pass this test and keep theirs.
    if (window == nullptr || window->destroying || window->parent != 0) {
      XDestroyWindow(x.display, at->xid);
      at = x.windows.erase(at);
    } else {
      ++at;
    }
  }
  // Bottom first, so that owners exist before the windows they own are made.
  for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
    const HWND hwnd = *top;
    const WindowRecord* window = FindWindowRecord(hwnd);
    if (window == nullptr || window->destroying) continue;
    ShownWindow* shown = FindShown(hwnd);
    if (!IsWindowVisible(hwnd)) {
      if (shown != nullptr) Unmap(*shown);
      continue;
    }
    if (shown == nullptr) {
      MakeXWindow(hwnd, *window);
      // Making the X window may have run the window's procedure, so both pointers are looked up
      // afresh and the window is skipped if it did not survive.
      window = FindWindowRecord(hwnd);
      shown = FindShown(hwnd);
      if (window == nullptr || window->destroying || shown == nullptr) continue;  // gone meanwhile
    }
    const DevRect area = AreaOf(hwnd, *window);
    if (!SameRect(area, shown->area)) {
      shown->area = area;
      XMoveResizeWindow(x.display, shown->xid, area.left, area.top, static_cast<unsigned>(area.right - area.left),
                        static_cast<unsigned>(area.bottom - area.top));
      // The whole area is put again, because the pixels there may have been drawn long ago and so
      // be absent from the new damage.
      shown->exposed = area;
    }
    if (shown->title != window->text) SetTitle(*shown, window->text);
    if (!shown->mapped) {
      XMapWindow(x.display, shown->xid);
      // No window manager stacks these windows, and mapping alone leaves a hidden one at its old
      // place in the stack, possibly beneath others.
      if (!shown->managed) XRaiseWindow(x.display, shown->xid);
      shown->mapped = true;
    }
    // Minimised and restored in step with the window manager's icon.
    const bool minimised = (window->style & WS_MINIMIZE) != 0;
    // `iconic` is updated before the request goes out, and OnProperty updates it when the window
    // manager acts first. Each side therefore finds the flag already matching and does not repeat
    // the other's change.
    if (shown->managed && minimised != shown->iconic) {
      shown->iconic = minimised;
      if (minimised) {
        XIconifyWindow(x.display, shown->xid, x.screen);
      } else {
        XMapWindow(x.display, shown->xid);
      }
    }
  }
  // The grab comes after the loop, when windows that were hidden or destroyed have already lost
  // their viewable state or their record.
  SyncGrab();
  const HWND active = GetActiveWindow();
  // The X focus is moved only when the active window changes. Doing it on each call would pull the
  // focus back from other programs.
  if (active != x.lastActive) {
    x.lastActive = active;
    if (ShownWindow* shown = FindShown(active); shown != nullptr && shown->managed) {
      if (shown->viewable) {
        XSetInputFocus(x.display, shown->xid, RevertToParent, CurrentTime);
      } else {
        shown->focusWhenViewable = true;
      }
    }
  }
}

// The stand-in's cursor changed: every window shows it.
void OnCursor(HCURSOR cursor, void*) {
  if (x.display == nullptr) return;
  const Cursor shape = XCursorOf(cursor);
  // Windows made later need no call from here: MakeXWindow gives them the current cursor.
  for (const ShownWindow& shown : x.windows) XDefineCursor(x.display, shown.xid, shape);
}

// Puts the pixels drawn since the last time, and what was exposed, on the X windows.
void PutPixels() {
  RECT drawn{};
  if (TakeScreenDamage(&drawn)) x.damage = Unite(x.damage, DevRect{drawn.left, drawn.top, drawn.right, drawn.bottom});
  int width = 0, height = 0;
  const std::uint32_t* pixels = ScreenPixels(&width, &height);
  const DevRect screen{0, 0, width, height};
  std::vector<std::pair<ShownWindow*, DevRect>> puts;
  DevRect all;
  for (ShownWindow& shown : x.windows) {
    if (!shown.mapped) continue;
    // A window gets the box around its newly drawn pixels and its exposed ones, so some unchanged
    // pixels between the two may be sent as well.
    DevRect part = Unite(IntersectDevRects(shown.area, x.damage), IntersectDevRects(shown.area, shown.exposed));
    shown.exposed = DevRect{};
    part = IntersectDevRects(part, screen);
    if (part.Empty()) continue;
    // The stored pointer stays valid because nothing in this function adds or erases a window
    // record.
    puts.emplace_back(&shown, part);
    all = Unite(all, part);
  }
  // Damage outside the mapped windows is dropped. A window that later moves there is marked
  // exposed, so its pixels are still put.
  x.damage = DevRect{};
  if (puts.empty() || !MakeImage(width, height)) return;
  // One conversion covers the box around all parts, so that windows which overlap don't have the
  // same pixels converted twice.
  ConvertPixels(all, pixels, width);
  for (const auto& [shown, part] : puts) {
    const auto w = static_cast<unsigned>(part.right - part.left);
    const auto h = static_cast<unsigned>(part.bottom - part.top);
    // The image is laid out in screen coordinates, the target in the X window's own: a part
    // starting at 150 in a window at 104 goes to column 46.
    const int toX = part.left - shown->area.left;
    const int toY = part.top - shown->area.top;
    if (x.shm) {
      // The last argument asks for no completion event, since the XSync after the loop does the
      // waiting.
      XShmPutImage(x.display, shown->xid, x.gc, x.image, part.left, part.top, toX, toY, w, h, False);
    } else {
      XPutImage(x.display, shown->xid, x.gc, x.image, part.left, part.top, toX, toY, w, h);
    }
  }
  // The server reads shared memory later: wait until it has, so that the next conversion may
  // write over it.
  if (x.shm) XSync(x.display, False);
}

// ---- Input -----------------------------------------------------------------------------------

void NoteTime(Time time) {
  // Zero is X's CurrentTime, not a moment, so it does not replace the last real time.
  if (time != 0) x.lastTime = time;
}

// An enabled window to activate for a click or focus on `top`: itself, else an enabled visible
// window it owns (the open box of a disabled owner).
HWND ActivatableFor(HWND top) {
  if (IsWindowEnabled(top)) return top;
  for (HWND other : GetTopLevelWindows()) {
    const WindowRecord* window = FindWindowRecord(other);
    if (window != nullptr && window->owner == top && IsWindowVisible(other) && IsWindowEnabled(other)) return other;
  }
  return 0;
}

void OnButton(const XButtonEvent& event, bool press) {
  NoteTime(event.time);
  const POINT point{ClampShort(event.x_root), ClampShort(event.y_root)};
  if (event.button >= 4 && event.button <= 7) {
    // X reports a wheel notch as a press and a release of buttons 4 to 7. Dropping the release
    // makes one notch count once.
    if (!press) return;
    const bool horizontal = event.button >= 6 || (event.state & ShiftMask) != 0;
    const WPARAM code = (event.button == 4 || event.button == 6) ? kScrollLineUp : kScrollLineDown;
    const DWORD bar = horizontal ? WS_HSCROLL : WS_VSCROLL;
    // The scroll goes to the window under the pointer or to its nearest ancestor with the right
    // scroll bar, whatever window has the focus. Over a list without a bar inside a scrolling
    // parent, the parent scrolls.
    HWND hwnd = WindowFromPoint(point);
    while (hwnd != 0 && (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & bar) == 0) hwnd = GetParent(hwnd);
    if (hwnd == 0 || !IsWindowEnabled(hwnd)) return;
    const UINT message = horizontal ? WM_HSCROLL : WM_VSCROLL;
    // Button 5 without Shift, for example, posts WM_VSCROLL three times with code 1 and then once
    // with code 8.
    for (int line = 0; line < kWheelLines; ++line) PostMessage(hwnd, message, code, 0);
    PostMessage(hwnd, message, kScrollEnd, 0);
    return;
  }
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  // Other buttons have no message here, and the check keeps the index into the tables within 0 to
  // 2.
  if (event.button < 1 || event.button > 3) return;
  MouseInput(press ? kDown[event.button - 1] : kUp[event.button - 1], point.x, point.y);
}

void OnMotion(const XMotionEvent& event) {
  NoteTime(event.time);
  MouseInput(WM_MOUSEMOVE, event.x_root, event.y_root);
}

bool IndicatorOn(const char* name) {
  Bool on = False;
  const Atom atom = XInternAtom(x.display, name, False);
  int index = 0;
  // When the keyboard has no indicator of this name, the lock counts as off.
  if (!XkbGetNamedIndicator(x.display, atom, &index, &on, nullptr, nullptr)) return false;
  return on != False;
}

// The keyboard as it is when the stand-in gets the focus: modifiers held and the lock toggles.
void SyncKeyboardState() {
  Window rootReturn = 0, childReturn = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned mask = 0;
  // Asked for the modifier mask alone; the pointer's position is not used.
  XQueryPointer(x.display, x.root, &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY, &mask);
  // The second argument is whether the key is held, the third its toggle. For Shift, Ctrl and Alt
  // the held state comes from X and the toggle keeps its present value.
  SyncKeyState(VK_SHIFT, (mask & ShiftMask) != 0, (GetKeyState(VK_SHIFT) & 1) != 0);
  SyncKeyState(VK_CONTROL, (mask & ControlMask) != 0, (GetKeyState(VK_CONTROL) & 1) != 0);
  SyncKeyState(VK_MENU, (mask & Mod1Mask) != 0, (GetKeyState(VK_MENU) & 1) != 0);
  // For the locks it is the reverse: the held state is kept, and the toggle is taken from the
  // keyboard's indicator, as it may have changed while another program had the focus.
  SyncKeyState(VK_CAPITAL, GetAsyncKeyState(VK_CAPITAL) < 0, IndicatorOn("Caps Lock"));
  SyncKeyState(VK_NUMLOCK, GetAsyncKeyState(VK_NUMLOCK) < 0, IndicatorOn("Num Lock"));
  SyncKeyState(VK_SCROLL, GetAsyncKeyState(VK_SCROLL) < 0, IndicatorOn("Scroll Lock"));
}

void OnKey(XKeyEvent& event, bool press) {
  NoteTime(event.time);
  char bytes[16];
  KeySym typed = 0;
  XLookupString(&event, bytes, sizeof bytes, &typed, nullptr);
  // Index 0 gives the key's symbol without modifiers. With Shift held on the A key `typed` is "A"
  // while `plain` is "a", and the virtual key is looked up from both.
  const KeySym plain = XLookupKeysym(&event, 0);
  // X keycodes begin at 8, so 8 is taken off and the result held to one byte: keycode 38 gives 30.
  const int key = VirtualKeyOfKeysym(plain, typed, (event.keycode - 8u) & 0xFFu);
  if (key == 0) return;
  // What the layout types: a Windows-1252 code, 0 for nothing (dead keys, function keys), or -1
  // where TranslateMessage's tables decide (Ctrl with a key, Enter, Tab, Backspace, Esc).
  int character = AnsiOfKeysym(typed);
  if (character < 0) character = 0;
  // Ctrl together with Alt does not count as control, so a character that the layout types with
  // both held is passed on.
  const bool control = (event.state & ControlMask) != 0 && (event.state & Mod1Mask) == 0;
  if (control || typed == XK_Return || typed == XK_KP_Enter || typed == XK_Tab || typed == XK_ISO_Left_Tab ||
      typed == XK_BackSpace || typed == XK_Escape)
    character = -1;
  KeyInput(key, press, character);
}

void OnFocus(const XFocusChangeEvent& event, bool in) {
  // These are not real changes of focus: a keyboard grab starting or ending, a move between a
  // window and its own child, or a notice sent because of where the pointer is.
  if (event.mode == NotifyGrab || event.mode == NotifyUngrab || event.detail == NotifyInferior ||
      event.detail == NotifyPointer)
    return;
  ShownWindow* shown = FindShownByXid(event.window);
  if (shown == nullptr) return;
  if (!in) {
    // Moving between two of our windows brings a FocusOut and then a FocusIn. Deactivating here
    // would make the program inactive in between, so ReadDisplay decides after the queue is empty.
    x.deactivatePending = true;
    return;
  }
  x.deactivatePending = false;
  const HWND hwnd = shown->hwnd;  // activation runs procedures: `shown` may not last
  // Done before the activation, so that procedures run by it see the keys as they are now.
  SyncKeyboardState();
  const HWND target = ActivatableFor(hwnd);
  if (target == 0) return;
  if (GetActiveWindow() != target) SetActiveWindow(target);
  // Recorded so that SyncWindows does not set the X focus again for a change that X itself
  // reported.
  x.lastActive = GetActiveWindow();
  if (target != hwnd) x.lastActive = 0;  // the box gets the X focus on the next look
}

void OnConfigure(const XConfigureEvent& event) {
  ShownWindow* shown = FindShownByXid(event.window);
  if (shown == nullptr) return;
  int rootX = 0, rootY = 0;
  Window child = 0;
  // The event's own position may be relative to a frame the window manager put around the window,
  // so the place on the screen is asked for.
  if (!XTranslateCoordinates(x.display, shown->xid, x.root, 0, 0, &rootX, &rootY, &child)) return;
  const DevRect area{rootX, rootY, rootX + event.width, rootY + event.height};
  // Most often the echo of a move made by SyncWindows; stopping here keeps the two sides from
  // answering each other.
  if (SameRect(area, shown->area)) return;
  // The procedures run from here on may pump messages and so change the list: `shown` is found
  // again after them.
  const HWND hwnd = shown->hwnd;
  const WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return;
  int edge = 0, caption = 0;
  FrameInsets(hwnd, *window, &edge, &caption);
  // The reverse of AreaOf: a content of 392 by 273 with edge 4 and caption 19 is a window of 400
  // by 300.
  int width = area.right - area.left + 2 * edge;
  int height = area.bottom - area.top + 2 * edge + caption;
  const MINMAXINFO info = AskMinMax(hwnd);
  // The upper bound is raised to the minimum where a procedure gave a smaller maximum, because
  // std::clamp is undefined when its bounds are reversed.
  const int boundedWidth = std::clamp(width, static_cast<int>(info.ptMinTrackSize.x),
                                      std::max<int>(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
  const int boundedHeight = std::clamp(height, static_cast<int>(info.ptMinTrackSize.y),
                                       std::max<int>(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
  MoveWindow(hwnd, area.left - edge, area.top - edge - caption, boundedWidth, boundedHeight, TRUE);
  shown = FindShown(hwnd);
  if (shown == nullptr) return;
  // The bounded size is stored, so SyncWindows finds nothing to move as long as the window took
  // the size it was given.
  shown->area = DevRect{area.left, area.top, area.left + boundedWidth - 2 * edge,
                        area.top + boundedHeight - 2 * edge - caption};
  shown->exposed = shown->area;
  if (boundedWidth != width || boundedHeight != height) {
    XResizeWindow(x.display, shown->xid, static_cast<unsigned>(std::max(1, shown->area.right - shown->area.left)),
                  static_cast<unsigned>(std::max(1, shown->area.bottom - shown->area.top)));
  }
}

void OnExpose(const XExposeEvent& event) {
  ShownWindow* shown = FindShownByXid(event.window);
  if (shown == nullptr) return;
  // The event counts from the X window's corner: x 10 in a window at 104 is screen column 114.
  const DevRect exposed{shown->area.left + event.x, shown->area.top + event.y,
                        shown->area.left + event.x + event.width, shown->area.top + event.y + event.height};
  shown->exposed = Unite(shown->exposed, exposed);
  POINT corner{0, 0};
  ClientToScreen(shown->hwnd, &corner);
  RECT client{ClampShort(exposed.left - corner.x), ClampShort(exposed.top - corner.y),
              ClampShort(exposed.right - corner.x), ClampShort(exposed.bottom - corner.y)};
  // The pixels already on the screen are put at the next PutPixels; the window is also asked to
  // paint the area afresh.
  InvalidateRect(shown->hwnd, &client, TRUE);
}

// The window manager iconified or restored a window (ICCCM's WM_STATE): the stand-in window follows.
void OnProperty(const XPropertyEvent& event) {
  if (event.atom != x.wmState || event.state != PropertyNewValue) return;
  ShownWindow* shown = FindShownByXid(event.window);
  if (shown == nullptr) return;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long state = -1;
  if (XGetWindowProperty(x.display, shown->xid, x.wmState, 0, 2, False, x.wmState, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32 && count >= 1) {
    // Xlib hands out 32-bit property items as an array of long, even where a long has 64 bits. If
    // the read failed, `state` stays -1 and matches neither case below.
    state = reinterpret_cast<const long*>(data)[0];
  }
  if (data != nullptr) XFree(data);
  // Showing the window runs procedures that may change the list, so the handle is copied and
  // `iconic` is set before ShowWindow is called.
  const HWND hwnd = shown->hwnd;
  if (state == IconicState && !shown->iconic) {
    shown->iconic = true;
    if (!IsIconic(hwnd)) ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
  } else if (state == NormalState && shown->iconic) {
    shown->iconic = false;
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  }
}

void HandleEvent(XEvent& event) {
  if (HandleX11ClipboardEvent(event) || HandleX11DropEvent(event)) return;
  switch (event.type) {
    case Expose: OnExpose(event.xexpose); break;
    case ConfigureNotify: OnConfigure(event.xconfigure); break;
    case MapNotify:
      if (ShownWindow* shown = FindShownByXid(event.xmap.window); shown != nullptr) {
        shown->viewable = true;
        if (shown->focusWhenViewable) {
          shown->focusWhenViewable = false;
          // Another window may have become active since the request was noted, so that is checked
          // again before taking the focus.
          if (GetActiveWindow() == shown->hwnd) XSetInputFocus(x.display, shown->xid, RevertToParent, CurrentTime);
        }
      }
      break;
    case UnmapNotify:
      if (ShownWindow* shown = FindShownByXid(event.xunmap.window); shown != nullptr) shown->viewable = false;
      break;
    case ClientMessage:
      if (event.xclient.message_type == x.wmProtocols && static_cast<Atom>(event.xclient.data.l[0]) == x.wmDelete) {
        if (ShownWindow* shown = FindShownByXid(event.xclient.window);
            shown != nullptr && IsWindowEnabled(shown->hwnd)) {
          // A disabled window, such as the owner of an open box, ignores the close button. The
          // message is posted, so the window's procedure does not run in the middle of reading
          // events.
          PostMessage(shown->hwnd, WM_CLOSE, 0, 0);
        }
      }
      break;
    case PropertyNotify: OnProperty(event.xproperty); break;
    case FocusIn: OnFocus(event.xfocus, true); break;
    case FocusOut: OnFocus(event.xfocus, false); break;
    case KeyPress: OnKey(event.xkey, true); break;
    case KeyRelease: OnKey(event.xkey, false); break;
    case ButtonPress: OnButton(event.xbutton, true); break;
    case ButtonRelease: OnButton(event.xbutton, false); break;
    case MotionNotify: {
      // Only the last of several moves in a row matters (a move after a button stays after it).
      while (XEventsQueued(x.display, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(x.display, &next);
        // The next event is only looked at and stays queued unless it is a move in the same
        // window, so the order of moves, buttons and keys is kept.
        if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
        XNextEvent(x.display, &event);
      }
      OnMotion(event.xmotion);
      break;
    }
    default: break;
  }
}

bool ReadDisplay(void*) {
  if (x.display == nullptr) return false;
  while (XPending(x.display) > 0) {
    XEvent event;
    XNextEvent(x.display, &event);
    HandleEvent(event);
    if (x.display == nullptr) return false;  // a procedure disconnected
  }
  // Reached with the queue empty, so a FocusIn for another of our windows has had its chance to
  // clear the flag. The server is still asked, because that event may be on its way.
  if (x.deactivatePending) {
    x.deactivatePending = false;
    // The focus went to another program: no window of ours is active.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.display, &focus, &revert);
    if (FindShownByXid(focus) == nullptr && GetActiveWindow() != 0) {
      SetActiveWindow(0);
      x.lastActive = 0;
    }
  }
  return true;
}

bool PrepareDisplay(void*) {
  if (x.display == nullptr) return false;
  PresentDisplay();
  // Requests made while presenting can pull events from the connection into Xlib's own queue. A
  // wait on the connection's descriptor would not wake for those, so their presence is reported.
  return XEventsQueued(x.display, QueuedAlready) > 0;
}

}  // namespace

// ---- For the clipboard's file ------------------------------------------------------------------

Display* X11Connection() { return x.display; }
Window X11SelectionWindow() { return x.selectionWindow; }
Time X11LastEventTime() { return x.lastTime != 0 ? x.lastTime : CurrentTime; }

// ---- The interface -----------------------------------------------------------------------------

BOOL ConnectDisplay(const char* name) {
  if (x.display != nullptr) return TRUE;
  // QMX_HEADLESS and DISPLAY are consulted only when no name is given; an explicit name connects
  // regardless of them.
  if (name == nullptr) {
    const char* headless = std::getenv("QMX_HEADLESS");
    if (headless != nullptr && std::strcmp(headless, "1") == 0) return FALSE;
    name = std::getenv("DISPLAY");
  }
  if (name == nullptr || name[0] == '\0') return FALSE;
  XSetErrorHandler(OnXError);
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return FALSE;
  x = DisplayState{};
  x.display = display;
  x.screen = DefaultScreen(display);
  x.root = RootWindow(display, x.screen);
  x.visual = DefaultVisual(display, x.screen);
  x.depth = DefaultDepth(display, x.screen);
  x.gc = XCreateGC(display, x.root, 0, nullptr);
  x.wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  x.wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  x.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  x.utf8String = XInternAtom(display, "UTF8_STRING", False);
  x.wmState = XInternAtom(display, "WM_STATE", False);
  // This window is never mapped. It gives the clipboard code an owner for the selection and a
  // place for fetched data, whether or not the program has windows open.
  x.selectionWindow = XCreateSimpleWindow(display, x.root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, x.selectionWindow, PropertyChangeMask);
  Bool detectable = False;
  // With this, a held key sends repeated presses without a release before each one, so it does not
  // look as if it were let go and struck again.
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  // The stand-in's screen is the X screen, so that screen coordinates are root coordinates.
  x.savedScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  x.savedScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  SetScreenSizeForTests(DisplayWidth(display, x.screen), DisplayHeight(display, x.screen));
  // This needs the display and the selection window set above, since it offers the present
  // clipboard text at once.
  StartX11Clipboard();
  StartX11Drops();
  SetCursorListener(OnCursor, nullptr);
  SetDisplayConnection(ConnectionNumber(display), ReadDisplay, PrepareDisplay, nullptr);
  SyncKeyboardState();
  PresentDisplay();
  return TRUE;
}

void DisconnectDisplay() {
  if (x.display == nullptr) return;
  // The callbacks go first, so that nothing calls in while the state is taken apart. The clipboard
  // gives up its selection while its window still exists, and the connection closes last among the
  // X steps.
  SetDisplayConnection(-1, nullptr, nullptr);
  SetCursorListener(nullptr, nullptr);
  StopX11Clipboard();
  for (const ShownWindow& shown : x.windows) XDestroyWindow(x.display, shown.xid);
  FreeImage();
  for (const auto& [shape, cursor] : x.cursors) XFreeCursor(x.display, cursor);
  if (x.blankCursor != 0) XFreeCursor(x.display, x.blankCursor);
  XDestroyWindow(x.display, x.selectionWindow);
  XFreeGC(x.display, x.gc);
  XCloseDisplay(x.display);
  SetScreenSizeForTests(x.savedScreenWidth, x.savedScreenHeight);
  // The null display left by this is what ReadDisplay checks after each event, since a procedure
  // may disconnect while events are being read.
  x = DisplayState{};
}

BOOL IsDisplayConnected() { return x.display != nullptr ? TRUE : FALSE; }

void PresentDisplay() {
  if (x.display == nullptr) return;
  // The windows come first, because PutPixels relies on their areas and mapped state being up to
  // date.
  SyncWindows();
  PutPixels();
  XFlush(x.display);
}

BOOL DisplayUsesSharedMemory() {
  if (x.display == nullptr) return FALSE;
  int width = 0, height = 0;
  ScreenPixels(&width, &height);
  // Asking makes the image if there is none yet, since whether the server can share memory is
  // known only after trying.
  return MakeImage(width, height) && x.shm ? TRUE : FALSE;
}

std::uint32_t GetDisplayWindow(HWND hwnd) {
  const ShownWindow* shown = x.display != nullptr ? FindShown(hwnd) : nullptr;
  return shown != nullptr ? static_cast<std::uint32_t>(shown->xid) : 0;
}

BOOL GetDisplayArea(HWND hwnd, RECT* area) {
  const ShownWindow* shown = x.display != nullptr ? FindShown(hwnd) : nullptr;
  if (shown == nullptr || area == nullptr) return FALSE;
  *area = RECT{ClampShort(shown->area.left), ClampShort(shown->area.top), ClampShort(shown->area.right),
               ClampShort(shown->area.bottom)};
  return TRUE;
}

void* GetDisplayConnectionForTests() { return x.display; }
