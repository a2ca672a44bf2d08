// Starting programs registered in-process (task.h).
#include "platform/user/task.h"

#include <algorithm>
#include <map>

#include "platform/user/text.h"
#include "platform/user/userint.h"
#include "platform/windows.h"

namespace {

struct Program {
  InProcessProgram entry;
  void* context;
  std::string path;
};
std::map<std::string, Program> programs;  // by the upper-case path
std::vector<ProgramStartRecord> records;

struct Task {
  HINSTANCE instance;
  std::string module;  // the instance's module name, so that a stale handle is never taken for it
};
std::vector<Task> tasks;
std::vector<HINSTANCE> taskInstances;  // the instances of `tasks`, in order
HINSTANCE startingInstance = 0;        // the program whose entry runs

// The module name of a program path: the file name without folder and extension, upper case.
std::string ModuleName(const std::string& path) {
  std::string name = path.substr(path.find_last_of("\\/:") == std::string::npos ? 0 : path.find_last_of("\\/:") + 1);
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  AnsiUpper(name.data());
  return name;
}

// The task of the program at `path`, made at its first start; 0 when no instance can be made.
HINSTANCE TaskFor(const std::string& path) {
  const std::string module = ModuleName(path);
  for (const Task& task : tasks) {
    if (task.module == module) return task.instance;
  }
  const HINSTANCE instance = CreateModuleInstance(module.c_str(), path.c_str());
  if (instance == 0) return 0;
  tasks.push_back(Task{instance, module});
  taskInstances.push_back(instance);
  return instance;
}

std::string Key(const std::string& path) {
  std::string key = path;
  AnsiUpper(key.data());
  return key;
}

// The parts of a command line: blanks separate them, double quotes keep blanks inside one.
std::vector<std::string> Split(const char* line) {
  std::vector<std::string> parts;
  if (line == nullptr) return parts;
  std::string part;
  bool quoted = false, any = false;
  for (const char* at = line; *at != '\0'; ++at) {
    if (*at == '"') {
      quoted = !quoted;
      any = true;
    } else if (*at == ' ' && !quoted) {
      if (any) parts.push_back(part);
      part.clear();
      any = false;
    } else {
      part += *at;
      any = true;
    }
  }
  if (any) parts.push_back(part);
  return parts;
}

// Starts the registered program argv[0]; the result Win16 gives.
UINT Start(std::vector<std::string> argv, UINT show) {
  if (argv.empty()) return 2;
  const auto found = programs.find(Key(argv[0]));
  if (found == programs.end()) return 2;
  argv[0] = found->second.path;
  const HINSTANCE instance = TaskFor(found->second.path);
  if (instance == 0) return 8;  // out of memory
  // The entry runs with its instance current, also when it leaves by a Throw.
  struct Starting {
    HINSTANCE previous;
    explicit Starting(HINSTANCE now) : previous(startingInstance) { startingInstance = now; }
    ~Starting() { startingInstance = previous; }
    Starting(const Starting&) = delete;
    Starting& operator=(const Starting&) = delete;
  } starting(instance);
  found->second.entry(argv, show, found->second.context);
  return 33;
}

}  // namespace

void RegisterInProcessProgram(const char* path, InProcessProgram entry, void* context) {
  if (path == nullptr) return;
  if (entry == nullptr) {
    programs.erase(Key(path));
    return;
  }
  programs[Key(path)] = Program{entry, context, path};
}

UINT WinExec(const char* commandLine, UINT show) {
  const std::vector<std::string> argv = Split(commandLine);
  records.push_back({"WinExec", "", argv, "", show, 0});
  const UINT result = Start(argv, show);
  records.back().result = result;
  return result;
}

HINSTANCE ShellExecute(HWND /*owner*/, const char* operation, const char* file, const char* parameters,
                       const char* directory, UINT show) {
  std::vector<std::string> argv;
  if (file != nullptr) argv.push_back(file);
  for (std::string& part : Split(parameters)) argv.push_back(std::move(part));
  records.push_back({"ShellExecute", operation != nullptr ? operation : "", argv, directory != nullptr ? directory : "",
                     show, 0});
  UINT result = 0;
  if (file != nullptr) {
    // Only a registered program starts; a document would need an association, and none is made.
    const std::string key = Key(file);
    const std::size_t dot = key.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : key.substr(dot);
    const bool program = extension == ".EXE" || extension == ".COM" || extension == ".BAT" || extension == ".PIF";
    result = programs.count(key) != 0 ? Start(argv, show) : program ? 2 : SE_ERR_NOASSOC;
  }
  records.back().result = result;
  return static_cast<HINSTANCE>(result);
}

const std::vector<ProgramStartRecord>& GetProgramStartRecords() { return records; }

void ResetProgramsForTests() {
  programs.clear();
  records.clear();
  tasks.clear();
  taskInstances.clear();
  startingInstance = 0;
}

HINSTANCE GetCurrentProgramInstance() { return startingInstance; }

HINSTANCE GetWindowTask(HWND hwnd) {
  if (tasks.empty() || hwnd == 0) return 0;
  const WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || window->instance == 0) return 0;
  for (const Task& task : tasks) {
    if (task.instance != window->instance) continue;
    const char* module = GetModuleNameOfInstance(task.instance);
    return module != nullptr && task.module == module ? task.instance : 0;
  }
  return 0;
}

const std::vector<HINSTANCE>& GetProgramTasks() { return taskInstances; }
