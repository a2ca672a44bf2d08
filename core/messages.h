// Messages to the user: every message, question and status text is a string id of the resource
// library. The texts needed at every moment (caption, new-table title, error format, compile-error
// texts) are loaded once at start-up into `messages`. A message raised while the application is not
// active is held back: the host frame flashes and the message is shown on activation. A quiet mode
// answers every box without showing it.
#pragma once

#include "platform/types.h"

inline constexpr WORD IDS_STATUS_READY = 134;
inline constexpr WORD IDS_STATUS_MESSAGE = 138;  // while a box of ShowMessage is open
inline constexpr WORD IDS_STATUS_ERROR = 139;    // while a compile-error box is open
inline constexpr WORD IDS_CAPTION = 4000;
inline constexpr WORD IDS_NEW_TABLE_TITLE = 4001;
inline constexpr WORD IDS_STARTUP_TEXT = 4005;  // required at start-up
inline constexpr WORD IDS_QUESTION_FORMAT = 4006;
inline constexpr WORD IDS_ERROR_FORMAT = 4130;
inline constexpr WORD IDS_DUPLEX_QUESTIONS = 4206;  // 4206 first pass, 4207 second pass
inline constexpr WORD IDS_COMPILE_ERRORS = 5000;    // + code 1..12

inline constexpr int UI_STRING_SIZE = 255;   // every buffer size counts the NUL
inline constexpr int COMPILE_ERROR_SLOTS = 13;
inline constexpr int COMPILE_ERROR_SIZE = 30;

struct MessagesState {
  char caption[80];                                         // string 4000; LoadUiStrings
  char newTableTitle[100];                                  // string 4001; LoadUiStrings
  char startupText[80];                                     // string 4005; LoadUiStrings
  char errorFormat[UI_STRING_SIZE];                         // string 4130; LoadUiStrings
  char compileErrors[COMPILE_ERROR_SLOTS][COMPILE_ERROR_SIZE];  // slot 0 empty; LoadUiStrings
  char uiStringBuffer[UI_STRING_SIZE];                      // LoadUiString; valid until its next call
  WORD appActive = 1;        // written from WM_ACTIVATEAPP by the frame hook
  WORD pendingMessageId = 0;  // the last message held back while inactive; ShowMessage
  WORD quietMode = 0;         // 1: boxes are answered 1 without being shown; SetQuietMode
};
extern MessagesState messages;
void ResetMessagesState();  // tests only

// Loads the start-up texts into `messages` and the formula keywords and error texts
// (LoadFormulaKeywords). 0 when all loaded, non-zero when any string or keyword was missing
// (start-up then fails with "Internal Error: Desktop").
int LoadUiStrings();

// Loads one string (at most 254 characters) into messages.uiStringBuffer and returns the buffer;
// empty when the string does not exist. The text stays valid until the next call.
char* LoadUiString(WORD stringId);

// The module's common box: MessageBox with the module's caption; owner 0 means the host frame.
// Restores the focus and the current table afterwards. In quiet mode returns 1 without a box.
int ShowMessageBox(HWND owner, const char* text, UINT type);

// The ordinary way to tell the user something: beeps and shows string `stringId` with the status
// texts around the box; returns the box's result. Owner 0 means the host frame. While the
// application is inactive, holds the message back (the frame flashes) and returns 1; string id 0
// shows the held-back message, or returns 0 when there is none. Never fails, never Throws.
int ShowMessage(HWND owner, WORD stringId);

// Beeps and, for a code 0 to 12, shows the compiler's error text for that code in a box owned by
// the active table window.
void ShowCompileError(int code);

// Asks the duplex-print question for pass 1 (string 4206) or the second pass (4207). 1 for Yes,
// else 0; 0 without asking when the string is missing.
int AskDuplexQuestion(HWND owner, int pass);

// Formats string 4006 with the two values, beeps and asks Yes/No; the MessageBox result.
int AskQuestion(HWND owner, int a, int b);

// Shows string `stringId` (or "#<id>" when it has no text) through the error format, with a stop
// icon, owned by the host frame; the MessageBox result.
int ShowErrorBox(WORD stringId);

// While the application is inactive, flashes the host frame and runs the message loop until it is
// activated (close, destroy and quit messages for the frame are dropped). Returns 1.
int WaitUntilActive();

// Sets messages.quietMode; returns the previous value.
int SetQuietMode(int value);
