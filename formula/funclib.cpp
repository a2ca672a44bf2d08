/*
 * Runs one installer per function family, one after another, and keeps no state of its own.
 */
#include "formula/funclib.h"

#include "formula/aggregates.h"
#include "formula/constants.h"
#include "formula/datetime.h"
#include "formula/finance.h"
#include "formula/lookup.h"
#include "formula/orderstats.h"
#include "formula/pairstats.h"
#include "formula/textfuncs.h"
#include "formula/units.h"

// A new family needs its installer called here too, or this start-up step leaves its hook unset.
void InstallFormulaFunctions() {
  InstallListFunctions();
  InstallTextFunctions();
  InstallDateTimeFunctions();
  InstallLookupFunctions();
  InstallNumericFunctions();
  InstallPairedFunctions();
  InstallFinancialFunctions();
  InstallUnitFunctions();
  InstallOrderFunctions();
}
