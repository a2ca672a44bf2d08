// The lookup, information and logical family: HLOOKUP and VLOOKUP over a range, TYPE, ISBLANK,
// ISERR, ISNONTEXT, ISNUMBER, ISTEXT, COLUMN, ROW and NOT. They look at the kind tags of the
// evaluator's stack (evalstack.h) rather than at numbers.
//
// A lookup walks the first row (HLOOKUP) or column (VLOOKUP) of its range from the start and stops
// at the first entry above the value sought (LookupStops); the result is the entry of the row
// (column) numbered by the third argument in the last place before the stop. That number is taken
// toward zero as a double and must lie from 1 to the table's height (width), else the value error;
// a value below the first entry is the value error too. An array in place of the range is the value
// error (its bytes are never read as a range).
#pragma once

#include <cstdint>

#include "formula/opcodes.h"

// Whether the walk of a lookup stops at an entry of kind `cellTag` (EV_NUMBER, EV_TEXT, EV_BLANK or
// an error tag) with `cellNumber` or `cellText`, when the value sought has kind `soughtTag`.
bool LookupStops(std::uint8_t cellTag, double cellNumber, const char* cellText, std::uint8_t soughtTag,
                 double soughtNumber, const char* soughtText);

// The hook of the lookup family (EVAL_FAMILY_LOOKUP).
int EvalLookupFunction(Opcode opcode, const std::uint8_t* token);
// Installs EvalLookupFunction as the evaluator's lookup family.
void InstallLookupFunctions();
