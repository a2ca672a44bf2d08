// The suite's utility library QMXUTL50, as far as it is called: the dialog base units.
#include "platform/suite/suite.h"

// The units of the system font: 8 pixels wide, 16 high.
DWORD GetSuiteDialogBaseUnits() { return static_cast<DWORD>(MAKELONG(8, 16)); }
