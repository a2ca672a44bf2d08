// The scripted user: the one way a test plays the person at the screen. A test queues actions in
// advance; the event source (events.h) takes them one by one whenever the program waits (in
// GetMessage, WaitMessage, a message box, a module's own wait), so an action always meets the
// program in a state where a real user could act.
//
// Every action acts as input does: it gives mouse and keyboard input (input.h) to real windows
// and controls (the button's own procedure then sends WM_COMMAND), activates the window clicked
// on, drops files (shell.h), or chooses a menu command as the menu bar would (WM_INITMENU, then
// WM_MENUSELECT and WM_INITMENUPOPUP along the way to the item, WM_MENUSELECT for the item and for
// the closing, then a posted WM_COMMAND). No action calls a window or dialog procedure directly.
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
// item is not chosen (the menu still saw WM_INITMENU and the highlighting); logged.
void ScriptChooseCommand(const char* caption, UINT command);
// The keys held down around a key or a mouse action.
inline constexpr UINT SCRIPT_SHIFT = 0x0001;
inline constexpr UINT SCRIPT_CTRL = 0x0002;
inline constexpr UINT SCRIPT_ALT = 0x0004;

// Types the keys into the focus window (or the active window when none has the focus), through
// the keyboard input of input.h: each character as the press and release of its key (Shift around
// upper-case letters and shifted punctuation); the press is the action, the release (of the key,
// then of its modifiers) follows at the next wait, so that the program handles the press while the
// keys are down (GetAsyncKeyState). In braces: "{ENTER}", "{ESC}", "{TAB}", "{BACK}",
// "{SPACE}", "{LEFT}", "{RIGHT}", "{UP}", "{DOWN}", "{HOME}", "{END}", "{PGUP}", "{PGDN}",
// "{INS}" (or "{INSERT}"), "{DEL}" (or "{DELETE}"), "{F1}".."{F12}", "{SHIFT}", "{CTRL}", "{ALT}"
// name keys, and "SHIFT+", "CTRL+" and "ALT+" before a name or one character hold those keys
// around it ("{CTRL+HOME}", "{SHIFT+CTRL+LEFT}", "{ALT+f}": a letter names its key in either
// case); "{{" is a brace. A Windows-1252 character from 128 to 255 that no key gives ("\xE4") is
// typed as Alt with 0 and its code on the numeric keypad, as a person types it; TranslateMessage
// gives the character when Alt comes up. Each key (or character) is one action.
void ScriptTypeKeys(const char* keys);
// One key (a VK_ code) with the keys of `modifiers` held around it: one action.
void ScriptKey(int virtualKey, UINT modifiers);
// Clicks the left button at the screen point: the button goes down, then up at the next wait. Each
// step is mouse input at the point (input.h): to the capture window, else to the window under the
// point after WM_NCHITTEST and WM_SETCURSOR, in its client coordinates (so a control that takes the
// capture on WM_LBUTTONDOWN gets the WM_LBUTTONUP); an inactive top-level window is activated
// first; a click on a disabled top-level window only beeps (a disabled child leaves it to its
// parent).
void ScriptClick(int x, int y);
// A click of `button` (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON) with the keys of `modifiers` held: they
// go down before the press and up after the release.
void ScriptClickWith(int x, int y, int button, UINT modifiers);
void ScriptRightClick(int x, int y);
// Two clicks with no time between: a double click on a window whose class has CS_DBLCLKS (two
// presses elsewhere).
void ScriptDoubleClick(int x, int y);
void ScriptDoubleClickWith(int x, int y, int button, UINT modifiers);
// Presses the left button at `from`, moves to `to` (WM_MOUSEMOVE with MK_LBUTTON, to the capture
// window or to whatever window is under `to`) and releases it there, each step at its own wait, as
// ScriptClick does.
void ScriptDrag(int fromX, int fromY, int toX, int toY);
void ScriptDragWith(int fromX, int fromY, int toX, int toY, int button, UINT modifiers);
// The steps of a drag as actions of their own, so that the button stays down across other actions
// (moves over several windows, waits, calls): the press (with the modifiers going down first), a
// move, the release (with the modifiers coming up after it).
void ScriptButtonDown(int x, int y, int button, UINT modifiers);
void ScriptMouseMove(int x, int y);
void ScriptButtonUp(int x, int y, int button, UINT modifiers);
// Drops the files (Linux paths) at the screen point, as from the desktop (DropFiles, shell.h);
// logged. A drop that no window takes is a fault in the test.
void ScriptDropFiles(int x, int y, std::vector<std::string> linuxPaths);
// Holds the next action back by `milliseconds` (see above).
void ScriptWait(DWORD milliseconds);
// Runs test code at this point of the script: to look at what the screen shows while a box is
// open. It should act on the program only the way the other actions do.
using ScriptedCall = void (*)(void* context);
void ScriptCall(ScriptedCall call, void* context);

// Actions still queued.
int CountScriptedActions();
// One line per action taken, oldest first ("press 6 in \"Sheet\"", "key 65 with Shift",
// "right click 10,20", "drag 1,2 to 3,4", "character 228", ...).
const std::vector<std::string>& GetScriptedUserLog();

// ---- For the event source -----------------------------------------------------------------------

// True when an action is queued; `due` gets the tick at which it may run.
bool GetNextScriptedAction(DWORD* due);
// Takes the next action and does it, assuming it is due; a Wait that ends takes the action after
// it along at once (the user acts when the wait is over, before anything else can come).
void RunNextScriptedAction();

// The keys that are down come up now (a modal state ended on a key press: the person lets go of
// the key as the box closes), so that no release is left for whatever comes next.
void ReleaseHeldKeys();

// Tests: forgets the queued actions and the log.
void ResetScriptedUser();

QMX_PLATFORM_API_END
