// The number formats' services and their start.
#include "numfmt/install.h"

#include "core/services.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"

// Hands the sheet core its entry points as function pointers in coreServices; at start the
// calendar names are loaded first, then the settings held in intl.
void InstallNumberFormatServices() {
  coreServices.registerFormatClient = RegisterFormatClient;
  coreServices.unregisterFormatClient = UnregisterFormatClient;
  coreServices.selectFormatClient = SelectFormatClient;
  coreServices.formatNumber = BXFORMATNUMERICDATA;
  coreServices.quotedFormatCode = GetQuotedFormatCode;
}

void StartNumberFormats() {
  LoadCalendarNames();
  ReloadIntlSettings(&intl.settings);
}
