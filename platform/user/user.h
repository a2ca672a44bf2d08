// The USER of the platform stand-in: windows, the message queue, focus, menus, accelerators,
// cursors, the caret, mouse and key input, dropped files and help, message boxes, atoms, the
// standard controls, the event source, the scripted user and the text functions. Include this
// header for any of them.
#pragma once

#include "platform/user/atom.h"
#include "platform/user/caret.h"
#include "platform/user/clipboard.h"
#include "platform/user/commdlg.h"
#include "platform/user/controls.h"
#include "platform/user/cursor.h"
#include "platform/user/dde.h"
#include "platform/user/dialog.h"
#include "platform/user/display.h"
#include "platform/user/events.h"
#include "platform/user/input.h"
#include "platform/user/keys.h"
#include "platform/user/menu.h"
#include "platform/user/messages.h"
#include "platform/user/msgbox.h"
#include "platform/user/queue.h"
#include "platform/user/script.h"
#include "platform/user/shell.h"
#include "platform/user/task.h"
#include "platform/user/text.h"
#include "platform/user/window.h"
#include "platform/user/windc.h"

QMX_PLATFORM_API_BEGIN
// IsDialogMessage: handles the dialog keyboard interface (Tab, arrows, Enter, Esc) for a dialog
// made by the dialog manager (dialog.h). TRUE when the message was taken; FALSE for other windows.
BOOL IsDialogMessage(HWND dialog, MSG* message);

// Tests: destroys every window and menu, frees accelerators, cursors, icons, timers and classes,
// empties the queue, clears focus, activation, capture, the caret, key and button state, the
// WinHelp records, the atom table, the scripted user, the display connection and the message-box
// records, and restores the system colours, metrics and the system cursors. Also resets the GDI
// (ResetGdiForTests). Windows receive no messages during the reset.
void ResetUserForTests();

QMX_PLATFORM_API_END
