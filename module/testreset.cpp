// ResetModuleForTests: one line per subsystem, in the order of module/testreset.h. A subsystem that
// gains module-wide state adds its reset to its line here (the core's: core/corereset.cpp).
#include "exchange/convert/controlentry.h"
#include "exchange/convert/converters.h"
#include "exchange/convert/filedialogs.h"
#include "module/testreset.h"

#include "core/corereset.h"
#include "exchange/ddelinks.h"
#include "exchange/files/install.h"
#include "exchange/ole/install.h"
#include "formula/compiler.h"
#include "formula/distrib.h"
#include "formula/evalstack.h"
#include "formula/gammakern.h"
#include "formula/intkern.h"
#include "formula/keywords.h"
#include "formula/formulatext.h"
#include "module/startup.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/textattr.h"
#include "render/painter.h"
#include "sheetui/tablelife.h"
#include "sheetui/undo.h"
#include "sheetui/clipcmds.h"
#include "sheetui/find.h"

namespace {

void ResetExchange() {
  ResetConverterStateForTests();
  ResetFileDialogStateForTests();
  ResetControlEntryState();
  ResetFileStateForTests();
  ResetDdeLinkState();
  ResetOleStateForTests();
}

void ResetSheetUi() {
  ResetUndoState();
  ResetClipboardState();
  ResetFindState();
}

void ResetNumberFormats() {
  ResetNumberFormatState();
  ResetAttributeState();
  ResetIntlState();
}

void ResetRendering() { ResetRenderingForTests(); }

void ResetFormulaEngine() {
  ResetEvalState();
  ResetRenderState();
  ResetCompilerState();
  ResetFormulaKeywordState();
  ResetSpecFunState();
  ResetDistribState();
  ResetIntKernState();
}

}  // namespace

void ResetModuleForTests() {
  ResetExchange();
  ResetSheetUi();
  ResetRendering();
  ResetNumberFormats();
  ResetFormulaEngine();
  ResetSheetCoreForTests();
  InstallModuleServices();
}

// Every test binary of the layers above the core runs with the services installed, as a started
// module does, from before its first test.
namespace {
[[maybe_unused]] const bool servicesInstalled = (InstallModuleServices(), true);
}  // namespace
