// The formula engine's services and its start.
#include "formula/install.h"

#include "core/services.h"
#include "formula/funclib.h"
#include "formula/keywords.h"
#include "formula/recalc.h"

void InstallFormulaServices() {
  coreServices.registerFormula = RegisterFormula;
  // Until the keywords are loaded, this gives an empty text for every code.
  coreServices.formulaErrorText = GetFormulaErrorText;
}

int StartFormulaEngine() {
  // A failure returns before any function family is installed; a missing error text does not cause
  // one.
  if (LoadFormulaKeywords() == 0) return 0;
  InstallFormulaFunctions();
  return 1;
}

void StopFormulaEngine() { FreeFormulaKeywords(); }
