// Format samples: a text drawn with its font runs in a rectangle of a window, as the dialogs show
// what a format looks like (the number-format module reaches it through DRAWSTRINGINWINDOW).
#pragma once

#include "core/textattrs.h"
#include "platform/types.h"

// Clips to `rect` (device units of `dc`), paints it white and draws `text` in it as the default
// format lays it out (from the left edge, on the bottom line), each run of `runs` (null: the
// default run list) in its own face, size, style bits and colour; faces are those of the current
// table's face table. The DC is left as it was.
void DrawFormatSample(HDC dc, const RECT* rect, const char* text, const FontRun* runs);
