// The border and pattern dialogs driven by the scripted user, their samples read back from the
// screen, and the glue between cell formats and the table's fill object.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/cells.h"
#include "core/describe.h"
#include "core/services.h"
#include "core/tablemessages.h"
#include "platform/suite/paintlibs.h"
#include "platform/user/script.h"
#include "render/borderdlg.h"
#include "render/tests/paint_fixture.h"

namespace {

// A packed record's field, copied (a reference to it could be misaligned).
template <class T>
T V(T value) {
  return value;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);
constexpr int kBlueButton = IDC_PALETTE_FIRST + 12;
constexpr int kRedButton = IDC_PALETTE_FIRST + 9;

class BorderDialogTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    ResetBorderDialogState();
    ASSERT_EQ(PaletteColour(kBlueButton - IDC_PALETTE_FIRST), kBlue);
    ASSERT_EQ(PaletteColour(kRedButton - IDC_PALETTE_FIRST), kRed);
  }
  void TearDown() override {
    ResetScriptedUser();
    PaintTest::TearDown();
  }
  static BorderDescription Description() {
    BorderDescription d{};
    InitBorderDescription(&d);
    d.leftState = TRI_MIXED;
    d.topState = TRI_ON;
    d.rightState = TRI_OFF;
    d.bottomState = TRI_ON;
    d.sides[0] = BorderSideDescription{MIXED_COLOUR, 255};  // the left sides differ
    for (int i = 1; i < 4; ++i) d.sides[i] = BorderSideDescription{kRed, 3};
    return d;
  }
};

// The colour of the centre pixel and of a corner pixel inside a control of the active dialog.
struct Sample {
  int id = 0;
  COLORREF centre = 0, corner = 0;
  bool hasFocus = false;
};
Sample samples[4];

void ScriptSample(int slot, int id) {
  samples[slot].id = id;
  ScriptCall(
      [](void* context) {
        Sample& sample = *static_cast<Sample*>(context);
        const HWND control = GetDlgItem(GetActiveWindow(), sample.id);
        RECT rect;
        GetWindowRect(control, &rect);
        sample.centre = GetScreenPixel((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        sample.corner = GetScreenPixel(rect.left + 3, rect.top + 3);
        sample.hasFocus = GetFocus() == control;
      },
      &samples[slot]);
}

TEST_F(BorderDialogTest, SidesOutlineAndStylesFollowTheClicks) {
  // The grey left side clears on the first click, and the outline goes off with it; the entry
  // takes the current line: no style chosen (the lefts differ) and black for the mixed colour.
  BorderDescription d = Description();
  std::int16_t outline = 1;
  ScriptPressButton(nullptr, IDC_BORDER_LEFT);
  ScriptPressButton(nullptr, IDOK);
  ASSERT_TRUE(RunBorderDialog(frame, &d, &outline));
  EXPECT_EQ(V(d.leftState), TRI_OFF);
  EXPECT_EQ(outline, 0);
  EXPECT_EQ(V(d.sides[0].lineStyle), 255);
  EXPECT_EQ(V(d.sides[0].colour), 0u);
  EXPECT_EQ(V(d.topState), TRI_ON);
  EXPECT_EQ(V(d.sides[1].colour), kRed);  // untouched sides keep their entries

  // A style, a colour, then the top sample: the top takes them; the outline ticks every side.
  d = Description();
  outline = 0;
  ScriptPressButton(nullptr, IDC_LINE_STYLE_FIRST + 2);
  ScriptPressButton(nullptr, IDC_COLOUR_BACK);
  ScriptPressButton(nullptr, kBlueButton);  // in the colour picker
  ScriptPressButton(nullptr, IDC_SIDE_SAMPLE_FIRST + 1);
  ScriptPressButton(nullptr, IDC_BORDER_OUTLINE);
  ScriptSample(0, IDC_SIDE_SAMPLE_FIRST + 1);
  ScriptSample(1, IDC_LINE_STYLE_FIRST + 1);
  ScriptPressButton(nullptr, IDOK);
  ASSERT_TRUE(RunBorderDialog(frame, &d, &outline));
  EXPECT_EQ(outline, 1);
  EXPECT_EQ(V(d.leftState), TRI_ON);
  EXPECT_EQ(V(d.rightState), TRI_ON);
  EXPECT_EQ(V(d.sides[1].lineStyle), 2);
  EXPECT_EQ(V(d.sides[1].colour), kBlue);
  EXPECT_EQ(V(d.sides[2].colour), kRed);  // the colour reaches a side only when it is clicked
  // The samples are drawn: white ground, the line across the middle.
  EXPECT_EQ(V(samples[0].corner), kWhite);
  EXPECT_EQ(V(samples[1].corner), kWhite);
  EXPECT_EQ(V(samples[1].centre), kBlue);  // the style buttons show the current colour
  EXPECT_EQ(V(d.shadedState), TRI_MIXED);  // never touched
}

TEST_F(BorderDialogTest, UntickingASideStillTakesTheLineAndCancelKeepsEverything) {
  BorderDescription d = Description();
  std::int16_t outline = 1;
  ScriptPressButton(nullptr, IDC_LINE_STYLE_FIRST + 5);
  ScriptPressButton(nullptr, IDC_BORDER_TOP);  // 1 -> 0
  ScriptPressButton(nullptr, IDOK);
  ASSERT_TRUE(RunBorderDialog(frame, &d, &outline));
  EXPECT_EQ(V(d.topState), TRI_OFF);
  EXPECT_EQ(V(d.sides[1].lineStyle), 5);
  EXPECT_EQ(outline, 0);

  const BorderDescription before = Description();
  d = before;
  outline = 1;
  ScriptPressButton(nullptr, IDC_BORDER_RIGHT);
  ScriptPressButton(nullptr, IDC_LINE_STYLE_FIRST + 1);
  ScriptPressButton(nullptr, IDCANCEL);
  EXPECT_FALSE(RunBorderDialog(frame, &d, &outline));
  EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
  EXPECT_EQ(outline, 1);
}

TEST_F(BorderDialogTest, PatternDialogStartsWhiteOnBlackAndKeepsItsChoiceOnlyOnOk) {
  // Both colours black: the foreground opens white; pattern 0 puts the focus on pattern 1.
  ShadingRecord shading{0, 0, 0, 0};
  ScriptSample(0, IDC_PATTERN_FIRST + 1);
  ScriptPressButton(nullptr, IDOK);
  ASSERT_TRUE(RunPatternDialog(frame, &shading));
  EXPECT_TRUE(samples[0].hasFocus);
  EXPECT_EQ(V(shading.pattern), 0);
  EXPECT_EQ(V(shading.foreground), kWhite);
  EXPECT_EQ(V(shading.background), 0u);

  // A pattern and two colours; the samples follow the colours.
  shading = ShadingRecord{7, MIXED_PATTERN, kWhite, 0};
  ScriptPressButton(nullptr, IDC_PATTERN_FIRST + 5);
  ScriptPressButton(nullptr, IDC_COLOUR_FORE);
  ScriptPressButton(nullptr, kRedButton);
  ScriptPressButton(nullptr, IDC_COLOUR_BACK);
  ScriptPressButton(nullptr, kBlueButton);
  ScriptSample(1, IDC_PATTERN_FIRST + 0);   // solid foreground
  ScriptSample(2, IDC_PATTERN_FIRST + 11);  // solid background
  ScriptPressButton(nullptr, IDOK);
  ASSERT_TRUE(RunPatternDialog(frame, &shading));
  EXPECT_EQ(V(shading.pattern), 5);
  EXPECT_EQ(V(shading.foreground), kRed);
  EXPECT_EQ(V(shading.background), kBlue);
  EXPECT_EQ(V(shading.fillId), 7u);
  EXPECT_EQ(V(samples[1].centre), kRed);
  EXPECT_EQ(V(samples[2].centre), kBlue);

  // Cancel leaves the caller's record as it was.
  const ShadingRecord before{0, 3, kBlue, kRed};
  shading = before;
  ScriptPressButton(nullptr, IDC_PATTERN_FIRST + 9);
  ScriptPressButton(nullptr, IDCANCEL);
  EXPECT_FALSE(RunPatternDialog(frame, &shading));
  EXPECT_EQ(std::memcmp(&shading, &before, sizeof shading), 0);
}

TEST_F(BorderDialogTest, TheCommandsApplyTheDialogsToTheSelection) {
  table->selection = CellRange{2, 2, 3, 3};
  ScriptPressButton(nullptr, IDC_PATTERN_FIRST + 11);
  ScriptPressButton(nullptr, IDOK);
  SendMessage(tableWindow, WM_COMMAND, IDM_SHADING, 0);
  CellView view{};
  GetCellView(3, 3, &view);
  EXPECT_EQ(V(view.format.borders.shading.pattern), 11);
  EXPECT_NE(view.format.borders.borderFlags & 0x10, 0);

  // The outline ticks the sides but leaves their lines: each side's sample gives it the style.
  ScriptPressButton(nullptr, IDC_LINE_STYLE_FIRST + 1);
  ScriptPressButton(nullptr, IDC_BORDER_OUTLINE);
  ScriptPressButton(nullptr, IDC_SIDE_SAMPLE_FIRST + 0);
  ScriptPressButton(nullptr, IDC_SIDE_SAMPLE_FIRST + 1);
  ScriptPressButton(nullptr, IDOK);
  SendMessage(tableWindow, WM_COMMAND, IDM_BORDERS, 0);
  EXPECT_TRUE(describe.selectionOutlined);
  GetCellView(2, 2, &view);
  EXPECT_EQ(V(view.format.borders.borderFlags & 0x03), 0x03);  // left and top of the outline's corner
  EXPECT_EQ(V(view.format.borders.sides[0].lineStyle), 1);
  EXPECT_EQ(V(view.format.borders.sides[1].lineStyle), 1);
  GetCellView(3, 3, &view);
  EXPECT_EQ(V(view.format.borders.borderFlags & 0x03), 0);  // inside the outline: no left, no top
}

TEST_F(BorderDialogTest, FillsOfTheHostGoThroughTheActiveTablesFillObject) {
  int fillObject = 0;
  table->fillList = &fillObject;
  tables.activeTableWindow = tableWindow;
  const FillDefinition sunset{kRed, kBlue};
  // No fill on the cursor cell: nothing to hand over.
  EXPECT_EQ(QVUPDATEFILL(0), nullptr);
  // Applied to the selection, the definition gets an id whose definition the cursor cell gives.
  table->selection = CellRange{1, 1, 1, 1};
  QVAPPLYFILL(&sunset);
  const FillDefinition* back = QVUPDATEFILL(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(V(back->from), kRed);
  EXPECT_EQ(V(back->to), kBlue);
  // Without an active table, or for no definition, nothing happens.
  const int finds = GetPaintLibraryCallCount(5, 3);
  QVAPPLYFILL(nullptr);
  tables.activeTableWindow = 0;
  QVAPPLYFILL(&sunset);
  EXPECT_EQ(QVUPDATEFILL(0), nullptr);
  EXPECT_EQ(GetPaintLibraryCallCount(5, 3), finds);

  // Users of fill ids: none for id 0.
  const int adds = GetPaintLibraryCallCount(5, 4);
  DWORD none = 0, one = 1;
  NotifyFillObject(&none, 1);
  EXPECT_EQ(GetPaintLibraryCallCount(5, 4), adds);
  NotifyFillObject(&one, 1);
  NotifyFillObject(&one, 1);
  NotifyFillObject(&one, 0);
  EXPECT_EQ(GetFillUsersForTests(&fillObject, 1), 1);
  AttachFillBuffers(&fillObject);
  void* const* buffers = GetFillBuffersForTests(&fillObject);
  ASSERT_NE(buffers, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_NE(buffers[i], nullptr);
  table->fillList = nullptr;
}

}  // namespace
