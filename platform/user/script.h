// The scripted user: the one way a test plays the person at the screen. A test queues actions in
// advance; the event source (events.h) takes them one by one whenever the program waits (in
// GetMessage, WaitMessage, a message box, a module's own wait), so an action always meets the
// program in a state where a real user could act.
//
// Every action acts as input does: it posts mouse and keyboard messages to real windows and
// controls (the button's own procedure then sends WM_COMMAND), activates the window clicked on,
// or chooses a menu command as the menu bar would (WM_INITMENU, WM_INITMENUPOPUP, then a posted
// WM_COMMAND). No action calls a window or dialog procedure directly.
//
// Timing: a Wait(n) holds the next action back until n milliseconds after the previous action
// ran (or after the script was started, for the first one); other actions run as soon as the
// program waits. An action that cannot be done (no window with that caption, no such button or
// command, a disabled target) is a fault in the test: it writes a diagnostic to stderr and aborts.
//
// Every action taken is logged (GetScriptedUserLog), one line each, for tests to read.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// Presses the button with id `id` in the top-level window whose caption is `caption` (null: the
// active window): a click at the button's centre (the button is found when the action runs).
void ScriptPressButton(const char* caption, int id);
// Chooses the menu command from the open popup menu (TrackPopupMenu) when one is open, else from
// the menu bar of the window captioned `caption` (null: the active window). A grayed or disabled
// item is not chosen (the menu still saw WM_INITMENU); logged.
void ScriptChooseCommand(const char* caption, UINT command);
// Types the keys into the focus window (or the active window when none has the focus): each
// character as WM_KEYDOWN and WM_KEYUP of its key (Shift around upper-case letters and shifted
// punctuation); "{ENTER}", "{ESC}", "{TAB}", "{BACK}", "{LEFT}", "{RIGHT}", "{UP}", "{DOWN}",
// "{HOME}", "{END}", "{DEL}", "{INS}", "{PGUP}", "{PGDN}", "{F1}".."{F12}" name keys, "{{" is a brace.
void ScriptTypeKeys(const char* keys);
// Clicks the left button at the screen point: the button goes down, then up at the next wait. Each
// step goes to the capture window, else to the window under the point, in its client coordinates
// (so a control that takes the capture on WM_LBUTTONDOWN gets the WM_LBUTTONUP); an inactive
// top-level window is activated first; a click on a disabled window only beeps.
void ScriptClick(int x, int y);
// Presses the left button at `from`, moves to `to` (WM_MOUSEMOVE with MK_LBUTTON) and releases it
// there, each step at its own wait, as ScriptClick does.
void ScriptDrag(int fromX, int fromY, int toX, int toY);
// One step of a click: the left button goes down (ScriptButtonDown) or up (ScriptButtonUp) at the
// screen point, as ScriptClick's steps do; between them the button stays held across waits (an
// arrow of a scroll bar that repeats while held).
void ScriptButtonDown(int x, int y);
void ScriptButtonUp(int x, int y);
// Holds the next action back by `milliseconds` (see above).
void ScriptWait(DWORD milliseconds);
// Runs test code at this point of the script: to look at what the screen shows while a box is
// open. It should act on the program only the way the other actions do.
using ScriptedCall = void (*)(void* context);
void ScriptCall(ScriptedCall call, void* context);

// Actions still queued.
int CountScriptedActions();
// One line per action taken, oldest first ("press 6 in \"Sheet\"", "type \"ab\"", ...).
const std::vector<std::string>& GetScriptedUserLog();

// ---- For the event source -----------------------------------------------------------------------

// True when an action is queued; `due` gets the tick at which it may run.
bool GetNextScriptedAction(DWORD* due);
// Takes the next action and does it, assuming it is due; a Wait that ends takes the action after
// it along at once (the user acts when the wait is over, before anything else can come).
void RunNextScriptedAction();

// Tests: forgets the queued actions and the log.
void ResetScriptedUser();

QMX_PLATFORM_API_END
