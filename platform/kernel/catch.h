// Recovery points: Catch and Throw.
//
// A recovery point is a CATCHBUF that a command registers before it starts. Throw(buffer, code)
// unwinds the stack to the Catch scope that owns that buffer, which then returns the code. A Catch
// scope catches only the Throws aimed at its own buffer; a Throw aimed at an outer buffer passes
// through. No other code of the system throws or catches.
//
//   CATCHBUF point;
//   int code = Catch(point, [&] { RunCommand(); });   // 0 when the body ran to its end
#pragma once

#include <exception>
#include <utility>
#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
struct CATCHBUF {
  int depth = 0;  // number of Catch scopes currently running on this buffer
};

// What Throw raises; only Catch handles it.
struct ThrowSignal {
  CATCHBUF* target;
  int code;
};

// Unwinds to the running Catch scope of `buffer` with `code` (a code of 0 arrives as 1, so that
// Catch can tell a Throw from a normal end). Throwing to a buffer with no running scope is a
// programming error and terminates.
[[noreturn]] void Throw(CATCHBUF* buffer, int code);

// Runs `body` with `buffer` as a live recovery point. Returns 0 when the body returns normally,
// or the code of a Throw aimed at `buffer`.
template <class Body>
int Catch(CATCHBUF& buffer, Body&& body) {
  ++buffer.depth;
  try {
    std::forward<Body>(body)();
  } catch (const ThrowSignal& signal) {
    --buffer.depth;
    if (signal.target != &buffer) throw;
    return signal.code;
  } catch (...) {
    --buffer.depth;
    throw;
  }
  --buffer.depth;
  return 0;
}

// A scope guard for code that must leave its state sound when a Throw (or any exception) passes
// through it: `restore` runs when the scope is left by unwinding, never on a normal exit. It runs
// inside a destructor during unwinding, so it must not Throw and must run no window procedure.
//
//   OnThrow undo([&] { window->destroying = false; });
template <class Restore>
class OnThrow {
 public:
  explicit OnThrow(Restore restore) : restore_(std::move(restore)), pending_(std::uncaught_exceptions()) {}
  OnThrow(const OnThrow&) = delete;
  OnThrow& operator=(const OnThrow&) = delete;
  ~OnThrow() {
    if (std::uncaught_exceptions() > pending_) restore_();
  }

 private:
  Restore restore_;
  int pending_;  // exceptions already in flight when the scope began
};

QMX_PLATFORM_API_END
