// Embedded objects of a table: CCONTAINERCELL, the container side of one OLE object (embedded,
// linked or a static picture). It is the object's client site and advise sink, keeps the
// object's interfaces, its storage (a compound file in a global memory block behind an
// ILockBytes) and its ObjectPlacement (exchange/ole/placement.h). The objects of a table form a
// doubly linked list in drawing order: TableRecord::objects is the bottom-most, objectListTail
// the topmost, selectedObject the object of the selection.
//
// Record 46 (REC_OBJECT) in a native stream, little-endian:
//   offset size content
//     0     2   code 46
//     2     2   (image size + 38) modulo 65536: not a length a reader can use
//     4    34   ObjectPlacement (exchange/ole/placement.h)
//    38     4   u32 image size n
//    42     n   the image: the whole global block behind the object's ILockBytes
//
// Life of a record. The creator takes the first reference (AddRef); it is the list's. Removal
// (DestroyEmbeddedObject: a delete, a cut, the table's end, a data-provider object that closed)
// unlinks the record, ends the view advise, Unadvises the connection it keeps, clears the object's
// client site, Closes the object and drops every interface, and then gives back the list's
// reference; the record itself is freed when its count reaches 0, so a server that still holds
// the site releases a record that stays valid and inert. ONCLOSE never removes its object inside
// the call: the removal is posted and runs once the server's call has returned.
//
// Security: an object that came with a file, the clipboard or a drop (OBJF_FOREIGN) runs its
// server only after the user answered yes to a question naming the server's user type and
// library (IDS_RUN_SERVER_QUESTION); the answer is kept for that server and table. Refused, the
// object stays the picture of its cache and its verbs beep. Static pictures run nothing.
#pragma once

#include <cstdint>

#include "exchange/ole/placement.h"
#include "platform/ole/ole2.h"
#include "platform/types.h"

struct TableRecord;
struct TransferRecord;

inline constexpr WORD OBJKIND_STATIC = 1;
inline constexpr WORD OBJKIND_EMBEDDED = 2;
inline constexpr WORD OBJKIND_LINKED = 5;

inline constexpr DWORD OBJF_SELECTED = 0x01;
inline constexpr DWORD OBJF_OPEN = 0x02;     // the server's window is shown; drawn hatched
inline constexpr DWORD OBJF_LISTED = 0x04;   // linked into the table's list
inline constexpr DWORD OBJF_FOREIGN = 0x08;  // came with a file, the clipboard or a drop
inline constexpr DWORD OBJF_REMOVED = 0x10;  // DestroyEmbeddedObject ran; only references remain

// Creation kinds of CreateEmbeddedObject.
inline constexpr int OBJCREATE_PASTE_STATIC = 1;  // source: IDataObject
inline constexpr int OBJCREATE_NEW = 2;           // source: CLSID
inline constexpr int OBJCREATE_FROM_FILE = 3;     // source: file name
inline constexpr int OBJCREATE_FROM_DATA = 4;     // source: IDataObject
inline constexpr int OBJCREATE_LINK_FILE = 6;     // source: file name
inline constexpr int OBJCREATE_PASTE_LINK = 7;    // source: IDataObject

inline constexpr WORD IDS_OBJECT_CREATE_FAILED = 5135;
inline constexpr WORD IDS_OBJECT_STORAGE_FAILED = 5136;
inline constexpr WORD IDS_PROVIDER_FAILED = 5138;
// "%s" user type, "%s" library: asked before a server runs for an object from outside.
inline constexpr WORD IDS_RUN_SERVER_QUESTION = 5130;

// The maker's data-provider application, whose objects pour their text into the cells.
inline constexpr CLSID CLSID_DataProvider{0x8E61A2F0, 0x3C55, 0x11C3, {0x9F, 0x3D, 0x6E, 0x2A, 0x18, 0xC4, 0xD0, 0xB7}};

class CCONTAINERCELL final : public IOleClientSite, public IAdviseSink {
 public:
  // A record with every field 0 (the plain constructor) or with `placement` copied (loading).
  CCONTAINERCELL();
  explicit CCONTAINERCELL(const ObjectPlacement& placement);

  // IUnknown, shared by both faces: IID_IUnknown and IID_IOleClientSite give the client-site
  // face, IID_IAdviseSink the advise-sink face, each with one AddRef.
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;  // at 0 the record is removed (when still live) and freed
  // IOleClientSite
  HRESULT SaveObject() override;
  HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) override;
  HRESULT GetContainer(IOleContainer** container) override;
  HRESULT ShowObject() override;
  HRESULT OnShowWindow(BOOL show) override;
  HRESULT RequestNewObjectLayout() override;
  // IAdviseSink
  void OnDataChange(FORMATETC* format, STGMEDIUM* medium) override;
  void OnViewChange(DWORD aspect, LONG lindex) override;
  void OnRename(IMoniker* moniker) override;
  void OnSave() override;
  void OnClose() override;

  CCONTAINERCELL* next = nullptr;  // drawn later, above
  CCONTAINERCELL* prev = nullptr;
  DWORD refCount = 0;
  WORD kind = 0;
  IUnknown* object = nullptr;
  IStorage* storage = nullptr;
  ILockBytes* lockBytes = nullptr;
  IOleObject* oleObject = nullptr;
  IViewObject* viewObject = nullptr;
  IMoniker* containerMoniker = nullptr;  // SetObjectHostNames
  DWORD flags = 0;
  ObjectPlacement placement{};
  HGLOBAL providerText = 0;                    // "BraxelCF" block of a data-provider object's text
  TransferRecord* pendingTransfer = nullptr;  // the transfer that offers this object, or null
  WORD sourceAvailable = 0;                    // for the Links dialog
  DWORD adviseConnection = 0;                  // IOleObject::Advise's connection, for Unadvise
  TableRecord* table = nullptr;                // the table whose list holds the record

 private:
  ~CCONTAINERCELL() = default;  // only Release frees a record
};

struct ObjectState {
  DWORD liveRecords = 0;     // CCONTAINERCELLs made and not yet freed (tests check it reaches 0)
  HWND postWindow = 0;       // receives the removals that ONCLOSE posts; made on first need
  HWND rememberedTableWindow = 0;  // a static drop's table window (the drop target sets it)
};
extern ObjectState objectState;
void ResetObjectStateForTests();
// Shut-down: the removals ONCLOSE posted and that never ran give back their references.
void DropPendingCloses();

// ---- the list of currentTable ----
void AppendObject(CCONTAINERCELL* cell);
void UnlinkObject(CCONTAINERCELL* cell);
// Tests: null when the list of `table` is sound (links both ways, tail, every member listed and
// not removed, the selected object in the list), else what is wrong.
const char* CheckObjectList(const TableRecord* table);
// The objects of the current table.
int CountTableObjects();

// ---- creation, loading, saving ----
// Makes the object of `kind` from `source` (a CLSID*, a file name or an IDataObject*) into `cell`,
// which the caller made and AddRef'd, anchors it at the cursor or at `point` (logical, sheet
// window), sets it up, appends and selects it. 1, or 0 after the message (5135, 5136 or 5138);
// on 0 the caller Releases the cell. `icon` is the HGLOBAL of a METAFILEPICT in its low word, or 0.
int CreateEmbeddedObject(int kind, const void* source, FORMATETC* format, DWORD icon, bool atPoint,
                         const POINT* point, CCONTAINERCELL* cell);
// The storage of the object: opened over `lockBytes` (transacted, exclusive, read-write), or a
// new compound file over a new block. 1, or 0 after message 5136.
int CreateObjectStorage(ILockBytes* lockBytes, CCONTAINERCELL* cell);
// Opens the storage over `lockBytes` and OleLoads the object (no server runs). 1 or 0.
int LoadEmbeddedObject(ILockBytes* lockBytes, CCONTAINERCELL* cell);
// Keeps `object`, takes its view and OLE interfaces, advises, names the host, asks the extent when
// the placement has none and appends the record. 1 or 0.
int SetupEmbeddedObject(IUnknown* object, FORMATETC* format, DWORD icon, CCONTAINERCELL* cell);
HRESULT CreateStaticObject(IDataObject* data, FORMATETC* format, IUnknown** out, CCONTAINERCELL* cell);
// Removes the object (the Life above); the record stays until its count reaches 0.
void DestroyEmbeddedObject(CCONTAINERCELL* cell);
// OleSave into the object's storage, SaveCompleted and Commit (only if current).
void SaveObjectToStorage(CCONTAINERCELL* cell);
int GetObjectStorageBlock(HGLOBAL* block, CCONTAINERCELL* cell);
int QueryObjectFormat(FORMATETC* format, CCONTAINERCELL* cell);
// Fills `medium` with the object's data for a transfer; an empty medium means not rendered.
void RenderObjectData(FORMATETC* format, STGMEDIUM* medium, CCONTAINERCELL* cell);

// ---- record 46 ----
// Writes record 46 of `cell` (null: the selected object) to the current output stream, with its
// anchor and offsets or with them 0. 1 when written, 0 when there is no object or no image.
int WriteObjectRecord(CCONTAINERCELL* cell, bool keepAnchor);
// Every object of the current table in list order, with its anchor.
void WriteTableObjects();
// Reads record 46 after its 4-byte header from the current input stream and reports in *length
// the bytes that follow the header (38 + the image size). Unless `styleOnly`, the image becomes
// an object of the current table, marked OBJF_FOREIGN; an image that does not fit in the stream
// or cannot become an object is dropped without a message.
void ReadObjectRecord(bool styleOnly, DWORD* length);

// ---- the security question ----
// 1 when the server of the object may run: a static picture never needs it; an object made here
// may; one from outside asks once per server and table (the answer is kept).
int ApproveObjectServer(CCONTAINERCELL* cell);
// The same for a class about to be run for data from outside (a drop or a paste of an object).
int ApproveServerClass(REFCLSID clsid);
// The question itself (the answer kept for the class and the current table).
int AskServerQuestion(REFCLSID clsid, const char* userType, const char* library);
// The platform's gate before a server of an object from outside runs: the same question.
BOOL ObjectServerGate(REFCLSID clsid, const char* userType, const char* serverPath, void* context);
// Forgets the answers kept for `table` (its objects went).
void ForgetServerAnswers(const TableRecord* table);

// Accessors.
bool IsObjectSelected(const CCONTAINERCELL* cell);
DWORD GetObjectSize(const CCONTAINERCELL* cell);  // MAKELONG(width, height), 16 bits each
void MakeObjectStatic(CCONTAINERCELL* cell);      // a cancelled link
