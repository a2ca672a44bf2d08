// The OLE layer's services (exchange/ole/install.h).
#include "exchange/ole/install.h"

#include "core/services.h"
#include "core/table.h"
#include "exchange/files/writer.h"
#include "exchange/ole/commands.h"
#include "exchange/ole/drawing.h"
#include "exchange/ole/objects.h"
#include "exchange/ole/sheetobject.h"
#include "exchange/ole/transfer.h"
#include "exchange/ole/verbs.h"

namespace {

// The null cell makes WriteObjectRecord take the table's selected object.
int WriteSelectedObjectRecord(bool keepAnchor) { return WriteObjectRecord(nullptr, keepAnchor); }
HANDLE ObjectsClipRegion(HDC dc, const RECT* rect) { return MakeObjectsClipRegion(dc, rect); }
// The list's tail is the topmost object; an empty list passes null, which DrawObjectIntoDC
// accepts.
void DrawTopObject(HDC dc, const RECT* rect) {
  if (tables.currentTable != nullptr) DrawObjectIntoDC(static_cast<CCONTAINERCELL*>(tables.currentTable->objectListTail), dc, rect);
}

}  // namespace

// The layers below reach OLE through these pointers alone, so they have to be filled before a
// table is read, painted or closed.
void InstallOleServices() {
  objectRecordHooks.writeObjectRecord = WriteSelectedObjectRecord;
  objectRecordHooks.writeTableObjects = WriteTableObjects;
  objectRecordHooks.readObjectRecord = ReadObjectRecord;
  coreServices.makeObjectsClipRegion = ObjectsClipRegion;
  coreServices.drawObjectsInRect = DrawObjectsInRect;
  coreServices.drawTopObject = DrawTopObject;
  coreServices.lastObjectSize = GetLastObjectSize;
  coreServices.destroyAllObjects = DestroyAllObjects;
  coreServices.objectMessage = HandleObjectMessage;
  coreServices.tableOleCommand = HandleOleCommand;
  coreServices.endTableOle = DestroyTableOleState;
  coreServices.startSelectionDrag = StartSelectionDrag;
}

// The gate is set last and from then on puts the question about a server to the user through
// ObjectServerGate.
void StartOle() {
  StartOleServer();
  InitOleContainer();
  SetOleServerGate(ObjectServerGate, nullptr);
}

// Runs against the order of StartOle. Pending closes go first, because releasing their records can
// still call into OLE.
void StopOle() {
  DropPendingCloses();
  SetOleServerGate(nullptr, nullptr);
  ExitOleContainer();
  StopOleServer();
}

void ResetOleStateForTests() {
  ResetOleContainerForTests();
  ResetObjectStateForTests();
  ResetObjectTrackingForTests();
  ResetOleFormatsForTests();
}
