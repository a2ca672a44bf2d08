// Message boxes, beeps and caption flashing of the USER stand-in, and their records for tests.
//
// A box is a real top-level window of class "QmxMessageBox", captioned with the caption and owned
// by `owner`, holding a static text (id 0xFFFF) and push buttons whose ids are their answers (IDOK,
// IDCANCEL, IDYES ...). MessageBox disables the owner, shows and activates the box, focuses the
// default button and runs a modal loop on the queue until a button is clicked (WM_COMMAND), Enter
// presses the focused button, a button's mnemonic letter (Y, N, A, R, I) answers with it or Esc
// answers Cancel (OK in an OK box); the arrows move the focus from button to button, wrapping (Tab
// does nothing in a box). Then it enables the owner and
// destroys the box, and activation returns to the owner. A test answers a box through the scripted
// user (script.h): ScriptPressButton(caption, IDNO). With nothing scripted and no display, nobody
// could ever answer: the box takes its default button at once (IDOK for MB_OK, IDYES for MB_YESNO,
// the second button for MB_DEFBUTTON2, the last one when the number is past it).
//
// Every box is recorded when it closes, with its answer, in a log that tests read.
//
// Unwinding: a Throw from a procedure run inside the box's loop leaves the platform as if the box
// had never opened (box gone, owner enabled, activation and focus as before), sending no message;
// such a box has no answer and is not recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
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

// Runs the box and returns its answer (see above). Null texts are shown and recorded as empty.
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
// The innermost box open now, or 0.
HWND GetOpenMessageBox();
// The records since the last reset, in the order the boxes closed.
const std::vector<MessageBoxRecord>& GetMessageBoxRecords();
const std::vector<UINT>& GetMessageBeepRecords();
const std::vector<FlashRecord>& GetFlashRecords();
// Forgets the records (and the open boxes: tests only, after the windows are gone).
void ResetMessageBoxRecords();

QMX_PLATFORM_API_END
