// Special-function kernels: gamma and log-gamma, erf and erfc, the normal distribution and its
// inverse, the incomplete gamma and beta integrals and their inverses.
//
// Coefficient tables are the Cephes double-precision sets (highest power first). The inverses run
// the classic Newton schemes and, where Newton leaves the domain or does not settle, solve the same
// equation again by bracketing and bisection, which always ends on the true root.
#include "formula/gammakern.h"

#include <cmath>

SpecFunState specFun = {};

void ResetSpecFunState() { specFun = SpecFunState{}; }

namespace {

constexpr double kNegOverflowLog = -709.782712893384;  // underflow limit of erfc and the gamma integrals
constexpr double kRescale = 1.4411518807585587e+17;     // 2^57, continued-fraction rescaling
constexpr double kLogPi = 1.1447298858494002;
constexpr double kLogSqrt2Pi = 0.9189385332046728;
constexpr double kSqrt2Pi = 2.5066282746310007;
constexpr double kSqrtPi = 1.7724538509055160;
// sqrt(1/2) to full double precision, with the part the double misses: the normal distribution
// scales its argument by it, and in the tails any error there is multiplied by x^2.
constexpr double kSqrtHalf = 0.7071067811865476;
constexpr double kSqrtHalfLow = -4.8336466567264567e-17;
constexpr double kStirlingSplit = 143.01608;
constexpr double kEuler = 0.5772156649015329;
constexpr double kPi = 3.14159265358979323846;
constexpr double kStirlingSeriesFrom = 15.0;  // StirlingError sums its series above this
// StirlingError at 0..15 (mpmath, 40 digits); 0 at 0 stands for the undefined value there.
constexpr double kStirlingErrorTable[16] = {
    0.0,                   0.08106146679532726,  0.0413406959554093,   0.02767792568499834,
    0.020790672103765093,  0.016644691189821193, 0.013876128823070748, 0.01189670994589177,
    0.010411265261972096,  0.009255462182712733, 0.00833056343336287,  0.007573675487951841,
    0.00694284010720953,   0.006408994188004207, 0.0059513701127588475, 0.005554733551962801};
constexpr double kBetaDevianceFrom = 100.0;  // IncompleteBeta's factor as deviances above this a + b
// Shapes from which the integrals near x = a take Temme's uniform expansion: the series and the
// continued fraction need some 40 sqrt(a) terms there, beyond their cap from about 1e11 on.
constexpr double kTemmeShapeFrom = 1e10;
constexpr double kTemmeBand = 0.3;  // |x / a - 1| below this
// C0(eta) = 1/(lambda - 1) - 1/eta as a series in eta (DiDonato and Morris), for |eta| < 0.1.
constexpr double kTemmeC0[10] = {
    -0.33333333333333333,  0.083333333333333333, -0.014814814814814815, 0.0011574074074074074,
    0.0003527336860670194, -0.00017875514403292181, 0.39192631785224378e-4, -0.21854485106799922e-5,
    -0.185406221071516e-5, 0.8296711340953086e-6};
constexpr int kDevianceSeriesCap = 1000;  // |v| < 0.1: the series gains two digits a term

// Bounds of the loops that only their convergence test stops.
constexpr int kGammaIterationCap = 2000000;  // enough for a about 5e10, where sqrt(a) terms are needed
// Near x = a / (a + b) the fraction needs many terms when a is large and b small: about 950 for
// a = 1e4, b = 1.75 and 7900 for a = 1e3, b = 1e-3 (100 or 300 terms leave 1e-8 there).
constexpr int kBetaFractionCap = 100000;
constexpr int kBisectionCap = 1200;          // halving a [0, 2^1024] bracket down to one ulp

constexpr double kStirling[5] = {
    7.87311395793093628397E-4, -2.29549961613378126380E-4, -2.68132617805781232825E-3,
    3.47222221605458667310E-3, 8.33333333333482257126E-2};
constexpr double kGammaP[7] = {
    1.60119522476751861407E-4, 1.19135147006586384913E-3, 1.04213797561761569935E-2,
    4.76367800457137231464E-2, 2.07448227648435975150E-1, 4.94214826801497100753E-1,
    9.99999999999999996796E-1};
constexpr double kGammaQ[8] = {
    -2.31581873324120129819E-5, 5.39605580493303397842E-4, -4.45641913851797240494E-3,
    1.18139785222060435552E-2, 3.58236398605498653373E-2, -2.34591795718243348568E-1,
    7.14304917030273074085E-2, 1.00000000000000000320E0};
constexpr double kLogGammaA[5] = {
    8.11614167470508450300E-4, -5.95061904284301438324E-4, 7.93650340457716943945E-4,
    -2.77777777730099687205E-3, 8.33333333333331927722E-2};
constexpr double kLogGammaB[6] = {
    -1.37825152569120859100E3, -3.88016315134637840924E4, -3.31612992738871184744E5,
    -1.16237097492762307383E6, -1.72173700820839662146E6, -8.53555664245765465627E5};
constexpr double kLogGammaC[6] = {
    -3.51815701436523470549E2, -1.70642106651881159223E4, -2.20528590553854454839E5,
    -1.13933444367982507207E6, -2.53252307177582951285E6, -2.01889141433532773231E6};
constexpr double kErfT[5] = {
    9.60497373987051638749E0, 9.00260197203842689217E1, 2.23200534594684319226E3,
    7.00332514112805075473E3, 5.55923013010394962768E4};
constexpr double kErfU[5] = {
    3.35617141647503099647E1, 5.21357949780152679795E2, 4.59432382970980127987E3,
    2.26290000613890934246E4, 4.92673942608635921086E4};
constexpr double kErfcP[9] = {
    2.46196981473530512524E-10, 5.64189564831068821977E-1, 7.46321056442269912687E0,
    4.86371970985681366614E1, 1.96520832956077098242E2, 5.26445194995477358631E2,
    9.34528527171957607540E2, 1.02755188689515710272E3, 5.57535335369399327526E2};
constexpr double kErfcQ[8] = {
    1.32281951154744992508E1, 8.67072140885989742329E1, 3.54937778887819891062E2,
    9.75708501743205489753E2, 1.82390916687909736289E3, 2.24633760818710981792E3,
    1.65666309194161350182E3, 5.57535340817727675546E2};
constexpr double kErfcR[6] = {
    5.64189583547755073984E-1, 1.27536670759978104416E0, 5.01905042251180477414E0,
    6.16021097993053585195E0, 7.40974269950448939160E0, 2.97886665372100240670E0};
constexpr double kErfcS[6] = {
    2.26052863220117276590E0, 9.39603524938001434673E0, 1.20489539808096656605E1,
    1.70814450747565897222E1, 9.60896809063285878198E0, 3.36907645100081516050E0};
constexpr double kNdtriP0[5] = {
    -5.99633501014107895267E1, 9.80010754185999661536E1, -5.66762857469070293439E1,
    1.39312609387279679503E1, -1.23916583867381258016E0};
constexpr double kNdtriQ0[8] = {
    1.95448858338141759834E0, 4.67627912898881538453E0, 8.63602421390890590575E1,
    -2.25462687854119370527E2, 2.00260212380060660359E2, -8.20372256168333339912E1,
    1.59056225126211695515E1, -1.18331621121330003142E0};
constexpr double kNdtriP1[9] = {
    4.05544892305962419923E0, 3.15251094599893866154E1, 5.71628192246421288162E1,
    4.40805073893200834700E1, 1.46849561928858024014E1, 2.18663306850790267539E0,
    -1.40256079171354495875E-1, -3.50424626827848203418E-2, -8.57456785154685413611E-4};
constexpr double kNdtriQ1[8] = {
    1.57799883256466749731E1, 4.53907635128879210584E1, 4.13172038254672030440E1,
    1.50425385692907503408E1, 2.50464946208309415979E0, -1.42182922854787788574E-1,
    -3.80806407691578277194E-2, -9.33259480895457427372E-4};
constexpr double kNdtriP2[9] = {
    3.23774891776946035970E0, 6.91522889068984211695E0, 3.93881025292474443415E0,
    1.33303460815807542389E0, 2.01485389549179081538E-1, 1.23716634817820021358E-2,
    3.01581553508235416007E-4, 2.65806974686737550832E-6, 6.23974539184983293730E-9};
constexpr double kNdtriQ2[8] = {
    6.02427039364742014255E0, 3.67983563856160859403E0, 1.37702099489081330271E0,
    2.16236993594496635890E-1, 1.34204006088543189037E-2, 3.28014464682127739104E-4,
    2.89247864745380683936E-6, 6.79019408009981274425E-9};

// e^(-x^2) without the error of rounding x^2 first (which would cost x^2 ulps in erfc's tail):
// x = m + f with m a multiple of 1/128, so m^2 is exact and the rest is small.
double ExpNegSquare(double x) {
  x = std::fabs(x);
  double m = 0.0078125 * std::floor(128.0 * x + 0.5);
  double f = x - m;
  return std::exp(-m * m) * std::exp(-(2.0 * m * f + f * f));
}

// ln of the common factor x^a e^-x / Gamma(a) of both incomplete gamma integrals.
// ln(x^a e^-x / Gamma(a)). Above the Stirling-series threshold the terms a ln x, x and ln Gamma(a)
// are each about a ln a and cancel: their rounding (1e-5 at a = 5e9) would become the relative
// error of the integral, so the factor is written as the deviance of a from x instead.
double IncompleteGammaLogFactor(double a, double x) {
  if (a > kStirlingSeriesFrom && x > 0.0 && x < HUGE_VAL) {
    return 0.5 * std::log(a) - kLogSqrt2Pi - StirlingError(a) - BinomialDeviance(a, x);
  }
  return a * std::log(x) - x - LogGamma(a);
}

// Bisection for the root of an increasing `f` - target on [lo, hi], where f(lo) <= target <= f(hi)
// (as far as f can tell). Ends when the bracket is one ulp wide.
template <class F>
double BisectIncreasing(F f, double target, double lo, double hi) {
  for (int i = 0; i < kBisectionCap; ++i) {
    double mid = lo + 0.5 * (hi - lo);
    if (mid <= lo || mid >= hi) break;
    if (f(mid) < target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo + 0.5 * (hi - lo);
}

// The x with Q(a, x) = target (upper) or P(a, x) = target (lower), for 0 < target < 1 and a > 0.
// The equation is solved on the smaller tail: the other one, formed as 1 - it, has lost the digits
// that fix x. Newton's method from the Wilson-Hilferty start, as the classic inverse (or, for a
// small P, from the first term of its series, since the usual start lies below 0 there); where
// Newton leaves the domain, stops on an underflowing density or ends without matching the target,
// the root is bracketed and bisected.
double SolveIncompleteGamma(double a, double target, bool upper) {
  if (target > 0.5) {
    target = 1.0 - target;
    upper = !upper;
  }
  auto tail = [a, upper](double x) { return upper ? UpperIncompleteGamma(a, x) : LowerIncompleteGamma(a, x); };
  double d = 1.0 / (9.0 * a);
  double y = 1.0 - d - NormalInverse(upper ? target : 1.0 - target) * std::sqrt(d);
  double x = a * y * y * y;
  if (!upper && !(x > 0.0)) x = std::exp((std::log(target) + LogGamma(a + 1.0)) / a);  // P ~ x^a / Gamma(a + 1)
  double lgm = LogGamma(a);
  bool settled = false;
  for (int i = 0; i < 10; ++i) {
    if (!(x > 0.0) || !std::isfinite(x)) break;
    y = tail(x);
    d = (a - 1.0) * std::log(x) - x - lgm;
    if (d < kNegOverflowLog) break;
    d = upper ? -std::exp(d) : std::exp(d);  // dQ/dx = -density, dP/dx = density
    if (d == 0.0) break;
    d = (y - target) / d;
    x = x - d;
    if (i > 2 && std::fabs(d / x) < 2.220446049250313e-16) {
      settled = true;
      break;
    }
  }
  if (x > 0.0 && std::isfinite(x) && (settled || std::fabs(tail(x) - target) <= 64.0 * SF_MACHINE_EPSILON * target)) return x;

  // Bracket the root: P rises from 0 at x = 0 (and -Q with it); double hi from the last estimate
  // until it passes the target.
  auto rising = [&tail, upper](double v) { return upper ? -tail(v) : tail(v); };
  double level = upper ? -target : target;
  double hi = (x > 0.0 && std::isfinite(x)) ? x : (a > 1.0 ? a : 1.0);
  for (int i = 0; i < 2100 && rising(hi) < level && hi < SF_LARGEST_VALUE / 2; ++i) hi *= 2.0;
  return BisectIncreasing(rising, level, 0.0, hi);
}

}  // namespace

double EvaluatePolynomial(double x, const double* table, int n) {
  double r = table[0];
  for (int i = 1; i <= n; ++i) r = r * x + table[i];
  return r;
}

double EvaluateMonicPolynomial(double x, const double* table, int n) {
  double r = x + table[0];
  for (int i = 1; i < n; ++i) r = r * x + table[i];
  return r;
}

double StirlingGamma(double x) {
  double w = 1.0 / x;
  w = 1.0 + w * EvaluatePolynomial(w, kStirling, 4);
  double y = std::exp(x);
  if (x > kStirlingSplit) {
    double v = std::pow(x, 0.5 * x - 0.25);
    y = v * (v / y);
  } else {
    y = std::pow(x, x - 0.5) / y;
  }
  return kSqrt2Pi * y * w;
}

double GammaFunction(double x) {
  specFun.gammaSign = 1;
  if (std::isnan(x)) return x;
  if (x == HUGE_VAL) return SF_LARGEST_VALUE;
  double q = std::fabs(x);
  if (q > 33.0) {
    if (x >= 0.0) {
      double g = StirlingGamma(x);
      return g > SF_LARGEST_VALUE ? SF_LARGEST_VALUE : g;
    }
    double p = std::floor(q);
    if (p == q) return specFun.gammaSign * SF_LARGEST_VALUE;
    if (std::fmod(p, 2.0) == 0.0) specFun.gammaSign = -1;
    double z = q - p;
    if (z > 0.5) z = q - (p + 1.0);
    z = q * std::sin(kPi * z);
    if (z == 0.0) return specFun.gammaSign * SF_LARGEST_VALUE;
    return specFun.gammaSign * kPi / (std::fabs(z) * StirlingGamma(q));
  }
  double z = 1.0;
  while (x >= 3.0) {
    x -= 1.0;
    z *= x;
  }
  bool tiny = false;
  while (x < 0.0 && !tiny) {
    if (x > -1e-9) {
      tiny = true;
      break;
    }
    z /= x;
    x += 1.0;
  }
  while (x < 2.0 && !tiny) {
    if (x < 1e-9) {
      tiny = true;
      break;
    }
    z /= x;
    x += 1.0;
  }
  if (tiny) {
    if (x == 0.0) return SF_LARGEST_VALUE;
    return z / ((1.0 + kEuler * x) * x);
  }
  if (z < 0.0) specFun.gammaSign = -1;
  if (x == 2.0) return z;
  x -= 2.0;
  return z * EvaluatePolynomial(x, kGammaP, 6) / EvaluatePolynomial(x, kGammaQ, 7);
}

double LogGamma(double x) {
  specFun.gammaSign = 1;
  if (std::isnan(x)) return x;
  if (x < -34.0) {
    double q = -x;
    double w = LogGamma(q);
    double p = std::floor(q);
    if (p == q) return SF_LARGEST_VALUE;  // gammaSign is 1 here
    specFun.gammaSign = std::fmod(p, 2.0) != 0.0 ? 1 : -1;
    double z = q - p;
    if (z > 0.5) z = (p + 1.0) - q;
    z = q * std::sin(kPi * z);
    if (z == 0.0) return specFun.gammaSign * SF_LARGEST_VALUE;
    return kLogPi - std::log(z) - w;
  }
  if (x < 13.0) {
    double z = 1.0;
    while (x >= 3.0) {
      x -= 1.0;
      z *= x;
    }
    while (x < 2.0) {
      if (x == 0.0) return specFun.gammaSign * SF_LARGEST_VALUE;
      z /= x;
      x += 1.0;
    }
    if (z < 0.0) {
      specFun.gammaSign = -1;
      z = -z;
    }
    if (x == 2.0) return std::log(z);
    x -= 2.0;
    return std::log(z) + x * EvaluatePolynomial(x, kLogGammaB, 5) / EvaluateMonicPolynomial(x, kLogGammaC, 6);
  }
  if (x > SF_LOG_GAMMA_LIMIT) return specFun.gammaSign * SF_LARGEST_VALUE;
  double q = (x - 0.5) * std::log(x) - x + kLogSqrt2Pi;
  if (x > 1.0e8) return q;
  double p = 1.0 / (x * x);
  if (x >= 1000.0) {
    return q + ((7.9365079365079365079365e-4 * p - 2.7777777777777777777778e-3) * p + 0.0833333333333333333333) / x;
  }
  return q + EvaluatePolynomial(p, kLogGammaA, 4) / x;
}

double StirlingError(double z) {
  if (!(z > 0.0)) return 0.0;
  if (z > kStirlingSeriesFrom) {
    // 1/(12 z) - 1/(360 z^3) + 1/(1260 z^5) - 1/(1680 z^7) + 1/(1188 z^9), as many terms as needed.
    constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
    const double zz = z * z;
    if (z > 500) return (s0 - s1 / zz) / z;
    if (z > 80) return (s0 - (s1 - s2 / zz) / zz) / z;
    if (z > 35) return (s0 - (s1 - (s2 - s3 / zz) / zz) / zz) / z;
    return (s0 - (s1 - (s2 - (s3 - s4 / zz) / zz) / zz) / zz) / z;
  }
  if (z == std::floor(z)) return kStirlingErrorTable[static_cast<int>(z)];
  const std::int16_t sign = specFun.gammaSign;  // the error is no gamma call of the caller's
  const double e = LogGamma(z + 1.0) - (z + 0.5) * std::log(z) + z - kLogSqrt2Pi;
  specFun.gammaSign = sign;
  return e;
}

double BinomialDeviance(double x, double m) {
  if (std::isnan(x) || std::isnan(m)) return x + m;
  if (x == 0.0) return m;
  if (std::fabs(x - m) < 0.1 * (x + m)) {
    // 2x (v^3/3 + v^5/5 + ...) + (x - m) v with v = (x - m) / (x + m): no cancellation.
    double v = (x - m) / (x + m);
    double s = (x - m) * v;
    double ej = 2.0 * x * v;
    const double vv = v * v;
    for (int j = 1; j < kDevianceSeriesCap; ++j) {
      ej *= vv;
      const double next = s + ej / (2 * j + 1);
      if (next == s) break;
      s = next;
    }
    return s;
  }
  const double ratio = x / m;
  const double logRatio = (ratio > 0.0 && ratio < HUGE_VAL) ? std::log(ratio) : std::log(x) - std::log(m);
  return x * logRatio + m - x;
}

double ErrorFunction(double x) {
  if (std::fabs(x) > 1.0) return 1.0 - ComplementaryErrorFunction(x);
  double z = x * x;
  return x * EvaluatePolynomial(z, kErfT, 4) / EvaluateMonicPolynomial(z, kErfU, 5);
}

double ComplementaryErrorFunction(double a) {
  if (std::isnan(a)) return a;
  double x = std::fabs(a);
  if (x < 1.0) return 1.0 - ErrorFunction(a);
  double z = -a * a;
  double y = 0.0;
  if (z >= kNegOverflowLog) {
    z = ExpNegSquare(a);
    if (x < 8.0) {
      y = z * EvaluatePolynomial(x, kErfcP, 8) / EvaluateMonicPolynomial(x, kErfcQ, 8);
    } else {
      y = z * EvaluatePolynomial(x, kErfcR, 5) / EvaluateMonicPolynomial(x, kErfcS, 6);
    }
    if (a < 0.0) y = 2.0 - y;
  }
  if (y == 0.0) return a < 0.0 ? 2.0 : 0.0;  // underflow
  return y;
}

double NormalCdf(double x) {
  double xs = x * kSqrtHalf;
  double z = std::fabs(xs);
  if (z < kSqrtHalf) return 0.5 + 0.5 * ErrorFunction(xs);
  // The tail is erfc(|x| / sqrt 2): the part `low` that the rounded product lost moves erfc by the
  // factor 1 - 2 z low (d ln erfc / dz = -2z for large z, and low is far too small for more terms).
  double low = std::fma(x, kSqrtHalf, -xs) + x * kSqrtHalfLow;
  if (xs < 0.0) low = -low;
  double y = 0.5 * ComplementaryErrorFunction(z);
  double slope = 2.0 * ExpNegSquare(z) / (kSqrtPi * (2.0 * y));  // -d ln erfc / dz
  if (std::isfinite(slope)) y *= 1.0 - slope * low;
  return xs > 0.0 ? 1.0 - y : y;
}

double NormalInverse(double p) {
  if (std::isnan(p)) return p;
  if (p <= 0.0) return -SF_LARGEST_VALUE;
  if (p >= 1.0) return SF_LARGEST_VALUE;
  double y = p;
  bool negate = true;
  if (y > 0.8646647167633873) {
    y = 1.0 - y;
    negate = false;
  }
  if (y > 0.1353352832366127) {
    y -= 0.5;
    double y2 = y * y;
    return (y + y * (y2 * EvaluatePolynomial(y2, kNdtriP0, 4) / EvaluateMonicPolynomial(y2, kNdtriQ0, 8))) *
           kSqrt2Pi;
  }
  double x = std::sqrt(-2.0 * std::log(y));
  double x0 = x - std::log(x) / x;
  double z = 1.0 / x;
  double x1 = x < 8.0 ? z * EvaluatePolynomial(z, kNdtriP1, 8) / EvaluateMonicPolynomial(z, kNdtriQ1, 8)
                      : z * EvaluatePolynomial(z, kNdtriP2, 8) / EvaluateMonicPolynomial(z, kNdtriQ2, 8);
  x = x0 - x1;
  return negate ? -x : x;
}

// Q(a, x) (upper) or P(a, x) for a >= kTemmeShapeFrom and |x / a - 1| < kTemmeBand by Temme's
// uniform expansion: with a eta^2 / 2 = the deviance of a from x and eta of the sign of x - a,
// Q = erfc(eta sqrt(a/2)) / 2 + R and P = erfc(-eta sqrt(a/2)) / 2 - R, where
// R = e^(-a eta^2 / 2) / sqrt(2 pi a) (C0(eta) + C1(eta) / a + ...). C1 / a is below 1e-10 of C0
// and R is at most a tenth of the result, so C0 alone leaves an error below 1e-16.
namespace {

double TemmeIncompleteGamma(double a, double x, bool upper) {
  const double t = (x - a) / a;
  const double deviance = BinomialDeviance(a, x);
  const double eta = std::copysign(std::sqrt(2.0 * deviance / a), t);
  double c0 = 0.0;
  if (std::fabs(eta) < 0.1) {
    for (int k = 9; k >= 0; --k) c0 = c0 * eta + kTemmeC0[k];
  } else {
    c0 = 1.0 / t - 1.0 / eta;
  }
  const double r = std::exp(-deviance) / (kSqrt2Pi * std::sqrt(a)) * c0;
  const double y = std::copysign(std::sqrt(deviance), t);  // eta sqrt(a / 2)
  return upper ? 0.5 * ComplementaryErrorFunction(y) + r : 0.5 * ComplementaryErrorFunction(-y) - r;
}

bool InTemmeBand(double a, double x) { return a >= kTemmeShapeFrom && std::fabs(x - a) < kTemmeBand * a; }

}  // namespace

double LowerIncompleteGamma(double a, double x) {
  if (std::isnan(a) || std::isnan(x)) return a + x;
  if (x <= 0.0 || a <= 0.0 || a == HUGE_VAL) return 0.0;
  if (InTemmeBand(a, x)) return TemmeIncompleteGamma(a, x, false);
  if (x > 1.0 && x > a) return 1.0 - UpperIncompleteGamma(a, x);
  double ax = IncompleteGammaLogFactor(a, x);
  if (!(ax >= kNegOverflowLog)) return 0.0;
  double r = a, c = 1.0, s = 1.0;
  for (int i = 0; i < kGammaIterationCap; ++i) {
    r += 1.0;
    c *= x / r;
    s += c;
    if (c / s <= SF_MACHINE_EPSILON) break;
  }
  return s * std::exp(ax) / a;
}

double UpperIncompleteGamma(double a, double x) {
  if (std::isnan(a) || std::isnan(x)) return a + x;
  if (x <= 0.0 || a <= 0.0 || a == HUGE_VAL) return 1.0;
  if (InTemmeBand(a, x)) return TemmeIncompleteGamma(a, x, true);
  if (x < 1.0 || x < a) return 1.0 - LowerIncompleteGamma(a, x);
  if (x == HUGE_VAL) return 0.0;
  double ax = IncompleteGammaLogFactor(a, x);
  if (!(ax >= kNegOverflowLog)) return 0.0;
  double y = 1.0 - a, z = x + y + 1.0, c = 0.0;
  double pkm2 = 1.0, qkm2 = x, pkm1 = x + 1.0, qkm1 = z * x;
  double ans = pkm1 / qkm1;
  for (int i = 0; i < kGammaIterationCap; ++i) {
    c += 1.0;
    y += 1.0;
    z += 2.0;
    double yc = y * c;
    double pk = pkm1 * z - pkm2 * yc;
    double qk = qkm1 * z - qkm2 * yc;
    double t = 1.0;
    if (qk != 0.0) {
      double r = pk / qk;
      t = std::fabs((ans - r) / r);
      ans = r;
    }
    pkm2 = pkm1;
    pkm1 = pk;
    qkm2 = qkm1;
    qkm1 = qk;
    if (std::fabs(pk) > kRescale) {
      pkm2 /= kRescale;
      pkm1 /= kRescale;
      qkm2 /= kRescale;
      qkm1 /= kRescale;
    }
    if (!(t > SF_MACHINE_EPSILON)) break;  // also ends on NaN
  }
  return ans * std::exp(ax);
}

double InverseUpperIncompleteGamma(double a, double y) {
  if (std::isnan(a) || std::isnan(y)) return a + y;
  if (a <= 0.0 || y >= 1.0) return 0.0;
  if (y <= 0.0) return SF_LARGEST_VALUE;
  return SolveIncompleteGamma(a, y, true);
}

double InverseLowerIncompleteGamma(double a, double p) {
  if (std::isnan(a) || std::isnan(p)) return a + p;
  if (a <= 0.0 || p <= 0.0) return 0.0;
  if (p >= 1.0) return SF_LARGEST_VALUE;
  return SolveIncompleteGamma(a, p, false);
}

namespace {

// The continued fraction of both beta forms: two partial numerators per step,
//   -x k1 k2 / (k3 k4)  and  x k5 k6 / (k7 k8),
// with k2 and k6 moving by step2 and step6 and the others as the classic scheme. Ends when the
// convergent moves by less than the machine epsilon, at the latest after kBetaFractionCap steps.
double EvaluateBetaFraction(double x, double k1, double k2, double k3, double k4, double k5, double k6,
                            double k7, double k8, double step2, double step6) {
  double pkm2 = 0.0, qkm2 = 1.0, pkm1 = 1.0, qkm1 = 1.0, ans = 1.0, r = 1.0;
  for (int n = 0; n < kBetaFractionCap; ++n) {
    double xk = -(x * k1 * k2) / (k3 * k4);
    double pk = pkm1 + pkm2 * xk;
    double qk = qkm1 + qkm2 * xk;
    pkm2 = pkm1;
    pkm1 = pk;
    qkm2 = qkm1;
    qkm1 = qk;
    xk = (x * k5 * k6) / (k7 * k8);
    pk = pkm1 + pkm2 * xk;
    qk = qkm1 + qkm2 * xk;
    pkm2 = pkm1;
    pkm1 = pk;
    qkm2 = qkm1;
    qkm1 = qk;
    if (qk != 0.0) r = pk / qk;
    double t = 1.0;
    if (r != 0.0) {
      t = std::fabs((ans - r) / r);
      ans = r;
    }
    if (t < SF_MACHINE_EPSILON || std::isnan(t)) break;
    k1 += 1.0;
    k2 += step2;
    k3 += 2.0;
    k4 += 2.0;
    k5 += 1.0;
    k6 += step6;
    k7 += 2.0;
    k8 += 2.0;
    if (std::fabs(qk) + std::fabs(pk) > kRescale) {
      pkm2 /= kRescale;
      pkm1 /= kRescale;
      qkm2 /= kRescale;
      qkm1 /= kRescale;
    }
    if (std::fabs(qk) < SF_MACHINE_EPSILON || std::fabs(pk) < SF_MACHINE_EPSILON) {
      pkm2 *= kRescale;
      pkm1 *= kRescale;
      qkm2 *= kRescale;
      qkm1 *= kRescale;
    }
  }
  return ans;
}

}  // namespace

double BetaContinuedFraction(double a, double b, double x) {
  return EvaluateBetaFraction(x, a, a + b, a, a + 1.0, 1.0, b - 1.0, a + 1.0, a + 2.0, 1.0, -1.0);
}

double BetaContinuedFractionAlt(double a, double b, double x) {
  double z = x / (1.0 - x);
  return EvaluateBetaFraction(z, a, b - 1.0, a, a + 1.0, 1.0, a + b, a + 1.0, a + 2.0, -1.0, 1.0);
}

double IncompleteBeta(double a, double b, double x) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(x)) return a + b + x;
  if (!(x > 0.0 && x < 1.0)) return x == 1.0 ? 1.0 : 0.0;
  if (!(a > 0.0 && b > 0.0)) return 0.0;
  if (a <= 1.0) {
    // One step of the recurrence in a: I_x(a, b) = I_x(a + 1, b) + x^a (1 - x)^b / (a B(a, b)).
    double t = IncompleteBeta(a + 1.0, b, x);
    double w = a * std::log(x) + b * std::log1p(-x) + LogGamma(a + b) - LogGamma(a + 1.0) - LogGamma(b);
    if (w > SF_UNDERFLOW_LOG) t += std::exp(w);
    return t;
  }
  bool flip = x > a / (a + b);
  double A = flip ? b : a, B = flip ? a : b, X = flip ? 1.0 - x : x, XC = flip ? x : 1.0 - x;
  double w, s;
  if ((A + B - 2.0) * X / (A - 1.0) < 1.0) {
    w = BetaContinuedFraction(A, B, X);
    s = B * std::log(XC);
  } else {
    w = BetaContinuedFractionAlt(A, B, X);
    s = (B - 1.0) * std::log(XC);
  }
  double y;
  if (A + B > kBetaDevianceFrom) {
    // ln(X^A XC^B / B(A, B)) as deviances: the plain terms are each about (A + B) ln(A + B) and
    // cancel, leaving their rounding (units at A + B = 1e15) as the error of the exponent.
    const double n = A + B;
    y = StirlingError(n) - StirlingError(A) - StirlingError(B) - BinomialDeviance(A, n * X) -
        BinomialDeviance(B, n * XC) + 0.5 * (std::log(A) + std::log(B) - std::log(n)) - kLogSqrt2Pi +
        (s - B * std::log(XC)) + std::log(w / A);
  } else {
    y = A * std::log(X) + s + LogGamma(A + B) - LogGamma(A) - LogGamma(B) + std::log(w / A);
  }
  if (y < SF_UNDERFLOW_LOG) return flip ? 1.0 : 0.0;
  double t = std::exp(y);
  return flip ? 1.0 - t : t;
}

double InverseIncompleteBeta(double a, double b, double y0) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(y0)) return a + b + y0;
  if (y0 <= 0.0) return 0.0;
  if (y0 >= 1.0) return 1.0;
  if (!(a > 0.0 && b > 0.0)) return 0.0;
  double yp = -NormalInverse(y0);
  bool flip = y0 > 0.5;
  double A = flip ? b : a, B = flip ? a : b;
  if (flip) {
    y0 = 1.0 - y0;
    yp = -yp;
  }
  auto beta = [A, B](double v) { return IncompleteBeta(A, B, v); };
  bool settled = false;
  double x = 0.0, y, d;
  if (a > 1.0 && b > 1.0) {
    double lgm = (yp * yp - 3.0) / 6.0;
    double x0 = 2.0 / (1.0 / (2.0 * A - 1.0) + 1.0 / (2.0 * B - 1.0));
    y = 2.0 * (yp * std::sqrt(x0 + lgm) / x0 -
               (1.0 / (2.0 * B - 1.0) - 1.0 / (2.0 * A - 1.0)) * (lgm + 0.8333333333333334 - 2.0 / (3.0 * x0)));
    if (y < SF_UNDERFLOW_LOG) {
      x = 1.0;
      goto done;
    }
  } else {
    y = yp * yp / 2.0;
  }
  x = A / (A + B * std::exp(y));
  y = beta(x);
  if (std::fabs((y - y0) / y0) >= 0.1) {
    // Interval halving towards the root, d shrinking while the estimate stays above it.
    double x0 = 0.0, x1 = 1.0;
    d = 0.5;
    bool close = false;
    for (int pass = 0; pass < 20; ++pass) {
      if (pass > 0) {
        x = d * x1 + (1.0 - d) * x0;
        y = beta(x);
        if (std::fabs((y - y0) / y0) < 0.001) {
          close = true;
          break;
        }
      }
      if (y < y0) {
        x0 = x;
        d = 0.5;
      } else {
        x1 = x;
        d *= d;
        if (d == 0.0) d = 0.5;
      }
    }
    if (!close && x0 == 0.0) {
      x = 0.0;
      goto done;
    }
  }
  {
    double lgm = LogGamma(A + B) - LogGamma(A) - LogGamma(B);
    for (int i = 0; i < 10; ++i) {
      if (i > 0) y = beta(x);
      d = (A - 1.0) * std::log(x) + (B - 1.0) * std::log1p(-x) + lgm;
      if (d < SF_UNDERFLOW_LOG) {
        x = 0.0;
        break;
      }
      d = (y - y0) / std::exp(d);
      x -= d;
      if (x <= 0.0) {
        x = 0.0;
        break;
      }
      if (x >= 1.0) {
        x = 1.0;
        break;
      }
      if (i > 1 && std::fabs(d / x) < 2.842170943040401e-14) {
        settled = true;
        break;
      }
    }
  }
done:
  // Newton can step out of (0, 1) or stall where the density underflows; then solve again by
  // bisection, which ends on the root.
  if (!settled && !(std::fabs(beta(x) - y0) <= 1e-10 * y0)) x = BisectIncreasing(beta, y0, 0.0, 1.0);
  return flip ? 1.0 - x : x;
}
