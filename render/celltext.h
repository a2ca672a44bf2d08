// Cell text layout: the display text of a cell and its CellFormat become positioned text in the
// cell's rectangle (alignment with the indent and a 3-pixel margin, word wrap, runs with their
// fonts, colours and script offsets), the spill of too-wide text into empty neighbours, the
// centre-across span, measuring over runs on the paint target's measuring DC, best fit, and the
// small drawing services of other parts (aligned header lines, heading labels, format samples,
// the in-cell editor's rectangle).
//
// Texts are passed with their lengths and never written to: a caller's buffer and a cell's stored
// text stay as they are. Spill states found while painting are collected (SpillMarks) and applied
// after the row to cells that exist; no cell is made for a mark.
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/cells.h"
#include "platform/types.h"

struct TEXTMETRIC;

// The spill states of one row waiting to be applied.
struct SpillMarks {
  std::int16_t row = 0;
  std::int16_t count = 0;
  std::int16_t columns[512] = {};
  BYTE states[512] = {};
};

struct TextLayoutState {
  HFONT currentFont = 0;
  COLORREF currentTextColour = 0;
  SpillMarks marks;
};
extern TextLayoutState textLayout;
void ResetTextLayoutState();  // tests only

// Adds a spill mark for (column, row) (a full list keeps the earlier marks).
void MarkSpill(std::int16_t column, std::int16_t row, BYTE state);
// Applies the collected marks to the cells that exist and forgets them.
void ApplySpillMarks();

// A cell's text ready to lay out: the display text in the caller's buffer, whether it is a number,
// and the horizontal alignment with general (3) resolved.
struct CellText {
  char text[DISPLAY_TEXT_SIZE + 2];
  std::int16_t length;
  bool isNumber;
  BYTE alignment;  // the format's alignment byte with bits 0-2 resolved
};
// Fills the text of a view (its run list replaced when the number format gives one).
void PrepareCellText(CellView* view, CellText* out);
// True when the value is there and is not an empty text.
bool HasVisibleValue(const CellView& view);

HFONT SelectRunFont(const TextAttributes* attributes, HDC dc);
DWORD MeasureText(HDC dc, const char* text, int count);
bool GetMeasureTextMetrics(HDC dc, TEXTMETRIC* metrics);
// (width, height) of text[from, to) over the runs; `metrics` gets the tallest run font's.
DWORD MeasureRunTextMetrics(HDC dc, const char* text, int length, int from, int to, const FontRun* runs,
                            TEXTMETRIC* metrics);
DWORD MeasureRunText(HDC dc, const char* text, int length, int from, int to, const FontRun* runs);

// Lays out text[from, to) in cellRect: outTextRect = {left, top, right, baseline}. Returns whether
// it fits horizontally. dc 0: the measuring context of the current device. column, row 0: not a
// sheet cell (no centre across).
bool LayoutCellText(HDC dc, const CellFormat* format, const char* text, int length, int from, int to,
                    const RECT* cellRect, RECT* outTextRect, std::int16_t column, std::int16_t row, bool mayExtend);
// Breaks the text into lines inside rect (drawing them unless measureOnly); rect->bottom becomes
// the bottom of the last line. Trailing blanks and tabs do not count.
void WrapCellText(HDC dc, const char* text, int count, RECT* rect, const CellFormat* format, bool measureOnly,
                  TEXTMETRIC* metrics);
void DrawTextRuns(HDC dc, const char* text, int length, int from, int to, const RECT* textRect,
                  const CellFormat* format);
void DrawTextRunAt(HDC dc, HFONT font, const RECT* rect, const char* text, int count, COLORREF colour);
// Draws laid-out text clipped to cellRect, erasing behind it unless the cell is shaded.
void DrawCellText(HDC dc, const RECT* cellRect, const RECT* textRect, const CellView* view, const char* text,
                  int length);
// Widens textRect into empty neighbours (marks collected); cellRect is the cell's, span the result.
void SpillCellText(std::int16_t column, std::int16_t row, const RECT* cellRect, RECT* textRect,
                   const CellView* view, RECT* span);
// Widens rect over the centre-across span (lastColumn 0 means 256).
void MeasureCenterAcross(RECT* rect, std::int16_t column, std::int16_t row, std::int16_t lastColumn);
// The part of a neighbour's spilled text that falls into a painted row segment.
void SpillNeighbourText(HDC dc, RowRecord* rowRecord, CellRecord* cell, std::int16_t column, std::int32_t x,
                        std::int32_t top, std::int32_t bottom, bool leftSide);

void DrawAlignedText(HDC dc, const RECT* rect, int alignment, const char* text, int count, HFONT font);
void DrawHeadingText(HDC dc, const char* text, int count, RECT* rect, UINT flags);
void DrawFormatSample(HDC dc, const RECT* rect, const char* text, int length, BYTE alignment, FontRun* runs);
// The font dialog's sample in the window's client area: the text in a temporary format made from
// the default one (with the run list given), the attributes (when given) applied to characters
// first .. first + count (count 0: to the end; never past 255), left aligned and vertically centred.
void DrawFontSample(HWND window, FontRun* runs, const TextAttributes* attributes, const char* text, int first,
                    int count);
void GetCellEditRect(HDC dc, std::int16_t firstColumn, std::int16_t firstRow, std::int16_t column, std::int16_t row,
                     RECT* outRect, int flags, const char* text, int length, const FontRun* runs);
WORD MeasureBestColumnWidth(HDC dc, std::int16_t column, std::int16_t firstRow, std::int16_t lastRow);
WORD MeasureBestRowHeight(HDC dc, std::int16_t row, std::int16_t firstColumn, std::int16_t lastColumn);
