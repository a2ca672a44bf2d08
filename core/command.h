// Commands: the one way a command of the module starts. RunCommand makes a recovery point for the
// command (Catch, platform/kernel/catch.h) and registers it as the heap's recovery point
// (SetHeapErrorCatch, core/subheap.h), so that an out-of-memory report deep inside the command
// unwinds to here; when the command ends, normally or by a Throw, the previous registration comes
// back (commands nest: a command run from a message loop inside another command has its own point).
//
// Everything the command held is given back on the way out by the guards of core/guards.h; a
// command holds its resources only through them.
#pragma once

#include <utility>

#include "core/subheap.h"
#include "platform/kernel/catch.h"

struct CommandState {
  int depth = 0;  // commands running now (nested ones counted); RunCommand
};
extern CommandState commands;
void ResetCommandState();  // tests only

namespace command_detail {
// Registers `point` for the scope and counts the command; undoes both at its end.
class CommandScope {
 public:
  explicit CommandScope(CATCHBUF* point) : previous_(SetHeapErrorCatch(point)) { ++commands.depth; }
  ~CommandScope() {
    --commands.depth;
    SetHeapErrorCatch(previous_);
  }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  CATCHBUF* previous_;
};
}  // namespace command_detail

// Runs `body` as one command. Returns 0 when it ran to its end, or the code of the Throw that ended
// it (the string id of an out-of-memory report). A Throw aimed at an outer recovery point passes on.
// An allocation failure raised during the command is shown to the user when the command ends.
template <class Body>
int RunCommand(Body&& body) {
  CATCHBUF point;
  int code = 0;
  {
    command_detail::CommandScope scope(&point);
    code = Catch(point, std::forward<Body>(body));
  }
  ReportHeapFailure();
  return code;
}
