// Message boxes, beeps and caption flashing of the USER stand-in, and their records for tests.
//
// No box is ever shown. Every MessageBox call is recorded; its answer is the next one that a test
// scripted in advance or, with none scripted, the answer of the box's default button (IDOK for
// MB_OK, IDYES for MB_YESNO, the second button's answer for MB_DEFBUTTON2, ...). A test may also
// install a hook that runs in place of the box, as the user would act while it is open.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;
inline constexpr UINT MB_DEFBUTTON1 = 0x0000;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_DEFBUTTON3 = 0x0200;
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_NOFOCUS = 0x8000;
inline constexpr UINT MB_TYPEMASK = 0x000F;
inline constexpr UINT MB_ICONMASK = 0x00F0;
inline constexpr UINT MB_DEFMASK = 0x0F00;
inline constexpr UINT MB_MODEMASK = 0x3000;
inline constexpr UINT MB_MISCMASK = 0xC000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Records the box and returns its answer (see above). Null texts are recorded as empty.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
// Records a beep of the given type (0, or an MB_ICON value; 0xFFFF is the speaker).
void MessageBeep(UINT type);

// ---- For tests --------------------------------------------------------------------------------

struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
  int answer;  // what MessageBox returned
};

struct FlashRecord {
  HWND hwnd;
  BOOL invert;
};

// The answer of the default button of a box of `type`.
int DefaultMessageBoxAnswer(UINT type);
// Queues answers for the next boxes, first in first out.
void ScriptMessageBoxAnswer(int answer);
// Answers still queued.
int CountScriptedMessageBoxAnswers();
// A hook that runs in place of the box; it receives the record (answer not yet set) and
// `context`, and returns the answer, or 0 to fall back to the scripted or default one. Null removes it.
using MessageBoxHook = int (*)(const MessageBoxRecord& box, void* context);
void SetMessageBoxHook(MessageBoxHook hook, void* context);
// The records since the last reset, oldest first.
const std::vector<MessageBoxRecord>& GetMessageBoxRecords();
const std::vector<UINT>& GetMessageBeepRecords();
const std::vector<FlashRecord>& GetFlashRecords();
// Forgets the records, the scripted answers and the hook.
void ResetMessageBoxRecords();
