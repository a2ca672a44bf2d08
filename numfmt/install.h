// What the number formats give the sheet core and start-up: their entries of the core's services
// table (the current table's format client, rendering a number, a format's code) and their start.
#pragma once

// Fills the number formats' entries of coreServices (core/services.h).
void InstallNumberFormatServices();

// Loads the month and day names of the calendar and the international settings.
void StartNumberFormats();
