// The formula engine's link hooks over the current table's DDE link table.
#include "module/links.h"

#include "core/table.h"
#include "exchange/ddelinks.h"
#include "formula/compiler.h"
#include "formula/recalc.h"

namespace {

LinkArray* Links() { return tables.currentTable != nullptr ? &tables.currentTable->ddeLinks : nullptr; }
HWND TableWindow() { return tables.currentTable != nullptr ? tables.currentTable->tableWindow : 0; }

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

int ReleaseReference(const LinkIndex& index) {
  LinkArray* links = Links();
  return links != nullptr ? ReleaseLinkItem(links, index, TableWindow()) : 1;
}

// The saved link values of a file are read with its link block, which the native reader does not
// read yet: nothing is found.
int ReadSavedLink(std::uint8_t*) { return 0; }

bool ReadingFile() { return ddeLinkState.linkBlockPosition != 0; }

}  // namespace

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
}
