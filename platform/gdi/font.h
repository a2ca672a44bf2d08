// Fonts of the GDI stand-in: logical fonts, their realisation on a device through FreeType and
// fontconfig, metrics, extents, enumeration and text output (included by gdi.h).
//
// The common faces are stood in for, metric for metric, by the Liberation fonts: "Arial" and
// "Helvetica" by Liberation Sans, "Times New Roman" and "Times" by Liberation Serif, "Courier New"
// by Liberation Mono; the display's raster face "System" is Liberation Sans Bold at a 16-pixel
// cell. Every other face that fontconfig lists by family name is a TrueType face of its own; a
// printer adds its device faces (PrinterConfig). A face that a printer lacks is its first device
// face (its default device font); a face that the display lacks falls back by pitch and family
// (fixed or modern: Courier New, roman: Times New Roman, else Arial). Face names match without
// regard to case. Every number comes from the font files: heights, ascents and descents are
// FreeType's size metrics at the realised pixel size, widths its hinted advances.
//
// A font is realised when it is used on a DC: lfHeight is mapped along y to device units (< 0:
// the em height; > 0: the cell height, ascent + descent; 0: 12 points). Metrics and extents are
// computed in device units and mapped back to logical units (widths along x, heights along y).
// Texts are Windows-1252. lfWidth, lfEscapement and lfOrientation are kept but not applied.
#pragma once

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
inline constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  std::int16_t lfHeight;
  std::int16_t lfWidth;
  std::int16_t lfEscapement;
  std::int16_t lfOrientation;
  std::int16_t lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONT) == 50);

struct TEXTMETRIC {
  std::int16_t tmHeight;
  std::int16_t tmAscent;
  std::int16_t tmDescent;
  std::int16_t tmInternalLeading;
  std::int16_t tmExternalLeading;
  std::int16_t tmAveCharWidth;
  std::int16_t tmMaxCharWidth;
  std::int16_t tmWeight;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  std::int16_t tmOverhang;
  std::int16_t tmDigitizedAspectX;
  std::int16_t tmDigitizedAspectY;
};

inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE OEM_CHARSET = 255;

inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_STRING_PRECIS = 1;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_STROKE_PRECIS = 2;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;

inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;

// tmPitchAndFamily: the family in the high four bits; TMPF_FIXED_PITCH set means variable pitch.
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;
inline constexpr BYTE TMPF_DEVICE = 0x08;

// Font types of EnumFonts.
inline constexpr int RASTER_FONTTYPE = 0x0001;
inline constexpr int DEVICE_FONTTYPE = 0x0002;
inline constexpr int TRUETYPE_FONTTYPE = 0x0004;

// A logical font (nothing is looked up until it is used). 0 for a null LOGFONT or a full table.
// The face name is cut at 31 characters.
HFONT CreateFontIndirect(const LOGFONT* font);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                 BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                 BYTE quality, BYTE pitchAndFamily, const char* faceName);

// The metrics of the DC's font as realised on its device, in logical units. FALSE for an invalid DC.
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// The face name of the realised font (at most `size` bytes with the NUL); returns its length.
int GetTextFace(HDC dc, int size, char* faceName);
// The extent of the first `count` characters in the DC's font as MAKELONG(width, height) in
// logical units: the sum of the advances (and the character extra) and tmHeight. 0 for an
// invalid DC; a negative count counts as 0.
DWORD GetTextExtent(HDC dc, const char* text, int count);
BOOL GetTextExtentPoint(HDC dc, const char* text, int count, SIZE* size);
// The advances of characters first to last (logical units) into `widths`. FALSE for an invalid DC.
BOOL GetCharWidth(HDC dc, UINT first, UINT last, int* widths);
// Extra space after every character (logical units); returns the previous value.
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);

inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

// The text alignment (TA_ flags); returns the previous one (0 for an invalid DC).
UINT SetTextAlign(HDC dc, UINT flags);
UINT GetTextAlign(HDC dc);

// Draws `count` characters at the logical point as the text alignment says (with TA_UPDATECP
// from the current position, which then moves by the text's width) in the text colour; when
// OPAQUE the character cells are first filled with the background colour. FALSE for an invalid DC.
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);

inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;
// TextOut with an optional rectangle: ETO_OPAQUE fills it with the background colour first,
// ETO_CLIPPED clips the text to it; `dx` (may be null) gives each character's advance.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const int* dx);

// Calls `callback` for the faces of the DC's device: with `faceName` null once for each face,
// otherwise once for each style (TrueType: regular, bold, italic, bold italic) or size (raster
// device faces) of that face (none when the device has no such face). LOGFONT and TEXTMETRIC are
// in the DC's logical units; the font type is RASTER_FONTTYPE, DEVICE_FONTTYPE and
// TRUETYPE_FONTTYPE combined. A callback result of 0 stops; the result is the last callback
// result (1 when it was never called), 0 for an invalid DC.
using FONTENUMPROC = int (*)(const LOGFONT* font, const TEXTMETRIC* metrics, int fontType, LPARAM data);
int EnumFonts(HDC dc, const char* faceName, FONTENUMPROC callback, LPARAM data);

inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_EXTERNALLEADING = 0x0200;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;

// Draws formatted text in the rectangle (the USER function, here because it is text layout over
// this GDI): lines break at CR, LF or CR LF unless DT_SINGLELINE, and with DT_WORDBREAK also
// between words where a line would pass the rectangle's right edge (a word wider than the line
// stays whole); each line is aligned left, centred or right; DT_VCENTER and DT_BOTTOM place a
// single line; '&' marks no character and "&&" is one '&' unless DT_NOPREFIX; DT_EXPANDTABS
// expands tabs to every eighth average character width; the text is clipped to the rectangle
// unless DT_NOCLIP. Lines are tmHeight apart (plus tmExternalLeading with DT_EXTERNALLEADING).
// DT_CALCRECT draws nothing and sets the rectangle's right and bottom to the text's extent.
// `count` -1 means up to the NUL. Returns the height of the text (logical units), 0 for an
// invalid DC.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format);

// Tests that need exact layout numbers: while on, every font is a fixed-metric font made without
// any font file: for an em of e pixels, tmAscent = e, tmDescent = e / 4 (truncated),
// tmInternalLeading = tmDescent, tmExternalLeading 0, and every character (the space included)
// advances (e + 1) / 2 pixels (bold ones one more); a glyph is a solid box from the baseline up to
// e / 2, one pixel narrower than the advance (none for the space). Face names and fallbacks stay
// as they are; fontconfig's own families are not offered. Forgets the realised fonts;
// ResetGdiForTests turns it off.
void SetFixedMetricFontsForTests(bool on);

QMX_PLATFORM_API_END
