// The date and time functions: the parts of a date serial, the serials of DATE, today and now, the
// days between two dates, and date and time texts read as serials.
//
// The engine's day numbering is that of core/dateserial.h (day 60 is 29 February 1900); the number
// formats count from 30 December 1899, so below day 61 they show each serial one day earlier. The
// date-part functions shift serials below 60 by one day so that they name the day the number formats
// show there, and serial 60 keeps the fictitious 29 February 1900 (28 February 1900 is never named).
// DATE gives, for a date before 1 March 1900, the serial the number formats show as that date
// (1 January 1900 is serial 2), and for 29 February 1900 serial 60. WEEKDAY counts on the number
// formats' consecutive days, so 1 January 1900 (serial 2) is a Monday and serial 61 a Thursday.
// A time of day is counted as its nearest whole second.
//
// Today and now are read once from the platform's clock when a recalculation pass starts (the
// virtual clock in tests) and kept by the evaluator; ReadClockSerials computes them.
#pragma once

#include <cstdint>

#include "formula/opcodes.h"

// The lowest and highest serial whose date parts are defined.
inline constexpr double DATE_PART_MIN_SERIAL = 2.0;
inline constexpr double DATE_PART_MAX_SERIAL = 65000.0;

// DAY, MONTH, YEAR or WEEKDAY of serial s into `result`: FE_VALUE when s is outside 2..65000 (or
// NaN), else FE_NONE. Any other opcode is FE_VALUE.
FormulaError DatePartOfSerial(double s, Opcode opcode, double* result);

// HOUR, MINUTE or SECOND of serial s: the time of day counted in whole seconds, the nearest one
// (half a second rounds away from zero); the day part is ignored and a negative serial gives parts
// with a minus sign. FE_VALUE for a NaN or infinite serial and for any other opcode.
FormulaError TimePartOfSerial(double s, Opcode opcode, double* result);

// The serial DATE gives for a valid date (core's IsValidDate holds): MakeDateSerial's day, one
// more before 29 February 1900.
double DateFunctionSerial(std::int16_t day, std::int16_t month, std::int16_t year);

// Today's day serial and that serial plus the time of day as a fraction, from the clock now.
void ReadClockSerials(double* today, double* now);

// The whole days from `first` to `second` (both truncated toward zero first).
double DaysBetweenSerials(double first, double second);

// A date or time text read by the typed-entry parser: FE_NONE and its value when the text reads as a
// value of the wanted kind: opcode OP_DATE_FROM_TEXT or OP_DAYS_BETWEEN want a date format,
// OP_TIME_FROM_TEXT a time format. Else FE_VALUE.
FormulaError SerialOfDateText(const char* text, Opcode opcode, double* value);

// The hook of the date and time family (EVAL_FAMILY_DATE_TIME): DAY, MONTH, YEAR, WEEKDAY, HOUR,
// MINUTE, SECOND, TODAY, NOW, the days between two dates (OP_DAYS_BETWEEN), DATEVALUE and TIMEVALUE.
// DATE and TIME are computed by the numeric family (the three-argument dispatcher).
int EvalDateTimeFunction(Opcode opcode, const std::uint8_t* token);
// Installs EvalDateTimeFunction as the evaluator's date and time family.
void InstallDateTimeFunctions();
