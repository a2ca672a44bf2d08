// The module's shared library. Its exported entries are declared with QMX_EXPORT in the headers of
// the subsystems that define them, and those libraries are linked in whole; with hidden visibility
// and the version script made from module/entries.txt, those entries are all that it exports.
