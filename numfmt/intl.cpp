// International settings from WIN.INI, calendar names, and the translation of format codes between
// canonical and local form.
#include "numfmt/intl.h"

#include <cstring>

#include "core/bytes.h"
#include "numfmt/textattr.h"
#include "platform/kernel/profile.h"
#include "platform/suite/suite.h"
#include "platform/user/text.h"

// Keeps the current national conventions in one shared state, intl, and translates format codes by
// them or by a LocaleRecord. ReadIntlSettings fills the caller's struct from the profile but
// writes the country's letters and General name straight into intl, whichever struct is passed.
// MakeLocaleRecord freezes the current conventions into a record, and the getters choose between
// such a record and intl. Both translators walk a code once from left to right, ask those getters
// for the local characters and write through a bounded CodeWriter. The state starts zeroed,
// separators included, so it must be filled before a code is translated under the current
// settings.
IntlState intl;

namespace {

const char* const SECTION = "intl";
const char* const DEFAULT_LETTERS = "YMDHMS";
const char* const DEFAULT_GENERAL_NAME = "General";
const char* const ENGLISH_MONTHS[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
const char* const ENGLISH_DAYS[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Goes through unsigned char so that a letter above 127, negative where char is signed, reaches
// the call as 128..255.
char Upper(char c) { return static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c))); }
char Lower(char c) { return static_cast<char>(AnsiLowerChar(static_cast<unsigned char>(c))); }

// Clears the whole struct before the texts are copied, so the bytes behind each text are zero.
void DefaultSettings(IntlSettings* s) {
  *s = IntlSettings{};
  s->iCountry = 1;
  s->iDate = 1;
  s->iTime = 1;
  s->iTLZero = 1;
  s->iCurrency = 0;
  s->iCurrDigits = 2;
  s->iNegCurr = 0;
  s->iLzero = 1;
  s->iDigits = 2;
  std::strcpy(s->sCurrency, "$");
  std::strcpy(s->s1159, "AM");
  std::strcpy(s->s2359, "PM");
  s->thousandSep = ',';
  s->decimalSep = '.';
  s->dateSep = '/';
  s->timeSep = ':';
  s->listSep = ';';
  std::strcpy(s->sShortDate, "dd/mm/yyyy");
  std::strcpy(s->sLongDate, "dddd mmmmm yyyy");
}

std::int16_t ReadInt(const char* key, int defaultValue) {
  return static_cast<std::int16_t>(GetProfileInt(SECTION, key, defaultValue));
}

void ReadText(const char* key, const char* defaultText, char* buffer, int size) {
  GetProfileString(SECTION, key, defaultText, buffer, size);
}

// A separator takes the first character of its value; an empty value would make it NUL, which ends
// every localised code at the separator, so the default stands in for it.
char ReadSeparator(const char* key, char defaultChar) {
  char buffer[30];
  const char defaultText[2] = {defaultChar, '\0'};
  GetProfileString(SECTION, key, defaultText, buffer, sizeof buffer);
  return buffer[0] != '\0' ? buffer[0] : defaultChar;
}

// Letters and General name are chosen separately, since countries can share one and differ in the
// other: 52 and 55 both take letters 7305, but names 7312 and 7314.
struct CountryStrings {
  std::int16_t country;
  WORD letters;
  WORD generalName;
};
const CountryStrings COUNTRY_STRINGS[] = {
    {31, 7302, 7316},  {33, 7304, 7311},  {34, 7305, 7312},  {39, 7306, 7311}, {43, 7303, 7311},
    {45, 7302, 7311},  {46, 7302, 7311},  {47, 7302, 7311},  {49, 7303, 7311}, {52, 7305, 7312},
    {55, 7305, 7314},  {351, 7305, 7313}, {358, 7307, 7315},
};

void ChooseCountryStrings(std::int16_t country) {
  // A country without an entry, such as the default 1, keeps these two ids.
  WORD lettersId = IDS_DATE_LETTERS;
  WORD nameId = IDS_GENERAL_NAME;
  for (const CountryStrings& entry : COUNTRY_STRINGS) {
    if (entry.country == country) {
      lettersId = entry.letters;
      nameId = entry.generalName;
    }
  }
  char letters[7];
  // Exactly six letters are required because lookups index all six places without checking a
  // length. Copying 7 bytes takes the NUL along.
  if (LoadSuiteString(lettersId, letters, sizeof letters) == 6) {
    std::memcpy(intl.dateLetters, letters, 7);
  } else {
    std::strcpy(intl.dateLetters, DEFAULT_LETTERS);
  }
  if (LoadSuiteString(nameId, intl.generalName, GENERAL_NAME_SIZE) <= 0) {
    std::strcpy(intl.generalName, DEFAULT_GENERAL_NAME);
  }
}

// Splits a names string at blanks into consecutive slots (see LoadCalendarNames).
int LoadNames(WORD id, char (*slots)[CALENDAR_NAME_SIZE], int slotCount) {
  // Twelve names of 14 characters with a blank after each need 12 * 15 = 180 bytes, so a full list
  // of months fits.
  char buffer[256];
  if (LoadSuiteString(id, buffer, sizeof buffer) <= 0) return 0;
  int slot = 0;
  const char* p = buffer;
  while (slot < slotCount) {
    while (*p == ' ') ++p;
    if (*p == '\0') break;
    int n = 0;
    char* name = slots[slot];
    while (*p != '\0' && *p != ' ' && n < CALENDAR_NAME_SIZE - 1) name[n++] = *p++;
    name[n] = '\0';
    ++slot;
  }
  return 1;
}

// A record's six letters have no NUL and run straight on into thousandSep, so callers must index
// 0..5 and not treat the result as a string.
const char* LettersOf(const LocaleRecord* record) { return record != nullptr ? record->letters : intl.dateLetters; }

// Compares the first n characters without regard to case; a NUL in either ends the text.
bool SamePrefixNoCase(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
    // The characters are equal at this point, so a NUL in a is a NUL in b too, and neither text is
    // read past its end.
    if (a[i] == '\0') return true;
  }
  return true;
}

// The first three characters of each name in capitals, kept beside a copy of the characters they
// came from, so that a name written anew is seen at the next lookup.
struct NameKey {
  char raw[3];
  char upper[3];
  // False in the zeroed static arrays, so the first lookup of a name fills its key.
  bool valid;
};
NameKey monthKeys[12];
NameKey dayKeys[7];

const char* KeyOf(NameKey* key, const char* name) {
  if (!key->valid || std::memcmp(key->raw, name, 3) != 0) {
    std::memcpy(key->raw, name, 3);
    for (int i = 0; i < 3; ++i) key->upper[i] = Upper(name[i]);
    key->valid = true;
  }
  return key->upper;
}

// The names are slots of 15 bytes, so three bytes can always be read; a NUL among them ends the
// name and compares like the character 0.
int FromAbbreviation(const char* text, const char (*names)[CALENDAR_NAME_SIZE], int count) {
  if (text == nullptr) return -1;
  // A text shorter than three characters leaves zeros here, and the comparison below takes the
  // first of them as the end of the text.
  char wanted[3] = {'\0', '\0', '\0'};
  for (int i = 0; i < 3 && text[i] != '\0'; ++i) wanted[i] = Upper(text[i]);
  // The key table is chosen by the address of the names array: anything other than intl.monthNames
  // uses dayKeys, so a third list of names would need keys of its own.
  NameKey* keys = names == intl.monthNames ? monthKeys : dayKeys;
  for (int i = 0; i < count; ++i) {
    const char* key = KeyOf(&keys[i], names[i]);
    bool same = true;
    for (int k = 0; k < 3 && same; ++k) {
      same = key[k] == wanted[k];
      // The NUL itself has been compared before the loop stops, so a short text fits only a name
      // that ends at the same place: "ma" fails against "March" because the third character is R,
      // not NUL.
      if (wanted[k] == '\0') break;
    }
    // The lowest index wins where two names share their first three letters.
    if (same) return i;
  }
  return -1;
}

// Lets the three-letter lookup pick one candidate and then checks the whole text against that name
// alone. With the English names "jun" gives 5 at once, "june" gives 5 after the full comparison,
// and "janu" gives -1 because its length is 4 and not 7.
int FindName(const char* text, const char (*names)[CALENDAR_NAME_SIZE], int count) {
  if (text == nullptr) return -1;
  const std::size_t length = std::strlen(text);
  if (length <= 2) return -1;
  const int candidate = FromAbbreviation(text, names, count);
  if (candidate < 0 || length == 3) return candidate;
  const char* name = names[candidate];
  if (std::strlen(name) != length || !SamePrefixNoCase(text, name, static_cast<int>(length))) return -1;
  return candidate;
}

// The result is the size needed whether or not the name was copied, so a caller tells the two
// apart by comparing it with size: "May" returns 4 and is copied when size is at least 4.
int CopyName(const char* name, char* buffer, int size) {
  const int needed = static_cast<int>(std::strlen(name)) + 1;
  if (size < needed) {
    if (size > 0) buffer[0] = '\0';
    return needed;
  }
  std::memcpy(buffer, name, static_cast<std::size_t>(needed));
  return needed;
}

// A writer that keeps one place for the NUL: characters beyond size - 1 are dropped.
struct CodeWriter {
  char* buffer;
  int size;
  int length = 0;
  // Set by the first dropped character, not by the last one that fits: with size 4, three
  // characters leave it false and the fourth sets it. The translators stop their loops on it.
  bool full = false;
  // When given, origins[i] receives the source position that output character i came from.
  std::int16_t* origins = nullptr;
  int origin = 0;
  void Put(char c) {
    if (length < size - 1) {
      if (origins != nullptr) origins[length] = static_cast<std::int16_t>(origin);
      buffer[length++] = c;
    } else {
      full = true;
    }
  }
  void PutText(const char* text) {
    while (*text != '\0') Put(*text++);
  }
  // Put keeps length at or below size - 1, so the NUL fits as long as size is at least 1. Both
  // translators test that before they build a writer.
  int Finish() {
    buffer[length] = '\0';
    return length;
  }
};

// Am/pm markers ("am/pm", "a/p", any case) at the position: their length, else 0.
int AmPmLength(const char* p) {
  if (SamePrefixNoCase(p, "am/pm", 5)) return 5;
  if (SamePrefixNoCase(p, "a/p", 3)) return 3;
  return 0;
}

// Quoted text, a bracket, or a conditional attribute at the position: the number of characters up to
// and including the closing one (to the end of the code when it is missing); 0 for none.
int VerbatimLength(const char* p) {
  char close;
  if (*p == '"') {
    close = '"';
  } else if (*p == '[') {
    close = ']';
  } else if (*p == '(' && IsAttributeCode(p)) {
    close = ')';
  } else {
    return 0;
  }
  // Starts behind the opening character, so that an opening quote is not taken for its own closing
  // one. The text "kg" in quotes gives 4, and 3 when the closing quote is missing.
  int n = 1;
  while (p[n] != '\0' && p[n] != close) ++n;
  if (p[n] == close) ++n;
  return n;
}

// Copies an am/pm marker or a verbatim run at p as it stands and moves p past it; false (p kept)
// where neither starts there. The settings change neither in either direction of translation.
bool CopyUnchangedRun(const char*& p, CodeWriter& out) {
  // Markers must be caught before single characters are translated, or the slash of "am/pm" would
  // become the date separator and its m a month or minute letter.
  int n = AmPmLength(p);
  if (n == 0) n = VerbatimLength(p);
  if (n == 0) return false;
  // The origin moves with each character, so a copied run maps one to one onto its source instead
  // of wholly onto its first character.
  for (int i = 0; i < n; ++i, ++out.origin) out.Put(p[i]);
  p += n;
  return true;
}

}  // namespace

// The month and day keys need no reset here: KeyOf compares the first three bytes of a name at
// each lookup and rebuilds a key that no longer fits.
void ResetIntlState() {
  DefaultSettings(&intl.settings);
  std::strcpy(intl.dateLetters, DEFAULT_LETTERS);
  std::strcpy(intl.generalName, DEFAULT_GENERAL_NAME);
  for (int i = 0; i < 12; ++i) CopyName(ENGLISH_MONTHS[i], intl.monthNames[i], CALENDAR_NAME_SIZE);
  for (int i = 0; i < 7; ++i) CopyName(ENGLISH_DAYS[i], intl.dayNames[i], CALENDAR_NAME_SIZE);
}

const char* CheckIntlState() {
  const IntlSettings& s = intl.settings;
  if (s.thousandSep == '\0' || s.decimalSep == '\0' || s.dateSep == '\0' || s.timeSep == '\0' || s.listSep == '\0') {
    return "a separator is NUL";
  }
  if (s.listSep == s.decimalSep || s.listSep == s.thousandSep) return "the list separator is a number separator";
  if (std::strlen(intl.dateLetters) != 6) return "the date letters are not six";
  // The search for the NUL stays inside the field, so an unterminated name is reported without
  // reading past its end. The month and day slots below are tested the same way.
  if (intl.generalName[0] == '\0' || std::memchr(intl.generalName, '\0', GENERAL_NAME_SIZE) == nullptr) {
    return "the General name is empty or unterminated";
  }
  for (const auto& name : intl.monthNames) {
    if (std::memchr(name, '\0', CALENDAR_NAME_SIZE) == nullptr) return "a month name is unterminated";
  }
  for (const auto& name : intl.dayNames) {
    if (std::memchr(name, '\0', CALENDAR_NAME_SIZE) == nullptr) return "a day name is unterminated";
  }
  return nullptr;
}

// Collects everything in a local struct and assigns it at the end, so the caller's settings do not
// show a half-read state or a list separator before its repair.
void ReadIntlSettings(IntlSettings* settings) {
  IntlSettings s;
  // A missing key yields the default passed with its own read below, so a changed default must be
  // changed in both places.
  DefaultSettings(&s);
  s.iCountry = ReadInt("iCountry", 1);
  ChooseCountryStrings(s.iCountry);
  s.iDate = ReadInt("iDate", 1);
  s.iTime = ReadInt("iTime", 1);
  s.iTLZero = ReadInt("iTLZero", 1);
  s.iCurrency = ReadInt("iCurrency", 0);
  s.iCurrDigits = ReadInt("iCurrDigits", 2);
  s.iNegCurr = ReadInt("iNegCurr", 0);
  s.iLzero = ReadInt("iLzero", 1);
  s.iDigits = ReadInt("iDigits", 2);
  ReadText("sCurrency", "$", s.sCurrency, sizeof s.sCurrency);
  ReadText("s1159", "AM", s.s1159, sizeof s.s1159);
  ReadText("s2359", "PM", s.s2359, sizeof s.s2359);
  s.thousandSep = ReadSeparator("sThousand", ',');
  s.decimalSep = ReadSeparator("sDecimal", '.');
  s.dateSep = ReadSeparator("sDate", '/');
  s.timeSep = ReadSeparator("sTime", ':');
  s.listSep = ReadSeparator("sList", ';');
  ReadText("sShortDate", "dd/mm/yyyy", s.sShortDate, sizeof s.sShortDate);
  ReadText("sLongDate", "dddd mmmmm yyyy", s.sLongDate, sizeof s.sLongDate);
  // The two number separators can occupy at most two of the three candidates, so one is free. With
  // "," as decimal and "." as thousands separator a list separator "," becomes ";". With "," and
  // ";" taken, the first two tests fail and "." is chosen.
  if (s.listSep == s.decimalSep || s.listSep == s.thousandSep) {
    if (s.decimalSep != ';' && s.thousandSep != ';') {
      s.listSep = ';';
    } else if (s.decimalSep != ',' && s.thousandSep != ',') {
      s.listSep = ',';
    } else {
      s.listSep = '.';
    }
  }
  *settings = s;
}

// The months come first, and when their string fails the day names are not tried.
int LoadCalendarNames() {
  if (LoadNames(IDS_MONTH_NAMES_FULL, intl.monthNames, 12) == 0) return 0;
  return LoadNames(IDS_DAY_NAMES_FULL, intl.dayNames, 7);
}

void MakeLocaleRecord(LocaleRecord* record) {
  const IntlSettings& s = intl.settings;
  *record = LocaleRecord{};
  record->country = s.iCountry;
  // Packs two values into one byte, each cut to four bits: iCurrency 3 and iNegCurr 8 give 0x83.
  record->currencyForms = static_cast<BYTE>((s.iCurrency & 0x0F) | ((s.iNegCurr & 0x0F) << 4));
  // Stops one place short of the field, which was zeroed above, so the symbol ends in a NUL and
  // records of the same settings write the same file bytes.
  for (int i = 0; i < CURRENCY_SYMBOL_SIZE - 1 && s.sCurrency[i] != '\0'; ++i) record->currency[i] = s.sCurrency[i];
  std::memcpy(record->letters, intl.dateLetters, 6);
  record->thousandSep = s.thousandSep;
  record->decimalSep = s.decimalSep;
  record->dateSep = s.dateSep;
  record->timeSep = s.timeSep;
}

// Goes field by field because the members add up to 2 + 1 + 8 + 6 + 4 = 21 bytes, while the struct
// itself may be padded to keep its 16-bit country aligned. The caller provides room for all 21.
void WriteLocaleRecord(const LocaleRecord& record, BYTE* bytes) {
  WriteLE16(bytes, static_cast<std::uint16_t>(record.country));
  bytes[2] = record.currencyForms;
  std::memcpy(bytes + 3, record.currency, CURRENCY_SYMBOL_SIZE);
  std::memcpy(bytes + 11, record.letters, 6);
  bytes[17] = static_cast<BYTE>(record.thousandSep);
  bytes[18] = static_cast<BYTE>(record.decimalSep);
  bytes[19] = static_cast<BYTE>(record.dateSep);
  bytes[20] = static_cast<BYTE>(record.timeSep);
}

// Mirrors WriteLocaleRecord, so an offset changed in one must be changed in the other.
void ReadLocaleRecord(const BYTE* bytes, LocaleRecord* record) {
  *record = LocaleRecord{};
  record->country = static_cast<std::int16_t>(ReadLE16(bytes));
  record->currencyForms = bytes[2];
  std::memcpy(record->currency, bytes + 3, CURRENCY_SYMBOL_SIZE);
  record->currency[CURRENCY_SYMBOL_SIZE - 1] = '\0';  // a file's symbol always ends inside its field
  std::memcpy(record->letters, bytes + 11, 6);
  record->thousandSep = static_cast<char>(bytes[17]);
  record->decimalSep = static_cast<char>(bytes[18]);
  record->dateSep = static_cast<char>(bytes[19]);
  record->timeSep = static_cast<char>(bytes[20]);
}

char GetThousandSep(const LocaleRecord* record) {
  return record != nullptr ? record->thousandSep : intl.settings.thousandSep;
}
char GetDecimalSep(const LocaleRecord* record) {
  return record != nullptr ? record->decimalSep : intl.settings.decimalSep;
}
char GetDateSep(const LocaleRecord* record) { return record != nullptr ? record->dateSep : intl.settings.dateSep; }
char GetTimeSep(const LocaleRecord* record) { return record != nullptr ? record->timeSep : intl.settings.timeSep; }

// The pointer leads into the record or into intl itself, so it holds only as long as the record
// lives, and the text changes when the settings are read anew.
const char* GetCurrencyText(const LocaleRecord* record) {
  return record != nullptr ? record->currency : intl.settings.sCurrency;
}

int GetCurrencySymbol(const LocaleRecord* record, char* buffer, int size) {
  const char* symbol = GetCurrencyText(record);
  const int length = static_cast<int>(std::strlen(symbol));
  if (size < length + 1) return -1;
  std::memcpy(buffer, symbol, static_cast<std::size_t>(length) + 1);
  return length;
}

// The text needs no NUL, since length bounds the comparison: "DM" against a text of length 1 gives
// 0 even if its first character is D.
int MatchCurrencySymbol(const LocaleRecord* record, const char* text, int length) {
  const char* symbol = GetCurrencyText(record);
  int n = 0;
  while (symbol[n] != '\0') {
    if (n >= length || text[n] != symbol[n]) return 0;
    ++n;
  }
  return n;
}

char GetLocalLetter(const LocaleRecord* record, LocalLetter which) { return Lower(LettersOf(record)[which]); }

int IsLocalLetter(const LocaleRecord* record, LocalLetter which, char capital) {
  return LettersOf(record)[which] == capital ? 1 : 0;
}

int IsLocalSpecial(const LocaleRecord* record, char character) {
  if (character == '\0') return 0;
  if (character == GetThousandSep(record) || character == GetDecimalSep(record) ||
      character == GetDateSep(record) || character == GetTimeSep(record)) {
    return 1;
  }
  const char capital = Upper(character);
  const char* letters = LettersOf(record);
  for (int i = 0; i < 6; ++i) {
    if (letters[i] == capital) return 1;
  }
  return 0;
}

// Counts from 1, while FindMonthName counts from 0: with the English names "mar" gives 3 here and
// 2 there.
int MonthFromAbbreviation(const char* text) {
  const int i = FromAbbreviation(text, intl.monthNames, 12);
  return i < 0 ? -1 : i + 1;
}
int DayFromAbbreviation(const char* text) { return FromAbbreviation(text, intl.dayNames, 7); }
int FindMonthName(const char* text) { return FindName(text, intl.monthNames, 12); }
int FindDayName(const char* text) { return FindName(text, intl.dayNames, 7); }

int GetMonthName(int index, char* buffer, int size) {
  if (index < 0 || index >= 12) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  return CopyName(intl.monthNames[index], buffer, size);
}

int GetDayName(int index, char* buffer, int size) {
  if (index < 0 || index >= 7) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  return CopyName(intl.dayNames[index], buffer, size);
}

namespace {

// A literal character needs its backslash in the local form when the way back would read it as
// something else: a local separator or letter, the "$" (which the way back keeps escaped), or the
// first character of the currency symbol ("DM" from a literal "D" and a month letter "M").
bool LiteralNeedsEscape(const LocaleRecord* record, char c) {
  // An empty currency symbol has NUL as its first character, which matches nothing here because
  // the callers pass no NUL.
  return IsLocalSpecial(record, c) || c == '$' || c == GetCurrencyText(record)[0];
}

}  // namespace

// Translates each source character once, so separators that trade places do not disturb each
// other: with "." for thousands and "," for decimals, "#,##0.00" becomes "#.##0,00".
int LocalizeFormatCode(const char* code, const LocaleRecord* record, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  CodeWriter out{buffer, size};
  if (code == nullptr) return out.Finish();
  // Canonical m stands for month and minute, but a country may have a letter for each. An hour or
  // second letter sets this flag, other characters leave it alone, and the next run of m uses it
  // up: in "h:mm" the run gets the minute letter, and a later run gets the month letter again.
  bool minutesMayFollow = false;
  const char* p = code;
  while (*p != '\0' && !out.full) {
    const char c = *p;
    if (CopyUnchangedRun(p, out)) continue;
    switch (c) {
      case '$': out.PutText(GetCurrencyText(record)); break;
      case ',': out.Put(GetThousandSep(record)); break;
      case '.': out.Put(GetDecimalSep(record)); break;
      case '/': out.Put(GetDateSep(record)); break;
      case ':': out.Put(GetTimeSep(record)); break;
      case 'y': case 'Y': out.Put(GetLocalLetter(record, LETTER_YEAR)); break;
      case 'd': case 'D': out.Put(GetLocalLetter(record, LETTER_DAY)); break;
      case 'h': case 'H':
        out.Put(GetLocalLetter(record, LETTER_HOUR));
        minutesMayFollow = true;
        break;
      case 's': case 'S':
        out.Put(GetLocalLetter(record, LETTER_SECOND));
        minutesMayFollow = true;
        break;
      case 'm': case 'M':
        if (minutesMayFollow) {
          // The whole run is written here because the flag is cleared after it. The loop has
          // already moved p past the run, so the continue must skip the step at the bottom.
          while (*p == 'm' || *p == 'M') {
            out.Put(GetLocalLetter(record, LETTER_MINUTE));
            ++p;
          }
          minutesMayFollow = false;
          continue;
        }
        out.Put(GetLocalLetter(record, LETTER_MONTH));
        break;
      case '#': case '0': case '?': case '%': case '{': case '}': out.Put(c); break;
      case '\\':
        // A backslash at the very end has nothing to escape. Taking the next character as well
        // would carry p past the NUL.
        if (p[1] == '\0') {
          out.Put(c);
          break;
        }
        if (LiteralNeedsEscape(record, p[1])) out.Put('\\');
        out.Put(p[1]);
        ++p;
        break;
      default:
        // Under a record whose year letter is J, a plain j is written with a backslash, since the
        // way back would otherwise read it as a year.
        if (LiteralNeedsEscape(record, c)) out.Put('\\');
        out.Put(c);
        break;
    }
    ++p;
  }
  return out.Finish();
}

namespace {

// The kind of code letter met last, which decides how Delocalize reads a character that is both a
// number separator and a date or time separator.
enum class CodeContext { NONE, DATE, TIME };

// The characters that carry a meaning in canonical form whatever the record says. Delocalize puts
// a backslash before one that is a mere literal in the local code.
bool IsCanonicalSpecial(char c) {
  switch (c) {
    case '$': case ',': case '.': case '/': case ':':
    case 'd': case 'h': case 'm': case 's': case 'y':
    case 'D': case 'H': case 'M': case 'S': case 'Y':
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

// Tries unchanged runs, escapes, the currency symbol, separators and letters in that order, and
// the first that fits consumes its characters. When origins is given it needs room for size - 1
// entries, one for each character that can be written.
int Delocalize(const char* code, const LocaleRecord* record, char* buffer, int size, std::int16_t* origins) {
  if (buffer == nullptr || size <= 0) return 0;
  CodeWriter out{buffer, size};
  out.origins = origins;
  if (code == nullptr) return out.Finish();
  const char* currency = GetCurrencyText(record);
  const int currencyLength = static_cast<int>(std::strlen(currency));
  const char thousandSep = GetThousandSep(record);
  const char decimalSep = GetDecimalSep(record);
  const char dateSep = GetDateSep(record);
  const char timeSep = GetTimeSep(record);
  CodeContext context = CodeContext::NONE;
  const char* p = code;
  while (*p != '\0' && !out.full) {
    // Set once before any output of this step, so both characters of an added or kept escape point
    // to the place where the local text began.
    out.origin = static_cast<int>(p - code);
    const char c = *p;
    if (CopyUnchangedRun(p, out)) continue;
    if (c == '\\') {
      if (p[1] == '\0') {
        out.Put(c);
        // Ends the whole loop, as no switch encloses it; the backslash was the last character.
        break;
      }
      // The backslash stays when the character means something in either form, so an escaped local
      // letter is still marked as a literal in the canonical code.
      if (IsLocalSpecial(record, p[1]) || IsCanonicalSpecial(p[1])) out.Put('\\');
      out.Put(p[1]);
      p += 2;
      continue;
    }
    // Must come before the letters, or the symbol "DM" would be read as a day and a month. The
    // length test is needed because an empty symbol would match everywhere without moving p and
    // fill the buffer with "$".
    if (currencyLength > 0 && std::strncmp(p, currency, static_cast<std::size_t>(currencyLength)) == 0) {
      out.Put('$');
      p += currencyLength;
      continue;
    }
    const bool dateSepHere = c == dateSep;
    const bool timeSepHere = c == timeSep;
    // One character may serve twice. With "." for both thousands and dates, "d.m.y" becomes
    // "d/m/y" because the d has set the date context, while "#.##0" becomes "#,##0" because no
    // date letter came before it.
    if (c == thousandSep || c == decimalSep) {
      if (context == CodeContext::DATE && dateSepHere) {
        out.Put('/');
      } else if (context == CodeContext::TIME && timeSepHere) {
        out.Put(':');
      } else {
        out.Put(c == thousandSep ? ',' : '.');
      }
      ++p;
      continue;
    }
    if (dateSepHere || timeSepHere) {
      out.Put(dateSepHere ? '/' : ':');
      ++p;
      continue;
    }
    const char capital = Upper(c);
    if (IsLocalLetter(record, LETTER_YEAR, capital)) {
      out.Put('y');
      context = CodeContext::DATE;
    } else if (IsLocalLetter(record, LETTER_MONTH, capital) || IsLocalLetter(record, LETTER_MINUTE, capital)) {
      out.Put('m');
      // A month letter opens a date only when no context is set. After an hour the time context
      // stays, so with "." for both thousands and times "h.m.s" becomes "h:m:s".
      if (context == CodeContext::NONE && IsLocalLetter(record, LETTER_MONTH, capital)) context = CodeContext::DATE;
    } else if (IsLocalLetter(record, LETTER_DAY, capital)) {
      out.Put('d');
      context = CodeContext::DATE;
    } else if (IsLocalLetter(record, LETTER_HOUR, capital)) {
      out.Put('h');
      context = CodeContext::TIME;
    } else if (IsLocalLetter(record, LETTER_SECOND, capital)) {
      out.Put('s');
      context = CodeContext::TIME;
    } else if (c == '#' || c == '0' || c == '?') {
      out.Put(c);
      // A digit placeholder begins a number, so a shared separator after it counts as a number
      // separator again.
      context = CodeContext::NONE;
    } else if (IsCanonicalSpecial(c)) {
      // The character means nothing in the local code but would in the canonical one: y under a
      // year letter J, or "$" where the symbol is "DM". The backslash keeps it a literal.
      out.Put('\\');
      out.Put(c);
    } else {
      out.Put(c);
    }
    ++p;
  }
  return out.Finish();
}

}  // namespace

int DelocalizeFormatCode(const char* code, const LocaleRecord* record, char* buffer, int size) {
  return Delocalize(code, record, buffer, size, nullptr);
}

int LocalPositionOfCanonical(const char* local, const LocaleRecord* record, int position) {
  if (local == nullptr) return 0;
  char canonical[512];  // room for any code the dialog reads (256 characters) and its escapes
  std::int16_t origins[sizeof canonical];
  // With the symbol "DM", the local code "DM 0" gives "$ 0" with origins 0, 2 and 3. Position 1,
  // the blank, therefore leads to 2, and position 3, the canonical end, leads to the local length
  // 4.
  const int n = Delocalize(local, record, canonical, sizeof canonical, origins);
  if (position < 0) return 0;
  if (position < n) return origins[position];
  return static_cast<int>(std::strlen(local));
}
