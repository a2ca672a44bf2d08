// Temporary files for tests. Every test case runs in a process of its own and several run at once,
// so nothing may be written to a fixed path: a TestFolder is a fresh folder removed with everything
// in it afterwards, and WriteTestFile writes into one such folder per process.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct TestFolder {
  std::string path;

  TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qmx-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  std::string File(const std::string& name) const { return path + "/" + name; }

  // Writes the file and returns its path.
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
    return File(name);
  }

  std::string Read(const std::string& name) const {
    std::ifstream stream(File(name), std::ios::binary);
    std::stringstream content;
    content << stream.rdbuf();
    return content.str();
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
};

// Writes `content` to `name` in this process's own temporary folder and returns the path.
inline std::string WriteTestFile(const std::string& name, const std::string& content) {
  static const TestFolder folder;
  return folder.Write(name, content);
}
