// Array statistics kernels of the numeric library and the numeric sort: determinant, sum of
// products, median, mode, percentile, trimmed mean, percent rank and Student's t test on two samples,
// over arrays of doubles that the evaluator gathers and owns.
//
// Every kernel that sorts leaves the caller's array sorted in ascending order. The kernels never show
// anything; bad input is a 0 result or a NumericStatus (3 division by zero, 4 outside the domain).
#pragma once

#include <cstdint>

#include "formula/numstatus.h"

// The length of range that the sort finishes by straight insertion instead of partitioning.
inline constexpr int SORT_INSERTION_CUTOFF = 7;

// 1 when *a > *b, -1 when *a < *b, else 0 (also when either is NaN).
int CompareDoubles(const double* a, const double* b);

// The comparison of QuickSortElements: negative, zero or positive as the first element is smaller,
// equal or greater.
using ElementCompare = int (*)(const void* a, const void* b);

// Exchanges two elements of `units` 16-bit words (SwapWords) or bytes (SwapBytes); the elements
// need no alignment.
void SwapWords(int units, void* a, void* b);
void SwapBytes(int units, void* a, void* b);

// Sorts `count` elements of `width` bytes in place in ascending order of `compare` (quicksort with a
// median-of-three pivot, insertion sort for short ranges, an explicit stack of the larger parts).
// Equal elements keep no particular order. A count below 2 or a width below 1 does nothing.
// Counts of elements are unsigned 16-bit here as in every kernel below, so all 65535 sort.
void QuickSortElements(void* base, std::uint16_t count, std::int16_t width, ElementCompare compare);

// Sorts `count` doubles in ascending order as QuickSortElements with CompareDoubles orders them:
// the result, NaN and signed zeros included, is exactly that sort's, computed faster where that
// needs no partitioning of its own (no NaN, zeros of one sign).
void SortDoubles(double* values, std::uint16_t count);
// The quicksort of SortDoubles always, for the tests that compare the two.
void SortDoublesByQuicksort(double* values, std::uint16_t count);

// The determinant of the n x n matrix stored row after row in `matrix`; the matrix is destroyed
// (rows are exchanged in place, no scratch row is needed). n <= 0 gives 0.
double Determinant(double* matrix, std::int16_t n);

// The sum over i < m of the product of values[i + m * j] over j < k (k lists of m elements each).
double SumOfProducts(const double* values, std::uint16_t m, std::uint16_t k);

// Sorts; the median of `count` values (0 for an empty array).
double MedianOfArray(double* values, std::uint16_t count);

// Sorts; puts the most frequent value (of equally frequent ones the largest) into values[0].
// Returns 1 when that value occurs more than once, else 0 (also for an empty array).
int ModeOfArray(double* values, std::uint16_t count);

// Sorts; the p-th quantile with linear interpolation between neighbours. p is taken within 0..1
// (a p outside, or NaN, reads as the nearer end, NaN as 0); an empty array gives 0.
double PercentileOfArray(double* values, double p, std::uint16_t count);

// Sorts; the mean without trunc(count * fraction / 2) values at each end (at least one value is
// kept). An empty array gives 0.
double TrimmedMeanOfArray(double* values, double fraction, std::uint16_t count);

// Sorts; puts the rank of x within the values, as a fraction 0..1 truncated to `digits` decimal
// digits, into values[0] and returns 1. Returns 0 (array sorted, values[0] unchanged) when x lies
// outside the values, when there are fewer than 2 values and x is not the one value, or when digits
// is above 308 or NaN.
int PercentRankOfArray(double* values, double x, std::uint16_t count, double digits);

// Student's t test of the first `na` values (first sample) against the next `nb` (second sample),
// one- or two-tailed (`tails` 1 or 2), paired (`type` 1), with equal (2) or unequal (3) variances.
// Returns 0 with the probability in values[0]; 4 for bad tails or type or a paired test of unequal
// sizes; 3 for too few values or a zero variance. The paired test overwrites the first sample with
// the differences.
NumericStatus StudentTTest(double* values, std::uint16_t na, std::uint16_t nb, double tails, double type);
