// Speed of the number formats on the painting and typing paths: 1,000,000 numbers rendered through
// General, "#,##0.00" and the date code "d-mmm-yy" by BXFORMATNUMERICDATA, beside snprintf("%.2f")
// of the same numbers, and 1,000,000 typed entries read by GetFormatIdFromEntry. After the
// Google Benchmark cases a timed pass over the whole arrays prints nanoseconds per call and the
// ratios to snprintf (targets: General and "#,##0.00" at most 1.5x, the date code at most 2x, a
// typed entry at most 250 ns).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/textattr.h"
#include "numfmt/typedentry.h"

namespace {

constexpr std::size_t COUNT = 1000000;
constexpr std::int16_t FMT_THOUSANDS_2 = 3;  // "#,##0.00"
constexpr std::int16_t FMT_DATE_DMY = 13;    // "d-mmm-yy"

const TextAttributes DEFAULTS = {0, 10, 0, 0, 0, 0, 0, {}};
FontRun* LinkRuns(FontRun* runs, std::int16_t) { return runs; }
const FontCallbackTable CALLBACKS = {nullptr, nullptr, LinkRuns, nullptr, &DEFAULTS};

struct Data {
  std::vector<double> numbers;  // cents from -1e7 to 1e7
  std::vector<double> serials;  // days 1..65535 with a time of day
  std::vector<std::string> entries;
};

const Data& GetData() {
  static const Data data = [] {
    Data d;
    std::mt19937_64 random(11);
    std::uniform_int_distribution<long> cents(-1000000000L, 1000000000L);
    std::uniform_real_distribution<double> day(1.0, 65535.0);
    d.numbers.reserve(COUNT);
    d.serials.reserve(COUNT);
    for (std::size_t i = 0; i < COUNT; ++i) {
      d.numbers.push_back(static_cast<double>(cents(random)) / 100.0);
      d.serials.push_back(day(random));
    }
    // Typed entries of eight forms: plain, with decimals, with a thousands separator, percent,
    // currency, a date, a time and a number with a literal tail.
    std::uniform_int_distribution<long> small(1, 12);
    std::uniform_int_distribution<long> part(0, 99);
    std::uniform_int_distribution<int> form(0, 7);
    d.entries.reserve(COUNT);
    const auto two = [](long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    for (std::size_t i = 0; i < COUNT; ++i) {
      const long a = cents(random) % 100000;
      const long m = small(random);
      const long p = part(random);
      const std::string whole = std::to_string(a < 0 ? -a : a);
      switch (form(random)) {
        case 0: d.entries.push_back(whole); break;
        case 1: d.entries.push_back(std::to_string(m) + "." + two(p)); break;
        case 2: d.entries.push_back(std::to_string(m) + "," + std::to_string(p * 7 % 900 + 100) + "." + two(p)); break;
        case 3: d.entries.push_back(whole + "%"); break;
        case 4: d.entries.push_back("$" + whole); break;
        case 5: d.entries.push_back(std::to_string(m) + "/" + std::to_string(p % 28 + 1) + "/95"); break;
        case 6: d.entries.push_back(std::to_string(m) + ":" + two(p % 60)); break;
        default: d.entries.push_back(whole + " kg"); break;
      }
    }
    return d;
  }();
  return data;
}

void SetUpNumberFormats() {
  ResetIntlState();
  IntlSettings& s = intl.settings;
  s.iDate = 0;  // US date order
  const BYTE client = RegisterFormatClient(&CALLBACKS);
  if (client == 255 || SelectFormatClient(client) == 0) {
    std::fprintf(stderr, "numfmt_bench: no format client (resource script?)\n");
    std::exit(1);
  }
  ReloadDateOrderFormats();
}

int RenderFormat(double v, std::int16_t id, char* buffer) {
  WORD length = 64;
  return BXFORMATNUMERICDATA(v, id, buffer, &length, nullptr, 12);
}

void BM_Snprintf2f(benchmark::State& state) {
  const Data& d = GetData();
  char buffer[64];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.2f", d.numbers[i]));
    if (++i == COUNT) i = 0;
  }
}
BENCHMARK(BM_Snprintf2f);

void RenderCase(benchmark::State& state, std::int16_t id, bool dates) {
  const Data& d = GetData();
  const std::vector<double>& values = dates ? d.serials : d.numbers;
  char buffer[64];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RenderFormat(values[i], id, buffer));
    if (++i == COUNT) i = 0;
  }
}
void BM_General(benchmark::State& state) { RenderCase(state, FMT_GENERAL, false); }
void BM_Thousands2(benchmark::State& state) { RenderCase(state, FMT_THOUSANDS_2, false); }
void BM_DateCode(benchmark::State& state) { RenderCase(state, FMT_DATE_DMY, true); }
BENCHMARK(BM_General);
BENCHMARK(BM_Thousands2);
BENCHMARK(BM_DateCode);

void BM_TypedEntry(benchmark::State& state) {
  const Data& d = GetData();
  std::size_t i = 0;
  double value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetFormatIdFromEntry(d.entries[i].c_str(), nullptr, nullptr, &value));
    if (++i == COUNT) i = 0;
  }
}
BENCHMARK(BM_TypedEntry);

template <typename F>
double NanosecondsPerCall(F&& call) {
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < COUNT; ++i) call(i);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(COUNT);
}

// One pass over the whole arrays, each case run three times and the fastest kept.
void PrintPasses() {
  const Data& d = GetData();
  char buffer[64];
  double value = 0;
  long sink = 0;
  const auto best = [](auto&& pass) {
    double fastest = 1e300;
    for (int r = 0; r < 3; ++r) fastest = std::min(fastest, pass());
    return fastest;
  };
  const double snprintfNs = best([&] {
    return NanosecondsPerCall([&](std::size_t i) { sink += std::snprintf(buffer, sizeof buffer, "%.2f", d.numbers[i]); });
  });
  const double generalNs =
      best([&] { return NanosecondsPerCall([&](std::size_t i) { sink += RenderFormat(d.numbers[i], FMT_GENERAL, buffer); }); });
  const double thousandsNs = best(
      [&] { return NanosecondsPerCall([&](std::size_t i) { sink += RenderFormat(d.numbers[i], FMT_THOUSANDS_2, buffer); }); });
  const double dateNs =
      best([&] { return NanosecondsPerCall([&](std::size_t i) { sink += RenderFormat(d.serials[i], FMT_DATE_DMY, buffer); }); });
  const double entryNs = best([&] {
    return NanosecondsPerCall(
        [&](std::size_t i) { sink += GetFormatIdFromEntry(d.entries[i].c_str(), nullptr, nullptr, &value); });
  });
  std::printf("\n1,000,000 calls each (fastest of three passes):\n");
  std::printf("  snprintf(\"%%.2f\")      %7.1f ns\n", snprintfNs);
  std::printf("  General               %7.1f ns  %.2fx snprintf (target <= 1.5x)\n", generalNs, generalNs / snprintfNs);
  std::printf("  \"#,##0.00\"            %7.1f ns  %.2fx snprintf (target <= 1.5x)\n", thousandsNs, thousandsNs / snprintfNs);
  std::printf("  \"d-mmm-yy\"            %7.1f ns  %.2fx snprintf (target <= 2x)\n", dateNs, dateNs / snprintfNs);
  std::printf("  typed entry           %7.1f ns  (target <= 250 ns)\n", entryNs);
  benchmark::DoNotOptimize(sink);
}

}  // namespace

int main(int argc, char** argv) {
  SetUpNumberFormats();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintPasses();
  return 0;
}
