// Order statistics and distributions: MEDIAN, MODE, TTEST, PERCENTRANK, LARGE, PERCENTILE,
// QUARTILE, SMALL, TRIMMEAN, and BINOMDIST, GAMMADIST, HYPGEOMDIST, NORMDIST, WEIBULL, TDIST,
// TINV, BETADIST, BETAINV.
//
// The order statistics gather the numbers of their lists (arrays, ranges row by row, plain
// numbers; everything else is skipped) into one buffer of doubles for the call, from global memory
// (NumberBuffer), so that 10,000 values or more need no heap block; more numbers than the sorting
// kernels count (65,535) and a buffer that cannot be had give the memory error without a message.
// LARGE and SMALL return the k-th element of the sorted numbers itself.
//
// The densities are computed where their intermediate powers cannot overflow: the gamma and
// Weibull densities in logarithms, the binomial and hypergeometric probabilities by the saddle-point
// binomial probability (so WEIBULL(100, 200, 100, FALSE), GAMMADIST(200, 200, 1, FALSE) and
// BINOMDIST(500, 1000, 0.5, FALSE) are ordinary numbers). Upper tails come from the tail kernels,
// not from 1 - cdf. No non-finite number is pushed (the result rule makes it the value error).
#pragma once

#include <cstdint>

#include "formula/opcodes.h"

// The largest number of values the order statistics take (the kernels' count type).
inline constexpr long ORDER_STAT_MAX_VALUES = 65535;

// The densities, exposed for tests: x >= 0, shape > 0, scale > 0.
double GammaDensity(double x, double shape, double scale);
double WeibullDensity(double x, double shape, double scale);
// C(M, x) C(N - M, n - x) / C(N, n) for whole arguments within the domain.
double HypergeometricProbability(double x, double n, double m, double population);

// The hook of the order-statistics family (EVAL_FAMILY_ORDER).
int EvalOrderFunction(Opcode opcode, const std::uint8_t* token);
// Installs EvalOrderFunction as the evaluator's order-statistics family.
void InstallOrderFunctions();
