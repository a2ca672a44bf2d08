// The scripted user: a queue of actions, each done through posted input and real windows.
#include "platform/user/script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/kernel/clock.h"
#include "platform/user/cursor.h"
#include "platform/user/events.h"
#include "platform/user/keys.h"
#include "platform/user/menu.h"
#include "platform/user/msgbox.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"

namespace {

enum class ActionKind { PressButton, ChooseCommand, Key, Mouse, Wait, Call };

struct Action {
  ActionKind kind;
  std::string caption;  // PressButton, ChooseCommand
  bool anyCaption;      // null caption: the active window
  int number;           // button id, command, virtual key, milliseconds, mouse message
  bool shift;           // Key: with Shift down
  POINT point;          // Mouse: on the screen
  std::string line;     // Mouse: the log line (empty: a step of a click or drag already logged)
  ScriptedCall call;
  void* context;
};

struct ScriptState {
  std::deque<Action> actions;
  bool buttonDown = false;  // the left button is held (between a scripted down and up)
  DWORD lastActionTick = 0;  // when the previous action ran, or the script started
  std::vector<std::string> log;
};

ScriptState script;

void Queue(Action action) {
  if (script.actions.empty()) script.lastActionTick = GetTickCount();
  script.actions.push_back(std::move(action));
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "scripted user: %s\n", what.c_str());
  std::abort();
}

std::string Quoted(const Action& action) { return action.anyCaption ? "the active window" : "\"" + action.caption + "\""; }

HWND TargetWindow(const Action& action) {
  HWND hwnd = action.anyCaption ? GetActiveWindow() : FindWindow(nullptr, action.caption.c_str());
  if (hwnd == 0 || !IsWindowVisible(hwnd)) Fail("no visible window for " + Quoted(action));
  return hwnd;
}

Action MouseAction(UINT message, POINT point, std::string line) {
  Action action{};
  action.kind = ActionKind::Mouse;
  action.number = static_cast<int>(message);
  action.point = point;
  action.line = std::move(line);
  return action;
}

// One mouse step at the screen point: the capture window, else the window under the point, gets
// the message in its client coordinates. A button going down on an inactive top-level window
// activates it first; a button going down on a disabled window only beeps; other steps over a
// disabled window are dropped.
void MouseAt(UINT message, POINT point) {
  SetCursorPos(point.x, point.y);
  if (message == WM_LBUTTONDOWN) script.buttonDown = true;
  if (message == WM_LBUTTONUP) script.buttonDown = false;
  HWND hwnd = GetCapture();
  bool captured = hwnd != 0;
  if (!captured) hwnd = WindowFromPoint(point);
  if (hwnd == 0) return;  // the desktop: nothing to do
  if (!captured && !IsWindowEnabled(hwnd)) {
    if (message == WM_LBUTTONDOWN) MessageBeep(0);
    return;
  }
  if (message == WM_LBUTTONDOWN && !captured) {
    HWND top = hwnd;
    while (static_cast<DWORD>(GetWindowLong(top, GWL_STYLE)) & WS_CHILD) top = GetParent(top);
    if (top != GetActiveWindow()) {
      if (!IsWindowEnabled(top)) {
        MessageBeep(0);
        return;
      }
      SetActiveWindow(top);
      if (!IsWindow(hwnd)) return;
    }
  }
  POINT client = point;
  ScreenToClient(hwnd, &client);
  WPARAM buttons = (message == WM_LBUTTONDOWN || (message == WM_MOUSEMOVE && script.buttonDown)) ? MK_LBUTTON : 0;
  PostMessage(hwnd, message, buttons, MAKELONG(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
}

// Queues the steps of a press at `from` and a release at `to` (moving there first when the points
// differ) at the front of the script, so that they come before anything queued after the action.
void QueuePressAndRelease(POINT from, POINT to, std::string line, bool atFront) {
  std::vector<Action> steps;
  steps.push_back(MouseAction(WM_LBUTTONDOWN, from, std::move(line)));
  if (from.x != to.x || from.y != to.y) steps.push_back(MouseAction(WM_MOUSEMOVE, to, ""));
  steps.push_back(MouseAction(WM_LBUTTONUP, to, ""));
  if (atFront) {
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) script.actions.push_front(*step);
  } else {
    for (Action& step : steps) Queue(step);
  }
}

void PressButton(const Action& action) {
  HWND window = TargetWindow(action);
  HWND button = GetDlgItem(window, action.number);
  if (button == 0) Fail("no button " + std::to_string(action.number) + " in " + Quoted(action));
  if (!IsWindowEnabled(button)) Fail("button " + std::to_string(action.number) + " is disabled");
  RECT frame;
  GetWindowRect(button, &frame);
  POINT centre{static_cast<std::int16_t>((frame.left + frame.right) / 2),
               static_cast<std::int16_t>((frame.top + frame.bottom) / 2)};
  QueuePressAndRelease(centre, centre, "", true);
  RunNextScriptedAction();  // the button goes down now; it comes up at the next wait
}

void ChooseCommand(const Action& action, std::string* line) {
  if (GetTrackedMenu() != 0) {
    // A popup menu is open: the command is chosen in it.
    UINT state = GetMenuState(GetTrackedMenu(), static_cast<UINT>(action.number), MF_BYCOMMAND);
    if (state == 0xFFFF) Fail("no command " + std::to_string(action.number) + " in the open popup menu");
    *line += " (popup menu)";
    if (state & (MF_GRAYED | MF_DISABLED)) {
      *line += " (grayed: nothing chosen)";
      return;
    }
    PostMessage(GetTrackedMenuWindow(), WM_COMMAND, static_cast<WPARAM>(action.number), 0);
    return;
  }
  HWND window = TargetWindow(action);
  HMENU menu = GetMenu(window);
  if (menu == 0) Fail("no menu bar in " + Quoted(action));
  if (!IsWindowEnabled(window)) Fail("the menu bar of " + Quoted(action) + " is disabled");
  UINT state = PrepareMenuCommand(window, menu, static_cast<UINT>(action.number));
  if (state == 0xFFFF) Fail("no command " + std::to_string(action.number) + " in the menu of " + Quoted(action));
  if (state & (MF_GRAYED | MF_DISABLED)) {
    *line += " (grayed: nothing chosen)";
    return;
  }
  PostMessage(window, WM_COMMAND, static_cast<WPARAM>(action.number), 0);
}

void PressKey(const Action& action) {
  HWND target = GetFocus() != 0 ? GetFocus() : GetActiveWindow();
  if (target == 0) Fail("a key with no window to take it");
  auto key = static_cast<WPARAM>(action.number);
  if (action.shift) PostMessage(target, WM_KEYDOWN, VK_SHIFT, 1);
  PostMessage(target, WM_KEYDOWN, key, 1);
  PostMessage(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  if (action.shift) PostMessage(target, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u));
}

struct NamedKey {
  const char* name;
  int key;
};

constexpr NamedKey kNamedKeys[] = {{"ENTER", VK_RETURN}, {"ESC", VK_ESCAPE}, {"TAB", VK_TAB},    {"BACK", VK_BACK},
                                   {"LEFT", VK_LEFT},    {"RIGHT", VK_RIGHT}, {"UP", VK_UP},      {"DOWN", VK_DOWN},
                                   {"HOME", VK_HOME},    {"END", VK_END},     {"DEL", VK_DELETE},
                                   {"INS", VK_INSERT},   {"PGUP", VK_PRIOR},  {"PGDN", VK_NEXT}};

// The key and Shift state that types `c`; false when no key gives it.
bool KeyOfCharacter(char c, int* key, bool* shift) {
  *shift = false;
  if (c >= 'a' && c <= 'z') {
    *key = c - 'a' + 'A';
    return true;
  }
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') {
    *key = c;
    *shift = c >= 'A' && c <= 'Z';
    return true;
  }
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
  return false;
}

void QueueKey(int key, bool shift) {
  Action action{};
  action.kind = ActionKind::Key;
  action.number = key;
  action.shift = shift;
  Queue(action);
}

}  // namespace

void ScriptPressButton(const char* caption, int id) {
  Action action{};
  action.kind = ActionKind::PressButton;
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

void ScriptTypeKeys(const char* keys) {
  for (const char* p = keys; p != nullptr && *p != '\0'; ++p) {
    int key = 0;
    bool shift = false;
    if (p[0] == '{' && p[1] == '{') {
      KeyOfCharacter('{', &key, &shift);
      QueueKey(key, shift);
      ++p;
      continue;
    }
    if (*p == '{') {
      const char* end = std::strchr(p, '}');
      if (end == nullptr) Fail(std::string("an unclosed key name in \"") + keys + "\"");
      std::string name(p + 1, end);
      key = 0;
      for (const NamedKey& named : kNamedKeys) {
        if (name == named.name) key = named.key;
      }
      if (name.size() >= 2 && name[0] == 'F') {
        int number = std::atoi(name.c_str() + 1);
        if (number >= 1 && number <= 12) key = VK_F1 + number - 1;
      }
      if (key == 0) Fail("no key named {" + name + "}");
      QueueKey(key, false);
      p = end;
      continue;
    }
    if (!KeyOfCharacter(*p, &key, &shift)) Fail(std::string("no key types '") + *p + "'");
    QueueKey(key, shift);
  }
}

void ScriptClick(int x, int y) {
  POINT point{ClampShort(x), ClampShort(y)};
  QueuePressAndRelease(point, point, "click " + std::to_string(point.x) + "," + std::to_string(point.y), false);
}

void ScriptDrag(int fromX, int fromY, int toX, int toY) {
  POINT from{ClampShort(fromX), ClampShort(fromY)};
  POINT to{ClampShort(toX), ClampShort(toY)};
  QueuePressAndRelease(from, to,
                       "drag " + std::to_string(from.x) + "," + std::to_string(from.y) + " to " + std::to_string(to.x) +
                           "," + std::to_string(to.y),
                       false);
}

void ScriptButtonDown(int x, int y) {
  POINT point{ClampShort(x), ClampShort(y)};
  Queue(MouseAction(WM_LBUTTONDOWN, point, "button down " + std::to_string(point.x) + "," + std::to_string(point.y)));
}

void ScriptButtonUp(int x, int y) {
  POINT point{ClampShort(x), ClampShort(y)};
  Queue(MouseAction(WM_LBUTTONUP, point, "button up " + std::to_string(point.x) + "," + std::to_string(point.y)));
}

void ScriptWait(DWORD milliseconds) {
  Action action{};
  action.kind = ActionKind::Wait;
  action.number = static_cast<int>(milliseconds);
  Queue(action);
}

void ScriptCall(ScriptedCall call, void* context) {
  Action action{};
  action.kind = ActionKind::Call;
  action.call = call;
  action.context = context;
  Queue(action);
}

int CountScriptedActions() { return static_cast<int>(script.actions.size()); }

const std::vector<std::string>& GetScriptedUserLog() { return script.log; }

bool GetNextScriptedAction(DWORD* due) {
  if (script.actions.empty()) return false;
  const Action& next = script.actions.front();
  *due = script.lastActionTick + (next.kind == ActionKind::Wait ? static_cast<DWORD>(next.number) : 0);
  return true;
}

void RunNextScriptedAction() {
  if (script.actions.empty()) return;
  Action action = script.actions.front();
  script.actions.pop_front();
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
      script.log.push_back(line);
      return;
    case ActionKind::Key:
      script.log.push_back("key " + std::to_string(action.number) + (action.shift ? " with Shift" : ""));
      PressKey(action);
      return;
    case ActionKind::Mouse:
      if (!action.line.empty()) script.log.push_back(action.line);
      MouseAt(static_cast<UINT>(action.number), action.point);
      return;
    case ActionKind::Wait:
      script.log.push_back("wait " + std::to_string(action.number));
      if (!script.actions.empty() && script.actions.front().kind != ActionKind::Wait) RunNextScriptedAction();
      return;
    case ActionKind::Call:
      script.log.push_back("call");
      action.call(action.context);
      return;
  }
}

void ResetScriptedUser() { script = ScriptState{}; }
