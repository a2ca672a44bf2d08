// Starting programs registered in-process (task.h).
#include "platform/user/task.h"

#include <map>

#include "platform/user/text.h"
#include "platform/windows.h"

namespace {

struct Program {
  InProcessProgram entry;
  void* context;
  std::string path;
};
std::map<std::string, Program> programs;  // by the upper-case path
std::vector<ProgramStartRecord> records;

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
}
