// The registration database over REG.DAT.
#include "platform/ole/regdb.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/names.h"
#include "platform/kernel/profile.h"
#include "platform/ole/oleInt.h"

namespace {

// Keeps a tree of named keys, each with one text value, in memory. Loaded reads it from the file
// on first use, and each call that changes a key writes the whole file again through Save. A
// handle stands for a path of names, not for a key in memory; Find walks that path on each use, so
// a handle to a deleted key fails instead of dangling. TakeText and WriteKey are the two
// directions of the REGEDIT text, which serves for the file and for merging.
constexpr std::size_t kNameLimit = 255;
// Counted without the NUL. RegSetValue refuses a longer value, and TakeText skips its line.
constexpr std::size_t kValueLimit = 255;
const char kRootName[] = "HKEY_CLASSES_ROOT";

// Children are held by pointer, so a Key* stays good when the vector grows. Names differ among
// siblings without regard to case, because Walk looks for a name before adding it. An empty value
// is the same as none.
struct Key {
  std::string name;
  std::string value;
  std::vector<std::unique_ptr<Key>> children;
};

struct Database {
  bool loaded = false;
  Key root;
  // Not set back on a reload, so a handle from before it is not mistaken for a newer one.
  HKEY nextHandle = 2;
  // Open handles and the path of names they stand for.
  std::map<HKEY, std::vector<std::string>> handles;
};

Database& Db() {
  static Database db;
  return db;
}

Key* Child(Key& parent, const std::string& name) {
  for (auto& child : parent.children)
    if (qmxole::EqualNoCase(child->name, name)) return child.get();
  return nullptr;
}

std::string Trim(const std::string& text);

// A key name: not empty, not too long, no '=' (which ends the path in REGEDIT text), no spaces at
// its ends (which the text would lose).
bool ValidName(const std::string& name) {
  return !name.empty() && name.size() <= kNameLimit && name.find('=') == std::string::npos && Trim(name) == name;
}

// Splits a backslash path (`trim`: each name without the spaces at its ends, as REGEDIT text
// spells them); false when a name is not valid.
bool SplitPath(const char* text, std::vector<std::string>& parts, bool trim = false) {
  parts.clear();
  // No path means the key itself: success with no names.
  if (text == nullptr || *text == '\0') return true;
  std::string part;
  // The NUL is handled like a backslash, so the last name is checked and stored too. A doubled or
  // trailing backslash makes an empty name, and the path is refused.
  for (const char* c = text;; ++c) {
    if (*c == '\\' || *c == '\0') {
      if (trim) part = Trim(part);
      if (!ValidName(part)) return false;
      parts.push_back(part);
      part.clear();
      if (*c == '\0') break;
    } else {
      part += *c;
    }
  }
  return true;
}

// Follows the names down from `from`. Missing keys are added when `create` is set, otherwise the
// result is null. A key keeps the spelling it was first made with.
Key* Walk(Key& from, const std::vector<std::string>& parts, bool create) {
  Key* key = &from;
  for (const std::string& part : parts) {
    Key* next = Child(*key, part);
    if (next == nullptr) {
      if (!create) return nullptr;
      key->children.push_back(std::make_unique<Key>());
      next = key->children.back().get();
      next->name = part;
    }
    key = next;
  }
  return key;
}

std::string Trim(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// Takes the lines of REGEDIT text into the tree; -1 when the text does not begin with "REGEDIT".
long TakeText(const std::string& text, Key& root) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || Trim(line) != "REGEDIT") return -1;
  long taken = 0;
  const std::size_t rootLength = std::strlen(kRootName);
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.size() < rootLength || !qmxole::EqualNoCase(line.substr(0, rootLength), kRootName)) continue;
    std::string rest = line.substr(rootLength);
    std::string path;
    std::string value;
    // The first " = " divides the line, so "\A = b = c" gives A the value "b = c".
    std::size_t equals = rest.find(" = ");
    if (equals != std::string::npos) {
      path = rest.substr(0, equals);
      value = rest.substr(equals + 3);
    } else if (!rest.empty() && rest.back() == '=') {
      path = rest.substr(0, rest.size() - 1);
    } else {
      path = rest;
    }
    path = Trim(path);
    // Leaves out the root itself and longer words that merely begin with its name.
    if (path.empty() || path[0] != '\\') continue;
    // Names and values are C strings: a line with a NUL is not taken.
    if (path.find('\0') != std::string::npos || value.find('\0') != std::string::npos) continue;
    std::vector<std::string> parts;
    if (!SplitPath(path.c_str() + 1, parts, true) || parts.empty() || value.size() > kValueLimit) continue;
    Key* key = Walk(root, parts, true);
    // A line without a value makes the key but does not erase a value it already has.
    if (equals != std::string::npos) key->value = value;
    ++taken;
  }
  return taken;
}

void WriteKey(const Key& key, const std::string& path, std::string& out) {
  for (const auto& child : key.children) {
    std::string childPath = path + "\\" + child->name;
    // A key without a value but with children gets no line, since Walk makes it again from theirs.
    // If A has no value and its child B has x, only "\A\B = x" is written after the root name.
    if (!child->value.empty() || child->children.empty()) {
      out += childPath;
      if (!child->value.empty()) out += " = " + child->value;
      out += "\n";
    }
    WriteKey(*child, childPath, out);
  }
}

std::string DatabaseText() {
  std::string out = "REGEDIT\n";
  WriteKey(Db().root, kRootName, out);
  return out;
}

std::string DatabasePath() {
  ResolvedName resolved;
  // An empty path makes ReadFile and Save fail, so the database then works from memory alone and
  // calls that save report an error.
  if (ResolveDosNameIn("REG.DAT", GetSettingsFolder(), resolved) != 0) return {};
  return resolved.linuxPath;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

// REG.DAT again from the tree: a temporary file, then one rename.
bool Save() {
  std::string path = DatabasePath();
  if (path.empty()) return false;
  std::error_code error;
  // The error is not looked at here; if the folder is missing, opening the file below fails.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  std::string temporary = path + ".new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << DatabaseText();
    // A failed write, such as on a full disk, is noticed before the rename, so the old file stays
    // in place. The block closes the file before it is renamed.
    if (!file.flush()) return false;
  }
  std::filesystem::rename(temporary, path, error);
  return !error;
}

Database& Loaded() {
  Database& db = Db();
  if (!db.loaded) {
    // Set before reading, so a missing file means an empty database and is not looked for on each
    // call.
    db.loaded = true;
    db.root.children.clear();
    std::string text;
    if (ReadFile(DatabasePath(), text)) TakeText(text, db.root);
  }
  return db;
}

// The key a handle and a sub-path stand for.
Key* Find(HKEY key, const char* subKey, bool create, std::vector<std::string>* fullPath = nullptr) {
  Database& db = Loaded();
  std::vector<std::string> base;
  if (key != HKEY_CLASSES_ROOT) {
    auto found = db.handles.find(key);
    // Closed handles and those from before a reload end here.
    if (found == db.handles.end()) return nullptr;
    base = found->second;
  }
  std::vector<std::string> parts;
  if (!SplitPath(subKey, parts)) return nullptr;
  base.insert(base.end(), parts.begin(), parts.end());
  Key* result = Walk(db.root, base, create);
  // The path from the root, with the handle's part included, which is what a new handle has to
  // store.
  if (result != nullptr && fullPath != nullptr) *fullPath = base;
  return result;
}

}  // namespace

LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = 0;
  std::vector<std::string> path;
  if (Find(key, subKey, false, &path) == nullptr) return ERROR_BADKEY;
  Database& db = Db();
  *result = db.nextHandle++;
  db.handles[*result] = path;
  return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = 0;
  std::vector<std::string> path;
  if (Find(key, subKey, true, &path) == nullptr) return ERROR_BADKEY;
  if (!Save()) return ERROR_CANTWRITE;
  Database& db = Db();
  *result = db.nextHandle++;
  db.handles[*result] = path;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  return Db().handles.erase(key) == 1 ? ERROR_SUCCESS : ERROR_BADKEY;
}

// Removes the key with everything below it. Handles to it stay in the table but fail in Find until
// a key with the same path exists again. The root cannot be deleted, as its path is empty.
LONG RegDeleteKey(HKEY key, const char* subKey) {
  std::vector<std::string> path;
  if (Find(key, subKey, false, &path) == nullptr || path.empty()) return ERROR_BADKEY;
  std::vector<std::string> parentPath(path.begin(), path.end() - 1);
  // Cannot be null: Find has just walked through this parent.
  Key* parent = Walk(Db().root, parentPath, false);
  auto& children = parent->children;
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (qmxole::EqualNoCase((*it)->name, path.back())) {
      children.erase(it);
      break;
    }
  }
  return Save() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// On return *size is the full length with the NUL, even if the buffer was too small. For "abcdef"
// and a size of 4 the buffer gets "abc" and a NUL, and *size becomes 7. A null `value` just asks
// for the size.
LONG RegQueryValue(HKEY key, const char* subKey, char* value, LONG* size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  Key* found = Find(key, subKey, false);
  if (found == nullptr) return ERROR_BADKEY;
  if (value != nullptr && *size > 0) {
    std::size_t length = std::min(found->value.size(), static_cast<std::size_t>(*size - 1));
    std::memcpy(value, found->value.data(), length);
    value[length] = '\0';
  }
  *size = static_cast<LONG>(found->value.size() + 1);
  return ERROR_SUCCESS;
}

LONG RegSetValue(HKEY key, const char* subKey, DWORD type, const char* value, DWORD) {
  if (type != REG_SZ || value == nullptr) return ERROR_INVALID_PARAMETER;
  // A line break would split the entry in two in the REGEDIT text.
  if (std::strlen(value) > kValueLimit || std::strchr(value, '\n') != nullptr) return ERROR_INVALID_PARAMETER;
  Key* found = Find(key, subKey, true);
  if (found == nullptr) return ERROR_BADKEY;
  found->value = value;
  return Save() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD size) {
  // An index past the last child is an error too, which is how a caller's loop ends. Deleting keys
  // during such a loop shifts the indexes.
  Key* found = Find(key, nullptr, false);
  if (found == nullptr) return ERROR_BADKEY;
  if (index >= found->children.size()) return ERROR_BADKEY;
  const std::string& child = found->children[index]->name;
  // The name must fit with its NUL and is not cut. A buffer of 256 holds the longest valid name.
  if (name == nullptr || size <= child.size()) return ERROR_INVALID_PARAMETER;
  std::memcpy(name, child.c_str(), child.size() + 1);
  return ERROR_SUCCESS;
}

BOOL MergeRegistrationFile(const char* fileName) {
  ResolvedName resolved;
  if (fileName == nullptr || ResolveDosName(fileName, resolved) != 0) return FALSE;
  std::string text;
  if (!ReadFile(resolved.linuxPath, text)) return FALSE;
  // Loads the file first, so the text is merged into the existing keys. Otherwise the save would
  // lose them.
  Database& db = Loaded();
  if (TakeText(text, db.root) < 0) return FALSE;
  return Save() ? TRUE : FALSE;
}

DWORD GetRegistrationText(char* buffer, DWORD size) {
  Loaded();
  std::string text = DatabaseText();
  if (buffer != nullptr && size > 0) {
    std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
  }
  // The full length without the NUL, whatever was copied. A caller can ask with a null buffer and
  // then allocate one byte more.
  return static_cast<DWORD>(text.size());
}

// Drops what is in memory, handles included. The file is read again when the database is next
// used.
void ReloadRegistrationDatabase() {
  Database& db = Db();
  db.loaded = false;
  db.root.children.clear();
  db.handles.clear();
}

DWORD ParseRegistrationText(const char* text, DWORD length) {
  Database& db = Db();
  // Marks the tree as loaded so the file is not read over it. The text is not saved here, but a
  // later call that saves would write it to the file.
  db.loaded = true;
  db.root.children.clear();
  db.handles.clear();
  if (text == nullptr) return 0;
  long taken = TakeText(std::string(text, length), db.root);
  return taken < 0 ? 0 : static_cast<DWORD>(taken);
}
