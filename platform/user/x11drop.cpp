// Files dropped from the desktop: the receiving side of XDND (version 5). The source's window
// tells where the pointer is (XdndPosition, answered with XdndStatus: a copy is accepted over a
// window that takes files, WS_EX_ACCEPTFILES on it or an ancestor, when the source offers
// text/uri-list); on XdndDrop the list is asked for, its file: URIs become Linux paths and
// DropFiles (shell.h) posts WM_DROPFILES; XdndFinished tells the source.
#include <string>
#include <vector>

#include "platform/user/shell.h"
#include "platform/user/userint.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/user/x11int.h"

namespace {

constexpr long kVersion = 5;

struct DropState {
  Atom aware = 0, enter = 0, position = 0, status = 0, leave = 0, drop = 0, finished = 0, selection = 0,
       typeList = 0, uriList = 0, copy = 0, property = 0;
  Window source = 0;   // the source of the drag now over one of our windows, 0 when none
  Window target = 0;   // our window it is over
  bool offersUris = false;
  bool accepted = false;
  int x = 0, y = 0;    // the last position, root coordinates
};

DropState drops;

void SendToSource(Atom type, long l1, long l2, long l3, long l4) {
  Display* display = X11Connection();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = drops.source;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(drops.target);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, drops.source, False, NoEventMask, &event);
  XFlush(display);
}

// True when a window at the screen point takes dropped files.
bool TakesFilesAt(int x, int y) {
  for (HWND hwnd = WindowFromPoint(POINT{ClampShort(x), ClampShort(y)}); hwnd != 0; hwnd = GetParent(hwnd)) {
    if ((static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES) != 0) return true;
    if ((static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_CHILD) == 0) break;
  }
  return false;
}

bool SourceOffersUris(const XClientMessageEvent& enter) {
  if ((enter.data.l[1] & 1) == 0) {
    for (int at = 2; at <= 4; ++at) {
      if (static_cast<Atom>(enter.data.l[at]) == drops.uriList) return true;
    }
    return false;
  }
  // More than three types: the list is a property of the source's window.
  Display* display = X11Connection();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, static_cast<Window>(enter.data.l[0]), drops.typeList, 0, 1024, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long at = 0; at < count; ++at) found = found || atoms[at] == drops.uriList;
  }
  if (data != nullptr) XFree(data);
  return found;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The Linux paths of the file: URIs of a text/uri-list (one a line, # lines are comments).
std::vector<std::string> PathsOfUriList(const std::string& list) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line.compare(0, 5, "file:") != 0) continue;
    std::string rest = line.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
      const std::size_t slash = rest.find('/', 2);  // past the host (empty or localhost)
      if (slash == std::string::npos) continue;
      rest = rest.substr(slash);
    }
    std::string path;
    for (std::size_t at = 0; at < rest.size(); ++at) {
      if (rest[at] == '%' && at + 2 < rest.size() && HexValue(rest[at + 1]) >= 0 && HexValue(rest[at + 2]) >= 0) {
        path += static_cast<char>(HexValue(rest[at + 1]) * 16 + HexValue(rest[at + 2]));
        at += 2;
      } else {
        path += rest[at];
      }
    }
    if (!path.empty() && path[0] == '/') paths.push_back(path);
  }
  return paths;
}

void OnDropData(const XSelectionEvent& event) {
  Display* display = X11Connection();
  bool dropped = false;
  if (event.property != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, X11SelectionWindow(), drops.property, 0, 0x7FFFFFF, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8) {
      const std::string list(reinterpret_cast<const char*>(data), count);
      dropped = DropFiles(drops.x, drops.y, PathsOfUriList(list)) != FALSE;
    }
    if (data != nullptr) XFree(data);
  }
  SendToSource(drops.finished, dropped ? 1 : 0, dropped ? static_cast<long>(drops.copy) : 0, 0, 0);
  drops.source = 0;
}

}  // namespace

void StartX11Drops() {
  Display* display = X11Connection();
  drops = DropState{};
  drops.aware = XInternAtom(display, "XdndAware", False);
  drops.enter = XInternAtom(display, "XdndEnter", False);
  drops.position = XInternAtom(display, "XdndPosition", False);
  drops.status = XInternAtom(display, "XdndStatus", False);
  drops.leave = XInternAtom(display, "XdndLeave", False);
  drops.drop = XInternAtom(display, "XdndDrop", False);
  drops.finished = XInternAtom(display, "XdndFinished", False);
  drops.selection = XInternAtom(display, "XdndSelection", False);
  drops.typeList = XInternAtom(display, "XdndTypeList", False);
  drops.uriList = XInternAtom(display, "text/uri-list", False);
  drops.copy = XInternAtom(display, "XdndActionCopy", False);
  drops.property = XInternAtom(display, "QMX_DROP", False);
}

void MakeX11DropTarget(Window window) {
  const Atom version = kVersion;
  XChangeProperty(X11Connection(), window, drops.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
}

bool HandleX11DropEvent(const XEvent& event) {
  if (event.type == SelectionNotify) {
    if (event.xselection.selection != drops.selection || drops.source == 0) return false;
    OnDropData(event.xselection);
    return true;
  }
  if (event.type != ClientMessage) return false;
  const XClientMessageEvent& message = event.xclient;
  if (message.message_type == drops.enter) {
    drops.source = static_cast<Window>(message.data.l[0]);
    drops.target = message.window;
    drops.offersUris = SourceOffersUris(message);
    drops.accepted = false;
    return true;
  }
  if (static_cast<Window>(message.data.l[0]) != drops.source || drops.source == 0) {
    return message.message_type == drops.position || message.message_type == drops.leave ||
           message.message_type == drops.drop;
  }
  if (message.message_type == drops.position) {
    drops.x = static_cast<int>((static_cast<unsigned long>(message.data.l[2]) >> 16) & 0xFFFFu);
    drops.y = static_cast<int>(static_cast<unsigned long>(message.data.l[2]) & 0xFFFFu);
    drops.accepted = drops.offersUris && TakesFilesAt(drops.x, drops.y);
    // Bit 1: send every position, since the windows that take files may lie anywhere.
    SendToSource(drops.status, (drops.accepted ? 1 : 0) | 2, 0, 0, drops.accepted ? static_cast<long>(drops.copy) : 0);
    return true;
  }
  if (message.message_type == drops.leave) {
    drops.source = 0;
    return true;
  }
  if (message.message_type == drops.drop) {
    if (!drops.accepted) {
      SendToSource(drops.finished, 0, 0, 0, 0);
      drops.source = 0;
      return true;
    }
    XConvertSelection(X11Connection(), drops.selection, drops.uriList, drops.property, X11SelectionWindow(),
                      static_cast<Time>(message.data.l[2]));
    XFlush(X11Connection());
    return true;
  }
  return false;
}
