// The sheet drop target (exchange/ole/droptarget.h).
#include "exchange/ole/droptarget.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/table.h"
#include "exchange/convert/converters.h"
#include "exchange/ole/comhelp.h"
#include "exchange/ole/commands.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/transfer.h"
#include "exchange/ole/verbs.h"
#include "formula/recalc.h"
#include "platform/suite/oleui.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "sheetui/undo.h"

namespace {

inline constexpr DWORD OBJECT_DESCRIPTOR_FIXED = 32;  // the descriptor's fixed part, its strings after

// Makes the owner's table current: every method of the target works on it.
bool SelectOwner(const TableOleState* state) {
  // The window handle is tested first: once the table window is gone there is no table to work on,
  // and the target's methods refuse the drag or the drop.
  if (state == nullptr || state->tableWindow == 0 || !IsTableWindow(state->tableWindow)) return false;
  if (tables.currentTableWindow != state->tableWindow) SelectTable(state->tableWindow);
  return tables.currentTable != nullptr;
}

// Drop tests the Ctrl key itself by the same rule, so a change here has to be made there too.
DWORD EffectFor(WORD zone, DWORD keys) {
  if (zone == 0) return DROPEFFECT_NONE;
  return (keys & MK_CONTROL) != 0 ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

// DrawFocusRect inverts pixels, so a second call with the same point and size takes the rectangle
// away again. lastPoint and feedbackSize therefore have to stay as they were for as long as the
// rectangle is on the screen.
void DrawFeedback(CIDROPTARGET* target, POINTL point) {
  const HWND window = target->owner->dropTargetWindow;
  if (window == 0) return;
  POINT client{static_cast<std::int16_t>(point.x), static_cast<std::int16_t>(point.y)};
  ScreenToClient(window, &client);
  const HDC dc = GetDC(window);
  if (dc == 0) return;
  const RECT rect{client.x, client.y, static_cast<std::int16_t>(client.x + target->feedbackSize[0]),
                  static_cast<std::int16_t>(client.y + target->feedbackSize[1])};
  DrawFocusRect(dc, &rect);
  ReleaseDC(window, dc);
}

void EraseFeedbackIfShown(CIDROPTARGET* target) {
  if (target->feedbackShown != 0 && target->nativeDrag == 0) DrawFeedback(target, target->lastPoint);
}

// Has the window paint what a scroll left invalid without waiting for the message loop. The flag
// is cleared in any case, so a second call does nothing.
void UpdateIfScrolled(CIDROPTARGET* target) {
  if (target->scrolled != 0 && target->owner->dropTargetWindow != 0) UpdateWindow(target->owner->dropTargetWindow);
  target->scrolled = 0;
}

}  // namespace

HRESULT CIDROPTARGET::QueryInterface(REFIID riid, void** out) {
  return AnswerSingleInterface(this, riid, IID_IDropTarget, out);
}

ULONG CIDROPTARGET::AddRef() { return ++refCount; }

// The count starts at 0, so whoever makes the target has to AddRef it. Data still held from a drag
// that saw neither DragLeave nor Drop is let go with the target.
ULONG CIDROPTARGET::Release() {
  if (refCount == 0) return 0;
  if (--refCount != 0) return refCount;
  if (draggedData != nullptr) draggedData->Release();
  delete this;
  return 0;
}

WORD HitTestDropPoint(POINTL screenPoint, const TableOleState* state) {
  const HWND window = state->dropTargetWindow;
  const TableRecord* table = tables.currentTable;
  if (window == 0 || table == nullptr || oleServerState == nullptr) return 0;
  POINT point{static_cast<std::int16_t>(screenPoint.x), static_cast<std::int16_t>(screenPoint.y)};
  ScreenToClient(window, &point);
  RECT client{};
  GetClientRect(window, &client);
  // Heading sizes are in logical units and the client point is in pixels. The lower bound of 1
  // keeps a mapping that is not set yet from dividing by zero.
  const int headingWidth = table->rowHeaderWidth / std::max<int>(mapping.pixelWidth, 1);
  const int headingHeight = table->columnHeaderHeight / std::max<int>(mapping.pixelHeight, 1);
  if (point.x < headingWidth || point.y < headingHeight) return 0;
  const int zone = oleServerState->autoScrollZone;
  WORD result = 1;
  // With headings 40 wide, an edge zone of 10 and a client width of 600, x = 45 gives 1 + 2 = 3
  // and x = 595 gives 1 + 4 = 5. A corner sets a side bit and an end bit together, such as 1 + 2 +
  // 8 = 11. In a window too narrow for both zones the left one wins.
  if (point.x < headingWidth + zone) result |= 2;
  else if (point.x >= client.right - zone) result |= 4;
  if (point.y < headingHeight + zone) result |= 8;
  else if (point.y >= client.bottom - zone) result |= 16;
  return result;
}

HRESULT CIDROPTARGET::DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
  // A reference left from an earlier drag is dropped before the new data is judged. When that data
  // is refused, draggedData stays null, and by this DragOver, DragLeave and Drop know that there
  // is nothing to handle.
  if (draggedData != nullptr) {
    draggedData->Release();
    draggedData = nullptr;
  }
  FORMATETC chosen{};
  if (!SelectOwner(owner) || data == nullptr || CanAcceptDataObject(data, &chosen) == 0) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  const WORD zone = HitTestDropPoint(point, owner);
  if (lastZone != 0) lastZone = zone;
  *effect = EffectFor(zone, keys);
  draggedData = data;
  draggedData->AddRef();
  // Cells in the native format get no rectangle; nativeDrag keeps DragOver from drawing one later,
  // although it sets feedbackShown.
  if (chosen.cfFormat == lifecycle.cfBraxel) {
    feedbackShown = 0;
    nativeDrag = 1;
  } else {
    nativeDrag = 0;
    feedbackSize[0] = feedbackSize[1] = 50;
    STGMEDIUM medium{};
    const HGLOBAL descriptor = OleStdGetData(data, OleClipboardFormats().objectDescriptor, nullptr, DVASPECT_CONTENT, &medium);
    if (descriptor != 0) {
      // The size is a SIZEL at byte 24 of the fixed part: a shorter block gives none.
      if (GlobalSize(descriptor) >= OBJECT_DESCRIPTOR_FIXED) {
        if (const auto* bytes = static_cast<const BYTE*>(GlobalLock(descriptor)); bytes != nullptr) {
          const SIZEL himetric{static_cast<LONG>(ReadLE32(bytes + 24)), static_cast<LONG>(ReadLE32(bytes + 28))};
          GlobalUnlock(descriptor);
          // A descriptor with either side 0 leaves the 50 x 50 default in place.
          if (himetric.cx != 0 && himetric.cy != 0) {
            SIZEL pixels{0, 0};
            XformSizeInHimetricToPixels(0, &himetric, &pixels);
            feedbackSize[0] = pixels.cx;
            feedbackSize[1] = pixels.cy;
          }
        }
      }
      ReleaseStgMedium(&medium);
    }
    feedbackShown = 1;
  }
  // The table comes to the front and is painted before the rectangle is inverted into it; a paint
  // afterwards would wipe part of it, and the erasing call would then draw that part anew.
  SetWindowPos(owner->tableWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  UpdateWindow(owner->tableWindow);
  // -1 stands for no scrolling, since SB_LINEUP is itself 0.
  verticalScrollCode = -1;
  horizontalScrollCode = -1;
  scrolled = 0;
  lastPoint = point;
  if (feedbackShown != 0 && nativeDrag == 0) DrawFeedback(this, point);
  return S_OK;
}

HRESULT CIDROPTARGET::DragOver(DWORD keys, POINTL point, DWORD* effect) {
  if (draggedData == nullptr || !SelectOwner(owner)) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  const WORD zone = HitTestDropPoint(point, owner);
  *effect = EffectFor(zone, keys);
  // A resting cursor needs no redrawing, except in an edge zone: there the calls have to go on so
  // that the delay can run out and the scrolling can repeat.
  if (point.x == lastPoint.x && point.y == lastPoint.y && (lastZone & (2 | 4 | 8 | 16)) == 0) return S_OK;
  // The old rectangle goes before lastPoint changes and before a scroll moves the pixels under it.
  EraseFeedbackIfShown(this);
  const WORD previous = lastZone;
  lastZone = zone;
  if (zone == 0) {
    UpdateIfScrolled(this);
    verticalScrollCode = horizontalScrollCode = -1;
    feedbackShown = 0;
    return S_OK;
  }
  const bool wasSide = (previous & (2 | 4)) != 0, isSide = (zone & (2 | 4)) != 0;
  if (wasSide && !isSide) horizontalScrollCode = -1;
  // The clock starts on entering a side zone or on jumping from one side to the other: from zone 3
  // to zone 5 the side bits change from 2 to 4. Staying inside a zone leaves it running. The
  // vertical codes serve here because SB_LINEUP and SB_LINEDOWN have the values of the left and
  // right line codes.
  if (isSide && (!wasSide || (previous & (2 | 4)) != (zone & (2 | 4)))) {
    zoneEnteredTick = GetTickCount();
    horizontalScrollCode = (zone & 2) != 0 ? SB_LINEUP : SB_LINEDOWN;
  }
  const bool wasEnd = (previous & (8 | 16)) != 0, isEnd = (zone & (8 | 16)) != 0;
  if (wasEnd && !isEnd) verticalScrollCode = -1;
  // The top and bottom zones share the one clock with the sides, so reaching a corner along an
  // edge starts the wait again for both directions.
  if (isEnd && (!wasEnd || (previous & (8 | 16)) != (zone & (8 | 16)))) {
    zoneEnteredTick = GetTickCount();
    verticalScrollCode = (zone & 8) != 0 ? SB_LINEUP : SB_LINEDOWN;
  }
  if (verticalScrollCode == -1 && horizontalScrollCode == -1) zoneEnteredTick = 0;
  if ((zone & (2 | 4 | 8 | 16)) != 0) *effect |= DROPEFFECT_SCROLL;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
  // 32. The clock is not restarted after a scroll, so once the delay has passed each further call
  // in the zone scrolls another line.
  if (zoneEnteredTick != 0 && static_cast<DWORD>(GetTickCount() - zoneEnteredTick) > oleServerState->autoScrollDelay) {
    if (horizontalScrollCode != -1) {
      SendMessage(owner->tableWindow, WM_HSCROLL, static_cast<WPARAM>(horizontalScrollCode), 0);
      scrolled = 1;
    }
    if (verticalScrollCode != -1) {
      SendMessage(owner->tableWindow, WM_VSCROLL, static_cast<WPARAM>(verticalScrollCode), 0);
      scrolled = 1;
    }
  }
  lastPoint = point;
  feedbackShown = 1;
  if (nativeDrag == 0) DrawFeedback(this, point);
  return S_OK;
}

HRESULT CIDROPTARGET::DragLeave() {
  // A refused drag left nothing to take back.
  if (draggedData == nullptr) return S_OK;
  SelectOwner(owner);
  verticalScrollCode = horizontalScrollCode = -1;
  lastZone = 0;
  UpdateIfScrolled(this);
  EraseFeedbackIfShown(this);
  feedbackShown = 0;
  nativeDrag = 0;
  draggedData->Release();
  draggedData = nullptr;
  return S_OK;
}

HRESULT CIDROPTARGET::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
  *effect = DROPEFFECT_NONE;
  if (draggedData == nullptr) return E_FAIL;
  const bool owned = SelectOwner(owner);
  // A table that can no longer be selected counts as zone 0, so the drop fails after the same
  // tidying up as one over the headings.
  const WORD zone = owned ? HitTestDropPoint(point, owner) : 0;
  verticalScrollCode = horizontalScrollCode = -1;
  UpdateIfScrolled(this);
  EraseFeedbackIfShown(this);
  feedbackShown = 0;
  nativeDrag = 0;
  // The dragged data is let go on every way out, a drop over the headings too.
  draggedData->Release();
  draggedData = nullptr;
  lastZone = 0;
  if (zone == 0) return E_FAIL;
  const bool move = (keys & MK_CONTROL) == 0;
  // `data` is the caller's pointer and stays valid for the call, although the target's own
  // reference is gone. On failure the effect is still DROPEFFECT_NONE, so the source is not told
  // of a move.
  if (DropOnSheet(data, point, owner, move) == 0) return E_FAIL;
  *effect = move ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  if (tables.currentTable != nullptr && tables.currentTable->gridWindow != 0) {
    InvalidateRect(tables.currentTable->gridWindow, nullptr, TRUE);
  }
  return S_OK;
}

// The order of preference is the native format, then text, then the first converter format on
// offer. On 1 or 2 the medium is the caller's to release; on 0 it is empty.
int ChooseDropFormat(IDataObject* data, STGMEDIUM* medium, CellRange* range) {
  *medium = STGMEDIUM{};
  WORD found = 0;
  // A format number of 0 is never asked for.
  auto offers = [&](WORD format) {
    FORMATETC fmt{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return format != 0 && data->QueryGetData(&fmt) == S_OK;
  };
  if (offers(lifecycle.cfBraxel)) {
    found = lifecycle.cfBraxel;
  } else if (IsPasteableAsCells(CF_TEXT) && offers(CF_TEXT)) {
    found = CF_TEXT;
  } else {
    for (WORD format = NextConverterClipboardFormat(0, true); format != 0; format = NextConverterClipboardFormat(format, true)) {
      if (offers(format)) {
        found = format;
        break;
      }
    }
  }
  if (found == 0) return 0;
  FORMATETC fmt{found, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  if (data->GetData(&fmt, medium) != S_OK || medium->tymed != TYMED_HGLOBAL || medium->hGlobal == 0) {
    ReleaseStgMedium(medium);
    *medium = STGMEDIUM{};
    return 0;
  }
  if (found == lifecycle.cfBraxel) {
    std::int16_t kind = SEL_CELLS;
    if (ReadBlockRange(medium->hGlobal, range, &kind) == 0) {
      ReleaseStgMedium(medium);
      *medium = STGMEDIUM{};
      return 0;
    }
    return 2;
  }
  // The received medium is released and the converted block takes its place, so DropOnSheet frees
  // both kinds with the same ReleaseStgMedium.
  const HGLOBAL converted = ConvertToNativeBlock(medium->hGlobal, found, range);
  ReleaseStgMedium(medium);
  *medium = STGMEDIUM{};
  if (converted == 0) return 0;
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = converted;
  return 1;
}

int CreateObjectAtPoint(IDataObject* data, POINT point) {
  const int canEmbed = CanEmbedDataObject(data);
  BuildPasteEntries(canEmbed != 0);
  auto* cell = new (std::nothrow) CCONTAINERCELL();
  if (cell == nullptr) return 0;
  // This reference passes to the table's list when the object is created.
  cell->AddRef();
  dropPoint = point;
  int created = 0;
  if (canEmbed != 0) {
    FORMATETC fmt = EmbeddedObjectPasteFormat();
    created = CreateEmbeddedObject(OBJCREATE_FROM_DATA, data, &fmt, 0, true, &point, cell);
  } else {
    // A chart of the host becomes a picture, not an embedded chart.
    objectState.rememberedTableWindow = tables.currentTableWindow;
    FORMATETC fmt{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    created = CreateEmbeddedObject(OBJCREATE_PASTE_STATIC, data, &fmt, 0, true, &point, cell);
  }
  // On failure the release takes the half-made record apart. On success `cell` must not be touched
  // here: when provider text went into the cells, CreateEmbeddedObject has already released it.
  if (created == 0) cell->Release();
  return created;
}

int DropOnSheet(IDataObject* data, POINTL screenPoint, TableOleState* state, bool move) {
  TableRecord* table = tables.currentTable;
  const HWND window = state->dropTargetWindow;
  if (table == nullptr || window == 0) return 0;
  POINT point{static_cast<std::int16_t>(screenPoint.x), static_cast<std::int16_t>(screenPoint.y)};
  ScreenToClient(window, &point);
  // Cells and object anchors are found in logical units, so the pixel point is converted with the
  // sheet's mapping.
  if (const HDC dc = GetDC(window); dc != 0) {
    SetSheetMapping(dc);
    DPtoLP(dc, &point, 1);
    ReleaseDC(window, dc);
  }
  std::int16_t column = 0, row = 0;
  HitTestCell(point, &column, &row, &table->visibleRange);
  // Column and row count from 1; a hit test that gives 0 is taken as the first cell.
  state->dropColumn = std::max<std::int16_t>(column, 1);
  state->dropRow = std::max<std::int16_t>(row, 1);
  STGMEDIUM medium{};
  CellRange dataRange{1, 1, 1, 1};
  const int kind = ChooseDropFormat(data, &medium, &dataRange);
  const bool fromHere = dragState.dragSourceWindow != 0 && dragState.dragSourceWindow == tables.currentTableWindow;
  if (fromHere && state->dropColumn == table->selection.left && state->dropRow == table->selection.top) {
    ReleaseStgMedium(&medium);
    return 0;  // onto its own top-left cell: nothing to do
  }
  dragState.dropWindow = tables.currentTableWindow;
  int result = 0;
  if (kind == 1 || kind == 2) {
    // The undo step holds the cells the drop covers; a move inside the table adds the source
    // cells when they are cleared (FinishDragMove).
    const CellRange covered{state->dropColumn, state->dropRow,
                            static_cast<std::int16_t>(std::min<int>(MAX_COLUMNS, state->dropColumn + dataRange.right - dataRange.left)),
                            static_cast<std::int16_t>(std::min<int>(MAX_ROWS, state->dropRow + dataRange.bottom - dataRange.top))};
    // A block of columns 1 to 3 dropped at column 5 covers 5 + 3 - 1 = 7 as its last column, and
    // the limits cut it at the sheet's edge. The snapshot has to come before the paste overwrites
    // these cells.
    SaveUndoSnapshot(&covered, fromHere && move ? UNDO_MOVE_TARGET : UNDO_PASTE, SEL_CELLS);
    result = PasteNativeBlockAt(medium.hGlobal, state->dropColumn, state->dropRow);
  } else {
    DiscardUndo();  // an object dropped is not undone
    result = CreateObjectAtPoint(data, point);
  }
  if (!fromHere && (kind == 1 || kind == 2)) RecalcTable();
  ReleaseStgMedium(&medium);
  return result;
}
