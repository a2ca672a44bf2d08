// Table file save and open: the entry points that move a whole table, its styles or one range
// between the current table and a medium: native table files (".TBL", ".TB1") with a backup of
// the previous file, compound files whose stream "BOOK" holds the table, global memory blocks
// the host keeps in its documents, the stream "SHEET" of a storage, style files and the range
// snapshots of the undo step. Each one runs its stream under its own StreamScope
// (exchange/stream.h) and the writer or the reader (exchange/files/writer.h, reader.h). All
// return 1 on success and 0 on failure unless told otherwise, and work on the current table.
//
// A file save never writes over the file it replaces: the new stream goes to the temporary file
// "WKTBNEW.tmp" beside the target, and only once it is whole (closed without error) does the
// finishing step put it in place: the previous file becomes the ".BAK" file of the target
// (replacing an older one; a target without extension keeps it as "WKTBTMP.bkp", and a target that
// is itself a ".BAK" file simply replaces its previous version), then the new file is renamed to
// the target. A failed or abandoned save (a stream failure, an out-of-memory Throw passing
// through) deletes the temporary file and leaves the previous file byte for byte, with no
// temporary file left behind. One BackupScope owns the backup of one save; a backup already in
// progress (Save As backs up when the name is chosen) belongs to its own scope.
//
// A failed load leaves the table as the caller gave it (empty or reset): whatever records were
// applied before the failure are cleared again, and the table keeps its file path and name.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"

inline constexpr WORD IDS_NOT_TABLE_FILE = 4015;
inline constexpr WORD IDS_STATUS_SAVING = 201;
inline constexpr WORD IDS_STATUS_READY_TEXT = 134;
inline constexpr int BACKUP_NAME_SIZE = 80;

// Snapshot flags.
inline constexpr int SNAPSHOT_NO_VALUES = 0x01;
inline constexpr int SNAPSHOT_APPEND = 0x02;

int SaveTableFile(HWND window, const char* path);
int OpenTableFile(HWND window, const char* path);
// The whole table as the stream "BOOK" of a compound file on disk, and back.
int SaveTableCompoundFile(HWND window, const char* path);
int OpenTableCompoundFile(HWND window, const char* path);
// The whole table into a new global block (*block, *size its GlobalSize); 0 and 0 on failure.
int SaveTableToMemory(HWND window, DWORD* size, HGLOBAL* block, bool withObjects);
// With compound set, the block is a compound file in memory whose stream "BOOK" holds the table.
int SaveTableToCompoundMemory(HWND window, DWORD* size, HGLOBAL* block);
int LoadTableFromMemory(HGLOBAL block);
int LoadTableFromCompoundMemory(HGLOBAL block);
// The stream "SHEET" of a storage: a GsfOutfile* for saving, a GsfInfile* for loading.
int SaveTableToStorage(HWND window, void* storage);
int LoadTableFromStorage(void* storage);
int SaveStyleFile(const char* path);
int MergeStyleFile(const char* path);
// Returns the snapshot's block, or 0 on failure (a given block stays the caller's).
HGLOBAL WriteRangeSnapshot(HGLOBAL block, const CellRange* range, std::int16_t kind, int flags, DWORD* endPosition);
int ReadRangeSnapshot(HGLOBAL block, const CellRange* range, std::int16_t kind, bool withValues);

// The backup steps of a save. BackupBeforeSave (path): starts a backup unless one is in
// progress; 1 when this call started it. FinishBackup (path, success): puts the new file in place
// (success) or drops it, and ends the backup in progress.
int BackupBeforeSave(const char* path);
int FinishBackup(const char* path, bool success);
// The directory part of `path` followed by `name` into `out` (BACKUP_NAME_SIZE bytes); 0 when it
// does not fit.
int MakeTemporaryName(char* out, const char* path, const char* name);
// The temporary name of the previous file: "WKTBTMP.bkp" beside the target.
int MakeBackupName(char* out, const char* path);
// The ".BAK" name of the target; 0 when its file name has no extension or the name does not fit.
int MakeBakName(char* out, const char* path);
// The temporary file a save writes its new stream to.
int MakeNewFileName(char* out, const char* path);
bool BackupInProgress();
void ResetTableFileState();  // tests only

// The save of one file in one scope: Begin starts the backup (when none is in progress), Finish
// ends it with the save's result; a scope left without Finish (a Throw passing through) ends it
// as a failure.
class BackupScope {
 public:
  explicit BackupScope(const char* path);
  ~BackupScope();
  BackupScope(const BackupScope&) = delete;
  BackupScope& operator=(const BackupScope&) = delete;
  // The name the new stream is written to.
  const char* WriteName() const { return writeName_; }
  // 1 when the new file is in place.
  int Finish(bool success);

 private:
  const char* path_;
  char writeName_[BACKUP_NAME_SIZE];
  bool owner_;
  bool finished_ = false;
};
