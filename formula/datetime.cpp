// The date and time functions; see datetime.h for the day numbering and the rounding of times.
#include "formula/datetime.h"

#include <cmath>

#include "core/dateserial.h"
#include "formula/evalstack.h"
#include "numfmt/formattable.h"
#include "numfmt/typedentry.h"
#include "platform/kernel/clock.h"

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;

}  // namespace

FormulaError DatePartOfSerial(double s, Opcode opcode, double* result) {
  if (!(s >= DATE_PART_MIN_SERIAL && s <= DATE_PART_MAX_SERIAL)) return FE_VALUE;  // NaN too
  const auto day = static_cast<std::uint16_t>(s);  // 2..65000: exact truncation
  if (opcode == OP_WEEKDAY) {
    // The number formats' days are consecutive, serial 2 (1 January 1900) being a Monday.
    *result = static_cast<double>((day - 1) % 7 + 1);
    return FE_NONE;
  }
  const CalendarDate date = SplitDateSerial(static_cast<std::uint16_t>(day < 60 ? day - 1 : day));
  switch (opcode) {
    case OP_DAY: *result = date.day; return FE_NONE;
    case OP_MONTH: *result = date.month; return FE_NONE;
    case OP_YEAR: *result = date.year; return FE_NONE;
    default: return FE_VALUE;
  }
}

FormulaError TimePartOfSerial(double s, Opcode opcode, double* result) {
  if (!std::isfinite(s)) return FE_VALUE;
  // The time of day in whole seconds, with the sign of s; |s| * 86400 stays far inside the double
  // range for every finite s below 1e300, and beyond 2^53 seconds there is no fraction left.
  const double seconds = std::round(std::fmod(s, 1.0) * SECONDS_PER_DAY);
  // A fraction that rounds up to a whole day is midnight of the next day.
  const double ofDay = std::fmod(seconds, SECONDS_PER_DAY);
  switch (opcode) {
    case OP_HOUR: *result = std::trunc(ofDay / 3600.0); break;
    case OP_MINUTE: *result = std::trunc(std::fmod(ofDay, 3600.0) / 60.0); break;
    case OP_SECOND: *result = std::fmod(ofDay, 60.0); break;
    default: return FE_VALUE;
  }
  *result += 0.0;  // no negative zero
  return FE_NONE;
}

double DateFunctionSerial(std::int16_t day, std::int16_t month, std::int16_t year) {
  const double serial = MakeDateSerial(day, month, year);
  return serial < 60.0 ? serial + 1.0 : serial;
}

void ReadClockSerials(double* today, double* now) {
  const SystemDateTime t = GetSystemDateTime();
  double day = 0.0;
  if (t.year >= 1900 && t.year <= 2070) {
    day = DateFunctionSerial(static_cast<std::int16_t>(t.day), static_cast<std::int16_t>(t.month),
                             static_cast<std::int16_t>(t.year));
  }
  *today = day;
  *now = day + (t.hour * 3600.0 + t.minute * 60.0 + t.second) / SECONDS_PER_DAY;
}

double DaysBetweenSerials(double first, double second) {
  return std::trunc(second) - std::trunc(first) + 0.0;
}

FormulaError SerialOfDateText(const char* text, Opcode opcode, double* value) {
  double parsed = 0.0;
  const BYTE id = GetFormatIdFromEntry(text, nullptr, nullptr, &parsed);
  const FormatCategory want = opcode == OP_TIME_FROM_TEXT ? FMTCAT_TIME : FMTCAT_DATE;
  if (GetFormatCategory(id) != want) return FE_VALUE;
  *value = parsed;
  return FE_NONE;
}

// ---- the evaluator's side -----------------------------------------------------------------------

namespace {

int PushPart(FormulaError e, double value) {
  if (e != FE_NONE) return FailEval(e);
  return PushNumber(value) ? EVAL_OK : evaluator.error;
}

// A serial argument of OP_DAYS_BETWEEN: a number as it is, a text read as a date.
int PopDateArgument(double* value) {
  if (!IsTextLike(TopEntry())) return PopNumber(*value) ? EVAL_OK : evaluator.error;
  char text[STACK_TEXT_BUFFER];
  if (!PopText(text)) return evaluator.error;
  const FormulaError e = SerialOfDateText(text, OP_DAYS_BETWEEN, value);
  return e == FE_NONE ? EVAL_OK : FailEval(e);
}

}  // namespace

int EvalDateTimeFunction(Opcode opcode, const std::uint8_t*) {
  switch (opcode) {
    case OP_TODAY:
    case OP_NOW: {
      double today = evaluator.todaySerial, now = evaluator.nowSerial;
      if (now < 0.0) ReadClockSerials(&today, &now);  // entered before any pass
      return PushNumber(opcode == OP_TODAY ? today : now) ? EVAL_OK : evaluator.error;
    }
    case OP_DAY: case OP_MONTH: case OP_YEAR: case OP_WEEKDAY:
    case OP_HOUR: case OP_MINUTE: case OP_SECOND: {
      double s = 0.0, part = 0.0;
      if (!PopNumber(s)) return evaluator.error;
      const bool date = opcode == OP_DAY || opcode == OP_MONTH || opcode == OP_YEAR || opcode == OP_WEEKDAY;
      const FormulaError e = date ? DatePartOfSerial(s, opcode, &part) : TimePartOfSerial(s, opcode, &part);
      return PushPart(e, part);
    }
    case OP_DAYS_BETWEEN: {
      if (StackDepth() < 2) return FailEval(FE_VALUE);
      double first = 0.0, second = 0.0;
      int r = PopDateArgument(&second);
      if (r == EVAL_OK) r = PopDateArgument(&first);
      if (r != EVAL_OK) return r;
      return PushPart(FE_NONE, DaysBetweenSerials(first, second));
    }
    case OP_DATE_FROM_TEXT: case OP_TIME_FROM_TEXT: {
      if (StackIsEmpty()) return FailEval(FE_VALUE);
      if (!IsTextLike(TopEntry())) {
        DropValue();
        return FailEval(FE_VALUE);
      }
      char text[STACK_TEXT_BUFFER];
      double value = 0.0;
      if (!PopText(text)) return evaluator.error;
      const FormulaError e = SerialOfDateText(text, opcode, &value);
      return PushPart(e, value);
    }
    default:
      return EVAL_UNHANDLED;
  }
}

void InstallDateTimeFunctions() { SetEvalFunctionHook(EVAL_FAMILY_DATE_TIME, EvalDateTimeFunction); }
