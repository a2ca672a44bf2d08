// Cell formats: the table's pool of interned, reference-counted CellFormat records, the rule by
// which a format inherits the groups it does not define from its named style, the change
// operation that turns one id into the id of a changed record, and the shared, reference-counted
// lists of font runs of a cell's rich text.
//
// Every cell, row, column and named style refers to its format by a 16-bit CellFormatId:
//   0                       defaultFormat (built in, never counted)
//   1 .. formatPoolCount    pool entries (entry i of the pool block holds id i + 1)
//   negative                fullyDefinedFormat (built in, never counted)
//   above formatPoolCount   read as defaultFormat; must never be counted
//
// The pool works on currentTable (core/table.h) and uses these TableRecord fields:
//   formatPoolEntries (HGLOBAL of the pool block: movable, zero-filled, CellFormatPoolEntry[],
//   locked while it lives),
//   formatPoolCount (WORD, the highest id), runListHead / runListTail (RunListHeader*, the chain
//   of run lists), styleListHead / styleTable (named styles, cleared by DestroyFormatPool) and
//   formatHeap (sub-heap of the run lists).
//
// Invariants of a pool (CheckFormatPool verifies them all):
//   - 0 <= formatPoolCount <= MAX_CELL_FORMATS and the block holds at least that many entries;
//   - an entry with refCount <= 0 is free and holds defaultFormat with a null runList;
//   - no live entry equals defaultFormat, and no two live entries are equal (46-byte compare:
//     the run list by identity);
//   - a live entry's runList is null, defaultRunList, or a list in the table's chain whose
//     refCount is at least the sum of the refCounts of the live entries sharing it;
//   - the chain runs from runListHead to runListTail through chainLink, without cycles;
//   - every list of the chain is a well-formed run list: prevRun/nextRun agree, the first node's
//     prevRun is null.
//
// Ownership: whoever stores an id in a cell, row, column or style holds one reference of it and
// releases it when the id is replaced. A live pool entry holds one reference of its run list, and
// one use of its fill (when the has-shading bit is set and fillId is not 0), for each reference of
// its own: every reference added attaches the fill once, every release detaches it once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/textattrs.h"  // TextAttributes, FontRun, MIXED_COLOUR
#include "platform/types.h"

using CellFormatId = std::int16_t;
using StyleIndex = BYTE;

inline constexpr int MAX_CELL_FORMATS = 1309;
inline constexpr BYTE FMT_GENERAL = 254;
inline constexpr StyleIndex NO_STYLE = 255;

// definedMask bits: the attribute groups a record defines itself.
inline constexpr BYTE FMASK_RUNS = 0x01;       // runList
inline constexpr BYTE FMASK_BUILTIN = 0x02;    // no attributes; set in the records that define all
inline constexpr BYTE FMASK_ALIGNMENT = 0x04;  // alignment, alignment2, indent
inline constexpr BYTE FMASK_NUMBER = 0x08;     // numberFormat
inline constexpr BYTE FMASK_BORDERS = 0x10;    // bits 0-3 of borderFlags and the four sides
inline constexpr BYTE FMASK_SHADING = 0x20;    // shading and bit 0x10 of borderFlags
inline constexpr BYTE FMASK_ALL = 0x3F;

// borderFlags bits.
inline constexpr BYTE BORDER_LEFT = 0x01;
inline constexpr BYTE BORDER_TOP = 0x02;
inline constexpr BYTE BORDER_RIGHT = 0x04;
inline constexpr BYTE BORDER_BOTTOM = 0x08;
inline constexpr BYTE BORDER_SIDES = 0x0F;
inline constexpr BYTE BORDER_SHADED = 0x10;

// alignment byte: bits 0-2 horizontal, bit 3 wrap, bits 5-7 vertical.
inline constexpr BYTE ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_CENTRE = 2, ALIGN_DEFAULT = 3, ALIGN_CENTRE_ACROSS = 6;
inline constexpr BYTE ALIGN_HORIZONTAL_MASK = 0x07;
inline constexpr BYTE ALIGN_WRAP = 0x08;
inline constexpr BYTE ALIGN_WRAP_MIXED = 0x10;  // only in descriptions
inline constexpr BYTE ALIGN_VERTICAL_MASK = 0xE0;

// Change kinds of ChangeFormat (the meaning of `value` in brackets).
enum FormatChangeKind : WORD {
  FC_CLEAR_SELECTED = 0,   // (-) drop the groups chosen in the Clear and Cut Options
  FC_FONT_RUNS = 1,        // (FontDescription*) fonts of characters first .. last - 1
  FC_SET_FONT_STYLE = 2,   // (MAKELONG(style bit, on)) one style bit of every character
  FC_ALIGNMENT = 3,        // (low byte alignment, bits 16-23 alignment2)
  FC_NUMBER_FORMAT = 4,    // (low byte FormatId)
  FC_BORDERS = 5,          // (BorderBlock*) the whole block
  FC_BORDER_SPEC = 6,      // (BorderDescription*) its determinate fields
  FC_MERGE_ALIGNMENT = 7,  // (low byte: alignment with mixed parts 5 / bit 4 / 0x80 kept)
  FC_REPLACE = 8,          // (CellFormat*) the whole record
  FC_CLEAR = 9,            // (-) the id becomes 0
  FC_SET_ID = 10,          // (low word CellFormatId) the id becomes that id, one reference added
  FC_APPLY_STYLE = 11,     // (low byte StyleIndex; 255 nothing)
  FC_SHADING = 12,         // (FillDescription*)
  FC_INDENT = 13,          // (low word s16 indent; 0x7FFF nothing)
};

#pragma pack(push, 1)
// Offsets are those of the record's bytes (little-endian in files; the writer of native files
// serialises the first 44 bytes field by field).
struct ShadingRecord {  // 14 bytes
  DWORD fillId;         // 0  fountain or texture fill of the table's fill object, 0 = none
  WORD pattern;         // 4  FillPattern
  COLORREF background;  // 6
  COLORREF foreground;  // 10
};
struct BorderSide {     // 5 bytes
  COLORREF colour;      // 0
  BYTE lineStyle;       // 4  BorderLineStyle
};
struct BorderBlock {    // 35 bytes
  BYTE borderFlags;     // 0  BORDER_...
  ShadingRecord shading;  // 1
  BorderSide sides[4];  // 15 left, top, right, bottom
};
struct CellFormat {     // 42 bytes and the run list pointer
  BYTE numberFormat;    // 0  FormatId; FMT_GENERAL
  BYTE alignment;       // 1  ALIGN_...
  BYTE alignment2;      // 2  with ALIGN_CENTRE_ACROSS: last column of the span (1-based, low byte)
  BorderBlock borders;  // 3
  StyleIndex parentStyle;  // 38 named style inherited from; 255 none
  BYTE definedMask;     // 39 FMASK_...
  std::int16_t indent;  // 40
  FontRun* runList;     // 42 FontRunList; null reads as defaultRunList
};
struct CellFormatPoolEntry {
  CellFormat format;
  std::int32_t refCount;  // <= 0: free
};
#pragma pack(pop)
static_assert(sizeof(ShadingRecord) == 14 && sizeof(BorderSide) == 5 && sizeof(BorderBlock) == 35);
static_assert(offsetof(CellFormat, parentStyle) == 38 && offsetof(CellFormat, runList) == 42);
inline constexpr std::size_t CELL_FORMAT_BYTES = sizeof(CellFormat);  // compared byte by byte

// Tri-state words of descriptions: 0 off, 1 on, 2 mixed / keep.
inline constexpr std::int16_t TRI_OFF = 0, TRI_ON = 1, TRI_MIXED = 2;
inline constexpr WORD MIXED_PATTERN = 0x7FFF;
inline constexpr std::int16_t MIXED_WORD = 0x7FFF;
inline constexpr BYTE MIXED_BYTE = 255;

// The dialog-side descriptions of a selection's attributes: every field can be mixed (reading) or
// keep (applying). Layouts of the records as the dialogs exchange them (offsets in comments).
#pragma pack(push, 1)
struct FillDescription {  // 14 bytes, the ShadingRecord layout
  DWORD fillId;           // 0
  WORD pattern;           // 4  MIXED_PATTERN mixed
  COLORREF background;    // 6  MIXED_COLOUR mixed
  COLORREF foreground;    // 10 MIXED_COLOUR mixed
};
struct FontDescription {  // 36 bytes
  BYTE faceIndex;         // 0  255 mixed
  BYTE pointSize;         // 1  255 mixed
  std::int16_t bold;      // 2  tri-state
  std::int16_t italic;    // 4
  std::int16_t underline; // 6
  std::int16_t strikeout; // 8
  std::int16_t unused10;  // 10 left as it was by InitFontDescription
  COLORREF colour;        // 12 MIXED_COLOUR mixed
  std::int16_t scriptOffset;  // 16 0x7FFF mixed
  std::int16_t charSpacing;   // 18 0x7FFF mixed
  FillDescription fill;   // 20
  std::int16_t scriptSize;    // 34 0x7FFF keep
};
struct BorderSideDescription {  // 5 bytes
  COLORREF colour;        // MIXED_COLOUR mixed
  BYTE lineStyle;         // 255 mixed
};
struct BorderDescription {  // 44 bytes
  std::int16_t leftState, topState, rightState, bottomState, shadedState;  // 0 tri-state
  FillDescription fill;   // 10
  BorderSideDescription sides[4];  // 24 left, top, right, bottom
};
#pragma pack(pop)
static_assert(sizeof(FillDescription) == 14 && sizeof(FontDescription) == 36 && sizeof(BorderDescription) == 44);

// The header that stands before the first node of every run list made here (one block of the
// table's formatHeap with that node).
struct RunListHeader {
  RunListHeader* chainLink;  // next list of the table's chain, null at the end
  std::int32_t refCount;
};
using FontRunList = FontRun*;  // the first node; null reads as defaultRunList

// Built-in records and the default list (module constants, never counted, never freed).
extern const CellFormat defaultFormat;
extern const CellFormat fullyDefinedFormat;
// One node: faceIndex 0, pointSize 10, all else 0, firstChar 0, runLength 255. Recognised by its
// address; it stands in no chain and no heap.
FontRunList DefaultRunList();

// Services the pool calls in other subsystems; a null entry does what a missing service would:
// initStyles 1, styleFormatId -1 (fullyDefinedFormat), notifyFill nothing.
struct FormatPoolServices {
  int (*initStyles)();                                             // named styles of a new pool
  CellFormatId (*styleFormatId)(StyleIndex style);                 // a style's format; -1 none
  void (*notifyFill)(const ShadingRecord* shading, WORD attach);   // attach 1 / detach 0 one use
};

struct CellFormatState {
  CellFormatId changeCacheOld = -1;  // old id of the last change; ChangeFormat, ResetFormatChangeCache
  CellFormatId changeCacheNew = -1;  // its new id
  bool insideChange = false;         // while ChangeFormat runs
  FontDescription styleDescription{};  // the description FC_SET_FONT_STYLE applies
  FormatPoolServices services{};     // installed by the subsystems that give them
};
extern CellFormatState cellFormats;
void ResetCellFormatState();  // tests only; keeps the installed services

// ---- The pool -------------------------------------------------------------------------------

// Clears formatPoolCount and the chain, allocates the one-entry block; 0 when it cannot be had,
// else the result of the styles' initialisation.
int CreateFormatPool();
// Frees the block; formatPoolEntries 0, formatPoolCount 0, styleTable and styleListHead null. The
// run lists and styles go with the table's heaps.
void DestroyFormatPool();

// The record of an id (negative: fullyDefinedFormat; 0 or above formatPoolCount: defaultFormat).
// Valid until the pool grows.
const CellFormat* GetFormatRecord(CellFormatId id);

// The id of an equal record with one new reference (the caller owns it); 0 for a record equal to
// defaultFormat, and also when the pool is full or cannot grow (use TryInternFormat to tell).
CellFormatId InternFormat(const CellFormat* record);
// As InternFormat; 1 with the id in *id (0 for the default record), 0 when the pool is full or
// cannot grow (*id untouched, nothing counted).
int TryInternFormat(const CellFormat* record, CellFormatId* id);

CellFormatId AddRefFormat(CellFormatId id);  // one reference more; returns id
void ReleaseFormat(CellFormatId id);         // one reference less
// add 1: AddRefFormat, 0: ReleaseFormat. Ids below 1 and above formatPoolCount are ignored.
void ChangeFormatRefCount(CellFormatId id, WORD add);

// Copies the record of the id into *out and fills each group it does not define from its chain
// of named styles (ending with fullyDefinedFormat); out->definedMask stays the record's own. A
// null runList becomes defaultRunList unless a change is running. Returns 1.
int GetEffectiveFormat(CellFormatId id, CellFormat* out);
// Copies into target the groups that parent defines and target does not (no reference taken).
void InheritFormat(CellFormat* target, const CellFormat* parent);
// Interns a's record completed from b's; the id comes with one reference.
CellFormatId InheritFormatId(CellFormatId a, CellFormatId b);

// Applies one change to *id and stores the new id there. The caller's reference of the old id
// passes into the call and the new id comes back with one reference. Returns 1; 0 when the
// changed record could not be interned (pool full or the block cannot grow) or its font runs
// could not be changed for want of memory: *id and its reference then stay as they were and the
// change cache is not updated. A change whose old id
// is the cached old id stores the cached new id whatever its kind (see ResetFormatChangeCache).
// Out of memory in formatHeap Throws (string 4218).
int ChangeFormat(CellFormatId* id, WORD kind, LPARAM value, std::int16_t first, std::int16_t last);
// Forgets the cached (old id, new id) pair; call once before a batch of equal changes.
void ResetFormatChangeCache();

// Removes from definedMask the groups chosen in the Clear and Cut Options; with Font, Alignment,
// Numeric, Shadow and Borders all chosen also sets parentStyle to 0.
void ClearFormatAttributes(CellFormat* record);
// With parentStyle neither 0 nor 255: ORs the mask of that style's format into the record's.
void AddStyleMask(CellFormat* record);

// 1 when the pool's invariants (listed above) hold, else 0 with a static text naming the first
// broken one in *why (when why is not null).
int CheckFormatPool(const char** why);

// ---- Descriptions (shared with the format dialogs) ------------------------------------------

void InitFillDescription(FillDescription* fill);  // pattern mixed, colours mixed, fillId 0
// Every field mixed (charSpacing too, so that applying one style bit changes nothing else),
// scriptSize 0, the word at offset 10 left as it was.
void InitFontDescription(FontDescription* description);
// Writes the determinate fields into the attributes; returns the new style byte.
BYTE ApplyFontDescription(TextAttributes* target, const FontDescription* description);
// Writes the determinate fields of a border description into a block.
void ApplyBorderDescription(const BorderDescription* description, BorderBlock* block);

// ---- Run lists ------------------------------------------------------------------------------
// Nodes live in formatHeap; allocations Throw on out of memory (string 4218).

// A new node with source's 29-byte body (attributes, firstChar, runLength; zero without source)
// linked after `after`; with no `after`, the first node of a new list (refCount 0, in the chain).
FontRun* AppendRunCopy(FontRun* after, const FontRun* source);
// A new list (in the chain, no reference) with a copy of every node; null for null.
FontRunList CloneRunList(FontRunList list);
// Merges equal neighbours of the list in place without freeing them, then clones it.
FontRunList CopyRunList(FontRunList list);
// isPrivate: runList = a clone of defaultRunList (0 when none was made); else defaultRunList.
int SetDefaultRunList(CellFormat* record, WORD isPrivate);
// Applies the description to characters first .. last - 1 of a private copy of the record's
// list (the shared list is never changed). 0 when first >= last or when the copy or a split of
// a run could not be made (only without a recovery point): the record then keeps its list and
// whatever was made goes again. Else 1.
int ApplyRunAttributes(CellFormat* record, const FontDescription* description, std::int16_t first,
                       std::int16_t last);
// A new node starting at `position` split off the end of `run`; null (and `run` unchanged) when
// no node could be had.
FontRun* SplitRun(FontRun* run, std::int16_t position);
// Unlinks the node from its neighbours, frees it when asked; 1.
int UnlinkRun(FontRun* run, WORD freeIt);
// Merges each node of length 0 or with attributes equal to its predecessor's into it.
void MergeEqualRuns(FontRunList list, WORD freeIt);
// Counts up (add 1) or down (0); reaching 0 frees the list. Null and defaultRunList are ignored.
void ChangeRunListRefCount(FontRunList list, WORD add);
// Unlinks the list from the chain and frees all its nodes; nothing for defaultRunList.
void FreeRunList(FontRunList list);
void LinkRunList(RunListHeader* header);    // appended to the chain
int UnlinkRunList(RunListHeader* header);   // 1 when found, 0 when not in the chain
int CountRuns(FontRunList list);            // 0 for null
// 0 for null and defaultRunList; else 1 + the position of its header in the chain; 0 when absent.
int GetRunListOrdinal(FontRunList list);
RunListHeader* GetRunListHeader(FontRunList list);  // the header before the first node
