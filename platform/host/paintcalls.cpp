// The host's answers to the painter, set by tests per tag manager and cell.
#include "platform/host/paintcalls.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace {

using CellKey = std::tuple<const TagManager*, std::int16_t, std::int16_t>;

// Answers the painter's questions about cells and file names from tables that tests fill
// beforehand, and counts the questions. The setters store an answer under a tag manager, or under
// null to serve all of them, and the queries prefer the specific entry. Everything is in one
// shared record, which the reset replaces as a whole.
struct HostPaintCalls {
  std::map<CellKey, std::int16_t> types;
  std::map<CellKey, std::int16_t> sides;
  int queries = 0;
  int pictures = 0;
  HWND lastPicture = 0;
  std::map<const TagManager*, std::string> fileNames;
};

HostPaintCalls& Calls() {
  static HostPaintCalls calls;
  return calls;
}

// The answer for the tag manager's cell, else the one set for every tag manager, else 0.
std::int16_t Lookup(const std::map<CellKey, std::int16_t>& answers, const TagManager* tagManager, std::int16_t row,
                    std::int16_t column) {
  if (const auto own = answers.find({tagManager, row, column}); own != answers.end()) return own->second;
  // Reached only when the tag manager has no entry of its own. A stored 0 counts as an entry: with
  // 5 set under null and 0 under this manager, the answer is 0.
  if (const auto any = answers.find({nullptr, row, column}); any != answers.end()) return any->second;
  return 0;
}

const char paletteData[16] = "host palette";

}  // namespace

const void* GETLPAPPPALETTEDATA() { return paletteData; }

std::int16_t TMGETCELLTAGTYPE(TagManager* tagManager, std::int16_t row, std::int16_t column) {
  // Both cell queries raise this one counter, whether or not an answer was set.
  ++Calls().queries;
  return Lookup(Calls().types, tagManager, row, column);
}

std::int16_t TMGETHIGHLIGHTINFO(TagManager* tagManager, std::int16_t row, std::int16_t column) {
  ++Calls().queries;
  return Lookup(Calls().sides, tagManager, row, column);
}

void TMONCREATEPICTURE(TagManager*, HWND tableWindow) {
  ++Calls().pictures;
  Calls().lastPicture = tableWindow;
}

void SetCellTagTypeForTests(TagManager* tagManager, std::int16_t row, std::int16_t column, std::int16_t type) {
  Calls().types[{tagManager, row, column}] = type;
}

void SetHighlightInfoForTests(TagManager* tagManager, std::int16_t row, std::int16_t column, std::int16_t sides) {
  Calls().sides[{tagManager, row, column}] = sides;
}

std::int16_t TMGETCURRENTFILENAME(TagManager* tagManager, char* buffer, std::int16_t size) {
  // Without room for even the terminator nothing is written; a size of 0 or less must not reach
  // the subtraction below, where it would turn into a huge unsigned length.
  if (buffer == nullptr || size <= 0) return 0;
  const auto& names = Calls().fileNames;
  auto found = names.find(tagManager);
  if (found == names.end()) found = names.find(nullptr);
  const std::string name = found != names.end() ? found->second : std::string();
  // One byte is kept for the terminator: with size 8, "REPORT.XLS" is cut to the 7 characters
  // "REPORT." and 7 is returned.
  const std::size_t length = std::min(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
  return static_cast<std::int16_t>(length);
}

void SetCurrentFileNameForTests(TagManager* tagManager, const char* name) {
  Calls().fileNames[tagManager] = name != nullptr ? name : "";
}

int GetTagQueryCount() { return Calls().queries; }
int GetCreatePictureCount() { return Calls().pictures; }
HWND GetLastCreatePictureWindow() { return Calls().lastPicture; }
void ResetHostPaintCallsForTests() { Calls() = HostPaintCalls{}; }
