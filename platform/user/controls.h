// The standard buttons and static texts of the USER stand-in. They are global classes of instance
// 0 ("Button", "Static", and "Edit" and "ListBox" of dialog.h), registered on first use
// (RegisterControlClasses).
//
// A button is pressed by the mouse (WM_LBUTTONDOWN takes the focus and the capture, WM_LBUTTONUP
// inside it clicks) or by the space bar (WM_KEYUP VK_SPACE while it has the focus); a click sends
// WM_COMMAND(id, MAKELONG(button, BN_CLICKED)) to the parent. A disabled button gets no input.
// Check boxes and radio buttons keep a check state (BM_GETCHECK, BM_SETCHECK: 0, 1, 2 for a
// three-state box); a click on an automatic check box toggles it, on an automatic radio button
// checks it and unchecks the automatic radio buttons of its group (the siblings from the previous
// WS_GROUP control to the next). Owner-drawn buttons (BS_OWNERDRAW) and statics (SS_OWNERDRAW)
// are painted by the parent through WM_DRAWITEM (ODT_BUTTON, ODT_STATIC; dialog.h).
#pragma once

#include "platform/types.h"
#include "platform/user/messages.h"

QMX_PLATFORM_API_BEGIN
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_OWNERDRAW = 0x000D;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr UINT BM_GETCHECK = WM_USER + 0;
inline constexpr UINT BM_SETCHECK = WM_USER + 1;
inline constexpr UINT BM_GETSTATE = WM_USER + 2;
inline constexpr UINT BM_SETSTATE = WM_USER + 3;
inline constexpr UINT BM_SETSTYLE = WM_USER + 4;

// Registers "Button", "Static", "Edit" and "ListBox" unless they are registered. FALSE when that
// fails.
BOOL RegisterControlClasses();

QMX_PLATFORM_API_END
