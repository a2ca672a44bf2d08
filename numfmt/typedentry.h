// The typed-entry parser: what a user types becomes a value (a double; a DateSerial of the number
// formats for dates and times) and a canonical format code that would show the value as it was
// typed ("1,234.50" gives "#,###.00", "50%" "##%", "3 Jan 95" "d mmm yy"). The entry is a number
// when that code has the shape of one of the table's formats (FindFormatByShape) or when it is a
// plain decimal number; otherwise it stays text.
//
// Separators, the currency symbol, the date order and the month and day names come from the
// current international settings. Dates are read from 30 December 1899 (serial 0) up to 4 June
// 2079 (serial 65535), the last day the interpreter can show.
//
// The scratch areas (collected number text, run records, date tokens) are module-wide: one parse
// at a time, and none while a rendering is in progress.
#pragma once

#include <cstdint>

#include "numfmt/textattr.h"
#include "platform/types.h"
#include "core/export.h"

inline constexpr int ENTRY_CODE_SIZE = 256;

enum EntryKind : int {
  ENTRY_NUMBER = 0,     // a number, or text with a literal tail
  ENTRY_DATE_TIME = 1,  // read as a date or a time of day
};

// The FormatId that typing `text` gives: a format whose shape matches the inferred code,
// FMT_GENERAL for a plain number that matches none, FMT_NONE for text (also for an entry that
// starts with a blank, for "+", "-" or "." alone, and for an entry without a digit that is no
// date or time, such as "%" or "$"). The value is stored when `value` is given.
// `runs` (the entry's first font run) and `base` may be null.
BYTE GetFormatIdFromEntry(const char* text, const FontRun* runs, const TextAttributes* base, double* value);

// ParseEntryText with the current client's callbacks.
int ParseTypedEntry(const char* text, const FontRun* runs, const TextAttributes* base, char* code, int size,
                    double* value, EntryKind* kind);

// Reads the entry: writes the inferred code (NUL-terminated) and stores the value. Returns the
// length of the code, also for a date or time, which *kind (when given) tells apart; 0 with an
// empty code when the number is beyond a normal double; `size` with an empty code when the code
// does not fit; -1 with an empty code when an attribute bracket does not fit. A null base takes
// the callbacks' default attributes.
int ParseEntryText(const char* text, const FontRun* runs, const TextAttributes* base,
                   const FontCallbackTable* callbacks, char* code, int size, double* value, EntryKind* kind);

// Reads the whole entry as a date and/or time: 1 with the code and the serial, else 0.
int ParseDateTimeText(const char* text, const TextAttributes* base, const FontCallbackTable* callbacks, int runCount,
                      char* code, int size, double* value);

// The serial of the parts (-1 for each part not given; weekday 0 = Sunday; amPm 0 am, 1 pm).
// 1, or 0 when they make no date that can be shown (or the weekday does not fit the date).
int DateToSerial(double* value, int year, int month, int day, int weekday, int hour, int minutes, int seconds,
                 int amPm);

// -1 when the whole text is a decimal number (leading blanks, a sign, digits, the decimal
// separator, digits, an exponent "D", "E", "d" or "e" with an optional sign and digits; at least
// one digit), the value stored; otherwise the position where reading stopped, also when the value
// is beyond a normal double. 0 for a null text.
int ParseNumberText(const char* text, double* value);

// ---- exported entries ----------------------------------------------------------------------------

// The FormatId that typing the text in the table would give (0 for another window).
QMX_EXPORT std::int16_t BRAXELGETFORMATID(HWND window, const char* text);
