// Calls of the OLE library that are not built yet: each fails cleanly.
#include "platform/ole/ole.h"
#include "platform/suite/oleui.h"

DWORD OleBuildVersion() { return {}; }
HRESULT OleInitialize(IMalloc*) { return E_NOTIMPL; }
void OleUninitialize() {  }
HRESULT OleCreate(REFCLSID, REFIID, DWORD, FORMATETC*, IOleClientSite*, IStorage*, void**) { return E_NOTIMPL; }
HRESULT OleCreateFromFile(REFCLSID, LPCSTR, REFIID, DWORD, FORMATETC*, IOleClientSite*, IStorage*, void**) { return E_NOTIMPL; }
HRESULT OleCreateFromData(IDataObject*, REFIID, DWORD, FORMATETC*, IOleClientSite*, IStorage*, void**) { return E_NOTIMPL; }
HRESULT OleCreateLinkFromData(IDataObject*, REFIID, DWORD, FORMATETC*, IOleClientSite*, IStorage*, void**) { return E_NOTIMPL; }
HRESULT OleCreateLink(IMoniker*, REFIID, DWORD, FORMATETC*, IOleClientSite*, IStorage*, void**) { return E_NOTIMPL; }
HRESULT OleCreateLinkToFile(LPCSTR, REFIID, DWORD, FORMATETC*, IOleClientSite*, IStorage*, void**) { return E_NOTIMPL; }
HRESULT OleCreateStaticFromData(IDataObject*, REFIID, DWORD, FORMATETC*, IOleClientSite*, IStorage*, void**) { return E_NOTIMPL; }
HRESULT OleCreateDefaultHandler(REFCLSID, IUnknown*, REFIID, void**) { return E_NOTIMPL; }
HRESULT OleLoad(IStorage*, REFIID, IOleClientSite*, void**) { return E_NOTIMPL; }
HRESULT OleSave(IPersistStorage*, IStorage*, BOOL) { return E_NOTIMPL; }
HRESULT OleSetContainedObject(IUnknown*, BOOL) { return E_NOTIMPL; }
HRESULT OleRun(IUnknown*) { return E_NOTIMPL; }
BOOL OleIsRunning(IOleObject*) { return {}; }
HRESULT OleLockRunning(IUnknown*, BOOL, BOOL) { return E_NOTIMPL; }
HRESULT OleDraw(IUnknown*, DWORD, HDC, const RECT*) { return E_NOTIMPL; }
HRESULT OleQueryCreateFromData(IDataObject*) { return E_NOTIMPL; }
HRESULT OleQueryLinkFromData(IDataObject*) { return E_NOTIMPL; }
HANDLE OleDuplicateData(HANDLE, CLIPFORMAT, UINT) { return {}; }
HRESULT OleRegGetUserType(REFCLSID, DWORD, LPSTR*) { return E_NOTIMPL; }
HRESULT OleRegGetMiscStatus(REFCLSID, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT OleRegEnumVerbs(REFCLSID, IEnumOLEVERB**) { return E_NOTIMPL; }
HRESULT OleRegEnumFormatEtc(REFCLSID, DWORD, IEnumFORMATETC**) { return E_NOTIMPL; }
void ReleaseStgMedium(STGMEDIUM*) {  }
HRESULT CreateOleAdviseHolder(IOleAdviseHolder**) { return E_NOTIMPL; }
HRESULT CreateDataAdviseHolder(IDataAdviseHolder**) { return E_NOTIMPL; }
HRESULT CreateFormatEnumerator(ULONG, const FORMATETC*, IEnumFORMATETC**) { return E_NOTIMPL; }
HRESULT OleSetClipboard(IDataObject*) { return E_NOTIMPL; }
HRESULT OleGetClipboard(IDataObject**) { return E_NOTIMPL; }
HRESULT OleFlushClipboard() { return E_NOTIMPL; }
HRESULT OleIsCurrentClipboard(IDataObject*) { return E_NOTIMPL; }
HRESULT RegisterDragDrop(HWND, IDropTarget*) { return E_NOTIMPL; }
HRESULT RevokeDragDrop(HWND) { return E_NOTIMPL; }
HRESULT DoDragDrop(IDataObject*, IDropSource*, DWORD, DWORD*) { return E_NOTIMPL; }
void ResetOleForTests() {  }
BOOL OleUIInitialize(HINSTANCE) { return {}; }
BOOL OleUIUninitialize() { return {}; }
UINT OleUIPasteSpecial(OLEUIPASTESPECIAL*) { return {}; }
UINT OleUIInsertObject(OLEUIINSERTOBJECT*) { return {}; }
UINT OleUIEditLinks(OLEUIEDITLINKS*) { return {}; }
BOOL OleUIAddVerbMenu(IOleObject*, const char*, HMENU, UINT, UINT, BOOL, UINT, HMENU*) { return {}; }
void OleUIMetafilePictIconFree(HGLOBAL) {  }
void OleUIDrawHandles(const RECT*, HDC, DWORD, UINT, BOOL) {  }
void OleUIDrawShading(const RECT*, HDC, DWORD, UINT) {  }
void XformSizeInHimetricToPixels(HDC, const SIZEL*, SIZEL*) {  }
void XformSizeInPixelsToHimetric(HDC, const SIZEL*, SIZEL*) {  }
int XformWidthInHimetricToPixels(HDC, int) { return {}; }
int XformHeightInHimetricToPixels(HDC, int) { return {}; }
int XformWidthInPixelsToHimetric(HDC, int) { return {}; }
int XformHeightInPixelsToHimetric(HDC, int) { return {}; }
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
