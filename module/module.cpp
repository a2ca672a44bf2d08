// The module's shared library. Its exported entries are declared together in module/exports.h and
// defined in the subsystems' libraries, which are linked in whole; with hidden visibility and the
// version script made from exports.h, those entries are all that the library exports.
