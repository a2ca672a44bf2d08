// The module's entries that the host calls, by name: the host finds each with GetProcAddress. The
// module exports exactly these (module/exports.h); the test Module.ExportsAreTheHostEntries
// compares this list with the shared library's dynamic symbols, so a name is added here when the
// module starts to export it.
#pragma once

inline constexpr const char* HOST_MODULE_ENTRIES[] = {
    "BRAXELSAVEDESKTOP",
};
