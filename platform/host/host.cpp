// The host application module and its utility library: recorded status texts and tag manager
// calls, and the path of the host's INI file.
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/kernel/profile.h"

namespace {

struct HostState {
  std::string statusText;                   // written by SETTEXTTOSTATBAR
  std::vector<std::string> statusHistory;   // every SETTEXTTOSTATBAR text, oldest first
  std::vector<HostTagCall> spreadsheetChanges;
  std::vector<HostTagCall> graphInfoCalls;
  LONG graphInfoResult = 1;                 // set by tests
  std::string iniPath;                      // result buffer of TMGETCHARTINIFILENAME
};

HostState host;

HostTagCall CallAt(const std::vector<HostTagCall>& calls, int index) {
  if (index < 0 || index >= static_cast<int>(calls.size())) return HostTagCall{nullptr, 0};
  return calls[static_cast<std::size_t>(index)];
}

}  // namespace

void SETTEXTTOSTATBAR(const char* text) {
  host.statusText = text == nullptr ? "" : text;
  host.statusHistory.push_back(host.statusText);
}

const char* TMGETCHARTINIFILENAME() {
  host.iniPath = std::string(GetSettingsFolder()) + "/PLEXGRPH.INI";
  return host.iniPath.c_str();
}

void TMONSPREADSHEETCHANGE(TagManager* tagManager, LONG value) {
  host.spreadsheetChanges.push_back(HostTagCall{tagManager, value});
}

LONG TMSETGRAPHINFO(TagManager* tagManager, LONG value) {
  host.graphInfoCalls.push_back(HostTagCall{tagManager, value});
  return host.graphInfoResult;
}

const char* GetStatusBarText() { return host.statusText.c_str(); }

int GetStatusBarHistoryCount() { return static_cast<int>(host.statusHistory.size()); }

const char* GetStatusBarHistoryText(int index) {
  if (index < 0 || index >= GetStatusBarHistoryCount()) return nullptr;
  return host.statusHistory[static_cast<std::size_t>(index)].c_str();
}

int GetSpreadsheetChangeCount() { return static_cast<int>(host.spreadsheetChanges.size()); }

HostTagCall GetSpreadsheetChange(int index) { return CallAt(host.spreadsheetChanges, index); }

int GetGraphInfoCount() { return static_cast<int>(host.graphInfoCalls.size()); }

HostTagCall GetGraphInfoCall(int index) { return CallAt(host.graphInfoCalls, index); }

void SetGraphInfoResult(LONG result) { host.graphInfoResult = result; }

void ResetHostForTests() {
  host.statusText.clear();
  host.statusHistory.clear();
  host.spreadsheetChanges.clear();
  host.graphInfoCalls.clear();
  host.graphInfoResult = 1;
}
