// What the host answers the painter: its palette data (GETLPAPPPALETTEDATA, the host module), and
// its tag manager's queries about the cells its charts use (TMGETCELLTAGTYPE,
// TMGETHIGHLIGHTINFO) and the notice that a table's picture window exists (TMONCREATEPICTURE),
// both of the utility library PLXUTL50. Tests set the answers per tag manager and cell; every
// query is counted.
#pragma once

#include "platform/host/host.h"
#include "platform/types.h"

QMX_PLATFORM_API_BEGIN

// The host's palette data: an opaque block, the same address on every call.
const void* GETLPAPPPALETTEDATA();
// The tag type of the cell (0 untagged, else what a test set: the host's own types are 1 to 12,
// but a test may set any value to see it refused).
std::int16_t TMGETCELLTAGTYPE(TagManager* tagManager, std::int16_t row, std::int16_t column);
// The side bits of the cell's highlight frame (1 left, 2 top, 4 right, 8 bottom), 0 none.
std::int16_t TMGETHIGHLIGHTINFO(TagManager* tagManager, std::int16_t row, std::int16_t column);
// The table's picture window exists. Recorded.
void TMONCREATEPICTURE(TagManager* tagManager, HWND tableWindow);
// The host document's file name (what a test set for the tag manager, else for every tag manager,
// else ""), cut to size - 1 characters and NUL-terminated; returns its length.
std::int16_t TMGETCURRENTFILENAME(TagManager* tagManager, char* buffer, std::int16_t size);
void SetCurrentFileNameForTests(TagManager* tagManager, const char* name);

// Tests: the answers for one cell of a tag manager (null: every tag manager).
void SetCellTagTypeForTests(TagManager* tagManager, std::int16_t row, std::int16_t column, std::int16_t type);
void SetHighlightInfoForTests(TagManager* tagManager, std::int16_t row, std::int16_t column, std::int16_t sides);
int GetTagQueryCount();          // TMGETCELLTAGTYPE and TMGETHIGHLIGHTINFO calls
int GetCreatePictureCount();
HWND GetLastCreatePictureWindow();
void ResetHostPaintCallsForTests();

QMX_PLATFORM_API_END
