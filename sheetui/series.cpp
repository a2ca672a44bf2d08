// Series fill (series.h).
#include "sheetui/series.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/cells.h"
#include "core/formularecord.h"
#include "core/guards.h"
#include "core/lifecycle.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "formula/compiler.h"
#include "formula/evaluator.h"
#include "formula/refadjust.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/roman.h"
#include "numfmt/typedentry.h"
#include "platform/host/dialogs.h"
#include "platform/suite/suite.h"
#include "platform/user/user.h"
#include "sheetui/cmddlg.h"
#include "sheetui/entry.h"
#include "sheetui/undo.h"

// Continues a series of numbers, texts or formula results along the rows or columns of the
// selection. SeriesFillCommand detects the kind from the first line, lets the dialog alter it,
// records the undo step and then fills; AutoFill instead detects and fills line by line. These
// steps share one module state: the source values collected by the detection, the compiled formula
// and the options the dialog shows and changes. Detection has to run before the dialog, because
// the dialog starts from its kind and step and a trend fit uses its collected numbers.
SeriesModuleState series;

void ResetSeriesState() { series = SeriesModuleState{}; }

namespace {

constexpr double kLargest = 1.7976931348623157e308;
constexpr int kRomanCycle = 4999;

// A position on a line.
struct Cell {
  std::int16_t column, row;
};
Cell At(const SeriesFillState* state, std::int16_t line, int position) {
  const auto p = static_cast<std::int16_t>(position);
  return state->byColumns != 0 ? Cell{line, p} : Cell{p, line};
}

void ShowMessage(HWND owner, WORD id) {
  MessageBox(owner, GetSuiteString(id), GetSuiteString(4000), MB_OK | MB_ICONSTOP);
}

HWND MessageOwner() { return tables.activeTableWindow; }

// The floored remainder: always 0 .. divisor - 1.
int FlooredMod(long value, int divisor) {
  // The C++ remainder takes the sign of the value: -1 % 7 is -1, which becomes 6 after adding the
  // divisor.
  const long r = value % divisor;
  return static_cast<int>(r < 0 ? r + divisor : r);
}

// ---- Collecting and detecting -----------------------------------------------------------------

void CollectSeriesValues(std::int16_t line, std::int16_t first, std::int16_t last, SeriesFillState* state) {
  // Gathers the run of cells at the start of the line that hold the same kind as the first, up to
  // SERIES_SOURCE_MAX. SERIES_NUMBERS and SERIES_TEXTS are provisional kinds that DetectSeries
  // replaces after looking at the values.
  series.sourceCount = 0;
  series.sourceAreNumbers = false;
  const Cell start = At(state, line, first);
  const CellValueView view = GetCellValueView(start.column, start.row);
  if (view.stored != VALUE_NUMBER && view.stored != VALUE_TEXT) {
    state->kind = SERIES_COPY_BLOCK;
    return;
  }
  const BYTE kind = view.stored;
  series.sourceAreNumbers = kind == VALUE_NUMBER;
  for (int p = first; p <= last && series.sourceCount < SERIES_SOURCE_MAX; ++p) {
    const Cell c = At(state, line, p);
    const CellValueView v = GetCellValueView(c.column, c.row);
    if (v.stored != kind) break;
    if (kind == VALUE_NUMBER) {
      series.sourceNumbers[series.sourceCount] = v.number;
    } else {
      lstrcpyn(series.sourceTexts[series.sourceCount], v.text, sizeof series.sourceTexts[0]);
    }
    ++series.sourceCount;
  }
  state->kind = kind == VALUE_NUMBER ? SERIES_NUMBERS : SERIES_TEXTS;
}

// The index of a text in the kind's cycle, or -1.
int ItemIndex(WORD kind, const char* text) {
  switch (kind) {
    case SERIES_ROMAN: {
      const short value = ParseRoman(text);
      // A Roman index is the number itself, from 1, while the letters count from 0; code that
      // wraps or starts a cycle depends on this difference.
      return value >= 1 && value <= kRomanCycle ? value : -1;
    }
    case SERIES_DAY_NAMES: return FindDayName(text);
    case SERIES_MONTH_NAMES: return FindMonthName(text);
    case SERIES_LETTERS: {
      const auto c = static_cast<unsigned char>(text[0]);
      if (text[0] == 0 || text[1] != 0) return -1;
      if (c >= 'a' && c <= 'z') return c - 'a';
      if (c >= 'A' && c <= 'Z') return c - 'A';
      return -1;
    }
    default: return -1;
  }
}

int CycleOf(WORD kind) {
  switch (kind) {
    case SERIES_DAY_NAMES: return 7;
    case SERIES_MONTH_NAMES: return 12;
    case SERIES_LETTERS: return 26;
    default: return kRomanCycle;
  }
}

// The index wrapped into its cycle: days, months and letters by floored modulo; Roman numerals
// (1..4999) by adding or taking 4999 once, -1 when still outside.
long WrapIndex(WORD kind, long index) {
  if (kind != SERIES_ROMAN) return FlooredMod(index, CycleOf(kind));
  // 0 becomes 4999 and 5000 becomes 1, but 10005 becomes 5006 and gives -1, because the cycle
  // length is taken off once.
  if (index < 1) index += kRomanCycle;
  if (index > kRomanCycle) index -= kRomanCycle;
  return index >= 1 && index <= kRomanCycle ? index : -1;
}

// Tries one kind on the collected texts and writes to the state when the texts fit, so a failed
// try leaves nothing for the next kind to inherit. A single text counts as a series with step 1.
bool DetectTextKind(WORD kind, SeriesFillState* state) {
  const int count = series.sourceCount;
  const int first = ItemIndex(kind, series.sourceTexts[0]);
  if (first < 0) return false;
  if (count == 1) {
    state->step = 1;
    state->kind = kind;
    return true;
  }
  const int second = ItemIndex(kind, series.sourceTexts[1]);
  if (second < 0) return false;
  const int step = second - first;
  long previous = first;
  for (int i = 1; i < count; ++i) {
    // The step comes from the first two items and is not wrapped itself; the wrap is in the
    // comparison. Day indexes 5, 0, 2 have step 0 - 5 = -5, and 0 - 5 wraps to 2, so they match.
    const long expected = WrapIndex(kind, previous + step);
    if (ItemIndex(kind, series.sourceTexts[i]) != expected) return false;
    previous = expected;
  }
  state->step = step;
  state->kind = kind;
  return true;
}

void DetectTextSeries(SeriesFillState* state) {
  // The order decides between readings: a lone C is tried as a Roman numeral before it is tried as
  // a letter, so it continues with CI rather than D.
  for (WORD kind : {SERIES_ROMAN, SERIES_DAY_NAMES, SERIES_MONTH_NAMES, SERIES_LETTERS}) {
    if (DetectTextKind(kind, state)) return;
  }
  state->kind = SERIES_COPY_BLOCK;
}

// ---- Numbers -----------------------------------------------------------------------------------

double ModelValue(WORD model, double step, double base, double m) {
  // m counts positions along the line from 1. Linear step 3 and base 2 give 5, 8, 11; growth step
  // 2 and base 1.5 give 3, 6, 12. The last formula is base times ln(m * step), so its step must be
  // above 0.
  switch (model) {
    case SERIES_LINEAR: return step * m + base;
    case SERIES_GROWTH: return base * std::pow(step, m);
    default: return base * std::log(m * step);
  }
}

bool StoreNumber(const Cell& c, double value, CellFormatId format) {
  // An infinite or undefined value is refused, which ends the fill of the line at the point where
  // a growing series overflows.
  if (!std::isfinite(value)) return false;
  if (SetCellValue(c.column, c.row, VALUE_NUMBER, &value) == 0) return false;
  SetCellFormatId(c.column, c.row, format);
  return true;
}

CellFormatId OwnFormat(const Cell& c) {
  const CellRecord* cell = FindCell(c.column, c.row, false);
  return cell != nullptr ? cell->formatId : 0;
}

void FillNumberSeries(std::int16_t line, std::int16_t first, std::int16_t last, SeriesFillState* state) {
  const Cell start = At(state, line, first);
  const CellValueView head = GetCellValueView(start.column, start.row);
  if (head.stored != VALUE_NUMBER) return;
  const double y1 = head.number;
  const CellFormatId format = OwnFormat(start);
  double step = state->step, base = state->base;
  double previous = 0, current = 1;  // Fibonacci
  switch (state->kind) {
    case SERIES_LINEAR:
      // Without a trend fit the base is recomputed so that position 1 reproduces the first cell,
      // whatever base the detection left. With 10 and step 5 the base is 5, and position 2 gives
      // 15.
      if (state->fitTrend == 0) base = y1 - step;
      break;
    case SERIES_GROWTH:
      if (step == 0 || !std::isfinite(step)) {  // every later value would be 0
        ShowMessage(MessageOwner(), IDS_SERIES_NO_FIT);
        return;
      }
      if (state->fitTrend == 0) base = y1 / step;
      break;
    case SERIES_FIBONACCI:
      // Walks the Fibonacci numbers up to the first cell's value. For 8 it stops with 5 and 8, so
      // the next value is 13; a start such as 4 is passed over by 5 and the line stays as it is.
      while (current < y1) {
        const double next = previous + current;
        previous = current;
        current = next;
      }
      if (current != y1) return;
      break;
    case SERIES_LOGARITHMIC: {
      if (!(step > 0)) {
        ShowMessage(MessageOwner(), IDS_SERIES_NO_FIT);
        return;
      }
      const double l = std::log(step);
      if (state->fitTrend == 0) {
        if (l == 0) {
          ShowMessage(MessageOwner(), IDS_SERIES_NO_FIT);
          return;
        }
        base = y1 / l;
      }
      break;
    }
    default:
      return;
  }
  // The stop applies in the series' own direction: where its values go from the first one.
  int direction = 0;
  double last_value = y1;
  // The first cell is position 1 and is not rewritten, not even by a fitted trend, so the
  // calculated positions start at 2.
  int m = 2;
  for (int p = first + 1; p <= last; ++p) {
    const Cell c = At(state, line, p);
    const BYTE kind = GetValueKind(c.column, c.row);
    // Texts and formulas are stepped over without advancing the series: 1, a text, then empty
    // cells becomes 1, the text, 2, 3 with linear step 1. Empty cells and numbers, source numbers
    // included, are overwritten.
    if (kind == VALUE_TEXT || kind == VALUE_FORMULA) continue;
    double value;
    if (state->kind == SERIES_FIBONACCI) {
      value = previous + current;
      previous = current;
      current = value;
    } else {
      value = ModelValue(state->kind, step, base, m);
    }
    if (state->hasStop != 0) {
      // The direction is fixed by the first value that differs from the one before it. A value
      // equal to the stop is still stored: 2 with step 2 and stop 7 writes 4 and 6 and ends at 8.
      if (direction == 0) direction = value > last_value ? 1 : (value < last_value ? -1 : 0);
      if ((direction > 0 && value > state->stopValue) || (direction < 0 && value < state->stopValue)) return;
    }
    if (!StoreNumber(c, value, format)) return;
    last_value = value;
    ++m;
  }
}

// ---- Texts ---------------------------------------------------------------------------------------

void MakeItem(WORD kind, long index, const char* pattern, char* out, int size) {
  out[0] = 0;
  // The pattern holds one u or l per character of the source text. Letters and Roman numerals take
  // their case from the first mark.
  const bool firstUpper = pattern[0] == 'u';
  if (kind == SERIES_LETTERS) {
    out[0] = static_cast<char>((firstUpper ? 'A' : 'a') + index);
    out[1] = 0;
    return;
  }
  if (kind == SERIES_ROMAN) {
    if (index >= 1) FormatRoman(static_cast<short>(index), out, static_cast<short>(size), firstUpper ? 1 : 0);
    return;
  }
  char name[16] = "";
  if (kind == SERIES_DAY_NAMES) {
    GetDayName(static_cast<int>(index), name, sizeof name);
  } else {
    GetMonthName(static_cast<int>(index), name, sizeof name);
  }
  const auto marks = static_cast<int>(std::strlen(pattern));
  // A source of one to three characters asks for names of that length: Mon has three marks, so
  // Tuesday is cut to Tue. May also has three and is followed by Jun.
  if (marks > 0 && marks < 4 && static_cast<int>(std::strlen(name)) > marks) name[marks] = 0;
  for (int i = 0; name[i] != 0; ++i) {
    // Past the end of the pattern the last mark repeats, so MONDAY with six marks still gives
    // WEDNESDAY in capitals, and Monday gives Wednesday.
    const char mark = marks == 0 ? 'u' : pattern[std::min(i, marks - 1)];
    char one[2] = {name[i], 0};
    if (mark == 'u') {
      AnsiUpper(one);
    } else {
      AnsiLower(one);
    }
    name[i] = one[0];
  }
  lstrcpyn(out, name, size);
}

void FillTextSeries(long step, std::int16_t line, std::int16_t first, std::int16_t last, SeriesFillState* state) {
  const WORD kind = state->kind;
  const Cell start = At(state, line, first);
  const CellValueView head = GetCellValueView(start.column, start.row);
  if (head.stored != VALUE_EMPTY && head.stored != VALUE_TEXT) return;
  const CellFormatId format = OwnFormat(start);
  const int known = head.stored == VALUE_TEXT ? ItemIndex(kind, head.text) : -1;
  long index = 0;
  int from = first;
  char patternSource[256] = "";
  // A recognised first cell stays and the fill begins after it. An empty or unrecognised one is
  // written over with the first item of the cycle.
  if (known >= 0) {
    index = known;
    from = first + 1;
    lstrcpyn(patternSource, head.text, sizeof patternSource);
  } else {
    // The first generated item is Sunday, January, A or I.
    const long startIndex = kind == SERIES_ROMAN ? 1 : 0;
    // One step is taken back because the loop adds the step before it writes: Roman with step 3
    // starts at -2 and the first item is 1.
    index = startIndex - step;
    if (kind == SERIES_DAY_NAMES) GetDayName(0, patternSource, sizeof patternSource);
    if (kind == SERIES_MONTH_NAMES) GetMonthName(0, patternSource, sizeof patternSource);
    if (kind == SERIES_LETTERS || kind == SERIES_ROMAN) lstrcpyn(patternSource, "U", sizeof patternSource);
  }
  char pattern[256];
  int n = 0;
  for (; patternSource[n] != 0 && n < 255; ++n) pattern[n] = IsCharUpper(patternSource[n]) ? 'u' : 'l';
  pattern[n] = 0;
  for (int p = from; p <= last; ++p) {
    const Cell c = At(state, line, p);
    const BYTE cellKind = GetValueKind(c.column, c.row);
    if (cellKind == VALUE_NUMBER || cellKind == VALUE_FORMULA) continue;
    index = WrapIndex(kind, index + step);
    char item[32];
    MakeItem(kind, index, pattern, item, sizeof item);
    if (SetCellValue(c.column, c.row, item[0] != 0 ? VALUE_TEXT : VALUE_EMPTY, item) == 0) return;
    SetCellFormatId(c.column, c.row, format);
    // This happens with Roman numerals alone. From 4005 with step 6000 the sum 10005 wraps to
    // 5006, which is out of range: the cell is emptied, and the next one counts from 0 and gets
    // 6000 - 4999 = 1001.
    if (index < 0) index = 0;
  }
}

// ---- Copy and formula -----------------------------------------------------------------------

// The source cell's value and format to the target, a formula's relative references moved by the
// distance between them. 0 when a store failed.
int CopyCellTo(const Cell& source, const Cell& target) {
  const CellRecord* cell = FindCell(source.column, source.row, false);
  if (cell == nullptr || (cell->value == nullptr && cell->formatId == 0)) {
    DeleteCells(target.column, target.row, target.column, target.row);
    return 1;
  }
  const CellFormatId format = cell->formatId;
  const CellValueView view = GetCellValueView(source.column, source.row);
  int stored = 1;
  if (view.stored == VALUE_FORMULA && view.formula != nullptr) {
    std::uint8_t record[MAX_FORMULA_RECORD + 16];
    const int length = FormulaBlockLength(view.formula);
    // The length is checked against the buffer before the copy. The copy is needed because
    // OffsetFormulaRefs rewrites the references in the record it is given, and the source cell
    // must keep its own.
    if (length <= 0 || length > static_cast<int>(sizeof record)) return 0;
    std::memcpy(record, view.formula, static_cast<std::size_t>(length));
    OffsetFormulaRefs(record, target.column - source.column, target.row - source.row, false);
    stored = SetCellValue(target.column, target.row, VALUE_FORMULA, record);
  } else if (view.stored == VALUE_NUMBER) {
    stored = SetCellValue(target.column, target.row, VALUE_NUMBER, &view.number);
  } else if (view.stored == VALUE_TEXT) {
    stored = SetCellValue(target.column, target.row, VALUE_TEXT, view.text);
  } else {
    stored = SetCellValue(target.column, target.row, VALUE_EMPTY, nullptr);
  }
  if (stored == 0) return 0;
  SetCellFormatId(target.column, target.row, format);
  return 1;
}

void FillCopyPattern(std::int16_t line, std::int16_t first, std::int16_t last, SeriesFillState* state) {
  int end = last;
  // The block to repeat runs from the first cell to the last one that holds something, with empty
  // cells inside it taken as part of the pattern. If the whole line is empty, or its last cell is
  // filled, nothing is copied.
  while (end >= first) {
    const Cell c = At(state, line, end);
    if (GetValueKind(c.column, c.row) != VALUE_EMPTY) break;
    --end;
  }
  if (end < first) return;
  const int block = end - first + 1;
  for (int p = end + 1; p <= last; ++p) {
    // With positions 1 to 3 as the block, 4 copies 1, 5 copies 2 and 7 copies 1 again.
    if (CopyCellTo(At(state, line, first + (p - end - 1) % block), At(state, line, p)) == 0) return;
  }
}

void FillByFormula(std::int16_t line, std::int16_t first, std::int16_t last, SeriesFillState* state) {
  const CellFormatId format = OwnFormat(At(state, line, first));
  int lastEvaluated = first;
  for (int p = first; p <= last; ++p) {
    const Cell c = At(state, line, p);
    if (GetValueKind(c.column, c.row) == VALUE_FORMULA) continue;
    const int moved = p - lastEvaluated;
    // series.formula is moved in place by the distance from the last evaluated cell: after one
    // skipped formula cell the move is 2. It stays moved when the fill ends; DialogOk compiles it
    // anew from the text before the next use.
    if (moved != 0 && OffsetFormulaRefs(series.formula, state->byColumns != 0 ? 0 : moved,
                                        state->byColumns != 0 ? moved : 0, false) == 0) {
      return;
    }
    lastEvaluated = p;
    const int result = EvaluateFormulaAt(state->result, sizeof state->result, series.formula, c.column, c.row);
    int stored = 0;
    // The result code chooses how the buffer is read: -1 means text, 0 means the bytes of a
    // double, which are copied out so that the buffer's alignment does not matter.
    if (result == -1) {
      stored = SetCellValue(c.column, c.row, state->result[0] != 0 ? VALUE_TEXT : VALUE_EMPTY, state->result);
    } else if (result == 0) {
      double value = 0;
      std::memcpy(&value, state->result, sizeof value);
      // Magnitudes are compared here, unlike in FillNumberSeries: a stop of 100 also ends the fill
      // at -101.
      if (state->hasStop != 0 && std::fabs(value) > std::fabs(state->stopValue)) return;
      stored = SetCellValue(c.column, c.row, VALUE_NUMBER, &value);
    } else {
      return;  // an error ends the fill
    }
    if (stored == 0) return;
    SetCellFormatId(c.column, c.row, format);
  }
}

// The undo step of a fill. The snapshot recorder belongs to the undo commands; until they record
// series steps the old step is discarded so that it cannot restore over the filled cells.
void SaveSeriesUndo(BYTE kind) {
  series.lastUndoKind = kind;
  SaveUndoSnapshot(nullptr, kind, tables.currentTable->selectionKind);  // the selection as it still is
}

}  // namespace

// ---- Fitting ----------------------------------------------------------------------------------------

int FitTrend(const double* values, int count, WORD model, double* step, double* base) {
  // Least squares over x = 1 to count. Growth fits ln y against x and the logarithmic model y
  // against ln x, which turns both into straight lines. For 3, 5, 7 the sums are 6, 14, 15 and 34,
  // d is 6, the slope 2 and the intercept 1, so the model is 2m + 1.
  if (count <= 1) return 0;
  double sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (int i = 0; i < count; ++i) {
    double x = i + 1, y = values[i];
    if (model == SERIES_GROWTH) {
      if (!(y > 0)) return 0;
      y = std::log(y);
    } else if (model == SERIES_LOGARITHMIC) {
      x = std::log(x);
    }
    sx += x;
    sxx += x * x;
    sy += y;
    sxy += x * y;
  }
  const double n = count;
  const double d = n * sxx - sx * sx;
  if (!(d >= 1e-100)) return 0;
  const double slope = (n * sxy - sx * sy) / d;
  const double intercept = (sxx * sy - sx * sxy) / d;
  switch (model) {
    case SERIES_LINEAR:
      *step = slope;
      *base = intercept;
      return 1;
    case SERIES_GROWTH:
      *step = std::exp(slope);
      *base = std::exp(intercept);
      return std::isfinite(*step) && std::isfinite(*base) ? 1 : 0;
    case SERIES_LOGARITHMIC: {
      // A slope near 0 leaves e^(intercept / slope) without a value.
      const double exponent = intercept / slope;
      // Both tests are negated so that the NaN of 0 / 0 is refused as well. The limit of 700 keeps
      // the exponential finite: e^709 still fits in a double and e^710 does not.
      if (!(std::fabs(slope) > 1e-12 * (std::fabs(intercept) + 1)) || !(std::fabs(exponent) < 700)) return 0;
      *step = std::exp(exponent);
      *base = slope;
      return 1;
    }
    default:
      return 0;
  }
}

// Measures errors on the values themselves, also for growth, which was fitted on logarithms, so
// that the three models can be compared.
double SquaredTrendError(const double* values, int count, WORD model, double step, double base) {
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    const double d = values[i] - ModelValue(model, step, base, i + 1);
    sum += d * d;
  }
  return sum;
}

WORD BestTrendFit(const double* values, int count, double* step, double* base) {
  double sumSquares = 0;
  for (int i = 0; i < count; ++i) sumSquares += values[i] * values[i];
  const double tie = 1e-12 * sumSquares;
  double best = kLargest;
  WORD kind = SERIES_COPY;
  for (WORD model : {SERIES_LINEAR, SERIES_GROWTH, SERIES_LOGARITHMIC}) {
    double s = 0, b = 0;
    if (FitTrend(values, count, model, &s, &b) == 0) continue;
    const double error = SquaredTrendError(values, count, model, s, b);
    if (!std::isfinite(error)) continue;
    // The first model that fits is taken; a later one must beat it by more than the tie margin, so
    // rounding noise cannot displace it. Two numbers such as 2 and 4 fit a line exactly and
    // therefore stay linear, continuing with 6 and not 8.
    if (kind == SERIES_COPY ? error < best : error < best - tie) {
      best = error;
      kind = model;
      *step = s;
      *base = b;
    }
  }
  return kind;
}

// Two numbers are too few to call. The values must follow each other exactly: 2, 3, 5 qualifies,
// but 1, 2, 3 does not, because the sequence entered at 1 expects another 1.
int IsFibonacciSeries(const double* values, int count) {
  if (count < 3) return 0;
  double previous = 0, current = 1;
  while (current < values[0]) {
    const double next = previous + current;
    previous = current;
    current = next;
  }
  if (current != values[0]) return 0;
  for (int i = 1; i < count; ++i) {
    const double next = previous + current;
    if (values[i] != next) return 0;
    previous = current;
    current = next;
  }
  return 1;
}

// ---- Lines ------------------------------------------------------------------------------------------

void DetectSeries(std::int16_t line, std::int16_t first, std::int16_t last, SeriesFillState* state) {
  CollectSeriesValues(line, first, last, state);
  if (state->kind == SERIES_NUMBERS) {
    if (IsFibonacciSeries(series.sourceNumbers, series.sourceCount) != 0) {
      state->kind = SERIES_FIBONACCI;
      state->step = 1;
    } else {
      state->kind = BestTrendFit(series.sourceNumbers, series.sourceCount, &state->step, &state->base);
    }
  } else if (state->kind == SERIES_TEXTS) {
    DetectTextSeries(state);
  }
  // DialogOk sets hasStop but does not clear it, so it is cleared here; otherwise the stop of an
  // earlier fill would act on this one. SeriesFillCommand has already branched on autoFill when
  // AutoFillLines reaches this line.
  state->autoFill = state->fitTrend = state->hasStop = 0;
}

void FillSeriesLine(std::int16_t line, std::int16_t first, std::int16_t last, SeriesFillState* state) {
  switch (state->kind) {
    case SERIES_LINEAR:
    case SERIES_GROWTH:
    case SERIES_FIBONACCI:
    case SERIES_LOGARITHMIC:
      FillNumberSeries(line, first, last, state);
      break;
    case SERIES_DAY_NAMES:
    case SERIES_MONTH_NAMES:
    case SERIES_LETTERS:
    case SERIES_ROMAN:
      // The step becomes an integer only when it is one that the cycles can take.
      if (!(std::fabs(state->step) <= 32767)) {
        ShowMessage(MessageOwner(), IDS_SERIES_NO_FIT);
        return;
      }
      // The conversion drops the fraction: a step of 2.7 moves by 2 items.
      FillTextSeries(static_cast<long>(state->step), line, first, last, state);
      break;
    case SERIES_FORMULA:
      FillByFormula(line, first, last, state);
      break;
    default:
      FillCopyPattern(line, first, last, state);
      break;
  }
}

void AutoFillLines(const CellRange* s, SeriesFillState* state) {
  auto fillOne = [&](std::int16_t line, std::int16_t first, std::int16_t last) {
    DetectSeries(line, first, last, state);
    FillSeriesLine(line, first, last, state);
  };
  // A selection of one column or one row runs along its length whatever direction the dialog
  // chose; a block follows the dialog. Detection runs again for each line, so neighbouring lines
  // may continue with different kinds.
  if (s->left == s->right) {
    state->byColumns = 1;
    fillOne(s->left, s->top, s->bottom);
  } else if (s->top == s->bottom) {
    state->byColumns = 0;
    fillOne(s->top, s->left, s->right);
  } else if (state->byColumns != 0) {
    for (std::int16_t c = s->left; c <= s->right; ++c) fillOne(c, s->top, s->bottom);
  } else {
    for (std::int16_t r = s->top; r <= s->bottom; ++r) fillOne(r, s->left, s->right);
  }
}

int SeriesFillCommand(HWND owner, HWND gridWindow, HWND entryLine, const CellRange* selection,
                      CellRange* visibleRange, std::int16_t cursorColumn, std::int16_t cursorRow,
                      std::int16_t selectionKind, CellRange* range) {
  const CellRange& s = *selection;
  if (selectionKind < 1 || selectionKind > 3 || (s.left == s.right && s.top == s.bottom)) return 0;
  SeriesFillState& state = series.state;
  state.autoFill = 0;
  state.byColumns = s.bottom > s.top ? 1 : 0;
  if (state.byColumns != 0) {
    DetectSeries(s.left, s.top, s.bottom, &state);
  } else {
    DetectSeries(s.top, s.left, s.right, &state);
  }
  if (RunSeriesFillDialog(owner) != 1) return 0;
  WaitCursor wait;
  if (state.autoFill != 0) {
    SaveSeriesUndo(UNDO_SERIES_COPY);
    AutoFillLines(&s, &state);
  } else {
    // The refit replaces step and base with those of the chosen model, from the numbers collected
    // before the dialog opened. It comes before the undo snapshot, so a failed fit leaves the
    // recorded step as it was.
    if (state.fitTrend != 0 &&
        (state.kind == SERIES_LINEAR || state.kind == SERIES_GROWTH || state.kind == SERIES_LOGARITHMIC)) {
      // Only numbers can be refitted.
      if (!series.sourceAreNumbers || FitTrend(series.sourceNumbers, series.sourceCount, state.kind, &state.step,
                                               &state.base) == 0) {
        ShowMessage(owner, IDS_SERIES_NO_FIT);
        return 0;
      }
    }
    SaveSeriesUndo(UNDO_SERIES_FILL);
    // Outside AutoFill the first column or the top row of the selection is filled and the rest is
    // left alone.
    if (state.byColumns != 0) {
      FillSeriesLine(s.left, s.top, s.bottom, &state);
    } else {
      FillSeriesLine(s.top, s.left, s.right, &state);
    }
  }
  if (tables.currentTable != nullptr) tables.currentTable->dataChanged = 1;
  if (gridWindow != 0) InvalidateRect(gridWindow, nullptr, TRUE);
  // Recalculation waits until the fill is complete, since other formulas may refer to the new
  // cells; the entry line is refreshed last so that it shows the recalculated cursor cell.
  RecalcAndRedraw(gridWindow, cursorColumn, cursorRow, visibleRange, selection);
  ShowCellInEntryLine(entryLine, cursorColumn, cursorRow);
  *range = s;
  return 1;
}

void SeriesFillTableCommand(TableRecord* t) {
  if (t->editing != 0) return;
  CellRange filled{};
  SeriesFillCommand(t->tableWindow, t->gridWindow, t->entryLine, &t->selection, &t->visibleRange, t->cursorColumn,
                    t->cursorRow, t->selectionKind, &filled);
}

// ---- The dialog ---------------------------------------------------------------------------------

namespace {

// The numbers must stay consecutive within their groups: type radios 103 to 108, text radios 121
// to 125 and the label and field pairs for step and stop are enabled, checked or searched by
// walking from the first to the last id.
constexpr int IDC_ROWS = 101, IDC_COLUMNS = 102, IDC_LINEAR = 103, IDC_GROWTH = 104, IDC_LOG = 105, IDC_FIB = 106,
              IDC_TEXT = 107, IDC_AUTOFILL = 108, IDC_DAYS = 121, IDC_MONTHS = 122, IDC_ROMAN = 123,
              IDC_LETTERS = 124, IDC_NONE = 125, IDC_STEP_LABEL = 151, IDC_STEP = 152, IDC_STOP_LABEL = 153,
              IDC_STOP = 154, IDC_TREND = 155, IDC_BY_FORMULA = 156, IDC_BUILD = 157, IDC_FORMULA = 158,
              IDC_TYPE_GROUP = 172, IDC_TEXT_GROUP = 173, IDC_FORMULA_GROUP = 174;

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }
void EnableRange(HWND dialog, int first, int last, bool on) {
  for (int id = first; id <= last; ++id) Enable(dialog, id, on);
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) != 0; }

int TypeRadio(HWND dialog) {
  for (int id = IDC_LINEAR; id <= IDC_AUTOFILL; ++id) {
    if (Checked(dialog, id)) return id;
  }
  return 0;
}

void EnableStep(HWND dialog, bool on) { EnableRange(dialog, IDC_STEP_LABEL, IDC_STEP, on); }
void EnableStop(HWND dialog, bool on) { EnableRange(dialog, IDC_STOP_LABEL, IDC_STOP, on); }
void EnableTypeGroup(HWND dialog, bool on) {
  Enable(dialog, IDC_TYPE_GROUP, on);
  EnableRange(dialog, IDC_LINEAR, IDC_AUTOFILL, on);
}
void EnableTextGroup(HWND dialog, bool on) {
  Enable(dialog, IDC_TEXT_GROUP, on);
  EnableRange(dialog, IDC_DAYS, IDC_NONE, on);
}
void EnableFormulaGroup(HWND dialog, bool on) {
  Enable(dialog, IDC_FORMULA_GROUP, on);
  EnableRange(dialog, IDC_BUILD, IDC_FORMULA, on);
}

// The controls for type radio `type` (no formula fill).
void ShowType(HWND dialog, int type) {
  // The step field is open where a step is used and entered by hand: not for a fitted trend, which
  // computes it, nor for Fibonacci, AutoFill or plain copying of texts.
  const bool numeric = type >= IDC_LINEAR && type <= IDC_LOG;
  EnableFormulaGroup(dialog, false);
  EnableTextGroup(dialog, type == IDC_TEXT);
  if (numeric) {
    EnableStep(dialog, !Checked(dialog, IDC_TREND));
  } else if (type == IDC_TEXT) {
    EnableStep(dialog, !Checked(dialog, IDC_NONE));
  } else {
    EnableStep(dialog, false);
  }
  EnableStop(dialog, type != IDC_TEXT && type != IDC_AUTOFILL);
  Enable(dialog, IDC_TREND, numeric);
}

// A number field: 1 with a value, 0 empty (no value), -1 invalid (message shown, the bad part
// selected, the field focused).
int ReadNumberField(HWND dialog, int id, double* value) {
  char text[64] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  const char* p = text;
  while (*p == ' ') ++p;
  // An empty or blank field leaves the caller's value untouched, so DialogOk can keep the detected
  // step.
  if (*p == 0) return 0;
  const int stop = ParseNumberText(text, value);
  if (stop == -1 && std::isfinite(*value)) return 1;
  ShowMessage(dialog, IDS_SERIES_BAD_NUMBER);
  HWND edit = GetDlgItem(dialog, id);
  SetFocus(edit);
  const auto from = static_cast<WORD>(stop < 0 ? 0 : stop);
  SendMessage(edit, EM_SETSEL, 0, MAKELONG(from, static_cast<WORD>(std::strlen(text))));
  return -1;
}

void InitDialog(HWND dialog) {
  const SeriesFillState& state = series.state;
  SetProp(dialog, "QMXHelpID", HID_SERIES_FILL_DIALOG);
  SendDlgItemMessage(dialog, IDC_FORMULA, EM_LIMITTEXT, SERIES_FORMULA_TEXT_SIZE - 1, 0);
  SetDlgItemText(dialog, IDC_FORMULA, series.formulaText);
  CheckRadioButton(dialog, IDC_ROWS, IDC_COLUMNS, state.byColumns != 0 ? IDC_COLUMNS : IDC_ROWS);
  int text = IDC_NONE;
  if (state.kind == SERIES_DAY_NAMES) text = IDC_DAYS;
  if (state.kind == SERIES_MONTH_NAMES) text = IDC_MONTHS;
  if (state.kind == SERIES_LETTERS) text = IDC_LETTERS;
  if (state.kind == SERIES_ROMAN) text = IDC_ROMAN;
  CheckRadioButton(dialog, IDC_DAYS, IDC_NONE, text);
  int type = IDC_TEXT;
  if (state.kind == SERIES_LINEAR) type = IDC_LINEAR;
  if (state.kind == SERIES_GROWTH) type = IDC_GROWTH;
  if (state.kind == SERIES_LOGARITHMIC) type = IDC_LOG;
  if (state.kind == SERIES_FIBONACCI) type = IDC_FIB;
  CheckRadioButton(dialog, IDC_LINEAR, IDC_AUTOFILL, type);
  EnableFormulaGroup(dialog, false);
  Enable(dialog, IDC_TREND, type >= IDC_LINEAR && type <= IDC_LOG);
  if (type != IDC_TEXT) {
    EnableTextGroup(dialog, false);
    EnableStep(dialog, type != IDC_FIB && !Checked(dialog, IDC_TREND));
    EnableStop(dialog, true);
  } else {
    EnableTextGroup(dialog, true);
    EnableStop(dialog, false);
    EnableStep(dialog, text != IDC_NONE);
  }
  char step[32] = "";
  WORD length = sizeof step;
  BXFORMATNUMERICDATA(state.step, FMT_GENERAL, step, &length, nullptr, 12);
  SetDlgItemText(dialog, IDC_STEP, step);
}

void EndSeriesDialog(HWND dialog, int result) {
  // The property set in InitDialog has to be removed before the window goes away; the OK and
  // Cancel paths both end through here for that reason.
  RemoveProp(dialog, "QMXHelpID");
  EndDialog(dialog, result);
}

void DialogOk(HWND dialog) {
  SeriesFillState& state = series.state;
  state.byColumns = Checked(dialog, IDC_COLUMNS) ? 1 : 0;
  bool readStep = false;
  if (Checked(dialog, IDC_BY_FORMULA)) {
    GetDlgItemText(dialog, IDC_FORMULA, series.formulaText, SERIES_FORMULA_TEXT_SIZE);
    // A leading = or @ is dropped for the compiler but stays in formulaText, which fills the field
    // when the dialog opens again.
    const char* text = series.formulaText[0] == '=' || series.formulaText[0] == '@' ? series.formulaText + 1
                                                                                     : series.formulaText;
    if (CompileFormulaCode(text, series.formula, SERIES_FORMULA_RECORD_SIZE) != 0) {
      ShowMessage(dialog, IDS_SERIES_BAD_FORMULA);
      HWND edit = GetDlgItem(dialog, IDC_FORMULA);
      SetFocus(edit);
      SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
      return;
    }
    state.kind = SERIES_FORMULA;
  } else {
    switch (TypeRadio(dialog)) {
      case IDC_LINEAR:
      case IDC_GROWTH:
      case IDC_LOG:
        state.kind = Checked(dialog, IDC_LINEAR) ? SERIES_LINEAR
                                                 : (Checked(dialog, IDC_GROWTH) ? SERIES_GROWTH : SERIES_LOGARITHMIC);
        state.fitTrend = Checked(dialog, IDC_TREND) ? 1 : 0;
        readStep = state.fitTrend == 0;
        break;
      case IDC_FIB:
        state.kind = SERIES_FIBONACCI;
        break;
      case IDC_AUTOFILL:
        // AutoFill needs no step or stop from the fields, since DetectSeries sets the kind anew
        // and clears the stop for each line.
        state.autoFill = 1;
        EndSeriesDialog(dialog, 1);
        return;
      default:
        if (Checked(dialog, IDC_NONE)) {
          state.kind = SERIES_COPY_BLOCK;
          EndSeriesDialog(dialog, 1);
          return;
        }
        state.kind = Checked(dialog, IDC_DAYS)     ? SERIES_DAY_NAMES
                     : Checked(dialog, IDC_MONTHS) ? SERIES_MONTH_NAMES
                     : Checked(dialog, IDC_ROMAN)  ? SERIES_ROMAN
                                                   : SERIES_LETTERS;
        readStep = true;
        break;
    }
  }
  double value = 0;
  if (readStep) {
    const int got = ReadNumberField(dialog, IDC_STEP, &value);
    if (got < 0) return;
    if (got > 0) state.step = value;
  }
  const int stop = ReadNumberField(dialog, IDC_STOP, &value);
  if (stop < 0) return;
  if (stop > 0) {
    state.stopValue = value;
    state.hasStop = 1;
  }
  EndSeriesDialog(dialog, 1);
}

}  // namespace

BOOL SERIESFILLDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    InitDialog(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int id = static_cast<int>(wParam);
  if (id >= IDC_LINEAR && id <= IDC_AUTOFILL) {
    ShowType(dialog, id);
    return TRUE;
  }
  if (id >= IDC_DAYS && id <= IDC_NONE) {
    EnableStep(dialog, id != IDC_NONE);
    EnableStop(dialog, false);
    return TRUE;
  }
  switch (id) {
    case IDC_TREND:
      EnableStep(dialog, !Checked(dialog, IDC_TREND));
      return TRUE;
    case IDC_BY_FORMULA: {
      // The type radio keeps its mark while its group is disabled, so unchecking the formula box
      // can rebuild the controls from it.
      const int type = TypeRadio(dialog);
      if (Checked(dialog, IDC_BY_FORMULA)) {
        EnableTypeGroup(dialog, false);
        EnableTextGroup(dialog, false);
        EnableStep(dialog, false);
        Enable(dialog, IDC_TREND, false);
        EnableFormulaGroup(dialog, true);
        EnableStop(dialog, true);
      } else {
        EnableTypeGroup(dialog, true);
        EnableTextGroup(dialog, type == IDC_TEXT);
        EnableStop(dialog, type != IDC_AUTOFILL);
        EnableStep(dialog, type != IDC_FIB && type != IDC_AUTOFILL && !Checked(dialog, IDC_TREND));
        Enable(dialog, IDC_TREND, type != IDC_FIB && type != IDC_TEXT && type != IDC_AUTOFILL);
        EnableFormulaGroup(dialog, false);
      }
      return TRUE;
    }
    case IDC_BUILD: {
      char text[SERIES_FORMULA_TEXT_SIZE] = "";
      GetDlgItemText(dialog, IDC_FORMULA, text, sizeof text);
      if (RunFormulaBuilderForText(dialog, text, sizeof text) == 1) SetDlgItemText(dialog, IDC_FORMULA, text);
      return TRUE;
    }
    case IDOK:
      DialogOk(dialog);
      return TRUE;
    case IDCANCEL:
      EndSeriesDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

int RunSeriesFillDialog(HWND owner) {
  // A result other than 1, also from a dialog that could not be opened, counts as cancelled.
  return DUNZADIALOGBOXNAMED(GetSuiteDialogInstance(), "SERIESFILLDLG", owner, SERIESFILLDLGPROC) == 1 ? 1 : 0;
}
