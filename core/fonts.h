// Font faces of a table and the module's fonts: the per-table FontFaceTable (text attributes name
// their face by a one-byte index; index 0 is the default face), the two ten-entry rings of created
// screen and printer fonts shared by every table, the enumeration of a device's faces and sizes,
// and the four font callbacks that the number formats reach through the FontCallbackTable.
//
// Invariants (CheckFontCaches):
//   - a face table holds faceCount 29-byte FontFaceEntry records, at most 255; names are at most 27
//     characters and compare with letter case; an index never changes while the table lives;
//   - each cache holds count (0..10) entries ending at its newest slot, each with a live font;
//   - no font of a cache is selected into displayIC or printerIC when the cache is flushed.
#pragma once

#include <cstdint>

#include "core/export.h"
#include "core/textattrs.h"
#include "platform/gdi/gdi.h"
#include "platform/types.h"

inline constexpr int FACE_NAME_SIZE = 28;
inline constexpr int FACE_ENTRY_SIZE = 29;
inline constexpr int MAX_FACES = 255;
inline constexpr BYTE FACE_FAILED = 255;
inline constexpr BYTE DEFAULT_FACE_FAMILY = 18;  // variable pitch, Swiss
inline constexpr int FONT_CACHE_SLOTS = 10;
inline constexpr int SCREEN_CACHE_ENTRY = 33, PRINTER_CACHE_ENTRY = 32;

// One face; also the payload of REC_FONT.
struct FontFaceEntry {
  char faceName[FACE_NAME_SIZE];
  BYTE pitchAndFamily;
};
static_assert(sizeof(FontFaceEntry) == FACE_ENTRY_SIZE);

// ENUMFONTSCALLBACK's data, on the caller's stack.
struct FontEnumRecord {
  HWND listWindow;  // the combo box to fill (modes 1, 2)
  WORD spare;
  char lastFaceName[FACE_NAME_SIZE];
  std::int16_t lastSize;
  std::int16_t fontTypeResult;
  std::int16_t enumMode;  // FONT_ENUM_...
};
inline constexpr std::int16_t FONT_ENUM_EXISTS = 0, FONT_ENUM_SIZES = 1, FONT_ENUM_FACES = 2, FONT_ENUM_TYPE = 3;

// ---- Face tables ------------------------------------------------------------------------------

// A new table holding entry 0 (engineSettings.defaultFontFace, family 18); *count = 1. 0 when no memory.
WORD CreateFaceTable(WORD* count);
// Flushes both font caches (when made) and frees the table.
void DestroyFaceTable(WORD table);
// The index of the first entry named exactly `faceName`; `count` when there is none.
WORD FindFaceName(WORD table, WORD count, const char* faceName);
// The index of the face, adding it (name cut at 27 characters) when missing; 255 when the table is
// full or cannot grow (handle and count then as they were).
BYTE AddFaceName(WORD* table, WORD* count, const char* faceName, BYTE pitchAndFamily);
// Copies the name of entry `index` (below count; "" otherwise) into `buffer` (28 bytes); returns its
// pitchAndFamily (0 for a bad index).
BYTE GetFaceName(WORD table, WORD count, BYTE index, char* buffer);

// ---- Caches and devices -----------------------------------------------------------------------

// Makes both caches and copies the default face into both LOGFONT templates. 1, or 0 when a
// cache cannot be made.
int InitFontCaches();
// Flushes and frees both caches; deletes printerIC (when it is a context of its own) and displayIC.
void FreeFontCaches();
void FlushScreenFontCache();
void FlushPrinterFontCache();
// A cached or new font for the screen: height in twips, style bits STYLE_...; 0 when it cannot be made.
HFONT GetScreenFont(WORD table, WORD count, BYTE faceIndex, std::int16_t height, BYTE styleBits);
// A cached or new font of the printer context `dc` for the attributes. A face the printer lacks
// gives the printer's device default face in the size and style asked for; every field of the
// request is set anew each time.
HFONT GetPrinterFont(WORD table, WORD count, HDC dc, const TextAttributes* wanted);
// 1 when the context has the face, writing its family byte; else 0 (family left as it was).
int GetFaceFamily(HDC dc, const char* faceName, BYTE* family);
int IsScreenFace(const char* faceName);
// Of the measuring context of currentTable (printerIC when it measures on the printer).
int IsDeviceFace(const char* faceName);
int IsTrueTypeFace(const char* faceName);
void FillFaceList(WORD unused, HWND comboBox);
void FillSizeList(HDC dc, HWND comboBox, const char* faceName);
// Bold, italic, underline, strike-out and bit 0x10 as 0 or 1, in this order.
void SplitFontStyleBits(BYTE styleBits, std::int16_t* flags);
// displayIC for 0, else printerIC (displayIC when there is none).
HDC GetFontContext(WORD printer);

// The module's FontCallbackTable with its default attributes filled (face 0, 10 points).
const FontCallbackTable* GetFontCallbackTable();

// Tests: null when the invariants hold, else the first broken one; the entries of each cache.
const char* CheckFontCaches();
int GetScreenCacheCount();
int GetPrinterCacheCount();

struct FontState;
void ResetFontState();  // tests only (deletes nothing)

// ---- exported entries ----------------------------------------------------------------------------

QMX_EXPORT std::int16_t FACENAMETOFACEINDEX(const char* faceName);
QMX_EXPORT std::int16_t FACEINDEXTONAME(std::int16_t index, char* name);
QMX_EXPORT FontRun* MAKEATTRIBLIST(FontRun* runs, std::int16_t count);
QMX_EXPORT std::int16_t DRAWSTRINGINWINDOW(HWND window, const char* text, FontRun* runs);
QMX_EXPORT int ENUMFONTSCALLBACK(const LOGFONT* font, const TEXTMETRIC* metrics, int fontType, LPARAM data);
