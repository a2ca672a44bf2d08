// Message boxes, beeps and caption flashing: recorded, answered from a script, never shown.
#include <deque>
#include <unordered_map>

#include "platform/user/msgbox.h"
#include "platform/user/userint.h"

namespace {

struct MessageBoxState {
  std::vector<MessageBoxRecord> boxes;
  std::vector<UINT> beeps;
  std::vector<FlashRecord> flashes;
  std::deque<int> answers;
  MessageBoxHook hook = nullptr;
  void* hookContext = nullptr;
  std::unordered_map<HWND, bool> highlighted;  // caption state after FlashWindow
};

MessageBoxState boxes;

}  // namespace

int DefaultMessageBoxAnswer(UINT type) {
  static const int kButtons[6][3] = {
      {IDOK, IDOK, IDOK},           {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},      {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL}};
  UINT kind = type & MB_TYPEMASK;
  if (kind > MB_RETRYCANCEL) kind = MB_OK;
  UINT button = (type & MB_DEFMASK) >> 8;
  if (button > 2) button = 0;
  return kButtons[kind][button];
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  MessageBoxRecord record{owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type, 0};
  int answer = 0;
  if (boxes.hook != nullptr) answer = boxes.hook(record, boxes.hookContext);
  if (answer == 0 && !boxes.answers.empty()) {
    answer = boxes.answers.front();
    boxes.answers.pop_front();
  }
  if (answer == 0) answer = DefaultMessageBoxAnswer(type);
  record.answer = answer;
  boxes.boxes.push_back(std::move(record));
  return answer;
}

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

void ScriptMessageBoxAnswer(int answer) { boxes.answers.push_back(answer); }

int CountScriptedMessageBoxAnswers() { return static_cast<int>(boxes.answers.size()); }

void SetMessageBoxHook(MessageBoxHook hook, void* context) {
  boxes.hook = hook;
  boxes.hookContext = context;
}

const std::vector<MessageBoxRecord>& GetMessageBoxRecords() { return boxes.boxes; }

const std::vector<UINT>& GetMessageBeepRecords() { return boxes.beeps; }

const std::vector<FlashRecord>& GetFlashRecords() { return boxes.flashes; }

void ResetMessageBoxRecords() { boxes = MessageBoxState{}; }
