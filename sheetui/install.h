// What the sheet window gives the sheet core and start-up: its entry of the core's services table
// (discarding a table's undo step) and the module's four window classes. The table window's
// procedure is TABLEWNDPROC (sheetui/tablelife.h); the control strip, the sheet window and the
// cell editor answer as plain child windows until their own procedures exist.
#pragma once

// Fills the sheet window's entry of coreServices (core/services.h).
void InstallSheetUiServices();

// Registers the four classes (CLASS_… bits of lifecycle.classesRegistered), each attempted; 1 when
// all four succeeded.
int RegisterSheetUiClasses();
// Unregisters those that were registered, with the icon and the sheet cursor they own.
void UnregisterSheetUiClasses();
