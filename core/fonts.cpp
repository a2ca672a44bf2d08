// Font face tables, the screen and printer font caches, font enumeration and the font callbacks.
#include "core/fonts.h"

#include "core/services.h"

#include <cstring>

#include "core/lifecycle.h"
#include "core/settings.h"
#include "core/table.h"
#include "platform/windows.h"

namespace {

// Offered by the FONT_ENUM_SIZES branch of ENUMFONTSCALLBACK for fonts that do not bring their own
// list of device sizes.
constexpr std::int16_t STANDARD_FONT_SIZES[] = {8, 10, 12, 14, 16, 18, 20, 24, 32, 36, 40, 44, 48, 56, 64};

// One cache entry; `key` is the height in twips (screen) or the size in points (printer).
struct CacheEntry {
  char faceName[FACE_NAME_SIZE];
  // Owned by the cache, which deletes it when the entry is replaced or flushed; callers only
  // borrow the handle.
  HFONT font;
  BYTE styleBits;
  std::int16_t key;
};

// A ring: `newest` is the slot filled last and the `count` slots backwards from it are in use. A
// zero block marks a cache that is not set up.
struct FontCache {
  HLOCAL block = 0;  // FONT_CACHE_SLOTS entries of the cache's entry size (kept as records here)
  CacheEntry entries[FONT_CACHE_SLOTS] = {};
  int count = 0;
  int newest = 0;
};

LOGFONT InitialScreenLogFont() {
  LOGFONT font{};
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = 1;
  font.lfQuality = 1;
  return font;
}

LOGFONT InitialPrinterLogFont() {
  LOGFONT font = InitialScreenLogFont();
  font.lfOutPrecision = 1;
  font.lfClipPrecision = 2;
  font.lfPitchAndFamily = 0x1A;
  return font;
}

}  // namespace

// All state of the font code. enumFound and enumFamily carry the answer of a FONT_ENUM_EXISTS
// enumeration from the callback to GetFaceFamily; the other modes answer through their
// FontEnumRecord or the list box.
struct FontState {
  FontCache screen, printer;
  LOGFONT screenLogFont = InitialScreenLogFont();
  LOGFONT printerLogFont = InitialPrinterLogFont();
  WORD enumFound = 0;    // mode 0: the face exists
  BYTE enumFamily = 0;   // mode 0: its pitch and family
  TextAttributes defaultTextAttributes{};
  FontCallbackTable callbacks{};
  bool callbacksFilled = false;
};

namespace {
FontState fonts;

// The pointer holds only until UnlockFaces. The table is a movable block that AddFaceName may
// reallocate, so no entry pointer may be kept across calls.
FontFaceEntry* LockFaces(WORD table) { return static_cast<FontFaceEntry*>(LocalLock(table)); }
void UnlockFaces(WORD table) { LocalUnlock(table); }

// Names too long are cut to FACE_NAME_SIZE - 1 characters and always terminated; the bytes after
// the name are zero.
void SetEntryName(FontFaceEntry* entry, const char* faceName) {
  std::memset(entry->faceName, 0, FACE_NAME_SIZE);
  lstrcpyn(entry->faceName, faceName, FACE_NAME_SIZE);
}

// Searches the ring from the newest entry backwards.
HFONT FindCached(const FontCache& cache, const char* faceName, BYTE styleBits, std::int16_t key) {
  // Visits only `count` slots, so unused ones are never compared. In a full ring of ten with
  // newest 1, the order is 1, 0, 9, 8 and so on down to 2.
  int slot = cache.newest;
  for (int i = 0; i < cache.count; ++i) {
    const CacheEntry& entry = cache.entries[slot];
    if (entry.key == key && entry.styleBits == styleBits && lstrcmp(entry.faceName, faceName) == 0) {
      return entry.font;
    }
    slot = slot == 0 ? FONT_CACHE_SLOTS - 1 : slot - 1;
  }
  return 0;
}

// Stores a new font in the slot after the newest, replacing (and deleting) the oldest when full.
// A font that could not be made leaves the cache as it was.
HFONT StoreCached(FontCache& cache, const char* faceName, BYTE styleBits, std::int16_t key, HFONT font) {
  if (font == 0) return 0;
  // With ten slots the first font goes to slot 1 and the tenth to slot 0; the eleventh returns to
  // slot 1, which then holds the oldest.
  const int slot = (cache.newest + 1) % FONT_CACHE_SLOTS;
  if (cache.count == FONT_CACHE_SLOTS) {
    // From here the replaced handle is dead, so a caller must not hold a font across many further
    // requests.
    DeleteObject(cache.entries[slot].font);
  } else {
    ++cache.count;
  }
  cache.newest = slot;
  CacheEntry& entry = cache.entries[slot];
  std::memset(entry.faceName, 0, FACE_NAME_SIZE);
  lstrcpyn(entry.faceName, faceName, FACE_NAME_SIZE);
  entry.font = font;
  entry.styleBits = styleBits;
  entry.key = key;
  return font;
}

void FlushCache(FontCache& cache, HDC dc) {
  // GDI must not delete a font that is still selected into a device context, so the stock font
  // takes its place first.
  if (dc != 0) SelectObject(dc, GetStockObject(SYSTEM_FONT));
  int slot = cache.newest;
  for (int i = 0; i < cache.count; ++i) {
    if (cache.entries[slot].font != 0) DeleteObject(cache.entries[slot].font);
    cache.entries[slot] = CacheEntry{};
    slot = slot == 0 ? FONT_CACHE_SLOTS - 1 : slot - 1;
  }
  cache.count = 0;
  cache.newest = 0;
}

// Every field is written for both outcomes, because the screen template is reused and would
// otherwise keep the style of the previous request.
void ApplyStyle(LOGFONT* font, BYTE styleBits) {
  font->lfItalic = (styleBits & STYLE_ITALIC) != 0 ? 1 : 0;
  font->lfUnderline = (styleBits & STYLE_UNDERLINE) != 0 ? 1 : 0;
  font->lfStrikeOut = (styleBits & STYLE_STRIKEOUT) != 0 ? 1 : 0;
  font->lfWeight = (styleBits & STYLE_BOLD) != 0 ? 700 : 400;
}

// The record travels through the LPARAM to ENUMFONTSCALLBACK. A null face name makes EnumFonts
// report one font of each face.
int EnumFace(HDC dc, const char* faceName, FontEnumRecord* record) {
  return EnumFonts(dc, faceName, ENUMFONTSCALLBACK, reinterpret_cast<LPARAM>(record));
}

// Returns 0 for TrueType, 1 for device, 2 for raster and 3 for other fonts. The preset -1 survives
// when there is no context or the face is not found.
std::int16_t FontTypeOf(HDC dc, const char* faceName) {
  FontEnumRecord record{};
  record.enumMode = FONT_ENUM_TYPE;
  record.fontTypeResult = -1;
  if (dc == 0) return -1;
  EnumFace(dc, faceName, &record);
  return record.fontTypeResult;
}

// The printer's context is used only if the current table measures on the printer and such a
// context exists; in all other cases the display's is returned.
HDC MeasuringContext() {
  const TableRecord* table = tables.currentTable;
  if (table != nullptr && table->measureOnPrinter != 0 && lifecycle.printerIC != 0) return lifecycle.printerIC;
  return lifecycle.displayIC;
}

}  // namespace

// Simply overwrites the state, without deleting fonts or freeing blocks, so FreeFontCaches has to
// come first when the caches are in use.
void ResetFontState() { fonts = FontState{}; }

// ---- Face tables ------------------------------------------------------------------------------

WORD CreateFaceTable(WORD* count) {
  // One entry to begin with; AddFaceName enlarges the block by one entry per new face. On failure
  // `count` is left untouched.
  const HLOCAL table = LocalAlloc(LHND, FACE_ENTRY_SIZE);
  if (table == 0) return 0;
  FontFaceEntry* entries = LockFaces(table);
  SetEntryName(&entries[0], engineSettings.defaultFontFace[0] != '\0' ? engineSettings.defaultFontFace : "Arial");
  entries[0].pitchAndFamily = DEFAULT_FACE_FAMILY;
  UnlockFaces(table);
  *count = 1;
  return table;
}

// Empties both caches but keeps their blocks, so they can be filled again for another table.
void DestroyFaceTable(WORD table) {
  if (fonts.screen.block != 0) FlushScreenFontCache();
  if (fonts.printer.block != 0) FlushPrinterFontCache();
  if (table != 0) LocalFree(table);
}

// Returns `count` itself for "not found", so callers test the result against the count. An absent
// table or name gives the same answer.
WORD FindFaceName(WORD table, WORD count, const char* faceName) {
  if (table == 0 || faceName == nullptr) return count;
  const FontFaceEntry* entries = LockFaces(table);
  WORD index = count;
  for (WORD i = 0; i < count; ++i) {
    // A name of FACE_NAME_SIZE characters or more never matches, even if its beginning equals a
    // stored name. AddFaceName therefore shortens the name before it searches.
    if (strncmp(entries[i].faceName, faceName, FACE_NAME_SIZE - 1) == 0 &&
        strnlen(faceName, FACE_NAME_SIZE) <= FACE_NAME_SIZE - 1) {
      index = i;
      break;
    }
  }
  UnlockFaces(table);
  return index;
}

BYTE AddFaceName(WORD* table, WORD* count, const char* faceName, BYTE pitchAndFamily) {
  char name[FACE_NAME_SIZE];
  lstrcpyn(name, faceName != nullptr ? faceName : "", FACE_NAME_SIZE);
  const WORD found = FindFaceName(*table, *count, name);
  // A known face is returned as it is; its stored family is not updated from the argument.
  if (found < *count) return static_cast<BYTE>(found);
  if (*count >= MAX_FACES || *table == 0) return FACE_FAILED;
  // The handle may change, which is why the table is passed by pointer. If this fails, the old
  // block and count remain in force.
  const HLOCAL grown = LocalReAlloc(*table, static_cast<UINT>((*count + 1) * FACE_ENTRY_SIZE), LHND);
  if (grown == 0) return FACE_FAILED;
  *table = grown;
  FontFaceEntry* entries = LockFaces(grown);
  SetEntryName(&entries[*count], name);
  entries[*count].pitchAndFamily = pitchAndFamily;
  UnlockFaces(grown);
  // With a count of 3, the new face sits in entry 3, 3 is returned and the count becomes 4.
  return static_cast<BYTE>((*count)++);
}

// The buffer needs room for FACE_NAME_SIZE characters. A bad index gives an empty name and 0, and
// as a family can be 0 too, the empty name is the surer sign.
BYTE GetFaceName(WORD table, WORD count, BYTE index, char* buffer) {
  buffer[0] = '\0';
  if (table == 0 || index >= count) return 0;
  const FontFaceEntry* entries = LockFaces(table);
  lstrcpyn(buffer, entries[index].faceName, FACE_NAME_SIZE);
  const BYTE family = entries[index].pitchAndFamily;
  UnlockFaces(table);
  return family;
}

// ---- Caches -----------------------------------------------------------------------------------

int InitFontCaches() {
  // Drops the old records without deleting anything, so the caches must have been freed before a
  // second call.
  fonts.screen = FontCache{};
  fonts.printer = FontCache{};
  fonts.printer.block = LocalAlloc(LHND, FONT_CACHE_SLOTS * PRINTER_CACHE_ENTRY);
  if (fonts.printer.block == 0) return 0;
  fonts.screen.block = LocalAlloc(LHND, FONT_CACHE_SLOTS * SCREEN_CACHE_ENTRY);
  if (fonts.screen.block == 0) {
    // Both blocks exist or neither does: the printer's is given back when the screen's cannot be
    // had.
    LocalFree(fonts.printer.block);
    fonts.printer.block = 0;
    return 0;
  }
  fonts.screenLogFont = InitialScreenLogFont();
  fonts.printerLogFont = InitialPrinterLogFont();
  lstrcpyn(fonts.screenLogFont.lfFaceName, engineSettings.defaultFontFace, FACE_NAME_SIZE);
  lstrcpyn(fonts.printerLogFont.lfFaceName, engineSettings.defaultFontFace, FACE_NAME_SIZE);
  return 1;
}

// The order matters: flushing selects a stock font into the contexts, so the fonts go first and
// the contexts are deleted after them.
void FreeFontCaches() {
  if (fonts.screen.block != 0) {
    FlushScreenFontCache();
    LocalFree(fonts.screen.block);
    fonts.screen.block = 0;
  }
  if (fonts.printer.block != 0) {
    FlushPrinterFontCache();
    LocalFree(fonts.printer.block);
    fonts.printer.block = 0;
  }
  // Both members may name the same context; the comparison keeps it from being deleted twice.
  if (lifecycle.printerIC != 0 && lifecycle.printerIC != lifecycle.displayIC) DeleteDC(lifecycle.printerIC);
  if (lifecycle.displayIC != 0) DeleteDC(lifecycle.displayIC);
  lifecycle.printerIC = 0;
  lifecycle.displayIC = 0;
}

void FlushScreenFontCache() { FlushCache(fonts.screen, lifecycle.displayIC); }
void FlushPrinterFontCache() { FlushCache(fonts.printer, lifecycle.printerIC); }

// Looks in the cache first and otherwise completes the shared template and stores the new font.
// The face is cached by name, so the same face found under another index still hits.
HFONT GetScreenFont(WORD table, WORD count, BYTE faceIndex, std::int16_t height, BYTE styleBits) {
  char faceName[FACE_NAME_SIZE];
  const BYTE family = GetFaceName(table, count, faceIndex, faceName);
  if (const HFONT cached = FindCached(fonts.screen, faceName, styleBits, height)) return cached;
  LOGFONT& font = fonts.screenLogFont;
  ApplyStyle(&font, styleBits);
  // A negative height asks GDI for the character height without internal leading; the cache key
  // stays positive.
  font.lfHeight = static_cast<std::int16_t>(-height);
  font.lfCharSet = 1;
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  lstrcpyn(font.lfFaceName, faceName, FACE_NAME_SIZE);
  font.lfPitchAndFamily = family;
  return StoreCached(fonts.screen, faceName, styleBits, height, CreateFontIndirect(&font));
}

HFONT GetPrinterFont(WORD table, WORD count, HDC dc, const TextAttributes* wanted) {
  char faceName[FACE_NAME_SIZE];
  GetFaceName(table, count, wanted->faceIndex, faceName);
  // Shifted text, such as a superscript, uses its script size. The key is in points, unlike the
  // screen cache.
  const BYTE size = static_cast<BYTE>(wanted->scriptOffset != 0 ? wanted->scriptSize : wanted->pointSize);
  const BYTE styleBits = wanted->styleBits;
  if (const HFONT cached = FindCached(fonts.printer, faceName, styleBits, size)) return cached;
  // Every field is set for each request: a request for a face the printer lacks must not leave
  // the device default font's fields behind for the next one.
  LOGFONT font = InitialPrinterLogFont();
  BYTE family = 0;
  if (GetFaceFamily(dc, faceName, &family) != 0) {
    lstrcpyn(font.lfFaceName, faceName, FACE_NAME_SIZE);
    font.lfPitchAndFamily = family;
  } else {
    // The face is missing on this device, so its default font serves as the base, with rotation
    // and width cleared. Style and height are set afterwards, since GetObject overwrites the whole
    // structure.
    GetObject(GetStockObject(DEVICE_DEFAULT_FONT), sizeof font, &font);
    font.lfEscapement = 0;
    font.lfOrientation = 0;
    font.lfWidth = 0;
  }
  ApplyStyle(&font, styleBits);
  // Twenty units per point: size 10 gives -200.
  font.lfHeight = static_cast<std::int16_t>(-20 * size);
  fonts.printerLogFont = font;
  // Stored under the requested face name even when the default font stood in, so the next request
  // for that face is answered without another enumeration.
  return StoreCached(fonts.printer, faceName, styleBits, size, CreateFontIndirect(&font));
}

int GetFaceFamily(HDC dc, const char* faceName, BYTE* family) {
  if (dc == 0 || faceName == nullptr || faceName[0] == '\0') return 0;
  FontEnumRecord record{};
  record.enumMode = FONT_ENUM_EXISTS;
  // Cleared first, since the callback only ever sets it; a leftover 1 would report a missing face
  // as present. On failure `family` is not written.
  fonts.enumFound = 0;
  EnumFace(dc, faceName, &record);
  if (fonts.enumFound == 0) return 0;
  *family = fonts.enumFamily;
  return 1;
}

int IsScreenFace(const char* faceName) {
  BYTE family = 0;
  return GetFaceFamily(lifecycle.displayIC, faceName, &family);
}

// A face that is not found has type -1 and therefore counts as neither a device nor a TrueType
// face.
int IsDeviceFace(const char* faceName) { return FontTypeOf(MeasuringContext(), faceName) == 1 ? 1 : 0; }
int IsTrueTypeFace(const char* faceName) { return FontTypeOf(MeasuringContext(), faceName) == 0 ? 1 : 0; }

void FillFaceList(WORD /*unused*/, HWND comboBox) {
  FontEnumRecord record{};
  record.listWindow = comboBox;
  record.enumMode = FONT_ENUM_FACES;
  // Redrawing is held back while the callback adds the items. Switching it on again does not
  // repaint by itself, hence the InvalidateRect at the end.
  SendMessage(comboBox, WM_SETREDRAW, FALSE, 0);
  if (lifecycle.displayIC != 0) EnumFace(lifecycle.displayIC, nullptr, &record);
  SendMessage(comboBox, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(comboBox, nullptr, TRUE);
}

void FillSizeList(HDC dc, HWND comboBox, const char* faceName) {
  FontEnumRecord record{};
  record.listWindow = comboBox;
  record.enumMode = FONT_ENUM_SIZES;
  SendMessage(comboBox, WM_SETREDRAW, FALSE, 0);
  // Without a context nothing is added, but redrawing is still restored.
  if (dc != 0) EnumFace(dc, faceName, &record);
  SendMessage(comboBox, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(comboBox, nullptr, TRUE);
}

// `flags` must have room for five values. Bold with underline gives 1, 0, 1, 0, 0.
void SplitFontStyleBits(BYTE styleBits, std::int16_t* flags) {
  constexpr BYTE bits[] = {STYLE_BOLD, STYLE_ITALIC, STYLE_UNDERLINE, STYLE_STRIKEOUT, 0x10};
  for (int i = 0; i < 5; ++i) flags[i] = (styleBits & bits[i]) != 0 ? 1 : 0;
}

// Chooses by the caller's wish, not by the table as MeasuringContext does, and falls back to the
// display when there is no printer context.
HDC GetFontContext(WORD printer) {
  if (printer == 0 || lifecycle.printerIC == 0) return lifecycle.displayIC;
  return lifecycle.printerIC;
}

const FontCallbackTable* GetFontCallbackTable() {
  // Filled on the first call. The table points into the static state, so callers may keep the
  // pointer, and the default attributes are shared by all of them.
  if (!fonts.callbacksFilled) {
    fonts.defaultTextAttributes = TextAttributes{};
    fonts.defaultTextAttributes.pointSize = 10;
    fonts.callbacks = FontCallbackTable{FACENAMETOFACEINDEX, FACEINDEXTONAME, MAKEATTRIBLIST, DRAWSTRINGINWINDOW,
                                        &fonts.defaultTextAttributes};
    fonts.callbacksFilled = true;
  }
  return &fonts.callbacks;
}

// Returns null when the caches are consistent, else a text naming the first broken rule. Only
// slots in use are checked for a font.
const char* CheckFontCaches() {
  for (const FontCache* cache : {&fonts.screen, &fonts.printer}) {
    if (cache->count < 0 || cache->count > FONT_CACHE_SLOTS) return "a font cache counts more than ten entries";
    if (cache->block == 0 && cache->count != 0) return "a font cache without block holds fonts";
    int slot = cache->newest;
    for (int i = 0; i < cache->count; ++i) {
      if (cache->entries[slot].font == 0) return "a font cache entry has no font";
      slot = slot == 0 ? FONT_CACHE_SLOTS - 1 : slot - 1;
    }
  }
  return nullptr;
}

int GetScreenCacheCount() { return fonts.screen.count; }
int GetPrinterCacheCount() { return fonts.printer.count; }

// ---- Exported callbacks -------------------------------------------------------------------------

std::int16_t FACENAMETOFACEINDEX(const char* faceName) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || faceName == nullptr) return 0;
  BYTE family = 0;
  // The result is ignored: a face the display lacks is still added, with family 0.
  GetFaceFamily(lifecycle.displayIC, faceName, &family);
  const BYTE index = AddFaceName(&table->faceTable, &table->faceCount, faceName, family);
  // A full table or failed allocation yields 0, which is also the index of the first face.
  return index == FACE_FAILED ? 0 : index;
}

std::int16_t FACEINDEXTONAME(std::int16_t index, char* name) {
  const TableRecord* table = tables.currentTable;
  if (name == nullptr) return 0;
  name[0] = '\0';
  if (table == nullptr) return 0;
  // Only the low byte of the index counts, so 258 reads entry 2.
  return GetFaceName(table->faceTable, table->faceCount, static_cast<BYTE>(index & 0xFF), name);
}

FontRun* MAKEATTRIBLIST(FontRun* runs, std::int16_t count) {
  if (runs == nullptr || count <= 0) return runs;
  // firstChar is a byte, so 256 runs, 0 to 255, is the most that can be numbered.
  if (count > 256) count = 256;
  for (int i = 0; i < count; ++i) {
    // Links the caller's array into a list of one-character runs, in place. The attributes are
    // left as they are.
    runs[i].firstChar = static_cast<BYTE>(i);
    runs[i].runLength = 1;
    runs[i].prevRun = i > 0 ? &runs[i - 1] : nullptr;
    runs[i].nextRun = i + 1 < count ? &runs[i + 1] : nullptr;
  }
  return runs;
}

std::int16_t DRAWSTRINGINWINDOW(HWND window, const char* text, FontRun* runs) {
  if (window == 0 || !IsWindow(window) || text == nullptr) return 0;
  // The format sample of the dialogs over the window's client area, with the text's runs.
  const HDC dc = GetDC(window);
  if (dc == 0) return 0;
  RECT area{};
  GetClientRect(window, &area);
  coreServices.drawFormatSample(dc, &area, text, runs);
  // ReleaseDC reports 1 when the context was released, so a drawn sample returns nonzero and the
  // early exits 0.
  return static_cast<std::int16_t>(ReleaseDC(window, dc));
}

int ENUMFONTSCALLBACK(const LOGFONT* font, const TEXTMETRIC* metrics, int fontType, LPARAM data) {
  auto* record = reinterpret_cast<FontEnumRecord*>(data);
  // Returning 0 ends the enumeration and 1 asks for the next font; every mode below relies on
  // this.
  if (record == nullptr || font == nullptr || metrics == nullptr) return 0;
  switch (record->enumMode) {
    case FONT_ENUM_EXISTS:
      fonts.enumFound = 1;
      fonts.enumFamily = font->lfPitchAndFamily;
      return 0;
    case FONT_ENUM_SIZES: {
      // Raster fonts of a device exist only in certain sizes, so each reported size is listed and
      // the enumeration goes on.
      if ((fontType & RASTER_FONTTYPE) != 0 && (fontType & DEVICE_FONTTYPE) != 0) {
        // Height 40 with internal leading 4 gives 36, which is listed as "12". Equal sizes in a
        // row are listed once.
        const auto size = static_cast<std::int16_t>(metrics->tmHeight - metrics->tmInternalLeading);
        if (size != record->lastSize) {
          char text[8];
          wsprintf(text, "%d", size / 3);
          SendMessage(record->listWindow, CB_INSERTSTRING, static_cast<WPARAM>(0xFFFF), reinterpret_cast<LPARAM>(text));
          record->lastSize = size;
        }
        return 1;
      }
      for (std::int16_t size : STANDARD_FONT_SIZES) {
        char text[8];
        wsprintf(text, "%d", size);
        SendMessage(record->listWindow, CB_INSERTSTRING, static_cast<WPARAM>(0xFFFF), reinterpret_cast<LPARAM>(text));
      }
      // The fixed list does for all sizes of the face, so one call is enough; another would add it
      // twice.
      return 0;
    }
    case FONT_ENUM_FACES:
      // Compares with the last face added only, so repeats are dropped when they follow each
      // other.
      if (((fontType & TRUETYPE_FONTTYPE) != 0 || coreServices.isFontManagerFace(font->lfFaceName) != 0) &&
          lstrcmp(font->lfFaceName, record->lastFaceName) != 0) {
        SendMessage(record->listWindow, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
        lstrcpyn(record->lastFaceName, font->lfFaceName, FACE_NAME_SIZE);
      }
      return 1;
    case FONT_ENUM_TYPE:
      // The flags can be combined and the first match wins: a TrueType font that is also a device
      // font counts as TrueType.
      if ((fontType & TRUETYPE_FONTTYPE) != 0) {
        record->fontTypeResult = 0;
      } else if ((fontType & DEVICE_FONTTYPE) != 0) {
        record->fontTypeResult = 1;
      } else if ((fontType & RASTER_FONTTYPE) != 0) {
        record->fontTypeResult = 2;
      } else {
        record->fontTypeResult = 3;
      }
      return 0;
    default:
      return 1;
  }
}
