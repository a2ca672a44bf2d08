// The tag bar and the picture window: two small child-window classes.
//
// The tag bar sits at the top of a table window and only makes room for two controls of the
// host's tag manager of that table: the scan button (100) and the tag combo box (101), which the
// tag manager creates, places and handles. The bar frames the combo box, passes the controls'
// notifications to the tag manager, answers its height and least width, and never keeps the
// focus (it goes back to the table window).
//
// The picture window shows bitmap 1001 of the resource library centred on a light grey
// background and answers the bitmap's size. The bitmap lives from RegisterPictureClass to
// UnregisterPictureClass.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr WORD IDC_TAGBAR_SCAN = 100, IDC_TAGBAR_COMBO = 101;
inline constexpr WORD HID_TAG_BAR = 2603;
inline constexpr int SCAN_BUTTON_WIDTH = 111;

struct TagBarState {
  std::int16_t tagRowHeight = 0;     // one row of the bar's controls, set by each bar's creation
  std::int16_t scanButtonWidth = 0;  // SCAN_BUTTON_WIDTH once a bar was made
  HBITMAP pictureBitmap = 0;         // bitmap 1001 while the picture class is registered
  std::int16_t pictureWidth = 0, pictureHeight = 0;
};
extern TagBarState tagBars;
void ResetTagBarState();  // tests only (frees nothing)

// The height of one row of the bar's controls from the font's metrics: tmHeight + tmInternalLeading
// + tmExternalLeading (the internal leading counts twice, once inside tmHeight) + 6 borders.
int TagRowHeight(int height, int internalLeading, int externalLeading, int borderHeight);

// "taggbar_class" for the host's instance: 1 registered, 0 failure.
int RegisterTagBarClass();
void UnregisterTagBarClass();
// A hidden child of the table window (no title, position and size 0, id 0); 0 when the tag
// manager could not make its controls.
HWND CreateTagBar(HWND tableWindow);
// Disables (flag non-zero) or enables currentTable's tag bar when it has one.
void SetTagBarDisabled(int flag);

// "picture_class": loads bitmap 1001 first (0, nothing registered, when it cannot); a second
// registration frees the bitmap it loads again. 1 registered, 0 failure (the bitmap freed).
int RegisterPictureClass();
HWND CreatePictureWindow(HWND parent);
void UnregisterPictureClass();

// The bitmap centred in the window's client area: x = (width - bitmap width) / 2 (truncated toward
// zero, negative for a window smaller than it), y likewise.
void DrawPicture(HWND window, HDC dc, HBITMAP bitmap);

LRESULT TAGGBARWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT PICTUREWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
