// The suite's OLE user-interface library QMXOLE50: the Paste Special, Insert Object and Links
// dialogs, the verb menu, and the helpers for pictures, sizes, object descriptors, data and the
// running-object table. The library's entries go by ordinal; a function notes its ordinal where
// callers know it by one.
//
// Keeps: whether it was started (OleUIInitialize), the dialogs' templates made at the start.
// Invariants:
// - Every dialog is modal on its owner and answers OLEUI_OK or OLEUI_CANCEL (OLEUI_ERR_ codes for a
//   record it cannot use: a null record, a missing owner or data object).
// - What the library gives in a global block (icon metafiles, object descriptors) is the
//   caller's; icon metafiles go with OleUIMetafilePictIconFree.
#pragma once

#include <cstdint>

#include "platform/ole/ole2.h"
#include "platform/types.h"

inline constexpr UINT OLEUI_FALSE = 0;
inline constexpr UINT OLEUI_OK = 1;
inline constexpr UINT OLEUI_CANCEL = 2;
inline constexpr UINT OLEUI_ERR_STANDARDMIN = 100;
inline constexpr UINT OLEUI_ERR_STRUCTURENULL = 101;
inline constexpr UINT OLEUI_ERR_HWNDOWNERINVALID = 103;
inline constexpr UINT OLEUI_ERR_DATAOBJECTINVALID = 110;

// Paste entries: flags.
inline constexpr DWORD OLEUIPASTE_PASTEONLY = 0x0000;
inline constexpr DWORD OLEUIPASTE_LINKTYPE1 = 0x0001;
inline constexpr DWORD OLEUIPASTE_LINKTYPE2 = 0x0002;
inline constexpr DWORD OLEUIPASTE_PASTE = 0x0200;
inline constexpr DWORD OLEUIPASTE_LINKANYTYPE = 0x0400;
inline constexpr DWORD OLEUIPASTE_ENABLEICON = 0x0800;

struct OLEUIPASTEENTRY {
  FORMATETC fmtetc;
  const char* lpstrFormatName;  // shown in the list; "%s" is the source's full user type
  const char* lpstrResultText;  // the result line; "%s" the same
  DWORD dwFlags;                // OLEUIPASTE_
  DWORD dwScratchSpace;         // the library's
};

inline constexpr DWORD PSF_SHOWHELP = 0x01;
inline constexpr DWORD PSF_SELECTPASTE = 0x02;
inline constexpr DWORD PSF_SELECTPASTELINK = 0x04;
inline constexpr DWORD PSF_CHECKDISPLAYASICON = 0x08;
inline constexpr DWORD PSF_DISABLEDISPLAYASICON = 0x10;

struct OLEUIPASTESPECIAL {
  DWORD cbStruct;  // not checked: callers set the size of their own era's record
  DWORD dwFlags;   // PSF_, in and out
  HWND hWndOwner;
  const char* lpszCaption;      // null: "Paste Special"
  IDataObject* lpSrcDataObj;    // the clipboard's data object
  OLEUIPASTEENTRY* arrPasteEntries;
  int cPasteEntries;
  UINT* arrLinkTypes;           // the formats that stand for OLEUIPASTE_LINKTYPE1, 2, ...
  int cLinkTypes;
  // Out:
  int nSelectedIndex;           // index into arrPasteEntries
  BOOL fLink;                   // Paste Link was chosen
  HGLOBAL hMetaPict;            // the icon picture when shown as an icon
  SIZEL sizel;
};

inline constexpr DWORD IOF_SHOWHELP = 0x0001;
inline constexpr DWORD IOF_SELECTCREATENEW = 0x0002;
inline constexpr DWORD IOF_SELECTCREATEFROMFILE = 0x0004;
inline constexpr DWORD IOF_CHECKLINK = 0x0008;
inline constexpr DWORD IOF_CHECKDISPLAYASICON = 0x0010;
inline constexpr DWORD IOF_CREATENEWOBJECT = 0x0020;
inline constexpr DWORD IOF_CREATEFILEOBJECT = 0x0040;
inline constexpr DWORD IOF_CREATELINKOBJECT = 0x0080;
inline constexpr DWORD IOF_DISABLELINK = 0x0100;
inline constexpr DWORD IOF_VERIFYSERVERSEXIST = 0x0200;
inline constexpr DWORD IOF_DISABLEDISPLAYASICON = 0x0400;

struct OLEUIINSERTOBJECT {
  DWORD cbStruct;
  DWORD dwFlags;  // IOF_, in and out: IOF_SELECTCREATENEW on return means a new object
  HWND hWndOwner;
  const char* lpszCaption;  // null: "Insert Object"
  CLSID clsid;              // out: the class chosen for a new object
  char* lpszFile;           // in and out: the file of "Create from File"
  UINT cchFile;
  UINT cClsidExclude;       // classes left out of the list
  const CLSID* lpClsidExclude;
  HGLOBAL hMetaPict;        // out: the icon picture when shown as an icon
};

using OLEUILINK = std::uintptr_t;  // a link as the container names it to the dialog; 0: none

inline constexpr IID IID_IOleUILinkContainer{0x00021114, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IOleUILinkContainer : public IUnknown {
 public:
  virtual OLEUILINK GetNextLink(OLEUILINK link) = 0;
  virtual HRESULT SetLinkUpdateOptions(OLEUILINK link, DWORD options) = 0;
  virtual HRESULT GetLinkUpdateOptions(OLEUILINK link, DWORD* options) = 0;
  virtual HRESULT SetLinkSource(OLEUILINK link, char* displayName, ULONG fileNameLength, ULONG* eaten,
                                BOOL validate) = 0;
  virtual HRESULT GetLinkSource(OLEUILINK link, char** displayName, ULONG* fileNameLength, char** fullType,
                                char** shortType, BOOL* sourceAvailable, BOOL* selected) = 0;
  virtual HRESULT OpenLinkSource(OLEUILINK link) = 0;
  virtual HRESULT UpdateLink(OLEUILINK link, BOOL errorMessage, BOOL reserved) = 0;
  virtual HRESULT CancelLink(OLEUILINK link) = 0;

 protected:
  ~IOleUILinkContainer() = default;
};

struct OLEUIEDITLINKS {
  DWORD cbStruct;
  DWORD dwFlags;
  HWND hWndOwner;
  const char* lpszCaption;  // null: "Links"
  IOleUILinkContainer* lpOleUILinkContainer;
};

// OleUIDrawHandles flags and OleUIDrawShading flags.
inline constexpr DWORD OLEUI_HANDLES_USEINVERSE = 0x01;
inline constexpr DWORD OLEUI_HANDLES_NOBORDER = 0x02;
inline constexpr DWORD OLEUI_HANDLES_INSIDE = 0x04;
inline constexpr DWORD OLEUI_SHADE_FULLRECT = 1;
inline constexpr DWORD OLEUI_SHADE_BORDERIN = 2;
inline constexpr DWORD OLEUI_SHADE_BORDEROUT = 3;

QMX_PLATFORM_API_BEGIN

// Start and end; OleUIUninitialize gives TRUE when this was the last end.
BOOL OleUIInitialize(HINSTANCE instance);
BOOL OleUIUninitialize();

UINT OleUIPasteSpecial(OLEUIPASTESPECIAL* record);
UINT OleUIInsertObject(OLEUIINSERTOBJECT* record);
UINT OleUIEditLinks(OLEUIEDITLINKS* record);

// Adds the object's verbs (IOleObject::EnumVerbs, else the registration database) to `menu` at
// `position`: one verb as the item "<verb> <short type> Object" with id idFirst + verb, several
// as a popup "<short type> Object" with one item each; with no object a greyed "Object" item.
// `shortType` null: the object's USERCLASSTYPE_SHORT. The popup, when one was made, in *popup.
BOOL OleUIAddVerbMenu(IOleObject* object, const char* shortType, HMENU menu, UINT position, UINT idFirst,
                      BOOL addConvert, UINT idConvert, HMENU* popup);
// Frees a METAFILEPICT block with its metafile.
void OleUIMetafilePictIconFree(HGLOBAL metafilePict);

// Ordinal 61: the eight sizing handles (squares of `size` device pixels, inside the rectangle
// with OLEUI_HANDLES_INSIDE) and, unless OLEUI_HANDLES_NOBORDER, a frame; with `draw` FALSE or
// OLEUI_HANDLES_USEINVERSE they are inverted (a second call takes them away).
void OleUIDrawHandles(const RECT* rect, HDC dc, DWORD flags, UINT size, BOOL draw);
// Ordinal 62: the hatching of an open object over the rectangle (OLEUI_SHADE_FULLRECT) or a band of
// `width` inside or outside it.
void OleUIDrawShading(const RECT* rect, HDC dc, DWORD flags, UINT width);

// HIMETRIC (0.01 mm) and device pixels of `dc` (0: the screen): ordinal 74 the size, 78 a width,
// 80 a height; the other way round for the pixel forms.
void XformSizeInHimetricToPixels(HDC dc, const SIZEL* himetric, SIZEL* pixels);
void XformSizeInPixelsToHimetric(HDC dc, const SIZEL* pixels, SIZEL* himetric);
int XformWidthInHimetricToPixels(HDC dc, int himetric);
int XformHeightInHimetricToPixels(HDC dc, int himetric);
int XformWidthInPixelsToHimetric(HDC dc, int pixels);
int XformHeightInPixelsToHimetric(HDC dc, int pixels);

// Ordinal 93: switches an object between its content and icon aspects: caches `newAspect` (with the
// icon picture `metafilePict` for DVASPECT_ICON), uncaches the old aspect when `deleteOld`, moves the
// view advise to `sink` when `setupViewAdvise`, and tells *changed whether the view must be redrawn.
HRESULT OleStdSwitchDisplayAspect(IOleObject* object, DWORD* currentAspect, DWORD newAspect,
                                  HGLOBAL metafilePict, BOOL deleteOld, BOOL setupViewAdvise,
                                  IAdviseSink* sink, BOOL* changed);
// Ordinal 95: registers `object` as running under `moniker` in the running-object table.
void OleStdRegisterAsRunning(IUnknown* object, IMoniker* moniker, DWORD* registration);
// Ordinal 96: revokes the registration (when not 0) and sets it to 0.
void OleStdRevokeAsRunning(DWORD* registration);
// Ordinal 100: an "Object Descriptor" block for the object: its class, user type, misc status,
// `aspect`, its extent (IOleObject::GetExtent, HIMETRIC) and `pointl`; `sourceName` (may be null)
// as the source of the copy. 0 when the block cannot be made.
HGLOBAL OleStdGetObjectDescriptorDataFromOleObject(IOleObject* object, const char* sourceName, DWORD aspect,
                                                   POINTL pointl);
// The same block from its parts.
HGLOBAL OleStdGetObjectDescriptorData(REFCLSID clsid, DWORD aspect, SIZEL sizel, POINTL pointl, DWORD status,
                                      const char* fullUserType, const char* sourceName);
// Ordinal 105: S_OK when the format's tymed includes `tymed`, else DV_E_TYMED (DV_E_FORMATETC for a
// null format).
HRESULT OleStdQueryFormatMedium(const FORMATETC* format, DWORD tymed);
// Ordinal 126: an enumerator over copies of `count` formats; null when it cannot be made.
IEnumFORMATETC* OleStdEnumFmtEtc_Create(ULONG count, const FORMATETC* formats);
// GetData of {format, target, aspect, -1, TYMED_HGLOBAL} into *medium; the medium's block, or 0
// (the medium then is TYMED_NULL).
HGLOBAL OleStdGetData(IDataObject* data, CLIPFORMAT format, DVTARGETDEVICE* target, DWORD aspect,
                      STGMEDIUM* medium);
// The length of the file part of a moniker's display name: the whole name for a file moniker, the
// first part's for a composite that begins with one, else 0.
ULONG OleStdGetLenFilePrefixOfMoniker(IMoniker* moniker);
// The position rectangle of DoVerb for an object shown in `objectRect` (client coordinates of
// `window`): the same rectangle in screen coordinates.
void OleUIVerbPositionRect(HWND window, const RECT* objectRect, RECT* position);

QMX_PLATFORM_API_END
