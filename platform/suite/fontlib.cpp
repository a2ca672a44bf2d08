// The font library QMXFNT50 (fontlib.h): no font manager.
#include "platform/suite/fontlib.h"

int IsFontManagerPresent() { return 0; }

int QueryFontManagerFace(const LOGFONT*) { return 0; }
