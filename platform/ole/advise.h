// The advise methods an object's IOleObject and IDataObject share with every other object that
// keeps its connections in an advise holder: the holder is made on the first Advise and kept
// in the object's own pointer (released by the object). With no holder yet there is no
// connection to break (OLE_E_NOCONNECTION) and nothing to enumerate (S_OK, a null enumerator).
#pragma once

#include "platform/ole/ole2.h"

QMX_PLATFORM_API_BEGIN

namespace qmxole {

HRESULT AdviseThrough(IOleAdviseHolder*& holder, IAdviseSink* sink, DWORD* connection);
HRESULT UnadviseThrough(IOleAdviseHolder* holder, DWORD connection);
HRESULT EnumAdviseThrough(IOleAdviseHolder* holder, IEnumSTATDATA** advises);

// `object` is the data object the holder's sinks are told about.
HRESULT DataAdviseThrough(IDataAdviseHolder*& holder, IDataObject* object, FORMATETC* format, DWORD advf,
                          IAdviseSink* sink, DWORD* connection);
HRESULT DataUnadviseThrough(IDataAdviseHolder* holder, DWORD connection);
HRESULT EnumDataAdviseThrough(IDataAdviseHolder* holder, IEnumSTATDATA** advises);

}  // namespace qmxole

QMX_PLATFORM_API_END
