// Converter libraries: the shared libraries named in the host's INI file (section "Converters",
// keys "Filter00", "Filter01", ...), each exporting "ConverterEntry" (converters/abi.h). Loaded
// once at start-up; each is asked for its import and export formats, which the file dialogs list
// and the clipboard code offers. An import or export opens a stream on the file or block and
// calls the converter with it; the converter reads or writes through the stream's procedures and
// reaches the table through QVCONTROLENTRY (exchange/convert/controlentry.h). This file also
// keeps the transfer range that exports work on and the progress indicator of conversions.
//
// Safety: a converter is loaded only from an absolute path (a DOS name with drive and root,
// "C:\CONV\TEXT.SO", or a Linux path "/..."); a relative name is refused without loading.
//
// A file export never writes over the file it replaces: the converter writes into the save
// scope's temporary file (exchange/files/tablefile.h, BackupScope), which takes the target's place
// only when the export succeeded; a failed or abandoned export leaves the old file as it was and
// no partial file.
//
// Invariants: converterCount <= 15 and slots 0 .. count-1 hold a live library and its entry; each
// format list holds at most 15 slots, each naming a format and a live record; two records never
// share a library instance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "converters/abi.h"
#include "core/cellrange.h"
#include "exchange/stream.h"
#include "platform/types.h"

inline constexpr int MAX_CONVERTERS = 15;
inline constexpr int MAX_CONVERTER_FORMATS = 15;
inline constexpr int CONVERTER_PATH_SIZE = 128;
inline constexpr WORD NO_FILTER_INDEX = 0xFFFF;
inline constexpr WORD IDS_PROGRESS_WRITING = 4314;
inline constexpr WORD IDS_PROGRESS_READING = 4315;

static_assert(std::is_same_v<decltype(StreamObject::write), ConverterStreamWrite> &&
              std::is_same_v<decltype(StreamObject::read), ConverterStreamRead> &&
              std::is_same_v<decltype(StreamObject::seek), ConverterStreamSeek>);
static_assert(offsetof(StreamObject, mode) == offsetof(ConverterStream, mode) &&
              offsetof(StreamObject, write) == offsetof(ConverterStream, write) &&
              offsetof(StreamObject, read) == offsetof(ConverterStream, read) &&
              offsetof(StreamObject, seek) == offsetof(ConverterStream, seek));

struct ConverterRecord {
  ConverterEntryProc entry;  // "ConverterEntry"; null: results are CONV_NO_ENTRY
  HINSTANCE instance;
};

struct ConverterFormatSlot {
  const ConverterFormat* format;
  ConverterRecord* converter;
  WORD filterIndex;  // position among the last type list built; NO_FILTER_INDEX when left out
};
struct ConverterFormatList {
  WORD count;
  WORD cursor;  // NextConverterClipboardFormat
  ConverterFormatSlot slots[MAX_CONVERTER_FORMATS];
};

// TransferProgress modes.
inline constexpr int PROGRESS_NONE = 0, PROGRESS_CELLS = 1, PROGRESS_STREAM = 2;

struct ConverterState {
  ConverterRecord converters[MAX_CONVERTERS] = {};
  int converterCount = 0;
  ConverterFormatList importFormats = {};
  ConverterFormatList exportFormats = {};
  QvControlEntryProc controlEntryCell = nullptr;  // its address goes to CONV_INIT
  CellRange transferRange = {1, 1, 1, 1};
  std::int16_t transferKind = SEL_CELLS;
  // The progress of the conversion that runs.
  int progressMode = PROGRESS_NONE;
  DWORD progressTotal = 0;
  StreamObject* progressStream = nullptr;
  HWND progressControl = 0;
  // The last text a converter gave for a failure result (shown nowhere; tests read it).
  char lastErrorText[CONV_ERROR_TEXT_SIZE] = {};
};
extern ConverterState converterState;

// ---- Loading ----------------------------------------------------------------------------------

// Reads Filter00, Filter01, ... of [Converters] of the INI file until the first missing or empty
// key and loads each listed converter; true when at least one key was listed and every listed
// converter loaded.
bool LoadConverters(const char* iniPath);
// The record of the loaded converter, or null: 15 loaded, a relative path, a library that cannot
// be loaded or is loaded already, no "ConverterEntry", or a refused CONV_INIT (freed again).
ConverterRecord* LoadConverter(const char* path);
// Frees every library (the format lists are left; nothing uses them afterwards).
void UnloadConverters();
void FreeConverters();
// True for "X:\..." and "/...".
bool IsAbsoluteConverterPath(const char* path);

int CollectConverterFormats(ConverterRecord* record, bool import, ConverterFormatList* list);
const ConverterFormat* NextConverterFormat(bool import, ConverterRecord* record);

// ---- Formats ----------------------------------------------------------------------------------

ConverterFormatSlot* FindFormatByFilterIndex(WORD index, ConverterFormatList* list);
ConverterFormatSlot* FindFormatByClipboardId(WORD id, ConverterFormatList* list);
WORD NextConverterClipboardFormat(WORD previous, bool import);
bool HasConverterFormat(WORD clipboardId, bool import);
// Copies the names (at most size - 1 characters each) of the slot with the id; "" when none.
bool GetConverterFormatNames(WORD clipboardId, char* name, char* secondName, int size, bool import);
// Appends description NUL pattern NUL for every format with both, then a NUL; gives those slots
// filter indexes 0, 1, ... and the others none. False as soon as the buffer would overflow (the
// pairs that fit stay, ended by the second NUL when it fits).
bool BuildConverterFilters(bool import, char* buffer, int size);
bool AcceptForeignFile(WORD filterIndex, const char* name, int flag);
// The import filter (its filter index, after BuildConverterFilters) whose patterns ("*.csv;*.txt")
// take the name's extension, without regard to case; NO_FILTER_INDEX when none does.
WORD FindImportFilterForName(const char* name);

// ---- Conversions ------------------------------------------------------------------------------

// 1 on success, 0 on failure. The export writes transferRange (SetTransferRange first); a path
// without '.' gets "." and the format's extension.
int ExportFileViaConverter(WORD filterIndex, const char* path);
int ImportFileViaConverter(WORD filterIndex, const char* path, DWORD option);
int ImportBlockViaConverter(WORD clipboardId, HGLOBAL block, DWORD option);
// A new block holding transferRange in the format, or 0.
HGLOBAL ExportBlockViaConverter(WORD clipboardId);
WORD CallConverter(WORD operation, StreamObject* stream, DWORD option, const ConverterFormatSlot* slot);
// Non-zero when the result counts as done (0, or the warning bit after the error text was asked).
int CheckConverterResult(WORD result, const ConverterFormatSlot* slot);

void SetTransferRange(std::int16_t kind, const CellRange* range);

// ---- Progress ---------------------------------------------------------------------------------

// 1 when a progress began; 0 when one is active, no stream is given or the control cannot be
// made. `cancel` is the Catch buffer the control Throws to when the user abandons the operation.
int BeginTransferProgress(HWND owner, CATCHBUF* cancel, const char* title, StreamObject* stream, bool writing);
void EndTransferProgress();
void AdvanceTransferProgress(std::int16_t column, std::int16_t row);

// Tests: unloads and forgets everything.
void ResetConverterStateForTests();
