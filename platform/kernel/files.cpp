// Files: OpenFile and the _l functions over Linux file descriptors, with injectable failures. Every
// name goes through the name layer (names.h) before it reaches a system call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/files.h"
#include "platform/kernel/kernelInt.h"

namespace {

// Carries out DOS-style file calls on Linux descriptors. A name is resolved first,
// OpenResolvedFile then opens the path and records the descriptor in files.table, and the caller
// gets the table's handle. Reads, writes, seeks and closes turn that handle back into a descriptor
// through DescriptorOf. Failures on the way to an open travel in errno, which OpenFile translates
// with DosErrorOf for the caller's OFSTRUCT. The table and the three test countdowns are shared by
// all calls, and ResetFilesForTests clears them together.
struct OpenFileRecord {
  int descriptor = -1;
};

struct FileState {
  HandleTable<OpenFileRecord> table{1, FILE_HANDLE_LIMIT};  // written by the open and close calls
  FailureCountdown openFailure;                             // set by tests
  FailureCountdown readFailure;                             // set by tests
  FailureCountdown writeFailure;                            // set by tests
};

FileState files;

// Errors without a case of their own count as access denied, among them the EACCES that
// OpenResolvedFile sets for a folder or an injected failure.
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
  // Only the low two bits hold the access mode, so share bits drop out: 0x0012 gives 2,
  // read-write. The value 3 opens for reading.
  switch (mode & 3) {
    case WRITE: return O_WRONLY;
    case READ_WRITE: return O_RDWR;
    default: return O_RDONLY;
  }
}

}  // namespace

// Each failure leaves errno set for the caller. The limit and the countdown are checked before
// open, so a refused create neither makes nor empties a file, and a full table does not use up a
// step of the countdown.
HFILE OpenResolvedFile(const std::string& path, int flags) {
  if (files.table.live >= files.table.limit) {
    errno = EMFILE;
    return HFILE_ERROR;
  }
  if (files.openFailure.Strike()) {
    errno = EACCES;
    return HFILE_ERROR;
  }
  int descriptor = open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (descriptor < 0) return HFILE_ERROR;
  struct stat status;
  // Linux lets a folder be opened for reading, so the type is checked afterwards. errno is set
  // after close, which may change it.
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {  // a folder is no file
    close(descriptor);
    errno = EACCES;
    return HFILE_ERROR;
  }
  return static_cast<HFILE>(files.table.Add(OpenFileRecord{descriptor}));
}

bool StrikeFileOpenFailure() { return files.openFailure.Strike(); }

namespace {

int DescriptorOf(HFILE file) {
  // Turns away 0 and HFILE_ERROR, so the result of a failed open can be passed on and simply fails
  // again.
  if (file <= 0) return -1;
  OpenFileRecord* record = files.table.Find(static_cast<HANDLE>(file));
  return record == nullptr ? -1 : record->descriptor;
}

void FillInfo(OFSTRUCT* info, const std::string& dosPath, UINT error) {
  if (info == nullptr) return;
  info->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT));
  info->fFixedDisk = 1;
  info->nErrCode = error;
  // Leaves room for the terminator: at most 127 bytes of the name are kept.
  std::size_t count = std::min(dosPath.size(), sizeof info->szPathName - 1);
  std::memcpy(info->szPathName, dosPath.data(), count);
  info->szPathName[count] = '\0';
}

// Resolves a name for a call that takes one: the Linux path, or HFILE_ERROR with errno set.
bool ResolveForOpen(const char* name, std::string& linuxPath) {
  ResolvedName resolved;
  UINT error = ResolveDosName(name, resolved);
  if (error != 0) {
    // These two values are the ones DosErrorOf maps to file not found and path not found.
    errno = error == DOS_FILE_NOT_FOUND ? ENOENT : ENOTDIR;
    return false;
  }
  linuxPath = resolved.linuxPath;
  return true;
}

}  // namespace

HFILE OpenFile(const char* fileName, OFSTRUCT* info, UINT style) {
  // The name is copied out of the record because FillInfo later writes over szPathName. A null
  // name is resolved as an empty one.
  std::string given = (style & OF_REOPEN) && info != nullptr ? std::string(info->szPathName)
                                                              : std::string(fileName == nullptr ? "" : fileName);
  ResolvedName resolved;
  UINT nameError = ResolveDosName(given.c_str(), resolved);
  if (nameError == 0 && (resolved.dosPath.empty() || resolved.dosPath.size() > DOS_PATH_LIMIT))
    nameError = DOS_PATH_NOT_FOUND;  // no DOS form that the record could hold
  if (nameError != 0) {
    FillInfo(info, given, nameError);
    return HFILE_ERROR;
  }
  const std::string& path = resolved.linuxPath;
  const std::string& fullPath = resolved.dosPath;
  // The tests run in a fixed order, so OF_PARSE wins over OF_DELETE, and that over OF_EXIST. None
  // of the three reaches OpenResolvedFile, so they take no handle and leave the open countdown
  // alone.
  if (style & OF_PARSE) {
    FillInfo(info, fullPath, 0);
    return 0;
  }
  if (style & OF_DELETE) {
    bool ok = unlink(path.c_str()) == 0;
    FillInfo(info, fullPath, ok ? 0 : DosErrorOf(errno));
    return ok ? 1 : HFILE_ERROR;
  }
  // Answered by stat and access without opening the file. Anything but a regular file, such as a
  // folder, is reported as not found.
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
  // A create with read access is widened to read-write: 0x1000 opens with O_RDWR, while 0x1001
  // stays write-only.
  if (style & OF_CREATE) flags = (flags == O_RDONLY ? O_RDWR : flags) | O_CREAT | O_TRUNC;
  HFILE file = OpenResolvedFile(path, flags);
  FillInfo(info, fullPath, file == HFILE_ERROR ? DosErrorOf(errno) : 0);
  return file;
}

HFILE _lopen(const char* name, int mode) {
  std::string path;
  return ResolveForOpen(name, path) ? OpenResolvedFile(path, OpenFlagsOf(mode)) : HFILE_ERROR;
}

HFILE _lcreat(const char* name, int /*attribute*/) {
  std::string path;
  return ResolveForOpen(name, path) ? OpenResolvedFile(path, O_RDWR | O_CREAT | O_TRUNC) : HFILE_ERROR;
}

LONG _hread(HFILE file, void* buffer, LONG count) {
  int descriptor = DescriptorOf(file);
  // The countdown comes last, so a bad handle or a negative count does not use up a step of it.
  if (descriptor < 0 || count < 0 || files.readFailure.Strike()) return HFILE_ERROR;
  auto* at = static_cast<char*>(buffer);
  LONG done = 0;
  // One read may bring fewer bytes than asked, so the loop goes on until the count is reached or
  // the file ends: with 60 bytes left, a count of 100 returns 60. An error midway returns -1,
  // although the position has already moved past the bytes read.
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
  // This stands after the countdown, so a cut can be made to fail like any other write.
  if (count == 0) {
    off_t position = lseek(descriptor, 0, SEEK_CUR);
    return position >= 0 && ftruncate(descriptor, position) == 0 ? 0 : HFILE_ERROR;
  }
  const auto* at = static_cast<const char*>(buffer);
  LONG done = 0;
  while (done < count) {
    ssize_t put = write(descriptor, at + done, static_cast<std::size_t>(count - done));
    if (put < 0 && errno == EINTR) continue;
    // A write that takes no bytes counts as a failure, since the loop would otherwise never end.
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
  // The range check is needed because the choice below would treat every other origin as the end
  // of the file.
  if (descriptor < 0 || origin < 0 || origin > 2) return HFILE_ERROR;
  int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t position = lseek(descriptor, offset, whence);
  // A position beyond 0x7FFFFFFF does not fit the LONG result.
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

BOOL RenameDosFile(const char* oldName, const char* newName) {
  std::string from, to;
  // Both names are resolved before anything is renamed, so a bad new name leaves the old file in
  // place. rename does not move a file between file systems; that returns FALSE.
  if (!ResolveForOpen(oldName, from) || !ResolveForOpen(newName, to)) return FALSE;
  return std::rename(from.c_str(), to.c_str()) == 0 ? TRUE : FALSE;
}

void SetFileOpenFailureCountdown(int n) { files.openFailure.Set(n); }

void SetFileReadFailureCountdown(int n) { files.readFailure.Set(n); }

void SetFileWriteFailureCountdown(int n) { files.writeFailure.Set(n); }

int GetOpenFileCount() { return files.table.live; }

void ResetFilesForTests() {
  // The descriptors are closed before Clear, because the table holds the only record of them.
  files.table.ForEach([](HANDLE, OpenFileRecord& record) { close(record.descriptor); });
  files.table.Clear();
  files.openFailure.Set(0);
  files.readFailure.Set(0);
  files.writeFailure.Set(0);
}
