// The built-in function library: every family of functions that the evaluator dispatches to
// through its hooks (list aggregates, text, dates and times, lookups, numeric functions, paired
// lists, finance, unit conversions, order statistics). Start-up installs them all at once.
#pragma once

// Installs the hook of every function family (SetEvalFunctionHook). Cannot fail; installing again
// changes nothing.
void InstallFormulaFunctions();
