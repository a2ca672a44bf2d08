// The German-style conventions that the number-format tests and fuzz targets render and parse
// under: country 49, currency "DM" after the number (iCurrency 3, iNegCurr 8), letters J M T H M S,
// thousands ".", decimal ",", date ".", time ":". One definition, so that a test and a fuzz target
// exercise the same settings.
#pragma once

#include <cstring>

#include "numfmt/intl.h"

namespace german_locale {

// The conventions as a code's own LocaleRecord.
inline LocaleRecord Record() {
  LocaleRecord record{};
  record.country = 49;
  record.currencyForms = 3 | (8 << 4);
  std::strcpy(record.currency, "DM");
  std::memcpy(record.letters, "JMTHMS", 6);
  record.thousandSep = '.';
  record.decimalSep = ',';
  record.dateSep = '.';
  record.timeSep = ':';
  return record;
}

// The same conventions written over the current settings (day before month in typed dates).
inline void UseAsSettings(IntlSettings* settings) {
  const LocaleRecord record = Record();
  settings->iCountry = record.country;
  settings->iDate = 1;
  settings->iCurrency = record.currencyForms & 0x0F;
  settings->iNegCurr = record.currencyForms >> 4;
  std::strcpy(settings->sCurrency, record.currency);
  settings->thousandSep = record.thousandSep;
  settings->decimalSep = record.decimalSep;
  settings->dateSep = record.dateSep;
  settings->timeSep = record.timeSep;
}

}  // namespace german_locale
