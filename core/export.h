// The mark of the module's exported entries. An entry is declared once, with QMX_EXPORT, in the
// header of the subsystem that defines it; its definition sees that declaration and so carries
// default visibility while everything else of the module is hidden. The linker exports exactly the
// names of module/entries.txt, and the test Module.ExportsAreTheHostEntries compares the library's
// dynamic symbols with the host's list.
#pragma once

#define QMX_EXPORT extern "C" __attribute__((visibility("default")))
