// The message queue: posted messages, the quit flag, WM_PAINT from update areas, WM_TIMER from
// timers on the KERNEL clock, the open paint sessions, and the keyboard state kept from taken
// messages. Waiting is the event source's (events.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <map>
#include <optional>

#include "platform/gdi/gdi.h"
#include "platform/kernel/catch.h"
#include "platform/kernel/clock.h"
#include "platform/user/cursor.h"
#include "platform/user/windc.h"
#include "platform/user/events.h"
#include "platform/user/menu.h"
#include "platform/user/script.h"
#include "platform/user/queue.h"
#include "platform/user/task.h"
#include "platform/user/userint.h"

namespace {

constexpr std::size_t kMaxPosted = 65536;

struct Timer {
  HWND hwnd;
  UINT id;
  UINT elapse;
  TIMERPROC procedure;
  DWORD due;
  HINSTANCE task;  // the task whose loop takes it (the window's; for hwnd 0 the task that set it)
};

struct PaintSession {
  HWND hwnd;
  HDC dc;
  unsigned caret;  // the caret taken away for the paint (HideCaretOfWindow), or 0
};

// A posted key press and the character the keyboard layout gave it.
struct LayoutCharacter {
  MSG press;
  int character;
};

// The presses remembered with their characters; older ones are dropped (their messages were taken
// without translation long ago).
constexpr std::size_t kMaxLayoutCharacters = 64;

struct QueueState {
  std::deque<MSG> posted;
  bool quitPending = false;
  WPARAM quitCode = 0;
  std::vector<Timer> timers;
  UINT nextThreadTimerId = 1;
  std::vector<PaintSession> paints;  // BeginPaint pushes, EndPaint removes, oldest first
  BYTE keys[256] = {};  // bit 7 down, bit 0 toggled
  LONG lastMessageTime = 0;
  std::optional<int> altCode;  // the code typed so far with Alt on the numeric keypad
  std::deque<LayoutCharacter> layoutCharacters;  // PostKeyWithCharacter, oldest first
  std::map<HINSTANCE, std::deque<MSG>> taskPosted;  // the queues of started programs (task.h)
  HINSTANCE runningTask = 0;  // the task whose messages run now (RunOtherTasks), 0 = the main task
};

QueueState queue;

constexpr int kMaxTaskMessagesPerYield = 4096;

// The posted messages of a task (0: the main task).
std::deque<MSG>& PostedOf(HINSTANCE task) { return task == 0 ? queue.posted : queue.taskPosted[task]; }

bool InRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool Passes(const MSG& message, HWND hwnd, UINT first, UINT last) {
  return (hwnd == 0 || message.hwnd == hwnd) && InRange(message.message, first, last);
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG result{};
  result.hwnd = hwnd;
  result.message = message;
  result.wParam = wParam;
  result.lParam = lParam;
  result.time = GetTickCount();
  GetCursorPos(&result.pt);
  return result;
}

void SetKey(int key, bool down) {
  BYTE& state = queue.keys[key & 0xFF];
  if (down && !(state & 0x80)) state ^= 0x01;
  state = down ? static_cast<BYTE>(state | 0x80) : static_cast<BYTE>(state & ~0x80);
}

// Keeps the key state as the taken keyboard and mouse messages say.
void TrackInput(const MSG& message) {
  switch (message.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: SetKey(message.wParam, true); break;
    case WM_KEYUP: case WM_SYSKEYUP: SetKey(message.wParam, false); break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK:
      SetKey(VK_LBUTTON, true);
      break;
    case WM_LBUTTONUP: case WM_NCLBUTTONUP: SetKey(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_NCRBUTTONDOWN: case WM_NCRBUTTONDBLCLK:
      SetKey(VK_RBUTTON, true);
      break;
    case WM_RBUTTONUP: case WM_NCRBUTTONUP: SetKey(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_NCMBUTTONDOWN: case WM_NCMBUTTONDBLCLK:
      SetKey(VK_MBUTTON, true);
      break;
    case WM_MBUTTONUP: case WM_NCMBUTTONUP: SetKey(VK_MBUTTON, false); break;
    default: break;
  }
}

// The first visible window with an update area, parents before their children, top-level windows
// in Z order.
HWND FindWindowToPaint(const std::vector<HWND>& windows, HWND filter) {
  for (HWND hwnd : windows) {
    WindowRecord* window = FindWindowRecord(hwnd);
    if (window == nullptr || !(window->style & WS_VISIBLE)) continue;
    if (window->hasUpdate && (filter == 0 || filter == hwnd)) return hwnd;
    HWND child = FindWindowToPaint(window->children, filter);
    if (child != 0) return child;
  }
  return 0;
}

Timer* FindTimer(HWND hwnd, UINT id) {
  for (Timer& timer : queue.timers) {
    if (timer.hwnd == hwnd && timer.id == id) return &timer;
  }
  return nullptr;
}

// The timer of `task` that passes the filter and is due first (due or not), or null.
Timer* EarliestTimer(HWND hwnd, HINSTANCE task) {
  Timer* earliest = nullptr;
  DWORD now = GetTickCount();
  for (Timer& timer : queue.timers) {
    if (timer.task != task) continue;
    if (hwnd != 0 && timer.hwnd != hwnd) continue;
    if (earliest == nullptr ||
        static_cast<std::int32_t>(timer.due - now) < static_cast<std::int32_t>(earliest->due - now))
      earliest = &timer;
  }
  return earliest;
}

// One look at the queue in priority order; fills `result` and returns true when a message is there.
// Sets `quit` when it is the quit message.
bool LookForMessage(MSG* result, HWND hwnd, UINT first, UINT last, bool remove, bool* quit) {
  *quit = false;
  BlinkCaretIfDue();
  std::deque<MSG>& posted = PostedOf(queue.runningTask);
  for (auto at = posted.begin(); at != posted.end(); ++at) {
    if (!Passes(*at, hwnd, first, last)) continue;
    *result = *at;
    if (remove) {
      posted.erase(at);
      TrackInput(*result);
    }
    return true;
  }
  if (queue.runningTask != 0) {
    // A task's own loop: its due timers only (painting and quitting are the main task's).
    Timer* timer = InRange(WM_TIMER, first, last) ? EarliestTimer(hwnd, queue.runningTask) : nullptr;
    if (timer == nullptr || !IsTickDue(GetTickCount(), timer->due)) return false;
    *result = MakeMessage(timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->procedure));
    if (remove) timer->due = GetTickCount() + timer->elapse;
    return true;
  }
  if (queue.quitPending && InRange(WM_QUIT, first, last)) {
    *result = MakeMessage(0, WM_QUIT, queue.quitCode, 0);
    if (remove) queue.quitPending = false;
    *quit = true;
    return true;
  }
  if (InRange(WM_PAINT, first, last)) {
    HWND paint = FindWindowToPaint(GetTopLevelWindows(), hwnd);
    if (paint != 0) {
      *result = MakeMessage(paint, WM_PAINT, 0, 0);
      return true;
    }
  }
  if (InRange(WM_TIMER, first, last)) {
    Timer* timer = EarliestTimer(hwnd, 0);
    DWORD now = GetTickCount();
    if (timer != nullptr && IsTickDue(now, timer->due)) {
      *result = MakeMessage(timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->procedure));
      if (remove) timer->due = now + timer->elapse;
      return true;
    }
  }
  return false;
}

}  // namespace

void ForgetWindowQueueState(HWND hwnd) {
  auto forget = [hwnd](std::deque<MSG>& posted) {
    posted.erase(std::remove_if(posted.begin(), posted.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                 posted.end());
  };
  forget(queue.posted);
  for (auto& task : queue.taskPosted) forget(task.second);
  auto& timers = queue.timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
               timers.end());
}

void ResetQueue() { queue = QueueState{}; }

namespace {

// The top-level windows that a broadcast reaches, in Z order.
std::vector<HWND> BroadcastTargets() {
  std::vector<HWND> targets;
  for (HWND top : GetTopLevelWindows()) {
    WindowRecord* window = FindWindowRecord(top);
    if (window != nullptr && !window->destroying) targets.push_back(top);
  }
  return targets;
}

}  // namespace

namespace {

// The deadline of a wait of the main task: the earliest timer it waits for, or the earliest
// timer of another task when that comes first (its loop runs when the wait returns).
std::optional<DWORD> WaitDeadline(HWND hwnd, UINT first, UINT last) {
  std::optional<DWORD> due = NextTimerDue(hwnd, first, last);
  if (queue.runningTask != 0) return due;
  const DWORD now = GetTickCount();
  for (const Timer& timer : queue.timers) {
    if (timer.task == 0) continue;
    if (!due || static_cast<std::int32_t>(timer.due - now) < static_cast<std::int32_t>(*due - now)) due = timer.due;
  }
  return due;
}

}  // namespace

HINSTANCE GetRunningTask() { return queue.runningTask; }

bool RunOtherTasks() {
  if (queue.runningTask != 0) return false;
  bool ran = false;
  const std::vector<HINSTANCE> tasks = GetProgramTasks();
  for (HINSTANCE task : tasks) {
    // The task runs as itself until its messages are done, also when one of them Throws.
    struct Running {
      explicit Running(HINSTANCE task) { queue.runningTask = task; }
      ~Running() { queue.runningTask = 0; }
      Running(const Running&) = delete;
      Running& operator=(const Running&) = delete;
    } running(task);
    for (int n = 0; n < kMaxTaskMessagesPerYield; ++n) {
      MSG message{};
      bool quit = false;
      if (!LookForMessage(&message, 0, 0, 0, true, &quit)) break;
      ran = true;
      DispatchMessage(&message);
    }
  }
  return ran;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    BOOL all = TRUE;
    for (HWND top : BroadcastTargets()) all = PostMessage(top, message, wParam, lParam) ? all : FALSE;
    return all;
  }
  if (hwnd != 0 && FindWindowRecord(hwnd) == nullptr) return FALSE;
  // A message for a window of a started program goes to that program's queue; one for the thread
  // to the queue of the task that posts it.
  std::deque<MSG>& posted = PostedOf(hwnd != 0 ? GetWindowTask(hwnd) : queue.runningTask);
  if (posted.size() >= kMaxPosted) return FALSE;
  posted.push_back(MakeMessage(hwnd, message, wParam, lParam));
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND top : BroadcastTargets()) {
      WindowRecord* target = FindWindowRecord(top);
      if (target != nullptr && !target->destroying) SendMessage(top, message, wParam, lParam);
    }
    return TRUE;
  }
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || window->procedure == nullptr) return 0;
  WNDPROC procedure = window->procedure;
  // A Throw out of the procedure ends the paint sessions it began: their DCs go back.
  OnThrow endPaints([paints = queue.paints.size()] { EndPaintSessionsFrom(paints); });
  // A message sent to a window of another task runs as that task, as Win16 switches to it.
  struct AsTask {
    HINSTANCE previous;
    explicit AsTask(HINSTANCE task) : previous(queue.runningTask) { queue.runningTask = task; }
    ~AsTask() { queue.runningTask = previous; }
    AsTask(const AsTask&) = delete;
    AsTask& operator=(const AsTask&) = delete;
  } asTask(GetWindowTask(hwnd));
  return procedure(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  queue.quitPending = true;
  queue.quitCode = static_cast<WPARAM>(exitCode);
}

BOOL GetMessage(MSG* message, HWND hwnd, UINT first, UINT last) {
  MSG found{};
  for (;;) {
    bool quit = false;
    if (LookForMessage(&found, hwnd, first, last, true, &quit)) {
      queue.lastMessageTime = static_cast<LONG>(found.time);
      if (message != nullptr) *message = found;
      return quit ? FALSE : TRUE;
    }
    if (RunOtherTasks()) continue;
    if (WaitForEvent(WaitDeadline(hwnd, first, last)) == WaitResult::Nothing) {
      std::fprintf(stderr,
                   "GetMessage: the queue is empty, no window needs painting, no timer runs, no scripted action "
                   "is queued and no display is connected: no message can ever arrive (window filter %u, range "
                   "%u..%u)\n",
                   static_cast<unsigned>(hwnd), static_cast<unsigned>(first), static_cast<unsigned>(last));
      std::abort();
    }
  }
}

BOOL WaitForMessageUntil(MSG* message, HWND hwnd, UINT first, UINT last, DWORD deadline) {
  for (;;) {
    if (PeekMessage(message, hwnd, first, last, PM_REMOVE)) return TRUE;
    const DWORD now = GetTickCount();
    if (IsTickDue(now, deadline)) return FALSE;
    std::optional<DWORD> due = WaitDeadline(hwnd, first, last);
    if (!due || static_cast<std::int32_t>(deadline - now) < static_cast<std::int32_t>(*due - now)) due = deadline;
    WaitForEvent(due);
  }
}

void WaitMessage() {
  for (;;) {
    MSG found{};
    bool quit = false;
    if (LookForMessage(&found, 0, 0, 0, false, &quit)) return;
    if (RunOtherTasks()) continue;
    if (WaitForEvent(WaitDeadline(0, 0, 0)) == WaitResult::Nothing) {
      std::fprintf(stderr, "WaitMessage: no message can ever arrive\n");
      std::abort();
    }
  }
}

namespace {

constexpr DWORD kNoIdleMessageStyle = 0x0100;  // DS_NOIDLEMSG: a dialog that wants no WM_ENTERIDLE sent

// The modal loop is about to wait: the owner of the tracked menu, or of the active window (the box
// or dialog), hears of it.
void SendEnterIdle() {
  if (GetTrackedMenu() != 0) {
    HWND owner = GetTrackedMenuOwner();
    if (IsWindow(owner)) SendMessage(owner, WM_ENTERIDLE, MSGF_MENU, static_cast<LPARAM>(GetTrackedMenuWindow()));
    return;
  }
  HWND active = GetActiveWindow();
  HWND owner = GetWindow(active, GW_OWNER);
  if (owner != 0 && !(static_cast<DWORD>(GetWindowLong(active, GWL_STYLE)) & kNoIdleMessageStyle))
    SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, static_cast<LPARAM>(active));
}

}  // namespace

bool RunModalLoop(const std::function<bool(const MSG&)>& take, const std::function<bool()>& done) {
  for (;;) {
    MSG message{};
    while (!done() && PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
      if (take(message)) continue;
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
    if (done()) {
      ReleaseHeldKeys();
      return true;
    }
    DWORD due = 0;
    if (!GetNextScriptedAction(&due) && !HasDisplayConnection()) return false;
    SendEnterIdle();
    if (done()) {
      ReleaseHeldKeys();
      return true;
    }
    WaitForEvent(WaitDeadline(0, 0, 0));
  }
}

std::optional<DWORD> NextTimerDue(HWND hwnd, UINT first, UINT last) {
  Timer* timer = InRange(WM_TIMER, first, last) ? EarliestTimer(hwnd, queue.runningTask) : nullptr;
  std::optional<DWORD> due;
  if (timer != nullptr) due = timer->due;
  // The caret's blink counts only while something else could wake the wait: alone it would keep
  // a wait going that nothing can ever end.
  std::optional<DWORD> blink = NextCaretBlink();
  DWORD action = 0;
  if (blink && (due || GetNextScriptedAction(&action) || HasDisplayConnection())) {
    DWORD now = GetTickCount();
    if (!due || static_cast<std::int32_t>(*blink - now) < static_cast<std::int32_t>(*due - now)) due = blink;
  }
  return due;
}

BOOL PeekMessage(MSG* message, HWND hwnd, UINT first, UINT last, UINT flags) {
  MSG found{};
  bool quit = false;
  bool remove = (flags & PM_REMOVE) != 0;
  if (!LookForMessage(&found, hwnd, first, last, remove, &quit)) {
    // Yielding: the other tasks run what they were sent, then input that is there already (a due
    // scripted action, the display) gets its chance.
    if ((flags & PM_NOYIELD) || queue.runningTask != 0) return FALSE;
    const bool ran = RunOtherTasks() && LookForMessage(&found, hwnd, first, last, remove, &quit);
    if (!ran && (!TakeReadyEvent() || !LookForMessage(&found, hwnd, first, last, remove, &quit))) return FALSE;
  }
  if (remove) queue.lastMessageTime = static_cast<LONG>(found.time);
  if (message != nullptr) *message = found;
  return TRUE;
}

namespace {

// Alt with the numeric keypad: the digits typed while Alt is down make the code of a character,
// which comes when Alt is released. True when the message was such a step.
bool ComposeAltCode(const MSG& message) {
  int key = message.wParam;
  bool press = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
  bool release = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
  if (key == VK_MENU && press && !(message.lParam & (1L << 30))) {
    queue.altCode = std::nullopt;
    return false;
  }
  if (press && key >= VK_NUMPAD0 && key <= VK_NUMPAD9 && GetKeyState(VK_MENU) < 0 && GetKeyState(VK_CONTROL) >= 0) {
    queue.altCode = (queue.altCode.value_or(0) * 10 + (key - VK_NUMPAD0)) & 0xFFFF;
    return true;
  }
  if (release && key == VK_MENU && queue.altCode) {
    auto character = static_cast<WPARAM>(*queue.altCode & 0xFF);
    queue.altCode = std::nullopt;
    if (character != 0) queue.posted.push_front(MakeMessage(message.hwnd, WM_CHAR, character, message.lParam));
    return true;
  }
  return false;
}

bool SamePress(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam && a.time == b.time;
}

// The character the keyboard layout gave this press (taken from the list), or none.
std::optional<int> TakeLayoutCharacter(const MSG& message) {
  auto& list = queue.layoutCharacters;
  auto found = std::find_if(list.begin(), list.end(), [&](const LayoutCharacter& c) { return SamePress(c.press, message); });
  if (found == list.end()) return std::nullopt;
  int character = found->character;
  list.erase(found);
  return character;
}

void PostCharacter(const MSG& press, int character) {
  UINT charMessage = press.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // The character comes next, before any key message queued after the key-down.
  queue.posted.push_front(MakeMessage(press.hwnd, charMessage, static_cast<WPARAM>(character), press.lParam));
}

}  // namespace

void PostKeyWithCharacter(HWND hwnd, UINT message, WPARAM key, LPARAM bits, int character) {
  if (!PostMessage(hwnd, message, key, bits)) return;
  queue.layoutCharacters.push_back(LayoutCharacter{queue.posted.back(), character});
  if (queue.layoutCharacters.size() > kMaxLayoutCharacters) queue.layoutCharacters.pop_front();
}

BOOL TranslateMessage(const MSG* message) {
  if (message == nullptr) return FALSE;
  if (ComposeAltCode(*message)) return TRUE;
  if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return FALSE;
  if (std::optional<int> layout = TakeLayoutCharacter(*message)) {
    if (*layout == 0) return FALSE;
    PostCharacter(*message, *layout);
    return TRUE;
  }
  int key = message->wParam;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool control = GetKeyState(VK_CONTROL) < 0;
  bool capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
  int character = -1;
  if (key >= 'A' && key <= 'Z') {
    if (control) {
      character = key - 'A' + 1;
    } else {
      character = (shift != capsLock) ? key : key - 'A' + 'a';
    }
  } else if (key >= '0' && key <= '9') {
    if (!control) character = shift ? kShiftedDigitCharacters[key - '0'] : key;
  } else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
    character = '0' + (key - VK_NUMPAD0);
  } else {
    switch (key) {
      case VK_SPACE: character = ' '; break;
      case VK_RETURN: character = control ? 10 : 13; break;
      case VK_BACK: character = control ? 127 : 8; break;
      case VK_TAB: if (!control) character = 9; break;
      case VK_ESCAPE: character = 27; break;
      case VK_MULTIPLY: character = '*'; break;
      case VK_ADD: character = '+'; break;
      case VK_SUBTRACT: character = '-'; break;
      case VK_DECIMAL: character = '.'; break;
      case VK_DIVIDE: character = '/'; break;
      default:
        if (!control) {
          for (const OemKeyCharacters& oem : kOemKeyCharacters) {
            if (oem.key == key) character = shift ? oem.shifted : oem.plain;
          }
        }
        break;
    }
  }
  if (character < 0) return FALSE;
  PostCharacter(*message, character);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* message) {
  if (message == nullptr || message->hwnd == 0) {
    if (message != nullptr && message->message == WM_TIMER && message->lParam != 0) {
      Timer* timer = FindTimer(0, message->wParam);
      if (timer != nullptr && reinterpret_cast<LPARAM>(timer->procedure) == message->lParam)
        timer->procedure(0, WM_TIMER, timer->id, GetTickCount());
    }
    return 0;
  }
  if (message->message == WM_TIMER && message->lParam != 0) {
    // Only a live timer's own procedure is called: a posted WM_TIMER with a made-up lParam is dropped.
    Timer* timer = FindTimer(message->hwnd, message->wParam);
    if (timer == nullptr || reinterpret_cast<LPARAM>(timer->procedure) != message->lParam) return 0;
    TIMERPROC procedure = timer->procedure;
    procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

LONG GetMessageTime() { return queue.lastMessageTime; }

// ---- Painting ---------------------------------------------------------------------------------

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (hwnd == 0) {
    std::vector<HWND> all = GetTopLevelWindows();
    for (HWND each : all) InvalidateRect(each, nullptr, erase);
    return;
  }
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr) return;
  int width, height;
  GetClientSize(*window, &width, &height);
  RECT area{0, 0, ClampShort(width), ClampShort(height)};
  if (rect != nullptr) {
    area.left = std::max(area.left, rect->left);
    area.top = std::max(area.top, rect->top);
    area.right = std::min(area.right, rect->right);
    area.bottom = std::min(area.bottom, rect->bottom);
  }
  if (area.right <= area.left || area.bottom <= area.top) return;
  if (window->hasUpdate) {
    window->update.left = std::min(window->update.left, area.left);
    window->update.top = std::min(window->update.top, area.top);
    window->update.right = std::max(window->update.right, area.right);
    window->update.bottom = std::max(window->update.bottom, area.bottom);
  } else {
    window->update = area;
    window->hasUpdate = true;
  }
  if (erase) window->eraseUpdate = true;
}

void ValidateRect(HWND hwnd, const RECT* rect) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || !window->hasUpdate) return;
  RECT& update = window->update;
  if (rect == nullptr ||
      (rect->left <= update.left && rect->top <= update.top && rect->right >= update.right &&
       rect->bottom >= update.bottom)) {
    window->hasUpdate = false;
    window->eraseUpdate = false;
    update = RECT{0, 0, 0, 0};
    return;
  }
  // Cut off a band that spans the whole width or height; any other shape keeps the bounds.
  bool spansWidth = rect->left <= update.left && rect->right >= update.right;
  bool spansHeight = rect->top <= update.top && rect->bottom >= update.bottom;
  if (spansWidth) {
    if (rect->top <= update.top && rect->bottom > update.top) update.top = rect->bottom;
    else if (rect->bottom >= update.bottom && rect->top < update.bottom) update.bottom = rect->top;
  } else if (spansHeight) {
    if (rect->left <= update.left && rect->right > update.left) update.left = rect->right;
    else if (rect->right >= update.right && rect->left < update.right) update.right = rect->left;
  }
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  WindowRecord* window = FindWindowRecord(hwnd);
  bool has = window != nullptr && window->hasUpdate;
  if (rect != nullptr) *rect = has ? window->update : RECT{0, 0, 0, 0};
  return has ? TRUE : FALSE;
}

void UpdateWindow(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window != nullptr && window->hasUpdate && IsWindowVisible(hwnd)) SendMessage(hwnd, WM_PAINT, 0, 0);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || paint == nullptr) return 0;
  *paint = PAINTSTRUCT{};
  unsigned caret = HideCaretOfWindow(hwnd);  // the paint draws without the caret
  paint->hdc = GetDC(hwnd);
  if (paint->hdc != 0) {
    queue.paints.push_back(PaintSession{hwnd, paint->hdc, caret});
  } else {
    ShowCaretAgain(caret);
  }
  paint->rcPaint = window->hasUpdate ? window->update : RECT{0, 0, 0, 0};
  // The DC draws only inside the update area (when there is one).
  if (paint->hdc != 0 && window->hasUpdate)
    IntersectClipRect(paint->hdc, paint->rcPaint.left, paint->rcPaint.top, paint->rcPaint.right, paint->rcPaint.bottom);
  bool erase = window->eraseUpdate;
  window->hasUpdate = false;
  window->eraseUpdate = false;
  window->update = RECT{0, 0, 0, 0};
  if (erase && paint->hdc != 0) {
    LRESULT erased = SendMessage(hwnd, WM_ERASEBKGND, paint->hdc, 0);
    paint->fErase = erased != 0 ? FALSE : TRUE;
  }
  return paint->hdc;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HANDLE, RECT* updated, UINT flags) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (updated != nullptr) *updated = RECT{0, 0, 0, 0};
  if (window == nullptr) return 0;
  RECT client;
  GetClientRect(hwnd, &client);
  auto cut = [](RECT a, const RECT& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a;
  };
  RECT area = cut(scroll != nullptr ? *scroll : client, client);
  if (clip != nullptr) area = cut(area, *clip);
  if (area.right <= area.left || area.bottom <= area.top) return 1;  // NULLREGION
  if (IsWindowVisible(hwnd)) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    RECT screen{static_cast<std::int16_t>(area.left + origin.x), static_cast<std::int16_t>(area.top + origin.y),
                static_cast<std::int16_t>(area.right + origin.x), static_cast<std::int16_t>(area.bottom + origin.y)};
    unsigned caret = HideCaretOfWindow(hwnd);  // the caret stays where it is, not moved with the pixels
    ScrollScreenPixels(&screen, dx, dy);
    ShowCaretAgain(caret);
  }
  if ((flags & SW_SCROLLCHILDREN) != 0 || scroll == nullptr) {
    for (HWND child : window->children) {
      WindowRecord* record = FindWindowRecord(child);
      if (record != nullptr) MoveWindow(child, record->x + dx, record->y + dy, record->width, record->height, FALSE);
    }
  }
  // What was uncovered: a strip at the side the content moved away from, on each axis.
  RECT exposed = area;
  bool any = false;
  auto add = [&](RECT strip) {
    strip = cut(strip, area);
    if (strip.right <= strip.left || strip.bottom <= strip.top) return;
    if ((flags & SW_INVALIDATE) != 0) InvalidateRect(hwnd, &strip, (flags & SW_ERASE) != 0 ? TRUE : FALSE);
    if (!any) {
      exposed = strip;
    } else {
      exposed.left = std::min(exposed.left, strip.left);
      exposed.top = std::min(exposed.top, strip.top);
      exposed.right = std::max(exposed.right, strip.right);
      exposed.bottom = std::max(exposed.bottom, strip.bottom);
    }
    any = true;
  };
  auto s16 = [](int v) { return static_cast<std::int16_t>(v); };
  if (dx > 0) add(RECT{area.left, area.top, s16(area.left + dx), area.bottom});
  if (dx < 0) add(RECT{s16(area.right + dx), area.top, area.right, area.bottom});
  if (dy > 0) add(RECT{area.left, area.top, area.right, s16(area.top + dy)});
  if (dy < 0) add(RECT{area.left, s16(area.bottom + dy), area.right, area.bottom});
  if (updated != nullptr && any) *updated = exposed;
  return any ? 2 : 1;  // SIMPLEREGION, NULLREGION
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, 0, nullptr, SW_INVALIDATE | SW_ERASE) != 0 ? TRUE : FALSE;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == 0) return;
  auto& paints = queue.paints;
  auto open = std::find_if(paints.begin(), paints.end(),
                           [&](const PaintSession& session) { return session.hwnd == hwnd && session.dc == paint->hdc; });
  unsigned caret = 0;
  if (open != paints.end()) {
    caret = open->caret;
    paints.erase(open);
  }
  ReleaseDC(hwnd, paint->hdc);
  ShowCaretAgain(caret);
}

void EndPaintSessionsFrom(std::size_t count) {
  while (queue.paints.size() > count) {
    PaintSession session = queue.paints.back();
    queue.paints.pop_back();
    ReleaseDC(session.hwnd, session.dc);
    ShowCaretAgain(session.caret);
  }
}

std::size_t CountPaintSessions() { return queue.paints.size(); }

// ---- Timers -----------------------------------------------------------------------------------

UINT SetTimer(HWND hwnd, UINT timerId, UINT elapse, TIMERPROC procedure) {
  if (hwnd != 0 && (FindWindowRecord(hwnd) == nullptr || timerId == 0)) return 0;
  if (hwnd == 0) {
    if (procedure == nullptr) return 0;
    do {
      timerId = queue.nextThreadTimerId++;
      if (queue.nextThreadTimerId == 0) queue.nextThreadTimerId = 1;
    } while (timerId == 0 || FindTimer(0, timerId) != nullptr);
  }
  DWORD due = GetTickCount() + elapse;
  const HINSTANCE task = hwnd != 0 ? GetWindowTask(hwnd) : queue.runningTask;
  Timer* existing = FindTimer(hwnd, timerId);
  if (existing != nullptr) {
    existing->elapse = elapse;
    existing->procedure = procedure;
    existing->due = due;
    existing->task = task;
  } else {
    queue.timers.push_back(Timer{hwnd, timerId, elapse, procedure, due, task});
  }
  return timerId;
}

BOOL KillTimer(HWND hwnd, UINT timerId) {
  auto& timers = queue.timers;
  auto found = std::find_if(timers.begin(), timers.end(),
                            [&](const Timer& t) { return t.hwnd == hwnd && t.id == timerId; });
  if (found == timers.end()) return FALSE;
  timers.erase(found);
  auto forget = [&](std::deque<MSG>& posted) {
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [&](const MSG& m) {
                                  return m.hwnd == hwnd && m.message == WM_TIMER && m.wParam == timerId;
                                }),
                 posted.end());
  };
  forget(queue.posted);
  for (auto& task : queue.taskPosted) forget(task.second);
  return TRUE;
}

// ---- Keyboard state ---------------------------------------------------------------------------

std::int16_t GetKeyState(int virtualKey) {
  BYTE state = queue.keys[virtualKey & 0xFF];
  return static_cast<std::int16_t>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

void SetKeyStateForTests(int virtualKey, bool down) { SetKey(virtualKey, down); }

void SetProgramKeyState(int virtualKey, bool down, bool toggled) {
  queue.keys[virtualKey & 0xFF] = static_cast<BYTE>((down ? 0x80 : 0) | (toggled ? 0x01 : 0));
}

void GetKeyboardState(BYTE* keys) {
  if (keys != nullptr) std::copy(std::begin(queue.keys), std::end(queue.keys), keys);
}

void SetKeyboardState(const BYTE* keys) {
  if (keys == nullptr) return;
  for (std::size_t i = 0; i < 256; ++i) queue.keys[i] = static_cast<BYTE>(keys[i] & 0x81);
}
