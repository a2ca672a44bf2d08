// Format samples.
#include "render/sample.h"

#include <algorithm>
#include <cstring>

#include "core/cellformat.h"
#include "core/fonts.h"
#include "core/mapping.h"
#include "core/settings.h"
#include "core/table.h"
#include "platform/windows.h"

namespace {

// Draws a text run by run inside a clipped white rectangle. DrawFormatSample takes the rectangle
// in device units, converts it to sheet units and moves x along by the measured width of each run,
// whose font CreateRunFont builds from the run's attributes and the current table's faces.
constexpr int SAMPLE_MARGIN = 40;  // twips between the rectangle's left edge and the text

// The font of a run in twips under the sheet mapping.
HFONT CreateRunFont(const TextAttributes& attributes) {
  LOGFONT font{};
  const int size = std::clamp<int>(attributes.scriptOffset != 0 ? attributes.scriptSize : attributes.pointSize, 1, 255);
  // Twenty twips make a point, so 12 points give -240. The minus sign asks for the character
  // height without internal leading.
  font.lfHeight = static_cast<std::int16_t>(-20 * size);
  font.lfWeight = static_cast<std::int16_t>((attributes.styleBits & STYLE_BOLD) != 0 ? 700 : 400);
  font.lfItalic = static_cast<BYTE>((attributes.styleBits & STYLE_ITALIC) != 0 ? 1 : 0);
  font.lfUnderline = static_cast<BYTE>((attributes.styleBits & STYLE_UNDERLINE) != 0 ? 1 : 0);
  font.lfStrikeOut = static_cast<BYTE>((attributes.styleBits & STYLE_STRIKEOUT) != 0 ? 1 : 0);
  font.lfCharSet = 1;
  const TableRecord* table = tables.currentTable;
  char face[FACE_NAME_SIZE];
  // Without a table, a face table or a valid index the engine's default face is used.
  if (table != nullptr && table->faceTable != 0 && attributes.faceIndex < table->faceCount) {
    font.lfPitchAndFamily = GetFaceName(table->faceTable, table->faceCount, attributes.faceIndex, face);
  } else {
    lstrcpyn(face, engineSettings.defaultFontFace, FACE_NAME_SIZE);
  }
  lstrcpyn(font.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirect(&font);
}

}  // namespace

void DrawFormatSample(HDC dc, const RECT* rect, const char* text, const FontRun* runs) {
  if (dc == 0 || rect == nullptr) return;
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  // Clip and fill come before SetSheetMapping, while the DC still has the units of rect.
  FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  if (length > 0) {
    SetSheetMapping(dc);
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    DPtoLP(dc, corners, 2);
    SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
    int x = corners[0].x + SAMPLE_MARGIN;
    for (const FontRun* run = runs != nullptr ? runs : DefaultRunList(); run != nullptr; run = run->nextRun) {
      const int start = run->firstChar;
      if (start >= length) break;
      // A length of 255, or the last run in the list, takes all the text that remains.
      const int count = run->runLength == 255 || run->nextRun == nullptr ? length - start
                                                                          : std::min<int>(run->runLength, length - start);
      if (count <= 0) continue;
      const HFONT font = CreateRunFont(run->attributes);
      const HGDIOBJ previous = font != 0 ? SelectObject(dc, font) : 0;
      SetTextColor(dc, run->attributes.colour & 0x00FFFFFF);
      TextOut(dc, x, corners[1].y, text + start, count);
      SIZE extent{};
      // Measured while the run's font is still selected, so the next run starts where this one
      // ends.
      GetTextExtentPoint(dc, text + start, count, &extent);
      x += extent.cx;
      if (font != 0) {
        // A font must be out of the DC before it can be deleted.
        SelectObject(dc, previous);
        DeleteObject(font);
      }
    }
  }
  RestoreDC(dc, saved);
}
