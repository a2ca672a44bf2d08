// A DDE server, the program "QUOTE" (registered as an in-process program, so that it runs as a
// task of its own with its own queue), serving scripted topics and items: the tests script it,
// and the host stand-in offers it to a person as C:\APPS\QUOTE.EXE, ticking. Its window
// answers WM_DDE_INITIATE for the application "QUOTE" and a known topic by a sent acknowledgement,
// WM_DDE_ADVISE with a positive or negative acknowledgement as the test asks, WM_DDE_REQUEST with
// the item's data (flags fResponse plus the test's), WM_DDE_UNADVISE with an acknowledgement and
// WM_DDE_TERMINATE with its own. SendQuote pushes a hot-link update to an advised client.
//
// Ownership as the conversation hands it: atoms that arrive are deleted by the server unless it
// passes them back in its answer; a data block whose answer is negative, or that has no fRelease,
// is freed by the server (counted in blocksFreed); an advise block it took is freed by it.
// Ticking: with a tick procedure and an interval, the window's timer calls the procedure at that
// interval (in the server's task), which typically changes items through SendQuote.
// The own-instance variant makes the same window without a task, with an instance the test gives
// (the module's), so that the client addresses it synchronously.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/user/dde.h"

QMX_PLATFORM_API_BEGIN
struct QuoteServer {
  // What the test asks.
  std::vector<std::string> topics{"PRICES"};
  std::map<std::string, std::string> items;  // item -> data bytes
  bool answerInitiate = true;
  bool positiveAdvise = true;
  bool answerAdvise = true;                // false: an advise is never acknowledged
  WORD dataFormat = 1;                     // CF_TEXT unless the test names another
  WORD dataFlags = DDE_FRELEASE | DDE_FACKREQ;  // of every WM_DDE_DATA besides fResponse
  void (*tick)() = nullptr;                // called by the window's timer, every tickInterval ms
  UINT tickInterval = 0;
  // What happened.
  HINSTANCE instance = 0;
  HWND window = 0;
  HWND client = 0;
  std::vector<std::vector<std::string>> starts;  // argument vectors of the starts
  std::vector<UINT> received;                    // WM_DDE_ messages, in order
  std::vector<WORD> ackStatus;                   // statuses of the client's WM_DDE_ACK to data
  std::map<std::string, bool> advised;
  int blocksFreed = 0;
  int terminates = 0;
  std::map<HGLOBAL, bool> pending;  // data blocks posted and not answered: true when fRelease
};

// The one server of the process.
QuoteServer& Quote();

// The id of the window's tick timer.
inline constexpr UINT kQuoteTimer = 1;

// A hot-link update of an advised item with a new value; false when the item is not advised or
// the post failed.
bool SendQuote(const std::string& item, const std::string& value);
// Makes the server's window for `instance` (registering its class first), with its tick timer.
HWND MakeQuoteWindow(HINSTANCE instance);
// Forgets what the last test did and registers the program under `path`.
void ResetQuoteServer(const char* path = "C:\\APPS\\QUOTE.EXE");
// The server closes the conversation itself.
void TerminateQuote();
QMX_PLATFORM_API_END
