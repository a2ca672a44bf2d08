// The text family of the evaluator; see textfuncs.h.
#include "formula/textfuncs.h"

#include <cmath>
#include <cstring>

#include "core/helpers.h"
#include "formula/evalstack.h"
#include "formula/funcargs.h"
#include "numfmt/formattable.h"
#include "numfmt/roman.h"
#include "numfmt/typedentry.h"
#include "platform/user/text.h"

namespace {

// The classic ASCII classes: no code from 128 up has a class.
bool IsSpaceClass(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool IsPrintableClass(unsigned char c) { return c >= 32 && c <= 126; }

// The explicit length allows slices and buffers without a terminator to be pushed. A failed push
// is reported through evaluator.error.
int PushTextResult(const char* text, int length) { return PushTextLength(text, length) ? EVAL_OK : evaluator.error; }
int PushTextResult(const char* text) { return PushTextResult(text, static_cast<int>(std::strlen(text))); }

// ---- searching ----------------------------------------------------------------------------------

struct PatternItem {
  char kind;        // 'c' a character, '?' any one character, '*' any run
  unsigned char c;  // 'c': the upper-cased character
};

// Writes at most one item for each pattern character, so `items` needs room for `length` entries.
// "~*b?" becomes the character "*", the character "B" and a "?" wildcard, a count of 3.
int ParsePattern(const char* pattern, int length, PatternItem* items) {
  int count = 0;
  for (int i = 0; i < length; ++i) {
    const char ch = pattern[i];
    // A "~" that ends the pattern or stands before another character fails this test and is kept
    // as an ordinary character.
    if (ch == '~' && i + 1 < length && (pattern[i + 1] == '?' || pattern[i + 1] == '*')) {
      items[count++] = {'c', static_cast<unsigned char>(pattern[++i])};
    } else if (ch == '?' || ch == '*') {
      items[count++] = {ch, 0};
    } else {
      // Raised here because SearchTextFrom hands over the text in upper case too; MatchesAt itself
      // compares bytes exactly.
      items[count++] = {'c', static_cast<unsigned char>(AnsiUpperChar(static_cast<unsigned char>(ch)))};
    }
  }
  return count;
}

// Whether the items match a beginning of text[from..length). A "*" takes the shortest run that
// lets the rest match; on a later mismatch the latest "*" takes one more character (this suffices:
// any match an earlier "*" could make by growing, the latest one can make as well).
bool MatchesAt(const PatternItem* items, int count, const unsigned char* text, int length, int from) {
  // starP is the item index of the latest "*", or -1 before there is one, and starT is the text
  // position where its run currently ends.
  int t = from, p = 0, starP = -1, starT = 0;
  while (p < count) {
    if (t < length && (items[p].kind == '?' || (items[p].kind == 'c' && items[p].c == text[t]))) {
      ++t;
      ++p;
    } else if (items[p].kind == '*') {
      // The run starts out empty: the pattern moves past the "*" while the text position stays.
      starP = p++;
      starT = t;
    } else if (starP >= 0 && starT < length) {
      // For "a*bc" in "abxbc" the b at 1 matches but c meets x. The run then grows until b is
      // tried at 3 and c matches at 4. When starT reaches the end the run cannot grow, and the
      // attempt fails.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  // Text may remain behind the last item. A closing "*" therefore succeeds with an empty run.
  return true;
}

// ---- the functions ------------------------------------------------------------------------------

int EvalLength() {
  // Works on the top entry in place instead of popping into a buffer, so it has to test for an
  // empty stack and drop the entry itself on both paths.
  if (StackIsEmpty()) return FailEval(FE_VALUE);
  if (!IsTextLike(TopEntry())) {
    DropValue();
    return FailEval(FE_VALUE);
  }
  // An array's text is not cut: its whole length counts.
  const auto length = static_cast<double>(std::strlen(EntryText(ScalarOf(TopEntry()))));
  // Dropped only after the length is taken, because the measured text belongs to the entry.
  DropValue();
  return PushEvalResult(length);
}

int EvalValueOfText() {
  char text[STACK_TEXT_BUFFER];
  if (!PopText(text)) return evaluator.error;
  double value = 0.0;
  // The recognizer for typed entries decides what counts as a number, so ".5E3" gives 500, while a
  // lone "%" has no format and ends in FE_VALUE.
  if (GetFormatIdFromEntry(text, nullptr, nullptr, &value) == FMT_NONE) return FailEval(FE_VALUE);
  return PushEvalResult(value);
}

// Both modes write no more characters than they read, so an output buffer of the input's size is
// enough.
int EvalCleaning(Opcode opcode) {
  char text[STACK_TEXT_BUFFER];
  if (!PopText(text)) return evaluator.error;
  char out[STACK_TEXT_BUFFER];
  int n = 0;
  if (opcode == OP_STRIP_NONPRINTING) {
    for (const char* p = text; *p != '\0'; ++p)
      if (IsPrintableClass(static_cast<unsigned char>(*p))) out[n++] = *p;
  } else {
    bool pendingBlank = false;
    for (const char* p = text; *p != '\0'; ++p) {
      if (IsSpaceClass(static_cast<unsigned char>(*p))) {
        // A run of white space only sets this flag. The single blank is written when another
        // character follows, so trailing white space disappears and "  a \t b  " becomes "a b".
        pendingBlank = n > 0;  // leading white space is dropped
        continue;
      }
      if (pendingBlank) out[n++] = ' ';
      pendingBlank = false;
      out[n++] = *p;
    }
  }
  return PushTextResult(out, n);
}

int EvalCase(Opcode opcode) {
  char text[STACK_TEXT_BUFFER];
  if (!PopTextOrBlank(text)) return evaluator.error;
  if (opcode == OP_UPPER) {
    AnsiUpper(text);
  } else {
    // PROPER lowers the whole text first, so the loop below only has to raise the first letter of
    // each word.
    AnsiLower(text);
    if (opcode == OP_PROPER) {
      bool startsWord = true;
      for (char* p = text; *p != '\0'; ++p) {
        // Anything that is not a letter starts a new word, digits included: "x2y" becomes "X2Y".
        if (!IsCharAlpha(*p)) {
          startsWord = true;
        } else if (startsWord) {
          *p = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(*p)));
          startsWord = false;
        }
      }
    }
  }
  return PushTextResult(text);
}

int EvalCharFromCode() {
  double x = 0.0;
  if (!PopNumber(x)) return evaluator.error;
  // The negated form also turns away NaN, for which both comparisons are false. 255.5 is refused
  // although it would truncate to 255.
  if (!(x >= 0.0 && x <= 255.0)) return FailEval(FE_VALUE);  // tested before the truncation
  const char text[2] = {static_cast<char>(static_cast<unsigned char>(x)), '\0'};
  return PushTextResult(text);
}

int EvalCharCode() {
  char text[STACK_TEXT_BUFFER];
  if (!PopTextOrBlank(text)) return evaluator.error;
  // An empty or blank text yields its terminator, the number 0. The unsigned cast keeps code 233
  // from turning negative.
  return PushEvalResult(static_cast<unsigned char>(text[0]));
}

int EvalRounding(Opcode opcode) {
  double d = 0.0, x = 0.0;
  // The last argument lies on top of the stack, so the decimals are popped before the number.
  // ROMAN has no such argument and keeps d at 0, which rounds to a whole number.
  if (opcode != OP_TO_ROMAN && !PopOptionalNumber(d, 2.0)) return evaluator.error;
  if (!PopNumber(x)) return evaluator.error;
  const double r = RoundToDecimals(x, d);
  if (opcode == OP_ROUND) return PushEvalResult(r);
  if (opcode == OP_TO_ROMAN) {
    // The range is tested on the rounded value: 3999.4 passes as 3999, 3999.5 has become 4000 and
    // fails, and 0.5 passes as 1.
    if (!(r > 0.0 && r < 4000.0)) return FailEval(FE_VALUE);
    char roman[ROMAN_TEXT_SIZE];
    return PushTextResult(roman, FormatRomanText(static_cast<int>(r), roman));
  }
  if (!std::isfinite(r)) return FailEval(FE_VALUE);
  // The digits start at the second byte, which leaves the first free for the "$" without moving
  // them.
  char text[DOUBLE_TEXT_SIZE + 1];
  char* digits = text + 1;
  FormatDoubleText(r, 14, digits);
  std::size_t n = std::strlen(digits);
  // A point with nothing behind it is removed, so a whole number appears without one.
  if (n > 0 && digits[n - 1] == '.') digits[--n] = '\0';
  if (opcode == OP_DOLLAR_TEXT) {
    // The sign belongs to the digits, so a negative amount reads "$-2.35".
    text[0] = '$';
    return PushTextResult(text);
  }
  return PushTextResult(digits);
}

int EvalLeftRight(Opcode opcode) {
  double n = 0.0;
  char text[STACK_TEXT_BUFFER];
  if (!PopOptionalNumber(n, 1.0) || !PopTextOrBlank(text)) return evaluator.error;
  const int count = TruncateCount(n);
  if (count < 0) return FailEval(FE_VALUE);
  const int length = static_cast<int>(std::strlen(text));
  // A count beyond the text takes all of it, which also keeps the offset for RIGHT from going
  // negative. For "abc" and 2 that offset is 3 - 2 = 1, giving "bc".
  const int taken = count < length ? count : length;
  return PushTextResult(opcode == OP_LEFT ? text : text + length - taken, taken);
}

// The start and count of MID and REPLACE after a negative count is turned: the characters ending at
// the start, cut at the first character. 0 when the start is below 1.
int TurnSpan(double startValue, double countValue, int* start, int* count) {
  *start = TruncateCount(startValue);
  *count = TruncateCount(countValue);
  // Tested before the turn, so a start of 0 is refused whatever the count is.
  if (*start < 1) return 0;
  if (*count < 0) {
    *start = *start + *count + 1;
    *count = -*count;
    // Start 2 with count -5 turns into start -2 and count 5. The three positions before the first
    // character come off the count, leaving start 1 and count 2.
    if (*start < 1) {
      *count -= 1 - *start;
      *start = 1;
    }
  }
  return 1;
}

int EvalMid() {
  double startValue = 0.0, countValue = 0.0;
  char text[STACK_TEXT_BUFFER];
  if (!PopNumber(countValue) || !PopNumber(startValue) || !PopTextOrBlank(text)) return evaluator.error;
  int start = 0, count = 0;
  if (!TurnSpan(startValue, countValue, &start, &count)) return FailEval(FE_VALUE);
  const int length = static_cast<int>(std::strlen(text));
  // A start behind the end is moved to the end, so the result is empty and not an error.
  const int first = start - 1 < length ? start - 1 : length;
  // TruncateCount has limited both values, so this sum cannot overflow an int.
  const int end = first + count < length ? first + count : length;
  return PushTextResult(text + first, end - first);
}

int EvalFindSearch(Opcode opcode) {
  double s = 0.0;
  char pattern[STACK_TEXT_BUFFER], text[STACK_TEXT_BUFFER];
  if (!PopOptionalNumber(s, 1.0) || !PopText(text) || !PopText(pattern)) return evaluator.error;
  const int length = static_cast<int>(std::strlen(text));
  const int start = TruncateCount(s);
  // The start must name an existing character. An empty text therefore fails for any start.
  if (start < 1 || start > length) return FailEval(FE_VALUE);
  const int patternLength = static_cast<int>(std::strlen(pattern));
  const int q = opcode == OP_FIND_TEXT ? FindTextFrom(pattern, patternLength, text, length, start - 1)
                                       : SearchTextFrom(pattern, patternLength, text, length, start - 1);
  // Turns the 0-based position into a 1-based one and -1, no match, into 0.
  return PushEvalResult(q + 1);
}

int EvalSubstitute() {
  char text[STACK_TEXT_BUFFER], oldText[STACK_TEXT_BUFFER], newText[STACK_TEXT_BUFFER];
  if (!PopText(newText) || !PopText(oldText) || !PopText(text)) return evaluator.error;
  char out[STACK_TEXT_BUFFER];
  return PushTextResult(out, SubstituteText(text, oldText, newText, out));
}

int EvalReplace() {
  char text[STACK_TEXT_BUFFER], newText[STACK_TEXT_BUFFER];
  double startValue = 0.0, countValue = 0.0;
  if (!PopTextOrBlank(newText) || !PopNumber(countValue) || !PopNumber(startValue) || !PopTextOrBlank(text))
    return evaluator.error;
  int start = 0, count = 0;
  if (!TurnSpan(startValue, countValue, &start, &count)) return FailEval(FE_VALUE);
  const int length = static_cast<int>(std::strlen(text));
  const int newLength = static_cast<int>(std::strlen(newText));
  // The pieces are put together below the top of the stack, as the result entry will lie.
  if (length + newLength + 2 > StackFreeBytes()) return FailEval(FE_MEMORY);
  // A start behind the end makes `before` the whole length, so the new text is appended: "abcdef"
  // with start 9 and "XY" gives "abcdefXY".
  const int before = start - 1 < length ? start - 1 : length;
  const int after = before + count < length ? before + count : length;
  // Large enough for the whole text together with the whole new text. No terminator is written, so
  // the length is passed along.
  char out[2 * STACK_TEXT_BUFFER];
  std::memcpy(out, text, static_cast<std::size_t>(before));
  std::memcpy(out + before, newText, static_cast<std::size_t>(newLength));
  // For "abcdef", start 2, count 3 and "XY", before is 1 and after is 4, which joins "a", "XY" and
  // "ef".
  std::memcpy(out + before + newLength, text + after, static_cast<std::size_t>(length - after));
  return PushTextResult(out, before + newLength + length - after);
}

}  // namespace

int TruncateCount(double x) {
  // NaN would fail both range tests below and reach the cast, which is undefined for it.
  if (!(x == x)) return 0;
  // Limits the value before the cast, since converting a double outside the range of int is
  // undefined. The bound also leaves room to add two such results.
  if (x >= COUNT_LIMIT) return COUNT_LIMIT;
  if (x <= -COUNT_LIMIT) return -COUNT_LIMIT;
  return static_cast<int>(x);
}

double RoundToDecimals(double x, double d) {
  double i = std::trunc(d);
  // Only a positive fraction can add one: 1.5 becomes 2, while -1.5 has the fraction -0.5 and
  // stays at -1.
  if (d - i >= 0.5) i += 1.0;
  // Infinities and NaN come back unchanged, so a caller that needs digits must test the result, as
  // EvalRounding does.
  if (x == 0.0 || !std::isfinite(x)) return x;
  if (i > 400.0) return x;         // beyond every digit of a double
  const double p = std::pow(10.0, i);
  if (p == 0.0) return 0.0;  // from 10^-324 down: a power of ten above every double
  const double y = x * p;
  // 2^52 and above (or an overflowing product): no fraction left at this scale.
  if (!std::isfinite(y) || std::fabs(y) >= 4503599627370496.0) return x;
  // The excess over one half makes up for products just below a half. 0.12499999999995 at two
  // decimals is 12.499999999995, which passes 13 with the addition and gives 0.13, while 12.499999
  // stays at 12.
  const double r = x >= 0.0 ? std::trunc(y + 0.5000000001) : std::trunc(y - 0.5000000001);
  const double result = r / p;
  // -0.001 at two decimals truncates to a negative zero, which compares equal to 0.0 and is
  // replaced by the plain one.
  return result == 0.0 ? 0.0 : result;  // no negative zero
}

int FindTextFrom(const char* pattern, int patternLength, const char* text, int textLength, int from) {
  // An empty pattern matches at once where the search starts, so FIND("","abc",2) is 2.
  if (patternLength == 0) return from;
  // The bound keeps memcmp inside the text, and a pattern longer than the rest gives no pass at
  // all. Moving one position at a time finds "aab" in "aaab".
  for (int q = from; q + patternLength <= textLength; ++q)
    if (std::memcmp(text + q, pattern, static_cast<std::size_t>(patternLength)) == 0) return q;
  return -1;
}

int SearchTextFrom(const char* pattern, int patternLength, const char* text, int textLength, int from) {
  PatternItem items[STACK_TEXT_BUFFER];
  // Both lengths are cut to what the two local buffers hold, since a direct caller may pass longer
  // ones.
  if (patternLength > MAX_STACK_TEXT) patternLength = MAX_STACK_TEXT;
  if (textLength > MAX_STACK_TEXT) textLength = MAX_STACK_TEXT;
  const int count = ParsePattern(pattern, patternLength, items);
  if (count == 0) return from;
  unsigned char upper[STACK_TEXT_BUFFER];
  for (int i = 0; i < textLength; ++i)
    upper[i] = static_cast<unsigned char>(AnsiUpperChar(static_cast<unsigned char>(text[i])));
  // Positions are tried from left to right and the first that matches wins. The end of the text is
  // not a candidate, not even for a lone "*".
  for (int q = from; q < textLength; ++q)
    if (MatchesAt(items, count, upper, textLength, q)) return q;
  return -1;
}

int SubstituteText(const char* text, const char* oldText, const char* newText, char* out) {
  const std::size_t oldLength = std::strlen(oldText), newLength = std::strlen(newText);
  int n = 0;
  auto append = [&](const char* p, std::size_t length) {
    // The limit is checked for each character, so a replacement may be cut in the middle, and one
    // byte is left for the terminator.
    for (std::size_t i = 0; i < length && n < MAX_STACK_TEXT; ++i) out[n++] = p[i];
  };
  if (oldLength == 0) {
    // An empty old text matches everywhere without moving the scan: the new text repeated up to
    // the limit, or (nothing to repeat) the text as it is.
    if (newLength == 0) append(text, std::strlen(text));
    while (newLength != 0 && n < MAX_STACK_TEXT) append(newText, newLength);
  } else {
    for (const char* p = text; *p != '\0' && n < MAX_STACK_TEXT;) {
      // strncmp stops at the terminator, so an old text longer than the rest does not read past
      // the end.
      if (std::strncmp(p, oldText, oldLength) == 0) {
        append(newText, newLength);
        // The scan continues in the source and never looks at inserted text, so a new text that
        // contains the old one is not replaced again.
        p += oldLength;
      } else {
        out[n++] = *p++;
      }
    }
  }
  out[n] = '\0';
  return n;
}

int EvalTextFunction(Opcode opcode, const std::uint8_t*) {
  switch (opcode) {
    case OP_TEXT_LENGTH: return EvalLength();
    case OP_VALUE_OF_TEXT: return EvalValueOfText();
    case OP_STRIP_NONPRINTING:
    case OP_TRIM_SPACES: return EvalCleaning(opcode);
    case OP_UPPER:
    case OP_LOWER:
    case OP_PROPER: return EvalCase(opcode);
    case OP_CHAR_FROM_CODE: return EvalCharFromCode();
    case OP_CHAR_CODE: return EvalCharCode();
    case OP_ROUND:
    case OP_FIXED_TEXT:
    case OP_DOLLAR_TEXT:
    case OP_TO_ROMAN: return EvalRounding(opcode);
    case OP_LEFT:
    case OP_RIGHT: return EvalLeftRight(opcode);
    case OP_MID: return EvalMid();
    case OP_FIND_TEXT:
    case OP_SEARCH_TEXT: return EvalFindSearch(opcode);
    case OP_SUBSTITUTE_TEXT: return EvalSubstitute();
    case OP_REPLACE_TEXT: return EvalReplace();
    // Tells the caller that the opcode does not belong to this family, as distinct from a function
    // that ran and failed.
    default: return EVAL_UNHANDLED;
  }
}

// Until this has run, the evaluator does not reach the functions above through this hook.
void InstallTextFunctions() { SetEvalFunctionHook(EVAL_FAMILY_TEXT, EvalTextFunction); }
