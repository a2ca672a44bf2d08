// Argument helpers shared by the text, paired-list, order-statistics, financial and unit families:
// optional numbers, blanks read as empty texts, and the failure return of a hook.
#pragma once

#include <cmath>

#include "formula/evalstack.h"

// Sets the formula's error and returns it (a hook's failure).
inline int FailEval(FormulaError e) {
  evaluator.error = e;
  return e;
}

// An omitted argument (EV_MISSING) is removed and reads as `omitted`; anything else as PopNumber.
inline int PopOptionalNumber(double& value, double omitted) {
  if (!StackIsEmpty() && TopTag() == EV_MISSING) {
    DropValue();
    value = omitted;
    return 1;
  }
  return PopNumber(value);
}

// A text argument where a blank reads as the empty text.
inline int PopTextOrBlank(char* buffer) {
  if (!StackIsEmpty() && TopTag() == EV_BLANK) {
    DropValue();
    buffer[0] = '\0';
    return 1;
  }
  return PopText(buffer);
}

// Pushes a numeric result; EVAL_OK or the error (a non-finite or denormal value is FE_VALUE).
inline int PushEvalResult(double value) { return PushResult(value) ? EVAL_OK : evaluator.error; }

// Truncation toward minus infinity, as the day-count and count arguments take it.
inline double FloorOf(double x) { return std::floor(x); }
