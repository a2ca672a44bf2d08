// The reset of the whole platform stand-in for tests (declared in platform/windows.h).
#include "platform/windows.h"

void ResetPlatformForTests() {
  ResetUserForTests();  // windows, menus, cursors and the GDI
  ResetSuiteForTests();
  ResetHostForTests();
  ResetPaintLibrariesForTests();
  ResetHostPaintCallsForTests();
  ResetKernelForTests();
}
