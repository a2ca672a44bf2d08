// Calls of the OLE library that are not built yet: each fails cleanly.
#include "platform/ole/ole.h"
#include "platform/suite/oleui.h"

// Gives every function a body that does nothing, so callers link and get a plain failure: FALSE,
// zero, a null handle or E_NOTIMPL. No arguments are read and no state is kept, so calls may come
// in any order. The same functions have bodies in platform/suite/oleui.cpp, so one program links
// one of the two files.
BOOL OleUIInitialize(HINSTANCE) { return {}; }
BOOL OleUIUninitialize() { return {}; }
UINT OleUIPasteSpecial(OLEUIPASTESPECIAL*) { return {}; }
UINT OleUIInsertObject(OLEUIINSERTOBJECT*) { return {}; }
UINT OleUIEditLinks(OLEUIEDITLINKS*) { return {}; }
BOOL OleUIAddVerbMenu(IOleObject*, const char*, HMENU, UINT, UINT, BOOL, UINT, HMENU*) { return {}; }
void OleUIMetafilePictIconFree(HGLOBAL) {  }
void OleUIDrawHandles(const RECT*, HDC, DWORD, UINT, BOOL) {  }
void OleUIDrawShading(const RECT*, HDC, DWORD, UINT) {  }
// The destination SIZEL is not written, so a caller reads back whatever it held before.
void XformSizeInHimetricToPixels(HDC, const SIZEL*, SIZEL*) {  }
void XformSizeInPixelsToHimetric(HDC, const SIZEL*, SIZEL*) {  }
int XformWidthInHimetricToPixels(HDC, int) { return {}; }
int XformHeightInHimetricToPixels(HDC, int) { return {}; }
int XformWidthInPixelsToHimetric(HDC, int) { return {}; }
int XformHeightInPixelsToHimetric(HDC, int) { return {}; }
// Neither the current aspect nor the changed flag is written; only the result tells that nothing
// happened.
HRESULT OleStdSwitchDisplayAspect(IOleObject*, DWORD*, DWORD, HGLOBAL, BOOL, BOOL, IAdviseSink*, BOOL*) { return E_NOTIMPL; }
void OleStdRegisterAsRunning(IUnknown*, IMoniker*, DWORD*) {  }
void OleStdRevokeAsRunning(DWORD*) {  }
HGLOBAL OleStdGetObjectDescriptorDataFromOleObject(IOleObject*, const char*, DWORD, POINTL) { return {}; }
HGLOBAL OleStdGetObjectDescriptorData(REFCLSID, DWORD, SIZEL, POINTL, DWORD, const char*, const char*) { return {}; }
HRESULT OleStdQueryFormatMedium(const FORMATETC*, DWORD) { return E_NOTIMPL; }
IEnumFORMATETC* OleStdEnumFmtEtc_Create(ULONG, const FORMATETC*) { return nullptr; }
HGLOBAL OleStdGetData(IDataObject*, CLIPFORMAT, DVTARGETDEVICE*, DWORD, STGMEDIUM*) { return {}; }
ULONG OleStdGetLenFilePrefixOfMoniker(IMoniker*) { return {}; }
void OleUIVerbPositionRect(HWND, const RECT*, RECT*) {  }
