// The host application module PLEXGRPH and its utility library PLXUTL50, as far as the module calls
// them: the status bar, the host's INI file, the frame window with its MDI client, new MDI
// windows, the tag managers of tables and their notifications, and the activation callback that
// installs a table's menu and frame hook. Every call is recorded so that tests can see what the
// module told the host.
//
// Invariants (CheckHostState): every live tag manager was made by NEWTAGMAN and not yet deleted;
// a frame hook is installed only after an activation callback.
#pragma once

#include "platform/types.h"
#include "platform/user/mdi.h"

QMX_PLATFORM_API_BEGIN
// The host's tag manager of a table: an object of the host, handed around by far pointer.
struct TagManager;

// PLEXGRPH: shows `text` in the status bar (null shows ""). The text is copied.
void SETTEXTTOSTATBAR(const char* text);

// PLEXGRPH: shows (1) or hides (0) the host's own tool bar. Recorded: GetChartToolbarShown.
void SHOWCHARTTOOLBAR(WORD show);
// Tests: whether the host's tool bar is shown (1 at first) and how often it was asked.
WORD GetChartToolbarShown();
int GetChartToolbarCallCount();

// PLXUTL50: the path of the host's private INI file, "PLEXGRPH.INI" in the settings folder; valid
// until the settings folder changes.
const char* TMGETCHARTINIFILENAME();

// PLXUTL50: tells the host that the data of the table behind `tagManager` change (value: 0).
void TMONSPREADSHEETCHANGE(TagManager* tagManager, LONG value);

// PLXUTL50: hands the table's graph information to the host; returns the host's answer (1 unless a
// test set another with SetGraphInfoResult).
LONG TMSETGRAPHINFO(TagManager* tagManager, LONG value);

// Tests: the status-bar text now ("" at first).
const char* GetStatusBarText();

// Tests: the number of SETTEXTTOSTATBAR calls, and the text of call `index` (0 = first; null when
// out of range).
int GetStatusBarHistoryCount();
const char* GetStatusBarHistoryText(int index);

// One recorded tag manager call.
struct HostTagCall {
  TagManager* tagManager;
  LONG value;
};

// Tests: the TMONSPREADSHEETCHANGE calls (count, and call `index`; {null, 0} when out of range).
int GetSpreadsheetChangeCount();
HostTagCall GetSpreadsheetChange(int index);

// Tests: the TMSETGRAPHINFO calls.
int GetGraphInfoCount();
HostTagCall GetGraphInfoCall(int index);

// Tests: what TMSETGRAPHINFO answers from now on.
void SetGraphInfoResult(LONG result);

// PLXUTL50 notifications whose results the module does not use; each is recorded.
void TMSETBITMAPPOS(TagManager* tagManager, std::int16_t left, std::int16_t top, std::int16_t width,
                    std::int16_t height);
void TMONSPREADSHEETINACTIVATE(TagManager* tagManager);
void TMONGRAPHTYPECHANGE(TagManager* tagManager);
void TMONDATAORIENTATIONCMD(TagManager* tagManager, HWND tableWindow);
void TMINITDATALOOK(TagManager* tagManager);
// PLXUTL50: the host document's file name ("" unless a test set one) and the help file's name.
const char* TMGETCURRENTFILENAME();
const char* TMGETHELPFILENAME();

// Tests: how often the notification of that name (e.g. "TMONSPREADSHEETINACTIVATE") was called,
// the tag manager of its last call, and the last picture rectangle of TMSETBITMAPPOS.
int GetTagNotificationCount(const char* name);
TagManager* GetLastTagNotificationManager(const char* name);
RECT GetLastBitmapPosition();
void SetCurrentFileNameForTests(const char* name);

// ---- The module's parameter block and the activation protocol --------------------------------

using FrameHookProc = LRESULT (*)(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

// Built by the module for each activation callback; valid only during the call.
struct HostHookRecord {
  FrameHookProc frameHook;  // DLLWNDHANDLE
  WORD reserved;            // not filled
  HINSTANCE moduleInstance;
};

// Called by the module when a table window is activated (its window, menu, accelerators, Window
// submenu) or deactivated (all 0).
using HostActivateProc = void (*)(HWND tableWindow, HMENU menu, HACCEL accelerators, HMENU windowMenu,
                                  const HostHookRecord* hook);

// What the host hands to BRAXELINITIALIZEDLL: the fields in their order, pointers native.
struct HostParameterBlock {
  HostActivateProc activateCallback;
  WORD previewBottomMargin;
  WORD unused6;
  WORD uiFont;  // HFONT
  BYTE unused10[6];
  WORD frameWindow;
  WORD reserved18;
  WORD previewHiddenWindow;
  WORD mdiClient;
  WORD reserved24;
  WORD hostInstance;
};

// ---- The frame ------------------------------------------------------------------------------

// Registers the frame class "PlexFrame" and "MDICLIENT", creates the frame (WS_OVERLAPPEDWINDOW,
// 640 x 480, the title given) with an MDI client filling its client area, and a UI font (Arial,
// 8 points). Returns the frame, 0 on failure. One frame at a time.
HWND CreateHostFrame(HINSTANCE instance, const char* title);
// Destroys the frame (and its MDI client), the UI font and unregisters the frame class.
void DestroyHostFrame();
HWND GetHostFrame();
HWND GetHostMdiClient();
HFONT GetHostUiFont();
// The host's activation callback: records the call; with a table window it shows the table's menu
// in the frame and installs the hook, with none it restores the frame's own (empty) menu. The hook
// stays installed after the last table closed (the module may still answer frame messages) until
// the host removes it, which it does before it stops the module. The frame procedure offers every message to the installed hook first: a
// non-zero result of WM_COMMAND means the module took it; other messages go on to DefFrameProc.
void HostActivateTable(HWND tableWindow, HMENU menu, HACCEL accelerators, HMENU windowMenu,
                       const HostHookRecord* hook);
// Fills `block` the way the host starts the module: the callback above, the frame, its MDI client,
// the UI font and `instance`.
void FillHostParameterBlock(HostParameterBlock* block, HINSTANCE instance);
// The installed frame hook (null when none); RemoveFrameHook uninstalls it.
// The host's message loop asks this first for every message: while a table is active its
// accelerators turn keys into WM_COMMAND to the frame (TranslateAccelerator). Non-zero when the
// message was translated (it is then not dispatched).
int HostTranslateAccelerators(MSG* message);

FrameHookProc GetInstalledFrameHook();
void RemoveFrameHook();
// Tests: what the hook answered for the last message the frame offered it.
LRESULT GetLastFrameHookResult();

struct HostActivation {
  HWND tableWindow;
  HMENU menu;
  HACCEL accelerators;
  HMENU windowMenu;
  HINSTANCE moduleInstance;  // from the hook record
  bool hadHook;
};
int GetActivationCount();
HostActivation GetActivation(int index);  // all 0 when out of range

// ---- PLXUTL50: MDI windows and tag managers ---------------------------------------------------

// Sends WM_MDICREATE with the record to the client; the new window or 0 (also for a null record or
// a client that is no window). Recorded.
HWND TMNEWMDIWINDOW(HWND mdiClient, const MDICREATESTRUCT* create);
int GetNewMdiWindowCount();

// A new tag manager for the table window (null when the host has none to give: see
// SetTagManagerFailure). DELETETAGMAN frees it; a null or unknown pointer is ignored.
TagManager* NEWTAGMAN(HWND tableWindow);
void DELETETAGMAN(TagManager* tagManager);
// The table window a live tag manager was made for; 0 for any other pointer.
HWND GetTagManagerWindow(const TagManager* tagManager);
// Tests: live tag managers, made and deleted ever since the reset.
int CountLiveTagManagers();
int GetTagManagersMade();
int GetTagManagersDeleted();
// Tests: NEWTAGMAN answers null from now on while `fail` is true.
void SetTagManagerFailure(bool fail);

// PLXUTL50: the selection of the table behind the tag manager changed. Recorded (value 0).
void TMONSELECTIONCHANGE(TagManager* tagManager);
int GetSelectionChangeCount();

// PLXUTL50, the tag bar's controls. TMONCREATECOMBOBUTTON makes the tag manager's scan button (child
// id 100) and tag combo box (101, a drop-down list of tag names) as children of `tagBar`: 1, or 0
// when they cannot be made (or SetTagControlsFailure is on). TMSETDEFAULTFONT gives both the font;
// TMSETCOMBOBOXPOS and TMSETSCANBUTTONPOS move and size them. TMONCOMBOBOXNOTIFICATION (control id,
// the WM_COMMAND lParam) handles a choice from the tag list (CBN_SELCHANGE of 101): 1, else 0.
// TMONSMARTSCAN runs the scan (counted). Each call is noted (GetTagNotificationCount).
int TMONCREATECOMBOBUTTON(TagManager* tagManager, HWND tagBar);
void TMSETDEFAULTFONT(TagManager* tagManager, HFONT font);
void TMSETCOMBOBOXPOS(TagManager* tagManager, int x, int y, int width, int height);
void TMSETSCANBUTTONPOS(TagManager* tagManager, int x, int y, int width, int height);
int TMONCOMBOBOXNOTIFICATION(TagManager* tagManager, WORD id, LPARAM lParam);
void TMONSMARTSCAN(TagManager* tagManager);
// Tests: TMONCREATECOMBOBUTTON fails while `fail` is true; a control (100, 101) of a tag manager;
// the scans it ran.
void SetTagControlsFailure(bool fail);
HWND GetTagManagerControl(const TagManager* tagManager, int id);
int GetTagManagerScans(const TagManager* tagManager);

// Tests: null when the invariants at the top hold, else the first broken one.
const char* CheckHostState();

// Tests: forgets every record; the status text becomes "" and the graph answer 1.
void ResetHostForTests();

QMX_PLATFORM_API_END
