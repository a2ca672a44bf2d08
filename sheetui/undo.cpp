// The single undo step of a table.
#include "sheetui/undo.h"

#include "core/table.h"
#include "platform/kernel/memory.h"

UndoState undo;

void ResetUndoState() { undo = UndoState{}; }

void DiscardUndo() {
  TableRecord* table = tables.currentTable;
  if (table == nullptr) return;
  UndoBuffer& step = table->undoState;
  if (step.undoBlock != 0) {
    GlobalFree(step.undoBlock);
    step.undoBlock = 0;
  }
  step.undoKind = UNDO_NONE;
}
