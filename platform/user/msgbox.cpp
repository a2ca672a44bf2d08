// Message boxes (a real window with its buttons, run modally), beeps and caption flashing, and
// their records for tests.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/kernel/catch.h"
#include "platform/user/controls.h"
#include "platform/user/events.h"
#include "platform/user/keys.h"
#include "platform/user/menu.h"
#include "platform/user/msgbox.h"
#include "platform/user/queue.h"
#include "platform/user/script.h"
#include "platform/user/text.h"
#include "platform/user/userint.h"

namespace {

constexpr int kTextId = 0xFFFF;  // the static text of a box
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 24;
constexpr int kMargin = 12;
constexpr int kBoxHeight = 120;

struct OpenBox {
  HWND box;
  UINT type;
  int answer;  // 0 while open
};

struct MessageBoxState {
  std::vector<MessageBoxRecord> boxes;
  std::vector<UINT> beeps;
  std::vector<FlashRecord> flashes;
  std::vector<OpenBox> open;  // the boxes running now, innermost last
  std::unordered_map<HWND, bool> highlighted;  // caption state after FlashWindow
};

MessageBoxState boxes;

// The buttons of each MB_ type, left to right.
constexpr int kButtons[6][3] = {{IDOK, 0, 0},      {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE},
                                {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},     {IDRETRY, IDCANCEL, 0}};

const int* ButtonsOf(UINT type) {
  UINT kind = type & MB_TYPEMASK;
  return kButtons[kind > MB_RETRYCANCEL ? MB_OK : kind];
}

const char* ButtonLabel(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "";
  }
}

OpenBox* FindOpenBox(HWND box) {
  for (OpenBox& open : boxes.open) {
    if (open.box == box) return &open;
  }
  return nullptr;
}

// The answer of Esc: the Cancel button, or the only button of an OK box; 0 when there is none.
int EscapeAnswer(UINT type) {
  const int* buttons = ButtonsOf(type);
  if (std::find(buttons, buttons + 3, IDCANCEL) != buttons + 3) return IDCANCEL;
  return (type & MB_TYPEMASK) == MB_OK ? IDOK : 0;
}

LRESULT BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenBox* open = FindOpenBox(hwnd);
  switch (message) {
    case WM_COMMAND:
      if (open != nullptr && HIWORD(lParam) == BN_CLICKED && open->answer == 0) open->answer = static_cast<int>(wParam);
      return 0;
    case WM_CLOSE:
      if (open != nullptr && open->answer == 0) open->answer = EscapeAnswer(open->type);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool RegisterBoxClass() {
  if (!RegisterControlClasses()) return false;
  return RegisterGlobalClass("QmxMessageBox", BoxProc, 0, COLOR_WINDOW);
}

// The box's buttons, left to right.
std::vector<HWND> BoxButtons(HWND box) {
  std::vector<HWND> buttons;
  for (HWND child = GetWindow(box, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(child) != kTextId) buttons.push_back(child);
  }
  return buttons;
}

// The answer whose label has the mnemonic, or 0.
int MnemonicAnswer(UINT type, int key) {
  const int* buttons = ButtonsOf(type);
  for (int i = 0; i < 3 && buttons[i] != 0; ++i) {
    const char* label = ButtonLabel(buttons[i]);
    const char* amp = std::strchr(label, '&');
    if (amp != nullptr && AnsiUpperChar(static_cast<unsigned char>(amp[1])) == AnsiUpperChar(key)) return buttons[i];
  }
  return 0;
}

// The box's own keyboard interface: Enter presses the focused button (the default one when the
// focus is elsewhere), Esc answers as EscapeAnswer says, the arrows move the focus among the
// buttons (Left and Up back, wrapping; Tab is no key of a box), and a button's mnemonic letter
// (alone or with Alt) answers with it. True when the message was taken.
bool HandleBoxKey(OpenBox& open, const MSG& message) {
  if ((message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) ||
      (message.hwnd != open.box && GetParent(message.hwnd) != open.box))
    return false;
  const WPARAM key = message.wParam;
  if (key == VK_RETURN) {
    HWND focus = GetFocus();
    int id = (focus != 0 && GetParent(focus) == open.box) ? GetDlgCtrlID(focus) : DefaultMessageBoxAnswer(open.type);
    if (id != kTextId) open.answer = id;
    return true;
  }
  if (key == VK_ESCAPE) {
    int id = EscapeAnswer(open.type);
    if (id != 0) open.answer = id;
    return true;
  }
  if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
    std::vector<HWND> buttons = BoxButtons(open.box);
    if (buttons.empty()) return true;
    bool back = key == VK_LEFT || key == VK_UP;
    auto at = std::find(buttons.begin(), buttons.end(), GetFocus());
    std::size_t index = at == buttons.end() ? 0 : static_cast<std::size_t>(at - buttons.begin());
    std::size_t next = back ? (index + buttons.size() - 1) % buttons.size() : (index + 1) % buttons.size();
    if (at == buttons.end()) next = 0;
    SetFocus(buttons[next]);
    return true;
  }
  if (int answer = MnemonicAnswer(open.type, key); answer != 0) {
    open.answer = answer;
    return true;
  }
  return false;
}

// Makes the box window with its text and buttons, the default button focused. 0 when it cannot.
HWND MakeBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (!RegisterBoxClass()) return 0;
  const int* buttons = ButtonsOf(type);
  int count = 0;
  while (count < 3 && buttons[count] != 0) ++count;
  int width = std::max(240, count * (kButtonWidth + kMargin) + kMargin);
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - kBoxHeight) / 2;
  HWND box = CreateWindow("QmxMessageBox", caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, width, kBoxHeight,
                          owner, 0, 0, nullptr);
  if (box == 0) return 0;
  RECT client;
  GetClientRect(box, &client);
  CreateWindow("Static", text, WS_CHILD | WS_VISIBLE | SS_LEFT, kMargin, kMargin, client.right - 2 * kMargin,
               client.bottom - 3 * kMargin - kButtonHeight, box, static_cast<HMENU>(kTextId), 0, nullptr);
  int defaultId = DefaultMessageBoxAnswer(type);
  int left = (client.right - count * kButtonWidth - (count - 1) * kMargin) / 2;
  for (int i = 0; i < count; ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (buttons[i] == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    CreateWindow("Button", ButtonLabel(buttons[i]), style, left + i * (kButtonWidth + kMargin),
                 client.bottom - kMargin - kButtonHeight, kButtonWidth, kButtonHeight, box,
                 static_cast<HMENU>(buttons[i]), 0, nullptr);
  }
  return box;
}

// Runs the box until a button answers it. With nothing scripted and no display nobody can answer:
// the box takes its default button, as an unattended box would be closed with Enter.
int RunBox(std::size_t index) {
  bool answered = RunModalLoop([index](const MSG& message) { return HandleBoxKey(boxes.open[index], message); },
                               [index] { return boxes.open[index].answer != 0 || !IsWindow(boxes.open[index].box); });
  const OpenBox& open = boxes.open[index];
  if (answered && open.answer != 0) return open.answer;
  if (answered && EscapeAnswer(open.type) != 0) return EscapeAnswer(open.type);  // the box went: as Esc
  return DefaultMessageBoxAnswer(open.type);
}

}  // namespace

int DefaultMessageBoxAnswer(UINT type) {
  const int* buttons = ButtonsOf(type);
  UINT button = std::min<UINT>((type & MB_DEFMASK) >> 8, 2);
  while (button > 0 && buttons[button] == 0) --button;  // past the last button: the last one
  return buttons[button];
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  MessageBoxRecord record{owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type, 0};
  const HWND previousActive = GetActiveWindow();
  const HWND previousFocus = GetFocus();
  HWND box = MakeBox(IsWindow(owner) ? owner : 0, record.text.c_str(), record.caption.c_str(), type);
  if (box == 0) {
    record.answer = DefaultMessageBoxAnswer(type);
    boxes.boxes.push_back(record);
    return record.answer;
  }
  const HWND boxOwner = GetWindow(box, GW_OWNER);
  const bool disabledOwner = boxOwner != 0 && IsWindowEnabled(boxOwner);
  boxes.open.push_back(OpenBox{box, type, 0});
  const std::size_t index = boxes.open.size() - 1;
  // A Throw from a procedure run while the box is open (the box's messages, the owner's, a timer)
  // leaves as if the box had never opened: the box is gone, the owner enabled, activation and
  // focus where they were. No message is sent on that way out.
  OnThrow unwind([=] {
    boxes.open.resize(index);
    RemoveWindowQuietly(box);
    if (disabledOwner) SetWindowEnabledQuietly(boxOwner, true);
    RestoreFocusQuietly(previousActive, previousFocus);
  });
  if (disabledOwner) EnableWindow(boxOwner, FALSE);
  ShowWindow(box, SW_SHOW);
  HWND defaultButton = GetDlgItem(box, DefaultMessageBoxAnswer(type));
  if (defaultButton != 0) SetFocus(defaultButton);
  record.answer = RunBox(index);
  boxes.open.resize(index);
  // The owner comes back before the box goes, so that activation returns to it.
  if (disabledOwner && IsWindow(boxOwner)) EnableWindow(boxOwner, TRUE);
  if (IsWindow(box)) DestroyWindow(box);
  boxes.boxes.push_back(std::move(record));
  return boxes.boxes.back().answer;
}

int GetModalDepth() { return static_cast<int>(boxes.open.size()) + (GetTrackedMenu() != 0 ? 1 : 0); }

void MessageBeep(UINT type) { boxes.beeps.push_back(type); }

BOOL FlashWindow(HWND hwnd, BOOL invert) {
  if (!IsWindow(hwnd)) return FALSE;
  bool active = GetActiveWindow() == hwnd;
  auto found = boxes.highlighted.find(hwnd);
  bool before = found != boxes.highlighted.end() ? found->second : active;
  boxes.highlighted[hwnd] = invert ? !before : active;
  boxes.flashes.push_back(FlashRecord{hwnd, invert ? TRUE : FALSE});
  return before ? TRUE : FALSE;
}

HWND GetOpenMessageBox() { return boxes.open.empty() ? 0 : boxes.open.back().box; }

const std::vector<MessageBoxRecord>& GetMessageBoxRecords() { return boxes.boxes; }

const std::vector<UINT>& GetMessageBeepRecords() { return boxes.beeps; }

const std::vector<FlashRecord>& GetFlashRecords() { return boxes.flashes; }

void ResetMessageBoxRecords() { boxes = MessageBoxState{}; }
