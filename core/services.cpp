// The do-nothing answers of the services table.
#include "core/services.h"

#include <cstdio>
#include <cstring>

namespace {

int NoRegisterFormula(std::uint8_t*, int, std::int16_t, std::int16_t) { return 1; }
const char* NoFormulaErrorText(int) { return ""; }
BYTE NoRegisterFormatClient(const FontCallbackTable*) { return 0; }
void NoUnregisterFormatClient(WORD) {}
int NoSelectFormatClient(WORD) { return 0; }
std::int16_t PlainFormatNumber(double value, std::int16_t, char* buffer, WORD* length, FontRun** runs, std::int16_t) {
  // Cleared before the early return, so a caller that gets 0 still finds no stale runs.
  if (runs != nullptr) *runs = nullptr;
  // Without a length the buffer must hold 24 bytes: the longest "%.15g" result, such as
  // -1.23456789012345e-308, takes 22 characters plus the terminator.
  const WORD size = length != nullptr ? *length : 24;
  // With size 0 snprintf would write no terminator, and strlen below would read past the buffer.
  if (buffer == nullptr || size == 0) return 0;
  std::snprintf(buffer, size, "%.15g", value);
  // Measures what was stored, since snprintf returns the uncut length: 3.14159 in 5 bytes gives
  // "3.14" and 4, not 7.
  if (length != nullptr) *length = static_cast<WORD>(std::strlen(buffer));
  return 1;
}
const char* NoQuotedFormatCode(BYTE) { return ""; }
void NoDrawFormatSample(HDC, const RECT*, const char*, const FontRun*) {}
int NoScrollBars(HWND, HWND, CellRange*, WORD*, WORD*) { return 1; }
void NoDiscardUndo() {}
int NoFontManagerFace(const char*) { return 0; }
void NoTerminateAllLinks(HWND, LinkArray*) {}
void NoWriteRecord(WORD, const void*, WORD) {}
DWORD NoReadInput(void*, DWORD) { return 0; }
// 0 would be a valid stream position, so failure has to be negative.
std::int32_t NoSeekStream(int, std::int32_t, WORD) { return -1; }
HANDLE NoObjectsClipRegion(HDC, const RECT*) { return 0; }
void NoDrawObjectsInRect(HDC, const CellRange*) {}
void NoDrawTopObject(HDC, const RECT*) {}
DWORD NoLastObjectSize() { return 0; }
void NoDestroyAllObjects() {}
// The result stays unwritten; it has meaning only after true.
bool NoObjectMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }
int NoTableOleCommand(HWND, WORD) { return 0; }
void NoEndTableOle() {}
int NoApplyBorders(const BorderDescription*) { return 0; }
int NoApplyShading(DWORD, WORD, COLORREF, COLORREF) { return 0; }
void NoStartSelectionDrag(HWND) {}
int NoFontDialog(HWND, TextAttributes*, const char*) { return 0; }

// Filled by position, so the order must match the struct; swapping entries of equal signature,
// such as NoDiscardUndo and NoEndTableOle, would still compile.
constexpr CoreServices DO_NOTHING{NoRegisterFormula,   NoFormulaErrorText,  NoRegisterFormatClient,
                                  NoUnregisterFormatClient, NoSelectFormatClient, PlainFormatNumber,
                                  NoQuotedFormatCode,  NoDrawFormatSample,  NoScrollBars,        NoDiscardUndo,
                                  NoFontManagerFace,
                                  NoTerminateAllLinks,
                                  NoWriteRecord,       NoReadInput,         NoSeekStream,
                                  NoObjectsClipRegion, NoDrawObjectsInRect, NoDrawTopObject,     NoLastObjectSize,
                                  NoDestroyAllObjects, NoObjectMessage,     NoTableOleCommand,   NoEndTableOle,
                                  NoApplyBorders,      NoApplyShading,      NoStartSelectionDrag,
                                  NoFontDialog};

}  // namespace

// Copied from a constexpr object, so the table is ready before any dynamic initialiser runs.
CoreServices coreServices = DO_NOTHING;

// Replaces the whole table, so every layer has to install its entries again afterwards.
void ResetCoreServices() { coreServices = DO_NOTHING; }
