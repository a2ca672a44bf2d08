// The numeric dispatchers: the built-in functions whose arguments are plain numbers, computed by
// opcode with one, two or three arguments over the standard mathematics library and the kernels of
// gammakern.h, distrib.h, intkern.h and finkern.h.
//
// The evaluator pops the arguments as numbers, calls the dispatcher that NumericDispatcherOf names
// for the opcode (OP_AT_BIT already masked off) with the arguments in source order, and on status 0
// pushes the in-and-out value. Any other status ends the evaluation with the formula error that
// FormulaErrorOfStatus gives for it. Each function checks its domain conditions in a fixed order
// and the first that holds decides the status (3 division by zero, 4 outside the domain); a result
// that is not finite is status 4 as well, so no infinity or NaN is ever pushed. The dispatchers
// keep no state, except that OP_RANDOM_BETWEEN advances the module's generator (intkern.h).
// Every function runs in bounded time for every argument, NaN and infinities included.
#pragma once

#include <cstdint>

#include "formula/numstatus.h"
#include "formula/opcodes.h"

// Which dispatcher computes an opcode: 1, 2 or 3 (its number of arguments), or 0 for none.
int NumericDispatcherOf(Opcode opcode);

// The formula error for a status of the dispatchers or the kernels: 0 stays 0, 3 is FE_DIV_ZERO,
// and every other status is FE_VALUE. Status 7 (an opcode the dispatcher does not compute) thus
// reaches the cell as the error of an opcode without a case, never as the unused code 7.
FormulaError FormulaErrorOfStatus(NumericStatus status);

// `value` holds the argument on entry and the result on status 0 (else it is unspecified).
// Status 7 for an opcode that NumericDispatcherOf does not give 1 for.
NumericStatus EvalUnaryFunction(double& value, Opcode opcode);

// `result` holds the second argument b on entry and the result on status 0; `a` is the first.
// `secondOmitted` tells that the formula left b out (its OP_MISSING popped as 0.0): OP_LOG takes
// base 10 for it, so an evaluator may but need not replace an omitted base by 10. For every other
// opcode an omitted b is 0 (ERF(a) is ERF(a, 0), erf(a)). Status 7 for an opcode not dispatched here.
NumericStatus EvalBinaryFunction(double& result, double a, Opcode opcode, bool secondOmitted);

// `result` holds the first argument a on entry and the result on status 0; `b` and `c` are the
// second and third. Status 7 for an opcode not dispatched here.
NumericStatus EvalTernaryFunction(double& result, double b, double c, Opcode opcode);

// ---- the numeric parts of the evaluator's own functions (the value stack stays the caller's) ----

// PI().
inline constexpr double PI_VALUE = 3.141592653589793;

// The largest order of a matrix whose determinant is taken; a buffer of n^2 + n doubles serves it.
inline constexpr int DETERMINANT_MAX_ORDER = 90;

// The order n of the square matrix of `rows` x `columns` elements whose determinant may be taken,
// or 0 when it is not square, empty or larger than DETERMINANT_MAX_ORDER (the value error).
int DeterminantOrder(int rows, int columns);

// SERIESSUM(x, n, m, coefficients): the sum of c_i x^(n + i m) over the coefficients in order.
// Start with StartSeriesSum(x, n, m), add each coefficient with AddSeriesTerm, then read `sum`.
struct SeriesSum {
  double x;         // the argument
  double exponent;  // of the next coefficient: n, n + m, n + 2m, ...
  double step;      // m
  double sum;       // of the terms so far
};
SeriesSum StartSeriesSum(double x, double n, double m);
// Adds c x^e and moves e on by m. Status 4, the sum left as it was, when x < 0 and e is not whole,
// or when the sum would not be finite.
NumericStatus AddSeriesTerm(SeriesSum& series, double coefficient);
