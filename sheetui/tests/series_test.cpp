// Series fill: detection and fill of a line on a live table, the fitting rules, and the command
// with its dialog played by the scripted user.
#include "sheetui/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/cells.h"
#include "platform/user/msgbox.h"
#include "platform/user/script.h"
#include "platform/user/user.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

// A cell's given value: a number, a text, or nothing.
struct V {
  // Selects which of the two values below counts; the other holds a filler.
  bool isText;
  double number;
  // Only the pointer is kept, so the string must outlive the V, as literals do.
  const char* text;
  // Implicit, so that a brace list can mix numbers and texts. A literal 0 would suit both
  // constructors and not compile; write 0.0.
  V(double n) : isText(false), number(n), text("") {}  // NOLINT: tables of values read better so
  V(const char* t) : isText(true), number(0), text(t) {}  // NOLINT
};

// Tests reach the fill in two ways: FillColumn calls detection and filling directly, while Command
// runs the whole command with its dialog. Dialog steps must be scripted before Command is called,
// because it returns only once the dialog is finished.
class SeriesTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    // The series state is global, so settings left by an earlier test would otherwise carry over.
    ResetSeriesState();
  }
  static void Put(int column, int row, const V& v) {
    const auto c = static_cast<std::int16_t>(column), r = static_cast<std::int16_t>(row);
    if (v.isText) {
      // An empty text is stored as an empty cell, not as a text of length zero.
      SetCellValue(c, r, v.text[0] != 0 ? VALUE_TEXT : VALUE_EMPTY, v.text);
    } else {
      SetCellValue(c, r, VALUE_NUMBER, &v.number);
    }
  }
  // Column `column` from row 1 holds the values, then is detected and filled down to `rows`.
  static void FillColumn(int column, const std::vector<V>& values, int rows) {
    for (std::size_t i = 0; i < values.size(); ++i) Put(column, static_cast<int>(i) + 1, values[i]);
    SeriesFillState& state = series.state;
    state.byColumns = 1;
    // Detection leaves its findings in the state that FillSeriesLine then reads, so the two calls
    // must keep this order and share one state.
    DetectSeries(static_cast<std::int16_t>(column), 1, static_cast<std::int16_t>(rows), &state);
    FillSeriesLine(static_cast<std::int16_t>(column), 1, static_cast<std::int16_t>(rows), &state);
  }
  static std::string Shown(int column, int row) {
    const CellValueView v = GetCellValueView(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row));
    if (v.stored == VALUE_TEXT) return v.text;
    if (v.stored == VALUE_NUMBER) {
      char text[32];
      // Ten digits hide binary rounding: 0.1 + 0.2 is 0.30000000000000004 but shows as 0.3.
      std::snprintf(text, sizeof text, "%.10g", v.number);
      return text;
    }
    return "";
  }
  static std::vector<std::string> Column(int column, int rows) {
    std::vector<std::string> shown;
    for (int r = 1; r <= rows; ++r) shown.push_back(Shown(column, r));
    return shown;
  }
  int Command(const CellRange& selection) {
    CellRange out{};
    return SeriesFillCommand(tableWindow, table->gridWindow, table->entryLine, &selection, &table->visibleRange,
                             table->cursorColumn, table->cursorRow, SEL_CELLS, &out);
  }
  // Types a field's text at this point of the script (the field is set as a whole).
  struct FieldText {
    int id;
    std::string text;
  };
  // The callback runs later, when the script reaches it, so the text is kept in the fixture
  // instead of on this call's stack. The active window must be the dialog at that point.
  void SetField(int id, const char* text) {
    fields.push_back(std::make_unique<FieldText>(FieldText{id, text}));
    ScriptCall([](void* context) {
      const auto* field = static_cast<const FieldText*>(context);
      SetDlgItemText(GetActiveWindow(), field->id, field->text.c_str());
    }, fields.back().get());
  }
  // Held by pointer because the script keeps each address, which must not move when the vector
  // grows.
  std::vector<std::unique_ptr<FieldText>> fields;
};

using Texts = std::vector<std::string>;

TEST_F(SeriesTest, DetectedSeriesExtendTheirLine) {
  struct Case {
    std::vector<V> given;
    int rows;
    Texts expected;
  };
  // The given values decide the rule: 2, 4, 8 multiplies by 2, while 1, 1, 2 adds the last two
  // values. MONDAY, WEDNESDAY steps two days, Wed, Tue steps backwards, and y, z wraps round to a.
  // A single number is repeated, but a single day, month or Roman numeral advances by one.
  const std::vector<Case> cases = {
      {{1, 2}, 6, {"1", "2", "3", "4", "5", "6"}},
      {{0.1, 0.2}, 6, {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6"}},
      {{2, 4, 8}, 6, {"2", "4", "8", "16", "32", "64"}},
      {{1, 1, 2}, 6, {"1", "1", "2", "3", "5", "8"}},
      {{5}, 4, {"5", "5", "5", "5"}},
      {{"MONDAY", "WEDNESDAY"}, 4, {"MONDAY", "WEDNESDAY", "FRIDAY", "SUNDAY"}},
      {{"Wed", "Tue"}, 5, {"Wed", "Tue", "Mon", "Sun", "Sat"}},
      {{"Mon"}, 3, {"Mon", "Tue", "Wed"}},
      {{"b", "d"}, 4, {"b", "d", "f", "h"}},
      {{"y", "z"}, 3, {"y", "z", "a"}},
      {{"X"}, 3, {"X", "XI", "XII"}},
      {{"Jan"}, 3, {"Jan", "Feb", "Mar"}},
      {{"x1", 7, "yz"}, 5, {"x1", "7", "yz", "x1", "7"}},  // a block repeated
  };
  // Each case gets its own column, so earlier results stay out of its line, and the trace names
  // the column on failure.
  int column = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(column);
    FillColumn(column, c.given, c.rows);
    EXPECT_EQ(Column(column, c.rows), c.expected);
    ++column;
  }
}

// The text in row 3 uses up no term: row 4 gets 3, not 4.
TEST_F(SeriesTest, ATextInsideTheLineIsSkippedByANumberSeries) {
  Put(1, 3, "note");
  FillColumn(1, {1, 2}, 5);
  EXPECT_EQ(Column(1, 5), (Texts{"1", "2", "note", "3", "4"}));
}

// A straight line and a growth curve both pass exactly through two positive points, so the fit
// alone can't choose. For growth the step is the factor: 2, 4, 8 gives 2.
TEST(SeriesFitTest, TwoValuesTieSoLinearWins) {
  const double values[] = {0.1, 0.2};
  double step = 0, base = 0;
  EXPECT_EQ(BestTrendFit(values, 2, &step, &base), SERIES_LINEAR);
  EXPECT_NEAR(step, 0.1, 1e-15);
  const double doubles[] = {2, 4, 8};
  EXPECT_EQ(BestTrendFit(doubles, 3, &step, &base), SERIES_GROWTH);
  EXPECT_NEAR(step, 2, 1e-12);
}

// One value gives no slope, and a negative value has no logarithm for a growth fit. A constant
// line still fits linearly. The sum rule alone doesn't make a Fibonacci series: 1, 2, 3 satisfies
// 1 + 2 = 3 and is still turned down.
TEST(SeriesFitTest, FailuresOfTheFit) {
  const double one[] = {5};
  const double negative[] = {1, -2, 4};
  const double constant[] = {3, 3, 3};
  double step = 0, base = 0;
  EXPECT_EQ(FitTrend(one, 1, SERIES_LINEAR, &step, &base), 0);
  EXPECT_EQ(FitTrend(negative, 3, SERIES_GROWTH, &step, &base), 0);
  EXPECT_EQ(FitTrend(constant, 3, SERIES_LOGARITHMIC, &step, &base), 0);  // slope 0: no step
  EXPECT_EQ(FitTrend(constant, 3, SERIES_LINEAR, &step, &base), 1);
  EXPECT_EQ(IsFibonacciSeries(constant, 3), 0);
  const double fib[] = {2, 3, 5};
  const double notFib[] = {1, 2, 3};
  EXPECT_EQ(IsFibonacciSeries(fib, 3), 1);
  EXPECT_EQ(IsFibonacciSeries(notFib, 3), 0);
}

// The stop value itself is written: 10 is reached exactly, and the next term, 13, would pass it,
// so rows 5 and 6 stay empty.
TEST_F(SeriesTest, LinearStepThreeStopsAtTen) {
  Put(1, 1, 1);
  ScriptPressButton("Series Fill", 103);
  SetField(152, "3");
  SetField(154, "10");
  ScriptPressButton("Series Fill", IDOK);
  EXPECT_EQ(Command(CellRange{1, 1, 1, 6}), 1);
  EXPECT_EQ(series.state.kind, SERIES_LINEAR);
  EXPECT_EQ(series.state.step, 3);
  EXPECT_EQ(series.state.hasStop, 1);
  EXPECT_EQ(Column(1, 6), (Texts{"1", "4", "7", "10", "", ""}));
  EXPECT_EQ(series.lastUndoKind, UNDO_SERIES_FILL);
}

// With a factor below 1 the stop is a lower limit. After 16 comes 8, which is under 10, so filling
// ends; an upper limit would already have been passed by 64.
TEST_F(SeriesTest, FallingGrowthStopsInItsOwnDirection) {
  Put(1, 1, 64);
  ScriptPressButton("Series Fill", 104);
  SetField(152, "0.5");
  SetField(154, "10");
  ScriptPressButton("Series Fill", IDOK);
  EXPECT_EQ(Command(CellRange{1, 1, 1, 6}), 1);
  EXPECT_EQ(Column(1, 6), (Texts{"64", "32", "16", "", "", ""}));
}

TEST_F(SeriesTest, GrowthStepZeroIsRefused) {
  Put(1, 1, 5);
  ScriptPressButton("Series Fill", 104);
  SetField(152, "0");
  ScriptPressButton("Series Fill", IDOK);
  ScriptPressButton("Spreadsheet", IDOK);  // 4172
  // Counted before the command, so that the check sees just the box it adds.
  const std::size_t boxes = GetMessageBoxRecords().size();
  // The result is 1 even though no cell was filled; the cells and the message box show the
  // refusal.
  EXPECT_EQ(Command(CellRange{1, 1, 1, 4}), 1);
  EXPECT_EQ(Column(1, 4), (Texts{"5", "", "", ""}));
  EXPECT_EQ(GetMessageBoxRecords().size(), boxes + 1);
}

// Column 1 continues by 1 from two numbers while column 2 continues months from one text, so
// detection runs per column. The undo kind also differs from that of a linear fill.
TEST_F(SeriesTest, AutoFillExtendsEveryColumnOnItsOwn) {
  Put(1, 1, 1);
  Put(1, 2, 2);
  Put(2, 1, "Jan");
  ScriptPressButton("Series Fill", 108);
  ScriptPressButton("Series Fill", IDOK);
  EXPECT_EQ(Command(CellRange{1, 1, 2, 4}), 1);
  EXPECT_EQ(Column(1, 4), (Texts{"1", "2", "3", "4"}));
  EXPECT_EQ(Column(2, 4), (Texts{"Jan", "Feb", "Mar", "Apr"}));
  EXPECT_EQ(series.lastUndoKind, UNDO_SERIES_COPY);
}

TEST_F(SeriesTest, ABadStepSelectsWhereReadingStopped) {
  Put(1, 1, 1);
  // Static, because the lambda below has no captures and must still reach it.
  static DWORD selection = 0;
  ScriptPressButton("Series Fill", 103);
  SetField(152, "1x");
  ScriptPressButton("Series Fill", IDOK);
  ScriptPressButton("Spreadsheet", IDOK);  // 4170
  // Read after the message box is closed and before Cancel, while the dialog still exists. In "1x"
  // reading stops after the 1, so the selection runs from 1 to 2.
  ScriptCall([](void*) { selection = static_cast<DWORD>(SendDlgItemMessage(GetActiveWindow(), 152, EM_GETSEL, 0, 0)); },
             nullptr);
  ScriptPressButton("Series Fill", IDCANCEL);
  EXPECT_EQ(Command(CellRange{1, 1, 1, 4}), 0);
  EXPECT_EQ(LOWORD(selection), 1);
  EXPECT_EQ(HIWORD(selection), 2);
  EXPECT_EQ(Column(1, 4), (Texts{"1", "", "", ""}));
}

// A text gives the trend no number to fit. No Cancel is scripted, as the command ends by itself
// after the message, here with result 0.
TEST_F(SeriesTest, ATrendRefitOfTextsIsRefused) {
  Put(1, 1, "Mon");
  ScriptPressButton("Series Fill", 103);
  ScriptPressButton("Series Fill", 155);
  ScriptPressButton("Series Fill", IDOK);
  ScriptPressButton("Spreadsheet", IDOK);  // 4172
  EXPECT_EQ(Command(CellRange{1, 1, 1, 4}), 0);
  EXPECT_EQ(Column(1, 4), (Texts{"Mon", "", "", ""}));
}

// The formula also replaces the starting cell: row 1 changes from 1 to 1 * 2 = 2, where the other
// fills keep their first value.
TEST_F(SeriesTest, FillByFormulaEvaluatesAtEachCell) {
  Put(1, 1, 1);
  ScriptPressButton("Series Fill", 156);
  SetField(158, "ROW()*2");
  ScriptPressButton("Series Fill", IDOK);
  const int result = Command(CellRange{1, 1, 1, 3});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Column(1, 3), (Texts{"2", "4", "6"}));
}

}  // namespace
