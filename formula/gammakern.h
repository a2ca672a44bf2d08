// Special-function kernels of the numeric library: the gamma function and its logarithm, the error
// function, the standard normal distribution and its inverse, the regularized incomplete gamma and
// beta integrals and their inverses.
//
// The methods are the classic rational and continued-fraction approximations (Cephes, early double
// releases). The kernels never fail and never show anything: outside their domain, or on overflow,
// they return the fixed special values stated beside each function (0, 1, 2, +/- SF_LARGEST_VALUE).
// Every loop has a hard bound, so NaN and infinite arguments return. They are pure functions except
// for specFun.gammaSign.
#pragma once

#include <cstdint>

// The constants the callers test domains against (doubles, as stored).
inline constexpr double SF_LARGEST_VALUE = 1.7976931348623157e+308;  // stands for infinity
inline constexpr double SF_OVERFLOW_LOG = 709.782712893384;          // largest argument of exp
inline constexpr double SF_UNDERFLOW_LOG = -708.3964185322641;       // smallest exp argument (beta)
inline constexpr double SF_MACHINE_EPSILON = 1.1102230246251565e-16; // 2^-53
inline constexpr double SF_GAMMA_LIMIT = 171.6243769563027;          // Gamma overflows above
inline constexpr double SF_LOG_GAMMA_LIMIT = 2.556348e+305;          // ln Gamma overflows above

struct SpecFunState {
  // +1 or -1: the sign of Gamma(x) at the last call of GammaFunction or LogGamma; 0 before the first.
  // Written only by those two.
  std::int16_t gammaSign;
};
extern SpecFunState specFun;
void ResetSpecFunState();  // tests only

// c[0]*x^n + c[1]*x^(n-1) + ... + c[n] (Horner) for a table of n + 1 coefficients.
double EvaluatePolynomial(double x, const double* table, int n);
// x^n + c[0]*x^(n-1) + ... + c[n-1] for a table of n coefficients (the leading 1 is not stored).
double EvaluateMonicPolynomial(double x, const double* table, int n);

// Gamma(x) by Stirling's formula; meant for 33 < x <= SF_GAMMA_LIMIT.
double StirlingGamma(double x);
// Gamma(x), signed; sets gammaSign. Poles and overflow give +/- SF_LARGEST_VALUE.
double GammaFunction(double x);
// ln |Gamma(x)|; sets gammaSign. Poles and x > SF_LOG_GAMMA_LIMIT give SF_LARGEST_VALUE.
double LogGamma(double x);

// ln Gamma(z + 1) - (z + 1/2) ln z + z - ln sqrt(2 pi), the error of Stirling's formula, for z > 0
// (0 for z <= 0 and for NaN): a table at the whole numbers to 15, the asymptotic series above 15,
// ln Gamma itself between (gammaSign is left as it was). With BinomialDeviance it writes
// x^a e^-x / Gamma(a) and the binomial and Poisson terms without the cancellation of ln Gamma at
// large arguments (Loader's form). Large shapes near x = a take Temme's uniform expansion in the
// incomplete gamma integrals, where the series would need more terms than its cap.
double StirlingError(double z);
// x ln(x / m) + m - x for x >= 0 and m > 0 (the deviance of x from the mean m), by its series
// where x is near m so that it keeps its digits when both are large.
double BinomialDeviance(double x, double m);

// erf(x).
double ErrorFunction(double x);
// erfc(x) = 1 - erf(x), accurate in the far right tail; underflow gives 0 (2 for x < 0).
double ComplementaryErrorFunction(double x);
// Phi(x), the standard normal distribution.
double NormalCdf(double x);
// Phi^-1(p); p <= 0 gives -SF_LARGEST_VALUE, p >= 1 gives SF_LARGEST_VALUE.
double NormalInverse(double p);

// P(a, x), the regularized lower incomplete gamma integral; 0 when x <= 0 or a <= 0.
double LowerIncompleteGamma(double a, double x);
// Q(a, x) = 1 - P(a, x), computed directly in the upper tail; 1 when x <= 0 or a <= 0.
double UpperIncompleteGamma(double a, double x);
// The x >= 0 with Q(a, x) = y. y >= 1 gives 0, y <= 0 gives SF_LARGEST_VALUE, a <= 0 gives 0.
double InverseUpperIncompleteGamma(double a, double y);
// The x >= 0 with P(a, x) = p, solved on the lower tail so that a tiny p keeps its digits.
// p <= 0 gives 0, p >= 1 gives SF_LARGEST_VALUE, a <= 0 gives 0.
double InverseLowerIncompleteGamma(double a, double p);

// I_x(a, b), the regularized incomplete beta integral (a, b > 0); 0 for x = 0, 1 for x = 1, 0 for
// x outside [0, 1].
double IncompleteBeta(double a, double b, double x);
// The two continued fractions IncompleteBeta uses (x/(1-x) form for the second).
double BetaContinuedFraction(double a, double b, double x);
double BetaContinuedFractionAlt(double a, double b, double x);
// The x in [0, 1] with I_x(a, b) = y; y <= 0 gives 0, y >= 1 gives 1.
double InverseIncompleteBeta(double a, double b, double y);
