// Inside the OLE library: copying between any two storages, and the storage's test hooks.
#pragma once

#include "platform/ole/storage.h"

namespace qmxole {

// Copies an element (a stream, or a storage with everything below it) of `source` into `target`
// under `newName`, through the interfaces only.
HRESULT CopyElement(IStorage* source, LPCSTR name, bool isStorage, IStorage* target, LPCSTR newName);
// IStorage::CopyTo through the interfaces: the class id, state bits and every element not
// excluded (by name, or all storages for IID_IStorage, all streams for IID_IStream).
HRESULT CopyStorageTo(IStorage* source, DWORD excludedIidCount, const IID* excludedIids, SNB excludedNames,
                      IStorage* target);

}  // namespace qmxole
