// OLE commands and dialogs (exchange/ole/commands.h).
#include "exchange/ole/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/cells.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "exchange/convert/converters.h"
#include "exchange/files/reader.h"
#include "exchange/ole/comhelp.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/transfer.h"
#include "exchange/ole/verbs.h"
#include "exchange/stream.h"
#include "platform/windows.h"
#include "render/geometry.h"

// Connects the current table with OLE: it turns a data object into paste choices, runs the Paste
// Special, Insert Object and Links dialogs, and imports text from the data provider.
// HandleOleCommand routes a window command to these. BuildPasteEntries refills pasteTable for each
// data object, so an index into the list holds only until the next build. Chosen data ends either
// as cells, through a native block and ReadTableRecords, or as a new CCONTAINERCELL handed to
// CreateEmbeddedObject. InitOleContainer must run before Paste Special relies on linkTypes, and
// ExitOleContainer frees the loaded texts.
PasteTable pasteTable;

namespace {

bool oleUiStarted = false;
// OLEUIPASTE_LINKTYPE1 in a paste entry refers to element 0 here, which stays 0 until
// InitOleContainer fills it.
UINT linkTypes[1] = {0};
// Paste entries keep pointers into these buffers, so the names have to outlive BuildPasteEntries;
// the next build overwrites them.
char converterNames[PASTE_ENTRY_ROOM][64];

// Loads a text once and keeps a heap copy, because paste entries hold the pointer after this
// returns. When malloc fails the caller gets an empty string and the next call tries again.
const char* PasteText(int id) {
  // The ids in use run from 4308 to 4313, so 4311 takes slot 3; a new id outside that run needs a
  // larger texts array.
  char*& slot = pasteTable.texts[id - 4308];
  if (slot == nullptr) {
    const char* text = LoadUiString(static_cast<WORD>(id));
    slot = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (slot != nullptr) std::strcpy(slot, text);
  }
  return slot != nullptr ? slot : "";
}

// Neither string is copied: name and result must stay valid as long as the entry. The -1 asks for
// the whole content instead of one page.
void AddEntry(WORD format, DWORD tymed, const char* name, const char* result, DWORD flags) {
  // A full table drops further entries silently, so those added last, such as the link entry, are
  // the first to be lost.
  if (pasteTable.count >= PASTE_ENTRY_ROOM) return;
  pasteTable.entries[pasteTable.count++] =
      OLEUIPASTEENTRY{FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, tymed}, name, result, flags, 0};
}

CLSID HostChartClass() {
  CLSID clsid{};
  CLSIDFromString(HOST_CHART_CLASS, &clsid);
  return clsid;
}

// The first entry the data object answers QueryGetData for, or -1.
int FirstAcceptedEntry(IDataObject* data) {
  BuildPasteEntries(CanEmbedDataObject(data) != 0);
  // The order of the table is the order of preference: native cells win over an embedded object,
  // that over converter formats, and these over pictures and links.
  for (int i = 0; i < pasteTable.count; ++i) {
    if (data->QueryGetData(&pasteTable.entries[i].fmtetc) == S_OK) return i;
  }
  return -1;
}

// Only the name is upper-cased, so tail must be given in capitals. For "sales.plx" and ".PLX" the
// lengths are 9 and 4, and the comparison starts at index 5.
bool EndsWith(const char* name, const char* tail) {
  const std::size_t n = std::strlen(name), t = std::strlen(tail);
  if (n < t) return false;
  for (std::size_t i = 0; i < t; ++i) {
    if (AnsiUpperChar(static_cast<unsigned char>(name[n - t + i])) != tail[i]) return false;
  }
  return true;
}

// A new, empty query document made by exclusive create in the temporary folder; its path into
// `path` (size bytes). false when none could be made.
bool MakeQueryDocument(char* path, std::size_t size) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
  // snprintf returns the length it needed, so a result of size or more means the path was cut off
  // and can't be used.
  if (std::snprintf(path, size, "%s/X~XXXXXXX.VKQ", folder) >= static_cast<int>(size)) return false;
  // The 4 is the length of ".VKQ", which mkstemps leaves in place while it replaces the X
  // characters before it.
  const int fd = mkstemps(path, 4);
  if (fd < 0) return false;
  // Only the existing, empty file and its name are needed; the provider opens it again by path.
  close(fd);
  return true;
}

// The table's selectedObject pointer alone is not enough: the object counts as selected only while
// its own OBJF_SELECTED flag is set too.
CCONTAINERCELL* CurrentSelectedObject() {
  TableRecord* table = tables.currentTable;
  auto* cell = table != nullptr ? static_cast<CCONTAINERCELL*>(table->selectedObject) : nullptr;
  return cell != nullptr && (cell->flags & OBJF_SELECTED) != 0 ? cell : nullptr;
}

// ---- the link container of the Links dialog ----

class COLEUILINKCONTAINER final : public IOleUILinkContainer {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    return AnswerSingleInterface(this, riid, IID_IOleUILinkContainer, out);
  }
  // The count starts at 0, so whoever creates the container must call AddRef before handing it on;
  // the Release that brings the count back to 0 deletes it.
  ULONG AddRef() override { return ++refCount; }
  ULONG Release() override {
    if (refCount == 0) return 0;
    if (--refCount != 0) return refCount;
    delete this;
    return 0;
  }
  // A link of 0 starts at the table's first object, any other value continues after that object.
  // Objects of other kinds are skipped, and 0 ends the enumeration.
  OLEUILINK GetNextLink(OLEUILINK link) override {
    if (tables.currentTable == nullptr) return 0;
    auto* cell = link == 0 ? static_cast<CCONTAINERCELL*>(tables.currentTable->objects) : Cell(link)->next;
    for (; cell != nullptr; cell = cell->next) {
      if (cell->kind == OBJKIND_LINKED) return reinterpret_cast<OLEUILINK>(cell);
    }
    return 0;
  }
  HRESULT SetLinkUpdateOptions(OLEUILINK link, DWORD options) override {
    IOleLink* ole = nullptr;
    if (link == 0) return E_FAIL;
    if (const HRESULT result = GetObjectInterface(link, IID_IOleLink, reinterpret_cast<void**>(&ole)); result != S_OK) return result;
    const HRESULT result = ole->SetUpdateOptions(options);
    ole->Release();
    return result;
  }
  HRESULT GetLinkUpdateOptions(OLEUILINK link, DWORD* options) override {
    IOleLink* ole = nullptr;
    if (link == 0) return E_FAIL;
    if (const HRESULT result = GetObjectInterface(link, IID_IOleLink, reinterpret_cast<void**>(&ole)); result != S_OK) return result;
    const HRESULT result = ole->GetUpdateOptions(options);
    ole->Release();
    return result;
  }
  // Replaces the source of a link. With validate the name is parsed and resolved by OLE; without
  // it the name is only split at fileLength into file and item, so a source that doesn't exist yet
  // is accepted.
  HRESULT SetLinkSource(OLEUILINK link, char* name, ULONG fileLength, ULONG* eaten, BOOL validate) override {
    if (link == 0) return E_FAIL;
    CCONTAINERCELL* cell = Cell(link);
    // Cleared first, so that every failing exit below leaves the link marked unavailable; only the
    // successful end sets it again.
    cell->sourceAvailable = 0;
    IOleLink* ole = nullptr;
    const HRESULT got = GetObjectInterface(link, IID_IOleLink, reinterpret_cast<void**>(&ole));
    IMoniker* moniker = nullptr;
    CLSID clsid = CLSID_NULL;
    const int made = validate ? ParseLinkDisplayName(name, eaten, &moniker, &clsid) : MakeFileItemMoniker(name, fileLength, &moniker);
    if (made == 0) {
      if (ole != nullptr) ole->Release();
      return E_FAIL;
    }
    // The moniker was made before this test, so it has to be released here as well.
    if (got != S_OK || ole == nullptr) {
      if (moniker != nullptr) moniker->Release();
      return E_FAIL;
    }
    HRESULT result = S_OK;
    if (moniker != nullptr) {
      result = ole->SetSourceMoniker(moniker, clsid);
      moniker->Release();
    } else {
      result = ole->SetSourceDisplayName(name);
    }
    ole->Release();
    // S_FALSE tells the caller that the name was understood but the link object refused it, unlike
    // the E_FAIL exits above.
    if (result != S_OK) return S_FALSE;
    RedrawEmbeddedObject(cell);
    cell->sourceAvailable = 1;
    return S_OK;
  }
  // Each output pointer may be null when the caller doesn't want that value. Strings returned here
  // are allocated by the OLE object and belong to the caller, who frees them with the COM
  // allocator.
  HRESULT GetLinkSource(OLEUILINK link, char** name, ULONG* fileLength, char** fullType, char** shortType,
                        BOOL* available, BOOL* selected) override {
    if (link == 0) return E_FAIL;
    CCONTAINERCELL* cell = Cell(link);
    if (available != nullptr) *available = cell->sourceAvailable != 0 ? TRUE : FALSE;
    if (selected != nullptr) *selected = IsObjectSelected(cell) ? TRUE : FALSE;
    IOleLink* ole = nullptr;
    if (const HRESULT result = GetObjectInterface(link, IID_IOleLink, reinterpret_cast<void**>(&ole)); result != S_OK) return result;
    // Cleared before the queries, so a source without a moniker yields null type names and a file
    // length of 0 rather than stale values.
    if (name != nullptr) *name = nullptr;
    if (fullType != nullptr) *fullType = nullptr;
    if (shortType != nullptr) *shortType = nullptr;
    if (fileLength != nullptr) *fileLength = 0;
    IMoniker* moniker = nullptr;
    if (ole->GetSourceMoniker(&moniker) == S_OK && moniker != nullptr) {
      if (cell->oleObject != nullptr) {
        if (fullType != nullptr) cell->oleObject->GetUserType(USERCLASSTYPE_FULL, fullType);
        if (shortType != nullptr) cell->oleObject->GetUserType(USERCLASSTYPE_SHORT, shortType);
      }
      // The length of the file part lets the dialog split the display name into file and item, the
      // same split that SetLinkSource gets back as fileLength.
      if (fileLength != nullptr) *fileLength = OleStdGetLenFilePrefixOfMoniker(moniker);
      moniker->Release();
    }
    const HRESULT result = name != nullptr ? ole->GetSourceDisplayName(name) : S_OK;
    ole->Release();
    return result;
  }
  HRESULT OpenLinkSource(OLEUILINK link) override {
    if (link != 0) DoObjectVerb(Cell(link), OLEIVERB_OPEN);
    return S_OK;
  }
  // Asks the linked object to refresh itself and records in sourceAvailable whether that worked,
  // which GetLinkSource then reports. The message box appears only when the caller asks for it;
  // the result is returned either way.
  HRESULT UpdateLink(OLEUILINK link, BOOL errorMessage, BOOL) override {
    if (link == 0) return E_FAIL;
    CCONTAINERCELL* cell = Cell(link);
    IOleLink* ole = nullptr;
    HRESULT result = GetObjectInterface(link, IID_IOleLink, reinterpret_cast<void**>(&ole));
    if (result != S_OK) return result;
    IOleObject* object = nullptr;
    result = ole->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
    if (result == S_OK && object != nullptr) {
      // An update runs the link's server: one from outside only once the user allowed it.
      if (ApproveObjectServer(cell) == 0) {
        result = E_FAIL;
      } else {
        // S_OK means the cached data is current, so Update, which can be slow because it reaches
        // the source, is left out.
        result = object->IsUpToDate();
        if (result != S_OK) result = object->Update();
      }
      object->Release();
      RedrawEmbeddedObject(cell);
    }
    cell->sourceAvailable = result == S_OK ? 1 : 0;
    ole->Release();
    if (result != S_OK && errorMessage) ShowMessage(lifecycle.hostFrameWindow, IDS_LINK_UPDATE_FAILED);
    return result;
  }
  // Breaks the link for good: the source moniker is cleared first, while the object still answers
  // IOleLink, and then the cell becomes static.
  HRESULT CancelLink(OLEUILINK link) override {
    if (link == 0) return E_FAIL;
    IOleLink* ole = nullptr;
    if (GetObjectInterface(link, IID_IOleLink, reinterpret_cast<void**>(&ole)) != S_OK || ole == nullptr) return E_FAIL;
    ole->SetSourceMoniker(nullptr, CLSID_NULL);
    ole->Release();
    MakeObjectStatic(Cell(link));
    return S_OK;
  }

  // On S_OK the caller owns one reference in *out. The reference taken by GetObjectUnknown is
  // dropped here whether or not the interface was found.
  HRESULT GetObjectInterface(OLEUILINK link, REFIID riid, void** out) {
    *out = nullptr;
    IUnknown* unknown = nullptr;
    GetObjectUnknown(&unknown, Cell(link));
    if (unknown == nullptr) return E_FAIL;
    const HRESULT result = unknown->QueryInterface(riid, out);
    unknown->Release();
    return result;
  }
  // A link handle is simply the cell's address, with no lookup behind it, so it is valid only
  // while that cell exists.
  static CCONTAINERCELL* Cell(OLEUILINK link) { return reinterpret_cast<CCONTAINERCELL*>(link); }

  DWORD refCount = 0;
};

}  // namespace

// ---- start, paste entries and tests ------------------------------------------------------------

void InitOleContainer() {
  oleUiStarted = true;
  OleUIInitialize(lifecycle.resourceInstance);
  linkTypes[0] = OleClipboardFormats().linkSource;
}

namespace {
// The entry count goes to 0 together with the texts, because entries hold pointers to them;
// BuildPasteEntries must run before the table is read again.
void FreePasteTexts() {
  for (char*& text : pasteTable.texts) {
    std::free(text);
    text = nullptr;
  }
  pasteTable.count = 0;
}
}  // namespace

// The Paste Special texts loaded on demand go with the container: the module may be unloaded next.
void ExitOleContainer() {
  if (oleUiStarted && OleUIUninitialize()) oleUiStarted = false;
  oleUiStarted = false;
  FreePasteTexts();
}

void ResetOleContainerForTests() {
  FreePasteTexts();
  oleUiStarted = false;
}

// Rebuilds the list in order of preference. Native cells must stay at index 0, since
// RunPasteSpecialDialog skips that entry. With allowed set, two converter formats and enough room,
// index 1 is the embedded object, 2 and 3 the converters, 4 to 6 the pictures and 7 the link.
void BuildPasteEntries(bool allowed) {
  const OleFormats& formats = OleClipboardFormats();
  pasteTable.count = 0;
  AddEntry(lifecycle.cfBraxel, TYMED_HGLOBAL, nullptr, nullptr, 0);
  if (allowed) AddEntry(formats.embeddedObject, TYMED_ISTORAGE, PasteText(4313), "%s", OLEUIPASTE_PASTE | OLEUIPASTE_ENABLEICON);
  int slot = 0;
  // Each call returns the format after the one passed in, 0 ending the walk. The bound on slot
  // protects converterNames; AddEntry guards the entries separately.
  for (WORD format = NextConverterClipboardFormat(0, true); format != 0 && slot < PASTE_ENTRY_ROOM;
       format = NextConverterClipboardFormat(format, true), ++slot) {
    char second[64];
    GetConverterFormatNames(format, converterNames[slot], second, sizeof converterNames[slot], true);
    AddEntry(format, TYMED_HGLOBAL, converterNames[slot], "", OLEUIPASTE_PASTEONLY);
  }
  AddEntry(CF_METAFILEPICT, TYMED_MFPICT, PasteText(4309), PasteText(4308), OLEUIPASTE_PASTEONLY);
  AddEntry(CF_DIB, TYMED_HGLOBAL, PasteText(4311), PasteText(4308), OLEUIPASTE_PASTEONLY);
  AddEntry(CF_BITMAP, TYMED_GDI, PasteText(4310), PasteText(4308), OLEUIPASTE_PASTEONLY);
  if (allowed) AddEntry(formats.linkSource, TYMED_ISTREAM, PasteText(4312), "%s", OLEUIPASTE_LINKTYPE1 | OLEUIPASTE_ENABLEICON);
}

FORMATETC EmbeddedObjectPasteFormat() {
  return FORMATETC{OleClipboardFormats().embeddedObject, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
}

// Answers 0 for null data and for the host's chart class, so that BuildPasteEntries leaves out
// both the embedding and the link entry. Data without a readable descriptor may be embedded.
int CanEmbedDataObject(IDataObject* data) {
  if (data == nullptr) return 0;
  STGMEDIUM medium{};
  const HGLOBAL descriptor = OleStdGetData(data, OleClipboardFormats().objectDescriptor, nullptr, DVASPECT_CONTENT, &medium);
  if (descriptor == 0) return 1;
  int answer = 1;
  // An object descriptor starts with a 4-byte size and the 16-byte class id, so 20 bytes are the
  // least that can be read.
  if (GlobalSize(descriptor) >= 20) {
    if (const auto* bytes = static_cast<const BYTE*>(GlobalLock(descriptor)); bytes != nullptr) {
      CLSID clsid{};
      // The class id is read field by field as little-endian: 4 bytes at offset 4, 2 at 8, 2 at 10
      // and the last 8 unchanged from 12.
      clsid.Data1 = ReadLE32(bytes + 4);
      clsid.Data2 = ReadLE16(bytes + 8);
      clsid.Data3 = ReadLE16(bytes + 10);
      std::memcpy(clsid.Data4, bytes + 12, 8);
      CLSID chart = HostChartClass(), progChart{};
      // The class is compared with the fixed id and also with the one registered under the program
      // name, which may differ or be absent.
      if (IsEqualCLSID(clsid, chart) || (CLSIDFromProgID("Plexgraph", &progChart) == S_OK && IsEqualCLSID(clsid, progChart))) {
        answer = 0;
      }
      GlobalUnlock(descriptor);
    }
  }
  ReleaseStgMedium(&medium);
  return answer;
}

int CanPasteFromOleClipboard() {
  IDataObject* data = nullptr;
  if (OleGetClipboard(&data) != S_OK || data == nullptr) return 0;
  const int entry = FirstAcceptedEntry(data);
  data->Release();
  return entry >= 0 ? 1 : 0;
}

// Fills *chosen only when it returns 1. The test rebuilds pasteTable, so the format is copied out
// instead of returning an index.
int CanAcceptDataObject(IDataObject* data, FORMATETC* chosen) {
  if (data == nullptr) return 0;
  const int entry = FirstAcceptedEntry(data);
  if (entry < 0) return 0;
  *chosen = pasteTable.entries[entry].fmtetc;
  return 1;
}

int HasLinkedObjects() {
  if (tables.currentTable == nullptr) return 0;
  for (auto* cell = static_cast<CCONTAINERCELL*>(tables.currentTable->objects); cell != nullptr; cell = cell->next) {
    if (cell->kind == OBJKIND_LINKED) return 1;
  }
  return 0;
}

// Decides in RunPasteSpecialDialog whether the data becomes cells or an object. Format 0 is turned
// away first so that it can't match an id that is itself 0.
bool IsPasteableAsCells(WORD format) {
  if (format == 0) return false;
  if (format == lifecycle.cfBraxel) return true;
  if (format == RegisterClipboardFormat("BraxelTable")) return true;
  return HasConverterFormat(format, true);
}

// ---- native blocks -----------------------------------------------------------------------------

int ReadBlockRange(HGLOBAL block, CellRange* range, std::int16_t* kind) {
  if (block == 0) return 0;
  // Becomes 1 only after the range was read, so *range and *kind have meaning only when 1 is
  // returned.
  int ok = 0;
  StreamScope scope;
  scope.Run([&] {
    if (scope.Open(static_cast<std::uintptr_t>(block), 6) == nullptr) return;
    if (IsTableStream()) {
      *kind = ReadStreamRange(range);
      ok = 1;
    }
    scope.Close();
  });
  return ok;
}

// Pastes the block with its upper left cell at column and row, whatever place it was copied from.
// The block stays the caller's. Returns what ReadTableRecords reports, or 0 when nothing was read.
int PasteNativeBlockAt(HGLOBAL block, std::int16_t column, std::int16_t row) {
  TableRecord* table = tables.currentTable;
  if (block == 0 || table == nullptr) return 0;
  int pasted = 0;
  StreamScope scope;
  scope.Run([&] {
    if (scope.Open(static_cast<std::uintptr_t>(block), 6) == nullptr || !IsTableStream()) return;
    CellRange data{};
    std::int16_t kind = ReadStreamRange(&data);
    // A block holding a whole table or an object is placed as a plain cell range, so that it lands
    // at the target position.
    if (kind == SEL_TABLE || kind == SEL_OBJECT) kind = SEL_CELLS;
    // The target has the size of the source, cut at the sheet's edge: columns 2 to 4 pasted at
    // column 10 give 10 + 4 - 2 = 12 as the right column.
    const CellRange target{column, row, static_cast<std::int16_t>(std::min<int>(MAX_COLUMNS, column + data.right - data.left)),
                           static_cast<std::int16_t>(std::min<int>(MAX_ROWS, row + data.bottom - data.top))};
    const PasteSpecialOptions options{};
    pasted = ReadTableRecords(&target, &data, SEL_CELLS, kind, &options, 0);
    scope.Close();
  });
  if (pasted != 0) {
    table->dataChanged = 1;
    InvalidateCellArea();
  }
  return pasted;
}

// Imports foreign data into a temporary table and writes that out as a native block, leaving the
// user's table alone. The caller frees the returned block; 0 means the conversion failed, and
// *range is then not to be used.
HGLOBAL ConvertToNativeBlock(HGLOBAL block, WORD format, CellRange* range) {
  if (block == 0 || PushTempTable() == 0) return 0;
  HGLOBAL result = 0;
  if (ImportBlockViaConverter(format, block, 0) != 0) {
    *range = CellRange{1, 1, std::max<std::int16_t>(tables.currentTable->lastUsedColumn, 1), std::max<std::int16_t>(GetLastUsedRow(), 1)};
    result = WriteNativeBlock(SEL_CELLS, range, 2);
  }
  // The block is written before this, while the temporary table is still the current one. Each
  // successful push needs this pop, also after a failed import.
  PopTempTable();
  return result;
}

// ---- the dialogs -------------------------------------------------------------------------------

int RunPasteSpecialDialog() {
  IDataObject* data = nullptr;
  if (OleGetClipboard(&data) != S_OK || data == nullptr) return 0;
  BuildPasteEntries(CanEmbedDataObject(data) != 0);
  OLEUIPASTESPECIAL record{};
  record.cbStruct = 54;
  record.dwFlags = PSF_SELECTPASTE | PSF_DISABLEDISPLAYASICON;
  record.hWndOwner = lifecycle.hostFrameWindow;
  char caption[256];
  std::snprintf(caption, sizeof caption, "%s", LoadUiString(4307));
  record.lpszCaption = caption;
  record.lpSrcDataObj = data;
  // Entry 0, the native cells, is held back from the dialog, so the count is one less and the
  // selected index is one too low for pasteTable.
  record.arrPasteEntries = &pasteTable.entries[1];
  record.cPasteEntries = pasteTable.count - 1;
  record.arrLinkTypes = linkTypes;
  record.cLinkTypes = 1;
  if (OleUIPasteSpecial(&record) != OLEUI_OK) {
    data->Release();
    return 1;
  }
  // Index 0 in the dialog is entry 1 of the table.
  const int chosen = record.nSelectedIndex + 1;
  if (record.nSelectedIndex < 0 || chosen >= pasteTable.count) {
    if (record.hMetaPict != 0) OleUIMetafilePictIconFree(record.hMetaPict);
    data->Release();
    return 0;
  }
  FORMATETC fmt = pasteTable.entries[chosen].fmtetc;
  // A link stays an object even if its format could be read as cells.
  if (!record.fLink && IsPasteableAsCells(fmt.cfFormat)) {
    FORMATETC cells{fmt.cfFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&cells, &medium) == S_OK && medium.tymed == TYMED_HGLOBAL && medium.hGlobal != 0) {
      CellRange range{};
      // Native data is used directly from the medium, while other formats give a new block. Only
      // the new one is freed below; the medium's own goes with ReleaseStgMedium.
      HGLOBAL native = fmt.cfFormat == lifecycle.cfBraxel ? medium.hGlobal : ConvertToNativeBlock(medium.hGlobal, fmt.cfFormat, &range);
      TableRecord* table = tables.currentTable;
      if (native != 0) PasteNativeBlockAt(native, table->cursorColumn, table->cursorRow);
      if (native != 0 && native != medium.hGlobal) GlobalFree(native);
    }
    ReleaseStgMedium(&medium);
  } else {
    // A link request comes first, then the embedded-object format; every other format is pasted as
    // a static picture.
    const int kind = record.fLink ? OBJCREATE_PASTE_LINK
                                  : fmt.cfFormat == OleClipboardFormats().embeddedObject ? OBJCREATE_FROM_DATA : OBJCREATE_PASTE_STATIC;
    DWORD icon = 0;
    // The icon picture is used only if the user ticked the box. It is freed at the end of the
    // function in either case.
    if ((record.dwFlags & PSF_CHECKDISPLAYASICON) != 0 && record.hMetaPict != 0) {
      fmt.dwAspect = DVASPECT_ICON;
      icon = record.hMetaPict;
    }
    auto* cell = new (std::nothrow) CCONTAINERCELL();
    if (cell != nullptr) {
      cell->AddRef();
      // The reference taken above is dropped only on failure, which deletes the unused cell; after
      // success it stays with the object.
      if (CreateEmbeddedObject(kind, data, &fmt, icon, false, nullptr, cell) == 0) cell->Release();
    }
  }
  if (record.hMetaPict != 0) OleUIMetafilePictIconFree(record.hMetaPict);
  data->Release();
  return 1;
}

int RunInsertObjectDialog() {
  // Charts of the host are kept out of the list of creatable classes. The second element counts
  // only if the program name is registered, hence the separate count.
  CLSID excluded[2] = {HostChartClass(), CLSID_NULL};
  UINT excludedCount = 1;
  if (CLSIDFromProgID("Plexgraph", &excluded[1]) == S_OK) excludedCount = 2;
  char file[256] = "";
  OLEUIINSERTOBJECT record{};
  record.cbStruct = 100;
  record.dwFlags = IOF_SELECTCREATENEW | IOF_DISABLEDISPLAYASICON;
  record.hWndOwner = lifecycle.hostFrameWindow;
  record.lpszFile = file;
  record.cchFile = sizeof file;
  record.cClsidExclude = excludedCount;
  record.lpClsidExclude = excluded;
  if (OleUIInsertObject(&record) != OLEUI_OK) return 0;
  FORMATETC fmt{0, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
  int kind = OBJCREATE_NEW;
  // What source points to depends on kind: a class id for OBJCREATE_NEW, a file name for the two
  // file kinds.
  const void* source = &record.clsid;
  if ((record.dwFlags & IOF_SELECTCREATENEW) == 0) {
    // The class exclusion covers only new objects, so a chart chosen as a file has to be refused
    // by its extension.
    if (EndsWith(file, ".PLX")) {
      ShowMessage(tables.currentTable != nullptr ? tables.currentTable->tableWindow : 0, IDS_CHART_REFUSED);
      if (record.hMetaPict != 0) OleUIMetafilePictIconFree(record.hMetaPict);
      return 0;
    }
    kind = (record.dwFlags & IOF_CHECKLINK) != 0 ? OBJCREATE_LINK_FILE : OBJCREATE_FROM_FILE;
    source = file;
  }
  DWORD icon = 0;
  if ((record.dwFlags & IOF_CHECKDISPLAYASICON) != 0 && record.hMetaPict != 0) {
    fmt.dwAspect = DVASPECT_ICON;
    icon = record.hMetaPict;
  }
  // A query file that is inserted, not linked, is run at once and its result pasted as text cells,
  // so no object is created.
  if (kind == OBJCREATE_FROM_FILE && file[0] != '\0' && EndsWith(file, ".VKQ")) {
    if (record.hMetaPict != 0) OleUIMetafilePictIconFree(record.hMetaPict);
    return ImportDataProviderFile(lifecycle.hostFrameWindow, file);
  }
  auto* cell = new (std::nothrow) CCONTAINERCELL();
  if (cell != nullptr) {
    cell->AddRef();
    if (CreateEmbeddedObject(kind, source, &fmt, icon, false, nullptr, cell) == 0) cell->Release();
  }
  if (record.hMetaPict != 0) OleUIMetafilePictIconFree(record.hMetaPict);
  return 1;
}

void RunLinksDialog() {
  auto* container = new (std::nothrow) COLEUILINKCONTAINER();
  if (container == nullptr) return;
  // Holds the container during the dialog; without it, the dialog's own last Release would delete
  // it before the Release below.
  container->AddRef();
  OLEUIEDITLINKS record{};
  record.cbStruct = 34;
  record.hWndOwner = lifecycle.hostFrameWindow;
  record.lpOleUILinkContainer = container;
  OleUIEditLinks(&record);
  container->Release();  // freed once the dialog let go of its references
}

IOleUILinkContainer* MakeLinkContainerForTests() {
  auto* container = new COLEUILINKCONTAINER();
  container->AddRef();
  return container;
}

int CopyObjectToOleClipboard() { return CopyToOleClipboard(false, true); }

// ---- the data provider ----------------------------------------------------------------------------

void CreateProviderObject() {
  auto* cell = new (std::nothrow) CCONTAINERCELL();
  if (cell == nullptr) return;
  cell->AddRef();
  FORMATETC fmt{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  // The provider is created as a new embedded object with its text format; as in the dialogs, a
  // failed creation drops the only reference.
  if (CreateEmbeddedObject(OBJCREATE_NEW, &CLSID_DataProvider, &fmt, 0, false, nullptr, cell) == 0) cell->Release();
}

// Null creates a provider object in the table. A name starting with '*' starts from a new, empty
// query document, and any other name opens that file; in both of these cases the provider's text
// is pasted at the cursor. Returns 1 for pasted cells, or always for null.
int ImportDataProviderFile(HWND, const char* name) {
  if (name == nullptr) {
    CreateProviderObject();
    return 1;
  }
  TableRecord* table = tables.currentTable;
  const HWND owner = table != nullptr ? table->tableWindow : 0;
  FORMATETC fmt{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  ILockBytes* lockBytes = nullptr;
  IStorage* storage = nullptr;
  // The provider needs a storage to live in; this one is in memory, and TRUE frees that memory
  // with the last reference to lockBytes.
  if (CreateILockBytesOnHGlobal(0, TRUE, &lockBytes) != S_OK || lockBytes == nullptr) return 0;
  if (StgCreateDocfileOnILockBytes(lockBytes, STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   &storage) != S_OK) {
    lockBytes->Release();
    return 0;
  }
  char temporary[512] = "";
  const char* document = name;
  if (name[0] == '*') {
    if (!MakeQueryDocument(temporary, sizeof temporary)) {
      storage->Release();
      lockBytes->Release();
      ShowMessage(owner, IDS_PROVIDER_FAILED);
      return 0;
    }
    document = temporary;
  }
  IUnknown* object = nullptr;
  const HRESULT created = OleCreateFromFile(CLSID_DataProvider, document, IID_IUnknown, OLERENDER_FORMAT, &fmt, nullptr,
                                            storage, reinterpret_cast<void**>(&object));
  if (temporary[0] != '\0') unlink(temporary);  // only the file this call made
  bool pasted = false;
  // From here on failures are only recorded, so that the object, storage and lock bytes are
  // released on every path before the message is shown.
  bool failed = created != S_OK || object == nullptr;
  if (!failed) {
    IDataObject* data = nullptr;
    failed = object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)) != S_OK || data == nullptr;
    if (!failed) {
      STGMEDIUM medium{};
      failed = data->GetData(&fmt, &medium) != S_OK || medium.tymed != TYMED_HGLOBAL || medium.hGlobal == 0;
      if (!failed) {
        const auto* text = static_cast<const char*>(GlobalLock(medium.hGlobal));
        if (text != nullptr) {
          // strnlen bounds the text by the block's size, so a block without a closing NUL is not
          // read past its end.
          const CellRange range = PasteTextAtCursor(text, static_cast<DWORD>(strnlen(text, GlobalSize(medium.hGlobal))));
          GlobalUnlock(medium.hGlobal);
          // An empty range, with its right column left of its left one, means nothing was pasted;
          // this returns 0 but shows no message.
          pasted = range.right >= range.left;
          if (pasted) InvalidateCellArea();
        }
      }
      ReleaseStgMedium(&medium);
      data->Release();
    }
  }
  if (object != nullptr) {
    IOleObject* ole = nullptr;
    if (object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)) == S_OK && ole != nullptr) {
      // The provider is closed without saving, since the object served only to deliver its text.
      ole->Close(OLECLOSE_NOSAVE);
      ole->Release();
    }
    object->Release();
  }
  storage->Release();
  lockBytes->Release();
  if (failed) ShowMessage(owner, IDS_PROVIDER_FAILED);
  return pasted ? 1 : 0;
}

// ---- link names --------------------------------------------------------------------------------

int ParseLinkDisplayName(const char* name, ULONG* eaten, IMoniker** moniker, CLSID* clsid) {
  *moniker = nullptr;
  *clsid = CLSID_NULL;
  IBindCtx* context = nullptr;
  if (CreateBindCtx(0, &context) != S_OK || context == nullptr) return 0;
  const HRESULT parsed = MkParseDisplayName(context, name, eaten, moniker);
  if (parsed != S_OK || *moniker == nullptr) {
    context->Release();
    return 0;
  }
  IOleObject* object = nullptr;
  // Binding serves only to learn the class. If it fails the name still counts as parsed, and
  // *clsid stays CLSID_NULL for SetSourceMoniker.
  if ((*moniker)->BindToObject(context, nullptr, IID_IOleObject, reinterpret_cast<void**>(&object)) == S_OK && object != nullptr) {
    object->GetUserClassID(clsid);
    object->Release();
  }
  context->Release();
  return 1;
}

// Builds a file moniker, joined with an item moniker if the name goes on. For "book.xls\R1C1" with
// fileLength 8, the file is "book.xls", the character at 8 is skipped and the item is "R1C1". The
// caller owns the result.
int MakeFileItemMoniker(const char* name, ULONG fileLength, IMoniker** moniker) {
  *moniker = nullptr;
  const std::size_t length = std::strlen(name);
  const std::size_t fileChars = std::min<std::size_t>(std::min<std::size_t>(fileLength, length), 255);
  const std::string filePart(name, fileChars);
  IMoniker* file = nullptr;
  if (CreateFileMoniker(filePart.c_str(), &file) != S_OK || file == nullptr) return 0;
  // Nothing follows the file part, or only the separator, so the file moniker alone is the answer
  // and its reference passes to the caller.
  if (fileChars >= length || fileChars + 1 >= length) {
    *moniker = file;
    return 1;
  }
  const std::string item(name + fileChars + 1, std::min<std::size_t>(length - fileChars - 1, 255));
  IMoniker* itemMoniker = nullptr;
  if (CreateItemMoniker("\\", item.c_str(), &itemMoniker) != S_OK || itemMoniker == nullptr) {
    file->Release();
    return 0;
  }
  const HRESULT joined = CreateGenericComposite(file, itemMoniker, moniker);
  // The composite keeps its own references to both parts, so these are released whether or not the
  // joining succeeded.
  file->Release();
  itemMoniker->Release();
  if (joined != S_OK || *moniker == nullptr) {
    *moniker = nullptr;
    return 0;
  }
  return 1;
}

// ---- the table window's commands -----------------------------------------------------------------

int HandleOleCommand(HWND tableWindow, WORD command) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || table->tableWindow != tableWindow) return 0;
  CCONTAINERCELL* selected = CurrentSelectedObject();
  switch (command) {
    case IDM_PASTE_SPECIAL:
      if (table->editing != 0 || IsClipboardFormatAvailable(lifecycle.cfBraxel)) return 0;  // the table's own dialog
      RunPasteSpecialDialog();
      return 1;
    case IDM_INSERT_OBJECT:
      RunInsertObjectDialog();
      return 1;
    case IDM_LINKS:
      RunLinksDialog();
      return 1;
    case IDM_INSERT_QUERY:
    case IDM_INSERT_QUERY_FILE:
      if (table->editing != 0) return 1;
      // Null makes ImportDataProviderFile create a provider object, while the leading '*' makes it
      // run a new, empty query document.
      ImportDataProviderFile(lifecycle.hostFrameWindow, command == IDM_INSERT_QUERY ? nullptr : "*.vkq");
      return 1;
    case IDM_OBJECT_COPY:
      if (selected != nullptr) CopyObjectToOleClipboard();
      return 1;
    case IDM_OBJECT_CUT:
      // The object is removed only after the copy succeeded, so a failed copy loses nothing.
      if (selected != nullptr && CopyObjectToOleClipboard() != 0) RemoveSelectedObject(true);
      return 1;
    case IDM_OBJECT_DELETE:
      RemoveSelectedObject(false);
      return 1;
    case IDM_COPY:
      // Without a selected object, or while a cell is being edited, the command means the cells or
      // the edit text and is passed back.
      if (selected == nullptr || table->editing != 0) return 0;
      CopyObjectToOleClipboard();
      return 1;
    case IDM_CUT:
    case IDM_DELETE:
      if (selected == nullptr || table->editing != 0) return 0;
      if (CopyObjectToOleClipboard() != 0) RemoveSelectedObject(false);
      return 1;
    case IDM_CLEAR:
      if (selected == nullptr || table->editing != 0) return 0;
      RemoveSelectedObject(false);
      return 1;
    case IDM_UPDATE:
      // Update applies only to a table embedded in another document; otherwise the command is left
      // to the table.
      if (TableOleState* state = CurrentOleState(); state != nullptr && state->embeddingMode == EMBED_EMBEDDED) {
        UpdateContainer(state);
        return 1;
      }
      return 0;
    default:
      if (command >= IDM_OBJECT_VERB_FIRST && command <= IDM_OBJECT_VERB_LAST) {
        // The verb number is the command's distance from the first id, so IDM_OBJECT_VERB_FIRST +
        // 2 runs verb 2.
        ActivateSelectedObject(command - IDM_OBJECT_VERB_FIRST);
        return 1;
      }
      return 0;
  }
}
