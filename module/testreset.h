// One reset of the whole module and the platform under it, for tests: every test fixture calls
// ResetModuleForTests in SetUp (and TearDown when it leaves state behind) instead of listing the
// resets of the subsystems it happens to touch.
#pragma once

// Resets every subsystem, one after the other, the users before what they use: data exchange, the
// sheet window, rendering, number formats, the formula engine, the sheet core (its heaps last), then
// the platform (windows and GDI objects go without messages, memory is freed, files and libraries
// closed, failure injection off, the real clock, the default settings folder and drive roots).
// Afterwards the services table of the sheet core is filled as start-up fills it.
void ResetModuleForTests();
