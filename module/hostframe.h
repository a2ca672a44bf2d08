// The host frame hook and its command router. While a table is active the host offers the
// messages of its frame to DLLWNDHANDLE (an exported entry);
// the hook answers activation and the deferred message, the flashing timer, menu help, system
// colours, printer and international-settings changes and the tool bars' help texts, and routes
// the frame's WM_COMMAND: a few commands it carries out itself, the table commands go to the
// active table window. Every result tells the host whether the module took the message. The hook
// keeps no state of its own between messages.
#pragma once

#include "core/messages.h"
#include "core/tablemessages.h"
#include "platform/types.h"
#include "core/export.h"

inline constexpr WORD IDS_PREVIEW_OPEN = 4081;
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
