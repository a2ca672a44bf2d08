// Starting programs: WinExec and ShellExecute start only programs registered in this process
// (tests, the host stand-in), never a Linux process and never a document by association.
//
// A program is registered under its DOS path ("C:\APPS\QUOTE.EXE", compared without regard to
// case) with an entry that receives the argument vector: argv[0] the path as registered, then
// the arguments (WinExec: the command line split at blanks, a part in double quotes kept whole;
// ShellExecute: the parameters split the same way). The entry runs at once, in the caller's
// frame (it typically makes the program's windows and returns, as a started Win16 program gets
// going before WinExec returns). Every call is recorded, started or not.
//
// Tasks: a started program is a task of its own, with its own instance (the module "QUOTE" of
// "C:\APPS\QUOTE.EXE"; a second start of the same program joins its task). While its entry runs,
// GetCurrentProgramInstance gives that instance; every window made with it belongs to the task.
// Messages posted to a task's windows go to the task's own queue, and timers of its windows are
// its own. A task's messages run when the main task yields: PeekMessage finding nothing,
// GetMessage and WaitMessage before they wait, and so every modal loop and every wait built on
// them (RunOtherTasks, as Win16 switches tasks at a yield). While a task's message runs, a yield
// of its own runs no other task, and the scripted user does not act.
//
// Results, as Win16 gives them: WinExec 33 or more when started, else 2 (file not found);
// ShellExecute 33 or more when started, 2 for an unregistered program (.EXE, .COM, .BAT, .PIF),
// 31 (no association) for any other file, which is never opened, 0 for a null file.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
using InProcessProgram = void (*)(const std::vector<std::string>& argv, UINT show, void* context);

// Registers (or, with a null entry, removes) the program under `path`.
void RegisterInProcessProgram(const char* path, InProcessProgram entry, void* context);

UINT WinExec(const char* commandLine, UINT show);
HINSTANCE ShellExecute(HWND owner, const char* operation, const char* file, const char* parameters,
                       const char* directory, UINT show);

inline constexpr UINT SE_ERR_NOASSOC = 31;

struct ProgramStartRecord {
  std::string call;                // "WinExec" or "ShellExecute"
  std::string operation;           // ShellExecute's operation ("" for WinExec)
  std::vector<std::string> argv;   // what was asked for (argv[0] the program or file)
  std::string directory;
  UINT show;
  UINT result;
};
const std::vector<ProgramStartRecord>& GetProgramStartRecords();
void ResetProgramsForTests();  // forgets the programs, their tasks and the records

// The instance of the program whose entry runs now, else 0.
HINSTANCE GetCurrentProgramInstance();
// The task (program instance) a window belongs to, 0 for windows of the main task and for
// invalid windows.
HINSTANCE GetWindowTask(HWND hwnd);
// The task whose messages run now, 0 for the main task.
HINSTANCE GetRunningTask();
// Runs the messages queued for the other tasks and their due timers (at most 4096 messages per
// task and call), unless a task runs now. True when something ran.
bool RunOtherTasks();

// Between the USER files: the tasks in the order they were started.
const std::vector<HINSTANCE>& GetProgramTasks();
QMX_PLATFORM_API_END
