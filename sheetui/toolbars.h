// The two tool bars in the host's frame: the formatting strip (4001: style, face and size combos,
// bold, italic, underline and the alignment group) and the command strip (4013: twenty command
// buttons), control strips of the suite's user-interface library, made once at module start-up.
// The module remembers the formatting strip's button states; while a cell is edited the alignment
// group, button 8031 and the style combo are disabled. Each operation on a strip that was not made
// does nothing and answers 0.
//
// Also the tool bars' owner-drawn face lists: the items of the formatting strip's face combo (4009) and
// of the Font dialog's face list (112), each a face name after a glyph that tells the kind of face
// (TrueType, font manager, screen and device), from the glyph bitmap 1002 of the resource library.
//
// The glyph bitmap holds three columns of glyphs (glyph 0 at x = 2w/3, glyph 1 at w/3, glyph 2 at
// 0) over three rows: image (y 0), mask (h/3) and a scratch row (2h/3) used while drawing.
#pragma once

#include "platform/types.h"
#include "platform/suite/strips.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"

#include "core/tablemessages.h"

inline constexpr WORD IDC_FONT_SIZE_COMBO = 4010;

inline constexpr WORD IDM_ITALIC = 4003, IDM_ALIGN_CENTER = 4007, IDM_ALIGN_RIGHT = 4006;
inline constexpr WORD HOST_COMMAND_BUTTON = 8031;

struct ToolbarsState {
  HBITMAP glyphs = 0;  // bitmap 1002, loaded once (LoadFontGlyphs)
  int glyphWidth = 0, glyphHeight = 0;  // of the whole bitmap
  HWND formatStrip = 0, commandStrip = 0;
  int formatVisible = 0, commandVisible = 0;
  RECT formatDock{}, commandDock{};  // StripDockRect: (0, 0, 0, h) top, (0, h, 0, 0) bottom, 0 undocked
  int styleStates[3] = {1, 1, 1};    // bold, italic, underline: 1 released, 2 pressed
  int alignStates[5] = {1, 1, 1, 1, 1};
  int pressedAlignment = 0;          // 0 none, 1..5
  WNDPROC savedEditProc = nullptr;   // of the combos' edit fields
  int focusSelection = -1;           // the combo's selection when its field got the focus
};
extern ToolbarsState toolbars;
void ResetToolbarsState();  // tests only (frees nothing)

// ---- The formatting strip ------------------------------------------------------------------------
// Builds the strip in the frame (hidden; attached and shown by the caller); the dock rectangle is
// copied to `rect` when given. The strip window or 0.
HWND CreateFormatStrip(HWND frame, RECT* rect);
void DestroyFormatStrip();
void ShowFormatStrip(int flag);
int IsFormatStripVisible();
HWND GetFormatStripWindow();
int GetFormatStripRect(RECT* rect);
// The strip's WM_COMMAND to the frame: the docking protocol on the library's record.
LRESULT OnFormatStripDock(HWND frame, StripNotifyRecord* record, RECT* rect);
void FillStripFaces(const char* faceName);
void FillStripSizes(BYTE size);
void FillSizeListForFont(HWND faceCombo);
// A face found in the face combo (added when missing) and selected, its sizes refilled; a size
// other than 0 and 255 found exactly, added in order when missing, and selected. Sizes outside
// 1..254 are refused (nothing changes).
void SetStripFaceAndSize(const char* faceName, int size);
void SetStripFontStyles(int bold, int italic, int underline);
void PressStripAlignment(int type);
void SetFormatStripDisabled(int flag);
void SetHostCommandButtonDisabled(int flag);
int IsStripButtonSet(WORD id);
int GetStripFaceText(char* out);   // FACE_NAME_SIZE bytes
int GetStripStyleText(char* out);  // 20 bytes
int GetStripSize(BYTE* out);
void SelectStripStyle(const char* name);
LRESULT SendStripControlMessage(WORD id, UINT message, WPARAM wParam, LPARAM lParam);
void SetFormatStripFont(HFONT font);
BOOL SETONECHILDFONT(HWND window, LPARAM font);
LRESULT EDITSUBCLASSPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Reads the size entries (1 to 255, at most 100), empties the combo and adds them back in
// ascending numeric order.
void SortSizeList(HWND combo);

// ---- The command strip ----------------------------------------------------------------------------
HWND CreateCommandStrip(HWND frame, RECT* rect);
void DestroyCommandStrip();
void ShowCommandStrip(int flag);
int IsCommandStripVisible();
HWND GetCommandStripWindow();
int GetCommandStripRect(RECT* rect);
LRESULT OnCommandStripDock(HWND frame, StripNotifyRecord* record, RECT* rect);
void SetCommandStripDisabled(int flag);
void SetGridLinesButton(int on);
void SetAutoRecalcButton(int on);

// Draws an item of control 112 or 4009 (1), or leaves any other (0). Item -1 is the edit field.
int DrawFontListItem(const DRAWITEMSTRUCT* item);
// The height of a face list item: the text height of the window's font (the host's uiFont for
// 4009) + 2, or + 1 for the edit field (item -1). 1.
int MeasureFontListItem(HWND window, MEASUREITEMSTRUCT* item);
// Loads the glyph bitmap once (nothing without it: names are drawn without glyphs); frees it.
void LoadFontGlyphs();
void FreeFontGlyphs();
// The glyph of a face: 2 TrueType, 1 font manager, 0 screen and device face, -1 none.
int ChooseFaceGlyph(const char* faceName);
