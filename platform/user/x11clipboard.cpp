// The X side of the clipboard: not connected to the stand-in's clipboard yet.
#include "platform/user/x11int.h"

void StartX11Clipboard() {}
void StopX11Clipboard() {}
bool HandleX11ClipboardEvent(const XEvent&) { return false; }
