// The suite's utility library QMXUTL50, as far as it is called: the dialog base units and the
// hand-over of the host's utility notifications.
#include "platform/suite/suite.h"

// The units of the system font: 8 pixels wide, 16 high.
DWORD GetSuiteDialogBaseUnits() { return static_cast<DWORD>(MAKELONG(8, 16)); }

namespace {
SuiteUtilityNotice lastNotice;
}

void NotifySuiteUtility(WORD code, const void* graphicsState) {
  lastNotice.code = code;
  lastNotice.graphicsState = graphicsState;
  ++lastNotice.count;
}

const SuiteUtilityNotice& GetSuiteUtilityNotice() { return lastNotice; }
