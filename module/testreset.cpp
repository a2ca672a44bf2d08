// ResetModuleForTests: one line per subsystem, in the order of module/testreset.h. A subsystem that
// gains module-wide state adds its reset to its line here.
#include "module/testreset.h"

#include "core/cellformat.h"
#include "core/cells.h"
#include "core/command.h"
#include "core/fonts.h"
#include "core/helpers.h"
#include "core/lifecycle.h"
#include "core/messages.h"
#include "core/pump.h"
#include "core/settings.h"
#include "core/subheap.h"
#include "core/table.h"
#include "core/tablelife.h"
#include "exchange/ddelinks.h"
#include "formula/compiler.h"
#include "formula/distrib.h"
#include "formula/evalstack.h"
#include "formula/gammakern.h"
#include "formula/intkern.h"
#include "formula/keywords.h"
#include "formula/render.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/textattr.h"
#include "platform/windows.h"
#include "render/mapping.h"
#include "render/pagesetup.h"
#include "sheetui/undo.h"

namespace {

void ResetExchange() { ResetDdeLinkState(); }

void ResetSheetUi() { ResetUndoState(); }

void ResetRender() {
  ResetMappingState();
  ResetPageSetupState();
}

void ResetNumberFormats() {
  ResetNumberFormatState();
  ResetAttributeState();
  ResetIntlState();
}

void ResetFormulaEngine() {
  ResetEvalState();
  ResetRenderState();
  ResetCompilerState();
  ResetFormulaKeywordState();
  ResetSpecFunState();
  ResetDistribState();
  ResetIntKernState();
}

// The records that live in the heaps go before the heaps.
void ResetSheetCore() {
  ResetCellStoreState();
  ResetCellFormatState();
  ResetTableWindowState();
  ResetTableState();
  ResetFontState();
  ResetCommandState();
  ResetSubHeapState();
  ResetHelpersState();
  ResetMessagesState();
  ResetPumpState();
  ResetLifecycleState();
  ResetEngineSettings();
}

}  // namespace

void ResetModuleForTests() {
  ResetExchange();
  ResetSheetUi();
  ResetRender();
  ResetNumberFormats();
  ResetFormulaEngine();
  ResetSheetCore();
  ResetPlatformForTests();
}
