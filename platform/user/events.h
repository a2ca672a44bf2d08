// The event source: the one place where the system waits. GetMessage, WaitMessage, the modal
// loops (message boxes) and every wait of the module come here when the queue has nothing for
// them; nothing else sleeps, polls or advances the clock on its own.
//
// WaitForEvent(deadline) returns as soon as something may have produced a message:
//   - on the virtual clock: the clock moves to whichever comes first, the next action of the
//     scripted user (script.h) or the deadline (the next timer the caller waits for), and the action
//     runs. Without a deadline and without a scripted action nothing can ever happen: the result
//     says so and the caller decides (GetMessage aborts, an unattended box takes its default).
//   - on the real clock: scripted actions run when due; otherwise it waits on the display
//     connection's file descriptor (SetDisplayConnection) until input is there or the deadline
//     passes; without a display it sleeps until the deadline.
// The clock never moves backwards and never past the deadline while waiting for it.
#pragma once

#include <optional>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
enum class WaitResult {
  Event,     // a scripted action ran or the display delivered input: look at the queue again
  Deadline,  // the tick count reached the deadline
  Nothing,   // no deadline, no scripted action, no display: nothing can ever arrive
};

// Waits as described above. `deadline` is a tick count (GetTickCount); none waits for an event only.
// Scripted actions run here and may run window procedures, which may Throw.
WaitResult WaitForEvent(std::optional<DWORD> deadline);

// Takes one event that is there already, without waiting and without moving the clock: runs the
// next scripted action when it is due now, else (real clock) reads the display when input is
// waiting on it. True when something ran. PeekMessage calls it when the queue is empty, so that
// the module's pumps see input during a long operation.
bool TakeReadyEvent();

// The display connection: a descriptor to wait on and the reader that turns what arrived into
// messages (posted input, invalidated windows). The reader returns false when the connection is
// gone; the event source then forgets it. fd < 0 or a null reader removes the connection.
using DisplayReader = bool (*)(void* context);
void SetDisplayConnection(int fd, DisplayReader reader, void* context);
// The same with a preparer, called before every wait on the connection and every look for ready
// input: it puts what was drawn on the display and flushes what the client buffered, and returns
// true when input has already been read from the descriptor into the client's own queue (the
// reader then runs at once, since the descriptor would not wake the wait).
using DisplayPreparer = bool (*)(void* context);
void SetDisplayConnection(int fd, DisplayReader reader, DisplayPreparer preparer, void* context);
// TRUE while a display connection is set.
BOOL HasDisplayConnection();

// True when the tick count `tick` is at or after `due`, with the tick count wrapping at 2^32.
inline bool IsTickDue(DWORD tick, DWORD due) { return static_cast<std::int32_t>(tick - due) >= 0; }

// Tests: forgets the display connection.
void ResetEventSource();

QMX_PLATFORM_API_END
