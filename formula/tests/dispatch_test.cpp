// Tests of the numeric dispatchers: one table per dispatcher (tools/oracle_dispatch.py, values from
// mpmath) covering every opcode, its domain checks in their order and the edge cases; the routing
// and the status of opcodes a dispatcher does not compute; and bounded work for every argument.
#include "formula/dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formula/intkern.h"
#include "formula/tests/oracle_table.h"

namespace {

#define OPCODE_NAME(op) {#op, op}
const std::map<std::string, Opcode> kOpcodeNames = {
    OPCODE_NAME(OP_FLOOR), OPCODE_NAME(OP_ABS), OPCODE_NAME(OP_PERCENT), OPCODE_NAME(OP_SIGN),
    OPCODE_NAME(OP_SQRT), OPCODE_NAME(OP_LOG10), OPCODE_NAME(OP_LN), OPCODE_NAME(OP_COS),
    OPCODE_NAME(OP_SIN), OPCODE_NAME(OP_TAN), OPCODE_NAME(OP_ASIN), OPCODE_NAME(OP_ACOS),
    OPCODE_NAME(OP_ATAN), OPCODE_NAME(OP_EXP), OPCODE_NAME(OP_NEGATE), OPCODE_NAME(OP_IS_EVEN),
    OPCODE_NAME(OP_IS_ODD), OPCODE_NAME(OP_TRUNCATE), OPCODE_NAME(OP_ROUND_UP_ODD),
    OPCODE_NAME(OP_ROUND_UP_EVEN), OPCODE_NAME(OP_NORMAL_STD_DIST), OPCODE_NAME(OP_NORMAL_STD_INVERSE),
    OPCODE_NAME(OP_GAMMA), OPCODE_NAME(OP_FACTORIAL), OPCODE_NAME(OP_DOUBLE_FACTORIAL),
    OPCODE_NAME(OP_ACOSH), OPCODE_NAME(OP_ASINH), OPCODE_NAME(OP_ATANH), OPCODE_NAME(OP_COSH),
    OPCODE_NAME(OP_SINH), OPCODE_NAME(OP_TANH), OPCODE_NAME(OP_ERFC), OPCODE_NAME(OP_SQRT_PI),
    OPCODE_NAME(OP_FISHER), OPCODE_NAME(OP_FISHER_INVERSE), OPCODE_NAME(OP_GAMMA_LN),
    OPCODE_NAME(OP_RADIANS), OPCODE_NAME(OP_DEGREES),
    OPCODE_NAME(OP_MOD), OPCODE_NAME(OP_DIV), OPCODE_NAME(OP_SUB), OPCODE_NAME(OP_POWER),
    OPCODE_NAME(OP_CEILING_MULTIPLE), OPCODE_NAME(OP_FLOOR_MULTIPLE), OPCODE_NAME(OP_ROUND_MULTIPLE),
    OPCODE_NAME(OP_CHI_DIST), OPCODE_NAME(OP_CHI_INVERSE), OPCODE_NAME(OP_LOG), OPCODE_NAME(OP_GE_STEP),
    OPCODE_NAME(OP_ERF), OPCODE_NAME(OP_DELTA), OPCODE_NAME(OP_DOLLAR_DECIMAL),
    OPCODE_NAME(OP_DOLLAR_FRACTION), OPCODE_NAME(OP_BESSEL_I), OPCODE_NAME(OP_BESSEL_J),
    OPCODE_NAME(OP_BESSEL_K), OPCODE_NAME(OP_BESSEL_Y), OPCODE_NAME(OP_EFFECTIVE_RATE),
    OPCODE_NAME(OP_NOMINAL_RATE), OPCODE_NAME(OP_QUOTIENT), OPCODE_NAME(OP_RANDOM_BETWEEN),
    OPCODE_NAME(OP_COMBINATIONS), OPCODE_NAME(OP_PERMUTATIONS),
    OPCODE_NAME(OP_DATE), OPCODE_NAME(OP_LOAN_PAYMENT), OPCODE_NAME(OP_PAYMENTS_FUTURE_VALUE),
    OPCODE_NAME(OP_PAYMENTS_PRESENT_VALUE), OPCODE_NAME(OP_PERIODS_TO_REPAY),
    OPCODE_NAME(OP_STRAIGHT_LINE_DEPRECIATION), OPCODE_NAME(OP_TIME), OPCODE_NAME(OP_CRITICAL_BINOMIAL),
    OPCODE_NAME(OP_F_DIST), OPCODE_NAME(OP_F_INVERSE), OPCODE_NAME(OP_NEGATIVE_BINOMIAL_DIST),
    OPCODE_NAME(OP_NORMAL_INVERSE), OPCODE_NAME(OP_POISSON_DIST), OPCODE_NAME(OP_STANDARDIZE),
    OPCODE_NAME(OP_CONFIDENCE), OPCODE_NAME(OP_EXPONENTIAL_DIST), OPCODE_NAME(OP_GAMMA_INVERSE),
    OPCODE_NAME(OP_LOGNORMAL_INVERSE), OPCODE_NAME(OP_LOGNORMAL_DIST), OPCODE_NAME(OP_TBILL_PRICE),
    OPCODE_NAME(OP_TBILL_YIELD),
};
#undef OPCODE_NAME

struct DispatchCase {
  Opcode opcode;
  double a, b, c;
  bool omitted;
  NumericStatus status;
  double expected, tolerance;
  std::string name;
};

std::vector<DispatchCase> ReadCases(const std::string& file) {
  std::ifstream in(std::string(QMX_TEST_DATA_DIR) + "/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<DispatchCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("opcode", 0) == 0) continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    if (f.size() != 9) {
      ADD_FAILURE() << file << ": " << line;
      continue;
    }
    auto num = [](const std::string& s) { return std::strtod(s.c_str(), nullptr); };
    cases.push_back({static_cast<Opcode>(std::stoi(f[0])), num(f[1]), num(f[2]), num(f[3]), f[4] == "1",
                     static_cast<NumericStatus>(std::stoi(f[5])), num(f[6]), num(f[7]), f[8]});
  }
  return cases;
}

NumericStatus Call(int arity, const DispatchCase& k, double& out) {
  switch (arity) {
    case 1: out = k.a; return EvalUnaryFunction(out, k.opcode);
    case 2: out = k.b; return EvalBinaryFunction(out, k.a, k.opcode, k.omitted);
    default: out = k.a; return EvalTernaryFunction(out, k.b, k.c, k.opcode);
  }
}

void CheckTable(int arity, const std::string& file) {
  const auto cases = ReadCases(file);
  ASSERT_GT(cases.size(), 50u);
  std::set<Opcode> computed;
  for (const auto& k : cases) {
    const std::string what = k.name + "(" + std::to_string(k.a) + ", " + std::to_string(k.b) + ", " +
                             std::to_string(k.c) + (k.omitted ? ", omitted)" : ")");
    // The table's numbers are the opcode file's.
    const auto named = kOpcodeNames.find(k.name);
    ASSERT_NE(named, kOpcodeNames.end()) << what;
    EXPECT_EQ(named->second, k.opcode) << what;
    EXPECT_EQ(NumericDispatcherOf(k.opcode), arity) << what;
    double out = 0;
    const NumericStatus status = Call(arity, k, out);
    EXPECT_EQ(status, k.status) << what;
    if (status != NS_OK || k.status != NS_OK) continue;
    computed.insert(k.opcode);
    if (k.tolerance == 0) {
      EXPECT_EQ(out, k.expected) << what;
    } else {
      const double error = k.expected == 0 ? std::fabs(out) : std::fabs(out - k.expected) / std::fabs(k.expected);
      EXPECT_LE(error, k.tolerance) << what << " gives " << out << ", expected " << k.expected;
    }
  }
  // Every opcode routed to this dispatcher computes at least one value in its table.
  for (int op = 0; op <= 0xFFFF; ++op) {
    if (NumericDispatcherOf(static_cast<Opcode>(op)) == arity) {
      EXPECT_TRUE(computed.count(static_cast<Opcode>(op))) << "no case computes opcode " << op;
    }
  }
}

TEST(NumericDispatch, UnaryTable) { CheckTable(1, "dispatch_unary.txt"); }
TEST(NumericDispatch, BinaryTable) {
  ResetIntKernState();
  CheckTable(2, "dispatch_binary.txt");
}
TEST(NumericDispatch, TernaryTable) { CheckTable(3, "dispatch_ternary.txt"); }

// The routing of the evaluator: each dispatcher answers 7 exactly for the opcodes it is not given,
// and 7 reaches a cell as the value error.
TEST(NumericDispatch, UnhandledOpcodesAndTheirFormulaError) {
  int routed[4] = {0, 0, 0, 0};
  for (int op = 0; op <= 0xFFFF; ++op) {
    const auto opcode = static_cast<Opcode>(op);
    const int arity = NumericDispatcherOf(opcode);
    ++routed[arity];
    double v = 0.5;
    EXPECT_EQ(EvalUnaryFunction(v, opcode) == NS_NOT_HANDLED, arity != 1) << op;
    v = 0.5;
    EXPECT_EQ(EvalBinaryFunction(v, 0.25, opcode, false) == NS_NOT_HANDLED, arity != 2) << op;
    v = 0.5;
    EXPECT_EQ(EvalTernaryFunction(v, 0.5, 0.5, opcode) == NS_NOT_HANDLED, arity != 3) << op;
  }
  EXPECT_EQ(routed[1], 38);
  EXPECT_EQ(routed[2], 25);
  EXPECT_EQ(routed[3], 21);
  // A keyword typed with "@" is dispatched once the bit is masked off, never with it.
  EXPECT_EQ(NumericDispatcherOf(OP_SQRT | OP_AT_BIT), 0);
  EXPECT_EQ(FormulaErrorOfStatus(NS_OK), FE_NONE);
  EXPECT_EQ(FormulaErrorOfStatus(NS_DIV_ZERO), FE_DIV_ZERO);
  EXPECT_EQ(FormulaErrorOfStatus(NS_DOMAIN), FE_VALUE);
  EXPECT_EQ(FormulaErrorOfStatus(NS_NOT_HANDLED), FE_VALUE);
  for (int s = 1; s < 256; ++s) {
    const FormulaError e = FormulaErrorOfStatus(static_cast<NumericStatus>(s));
    EXPECT_TRUE(e == FE_DIV_ZERO || e == FE_VALUE) << s;
  }
}

TEST(NumericDispatch, RandomBetweenStaysWithinItsBounds) {
  ResetIntKernState();
  for (int i = 0; i < 200; ++i) {
    double v = 7.5;
    ASSERT_EQ(EvalBinaryFunction(v, -2.5, OP_RANDOM_BETWEEN, false), NS_OK);
    EXPECT_GE(v, -2.5);
    EXPECT_LT(v, 7.5);
  }
}

// The quantile search and the saddle-point terms take no more work for huge counts: the answers
// sit where the normal approximation puts them.
TEST(NumericDispatch, BinomialFunctionsOfHugeCountsEndAndAreSound) {
  const double n = 1e15, p = 0.3, sd = std::sqrt(n * p * (1 - p));
  for (double c : {0.025, 0.5, 0.975}) {
    double v = n;
    ASSERT_EQ(EvalTernaryFunction(v, p, c, OP_CRITICAL_BINOMIAL), NS_OK) << c;
    const double z = c == 0.5 ? 0 : (c < 0.5 ? -1.959963984540054 : 1.959963984540054);
    EXPECT_NEAR(v, n * p + z * sd, 2.0) << c;  // the continuity terms are below one count
  }
  double v = 1e300;
  ASSERT_EQ(EvalTernaryFunction(v, 0.5, 0.6, OP_CRITICAL_BINOMIAL), NS_OK);
  EXPECT_NEAR(v / 0.5e300, 1.0, 1e-12);
  v = 1e17;  // beyond 2^53 trials
  ASSERT_EQ(EvalTernaryFunction(v, 0.3, 0.975, OP_CRITICAL_BINOMIAL), NS_OK);
  EXPECT_NEAR(v, 3e16 + 1.959963984540054 * std::sqrt(1e17 * 0.21), 16.0);
  // NEGBINOMDIST (f failures before the s-th success) at f = s = n, p = 1/2, its mean, is about
  // 1 / sqrt(2 pi variance) with the variance s (1 - p) / p^2 = 2n.
  for (double count : {1e12, 1e300}) {
    v = count;
    ASSERT_EQ(EvalTernaryFunction(v, count, 0.5, OP_NEGATIVE_BINOMIAL_DIST), NS_OK) << count;
    EXPECT_NEAR(v * std::sqrt(2 * M_PI * 2 * count), 1.0, 1e-6) << count;
  }
  // POISSON up to k = 171, where k! has left the doubles, stays a probability.
  for (double mean : {1.0, 100.0, 171.0, 1000.0}) {
    v = 171;
    ASSERT_EQ(EvalTernaryFunction(v, mean, 0, OP_POISSON_DIST), NS_OK) << mean;
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
}

// Every routed opcode ends, for every combination of awkward arguments, and never gives a status
// other than 0, 3 and 4 or a result that is not finite.
TEST(NumericDispatch, AwkwardArgumentsEndWithAStatus) {
  const std::vector<double> args = {kNaN, kInf, -kInf, 1.7976931348623157e308, -1e308, 1e15, 9007199254740993.0,
                                    0.0, -0.0, -1.0, 0.5, 1.0, 2.0, 171.0, 32768.0, 1e-310};
  // Three arguments: fewer values, so that the 4096 calls of each opcode stay quick.
  const std::vector<double> third = {kNaN, kInf, -kInf, 1e308, 1e15, 0.0, -1.0, 0.5, 2.0, 171.0};
  for (int op = 0; op <= 0xFFFF; ++op) {
    const auto opcode = static_cast<Opcode>(op);
    const int arity = NumericDispatcherOf(opcode);
    if (arity == 0) continue;
    const std::vector<double>& values = arity == 3 ? third : args;
    for (double a : values) {
      for (double b : values) {
        for (double c : arity == 3 ? third : std::vector<double>{0}) {
          double v = arity == 2 ? b : a;
          NumericStatus s;
          if (arity == 1) {
            if (b != values[1] || c != 0) continue;  // one call per a
            s = EvalUnaryFunction(v, opcode);
          } else if (arity == 2) {
            s = EvalBinaryFunction(v, a, opcode, false);
          } else {
            s = EvalTernaryFunction(v, b, c, opcode);
          }
          ASSERT_TRUE(s == NS_OK || s == NS_DIV_ZERO || s == NS_DOMAIN) << op;
          if (s == NS_OK) {
            EXPECT_TRUE(std::isfinite(v)) << op << " " << a << " " << b << " " << c;
          }
        }
      }
    }
  }
}

TEST(NumericDispatch, SeriesSumAndDeterminantOrder) {
  SeriesSum series = StartSeriesSum(2, 1, 1);
  for (double c : {1.0, 1.0, 1.0}) ASSERT_EQ(AddSeriesTerm(series, c), NS_OK);
  EXPECT_EQ(series.sum, 2.0 + 4.0 + 8.0);
  series = StartSeriesSum(-2, 0.5, 1);
  EXPECT_EQ(AddSeriesTerm(series, 1.0), NS_DOMAIN);
  series = StartSeriesSum(-2, 1, 2);  // whole exponents of a negative x: -2 - 8
  ASSERT_EQ(AddSeriesTerm(series, 1.0), NS_OK);
  ASSERT_EQ(AddSeriesTerm(series, 1.0), NS_OK);
  EXPECT_EQ(series.sum, -10.0);
  series = StartSeriesSum(0, -1, 1);  // 0^-1
  EXPECT_EQ(AddSeriesTerm(series, 1.0), NS_DOMAIN);
  EXPECT_EQ(series.sum, 0.0);
  EXPECT_EQ(DeterminantOrder(2, 2), 2);
  EXPECT_EQ(DeterminantOrder(2, 3), 0);
  EXPECT_EQ(DeterminantOrder(90, 90), 90);
  EXPECT_EQ(DeterminantOrder(91, 91), 0);
  EXPECT_EQ(DeterminantOrder(0, 0), 0);
  EXPECT_EQ(PI_VALUE, M_PI);
}

}  // namespace
