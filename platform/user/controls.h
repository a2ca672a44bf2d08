// The standard controls the USER stand-in has so far: push buttons and static texts, enough for
// message boxes. They are global classes of instance 0 ("Button", "Static"), registered on first
// use (RegisterControlClasses).
//
// A push button is pressed by the mouse (WM_LBUTTONDOWN takes the capture, WM_LBUTTONUP inside it
// clicks) or by the space bar (WM_KEYUP VK_SPACE while it has the focus); a click sends
// WM_COMMAND(id, MAKELONG(button, BN_CLICKED)) to the parent. A disabled button gets no input.
#pragma once

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr WORD BN_CLICKED = 0;

// Registers "Button" and "Static" unless they are registered. FALSE when that fails.
BOOL RegisterControlClasses();

QMX_PLATFORM_API_END
