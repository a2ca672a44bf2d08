// The table files' services (exchange/files/install.h).
#include "exchange/files/install.h"

#include "exchange/files/tablefile.h"
#include "exchange/stream.h"
#include "sheetui/tablelife.h"

void InstallFileServices() {
  tableFileHooks.openTableFile = OpenTableFile;
  tableFileHooks.loadTableFromMemory = LoadTableFromMemory;
  tableFileHooks.saveTableToMemory = SaveTableToMemory;
  tableFileHooks.saveTableFile = SaveTableFile;
}

void ResetFileStateForTests() {
  ResetStreamState();
  ResetTableFileState();
}
