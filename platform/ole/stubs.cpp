// Calls of the OLE library that are not built yet: each fails cleanly.
#include "platform/ole/ole.h"
#include "platform/suite/oleui.h"

DWORD CoBuildVersion() { return {}; }
HRESULT CoInitialize(IMalloc*) { return E_NOTIMPL; }
void CoUninitialize() {  }
HRESULT CoGetMalloc(DWORD, IMalloc**) { return E_NOTIMPL; }
void* CoTaskMemAlloc(ULONG) { return nullptr; }
void CoTaskMemFree(void*) {  }
HRESULT CoGetClassObject(REFCLSID, DWORD, void*, REFIID, void**) { return E_NOTIMPL; }
HRESULT CoCreateInstance(REFCLSID, IUnknown*, DWORD, REFIID, void**) { return E_NOTIMPL; }
HRESULT CoRegisterClassObject(REFCLSID, IUnknown*, DWORD, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT CoRevokeClassObject(DWORD) { return E_NOTIMPL; }
HRESULT CoLockObjectExternal(IUnknown*, BOOL, BOOL) { return E_NOTIMPL; }
HRESULT CoDisconnectObject(IUnknown*, DWORD) { return E_NOTIMPL; }
void CoFreeUnusedLibraries() {  }
HRESULT CoCreateGuid(GUID*) { return E_NOTIMPL; }
int StringFromGUID2(REFGUID, LPSTR, int) { return {}; }
HRESULT StringFromCLSID(REFCLSID, LPSTR*) { return E_NOTIMPL; }
HRESULT StringFromIID(REFIID, LPSTR*) { return E_NOTIMPL; }
HRESULT CLSIDFromString(LPCSTR, CLSID*) { return E_NOTIMPL; }
HRESULT IIDFromString(LPCSTR, IID*) { return E_NOTIMPL; }
HRESULT CLSIDFromProgID(LPCSTR, CLSID*) { return E_NOTIMPL; }
HRESULT ProgIDFromCLSID(REFCLSID, LPSTR*) { return E_NOTIMPL; }
HRESULT CreateILockBytesOnHGlobal(HGLOBAL, BOOL, ILockBytes**) { return E_NOTIMPL; }
HRESULT GetHGlobalFromILockBytes(ILockBytes*, HGLOBAL*) { return E_NOTIMPL; }
HRESULT CreateStreamOnHGlobal(HGLOBAL, BOOL, IStream**) { return E_NOTIMPL; }
HRESULT GetHGlobalFromStream(IStream*, HGLOBAL*) { return E_NOTIMPL; }
HRESULT StgCreateDocfile(LPCSTR, DWORD, DWORD, IStorage**) { return E_NOTIMPL; }
HRESULT StgCreateDocfileOnILockBytes(ILockBytes*, DWORD, DWORD, IStorage**) { return E_NOTIMPL; }
HRESULT StgOpenStorage(LPCSTR, IStorage*, DWORD, SNB, DWORD, IStorage**) { return E_NOTIMPL; }
HRESULT StgOpenStorageOnILockBytes(ILockBytes*, IStorage*, DWORD, SNB, DWORD, IStorage**) { return E_NOTIMPL; }
HRESULT StgIsStorageFile(LPCSTR) { return E_NOTIMPL; }
HRESULT StgIsStorageILockBytes(ILockBytes*) { return E_NOTIMPL; }
HRESULT ReadClassStg(IStorage*, CLSID*) { return E_NOTIMPL; }
HRESULT WriteClassStg(IStorage*, REFCLSID) { return E_NOTIMPL; }
HRESULT ReadClassStm(IStream*, CLSID*) { return E_NOTIMPL; }
HRESULT WriteClassStm(IStream*, REFCLSID) { return E_NOTIMPL; }
HRESULT WriteFmtUserTypeStg(IStorage*, CLIPFORMAT, LPCSTR) { return E_NOTIMPL; }
HRESULT ReadFmtUserTypeStg(IStorage*, CLIPFORMAT*, LPSTR*) { return E_NOTIMPL; }
HRESULT CreateFileMoniker(LPCSTR, IMoniker**) { return E_NOTIMPL; }
HRESULT CreateItemMoniker(LPCSTR, LPCSTR, IMoniker**) { return E_NOTIMPL; }
HRESULT CreateGenericComposite(IMoniker*, IMoniker*, IMoniker**) { return E_NOTIMPL; }
HRESULT CreateBindCtx(DWORD, IBindCtx**) { return E_NOTIMPL; }
HRESULT MkParseDisplayName(IBindCtx*, LPCSTR, ULONG*, IMoniker**) { return E_NOTIMPL; }
HRESULT BindMoniker(IMoniker*, DWORD, REFIID, void**) { return E_NOTIMPL; }
HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable**) { return E_NOTIMPL; }
HRESULT GetClassFile(LPCSTR, CLSID*) { return E_NOTIMPL; }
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
LONG CountOleObjectsForTests() { return 0; }
void ResetOleForTests() {  }
LONG RegOpenKey(HKEY, const char*, HKEY*) { return ERROR_BADDB; }
LONG RegCreateKey(HKEY, const char*, HKEY*) { return ERROR_BADDB; }
LONG RegCloseKey(HKEY) { return ERROR_BADDB; }
LONG RegDeleteKey(HKEY, const char*) { return ERROR_BADDB; }
LONG RegQueryValue(HKEY, const char*, char*, LONG*) { return ERROR_BADDB; }
LONG RegSetValue(HKEY, const char*, DWORD, const char*, DWORD) { return ERROR_BADDB; }
LONG RegEnumKey(HKEY, DWORD, char*, DWORD) { return ERROR_BADDB; }
BOOL MergeRegistrationFile(const char*) { return {}; }
DWORD GetRegistrationText(char*, DWORD) { return {}; }
void ReloadRegistrationDatabase() {  }
DWORD ParseRegistrationText(const char*, DWORD) { return {}; }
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
