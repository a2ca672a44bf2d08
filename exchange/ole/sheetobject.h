// A table's record for OLE (TableOleState, in TableRecord::oleState): its drop target, its current
// transfer, and the sheet object (CSHEETOBJECT) that presents the table as an OLE 2 object to a
// container, with its four nested interface objects (IOleObject, IDataObject, IPersistStorage,
// IPersistFile). Only tables whose window opened without a file name get one.
//
// The sheet object's QueryInterface answers IUnknown and IDataObject alone; a container reaches the
// rest through what the module hands out. Its class id is {27F4D6A0-3C54-11C3-9F3D-6E2A18C4D0B7};
// a storage it saves into gets that class and the stream "SHEET" with the table's native records.
//
// Closing or File Update tells the container to save: the client site's SaveObject and the advise
// holder's OnSave, and Close also OnClose. A SHEET stream that cannot be written gives E_FAIL.
#pragma once

#include "platform/ole/ole.h"
#include "platform/types.h"

struct TransferRecord;
class CIDROPTARGET;
class CSHEETOBJECT;

inline constexpr CLSID CLSID_Sheet{0x27F4D6A0, 0x3C54, 0x11C3, {0x9F, 0x3D, 0x6E, 0x2A, 0x18, 0xC4, 0xD0, 0xB7}};

inline constexpr WORD EMBED_NEW = 0;
inline constexpr WORD EMBED_EMBEDDED = 2;
inline constexpr WORD EMBED_FILE_LINK = 3;
inline constexpr WORD EMBED_NONE = 4;

inline constexpr int OLE_NAME_SIZE = 256;

struct TableOleState {
  CSHEETOBJECT* sheetObject = nullptr;
  DWORD runningRegistration = 0;
  WORD dragging = 0;
  CIDROPTARGET* dropTarget = nullptr;
  TransferRecord* transfer = nullptr;
  char containerAppName[OLE_NAME_SIZE] = "";
  char containerDocName[OLE_NAME_SIZE] = "";
  std::int16_t dropColumn = 0, dropRow = 0;
  HWND tableWindow = 0;
  HWND dropTargetWindow = 0;
  WORD embeddingMode = EMBED_NEW;
  char fileName[OLE_NAME_SIZE] = "";
};

// The current table's state, or null.
TableOleState* CurrentOleState();

// Makes and connects the state of the current table (window `window`); 1, or 0 with no state.
int CreateTableOleState(HWND window);
int ConnectTableOleState(TableOleState* state);
// The table window's end: the state torn down and freed.
void DestroyTableOleState();
WORD GetTableEmbeddingMode();
void UpdateEmbeddingMenu(HMENU menu);
void UpdateEmbeddingTitle(TableOleState* state);
// File Update of an embedded table: the container is told to save.
void UpdateContainer(TableOleState* state);

// The sheet object's interfaces, for the container in the tests and for the module's hand-outs.
IUnknown* GetSheetObjectUnknown(TableOleState* state);
// A container in the tests reaches the nested interfaces through the table's OLE state (each with
// one reference), as the module's own hand-outs do.
IOleObject* SheetOleObjectForTests(TableOleState* state);
IPersistStorage* SheetPersistStorageForTests(TableOleState* state);

// The table's native records into the stream "SHEET" of `storage` and back. 1 or 0.
int SaveTableIntoStorage(HWND window, IStorage* storage);
int LoadTableFromOleStorage(IStorage* storage);

inline constexpr WORD IDS_EMBEDDED_TITLE = 9959;  // "... %s": the container's document name
