// The colour, graphics, font and utility libraries of the suite as drawing calls them: colours
// through an optional test conversion, solid brushes of GDI, fill renderers bound to a DC, the
// image strip of the control strip's buttons and the 3-D frame.
#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "platform/suite/paintlibs.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"

namespace {

// Serves drawing calls through GDI while keeping books on them. State sits in one PaintLibraries
// object that Libs hands out: call counts by library and ordinal, failure switches set by tests,
// live renderers and fill tables. A drawing caller fills a KxgGraphicState, makes a renderer from
// it, draws fills with that handle and frees it; the handle is looked up on each use. The colour
// picker is apart from this and passes its data through `picker`. The functions at the end let
// tests set answers, read the counts and check that starts and stops balance.
struct Renderer {
  HDC dc = 0;
  WORD level = 0;
};

struct PaintLibraries {
  std::map<std::pair<int, int>, int> calls;
  COLORREF (*convert)(COLORREF, WORD) = nullptr;
  bool brushFails = false, rendererFails = false, resourcesFail = false;
  bool hasChoice = false;
  PaletteChoice choice{};
  // The map owns each renderer and its key is the object's own address, so a stale or foreign
  // handle is found out by lookup and is not dereferenced.
  std::map<const void*, std::unique_ptr<Renderer>> renderers;
  int started = 0;            // start calls minus stop calls of the graphics library
  int registeredStates = 0;
  int resourceHandles = 0;
  int resourceToken = 0;      // the object whose address is the resource handle
  // Keyed by fill object and id; the map's order puts one object's ids in ascending order.
  std::map<std::pair<const void*, DWORD>, FillDefinition> fills;
  std::map<std::pair<const void*, DWORD>, int> fillUsers;
  // Four pointers per fill object; the buffers themselves are not owned here.
  std::map<const void*, std::array<void*, 4>> fillBuffers;
};

PaintLibraries& Libs() {
  static PaintLibraries libraries;
  return libraries;
}

// A first call creates its entry at 0 and raises it to 1. Counted functions call this before
// checking their arguments, so refused calls count as well.
void Count(int library, int ordinal) { ++Libs().calls[{library, ordinal}]; }

// The Dlg functions count under a plain 5.
constexpr int CLR = 1, GFX = 2, FNT = 3, UTL = 4;

// Blends each of the three colour bytes linearly: part 0 gives `a`, part equal to whole gives `b`.
// The top byte of the result stays 0.
COLORREF Mix(COLORREF a, COLORREF b, int part, int whole) {
  COLORREF out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFFu);
    const int cb = static_cast<int>((b >> shift) & 0xFFu);
    // Signed arithmetic lets a channel fall: from 200 to 100 at part 5 of 15 it is 200 - 500 / 15
    // = 167. A whole of 0 or less yields `a` instead of dividing.
    const int c = whole <= 0 ? ca : ca + (cb - ca) * part / whole;
    out |= static_cast<COLORREF>(c & 0xFF) << shift;
  }
  return out;
}

// LineTo leaves out its end point, so callers pass a point one step beyond the last pixel they
// need or let the next line cover it.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  const HPEN pen = CreatePen(PS_SOLID, 0, colour);
  const HGDIOBJ old = SelectObject(dc, pen);
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
  // The pen must leave the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

COLORREF ColourOfRecord(const ColourRecord& record) { return RGB(record.red, record.green, record.blue); }

// `in` and `out` may be the same record. The words and the last byte are copied as they are; a
// conversion replaces just the three colour bytes.
void ClrConvertColour(const void*, ColourRecord* out, WORD code, const ColourRecord* in) {
  Count(CLR, 530);
  if (out == nullptr || in == nullptr) return;
  *out = *in;
  if (Libs().convert != nullptr) {
    const COLORREF converted = Libs().convert(ColourOfRecord(*in), code);
    out->red = static_cast<BYTE>(converted & 0xFFu);
    out->green = static_cast<BYTE>((converted >> 8) & 0xFFu);
    out->blue = static_cast<BYTE>((converted >> 16) & 0xFFu);
  }
}

// Skips the installed conversion; a null record reads as black.
COLORREF ClrRecordColour(WORD, WORD, const ColourRecord* record, WORD) {
  Count(CLR, 531);
  return record != nullptr ? ColourOfRecord(*record) : 0;
}

HBRUSH ClrCreateSolidBrush(const void*, HDC, const ColourRecord* record, WORD) {
  Count(CLR, 532);
  if (record == nullptr || Libs().brushFails) return 0;
  // The brush paints the device colour, as ord 530 would give it on the screen.
  const COLORREF colour = ColourOfRecord(*record);
  return CreateSolidBrush(Libs().convert != nullptr ? Libs().convert(colour, 1006) & 0x00FFFFFFu : colour);
}

void ClrPreparePalette(const void*, HDC) { Count(CLR, 506); }

// The order matters: the fill covers the whole rectangle, then the black frame goes over its edge,
// then the bevel one pixel inside. For 0, 0, 20, 16 the bevel runs on 1, 1, 19, 15.
void ClrDrawSwatch(const void*, HDC dc, const RECT* rect, const ColourRecord* record, WORD pressed, WORD, WORD) {
  Count(CLR, 641);
  if (rect == nullptr || record == nullptr) return;
  const HBRUSH fill = CreateSolidBrush(ColourOfRecord(*record));
  FillRect(dc, rect, fill);
  DeleteObject(fill);
  FrameRect(dc, rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const RECT inner{static_cast<std::int16_t>(rect->left + 1), static_cast<std::int16_t>(rect->top + 1),
                   static_cast<std::int16_t>(rect->right - 1), static_cast<std::int16_t>(rect->bottom - 1)};
  UtlDrawFrame(dc, &inner, 0, 0, pressed != 0 ? 1 : 0);
  --Libs().calls[{UTL, 910}];  // the swatch's own frame is not the caller's call
}

// The record holds blue, green, red, the reverse of the argument order.
void ClrMakeRecord(ColourRecord* out, BYTE red, BYTE green, BYTE blue) {
  Count(CLR, 663);
  if (out == nullptr) return;
  *out = ColourRecord{{5, 5, 0, 0}, blue, green, red, 0};
}

// An index out of range gives black, the same answer as index 0. The 16 colours are all different,
// so a colour matches one index at most.
COLORREF PaletteColour(int index) {
  static constexpr COLORREF colours[PALETTE_COLOURS] = {
      RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
      RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(128, 128, 128),
      RGB(192, 192, 192), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
      RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
  return index >= 0 && index < PALETTE_COLOURS ? colours[index] : RGB(0, 0, 0);
}

namespace {

struct PickerState {
  WORD titleId = 0;
  COLORREF start = 0;
  COLORREF chosen = 0;
};
// Carries the title and start colour into the dialog procedure and the choice back out; there is
// one such object, so one picker at a time.
PickerState picker;

BOOL PickerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const char* title = GetSuiteString(picker.titleId);
      // With an empty title the template's own caption stays.
      if (title[0] != '\0') SetWindowText(dialog, title);
      for (int i = 0; i < PALETTE_COLOURS; ++i) {
        if (PaletteColour(i) == picker.start) SetFocus(GetDlgItem(dialog, IDC_PALETTE_FIRST + i));
      }
      // FALSE tells the dialog manager to leave the focus where the loop put it; TRUE would move
      // it to the default control.
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      const int index = static_cast<int>(item->CtlID) - IDC_PALETTE_FIRST;
      if (index < 0 || index >= PALETTE_COLOURS) return FALSE;
      const HBRUSH brush = CreateSolidBrush(PaletteColour(index));
      FillRect(item->hDC, &item->rcItem, brush);
      DeleteObject(brush);
      const bool focus = (item->itemState & ODS_FOCUS) != 0;
      FrameRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(focus ? GRAY_BRUSH : BLACK_BRUSH)));
      return TRUE;
    }
    case WM_COMMAND: {
      // Button 100 gives index 0 and button 115 gives 15. IDCANCEL falls below 0 and reaches the
      // second branch.
      const int index = static_cast<int>(wParam) - IDC_PALETTE_FIRST;
      if (index >= 0 && index < PALETTE_COLOURS) {
        picker.chosen = PaletteColour(index);
        EndDialog(dialog, 1);
      } else if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

WORD ClrPickColour(const void*, HWND dialog, WORD, WORD titleId, ColourRecord* record, WORD, WORD, WORD, WORD) {
  Count(CLR, 637);
  if (record == nullptr) return 0;
  // Starts each call afresh, so no colour of an earlier dialog remains.
  picker = PickerState{titleId, ColourOfRecord(*record), 0};
  // Any result but 1, a dialog that fails to open included, leaves the caller's record as it was.
  if (DialogBoxParamByName(GetSuiteDialogInstance(), "ColourPalette", dialog, PickerProc, 0) != 1) return 0;
  // The value is 0x00BBGGRR: for RGB(128, 0, 0), that is 0x80, the shifts by 16 and 8 give blue 0
  // and green 0, and the low byte gives red 128.
  const COLORREF c = picker.chosen;
  *record = ColourRecord{{5, 5, 0, 0}, static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
  return 1;
}

WORD ClrReadPaletteChoice(PaletteChoice* out) {
  Count(CLR, 1220);
  if (!Libs().hasChoice || out == nullptr) return 0;
  *out = Libs().choice;
  return 1;
}

void SETDEFAULTKXGGRAPHICSTATE(KxgGraphicState* state, HDC dc) {
  if (state == nullptr) return;
  state->dc = dc;
  // GfxCreateRenderer refuses a state whose mark is 0.
  state->filled = 1;
}

void* GfxCreateRenderer(WORD level, const KxgGraphicState* state) {
  Count(GFX, 14);
  if (Libs().rendererFails || state == nullptr || state->filled == 0) return nullptr;
  auto renderer = std::make_unique<Renderer>();
  renderer->dc = state->dc;
  renderer->level = level;
  // Taken before the move, which leaves `renderer` empty.
  void* handle = renderer.get();
  Libs().renderers[handle] = std::move(renderer);
  return handle;
}

// Freeing a null or unknown handle changes nothing but the count.
void GfxFreeRenderer(void* renderer) {
  Count(GFX, 15);
  Libs().renderers.erase(renderer);
}

void GfxStart21() { Count(GFX, 21); ++Libs().started; }
// Ord 101 and 102 are merely counted. Ord 21 and 27 move `started`, so calling both start
// functions still reads as one start.
void GfxStart101() { Count(GFX, 101); }
void GfxStop27() { Count(GFX, 27); --Libs().started; }
void GfxStop102() { Count(GFX, 102); }

// The gradient runs over the height of `rect`; of the placement only a zero width matters, which
// refuses the fill.
WORD GfxDrawFill(void* renderer, const FillDefinition* definition, int, int, int width, int,
                 const RECT* rect) {
  Count(GFX, 24);
  const auto found = Libs().renderers.find(renderer);
  if (found == Libs().renderers.end() || definition == nullptr || rect == nullptr || width == 0) return 0;
  const HDC dc = found->second->dc;
  // Accepts a rectangle given upside down; an empty one still gets a band one pixel high.
  const int top = std::min(rect->top, rect->bottom);
  const int bottom = std::max(rect->top, rect->bottom);
  const int span = std::max(bottom - top, 1);
  // One band per logical step of at most 16 bands: enough for a visible gradient.
  const int bands = std::min(span, 16);
  for (int band = 0; band < bands; ++band) {
    // Neighbouring bands share an edge, so rounding leaves no gap: a height of 100 gives 0-6, 6-12
    // and so on to 93-100.
    const int y0 = top + span * band / bands;
    const int y1 = top + span * (band + 1) / bands;
    // Dividing by bands - 1 makes the last band exactly `to`; a single band is `from`.
    const COLORREF colour = Mix(definition->from, definition->to, band, std::max(bands - 1, 1));
    const HBRUSH brush = CreateSolidBrush(colour);
    const RECT part{rect->left, static_cast<std::int16_t>(y0), rect->right, static_cast<std::int16_t>(y1)};
    FillRect(dc, &part, brush);
    DeleteObject(brush);
  }
  return 1;
}

// The pointer leads into the map and holds until that fill is removed or the libraries are reset.
const FillDefinition* DlgGetFillDefinition(const void* fillList, DWORD fillId) {
  Count(5, 23);
  const auto found = Libs().fills.find({fillList, fillId});
  return found == Libs().fills.end() ? nullptr : &found->second;
}

void SetFillDefinitionForTests(const void* fillList, DWORD fillId, const FillDefinition* definition) {
  if (definition == nullptr) {
    Libs().fills.erase({fillList, fillId});
  } else {
    Libs().fills[{fillList, fillId}] = *definition;
  }
}

// Definitions are equal when both colours are. A new id is one above the highest held, so gaps are
// not refilled: with 1 and 4 held the next is 5. Starting at 1 keeps 0 free for failure.
DWORD DlgFindFill(void* fillList, const FillDefinition* definition, WORD, WORD, WORD, WORD, WORD, WORD, WORD) {
  Count(5, 3);
  if (fillList == nullptr || definition == nullptr) return 0;
  DWORD last = 0;
  for (const auto& [key, held] : Libs().fills) {
    if (key.first != fillList) continue;
    if (held.from == definition->from && held.to == definition->to) return key.second;
    last = std::max(last, key.second);
  }
  Libs().fills[{fillList, last + 1}] = *definition;
  return last + 1;
}

void DlgAddFillUser(void* fillList, DWORD fillId) {
  Count(5, 4);
  ++Libs().fillUsers[{fillList, fillId}];
}

void DlgReleaseFillUser(void* fillList, DWORD fillId) {
  Count(5, 5);
  // An unknown id gets an entry of 0 users, and a surplus release stays at 0. The definition is
  // kept whatever the number of users.
  int& users = Libs().fillUsers[{fillList, fillId}];
  if (users > 0) --users;
}

void DlgAttachFillBuffers(void* fillList, void* buffers[4]) {
  Count(5, 22);
  if (fillList == nullptr || buffers == nullptr) return;
  Libs().fillBuffers[fillList] = {buffers[0], buffers[1], buffers[2], buffers[3]};
}

int GetFillUsersForTests(const void* fillList, DWORD fillId) {
  const auto found = Libs().fillUsers.find({fillList, fillId});
  return found == Libs().fillUsers.end() ? 0 : found->second;
}

void* const* GetFillBuffersForTests(const void* fillList) {
  const auto found = Libs().fillBuffers.find(fillList);
  return found == Libs().fillBuffers.end() ? nullptr : found->second.data();
}

void FntStart109() { Count(FNT, 109); }
void FntStop118() { Count(FNT, 118); }
int FntIsFontManagerPresent() { return 0; }
int FntQueryFace(const LOGFONT*) { return 0; }

void UtlStart401() { Count(UTL, 401); }
void UtlStop402() { Count(UTL, 402); }
void UtlRegisterGraphicsState(void*) { Count(UTL, 500); ++Libs().registeredStates; }
void UtlUnregisterGraphicsState(void*) { Count(UTL, 513); --Libs().registeredStates; }

// Each opening gives the same address, so the number of open handles is what tells them apart from
// closed ones.
void* UtlOpenResources(HINSTANCE instance) {
  Count(UTL, 900);
  if (instance == 0 || Libs().resourcesFail) return nullptr;
  ++Libs().resourceHandles;
  return &Libs().resourceToken;
}

// A foreign handle or a surplus close is ignored.
void UtlCloseResources(void* handle) {
  Count(UTL, 902);
  if (handle == &Libs().resourceToken && Libs().resourceHandles > 0) --Libs().resourceHandles;
}

WORD UtlDrawImage(void*, HDC dc, int x, int y, WORD resource, int sourceX, int, int width, int height, WORD state) {
  Count(UTL, 905);
  if (resource != 7111) return 0;
  // Pressed moves the image alone; the face below is repainted in place first, which wipes the
  // image's former position.
  const int shift = state == 2 ? 1 : 0;
  const RECT face{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(x + width),
                  static_cast<std::int16_t>(y + height)};
  // A system colour index plus one stands for a brush, and there is nothing to delete.
  FillRect(dc, &face, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  // The strip's images by their source x: 80 a tick, 96 a cross, any other a small square.
  const COLORREF ink = state == 4 ? GetSysColor(COLOR_GRAYTEXT) : (sourceX == 80 ? RGB(0, 128, 0) : RGB(192, 0, 0));
  const int left = x + 4 + shift, top = y + 3 + shift;
  if (sourceX == 80) {
    Line(dc, left, top + 5, left + 3, top + 8, ink);
    // Starts on the joint that the first line left out, so the tick has no hole.
    Line(dc, left + 3, top + 8, left + 9, top + 1, ink);
  } else if (sourceX == 96) {
    Line(dc, left, top, left + 8, top + 8, ink);
    Line(dc, left + 8, top, left, top + 8, ink);
  } else {
    const RECT box{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                   static_cast<std::int16_t>(left + 8), static_cast<std::int16_t>(top + 8)};
    const HBRUSH brush = CreateSolidBrush(ink);
    FrameRect(dc, &box, brush);
    DeleteObject(brush);
  }
  return 1;
}

void UtlDrawFrame(HDC dc, const RECT* rect, WORD, WORD, WORD sunken) {
  Count(UTL, 910);
  if (rect == nullptr) return;
  const COLORREF light = RGB(255, 255, 255);
  const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF topLeft = sunken != 0 ? dark : light;
  const COLORREF bottomRight = sunken != 0 ? light : dark;
  // Right and bottom lie outside the rectangle, hence the last pixels are one less.
  const int r = rect->right - 1, b = rect->bottom - 1;
  // Each line omits its end point and the next one draws that corner. The last line runs to left -
  // 1, so the lower left corner, like the upper right, takes the bottom-right colour.
  Line(dc, rect->left, b, rect->left, rect->top, topLeft);
  Line(dc, rect->left, rect->top, r, rect->top, topLeft);
  Line(dc, r, rect->top, r, b, bottomRight);
  Line(dc, r, b, rect->left - 1, b, bottomRight);
}

// Looks up with find, so asking adds no entry.
int GetPaintLibraryCallCount(int library, int ordinal) {
  const auto found = Libs().calls.find({library, ordinal});
  return found == Libs().calls.end() ? 0 : found->second;
}

void SetColourConversionForTests(COLORREF (*convert)(COLORREF, WORD)) { Libs().convert = convert; }
void SetSolidBrushFailureForTests(bool fail) { Libs().brushFails = fail; }
void SetRendererFailureForTests(bool fail) { Libs().rendererFails = fail; }
void SetResourceHandleFailureForTests(bool fail) { Libs().resourcesFail = fail; }

void SetPaletteChoiceForTests(const PaletteChoice* choice) {
  Libs().hasChoice = choice != nullptr;
  if (choice != nullptr) Libs().choice = *choice;
}

int CountLiveRenderers() { return static_cast<int>(Libs().renderers.size()); }

HDC GetRendererDc(const void* renderer) {
  const auto found = Libs().renderers.find(renderer);
  return found == Libs().renderers.end() ? 0 : found->second->dc;
}

// Reports the first range that is broken. Renderers still alive are not looked at here;
// CountLiveRenderers tells their number.
const char* CheckPaintLibraries() {
  if (Libs().started < 0 || Libs().started > 1) return "the graphics library was started twice or stopped unstarted";
  if (Libs().registeredStates < 0 || Libs().registeredStates > 1) return "graphics state registered unevenly";
  if (Libs().resourceHandles < 0) return "a resource handle was given back twice";
  return nullptr;
}

// Frees the renderers still held, so their handles become unknown, and clears the counts and test
// settings. The picker's state is kept elsewhere and stays.
void ResetPaintLibrariesForTests() { Libs() = PaintLibraries{}; }
