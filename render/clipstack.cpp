// The clip stack around embedded objects.
#include "render/clipstack.h"

#include "core/services.h"
#include "core/table.h"
#include "platform/windows.h"
#include "render/geometry.h"

// Limits a DC to a clip region built for a rectangle, and undoes this in reverse order. A push
// saves the DC only when it selects a new region, so the matching pop knows whether to restore. A
// refused push adds no entry and must not be popped.
ClipStackState clipStack;

void ResetClipStackState() { clipStack = ClipStackState{}; }

int PushObjectClip(HDC dc, const RECT* rect) {
  if (clipStack.depth >= CLIP_STACK_SIZE) return 0;
  const TableRecord* table = tables.currentTable;
  const RECT area = rect != nullptr ? *rect
                                    : MakeRect(table->rowHeaderWidth, table->columnHeaderHeight, GetUsedGridRight(),
                                               GetUsedGridBottom());
  ClipEntry entry{area, dc, 0};
  bool inside = false;
  if (clipStack.depth > 0) {
    const ClipEntry& top = clipStack.entries[clipStack.depth - 1];
    // A rectangle inside the top entry's on the same DC needs no new region. The entry then
    // records the outer rectangle, which a deeper push is tested against.
    inside = top.dc == dc && RectContainsRect(&top.rect, &area);
    if (inside) entry.rect = top.rect;
  }
  if (!inside) {
    if (const HRGN region = coreServices.makeObjectsClipRegion(dc, &area); region != 0) {
      SaveDC(dc);
      SelectClipRgn(dc, region);
      // SelectClipRgn copies the region, so the handle can go at once.
      DeleteObject(region);
      entry.saved = 1;
    }
  }
  clipStack.entries[clipStack.depth++] = entry;
  return 1;
}

int PopObjectClip(HDC dc) {
  if (clipStack.depth == 0) return 0;
  const ClipEntry& top = clipStack.entries[clipStack.depth - 1];
  if (top.dc != dc) return 0;
  if (top.saved != 0) RestoreDC(dc, -1);
  --clipStack.depth;
  return 1;
}

int PushCellAreaClip(HDC dc) {
  const TableRecord* table = tables.currentTable;
  const RECT area =
      MakeRect(table->rowHeaderWidth, table->columnHeaderHeight, GetUsedGridRight(), GetUsedGridBottom());
  return PushObjectClip(dc, &area);
}
