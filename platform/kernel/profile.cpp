// Profile files over real INI text files: reading, writing and deleting keys and sections.
//
// Every call reads the file afresh, so other writers (the user, another process) are seen at once.
// A write rebuilds the file line by line, changing only the lines of the key or section concerned,
// and replaces it through a temporary file and one rename. Names go through the name layer and the
// bytes through the file functions, so injected open, read and write failures reach profiles too.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>

#include "platform/convert.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernelInt.h"
#include "platform/kernel/names.h"
#include "platform/kernel/profile.h"
#include "platform/user/text.h"

namespace {

struct ProfileState {
  std::string settingsFolder;  // set by SetSettingsFolder, or the default on first use
  std::string resolvedPath;    // result buffer of ResolveProfilePath
};

ProfileState profile;

bool SameName(const std::string& a, const char* b) {
  std::size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (AnsiUpperChar(static_cast<unsigned char>(a[i])) != AnsiUpperChar(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The text up to the first line break: a name or value with a line break would add lines to the
// file that nobody wrote.
std::string OneLine(const char* text) {
  std::string line(text);
  std::size_t cut = line.find_first_of("\r\n");
  return cut == std::string::npos ? line : line.substr(0, cut);
}

// One line of a profile file with what it is.
struct ProfileLine {
  std::string text;  // without the line end
  enum Kind { OTHER, SECTION, KEY } kind = OTHER;
  std::string name;  // section or key name, trimmed
};

struct ProfileFile {
  std::vector<ProfileLine> lines;
  std::string lineEnd = "\n";  // taken from the file's first line
  bool exists = false;
  bool failed = false;  // the file exists (or may) but could not be read: never write over it
};

ProfileLine ClassifyLine(const std::string& text) {
  ProfileLine line;
  line.text = text;
  std::string trimmed = Trim(text);
  if (!trimmed.empty() && trimmed[0] == '[') {
    std::size_t close = trimmed.find(']');
    line.kind = ProfileLine::SECTION;
    line.name = Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  } else if (!trimmed.empty() && trimmed[0] != ';') {
    std::size_t equals = trimmed.find('=');
    if (equals != std::string::npos) {
      line.kind = ProfileLine::KEY;
      line.name = Trim(trimmed.substr(0, equals));
    }
  }
  return line;
}

ProfileFile ReadProfileFile(const std::string& path) {
  ProfileFile file;
  if (path.empty()) {
    file.failed = true;  // the name does not resolve
    return file;
  }
  HFILE stream = OpenResolvedFile(path, O_RDONLY);
  if (stream == HFILE_ERROR) {
    file.failed = errno != ENOENT;
    return file;
  }
  file.exists = true;
  std::string content;
  char chunk[4096];
  for (;;) {
    LONG got = _hread(stream, chunk, sizeof chunk);
    if (got == HFILE_ERROR) {
      file.failed = true;
      break;
    }
    if (got == 0) break;
    content.append(chunk, static_cast<std::size_t>(got));
  }
  _lclose(stream);
  if (file.failed) return file;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    std::size_t next = end == std::string::npos ? content.size() : end + 1;
    std::string text = content.substr(start, (end == std::string::npos ? content.size() : end) - start);
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
      if (start == 0) file.lineEnd = "\r\n";
    }
    file.lines.push_back(ClassifyLine(text));
    start = next;
  }
  return file;
}

// Creates `folder` and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return true;
  struct stat info;
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  std::size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
  return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

bool WriteProfileFile(const std::string& path, const ProfileFile& file) {
  std::string temporary = path + ".tmp" + std::to_string(getpid());
  HFILE stream = OpenResolvedFile(temporary, O_RDWR | O_CREAT | O_TRUNC);
  if (stream == HFILE_ERROR) return false;
  std::string content;
  for (const ProfileLine& line : file.lines) content.append(line.text).append(file.lineEnd);
  bool ok = content.size() <= 0x7FFFFFFF;
  if (ok && !content.empty()) {
    const auto count = static_cast<LONG>(content.size());
    ok = _hwrite(stream, content.data(), count) == count;
  }
  ok = _lclose(stream) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

const char* NameOrWinIni(const char* fileName) {
  return fileName == nullptr || *fileName == '\0' ? "WIN.INI" : fileName;
}

// True for a name that counts from the settings folder: no drive, no leading "/" or backslash.
bool IsRelativeName(const char* name) {
  return !(name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':'));
}

// The Linux path of a profile file name, or "" when it does not resolve.
std::string ProfilePathOf(const char* fileName) {
  ResolvedName resolved;
  if (ResolveDosNameIn(NameOrWinIni(fileName), GetSettingsFolder(), resolved) != 0) return "";
  return resolved.linuxPath;
}

// Index of the header line of the first section named `section`, or -1.
int FindSection(const ProfileFile& file, const char* section) {
  for (std::size_t i = 0; i < file.lines.size(); ++i)
    if (file.lines[i].kind == ProfileLine::SECTION && SameName(file.lines[i].name, section)) return static_cast<int>(i);
  return -1;
}

// Index one past the last line of the section whose header is at `header`.
int SectionEnd(const ProfileFile& file, int header) {
  std::size_t i = static_cast<std::size_t>(header) + 1;
  while (i < file.lines.size() && file.lines[i].kind != ProfileLine::SECTION) ++i;
  return static_cast<int>(i);
}

int FindKey(const ProfileFile& file, int header, const char* key) {
  int end = SectionEnd(file, header);
  for (int i = header + 1; i < end; ++i) {
    const ProfileLine& line = file.lines[static_cast<std::size_t>(i)];
    if (line.kind == ProfileLine::KEY && SameName(line.name, key)) return i;
  }
  return -1;
}

// The value of a key line: trimmed, one pair of enclosing quotes removed.
std::string ValueOf(const ProfileLine& line) {
  std::string value = Trim(line.text.substr(line.text.find('=') + 1));
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  return value;
}

// Finds the value of `key` in `section`; false when either is missing.
bool LookUpValue(const char* section, const char* key, const char* fileName, std::string& value) {
  ProfileFile file = ReadProfileFile(ProfilePathOf(fileName));
  int header = FindSection(file, section);
  if (header < 0) return false;
  int at = FindKey(file, header, key);
  if (at < 0) return false;
  value = ValueOf(file.lines[static_cast<std::size_t>(at)]);
  return true;
}

int CopyText(const std::string& text, char* buffer, int size) {
  if (size <= 0 || buffer == nullptr) return 0;
  std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

// Copies a list of names, each NUL-terminated, with a NUL at the end; a list cut short still ends
// in two NULs and counts size - 2.
int CopyNameList(const std::vector<std::string>& names, char* buffer, int size) {
  if (size <= 0 || buffer == nullptr) return 0;
  std::string list;
  for (const std::string& name : names) list.append(name).push_back('\0');
  if (list.size() + 1 <= static_cast<std::size_t>(size)) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<int>(list.size() == 0 ? 0 : list.size());
  }
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), static_cast<std::size_t>(size - 2));
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

}  // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* buffer,
                            int size, const char* fileName) {
  if (section == nullptr || key == nullptr) {
    ProfileFile file = ReadProfileFile(ProfilePathOf(fileName));
    std::vector<std::string> names;
    if (section == nullptr) {
      for (const ProfileLine& line : file.lines)
        if (line.kind == ProfileLine::SECTION) names.push_back(line.name);
    } else if (int header = FindSection(file, section); header >= 0) {
      int end = SectionEnd(file, header);
      for (int i = header + 1; i < end; ++i)
        if (file.lines[static_cast<std::size_t>(i)].kind == ProfileLine::KEY)
          names.push_back(file.lines[static_cast<std::size_t>(i)].name);
    }
    return CopyNameList(names, buffer, size);
  }
  std::string value;
  if (!LookUpValue(section, key, fileName, value)) value = defaultText == nullptr ? "" : defaultText;
  return CopyText(value, buffer, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName) {
  std::string value;
  if (section == nullptr || key == nullptr || !LookUpValue(section, key, fileName, value))
    return static_cast<UINT>(defaultValue);
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  if (i >= value.size() || value[i] < '0' || value[i] > '9') return static_cast<UINT>(defaultValue);
  long long number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    if (number < 0x7FFFFFFF) number = number * 10 + (value[i] - '0');
  if (negative) number = -number;
  return WrapToUint16(number);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName) {
  if (section == nullptr) return key == nullptr && value == nullptr ? TRUE : FALSE;  // a flush
  const char* name = NameOrWinIni(fileName);
  const bool relative = IsRelativeName(name);
  std::string path = ProfilePathOf(name);
  if (path.empty() && relative) {  // a folder of the name is missing: make the folders
    std::string folders = AnsiToUtf8(name);
    for (char& c : folders)
      if (c == '\\') c = '/';
    std::size_t slash = folders.find_last_of('/');
    if (slash != std::string::npos && !MakeFolders(std::string(GetSettingsFolder()) + "/" + folders.substr(0, slash)))
      return FALSE;
    path = ProfilePathOf(name);
  }
  if (path.empty()) return FALSE;
  ProfileFile file = ReadProfileFile(path);
  if (file.failed) return FALSE;  // writing now would drop every line that could not be read
  int header = FindSection(file, section);
  if (key == nullptr) {
    if (header < 0) return TRUE;
    while (header >= 0) {
      file.lines.erase(file.lines.begin() + header, file.lines.begin() + SectionEnd(file, header));
      header = FindSection(file, section);
    }
  } else if (value == nullptr) {
    if (header < 0) return TRUE;
    int at = FindKey(file, header, key);
    if (at < 0) return TRUE;
    for (; at >= 0; at = FindKey(file, header, key)) file.lines.erase(file.lines.begin() + at);
  } else {
    std::string keyName = Trim(OneLine(key));
    if (header < 0) {
      if (!file.lines.empty() && !Trim(file.lines.back().text).empty()) file.lines.push_back(ClassifyLine(""));
      file.lines.push_back(ClassifyLine("[" + OneLine(section) + "]"));
      header = static_cast<int>(file.lines.size()) - 1;
    }
    int at = FindKey(file, header, keyName.c_str());
    if (at >= 0) {
      ProfileLine& line = file.lines[static_cast<std::size_t>(at)];
      line = ClassifyLine(line.name + "=" + OneLine(value));
    } else {
      int end = SectionEnd(file, header);
      while (end > header + 1 && Trim(file.lines[static_cast<std::size_t>(end - 1)].text).empty()) --end;
      file.lines.insert(file.lines.begin() + end, ClassifyLine(keyName + "=" + OneLine(value)));
    }
  }
  if (!file.exists && relative) {  // the settings folder and the folders of a relative name
    std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && !MakeFolders(path.substr(0, slash))) return FALSE;
  }
  return WriteProfileFile(path, file) ? TRUE : FALSE;
}

int GetProfileString(const char* section, const char* key, const char* defaultText, char* buffer, int size) {
  return GetPrivateProfileString(section, key, defaultText, buffer, size, "WIN.INI");
}

UINT GetProfileInt(const char* section, const char* key, int defaultValue) {
  return GetPrivateProfileInt(section, key, defaultValue, "WIN.INI");
}

BOOL WriteProfileString(const char* section, const char* key, const char* value) {
  return WritePrivateProfileString(section, key, value, "WIN.INI");
}

void SetSettingsFolder(const char* path) { profile.settingsFolder = path == nullptr ? "" : path; }

const char* GetSettingsFolder() {
  if (profile.settingsFolder.empty()) {
    const char* configured = std::getenv("QMX_SETTINGS_DIR");
    const char* home = std::getenv("HOME");
    if (configured != nullptr && *configured != '\0')
      profile.settingsFolder = configured;
    else if (home != nullptr && *home != '\0')
      profile.settingsFolder = std::string(home) + "/.qmx";
    else
      profile.settingsFolder = "./.qmx";
  }
  while (profile.settingsFolder.size() > 1 && profile.settingsFolder.back() == '/') profile.settingsFolder.pop_back();
  return profile.settingsFolder.c_str();
}

const char* ResolveProfilePath(const char* fileName) {
  profile.resolvedPath = ProfilePathOf(fileName);
  return profile.resolvedPath.c_str();
}
