// The control strips of the suite's user-interface library QMXSUI50: dockable tool bars of image
// buttons and combo boxes, children of their owner (the host frame).
//
// A strip is made from a creation record, then gets its items left to right (each after a gap),
// and lays them out in one row. Buttons draw a 16 x 15 (or the size given) cell of a bitmap of the
// resource library centred on a raised face; state 1 released, 2 pressed (the image one pixel right
// and down on a sunken face), 3 disabled (the image in the disabled text colour where it is not the
// face colour). A click on a released or pressed button sends WM_COMMAND(command id, MAKELONG(strip,
// 0)) to the owner; a toggle button (kind 2) flips its state first. The combos' notifications and
// their owner-drawn item messages go to the owner as they come.
//
// Docking: dragging the strip by its empty area sends the owner WM_COMMAND(strip id, far pointer to
// a StripNotifyRecord) with code 1 for each move (the owner answers with StripDockTest's result)
// and, at the release, code 2 with the side the last test chose (2 top, 5 bottom) or code 3 when
// it chose none; the owner's answer 1 accepts, and the strip then places itself there.
#pragma once

#include <cstdint>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// The 50-byte creation record, native widths for the pointers.
struct StripCreateRecord {
  HWND owner;              // 0
  WORD id;                 // 2
  const char* title;       // 4
  WORD word8, word10, word12;  // 8: 1, 0, 0
  BYTE byte14;             // 14: 1
  WORD word15, word17;     // 15: 0, 3
  BYTE zero19[14];
  HINSTANCE resourceInstance;  // 33
  const char* tipText;     // 35: string 7403
  WORD word39;             // 39: 10
  BYTE zero41[8];
  BYTE byte49;             // 49: 1
};

inline constexpr WORD STRIP_QUERY = 0, STRIP_DRAG_TEST = 1, STRIP_DOCKED = 2, STRIP_UNDOCKED = 3;
inline constexpr WORD STRIP_SIDE_TOP = 2, STRIP_SIDE_BOTTOM = 5;
inline constexpr int STRIP_BUTTON_RELEASED = 1, STRIP_BUTTON_PRESSED = 2, STRIP_BUTTON_DISABLED = 3;

struct StripNotifyRecord {
  WORD code;   // STRIP_...
  WORD side;   // the side a test chose or the strip docked at
  RECT rect;   // the frame's client rectangle (query), the strip's screen rectangle (drag test)
  HWND strip;
};

// Ordinal 20: a new strip (hidden until shown), or 0 for a null record or an owner that is no
// window.
HWND CreateStrip(const StripCreateRecord* record);
// Ordinal 21: adds a button; 1, or 0 for an unknown strip or a strip already closed by `last`.
int AddStripButton(HWND strip, int kind, int group, WORD bitmapId, WORD commandId, int width, int height, int imageX,
                   int imageY, int imageWidth, int imageHeight, int gap, int last);
// Ordinal 22: adds a combo box `width` average characters wide (8 pixels each) with the window style
// (0: a drop-down combo with an edit field and a vertical scroll bar); the combo, or 0.
HWND AddStripCombo(HWND strip, int width, int lines, int unused, WORD id, int gap, DWORD style, int zero);
// Ordinals 23 and 24: a button's state (1, 2, 3); 0 for an unknown button.
void SetStripButtonState(HWND strip, WORD id, int state);
int GetStripButtonState(HWND strip, WORD id);
// Ordinal 25: the dock test of a drag: the strip's rectangle (record->rect, screen) within `margin`
// pixels of the frame client's top (screen `frame`) docks at the top (side 2), within `margin` of its
// bottom at the bottom (5): 1 and the side written; else 0 (side 0). The -1 values are the
// library's own and ignored.
int StripDockTest(const RECT* frame, StripNotifyRecord* record, int a, int margin, int b, int margin2);
// The screen rectangle of a button's image as drawn now (tests).
BOOL GetStripButtonImageRect(HWND strip, WORD id, RECT* rect);
// The strip's side: 2 top, 5 bottom, 0 floating.
WORD GetStripSide(HWND strip);

// QMXUTL50: attaches the strip to the frame: it is placed along the frame's client top (or bottom
// for side 5) at the frame's client width.
void AttachStripToFrame(HWND strip, HWND frame);
QMX_PLATFORM_API_END
