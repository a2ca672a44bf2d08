// Link data through the converters (module/links.h).
#include "exchange/convert/converters.h"
#include "module/links.h"

bool IsConverterImportFormat(WORD format) { return HasConverterFormat(format, true); }

bool ImportLinkDataViaConverter(HGLOBAL block, WORD format) { return ImportBlockViaConverter(format, block, 1) != 0; }
