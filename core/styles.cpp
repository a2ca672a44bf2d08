// Named styles and format records (core/styles.h).
#include "core/styles.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/describe.h"
#include "core/fonts.h"
#include "core/services.h"
#include "core/subheap.h"
#include "core/table.h"
#include "platform/suite/suite.h"
#include "platform/user/text.h"

// Keeps the named styles of the current table and moves them, together with font run lists and
// cell formats, to and from file records. A style is a heap node in a linked list, and a slot
// array gives it the index that formats store as their parent style. On writing, the style map in
// `styles` turns slots into list ordinals; on reading, the same map turns ordinals back into
// slots, beside further maps for run lists and format ids. Styles come before run lists and run
// lists before formats, and EndFormatLoading must follow to give the loaded styles their formats.
// The last part turns a format record into readable text.
StyleState styles;

namespace {

// The layout of a run list's block as the format pool makes it: the header, then the first node.
struct RunListBlockView {
  RunListHeader header;
  FontRun first;
};

TableRecord* Table() { return tables.currentTable; }
// Slots and Head give null when no table is current, so loops over them do nothing; code that goes
// through Table()-> directly needs a current table.
NamedStyle** Slots() { return Table() != nullptr ? static_cast<NamedStyle**>(Table()->styleTable) : nullptr; }
NamedStyle* Head() { return Table() != nullptr ? static_cast<NamedStyle*>(Table()->styleListHead) : nullptr; }

// Cuts the name to STYLE_NAME_SIZE - 1 characters and fills the rest with zeros, so the target
// must have STYLE_NAME_SIZE bytes. Lookups pass their key through here too, so an overlong name
// still matches its shortened stored form.
void CopyName(char* target, const char* name) {
  std::size_t n = 0;
  while (n < STYLE_NAME_SIZE - 1 && name[n] != '\0') {
    target[n] = name[n];
    ++n;
  }
  std::memset(target + n, 0, STYLE_NAME_SIZE - n);
}

CellFormat BuiltinFormat() {
  CellFormat record = defaultFormat;
  record.parentStyle = NO_STYLE;
  record.definedMask = FMASK_ALL;
  return record;
}

void FreeRunListMap() {
  delete[] styles.runListMap;
  styles.runListMap = nullptr;
  styles.runListCount = 0;
  styles.runListFill = 0;
}
void FreeFormatMap() {
  delete[] styles.formatMap;
  styles.formatMap = nullptr;
  styles.formatCount = 0;
  styles.formatFill = 0;
}
// Clears the whole arrays whatever the size; `size` just bounds which entries MapStyleIndex and
// ReadStyleRecord will use.
void ResetStyleMap(int size) {
  styles.styleMapLive = true;
  styles.styleMapSize = size;
  styles.stylesRead = 0;
  std::memset(styles.styleMap, 0, sizeof styles.styleMap);
  std::memset(styles.savedStyleIds, 0, sizeof styles.savedStyleIds);
}
// Leaves the arrays as they are: once the map is not live, MapStyleIndex answers 0 without looking
// at them.
void FreeStyleMap() {
  styles.styleMapLive = false;
  styles.styleMapSize = 0;
  styles.stylesRead = 0;
}

// ---- writing ----------------------------------------------------------------------------------

void WriteStyleRecords() {
  // The map stays live after this function because WriteFormatEntry translates parent styles
  // through it; WriteFormatRecords ends it.
  ResetStyleMap(STYLE_SLOTS);
  NamedStyle** slots = Slots();
  int ordinal = 0;
  for (NamedStyle* node = Head(); node != nullptr; node = node->next, ++ordinal) {
    BYTE payload[NAMED_STYLE_RECORD_SIZE] = {};
    WriteLE16(payload, static_cast<WORD>(node->formatId));
    CopyName(reinterpret_cast<char*>(payload + 2), node->name);
    coreServices.writeRecord(REC_NAMED_STYLE, payload, NAMED_STYLE_RECORD_SIZE);
    // The search does not stop at the first hit because DeleteStyle can leave several slots
    // pointing at the head. With four styles in slots 0 to 3 and the one in slot 2 deleted, the
    // map becomes 0, 1, 0, 2.
    for (int s = 0; slots != nullptr && s < styles.styleMapSize; ++s)
      if (slots[s] == node) styles.styleMap[s] = static_cast<BYTE>(ordinal);
  }
}

// Payload: a 16-bit run count, then one body per run, made of 27 attribute bytes, the first
// character at 27 and the run length at 28. IsRunListEqual builds the same bytes, so the two must
// change together.
void WriteRunListRecord(FontRunList list) {
  const int n = CountRuns(list);
  std::vector<BYTE> payload(2 + static_cast<std::size_t>(RUN_BODY_SIZE) * static_cast<std::size_t>(n));
  WriteLE16(payload.data(), static_cast<WORD>(n));
  BYTE* body = payload.data() + 2;
  for (const FontRun* run = list; run != nullptr; run = run->nextRun, body += RUN_BODY_SIZE) {
    WriteTextAttributes(run->attributes, body);
    body[27] = run->firstChar;
    body[28] = run->runLength;
  }
  coreServices.writeRecord(REC_RUN_LIST, payload.data(), static_cast<WORD>(payload.size()));
}

void WriteRunListRecords() {
  // The number of lists is known only after walking the chain, so a count record is written here
  // as a placeholder and overwritten later. That works because both versions have the same
  // two-byte payload.
  const std::int32_t start = coreServices.seekStream(0, 0, 1);
  BYTE count[2];
  WriteLE16(count, 1);
  coreServices.writeRecord(REC_RUN_LIST_COUNT, count, 2);
  // The default list takes ordinal 0 and the chain follows from 1, hence the start value of
  // `lists`: a chain of three gives a count of 4. The ordinals that WriteFormatEntry stores must
  // follow this order, since the reader resolves them by position.
  WriteRunListRecord(DefaultRunList());
  WORD lists = 1;
  for (RunListHeader* header = Table()->runListHead; header != nullptr; header = header->chainLink, ++lists)
    WriteRunListRecord(&reinterpret_cast<RunListBlockView*>(header)->first);
  const std::int32_t end = coreServices.seekStream(0, 0, 1);
  coreServices.seekStream(0, start, 0);
  WriteLE16(count, lists);
  coreServices.writeRecord(REC_RUN_LIST_COUNT, count, 2);
  // Returns to the end of the last list, or the next record would overwrite the first one.
  coreServices.seekStream(0, end, 0);
}

void WriteFormatEntry(const CellFormat& record) {
  BYTE payload[CELL_FORMAT_RECORD_SIZE] = {};
  payload[0] = record.numberFormat;
  payload[1] = record.alignment;
  payload[2] = record.alignment2;
  payload[3] = record.borders.borderFlags;
  WriteLE32(payload + 4, record.borders.shading.fillId);
  WriteLE16(payload + 8, record.borders.shading.pattern);
  WriteLE32(payload + 10, record.borders.shading.background);
  WriteLE32(payload + 14, record.borders.shading.foreground);
  // Each side takes five bytes from offset 18, four of colour and one of line style: side 2 has
  // its colour at 28 to 31 and its style at 32, and side 3 ends at 37.
  for (int side = 0; side < 4; ++side) {
    WriteLE32(payload + 18 + 5 * side, record.borders.sides[side].colour);
    payload[22 + 5 * side] = record.borders.sides[side].lineStyle;
  }
  // Needs the live map made by WriteStyleRecords; without it every parent style would be written
  // as 0.
  payload[38] = MapStyleIndex(record.parentStyle);
  payload[39] = record.definedMask;
  WriteLE16(payload + 40, static_cast<WORD>(record.indent));
  WriteLE16(payload + 42, static_cast<WORD>(GetRunListOrdinal(record.runList)));
  coreServices.writeRecord(REC_CELL_FORMAT, payload, CELL_FORMAT_RECORD_SIZE);
}

void WriteFormatTable() {
  const WORD count = Table()->formatPoolCount;
  BYTE payload[2];
  // The default format is written first as entry 0, so that an entry's position equals its id. A
  // pool count of 5 gives six entries, ids 0 to 5.
  WriteLE16(payload, static_cast<WORD>(count + 1));
  coreServices.writeRecord(REC_CELL_FORMAT_COUNT, payload, 2);
  WriteFormatEntry(defaultFormat);
  for (int id = 1; id <= count; ++id) WriteFormatEntry(*GetFormatRecord(static_cast<CellFormatId>(id)));
}

// ---- reading ----------------------------------------------------------------------------------

// The face index of a run body read from a file: through the file's face map when there is one,
// else bounded by the reading table's face table (0 for an index it does not have).
BYTE TranslateFace(BYTE saved) {
  if (styles.faceMap != nullptr) return saved < styles.faceMapSize ? styles.faceMap[saved] : 0;
  const WORD faces = Table()->faceCount;
  // An empty face table gives no bound, so the saved index is then kept unchanged.
  return faces == 0 || saved < faces ? saved : 0;
}

// Compares in the serialised form, so the face bytes in `bodies` must already be translated to
// this table's indices. A list longer than n fails inside the loop, a shorter one at the final
// test.
bool IsRunListEqual(FontRunList list, const BYTE* bodies, int n) {
  BYTE body[RUN_BODY_SIZE];
  int i = 0;
  for (const FontRun* run = list; run != nullptr; run = run->nextRun, ++i) {
    if (i >= n) return false;
    WriteTextAttributes(run->attributes, body);
    body[27] = run->firstChar;
    body[28] = run->runLength;
    if (std::memcmp(body, bodies + static_cast<std::size_t>(i) * RUN_BODY_SIZE, RUN_BODY_SIZE) != 0) return false;
  }
  return i == n;
}

// Looks for a list the table already has, default list first, so that loading shares it instead of
// building a duplicate.
FontRunList FindEqualRunList(const BYTE* bodies, int n) {
  if (IsRunListEqual(DefaultRunList(), bodies, n)) return DefaultRunList();
  for (RunListHeader* header = Table()->runListHead; header != nullptr; header = header->chainLink) {
    FontRunList list = &reinterpret_cast<RunListBlockView*>(header)->first;
    if (IsRunListEqual(list, bodies, n)) return list;
  }
  return nullptr;
}

FontRunList BuildRunList(const BYTE* bodies, int n) {
  FontRun* first = nullptr;
  FontRun* last = nullptr;
  for (int i = 0; i < n; ++i) {
    const BYTE* body = bodies + static_cast<std::size_t>(i) * RUN_BODY_SIZE;
    FontRun run{};
    ReadTextAttributes(body, &run.attributes);
    run.firstChar = body[27];
    run.runLength = body[28];
    last = AppendRunCopy(last, &run);
    // When an append fails, the runs built so far are returned; that is null if the first one
    // failed, and ReadFormatEntry takes null as the default list.
    if (last == nullptr) return first;
    if (first == nullptr) first = last;
  }
  return first;
}

// The list of a REC_RUN_LIST payload; null (the default list) for an empty or malformed one.
FontRunList ReadRunListRecord(BYTE* payload, int length) {
  if (length < 2) return nullptr;
  const int n = ReadLE16(payload);
  // Dividing the bytes left by the body size checks that all n bodies lie inside the payload
  // before any of them is touched.
  if (n <= 0 || n > (length - 2) / RUN_BODY_SIZE) return nullptr;
  BYTE* bodies = payload + 2;
  for (int i = 0; i < n; ++i) {
    // The face is replaced in the payload itself, before the search, because both the comparison
    // and the building of a new list work on these bytes.
    BYTE* face = bodies + static_cast<std::size_t>(i) * RUN_BODY_SIZE;  // faceIndex is byte 0
    *face = TranslateFace(*face);
  }
  if (FontRunList found = FindEqualRunList(bodies, n)) return found;
  return BuildRunList(bodies, n);
}

// Returns format id 0 for a short record or a run list ordinal outside the loaded count. The run
// list map must still exist here, so formats have to be read after the run lists.
CellFormatId ReadFormatEntry(const BYTE* payload, int length) {
  if (length < CELL_FORMAT_RECORD_SIZE) return 0;
  const int runOrdinal = ReadLE16(payload + 42);
  if (runOrdinal >= styles.runListCount) return 0;
  // Starting from the default format gives a defined value to whatever the record does not carry.
  CellFormat record = defaultFormat;
  record.numberFormat =
      styles.hooks.mapLoadedNumberFormat != nullptr ? styles.hooks.mapLoadedNumberFormat(payload[0]) : payload[0];
  record.alignment = payload[1];
  record.alignment2 = payload[2];
  record.borders.borderFlags = payload[3];
  record.borders.shading.fillId = ReadLE32(payload + 4);
  record.borders.shading.pattern = ReadLE16(payload + 8);
  record.borders.shading.background = ReadLE32(payload + 10);
  record.borders.shading.foreground = ReadLE32(payload + 14);
  for (int side = 0; side < 4; ++side) {
    record.borders.sides[side].colour = ReadLE32(payload + 18 + 5 * side);
    record.borders.sides[side].lineStyle = payload[22 + 5 * side];
  }
  // The saved value is an ordinal in the file's style list. If the file's third style was stored
  // in slot 5, styleMap[2] is 5 and a saved 2 becomes 5. Styles must therefore be read before
  // formats.
  record.parentStyle = MapStyleIndex(payload[38]);
  record.definedMask = payload[39];
  record.indent = static_cast<std::int16_t>(ReadLE16(payload + 40));
  FontRunList list = styles.runListMap[runOrdinal];
  record.runList = list != nullptr ? list : DefaultRunList();
  return InternFormat(&record);
}

void ReadStyleRecord(const BYTE* payload, int length) {
  // Skips records that are too short and those beyond the map's size, which also keeps the writes
  // to both arrays in bounds.
  if (length < NAMED_STYLE_RECORD_SIZE || styles.stylesRead >= styles.styleMapSize) return;
  char name[STYLE_NAME_SIZE];
  std::memcpy(name, payload + 2, STYLE_NAME_SIZE - 1);
  name[STYLE_NAME_SIZE - 1] = '\0';
  // The style holds id 0 until EndFormatLoading: a valid id whatever happens before.
  const StyleIndex index = StoreStyle(name, nullptr, 0, false, false);
  // Format records come after the styles, so the saved id cannot be translated yet; it waits here
  // for RemapStyleFormats.
  styles.savedStyleIds[styles.stylesRead] = static_cast<CellFormatId>(ReadLE16(payload));
  styles.styleMap[styles.stylesRead++] = index;
}

void RemapStyleFormats() {
  for (int i = 0; i < styles.stylesRead; ++i) {
    const StyleIndex index = styles.styleMap[i];
    // Passes over records whose style could not be stored.
    if (index == NO_STYLE || Slots() == nullptr || Slots()[index] == nullptr) continue;
    NamedStyle* node = Slots()[index];
    const CellFormatId id = MapLoadedFormatId(styles.savedStyleIds[i]);
    // Usually 0, as ReadStyleRecord stored it, but two records with the same name share one node,
    // and then the second finds the id set by the first. The new reference is taken before the old
    // one is released, so an id that stays the same does not lose its last reference in between.
    const CellFormatId old = node->formatId;
    node->formatId = id != 0 ? AddRefFormat(id) : 0;
    if (old != 0) ReleaseFormat(old);
  }
  FreeStyleMap();
}

CellFormatId StyleFormatService(StyleIndex index) { return GetStyleFormatId(index); }

}  // namespace

void ResetStyleState() {
  // The maps are freed first because the assignment below would drop the pointers to them. The
  // hooks are carried over, so they need not be installed again after a reset.
  FreeRunListMap();
  FreeFormatMap();
  const StyleHooks hooks = styles.hooks;
  styles = StyleState{};
  styles.hooks = hooks;
}

// Hands the cell format code its entry points into this one: creating the styles of a table and
// looking up a style's format id.
void InstallStyleServices() {
  cellFormats.services.initStyles = InitStyles;
  cellFormats.services.styleFormatId = StyleFormatService;
}

void LoadBuiltinStyleNames() {
  if (styles.builtinNameLoaded) return;
  char name[STYLE_NAME_SIZE + 1];
  if (LoadSuiteString(IDS_BUILTIN_STYLE_NAME, name, sizeof name) > 0) CopyName(styles.builtinName, name);
  // Set even when the string could not be loaded, so the load is tried once until ResetStyleState
  // clears the flag.
  styles.builtinNameLoaded = true;
}

// Sets up the style list and slots of the current table, which must exist. Returns 0 when the slot
// array or the first node cannot be allocated.
int InitStyles() {
  TableRecord* table = Table();
  LoadBuiltinStyleNames();
  table->styleListHead = nullptr;
  // Must be in place before AddStyle, which enters the node in the first null slot; this relies on
  // the block coming back zero-filled.
  table->styleTable = AllocHeapBlock(table->recordHeap, static_cast<WORD>(STYLE_SLOTS * sizeof(NamedStyle*)));
  if (table->styleTable == nullptr) return 0;
  NamedStyle* head = nullptr;
  const CellFormat builtin = BuiltinFormat();
  // As the first style added, the built-in one becomes the list head and takes slot 0. DeleteStyle
  // relies on the head being the built-in style.
  AddStyle(&head, styles.builtinName, &builtin, 0, true);
  table->styleListHead = head;
  return head != nullptr ? 1 : 0;
}

// A given record wins, and then `id` and `addRef` are ignored. Otherwise the id is used as it is,
// with a further reference if asked for; id 0 is not reference-counted by the code here.
CellFormatId InternStyleFormat(const CellFormat* record, CellFormatId id, bool addRef) {
  if (record != nullptr) return InternFormat(record);
  if (addRef && id != 0) AddRefFormat(id);
  return id;
}

StyleIndex AddStyle(NamedStyle** head, const char* name, const CellFormat* record, CellFormatId id, bool addRef) {
  if (head == nullptr) return 0;
  TableRecord* table = Table();
  auto* node = static_cast<NamedStyle*>(AllocHeapBlock(table->recordHeap, static_cast<WORD>(sizeof(NamedStyle))));
  if (node == nullptr) return NO_STYLE;
  node->formatId = InternStyleFormat(record, id, addRef);
  CopyName(node->name, name);
  node->next = nullptr;
  node->prev = nullptr;
  if (*head == nullptr) {
    *head = node;
  } else {
    // New nodes go to the tail, so the built-in style stays at the head and the ordinals written
    // to a file follow the order of creation.
    NamedStyle* last = *head;
    while (last->next != nullptr) last = last->next;
    last->next = node;
    node->prev = last;
  }
  NamedStyle** slots = static_cast<NamedStyle**>(table->styleTable);
  // Takes the first free slot. DeleteStyle redirects slots instead of clearing them, so used slots
  // stay contiguous from 0 and an index held by a format is not handed to a different style later.
  for (int s = 0; slots != nullptr && s < STYLE_SLOTS; ++s) {
    if (slots[s] == nullptr) {
      slots[s] = node;
      if (styles.hooks.selectStripStyle != nullptr) styles.hooks.selectStripStyle(node->name);
      return static_cast<StyleIndex>(s);
    }
  }
  return NO_STYLE;
}

// Creates the style or replaces the format of the one with that name; its node and index stay, so
// formats that name it as parent remain linked.
StyleIndex StoreStyle(const char* name, CellFormat* record, CellFormatId id, bool addRef, bool addOldMask) {
  NamedStyle* node = FindStyleNode(name);
  if (node == nullptr) {
    auto* head = reinterpret_cast<NamedStyle**>(&Table()->styleListHead);
    return AddStyle(head, name, record, id, addRef);
  }
  const CellFormatId old = node->formatId;
  // Widens the caller's record before it is interned: a new mask of 0x01 over an old one of 0x04
  // is stored as 0x05.
  if (addOldMask && record != nullptr) record->definedMask |= GetFormatRecord(old)->definedMask;
  node->formatId = InternStyleFormat(record, id, addRef);
  // Released only after the new id is in place, so storing the same format again does not free it
  // on the way.
  if (old != 0) ReleaseFormat(old);
  return GetStyleIndex(node);
}

StyleIndex DefineStyle(const char* name, CellFormat* record, bool inheritMask) {
  // With inheritMask the record goes through AddStyleMask first, and StoreStyle then merges in the
  // mask of a style already under that name; both happen before the record is interned.
  if (inheritMask) AddStyleMask(record);
  return StoreStyle(name, record, 0, true, inheritMask);
}

StyleIndex ApplyStyleToFormat(const char* name, CellFormat* record, const TextAttributes* font,
                              std::int16_t first, std::int16_t last) {
  // The style is stored before the font is looked at, so a later NO_STYLE result does not remove
  // it from the list.
  const StyleIndex index = DefineStyle(name, record, false);
  const FontRun* run = record->runList != nullptr ? record->runList : DefaultRunList();
  BYTE given[27];
  BYTE current[27];
  WriteTextAttributes(*font, given);
  WriteTextAttributes(run->attributes, current);
  // Compares the 27 serialised bytes, so padding in the structures plays no part. If the record's
  // first run already has the given font, no format change is needed.
  if (std::memcmp(given, current, sizeof given) == 0) return index;
  if (GetStyleFormatId(index) == -1) return NO_STYLE;
  FontDescription description;
  InitFontDescription(&description);
  DescribeFont(font, &description);
  ResetFormatChangeCache();
  // The style's reference of its old id passes into the change; the new id comes back with one.
  NamedStyle* node = Slots()[index];
  if (ChangeFormat(&node->formatId, FC_FONT_RUNS, reinterpret_cast<LPARAM>(&description), first, last) == 0)
    return NO_STYLE;
  return index;
}

// The comparison ignores case: "Total" finds a style called "TOTAL".
NamedStyle* FindStyleNode(const char* name) {
  char key[STYLE_NAME_SIZE];
  CopyName(key, name);
  for (NamedStyle* node = Head(); node != nullptr; node = node->next)
    if (lstrcmpi(node->name, key) == 0) return node;
  return nullptr;
}

StyleIndex FindStyle(const char* name, bool create) {
  if (NamedStyle* node = FindStyleNode(name)) return GetStyleIndex(node);
  // Creating goes through the table record, so it needs a current table. The new style starts with
  // format id 0.
  if (!create || Table() == nullptr) return NO_STYLE;
  return AddStyle(reinterpret_cast<NamedStyle**>(&Table()->styleListHead), name, nullptr, 0, false);
}

StyleIndex GetStyleIndex(const NamedStyle* node) {
  NamedStyle** slots = Slots();
  // Stops at the first null slot, as used slots are contiguous, and returns the lowest match: the
  // built-in style gives 0 even when slots of deleted styles point to it as well.
  for (int s = 0; slots != nullptr && s < STYLE_SLOTS && slots[s] != nullptr; ++s)
    if (slots[s] == node) return static_cast<StyleIndex>(s);
  return NO_STYLE;
}

// The result points into the style's node, so it is valid only until that style is deleted.
const char* GetStyleName(StyleIndex index) {
  NamedStyle** slots = Slots();
  if (index == NO_STYLE || slots == nullptr || slots[index] == nullptr) return "";
  return slots[index]->name;
}

CellFormatId GetStyleFormatId(StyleIndex index) {
  NamedStyle** slots = Slots();
  // Answers -1 because 0 is a valid format id.
  if (index == NO_STYLE || slots == nullptr || slots[index] == nullptr) return -1;
  return slots[index]->formatId;
}

int GetStyleFormat(StyleIndex index, CellFormat* out) { return GetEffectiveFormat(GetStyleFormatId(index), out); }

int IsBuiltinStyleName(const char* name) {
  char key[STYLE_NAME_SIZE];
  CopyName(key, name);
  return lstrcmpi(key, styles.builtinName) == 0 ? 1 : 0;
}

int DeleteStyle(const char* name) {
  if (IsBuiltinStyleName(name) != 0) return 0;
  NamedStyle* node = FindStyleNode(name);
  NamedStyle* builtin = Head();
  // Refusing the head also guarantees that the node has a predecessor for the unlinking below.
  if (node == nullptr || node == builtin) return 0;
  // The hook receives the name stored in the node, so it must run before the node is freed.
  if (styles.hooks.removeStripStyle != nullptr) styles.hooks.removeStripStyle(node->name);
  NamedStyle** slots = Slots();
  for (int s = 0; slots != nullptr && s < STYLE_SLOTS && slots[s] != nullptr; ++s)
    if (slots[s] == node) slots[s] = builtin;
  node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  // Read out now because the node is gone by the time the reference is released.
  const CellFormatId id = node->formatId;
  FreeHeapBlock(Table()->recordHeap, node);
  if (id != 0) ReleaseFormat(id);
  return 1;
}

void FillStyleList() {
  if (styles.hooks.resetStripStyles != nullptr) styles.hooks.resetStripStyles();
  if (styles.hooks.addStripStyle == nullptr) return;
  for (NamedStyle* node = Head(); node != nullptr; node = node->next) styles.hooks.addStripStyle(node->name);
}

// The order matters: the format entries need the style map built by the first step, and on loading
// they refer back to styles and run lists already read.
int WriteFormatRecords() {
  WriteStyleRecords();
  WriteRunListRecords();
  WriteFormatTable();
  FreeStyleMap();
  return 1;
}

// Returns 0 for a foreign code without consuming input, so the caller can offer the record
// elsewhere, and 1 for a code handled here, even if its content is rejected.
int ReadFormatRecord(WORD code, WORD length) {
  switch (code) {
    case REC_RUN_LIST_COUNT: case REC_RUN_LIST: case REC_CELL_FORMAT_COUNT: case REC_CELL_FORMAT:
    case REC_STYLE_MAP_RESET: case REC_NAMED_STYLE:
      break;
    default:
      return 0;
  }
  std::vector<BYTE> payload(length);
  if (length != 0 && coreServices.readInput(payload.data(), length) != length) return 1;  // cut: nothing interpreted
  const int size = length;
  switch (code) {
    case REC_RUN_LIST_COUNT: {
      FreeRunListMap();
      const int n = size >= 2 ? ReadLE16(payload.data()) : 0;
      if (n > 0) {
        // The trailing parentheses zero the array, so an ordinal whose list was not read resolves
        // to the default list. The count is set only if the allocation succeeds; otherwise it
        // stays 0 and the list records are skipped.
        styles.runListMap = new (std::nothrow) FontRunList[static_cast<std::size_t>(n)]();
        if (styles.runListMap != nullptr) styles.runListCount = n;
      }
      break;
    }
    case REC_RUN_LIST:
      if (styles.runListFill < styles.runListCount) {
        // The position advances even when the record is malformed, so later lists keep the
        // ordinals that the formats refer to.
        const int fill = styles.runListFill++;
        styles.runListMap[fill] = ReadRunListRecord(payload.data(), size);
      }
      break;
    case REC_CELL_FORMAT_COUNT: {
      FreeFormatMap();
      const int n = size >= 2 ? ReadLE16(payload.data()) : 0;
      if (n > 0) {
        // Zeroed as well, so a saved id whose entry was not read maps to format 0.
        styles.formatMap = new (std::nothrow) CellFormatId[static_cast<std::size_t>(n)]();
        if (styles.formatMap != nullptr) styles.formatCount = n;
      }
      break;
    }
    case REC_CELL_FORMAT:
      if (styles.formatFill < styles.formatCount) {
        const int fill = styles.formatFill++;
        styles.formatMap[fill] = ReadFormatEntry(payload.data(), size);
        // After the last announced format nothing refers to run list ordinals any more.
        if (styles.formatFill == styles.formatCount) FreeRunListMap();
      }
      break;
    case REC_STYLE_MAP_RESET:
      ResetStyleMap(styles.styleMapLive ? styles.styleMapSize : STYLE_SLOTS);
      break;
    case REC_NAMED_STYLE:
      // WriteStyleRecords emits no reset record, so for its output the first style starts the map
      // here.
      if (!styles.styleMapLive) ResetStyleMap(STYLE_SLOTS);
      ReadStyleRecord(payload.data(), size);
      break;
    default:
      break;
  }
  return 1;
}

CellFormatId MapLoadedFormatId(int saved) {
  if (styles.formatMap == nullptr || saved < 0 || saved >= styles.formatCount) return 0;
  return styles.formatMap[saved];
}

// Used in both directions: slot to ordinal while writing, ordinal to slot while reading. Without a
// live map, or for a value beyond it, the answer is 0, the built-in style in either sense.
BYTE MapStyleIndex(BYTE value) {
  if (!styles.styleMapLive || value >= styles.styleMapSize) return 0;
  return styles.styleMap[value];
}

void EndFormatLoading() {
  // Must come before the format map is freed, as it translates the saved ids through it. Other
  // users of MapLoadedFormatId must also be done by now, since afterwards it returns 0.
  if (styles.styleMapLive) RemapStyleFormats();
  FreeRunListMap();
  FreeFormatMap();
}

// ---- descriptions ---------------------------------------------------------------------------------

namespace {

char descriptionSeparator = 0;  // BuildFormatDescription's separator, for texts inside a part

// Appends the separator (when not 0) and the text; null when they do not fit the room left.
char* AppendDescriptionText(char* end, const char* text, int* room, char separator) {
  // Passing null on lets callers chain several appends and check only the last result.
  if (end == nullptr) return nullptr;
  const int length = static_cast<int>(std::strlen(text)) + (separator != 0 ? 1 : 0);
  // Keeps one byte for the NUL: with room 6 a five-character text fits and leaves 1, but with a
  // separator in front it does not.
  if (length >= *room) return nullptr;
  if (separator != 0) *end++ = separator;
  std::memcpy(end, text, std::strlen(text) + 1);
  *room -= length;
  return end + std::strlen(text);
}

char* AppendFontText(char* end, const CellFormat* record, int* room, char separator) {
  const FontRun* run = record->runList != nullptr ? record->runList : DefaultRunList();
  char name[FACE_NAME_SIZE] = {};
  GetFaceName(Table()->faceTable, Table()->faceCount, run->attributes.faceIndex, name);
  // Beyond the name, asks for four more bytes: the three characters of a blank and a two-digit
  // size, and the NUL.
  if (static_cast<int>(std::strlen(name)) + 4 >= *room) return nullptr;
  end = AppendDescriptionText(end, name, room, separator);
  // A point size of 255 is left out of the text. Other sizes are padded to two places, so 8 gives
  // two blanks and the digit.
  if (run->attributes.pointSize != 255) {
    char size[8];
    std::snprintf(size, sizeof size, " %2d", run->attributes.pointSize);
    end = AppendDescriptionText(end, size, room, 0);
  }
  bool styled = false;
  // The order must match the consecutive string ids from IDS_FONT_STYLE on. The first style text
  // follows directly, later ones after a semicolon.
  const BYTE bits[4] = {STYLE_BOLD, STYLE_ITALIC, STYLE_UNDERLINE, STYLE_STRIKEOUT};
  for (int i = 0; i < 4; ++i) {
    if ((run->attributes.styleBits & bits[i]) == 0) continue;
    end = AppendDescriptionText(end, GetSuiteString(static_cast<WORD>(IDS_FONT_STYLE + i)), room, styled ? ';' : 0);
    styled = true;
  }
  if (run->attributes.scriptOffset != 0)
    end = AppendDescriptionText(end, GetSuiteString(run->attributes.scriptOffset > 0 ? IDS_SUPERSCRIPT : IDS_SUBSCRIPT),
                                room, styled ? ';' : 0);
  return end;
}

char* AppendAlignmentText(char* end, const CellFormat* record, int* room, char separator) {
  const int horizontal = record->alignment & ALIGN_HORIZONTAL_MASK;
  // Alignment values 0 to 2 have texts of their own; larger ones share the fourth, so 5 uses
  // IDS_ALIGN_TEXT + 3.
  end = AppendDescriptionText(end, GetSuiteString(static_cast<WORD>(IDS_ALIGN_TEXT + (horizontal <= 2 ? horizontal : 3))),
                              room, separator);
  if ((record->alignment & ALIGN_WRAP) != 0)
    end = AppendDescriptionText(end, GetSuiteString(IDS_WRAP_TEXT), room, descriptionSeparator);
  return end;
}

char* AppendBorderText(char* end, const CellFormat* record, int* room, char separator) {
  const BYTE flags = record->borders.borderFlags;
  if ((flags & BORDER_SIDES) == 0) return AppendDescriptionText(end, GetSuiteString(IDS_NO_BORDERS), room, separator);
  // Matches the string ids from IDS_BORDER_SIDE on. Left and top borders give the left text, '&',
  // the top text, a blank and the closing border word.
  const BYTE order[4] = {BORDER_LEFT, BORDER_RIGHT, BORDER_TOP, BORDER_BOTTOM};
  bool first = true;
  for (int i = 0; i < 4; ++i) {
    if ((flags & order[i]) == 0) continue;
    end = AppendDescriptionText(end, GetSuiteString(static_cast<WORD>(IDS_BORDER_SIDE + i)), room, first ? separator : '&');
    first = false;
  }
  return AppendDescriptionText(end, GetSuiteString(IDS_BORDER_WORD), room, ' ');
}

char* AppendShadingText(char* end, const CellFormat* record, int* room, char separator) {
  WORD id = IDS_NO_SHADING;
  if ((record->borders.borderFlags & BORDER_SHADED) != 0) {
    const WORD pattern = record->borders.shading.pattern;
    // Patterns 3 to 10 map to eight consecutive strings, so 7 uses IDS_SHADING_PATTERN + 4; 1 and
    // 2 count as solid.
    id = pattern == 1 || pattern == 2             ? IDS_SHADING_SOLID
         : pattern >= 3 && pattern <= 10          ? static_cast<WORD>(IDS_SHADING_PATTERN + pattern - 3)
                                                  : IDS_SHADING_OTHER;
  }
  return AppendDescriptionText(end, GetSuiteString(id), room, separator);
}

char* AppendNumberFormatText(char* end, const CellFormat* record, int* room, char separator) {
  return AppendDescriptionText(end, coreServices.quotedFormatCode(record->numberFormat), room, separator);
}

}  // namespace

// Returns 1 when all the defined parts fit; `room` is the buffer size including the NUL. A record
// with no defined part gives an empty text and 1.
int BuildFormatDescription(const CellFormat* record, char* buffer, std::int16_t room, char separator) {
  if (buffer == nullptr || room < 1) return 0;
  buffer[0] = '\0';
  descriptionSeparator = separator;
  int left = room;
  char* end = buffer;
  bool written = false;
  using Part = char* (*)(char*, const CellFormat*, int*, char);
  // The order of this table is the order of the parts in the text.
  const struct {
    BYTE mask;
    Part part;
  } parts[] = {{FMASK_RUNS, AppendFontText},
               {FMASK_ALIGNMENT, AppendAlignmentText},
               {FMASK_BORDERS, AppendBorderText},
               {FMASK_SHADING, AppendShadingText},
               {FMASK_NUMBER, AppendNumberFormatText}};
  for (const auto& p : parts) {
    if ((record->definedMask & p.mask) == 0) continue;
    char* next = p.part(end, record, &left, written ? separator : 0);
    // A part may have appended some pieces before failing, so the text is cut back to the last
    // complete part. A part that fits but leaves less than 2 bytes is kept, yet the result is
    // still 0: four characters in room 5 leave 1.
    if (next == nullptr || left < 2) {
      if (next == nullptr) *end = '\0';
      return 0;
    }
    end = next;
    written = true;
  }
  return 1;
}
