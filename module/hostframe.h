// The host frame hook and its command router. While a table is active the host offers the
// messages of its frame to DLLWNDHANDLE (an exported entry);
// the hook answers activation and the deferred message, the flashing timer, menu help, system
// colours, printer and international-settings changes and the tool bars' help texts, and routes
// the frame's WM_COMMAND: a few commands it carries out itself, the table commands go to the
// active table window. Every result tells the host whether the module took the message. The hook
// keeps no state of its own between messages.
#pragma once

#include "core/messages.h"
#include "platform/types.h"
#include "core/export.h"

// Private messages of the frame.
inline constexpr UINT TWM_FRAME_DRAW_FONT_ITEM = 1035;
inline constexpr UINT TWM_FRAME_MEASURE_FONT_ITEM = 1036;
inline constexpr UINT TWM_FRAME_SHOW_TOOLBARS = 1126;
inline constexpr UINT TWM_FRAME_PRINTER_CHANGED = 1127;
inline constexpr UINT TWM_FRAME_FORMAT_STRIP_INFO = 1128;
inline constexpr UINT TWM_FRAME_COMMAND_STRIP_INFO = 1129;
inline constexpr UINT TWM_FRAME_SHOW_FORMAT_STRIP = 1130;
inline constexpr UINT TWM_FRAME_SHOW_COMMAND_STRIP = 1131;
inline constexpr UINT TWM_FRAME_INTL_CHANGED = 1153;
inline constexpr UINT TWM_FRAME_BUTTON_HELP = 1279;
inline constexpr UINT TWM_FRAME_BUTTON_LEAVE = 1280;
inline constexpr UINT TWM_FRAME_COMBO_HELP = 1281;
inline constexpr UINT TWM_FRAME_HELP_COMMAND = 1282;
inline constexpr UINT TWM_FRAME_COMMAND_TEXT = 20483;

// Messages the router sends to the active table window.
inline constexpr UINT TWM_APPLY_ALIGNMENT = 1124;
inline constexpr UINT TWM_APPLY_FONT_STYLE = 1125;
inline constexpr UINT TWM_CENTER_ACROSS = 1160;
inline constexpr UINT TWM_SET_FONT_FACE = 4009;
inline constexpr UINT TWM_SET_FONT_SIZE = 4010;
inline constexpr UINT TWM_SET_STYLE = 4011;

inline constexpr WORD IDS_PREVIEW_OPEN = 4081;
inline constexpr WORD STRIP_NOTIFY_ENTER = 7234;
inline constexpr int MENU_HELP_SIZE = 100;
inline constexpr int COMMAND_TEXT_SIZE = 256;  // the buffer of TWM_FRAME_COMMAND_TEXT, with the NUL

// The frame's WM_COMMAND: 1 when the module took the command, else 0.
WORD RouteFrameCommand(HWND frame, WORD id, LPARAM lParam);

// The string id of the help text of a tool-bar command.
WORD GetCommandHelpId(WORD command);

// ---- exported entries ----------------------------------------------------------------------------

// The host passes its frame's messages here while a table is active; 0 for what the module does
// not take.
QMX_EXPORT LRESULT DLLWNDHANDLE(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
