// The module's shared library. Its exported entry points are defined in the subsystems' libraries,
// which are linked in whole, so that every BRAXEL... entry and exported callback is visible here.
