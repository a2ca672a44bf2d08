// The reset of the whole platform stand-in for tests (declared in platform/windows.h).
#include "platform/windows.h"
#include "platform/ole/ole.h"

void ResetPlatformForTests() {
  ResetOleForTests();  // before USER: its windows go with their data objects and drop targets
  ResetUserForTests();  // windows, menus, cursors and the GDI
  ResetFileDialogsForTests();
  ResetProgramsForTests();
  ResetSuiteForTests();
  ResetHostForTests();
  ResetPaintLibrariesForTests();
  ResetHostPaintCallsForTests();
  ResetKernelForTests();
}
