// The embedded objects of currentTable on its sheet window: rectangles from their placements,
// drawing through the object's view (with the selection handles and the hatching of an open
// object), the clip region that keeps cells from being painted under objects, selection under
// the mouse, moving and resizing with the mouse, the object context menu, and removal with an
// undo step.
//
// After a move or a resize the object is anchored again to the cell under its top-left corner
// with the offsets inside that cell (ReanchorPlacement), so that its place follows the cells and
// no offset can wrap; it never passes column 256 or row 16384.
//
// Tracking state is module-wide (`objectTracking`): one object is tracked at a time, between a
// button press with a tracking type and its release.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/ole/ole.h"
#include "platform/windows.h"

class CCONTAINERCELL;

struct ObjectTrackingState {
  int trackingType = 0;   // HitTestTrackingZone's type of the last WM_NCHITTEST
  int trackingEdges = 0;  // its edges
  bool tracking = false;  // between the press and the release
  RECT start{};           // pixel rectangle when tracking began
  RECT current{};         // the tracking rectangle
  RECT bounds{};          // the cell area in pixels
  POINT lastPoint{};      // the last point of a move
};
extern ObjectTrackingState objectTracking;
void ResetObjectTrackingForTests();

// ---- geometry ----
bool GetEmbeddedObjectRect(RECT* out, const CCONTAINERCELL* cell);
// The rectangle in pixels, right edge + 1; false when the object has none.
bool GetObjectPixelRect(RECT* out, const CCONTAINERCELL* cell);
bool ObjectMeetsRect(const RECT* logical, const CCONTAINERCELL* cell);
std::int16_t GetObjectsLastColumn();
std::int16_t GetObjectsLastRow();
// MAKELONG(width, height) of the topmost object, 0 without objects.
DWORD GetLastObjectSize();

// ---- drawing ----
void DrawEmbeddedObject(HDC dc, CCONTAINERCELL* cell);
void DrawEmbeddedObjectInRect(HDC dc, const RECT* rect, CCONTAINERCELL* cell);
void DrawObjectIntoDC(CCONTAINERCELL* cell, HDC dc, const RECT* rect);  // null-safe
void DrawObjectsInRect(HDC dc, const CellRange* range);
HRGN MakeObjectsClipRegion(HDC dc, const RECT* rect);
void RedrawEmbeddedObject(CCONTAINERCELL* cell);
// The hatching of an open object over its rectangle on the sheet window.
void DrawOpenShading(CCONTAINERCELL* cell);
void InvalidateObject(CCONTAINERCELL* cell);
void InvalidateOverlappingObjects(bool afterOnly, CCONTAINERCELL* cell);

// ---- selection and commands ----
void SelectEmbeddedObject(bool select, CCONTAINERCELL* cell);
int SelectObjectAtPoint(POINT pixelPoint);
// The selected object removed with the undo kind of a cut or a delete; 1 when one was removed.
int RemoveSelectedObject(bool cut);
void DestroyAllObjects();
void ActivateSelectedObject(LONG verb);
void SetAllObjectsHostNames(const char* documentName);
// Moves the object by (dx, dy) logical units and anchors it again (see above).
void MoveObjectOffsets(std::int32_t dx, std::int32_t dy, CCONTAINERCELL* cell);
void SetObjectExtent(std::int32_t width, std::int32_t height, CCONTAINERCELL* cell);
void GetObjectUnknown(IUnknown** out, CCONTAINERCELL* cell);

// ---- mouse on the sheet window: each returns true when it handled the message ----
// Calls the routine for the message (WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN, WM_MOUSEMOVE,
// WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_KEYDOWN with VK_DELETE).
bool HandleObjectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void HitTestObjectHandles(POINT screenPoint);
bool SetObjectTrackingCursor();
bool HandleObjectMouseDown(HWND window, POINT point);
bool HandleObjectMouseMove(HWND window, POINT point);
bool HandleObjectMouseUp(HWND window, POINT point);
bool HandleObjectDoubleClick();
bool ShowObjectContextMenu(POINT point);
