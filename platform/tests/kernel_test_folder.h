// A fresh temporary folder for a test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Gives a test its own directory, made in the constructor and removed with its contents in the
// destructor; names passed to the methods are taken relative to it.
struct TestFolder {
  std::string path;

  TestFolder() {
    // mkdtemp fills in the X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "qmx-kernel-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TestFolder() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  std::string File(const std::string& name) const { return path + "/" + name; }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
  }

  std::string Read(const std::string& name) const {
    std::ifstream stream(File(name), std::ios::binary);
    std::stringstream content;
    content << stream.rdbuf();
    return content.str();
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
};
