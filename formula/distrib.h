// Distribution and Bessel kernels: the gamma (and so chi-square), F, Student's t, binomial and
// Poisson distributions with the inverses the built-in functions need, and the modified Bessel
// functions I_n and K_n of whole order.
//
// They build on the special functions of gammakern.h. None fails: outside its domain each returns the
// value stated beside it, and the callers test the domains they document. Upper tails have their own
// entries (GammaUpperTail, StudentTUpperTail, GammaUpperInverse): 1 - cdf loses every digit of a
// small tail probability, so callers that want a tail should call these.
#pragma once

#include <cstdint>

struct DistribState {
  // K_(n-1)(x) of the last BesselK call with n >= 2 (the lower level of the upward recurrence);
  // 0 at load. Written only by BesselK.
  double besselKPrevious;
};
extern DistribState distrib;
void ResetDistribState();  // tests only

// P(shape, x / scale), the gamma distribution function. Needs shape > 0, scale > 0.
double GammaCdf(double x, double shape, double scale);
// Q(shape, x / scale) = 1 - GammaCdf, computed directly (the chi-square upper tail with shape n/2 and
// scale 2).
double GammaUpperTail(double x, double shape, double scale);
// p becomes the x with GammaCdf(x, shape, scale) = p; returns 1. p = 0 gives 0, p = 1 gives
// SF_LARGEST_VALUE.
int GammaInverseInPlace(double& p, double shape, double scale);
// The x with GammaUpperTail(x, shape, scale) = q (the chi-square inverse with shape n/2, scale 2).
// q = 1 gives 0, q = 0 gives SF_LARGEST_VALUE.
double GammaUpperInverse(double q, double shape, double scale);

// The upper tail of the F distribution with df1 and df2 degrees of freedom at x; 0 unless df1 > 0,
// df2 > 0 and x >= 0 (so x = 0 gives 1).
double FUpperTail(std::int16_t df1, std::int16_t df2, double x);
// The x whose F upper tail is p; 0 unless df1 > 0, df2 > 0 and 0 < p <= 1 (p = 1 gives 0).
double FInverse(std::int16_t df1, std::int16_t df2, double p);

// The probability that Student's t with k degrees of freedom is at most t, within [0, 1];
// 0 when k <= 0.
double StudentTCdf(std::int16_t k, double t);
// The probability that Student's t with k degrees of freedom exceeds t (1 - StudentTCdf, computed
// without cancellation); 0 when k <= 0.
double StudentTUpperTail(std::int16_t k, double t);

// The probability of at most k successes in n trials of probability p; 0 when p is outside [0, 1],
// k < 0 or n < k.
double BinomialCdf(std::int16_t k, std::int16_t n, double p);
// The probability of at most k events of a Poisson law with the given mean; 0 unless k >= 0 and
// mean > 0.
double PoissonCdf(std::int16_t k, double mean);

// The Poisson probability of exactly k events (a whole k >= 0) with the given mean > 0, and the
// binomial probability of exactly k successes in n trials of probability p (whole 0 <= k <= n), by
// Loader's saddle-point form (StirlingError and BinomialDeviance, gammakern.h): accurate to a few
// ulps for any size of k, n and mean, with no factorial or power that could overflow on the way.
// Outside the domain 0 (and PoissonProbability(0, 0) = 1); NaN gives NaN.
double PoissonProbability(double k, double mean);
double BinomialProbability(double k, double n, double p);

// The smallest whole k in 0..floor(n) whose binomial distribution function (n trials of
// probability p) is at least `criterion`: a search on the incomplete beta integral from the normal
// approximation outward (usually two evaluations, at most about 160 whatever n is); above 2^53
// trials, where whole doubles are farther apart than its error, the normal approximation with
// skewness and continuity terms itself. 0 for n < 0, p outside (0, 1) or a criterion <= 0; an
// infinite n gives n and NaN gives NaN.
double BinomialQuantile(double n, double p, double criterion);

// K_n(x) for a whole n >= 0 and x > 0; overflow gives SF_LARGEST_VALUE; x <= 0 gives
// SF_LARGEST_VALUE, n < 0 gives 0, an infinite x 0 and an infinite n SF_LARGEST_VALUE. Orders up
// to 500 run n levels of a recurrence, higher ones the uniform expansion in the order, so the work
// is bounded for every n. Sets besselKPrevious when n >= 2.
double BesselK(double x, double n);
// I_n(x) for a whole n >= 0 (I_n(-x) = (-1)^n I_n(x)); overflow gives SF_LARGEST_VALUE with the
// sign of the result; n < 0 gives 0.
double BesselI(double x, double n);
