// The DDE link table and the module's DDE client conversations over it.
#include "exchange/ddelinks.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "platform/kernel/memory.h"
#include "platform/windows.h"

DdeLinkState ddeLinkState;
DdeClientHooks ddeClientHooks;

void ResetDdeLinkState() { ddeLinkState = DdeLinkState{}; }

namespace {

constexpr WORD LINK_FORMAT_TEXT = 1;  // CF_TEXT, the format a link is advised in

// Calls visit(slot) for every named slot of the array (the block locked meanwhile).
template <class Slot, class Visit>
void ForEachSlot(LinkArray* array, Visit visit) {
  if (array->block == 0) return;
  auto* slots = static_cast<Slot*>(GlobalLock(array->block));
  if (slots != nullptr) {
    const WORD count = array->slotSize == sizeof(Slot) ? array->slotCount : 0;
    for (WORD i = 0; i < count; ++i) {
      if (slots[i].name[0] != '\0') visit(slots[i]);
    }
  }
  GlobalUnlock(array->block);
}

void FreeLinkArray(LinkArray* array) {
  if (array->block != 0) GlobalFree(array->block);
  *array = LinkArray{};
}

bool ValidName(const char* name) {
  return name != nullptr && name[0] != '\0' && strnlen(name, LINK_NAME_SIZE) < static_cast<std::size_t>(LINK_NAME_SIZE);
}

// Calls visit(slot) with slot `index` of the array locked; false (no call) when it names no slot.
template <class Slot, class Visit>
bool WithSlot(const LinkArray* array, int index, Visit visit) {
  if (index < 0 || index >= array->slotCount || array->block == 0 || array->slotSize != sizeof(Slot)) return false;
  auto* slots = static_cast<Slot*>(GlobalLock(array->block));
  const bool named = slots != nullptr && slots[index].name[0] != '\0';
  if (named) visit(slots[index]);
  GlobalUnlock(array->block);
  return named;
}

// The index of the slot named `name` (without regard to case), -1 when none.
template <class Slot>
int FindSlot(const LinkArray* array, const char* name) {
  if (array->block == 0 || array->slotSize != sizeof(Slot)) return -1;
  int found = -1;
  const auto* slots = static_cast<const Slot*>(GlobalLock(array->block));
  for (int i = 0; slots != nullptr && i < array->slotCount && found < 0; ++i) {
    if (slots[i].name[0] != '\0' && lstrcmpi(slots[i].name, name) == 0) found = i;
  }
  GlobalUnlock(array->block);
  return found;
}

// A new slot named `name`: the first free one, else the array grows by one. Its index, -1 when no
// memory is left (the array is then as it was).
template <class Slot>
int AddSlot(LinkArray* array, const char* name) {
  int index = -1;
  if (array->block != 0 && array->slotSize == sizeof(Slot)) {
    auto* slots = static_cast<Slot*>(GlobalLock(array->block));
    for (int i = 0; slots != nullptr && i < array->slotCount && index < 0; ++i) {
      if (slots[i].name[0] == '\0') index = i;
    }
    GlobalUnlock(array->block);
  }
  if (index < 0) {
    const auto count = static_cast<WORD>(array->slotCount + 1);
    const auto size = static_cast<DWORD>(count * sizeof(Slot));
    const HGLOBAL grown = array->block != 0 ? GlobalReAlloc(array->block, size, GMEM_MOVEABLE | GMEM_ZEROINIT)
                                            : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (grown == 0) return -1;
    array->block = grown;
    array->slotSize = sizeof(Slot);
    index = array->slotCount;
    array->slotCount = count;
  }
  auto* slots = static_cast<Slot*>(GlobalLock(array->block));
  slots[index] = Slot{};
  lstrcpyn(slots[index].name, name, LINK_NAME_SIZE);
  GlobalUnlock(array->block);
  array->usedCount = static_cast<WORD>(array->usedCount + 1);
  return index;
}

// Empties slot `index` (named); an array left without named slots is freed.
template <class Slot>
void FreeSlot(LinkArray* array, int index) {
  auto* slots = static_cast<Slot*>(GlobalLock(array->block));
  slots[index] = Slot{};
  GlobalUnlock(array->block);
  array->usedCount = static_cast<WORD>(array->usedCount - 1);
  if (array->usedCount == 0) FreeLinkArray(array);
}

// Resolves index to its three slots, locked while visit(server, topic, item) runs; false (no
// call) when it names no item.
template <class Visit>
bool WithItem(const LinkArray* root, const LinkIndex& index, Visit visit) {
  bool found = false;
  WithSlot<LinkServer>(root, index.server, [&](LinkServer& s) {
    WithSlot<LinkTopic>(&s.topics, index.topic, [&](LinkTopic& t) {
      found = WithSlot<LinkItem>(&t.items, index.item, [&](LinkItem& i) { visit(s, t, i); });
    });
  });
  return found;
}

// Windows of the module's own instance are servers addressed synchronously.
bool OwnInstance(HWND window) {
  return window != 0 && lifecycle.moduleInstance != 0 &&
         static_cast<HINSTANCE>(GetWindowWord(window, GWW_HINSTANCE)) == lifecycle.moduleInstance;
}

// Tells a server the conversation ends: sent to an own-instance server, else posted and its
// answer awaited.
void TerminateConversation(HWND window, HWND server) {
  if (server == 0 || !IsWindow(server)) return;
  if (OwnInstance(server)) {
    SendMessage(server, WM_DDE_TERMINATE, window, 0);
  } else if (PostMessage(server, WM_DDE_TERMINATE, window, 0)) {
    WaitForDdeMessage(window, WM_DDE_TERMINATE, nullptr);
  }
}

// Ends the advise loop of `item` with the server (format 0: every format).
void UnadviseItem(HWND window, HWND server, const char* item) {
  if (server == 0 || !IsWindow(server)) return;
  const ATOM atom = GlobalAddAtom(item);
  if (atom == 0) return;
  if (OwnInstance(server)) {
    SendMessage(server, WM_DDE_UNADVISE, window, PackDdeLParam(0, atom));
  } else if (PostMessage(server, WM_DDE_UNADVISE, window, PackDdeLParam(0, atom))) {
    WaitForDdeMessage(window, WM_DDE_ACK, nullptr);
  }
  GlobalDeleteAtom(atom);
}

// Frees the item when `free` says so, then a topic left without items and a server left without
// topics; a connected topic that became empty has its conversation ended. `free` may ask for the
// item's advise to end first (unadvise set): that happens with no slot locked.
template <class Free>
void PruneLink(LinkArray* root, const LinkIndex& index, HWND window, Free free) {
  bool itemGoes = false, unadvise = false;
  HWND server = 0;
  char itemName[LINK_NAME_SIZE] = {};
  WithItem(root, index, [&](LinkServer&, LinkTopic& topic, LinkItem& item) {
    itemGoes = free(item, &unadvise);
    server = topic.serverWindow;
    lstrcpyn(itemName, item.name, LINK_NAME_SIZE);
  });
  if (!itemGoes) return;
  if (unadvise) UnadviseItem(window, server, itemName);
  HWND terminate = 0;
  bool serverEmpty = false;
  WithSlot<LinkServer>(root, index.server, [&](LinkServer& s) {
    bool topicEmpty = false;
    WithSlot<LinkTopic>(&s.topics, index.topic, [&](LinkTopic& topic) {
      WithSlot<LinkItem>(&topic.items, index.item, [&](LinkItem& item) {
        if (item.data != 0) GlobalFree(item.data);
        item.data = 0;
      });
      FreeSlot<LinkItem>(&topic.items, index.item);
      topicEmpty = topic.items.usedCount == 0;
      if (topicEmpty) terminate = topic.serverWindow;
    });
    if (topicEmpty) FreeSlot<LinkTopic>(&s.topics, index.topic);
    serverEmpty = s.topics.usedCount == 0;
  });
  if (serverEmpty) FreeSlot<LinkServer>(root, index.server);
  TerminateConversation(window, terminate);
}

// The part of a server name after its directory: the DDE application name.
const char* ApplicationName(const char* server) {
  const char* name = server;
  for (const char* at = server; *at != '\0'; ++at) {
    if (*at == '\\' || *at == ':') name = at + 1;
  }
  return name;
}

// Shows a string with the names formatted into it (each %s in turn) in a box of `type`.
int AskWithNames(HWND owner, WORD stringId, UINT type, const char* first, const char* second = "",
                 const char* third = "") {
  char format[UI_STRING_SIZE];
  lstrcpyn(format, LoadUiString(stringId), UI_STRING_SIZE);
  char text[UI_STRING_SIZE * 2];
  wsprintf(text, format, first, second, third);
  return ShowMessageBox(owner, text, type);
}

// The program WIN.INI's [embedding] lists for the server (under its name, else its application
// name): the third comma-separated field of the value, blanks around it dropped; "" when none.
std::string ListedProgram(const char* server) {
  char value[256] = {};
  if (GetProfileString("embedding", server, "", value, sizeof value) == 0)
    GetProfileString("embedding", ApplicationName(server), "", value, sizeof value);
  const char* field = value;
  for (int comma = 0; comma < 2 && field != nullptr; ++comma) {
    field = std::strchr(field, ',');
    if (field != nullptr) ++field;
  }
  if (field == nullptr) return "";
  std::string path(field, std::strcspn(field, ","));
  while (!path.empty() && path.front() == ' ') path.erase(path.begin());
  while (!path.empty() && path.back() == ' ') path.pop_back();
  return path;
}

// What became of a server start.
enum class Start { Started, Refused, Failed };

// Starts the server of a topic nobody answered for: only the program WIN.INI lists for it, and
// only when the user says Yes to the question naming program and topic (No is the default). The
// program gets the topic as its one argument; a name that would not stay one argument starts
// nothing. Refused when the user said No or Cancel (Cancel also sets `cancelled`); Failed when
// no program is listed or it could not be started.
Start StartServer(const char* server, const char* topic, bool* cancelled) {
  const std::string program = ListedProgram(server);
  if (program.empty()) return Start::Failed;
  const int answer = AskWithNames(0, IDS_LINK_START_SERVER, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
                                  program.c_str(), topic);
  if (answer == IDCANCEL) *cancelled = true;
  if (answer != IDYES) return Start::Refused;
  if (program.find('"') != std::string::npos || std::strchr(topic, '"') != nullptr) return Start::Failed;
  const std::string line = "\"" + program + "\" \"" + topic + "\"";
  return WinExec(line.c_str(), SW_SHOWMINNOACTIVE) >= 33 ? Start::Started : Start::Failed;
}

// Broadcasts WM_DDE_INITIATE for the application and topic; the server that answered last, or 0.
HWND BroadcastInitiate(HWND window, ATOM application, ATOM topic) {
  ddeLinkState.ddeInitiating = true;
  ddeLinkState.ddeAnsweringServer = 0;
  SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, window, PackDdeLParam(application, topic));
  ddeLinkState.ddeInitiating = false;
  return ddeLinkState.ddeAnsweringServer;
}

// Opens the conversation of topic `t` of server `s`: writes the answering server's window and
// the topic's flags. False when no server answered (after string 4083, or after the user refused
// to start the server); `cancelled` when the user cancelled.
bool InitiateConversation(HWND window, LinkArray* root, std::int16_t s, std::int16_t t, bool* cancelled) {
  char server[LINK_NAME_SIZE] = {}, topic[LINK_NAME_SIZE] = {};
  WORD flags = 0;
  WithSlot<LinkServer>(root, s, [&](LinkServer& sv) {
    lstrcpyn(server, sv.name, LINK_NAME_SIZE);
    WithSlot<LinkTopic>(&sv.topics, t, [&](LinkTopic& tp) {
      lstrcpyn(topic, tp.name, LINK_NAME_SIZE);
      flags = tp.flags;
    });
  });
  if (server[0] == '\0' || topic[0] == '\0') return true;
  const ATOM application = GlobalAddAtom(ApplicationName(server));
  const ATOM topicAtom = GlobalAddAtom(topic);
  HWND answered = BroadcastInitiate(window, application, topicAtom);
  bool refused = false;
  if (answered == 0 && (flags & LINK_TRIED) == 0) {
    const Start start = StartServer(server, topic, cancelled);
    if (start == Start::Started) answered = BroadcastInitiate(window, application, topicAtom);
    refused = start == Start::Refused;
  }
  GlobalDeleteAtom(application);
  GlobalDeleteAtom(topicAtom);
  WithSlot<LinkServer>(root, s, [&](LinkServer& sv) {
    WithSlot<LinkTopic>(&sv.topics, t, [&](LinkTopic& tp) {
      tp.serverWindow = answered;
      tp.flags = static_cast<WORD>(tp.flags | LINK_TRIED | (answered != 0 ? LINK_CONNECTED : 0));
    });
  });
  if (answered != 0) return true;
  if (!refused && !*cancelled) {
    MessageBeep(0);
    if (ShowMessageBox(0, LoadUiString(IDS_LINK_NO_SERVER), MB_OKCANCEL | MB_ICONSTOP) == IDCANCEL) *cancelled = true;
  }
  return false;
}

// Asks the server for a hot link on the item in CF_TEXT; on a positive answer requests its
// first value. True when the item counts as advised.
bool AdviseItem(HWND window, HWND server, const char* item, bool* positive) {
  *positive = false;
  const ATOM atom = GlobalAddAtom(item);
  const HGLOBAL options = MakeDdeBlock(DDE_FACKREQ, LINK_FORMAT_TEXT, nullptr, 0);
  const bool own = OwnInstance(server);
  bool sent = atom != 0 && options != 0;
  LRESULT ownResult = 0;
  if (sent && own) {
    ownResult = SendMessage(server, WM_DDE_ADVISE, window, PackDdeLParam(options, atom));
  } else if (sent) {
    sent = PostMessage(server, WM_DDE_ADVISE, window, PackDdeLParam(options, atom)) != FALSE;
  }
  if (!sent || own) {
    if (atom != 0) GlobalDeleteAtom(atom);
    if (options != 0 && (!sent || ownResult == 0)) GlobalFree(options);
    *positive = sent && ownResult != 0;
    return *positive;
  }
  MSG answer{};
  const bool acknowledged = WaitForDdeMessage(window, WM_DDE_ACK, &answer);
  if (acknowledged) *positive = (DdeLow(answer.lParam) & DDE_FACK) != 0;
  GlobalDeleteAtom(atom);
  if (!*positive) GlobalFree(options);  // the server did not take it
  if (*positive) {
    // What the server sent meanwhile comes first; then the first value is asked for.
    MSG waiting{};
    while (PeekMessage(&waiting, window, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE | PM_NOYIELD)) DispatchMessage(&waiting);
    const ATOM request = GlobalAddAtom(item);
    if (request != 0 && PostMessage(server, WM_DDE_REQUEST, window, PackDdeLParam(LINK_FORMAT_TEXT, request))) {
      ddeLinkState.ddeRequestsOutstanding = static_cast<WORD>(ddeLinkState.ddeRequestsOutstanding + 1);
    } else if (request != 0) {
      GlobalDeleteAtom(request);
    }
  }
  return acknowledged;
}

// Advises every named item of the topic that is not advised yet.
void AdviseTopicItems(HWND window, LinkArray* root, std::int16_t s, std::int16_t t) {
  HWND server = 0;
  WORD count = 0;
  WithSlot<LinkServer>(root, s, [&](LinkServer& sv) {
    WithSlot<LinkTopic>(&sv.topics, t, [&](LinkTopic& tp) {
      server = tp.serverWindow;
      count = tp.items.slotCount;
    });
  });
  for (std::int16_t i = 0; server != 0 && i < static_cast<std::int16_t>(count); ++i) {
    const LinkIndex index{s, t, i};
    char item[LINK_NAME_SIZE] = {};
    bool pending = false;
    WithItem(root, index, [&](LinkServer&, LinkTopic&, LinkItem& it) {
      pending = (it.flags & LINKITEM_ADVISED) == 0;
      lstrcpyn(item, it.name, LINK_NAME_SIZE);
    });
    if (!pending) continue;
    bool positive = false;
    const bool advised = AdviseItem(window, server, item, &positive);
    WithItem(root, index, [&](LinkServer&, LinkTopic&, LinkItem& it) {
      if (advised) it.flags = static_cast<WORD>(it.flags | LINKITEM_ADVISED);
      if (positive) it.format = LINK_FORMAT_TEXT;
    });
  }
}

// The topics of one server: false when the user cancelled.
bool UpdateServerLinks(HWND window, LinkArray* root, std::int16_t s) {
  WORD topics = 0, used = 0;
  if (!WithSlot<LinkServer>(root, s, [&](LinkServer& sv) {
        topics = sv.topics.slotCount;
        used = sv.topics.usedCount;
      }))
    return true;
  if (used == 0) {
    FreeSlot<LinkServer>(root, s);
    return true;
  }
  for (std::int16_t t = 0; t < static_cast<std::int16_t>(topics); ++t) {
    WORD flags = 0;
    bool named = false;
    WithSlot<LinkServer>(root, s, [&](LinkServer& sv) {
      named = WithSlot<LinkTopic>(&sv.topics, t, [&](LinkTopic& tp) { flags = tp.flags; });
    });
    if (!named) continue;
    if ((flags & (LINK_CONNECTED | LINK_TERMINATED)) == 0) {
      bool cancelled = false;
      const bool connected = InitiateConversation(window, root, s, t, &cancelled);
      if (cancelled) return false;
      if (!connected) break;  // the server cannot be had: its other topics neither
      WithSlot<LinkServer>(root, s, [&](LinkServer& sv) {
        WithSlot<LinkTopic>(&sv.topics, t, [&](LinkTopic& tp) { flags = tp.flags; });
      });
    }
    if ((flags & LINK_CONNECTED) != 0) AdviseTopicItems(window, root, s, t);
  }
  return true;
}

// The item of the current table whose topic talks with `server`, named by the atom; false when
// none.
bool FindConversationItem(LinkArray* root, HWND server, ATOM itemAtom, LinkIndex* found) {
  char name[LINK_NAME_SIZE] = {};
  if (server == 0 || GlobalGetAtomName(itemAtom, name, LINK_NAME_SIZE) == 0) return false;
  bool any = false;
  for (std::int16_t s = 0; !any && s < static_cast<std::int16_t>(root->slotCount); ++s) {
    WithSlot<LinkServer>(root, s, [&](LinkServer& sv) {
      for (std::int16_t t = 0; !any && t < static_cast<std::int16_t>(sv.topics.slotCount); ++t) {
        WithSlot<LinkTopic>(&sv.topics, t, [&](LinkTopic& tp) {
          if (tp.serverWindow != server) return;
          const int i = FindSlot<LinkItem>(&tp.items, name);
          if (i < 0) return;
          *found = LinkIndex{s, t, static_cast<std::int16_t>(i)};
          any = true;
        });
      }
    });
  }
  return any;
}

// The server ended the conversation: it is answered, and its topics are ended for good.
void HandleServerTerminate(HWND window, HWND server) {
  LinkArray* root = &tables.currentTable->ddeLinks;
  bool known = false;
  ForEachSlot<LinkServer>(root, [&](LinkServer& sv) {
    ForEachSlot<LinkTopic>(&sv.topics, [&](LinkTopic& tp) {
      if (tp.serverWindow != server) return;
      known = true;
      tp.serverWindow = 0;
      tp.flags = LINK_TERMINATED;
      ForEachSlot<LinkItem>(&tp.items, [](LinkItem& it) { it.flags = static_cast<WORD>(it.flags & ~LINKITEM_ADVISED); });
    });
  });
  // A conversation this side ended already is not answered again.
  if (known && IsWindow(server)) PostMessage(server, WM_DDE_TERMINATE, window, 0);
  ddeLinkState.ddeRequestsOutstanding = 0;
}

// WM_DDE_DATA: the value is stored and acknowledged; the block is freed as its flags and the
// answer say.
void HandleData(HWND window, HWND server, LPARAM lParam) {
  const HGLOBAL block = DdeLow(lParam);
  const ATOM item = DdeHigh(lParam);
  DdeBlockHeader header{};
  const bool valid = ReadDdeBlockHeader(block, &header);
  const bool stored = valid && StoreLinkData(server, block, item);
  const bool own = OwnInstance(server);
  if (stored) {
    if (own) {
      StartLinkRefreshTimer(window);
    } else {
      PostMessage(window, TWM_LINK_DATA_ARRIVED, 0, 0);
    }
  }
  const WORD status = stored ? DDE_FACK : 0;
  if ((header.flags & DDE_FREQUESTED) != 0 && ddeLinkState.ddeRequestsOutstanding > 0)
    ddeLinkState.ddeRequestsOutstanding = static_cast<WORD>(ddeLinkState.ddeRequestsOutstanding - 1);
  const bool ackRequested = (header.flags & DDE_FACKREQ) != 0;
  if (own) {
    // An own-instance server is answered by the result of its send; the block is the module's.
    GlobalDeleteAtom(item);
    if (valid) GlobalFree(block);
    return;
  }
  if (!ackRequested) {
    GlobalDeleteAtom(item);
  } else if (!PostMessage(server, WM_DDE_ACK, window, PackDdeLParam(status, item))) {
    GlobalDeleteAtom(item);
    if (valid) GlobalFree(block);  // nobody is left to free it
    return;
  }
  // The block is the client's after a positive answer with fRelease, or with fRelease when no
  // answer was asked for; after a negative answer the server keeps it.
  if (valid && (header.flags & DDE_FRELEASE) != 0 && (stored || !ackRequested)) GlobalFree(block);
}

void RefreshTimer(HWND window) {
  if (lifecycle.flashingFrame != 0 || ddeLinkState.ddeWaitInProgress) return;
  KillTimer(window, LINK_REFRESH_TIMER);
  const WORD flags = GetWindowWord(window, TWW_FLAGS);
  if ((flags & REFRESH_PENDING) == 0) return;
  SetWindowWord(window, TWW_FLAGS, static_cast<WORD>(flags & ~REFRESH_PENDING));
  PostMessage(window, TWM_LINK_DATA_ARRIVED, 0, 0);
}

}  // namespace

bool FindOrAddLink(LinkArray* root, const char* server, const char* topic, const char* item, LinkIndex* index,
                   HGLOBAL data, bool addReference) {
  *index = LinkIndex{};
  if (!ValidName(server) || !ValidName(topic) || !ValidName(item)) {
    if (data != 0) GlobalFree(data);
    return false;
  }
  LinkIndex found;
  bool fresh = false;
  found.server = static_cast<std::int16_t>(FindSlot<LinkServer>(root, server));
  if (found.server < 0) found.server = static_cast<std::int16_t>(AddSlot<LinkServer>(root, server));
  WithSlot<LinkServer>(root, found.server, [&](LinkServer& s) {
    found.topic = static_cast<std::int16_t>(FindSlot<LinkTopic>(&s.topics, topic));
    if (found.topic < 0) found.topic = static_cast<std::int16_t>(AddSlot<LinkTopic>(&s.topics, topic));
    WithSlot<LinkTopic>(&s.topics, found.topic, [&](LinkTopic& t) {
      found.item = static_cast<std::int16_t>(FindSlot<LinkItem>(&t.items, item));
      if (found.item < 0) {
        found.item = static_cast<std::int16_t>(AddSlot<LinkItem>(&t.items, item));
        fresh = found.item >= 0;
      }
      WithSlot<LinkItem>(&t.items, found.item, [&](LinkItem& i) {
        if (i.data == 0 && data != 0) {
          i.data = data;
          i.flags = static_cast<WORD>(i.flags | LINKITEM_HAS_DATA);
          data = 0;
        }
        if (fresh) i.format = LINK_FORMAT_TEXT;
        if (addReference) i.refCount = static_cast<WORD>(i.refCount + 1);
        fresh = (i.flags & LINKITEM_ADVISED) == 0;
      });
    });
  });
  if (data != 0) GlobalFree(data);
  if (found.server < 0 || found.topic < 0 || found.item < 0) {
    // No memory for a level: what this call entered goes again.
    if (found.server >= 0) {
      bool serverEmpty = false;
      WithSlot<LinkServer>(root, found.server, [&](LinkServer& s) {
        if (found.topic >= 0) {
          bool topicEmpty = false;
          WithSlot<LinkTopic>(&s.topics, found.topic, [&](LinkTopic& t) { topicEmpty = t.items.usedCount == 0; });
          if (topicEmpty) FreeSlot<LinkTopic>(&s.topics, found.topic);
        }
        serverEmpty = s.topics.usedCount == 0;
      });
      if (serverEmpty) FreeSlot<LinkServer>(root, found.server);
    }
    return false;
  }
  *index = found;
  return fresh;
}

bool AddRefLinkItem(LinkArray* root, const LinkIndex& index) {
  return WithItem(root, index,
                  [](LinkServer&, LinkTopic&, LinkItem& item) { item.refCount = static_cast<WORD>(item.refCount + 1); });
}

int ReleaseLinkItem(LinkArray* root, const LinkIndex& index, HWND window, bool warn) {
  char server[LINK_NAME_SIZE] = {}, topic[LINK_NAME_SIZE] = {}, item[LINK_NAME_SIZE] = {};
  bool last = false, warnNow = false;
  WithItem(root, index, [&](LinkServer& s, LinkTopic& t, LinkItem& i) {
    if (i.refCount > 1) {
      i.refCount = static_cast<WORD>(i.refCount - 1);
      return;
    }
    last = true;
    warnNow = warn && (i.flags & (LINKITEM_ADVISED | LINKITEM_HAS_DATA)) != 0;
    lstrcpyn(server, s.name, LINK_NAME_SIZE);
    lstrcpyn(topic, t.name, LINK_NAME_SIZE);
    lstrcpyn(item, i.name, LINK_NAME_SIZE);
  });
  if (!last) return 1;
  if (warnNow) AskWithNames(0, IDS_LINK_REMOVED, MB_OK | MB_ICONEXCLAMATION, server, topic, item);
  PruneLink(root, index, window, [](LinkItem& i, bool* unadvise) {
    i.refCount = 0;
    *unadvise = true;
    return true;
  });
  return 1;
}

void DropUnreferencedLink(LinkArray* root, const LinkIndex& index, HWND window) {
  PruneLink(root, index, window, [](LinkItem& item, bool*) { return item.refCount == 0; });
}

bool GetLinkNames(const LinkArray* root, const LinkIndex& index, char* server, char* topic, char* item) {
  server[0] = topic[0] = item[0] = '\0';
  return WithItem(root, index, [&](LinkServer& s, LinkTopic& t, LinkItem& i) {
    lstrcpyn(server, s.name, LINK_NAME_SIZE);
    lstrcpyn(topic, t.name, LINK_NAME_SIZE);
    lstrcpyn(item, i.name, LINK_NAME_SIZE);
  });
}

bool GetLinkItemData(const LinkArray* root, const LinkIndex& index, HGLOBAL* data) {
  *data = 0;
  WithItem(root, index, [&](LinkServer&, LinkTopic&, LinkItem& i) {
    if ((i.flags & LINKITEM_HAS_DATA) != 0) *data = i.data;
  });
  return *data != 0;
}

WORD GetLinkReferences(const LinkArray* root, const LinkIndex& index) {
  WORD count = 0;
  WithItem(root, index, [&](LinkServer&, LinkTopic&, LinkItem& i) { count = i.refCount; });
  return count;
}

WORD GetLinkItemFlags(const LinkArray* root, const LinkIndex& index) {
  WORD flags = 0;
  WithItem(root, index, [&](LinkServer&, LinkTopic&, LinkItem& i) { flags = i.flags; });
  return flags;
}

WORD GetLinkTopicFlags(const LinkArray* root, const LinkIndex& index) {
  WORD flags = 0;
  WithSlot<LinkServer>(root, index.server, [&](LinkServer& s) {
    WithSlot<LinkTopic>(&s.topics, index.topic, [&](LinkTopic& t) { flags = t.flags; });
  });
  return flags;
}

void TerminateAllLinks(HWND window, LinkArray* root) {
  std::vector<HWND> servers;
  ForEachSlot<LinkServer>(root, [&](LinkServer& server) {
    ForEachSlot<LinkTopic>(&server.topics, [&](LinkTopic& topic) {
      ForEachSlot<LinkItem>(&topic.items, [](LinkItem& item) {
        if (item.data != 0) GlobalFree(item.data);
        item.data = 0;
      });
      FreeLinkArray(&topic.items);
      if (topic.serverWindow != 0) servers.push_back(topic.serverWindow);
      topic.serverWindow = 0;
    });
    FreeLinkArray(&server.topics);
  });
  FreeLinkArray(root);
  for (HWND server : servers) TerminateConversation(window, server);
  ddeLinkState.ddeRequestsOutstanding = 0;
}

bool WaitForDdeMessage(HWND window, UINT message, MSG* found) {
  MSG taken{};
  const bool previous = ddeLinkState.ddeWaitInProgress;
  ddeLinkState.ddeWaitInProgress = true;
  const bool arrived = WaitForMessageUntil(&taken, window, message, message, GetTickCount() + DDE_WAIT_MS) != FALSE;
  ddeLinkState.ddeWaitInProgress = previous;
  if (arrived && found != nullptr) *found = taken;
  return arrived;
}

void UpdateLinks(HWND window, bool withoutQuestion) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || table->ddeLinks.usedCount == 0 || table->linksNeedUpdate == 0) return;
  table->linksNeedUpdate = 0;
  if (!withoutQuestion &&
      ShowMessageBox(window, LoadUiString(IDS_LINK_UPDATE), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const HCURSOR cursor = SetCursor(LoadCursor(0, IDC_WAIT));
  ShowStatusText(IDS_STATUS_UPDATING_LINKS);
  const HWND active = tables.activeTableWindow;
  LinkArray* root = &table->ddeLinks;
  const WORD servers = root->slotCount;
  for (std::int16_t s = 0; s < static_cast<std::int16_t>(servers); ++s) {
    if (!UpdateServerLinks(window, root, s)) break;
  }
  if (active != 0 && tables.activeTableWindow != active && IsWindow(active)) {
    SetWindowPos(active, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SendMessage(active, WM_MDIACTIVATE, 0, 0);
    SendMessage(active, WM_MDIACTIVATE, 1, 0);
  }
  SetCursor(cursor);
  ShowStatusText(IDS_STATUS_READY);
}

bool StoreLinkData(HWND serverWindow, HGLOBAL block, ATOM itemAtom) {
  if (tables.currentTable == nullptr) return false;
  LinkArray* root = &tables.currentTable->ddeLinks;
  LinkIndex index;
  DdeBlockHeader header{};
  if (!ReadDdeBlockHeader(block, &header) || !FindConversationItem(root, serverWindow, itemAtom, &index)) return false;
  const DWORD size = GetDdeDataSize(block);
  if (size > MAX_LINK_DATA) return false;
  const bool table = header.format != 0 && header.format == lifecycle.cfBraxelTable;
  const bool pasteable = ddeClientHooks.isPasteableFormat != nullptr ? ddeClientHooks.isPasteableFormat(header.format) : table;
  if (!pasteable) return false;
  // The new value table is whole before the old one goes.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size != 0 ? size : 1);
  if (copy == 0) return false;
  const auto* source = static_cast<const BYTE*>(GlobalLock(block));
  auto* target = static_cast<BYTE*>(GlobalLock(copy));
  if (source != nullptr && target != nullptr && size != 0) std::memcpy(target, source + DDE_HEADER_SIZE, size);
  GlobalUnlock(copy);
  GlobalUnlock(block);
  HGLOBAL values = copy;
  if (!table) {
    values = ddeClientHooks.convertToValueTable != nullptr ? ddeClientHooks.convertToValueTable(copy, header.format) : 0;
    GlobalFree(copy);
    if (values == 0) return false;
  }
  const bool stored = WithItem(root, index, [&](LinkServer&, LinkTopic&, LinkItem& item) {
    if (item.data != 0) GlobalFree(item.data);
    item.data = values;
    item.flags = static_cast<WORD>(item.flags | LINKITEM_HAS_DATA);
  });
  if (!stored) GlobalFree(values);
  return stored;
}

void StartLinkRefreshTimer(HWND window) {
  const WORD flags = GetWindowWord(window, TWW_FLAGS);
  if ((flags & REFRESH_PENDING) != 0) return;
  SetTimer(window, LINK_REFRESH_TIMER, LINK_REFRESH_MS, nullptr);
  SetWindowWord(window, TWW_FLAGS, static_cast<WORD>(flags | REFRESH_PENDING));
}

LRESULT DDECLIENTHANDLER(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND previous = SelectTable(window);
  // Only a table window's own table answers its conversations.
  if (tables.currentTable == nullptr || tables.currentTableWindow != window) return 0;
  switch (message) {
    case WM_TIMER:
      if (wParam == LINK_REFRESH_TIMER) RefreshTimer(window);
      break;
    case WM_DDE_TERMINATE:
      HandleServerTerminate(window, wParam);
      break;
    case WM_DDE_ACK:
      if (ddeLinkState.ddeInitiating) {
        ddeLinkState.ddeAnsweringServer = wParam;
        GlobalDeleteAtom(DdeLow(lParam));
        GlobalDeleteAtom(DdeHigh(lParam));
      }
      break;
    case WM_DDE_DATA:
      HandleData(window, wParam, lParam);
      break;
    case TWM_UPDATE_LINKS:
      UpdateLinks(window, wParam != 0);
      break;
    default:
      break;
  }
  if (previous != 0 && previous != window && IsWindow(previous)) SelectTable(previous);
  return 0;
}

WORD DDEREQUESTSOUTSTANDING() { return ddeLinkState.ddeRequestsOutstanding; }
