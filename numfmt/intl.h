// International settings: the national conventions read from WIN.INI section "intl", the country's
// letters for year, month, day, hour, minute and second, the display name of the General format,
// the month and day names, and the translation of format codes between the canonical form
// ("." decimal, "," thousands, "/" date and ":" time separators, "$", letters y m d h s) and the
// local form that the user reads and types.
//
// Every question takes a LocaleRecord pointer: a code made under other settings carries the record
// of those settings; null means the current settings (intl.settings and intl.dateLetters).
//
// Invariants (CheckIntlState verifies them): the four separators of the current settings are never
// NUL (an empty WIN.INI value takes the default, so localised codes are never cut short); the list
// separator differs from the decimal and the thousands separator; dateLetters holds six capitals;
// generalName is not empty; every month and day slot is NUL-terminated within its 15 bytes.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr WORD IDS_MONTH_NAMES_FULL = 7300;  // twelve words, January first
inline constexpr WORD IDS_DAY_NAMES_FULL = 7301;    // seven words, Sunday first
inline constexpr WORD IDS_DATE_LETTERS = 7302;      // 7302..7307: six capitals each
inline constexpr WORD IDS_GENERAL_NAME = 7310;      // 7310..7316

inline constexpr int CALENDAR_NAME_SIZE = 15;  // a month or day name slot: 14 characters and a NUL
inline constexpr int GENERAL_NAME_SIZE = 12;
inline constexpr int LOCALE_RECORD_SIZE = 21;   // bytes of a LocaleRecord in files
inline constexpr int CURRENCY_SYMBOL_SIZE = 8;  // with its NUL

// The settings of WIN.INI section "intl", in the order they are read.
struct IntlSettings {
  std::int16_t iCountry;
  std::int16_t iDate;  // 0 month/day/year, 1 day/month/year, 2 year/month/day
  std::int16_t iTime;
  std::int16_t iTLZero;
  std::int16_t iCurrency;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  std::int16_t iCurrDigits;
  std::int16_t iNegCurr;  // 0..10, see ExpandCurrencyCode
  std::int16_t iLzero;
  std::int16_t iDigits;
  char sCurrency[CURRENCY_SYMBOL_SIZE];
  char s1159[8];
  char s2359[8];
  char thousandSep;
  char decimalSep;
  char dateSep;
  char timeSep;
  char listSep;
  char sShortDate[20];
  char sLongDate[30];
};

// The conventions under which a code was made (kept with codes of other settings and in files).
// Bytes in files, little-endian:
//   offset size field
//   0      2    country code (signed)
//   2      1    low 4 bits currency position, high 4 bits negative currency form
//   3      8    currency symbol, NUL-terminated, zero-filled
//   11     6    letters for year, month, day, hour, minute, second
//   17     1    thousands separator
//   18     1    decimal separator
//   19     1    date separator
//   20     1    time separator
struct LocaleRecord {
  std::int16_t country;
  BYTE currencyForms;
  char currency[CURRENCY_SYMBOL_SIZE];
  char letters[6];
  char thousandSep;
  char decimalSep;
  char dateSep;
  char timeSep;
};

// The six letters, in the order of LocaleRecord::letters and dateLetters.
enum LocalLetter : int {
  LETTER_YEAR = 0,
  LETTER_MONTH = 1,
  LETTER_DAY = 2,
  LETTER_HOUR = 3,
  LETTER_MINUTE = 4,
  LETTER_SECOND = 5,
};

struct IntlState {
  IntlSettings settings;                          // ReadIntlSettings
  char dateLetters[7];                            // ReadIntlSettings; default "YMDHMS"
  char generalName[GENERAL_NAME_SIZE];            // ReadIntlSettings; default "General"
  char monthNames[12][CALENDAR_NAME_SIZE];        // LoadCalendarNames; English until then
  char dayNames[7][CALENDAR_NAME_SIZE];           // LoadCalendarNames; Sunday first
};
extern IntlState intl;
// Tests: the defaults of every setting, the English names, "YMDHMS" and "General".
void ResetIntlState();

// Null when every invariant above holds, else a text naming the first broken one.
const char* CheckIntlState();

// Fills `settings` from WIN.INI section "intl" (missing keys take their defaults, an empty separator
// too), chooses intl.dateLetters and intl.generalName by the country from the resource strings, and
// repairs a list separator that equals the decimal or thousands separator. Never fails.
void ReadIntlSettings(IntlSettings* settings);

// Loads the month names (string 7300) and the day names (string 7301) into their slots; words are
// separated by blanks, a slot takes at most 14 characters (a longer word continues in the next
// slot), and slots without a word keep their names. 1, or 0 when a string cannot be loaded (the
// names loaded so far stay).
int LoadCalendarNames();

// A LocaleRecord of the current settings (the currency field zero-filled before the symbol).
void MakeLocaleRecord(LocaleRecord* record);
// The 21 file bytes of a record and back.
void WriteLocaleRecord(const LocaleRecord& record, BYTE* bytes);
void ReadLocaleRecord(const BYTE* bytes, LocaleRecord* record);

// The separators of the record, or of the current settings for null.
char GetThousandSep(const LocaleRecord* record);
char GetDecimalSep(const LocaleRecord* record);
char GetDateSep(const LocaleRecord* record);
char GetTimeSep(const LocaleRecord* record);

// The currency symbol (NUL-terminated, at most 7 characters) of the record or the settings.
const char* GetCurrencyText(const LocaleRecord* record);
// Copies the symbol with its NUL; its length, or -1 when `size` has no room for it and its NUL.
int GetCurrencySymbol(const LocaleRecord* record, char* buffer, int size);
// The length of the symbol when the first `length` characters of `text` start with it exactly,
// else 0 (also for an empty symbol).
int MatchCurrencySymbol(const LocaleRecord* record, const char* text, int length);

// The country's letter in lower case, and whether `capital` (a character already in capitals) is
// that letter.
char GetLocalLetter(const LocaleRecord* record, LocalLetter which);
int IsLocalLetter(const LocaleRecord* record, LocalLetter which, char capital);
// 1 when the character is one of the four separators or, in capitals, one of the six letters.
int IsLocalSpecial(const LocaleRecord* record, char character);

// Month 1..12 (day 0..6, Sunday 0) whose name starts with the first three characters of the text
// (any case); -1 when none. Only three characters are compared.
int MonthFromAbbreviation(const char* text);
int DayFromAbbreviation(const char* text);
// Month 0..11 (day 0..6) for a three-letter abbreviation or the whole name (any case); -1 for a
// text of two characters or fewer, a prefix of four or more letters that is not the whole name,
// or no match.
int FindMonthName(const char* text);
int FindDayName(const char* text);
// Copies name `index` (month 0..11, day 0..6) with its NUL and returns its length + 1. An index out
// of range empties the buffer and gives 0; a buffer too small for the name empties it and gives the
// size needed.
int GetMonthName(int index, char* buffer, int size);
int GetDayName(int index, char* buffer, int size);

// Canonical code to local code (display, editing) and back (codes typed in the dialog), under the
// record or the current settings. The result always ends with a NUL inside the buffer (size >= 1;
// at most size - 1 characters, the rest cut); returns the characters written.
int LocalizeFormatCode(const char* code, const LocaleRecord* record, char* buffer, int size);
int DelocalizeFormatCode(const char* code, const LocaleRecord* record, char* buffer, int size);
// Where in the local code `local` the character stands that becomes character `position` of its
// canonical form (DelocalizeFormatCode under the same record): the start of the local convention
// it came from ("DM" for "$"); the length of `local` for a position at or past the canonical end.
int LocalPositionOfCanonical(const char* local, const LocaleRecord* record, int position);
