// The sheet window of a table as an OLE drop target (CIDROPTARGET): while data is dragged over it,
// the effect (move, or copy with Ctrl), a feedback rectangle for foreign data and scrolling when
// the cursor rests near an edge; on a drop the data goes into the cells at the cell under the
// cursor, or becomes an object at that point.
//
// Every method works on its owner's table (made current first). A descriptor shorter than the
// 32 bytes of its fixed part gives no size (the feedback stays 50 x 50 pixels). A drop over the
// headings (zone 0) fails and lets go of the dragged data.
#pragma once

#include "core/cellrange.h"
#include "platform/ole/ole.h"
#include "platform/types.h"

struct TableOleState;

class CIDROPTARGET final : public IDropTarget {
 public:
  explicit CIDROPTARGET(TableOleState* state) : owner(state) {}
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

  DWORD refCount = 0;
  IDataObject* draggedData = nullptr;
  TableOleState* owner;
  WORD lastZone = 0;
  std::int16_t verticalScrollCode = -1;
  std::int16_t horizontalScrollCode = -1;
  WORD scrolled = 0;
  DWORD zoneEnteredTick = 0;
  std::int32_t feedbackSize[2] = {50, 50};
  WORD feedbackShown = 0;
  WORD nativeDrag = 0;
  POINTL lastPoint{0, 0};
};

// The hit zone of a screen point over the owner's sheet window: 0 the headings, 1 the cell area,
// + 2 (3) the left edge zone, + 4 (5) the right one, + 8 the top, + 16 the bottom.
WORD HitTestDropPoint(POINTL screenPoint, const TableOleState* state);
// 1 when something was pasted or embedded. Cells dropped are the table's undo step (a paste, or
// with `move` from this table itself the target of a move, whose source FinishDragMove adds).
int DropOnSheet(IDataObject* data, POINTL screenPoint, TableOleState* state, bool move);
// 0 no cell format, 1 converted cell data (a native block of ours in the medium's hGlobal), 2
// native cell data (the received medium); the data's range out.
int ChooseDropFormat(IDataObject* data, STGMEDIUM* medium, CellRange* range);
int CreateObjectAtPoint(IDataObject* data, POINT logicalPoint);
