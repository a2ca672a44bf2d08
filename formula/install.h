// What the formula engine gives the sheet core and start-up: its entries of the core's services
// table (registering a stored formula, the texts of formula errors) and its start and stop.
#pragma once

// Fills the formula engine's entries of coreServices (core/services.h).
void InstallFormulaServices();

// Loads the keywords and error texts and installs every function family. 0 when the keywords could
// not be loaded (the module must not start then).
int StartFormulaEngine();
// Frees the keywords.
void StopFormulaEngine();
