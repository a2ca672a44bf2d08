// The state of the running commands. See command.h.
#include "core/command.h"

CommandState commands;

void ResetCommandState() { commands = CommandState{}; }
