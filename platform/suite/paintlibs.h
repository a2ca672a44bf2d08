// The suite's colour library QMXCLR50, graphics library QMXGFX50 and font library QMXFNT50, and
// the parts of its utility library QMXUTL50 that drawing uses (library start and stop, the
// graphics-state registry, the resource handle, the image strip and the 3-D frame), as far as the
// module calls them. Each function notes its ordinal.
//
// What they answer, and what tests can set:
//   - a colour conversion (530) gives the colour itself unless a test installs a conversion;
//   - a solid brush (532) is CreateSolidBrush of the record's device colour (the conversion's, when
//     a test installed one), made on the DC's behalf, or 0 while a test makes it fail;
//   - a fill renderer (14) is a handle of its own that remembers the DC of the graphics state it was
//     made from; 0 while a test makes it fail. A fill (24) draws a vertical two-colour gradient of
//     the definition on the renderer's DC, cut to the rectangle it is given;
//   - every call is counted by ordinal (GetPaintLibraryCallCount).
// Invariants (CheckPaintLibraries): a renderer lives from 14 to 15; the libraries are started at
// most once before they are stopped; a registered graphics state is unregistered before stop.
#pragma once

#include <cstdint>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN

#pragma pack(push, 1)
// The colour record of the colour library (12 bytes): four words, then blue, green, red and one
// byte that is not read.
struct ColourRecord {
  WORD words[4];
  BYTE blue;
  BYTE green;
  BYTE red;
  BYTE unused;
};
#pragma pack(pop)
static_assert(sizeof(ColourRecord) == 12);

// The colour of a record as 0x00BBGGRR.
COLORREF ColourOfRecord(const ColourRecord& record);

// ---- QMXCLR50 --------------------------------------------------------------------------------

// ord 530: converts `in` for the device (code 1005 printer, 1006 screen) into `out`.
void ClrConvertColour(const void* palette, ColourRecord* out, WORD code, const ColourRecord* in);
// ord 531: the record's colour as a colour value.
COLORREF ClrRecordColour(WORD a, WORD b, const ColourRecord* record, WORD c);
// ord 532: a new solid brush of the record's colour for the DC (the caller deletes it); 0 on failure.
HBRUSH ClrCreateSolidBrush(const void* palette, HDC dc, const ColourRecord* record, WORD flags);
// ord 506: readies the DC for the host palette (no result).
void ClrPreparePalette(const void* palette, HDC dc);
// ord 641: a colour swatch button: the rectangle framed in black, inside it the colour, with a
// sunken (pressed) or raised bevel.
void ClrDrawSwatch(const void* palette, HDC dc, const RECT* rect, const ColourRecord* record, WORD pressed, WORD a,
                   WORD b);
// ord 637: the colour picker, a modal palette dialog (template "ColourPalette" of the resource
// library; its buttons 100-115 are the 16 colours of PaletteColour, Cancel ends without a choice)
// captioned with string `titleId`, owned by `dialog`. Nonzero when a colour was chosen; the record
// then holds it (made as ord 663 makes records). The other words are not read.
WORD ClrPickColour(const void* palette, HWND dialog, WORD buttonId, WORD titleId, ColourRecord* record, WORD a,
                   WORD b, WORD c, WORD d);
// The colours of the picker's buttons (index 0..15), black first, white last.
COLORREF PaletteColour(int index);
inline constexpr int PALETTE_COLOURS = 16;
inline constexpr WORD IDC_PALETTE_FIRST = 100;
// ord 663: fills the record with the colour (words 5, 5, 0, 0).
void ClrMakeRecord(ColourRecord* out, BYTE red, BYTE green, BYTE blue);

// The palette's current choice (ord 1220): the colour with its flags.
struct PaletteChoice {
  ColourRecord colour;
  WORD noColour;    // "no colour" was chosen
  WORD textColour;  // the choice was made for text
};
// ord 1220: reads the palette's choice; 1 when there is one.
WORD ClrReadPaletteChoice(PaletteChoice* out);

// ---- QMXGFX50 --------------------------------------------------------------------------------

// The graphics-state record the host's utility library fills for a DC (SETDEFAULTKXGGRAPHICSTATE).
struct KxgGraphicState {
  HDC dc;
  WORD filled;
};
// The host's utility library: fills the record for the DC.
void SETDEFAULTKXGGRAPHICSTATE(KxgGraphicState* state, HDC dc);

// A fountain fill as the fill object hands it over (the stand-in's own layout).
struct FillDefinition {
  COLORREF from;  // colour at the top
  COLORREF to;    // colour at the bottom
};

// ord 14: a fill renderer for the state's DC at `level`; 0 on failure. ord 15 frees it.
void* GfxCreateRenderer(WORD level, const KxgGraphicState* state);
void GfxFreeRenderer(void* renderer);
// ord 21, 101 start and 27, 102 stop the library.
void GfxStart21();
void GfxStart101();
void GfxStop27();
void GfxStop102();
// ord 24: draws the fill centred at (cx, cy), width x height (negative height: bottom up), inside
// `rect`. 0 for an unknown renderer or no definition.
WORD GfxDrawFill(void* renderer, const FillDefinition* definition, int cx, int cy, int width, int height,
                 const RECT* rect);

// ---- QMXDLG50 -------------------------------------------------------------------------------

// ord 23: the definition of fill `fillId` of a table's fill object; null when there is none (the
// stand-in's fill objects are what SetFillDefinitionForTests gives them).
const FillDefinition* DlgGetFillDefinition(const void* fillList, DWORD fillId);
void SetFillDefinitionForTests(const void* fillList, DWORD fillId, const FillDefinition* definition);
// ord 3: the id of `definition` in the fill object: the id of an equal definition it holds, else a
// new id (from 1) that it holds from now on; 0 for no object or no definition. The other words are
// not read.
DWORD DlgFindFill(void* fillList, const FillDefinition* definition, WORD a, WORD b, WORD c, WORD d, WORD e, WORD f,
                  WORD g);
// ord 4 / ord 5: one more user / one user less of the fill id (never below 0).
void DlgAddFillUser(void* fillList, DWORD fillId);
void DlgReleaseFillUser(void* fillList, DWORD fillId);
// ord 22: the fill object keeps the four work buffers.
void DlgAttachFillBuffers(void* fillList, void* buffers[4]);
// Tests: the users of a fill id; the buffers an object was given (null when none).
int GetFillUsersForTests(const void* fillList, DWORD fillId);
void* const* GetFillBuffersForTests(const void* fillList);

// ---- QMXFNT50 --------------------------------------------------------------------------------

void FntStart109();
void FntStop118();
// No font manager of outline faces is installed on this system: the library says so (0) and knows
// no faces (its face query on a LOGFONT answers 0).
int FntIsFontManagerPresent();
struct LOGFONT;
int FntQueryFace(const LOGFONT* font);

// ---- QMXUTL50 --------------------------------------------------------------------------------

void UtlStart401();
void UtlStop402();
// ord 500 / 513: registers / unregisters the module's graphics state.
void UtlRegisterGraphicsState(void* state);
void UtlUnregisterGraphicsState(void* state);
// ord 900: a handle for the resource library's instance (0 for instance 0 or while a test makes it
// fail); ord 902 gives it back.
void* UtlOpenResources(HINSTANCE instance);
void UtlCloseResources(void* handle);
// ord 905: draws one image of the image strip `resource` (7111: the 16 x 15 images of the control
// strip's buttons) at (x, y) from (sourceX, sourceY), `width` x `height`, in `state` (0 normal, 2
// pressed: moved one pixel right and down, 4 disabled: greyed). 0 for an unknown strip.
WORD UtlDrawImage(void* resources, HDC dc, int x, int y, WORD resource, int sourceX, int sourceY, int width,
                  int height, WORD state);
// ord 910: a one-pixel 3-D frame on the rectangle's edges, raised (sunken 0: white top and left,
// grey bottom and right) or sunken (1: the other way).
void UtlDrawFrame(HDC dc, const RECT* rect, WORD a, WORD b, WORD sunken);

// ---- For tests -------------------------------------------------------------------------------

// Library, ordinal: QMXCLR50 = 1, QMXGFX50 = 2, QMXFNT50 = 3, QMXUTL50 = 4, QMXDLG50 = 5.
int GetPaintLibraryCallCount(int library, int ordinal);
// The conversion ord 530 applies (null: none, the colour stays).
void SetColourConversionForTests(COLORREF (*convert)(COLORREF colour, WORD code));
// Makes ord 532, ord 14 or ord 900 fail while the flag is set.
void SetSolidBrushFailureForTests(bool fail);
void SetRendererFailureForTests(bool fail);
void SetResourceHandleFailureForTests(bool fail);
// What ord 1220 answers (null: no choice).
void SetPaletteChoiceForTests(const PaletteChoice* choice);
// Renderers made and not freed; the DC of a renderer (0 for an unknown one).
int CountLiveRenderers();
HDC GetRendererDc(const void* renderer);
// Null when the invariants at the top hold, else the first broken one.
const char* CheckPaintLibraries();
void ResetPaintLibrariesForTests();

QMX_PLATFORM_API_END
