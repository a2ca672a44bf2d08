// DOS names over Linux folders: drive roots, case-insensitive components, the DOS form, and the
// Windows-1252 / UTF-8 conversion at the edge.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "platform/kernel/names.h"
#include "platform/kernel/profile.h"
#include "platform/user/text.h"

namespace {

// Turns a DOS name into a Linux path and back into its DOS form. ResolveDosName passes the working
// folder to ResolveDosNameIn, which tries the rooted forms first and otherwise counts from the
// base. Either way WalkName matches the components one by one against the disk, and DosFormOf then
// picks the drive for the finished path. The table `names` serves both directions through
// GetDriveRoot, so a changed root affects resolving and DOS forms alike.
constexpr int DRIVE_COUNT = 26;

struct NameState {
  std::array<std::string, DRIVE_COUNT> roots;  // set by SetDriveRoot ("" with `isSet`: removed)
  // Kept apart from `roots` so that a removed C: or Z: stays removed instead of falling back to
  // its default.
  std::array<bool, DRIVE_COUNT> isSet{};       // false: the default root of the drive
};

NameState names;

// Characters of the bytes 0x80 to 0x9F; the five unassigned bytes keep their C1 control.
constexpr char32_t HIGH_CONTROLS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CharacterOf(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? HIGH_CONTROLS[byte - 0x80] : byte;
}

// The Windows-1252 byte of a character, or -1.
int ByteOf(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<int>(character);
  // U+0081 is found here at index 1 and gives 0x81, while U+0080 is not in the table and gives -1,
  // because byte 0x80 stands for U+20AC.
  for (int i = 0; i < 32; ++i)
    if (HIGH_CONTROLS[i] == character) return 0x80 + i;
  return -1;
}

int DriveIndex(char drive) {
  int upper = AnsiUpperChar(static_cast<unsigned char>(drive));
  return upper >= 'A' && upper <= 'Z' ? upper - 'A' : -1;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameAnsiName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AnsiUpperChar(static_cast<unsigned char>(a[i])) != AnsiUpperChar(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Join(const std::string& root, const std::vector<std::string>& components) {
  // Each component brings its own slash, so a root of "/" must become empty or the path would
  // start with "//".
  std::string path = root == "/" ? "" : root;
  for (const std::string& component : components) path += "/" + component;
  return path.empty() ? "/" : path;
}

// The components of a Linux path, with "." and ".." resolved by name.
std::vector<std::string> SplitLinuxPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      // With nothing left to remove, ".." is dropped: "/../etc" gives just "etc".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  return parts;
}

std::string WorkingFolder() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string("/");
}

// Finds `ansiName` in `folder`: exactly, else without regard to case. Gives the on-disk spelling
// (or the UTF-8 of the name when nothing matches) and whether something matched.
bool MatchComponent(const std::string& folder, const std::string& ansiName, std::string& onDisk) {
  onDisk = AnsiToUtf8(ansiName);
  struct stat status;
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  // lstat does not follow links, so a link whose target is missing still counts as an existing
  // name.
  if (lstat((prefix + onDisk).c_str(), &status) == 0) return true;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  std::string best;
  while (const dirent* entry = readdir(listing)) {
    std::string entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    std::string ansi;
    // A name on disk without an exact Windows-1252 form is skipped; the "?" put in its place must
    // not take part in the comparison.
    if (!Utf8ToAnsi(entryName, ansi) || !SameAnsiName(ansi, ansiName)) continue;
    // readdir promises no order, so the smallest spelling is kept: of "Data.tbl" and "DATA.TBL"
    // the second wins, since "A" sorts before "a".
    if (!found || entryName < best) best = entryName;
    found = true;
  }
  closedir(listing);
  if (found) onDisk = best;
  return found;
}

// The DOS form of an absolute Linux path, or "" when no drive holds it.
std::string DosFormOf(const std::string& linuxPath) {
  int bestDrive = -1;
  std::size_t bestLength = 0;
  for (int i = 0; i < DRIVE_COUNT; ++i) {
    std::string root = GetDriveRoot(static_cast<char>('A' + i));
    if (root.empty()) continue;
    // The slash after the root keeps "/home/ab" from counting as below "/home/a".
    bool holds = root == "/" || linuxPath == root || linuxPath.compare(0, root.size() + 1, root + "/") == 0;
    // Length 0 for "/" lets a longer matching root win and leaves the leading slash in `below`.
    // With C: at "/home/u/.qmx" and Z: at "/", the path "/home/u/.qmx/WIN.INI" gives "C:\WIN.INI".
    std::size_t length = root == "/" ? 0 : root.size();
    if (holds && (bestDrive < 0 || length > bestLength)) {
      bestDrive = i;
      bestLength = length;
    }
  }
  if (bestDrive < 0) return "";
  std::string below = linuxPath.substr(std::min(bestLength, linuxPath.size()));
  std::string ansi;
  Utf8ToAnsi(below, ansi);
  for (char& c : ansi)
    if (c == '/') c = '\\';
  // A path equal to the drive's root leaves nothing below it, and the result is then "C:\" rather
  // than "C:".
  if (ansi.empty() || ansi[0] != '\\') ansi.insert(ansi.begin(), '\\');
  return std::string(1, static_cast<char>('A' + bestDrive)) + ":" + ansi;
}

// Walks the components of `rest` from the Linux folder `root` with `components` below it already
// on disk, matching each as it goes.
UINT WalkName(const std::string& root, std::vector<std::string> components, const char* rest,
              ResolvedName& resolved) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = rest;; ++p) {
    // Empty parts are dropped, so doubled and trailing separators make no difference:
    // "DATA\\Q1.TBL\" walks as DATA, Q1.TBL.
    if (*p == '\0' || IsSeparator(*p)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
      if (*p == '\0') break;
    } else {
      part.push_back(*p);
    }
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    std::string onDisk;
    bool found = MatchComponent(Join(root, components), parts[i], onDisk);
    components.push_back(onDisk);
    // The last part may be missing, which is how a new file gets its path. The test counts the
    // parts as written, so in "NEW\." the part NEW is not the last and must be an existing folder.
    if (i + 1 == parts.size()) break;
    struct stat status;  // a folder on the way must exist and be a folder
    // stat follows links, so a link to a folder can be walked through.
    if (!found || stat(Join(root, components).c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
      return DOS_PATH_NOT_FOUND;
  }
  resolved.linuxPath = Join(root, components);
  resolved.dosPath = DosFormOf(resolved.linuxPath);
  return 0;
}

// Names with a drive, a leading "/" or a leading backslash; -1 for any other (a relative name).
int ResolveRooted(const char* name, ResolvedName& resolved) {
  if (name[0] == '/') return static_cast<int>(WalkName("/", {}, name, resolved));
  if (name[0] != '\0' && name[1] == ':') {
    // Any character before a colon is taken as a drive, so "1:X" fails here instead of becoming a
    // relative name.
    if (DriveIndex(name[0]) < 0) return DOS_INVALID_DRIVE;
    std::string root = GetDriveRoot(name[0]);
    if (root.empty()) return DOS_INVALID_DRIVE;
    // Skips the letter and the colon. WalkName ignores a leading separator, so "C:NAME" and
    // "C:\NAME" meet here.
    return static_cast<int>(WalkName(root, {}, name + 2, resolved));
  }
  if (name[0] == '\\') {
    // Only the drive letter of this DOS form is used. In "/home/u/.qmx/DATA" with C: at
    // "/home/u/.qmx" it is "C:\DATA", so "\X" counts from "/home/u/.qmx".
    std::string drive = DosFormOf(WorkingFolder());
    std::string root = drive.empty() ? "/" : GetDriveRoot(drive[0]);
    return static_cast<int>(WalkName(root, {}, name, resolved));
  }
  return -1;
}

}  // namespace

std::string AnsiToUtf8(const std::string& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char c : text) {
    char32_t character = CharacterOf(static_cast<unsigned char>(c));
    if (character < 0x80) {
      utf8.push_back(static_cast<char>(character));
    } else if (character < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (character >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
      // Three bytes are enough, as the table's largest character is U+2122. Byte 0x80 becomes
      // U+20AC and is written as E2 82 AC.
      utf8.push_back(static_cast<char>(0xE0 | (character >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
  }
  return utf8;
}

bool Utf8ToAnsi(const std::string& text, std::string& ansi) {
  // Clearing comes before reading, so `text` and `ansi` must be different strings.
  ansi.clear();
  bool exact = true;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The number of bytes that follow the lead byte; -1 marks a byte that cannot start a
    // character.
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    char32_t character = extra == 0 ? lead : extra == 1 ? (lead & 0x1Fu) : extra == 2 ? (lead & 0x0Fu) : (lead & 0x07u);
    bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();  // all its bytes there
    for (int k = 1; valid && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) valid = false;
      character = (character << 6) | (next & 0x3Fu);
    }
    int byte = valid ? ByteOf(character) : -1;
    if (byte < 0) {
      exact = false;
      ansi.push_back('?');
      // A well-formed character without a byte is skipped whole and gives one "?". After a
      // malformed one only a single byte is skipped, so reading resumes at the next: E2 41 gives
      // "?A".
      i += valid ? static_cast<std::size_t>(extra) + 1 : 1;
      continue;
    }
    ansi.push_back(static_cast<char>(byte));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return exact;
}

BOOL SetDriveRoot(char drive, const char* root) {
  int index = DriveIndex(drive);
  if (index < 0) return FALSE;
  std::string folder = root == nullptr ? "" : root;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  names.roots[static_cast<std::size_t>(index)] = folder;
  names.isSet[static_cast<std::size_t>(index)] = true;
  return TRUE;
}

std::string GetDriveRoot(char drive) {
  int index = DriveIndex(drive);
  if (index < 0) return "";
  if (names.isSet[static_cast<std::size_t>(index)]) return names.roots[static_cast<std::size_t>(index)];
  // Asked for on each call, so C: follows a later SetSettingsFolder until it gets a root of its
  // own.
  if (index == 'C' - 'A') return GetSettingsFolder();
  if (index == 'Z' - 'A') return "/";
  return "";
}

UINT ResolveDosName(const char* name, ResolvedName& resolved) {
  return ResolveDosNameIn(name, WorkingFolder(), resolved);
}

UINT ResolveDosNameIn(const char* name, const std::string& base, ResolvedName& resolved) {
  // Cleared first, so both paths are empty after a failure.
  resolved = ResolvedName{};
  if (name == nullptr || *name == '\0') return DOS_FILE_NOT_FOUND;
  int rooted = ResolveRooted(name, resolved);
  if (rooted >= 0) return static_cast<UINT>(rooted);
  // The base can be relative, as the settings folder "./.qmx" is; it then counts from the working
  // folder, and SplitLinuxPath drops the ".".
  std::string absoluteBase = !base.empty() && base[0] == '/' ? base : WorkingFolder() + "/" + base;
  // The base goes in as components already walked, so its spelling is not matched again. The root
  // is "/", so ".." can climb out of the base: "..\X" from "/home/u/.qmx" gives "/home/u/X".
  return WalkName("/", SplitLinuxPath(absoluteBase), name, resolved);
}

// The settings folder is held elsewhere and keeps its value, so C: goes back to whatever folder is
// set at the time.
void ResetNamesForTests() { names = NameState{}; }
