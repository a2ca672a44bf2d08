// Every exported entry of the module, for a host that calls them: the headers of the subsystems
// that declare them (each with QMX_EXPORT, core/export.h). The module's own files include only the
// header of what they define or call; module/entries.txt lists the names the library exports.
#pragma once

#include "core/fonts.h"
#include "core/settings.h"
#include "exchange/ddelinks.h"
#include "module/hostframe.h"
#include "module/hostif.h"
#include "module/startup.h"
#include "numfmt/formatdialog.h"
#include "numfmt/formattable.h"
#include "numfmt/typedentry.h"
#include "sheetui/tablelife.h"
