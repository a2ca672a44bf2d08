// Timings of the special-function, distribution and Bessel kernels, each beside its Boost.Math
// counterpart on the same inputs (same argument tables, cycled), so the ratio is what to read.
#include <benchmark/benchmark.h>

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstddef>
#include <vector>

#include "formula/distrib.h"
#include "formula/gammakern.h"

namespace {

// Takes the midpoints of n equal slices of lo..hi, so neither end is ever produced. Spread(-6, 6,
// 64) has steps of 0.1875 and starts at -5.90625.
std::vector<double> Spread(double lo, double hi, std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = lo + (hi - lo) * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
  return v;
}

// The largest argument is about 168.7, where gamma still fits a double; it overflows a little
// above 171.
const std::vector<double> kGammaArgs = Spread(0.1, 170.0, 64);
const std::vector<double> kErfArgs = Spread(-6.0, 6.0, 64);
// Probabilities strictly between 0 and 1, since the normal inverse is infinite at both ends.
const std::vector<double> kLevels = Spread(0.001, 0.999, 64);
const std::vector<double> kShapes = Spread(0.5, 60.0, 64);
// Stays above 0, where the K functions diverge.
const std::vector<double> kBesselArgs = Spread(0.01, 50.0, 64);

// Runs f on the argument table, one value per iteration.
template <class F>
void RunOver(benchmark::State& state, const std::vector<double>& args, F f) {
  // The table must not be empty: an element is read before the index is tested. Wrapping by
  // comparison avoids a division in the timed loop.
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(args[i]));
    if (++i == args.size()) i = 0;
  }
}

// Both expressions become bodies of lambdas without captures, so they must name their argument v.
// Commas are fine only inside parentheses, and the last line leaves its semicolon to the use.
#define PAIR(name, args, ours, theirs)                                                  \
  void BM_##name##_Ours(benchmark::State& s) { RunOver(s, args, [](double v) { return ours; }); }   \
  void BM_##name##_Boost(benchmark::State& s) { RunOver(s, args, [](double v) { return theirs; }); } \
  BENCHMARK(BM_##name##_Ours);                                                          \
  BENCHMARK(BM_##name##_Boost)

PAIR(Gamma, kGammaArgs, GammaFunction(v), boost::math::tgamma(v));
PAIR(LogGamma, kGammaArgs, LogGamma(v), boost::math::lgamma(v));
PAIR(Erf, kErfArgs, ErrorFunction(v), boost::math::erf(v));
PAIR(Erfc, kErfArgs, ComplementaryErrorFunction(v), boost::math::erfc(v));
// Phi(v) = erfc(-v / sqrt 2) / 2, with 0.7071... as 1 / sqrt 2; v = 0 gives 0.5.
PAIR(NormalCdf, kErfArgs, NormalCdf(v), 0.5 * boost::math::erfc(-v * 0.7071067811865476));
PAIR(NormalInverse, kLevels, NormalInverse(v), -1.4142135623730951 * boost::math::erfc_inv(2 * v));
// The second argument follows the shape (v = 10 gives 9), which keeps the results away from 0 and
// 1.
PAIR(UpperGamma, kShapes, UpperIncompleteGamma(v, 0.8 * v + 1), boost::math::gamma_q(v, 0.8 * v + 1));
PAIR(LowerGamma, kShapes, LowerIncompleteGamma(v, 0.8 * v + 1), boost::math::gamma_p(v, 0.8 * v + 1));
PAIR(InverseUpperGamma, kLevels, InverseUpperIncompleteGamma(3.5, v), boost::math::gamma_q_inv(3.5, v));
PAIR(IncompleteBeta, kShapes, IncompleteBeta(v, 0.5 * v + 1, 0.6), boost::math::ibeta(v, 0.5 * v + 1, 0.6));
PAIR(InverseBeta, kLevels, InverseIncompleteBeta(4.5, 2.5, v), boost::math::ibeta_inv(4.5, 2.5, v));
// The Boost side constructs its distribution object within each timed call.
PAIR(StudentT, kErfArgs, StudentTCdf(9, v), boost::math::cdf(boost::math::students_t(9), v));
// The kernels take the argument first and the order second; Boost takes them the other way round.
PAIR(BesselI0, kBesselArgs, BesselI(v, 0), boost::math::cyl_bessel_i(0, v));
PAIR(BesselI5, kBesselArgs, BesselI(v, 5), boost::math::cyl_bessel_i(5, v));
PAIR(BesselK0, kBesselArgs, BesselK(v, 0), boost::math::cyl_bessel_k(0, v));
PAIR(BesselK5, kBesselArgs, BesselK(v, 5), boost::math::cyl_bessel_k(5, v));

}  // namespace

BENCHMARK_MAIN();
