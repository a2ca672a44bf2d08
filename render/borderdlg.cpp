// The border and pattern dialogs and the fill glue.
#include "render/borderdlg.h"

#include <cstring>

#include "core/cells.h"
#include "core/describe.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/services.h"
#include "core/table.h"
#include "core/helpers.h"
#include "platform/host/dialogs.h"
#include "platform/windows.h"
#include "render/brushes.h"

// Lets the user edit the borders and fill of the selected cells in two modal dialogs, and ties
// cell fills to the table's fill object. A command reads the selection's common format, a runner
// copies it into this shared working state, and the dialog procedure changes only that state until
// the dialog ends; the result 1 sends it back to be applied. The drawing code reads the same
// state, so a handler must store a change before it draws a sample. The host's two fill calls
// bypass the dialogs and first make the active table current.
BorderDialogs borderDialogs;

void ResetBorderDialogState() { borderDialogs = BorderDialogs{}; }

namespace {

constexpr char kHelpProperty[] = "QMXHelpID";
constexpr WORD kBorderHelpId = 2513;
constexpr WORD kPatternHelpId = 2509;
// In the order of the sides and entries arrays: left, top, right, bottom. The ids do not ascend in
// that order, so a side is found by search and not by subtraction.
constexpr WORD kSideBoxes[4] = {IDC_BORDER_LEFT, IDC_BORDER_TOP, IDC_BORDER_RIGHT, IDC_BORDER_BOTTOM};
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr int kFillBufferSize = 256;

BorderDialogState& Border() { return borderDialogs.border; }
ShadingRecord& Shading() { return borderDialogs.pattern.shading; }

bool IsMixed(COLORREF colour) { return colour == MIXED_COLOUR; }

ColourRecord RecordOf(COLORREF colour) {
  ColourRecord record{};
  // A COLORREF keeps red in its low byte, so 0x00123456 is passed as 0x56, 0x34, 0x12.
  ClrMakeRecord(&record, static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16));
  return record;
}

int SideOfBox(WORD id) {
  for (int i = 0; i < 4; ++i) {
    if (kSideBoxes[i] == id) return i;
  }
  return -1;
}

// The side's entry takes the current style and colour; its sample shows them (not while no style
// is chosen).
void TakeCurrentLine(HWND dialog, int side) {
  BorderDialogState& state = Border();
  // Stored before drawing, because DrawLineStyleSample takes a side sample's style and colour from
  // this entry and ignores the colour it is given.
  state.entries[side] = BorderSideDescription{state.currentColour, state.currentStyle};
  if (state.currentStyle == NO_LINE_STYLE) return;
  const auto sample = static_cast<std::int16_t>(IDC_SIDE_SAMPLE_FIRST + side);
  DrawLineStyleSample(GetDlgItem(dialog, sample), sample, 1, state.currentColour);
}

bool FocusFrameWanted(const DRAWITEMSTRUCT* item) { return (item->itemState & ODS_FOCUS) != 0; }

// The owner-drawn rule of the style and pattern buttons: `draw(unpressed)` draws the sample.
template <class Draw>
void DrawSampleItem(const DRAWITEMSTRUCT* item, bool innerFrame, Draw draw) {
  // The frame is drawn after the switch, since drawing the sample would paint over it.
  const bool focus = FocusFrameWanted(item);
  switch (item->itemAction) {
    case ODA_DRAWENTIRE:
      // Returning here leaves out the focus frame as well as the sample.
      if ((item->itemState & ODS_DISABLED) != 0) return;
      draw(true);
      if (innerFrame) DrawInnerFrame(item->hwndItem);
      break;
    case ODA_SELECT:
      // A selected button is being held down, so the sample is drawn as pressed.
      draw((item->itemState & ODS_SELECTED) == 0);
      break;
    case ODA_FOCUS:
      // A button that loses the focus shows itself raised again (not pressed).
      draw(true);
      break;
    default: return;
  }
  if (focus) DrawPatternFocus(item->hwndItem);
}

void DrawLineItem(const DRAWITEMSTRUCT* item) {
  const auto id = static_cast<std::int16_t>(item->CtlID);
  // The colour buttons come through here too, as WM_DRAWITEM is offered to DrawColourButton only
  // afterwards; they get at most a focus frame from this function.
  if (id < IDC_LINE_STYLE_FIRST || id > IDC_SIDE_SAMPLE_FIRST + 3) {
    if (FocusFrameWanted(item) && item->itemAction != ODA_DRAWENTIRE) DrawPatternFocus(item->hwndItem);
    return;
  }
  const BorderDialogState& state = Border();
  // Marks the button of the chosen style: style 3 is button 275. With a style of 0 to 7 the side
  // samples, from 280 up, are not marked.
  const bool current = state.currentStyle != NO_LINE_STYLE && id == IDC_LINE_STYLE_FIRST + state.currentStyle;
  DrawSampleItem(item, current, [&](bool unpressed) {
    DrawLineStyleSample(item->hwndItem, id, unpressed ? 1 : 0, state.currentColour);
  });
}

void InitBorderDialog(HWND dialog) {
  const BorderDialogState& state = Border();
  SetProp(dialog, kHelpProperty, kBorderHelpId);
  // The tri-state values are used directly as check states, here and in CycleTriState.
  for (int i = 0; i < 4; ++i) CheckDlgButton(dialog, kSideBoxes[i], static_cast<UINT>(state.sides[i]));
  CheckDlgButton(dialog, IDC_BORDER_OUTLINE, static_cast<UINT>(state.outline));
}

void EndWith(HWND dialog, int result) {
  // The property set when the dialog was initialised must go before the window is destroyed. Both
  // command handlers close their dialog through this function for that reason.
  RemoveProp(dialog, kHelpProperty);
  EndDialog(dialog, result);
}

void BorderCommand(HWND dialog, WORD id) {
  // Changes go straight into the working state. Cancel needs no undo here, because RunBorderDialog
  // then copies nothing back.
  BorderDialogState& state = Border();
  if (const int side = SideOfBox(id); side >= 0) {
    CycleTriState(dialog, static_cast<std::int16_t>(id), &state.sides[side]);
    // The side takes the current line even when the click has just turned it off.
    TakeCurrentLine(dialog, side);
    // An outline needs all its sides, so one side that is off clears it. A mixed side does not,
    // and turning the last side back on does not set the outline again.
    if (state.outline == 1) {
      for (std::int16_t s : state.sides) {
        if (s == TRI_OFF) {
          state.outline = 0;
          CheckDlgButton(dialog, IDC_BORDER_OUTLINE, 0);
          break;
        }
      }
    }
    return;
  }
  if (id >= IDC_SIDE_SAMPLE_FIRST && id <= IDC_SIDE_SAMPLE_FIRST + 3) {
    const int side = id - IDC_SIDE_SAMPLE_FIRST;
    // Clicking a sample turns its side on and does not toggle it, so a second click only applies
    // the current line again. The outline needs no check, as no side is turned off.
    state.sides[side] = TRI_ON;
    CheckDlgButton(dialog, kSideBoxes[side], 1);
    TakeCurrentLine(dialog, side);
    return;
  }
  if (id >= IDC_LINE_STYLE_FIRST && id < IDC_LINE_STYLE_FIRST + 8) {
    state.currentStyle = static_cast<BYTE>(id - IDC_LINE_STYLE_FIRST);
    // Redrawing all eight samples wipes the frame of the previous choice; the frame of the new one
    // must therefore be drawn after the loop.
    for (int style = 0; style < 8; ++style) {
      const auto button = static_cast<std::int16_t>(IDC_LINE_STYLE_FIRST + style);
      DrawLineStyleSample(GetDlgItem(dialog, button), button, 1, state.currentColour);
    }
    DrawInnerFrame(GetDlgItem(dialog, id));
    return;
  }
  switch (id) {
    case IDC_BORDER_OUTLINE:
      CycleTriState(dialog, static_cast<std::int16_t>(id), &state.outline);
      // Runs whichever way the outline box went. The entries keep their styles and colours.
      for (int i = 0; i < 4; ++i) {
        state.sides[i] = TRI_ON;
        CheckDlgButton(dialog, kSideBoxes[i], 1);
      }
      break;
    case IDC_COLOUR_BACK:
    case IDC_COLOUR_FORE: {
      // Both colour buttons edit the one current colour. The result can be ignored, as a cancelled
      // picker leaves the colour unchanged and the repaint shows the same one.
      PickColour(dialog, id, IDS_BORDER_COLOUR_TITLE, &state.currentColour);
      const HWND button = GetDlgItem(dialog, id);
      InvalidateRect(button, nullptr, TRUE);
      UpdateWindow(button);
      // The style buttons show the new colour; the side samples keep theirs until clicked.
      for (WORD style = IDC_LINE_STYLE_FIRST; style < IDC_LINE_STYLE_FIRST + 8; ++style) {
        InvalidateRect(GetDlgItem(dialog, style), nullptr, FALSE);
      }
      InvalidateRect(dialog, nullptr, FALSE);
      break;
    }
    case IDOK: EndWith(dialog, 1); break;
    case IDCANCEL: EndWith(dialog, 0); break;
    default: break;
  }
}

// The swatch of 198 or 199 in `colour`, pressed while the button is held.
void DrawSwatch(const DRAWITEMSTRUCT* item, COLORREF colour) {
  const bool pressed = item->itemAction == ODA_SELECT && (item->itemState & ODS_SELECTED) != 0;
  // The colour bytes go in as blue, green, red, the reverse of the order ClrMakeRecord takes.
  const ColourRecord record{{5, 5, 0, 0},
                            static_cast<BYTE>(colour >> 16),
                            static_cast<BYTE>(colour >> 8),
                            static_cast<BYTE>(colour),
                            0};
  RECT rect = item->rcItem;
  // Grows a copy of the item's rectangle by one pixel on each side: 0, 0, 20, 20 becomes -1, -1,
  // 21, 21.
  --rect.left;
  --rect.top;
  ++rect.right;
  ++rect.bottom;
  ClrPreparePalette(GetAppPaletteData(), item->hDC);
  ClrDrawSwatch(GetAppPaletteData(), item->hDC, &rect, &record, pressed ? 1 : 0, 1, 1);
}

void InitPatternDialog(HWND dialog) {
  SetProp(dialog, kHelpProperty, kPatternHelpId);
  const WORD pattern = Shading().pattern;
  // Pattern 3 puts the focus on button 1303. Patterns 0 and 11 and a mixed pattern start on button
  // 1301.
  const WORD focus = pattern >= 1 && pattern <= 10 ? static_cast<WORD>(IDC_PATTERN_FIRST + pattern)
                                                   : static_cast<WORD>(IDC_PATTERN_FIRST + 1);
  SetFocus(GetDlgItem(dialog, focus));
}

void PatternCommand(HWND dialog, WORD id, WORD notification) {
  ShadingRecord& shading = Shading();
  if (id >= IDC_PATTERN_FIRST && id < IDC_PATTERN_FIRST + 12) {
    if (notification == BN_DOUBLECLICKED) {
      // The id sent, 1314, lies outside the sample buttons, so this branch is not entered again.
      SendMessage(dialog, WM_COMMAND, IDC_PATTERN_DOUBLE_CLICK, 0);
    } else {
      shading.pattern = static_cast<WORD>(id - IDC_PATTERN_FIRST);
    }
    return;
  }
  switch (id) {
    case IDC_COLOUR_BACK:
    case IDC_COLOUR_FORE: {
      // The picker works on a copy, and the working shading changes only when a colour was chosen.
      COLORREF colour = id == IDC_COLOUR_BACK ? shading.background : shading.foreground;
      if (PickColour(dialog, id, id == IDC_COLOUR_BACK ? IDS_BACKGROUND_TITLE : IDS_FOREGROUND_TITLE, &colour)) {
        if (id == IDC_COLOUR_BACK) {
          shading.background = colour;
        } else {
          shading.foreground = colour;
        }
        // The samples are the dialog's children: each shows the new colours.
        for (WORD child = IDC_PATTERN_FIRST; child < IDC_PATTERN_FIRST + 12; ++child) {
          InvalidateRect(GetDlgItem(dialog, child), nullptr, FALSE);
        }
        InvalidateRect(GetDlgItem(dialog, id), nullptr, FALSE);
        InvalidateRect(dialog, nullptr, FALSE);
        UpdateWindow(dialog);
      }
      break;
    }
    case IDOK: EndWith(dialog, 1); break;
    case IDCANCEL:
      // Resets the working colours alone to black on white; the caller's record stays as it was,
      // because the result is 0.
      shading.foreground = 0;
      shading.background = kWhite;
      EndWith(dialog, 0);
      break;
    default: break;
  }
}

TableRecord* SelectActiveTable() {
  // The window may have been destroyed since it became active, so the handle is checked before it
  // is used. Callers must expect null.
  if (tables.activeTableWindow == 0 || !IsWindow(tables.activeTableWindow)) return nullptr;
  SelectTable(tables.activeTableWindow);
  return tables.currentTable;
}

// Static storage, so the buffers stay valid after AttachFillBuffers returns. Every fill object
// attached gets these same four.
char fillBuffers[4][kFillBufferSize];

}  // namespace

bool PickColour(HWND dialog, WORD button, WORD title, COLORREF* colour) {
  // The present colour goes in as the picker's starting point, and the same record brings back the
  // choice.
  ColourRecord record = RecordOf(*colour);
  if (ClrPickColour(GetAppPaletteData(), dialog, button, title, &record, 0, 0, 0, 0) == 0) return false;
  *colour = ClrRecordColour(0, 0, &record, 0);
  return true;
}

void CycleTriState(HWND dialog, std::int16_t id, std::int16_t* state) {
  *state = *state == TRI_OFF ? TRI_ON : TRI_OFF;
  CheckDlgButton(dialog, id, static_cast<UINT>(*state));
}

void DrawPatternFocus(HWND button) {
  const HDC dc = GetDC(button);
  RECT rect;
  GetClientRect(button, &rect);
  const HPEN pen = CreatePen(PS_SOLID, 2, 0);
  const HGDIOBJ old = SelectObject(dc, pen);
  MoveTo(dc, rect.left, rect.top);
  LineTo(dc, rect.left, rect.bottom);
  LineTo(dc, rect.right, rect.bottom);
  LineTo(dc, rect.right, rect.top);
  LineTo(dc, rect.left, rect.top);
  // The pen must be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(button, dc);
}

void DrawSampleFrame(HDC dc, RECT* rect, std::int16_t sunken) {
  UtlDrawFrame(dc, rect, 0, 0, sunken != 0 ? 1 : 0);
  // Moves the rectangle inside the frame, so that a caller can fill it without covering the edge:
  // 0, 0, 30, 20 becomes 1, 1, 29, 19.
  ++rect->left;
  ++rect->top;
  --rect->right;
  --rect->bottom;
}

void DrawLineStyleSample(HWND button, std::int16_t id, std::int16_t unpressed, COLORREF colour) {
  if (button == 0 || id < IDC_LINE_STYLE_FIRST || id > IDC_SIDE_SAMPLE_FIRST + 3) return;
  BYTE style = 0;
  if (id >= IDC_SIDE_SAMPLE_FIRST) {
    const BorderSideDescription& entry = Border().entries[id - IDC_SIDE_SAMPLE_FIRST];
    style = entry.lineStyle;
    // A mixed colour is no real colour to draw with, so the current one stands in; the entry
    // itself keeps the mixed mark.
    colour = IsMixed(entry.colour) ? Border().currentColour : entry.colour;
  } else {
    style = static_cast<BYTE>(id - IDC_LINE_STYLE_FIRST);
  }
  // Styles 6 and 7 are two and three strokes of style 1's brush. Any other value above 5, such as
  // NO_LINE_STYLE, also falls back to that brush and gives a single stroke.
  const BYTE brushStyle = style <= 5 ? style : BYTE{1};
  const HDC dc = GetDC(button);
  RECT rect;
  GetClientRect(button, &rect);
  std::int16_t width = 0;
  // Also sets the stroke width, which the positions below are computed from.
  const HBRUSH brush = GetBorderBrush(dc, brushStyle, &width, colour);
  const ColourRecord white = RecordOf(kWhite);
  // This brush is made for the one drawing and deleted after use, unlike the border brush, which
  // is only selected and put back.
  const HBRUSH ground = ClrCreateSolidBrush(GetAppPaletteData(), dc, &white, 0);
  if (ground != 0) {
    FillRect(dc, &rect, ground);
    DeleteObject(ground);
  }
  const HGDIOBJ old = SelectObject(dc, brush);
  // Leaves half a pixelWidth free at each end: for a client area 60 wide and a pixelWidth of 4,
  // the line starts at 2 and is 56 long.
  const int x = rect.left + mapping.pixelWidth / 2;
  const int length = rect.right - rect.left - mapping.pixelWidth;
  const int mid = (rect.top + rect.bottom) / 2;
  // The offsets are in stroke widths. With mid 10 and width 2, the double line has its strokes at
  // 14 and 6, and the triple line adds one at 10.
  if (style == 6) {
    PatBlt(dc, x, mid + 2 * width, length, width, PATCOPY);
    PatBlt(dc, x, mid - 2 * width, length, width, PATCOPY);
  } else if (style == 7) {
    for (int y : {mid, mid + 2 * width, mid - 2 * width}) PatBlt(dc, x, y, length, width, PATCOPY);
  } else {
    PatBlt(dc, x, mid, length, width, PATCOPY);
  }
  // Inverts the finished sample, ground and line together, so it must come after all the drawing.
  if (unpressed == 0) InvertRect(dc, &rect);
  SelectObject(dc, old);
  ReleaseDC(button, dc);
}

void DrawColourButton(HWND, const DRAWITEMSTRUCT* item, COLORREF colour) {
  // Other ids are ignored, so a dialog can pass on every item it is asked to draw.
  if (item->CtlID != IDC_COLOUR_BACK && item->CtlID != IDC_COLOUR_FORE) return;
  DrawSwatch(item, colour);
}

void DrawPatternSample(HWND button, std::int16_t pattern, std::int16_t raised) {
  if (button == 0 || pattern < 0 || pattern > 12) return;
  const HDC dc = GetDC(button);
  RECT rect;
  GetClientRect(button, &rect);
  ClrPreparePalette(GetAppPaletteData(), dc);
  const ShadingRecord& shading = Shading();
  const HBRUSH brush = CreateFillBrush(dc, pattern, shading.foreground, shading.background);
  // Must come before the fill: it shrinks the rectangle to the inside of the frame.
  DrawSampleFrame(dc, &rect, raised != 0 ? 0 : 1);
  // Without a brush the button shows just its frame.
  if (brush != 0) {
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
  }
  ReleaseDC(button, dc);
}

void DrawPatternButton(HWND, const DRAWITEMSTRUCT* item) {
  if (item->CtlID == IDC_COLOUR_BACK || item->CtlID == IDC_COLOUR_FORE) {
    DrawSwatch(item, item->CtlID == IDC_COLOUR_BACK ? Shading().background : Shading().foreground);
    return;
  }
  // Signed arithmetic, so that an id below the first button gives a negative number and is
  // rejected; button 1305 gives pattern 5.
  const int pattern = static_cast<int>(item->CtlID) - IDC_PATTERN_FIRST;
  if (pattern < 0 || pattern >= 12) return;
  DrawSampleItem(item, false, [&](bool unpressed) {
    DrawPatternSample(item->hwndItem, static_cast<std::int16_t>(pattern), unpressed ? 1 : 0);
  });
}

BOOL BXBORDERDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitBorderDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      BorderCommand(dialog, static_cast<WORD>(wParam));
      return TRUE;
    case WM_LBUTTONUP: {
      for (WORD id = IDC_LINE_STYLE_FIRST; id < IDC_LINE_STYLE_FIRST + 6; ++id) {
        InvalidateRect(GetDlgItem(dialog, id), nullptr, FALSE);
      }
      if (Border().currentStyle != NO_LINE_STYLE) {
        DrawInnerFrame(GetDlgItem(dialog, IDC_LINE_STYLE_FIRST + Border().currentStyle));
      }
      UpdateWindow(dialog);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Both functions see every item, and each draws a sample only for its own ids.
      DrawLineItem(item);
      DrawColourButton(dialog, item, Border().currentColour);
      return TRUE;
    }
    default: return FALSE;
  }
}

BOOL LPBRUSHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitPatternDialog(dialog);
      // FALSE tells the dialog manager to keep the focus that InitPatternDialog has set; TRUE
      // would move it to the default control.
      return FALSE;
    case WM_COMMAND:
      PatternCommand(dialog, static_cast<WORD>(wParam), HIWORD(lParam));
      return TRUE;
    case WM_DRAWITEM:
      DrawPatternButton(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    default: return FALSE;
  }
}

bool RunBorderDialog(HWND owner, BorderDescription* description, std::int16_t* outline) {
  BorderDialogState& state = Border();
  state.sides[0] = description->leftState;
  state.sides[1] = description->topState;
  state.sides[2] = description->rightState;
  state.sides[3] = description->bottomState;
  state.outline = *outline;
  // Copies raw bytes, so both arrays must keep the same element type, length and side order.
  std::memcpy(state.entries, description->sides, sizeof state.entries);
  // The left side supplies the starting line for all sides. If its colour is mixed, the dialog
  // starts with black.
  state.currentStyle = state.entries[0].lineStyle;
  state.currentColour = IsMixed(state.entries[0].colour) ? 0 : state.entries[0].colour;
  // Any result but 1 counts as a cancel, and neither the description nor the outline flag is
  // written.
  if (DUNZADIALOGBOX(lifecycle.resourceInstance, IDD_BORDERS, owner, BXBORDERDLGPROC) != 1) return false;
  description->leftState = state.sides[0];
  description->topState = state.sides[1];
  description->rightState = state.sides[2];
  description->bottomState = state.sides[3];
  *outline = state.outline;
  std::memcpy(description->sides, state.entries, sizeof state.entries);
  return true;
}

bool RunPatternDialog(HWND owner, ShadingRecord* shading) {
  borderDialogs.pattern.owner = owner;
  ShadingRecord& work = Shading();
  work = *shading;
  // Black on black would make all the patterns look alike, so the foreground starts as white. This
  // touches only the working copy and reaches the caller on OK.
  if (work.background == 0 && work.foreground == 0) work.foreground = kWhite;
  if (DUNZADIALOGBOX(lifecycle.resourceInstance, IDD_PATTERNS, owner, LPBRUSHDLGPROC) != 1) return false;
  *shading = work;
  return true;
}

void BordersCommand(HWND owner) {
  if (tables.currentTable == nullptr) return;
  // Starts zeroed and is then filled from the selection, so sides the user leaves alone go back
  // with the values they had.
  BorderDescription description{};
  GetSelectionBorders(&description);
  std::int16_t outline = describe.selectionOutlined ? 1 : 0;
  if (!RunBorderDialog(owner, &description, &outline)) return;
  describe.selectionOutlined = outline != 0;
  coreServices.applySelectionBorders(&description);
}

void ShadingCommand(HWND owner) {
  if (tables.currentTable == nullptr) return;
  BorderDescription description{};
  GetSelectionBorders(&description);
  ShadingRecord shading{description.fill.fillId, description.fill.pattern, description.fill.background,
                        description.fill.foreground};
  // With a mixed pattern, colours picked in the dialog are dropped as well.
  if (!RunPatternDialog(owner, &shading) || shading.pattern == MIXED_PATTERN) return;
  coreServices.applyShadingToSelection(shading.fillId, shading.pattern, shading.background, shading.foreground);
}

void NotifyFillObject(DWORD* fillId, std::int16_t attach) {
  // Fill id 0 means that the cell has no fill, so there is no user to count.
  if (fillId == nullptr || *fillId == 0 || tables.currentTable == nullptr) return;
  // Any nonzero value adds a user; only 0 releases one.
  if (attach != 0) {
    DlgAddFillUser(tables.currentTable->fillList, *fillId);
  } else {
    DlgReleaseFillUser(tables.currentTable->fillList, *fillId);
  }
}

void AttachFillBuffers(void* fillObject) {
  void* buffers[4] = {fillBuffers[0], fillBuffers[1], fillBuffers[2], fillBuffers[3]};
  DlgAttachFillBuffers(fillObject, buffers);
}

void QVAPPLYFILL(const FillDefinition* definition) {
  // The host calls from outside any table message: the table it means is the active one.
  TableRecord* table = SelectActiveTable();
  if (table == nullptr || definition == nullptr) return;
  const DWORD fillId = DlgFindFill(table->fillList, definition, 255, 0, 0, 0, 0, 0, 0);
  // The selection keeps its present fill when the lookup gives no id.
  if (fillId == 0) return;
  coreServices.applyShadingToSelection(fillId, 0xFFFF, 0, 0);
}

const FillDefinition* QVUPDATEFILL(std::int16_t) {
  // Even this query changes which table is current, through SelectTable.
  TableRecord* table = SelectActiveTable();
  if (table == nullptr) return nullptr;
  CellView view{};
  // Looks at the cursor cell alone, whatever else is selected.
  GetCellView(table->cursorColumn, table->cursorRow, &view);
  const DWORD fillId = view.format.borders.shading.fillId;
  if (fillId == 0) return nullptr;
  return DlgGetFillDefinition(table->fillList, fillId);
}
