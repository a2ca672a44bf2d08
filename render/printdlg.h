// The print dialog (template 18) and the page setup dialog (template 16) on a table's PageSetup,
// and the print command that runs the one and then prints.
//
// The print dialog edits the current table's page setup in place from its first click; the runner
// keeps a copy and puts it back when the dialog is cancelled. Every opening starts with all pages,
// page number 1 and no duplex; rows, columns and copies keep their last values. OK refuses (message
// 4028, the dialog stays) rows outside 1..16384, columns outside A..IV, first after last, and a
// page range out of order while all rows and columns print.
//
// The page setup dialog edits a working copy (printDialogs.pageWork) that goes back into the page
// setup only on OK. Its margins are unit fields (platform/suite/unitfield.h) in the unit sizeType,
// each with a unit selector (its id + 2) of which the left one sets the unit of all four. OK
// refuses invalid or empty fields, and margins that leave less than one inch printable on the
// printer's page (message 4029). The heading font button beeps: the heading font has no dialog
// here.
#pragma once

#include <cstdint>

#include "core/pagesetup.h"
#include "platform/types.h"

inline constexpr WORD IDD_PAGE_SETUP = 16;
inline constexpr WORD IDD_PRINT = 18;
inline constexpr WORD PAGE_SETUP_FIELDS = 75;  // the page setup's field set for the host's runner
inline constexpr WORD IDS_BAD_MARGINS = 4029;

// Print dialog controls.
inline constexpr WORD IDC_PRINT_PRINTER = 135;
inline constexpr WORD IDC_PRINT_ALL_ROWS = 1212, IDC_PRINT_SOME_ROWS = 1213;
inline constexpr WORD IDC_PRINT_FIRST_ROW = 140, IDC_PRINT_LAST_ROW = 141;
inline constexpr WORD IDC_PRINT_ALL_COLUMNS = 1214, IDC_PRINT_SOME_COLUMNS = 1215;
inline constexpr WORD IDC_PRINT_FIRST_COLUMN = 125, IDC_PRINT_LAST_COLUMN = 143;
inline constexpr WORD IDC_PRINT_ALL_PAGES = 1216, IDC_PRINT_SOME_PAGES = 1217;
inline constexpr WORD IDC_PRINT_FIRST_PAGE = 167, IDC_PRINT_LAST_PAGE = 168;
inline constexpr WORD IDC_PRINT_PAGE_NUMBER = 1540;
inline constexpr WORD IDC_PRINT_COPIES = 201;
inline constexpr WORD IDC_PRINT_DUPLEX = 1542;
inline constexpr WORD IDC_PRINT_PAGE_SETUP = 132;
inline constexpr WORD IDC_PRINT_SETUP = 137;

// Page setup dialog controls: margin fields (their unit selectors are id + 2).
inline constexpr WORD IDC_MARGIN_LEFT = 210, IDC_MARGIN_TOP = 218, IDC_MARGIN_RIGHT = 214, IDC_MARGIN_BOTTOM = 222;
inline constexpr WORD IDC_MARGIN_LEFT_UNIT = 212;
inline constexpr WORD IDC_PAGE_HEADER = 127, IDC_PAGE_FOOTER = 126;
inline constexpr WORD IDC_PAGE_BORDERS = 134, IDC_PAGE_SHADING = 138, IDC_PAGE_GRID = 133, IDC_PAGE_HEADINGS = 164;
inline constexpr WORD IDC_PAGE_OBJECTS = 110;
inline constexpr WORD IDC_PAGE_HEADING_FONT = 112;
inline constexpr WORD IDS_HEADING_FONT_TITLE = 4164;  // the Font dialog's title from button 112
inline constexpr WORD IDS_CANCEL_AS_CLOSE = 7002;     // Cancel's text once the heading font changed

struct PrintDialogState {
  // The print area as it was when the print dialog opened.
  std::int16_t openFirstColumn = 0, openLastColumn = 0, openFirstRow = 0, openLastRow = 0;
  PageSetup pageWork{};  // the page setup dialog's working copy
};
extern PrintDialogState printDialogs;
void ResetPrintDialogState();  // tests only

// The print dialog on the current table's page setup; true on OK (a cancelled dialog leaves the
// page setup as it was). With showPageBreaks the breaks are computed again either way.
bool RunPrintDialog(HWND owner);
// The page setup dialog on `setup`; true on OK, when `setup` holds the dialog's values.
bool RunPageSetupDialog(HWND owner, PageSetup* setup);
BOOL SETPRINTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PAGESETUPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// IDM_PRINT: the print area from the selection, the print dialog, and on OK the pages (with manual
// duplex the odd pages, then the even ones, each pass asked for).
void PrintCommand(HWND owner);
// IDM_PAGE_SETUP on the current table.
void PageSetupCommand(HWND owner);
