// The host application module and its utility library: recorded status texts and tag manager
// calls, and the path of the host's INI file.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/kernel/profile.h"
#include "platform/windows.h"

// Plays the host application towards a table module: it makes the frame window with its MDI
// client, owns the tag managers and records the calls it receives, so that the getters can read
// them back. The frame comes first, because FillHostParameterBlock copies its handles into the
// module's block. The activation callback in that block installs a table's menu and hook; the
// frame procedure then offers each message to the hook before the active MDI child and the default
// handling. A tag manager pointer is looked up among the live ones before it is dereferenced, so a
// stale one is ignored or answered with 0.
struct TagManager {
  HWND tableWindow;
  HWND scanButton = 0, comboBox = 0;  // made by TMONCREATECOMBOBUTTON, children of the tag bar
  HFONT font = 0;                     // TMSETDEFAULTFONT
  int scans = 0;                      // TMONSMARTSCAN
  int notifications = 0;              // TMONCOMBOBOXNOTIFICATION calls handled
};

namespace {

// One process-wide record. The window and font handles are 0 while no frame has been made, and the
// call logs are appended in call order, so an index into them is the number of the call, counted
// from 0.
struct HostState {
  std::string statusText;                   // written by SETTEXTTOSTATBAR
  std::vector<std::string> statusHistory;   // every SETTEXTTOSTATBAR text, oldest first
  WORD chartToolbarShown = 1;               // SHOWCHARTTOOLBAR
  int chartToolbarCalls = 0;
  std::vector<HostTagCall> spreadsheetChanges;
  std::vector<HostTagCall> graphInfoCalls;
  LONG graphInfoResult = 1;                 // set by tests
  std::string iniPath;                      // result buffer of TMGETCHARTINIFILENAME
  HWND frame = 0, mdiClient = 0;
  HINSTANCE frameInstance = 0;
  HFONT uiFont = 0;
  FrameHookProc hook = nullptr;
  // Overwritten by each message offered to the hook; it keeps its value while no hook is
  // installed.
  LRESULT lastHookResult = 0;
  std::vector<HostActivation> activations;
  int newMdiWindows = 0;
  // Held by unique_ptr so that the addresses handed out stay valid when the vector grows or closes
  // the gap after an erase.
  std::vector<std::unique_ptr<TagManager>> tagManagers;  // the live ones
  int tagManagersMade = 0, tagManagersDeleted = 0;
  bool tagManagerFailure = false;
  bool tagControlsFailure = false;          // TMONCREATECOMBOBUTTON fails while set
  int selectionChanges = 0;
};

HostState host;

// Returns a copy, so the result outlives later growth of the log. An index below 0 or past the end
// gives {null, 0}, which looks like a recorded call with a null tag manager; compare with the
// count to tell them apart.
HostTagCall CallAt(const std::vector<HostTagCall>& calls, int index) {
  if (index < 0 || index >= static_cast<int>(calls.size())) return HostTagCall{nullptr, 0};
  return calls[static_cast<std::size_t>(index)];
}

}  // namespace

void SHOWCHARTTOOLBAR(WORD show) {
  // Any non-zero request is stored as 1, so 5 reads back as 1.
  host.chartToolbarShown = show != 0 ? 1 : 0;
  ++host.chartToolbarCalls;
}

WORD GetChartToolbarShown() { return host.chartToolbarShown; }
int GetChartToolbarCallCount() { return host.chartToolbarCalls; }

void SETTEXTTOSTATBAR(const char* text) {
  // A null pointer must not reach std::string, so it becomes "" first; the history then gets an
  // entry for this call too.
  host.statusText = text == nullptr ? "" : text;
  host.statusHistory.push_back(host.statusText);
}

const char* TMGETCHARTINIFILENAME() {
  // Rebuilt on each call into a buffer that the host state owns; copy the text to keep it across a
  // change of the settings folder.
  host.iniPath = std::string(GetSettingsFolder()) + "/PLEXGRPH.INI";
  return host.iniPath.c_str();
}

void TMONSPREADSHEETCHANGE(TagManager* tagManager, LONG value) {
  host.spreadsheetChanges.push_back(HostTagCall{tagManager, value});
}

LONG TMSETGRAPHINFO(TagManager* tagManager, LONG value) {
  host.graphInfoCalls.push_back(HostTagCall{tagManager, value});
  return host.graphInfoResult;
}

const char* GetStatusBarText() { return host.statusText.c_str(); }

int GetStatusBarHistoryCount() { return static_cast<int>(host.statusHistory.size()); }

// The pointer leads into the history vector: the next SETTEXTTOSTATBAR may move the strings, so
// use or copy the text before that.
const char* GetStatusBarHistoryText(int index) {
  if (index < 0 || index >= GetStatusBarHistoryCount()) return nullptr;
  return host.statusHistory[static_cast<std::size_t>(index)].c_str();
}

int GetSpreadsheetChangeCount() { return static_cast<int>(host.spreadsheetChanges.size()); }

HostTagCall GetSpreadsheetChange(int index) { return CallAt(host.spreadsheetChanges, index); }

int GetGraphInfoCount() { return static_cast<int>(host.graphInfoCalls.size()); }

HostTagCall GetGraphInfoCall(int index) { return CallAt(host.graphInfoCalls, index); }

void SetGraphInfoResult(LONG result) { host.graphInfoResult = result; }

namespace {

constexpr const char* FRAME_CLASS = "PlexFrame";

LRESULT HostFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (host.hook != nullptr) {
    const LRESULT result = host.hook(hwnd, message, wParam, lParam);
    // Stored after the hook returns, so when the hook causes further frame messages, the outermost
    // message's answer is the one that remains.
    host.lastHookResult = result;
    // Only WM_COMMAND can be used up by the hook. A non-zero answer to another message is
    // recorded, but the message still goes on below.
    if (message == WM_COMMAND && result != 0) return 0;
  }
  // Drops the hook so that messages after WM_DESTROY no longer reach the module. host.frame keeps
  // its old value here, which is why other functions pair the test for 0 with IsWindow.
  if (message == WM_DESTROY && hwnd == host.frame) {
    host.hook = nullptr;
    return 0;
  }
  if ((message == WM_COMMAND || message == WM_INITMENU) && host.mdiClient != 0) {
    // What the hook leaves goes to the active MDI child, as a host's frame does.
    const auto active = static_cast<HWND>(LOWORD(SendMessage(host.mdiClient, WM_MDIGETACTIVE, 0, 0)));
    if (active != 0 && IsWindow(active)) {
      const LRESULT result = SendMessage(active, message, wParam, lParam);
      // A command ends with the child's answer, while WM_INITMENU goes on to DefFrameProc after
      // the child has seen it.
      if (message == WM_COMMAND) return result;
    }
  }
  return DefFrameProc(hwnd, host.mdiClient, message, wParam, lParam);
}

}  // namespace

// Returns 0 also when a frame already exists, and leaves that frame alone. A failure part of the
// way through undoes the earlier steps, so the call can be repeated.
HWND CreateHostFrame(HINSTANCE instance, const char* title) {
  if (host.frame != 0 && IsWindow(host.frame)) return 0;
  // The system's control classes exist for every program.
  if (!RegisterMdiClientClass() || !RegisterControlClasses()) return 0;
  WNDCLASS info{};
  info.lpfnWndProc = HostFrameProc;
  info.hInstance = instance;
  // A class background may be a system colour index plus 1 instead of a brush handle; the 1 keeps
  // index 0 distinct from "no brush".
  info.hbrBackground = static_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  info.lpszClassName = FRAME_CLASS;
  if (RegisterClass(&info) == 0) return 0;
  host.frameInstance = instance;
  host.frame = CreateWindow(FRAME_CLASS, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480, 0, 0,
                            instance, nullptr);
  // The class has to go again, or RegisterClass would fail on the next attempt because the name is
  // taken.
  if (host.frame == 0) {
    UnregisterClass(FRAME_CLASS, instance);
    return 0;
  }
  RECT area{};
  GetClientRect(host.frame, &area);
  // No Window menu is given, and MDI children are numbered from 0xFF00 upwards; command ids have
  // to stay below that to be told apart from them.
  CLIENTCREATESTRUCT client{0, 0xFF00};
  host.mdiClient = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, area.right,
                                area.bottom, host.frame, static_cast<HMENU>(1), instance, &client);
  LOGFONT font{};
  // A negative height asks for the character height without internal leading. At 96 dots per inch,
  // 8 points are 8 * 96 / 72 = 10.67, rounded to 11.
  font.lfHeight = -11;
  font.lfWeight = FW_NORMAL;
  lstrcpyn(font.lfFaceName, "Arial", LF_FACESIZE);
  host.uiFont = CreateFontIndirect(&font);
  // The frame exists by now, so the full teardown is used; it skips whichever handle is still 0.
  if (host.mdiClient == 0 || host.uiFont == 0) {
    DestroyHostFrame();
    return 0;
  }
  ShowWindow(host.frame, SW_SHOW);
  return host.frame;
}

void DestroyHostFrame() {
  // Cleared before the window goes, so that the messages of the destruction do not reach the
  // module.
  host.hook = nullptr;
  if (host.frame != 0 && IsWindow(host.frame)) {
    // DestroyWindow would destroy an attached menu along with the window, so it is detached first
    // and its handle stays valid for its owner.
    SetMenu(host.frame, 0);  // the menu bar is the module's while a table is active
    DestroyWindow(host.frame);
  }
  // Must follow DestroyWindow, because a class cannot be unregistered while a window of it exists.
  // It also runs when the frame window was already destroyed in another way, since host.frame is
  // still set then.
  if (host.frame != 0) UnregisterClass(FRAME_CLASS, host.frameInstance);
  if (host.uiFont != 0) DeleteObject(host.uiFont);
  host.frame = host.mdiClient = 0;
  host.uiFont = 0;
}

HWND GetHostFrame() { return host.frame; }
HWND GetHostMdiClient() { return host.mdiClient; }
HFONT GetHostUiFont() { return host.uiFont; }

void HostActivateTable(HWND tableWindow, HMENU menu, HACCEL accelerators, HMENU windowMenu,
                       const HostHookRecord* hook) {
  // Recorded before anything is installed, so a hook is never present without an activation, as
  // CheckHostState demands. A null hook record is stored as instance 0 with hadHook false.
  host.activations.push_back(HostActivation{tableWindow, menu, accelerators, windowMenu,
                                            hook != nullptr ? hook->moduleInstance : HINSTANCE{0},
                                            hook != nullptr});
  if (tableWindow != 0) {
    // Only the procedure's address is kept, as the record is valid just during the call. A table
    // activated without a record removes the hook of the table before it.
    host.hook = hook != nullptr ? hook->frameHook : nullptr;
    if (host.frame != 0 && IsWindow(host.frame)) SetMenu(host.frame, menu);
  } else if (host.frame != 0 && IsWindow(host.frame)) {
    SetMenu(host.frame, 0);
  }
}

// The handles are copied as they are now, so call it after CreateHostFrame and fill the block
// again if the frame is made anew.
void FillHostParameterBlock(HostParameterBlock* block, HINSTANCE instance) {
  *block = HostParameterBlock{};
  block->activateCallback = HostActivateTable;
  block->uiFont = host.uiFont;
  block->frameWindow = host.frame;
  block->mdiClient = host.mdiClient;
  block->hostInstance = instance;
}

// The latest activation decides. After a table with accelerators is activated and then deactivated
// with all zeros, the last entry has tableWindow 0, so the message is left untranslated.
int HostTranslateAccelerators(MSG* message) {
  if (host.frame == 0 || host.activations.empty() || message == nullptr) return 0;
  const HostActivation& last = host.activations.back();
  if (last.tableWindow == 0 || last.accelerators == 0) return 0;
  // The translated command can lead to another activation, which may reallocate the vector behind
  // `last`; do not use the reference after this call.
  return TranslateAccelerator(host.frame, last.accelerators, message);
}

FrameHookProc GetInstalledFrameHook() { return host.hook; }
void RemoveFrameHook() { host.hook = nullptr; }
LRESULT GetLastFrameHookResult() { return host.lastHookResult; }

int GetActivationCount() { return static_cast<int>(host.activations.size()); }
HostActivation GetActivation(int index) {
  if (index < 0 || index >= GetActivationCount()) return HostActivation{};
  return host.activations[static_cast<std::size_t>(index)];
}

HWND TMNEWMDIWINDOW(HWND mdiClient, const MDICREATESTRUCT* create) {
  // Counted before the checks, so refused requests are included in the count.
  ++host.newMdiWindows;
  if (create == nullptr || !IsWindow(mdiClient)) return 0;
  return static_cast<HWND>(SendMessage(mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(create)));
}
int GetNewMdiWindowCount() { return host.newMdiWindows; }

TagManager* NEWTAGMAN(HWND tableWindow) {
  // Leaves before the counter is raised, so a refused request does not disturb the balance of
  // made, deleted and live tag managers.
  if (host.tagManagerFailure) return nullptr;
  host.tagManagers.push_back(std::make_unique<TagManager>(TagManager{tableWindow, 0, 0, 0, 0, 0}));
  ++host.tagManagersMade;
  return host.tagManagers.back().get();
}

void DELETETAGMAN(TagManager* tagManager) {
  auto it = std::find_if(host.tagManagers.begin(), host.tagManagers.end(),
                         [tagManager](const auto& live) { return live.get() == tagManager; });
  // A second delete of the same pointer ends here and is not counted as a deletion.
  if (it == host.tagManagers.end()) return;
  host.tagManagers.erase(it);
  ++host.tagManagersDeleted;
}

HWND GetTagManagerWindow(const TagManager* tagManager) {
  for (const auto& live : host.tagManagers) {
    if (live.get() == tagManager) return live->tableWindow;
  }
  return 0;
}

int CountLiveTagManagers() { return static_cast<int>(host.tagManagers.size()); }
int GetTagManagersMade() { return host.tagManagersMade; }
int GetTagManagersDeleted() { return host.tagManagersDeleted; }
void SetTagManagerFailure(bool fail) { host.tagManagerFailure = fail; }

// Counted on its own and not through Note, so GetTagNotificationCount does not report it.
void TMONSELECTIONCHANGE(TagManager* /*tagManager*/) { ++host.selectionChanges; }

namespace {

// Notices by function name: how often each was called and with which tag manager last. That
// pointer may belong to a tag manager deleted since, so compare it but do not dereference it.
struct TagNotifications {
  std::map<std::string, int> counts;
  std::map<std::string, TagManager*> last;
  RECT bitmap{};
  std::string fileName;
};

TagNotifications& Notices() {
  static TagNotifications notices;
  return notices;
}

// Callers note the call before they check the tag manager, so calls with a null or deleted one
// count as well. A name seen for the first time starts from 0.
void Note(const char* name, TagManager* tagManager) {
  ++Notices().counts[name];
  Notices().last[name] = tagManager;
}

}  // namespace

void TMSETBITMAPPOS(TagManager* tagManager, std::int16_t left, std::int16_t top, std::int16_t width,
                    std::int16_t height) {
  Note("TMSETBITMAPPOS", tagManager);
  // The right and bottom fields carry the width and height, not edges: 10, 20, 300, 200 reads back
  // with right 300 and not 310.
  Notices().bitmap = RECT{left, top, width, height};
}
void TMONSPREADSHEETINACTIVATE(TagManager* tagManager) { Note("TMONSPREADSHEETINACTIVATE", tagManager); }
void TMONGRAPHTYPECHANGE(TagManager* tagManager) { Note("TMONGRAPHTYPECHANGE", tagManager); }
void TMONDATAORIENTATIONCMD(TagManager* tagManager, HWND /*tableWindow*/) { Note("TMONDATAORIENTATIONCMD", tagManager); }
void TMINITDATALOOK(TagManager* tagManager) { Note("TMINITDATALOOK", tagManager); }
const char* TMGETCURRENTFILENAME() { return Notices().fileName.c_str(); }
const char* TMGETHELPFILENAME() { return "PLEXGRPH.HLP"; }

int GetTagNotificationCount(const char* name) {
  // Looked up with find because operator[] would add an entry for a name that was merely asked
  // about.
  const auto found = Notices().counts.find(name);
  return found != Notices().counts.end() ? found->second : 0;
}
TagManager* GetLastTagNotificationManager(const char* name) {
  const auto found = Notices().last.find(name);
  return found != Notices().last.end() ? found->second : nullptr;
}
RECT GetLastBitmapPosition() { return Notices().bitmap; }
void SetCurrentFileNameForTests(const char* name) { Notices().fileName = name != nullptr ? name : ""; }
int GetSelectionChangeCount() { return host.selectionChanges; }

const char* CheckHostState() {
  // With 3 made and 1 deleted, 2 must be live. Code that adds or removes a tag manager has to keep
  // the matching counter in step.
  if (host.tagManagersMade - host.tagManagersDeleted != CountLiveTagManagers()) {
    return "tag managers made and deleted do not match the live ones";
  }
  if (host.hook != nullptr && host.activations.empty()) return "a frame hook is installed without an activation";
  return nullptr;
}

void ResetHostForTests() {
  // The windows went with the reset of USER (or go now, without messages to the module).
  host.frame = host.mdiClient = 0;
  host.frameInstance = 0;
  host.uiFont = 0;
  host.hook = nullptr;
  host.lastHookResult = 0;
  host.activations.clear();
  host.newMdiWindows = 0;
  // The managers are freed here without counting as deleted; both counters are therefore zeroed
  // with them, or the balance would break.
  host.tagManagers.clear();
  host.tagManagersMade = host.tagManagersDeleted = 0;
  host.tagManagerFailure = false;
  host.selectionChanges = 0;
  Notices() = TagNotifications{};
  host.statusText.clear();
  host.statusHistory.clear();
  host.spreadsheetChanges.clear();
  host.graphInfoCalls.clear();
  host.graphInfoResult = 1;
  host.chartToolbarShown = 1;
  host.chartToolbarCalls = 0;
}

// ---- The tag bar's controls ----------------------------------------------------------------------

namespace {

// Compares addresses only, so it may be given a pointer to a tag manager that is already gone.
// Null matches nothing and gives null.
TagManager* Live(TagManager* tagManager) {
  for (const auto& live : host.tagManagers) {
    if (live.get() == tagManager) return live.get();
  }
  return nullptr;
}

}  // namespace

int TMONCREATECOMBOBUTTON(TagManager* tagManager, HWND tagBar) {
  Note("TMONCREATECOMBOBUTTON", tagManager);
  TagManager* manager = Live(tagManager);
  if (manager == nullptr || host.tagControlsFailure || !IsWindow(tagBar)) return 0;
  const HINSTANCE instance = host.frameInstance;
  // Both controls start with no size; TMSETSCANBUTTONPOS and TMSETCOMBOBOXPOS give them their
  // places later.
  manager->scanButton = CreateWindow("Button", "Smart Scan", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0,
                                     tagBar, static_cast<HMENU>(100), instance, nullptr);
  manager->comboBox = CreateWindow("ComboBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 0, 0,
                                   tagBar, static_cast<HMENU>(101), instance, nullptr);
  // It is both controls or neither: one that was made alone is destroyed and the fields return to
  // 0, the value the other calls take as "no control".
  if (manager->scanButton == 0 || manager->comboBox == 0) {
    if (manager->scanButton != 0) DestroyWindow(manager->scanButton);
    if (manager->comboBox != 0) DestroyWindow(manager->comboBox);
    manager->scanButton = manager->comboBox = 0;
    return 0;
  }
  for (const char* tag : {"(no tag)", "Title", "Legend", "Series", "Categories"}) {
    SendMessage(manager->comboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tag));
  }
  // Selects "(no tag)", the entry at index 0. Setting the selection by message sends no
  // CBN_SELCHANGE, so no notification is counted for it.
  SendMessage(manager->comboBox, CB_SETCURSEL, 0, 0);
  return 1;
}

void TMSETDEFAULTFONT(TagManager* tagManager, HFONT font) {
  Note("TMSETDEFAULTFONT", tagManager);
  TagManager* manager = Live(tagManager);
  if (manager == nullptr) return;
  manager->font = font;
  // Only controls that exist now receive the font, so call this after TMONCREATECOMBOBUTTON. The
  // last 0 asks for no immediate redraw.
  for (HWND control : {manager->scanButton, manager->comboBox}) {
    if (control != 0) SendMessage(control, WM_SETFONT, font, 0);
  }
}

void TMSETCOMBOBOXPOS(TagManager* tagManager, int x, int y, int width, int height) {
  Note("TMSETCOMBOBOXPOS", tagManager);
  TagManager* manager = Live(tagManager);
  // For a drop-down list the height covers the opened list too, not just the closed field.
  if (manager != nullptr && manager->comboBox != 0) MoveWindow(manager->comboBox, x, y, width, height, TRUE);
}

void TMSETSCANBUTTONPOS(TagManager* tagManager, int x, int y, int width, int height) {
  Note("TMSETSCANBUTTONPOS", tagManager);
  TagManager* manager = Live(tagManager);
  if (manager != nullptr && manager->scanButton != 0) MoveWindow(manager->scanButton, x, y, width, height, TRUE);
}

// The notification code is in the high word of lParam: 0x00010204 gives 1, which is CBN_SELCHANGE,
// and with id 101 the result is 1. Messages of the scan button, id 100, give 0.
int TMONCOMBOBOXNOTIFICATION(TagManager* tagManager, WORD id, LPARAM lParam) {
  Note("TMONCOMBOBOXNOTIFICATION", tagManager);
  TagManager* manager = Live(tagManager);
  // The tag manager acts on a choice from its list; the rest it leaves to the default handling.
  if (manager == nullptr || id != 101 || HIWORD(lParam) != CBN_SELCHANGE) return 0;
  ++manager->notifications;
  return 1;
}

void TMONSMARTSCAN(TagManager* tagManager) {
  Note("TMONSMARTSCAN", tagManager);
  if (TagManager* manager = Live(tagManager)) ++manager->scans;
}

void SetTagControlsFailure(bool fail) { host.tagControlsFailure = fail; }

HWND GetTagManagerControl(const TagManager* tagManager, int id) {
  for (const auto& live : host.tagManagers) {
    // The ids are the child ids given at creation. The stored handle is returned without asking
    // whether the window still exists.
    if (live.get() == tagManager) return id == 100 ? live->scanButton : (id == 101 ? live->comboBox : 0);
  }
  return 0;
}

int GetTagManagerScans(const TagManager* tagManager) {
  for (const auto& live : host.tagManagers) {
    if (live.get() == tagManager) return live->scans;
  }
  return 0;
}
