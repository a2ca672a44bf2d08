// The Number Format dialog (template 21 of the resource library, help context 2511): picks a
// number format for a selection or a style and maintains the current table's user codes (add a
// typed code, replace a user code's text, delete a user code). It lists the formats by category,
// shows the selected code localised in an edit box, and previews a sample value through the
// selected or typed code.
//
// While it is open the dialog names formats by their dialogId: a built-in FormatId 0-29,
// FMT_GENERAL, FMT_NONE, or 30 + the ring position of a user code. It converts between dialogId
// and FormatId only when it opens and when it closes, so the FormatId returned names the chosen
// code by its map slot, whatever was added or deleted meanwhile.
//
// Controls: 2011 categories (strings 400-406: all, number, currency, date, time, percentage,
// scientific), 2013 the codes of the category, 2015 the code box, 2016 delete, 2018 preview
// (owner-drawn), 2019 add, 2020 replace, 2021 use, 1 OK, 2 Cancel.
//
// Codes added, replaced or deleted stay in the table even when the dialog is cancelled;
// formatsChanged then tells the caller to repaint. A deleted code's map slot is never given to
// another code (slots are only appended), so cells that used it read as General and can never come
// to show a later code.
//
// The state is module-wide: one dialog at a time.
#pragma once

#include "numfmt/formattable.h"
#include "numfmt/textattr.h"
#include "platform/types.h"
#include "core/export.h"

inline constexpr WORD IDD_NUMBER_FORMAT = 21;
inline constexpr WORD NUMBER_FORMAT_HELP_ID = 2511;
inline constexpr int IDC_FORMAT_CATEGORIES = 2011;
inline constexpr int IDC_FORMAT_CODES = 2013;
inline constexpr int IDC_FORMAT_CODE = 2015;
inline constexpr int IDC_FORMAT_DELETE = 2016;
inline constexpr int IDC_FORMAT_PREVIEW = 2018;
inline constexpr int IDC_FORMAT_ADD = 2019;
inline constexpr int IDC_FORMAT_REPLACE = 2020;
inline constexpr int IDC_FORMAT_USE = 2021;
inline constexpr WORD IDS_NO_MEMORY = 4021;
inline constexpr WORD IDS_INVALID_FORMAT = 4316;
inline constexpr WORD IDS_TOO_MANY_FORMATS = 4317;

struct FormatDialogState {
  bool hasSample = false;        // RunNumberFormatDialog: a zero or normal finite sample was given
  double sample = 0;
  TextAttributes defaults{};     // the caller's attributes, or the client's default
  BYTE dialogId = FMT_NONE;      // the format shown
  int category = -1;             // selected category, -1 none
  int entry = -1;                // selected entry of the code list, -1 none
  bool codeEdited = false;       // the user changed the code box since it was last filled
  bool formatsChanged = false;   // a user code was deleted or replaced
  bool filling = false;          // the dialog is writing the code box itself (its EN_CHANGE is no edit)
};
extern FormatDialogState formatDialog;
void ResetFormatDialogState();  // tests only

// Runs the dialog for `owner` starting at `start`; `sample` (may be null) is previewed when it is
// zero or a normal finite number; `defaults` null means the client's default attributes. Returns
// the chosen FormatId, FMT_NONE when cancelled, when the dialog could not be filled, or when there
// is no current format client.
BYTE RunNumberFormatDialog(HWND owner, const double* sample, const TextAttributes* defaults, BYTE start);

// The dialog procedure: TRUE when it handled the message.
BOOL FORMATNUMDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void ShowFormatInDialog(HWND dialog, BYTE dialogId);
void FillFormatList(HWND dialog, BYTE first, int count, int category);
void AddUserCodesToList(HWND dialog, int category);
int ListPositionOfUserCode(const FormatCodeNode* node, int category);
BYTE UserCodeAtListPosition(int n, int category);
BYTE FormatOfListSelection(int category, int entry);
void DrawFormatPreview(HWND dialog, double sample, BYTE dialogId);
void ClearListSelection(HWND dialog, int listId);
// Overwrites the node's code with `canonical` (cut to MAX_CODE_LENGTH), keeping its LocaleRecord. 1.
int ReplaceUserCodeText(FormatCodeNode* node, const char* canonical);

// ---- exported entries ----------------------------------------------------------------------------

// Runs the Number Format dialog for `owner` on the table of `window`, starting at FormatId `start`
// (low byte), previewing `sample`; repaints the window when user codes were deleted or replaced.
// The chosen FormatId, FMT_NONE (255) when cancelled; 0 for a window that is not a table window.
QMX_EXPORT std::int16_t BRAXELGETFORMATDIALOG(HWND window, HWND owner, WORD start, double sample, WORD unused);
