// The packed block: the writer gathers the built-in and user codes with their locale records, and
// the reader merges a block's codes into a client, translating the file's FormatIds.
#include "numfmt/formatpack.h"

#include <cstring>

#include "core/bytes.h"
#include "numfmt/formattable.h"
#include "numfmt/formattableInt.h"
#include "numfmt/intl.h"
#include "platform/kernel/memory.h"

using namespace format_table;

namespace {

// Packing walks the built-in codes and then the client's map slots, writing an index byte for each
// and a counted text for those that still have a code. Merging first measures the whole block
// without touching the client, then walks the same entries again, reusing a matching code or
// adding a node and a map slot. The new ids replace the start of the caller's block. During a
// merge the target client is made current, because the searches and counts it calls work on the
// current client.
constexpr int PACK_RECORD_ROOM = 200;

// Five fixed bytes plus 200 records of 21 bytes give 4205. An entry needs at most 258 bytes: its
// index byte, a locale byte, a length byte and 255 characters. For the 30 built-ins alone that is
// 11945.
int PackedAllocation(int n) { return n * 258 + 4205; }

}  // namespace

BYTE* PackFormatTable(WORD clientIndex, WORD* size) {
  FormatClient* client = ClientAt(clientIndex);
  if (client == nullptr) return nullptr;
  const int n = BUILTIN_FORMAT_COUNT + client->mapCount;
  const HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(PackedAllocation(n)));
  if (handle == 0) return nullptr;
  auto* block = static_cast<BYTE*>(GlobalLock(handle));
  if (block == nullptr) {
    GlobalFree(handle);
    return nullptr;
  }
  block[2] = BUILTIN_FORMAT_COUNT;
  block[3] = static_cast<BYTE>(n);
  LocaleRecord current;
  MakeLocaleRecord(&current);
  // The number of records is known only after the user codes have been walked, so the entries are
  // first written beyond the room for 200 records and moved down later. With n = 30 and one record
  // they are built at offset 4235 and end up at 56.
  const int recordsAt = 5 + n;
  WriteLocaleRecord(current, block + recordsAt);
  int k = 1;
  int blockRecordOf[MAX_USER_CODES + 1];
  // Maps a client locale index to its record in the block, -1 while unwritten, so codes that share
  // settings share one record.
  for (int& r : blockRecordOf) r = -1;
  BYTE* entries = block + recordsAt + LOCALE_RECORD_SIZE * PACK_RECORD_ROOM;
  int entryBytes = 0;
  const auto putEntry = [&](int locale, const char* code) {
    const int length = static_cast<int>(std::strlen(code));
    entries[entryBytes++] = static_cast<BYTE>(locale);
    entries[entryBytes++] = static_cast<BYTE>(length);
    std::memcpy(entries + entryBytes, code, static_cast<std::size_t>(length));
    entryBytes += length;
  };
  char expanded[CODE_BUFFER_SIZE];
  for (int id = 0; id < BUILTIN_FORMAT_COUNT; ++id) {
    block[4 + id] = static_cast<BYTE>(id);
    const char* code = BuiltinCode(id, expanded, sizeof expanded);
    // When a currency code cannot be expanded under the current settings, its unexpanded template
    // is packed, so the entry still exists and the later ones keep their places.
    putEntry(0, code != nullptr ? code : numberFormats.builtinById[id]->code);
  }
  for (int i = 0; i < client->mapCount; ++i) {
    BYTE nodeId = client->userMap[i];
    const FormatCodeNode* node = nodeId == MAP_SLOT_DELETED ? nullptr : NodeById(client, nodeId);
    // A slot without a node is written as deleted and gets no entry. The reader finds entries by
    // counting index bytes, so one without its entry would shift all that follow.
    if (node == nullptr) nodeId = MAP_SLOT_DELETED;
    block[4 + BUILTIN_FORMAT_COUNT + i] = nodeId;
    if (node == nullptr) continue;
    int locale = 0;
    if (node->localeIndex >= 0) {
      int& record = blockRecordOf[node->localeIndex];
      if (record < 0) {
        record = k++;
        WriteLocaleRecord(client->locales[node->localeIndex], block + recordsAt + LOCALE_RECORD_SIZE * record);
      }
      locale = record;
    }
    putEntry(locale, node->code);
  }
  block[4 + n] = static_cast<BYTE>(k);
  BYTE* entriesTo = block + recordsAt + LOCALE_RECORD_SIZE * k;
  // Source and destination can overlap, hence memmove; the memset below then clears what remains
  // of the staged copy.
  std::memmove(entriesTo, entries, static_cast<std::size_t>(entryBytes));
  const int total = recordsAt + LOCALE_RECORD_SIZE * k + entryBytes;
  std::memset(entriesTo + entryBytes, 0, static_cast<std::size_t>(PackedAllocation(n) - total));
  WriteLE16(block, static_cast<std::uint16_t>(total));
  if (size != nullptr) *size = static_cast<WORD>(total);
  return block;
}

int MergeFormatTable(WORD clientIndex, BYTE* block, WORD* size) {
  if (ClientAt(clientIndex) == nullptr || block == nullptr || size == nullptr) return 0;
  // Every count and length inside the block is checked against its size before anything changes.
  const int available = *size;
  if (available < 5) return 0;
  const int total = ReadLE16(block);
  if (total > available || block[2] != BUILTIN_FORMAT_COUNT) return 0;
  const int n = block[3];
  if (n < BUILTIN_FORMAT_COUNT || n > BUILTIN_FORMAT_COUNT + MAX_MAP_SLOTS || 5 + n > total) return 0;
  for (int i = 0; i < BUILTIN_FORMAT_COUNT; ++i) {
    if (block[4 + i] != i) return 0;
  }
  const int k = block[4 + n];
  const int recordsAt = 5 + n;
  // At least one record is required because record 0 is read unconditionally further down.
  if (k < 1 || recordsAt + LOCALE_RECORD_SIZE * k > total) return 0;
  const int entriesAt = recordsAt + LOCALE_RECORD_SIZE * k;
  {
    int at = entriesAt;
    for (int i = 0; i < n; ++i) {
      if (block[4 + i] == MAP_SLOT_DELETED) continue;
      // The two header bytes must lie inside the data before they are read, and a locale index
      // below k keeps the later record lookup within the block.
      if (at + 2 > total || block[at] >= k) return 0;
      at += 2 + block[at + 1];
      if (at > total) return 0;
    }
  }
  const int previous = numberFormats.currentClient;
  numberFormats.currentClient = clientIndex;
  FormatClient* client = CurrentFormatClient();

  LocaleRecord current;
  MakeLocaleRecord(&current);
  BYTE currentBytes[LOCALE_RECORD_SIZE];
  WriteLocaleRecord(current, currentBytes);
  LocaleRecord first;
  ReadLocaleRecord(block + recordsAt, &first);
  const bool sameSettings = std::memcmp(block + recordsAt, currentBytes, LOCALE_RECORD_SIZE) == 0 ||
                            std::strcmp(first.currency, current.currency) == 0;
  // With equal settings, or just the same currency text, built-in ids stand for themselves.
  // Otherwise ids 8 to 11 go through the search below and may become user codes: file id 9 is
  // looked up, while file id 12 stays 12.
  const int start = sameSettings ? BUILTIN_FORMAT_COUNT : 0;

  // The block's records become client records on first use: -2 not yet translated.
  std::int16_t translated[256];
  for (auto& t : translated) t = -2;
  BYTE result[256];
  bool stopped = false;
  int at = entriesAt;
  for (int i = 0; i < n; ++i) {
    const BYTE indexByte = block[4 + i];
    if (indexByte == MAP_SLOT_DELETED) {
      result[i] = FMT_GENERAL;
      continue;
    }
    const int locale = block[at];
    const int length = block[at + 1];
    char code[CODE_BUFFER_SIZE];
    std::memcpy(code, block + at + 2, static_cast<std::size_t>(length));
    code[length] = '\0';
    // Advancing before the tests below keeps the cursor on the next entry even when this code is
    // skipped or refused.
    at += 2 + length;
    if (i < start || (i < BUILTIN_FORMAT_COUNT && (i < 8 || i > 11))) {
      result[i] = static_cast<BYTE>(i);
      continue;
    }
    if (stopped || client->nodeCount >= MAX_USER_CODES || client->mapCount >= MAX_MAP_SLOTS) {
      stopped = true;  // codes that find no room render as General
      result[i] = FMT_GENERAL;
      continue;
    }
    const BYTE found = FindFormatByCode(code);
    if (found != FMT_NONE) {
      result[i] = found;
      continue;
    }
    std::int16_t& localeIndex = translated[locale];
    if (localeIndex == -2) {
      if (std::memcmp(block + recordsAt + LOCALE_RECORD_SIZE * locale, currentBytes, LOCALE_RECORD_SIZE) == 0) {
        localeIndex = -1;
      } else {
        auto* grown = static_cast<LocaleRecord*>(
            ReallocBlock(client->locales, sizeof(LocaleRecord) * static_cast<std::size_t>(client->localeCount + 1)));
        if (grown == nullptr) {
          stopped = true;
          result[i] = FMT_GENERAL;
          continue;
        }
        client->locales = grown;
        ReadLocaleRecord(block + recordsAt + LOCALE_RECORD_SIZE * locale, &client->locales[client->localeCount]);
        // The result is stored through the reference into translated, so later codes with the same
        // block record reuse this client record.
        localeIndex = client->localeCount++;
      }
    }
    const WORD nodeId = AddFormatCodeNode(&client->codeRing, &client->nodeCount, code, length, localeIndex);
    const int slot = nodeId == 255 ? -1 : AppendMapSlot(client, nodeId);
    if (slot < 0) {
      // The node is taken out again when no slot could be appended, since a node that no slot
      // names could not be reached by a FormatId.
      if (nodeId != 255) RemoveFormatCodeNode(&client->codeRing, &client->nodeCount, NodeById(client, nodeId));
      stopped = true;
      result[i] = FMT_GENERAL;
      continue;
    }
    result[i] = static_cast<BYTE>(FMT_FIRST_USER + slot);
  }
  // A record appended for a code that was then found or refused is used by no node: drop it.
  for (int c = client->localeCount - 1; c >= 0; --c) {
    if (CountCodesOfLocale(static_cast<std::int16_t>(c)) == 0) RemoveLocaleRecord(client, c);
  }
  numberFormats.currentClient = previous;
  InvalidateShapes();
  std::memcpy(block, result, static_cast<std::size_t>(n));
  block[n] = FMT_GENERAL;  // a file FormatId equal to n has no entry: General
  *size = static_cast<WORD>(n + 1);
  return 1;
}
