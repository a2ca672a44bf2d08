// The OLE transfer source (exchange/ole/transfer.h).
#include "exchange/ole/transfer.h"

OleServerState* oleServerState = nullptr;
DragState dragState;

void DetachTransferObject(TransferRecord* transfer) {
  if (transfer != nullptr) transfer->transferredObject = nullptr;
}
