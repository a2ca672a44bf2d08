// The format-code interpreter: sections and conditions, elements, number groups and their fill,
// date and time codes, and the General code.
//
// Placeholders write nothing when they are read: they record their output position, and the fill
// of their number group inserts the digits there afterwards, right to left for the integer part
// (so earlier positions stay valid) and left to right with a running offset for the rest.
// Per-character attributes are kept only once an attribute code was applied: until then every
// character has the default attributes.
#include "numfmt/formatcode.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "numfmt/numfmtInt.h"

// Turns a number and a format code into text. FormatNumber loads the code and settings into this
// one shared state, Interpret handles an enclosing brace pair and the attribute stack,
// RenderSections picks the section by the value's sign, RenderElements walks its characters, and
// FillGroup turns the recorded placeholders into digits. The functions communicate through this
// object and the attribute stack, so a run must finish before the next begins. MakeGeneralCode
// stands apart: it writes a code fitted to a value and a width, and shares only the digit
// conversion and rounding with the rest.
InterpreterState interp;

namespace {

// Code letters are ASCII, and Windows-1252 upper-casing maps no other character onto an ASCII
// letter, so the plain ASCII form is enough for every comparison here.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// How a walk over elements ended. END, SEMICOLON and OTHER leave the position on the character
// that stopped the walk and the attribute stack back at its starting depth; FAIL may leave the
// stack deeper, which Interpret clears up.
enum class Stop { FAIL, END, SEMICOLON, OTHER };

// ---- output ---------------------------------------------------------------------------------------

const TextAttributes& CurrentAttributes() { return *TopAttributes(); }

// A full buffer is a failure, not a silent cut: the false travels up and the whole code is
// refused. No terminator is written; outputLength alone marks the end.
bool Append(char c) {
  InterpreterState& s = interp;
  if (s.outputLength >= OUTPUT_SIZE) return false;
  s.outputText[s.outputLength] = c;
  if (s.attributesUsed) s.outputRuns[s.outputLength].attributes = CurrentAttributes();
  ++s.outputLength;
  return true;
}

bool AppendText(const char* text) {
  for (; *text != '\0'; ++text) {
    if (!Append(*text)) return false;
  }
  return true;
}

// Text and attribute runs move together, or later characters would take their neighbours'
// attributes. Inserting again at the same position puts the new character before the earlier one,
// which is how the integer part grows leftward from a single placeholder.
bool Insert(int position, char c, const TextAttributes& attributes) {
  InterpreterState& s = interp;
  if (s.outputLength >= OUTPUT_SIZE) return false;
  if (position > s.outputLength) position = s.outputLength;
  const auto tail = static_cast<std::size_t>(s.outputLength - position);
  std::memmove(s.outputText + position + 1, s.outputText + position, tail);
  if (s.attributesUsed) {
    std::memmove(s.outputRuns + position + 1, s.outputRuns + position, tail * sizeof(FontRun));
    s.outputRuns[position].attributes = attributes;
  }
  s.outputText[position] = c;
  ++s.outputLength;
  return true;
}

// Applies the attribute code at the position to the current attributes. The first one switches on
// the per-character attributes, which until then were all the defaults.
bool ApplyAttributesHere(double x) {
  // Append skips the runs while no attribute code has been seen, so the entries for the text so
  // far hold nothing useful. They must be given the base attributes before the new code takes
  // effect.
  if (!interp.attributesUsed) {
    for (int i = 0; i < interp.outputLength; ++i) interp.outputRuns[i].attributes = interp.base;
  }
  return ApplyAttributeCode(x, TopAttributes()) != 0;
}

// A blank character marks the decimal point and the exponent sign as absent; FillGroup tests for
// exactly that. The text already written is left alone, so this also serves between two groups of
// one section.
void ResetPlaceholders() {
  InterpreterState& s = interp;
  s.integerCount = s.fractionCount = s.exponentCount = s.separatorCount = 0;
  s.trailingSeparator = false;
  s.decimalPlaceholder.character = ' ';
  s.exponentSign.character = ' ';
  s.digitState = DIGITS_NONE;
  s.percentCount = 0;
}

// Throws away what an earlier section wrote once a later one turns out to apply. negativeSection
// goes back to false here, so a caller that wants it must set it afterwards.
void ResetOutput() {
  interp.outputLength = 0;
  interp.afterHour = false;
  interp.negativeSection = false;
  ResetPlaceholders();
}

void ResetStackToBase() {
  ResetAttributeStack();
  PushAttributes(&interp.base);
}

// ---- digits -------------------------------------------------------------------------------------

bool IncrementAt(DecimalDigits* d, int position) {
  // Rounds up at `position`: the digits before it grow by one; true when the carry ran off the front.
  for (int i = position - 1; i >= 0; --i) {
    if (i >= 16) continue;  // beyond the converted digits everything reads as "0": 0 + 1 stops here
    // A 9 becomes 0 and the carry moves left; any other digit absorbs it. For digits 1996 at
    // position 3, 199 becomes 200 and the result is false; for 996 at position 2, 99 becomes 00
    // and the carry runs off the front.
    if (d->digits[i] == '9') {
      d->digits[i] = '0';
    } else {
      ++d->digits[i];
      return false;
    }
  }
  return true;
}

// Restores a leading 1 after the carry left nothing but zeros. The number is then ten times what
// the digits say, so whoever called for the rounding must raise the exponent by one.
void SetOne(DecimalDigits* d) {
  d->digits[0] = '1';
  for (int i = 1; i < 16; ++i) d->digits[i] = '0';
}

// Rounds up at `position` when the digit there is 5 or more (half up); returns whether the carry
// ran off the first digit (the digits are then "1" and zeros).
bool RoundDigitsAt(DecimalDigits* d, int position) {
  // A negative position lies at least one zero before the first digit, so nothing can round up
  // there: 0.04 shown without fraction digits stays 0. Position 0 can: 0.7 has exponent 0, its 7
  // carries off the front, and the result is 1.
  if (position < 0 || d->At(position) < '5') return false;
  if (position >= 16) {
    return false;  // only zeros follow the converted digits
  }
  if (IncrementAt(d, position)) {
    SetOne(d);
    return true;
  }
  return false;
}

// ---- the fill of a number group -------------------------------------------------------------------

bool FillGroup(double v) {
  // Works from the recorded positions in a fixed order: integer digits, point, fraction, exponent,
  // sign. Each part shifts the text to its right, so `inserted` carries the shift on to the parts
  // that follow.
  InterpreterState& s = interp;
  // Without a digit, point or exponent there is nothing to fill. The reset still matters, because
  // a "%" may have been counted and must not scale a later group.
  const bool any = s.integerCount + s.fractionCount + s.exponentCount > 0 || s.decimalPlaceholder.character != ' ' ||
                   s.exponentSign.character != ' ';
  if (!any) {
    ResetPlaceholders();
    return true;
  }
  DecimalDigits d;
  // Infinity and NaN have no digits, so a code with number placeholders fails for them.
  if (ToDecimalDigits(v, &d) == 0) return false;
  // Zero has no digits to move: its decimal exponent stays 0 under "%" and trailing separators,
  // so that "0%" shows one zero digit and "#%" none.
  int D = d.exponent;
  if (v != 0) {
    // The digits stay as they are and only the point moves. 0.125 with "0.0%" goes from exponent 0
    // to 2 and shows 12.5%; 1234567 with "0," goes from 7 to 4, and rounding then leaves the
    // digits 1235.
    D += 2 * s.percentCount;
    if (s.trailingSeparator) D -= 3 * s.separatorCount;
  }
  const bool exponentForm = s.exponentSign.character != ' ';
  int e = 0;
  if (exponentForm) {
    // The integer part takes exactly as many digits as it has placeholders, and e gains one for
    // each digit placed. 12345 with "0.00E+00" starts at e = -4 and D = 1; after the one integer
    // digit e is -3, so the exponent D - e is 4 and the text 1.23E+04.
    e = s.integerCount - D;
    D = s.integerCount;
  }
  if (s.integerCount > 0) {
    if (RoundDigitsAt(&d, D + s.fractionCount)) {
      if (exponentForm) {
        // The number of integer digits is fixed in this form, so a carry off the front goes to the
        // exponent: 9.996 with "0.00E+00" becomes 1.00E+01.
        --e;
      } else {
        ++D;
      }
    }
  }
  const char thousandSep = GetThousandSep(s.currentLocale);
  // Decides about the minus sign at the end: -0.001 with "0.00" shows no digit other than zero and
  // so appears as 0.00 without a sign.
  bool shownNonZero = false;
  int inserted = 0;

  // Integer part, right to left.
  {
    // h is the number of integer digits still to place, and d.At(h - 1) is the next one to the
    // left. Once h is 0 or less, the remaining placeholders show their own filler.
    int h = D;
    int placedSinceSeparator = 0;
    int separatorNext = s.separatorCount - 1;
    const auto separatorAttributes = [&]() -> const TextAttributes& {
      // Separators are placed from the right, so they take the recorded attributes from the last
      // to the first; when more are needed than the code has, the first one's attributes are used
      // again.
      const int i = separatorNext > 0 ? separatorNext-- : 0;
      return s.separatorPlaceholders[i].attributes;
    };
    const auto maybeSeparator = [&](int position, bool willShow) {
      // Runs before the next digit goes in, and only when one will show, so 123 with "#,###" gets
      // no leading separator. Grouping is by three digits wherever the comma stands in the code:
      // 1234 with "#,##0" gives 1, separator, 234.
      if (s.separatorCount > 0 && placedSinceSeparator > 0 && placedSinceSeparator % 3 == 0 && willShow) {
        if (!Insert(position, thousandSep, separatorAttributes())) return false;
        ++inserted;
        placedSinceSeparator = 0;
      }
      return true;
    };
    for (int j = s.integerCount - 1; j >= 0; --j) {
      const Placeholder& p = s.integerPlaceholders[j];
      const bool willShow = p.character == '0' || h > 0;
      if (!maybeSeparator(p.outputPosition, willShow)) return false;
      char c = '\0';
      if (h > 0) {
        c = d.At(h - 1);
        if (exponentForm) ++e;
      } else if (p.character == '0') {
        c = '0';
      } else if (p.character == '?') {
        c = ' ';
      }
      if (c != '\0') {
        if (!Insert(p.outputPosition, c, p.attributes)) return false;
        ++inserted;
        ++placedSinceSeparator;
        if (c > '0' && c <= '9') shownNonZero = true;
      }
      --h;
      // The leftmost placeholder takes all digits that are left over, so a short code never cuts a
      // number: 1234 with "0" shows all four digits.
      if (j == 0) {
        while (h > 0) {
          if (!maybeSeparator(p.outputPosition, true)) return false;
          const char digit = d.At(h - 1);
          if (!Insert(p.outputPosition, digit, p.attributes)) return false;
          if (exponentForm) ++e;
          ++inserted;
          ++placedSinceSeparator;
          if (digit > '0') shownNonZero = true;
          --h;
        }
      }
    }
  }

  // Decimal point.
  if (s.decimalPlaceholder.character != ' ') {
    // The point appears even when no fraction digit follows it: 5 with "0.##" gives "5" and the
    // decimal separator. Its recorded position predates the integer digits, hence the added shift.
    if (!Insert(s.decimalPlaceholder.outputPosition + inserted, GetDecimalSep(s.currentLocale),
                s.decimalPlaceholder.attributes)) {
      return false;
    }
    ++inserted;
  }

  // Fraction part, left to right.
  if (s.fractionCount > 0) {
    const int n = s.fractionCount;
    int last = -1;
    bool haveLast = false;
    // Finds the last nonzero digit among the visible fraction places. Beyond it "#" shows nothing
    // and "?" a blank, so 1.5 with "0.0##" ends after the 5. The lower bound keeps integer digits
    // out of the search.
    for (int i = D + n - 1; i >= (D > 0 ? D : 0); --i) {
      if (d.At(i) != '0') {
        last = i;
        haveLast = true;
        break;
      }
    }
    // Covers a visible fraction that is all zeros while the digit just past it is 5 or more; the
    // places then count as used. 1.996 with "0.##" rounds to digits 2006, and the 6 makes both "#"
    // show a zero.
    if (!haveLast && D + n >= 0 && d.At(D + n) >= '5') {
      last = D + n;
      haveLast = true;
    }
    // f is negative when zeros stand between the point and the first digit. 0.05 has exponent -1,
    // so the first place shows 0 and the second the digit 5.
    int f = D;
    for (int j = 0; j < n; ++j) {
      const Placeholder& p = s.fractionPlaceholders[j];
      char c = '\0';
      const bool within = haveLast && f <= last;
      if (p.character == '0' || (p.character == '?' && within)) {
        c = f >= 0 ? d.At(f) : '0';
        ++f;
      } else if (p.character == '#') {
        if (within) {
          c = f >= 0 ? d.At(f) : '0';
          ++f;
        }
      } else {  // '?' beyond the last digit
        c = ' ';
        ++f;
      }
      if (c != '\0') {
        if (!Insert(p.outputPosition + inserted, c, p.attributes)) return false;
        ++inserted;
        if (c > '0' && c <= '9') shownNonZero = true;
      }
    }
  }

  // Exponent.
  if (exponentForm) {
    const int E = D - e;
    const MarkPlaceholder& sign = s.exponentSign;
    char signChar = '\0';
    // A negative exponent always gets its minus sign. A plus appears only when the code has "+";
    // with "-" a positive exponent stands without a sign.
    if (E < 0) {
      signChar = '-';
    } else if (sign.character == '+') {
      signChar = '+';
    }
    if (signChar != '\0') {
      if (!Insert(sign.outputPosition + inserted, signChar, sign.attributes)) return false;
      ++inserted;
    }
    // Exponent 0 yields no digits at all, so what appears then comes from the placeholders: "0"
    // shows a zero, "#" nothing.
    char digits[12];
    int count = 0;
    for (int u = E < 0 ? -E : E; u > 0; u /= 10) digits[count++] = static_cast<char>('0' + u % 10);
    // digits[0] is the last digit
    int next = 0;
    // The exponent is filled from right to left, so its recorded positions stay valid among
    // themselves and need just the shift made so far. The leftmost placeholder again takes the
    // digits that remain.
    const int offset = inserted;
    for (int j = s.exponentCount - 1; j >= 0; --j) {
      const Placeholder& p = s.exponentPlaceholders[j];
      const int position = p.outputPosition + offset;
      if (next < count) {
        if (!Insert(position, digits[next++], p.attributes)) return false;
      } else if (p.character == '0') {
        if (!Insert(position, '0', p.attributes)) return false;
      } else if (p.character == '?') {
        if (!Insert(position, ' ', p.attributes)) return false;
      }
      if (j == 0) {
        while (next < count) {
          if (!Insert(position, digits[next++], p.attributes)) return false;
        }
      }
    }
  }

  // Sign.
  if (v < 0 && shownNonZero) {
    // The sign goes in last, at the first placeholder's own position, which puts it before the
    // digits but after any text that precedes them: -5 with "x" in quotes followed by 0 gives x-5.
    if (s.integerCount > 0) {
      const Placeholder& p = s.integerPlaceholders[0];
      if (!Insert(p.outputPosition, '-', p.attributes)) return false;
    } else if (s.decimalPlaceholder.character != ' ') {
      if (!Insert(s.decimalPlaceholder.outputPosition, '-', s.decimalPlaceholder.attributes)) return false;
    } else if (s.fractionCount > 0) {
      const Placeholder& p = s.fractionPlaceholders[0];
      if (!Insert(p.outputPosition, '-', p.attributes)) return false;
    }
  }
  ResetPlaceholders();
  return true;
}

// The value a group that ends inside a section is filled with.
double GroupValue(double x) { return interp.negativeSection && x < 0 ? -x : x; }

// ---- elements -----------------------------------------------------------------------------------

bool RecordPlaceholder(Placeholder* table, int* count, int limit, char c) {
  // Too many placeholders make the code fail rather than lose digits. The attributes are copied
  // now, because the stack will have changed by the time the group is filled.
  if (*count >= limit) return false;
  Placeholder& p = table[(*count)++];
  p.character = c;
  p.outputPosition = static_cast<std::uint16_t>(interp.outputLength);
  p.attributes = CurrentAttributes();
  return true;
}

bool ReadDigitPlaceholder(double x, char c, bool on) {
  InterpreterState& s = interp;
  if (s.digitState == DIGITS_EXPONENT_SIGN) return false;
  // A digit after an ended group starts a new one, and the old group must be filled first: filling
  // lengthens the output, and the new positions have to count from there. Each group shows the
  // whole value, so 5 with 0"-"0 gives 5-5.
  if (s.digitState == DIGITS_GROUP_ENDED) {
    if (!FillGroup(GroupValue(x))) return false;
    s.digitState = DIGITS_NONE;
  }
  switch (s.digitState) {
    case DIGITS_NONE:
    case DIGITS_INTEGER:
      s.digitState = DIGITS_INTEGER;
      if (on) {
        // A digit after a comma makes it a grouping comma; only one still trailing at the fill
        // scales the number down. With `on` false the state moves on but nothing is recorded, so a
        // skipped section is still checked for syntax.
        s.trailingSeparator = false;
        return RecordPlaceholder(s.integerPlaceholders, &s.integerCount, MAX_PLACEHOLDERS, c);
      }
      return true;
    case DIGITS_FRACTION:
      return !on || RecordPlaceholder(s.fractionPlaceholders, &s.fractionCount, MAX_PLACEHOLDERS, c);
    case DIGITS_EXPONENT:
      return !on || RecordPlaceholder(s.exponentPlaceholders, &s.exponentCount, MAX_PLACEHOLDERS, c);
    default:
      return false;
  }
}

bool ReadDecimalPoint(double x, bool on) {
  InterpreterState& s = interp;
  if (s.digitState == DIGITS_GROUP_ENDED) {
    if (!FillGroup(GroupValue(x))) return false;
    s.digitState = DIGITS_NONE;
  }
  s.digitState = DIGITS_FRACTION;
  if (on) {
    s.decimalPlaceholder.character = '.';
    s.decimalPlaceholder.outputPosition = static_cast<std::uint16_t>(s.outputLength);
    s.decimalPlaceholder.attributes = CurrentAttributes();
  }
  return true;
}

void EndNumberGroup() {
  // Marks the group as finished but does not fill it yet. The fill waits for the next digit, point
  // or section end, so a "%" that comes after quoted text still scales the number before it.
  if (interp.digitState != DIGITS_NONE) interp.digitState = DIGITS_GROUP_ENDED;
}

// The length of a run of the letter (either case) at the position.
int LetterRun(char letter) {
  int n = 0;
  while (Upper(CodeAt(n)) == letter) ++n;
  return n;
}

// Digits are produced in reverse, padded with zeros and then written backwards: 7 with a minimum
// of 2 gives 07. A negative value is written as 0.
bool AppendNumber(int value, int minDigits) {
  char text[12];
  int n = 0;
  unsigned u = value < 0 ? 0u : static_cast<unsigned>(value);
  do {
    text[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n < minDigits) text[n++] = '0';
  while (n > 0) {
    if (!Append(text[--n])) return false;
  }
  return true;
}

// A negative maxChars means the whole name; a name shorter than the limit is written as it is.
bool AppendName(const char* name, int maxChars) {
  for (int i = 0; name[i] != '\0' && (maxChars < 0 || i < maxChars); ++i) {
    if (!Append(name[i])) return false;
  }
  return true;
}

bool ReadDateCode(double x, bool on) {
  const char letter = Upper(CodeAt());
  int run = LetterRun(letter);
  // Letters past the fourth start a new code, so "ddddd" reads as "dddd" and "d". For years a run
  // of one or three is refused before the position moves, which leaves the reported position on
  // the letter.
  if (run > 4) run = 4;
  if (letter == 'Y' && run % 2 != 0) return false;
  interp.codePosition += run;
  if (!on) return true;
  std::int16_t day = 0, month = 0, year = 0;
  const std::int16_t weekday = SerialToDate(x, &day, &month, &year);
  // A serial outside the date range shows nothing for this code but does not fail, so the rest of
  // the text still appears.
  if (weekday < 0) return true;
  switch (letter) {
    case 'D':
      if (run <= 2) return AppendNumber(day, run);
      return AppendName(intl.dayNames[weekday], run == 3 ? 3 : -1);
    case 'M':
      if (run <= 2) return AppendNumber(month + 1, run);
      return AppendName(intl.monthNames[month], run == 3 ? 3 : -1);
    default:  // 'Y'
      return run == 2 ? AppendNumber(year % 100, 2) : AppendNumber(year, 4);
  }
}

// Whether an "am/pm" or "a/p" code follows the hour code in its section (the first "A" or "a" up to
// the next ";" decides).
bool TwelveHourClock() {
  for (int i = interp.codePosition; i < interp.codeEnd && interp.codeText[i] != ';'; ++i) {
    const char c = interp.codeText[i];
    if (c == 'a' || c == 'A') {
      const char* p = interp.codeText + i;
      // The comparisons stop at the first mismatch, so a code that ends in the middle is not read
      // past its terminator.
      return (Upper(p[1]) == 'M' && p[2] == '/' && Upper(p[3]) == 'P' && Upper(p[4]) == 'M') ||
             (p[1] == '/' && Upper(p[2]) == 'P');
    }
  }
  return false;
}

// Returns 5 for "am/pm", 3 for "a/p" and 0 for anything else. RenderElements uses it to recognise
// the code and ReadTimeCode to step over it, so any other "a" stays ordinary text.
int AmPmCodeLength() {
  const char* p = interp.codeText + interp.codePosition;
  if (Upper(p[0]) != 'A') return 0;
  if (Upper(p[1]) == 'M' && p[2] == '/' && Upper(p[3]) == 'P' && Upper(p[4]) == 'M') return 5;
  if (p[1] == '/' && Upper(p[2]) == 'P') return 3;
  return 0;
}

bool ReadTimeCode(double x, bool on) {
  const int amPm = AmPmCodeLength();
  std::int16_t hours = 0, minutes = 0, seconds = 0;
  if (on) SerialToTime(x, &hours, &minutes, &seconds);
  if (amPm > 0) {
    const char* p = interp.codeText + interp.codePosition;
    interp.codePosition += amPm;
    if (!on) return true;
    const bool pm = hours >= 12;
    // The letters come from the code itself, which keeps their case: at 13 hours "AM/PM" shows PM
    // and "a/p" shows p. Hour 12 counts as pm.
    if (amPm == 5) return pm ? Append(p[3]) && Append(p[4]) : Append(p[0]) && Append(p[1]);
    return Append(pm ? p[2] : p[0]);
  }
  const char letter = Upper(CodeAt());
  int run = LetterRun(letter);
  if (run > 2) run = 2;
  interp.codePosition += run;
  int shown = 0;
  if (letter == 'H') {
    // An "m" after an hour code means minutes, otherwise the month. The minutes code clears the
    // flag, so the next "m" is a month again.
    interp.afterHour = true;
    shown = hours;
    if (on && TwelveHourClock()) {
      if (shown == 0) {
        shown = 12;
      } else if (shown > 12) {
        shown -= 12;
      }
    }
  } else if (letter == 'M') {
    interp.afterHour = false;
    shown = minutes;
  } else {
    shown = seconds;
  }
  // A negative value has no time of day: its numbers are left out, while separators and other text
  // around them stay.
  if (!on || x < 0) return true;
  return AppendNumber(shown, run);
}

bool ReadQuotedText(double x, bool on) {
  const int open = interp.codePosition;
  ++interp.codePosition;
  // Braces inside the quotes must balance on their own: a "}" may not close a group opened
  // outside, and groups still open at the closing quote are popped.
  const int depthAtStart = attributes.depth;
  for (;;) {
    const char c = CodeAt();
    if (c == '\0') {
      // Goes back to the opening quote, so that the reported position shows where the unclosed
      // text began.
      interp.codePosition = open;
      return false;
    }
    if (c == '"') {
      ++interp.codePosition;
      while (attributes.depth > depthAtStart) PopAttributes();
      return true;
    }
    if ((c == '[' || c == '(') && IsAttributeCode(interp.codeText + interp.codePosition)) {
      if (!ApplyAttributesHere(x)) return false;
      continue;
    }
    if (c == '{') {
      if (!PushAttributes(TopAttributes())) return false;
      ++interp.codePosition;
      continue;
    }
    if (c == '}') {
      if (attributes.depth <= depthAtStart) return false;
      PopAttributes();
      ++interp.codePosition;
      continue;
    }
    // The next character is taken literally, so a quote, brace or bracket can be shown. At the end
    // of the code the loop goes round once more and fails as unclosed text.
    if (c == '\\') {
      ++interp.codePosition;
      if (CodeAt() == '\0') continue;
    }
    if (on && !Append(CodeAt())) return false;
    ++interp.codePosition;
  }
}

// The exponent letter counts when, after any "}" and "{" and one attribute bracket, a sign follows.
bool ExponentFollows() {
  // Without a sign the letter is plain text: "0E+00" has an exponent, while "0E" shows the number
  // followed by E.
  int i = interp.codePosition + 1;
  const char* code = interp.codeText;
  while (code[i] == '}') ++i;
  while (code[i] == '{') ++i;
  if (code[i] == '[' && IsAttributeCode(code + i)) {
    while (code[i] != ']') ++i;
    ++i;
  }
  return code[i] == '+' || code[i] == '-';
}

// Reads elements until the end of the code, a ";", or a brace that closes nothing.
Stop RenderElements(double x, bool on) {
  InterpreterState& s = interp;
  const int depthAtStart = attributes.depth;
  int groups = 0;
  // Groups left open are closed by the end of the section. With `on` false the walk adds no text
  // of its own but still finds the end and rejects bad syntax.
  const auto finish = [&](Stop stop) {
    while (attributes.depth > depthAtStart) PopAttributes();
    return stop;
  };
  for (;;) {
    while (!AtCodeEnd() && (CodeAt() == '[' || CodeAt() == '(') && IsAttributeCode(s.codeText + s.codePosition)) {
      if (!ApplyAttributesHere(x)) return Stop::FAIL;
    }
    if (AtCodeEnd()) return finish(Stop::END);
    const char c = CodeAt();
    const char u = Upper(c);
    switch (c) {
      case ';': return finish(Stop::SEMICOLON);
      case ']': return finish(Stop::OTHER);
      // Attribute codes were consumed just above and a condition is read by RenderSection at a
      // section's start, so any other bracket here is an error.
      case '[': return Stop::FAIL;
      case '{':
        if (!PushAttributes(TopAttributes())) return Stop::FAIL;
        ++groups;
        ++s.codePosition;
        continue;
      case '}':
        if (groups == 0) return finish(Stop::OTHER);
        PopAttributes();
        --groups;
        ++s.codePosition;
        continue;
      default: break;
    }
    // Dates and times are tested before the literals, so these letters need quotes or a backslash
    // to appear as text. The readers move the position themselves, hence the `continue`.
    if (u == 'D' || u == 'Y' || (u == 'M' && !s.afterHour)) {
      EndNumberGroup();
      if (!ReadDateCode(x, on)) return Stop::FAIL;
      continue;
    }
    if (u == 'H' || u == 'S' || (u == 'M' && s.afterHour) || AmPmCodeLength() > 0) {
      EndNumberGroup();
      if (!ReadTimeCode(x, on)) return Stop::FAIL;
      continue;
    }
    bool ok = true;
    int advance = 1;
    switch (c) {
      case '"':
        EndNumberGroup();
        ok = ReadQuotedText(x, on);
        advance = 0;
        break;
      case '#':
      case '0':
      case '?':
        ok = ReadDigitPlaceholder(x, c, on);
        break;
      case '$':
        ok = !on || AppendText(GetCurrencyText(s.currentLocale));
        break;
      case '%':
        if (on) {
          ++s.percentCount;
          ok = Append('%');
        }
        break;
      case '+':
      case '-':
        // Right after an exponent letter the sign becomes a placeholder, because whether it shows
        // depends on the exponent; elsewhere it is written as it stands.
        if (s.digitState == DIGITS_EXPONENT_SIGN) {
          s.digitState = DIGITS_EXPONENT;
          if (on) {
            s.exponentSign.character = c;
            s.exponentSign.outputPosition = static_cast<std::uint16_t>(s.outputLength);
            s.exponentSign.attributes = CurrentAttributes();
          }
        } else {
          ok = !on || Append(c);
        }
        break;
      case ',':
        if (s.digitState == DIGITS_INTEGER) {
          if (on) {
            s.trailingSeparator = true;
            ok = RecordPlaceholder(s.separatorPlaceholders, &s.separatorCount, MAX_SEPARATORS, ',');
          }
        } else {
          ok = !on || Append(c);
        }
        break;
      case '.':
        if (s.digitState == DIGITS_NONE || s.digitState == DIGITS_INTEGER || s.digitState == DIGITS_GROUP_ENDED) {
          ok = ReadDecimalPoint(x, on);
        } else {
          ok = !on || Append(c);
        }
        break;
      case '/':
        ok = !on || Append(GetDateSep(s.currentLocale));
        break;
      case ':':
        ok = !on || Append(GetTimeSep(s.currentLocale));
        break;
      case 'E':
      case 'e':
        if ((s.digitState == DIGITS_INTEGER || s.digitState == DIGITS_FRACTION) && ExponentFollows()) {
          s.digitState = DIGITS_EXPONENT_SIGN;
        }
        // The letter is written now in the code's own case; its sign and digits are inserted
        // behind it during the fill.
        ok = !on || Append(c);
        break;
      case '\\':
        ++s.codePosition;
        if (AtCodeEnd()) continue;  // a backslash at the very end shows nothing
        ok = !on || Append(CodeAt());
        break;
      default:
        // Unquoted text does not end the number group, unlike quoted text: in "0-0" both zeros
        // belong to one number, so 12 gives 1-2.
        ok = !on || Append(c);
        break;
    }
    if (!ok) return Stop::FAIL;
    // The position moves on only after success, so after a failure it tells where the code went
    // wrong.
    s.codePosition += advance;
  }
}

// A section: an optional condition with its two alternatives, or elements.
Stop RenderSection(double x, bool on) {
  InterpreterState& s = interp;
  if (AtCodeEnd() || CodeAt() != '[' || IsAttributeCode(s.codeText + s.codePosition)) return RenderElements(x, on);
  bool holds = false;
  if (ReadCondition(x, &holds) == 0) return Stop::FAIL;
  Stop stop;
  if (holds) {
    stop = RenderElements(x, on);
  } else {
    // Attribute codes act on the top of the stack even in a skipped alternative. Working on a copy
    // and popping it keeps them from colouring the alternative that is shown.
    if (!PushAttributes(TopAttributes())) return Stop::FAIL;
    stop = RenderElements(x, false);
    PopAttributes();
  }
  if (stop == Stop::FAIL) return stop;
  if (stop == Stop::END) return stop;
  if (stop != Stop::SEMICOLON) return Stop::FAIL;
  // Only the reading state starts afresh. The placeholders recorded by a first alternative that
  // holds must survive, since RenderSections fills them after both alternatives have been read.
  s.digitState = DIGITS_NONE;
  ++s.codePosition;
  return RenderElements(x, holds ? false : on);
}

// The sections are positive, negative and zero. The first is rendered for every value and its
// output is discarded when a later one applies; sections that do not apply are still walked, so an
// error in them fails the code.
bool RenderSections(double x) {
  InterpreterState& s = interp;
  Stop stop = RenderSection(x, true);
  if (stop == Stop::FAIL) return false;
  // With a single section the value keeps its sign, and FillGroup adds the minus.
  if (AtCodeEnd()) return FillGroup(x);
  if (CodeAt() != ';') {
    FillGroup(x);
    return false;
  }
  ++s.codePosition;
  // The negative section supplies its own sign, so its number is filled without one: -5 with
  // 0;0"-" gives 5-. Groups that end inside the section get the same treatment through GroupValue.
  if (x < 0) {
    ResetStackToBase();
    ResetOutput();
    s.negativeSection = true;
    stop = RenderSection(x, true);
    if (stop == Stop::FAIL) return false;
    if (AtCodeEnd()) return FillGroup(-x);
    // The magnitude goes on to the final fill, and as it is not zero the third section is skipped.
    x = -x;
  } else {
    stop = RenderSection(x, false);
    if (stop == Stop::FAIL) return false;
    if (AtCodeEnd()) return FillGroup(x);
  }
  if (CodeAt() != ';') {
    FillGroup(x);
    return false;
  }
  ++s.codePosition;
  if (x == 0) {
    ResetStackToBase();
    ResetOutput();
    stop = RenderSection(x, true);
  } else {
    stop = RenderSection(x, false);
  }
  if (stop == Stop::FAIL) return false;
  const bool filled = FillGroup(x);
  // Anything after the third section, such as another ";", makes the code fail.
  return AtCodeEnd() && filled;
}

bool Interpret(double x, const TextAttributes* defaults) {
  InterpreterState& s = interp;
  s.codePosition = 0;
  ResetOutput();
  ResetAttributeStack();
  s.base = *defaults;
  const char* code = s.codeText;
  const int length = static_cast<int>(std::strlen(code));
  s.codeEnd = length;
  if (length == 0) return false;
  bool wholeGroup = false;
  if (code[0] == '{') {
    int depth = 0;
    int i = 0;
    for (; code[i] != '\0'; ++i) {
      if (code[i] == '{') {
        ++depth;
      } else if (code[i] == '}' && --depth == 0) {
        break;
      }
    }
    if (code[i] == '\0') return false;
    // Holds only when the first brace closes at the very last character. "{0}0" opens with a brace
    // too, but there the group is an ordinary element.
    if (i == length - 1) {
      wholeGroup = true;
      s.codeEnd = i;
      s.codePosition = 1;
      if ((CodeAt() == '[' || CodeAt() == '(') && IsAttributeCode(code + 1)) {
        // Attributes at the start of the enclosing group apply to every section, but each section
        // may reset the stack to the base. Applying them on a pushed copy and storing the result
        // as the new base makes them survive that reset.
        PushAttributes(&s.base);
        if (!ApplyAttributesHere(x)) return false;
        s.base = *PopAttributes();
      }
    }
  }
  ResetStackToBase();
  const bool ok = RenderSections(x);
  ResetAttributeStack();
  // A whole-code group succeeds when its sections rendered and reached the closing brace; any
  // failure inside it stops at position 0.
  if (wholeGroup && !(ok && s.codePosition == s.codeEnd)) {
    s.codePosition = 0;
    return false;
  }
  return ok;
}

// Days from 1 March of year 0 (proleptic Gregorian) to a civil date, and back.
void CivilFromDays(long z, int* year, int* month, int* day) {
  // Moves day 0 from 1 January 1970 to 1 March of year 0, so that the leap day falls at the end of
  // a year. Input 0 becomes 719468, which is day 306 of a year starting in March: 1 January 1970.
  z += 719468;
  // An era is 400 years or 146097 days. Division truncates toward zero, so the subtraction for
  // negative days makes it round down.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace

// Reads the absolute value as 0.ddd times a power of ten with 16 digits: 123.45 gives digits 12345
// and zeros with exponent 3, 0.05 gives 5 with exponent -1. The sign is dropped and is the
// caller's business. Infinity and NaN return 0 and leave the output untouched.
int ToDecimalDigits(double value, DecimalDigits* out) {
  if (!std::isfinite(value)) return 0;
  const double a = std::fabs(value);
  if (a == 0) {
    std::memset(out->digits, '0', 16);
    out->digits[16] = '\0';
    out->exponent = 0;
    return 1;
  }
  // The General code and the fill convert the same number one after the other: keep the last one.
  static double lastValue = -1;
  // Kept as a separate copy, since callers round their own digits in place. The starting value -1
  // cannot equal an absolute value, so the first call always converts.
  static DecimalDigits last;
  if (a == lastValue) {
    *out = last;
    return 1;
  }
  char text[32];
  // One digit before the point and 15 after it give the 16 digits and a fixed layout: the point at
  // index 1, "e" at 17, the exponent's sign at 18.
  const auto result = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, 15);
  // d.ddddddddddddddde[+-]xx
  out->digits[0] = text[0];
  std::memcpy(out->digits + 1, text + 2, 15);
  out->digits[16] = '\0';
  const char* p = text + 18;  // after "e"
  const bool negative = *p == '-';
  int exponent = 0;
  // The exponent has two or three digits, so the end comes from the conversion's result.
  for (++p; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  out->exponent = (negative ? -exponent : exponent) + 1;
  lastValue = a;
  last = *out;
  return 1;
}

// Returns the weekday with 0 for Sunday and a month counted from 0, or -1 with the outputs
// untouched. Day 0 gives 6, a Saturday. The negated test also refuses NaN.
std::int16_t SerialToDate(double serial, std::int16_t* day, std::int16_t* month, std::int16_t* year) {
  if (!(serial > -1.0 && serial < 65536.0)) return -1;
  const long whole = static_cast<long>(std::trunc(serial));
  int y = 0, m = 0, d = 0;
  // Day 0 is 30 December 1899; 1970-01-01 is day 25569 and 0 days from the epoch of CivilFromDays.
  CivilFromDays(whole - 25569, &y, &m, &d);
  *day = static_cast<std::int16_t>(d);
  *month = static_cast<std::int16_t>(m - 1);
  *year = static_cast<std::int16_t>(y);
  return static_cast<std::int16_t>((whole + 6) % 7);
}

std::int32_t SerialToTime(double serial, std::int16_t* hours, std::int16_t* minutes, std::int16_t* seconds) {
  double whole = 0;
  // Only the part after the point is the time; half a second is added for rounding. 0.75 gives
  // 64800 seconds, which is 18:00:00. Infinity and NaN count as midnight.
  const double fraction = std::isfinite(serial) ? std::modf(serial, &whole) : 0.0;
  const auto s = static_cast<std::int32_t>(fraction * 3600 * 24 + 0.5);
  *hours = static_cast<std::int16_t>(s / 3600);
  *minutes = static_cast<std::int16_t>((s % 3600) / 60);
  *seconds = static_cast<std::int16_t>(s % 60);
  return s;
}

// Returns -1 on success, otherwise the position in the code where reading stopped. On failure the
// buffer, the length and the run list are left as they were. `length` holds the buffer size on
// entry and the number of characters on return.
std::int16_t FormatNumber(double value, const char* code, const LocaleRecord* locale, const TextAttributes* defaults,
                          const FontCallbackTable* callbacks, FontRun** runList, char* buffer, WORD* length) {
  if (code == nullptr || buffer == nullptr) return 0;
  InterpreterState& s = interp;
  s.codeText = code;
  s.currentLocale = locale;
  s.currentFontCallbacks = callbacks;
  s.attributesUsed = false;
  static const TextAttributes NO_ATTRIBUTES{};
  if (!Interpret(value, defaults != nullptr ? defaults : &NO_ATTRIBUTES)) {
    return static_cast<std::int16_t>(s.codePosition > 32767 ? 32767 : s.codePosition);
  }
  // Without a length the buffer must hold OUTPUT_SIZE characters. Longer text is cut to the size
  // given, and no terminator is added.
  const int size = length != nullptr ? *length : OUTPUT_SIZE;
  const int n = s.outputLength < size ? s.outputLength : size;
  std::memcpy(buffer, s.outputText, static_cast<std::size_t>(n));
  if (length != nullptr) *length = static_cast<WORD>(n);
  if (runList != nullptr) {
    *runList = nullptr;
    // Text without attribute codes gets no list, so the caller must be ready for a null pointer
    // after success.
    if (s.attributesUsed && s.outputLength > 0 && callbacks != nullptr && callbacks->makeAttribList != nullptr) {
      *runList = callbacks->makeAttribList(s.outputRuns, static_cast<std::int16_t>(s.outputLength));
    }
  }
  return -1;
}

// Writes a code that shows the value in the given width, from 3 to 11 usable characters. 1234.5 at
// width 12 gives "0000.#", 0.05 gives "0.##", and 1234567890123, too long for plain digits, gives
// "#.######E+#". The buffer needs at most 14 bytes with the terminator.
void MakeGeneralCode(double value, char* buffer, std::int16_t width) {
  int w = width >= 12 ? 11 : width - 1;
  if (w < 3) w = 3;
  DecimalDigits d;
  if (ToDecimalDigits(value, &d) == 0) {
    std::strcpy(buffer, "0");
    return;
  }
  int D = d.exponent;
  const int D0 = D;
  // One place is set aside for the point, and below 1 another for the leading zero. A carry can
  // lift the value to 1 or more, so the same count is worked out again afterwards.
  if (RoundDigitsAt(&d, D > 0 ? w - 1 : w - 2)) ++D;
  const int considered = D > 0 ? w - 1 : w - 2;
  // S ends up as the number of digits up to the last nonzero one; those after the integer digits
  // become the fraction places F.
  int S = 0;
  for (int i = 0; i < considered; ++i) {
    if (d.At(i) != '0') S = i + 1;
  }
  int F = D > 0 ? S - D : S;
  if (F < 0) F = 0;
  if (D < 0) {
    // The zeros between the point and the first digit take up fraction places too: 0.05 has one
    // digit but needs two places.
    F += -D;
    D = 0;
  }
  int n = 0;
  const int integerDigits = D > 1 ? D : 1;
  if (integerDigits + F <= w) {
    for (int i = 0; i < integerDigits; ++i) buffer[n++] = '0';
    const int room = w - integerDigits - 1;
    if (F > 0 && room > 0) {
      int hashes = F;
      if (room < F) {
        // Only a value below 0.1 gets here: its first `room` fraction digits decide.
        hashes = room;
        bool allZero = true;
        for (int k = 0; k < room; ++k) {
          if (d.At(k + D0) != '0') allZero = false;
        }
        if (allZero && d.At(room + D0) < '5') hashes = 0;
      }
      if (hashes > 0) {
        buffer[n++] = '.';
        for (int i = 0; i < hashes; ++i) buffer[n++] = '#';
      }
    }
  } else {
    buffer[n++] = '#';
    bool more = false;
    // A single digit needs no point, so 1E+20 gets the code "#E+#".
    for (int i = 1; i < 8; ++i) {
      if (d.At(i) != '0') more = true;
    }
    if (more) {
      int magnitude = D + F - 1;
      if (magnitude < 0) magnitude = -magnitude;
      int k = 0;
      // k counts the digits the exponent is expected to need, and the mantissa gives up that many
      // of its eight places: magnitude 12 leaves six.
      for (; magnitude > 0; magnitude /= 10) ++k;
      buffer[n++] = '.';
      for (int i = 0; i < 8 - k; ++i) buffer[n++] = '#';
    }
    buffer[n++] = 'E';
    buffer[n++] = '+';
    // One placeholder is enough for an exponent of any length, because the fill gives the leftmost
    // one all remaining digits.
    buffer[n++] = '#';
  }
  buffer[n] = '\0';
}
