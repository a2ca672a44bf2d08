// The clipboard of the USER stand-in: one list of formats, each with its data handle or none yet
// (delayed rendering), in the order they were set; the window that opened it; the owner (the
// window that opened it when it was last emptied).
//
// - OpenClipboard(hwnd) fails while another window has it open (the same window may open it
//   again). CloseClipboard closes it. Only between them do EmptyClipboard, SetClipboardData,
//   GetClipboardData and EnumClipboardFormats act; IsClipboardFormatAvailable and
//   CountClipboardFormats work at any time.
// - EmptyClipboard sends WM_DESTROYCLIPBOARD to the owner (when there is one), frees every data
//   handle and makes the opening window the owner.
// - SetClipboardData(format, handle): the clipboard owns the handle from then on and frees it when
//   the format is emptied or replaced: CF_BITMAP, CF_DSPBITMAP, CF_PALETTE and the GDI object
//   formats (0x0300..0x03FF) with DeleteObject; CF_METAFILEPICT and CF_DSPMETAFILEPICT with
//   DeleteMetaFile of the picture's metafile and GlobalFree of the block; the private formats
//   (0x0200..0x02FF) are the owner's and not freed; every other format is a global block
//   (GlobalFree). A format set again keeps its place in the order. A null handle promises the data:
//   GetClipboardData of such a format sends WM_RENDERFORMAT(format) to the owner, once per promise;
//   the owner answers with SetClipboardData (the clipboard need not be open to it then).
// - When the owner is destroyed while formats are still promised, it receives
//   WM_RENDERALLFORMATS first (it may open, empty, set and close the clipboard then); what stays
//   promised after that is dropped, and the clipboard has no owner any more. A window destroyed
//   while it has the clipboard open closes it.
// - Format numbers are the standard CF_ values or RegisterClipboardFormat's atoms (atom.h), whose
//   names GetClipboardFormatName gives.
//
// The desktop: with a bridge set (SetClipboardBridge, the display backend's), the text of other
// programs comes in and goes out as CF_TEXT in Windows-1252:
// - CloseClipboard after a session that set, replaced or emptied away CF_TEXT calls offerText; the
//   desktop side then reads GetClipboardTextForDesktop (the CF_TEXT held here, rendered first when
//   promised), which is false when there is none.
// - While the clipboard holds no CF_TEXT of its own, IsClipboardFormatAvailable(CF_TEXT) and
//   GetClipboardData(CF_TEXT) ask fetchText for the desktop's text; GetClipboardData gives it as a
//   global block, fetched once while the clipboard is open, that the clipboard frees when it is
//   emptied or closed. That text is not one of the formats held (EnumClipboardFormats and
//   CountClipboardFormats leave it out).
#pragma once

#include <string>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_SYLK = 4;
inline constexpr UINT CF_DIF = 5;
inline constexpr UINT CF_TIFF = 6;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_OWNERDISPLAY = 0x0080;
inline constexpr UINT CF_DSPTEXT = 0x0081;
inline constexpr UINT CF_DSPBITMAP = 0x0082;
inline constexpr UINT CF_DSPMETAFILEPICT = 0x0083;
inline constexpr UINT CF_PRIVATEFIRST = 0x0200;
inline constexpr UINT CF_PRIVATELAST = 0x02FF;
inline constexpr UINT CF_GDIOBJFIRST = 0x0300;
inline constexpr UINT CF_GDIOBJLAST = 0x03FF;

// TRUE when the clipboard is now open for `hwnd` (0 is allowed: the task itself).
BOOL OpenClipboard(HWND hwnd);
// FALSE when it was not open.
BOOL CloseClipboard();
// FALSE when the clipboard is not open.
BOOL EmptyClipboard();
// The handle taken (0 for a promise), or 0 when the clipboard is neither open nor being rendered,
// or the format is 0.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The format's handle (rendered first when promised), or 0 when the clipboard is not open or
// does not hold the format.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The format after `format` in the order set (0: the first); 0 after the last or when not open.
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
// The window that last emptied the clipboard, 0 when none (or it was destroyed).
HWND GetClipboardOwner();
// The window that has the clipboard open, 0 when it is closed or open for the task.
HWND GetOpenClipboardWindow();

// The desktop's clipboard (see above). The calls get `context` back.
struct ClipboardBridge {
  void (*offerText)(void* context);
  bool (*fetchText)(std::string& cp1252, void* context);
  void* context;
};
// Sets the bridge (copied); null: none (headless).
void SetClipboardBridge(const ClipboardBridge* bridge);
// The CF_TEXT the clipboard holds, up to its first NUL (rendered first when promised); false when
// it holds none.
bool GetClipboardTextForDesktop(std::string& cp1252);

QMX_PLATFORM_API_END
