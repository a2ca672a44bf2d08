// Names, verbs, descriptors, object blocks and the data-provider import of embedded objects
// (exchange/ole/verbs.h).
#include "exchange/ole/verbs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cells.h"
#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/table.h"
#include "exchange/files/writer.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/transfer.h"
#include "exchange/stream.h"
#include "platform/suite/oleui.h"
#include "platform/windows.h"
#include "render/geometry.h"

// Runs an embedded object's verbs, writes table or object data into native blocks, and turns a
// data provider's text into cells. The text is either fetched and kept on the object by
// FetchProviderText for ImportProviderText to paste later, or taken at once from a dropped data
// object by ImportProviderData. Both routes end in PasteTextAtCursor, which starts at the current
// table's cursor, so each sets the cursor first where it has a position. dropPoint must hold the
// drop position before ImportProviderData is called.
POINT dropPoint{0, 0};

namespace {

// Filled on the first call of OleClipboardFormats; a zero embeddedObject marks it as not yet
// registered.
OleFormats formats;

CCONTAINERCELL* SelectedCell() {
  return tables.currentTable != nullptr ? static_cast<CCONTAINERCELL*>(tables.currentTable->selectedObject) : nullptr;
}

bool IsProvider(IUnknown* object) {
  if (object == nullptr) return false;
  IPersist* persist = nullptr;
  if (object->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)) != S_OK || persist == nullptr) return false;
  CLSID clsid{};
  // The class id alone decides. An object without IPersist, or one that fails to give its id,
  // simply does not count as a provider.
  const bool provider = persist->GetClassID(&clsid) == S_OK && IsEqualCLSID(clsid, CLSID_DataProvider);
  persist->Release();
  return provider;
}

// The CF_TEXT of a data object as a new text block (GlobalAlloc), or 0.
HGLOBAL GetTextBlock(IDataObject* data) {
  FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (data == nullptr || data->GetData(&text, &medium) != S_OK) return 0;
  HGLOBAL copy = 0;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != 0) {
    const DWORD size = GlobalSize(medium.hGlobal);
    const void* source = GlobalLock(medium.hGlobal);
    // The extra byte holds a terminator of our own, since the supplied data may lack one and
    // PasteTextBlock measures the text with strlen.
    copy = source != nullptr ? GlobalAlloc(GMEM_MOVEABLE, size + 1) : 0;
    if (copy != 0) {
      auto* target = static_cast<char*>(GlobalLock(copy));
      std::memcpy(target, source, size);
      target[size] = '\0';
      GlobalUnlock(copy);
    }
    if (source != nullptr) GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return copy;
}

// The text block pasted at the cursor and the pasted cells redrawn; true when something was.
bool PasteTextBlock(HGLOBAL block) {
  if (block == 0) return false;
  const auto* text = static_cast<const char*>(GlobalLock(block));
  if (text == nullptr) return false;
  const CellRange pasted = PasteTextAtCursor(text, static_cast<DWORD>(std::strlen(text)));
  GlobalUnlock(block);
  // PasteTextAtCursor reports that nothing was stored as a range whose right edge lies before its
  // left, so no redraw is needed.
  if (pasted.right < pasted.left) return false;
  InvalidateCellArea();
  return true;
}

}  // namespace

const OleFormats& OleClipboardFormats() {
  if (formats.embeddedObject == 0) {
    formats.embeddedObject = RegisterClipboardFormat("Embedded Object");
    formats.embedSource = RegisterClipboardFormat("Embed Source");
    formats.objectDescriptor = RegisterClipboardFormat("Object Descriptor");
    formats.linkSource = RegisterClipboardFormat("Link Source");
    formats.linkSourceDescriptor = RegisterClipboardFormat("Link Source Descriptor");
  }
  return formats;
}

void ResetOleFormatsForTests() { formats = OleFormats{}; }

void SetObjectHostNames(CCONTAINERCELL* cell, IMoniker* moniker, const char* name) {
  if (cell == nullptr || cell->oleObject == nullptr) return;
  char document[256];
  std::strncpy(document, name != nullptr && name[0] != '\0' ? name : LoadUiString(IDS_OBJECT_DOCUMENT), sizeof document - 1);
  // strncpy adds no terminator when the name fills the buffer, so the last byte is set by hand,
  // here and for the caption.
  document[sizeof document - 1] = '\0';
  AnsiUpper(document);
  char caption[256];
  std::strncpy(caption, LoadUiString(IDS_CAPTION), sizeof caption - 1);
  caption[sizeof caption - 1] = '\0';
  cell->oleObject->SetHostNames(caption, document);
  // A null moniker leaves the stored one in place and changes just the names. A given one is kept
  // with a reference of its own.
  if (moniker != nullptr) {
    if (cell->containerMoniker != nullptr) cell->containerMoniker->Release();
    moniker->AddRef();
    cell->containerMoniker = moniker;
    cell->oleObject->SetMoniker(OLEWHICHMK_CONTAINER, moniker);
  }
}

int DoObjectVerb(CCONTAINERCELL* cell, LONG verb) {
  if (cell == nullptr || (cell->flags & OBJF_REMOVED) != 0) return 0;
  // Static pictures, objects that are not loaded and servers that are not approved get a beep. The
  // function returns 0 on each path, so the result does not tell whether the verb ran.
  if (cell->kind == OBJKIND_STATIC || cell->oleObject == nullptr || ApproveObjectServer(cell) == 0) {
    MessageBeep(0);
    return 0;
  }
  TableRecord* table = tables.currentTable;
  RECT rect{};
  if (table == nullptr || !GetEmbeddedObjectRect(&rect, cell)) return 0;
  ScaleObjectRect(&rect, true);
  RECT position{};
  OleUIVerbPositionRect(table->gridWindow, &rect, &position);
  cell->AddRef();  // the server may close and remove the object inside its verb
  {
    WaitCursor wait;
    cell->oleObject->DoVerb(verb, nullptr, static_cast<IOleClientSite*>(cell), 0, table->tableWindow, &position);
  }
  // The reference taken above keeps the cell readable even if the verb removed it, and the flag
  // tells whether it is still part of the table. Only then are the names renewed from the window
  // title and the object redrawn.
  if ((cell->flags & OBJF_REMOVED) == 0) {
    char title[TABLE_TEXT_MAX + 1] = "";
    if (table->tableWindow != 0) GetWindowText(table->tableWindow, title, sizeof title);
    SetAllObjectsHostNames(title);
    RedrawEmbeddedObject(cell);
  }
  cell->Release();
  return 0;
}

void AddObjectVerbMenu(HMENU menu, UINT position, CCONTAINERCELL* cell) {
  // A static or missing object is passed on as null, for which OleUIAddVerbMenu puts in a disabled
  // entry.
  IOleObject* object = cell != nullptr && cell->kind != OBJKIND_STATIC ? cell->oleObject : nullptr;
  HMENU popup = 0;
  OleUIAddVerbMenu(object, nullptr, menu, position, IDM_OBJECT_VERB_FIRST, FALSE, 0, &popup);
}

void SwitchObjectToIcon(CCONTAINERCELL* cell, HGLOBAL metafilePict) {
  if (cell->oleObject == nullptr) return;
  DWORD aspect = DVASPECT_CONTENT;
  BOOL changed = FALSE;
  OleStdSwitchDisplayAspect(cell->oleObject, &aspect, DVASPECT_ICON, metafilePict, TRUE, FALSE, nullptr, &changed);
}

HGLOBAL MakeObjectDescriptor(IOleObject* object, const char* sourceName, DWORD aspect, LONG x, LONG y) {
  if (object == nullptr) return 0;
  return OleStdGetObjectDescriptorDataFromOleObject(object, sourceName, aspect, POINTL{x, y});
}

HGLOBAL WriteNativeBlock(std::int16_t kind, const CellRange* range, int flags) {
  HGLOBAL block = 0;
  StreamScope scope;
  const int code = scope.Run([&] {
    if (scope.Open(0, 5) == nullptr) return;
    WriteTableRecords(tables.currentTable->tableWindow, kind, range, true, flags);
    block = scope.Close();
  });
  // An error code can arrive after Close has already handed over a block. That block is freed, so
  // the caller gets either a complete one or 0.
  if (code != 0 && block != 0) {
    GlobalFree(block);
    block = 0;
  }
  return block;
}

HGLOBAL RenderSelectedObjectBlock(bool keepAnchor, TransferRecord* transfer) {
  CCONTAINERCELL* cell = SelectedCell();
  if (cell == nullptr) return 0;
  // This is the object's half of the link to the record, which DestroyTransferRecord clears again
  // when the record goes first.
  if (transfer != nullptr) cell->pendingTransfer = transfer;
  return WriteNativeBlock(SEL_OBJECT, nullptr, keepAnchor ? 8 : 4);
}

void FetchProviderText(CCONTAINERCELL* cell) {
  if (cell->kind != OBJKIND_EMBEDDED || !IsProvider(cell->object)) return;
  IDataObject* data = nullptr;
  if (cell->object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)) != S_OK || data == nullptr) return;
  const HGLOBAL text = GetTextBlock(data);
  data->Release();
  // A provider that gives no text this time leaves the previously fetched text in place.
  if (text == 0) return;
  if (cell->providerText != 0) GlobalFree(cell->providerText);
  cell->providerText = text;
}

void ImportProviderText(CCONTAINERCELL* cell) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || cell->providerText == 0) return;
  // Anchors below 1 are raised to 1, the first column and row. The text block stays with the cell,
  // so it can be pasted again.
  table->cursorColumn = std::max<std::int16_t>(cell->placement.anchorColumn, 1);
  table->cursorRow = std::max<std::int16_t>(cell->placement.anchorRow, 1);
  PasteTextBlock(cell->providerText);
}

int ImportProviderData(IUnknown* object, IDataObject* source) {
  if (object == nullptr || !IsProvider(object)) return 0;
  const HGLOBAL text = GetTextBlock(source);
  if (text == 0) return 0;
  TableRecord* table = tables.currentTable;
  std::int16_t column = 0, row = 0;
  HitTestCell(dropPoint, &column, &row, &table->visibleRange);
  // A drop that hits no cell leaves column or row below 1, and the text then goes in at the
  // present cursor.
  if (column >= 1 && row >= 1) {
    table->cursorColumn = column;
    table->cursorRow = row;
  }
  const bool pasted = PasteTextBlock(text);
  GlobalFree(text);
  if (!pasted) return 0;
  // Returning 1 means the object has been used up, so the caller's reference is released here. On
  // 0 the caller still owns it.
  object->Release();
  return 1;
}

CellRange PasteTextAtCursor(const char* text, DWORD length) {
  TableRecord* table = tables.currentTable;
  CellRange pasted{1, 1, 0, 0};
  if (table == nullptr) return pasted;
  const std::int16_t left = std::max<std::int16_t>(table->cursorColumn, 1);
  std::int32_t row = std::max<std::int16_t>(table->cursorRow, 1);
  DWORD i = 0;
  // Starting one column before the left edge marks that nothing has been stored; the first
  // non-empty field moves it to left or beyond.
  std::int32_t right = left - 1;
  const std::int32_t top = row;
  while (i < length && row <= MAX_ROWS) {
    std::int32_t column = left;
    for (;;) {
      std::string field;
      while (i < length && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') field.push_back(text[i++]);
      // An empty field leaves its cell as it was and does not widen the result. With the cursor at
      // column 2, row 3, the text "a\t5\r\n\t7" stores "a" and 5 in row 3, skips column 2 of row 4
      // and stores 7 in column 3, giving columns 2-3, rows 3-4. Fields beyond MAX_COLUMNS are
      // dropped.
      if (column <= MAX_COLUMNS && !field.empty()) {
        char* end = nullptr;
        const double number = std::strtod(field.c_str(), &end);
        const auto c = static_cast<std::int16_t>(column), r = static_cast<std::int16_t>(row);
        // A field is a number only if strtod consumes all of it: "1e3" is stored as 1000, while
        // "12 kg" stays text.
        if (end != nullptr && *end == '\0') SetCellValue(c, r, VALUE_NUMBER, &number);
        else SetCellValue(c, r, VALUE_TEXT, field.c_str());
        right = std::max(right, column);
      }
      if (i < length && text[i] == '\t') {
        ++i;
        ++column;
        continue;
      }
      break;
    }
    // CR, LF and the pair CR LF each end one line, and a blank line still moves down a row.
    if (i < length && text[i] == '\r') ++i;
    if (i < length && text[i] == '\n') ++i;
    ++row;
  }
  if (right >= left) {
    pasted = CellRange{left, static_cast<std::int16_t>(top), static_cast<std::int16_t>(right),
                       static_cast<std::int16_t>(std::min<std::int32_t>(row - 1, MAX_ROWS))};
    table->dataChanged = 1;
  }
  return pasted;
}
