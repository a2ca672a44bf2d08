// Named styles of currentTable and the native records that carry a table's styles, font-run lists
// and cell formats.
//
// A style is a name with a CellFormatId (one reference held). styleListHead (TableRecord) is the
// list of NamedStyle nodes in the order they were made, the built-in style (index 0, whose format
// defines every group, parentStyle 255) first. styleTable holds 255 slots: slot i is the node of
// StyleIndex i; a new style takes the first empty slot; a deleted style's slots point at the
// built-in style, so slots never empty again. Names are at most 19 characters and compare
// without regard to case (lstrcmpi). Nodes and the slot table live in recordHeap.
//
// Records (u16 code, u16 length, payload; little-endian):
//   35 REC_RUN_LIST_COUNT    2            u16 number of REC_RUN_LIST records that follow
//   36 REC_RUN_LIST          2 + 29 n     u16 n, n run bodies (27 attribute bytes, firstChar, runLength)
//   37 REC_CELL_FORMAT_COUNT 2            u16 number of REC_CELL_FORMAT records that follow
//   38 REC_CELL_FORMAT       44           a cell format (bytes 0-37 as CellFormat, 38 style ordinal,
//                                         39 definedMask, 40 s16 indent, 42 u16 run-list ordinal)
//   44 REC_STYLE_MAP_RESET   -            the style map is emptied (never written)
//   45 REC_NAMED_STYLE       22           u16 the style's format id, 20-byte NUL-padded name
// Writing order: styles, the run-list count (written twice at one place: 1, then the final count),
// the default list and every list of the chain, the format count and a record for the default
// format and for every pool entry (free ones as default records), so that a format record's
// ordinal is the id it had.
//
// Reading: ReadFormatRecord reads exactly the record's payload and interprets only what lies
// inside it; a cut or malformed payload changes nothing and the next record header is read at
// the right place. Styles read hold format id 0 (a valid id) until EndFormatLoading gives them the
// ids their saved formats got, with a reference, so a Throw during a load never leaves a style
// with a raw saved id. EndFormatLoading is safe to call after a failure (and twice).
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/recordcodes.h"
#include "platform/types.h"

inline constexpr int STYLE_NAME_SIZE = 20;  // 19 characters and the NUL
inline constexpr int STYLE_SLOTS = 255;
inline constexpr WORD IDS_BUILTIN_STYLE_NAME = 4173;

inline constexpr int RUN_BODY_SIZE = 29;
inline constexpr int CELL_FORMAT_RECORD_SIZE = 44;
inline constexpr int NAMED_STYLE_RECORD_SIZE = 22;

struct NamedStyle {
  NamedStyle* next;
  NamedStyle* prev;
  CellFormatId formatId;        // one reference held
  char name[STYLE_NAME_SIZE];
};

// Services of other subsystems; null entries do what a missing service would.
struct StyleHooks {
  void (*selectStripStyle)(const char* name) = nullptr;  // the formatting strip's style box shows it
  void (*removeStripStyle)(const char* name) = nullptr;  // the box drops the entry of exactly that name
  void (*addStripStyle)(const char* name) = nullptr;     // FillStyleList(0) adds a name
  void (*resetStripStyles)() = nullptr;                  // FillStyleList(0) empties the box
  BYTE (*mapLoadedNumberFormat)(BYTE saved) = nullptr;   // the reading table's FormatId; identity
};

struct StyleState {
  char builtinName[STYLE_NAME_SIZE] = "Normal";  // string 4173 once loaded
  bool builtinNameLoaded = false;
  StyleHooks hooks;
  // Style map: writing StyleIndex -> ordinal; reading ordinal -> StyleIndex.
  bool styleMapLive = false;
  int styleMapSize = 0;
  int stylesRead = 0;
  BYTE styleMap[STYLE_SLOTS] = {};
  CellFormatId savedStyleIds[STYLE_SLOTS] = {};  // reading: the saved id of each style read
  // Run-list map (saved ordinal -> list) and format map (saved id -> id of the reading table).
  FontRunList* runListMap = nullptr;
  int runListCount = 0;
  int runListFill = 0;
  CellFormatId* formatMap = nullptr;
  int formatCount = 0;
  int formatFill = 0;
  // Face map of the file being read (saved face index -> the reading table's index); installed by
  // the font records' reader, null when none.
  const BYTE* faceMap = nullptr;
  int faceMapSize = 0;
};
extern StyleState styles;
void ResetStyleState();  // tests only: frees the maps, keeps nothing

// Installs InitStyles and the style format lookup into the format pool's services.
void InstallStyleServices();

// The built-in style's name from string 4173, once per module.
void LoadBuiltinStyleNames();
// Makes styleTable and the built-in style of currentTable (called by CreateFormatPool). 1, or 0
// when the slot table could not be made.
int InitStyles();

// Appends a style named `name` to the list at *head; its format is InternStyleFormat (record,
// id, addRef). Its StyleIndex, or 255 when all slots are used (the node stays in the list); 0
// when head is null.
StyleIndex AddStyle(NamedStyle** head, const char* name, const CellFormat* record, CellFormatId id, bool addRef);
// With a record: InternFormat of it; without: the id, with a reference added when asked.
CellFormatId InternStyleFormat(const CellFormat* record, CellFormatId id, bool addRef);
// Redefines the style of that name (with addOldMask the record gets the old format's mask ORed
// in), or adds it. Its StyleIndex.
StyleIndex StoreStyle(const char* name, CellFormat* record, CellFormatId id, bool addRef, bool addOldMask);
// With inheritMask, AddStyleMask on the record first; then StoreStyle (name, record, 0, 1, flag).
StyleIndex DefineStyle(const char* name, CellFormat* record, bool inheritMask);
// The style dialog's definition: DefineStyle (name, record, no inherit mask); then, when the
// font attributes differ from those of the first run of the record's list (defaultRunList for null),
// characters first .. last - 1 of the style's format get them (FC_FONT_RUNS, the style's own
// reference passing through the change). The StyleIndex; 255 when the style has no slot or
// format id, or when the changed format could not be interned (the style then keeps the
// record's format).
StyleIndex ApplyStyleToFormat(const char* name, CellFormat* record, const TextAttributes* font,
                              std::int16_t first, std::int16_t last);
// The StyleIndex of the style of that name; without one a new style with format id 0 when create
// is set, else 255.
StyleIndex FindStyle(const char* name, bool create);
NamedStyle* FindStyleNode(const char* name);
StyleIndex GetStyleIndex(const NamedStyle* node);   // the first slot holding it, or 255
const char* GetStyleName(StyleIndex index);          // "" for 255, an empty slot or no styles
CellFormatId GetStyleFormatId(StyleIndex index);     // -1 for 255 or an empty slot
int GetStyleFormat(StyleIndex index, CellFormat* out);
int IsBuiltinStyleName(const char* name);
// Deletes a style other than the built-in one: the strip's entry of exactly that name goes, every
// slot of the style points at the built-in style, the node is freed and its format reference
// released. 1 when a style was deleted.
int DeleteStyle(const char* name);
// Fills the formatting strip's style box (through the hooks) with the names in list order.
void FillStyleList();

// The readable description of the groups the record itself defines (font, alignment, borders,
// shading, number format, in that order), parts after the first led by `separator`, into a
// buffer of `room` bytes. 1, or 0 when a part does not fit or leaves less than 2 bytes of room
// (the buffer then holds the parts that fitted).
int BuildFormatDescription(const CellFormat* record, char* buffer, std::int16_t room, char separator);
// Texts of the description (strings of the resource library).
inline constexpr WORD IDS_ALIGN_TEXT = 4178;        // 4178-4181: left, right, centre, other
inline constexpr WORD IDS_WRAP_TEXT = 4182;
inline constexpr WORD IDS_NO_BORDERS = 4183;
inline constexpr WORD IDS_NO_SHADING = 4185;
inline constexpr WORD IDS_BORDER_SIDE = 4188;       // 4188-4191: left, right, top, bottom
inline constexpr WORD IDS_BORDER_WORD = 4192;
inline constexpr WORD IDS_FONT_STYLE = 4194;        // 4194-4197: bold, italic, underline, strike-out
inline constexpr WORD IDS_SUPERSCRIPT = 4198;
inline constexpr WORD IDS_SUBSCRIPT = 4199;
inline constexpr WORD IDS_SHADING_OTHER = 5139;
inline constexpr WORD IDS_SHADING_SOLID = 5140;     // patterns 1 and 2
inline constexpr WORD IDS_SHADING_PATTERN = 5141;   // 5141-5148: patterns 3 to 10

// Writes the styles, run lists and formats of currentTable to the current output stream. 1.
int WriteFormatRecords();
// Handles one record of codes 35-38, 44 and 45 whose payload of `length` bytes starts at the
// current input position: reads exactly that payload. 1 when the code is one of these, else 0
// (nothing read).
int ReadFormatRecord(WORD code, WORD length);
// The id that saved format `saved` got in the reading table; 0 outside the format map.
CellFormatId MapLoadedFormatId(int saved);
// Through the style map: 0 when there is none or the byte is not below its size.
BYTE MapStyleIndex(BYTE value);
// After the last record (or after a failure): the styles read get their formats (one reference
// each), and every map is freed.
void EndFormatLoading();
