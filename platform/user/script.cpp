// The scripted user: a queue of actions, each done through posted input and real windows.
#include "platform/user/script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>

#include "platform/kernel/clock.h"
#include "platform/user/cursor.h"
#include "platform/user/events.h"
#include "platform/user/input.h"
#include "platform/user/keys.h"
#include "platform/user/menu.h"
#include "platform/user/msgbox.h"
#include "platform/user/queue.h"
#include "platform/user/shell.h"
#include "platform/user/text.h"
#include "platform/user/userint.h"

namespace {

// The kind selects the branch RunNextScriptedAction takes and which fields of Action count. The
// Script functions put actions at the end of one shared queue; when the program waits, the front
// one is taken off and run. KeyRelease has no Script function: PressKey puts it at the front while
// a key goes down. A click or drag is queued as separate Mouse steps, so the program handles
// messages between press and release. The tick kept beside the queue decides when a Wait is over.
enum class ActionKind { PressButton, ChooseCommand, Key, KeyRelease, Character, Mouse, Drop, Wait, Call };

// Callers create it with Action{}, so fields the kind does not use stay zero, null or empty.
struct Action {
  ActionKind kind;
  std::string caption;  // PressButton, ChooseCommand
  bool anyCaption;      // null caption: the active window
  int number;           // button id, command, virtual key, character, milliseconds, mouse message
  UINT modifiers;       // Key: held around the key; Mouse: pressed before a press step, released after a release step
  POINT point;          // Mouse: on the screen
  std::string line;     // Mouse: the log line (empty: a step of a click or drag already logged)
  std::vector<std::string> files;  // Drop
  ScriptedCall call;
  void* context;
};

// Queue, clock and log live together so that ResetScriptedUser can clear them in one assignment.
struct ScriptState {
  std::deque<Action> actions;
  DWORD lastActionTick = 0;  // when the previous action ran, or the script started
  std::vector<std::string> log;
};

ScriptState script;

// Appending to an empty queue restarts the clock, so a Wait queued first counts from now and not
// from an action long past. Steps pushed to the front bypass this function and leave the clock
// alone.
void Queue(Action action) {
  if (script.actions.empty()) script.lastActionTick = GetTickCount();
  script.actions.push_back(std::move(action));
}

// It does not return, so code after a failed check may rely on the checked value without an else
// branch.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "scripted user: %s\n", what.c_str());
  std::abort();
}

std::string Quoted(const Action& action) { return action.anyCaption ? "the active window" : "\"" + action.caption + "\""; }

// Looked up when the action runs, so the window may be created after the script was queued.
// Whether the target is enabled is not tested here: PressButton tests the button, ChooseCommand
// the window that owns the menu.
HWND TargetWindow(const Action& action) {
  HWND hwnd = action.anyCaption ? GetActiveWindow() : FindWindow(nullptr, action.caption.c_str());
  if (hwnd == 0 || !IsWindowVisible(hwnd)) Fail("no visible window for " + Quoted(action));
  return hwnd;
}

// The modifier keys in the order they are pressed (and released backwards).
struct Modifier {
  UINT flag;
  int key;
  const char* name;
};
// The names serve twice: as written in the log, and upper-cased as the prefixes QueueNamedKey
// accepts. Renaming one changes both the log text and the key syntax.
constexpr Modifier kModifiers[] = {{SCRIPT_SHIFT, VK_SHIFT, "Shift"}, {SCRIPT_CTRL, VK_CONTROL, "Ctrl"}, {SCRIPT_ALT, VK_MENU, "Alt"}};

void PressModifiers(UINT modifiers) {
  for (const Modifier& modifier : kModifiers) {
    if (modifiers & modifier.flag) KeyInput(modifier.key, true);
  }
}

void ReleaseModifiers(UINT modifiers) {
  // Walked backwards so that the keys nest: Shift then Ctrl go down, Ctrl then Shift come up.
  for (auto at = std::rbegin(kModifiers); at != std::rend(kModifiers); ++at) {
    if (modifiers & at->flag) KeyInput(at->key, false);
  }
}

// " with Shift+Ctrl" for the log; empty without modifiers.
std::string ModifierText(UINT modifiers) {
  std::string text;
  for (const Modifier& modifier : kModifiers) {
    // The first name found brings " with ", later ones "+": SCRIPT_SHIFT | SCRIPT_ALT gives " with
    // Shift" and then " with Shift+Alt".
    if (modifiers & modifier.flag) text += (text.empty() ? " with " : "+") + std::string(modifier.name);
  }
  return text;
}

// The message travels in `number`, and MouseAt casts it back to UINT.
Action MouseAction(UINT message, POINT point, UINT modifiers, std::string line) {
  Action action{};
  action.kind = ActionKind::Mouse;
  action.number = static_cast<int>(message);
  action.modifiers = modifiers;
  action.point = point;
  action.line = std::move(line);
  return action;
}

bool IsPress(UINT message) { return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN; }

// One mouse step at the screen point, as the mouse gives it (input.h): the modifiers go down
// before a press and come up after a release.
void MouseAt(const Action& action) {
  auto message = static_cast<UINT>(action.number);
  bool press = IsPress(message);
  if (press) PressModifiers(action.modifiers);
  MouseInput(message, action.point.x, action.point.y);
  // Moves are left out although a drag's move step carries the modifiers too; otherwise the keys
  // would come up in the middle of the drag, before the button does.
  if (!press && message != WM_MOUSEMOVE) ReleaseModifiers(action.modifiers);
}

// The press and release messages of a button (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON).
void ButtonMessages(int button, UINT* press, UINT* release) {
  // The Script functions call this while queuing, so an unsupported button aborts at the line of
  // the test that asked for it, not later when the script runs.
  switch (button) {
    case VK_LBUTTON: *press = WM_LBUTTONDOWN; *release = WM_LBUTTONUP; return;
    case VK_RBUTTON: *press = WM_RBUTTONDOWN; *release = WM_RBUTTONUP; return;
    case VK_MBUTTON: *press = WM_MBUTTONDOWN; *release = WM_MBUTTONUP; return;
    default: Fail("no mouse button " + std::to_string(button));
  }
}

// Queues the steps of a press at `from` and a release at `to` (moving there first when the points
// differ), `clicks` times, at the front of the script (so that they come before anything queued
// after the action) or at its end.
void QueuePressAndRelease(POINT from, POINT to, int button, UINT modifiers, int clicks, std::string line,
                          bool atFront) {
  UINT press = 0;
  UINT release = 0;
  ButtonMessages(button, &press, &release);
  std::vector<Action> steps;
  // A double click becomes four actions (press, release, press, release), a drag three (press,
  // move, release). The log line goes on the first press alone, so the whole gesture is logged
  // once. Modifiers go down and come up again for each of the two clicks.
  for (int click = 0; click < clicks; ++click) {
    steps.push_back(MouseAction(press, from, modifiers, click == 0 ? line : ""));
    if (from.x != to.x || from.y != to.y) steps.push_back(MouseAction(WM_MOUSEMOVE, to, modifiers, ""));
    steps.push_back(MouseAction(release, to, modifiers, ""));
  }
  if (atFront) {
    // push_front reverses what it is given, so the steps are walked from the last: release goes in
    // first, then press, and the press ends up in front.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) script.actions.push_front(*step);
  } else {
    for (Action& step : steps) Queue(step);
  }
}

std::string PointText(POINT point) { return std::to_string(point.x) + "," + std::to_string(point.y); }

// The left button has no name in the log; the other names end in a space so that they can stand
// directly before "click" or "drag".
const char* ButtonName(int button) {
  return button == VK_RBUTTON ? "right " : button == VK_MBUTTON ? "middle " : "";
}

// The button is found and checked first, then pressed with the mouse: a press and a release are
// put in front of the queue with an empty log line, since "press ..." is already logged.
void PressButton(const Action& action) {
  HWND window = TargetWindow(action);
  HWND button = GetDlgItem(window, action.number);
  if (button == 0) Fail("no button " + std::to_string(action.number) + " in " + Quoted(action));
  if (!IsWindowEnabled(button)) Fail("button " + std::to_string(action.number) + " is disabled");
  RECT frame;
  GetWindowRect(button, &frame);
  // The middle of the frame in screen coordinates, rounded by integer division: edges 101 and 176
  // give 138.
  POINT centre{static_cast<std::int16_t>((frame.left + frame.right) / 2),
               static_cast<std::int16_t>((frame.top + frame.bottom) / 2)};
  QueuePressAndRelease(centre, centre, VK_LBUTTON, 0, 1, "", true);
  RunNextScriptedAction();  // the button goes down now; it comes up at the next wait
}

// `line` is the log entry the caller adds after this returns, so the suffixes appended here reach
// the log. While a popup menu is open it takes the command and the caption is not looked at.
void ChooseCommand(const Action& action, std::string* line) {
  if (GetTrackedMenu() != 0) {
    // A popup menu is open: the command is chosen in it.
    UINT state = GetMenuState(GetTrackedMenu(), static_cast<UINT>(action.number), MF_BYCOMMAND);
    // 0xFFFF means the menu has no such command. It must be tested before the grayed bits, because
    // it has those bits set as well and would pass for a grayed item.
    if (state == 0xFFFF) Fail("no command " + std::to_string(action.number) + " in the open popup menu");
    *line += " (popup menu)";
    if (state & (MF_GRAYED | MF_DISABLED)) {
      *line += " (grayed: nothing chosen)";
      return;
    }
    // Posted, not sent: the command is handled when the menu's window gets its messages, after
    // this action has ended.
    PostMessage(GetTrackedMenuWindow(), WM_COMMAND, static_cast<WPARAM>(action.number), 0);
    return;
  }
  HWND window = TargetWindow(action);
  HMENU menu = GetMenu(window);
  if (menu == 0) Fail("no menu bar in " + Quoted(action));
  if (!IsWindowEnabled(window)) Fail("the menu bar of " + Quoted(action) + " is disabled");
  // Called even when the item turns out to be grayed, since this call also walks the menu as a
  // user would; the state it returns then decides whether the command is posted.
  UINT state = ChooseMenuBarCommand(window, menu, static_cast<UINT>(action.number));
  if (state == 0xFFFF) Fail("no command " + std::to_string(action.number) + " in the menu of " + Quoted(action));
  if (state & (MF_GRAYED | MF_DISABLED)) {
    *line += " (grayed: nothing chosen)";
    return;
  }
  PostMessage(window, WM_COMMAND, static_cast<WPARAM>(action.number), 0);
}

// PressKey and TypeCharacterCode call this for its check alone and drop the result: the input goes
// through KeyInput, which is given no window.
HWND KeyTarget() {
  HWND target = GetFocus() != 0 ? GetFocus() : GetActiveWindow();
  if (target == 0) Fail("a key with no window to take it");
  return target;
}

// The key (and its modifiers) goes down now and comes up at the next wait, as a person's key does:
// the program handles the press, and reads the keys held, while they are still down.
void PressKey(const Action& action) {
  KeyTarget();
  PressModifiers(action.modifiers);
  KeyInput(action.number, true);
  // The release is a copy of the press, so the same key and modifiers come up. It goes to the
  // front, ahead of whatever the test queued next, or that action would run with the key still
  // held.
  Action release = action;
  release.kind = ActionKind::KeyRelease;
  script.actions.push_front(release);
}

void ReleaseKey(const Action& action) {
  // The key comes up before its modifiers, so they are held for its whole stroke.
  KeyInput(action.number, false);
  ReleaseModifiers(action.modifiers);
}

// A Windows-1252 character that no key gives: typed as Alt with 0 and its code on the numeric
// keypad; the character comes when Alt is released.
void TypeCharacterCode(const Action& action) {
  KeyTarget();
  KeyInput(VK_MENU, true);
  // Character 228 is typed as 0, 2, 2, 8. The leading zero makes Windows read the number as a
  // Windows-1252 code and not as one of the OEM code page. All the strokes belong to one action,
  // with no wait between them.
  std::string digits = "0" + std::to_string(action.number);
  for (char digit : digits) {
    KeyInput(VK_NUMPAD0 + (digit - '0'), true);
    KeyInput(VK_NUMPAD0 + (digit - '0'), false);
  }
  KeyInput(VK_MENU, false);
}

struct NamedKey {
  const char* name;
  int key;
};

// Names are compared exactly, so they work in upper case: {ENTER} is found, {enter} ends in Fail.
constexpr NamedKey kNamedKeys[] = {
    {"ENTER", VK_RETURN}, {"ESC", VK_ESCAPE}, {"TAB", VK_TAB},   {"BACK", VK_BACK},     {"LEFT", VK_LEFT},
    {"RIGHT", VK_RIGHT},  {"UP", VK_UP},      {"DOWN", VK_DOWN}, {"HOME", VK_HOME},     {"END", VK_END},
    {"DEL", VK_DELETE},   {"DELETE", VK_DELETE}, {"INS", VK_INSERT}, {"INSERT", VK_INSERT}, {"PGUP", VK_PRIOR},
    {"PGDN", VK_NEXT},    {"SPACE", VK_SPACE}, {"SHIFT", VK_SHIFT}, {"CTRL", VK_CONTROL}, {"ALT", VK_MENU}};

// The key and Shift state that types `c`; false when no key gives it.
bool KeyOfCharacter(char c, int* key, bool* shift) {
  *shift = false;
  // Virtual key codes of letters and digits equal the ASCII codes of 'A' to 'Z' and '0' to '9', so
  // 'a' gives key 65 without Shift and 'A' the same key with it.
  if (c >= 'a' && c <= 'z') {
    *key = c - 'a' + 'A';
    return true;
  }
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') {
    *key = c;
    *shift = c >= 'A' && c <= 'Z';
    return true;
  }
  // The position in the string is the digit: the character at index 4 is Shift with the 4 key.
  // strchr also finds the terminator, hence the test for '\0'.
  if (const char* at = std::strchr(kShiftedDigitCharacters, c); at != nullptr && c != '\0') {
    *key = '0' + static_cast<int>(at - kShiftedDigitCharacters);
    *shift = true;
    return true;
  }
  for (const OemKeyCharacters& oem : kOemKeyCharacters) {
    if (c == oem.plain || c == oem.shifted) {
      *key = oem.key;
      *shift = c == oem.shifted;
      return true;
    }
  }
  // `key` is left unwritten here; QueueNamedKey relies on that, as it takes a key still 0 for an
  // unknown name.
  return false;
}

void QueueKey(int key, UINT modifiers) {
  Action action{};
  action.kind = ActionKind::Key;
  action.number = key;
  action.modifiers = modifiers;
  Queue(action);
}

// The key a name in braces stands for, after its modifier prefixes ("SHIFT+", "CTRL+", "ALT+"):
// a key name, a function key F1..F12, or one character (a letter names its key whatever its case).
void QueueNamedKey(std::string name, const char* keys) {
  UINT modifiers = 0;
  // Repeated until a pass strips nothing, so prefixes may come in any order: "CTRL+SHIFT+LEFT"
  // loses CTRL+ in the first pass and SHIFT+ in the second.
  for (bool more = true; more;) {
    more = false;
    for (const Modifier& modifier : kModifiers) {
      std::string prefix = std::string(modifier.name) + "+";
      AnsiUpper(prefix.data());
      // Something must remain after the prefix. "CTRL++" therefore means Ctrl with the plus
      // character, while "CTRL+" alone is not stripped and fails as an unknown name.
      if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
        modifiers |= modifier.flag;
        name.erase(0, prefix.size());
        more = true;
      }
    }
  }
  int key = 0;
  for (const NamedKey& named : kNamedKeys) {
    if (name == named.name) key = named.key;
  }
  if (name.size() >= 2 && name[0] == 'F' && name.find_first_not_of("0123456789", 1) == std::string::npos) {
    int number = std::atoi(name.c_str() + 1);
    // F5 gives VK_F1 + 4. A number outside 1 to 12 leaves the key 0 and ends in Fail below.
    if (number >= 1 && number <= 12) key = VK_F1 + number - 1;
  }
  if (key == 0 && name.size() == 1) {
    bool shift = false;
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Upper-casing the letter makes KeyOfCharacter report Shift, which is ignored for letters:
    // {ALT+f} and {ALT+F} are both Alt with the F key. For other characters Shift is part of
    // typing them and is added to the prefixes.
    if (KeyOfCharacter(c, &key, &shift) && shift && !(c >= 'A' && c <= 'Z')) modifiers |= SCRIPT_SHIFT;
  }
  if (key == 0) Fail("no key named {" + name + "} in \"" + keys + "\"");
  QueueKey(key, modifiers);
}

}  // namespace}  // namespace

void ScriptPressButton(const char* caption, int id) {
  Action action{};
  action.kind = ActionKind::PressButton;
  // Null is kept as a flag because a std::string cannot be built from a null pointer. The caption
  // is copied, so the caller's string need not outlive this call.
  action.anyCaption = caption == nullptr;
  action.caption = caption != nullptr ? caption : "";
  action.number = id;
  Queue(action);
}

void ScriptChooseCommand(const char* caption, UINT command) {
  Action action{};
  action.kind = ActionKind::ChooseCommand;
  action.anyCaption = caption == nullptr;
  action.caption = caption != nullptr ? caption : "";
  action.number = static_cast<int>(command);
  Queue(action);
}

// The whole string is translated while queuing, so a bad name or character aborts here and not
// when the keys would be typed. A null string queues nothing.
void ScriptTypeKeys(const char* keys) {
  for (const char* p = keys; p != nullptr && *p != '\0'; ++p) {
    int key = 0;
    bool shift = false;
    // Tested before the single brace, or "{{" would be read as the start of a key name.
    if (p[0] == '{' && p[1] == '{') {
      KeyOfCharacter('{', &key, &shift);
      QueueKey(key, shift ? SCRIPT_SHIFT : 0);
      ++p;
      continue;
    }
    if (*p == '{') {
      const char* end = std::strchr(p + 2, '}');  // "{}}" names the closing brace
      if (end == nullptr) Fail(std::string("an unclosed key name in \"") + keys + "\"");
      QueueNamedKey(std::string(p + 1, end), keys);
      // Left on the closing brace; the loop's own step moves past it.
      p = end;
      continue;
    }
    if (KeyOfCharacter(*p, &key, &shift)) {
      QueueKey(key, shift ? SCRIPT_SHIFT : 0);
      continue;
    }
    // Where char is signed, '\xE4' is -28; the cast makes it 228, the code to be typed.
    auto code = static_cast<BYTE>(*p);
    if (code < 128) Fail(std::string("no key types '") + *p + "'");
    Action action{};
    action.kind = ActionKind::Character;
    action.number = code;
    Queue(action);
  }
}

void ScriptKey(int virtualKey, UINT modifiers) { QueueKey(virtualKey & 0xFF, modifiers); }

void ScriptClick(int x, int y) { ScriptClickWith(x, y, VK_LBUTTON, 0); }

void ScriptClickWith(int x, int y, int button, UINT modifiers) {
  // The point is clamped before the log line is built, so the log shows the point really used.
  POINT point{ClampShort(x), ClampShort(y)};
  QueuePressAndRelease(point, point, button, modifiers, 1,
                       std::string(ButtonName(button)) + "click " + PointText(point) + ModifierText(modifiers), false);
}

void ScriptRightClick(int x, int y) { ScriptClickWith(x, y, VK_RBUTTON, 0); }

void ScriptDoubleClick(int x, int y) { ScriptDoubleClickWith(x, y, VK_LBUTTON, 0); }

void ScriptDoubleClickWith(int x, int y, int button, UINT modifiers) {
  POINT point{ClampShort(x), ClampShort(y)};
  QueuePressAndRelease(point, point, button, modifiers, 2,
                       std::string(ButtonName(button)) + "double click " + PointText(point) + ModifierText(modifiers),
                       false);
}

void ScriptDrag(int fromX, int fromY, int toX, int toY) { ScriptDragWith(fromX, fromY, toX, toY, VK_LBUTTON, 0); }

void ScriptDragWith(int fromX, int fromY, int toX, int toY, int button, UINT modifiers) {
  // If both points are the same after clamping, no move is queued and the drag is just a press and
  // a release, though still logged as a drag.
  POINT from{ClampShort(fromX), ClampShort(fromY)};
  POINT to{ClampShort(toX), ClampShort(toY)};
  QueuePressAndRelease(from, to, button, modifiers, 1,
                       std::string(ButtonName(button)) + "drag " + PointText(from) + " to " + PointText(to) +
                           ModifierText(modifiers),
                       false);
}

// The modifiers stay down after this step. MouseAt lets go of those passed with the release, so
// ScriptButtonUp needs the same set.
void ScriptButtonDown(int x, int y, int button, UINT modifiers) {
  UINT press = 0;
  UINT release = 0;
  ButtonMessages(button, &press, &release);
  POINT point{ClampShort(x), ClampShort(y)};
  Queue(MouseAction(press, point, modifiers,
                    std::string(ButtonName(button)) + "button down " + PointText(point) + ModifierText(modifiers)));
}

void ScriptMouseMove(int x, int y) {
  POINT point{ClampShort(x), ClampShort(y)};
  Queue(MouseAction(WM_MOUSEMOVE, point, 0, "move " + PointText(point)));
}

void ScriptButtonUp(int x, int y, int button, UINT modifiers) {
  UINT press = 0;
  UINT release = 0;
  ButtonMessages(button, &press, &release);
  POINT point{ClampShort(x), ClampShort(y)};
  Queue(MouseAction(release, point, modifiers, std::string(ButtonName(button)) + "button up " + PointText(point)));
}

void ScriptDropFiles(int x, int y, std::vector<std::string> linuxPaths) {
  Action action{};
  action.kind = ActionKind::Drop;
  action.point = POINT{ClampShort(x), ClampShort(y)};
  action.files = std::move(linuxPaths);
  Queue(action);
}

void ScriptWait(DWORD milliseconds) {
  Action action{};
  action.kind = ActionKind::Wait;
  action.number = static_cast<int>(milliseconds);
  Queue(action);
}

// `context` is stored as a bare pointer, so what it points to must live until the action runs.
void ScriptCall(ScriptedCall call, void* context) {
  Action action{};
  action.kind = ActionKind::Call;
  action.call = call;
  action.context = context;
  Queue(action);
}

// Steps are counted, not gestures: a queued double click counts as four. Running a key press
// leaves the count unchanged, as its release takes its place.
int CountScriptedActions() { return static_cast<int>(script.actions.size()); }

const std::vector<std::string>& GetScriptedUserLog() { return script.log; }

// Anything but a Wait is due at the tick of the previous action, so at once. With the last action
// at tick 5000, a Wait of 200 is due at 5200.
bool GetNextScriptedAction(DWORD* due) {
  if (script.actions.empty()) return false;
  const Action& next = script.actions.front();
  *due = script.lastActionTick + (next.kind == ActionKind::Wait ? static_cast<DWORD>(next.number) : 0);
  return true;
}

void RunNextScriptedAction() {
  if (script.actions.empty()) return;
  // Copied and removed before it runs, because running it may push new steps to the front, run the
  // next action from within, or call test code that queues more or resets the script.
  Action action = script.actions.front();
  script.actions.pop_front();
  // A Wait moves the clock by its nominal length, not to the present: from 5000, waits of 200 and
  // 300 end at 5200 and 5500 even if the first was noticed late.
  script.lastActionTick = action.kind == ActionKind::Wait ? script.lastActionTick + static_cast<DWORD>(action.number)
                                                          : GetTickCount();
  std::string line;
  switch (action.kind) {
    case ActionKind::PressButton:
      line = "press " + std::to_string(action.number) + " in " + Quoted(action);
      script.log.push_back(line);
      PressButton(action);
      return;
    case ActionKind::ChooseCommand:
      line = "choose " + std::to_string(action.number) + " in " + Quoted(action);
      ChooseCommand(action, &line);
      // Logged after the call, unlike the other kinds, because ChooseCommand completes the line.
      script.log.push_back(line);
      return;
    case ActionKind::Key:
      script.log.push_back("key " + std::to_string(action.number) + ModifierText(action.modifiers));
      PressKey(action);
      return;
    case ActionKind::KeyRelease:
      ReleaseKey(action);
      return;
    case ActionKind::Character:
      script.log.push_back("character " + std::to_string(action.number));
      TypeCharacterCode(action);
      return;
    case ActionKind::Mouse:
      if (!action.line.empty()) script.log.push_back(action.line);
      MouseAt(action);
      return;
    case ActionKind::Drop:
      script.log.push_back("drop " + std::to_string(action.files.size()) + " files at " + PointText(action.point));
      if (!DropFiles(action.point.x, action.point.y, action.files))
        Fail("no window takes the files dropped at " + PointText(action.point));
      return;
    case ActionKind::Wait:
      script.log.push_back("wait " + std::to_string(action.number));
      // A Wait that follows is not taken along: it has its own time to run, counted from the tick
      // just set.
      if (!script.actions.empty() && script.actions.front().kind != ActionKind::Wait) RunNextScriptedAction();
      return;
    case ActionKind::Call:
      script.log.push_back("call");
      action.call(action.context);
      return;
  }
}

// Stops at the first action of another kind, so a mouse button's pending release stays queued.
void ReleaseHeldKeys() {
  while (!script.actions.empty() && script.actions.front().kind == ActionKind::KeyRelease) RunNextScriptedAction();
}

// The clock goes back to 0 too, which does no harm: Queue sets it again when the first new action
// arrives.
void ResetScriptedUser() { script = ScriptState{}; }
