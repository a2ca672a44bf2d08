// Integer and combinatorial kernels: factorial, double factorial, combinations, the greatest common
// divisor of whole numbers, and the module's uniform pseudo-random number with its 15-bit generator.
//
// The kernels never show messages and never Throw; outside their domain they return the fixed
// values stated with each. Products are carried in double-double precision, so every finite result
// is the whole number rounded once to the nearest double.
#pragma once

#include <cstdint>

// n! for n = floor(x): 1 for n = 0 or 1; -1 when n < 0, n > 170 or x is NaN (the callers turn -1
// into a domain error). 170! is the largest factorial below the double range.
double Factorial(double x);

// n!! = n * (n - 2) * (n - 4) * ... for n = floor(x): 1 for n = 0 or 1; -1 when n < 0, n > 300 or
// x is NaN. 300!! (about 8e307) is still finite.
double DoubleFactorial(double x);

// The number of combinations of k out of n. Needs whole numbers 0 <= k <= n (the callers check);
// k < 0 or k > n gives 0 and a NaN argument gives NaN. Counts beyond the double range give +inf.
double CountCombinations(double n, double k);

// The greatest common divisor of |trunc(a)| and |trunc(b)|, exact over the whole double range:
// gcd(0, 0) = 0, gcd(0, b) = |trunc(b)|. A NaN or infinite argument gives NaN.
double GreatestCommonDivisor(double a, double b);

// The next value r (0 to 32767) of the module's 15-bit generator divided by 32768: a number in
// [0, 1) in steps of 1/32768. Advances the generator; the module itself never reseeds it.
double UniformRandom();

// Module-wide state of the generator, written only by UniformRandom and the two functions below.
struct IntKernState {
  std::uint64_t randomState;  // 64-bit linear congruential state; the result is bits 48 to 62
};
extern IntKernState intKern;

// Restarts the generator at the fixed start-up seed (the sequence of a fresh module).
void ResetIntKernState();

// Restarts the generator at the given seed (tests and benchmarks that need another sequence).
void SeedUniformRandom(std::uint64_t seed);
