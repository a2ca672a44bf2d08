// The X side of the clipboard: the stand-in's CF_TEXT offered as the CLIPBOARD selection (UTF-8,
// or Latin-1 as STRING) and the selection of other X clients taken as CF_TEXT.
//
// CF_TEXT ends its lines with CR LF, X text with LF: lines are converted both ways. When another
// client takes CLIPBOARD, the stand-in's clipboard is emptied, as a copy in another program
// empties it on the system the stand-in stands for.
#include <poll.h>

#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/names.h"
#include "platform/user/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/user/x11int.h"

namespace {

constexpr DWORD kFetchTimeout = 1000;  // ms for the owner of the selection to answer

struct ClipboardAtoms {
  Atom clipboard = 0, targets = 0, utf8 = 0, text = 0, plain = 0, incr = 0, property = 0;
};

ClipboardAtoms atoms;

std::string WithoutCarriageReturns(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
    result += text[at];
  }
  return result;
}

std::string WithCarriageReturns(const std::string& text) {
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) result += '\r';
    result += text[at];
  }
  return result;
}

// Windows-1252 as Latin-1: the characters of 0x80..0x9F have no Latin-1 byte.
std::string Latin1Of(const std::string& ansi) {
  std::string result = ansi;
  for (char& c : result) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xA0) c = '?';
  }
  return result;
}

bool WeOwnClipboard(Display* display) { return XGetSelectionOwner(display, atoms.clipboard) == X11SelectionWindow(); }

void OfferText(void*) {
  Display* display = X11Connection();
  if (display == nullptr) return;
  std::string text;
  if (GetClipboardTextForDesktop(text)) {
    XSetSelectionOwner(display, atoms.clipboard, X11SelectionWindow(), X11LastEventTime());
  } else if (WeOwnClipboard(display)) {
    XSetSelectionOwner(display, atoms.clipboard, 0, X11LastEventTime());
  }
  XFlush(display);
}

int IsNotifyFor(Display*, XEvent* event, XPointer window) {
  return event->type == SelectionNotify && event->xselection.requestor == *reinterpret_cast<Window*>(window) ? 1 : 0;
}

// Asks the owner for the selection in `target` and waits for its answer (other events stay queued).
bool Convert(Display* display, Atom target, std::string& bytes) {
  Window window = X11SelectionWindow();
  XDeleteProperty(display, window, atoms.property);
  XConvertSelection(display, atoms.clipboard, target, atoms.property, window, X11LastEventTime());
  XFlush(display);
  const DWORD until = GetTickCount() + kFetchTimeout;
  XEvent event;
  while (!XCheckIfEvent(display, &event, IsNotifyFor, reinterpret_cast<XPointer>(&window))) {
    const DWORD now = GetTickCount();
    if (IsTickDue(now, until)) return false;
    pollfd watch{ConnectionNumber(display), POLLIN, 0};
    poll(&watch, 1, static_cast<int>(until - now));
  }
  if (event.xselection.property == 0) return false;  // refused
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int read = XGetWindowProperty(display, window, atoms.property, 0, 0x7FFFFFF, True, AnyPropertyType, &type,
                                      &format, &count, &after, &data);
  bool ok = read == Success && data != nullptr && format == 8 && type != atoms.incr;
  if (ok) bytes.assign(reinterpret_cast<const char*>(data), count);
  if (data != nullptr) XFree(data);
  return ok;
}

bool FetchText(std::string& cp1252, void*) {
  Display* display = X11Connection();
  if (display == nullptr) return false;
  const Window owner = XGetSelectionOwner(display, atoms.clipboard);
  if (owner == 0 || owner == X11SelectionWindow()) return false;
  std::string bytes;
  if (Convert(display, atoms.utf8, bytes)) {
    Utf8ToAnsi(bytes, cp1252);  // characters without a Windows-1252 byte become "?"
  } else if (Convert(display, XA_STRING, bytes)) {
    cp1252 = bytes;
  } else {
    return false;
  }
  cp1252 = WithCarriageReturns(cp1252.substr(0, cp1252.find('\0')));
  return true;
}

void Answer(const XSelectionRequestEvent& request) {
  Display* display = X11Connection();
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = 0;
  const Atom property = request.property != 0 ? request.property : request.target;
  std::string text;
  if (request.selection == atoms.clipboard && GetClipboardTextForDesktop(text)) {
    text = WithoutCarriageReturns(text);
    if (request.target == atoms.targets) {
      const Atom offered[] = {atoms.targets, atoms.utf8, atoms.plain, atoms.text, XA_STRING};
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 5);
      reply.xselection.property = property;
    } else if (request.target == atoms.utf8 || request.target == atoms.plain || request.target == atoms.text) {
      const std::string utf8 = AnsiToUtf8(text);
      XChangeProperty(display, request.requestor, property, request.target == atoms.text ? atoms.utf8 : request.target,
                      8, PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                      static_cast<int>(utf8.size()));
      reply.xselection.property = property;
    } else if (request.target == XA_STRING) {
      const std::string latin1 = Latin1Of(text);
      XChangeProperty(display, request.requestor, property, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
      reply.xselection.property = property;
    }
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

// Another client copied: the stand-in's clipboard is emptied (when nobody has it open now).
void LoseClipboard() {
  if (!OpenClipboard(0)) return;
  EmptyClipboard();
  CloseClipboard();
}

}  // namespace

void StartX11Clipboard() {
  Display* display = X11Connection();
  atoms.clipboard = XInternAtom(display, "CLIPBOARD", False);
  atoms.targets = XInternAtom(display, "TARGETS", False);
  atoms.utf8 = XInternAtom(display, "UTF8_STRING", False);
  atoms.text = XInternAtom(display, "TEXT", False);
  atoms.plain = XInternAtom(display, "text/plain;charset=utf-8", False);
  atoms.incr = XInternAtom(display, "INCR", False);
  atoms.property = XInternAtom(display, "QMX_CLIPBOARD", False);
  const ClipboardBridge bridge{OfferText, FetchText, nullptr};
  SetClipboardBridge(&bridge);
  // What the stand-in already holds goes to the desktop at once.
  OfferText(nullptr);
}

void StopX11Clipboard() {
  SetClipboardBridge(nullptr);
  Display* display = X11Connection();
  if (display != nullptr && WeOwnClipboard(display)) XSetSelectionOwner(display, atoms.clipboard, 0, X11LastEventTime());
}

bool HandleX11ClipboardEvent(const XEvent& event) {
  if (event.type == SelectionRequest) {
    Answer(event.xselectionrequest);
    return true;
  }
  if (event.type == SelectionClear) {
    if (event.xselectionclear.selection == atoms.clipboard) LoseClipboard();
    return true;
  }
  return false;
}
