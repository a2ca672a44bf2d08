// The event source: scripted actions, the display connection and the clock, in one wait.
#include "platform/user/events.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/user/script.h"

namespace {

struct EventSourceState {
  int displayFd = -1;               // SetDisplayConnection
  DisplayReader reader = nullptr;   // SetDisplayConnection; null when no display
  DisplayPreparer preparer = nullptr;
  void* readerContext = nullptr;
};

EventSourceState events;

// Milliseconds from now until `due` (0 when due already).
DWORD MillisecondsUntil(DWORD due) {
  DWORD now = GetTickCount();
  return IsTickDue(now, due) ? 0 : due - now;
}

// Real clock: waits for display input for at most `timeout` ms (none: without limit). True when
// the reader ran.
bool WaitForDisplay(std::optional<DWORD> timeout) {
  if (events.reader == nullptr) {
    if (timeout) std::this_thread::sleep_for(std::chrono::milliseconds(*timeout));
    return false;
  }
  const bool queued = events.preparer != nullptr && events.preparer(events.readerContext);
  if (!queued) {
    pollfd watch{events.displayFd, POLLIN, 0};
    int limit = timeout ? static_cast<int>(std::min<DWORD>(*timeout, 0x7FFFFFFF)) : -1;
    int ready = poll(&watch, 1, limit);
    if (ready < 0 && errno == EINTR) return true;  // look again, as after an event
    if (ready <= 0) return false;
  }
  // The reader may run window procedures that set another connection or none: forget only this one.
  const DisplayReader reader = events.reader;
  void* const context = events.readerContext;
  if (!reader(context) && events.reader == reader && events.readerContext == context) events = EventSourceState{};
  return true;
}

}  // namespace

WaitResult WaitForEvent(std::optional<DWORD> deadline) {
  DWORD actionDue = 0;
  bool haveAction = GetNextScriptedAction(&actionDue);
  // The action comes first unless the deadline is strictly earlier.
  if (haveAction && deadline && !IsTickDue(*deadline, actionDue)) haveAction = false;
  if (haveAction) {
    DWORD wait = MillisecondsUntil(actionDue);
    if (wait > 0) {
      if (IsVirtualClock()) {
        AdvanceVirtualClock(wait);
      } else if (WaitForDisplay(wait)) {
        return WaitResult::Event;  // input came first; the action waits for the next look
      }
    }
    RunNextScriptedAction();
    return WaitResult::Event;
  }
  if (deadline) {
    DWORD wait = MillisecondsUntil(*deadline);
    if (IsVirtualClock()) {
      AdvanceVirtualClock(wait);
      return WaitResult::Deadline;
    }
    if (wait > 0 && WaitForDisplay(wait)) return WaitResult::Event;
    return WaitResult::Deadline;
  }
  if (!IsVirtualClock() && events.reader != nullptr) {
    WaitForDisplay(std::nullopt);
    return WaitResult::Event;
  }
  return WaitResult::Nothing;
}

bool TakeReadyEvent() {
  DWORD due = 0;
  if (GetNextScriptedAction(&due) && IsTickDue(GetTickCount(), due)) {
    RunNextScriptedAction();
    return true;
  }
  return !IsVirtualClock() && events.reader != nullptr && WaitForDisplay(0);
}

void SetDisplayConnection(int fd, DisplayReader reader, void* context) {
  SetDisplayConnection(fd, reader, nullptr, context);
}

void SetDisplayConnection(int fd, DisplayReader reader, DisplayPreparer preparer, void* context) {
  if (fd < 0 || reader == nullptr) {
    events = EventSourceState{};
    return;
  }
  events.displayFd = fd;
  events.reader = reader;
  events.preparer = preparer;
  events.readerContext = context;
}

BOOL HasDisplayConnection() { return events.reader != nullptr ? TRUE : FALSE; }

void ResetEventSource() { events = EventSourceState{}; }
