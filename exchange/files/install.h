// What the table files give the table window: its answers to the load and save messages
// (TWM_LOAD_NATIVE, TWM_LOAD_MEMORY, TWM_SAVE_MEMORY), through the table window's hooks
// (sheetui/tablelife.h), which this layer sits above.
#pragma once

// Fills the table window's file hooks.
void InstallFileServices();
// Tests: the module-wide state of streams and table files.
void ResetFileStateForTests();
