// The module's exported entries, declared together: every name that the host and the other modules
// of the system find in QMXSPS50 with GetProcAddress, and nothing else.
//
// The libraries are built with hidden visibility, and the linker's version script of the library
// is made from this file (module/CMakeLists.txt): a function is exported only when it is declared
// here, on a line that starts with QMX_EXPORT (extern "C", default visibility). Each entry is
// defined in the subsystem that owns it. The host's list of the entries it calls (host-app/entries.h) must name
// exactly these: the test Module.ExportsAreTheHostEntries compares the library's dynamic symbols
// with that list. To add an entry: declare it here, define it in its subsystem, add its name there.
#pragma once

#define QMX_EXPORT extern "C" __attribute__((visibility("default")))

// ---- settings (core/settings.cpp) ---------------------------------------------------------------

// Writes the settings back into lifecycle.hostIniPath ("Default Font" excepted). -1 when the file
// does not exist (it is not created); otherwise the result of the last write (non-zero = written).
QMX_EXPORT int BRAXELSAVEDESKTOP();
