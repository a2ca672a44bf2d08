// The link hooks over the current table's DDE link table.
#include "module/links.h"

#include <cstring>

#include "core/lifecycle.h"
#include "core/table.h"
#include "exchange/ddelinks.h"
#include "exchange/files/reader.h"
#include "exchange/files/writer.h"
#include "exchange/stream.h"
#include "formula/code.h"
#include "formula/compiler.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "platform/kernel/memory.h"
#include "sheetui/undo.h"

namespace {

// Connects the formula compiler, recalculation, evaluator and DDE client to the link table of the
// current table. InstallLinkHooks hands them the functions here, which fetch the link array anew
// on each call, so they follow whichever table is current and answer with a neutral result when
// there is none. Link data in another format is turned into a value table by way of a scratch
// table.
LinkArray* Links() { return tables.currentTable != nullptr ? &tables.currentTable->ddeLinks : nullptr; }
HWND TableWindow() { return tables.currentTable != nullptr ? tables.currentTable->tableWindow : 0; }

// The index is cleared first, so without a current table the caller gets an empty one. Only a
// newly added link asks for an update.
void FindOrAdd(const char* server, const char* topic, const char* item, LinkIndex* index) {
  *index = LinkIndex{};
  LinkArray* links = Links();
  if (links == nullptr) return;
  if (FindOrAddLink(links, server, topic, item, index, 0, false)) tables.currentTable->linksNeedUpdate = 1;
}

void DropUnreferenced(const LinkIndex& index) {
  if (LinkArray* links = Links()) DropUnreferencedLink(links, index, TableWindow());
}

void AddReference(const LinkIndex& index) {
  if (LinkArray* links = Links()) AddRefLinkItem(links, index);
}

// Without a table there is nothing to release, which counts as success. The last argument is false
// while an undo is being restored.
int ReleaseReference(const LinkIndex& index) {
  LinkArray* links = Links();
  return links != nullptr ? ReleaseLinkItem(links, index, TableWindow(), undo.undoRestoring == 0) : 1;
}

// A formula stored while a file is read: its link comes from the file with the saved data.
int ReadSavedLink(std::uint8_t* token) {
  LinkArray* links = Links();
  char server[LINK_NAME_SIZE], topic[LINK_NAME_SIZE], item[LINK_NAME_SIZE];
  HGLOBAL data = 0;
  LinkIndex index;
  // The token still holds the file's index. It serves to look up the names and data saved there,
  // under which the link is then found or added in this table.
  bool found = links != nullptr &&
               ReadSavedLinkValue(server, topic, item, ReadLinkIndex(token + EXTERNAL_LINK_OFFSET), &data);
  if (found) {
    const bool fresh = FindOrAddLink(links, server, topic, item, &index, data, true);
    found = index.item >= 0;
    if (found) tables.currentTable->linksNeedUpdate = fresh ? 1 : 0;
  } else if (data != 0) {
    // Reached only when the link wasn't read; otherwise the block has been handed to FindOrAddLink
    // and must not be freed here.
    GlobalFree(data);
  }
  // An index of the file that names nothing here must not name another table's link.
  WriteLinkIndex(token + EXTERNAL_LINK_OFFSET, found ? index : LinkIndex{});
  return found ? 1 : 0;
}

// A nonzero link block position marks a file being read.
bool ReadingFile() { return ddeLinkState.linkBlockPosition != 0; }

int GetLinkValue(const LinkIndex& index, std::uint8_t* dataWord, int itemRow, int itemColumn, CellEvalValue* value) {
  LinkArray* links = Links();
  HGLOBAL data = 0;
  if (links == nullptr || !GetLinkItemData(links, index, &data)) return 0;
  // Puts the data handle into the formula's code, even if the lookup below then finds no value.
  WriteCodeWord(dataWord, data);
  // Static because a text result points into it after the return; the next call overwrites that
  // text.
  static BYTE cell[256];
  // Rows and columns of the item count from 1, those of the value table from 0: item row 1, column
  // 3 reads row 0, column 2.
  const int kind = LookupValueTableCell(data, static_cast<std::int16_t>(itemColumn - 1),
                                        static_cast<std::int16_t>(itemRow - 1), cell, sizeof cell);
  switch (kind) {
    case 1:
      value->tag = EV_NUMBER;
      // Copied bytewise, since a byte buffer needn't be aligned for a double.
      std::memcpy(&value->number, cell, sizeof value->number);
      return 1;
    case 2:
      value->tag = EV_TEXT;
      value->text = reinterpret_cast<const char*>(cell);
      return 1;
    case 3:
      value->tag = EV_TEXT;
      value->text = " ";
      return 1;
    default:
      return 0;
  }
}

bool IsPasteableLinkFormat(WORD format) {
  // Zero is excluded because a clipboard format whose registration failed is 0 too and would
  // match.
  return format != 0 && (format == lifecycle.cfBraxel || format == lifecycle.cfBraxelTable ||
                         IsConverterImportFormat(format));
}

}  // namespace

// Works in a scratch table so that the current one stays untouched. Once pushed, it has to be
// popped on every path. Returns 0 if nothing could be read, and also for cfBraxelTable, which
// neither branch reads.
HGLOBAL ConvertLinkDataToValueTable(HGLOBAL block, WORD format) {
  if (block == 0 || PushTempTable() == 0) return 0;
  HGLOBAL result = 0;
  CellRange range{1, 1, 1, 1};
  std::int16_t kind = SEL_CELLS;
  bool read = false;
  if (format == lifecycle.cfBraxel) {
    StreamScope scope;
    scope.Run([&] {
      if (scope.Open(block, STREAM_READ | STREAM_MEMORY) == nullptr) return;
      // The native stream brings its own range and selection kind, which replace the defaults and
      // are passed on to the value table.
      kind = ReadStreamRange(&range);
      read = ReadTableRecords(&range, &range, SEL_TABLE, SEL_TABLE, nullptr, 0) != 0;
      scope.Close();
    });
  } else if (format != lifecycle.cfBraxelTable) {
    read = ImportLinkDataViaConverter(block, format);
    // The data is what the converter put into the scratch table, from A1.
    range = WholeTableRange();
  }
  if (read) {
    StreamScope scope;
    scope.Run([&] {
      // Has to happen before PopTempTable, while the scratch table is still the current one.
      if (scope.Open(0, STREAM_WRITE | STREAM_MEMORY) == nullptr) return;
      WriteValueTable(&range, kind);
      result = scope.Close();
    });
  }
  PopTempTable();
  return result;
}

// Must run before formulas with links are compiled, read or evaluated, as they reach the link
// table through these hooks.
void InstallLinkHooks() {
  FormulaLinkHooks compile;
  compile.findOrAddLink = FindOrAdd;
  compile.dropUnreferencedLink = DropUnreferenced;
  SetFormulaLinkHooks(compile);
  RecalcLinkHooks registration;
  registration.addReference = AddReference;
  registration.readSavedLink = ReadSavedLink;
  registration.releaseReference = ReleaseReference;
  registration.readingFile = ReadingFile;
  SetRecalcLinkHooks(registration);
  EvalLinkHooks evaluation;
  evaluation.getLinkValue = GetLinkValue;
  SetEvalLinkHooks(evaluation);
  ddeClientHooks.isPasteableFormat = IsPasteableLinkFormat;
  ddeClientHooks.convertToValueTable = ConvertLinkDataToValueTable;
}
