// Speed of number-to-text and text-to-number: the formula renderer and the text functions write
// every number through FormatDoubleText, and the compiler reads every number through
// ParseDoubleText.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "core/helpers.h"

namespace {

// The fixed seed gives the same 1024 values in every run and to both benchmarks that call this, so
// their timings stay comparable. Callers wrap their index with & 1023, which works only while the
// size is 1024.
std::vector<double> MakeValues() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-20, 20);
  std::vector<double> values(1024);
  for (double& v : values) v = mantissa(random) * std::pow(10.0, exponent(random));
  return values;
}

void BM_FormatDoubleText(benchmark::State& state) {
  const std::vector<double> values = MakeValues();
  char buffer[DOUBLE_TEXT_SIZE];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatDoubleText(values[i++ & 1023], 14, buffer));
  }
}
BENCHMARK(BM_FormatDoubleText);

// Counts up from 0.0 in steps of 1.0, so the texts are short whole numbers, unlike the random
// mantissas and exponents of MakeValues.
void BM_FormatDoubleTextShort(benchmark::State& state) {
  char buffer[DOUBLE_TEXT_SIZE];
  double v = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatDoubleText(v, 14, buffer));
    v += 1.0;
  }
}
BENCHMARK(BM_FormatDoubleTextShort);

void BM_ParseDoubleText(benchmark::State& state) {
  const std::vector<double> values = MakeValues();
  std::vector<std::array<char, DOUBLE_TEXT_SIZE>> texts(values.size());
  // The texts are made before the loop, so that only the parsing is timed.
  for (std::size_t k = 0; k < values.size(); ++k) FormatDoubleText(values[k], 14, texts[k].data());
  std::size_t i = 0;
  for (auto _ : state) {
    double value = 0.0;
    ParseDoubleText(texts[i++ & 1023].data(), &value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ParseDoubleText);

void BM_ParseCellRef(benchmark::State& state) {
  std::int16_t column = 0;
  std::int16_t row = 0;
  for (auto _ : state) {
    // The reference names the last cell of a sheet: IV is 9 * 26 + 22 = column 256, and row 16384
    // still fits std::int16_t.
    benchmark::DoNotOptimize(ParseCellRef("$IV$16384", &column, &row));
  }
}
BENCHMARK(BM_ParseCellRef);

}  // namespace

BENCHMARK_MAIN();
