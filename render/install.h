// What rendering gives the sheet core: its entries of the core's services table (drawing format
// samples).
#pragma once

// Fills rendering's entries of coreServices (core/services.h).
void InstallRenderServices();
