// Engine settings: the module-wide user settings kept in the host's INI file (colours of the
// module's interface, default font face, page-break display, the in-cell editor's word
// separators, the unit of the size dialogs, the Clear and Cut Options) and the shared cursors.
// LoadSettings reads them once at start-up; BRAXELSAVEDESKTOP writes them back for the host.
#pragma once

#include "platform/types.h"
#include "core/export.h"

// The eight Clear and Cut switches, each non-zero for "remove", addressed by position.
enum ClearCutPart : int {
  CC_FORMULAS = 0,
  CC_VALUES = 1,
  CC_TEXT = 2,
  CC_FONT = 3,
  CC_ALIGNMENT = 4,
  CC_NUMERIC = 5,
  CC_BORDERS = 6,
  CC_SHADOW = 7,
  CC_COUNT = 8
};
struct ClearCutOptions {
  BYTE remove[CC_COUNT];
};
static_assert(sizeof(ClearCutOptions) == 8);

inline constexpr int FONT_FACE_SIZE = 28;  // with the NUL
// The editor's separator list: a blank, then up to 254 characters of the setting (the most that
// the Cell Edit Separators dialog accepts), then the NUL.
inline constexpr int SEPARATORS_TEXT_MAX = 254;
inline constexpr int SEPARATORS_SIZE = 1 + SEPARATORS_TEXT_MAX + 1;

inline constexpr WORD IDC_COLUMN_BORDER = 4302;  // resource cursors for dragging borders
inline constexpr WORD IDC_ROW_BORDER = 4303;

struct EngineSettings {
  COLORREF faceColour;              // [System Settings] Strip; start-up replaces it with COLOR_BTNFACE
  COLORREF gridColour;              // [System Settings] Grid
  COLORREF backgroundLabelColour;   // [System Settings] Background label; only kept
  COLORREF foregroundLabelColour;   // [System Settings] Foreground label; only kept
  char defaultFontFace[FONT_FACE_SIZE];  // [System Settings] Default Font; never written back
  WORD showPageBreaks;              // [Options] Page Breaks; cleared when there is no printer
  char cellEditSeparators[SEPARATORS_SIZE];  // " " + [Options] Cell Edit Separators
  WORD sizeType;                    // [Options] Size Type: unit of the size dialogs
  ClearCutOptions clearCutOptions;  // [Clear and Cut Options]
  COLORREF windowColour;            // WIN.INI [colors] Window; read, used nowhere
  HCURSOR waitCursor;               // IDC_WAIT
  HCURSOR columnBorderCursor;       // resource cursor 4302
  HCURSOR rowBorderCursor;          // resource cursor 4303
  HCURSOR arrowCursor;              // IDC_ARROW
};
extern EngineSettings engineSettings;
void ResetEngineSettings();  // clears every field (shut-down and tests)

// The separators text as the INI file and the dialog hold it (without the leading blank).
inline char* CellEditSeparatorsText() { return engineSettings.cellEditSeparators + 1; }

// Loads the cursors, then every setting from lifecycle.hostIniPath (defaults for a missing file or
// key) and the window colour from WIN.INI. Returns 1; cannot fail.
int LoadSettings();

// Reads WIN.INI [colors] "Window" ("r g b", default white) into engineSettings.windowColour and
// returns it.
COLORREF ReadWindowColour();

// ---- exported entries ----------------------------------------------------------------------------

// Writes the settings back into lifecycle.hostIniPath ("Default Font" excepted). -1 when the file
// does not exist (it is not created); otherwise the result of the last write (non-zero = written).
QMX_EXPORT int BRAXELSAVEDESKTOP();
