// Series fill: the values at the start of a line (a column or a row of the selection) are
// recognised as a numeric rule (linear, growth, logarithmic, Fibonacci), a run of names (days,
// months), letters or Roman numerals at a constant step, or a block to repeat, and extended over
// the rest of the line; the Series Fill dialog confirms or changes the finding, and AutoFill
// extends every line of the selection by its own finding.
//
// m is the 1-based position of a value in the series (the first cell is m = 1). The line's first
// cell is never rewritten.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/table.h"
#include "platform/types.h"
#include "sheetui/undo.h"  // UNDO_SERIES_COPY, UNDO_SERIES_FILL

inline constexpr WORD SERIES_COPY = 0, SERIES_COPY_BLOCK = 1, SERIES_NUMBERS = 2, SERIES_LINEAR = 3,
                      SERIES_GROWTH = 4, SERIES_FIBONACCI = 5, SERIES_LOGARITHMIC = 6, SERIES_TEXTS = 7,
                      SERIES_DAY_NAMES = 8, SERIES_MONTH_NAMES = 9, SERIES_LETTERS = 10, SERIES_ROMAN = 11,
                      SERIES_FORMULA = 12;

inline constexpr WORD HID_SERIES_FILL_DIALOG = 2539;
inline constexpr WORD IDS_SERIES_BAD_NUMBER = 4170, IDS_SERIES_BAD_FORMULA = 4171, IDS_SERIES_NO_FIT = 4172;

inline constexpr int SERIES_SOURCE_MAX = 10;
inline constexpr int SERIES_FORMULA_TEXT_SIZE = 300;
inline constexpr int SERIES_FORMULA_RECORD_SIZE = 240;

struct SeriesFillState {
  std::int16_t autoFill = 0;   // every line detected and filled on its own
  std::int16_t byColumns = 0;  // 1: lines are columns (fill downwards)
  std::int16_t fitTrend = 0;   // step and base from a least-squares fit
  WORD kind = SERIES_COPY_BLOCK;
  double step = 0;             // slope, growth factor, log factor, or a text series' integer step
  std::int16_t hasStop = 0;
  double stopValue = 0;
  double base = 0;             // intercept, or growth or log multiplier
  char result[300] = "";       // the formula fill's result buffer
};

struct SeriesModuleState {
  SeriesFillState state;
  // The leading values of the line detected last: numbers, or texts.
  double sourceNumbers[SERIES_SOURCE_MAX] = {};
  char sourceTexts[SERIES_SOURCE_MAX][256] = {};
  int sourceCount = 0;
  bool sourceAreNumbers = false;
  char formulaText[SERIES_FORMULA_TEXT_SIZE] = "";  // kept between commands
  std::uint8_t formula[SERIES_FORMULA_RECORD_SIZE] = {};
  BYTE lastUndoKind = 0;  // the step the last command asked for (UNDO_SERIES_COPY or _FILL)
};
extern SeriesModuleState series;
void ResetSeriesState();  // tests only

// The command: detects the selection's first line, runs the dialog and fills. 1 filled (the
// selection in *range), 0 not (a single cell, another kind, cancel, or a refit that failed).
int SeriesFillCommand(HWND owner, HWND gridWindow, HWND entryLine, const CellRange* selection,
                      CellRange* visibleRange, std::int16_t cursorColumn, std::int16_t cursorRow,
                      std::int16_t selectionKind, CellRange* range);
// The table window's Series Fill command on its table (nothing while an entry is edited).
void SeriesFillTableCommand(TableRecord* table);
// The Series Fill dialog on `series.state`: 1 OK, 0 cancel.
int RunSeriesFillDialog(HWND owner);

// Detection and fill of one line: column `line` from row first to last (state->byColumns 1) or
// row `line` from column first to last.
void DetectSeries(std::int16_t line, std::int16_t first, std::int16_t last, SeriesFillState* state);
void FillSeriesLine(std::int16_t line, std::int16_t first, std::int16_t last, SeriesFillState* state);
void AutoFillLines(const CellRange* selection, SeriesFillState* state);

// Least squares of y1..yn at x = 1..n for the model (3 linear, 4 growth, 6 logarithmic): 1 with
// step and base, 0 when n <= 1, a growth value is not above 0, the system is degenerate, or a
// logarithmic slope is too near 0 for its step to exist.
int FitTrend(const double* values, int count, WORD model, double* step, double* base);
// Σ (y - f(x))² of the model with step and base over x = 1..n.
double SquaredTrendError(const double* values, int count, WORD model, double step, double base);
// The best fitting model of the values (its kind, step and base): errors within 1e-12 · Σy² of
// each other tie, and a tie goes to linear, then growth, then logarithmic. 0 when none fits.
WORD BestTrendFit(const double* values, int count, double* step, double* base);
int IsFibonacciSeries(const double* values, int count);

BOOL SERIESFILLDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
