// The number-format table: what a one-byte FormatId stands for. 30 built-in codes are shared by the
// module (strings 407..436 of the resource library, 12 and 18 replaced by the date order); every
// registered client (one per table) keeps up to 170 user codes. All operations work on the current
// client (SelectFormatClient, called by SelectTable).
//
// FormatId: 0-7 number, 8-11 currency (templates expanded on use), 12-17 date, 18-23 time,
// 24-27 percentage, 28-29 scientific, 30 + slot a user code, 254 FMT_GENERAL, 255 FMT_NONE.
// An id is valid when it is 254 or below 30 + mapCount; rendering takes an invalid id as General.
//
// Three ways of naming a user code must not be mixed: its FormatId (30 + map slot), its node id,
// and its position in the ring. Invariants (CheckFormatClient verifies them):
//   - a ring is circular and doubly linked, ordered by ascending node id, its head the lowest; its
//     node count is the ring's length, at most MAX_USER_CODES for a client;
//   - map slots hold a node id of the ring or 254 (deleted); no two live slots hold the same id,
//     and every node is named by exactly one live slot; slots are only appended, never moved, and
//     mapCount stays at most MAX_MAP_SLOTS, so every FormatId stays below 254;
//   - every node's locale index is -1 or below localeCount, and every record is used by a node.
//
// Memory comes from numberFormatHeap; an allocation that fails makes the operation return its
// failure value (255 for ids, 0 otherwise) and leaves the client as it was; nothing here Throws.
// The module-wide scratch buffers (expanded, generated and quoted codes) are overwritten by the
// next call: do not keep a returned pointer across calls.
#pragma once

#include <cstdint>

#include "core/cellformat.h"  // FMT_GENERAL
#include "numfmt/intl.h"
#include "numfmt/textattr.h"
#include "platform/types.h"
#include "core/export.h"

inline constexpr BYTE FMT_FIRST_USER = 30;
inline constexpr BYTE FMT_NONE = 255;
inline constexpr BYTE MAP_SLOT_DELETED = 254;
inline constexpr int BUILTIN_FORMAT_COUNT = 30;
inline constexpr int MAX_USER_CODES = 170;
inline constexpr int MAX_MAP_SLOTS = 224;  // 30 + 224 = 254: slot 224 would be General
inline constexpr int MAX_CODE_LENGTH = 254;
inline constexpr int CODE_BUFFER_SIZE = 256;
inline constexpr WORD IDS_BUILTIN_FORMATS = 407;  // 407..436, one per FormatId 0..29
inline constexpr WORD IDS_FORMAT_CATEGORIES = 400;  // 400..406, for the Number Format dialog

enum FormatCategory : int {
  FMTCAT_INVALID = 0,
  FMTCAT_NUMBER = 1,
  FMTCAT_CURRENCY = 2,
  FMTCAT_DATE = 3,
  FMTCAT_TIME = 4,
  FMTCAT_PERCENT = 5,
  FMTCAT_SCIENTIFIC = 6,
  FMTCAT_OTHER = 7,
};

struct FormatCodeNode {
  WORD id;                          // smallest id free in its ring when it was added
  char code[MAX_CODE_LENGTH + 1];   // canonical code, NUL-terminated
  std::int16_t localeIndex;         // into the client's locales; -1 = the current settings
  FormatCodeNode* next;
  FormatCodeNode* prev;
};

struct FormatClient {
  BYTE* userMap;           // for FormatId 30 + i, the node id of its code; 254 = deleted
  std::int16_t mapCount;   // slots, deleted ones included
  FormatCodeNode* codeRing;
  std::int16_t nodeCount;
  LocaleRecord* locales;   // the settings of codes made elsewhere
  std::int16_t localeCount;
  FontCallbackTable fontCallbacks;  // copied at registration
  bool inUse;              // the slot belongs to a registered client
};

struct NumberFormatState {
  WORD heap = 0;                             // numberFormatHeap; the first registration
  FormatCodeNode* builtinRing = nullptr;     // the 30 built-in codes; LoadBuiltinFormats
  std::int16_t builtinCount = 0;
  FormatCodeNode* builtinById[BUILTIN_FORMAT_COUNT] = {};  // the same nodes by id
  FormatClient* clients = nullptr;           // the growable client array; Register/Unregister
  int clientCount = 0;
  int currentClient = -1;                    // SelectFormatClient; -1 none
  char generalCode[CODE_BUFFER_SIZE] = {};   // MakeGeneralCode on the rendering path
  char quotedCode[CODE_BUFFER_SIZE] = {};    // GetQuotedFormatCode
  // The expansions of the currency templates 8..11 under currencyForms (iCurrency, iNegCurr);
  // written by the first use after a change, cleared when the built-in codes load.
  char currencyCodes[4][CODE_BUFFER_SIZE] = {};
  bool currencyExpanded[4] = {};
  std::int16_t currencyForms[2] = {-1, -1};
  // Results of FindFormatByShape for recent inferred codes. An entry stands while shapeGeneration
  // (raised by every change of a ring, a map, the date-order codes or the current client) and the
  // currency forms are those it was made under.
  struct ShapeCacheEntry {
    std::uint32_t generation;
    std::int16_t currencyForms[2];
    BYTE result;
    char code[48];
  };
  ShapeCacheEntry shapeCache[64] = {};
  std::uint32_t shapeGeneration = 1;
};
extern NumberFormatState numberFormats;
// Tests: destroys the heap and forgets every client and the built-in codes.
void ResetNumberFormatState();

// The current client, or null.
FormatClient* CurrentFormatClient();

// Null when every invariant of the client (and of the built-in ring) holds, else the first broken one.
const char* CheckFormatClient(int clientIndex);

// Registers a client for a table: the index (0..254), or 255 when the heap, the built-in codes or
// memory fail. The callbacks are copied.
BYTE RegisterFormatClient(const FontCallbackTable* callbacks);
// 1 when `clientIndex` names a registered client, which becomes current; else 0.
int SelectFormatClient(WORD clientIndex);
// Frees the client's codes, map and locale records; the slot becomes free.
void UnregisterFormatClient(WORD clientIndex);

// Re-reads the settings into `settings` and, once the built-in codes exist, the date-order codes.
void ReloadIntlSettings(IntlSettings* settings);
// Loads strings 407..436 as the built-in codes, then the date-order codes; 1, or 0 on failure.
int LoadBuiltinFormats();
void ReloadDateOrderFormats();

FormatCategory GetFormatCategory(BYTE id);
FormatCategory ClassifyFormatCode(const char* code);

// Expands a currency template "P;N" by iCurrency and iNegCurr into `buffer`; 1, or 0 when the
// template is empty or has no ";", it does not fit (length + 5 >= size) or a setting is outside
// its forms.
int ExpandCurrencyCode(const char* templateCode, char* buffer, int size);

// The canonical code that renders `id` (expanded for 8..11); null for General, invalid ids,
// deleted slots and missing nodes. *locale receives the node's LocaleRecord or null.
const char* GetFormatCode(BYTE id, const LocaleRecord** locale);

// Localised code texts into a buffer; "#Inv. format" for a missing node. Return the buffer.
char* GetBuiltinCodeText(BYTE id, char* buffer, int size);
char* GetUserCodeText(BYTE id, char* buffer, int size);
// A module buffer with the localised code in double quotes (the General name for 254 and invalid ids).
const char* GetQuotedFormatCode(BYTE id);

// Exact search without regard to case: the General name, the built-ins, the user codes of the
// current settings. The FormatId, or 255.
BYTE FindFormatByCode(const char* code);
// The first user code (current settings, ring order), then built-in, whose shape matches the
// inferred code of a typed entry; 255 when none.
BYTE FindFormatByShape(const char* inferred);
int MatchFormatShape(const char* stored, const char* inferred);
// Finds or adds the code (it must render 1.0); 255 when it is invalid or no code can be added.
BYTE GetFormatIdFromCode(const char* code);

// Adds a user code of the current settings: its map slot (FormatId - 30), or 255 when the client
// has 170 codes, its map is full, or memory fails.
BYTE AddUserFormatCode(const char* text, int length);
// Marks the slot of the node deleted and removes the node (and its locale record when unused).
// 1, or 0 when no map slot names it.
int DeleteUserFormatCode(FormatCodeNode* node);

// Node-level helpers. AddFormatCodeNode: the new node's id, or 255 (null text, length < 1, a full
// ring, no memory); codes longer than 254 characters are cut.
WORD AddFormatCodeNode(FormatCodeNode** ring, std::int16_t* count, const char* text, int length,
                       std::int16_t localeIndex);
// The node with the id and its ring position, or null.
FormatCodeNode* FindFormatCodeNode(FormatCodeNode* ring, std::int16_t count, WORD id, int* position);
void RemoveFormatCodeNode(FormatCodeNode** ring, std::int16_t* count, FormatCodeNode* node);
void FreeFormatCodeRing(FormatCodeNode** ring, std::int16_t* count);
int CountCodesOfLocale(std::int16_t localeIndex);
// The map slot of the user node at a ring position, or 255.
BYTE MapIndexOfUserCode(int position);

// Renders `value` through `id` for the host and the painter; see the block comment in the source.
// The length holds the buffer size on entry (null: 24 bytes) and the text length on return; the
// text is always NUL-terminated inside the buffer. 1, or 0 with an empty text.
QMX_EXPORT std::int16_t BXFORMATNUMERICDATA(double value, std::int16_t id, char* buffer, WORD* length,
                                            FontRun** runList, std::int16_t width);

// 1 for a live window of the table windows' class "braxelMDIChildClass", else 0.
int IsFormatTableWindow(HWND window);

// Host exports that reach the number formats through a table window. BRAXELFORMATDOUBLE formats
// with a 24-byte buffer through the table's formats (General for any other window) and puts the
// previously current table back; BRAXELGETUSERFORMATSTRING copies GetQuotedFormatCode (0 and an
// empty buffer for a window that is not a table window).
QMX_EXPORT std::int16_t BRAXELFORMATDOUBLE(HWND window, std::int16_t id, double value, char* buffer);
QMX_EXPORT std::int16_t BRAXELGETUSERFORMATSTRING(HWND window, std::int16_t id, char* buffer);
