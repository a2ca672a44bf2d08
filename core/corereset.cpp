// ResetSheetCoreForTests: one line per subsystem of the core. A subsystem that gains module-wide
// state adds its reset here.
#include "core/corereset.h"

#include "core/cellformat.h"
#include "core/cells.h"
#include "core/command.h"
#include "core/fonts.h"
#include "core/helpers.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/pagesetup.h"
#include "core/pump.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/subheap.h"
#include "core/table.h"
#include "platform/windows.h"

void ResetSheetCoreForTests() {
  // The records that live in the heaps go before the heaps.
  ResetCellStoreState();
  ResetCellFormatState();
  ResetTableState();
  ResetFontState();
  ResetCommandState();
  ResetSubHeapState();
  ResetHelpersState();
  ResetMessagesState();
  ResetPumpState();
  ResetLifecycleState();
  ResetEngineSettings();
  ResetMappingState();
  ResetPageSetupState();
  ResetCoreServices();
  ResetPlatformForTests();
}
