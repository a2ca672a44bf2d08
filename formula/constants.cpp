// The numeric family of the evaluator; see constants.h.
#include "formula/constants.h"

#include <cmath>

#include "formula/arraystat.h"
#include "formula/dispatch.h"
#include "formula/intkern.h"
#include "formula/listwalk.h"

namespace {

// Evaluates numeric opcodes against the evaluator's stack, with EvalNumericFunction as the entry
// point. It answers five opcodes itself and sends the rest to EvalDispatched with the argument
// count that NumericDispatcherOf reports. The determinant and SERIESSUM read their operands in
// place and drop them only once the result is known. Every path ends in EVAL_OK, an evaluator
// error, EVAL_UNHANDLED, or an EVAL_DEFER handed on from a cell or array walk.
int PushStatusResult(NumericStatus status, double value) {
  if (status != NS_OK) return FailEval(FormulaErrorOfStatus(status));
  return PushResult(value) ? EVAL_OK : evaluator.error;
}

int EvalDispatched(Opcode opcode, int arguments) {
  if (StackDepth() < arguments) return FailEval(FE_VALUE);
  double a = 0.0, b = 0.0, c = 0.0;
  NumericStatus status = NS_OK;
  switch (arguments) {
    case 1:
      if (!PopNumber(a)) return evaluator.error;
      status = EvalUnaryFunction(a, opcode);
      return PushStatusResult(status, a);
    case 2: {
      // Read the tag before popping: PopNumber turns an omitted argument into 0, after which it
      // looks like a typed 0.
      const bool omitted = TopTag() == EV_MISSING;
      if (!PopNumber(b) || !PopNumber(a)) return evaluator.error;
      status = EvalBinaryFunction(b, a, opcode, omitted);
      // The result comes back in the kernel's first parameter, which is b here but a in the other
      // two cases.
      return PushStatusResult(status, b);
    }
    default:
      if (!PopNumber(c) || !PopNumber(b) || !PopNumber(a)) return evaluator.error;
      status = EvalTernaryFunction(a, b, c, opcode);
      return PushStatusResult(status, a);
  }
}

// DETERMINANT(matrix): an array or range of numbers, or a plain number (its own determinant).
int EvalDeterminant() {
  if (StackIsEmpty()) return FailEval(FE_VALUE);
  const std::uint8_t* item = TopEntry();
  if (item[0] == EV_NUMBER) return EVAL_OK;  // stays on the stack
  int rows = 0, columns = 0;
  RangeBounds bounds;
  if (item[0] == EV_ARRAY) {
    rows = ArrayRows(item);
    columns = ArrayColumns(item);
  } else if (item[0] == EV_RANGE) {
    bounds = RangeBoundsOfEntry(item);
    // Bounds are inclusive, so rows 2 to 4 give 4 - 2 + 1 = 3.
    rows = bounds.lastRow - bounds.firstRow + 1;
    columns = bounds.lastColumn - bounds.firstColumn + 1;
  } else {
    return FailEval(FE_VALUE);
  }
  const int n = DeterminantOrder(rows, columns);
  if (n == 0) return FailEval(FE_VALUE);
  ScratchBlock buffer(static_cast<long>(n) * n * static_cast<long>(sizeof(double)));
  if (buffer.get() == nullptr) return FailEval(FE_MEMORY);
  auto* matrix = static_cast<double*>(buffer.get());
  double* out = matrix;
  auto store = [&out](std::uint8_t tag, double number, const char*) -> FormulaError {
    // One element that is not a number ends the walk with an error, so Determinant never sees a
    // partly filled matrix.
    if (tag != EV_NUMBER) return FE_VALUE;
    *out++ = number;
    return FE_NONE;
  };
  const int r = item[0] == EV_ARRAY ? WalkArrayElements(item, store) : WalkRangeCells(bounds, false, store);
  // Test this before the cast below, which would turn a deferral into a formula error. The operand
  // is still on the stack here.
  if (r == EVAL_DEFER) return r;
  if (r != EVAL_OK) return FailEval(static_cast<FormulaError>(r));
  const double result = Determinant(matrix, static_cast<std::int16_t>(n));
  DropValue();
  return PushResult(result) ? EVAL_OK : evaluator.error;
}

// SERIESSUM(x, n, m, coefficients).
int EvalSeriesSum() {
  if (StackDepth() < 4) return FailEval(FE_VALUE);
  double arguments[3];
  for (int i = 0; i < 3; ++i) {  // x, n, m lie below the coefficients
    // Entries count from the top, 0 being the coefficients: i = 0 reads entry 3 (x), i = 2 reads
    // entry 1 (m).
    const std::uint8_t* entry = StackEntry(3 - i);
    if (!IsNumberLike(entry)) return FailEval(FE_VALUE);
    arguments[i] = EntryNumber(ScalarOf(entry));
  }
  SeriesSum series = StartSeriesSum(arguments[0], arguments[1], arguments[2]);
  auto add = [&series](std::uint8_t tag, double number, const char*) -> FormulaError {
    if (tag == EV_TEXT) return FE_VALUE;
    // An element that is neither text nor number is added as a 0 coefficient, not skipped.
    return FormulaErrorOfStatus(AddSeriesTerm(series, tag == EV_NUMBER ? number : 0.0));
  };
  const std::uint8_t* item = TopEntry();
  int r = EVAL_OK;
  if (item[0] == EV_ARRAY) {
    r = IsTextLike(item) ? FE_VALUE : WalkArrayElements(item, add);
  } else if (item[0] == EV_RANGE) {
    r = WalkRangeCells(RangeBoundsOfEntry(item), false, add);
  } else if (item[0] == EV_TEXT) {
    r = FE_VALUE;
  } else {
    r = add(EV_NUMBER, EntryNumber(item), nullptr);  // blank, error and missing read as 0
  }
  if (r == EVAL_DEFER) return r;
  if (r != EVAL_OK) return FailEval(static_cast<FormulaError>(r));
  // Removes the coefficients and x, n, m, which were only read so far.
  for (int i = 0; i < 4; ++i) DropValue();
  return PushResult(series.sum) ? EVAL_OK : evaluator.error;
}

}  // namespace

int EvalNumericFunction(Opcode opcode, const std::uint8_t*) {
  switch (opcode) {
    case OP_IDENTITY: return StackIsEmpty() ? FailEval(FE_VALUE) : EVAL_OK;
    case OP_PI: return PushNumber(PI_VALUE) ? EVAL_OK : evaluator.error;
    case OP_RANDOM: return PushNumber(UniformRandom()) ? EVAL_OK : evaluator.error;
    case OP_DETERMINANT: return EvalDeterminant();
    case OP_SERIES_SUM: return EvalSeriesSum();
    default: break;
  }
  const int arguments = NumericDispatcherOf(opcode);
  // A count of 0 means no dispatcher knows the opcode, so functions without arguments, such as PI,
  // must be handled in the switch above.
  if (arguments == 0) return EVAL_UNHANDLED;
  return EvalDispatched(opcode, arguments);
}

void InstallNumericFunctions() { SetEvalFunctionHook(EVAL_FAMILY_NUMERIC, EvalNumericFunction); }
