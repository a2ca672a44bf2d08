// The DDE server "QUOTE" (platform/host/quoteserver.h).
#include "platform/host/quoteserver.h"

#include "platform/windows.h"

// Runs a small DDE server for one client at a time, on a hidden-style conversation between two
// windows. An initiate for a known topic stores the client; advise requests then mark items, and
// SendQuote posts new values of marked items to that client. All state is in the one object
// returned here, including switches that make the server refuse or keep silent. Much of the code
// settles who frees each memory block and global atom: what was posted belongs to the receiver,
// and what could not be posted is taken back.
QuoteServer& Quote() {
  static QuoteServer server;
  return server;
}

namespace {


void QuoteFreeBlock(HGLOBAL block) {
  // GlobalFree returns 0 on success, so only blocks really freed are counted.
  if (block != 0 && GlobalFree(block) == 0) ++Quote().blocksFreed;
}

std::string QuoteAtomName(ATOM atom) {
  // Zeroed first, so an atom that cannot be resolved gives an empty name.
  char name[256] = {};
  GlobalGetAtomName(atom, name, sizeof name);
  return name;
}

// Posts the item's data to the client (fResponse for the answer to a request); false when the
// item is unknown or the post failed.
bool PostQuoteData(HWND from, const std::string& item, bool response) {
  QuoteServer& q = Quote();
  const auto found = q.items.find(item);
  if (found == q.items.end() || q.client == 0) return false;
  const WORD flags = static_cast<WORD>(q.dataFlags | (response ? DDE_FREQUESTED : 0));
  const HGLOBAL block = MakeDdeBlock(flags, q.dataFormat, found->second.data(), static_cast<DWORD>(found->second.size()));
  const ATOM atom = GlobalAddAtom(item.c_str());
  // Once posted, the atom is the client's to deal with; if the post fails nobody else will release
  // the atom and block, so both go here.
  if (!PostMessage(q.client, WM_DDE_DATA, from, PackDdeLParam(block, atom))) {
    GlobalDeleteAtom(atom);
    QuoteFreeBlock(block);
    return false;
  }
  if ((flags & DDE_FACKREQ) != 0) {
    // The block must live until the client acknowledges it. The flag remembers whether the client
    // was told to free it, which the WM_DDE_ACK case needs.
    q.pending[block] = (flags & DDE_FRELEASE) != 0;
  } else if ((flags & DDE_FRELEASE) == 0) {
    QuoteFreeBlock(block);  // nobody answers for it and the client does not free it
  }
  return true;
}

LRESULT QuoteWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  QuoteServer& q = Quote();
  if (message == WM_TIMER && wParam == kQuoteTimer && q.tick != nullptr) {
    q.tick();
    return 0;
  }
  if (message < WM_DDE_INITIATE || message > WM_DDE_LAST) return DefWindowProc(hwnd, message, wParam, lParam);
  q.received.push_back(message);
  switch (message) {
    case WM_DDE_INITIATE: {
      const std::string application = QuoteAtomName(DdeLow(lParam));
      const std::string topic = QuoteAtomName(DdeHigh(lParam));
      // An initiate is broadcast to many windows, so a server that is not meant stays silent
      // instead of refusing.
      if (!q.answerInitiate || lstrcmpi(application.c_str(), "QUOTE") != 0) return 0;
      bool known = false;
      for (const std::string& t : q.topics) known = known || lstrcmpi(t.c_str(), topic.c_str()) == 0;
      if (!known) return 0;
      q.client = wParam;
      // The answer to an initiate is sent, not posted, so the client has it before its own
      // SendMessage returns.
      SendMessage(wParam, WM_DDE_ACK, hwnd, PackDdeLParam(GlobalAddAtom("QUOTE"), GlobalAddAtom(topic.c_str())));
      return 0;
    }
    case WM_DDE_ADVISE: {
      const std::string item = QuoteAtomName(DdeHigh(lParam));
      if (!q.answerAdvise) return 0;
      const bool positive = q.positiveAdvise && q.items.count(item) != 0;
      if (positive) {
        q.advised[item] = true;
        // Freed only on acceptance; after a refusal the options block remains the client's.
        QuoteFreeBlock(DdeLow(lParam));  // the options are the server's now
      }
      // The acknowledgement reuses the atom that came with the request and so passes it back; it
      // is deleted here only if the post fails.
      if (!PostMessage(wParam, WM_DDE_ACK, hwnd, PackDdeLParam(positive ? DDE_FACK : 0, DdeHigh(lParam))))
        GlobalDeleteAtom(DdeHigh(lParam));
      return positive ? 1 : 0;
    }
    case WM_DDE_UNADVISE: {
      q.advised[QuoteAtomName(DdeHigh(lParam))] = false;
      if (!PostMessage(wParam, WM_DDE_ACK, hwnd, PackDdeLParam(DDE_FACK, DdeHigh(lParam))))
        GlobalDeleteAtom(DdeHigh(lParam));
      return 1;
    }
    case WM_DDE_REQUEST: {
      const std::string item = QuoteAtomName(DdeHigh(lParam));
      if (!PostQuoteData(hwnd, item, true)) {
        if (!PostMessage(wParam, WM_DDE_ACK, hwnd, PackDdeLParam(0, DdeHigh(lParam)))) GlobalDeleteAtom(DdeHigh(lParam));
      } else {
        // The data message carries an atom of its own, so the one from the request is finished
        // with. A refusal sends it back instead.
        GlobalDeleteAtom(DdeHigh(lParam));
      }
      return 0;
    }
    case WM_DDE_ACK: {
      // The client's answer to data: the server frees what stays its own.
      const WORD status = DdeLow(lParam);
      q.ackStatus.push_back(status);
      GlobalDeleteAtom(DdeHigh(lParam));
      auto oldest = q.pending.begin();
      if (oldest != q.pending.end()) {
        // The client frees the block only if it was told to and accepted the data. A refusal, or
        // data sent without DDE_FRELEASE, leaves the block to the server.
        if ((status & DDE_FACK) == 0 || !oldest->second) QuoteFreeBlock(oldest->first);
        q.pending.erase(oldest);
      }
      return 0;
    }
    case WM_DDE_TERMINATE:
      ++q.terminates;
      // Answered only while the conversation is open. After TerminateQuote the client is already
      // 0, so its reply is counted but not answered again.
      if (q.client == wParam) {
        q.client = 0;
        q.advised.clear();
        PostMessage(wParam, WM_DDE_TERMINATE, hwnd, 0);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

bool SendQuote(const std::string& item, const std::string& value) {
  QuoteServer& q = Quote();
  // Stored before the check, because PostQuoteData reads the value from here and a later request
  // can fetch it even if nobody is advised now.
  q.items[item] = value;
  return q.advised[item] && PostQuoteData(q.window, item, false);
}

HWND MakeQuoteWindow(HINSTANCE instance) {
  QuoteServer& q = Quote();
  q.instance = instance;
  WNDCLASS wc{};
  wc.lpfnWndProc = QuoteWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "QuoteServer";
  RegisterClass(&wc);
  q.window = CreateWindow("QuoteServer", "QUOTE", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, instance, nullptr);
  // The timer starts only if the tick function and interval were set before the window is made.
  if (q.window != 0 && q.tick != nullptr && q.tickInterval != 0) SetTimer(q.window, kQuoteTimer, q.tickInterval, nullptr);
  return q.window;
}

namespace {

void StartQuoteProgram(const std::vector<std::string>& argv, UINT, void*) {
  Quote().starts.push_back(argv);
  // Every start is recorded, but a window that still exists is reused.
  if (Quote().window == 0 || !IsWindow(Quote().window)) MakeQuoteWindow(GetCurrentProgramInstance());
}

}  // namespace

void ResetQuoteServer(const char* path) {
  // Clears all settings too, so topics, items and the tick have to be set after this call.
  Quote() = QuoteServer{};
  RegisterInProcessProgram(path, StartQuoteProgram, nullptr);
}

void TerminateQuote() {
  QuoteServer& q = Quote();
  if (q.client != 0) PostMessage(q.client, WM_DDE_TERMINATE, q.window, 0);
  q.client = 0;
  q.advised.clear();
}
