// An X server of its own for the display tests and benchmarks: Xvfb started on a free display
// number (the server picks it, -displayfd) and stopped again by its process id.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The path of a program on PATH, or empty when it is not installed.
inline std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { Stop(); }

  // Starts a server with one screen of width x height x 24; false when it cannot (the reason in
  // `failure`).
  bool Start(int width, int height, std::string* failure) {
    const std::string program = FindProgram("Xvfb");
    if (program.empty()) {
      *failure = "Xvfb is not installed (Debian's xvfb package)";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      *failure = "no pipe for Xvfb's display number";
      return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      *failure = "cannot start Xvfb";
      return false;
    }
    std::string number;
    for (;;) {
      pollfd watch{fds[0], POLLIN, 0};
      if (poll(&watch, 1, 10000) <= 0) break;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      *failure = "Xvfb did not start";
      Stop();
      return false;
    }
    name_ = ":" + number;
    return true;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  const char* Name() const { return name_.c_str(); }

 private:
  pid_t pid_ = -1;
  std::string name_;
};
