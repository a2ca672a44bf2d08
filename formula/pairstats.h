// The paired-list statistics: SUMX2MY2, SUMX2PY2, SUMXMY2, CHITEST, INTERCEPT, SLOPE, RSQ, ABSCORREL
// (the absolute correlation), STEYX, CORREL, COVAR, FORECAST, PROB and FTEST.
//
// A list is an array (elements in stored order) or a range (cells row by row, each row from the
// left); only numbers count, each list on its own, and the i-th number of one list pairs with the
// i-th of the other. The lists are walked where they lie (NumberCursor), never copied.
//
// The least-squares functions walk twice: the sums and counts first, then the deviations from the
// means, so SLOPE, INTERCEPT, RSQ, ABSCORREL, STEYX, CORREL and COVAR keep their digits wherever the
// values lie. All x equal is the division-by-zero error; all y equal (a flat line) gives the slope
// 0, the intercept the value, STEYX 0 (RSQ, ABSCORREL and CORREL, which have no value there, the
// division-by-zero error). PROB accepts probabilities whose sum (compensated) lies within a few ulps
// of 1, so {0.6, 0.3, 0.1} qualifies. CHITEST takes its upper tail from the chi-square tail kernel
// (not 1 - cdf) and applies no count test beyond its degrees of freedom (at least 1). FTEST's
// degrees of freedom saturate at 32,767, where the F distribution no longer changes visibly.
#pragma once

#include <cstdint>

#include "formula/evalstack.h"
#include "formula/opcodes.h"

// Walks the numbers of one list entry on the stack: an EV_ARRAY, an EV_RANGE or a plain EV_NUMBER
// (one number). The entry must stay where it is while the cursor is used.
struct NumberCursor {
  const std::uint8_t* entry = nullptr;
  const std::uint8_t* element = nullptr;  // array: the next element
  int remaining = 0;                      // array: elements left
  RangeBounds bounds;                     // range
  int row = 0, column = 0;                // range: the next cell
  bool plainTaken = false;                // plain number
};
// Starts a cursor on `entry`; 0 when the entry is none of the three kinds.
int StartNumberCursor(NumberCursor& cursor, const std::uint8_t* entry);
// The next number: 1 with `value`, 0 at the end, EVAL_DEFER for a formula cell not yet computed.
int NextCursorNumber(NumberCursor& cursor, double& value);

// The hook of the paired-list family (EVAL_FAMILY_PAIRED).
int EvalPairedFunction(Opcode opcode, const std::uint8_t* token);
// Installs EvalPairedFunction as the evaluator's paired-list family.
void InstallPairedFunctions();
