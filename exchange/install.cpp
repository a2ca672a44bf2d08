// Data exchange's services.
#include "exchange/install.h"

#include "core/services.h"
#include "exchange/ddelinks.h"
#include "exchange/records.h"
#include "exchange/stream.h"

// Stores this layer's link and stream functions in coreServices, so core code can call them
// through pointers instead of exchange headers.
void InstallExchangeServices() {
  coreServices.terminateAllLinks = TerminateAllLinks;
  coreServices.writeRecord = WriteRecord;
  coreServices.readInput = ReadInputBlock;
  coreServices.seekStream = SeekCurrentStream;
}
