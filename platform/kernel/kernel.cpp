// The reset of every KERNEL area for tests.
#include "platform/kernel/kernel.h"
#include "platform/kernel/kernelInt.h"

void ResetKernelForTests() {
  ResetMemoryForTests();
  ResetFilesForTests();
  ResetLibrariesForTests();
  UseRealClock();
  SetSettingsFolder(nullptr);
  ResetNamesForTests();
}
