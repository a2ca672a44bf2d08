// Table file save and open (exchange/files/tablefile.h).
#include "exchange/files/tablefile.h"

#include <cstring>

#include "core/command.h"
#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/styles.h"
#include "core/table.h"
#include "exchange/files/reader.h"
#include "exchange/files/writer.h"
#include "exchange/stream.h"
#include "formula/recalc.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/user/cursor.h"
#include "platform/user/text.h"

namespace {

// One flag for the whole program, not one per file: while it is set, a second save of any path
// joins the running backup instead of starting its own.
struct TableFileState {
  bool backupInProgress = false;
};
TableFileState fileState;

// OF_EXIST opens the file and closes it again, so no handle is left to release.
bool Exists(const char* name) {
  OFSTRUCT info{};
  return OpenFile(name, &info, OF_EXIST) != HFILE_ERROR;
}
// The result is dropped on purpose: callers delete names that often do not exist, and a missing
// file is the outcome they want.
void Delete(const char* name) {
  OFSTRUCT info{};
  OpenFile(name, &info, OF_DELETE);
}

// The length of the directory part of `path` (up to and including its last backslash or colon).
std::size_t DirectoryLength(const char* path) {
  std::size_t length = 0;
  // Keeps the position after the last separator seen; a forward slash counts too. "C:\DATA\A.TBL"
  // gives 8, and a bare "A.TBL" gives 0, which means the current directory.
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == ':' || path[i] == '/') length = i + 1;
  }
  return length;
}


// A failed load leaves the table as the caller gave it: the applied records go again, and the
// table keeps its name and path.
void ClearAfterFailedLoad() {
  TableRecord* table = tables.currentTable;
  const HWND window = tables.currentTableWindow;
  // Resets only when the current table really belongs to the current window; otherwise the reset
  // could hit a different table from the one that was being loaded.
  if (table == nullptr || window == 0 || table->tableWindow != window) return;
  char path[FILE_PATH_SIZE];
  char name[TABLE_NAME_SIZE];
  // Both strings are copied out before ResetTable and put back only after it succeeds, since the
  // table must come out empty but still named.
  std::memcpy(path, table->filePath, sizeof path);
  std::memcpy(name, table->tableName, sizeof name);
  if (ResetTable(window) == 0) return;
  std::memcpy(table->filePath, path, sizeof path);
  std::memcpy(table->tableName, name, sizeof name);
}

void StorePath(const char* path) {
  TableRecord* table = tables.currentTable;
  // lstrcpyn cuts a longer path to FILE_PATH_SIZE - 1 characters and still ends it with a NUL.
  lstrcpyn(table->filePath, path, FILE_PATH_SIZE);
}

// Writes the whole table to a new stream on `target` with `mode`; the block the close returns
// goes to *block when asked for. 1 when the stream was written and closed.
int WriteWholeTable(HWND window, std::uintptr_t target, WORD mode, bool memory, int flags, HGLOBAL* block) {
  StreamScope scope;
  int written = 0;
  const int failure = scope.Run([&] {
    if (scope.Open(target, mode) == nullptr) return;
    if (WriteTableRecords(window, SEL_TABLE, nullptr, memory, flags) == 0) return;
    // Close runs inside Run, so an error while the last data is flushed counts as a failed write.
    // The success flag is set only after it, and any earlier return leaves it 0.
    const HGLOBAL result = scope.Close();
    if (block != nullptr) *block = result;
    written = 1;
  });
  return failure == 0 ? written : 0;
}

// Reads a whole table from a new stream on `target` with `mode`; with the signature test a stream
// that is not a table shows IDS_NOT_TABLE_FILE.
int ReadWhole(std::uintptr_t target, WORD mode, bool testSignature, HWND owner) {
  StreamScope scope;
  int read = 0;
  const int failure = scope.Run([&] {
    if (scope.Open(target, mode) == nullptr) return;
    // The test puts the position back, so the read below still starts at the first record.
    if (testSignature && !IsTableStream()) {
      ShowMessage(owner, IDS_NOT_TABLE_FILE);
    } else {
      read = ReadWholeTable();
    }
    // Reached after a refused or failed read as well. If closing itself fails, the non-zero
    // failure turns even a successful read into 0.
    scope.Close();
  });
  return failure == 0 ? read : 0;
}

// A native save of the whole table to a file through its backup.
int SaveFile(HWND window, const char* path, WORD mode) {
  ShowStatusText(IDS_STATUS_SAVING);
  BackupScope backup(path);
  // An empty write name means the temporary name did not fit; nothing is written then, and Finish
  // receives a failure.
  const int written = backup.WriteName()[0] != '\0' &&
                      WriteWholeTable(window, reinterpret_cast<std::uintptr_t>(backup.WriteName()), mode, false,
                                      WRITE_OBJECTS | WRITE_LINKS, nullptr);
  const int saved = backup.Finish(written != 0);
  // The table takes the new path only once the file is in place, so a failed Save As keeps the old
  // one.
  if (saved != 0) StorePath(path);
  ShowStatusText(IDS_STATUS_READY_TEXT);
  return saved;
}

// The whole-table read as a command of its own: an out-of-memory Throw of the heap during the read
// ends it here as a failure, so that the table is cleared again like after any other.
int ReadWholeAsCommand(std::uintptr_t target, WORD mode, bool testSignature, HWND owner) {
  int read = 0;
  // ReadWhole catches stream failures itself; this outer layer catches the Throws that are not
  // stream failures, and the non-zero result skips the value in read.
  if (RunCommand([&] { read = ReadWhole(target, mode, testSignature, owner); }) != 0) return 0;
  return read;
}

int OpenFileOf(HWND window, const char* path, WORD mode) {
  const int read = ReadWholeAsCommand(reinterpret_cast<std::uintptr_t>(path), mode, true, window);
  // The clearing comes before the message, so no partly loaded table is left while the message is
  // shown.
  if (read == 0) {
    ClearAfterFailedLoad();
    ShowMessage(window, IDS_READ_ERROR);
    return 0;
  }
  RecalcTable();
  StorePath(path);
  return 1;
}

int SaveToMemory(HWND window, DWORD* size, HGLOBAL* block, WORD mode, int flags) {
  *size = 0;
  *block = 0;
  WaitCursor wait;
  HGLOBAL result = 0;
  // Target 0 supplies no existing block; the new one comes back from the close. A write that
  // succeeds without returning a block is also a failure, because the caller would have nothing to
  // keep.
  if (WriteWholeTable(window, 0, mode, (mode & STREAM_COMPOUND) == 0, flags, &result) == 0 || result == 0) return 0;
  *block = result;
  *size = GlobalSize(result);
  return 1;
}

int LoadFromMemory(HGLOBAL block, WORD mode) {
  // A missing or empty block is refused before any record is read, so the current table is not
  // reset in this case.
  if (block == 0 || GlobalSize(block) == 0) return 0;
  WaitCursor wait;
  if (ReadWholeAsCommand(block, mode, false, 0) != 0) return 1;
  ClearAfterFailedLoad();
  return 0;
}

}  // namespace

// ---- names and the backup ----------------------------------------------------------------------

int MakeTemporaryName(char* out, const char* path, const char* name) {
  const std::size_t directory = DirectoryLength(path);
  const std::size_t length = std::strlen(name);
  // The 1 is for the NUL. With the 11-character names used here, a directory part of up to 68
  // characters fits: 68 + 11 + 1 = 80.
  if (directory + length + 1 > BACKUP_NAME_SIZE) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, path, directory);
  std::memcpy(out + directory, name, length + 1);
  return 1;
}

int MakeBackupName(char* out, const char* path) { return MakeTemporaryName(out, path, "WKTBTMP.bkp"); }
int MakeNewFileName(char* out, const char* path) { return MakeTemporaryName(out, path, "WKTBNEW.tmp"); }

int MakeBakName(char* out, const char* path) {
  out[0] = '\0';
  const std::size_t directory = DirectoryLength(path);
  // The search starts after the directory, so a dot in a folder name is not taken for an
  // extension: "C:\A.B\FILE" has none and gives 0.
  const char* dot = std::strrchr(path + directory, '.');
  if (dot == nullptr) return 0;
  const auto stem = static_cast<std::size_t>(dot - path);
  // ".BAK" with its NUL takes 5 bytes. For "C:\DATA\BOOK.TBL" the stem is 12 characters and the
  // result is "C:\DATA\BOOK.BAK".
  if (stem + 5 > BACKUP_NAME_SIZE) return 0;
  std::memcpy(out, path, stem);
  std::memcpy(out + stem, ".BAK", 5);
  return 1;
}

bool BackupInProgress() { return fileState.backupInProgress; }
void ResetTableFileState() { fileState = TableFileState{}; }

int BackupBeforeSave(const char* path) {
  if (fileState.backupInProgress) return 0;
  fileState.backupInProgress = true;
  char name[BACKUP_NAME_SIZE];
  // A leftover from an interrupted save must go first, or FinishBackup could find it and take it
  // for the new stream.
  if (MakeNewFileName(name, path) != 0) Delete(name);
  return 1;
}

int FinishBackup(const char* path, bool success) {
  // Cleared before anything can fail, so every return below ends the backup and the next save can
  // start its own.
  fileState.backupInProgress = false;
  char newName[BACKUP_NAME_SIZE], oldName[BACKUP_NAME_SIZE], bakName[BACKUP_NAME_SIZE];
  if (MakeNewFileName(newName, path) == 0 || MakeBackupName(oldName, path) == 0) return 0;
  if (!success || !Exists(newName)) {
    Delete(newName);
    return 0;
  }
  // The previous file steps aside, then the new one takes its name.
  Delete(oldName);
  // True only when the previous file was actually moved aside; the restore and the ".BAK" steps
  // below depend on that.
  const bool hadPrevious = Exists(path) && RenameDosFile(path, oldName) != FALSE;
  if (RenameDosFile(newName, path) == FALSE) {
    // The new file could not take the name, so the previous one gets it back before the new one is
    // dropped.
    if (hadPrevious) RenameDosFile(oldName, path);
    Delete(newName);
    return 0;
  }
  if (!hadPrevious) return 1;
  if (MakeBakName(bakName, path) == 0) return 1;  // no extension: the previous file stays as WKTBTMP.bkp
  // The comparison ignores case, so a target ending in ".bak" matches too. Without this test, the
  // next step would delete the file just saved.
  if (lstrcmpi(bakName, path) == 0) {
    Delete(oldName);  // the target is itself a ".BAK" file: the new version replaces the old
    return 1;
  }
  Delete(bakName);
  // The save already counts as done here, so the result of this rename does not change the return
  // value.
  RenameDosFile(oldName, bakName);
  return 1;
}

// Only the pointer to the path is kept, so the string must outlive the scope. owner_ is false when
// another scope's backup is already running.
BackupScope::BackupScope(const char* path) : path_(path), owner_(BackupBeforeSave(path) != 0) {
  if (MakeNewFileName(writeName_, path) == 0) writeName_[0] = '\0';
}

BackupScope::~BackupScope() {
  if (!finished_ && owner_) FinishBackup(path_, false);
}

int BackupScope::Finish(bool success) {
  // Set before the backup is finished, so the destructor does not finish it a second time.
  finished_ = true;
  // A scope that does not own the backup only passes the result on; the renaming is left to the
  // owner.
  if (!owner_) return success ? 1 : 0;
  return FinishBackup(path_, success);
}

// ---- entry points ------------------------------------------------------------------------------

int SaveTableFile(HWND window, const char* path) { return SaveFile(window, path, STREAM_WRITE); }
int OpenTableFile(HWND window, const char* path) { return OpenFileOf(window, path, STREAM_READ); }
int SaveTableCompoundFile(HWND window, const char* path) {
  return SaveFile(window, path, STREAM_WRITE | STREAM_COMPOUND | STREAM_DISKFILE);
}
int OpenTableCompoundFile(HWND window, const char* path) {
  return OpenFileOf(window, path, STREAM_READ | STREAM_COMPOUND | STREAM_DISKFILE);
}

int SaveTableToMemory(HWND window, DWORD* size, HGLOBAL* block, bool withObjects) {
  return SaveToMemory(window, size, block, STREAM_WRITE | STREAM_MEMORY, withObjects ? WRITE_OBJECTS | WRITE_LINKS : WRITE_LINKS);
}
int SaveTableToCompoundMemory(HWND window, DWORD* size, HGLOBAL* block) {
  return SaveToMemory(window, size, block, STREAM_WRITE | STREAM_MEMORY | STREAM_COMPOUND, WRITE_OBJECTS | WRITE_LINKS);
}
int LoadTableFromMemory(HGLOBAL block) { return LoadFromMemory(block, STREAM_READ | STREAM_MEMORY); }
int LoadTableFromCompoundMemory(HGLOBAL block) {
  return LoadFromMemory(block, STREAM_READ | STREAM_MEMORY | STREAM_COMPOUND);
}

int SaveTableToStorage(HWND window, void* storage) {
  if (storage == nullptr) return 0;
  // Written straight into the caller's storage, with no temporary file and no backup.
  return WriteWholeTable(window, reinterpret_cast<std::uintptr_t>(storage), STREAM_WRITE | STREAM_STORAGE, false,
                         WRITE_OBJECTS | WRITE_LINKS, nullptr);
}
int LoadTableFromStorage(void* storage) {
  if (storage == nullptr) return 0;
  if (ReadWholeAsCommand(reinterpret_cast<std::uintptr_t>(storage), STREAM_READ | STREAM_STORAGE, false, 0) != 0) return 1;
  ClearAfterFailedLoad();
  return 0;
}

int SaveStyleFile(const char* path) {
  // Written like a table file: into the temporary file, in place only once it is whole.
  BackupScope backup(path);
  int written = 0;
  if (backup.WriteName()[0] != '\0') {
    // This inner block ends the stream scope before Finish runs, so the temporary file is no
    // longer held by it when it is renamed.
    StreamScope scope;
    const int failure = scope.Run([&] {
      if (scope.Open(reinterpret_cast<std::uintptr_t>(backup.WriteName()), STREAM_WRITE) == nullptr) return;
      // Window 0 and flags 0: neither objects nor links go into a style file.
      if (WriteTableRecords(0, SEL_TABLE, nullptr, false, 0) == 0) return;
      scope.Close();
      written = 1;
    });
    if (failure != 0) written = 0;
  }
  return backup.Finish(written != 0);
}

int MergeStyleFile(const char* path) {
  StreamScope scope;
  int result = 0;
  const int failure = scope.Run([&] {
    if (scope.Open(reinterpret_cast<std::uintptr_t>(path), STREAM_READ) == nullptr) return;
    const CellRange none{0, 0, 0, 0};
    // The ranges are empty because only styles and formats are taken. On failure the table is not
    // cleared, so styles already merged remain.
    result = ReadTableRecords(&none, &none, SEL_TABLE, SEL_TABLE, nullptr, READ_STYLE_ONLY);
    scope.Close();
  });
  return failure == 0 ? result : 0;
}

HGLOBAL WriteRangeSnapshot(HGLOBAL block, const CellRange* range, std::int16_t kind, int flags, DWORD* endPosition) {
  StreamScope scope;
  HGLOBAL result = 0;
  const int failure = scope.Run([&] {
    if (scope.Open(block, STREAM_WRITE | STREAM_MEMORY) == nullptr) return;
    const bool values = (flags & SNAPSHOT_NO_VALUES) == 0;
    // Appending needs an existing block; with block 0 the flag is ignored and a full snapshot with
    // its header is started.
    if ((flags & SNAPSHOT_APPEND) != 0 && block != 0) {
      // Goes to the end position of the previous call, which lies before its end record, so the
      // new cells overwrite that record and the stream continues as one.
      SeekCurrentStream(0, static_cast<std::int32_t>(*endPosition), 0);
    } else {
      WriteStreamHeader(kind, range, true);
      if (values) WriteTableLinkBlock();
      WriteFontsAndNumberFormats();
      WriteFormatRecords();
    }
    WriteCellRecords(range, kind, values, true);
    WriteRowColumnRecords(range, kind);
    // A move of 0 from the current position just reads it. It is taken before the end record is
    // written, so a later append can start there.
    const std::int32_t end = SeekCurrentStream(0, 0, 1);
    WriteStreamEndRecord(true);
    // If writing the end record lost the stream, the result stays 0 and the caller's end position
    // is not changed.
    if (streams.currentOutputStream == nullptr) return;
    result = scope.Close();
    *endPosition = static_cast<DWORD>(end);
  });
  return failure == 0 ? result : 0;
}

int ReadRangeSnapshot(HGLOBAL block, const CellRange* range, std::int16_t kind, bool withValues) {
  StreamScope scope;
  int result = 0;
  const int failure = scope.Run([&] {
    if (scope.Open(block, STREAM_READ | STREAM_MEMORY) == nullptr) return;
    // The same range and kind serve as target and data, so the offset is zero and the cells return
    // to where they were taken from. Without values, the reader also skips the legacy values and
    // does not remember the link block.
    result = ReadTableRecords(range, range, kind, kind, nullptr, withValues ? READ_SKIP_LEGACY_LINE_FORMATS
                                                                            : READ_SKIP_LEGACY_LINE_FORMATS | READ_SKIP_LEGACY_VALUES);
    scope.Close();
  });
  return failure == 0 ? result : 0;
}
