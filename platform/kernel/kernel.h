// The KERNEL of the platform stand-in: recovery points, memory, profiles, file names, files,
// libraries and the clock. Include this header for any of them.
#pragma once

#include "platform/kernel/catch.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/library.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/names.h"
#include "platform/kernel/profile.h"

QMX_PLATFORM_API_BEGIN
// Tests: resets every KERNEL area: frees all memory, closes files and libraries, forgets instances,
// switches failure injection off, goes back to the real clock, the default settings folder and the
// default drive roots.
void ResetKernelForTests();

QMX_PLATFORM_API_END
