// The border dialog (template 22) and the pattern dialog (template 27) on the records a caller
// gives them, the owner-drawn samples of both, the table window's commands that run them on the
// selection, and the glue between cell formats and a table's fill object (fillList) with the two
// exports through which the host reads and applies fountain and texture fills.
//
// Working states (module-wide, one dialog at a time): copied in by the runner and copied back to
// the caller's record only on OK. The border dialog reads and writes only the four side states,
// the outline flag and the four side entries; the pattern dialog a whole ShadingRecord. Line
// samples use the cached border brushes (never deleted here); pattern samples make a fill brush per
// drawing and delete it at once.
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/export.h"
#include "platform/suite/paintlibs.h"
#include "platform/types.h"
#include "platform/user/dialog.h"

inline constexpr WORD IDD_BORDERS = 22;
inline constexpr WORD IDD_PATTERNS = 27;
inline constexpr WORD IDC_BORDER_LEFT = 160, IDC_BORDER_TOP = 163, IDC_BORDER_RIGHT = 161, IDC_BORDER_BOTTOM = 158;
inline constexpr WORD IDC_BORDER_OUTLINE = 1010;
inline constexpr WORD IDC_LINE_STYLE_FIRST = 272;  // styles 0-7: 272-279
inline constexpr WORD IDC_SIDE_SAMPLE_FIRST = 280;  // left, top, right, bottom: 280-283
inline constexpr WORD IDC_COLOUR_BACK = 198, IDC_COLOUR_FORE = 199;
inline constexpr WORD IDC_PATTERN_FIRST = 1300;  // FillPattern 0-11: 1300-1311
inline constexpr WORD IDC_PATTERN_DOUBLE_CLICK = 1314;
inline constexpr WORD IDS_BORDER_COLOUR_TITLE = 5150;
inline constexpr WORD IDS_BACKGROUND_TITLE = 5151;
inline constexpr WORD IDS_FOREGROUND_TITLE = 5152;
inline constexpr BYTE NO_LINE_STYLE = 255;

struct BorderDialogState {
  std::int16_t sides[4] = {};  // left, top, right, bottom: TRI_OFF, TRI_ON, TRI_MIXED
  std::int16_t outline = 0;
  BorderSideDescription entries[4] = {};
  BYTE currentStyle = NO_LINE_STYLE;
  COLORREF currentColour = 0;
};
struct PatternDialogState {
  ShadingRecord shading{};
  HWND owner = 0;
};
struct BorderDialogs {
  BorderDialogState border;
  PatternDialogState pattern;
};
extern BorderDialogs borderDialogs;
void ResetBorderDialogState();  // tests only

// The border dialog on the description's sides and the outline flag; true on OK, when they hold
// the dialog's choices (the shaded state and the fill are never touched).
bool RunBorderDialog(HWND owner, BorderDescription* description, std::int16_t* outline);
BOOL BXBORDERDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The pattern dialog on the shading; true on OK, when it holds the dialog's choice.
bool RunPatternDialog(HWND owner, ShadingRecord* shading);
BOOL LPBRUSHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// IDM_BORDERS: the border dialog on the selection's common borders and its outline, applied to the
// selection on OK. IDM_SHADING: the pattern dialog on the selection's common fill, applied unless
// the pattern stayed mixed.
void BordersCommand(HWND owner);
void ShadingCommand(HWND owner);

// The suite's colour picker over `dialog` for its button `button`, titled by string `title`, from
// `colour`; true with the chosen colour in `colour`, false (unchanged) when cancelled.
bool PickColour(HWND dialog, WORD button, WORD title, COLORREF* colour);
// The colour buttons 198 and 199 (of this dialog, and the Font dialog's 199) as swatches of `colour`
// (other items: nothing).
void DrawColourButton(HWND dialog, const DRAWITEMSTRUCT* item, COLORREF colour);
// A line style button (272-279, style id - 272 in `colour`) or a side sample (280-283, that side's
// entry; a mixed colour is the current colour), inverted when not unpressed.
void DrawLineStyleSample(HWND button, std::int16_t id, std::int16_t unpressed, COLORREF colour);
// The pattern (0..12) in the working colours inside a raised or sunken frame.
void DrawPatternSample(HWND button, std::int16_t pattern, std::int16_t raised);
void DrawPatternButton(HWND dialog, const DRAWITEMSTRUCT* item);
// A black frame two pixels wide around the button's client area.
void DrawPatternFocus(HWND button);
// A raised (sunken 0) or sunken frame on the rectangle's edge; the rectangle becomes the inside.
void DrawSampleFrame(HDC dc, RECT* rect, std::int16_t sunken);
// 0 becomes 1, 1 and 2 become 0; the box shows the state.
void CycleTriState(HWND dialog, std::int16_t id, std::int16_t* state);

// One user more (attach 1) or less (0) of the fill id in the current table's fill object; nothing
// for fill id 0 or without a table.
void NotifyFillObject(DWORD* fillId, std::int16_t attach);
// Hands the module's four fill work buffers to a new fill object.
void AttachFillBuffers(void* fillObject);
// The host: the definition becomes the fill of the active table's selection (nothing without an
// active table or when the fill object gives no id).
QMX_EXPORT void QVAPPLYFILL(const FillDefinition* definition);
// The host: the fill definition of the active table's cursor cell; null when it has no fill id or
// there is no active table.
QMX_EXPORT const FillDefinition* QVUPDATEFILL(std::int16_t ignored);
