// The MDI client and the default procedures of MDI frames and children.
#include "platform/user/mdi.h"

#include <map>

#include "platform/user/messages.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"

namespace {

// Keeps one record per MDI client window and uses it to create, activate, cycle and destroy the
// child windows. Requests arrive as WM_MDI messages at MdiClientProc, and DefMDIChildProc sends a
// child's focus and close events back into the same paths, so activation changes pass through
// Activate. Activation sends messages to the children, whose handlers can re-enter this code or
// destroy windows. A record pointer should therefore be fetched again with FindClient after such a
// send.
constexpr int CASCADE_STEP = 24;  // pixels between cascaded children

struct MdiClient {
  HMENU windowMenu = 0;
  UINT firstChildId = 0;
  // May outlive its window, so readers confirm it with IsChildOf before using it.
  HWND active = 0;
  int nextCascade = 0;  // how many children were placed by default
};

std::map<HWND, MdiClient>& Clients() {
  static std::map<HWND, MdiClient> clients;
  return clients;
}

// The record of a live client; stale records of windows that went without WM_DESTROY are dropped.
MdiClient* FindClient(HWND client) {
  // Each lookup sweeps the whole table, so a pointer from an earlier lookup is dead once its
  // client's window has gone.
  auto& clients = Clients();
  for (auto it = clients.begin(); it != clients.end();) {
    if (!IsWindow(it->first)) {
      it = clients.erase(it);
    } else {
      ++it;
    }
  }
  auto it = clients.find(client);
  return it == clients.end() ? nullptr : &it->second;
}

bool IsChildOf(HWND client, HWND child) { return child != 0 && IsWindow(child) && GetParent(child) == client; }

// The low word of lParam is the child being activated and the high word the one losing activation,
// each cut to 16 bits.
void SendActivation(HWND child, BOOL activating, HWND activated, HWND deactivated) {
  SendMessage(child, WM_MDIACTIVATE, static_cast<WPARAM>(activating),
              MAKELONG(static_cast<WORD>(activated), static_cast<WORD>(deactivated)));
}

void Activate(HWND client, MdiClient& state, HWND child) {
  // A handle that is no child of this client counts as 0, which deactivates the current child.
  if (!IsChildOf(client, child)) child = 0;
  const HWND previous = IsChildOf(client, state.active) ? state.active : 0;
  if (previous == child) return;
  // Stored before any message goes out: a nested call for the same child, as from DefMDIChildProc
  // on WM_CHILDACTIVATE, then finds nothing to do and the recursion ends.
  state.active = child;
  if (previous != 0) SendActivation(previous, FALSE, child, previous);
  if (child != 0) {
    SetWindowPos(child, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // to the top of the Z order
    SendActivation(child, TRUE, child, previous);
  }
}

// The next child of the client after `child` (in Z order, wrapping), other than `child`; 0 when none.
HWND NextChild(HWND client, HWND child) {
  // The walk starts at the top of the Z order, so the result is the topmost child other than
  // `child`.
  for (HWND w = GetWindow(client, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w != child) return w;
  }
  return 0;
}

HWND CreateChild(HWND client, MdiClient& state, const MDICREATESTRUCT* create) {
  if (create == nullptr || create->szClass == nullptr) return 0;
  RECT area{};
  GetClientRect(client, &area);
  int x = create->x, y = create->y, cx = create->cx, cy = create->cy;
  // The offset starts over after eight children: the fourth is placed at 72, the ninth at 0 again.
  const int offset = (state.nextCascade % 8) * CASCADE_STEP;
  // A default x decides both coordinates; the caller's y is then ignored.
  if (x == CW_USEDEFAULT) {
    x = offset;
    y = offset;
    ++state.nextCascade;
  }
  // A default width replaces the height as well. The child reaches to the client's edge but is at
  // least 64 pixels: a 400 pixel area with x 72 gives 328.
  if (cx == CW_USEDEFAULT) {
    cx = area.right - x > 64 ? area.right - x : 64;
    cy = area.bottom - y > 64 ? area.bottom - y : 64;
  }
  int count = 0;
  for (HWND w = GetWindow(client, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) ++count;
  // Counted before the new child exists: with first id 100 and two children present, the new one
  // gets 102.
  const auto id = static_cast<UINT>(state.firstChildId + static_cast<UINT>(count));
  // The child receives a pointer to this local copy as its creation parameter, so it must take
  // what it needs during creation. The copy keeps the caller's values, including CW_USEDEFAULT.
  MDICREATESTRUCT copy = *create;
  const HWND child = CreateWindow(create->szClass, create->szTitle, create->style | WS_CHILD | WS_CLIPSIBLINGS,
                                  x, y, cx, cy, client, static_cast<HMENU>(id),
                                  create->hOwner, &copy);
  if (child == 0) return 0;
  MdiClient* again = FindClient(client);  // the child's creation may have changed the table
  if (again != nullptr) Activate(client, *again, child);
  return child;
}

LRESULT MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
      MdiClient state;
      // A client created without parameters keeps a zero menu and first id.
      if (create != nullptr && create->lpCreateParams != nullptr) {
        const auto* params = static_cast<const CLIENTCREATESTRUCT*>(create->lpCreateParams);
        state.windowMenu = params->hWindowMenu;
        state.firstChildId = params->idFirstChild;
      }
      Clients()[hwnd] = state;
      return 0;
    }
    case WM_DESTROY:
      Clients().erase(hwnd);
      return 0;
    case WM_MDICREATE: {
      MdiClient* state = FindClient(hwnd);
      if (state == nullptr) return 0;
      return static_cast<LRESULT>(CreateChild(hwnd, *state, reinterpret_cast<const MDICREATESTRUCT*>(lParam)));
    }
    case WM_MDIDESTROY: {
      const HWND child = static_cast<HWND>(wParam);
      MdiClient* state = FindClient(hwnd);
      if (state == nullptr || !IsChildOf(hwnd, child)) return 0;
      // Activation passes to a sibling while the child still exists, so the child can receive its
      // deactivation message. With no sibling left, NextChild gives 0 and nothing is active.
      if (state->active == child) Activate(hwnd, *state, NextChild(hwnd, child));
      state = FindClient(hwnd);
      // Covers the case where the child is still recorded as active after those messages, so the
      // record does not keep a handle about to be destroyed.
      if (state != nullptr && state->active == child) state->active = 0;
      DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE: {
      MdiClient* state = FindClient(hwnd);
      if (state != nullptr) Activate(hwnd, *state, static_cast<HWND>(wParam));
      return 0;
    }
    case WM_MDINEXT: {
      MdiClient* state = FindClient(hwnd);
      if (state == nullptr) return 0;
      HWND last = 0;
      // Ends on the bottom child, which Activate then raises to the top. Repeating this visits the
      // children in turn: from A, B, C it activates C, then B, then A.
      for (HWND w = GetWindow(hwnd, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) last = w;
      if (last != 0) Activate(hwnd, *state, last);
      return 0;
    }
    case WM_MDIMAXIMIZE:
      ShowWindow(static_cast<HWND>(wParam), SW_SHOWMAXIMIZED);
      return 0;
    case WM_MDIRESTORE:
      ShowWindow(static_cast<HWND>(wParam), SW_SHOWNORMAL);
      return 0;
    case WM_MDIGETACTIVE: {
      MdiClient* state = FindClient(hwnd);
      const HWND active = state != nullptr && IsChildOf(hwnd, state->active) ? state->active : 0;
      // The low word is the active child, the high word 1 when it is maximized; with no active
      // child the result is 0.
      return MAKELONG(static_cast<WORD>(active), static_cast<WORD>(active != 0 && IsZoomed(active) ? 1 : 0));
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

BOOL RegisterMdiClientClass() {
  // A system class, global: found for any instance, and every instance makes clients.
  return RegisterGlobalClass("MDICLIENT", MdiClientProc, 0, -1) ? TRUE : FALSE;
}

LRESULT DefMDIChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND client = GetParent(hwnd);
  switch (message) {
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS:
      // Under a parent that is not a known MDI client the message is simply absorbed.
      if (client != 0 && FindClient(client) != nullptr) {
        MdiClient* state = FindClient(client);
        if (state->active != hwnd) Activate(client, *state, hwnd);
      }
      return 0;
    case WM_CLOSE:
      // Closing goes through the client rather than straight to DestroyWindow, so that a sibling
      // is activated first.
      if (client != 0) SendMessage(client, WM_MDIDESTROY, static_cast<WPARAM>(hwnd), 0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT DefFrameProc(HWND hwnd, HWND mdiClient, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE && mdiClient != 0 && IsWindow(mdiClient)) {
    // The words of lParam are the frame's new client width and height, so the MDI client fills the
    // frame. The default procedure does not see this WM_SIZE.
    MoveWindow(mdiClient, 0, 0, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)), TRUE);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Returns null when each live client's active child is really its child, otherwise a text
// describing the mismatch. It changes nothing, so stale records remain for FindClient to drop.
const char* CheckMdiState() {
  for (auto& [client, state] : Clients()) {
    if (!IsWindow(client)) continue;  // dropped at the next lookup
    if (state.active != 0 && !IsChildOf(client, state.active)) return "the active MDI child is not a live child";
  }
  return nullptr;
}
