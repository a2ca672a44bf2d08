// The text converter of the link data target (link_data_fuzz.cpp), loaded apart from the target's
// own includes: the converter interface and the table writer name their cell kinds alike.
#include <cstdlib>

#include "exchange/convert/converters.h"

void LoadTextConverterForLinks() {
  if (LoadConverter(QMX_TEXT_CONVERTER) == nullptr) std::abort();
  CollectConverterFormats(&converterState.converters[0], true, &converterState.importFormats);
  if (!HasConverterFormat(1, true)) std::abort();  // CF_TEXT
}
