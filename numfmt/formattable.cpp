// The number-format table: built-in and user codes, clients, categories, searches and rendering
// for callers (the packed block of files and the clipboard is formatpack.cpp).
#include "numfmt/formattable.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/subheap.h"
#include "core/table.h"
#include "numfmt/formatcode.h"
#include "numfmt/formattableInt.h"
#include "platform/kernel/memory.h"
#include "platform/suite/suite.h"
#include "platform/user/text.h"
#include "platform/user/window.h"

// The table keeps one shared ring of built-in codes and, for each client, a ring of user codes, a
// slot map and locale records. A FormatId below 30 names a built-in; from 30 on it goes through
// the current client's map to a node id and then to the node in the ring. Categories, texts,
// searches and rendering all start from that lookup. A client has to be registered, which also
// creates the heap and loads the built-ins, and then selected before its user codes can be used.
// Changes to codes or to the selected client advance a generation number that outdates the cached
// shape searches.
NumberFormatState numberFormats;

using namespace format_table;

namespace {

constexpr WORD NUMBER_FORMAT_HEAP_ID = 0x4E46;  // "NF"
constexpr int BUILTIN_BUFFER_SIZE = 80;
constexpr int DEFAULT_LENGTH = 24;  // the buffer of a caller that gives no length
const char* const INVALID_FORMAT_TEXT = "#Inv. format";
const TextAttributes MODULE_DEFAULT_ATTRIBUTES = {0, 10, 0, 0, 0, 0, 0, {}};

NumberFormatState& nf = numberFormats;

char Upper(char c) { return static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c))); }

// Allocations never unwind from here: a failed allocation becomes the failure value of the
// operation (255 for ids, 0 otherwise), so the registration of a recovery point is set aside for
// the call.
void* AllocBlock(std::size_t n) {
  // The size is narrowed to a WORD for the heap call, so an oversized request is refused here
  // before the cast could shorten it.
  if (nf.heap == 0 || n == 0 || n > MAX_HEAP_REQUEST) return nullptr;
  CATCHBUF* saved = SetHeapErrorCatch(nullptr);
  void* p = AllocHeapBlock(nf.heap, static_cast<WORD>(n));
  SetHeapErrorCatch(saved);
  return p;
}

// A deleted slot still counts as valid here: with three slots, ids 30 to 32 pass even if 31 was
// deleted. Callers that need a code must also handle a null node. Without a client just the
// built-ins and General pass.
bool IsValidId(const FormatClient* client, int id) {
  if (id == FMT_GENERAL) return true;
  const int mapCount = client != nullptr ? client->mapCount : 0;
  return id >= 0 && id < FMT_FIRST_USER + mapCount;
}

// The node of a user FormatId, or null (deleted slot, missing node, no client).
FormatCodeNode* UserNode(const FormatClient* client, int id) {
  if (client == nullptr || id < FMT_FIRST_USER || id >= FMT_FIRST_USER + client->mapCount) return nullptr;
  const BYTE nodeId = client->userMap[id - FMT_FIRST_USER];
  if (nodeId == MAP_SLOT_DELETED) return nullptr;
  return FindFormatCodeNode(client->codeRing, client->nodeCount, nodeId, nullptr);
}

// Null means the node has no settings of its own, which its localeIndex expresses as -1.
const LocaleRecord* NodeLocale(const FormatClient* client, const FormatCodeNode* node) {
  if (node->localeIndex < 0 || client == nullptr || node->localeIndex >= client->localeCount) return nullptr;
  return &client->locales[node->localeIndex];
}

int MapSlotOfNode(const FormatClient* client, WORD nodeId) {
  for (int i = client->mapCount - 1; i >= 0; --i) {
    if (client->userMap[i] == nodeId) return i;
  }
  return -1;
}

// "am/pm" in any case at the start of the text.
bool CompareAmPm(const char* p) {
  const char* word = "AM/PM";
  for (int i = 0; i < 5; ++i) {
    if (Upper(p[i]) != word[i]) return false;
  }
  return true;
}

bool IsDigitPlaceholder(char c) { return c == '0' || c == '#'; }
bool IsShapeRunLetter(char c) { return c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 's'; }

void CopyInvalidText(char* buffer, int size) {
  if (size > 0) lstrcpyn(buffer, INVALID_FORMAT_TEXT, size);
}

// The old before->prev is needed twice, so it is overwritten last. The ring's head pointer is left
// alone; the caller moves it when the new node belongs in front.
void LinkBefore(FormatCodeNode* node, FormatCodeNode* before) {
  node->next = before;
  node->prev = before->prev;
  before->prev->next = node;
  before->prev = node;
}

}  // namespace

namespace format_table {

// Cached shape results carry the generation they were found in, so one increment outdates them
// without clearing the cache. Code that changes a format text, a slot or the current client has to
// call this, or searches may return ids that no longer fit.
void InvalidateShapes() { ++nf.shapeGeneration; }

// Callers keep the result in a separate variable and store it only when it is not null, so a
// failed resize leaves them with their old pointer.
void* ReallocBlock(void* p, std::size_t n) {
  if (p == nullptr) return AllocBlock(n);
  if (n == 0 || n > MAX_HEAP_REQUEST) return nullptr;
  CATCHBUF* saved = SetHeapErrorCatch(nullptr);
  void* q = ReallocHeapBlock(nf.heap, p, static_cast<WORD>(n));
  SetHeapErrorCatch(saved);
  return q;
}

void FreeBlock(void* p) {
  if (p != nullptr && nf.heap != 0) FreeHeapBlock(nf.heap, p);
}

FormatClient* ClientAt(int index) {
  if (nf.clients == nullptr || index < 0 || index >= nf.clientCount || !nf.clients[index].inUse) return nullptr;
  return &nf.clients[index];
}

// Use the returned pointer, not the buffer: the buffer is filled just for ids 8 to 11, and other
// built-ins return the node's own text. Null means an id outside the built-ins, an unloaded table
// or a currency template that could not be expanded.
const char* BuiltinCode(int id, char* buffer, int size) {
  const FormatCodeNode* node = id >= 0 && id < BUILTIN_FORMAT_COUNT ? nf.builtinById[id] : nullptr;
  if (node == nullptr) return nullptr;
  if (id < 8 || id > 11) return node->code;
  // Expansions are kept until the currency forms change: every search and rendering uses them.
  if (nf.currencyForms[0] != intl.settings.iCurrency || nf.currencyForms[1] != intl.settings.iNegCurr) {
    std::memset(nf.currencyExpanded, 0, sizeof nf.currencyExpanded);
    nf.currencyForms[0] = intl.settings.iCurrency;
    nf.currencyForms[1] = intl.settings.iNegCurr;
  }
  const int k = id - 8;
  if (!nf.currencyExpanded[k]) {
    // A failed expansion is not marked as done, so the next request tries again.
    if (!ExpandCurrencyCode(node->code, nf.currencyCodes[k], CODE_BUFFER_SIZE)) return nullptr;
    nf.currencyExpanded[k] = true;
  }
  if (buffer != nullptr && size > 0) {
    lstrcpyn(buffer, nf.currencyCodes[k], size);
    return buffer;
  }
  return nf.currencyCodes[k];
}

// The returned slot plus 30 is the FormatId. Slots are not reused, so the number of slots can
// exceed the number of codes. When growing fails, the map and its count are unchanged.
int AppendMapSlot(FormatClient* client, WORD nodeId) {
  if (client->mapCount >= MAX_MAP_SLOTS) return -1;
  auto* grown = static_cast<BYTE*>(ReallocBlock(client->userMap, static_cast<std::size_t>(client->mapCount + 1)));
  if (grown == nullptr) return -1;
  client->userMap = grown;
  client->userMap[client->mapCount] = static_cast<BYTE>(nodeId);
  InvalidateShapes();
  return client->mapCount++;
}

FormatCodeNode* NodeById(FormatClient* client, WORD id) {
  return FindFormatCodeNode(client->codeRing, client->nodeCount, id, nullptr);
}

// Closes the gap at c and lowers the index of nodes that pointed above it: with records 0 to 2,
// removing 1 moves record 2 to 1 and nodes naming 2 now name 1. A node that still names c is not
// adjusted, so c must be unused or belong to a node about to be removed.
void RemoveLocaleRecord(FormatClient* client, int c) {
  for (int i = c; i + 1 < client->localeCount; ++i) client->locales[i] = client->locales[i + 1];
  --client->localeCount;
  FormatCodeNode* node = client->codeRing;
  for (int i = 0; i < client->nodeCount; ++i, node = node->next) {
    if (node->localeIndex > c) --node->localeIndex;
  }
  if (client->localeCount == 0) {
    FreeBlock(client->locales);
    client->locales = nullptr;
  } else if (void* shrunk = ReallocBlock(client->locales, sizeof(LocaleRecord) * static_cast<std::size_t>(client->localeCount))) {
    client->locales = static_cast<LocaleRecord*>(shrunk);
  }
}

}  // namespace format_table

void ResetNumberFormatState() {
  // Nodes, maps, locale records and the client array all live in this heap, so destroying it
  // releases them together. The state is reset right after it because its pointers are then stale.
  if (nf.heap != 0) DestroySubHeap(nf.heap);
  nf = NumberFormatState{};
}

FormatClient* CurrentFormatClient() { return ClientAt(nf.currentClient); }

// Returns null when the structures agree, otherwise a text for the first disagreement found. It
// tests the rules the other functions rely on: closed rings with rising ids, one slot for a node,
// locale indices in range and no unused locale record.
const char* CheckFormatClient(int clientIndex) {
  const auto checkRing = [](FormatCodeNode* ring, int count) -> const char* {
    if (count == 0) return ring == nullptr ? nullptr : "an empty ring has a head";
    const FormatCodeNode* node = ring;
    int previousId = -1;
    for (int i = 0; i < count; ++i) {
      if (node == nullptr || node->next == nullptr || node->next->prev != node) return "the ring is broken";
      if (static_cast<int>(node->id) <= previousId) return "the ring is out of order";
      previousId = node->id;
      node = node->next;
    }
    return node == ring ? nullptr : "the ring's length differs from its count";
  };
  if (const char* problem = checkRing(nf.builtinRing, nf.builtinCount)) return problem;
  const FormatClient* client = ClientAt(clientIndex);
  if (client == nullptr) return "no such client";
  if (const char* problem = checkRing(client->codeRing, client->nodeCount)) return problem;
  if (client->nodeCount > MAX_USER_CODES) return "too many user codes";
  if (client->mapCount > MAX_MAP_SLOTS) return "too many map slots";
  int named = 0;
  for (int i = 0; i < client->mapCount; ++i) {
    const BYTE id = client->userMap[i];
    if (id == MAP_SLOT_DELETED) continue;
    ++named;
    if (FindFormatCodeNode(client->codeRing, client->nodeCount, id, nullptr) == nullptr) return "a slot names no node";
    for (int j = i + 1; j < client->mapCount; ++j) {
      if (client->userMap[j] == id) return "two slots name one node";
    }
  }
  // The slots counted here name existing nodes and no node twice, so equal counts prove that each
  // node has exactly one slot.
  if (named != client->nodeCount) return "a node is named by no slot";
  const FormatCodeNode* node = client->codeRing;
  std::int16_t used[MAX_USER_CODES + 1] = {};
  for (int i = 0; i < client->nodeCount; ++i, node = node->next) {
    if (node->localeIndex < -1 || node->localeIndex >= client->localeCount) return "a locale index is out of range";
    if (node->localeIndex >= 0 && node->localeIndex <= MAX_USER_CODES) ++used[node->localeIndex];
  }
  for (int i = 0; i < client->localeCount && i <= MAX_USER_CODES; ++i) {
    if (used[i] == 0) return "a locale record is unused";
  }
  return nullptr;
}

// ---- rings --------------------------------------------------------------------------------------

WORD AddFormatCodeNode(FormatCodeNode** ring, std::int16_t* count, const char* text, int length,
                       std::int16_t localeIndex) {
  // Returns the new node's id, with 255 for failure. Text beyond MAX_CODE_LENGTH is cut, and the
  // text need not be terminated.
  if (text == nullptr || length < 1 || *count >= 32767) return 255;
  auto* node = static_cast<FormatCodeNode*>(AllocBlock(sizeof(FormatCodeNode)));
  if (node == nullptr) return 255;
  const int n = length > MAX_CODE_LENGTH ? MAX_CODE_LENGTH : length;
  std::memcpy(node->code, text, static_cast<std::size_t>(n));
  node->code[n] = '\0';
  node->localeIndex = localeIndex;
  if (*ring == nullptr) {
    node->id = 0;
    node->next = node->prev = node;
    *ring = node;
  } else {
    FormatCodeNode* at = *ring;
    int i = 0;
    // Ids rise around the ring, so position i holds id i until the first gap, and the new node
    // takes that lowest free id. With ids 0, 1 and 3 the walk stops at node 3 with i = 2. An id
    // freed by a deletion is therefore given out again, which is why a deleted code's slot must
    // stop naming it.
    while (i < *count && at->id <= i) {
      at = at->next;
      ++i;
    }
    node->id = static_cast<WORD>(i);
    LinkBefore(node, at);  // with no gap, `at` is the head again: the node ends the ring
    // A gap at the very front, such as ids 1 and 2, makes the new node 0 the head. With no gap the
    // walk has also come back to the head, but i equals the count and the head stays.
    if (at == *ring && i < *count) *ring = node;
  }
  ++*count;
  InvalidateShapes();
  return node->id;
}

FormatCodeNode* FindFormatCodeNode(FormatCodeNode* ring, std::int16_t count, WORD id, int* position) {
  FormatCodeNode* node = ring;
  for (int i = 0; i < count && node != nullptr; ++i, node = node->next) {
    if (node->id == id) {
      if (position != nullptr) *position = i;
      return node;
    }
    // Ids rise along the ring, so a larger id means the wanted one is absent.
    if (node->id > id) break;
  }
  return nullptr;
}

// Unlinks and frees the node, so the caller's pointer is dead afterwards. The slot naming it and
// its locale record are not touched here; callers settle those themselves.
void RemoveFormatCodeNode(FormatCodeNode** ring, std::int16_t* count, FormatCodeNode* node) {
  if (node == nullptr || *ring == nullptr) return;
  if (node->next == node) {
    *ring = nullptr;
  } else {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (*ring == node) *ring = node->next;
  }
  --*count;
  FreeBlock(node);
  InvalidateShapes();
}

void FreeFormatCodeRing(FormatCodeNode** ring, std::int16_t* count) {
  FormatCodeNode* node = *ring;
  for (int i = 0; i < *count && node != nullptr; ++i) {
    // The link is read before the node is freed. The count ends the loop, because a circular ring
    // has no null at its end.
    FormatCodeNode* next = node->next;
    FreeBlock(node);
    node = next;
  }
  *ring = nullptr;
  *count = 0;
  InvalidateShapes();
}

int CountCodesOfLocale(std::int16_t localeIndex) {
  const FormatClient* client = CurrentFormatClient();
  if (client == nullptr) return 0;
  int n = 0;
  const FormatCodeNode* node = client->codeRing;
  for (int i = 0; i < client->nodeCount; ++i, node = node->next) {
    if (node->localeIndex == localeIndex) ++n;
  }
  return n;
}

// Converts a position in the ring, which is in node id order, to a map slot, which is in order of
// addition. The two differ once a freed id has been reused.
BYTE MapIndexOfUserCode(int position) {
  const FormatClient* client = CurrentFormatClient();
  if (client == nullptr || position < 0 || position >= client->nodeCount) return 255;
  const FormatCodeNode* node = client->codeRing;
  for (int i = 0; i < position; ++i) node = node->next;
  const int slot = MapSlotOfNode(client, node->id);
  return slot < 0 ? 255 : static_cast<BYTE>(slot);
}

// ---- built-in codes and clients ------------------------------------------------------------------

int LoadBuiltinFormats() {
  // Adding to an empty ring in this order gives node ids 0 to 29, so ring order equals FormatId
  // order and the loop below can fill builtinById by walking. A missing string undoes the whole
  // load, leaving a count of 0 so that the next registration tries again.
  for (int id = 0; id < BUILTIN_FORMAT_COUNT; ++id) {
    char text[BUILTIN_BUFFER_SIZE];
    const int length = LoadSuiteString(static_cast<WORD>(IDS_BUILTIN_FORMATS + id), text, sizeof text);
    if (length <= 0 || AddFormatCodeNode(&nf.builtinRing, &nf.builtinCount, text, length, -1) == 255) {
      FreeFormatCodeRing(&nf.builtinRing, &nf.builtinCount);
      std::memset(nf.builtinById, 0, sizeof nf.builtinById);
      return 0;
    }
  }
  FormatCodeNode* node = nf.builtinRing;
  for (int id = 0; id < BUILTIN_FORMAT_COUNT; ++id, node = node->next) nf.builtinById[id] = node;
  std::memset(nf.currencyExpanded, 0, sizeof nf.currencyExpanded);
  ReloadDateOrderFormats();
  return 1;
}

void ReloadDateOrderFormats() {
  // Settings may be reloaded before the built-ins exist, when builtinById still holds null
  // pointers.
  if (nf.builtinCount < BUILTIN_FORMAT_COUNT) return;
  WORD dateId = 0;
  WORD timeId = 0;
  switch (intl.settings.iDate) {
    case 0: dateId = 419; timeId = 425; break;
    case 1: dateId = 500; timeId = 502; break;
    case 2: dateId = 501; timeId = 503; break;
    default: return;
  }
  char text[CODE_BUFFER_SIZE];
  if (LoadSuiteString(dateId, text, sizeof text) > 0) {
    // The text is replaced inside the node, so node pointers and FormatIds stay as they are. If
    // the string cannot be loaded, the previous text remains.
    lstrcpyn(nf.builtinById[12]->code, text, MAX_CODE_LENGTH + 1);
  }
  if (LoadSuiteString(timeId, text, sizeof text) > 0) {
    lstrcpyn(nf.builtinById[18]->code, text, MAX_CODE_LENGTH + 1);
  }
  InvalidateShapes();
}

void ReloadIntlSettings(IntlSettings* settings) {
  ReadIntlSettings(settings);
  ReloadDateOrderFormats();
}

// Returns the client's index, or 255 on failure. The callback table is copied, so the caller's
// need not outlive the call. Registering does not select the client.
BYTE RegisterFormatClient(const FontCallbackTable* callbacks) {
  if (callbacks == nullptr) return 255;
  if (nf.heap == 0) {
    nf.heap = CreateSubHeap(NUMBER_FORMAT_HEAP_ID, 0);
    if (nf.heap == 0) return 255;
  }
  if (nf.builtinCount == 0 && LoadBuiltinFormats() == 0) return 255;
  int slot = -1;
  // A free slot is reused before the array grows. Growing can move the array, so a FormatClient
  // pointer must not be held across a registration.
  for (int i = 0; i < nf.clientCount; ++i) {
    if (!nf.clients[i].inUse) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    if (nf.clientCount >= 255) return 255;
    auto* grown = static_cast<FormatClient*>(
        ReallocBlock(nf.clients, sizeof(FormatClient) * static_cast<std::size_t>(nf.clientCount + 1)));
    if (grown == nullptr) return 255;
    nf.clients = grown;
    slot = nf.clientCount++;
  }
  FormatClient& client = nf.clients[slot];
  // The slot may be raw heap memory or a former client's, so it is reset completely before the
  // fields are set.
  client = FormatClient{};
  client.fontCallbacks = *callbacks;
  client.inUse = true;
  return static_cast<BYTE>(slot);
}

int SelectFormatClient(WORD clientIndex) {
  if (ClientAt(clientIndex) == nullptr) return 0;
  nf.currentClient = clientIndex;
  // Cached shape results can name user codes of the client selected before, so they must not
  // outlive the switch.
  InvalidateShapes();
  return 1;
}

void UnregisterFormatClient(WORD clientIndex) {
  FormatClient* client = ClientAt(clientIndex);
  if (client == nullptr) return;
  FreeFormatCodeRing(&client->codeRing, &client->nodeCount);
  FreeBlock(client->userMap);
  FreeBlock(client->locales);
  *client = FormatClient{};
  if (nf.currentClient == clientIndex) nf.currentClient = -1;
  InvalidateShapes();
  // Clients are known by index, so just the last slot can be given up. Of three clients, removing
  // number 1 leaves a free slot for the next registration; removing number 2 then shortens the
  // array to two.
  if (clientIndex == nf.clientCount - 1) {
    --nf.clientCount;
    if (nf.clientCount == 0) {
      FreeBlock(nf.clients);
      nf.clients = nullptr;
    } else if (void* shrunk = ReallocBlock(nf.clients, sizeof(FormatClient) * static_cast<std::size_t>(nf.clientCount))) {
      nf.clients = static_cast<FormatClient*>(shrunk);
    }
  }
}

// ---- categories and currency ---------------------------------------------------------------------

FormatCategory GetFormatCategory(BYTE id) {
  const FormatClient* client = CurrentFormatClient();
  if (!IsValidId(client, id)) return FMTCAT_INVALID;
  if (id == FMT_GENERAL || id <= 7) return FMTCAT_NUMBER;
  if (id <= 11) return FMTCAT_CURRENCY;
  if (id <= 17) return FMTCAT_DATE;
  if (id <= 23) return FMTCAT_TIME;
  if (id <= 27) return FMTCAT_PERCENT;
  if (id <= 29) return FMTCAT_SCIENTIFIC;
  // This test has to come before the node lookup, which returns null for a deleted slot as well as
  // for a missing node. A deleted slot renders as General and so counts as a number. The client
  // cannot be null here, since ids from 30 on are valid only with one.
  if (client->userMap[id - FMT_FIRST_USER] == MAP_SLOT_DELETED) return FMTCAT_NUMBER;
  const FormatCodeNode* node = UserNode(client, id);
  return node == nullptr ? FMTCAT_OTHER : ClassifyFormatCode(node->code);
}

// Collects what occurs in the code and then decides by precedence, date first: "m/d/yy h:mm" is a
// date, "h:mm" a time, "[Red]0.0%" a percentage. Quoted text, bracketed parts and escaped
// characters are skipped so that their letters do not count; one left unfinished gives
// FMTCAT_OTHER.
FormatCategory ClassifyFormatCode(const char* code) {
  bool digits = false, currency = false, percent = false, scientific = false, date = false, time = false;
  bool hourOrSecond = false;
  for (const char* p = code; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '"' || c == '[') {
      const char close = c == '"' ? '"' : ']';
      const char* end = std::strchr(p + 1, close);
      if (end == nullptr) return FMTCAT_OTHER;
      p = end;
      continue;
    }
    switch (c) {
      case '\\':
        if (p[1] == '\0') return FMTCAT_OTHER;
        ++p;
        break;
      case '#': case '0': case '?': digits = true; break;
      case '$': currency = true; break;
      case '%': percent = true; break;
      case 'E': case 'e':
        // An E counts as an exponent only after a digit placeholder and directly before a sign, as
        // in "0.00E+00"; elsewhere it is ordinary text.
        if (digits && (p[1] == '+' || p[1] == '-')) {
          scientific = true;
          ++p;
        }
        break;
      case 'd': case 'y': date = true; break;
      case 'h': case 's':
        time = true;
        hourOrSecond = true;
        break;
      case 'm':
        // An m after an hour or second is taken as minutes, otherwise as months.
        if (!hourOrSecond) date = true;
        break;
      default: break;
    }
  }
  if (date) return FMTCAT_DATE;
  if (time) return FMTCAT_TIME;
  if (!digits) return FMTCAT_OTHER;
  if (currency) return FMTCAT_CURRENCY;
  if (percent) return FMTCAT_PERCENT;
  if (scientific) return FMTCAT_SCIENTIFIC;
  return FMTCAT_NUMBER;
}

// The template holds a positive and a negative part around a semicolon, and each is set into the
// form its setting selects. For "#,##0;#,##0" with iCurrency 3 and iNegCurr 8 the result is "#,##0
// $;-#,##0 $". A setting outside the tables gives 0 and leaves the buffer unwritten.
int ExpandCurrencyCode(const char* templateCode, char* buffer, int size) {
  if (templateCode == nullptr || templateCode[0] == '\0') return 0;
  const char* semicolon = std::strchr(templateCode, ';');
  const int length = static_cast<int>(std::strlen(templateCode));
  // The forms add at most two characters to the positive part and three to the negative one; the
  // semicolon is already counted. The strict limit leaves a byte for the terminator.
  if (semicolon == nullptr || length + 5 >= size) return 0;
  const int position = intl.settings.iCurrency;
  const int negative = intl.settings.iNegCurr;
  if (position < 0 || position > 3 || negative < 0 || negative > 10) return 0;
  const int positiveLength = static_cast<int>(semicolon - templateCode);
  char p[CODE_BUFFER_SIZE];
  std::memcpy(p, templateCode, static_cast<std::size_t>(positiveLength));
  p[positiveLength] = '\0';
  const char* n = semicolon + 1;
  static const char* const POSITIVE[4] = {"$%P", "%P$", "$ %P", "%P $"};
  static const char* const NEGATIVE[11] = {"($%N)", "-$%N", "$-%N", "$%N-", "(%N$)", "-%N$",
                                           "%N-$",  "%N$-", "-%N $", "-$ %N", "%N $-"};
  int out = 0;
  const auto emit = [&](const char* form, const char* part) {
    for (const char* f = form; *f != '\0'; ++f) {
      if (f[0] == '%' && (f[1] == 'P' || f[1] == 'N')) {
        for (const char* q = part; *q != '\0'; ++q) buffer[out++] = *q;
        ++f;
      } else {
        buffer[out++] = *f;
      }
    }
  };
  emit(POSITIVE[position], p);
  buffer[out++] = ';';
  emit(NEGATIVE[negative], n);
  buffer[out] = '\0';
  return 1;
}

// ---- code texts ----------------------------------------------------------------------------------

const char* GetFormatCode(BYTE id, const LocaleRecord** locale) {
  // The pointer returned refers to the table's own text, so it must be used before the code is
  // deleted or the currency forms change. Null is the answer for ids without a code, which
  // rendering turns into General.
  if (locale != nullptr) *locale = nullptr;
  const FormatClient* client = CurrentFormatClient();
  if (id < BUILTIN_FORMAT_COUNT) return BuiltinCode(id, nullptr, 0);
  const FormatCodeNode* node = UserNode(client, id);
  if (node == nullptr) return nullptr;
  if (locale != nullptr) *locale = NodeLocale(client, node);
  return node->code;
}

char* GetBuiltinCodeText(BYTE id, char* buffer, int size) {
  char expanded[CODE_BUFFER_SIZE];
  // General is shown with the text of built-in 0.
  const char* code = BuiltinCode(id == FMT_GENERAL ? 0 : id, expanded, sizeof expanded);
  if (code == nullptr) {
    CopyInvalidText(buffer, size);
  } else {
    LocalizeFormatCode(code, nullptr, buffer, size);
  }
  return buffer;
}

char* GetUserCodeText(BYTE id, char* buffer, int size) {
  const FormatClient* client = CurrentFormatClient();
  const FormatCodeNode* node = UserNode(client, id);
  if (node == nullptr) {
    CopyInvalidText(buffer, size);
    return buffer;
  }
  LocalizeFormatCode(node->code, NodeLocale(client, node), buffer, size);
  return buffer;
}

// The text is built in a buffer shared by all calls, so the next call overwrites it. An id beyond
// the map gives the name of General, while a deleted slot passes the validity test and gives the
// invalid-format text.
const char* GetQuotedFormatCode(BYTE id) {
  char* out = nf.quotedCode;
  out[0] = '"';
  char text[CODE_BUFFER_SIZE];
  if (id == FMT_GENERAL || !IsValidId(CurrentFormatClient(), id)) {
    std::strcpy(text, intl.generalName);
  } else if (id < BUILTIN_FORMAT_COUNT) {
    GetBuiltinCodeText(id, text, 254);
  } else {
    GetUserCodeText(id, text, 254);
  }
  const std::size_t n = std::strlen(text);
  std::memcpy(out + 1, text, n);
  out[n + 1] = '"';
  out[n + 2] = '\0';
  return out;
}

// ---- searches ------------------------------------------------------------------------------------

BYTE FindFormatByCode(const char* code) {
  // The order decides which id wins: General, then the lowest built-in, then user codes in ring
  // order. Texts are compared whole and without regard to case.
  if (code == nullptr) return FMT_NONE;
  if (lstrcmpi(code, intl.generalName) == 0) return FMT_GENERAL;
  for (int id = 0; id < BUILTIN_FORMAT_COUNT; ++id) {
    const char* builtin = BuiltinCode(id, nullptr, 0);
    if (builtin != nullptr && lstrcmpi(code, builtin) == 0) return static_cast<BYTE>(id);
  }
  const FormatClient* client = CurrentFormatClient();
  if (client == nullptr) return FMT_NONE;
  const FormatCodeNode* node = client->codeRing;
  for (int i = 0; i < client->nodeCount; ++i, node = node->next) {
    // Codes with settings of their own are passed over, since the same text under other settings
    // is a different format.
    if (node->localeIndex != -1 || lstrcmpi(code, node->code) != 0) continue;
    const int slot = MapSlotOfNode(client, node->id);
    if (slot >= 0) return static_cast<BYTE>(FMT_FIRST_USER + slot);
  }
  return FMT_NONE;
}

namespace {

// A small set of ASCII characters for the skips of the shape match (no library call per character).
struct CharSet {
  // One bit for each character code: '#' is 35, so bit 35 of the first word; 'e' is 101, so bit 37
  // of the second. Members must be ASCII to stay within the two words. The terminator is in no
  // set, which is what stops the skip loops at the end of a text.
  std::uint64_t bits[2] = {0, 0};
  constexpr explicit CharSet(const char* members) {
    for (const char* p = members; *p != '\0'; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      bits[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
  }
  bool Has(char c) const {
    const auto u = static_cast<unsigned char>(c);
    return u < 128 && ((bits[u >> 6] >> (u & 63)) & 1) != 0;
  }
};
constexpr CharSet SET_BLANK(" ");
constexpr CharSet SET_DIGITS("#0");
constexpr CharSet SET_DIGITS_COMMA("#0,");
constexpr CharSet SET_NUMBER_BLANK(" #,.0");
constexpr CharSet SET_NUMBER("#,.0");
constexpr CharSet SET_NO_POINT("#,0");
constexpr CharSet SET_NO_COMMA("#.0");

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Two characters of a stored and an inferred code agree when equal, equal once each is in
// capitals ("AM/PM" and "am/pm", "MMM D" and "mmm d"), both digit placeholders, or both signs.
bool ShapeCharactersAgree(char a, char b) {
  if (a == b) return true;
  if (IsDigitPlaceholder(a) && IsDigitPlaceholder(b)) return true;
  if ((a == '+' || a == '-') && (b == '+' || b == '-')) return true;
  return Upper(a) == Upper(b);
}

// Whether a shape match can get past the first characters: they agree, or the inferred one is a
// character whose disagreement the match resolves.
constexpr CharSet SET_RESOLVED(" #0$%.,Ee");
// A cheap test that spares most built-ins the full match. Its set must contain each character that
// has a case in the switch of MatchFormatShape, or formats that would match are rejected early.
bool MayStartShape(char stored, char inferred) {
  return ShapeCharactersAgree(stored, inferred) || SET_RESOLVED.Has(inferred);
}

}  // namespace

// Walks both codes at once and reports whether they describe the same kind of display even if
// digit counts or run lengths differ. "m/d/yy" matches "mm/dd/yyyy", since a run of one letter
// counts as one. Stored "#,##0.00" matches "0.0": the point in the inferred code skips ",##0" in
// the stored one, and the spare placeholder at the end is accepted.
int MatchFormatShape(const char* stored, const char* inferred) {
  if (stored == nullptr || inferred == nullptr || stored[0] == '\0' || inferred[0] == '\0') return 0;
  const char* s = stored;
  const char* t = inferred;
  bool sharedComma = false;
  const auto skipSet = [](const char*& p, const CharSet& set) {
    while (set.Has(*p)) ++p;
  };
  const auto agree = ShapeCharactersAgree;
  for (;;) {
    if (*s == '\0' || *t == '\0') break;
    if (agree(*s, *t)) {
      const char letter = AsciiLower(*s);
      if (IsShapeRunLetter(letter)) {
        while (AsciiLower(*s) == letter) ++s;
        while (AsciiLower(*t) == letter) ++t;
      } else {
        if (*s == ',' && *t == ',') sharedComma = true;
        ++s;
        ++t;
      }
      continue;
    }
    switch (*t) {
      case ' ':
        skipSet(t, SET_BLANK);
        if (*t == '\0') return 0;
        continue;
      case '#':
      case '0':
        skipSet(t, SET_DIGITS);
        continue;
      case '$':
      case '%':
        // The stored code may have more placeholders before the sign; they are passed over, but
        // the sign itself must be there.
        skipSet(s, SET_NUMBER_BLANK);
        if (*s != *t) return 0;
        continue;
      case '.':
        skipSet(s, SET_NO_POINT);
        if (*s != '.') return 0;
        continue;
      case ',':
        // Once both codes have shared a comma, further grouping in the inferred code carries no
        // information and is skipped up to a point, a percent sign or the end. Without a shared
        // comma the match can go on only if both codes reach an exponent.
        if (sharedComma) {
          skipSet(t, SET_NO_POINT);
          if (*s == '.' && *t == '.') continue;
          if (*t == '\0') return 1;
          if (*t == '%') continue;
          return 0;
        }
        skipSet(s, SET_NO_COMMA);
        if (*s == 'E' || *s == 'e') {
          skipSet(t, SET_NUMBER);
          if (*t == 'E' || *t == 'e') continue;
        }
        return 0;
      case 'E':
      case 'e':
        skipSet(s, SET_NUMBER_BLANK);
        if (*s == 'E' || *s == 'e') {
          ++s;
          ++t;
          // A sign after the exponent letter is optional on either side.
          if (*s == '+' || *s == '-') ++s;
          if (*t == '+' || *t == '-') ++t;
          continue;
        }
        return 0;
      default:
        return 0;
    }
  }
  if (*s != '\0') {
    skipSet(s, SET_NUMBER);
    // The inferred code is used up. What is left of the stored one may be placeholders and further
    // sections, or an AM/PM mark, so "h:mm" finds "h:mm AM/PM".
    if (*s == '\0' || *s == ';') return 1;
    skipSet(s, SET_BLANK);
    if (CompareAmPm(s)) s += 5;
    skipSet(s, SET_BLANK);
    return *s == '\0' ? 1 : 0;
  }
  if (*t == ',') {
    // Leftover grouping is accepted only after a shared comma: stored "#,##0" matches "#,###,##0",
    // but stored "0" does not match "#,##0".
    if (!sharedComma) return 0;
    skipSet(t, SET_DIGITS_COMMA);
    return *t == '\0' ? 1 : 0;
  }
  skipSet(t, SET_DIGITS);
  return *t == '\0' ? 1 : 0;
}

namespace {

// User codes are tried before the built-ins, so a table's own format wins when both fit. Within
// each group the first match is taken.
BYTE SearchFormatByShape(const char* inferred) {
  const FormatClient* client = CurrentFormatClient();
  if (client != nullptr) {
    const FormatCodeNode* node = client->codeRing;
    for (int i = 0; i < client->nodeCount; ++i, node = node->next) {
      if (node->localeIndex != -1 || !MatchFormatShape(node->code, inferred)) continue;
      const int slot = MapSlotOfNode(client, node->id);
      if (slot >= 0) return static_cast<BYTE>(FMT_FIRST_USER + slot);
    }
  }
  if (inferred == nullptr || inferred[0] == '\0') return FMT_NONE;
  for (int id = 0; id < BUILTIN_FORMAT_COUNT; ++id) {
    const char* builtin = BuiltinCode(id, nullptr, 0);
    if (builtin != nullptr && MayStartShape(builtin[0], inferred[0]) && MatchFormatShape(builtin, inferred)) {
      return static_cast<BYTE>(id);
    }
  }
  return FMT_NONE;
}

}  // namespace

BYTE FindFormatByShape(const char* inferred) {
  if (inferred == nullptr || inferred[0] == '\0') return FMT_NONE;
  std::uint32_t hash = 2166136261u;
  std::size_t length = 0;
  for (; inferred[length] != '\0'; ++length) hash = (hash ^ static_cast<unsigned char>(inferred[length])) * 16777619u;
  using Entry = NumberFormatState::ShapeCacheEntry;
  // A code too long for a cache entry is searched for directly each time.
  if (length >= sizeof(Entry{}.code)) return SearchFormatByShape(inferred);
  // The hash picks one of 64 entries, and a different code landing on the same entry replaces it.
  // The stored text is therefore compared in full, terminator included, before a result is reused.
  // Failed searches are cached too.
  Entry& entry = nf.shapeCache[hash & 63];
  // The currency forms belong to the key because built-ins 8 to 11 expand from them and the
  // settings can change without a new generation.
  const std::int16_t forms[2] = {intl.settings.iCurrency, intl.settings.iNegCurr};
  if (entry.generation == nf.shapeGeneration && entry.currencyForms[0] == forms[0] &&
      entry.currencyForms[1] == forms[1] && std::memcmp(entry.code, inferred, length + 1) == 0) {
    return entry.result;
  }
  const BYTE result = SearchFormatByShape(inferred);
  entry.generation = nf.shapeGeneration;
  entry.currencyForms[0] = forms[0];
  entry.currencyForms[1] = forms[1];
  entry.result = result;
  std::memcpy(entry.code, inferred, length + 1);
  return result;
}

BYTE GetFormatIdFromCode(const char* code) {
  FormatClient* client = CurrentFormatClient();
  if (client == nullptr || code == nullptr) return FMT_NONE;
  char scratch[CODE_BUFFER_SIZE];
  WORD length = sizeof scratch;
  const TextAttributes* defaults =
      client->fontCallbacks.defaultAttributes != nullptr ? client->fontCallbacks.defaultAttributes : &MODULE_DEFAULT_ATTRIBUTES;
  // The code is tried on the value 1.0 first, and a result other than -1 rejects it, so a code the
  // interpreter cannot process is not added to the table.
  if (FormatNumber(1.0, code, nullptr, defaults, &client->fontCallbacks, nullptr, scratch, &length) != -1) {
    return FMT_NONE;
  }
  const BYTE found = FindFormatByCode(code);
  if (found != FMT_NONE) return found;
  const BYTE slot = AddUserFormatCode(code, static_cast<int>(std::strlen(code)));
  // Adding returns a map slot, whereas this function returns a FormatId: slot 2 becomes 32.
  return slot == 255 ? FMT_NONE : static_cast<BYTE>(FMT_FIRST_USER + slot);
}

BYTE AddUserFormatCode(const char* text, int length) {
  FormatClient* client = CurrentFormatClient();
  // The two limits differ: deleted codes free their nodes but keep their slots, so the map can be
  // full while few codes exist.
  if (client == nullptr || client->nodeCount >= MAX_USER_CODES || client->mapCount >= MAX_MAP_SLOTS) return 255;
  const WORD id = AddFormatCodeNode(&client->codeRing, &client->nodeCount, text, length, -1);
  if (id == 255) return 255;
  const int slot = AppendMapSlot(client, id);
  if (slot < 0) {
    // Without a slot the node would have no FormatId, so it is removed and the table is as before.
    RemoveFormatCodeNode(&client->codeRing, &client->nodeCount, NodeById(client, id));
    return 255;
  }
  return static_cast<BYTE>(slot);
}

// The node must belong to the current client and is freed on success.
int DeleteUserFormatCode(FormatCodeNode* node) {
  FormatClient* client = CurrentFormatClient();
  if (client == nullptr || node == nullptr) return 0;
  const int slot = MapSlotOfNode(client, node->id);
  if (slot < 0) return 0;
  // The slot is marked rather than removed, so the FormatIds of later codes do not shift, and a
  // new node that gets the freed id is not reached through the old slot.
  client->userMap[slot] = MAP_SLOT_DELETED;
  InvalidateShapes();
  const std::int16_t c = node->localeIndex;
  // The count is taken while the node is still in the ring, so 1 means that no other code uses the
  // record.
  if (c >= 0 && c < client->localeCount && CountCodesOfLocale(c) == 1) RemoveLocaleRecord(client, c);
  RemoveFormatCodeNode(&client->codeRing, &client->nodeCount, node);
  return 1;
}

// BXFORMATNUMERICDATA (value, FormatId, buffer, in/out length, run list, width):
// 1. A value other than zero must be a normal finite double; otherwise the result is 0.
// 2. An invalid FormatId (and a deleted user slot) renders as General, built from the value and
//    the width; built-ins 8..11 are expanded; a user code with its own settings passes them.
// 3. The default attributes are those of the first run of *runList when it is given, else the
//    client's. On return *runList holds the interpreter's run list (null without attributes).
// The text is terminated inside the buffer: at most size - 1 characters are written.
std::int16_t BXFORMATNUMERICDATA(double value, std::int16_t id, char* buffer, WORD* length, FontRun** runList,
                                 std::int16_t width) {
  const int size = length != nullptr ? *length : DEFAULT_LENGTH;
  const auto fail = [&]() -> std::int16_t {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    if (length != nullptr) *length = 0;
    if (runList != nullptr) *runList = nullptr;
    return 0;
  };
  if (buffer == nullptr || size <= 0) return fail();
  const double magnitude = std::fabs(value);
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused
  // along with infinities and subnormal values.
  if (value != 0 && !(magnitude <= DBL_MAX && magnitude >= DBL_MIN)) return fail();
  const FormatClient* client = CurrentFormatClient();
  int formatId = id;
  if (!IsValidId(client, formatId)) formatId = FMT_GENERAL;
  const LocaleRecord* locale = nullptr;
  const char* code = nullptr;
  if (formatId != FMT_GENERAL) code = GetFormatCode(static_cast<BYTE>(formatId), &locale);
  // Besides General itself, this catches deleted slots and currency codes that could not be
  // expanded.
  if (code == nullptr) {
    MakeGeneralCode(value, nf.generalCode, width);
    code = nf.generalCode;
  }
  const TextAttributes* defaults = &MODULE_DEFAULT_ATTRIBUTES;
  if (runList != nullptr && *runList != nullptr) {
    defaults = &(*runList)->attributes;
  } else if (client != nullptr && client->fontCallbacks.defaultAttributes != nullptr) {
    defaults = client->fontCallbacks.defaultAttributes;
  }
  // One byte is held back for the terminator written after the call; n then holds the length of
  // the text produced.
  WORD n = static_cast<WORD>(size - 1);
  const FontCallbackTable* callbacks = client != nullptr ? &client->fontCallbacks : nullptr;
  if (FormatNumber(value, code, locale, defaults, callbacks, runList, buffer, &n) != -1) return fail();
  buffer[n] = '\0';
  if (length != nullptr) *length = n;
  return 1;
}

// ---- host exports --------------------------------------------------------------------------------

int IsFormatTableWindow(HWND window) {
  if (window == 0 || !IsWindow(window)) return 0;
  char name[100];
  GetClassName(window, name, sizeof name);
  // Class names compare without regard to case (the platform keeps them as atoms do).
  return lstrcmpi(name, "braxelMDIChildClass") == 0 ? 1 : 0;
}

std::int16_t BRAXELFORMATDOUBLE(HWND window, std::int16_t id, double value, char* buffer) {
  // For other windows the value is still rendered, as General with a width of 12. No length is
  // passed on either path, so the buffer must hold DEFAULT_LENGTH, 24 bytes.
  if (!IsFormatTableWindow(window)) return BXFORMATNUMERICDATA(value, FMT_GENERAL, buffer, nullptr, nullptr, 12);
  const HWND previous = SelectTable(window);
  const std::int16_t result = BXFORMATNUMERICDATA(value, static_cast<std::int16_t>(id & 0xFF), buffer, nullptr, nullptr, 12);
  // The table that was selected before is put back, so the host's current table does not change
  // through this call.
  if (previous != 0) SelectTable(previous);
  return result;
}

std::int16_t BRAXELGETUSERFORMATSTRING(HWND window, std::int16_t id, char* buffer) {
  if (buffer == nullptr) return 0;
  // The buffer is emptied first, so a window that is not a table yields an empty string together
  // with the result 0.
  buffer[0] = '\0';
  if (!IsFormatTableWindow(window)) return 0;
  SelectTable(window);
  std::strcpy(buffer, GetQuotedFormatCode(static_cast<BYTE>(id & 0xFF)));
  return 1;
}
