// Converter libraries (converters.h).
#include "exchange/convert/converters.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/table.h"
#include "exchange/convert/controlentry.h"
#include "exchange/files/tablefile.h"
#include "formula/recalc.h"
#include "platform/windows.h"

// Loads converter libraries, gathers the formats they offer, and runs imports and exports by
// calling each library's single entry procedure with an operation code. LoadConverters fills the
// records and both format lists in converterState, and everything later searches those lists. File
// conversions find a format by filter index, so BuildConverterFilters must have numbered the slots
// first; block conversions find it by clipboard id. An export reports its progress against
// transferRange, which SetTransferRange sets beforehand. File conversions run with a progress
// indicator and a Cancel path, block conversions with stream failure handling alone.
ConverterState converterState;

namespace {

constexpr const char* kSection = "Converters";
constexpr const char* kCompoundFormatName = "BIFF5";

// The exact, case-sensitive name decides whether a conversion adds STREAM_COMPOUND to its stream
// mode; a null format or name counts as an ordinary one.
bool IsCompoundFormat(const ConverterFormat* format) {
  return format != nullptr && format->name != nullptr && std::strcmp(format->name, kCompoundFormatName) == 0;
}

bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

// A file conversion under the two recovery points of a conversion: the stream Catch (a stream
// failure, after its message) and the progress Catch (the user's Cancel). The stream is opened on
// `target` with `mode`; `operation` is CONV_EXPORT or CONV_IMPORT.
int ConvertFile(const ConverterFormatSlot* slot, const char* target, WORD mode, WORD operation, DWORD option) {
  // Declared outside both lambdas so the verdict outlives them; it stays 0 when the stream cannot
  // be opened.
  int done = 0;
  StreamScope scope;
  const int failure = scope.Run([&] {
    StreamObject* stream = scope.Open(reinterpret_cast<std::uintptr_t>(target), mode);
    if (stream == nullptr) return;
    CATCHBUF cancel;
    const bool writing = operation == CONV_EXPORT;
    const int abandoned = Catch(cancel, [&] {
      // The return value is ignored on purpose of the flow: without an indicator the conversion
      // still runs. Owner 0 and a null title select the host frame window and the standard reading
      // or writing text.
      BeginTransferProgress(0, &cancel, nullptr, stream, writing);
      const WORD result = CallConverter(operation, stream, option, slot);
      EndTransferProgress();
      done = CheckConverterResult(result, slot);
    });
    if (abandoned != 0) {
      // The converter hears of the abort while its stream is still open, because scope.Close comes
      // after this block. Its answer is dropped, and done is forced to 0 so that a cancelled
      // conversion cannot count as finished.
      CallConverter(CONV_ABORT, stream, 0, slot);
      EndTransferProgress();
      done = 0;
    }
    // A cancelled conversion gets here too, since the inner Catch has already returned normally.
    scope.Close();
  });
  EndTransferProgress();  // a stream failure passed through the progress's Catch
  // A stream failure outranks the converter's own verdict: one raised while closing would find
  // done already set to 1.
  if (failure != 0) return 0;
  return done;
}

}  // namespace

// ---- Loading ----------------------------------------------------------------------------------

bool IsAbsoluteConverterPath(const char* path) {
  // The tests stop at the first mismatch, so a short string such as "C" is not read past its NUL.
  // "C:\X" passes; "C:X" and "C:/X" do not.
  if (path == nullptr) return false;
  if (path[0] == '/') return true;
  const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return letter && path[1] == ':' && path[2] == '\\';
}

bool LoadConverters(const char* iniPath) {
  bool all = true;
  int listed = 0;
  // Keys run from Filter00 to Filter99 and the first gap ends the search: with Filter00 and
  // Filter02 present, Filter02 is never read.
  for (int n = 0; n < 100; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "Filter%02d", n);
    char path[CONVERTER_PATH_SIZE];
    GetPrivateProfileString(kSection, key, "", path, sizeof path, iniPath);
    if (path[0] == '\0') break;
    ++listed;
    ConverterRecord* record = LoadConverter(path);
    // One converter that fails to load makes the result false but does not keep the later keys
    // from being tried.
    if (record == nullptr) {
      all = false;
      continue;
    }
    // Formats are appended in key order. That order decides the filter indexes later, and which
    // format wins when two share a clipboard id, because the lookups take the first match.
    CollectConverterFormats(record, true, &converterState.importFormats);
    CollectConverterFormats(record, false, &converterState.exportFormats);
  }
  return listed > 0 && all;
}

ConverterRecord* LoadConverter(const char* path) {
  // Tested before LoadLibrary, so a refusal here leaves no library to free.
  if (converterState.converterCount >= MAX_CONVERTERS) return nullptr;
  if (!IsAbsoluteConverterPath(path)) return nullptr;
  const HINSTANCE instance = LoadLibrary(path);
  // Values below HINSTANCE_ERROR are error codes, not handles, and must not go to FreeLibrary.
  if (instance < HINSTANCE_ERROR) return nullptr;
  // Two different paths can lead to the same library, which then comes back with the same
  // instance. FreeLibrary gives up only the reference just taken; the earlier record keeps its
  // own.
  for (int i = 0; i < converterState.converterCount; ++i) {
    if (converterState.converters[i].instance == instance) {
      FreeLibrary(instance);
      return nullptr;
    }
  }
  auto entry = reinterpret_cast<ConverterEntryProc>(GetProcAddress(instance, CONVERTER_ENTRY_NAME));
  // CONV_INIT receives the address of this cell, not the procedure itself, so the cell must be
  // filled before the call. It lives in the global state and stays in place after the call
  // returns.
  converterState.controlEntryCell = QVCONTROLENTRY;
  if (entry == nullptr ||
      entry(CONV_INIT, reinterpret_cast<std::uintptr_t>(&converterState.controlEntryCell), 0, 0) != 0) {
    FreeLibrary(instance);
    return nullptr;
  }
  // The record is added only after CONV_INIT succeeded, so a refused library never takes up a
  // place. The array does not move, which lets format slots keep pointers to its records.
  ConverterRecord& record = converterState.converters[converterState.converterCount++];
  record.entry = entry;
  record.instance = instance;
  return &record;
}

// Clearing a record also nulls its entry, so CallConverter through a slot that still points to it
// answers CONV_NO_ENTRY.
void FreeConverters() {
  for (int i = 0; i < converterState.converterCount; ++i) {
    if (converterState.converters[i].instance != 0) FreeLibrary(converterState.converters[i].instance);
    converterState.converters[i] = {};
  }
  converterState.converterCount = 0;
}

void UnloadConverters() { FreeConverters(); }

// No position is passed, so the converter itself must remember which format comes next. A zero
// result that leaves the pointer null ends the listing just as a refusal does.
const ConverterFormat* NextConverterFormat(bool import, ConverterRecord* record) {
  if (record == nullptr || record->entry == nullptr) return nullptr;
  const ConverterFormat* format = nullptr;
  const WORD operation = import ? CONV_NEXT_IMPORT_FORMAT : CONV_NEXT_EXPORT_FORMAT;
  if (record->entry(operation, reinterpret_cast<std::uintptr_t>(&format), 0, 0) != 0) return nullptr;
  return format;
}

int CollectConverterFormats(ConverterRecord* record, bool import, ConverterFormatList* list) {
  // Counts what the converter offers, which can exceed what is stored. The loop asks at most 4 *
  // 15 * 15 = 900 times.
  int offered = 0;
  // A converter that never says "no more" is asked no more than a list could ever take and more.
  for (int guard = 0; guard < 4 * MAX_CONVERTER_FORMATS * MAX_CONVERTERS; ++guard) {
    const ConverterFormat* format = NextConverterFormat(import, record);
    if (format == nullptr) break;
    ++offered;
    // The 15 places are shared by all converters. A full list drops further formats, but the
    // asking goes on to the converter's end so the count stays complete.
    if (list->count >= MAX_CONVERTER_FORMATS) continue;
    list->slots[list->count++] = {format, record, NO_FILTER_INDEX};
  }
  return offered;
}

// ---- Formats ----------------------------------------------------------------------------------

ConverterFormatSlot* FindFormatByFilterIndex(WORD index, ConverterFormatList* list) {
  // Slots left out of the filter list all carry NO_FILTER_INDEX; without this test the first of
  // them would match.
  if (index == NO_FILTER_INDEX) return nullptr;
  for (WORD i = 0; i < list->count; ++i) {
    if (list->slots[i].filterIndex == index) return &list->slots[i];
  }
  return nullptr;
}

ConverterFormatSlot* FindFormatByClipboardId(WORD id, ConverterFormatList* list) {
  // An id of 0 marks a format without a clipboard form, so it must not match such a slot.
  if (id == 0) return nullptr;
  for (WORD i = 0; i < list->count; ++i) {
    if (list->slots[i].format != nullptr && list->slots[i].format->clipboardFormat == id) return &list->slots[i];
  }
  return nullptr;
}

// Steps through the clipboard ids: start with 0, then pass back each id returned until 0 comes.
// With slot ids 0, 7, 0, 9 the calls give 7, 9 and 0.
WORD NextConverterClipboardFormat(WORD previous, bool import) {
  ConverterFormatList& list = import ? converterState.importFormats : converterState.exportFormats;
  WORD start = 0;
  if (previous != 0) {
    // The cursor remembers where the previous id was; look there first, then everywhere.
    WORD at = list.count;
    // The cursor matters when two slots share an id. With ids 7, 7, 9 a plain search for 7 would
    // find the first slot each time and return the second 7 forever; the cursor stands on the
    // second slot, so 9 follows.
    if (list.cursor < list.count && list.slots[list.cursor].format->clipboardFormat == previous) {
      at = list.cursor;
    } else {
      for (WORD i = 0; i < list.count; ++i) {
        if (list.slots[i].format->clipboardFormat == previous) {
          at = i;
          break;
        }
      }
    }
    // An id that is not in the list ends the enumeration instead of starting it again.
    if (at == list.count) return 0;
    start = static_cast<WORD>(at + 1);
  }
  for (WORD i = start; i < list.count; ++i) {
    if (list.slots[i].format->clipboardFormat != 0) {
      list.cursor = i;
      return list.slots[i].format->clipboardFormat;
    }
  }
  list.cursor = 0;
  return 0;
}

bool HasConverterFormat(WORD clipboardId, bool import) {
  return FindFormatByClipboardId(clipboardId, import ? &converterState.importFormats : &converterState.exportFormats) !=
         nullptr;
}

bool GetConverterFormatNames(WORD clipboardId, char* name, char* secondName, int size, bool import) {
  // Both names are emptied before the lookup, so a caller may read them after a false result,
  // provided size is above 0.
  if (size > 0) name[0] = secondName[0] = '\0';
  const ConverterFormatSlot* slot =
      FindFormatByClipboardId(clipboardId, import ? &converterState.importFormats : &converterState.exportFormats);
  if (slot == nullptr || size <= 0) return false;
  const auto copy = [size](char* out, const char* text) {
    if (text == nullptr) return;
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
  };
  copy(name, slot->format->name);
  copy(secondName, slot->format->secondName);
  // False also when just one name is missing; the other has been copied all the same.
  return slot->format->name != nullptr && slot->format->secondName != nullptr;
}

bool BuildConverterFilters(bool import, char* buffer, int size) {
  ConverterFormatList& list = import ? converterState.importFormats : converterState.exportFormats;
  // Indexes from an earlier build are wiped first, or a format left out this time could still be
  // found under its old number.
  for (WORD i = 0; i < list.count; ++i) list.slots[i].filterIndex = NO_FILTER_INDEX;
  int used = 0;
  // Counts only formats that enter the buffer, so an index equals the position in the built list.
  // If the second of three formats has no pattern, the indexes are 0, none, 1.
  WORD next = 0;
  bool fits = true;
  for (WORD i = 0; i < list.count && fits; ++i) {
    const ConverterFormat* format = list.slots[i].format;
    if (!HasText(format->description) || !HasText(format->pattern)) continue;
    const int descriptionLength = static_cast<int>(std::strlen(format->description)) + 1;
    const int patternLength = static_cast<int>(std::strlen(format->pattern)) + 1;
    // Both lengths include their NUL, and the extra 1 keeps room for the closing NUL. "Text" with
    // "*.txt" in an empty buffer needs 5 + 6 + 1 = 12 bytes.
    if (used + descriptionLength + patternLength + 1 > size) {
      fits = false;
      break;
    }
    std::memcpy(buffer + used, format->description, static_cast<std::size_t>(descriptionLength));
    used += descriptionLength;
    std::memcpy(buffer + used, format->pattern, static_cast<std::size_t>(patternLength));
    used += patternLength;
    list.slots[i].filterIndex = next++;
  }
  if (used < size) buffer[used] = '\0';
  return fits;
}

bool AcceptForeignFile(WORD /*filterIndex*/, const char* /*name*/, int /*flag*/) { return true; }

// Works from the last '.' of the name, so "a.b.csv" is looked up as ".csv". Only slots numbered by
// BuildConverterFilters take part, and the first match wins.
WORD FindImportFilterForName(const char* name) {
  const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
  if (dot == nullptr || dot[1] == '\0') return NO_FILTER_INDEX;
  const std::size_t length = std::strlen(dot);
  const ConverterFormatList& list = converterState.importFormats;
  for (WORD i = 0; i < list.count; ++i) {
    const ConverterFormatSlot& slot = list.slots[i];
    if (slot.filterIndex == NO_FILTER_INDEX || !HasText(slot.format->pattern)) continue;
    // Each pattern "*.ext" of the list, compared from its '.'.
    for (const char* at = slot.format->pattern; *at != '\0';) {
      const char* end = std::strchr(at, ';');
      const std::size_t size = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
      // The length counts the dot: for "REPORT.CSV" it is 4, so the pattern must have 5
      // characters, as "*.csv" has. The equal sizes keep "*.csvx" from matching on its first
      // letters.
      if (size == length + 1 && at[0] == '*' && strncasecmp(at + 1, dot, length) == 0) return slot.filterIndex;
      // Steps over the ';' as well, or lands on the final NUL after the last pattern.
      at += size + (end != nullptr ? 1 : 0);
    }
  }
  return NO_FILTER_INDEX;
}

// ---- Conversions ------------------------------------------------------------------------------

WORD CallConverter(WORD operation, StreamObject* stream, DWORD option, const ConverterFormatSlot* slot) {
  if (slot == nullptr || slot->converter == nullptr || slot->converter->entry == nullptr) return CONV_NO_ENTRY;
  return slot->converter->entry(operation, reinterpret_cast<std::uintptr_t>(stream),
                                reinterpret_cast<std::uintptr_t>(slot->format), option);
}

int CheckConverterResult(WORD result, const ConverterFormatSlot* slot) {
  if (result == CONV_OK) return 1;
  // Reached only for a result other than CONV_OK, so after a success the text of an earlier
  // failure is still there.
  converterState.lastErrorText[0] = '\0';
  if (slot != nullptr && slot->converter != nullptr && slot->converter->entry != nullptr) {
    char text[CONV_ERROR_TEXT_SIZE] = {};
    if (slot->converter->entry(CONV_ERROR_TEXT, reinterpret_cast<std::uintptr_t>(text), result, 0) != CONV_NO_TEXT) {
      // The converter fills this buffer itself, so the last byte is set to NUL before the text is
      // kept.
      text[CONV_ERROR_TEXT_SIZE - 1] = '\0';
      std::memcpy(converterState.lastErrorText, text, sizeof text);
    }
  }
  // A result with the warning bit counts as done, though its text has been stored like that of a
  // failure.
  return (result & CONV_WARNING) != 0 ? 1 : 0;
}

int ExportFileViaConverter(WORD filterIndex, const char* path) {
  const ConverterFormatSlot* slot = FindFormatByFilterIndex(filterIndex, &converterState.exportFormats);
  if (slot == nullptr || path == nullptr) return 0;
  char name[CONVERTER_PATH_SIZE];
  if (std::strchr(path, '.') == nullptr && HasText(slot->format->extension)) {
    if (std::snprintf(name, sizeof name, "%s.%s", path, slot->format->extension) >= static_cast<int>(sizeof name)) {
      return 0;  // a cut name would name another file
    }
  } else if (std::snprintf(name, sizeof name, "%s", path) >= static_cast<int>(sizeof name)) {
    return 0;
  }
  BackupScope backup(name);
  // An empty name means there is nowhere to write; the scope is still finished, as failed, and no
  // converter is called.
  if (backup.WriteName()[0] == '\0') return backup.Finish(false);
  const WORD mode = IsCompoundFormat(slot->format) ? (STREAM_WRITE | STREAM_COMPOUND | STREAM_DISKFILE) : STREAM_WRITE;
  const int done = ConvertFile(slot, backup.WriteName(), mode, CONV_EXPORT, 0);
  // ConvertFile has returned and its stream scope has ended before Finish decides what becomes of
  // the written file.
  return backup.Finish(done != 0);
}

int ImportFileViaConverter(WORD filterIndex, const char* path, DWORD option) {
  const ConverterFormatSlot* slot = FindFormatByFilterIndex(filterIndex, &converterState.importFormats);
  if (slot == nullptr || path == nullptr) return 0;
  const WORD mode = IsCompoundFormat(slot->format) ? (STREAM_READ | STREAM_COMPOUND | STREAM_DISKFILE) : STREAM_READ;
  const int done = ConvertFile(slot, path, mode, CONV_IMPORT, option);
  // Recalculates once after the whole import, also when the converter returned a warning; a failed
  // or cancelled import skips it.
  if (done != 0) RecalcTable();
  return done;
}

int ImportBlockViaConverter(WORD clipboardId, HGLOBAL block, DWORD option) {
  const ConverterFormatSlot* slot = FindFormatByClipboardId(clipboardId, &converterState.importFormats);
  if (slot == nullptr || block == 0) return 0;
  const WORD mode = IsCompoundFormat(slot->format) ? (STREAM_READ | STREAM_MEMORY | STREAM_COMPOUND)
                                                   : (STREAM_READ | STREAM_MEMORY);
  int done = 0;
  StreamScope scope;
  const int failure = scope.Run([&] {
    StreamObject* stream = scope.Open(block, mode);
    if (stream == nullptr) return;
    // No progress is begun for a block, so there is no Cancel to catch here; a stream failure,
    // even one during Close, turns the result into 0.
    done = CheckConverterResult(CallConverter(CONV_IMPORT, stream, option, slot), slot);
    scope.Close();
  });
  return failure != 0 ? 0 : done;
}

HGLOBAL ExportBlockViaConverter(WORD clipboardId) {
  const ConverterFormatSlot* slot = FindFormatByClipboardId(clipboardId, &converterState.exportFormats);
  if (slot == nullptr) return 0;
  const WORD mode = IsCompoundFormat(slot->format) ? (STREAM_WRITE | STREAM_MEMORY | STREAM_COMPOUND)
                                                   : (STREAM_WRITE | STREAM_MEMORY);
  HGLOBAL block = 0;
  int done = 0;
  StreamScope scope;
  const int failure = scope.Run([&] {
    // No block is supplied for writing; the finished one comes from scope.Close.
    StreamObject* stream = scope.Open(0, mode);
    if (stream == nullptr) return;
    done = CheckConverterResult(CallConverter(CONV_EXPORT, stream, 0, slot), slot);
    block = scope.Close();
  });
  if (failure != 0) return 0;
  // Closing can yield a block even when the converter failed, and it is freed here. A block that
  // is returned belongs to the caller.
  if (done == 0 && block != 0) {
    GlobalFree(block);
    return 0;
  }
  return block;
}

// The range is copied, so the caller's need not outlive the call. SEL_TABLE, or a null range with
// another kind, selects the used table from column 1, row 1. A lastUsedColumn of 4 gives a right
// edge of 5; with no current table the edge is column 1.
void SetTransferRange(std::int16_t kind, const CellRange* range) {
  converterState.transferKind = kind;
  if (kind != SEL_TABLE && range != nullptr) {
    converterState.transferRange = *range;
    return;
  }
  const std::int16_t lastColumn =
      tables.currentTable != nullptr ? static_cast<std::int16_t>(tables.currentTable->lastUsedColumn + 1) : 1;
  converterState.transferRange = {1, 1, lastColumn, GetLastUsedRow()};
}

// ---- Progress ---------------------------------------------------------------------------------

int BeginTransferProgress(HWND owner, CATCHBUF* cancel, const char* title, StreamObject* stream, bool writing) {
  // One progress at a time: a nested request returns 0 and leaves the running one untouched.
  if (converterState.progressMode != PROGRESS_NONE || stream == nullptr) return 0;
  const CellRange& range = converterState.transferRange;
  DWORD total = 0;
  if (writing) {
    // Both edges are included: columns 2 to 4 and rows 2 to 11 make 3 * 10 = 30 cells. Reading has
    // no such count beforehand and uses the stream's length instead.
    const std::int32_t width = range.right - range.left + 1, height = range.bottom - range.top + 1;
    total = width > 0 && height > 0 ? static_cast<DWORD>(width * height) : 0;
  } else {
    total = StreamLength(stream);
  }
  SuiteProgressDescriptor descriptor{};
  descriptor.version = 2;
  descriptor.title = title != nullptr ? title : GetSuiteString(writing ? IDS_PROGRESS_WRITING : IDS_PROGRESS_READING);
  descriptor.total = total;
  descriptor.cancel = cancel;
  descriptor.owner = owner != 0 ? owner : lifecycle.hostFrameWindow;
  const HWND control = CreateSuiteProgress(&descriptor);
  if (control == 0) return 0;
  // The state is set only once the control exists, so after a failed start the mode is still
  // PROGRESS_NONE and AdvanceTransferProgress does nothing.
  converterState.progressControl = control;
  converterState.progressStream = stream;
  converterState.progressTotal = total;
  converterState.progressMode = writing ? PROGRESS_CELLS : PROGRESS_STREAM;
  return 1;
}

// May be called repeatedly or with nothing running, which ConvertFile relies on. The handle is
// cleared before the control is destroyed, so a call arriving meanwhile would not destroy it
// twice.
void EndTransferProgress() {
  if (converterState.progressControl != 0) {
    const HWND control = converterState.progressControl;
    converterState.progressControl = 0;
    DestroySuiteProgress(control);
  }
  converterState.progressStream = nullptr;
  converterState.progressMode = PROGRESS_NONE;
  converterState.progressTotal = 0;
}

void AdvanceTransferProgress(std::int16_t column, std::int16_t row) {
  DWORD position = 0;
  if (converterState.progressMode == PROGRESS_CELLS) {
    const CellRange& range = converterState.transferRange;
    const std::int64_t width = range.right - range.left + 1;
    // Counts cells row by row, starting at 1. In columns 2 to 4 and rows 2 to 11, column 3 of row
    // 4 gives (4 - 2) * 3 + 2 = 8. Cells outside the range are held between 0 and the total on the
    // next line.
    const std::int64_t at = (row - range.top) * width + (column - range.left + 1);
    position = at <= 0 ? 0 : at >= converterState.progressTotal ? converterState.progressTotal : static_cast<DWORD>(at);
  } else if (converterState.progressMode == PROGRESS_STREAM) {
    // A seek by 0 from the current position only reports where the stream stands; column and row
    // play no part when reading.
    const std::int32_t at = SEEKSTREAM(converterState.progressStream, 0, 1);
    position = at < 0 ? 0 : static_cast<DWORD>(at);
  } else {
    return;
  }
  SetSuiteProgress(converterState.progressControl, position);
}

// The control and the libraries must go first, since the assignment wipes the handles needed to
// release them.
void ResetConverterStateForTests() {
  EndTransferProgress();
  FreeConverters();
  converterState = ConverterState{};
}
