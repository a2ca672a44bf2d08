// The platform stand-in in one header: the Win16 types, KERNEL, USER, GDI, the suite's libraries
// and the host, with one reset of all their state for tests.
#pragma once

#include "platform/types.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/gdi/gdi.h"
#include "platform/suite/suite.h"
#include "platform/host/host.h"
#include "platform/host/paintcalls.h"
#include "platform/suite/paintlibs.h"

QMX_PLATFORM_API_BEGIN

// Tests: resets the whole stand-in: USER and GDI first (windows, menus and objects go without
// messages), then the suite, the host and KERNEL (memory, files, libraries, clock, settings folder).
void ResetPlatformForTests();

QMX_PLATFORM_API_END
