// The tool bars' owner-drawn face lists: the items of the formatting strip's face combo (4009) and
// of the Font dialog's face list (112), each a face name after a glyph that tells the kind of face
// (TrueType, font manager, screen and device), from the glyph bitmap 1002 of the resource library.
//
// The glyph bitmap holds three columns of glyphs (glyph 0 at x = 2w/3, glyph 1 at w/3, glyph 2 at
// 0) over three rows: image (y 0), mask (h/3) and a scratch row (2h/3) used while drawing.
#pragma once

#include "platform/types.h"
#include "platform/user/dialog.h"

#include "core/tablemessages.h"

inline constexpr WORD IDC_FONT_SIZE_COMBO = 4010;

struct ToolbarsState {
  HBITMAP glyphs = 0;  // bitmap 1002, loaded once (LoadFontGlyphs)
  int glyphWidth = 0, glyphHeight = 0;  // of the whole bitmap
};
extern ToolbarsState toolbars;
void ResetToolbarsState();  // tests only (frees nothing)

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
