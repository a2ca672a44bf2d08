// What data exchange gives the sheet core: its entries of the core's services table (dropping a
// table's links, and the current streams' record writer, reader and seek).
#pragma once

// Fills data exchange's entries of coreServices (core/services.h).
void InstallExchangeServices();
