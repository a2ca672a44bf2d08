// The typed-entry parser: the scanner with its five states, font runs kept as attribute groups,
// the date and time reader, serial numbers, and plain decimal numbers.
#include "numfmt/typedentry.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/helpers.h"
#include "core/table.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/numfmtInt.h"
#include "platform/user/text.h"

namespace {

// A longer run list is cut here, and PrepareRuns then stretches the last run it kept to the end of
// the text.
constexpr int MAX_RUNS = 256;
// Room for day, month, year, hour, minutes and seconds; a seventh number makes ReadDateTime give
// up.
constexpr int MAX_DATE_TOKENS = 6;

struct RunRecord {
  TextAttributes attributes;
  int first;  // index of the run's first character in the entry
  int end;    // one past its last
};

// Module-wide scratch of one parse.
struct EntryState {
  RunRecord runs[MAX_RUNS];  // the runs that differ from the common attributes
  int runCount = 0;
  // What the leading bracket of the code sets, written as a difference from `base`.
  TextAttributes common;
  // The attributes that brackets are measured against. The value outlives a call:
  // ParseDateTimeText with a null base goes on with the one already stored here.
  TextAttributes base;
  const FontCallbackTable* callbacks = nullptr;
  // Kept in the form strtod reads, with '.' as the decimal separator and no thousand separators,
  // whatever the settings use.
  char number[ENTRY_CODE_SIZE];  // the collected number text
  int numberLength = 0;
  // The final value is divided by 100 once for each of these, so "50%" becomes 0.5.
  int percentCount = 0;
};
EntryState entry;

const TextAttributes MODULE_DEFAULT_ATTRIBUTES = {0, 10, 0, 0, 0, 0, 0, {}};

// The cast to unsigned char keeps letters above 0x7F from turning into negative values on the way
// to AnsiUpperChar.
char Upper(char c) { return static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c))); }
// For comparisons with the ASCII letters of codes and markers only.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// False for the terminating NUL too, so chains of look-ahead tests stop at the end of the text.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Denormal numbers, infinities and NaN are refused. NaN needs no test of its own, because it fails
// each of the comparisons.
bool IsNormalOrZero(double v) {
  const double a = std::fabs(v);
  return v == 0 || (a >= DBL_MIN && a <= DBL_MAX);
}

// The code being built: characters beyond size - 1 make it full.
struct CodeOut {
  char* buffer;
  int size;
  // Nothing here writes a terminator: the last place of the buffer stays free, and the owner
  // stores the NUL at buffer[length].
  int length = 0;
  // Stays set once a character was dropped, so a caller may write several pieces and test it once
  // afterwards.
  bool full = false;
  // Kept apart from `full` because ParseEntryText reports the two failures with different results,
  // -1 and `size`.
  bool bracketFailed = false;
  void Put(char c) {
    if (length < size - 1) {
      buffer[length++] = c;
    } else {
      full = true;
    }
  }
  void PutText(const char* text, int n) {
    for (int i = 0; i < n; ++i) Put(text[i]);
  }
  void PutText(const char* text) { PutText(text, static_cast<int>(std::strlen(text))); }
  // Inserts the whole text or nothing. The tail moves first, with memmove because its old and new
  // places overlap: "d" put at position 0 of "/m" gives "d/m".
  void InsertText(int position, const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    if (length + n > size - 1) {
      full = true;
      return;
    }
    std::memmove(buffer + position + n, buffer + position, static_cast<std::size_t>(length - position));
    std::memcpy(buffer + position, text, static_cast<std::size_t>(n));
    length += n;
  }
  // The attribute bracket that turns `from` into `to`.
  void PutBracket(const TextAttributes& to, const TextAttributes& from) {
    char bracket[ENTRY_CODE_SIZE];
    const int n = WriteAttributeCodes(&to, &from, entry.callbacks, bracket, sizeof bracket);
    if (n < 0) {
      bracketFailed = true;
      return;
    }
    PutText(bracket, n);
  }
};

// The groups "{" bracket ... "}" that keep the remaining runs' attributes in the code.
struct RunGroups {
  int next = 0;   // the first run not yet opened
  int open = -1;  // the run whose group is open
  // Called with the index of a token's first character. Runs that ended inside an earlier, longer
  // token are skipped, since no token boundary is left where their group could open.
  void BeforeToken(int i, CodeOut& out) {
    // Groups do not nest: the next run waits until AfterToken has closed the current group.
    if (open >= 0) return;
    while (next < entry.runCount && entry.runs[next].end <= i) ++next;
    if (next < entry.runCount && entry.runs[next].first <= i) {
      open = next++;
      out.Put('{');
      out.PutBracket(entry.runs[open].attributes, entry.base);
    }
  }
  // `end` is the index behind the token. A token of several characters, such as a month name, is
  // not split: when its run ends in the middle, the group closes behind the whole token.
  void AfterToken(int end, CodeOut& out) {
    if (open >= 0 && entry.runs[open].end <= end) {
      out.Put('}');
      open = -1;
    }
  }
  // A double quote of a literal tail stands outside the group: close it, write the quote, reopen.
  void PutQuote(CodeOut& out) {
    if (open < 0) {
      out.Put('"');
      return;
    }
    out.Put('}');
    out.Put('"');
    out.Put('{');
    // The reopened group starts without attributes of its own, so its bracket must be written
    // again.
    out.PutBracket(entry.runs[open].attributes, entry.base);
  }
  // Closes the group of a run that reaches beyond the characters read; the code would otherwise
  // lack its "}".
  void Finish(CodeOut& out) {
    if (open >= 0) out.Put('}');
    open = -1;
  }
};

// Copies the entry's runs, finds the attributes common to the entry and keeps in the run records
// only the runs that differ from them, each with its own differences.
void PrepareRuns(const FontRun* runs, int textLength) {
  entry.runCount = 0;
  entry.common = entry.base;
  // Without runs the common attributes equal the base and no groups are made.
  if (runs == nullptr || textLength == 0) return;
  RunRecord copied[MAX_RUNS];
  int count = 0;
  int covered = 0;
  for (const FontRun* run = runs; run != nullptr && covered < textLength && count < MAX_RUNS; run = run->nextRun) {
    // A length of 255 stands for the rest of the text: with 10 characters and 4 covered, the run
    // gets 6.
    const int length = run->runLength == 255 ? textLength - covered : run->runLength;
    // Neighbouring runs with equal attributes are joined, so that they share one group and one
    // place in the array.
    if (count > 0 && SameAttributes(&copied[count - 1].attributes, &run->attributes) &&
        copied[count - 1].end == covered) {
      copied[count - 1].end += length;
    } else {
      copied[count] = RunRecord{run->attributes, covered, covered + length};
      ++count;
    }
    covered += length;
  }
  if (count == 0) return;
  // Covers the characters left over when the list ends early or is cut at MAX_RUNS.
  copied[count - 1].end = textLength;
  // A run may claim more characters than the text has; the ends are clipped to the text.
  for (int i = 0; i < count; ++i) {
    if (copied[i].first > textLength) copied[i].first = textLength;
    if (copied[i].end > textLength) copied[i].end = textLength;
  }
  // Starts from the first run and gives a field back to the base as soon as another run differs in
  // it. Sizes 12 and 14 over a base of 10 leave 10 as common, so both runs keep their own size; 12
  // and 12 leave 12.
  TextAttributes common = copied[0].attributes;
  const TextAttributes& b = entry.base;
  for (int i = 1; i < count; ++i) {
    const TextAttributes& a = copied[i].attributes;
    if (SameAttributes(&a, &copied[i - 1].attributes)) continue;
    if (a.faceIndex != common.faceIndex) common.faceIndex = b.faceIndex;
    if (a.pointSize != common.pointSize) common.pointSize = b.pointSize;
    if (a.colour != common.colour) common.colour = b.colour;
    if (a.scriptOffset != common.scriptOffset) common.scriptOffset = b.scriptOffset;
    if (a.scriptSize != common.scriptSize) common.scriptSize = b.scriptSize;
    // Styles are combined bit by bit: a bit stays common when all runs have it.
    common.styleBits = static_cast<BYTE>(common.styleBits & a.styleBits);
  }
  entry.common = common;
  for (int i = 0; i < count; ++i) {
    TextAttributes a = copied[i].attributes;
    // The leading bracket already gives this run its look, so it needs no group.
    if (SameAttributes(&a, &common)) continue;
    // Group brackets are written against the base, so a field that the common attributes already
    // set goes back to its base value and is not repeated in the group.
    if (a.faceIndex == common.faceIndex) a.faceIndex = b.faceIndex;
    if (a.pointSize == common.pointSize) a.pointSize = b.pointSize;
    if (a.colour == common.colour) a.colour = b.colour;
    if (a.scriptOffset == common.scriptOffset) a.scriptOffset = b.scriptOffset;
    if (a.scriptSize == common.scriptSize) a.scriptSize = b.scriptSize;
    if (a.charSpacing == common.charSpacing) a.charSpacing = b.charSpacing;
    // With style bits 3 and 1 the common bits are 1, and the first run keeps 2 as its own
    // difference.
    a.styleBits = static_cast<BYTE>(a.styleBits & ~common.styleBits);
    entry.runs[entry.runCount++] = RunRecord{a, copied[i].first, copied[i].end};
  }
}

// The length of a month or day name (or its three letters) at the text, with its index; 0 when none.
int CalendarNameAt(const char* p, bool month, int* index, bool* full) {
  // Names start with a letter: digits and punctuation need no search of the twelve or seven names.
  const auto first = static_cast<unsigned char>(p[0]);
  // Bytes from 0x80 on go to the search, because a name in another language may start with an
  // accented letter.
  if (first < 0x80 && !((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return 0;
  // The month lookup counts from 1 and the day lookup from 0; after the subtraction a miss is
  // negative for both.
  const int found = month ? MonthFromAbbreviation(p) - 1 : DayFromAbbreviation(p);
  if (found < 0 || p[0] == '\0' || p[1] == '\0' || p[2] == '\0') return 0;
  const char* name = month ? intl.monthNames[found] : intl.dayNames[found];
  const int n = static_cast<int>(std::strlen(name));
  // A name of three letters or fewer counts as the short form: "May" gives "mmm", not "mmmm".
  bool whole = n > 3;
  for (int i = 0; whole && i < n; ++i) {
    // A text shorter than the name differs at its NUL, which ends the loop before anything behind
    // the text is read.
    if (Upper(p[i]) != Upper(name[i])) whole = false;
  }
  *index = found;
  *full = whole;
  // A partly written name is taken by its three letters: for "Janu" the length is 3, and the "u"
  // is left to the caller as the next token.
  return whole ? n : 3;
}

bool AmPmAt(const char* p, int* amPm) {
  const char a = AsciiUpper(p[0]);
  if ((a != 'A' && a != 'P') || AsciiUpper(p[1]) != 'M') return false;
  *amPm = a == 'P' ? 1 : 0;
  return true;
}

// Letters that stand for date and time parts in a code; as literal text they need a backslash.
bool IsCodeLetter(char c) {
  const char u = AsciiUpper(c);
  return u == 'Y' || u == 'M' || u == 'D' || u == 'H' || u == 'S';
}

// ---- the date and time reader -------------------------------------------------------------------

enum Part { PART_NONE, PART_DAY, PART_MONTH, PART_YEAR, PART_HOUR, PART_MINUTES, PART_SECONDS };
enum Separator { SEP_NONE, SEP_DATE, SEP_TIME };

struct DateToken {
  int value;
  // Set when the separator stands directly behind the digits; a blank between them leaves
  // SEP_NONE.
  Separator followedBy;
  // PART_NONE until the number has been given its role in the date or time.
  Part part;
  int position;  // where its letters go in the code
};

// Works in two stages. The pass over the text writes all but the letters of the numbers and notes
// where each belongs; then the numbers get their parts, times first, and the letters are inserted.
// "3 Jan 95" first gives " mmm " with numbers at positions 0 and 5, then "d mmm yy". `value` is
// stored on success only.
bool ReadDateTime(const char* text, CodeOut& out, double* value) {
  DateToken tokens[MAX_DATE_TOKENS];
  int tokenCount = 0;
  int monthByName = -1, weekday = -1, amPm = -1;
  int lastTokenEnd = -1;
  const char dateSep = GetDateSep(nullptr);
  const char timeSep = GetTimeSep(nullptr);
  RunGroups groups;
  int i = 0;
  while (text[i] != '\0') {
    groups.BeforeToken(i, out);
    const char c = text[i];
    int consumed = 1;
    int index = 0;
    bool full = false;
    int marker = 0;
    if (IsDigit(c)) {
      int n = 0;
      int v = 0;
      while (IsDigit(text[i + n])) {
        // A fifth digit ends the attempt, which also keeps `v` at 9999 or below.
        if (n == 4) return false;
        v = v * 10 + (text[i + n] - '0');
        ++n;
      }
      // 2079 is the last year DateToSerial accepts, and 100 to 999 fit no part. The test is on the
      // value, so "007" passes as 7.
      if (v > 2079 || (v >= 100 && v <= 999) || tokenCount == MAX_DATE_TOKENS) return false;
      tokens[tokenCount++] = DateToken{v, SEP_NONE, PART_NONE, out.length};
      consumed = n;
      lastTokenEnd = i + n;
    } else if (c == timeSep || c == dateSep) {
      // When both settings name the same character, it counts as the time separator.
      const bool time = c == timeSep;
      // The code uses ':' and '/' whatever characters the settings have.
      out.Put(time ? ':' : '/');
      if (tokenCount > 0 && lastTokenEnd == i) tokens[tokenCount - 1].followedBy = time ? SEP_TIME : SEP_DATE;
    } else if (AmPmAt(text + i, &marker)) {
      // A repeated marker is accepted, a contradicting one is not; month and day names follow the
      // same rule.
      if (amPm >= 0 && amPm != marker) return false;
      amPm = marker;
      out.PutText("AM/PM");
      consumed = 2;
    } else if (const int n = CalendarNameAt(text + i, true, &index, &full); n > 0) {
      if (monthByName >= 0 && monthByName != index + 1) return false;
      monthByName = index + 1;
      out.PutText(full ? "mmmm" : "mmm");
      consumed = n;
    } else if (const int m = CalendarNameAt(text + i, false, &index, &full); m > 0) {
      if (weekday >= 0 && weekday != index) return false;
      weekday = index;
      out.PutText(full ? "dddd" : "ddd");
      consumed = m;
    } else {
      // These characters would act as placeholders, quotes or date parts in the code, so a
      // backslash marks them as literal.
      if (c == '"' || c == '\\' || c == '0' || c == '#' || c == '?' || IsCodeLetter(c)) out.Put('\\');
      out.Put(c);
    }
    i += consumed;
    groups.AfterToken(i, out);
  }
  groups.Finish(out);
  // Without a number or a month name the parts could only give serial 0 (a weekday or am/pm alone
  // says nothing of the day): such text is no date or time.
  if (tokenCount == 0 && monthByName < 0) return false;

  // Time parts, in token order.
  int hour = -1, minutes = -1, seconds = -1;
  // With am or pm the hour goes up to 12, otherwise up to 23.
  const int hourLimit = amPm >= 0 ? 13 : 24;
  int candidates[MAX_DATE_TOKENS];
  int candidateCount = 0;
  for (int t = 0; t < tokenCount; ++t) {
    DateToken& token = tokens[t];
    const Part before = t > 0 ? tokens[t - 1].part : PART_NONE;
    // A number before a time separator takes the first free place of hour, minutes and seconds;
    // the last number of a time has no separator behind it and is known by its predecessor. In
    // "10:30:15", 10 is the hour, 30 the minutes, and 15 follows minutes and becomes the seconds.
    if (token.followedBy == SEP_TIME) {
      if (hour < 0 && token.value < hourLimit) {
        token.part = PART_HOUR;
        hour = token.value;
      } else if (minutes < 0 && token.value < 60) {
        token.part = PART_MINUTES;
        minutes = token.value;
      } else if (seconds < 0 && token.value < 60) {
        token.part = PART_SECONDS;
        seconds = token.value;
      }
    } else if (before == PART_HOUR && minutes < 0 && token.value < 60) {
      token.part = PART_MINUTES;
      minutes = token.value;
    } else if (before == PART_MINUTES && seconds < 0 && token.value < 60) {
      token.part = PART_SECONDS;
      seconds = token.value;
    }
    if (token.part == PART_NONE) {
      // What is no time must be a day, month or year, so a fourth such number fits nowhere.
      if (candidateCount == 3) return false;
      candidates[candidateCount++] = t;
    }
  }

  // Date parts.
  int year = -1, month = -1, day = -1;
  bool monthFromNumber = false;
  const auto assign = [&](int t, Part part) {
    tokens[t].part = part;
    if (part == PART_DAY) day = tokens[t].value;
    if (part == PART_MONTH) {
      month = tokens[t].value;
      monthFromNumber = true;
    }
    if (part == PART_YEAR) year = tokens[t].value;
  };
  bool ordered = false;
  // The date order of the settings applies to three numbers joined by date separators; other
  // combinations are sorted by size below.
  if (candidateCount == 3 && tokens[candidates[0]].followedBy == SEP_DATE &&
      tokens[candidates[1]].followedBy == SEP_DATE) {
    int m = -1, d = -1, y = -1;
    switch (intl.settings.iDate) {
      case 0: m = 0; d = 1; y = 2; break;
      case 1: d = 0; m = 1; y = 2; break;
      case 2: y = 0; m = 1; d = 2; break;
      default: break;
    }
    if (m >= 0) {
      const int mv = tokens[candidates[m]].value;
      const int dv = tokens[candidates[d]].value;
      // An order that gives an impossible day or month is dropped, not refused. With month first,
      // "25/12/95" fails here as month 25; the sorting by size then finds day 25, month 12 and
      // year 95.
      if (mv >= 1 && mv <= 12 && (monthByName < 0 || monthByName == mv) && dv >= 1 && dv <= 31) {
        assign(candidates[m], PART_MONTH);
        assign(candidates[d], PART_DAY);
        assign(candidates[y], PART_YEAR);
        ordered = true;
      }
    }
  }
  if (!ordered) {
    // Numbers that could play several roles wait until those whose size decides their role are
    // placed.
    int waiting[MAX_DATE_TOKENS];
    int waitingCount = 0;
    for (int k = 0; k < candidateCount; ++k) {
      const int t = candidates[k];
      const int v = tokens[t].value;
      // Above 31 a number can only be a year; from 13 to 31 it is taken as the day while that is
      // free.
      if (v > 31) {
        if (year >= 0) return false;
        assign(t, PART_YEAR);
      } else if (v >= 13) {
        if (day < 0) {
          assign(t, PART_DAY);
        } else if (year < 0) {
          waiting[waitingCount++] = t;
        } else {
          return false;
        }
      } else {
        waiting[waitingCount++] = t;
      }
    }
    // The waiting numbers fill day, month and year in text order, skipping what is taken: "1 2 3"
    // is day 1, month 2, year 3.
    for (int k = 0; k < waitingCount; ++k) {
      const int t = waiting[k];
      const int v = tokens[t].value;
      if (day < 0) {
        if (v < 1 || v > 31) return false;
        assign(t, PART_DAY);
      } else if (monthFromNumber) {
        if (year >= 0) return false;
        assign(t, PART_YEAR);
      } else {
        if (v < 1 || v > 12) return false;
        assign(t, PART_MONTH);
      }
    }
  }
  // Letters go in from the last token back, so that earlier positions stay valid.
  for (int t = tokenCount - 1; t >= 0; --t) {
    const char* letters = nullptr;
    switch (tokens[t].part) {
      case PART_DAY: letters = "d"; break;
      case PART_MONTH: letters = "m"; break;
      // Chosen by the number as typed; the century is added to `year` further down.
      case PART_YEAR: letters = tokens[t].value < 100 ? "yy" : "yyyy"; break;
      case PART_HOUR: letters = "h"; break;
      case PART_MINUTES: letters = "m"; break;
      case PART_SECONDS: letters = "s"; break;
      case PART_NONE: return false;
    }
    out.InsertText(tokens[t].position, letters);
  }
  // Two-digit years belong to the 1900s: 95 is 1995 and 5 is 1905.
  if (year >= 0 && year < 100) year += 1900;
  if (!monthFromNumber && monthByName > 0) month = monthByName;
  // Tested before the serial is worked out, so a code that did not fit leaves `value` untouched.
  if (out.full || out.bracketFailed) return false;
  double serial = 0;
  if (DateToSerial(&serial, year, month, day, weekday, hour, minutes, seconds, amPm) == 0) return false;
  if (value != nullptr) *value = serial;
  return true;
}

// ---- the scanner --------------------------------------------------------------------------------

enum ScanState { ENTRY_START, ENTRY_INTEGER, ENTRY_FRACTION, ENTRY_EXPONENT, ENTRY_LITERAL };

// One place stays free for the NUL that ParseEntryText adds before strtod.
void Collect(char c) {
  if (entry.numberLength < ENTRY_CODE_SIZE - 1) entry.number[entry.numberLength++] = c;
}

// Used for literals outside a quoted tail, where these characters have a meaning in the code.
bool IsCodeSpecial(char c) {
  return c == '\\' || c == '.' || c == ',' || c == '0' || c == '#' || c == '?' || c == '$' || IsCodeLetter(c);
}

// The entry continues at `p` with something that only a date or time can use.
bool StartsDateWord(const char* p) {
  int ignored = 0;
  bool full = false;
  return AmPmAt(p, &ignored) || CalendarNameAt(p, true, &ignored, &full) > 0 ||
         CalendarNameAt(p, false, &ignored, &full) > 0;
}

}  // namespace

// A time alone gives the fraction of a day. As soon as one date part is given, a missing year or
// month comes from the current date and a missing day is 1. `value` is written on success only.
int DateToSerial(double* value, int year, int month, int day, int weekday, int hour, int minutes, int seconds,
                 int amPm) {
  if (hour >= 0 && amPm >= 0) {
    if (hour > 12) return 0;
    // 12 pm stays 12 and 12 am becomes 0; without an hour, am or pm changes nothing.
    if (amPm == 1 && hour < 12) hour += 12;
    if (amPm == 0 && hour == 12) hour = 0;
  }
  // Missing parts count as 0: 10:30 gives (36000 + 1800) / 86400 = 0.4375.
  const double fraction =
      ((hour > 0 ? hour : 0) * 3600.0 + (minutes > 0 ? minutes : 0) * 60.0 + (seconds > 0 ? seconds : 0)) / 86400.0;
  if (year < 0 && month < 0 && day < 0) {
    if (value != nullptr) *value = fraction;
    return 1;
  }
  if (year < 0 || month < 0) {
    std::int16_t d = 0, m = 0, y = 0;
    GetCurrentDate(&d, &m, &y);
    if (year < 0) year = y;
    if (month < 0) month = m;
  }
  if (day < 0) day = 1;
  if (day < 1 || day > 31 || month < 1 || month > 12) return 0;
  long serial = 0;
  // The last two days of December 1899 are serials 0 and 1, so 1 January 1900 is 2.
  if (year == 1899) {
    if (month != 12 || day < 30) return 0;
    serial = day - 30;
  } else if (year >= 1900 && year <= 2079) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static const int BEFORE[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > DAYS[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
    // Leap years from 1900 to year - 1: every fourth, but not 1900 (2000 is one).
    const int y = year - 1;
    // Each difference counts the multiples from 1900 to y. For 1995, y is 1994: 24 fourths, less 1
    // century, plus 0 of 400 years, gives 23.
    const long leapYears = (y / 4 - 1899 / 4) - (y / 100 - 1899 / 100) + (y / 400 - 1899 / 400);
    // 3 January 1995 is 1 + 34675 + 23 + 0 + 0 + 3 = 34702. The leap day of the year itself counts
    // from March on.
    serial = 1 + 365L * (year - 1900) + leapYears + BEFORE[month - 1] + (month > 2 && leap ? 1 : 0) + day;
  } else {
    return 0;
  }
  // The interpreter shows no day after 65535 (4 June 2079): such a date cannot be read either.
  if (serial > 65535) return 0;
  // Serial 0 is a Saturday, which is 6 when Sunday is 0. Serial 34702 gives 34708 % 7 = 2, a
  // Tuesday.
  if (weekday >= 0 && (serial + 6) % 7 != weekday) return 0;
  if (value != nullptr) *value = static_cast<double>(serial) + fraction;
  return 1;
}

// Builds the code in a buffer of its own, so `code` is unchanged when the text is no date or the
// code does not fit.
int ParseDateTimeText(const char* text, const TextAttributes* base, const FontCallbackTable* callbacks, int runCount,
                      char* code, int size, double* value) {
  if (text == nullptr || code == nullptr || size <= 0) return 0;
  if (base != nullptr) entry.base = *base;
  entry.callbacks = callbacks;
  // The run records come from the last PrepareRuns, so the count may lower their number but not
  // raise it.
  if (runCount < entry.runCount) entry.runCount = runCount < 0 ? 0 : runCount;
  char scratch[ENTRY_CODE_SIZE];
  CodeOut out{scratch, ENTRY_CODE_SIZE};
  if (!ReadDateTime(text, out, value)) return 0;
  if (out.length + 1 > size) return 0;
  std::memcpy(code, scratch, static_cast<std::size_t>(out.length));
  code[out.length] = '\0';
  return 1;
}

// Reads one token per step; the state says which characters still belong to the number. The format
// goes to `out` and the number text to `entry.number` side by side: "1,234.50" writes "#,###.00"
// and collects "1234.50". When something looks like a date, dateAttempt rereads the entry from its
// start, and on success its result is returned at once.
int ParseEntryText(const char* text, const FontRun* runs, const TextAttributes* base,
                   const FontCallbackTable* callbacks, char* code, int size, double* value, EntryKind* kind) {
  if (kind != nullptr) *kind = ENTRY_NUMBER;
  if (code == nullptr || size <= 0) return 0;
  code[0] = '\0';
  if (text == nullptr) return 0;
  entry.callbacks = callbacks;
  entry.base = base != nullptr ? *base
               : callbacks != nullptr && callbacks->defaultAttributes != nullptr ? *callbacks->defaultAttributes
                                                                                 : MODULE_DEFAULT_ATTRIBUTES;
  // The scratch still holds the previous parse and must be cleared before anything is collected.
  entry.numberLength = 0;
  entry.percentCount = 0;
  const int textLength = static_cast<int>(std::strlen(text));
  PrepareRuns(runs, textLength);
  CodeOut out{code, size};
  out.PutBracket(entry.common, entry.base);
  // A successful date attempt cuts the code back to this length and so keeps the common
  // attributes.
  const int leading = out.length;
  const auto failed = [&]() -> int {
    code[0] = '\0';
    return out.bracketFailed ? -1 : size;
  };
  if (out.full || out.bracketFailed) return failed();

  const char decimalSep = GetDecimalSep(nullptr);
  const char thousandSep = GetThousandSep(nullptr);
  const char dateSep = GetDateSep(nullptr);
  const char timeSep = GetTimeSep(nullptr);
  ScanState state = ENTRY_START;
  // True while just zeros were read in the integer part. They show as '0' and are not collected:
  // "007" gives "00#" and the number text "7".
  bool leadingZero = false;
  bool digitSeen = false;
  // The quote waits for a real literal, so that "50%" ends as "##%" without an empty pair of
  // quotes.
  bool quotePending = false;  // the next literal opens the literal tail with a double quote
  bool quoteOpen = false;
  RunGroups groups;
  // A date attempt reads the whole entry; its code replaces everything behind the leading bracket.
  // It reads the same text each time, so after one failure the later attempts fail as well.
  bool dateFailed = false;
  const auto dateAttempt = [&]() {
    if (dateFailed) return false;
    dateFailed = true;
    char dateCode[ENTRY_CODE_SIZE];
    double serial = 0;
    // Passed on so that the date code gets the same run groups as the number code.
    const int runCount = entry.runCount;
    if (ParseDateTimeText(text, nullptr, callbacks, runCount, dateCode, size - leading, &serial) == 0) return false;
    out.length = leading;
    out.PutText(dateCode);
    code[out.length] = '\0';
    if (value != nullptr) *value = serial;
    if (kind != nullptr) *kind = ENTRY_DATE_TIME;
    return true;
  };
  int i = 0;
  while (i < textLength) {
    groups.BeforeToken(i, out);
    const char c = text[i];
    // At the last character this reads the terminating NUL.
    const char next = text[i + 1];
    int consumed = 1;
    const int currency = MatchCurrencySymbol(nullptr, text + i, textLength - i);
    bool literal = false;
    if (state == ENTRY_LITERAL) {
      if (c == dateSep || c == timeSep || StartsDateWord(text + i)) {
        // A tail that began after a number may still turn out to belong to a date.
        if (dateAttempt()) return out.length;
      }
      literal = true;
    } else if (state == ENTRY_START && currency > 0) {
      out.Put('$');
      // The symbol may be longer than one character, while the code has a single '$'. The state
      // stays at the start, so the number can follow.
      consumed = currency;
    } else if (state != ENTRY_START && currency > 0) {
      out.Put('$');
      consumed = currency;
      state = ENTRY_LITERAL;
      quotePending = true;
    } else if ((state == ENTRY_INTEGER || state == ENTRY_FRACTION || state == ENTRY_EXPONENT) && (c == 'E' || c == 'e') &&
               digitSeen && (IsDigit(next) || ((next == '+' || next == '-') && IsDigit(text[i + 2])))) {
      // An exponent without a sign is collected with "+" and written as "E-": "1E5" gives "#E-0"
      // and "1E+5". With a sign, the next step handles it and writes "E+".
      Collect('E');
      if (IsDigit(next)) Collect('+');
      out.Put('E');
      if (IsDigit(next)) out.Put('-');
      state = ENTRY_EXPONENT;
    } else if (c == 'E' || c == 'e') {
      // No exponent follows, so the letter is a literal, and the backslash keeps it from being
      // read as an exponent mark.
      out.Put('\\');
      out.Put(c);
    } else if (state == ENTRY_START) {
      if (c == '0') {
        out.Put('0');
        leadingZero = true;
        digitSeen = true;
        state = ENTRY_INTEGER;
      } else if (IsDigit(c)) {
        Collect(c);
        out.Put('#');
        digitSeen = true;
        state = ENTRY_INTEGER;
      } else if (c == '%') {
        ++entry.percentCount;
        out.Put('%');
      } else if ((c == '+' || c == '-') && IsDigit(next)) {
        // The sign goes into the value but not into the code: "-5" gives "#" and -5.
        Collect(c);
      } else if (c == decimalSep) {
        Collect('.');
        out.Put('.');
        state = ENTRY_FRACTION;
      } else {
        if (dateAttempt()) return out.length;
        state = ENTRY_LITERAL;  // a failed date attempt: the same character again, as a literal
        quotePending = true;
        // The index has not moved, so the literal branch now takes this character; BeforeToken on
        // the same index changes nothing.
        continue;
      }
    } else if (state == ENTRY_INTEGER && IsDigit(c)) {
      if (c == '0' && leadingZero) {
        out.Put('0');
      } else {
        // Zeros after the first other digit count as digits of the number: "100" gives "###".
        leadingZero = false;
        Collect(c);
        out.Put('#');
      }
    } else if ((state == ENTRY_FRACTION || state == ENTRY_EXPONENT) && IsDigit(c)) {
      Collect(c);
      out.Put('0');
      digitSeen = true;  // ".5E3": a fraction digit lets an exponent follow
    } else if (state == ENTRY_EXPONENT && (c == '+' || c == '-') && i > 0 && (text[i - 1] == 'E' || text[i - 1] == 'e')) {
      Collect(c);
      out.Put('+');
    } else if (c == '%') {
      ++entry.percentCount;
      out.Put('%');
      // A percent sign behind the number ends it; digits after it are text.
      state = ENTRY_LITERAL;
      quotePending = true;
    } else if (state == ENTRY_INTEGER && c == thousandSep) {
      // A separator counts when three digits follow it. In "1,23" it starts the literal tail
      // instead: the code is `#",23"` and the number 1.
      if (IsDigit(next) && IsDigit(text[i + 2]) && IsDigit(text[i + 3])) {
        out.Put(',');
      } else {
        groups.PutQuote(out);
        quoteOpen = true;
        out.Put(c);
        state = ENTRY_LITERAL;
      }
    } else if (state == ENTRY_INTEGER && c == decimalSep) {
      Collect('.');
      out.Put('.');
      state = ENTRY_FRACTION;
    } else if (state == ENTRY_INTEGER) {
      // The blank in "3 Jan", the slash in "3/4" or the colon in "10:30" leads here. If it is no
      // date, the rest is text: "5 kg" gives `#" kg"`.
      if (dateAttempt()) return out.length;
      state = ENTRY_LITERAL;
      quotePending = true;
      continue;
    } else {
      // ENTRY_FRACTION, ENTRY_EXPONENT: a literal that leaves the state as it is.
      if (c == dateSep || c == timeSep || StartsDateWord(text + i)) {
        if (dateAttempt()) return out.length;
      }
      if (c == '"' || IsCodeSpecial(c)) out.Put('\\');
      out.Put(c);
    }
    if (literal) {
      if (quotePending) {
        groups.PutQuote(out);
        quoteOpen = true;
        quotePending = false;
      }
      // Inside the quotes just the double quote itself needs a backslash.
      if (c == '"') out.Put('\\');
      out.Put(c);
    }
    i += consumed;
    groups.AfterToken(i, out);
    if (out.full || out.bracketFailed) return failed();
  }
  groups.Finish(out);
  // Comes after Finish, because the quotes of the tail stand outside the groups.
  if (quoteOpen) out.Put('"');
  if (out.full || out.bracketFailed) return failed();
  code[out.length] = '\0';

  // Stays 0 when nothing was collected, as for "0" or plain text.
  double number = 0;
  if (entry.numberLength > 0) {
    entry.number[entry.numberLength] = '\0';
    number = std::strtod(entry.number, nullptr);
    // The result here is 0 with an empty code, and `value` is left as it was.
    if (!IsNormalOrZero(number)) {
      code[0] = '\0';
      return 0;
    }
    for (int k = 0; k < entry.percentCount; ++k) number /= 100;
  }
  if (value != nullptr) *value = number;
  return out.length;
}

int ParseTypedEntry(const char* text, const FontRun* runs, const TextAttributes* base, char* code, int size,
                    double* value, EntryKind* kind) {
  const FormatClient* client = CurrentFormatClient();
  // Without a current client there are no callbacks, and a null base then means the module's own
  // defaults.
  return ParseEntryText(text, runs, base, client != nullptr ? &client->fontCallbacks : nullptr, code, size, value,
                        kind);
}

// Works on a copy, because the decimal separator and the exponent letter are rewritten for strtod.
// The copy keeps the positions of the text, so `i` can be returned as it is.
int ParseNumberText(const char* text, double* value) {
  if (text == nullptr) return 0;
  char copy[ENTRY_CODE_SIZE];
  std::size_t n = 0;
  while (n < sizeof copy - 1 && text[n] != '\0') ++n;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  const char decimalSep = GetDecimalSep(nullptr);
  int i = 0;
  while (copy[i] == ' ') ++i;
  const int start = i;
  if (copy[i] == '+' || copy[i] == '-') ++i;
  bool digits = false;
  while (IsDigit(copy[i])) {
    ++i;
    digits = true;
  }
  if (copy[i] == decimalSep) {
    copy[i++] = '.';
    while (IsDigit(copy[i])) {
      ++i;
      digits = true;
    }
  }
  // An exponent letter without digits is not consumed: "5E" returns 1, the position of the letter.
  if (digits && (copy[i] == 'D' || copy[i] == 'E' || copy[i] == 'd' || copy[i] == 'e')) {
    int j = i + 1;
    if (copy[j] == '+' || copy[j] == '-') ++j;
    if (IsDigit(copy[j])) {
      copy[i] = 'E';
      while (IsDigit(copy[j])) ++j;
      i = j;
    }
  }
  if (copy[i] != '\0' || !digits) return i;
  if (text[i] != '\0') return i;  // a text longer than the copy stops where the copy ends
  // Without a place for the value, the form alone decides and the range is not tested.
  if (value == nullptr) return -1;
  const double number = std::strtod(copy + start, nullptr);
  if (!IsNormalOrZero(number)) return i;
  *value = number;
  return -1;
}

// Must give the same code and value as ParseEntryText for the texts it accepts. -1 hands the text
// to the full scanner; `code` may then be partly written, while `value` is untouched.
int ScanPlainNumber(const char* text, char* code, int size, double* value) {
  const char decimalSep = GetDecimalSep(nullptr);
  const char thousandSep = GetThousandSep(nullptr);
  const char currency = GetCurrencyText(nullptr)[0];
  // Separators or a currency symbol that the scanner could take for a digit or a sign: not plain.
  const auto special = [](char c) { return IsDigit(c) || c == '+' || c == '-' || c == '%' || c == 'E' || c == 'e'; };
  if (special(decimalSep) || decimalSep == thousandSep || special(currency) || currency == decimalSep) return -1;
  char number[PLAIN_NUMBER_LENGTH + 1];
  int numberLength = 0;
  int length = 0;
  int i = 0;
  // The sign is collected but has no place in the code, so `i` runs one ahead of `length`.
  if ((text[0] == '+' || text[0] == '-') && IsDigit(text[1])) number[numberLength++] = text[i++];
  bool leadingZero = false;
  bool fraction = false;
  bool digit = false;
  std::int64_t integer = 0;
  for (;; ++i) {
    const char c = text[i];
    if (c == '\0') break;
    // Each character adds at most one to `number`, so this limit bounds the array; the test on
    // `length` keeps room for the NUL in `code`.
    if (i >= PLAIN_NUMBER_LENGTH || length >= size - 1) return -1;
    if (IsDigit(c)) {
      digit = true;
      if (fraction) {
        code[length++] = '0';
        number[numberLength++] = c;
      } else if (c == '0' && (leadingZero || length == 0)) {
        code[length++] = '0';
        leadingZero = true;
      } else {
        leadingZero = false;
        code[length++] = '#';
        number[numberLength++] = c;
        integer = integer * 10 + (c - '0');
      }
    } else if (c == decimalSep && !fraction) {
      fraction = true;
      code[length++] = '.';
      number[numberLength++] = '.';
    } else {
      return -1;
    }
  }
  if (!digit) return -1;
  code[length] = '\0';
  if (value != nullptr) {
    // Just zeros were read, which go into the code but not into the number text.
    if (numberLength == 0) {
      *value = 0;
    } else if (!fraction) {  // at most PLAIN_NUMBER_LENGTH digits: exact in a double, as strtod reads it
      *value = number[0] == '-' ? -static_cast<double>(integer) : static_cast<double>(integer);
      if (number[0] == '-' && integer == 0) *value = 0;  // "-": nothing read
    } else {
      number[numberLength] = '\0';
      *value = std::strtod(number, nullptr);
    }
  }
  return length;
}

// The code of the entry decides first, by its shape. `value` may be written even when the result
// is FMT_NONE, as for "5 kg", so it counts only together with a format.
BYTE GetFormatIdFromEntry(const char* text, const FontRun* runs, const TextAttributes* base, double* value) {
  if (text == nullptr || text[0] == ' ' || std::strcmp(text, "+") == 0 || std::strcmp(text, "-") == 0 ||
      (text[0] == GetDecimalSep(nullptr) && text[1] == '\0')) {
    return FMT_NONE;
  }
  static char code[ENTRY_CODE_SIZE];
  // The short scan does not set the kind, so it must start as a number.
  EntryKind kind = ENTRY_NUMBER;
  // Without font runs, a plain decimal number has no attribute bracket; the short scan builds the
  // same code and value as the full scanner.
  if (runs != nullptr || ScanPlainNumber(text, code, sizeof code, value) < 0) {
    ParseTypedEntry(text, runs, base, code, sizeof code, value, &kind);
  }
  // Signs, currency symbols, separators and "%" without a digit are text ("%" would otherwise have
  // the shape of "0%" and the value 0); only a date or time needs no digit ("Jan").
  if (kind != ENTRY_DATE_TIME && std::strpbrk(text, "0123456789") == nullptr) return FMT_NONE;
  const BYTE found = FindFormatByShape(code);
  if (found != FMT_NONE) return found;
  // No format has this shape; the text is read once more, and here an exponent such as "1E5" or
  // "1D5" is accepted as well.
  return ParseNumberText(text, value) == -1 ? FMT_GENERAL : FMT_NONE;
}

std::int16_t BRAXELGETFORMATID(HWND window, const char* text) {
  if (!IsFormatTableWindow(window) || text == nullptr) return 0;
  // The table must be selected first, because the shape of the code is compared with that table's
  // formats.
  SelectTable(window);
  return GetFormatIdFromEntry(text, nullptr, nullptr, nullptr);
}
