// The suite's font library QMXFNT50: the door to a font manager of outline faces. No font manager
// is installed on this system, so the library says so and knows no faces.
#pragma once

#include "platform/types.h"
#include "platform/gdi/gdi.h"

QMX_PLATFORM_API_BEGIN
// 1 when a font manager is present; always 0 here.
int IsFontManagerPresent();
// 1 when the font manager has the face of `font`; 0 without a font manager.
int QueryFontManagerFace(const LOGFONT* font);
QMX_PLATFORM_API_END
