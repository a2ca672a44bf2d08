// The container side of OLE as the user meets it: the table of paste formats and the tests built
// on it, the Paste Special, Insert Object and Links dialogs of the suite's OLE library, the
// import of text from the data-provider application, and the table window's OLE commands.
//
// A new query document is a temporary file made by exclusive create (mkstemps) in the temporary
// folder with the prefix "X~X" and the extension ".VKQ", removed once the provider has read it;
// no name is ever deleted and made again.
#pragma once

#include "core/cellrange.h"
#include "core/tablemessages.h"
#include "platform/ole/ole.h"
#include "platform/suite/oleui.h"
#include "platform/types.h"


inline constexpr WORD IDS_CHART_REFUSED = 4216;
inline constexpr WORD IDS_LINK_UPDATE_FAILED = 5137;

// The host chart document class, as a string and as the ProgID "Plexgraph".
inline constexpr const char* HOST_CHART_CLASS = "{5B3C9E10-7A41-11C2-9F3D-6E2A18C4D0B7}";

inline constexpr int PASTE_ENTRY_ROOM = 24;
struct PasteTable {
  OLEUIPASTEENTRY entries[PASTE_ENTRY_ROOM]{};
  int count = 0;
  char* texts[6] = {};  // strings 4308..4313, loaded on first use
};
extern PasteTable pasteTable;

void InitOleContainer();
void ExitOleContainer();
void ResetOleContainerForTests();

void BuildPasteEntries(bool embeddingAllowed);
// The "Embedded Object" entry's format (the drop of an object).
FORMATETC EmbeddedObjectPasteFormat();
int CanEmbedDataObject(IDataObject* data);
int CanPasteFromOleClipboard();
int CanAcceptDataObject(IDataObject* data, FORMATETC* chosen);
int HasLinkedObjects();
// A format the cells take: the native one, "BraxelTable" or a converter's import format.
bool IsPasteableAsCells(WORD format);

// Native blocks: the range a block holds, a block pasted with its top-left at a cell (1 pasted),
// a foreign block converted to a native one with its range (0 when no converter took it).
int ReadBlockRange(HGLOBAL block, CellRange* range, std::int16_t* kind);
int PasteNativeBlockAt(HGLOBAL block, std::int16_t column, std::int16_t row);
HGLOBAL ConvertToNativeBlock(HGLOBAL block, WORD format, CellRange* range);

int RunPasteSpecialDialog();
int RunInsertObjectDialog();
void RunLinksDialog();
int CopyObjectToOleClipboard();
// `name` null: a new provider object; "*...": a new query document (a temporary file); else the
// document. 1 when text was pasted (or the new-object road was taken).
int ImportDataProviderFile(HWND owner, const char* name);
void CreateProviderObject();

int ParseLinkDisplayName(const char* name, ULONG* eaten, IMoniker** moniker, CLSID* clsid);
// The file moniker of the first `fileLength` characters (at most the name's length), composed
// with the item moniker of what follows the separator after them.
int MakeFileItemMoniker(const char* name, ULONG fileLength, IMoniker** moniker);

// The table window's commands of this layer; 1 when handled.
int HandleOleCommand(HWND tableWindow, WORD command);
