// Files: OpenFile and the _l functions over Linux file descriptors, with injectable failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/files.h"
#include "platform/kernel/kernelInt.h"

namespace {

struct OpenFileRecord {
  int descriptor = -1;
};

struct FileState {
  HandleTable<OpenFileRecord> table{1, FILE_HANDLE_LIMIT};  // written by the open and close calls
  FailureCountdown readFailure;                             // set by tests
  FailureCountdown writeFailure;                            // set by tests
  std::string linuxPath;                                    // result buffer of ToLinuxPath
};

FileState files;

UINT DosErrorOf(int error) {
  switch (error) {
    case ENOENT: return DOS_FILE_NOT_FOUND;
    case ENOTDIR: return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOS_TOO_MANY_OPEN;
    default: return DOS_ACCESS_DENIED;
  }
}

int OpenFlagsOf(int mode) {
  switch (mode & 3) {
    case WRITE: return O_WRONLY;
    case READ_WRITE: return O_RDWR;
    default: return O_RDONLY;
  }
}

// Opens `path` with the open(2) flags and gives it a handle; HFILE_ERROR with errno set on failure.
HFILE OpenDescriptor(const std::string& path, int flags) {
  if (files.table.live >= files.table.limit) {
    errno = EMFILE;
    return HFILE_ERROR;
  }
  int descriptor = open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (descriptor < 0) return HFILE_ERROR;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {  // a folder is no file
    close(descriptor);
    errno = EACCES;
    return HFILE_ERROR;
  }
  return static_cast<HFILE>(files.table.Add(OpenFileRecord{descriptor}));
}

int DescriptorOf(HFILE file) {
  if (file <= 0) return -1;
  OpenFileRecord* record = files.table.Find(static_cast<HANDLE>(file));
  return record == nullptr ? -1 : record->descriptor;
}

// The full path of a file name: absolute, with "." and ".." resolved where the folder exists.
std::string FullPathOf(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  std::size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (realpath(folder.c_str(), resolved) == nullptr) return path;
  std::string full = resolved;
  if (full.back() != '/') full.push_back('/');
  return full + leaf;
}

void FillInfo(OFSTRUCT* info, const std::string& fullPath, UINT error) {
  if (info == nullptr) return;
  info->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT));
  info->fFixedDisk = 1;
  info->nErrCode = error;
  std::size_t count = std::min(fullPath.size(), sizeof info->szPathName - 1);
  std::memcpy(info->szPathName, fullPath.data(), count);
  info->szPathName[count] = '\0';
}

}  // namespace

const char* ToLinuxPath(const char* name) {
  files.linuxPath = name == nullptr ? "" : name;
  for (char& c : files.linuxPath)
    if (c == '\\') c = '/';
  return files.linuxPath.c_str();
}

HFILE OpenFile(const char* fileName, OFSTRUCT* info, UINT style) {
  std::string path = (style & OF_REOPEN) && info != nullptr ? std::string(info->szPathName)
                                                             : std::string(ToLinuxPath(fileName));
  std::string fullPath = FullPathOf(path);
  if (style & OF_PARSE) {
    FillInfo(info, fullPath, 0);
    return 0;
  }
  if (style & OF_DELETE) {
    bool ok = unlink(path.c_str()) == 0;
    FillInfo(info, fullPath, ok ? 0 : DosErrorOf(errno));
    return ok ? 1 : HFILE_ERROR;
  }
  if (style & OF_EXIST) {
    struct stat status;
    UINT error = 0;
    if (stat(path.c_str(), &status) != 0)
      error = DosErrorOf(errno);
    else if (!S_ISREG(status.st_mode))
      error = DOS_FILE_NOT_FOUND;
    else if (access(path.c_str(), R_OK) != 0)
      error = DOS_ACCESS_DENIED;
    FillInfo(info, fullPath, error);
    return error == 0 ? 1 : HFILE_ERROR;
  }
  int flags = OpenFlagsOf(static_cast<int>(style));
  if (style & OF_CREATE) flags = (flags == O_RDONLY ? O_RDWR : flags) | O_CREAT | O_TRUNC;
  HFILE file = OpenDescriptor(path, flags);
  FillInfo(info, fullPath, file == HFILE_ERROR ? DosErrorOf(errno) : 0);
  return file;
}

HFILE _lopen(const char* path, int mode) { return OpenDescriptor(ToLinuxPath(path), OpenFlagsOf(mode)); }

HFILE _lcreat(const char* path, int /*attribute*/) {
  return OpenDescriptor(ToLinuxPath(path), O_RDWR | O_CREAT | O_TRUNC);
}

LONG _hread(HFILE file, void* buffer, LONG count) {
  int descriptor = DescriptorOf(file);
  if (descriptor < 0 || count < 0 || files.readFailure.Strike()) return HFILE_ERROR;
  auto* at = static_cast<char*>(buffer);
  LONG done = 0;
  while (done < count) {
    ssize_t got = read(descriptor, at + done, static_cast<std::size_t>(count - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return HFILE_ERROR;
    if (got == 0) break;
    done += static_cast<LONG>(got);
  }
  return done;
}

LONG _hwrite(HFILE file, const void* buffer, LONG count) {
  int descriptor = DescriptorOf(file);
  if (descriptor < 0 || count < 0 || files.writeFailure.Strike()) return HFILE_ERROR;
  if (count == 0) {
    off_t position = lseek(descriptor, 0, SEEK_CUR);
    return position >= 0 && ftruncate(descriptor, position) == 0 ? 0 : HFILE_ERROR;
  }
  const auto* at = static_cast<const char*>(buffer);
  LONG done = 0;
  while (done < count) {
    ssize_t put = write(descriptor, at + done, static_cast<std::size_t>(count - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return HFILE_ERROR;
    done += static_cast<LONG>(put);
  }
  return done;
}

UINT _lread(HFILE file, void* buffer, UINT count) {
  return static_cast<UINT>(_hread(file, buffer, static_cast<LONG>(count)));
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
  return static_cast<UINT>(_hwrite(file, buffer, static_cast<LONG>(count)));
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  int descriptor = DescriptorOf(file);
  if (descriptor < 0 || origin < 0 || origin > 2) return HFILE_ERROR;
  int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t position = lseek(descriptor, offset, whence);
  if (position < 0 || position > 0x7FFFFFFF) return HFILE_ERROR;
  return static_cast<LONG>(position);
}

HFILE _lclose(HFILE file) {
  int descriptor = DescriptorOf(file);
  if (descriptor < 0) return HFILE_ERROR;
  close(descriptor);
  files.table.Remove(static_cast<HANDLE>(file));
  return 0;
}

void SetFileReadFailureCountdown(int n) { files.readFailure.Set(n); }

void SetFileWriteFailureCountdown(int n) { files.writeFailure.Set(n); }

int GetOpenFileCount() { return files.table.live; }

void ResetFilesForTests() {
  files.table.ForEach([](HANDLE, OpenFileRecord& record) { close(record.descriptor); });
  files.table.Clear();
  files.readFailure.Set(0);
  files.writeFailure.Set(0);
}
