// Fuzz target for the formula compiler and for the check of formula records from outside.
//
// Input: byte 0 chooses the size of the caller's buffer (12 to 250 bytes, allocated exactly, so
// that AddressSanitizer sees any write past it); the rest, up to its first NUL, is the formula
// text. A compile that succeeds must give a record that passes ValidateFormulaCode and walks
// inside its block; a compile that fails must leave no link entered. The same bytes, read as a
// record, must be refused or walk inside their block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formula/code.h"
#include "formula/compiler.h"
#include "formula/keywords.h"

namespace {

// A link table whose entries only the compiler adds and removes: every link has no reference.
std::vector<std::string> linkNames;

void FindOrAddLink(const char* server, const char* topic, const char* item, LinkIndex* index) {
  const std::string name = std::string(server) + "|" + topic + "|" + item;
  if (std::strlen(server) > MAX_LINK_NAME || std::strlen(topic) > MAX_LINK_NAME || std::strlen(item) > MAX_LINK_NAME) std::abort();
  for (std::size_t i = 0; i < linkNames.size(); ++i) {
    if (linkNames[i] == name) {
      index->server = index->topic = index->item = static_cast<std::int16_t>(i);
      return;
    }
  }
  linkNames.push_back(name);
  index->server = index->topic = index->item = static_cast<std::int16_t>(linkNames.size() - 1);
}

void DropUnreferencedLink(const LinkIndex& index) {
  if (index.item >= 0 && static_cast<std::size_t>(index.item) < linkNames.size()) linkNames[static_cast<std::size_t>(index.item)].clear();
}

std::size_t CountLinks() {
  std::size_t n = 0;
  for (const std::string& name : linkNames) n += !name.empty();
  return n;
}

// Walks a record that passed the check with the trusting walkers; aborts when one leaves the block.
void WalkValidRecord(std::uint8_t* record, int blockLength) {
  int position = FORMULA_CODE_START;
  while (record[position] != 0) {
    position += GetTokenLength(record + position);
    if (position >= blockLength) std::abort();
  }
  if (position != record[1] - 2 || FormulaBlockLength(record) > blockLength) std::abort();
  ComputeFormulaFlags(record);
}

bool Setup() {
  if (LoadFormulaKeywords() != 1) std::abort();
  FormulaLinkHooks hooks;
  hooks.findOrAddLink = FindOrAddLink;
  hooks.dropUnreferencedLink = DropUnreferencedLink;
  SetFormulaLinkHooks(hooks);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size == 0) return 0;
  linkNames.clear();

  const int capacity = EMPTY_FORMULA_VALUE_OFFSET + 8 + data[0] % (MAX_FORMULA_RECORD - 11);
  const std::string text(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
  const std::unique_ptr<std::uint8_t[]> record(new std::uint8_t[static_cast<std::size_t>(capacity)]);
  const CompileError error = CompileFormulaCode(text.c_str(), record.get(), capacity);
  if (error < CE_NONE || error > COMPILE_ERROR_COUNT) std::abort();
  if (record[1] + 8 > capacity) std::abort();
  if (error == CE_NONE) {
    const int length = FormulaBlockLength(record.get());
    if (ValidateFormulaCode(record.get(), length) != 1) std::abort();
    WalkValidRecord(record.get(), length);
    DiscardFormulaLinks(record.get());
  }
  if (CountLinks() != 0) std::abort();

  // The raw bytes as a record from a file.
  const std::unique_ptr<std::uint8_t[]> raw(new std::uint8_t[size]);
  std::memcpy(raw.get(), data, size);
  if (ValidateFormulaCode(raw.get(), static_cast<int>(size)) == 1) WalkValidRecord(raw.get(), static_cast<int>(size));
  return 0;
}
