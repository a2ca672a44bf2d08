// One reset of the sheet core and the platform under it, for tests of the core alone (and the
// last steps of ResetModuleForTests, module/testreset.h): every subsystem of the core, the users
// before what they use and the heaps last, then the services table back to its do-nothing answers,
// then the platform.
#pragma once

void ResetSheetCoreForTests();
