// The host application module PLEXGRPH and its utility library PLXUTL50, as far as the module calls
// them: the status bar, the host's INI file and the tag manager notifications. Every call is
// recorded so that tests can see what the module told the host.
#pragma once

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// The host's tag manager of a table: an object of the host, handed around by far pointer.
struct TagManager;

// PLEXGRPH: shows `text` in the status bar (null shows ""). The text is copied.
void SETTEXTTOSTATBAR(const char* text);

// PLXUTL50: the path of the host's private INI file, "PLEXGRPH.INI" in the settings folder; valid
// until the settings folder changes.
const char* TMGETCHARTINIFILENAME();

// PLXUTL50: tells the host that the data of the table behind `tagManager` change (value: 0).
void TMONSPREADSHEETCHANGE(TagManager* tagManager, LONG value);

// PLXUTL50: hands the table's graph information to the host; returns the host's answer (1 unless a
// test set another with SetGraphInfoResult).
LONG TMSETGRAPHINFO(TagManager* tagManager, LONG value);

// Tests: the status-bar text now ("" at first).
const char* GetStatusBarText();

// Tests: the number of SETTEXTTOSTATBAR calls, and the text of call `index` (0 = first; null when
// out of range).
int GetStatusBarHistoryCount();
const char* GetStatusBarHistoryText(int index);

// One recorded tag manager call.
struct HostTagCall {
  TagManager* tagManager;
  LONG value;
};

// Tests: the TMONSPREADSHEETCHANGE calls (count, and call `index`; {null, 0} when out of range).
int GetSpreadsheetChangeCount();
HostTagCall GetSpreadsheetChange(int index);

// Tests: the TMSETGRAPHINFO calls.
int GetGraphInfoCount();
HostTagCall GetGraphInfoCall(int index);

// Tests: what TMSETGRAPHINFO answers from now on.
void SetGraphInfoResult(LONG result);

// Tests: forgets every record; the status text becomes "" and the graph answer 1.
void ResetHostForTests();

QMX_PLATFORM_API_END
