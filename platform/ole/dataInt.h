// Inside the OLE library: enumerators over lists, and copies of media.
#pragma once

#include <vector>

#include "platform/ole/ole2.h"

namespace qmxole {

IEnumFORMATETC* NewFormatEnumerator(const std::vector<FORMATETC>& formats);
IEnumSTATDATA* NewStatEnumerator(const std::vector<STATDATA>& entries);
// Each verb's name is copied into the task allocator as it is handed out.
IEnumOLEVERB* NewVerbEnumerator(const std::vector<OLEVERB>& verbs);

HGLOBAL CopyGlobal(HGLOBAL source);
// A METAFILEPICT block with a copy of its metafile.
HGLOBAL CopyMetafilePict(HGLOBAL source);
void FreeMetafilePict(HGLOBAL block);
// A copy of a medium that the copy owns (interfaces get a reference); no pUnkForRelease.
HRESULT CopyMedium(const FORMATETC& format, const STGMEDIUM& source, STGMEDIUM& copy);

}  // namespace qmxole
