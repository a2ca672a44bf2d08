// The knobs and counters of the test converter (testconv.cpp), which a test reaches through the
// library's entry "TestConverterSettings" (GetProcAddress).
#pragma once

#include <vector>

#include "platform/types.h"

struct TestConverterKnobs {
  int refuseInit = 0;         // CONV_INIT answers 1
  int importFormats = 1;      // formats offered each way
  int exportFormats = 1;
  WORD result = 0;            // the result of CONV_IMPORT / CONV_EXPORT when they ran through
  int pieceSize = 0;          // export: bytes per write (0: one write of everything)
  int repeatExport = 1;       // export: the text written this many times
  int badCells = 0;           // import: first try cells outside the table, record the statuses
  int compound = 0;           // the format is named "BIFF5"
  int clipboardFormat = 0;    // the formats' clipboard id
  // Counters and records.
  int initCalls = 0, importCalls = 0, exportCalls = 0, abortCalls = 0, errorTextCalls = 0;
  DWORD lastOption = 0;
  std::vector<WORD> badStatuses;
};

using TestConverterSettingsProc = TestConverterKnobs* (*)();
