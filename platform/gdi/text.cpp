// Fonts and text on a DC: metrics and extents mapped back to logical units, text output through
// the device, and the enumeration of the device's faces.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gdi/gdiInt.h"

namespace {

// Measures and draws text in device pixels and hands sizes back in logical units, clamped to 16
// bits. TextOut and ExtTextOut share OutputText, which places the text by the DC's alignment,
// mapping and current position before the device draws it. DrawText sits on top: it splits text
// into lines, measures them with GetTextExtentPoint and draws them with ExtTextOut. The DC's
// attributes are the shared state, so a change of mapping, alignment or character extra affects
// the calls after it.
std::int16_t LogicalWidth(const Mapping& m, int pixels) { return ClampToShort(std::abs(m.LengthToLogicalX(pixels))); }
// The sign is dropped so that a mapping whose y axis runs upward still gives a positive height.
std::int16_t LogicalHeight(const Mapping& m, int pixels) {
  return ClampToShort(std::abs(m.LengthToLogicalY(pixels)));
}

TEXTMETRIC ToLogicalMetrics(const Mapping& m, const TEXTMETRIC& device) {
  // Starting from a copy lets the fields that are not lengths, such as weight and italic, pass
  // through unconverted.
  TEXTMETRIC tm = device;
  tm.tmHeight = LogicalHeight(m, device.tmHeight);
  tm.tmAscent = LogicalHeight(m, device.tmAscent);
  tm.tmDescent = LogicalHeight(m, device.tmDescent);
  tm.tmInternalLeading = LogicalHeight(m, device.tmInternalLeading);
  tm.tmExternalLeading = LogicalHeight(m, device.tmExternalLeading);
  tm.tmAveCharWidth = LogicalWidth(m, device.tmAveCharWidth);
  tm.tmMaxCharWidth = LogicalWidth(m, device.tmMaxCharWidth);
  tm.tmOverhang = LogicalWidth(m, device.tmOverhang);
  return tm;
}

// The advances of the characters in device pixels, with the character extra (at most 32767
// pixels either way); their sum, saturated at ±2^28.
int MeasureDevice(DcRecord& dc, RealizedFont& font, const char* text, int count, std::vector<int>* advances) {
  // The character extra is stored in logical units and is scaled here, at each measurement, so it
  // follows the mapping in force.
  const int extra = std::clamp(dc.attributes.mapping.LengthToDeviceX(dc.attributes.charExtra), -32767, 32767);
  long long width = 0;
  for (int i = 0; i < count; ++i) {
    // The cast keeps characters above 127 from becoming negative where char is signed.
    const int advance = font.Advance(static_cast<BYTE>(text[i])) + extra;
    if (advances != nullptr) advances->push_back(advance);
    // Clamping at each step, not only at the end, keeps the sum within int however long the text
    // is.
    width = std::clamp(width + advance, -(1LL << 28), 1LL << 28);
  }
  return static_cast<int>(width);
}

bool OutputText(HDC handle, int x, int y, UINT options, const RECT* rect, const char* text, int count, const int* dx) {
  DcRecord* dc = FindDc(handle);
  if (dc == nullptr || (text == nullptr && count > 0)) return false;
  count = std::max(count, 0);
  // A call taken by the metafile recording ends here, before a font is realized or the position
  // update below is reached.
  if (RecordMetaText(*dc, x, y, options, rect, text, count, dx)) return true;
  RealizedFont* font = RealizeDcFont(*dc);
  if (font == nullptr) return false;
  DcAttributes& a = dc->attributes;
  const Mapping& m = a.mapping;
  TextDraw draw;
  draw.text = text;
  draw.count = count;
  draw.font = font;
  // Given advances replace both the font's widths and the character extra. dx must hold count
  // entries in logical units.
  if (dx != nullptr) {
    long long width = 0;
    for (int i = 0; i < count; ++i) {
      draw.advances.push_back(std::clamp(m.LengthToDeviceX(dx[i]), -32767, 32767));
      width = std::clamp(width + draw.advances.back(), -(1LL << 28), 1LL << 28);
    }
    draw.width = static_cast<int>(width);
  } else {
    draw.width = MeasureDevice(*dc, *font, text, count, &draw.advances);
  }
  const bool updateCp = (a.textAlign & TA_UPDATECP) != 0;
  // With TA_UPDATECP the text starts at the DC's current position and the caller's x and y are
  // ignored.
  const int refX = m.ToDeviceX(updateCp ? a.x : x);
  const int refY = m.ToDeviceY(updateCp ? a.y : y);
  // TA_CENTER (6) contains the bit of TA_RIGHT (2), so it serves as the mask and the result is
  // compared for equality. TA_BASELINE (24) does the same for TA_BOTTOM (8): an alignment of 26
  // splits into 2 and 24, right and baseline.
  const UINT horizontal = a.textAlign & TA_CENTER;
  // With refX 100 and a width of 41, centred text starts at 80, right-aligned text at 59 and
  // left-aligned text at 100.
  draw.x = horizontal == TA_CENTER ? refX - draw.width / 2 : horizontal == TA_RIGHT ? refX - draw.width : refX;
  const UINT vertical = a.textAlign & TA_BASELINE;
  const int ascent = font->metrics.tmAscent;
  const int descent = font->metrics.tmDescent;
  // draw.y is the baseline. With refY 50, ascent 12 and descent 4 it is 50 for TA_BASELINE, 46 for
  // TA_BOTTOM and 62 for top alignment.
  draw.y = vertical == TA_BASELINE ? refY : vertical == TA_BOTTOM ? refY - descent : refY + ascent;
  if (rect != nullptr && (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0) {
    const DevRect corners = ToDeviceRect(*dc, rect->left, rect->top, rect->right, rect->bottom);
    // A mapping with a reversed axis can swap the corners, and a swapped rectangle would count as
    // empty.
    const DevRect area = NormaliseDevRect(corners.left, corners.top, corners.right, corners.bottom);
    draw.opaque = (options & ETO_OPAQUE) != 0;
    if (draw.opaque) draw.opaqueRect = area;
    draw.clipped = (options & ETO_CLIPPED) != 0;
    if (draw.clipped) draw.clipRect = area;
  }
  // The background mode fills just the text's own cell, and only when ETO_OPAQUE has not already
  // set a rectangle to fill.
  if (!draw.opaque && a.bkMode == OPAQUE) {
    draw.opaque = true;
    draw.opaqueRect = DevRect{draw.x, draw.y - ascent, draw.x + draw.width, draw.y + descent};
  }
  if (updateCp) {
    // Unlike in LogicalWidth the sign is kept, so under a reversed x axis the position still moves
    // the way the text runs.
    const int logicalWidth = m.LengthToLogicalX(draw.width);
    // Right-aligned text moves the position left, left-aligned text moves it right, and centred
    // text leaves it alone.
    if (horizontal == TA_RIGHT) {
      a.x = std::clamp(a.x - logicalWidth, -32768, 32767);
    } else if (horizontal != TA_CENTER) {
      a.x = std::clamp(a.x + logicalWidth, -32768, 32767);
    }
  }
  // The position has been updated by now, so it advances even on a device that does not draw.
  if (dc->device->Draws()) {
    RectList clip;
    const PaintState state = MakePaintState(handle, *dc, &clip);
    dc->device->Text(state, draw);
  }
  return true;
}

LOGFONT EnumeratedLogFont(const FaceEntry& face, const TEXTMETRIC& tm) {
  LOGFONT font{};
  // A positive lfHeight means the cell height, which is what tmHeight holds; the request in
  // EnumFonts uses a negative one for the em height.
  font.lfHeight = tm.tmHeight;
  font.lfWidth = tm.tmAveCharWidth;
  font.lfWeight = tm.tmWeight;
  font.lfItalic = tm.tmItalic;
  font.lfCharSet = ANSI_CHARSET;
  font.lfOutPrecision = (face.fontType & TRUETYPE_FONTTYPE) ? 3 : OUT_STRING_PRECIS;  // OUT_STROKE_PRECIS
  font.lfClipPrecision = CLIP_STROKE_PRECIS;
  font.lfQuality = (face.fontType & TRUETYPE_FONTTYPE) ? PROOF_QUALITY : DRAFT_QUALITY;
  font.lfPitchAndFamily = face.pitchAndFamily;
  // The structure starts zeroed and the last byte is not copied to, so a long name stays
  // terminated.
  std::strncpy(font.lfFaceName, face.name.c_str(), LF_FACESIZE - 1);
  return font;
}

}  // namespace

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || metrics == nullptr) return FALSE;
  RealizedFont* font = RealizeDcFont(*record);
  if (font == nullptr) return FALSE;
  *metrics = ToLogicalMetrics(record->attributes.mapping, font->metrics);
  return TRUE;
}

int GetTextFace(HDC dc, int size, char* faceName) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr) return 0;
  RealizedFont* font = RealizeDcFont(*record);
  if (font == nullptr) return 0;
  const std::string& name = font->face.name;
  // Without a buffer the full length of the name is returned, not counting the terminator.
  if (faceName == nullptr || size <= 0) return static_cast<int>(name.size());
  // One byte is kept for the terminator: a name of 7 characters in a buffer of 5 is cut to 4, and
  // 4 is returned.
  const std::size_t length = std::min(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(faceName, name.data(), length);
  faceName[length] = '\0';
  return static_cast<int>(length);
}

BOOL GetTextExtentPoint(HDC dc, const char* text, int count, SIZE* size) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || size == nullptr || (text == nullptr && count > 0)) return FALSE;
  RealizedFont* font = RealizeDcFont(*record);
  if (font == nullptr) return FALSE;
  // A negative count measures as no text, giving width 0 with the font's full height.
  const int width = MeasureDevice(*record, *font, text, std::max(count, 0), nullptr);
  const Mapping& m = record->attributes.mapping;
  *size = SIZE{LogicalWidth(m, width), LogicalHeight(m, font->metrics.tmHeight)};
  return TRUE;
}

// Packs the width into the low word and the height into the high word: 80 by 16 gives 16 * 65536 +
// 80 = 1048656. A failure gives 0.
DWORD GetTextExtent(HDC dc, const char* text, int count) {
  SIZE size{};
  if (!GetTextExtentPoint(dc, text, count, &size)) return 0;
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
}

// widths needs last - first + 1 entries. These are the font's own advances, without the character
// extra that GetTextExtentPoint adds.
BOOL GetCharWidth(HDC dc, UINT first, UINT last, int* widths) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || widths == nullptr || first > last || last > 255) return FALSE;
  RealizedFont* font = RealizeDcFont(*record);
  if (font == nullptr) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    widths[c - first] = LogicalWidth(record->attributes.mapping, font->Advance(static_cast<BYTE>(c)));
  }
  return TRUE;
}

int SetTextCharacterExtra(HDC dc, int extra) {
  return SetAttribute(dc, extra, 0, [](DcAttributes& a) -> int& { return a.charExtra; });
}
int GetTextCharacterExtra(HDC dc) {
  return GetAttribute(dc, 0, [](DcAttributes& a) -> int& { return a.charExtra; });
}

UINT SetTextAlign(HDC dc, UINT flags) {
  return SetAttribute(dc, flags, UINT{0}, [](DcAttributes& a) -> UINT& { return a.textAlign; });
}
UINT GetTextAlign(HDC dc) {
  return GetAttribute(dc, UINT{0}, [](DcAttributes& a) -> UINT& { return a.textAlign; });
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  return OutputText(dc, x, y, 0, nullptr, text, count, nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count, const int* dx) {
  return OutputText(dc, x, y, options, rect, text, count, dx) ? TRUE : FALSE;
}

// Without a name, reports each face once; with a name, reports the sizes or styles of that one
// face. Returns the callback's last value, which is 0 when it stopped the enumeration, or 1 when
// it was not called. Bad arguments also give 0.
int EnumFonts(HDC dc, const char* faceName, FONTENUMPROC callback, LPARAM data) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || callback == nullptr) return 0;
  const FontDevice device = FontDeviceOf(*record);
  const std::vector<FaceEntry> faces = ListFaces(device);
  const Mapping& m = record->attributes.mapping;
  int result = 1;
  // Calls back for one face at one em height and style; false when the callback stopped.
  auto report = [&](const FaceEntry& face, int em, bool bold, bool italic) {
    LOGFONT request{};
    request.lfHeight = ClampToShort(-em);
    request.lfWeight = static_cast<std::int16_t>(bold ? FW_BOLD : FW_NORMAL);
    request.lfItalic = italic ? 1 : 0;
    request.lfPitchAndFamily = face.pitchAndFamily;
    std::strncpy(request.lfFaceName, face.name.c_str(), LF_FACESIZE - 1);
    const std::shared_ptr<RealizedFont> font = RealizeFont(request, -em, device);
    // A face that cannot be realized is passed over, and the enumeration goes on.
    if (font == nullptr) return true;
    const TEXTMETRIC tm = ToLogicalMetrics(m, font->metrics);
    const LOGFONT logFont = EnumeratedLogFont(face, tm);
    result = callback(&logFont, &tm, face.fontType, data);
    return result != 0;
  };
  // Faces without fixed heights are shown at 12 points: at 96 pixels per inch that is 12 * 96 / 72
  // = 16 pixels.
  const int defaultEm = MulDiv(12, device.logPixelsY, 72);
  for (const FaceEntry& face : faces) {
    if (faceName != nullptr && !SameNameNoCase(face.name.c_str(), faceName)) continue;
    if (faceName == nullptr) {
      if (!report(face, face.emHeights.empty() ? defaultEm : face.emHeights.front(), face.bold, false)) break;
      continue;
    }
    if (!face.emHeights.empty()) {
      for (int em : face.emHeights) {
        if (!report(face, em, face.bold, false)) return result;
      }
    } else {
      // Bit 0 is bold and bit 1 is italic, so the order is regular, bold, italic, bold italic.
      for (int style = 0; style < 4; ++style) {
        if (!report(face, defaultEm, (style & 1) != 0, (style & 2) != 0)) return result;
      }
    }
    // Only the first face with a matching name is reported.
    break;
  }
  return result;
}

namespace {

// One line of DrawText: its characters (prefix marks removed, tabs expanded) and width.
struct TextLine {
  std::string text;
  // In logical units, like the rectangle that DrawText compares it with.
  int width = 0;
};

int LogicalTextWidth(HDC dc, const std::string& text) {
  // Stays zero when the measurement fails, so the width is then 0.
  SIZE size{};
  GetTextExtentPoint(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Removes the prefix marks and expands tabs of one piece of text.
std::string CleanLine(const char* begin, const char* end, UINT format, int tabWidth, HDC dc) {
  std::string out;
  for (const char* p = begin; p < end; ++p) {
    // A doubled mark becomes one character and a single mark is dropped: "&Save && E&xit" becomes
    // "Save & Exit".
    if (*p == '&' && (format & DT_NOPREFIX) == 0) {
      if (p + 1 < end && p[1] == '&') {
        out += '&';
        ++p;
      }
      continue;
    }
    if (*p == '\t' && (format & DT_EXPANDTABS) != 0 && tabWidth > 0) {
      // Adds at least one blank, then more until the width is a multiple of tabWidth: with blanks
      // 6 wide and stops every 48, text 12 wide gets 6 blanks. The width may never hit a multiple
      // exactly, so the length limit ends the loop.
      do {
        out += ' ';
      } while (LogicalTextWidth(dc, out) % tabWidth != 0 && out.size() < 255);
      continue;
    }
    out += *p;
  }
  return out;
}

}  // namespace

// Works in two passes: the text is first split into cleaned, measured lines, then either the
// rectangle is computed or the lines are drawn. Returns the height of all lines, or 0 when the
// arguments or the font fail.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
  DcRecord* record = FindDc(dc);
  if (record == nullptr || rect == nullptr || (text == nullptr && count != 0)) return 0;
  // A negative count means the text is zero-terminated.
  if (count < 0) count = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  TEXTMETRIC tm{};
  if (!GetTextMetrics(dc, &tm)) return 0;
  const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) != 0 ? tm.tmExternalLeading : 0);
  const int tabWidth = 8 * tm.tmAveCharWidth;
  const int available = rect->right - rect->left;
  const bool single = (format & DT_SINGLELINE) != 0;

  std::vector<TextLine> lines;
  const char* end = text + count;
  const char* p = text;
  // The test includes p == end so that empty text still makes one line and has a line's height.
  while (p <= end) {
    const char* lineEnd = p;
    // A single line takes the whole text, with any line breaks left in it, and is not word-broken.
    if (single) {
      lineEnd = end;
    } else {
      while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    }
    // Word breaking: take words while the line fits; a first word always goes on the line.
    const char* cut = lineEnd;
    if ((format & DT_WORDBREAK) != 0 && !single) {
      const char* q = p;
      const char* lastFit = nullptr;
      while (q < lineEnd) {
        const char* wordEnd = q;
        while (wordEnd < lineEnd && *wordEnd == ' ') ++wordEnd;
        while (wordEnd < lineEnd && *wordEnd != ' ') ++wordEnd;
        // The line is measured again from its start for each added word, because tab stops depend
        // on what stands before them. With 50 available and characters 6 wide, "one two" (42) fits
        // and "one two three" (78) does not, so the cut falls after "two".
        const int width = LogicalTextWidth(dc, CleanLine(p, wordEnd, format, tabWidth, dc));
        // A first word wider than the rectangle is still accepted; otherwise the cut could not
        // move forward.
        if (width > available && lastFit != nullptr) break;
        lastFit = wordEnd;
        q = wordEnd;
      }
      if (lastFit != nullptr) cut = lastFit;
    }
    TextLine line;
    line.text = CleanLine(p, cut, format, tabWidth, dc);
    line.width = LogicalTextWidth(dc, line.text);
    lines.push_back(line);
    if (cut < lineEnd) {
      p = cut;
      while (p < lineEnd && *p == ' ') ++p;  // the blanks at a word break go with it
      continue;
    }
    if (lineEnd >= end) break;
    // A carriage return followed by a line feed is one break; either alone is also one.
    p = lineEnd + ((*lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n') ? 2 : 1);
    if (p > end) break;
  }

  const int height = lineHeight * static_cast<int>(lines.size());
  // Only right and bottom are changed, and nothing is drawn: left 10 with a widest line of 80
  // gives right 90.
  if ((format & DT_CALCRECT) != 0) {
    int widest = 0;
    for (const TextLine& line : lines) widest = std::max(widest, line.width);
    rect->right = ClampToShort(static_cast<long long>(rect->left) + widest);
    rect->bottom = ClampToShort(static_cast<long long>(rect->top) + height);
    return height;
  }
  int y = rect->top;
  // Vertical placement applies to single lines only, and DT_BOTTOM wins over DT_VCENTER. In a
  // rectangle from 0 to 40 with a line height of 16, y is 12 when centred and 24 at the bottom.
  if (single && (format & DT_VCENTER) != 0) y = (rect->top + rect->bottom - lineHeight) / 2;
  if (single && (format & DT_BOTTOM) != 0) y = rect->bottom - lineHeight;
  // The positions below are top left corners, so the DC's alignment is replaced for the loop. This
  // also clears TA_UPDATECP, under which x and y would be ignored.
  const UINT oldAlign = SetTextAlign(dc, TA_TOP | TA_LEFT);
  const UINT options = (format & DT_NOCLIP) != 0 ? 0 : ETO_CLIPPED;
  for (const TextLine& line : lines) {
    int x = rect->left;
    if ((format & DT_CENTER) != 0) x = (rect->left + rect->right - line.width) / 2;
    else if ((format & DT_RIGHT) != 0) x = rect->right - line.width;
    // An empty line draws nothing but still takes its height.
    if (!line.text.empty()) {
      ExtTextOut(dc, x, y, options, options != 0 ? rect : nullptr, line.text.data(), static_cast<int>(line.text.size()),
                 nullptr);
    }
    y += lineHeight;
  }
  // Gives the caller's alignment back; a return added between the two calls would have to do this
  // too.
  SetTextAlign(dc, oldAlign);
  return height;
}
