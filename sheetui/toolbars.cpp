// The tool bars' face list items (toolbars.h).
#include "sheetui/toolbars.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/fonts.h"
#include "core/helpers.h"
#include "core/lifecycle.h"
#include "core/tablemessages.h"
#include "platform/gdi/gdi.h"
#include "platform/suite/paintlibs.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"

// Builds and runs two tool strips, one with the style, face and size combos and the formatting
// buttons, the other with twenty command buttons, and draws the owner-drawn face list. This one
// record holds the strip windows, dock rectangles, remembered button states, the combo fields'
// former window procedure and the glyph bitmap. Text typed in a combo goes from EDITSUBCLASSPROC
// through ApplyStripComboEntry to the same setters that callers use. CreateFormatStrip or
// CreateCommandStrip has to run first; without a strip the setters do nothing and the getters
// return 0.
ToolbarsState toolbars;

// Overwrites the handles without releasing anything, so destroy both strips first or their windows
// and the glyph bitmap are lost.
void ResetToolbarsState() { toolbars = ToolbarsState{}; }

namespace {

int IsFontManagerFace(const char* name) {
  if (FntIsFontManagerPresent() == 0) return 0;
  LOGFONT font{};
  // Cuts a long name to the LOGFONT field and terminates it.
  lstrcpyn(font.lfFaceName, name, sizeof font.lfFaceName);
  font.lfWeight = 400;
  return FntQueryFace(&font);
}

// The glyph drawn at (x, middle of top..bottom) through its mask over what the target shows.
void DrawFontGlyph(HDC dc, int x, int top, int bottom, int glyph) {
  // ChooseFaceGlyph's -1 ends here, so a face without a glyph gets none.
  if (toolbars.glyphs == 0 || glyph < 0 || glyph > 2) return;
  // The bitmap is a grid of three columns and three rows: a column for each glyph, with the image
  // in row 0, its mask in row 1 and working space in row 2.
  const int w = toolbars.glyphWidth / 3, h = toolbars.glyphHeight / 3;
  // The columns run backwards: glyph 2 is in column 0 and glyph 0 in column 2.
  const int column = (2 - glyph) * w;
  HDC memory = CreateCompatibleDC(dc);
  if (memory == 0) return;
  // A new memory DC starts in MM_TEXT; taking the target's mode keeps the sizes in the same units
  // on both sides.
  SetMapMode(memory, GetMapMode(dc));
  HGDIOBJ old = SelectObject(memory, toolbars.glyphs);
  // Centres the glyph: with top 10, bottom 30 and a height of 12, y is 10 + 8 / 2 = 14.
  const int y = top + (bottom - top - h) / 2;
  // Copies the target into the working row, cuts the glyph's shape out with the mask, adds the
  // image and copies the result back. The target is drawn to once, so no half-finished glyph
  // shows. The first copy overwrites what the previous glyph left in the row.
  BitBlt(memory, column, 2 * h, w, h, dc, x, y, SRCCOPY);
  BitBlt(memory, column, 2 * h, w, h, memory, column, h, SRCAND);
  BitBlt(memory, column, 2 * h, w, h, memory, column, 0, SRCPAINT);
  BitBlt(dc, x, y, w, h, memory, column, 2 * h, SRCCOPY);
  // The bitmap outlives this DC and must be deselected, as it cannot be selected into two DCs at
  // once.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void DrawFontItem(const DRAWITEMSTRUCT* item) {
  char name[64] = "";
  const LRESULT length = SendMessage(item->hwndItem, CB_GETLBTEXTLEN, item->itemID, 0);
  // CB_GETLBTEXT takes no buffer size, so the length is checked first. An error or a text of 64
  // characters or more leaves the name empty.
  if (length >= 0 && length < static_cast<LRESULT>(sizeof name)) {
    SendMessage(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(name));
  }
  RECT r = item->rcItem;
  // FillRect leaves out the right and bottom edges, so one unit more on both covers them too.
  r.right += 1;
  r.bottom += 1;
  HBRUSH background = CreateSolidBrush(GetBkColor(item->hDC));
  FillRect(item->hDC, &r, background);
  DeleteObject(background);
  // Mode 0 puts the text's top left corner at the given point, whatever the combo's DC had set;
  // the old mode is put back below.
  const UINT oldAlign = SetTextAlign(item->hDC, 0);
  DrawFontGlyph(item->hDC, 0, item->rcItem.top, item->rcItem.bottom, ChooseFaceGlyph(name));
  TextOut(item->hDC, item->rcItem.left + 20, item->rcItem.top, name, static_cast<int>(std::strlen(name)));
  SetTextAlign(item->hDC, oldAlign);
  // Selection and focus are drawn over the finished item by inversion, which lets DrawFontListItem
  // switch them later without redrawing the text.
  if ((item->itemState & ODS_SELECTED) != 0) InvertRect(item->hDC, &item->rcItem);
  if ((item->itemState & ODS_FOCUS) != 0) DrawFocusRect(item->hDC, &item->rcItem);
}

}  // namespace

// The first match wins, so a TrueType face gets glyph 2 even if it would pass a later test. Glyph
// 0 needs the face on both screen and device; -1 means no glyph.
int ChooseFaceGlyph(const char* faceName) {
  if (IsTrueTypeFace(faceName) != 0) return 2;
  if (IsFontManagerFace(faceName) != 0) return 1;
  if (IsScreenFace(faceName) != 0 && IsDeviceFace(faceName) != 0) return 0;
  return -1;
}

namespace {
// Item -1 (0xFFFF as the system passes it): the selection field.
bool IsFieldItem(UINT item) { return item == 0xFFFF || item == static_cast<UINT>(-1); }
}  // namespace

// Returns 1 when the item belongs to one of the two face lists and 0 otherwise, so the caller can
// tell whether it was handled.
int DrawFontListItem(const DRAWITEMSTRUCT* item) {
  if (item->CtlID != 112 && item->CtlID != IDC_FONT_FACE_COMBO) return 0;
  if (IsFieldItem(item->itemID)) {
    DrawFocusRect(item->hDC, &item->rcItem);
    return 1;
  }
  // A full draw already applies the selected and focus states. The other two actions are toggles,
  // where a second call undoes the first, so running one after a full draw would wipe out the
  // state just drawn.
  if ((item->itemAction & ODA_DRAWENTIRE) != 0) {
    DrawFontItem(item);
  } else if ((item->itemAction & ODA_SELECT) != 0) {
    InvertRect(item->hDC, &item->rcItem);
  } else if ((item->itemAction & ODA_FOCUS) != 0) {
    DrawFocusRect(item->hDC, &item->rcItem);
  }
  return 1;
}

int MeasureFontListItem(HWND window, MEASUREITEMSTRUCT* item) {
  // The strip's face combo is measured with the UI font; for another control the window is asked
  // for its font, and 0 leaves the DC's default font in place.
  HFONT font = item->CtlID == IDC_FONT_FACE_COMBO ? lifecycle.uiFont
                                                   : static_cast<HFONT>(SendMessage(window, WM_GETFONT, 0, 0));
  HDC dc = GetDC(window);
  HGDIOBJ old = font != 0 ? SelectObject(dc, font) : 0;
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  if (old != 0) SelectObject(dc, old);
  ReleaseDC(window, dc);
  // With a text height of 16 a list item is 18 high and the selection field 17.
  item->itemHeight = static_cast<UINT>(metrics.tmHeight + (IsFieldItem(item->itemID) ? 1 : 2));
  return 1;
}

void LoadFontGlyphs() {
  // Keeps a bitmap that is already loaded, so a repeated call does not leak one.
  if (toolbars.glyphs != 0) return;
  toolbars.glyphs = LoadSuiteBitmap(1002);
  const SuiteBitmapInfo* info = FindSuiteBitmap(1002);
  if (toolbars.glyphs != 0 && info != nullptr) {
    // These are the sizes of the whole grid; DrawFontGlyph divides them by three.
    toolbars.glyphWidth = info->width;
    toolbars.glyphHeight = info->height;
  }
}

void FreeFontGlyphs() {
  if (toolbars.glyphs != 0) DeleteObject(toolbars.glyphs);
  // The zero makes a second call harmless and lets LoadFontGlyphs load the bitmap again.
  toolbars.glyphs = 0;
}

// ---- The strips ------------------------------------------------------------------------------------

namespace {

constexpr WORD kFormatStripId = 4001, kCommandStripId = 4013;
constexpr int kEntryTextSize = 60;

// Both strips share these settings and differ in owner and id.
StripCreateRecord CreationRecord(HWND frame, WORD id) {
  StripCreateRecord r{};
  r.owner = frame;
  r.id = id;
  r.title = "";
  r.word8 = 1;
  r.byte14 = 1;
  r.word17 = 3;
  r.resourceInstance = GetSuiteDialogInstance();
  r.tipText = GetSuiteString(7403);
  r.word39 = 10;
  r.byte49 = 1;
  return r;
}

// One button: x and y are the corner of its 16 by 15 image in the bitmap, not a place on the
// strip. Bold, at 0, 31 in 7110, uses columns 0 to 15 and rows 31 to 45.
struct ButtonSpec {
  WORD id, bitmap;
  int x, y, gap, kind, group;
};

int StripWindowHeight(HWND strip) {
  RECT r{};
  GetWindowRect(strip, &r);
  return r.bottom - r.top;
}

// The result is the room taken at the frame's edges, not a position. A strip 30 high gives {0, 0,
// 0, 30} at the top and {0, 30, 0, 0} at the bottom; another side leaves the rectangle as it was.
void SetDock(RECT* dock, HWND strip, WORD side) {
  const int h = StripWindowHeight(strip);
  if (side == STRIP_SIDE_TOP) *dock = RECT{0, 0, 0, static_cast<decltype(RECT::bottom)>(h)};
  if (side == STRIP_SIDE_BOTTOM) *dock = RECT{0, static_cast<decltype(RECT::top)>(h), 0, 0};
}

// Returns 0 while there is no format strip, which the callers check or pass on.
HWND Combo(WORD id) { return toolbars.formatStrip != 0 ? GetDlgItem(toolbars.formatStrip, id) : 0; }

// The selected entry's text, read only when it fits (CB_GETLBTEXTLEN first).
int SelectedText(HWND combo, char* out, int size) {
  // Cleared first, so a return of 0 comes with an empty text.
  out[0] = 0;
  if (combo == 0) return 0;
  const LRESULT index = SendMessage(combo, CB_GETCURSEL, 0, 0);
  if (index < 0) return 0;
  const LRESULT length = SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // The size includes the terminator: a size of 20 accepts 19 characters. A longer entry is
  // refused, not cut.
  if (length < 0 || length >= size) return 0;
  SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(out));
  return 1;
}

// Reads digits up to the first other character: "12.5" gives 12, while "pt" and an empty text give
// 0. The cap after every digit stops a long run from overflowing and still leaves it far above the
// largest size accepted.
long LeadingNumber(const char* text) {
  long value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), 100000L);
  return value;
}

// Finds a text exactly (without regard to case) or adds it; selects it. The index or CB_ERR.
LRESULT FindOrAdd(HWND combo, const char* text) {
  LRESULT index = SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  // Adding can fail as well; a negative index then leaves the selection alone and goes back to the
  // caller.
  if (index < 0) index = SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (index >= 0) SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  return index;
}

void FillStripFaceList(HWND combo) {
  // Redrawing is off while the list is rebuilt. Turning it on again does not repaint by itself,
  // hence the InvalidateRect.
  SendMessage(combo, WM_SETREDRAW, FALSE, 0);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  FillFaceList(0, combo);
  SendMessage(combo, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(combo, nullptr, TRUE);
}

// Fills in the sizes for a face from the printer if there is one, otherwise from the display. The
// reset drops the selection, so callers must set it again afterwards.
void FillStripSizeList(HWND combo, const char* face) {
  SendMessage(combo, WM_SETREDRAW, FALSE, 0);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  FillSizeList(lifecycle.printerIC != 0 ? lifecycle.printerIC : lifecycle.displayIC, combo, face);
  SortSizeList(combo);
  SendMessage(combo, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(combo, nullptr, FALSE);
}

void SubclassComboEdit(HWND combo) {
  HWND edit = GetWindow(combo, GW_CHILD);
  if (edit == 0) return;
  const WNDPROC previous = SetWindowProc(edit, EDITSUBCLASSPROC);
  // One saved procedure serves the three combo fields, so they must share the same original.
  // Subclassing a field twice would return EDITSUBCLASSPROC itself; the null test keeps that from
  // being saved, as it would then call itself without end.
  if (toolbars.savedEditProc == nullptr) toolbars.savedEditProc = previous;
}

// Takes the text as typed. A size that does not begin with a number from 1 to 254 is dropped and
// the list stays as it was.
void ApplyStripComboEntry(WORD id, const char* text) {
  if (id == IDC_FONT_FACE_COMBO) SetStripFaceAndSize(text, 0);
  if (id == IDC_FONT_SIZE_COMBO) {
    const long size = LeadingNumber(text);
    if (size >= 1 && size <= 254) SetStripFaceAndSize(nullptr, static_cast<int>(size));
  }
  if (id == IDC_STYLE_COMBO) SelectStripStyle(text);
}

// Answers a strip's docking notifications for both strips: 0 refuses or ignores, nonzero accepts.
// The new dock is stored before the frame is told, so the frame's handler already reads the new
// rectangle.
LRESULT OnStripDock(HWND frame, HWND strip, RECT* dock, UINT dockedMessage, StripNotifyRecord* record, RECT* rect) {
  if (strip == 0 || record == nullptr) return 0;
  LRESULT result = 0;
  RECT client{};
  GetClientRect(frame, &client);
  switch (record->code) {
    case STRIP_QUERY:
      record->rect = client;
      result = 1;
      break;
    case STRIP_DRAG_TEST: {
      RECT screen = client;
      // ClientToScreen converts points, so the client rectangle is carried over by two opposite
      // corners.
      POINT corners[2] = {{screen.left, screen.top}, {screen.right, screen.bottom}};
      ClientToScreen(frame, &corners[0]);
      ClientToScreen(frame, &corners[1]);
      screen = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
      result = StripDockTest(&screen, record, -1, 30, -1, 30);
      break;
    }
    case STRIP_DOCKED:
      // Leaves before the record, the dock or the caller's rectangle is written and before the
      // frame hears of it.
      if (record->side == 3 || record->side == 4) return 0;  // the sides the frame has no room at
      record->strip = strip;
      SetDock(dock, strip, record->side);
      result = 1;
      break;
    case STRIP_UNDOCKED:
      record->strip = strip;
      *dock = RECT{0, 0, 0, 0};
      result = 1;
      break;
    default:
      break;
  }
  // Also filled in for queries and drag tests, with the dock as it stands.
  if (rect != nullptr) *rect = *dock;
  // Sent for a completed change only. The low word is the client width and the high word the
  // height, as in WM_SIZE.
  if (result != 0 && (record->code == STRIP_DOCKED || record->code == STRIP_UNDOCKED)) {
    SendMessage(frame, dockedMessage, 0,
                MAKELONG(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
  return result;
}

}  // namespace

HWND CreateFormatStrip(HWND frame, RECT* rect) {
  const StripCreateRecord record = CreationRecord(frame, kFormatStripId);
  HWND strip = CreateStrip(&record);
  if (strip == 0) return 0;
  // Stored before the combos are subclassed, because Combo finds them through this handle.
  toolbars.formatStrip = strip;
  toolbars.formatVisible = 1;
  const ControlSize size = GetStripControlSize();
  auto button = [&](const ButtonSpec& b, int last) {
    AddStripButton(strip, 1, 1, b.bitmap, b.id, size.width, size.height, b.x, b.y, 16, 15, b.gap, last);
  };
  button({HOST_COMMAND_BUTTON, 7111, 32, 30, 5, 1, 1}, 0);
  AddStripCombo(strip, 20, 6, 1, IDC_STYLE_COMBO, 5, 0, 0);
  // Owner drawing brings the items to DrawFontListItem; CBS_HASSTRINGS keeps their text in the
  // combo, where DrawFontItem reads it.
  AddStripCombo(strip, 20, 6, 1, IDC_FONT_FACE_COMBO, 5,
                WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_SORT | CBS_HASSTRINGS |
                    CBS_AUTOHSCROLL,
                0);
  AddStripCombo(strip, 5, 6, 1, IDC_FONT_SIZE_COMBO, 5, 0, 0);
  const ButtonSpec buttons[] = {
      {IDM_BOLD, 7110, 0, 31, 5, 1, 1},         {IDM_ITALIC, 7110, 16, 31, 0, 1, 1},
      {IDM_UNDERLINE, 7110, 32, 31, 0, 1, 1},   {IDM_ALIGN_LEFT, 7110, 48, 31, 5, 1, 1},
      {IDM_ALIGN_CENTER, 7110, 64, 31, 0, 1, 1}, {IDM_ALIGN_RIGHT, 7110, 80, 31, 0, 1, 1},
      {IDM_ALIGN_JUSTIFY, 7111, 48, 30, 0, 1, 1}, {IDM_CENTER_ACROSS, 7111, 64, 30, 0, 1, 1},
  };
  // The last button alone carries the closing flag.
  for (std::size_t i = 0; i < std::size(buttons); ++i) button(buttons[i], i + 1 == std::size(buttons) ? 1 : 0);
  // Cleared before the loop so that the new strip's first field supplies the procedure.
  toolbars.savedEditProc = nullptr;
  for (WORD id : {IDC_STYLE_COMBO, IDC_FONT_FACE_COMBO, IDC_FONT_SIZE_COMBO}) SubclassComboEdit(Combo(id));
  SetDock(&toolbars.formatDock, strip, STRIP_SIDE_TOP);
  if (rect != nullptr) *rect = toolbars.formatDock;
  LoadFontGlyphs();
  FillStripFaces(nullptr);
  FillStripSizes(255);
  return strip;
}

void DestroyFormatStrip() {
  FreeFontGlyphs();
  // The strip may already have gone with its frame, so the handle is checked before use.
  if (toolbars.formatStrip != 0 && IsWindow(toolbars.formatStrip)) DestroyWindow(toolbars.formatStrip);
  toolbars.formatStrip = 0;
  // Cleared after the window is destroyed, since the fields still receive messages on the way down
  // and need their original procedure.
  toolbars.savedEditProc = nullptr;
}

void ShowFormatStrip(int flag) {
  if (toolbars.formatStrip == 0) return;
  ShowWindow(toolbars.formatStrip, flag != 0 ? SW_SHOW : SW_HIDE);
  // Remembers what was asked for, so IsFormatStripVisible does not depend on whether the frame
  // itself is showing.
  toolbars.formatVisible = flag != 0 ? 1 : 0;
}
int IsFormatStripVisible() { return toolbars.formatStrip != 0 ? toolbars.formatVisible : 0; }
HWND GetFormatStripWindow() { return toolbars.formatStrip; }
int GetFormatStripRect(RECT* rect) {
  if (toolbars.formatStrip == 0) return 0;
  *rect = toolbars.formatDock;
  return 1;
}

LRESULT OnFormatStripDock(HWND frame, StripNotifyRecord* record, RECT* rect) {
  return OnStripDock(frame, toolbars.formatStrip, &toolbars.formatDock, TWM_FRAME_FORMAT_STRIP_DOCKED, record, rect);
}

// Rebuilds the face list. A null name leaves nothing selected, and GetStripFaceText then returns
// 0.
void FillStripFaces(const char* faceName) {
  HWND combo = Combo(IDC_FONT_FACE_COMBO);
  if (combo == 0) return;
  FillStripFaceList(combo);
  if (faceName != nullptr) {
    SendMessage(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(faceName));
  } else {
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
}

// Lists the sizes of the selected face and does nothing when none is selected. 255 means fill the
// list without choosing a size.
void FillStripSizes(BYTE size) {
  char face[FACE_NAME_SIZE];
  if (GetStripFaceText(face) == 0) return;
  HWND sizes = Combo(IDC_FONT_SIZE_COMBO);
  FillStripSizeList(sizes, face);
  if (size != 255) {
    char text[8];
    wsprintf(text, "%d", static_cast<int>(size));
    SendMessage(sizes, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  }
}

void FillSizeListForFont(HWND faceCombo) {
  HWND sizes = Combo(IDC_FONT_SIZE_COMBO);
  if (sizes == 0 || faceCombo == 0) return;
  char face[FACE_NAME_SIZE];
  if (SelectedText(faceCombo, face, sizeof face) == 0) return;
  const LRESULT keep = SendMessage(sizes, CB_GETCURSEL, 0, 0);
  FillStripSizeList(sizes, face);
  if (keep >= 0) {
    const LRESULT count = SendMessage(sizes, CB_GETCOUNT, 0, 0);
    // Keeps the position, not the size: index 2 stays 2 if the new list has at least three
    // entries, otherwise the first is chosen.
    SendMessage(sizes, CB_SETCURSEL, static_cast<WPARAM>(keep < count ? keep : 0), 0);
  }
}

// Sets the face, the size or both; a null or empty name, or a size outside 1 to 254, leaves that
// part alone. The face goes first because choosing it rebuilds the size list, which would discard
// a size added earlier.
void SetStripFaceAndSize(const char* faceName, int size) {
  HWND faces = Combo(IDC_FONT_FACE_COMBO), sizes = Combo(IDC_FONT_SIZE_COMBO);
  if (faces == 0) return;
  if (faceName != nullptr && faceName[0] != 0) {
    char face[FACE_NAME_SIZE];
    lstrcpyn(face, faceName, sizeof face);  // a face entry holds 27 characters
    if (FindOrAdd(faces, face) >= 0) FillStripSizeList(sizes, face);
  }
  if (size >= 1 && size <= 254) {
    char text[8];
    wsprintf(text, "%d", size);
    if (SendMessage(sizes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)) < 0) {
      SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      // Sorting rebuilds the list and loses the selection, so the size is selected afterwards.
      SortSizeList(sizes);
    }
    SendMessage(sizes, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    // CB_SELECTSTRING matches the beginning of an entry, so 1 could select 10; this selects the
    // exact one.
    FindOrAdd(sizes, text);
  }
}

void SetStripFontStyles(int bold, int italic, int underline) {
  if (toolbars.formatStrip == 0) return;
  const int flags[3] = {bold, italic, underline};
  const WORD ids[3] = {IDM_BOLD, IDM_ITALIC, IDM_UNDERLINE};
  for (int i = 0; i < 3; ++i) {
    // Remembered here as well, because IsStripButtonSet answers for these three from styleStates.
    toolbars.styleStates[i] = flags[i] != 0 ? STRIP_BUTTON_PRESSED : STRIP_BUTTON_RELEASED;
    SetStripButtonState(toolbars.formatStrip, ids[i], toolbars.styleStates[i]);
  }
}

namespace {
// The order ties alignment types 1 to 5 to the buttons and to alignStates: type n is at n - 1.
constexpr WORD kAlignIds[5] = {IDM_ALIGN_LEFT, IDM_ALIGN_CENTER, IDM_ALIGN_RIGHT, IDM_ALIGN_JUSTIFY, IDM_CENTER_ACROSS};
}

// Keeps at most one alignment pressed. Going from 1 to 2 releases entry 0 and presses entry 1; a
// type outside 1 to 5 releases the current button and presses none.
void PressStripAlignment(int type) {
  if (toolbars.formatStrip == 0) return;
  if (type != toolbars.pressedAlignment && toolbars.pressedAlignment >= 1 && toolbars.pressedAlignment <= 5) {
    toolbars.alignStates[toolbars.pressedAlignment - 1] = STRIP_BUTTON_RELEASED;
    SetStripButtonState(toolbars.formatStrip, kAlignIds[toolbars.pressedAlignment - 1], STRIP_BUTTON_RELEASED);
  }
  toolbars.pressedAlignment = type >= 1 && type <= 5 ? type : 0;
  if (toolbars.pressedAlignment != 0) {
    toolbars.alignStates[type - 1] = STRIP_BUTTON_PRESSED;
    SetStripButtonState(toolbars.formatStrip, kAlignIds[type - 1], STRIP_BUTTON_PRESSED);
  }
}

void SetFormatStripDisabled(int flag) {
  if (toolbars.formatStrip == 0) return;
  for (int i = 0; i < 5; ++i) {
    // alignStates is not changed by disabling, so enabling brings back the button that was pressed
    // before.
    SetStripButtonState(toolbars.formatStrip, kAlignIds[i], flag != 0 ? STRIP_BUTTON_DISABLED : toolbars.alignStates[i]);
  }
  // This button has no remembered state and comes back released.
  SetStripButtonState(toolbars.formatStrip, HOST_COMMAND_BUTTON, flag != 0 ? STRIP_BUTTON_DISABLED : STRIP_BUTTON_RELEASED);
  EnableWindow(Combo(IDC_STYLE_COMBO), flag == 0 ? TRUE : FALSE);
}

void SetHostCommandButtonDisabled(int flag) {
  if (toolbars.formatStrip == 0) return;
  SetStripButtonState(toolbars.formatStrip, HOST_COMMAND_BUTTON, flag != 0 ? STRIP_BUTTON_DISABLED : STRIP_BUTTON_RELEASED);
}

// Returns 1 for a released button, the value a click would switch to: with bold pressed the answer
// is 0. A disabled button gives 0 too.
int IsStripButtonSet(WORD id) {
  if (toolbars.formatStrip == 0) return 0;
  // Relies on the three style ids being consecutive and in the order of styleStates.
  if (id >= IDM_BOLD && id <= IDM_UNDERLINE) return toolbars.styleStates[id - IDM_BOLD] == STRIP_BUTTON_RELEASED ? 1 : 0;
  return GetStripButtonState(toolbars.formatStrip, id) == STRIP_BUTTON_RELEASED ? 1 : 0;
}

// The caller's buffer must hold FACE_NAME_SIZE characters, and 20 for the style below.
int GetStripFaceText(char* out) { return SelectedText(Combo(IDC_FONT_FACE_COMBO), out, FACE_NAME_SIZE); }
int GetStripStyleText(char* out) { return SelectedText(Combo(IDC_STYLE_COMBO), out, 20); }

// Gives the size both as the result and in out; 0 stands for no selection or an entry outside 1 to
// 254.
int GetStripSize(BYTE* out) {
  *out = 0;
  char text[16];
  if (SelectedText(Combo(IDC_FONT_SIZE_COMBO), text, sizeof text) == 0) return 0;
  const long size = LeadingNumber(text);
  *out = static_cast<BYTE>(size >= 1 && size <= 254 ? size : 0);
  return *out;
}

void SelectStripStyle(const char* name) {
  HWND combo = Combo(IDC_STYLE_COMBO);
  if (combo == 0) return;
  if (name == nullptr || name[0] == 0) {
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  // Cut to 19 characters, which is what GetStripStyleText can read back.
  char text[20];
  lstrcpyn(text, name, sizeof text);
  FindOrAdd(combo, text);
}

LRESULT SendStripControlMessage(WORD id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = Combo(id);
  // Without a control the result is 0, which a caller cannot tell from a message that returned 0.
  return control != 0 ? SendMessage(control, message, wParam, lParam) : 0;
}

BOOL SETONECHILDFONT(HWND window, LPARAM font) {
  SendMessage(window, WM_SETFONT, static_cast<WPARAM>(font), 1);
  // TRUE keeps the enumeration going to the next child.
  return TRUE;
}

void SetFormatStripFont(HFONT font) {
  if (toolbars.formatStrip == 0) return;
  // EnumChildWindows also visits children of children, so the edit fields inside the combos get
  // the font.
  EnumChildWindows(toolbars.formatStrip, SETONECHILDFONT, font);
  InvalidateRect(toolbars.formatStrip, nullptr, TRUE);
}

// Rebuilds the list in ascending order without duplicates: 10, 8, 10 becomes 8, 10. Entries
// without a leading number from 1 to 255 are dropped, at most 100 sizes are kept, and the
// selection is lost.
void SortSizeList(HWND combo) {
  int sizes[100];
  int count = 0;
  const auto entries = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < entries && count < 100; ++i) {
    char text[16] = "";
    // A text that would not fit with its terminator is skipped before it is read.
    if (SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof text)) continue;
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    const long size = LeadingNumber(text);
    if (size >= 1 && size <= 255 && std::find(sizes, sizes + count, size) == sizes + count) {
      sizes[count++] = static_cast<int>(size);
    }
  }
  std::sort(sizes, sizes + count);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    char text[8];
    wsprintf(text, "%d", sizes[i]);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
}

LRESULT EDITSUBCLASSPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const WNDPROC base = toolbars.savedEditProc;
  // Covers messages that reach a field while no original procedure is saved.
  if (base == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  // Works upwards from the field: its parent is the combo, whose id tells the three fields apart,
  // then the strip, then the frame.
  HWND combo = GetParent(hwnd);
  const auto id = static_cast<WORD>(GetDlgCtrlID(combo));
  HWND strip = GetParent(combo);
  HWND frame = GetParent(strip);
  switch (message) {
    case WM_SETFOCUS:
      // The entry that Escape returns to; -1 if nothing was selected.
      toolbars.focusSelection = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
      break;
    case WM_KILLFOCUS:
      toolbars.focusSelection = -1;
      break;
    case WM_NCHITTEST: {
      // The original procedure decides first, and its answer is returned unchanged; the frame is
      // told the combo's id while the pointer is over the text and 0 when it is not.
      const LRESULT hit = CallWindowProc(base, hwnd, message, wParam, lParam);
      if (hit == HTCLIENT) {
        SendMessage(frame, TWM_FRAME_COMBO_HELP, id, 1);
      } else {
        SendMessage(frame, TWM_FRAME_COMBO_HELP, 0, 0);
      }
      return hit;
    }
    case WM_CHAR:
      if (wParam == '\r') {
        char text[kEntryTextSize] = "";
        GetWindowText(hwnd, text, sizeof text);
        // The text is applied and the focus given up before the frame is notified, so its handler
        // finds the combo already updated.
        ApplyStripComboEntry(id, text);
        SetFocus(frame);
        SendMessage(frame, WM_COMMAND, id, MAKELONG(combo, STRIP_NOTIFY_ENTER));
        return 0;
      }
      if (wParam == 0x1B) {
        // Must come before SetFocus: losing the focus sets focusSelection to -1, and the combo
        // would be cleared instead of restored.
        SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(toolbars.focusSelection), 0);
        SetFocus(frame);
        return 0;
      }
      break;
    case WM_RBUTTONDOWN: {
      RECT client;
      GetClientRect(hwnd, &client);
      // The coordinates are signed 16-bit values: 0xFFFF means -1, not 65535.
      const POINT at{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
      if (at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom) {
        const LRESULT command = SendMessage(frame, TWM_FRAME_HELP_COMMAND, id, 0);
        // Posted, so the help starts after this click has been dealt with.
        PostMessage(frame, TWM_FRAME_CONTEXT_HELP, 1, command);
      }
      // The original procedure does not see the click, so the field's own menu stays closed.
      return 0;
    }
    default:
      break;
  }
  return CallWindowProc(base, hwnd, message, wParam, lParam);
}

// ---- The command strip ------------------------------------------------------------------------------

HWND CreateCommandStrip(HWND frame, RECT* rect) {
  const StripCreateRecord record = CreationRecord(frame, kCommandStripId);
  HWND strip = CreateStrip(&record);
  if (strip == 0) return 0;
  toolbars.commandStrip = strip;
  const ControlSize size = GetStripControlSize();
  // Listed in the order the buttons are added. 1046 and 1021 have kind 2; they are the two whose
  // state SetAutoRecalcButton and SetGridLinesButton set.
  const ButtonSpec buttons[] = {
      {8010, 7110, 0, 0, 5, 1, 1},     {8011, 7110, 16, 0, 0, 1, 1},    {8018, 7110, 32, 0, 0, 1, 1},
      {2137, 7110, 48, 0, 5, 1, 1},    {1009, 7110, 64, 0, 5, 1, 1},    {1010, 7110, 80, 0, 0, 1, 1},
      {1011, 7110, 96, 0, 0, 1, 1},    {1001, 7110, 0, 15, 5, 1, 1},    {1003, 7110, 16, 15, 0, 1, 1},
      {1059, 7111, 48, 15, 5, 1, 1},   {1015, 7111, 64, 15, 0, 1, 1},   {1017, 7111, 80, 15, 0, 1, 1},
      {2134, 7111, 96, 15, 0, 1, 1},   {1045, 7111, 112, 15, 5, 1, 1},  {1057, 7111, 128, 15, 0, 1, 1},
      {2024, 7111, 144, 15, 0, 1, 1},  {1046, 7111, 0, 30, 5, 2, 1},    {1021, 7111, 16, 30, 5, 2, 2},
      {8224, 7110, 32, 15, 5, 1, 1},   {8153, 7110, 128, 0, 5, 1, 1},
  };
  static_assert(std::size(buttons) == 20);
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    const ButtonSpec& b = buttons[i];
    AddStripButton(strip, b.kind, b.group, b.bitmap, b.id, size.width, size.height, b.x, b.y, 16, 15, b.gap,
                   i + 1 == std::size(buttons) ? 1 : 0);
  }
  toolbars.commandVisible = 1;
  SetDock(&toolbars.commandDock, strip, STRIP_SIDE_TOP);
  if (rect != nullptr) *rect = toolbars.commandDock;
  return strip;
}

void DestroyCommandStrip() {
  // Skips a window that has already gone with its frame.
  if (toolbars.commandStrip != 0 && IsWindow(toolbars.commandStrip)) DestroyWindow(toolbars.commandStrip);
  toolbars.commandStrip = 0;
}

void ShowCommandStrip(int flag) {
  if (toolbars.commandStrip == 0) return;
  ShowWindow(toolbars.commandStrip, flag != 0 ? SW_SHOW : SW_HIDE);
  toolbars.commandVisible = flag != 0 ? 1 : 0;
}
int IsCommandStripVisible() { return toolbars.commandStrip != 0 ? toolbars.commandVisible : 0; }
HWND GetCommandStripWindow() { return toolbars.commandStrip; }
int GetCommandStripRect(RECT* rect) {
  if (toolbars.commandStrip == 0) return 0;
  *rect = toolbars.commandDock;
  return 1;
}

// Same protocol as the format strip, with its own dock rectangle and its own message to the frame.
LRESULT OnCommandStripDock(HWND frame, StripNotifyRecord* record, RECT* rect) {
  return OnStripDock(frame, toolbars.commandStrip, &toolbars.commandDock, TWM_FRAME_COMMAND_STRIP_DOCKED, record,
                     rect);
}

void SetCommandStripDisabled(int flag) {
  // Disables the strip's window as a whole, so the button states stay as they are and need no
  // restoring.
  if (toolbars.commandStrip != 0) EnableWindow(toolbars.commandStrip, flag == 0 ? TRUE : FALSE);
}

void SetGridLinesButton(int on) {
  // State 2 is pressed and 1 released.
  if (toolbars.commandStrip != 0) SetStripButtonState(toolbars.commandStrip, 1021, on != 0 ? 2 : 1);
}

void SetAutoRecalcButton(int on) {
  if (toolbars.commandStrip != 0) SetStripButtonState(toolbars.commandStrip, 1046, on != 0 ? 2 : 1);
}
