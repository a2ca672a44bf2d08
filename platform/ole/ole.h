// The platform's OLE 2 in one header: the component base, structured storage, monikers, the
// data and object interfaces with the Ole calls, the registration database, and the advise
// methods over advise holders.
#pragma once

#include "platform/ole/advise.h"
#include "platform/ole/com.h"
#include "platform/ole/moniker.h"
#include "platform/ole/ole2.h"
#include "platform/ole/regdb.h"
#include "platform/ole/storage.h"

QMX_PLATFORM_API_BEGIN
QMX_PLATFORM_API_END
