// Array statistics kernels and the numeric sort; see arraystat.h. The quicksort is written once, as
// a template over the element operations, and serves both the byte-wise QuickSortElements and the
// double sort of the statistics. Arrays without NaN and with zeros of one sign have only one sorted
// order, so SortDoubles gives them to a branch-free quicksort of its own, which ends on the same
// array sooner.
#include "formula/arraystat.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "formula/distrib.h"
#include "formula/gammakern.h"
#include "platform/convert.h"

namespace {

// ---- the quicksort ------------------------------------------------------------------------------

// Elements of any width, compared by a function and exchanged by words or bytes.
struct ByteElements {
  unsigned char* base;
  std::size_t width;
  ElementCompare compare;
  bool Less(std::size_t i, std::size_t j) const { return compare(base + i * width, base + j * width) < 0; }
  bool Greater(std::size_t i, std::size_t j) const { return compare(base + i * width, base + j * width) > 0; }
  void Swap(std::size_t i, std::size_t j) const {
    if (width % 2 == 0) {
      SwapWords(static_cast<int>(width / 2), base + i * width, base + j * width);
    } else {
      SwapBytes(static_cast<int>(width), base + i * width, base + j * width);
    }
  }
};

// Doubles, ordered as CompareDoubles orders them (NaN neither less nor greater than anything).
struct DoubleElements {
  double* values;
  bool Less(std::size_t i, std::size_t j) const { return values[i] < values[j]; }
  bool Greater(std::size_t i, std::size_t j) const { return values[i] > values[j]; }
  void Swap(std::size_t i, std::size_t j) const { std::swap(values[i], values[j]); }
};

template <class Elements>
void InsertionSortRange(const Elements& e, std::size_t lo, std::size_t hi) {
  for (std::size_t k = lo + 1; k <= hi; ++k) {
    for (std::size_t m = k; m > lo && e.Greater(m - 1, m); --m) e.Swap(m - 1, m);
  }
}

// Quicksort of elements 0..count-1. Ranges of at most SORT_INSERTION_CUTOFF elements are finished by
// insertion; otherwise the middle element is moved to the front and the second, first and last are
// ordered so that the first holds the median of the three as pivot and the other two bound the
// scans. The larger part waits on the stack and the smaller goes on, so the stack never holds more
// than log2(count) ranges. The scans also check their bounds, so a comparison that is not a strict
// order cannot make them run off the range.
template <class Elements>
void QuickSortRange(const Elements& e, std::size_t count) {
  struct Range {
    std::size_t lo, hi;  // inclusive
  };
  Range pending[64];
  int top = 0;
  std::size_t lo = 0, hi = count - 1;
  for (;;) {
    if (hi - lo + 1 <= static_cast<std::size_t>(SORT_INSERTION_CUTOFF)) {
      InsertionSortRange(e, lo, hi);
      if (top == 0) return;
      --top;
      lo = pending[top].lo;
      hi = pending[top].hi;
      continue;
    }
    e.Swap(lo + (hi - lo + 1) / 2, lo);
    if (e.Greater(lo + 1, hi)) e.Swap(lo + 1, hi);
    if (e.Greater(lo, hi)) e.Swap(lo, hi);
    if (e.Greater(lo + 1, lo)) e.Swap(lo + 1, lo);
    std::size_t i = lo + 1, j = hi;
    for (;;) {
      do ++i;
      while (i < hi && e.Less(i, lo));
      do --j;
      while (j > lo && e.Greater(j, lo));
      if (i >= j) break;
      e.Swap(i, j);
    }
    e.Swap(lo, j);
    // Parts lo..j-1 and j+1..hi; a part of fewer than two elements is finished.
    Range left{lo, j - 1}, right{j + 1, hi};
    const std::size_t leftCount = j - lo, rightCount = hi - j;
    if (leftCount < rightCount) std::swap(left, right);  // left is now the larger
    const std::size_t largerCount = std::max(leftCount, rightCount);
    const std::size_t smallerCount = std::min(leftCount, rightCount);
    if (smallerCount >= 2) {
      pending[top++] = left;
      lo = right.lo;
      hi = right.hi;
    } else if (largerCount >= 2) {
      lo = left.lo;
      hi = left.hi;
    } else {
      if (top == 0) return;
      --top;
      lo = pending[top].lo;
      hi = pending[top].hi;
    }
  }
}

// ---- numeric helpers ----------------------------------------------------------------------------

// (a + b) / 2 without overflowing to infinity for finite a and b.
double MeanOfTwo(double a, double b) {
  const double mean = (a + b) / 2;
  return std::isfinite(mean) ? mean : a / 2 + b / 2;
}

// floor(y), except that a y within a few ulps below a whole number counts as that number: a rank
// such as 29/100 * 100 comes out as 28.999999999999996.
double FloorWithinUlps(double y) {
  constexpr int ULPS = 4;
  const double whole = std::floor(y);
  const double ulp = std::nextafter(y, std::numeric_limits<double>::infinity()) - y;
  return whole + 1 - y <= ULPS * ulp ? whole + 1 : whole;
}

struct SampleMoments {
  double mean;     // of the values less the shift
  double squares;  // sum of squared deviations from the mean
};

// Mean and sum of squared deviations of values less `shift`, in two passes with the second pass
// correcting the mean. A shift near the data (one of its values) makes the differences exact, so
// data far from zero (1e8 + small) keeps its digits, and two samples with the same shift give their
// difference of means without the rounding of either mean.
SampleMoments MomentsOf(const double* values, std::size_t n, double shift) {
  const double count = static_cast<double>(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += values[i] - shift;
  const double rough = sum / count;
  double residual = 0, squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = values[i] - shift - rough;
    residual += d;
    squares += d * d;
  }
  return SampleMoments{rough + residual / count, std::max(0.0, squares - residual * residual / count)};
}

// Degrees of freedom for the t distribution, at most 32767 (the kernels' count; beyond it the
// distribution is the normal one to far more digits than a test statistic carries).
std::int16_t DegreesOfFreedom(std::size_t n) {
  return static_cast<std::int16_t>(std::min<std::size_t>(n, std::numeric_limits<std::int16_t>::max()));
}

// ---- the sort of ordered doubles --------------------------------------------------------------

constexpr std::size_t kOrderedInsertionUpTo = 24;  // ranges finished by insertion
constexpr std::size_t kNintherFrom = 128;          // ranges that take the median of three medians

void InsertionSortOrdered(double* a, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i) {
    const double x = a[i];
    std::size_t j = i;
    for (; j > 0 && x < a[j - 1]; --j) a[j] = a[j - 1];
    a[j] = x;
  }
}

void OrderThree(double* a, std::size_t i, std::size_t j, std::size_t k) {
  if (a[j] < a[i]) std::swap(a[i], a[j]);
  if (a[k] < a[j]) std::swap(a[j], a[k]);
  if (a[j] < a[i]) std::swap(a[i], a[j]);
}

// Partitions a[1..n) around the pivot a[0] and puts the pivot in its place, whose index it returns.
// Every step moves one element whatever the comparison says (a branch-free Lomuto scheme), so the
// processor never mispredicts on the data. With `equalLeft` the elements equal to the pivot go
// left as well: used when the element before the range equals the pivot, so that a run of equal
// values is finished in one pass instead of once per element.
template <bool equalLeft>
std::size_t PartitionOrdered(double* a, std::size_t n) {
  const double pivot = a[0];
  std::size_t left = 1;  // a[1..left) goes left
  for (std::size_t i = 1; i < n; ++i) {
    const double x = a[i];
    const bool goesLeft = equalLeft ? !(pivot < x) : x < pivot;
    a[i] = a[left];
    a[left] = x;
    left += goesLeft ? 1 : 0;
  }
  std::swap(a[0], a[left - 1]);
  return left - 1;
}

// Sorts doubles that are totally ordered by < (no NaN): quicksort with branch-free partitions, the
// smaller part first and the larger one iterated, falling back to heapsort when the depth passes
// 2 log2 n, so the time is O(n log n) for every input. `bounded` says that a[-1] exists and is at
// most every element of the range.
void SortOrderedDoubles(double* a, std::size_t n, int depth, bool bounded) {
  while (n > kOrderedInsertionUpTo) {
    if (depth-- == 0) {
      std::make_heap(a, a + n);
      std::sort_heap(a, a + n);
      return;
    }
    const std::size_t mid = n / 2;
    if (n >= kNintherFrom) {
      OrderThree(a, 0, mid, n - 1);
      OrderThree(a, 1, mid - 1, n - 2);
      OrderThree(a, 2, mid + 1, n - 3);
      OrderThree(a, mid - 1, mid, mid + 1);
    } else {
      OrderThree(a, 0, mid, n - 1);
    }
    std::swap(a[0], a[mid]);
    if (bounded && !(a[-1] < a[0])) {
      // The pivot equals the element before the range: everything equal to it is in place.
      const std::size_t k = PartitionOrdered<true>(a, n);
      a += k + 1;
      n -= k + 1;
      continue;
    }
    const std::size_t k = PartitionOrdered<false>(a, n);
    const std::size_t leftCount = k, rightCount = n - k - 1;
    if (leftCount < rightCount) {
      SortOrderedDoubles(a, leftCount, depth, bounded);
      a += k + 1;
      n = rightCount;
      bounded = true;
    } else {
      SortOrderedDoubles(a + k + 1, rightCount, depth, true);
      n = leftCount;
    }
  }
  InsertionSortOrdered(a, n);
}

int SortDepthLimit(std::size_t n) {
  int log2 = 0;
  while (n >>= 1) ++log2;
  return 2 * log2;
}

}  // namespace

int CompareDoubles(const double* a, const double* b) {
  if (*a > *b) return 1;
  if (*a < *b) return -1;
  return 0;
}

void SwapWords(int units, void* a, void* b) {
  auto* p = static_cast<unsigned char*>(a);
  auto* q = static_cast<unsigned char*>(b);
  for (int k = 0; k < units; ++k, p += 2, q += 2) {
    std::uint16_t x, y;
    std::memcpy(&x, p, 2);
    std::memcpy(&y, q, 2);
    std::memcpy(p, &y, 2);
    std::memcpy(q, &x, 2);
  }
}

void SwapBytes(int units, void* a, void* b) {
  auto* p = static_cast<unsigned char*>(a);
  auto* q = static_cast<unsigned char*>(b);
  for (int k = 0; k < units; ++k) std::swap(p[k], q[k]);
}

void QuickSortElements(void* base, std::uint16_t count, std::int16_t width, ElementCompare compare) {
  if (count < 2 || width < 1) return;
  QuickSortRange(ByteElements{static_cast<unsigned char*>(base), static_cast<std::size_t>(width), compare},
                 static_cast<std::size_t>(count));
}

void SortDoubles(double* values, std::uint16_t count) {
  if (count < 2) return;
  const std::size_t n = count;
  // Without NaN, and with every zero of one sign, equal values are equal bit for bit, so any
  // correct sort gives exactly the array the quicksort gives, and the branch-free one is two to
  // three times faster. Where NaN or both zeros occur, their places depend on the partitioning,
  // so the quicksort itself runs.
  bool plusZero = false, minusZero = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (std::isnan(v)) return QuickSortRange(DoubleElements{values}, n);
    if (v == 0) (std::signbit(v) ? minusZero : plusZero) = true;
  }
  if (plusZero && minusZero) return QuickSortRange(DoubleElements{values}, n);
  SortOrderedDoubles(values, n, SortDepthLimit(n), false);
}

void SortDoublesByQuicksort(double* values, std::uint16_t count) {
  if (count < 2) return;
  QuickSortRange(DoubleElements{values}, static_cast<std::size_t>(count));
}

double Determinant(double* a, std::int16_t n) {
  if (n <= 0) return 0;
  if (n == 1) return a[0];
  if (n == 2) return a[0] * a[3] - a[1] * a[2];
  if (n == 3) {  // the rule of Sarrus
    return a[0] * a[4] * a[8] + a[1] * a[5] * a[6] + a[2] * a[3] * a[7] - a[6] * a[4] * a[2] - a[8] * a[1] * a[3] -
           a[7] * a[0] * a[5];
  }
  // Gaussian elimination with partial pivoting down to the last 2 x 2 block.
  const std::size_t size = static_cast<std::size_t>(n);
  auto at = [&](std::size_t row, std::size_t column) -> double& { return a[row * size + column]; };
  double sign = 1;
  for (std::size_t c = 0; c + 2 < size; ++c) {
    std::size_t pivot = c;
    double largest = std::fabs(at(c, c));
    for (std::size_t row = c + 1; row < size; ++row) {
      if (std::fabs(at(row, c)) > largest) {
        largest = std::fabs(at(row, c));
        pivot = row;
      }
    }
    if (largest == 0) return 0;
    if (pivot != c) {
      sign = -sign;
      for (std::size_t j = c; j < size; ++j) std::swap(at(pivot, j), at(c, j));
    }
    for (std::size_t row = c + 1; row < size; ++row) {
      const double factor = -at(row, c) / at(c, c);
      for (std::size_t j = c + 1; j < size; ++j) at(row, j) += factor * at(c, j);
    }
  }
  double det = sign * (at(size - 2, size - 2) * at(size - 1, size - 1) - at(size - 2, size - 1) * at(size - 1, size - 2));
  for (std::size_t i = 0; i + 2 < size; ++i) det *= at(i, i);
  return det;
}

double SumOfProducts(const double* values, std::uint16_t m, std::uint16_t k) {
  double sum = 0;
  for (std::size_t i = 0; i < m; ++i) {
    double product = 1;
    for (std::size_t j = 0; j < k; ++j) product *= values[i + static_cast<std::size_t>(m) * j];
    sum += product;
  }
  return sum;
}

double MedianOfArray(double* values, std::uint16_t count) {
  if (count == 0) return 0;
  SortDoubles(values, count);
  const std::size_t half = count / 2;
  return count % 2 != 0 ? values[half] : MeanOfTwo(values[half - 1], values[half]);
}

int ModeOfArray(double* values, std::uint16_t count) {
  if (count == 0) return 0;
  SortDoubles(values, count);
  // Runs are met in ascending order, so taking every run at least as long as the best so far lets a
  // tie go to the larger value.
  double best = values[0];
  std::size_t bestLength = 0;
  std::size_t runStart = 0;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i < count && values[i] == values[runStart]) continue;
    if (i - runStart >= bestLength) {
      bestLength = i - runStart;
      best = values[runStart];
    }
    runStart = i;
  }
  values[0] = best;
  return bestLength > 1 ? 1 : 0;
}

double PercentileOfArray(double* values, double p, std::uint16_t count) {
  if (count == 0) return 0;
  SortDoubles(values, count);
  if (!(p > 0)) p = 0;  // also NaN
  if (p > 1) p = 1;
  const double x = (count - 1) * p;
  const auto i = static_cast<std::size_t>(x);
  const double fraction = x - std::floor(x);
  if (fraction == 0) return values[i];
  const double result = values[i] + (values[i + 1] - values[i]) * fraction;
  return std::isfinite(result) ? result : values[i] * (1 - fraction) + values[i + 1] * fraction;
}

double TrimmedMeanOfArray(double* values, double fraction, std::uint16_t count) {
  if (count == 0) return 0;
  SortDoubles(values, count);
  const double cut = std::trunc(count * fraction / 2);
  const std::size_t most = (count - 1u) / 2;  // keeps at least one value
  std::size_t t = 0;
  if (cut >= static_cast<double>(most)) {
    t = most;
  } else if (cut > 0) {
    t = static_cast<std::size_t>(cut);
  }
  double sum = 0;
  for (std::size_t i = t; i < count - t; ++i) sum += values[i];
  return sum / static_cast<double>(count - 2 * t);
}

int PercentRankOfArray(double* values, double x, std::uint16_t count, double digits) {
  if (count == 0) return 0;
  if (count == 1) {
    if (x != values[0]) return 0;
    values[0] = 1;
    return 1;
  }
  SortDoubles(values, count);
  if (!(x >= values[0] && x <= values[count - 1])) return 0;
  std::size_t i = 0;
  while (values[i] < x) ++i;  // stops by count - 1 at the latest
  const double position =
      values[i] == x ? static_cast<double>(i)
                     : static_cast<double>(i - 1) + (x - values[i - 1]) / (values[i] - values[i - 1]);
  const double d = std::floor(digits);
  if (!(d <= 308)) return 0;
  const double scale = std::pow(10.0, d);
  if (scale == 0) return 0;
  values[0] = FloorWithinUlps(position / (count - 1) * scale) / scale;
  return 1;
}

NumericStatus StudentTTest(double* values, std::uint16_t na, std::uint16_t nb, double tails, double type) {
  const double t = std::floor(tails);
  if (!(t >= 1 && t <= 2)) return NS_DOMAIN;
  const std::int16_t kind = FloorToInt16OrZero(type);
  if (kind == 1 && na != nb) return NS_DOMAIN;
  if (na <= 1 || nb < 2) return NS_DIV_ZERO;
  double* first = values;
  const double* second = values + na;
  double probability = 0;
  if (kind == 1) {
    for (std::size_t j = 0; j < na; ++j) first[j] -= second[j];
    const SampleMoments d = MomentsOf(first, na, first[0]);
    const double variance = d.squares / (na - 1);
    if (variance == 0) return NS_DIV_ZERO;
    const double statistic = std::fabs(d.mean + first[0]) / std::sqrt(variance / na);
    probability = t * StudentTUpperTail(DegreesOfFreedom(na - 1u), statistic);
  } else if (kind == 2 || kind == 3) {
    const SampleMoments x = MomentsOf(first, na, first[0]), y = MomentsOf(second, nb, first[0]);
    if (kind == 2) {
      if (x.squares / na == 0 || y.squares / nb == 0) return NS_DIV_ZERO;
      const double pooled = (1.0 / na + 1.0 / nb) * (x.squares + y.squares) / (na + nb - 2);
      const double statistic = std::fabs(x.mean - y.mean) / std::sqrt(pooled);
      probability = t * StudentTUpperTail(DegreesOfFreedom(na + nb - 2u), statistic);
    } else {
      const double va = x.squares / (na - 1), vb = y.squares / (nb - 1);
      if (va == 0 || vb == 0) return NS_DIV_ZERO;
      const double g1 = va / na, g2 = vb / nb;
      const double statistic = std::fabs(x.mean - y.mean) / std::sqrt(g1 + g2);
      const double df = (g1 + g2) * (g1 + g2) / (g1 * g1 / (na - 1) + g2 * g2 / (nb - 1));
      probability = t * 0.5 * IncompleteBeta(df / 2, 0.5, df / (statistic * statistic + df));
    }
  } else {
    return NS_DOMAIN;
  }
  values[0] = probability;
  return NS_OK;
}
