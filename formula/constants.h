// The numeric family of the evaluator: the grouping parenthesis (IDENTITY), PI, RAND, the
// determinant, SERIESSUM, and every opcode that the numeric dispatchers (dispatch.h) compute, with
// their arguments taken from the stack as numbers.
//
// A dispatched function pops its arguments with PopNumber, the last first (a blank, an error
// result or an omitted argument reads as 0, an array as its first element; a text or a range is the
// value error); the dispatcher's status becomes the formula error (FormulaErrorOfStatus), so no
// status reaches a cell as a code of its own. An omitted second argument is passed as omitted, so
// ERF(a) and LOG(x) keep their meaning (LOG's base 10).
//
// The determinant takes a square array or range of at most DETERMINANT_MAX_ORDER rows whose every
// element is a number into a buffer of n^2 doubles from the evaluator's scratch heap (the kernel
// needs no scratch row), released on every path.
#pragma once

#include <cstdint>

#include "formula/opcodes.h"

// The hook of the numeric family (EVAL_FAMILY_NUMERIC).
int EvalNumericFunction(Opcode opcode, const std::uint8_t* token);
// Installs EvalNumericFunction as the evaluator's numeric family.
void InstallNumericFunctions();
