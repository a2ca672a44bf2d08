// Objects on the sheet window: geometry, drawing, selection and mouse tracking
// (exchange/ole/drawing.h).
#include "exchange/ole/drawing.h"

#include <algorithm>

#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/placement.h"
#include "exchange/ole/verbs.h"
#include "platform/ole/ole2.h"
#include "platform/suite/oleui.h"
#include "platform/suite/suite.h"
#include "platform/windows.h"
#include "render/borders.h"
#include "render/geometry.h"
#include "sheetui/undo.h"

// State of one mouse gesture, shared by the handlers at the end. The hit test sets trackingType
// and trackingEdges, a button press on a tracking zone fills start, current and bounds and sets
// tracking, moves change current, and the release turns the difference between start and current
// into a new placement. A trackingType of 0 means the pointer is on no zone of the selected
// object.
ObjectTrackingState objectTracking;

void ResetObjectTrackingForTests() { objectTracking = ObjectTrackingState{}; }

namespace {

inline constexpr WORD OBJECT_CONTEXT_MENU = 5561;

// These three accessors read through tables.currentTable without a test, so a caller must have
// made sure that a table is current. The list runs from the bottom object to the top one: drawing
// goes from head to tail and hit testing from tail to head.
CCONTAINERCELL* Head() { return static_cast<CCONTAINERCELL*>(tables.currentTable->objects); }
CCONTAINERCELL* Tail() { return static_cast<CCONTAINERCELL*>(tables.currentTable->objectListTail); }
CCONTAINERCELL* Selected() { return static_cast<CCONTAINERCELL*>(tables.currentTable->selectedObject); }

// Logical units per pixel, held at 1 or more because both values are used as divisors below.
std::int16_t PixelW() { return std::max<std::int16_t>(mapping.pixelWidth, 1); }
std::int16_t PixelH() { return std::max<std::int16_t>(mapping.pixelHeight, 1); }

// Returns true when the common part has an area. Rectangles that only touch do not meet: spans
// 0..10 and 10..20 give left 10 and right 10, which fails the test. `out` is written in either
// case.
bool Intersect(RECT* out, const RECT& a, const RECT& b) {
  out->left = std::max(a.left, b.left);
  out->top = std::max(a.top, b.top);
  out->right = std::min(a.right, b.right);
  out->bottom = std::min(a.bottom, b.bottom);
  return out->right > out->left && out->bottom > out->top;
}

// A description of the screen as the target of a view's drawing: the 13-byte header with no names.
DVTARGETDEVICE* ScreenTargetDevice() {
  // The size 13 is four bytes of length, four two-byte offsets and one data byte; an offset of 0
  // marks that name as absent. The object is static, so callers share it and must not free it.
  static DVTARGETDEVICE device{13, 0, 0, 0, 0, {0}};
  return &device;
}

// Asks the view object first and falls back to OleDraw on the object itself when there is no view
// or its Draw returns anything but S_OK. An aspect of 0 counts as content. With neither interface
// the result is E_FAIL and nothing is painted, which is why callers fill the background
// beforehand.
HRESULT DrawThroughView(CCONTAINERCELL* cell, HDC dc, const RECT& rect) {
  const DWORD aspect = cell->placement.formatEtc.dwAspect != 0 ? cell->placement.formatEtc.dwAspect : DVASPECT_CONTENT;
  HRESULT result = E_FAIL;
  if (cell->viewObject != nullptr) {
    const RECTL bounds{rect.left, rect.top, rect.right, rect.bottom};
    result = cell->viewObject->Draw(aspect, -1, nullptr, ScreenTargetDevice(), lifecycle.displayIC, dc, &bounds, nullptr,
                                    nullptr, 0);
  }
  if (result != S_OK && cell->object != nullptr) result = OleDraw(cell->object, aspect, dc, &rect);
  return result;
}

void FillWindowColour(HDC dc, const RECT& rect) {
  const COLORREF previous = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  // An opaque text output of zero characters fills the rectangle with the background colour, so no
  // brush has to be made and deleted.
  ExtTextOut(dc, rect.left, rect.top, ETO_OPAQUE, &rect, "", 0, nullptr);
  SetBkColor(dc, previous);
}

// The logical rectangle in device units of `dc`, ordered.
RECT ToDevice(HDC dc, const RECT& rect) {
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  LPtoDP(dc, corners, 2);
  // A mapping whose axis runs the other way swaps the corners: tops and bottoms of 0 and 300 may
  // come out as 200 and 180. Taking the minimum and maximum keeps left <= right and top <= bottom
  // for the region and drawing calls.
  RECT out{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y), std::max(corners[0].x, corners[1].x),
           std::max(corners[0].y, corners[1].y)};
  return out;
}

// The cell area of the sheet window in pixels: the client rectangle less the heading strips.
RECT CellAreaBounds(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  const TableRecord* table = tables.currentTable;
  // The heading sizes are in logical units while the client rectangle is in pixels. A heading 300
  // units high at 15 units per pixel moves the top to 20; right and bottom stay those of the
  // window.
  client.top = static_cast<std::int16_t>(table->columnHeaderHeight / PixelH());
  client.left = static_cast<std::int16_t>(table->rowHeaderWidth / PixelW());
  return client;
}

void SetPlacementSize(CCONTAINERCELL* cell, std::int32_t width, std::int32_t height) {
  cell->placement.width = width;
  cell->placement.height = height;
}

}  // namespace

// ---- geometry ----------------------------------------------------------------------------------

bool GetEmbeddedObjectRect(RECT* out, const CCONTAINERCELL* cell) {
  if (cell == nullptr || tables.currentTable == nullptr) return false;
  return GetPlacementRect(out, cell->placement);
}

// The object's rectangle in window pixels, with the right edge one pixel further out. Returns
// false for a null cell or when no table is current, so callers can use it as their null check.
bool GetObjectPixelRect(RECT* out, const CCONTAINERCELL* cell) {
  if (!GetEmbeddedObjectRect(out, cell)) return false;
  ScaleObjectRect(out, true);
  out->right = static_cast<std::int16_t>(out->right + 1);
  return true;
}

// `logical` must be in the sheet's logical units, like the placement rectangle it is compared
// with.
bool ObjectMeetsRect(const RECT* logical, const CCONTAINERCELL* cell) {
  RECT rect{}, common{};
  return GetEmbeddedObjectRect(&rect, cell) && Intersect(&common, rect, *logical);
}

// Returns 0 both when no table is current and when the table has no objects.
std::int16_t GetObjectsLastColumn() {
  std::int16_t last = 0;
  if (tables.currentTable == nullptr) return 0;
  for (const CCONTAINERCELL* cell = Head(); cell != nullptr; cell = cell->next) {
    last = std::max(last, GetPlacementLastColumn(cell->placement));
  }
  return last;
}

std::int16_t GetObjectsLastRow() {
  std::int16_t last = 0;
  if (tables.currentTable == nullptr) return 0;
  for (const CCONTAINERCELL* cell = Head(); cell != nullptr; cell = cell->next) {
    last = std::max(last, GetPlacementLastRow(cell->placement));
  }
  return last;
}

// The tail is the object appended last, and selecting an object moves it to the tail, so this need
// not be the newest one.
DWORD GetLastObjectSize() {
  if (tables.currentTable == nullptr || Tail() == nullptr) return 0;
  return GetObjectSize(Tail());
}

// ---- drawing -----------------------------------------------------------------------------------

void DrawEmbeddedObject(HDC dc, CCONTAINERCELL* cell) {
  RECT rect{};
  // The rectangle is in logical units, so `dc` must already have the sheet mapping, as
  // RedrawEmbeddedObject sets it up.
  if (!GetEmbeddedObjectRect(&rect, cell)) return;
  const TableRecord* table = tables.currentTable;
  // This save is undone at the end and takes away the heading clip and whatever the object's own
  // drawing code changed in the DC.
  SaveDC(dc);
  if (rect.left < static_cast<std::int16_t>(table->rowHeaderWidth) || rect.top < static_cast<std::int16_t>(table->columnHeaderHeight)) {
    // Objects never paint over the headings.
    IntersectClipRect(dc, std::max<int>(rect.left, table->rowHeaderWidth), std::max<int>(rect.top, table->columnHeaderHeight),
                      rect.right, rect.bottom);
  }
  FillWindowColour(dc, rect);
  DrawThroughView(cell, dc, rect);
  // Handles and open shading are marks for the screen, so they are left out while printing.
  if (lifecycle.printRendering == 0 && (cell->flags & (OBJF_SELECTED | OBJF_OPEN)) != 0) {
    // The conversion has to come before the switch to MM_TEXT, as it depends on the sheet mapping
    // still being selected.
    RECT device = ToDevice(dc, rect);
    device.left = static_cast<std::int16_t>(device.left + 1);
    SaveDC(dc);
    // With MM_TEXT and both origins at zero, logical and device coordinates are the same, so the
    // device rectangle can be handed to the OLE drawing helpers. The inner restore brings the
    // sheet mapping back for the grid frame.
    SetMapMode(dc, MM_TEXT);
    SetViewportOrg(dc, 0, 0);
    SetWindowOrg(dc, 0, 0);
    if ((cell->flags & OBJF_SELECTED) != 0) OleUIDrawHandles(&device, dc, 7, 5, TRUE);
    if ((cell->flags & OBJF_OPEN) != 0) OleUIDrawShading(&device, dc, OLEUI_SHADE_FULLRECT, 0);
    RestoreDC(dc, -1);
  }
  if (table->gridLines != 0) {
    RECT frame = rect;
    // The frame is pulled in by one pixel at the right and bottom: at 15 units per pixel a right
    // edge of 3000 becomes 2985.
    frame.right = static_cast<std::int16_t>(frame.right - PixelW());
    frame.bottom = static_cast<std::int16_t>(frame.bottom - PixelH());
    DrawGridFrame(dc, &frame);
  }
  RestoreDC(dc, -1);
}

// Draws into a rectangle given by the caller instead of the cell's placement, without heading
// clip, handles, shading or grid frame.
void DrawEmbeddedObjectInRect(HDC dc, const RECT* rect, CCONTAINERCELL* cell) {
  FillWindowColour(dc, *rect);
  HDC ic = lifecycle.displayIC;
  if (ic != 0) {
    SaveDC(ic);
    // The view's Draw gets displayIC as its information context for the target device, so that
    // context carries the sheet mapping during the call and is put back afterwards.
    SetSheetMapping(ic);
  }
  DrawThroughView(cell, dc, *rect);
  if (ic != 0) RestoreDC(ic, -1);
}

void DrawObjectIntoDC(CCONTAINERCELL* cell, HDC dc, const RECT* rect) {
  if (cell == nullptr || dc == 0 || rect == nullptr) return;
  DrawEmbeddedObjectInRect(dc, rect, cell);
}

void DrawObjectsInRect(HDC dc, const CellRange* range) {
  if (tables.currentTable == nullptr || Head() == nullptr) return;
  RECT visible{};
  if (!GetVisibleRangeRect(range, &visible, false)) return;
  // Going from head to tail paints later objects over earlier ones where they overlap.
  for (CCONTAINERCELL* cell = Head(); cell != nullptr; cell = cell->next) {
    if (ObjectMeetsRect(&visible, cell)) DrawEmbeddedObject(dc, cell);
  }
}

// Builds the clip box of `dc` less the objects near `rect`, so that drawing under this clip leaves
// the objects untouched. A result of 0 means there is no region to apply, for instance because no
// object is near. A region that is returned belongs to the caller, who must delete it.
HRGN MakeObjectsClipRegion(HDC dc, const RECT* rect) {
  if (tables.currentTable == nullptr || Head() == nullptr || rect == nullptr) return 0;
  RECT grown = *rect;
  // Two pixels are added on each side, so an object just beyond the edge is cut out too. At 15
  // units per pixel a right edge of 1000 becomes 1030.
  grown = RECT{static_cast<std::int16_t>(grown.left - 2 * PixelW()), static_cast<std::int16_t>(grown.top - 2 * PixelH()),
               static_cast<std::int16_t>(grown.right + 2 * PixelW()), static_cast<std::int16_t>(grown.bottom + 2 * PixelH())};
  HRGN objectsRegion = 0;
  for (CCONTAINERCELL* cell = Head(); cell != nullptr; cell = cell->next) {
    RECT own{}, common{};
    if (!GetEmbeddedObjectRect(&own, cell) || !Intersect(&common, own, grown)) continue;
    const RECT device = ToDevice(dc, common);
    const HRGN piece = CreateRectRgn(device.left, device.top, device.right, device.bottom);
    if (piece == 0) break;
    // The first piece becomes the collecting region and is kept; each later one is merged into it
    // and then deleted, so one handle remains after the loop.
    if (objectsRegion == 0) {
      objectsRegion = piece;
    } else {
      CombineRgn(objectsRegion, objectsRegion, piece, RGN_OR);
      DeleteObject(piece);
    }
  }
  if (objectsRegion == 0) return 0;
  RECT box{};
  // GetClipBox answers in logical units but regions are in device units, hence the conversion.
  GetClipBox(dc, &box);
  const RECT deviceBox = ToDevice(dc, box);
  const HRGN result = CreateRectRgn(deviceBox.left, deviceBox.top, deviceBox.right, deviceBox.bottom);
  if (result != 0) CombineRgn(result, result, objectsRegion, RGN_DIFF);
  DeleteObject(objectsRegion);
  return result;
}

void RedrawEmbeddedObject(CCONTAINERCELL* cell) {
  const TableRecord* table = tables.currentTable;
  if (table == nullptr || table->gridWindow == 0) return;
  const HDC dc = GetDC(table->gridWindow);
  if (dc == 0) return;
  // A DC from GetDC does not come with the sheet mapping that DrawEmbeddedObject needs.
  SetSheetMapping(dc);
  DrawEmbeddedObject(dc, cell);
  ReleaseDC(table->gridWindow, dc);
}

void DrawOpenShading(CCONTAINERCELL* cell) {
  const TableRecord* table = tables.currentTable;
  RECT pixels{};
  if (table == nullptr || table->gridWindow == 0 || !GetObjectPixelRect(&pixels, cell)) return;
  const HDC dc = GetDC(table->gridWindow);
  if (dc == 0) return;
  // The rectangle is already in pixels, so the sheet mapping is not set here, unlike in
  // RedrawEmbeddedObject.
  OleUIDrawShading(&pixels, dc, OLEUI_SHADE_FULLRECT, 0);
  ReleaseDC(table->gridWindow, dc);
}

void InvalidateObject(CCONTAINERCELL* cell) {
  const TableRecord* table = tables.currentTable;
  RECT pixels{};
  if (table == nullptr || table->gridWindow == 0 || !GetObjectPixelRect(&pixels, cell)) return;
  // No erase is asked for, because DrawEmbeddedObject fills the object's rectangle itself.
  InvalidateRect(table->gridWindow, &pixels, FALSE);
}

void InvalidateOverlappingObjects(bool afterOnly, CCONTAINERCELL* cell) {
  const TableRecord* table = tables.currentTable;
  RECT own{};
  if (table == nullptr || table->gridWindow == 0 || !GetObjectPixelRect(&own, cell)) return;
  // With `afterOnly` the walk covers just the objects that lie above `cell`; otherwise it covers
  // the whole list except `cell`. Only the shared part is invalidated. A null cell has already
  // been turned away by GetObjectPixelRect.
  for (CCONTAINERCELL* other = afterOnly ? cell->next : Head(); other != nullptr; other = other->next) {
    RECT theirs{}, common{};
    if (other == cell || !GetObjectPixelRect(&theirs, other)) continue;
    if (Intersect(&common, own, theirs)) InvalidateRect(table->gridWindow, &common, FALSE);
  }
}

// ---- selection and commands --------------------------------------------------------------------

void SelectEmbeddedObject(bool select, CCONTAINERCELL* cell) {
  // Objects not in the list or already marked removed cannot change their selection; relinking
  // them below would put them back into the list.
  if (cell == nullptr || (cell->flags & OBJF_LISTED) == 0 || (cell->flags & OBJF_REMOVED) != 0) return;
  const bool wasSelected = (cell->flags & OBJF_SELECTED) != 0;
  // Leaving early when nothing changes matters for the drawing too: inverting the handles a second
  // time would bring them back.
  if (wasSelected == select) return;
  TableRecord* table = tables.currentTable;
  if (select) {
    cell->flags |= OBJF_SELECTED;
    // The previous object is deselected by a nested call that clears its flag, inverts its handles
    // away and sets selectedObject to null. That call takes the other branch, so the nesting goes
    // one level deep.
    if (Selected() != nullptr && Selected() != cell) SelectEmbeddedObject(false, Selected());
    table->selectedObject = cell;
    // This must run before the object is relinked. The objects after it are those that covered it
    // until now; once it is the tail, nothing follows it and their overlaps would not be
    // repainted.
    InvalidateOverlappingObjects(true, cell);
    // Moving the object to the tail brings it to the front for both drawing and hit testing.
    UnlinkObject(cell);
    AppendObject(cell);
    // Set again after the relinking, so the selection stands whatever that did to the pointer.
    table->selectedObject = cell;
  } else {
    cell->flags &= ~OBJF_SELECTED;
    if (table->selectedObject == cell) table->selectedObject = nullptr;
  }
  RECT pixels{};
  if (table->gridWindow != 0 && GetEmbeddedObjectRect(&pixels, cell)) {
    // Scaled here rather than through GetObjectPixelRect, which would add a pixel at the right.
    // The left edge is moved by one pixel just as in DrawEmbeddedObject, so that both place the
    // handles alike.
    ScaleObjectRect(&pixels, true);
    pixels.left = static_cast<std::int16_t>(pixels.left + 1);
    const HDC dc = GetDC(table->gridWindow);
    if (dc != 0) {
      // Handles drawn with draw FALSE are inverted: drawing them again takes them away.
      OleUIDrawHandles(&pixels, dc, 7, 5, wasSelected ? FALSE : TRUE);
      ReleaseDC(table->gridWindow, dc);
    }
  }
}

int SelectObjectAtPoint(POINT point) {
  // `point` is in client pixels. A click in the headings returns 0 and leaves the selection alone,
  // while a click on the cells that misses every object clears it.
  if (tables.currentTable == nullptr || PointInHeadings(point) != 0) return 0;
  // Searching from the tail finds the topmost object first. Selecting relinks the list, so the
  // walk must end right after it, as the return does.
  for (CCONTAINERCELL* cell = Tail(); cell != nullptr; cell = cell->prev) {
    RECT pixels{};
    if (GetObjectPixelRect(&pixels, cell) && point.x >= pixels.left && point.x <= pixels.right && point.y >= pixels.top &&
        point.y <= pixels.bottom) {
      SelectEmbeddedObject(true, cell);
      return 1;
    }
  }
  if (Selected() != nullptr) SelectEmbeddedObject(false, Selected());
  return 0;
}

int RemoveSelectedObject(bool cut) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return 0;
  CCONTAINERCELL* cell = Selected();
  if (cell == nullptr || (cell->flags & OBJF_SELECTED) == 0) return 0;
  // The undo step holds the object as an object stream with its anchor.
  DiscardUndo();
  // The object must be rendered before it is destroyed below, as this block is what the undo step
  // restores from.
  const HGLOBAL block = RenderSelectedObjectBlock(true, nullptr);
  UndoBuffer& step = table->undoState;
  // `cut` changes only the kind of the undo step; nothing is put on the clipboard here.
  step.undoKind = cut ? UNDO_OBJECT_CUT : UNDO_OBJECT_DELETE;
  step.undoCursorColumn = table->cursorColumn;
  step.undoCursorRow = table->cursorRow;
  step.undoRange = CellRange{0, 0, 0, 0};
  step.undoSelection = table->selection;
  step.undoVisibleRange = table->visibleRange;
  step.undoSelectionKind = table->selectionKind;
  step.undoRangeKind = SEL_OBJECT;
  step.undoBlock = block;
  // Without a block there is nothing to restore, so the step is marked as no undo. The object is
  // destroyed all the same.
  if (block == 0) step.undoKind = UNDO_NONE;
  DestroyEmbeddedObject(cell);
  return 1;
}

void DestroyAllObjects() {
  // The loop ends only because DestroyEmbeddedObject takes the head off the list; a change there
  // that left it linked would make this run forever.
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return;
  while (Head() != nullptr) DestroyEmbeddedObject(Head());
  table->objects = nullptr;
  table->objectListTail = nullptr;
  table->selectedObject = nullptr;
  ForgetServerAnswers(table);
}

void ActivateSelectedObject(LONG verb) {
  if (tables.currentTable != nullptr && Selected() != nullptr) DoObjectVerb(Selected(), verb);
}

void SetAllObjectsHostNames(const char* name) {
  if (tables.currentTable == nullptr) return;
  IMoniker* moniker = nullptr;
  // If no moniker can be made, the objects still get the name, with a null moniker.
  if (CreateFileMoniker(name, &moniker) != S_OK) moniker = nullptr;
  for (CCONTAINERCELL* cell = Head(); cell != nullptr; cell = cell->next) SetObjectHostNames(cell, moniker, name);
  // Releases this function's own reference once every object has been told.
  if (moniker != nullptr) moniker->Release();
}

void MoveObjectOffsets(std::int32_t dx, std::int32_t dy, CCONTAINERCELL* cell) { ReanchorPlacement(&cell->placement, dx, dy); }

void SetObjectExtent(std::int32_t width, std::int32_t height, CCONTAINERCELL* cell) {
  // `width` and `height` are logical units. The placement takes them even when the object has no
  // IOleObject to be told.
  SetPlacementSize(cell, width, height);
  if (cell->oleObject == nullptr) return;
  if (mapping.logPixelsX == 0) ReadDisplayPixelSize();
  const std::int32_t dpiX = mapping.logPixelsX > 0 ? mapping.logPixelsX : 96;
  const std::int32_t dpiY = mapping.logPixelsY > 0 ? mapping.logPixelsY : 96;
  // SetExtent takes hundredths of a millimetre, 2540 to the inch, so units go to pixels and then
  // to that measure. A width of 1500 at 15 units per pixel is 100 pixels, and at 96 dots per inch
  // 100 * 2540 / 96 gives 2645. The product is formed in 64 bits so that a large size cannot
  // overflow it.
  SIZEL size{static_cast<LONG>(static_cast<std::int64_t>(width / PixelW()) * 2540 / dpiX),
             static_cast<LONG>(static_cast<std::int64_t>(height / PixelH()) * 2540 / dpiY)};
  cell->oleObject->SetExtent(cell->placement.formatEtc.dwAspect, &size);
}

void GetObjectUnknown(IUnknown** out, CCONTAINERCELL* cell) {
  if (out == nullptr) return;
  *out = cell != nullptr ? cell->object : nullptr;
  // The caller gets its own reference and must release it; for a null cell or a cell without an
  // object it gets null.
  if (*out != nullptr) (*out)->AddRef();
}

// ---- mouse -------------------------------------------------------------------------------------

void HitTestObjectHandles(POINT screenPoint) {
  // Cleared first, so that each early return below leaves "no zone" instead of the answer for an
  // older pointer position.
  objectTracking.trackingType = 0;
  objectTracking.trackingEdges = 0;
  const TableRecord* table = tables.currentTable;
  RECT pixels{};
  if (table == nullptr || Selected() == nullptr || table->gridWindow == 0 || !GetObjectPixelRect(&pixels, Selected())) return;
  POINT point = screenPoint;
  ScreenToClient(table->gridWindow, &point);
  if (PointInHeadings(point) != 0) return;
  objectTracking.trackingType = HitTestTrackingZone(pixels, point, &objectTracking.trackingEdges);
}

bool SetObjectTrackingCursor() {
  const int id = TrackingCursorId(objectTracking.trackingType);
  if (id == 0) return false;
  const HCURSOR cursor = LoadSuiteCursor(static_cast<WORD>(id));
  if (cursor != 0) SetCursor(cursor);
  // True even when the cursor could not be loaded: the pointer is on a zone, so the default
  // handling should not set its own cursor.
  return true;
}

bool HandleObjectMouseDown(HWND window, POINT point) {
  if (tables.currentTable == nullptr) return false;
  // Off the zones a press just selects or deselects. A drag therefore needs an object that is
  // already selected and a hit test that found one of its zones.
  if (objectTracking.trackingType == 0) return SelectObjectAtPoint(point) != 0;
  CCONTAINERCELL* cell = Selected();
  if (cell == nullptr) return false;
  objectTracking.lastPoint = point;
  RECT pixels{};
  if (!GetObjectPixelRect(&pixels, cell)) return false;
  objectTracking.start = pixels;
  objectTracking.current = pixels;
  objectTracking.bounds = CellAreaBounds(window);
  // With the capture, moves and the release reach this window even when the pointer has left it.
  SetCapture(window);
  objectTracking.tracking = true;
  const HDC dc = GetDC(window);
  if (dc != 0) {
    // DrawFocusRect inverts, so the same rectangle drawn twice vanishes. From here until the
    // release exactly one copy of `current` is on the screen, and each handler must erase it
    // before changing `current`.
    DrawFocusRect(dc, &objectTracking.current);
    ReleaseDC(window, dc);
  }
  return true;
}

bool HandleObjectMouseMove(HWND window, POINT point) {
  if (!objectTracking.tracking) return false;
  const HDC dc = GetDC(window);
  if (dc != 0) DrawFocusRect(dc, &objectTracking.current);
  const int type = objectTracking.trackingType;
  // Types 1 and 2 move the rectangle by the step since lastPoint, which is then brought forward.
  // The other types resize from the fixed start rectangle and the present point, so they leave
  // lastPoint alone.
  if (type == 1 || type == 2) {
    TrackMoveStep(&objectTracking.current, objectTracking.bounds, point.x - objectTracking.lastPoint.x,
                  point.y - objectTracking.lastPoint.y);
    objectTracking.lastPoint = point;
  } else {
    TrackResizeStep(&objectTracking.current, objectTracking.start, objectTracking.bounds, objectTracking.trackingEdges, point);
  }
  if (dc != 0) {
    DrawFocusRect(dc, &objectTracking.current);
    ReleaseDC(window, dc);
  }
  return true;
}

bool HandleObjectMouseUp(HWND window, POINT) {
  if (!objectTracking.tracking || tables.currentTable == nullptr) return false;
  CCONTAINERCELL* cell = Selected();
  if (cell == nullptr) return false;
  const HDC dc = GetDC(window);
  if (dc != 0) {
    // Takes the last tracking rectangle off the screen before anything is repainted.
    DrawFocusRect(dc, &objectTracking.current);
    ReleaseDC(window, dc);
  }
  ReleaseCapture();
  objectTracking.tracking = false;
  RECT start = objectTracking.start, current = objectTracking.current;
  // A press and release without movement ends the gesture but leaves the placement untouched and
  // repaints nothing.
  if (SameRect(start, current)) return true;
  start.right = static_cast<std::int16_t>(start.right + 1);
  // Both the old and the new area are invalidated while the rectangles are still in pixels; the
  // calls after this turn them back into logical units for the placement.
  InvalidateRect(window, &start, TRUE);
  InvalidateRect(window, &current, TRUE);
  ScaleObjectRect(&start, false);
  ScaleObjectRect(&current, false);
  MoveObjectOffsets(current.left - start.left, current.top - start.top, cell);
  if (objectTracking.trackingType != 1) SetObjectExtent(current.right - current.left, current.bottom - current.top, cell);
  UpdateWindow(window);
  return true;
}

bool HandleObjectDoubleClick() {
  if (tables.currentTable != nullptr && Selected() != nullptr && objectTracking.trackingType != 0) {
    DoObjectVerb(Selected(), OLEIVERB_PRIMARY);
  }
  // Reports the double click as handled even when the pointer was on no zone and no verb was run.
  return true;
}

bool ShowObjectContextMenu(POINT point) {
  // The right click selects the object under it first, so the menu acts on that one; with none
  // there, any selection is cleared and no menu appears.
  if (SelectObjectAtPoint(point) == 0) return false;
  CCONTAINERCELL* cell = Selected();
  const HMENU menu = LoadSuiteMenu(OBJECT_CONTEXT_MENU);
  if (menu == 0) return false;
  const HMENU popup = GetSubMenu(menu, 0);
  if (popup == 0) {
    DestroyMenu(menu);
    return false;
  }
  AddObjectVerbMenu(popup, 3, cell);
  // Copy and Cut are enabled for embedded objects only and greyed for the other kinds.
  const UINT state = cell->kind == OBJKIND_EMBEDDED ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(popup, IDM_OBJECT_COPY, MF_BYCOMMAND | state);
  EnableMenuItem(popup, IDM_OBJECT_CUT, MF_BYCOMMAND | state);
  POINT screen = point;
  ClientToScreen(tables.currentTable->gridWindow, &screen);
  // The chosen command is sent to the host's frame window, not to the sheet window.
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, lifecycle.hostFrameWindow, nullptr);
  // Destroying the loaded menu also destroys its popup, so the popup is not freed separately.
  DestroyMenu(menu);
  return true;
}

bool HandleObjectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_NCHITTEST: case WM_SETCURSOR: case WM_LBUTTONDOWN: case WM_MOUSEMOVE: case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_KEYDOWN:
      break;
    default:
      return false;
  }
  // The sheet window's table is the one its objects belong to.
  const HWND tableWindow = GetParent(window);
  if (tableWindow == 0 || !IsTableWindow(tableWindow)) return false;
  // The functions below work on the current table, so the table owning this window is made current
  // first. The message filter above keeps other messages from switching tables.
  if (tableWindow != tables.currentTableWindow) SelectTable(tableWindow);
  if (tables.currentTable == nullptr || tables.currentTable->gridWindow != window) return false;
  // A table without objects leaves its mouse and keys to the normal handling, unless a drag is
  // still running and needs its release.
  if (tables.currentTable->objects == nullptr && !objectTracking.tracking) return false;
  // The halves are read as signed because captured or multi-monitor positions can be negative:
  // 0xFFF6 means -10, not 65526. They are screen coordinates for WM_NCHITTEST and client
  // coordinates for the mouse button and move messages; the cursor and key cases do not use the
  // point.
  const POINT point{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
  switch (message) {
    case WM_NCHITTEST:
      HitTestObjectHandles(point);
      return false;  // the default handling goes on
    case WM_SETCURSOR:
      if (!SetObjectTrackingCursor()) return false;
      *result = 1;
      return true;
    case WM_LBUTTONDOWN: return HandleObjectMouseDown(window, point);
    case WM_MOUSEMOVE: return HandleObjectMouseMove(window, point);
    case WM_LBUTTONUP: return HandleObjectMouseUp(window, point);
    case WM_LBUTTONDBLCLK:
      if (Selected() == nullptr) return false;
      return HandleObjectDoubleClick();
    case WM_RBUTTONDOWN: return ShowObjectContextMenu(point);
    case WM_KEYDOWN:
      if (wParam != VK_DELETE) return false;
      // Delete counts as handled only when a selected object was removed; otherwise the key is
      // left to the cells.
      return RemoveSelectedObject(false) != 0;
    default:
      return false;
  }
}
