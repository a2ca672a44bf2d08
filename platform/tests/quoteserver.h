// The DDE server "QUOTE" that the tests script: the one the host stand-in offers a person.
#pragma once

#include "platform/host/quoteserver.h"
