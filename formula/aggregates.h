// The list aggregates: SUM, AVERAGE, MIN, MAX, COUNT, COUNTA, the standard deviations and variances,
// GEOMEAN, HARMEAN, PRODUCT, SUMSQ, AND, OR, GCD, LCM, AVEDEV, DEVSQ, KURT, SKEW, ZTEST and RANK
// fold every number of their lists into one; COLUMNS, ROWS, SUMPRODUCT and MULTINOMIAL have walks
// of their own.
//
// The fold (ListFold) sees the numbers of the walk one at a time and keeps no list. Functions whose
// result depends on the mean walk twice over the same stack contents: the first pass counts and
// sums, the second accumulates the deviations from the mean, so the standard deviations, variances,
// KURT, SKEW and ZTEST keep their digits however far the values lie from 0 (STDEV of 1e8+1, 1e8+2
// and 1e8+3 is 1). COUNT and COUNTA stop after the first pass. GEOMEAN multiplies while the product
// stays a normal double and otherwise takes the mean of the logarithms, so no product under- or
// overflows. GCD and LCM work on doubles (exact up to 2^53); an LCM beyond the double range is the
// value error. MULTINOMIAL multiplies binomial coefficients and gives the value error when the
// result leaves the double range.
//
// A zero divisor (no values; one value for the sample forms; equal values for KURT and SKEW) is the
// division-by-zero error, so no infinity or NaN reaches the evaluator's result check.
#pragma once

#include <cstdint>

#include "formula/opcodes.h"

struct ListFold {
  Opcode opcode;
  int pass;        // 1 or 2
  double sum;      // of the values (first pass)
  double count;    // of the values (first pass; COUNTA adds the texts)
  double acc;      // the running result: a product, a sum of squares or of deviations, a rank
  double extreme;  // MIN, MAX; AND, OR, GCD, LCM keep their running value in acc
  double mean;     // of the first pass
  double m2, m3, m4;  // sums of the second and higher powers of the deviations (second pass)
  double logSum;   // GEOMEAN: the sum of the logarithms of the values
  bool productLost;  // GEOMEAN: acc left the normal range, logSum serves
  bool seen;       // a first value was taken
  bool found;      // RANK: the value sought was met
  double rankOf;   // RANK: the value sought
  double rankOrder;  // RANK: 0 ranks from the largest, anything else from the smallest
  double sigma;    // ZTEST: the given standard deviation
  bool sigmaGiven;
  double zValue;   // ZTEST: the value tested
};

// 1 when the opcode is one of the folded aggregates (its walk is that of WalkListItems).
bool IsListAggregate(Opcode opcode);
// The number of passes of a folded aggregate: 1 or 2.
int ListPassCount(Opcode opcode);

ListFold StartListFold(Opcode opcode);
// A number met by the walk. FE_VALUE for GEOMEAN/HARMEAN of a value <= 0 and GCD/LCM of a value
// that is negative, not whole or (LCM) makes the result leave the double range.
FormulaError FoldListValue(ListFold& fold, double x);
// A text met by the walk (counted by COUNTA only).
void FoldListText(ListFold& fold);
// After the first pass of a two-pass function: FE_DIV_ZERO when there were no values (COUNT and
// COUNTA excepted); else the mean is set and the fold turns to its second pass.
FormulaError EndFirstListPass(ListFold& fold);
// The function's result after its last pass.
FormulaError FinishListFold(const ListFold& fold, double* result);

// MULTINOMIAL: (sum of f)! / product of f! over the floors f of the values, as a product of
// binomial coefficients.
struct Multinomial {
  double total;   // the sum of the floors so far
  double result;  // the coefficient so far
};
inline constexpr Multinomial MULTINOMIAL_START{0.0, 1.0};
// FE_VALUE for a value < 0 (NaN too) or when the coefficient leaves the double range.
FormulaError AddMultinomialTerm(Multinomial& m, double x);

// ---- the evaluator's side -----------------------------------------------------------------------

// The hook of the list family (EVAL_FAMILY_LIST): the folded aggregates above, ZTEST, RANK,
// COLUMNS, ROWS, SUMPRODUCT and MULTINOMIAL. `token` gives the count byte of a list function.
int EvalListFunction(Opcode opcode, const std::uint8_t* token);
// Installs EvalListFunction as the evaluator's list family.
void InstallListFunctions();

// SUMPRODUCT: the most cells of all its lists together when the first list walked is a range.
inline constexpr int SUM_OF_PRODUCTS_MAX_CELLS = 4090;
