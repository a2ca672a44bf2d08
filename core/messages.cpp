// Messages to the user: the start-up texts, the common message box, deferred messages while the
// application is inactive, compile errors, questions and the error box.
#include "core/messages.h"

#include <cstring>

#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/table.h"
#include "platform/windows.h"

MessagesState messages;

void ResetMessagesState() { messages = MessagesState{}; }

namespace {

// wsprintf writes at most 1024 bytes with the NUL: a buffer of that size cannot be overrun by a long
// format or argument (a 255-byte format with a 255-byte text needs more than 500).
constexpr int FORMAT_BUFFER_SIZE = 1024;

// Loads a string into `buffer`; 1 when it had text.
int LoadRequiredString(WORD stringId, char* buffer, int size) {
  buffer[0] = '\0';
  return LoadSuiteString(stringId, buffer, static_cast<WORD>(size)) > 0;
}

}  // namespace

int LoadUiStrings() {
  int failed = 0;
  failed |= !LoadRequiredString(IDS_CAPTION, messages.caption, sizeof messages.caption);
  failed |= !LoadRequiredString(IDS_NEW_TABLE_TITLE, messages.newTableTitle, sizeof messages.newTableTitle);
  failed |= !LoadRequiredString(IDS_STARTUP_TEXT, messages.startupText, sizeof messages.startupText);
  failed |= !LoadRequiredString(IDS_ERROR_FORMAT, messages.errorFormat, sizeof messages.errorFormat);
  messages.compileErrors[0][0] = '\0';
  for (int code = 1; code < COMPILE_ERROR_SLOTS; ++code) {
    failed |= !LoadRequiredString(static_cast<WORD>(IDS_COMPILE_ERRORS + code), messages.compileErrors[code],
                                  COMPILE_ERROR_SIZE);
  }
  return failed;
}

char* LoadUiString(WORD stringId) {
  LoadRequiredString(stringId, messages.uiStringBuffer, UI_STRING_SIZE);
  return messages.uiStringBuffer;
}

int ShowMessageBox(HWND owner, const char* text, UINT type) {
  if (messages.quietMode == 1) return 1;
  const HWND focus = GetFocus();
  if (owner == 0) owner = lifecycle.hostFrameWindow;
  const KeepCurrentTable keep;
  const int result = MessageBox(owner, text, messages.caption, type);
  SetFocus(focus);
  return result;
}

int ShowMessage(HWND owner, WORD stringId) {
  if (owner == 0) owner = lifecycle.hostFrameWindow;
  if (stringId == 0) {
    if (messages.pendingMessageId == 0) return 0;
    SetFrameFlashing(0);
    stringId = messages.pendingMessageId;
    // Taken: a second request must not show the same message again.
    messages.pendingMessageId = 0;
  }
  if (messages.appActive == 0) {
    SetFrameFlashing(1);
    messages.pendingMessageId = stringId;  // a later message replaces one not yet shown
    return 1;
  }
  MessageBeep(0);
  ShowStatusText(IDS_STATUS_MESSAGE);
  const int result = ShowMessageBox(owner, LoadUiString(stringId), MB_ICONEXCLAMATION);
  ShowStatusText(IDS_STATUS_READY);
  return result;
}

void ShowCompileError(int code) {
  MessageBeep(0);
  if (code < 0 || code >= COMPILE_ERROR_SLOTS) return;
  ShowStatusText(IDS_STATUS_ERROR);
  SetFocus(tables.activeTableWindow);
  ShowMessageBox(tables.activeTableWindow, messages.compileErrors[code], MB_ICONEXCLAMATION);
  ShowStatusText(IDS_STATUS_READY);
}

int AskDuplexQuestion(HWND owner, int pass) {
  char text[150];
  const WORD stringId = pass == 1 ? IDS_DUPLEX_QUESTIONS : static_cast<WORD>(IDS_DUPLEX_QUESTIONS + 1);
  if (!LoadRequiredString(stringId, text, sizeof text)) return 0;
  MessageBeep(0);
  return ShowMessageBox(owner, text, MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
}

int AskQuestion(HWND owner, int a, int b) {
  char format[UI_STRING_SIZE];
  char text[FORMAT_BUFFER_SIZE];
  LoadRequiredString(IDS_QUESTION_FORMAT, format, sizeof format);
  wsprintf(text, format, a, b);
  MessageBeep(0);
  return ShowMessageBox(owner, text, MB_YESNO | MB_ICONQUESTION);
}

int ShowErrorBox(WORD stringId) {
  char* text = LoadUiString(stringId);
  if (text[0] == '\0') wsprintf(text, "#%u", stringId);
  char box[FORMAT_BUFFER_SIZE];
  wsprintf(box, messages.errorFormat, text);
  return ShowMessageBox(lifecycle.hostFrameWindow, box, MB_ICONSTOP);
}

int WaitUntilActive() {
  if (messages.appActive != 0) return 1;
  SetFrameFlashing(1);
  const KeepCurrentTable keep;
  MSG msg;
  while (messages.appActive == 0) {
    const BOOL got = GetMessage(&msg, 0, 0, 0);
    if (got == 0) continue;  // the quit message is dropped
    if ((msg.message == WM_CLOSE || msg.message == WM_DESTROY) && msg.hwnd == lifecycle.hostFrameWindow) continue;
    DispatchMessage(&msg);
  }
  SetFrameFlashing(0);
  return 1;
}

int SetQuietMode(int value) {
  const int previous = messages.quietMode;
  messages.quietMode = static_cast<WORD>(value);
  return previous;
}
